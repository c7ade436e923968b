// The gate exercise of "Cycle Tests" in the real window against orvane-sim
// on a GPIO board: the settings entered by touch, output 0 of the board
// opening and releasing the gate phase by phase with the opening kept
// between the sealed position and the maximum, and output 0 released when
// the installer leaves the run sheet or the page. The exercise's phases run
// on a clock of their own that the test steps, so their seconds pass at
// once while the link keeps real time.
#include "app/ModeController.h"
#include "device/OrvaneVEDOController.h"
#include "setup/CycleTestPage.h"
#include "store/IniFile.h"
#include "platform/fake/FakeTimeSource.h"
#include "tests/app/pages/WindowPageSupport.h"

#include <QLabel>
#include <QTabBar>

#include <cstdio>
#include <string>

namespace orv {
namespace {

using test::Click;
using test::Find;
using test::TouchTab;

// One board behind a GPIO board at port 2, armed on automatic; the factory
// configuration seals at 100 and opens at most to 900.
std::vector<std::string> GpioGate()
{
    return {"--link", "gpio", "--port", "2", "--boards", "1", "--status-rate", "10",
            "--run", "board 0 armed on", "--run", "board 0 cancontrol on"};
}

constexpr int kSealed = 100;
constexpr int kMaximum = 900;

enum { ctInstructions, ctSettings, ctTolerances, ctRunTests };

std::string Text(TFormCanComport& form, const char* name)
{
    if (auto* label = form.findChild<QLabel*>(QString::fromLatin1(name)))
        return label->text().toStdString();
    return Find<QAbstractButton>(form, name)->text().toStdString();
}

bool Checked(TFormCanComport& form, const char* name)
{
    return Find<QCheckBox>(form, name)->isChecked();
}

// What the GPIO board holds and received: "output0=low" is the override.
std::string Gpio(test::WindowWithSim& w, const std::string& what = "")
{
    return w.Sim().Command(what.empty() ? "gpio" : "gpio " + what);
}

bool OutputZero(test::WindowWithSim& w, const std::string& state)
{
    return Gpio(w).find("output0=" + state) != std::string::npos &&
           w.Sim().Command("board 0 gpiopilot") == (state == "low" ? "OK board 0 gpiopilot on"
                                                                    : "OK board 0 gpiopilot off");
}

// The phases' clock moved on and one tick of the exercise run at the new time.
bool Step(test::WindowWithSim& w, FakeTimeSource& clock, int ms)
{
    TCycleTest& cycle = w.Form().CycleTests()->Test();
    const int64_t ticks = cycle.Ticks();
    clock.AdvanceMs(ms);
    return w.ServeUntil([&] { return cycle.Ticks() > ticks; }, 5000);
}

// "00100 of 02000": the phase's elapsed and whole milliseconds.
bool PhaseShown(TFormCanComport& form, int& elapsed, int& total)
{
    return std::sscanf(Text(form, "bsSkinLabelCycleRemaining").c_str(), "%d of %d", &elapsed, &total) == 2;
}

TEST(CycleTestWindow, GateExerciseDrivesOutput0AndLeavingReleasesIt)
{
    FakeTimeSource clock;
    TGPSClock phaseClock(clock);
    test::WindowWithSim w(GpioGate(), pmDryMaterial);
    ASSERT_TRUE(w.Ready()) << w.Why();
    {
        TMemIniFile startup(w.Home().File("OrvStartup.ini"));
        startup.WriteInteger("Comm Settings", "CurrentCommTarget", 1);
        startup.UpdateFile();
    }
    TFormCanComport& form = w.Open();
    form.CycleTests()->Test().SetClock([&phaseClock]() -> TGPSClock& { return phaseClock; });

    // From the dry run page to the service pages and "Cycle Tests".
    ASSERT_TRUE(test::ReachPage(w, pgRunDryMaterial));
    Click(form, "bsButtonChangeSystemSettingsRunDry");
    ASSERT_TRUE(w.ServeUntil([&] { return form.PageControl()->currentIndex() == pgSelectPrimaryMode; }, 10000));
    TouchTab(form.PageControl(), pgCycleTests);
    ASSERT_EQ(pgCycleTests, form.PageControl()->currentIndex());
    auto* sheets = Find<QTabWidget>(form, "bsPageControlCycleTest");

    // Settings: ramps of 1..2 s, closed for exactly 1 s.
    TouchTab(sheets, ctSettings);
    ASSERT_EQ(ctSettings, sheets->currentIndex());
    test::TEntrySeen seen;
    test::AnswerEntry(2, seen);
    Click(form, "bsButtonRampMax");
    EXPECT_TRUE(seen.opened);
    EXPECT_EQ("Gate Ramp Max Time (sec) (1..30)", seen.title);
    EXPECT_EQ(10, seen.start);
    EXPECT_EQ("Gate Ramp Max Time (sec): 2", Text(form, "bsButtonRampMax"));
    test::AnswerEntry(1, seen);
    Click(form, "bsButtonGateCloseMax");
    EXPECT_EQ("Gate Closed Max Time (sec) (1..10)", seen.title);
    EXPECT_EQ("Gate Closed Max Time (sec): 1", Text(form, "bsButtonGateCloseMax"));
    test::AnswerEntry(0, seen); // below its range: kept at the lowest
    Click(form, "bsButtonRampMin");
    EXPECT_EQ("Gate Ramp Min Time (sec): 1", Text(form, "bsButtonRampMin"));

    // Making the gate active unchecks the GPIO box: the start-up's run
    // events are done before the exercise starts.
    ASSERT_TRUE(w.ServeUntil([&] { return !form.Timer("TimerRunEvent")->isActive(); }, 10000));

    // Run Tests: the exercise starts with an open phase, the count at 0.
    TouchTab(sheets, ctRunTests);
    ASSERT_EQ("OK gpio history cleared", Gpio(w, "clear"));
    Click(form, "bsCheckBoxGateExercise");
    ASSERT_TRUE(Checked(form, "bsCheckBoxGateExercise"));
    ASSERT_TRUE(Step(w, clock, 0));
    EXPECT_TRUE(Checked(form, "bsCheckRadioBoxGateOpenedByVEDO"));
    EXPECT_EQ("Gate OPENED by GPIO override", Text(form, "bsLabelGpioOverride"));
    EXPECT_EQ("0", Text(form, "bsLabelCycleCounts"));
    ASSERT_TRUE(w.ServeUntil([&] { return OutputZero(w, "low"); }, 5000)) << Gpio(w);
    // Bit 0 an output, then driven low.
    EXPECT_EQ("OK gpio history dir:01 clear:01/00", Gpio(w, "history"));
    int elapsed = -1, openMs = -1;
    ASSERT_TRUE(PhaseShown(form, elapsed, openMs));
    ASSERT_TRUE(openMs == 1000 || openMs == 2000) << openMs;

    // Through the open phase in steps of 100 ms: the opening ramps inside
    // the gate's range, and the board follows it.
    for (int t = 100; t <= openMs; t += 100) {
        ASSERT_TRUE(Step(w, clock, 100)) << t;
        ASSERT_TRUE(Checked(form, "bsCheckRadioBoxGateOpenedByVEDO")) << t;
        const int commanded = form.DeviceModel()->CommandedPosition(0);
        EXPECT_GE(commanded, kSealed) << t;
        EXPECT_LE(commanded, kMaximum) << t;
        const int held = w.SimSetPoint(0);
        EXPECT_GE(held, kSealed) << t;
        EXPECT_LE(held, kMaximum) << t;
    }
    ASSERT_TRUE(w.ServeUntil([&] { return w.SimSetPoint(0) == form.DeviceModel()->CommandedPosition(0); }, 5000));
    test::SaveScreenshot(w, "setup-cycle-test");

    // The phase over, output 0 is released for a closed second.
    ASSERT_TRUE(Step(w, clock, 1));
    EXPECT_FALSE(Checked(form, "bsCheckRadioBoxGateOpenedByVEDO"));
    EXPECT_EQ("Gate NOT overridden by GPIO", Text(form, "bsLabelGpioOverride"));
    ASSERT_TRUE(w.ServeUntil([&] { return OutputZero(w, "high"); }, 5000)) << Gpio(w);
    // A display deadline runs through its last millisecond: 101 ms on, the
    // positions and the phase are shown again.
    int closedMs = -1;
    ASSERT_TRUE(Step(w, clock, 101));
    ASSERT_TRUE(PhaseShown(form, elapsed, closedMs));
    EXPECT_EQ(1000, closedMs);
    EXPECT_EQ(101, elapsed);
    EXPECT_EQ(std::to_string(kSealed), Text(form, "bsLabelCyclePosSet"));

    // The closed second over, the next cycle opens; one cycle counted.
    ASSERT_TRUE(Step(w, clock, 900));
    EXPECT_TRUE(Checked(form, "bsCheckRadioBoxGateOpenedByVEDO"));
    EXPECT_EQ("1", Text(form, "bsLabelCycleCounts"));
    ASSERT_TRUE(w.ServeUntil([&] { return OutputZero(w, "low"); }, 5000)) << Gpio(w);
    EXPECT_EQ("OK gpio history dir:01 clear:01/00 dir:01 set:01/00 dir:01 clear:01/00", Gpio(w, "history"));

    // The installer goes to the Instructions: the exercise ends and output
    // 0 is let go.
    TouchTab(sheets, ctInstructions);
    EXPECT_FALSE(Checked(form, "bsCheckBoxGateExercise"));
    EXPECT_FALSE(Checked(form, "bsCheckRadioBoxGateOpenedByVEDO"));
    EXPECT_FALSE(form.Timer("TimerCycleTest")->isActive());
    ASSERT_TRUE(w.ServeUntil([&] { return OutputZero(w, "high"); }, 5000)) << Gpio(w);

    // Once more on Run Tests, and away to another page: released again.
    TouchTab(sheets, ctRunTests);
    EXPECT_EQ("0", Text(form, "bsLabelCycleCounts"));
    Click(form, "bsCheckBoxGateExercise");
    ASSERT_TRUE(Step(w, clock, 0));
    ASSERT_TRUE(w.ServeUntil([&] { return OutputZero(w, "low"); }, 5000)) << Gpio(w);
    TouchTab(form.PageControl(), pgStatus);
    ASSERT_EQ(pgStatus, form.PageControl()->currentIndex());
    EXPECT_FALSE(Checked(form, "bsCheckBoxGateExercise"));
    EXPECT_FALSE(form.Timer("TimerCycleTest")->isActive());
    ASSERT_TRUE(w.ServeUntil([&] { return OutputZero(w, "high"); }, 5000)) << Gpio(w);
}

} // namespace
} // namespace orv
