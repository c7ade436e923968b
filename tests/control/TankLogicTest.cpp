// The fire-gate tank: pilot switch, drop sequence with its load splits, fills,
// the figures kept across a restart, and the gauge.
#include "control/TankLogic.h"

#include "control/AppPreset.h"
#include "control/CalculatedQuantities.h"
#include "nav/GPSClock.h"
#include "platform/fake/FakeTimeSource.h"
#include "store/IniFile.h"
#include "store/Log.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>

namespace orv {
namespace {

// Reads a factory file whole; a file that cannot be opened gives an empty string rather than an
// error.
std::string FactoryFile(const char* name)
{
    std::ifstream in(std::string(ORVANE_FACTORY_DIR) + "/" + name);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Level (cm) of the factory tank for a remaining volume (L), written out.
double FactoryLevel(double v)
{
    // A fifth-degree polynomial in Horner form; 700 L comes out at about 50 cm, as a test below
    // checks.
    return 0.0123825218 + v * (0.0830382366 + v * (-2.1415565e-05 + v * (8.39460154e-09 +
                                                                         v * (-2.40539687e-12 + v * 3.17704275e-16))));
}

class TankTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TGPSClock::Install(clock);
        // Log lines are collected for Count, and the factory files are copied into the temporary
        // directory so the quantities and preset read them from there.
        SetLogHook([this](const std::string& line) { log.push_back(line); });
        for (const char* f : {"FiregatePresets.ini", "Tank_Coefficients.ini", "FiregateModelValues.ini",
                              "RelativeDigitalToPhysical.ini"})
            dir.Write(f, FactoryFile(f));
        units.length = 1;
        units.speed = 1;
        units.area = 1;
        units.volume = 2;
        units.mass = 1;
        q = std::make_unique<TCalculatedQuantities>(pmFireGate, dir.Path(), units);
        preset = std::make_unique<TAppPreset>(false, q.get(), units, pmFireGate, dir.Path(), "COMMON",
                                              "WATER Level 5.0");
        // The preset is attached and the coverage level set before the tank is built and attached.
        q->AttachPreset(preset.get());
        q->SetCoverageLevel(5);
        // The callbacks read the fixture's present and reported arrays, one entry per board, and
        // count opening sends and figure saves.
        TTankIO io;
        io.boardPresent = [this](int b) { return present[b]; };
        io.pilotSwitchReported = [this](int b) { return reported[b]; };
        io.sendAllOpenings = [this] { ++openingsSent; };
        io.figuresChanged = [this] { ++saves; };
        // The shared block gives the tank pointers to the fixture's arrays and flag, so tank and
        // test read and write the same switch, activation, opening and blocked state.
        tank = std::make_unique<TTank>(io, TTankShared{&pilotSwitch, &activated, &opening, &flowBlocked});
        tank->Attach(q.get(), pmFireGate);
        // The preset's full tank is the capacity until a test sets another.
        tank->RefreshFullTank(preset->FullTank());
    }
    void TearDown() override
    {
        // The hook is cleared first so nothing logged during teardown reaches log.
        SetLogHook(nullptr);
        tank.reset();
        preset.reset();
        q.reset();
        TGPSClock::Uninstall();
    }

    // Same order as the tank page: open, apply the fill, close; closing leaves the tank full.
    void Fill(double litres)
    {
        tank->OpenTankPage();
        tank->ApplyFill(litres);
        tank->CloseLoadAndFill();
    }

    // One quantity tick as the loop runs it, then 20 ms pass.
    void Tick(int first = 0)
    {
        // Switch first, then the state machine, so the step sees this tick's switch; activated is
        // cleared afterwards, so it only ever holds what one tick set.
        tank->HandlePilotSwitch();
        tank->StepTankStateMachine(first);
        activated.fill(false);
        clock.AdvanceMs(20);
    }

    // The gate follows the switch: open at `percent` while the flow is not
    // blocked and the switch is on, else closed.
    void GateFollows(double percent)
    {
        // A board without its switch on, or any board while flow is blocked, gets 0, so after a
        // release that blocks flow the next call reads as a closed gate.
        for (int b = 0; b < kTankBoards; ++b)
            opening[b] = present[b] && reported[b] && !flowBlocked ? percent : 0;
    }

    int Count(const std::string& text) const
    {
        // Counts lines, not occurrences: a line holding the text twice counts once.
        int n = 0;
        for (const auto& l : log)
            n += l.find(text) != std::string::npos;
        return n;
    }

    FakeTimeSource clock;
    test::TempDir dir;
    TDisplayUnits units;
    std::unique_ptr<TCalculatedQuantities> q;
    std::unique_ptr<TAppPreset> preset;
    std::unique_ptr<TTank> tank;
    // Only board 0 is present unless a test says otherwise.
    std::array<bool, kTankBoards> present{true, false, false};
    std::array<bool, kTankBoards> reported{};
    std::array<bool, kTankBoards> pilotSwitch{};
    std::array<bool, kTankBoards> activated{};
    std::array<double, kTankBoards> opening{};
    bool flowBlocked = false;
    int openingsSent = 0;
    int saves = 0;
    std::vector<std::string> log;
};

TEST(TankSplits, StopFractionsPerStateAndType)
{
    struct Case {
        uint8_t type;
        uint8_t state;
        double fraction;
    } const cases[] = {
        {split_half, tks_dropping_SplitOne, 0.5},       {split_half, tks_Dropping_SplitTwo, -1},
        {split_thirds, tks_dropping_SplitOne, 0.6666},  {split_thirds, tks_Dropping_SplitTwo, 0.3333},
        {split_thirds, tks_dropping_SplitThree, -1},    {split_quarters, tks_dropping_SplitOne, 0.75},
        {split_quarters, tks_Dropping_SplitTwo, 0.5},   {split_quarters, tks_dropping_SplitThree, 0.25},
        {split_quarters, tks_dropping_SplitFour, -1},   {split_custom, tks_dropping_SplitOne, -1},
        {split_none, tks_dropping_SplitZero, -1},
    };
    // The fraction of the load left at which each part stops; -1 where the part runs to empty or
    // the type has no fixed stops. EXPECT_DOUBLE_EQ needs exactly 0.6666 and 0.3333, not two
    // thirds and one third.
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(c.fraction, SplitStopFraction(c.type, c.state)) << int(c.type) << " " << int(c.state);
}

// 2000 L at 20000 L/ha over 20 m: 50 m of drop, 1 s at 50 m/s (halves round
// to even: 12.5 m shows as 12).
TEST(TankSplits, DescriptionOfEachChoice)
{
    struct Case {
        uint8_t type;
        const char* typeText;
        const char* length;
        const char* time;
    } const cases[] = {
        {split_none, "Split Type: No Split.", "Length of Drop: 50", "Anticipated Time per Drop: 1.0s"},
        {split_half, "Split Type: Load Split in Half.", "Length of Drop: 25", "Anticipated Time per Drop: 0.5s"},
        {split_thirds, "Split Type: Load Split in Thirds.", "Length of Drop: 17", "Anticipated Time per Drop: 0.3s"},
        {split_quarters, "Split Type: Load Split in Quarters.", "Length of Drop: 12",
         "Anticipated Time per Drop: 0.2s"},
        {split_custom, "Split Type: Custom Split.", "", ""},
    };
    for (const Case& c : cases) {
        // Each part is 50 m and 1 s divided by the part count: thirds give 16.67 m shown as 17 and
        // 0.33 s shown as 0.3, and quarters give 0.25 s shown as 0.2. A custom split gets no
        // length or time.
        const TSplitDescription d = DescribeSplit(c.type, 2000, 20000, 20, 50);
        EXPECT_TRUE(d.taken);
        EXPECT_EQ(c.typeText, d.typeText);
        EXPECT_EQ(c.length, d.lengthText);
        EXPECT_EQ(c.time, d.timeText);
    }
    // A zero rate, width or speed leaves the description not taken.
    EXPECT_FALSE(DescribeSplit(split_half, 2000, 0, 20, 50).taken);
    EXPECT_FALSE(DescribeSplit(split_half, 2000, 20000, 0, 50).taken);
    EXPECT_FALSE(DescribeSplit(split_half, 2000, 20000, 20, 0).taken);
    EXPECT_STREQ("Split in Quarters", SplitLabel(split_quarters));
    // A type the code does not know gets "Not Split".
    EXPECT_STREQ("Not Split", SplitLabel(99));
}

TEST(DoorImages, ShownForTwoDoorsAndATouchTogglesOnlyThatDoor)
{
    // Bit 0x02 of held is the left door and 0x04 the right. Touching board 1 flips the left bit
    // and board 2 the right, while board 0 flips nothing. With only one board the images are
    // hidden and no touch changes anything.
    struct Case {
        bool left, right;
        uint8_t held;
        int touched;
        bool shown;
        uint8_t after;
    } const cases[] = {
        {true, true, 0x00, 1, true, 0x02},   // left door held closed
        {true, true, 0x02, 2, true, 0x06},   // both held
        {true, true, 0x06, 1, true, 0x04},   // left open again
        {true, true, 0x00, 0, true, 0x00},   // board 0 is no door
        {true, false, 0x00, 1, false, 0x00}, // one board: no images, no toggle
    };
    for (const Case& c : cases) {
        const TDoorImages d = DoorImages(c.left, c.right, c.held);
        EXPECT_EQ(c.shown, d.shown);
        EXPECT_EQ((c.held & 0x02) != 0, d.leftClosed);
        EXPECT_EQ((c.held & 0x04) != 0, d.rightClosed);
        EXPECT_EQ(c.after, ToggleDoor(c.held, c.touched, d.shown)) << int(c.held) << " " << c.touched;
    }
}

TEST_F(TankTest, AFillSetsTheModelLevelOfTheLoad)
{
    Fill(700);
    EXPECT_EQ(tks_full, q->TankState());
    EXPECT_NEAR(FactoryLevel(700), q->Model().TankLevel(), 1e-3);
    EXPECT_NEAR(50.0, q->Model().TankLevel(), 0.01); // 700 L is the 50 cm mark
    // The fill becomes the reference the split parts are taken from: half of 700 is the 350 L stop
    // below.
    EXPECT_DOUBLE_EQ(700, tank->SplitReference());
    EXPECT_EQ(1, Count("Setting tank height"));
}

TEST_F(TankTest, AWholeLoadDropsToEmptyWithTheQuantityNeverRising)
{
    Fill(700);
    // A tick with the switch still off leaves the tank full.
    Tick();
    EXPECT_EQ(tks_full, q->TankState()) << "no press since the fill";
    reported[0] = true;
    double last = q->TankRemaining();
    int ticks = 0;
    // The cap of 2000 ticks is 40 s of test time. The check below also shows that the first tick
    // with the switch on already moves the tank from full to dropping.
    while (q->TankState() != tks_empty && ticks++ < 2000) {
        GateFollows(50);
        Tick();
        ASSERT_LE(q->TankRemaining(), last);
        last = q->TankRemaining();
        if (q->TankState() != tks_empty) {
            ASSERT_EQ(tks_dropping_SplitZero, q->TankState());
        }
    }
    ASSERT_EQ(tks_empty, q->TankState());
    // The model empties the tank at its last 0.1 cm, about a litre.
    EXPECT_NEAR(0, q->TankRemaining(), 1.1);
    EXPECT_FALSE(flowBlocked);
    // Fifty more ticks with the switch still on start nothing new, so each log line appears once.
    for (int i = 0; i < 50; ++i)
        Tick();
    EXPECT_EQ(1, Count("Firegate Iteration Activated"));
    EXPECT_EQ(1, Count("Firegate Iteration De-Activated"));
    EXPECT_EQ(1, Count("Pilot Switch Activated"));
    EXPECT_GT(saves, 0);
}

TEST_F(TankTest, ReleasingTheSwitchStopsAnUnsplitDropAndAPressResumesIt)
{
    Fill(700);
    reported[0] = true;
    for (int i = 0; i < 10; ++i) {
        GateFollows(50);
        Tick();
    }
    ASSERT_EQ(tks_dropping_SplitZero, q->TankState());
    reported[0] = false;
    // Releasing the switch blocks the flow and starts stopping on that same tick.
    Tick();
    EXPECT_TRUE(flowBlocked);
    EXPECT_EQ(tks_stopping_SplitZero, q->TankState());
    // With flow blocked, GateFollows gives 0, so the gate reads closed and the next tick reaches
    // Stopped.
    GateFollows(50);
    Tick();
    EXPECT_EQ(tks_Stopped_SplitZero, q->TankState());
    const double remaining = q->TankRemaining();
    reported[0] = true;
    // One press unblocks and resumes, and the remaining quantity does not go up.
    Tick();
    EXPECT_FALSE(flowBlocked);
    EXPECT_EQ(tks_dropping_SplitZero, q->TankState());
    EXPECT_LE(q->TankRemaining(), remaining);
}

TEST_F(TankTest, SplitInHalfStopsAtHalfPlusTheClosingAllowanceThenRunsToEmpty)
{
    Fill(700);
    tank->SetSplitType(split_half);
    reported[0] = true;
    double allowance = 0;
    double before = q->TankRemaining();
    int ticks = 0;
    // before and allowance are taken ahead of each tick, so when the loop ends they describe the
    // tick that reached stopping.
    while (q->TankState() != tks_stopping_SplitOne && ticks++ < 2000) {
        GateFollows(50);
        before = q->TankRemaining();
        // What is expected to flow while a 50 % opening closes, from model values just before the
        // tick.
        allowance = q->Model().Coefficient(mcTimeToFullOpen) * 50 / 200 * q->Model().ModelFlow() / 1000;
        Tick();
    }
    ASSERT_EQ(tks_stopping_SplitOne, q->TankState());
    EXPECT_TRUE(flowBlocked);
    // The stop sends the openings once.
    EXPECT_EQ(1, openingsSent);
    // Stopped on the tick that crossed 350 L plus what flows while closing.
    EXPECT_GT(before, 350 + 0 * allowance - 1e-9);
    EXPECT_LE(q->TankRemaining(), 350 + allowance + 1e-6);
    ASSERT_EQ(1, Count("Split Stop at "));
    EXPECT_EQ(1, Count("Firegate Iteration Activated"));

    // The gate closes: stopped after part one, with the split and close times.
    opening.fill(0);
    // With all openings at 0, this tick sees the gate shut.
    Tick();
    EXPECT_EQ(tks_Stopped_SplitOne, q->TankState());
    double split = 0, close = 0;
    // The split and close times are handed over once the part has stopped.
    EXPECT_TRUE(tank->TakeSplitTimes(split, close));
    EXPECT_GT(split, 0);
    EXPECT_GE(close, 0);
    EXPECT_EQ(1, Count("Firegate Iteration De-Activated"));

    // Still held: nothing until the pilot presses again.
    for (int i = 0; i < 5; ++i)
        Tick();
    EXPECT_EQ(tks_Stopped_SplitOne, q->TankState());
    reported[0] = false;
    Tick();
    reported[0] = true;
    Tick();
    EXPECT_EQ(tks_Dropping_SplitTwo, q->TankState());
    EXPECT_FALSE(flowBlocked);
    EXPECT_EQ(1, Count("tks_Dropping_SplitTwo"));
    // ticks carries on from the first loop, so 4000 caps both loops together.
    while (q->TankState() != tks_empty && ticks++ < 4000) {
        GateFollows(50);
        Tick();
    }
    EXPECT_EQ(tks_empty, q->TankState());
    // Reaching empty sets the split type back to none.
    EXPECT_EQ(split_none, tank->SplitType());
    EXPECT_EQ(2, Count("Firegate Iteration De-Activated"));
}

// The second part of a small load starts below the model's 10 cm: it must
// still flow and empty the tank.
TEST_F(TankTest, APartStartingLowInTheTankStillEmptiesIt)
{
    Fill(200);
    tank->SetSplitType(split_half);
    reported[0] = true;
    int ticks = 0;
    while (q->TankState() != tks_stopping_SplitOne && ticks++ < 2000) {
        GateFollows(50);
        Tick();
    }
    ASSERT_EQ(tks_stopping_SplitOne, q->TankState());
    // Openings held at 50 keep the state at stopping until they read 0.
    for (int i = 0; i < 10; ++i) { // the gate takes a while to close
        opening.fill(50);
        Tick();
    }
    opening.fill(0);
    Tick();
    ASSERT_EQ(tks_Stopped_SplitOne, q->TankState());
    ASSERT_LT(q->Model().TankLevel(), 10);
    reported[0] = false;
    Tick();
    reported[0] = true;
    while (q->TankState() != tks_empty && ticks++ < 4000) {
        GateFollows(50);
        Tick();
    }
    EXPECT_EQ(tks_empty, q->TankState()) << q->TankRemaining() << " L left";
}

TEST_F(TankTest, SplitInQuartersStopsThreeTimesAndLeavesTheFourthPartAlone)
{
    Fill(1000);
    tank->SetSplitType(split_quarters);
    const uint8_t stops[] = {tks_stopping_SplitOne, tks_stopping_SplitTwo, tks_stopping_SplitThree};
    int ticks = 0;
    // Each part begins with a release and a press, since a held switch does not restart a stopped
    // part.
    for (uint8_t stop : stops) {
        reported[0] = false;
        Tick();
        reported[0] = true;
        while (q->TankState() != stop && q->TankState() != tks_empty && ticks++ < 6000) {
            GateFollows(50);
            Tick();
        }
        ASSERT_EQ(stop, q->TankState());
        opening.fill(0);
        Tick();
        // Each stopped state directly follows its stopping state in value, so stop + 1 names it.
        ASSERT_EQ(stop + 1, q->TankState());
    }
    reported[0] = false;
    Tick();
    reported[0] = true;
    while (q->TankState() != tks_empty && ticks++ < 6000) {
        GateFollows(50);
        Tick();
        // The fourth part of quarters runs to empty without a stopping state.
        ASSERT_NE(tks_stopping_SplitFour, q->TankState());
    }
    EXPECT_EQ(tks_empty, q->TankState());
}

// Dual gate: each board reports its own switch. Both on start the drop,
// either let go closes both doors.
TEST_F(TankTest, DualGateBothSwitchesStartTheDropAndOneReleaseClosesBoth)
{
    // Boards 1 and 2 only; the test passes 1 to the state machine on every tick.
    present = {false, true, true};
    Fill(700);
    reported[1] = true;
    Tick(1);
    EXPECT_EQ(tks_full, q->TankState()) << "the right switch is still off";
    EXPECT_EQ(1, Count("Bad Condition: tks_full, fPilotSwitchWasClosed[vBoardID] = false"));
    Tick(1);
    EXPECT_EQ(1, Count("Bad Condition: tks_full")) << "said once, not every tick";
    reported[2] = true;
    Tick(1);
    EXPECT_EQ(tks_dropping_SplitZero, q->TankState());
    // Both boards get a drop request.
    EXPECT_TRUE(tank->DropRequested(1));
    EXPECT_TRUE(tank->DropRequested(2));
    for (int i = 0; i < 10; ++i) {
        GateFollows(50);
        Tick(1);
    }
    EXPECT_FALSE(flowBlocked);
    reported[2] = false;
    Tick(1);
    EXPECT_TRUE(flowBlocked) << "one release closes both doors";
    EXPECT_EQ(tks_stopping_SplitZero, q->TankState());
    // One door still open keeps the tank stopping; only all openings at 0 let it stop.
    opening[1] = 50; // the left door is still closing
    Tick(1);
    EXPECT_EQ(tks_stopping_SplitZero, q->TankState());
    opening.fill(0);
    Tick(1);
    EXPECT_EQ(tks_Stopped_SplitZero, q->TankState());
}

TEST_F(TankTest, ASplitTypeThatContradictsTheStateIsLoggedAndChangesNothing)
{
    // Each case forces a state and a split type that disagree; the pressed switch must leave the
    // state and the 700 L alone and log the given line once.
    struct Case {
        uint8_t state;
        uint8_t type;
        const char* line;
    } const cases[] = {
        {tks_dropping_SplitZero, split_half, "Bad splitload type in tks_dropping_SplitZero"},
        {tks_stopping_SplitZero, split_thirds, "Bad condition: fSplitLoadType not split_none in tks_stopping_SplitZero "},
        {tks_Stopped_SplitZero, split_custom, "Bad Condition: fSplitLoadType not split_none in tks_Stopped_SplitZero"},
        {tks_Dropping_SplitTwo, split_none, "Bad splitload type in tks_dropping_SplitOne"},
        {tks_stopping_SplitThree, split_none, "Bad condition: fSplitLoadType is split_none in tks_stopping_SplitOne "},
        {tks_Stopped_SplitTwo, split_none, "Bad Condition: fSplitLoadType is split_none in tks_Stopped_SplitOne"},
        {tks_Stopped_SplitThree, split_half, "Bad Condition: fSplitLoadType is split_none in tks_Stopped_SplitOne"},
        {tks_Stopped_SplitFour, split_thirds, "Bad Condition: fSplitLoadType is split_none in tks_Stopped_SplitOne"},
        {tks_Stopped_SplitMore, split_quarters, "Bad Condition: fSplitLoadType is split_none in tks_Stopped_SplitOne"},
    };
    // Several expected lines for later split parts name the first part's state whatever part is
    // set, and Count matches substrings, so each text must match up to its last character. Fill
    // restores a full 700 L each time, and the log is cleared so only this tick's lines count. The
    // release at the end lets the next case's press count as new.
    for (const Case& c : cases) {
        Fill(700);
        q->SetTankState(c.state);
        tank->SetSplitType(c.type);
        log.clear();
        reported[0] = true;
        Tick();
        EXPECT_EQ(c.state, q->TankState()) << c.line;
        EXPECT_EQ(1, Count(c.line)) << c.line;
        EXPECT_DOUBLE_EQ(700, q->TankRemaining()) << c.line;
        reported[0] = false;
        Tick();
    }
}

TEST_F(TankTest, AFillClosesTheLoadOnlyWhenTheTankWasLowAndTheFillIsNotTiny)
{
    // Capacity 500 L (factory: 528 gal would be 1998.7 L; set here).
    struct Case {
        // full and dispersed are the figures before the fill; check is passed to ApplyFill.
        double full, dispersed, fill;
        bool check;
        bool complete;
    } const cases[] = {
        {0, 0, 10, true, false},     // 2 % of 500 is not more than 2 %
        {0, 0, 10.5, true, true},
        {1000, 850, 600, true, true}, // 150 L left, under 20 %
        {1000, 700, 600, true, false}, // 300 L left
        {0, 0, 5, false, true},      // "Set To Full Capacity" skips the 2 % test
    };
    for (const Case& c : cases) {
        // Capacity 500 for every case, so 2 % is 10 L. 10 L is exactly 2 % and does not complete,
        // while 10.5 does. 150 of 1000 left is 15 %, under 20 %, but 300 is 30 %. With check false
        // even 5 L completes.
        tank->RefreshFullTank(500);
        q->Figures().presentFullTank = c.full;
        q->Figures().presentTankDispersed = c.dispersed;
        tank->OpenTankPage();
        tank->ApplyFill(c.fill, c.check);
        EXPECT_EQ(c.complete, tank->LoadComplete()) << c.full << " " << c.dispersed << " " << c.fill;
        // Whatever the outcome, the fill becomes the full quantity and dispersed goes back to 0.
        EXPECT_DOUBLE_EQ(c.fill, q->Figures().presentFullTank);
        EXPECT_DOUBLE_EQ(0, q->Figures().presentTankDispersed);
    }
}

TEST_F(TankTest, CancelRestoresTheTankAsThePageFoundIt)
{
    Fill(700);
    // 700 filled and 200 dispersed: 500 left when the page opens.
    q->Figures().presentTankDispersed = 200;
    tank->OpenTankPage();
    tank->SetToFullCapacity();
    EXPECT_NEAR(preset->FullTank(), q->Figures().presentFullTank, 1e-3);
    // Cancel puts back both the 500 L and its model level, undoing the change to full capacity.
    tank->CancelTankPage();
    EXPECT_DOUBLE_EQ(500, q->TankRemaining());
    EXPECT_NEAR(FactoryLevel(500), q->Model().TankLevel(), 1e-3);
}

TEST_F(TankTest, ACompletedLoadIsCountedAtTheNextFill)
{
    Fill(700);
    // 50 L left of 700 when the next fill starts, so the earlier load counts as complete.
    q->Figures().presentTankDispersed = 650;
    int foamResets = 0;
    tank->onFoamReset = [&] { ++foamResets; };
    tank->OpenTankPage();
    tank->ApplyFill(800);
    ASSERT_TRUE(tank->LoadComplete());
    tank->CloseLoadAndFill();
    // Closing a complete load counts it once, puts the new 800 (not the earlier 700) into the
    // running total, resets the foam once and leaves the tank full.
    EXPECT_EQ(1, q->Figures().loadCount);
    EXPECT_EQ(1, q->Figures().runningLoadCount);
    EXPECT_DOUBLE_EQ(800, q->Figures().runningTotalLoaded);
    EXPECT_DOUBLE_EQ(800, q->Figures().lastFullTank);
    EXPECT_EQ(1, foamResets);
    EXPECT_EQ(tks_full, q->TankState());
    EXPECT_DOUBLE_EQ(800, tank->LoadAtFill());
}

// The figures kept across a restart give back the part-used tank, not a full one.
TEST_F(TankTest, RestartResumesFromTheRemainingQuantity)
{
    struct Case {
        double full, dispersed;
        uint8_t state;
    } const cases[] = {{700, 250, tks_full}, {700, 700, tks_empty}, {0, 0, tks_empty}};
    // Each case saves the figures, then builds new quantities and a tank with no callbacks,
    // restores from the file and resets for the mode.
    for (const Case& c : cases) {
        q->Figures().presentFullTank = c.full;
        q->Figures().presentTankDispersed = c.dispersed;
        TMemIniFile ini(dir.File("LastSelectedPreset.ini"));
        tank->SaveFigures(ini);
        ini.UpdateFile();

        TCalculatedQuantities again(pmFireGate, dir.Path(), units);
        TTank restarted({}, TTankShared{&pilotSwitch, &activated, &opening, &flowBlocked});
        restarted.Attach(&again, pmFireGate);
        restarted.RestoreFigures(TMemIniFile(dir.File("LastSelectedPreset.ini")));
        restarted.ResetTankForMode();
        // Remaining is full less dispersed; the state is full with anything left and empty
        // otherwise; the level is the factory level of what is left, or 0 when nothing is.
        EXPECT_DOUBLE_EQ(c.full - c.dispersed, again.TankRemaining());
        EXPECT_EQ(c.state, again.TankState()) << c.full << " " << c.dispersed;
        EXPECT_NEAR(c.full - c.dispersed > 0 ? FactoryLevel(c.full - c.dispersed) : 0, again.Model().TankLevel(),
                    1e-3);
    }
    // Damaged values read as an empty tank, never as more than was loaded.
    dir.Write("bad.ini", "[Controller Settings for Mode:0]\nPresentFullTankQuantity=nan\nPresentTankDispersed=-5\n");
    tank->RestoreFigures(TMemIniFile(dir.File("bad.ini")));
    EXPECT_DOUBLE_EQ(0, q->Figures().presentFullTank);
    EXPECT_DOUBLE_EQ(0, q->Figures().presentTankDispersed);
}

TEST_F(TankTest, GaugeIsClampedAndNeverDividesByAZeroCapacity)
{
    struct Case {
        double capacity, full, dispersed;
        int gauge;
        const char* litres;
        const char* percent;
    } const cases[] = {
        {2000, 1000, 0, 500, "1000 Litres", "50.0%"},
        {0, 250, 0, 500, "250 Litres", "50.0%"},     // 500 when none
        {1000, 1500, 0, 1000, "1500 Litres", "100.0%"},
        {1000, 100, 200, 0, "-100 Litres", "0.0%"},
    };
    for (const Case& c : cases) {
        q->Figures().capacity = c.capacity;
        q->Figures().presentFullTank = c.full;
        q->Figures().presentTankDispersed = c.dispersed;
        // The gauge runs from 0 to 1000 in tenths of a percent of capacity. A capacity of 0 gives
        // 500 instead of dividing, and over-full holds at 1000. A negative remainder gives 0 while
        // the litre text still shows -100.
        const TTankDisplay d = tank->Display(1, false);
        EXPECT_EQ(c.gauge, d.gauge);
        EXPECT_EQ(c.litres, d.runGateText);
        EXPECT_EQ(c.percent, d.percentText);
    }
    q->Figures().capacity = 2000;
    q->Figures().presentFullTank = 1000;
    q->Figures().presentTankDispersed = 0;
    // 1000 L times 0.26417205 is 264.17, shown as 264 Gallons.
    EXPECT_EQ("264 Gallons", tank->Display(0.26417205, true).runGateText);
}

} // namespace
} // namespace orv
