// Fault injection: silence, line noise, stalled writes, unplugging, both by
// command and by timed options.
#include "tests/sim/PtyClient.h"
#include "tests/support/SimProcess.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using orv::test::PtyClient;
using orv::test::SimProcess;

namespace {

// One status request in the serial framing; kAnswer below is the pair of reply frames the board
// sends back to it, so each test reads exactly kAnswer.size() bytes per request.
const std::string kStatusRequest = "@02,00,00,00,00,00,00,00,00,2E\r\n";
const std::string kAnswer = "#03,F4,01,00,00,00,00,00,00,2D\r\n#09,F4,01,F4,01,F4,01,00,00,69\r\n";

// lstat inspects the symlink itself rather than its target, so a link whose tty has gone still
// counts as present; only removal of the link makes this false.
bool LinkExists(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// readlink does not NUL-terminate, so the string is built from the returned length; any failure or
// empty result yields an empty string, which the unplug test asserts against.
std::string LinkTarget(const std::string& path)
{
    char buf[256];
    const ssize_t n = ::readlink(path.c_str(), buf, sizeof buf);
    return n > 0 ? std::string(buf, size_t(n)) : std::string();
}

TEST(SimFaults, SilenceHoldsAnswersBackUntilSwitchedOff)
{
    SimProcess sim({"--link", "serial"});
    ASSERT_TRUE(sim.Ready()) << sim.StartError();
    PtyClient port(sim.PortPath(0));
    EXPECT_EQ(sim.Command("silence on"), "OK silence on");
    port.Write(kStatusRequest);
    // Waiting for this log line proves the request reached the simulator and its answer was
    // withheld, so the empty Pending check cannot pass merely because the answer had not arrived
    // yet.
    ASSERT_TRUE(sim.WaitForLog("TX held back (silence)"));
    EXPECT_EQ(port.Pending(), "");

    EXPECT_EQ(sim.Command("silence off"), "OK silence off");
    port.Write(kStatusRequest);
    EXPECT_EQ(port.Read(kAnswer.size()), kAnswer);
}

TEST(SimFaults, GarbageSendsNoiseWithoutBeingAsked)
{
    SimProcess sim({"--link", "usbcan", "--seed", "7"});
    ASSERT_TRUE(sim.Ready()) << sim.StartError();
    PtyClient port(sim.PortPath(0));
    EXPECT_EQ(sim.Command("garbage on"), "OK garbage on");
    // Nothing was written to the port, so these 16 bytes can only be the unrequested noise.
    EXPECT_EQ(port.Read(16).size(), 16u);
    EXPECT_EQ(sim.Command("garbage off"), "OK garbage off");
    // The noise is also recorded in the log, which is checked after noise is switched off.
    EXPECT_NE(sim.LogText().find("TX noise"), std::string::npos);
}

TEST(SimFaults, StallBlocksTheApplicationsWritesUntilReleased)
{
    SimProcess sim({"--link", "serial"});
    ASSERT_TRUE(sim.Ready()) << sim.StartError();
    PtyClient port(sim.PortPath(0));
    EXPECT_EQ(sim.Command("stall on"), "OK stall on");
    // The port is non-blocking here: a stalled write takes nothing.
    EXPECT_FALSE(port.Write(kStatusRequest));

    EXPECT_EQ(sim.Command("stall off"), "OK stall off");
    // With the stall released the same write is accepted and answered normally.
    EXPECT_TRUE(port.Write(kStatusRequest));
    EXPECT_EQ(port.Read(kAnswer.size()), kAnswer);
}

TEST(SimFaults, UnplugRemovesTheTtyAndPlugBringsANewOne)
{
    SimProcess sim({"--link", "serial"});
    ASSERT_TRUE(sim.Ready()) << sim.StartError();
    const std::string link = sim.PortPath(0);
    // Confirms the port path is a symlink to a tty; the target is only checked to be non-empty.
    const std::string tty = LinkTarget(link);
    ASSERT_FALSE(tty.empty());
    PtyClient port(link);
    ASSERT_TRUE(port.IsOpen());

    EXPECT_EQ(sim.Command("unplug"), "OK unplugged");
    EXPECT_FALSE(LinkExists(link));
    EXPECT_TRUE(port.HungUp());
    // Port 0 is named COM1 in messages; a second unplug is refused, not repeated.
    EXPECT_EQ(sim.Command("unplug"), "ERROR COM1 is already unplugged");

    EXPECT_EQ(sim.Command("plug"), "OK plugged");
    ASSERT_TRUE(LinkExists(link));
    // A fresh client is opened on the same path because the first one's descriptor stays hung up.
    PtyClient again(link);
    ASSERT_TRUE(again.IsOpen());
    again.Write(kStatusRequest);
    EXPECT_EQ(again.Read(kAnswer.size()), kAnswer);
    EXPECT_EQ(sim.Command("plug"), "ERROR COM1 is already plugged");
}

TEST(SimFaults, UnplugWithADelayPlugsBackByItself)
{
    SimProcess sim({"--link", "serial"});
    ASSERT_TRUE(sim.Ready()) << sim.StartError();
    // The delay puts a timed plug on the schedule; the link is gone at once and returns by itself.
    EXPECT_EQ(sim.Command("unplug 0.2"), "OK unplugged, back in 0.2 s");
    EXPECT_FALSE(LinkExists(sim.PortPath(0)));
    ASSERT_TRUE(sim.WaitForLog("timed command \"plug\": OK plugged"));
    PtyClient port(sim.PortPath(0));
    port.Write(kStatusRequest);
    EXPECT_EQ(port.Read(kAnswer.size()), kAnswer);
}

TEST(SimFaults, ARebootingBoardIsDeafThenComesBackWithoutTheApplicationsCommands)
{
    SimProcess sim({"--link", "serial"});
    ASSERT_TRUE(sim.Ready()) << sim.StartError();
    PtyClient port(sim.PortPath(0));
    // These three settings are made before the reboot so the checks afterwards can tell what the
    // power cycle clears (cancontrol) from what it keeps (armed, speed).
    ASSERT_EQ(sim.Command("board 0 cancontrol on"), "OK board 0 cancontrol on");
    ASSERT_EQ(sim.Command("board 0 armed on"), "OK board 0 armed on");
    ASSERT_EQ(sim.Command("board 0 speed 750"), "OK board 0 speed 750");
    EXPECT_EQ(sim.Command("reboot 0 0.5"), "OK reboot 0, back in 0.5 s");
    EXPECT_EQ(sim.Command("board 0 booting"), "OK board 0 booting on");
    port.Write(kStatusRequest);
    // 0.1 s lies well inside the 0.5 s reboot, so the board must still be deaf to the request.
    ASSERT_TRUE(sim.LetTimePass(0.1));
    EXPECT_EQ(port.Pending(), "");

    // 0.1 + 0.6 = 0.7 s has passed, beyond the 0.5 s reboot.
    ASSERT_TRUE(sim.LetTimePass(0.6));
    EXPECT_EQ(sim.Command("board 0 booting"), "OK board 0 booting off");
    EXPECT_EQ(sim.Command("board 0 cancontrol"), "OK board 0 cancontrol off");
    // Switches and settings survive the power cycle.
    EXPECT_EQ(sim.Command("board 0 armed"), "OK board 0 armed on");
    EXPECT_EQ(sim.Command("board 0 speed"), "OK board 0 speed 750");
    port.Write(kStatusRequest);
    EXPECT_FALSE(port.Read(kAnswer.size()).empty());

    // rfind with position 0 is a prefix test: a board index that does not exist and a non-numeric
    // delay are both refused.
    EXPECT_EQ(sim.Command("reboot 7").rfind("ERROR", 0), 0u);
    EXPECT_EQ(sim.Command("reboot 0 soon").rfind("ERROR", 0), 0u);
}

// One timed option case: the options appended after the link and the log line that proves the
// timer fired.
struct TimedFault {
    const char* Name;
    std::vector<std::string> Options;
    const char* LogLine;
};

// The replug case also needs --unplug-after, since plug is refused on a port that is already
// plugged.
const TimedFault kTimedFaults[] = {
    {"silence", {"--silence-after", "0.1"}, "timed command \"silence on\": OK silence on"},
    {"garbage", {"--garbage-after", "0.1"}, "timed command \"garbage on\": OK garbage on"},
    {"stall", {"--stall-after", "0.1"}, "timed command \"stall on\": OK stall on"},
    {"unplug", {"--unplug-after", "0.1"}, "timed command \"unplug\": OK unplugged"},
    {"replug", {"--unplug-after", "0.1", "--replug-after", "0.1"}, "timed command \"plug\": OK plugged"},
};

class SimTimedFaults : public ::testing::TestWithParam<TimedFault> {};

TEST_P(SimTimedFaults, OptionSwitchesTheFaultOnAfterItsDelay)
{
    std::vector<std::string> args = {"--link", "usbcan"};
    args.insert(args.end(), GetParam().Options.begin(), GetParam().Options.end());
    SimProcess sim(args);
    ASSERT_TRUE(sim.Ready()) << sim.StartError();
    EXPECT_TRUE(sim.WaitForLog(GetParam().LogLine)) << sim.LogText();
}

// The test name is taken from Name, so each Name must be unique and a valid identifier.
INSTANTIATE_TEST_SUITE_P(Each, SimTimedFaults, ::testing::ValuesIn(kTimedFaults),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(SimFaults, SilenceAfterAnswersFirstThenStops)
{
    // With a 1 s delay, the first request is still answered before silence starts.
    SimProcess sim({"--link", "serial", "--silence-after", "1"});
    ASSERT_TRUE(sim.Ready()) << sim.StartError();
    PtyClient port(sim.PortPath(0));
    port.Write(kStatusRequest);
    EXPECT_EQ(port.Read(kAnswer.size()), kAnswer);
    ASSERT_TRUE(sim.WaitForLog("silence on: answers are held back"));
    port.Write(kStatusRequest);
    ASSERT_TRUE(sim.WaitForLog("TX held back (silence)"));
    EXPECT_EQ(port.Pending(), "");
}

TEST(SimDecoys, SilentDecoysReadButNeverAnswerAndGarbageDecoysChatter)
{
    // Four ports, with decoys on ports 1 and 2; port index 1 appears as COM2 in the log.
    SimProcess sim({"--link", "usbcan", "--port", "4", "--decoy", "silent:1", "--decoy", "garbage:2"});
    ASSERT_TRUE(sim.Ready()) << sim.StartError();
    PtyClient silent(sim.PortPath(1));
    PtyClient noisy(sim.PortPath(2));
    ASSERT_TRUE(silent.IsOpen());
    ASSERT_TRUE(noisy.IsOpen());

    silent.Write("C\rS6\rE\rO\r");
    // The log lists the received bytes in hex, showing the decoy read the input even though it
    // never answers.
    ASSERT_TRUE(sim.WaitForLog("COM2 RX (silent decoy) 43 0D 53 36"));
    EXPECT_EQ(silent.Pending(), "");
    // The garbage decoy produces bytes although nothing was written to it.
    EXPECT_EQ(noisy.Read(8).size(), 8u);
}

} // namespace
