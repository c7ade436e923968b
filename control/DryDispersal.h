#pragma once
#include <cstdint>
#include <functional>

namespace orv {

class TCalculatedQuantities;
class TJobAccounts;

// What one quantity tick knows of the gate for the dry accounting.
struct TDryTick {
    double nowMs = 0;          // clock time of the tick
    bool flowBlocked = false;
    bool pilotSwitch = false;  // the accounted board reports its pilot switch on
    bool anyArmed = false;     // some present board reports Armed
    uint8_t heldClosed = 0;    // bit b: board b's door is held closed
};

// The material and area a dry gate spreads: the computed flow integrated
// over the time the gate is open under the pilot switch. Main thread.
class TDryDispersal {
public:
    // Longest tick gap that is accounted: longer means the aircraft was not
    // applying in between.
    static constexpr double kMaxGapMs = 10000;
    // While material flows the job is saved at most this often, so that a
    // power cut loses no more than these seconds of it.
    static constexpr double kSaveIntervalMs = 5000;

    struct THooks {
        std::function<void()> refreshTankDisplays; // every 100 ms
        std::function<void()> saveJob;             // while flowing and when the flow stops
    };

    TDryDispersal(TJobAccounts& job, THooks hooks = {});

    // One tick of the quantity loop while a board is armed. Returns the
    // amount added to the present tank.
    double Account(TCalculatedQuantities& q, const TDryTick& tick);
    // A tick without accounting (nothing armed, another mode, a procedure
    // page): the next accounting starts from its own tick, so the time in
    // between is never counted.
    void ResetTimeBase();
    bool Flowing() const { return fFlowing; }
    // Quantity ticks seen, accounted or not.
    int64_t Ticks() const { return fTicks; }

private:
    TJobAccounts& fJob;
    THooks fHooks;
    double fLastMs = 0;       // 0: no previous tick
    double fLastRefreshMs = -1e18;
    double fLastSaveMs = -1e18;
    bool fFlowing = false;
    bool fUnsaved = false;
    int64_t fTicks = 0;
};

} // namespace orv
