// The fire gate of the real window against orvane-sim: a fill on "Tank Level",
// a split chosen on "Tank Splits", the drop the pilot switch starts, the
// dual gate's two switches, and foaming on the "Foaming" sheet.
#include "app/ModeController.h"
#include "device/OrvaneVEDOController.h"
#include "app/pages/TankPages.h"
#include "control/CalculatedQuantities.h"
#include "control/TankLogic.h"
#include "store/Format.h"
#include "store/IniFile.h"
#include "tests/app/pages/WindowPageSupport.h"

#include <QFrame>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include <cmath>
#include <cstdlib>
#include <regex>
#include <sstream>

namespace orv {
namespace {

using test::Click;
using test::Find;

constexpr int kSealed = 100;

// Factory gate and tank (FiregateModelValues.ini, Tank_Coefficients.ini,
// RelativeDigitalToPhysical.ini) with "WATER Level 5.0" at its fixed speed,
// worked by hand:
//   flow = 5 × 4074 L/ha × 50 ft (15.24 m) × 120 kn (61.733 m/s) / 10000 = 1916.44 L/s;
//   1500 L stand at L(1500) = 94.952 cm; A(h) = 12000 + 80 h = 19596.1 cm²;
//   equivalent opening = sqrt(1 / (h × 1962 / (1916.44² × 10⁶) + 1 / A²)) / 100 cm = 43.304 cm
//   (under the gate's largest, 79.750 cm); the door table (two 26.5 cm doors,
//   100 cm long) gives a door opening of 26.002 cm, 0.65004 of the 40 cm
//   maximum; the calibration table gives 67.152 % of the digital range;
//   set point = 100 + round(800 × 0.67152) = 637.
// At level 0 (an empty model, as every drop was computed before the fill
// reached the model) the same chain gives the largest opening, 93.35 %: 847.
constexpr int kSetPointAt1500Litres = 637;
constexpr int kSetPointAtLevelZero = 847;

std::vector<std::string> FireGate(int boards = 1, std::vector<std::string> extra = {})
{
    std::vector<std::string> a = {"--link", "usbcan", "--port", "2", "--boards", std::to_string(boards),
                                  "--status-rate", "10"};
    const std::string which = boards == 2 ? "*" : "0";
    for (const char* f : {"armed", "cancontrol"}) {
        a.push_back("--run");
        a.push_back("board " + which + " " + f + " on");
    }
    a.insert(a.end(), extra.begin(), extra.end());
    return a;
}

std::string Logs(const test::WindowWithSim& w)
{
    std::string text;
    for (const char* f : {"Log.txt", "MsgVEDO.txt", "SerialDirect.txt", "MsgUSBtoCAN.txt"})
        text += w.Home().Read(f);
    return text;
}

std::vector<std::string> Lines(const std::string& text, const std::string& containing)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.find(containing) != std::string::npos)
            out.push_back(line);
    return out;
}

int Count(const std::string& text, const std::string& what)
{
    return static_cast<int>(Lines(text, what).size());
}

// The log from the last line holding `mark` on.
std::string After(const std::string& text, const std::string& mark)
{
    const size_t at = text.rfind(mark);
    return at == std::string::npos ? std::string() : text.substr(at);
}

bool FoamOut(test::WindowWithSim& w)
{
    return w.Sim().Command("board 0 foam") == "OK board 0 foam on";
}

uint8_t TankState(TFormCanComport& form)
{
    TCalculatedQuantities* q = form.Modes()->Quantities();
    return q ? q->TankState() : 255;
}

const TAccountingFigures& Figures(TFormCanComport& form)
{
    return form.Modes()->Quantities()->Figures();
}

double Remaining(TFormCanComport& form)
{
    TCalculatedQuantities* q = form.Modes()->Quantities();
    return q ? q->TankRemaining() : -1;
}

// The pilot touches the tank gauge of "Run Gate", enters the fill and saves it.
void FillTank(test::WindowWithSim& w, double litres)
{
    TFormCanComport& form = w.Form();
    QTest::mousePress(Find<QProgressBar>(form, "bsGaugeTankRunGate"), Qt::LeftButton);
    ASSERT_EQ(pgTankLevel, form.PageControl()->currentIndex());
    EXPECT_FALSE(Find<QPushButton>(form, "bsButtonUsePresentAsCapacity")->isVisible())
        << "the fire gate's capacity is its preset's";
    EXPECT_EQ("Use Present Quantity as Tank Capactiy",
              Find<QPushButton>(form, "bsButtonUsePresentAsCapacity")->text().toStdString());
    test::TEntrySeen seen;
    test::AnswerEntry(litres, seen);
    Click(form, "bsButtonTankFilledTo");
    EXPECT_TRUE(seen.opened);
    EXPECT_EQ("Tank Filled To:", seen.title);
    EXPECT_EQ(Format("%.0f L", litres), Find<QPushButton>(form, "bsButtonTankFilledTo")->text().toStdString());
    Click(form, "bsButtonSaveAsFill");
    ASSERT_EQ(pgRunGate, form.PageControl()->currentIndex());
    EXPECT_DOUBLE_EQ(litres, Remaining(form));
    // Per mille of the preset's full tank, 528 US gallons = 1998.70 L.
    auto* gauge = Find<QProgressBar>(form, "bsGaugeTankRunGate");
    EXPECT_EQ(static_cast<int>(std::lround(litres / 1998.6974 * 1000)), gauge->value());
    EXPECT_EQ(Format("%.0f Litres", litres), gauge->format().toStdString());
}

struct TDropCase {
    const char* name;
    bool split;
};

class FireGateDrop : public ::testing::TestWithParam<TDropCase> {};

TEST_P(FireGateDrop, OpensForThePresentLevelStopsAtTheSplitAndEmptiesOnce)
{
    const bool split = GetParam().split;
    test::WindowWithSim w(FireGate(), pmFireGate);
    ASSERT_TRUE(w.Ready()) << w.Why();
    TFormCanComport& form = w.Open();
    ASSERT_TRUE(test::ReachPage(w, pgRunGate));
    ASSERT_TRUE(w.ServeUntil([&] { return form.Modes()->Quantities() && form.Modes()->Preset(); }, 20000));

    FillTank(w, 1500);

    if (split) {
        Click(form, "bsButtonSplitRunGate");
        ASSERT_EQ(pgTankSplits, form.PageControl()->currentIndex());
        EXPECT_TRUE(Find<QPushButton>(form, "bsButtonNoSplit")->isChecked());
        Click(form, "bsButtonSplitHalf");
        // 1500 L × 10000 / (20370 L/ha × 15.24 m) = 48.32 m, 0.783 s at 61.73 m/s; halved.
        EXPECT_EQ("Split Type: Load Split in Half.", Find<QLabel>(form, "LabelSplitType")->text().toStdString());
        EXPECT_EQ("Length of Drop: 24", Find<QLabel>(form, "LabelSplitLength")->text().toStdString());
        EXPECT_EQ("Anticipated Time per Drop: 0.4s", Find<QLabel>(form, "LabelSplitTime")->text().toStdString());
        Click(form, "bsButtonSaveSplit");
        ASSERT_EQ(pgRunGate, form.PageControl()->currentIndex());
        EXPECT_EQ("Split in Half", Find<QLabel>(form, "LabelSplitTypeRunGate")->text().toStdString());
        EXPECT_EQ(1u, form.TankPages()->SplitMarkers().size());
        EXPECT_EQ(split_half, form.TankPages()->Tank().SplitType());
    }
    const size_t logStart = Logs(w).size();

    // The gate is held nearly shut while the first opening is read: the level
    // is still the 50 cm of the fill.
    ASSERT_EQ("OK board 0 speed 5", w.Sim().Command("board 0 speed 5"));
    ASSERT_EQ("OK board 0 pilot on", w.Sim().Command("board 0 pilot on"));
    int last = -1;
    EXPECT_TRUE(w.ServeUntil([&] { return (last = w.SimSetPoint()) > kSealed; }, 10000));
    EXPECT_NEAR(kSetPointAt1500Litres, last, 1) << "not the " << kSetPointAtLevelZero << " of an empty model";
    // A gate that travels its 800 counts in the model's 0.6 s to full open.
    ASSERT_EQ("OK board 0 speed 1333", w.Sim().Command("board 0 speed 1333"));
    if (split) {
        ASSERT_TRUE(w.ServeUntil([&] { return TankState(form) == tks_Stopped_SplitOne; }, 20000))
            << "state " << int(TankState(form)) << ", " << Remaining(form) << " L left";
        const std::string log = Logs(w).substr(logStart);
        const auto stops = Lines(log, "Split Stop at ");
        ASSERT_EQ(1u, stops.size()) << log;
        std::smatch m;
        const std::regex number(R"(Split Stop at (-?\d+) < = (-?\d+))");
        ASSERT_TRUE(std::regex_search(stops[0], m, number)) << stops[0];
        const int at = std::atoi(m[1].str().c_str());
        const int limit = std::atoi(m[2].str().c_str());
        EXPECT_LE(at, limit);
        EXPECT_GE(limit, 750) << "half the load plus what flows while the gate closes";
        EXPECT_GT(Remaining(form), 0);
        EXPECT_TRUE(w.ServeUntil([&] { return w.SimSetPoint() == kSealed; }, 5000)) << "flow blocked: sealed";
        EXPECT_TRUE(w.ServeUntil(
            [&] { return Find<QLabel>(form, "LabelSplitTimesRunGate")->text().startsWith("Split: "); }, 5000));
        // Held on: nothing more until the pilot presses again.
        const double held = Remaining(form);
        w.Serve(300);
        EXPECT_EQ(tks_Stopped_SplitOne, TankState(form));
        EXPECT_DOUBLE_EQ(held, Remaining(form));
        ASSERT_EQ("OK board 0 pilot off", w.Sim().Command("board 0 pilot off"));
        ASSERT_TRUE(w.ServeUntil([&] { return !form.Modes()->State().pilotSwitch[0]; }, 5000));
        ASSERT_EQ("OK board 0 pilot on", w.Sim().Command("board 0 pilot on"));
    }
    ASSERT_TRUE(w.ServeUntil([&] { return TankState(form) == tks_empty; }, 30000))
        << "state " << int(TankState(form)) << ", " << Remaining(form) << " L left";
    w.Serve(500); // the switch stays on over the empty tank

    const std::string log = Logs(w).substr(logStart);
    EXPECT_GE(Count(log, "Pilot Switch Activated"), 1);
    EXPECT_EQ(split ? 2 : 1, Count(log, "Firegate Iteration Activated")) << log;
    const std::string last_part = After(log, "Firegate Iteration Activated");
    EXPECT_EQ(1, Count(last_part, "Firegate Iteration De-Activated")) << "an empty tank switches the model off once";
    // The tank quantity of the trace never rises during the drop.
    double previous = 1e9;
    const auto trace = Lines(log, "Q:");
    EXPECT_GE(trace.size(), 2u);
    for (const auto& line : trace) {
        const double q = std::atof(line.c_str() + line.find("Q:") + 2);
        EXPECT_LE(q, previous) << line;
        previous = q;
    }
    EXPECT_LT(Remaining(form), 1.5);
    // The tank's figures were written as they changed.
    TMemIniFile settings(w.Home().File("LastSelectedPreset.ini"));
    EXPECT_NEAR(1500, settings.ReadFloat("Controller Settings for Mode:0", "PresentFullTankQuantity", 0), 1e-9);
    EXPECT_GT(settings.ReadFloat("Controller Settings for Mode:0", "PresentTankDispersed", 0), 0);
}

INSTANTIATE_TEST_SUITE_P(WholeAndHalf, FireGateDrop,
                         ::testing::Values(TDropCase{"NotSplit", false}, TDropCase{"SplitInHalf", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A dual fire gate: each board reports a pilot switch. Both on start the drop;
// either let go closes both doors.
TEST(FireGateDual, BothSwitchesStartTheDropAndOneReleaseClosesBoth)
{
    // A slow gate keeps the drop going while the doors are watched.
    test::WindowWithSim w(FireGate(2, {"--gate-speed", "100"}), pmFireGate);
    ASSERT_TRUE(w.Ready()) << w.Why();
    TFormCanComport& form = w.Open();
    ASSERT_TRUE(test::ReachPage(w, pgRunGate));
    ASSERT_TRUE(w.ServeUntil([&] { return form.Modes()->Quantities() && form.Modes()->Preset(); }, 20000));
    FillTank(w, 1500);

    ASSERT_EQ("OK board * pilot on", w.Sim().Command("board * pilot on"));
    ASSERT_TRUE(w.ServeUntil([&] { return TankState(form) == tks_dropping_SplitZero; }, 10000))
        << "state " << int(TankState(form));
    EXPECT_TRUE(form.TankPages()->Tank().DropRequested(1));
    EXPECT_TRUE(form.TankPages()->Tank().DropRequested(2));
    int left = -1, right = -1;
    ASSERT_TRUE(w.ServeUntil(
        [&] {
            left = test::SimField(w, 1, "position");
            right = test::SimField(w, 2, "position");
            return left > kSealed + 50 && right > kSealed + 50;
        },
        10000))
        << left << " " << right;
    ASSERT_GT(Remaining(form), 0);

    ASSERT_EQ("OK board 2 pilot off", w.Sim().Command("board 2 pilot off"));
    EXPECT_TRUE(w.ServeUntil([&] { return form.Modes()->State().flowBlocked; }, 5000));
    EXPECT_TRUE(w.ServeUntil([&] { return w.SimSetPoint(1) == kSealed && w.SimSetPoint(2) == kSealed; }, 5000))
        << "left " << w.SimSetPoint(1) << ", right " << w.SimSetPoint(2);
    EXPECT_TRUE(w.ServeUntil([&] { return TankState(form) == tks_Stopped_SplitZero; }, 20000))
        << "state " << int(TankState(form));

    // Both on again: the drop goes on.
    const double remaining = Remaining(form);
    ASSERT_EQ("OK board 2 pilot on", w.Sim().Command("board 2 pilot on"));
    EXPECT_TRUE(w.ServeUntil([&] { return TankState(form) == tks_dropping_SplitZero; }, 5000));
    EXPECT_TRUE(w.ServeUntil([&] { return Remaining(form) < remaining; }, 10000));
}

// The doors of a dual gate on the dry page: a touch on a door's image holds
// that door at its closed position while the other follows the rate; a second
// touch lets it open again.
TEST(DryDoors, ATouchOnADoorImageHoldsThatDoorClosed)
{
    test::WindowWithSim w({"--link", "usbcan", "--port", "2", "--boards", "2", "--status-rate", "10", "--run",
                           "board * armed on", "--run", "board * cancontrol on", "--run", "board * pilot on"},
                          pmDryMaterial);
    ASSERT_TRUE(w.Ready()) << w.Why();
    TFormCanComport& form = w.Open();
    ASSERT_TRUE(test::ReachPage(w, pgRunDryMaterial));
    auto* left = Find<QPushButton>(form, "ImageLeftDoor");
    auto* right = Find<QPushButton>(form, "ImageRightDoor");
    ASSERT_TRUE(w.ServeUntil([&] { return left->isVisible() && right->isVisible(); }, 10000));
    constexpr int kDryZero = 150;
    ASSERT_TRUE(w.ServeUntil([&] { return w.SimSetPoint(1) > kDryZero + 50 && w.SimSetPoint(2) > kDryZero + 50; },
                             20000))
        << w.SimSetPoint(1) << " " << w.SimSetPoint(2);
    const int open = w.SimSetPoint(2);

    QTest::mouseClick(left, Qt::LeftButton);
    EXPECT_EQ("Left Door: HELD CLOSED", left->text().toStdString());
    EXPECT_EQ("Right Door: OPEN", right->text().toStdString());
    EXPECT_TRUE(w.ServeUntil([&] { return w.SimSetPoint(1) <= kDryZero; }, 5000)) << w.SimSetPoint(1);
    w.Serve(300);
    EXPECT_NEAR(open, w.SimSetPoint(2), 2) << "the right door keeps the rate";

    QTest::mouseClick(left, Qt::LeftButton);
    EXPECT_EQ("Left Door: OPEN", left->text().toStdString());
    EXPECT_TRUE(w.ServeUntil([&] { return w.SimSetPoint(1) > kDryZero + 50; }, 5000)) << w.SimSetPoint(1);

    // Both doors held: the switch stays on, yet neither material nor area counts.
    const double spreading = Figures(form).presentTankDispersed;
    EXPECT_TRUE(w.ServeUntil([&] { return Figures(form).presentTankDispersed > spreading; }, 5000));
    QTest::mouseClick(left, Qt::LeftButton);
    QTest::mouseClick(right, Qt::LeftButton);
    EXPECT_EQ("Right Door: HELD CLOSED", right->text().toStdString());
    EXPECT_TRUE(w.ServeUntil([&] { return w.SimSetPoint(1) <= kDryZero && w.SimSetPoint(2) <= kDryZero; }, 5000));
    w.Serve(100);
    const double amount = Figures(form).presentTankDispersed;
    const double area = Figures(form).normalArea;
    w.Serve(500);
    EXPECT_EQ(amount, Figures(form).presentTankDispersed);
    EXPECT_EQ(area, Figures(form).normalArea);
}

// The dry tank page: a touch on the dry page's tank gauge opens it on the
// present load (Urea's 1600 kg tank holding 600 of a 1000 kg load); "Set To
// Full Capacity" and "Cancel" leave the load as it was; a 1200 kg fill made
// the tank's capacity is written to the preset and fills the gauge.
TEST(DryTankPage, FullCapacityCancelAndThePresentQuantityAsCapacity)
{
    test::WindowWithSim w({"--link", "usbcan", "--port", "2", "--status-rate", "10", "--run", "board 0 armed on", "--run",
                           "board 0 cancontrol on"},
                          pmDryMaterial);
    ASSERT_TRUE(w.Ready()) << w.Why();
    {
        TMemIniFile settings(w.Home().File("LastSelectedPreset.ini"));
        settings.WriteString("Controller Settings for Mode:1", "PresentFullTankQuantity", "1000.00");
        settings.WriteString("Controller Settings for Mode:1", "PresentTankDispersed", "400");
        settings.UpdateFile();
    }
    TFormCanComport& form = w.Open();
    ASSERT_TRUE(test::ReachPage(w, pgRunDryMaterial));
    ASSERT_TRUE(w.ServeUntil(
        [&] {
            TCalculatedQuantities* q = form.Modes()->Quantities();
            return q && form.Modes()->Preset() && q->Figures().restored;
        },
        20000));
    auto* gauge = Find<QProgressBar>(form, "bsGaugeTankDry");
    ASSERT_TRUE(w.ServeUntil([&] { return gauge->value() == 375; }, 5000)) << gauge->value();
    auto text = [&](const char* name) { return Find<QWidget>(form, name)->property("text").toString().toStdString(); };

    QTest::mousePress(gauge, Qt::LeftButton);
    ASSERT_EQ(pgTankLevel, form.PageControl()->currentIndex());
    EXPECT_TRUE(Find<QPushButton>(form, "bsButtonUsePresentAsCapacity")->isVisible());
    EXPECT_EQ("1000 kg", text("bsButtonTankFilledTo"));
    EXPECT_EQ("1600 kg", text("LabelTankCapacity"));
    EXPECT_EQ("600 kg", text("LabelTankRemaining"));
    Click(form, "bsButtonSetToFullCapacity");
    EXPECT_EQ("1600 kg", text("bsButtonTankFilledTo"));
    EXPECT_EQ("1600 kg", text("LabelTankRemaining"));
    Click(form, "bsButtonCancelTankLevel");
    ASSERT_EQ(pgRunDryMaterial, form.PageControl()->currentIndex());
    EXPECT_EQ(1000, Figures(form).presentFullTank);
    EXPECT_EQ(400, Figures(form).presentTankDispersed);
    EXPECT_EQ(375, gauge->value());

    QTest::mousePress(gauge, Qt::LeftButton);
    ASSERT_EQ(pgTankLevel, form.PageControl()->currentIndex());
    test::TEntrySeen seen;
    test::AnswerEntry(1200, seen);
    Click(form, "bsButtonTankFilledTo");
    ASSERT_TRUE(seen.opened);
    EXPECT_EQ("Tank Filled To:", seen.title);
    Click(form, "bsButtonUsePresentAsCapacity");
    EXPECT_EQ("1200 kg", text("LabelTankCapacity"));
    EXPECT_NEAR(1200, TMemIniFile(w.Home().File("DryMaterialPresets.ini")).ReadFloat("Urea CONSTANTS", "PresetFullTank", 0),
                1e-3);
    Click(form, "bsButtonSaveAsFill");
    ASSERT_EQ(pgRunDryMaterial, form.PageControl()->currentIndex());
    EXPECT_EQ(1200, Figures(form).presentFullTank);
    EXPECT_EQ(0, Figures(form).presentTankDispersed);
    EXPECT_EQ(1000, gauge->value());
    EXPECT_EQ(0, Figures(form).loadCount) << "a load that was not used up is no load";
    EXPECT_EQ("1200.00", TMemIniFile(w.Home().File("LastSelectedPreset.ini"))
                             .ReadString("Controller Settings for Mode:1", "PresentFullTankQuantity", ""));
}

// Foaming on the "Foaming" sheet: the pump goes on through the controller,
// the progress counts only while a board reports the foam out, and the pump is
// off again after a fill.
TEST(FireGateFoaming, StartsThePumpCountsOnlyWhileFoamIsOutAndAFillStopsIt)
{
    test::WindowWithSim w(FireGate(1, {"--run", "board 0 foamfault on"}), pmFireGate);
    ASSERT_TRUE(w.Ready()) << w.Why();
    TFormCanComport& form = w.Open();
    ASSERT_TRUE(test::ReachPage(w, pgRunGate));
    ASSERT_TRUE(w.ServeUntil([&] { return form.Modes()->Quantities() && form.Modes()->Preset(); }, 20000));
    FillTank(w, 1600);

    Click(form, "bsButtonNotFoamed");
    ASSERT_EQ(3, Find<QTabWidget>(form, "bsPageControlRunGate")->currentIndex());
    test::TEntrySeen seen;
    test::AnswerEntry(2, seen);
    Click(form, "bsButtonFoamFraction");
    EXPECT_EQ("Foam as a fraction of Full Tank", seen.title);
    EXPECT_EQ("2%", Find<QPushButton>(form, "bsButtonFoamFraction")->text().toStdString());
    // 2 % of 1600 L at the default 0.16 L/s.
    EXPECT_DOUBLE_EQ(200, form.TankPages()->Foaming().FoamTimeSeconds());

    Click(form, "bsButtonStartFoaming");
    EXPECT_EQ("FOAMING IN PROGRESS", Find<QPushButton>(form, "bsButtonNotFoamed")->text().toStdString());
    EXPECT_EQ("Cancel Foaming", Find<QPushButton>(form, "bsButtonStartFoaming")->text().toStdString());
    EXPECT_TRUE(Find<QPushButton>(form, "bsButtonResumeFoaming")->isVisible());
    // The board ignores the foam bit: two timer ticks, no progress.
    w.Serve(2500);
    EXPECT_DOUBLE_EQ(0, form.TankPages()->Foaming().FractionDone());
    ASSERT_EQ("OK board 0 foamfault off", w.Sim().Command("board 0 foamfault off"));
    // Pause and resume: the foam command goes out again, and is taken now.
    Click(form, "bsButtonResumeFoaming");
    EXPECT_EQ("FOAMING PAUSED", Find<QPushButton>(form, "bsButtonNotFoamed")->text().toStdString());
    EXPECT_EQ("Resume Foaming", Find<QPushButton>(form, "bsButtonResumeFoaming")->text().toStdString());
    Click(form, "bsButtonResumeFoaming");
    ASSERT_TRUE(w.ServeUntil([&] { return FoamOut(w); }, 5000));
    EXPECT_TRUE(w.ServeUntil([&] { return form.TankPages()->Foaming().FractionDone() > 0; }, 5000));

    // A fill switches the pump off.
    FillTank(w, 1600);
    EXPECT_EQ(fs_NotFoamed, form.TankPages()->Foaming().State());
    EXPECT_TRUE(w.ServeUntil([&] { return !FoamOut(w); }, 5000));
    EXPECT_EQ("NOT FOAMED", Find<QPushButton>(form, "bsButtonNotFoamed")->text().toStdString());
}

// The fire gate's own foaming settings, read from its section at the mode's
// set-up: the pump's flow sets the foam time, and "FoamOnInactive" keeps the
// "Not Foamed" button disabled while no board has the foam out.
TEST(FireGateFoaming, ThePumpFlowAndFoamOnInactiveComeFromTheSettingsFile)
{
    test::WindowWithSim w(FireGate(), pmFireGate);
    ASSERT_TRUE(w.Ready()) << w.Why();
    {
        TMemIniFile ini(w.Home().File("LastSelectedPreset.ini"));
        ini.WriteString("Controller Settings for Mode:0", "FOAMING_PUMP_FLOWRATE", "0.4");
        ini.WriteString("Controller Settings for Mode:0", "FoamOnInactive", "1");
        ini.UpdateFile();
    }
    TFormCanComport& form = w.Open();
    ASSERT_TRUE(test::ReachPage(w, pgRunGate));
    ASSERT_TRUE(w.ServeUntil([&] { return form.Modes()->Quantities() && form.Modes()->Preset(); }, 20000));
    FillTank(w, 1600);
    EXPECT_FALSE(Find<QPushButton>(form, "bsButtonNotFoamed")->isEnabled());

    Find<QTabWidget>(form, "bsPageControlRunGate")->setCurrentIndex(3);
    test::TEntrySeen seen;
    test::AnswerEntry(2, seen);
    Click(form, "bsButtonFoamFraction");
    // 2 % of 1600 L at 0.4 L/s.
    EXPECT_DOUBLE_EQ(80, form.TankPages()->Foaming().FoamTimeSeconds());
}

// The pump never runs on once the pilot leaves flight: "Change System
// Settings" and the shutdown both switch it off on the board.
struct TLeaveCase {
    const char* name;
    bool shutDown;
};

class FoamPumpOff : public ::testing::TestWithParam<TLeaveCase> {};

TEST_P(FoamPumpOff, WhenThePilotLeavesFlight)
{
    test::WindowWithSim w(FireGate(), pmFireGate);
    ASSERT_TRUE(w.Ready()) << w.Why();
    TFormCanComport& form = w.Open();
    ASSERT_TRUE(test::ReachPage(w, pgRunGate));
    ASSERT_TRUE(w.ServeUntil([&] { return form.Modes()->Quantities() && form.Modes()->Preset(); }, 20000));
    FillTank(w, 1600);
    Click(form, "bsButtonNotFoamed");
    Click(form, "bsButtonStartFoaming");
    ASSERT_EQ(fs_Foaming, form.TankPages()->Foaming().State());
    ASSERT_TRUE(w.ServeUntil([&] { return FoamOut(w); }, 5000)) << "the board has the foam out";

    if (GetParam().shutDown) {
        form.ShutdownPath();
    } else {
        Find<QTabWidget>(form, "bsPageControlRunGate")->setCurrentIndex(1);
        Click(form, "bsButtonChangeSystemSettingsRunGate");
        EXPECT_NE(pgRunGate, form.PageControl()->currentIndex());
    }
    EXPECT_EQ(fs_NotFoamed, form.TankPages()->Foaming().State());
    EXPECT_TRUE(w.ServeUntil([&] { return !FoamOut(w); }, 5000)) << "the pump is still on";
}

INSTANTIATE_TEST_SUITE_P(Leaving, FoamPumpOff,
                         ::testing::Values(TLeaveCase{"ChangeSystemSettings", false}, TLeaveCase{"ShutDown", true}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace orv
