// Job and material accounting of the dry modes, worked by hand with the
// metric "Urea" test preset: 160 kg/ha, cleanup 40 kg/ha, swath 20 m, fixed
// speed 50 m/s, so 16 kg/s and 0.1 ha/s at the preset's rate.
#include "control/JobAccounts.h"

#include "control/AppPreset.h"
#include "control/CalculatedQuantities.h"
#include "control/DryDispersal.h"
#include "nav/GPSClock.h"
#include "platform/fake/FakeTimeSource.h"
#include "store/IniFile.h"
#include "store/Log.h"
#include "tests/control/PresetFiles.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace orv {
namespace {

// Each test gets a fresh temporary preset file and a fresh log, with the fixture's display units.
// The quantities and the preset point at each other, and the job accounts reach both through
// callbacks.
class JobAccountsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TGPSClock::Install(clockSource);
        // Every log line is captured, so BudgetLines can pick out the rate calculation block.
        SetLogHook([this](const std::string& line) { log.push_back(line); });
        dir.Write("DryMaterialPresets.ini", test::kDryPresets);
        units.length = 1;
        units.speed = 1;
        units.area = 1;
        units.volume = 2;
        units.mass = 1;
        q = std::make_unique<TCalculatedQuantities>(pmDryMaterial, dir.Path(), units);
        preset = std::make_unique<TAppPreset>(true, q.get(), units, pmDryMaterial, dir.Path(), "Urea", "Urea");
        q->AttachPreset(preset.get());
    }
    // The log hook is removed before the objects it could log from are destroyed. The preset goes
    // before the quantities it points at.
    void TearDown() override
    {
        SetLogHook(nullptr);
        preset.reset();
        q.reset();
        TGPSClock::Uninstall();
    }
    TAccountingFigures& F() { return q->Figures(); }
    // The start and end markers are both included. Lines outside any block are dropped, and a
    // second block would be appended to the first.
    std::vector<std::string> BudgetLines() const
    {
        std::vector<std::string> out;
        bool in = false;
        for (const auto& l : log) {
            if (l == "************* Rate Calculation *************")
                in = true;
            if (in)
                out.push_back(l);
            if (l == "************* End Rate Calculation *************")
                in = false;
        }
        return out;
    }

    FakeTimeSource clockSource;
    test::TempDir dir;
    TDisplayUnits units;
    std::unique_ptr<TCalculatedQuantities> q;
    std::unique_ptr<TAppPreset> preset;
    std::vector<std::string> log;
    // The callbacks let the accounts follow q and preset when a test replaces them, as the
    // settings test does with q.
    TJobAccounts job{[this] { return q.get(); }, [this] { return preset.get(); }};
};

// ---------------------------------------------------------------------------
// The budget.

TEST_F(JobAccountsTest, WithoutASupplyNoScalingIsAppliedAndNothingIsLogged)
{
    // With no supply the required material is only rate × area: 160 kg/ha × 100 ha gives 16000 kg.
    // The scaling stays at 1, and no budget block is logged.
    ASSERT_EQ(TFigureResult::Done, job.SetFigure(fcMapArea, "100"));
    EXPECT_DOUBLE_EQ(16000, F().requiredMaterial); // 160 kg/ha × 100 ha
    EXPECT_FLOAT_EQ(1.0f, q->RateScaling());
    EXPECT_TRUE(BudgetLines().empty());
    EXPECT_EQ("None Needed", job.Texts().scaling);
}

// 100 ha, 12000 kg supplied, nothing flown: the supply allows 120 kg/ha.
TEST_F(JobAccountsTest, ASupplyShortOfTheMapAreaScalesTheRateDown)
{
    // The log is cleared after the map-area edit, so only the block logged for the supply edit is
    // compared. The new target rate is 12000 / 100 = 120 kg/ha, a scaling of 120 / 160 = 0.75 that
    // the text shows as a 25 % cut.
    job.SetFigure(fcMapArea, "100");
    log.clear();
    ASSERT_EQ(TFigureResult::Done, job.SetFigure(fcSuppliedMaterial, "12000"));
    const std::vector<std::string> expected = {
        "************* Rate Calculation *************",
        "NORMAL FLOWN Area: 0.0; Rate:120.0 Scaling: 0.750",
        "ORIGINAL CLEANUP: Area: 0.0; Rate:40.0; Budget: 0 ",
        "FLOWN CLEANUP: Amount:0; Area: 0.0;  Remaining Area: 0",
        "ADJUSTED CLEANUP Budget: 0; Intersection: 0.0; ",
        "Map Area Flown: 0.0",
        "ADJUSTED Map Area: 100.0; Normal Area: 100.0 ",
        "ADJUSTED Allocated Material: 12000; Normal Rate: 120.0",
        "Rate Scaling Adjusted: 0.750",
        "************* End Rate Calculation *************",
    };
    EXPECT_EQ(expected, BudgetLines());
    EXPECT_FLOAT_EQ(0.75f, q->RateScaling());
    EXPECT_DOUBLE_EQ(120, q->TargetRateSI()) << "the target rate follows the scaling";
    EXPECT_EQ("DOWN by 25.0 %", job.Texts().scaling);
}

// Cleanup reserve 2000 kg at 40 kg/ha = 50 ha overlapping the job by 50 %;
// 3000 kg normal and 400 kg cleanup flown.
// allotment 10000; An = 100 - 50 × 0.5 = 75; rb = 133.33; Fn = 22.5;
// Fc = 10, remaining cleanup 40 ha, B = 1600, I = 20; Mf = 27.5;
// remaining map 72.5, Rn = 52.5; Q = 12000 - 3000 - 400 - 1600 = 7000;
// ra = 133.33, scaling 0.833.
TEST_F(JobAccountsTest, HalfOfTheRemainingCleanupAreaCountsAgainstTheNormalArea)
{
    // The 2000 kg of cleanup at 40 kg/ha reserves 50 ha, and the overlap is set to 50 %. The flown
    // figures are written straight into the figures, so the supply edit computes the budget as the
    // comment above traces.
    job.SetFigure(fcMapArea, "100");
    job.SetFigure(fcCleanupMaterial, "2000");
    EXPECT_DOUBLE_EQ(50, F().cleanupAreaRequired);
    job.SetFigure(fcOverlap, "50");
    F().normalAmount = 2000;
    F().presentTankDispersed = 1000;
    F().cleanupAmount = 400;
    log.clear();
    job.SetFigure(fcSuppliedMaterial, "12000");
    const std::vector<std::string> expected = {
        "************* Rate Calculation *************",
        "NORMAL FLOWN Area: 22.5; Rate:133.3 Scaling: 0.833",
        "ORIGINAL CLEANUP: Area: 50.0; Rate:40.0; Budget: 2000 ",
        "FLOWN CLEANUP: Amount:400; Area: 10.0;  Remaining Area: 40",
        "ADJUSTED CLEANUP Budget: 1600; Intersection: 20.0; ",
        "Map Area Flown: 27.5",
        "ADJUSTED Map Area: 72.5; Normal Area: 52.5 ",
        "ADJUSTED Allocated Material: 7000; Normal Rate: 133.3",
        "Rate Scaling Adjusted: 0.833",
        "************* End Rate Calculation *************",
    };
    // The adjusted normal area, allotment and cleanup budget can be read back from the figures as
    // well as from the log. The cleanup shares are 2000 of the 12000 supplied and 50 of the 100 ha
    // mapped.
    EXPECT_EQ(expected, BudgetLines());
    EXPECT_NEAR(0.8333333, q->RateScaling(), 1e-6);
    EXPECT_DOUBLE_EQ(75, F().adjustedNormalArea);
    EXPECT_DOUBLE_EQ(10000, F().adjustedAllocatedMaterial);
    EXPECT_DOUBLE_EQ(1600, F().adjustedCleanupBudget);
    const TJobTexts t = job.Texts();
    EXPECT_EQ("16.7%", t.cleanupShareOfSupply); // 2000 of the 12000 supplied
    EXPECT_EQ("50.0%", t.cleanupShareOfMap);
}

// 5000 kg flown of a supply corrected down to 4000 kg: the budget asks for a
// negative rate, which would shut the gate in flight; the preset's rate stays.
TEST_F(JobAccountsTest, AScalingThatWouldCloseTheGateIsReplacedByOne)
{
    // RefreshDispersedState marks the 5000 kg as dispersed. Only then does the 6000 kg step,
    // applied once downward, correct the 10000 kg supply to 4000 kg.
    job.SetFigure(fcMapArea, "100");
    job.SetFigure(fcSuppliedMaterial, "10000");
    F().presentTankDispersed = 5000;
    job.RefreshDispersedState();
    job.SetFigure(fcSupplyStep, "6000");
    log.clear();
    job.AddSupplyAdjustment(-1);
    EXPECT_DOUBLE_EQ(4000, F().adjustedSuppliedMaterial);
    const auto lines = BudgetLines();
    ASSERT_FALSE(lines.empty());
    // The last line before the end marker holds the scaling the budget computed. The negative
    // value is logged, but the applied scaling falls back to 1 and the target rate stays at the
    // preset's 160 kg/ha.
    EXPECT_EQ("Rate Scaling Adjusted: -0.125", lines[lines.size() - 2]); // Q -1000 over Rn 50 ha: -20 kg/ha
    EXPECT_FLOAT_EQ(1.0f, q->RateScaling());
    EXPECT_DOUBLE_EQ(160, q->TargetRateSI());
}

// ---------------------------------------------------------------------------
// Figure edits.

struct TEditCase {
    const char* name;
    int code;
    const char* text;
    // Each case names the figure to read back as a member pointer, so one test body checks a
    // different field for each case.
    double TAccountingFigures::*field;
    double expected;
};

class FigureEdits : public JobAccountsTest, public ::testing::WithParamInterface<TEditCase> {};

// Present tank: 300 kg normal and 100 kg cleanup dispersed.
TEST_P(FigureEdits, SetTheirFigure)
{
    // The present tank holds 1000 kg, of which 300 kg normal and 100 kg cleanup are gone. The
    // edits subtract these from totals and add them to covered areas, as the expected values in
    // the table show.
    const TEditCase c = GetParam();
    F().presentFullTank = 1000;
    F().presentTankDispersed = 300;
    F().presentTankCleanupDispersed = 100;
    ASSERT_EQ(TFigureResult::Done, job.SetFigure(c.code, c.text));
    EXPECT_NEAR(c.expected, F().*c.field, 1e-9);
}

// The third argument turns each case's name into its test name.
INSTANTIATE_TEST_SUITE_P(
    Codes, FigureEdits,
    ::testing::Values(
        TEditCase{"MapAreaGivesRequiredMaterial", fcMapArea, "25", &TAccountingFigures::requiredMaterial, 4000},
        TEditCase{"RequiredMaterialGivesMapArea", fcRequiredMaterial, "8000", &TAccountingFigures::mapArea, 50},
        TEditCase{"SupplySetsTheAdjustedSupply", fcSuppliedMaterial, "900.5",
                  &TAccountingFigures::adjustedSuppliedMaterial, 900.5},
        TEditCase{"CleanupAreaDrivesItsMaterial", fcCleanupArea, "10", &TAccountingFigures::cleanupReservedMaterial,
                  400},
        TEditCase{"CleanupMaterialDrivesItsArea", fcCleanupMaterial, "200", &TAccountingFigures::cleanupAreaRequired,
                  5},
        TEditCase{"NormalDispersedLessThePresentTank", fcNormalDispersed, "1300", &TAccountingFigures::normalAmount,
                  1000},
        TEditCase{"NormalDispersedGivesTheAreaAtTheTargetRate", fcNormalDispersed, "1300",
                  &TAccountingFigures::normalArea, 1300.0 / 160},
        TEditCase{"NormalAreaGivesTheConfirmedMaterial", fcNormalAreaCovered, "10", &TAccountingFigures::normalAmount,
                  1600 - 300},
        TEditCase{"CleanupDispersedLessThePresentTank", fcCleanupDispersed, "500", &TAccountingFigures::cleanupAmount,
                  400},
        TEditCase{"CleanupAreaCoveredAtTheCleanupRate", fcCleanupAreaCovered, "3", &TAccountingFigures::cleanupAmount,
                  120 - 100},
        TEditCase{"PresentTankDispersed", fcTankDispersed, "450", &TAccountingFigures::presentTankDispersed, 450},
        TEditCase{"RemainingSetsTheDispersed", fcTankRemaining, "200", &TAccountingFigures::presentTankDispersed,
                  1000 - 100 - 200},
        TEditCase{"TotalLoaded", fcTotalLoaded, "7000", &TAccountingFigures::normalAmount, 7000},
        TEditCase{"RunningTotalLoaded", fcRunningTotalLoaded, "21000", &TAccountingFigures::runningTotalLoaded, 21000},
        TEditCase{"SupplyStep", fcSupplyStep, "250", &TAccountingFigures::supplyAdjustmentStep, 250}),
    [](const auto& info) { return std::string(info.param.name); });

// Before anything is dispersed, the cleanup, supply and overlap figures can be edited. Once
// RefreshDispersedState sees material dispersed, EnterFigure refuses them with Locked, while the
// supply step can still be set and applied.
TEST_F(JobAccountsTest, OnceMaterialIsDispersedTheJobsBudgetFiguresAreLocked)
{
    for (int code : {fcCleanupArea, fcCleanupMaterial, fcSuppliedMaterial, fcOverlap})
        EXPECT_TRUE(job.Editable(code)) << code;
    job.SetFigure(fcSuppliedMaterial, "5000");
    F().presentTankDispersed = 1;
    job.RefreshDispersedState();
    for (int code : {fcCleanupArea, fcCleanupMaterial, fcSuppliedMaterial, fcOverlap}) {
        EXPECT_FALSE(job.Editable(code)) << code;
        EXPECT_EQ(TFigureResult::Locked, job.EnterFigure(code, "1")) << code;
    }
    EXPECT_DOUBLE_EQ(5000, F().suppliedMaterial);
    // The supply can still be corrected.
    EXPECT_EQ(TFigureResult::Done, job.EnterFigure(fcSupplyStep, "100"));
    job.AddSupplyAdjustment(1);
    EXPECT_DOUBLE_EQ(5100, F().adjustedSuppliedMaterial);
    // Nothing dispersed any more: the corrections are dropped.
    F().presentTankDispersed = 0;
    job.RefreshDispersedState();
    EXPECT_DOUBLE_EQ(5000, F().adjustedSuppliedMaterial);
    EXPECT_TRUE(job.Editable(fcSuppliedMaterial));
}

TEST_F(JobAccountsTest, BadEntriesChangeNothing)
{
    // The letter O, a decimal comma and "nan" are not numbers, while a negative area and an
    // overlap of 256 are out of range. None of them changes the stored 40 ha or the zero overlap.
    job.SetFigure(fcMapArea, "40");
    EXPECT_EQ(TFigureResult::NotANumber, job.SetFigure(fcMapArea, "4O"));
    EXPECT_EQ(TFigureResult::NotANumber, job.SetFigure(fcMapArea, "1,5"));
    EXPECT_EQ(TFigureResult::NotANumber, job.SetFigure(fcMapArea, "nan"));
    EXPECT_EQ(TFigureResult::OutOfRange, job.SetFigure(fcMapArea, "-3"));
    EXPECT_EQ(TFigureResult::OutOfRange, job.SetFigure(fcOverlap, "256"));
    EXPECT_DOUBLE_EQ(40, F().mapArea);
    EXPECT_EQ(0, F().overlapPercent);
}

TEST_F(JobAccountsTest, EntriesAreInTheDisplayUnits)
{
    // After UpdateDisplayUnits, entries are read in acres and pounds. The figures are stored in
    // hectares and kilograms, and FigureValue gives them back in the display units.
    units.area = 0; // acres
    units.mass = 0; // pounds
    q->UpdateDisplayUnits();
    job.SetFigure(fcMapArea, "247.1053814672");
    EXPECT_NEAR(100, F().mapArea, 1e-6);
    job.SetFigure(fcSuppliedMaterial, "2204.62");
    EXPECT_NEAR(1000, F().suppliedMaterial, 1e-3);
    EXPECT_NEAR(2204.62, job.FigureValue(fcSuppliedMaterial), 1e-6);
}

// ---------------------------------------------------------------------------
// Area, cleanup, new job and running totals.

TEST_F(JobAccountsTest, AreaGoesToTheNormalOrTheCleanupFigures)
{
    // At the fixed 50 m/s over a 20 m swath, 1000 ms covers 0.1 ha. It is added to both the job's
    // and the load's normal area.
    job.AccountArea(1000); // 50 m/s × 20 m × 1 s = 0.1 ha
    EXPECT_DOUBLE_EQ(0.1, F().normalArea);
    EXPECT_DOUBLE_EQ(0.1, F().areaThisLoad);
    // Cleanup switches the target to the 40 kg/ha cleanup rate. From then on area goes only to the
    // cleanup figures, and the normal area stays 0.1 ha.
    ASSERT_TRUE(job.SetCleanup(true));
    EXPECT_DOUBLE_EQ(40, q->TargetRateSI());
    job.AccountArea(500);
    EXPECT_DOUBLE_EQ(0.05, F().cleanupArea);
    EXPECT_DOUBLE_EQ(0.05, F().cleanupAreaThisLoad);
    EXPECT_DOUBLE_EQ(0.1, F().normalArea);
    EXPECT_TRUE(job.Texts().cleanupActive);
}

TEST_F(JobAccountsTest, CleanupNeedsACleanupRate)
{
    // With a zero cleanup rate, SetCleanup returns false and cleanup stays off.
    preset->SetCleanupRate(0);
    EXPECT_FALSE(job.SetCleanup(true));
    EXPECT_FALSE(q->CleanupActive());
}

TEST_F(JobAccountsTest, ANewJobZeroesTheJobAndKeepsWhatIsLeftInTheTank)
{
    // The tank held 1000 kg, with 600 kg normal and 50 kg cleanup gone, so 350 kg remain. ZeroJob
    // returns that amount, turns cleanup off and zeroes the job's figures.
    job.SetFigure(fcMapArea, "100");
    job.SetFigure(fcSuppliedMaterial, "12000");
    job.SetFigure(fcCleanupMaterial, "400");
    F().presentFullTank = 1000;
    F().presentTankDispersed = 600;
    F().presentTankCleanupDispersed = 50;
    F().normalAmount = 3000;
    F().cleanupAmount = 20;
    F().normalArea = 30;
    F().cleanupArea = 2;
    F().loadCount = 3;
    F().runningLoadCount = 12;
    F().runningTotalLoaded = 9000;
    job.SetCleanup(true);
    EXPECT_DOUBLE_EQ(350, job.ZeroJob());
    EXPECT_FALSE(q->CleanupActive());
    for (double TAccountingFigures::*field :
         {&TAccountingFigures::mapArea, &TAccountingFigures::requiredMaterial, &TAccountingFigures::suppliedMaterial,
          &TAccountingFigures::adjustedSuppliedMaterial, &TAccountingFigures::cleanupAreaRequired,
          &TAccountingFigures::normalAmount, &TAccountingFigures::cleanupAmount, &TAccountingFigures::normalArea,
          &TAccountingFigures::cleanupArea, &TAccountingFigures::presentTankDispersed,
          &TAccountingFigures::presentTankCleanupDispersed})
        EXPECT_EQ(0, F().*field);
    // The new job waits for a load, and nothing counts as dispersed. The running load count and
    // total are kept until ZeroRunningTotals.
    EXPECT_EQ(0, F().loadCount);
    EXPECT_TRUE(F().pendingLoad);
    EXPECT_FALSE(F().materialDispersed);
    EXPECT_EQ(12, F().runningLoadCount) << "running totals outlive jobs";
    // Handing the 350 kg back makes it the new job's tank.
    job.TankRemainingFromLastJob(350);
    EXPECT_DOUBLE_EQ(350, F().TankRemaining());
    job.ZeroRunningTotals();
    EXPECT_EQ(0, F().runningLoadCount);
    EXPECT_EQ(0, F().runningTotalLoaded);
}

TEST_F(JobAccountsTest, ANewJobAfterAnEmptyTankLeavesTheTankEmpty)
{
    // The whole tank was dispersed, so nothing is carried into the new job.
    F().presentFullTank = 1000;
    F().presentTankDispersed = 1000;
    EXPECT_EQ(0, job.ZeroJob());
    EXPECT_EQ(0, F().TankRemaining());
}

// ---------------------------------------------------------------------------
// Texts and gauge.

TEST_F(JobAccountsTest, ProgressTextsAndTheJobGauge)
{
    // The allotment is the 11000 kg supplied less the 1000 kg cleanup reserve, which gives 10000
    // kg.
    job.SetFigure(fcMapArea, "100");
    job.SetFigure(fcCleanupMaterial, "1000");
    job.SetFigure(fcSuppliedMaterial, "11000"); // allotment 10000
    F().loadCount = 2;
    F().presentFullTank = 2000;
    // Normal N is 2000 flown plus 500 in this tank, 2500 kg. Cleanup C is 0 plus 500, or 500 kg.
    // The 1000 kg gone from the 2000 kg tank adds half a load to the two counted, giving 2.5.
    F().presentTankDispersed = 500; // half a load gone of 2000 with the cleanup below
    F().presentTankCleanupDispersed = 500;
    F().normalAmount = 2000;        // N = 2500
    F().normalArea = 15.5;
    F().cleanupAmount = 0;          // C = 500
    F().cleanupArea = 12.5;
    const TJobTexts t = job.Texts();
    // 2500 of the 10000 kg allotment used leaves 75 %, and 500 of the 1000 kg reserve leaves 50 %.
    // The gauge shows what is left of the active budget in thousandths: 750 normally, 500 during
    // cleanup.
    EXPECT_EQ("2.5 Loads, 15.5 ha using 2500 kg", t.loads);
    EXPECT_EQ("Cleanup: 12.5 ha  using  500 kg", t.cleanup);
    EXPECT_EQ("75% left", t.normalLeft);  // 2500 of 10000
    EXPECT_EQ("50% left", t.cleanupLeft); // 500 of 1000
    EXPECT_EQ(750, t.gauge);
    job.SetCleanup(true);
    EXPECT_EQ(500, job.Texts().gauge);
    // Overflown: the gauge stops at empty.
    job.SetCleanup(false);
    // At 20000 kg the normal budget is overspent, and the gauge and the text stop at zero rather
    // than going negative.
    F().normalAmount = 20000;
    EXPECT_EQ(0, job.Texts().gauge);
    EXPECT_EQ("0% left", job.Texts().normalLeft);
}

TEST(JobScalingText, UpDownOrNone)
{
    // The factor is shown as a percentage change from 1: 1.1 is up 10 % and 0.75 is down 25 %.
    EXPECT_EQ("None Needed", TJobAccounts::ScalingText(1.0));
    EXPECT_EQ("UP by 10.0 %", TJobAccounts::ScalingText(1.1));
    EXPECT_EQ("DOWN by 25.0 %", TJobAccounts::ScalingText(0.75));
}

// ---------------------------------------------------------------------------
// The settings file.

TEST_F(JobAccountsTest, TheJobIsKeptWithEveryKeyInItsFormat)
{
    // The first restore is done with nothing kept. A save before any restore leaves the file
    // alone, as the test further below shows.
    TMemIniFile ini(dir.File("LastSelectedPreset.ini"));
    job.RestoreJobFigures(ini); // nothing kept yet
    job.SetFigure(fcMapArea, "12.346");
    job.SetFigure(fcSuppliedMaterial, "2000.04");
    job.SetFigure(fcCleanupMaterial, "123.456");
    job.SetFigure(fcOverlap, "30");
    F().normalArea = 1.005;
    F().cleanupArea = 0.5;
    F().areaThisLoad = 0.25;
    F().cleanupAreaThisLoad = 0.126;
    F().normalAmount = 99.999;
    F().cleanupAmount = 10.4;
    F().presentTankDispersed = 197.6;
    F().presentTankCleanupDispersed = 0.4;
    F().presentFullTank = 1000;
    F().lastFullTank = 950.26;
    F().loadCount = 4;
    F().runningLoadCount = 17;
    F().runningTotalLoaded = 15000.4;
    F().editorPosition = 3;
    q->SetBump(1.1f);
    job.SaveJobFigures(ini);
    const std::string s = "Controller Settings for Mode:1";
    // Each key has its own format: two, one or no decimals. RequiredMaterial is the rounded map
    // area times 160: 12.35 × 160 gives 1975.36.
    const std::vector<std::pair<const char*, const char*>> expected = {
        {"MapArea", "12.35"},
        {"RequiredMaterial", "1975.36"},
        {"JobSuppliedMaterial", "2000.0"},
        {"AdjustedJobSuppliedMaterial", "2000.0"},
        {"CleanupReservedMaterial", "123.46"},
        {"CleanupOverlapPercent", "30"},
        {"AreaCovered", "1.00"},
        {"CleanupAreaCovered", "0.50"},
        {"AreaAppliedThisLoad", "0.25"},
        {"CleanupAppliedThisLoad", "0.13"},
        {"TotalMaterialConfirmedDispersed", "100.00"},
        {"TotalCleanupConfirmedDispersed", "10"},
        {"PresentTankDispersed", "198"},
        {"PresentTankCleanupDispersed", "0"},
        {"PresentFullTankQuantity", "1000.00"},
        {"LastFullTankQuantity", "950.3"},
        {"LoadCount", "4"},
        {"RunningTotalLoadCount", "17"},
        {"RunningTotalLoadAmount", "15000"},
        {"VariableRate", "0"},
        {"Bump", "1.100"},
        {"ScrollingEditorSet", "3"},
    };
    for (const auto& [key, value] : expected)
        EXPECT_EQ(value, ini.ReadString(s, key, "missing")) << key;

    // Read back by the quantities of the next mode set.
    q = std::make_unique<TCalculatedQuantities>(pmDryMaterial, dir.Path(), units);
    preset->DetachQuantities();
    job.RestoreJobFigures(ini);
    EXPECT_DOUBLE_EQ(12.35, F().mapArea);
    EXPECT_DOUBLE_EQ(2000, F().suppliedMaterial);
    EXPECT_DOUBLE_EQ(198, F().presentTankDispersed);
    EXPECT_EQ(17, F().runningLoadCount);
    EXPECT_DOUBLE_EQ(15000, F().runningTotalLoaded);
    EXPECT_EQ(30, F().overlapPercent);
    EXPECT_TRUE(F().materialDispersed);
}

// 10.5 ha flown of a 10 ha map would leave a negative map area, which is kept as 0.00.
TEST_F(JobAccountsTest, AMapAreaFlownPastIsKeptAsZero)
{
    TMemIniFile ini(dir.File("LastSelectedPreset.ini"));
    job.RestoreJobFigures(ini);
    job.SetFigure(fcMapArea, "10");
    F().normalArea = 10.5;
    job.SaveJobFigures(ini);
    EXPECT_EQ("0.00", ini.ReadString("Controller Settings for Mode:1", "MapArea", ""));
}

// The quantities were never read back from this file, so the save leaves its value of 500 as it
// was.
TEST_F(JobAccountsTest, NewQuantitiesAreNotSavedBeforeTheJobWasReadBack)
{
    TMemIniFile ini(dir.File("LastSelectedPreset.ini"));
    ini.WriteString("Controller Settings for Mode:1", "PresentTankDispersed", "500");
    job.SaveJobFigures(ini);
    EXPECT_EQ("500", ini.ReadString("Controller Settings for Mode:1", "PresentTankDispersed", ""));
}

// Text, negative and infinite values read as 0, and an overlap of 900 reads as 255.
TEST_F(JobAccountsTest, DamagedValuesReadAsTheirDefaults)
{
    TMemIniFile ini(dir.File("LastSelectedPreset.ini"));
    const std::string s = "Controller Settings for Mode:1";
    ini.WriteString(s, "MapArea", "ten");
    ini.WriteString(s, "JobSuppliedMaterial", "-5");
    ini.WriteString(s, "PresentTankDispersed", "inf");
    ini.WriteString(s, "LoadCount", "-2");
    ini.WriteString(s, "CleanupOverlapPercent", "900");
    job.RestoreJobFigures(ini);
    EXPECT_EQ(0, F().mapArea);
    EXPECT_EQ(0, F().suppliedMaterial);
    EXPECT_EQ(0, F().presentTankDispersed);
    EXPECT_EQ(0, F().loadCount);
    EXPECT_EQ(255, F().overlapPercent);
}

// ---------------------------------------------------------------------------
// The dry dispersal.

struct TDispersalCase {
    const char* name;
    bool flowBlocked;
    bool pilot;
    bool armed;
    // The case names tie bits 0x02 and 0x04 to the left and right doors.
    uint8_t heldClosed;
    double elapsedMs;
    double amount; // kg
    double area;   // ha
};

class DryDispersal : public JobAccountsTest, public ::testing::WithParamInterface<TDispersalCase> {};

// 16 kg/s and 0.1 ha/s at the preset's rate.
TEST_P(DryDispersal, AccountsTheFlowOfTheGateOpenUnderThePilotSwitch)
{
    // At the preset's rate, 100 ms moves 1.6 kg over 0.01 ha. One shut door halves the material
    // but not the area, and both shut move nothing. Pilot switch off, not armed or blocked flow
    // count nothing either.
    const TDispersalCase c = GetParam();
    TDryDispersal d(job);
    TDryTick tick{1000, c.flowBlocked, c.pilot, c.armed, c.heldClosed};
    EXPECT_EQ(0, d.Account(*q, tick)) << "the first tick only sets the time base";
    // 9999 ms is still accounted: 159.984 kg over 0.9999 ha. A gap of a full 10000 ms counts
    // nothing.
    tick.nowMs += c.elapsedMs;
    EXPECT_NEAR(c.amount, d.Account(*q, tick), 1e-4);
    EXPECT_NEAR(c.amount, F().presentTankDispersed, 1e-4);
    EXPECT_NEAR(c.area, F().normalArea, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(
    Ticks, DryDispersal,
    ::testing::Values(TDispersalCase{"Open", false, true, true, 0, 100, 1.6, 0.01},
                      TDispersalCase{"PilotSwitchOff", false, false, true, 0, 100, 0, 0},
                      TDispersalCase{"NotArmed", false, true, false, 0, 100, 0, 0},
                      TDispersalCase{"FlowBlocked", true, true, true, 0, 100, 0, 0},
                      TDispersalCase{"LeftDoorShut", false, true, true, 0x02, 100, 0.8, 0.01},
                      TDispersalCase{"RightDoorShut", false, true, true, 0x04, 100, 0.8, 0.01},
                      TDispersalCase{"BothDoorsShut", false, true, true, 0x06, 100, 0, 0},
                      TDispersalCase{"NineSecondGap", false, true, true, 0, 9999, 159.984, 0.9999},
                      TDispersalCase{"TenSecondGap", false, true, true, 0, 10000, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(JobAccountsTest, TimeWithoutAccountingIsNeverCounted)
{
    int saves = 0;
    // The second callback counts saves. One save comes on the first flowing tick and one when
    // ResetTimeBase ends the run.
    TDryDispersal d(job, {nullptr, [&] { ++saves; }});
    TDryTick tick{1000, false, true, true, 0};
    d.Account(*q, tick);
    tick.nowMs += 100;
    d.Account(*q, tick);
    EXPECT_NEAR(1.6, F().presentTankDispersed, 1e-4);
    EXPECT_EQ(1, saves) << "the first flowing tick is kept at once";
    // Disarmed for 5 s: the quantity loop accounts nothing and says so.
    d.ResetTimeBase();
    EXPECT_EQ(2, saves) << "the end of a run is kept";
    // After the reset, the next tick only sets a new time base, so the 5 s gap adds nothing. The
    // 100 ms after it bring the tank to 3.2 kg.
    tick.nowMs += 5000;
    EXPECT_EQ(0, d.Account(*q, tick));
    tick.nowMs += 100;
    d.Account(*q, tick);
    EXPECT_NEAR(3.2, F().presentTankDispersed, 1e-4);
}

TEST_F(JobAccountsTest, CleanupMaterialGoesToTheCleanupFigures)
{
    // During cleanup, 500 ms at 4 kg/s puts 2 kg on the cleanup figures only. The area is 0.05 ha.
    job.SetCleanup(true); // 40 kg/ha: 4 kg/s
    TDryDispersal d(job);
    TDryTick tick{1000, false, true, true, 0};
    d.Account(*q, tick);
    tick.nowMs += 500;
    d.Account(*q, tick);
    EXPECT_NEAR(2, F().presentTankCleanupDispersed, 1e-4);
    EXPECT_EQ(0, F().presentTankDispersed);
    EXPECT_NEAR(0.05, F().cleanupArea, 1e-9);
}

TEST_F(JobAccountsTest, AFlowingJobIsKeptEveryFewSecondsAndWhenTheFlowStops)
{
    int saves = 0;
    // In 12 s of 20 ms ticks, the job is saved at 0, 5 and 10 s. The first tick without the pilot
    // switch saves once more, and a second such tick does not, since nothing flowed in between.
    TDryDispersal d(job, {nullptr, [&] { ++saves; }});
    TDryTick tick{1000, false, true, true, 0};
    d.Account(*q, tick);
    for (int i = 0; i < 600; ++i) { // 12 s in ticks of 20 ms
        tick.nowMs += 20;
        d.Account(*q, tick);
    }
    EXPECT_EQ(3, saves); // at 0, 5 and 10 s
    tick.pilotSwitch = false;
    tick.nowMs += 20;
    d.Account(*q, tick);
    EXPECT_EQ(4, saves);
    tick.nowMs += 20;
    d.Account(*q, tick);
    EXPECT_EQ(4, saves) << "nothing new to keep";
}

} // namespace
} // namespace orv
