// The set-up procedures without a window: a device model whose board is
// moved by a small gate between stops while the procedure waits.
#include "device/ControllerSettingsTable.h"
#include "device/DeviceModel.h"
#include "device/Messages.h"
#include "setup/MaxMinOpenings.h"
#include "setup/ReZero.h"
#include "tests/device/FakeControllerLink.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace orv {
namespace {

constexpr int kPage = 11;

// One board between mechanical stops: after every wait the board reports
// where the commanded position put it (never below the board's minimum
// unless the stop holds it, never above the open stop).
struct Bench {
    // The board is entry 0 of the model and is the only one present; its flags make CheckFlags
    // pass, and its maximum 900, minimum 100, sealed 100 and dry zero 150 are the values a
    // procedure must put back when it ends without accepting.
    TDeviceModel model;
    test::FakeControllerLink link;
    TSetupHost host;
    // Mechanical stops: each wait clamps the commanded position into 30..930, so a command of 2
    // reads back 30 and a command of 1000 reads back 930.
    int closedStop = 30;
    int openStop = 930;
    int page = kPage;
    // Holds the inverse of setDryZeroInUse's argument, so true means the procedure last took the
    // dry zero out of use.
    bool parked = false;
    bool running = false;
    // Counts calls to host.wait; tests use it to act at a chosen wait and to show that a refused
    // start never waited.
    int waits = 0;
    std::vector<std::string> messages;
    std::map<int, int> stored;
    // Runs after each wait has moved the board, letting a test cancel, switch page or signal a
    // shutdown in the middle of a procedure.
    std::function<void()> duringWait;

    Bench()
    {
        model.SetControllerLink(&link);
        auto& s = model.MutableState();
        s.boardsPresent = BoardBit(0);
        // The board has echoed its dry seal: closed-position changes go out at once.
        s.drySealEchoReceived = true;
        s.boards[0].status.flags = sfUnderCanControl | sfArmed | sfPilotSwitchOn;
        s.boards[0].status.pilotSwitch = true;
        s.boards[0].status.position = 500;
        s.boards[0].config.maximumOpen = 900;
        s.boards[0].config.minimumOpen = 100;
        s.boards[0].config.innerDeadBand = 5;
        s.boards[0].config.outerDeadBand = 15;
        s.boards[0].zeroPosition = 100;
        s.boards[0].dryZeroPosition = 150;
        host.deviceModel = [this]() -> TDeviceModel* { return &model; };
        // The duration is ignored and the gate arrives at once, so a procedure's whole run happens
        // inside its Start call.
        host.wait = [this](int64_t) {
            ++waits;
            auto& b = model.MutableState().boards[0];
            const int commanded = model.CommandedPosition(0);
            b.status.position = uint16_t(std::clamp(commanded, closedStop, openStop));
            if (duringWait)
                duringWait();
        };
        host.mustEnd = [] { return false; };
        host.shownPage = [this] { return page; };
        host.procedureRunning = [this](bool on) { running = on; };
        host.setDryZeroInUse = [this](bool on) { parked = !on; };
        host.message = [this](const std::string& m) { messages.push_back(m); };
        host.confirm = [](const std::string&) { return true; };
        // Only the maximum-opening key answers, with 900; every other key reads 0.
        host.setting = [](int, int key) { return key == cskMaximumOpening ? 900 : 0; };
        // Each of the three keys is offered with -1, and only a key the change callback writes is
        // recorded, so stored stays empty when a procedure saves nothing.
        host.storeSettings = [this](int, const std::function<void(int, int&)>& change) {
            for (int key : {cskMaximumOpening, cskSealedPosition, cskDryZeroOpening}) {
                int value = -1;
                change(key, value);
                if (value != -1)
                    stored[key] = value;
            }
        };
    }
};

// The rows put the limits at a spread of 100: 400..499 is unacceptable, 400..500 and 400..799 are
// unlikely, and 400..900 is good; a minimum of 0 is unacceptable whatever the spread.
TEST(MaxMinOpenings, JudgesTheSpreadOfTheReadings)
{
    const struct {
        int minimum, maximum;
        TMaxMinOpenings::TSpread spread;
    } cases[] = {
        {30, 928, TMaxMinOpenings::spGood},
        {400, 799, TMaxMinOpenings::spUnlikely},
        {500, 558, TMaxMinOpenings::spUnacceptable},
        {400, 900, TMaxMinOpenings::spGood},
        {400, 499, TMaxMinOpenings::spUnacceptable},
        {400, 500, TMaxMinOpenings::spUnlikely},
        // A minimum of 0 would make the board refuse every position.
        {0, 900, TMaxMinOpenings::spUnacceptable},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.spread, TMaxMinOpenings::Judge(c.minimum, c.maximum)) << c.minimum << ".." << c.maximum;
}

// Only the first failing check's message comes back: foaming with a fault reports the foaming, and
// a hard stop hides the missing Armed flag. An empty string means every check passed.
TEST(MaxMinOpenings, RefusesInTheOrderOfTheChecks)
{
    EXPECT_EQ("The controller reports Timer Mode is on. Timer Mode must be off.",
        TMaxMinOpenings::CheckFlags(sfTimerModeOn));
    EXPECT_EQ("The controller reports Foaming is on. Foaming must be off.",
        TMaxMinOpenings::CheckFlags(sfFoamOutSelected | sfFaultDetected));
    EXPECT_EQ("A controller fault is being reported.", TMaxMinOpenings::CheckFlags(sfFaultDetected | sfArmed));
    EXPECT_EQ("The controller detects a HardStop. This must be fixed before the test can be completed",
        TMaxMinOpenings::CheckFlags(sfHardStopReached | sfArmed | sfUnderCanControl));
    EXPECT_EQ("The controller must be Armed and on Auto before the test can be done.",
        TMaxMinOpenings::CheckFlags(sfUnderCanControl));
    EXPECT_EQ("", TMaxMinOpenings::CheckFlags(sfUnderCanControl | sfArmed));
}

// The readings come from the bench's clamp: 30 at the closed stop and 928 as the detected top.
// Once the test ends, the board's zero and minimum are back at 100 before anything is accepted.
TEST(MaxMinOpenings, DrivesOntoTheClosedStopThroughALoweredMinimumAndRestoresIt)
{
    Bench b;
    TMaxMinOpenings p(b.host, kPage);
    bool left = false;
    p.SetLeave([&] { left = true; });
    p.Open();
    p.Start();
    EXPECT_EQ(30, p.DetectedMinimum());
    EXPECT_EQ(928, p.DetectedMaximum());
    EXPECT_EQ(kSetupGreen, p.View().colour);
    EXPECT_TRUE(p.View().acceptVisible);
    EXPECT_FALSE(b.running);
    EXPECT_TRUE(b.parked);
    // The board has its sealed position back, and the gate is sent there.
    EXPECT_EQ(100, b.model.ZeroPosition(0));
    EXPECT_EQ(100, b.model.ConfigMinimum(0));
    EXPECT_EQ(100, b.model.CommandedPosition(0));

    // Accept stores the detected maximum and seal, keeps the dry zero at 150 because it is above
    // the new seal of 30, and gives the board 30 as its zero.
    p.Accept();
    EXPECT_TRUE(left);
    EXPECT_EQ(928, b.stored[cskMaximumOpening]);
    EXPECT_EQ(30, b.stored[cskSealedPosition]);
    EXPECT_EQ(150, b.stored[cskDryZeroOpening]);
    EXPECT_EQ(30, b.model.ZeroPosition(0));
}

// A dry zero of 0 lies below the new seal of 40, so Accept stores 42, two above it.
TEST(MaxMinOpenings, AcceptLiftsADryZeroBelowTheNewSeal)
{
    Bench b;
    b.model.MutableState().boards[0].dryZeroPosition = 0;
    b.closedStop = 40;
    TMaxMinOpenings p(b.host, kPage);
    p.Open();
    p.Start();
    p.Accept();
    EXPECT_EQ(40, b.stored[cskSealedPosition]);
    EXPECT_EQ(42, b.stored[cskDryZeroOpening]);
}

// Start and Cancel are called from inside the second wait: the Start is dropped, and the Cancel
// takes effect only after that wait returns, so exactly two waits happen, leave runs afterwards
// and the board's settings are restored.
TEST(MaxMinOpenings, ASecondStartDuringTheTestIsIgnoredAndCancelStopsItAtTheNextWait)
{
    Bench b;
    TMaxMinOpenings p(b.host, kPage);
    bool left = false;
    p.SetLeave([&] { left = true; });
    p.Open();
    int waitsSeen = 0;
    b.duringWait = [&] {
        if (++waitsSeen == 2) {
            EXPECT_TRUE(b.running);
            p.Start();   // ignored
            p.Cancel();  // only asks
            EXPECT_FALSE(left);
        }
    };
    p.Start();
    EXPECT_EQ(2, b.waits);
    EXPECT_TRUE(left);
    EXPECT_FALSE(b.running);
    EXPECT_TRUE(b.stored.empty());
    EXPECT_EQ(100, b.model.ZeroPosition(0));
    EXPECT_EQ(100, b.model.ConfigMinimum(0));
    EXPECT_FALSE(p.View().acceptVisible);
}

// At the third wait one pass switches the shown page and the other makes mustEnd true; either way
// the run stops and the config command's first word returns to the 900 maximum.
TEST(MaxMinOpenings, LeavingThePageOrAShutdownEndsTheTestAndRestores)
{
    for (const bool shutdown : {false, true}) {
        Bench b;
        bool ending = false;
        if (shutdown)
            b.host.mustEnd = [&] { return ending; };
        TMaxMinOpenings p(b.host, kPage);
        p.Open();
        b.duringWait = [&] {
            if (b.waits == 3) {
                if (shutdown)
                    ending = true;
                else
                    b.page = 5;
            }
        };
        p.Start();
        EXPECT_EQ(3, b.waits) << shutdown;
        EXPECT_FALSE(b.running) << shutdown;
        EXPECT_EQ(100, b.model.ZeroPosition(0)) << shutdown;
        EXPECT_EQ(900, b.model.Board(0).command[ciConfigCmd].Word(0)) << shutdown;
        EXPECT_FALSE(p.View().acceptVisible) << shutdown;
    }
}

// This wait has no closed stop: commands of 2 or less read 0 and anything else reads up to 930, so
// the minimum is judged unacceptable.
TEST(MaxMinOpenings, AReadingOfZeroAtTheClosedEndIsUnacceptable)
{
    Bench b;
    // A sensor turned past its end reads 0 with the gate on its stop.
    b.host.wait = [&](int64_t) {
        const int commanded = b.model.CommandedPosition(0);
        b.model.MutableState().boards[0].status.position = uint16_t(commanded <= 2 ? 0 : std::min(commanded, 930));
    };
    TMaxMinOpenings p(b.host, kPage);
    p.Open();
    p.Start();
    EXPECT_FALSE(p.View().acceptVisible);
    EXPECT_NE(std::string::npos, p.View().lines.front().find("UNACCEPTABLE"));
}

// NextTarget(500, 150) gives 351, and a step that would pass below two stops at 2. For DryOffset,
// a dry zero 50 above the seal keeps 50. A dry zero below the seal gives 2 with a third argument
// of 5 and 127 with 255.
TEST(ReZero, StepsDownByTheOuterDeadbandNeverBelowTwo)
{
    EXPECT_EQ(351, TReZero::NextTarget(500, 150));
    EXPECT_EQ(2, TReZero::NextTarget(53, 150));
    EXPECT_EQ(2, TReZero::NextTarget(2, 150));
    EXPECT_EQ(50, TReZero::DryOffset(100, 150, 5));
    EXPECT_EQ(2, TReZero::DryOffset(100, 90, 5));
    EXPECT_EQ(127, TReZero::DryOffset(100, 90, 255));
}

// The dry zero sat 50 above the old seal of 100, so after the stop at 30 is found it is stored as
// 80.
TEST(ReZero, FindsTheStopAndKeepsTheDryZeroAsFarAbove)
{
    Bench b;
    b.model.MutableState().boards[0].config.outerDeadBand = 150;
    TReZero r(b.host, kPage);
    EXPECT_EQ(30, r.Start());
    EXPECT_EQ(30, b.stored[cskSealedPosition]);
    EXPECT_EQ(80, b.stored[cskDryZeroOpening]);
    EXPECT_EQ(30, b.model.ZeroPosition(0));
    EXPECT_FALSE(b.running);
    ASSERT_FALSE(b.messages.empty());
    EXPECT_EQ("The sealed position is now changed to: 30\r\nPlease CLOSE THE GATE", b.messages.back());
}

// The position alternates between 500 and 600 whatever is commanded, so no stop is ever seen;
// Start gives -1 within kMaxSteps + 2 waits and the sealed position stays 100.
TEST(ReZero, AGateThatNeverStopsEndsAfterTheCapAndRestores)
{
    Bench b;
    TReZero r(b.host, kPage);
    // A gate that drifts on every wait, whatever it is sent.
    int drift = 0;
    b.host.wait = [&](int64_t) {
        ++b.waits;
        b.model.MutableState().boards[0].status.position = uint16_t(500 + (drift++ % 2) * 100);
    };
    EXPECT_EQ(-1, r.Start());
    EXPECT_LE(b.waits, TReZero::kMaxSteps + 2);
    EXPECT_TRUE(b.stored.empty());
    EXPECT_EQ(100, b.model.ZeroPosition(0));
    EXPECT_EQ("The sealed position was not changed.", b.messages.back());
}

// Both refusals come before the first wait; a declined confirmation also leaves procedureRunning
// off.
TEST(ReZero, RefusesWithoutThePilotSwitchOrWithoutTheConfirmation)
{
    Bench b;
    b.model.MutableState().boards[0].status.pilotSwitch = false;
    TReZero r(b.host, kPage);
    EXPECT_EQ(-1, r.Start());
    EXPECT_EQ("This test must be done while the pilot switch is held to keep the gate opened.", b.messages.back());
    EXPECT_EQ(0, b.waits);

    b.model.MutableState().boards[0].status.pilotSwitch = true;
    b.host.confirm = [](const std::string&) { return false; };
    EXPECT_EQ(-1, r.Start());
    EXPECT_EQ(0, b.waits);
    EXPECT_FALSE(b.running);
}

} // namespace
} // namespace orv
