// The shipped program on virtual panels of each size, driven by the keypad
// as a pilot drives it: window geometry, the group frame, the tweak slider by
// keys, the key lock-out, the service tabs and the failure page.
#include "store/IniFile.h"
#include "tests/support/AppProcess.h"
#include "tests/support/FactoryHome.h"
#include "tests/support/SimProcess.h"
#include "tests/support/TempDir.h"
#include "tests/support/XvfbDisplay.h"

#include <chrono>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <sstream>
#include <thread>

namespace orv {
namespace {

bool WaitFor(const std::function<bool()>& done, int timeoutMs)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    do {
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } while (std::chrono::steady_clock::now() < until);
    return done();
}

std::string WindowOf(const test::XvfbDisplay& display)
{
    const std::string found = display.XdoTool("search --sync --onlyvisible --name \"Orvane Controller\"");
    return found.substr(0, found.find('\n'));
}

// X, Y, WIDTH and HEIGHT of a window as xdotool reports them.
std::map<std::string, int> Geometry(const test::XvfbDisplay& display, const std::string& id)
{
    std::map<std::string, int> g;
    std::istringstream in(display.XdoTool("getwindowgeometry --shell " + id));
    std::string line;
    while (std::getline(in, line)) {
        const size_t eq = line.find('=');
        if (eq != std::string::npos && line.substr(0, eq) != "WINDOW" && line.substr(0, eq) != "SCREEN")
            g[line.substr(0, eq)] = std::atoi(line.c_str() + eq + 1);
    }
    return g;
}

TEST(CockpitPanel, WindowFillsEachPanelAtTheOriginAndOtherScreensGet640x480)
{
    struct Case {
        int screenW, screenH, windowW, windowH;
    };
    for (const Case c : {Case{640, 480, 640, 480}, Case{800, 600, 800, 600}, Case{1024, 600, 1024, 600},
                         Case{1280, 1024, 640, 480}}) {
        SCOPED_TRACE(std::to_string(c.screenW) + "x" + std::to_string(c.screenH));
        test::XvfbDisplay display(c.screenW, c.screenH);
        ASSERT_TRUE(display.Ready()) << display.Error();
        test::TempDir home, ports;
        test::SeedFactoryHome(home.Path(), 1, 2, 3);
        test::AppProcess app(home.Path(), ports.Path(), display.Name());
        const std::string id = WindowOf(display);
        ASSERT_FALSE(id.empty());
        const std::map<std::string, int> want{{"X", 0}, {"Y", 0}, {"WIDTH", c.windowW}, {"HEIGHT", c.windowH}};
        EXPECT_TRUE(WaitFor([&] { return Geometry(display, id) == want; }, 15000))
            << "geometry " << display.XdoTool("getwindowgeometry --shell " + id);
        EXPECT_EQ(0, app.Stop());
    }
}

std::vector<std::string> ArmedGate(const char* profile)
{
    return {"--link", "usbcan", "--port", "2", "--status-rate", "10", "--run", "board 0 armed on", "--run",
            "board 0 cancontrol on", "--run", "board 0 pilot on", "--nav", "nmea", "--nav-port", "3",
            "--nav-baud", "4800", "--speed-profile", profile};
}

struct Panel {
    test::XvfbDisplay display;
    test::SimProcess sim;
    test::TempDir home;
    std::unique_ptr<test::AppProcess> app;
    std::string id;

    Panel(int primaryMode, const char* runPage) : sim(ArmedGate("const:30"))
    {
        if (!display.Ready() || !sim.Ready())
            return;
        test::SeedFactoryHome(home.Path(), primaryMode, 2, 3);
        app = std::make_unique<test::AppProcess>(home.Path(), sim.PortsDir(), display.Name());
        if (!app->WaitForOutput(std::string("Tab Shown: ") + runPage, 40000))
            return;
        id = WindowOf(display);
        display.XdoTool("windowactivate --sync " + id);
    }
    bool Ready() const { return !id.empty(); }
    std::string Why() const
    {
        return display.Error() + sim.StartError() + (app ? app->Output() : std::string());
    }
    // Keys 300 ms apart, beyond the lock-out of each.
    void Keys(const std::string& keys) { display.XdoTool("key --window " + id + " --delay 300 " + keys); }
    bool Seen(const std::string& text, int count = 1) { return app->WaitForOutput(text, 10000, count); }
    // The select key, then Right until the frame shows `group`; true once
    // the frame has gone again and the group's controls take the keys.
    bool ToGroup(const std::string& group)
    {
        const std::string prefix = "Control Group: ";
        const int hidden = Count("Group frame hidden");
        for (int key = 0; key < 6; ++key) {
            const int groups = Count(prefix);
            Keys(key == 0 ? "KP_5" : "Right");
            if (!Seen(prefix, groups + 1))
                return false;
            const std::string out = app->Output();
            const size_t at = out.rfind(prefix) + prefix.size();
            if (out.substr(at, out.find('\n', at) - at) == group)
                return Seen("Group frame hidden", hidden + 1);
        }
        return false;
    }
    int Count(const std::string& text) { return app->CountOutput(text); }
};

double Tweak(const std::string& home)
{
    const TMemIniFile presets(home + "/FiregatePresets.ini");
    return presets.ReadFloat("WATER Level 5.0 CONSTANTS", "AppRateTweek", -1);
}

TEST(CockpitPanel, FireGateTweakByKeypadAndTheLockOut)
{
    Panel p(0, "Run Gate");
    ASSERT_TRUE(p.Ready()) << p.Why();
    ASSERT_DOUBLE_EQ(1.0, Tweak(p.home.Path()));
    const int current = p.Count("Control Group: Firegate Running Parameters");
    // The select key shows the frame on the first group; Right, Right: "Tweek".
    p.Keys("KP_5");
    ASSERT_TRUE(p.Seen("Control Group: Firegate Running Parameters", current + 1)) << p.app->Output();
    p.Keys("Right Right");
    ASSERT_TRUE(p.Seen("Control Group: Tweek Application Rate (Remembered)")) << p.app->Output();
    // Once the frame has gone, Right steps the slider: 1 -> 1.15.
    ASSERT_TRUE(p.Seen("Group frame hidden")) << p.app->Output();
    p.Keys("Right Right Right");
    EXPECT_TRUE(WaitFor([&] { return std::abs(Tweak(p.home.Path()) - 1.15) < 1e-6; }, 10000))
        << Tweak(p.home.Path());
    // Two Rights well inside 200 ms step once; one more, later, steps again.
    p.display.XdoTool("key --window " + p.id + " --delay 100 Right Right");
    EXPECT_TRUE(WaitFor([&] { return std::abs(Tweak(p.home.Path()) - 1.20) < 1e-6; }, 10000))
        << Tweak(p.home.Path());
    p.Keys("Right");
    EXPECT_TRUE(WaitFor([&] { return std::abs(Tweak(p.home.Path()) - 1.25) < 1e-6; }, 10000))
        << "the second of two quick Rights stepped too: " << Tweak(p.home.Path());
    EXPECT_EQ(0, p.app->Stop());
}

TEST(CockpitPanel, ChangeSystemSettingsByKeypadOffersTheServiceTabsAndAnUnplugOnlyDiagnostics)
{
    Panel p(1, "Run Dry Material");
    ASSERT_TRUE(p.Ready()) << p.Why();
    // In dry material the run page opens on its application information;
    // the frame goes back one group to "Shutdown and System Settings".
    p.Keys("KP_5 Left");
    ASSERT_TRUE(p.Seen("Control Group: Shutdown and System Settings")) << p.app->Output();
    ASSERT_TRUE(p.Seen("Group frame hidden")) << p.app->Output();
    // "Change System Settings" is the group's first control.
    p.Keys("Return");
    ASSERT_TRUE(p.Seen("Tabs Offered: Status, Select Primary Mode, Configuration, Align Position Sensor, "
                       "Calibrate Opening Distance, Match Manual Dial, Set Card ID, Tune PWM, Cycle Tests, "
                       "LoadRite, Receivers"))
        << p.app->Output();
    EXPECT_TRUE(p.Seen("Tab Shown: Select Primary Mode"));
    ASSERT_EQ(0u, p.sim.Command("unplug 5").rfind("OK", 0));
    EXPECT_TRUE(p.app->WaitForOutput("Tabs Offered: Diagnostics", 20000)) << p.app->Output();
    EXPECT_EQ(0, p.app->Stop());
}

double Swath(const std::string& home)
{
    return TMemIniFile(home + "/DryMaterialPresets.ini").ReadFloat("Urea CONSTANTS", "LastAppSwathWidth", -1);
}

int PrimaryModeOf(const std::string& home)
{
    return TMemIniFile(home + "/LastSelectedPreset.ini").ReadInteger("PrimaryMode", "PrimaryModeID", -1);
}

int SetPoint(test::SimProcess& sim)
{
    const std::string answer = sim.Command("board 0 setpoint");
    const size_t at = answer.rfind(' ');
    return at == std::string::npos ? -1 : std::atoi(answer.c_str() + at + 1);
}

// A pilot with the keypad alone: from the fire-gate run page to the mode
// page, dry material chosen and the gate made active, then the swath changed
// on the digit wheel of the entry the keypad opens; the gate follows the
// speed all along.
TEST(CockpitPanel, AJobFromModeChoiceToSwathByKeypadAlone)
{
    Panel p(0, "Run Gate");
    ASSERT_TRUE(p.Ready()) << p.Why();
    // Run Gate: "Change System Settings" leads the system group.
    ASSERT_TRUE(p.ToGroup("Shutdown and System Settings")) << p.app->Output();
    p.Keys("Return");
    ASSERT_TRUE(p.Seen("Tab Shown: Select Primary Mode")) << p.app->Output();
    // The mode group: Up moves from "Fire Gate" to "Dry Material", Enter ticks it.
    ASSERT_TRUE(p.ToGroup("Select Primary Mode of Operation")) << p.app->Output();
    p.Keys("Up Return");
    EXPECT_TRUE(WaitFor([&] { return PrimaryModeOf(p.home.Path()) == 1; }, 15000)) << PrimaryModeOf(p.home.Path());
    // The page's own group: its second control is "Go Active".
    ASSERT_TRUE(p.ToGroup("Select GPS Source; Choose Action")) << p.app->Output();
    p.Keys("Up Return");
    ASSERT_TRUE(p.app->WaitForOutput("Tab Shown: Run Dry Material", 20000)) << p.app->Output();
    ASSERT_TRUE(WaitFor([&] { return SetPoint(p.sim) > 100; }, 15000)) << "set point " << SetPoint(p.sim);

    // The run page's running parameters: the swath is the third control.
    ASSERT_TRUE(p.ToGroup("Dry Material Running Parameters")) << p.app->Output();
    ASSERT_DOUBLE_EQ(22.0, Swath(p.home.Path()));
    const int entries = p.Count("Rounded: ");
    p.Keys("Up Up Return");
    ASSERT_TRUE(p.Seen("Rounded: 22.0", entries + 1)) << p.app->Output();
    // The entry has the keys now: tenths column, up one step of 0.5, Enter.
    p.display.XdoTool("key --delay 300 Right Right Up Return");
    EXPECT_TRUE(WaitFor([&] { return std::abs(Swath(p.home.Path()) - 22.5) < 1e-9; }, 10000))
        << Swath(p.home.Path()) << "\n" << p.app->Output();
    // The rate loop kept sending throughout: the gate still follows the speed.
    ASSERT_EQ(0u, p.sim.Command("nav speed 60").rfind("OK", 0));
    const int at30 = SetPoint(p.sim);
    EXPECT_TRUE(WaitFor([&] { return SetPoint(p.sim) > at30 + 50; }, 15000))
        << "set point " << at30 << " -> " << SetPoint(p.sim);
    EXPECT_EQ(0, p.app->Stop());
}

} // namespace
} // namespace orv
