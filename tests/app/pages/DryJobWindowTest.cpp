// A dry job in the real window against orvane-sim: the material and area a
// pilot spreads with the switch, the budget a kept job gives on start, and
// the job pages' "New Job".
#include "app/ModeController.h"
#include "app/pages/DryJobPages.h"
#include "control/CalculatedQuantities.h"
#include "device/OrvaneVEDOController.h"
#include "nav/GPSClock.h"
#include "platform/TimeSource.h"
#include "store/IniFile.h"
#include "store/Log.h"
#include "tests/app/pages/WindowPageSupport.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <QSlider>
#include <QPushButton>
#include <QThread>

#include <atomic>
#include <chrono>
#include <fstream>
#include <mutex>
#include <sstream>

namespace orv {
namespace {

using test::Click;
using test::Find;

constexpr const char* kSettings = "LastSelectedPreset.ini";
constexpr const char* kJobSection = "Controller Settings for Mode:1";

// The application clock of these tests: it runs with the real one until the
// test holds it, then moves only when the test moves it. A wait that pumps
// while it is held moves it by a millisecond a pump, so that no wait hangs.
class HeldClock final : public ITimeSource {
public:
    int64_t Ticks() override
    {
        std::lock_guard lock(fMutex);
        return fHeld ? fHeldAt : Real() + fOffset;
    }
    int64_t Frequency() override { return 1'000'000'000; }
    double WallClockNow() override { return fReal.WallClockNow(); }

    void Hold()
    {
        std::lock_guard lock(fMutex);
        if (!fHeld) {
            fHeldAt = Real() + fOffset;
            fHeld = true;
        }
    }
    void Release()
    {
        std::lock_guard lock(fMutex);
        if (fHeld) {
            fOffset = fHeldAt - Real();
            fHeld = false;
        }
    }
    void AdvanceMs(int64_t ms)
    {
        std::lock_guard lock(fMutex);
        if (fHeld)
            fHeldAt += ms * 1'000'000;
    }

private:
    int64_t Real() { return fReal.Ticks(); }

    SteadyTimeSource fReal;
    std::mutex fMutex;
    bool fHeld = false;
    int64_t fHeldAt = 0;
    int64_t fOffset = 0;
};

// Installs the clock for the whole life of the window (declared before it).
class ClockScope {
public:
    explicit ClockScope(HeldClock& clock) { TGPSClock::Install(clock); }
    ~ClockScope()
    {
        TGPSClock::SetPumpHook(nullptr);
        TGPSClock::Uninstall();
    }
};

// An armed gate under CAN control at port 2, the pilot switch off, and a
// GPS receiver at port 3 (an open GPS port is never restarted, and a
// restart's pause would wait for the held clock).
std::vector<std::string> ArmedGate()
{
    return {"--link", "usbcan", "--port", "2", "--status-rate", "10",
            "--run", "board 0 armed on", "--run", "board 0 cancontrol on",
            "--nav", "nmea", "--nav-port", "3", "--nav-baud", "4800", "--speed-profile", "const:60"};
}

bool SimOk(test::WindowWithSim& w, const std::string& command)
{
    return w.Sim().Command(command).rfind("OK", 0) == 0;
}

TAccountingFigures& Figures(TFormCanComport& form)
{
    return form.Modes()->Quantities()->Figures();
}

// The job restored for the dry mode on the run page.
bool JobReady(test::WindowWithSim& w)
{
    return test::ReachPage(w, pgRunDryMaterial) && w.ServeUntil(
                                                      [&] {
                                                          TCalculatedQuantities* q = w.Form().Modes()->Quantities();
                                                          return q && w.Form().Modes()->Preset() &&
                                                                 q->Figures().restored;
                                                      },
                                                      20000);
}

// The pilot switch as the window has read it, and a quantity tick since.
bool SwitchSeen(test::WindowWithSim& w, bool on)
{
    TFormCanComport& form = w.Form();
    if (!w.ServeUntil([&] { return form.DeviceModel()->PilotSwitchReported(0) == on; }, 5000))
        return false;
    const int64_t ticks = form.JobPages()->Dispersal().Ticks();
    return w.ServeUntil([&] { return form.JobPages()->Dispersal().Ticks() > ticks; }, 5000);
}

// The held clock moved on and one quantity tick run at the new time.
bool Step(test::WindowWithSim& w, HeldClock& clock, int ms)
{
    const int64_t ticks = w.Form().JobPages()->Dispersal().Ticks();
    clock.AdvanceMs(ms);
    return w.ServeUntil([&] { return w.Form().JobPages()->Dispersal().Ticks() > ticks; }, 5000);
}

// Urea of the factory presets: 150 kg/ha over a 22 m swath at the fixed
// speed of 60 m/s (no GPS speed in use): 150 × 22 × 60 / 10000 = 19.8 kg/s
// and 60 × 22 / 10000 = 0.132 ha/s. Ten seconds of the switch: 198 kg and
// 1.32 ha, out of the 800 kg the pilot said were left from the last job.
TEST(DryJobWindow, TheSwitchSpreadsFlowTimesTimeAndDisarmedNothing)
{
    HeldClock clock;
    ClockScope scope(clock);
    test::WindowWithSim w(ArmedGate(), pmDryMaterial);
    ASSERT_TRUE(w.Ready()) << w.Why();
    {
        TMemIniFile settings(w.Home().File(kSettings));
        settings.WriteString(kJobSection, "PresentFullTankQuantity", "1000.00");
        settings.WriteBool(kJobSection, "GPS_SPEED_CONTROL", false); // the preset's fixed speed
        settings.UpdateFile();
    }
    // Waits that pump while the clock is held move it on.
    TGPSClock::SetPumpHook([&clock] {
        clock.AdvanceMs(1);
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QThread::usleep(200);
        return false;
    });
    TFormCanComport& form = w.Open();
    ASSERT_TRUE(JobReady(w));

    // A first pass unparks the gate (the dry zero in use stays after it).
    ASSERT_TRUE(SimOk(w, "board 0 pilot on"));
    ASSERT_TRUE(w.ServeUntil([&] { return form.Modes()->DryZeroInUse() && Figures(form).presentTankDispersed > 0; },
                             10000));
    ASSERT_TRUE(SimOk(w, "board 0 pilot off"));
    ASSERT_TRUE(SwitchSeen(w, false));

    // "New Job" on "Adjust Job"; the tank still holds what the pass left.
    auto* sheets = Find<QTabWidget>(form, "bsPageControlRunDry");
    sheets->setCurrentIndex(dsAdjustJob);
    const double left = Figures(form).TankRemaining();
    Click(form, "bsButtonNewJob");
    ASSERT_EQ(dsConfirm, sheets->currentIndex());
    EXPECT_EQ("Are you SURE you want to zero everything and START a NEW JOB?",
              Find<QLabel>(form, "LabelConfirmQuestion")->text().toStdString());
    test::TEntrySeen seen;
    test::AnswerEntry(800, seen);
    Click(form, "bsButtonConfirmYes");
    ASSERT_TRUE(seen.opened);
    EXPECT_EQ("Tank Remaining Quantity from Last Job:", seen.title);
    EXPECT_NEAR(left, seen.start, 0.5); // in whole kilograms
    EXPECT_EQ(dsAdjustJob, sheets->currentIndex());
    EXPECT_EQ(0, Figures(form).presentTankDispersed);
    EXPECT_EQ(0, Figures(form).normalArea);
    EXPECT_EQ(800, Figures(form).presentFullTank);

    // The clock is held: the switch goes on, ten seconds pass in steps of
    // 100 ms, the switch goes off.
    clock.Hold();
    ASSERT_TRUE(SimOk(w, "board 0 pilot on"));
    ASSERT_TRUE(SwitchSeen(w, true));
    EXPECT_EQ(0, Figures(form).presentTankDispersed) << "no time has passed";
    for (int i = 0; i < 100; ++i)
        ASSERT_TRUE(Step(w, clock, 100)) << "step " << i;
    ASSERT_TRUE(SimOk(w, "board 0 pilot off"));
    ASSERT_TRUE(SwitchSeen(w, false));
    ASSERT_TRUE(Step(w, clock, 1000));
    EXPECT_NEAR(198.0, Figures(form).presentTankDispersed, 0.001);
    EXPECT_NEAR(1.32, Figures(form).normalArea, 1e-5);
    EXPECT_NEAR(1.32, Figures(form).areaThisLoad, 1e-5);
    EXPECT_NEAR(602.0, Figures(form).TankRemaining(), 0.001);
    EXPECT_EQ("0.2 Loads, 1.3 ha using 198 kg", Find<QLabel>(form, "LabelJobLoads")->text().toStdString())
        << "the job page follows";

    // Armed off with the switch on: nothing is spread, however long.
    ASSERT_TRUE(SimOk(w, "board 0 armed off"));
    ASSERT_TRUE(SimOk(w, "board 0 pilot on"));
    ASSERT_TRUE(w.ServeUntil([&] { return !(form.DeviceModel()->StatusFlags(0) & 0x0002); }, 5000));
    ASSERT_TRUE(SwitchSeen(w, true));
    for (int i = 0; i < 50; ++i)
        ASSERT_TRUE(Step(w, clock, 100));
    // Armed again, the time disarmed is not flown either.
    ASSERT_TRUE(SimOk(w, "board 0 armed on"));
    ASSERT_TRUE(w.ServeUntil([&] { return (form.DeviceModel()->StatusFlags(0) & 0x0002) != 0; }, 5000));
    ASSERT_TRUE(Step(w, clock, 0));
    EXPECT_NEAR(198.0, Figures(form).presentTankDispersed, 0.001);
    EXPECT_NEAR(1.32, Figures(form).normalArea, 1e-5);
    clock.Release();

    // Shut down: the job is on disk.
    ASSERT_TRUE(SimOk(w, "board 0 pilot off"));
    form.ShutdownPath();
    const TMemIniFile kept(w.Home().File(kSettings));
    EXPECT_EQ("198", kept.ReadString(kJobSection, "PresentTankDispersed", ""));
    EXPECT_EQ("1.32", kept.ReadString(kJobSection, "AreaCovered", ""));
    EXPECT_EQ("1.32", kept.ReadString(kJobSection, "AreaAppliedThisLoad", ""));
    EXPECT_EQ("800.00", kept.ReadString(kJobSection, "PresentFullTankQuantity", ""));
    EXPECT_EQ("0", kept.ReadString(kJobSection, "LoadCount", ""));
}

// "Refill" on the run page closes the load the pilot spread and, with
// "Auto Bump" checked, proposes the bump the load's real use asks for. A
// 200 kg load spread for 10 s at 19.8 kg/s: 198 kg by the flow, less the
// 200 ms the proposal allows for the gate's closing (3.96 kg): 194.04 of
// 200 kg, a bump of 0.9702, asked as "from 0% to -3%".
TEST(DryJobWindow, RefillClosesTheLoadAndProposesTheAutoBump)
{
    HeldClock clock;
    ClockScope scope(clock);
    test::WindowWithSim w(ArmedGate(), pmDryMaterial);
    ASSERT_TRUE(w.Ready()) << w.Why();
    {
        TMemIniFile settings(w.Home().File(kSettings));
        settings.WriteString(kJobSection, "PresentFullTankQuantity", "1000.00");
        settings.WriteBool(kJobSection, "GPS_SPEED_CONTROL", false);
        settings.UpdateFile();
    }
    TGPSClock::SetPumpHook([&clock] {
        clock.AdvanceMs(1);
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QThread::usleep(200);
        return false;
    });
    TFormCanComport& form = w.Open();
    ASSERT_TRUE(JobReady(w));
    ASSERT_TRUE(SimOk(w, "board 0 pilot on"));
    ASSERT_TRUE(w.ServeUntil([&] { return form.Modes()->DryZeroInUse() && Figures(form).presentTankDispersed > 0; },
                             10000));
    ASSERT_TRUE(SimOk(w, "board 0 pilot off"));
    ASSERT_TRUE(SwitchSeen(w, false));

    auto* sheets = Find<QTabWidget>(form, "bsPageControlRunDry");
    sheets->setCurrentIndex(dsCurrent);
    // The first refill: a full tank hardly used is no load yet.
    test::TEntrySeen seen;
    test::AnswerEntry(200, seen);
    Click(form, "bsButtonRefillRunDry");
    ASSERT_TRUE(seen.opened);
    EXPECT_EQ("Tank Filled To:", seen.title);
    EXPECT_NEAR(1000, seen.start, 0.5);
    EXPECT_EQ(200, Figures(form).presentFullTank);
    EXPECT_EQ(0, Figures(form).presentTankDispersed);
    EXPECT_EQ(0, Figures(form).loadCount);
    EXPECT_EQ(dsCurrent, sheets->currentIndex()) << "nothing to propose";
    Click(form, "bsCheckBoxAutoBump");
    ASSERT_TRUE(Find<QCheckBox>(form, "bsCheckBoxAutoBump")->isChecked());
    EXPECT_TRUE(TMemIniFile(w.Home().File(kSettings)).ReadBool(kJobSection, "AutoBumpEnabled", false));

    clock.Hold();
    ASSERT_TRUE(SimOk(w, "board 0 pilot on"));
    ASSERT_TRUE(SwitchSeen(w, true));
    for (int i = 0; i < 100; ++i)
        ASSERT_TRUE(Step(w, clock, 100)) << "step " << i;
    ASSERT_TRUE(SimOk(w, "board 0 pilot off"));
    ASSERT_TRUE(SwitchSeen(w, false));
    ASSERT_TRUE(Step(w, clock, 1000));
    ASSERT_NEAR(198.0, Figures(form).presentTankDispersed, 0.001);
    // The entry counts its own time: the clock runs again.
    clock.Release();

    test::AnswerEntry(500, seen);
    Click(form, "bsButtonRefillRunDry");
    ASSERT_TRUE(seen.opened);
    EXPECT_NEAR(200, seen.start, 0.5);
    EXPECT_EQ(500, Figures(form).presentFullTank);
    EXPECT_EQ(0, Figures(form).presentTankDispersed);
    EXPECT_EQ(1, Figures(form).loadCount) << "the emptied load is closed";
    EXPECT_NEAR(200, Figures(form).normalAmount, 1e-9) << "and counts as wholly dispersed";
    ASSERT_EQ(dsConfirm, sheets->currentIndex());
    EXPECT_EQ("Are you SURE you want to AUTO BUMP from 0% to -3%?",
              Find<QLabel>(form, "LabelConfirmQuestion")->text().toStdString());
    Click(form, "bsButtonConfirmYes");
    EXPECT_EQ(dsCurrent, sheets->currentIndex());
    EXPECT_NEAR(0.9702, form.Modes()->Quantities()->Bump(), 1e-5);
    EXPECT_EQ(97, Find<QSlider>(form, "bsSliderBump")->value());
    EXPECT_EQ("Bump: -3%", Find<QLabel>(form, "LabelBump")->text().toStdString());
    EXPECT_NEAR(0.9702, TMemIniFile(w.Home().File(kSettings)).ReadFloat(kJobSection, "Bump", 1), 1e-5);
}

// Lines of the application log (time stamps taken off).
std::vector<std::string> LogLines(const std::string& path)
{
    std::ifstream in(path);
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const size_t comma = line.find(',');
        out.push_back(comma == std::string::npos ? line : line.substr(comma + 1));
    }
    return out;
}

// A job kept from the last flight: 100 ha, 12000 kg supplied, 3000 kg
// flown. The budget, worked by hand with Urea's 150 kg/ha: the supply gives
// 120 kg/ha, so 25 ha count as flown; the 9000 kg left over the 75 ha left
// is again 120 kg/ha: the rate is scaled by 0.8 from the start.
TEST(DryJobWindow, AKeptJobScalesTheRateFromTheStart)
{
    test::WindowWithSim w(ArmedGate(), pmDryMaterial);
    ASSERT_TRUE(w.Ready()) << w.Why();
    {
        TMemIniFile settings(w.Home().File(kSettings));
        settings.WriteString(kJobSection, "MapArea", "100.00");
        settings.WriteString(kJobSection, "JobSuppliedMaterial", "12000.0");
        settings.WriteString(kJobSection, "AdjustedJobSuppliedMaterial", "12000.0");
        settings.WriteString(kJobSection, "TotalMaterialConfirmedDispersed", "3000.00");
        settings.UpdateFile();
    }
    TFormCanComport& form = w.Open();
    ASSERT_TRUE(JobReady(w));
    const std::vector<std::string> expected = {
        "************* Rate Calculation *************",
        "NORMAL FLOWN Area: 25.0; Rate:120.0 Scaling: 0.800",
        "ORIGINAL CLEANUP: Area: 0.0; Rate:50.0; Budget: 0 ",
        "FLOWN CLEANUP: Amount:0; Area: 0.0;  Remaining Area: 0",
        "ADJUSTED CLEANUP Budget: 0; Intersection: 0.0; ",
        "Map Area Flown: 25.0",
        "ADJUSTED Map Area: 75.0; Normal Area: 75.0 ",
        "ADJUSTED Allocated Material: 9000; Normal Rate: 120.0",
        "Rate Scaling Adjusted: 0.800",
        "************* End Rate Calculation *************",
    };
    std::vector<std::string> lines;
    ASSERT_TRUE(w.ServeUntil(
        [&] {
            const auto all = LogLines(w.Home().File(TLogWriter::FileForLinkKind(5)));
            lines.clear();
            for (size_t i = 0; i < all.size(); ++i)
                if (all[i] == expected.front()) {
                    lines.assign(all.begin() + i, all.begin() + std::min(all.size(), i + expected.size()));
                    break;
                }
            return lines.size() == expected.size();
        },
        10000));
    EXPECT_EQ(expected, lines);
    EXPECT_FLOAT_EQ(0.8f, form.Modes()->Quantities()->RateScaling());
    EXPECT_NEAR(120.0, form.Modes()->Quantities()->TargetRateSI(), 1e-4);
    EXPECT_EQ("Rate Scaling: DOWN by 20.0 %", Find<QLabel>(form, "LabelJobScaling")->text().toStdString());
    EXPECT_EQ("75% left", Find<QProgressBar>(form, "bsGaugeJobDry")->format().toStdString()); // 3000 of 12000 kg
    EXPECT_FALSE(Find<QPushButton>(form, "bsButtonJobSupplied")->isEnabled()) << "material was dispersed";

    // The pilot enters 100 kg/ha: the budget still spreads 120 kg/ha.
    Find<QTabWidget>(form, "bsPageControlRunDry")->setCurrentIndex(dsCurrent);
    test::TEntrySeen seen;
    test::AnswerEntry(100, seen);
    QTest::mouseClick(Find<QLabel>(form, "LabelRateValueRunDry"), Qt::LeftButton);
    ASSERT_TRUE(seen.opened);
    EXPECT_EQ("Application Rate", seen.title);
    EXPECT_FLOAT_EQ(1.2f, form.Modes()->Quantities()->RateScaling());
    EXPECT_NEAR(120.0, form.Modes()->Quantities()->TargetRateSI(), 1e-4);
    EXPECT_EQ("Rate Scaling: UP by 20.0 %", Find<QLabel>(form, "LabelJobScaling")->text().toStdString());

    // A touch on the target gauge applies Urea's cleanup rate, 50 kg/ha.
    TCalculatedQuantities& q = *form.Modes()->Quantities();
    QTest::mouseClick(Find<QProgressBar>(form, "bsGaugeDryTarget"), Qt::LeftButton);
    EXPECT_TRUE(q.CleanupActive());
    EXPECT_NEAR(50.0, q.TargetRateSI(), 1e-4);
    EXPECT_EQ("Cleanup Off", Find<QPushButton>(form, "bsButtonCleanupOnOff")->text().toStdString());
    // "Adjust Cleanup": another cleanup rate through the entry, then off.
    Find<QTabWidget>(form, "bsPageControlRunDry")->setCurrentIndex(dsAdjustCleanup);
    test::AnswerEntry(40, seen);
    Click(form, "bsButtonCleanupRate");
    ASSERT_TRUE(seen.opened);
    EXPECT_EQ("Cleanup Fixed Rate", seen.title);
    EXPECT_NEAR(50.0, seen.start, 1e-4);
    EXPECT_NEAR(40.0, q.TargetRateSI(), 1e-4);
    Click(form, "bsButtonCleanupOnOff");
    EXPECT_FALSE(q.CleanupActive());
    EXPECT_NEAR(120.0, q.TargetRateSI(), 1e-4);
}

// The supply corrected in flight with "+" and "-" (the budget follows even
// though the supply itself is locked), and the running totals zeroed only
// after "YES". Worked by hand from the kept job of 100 ha, 12000 kg supplied
// and 3000 kg flown (25 ha at the budget's 120 kg/ha): 500 kg more leaves
// 9500 kg for 75 ha, 126.67 kg/ha, 0.8444 of Urea's 150; twice 500 kg less,
// 8500 kg, 113.33 kg/ha, 0.7556.
TEST(DryJobWindow, SupplyCorrectionsScaleTheRateAndRunningTotalsZeroOnlyWhenConfirmed)
{
    test::WindowWithSim w(ArmedGate(), pmDryMaterial);
    ASSERT_TRUE(w.Ready()) << w.Why();
    {
        TMemIniFile settings(w.Home().File(kSettings));
        settings.WriteString(kJobSection, "MapArea", "100.00");
        settings.WriteString(kJobSection, "JobSuppliedMaterial", "12000.0");
        settings.WriteString(kJobSection, "TotalMaterialConfirmedDispersed", "3000.00");
        settings.WriteString(kJobSection, "RunningTotalLoadCount", "7");
        settings.WriteString(kJobSection, "RunningTotalLoadAmount", "9000");
        settings.UpdateFile();
    }
    TFormCanComport& form = w.Open();
    ASSERT_TRUE(JobReady(w));
    TCalculatedQuantities& q = *form.Modes()->Quantities();
    auto* sheets = Find<QTabWidget>(form, "bsPageControlRunDry");
    sheets->setCurrentIndex(dsAdjustJob);

    test::TEntrySeen seen;
    test::AnswerEntry(500, seen);
    Click(form, "bsButtonJobSupplyStep");
    ASSERT_TRUE(seen.opened);
    EXPECT_EQ("Amount of Correction to Supply (During Job):", seen.title);
    EXPECT_FALSE(Find<QPushButton>(form, "bsButtonJobSupplied")->isEnabled()) << "the supply is locked";
    Click(form, "bsButtonJobSupplyPlus");
    EXPECT_NEAR(12500, Figures(form).adjustedSuppliedMaterial, 1e-9);
    EXPECT_NEAR(12000, Figures(form).suppliedMaterial, 1e-9);
    EXPECT_NEAR(0.84444, q.RateScaling(), 1e-5);
    EXPECT_EQ("Rate Scaling: DOWN by 15.6 %", Find<QLabel>(form, "LabelJobScaling")->text().toStdString());
    Click(form, "bsButtonJobSupplyMinus");
    Click(form, "bsButtonJobSupplyMinus");
    EXPECT_NEAR(11500, Figures(form).adjustedSuppliedMaterial, 1e-9);
    EXPECT_NEAR(0.75556, q.RateScaling(), 1e-5);
    EXPECT_NEAR(150 * 0.75556, q.TargetRateSI(), 1e-3) << "the gate follows the budget";
    EXPECT_EQ("11500.0", TMemIniFile(w.Home().File(kSettings)).ReadString(kJobSection, "AdjustedJobSuppliedMaterial", ""));

    Click(form, "bsButtonShowZeroLoad");
    ASSERT_EQ(dsZeroLoad, sheets->currentIndex());
    EXPECT_EQ("Load Count: 7", Find<QPushButton>(form, "bsButtonRunningLoadCount")->text().toStdString());
    Click(form, "bsButtonZeroRunningTotals");
    ASSERT_EQ(dsConfirm, sheets->currentIndex());
    EXPECT_EQ("Are you SURE you want to ZERO the running totals?",
              Find<QLabel>(form, "LabelConfirmQuestion")->text().toStdString());
    Click(form, "bsButtonConfirmNo");
    EXPECT_EQ(dsZeroLoad, sheets->currentIndex());
    EXPECT_EQ(7, Figures(form).runningLoadCount);
    EXPECT_EQ(9000, Figures(form).runningTotalLoaded);

    Click(form, "bsButtonZeroRunningTotals");
    Click(form, "bsButtonConfirmYes");
    EXPECT_EQ(dsZeroLoad, sheets->currentIndex());
    EXPECT_EQ(0, Figures(form).runningLoadCount);
    EXPECT_EQ(0, Figures(form).runningTotalLoaded);
    EXPECT_EQ("Load Count: 0", Find<QPushButton>(form, "bsButtonRunningLoadCount")->text().toStdString());
    const TMemIniFile kept(w.Home().File(kSettings));
    EXPECT_EQ("0", kept.ReadString(kJobSection, "RunningTotalLoadCount", ""));
    EXPECT_EQ("0", kept.ReadString(kJobSection, "RunningTotalLoadAmount", ""));
    EXPECT_NEAR(3000, Figures(form).normalAmount, 1e-9) << "the job itself is kept";
}

// Another material zeroes the job as "New Job" does, asks what is left in
// the tank, and starts the new material with an empty tank.
TEST(DryJobWindow, AnotherMaterialZeroesTheJob)
{
    test::WindowWithSim w(ArmedGate(), pmDryMaterial);
    ASSERT_TRUE(w.Ready()) << w.Why();
    {
        TMemIniFile settings(w.Home().File(kSettings));
        settings.WriteString(kJobSection, "MapArea", "100.00");
        settings.WriteString(kJobSection, "JobSuppliedMaterial", "12000.0");
        settings.WriteString(kJobSection, "TotalMaterialConfirmedDispersed", "3000.00");
        settings.WriteString(kJobSection, "AreaCovered", "25.00");
        settings.WriteString(kJobSection, "PresentFullTankQuantity", "1000.00");
        settings.WriteString(kJobSection, "PresentTankDispersed", "200");
        settings.UpdateFile();
    }
    TFormCanComport& form = w.Open();
    ASSERT_TRUE(JobReady(w));
    ASSERT_FLOAT_EQ(0.8f, form.Modes()->Quantities()->RateScaling()); // (12000 - 3200) / 73.3 ha

    auto* combo = Find<QComboBox>(form, "bsComboBoxDryPreset");
    Find<QTabWidget>(form, "bsPageControlRunDry")->setCurrentIndex(dsCurrent);
    const int other = combo->findText("Superphosphate");
    ASSERT_GE(other, 0);
    combo->showPopup();
    QAbstractItemView* view = combo->view();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier,
                      view->visualRect(view->model()->index(other, 0)).center());
    ASSERT_EQ("Are you SURE you want to zero everything and CHANGE THE MATERIAL?",
              Find<QLabel>(form, "LabelConfirmQuestion")->text().toStdString());
    test::TEntrySeen seen;
    test::AnswerEntry(800, seen);
    Click(form, "bsButtonConfirmYes");
    ASSERT_TRUE(seen.opened);
    EXPECT_EQ("Tank Remaining Quantity from Last Job:", seen.title);
    EXPECT_NEAR(800, seen.start, 0.5);

    ASSERT_EQ("Superphosphate", form.Modes()->Preset()->SectionName());
    const TAccountingFigures& f = Figures(form);
    EXPECT_EQ(0, f.mapArea);
    EXPECT_EQ(0, f.suppliedMaterial);
    EXPECT_EQ(0, f.normalAmount);
    EXPECT_EQ(0, f.normalArea);
    EXPECT_EQ(0, f.presentTankDispersed);
    EXPECT_EQ(0, f.presentFullTank) << "a new material starts with an empty tank";
    EXPECT_FALSE(f.materialDispersed);
    EXPECT_FLOAT_EQ(1.0f, form.Modes()->Quantities()->RateScaling());
    EXPECT_TRUE(Find<QPushButton>(form, "bsButtonJobSupplied")->isEnabled());
    const TMemIniFile kept(w.Home().File(kSettings));
    EXPECT_EQ("0.00", kept.ReadString(kJobSection, "MapArea", ""));
    EXPECT_EQ("0.0", kept.ReadString(kJobSection, "JobSuppliedMaterial", ""));
    EXPECT_EQ("0.00", kept.ReadString(kJobSection, "TotalMaterialConfirmedDispersed", ""));
    EXPECT_EQ("0", kept.ReadString(kJobSection, "PresentTankDispersed", ""));
    EXPECT_EQ("0.00", kept.ReadString(kJobSection, "PresentFullTankQuantity", ""));
}

} // namespace
} // namespace orv
