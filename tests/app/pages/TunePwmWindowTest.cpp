// "Tune PWM" in the real window against orvane-sim, whose valve cannot move
// the gate at or below a stall proportion of 30: the installer types the
// range on the numeric entry, starts the search, and reads the list and the
// result file; the board keeps its own deadbands and proportion.
#include "app/ModeController.h"
#include "device/ControllerSettingsTable.h"
#include "store/IniFile.h"
#include "tests/app/pages/WindowPageSupport.h"

#include <QLineEdit>
#include <QListWidget>
#include <QTabBar>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace orv {
namespace {

using test::Click;
using test::Find;
using test::TouchTab;
using test::SimField;

// A single board on the adapter, armed on automatic with the gate button
// held; its valve stalls at 30, its gate runs 1000 counts a second at full
// opening (a step of a few counts takes a fraction of a second) and runs on
// for 50 ms once the valve shuts. (The window takes a reading only once it
// moved by more than 2, so a gate stopping dead on the edge may read short.)
std::vector<std::string> StallingGate()
{
    return {"--link", "usbcan", "--port", "2", "--status-rate", "10", "--travel", "30..930", "--gate-speed", "1000",
        "--coast-ms", "50", "--stall-proportion", "30", "--run", "board 0 armed on", "--run",
        "board 0 cancontrol on", "--run", "board 0 pilot on"};
}

// From the dry run page to the service pages and "Tune PWM".
bool OpenTunePwm(test::WindowWithSim& w)
{
    TFormCanComport& form = w.Form();
    if (!test::ReachPage(w, pgRunDryMaterial))
        return false;
    Click(form, "bsButtonChangeSystemSettingsRunDry");
    if (!w.ServeUntil([&] { return form.PageControl()->currentIndex() == pgSelectPrimaryMode; }, 10000))
        return false;
    TouchTab(form, pgTunePWM);
    return form.PageControl()->currentIndex() == pgTunePWM;
}

// A touch on the edit, the value typed on the entry's pad.
void Enter(TFormCanComport& form, const char* edit, double value, const char* title)
{
    test::TEntrySeen seen;
    test::AnswerEntry(value, seen);
    QTest::mouseClick(Find<QLineEdit>(form, edit), Qt::LeftButton);
    EXPECT_TRUE(seen.opened) << edit;
    EXPECT_EQ(title, seen.title);
}

void EnterRange(TFormCanComport& form, int minimum, int maximum, int step)
{
    Enter(form, "bsSkinEditMinProportion", minimum, "Min Proportion");
    Enter(form, "bsSkinEditMaxProportion", maximum, "Max Proportion");
    Enter(form, "bsEditDigitalStepSize", step, "Digital Step Size");
    EXPECT_EQ(std::to_string(minimum), Find<QLineEdit>(form, "bsSkinEditMinProportion")->text().toStdString());
    EXPECT_EQ(std::to_string(step), Find<QLineEdit>(form, "bsEditDigitalStepSize")->text().toStdString());
}

std::vector<std::string> ListLines(TFormCanComport& form)
{
    std::vector<std::string> lines;
    auto* list = Find<QListWidget>(form, "bsSkinListBoxPWM");
    for (int i = 0; i < list->count(); ++i)
        lines.push_back(list->item(i)->text().toStdString());
    return lines;
}

std::vector<std::string> FileLines(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

bool Exists(const std::string& path)
{
    return std::ifstream(path).good();
}

struct TTrial {
    int proportion = -1, time = -1, overshoot = 0;
};

std::vector<TTrial> Trials(const std::vector<std::string>& lines)
{
    std::vector<TTrial> trials;
    for (const auto& line : lines) {
        TTrial t;
        if (std::sscanf(line.c_str(), "Proportion: %d, Time To Edge: %dms, Overshoot: %d", &t.proportion, &t.time,
                        &t.overshoot) == 3)
            trials.push_back(t);
    }
    return trials;
}

int Stored(test::WindowWithSim& w, const char* key)
{
    TMemIniFile ini(w.Home().File("LastSelectedPreset.ini"));
    return ini.ReadInteger(ControllerSettingsSectionForMode(pmDryMaterial, 0), key, -1);
}

// The factory settings of mode 1: deadbands 15/5, proportion 50, on the
// board and in the settings file.
void ExpectOwnSettings(test::WindowWithSim& w)
{
    EXPECT_TRUE(w.ServeUntil(
        [&] {
            return SimField(w, 0, "outer") == 15 && SimField(w, 0, "inner") == 5 &&
                   SimField(w, 0, "pwmproportion") == 50;
        },
        5000))
        << SimField(w, 0, "outer") << " " << SimField(w, 0, "inner") << " " << SimField(w, 0, "pwmproportion");
    EXPECT_EQ(15, Stored(w, "SetOuterDeadBand"));
    EXPECT_EQ(5, Stored(w, "SetInnerDeadBand"));
    EXPECT_EQ(50, Stored(w, "PWM_Proportion"));
    EXPECT_FALSE(w.Form().Modes()->State().procedureRunning);
}

// Once the board has the test's deadbands, `then` runs once (from a timer
// inside the search's waits).
class WhenTestDeadbands {
public:
    WhenTestDeadbands(test::WindowWithSim& w, std::function<void()> then)
    {
        fTimer.setInterval(50);
        QObject::connect(&fTimer, &QTimer::timeout, [this, &w, then] {
            if (SimField(w, 0, "outer") != 250 || SimField(w, 0, "inner") != 60)
                return;
            fTimer.stop();
            seen = true;
            then();
        });
        fTimer.start();
    }
    bool seen = false;

private:
    QTimer fTimer;
};

// Coarse, forward, from 25 to 30 by steps of 5 counts (small, so that the
// gate seldom has to go back to the start): 25 and 30 cannot move the gate;
// 35 (71 counts a second) reaches the edge in time, and the search then
// tries 34 to 44.
TEST(TunePwmWindow, FindsTheFirstProportionThatArrivesAndKeepsTheBoardsOwnSettings)
{
    test::WindowWithSim w(StallingGate(), pmDryMaterial);
    ASSERT_TRUE(w.Ready()) << w.Why();
    TFormCanComport& form = w.Open();
    ASSERT_TRUE(OpenTunePwm(w));
    EnterRange(form, 25, 30, 5);
    Click(form, "bsCheckRadioForward");
    ASSERT_TRUE(Find<QCheckBox>(form, "bsCheckRadioForward")->isChecked());

    // The search runs inside the touch (its waits serve the window); the
    // board has the wide deadbands while it does.
    WhenTestDeadbands during(w, [] {});
    Click(form, "bsButtonStartAutoPWM");
    EXPECT_TRUE(during.seen);

    const std::string path = w.Home().File("PWMValsFor0.txt");
    ASSERT_TRUE(Exists(path));
    const std::vector<std::string> lines = FileLines(path);
    EXPECT_EQ(ListLines(form), lines);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ("For BoardID: 0", lines[0]);
    EXPECT_EQ("PWM Frequency: 200", lines[1]);
    const std::vector<TTrial> trials = Trials(lines);
    std::vector<int> proportions;
    for (const auto& t : trials)
        proportions.push_back(t.proportion);
    const std::vector<int> expected = {25, 30, 35, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44};
    ASSERT_EQ(expected, proportions) << lines.back();
    EXPECT_EQ(lines.size(), trials.size() + 2) << lines.back();
    // At or below the stall the gate never reaches the edge.
    EXPECT_GE(trials[0].time, 5000);
    EXPECT_GE(trials[1].time, 5000);
    // 35 is the first in time without stopping short: the gate runs on
    // 71 counts a second x 0.05 s past the edge (3 or 4 counts, read to
    // within 2).
    EXPECT_LT(trials[2].time, 1000);
    EXPECT_GE(trials[2].overshoot, 1);
    EXPECT_LE(trials[2].overshoot, 6);
    for (size_t i = 3; i < trials.size(); ++i) {
        EXPECT_LT(trials[i].time, 1000) << trials[i].proportion;
        EXPECT_GE(trials[i].overshoot, 0) << trials[i].proportion;
    }
    test::SaveScreenshot(w, "setup-tune-pwm");

    ExpectOwnSettings(w);
}

TEST(TunePwmWindow, AMinimumEqualToTheMaximumWritesNothingAndACancelRestoresTheBoard)
{
    test::WindowWithSim w(StallingGate(), pmDryMaterial);
    ASSERT_TRUE(w.Ready()) << w.Why();
    TFormCanComport& form = w.Open();
    ASSERT_TRUE(OpenTunePwm(w));
    EnterRange(form, 40, 40, 10);
    Click(form, "bsButtonStartAutoPWM");
    EXPECT_EQ(std::vector<std::string>(
                  {"Test cancelled because Max and Min values are not valid", "valid range is 1 to 100, Max > Min"}),
        ListLines(form));
    EXPECT_FALSE(Exists(w.Home().File("PWMValsFor0.txt")));
    EXPECT_FALSE(Exists(w.Home().File("PWMValsRev0.txt")));
    EXPECT_EQ(50, SimField(w, 0, "pwmproportion"));
    EXPECT_EQ(15, SimField(w, 0, "outer"));

    // Reverse this time; cancelled in the first trial, as soon as the board
    // has the test's deadbands. A second Start meanwhile changes nothing.
    Enter(form, "bsSkinEditMaxProportion", 45, "Max Proportion");
    WhenTestDeadbands cancel(w, [&] {
        Click(form, "bsButtonStartAutoPWM");
        Click(form, "bsButtonCancelAutoPWM");
    });
    Click(form, "bsButtonStartAutoPWM");
    ASSERT_TRUE(cancel.seen);
    const std::vector<std::string> lines = ListLines(form);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ("Test Cancelled", lines.back());
    EXPECT_EQ("For BoardID: 0", lines.front());
    EXPECT_TRUE(Trials(lines).empty());
    EXPECT_EQ(lines, FileLines(w.Home().File("PWMValsRev0.txt")));
    ExpectOwnSettings(w);
}

TEST(TunePwmWindow, LeavingThePageDuringTheSearchEndsItAndRestoresTheBoard)
{
    test::WindowWithSim w(StallingGate(), pmDryMaterial);
    ASSERT_TRUE(w.Ready()) << w.Why();
    TFormCanComport& form = w.Open();
    ASSERT_TRUE(OpenTunePwm(w));
    EnterRange(form, 30, 40, 10);
    WhenTestDeadbands leave(w, [&] { TouchTab(form, pgConfiguration); });
    Click(form, "bsButtonStartAutoPWM");
    ASSERT_TRUE(leave.seen);
    EXPECT_EQ(pgConfiguration, form.PageControl()->currentIndex());
    EXPECT_EQ("Test Cancelled", ListLines(form).back());
    ExpectOwnSettings(w);
}

} // namespace
} // namespace orv
