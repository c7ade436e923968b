#pragma once
#include "link/CanRecord.h"
#include "store/RotatingFile.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace orv {

// The record of every CAN frame the link sends or receives, for the
// installer who has to find out what "the gate did something odd" was: one
// file per program run in the "Trace" folder beside the INI files, in the
// candump log format so that can-utils read it:
//
//     (1734567890.123456) orvane0 80080105#0300640000000000 R
//
// seconds.microseconds of wall time, "orvane0"/"orvane1" for CAN channel 1/2,
// the 29-bit identifier as 8 hex digits, the data bytes D0..D7, and R for a
// received frame, T for a sent one (candump's extended form). The link threads
// only put frames on a bounded queue; a thread of its own writes them. When
// the queue is full frames are dropped and counted, and a comment line
// "# N frames not traced: the trace queue was full" marks the gap. Files are
// capped in size and count (a full file continues in a new one, the oldest
// file goes), and a write error stops the trace, never the program.
class TCanTrace {
public:
    struct TOptions {
        std::string folder;                     // created when missing
        std::string runName;                    // file name stem; empty = "CanTrace-<local date-time>"
        uint64_t maxFileBytes = 4u * 1024 * 1024;
        size_t maxFiles = 8;
        size_t queueCapacity = 8192;
    };

    explicit TCanTrace(TOptions options);
    ~TCanTrace(); // writes what is queued, then stops its thread
    TCanTrace(const TCanTrace&) = delete;
    TCanTrace& operator=(const TCanTrace&) = delete;

    // Any thread; never waits for the file.
    void Record(bool sent, int channel, const TCanRecord& record);

    // Blocks until everything recorded so far is written (tests, shutdown).
    void Flush();
    // Writes what is queued and stops the thread; frames recorded later are counted as lost.
    void Close();

    uint64_t Lost() const { return fLostTotal.load(); }
    // The file being written, empty when the trace stopped.
    std::string CurrentFile() const;

    // One log line without its line feed; wallMicros = microseconds since 1970.
    static std::string FormatLine(int64_t wallMicros, bool sent, int channel, const TCanRecord& record);

private:
    struct TItem {
        int64_t steadyNanos;
        TCanRecord record;
        uint8_t channel;
        bool sent;
    };

    void Run();
    void WriteBatch(std::vector<TItem>& batch, uint64_t lost);

    TOptions fOptions;
    int64_t fWallStartMicros = 0;
    int64_t fSteadyStartNanos = 0;

    mutable std::mutex fLock;
    std::condition_variable fWake;
    std::condition_variable fDrained;
    std::vector<TItem> fQueue;
    uint64_t fLostPending = 0;
    uint64_t fQueued = 0;  // items ever accepted
    uint64_t fWritten = 0; // items handed to the file
    bool fStop = false;
    std::atomic<uint64_t> fLostTotal{0};

    TRotatingFile fFile; // written by the trace's thread only

    std::thread fThread;
};

// The process-wide trace the link reports to; none until the program starts
// one. The trace set here must outlive every link object.
void SetCanTrace(TCanTrace* trace);
TCanTrace* CanTrace();
inline void TraceCan(bool sent, int channel, const TCanRecord& record)
{
    if (TCanTrace* trace = CanTrace())
        trace->Record(sent, channel, record);
}

// The trace of this run as the settings ask for it: section "Trace", key
// "CanTrace" of "OrvStartup.ini" ("1" by default; "0" turns it off), in the
// folder "Trace" of the INI directory. Installed as the process-wide trace;
// StopCanTrace writes what is queued and removes it.
void StartCanTraceFromSettings();
void StopCanTrace();

} // namespace orv
