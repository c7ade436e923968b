#pragma once
#include "setup/SetupHost.h"

#include <string>

namespace orv {

// "Re-Zero" of the sensor alignment page: finds the sealed position again
// by stepping the gate down from the middle of its travel, one outer
// deadband at a time, until it no longer moves; the sealed position and
// the dry zero (kept the same distance above it) are stored.
class TReZero {
public:
    // The lowest position commanded: the board closes onto its stop under it.
    static constexpr int kLowestTarget = 2;
    // More steps than any travel needs: a gate that keeps moving ends here.
    static constexpr int kMaxSteps = 64;

    TReZero(TSetupHost& host, int page);

    bool Running() const { return fRunning; }
    // Runs the checks, the confirmation and the search; ignored while a
    // search runs. Returns the sealed position found, or -1.
    int Start();
    // Asks a running search to stop (it restores the board).
    void Cancel() { fCancelRequested = true; }

    // The next step's target: one outer deadband below, never under the
    // lowest target.
    static int NextTarget(int target, int outerDeadBand);
    // The dry zero's distance above the sealed position: as it is, or half
    // the inner deadband (0..127) when the dry zero lies below the seal.
    static int DryOffset(int zero, int dryZero, int innerDeadBand);

private:
    TDeviceModel* Model() const { return fHost.deviceModel ? fHost.deviceModel() : nullptr; }
    bool Wait(int64_t ms);
    void Message(const std::string& text) const;

    TSetupHost& fHost;
    int fPage;
    bool fRunning = false;
    bool fCancelRequested = false;
};

} // namespace orv
