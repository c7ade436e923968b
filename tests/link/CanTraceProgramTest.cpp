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

} // namespace
} // namespace orv
