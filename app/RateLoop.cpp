/*
 * Runs the controller's periodic rate tick and turns the shared mode state into gate positions for
 * each board. TimerUpdateQuantities runs the deferred calls, polls guidance and the scale,
 * refreshes the speed, handles the pilot switch and tank, then sends openings. All of it reads and
 * writes the shared TModeState, and each optional TModeHooks callback is called only when it is
 * set. SendOpening maps an opening percent onto a board position between the closed position and
 * the board maximum, and ShowTarget mirrors that position on the run page gauges.
 * ShowPredictedOpening queues its text refresh, so the RunDueCalls step of a later tick draws it.
 */
#include "app/RateLoop.h"

#include "app/GpsControl.h"
#include "app/ModeHost.h"
#include "app/ModeState.h"
#include "app/ModeView.h"
#include "device/DeviceModel.h"
#include "nav/GpsSource.h"
#include "store/Format.h"
#include "store/Log.h"
#include "ui/PageTable.h"
#include "ui/UnitFormat.h"

#include <stdexcept>

namespace orv {

namespace {

// Bits tested in each present board's StatusFlags.
constexpr uint16_t kUnderCanControl = 0x0001;
constexpr uint16_t kArmed = 0x0002;

void Call(const std::function<void()>& f)
{
    if (f)
        f();
}

// False when no board is present, so a missing device model and an empty one lead to the same
// branches.
bool AnyPresent(const TDeviceModel& model, uint16_t bit)
{
    for (int b = 0; b < kBoardCount; ++b)
        if (model.BoardPresent(b) && (model.StatusFlags(b) & bit))
            return true;
    return false;
}

bool DryMode(uint8_t mode)
{
    return mode == pmDryMaterial || mode == pmSimpleDry;
}

// The dry modes close on the dry zero, the wet ones on the sealed position.
bool ClosesOnDryZero(uint8_t mode)
{
    // The metering plate has no dry preset but also closes on the dry zero.
    return DryMode(mode) || mode == pmMeteringPlate;
}

} // namespace

TRateLoop::TRateLoop(TModeState& state, IModeHost& host, const TModeHooks& hooks, TGpsControl& gps)
    : fState(state), fHost(host), fHooks(hooks), fGps(gps)
{
}

bool TRateLoop::ProcedurePage(int page)
{
    return page == pgAlignPositionSensor || page == pgTunePWM || page == pgCycleTests;
}

bool TRateLoop::NoOpeningPage(int page)
{
    // The calibration pages hold the gate where they put it (closed, for a
    // new curve).
    return page == pgMaxMinOpenings || page == pgDryZero || page == pgSelectPrimaryMode ||
           page == pgCalibrateOpeningDistance || page == pgConfiguration || page == pgEditCalibrations ||
           page == pgStartCalCurve || page == pgTestCalPoint;
}

void TRateLoop::SetFlowBlocked(bool blocked)
{
    fState.flowBlocked = blocked;
}

void TRateLoop::TimerUpdateQuantities()
{
    TDeviceModel* model = fHost.DeviceModel();
    try {
        // 1. Calls put off to now.
        fCalls.RunDueCalls();
        // 2. The guidance link and the scale.
        PollGuidance();
        // 3. The speed.
        UpdateSpeed();
        const int page = fHost.ShownPage();
        // A running procedure counts like a procedure page, so in that case neither the working
        // branch nor the flow-blocked branch below sends openings.
        const bool procedure = ProcedurePage(page) || fState.procedureRunning;
        const bool working = fState.preset && fState.quantities && !procedure;
        bool accounted = false;
        // 4. The pilot switch and the tank.
        if (!model || !AnyPresent(*model, kArmed)) {
            fState.pilotSwitch.fill(false);
            const TGPSClock& clock = TGPSClock::Instance();
            if (!clock.DeadlineRunning(fTankDeadline)) {
                clock.SetDeadline(LoopIntervalMs(liTankLevelDisplay), fTankDeadline);
                Call(fHooks.refreshTankDisplays);
            }
        } else if (working) {
            Call(fHooks.handlePilotSwitch);
            const int first = model->FirstBoard();
            if (fState.primaryMode == pmFireGate) {
                if (fHooks.runTankStateMachine)
                    fHooks.runTankStateMachine(first);
                // The first board's activation is consumed once the tank state machine has seen
                // it.
                fState.pilotSwitchActivated[first] = false;
            } else if (DryMode(fState.primaryMode) && fHooks.accountDispersed) {
                fHooks.accountDispersed(first);
                accounted = true;
            }
        }
        // The dry time base is reset on every tick that did not account dispersal, so it only runs
        // across consecutive accounting ticks.
        if (!accounted && fHooks.resetDryTimeBase)
            fHooks.resetDryTimeBase();
        // 5. The opening; without a preset only the closing of a mode
        // without flow.
        if (working && fState.preset && fState.quantities) {
            // The opening is stored before sending, because the dry branch of SendOpening reads
            // this tick's value from the state.
            fState.currentOpening = fState.quantities->CurrentOpening();
            SendAllOpenings();
        } else if (fState.flowBlocked && !procedure) {
            SendAllOpenings();
        }
    } catch (const std::exception& e) {
        fHost.ReportError(std::string("Error raised in TimerUpdateQuantitiesTimer: ") + e.what());
        // Activation flags are cleared on the error path as on a normal exit, and then the
        // exception goes on to the caller.
        if (model)
            for (int b = 0; b < kBoardCount; ++b)
                if (model->BoardPresent(b))
                    fState.pilotSwitchActivated[b] = false;
        throw;
    }
    // Activation flags last for a single tick: a switch activation is acted on in the tick that
    // sees it and is then dropped.
    if (model)
        for (int b = 0; b < kBoardCount; ++b)
            if (model->BoardPresent(b))
                fState.pilotSwitchActivated[b] = false;
}

void TRateLoop::PollGuidance()
{
    TGpsSource* source = fHost.GpsSource();
    // A GPS restart is tried only while the controller link is up and the source says a retry is
    // due.
    if (fHost.ControllerLinkUp() && source && source->RetryDue())
        fHost.StartGps();
    if (fHost.ControllerLinkUp() && source && source->Link() && source->PollIfDue()) {
        fHost.ToggleLight(1);
        // New sentences: the speed step takes them in this tick rather than
        // up to its interval later, so a change of ground speed reaches the
        // gate within a poll of arriving. The interval still paces the step
        // while nothing new is read.
        fSpeedDeadline = {};
    }
    if (fHooks.scalePoll)
        fHooks.scalePoll();
}

// Only the fire gate and dry modes have a speed gauge; any other mode shows nothing.
void TRateLoop::ShowSpeedGauge(int value, const std::string& text)
{
    TRunControl gauge;
    if (fState.primaryMode == pmFireGate)
        gauge = rcGateSpeedGauge;
    else if (DryMode(fState.primaryMode))
        gauge = rcDrySpeedGauge;
    else
        return;
    fHost.View().SetValue(gauge, value);
    fHost.View().SetText(gauge, text);
}

void TRateLoop::UpdateSpeed()
{
    const TGPSClock& clock = TGPSClock::Instance();
    // Paces the speed step. PollGuidance clears the deadline when new sentences arrive, which
    // makes this step run straight away.
    if (clock.DeadlineRunning(fSpeedDeadline))
        return;
    clock.SetDeadline(LoopIntervalMs(liUpdateSpeed), fSpeedDeadline);
    TGpsSource* source = fHost.GpsSource();
    TPeloCom* link = source ? source->Link() : nullptr;
    TCalculatedQuantities* q = fState.quantities.get();
    if (!fHost.ControllerLinkUp() || !link) {
        // Without a GPS link no speed is fresh: the last one it gave must not
        // go on setting the opening while the gauge reads "FIXED".
        if (q)
            q->SetUseGpsSpeed(false);
        ShowSpeedGauge(100, Format("FIXED: %.0f", q ? q->DisplaySpeed() : 0.0));
        return;
    }
    if (!q)
        return;
    const TGpsSpeed speed = link->GetSpeed();
    q->SetGpsSpeed(speed.value);
    // The GPS speed drives the opening only when the speed flag is set in the GPS control and the
    // reading came from the remote source. Otherwise the gauge shows the fixed speed at 100.
    const bool useGps = (fGps.Flags() & kGpsSpeedBit) && speed.fromRemote;
    q->SetUseGpsSpeed(useGps);
    const std::string status = std::string("Status: ") + link->RmcStatus();
    fHost.View().SetText(rcGateGpsStatus, status);
    fHost.View().SetText(rcDryGpsStatus, status);
    if (useGps)
        ShowSpeedGauge(static_cast<int>(RoundHalfEven(q->SpeedRatio() * 100.0)), Format("GPS: %.0f", q->DisplaySpeed()));
    else
        ShowSpeedGauge(100, Format("FIXED: %.0f", q->DisplaySpeed()));
}

void TRateLoop::SendAllOpenings()
{
    TDeviceModel* model = fHost.DeviceModel();
    if (!model)
        return;
    for (int b = 0; b < kBoardCount; ++b)
        if (model->BoardPresent(b))
            SendOpening(b);
}

void TRateLoop::SendOpening(int board)
{
    // The calibration pages and running procedures get no position from here, not even the closed
    // one.
    if (NoOpeningPage(fHost.ShownPage()) || fState.procedureRunning)
        return;
    TDeviceModel* model = fHost.DeviceModel();
    TCalculatedQuantities* q = fState.quantities.get();
    if (!model || board < 0 || board >= kBoardCount)
        return;
    const bool haveOpening = q && fState.preset;
    // A mode without flow closes the gate whether or not it has a preset
    // (metering plate and wet sealed have none).
    if (!haveOpening && !fState.flowBlocked)
        return;
    const bool fire = fState.primaryMode == pmFireGate;
    // The warning mark belongs only to the fire gate's board other than the first one.
    const bool other = board != model->FirstBoard();
    const int sealed = model->ZeroPosition(board);
    const int closed = ClosesOnDryZero(fState.primaryMode) ? model->DryZeroPosition(board) : sealed;
    // Without flow the gate is driven to the closed position, and the command is sent only when it
    // differs from the current one.
    if (fState.flowBlocked && model->CommandedPosition(board) != closed)
        model->setPos(board, closed);
    const int span = fHost.ConfiguredMaximum(board) - sealed;
    // A configured maximum at or below the sealed position leaves the board with nothing more than
    // its closing. On the fire gate's other board the warning mark is shown.
    if (span <= 0) {
        if (fire && other)
            fHost.View().SetVisible(rcGateWarningMark, true);
        return;
    }
    if (fire && other)
        fHost.View().SetVisible(rcGateWarningMark, false);
    if (!haveOpening)
        return;

    const int boardMaximum = model->MaximumOpen(board);
    double percent = 0;
    // Dry presets use the stored opening percent directly. Wet presets take the equivalent opening
    // required at the tank level, interpolate it to a door opening, divide by the maximum physical
    // opening, and map that fraction through the calibration to a digital fraction.
    if (fState.preset->Dry()) {
        percent = fState.currentOpening;
    } else {
        const double e = q->RequiredEquivalentOpening(q->Model().TankLevel());
        const double door = q->Model().EquivalentToDoor().Interpolate(e);
        q->SetModelledDoorOpening(static_cast<float>(door));
        const double maxCm = q->MaxPhysicalOpening() * 100.0;
        const double relative = maxCm > 0 ? door / maxCm : 0;
        percent = q->Calibration().PhysicalToDigital().Interpolate(relative) * 100.0;
    }
    // Example: closed 1000, board maximum 3000 and 40 percent give 1000 + 800 = 1800.
    const int64_t target = closed + RoundHalfEven((boardMaximum - closed) * percent / 100.0);
    if (!fState.flowBlocked) {
        // A position above 16 bits throws; TimerUpdateQuantities reports the error and rethrows
        // it.
        if (target > 0xFFFF)
            throw std::range_error(Format("Set position %d out of range", target));
        if (model->CommandedPosition(board) != target)
            model->setPos(board, static_cast<int>(target));
    }
    // The target gauges are drawn only while some board is under CAN control.
    if (AnyPresent(*model, kUnderCanControl))
        ShowTarget(board, static_cast<int>(fState.flowBlocked ? closed : target), sealed, span);
}

void TRateLoop::ShowTarget(int board, int target, int sealed, int span)
{
    TDeviceModel* model = fHost.DeviceModel();
    IModeView& view = fHost.View();
    // Per mille of the span above the sealed position: target 1800, sealed 1000 and span 2000 give
    // 400.
    const int perMille = static_cast<int>(RoundHalfEven((target - sealed) * 1000.0 / span));
    if (fState.primaryMode == pmFireGate) {
        view.SetValue(board == model->FirstBoard() ? rcGateSetMark : rcGateSetMark2, perMille);
        return;
    }
    if (!DryMode(fState.primaryMode) || board != model->FirstBoard())
        return;
    view.SetValue(rcDryTargetGauge, perMille);
    // The target is converted back to a percent over the span from the dry zero to the configured
    // maximum. With a dry zero of 1000, a maximum of 3000 and a target of 1800 this gives 40,
    // which sets the opening distance shown in the text.
    const int dryZero = model->DryZeroPosition(board);
    const int drySpan = fHost.ConfiguredMaximum(board) - dryZero;
    if (drySpan <= 0)
        return;
    TCalculatedQuantities& q = *fState.quantities;
    q.SetOpeningFromDigital((target - dryZero) * 100.0 / drySpan);
    const bool cleanup = fState.primaryMode == pmDryMaterial && q.CleanupActive();
    view.SetText(rcDryTargetText, std::string(cleanup ? "CLEAN UP ! ! ! : " : "Target: ") +
                                      FormatGateOpening(q.OpeningDistance(), fHost.DisplayUnits()));
}

void TRateLoop::ShowPredictedOpening(double percent)
{
    fState.displayPercent = percent;
    // The refresh reads fState.displayPercent when it runs, so it shows the last percent stored by
    // then.
    fCalls.CallLater(LoopIntervalMs(liPredictedOpening), "ShowPredictedOpeningText",
                     [this] { RefreshPredictedOpeningText(); });
}

void TRateLoop::RefreshPredictedOpeningText()
{
    TCalculatedQuantities* q = fState.quantities.get();
    if (!q)
        return;
    const TDisplayUnits& units = fHost.DisplayUnits();
    // When SetOpeningFromDigital returns false, the text is "None Set".
    const std::string text =
        q->SetOpeningFromDigital(fState.displayPercent) ? FormatGateOpening(q->OpeningDistance(), units) : "None Set";
    IModeView& view = fHost.View();
    const int page = fHost.ShownPage();
    switch (page) {
    case pgRunGate:
        // The modelled door opening is held in hundredths of the unit of OpeningDistance, the same
        // scale used for door against maxCm, so it is divided by 100 here.
        view.SetText(rcGateOpeningGauge, text + "  |  " + FormatGateOpening(q->ModelledDoorOpening() / 100.0, units));
        break;
    case pgRunDryMaterial:
        view.SetText(fState.primaryMode == pmSimpleDry ? rcSimpleOpeningGauge : rcDryOpeningGauge, "Gate: " + text);
        break;
    case pgMeteringPlate:
        view.SetText(rcMeteringGauge, text);
        break;
    case pgCalibrateOpeningDistance:
    case pgMatchManualDial:
        // The calibration pages draw the text through their own hook.
        if (fHooks.showOpeningText)
            fHooks.showOpeningText(page, text);
        break;
    default:
        break;
    }
}

} // namespace orv
