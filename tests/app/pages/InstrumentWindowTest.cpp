// The serial instruments of the real window against orvane-sim on a GPIO
// board: the tank level probe on serial channel 2 and the data logger on the
// channel the receivers' settings name (end of a drop on channel 1 as well).
#include "app/IndicatorLights.h"
#include "app/ModeController.h"
#include "app/pages/TankPages.h"
#include "control/CalculatedQuantities.h"
#include "control/TankLogic.h"
#include "store/Format.h"
#include "store/IniFile.h"
#include "tests/app/pages/WindowPageSupport.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include <cstdlib>
#include <functional>
#include <sstream>

namespace orv {
namespace {

using test::Click;
using test::Find;

std::vector<std::string> GpioFireGate()
{
    return {"--link", "gpio", "--port", "2", "--boards", "1", "--status-rate", "10",
            "--run", "board 0 armed on", "--run", "board 0 cancontrol on"};
}

// The controller remembered on a GPIO board, the data logger and the
// guidance receiver on the given channels.
void SeedGpio(test::WindowWithSim& w, int dataVault, int reabe)
{
    TMemIniFile startup(w.Home().File("OrvStartup.ini"));
    startup.WriteInteger("Comm Settings", "CurrentCommTarget", 1);
    startup.UpdateFile();
    TMemIniFile settings(w.Home().File("LastSelectedPreset.ini"));
    settings.WriteInteger("RECEIVERS", "DataVaultPort", dataVault);
    settings.WriteInteger("RECEIVERS", "ReabePort", reabe);
    settings.UpdateFile();
}

uint8_t TankState(TFormCanComport& form)
{
    TCalculatedQuantities* q = form.Modes()->Quantities();
    return q ? q->TankState() : 255;
}

void FillTank(test::WindowWithSim& w, double litres)
{
    TFormCanComport& form = w.Form();
    QTest::mousePress(Find<QProgressBar>(form, "bsGaugeTankRunGate"), Qt::LeftButton);
    ASSERT_EQ(pgTankLevel, form.PageControl()->currentIndex());
    test::TEntrySeen seen;
    test::AnswerEntry(litres, seen);
    Click(form, "bsButtonTankFilledTo");
    Click(form, "bsButtonSaveAsFill");
    ASSERT_EQ(pgRunGate, form.PageControl()->currentIndex());
}

// The records the logger decoded so far, oldest first: "3:A05015001893".
std::vector<std::string> LoggerHistory(test::WindowWithSim& w)
{
    std::vector<std::string> out;
    std::istringstream in(w.Sim().Command("logger history"));
    std::string word;
    in >> word >> word >> word; // OK logger history
    for (; in >> word;)
        if (word != "none")
            out.push_back(word);
    return out;
}

std::string LastRecord(test::WindowWithSim& w, int channel)
{
    const auto h = LoggerHistory(w);
    const std::string prefix = std::to_string(channel) + ":";
    for (auto it = h.rbegin(); it != h.rend(); ++it)
        if (it->rfind(prefix, 0) == 0)
            return it->substr(prefix.size());
    return {};
}

class InstrumentWindow : public ::testing::Test {
protected:
    void Reach(int dataVault, int reabe)
    {
        w = std::make_unique<test::WindowWithSim>(GpioFireGate(), pmFireGate);
        ASSERT_TRUE(w->Ready()) << w->Why();
        SeedGpio(*w, dataVault, reabe);
        w->Open();
        ASSERT_TRUE(test::ReachPage(*w, pgRunGate)) << w->Sim().LogText();
        ASSERT_TRUE(w->ServeUntil([&] { return Form().Modes()->Quantities() && Form().Modes()->Preset(); }, 20000));
    }
    TFormCanComport& Form() { return w->Form(); }
    std::string SimState() { return w->Sim().Command("status"); }
    QLabel* ProbeLine() { return Find<QLabel>(Form(), "LabelProbeRunGate"); }

    std::unique_ptr<test::WindowWithSim> w;
};

// 500 US gallons on the ground: the probe line and its marker show it, and the
// logger hears it every second with the coverage level and the load.
TEST_F(InstrumentWindow, TheProbeReachesTheTankGaugeAndTheLoggerUntilItFallsSilent)
{
    ASSERT_NO_FATAL_FAILURE(Reach(3, 2));
    // The data logger's channel (code 3) and the receiver's (code 2).
    ASSERT_TRUE(w->ServeUntil([&] { return SimState().find("channels=0,2,3,0") != std::string::npos; }, 10000))
        << SimState();
    ASSERT_NO_FATAL_FAILURE(FillTank(*w, 1500));
    EXPECT_FALSE(ProbeLine()->isVisible()) << "no probe heard yet";

    ASSERT_EQ(0u, w->Sim().Command("probe 500 gal ground green").rfind("OK probe 500", 0));
    // 500 US gal = 1892.7 L; level 5.0; the whole load of 1500 L per part.
    ASSERT_TRUE(w->ServeUntil([&] { return LastRecord(*w, 3) == "A05015001893"; }, 5000)) << LastRecord(*w, 3);
    EXPECT_TRUE(ProbeLine()->isVisible());
    EXPECT_EQ(Format("On Ground, Load = %.1f %s", 1893.0, Form().Modes()->Quantities()->Factors().volumeLabel),
              ProbeLine()->text().toStdString());
    QLabel* marker = Form().TankPages()->ProbeMarker();
    ASSERT_NE(nullptr, marker);
    EXPECT_TRUE(marker->isVisible());
    EXPECT_NE(std::string::npos, marker->styleSheet().toStdString().find("#00C000")) << "green marker";
    // A second later another record goes out, as the logger expects.
    const std::string count = w->Sim().Command("logger 3");
    ASSERT_TRUE(w->ServeUntil([&] { return w->Sim().Command("logger 3") != count; }, 3000));
    EXPECT_EQ("A05015001893", LastRecord(*w, 3));

    // Litres, white marker, in flight; and a record cut over two frames.
    ASSERT_EQ("OK probe split on", w->Sim().Command("probe split on"));
    ASSERT_EQ(0u, w->Sim().Command("probe 1200 l air white").rfind("OK probe 1200", 0));
    ASSERT_TRUE(w->ServeUntil([&] { return LastRecord(*w, 3) == "A05015001200"; }, 5000)) << LastRecord(*w, 3);
    EXPECT_TRUE(ProbeLine()->text().startsWith("In Flight, Load = 1200.0"));
    EXPECT_NE(std::string::npos, marker->styleSheet().toStdString().find("white"));

    // Silent: unknown (9999) and the probe display hidden.
    ASSERT_EQ("OK probe off", w->Sim().Command("probe off"));
    ASSERT_TRUE(w->ServeUntil([&] { return LastRecord(*w, 3) == "A05015009999"; }, 5000)) << LastRecord(*w, 3);
    EXPECT_FALSE(ProbeLine()->isVisible());
    EXPECT_TRUE(ProbeLine()->text().isEmpty());
    EXPECT_FALSE(marker->isVisible());
    EXPECT_TRUE(LastRecord(*w, 1).empty()) << "no drop, nothing on channel 1";
}

// A drop of a load split in half: the logger's flag goes up with the switch,
// the end of the part goes to channel 1 first, then the logger's channel
// carries the regular record again.
TEST_F(InstrumentWindow, ADropIsLoggedAndItsEndGoesToChannelOneFirst)
{
    ASSERT_NO_FATAL_FAILURE(Reach(3, 2));
    ASSERT_NO_FATAL_FAILURE(FillTank(*w, 1500));
    Click(Form(), "bsButtonSplitRunGate");
    ASSERT_EQ(pgTankSplits, Form().PageControl()->currentIndex());
    Click(Form(), "bsButtonSplitHalf");
    Click(Form(), "bsButtonSaveSplit");
    ASSERT_EQ(pgRunGate, Form().PageControl()->currentIndex());
    ASSERT_TRUE(w->ServeUntil([&] { return LastRecord(*w, 3) == "A05007509999"; }, 5000)) << LastRecord(*w, 3);
    ASSERT_EQ("OK logger cleared", w->Sim().Command("logger clear"));

    ASSERT_EQ("OK board 0 speed 1333", w->Sim().Command("board 0 speed 1333"));
    ASSERT_EQ("OK board 0 pilot on", w->Sim().Command("board 0 pilot on"));
    ASSERT_TRUE(w->ServeUntil([&] { return TankState(Form()) == tks_Stopped_SplitOne; }, 20000))
        << "state " << int(TankState(Form()));
    ASSERT_TRUE(w->ServeUntil(
        [&] {
            const auto h = LoggerHistory(*w);
            return !h.empty() && h.back().rfind("3:A0", 0) == 0;
        },
        5000));
    const auto h = LoggerHistory(*w);
    std::string all;
    for (const auto& r : h)
        all += r + " ";
    // Each channel keeps its own order (the board sends each channel's
    // bytes as they were written): the logger's channel carries moving
    // records (flag 1, half the load), then the regular one again; channel 1
    // gets one end record, before the logger's channel is back to flag 0.
    auto first = [&](const std::string& prefix, size_t from = 0) {
        for (size_t i = from; i < h.size(); ++i)
            if (h[i].rfind(prefix, 0) == 0)
                return i;
        return h.size();
    };
    const size_t moving = first("3:A1500750");
    const size_t end = first("1:");
    ASSERT_LT(moving, h.size()) << all;
    ASSERT_LT(end, h.size()) << all;
    const size_t resumed = first("3:A0500750", moving);
    ASSERT_LT(resumed, h.size()) << all;
    EXPECT_LT(end, resumed) << all;
    EXPECT_EQ(0u, h[end].rfind("1:A1500750", 0)) << all;
    EXPECT_EQ(h.size(), first("1:", end + 1)) << "one end record: " << all;
    EXPECT_EQ(h.size(), first("3:A1", resumed)) << "held after the split: " << all;
    // The end record carries what remains of the load, the regular record
    // the probe's unknown again.
    const int remaining = std::atoi(h[end].substr(2 + 8).c_str());
    const double left = Form().Modes()->Quantities()->TankRemaining();
    EXPECT_NEAR(left, remaining, 1.0) << all;
    EXPECT_GT(remaining, 0);
    EXPECT_LT(remaining, 1500);
    EXPECT_EQ("9999", h[resumed].substr(2 + 8)) << all;
}

// A logger channel outside 1..4 is no logger: nothing goes out on any channel,
// while the receiver's channel is still set up.
TEST_F(InstrumentWindow, NoRecordWithoutALoggerChannel)
{
    ASSERT_NO_FATAL_FAILURE(Reach(7, 2));
    ASSERT_TRUE(w->ServeUntil([&] { return SimState().find("channels=0,2,0,0") != std::string::npos; }, 10000))
        << SimState();
    ASSERT_EQ(0u, w->Sim().Command("probe 500 gal ground green").rfind("OK", 0));
    ASSERT_TRUE(w->ServeUntil([&] { return ProbeLine()->isVisible(); }, 5000));
    w->Serve(1500);
    EXPECT_EQ("OK logger none", w->Sim().Command("logger"));
}

// Each serial link blinks its light as its traffic arrives: the GPS receiver,
// the probe, the logger's records going out and the scale.
TEST(InstrumentLights, EachSerialLinkBlinksItsLight)
{
    std::vector<std::string> args = GpioFireGate();
    for (const char* a : {"--nav", "nmea", "--nav-port", "3", "--nav-baud", "4800", "--scale-port", "5"})
        args.push_back(a);
    test::WindowWithSim w(args, pmFireGate);
    ASSERT_TRUE(w.Ready()) << w.Why();
    SeedGpio(w, 3, 2);
    {
        TMemIniFile ini(w.Home().File("LastSelectedPreset.ini"));
        ini.WriteString("Vehicle", "AircraftID", "AB123");
        ini.WriteString("Controller Settings for Mode:1", "LoadRitePort", "Com6");
        ini.UpdateFile();
    }
    TFormCanComport& form = w.Open();
    ASSERT_TRUE(test::ReachPage(w, pgRunGate));
    ASSERT_EQ(0u, w.Sim().Command("probe 500 gal ground green").rfind("OK", 0));
    TIndicatorLights& lights = *form.Lights();
    auto blinks = [&](int light, const std::function<void()>& poke) {
        const bool before = lights.Visible(light);
        return w.ServeUntil(
            [&] {
                if (poke)
                    poke();
                return lights.Visible(light) != before;
            },
            5000);
    };
    EXPECT_TRUE(blinks(TFormCanComport::kGpsLight, nullptr)) << "GPS";
    EXPECT_TRUE(blinks(TFormCanComport::kProbeLight, nullptr)) << "probe";
    EXPECT_TRUE(blinks(TFormCanComport::kLoggerLight, nullptr)) << "logger";
    EXPECT_TRUE(blinks(TFormCanComport::kScaleLight, [&] { w.Sim().Command("scale send AB123 1000"); })) << "scale";
}

} // namespace
} // namespace orv
