// The opening-distance calibration and the dial matching without a window:
// a device model with one board, the mode's calculated quantities over a
// folder with a calibration, and the installer's measurements.
#include "control/CalculatedQuantities.h"
#include "device/DeviceModel.h"
#include "device/Messages.h"
#include "nav/GPSClock.h"
#include "platform/fake/FakeTimeSource.h"
#include "setup/DialMatching.h"
#include "setup/OpeningCalibration.h"
#include "store/Format.h"
#include "store/IniFile.h"
#include "tests/device/FakeControllerLink.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>

namespace orv {
namespace {

// 10 cm at full opening, a straight curve.
const char* const kDigital = "[CONSTANTS]\nLENGTH UNITS=1\nMAX_OPENING_1=10\nMAX_OPENING_2=10\n"
                             "[RELATIVE_DIGITAL_TO_RELATIVE_PHYSICAL_OPENING_1]\n0.00000=0.0000\n1.00000=1.0000\n";
const char* const kDial = "[CONSTANTS]\nLENGTH UNITS=1\n"
                          "[DialToOpening_1]\n0.0=0.0000\n5.0=0.5000\n10.0=1.0000\n15.0=1.5000\n20.0=2.0000\n"
                          "[DialToOpening_3]\n0.0=0.0000\n5.0=0.7000\n10.0=1.4000\n15.0=2.1000\n20.0=2.8000\n";

struct Bench {
    FakeTimeSource clockSource;
    test::TempDir dir;
    TDeviceModel model;
    test::FakeControllerLink link;
    TDisplayUnits units;
    std::unique_ptr<TCalculatedQuantities> q;
    TGateTableHost host;
    int mode = 1;
    bool applied = true;
    double percent = 0;
    std::vector<std::string> messages;

    Bench()
    {
        TGPSClock::Install(clockSource);
        dir.Write("RelativeDigitalToPhysical.ini", kDigital);
        dir.Write("DialToOpening.ini", kDial);
        units.length = 1;
        model.SetControllerLink(&link);
        auto& s = model.MutableState();
        s.boardsPresent = BoardBit(0);
        s.boards[0].status.flags = sfUnderCanControl | sfArmed | sfPilotSwitchOn;
        s.boards[0].status.pilotSwitch = true;
        s.boards[0].config.maximumOpen = 900;
        s.boards[0].config.minimumOpen = 100;
        s.boards[0].zeroPosition = 100;
        s.boards[0].dryZeroPosition = 150;
        MakeQuantities();
        host.deviceModel = [this]() -> TDeviceModel* { return &model; };
        host.quantities = [this] { return q.get(); };
        host.primaryMode = [this] { return mode; };
        host.iniDirectory = [this] { return dir.Path(); };
        host.settingsApplied = [this](int) { return applied; };
        host.openingPercent = [this](int) { return percent; };
        host.units = [this]() -> const TDisplayUnits& { return units; };
        host.message = [this](const std::string& m) { messages.push_back(m); };
    }
    ~Bench()
    {
        q.reset();
        TGPSClock::Uninstall();
    }
    void MakeQuantities() { q = std::make_unique<TCalculatedQuantities>(uint8_t(mode), dir.Path(), units); }
    // The distance the mode's curve predicts for a percent opening, m.
    double Predicted(double p)
    {
        EXPECT_TRUE(q->SetOpeningFromDigital(p));
        return q->OpeningDistance();
    }
};

TEST(OpeningCalibration, TheActualOpeningIsTakenInInchesOrCentimetres)
{
    const struct {
        const char* text;
        bool metric;
        bool taken;
        double metres;
    } cases[] = {
        {"2.54", true, true, 0.0254},
        {"1", false, true, 0.0254},
        {" 12.5 ", true, true, 0.125},
        {"0", true, true, 0},
        {"-1", true, false, 0},
        {"abc", false, false, 0},
        {"", true, false, 0},
        {"nan", true, false, 0},
    };
    for (const auto& c : cases) {
        double metres = -7;
        EXPECT_EQ(c.taken, TOpeningCalibration::ActualMetres(c.text, c.metric, metres)) << c.text;
        if (c.taken)
            EXPECT_NEAR(c.metres, metres, 1e-12) << c.text;
    }
}

// The whole walk: 95 % first, down to closed, one measurement changed, and
// the curve stored in centimetres (the working table is in metres).
TEST(OpeningCalibration, WalksThe13PointsFromTheTopAndStoresTheCurveInCentimetres)
{
    Bench b;
    TOpeningCalibration cal(b.host);
    cal.Show();
    EXPECT_EQ(95, cal.View().percent);
    EXPECT_TRUE(cal.View().acceptEnabled);
    EXPECT_TRUE(cal.View().metric);
    ASSERT_TRUE(cal.View().predicted);
    EXPECT_NEAR(0.095, *cal.View().predicted, 1e-6);
    // Dry mode: from the dry zero 150 to the maximum 900; 862.5 rounds to even.
    EXPECT_EQ(862, b.model.CommandedPosition(0));

    // The installer measures 12 cm at 95 % and 1 cm at 5 %; the rest as predicted.
    cal.ChangePrediction("12");
    EXPECT_NEAR(0.12, *cal.View().predicted, 1e-12);
    std::vector<int> seen{cal.View().percent};
    std::vector<int> commanded{b.model.CommandedPosition(0)};
    while (cal.View().percent > 0) {
        cal.Accept();
        seen.push_back(cal.View().percent);
        commanded.push_back(b.model.CommandedPosition(0));
        if (cal.View().percent == 5)
            cal.ChangePrediction("1");
    }
    EXPECT_EQ((std::vector<int>{95, 75, 60, 50, 40, 35, 30, 25, 20, 15, 10, 5, 0}), seen);
    EXPECT_EQ(712, commanded[1]);  // 150 + 0.75 × 750 = 712.5, halves to even
    EXPECT_EQ(150, commanded.back()); // closed: the dry zero
    EXPECT_TRUE(b.messages.empty());
    EXPECT_TRUE(cal.View().status.empty());

    cal.Accept();
    EXPECT_EQ("Settings Completed", cal.View().status);
    EXPECT_FALSE(cal.View().acceptEnabled);
    EXPECT_TRUE(cal.Table().Empty());
    // Stored in cm: 12 cm at 95 %, so 100 % extrapolates from 75 % (7.5 cm).
    TMemIniFile file(b.dir.File("RelativeDigitalToPhysical.ini"));
    const double p100 = 12 + (12 - 7.5) * 5 / 20;
    EXPECT_NEAR(p100, file.ReadFloat("CONSTANTS", "MAX_OPENING_1", 0), 1e-4);
    EXPECT_EQ(Format("%.4F", 12 / p100), file.ReadString("RELATIVE_DIGITAL_TO_RELATIVE_PHYSICAL_OPENING_1", "0.95000", ""));
    // The quantities now predict what was measured.
    EXPECT_NEAR(0.12, b.Predicted(95), 1e-4);
    EXPECT_NEAR(0.01, b.Predicted(5), 1e-4);
    EXPECT_NEAR(0.05, b.Predicted(50), 1e-4);
    // ... and so does the next mode's set of quantities, read from the file.
    b.MakeQuantities();
    EXPECT_NEAR(0.12, b.Predicted(95), 1e-4);

    // A further touch does nothing once the curve is stored.
    cal.Accept();
    EXPECT_EQ("Settings Completed", cal.View().status);
}

TEST(OpeningCalibration, ABadActualOpeningIsMarkedAndChangesNothing)
{
    Bench b;
    TOpeningCalibration cal(b.host);
    cal.Show();
    const double before = cal.Table()[12].Y;
    for (const char* bad : {"-0.5", "twelve"}) {
        cal.ChangePrediction(bad);
        EXPECT_TRUE(cal.View().actualRefused) << bad;
        EXPECT_EQ(before, cal.Table()[12].Y) << bad;
        cal.ActualEdited();
        EXPECT_FALSE(cal.View().actualRefused) << bad;
    }
    // In inches a measurement of 4 is 10.16 cm.
    b.units.length = 0;
    cal.Show();
    EXPECT_FALSE(cal.View().metric);
    cal.ChangePrediction("4");
    EXPECT_NEAR(0.1016, cal.Table()[12].Y, 1e-12);
}

TEST(OpeningCalibration, WithoutItsSettingsAppliedTheBoardIsNotMovedAndNothingIsMeasured)
{
    Bench b;
    b.applied = false;
    TOpeningCalibration cal(b.host);
    const int commanded = b.model.CommandedPosition(0);
    cal.Show();
    EXPECT_EQ(95, cal.View().percent);
    EXPECT_EQ("Controller Settings not applied!", cal.View().status);
    EXPECT_EQ(commanded, b.model.CommandedPosition(0));
    EXPECT_TRUE(b.link.sent.empty());
    cal.ChangePrediction("30");
    EXPECT_NE(0.3, cal.Table()[12].Y);
    // Accept tries the same point again rather than passing it by.
    cal.Accept();
    EXPECT_EQ(95, cal.View().percent);
    b.applied = true;
    cal.Accept();
    EXPECT_EQ(95, cal.View().percent);
    EXPECT_TRUE(cal.View().status.empty());
    EXPECT_EQ(862, b.model.CommandedPosition(0));
    cal.Accept();
    EXPECT_EQ(75, cal.View().percent);
}

// "Settings Completed" only for a curve that is on disk; otherwise the
// installer is told, and a second touch tries again with nothing lost.
TEST(OpeningCalibration, AFailedSaveKeepsTheMeasurementsForASecondTry)
{
    Bench b;
    TOpeningCalibration cal(b.host);
    cal.Show();
    cal.ChangePrediction("12");
    while (cal.View().percent > 0)
        cal.Accept();
    // The file's place is taken by a folder, so no file can replace it.
    const std::filesystem::path file = b.dir.File("RelativeDigitalToPhysical.ini");
    const std::filesystem::path aside = b.dir.File("kept.ini");
    std::filesystem::rename(file, aside);
    std::filesystem::create_directories(file / "inside");
    cal.Accept();
    EXPECT_NE("Settings Completed", cal.View().status);
    EXPECT_NE(std::string::npos, cal.View().status.find("NOT saved")) << cal.View().status;
    ASSERT_EQ(1u, b.messages.size());
    EXPECT_NE(std::string::npos, b.messages[0].find("The opening distances were NOT saved")) << b.messages[0];
    EXPECT_TRUE(cal.View().acceptEnabled);
    EXPECT_EQ(0, cal.View().percent);
    EXPECT_NEAR(0.12, cal.Table()[12].Y, 1e-12);
    EXPECT_NEAR(0.1, b.Predicted(100), 1e-6); // the quantities keep the old curve

    std::filesystem::remove_all(file);
    std::filesystem::rename(aside, file);
    cal.Accept();
    EXPECT_EQ("Settings Completed", cal.View().status);
    EXPECT_NEAR(0.12, b.Predicted(95), 1e-4);
}

TEST(OpeningCalibration, PointsNobodyMeasuredOrPredictedAreNotStored)
{
    Bench b;
    b.dir.Write("RelativeDigitalToPhysical.ini", "");
    b.MakeQuantities();
    TOpeningCalibration cal(b.host);
    cal.Show();
    EXPECT_FALSE(cal.View().predicted);
    cal.ChangePrediction("12");
    while (cal.View().percent > 0)
        cal.Accept();
    cal.Accept();
    EXPECT_NE("Settings Completed", cal.View().status);
    ASSERT_EQ(1u, b.messages.size());
    EXPECT_NE(std::string::npos, b.messages[0].find("the opening at 0 % is not known")) << b.messages[0];
    EXPECT_EQ("", b.dir.Read("RelativeDigitalToPhysical.ini"));
}

TEST(DialMatching, DistancesAreWrittenInCentimetresOrInches)
{
    std::array<double, TDialMatching::kDials> d;
    d.fill(-1.0);
    d[0] = 0;
    d[5] = 0.0254;
    d[19] = 0.1;
    using Lines = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ((Lines{{"0.0", "0.0000"}, {"25.0", "2.5400"}, {"95.0", "10.0000"}}), TDialMatching::SectionLines(d, true));
    EXPECT_EQ((Lines{{"0.0", "0.0000"}, {"25.0", "1.0000"}, {"95.0", "3.9370"}}), TDialMatching::SectionLines(d, false));
}

TEST(DialMatching, SetMatchingTakesThePredictedOpeningOfTheGateAsItStands)
{
    Bench b;
    TDialMatching dial(b.host);
    b.percent = 40;
    dial.SetMatching(8);
    EXPECT_NEAR(0.04, dial.Distances()[8], 1e-6);
    EXPECT_EQ(1, dial.SetCount());

    // The pilot switch let go: nothing is taken.
    b.model.MutableState().boards[0].status.pilotSwitch = false;
    dial.SetMatching(9);
    b.model.MutableState().boards[0].status.pilotSwitch = true;
    // No curve to predict from.
    b.dir.Write("RelativeDigitalToPhysical.ini", "");
    b.MakeQuantities();
    dial.SetMatching(10);
    EXPECT_EQ((std::vector<std::string>{"The Gate Switch must be activated before and while this switch is pressed",
                  "The \"Percent opening vs Opening Distance\" hasn't been set yet"}),
        b.messages);
    EXPECT_EQ(1, dial.SetCount());
}

// The reader takes a table only with more than four lines, so fewer are
// refused with the entries kept; five replace the mode's section, leave the
// others alone and reach the quantities at once.
TEST(DialMatching, SavingNeedsFiveEntriesAndTheQuantitiesReadTheNewTable)
{
    Bench b;
    const double metres[] = {0.0, 0.0254, 0.05, 0.08, 0.11};
    TDialMatching dial(b.host);
    for (int n : {3, 4, 5}) {
        b.messages.clear();
        for (int i = 0; i < n; ++i) {
            b.percent = metres[i] * 1000; // 10 cm at 100 %
            dial.SetMatching(i * 2);
        }
        ASSERT_EQ(n, dial.SetCount());
        const bool saved = dial.Save();
        EXPECT_EQ(n == 5, saved) << n;
        if (n < 5) {
            EXPECT_EQ(std::vector<std::string>{"There are too few entries to set a meaningful table"}, b.messages) << n;
            EXPECT_EQ(kDial, b.dir.Read("DialToOpening.ini")) << n;
            EXPECT_EQ(n, dial.SetCount()) << n;
        }
    }
    EXPECT_TRUE(b.messages.empty());
    EXPECT_EQ(0, dial.SetCount());
    TMemIniFile file(b.dir.File("DialToOpening.ini"));
    EXPECT_EQ((std::vector<std::string>{"0.0=0.0000", "10.0=2.5400", "20.0=5.0000", "30.0=8.0000", "40.0=11.0000"}),
        file.ReadSectionValues("DialToOpening_1"));
    EXPECT_EQ("1.4000", file.ReadString("DialToOpening_3", "10.0", ""));
    ASSERT_EQ(5u, b.q->Calibration().DialToOpening().Length());
    EXPECT_NEAR(8.0, b.q->Calibration().DialToOpening().Interpolate(30), 1e-9);

    // In inches when the file says so.
    b.dir.Write("DialToOpening.ini", "[CONSTANTS]\nLENGTH UNITS=0\n");
    for (int i = 0; i < 5; ++i) {
        b.percent = metres[i] * 1000;
        dial.SetMatching(i);
    }
    ASSERT_TRUE(dial.Save());
    TMemIniFile inches(b.dir.File("DialToOpening.ini"));
    EXPECT_EQ("1.0000", inches.ReadString("DialToOpening_1", "5.0", ""));
    EXPECT_NEAR(2.54, b.q->Calibration().DialToOpening().Interpolate(5), 1e-9);
}

} // namespace
} // namespace orv
