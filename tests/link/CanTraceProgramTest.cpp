// The real program against orvane-sim keeps a trace of its CAN traffic in the
// "Trace" folder beside its INI files, which can-utils read; the INI key
// turns it off.
#include "store/IniFile.h"
#include "tests/support/AppProcess.h"
#include "tests/support/SimProcess.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QStandardPaths>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace orv {
namespace {

namespace fs = std::filesystem;
using test::AppProcess;
using test::SimProcess;

std::vector<fs::path> TraceFiles(const std::string& home)
{
    std::vector<fs::path> files;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(home + "/Trace", ec))
        files.push_back(e.path());
    return files;
}

struct TraceCase {
    const char* link;
    const char* poll; // the status poll as traced: the direct line carries no board bits
};

class CanTraceProgram : public ::testing::TestWithParam<TraceCase> {};

TEST_P(CanTraceProgram, TheProgramTracesWhatItSendsAndReceivesAndCanUtilsReadIt)
{
    SimProcess sim({"--link", GetParam().link, "--port", "1"});
    ASSERT_TRUE(sim.Ready()) << sim.StartError();
    test::TempDir home;
    {
        AppProcess app(home.Path(), sim.PortsDir());
        ASSERT_TRUE(app.WaitForOutput("Entering state: Nominal", 60000)) << app.Output();
        EXPECT_EQ(0, app.Stop());
    }
    const auto files = TraceFiles(home.Path());
    ASSERT_EQ(files.size(), 1u);
    std::ifstream in(files[0]);
    std::stringstream text;
    text << in.rdbuf();
    // The status poll goes out, the boards' status comes back.
    EXPECT_NE(text.str().find(std::string(GetParam().poll) + "#0000000000000000 T"), std::string::npos)
        << text.str().substr(0, 2000);
    EXPECT_NE(text.str().find(" R\n"), std::string::npos) << text.str().substr(0, 2000);

    const QString log2asc = QStandardPaths::findExecutable("log2asc");
    ASSERT_FALSE(log2asc.isEmpty()) << "log2asc (package can-utils) is missing: scripts/test installs it";
    QProcess p;
    p.start(log2asc, {"-I", QString::fromStdString(files[0].string()), "orvane0", "orvane1"});
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 0);
    const std::string asc = p.readAllStandardOutput().toStdString();
    EXPECT_NE(asc.find("Rx"), std::string::npos) << asc.substr(0, 2000);
    EXPECT_NE(asc.find("Tx"), std::string::npos) << asc.substr(0, 2000);
}

INSTANTIATE_TEST_SUITE_P(Links, CanTraceProgram,
                         ::testing::Values(TraceCase{"usbcan", "00080002"}, TraceCase{"gpio", "00080002"},
                                           TraceCase{"serial", "00000002"}),
                         [](const ::testing::TestParamInfo<TraceCase>& info) { return std::string(info.param.link); });

TEST(CanTraceProgramOff, TheIniKeyTurnsTheTraceOff)
{
    SimProcess sim({"--link", "usbcan", "--port", "1"});
    ASSERT_TRUE(sim.Ready()) << sim.StartError();
    test::TempDir home;
    {
        TMemIniFile startup(home.File("OrvStartup.ini"));
        startup.WriteBool("Trace", "CanTrace", false);
        startup.UpdateFile();
    }
    AppProcess app(home.Path(), sim.PortsDir());
    ASSERT_TRUE(app.WaitForOutput("Entering state: Nominal", 60000)) << app.Output();
    EXPECT_EQ(0, app.Stop());
    EXPECT_TRUE(TraceFiles(home.Path()).empty());
}

// orvane-sim --replay plays the frames the program received in a trace: the
// program on the bench receives them again, in order, and traces them again.
TEST(CanTraceReplay, TheSimulatorPlaysTheReceivedFramesOfATraceToTheProgram)
{
    test::TempDir files;
    const std::string recorded = files.File("CanTrace-flight-00.log");
    {
        std::ofstream out(recorded);
        out << "(1765480365.100000) orvane0 00080002#0000000000000000 T\n"
               "(1765480365.183422) orvane0 000800F5#A1B2C3D4E5F60718 R\n"
               "# 3 frames not traced: the trace queue was full\n"
               "(1765480365.283422) orvane0 000800F6#1122334455667788 R\n"
               "(1765480365.383422) orvane0 000800F5#0102030405060708 R\n";
    }
    SimProcess sim({"--link", "usbcan", "--port", "1", "--replay", recorded, "--replay-speed", "2"});
    ASSERT_TRUE(sim.Ready()) << sim.StartError();
    test::TempDir home;
    AppProcess app(home.Path(), sim.PortsDir());
    ASSERT_TRUE(app.WaitForOutput("Entering state: Nominal", 60000)) << app.Output();
    // The replay began when the link first carried frames, which may have been
    // while the search still reopened the port (and cleared what waited on
    // it); played again now, the program reads all of it.
    ASSERT_EQ(sim.Command("replay"), "OK replay started");

    // The last three received frames of the program's trace are the replayed ones, in order.
    const auto playedInOrder = [&] {
        const auto traces = TraceFiles(home.Path());
        if (traces.size() != 1)
            return false;
        std::ifstream in(traces[0]);
        std::stringstream text;
        text << in.rdbuf();
        const std::string t = text.str();
        const size_t first = t.rfind("000800F5#A1B2C3D4E5F60718 R");
        const size_t second = t.rfind("000800F6#1122334455667788 R");
        const size_t third = t.rfind("000800F5#0102030405060708 R");
        return first != std::string::npos && second != std::string::npos && third != std::string::npos &&
               first < second && second < third;
    };
    for (int i = 0; i < 100 && !playedInOrder(); ++i)
        ASSERT_TRUE(sim.LetTimePass(0.1));
    EXPECT_TRUE(playedInOrder()) << sim.LogText();
    EXPECT_NE(sim.LogText().find("replay finished: 3 frames played"), std::string::npos);
    EXPECT_EQ(0, app.Stop());
}

TEST(CanTraceReplay, ATraceWithoutReceivedFramesIsRefusedAtStart)
{
    test::TempDir files;
    const std::string recorded = files.File("empty.log");
    std::ofstream(recorded) << "(1765480365.100000) orvane0 00080002#0000000000000000 T\n";
    SimProcess sim({"--link", "usbcan", "--port", "1", "--replay", recorded});
    EXPECT_FALSE(sim.Ready());
    EXPECT_NE(sim.StartError().find("no received frame"), std::string::npos) << sim.StartError();
}

} // namespace
} // namespace orv
