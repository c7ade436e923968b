/*
 * Buffers serial characters, cuts them into CR/LF lines and passes each line long enough to every
 * decoder that matches and decodes it. Each decoded message is queued as its id and decoder. Poll
 * reads first and then drains the queue into MessageDecoded, but only while the port is connected.
 * fHeld counts the buffered characters and is shared by the read, feed and split steps. fReading
 * turns a nested read or process call into a counted no-op.
 */
#include "nav/GeneralCom.h"

#include "nav/NavCapture.h"
#include "store/Log.h"

#include <algorithm>
#include <cstring>

namespace orv {

TGeneralCom::TGeneralCom(ISerialLibrary& library) : fPort(library)
{
    fLines.SetDelimiters("\r\n");
    // The lambda captures this, so the destructor clears it before the port closes; an error
    // reported while closing then never reaches a half-destroyed object.
    fPort.OnError = [this](uint32_t errors) { HandleCommErrors(errors); };
}

TGeneralCom::~TGeneralCom()
{
    fPort.OnError = nullptr;
    fPort.Close();
}

bool TGeneralCom::OpenLink()
{
    if (fPort.Open())
        fPort.ClearBuffers(true, true);
    return fPort.Connected();
}

TMsgDecoding& TGeneralCom::AddDecoder(std::unique_ptr<TMsgDecoding> decoder)
{
    fDecoders.push_back(std::move(decoder));
    return *fDecoders.back();
}

void TGeneralCom::DispatchLine(std::string_view line)
{
    for (auto& decoder : fDecoders) {
        // Decode runs only after Match has chosen the decoder's current sentence; a decoder that
        // refuses the line adds nothing.
        if (!decoder->Match(line) || !decoder->Decode(line))
            continue;
        // Poll drains only while connected, so the oldest entry is dropped to keep the queue at
        // 1024 entries at most.
        if (fQueue.size() >= kMaxQueuedMessages)
            fQueue.pop_front();
        fQueue.push_back({decoder->CurrentMessageId(), decoder.get()});
    }
}

bool TGeneralCom::Poll()
{
    const bool read = ReadIntoBuffer(kReadChunk) > 0;
    if (Connected())
        DrainQueue();
    return read;
}

void TGeneralCom::DrainQueue()
{
    while (!fQueue.empty()) {
        // The entry is copied and popped before the handler runs, so anything queued during the
        // handler is drained by the same loop.
        const TDecodedMessage message = fQueue.front();
        fQueue.pop_front();
        MessageDecoded(message);
    }
}

int TGeneralCom::WriteSentence(const std::string& text)
{
    // The record keeps at most 8191 characters, but the whole text is still written.
    fLastSent.assign(text, 0, std::min<size_t>(text.size(), kBufferSize - 1));
    return WriteText(text);
}

int TGeneralCom::ReadIntoBuffer(int requested)
{
    // A decoder's hook may end up polling again; that call only counts itself.
    if (fReading) {
        ++fReentrantReads;
        return 0;
    }
    fReading = true;
    int count = 0;
    try {
        const size_t usable = kBufferSize - 1;
        // When free room is below the larger of the request and 100, the held text is dropped.
        // Example: 7500 held leaves 691 free, below 1024, so fHeld becomes 0.
        if (usable - fHeld < static_cast<size_t>(std::max(requested, 100)))
            fHeld = 0;
        // A negative request reads nothing, and no read ever passes the terminator slot.
        const int room = static_cast<int>(std::min<size_t>(usable - fHeld, static_cast<size_t>(std::max(requested, 0))));
        count = ReadBytes(fBuffer.data() + fHeld, room);
        if (count > 0) {
            // Every read is captured, even in discard mode.
            CaptureNav({fBuffer.data() + fHeld, static_cast<size_t>(count)});
            if (fDiscard) {
                fHeld = 0;
            } else {
                fHeld += static_cast<size_t>(count);
                SplitLines();
            }
        }
    } catch (const std::exception& e) {
        Log("%s", std::string("Exception Tokenizing: ") + e.what());
        fHeld = 0;
    }
    // The guard is cleared after the catch, so a logged exception does not block later reads.
    fReading = false;
    return count;
}

void TGeneralCom::FeedBuffer(std::string_view text)
{
    const size_t usable = kBufferSize - 1;
    // This follows the same overflow rule as ReadIntoBuffer. Text longer than the free room is
    // cut, and nothing is split until ProcessBuffer runs.
    if (usable - fHeld < std::max<size_t>(text.size(), 100))
        fHeld = 0;
    const size_t n = std::min(text.size(), usable - fHeld);
    std::memcpy(fBuffer.data() + fHeld, text.data(), n);
    fHeld += n;
}

void TGeneralCom::ProcessBuffer()
{
    if (fReading) {
        ++fReentrantReads;
        return;
    }
    fReading = true;
    try {
        SplitLines();
    } catch (const std::exception& e) {
        Log("%s", std::string("Exception Tokenizing: ") + e.what());
        fHeld = 0;
    }
    fReading = false;
}

void TGeneralCom::SplitLines()
{
    // fHeld is at most 8191, so the terminator always fits.
    fBuffer[fHeld] = 0;
    fLines.Tokenize(fBuffer.data(), fHeld);
    const size_t n = fLines.Count();
    bool anyLong = false;
    for (size_t i = 0; i < n && !anyLong; ++i)
        anyLong = !fLines.TokenIsDelimiter(i) && fLines.TokenLength(i) >= kMinLineLength;
    // Until a line of some length has come in, the fragments wait for the rest.
    if (!anyLong)
        return;
    // The last token is skipped: it is either a delimiter or a line still being received. Lines
    // shorter than 11 characters are dropped here.
    for (size_t i = 0; i + 1 < n; ++i) {
        if (!fLines.TokenIsDelimiter(i) && fLines.TokenLength(i) >= kMinLineLength)
            DispatchLine(fLines.TokenText(i));
    }
    // fHeld is above zero here, because a line of at least 11 characters was found.
    const char last = fBuffer[fHeld - 1];
    if (last == '\r' || last == '\n') {
        fHeld = 0;
        return;
    }
    // The trailing partial line moves to the front for the next read.
    const size_t start = fLines.TokenStart(n - 1);
    const size_t partial = fHeld - start;
    std::memmove(fBuffer.data(), fBuffer.data() + start, partial);
    fHeld = partial;
}

void TGeneralCom::HandleCommErrors(uint32_t errors)
{
    TGPSClock& clock = TGPSClock::Instance();
    if (clock.DeadlineRunning(fErrorLogDeadline))
        return;
    clock.SetDeadline(kCommErrorLogIntervalMs, fErrorLogDeadline);
    // Errors reported within 500 ms of the last logged ones are not logged.
    Log("Comm Errors %S", ComErrorNames(errors));
}

} // namespace orv
