/*
 * Integrates the computed dry flow over the time between quantity ticks and adds it to the present
 * tank's normal or cleanup figure. The job's area is counted alongside. Each call to Account times
 * its tick from the previous one, and ResetTimeBase breaks that chain so that a stretch without
 * accounting is never counted. Pending material is saved through the job hook every few seconds
 * while flowing, when the flow stops, and on a reset.
 */
#include "control/DryDispersal.h"

#include "control/CalculatedQuantities.h"
#include "control/JobAccounts.h"

namespace orv {

namespace {

constexpr uint8_t kLeftDoor = 0x02;  // board 1
constexpr uint8_t kRightDoor = 0x04; // board 2
constexpr double kRefreshMs = 100;

} // namespace

TDryDispersal::TDryDispersal(TJobAccounts& job, THooks hooks) : fJob(job), fHooks(std::move(hooks)) {}

void TDryDispersal::ResetTimeBase()
{
    ++fTicks;
    fLastMs = 0;
    // Material accounted since the last save is written before the time base is dropped.
    if (fFlowing || fUnsaved) {
        fFlowing = false;
        fUnsaved = false;
        if (fHooks.saveJob)
            fHooks.saveJob();
    }
}

double TDryDispersal::Account(TCalculatedQuantities& q, const TDryTick& tick)
{
    ++fTicks;
    double amount = 0;
    bool flowing = false;
    // The first tick after a reset only sets the time base.
    if (fLastMs != 0) {
        const double flow = !tick.flowBlocked && tick.pilotSwitch && tick.anyArmed ? q.Flow() : 0.0;
        const double elapsed = tick.nowMs - fLastMs;
        const bool bothShut = (tick.heldClosed & (kLeftDoor | kRightDoor)) == (kLeftDoor | kRightDoor);
        if (flow > 0 && elapsed > 0 && elapsed < kMaxGapMs && !bothShut) {
            flowing = true;
            fJob.AccountArea(elapsed);
            // For example, 200 ms at 2 kg/s gives 0.4 kg. With one door held closed this is halved
            // to 0.2 kg, and with both doors held closed nothing flows.
            amount = elapsed / 1000.0 * flow;
            if (tick.heldClosed & (kLeftDoor | kRightDoor))
                amount /= 2;
            TAccountingFigures& f = q.Figures();
            if (q.CleanupActive())
                f.presentTankCleanupDispersed += amount;
            else
                f.presentTankDispersed += amount;
            fUnsaved = true;
        }
    }
    fLastMs = tick.nowMs;
    // The starting values of -1e18 make the first tick refresh and save at once.
    if (tick.nowMs - fLastRefreshMs >= kRefreshMs) {
        fLastRefreshMs = tick.nowMs;
        if (fHooks.refreshTankDisplays)
            fHooks.refreshTankDisplays();
    }
    // The job on disk follows the flight: every few seconds while material
    // flows, and at once when it stops.
    const bool stopped = fFlowing && !flowing;
    fFlowing = flowing;
    if (fUnsaved && (stopped || tick.nowMs - fLastSaveMs >= kSaveIntervalMs)) {
        fLastSaveMs = tick.nowMs;
        fUnsaved = false;
        fJob.RefreshDispersedState();
        if (fHooks.saveJob)
            fHooks.saveJob();
    }
    return amount;
}

} // namespace orv
