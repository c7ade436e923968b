/*
 * Works out how long a fraction of the full tank takes to foam at the pump's flow, and runs
 * foaming as a state machine. The four states are not foamed, foaming, paused and completed.
 * SetFoamState drives the foam outputs, the timer and the display texts for a state, while the
 * click handlers choose the next state. Tick advances the progress gauge from the clock, holding
 * it while no board reports foaming. Completion comes once the elapsed time passes the foam time.
 */
#include "control/Foaming.h"

#include "nav/GPSClock.h"
#include "ui/UnitFormat.h"

#include <algorithm>
#include <cmath>

namespace orv {

double FoamTime(double fraction, double fullTank, double pumpFlow)
{
    if (!(pumpFlow > 0) || !std::isfinite(pumpFlow))
        pumpFlow = kDefaultFoamPumpFlow;
    // The fraction is a percent of the full tank, and the result is in seconds. For example, 0.5 %
    // of 3000 L is 15 L, which at 1.5 L/s takes 10 s.
    const double litres = fraction * fullTank / 100;
    if (!std::isfinite(litres) || litres <= 0)
        return 0;
    return litres / pumpFlow;
}

void TFoaming::Recompute()
{
    fFoamTime = FoamTime(fFraction, fFullTank, fPumpFlow);
}

void TFoaming::SetFraction(double percent)
{
    // A negative or non-finite percent is ignored, and the previous fraction is kept.
    if (!std::isfinite(percent) || percent < 0)
        return;
    fFraction = percent;
    Recompute();
}

void TFoaming::SetPumpFlow(double litresPerSecond)
{
    fPumpFlow = litresPerSecond > 0 && std::isfinite(litresPerSecond) ? litresPerSecond : kDefaultFoamPumpFlow;
    Recompute();
}

void TFoaming::SetFullTank(double litres)
{
    // A non-finite tank size becomes 0, which makes the foam time 0.
    fFullTank = std::isfinite(litres) ? litres : 0;
    Recompute();
}

void TFoaming::Changed()
{
    if (onDisplayChanged)
        onDisplayChanged();
}

void TFoaming::SetFoamState(uint8_t state)
{
    // Without a controller no state changes: fState stays as it was, and nothing is notified.
    if (!fIO.haveController || !fIO.haveController())
        return;
    const TGPSClock& clock = TGPSClock::Instance();
    auto foamOut = [&](int board, bool on) {
        if (fIO.setFoamOut)
            fIO.setFoamOut(board, on);
    };
    auto timer = [&](bool on) {
        if (fIO.enableTimer)
            fIO.enableTimer(on);
    };
    fDisplay.resumeEnabled = false;
    fDisplay.resumeVisible = false;
    switch (state) {
    case fs_NotFoamed:
        foamOut(0, false);
        timer(false);
        fFoamStart = 0;
        fDisplay.gauge = 0;
        fDisplay.gaugeVisible = false;
        fFractionDone = 0;
        fDisplay.startCaption = "Start Foaming";
        fDisplay.status = "NOT FOAMED";
        break;
    case fs_Foaming: {
        fDisplay.resumeEnabled = true;
        fDisplay.resumeVisible = true;
        fDisplay.resumeCaption = "Pause Foaming";
        fDisplay.gaugeVisible = true;
        fDisplay.startCaption = "Cancel Foaming";
        if (fIO.lastBoard)
            foamOut(fIO.lastBoard(), true);
        foamOut(0, true);
        const int64_t now = clock.Ticks();
        const double doneTicks = fFractionDone * fFoamTime * 1000.0 * static_cast<double>(clock.TicksPerMs());
        // Resuming from pause moves the start back by the time already done. With a 10 s foam time
        // and 0.4 done, the start moves 4000 ms back, so the elapsed time continues from 4 s.
        fFoamStart = fState == fs_Paused && std::isfinite(doneTicks) ? now - static_cast<int64_t>(doneTicks) : now;
        fLastTick = now;
        timer(true);
        fDisplay.status = "FOAMING IN PROGRESS";
        break;
    }
    case fs_Paused:
        fDisplay.startCaption = "Cancel Foaming";
        fDisplay.resumeCaption = "Resume Foaming";
        fDisplay.resumeEnabled = true;
        fDisplay.resumeVisible = true;
        foamOut(0, false);
        timer(false);
        fDisplay.status = "FOAMING PAUSED";
        break;
    case fs_Completed:
        fDisplay.startCaption = "Start Foaming";
        foamOut(0, false);
        fFractionDone = 1;
        fFoamStart = 0;
        fDisplay.gaugeVisible = false;
        fDisplay.gauge = 0;
        fDisplay.status = "Foaming Completed";
        break;
    default:
        return;
    }
    fState = state;
    Changed();
}

void TFoaming::StartClick()
{
    // A completed foaming ignores the start button.
    if (fState == fs_NotFoamed)
        SetFoamState(fs_Foaming);
    else if (fState == fs_Foaming || fState == fs_Paused)
        SetFoamState(fs_NotFoamed);
}

void TFoaming::ResumeClick()
{
    // Any state other than foaming goes to foaming, which includes not foamed and completed.
    SetFoamState(fState == fs_Foaming ? fs_Paused : fs_Foaming);
}

void TFoaming::ManualClick()
{
    SetFoamState(fs_Completed);
}

void TFoaming::Tick()
{
    const TGPSClock& clock = TGPSClock::Instance();
    const int64_t now = clock.Ticks();
    const int64_t sinceLast = now - fLastTick;
    // fLastTick is updated on every call, so a hold below shifts the start by only the interval
    // since the previous tick.
    fLastTick = now;
    if (fFoamStart == 0 || fState != fs_Foaming)
        return;
    // The pump time counts only while a board really has the foam out: a
    // board that ignores the command holds the progress where it is.
    if (!fIO.anyBoardFoaming || !fIO.anyBoardFoaming()) {
        fFoamStart += sinceLast;
        return;
    }
    const double elapsed = static_cast<double>(clock.ElapsedMs(fFoamStart));
    const double total = fFoamTime * 1000;
    // A zero foam time, or an elapsed time past the total, completes the foaming at once.
    if (total > 0 && total >= elapsed) {
        fFractionDone = std::clamp(elapsed / total, 0.0, 1.0);
        fDisplay.gauge = static_cast<int>(RoundHalfEven(kGaugeMaximum * fFractionDone));
        Changed();
    } else {
        SetFoamState(fs_Completed);
        fDisplay.resumeEnabled = false;
        Changed();
    }
}

} // namespace orv
