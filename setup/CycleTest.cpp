/*
 * Runs the gate exercise. The settings bound one another, and they supply the random phase lengths
 * and ramp ends. On each timer tick the exercise starts a new phase when no deadline is running,
 * then either ramps the commanded opening on every present board or shows the closed position.
 * ChangePhase alternates open and closed phases and drives GPIO output 0 through GpioOverride.
 * Exercise, Stop and Leave clear the phase state and release output 0. Every effect on the page
 * goes through the host's callbacks, and the clock and random source are injected so tests can
 * replace them.
 */
#include "setup/CycleTest.h"

#include "device/BoardState.h"
#include "device/DeviceModel.h"
#include "device/Messages.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace orv {

void TUniformGenerator::Seed()
{
    std::random_device entropy;
    const auto now = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    // Two 32-bit entropy draws make one 64-bit value, which is XORed with the steady-clock count.
    // The reset drops any state the distribution kept from the old sequence.
    fEngine.seed((static_cast<uint64_t>(entropy()) << 32 | entropy()) ^ now);
    fDistribution.reset();
}

double TUniformGenerator::Next()
{
    // The distribution may round up to its end on some libraries.
    const double r = fDistribution(fEngine);
    // nextafter(1.0, 0.0) is the largest double below 1, so every result stays in the half-open
    // range [0, 1).
    return r < 1.0 ? r : std::nextafter(1.0, 0.0);
}

const TCycleSettingRecord kCycleSettings[kCycleSettingCount] = {
    {csClosedMin, "Gate Closed Min Time (sec):", 1},
    {csClosedMax, "Gate Closed Max Time (sec):", 5},
    {csRampMin, "Gate Ramp Min Time (sec):", 1},
    {csRampMax, "Gate Ramp Max Time (sec):", 10},
    {csRampOpenMin, "Gate Ramp Min Opening (%):", 0},
    {csRampOpenMax, "Gate Ramp Max Opening (%):", 100},
};

TCycleSettings::TCycleSettings()
{
    // Values are stored at the index given by each record's setting, so the table's order need not
    // follow the enum.
    for (const auto& r : kCycleSettings)
        fValues[r.setting] = r.initial;
}

int TCycleSettings::Lowest(TCycleSetting s) const
{
    switch (s) {
    case csClosedMax:
        return fValues[csClosedMin];
    case csRampMax:
        return fValues[csRampMin];
    case csRampOpenMax:
        // This keeps the two openings at least 10 apart. For example, a minimum opening of 20
        // makes 30 the lowest maximum. Any setting not listed above has a floor of 1.
        return fValues[csRampOpenMin] + 10;
    default:
        return 1;
    }
}

int TCycleSettings::Highest(TCycleSetting s) const
{
    switch (s) {
    // A minimum time above its maximum would make the draw run backwards.
    case csClosedMin:
        // A closed maximum of 3 limits the closed minimum to 3. A maximum of 8 still limits it to
        // 5.
        return std::min(5, fValues[csClosedMax]);
    case csClosedMax:
        return 10;
    case csRampMin:
        return std::min(5, fValues[csRampMax]);
    case csRampMax:
        return 30;
    case csRampOpenMin:
        // A maximum opening of 100 allows a minimum opening of at most 90.
        return fValues[csRampOpenMax] - 10;
    default:
        return 100;
    }
}

int TCycleSettings::Set(TCycleSetting s, double value)
{
    // An out-of-range setting stores nothing and returns 0.
    if (s < 0 || s >= kCycleSettingCount)
        return 0;
    // NaN or infinity leaves the stored value unchanged.
    if (!std::isfinite(value))
        return fValues[s];
    // The clamp to ±1e6 keeps the cast to int from overflowing. The result is then rounded and
    // kept in range: entering 12.4 for csClosedMax gives 12, which is stored as 10.
    const double whole = std::nearbyint(std::clamp(value, -1e6, 1e6));
    fValues[s] = std::clamp(static_cast<int>(whole), Lowest(s), Highest(s));
    return fValues[s];
}

std::string TCycleSettings::ButtonText(TCycleSetting s) const
{
    return std::string(kCycleSettings[s].caption) + " " + std::to_string(fValues[s]);
}

TCycleTest::TCycleTest(THost host, ClockSource clock, std::unique_ptr<IUniformGenerator> random)
    : fHost(std::move(host)), fClock(std::move(clock)), fRandom(std::move(random))
{
    // With this default, fRandom is never null afterwards.
    if (!fRandom)
        fRandom = std::make_unique<TUniformGenerator>();
}

std::string TCycleTest::GpioText() const
{
    // The text reports an opening only when the box is checked and the board also accepted the
    // command.
    return fGateOpen && fOverrideSent ? "Gate OPENED by GPIO override" : "Gate NOT overridden by GPIO";
}

void TCycleTest::GpioOverride(bool open)
{
    fGateOpen = open;
    // A missing callback, model or link gives no link; nothing is sent, and the debug line below
    // explains why.
    TDeviceModel* model = fHost.deviceModel ? fHost.deviceModel() : nullptr;
    IControllerLink* link = model ? model->ControllerLink() : nullptr;
    // Bit 0 an output first: a board that lost power comes back with every
    // bit an input, and an input drives nothing.
    bool sent = link && link->SetGpioDirections(1);
    // Open drives bit 0 low and release drives it high. Because of the short-circuit, neither is
    // tried if setting the direction failed.
    if (sent)
        sent = open ? link->ClearGpioBits(1, 0) : link->SetGpioBits(1);
    if (!sent && fHost.debug)
        fHost.debug(std::string("GPIO output 0 not ") + (open ? "cleared" : "set") + ": no GPIO board on the link");
    // fGateOpen follows the request even when nothing was sent, so the phases keep alternating
    // without a GPIO board.
    fOverrideSent = open && sent;
    StateChanged();
}

void TCycleTest::UncheckGpio()
{
    // An unchecked box sends nothing.
    if (fGateOpen)
        GpioOverride(false);
}

void TCycleTest::Exercise(bool active)
{
    UncheckGpio();
    // A zero phase length makes the next ChangePhase start with an open phase.
    fPhaseMs = 0;
    fOpenDeadline = {};
    fClosedDeadline = {};
    if (fHost.setDryZeroInUse)
        fHost.setDryZeroInUse(false);
    fActive = active;
    // The count is cleared only on start, so a stopped run's count stays visible.
    if (active)
        fCycleCount = 0;
    if (fHost.runTimer)
        fHost.runTimer(active);
    StateChanged();
}

void TCycleTest::Stop()
{
    if (fActive)
        Exercise(false);
    else
        UncheckGpio();
}

void TCycleTest::Leave()
{
    // A held gate is released by Stop itself. Otherwise a release is still sent, so a release lost
    // earlier reaches the board.
    const bool held = fGateOpen;
    Stop();
    if (!held)
        GpioOverride(false);
}

void TCycleTest::SettingsShown()
{
    Stop();
    fRandom->Seed();
}

void TCycleTest::RunTestsShown()
{
    Stop();
    // The cleared count is shown at once instead of waiting for the next one-second display.
    fCycleCount = 0;
    if (fHost.showCount)
        fHost.showCount(View());
}

int TCycleTest::WholeSecondsMs(TCycleSetting min, TCycleSetting max)
{
    const int lo = fSettings.Value(min);
    const int hi = fSettings.Value(max);
    const double r = fRandom->Next();
    // r in [0, 1) is scaled and rounded, which gives whole seconds from lo to hi inclusive. For
    // example, lo 1, hi 5 and r 0.9 give round(3.6) + 1 = 5, so 5000 ms.
    return (static_cast<int>(std::nearbyint(r * (hi - lo))) + lo) * 1000;
}

void TCycleTest::ChangePhase()
{
    // The first phase, or any phase after a closed one, is open, so the phases alternate.
    const bool open = fPhaseMs == 0 || !fGateOpen;
    if (open) {
        fPhaseMs = WholeSecondsMs(csRampMin, csRampMax);
        if (fHost.debug)
            fHost.debug("Open Duration: " + std::to_string(fPhaseMs) + "ms");
        Clock().SetDeadline(fPhaseMs, fOpenDeadline);
        // A closed phase cut short by a restart must not outlive this one.
        fClosedDeadline = {};
        const int lo = fSettings.Value(csRampOpenMin);
        const int hi = fSettings.Value(csRampOpenMax);
        fRampStart = static_cast<float>(fRandom->Next() * (hi - lo) + lo);
        // The two ends are independent draws, so a ramp may close as well as open.
        fRampEnd = static_cast<float>(fRandom->Next() * (hi - lo) + lo);
    } else {
        fPhaseMs = WholeSecondsMs(csClosedMin, csClosedMax);
        if (fHost.debug)
            fHost.debug("Closed Duration: " + std::to_string(fPhaseMs) + "ms");
        Clock().SetDeadline(fPhaseMs, fClosedDeadline);
        fOpenDeadline = {};
        // A cycle is counted when its open phase ends and the closed phase begins.
        ++fCycleCount;
    }
    // This sets fGateOpen, which the next ChangePhase reads to pick the phase.
    GpioOverride(open);
}

void TCycleTest::RampOpening()
{
    // This is called only from Tick, after Tick has checked the model.
    TDeviceModel* model = fHost.deviceModel();
    fElapsedMs = Clock().ElapsedMs(fOpenDeadline.start);
    // For example, 1000 ms into a 4000 ms phase, ramping from 20 to 60, gives 30 %.
    const double fraction = fPhaseMs > 0 ? std::min(1.0, static_cast<double>(fElapsedMs) / fPhaseMs) : 1.0;
    fRampPercent = static_cast<float>(fRampStart + (fRampEnd - fRampStart) * fraction);
    constexpr uint16_t kAutoArmed = sfUnderCanControl | sfArmed;
    bool automatic = false;
    for (int b = 0; b < kBoardCount; ++b)
        automatic = automatic || (model->BoardPresent(b) && (model->StatusFlags(b) & kAutoArmed) == kAutoArmed);
    // Without a board armed under automatic control output 0 still opens
    // and closes the gate, but no opening is commanded.
    if (!automatic)
        return;
    for (int b = 0; b < kBoardCount; ++b) {
        if (!model->BoardPresent(b))
            continue;
        const int zero = model->ZeroPosition(b);
        const int travel = model->MaximumOpen(b) - zero;
        // A zero of 200, a maximum of 1200 and 30 % give 200 + 300 = 500.
        const int pos = zero + static_cast<int>(std::nearbyint(travel * static_cast<double>(fRampPercent) / 100.0));
        // An unchanged position is skipped, so the 10 ms ticks do not resend the same command.
        if (pos == model->CommandedPosition(b))
            continue;
        // This records the last board commanded, floored at 0 to fit the unsigned field.
        fSetPosition = static_cast<uint16_t>(std::max(0, pos));
        model->setPos(b, pos);
        model->SendControl(b);
    }
}

void TCycleTest::Tick()
{
    TDeviceModel* model = fHost.deviceModel ? fHost.deviceModel() : nullptr;
    // The timer stops itself when the model is gone or another page is shown.
    if (!model || !(fHost.pageShown && fHost.pageShown())) {
        if (fHost.runTimer)
            fHost.runTimer(false);
        return;
    }
    ++fTicks;
    // A new phase starts when none has run yet or when both deadlines have expired.
    if (fPhaseMs == 0 || (!Clock().DeadlineRunning(fOpenDeadline) && !Clock().DeadlineRunning(fClosedDeadline)))
        ChangePhase();
    if (!fGateOpen) {
        fElapsedMs = Clock().ElapsedMs(fClosedDeadline.start);
        // While closed, the shown set position is the first board's zero position.
        fSetPosition = static_cast<uint16_t>(std::max<int>(0, model->ZeroPosition(model->FirstBoard())));
    } else if (Clock().DeadlineRunning(fOpenDeadline)) {
        RampOpening();
    }
    // Each display restarts its own deadline, which limits the count to once a second and the
    // positions to once every 100 ms.
    if (!Clock().DeadlineRunning(fCountDisplay)) {
        Clock().SetDeadline(1000, fCountDisplay);
        if (fHost.showCount)
            fHost.showCount(View());
    }
    if (!Clock().DeadlineRunning(fPositionDisplay)) {
        Clock().SetDeadline(100, fPositionDisplay);
        if (fHost.showPositions)
            fHost.showPositions(View());
    }
}

TCycleTest::TView TCycleTest::View() const
{
    TView v;
    v.cycleCount = fCycleCount;
    v.setPosition = fSetPosition;
    v.phaseElapsedMs = fElapsedMs;
    v.phaseMs = fPhaseMs;
    TDeviceModel* model = fHost.deviceModel ? fHost.deviceModel() : nullptr;
    if (!model)
        return v;
    const int board = model->FirstBoard();
    v.readPosition = model->Position(board);
    const int zero = model->ZeroPosition(board);
    // hundredth is 1 % of the travel. With a zero of 200 and a maximum of 1200 it is 10, so a set
    // position of 500 reads 30 %. With no positive travel, both percentages stay 0.
    const double hundredth = (model->MaximumOpen(board) - zero) / 100.0;
    if (hundredth > 0) {
        v.setPercent = (v.setPosition - zero) / hundredth;
        v.readPercent = (v.readPosition - zero) / hundredth;
    }
    return v;
}

void TCycleTest::StateChanged()
{
    if (fHost.stateChanged)
        fHost.stateChanged();
}

} // namespace orv
