/*
 * Runs the automatic search for one board's sealed position and maximum opening, and keeps the
 * page's view of it. Open takes the starting values from the board and shows the instructions.
 * Start checks the status flags, lowers the board's minimum, and drives the gate to the middle,
 * then closed, then fully open, reading the position after each settle. It then restores the board
 * and judges the pair. Accept writes the found values to the stored settings and the board, while
 * Cancel either flags a running test to stop or puts back the saved maximum.
 */
#include "setup/MaxMinOpenings.h"

#include "device/ControllerSettingsTable.h"
#include "device/DeviceModel.h"
#include "device/Messages.h"

#include <algorithm>

namespace orv {

namespace {

// Each move gets this long to settle before its position is read; with the one kCommandMs wait the
// test waits 200 + 3 × 2000 = 6200 ms in all.
constexpr int kSettleMs = 2000;
constexpr int kCommandMs = 200;
// The lowest minimum a board takes: the gate is driven onto its closed stop.
constexpr int kLowestMinimum = 2;
constexpr int kSensorTop = 1023;

std::string RangeLine()
{
    return "Out of a range of 0 to 1021, they are:";
}

std::string ResultLine(int minimum, int maximum)
{
    return "Minimum Opening: " + std::to_string(minimum) + ", Maximum Opening: " + std::to_string(maximum);
}

} // namespace

TMaxMinOpenings::TMaxMinOpenings(TSetupHost& host, int page) : fHost(host), fPage(page)
{
}

// Judged by the spread alone once the minimum is above 0: minimum 10 with maximum 600 gives 590,
// good; with 400 gives 390, unlikely; with 90 gives 80, unacceptable.
TMaxMinOpenings::TSpread TMaxMinOpenings::Judge(int minimum, int maximum)
{
    // A minimum of 0 is no reading of a sealed gate: the board would refuse
    // every position commanded with it as its sealed position.
    if (minimum <= 0)
        return spUnacceptable;
    const int spread = maximum - minimum;
    if (spread < 100)
        return spUnacceptable;
    return spread >= 500 ? spGood : spUnlikely;
}

// The checks run in a fixed order and the first refusal that applies is returned, so a board
// reporting both Timer Mode and a fault is told only about Timer Mode; the last check needs both
// sfUnderCanControl and sfArmed set.
std::string TMaxMinOpenings::CheckFlags(uint16_t flags)
{
    if (flags & sfTimerModeOn)
        return "The controller reports Timer Mode is on. Timer Mode must be off.";
    if (flags & sfFoamOutSelected)
        return "The controller reports Foaming is on. Foaming must be off.";
    if (flags & sfFaultDetected)
        return "A controller fault is being reported.";
    if (flags & sfHardStopReached)
        return "The controller detects a HardStop. This must be fixed before the test can be completed";
    if ((flags & (sfUnderCanControl | sfArmed)) != (sfUnderCanControl | sfArmed))
        return "The controller must be Armed and on Auto before the test can be done.";
    return "";
}

void TMaxMinOpenings::Changed()
{
    if (fChanged)
        fChanged();
}

void TMaxMinOpenings::Leave()
{
    if (fLeave)
        fLeave();
}

void TMaxMinOpenings::Open()
{
    if (fRunning)
        return;
    TDeviceModel* model = Model();
    fView = TView{};
    fView.dryClosedEnabled = false;
    fView.startEnabled = true;
    fView.cancelEnabled = true;
    fView.acceptVisible = false;
    fCancelRequested = false;
    if (model) {
        fBoard = model->FirstBoard();
        // The stored setting, when the host offers one, is preferred to the board's reported
        // maximum; the readings start as the board's current pair, so a Cancel before any test
        // puts back what is already there.
        fSavedMaximum = fHost.setting ? fHost.setting(fBoard, cskMaximumOpening) : model->MaximumOpen(fBoard);
        fMaximum = fSavedMaximum;
        fMinimum = model->ZeroPosition(fBoard);
        fSavedZero = fMinimum;
        fSavedDryZero = model->DryZeroPosition(fBoard);
    }
    fView.colour = kSetupYellow;
    fView.lines = {"WARNING!!: THE GATE WILL BE AUTOMATICALLY OPENED AND CLOSED", "",
        "When you are ready to automatically ", "set the maximum and minimum openings,",
        "PRESS AND HOLD THE GATE ACTUATING BUTTON,", "then click the \"Start Auto-Setting..\" button below.",
        "This message will go RED unit the test if finished.", "When this screen is GREEN",
        "you may release the GATE ACTUATION BUTTON"};
    Changed();
}

bool TMaxMinOpenings::Wait(int64_t ms)
{
    // Waits first, then checks: the test must stop when a cancel was asked for, the host must end,
    // another page is shown or the model has gone.
    if (fHost.wait)
        fHost.wait(ms);
    return !fCancelRequested && !(fHost.mustEnd && fHost.mustEnd()) && !(fHost.shownPage && fHost.shownPage() != fPage)
        && Model();
}

void TMaxMinOpenings::Start()
{
    TDeviceModel* model = Model();
    // startEnabled is cleared after every run, so a second test needs Open to reset the view
    // first.
    if (!model || fRunning || !fView.startEnabled)
        return;
    fBoard = model->FirstBoard();
    const std::string refusal = CheckFlags(model->StatusFlags(fBoard));
    if (!refusal.empty()) {
        if (fHost.message)
            fHost.message(refusal);
        return;
    }
    TProcedureScope scope(fRunning, fHost);
    if (!scope.Entered())
        return;
    fCancelRequested = false;
    fMinimum = 0;
    fMaximum = 0;
    fSavedZero = model->ZeroPosition(fBoard);
    fSavedDryZero = model->DryZeroPosition(fBoard);
    fView.colour = kSetupRed;
    Changed();

    const bool finished = RunTest(*model, fBoard);
    // Whatever ended the test, the board gets its sealed position and
    // maximum back and the gate closes on the sealed position.
    if (TDeviceModel* still = Model())
        Restore(*still, fBoard);
    fView.startEnabled = false;
    if (!finished) {
        // Stopped: nothing was found, and the page is left (a cancel), or
        // was left already.
        fMinimum = fSavedZero;
        fMaximum = fSavedMaximum;
        fView.acceptVisible = false;
        fView.colour = kSetupYellow;
        fView.lines = {"The test was stopped before it finished.", "Nothing has been changed."};
        Changed();
        // Leave is called only for a cancel while the page is still shown; when the page was
        // already left or the host is ending, it is not called again.
        if (fCancelRequested && fHost.shownPage && fHost.shownPage() == fPage)
            Leave();
        return;
    }
    // The maximum reading is lowered by 2 before it is judged, shown and stored, e.g. a reading of
    // 900 becomes 898; a reading of 2 or less stays as read.
    if (fMaximum > 2)
        fMaximum -= 2;
    ShowResult();
}

bool TMaxMinOpenings::RunTest(TDeviceModel& model, int board)
{
    // Integer midpoint of the board's current range, e.g. minimum 100 and maximum 901 give 100 +
    // 801 / 2 = 500.
    const int midpoint = model.MinimumOpen(board) + (model.MaximumOpen(board) - model.MinimumOpen(board)) / 2;
    // Parked, the board closes on the sealed position; lowered to the least
    // the board takes, the gate closes onto its mechanical stop.
    if (fHost.setDryZeroInUse)
        fHost.setDryZeroInUse(false);
    model.SetZeroPosition(board, kLowestMinimum);
    model.SetConfigMinimum(board, kLowestMinimum);
    model.SendConfigCmd(board, 2);
    // Each step returns false as soon as Wait does, and Start then restores the board and replaces
    // any partial readings with the saved pair.
    if (!Wait(kCommandMs))
        return false;

    // The gate goes to the middle first, then down to kLowestMinimum, so it closes from a known
    // position; the reading after the second settle is the sealed position found.
    model.setPos(board, midpoint);
    model.SendControl(board);
    if (!Wait(kSettleMs))
        return false;
    model.setPos(board, kLowestMinimum);
    model.SendControl(board);
    if (!Wait(kSettleMs))
        return false;
    fMinimum = model.Position(board);

    model.SetConfigMaximumOpen(board, kSensorTop);
    model.SendConfigCmd(board, 1);
    model.setPos(board, kSensorTop);
    model.SendControl(board);
    if (!Wait(kSettleMs))
        return false;
    fMaximum = model.Position(board);
    return true;
}

void TMaxMinOpenings::Restore(TDeviceModel& model, int board)
{
    // The sealed position goes back both as the zero and as the configured minimum, then the saved
    // maximum, in the same order RunTest changed them; the gate is then commanded to the saved
    // sealed position.
    model.SetZeroPosition(board, static_cast<int16_t>(fSavedZero));
    model.SetConfigMinimum(board, static_cast<uint16_t>(fSavedZero));
    model.SendConfigCmd(board, 2);
    model.SetConfigMaximumOpen(board, static_cast<uint16_t>(fSavedMaximum));
    model.SendConfigCmd(board, 1);
    model.setPos(board, fSavedZero);
    model.SendControl(board);
    if (fHost.setDryZeroInUse)
        fHost.setDryZeroInUse(false);
}

void TMaxMinOpenings::ShowResult()
{
    const TSpread spread = Judge(fMinimum, fMaximum);
    fView.lines.clear();
    switch (spread) {
    case spUnacceptable:
        fView.colour = kSetupYellow;
        fView.acceptVisible = false;
        fView.dryClosedEnabled = false;
        fView.lines = {"UNACCEPTABLE Max and Min Openings have been detected.", RangeLine(),
            ResultLine(fMinimum, fMaximum), "", "One Possibility is that you failed to ",
            "PRESS AND HOLD THE GATE ACTUATING BUTTON", "", "This test must be repeated after determining the problem.",
            "You must now \"Cancel Auto-Setting and Exit\"."};
        break;
    case spGood:
        fView.colour = kSetupGreen;
        fView.acceptVisible = true;
        fView.dryClosedEnabled = true;
        fView.lines = {"Max and Min Openings have been detected.", RangeLine(), ResultLine(fMinimum, fMaximum),
            "You may now \"Accept Settings and Exit\",", "or \"Cancel Auto-Setting and Exit\"."};
        break;
    case spUnlikely:
        fView.colour = kSetupYellow;
        fView.acceptVisible = true;
        fView.dryClosedEnabled = true;
        fView.lines = {"UNLIKELY Max and Min Openings have been detected.", RangeLine(),
            ResultLine(fMinimum, fMaximum), "It is NOT RECOMMENDED TO DO SO, but",
            "You may now \"Accept Settings and Exit\",", "or \"Cancel Auto-Setting and Exit\"."};
        break;
    }
    Changed();
}

void TMaxMinOpenings::Accept()
{
    TDeviceModel* model = Model();
    if (!model || fRunning || !fView.acceptVisible)
        return;
    TProcedureScope scope(fRunning, fHost);
    const int board = fBoard;
    const int sealed = fMinimum;
    // The dry zero is kept at least 2 above the new sealed position, e.g. a saved dry zero of 40
    // with a sealed position of 45 gives 47; fSavedDryZero may already hold a value set from the
    // dry closed position page.
    const int dryZero = std::max(fSavedDryZero, sealed + 2);
    if (fHost.storeSettings) {
        // Only the three keys below are overwritten; any other key keeps its value.
        fHost.storeSettings(board, [&](int key, int& value) {
            if (key == cskMaximumOpening)
                value = fMaximum;
            else if (key == cskSealedPosition)
                value = sealed;
            else if (key == cskDryZeroOpening)
                value = dryZero;
        });
    }
    // The board takes the sealed position and dry zero even when the mode
    // keeps no dry zero.
    model->SetZeroPosition(board, static_cast<int16_t>(sealed));
    model->SetDryZeroPosition(board, static_cast<int16_t>(dryZero));
    // The accepted maximum becomes the saved one, so a later Cancel puts this value back rather
    // than the old one.
    fSavedMaximum = fMaximum;
    model->SetConfigMaximumOpen(board, static_cast<uint16_t>(fMaximum));
    model->SendConfigCmd(board, 1);
    if (fHost.wait)
        fHost.wait(kCommandMs);
    if (fHost.setDryZeroInUse)
        fHost.setDryZeroInUse(false);
    fView.acceptVisible = false;
    Changed();
    Leave();
}

void TMaxMinOpenings::Cancel()
{
    // While a test runs only the flag is set; the next Wait returns false, and Start restores the
    // board and leaves.
    if (fRunning) {
        fCancelRequested = true;
        return;
    }
    if (TDeviceModel* model = Model()) {
        TProcedureScope scope(fRunning, fHost);
        model->SetConfigMaximumOpen(fBoard, static_cast<uint16_t>(fSavedMaximum));
        model->SendConfigCmd(fBoard, 1);
        if (fHost.wait)
            fHost.wait(kCommandMs);
        if (fHost.setDryZeroInUse)
            fHost.setDryZeroInUse(false);
    }
    fView.acceptVisible = false;
    Changed();
    Leave();
}

} // namespace orv
