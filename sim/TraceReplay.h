#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "sim/SimCanFrame.h"

namespace orv::sim {

// The boards' side of a CAN trace (candump log lines, as the application
// writes them): the frames the application received, with their times, played
// back at the recorded pace. Lines sent by the application ("T"), comments and
// lines of another form are skipped.
class TTraceReplay {
public:
    struct TEntry {
        double At; // seconds after the first received frame
        TSimCanFrame Frame;
    };

    // Reads the file; false with `error` when it cannot be read or holds no
    // received frame.
    bool Load(const std::string& path, double speed, std::string& error);
    // One candump log line into a received frame; false for any other line.
    static bool ParseLine(const std::string& line, double& seconds, TSimCanFrame& frame);

    // Starts the clock at `now` (the first moment the link carries frames).
    void Start(double now) { fStart = now; fStarted = true; }
    bool Started() const { return fStarted; }
    bool Finished() const { return fNext >= fEntries.size(); }
    // The frames due at `now`, in order; they count as played.
    std::vector<TSimCanFrame> Due(double now);
    // Hands back the last frames taken by Due that could not be sent.
    void Unplay(size_t count) { fNext -= count < fNext ? count : fNext; }
    size_t Count() const { return fEntries.size(); }
    // From the first frame again; the clock starts with the next frame sent.
    void Rewind() { fNext = 0; }
    size_t Played() const { return fNext; }

private:
    std::vector<TEntry> fEntries;
    double fSpeed = 1;
    double fStart = 0;
    bool fStarted = false;
    size_t fNext = 0;
};

} // namespace orv::sim
