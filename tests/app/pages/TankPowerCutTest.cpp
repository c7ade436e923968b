// The real program is killed (-9) in the middle of a fire-gate drop and
// started again: the tank is the one of its last save, every settings file is
// whole and stamped, and nothing came back from an older backup.
#include "control/AppPreset.h"
#include "store/IniFile.h"
#include "store/IniBacker.h"
#include "store/IniStamp.h"
#include "tests/support/AppProcess.h"
#include "tests/support/FactoryHome.h"
#include "tests/support/SimProcess.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <thread>

namespace orv {
namespace {

constexpr const char* kSection = "Controller Settings for Mode:0";
constexpr double kLoad = 1900;

std::string Logs(const test::TempDir& home)
{
    std::string text;
    for (const char* f : {"Log.txt", "MsgVEDO.txt", "SerialDirect.txt", "MsgUSBtoCAN.txt"})
        if (std::filesystem::exists(home.File(f)))
            text += home.Read(f);
    return text;
}

bool WaitFor(const std::function<bool()>& done, int timeoutMs)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

double Dispersed(const test::TempDir& home)
{
    return TMemIniFile(home.File("LastSelectedPreset.ini")).ReadFloat(kSection, "PresentTankDispersed", -1);
}

// The remaining quantity of the last "Tank restored: R of F remaining" line.
double RestoredRemaining(const std::string& log)
{
    const std::string mark = "Tank restored: ";
    const size_t at = log.rfind(mark);
    return at == std::string::npos ? -1 : std::atof(log.c_str() + at + mark.size());
}

TEST(TankPowerCut, AKillMidDropKeepsTheLastSavedTankAndEveryFileWhole)
{
    test::TempDir home;
    test::SeedFactoryHome(home.Path(), pmFireGate, 2, 3);
    {
        TMemIniFile settings(home.File("LastSelectedPreset.ini"));
        settings.WriteString(kSection, "PresentFullTankQuantity", "1900.0");
        settings.WriteString(kSection, "PresentTankDispersed", "0.0");
        settings.UpdateFile();
    }
    // A slow gate: the drop lasts long enough to be cut in the middle.
    test::SimProcess sim({"--link", "usbcan", "--port", "2", "--status-rate", "10", "--gate-speed", "60", "--run",
                          "board 0 armed on", "--run", "board 0 cancontrol on"});
    ASSERT_TRUE(sim.Ready()) << sim.StartError();
    {
        test::AppProcess app(home.Path(), sim.PortsDir());
        ASSERT_TRUE(app.Started());
        ASSERT_TRUE(WaitFor([&] { return RestoredRemaining(Logs(home)) == kLoad; }, 40000)) << Logs(home);
        ASSERT_TRUE(WaitFor([&] { return Logs(home).find("Finished Setting Primary Mode") != std::string::npos; },
                            20000));
        ASSERT_EQ("OK board 0 pilot on", sim.Command("board 0 pilot on"));
        // Two saves into the drop, the tank still far from empty.
        double first = 0;
        ASSERT_TRUE(WaitFor([&] { return (first = Dispersed(home)) > 0; }, 20000)) << Logs(home);
        ASSERT_TRUE(WaitFor([&] { return Dispersed(home) > first; }, 20000)) << Logs(home);
        ASSERT_EQ(std::string::npos, Logs(home).find("Firegate Iteration De-Activated")) << "the drop is still on";
    } // killed with SIGKILL here, mid-drop

    // Every protected file is whole and stamped.
    for (const auto& name : ProtectedIniFiles()) {
        std::string text;
        ASSERT_TRUE(ReadWholeFile(home.File(name + ".ini"), text)) << name;
        EXPECT_NE(TStampState::Invalid, CheckStamp(text)) << name;
    }
    const double dispersed = Dispersed(home);
    ASSERT_GT(dispersed, 0);
    ASSERT_LT(dispersed, kLoad);
    EXPECT_DOUBLE_EQ(kLoad,
                     TMemIniFile(home.File("LastSelectedPreset.ini")).ReadFloat(kSection, "PresentFullTankQuantity", 0));

    // Started again, the switch off: the part-used tank, not a full one.
    ASSERT_EQ("OK board 0 pilot off", sim.Command("board 0 pilot off"));
    const size_t logStart = Logs(home).size();
    {
        test::AppProcess app(home.Path(), sim.PortsDir());
        ASSERT_TRUE(app.Started());
        ASSERT_TRUE(WaitFor([&] { return RestoredRemaining(Logs(home).substr(logStart)) >= 0; }, 40000))
            << Logs(home).substr(logStart);
        EXPECT_NEAR(kLoad - dispersed, RestoredRemaining(Logs(home).substr(logStart)), 0.051);
        EXPECT_EQ(0, app.Stop());
    }
    EXPECT_EQ(std::string::npos, Logs(home).find("restored from")) << "an older backup came back";
    EXPECT_NEAR(dispersed,
                TMemIniFile(home.File("LastSelectedPreset.ini")).ReadFloat(kSection, "PresentTankDispersed", -1), 0.051)
        << "the clean shutdown writes the same tank";
}

} // namespace
} // namespace orv
