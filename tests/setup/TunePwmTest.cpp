// The PWM search without a window: a device model whose board answers its
// commands and whose valve moves the gate by the proportion it was sent,
// on a clock that runs only while the search waits.
#include "device/DeviceModel.h"
#include "device/Messages.h"
#include "nav/GPSClock.h"
#include "platform/fake/FakeTimeSource.h"
#include "setup/TunePwm.h"
#include "store/IniPaths.h"
#include "tests/device/FakeControllerLink.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace orv {
namespace {

constexpr int kPage = 21;

// One board with a hydraulic valve: nothing at or below the stall
// proportion, a speed growing with the proportion above it, shut inside the
// inner deadband, and a coast after it shuts that carries the gate past.
struct ValveBench {
    FakeTimeSource time;
    TDeviceModel model;
    test::FakeControllerLink link;
    test::TempDir home;
    TSetupHost host;
    int stall = 30;
    double gateSpeed = 500;  // counts per second at full opening
    double coastMs = 0;
    double position = 500;
    int setPoint = 500;
    int page = kPage;
    bool running = false;
    bool ending = false;
    int reloads = 0;
    size_t seen = 0;  // frames of the link already answered
    std::vector<std::string> debug;
    std::function<void(int64_t elapsedMs)> duringWait;
    int64_t elapsedMs = 0;

    ValveBench()
    {
        TGPSClock::Install(time);
        SetIniDirectory(home.Path());
        link.kind = 1;  // a GPIO board: one frame per command
        model.SetControllerLink(&link);
        auto& s = model.MutableState();
        s.boardsPresent = BoardBit(0);
        auto& b = s.boards[0];
        b.status.flags = sfUnderCanControl | sfArmed | sfPilotSwitchOn;
        b.status.position = 500;
        b.config.received = true;
        b.config.maximumOpen = 900;
        b.config.minimumOpen = 100;
        b.config.innerDeadBand = 5;
        b.config.outerDeadBand = 15;
        b.pmw.received = true;
        b.pmw.frequency = 200;
        b.pmw.proportion = 50;
        b.pmw.enabled = 1;
        b.zeroPosition = 100;
        b.dryZeroPosition = 150;
        host.deviceModel = [this]() -> TDeviceModel* { return &model; };
        host.wait = [this](int64_t ms) { Run(ms); };
        host.mustEnd = [this] { return ending; };
        host.shownPage = [this] { return page; };
        host.procedureRunning = [this](bool on) { running = on; };
    }
    ~ValveBench()
    {
        SetIniDirectory("./");
        TGPSClock::Uninstall();
    }

    TBoardState& Board() { return model.MutableState().boards[0]; }

    // The board takes the commands sent since the last wait, as its echoes
    // would report them.
    void Answer()
    {
        for (; seen < link.sent.size(); ++seen) {
            const TCanRecord& r = link.sent[seen].record;
            const uint8_t code = CanMessageCode(r.Identifier);
            if (code == kCommands[ciConfigCmd].code) {
                if (r.Data(7) == 3)
                    Board().config.innerDeadBand = r.Data(4);
                if (r.Data(7) == 4)
                    Board().config.outerDeadBand = r.Data(5);
            } else if (code == kCommands[ciSetPwmParameters].code && r.Data(6) == 2) {
                Board().pmw.proportion = r.Data(2);
            } else if (code == kCommands[ciControlMessage].code) {
                setPoint = r.Data(0) | (r.Data(1) << 8);
            }
        }
    }

    double Speed() const
    {
        const int p = model.PwmProportion(0);
        return p <= stall ? 0 : gateSpeed * (p - stall) / (100.0 - stall);
    }

    void Run(int64_t ms)
    {
        Answer();
        const double inner = model.InnerDeadBand(0), outer = model.OuterDeadBand(0);
        for (int64_t t = 0; t < ms; ++t) {
            const double error = setPoint - position;
            const double distance = std::abs(error);
            if (distance <= inner)
                break;
            // Outside the outer deadband the valve is fully open.
            const double speed = distance > outer ? gateSpeed : Speed();
            if (speed <= 0)
                break;
            const double dir = error > 0 ? 1 : -1;
            position += dir * std::min(speed / 1000.0, distance - inner);
            if (std::abs(setPoint - position) <= inner + 1e-9) {
                // The valve shuts; the gate runs on.
                position += dir * speed * coastMs / 1000.0;
                break;
            }
        }
        Board().status.position = uint16_t(std::lround(position));
        time.AdvanceMs(ms);
        elapsedMs += ms;
        if (duringWait)
            duringWait(elapsedMs);
    }

    // The value the board was last sent for a configuration item (3 inner,
    // 4 outer) or the proportion; -1 when none was sent.
    int LastConfig(int item) const
    {
        int v = -1;
        for (const auto& s : link.sent)
            if (CanMessageCode(s.record.Identifier) == kCommands[ciConfigCmd].code && s.record.Data(7) == item)
                v = s.record.Data(item == 3 ? 4 : 5);
        return v;
    }
    // Every proportion sent, in order.
    std::vector<int> ProportionsSent() const
    {
        std::vector<int> p;
        for (const auto& s : link.sent)
            if (CanMessageCode(s.record.Identifier) == kCommands[ciSetPwmParameters].code && s.record.Data(6) == 2)
                p.push_back(s.record.Data(2));
        return p;
    }
    int LastProportion() const { return ProportionsSent().empty() ? -1 : ProportionsSent().back(); }

    std::string File(const std::string& name) const
    {
        std::ifstream in(home.File(name), std::ios::binary);
        if (!in)
            return "<none>";
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
};

struct TTrialLine {
    int proportion = -1, time = -1, overshoot = 0;
};

std::vector<TTrialLine> TrialLines(const std::vector<std::string>& lines)
{
    std::vector<TTrialLine> trials;
    for (const auto& line : lines) {
        TTrialLine t;
        if (std::sscanf(line.c_str(), "Proportion: %d, Time To Edge: %dms, Overshoot: %d", &t.proportion, &t.time,
                        &t.overshoot) == 3)
            trials.push_back(t);
    }
    return trials;
}

std::vector<int> Proportions(const std::vector<TTrialLine>& trials)
{
    std::vector<int> p;
    for (const auto& t : trials)
        p.push_back(t.proportion);
    return p;
}

std::vector<int> Range(int from, int to, int by = 1)
{
    std::vector<int> v;
    for (int p = from; p <= to; p += by)
        v.push_back(p);
    return v;
}

TEST(TunePwm, TheProportionsARunTries)
{
    const struct {
        const char *minimum, *maximum;
        std::vector<int> coarse;
    } cases[] = {
        {"30", "50", {30, 35, 40, 45, 50, 55}},
        {"95", "99", {95}},
        // 0 is taken as 1, whose index 0 becomes 1; 150 as 100, never 105.
        {"0", "150", Range(5, 100, 5)},
        {"x", "", Range(5, 100, 5)},
        {"3", "9", {5, 10}},
        {"90", "100", {90, 95, 100}},
    };
    for (const auto& c : cases) {
        const TTunePwm::TRange r = TTunePwm::ReadRange(c.minimum, c.maximum);
        EXPECT_EQ(c.coarse, TTunePwm::CoarseSeries(r.minimum, r.maximum)) << c.minimum << ".." << c.maximum;
    }
    EXPECT_EQ(1, TTunePwm::ReadRange("0", "150").minimum);
    EXPECT_EQ(100, TTunePwm::ReadRange("0", "150").maximum);
    EXPECT_EQ(Range(39, 49), TTunePwm::SecondSeries(40));
    // Around a best of 95 the series stops at 100.
    EXPECT_EQ(Range(94, 100), TTunePwm::SecondSeries(95));
    EXPECT_EQ(Range(99, 100), TTunePwm::SecondSeries(100));
    EXPECT_EQ(Range(30, 40), TTunePwm::SmallStepSeries(30, 40));

    EXPECT_EQ(100, TTunePwm::ReadStep("abc"));
    EXPECT_EQ(100, TTunePwm::ReadStep(""));
    EXPECT_EQ(255, TTunePwm::ReadStep("255"));
    EXPECT_EQ(20, TTunePwm::ReadStep(" 20 "));
    EXPECT_EQ(-1, TTunePwm::ReadStep("256"));
    EXPECT_EQ(-1, TTunePwm::ReadStep("0"));
    EXPECT_EQ(-1, TTunePwm::ReadStep("-40"));

    EXPECT_EQ(306, TTunePwm::StartPosition(100, 900, true));
    EXPECT_EQ(693, TTunePwm::StartPosition(100, 900, false));
    EXPECT_EQ("PWMValsFor2.txt", TTunePwm::ResultFileName(true, 2));
    EXPECT_EQ("PWMValsRev0.txt", TTunePwm::ResultFileName(false, 0));
}

// Stall 30, 500 counts/s: 30 never moves the gate, 35 and 40 are slow, 45
// is the first in time (100 counts in 0.93 s); the second series follows.
TEST(TunePwm, ACoarseRunFindsTheFirstProportionInTimeAndTriesAroundIt)
{
    for (const bool forward : {true, false}) {
        ValveBench b;
        TTunePwm t(b.host, kPage);
        t.SetDebugLine([&](const std::string& line) { b.debug.push_back(line); });
        t.SetForward(forward);
        bool runningSeen = false;
        b.duringWait = [&](int64_t) { runningSeen = runningSeen || (b.running && t.Running()); };
        t.Start("30", "50", "100");
        EXPECT_TRUE(runningSeen);
        EXPECT_FALSE(t.Running());
        EXPECT_FALSE(b.running);
        EXPECT_EQ(45, t.BestProportion()) << forward;

        ASSERT_GE(t.Lines().size(), 2u);
        EXPECT_EQ("For BoardID: 0", t.Lines()[0]);
        EXPECT_EQ("PWM Frequency: 200", t.Lines()[1]);
        const auto trials = TrialLines(t.Lines());
        std::vector<int> expected = {30, 35, 40, 45, 50, 55};
        for (int p : Range(44, 54))
            expected.push_back(p);
        EXPECT_EQ(expected, Proportions(trials)) << forward;
        EXPECT_EQ(2 + expected.size(), t.Lines().size());
        ASSERT_EQ(expected.size(), trials.size());
        EXPECT_GE(trials[0].time, TTunePwm::kTrialMs);  // stalled: never at the edge
        EXPECT_GE(trials[1].time, 2000);
        EXPECT_GE(trials[2].time, 1000);
        EXPECT_LT(trials[3].time, 1000);
        for (const auto& trial : trials)
            EXPECT_TRUE(trial.proportion <= 30 || trial.overshoot == 0) << trial.proportion << " " << trial.overshoot;

        // The debug output has every elapsed time and result line.
        EXPECT_EQ(expected.size() * 2, b.debug.size());
        EXPECT_EQ(0u, b.debug[0].rfind("elapsed Time: ", 0));
        EXPECT_EQ(t.Lines()[2], b.debug[1]);

        // The list, one CR LF line each, in the file of the direction.
        std::string text;
        for (const auto& line : t.Lines())
            text += line + "\r\n";
        const std::string name = forward ? "PWMValsFor0.txt" : "PWMValsRev0.txt";
        EXPECT_EQ(text, b.File(name));
        EXPECT_EQ(b.home.File(name), t.ResultFile());

        // The board has its own deadbands and proportion back.
        EXPECT_EQ(15, b.LastConfig(4));
        EXPECT_EQ(5, b.LastConfig(3));
        EXPECT_EQ(50, b.LastProportion());
        b.Answer();
        EXPECT_EQ(15, b.model.OuterDeadBand(0));
        EXPECT_EQ(5, b.model.InnerDeadBand(0));
        EXPECT_EQ(50, b.model.PwmProportion(0));
    }
}

// Every trial's waits: the wide deadbands, the start, the proportion, then
// the step.
TEST(TunePwm, TheTrialsRunWithTheTestDeadbandsFromTheStartPosition)
{
    ValveBench b;
    b.position = b.setPoint = 800;
    TTunePwm t(b.host, kPage);
    t.SetForward(true);
    t.SetSmallStep(true);
    std::vector<std::pair<int, int>> deadbands;
    std::vector<int> setPoints;
    b.duringWait = [&](int64_t) {
        deadbands.emplace_back(b.model.OuterDeadBand(0), b.model.InnerDeadBand(0));
        if (setPoints.empty() || setPoints.back() != b.setPoint)
            setPoints.push_back(b.setPoint);
    };
    t.Start("60", "61", "50");
    EXPECT_EQ(std::vector<int>({60, 61}), Proportions(TrialLines(t.Lines())));
    ASSERT_GE(deadbands.size(), 3u);
    EXPECT_EQ(std::make_pair(250, 5), deadbands[0]);
    EXPECT_EQ(std::make_pair(250, 60), deadbands[1]);
    // From 800 the gate is brought to 306, then sent 50 + 60 past where it
    // stood (306 + 60 with the inner deadband of 60: 366), and so on.
    ASSERT_GE(setPoints.size(), 3u);
    EXPECT_EQ(306, setPoints[1]);
    EXPECT_EQ(366 + 50 + 60, setPoints[2]);
    // Each trial sets 50 for the move to the start, then the one tried.
    EXPECT_EQ(std::vector<int>({50, 60, 50, 61, 50}), b.ProportionsSent());
}

// A stalled valve leaves the gate short of its command; the next trial
// holds it there rather than let the positioning proportion drive it on, so
// the next step starts from where the gate stood.
TEST(TunePwm, AStalledTrialDoesNotLeaveTheGateDrivingOn)
{
    ValveBench b;
    b.position = b.setPoint = 200;
    TTunePwm t(b.host, kPage);
    t.SetForward(true);
    std::vector<int> setPoints;
    b.duringWait = [&](int64_t) {
        if (setPoints.empty() || setPoints.back() != b.setPoint)
            setPoints.push_back(b.setPoint);
    };
    t.Start("30", "31", "100");
    // Brought up to the start (306 - 60), stepped with 30 (no move), held,
    // stepped with 35 from the same place.
    EXPECT_EQ(std::vector<int>({200, 306, 406, 246, 406}),
        std::vector<int>(setPoints.begin(), setPoints.begin() + std::min<size_t>(5, setPoints.size())));
    const auto trials = TrialLines(t.Lines());
    ASSERT_GE(trials.size(), 2u);
    EXPECT_EQ(35, trials[1].proportion);
    EXPECT_EQ(0, trials[1].overshoot);
}

TEST(TunePwm, BadInputStopsTheRunBeforeTheBoardIsTouched)
{
    const struct {
        const char *minimum, *maximum, *step;
        bool smallStep, forward;
        std::vector<std::string> lines;
    } cases[] = {
        {"50", "50", "100", false, true,
            {"Test cancelled because Max and Min values are not valid", "valid range is 1 to 100, Max > Min"}},
        {"150", "200", "100", false, true,
            {"Test cancelled because Max and Min values are not valid", "valid range is 1 to 100, Max > Min"}},
        {"30", "45", "100", true, true,
            {"Test cancelled because Max and Min values are too far apart(max 10 apart))"}},
        {"30", "50", "300", false, true,
            {"Test cancelled because the Digital Step Size is not valid", "valid range is 1 to 255"}},
        {"30", "50", "0", false, false,
            {"Test cancelled because the Digital Step Size is not valid", "valid range is 1 to 255"}},
    };
    for (const auto& c : cases) {
        ValveBench b;
        TTunePwm t(b.host, kPage);
        t.SetSmallStep(c.smallStep);
        t.SetForward(c.forward);
        t.Start(c.minimum, c.maximum, c.step);
        EXPECT_EQ(c.lines, t.Lines()) << c.minimum << " " << c.maximum << " " << c.step;
        EXPECT_TRUE(b.link.sent.empty());
        EXPECT_EQ(0, b.elapsedMs);
        EXPECT_EQ("<none>", b.File("PWMValsFor0.txt"));
        EXPECT_EQ("<none>", b.File("PWMValsRev0.txt"));
        EXPECT_TRUE(t.ResultFile().empty());
    }
}

TEST(TunePwm, AReverseStepBelowTheScaleIsRefusedBeforeTheDeadbandsChange)
{
    ValveBench b;
    // A board whose range reads 0..90: the reverse start is 120, and a step
    // of 100 from 60 would go below 0.
    b.Board().config.minimumOpen = 0;
    b.Board().config.maximumOpen = 90;
    TTunePwm t(b.host, kPage);
    t.SetForward(false);
    t.Start("30", "50", "100");
    ASSERT_EQ(3u, t.Lines().size());
    EXPECT_EQ("Test cancelled because a reverse step of 100 from 60 goes below 0", t.Lines().back());
    EXPECT_TRUE(b.link.sent.empty());
    EXPECT_EQ("<none>", b.File("PWMValsRev0.txt"));

    // 60 back from there is fine.
    t.Start("30", "31", "60");
    EXPECT_FALSE(TrialLines(t.Lines()).empty());
}

TEST(TunePwm, RefusesUnlessArmedOnAutomaticWithThePilotSwitchAndPwm)
{
    const uint16_t all = sfUnderCanControl | sfArmed | sfPilotSwitchOn;
    const struct {
        uint16_t flags;
        bool pwm;
    } cases[] = {{sfUnderCanControl | sfArmed, true}, {sfArmed | sfPilotSwitchOn, true},
        {sfUnderCanControl | sfPilotSwitchOn, true}, {all, false}};
    for (const auto& c : cases) {
        ValveBench b;
        b.Board().status.flags = c.flags;
        b.Board().pmw.enabled = c.pwm ? 1 : 0;
        TTunePwm t(b.host, kPage);
        t.Start("30", "50", "100");
        EXPECT_EQ(std::vector<std::string>({"For BoardID: 0", "Settings not correct for this procedure.  See above."}),
            t.Lines());
        EXPECT_TRUE(b.link.sent.empty());
        EXPECT_EQ("<none>", b.File("PWMValsRev0.txt"));
    }
}

// A coarse run whose best lies near the top: never a proportion above 100.
TEST(TunePwm, NeverTriesAProportionAboveOneHundred)
{
    ValveBench b;
    b.stall = 90;
    b.gateSpeed = 1200;
    TTunePwm t(b.host, kPage);
    t.SetForward(true);
    t.Start("90", "100", "100");
    EXPECT_EQ(95, t.BestProportion());
    std::vector<int> expected = {90, 95, 100};
    for (int p : Range(94, 100))
        expected.push_back(p);
    EXPECT_EQ(expected, Proportions(TrialLines(t.Lines())));
    const std::vector<int> sent = b.ProportionsSent();
    EXPECT_EQ(100, *std::max_element(sent.begin(), sent.end()));
}

TEST(TunePwm, AGateThatRunsOnPastTheEdgeShowsItsOvershoot)
{
    ValveBench b;
    b.coastMs = 100;
    TTunePwm t(b.host, kPage);
    t.SetForward(true);
    t.SetSmallStep(true);
    t.Start("60", "61", "100");
    const auto trials = TrialLines(t.Lines());
    ASSERT_EQ(2u, trials.size());
    // 60: 500 x 30/70 = 214 counts/s, coasting 0.1 s.
    EXPECT_NEAR(21, trials[0].overshoot, 1);
    EXPECT_EQ(60, t.BestProportion());
}

// Cancel, a second Start, the pilot switch let go, the page left, the
// program ending: the run stops at its next wait, the board gets its own
// settings back, and the list is saved with "Test Cancelled".
TEST(TunePwm, EveryWayARunEndsRestoresTheBoard)
{
    enum TWay { wCancel, wPilotSwitch, wDisarmed, wPageLeft, wProgramEnds };
    for (const TWay way : {wCancel, wPilotSwitch, wDisarmed, wPageLeft, wProgramEnds}) {
        ValveBench b;
        TTunePwm t(b.host, kPage);
        t.SetForward(true);
        int reloaded = -1;
        b.host.reloadSettings = [&](int board) {
            reloaded = board;
            EXPECT_TRUE(b.running);  // the park rule stays suspended while the board is restored
        };
        size_t linesAtStop = 0;
        int64_t stoppedAt = -1;
        b.duringWait = [&](int64_t elapsed) {
            // In the second trial, while the gate is on its way.
            if (stoppedAt >= 0 || TrialLines(t.Lines()).size() != 1 || b.setPoint < 400)
                return;
            stoppedAt = elapsed;
            linesAtStop = t.Lines().size();
            switch (way) {
            case wCancel:
                t.Start("30", "50", "100");  // ignored
                t.Cancel();
                break;
            case wPilotSwitch: b.Board().status.flags &= ~sfPilotSwitchOn; break;
            case wDisarmed: b.Board().status.flags &= ~sfArmed; break;
            case wPageLeft: b.page = kPage + 1; break;
            case wProgramEnds: b.ending = true; break;
            }
        };
        t.Start("30", "50", "100");
        ASSERT_GE(stoppedAt, 0) << way;
        // Noticed at the next wait: no more waits than that one.
        EXPECT_LE(b.elapsedMs - stoppedAt, 0) << way;
        ASSERT_EQ(linesAtStop + 1, t.Lines().size()) << way;
        EXPECT_EQ("Test Cancelled", t.Lines().back()) << way;
        EXPECT_EQ(1u, TrialLines(t.Lines()).size()) << way;
        EXPECT_FALSE(t.Running()) << way;
        EXPECT_FALSE(b.running) << way;
        EXPECT_EQ(b.home.File("PWMValsFor0.txt"), t.ResultFile()) << way;
        if (way == wProgramEnds) {
            // No time to wait for the board: its own values are sent at once.
            EXPECT_EQ(-1, reloaded);
            EXPECT_EQ(15, b.LastConfig(4));
            EXPECT_EQ(5, b.LastConfig(3));
            EXPECT_EQ(50, b.LastProportion());
        } else {
            // The stored settings are loaded again and applied.
            EXPECT_EQ(0, reloaded) << way;
        }
    }
}

TEST(TunePwm, ACancelBeforeAnyRunIsForgotten)
{
    ValveBench b;
    TTunePwm t(b.host, kPage);
    t.SetSmallStep(true);
    t.Cancel();
    t.Start("60", "61", "100");
    EXPECT_EQ(2u, TrialLines(t.Lines()).size());
    EXPECT_NE("Test Cancelled", t.Lines().back());
}

} // namespace
} // namespace orv
