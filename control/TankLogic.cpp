/*
 * Runs the fire gate tank and its accounting. StepTankStateMachine moves the tank through full,
 * dropping, stopping, stopped and empty states, one state triple per split part. On each step it
 * takes the volume from the drop model and adds it to the dispersed figure, and it stops a split
 * part automatically at a fraction of the split reference. Pilot switches, gate openings and flow
 * blocking are shared with other code through the pointers in fShared. The tank page works in
 * order: OpenTankPage snapshots the figures and clears fLoadComplete, ApplyFill or
 * UsePresentAsCapacity may set it, and CloseLoadAndFill or CancelTankPage finishes. SaveFigures
 * and RestoreFigures keep the present load across restarts. Attach must come first; every method
 * does nothing without quantities.
 */
#include "control/TankLogic.h"

#include "control/AppPreset.h"
#include "control/CalculatedQuantities.h"
#include "nav/GPSClock.h"
#include "store/Format.h"
#include "store/IniFile.h"
#include "store/Log.h"
#include "ui/UnitFormat.h"

#include <algorithm>
#include <cmath>

namespace orv {

namespace {

constexpr double kDefaultCapacity = 500;
// While a drop runs the dispersed quantity is written at most this often.
constexpr int64_t kDropSaveMs = 1000;
const char* const kFireSection = "Controller Settings for Mode:0";

bool Finite(double v) { return std::isfinite(v); }

// Turns a tick difference into milliseconds; a clock reporting zero ticks per ms is treated as
// one.
double MsSince(int64_t ticks)
{
    const TGPSClock& clock = TGPSClock::Instance();
    const int64_t perMs = clock.TicksPerMs() > 0 ? clock.TicksPerMs() : 1;
    return static_cast<double>(clock.Ticks() - ticks) / static_cast<double>(perMs);
}

// Dropping accepts 4, 7, 10, … within the split dropping range, and Stopping accepts 5, 8, 11, 14
// and 17, the state after each dropping one.
bool Dropping(uint8_t s) { return s >= tks_dropping_SplitOne && s <= tks_dropping_SplitMore && (s - 4) % 3 == 0; }
bool Stopping(uint8_t s) { return s >= 5 && s <= 17 && (s - 5) % 3 == 0; }

} // namespace

const char* SplitLabel(uint8_t type)
{
    switch (type) {
    case split_half:
        return "Split in Half";
    case split_thirds:
        return "Split in Thirds";
    case split_quarters:
        return "Split in Quarters";
    case split_custom:
        return "Custom Split";
    default:
        return "Not Split";
    }
}

// Custom and unknown types count as one part.
int SplitParts(uint8_t type)
{
    switch (type) {
    case split_half:
        return 2;
    case split_thirds:
        return 3;
    case split_quarters:
        return 4;
    default:
        return 1;
    }
}

// A description is given only when rate, width and speed are all non-zero and finite. For example,
// full tank 1000, rate 20 and width 25 give length 1000·10000/500 = 20000. In halves that is 10000
// per drop, and at speed 50 it takes 200 s per drop. A custom split gets its type text only.
TSplitDescription DescribeSplit(uint8_t type, double presentFullTank, double appRate, double swathWidth,
                                double fixedSpeed)
{
    TSplitDescription d;
    d.taken = appRate != 0 && swathWidth != 0 && fixedSpeed != 0 && Finite(appRate) && Finite(swathWidth) &&
              Finite(fixedSpeed);
    if (!d.taken)
        return d;
    static const char* const kTypes[] = {"Split Type: No Split.", "Split Type: Load Split in Half.",
                                         "Split Type: Load Split in Thirds.", "Split Type: Load Split in Quarters.",
                                         "Split Type: Custom Split."};
    // Out-of-range types fall back to the first text.
    d.typeText = kTypes[type <= split_custom ? type : 0];
    if (type == split_custom)
        return d;
    const double length = presentFullTank * 10000 / (appRate * swathWidth);
    const double time = length / fixedSpeed;
    const int parts = SplitParts(type);
    d.lengthText = Format("Length of Drop: %.0F%s", length / parts, "");
    d.timeText = Format("Anticipated Time per Drop: %.1Fs", time / parts);
    return d;
}

// Gives the fraction of the split reference at which the current dropping part stops; -1 means the
// part runs on without an automatic stop.
double SplitStopFraction(uint8_t type, uint8_t state)
{
    // Thirds stop at 0.6666 and 0.3333 as the pilots know them.
    switch (type) {
    case split_half:
        return state == tks_dropping_SplitOne ? 0.5 : -1;
    case split_thirds:
        return state == tks_dropping_SplitOne ? 0.6666 : state == tks_Dropping_SplitTwo ? 0.3333 : -1;
    case split_quarters:
        return state == tks_dropping_SplitOne     ? 0.75
               : state == tks_Dropping_SplitTwo   ? 0.5
               : state == tks_dropping_SplitThree ? 0.25
                                                  : -1;
    default:
        return -1;
    }
}

TDoorImages DoorImages(bool leftPresent, bool rightPresent, uint8_t held)
{
    TDoorImages d;
    d.shown = leftPresent && rightPresent;
    // Bit 0x02 is the left door and bit 0x04 the right, the same bits ToggleDoor flips for boards
    // 1 and 2.
    d.leftClosed = (held & 0x02) != 0;
    d.rightClosed = (held & 0x04) != 0;
    return d;
}

uint8_t ToggleDoor(uint8_t held, int board, bool shown)
{
    if (!shown || (board != 1 && board != 2))
        return held;
    // Board 1 flips 0x02 and board 2 flips 0x04.
    return static_cast<uint8_t>(held ^ (1u << board));
}

TTank::TTank(TTankIO io, TTankShared shared) : fIO(std::move(io)), fShared(shared) {}

void TTank::Attach(TCalculatedQuantities* quantities, uint8_t primaryMode)
{
    fQ = quantities;
    fMode = primaryMode;
}

bool TTank::Present(int b) const
{
    return fIO.boardPresent && fIO.boardPresent(b);
}

// A dual gate has a switch on each board: the drop runs while every present
// board has its switch on, so that letting go of either closes both doors.
bool TTank::SwitchOn() const
{
    bool any = false;
    for (int b = 0; b < kTankBoards; ++b) {
        if (!Present(b))
            continue;
        if (!(*fShared.pilotSwitch)[b])
            return false;
        any = true;
    }
    // False when no board is present.
    return any;
}

bool TTank::AnyActivated() const
{
    for (int b = 0; b < kTankBoards; ++b)
        if (Present(b) && (*fShared.pilotSwitchActivated)[b])
            return true;
    return false;
}

bool TTank::AnyDropRequested() const
{
    for (int b = 0; b < kTankBoards; ++b)
        if (Present(b) && fDropRequested[b])
            return true;
    return false;
}

// The gate is open as long as any of its doors is.
double TTank::OpeningPercent(int board) const
{
    // The board is clamped so that any index reads a valid slot; the result is never below that
    // board's own opening.
    double o = (*fShared.openingPercent)[std::clamp(board, 0, kTankBoards - 1)];
    for (int b = 0; b < kTankBoards; ++b)
        if (Present(b))
            o = std::max(o, (*fShared.openingPercent)[b]);
    return o;
}

double TTank::Leakage() const
{
    const TAppPreset* p = fQ ? fQ->Preset() : nullptr;
    // An opening at or below this percentage counts as a closed gate; it is 2.0 without a preset.
    return p ? p->MaxLeakage() : 2.0;
}

void TTank::SetFlowBlocked(bool blocked)
{
    if (fShared.flowBlocked)
        *fShared.flowBlocked = blocked;
}

void TTank::SetState(uint8_t state)
{
    // Only a real change notifies and restarts the save timer, so repeated calls with the same
    // state cost nothing.
    if (!fQ || fQ->TankState() == state)
        return;
    fQ->SetTankState(state);
    if (fIO.figuresChanged)
        fIO.figuresChanged();
    // The periodic save during a drop counts from this state change.
    fLastSave = TGPSClock::Instance().Ticks();
}

// Every drop, the first of a load or a later part, starts the model from a
// small flow: switched on it has none, and below 10 cm of water it would never
// find one again.
void TTank::SeedModel()
{
    fQ->Model().SetModelFlow(1000);
    fQ->Model().SetSmoothedChange(0);
    fQ->Model().SetSimulatedTime(TGPSClock::Instance().Ticks());
}

void TTank::HandlePilotSwitch()
{
    if (!fIO.pilotSwitchReported)
        return;
    for (int b = 0; b < kTankBoards; ++b) {
        if (!Present(b))
            continue;
        const bool on = fIO.pilotSwitchReported(b);
        // Only a press, not a release, marks the board activated and requested; those marks stay
        // until ClearBoards.
        if (on == (*fShared.pilotSwitch)[b])
            continue;
        if (on) {
            Log("Pilot Switch Activated");
            (*fShared.pilotSwitchActivated)[b] = true;
            fDropRequested[b] = true;
            fSwitchTime = TGPSClock::Instance().Ticks();
            fBadFullLogged = false;
        }
        (*fShared.pilotSwitch)[b] = on;
    }
}

double TTank::ModelVolume(int board)
{
    // No volume is counted while the model is not running.
    if (!fQ || !fQ->Model().Running())
        return 0;
    const double o = OpeningPercent(board);
    // The open area the model lets out through is the gate's measured one.
    fQ->SetOpeningFromDigital(std::max(0.0, o));
    TDropBoardInput in;
    in.pilotSwitchClosed = SwitchOn();
    in.gateOpeningPercent = static_cast<float>(o);
    in.switchUsedSinceFill = AnyDropRequested();
    const double v = fQ->StepDropModel(in);
    // NaN, infinite and negative steps count as nothing.
    return Finite(v) && v > 0 ? v : 0;
}

void TTank::SplitCheck(int board)
{
    if (!fQ || !fIO.pilotSwitchReported || !fIO.pilotSwitchReported(board))
        return;
    const uint8_t state = fQ->TankState();
    const double fraction = SplitStopFraction(fSplitType, state);
    if (fraction < 0)
        return;
    const double o = OpeningPercent(board);
    // Litres that still leave while the gate closes.
    const double allowance = fQ->Model().Coefficient(mcTimeToFullOpen) * o / 200 * fQ->Model().ModelFlow() / 1000;
    const double r = fSplitReference;
    const double remaining = fQ->TankRemaining();
    // Thirds with reference 900 in part one stop once remaining falls to 0.6666·900 + allowance,
    // that is 599.94 + allowance. A NaN remaining never stops the part, because of the negated
    // test.
    if (!(remaining <= fraction * r + allowance))
        return;
    if (fSplitType == split_half)
        Log("Split Stop at %.0F < = %.0F", remaining, 0.5 * r + allowance);
    if (fSwitchTime != 0)
        fSplitTime = MsSince(fSwitchTime);
    // The dropping part moves on to its stopping state, and the flow is blocked and the openings
    // are sent at once.
    SetState(static_cast<uint8_t>(state + 1));
    SetFlowBlocked(true);
    if (fIO.sendAllOpenings)
        fIO.sendAllOpenings();
}

void TTank::StepTankStateMachine(int board)
{
    // Only the fire gate mode has a tank state machine.
    if (!fQ || fMode != pmFireGate)
        return;
    board = std::clamp(board, 0, kTankBoards - 1);
    const uint8_t state = fQ->TankState();
    const bool s = SwitchOn();
    const bool a = AnyActivated();
    const uint8_t k = fSplitType;
    const double leakage = Leakage();
    // The gate counts as closed once its widest open door is at or below the leakage.
    const bool closed = leakage >= OpeningPercent(board);
    const bool split = k >= split_half && k <= split_custom;
    double volume = 0;

    switch (state) {
    case tks_full:
        if (!AnyDropRequested())
            return;
        // A request without the switch held is logged once per press, and the tank stays full.
        if (!s) {
            if (!fBadFullLogged)
                Log("Bad Condition: tks_full, fPilotSwitchWasClosed[vBoardID] = false");
            fBadFullLogged = true;
            break;
        }
        // A split load starts at part one, an unsplit load at part zero.
        SetState(k != split_none ? tks_dropping_SplitOne : tks_dropping_SplitZero);
        SeedModel();
        fSwitchTime = TGPSClock::Instance().Ticks();
        fSplitTime = 0;
        SetFlowBlocked(false);
        volume = ModelVolume(board);
        // The check runs at once, so a small load may stop its first part in the same step.
        if (k != split_none)
            SplitCheck(board);
        break;
    case tks_dropping_SplitZero:
        if (k != split_none) {
            Log("Bad splitload type in tks_dropping_SplitZero");
            break;
        }
        // While the switch is held flow runs; letting go blocks it and starts stopping.
        SetFlowBlocked(!s);
        volume = ModelVolume(board);
        if (!s)
            SetState(tks_stopping_SplitZero);
        break;
    case tks_stopping_SplitZero:
        if (k != split_none) {
            Log("Bad condition: fSplitLoadType not split_none in tks_stopping_SplitZero ");
            break;
        }
        // While the gate is still closing, the model keeps counting what leaves.
        if (closed)
            SetState(tks_Stopped_SplitZero);
        else
            volume = ModelVolume(board);
        break;
    case tks_Stopped_SplitZero:
        if (k != split_none) {
            Log("Bad Condition: fSplitLoadType not split_none in tks_Stopped_SplitZero");
            break;
        }
        SetFlowBlocked(!s);
        if (s) {
            SetState(tks_dropping_SplitZero);
            SeedModel();
            volume = ModelVolume(board);
        }
        break;
    case tks_empty:
        // An empty tank only mirrors the switch onto flow blocking.
        SetFlowBlocked(!s);
        break;
    default:
        if (Dropping(state)) {
            if (!split) {
                Log("Bad splitload type in tks_dropping_SplitOne");
                break;
            }
            volume = ModelVolume(board);
            SplitCheck(board);
        } else if (Stopping(state)) {
            if (!split) {
                Log("Bad condition: fSplitLoadType is split_none in tks_stopping_SplitOne ");
                break;
            }
            if (closed)
                SetState(static_cast<uint8_t>(state + 1));
            else
                volume = ModelVolume(board);
        } else {
            // Stopped after part n (6, 9, 12, 15, 18): the next press starts part n + 1.
            const int part = (state - tks_Stopped_SplitOne) / 3; // 0 after the first part
            const int needed = part <= 1 ? 1 : part;             // smallest split type for the state
            if (k < needed || !split) {
                Log("Bad Condition: fSplitLoadType is split_none in tks_Stopped_SplitOne");
                break;
            }
            // A new part needs both an activation since the fill and the switch held now.
            if (!(a && s))
                break;
            SetFlowBlocked(false);
            if (state == tks_Stopped_SplitOne) {
                Log("tks_Dropping_SplitTwo");
                SetState(tks_Dropping_SplitTwo);
            } else if (state == tks_Stopped_SplitMore || k > part) {
                // After the last automatic stop the next part runs to empty.
                SetState(state == tks_Stopped_SplitMore ? static_cast<uint8_t>(tks_dropping_SplitMore)
                                                        : static_cast<uint8_t>(state + 1));
            }
            // The model is seeded only if it runs in the new state.
            if (ModelRunsIn(fQ->TankState()))
                SeedModel();
            volume = ModelVolume(board);
        }
        break;
    }

    // The gate has closed after a split stop: how long the drop and the
    // closing took.
    if (leakage > OpeningPercent(board) && fSplitTime > 0 && fSwitchTime != 0) {
        fCloseTime = MsSince(fSwitchTime) - fSplitTime;
        fShownSplit = fSplitTime;
        fShownClose = fCloseTime;
        fSplitTimesShown = false;
        fSwitchTime = 0;
        fSplitTime = 0;
        fCloseTime = 0;
    }

    TAccountingFigures& f = fQ->Figures();
    f.presentTankDispersed += volume;
    // An overdraw sets dispersed to the full tank less its cleanup part instead of leaving it past
    // the full tank.
    if (fQ->TankRemaining() < 0)
        f.presentTankDispersed = f.presentFullTank - f.presentTankCleanupDispersed;
    // Emptying ends any split.
    if (fQ->TankRemaining() <= 0) {
        fSplitType = split_none;
        SetState(tks_empty);
    }
    // While material flows, figures are reported at most once per second.
    if (volume > 0 && MsSince(fLastSave) >= kDropSaveMs) {
        fLastSave = TGPSClock::Instance().Ticks();
        if (fIO.figuresChanged)
            fIO.figuresChanged();
    }
}

bool TTank::TakeSplitTimes(double& splitMs, double& closeMs)
{
    // Each pair of times is returned once; later calls return false until a new split closes.
    if (fSplitTimesShown)
        return false;
    fSplitTimesShown = true;
    splitMs = fShownSplit;
    closeMs = fShownClose;
    return true;
}

void TTank::SetSplitType(uint8_t type)
{
    // The reference is fixed at selection, so all parts stop at fractions of the load present
    // then.
    fSplitType = type <= split_custom ? type : static_cast<uint8_t>(split_none);
    if (fQ)
        fSplitReference = fQ->Figures().presentFullTank;
}

void TTank::OpenTankPage()
{
    if (!fQ)
        return;
    const TAccountingFigures& f = fQ->Figures();
    // The snapshot lets CancelTankPage restore the figures, and lets CloseLoadAndFill account for
    // the load the page replaced.
    fSnapshot.fullTank = f.presentFullTank;
    fSnapshot.capacity = f.capacity;
    fSnapshot.dispersed = f.presentTankDispersed;
    fSnapshot.cleanupDispersed = f.presentTankCleanupDispersed;
    fLoadComplete = false;
}

void TTank::ApplyFill(double v, bool checkSmall)
{
    if (!fQ || !Finite(v) || v < 0)
        return;
    TAccountingFigures& f = fQ->Figures();
    const double capacity = f.capacity > 0 ? f.capacity : kDefaultCapacity;
    // A fill counts as a new load only when the tank was empty or below 20 % of its load. With
    // checkSmall it must also exceed 2 % of capacity: at capacity 500, a fill of 8 is not above 10
    // and does not count.
    const bool low = f.presentFullTank == 0 || fQ->TankRemaining() < 0.2 * f.presentFullTank;
    if (low && (!checkSmall || v > 0.02 * capacity))
        fLoadComplete = true;
    // A fill starts the present load afresh, so both dispersed figures reset.
    f.presentFullTank = v;
    f.presentTankDispersed = 0;
    f.presentTankCleanupDispersed = 0;
}

void TTank::SetToFullCapacity()
{
    if (!fQ)
        return;
    const double capacity = fQ->Figures().capacity > 0 ? fQ->Figures().capacity : kDefaultCapacity;
    ApplyFill(capacity, false);
}

double TTank::UsePresentAsCapacity()
{
    if (!fQ)
        return 0;
    TAccountingFigures& f = fQ->Figures();
    // The present load becomes the preset's full tank and the tank's capacity, never below the
    // minimum. The new minimum is a quarter of it: full 800 with minimum 125 gives capacity 800
    // and minimum 200.
    if (TAppPreset* p = fQ->Preset())
        p->SetFullTank(f.presentFullTank);
    if (f.presentFullTank == 0 || fQ->TankRemaining() < 0.2 * f.presentFullTank)
        fLoadComplete = true;
    f.capacity = std::max(f.presentFullTank, f.minimumCapacity);
    f.minimumCapacity = f.capacity / 4;
    f.lastFullTank = f.capacity;
    return f.capacity;
}

void TTank::CancelTankPage()
{
    if (!fQ)
        return;
    TAccountingFigures& f = fQ->Figures();
    f.presentFullTank = fSnapshot.fullTank;
    f.capacity = fSnapshot.capacity;
    f.presentTankDispersed = fSnapshot.dispersed;
    f.presentTankCleanupDispersed = fSnapshot.cleanupDispersed;
    // The modelled level follows the restored figures.
    SetLevelFromRemaining();
}

void TTank::ClearBoards()
{
    for (int b = 0; b < kTankBoards; ++b) {
        (*fShared.openingPercent)[b] = 0;
        (*fShared.pilotSwitchActivated)[b] = false;
        fDropRequested[b] = false;
    }
    fSwitchTime = 0;
    fSplitTime = 0;
    fCloseTime = 0;
}

void TTank::CloseLoadAndFill()
{
    fSplitType = split_none;
    if (!fQ)
        return;
    TAccountingFigures& f = fQ->Figures();
    // In the dry material mode, the replaced load counts as dispersed in full, its cleanup share
    // as cleanup and the rest as normal.
    if (fMode == pmDryMaterial && fLoadComplete && fSnapshot.fullTank > 0) {
        // The emptied load counts as fully dispersed.
        f.normalAmount += fSnapshot.fullTank - fSnapshot.cleanupDispersed;
        f.cleanupAmount += fSnapshot.cleanupDispersed;
    }
    const bool dispersed = f.normalAmount > 0 || f.cleanupAmount > 0 || fSnapshot.dispersed > 0 ||
                           fSnapshot.cleanupDispersed > 0;
    // A load is counted only when a new one came in and something was dispersed or a load is
    // pending.
    if (fLoadComplete && (dispersed || f.pendingLoad)) {
        f.runningTotalLoaded += f.presentFullTank;
        f.runningLoadCount += 1;
        f.loadCount += 1;
        f.lastFullTank = f.presentFullTank;
        f.pendingLoad = false;
    }
    f.presentTankDispersed = 0;
    f.presentTankCleanupDispersed = 0;
    // The new load becomes the split reference and starts the tank full, with the boards and model
    // time cleared.
    fSplitReference = f.presentFullTank;
    fLoadAtFill = f.presentFullTank;
    if (fQ->TankState() != tks_full)
        fQ->SetTankState(tks_full);
    ClearBoards();
    fQ->Model().SetSimulatedTime(0);
    fQ->Model().SetSmoothedChange(0);
    if (onFoamReset)
        onFoamReset();
    Log("Setting tank height");
    SetLevelFromRemaining();
    if (fIO.figuresChanged)
        fIO.figuresChanged();
}

void TTank::ResetTankForMode()
{
    fSplitType = split_none;
    if (!fQ)
        return;
    // Outside the fire gate mode only the load at fill is taken.
    fLoadAtFill = fQ->Figures().presentFullTank;
    if (fMode != pmFireGate)
        return;
    fSplitReference = fQ->Figures().presentFullTank;
    ClearBoards();
    fQ->Model().SetSimulatedTime(0);
    fQ->Model().SetSmoothedChange(0);
    if (onFoamReset)
        onFoamReset();
    // The state becomes full or empty from the remaining quantity, since the drop in progress is
    // not resumed.
    RestoreStateFromRemaining();
}

void TTank::RefreshFullTank(double presetFullTank)
{
    if (!fQ)
        return;
    TAccountingFigures& f = fQ->Figures();
    // Missing, zero, negative or non-finite preset values give 500; the minimum is a quarter of
    // capacity.
    f.capacity = presetFullTank > 0 && Finite(presetFullTank) ? presetFullTank : kDefaultCapacity;
    f.minimumCapacity = f.capacity / 4;
}

void TTank::SetLevelFromRemaining()
{
    if (!fQ)
        return;
    // A negative remaining quantity or a failed lookup gives level 0.
    const double remaining = std::max(0.0, fQ->TankRemaining());
    double level = remaining > 0 ? fQ->LevelFromVolume(remaining) : 0;
    if (!Finite(level) || level < 0)
        level = 0;
    fQ->Model().SetTankLevel(static_cast<float>(level));
}

void TTank::RestoreStateFromRemaining()
{
    if (!fQ)
        return;
    SetLevelFromRemaining();
    const uint8_t state = fQ->TankRemaining() > 0 ? tks_full : tks_empty;
    if (fQ->TankState() != state)
        fQ->SetTankState(state);
}

TTankDisplay TTank::Display(double volumeFactor, bool gallons) const
{
    TTankDisplay d;
    if (!fQ)
        return d;
    const TAccountingFigures& f = fQ->Figures();
    const double capacity = f.capacity > 0 && Finite(f.capacity) ? f.capacity : kDefaultCapacity;
    const double remaining = fQ->TankRemaining();
    const double perMille = Finite(remaining) ? remaining / capacity * 1000 : 0;
    // The gauge is in per mille of capacity, rounded half-even and held to 0..1000. For example,
    // 375 left of 500 gives 750 and "75.0%".
    d.gauge = static_cast<int>(std::clamp<int64_t>(RoundHalfEven(perMille), 0, 1000));
    d.remaining = remaining * (gallons ? volumeFactor : 1.0);
    // The gallons text uses the converted figure and the litres text the raw one.
    d.runGateText = gallons ? Format("%.0f Gallons", d.remaining) : Format("%.0f Litres", remaining);
    d.percentText = Format("%.1f%%", d.gauge / 10.0);
    return d;
}

void TTank::SaveFigures(TMemIniFile& ini) const
{
    if (!fQ)
        return;
    const TAccountingFigures& f = fQ->Figures();
    ini.WriteString(kFireSection, "PresentFullTankQuantity", Format("%.1F", f.presentFullTank));
    // What left the present load, so that a restart resumes it instead of
    // counting a part-used tank as full.
    ini.WriteString(kFireSection, "PresentTankDispersed", Format("%.1F", f.presentTankDispersed));
}

void TTank::RestoreFigures(const TMemIniFile& ini)
{
    if (!fQ)
        return;
    TAccountingFigures& f = fQ->Figures();
    // Missing, negative or non-finite values read as 0. Dispersed is capped at the full load, and
    // the cleanup part, not saved, starts at 0.
    double full = ini.ReadFloat(kFireSection, "PresentFullTankQuantity", 0);
    double dispersed = ini.ReadFloat(kFireSection, "PresentTankDispersed", 0);
    if (!Finite(full) || full < 0)
        full = 0;
    if (!Finite(dispersed) || dispersed < 0)
        dispersed = 0;
    f.presentFullTank = full;
    f.presentTankDispersed = std::min(dispersed, full);
    f.presentTankCleanupDispersed = 0;
}

} // namespace orv
