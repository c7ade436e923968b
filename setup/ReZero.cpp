/*
 * Finds a gate's sealed position again by driving it to mid-travel and lowering the commanded
 * position step by step until the readings stop changing. Start checks the preconditions, sets the
 * board's zero and configured minimum to the lowest target so it may travel onto its stop, runs
 * the search inside a TProcedureScope, and then either stores the new sealed and dry-zero
 * positions or puts the saved zero back. Wait is where host events run, and every failed wait
 * leads to the same restore path.
 */
#include "setup/ReZero.h"

#include "device/ControllerSettingsTable.h"
#include "device/DeviceModel.h"
#include "device/Messages.h"

#include <algorithm>
#include <cstdlib>

namespace orv {

namespace {
// Time for the gate to settle after each step, and after the final return to the midpoint.
constexpr int kSettleMs = 2000;
constexpr int kBackMs = 1000;
} // namespace

TReZero::TReZero(TSetupHost& host, int page) : fHost(host), fPage(page)
{
}

int TReZero::NextTarget(int target, int outerDeadBand)
{
    // Example: target 500 with outer deadband 10 gives 491; target 5 gives -4, which is raised to
    // 2.
    return std::max(kLowestTarget, target + 1 - outerDeadBand);
}

int TReZero::DryOffset(int zero, int dryZero, int innerDeadBand)
{
    const int offset = dryZero - zero;
    if (offset >= 0)
        return offset;
    // Example: zero 50 with dry zero 80 gives 30; dry zero 40 with inner deadband 25 gives 12,
    // since the shift halves and rounds down.
    return std::clamp(innerDeadBand >> 1, 0, 127);
}

void TReZero::Message(const std::string& text) const
{
    if (fHost.message)
        fHost.message(text);
}

bool TReZero::Wait(int64_t ms)
{
    if (fHost.wait)
        fHost.wait(ms);
    // A wait also fails when a cancel was asked for, the host must end, another page is shown or
    // the model is gone.
    return !fCancelRequested && !(fHost.mustEnd && fHost.mustEnd()) && !(fHost.shownPage && fHost.shownPage() != fPage)
        && Model();
}

int TReZero::Start()
{
    TDeviceModel* model = Model();
    if (!model || fRunning)
        return -1;
    const int board = model->FirstBoard();
    const uint16_t flags = model->StatusFlags(board);
    // Both the CAN-control and the armed bits must be set.
    if ((flags & (sfUnderCanControl | sfArmed)) != (sfUnderCanControl | sfArmed)) {
        Message("The controller must be Armed and on Auto before the test can be done.");
        return -1;
    }
    if (!model->PilotSwitchReported(board)) {
        Message("This test must be done while the pilot switch is held to keep the gate opened.");
        return -1;
    }
    // From here the scope clears fRunning and reports procedureRunning(false) on every return,
    // including a refused confirmation.
    TProcedureScope scope(fRunning, fHost);
    if (!scope.Entered())
        return -1;
    fCancelRequested = false;
    if (fHost.confirm && !fHost.confirm("Warning:  If OK is selected the gate will automatically close!!!"))
        return -1;
    // The confirmation box runs the event loop, so the model is fetched again.
    model = Model();
    if (!model)
        return -1;

    auto park = [this] {
        if (fHost.setDryZeroInUse)
            fHost.setDryZeroInUse(false);
    };
    park();
    // Example: minimum 100 and maximum 701 give 100 + 300 = 400.
    const int midpoint = model->MinimumOpen(board) + (model->MaximumOpen(board) - model->MinimumOpen(board)) / 2;
    const int savedZero = model->ZeroPosition(board);
    const int dryOffset = DryOffset(savedZero, model->DryZeroPosition(board), model->InnerDeadBand(board));
    const int outer = model->OuterDeadBand(board);
    // Zero and minimum go to kLowestTarget so the board accepts targets down to its stop;
    // savedZero is what a failed search restores.
    model->SetZeroPosition(board, kLowestTarget);
    model->SetConfigMinimum(board, kLowestTarget);
    model->SendConfigCmd(board, 2);
    park();

    bool finished = false;
    int sealed = -1;
    // A single pass: each break jumps to the shared ending below.
    do {
        model->setPos(board, midpoint);
        model->SendControl(board);
        if (!Wait(kSettleMs))
            break;
        int last = model->Position(board);
        // Starting one above the inner deadband makes the loop run at least once when that
        // deadband is at least 1.
        int movement = model->InnerDeadBand(board) + 1;
        int target = NextTarget(midpoint, outer);
        int steps = 0;
        bool stopped = false;
        while (movement > 1 && steps < kMaxSteps) {
            model->setPos(board, target);
            model->SendControl(board);
            if (!Wait(kSettleMs)) {
                stopped = true;
                break;
            }
            // The change between two successive readings; a change of 1 or less ends the search as
            // stopped.
            movement = std::abs(last - model->Position(board));
            last = model->Position(board);
            target = NextTarget(target, outer);
            ++steps;
        }
        if (stopped)
            break;
        if (movement > 1)
            break;  // still moving after every step: no stop was found
        sealed = model->Position(board);
        // A sealed position of 0 would make the board refuse every position.
        if (sealed <= 0)
            break;
        model->setPos(board, midpoint);
        model->SendControl(board);
        if (!Wait(kBackMs))
            break;
        finished = true;
    } while (false);

    model = Model();
    // On any failure the saved zero becomes both zero and minimum again, and the gate is sent back
    // there.
    if (!finished) {
        if (model) {
            model->SetZeroPosition(board, static_cast<int16_t>(savedZero));
            model->SetConfigMinimum(board, static_cast<uint16_t>(savedZero));
            model->SendConfigCmd(board, 2);
            model->setPos(board, savedZero);
            model->SendControl(board);
            park();
        }
        // A host that is ending gets no message box.
        if (!(fHost.mustEnd && fHost.mustEnd()))
            Message("The sealed position was not changed.");
        return -1;
    }
    if (fHost.storeSettings) {
        // The callback changes only the two keys below; all other values are left as they come.
        fHost.storeSettings(board, [&](int key, int& value) {
            if (key == cskSealedPosition)
                value = sealed;
            else if (key == cskDryZeroOpening)
                value = sealed + dryOffset;
        });
    }
    model->SetZeroPosition(board, static_cast<int16_t>(sealed));
    // The dry zero keeps its distance above the seal: sealed 30 with offset 12 gives 42.
    model->SetDryZeroPosition(board, static_cast<int16_t>(sealed + dryOffset));
    park();
    Message("The sealed position is now changed to: " + std::to_string(sealed) + "\r\nPlease CLOSE THE GATE");
    return sealed;
}

} // namespace orv
