/*
 * Measures how one board's gate responds to each PWM proportion in a series and writes the result
 * lines to a file. Start checks the text inputs, puts test deadbands on the board, and RunSeries
 * calls Trial once per proportion; each trial brings the gate to a start point, steps it by the
 * digital step at that proportion and records the time to the edge and the overshoot. Restore and
 * Save then run however the series ended. Wait is where cancellation, a page change, controller
 * state and host shutdown are noticed.
 */
#include "setup/TunePwm.h"

#include "device/DeviceModel.h"
#include "device/Messages.h"
#include "nav/GPSClock.h"
#include "store/Format.h"
#include "store/IniPaths.h"
#include "store/Log.h"

#include <algorithm>
#include <fstream>

namespace orv {

namespace {

// All three bits are required: CAN control, armed and pilot switch on.
constexpr uint16_t kReadyFlags = sfUnderCanControl | sfArmed | sfPilotSwitchOn;
// Items of the configuration and PWM commands.
constexpr uint8_t kItemInnerDeadBand = 3;
constexpr uint8_t kItemOuterDeadBand = 4;
constexpr uint8_t kItemProportion = 2;
constexpr int kStepIndexWidth = 5;

bool ReadWhole(const std::string& text, int& value)
{
    int64_t v = 0;
    // A number that parses but does not fit an int is refused, the same as text that does not
    // parse.
    if (!TryStrToInt64(text, v) || v < INT32_MIN || v > INT32_MAX)
        return false;
    value = static_cast<int>(v);
    return true;
}

} // namespace

TTunePwm::TTunePwm(TSetupHost& host, int page) : fHost(host), fPage(page)
{
}

TTunePwm::TRange TTunePwm::ReadRange(const std::string& minimumText, const std::string& maximumText)
{
    TRange r;
    // Unreadable text takes the full-range bound, and readable values are clipped to
    // kLowestProportion..kHighestProportion; a minimum not below the maximum passes here and is
    // refused by Start.
    if (!ReadWhole(minimumText, r.minimum))
        r.minimum = kLowestProportion;
    if (!ReadWhole(maximumText, r.maximum))
        r.maximum = kHighestProportion;
    r.minimum = std::max(r.minimum, kLowestProportion);
    r.maximum = std::min(r.maximum, kHighestProportion);
    return r;
}

int TTunePwm::ReadStep(const std::string& text)
{
    int step = kDefaultStep;
    if (!ReadWhole(text, step))
        step = kDefaultStep;
    // Unreadable text gets kDefaultStep, but a readable step outside 1..kMaxStep gives -1.
    return step >= 1 && step <= kMaxStep ? step : -1;
}

std::vector<int> TTunePwm::CoarseSeries(int minimum, int maximum)
{
    // Indexes of multiples of 5 from minimum/5 to one past maximum/5; e.g. minimum 12, maximum 37
    // give 10, 15, ..., 40, one step below and above the range. Index 0 becomes 1, so 0 is never
    // tried.
    int first = minimum / kStepIndexWidth;
    if (first == 0)
        first = 1;
    int last = maximum / kStepIndexWidth + 1;
    // A maximum of 95 to 99 gives index 20, cut back to 19, so the series ends at 95.
    if (last == 19 + 1)
        last = 19;
    // One index past the maximum would try 105 for a maximum of 100.
    last = std::min(last, kHighestProportion / kStepIndexWidth);
    std::vector<int> series;
    for (int index = first; index <= last; ++index)
        series.push_back(index * kStepIndexWidth);
    return series;
}

std::vector<int> TTunePwm::SecondSeries(int best)
{
    std::vector<int> series;
    // Example: best 30 gives 29 through 39, clipped to the proportion range.
    for (int p = std::max(best - 1, kLowestProportion); p <= std::min(best + 9, kHighestProportion); ++p)
        series.push_back(p);
    return series;
}

std::vector<int> TTunePwm::SmallStepSeries(int minimum, int maximum)
{
    std::vector<int> series;
    for (int p = std::max(minimum, kLowestProportion); p <= std::min(maximum, kHighestProportion); ++p)
        series.push_back(p);
    return series;
}

int TTunePwm::StartPosition(int minimumOpen, int maximumOpen, bool forward)
{
    const int span = maximumOpen - minimumOpen;
    // Example: minimum 100, maximum 700, span 600; forward starts at 300 minus kMargin and reverse
    // at 500 plus kMargin, each with a third of the travel before it. The division rounds down.
    return forward ? minimumOpen + span / 3 - kMargin : minimumOpen + span * 2 / 3 + kMargin;
}

std::string TTunePwm::ResultFileName(bool forward, int board)
{
    // Example: forward on board 1 gives "PWMValsFor1.txt".
    return Format(forward ? "PWMValsFor%d.txt" : "PWMValsRev%d.txt", board);
}

void TTunePwm::Add(const std::string& line)
{
    fLines.push_back(line);
    Changed();
}

void TTunePwm::Changed()
{
    if (fChanged)
        fChanged();
}

void TTunePwm::Debug(const std::string& line) const
{
    if (fDebugLine)
        fDebugLine(line);
    else
        DebugOut(line);
}

bool TTunePwm::ControllerReady(const TDeviceModel& model) const
{
    bool ready = false;
    // Readiness is met by any of boards 0 to 2, while PWM is checked on fBoard only.
    for (int b = 0; b < 3; ++b)
        if (model.BoardPresent(b) && (model.StatusFlags(b) & kReadyFlags) == kReadyFlags)
            ready = true;
    return ready && model.PwmEnabled(fBoard);
}

bool TTunePwm::Wait(int64_t ms)
{
    if (fHost.wait)
        fHost.wait(ms);
    // A model gone, replaced by another, or a host ending sets fEnding, so Restore sends the saved
    // values at once instead of reloading.
    if (!fModel || Model() != fModel || (fHost.mustEnd && fHost.mustEnd())) {
        fEnding = true;
        fCancelRequested = true;
        return false;
    }
    // A page change or a controller no longer ready cancels too, but leaves fEnding clear so
    // Restore can reload the stored settings.
    if (fHost.shownPage && fHost.shownPage() != fPage)
        fCancelRequested = true;
    if (!ControllerReady(*fModel))
        fCancelRequested = true;
    return !fCancelRequested;
}

void TTunePwm::Cancel()
{
    if (fRunning)
        fCancelRequested = true;
}

void TTunePwm::Start(const std::string& minimumText, const std::string& maximumText, const std::string& stepText)
{
    if (fRunning)
        return;
    fCancelRequested = false;
    fEnding = false;
    fBest = -1;
    // Direction and small-step mode are copied for the run, so changing them during a run affects
    // neither the trials nor the file name Save uses.
    fRunSmallStep = fSmallStep;
    fRunForward = fForward;

    // Everything the run needs is checked before the board is touched, so
    // that no bad value stops it half-way with the test deadbands left on it.
    const TRange range = ReadRange(minimumText, maximumText);
    // Refusals before a model is found are appended to the previous run's lines, as fLines is
    // cleared only after that.
    if (range.minimum >= range.maximum) {
        Add("Test cancelled because Max and Min values are not valid");
        Add("valid range is 1 to 100, Max > Min");
        return;
    }
    if (fRunSmallStep && range.maximum - range.minimum > kSmallStepWidth) {
        Add("Test cancelled because Max and Min values are too far apart(max 10 apart))");
        return;
    }
    const int step = ReadStep(stepText);
    if (step < 0) {
        Add("Test cancelled because the Digital Step Size is not valid");
        Add("valid range is 1 to 255");
        return;
    }
    fModel = Model();
    if (!fModel)
        return;
    TDeviceModel& model = *fModel;
    fBoard = model.FirstBoard();
    fLines.clear();
    fResultFile.clear();
    Add(Format("For BoardID: %d", fBoard));
    if (!ControllerReady(model)) {
        Add("Settings not correct for this procedure.  See above.");
        return;
    }
    Add("PWM Frequency: " + std::to_string(model.PwmFrequency(fBoard)));
    const int start = StartPosition(model.MinimumOpen(fBoard), model.MaximumOpen(fBoard), fRunForward);
    // A trial begins within the margin of the start; stepping back from
    // there must stay on the sensor's scale.
    if (!fRunForward && start - kMargin - step < 0) {
        Add(Format("Test cancelled because a reverse step of %d from %d goes below 0", step, start - kMargin));
        return;
    }

    TProcedureScope scope(fRunning, fHost);
    if (!scope.Entered())
        return;
    // Kept before the test deadbands go on; Restore sends them back when it cannot reload.
    fSaved = {model.OuterDeadBand(fBoard), model.InnerDeadBand(fBoard), model.PwmProportion(fBoard)};
    model.SetConfigOuterDeadBand(fBoard, kTestOuterDeadBand);
    model.SendConfigCmd(fBoard, kItemOuterDeadBand);
    // The inner deadband is sent only after the outer one's wait succeeds; a failed wait skips the
    // series but still restores.
    if (Wait(kCommandMs)) {
        model.SetConfigInnerDeadBand(fBoard, kTestInnerDeadBand);
        model.SendConfigCmd(fBoard, kItemInnerDeadBand);
        if (Wait(kCommandMs))
            RunSeries(range, start, step);
    }
    // Restore, the cancel note and Save run however the run ended; the scope clears fRunning only
    // when Start returns, after the file is written.
    Restore();
    if (fCancelRequested)
        Add("Test Cancelled");
    Save();
    fModel = nullptr;
}

void TTunePwm::RunSeries(const TRange& range, int start, int step)
{
    if (fRunSmallStep) {
        for (int p : SmallStepSeries(range.minimum, range.maximum))
            if (!Trial(p, start, step))
                return;
        return;
    }
    for (int p : CoarseSeries(range.minimum, range.maximum))
        if (!Trial(p, start, step))
            return;
    // The second series runs only when the coarse series found a best proportion.
    if (fBest < 0)
        return;
    for (int p : SecondSeries(fBest))
        if (!Trial(p, start, step))
            return;
}

bool TTunePwm::Trial(int proportion, int start, int step)
{
    TDeviceModel& model = *fModel;
    const int board = fBoard;
    // The gate is held where it stands first: after a proportion too weak to
    // reach its edge the last command still lies ahead of it, and the
    // positioning proportion would drive it on while the next reference is
    // read.
    model.setPos(board, model.Position(board));
    model.SendControl(board);
    // The gate is brought to the start with a middling proportion.
    model.SetPwmProportionValue(board, kPositioningProportion);
    model.SendPwmParameters(board, kItemProportion);
    if (!Wait(kCommandMs))
        return false;
    const int at = model.Position(board);
    // A gate already within kMargin of the start is not moved, which saves the kPositioningMs
    // wait.
    if (at < start - kMargin || at > start + kMargin) {
        model.setPos(board, start);
        model.SendControl(board);
        if (!Wait(kPositioningMs))
            return false;
    }
    const int reference = model.Position(board);
    // Example: forward from reference 300 with step 20 gives target 320.
    const int target = fRunForward ? reference + step : reference - step;
    if (target < 0) {
        // A gate that did not come back to the start.
        Add(Format("Test stopped because the gate at %d cannot step back %d", reference, step));
        fCancelRequested = true;
        return false;
    }
    // Sent past the edge by the margin, the valve shuts (inner deadband) as
    // the gate reaches the edge, so what it does there is the valve's own.
    const int command = fRunForward ? target + kMargin : target - kMargin;

    model.SetPwmProportionValue(board, static_cast<uint8_t>(proportion));
    model.SendPwmParameters(board, kItemProportion);
    if (!Wait(kCommandMs))
        return false;
    model.setPos(board, command);
    model.SendControl(board);
    TGPSClock& clock = TGPSClock::Instance();
    const int64_t started = clock.Ticks();
    int64_t timeToEdge = 0;
    for (;;) {
        if (!Wait(kPollMs))
            return false;
        timeToEdge = clock.ElapsedMs(started);
        const int error = int(model.Position(board)) - target;
        // Forward ends once the position is no more than kEdgeTolerance short of the target,
        // reverse likewise mirrored; otherwise kTrialMs ends the poll and the time recorded is
        // then at least kTrialMs.
        if (fRunForward ? error >= -kEdgeTolerance : error <= kEdgeTolerance)
            break;
        if (timeToEdge >= kTrialMs)
            break;
    }
    Debug(Format("elapsed Time: %d", timeToEdge));
    if (!Wait(kSettleMs))
        return false;
    const int settled = model.Position(board);
    // Positive means past the target in the direction of travel: forward target 320 settled at 323
    // gives 3; reverse target 480 settled at 483 gives -3.
    const int overshoot = fRunForward ? settled - target : target - settled;
    // fBest is the first proportion, in series order, that reaches or passes its target in under
    // kBestTimeMs; later ones do not replace it.
    if (fBest < 0 && overshoot >= 0 && timeToEdge < kBestTimeMs)
        fBest = proportion;
    const std::string line =
        Format("Proportion: %d, Time To Edge: %dms, Overshoot: %d", proportion, timeToEdge, overshoot);
    Add(line);
    Debug(line);
    return true;
}

void TTunePwm::Restore()
{
    TDeviceModel* model = Model();
    // Nothing is sent to a model other than the one the run used.
    if (!model || model != fModel)
        return;
    if (fEnding || !fHost.reloadSettings) {
        // No time to wait for the board: what it had goes back at once.
        model->SetConfigOuterDeadBand(fBoard, fSaved.outer);
        model->SendConfigCmd(fBoard, kItemOuterDeadBand);
        model->SetConfigInnerDeadBand(fBoard, fSaved.inner);
        model->SendConfigCmd(fBoard, kItemInnerDeadBand);
        model->SetPwmProportionValue(fBoard, fSaved.proportion);
        model->SendPwmParameters(fBoard, kItemProportion);
        return;
    }
    // The board's stored settings, applied and shown again: its own
    // deadbands and proportion (the run never stores one).
    fHost.reloadSettings(fBoard);
}

void TTunePwm::Save()
{
    // Each line ends in CRLF, and any earlier file for the same direction and board is
    // overwritten.
    const std::string path = IniPath(ResultFileName(fRunForward, fBoard));
    std::string text;
    for (const auto& line : fLines)
        text += line + "\r\n";
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    // A failed open or write leaves fResultFile empty, as cleared by Start, and the note is added
    // to the lines but not to the file.
    if (!out) {
        Add("The results could not be saved to " + path);
        return;
    }
    fResultFile = path;
}

} // namespace orv
