// The calibration pages, the dry closed position, the feedback-pot
// direction and the typed sealed position in the real window against
// orvane-sim, reached with the touches an installer makes.
#include "app/ModeController.h"
#include "device/ControllerSettingsTable.h"
#include "store/IniFile.h"
#include "tests/app/pages/WindowPageSupport.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QSlider>
#include <QSpinBox>
#include <QTabBar>
#include <QTextEdit>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace orv {
namespace {

using test::Click;
using test::Find;
using test::MessageAnswers;
using test::TouchTab;
using test::SimField;

// The settings file that Stored reads back after the window writes it.
constexpr const char* kSettings = "LastSelectedPreset.ini";

// Simulator arguments for one gate on a usbcan link; callers' extra arguments are appended after
// these.
std::vector<std::string> Gate(std::vector<std::string> more = {})
{
    // With travel 30..930, the closed stop at 30 is the wet zero that the dry closed position test
    // relies on.
    std::vector<std::string> args{"--link", "usbcan", "--port", "2", "--status-rate", "10", "--travel", "30..930"};
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

// Armed on automatic with the gate button held, fast enough for the
// opening search to cross the travel inside one settling wait.
const std::vector<std::string> kArmedFastGate{"--run", "board 0 armed on", "--run", "board 0 cancontrol on", "--run",
    "board 0 pilot on", "--gate-speed", "2000"};

// From the run page to the service pages and the page given.
bool OpenServicePage(test::WindowWithSim& w, int runPage, const char* changeSettings, int page)
{
    // Returns false at the first step that fails instead of asserting, so callers wrap it in
    // ASSERT_TRUE.
    TFormCanComport& form = w.Form();
    if (!test::ReachPage(w, runPage))
        return false;
    Click(form, changeSettings);
    // Allows up to 10000 ms of serving for the change-settings button to reach the mode selection
    // page before the tab is touched.
    if (!w.ServeUntil([&] { return form.PageControl()->currentIndex() == pgSelectPrimaryMode; }, 10000))
        return false;
    TouchTab(form, page);
    return form.PageControl()->currentIndex() == page;
}

bool OpenDryServicePage(test::WindowWithSim& w, int page)
{
    return OpenServicePage(w, pgRunDryMaterial, "bsButtonChangeSystemSettingsRunDry", page);
}

// The tabs offered, as a mask.
uint32_t OfferedTabs(TFormCanComport& form)
{
    // Bit i is set when tab i is visible. For example, on the calibration pages only the three
    // bits of kCalibrationTabs are set.
    uint32_t mask = 0;
    for (int i = 0; i < kPageCount; ++i)
        if (form.PageControl()->isTabVisible(i))
            mask |= 1u << i;
    return mask;
}

constexpr uint32_t kCalibrationTabs = (1u << pgEditCalibrations) | (1u << pgStartCalCurve) | (1u << pgTestCalPoint);

std::string FileText(const std::string& path)
{
    // Binary mode keeps the CRLF line ends, so the file compares byte for byte.
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

QStringList Items(QComboBox* box)
{
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items << box->itemText(i);
    return items;
}

// Whether a board's on/off field of the simulator reads "on".
bool SimOn(test::WindowWithSim& w, int board, const std::string& field)
{
    const std::string answer = w.Sim().Command("board " + std::to_string(board) + " " + field);
    // The answer must start with "OK" and end with " on". The size check keeps answer.size() - 3
    // from wrapping when the answer is just "OK".
    return answer.rfind("OK", 0) == 0 && answer.size() >= 3 && answer.compare(answer.size() - 3, 3, " on") == 0;
}

// Reads the file fresh on each call and gives -1 when the key is absent.
int Stored(test::WindowWithSim& w, int mode, const char* key)
{
    TMemIniFile ini(w.Home().File(kSettings));
    return ini.ReadInteger(ControllerSettingsSectionForMode(mode, 0), key, -1);
}

TEST(CalibrationWindow, TheListIsShownFromAFileTheRunLeavesByteForByte)
{
    test::WindowWithSim w(Gate(), pmDryMaterial);
    const std::string path = w.Home().File("Calibrations.ini");
    // CRLF line ends, a comment line, a blank line and a section named with spaces. The combos
    // show " Barley " trimmed, and the file must come back unchanged.
    const std::string text = "; calibrations of this aircraft\r\n[Wheat 2024]\r\n0.100=0.08000\r\n\r\n[Urea]\r\n"
                             "0.100=0.12000\r\n[ Barley ]\r\n";
    {
        std::ofstream out(path, std::ios::binary);
        out << text;
    }
    ASSERT_TRUE(w.Ready()) << w.Why();
    TFormCanComport& form = w.Open();
    ASSERT_TRUE(OpenDryServicePage(w, pgConfiguration));
    const QStringList names{"Wheat 2024", "Urea", "Barley"};
    EXPECT_EQ(names, Items(Find<QComboBox>(form, "bsComboBoxSelCalibrations")));
    EXPECT_EQ(names, Items(Find<QComboBox>(form, "bsComboBoxCalibrations")));

    // The calibration pages and back, through each of their ways out.
    Click(form, "bsButtonEditCalibrations");
    EXPECT_EQ(pgEditCalibrations, form.PageControl()->currentIndex());
    EXPECT_EQ(kCalibrationTabs, OfferedTabs(form));
    TouchTab(form, pgStartCalCurve);
    EXPECT_EQ(pgStartCalCurve, form.PageControl()->currentIndex());
    TouchTab(form, pgTestCalPoint);
    EXPECT_EQ(pgTestCalPoint, form.PageControl()->currentIndex());
    Click(form, "bsButtonCancelCalTestPoint");
    EXPECT_EQ(pgConfiguration, form.PageControl()->currentIndex());
    EXPECT_EQ(kServiceTabMask, OfferedTabs(form));
    Click(form, "bsButtonEditCalibrations");
    Click(form, "bsButtonAbandonCalibration");
    EXPECT_EQ(pgConfiguration, form.PageControl()->currentIndex());
    EXPECT_EQ(kServiceTabMask, OfferedTabs(form));
    Click(form, "bsButtonEditCalibrations");
    TouchTab(form, pgStartCalCurve);
    Click(form, "bsButtonAbandonCalCurve");
    EXPECT_EQ(pgConfiguration, form.PageControl()->currentIndex());
    EXPECT_EQ(kServiceTabMask, OfferedTabs(form));

    EXPECT_EQ(text, FileText(path));

    // Read once: a list changed on disk while the program runs is not read
    // again, and the end of the run writes nothing over it.
    const std::string changed = "[Other]\r\n";
    {
        std::ofstream out(path, std::ios::binary);
        out << changed;
    }
    Click(form, "bsButtonEditCalibrations");
    EXPECT_EQ(names, Items(Find<QComboBox>(form, "bsComboBoxSelCalibrations")));
    Click(form, "bsButtonAbandonCalibration");
    w.Close();
    EXPECT_EQ(changed, FileText(path));
}

TEST(CalibrationWindow, AMissingListGivesEmptyCombosAndStaysMissing)
{
    test::WindowWithSim w(Gate(), pmDryMaterial);
    const std::string path = w.Home().File("Calibrations.ini");
    // Removed before start, so the combos are empty and closing the window creates no file.
    std::filesystem::remove(path);
    ASSERT_TRUE(w.Ready()) << w.Why();
    TFormCanComport& form = w.Open();
    ASSERT_TRUE(OpenDryServicePage(w, pgConfiguration));
    Click(form, "bsButtonEditCalibrations");
    EXPECT_EQ(pgEditCalibrations, form.PageControl()->currentIndex());
    EXPECT_EQ(0, Find<QComboBox>(form, "bsComboBoxSelCalibrations")->count());
    EXPECT_EQ(0, Find<QComboBox>(form, "bsComboBoxCalibrations")->count());
    TouchTab(form, pgStartCalCurve);
    Click(form, "bsButtonAbandonCalCurve");
    w.Close();
    EXPECT_FALSE(std::filesystem::exists(path));
}

// "Start Cal Curve" closes the gate where the mode closes it (dry zero 150
// in the dry modes, sealed position 100 otherwise), and the gate stays
// there while the page shows; the ranges, the material and the test
// instructions.
TEST(CalibrationWindow, StartCalCurveClosesTheGateAndSetsUpTheNewCurve)
{
    // One row per closing rule: the dry mode closes on the dry zero 150, and the fire gate closes
    // on the sealed position 100.
    const struct {
        int mode;
        int runPage;
        const char* changeSettings;
        int closed;
    } cases[] = {
        {pmDryMaterial, pgRunDryMaterial, "bsButtonChangeSystemSettingsRunDry", 150},
        {pmFireGate, pgRunGate, "bsButtonChangeSystemSettingsRunGate", 100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        test::WindowWithSim w(Gate(), c.mode);
        ASSERT_TRUE(w.Ready()) << w.Why();
        TFormCanComport& form = w.Open();
        // The gate sent elsewhere first, from the sensor alignment page.
        ASSERT_TRUE(OpenServicePage(w, c.runPage, c.changeSettings, pgAlignPositionSensor));
        // Held down, moved, then released, as a drag is, so the position is sent on release.
        auto* direct = Find<QSlider>(form, "bsSliderPositionControl2");
        direct->setSliderDown(true);
        direct->setValue(600);
        direct->setSliderDown(false);
        ASSERT_TRUE(w.ServeUntil([&] { return SimField(w, 0, "setpoint") == 600; }, 5000));

        TouchTab(form, pgConfiguration);
        Click(form, "bsButtonEditCalibrations");
        TouchTab(form, pgStartCalCurve);
        ASSERT_EQ(pgStartCalCurve, form.PageControl()->currentIndex());
        EXPECT_TRUE(w.ServeUntil([&] { return SimField(w, 0, "setpoint") == c.closed; }, 5000))
            << SimField(w, 0, "setpoint");
        // Serving 300 ms more shows that the rate loop does not move the gate off the
        // calibration's closed position.
        w.Serve(300);
        EXPECT_EQ(c.closed, SimField(w, 0, "setpoint")) << "the rate loop leaves the calibration's gate alone";

        // A press at the middle of the maximum-opening gauge: 62.5 %, and
        // its up-down follows; the up-down moves the minimum-opening gauge.
        auto* maxGauge = Find<QProgressBar>(form, "bsGaugeCalibrationMaxOpening");
        // A left press at half the gauge's width picks 62.5%, and the max up-down takes the
        // gauge's value.
        QTest::mousePress(maxGauge, Qt::LeftButton, Qt::NoModifier, QPoint(maxGauge->width() / 2, 3));
        EXPECT_EQ("62.5%", maxGauge->text().toStdString());
        EXPECT_EQ(maxGauge->value(), Find<QSpinBox>(form, "bsUpDownMaxCalOpening")->value());
        QTest::mousePress(maxGauge, Qt::RightButton, Qt::NoModifier, QPoint(2, 3));
        EXPECT_EQ("62.5%", maxGauge->text().toStdString()) << "only the left button picks";
        Find<QSpinBox>(form, "bsUpDownMinCalOpening")->stepBy(50);
        EXPECT_EQ("10.0%", Find<QProgressBar>(form, "bsGaugeCalibrationMinOpening")->text().toStdString());

        auto* amount = Find<QLabel>(form, "bsLabelAmountDropped1");
        // Two clicks toggle the unit of the amount label between kg and l.
        Click(form, "bsCheckBoxDryMaterial");
        EXPECT_EQ("Amount Dropped (kg):", amount->text().toStdString());
        Click(form, "bsCheckBoxDryMaterial");
        EXPECT_EQ("Amount Dropped (l):", amount->text().toStdString());

        // The range is kept when the page shows again.
        TouchTab(form, pgTestCalPoint);
        auto* box = Find<QTextEdit>(form, "bsRichEditCalPointMessages");
        const std::string instructions = box->toPlainText().toStdString();
        EXPECT_EQ(0u, instructions.find("WARNING!!: THE GATE WILL BE AUTOMATICALLY OPENED AND CLOSED\n\n"
                                        "When you are ready to test this calibration set point,  \n"))
            << instructions;
        EXPECT_NE(std::string::npos, instructions.find("\n \"Start Calibration Test Dump\" button again."));
        // On the test point page the instructions sit on a yellow ground, and accepting a point is
        // disabled.
        EXPECT_EQ(QColor(Qt::yellow), test::RenderedGround(box));
        EXPECT_FALSE(Find<QPushButton>(form, "bsButtonAcceptCalibrationPoint")->isEnabled());
        TouchTab(form, pgStartCalCurve);
        EXPECT_EQ("62.5%", maxGauge->text().toStdString());
        // Back on the curve page, the max gauge and its up-down keep what was picked.
        EXPECT_EQ(50, Find<QSpinBox>(form, "bsUpDownMaxCalOpening")->value());
    }
}

// Configuration page, "Calibrate Max Opening and Sealed Positions", and the
// search run (its waits serve the window inside the touch).
void SearchOpenings(test::WindowWithSim& w)
{
    // Uses ASSERTs inside a void helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE to stop the
    // test when it fails.
    TFormCanComport& form = w.Form();
    ASSERT_TRUE(OpenDryServicePage(w, pgConfiguration));
    Click(form, "bsButtonCalibrateOpenings");
    ASSERT_EQ(pgMaxMinOpenings, form.PageControl()->currentIndex());
    Click(form, "bsButtonTestAndSetMaxAndMinOpenings");
    const std::string result = Find<QTextEdit>(form, "bsRichEditMaxMin")->toPlainText().toStdString();
    ASSERT_NE(std::string::npos, result.find("Max and Min Openings have been detected.")) << result;
    ASSERT_TRUE(Find<QPushButton>(form, "bsSetDryCLosedPosition")->isEnabled());
}

// After the search found the wet zero at the closed stop (30): a 1/8"
// sheet coming free at 100 would give a dry zero of 11, refused; a 1/16"
// sheet at 150 gives 111, stored when the search's result is accepted.
TEST(CalibrationWindow, TheDryClosedPositionIsRefusedBelowTheWetZeroOrStoredWithTheSearch)
{
    // Needs the armed, fast gate so that the opening search finishes inside one settling wait.
    test::WindowWithSim w(Gate(kArmedFastGate), pmDryMaterial);
    ASSERT_TRUE(w.Ready()) << w.Why();
    TFormCanComport& form = w.Open();
    // MessageAnswers collects the message box texts. They are cleared after the search, so only
    // this page's messages are counted.
    MessageAnswers answers;
    ASSERT_NO_FATAL_FAILURE(SearchOpenings(w));
    answers.texts.clear();

    auto* sheet = Find<QComboBox>(form, "bsSComboBoxSelectedMaterial");
    auto* slider = Find<QSlider>(form, "bsSliderDryClosedPosition");
    auto* upDown = Find<QSpinBox>(form, "bsUpDownZeroPosition");
    auto* label = Find<QLabel>(form, "bsLabelNewDryClosedPosition");

    Click(form, "bsSetDryCLosedPosition");
    ASSERT_EQ(pgDryZero, form.PageControl()->currentIndex());
    EXPECT_EQ(400, slider->maximum());
    EXPECT_EQ(400, upDown->maximum());
    // Sheet index 1 at 100 gives a dry zero of 11, per the comment above, which is refused with
    // one message and a return to the openings page.
    sheet->setCurrentIndex(1);
    upDown->setValue(100);
    EXPECT_EQ(100, slider->value());
    EXPECT_EQ("New Dry Closed Position: 11", label->text().toStdString());
    Click(form, "bsButtonAcceptDryClosedPosition");
    ASSERT_EQ(1u, answers.texts.size());
    EXPECT_EQ("This value is unreasonable for the selected material.  This would give a dry zero of less than the "
              "wet zero",
        answers.texts[0]);
    EXPECT_EQ(pgMaxMinOpenings, form.PageControl()->currentIndex());

    // A visit cancelled changes nothing: the board's dry zero stands.
    Click(form, "bsSetDryCLosedPosition");
    // While the page shows, the gate follows the up-down to 300; Cancel then leaves the stored dry
    // zero as it was.
    upDown->setValue(300);
    EXPECT_TRUE(w.ServeUntil([&] { return SimField(w, 0, "setpoint") == 300; }, 5000)) << SimField(w, 0, "setpoint");
    Click(form, "bsButtonCancelDryClosedPosition");
    EXPECT_EQ(pgMaxMinOpenings, form.PageControl()->currentIndex());

    // A slider dragged shows where it is; let go, the gate is sent there.
    Click(form, "bsSetDryCLosedPosition");
    ASSERT_EQ(pgDryZero, form.PageControl()->currentIndex());
    sheet->setCurrentIndex(0);
    // While the slider is held, only the up-down and the label follow; the gate is sent on
    // release.
    slider->setSliderDown(true);
    slider->setValue(150);
    EXPECT_EQ(150, upDown->value());
    EXPECT_EQ("New Dry Closed Position: 111", label->text().toStdString());
    slider->setSliderDown(false);
    EXPECT_TRUE(w.ServeUntil([&] { return SimField(w, 0, "setpoint") == 150; }, 5000)) << SimField(w, 0, "setpoint");
    test::SaveScreenshot(w, "setup-dry-zero");
    Click(form, "bsButtonAcceptDryClosedPosition");
    // No new message: the position 150 on sheet 0 is accepted.
    EXPECT_EQ(1u, answers.texts.size());
    EXPECT_EQ(pgMaxMinOpenings, form.PageControl()->currentIndex());
    // Nothing is stored before the search's result is.
    EXPECT_EQ(150, Stored(w, pmDryMaterial, "SetDryZeroOpening"));

    Click(form, "bsButtonAcceptMaxMinOpenings");
    EXPECT_EQ(pgConfiguration, form.PageControl()->currentIndex());
    // Accepting the search stores the dry zero of 111 and shows it on the configuration page.
    EXPECT_EQ(111, Stored(w, pmDryMaterial, "SetDryZeroOpening"));
    EXPECT_EQ("111", Find<QLineEdit>(form, "EditDryZeroValue")->text().toStdString());
}

TEST(CalibrationWindow, FeedbackPotsReversedShowsTheBoardsDirectionAndSetsIt)
{
    // The simulator starts with the board's pots reversed, so the box should come up checked from
    // the board's report.
    test::WindowWithSim w(Gate({"--run", "board 0 potnormal off"}), pmDryMaterial);
    ASSERT_TRUE(w.Ready()) << w.Why();
    TFormCanComport& form = w.Open();
    ASSERT_TRUE(OpenDryServicePage(w, pgAlignPositionSensor));
    auto* box = Find<QCheckBox>(form, "bsCheckBoxFeedbackPotsReversed");
    EXPECT_TRUE(w.ServeUntil([&] { return box->isChecked(); }, 5000)) << "the board reports its pots reversed";

    // Each click flips the box and sends the direction to the board. Serving 300 ms shows the
    // board's answer agrees with the box.
    Click(form, "bsCheckBoxFeedbackPotsReversed");
    EXPECT_FALSE(box->isChecked());
    EXPECT_TRUE(w.ServeUntil([&] { return SimOn(w, 0, "potnormal"); }, 5000));
    w.Serve(300);
    EXPECT_FALSE(box->isChecked()) << "the board's answer agrees";
    Click(form, "bsCheckBoxFeedbackPotsReversed");
    EXPECT_TRUE(w.ServeUntil([&] { return !SimOn(w, 0, "potnormal"); }, 5000));
    EXPECT_TRUE(box->isChecked());
}

TEST(CalibrationWindow, TheSealedPositionIsTypedOnTheConfigurationPageAndStored)
{
    test::WindowWithSim w(Gate(), pmDryMaterial);
    ASSERT_TRUE(w.Ready()) << w.Why();
    TFormCanComport& form = w.Open();
    ASSERT_TRUE(OpenDryServicePage(w, pgConfiguration));
    auto* edit = Find<QLineEdit>(form, "EditMinimumOpen");
    const struct {
        double typed;
        const char* shown;
    } cases[] = {{501, "!!R!!"}, {120, "120"}};
    for (const auto& c : cases) {
        // AnswerEntry answers the next entry dialog with the typed value and records whether it
        // opened and its title.
        test::TEntrySeen seen;
        test::AnswerEntry(c.typed, seen);
        QTest::mouseClick(edit, Qt::LeftButton);
        ASSERT_TRUE(seen.opened);
        EXPECT_EQ("Sealed Position (0..500)", seen.title);
        EXPECT_EQ(c.shown, edit->text().toStdString());
    }
    // Saving sends the sealed position to the board as its min, and stores it under
    // SetSealedPosition.
    Click(form, "bsButtonSaveConfigChanges");
    EXPECT_TRUE(w.ServeUntil([&] { return SimField(w, 0, "min") == 120; }, 10000)) << SimField(w, 0, "min");
    EXPECT_EQ(120, Stored(w, pmDryMaterial, "SetSealedPosition"));
}

} // namespace
} // namespace orv
