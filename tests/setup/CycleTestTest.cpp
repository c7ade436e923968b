// The gate exercise without a window: a device model on a fake GPIO board
// link, a clock that moves only when told and random numbers from a script.
#include "device/DeviceModel.h"
#include "device/Messages.h"
#include "platform/fake/FakeTimeSource.h"
#include "setup/CycleTest.h"
#include "tests/device/FakeControllerLink.h"

#include <gtest/gtest.h>

#include <deque>
#include <set>

namespace orv {
namespace {

// Hands out the numbers it was given, then 0.
class ScriptedRandom final : public IUniformGenerator {
public:
    // Holds references to the bench's script and seed counter, so a test can refill the script
    // between ticks and count the Seed calls.
    explicit ScriptedRandom(std::deque<double>& script, int& seeds) : fScript(script), fSeeds(seeds) {}
    void Seed() override { ++fSeeds; }
    double Next() override
    {
        // An empty script yields 0, which draws the shortest phase, 1000 ms.
        if (fScript.empty())
            return 0;
        const double r = fScript.front();
        fScript.pop_front();
        return r;
    }

private:
    std::deque<double>& fScript;
    int& fSeeds;
};

// One device model with a single board, armed and under CAN control, sealed at 100 and opening up
// to 900. It is wired to a TCycleTest whose host callbacks record into the fields here.
struct Bench {
    FakeTimeSource source;
    TDeviceModel model;
    test::FakeControllerLink link;
    std::deque<double> script;
    int seeds = 0;
    bool pageShown = true;
    bool timerRunning = false;
    int parks = 0;
    int countShown = 0;
    int positionsShown = 0;
    std::vector<std::string> debug;
    std::unique_ptr<TCycleTest> test;

    explicit Bench(std::unique_ptr<IUniformGenerator> random = nullptr)
    {
        // Makes the fake source the GPS clock, so time moves only through TickAfter; the
        // destructor uninstalls it so the next Bench can install its own.
        TGPSClock::Install(source);
        link.kind = 1; // a GPIO board on the known port
        model.SetControllerLink(&link);
        auto& s = model.MutableState();
        // Board 0 alone: a commanded position is the sealed 100 plus a percentage of the 800 up to
        // 900, e.g. 50 % gives 100 + 400 = 500.
        s.boardsPresent = BoardBit(0);
        s.drySealEchoReceived = true;
        s.boards[0].status.flags = sfUnderCanControl | sfArmed;
        s.boards[0].status.position = 100;
        s.boards[0].config.maximumOpen = 900;
        s.boards[0].config.minimumOpen = 100;
        s.boards[0].zeroPosition = 100;
        s.boards[0].dryZeroPosition = 150;
        TCycleTest::THost host;
        host.deviceModel = [this]() -> TDeviceModel* { return &model; };
        host.pageShown = [this] { return pageShown; };
        host.runTimer = [this](bool run) { timerRunning = run; };
        // Each call with false counts as a park; Exercise(true) is expected to make exactly one.
        host.setDryZeroInUse = [this](bool on) { parks += on ? 0 : 1; };
        host.showCount = [this](const TCycleTest::TView&) { ++countShown; };
        host.showPositions = [this](const TCycleTest::TView&) { ++positionsShown; };
        host.debug = [this](const std::string& line) { debug.push_back(line); };
        if (!random)
            random = std::make_unique<ScriptedRandom>(script, seeds);
        // The clock is handed over as a callable returning the installed instance, not as the
        // instance itself.
        test = std::make_unique<TCycleTest>(std::move(host), [] () -> TGPSClock& { return TGPSClock::Instance(); },
                                            std::move(random));
    }
    ~Bench() { TGPSClock::Uninstall(); }

    // Ticks after `ms` more milliseconds.
    void TickAfter(int64_t ms)
    {
        source.AdvanceMs(ms);
        test->Tick();
    }
    int Commanded() const { return model.CommandedPosition(0); }
    // The GPIO entries from index `from` on, with `from` clamped to the log's size so that a start
    // past the end gives an empty list.
    std::vector<std::string> GpioSince(size_t from) const
    {
        return {link.gpio.begin() + static_cast<long>(std::min(from, link.gpio.size())), link.gpio.end()};
    }
};

// The GPIO entries expected when output 0 is taken over to open the gate, and when it is released.
const std::vector<std::string> kOpen{"dir:01", "clear:01/00"};
const std::vector<std::string> kRelease{"dir:01", "set:01"};

TEST(CycleTest, TheFirstTickOpensTheGateAndTheFirstClosedPhaseCountsOne)
{
    Bench b;
    // Draw order: open duration, ramp start, ramp end, then closed duration.
    b.script = {0.0, 0.5, 0.5, 0.0};  // open 1 s at 50 %, closed 1 s
    b.test->Exercise(true);
    EXPECT_TRUE(b.timerRunning);
    EXPECT_EQ(1, b.parks) << "the exercise starts from a parked gate";
    EXPECT_TRUE(b.link.gpio.empty()) << "the GPIO box was not checked";

    // The first tick after Exercise opens the gate at once, at the ramp's start.
    b.TickAfter(0);
    EXPECT_TRUE(b.test->GateOpen());
    EXPECT_EQ(0, b.test->CycleCount());
    EXPECT_EQ(1000, b.test->PhaseMs());
    EXPECT_EQ(kOpen, b.link.gpio) << "bit 0 an output, then driven low";
    EXPECT_EQ("Gate OPENED by GPIO override", b.test->GpioText());
    EXPECT_EQ(500, b.Commanded());
    EXPECT_EQ("Open Duration: 1000ms", b.debug.back());

    // A deadline runs through its last millisecond.
    b.TickAfter(1000);
    EXPECT_TRUE(b.test->GateOpen()) << "the open phase lasts its whole second";
    // At 1001 ms the open phase is over: the gate closes and the cycle counts.
    b.TickAfter(1);
    EXPECT_FALSE(b.test->GateOpen());
    EXPECT_EQ(1, b.test->CycleCount());
    EXPECT_EQ(kRelease, b.GpioSince(2));
    EXPECT_EQ("Gate NOT overridden by GPIO", b.test->GpioText());
    EXPECT_EQ("Closed Duration: 1000ms", b.debug.back());
    EXPECT_EQ(100, b.test->SetPosition()) << "closed, the set position is the sealed one";

    // The next open phase draws 1 s at 20 %.
    b.script = {0.0, 0.2, 0.2};
    b.TickAfter(1001);
    EXPECT_TRUE(b.test->GateOpen()) << "the next cycle opens again";
    EXPECT_EQ(1, b.test->CycleCount());
}

// Drawn durations are whole seconds from the settings' minimum to their
// maximum, rounded halves to even.
TEST(CycleTest, PhasesLastWholeSecondsBetweenTheirMinimumAndMaximum)
{
    // A phase lasts minimum + round-half-even(r × (maximum − minimum)) seconds. For example, r =
    // 0.375 opens for 1 + round(3.375) = 4 s.
    const struct {
        double r;
        int openMs;   // ramp times 1..10
        int closedMs; // closed times 1..5
    } cases[] = {
        {0.0, 1000, 1000},
        {0.125, 2000, 1000},    // 1.125 → 1, 0.5 → 0 (even)
        {0.5, 5000, 3000},      // 4.5 → 4 (even), 2
        {0.375, 4000, 3000},    // 3.375 → 3, 1.5 → 2 (even)
        {0.9999, 10000, 5000},
    };
    for (const auto& c : cases) {
        Bench b;
        b.script = {c.r, 0.5, 0.5, c.r};
        b.test->Exercise(true);
        b.TickAfter(0);
        EXPECT_EQ(c.openMs, b.test->PhaseMs()) << c.r;
        b.TickAfter(c.openMs + 1);
        EXPECT_FALSE(b.test->GateOpen()) << c.r;
        EXPECT_EQ(c.closedMs, b.test->PhaseMs()) << c.r;
    }
}

TEST(CycleTest, ManyRandomPhasesStayInWholeSecondsOfTheirRanges)
{
    // With the real generator only the ranges can be checked; SettingsShown seeds it first.
    Bench b(std::make_unique<TUniformGenerator>());
    b.test->SettingsShown();
    b.test->Exercise(true);
    std::set<int64_t> open, closed;
    b.TickAfter(0);
    // Each step moves past the phase's last millisecond, so the 400 steps alternate open and
    // closed from an open start, and 200 closed phases begin.
    for (int i = 0; i < 400; ++i) {
        (b.test->GateOpen() ? open : closed).insert(b.test->PhaseMs());
        const float lo = std::min(b.test->RampStart(), b.test->RampEnd());
        const float hi = std::max(b.test->RampStart(), b.test->RampEnd());
        EXPECT_GE(lo, 0.0f);
        EXPECT_LE(hi, 100.0f);
        EXPECT_GE(b.Commanded(), 100);
        EXPECT_LE(b.Commanded(), 900);
        b.TickAfter(b.test->PhaseMs() + 1);
    }
    for (int64_t ms : open)
        EXPECT_TRUE(ms % 1000 == 0 && ms >= 1000 && ms <= 10000) << ms;
    for (int64_t ms : closed)
        EXPECT_TRUE(ms % 1000 == 0 && ms >= 1000 && ms <= 5000) << ms;
    EXPECT_GT(open.size(), 5u) << "the draws vary";
    EXPECT_EQ(200, b.test->CycleCount());
}

TEST(CycleTest, ARampFrom20To80PercentOver4sCommands35PercentAfter1s)
{
    Bench b;
    b.script = {3.0 / 9.0, 0.2, 0.8}; // 1 + round(3) = 4 s
    b.test->Exercise(true);
    b.TickAfter(0);
    ASSERT_EQ(4000, b.test->PhaseMs());
    EXPECT_FLOAT_EQ(20.0f, b.test->RampStart());
    EXPECT_FLOAT_EQ(80.0f, b.test->RampEnd());
    // At the start the ramp is at 20 %, which is 160 of the 800 above 100.
    EXPECT_EQ(100 + 160, b.Commanded());
    const size_t sent = b.link.sent.size();
    // A quarter through the 4000 ms: 20 + 0.25 × 60 = 35 %.
    b.TickAfter(1000);
    EXPECT_EQ(100 + 280, b.Commanded()) << "35 % of 800 above the sealed 100";
    EXPECT_EQ(380, b.test->SetPosition());
    ASSERT_GT(b.link.sent.size(), sent) << "the new position is sent";
    // The message sent carries code 0x01 and the position 380 in the low 16 bits of its data.
    EXPECT_EQ(0x01, CanMessageCode(b.link.sent.back().record.Identifier));
    EXPECT_EQ(380u, b.link.sent.back().record.DataLow & 0xFFFF);
    // At 3990 ms: 20 + 60 × 3990 / 4000 = 79.85 %, and 0.7985 × 800 = 638.8, commanded as 639.
    b.TickAfter(2990);
    EXPECT_EQ(100 + 639, b.Commanded()) << "79.85 % just before the end";
}

TEST(CycleTest, ABoardNotArmedOnAutomaticIsOpenedByOutput0ButNotCommanded)
{
    // Only armed, only under CAN control, and neither: each time the gate still opens through the
    // GPIO output, but no position is sent.
    for (uint16_t flags : {uint16_t(sfArmed), uint16_t(sfUnderCanControl), uint16_t(0)}) {
        Bench b;
        b.model.MutableState().boards[0].status.flags = flags;
        b.script = {0.0, 0.5, 0.5};
        b.test->Exercise(true);
        b.TickAfter(0);
        EXPECT_TRUE(b.test->GateOpen()) << flags;
        EXPECT_EQ(kOpen, b.link.gpio) << flags;
        EXPECT_TRUE(b.link.sent.empty()) << flags;
    }
}

TEST(CycleTest, StoppingAndLeavingReleaseOutput0AndEndTheExercise)
{
    Bench b;
    b.script = {0.5, 0.5, 0.5};
    b.test->Exercise(true);
    b.TickAfter(0);
    ASSERT_TRUE(b.test->GateOpen());
    const size_t before = b.link.gpio.size();
    // Stop releases output 0, halts the timer and ends the exercise, adding the two release
    // entries to the GPIO log.
    b.test->Stop();
    EXPECT_FALSE(b.test->GateOpen());
    EXPECT_FALSE(b.test->Active());
    EXPECT_FALSE(b.timerRunning);
    EXPECT_EQ(kRelease, b.GpioSince(before));
    // A tab unchecks a box that is not checked: nothing to send.
    b.test->Stop();
    EXPECT_EQ(before + 2, b.link.gpio.size());
    // Leaving the page releases it even when nothing showed it held.
    b.test->Leave();
    EXPECT_EQ(kRelease, b.GpioSince(before + 2));
}

TEST(CycleTest, TheTabsSeedTheNumbersAndStartTheCountAgain)
{
    Bench b;
    b.script = {0.0, 0.5, 0.5, 0.0};
    b.test->Exercise(true);
    b.TickAfter(0);
    b.TickAfter(1001);
    ASSERT_EQ(1, b.test->CycleCount());
    // RunTestsShown resets the count and ends the exercise without seeding; only SettingsShown
    // seeds the generator.
    b.test->RunTestsShown();
    EXPECT_EQ(0, b.test->CycleCount());
    EXPECT_FALSE(b.test->Active());
    EXPECT_EQ(0, b.seeds);
    b.test->SettingsShown();
    EXPECT_EQ(1, b.seeds);
}

TEST(CycleTest, ATickOffThePageStopsTheTimerAndDoesNothing)
{
    Bench b;
    b.test->Exercise(true);
    // With the page hidden, the tick stops the timer and leaves the gate and the tick count alone.
    b.pageShown = false;
    b.TickAfter(0);
    EXPECT_FALSE(b.timerRunning);
    EXPECT_FALSE(b.test->GateOpen());
    EXPECT_EQ(0, b.test->Ticks());
}

TEST(CycleTest, CountEverySecondAndPositionsEvery100ms)
{
    Bench b;
    // A draw just below 1 gives the longest open phase, 10000 ms, so all 300 ticks fall within it.
    b.script = {1.0 - 1e-9, 0.5, 0.5};
    b.test->Exercise(true);
    for (int i = 0; i < 300; ++i)
        b.TickAfter(i == 0 ? 0 : 10);
    // 2990 ms of 10 ms ticks; a deadline runs through its last millisecond,
    // so the count shows at 0, 1010 and 2020 and the positions every 110 ms.
    EXPECT_EQ(3, b.countShown);
    EXPECT_EQ(28, b.positionsShown);
    // The read position is 100, which is 0 % because percentages are measured from the sealed 100.
    const TCycleTest::TView v = b.test->View();
    EXPECT_EQ(500, v.setPosition);
    EXPECT_DOUBLE_EQ(50.0, v.setPercent);
    EXPECT_EQ(100, v.readPosition);
    EXPECT_DOUBLE_EQ(0.0, v.readPercent);
    EXPECT_EQ(2990, v.phaseElapsedMs);
    EXPECT_EQ(10000, v.phaseMs);
}

TEST(CycleTest, WithoutAGpioBoardNothingIsSentAndTheGateIsNotShownOverridden)
{
    Bench b;
    b.link.kind = 5; // USB-to-CAN adapter
    // The override still marks the gate open, but with no GPIO board on the link no GPIO entry is
    // made.
    b.test->GpioOverride(true);
    EXPECT_TRUE(b.test->GateOpen()) << "the box still shows the phase";
    EXPECT_EQ("Gate NOT overridden by GPIO", b.test->GpioText());
    EXPECT_TRUE(b.link.gpio.empty());
}

TEST(CycleSettings, ValuesAreWholeAndKeptInTheirRanges)
{
    TCycleSettings s;
    const struct {
        TCycleSetting setting;
        double value;
        int kept;
    } cases[] = {
        {csClosedMin, 0, 1},
        {csClosedMin, 7, 5},
        {csClosedMin, 2.5, 2},     // halves to even
        {csClosedMax, 1, 2},       // not below the closed minimum
        {csClosedMin, 5, 2},       // ... nor the minimum above the maximum
        {csClosedMax, 11, 10},
        {csClosedMin, 5, 5},
        {csRampMin, 4.6, 5},
        {csRampMax, 3, 5},
        {csRampMax, 31, 30},
        {csRampOpenMax, 12, 12},   // ramp minimum 0 + 10 at the least
        {csRampOpenMin, 50, 2},    // up to the maximum - 10
        {csRampOpenMin, -3, 1},
        {csRampOpenMax, 5, 11},
        {csRampOpenMax, 250, 100},
        {csRampOpenMin, 1e300, 90},
        {csRampOpenMin, std::nan(""), 90},
    };
    // The rows run in order on one settings object, so each result depends on the values left by
    // the rows before it. A minimum is kept at or below its maximum and a maximum at or above its
    // minimum. Values round halves to even, and NaN or 1e300 land at the upper bound.
    for (const auto& c : cases)
        EXPECT_EQ(c.kept, s.Set(c.setting, c.value)) << kCycleSettings[c.setting].caption << " " << c.value;
    EXPECT_EQ("Gate Ramp Min Opening (%): 90", s.ButtonText(csRampOpenMin));
    EXPECT_EQ("Gate Closed Max Time (sec): 10", s.ButtonText(csClosedMax));

    const TCycleSettings initial;
    // One default for each setting, in the order of TCycleSetting.
    const int values[] = {1, 5, 1, 10, 0, 100};
    for (int i = 0; i < kCycleSettingCount; ++i)
        EXPECT_EQ(values[i], initial.Value(TCycleSetting(i)));
}

} // namespace
} // namespace orv
