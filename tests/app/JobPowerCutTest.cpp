// A power cut in the middle of a dry job: the real program, killed with
// SIGKILL while the pilot switch is on, starts again with the job as it was
// last saved, and every settings file reads whole and stamped.
#include "store/IniBacker.h"
#include "store/IniFile.h"
#include "store/IniStamp.h"
#include "tests/support/AppProcess.h"
#include "tests/support/FactoryHome.h"
#include "tests/support/SimProcess.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace orv {
namespace {

constexpr int kControllerPort = 2;
constexpr int kNavPort = 3;
constexpr const char* kJobSection = "Controller Settings for Mode:1";

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

double Dispersed(const test::TempDir& home)
{
    return TMemIniFile(home.File("LastSelectedPreset.ini")).ReadFloat(kJobSection, "PresentTankDispersed", 0);
}

// Waits until the kept job shows at least `kg` dispersed.
bool DispersedReaches(const test::TempDir& home, double kg, int timeoutMs)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < until) {
        if (Dispersed(home) >= kg)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// Every log line the program wrote, in whichever file.
std::string AllLogs(const test::TempDir& home)
{
    std::string all;
    for (const auto& e : std::filesystem::directory_iterator(home.Path()))
        if (e.path().extension() == ".txt")
            all += ReadFile(e.path().string());
    return all;
}

// Urea at the fixed 60 m/s spreads 19.8 kg/s; the job is saved every 5 s
// while it flows. The kill comes after the save at 10 s (198 kg) and before
// the pilot switch is let go.
TEST(JobPowerCut, TheJobOfTheLastSaveComesBackAndNoFileIsLost)
{
    test::SimProcess sim({"--link", "usbcan", "--port", std::to_string(kControllerPort), "--status-rate", "10",
                          "--run", "board 0 armed on", "--run", "board 0 cancontrol on"});
    ASSERT_TRUE(sim.Ready()) << sim.StartError();
    test::TempDir home;
    test::SeedFactoryHome(home.Path(), 1, kControllerPort, kNavPort);
    {
        TMemIniFile settings(home.File("LastSelectedPreset.ini"));
        settings.WriteString(kJobSection, "PresentFullTankQuantity", "1000.00");
        settings.WriteBool(kJobSection, "GPS_SPEED_CONTROL", false); // the preset's fixed speed
        settings.UpdateFile();
    }
    {
        test::AppProcess app(home.Path(), sim.PortsDir());
        ASSERT_TRUE(app.WaitForOutput("Tab Shown: Run Dry Material", 40000)) << app.Output();
        ASSERT_EQ(0u, sim.Command("board 0 pilot on").rfind("OK", 0));
        ASSERT_TRUE(DispersedReaches(home, 150, 30000)) << "kept: " << Dispersed(home) << " kg";
        // The destructor kills the program with SIGKILL: no shutdown code runs.
    }
    ASSERT_EQ(0u, sim.Command("board 0 pilot off").rfind("OK", 0));

    // Every protected file is whole and carries a valid stamp: the start-up
    // check has no reason to bring back an older copy.
    for (const std::string& base : ProtectedIniFiles()) {
        const std::string text = ReadFile(home.File(base + ".ini"));
        EXPECT_EQ(TStampState::Valid, CheckStamp(text)) << base;
    }
    const TMemIniFile cut(home.File("LastSelectedPreset.ini"));
    const std::string dispersed = cut.ReadString(kJobSection, "PresentTankDispersed", "");
    const std::string area = cut.ReadString(kJobSection, "AreaCovered", "");
    const double kg = Dispersed(home);
    EXPECT_GE(kg, 150);
    // 0.132 ha for every 19.8 kg: the area was kept with the material.
    EXPECT_NEAR(kg / 19.8 * 0.132, std::stod(area), 0.02);

    {
        test::AppProcess app(home.Path(), sim.PortsDir());
        ASSERT_TRUE(app.WaitForOutput("Tab Shown: Run Dry Material", 40000)) << app.Output();
        EXPECT_EQ(0, app.Stop());
    }
    const std::string logs = AllLogs(home);
    EXPECT_EQ(std::string::npos, logs.find("restored from")) << logs;
    EXPECT_EQ(std::string::npos, logs.find("does not match its stamp")) << logs;
    // Restored and saved again at the orderly shutdown, unchanged.
    const TMemIniFile again(home.File("LastSelectedPreset.ini"));
    EXPECT_EQ(dispersed, again.ReadString(kJobSection, "PresentTankDispersed", ""));
    EXPECT_EQ(area, again.ReadString(kJobSection, "AreaCovered", ""));
    EXPECT_EQ("1000.00", again.ReadString(kJobSection, "PresentFullTankQuantity", ""));
    for (const std::string& base : ProtectedIniFiles())
        EXPECT_EQ(TStampState::Valid, CheckStamp(ReadFile(home.File(base + ".ini")))) << base;
}

} // namespace
} // namespace orv
