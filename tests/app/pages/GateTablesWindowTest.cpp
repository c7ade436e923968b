// The installer's opening-distance calibration and dial matching in the real
// window against orvane-sim, whose gate carries a ruler and a dial: the
// installer reads the simulator's opening in cm at each point and its dial,
// and the program stores what was read and uses it afterwards.
#include "app/ModeController.h"
#include "control/CalculatedQuantities.h"
#include "device/ControllerSettings.h"
#include "store/IniFile.h"
#include "tests/app/pages/WindowPageSupport.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTabBar>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace orv {
namespace {

using test::Click;
using test::Find;
using test::MessageAnswers;
using test::TouchTab;
using test::SimField;

// A single board on the adapter, armed on automatic with the gate button
// held, its gate travelling 30..930 fast enough to settle well inside a
// test's patience.
std::vector<std::string> Gate(std::vector<std::string> more = {})
{
    std::vector<std::string> args{"--link", "usbcan", "--port", "2", "--status-rate", "10", "--travel", "30..930",
        "--gate-speed", "2000", "--run", "board 0 armed on", "--run", "board 0 cancontrol on", "--run",
        "board 0 pilot on"};
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

// From the dry run page to the service pages, once the board has its
// settings, and the page given.
bool OpenServicePage(test::WindowWithSim& w, int page)
{
    TFormCanComport& form = w.Form();
    if (!test::ReachPage(w, pgRunDryMaterial))
        return false;
    if (!w.ServeUntil([&] { return form.Settings()->SettingsMatch(0); }, 20000))
        return false;
    Click(form, "bsButtonChangeSystemSettingsRunDry");
    if (!w.ServeUntil([&] { return form.PageControl()->currentIndex() == pgSelectPrimaryMode; }, 10000))
        return false;
    TouchTab(form, page);
    return form.PageControl()->currentIndex() == page;
}

// "board 0 FIELD" as the simulator shows it ("" when it did not answer).
std::string SimText(test::WindowWithSim& w, const std::string& field)
{
    const std::string answer = w.Sim().Command("board 0 " + field);
    const size_t at = answer.rfind(' ');
    return answer.rfind("OK", 0) != 0 || at == std::string::npos ? std::string() : answer.substr(at + 1);
}

// The gate has come to rest where the board was last sent (inside its
// inner deadband of 5).
bool GateSettled(test::WindowWithSim& w, int target)
{
    return w.ServeUntil(
        [&] {
            const int position = SimField(w, 0, "position");
            return SimField(w, 0, "setpoint") == target && SimText(w, "moving") == "off" &&
                   std::abs(position - target) <= 5;
        },
        10000);
}

std::string Text(TFormCanComport& form, const char* label)
{
    return Find<QLabel>(form, label)->text().toStdString();
}

// The installer's ruler: the simulator's opening, to the tenth of a
// millimetre it shows.
double RulerCm(test::WindowWithSim& w)
{
    return std::atof(SimText(w, "opening").c_str());
}

// A touch on the actual-opening edit, the reading typed on the entry's pad,
// then "Change the predicted value to match this actual opening".
void EnterActual(test::WindowWithSim& w, double cm)
{
    TFormCanComport& form = w.Form();
    test::TEntrySeen seen;
    test::AnswerEntry(cm, seen);
    auto* edit = Find<QLineEdit>(form, "EditActualOpeningInches");
    QTest::mouseClick(edit, Qt::LeftButton, Qt::NoModifier, edit->rect().center());
    EXPECT_TRUE(seen.opened);
    EXPECT_EQ("Actual Opening", seen.title);
    EXPECT_NEAR(cm, std::atof(edit->text().toStdString().c_str()), 1e-9) << edit->text().toStdString();
    Click(form, "bsButtonChangePrediction");
}

// A label showing a length in cm ("12.3 cm"), to the tenth it is shown with.
bool ShowsCm(TFormCanComport& form, const char* label, double cm)
{
    const std::string text = Text(form, label);
    return text.size() > 3 && text.compare(text.size() - 3, 3, " cm") == 0 &&
           std::fabs(std::atof(text.c_str()) - cm) <= 0.0501;
}

// The installer walks the 13 points from 95 % down to closed, reading the
// ruler at each, and the curve the program stores is the ruler's: back on
// the page, each point predicts what was read there.
TEST(GateTablesWindow, TheOpeningCalibrationStoresWhatTheRulerReadAtEachPoint)
{
    test::WindowWithSim w(Gate(), pmDryMaterial);
    ASSERT_TRUE(w.Ready()) << w.Why();
    TFormCanComport& form = w.Open();
    MessageAnswers answers;
    ASSERT_TRUE(OpenServicePage(w, pgCalibrateOpeningDistance));
    EXPECT_EQ("cm", Text(form, "LabelOpeningUnit"));
    EXPECT_TRUE(Find<QPushButton>(form, "bsButtonAcceptPrediction")->isEnabled());

    const int percents[] = {95, 75, 60, 50, 40, 35, 30, 25, 20, 15, 10, 5, 0};
    std::vector<double> read;
    for (int percent : percents) {
        EXPECT_EQ(std::to_string(percent) + " %", Text(form, "LabelOpeningCalPercent"));
        // The dry gate: from the dry zero 150 to the maximum 900.
        const int target = static_cast<int>(std::nearbyint(150 + percent / 100.0 * 750));
        ASSERT_TRUE(GateSettled(w, target)) << percent << " %: " << w.Sim().Command("status");
        const double cm = RulerCm(w);
        read.push_back(cm);
        EnterActual(w, cm);
        EXPECT_TRUE(ShowsCm(form, "LabelPredictedOpeningValue", cm)) << percent << " %: " << cm << " cm shown as "
                                                                     << Text(form, "LabelPredictedOpeningValue");
        if (percent == 30)
            test::SaveScreenshot(w, "setup-opening-distance");
        Click(form, "bsButtonAcceptPrediction");
    }
    EXPECT_TRUE(answers.texts.empty()) << answers.texts.front();
    EXPECT_EQ("Settings Completed", Text(form, "LabelOpeningCalStatus"));
    EXPECT_FALSE(Find<QPushButton>(form, "bsButtonAcceptPrediction")->isEnabled());
    // The 95 % reading is near 14 cm on the simulator's default ruler.
    EXPECT_GT(read.front(), 12);
    EXPECT_LT(read.front(), 15);

    // Stored in centimetres for every dry table, relative to the opening at 100 %.
    TMemIniFile file(w.Home().File("RelativeDigitalToPhysical.ini"));
    const double p100 = read[0] + (read[0] - read[1]) * 5 / 20;
    for (const char* key : {"MAX_OPENING_1", "MAX_OPENING_2", "MAX_OPENING_3", "MAX_OPENING_4"})
        EXPECT_NEAR(p100, file.ReadFloat("CONSTANTS", key, 0), 1e-3) << key;

    // Back on the page, the points predict what the ruler read.
    TouchTab(form, pgConfiguration);
    TouchTab(form, pgCalibrateOpeningDistance);
    EXPECT_TRUE(Text(form, "LabelOpeningCalStatus").empty());
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(std::to_string(percents[i]) + " %", Text(form, "LabelOpeningCalPercent"));
        EXPECT_TRUE(ShowsCm(form, "LabelPredictedOpeningValue", read[i]))
            << percents[i] << " %: " << read[i] << " cm shown as " << Text(form, "LabelPredictedOpeningValue");
        Click(form, "bsButtonAcceptPrediction");
    }
    // The mode's quantities predict from the stored curve.
    TCalculatedQuantities* q = form.Modes()->Quantities();
    ASSERT_NE(nullptr, q);
    ASSERT_TRUE(q->SetOpeningFromDigital(50));
    EXPECT_NEAR(read[3], q->OpeningDistance() * 100, 0.01);
}

// A reading that is no opening is marked and changes nothing; leaving the
// page in the middle abandons the walk and stores nothing.
TEST(GateTablesWindow, ABadReadingIsMarkedYellowAndLeavingThePageStoresNothing)
{
    test::WindowWithSim w(Gate(), pmDryMaterial);
    ASSERT_TRUE(w.Ready()) << w.Why();
    TFormCanComport& form = w.Open();
    MessageAnswers answers;
    ASSERT_TRUE(OpenServicePage(w, pgCalibrateOpeningDistance));
    // As start-up left it (stamped).
    const std::string before = w.Home().Read("RelativeDigitalToPhysical.ini");
    const std::string predicted = Text(form, "LabelPredictedOpeningValue");
    EXPECT_EQ("9.5 cm", predicted); // the factory curve: 10 cm at full opening
    auto* edit = Find<QLineEdit>(form, "EditActualOpeningInches");
    // Typed on a keyboard.
    edit->setFocus();
    QTest::keyClicks(edit, "-3");
    Click(form, "bsButtonChangePrediction");
    EXPECT_EQ(QColor(Qt::yellow), test::RenderedGround(edit));
    EXPECT_EQ(predicted, Text(form, "LabelPredictedOpeningValue"));
    QTest::keyClick(edit, Qt::Key_Backspace);
    EXPECT_EQ(QColor(Qt::white), test::RenderedGround(edit));

    EnterActual(w, 12.5);
    Click(form, "bsButtonAcceptPrediction");
    EXPECT_EQ("75 %", Text(form, "LabelOpeningCalPercent"));
    TouchTab(form, pgConfiguration);
    EXPECT_EQ(before, w.Home().Read("RelativeDigitalToPhysical.ini"));
    TouchTab(form, pgCalibrateOpeningDistance);
    EXPECT_EQ("95 %", Text(form, "LabelOpeningCalPercent"));
    EXPECT_EQ(predicted, Text(form, "LabelPredictedOpeningValue"));
    EXPECT_TRUE(answers.texts.empty()) << answers.texts.front();
}

// The gate flown by hand to a dial mark: the installer reads the gate's dial,
// picks that value and takes the calculated opening. Four entries are
// refused (the program would not use such a table) and kept; the fifth
// saves the mode's table, which the program reads at once.
TEST(GateTablesWindow, TheDialMatchedToTheGateIsSavedWithFiveEntriesAndReadAtOnce)
{
    test::WindowWithSim w(Gate({"--run", "board 0 cancontrol off"}), pmDryMaterial);
    ASSERT_TRUE(w.Ready()) << w.Why();
    TFormCanComport& form = w.Open();
    MessageAnswers answers;
    ASSERT_TRUE(OpenServicePage(w, pgMatchManualDial));
    const std::string before = w.Home().Read("DialToOpening.ini");
    auto* combo = Find<QComboBox>(form, "bsComboBoxManualDialSelection");
    ASSERT_EQ(20, combo->count());
    EXPECT_EQ("0", combo->itemText(0).toStdString());
    EXPECT_EQ("95", combo->itemText(19).toStdString());

    struct TMatch {
        int dial;
        double cm;
    };
    std::vector<TMatch> matched;
    // The pilot's knob set so the dial reads 10, 30, 50, 70 and 90 (the dial
    // reads 0 at 100 counts and 100 at 900).
    for (int pot : {180, 340, 500, 660, 820}) {
        ASSERT_EQ("OK board 0 pot " + std::to_string(pot), w.Sim().Command("board 0 pot " + std::to_string(pot)));
        ASSERT_TRUE(w.ServeUntil(
            [&] { return SimText(w, "moving") == "off" && std::abs(SimField(w, 0, "position") - pot) <= 5; }, 10000))
            << w.Sim().Command("status");
        // The calculated opening follows the gate's reports: the factory
        // curve's prediction for the gate's share of the dry travel 150..900.
        TCalculatedQuantities* q = form.Modes()->Quantities();
        ASSERT_NE(nullptr, q);
        double expectedCm = -1;
        // The device model takes a new position once the gate has moved more
        // than two counts from the last it took, so the label may show a
        // position up to two counts from where the gate came to rest.
        const auto showsGate = [&] {
            const int sensor = SimField(w, 0, "sensor");
            for (int at = sensor - 2; at <= sensor + 2; ++at) {
                if (!q->SetOpeningFromDigital((at - 150) * 100.0 / 750))
                    return false;
                expectedCm = q->OpeningDistance() * 100;
                if (ShowsCm(form, "bsLabelCalculatedOpening", expectedCm))
                    return true;
            }
            return false;
        };
        ASSERT_TRUE(w.ServeUntil(showsGate, 10000))
            << Text(form, "bsLabelCalculatedOpening") << " for " << expectedCm << " at " << w.Sim().Command("status");
        const int dial = static_cast<int>(std::nearbyint(std::atof(SimText(w, "dial").c_str()) / 5)) * 5;
        combo->setCurrentIndex(dial / 5);
        Click(form, "bsButtonSetMatchingPercent");
        matched.push_back({dial, std::atof(Text(form, "bsLabelCalculatedOpening").c_str())});
        if (matched.size() == 4) {
            Click(form, "bsButtonSaveDialChanges");
            ASSERT_EQ(std::vector<std::string>{"There are too few entries to set a meaningful table"}, answers.texts);
            EXPECT_EQ(pgMatchManualDial, form.PageControl()->currentIndex());
            EXPECT_EQ(before, w.Home().Read("DialToOpening.ini"));
        }
    }
    EXPECT_EQ((std::vector<int>{10, 30, 50, 70, 90}),
        (std::vector<int>{matched[0].dial, matched[1].dial, matched[2].dial, matched[3].dial, matched[4].dial}));
    test::SaveScreenshot(w, "setup-match-dial");
    Click(form, "bsButtonSaveDialChanges");
    EXPECT_EQ(1u, answers.texts.size());
    EXPECT_EQ(pgSelectPrimaryMode, form.PageControl()->currentIndex());

    // The factory file counts in centimetres; the other modes' tables stay.
    TMemIniFile file(w.Home().File("DialToOpening.ini"));
    ASSERT_EQ(5u, file.ReadSection("DialToOpening_1").size());
    for (const TMatch& m : matched) {
        const std::string key = std::to_string(m.dial) + ".0";
        EXPECT_NEAR(m.cm, file.ReadFloat("DialToOpening_1", key, -1), 0.051) << key;
        const std::string value = file.ReadString("DialToOpening_1", key, "");
        EXPECT_EQ(QString::number(std::atof(value.c_str()), 'f', 4).toStdString(), value) << key;
    }
    EXPECT_EQ("9.5000", file.ReadString("DialToOpening_3", "95.0", ""));
    TCalculatedQuantities* q = form.Modes()->Quantities();
    ASSERT_NE(nullptr, q);
    ASSERT_EQ(5u, q->Calibration().DialToOpening().Length());
    EXPECT_NEAR(matched[2].cm, q->Calibration().DialToOpening().Interpolate(50), 0.051);
}

TEST(GateTablesWindow, MatchingTheDialNeedsTheGateSwitch)
{
    test::WindowWithSim w(Gate({"--run", "board 0 pilot off"}), pmDryMaterial);
    ASSERT_TRUE(w.Ready()) << w.Why();
    TFormCanComport& form = w.Open();
    MessageAnswers answers;
    ASSERT_TRUE(OpenServicePage(w, pgMatchManualDial));
    Click(form, "bsButtonSetMatchingPercent");
    ASSERT_TRUE(w.ServeUntil([&] { return !answers.texts.empty(); }, 5000));
    EXPECT_EQ("The Gate Switch must be activated before and while this switch is pressed", answers.texts.front());
    EXPECT_TRUE(Text(form, "LabelDialMatches").empty());
}

} // namespace
} // namespace orv
