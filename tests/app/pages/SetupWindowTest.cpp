// The installer's set-up procedures in the real window against orvane-sim,
// whose gate travels between mechanical stops: the maximum and sealed
// openings found and accepted, a travel too short refused, and the sealed
// position found again from the sensor alignment page.
#include "app/ModeController.h"
#include "device/ControllerSettingsTable.h"
#include "store/IniFile.h"
#include "tests/app/pages/WindowPageSupport.h"

#include <QLabel>
#include <QMessageBox>
#include <QSlider>
#include <QTabBar>
#include <QTextEdit>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace orv {
namespace {

using test::Click;
using test::Find;
using test::MessageAnswers;
using test::TouchTab;
using test::SimField;

constexpr const char* kSettings = "LastSelectedPreset.ini";

// A single board on the adapter, armed on automatic with the gate button
// held, its gate travelling between the given stops.
std::vector<std::string> Gate(const std::string& travel, std::vector<std::string> more = {})
{
    std::vector<std::string> args{"--link", "usbcan", "--port", "2", "--status-rate", "10", "--travel", travel,
        "--run", "board 0 armed on", "--run", "board 0 cancontrol on", "--run", "board 0 pilot on"};
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

// Fast enough to cross the whole travel well inside one 2 s settling wait
// of the opening search, however loaded the machine.
const std::vector<std::string> kFastGate{"--gate-speed", "2000"};

// From the dry run page to the service pages and the page given.
bool OpenServicePage(test::WindowWithSim& w, int page)
{
    TFormCanComport& form = w.Form();
    if (!test::ReachPage(w, pgRunDryMaterial))
        return false;
    Click(form, "bsButtonChangeSystemSettingsRunDry");
    if (!w.ServeUntil([&] { return form.PageControl()->currentIndex() == pgSelectPrimaryMode; }, 10000))
        return false;
    TouchTab(form, page);
    return form.PageControl()->currentIndex() == page;
}

int Stored(test::WindowWithSim& w, const char* key)
{
    TMemIniFile ini(w.Home().File(kSettings));
    return ini.ReadInteger(ControllerSettingsSectionForMode(pmDryMaterial, 0), key, -1);
}

std::string MaxMinText(TFormCanComport& form)
{
    return Find<QTextEdit>(form, "bsRichEditMaxMin")->toPlainText().toStdString();
}

QColor MaxMinColour(TFormCanComport& form)
{
    return test::RenderedGround(Find<QTextEdit>(form, "bsRichEditMaxMin"));
}

// The minimum and maximum the test reports; -1 when the line is not there.
// The gate is read as it arrives at each stop, so on a loaded machine a
// reading may fall a count or two short of the stop.
struct TDetected {
    int minimum = -1;
    int maximum = -1;
};

TDetected Detected(const std::string& result)
{
    TDetected d;
    const size_t at = result.find("Minimum Opening: ");
    if (at != std::string::npos)
        std::sscanf(result.c_str() + at, "Minimum Opening: %d, Maximum Opening: %d", &d.minimum, &d.maximum);
    return d;
}

// Configuration page, then "Calibrate Max Opening and Sealed Positions".
void OpenMaxMin(test::WindowWithSim& w)
{
    TFormCanComport& form = w.Form();
    ASSERT_TRUE(OpenServicePage(w, pgConfiguration));
    Click(form, "bsButtonCalibrateOpenings");
    ASSERT_EQ(pgMaxMinOpenings, form.PageControl()->currentIndex());
    EXPECT_NE(std::string::npos, MaxMinText(form).find("PRESS AND HOLD THE GATE ACTUATING BUTTON,"));
    EXPECT_EQ(QColor(Qt::yellow), MaxMinColour(form));
    EXPECT_FALSE(Find<QPushButton>(form, "bsButtonAcceptMaxMinOpenings")->isVisible());
}

TEST(SetupWindow, MaxMinOpeningsFindsTheStopsOfTheGateAndAcceptStoresThem)
{
    test::WindowWithSim w(Gate("30..930", kFastGate), pmDryMaterial);
    ASSERT_TRUE(w.Ready()) << w.Why();
    TFormCanComport& form = w.Open();
    MessageAnswers answers;
    ASSERT_NO_FATAL_FAILURE(OpenMaxMin(w));

    // The test runs inside the touch (its waits serve the window).
    Click(form, "bsButtonTestAndSetMaxAndMinOpenings");
    EXPECT_TRUE(answers.texts.empty()) << answers.texts.front();
    const std::string result = MaxMinText(form);
    EXPECT_NE(std::string::npos, result.find("Max and Min Openings have been detected.")) << result;
    // The closed stop at 30, and two counts under the open stop at 930 (a
    // count or two more when the last report came while the gate was still
    // arriving).
    const TDetected found = Detected(result);
    const int minimum = found.minimum, maximum = found.maximum;
    EXPECT_GE(minimum, 30) << result;
    EXPECT_LE(minimum, 31) << result;
    EXPECT_GE(maximum, 926) << result;
    EXPECT_LE(maximum, 928) << result;
    EXPECT_EQ(QColor(Qt::green), MaxMinColour(form));
    EXPECT_FALSE(Find<QPushButton>(form, "bsButtonTestAndSetMaxAndMinOpenings")->isEnabled());
    SaveScreenshot(w, "setup-max-min-openings");
    // Until accepted the board keeps its maximum and sealed position.
    EXPECT_TRUE(w.ServeUntil([&] { return SimField(w, 0, "max") == 900 && SimField(w, 0, "min") == 100; }, 5000))
        << SimField(w, 0, "max") << " " << SimField(w, 0, "min");

    Click(form, "bsButtonAcceptMaxMinOpenings");
    EXPECT_EQ(pgConfiguration, form.PageControl()->currentIndex());
    EXPECT_EQ(maximum, Stored(w, "SetMaximumOpening"));
    EXPECT_EQ(minimum, Stored(w, "SetSealedPosition"));
    EXPECT_EQ(150, Stored(w, "SetDryZeroOpening"));
    EXPECT_EQ(std::to_string(maximum), Find<QLineEdit>(form, "EditMaximumOpen")->text().toStdString());
    EXPECT_EQ(std::to_string(minimum), Find<QLineEdit>(form, "EditMinimumOpen")->text().toStdString());
    EXPECT_TRUE(w.ServeUntil([&] { return SimField(w, 0, "max") == maximum && SimField(w, 0, "min") == minimum; }, 5000))
        << SimField(w, 0, "max") << " " << SimField(w, 0, "min");
}

TEST(SetupWindow, MaxMinOpeningsRefusesATravelTooShortAndChangesNothing)
{
    test::WindowWithSim w(Gate("500..560", kFastGate), pmDryMaterial);
    ASSERT_TRUE(w.Ready()) << w.Why();
    TFormCanComport& form = w.Open();
    MessageAnswers answers;
    ASSERT_NO_FATAL_FAILURE(OpenMaxMin(w));
    Click(form, "bsButtonTestAndSetMaxAndMinOpenings");
    const std::string result = MaxMinText(form);
    EXPECT_NE(std::string::npos, result.find("UNACCEPTABLE Max and Min Openings have been detected.")) << result;
    const TDetected found = Detected(result);
    EXPECT_GE(found.minimum, 500) << result;
    EXPECT_LE(found.minimum, 501) << result;
    EXPECT_GE(found.maximum, 556) << result;
    EXPECT_LE(found.maximum, 558) << result;
    EXPECT_EQ(QColor(Qt::yellow), MaxMinColour(form));
    EXPECT_FALSE(Find<QPushButton>(form, "bsButtonAcceptMaxMinOpenings")->isVisible());
    EXPECT_FALSE(Find<QPushButton>(form, "bsSetDryCLosedPosition")->isEnabled());

    Click(form, "bsButtonCancelAutoMaxMin");
    EXPECT_EQ(pgConfiguration, form.PageControl()->currentIndex());
    EXPECT_EQ(900, Stored(w, "SetMaximumOpening"));
    EXPECT_EQ(100, Stored(w, "SetSealedPosition"));
    EXPECT_EQ(150, Stored(w, "SetDryZeroOpening"));
    EXPECT_TRUE(w.ServeUntil([&] { return SimField(w, 0, "max") == 900 && SimField(w, 0, "min") == 100; }, 5000))
        << SimField(w, 0, "max") << " " << SimField(w, 0, "min");
}

TEST(SetupWindow, MaxMinOpeningsAsksForAnArmedGateOnAutomaticFirst)
{
    test::WindowWithSim w({"--link", "usbcan", "--port", "2", "--status-rate", "10", "--travel", "30..930"},
        pmDryMaterial);
    ASSERT_TRUE(w.Ready()) << w.Why();
    TFormCanComport& form = w.Open();
    MessageAnswers answers;
    ASSERT_NO_FATAL_FAILURE(OpenMaxMin(w));
    Click(form, "bsButtonTestAndSetMaxAndMinOpenings");
    ASSERT_TRUE(w.ServeUntil([&] { return !answers.texts.empty(); }, 5000));
    EXPECT_EQ("The controller must be Armed and on Auto before the test can be done.", answers.texts.front());
    EXPECT_TRUE(Find<QPushButton>(form, "bsButtonTestAndSetMaxAndMinOpenings")->isEnabled());
    EXPECT_EQ(QColor(Qt::yellow), MaxMinColour(form));
}

TEST(SetupWindow, LeavingThePageDuringTheTestEndsItAndRestoresTheBoard)
{
    test::WindowWithSim w(Gate("30..930", kFastGate), pmDryMaterial);
    ASSERT_TRUE(w.Ready()) << w.Why();
    TFormCanComport& form = w.Open();
    MessageAnswers answers;
    ASSERT_NO_FATAL_FAILURE(OpenMaxMin(w));
    // A touch on another tab while the gate is on its way down.
    QTimer::singleShot(2500, &form, [&] { TouchTab(form, pgConfiguration); });
    Click(form, "bsButtonTestAndSetMaxAndMinOpenings");
    EXPECT_EQ(pgConfiguration, form.PageControl()->currentIndex());
    EXPECT_EQ(900, Stored(w, "SetMaximumOpening"));
    EXPECT_EQ(100, Stored(w, "SetSealedPosition"));
    EXPECT_TRUE(w.ServeUntil([&] { return SimField(w, 0, "max") == 900 && SimField(w, 0, "min") == 100; }, 5000))
        << SimField(w, 0, "max") << " " << SimField(w, 0, "min");
    // The park rule and the accounting run again.
    EXPECT_FALSE(form.Modes()->State().procedureRunning);
}

TEST(SetupWindow, ReZeroStepsTheGateDownOntoItsStopAndStoresTheSealedPosition)
{
    test::WindowWithSim w(Gate("30..930"), pmDryMaterial);
    {
        // An outer deadband of 150: the steps go down 149 at a time.
        TMemIniFile ini(w.Home().File(kSettings));
        ini.WriteInteger(ControllerSettingsSectionForMode(pmDryMaterial, 0), "SetOuterDeadBand", 150);
        ini.UpdateFile();
    }
    ASSERT_TRUE(w.Ready()) << w.Why();
    TFormCanComport& form = w.Open();
    MessageAnswers answers;
    ASSERT_TRUE(OpenServicePage(w, pgAlignPositionSensor));
    ASSERT_TRUE(w.ServeUntil([&] { return SimField(w, 0, "outer") == 150; }, 10000));
    Click(form, "bsButtonDetectSealedPosition");
    ASSERT_EQ(2u, answers.texts.size());
    EXPECT_EQ("Warning:  If OK is selected the gate will automatically close!!!", answers.texts[0]);
    // The search ends once a 2 s step moves the gate by one count or less, so
    // a gate still creeping onto its stop (a loaded machine's late reports)
    // may be taken one count above it; never further.
    int sealed = -1;
    for (int at : {30, 31})
        if (answers.texts[1] == "The sealed position is now changed to: " + std::to_string(at) +
                                    "\r\nPlease CLOSE THE GATE")
            sealed = at;
    ASSERT_NE(-1, sealed) << answers.texts[1];
    EXPECT_EQ(sealed, Stored(w, "SetSealedPosition"));
    EXPECT_EQ(sealed + 50, Stored(w, "SetDryZeroOpening"));
    EXPECT_TRUE(w.ServeUntil([&] { return SimField(w, 0, "min") == sealed; }, 5000)) << SimField(w, 0, "min");
}

// The alignment page's direct position control: the number follows the
// slider, and letting it go sends the gate there.
TEST(SetupWindow, TheDirectPositionControlSendsTheGateWhereTheSliderIsLetGo)
{
    test::WindowWithSim w(Gate("30..930"), pmDryMaterial);
    ASSERT_TRUE(w.Ready()) << w.Why();
    TFormCanComport& form = w.Open();
    ASSERT_TRUE(OpenServicePage(w, pgAlignPositionSensor));
    auto* slider = Find<QSlider>(form, "bsSliderPositionControl2");
    slider->setSliderDown(true);
    slider->setValue(600);
    EXPECT_EQ("600", Find<QLabel>(form, "bsLabelDirControlPos2")->text().toStdString());
    slider->setSliderDown(false);
    EXPECT_TRUE(w.ServeUntil([&] { return SimField(w, 0, "setpoint") == 600; }, 5000))
        << SimField(w, 0, "setpoint");
}

TEST(SetupWindow, ReZeroNeedsThePilotSwitchHeld)
{
    test::WindowWithSim w({"--link", "usbcan", "--port", "2", "--status-rate", "10", "--run", "board 0 armed on",
                              "--run", "board 0 cancontrol on"},
        pmDryMaterial);
    ASSERT_TRUE(w.Ready()) << w.Why();
    TFormCanComport& form = w.Open();
    MessageAnswers answers;
    ASSERT_TRUE(OpenServicePage(w, pgAlignPositionSensor));
    Click(form, "bsButtonDetectSealedPosition");
    ASSERT_TRUE(w.ServeUntil([&] { return !answers.texts.empty(); }, 5000));
    EXPECT_EQ("This test must be done while the pilot switch is held to keep the gate opened.", answers.texts.front());
    EXPECT_EQ(100, Stored(w, "SetSealedPosition"));
}

} // namespace
} // namespace orv
