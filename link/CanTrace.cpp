/*
 * Traces CAN frames through a bounded queue that link threads fill and one writer thread empties
 * into size-capped rotating files. Record appends under the lock, or counts the frame as lost, and
 * wakes the writer only when the queue was empty. Run swaps the whole queue out under the lock,
 * writes it with the lock released, then advances fWritten so that Flush callers can return. Each
 * frame is stamped with the steady clock and turned into wall time from one pair of start
 * readings. A process-wide atomic pointer names the active trace, and earlier traces stay
 * allocated until exit.
 */
#include "link/CanTrace.h"

#include "store/IniFile.h"
#include "store/IniPaths.h"
#include "store/Log.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>

namespace orv {

namespace {

constexpr char kTracePrefix[] = "CanTrace-";
constexpr char kTraceExtension[] = ".log";

// The steady clock keeps lines in arrival order even when the wall clock is set while the program
// runs.
int64_t SteadyNanos()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

int64_t WallMicros()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The trace TraceCan reports to; null means frames are not traced.
std::atomic<TCanTrace*> gTrace{nullptr};

} // namespace

namespace {

TRotatingFile::TOptions FileOptions(const TCanTrace::TOptions& options)
{
    TRotatingFile::TOptions file;
    file.folder = options.folder;
    file.prefix = kTracePrefix;
    file.stem = options.runName;
    file.extension = kTraceExtension;
    file.maxFileBytes = options.maxFileBytes;
    file.maxFiles = options.maxFiles;
    file.what = "CAN trace";
    return file;
}

} // namespace

// FileOptions can read fOptions here because fOptions is declared before fFile, so the options
// have already been moved in.
TCanTrace::TCanTrace(TOptions options) : fOptions(std::move(options)), fFile(FileOptions(fOptions))
{
    // A capacity of 0 would make Record drop every frame, so it is raised to 1.
    fOptions.queueCapacity = std::max<size_t>(fOptions.queueCapacity, 1);
    fQueue.reserve(fOptions.queueCapacity);
    // These two readings pair one wall instant with one steady instant; WriteBatch maps each
    // frame's steady time through them.
    fWallStartMicros = WallMicros();
    fSteadyStartNanos = SteadyNanos();
    // The thread starts last, once every field it reads is set.
    fThread = std::thread([this] { Run(); });
}

TCanTrace::~TCanTrace()
{
    Close();
}

void TCanTrace::Close()
{
    // Flush runs only while the thread runs. A second Close, for instance from the destructor
    // after StopCanTrace, skips both the flush and the join.
    if (fThread.joinable())
        Flush();
    {
        std::lock_guard lock(fLock);
        fStop = true;
    }
    fWake.notify_one();
    if (fThread.joinable())
        fThread.join();
    fFile.Close();
}

void TCanTrace::Record(bool sent, int channel, const TCanRecord& record)
{
    const int64_t now = SteadyNanos();
    bool wake = false;
    {
        std::lock_guard lock(fLock);
        // A refused frame is counted twice: in fLostPending for the next gap comment, and in
        // fLostTotal for Lost().
        if (fStop || fQueue.size() >= fOptions.queueCapacity) {
            ++fLostPending;
            fLostTotal.fetch_add(1);
            return;
        }
        // The writer is woken only when the queue goes from empty to non-empty, because it takes
        // the whole queue each time and later frames go along with it.
        wake = fQueue.empty();
        fQueue.push_back({now, record, static_cast<uint8_t>(channel), sent});
        ++fQueued;
    }
    if (wake)
        fWake.notify_one();
}

void TCanTrace::Flush()
{
    std::unique_lock lock(fLock);
    // Only frames accepted before this call are waited for. The wait also ends on stop, so it
    // cannot hang once the thread is leaving.
    const uint64_t target = fQueued;
    fWake.notify_one();
    fDrained.wait(lock, [&] { return fWritten >= target || fStop; });
}

std::string TCanTrace::CurrentFile() const
{
    return fFile.FileName();
}

std::string TCanTrace::FormatLine(int64_t wallMicros, bool sent, int channel, const TCanRecord& record)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    char head[64];
    // For example, wallMicros 1734567890123456 gives "(1734567890.123456)", channel 1 gives
    // "orvane0", and the identifier is masked to 29 bits.
    std::snprintf(head, sizeof head, "(%lld.%06lld) orvane%d %08X#", static_cast<long long>(wallMicros / 1000000),
                  static_cast<long long>(wallMicros % 1000000), channel - 1,
                  static_cast<unsigned>(record.Identifier & 0x1FFFFFFFu));
    std::string line = head;
    for (int i = 0; i < 8; ++i) {
        const uint8_t b = record.Data(i);
        line += kHex[b >> 4];
        line += kHex[b & 0xF];
    }
    line += sent ? " T" : " R";
    return line;
}

void TCanTrace::Run()
{
    std::vector<TItem> batch;
    batch.reserve(fOptions.queueCapacity);
    std::unique_lock lock(fLock);
    for (;;) {
        // Losses alone also wake the writer, so the gap comment is written even when no frame is
        // queued.
        fWake.wait(lock, [&] { return fStop || !fQueue.empty() || fLostPending > 0; });
        // The swap hands the filled queue to batch and gives the queue batch's cleared vector,
        // which keeps its reserved capacity.
        batch.swap(fQueue);
        const uint64_t lost = fLostPending;
        fLostPending = 0;
        // The stop flag is read under the lock. The loop exits only when no frame arrived while
        // the lock was released.
        const bool stop = fStop;
        lock.unlock();
        WriteBatch(batch, lost);
        const size_t written = batch.size();
        batch.clear();
        lock.lock();
        // fWritten grows only after the write, so Flush returns once the lines are with the file.
        fWritten += written;
        fDrained.notify_all();
        if (stop && fQueue.empty())
            return;
    }
}

void TCanTrace::WriteBatch(std::vector<TItem>& batch, uint64_t lost)
{
    std::string text;
    text.reserve(batch.size() * 48 + 64);
    for (const TItem& item : batch) {
        // For example, a wall start of 1000000000 µs and a frame 2500000 ns after the steady start
        // give 1000002500 µs.
        const int64_t wall = fWallStartMicros + (item.steadyNanos - fSteadyStartNanos) / 1000;
        text += FormatLine(wall, item.sent, item.channel, item.record);
        text += '\n';
    }
    // The frames lost came after the ones queued before the queue filled.
    if (lost > 0)
        text += "# " + std::to_string(lost) + " frames not traced: the trace queue was full\n";
    // The file is flushed only after a write that succeeded.
    if (!text.empty() && fFile.Write(text))
        fFile.Flush();
}

void SetCanTrace(TCanTrace* trace)
{
    gTrace.store(trace);
}

TCanTrace* CanTrace()
{
    // This acquire load pairs with the store in SetCanTrace, so a thread that sees the pointer
    // sees a fully built trace.
    return gTrace.load(std::memory_order_acquire);
}

namespace {
// Traces of earlier windows of this process stay allocated (stopped) until
// exit: a link thread may still hold the pointer it loaded just before.
std::vector<std::unique_ptr<TCanTrace>>& Traces()
{
    static std::vector<std::unique_ptr<TCanTrace>> traces;
    return traces;
}
std::mutex gTracesLock;
} // namespace

void StartCanTraceFromSettings()
{
    // The old trace is stopped first, so two traces never write at once.
    StopCanTrace();
    const TMemIniFile startup(IniPath("OrvStartup.ini"));
    if (!startup.ReadBool("Trace", "CanTrace", true))
        return;
    TCanTrace::TOptions options;
    options.folder = (std::filesystem::path(IniDirectory()) / "Trace").string();
    std::lock_guard lock(gTracesLock);
    // gTracesLock guards the shared list. Pointers stay valid because the list only grows.
    Traces().push_back(std::make_unique<TCanTrace>(options));
    SetCanTrace(Traces().back().get());
}

void StopCanTrace()
{
    TCanTrace* trace = CanTrace();
    // The pointer is cleared before Close. A link thread that loaded it just before finds fStop
    // set and counts its frame as lost.
    SetCanTrace(nullptr);
    if (!trace)
        return;
    // The name is read before Close, because CurrentFile is empty once the trace has stopped.
    const std::string file = trace->CurrentFile();
    trace->Close();
    // Where to look, for whoever reads the application log after a flight.
    if (!file.empty())
        Log("%s", "CAN trace in " + file + ", " + std::to_string(trace->Lost()) + " frames not traced");
}

} // namespace orv
