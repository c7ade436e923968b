// The calibration pages' arithmetic, the stored calibration list, the dry
// closed position and the feedback-pot direction, without a window.
#include "control/AppPreset.h"
#include "device/ControllerSettingsTable.h"
#include "device/DeviceModel.h"
#include "device/Messages.h"
#include "nav/GPSClock.h"
#include "platform/fake/FakeTimeSource.h"
#include "setup/CalibrationCurve.h"
#include "setup/GatePositions.h"
#include "setup/MaxMinOpenings.h"
#include "tests/device/FakeControllerLink.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace orv {
namespace {

TEST(CalibrationGauges, PercentShownForTheGaugeValue)
{
    const struct {
        TCalRange range;
        int value;
        int gaugeMaximum;
        const char* text;
    } cases[] = {
        {kMaxCalOpeningRange, 50, 100, "62.5%"}, // the middle of 25..100
        {kMaxCalOpeningRange, 0, 100, "25.0%"},
        {kMaxCalOpeningRange, 100, 100, "100.0%"},
        {kMinCalOpeningRange, 50, 100, "10.0%"},
        {kMinCalOpeningRange, 33, 100, "6.6%"},
        {kMaxCalOpeningRange, 500, 1000, "62.5%"},
        {kMaxCalOpeningRange, 7, 0, "25.0%"}, // a gauge without range shows its low end
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.text, CalGaugeText(c.range, c.value, c.gaugeMaximum)) << c.value << "/" << c.gaugeMaximum;
}

TEST(CalibrationGauges, APressPicksTheValueUnderIt)
{
    const struct {
        int minimum, maximum, x, width, value;
    } cases[] = {
        {0, 100, 100, 200, 50}, // the middle: 62.5 % on the maximum-opening gauge
        {0, 100, 0, 200, 0},
        {0, 100, 199, 200, 100}, // 99.5 rounds to the even 100
        {0, 100, 1, 200, 0},     // 0.5 rounds to the even 0
        {0, 100, 3, 200, 2},     // 1.5 rounds to the even 2
        {10, 20, 150, 300, 15},
        {0, 100, 250, 200, 100}, // outside the gauge: its end
        {0, 100, 40, 0, 0},      // no width yet
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.value, CalGaugeClickValue(c.minimum, c.maximum, c.x, c.width)) << c.x << "/" << c.width;
    EXPECT_DOUBLE_EQ(62.5, CalGaugePercent(kMaxCalOpeningRange, CalGaugeClickValue(0, 100, 100, 200), 100));
}

TEST(CalibrationPages, TheAmountDroppedUnitAndTheClosedPositionFollowTheMaterial)
{
    EXPECT_EQ("Amount Dropped (kg):", AmountDroppedCaption(true));
    EXPECT_EQ("Amount Dropped (l):", AmountDroppedCaption(false));
    const struct {
        int mode;
        int closed;
    } cases[] = {{pmFireGate, 100}, {pmDryMaterial, 150}, {pmWetSealed, 100}, {pmMeteringPlate, 150},
        {pmSimpleDry, 150}};
    for (const auto& c : cases)
        EXPECT_EQ(c.closed, ClosedPosition(c.mode, 100, 150)) << c.mode;
}

TEST(CalibrationList, SectionNamesAreReadAndTheFileIsNeverWritten)
{
    test::TempDir dir;
    const std::string path = dir.File("Calibrations.ini");
    const std::string text = "[Wheat 2024]\r\nPoint=1\r\n\r\n; a note\r\n[Urea]\r\nPoint=2\r\n";
    {
        std::ofstream out(path, std::ios::binary);
        out << text;
    }
    {
        TCalibrationList list;
        list.Open(path);
        EXPECT_EQ((std::vector<std::string>{"Wheat 2024", "Urea"}), list.Names());
        EXPECT_FALSE(list.Empty());
    }
    std::ifstream in(path, std::ios::binary);
    std::stringstream after;
    after << in.rdbuf();
    EXPECT_EQ(text, after.str());

    TCalibrationList missing;
    missing.Open(dir.File("None.ini"));
    EXPECT_TRUE(missing.Empty());
    EXPECT_FALSE(std::filesystem::exists(dir.File("None.ini")));
}

TEST(DryZero, TheSheetsShareOfTheOpeningIsTakenOff)
{
    const struct {
        int s, maximum;
        double factor;
        int64_t dryZero;
    } cases[] = {
        {100, 900, 0.05, 58}, // (100 - 45) / 0.95 = 57.9
        {100, 900, 0.1, 11},  // (100 - 90) / 0.9 = 11.1
        {150, 900, 0.05, 111},
        {45, 900, 0.05, 0},
        {0, 900, 0.1, -100},
        {400, 0, 0.1, 444},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.dryZero, DryZeroFromSheet(c.s, c.maximum, c.factor)) << c.s << " " << c.factor;
    EXPECT_DOUBLE_EQ(0.05, DrySheetFactor(0));
    EXPECT_DOUBLE_EQ(0.1, DrySheetFactor(1));
}

// One board with maximum 900, sealed 100 and dry zero 150, and an opening
// search that found the given wet zero.
struct DryBench {
    TDeviceModel model;
    test::FakeControllerLink link;
    TSetupHost host;
    std::vector<std::string> messages;

    DryBench()
    {
        model.SetControllerLink(&link);
        auto& s = model.MutableState();
        s.boardsPresent = BoardBit(0);
        s.drySealEchoReceived = true;
        s.boards[0].status.position = 120;
        s.boards[0].config.maximumOpen = 900;
        s.boards[0].zeroPosition = 100;
        s.boards[0].dryZeroPosition = 150;
        host.deviceModel = [this]() -> TDeviceModel* { return &model; };
        host.message = [this](const std::string& m) { messages.push_back(m); };
        host.setting = [](int, int key) { return key == cskMaximumOpening ? 900 : 0; };
    }
};

TEST(DryZero, AcceptTakesOnlyADryZeroAboveTheWetZero)
{
    const struct {
        int wetZero;
        int sheet;
        int s;
        bool accepted;
        int savedDryZero;
    } cases[] = {
        {30, 0, 100, true, 58},
        {20, 1, 100, false, 150}, // 11 is below the wet zero: the board's 150 stays
        {11, 1, 100, false, 150}, // equal is not above
        {10, 1, 100, true, 11},
        {0, 1, 0, false, 150}, // below the sheet's share: no dry zero at all
    };
    for (const auto& c : cases) {
        DryBench b;
        b.model.MutableState().boards[0].zeroPosition = int16_t(c.wetZero);
        TMaxMinOpenings maxMin(b.host, 11);
        maxMin.Open(); // the wet zero is the board's sealed position until a search finds another
        // A dry zero chosen on an earlier visit is forgotten on entry.
        maxMin.SetSavedDryZero(999);
        TDryZero dry(b.host, maxMin);
        dry.Enter();
        dry.SetSheet(c.sheet);
        dry.Change(c.s);
        EXPECT_EQ(c.accepted, dry.Accept()) << c.wetZero << " " << c.s;
        EXPECT_EQ(c.savedDryZero, maxMin.SavedDryZero()) << c.wetZero << " " << c.s;
        if (c.accepted)
            EXPECT_TRUE(b.messages.empty());
        else
            EXPECT_EQ((std::vector<std::string>{TDryZero::kUnreasonable}), b.messages);
    }
}

TEST(DryZero, TheLabelShowsTheDryZeroAndTheGateGoesWhereTheSliderIs)
{
    DryBench b;
    TMaxMinOpenings maxMin(b.host, 11);
    TDryZero dry(b.host, maxMin);
    EXPECT_EQ(120, dry.StartPosition());
    b.model.MutableState().boards[0].status.position = 700;
    EXPECT_EQ(TDryZero::kSliderTop, dry.StartPosition());
    dry.Change(100);
    EXPECT_EQ("New Dry Closed Position: 58", dry.Label());
    dry.Command();
    EXPECT_EQ(100, b.model.CommandedPosition(0));
    const size_t sent = b.link.sent.size();
    ASSERT_GT(sent, 0u);
    EXPECT_EQ(0x01, CanMessageCode(b.link.sent.back().record.Identifier)) << "the control message";
    // Already commanded there: nothing more is sent.
    dry.Command();
    EXPECT_EQ(sent, b.link.sent.size());
}

class FeedbackPotTest : public ::testing::Test {
protected:
    FeedbackPotTest()
    {
        TGPSClock::Install(clock);
        clock.SetStepPerReadUs(1);
        TGPSClock::SetPumpHook([this] {
            clock.AdvanceMs(1);
            return false;
        });
        model.SetControllerLink(&link);
        model.MutableState().boardsPresent = BoardBit(0);
    }
    ~FeedbackPotTest() override
    {
        TGPSClock::SetPumpHook(nullptr);
        TGPSClock::Uninstall();
    }
    int DirectionSent() const
    {
        for (const auto& s : link.sent)
            if (CanMessageCode(s.record.Identifier) == 0x1A)
                return int(s.record.DataLow & 0xFF);
        return -1;
    }
    FakeTimeSource clock;
    TDeviceModel model;
    test::FakeControllerLink link;
};

TEST_F(FeedbackPotTest, TheInstallersChoiceReachesTheBoardEvenWhenItWasLastSetSo)
{
    // The board reported reversed, so the box shows it ticked although
    // normal was the last direction set; the installer clears it.
    model.MutableState().feedbackPotReversedReported = true;
    ChangeFeedbackPotDirection(model, false);
    EXPECT_EQ(1, DirectionSent()) << "normal is D0 = 1";
    EXPECT_FALSE(model.State().feedbackPotReversedSet);

    link.sent.clear();
    model.MutableState().feedbackPotReversedReported = false;
    ChangeFeedbackPotDirection(model, true);
    EXPECT_EQ(0, DirectionSent()) << "reversed is D0 = 0";
    EXPECT_TRUE(model.State().feedbackPotReversedSet);

    // Set and reported alike: nothing to tell the board.
    link.sent.clear();
    model.MutableState().feedbackPotReversedReported = true;
    ChangeFeedbackPotDirection(model, true);
    EXPECT_TRUE(link.sent.empty());
}

} // namespace
} // namespace orv
