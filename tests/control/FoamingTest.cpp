// Foam injection: the pump time, the states and their buttons, the progress
// that counts only while a board has the foam out.
#include "control/Foaming.h"

#include "nav/GPSClock.h"
#include "platform/fake/FakeTimeSource.h"

#include <gtest/gtest.h>

#include <vector>

namespace orv {
namespace {

TEST(FoamTime, FromFractionFullTankAndPumpFlow)
{
    struct Case {
        double fraction, fullTank, flow, seconds;
    } const cases[] = {
        {0.5, 2000, 0.16, 62.5},  // 10 L at 0.16 L/s
        {1.0, 1600, 0.32, 50},
        {0.5, 2000, 0, 62.5},     // no pump flow: the default
        {0.5, 2000, -3, 62.5},
        {0, 2000, 0.16, 0},
        {0.5, 0, 0, 0},           // nothing to pump, no 0/0
    };
    // The streamed inputs name the failing case, because the loop reports every mismatch under one
    // test name.
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(c.seconds, FoamTime(c.fraction, c.fullTank, c.flow))
            << c.fraction << " " << c.fullTank << " " << c.flow;
}

class FoamingTest : public ::testing::Test {
protected:
    // The fake clock is installed before the controller is built, and every callback reads or
    // writes a fixture member. Tests can then switch the controller and the board's foam output on
    // and off, and read the pump commands and the timer state afterwards.
    FoamingTest()
    {
        TGPSClock::Install(clock);
        TFoamIO io;
        io.haveController = [this] { return controller; };
        io.setFoamOut = [this](int board, bool on) { commands.push_back({board, on}); };
        io.lastBoard = [] { return 0; };
        io.anyBoardFoaming = [this] { return boardFoaming; };
        io.enableTimer = [this](bool on) { timerOn = on; };
        foam = std::make_unique<TFoaming>(io);
        foam->SetPumpFlow(0.16);
        foam->SetFullTank(2000); // 0.5 %: 62.5 s
    }
    // The clock is uninstalled when the fixture is destroyed, so a later test cannot pick up this
    // fixture's fake time.
    ~FoamingTest() override { TGPSClock::Uninstall(); }

    // Each tick follows exactly one simulated second, so progress is counted in whole seconds.
    void Seconds(int n)
    {
        for (int i = 0; i < n; ++i) {
            clock.AdvanceMs(1000);
            foam->Tick();
        }
    }

    FakeTimeSource clock;
    bool controller = true;
    bool boardFoaming = true;
    bool timerOn = false;
    // Each pump command is recorded as a board number and an on flag, in the order it was sent.
    std::vector<std::pair<int, bool>> commands;
    std::unique_ptr<TFoaming> foam;
};

// The cases run in order on the same controller, each click acting on the state the one before
// left: start, pause, resume, cancel through the start button, then manual completion.
TEST_F(FoamingTest, StatesSetTheirTextsButtonsAndThePump)
{
    struct Case {
        void (TFoaming::*click)();
        uint8_t state;
        const char* status;
        const char* start;
        bool resumeShown;
        const char* resume;
        bool pumpOn;
        bool timer;
    } const cases[] = {
        {&TFoaming::StartClick, fs_Foaming, "FOAMING IN PROGRESS", "Cancel Foaming", true, "Pause Foaming", true, true},
        {&TFoaming::ResumeClick, fs_Paused, "FOAMING PAUSED", "Cancel Foaming", true, "Resume Foaming", false, false},
        {&TFoaming::ResumeClick, fs_Foaming, "FOAMING IN PROGRESS", "Cancel Foaming", true, "Pause Foaming", true, true},
        {&TFoaming::StartClick, fs_NotFoamed, "NOT FOAMED", "Start Foaming", false, "Pause Foaming", false, false},
        {&TFoaming::ManualClick, fs_Completed, "Foaming Completed", "Start Foaming", false, "Pause Foaming", false,
         false},
    };
    for (const Case& c : cases) {
        // Only the commands of this click are kept, so back() is the command that this click sent.
        commands.clear();
        (foam.get()->*c.click)();
        const TFoamDisplay& d = foam->Display();
        // The resume button must be shown and enabled together; its caption is only checked while
        // it is shown.
        EXPECT_EQ(c.state, foam->State()) << c.status;
        EXPECT_EQ(c.status, d.status);
        EXPECT_EQ(c.start, d.startCaption);
        EXPECT_EQ(c.resumeShown, d.resumeVisible) << c.status;
        EXPECT_EQ(c.resumeShown, d.resumeEnabled) << c.status;
        if (c.resumeShown) {
            EXPECT_EQ(c.resume, d.resumeCaption);
        }
        // Every click in the table must send a command, and it must go to board 0. The timer has
        // to run only while foaming.
        ASSERT_FALSE(commands.empty()) << c.status;
        EXPECT_EQ(0, commands.back().first) << "every present board";
        EXPECT_EQ(c.pumpOn, commands.back().second) << c.status;
        EXPECT_EQ(c.timer, timerOn) << c.status;
    }
}

// With no controller a start click neither changes the state nor sends any pump command.
TEST_F(FoamingTest, NothingWithoutAController)
{
    controller = false;
    foam->StartClick();
    EXPECT_EQ(fs_NotFoamed, foam->State());
    EXPECT_TRUE(commands.empty());
}

// 0.4 % of 2000 L is 8 L, or 50 s at 0.16 L/s. After 20 s the job is 0.4 done and the gauge reads
// 400, in thousandths of the job.
TEST_F(FoamingTest, AResumeAfterAPauseAtFortyPercentFinishesTheRemainingSixty)
{
    foam->SetFraction(0.4); // 8 L: 50 s
    ASSERT_DOUBLE_EQ(50, foam->FoamTimeSeconds());
    foam->StartClick();
    Seconds(20);
    EXPECT_DOUBLE_EQ(0.4, foam->FractionDone());
    EXPECT_EQ(400, foam->Display().gauge);
    // The ten minutes spent paused must not count. The 29 s after the resume bring the job to 49
    // of 50 s, which is 0.98, and 2 more seconds finish it and send the pump off.
    foam->ResumeClick(); // pause
    clock.AdvanceMs(600000);
    foam->ResumeClick(); // resume
    Seconds(29);
    EXPECT_EQ(fs_Foaming, foam->State());
    EXPECT_NEAR(0.98, foam->FractionDone(), 1e-9);
    Seconds(2);
    EXPECT_EQ(fs_Completed, foam->State());
    EXPECT_FALSE(foam->Display().resumeEnabled);
    EXPECT_FALSE(commands.back().second) << "pump off";
}

// After 10 s the job is 0.2 done. The 100 s without any board foaming add nothing, and 10 s with
// the foam out again bring it to 0.4.
TEST_F(FoamingTest, ProgressHoldsWhileNoBoardHasTheFoamOut)
{
    foam->SetFraction(0.4); // 50 s
    foam->StartClick();
    Seconds(10);
    boardFoaming = false; // a board that ignores the foam command
    Seconds(100);
    EXPECT_EQ(fs_Foaming, foam->State());
    EXPECT_DOUBLE_EQ(0.2, foam->FractionDone());
    boardFoaming = true;
    Seconds(10);
    EXPECT_DOUBLE_EQ(0.4, foam->FractionDone());
}

// A zero fraction gives a zero pump time, and the first tick completes the job.
TEST_F(FoamingTest, AZeroFractionCompletesOnTheFirstTick)
{
    foam->SetFraction(0);
    EXPECT_DOUBLE_EQ(0, foam->FoamTimeSeconds());
    foam->StartClick();
    Seconds(1);
    EXPECT_EQ(fs_Completed, foam->State());
}

// At 1 % the pump time is 125 s. Setting the flow to zero falls back to the default flow, so the
// time stays 125 s.
TEST_F(FoamingTest, ChangingTheFractionRecomputesTheTime)
{
    EXPECT_DOUBLE_EQ(62.5, foam->FoamTimeSeconds());
    foam->SetFraction(1);
    EXPECT_DOUBLE_EQ(125, foam->FoamTimeSeconds());
    foam->SetPumpFlow(0);
    EXPECT_DOUBLE_EQ(125, foam->FoamTimeSeconds()) << "the default flow";
}

} // namespace
} // namespace orv
