// The real program against orvane-sim keeps what its navigation port read
// beside its CAN trace, and orvane-sim --nav-replay feeds such a capture back
// to the program on the bench.
#include "tests/support/AppProcess.h"
#include "tests/support/FactoryHome.h"
#include "tests/support/SimProcess.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

namespace orv {
namespace {

namespace fs = std::filesystem;
using test::AppProcess;
using test::SimProcess;

struct TCaptured {
    double at;
    std::string text;
};

// The lines of the run's capture in the home's Trace folder.
std::vector<TCaptured> Capture(const std::string& home, std::string* file = nullptr)
{
    std::vector<TCaptured> lines;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(home + "/Trace", ec)) {
        if (e.path().filename().string().rfind("NavCapture-", 0) != 0)
            continue;
        if (file)
            *file = e.path().string();
        std::ifstream in(e.path());
        const std::regex line(R"(\((\d{10}\.\d{6})\) (.*))");
        for (std::string l; std::getline(in, l);) {
            std::smatch m;
            if (std::regex_match(l, m, line))
                lines.push_back({std::stod(m[1]), m[2]});
            else
                lines.push_back({-1, l});
        }
    }
    return lines;
}

size_t Count(const std::vector<TCaptured>& lines, const std::string& start)
{
    return size_t(std::count_if(lines.begin(), lines.end(), [&](const TCaptured& c) { return c.text.rfind(start, 0) == 0; }));
}

TEST(NavCaptureProgram, TheProgramCapturesWhatItsGpsPortReadAndTheSimulatorFeedsItBack)
{
    // A speed that changes every second, so that the replay is told from a fresh receiver.
    test::TempDir home;
    test::SeedFactoryHome(home.Path(), 1, 1, 3);
    std::string captureFile;
    std::vector<TCaptured> captured;
    {
        SimProcess sim({"--link", "usbcan", "--port", "1", "--nav", "nmea", "--nav-port", "3", "--speed-profile",
                        "steps:41,47,53,59@1"});
        ASSERT_TRUE(sim.Ready()) << sim.StartError();
        AppProcess app(home.Path(), sim.PortsDir());
        ASSERT_TRUE(app.WaitForOutput("Entering state: Nominal", 60000)) << app.Output();
        // Five RMC a second once the program opens the GPS port (it sets the
        // receiver up for RMC alone).
        for (int i = 0; i < 300 && Count(Capture(home.Path()), "$GPRMC") < 20; ++i)
            ASSERT_TRUE(sim.LetTimePass(0.1));
        EXPECT_EQ(0, app.Stop());
        captured = Capture(home.Path(), &captureFile);
    }
    ASSERT_GE(Count(captured, "$GPRMC"), 20u);
    // The first line may be the end of a sentence the port was opened in the middle of.
    for (size_t i = 0; i < captured.size(); ++i) {
        ASSERT_GT(captured[i].at, 0) << "not a capture line: " << captured[i].text;
        if (i == 0)
            continue;
        EXPECT_TRUE(std::regex_match(captured[i].text, std::regex(R"(\$GP(RMC|VTG),.*\*[0-9A-F]{2})"))) << captured[i].text;
        EXPECT_GE(captured[i].at, captured[i - 1].at);
    }
    // The application log says where the capture is.
    std::stringstream logText;
    for (const char* name : {"Log.txt", "MsgUSBtoCAN.txt"}) {
        std::ifstream log(home.File(name));
        logText << log.rdbuf();
    }
    EXPECT_NE(logText.str().find("Navigation capture in " + captureFile), std::string::npos) << logText.str();

    // On the bench: the capture fed back; the program reads the same lines, in
    // their order (told by the RMC lines, whose times make each one unique).
    std::vector<std::string> rmc;
    std::map<std::string, size_t> order;
    for (size_t i = 1; i < captured.size(); ++i) {
        if (captured[i].text.rfind("$GPRMC", 0) == 0 && order.emplace(captured[i].text, rmc.size()).second)
            rmc.push_back(captured[i].text);
    }
    std::set<std::string> texts;
    for (const auto& c : captured)
        texts.insert(c.text);
    test::TempDir bench;
    test::SeedFactoryHome(bench.Path(), 1, 1, 3);
    SimProcess sim({"--link", "usbcan", "--port", "1", "--nav-replay", captureFile, "--nav-port", "3"});
    ASSERT_TRUE(sim.Ready()) << sim.StartError();
    AppProcess app(bench.Path(), sim.PortsDir());
    ASSERT_TRUE(app.WaitForOutput("Entering state: Nominal", 60000)) << app.Output();
    for (int i = 0; i < 300 && Count(Capture(bench.Path()), "$GPRMC") < 10; ++i)
        ASSERT_TRUE(sim.LetTimePass(0.1));
    EXPECT_EQ(0, app.Stop());
    const auto replayed = Capture(bench.Path());
    ASSERT_GE(Count(replayed, "$GPRMC"), 10u);
    const size_t none = size_t(-1);
    size_t previous = none;
    for (size_t i = 1; i < replayed.size(); ++i) {
        EXPECT_TRUE(texts.count(replayed[i].text)) << "not in the flight's capture: " << replayed[i].text;
        const auto at = order.find(replayed[i].text);
        if (at == order.end())
            continue;
        // The replay loops: after the last line comes the first again.
        if (previous != none)
            EXPECT_EQ(at->second, (previous + 1) % rmc.size()) << replayed[i].text;
        previous = at->second;
    }
}

// A receiver unplugged and plugged in again is read again: its sentences
// reach the capture once more, the GPS link having been opened anew.
TEST(NavCaptureProgram, TheProgramReadsTheReceiverAgainAfterItWasUnpluggedAndPluggedBackIn)
{
    test::TempDir home;
    test::SeedFactoryHome(home.Path(), 1, 1, 3);
    SimProcess sim({"--link", "usbcan", "--port", "1", "--nav", "nmea", "--nav-port", "3"});
    ASSERT_TRUE(sim.Ready()) << sim.StartError();
    AppProcess app(home.Path(), sim.PortsDir());
    ASSERT_TRUE(app.WaitForOutput("Entering state: Nominal", 60000)) << app.Output();
    for (int i = 0; i < 300 && Count(Capture(home.Path()), "$GPRMC") < 3; ++i)
        ASSERT_TRUE(sim.LetTimePass(0.1));
    ASSERT_GE(Count(Capture(home.Path()), "$GPRMC"), 3u);

    ASSERT_EQ(sim.Command("nav unplug 1").rfind("OK", 0), 0u);
    ASSERT_TRUE(sim.WaitForLog("timed command \"nav plug\"", 10000)) << sim.LogText();
    const size_t before = Capture(home.Path()).size();
    // The retry comes every 5 s; the receiver sends once a second as the program set it up.
    for (int i = 0; i < 200 && Capture(home.Path()).size() < before + 3; ++i)
        ASSERT_TRUE(sim.LetTimePass(0.1));
    EXPECT_GE(Capture(home.Path()).size(), before + 3) << app.Output();
    EXPECT_GE(app.CountOutput("Starting GPS"), 2);
    EXPECT_EQ(0, app.Stop());
}

} // namespace
} // namespace orv
