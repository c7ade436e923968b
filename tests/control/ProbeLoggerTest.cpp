// The tank level probe's records, the data logger's records, and both as the
// "Nominal" service runs them on a clock that moves only when told.
#include "control/ProbeLogger.h"

#include "control/AppPreset.h"
#include "control/CalculatedQuantities.h"
#include "control/FiregateModel.h"
#include "control/TankLogic.h"
#include "nav/GPSClock.h"
#include "platform/fake/FakeTimeSource.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

namespace orv {
namespace {

// One probe text and what LastProbeRecord should make of it; a litres value of -1 means no record
// is expected, and then onGround and green are not checked.
struct TProbeCase {
    const char* name;
    const char* text;
    int litres; // -1: no record
    bool onGround;
    bool green;
};

// A record is the "*X" mark, four quantity characters and three more; the case names say which
// unit and marker colour those last characters give. A gallon record comes back in litres, so 0500
// gallons reads as 1893. Text one character short or long yields nothing, and so does a mark after
// the record. Of several records the last readable one is taken, so a damaged one at the end falls
// back to the one before it.
const TProbeCase kProbeCases[] = {
    {"GallonsGreen", "*X0500100", 1893, true, true},
    {"GallonsWhite", "*X0500001", 1893, false, false},
    {"LitresGreen", "*X1234002", 1234, false, true},
    {"LitresWhite", "*X1234 03", 1234, false, false},
    {"TheLastOfTwoWins", "*X0100002\r\n*X0200002\r\n", 200, false, true},
    {"ADamagedLastRecordLeavesTheOneBefore", "*X0300002*X-123002", 300, false, true},
    {"NegativeIsNotAQuantity", "*X-123002", -1, false, false},
    {"BlanksAreNotDigits", "*X 12 002", -1, false, false},
    {"TooShort", "*X050010\r", -1, false, false},
    {"TooLong", "*X05001000\r", -1, false, false},
    {"NoMark", "X0500100\r\n", -1, false, false},
    {"MarkAtTheEnd", "X0500100*", -1, false, false},
    {"Empty", "", -1, false, false},
};

class ProbeRecord : public ::testing::TestWithParam<TProbeCase> {};

TEST_P(ProbeRecord, Reads)
{
    const TProbeCase& c = GetParam();
    const auto r = LastProbeRecord(c.text);
    // Cases expecting no record stop here, so the field checks never touch an empty result.
    if (c.litres < 0) {
        EXPECT_FALSE(r.has_value());
        return;
    }
    // ASSERT rather than EXPECT: on failure the test ends before r is dereferenced.
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(c.litres, r->litres);
    EXPECT_EQ(c.onGround, r->onGround);
    EXPECT_EQ(c.green, r->markerGreen);
}

// Each case's name becomes the test name, so the names must stay unique and made of letters,
// digits and underscores as gtest requires.
INSTANTIATE_TEST_SUITE_P(Cases, ProbeRecord, ::testing::ValuesIn(kProbeCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The reader keeps an unfinished record between Feed calls: "*X05" alone yields nothing, and the
// following "00100\r\n" completes it to the 500-gallon record of 1893 litres.
TEST(ProbeReader, JoinsARecordCutBetweenTwoReads)
{
    TProbeReader reader;
    EXPECT_FALSE(reader.Feed("\r\n*X05").has_value());
    const auto r = reader.Feed("00100\r\n");
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(1893, r->litres);
    // A cut record that is never finished is not glued to later garbage.
    EXPECT_FALSE(reader.Feed("*X1").has_value());
    // The line end drops the pending "*X1", so these digits are not read as its missing part.
    EXPECT_FALSE(reader.Feed("\r\n999999").has_value());
}

struct TLoggerCase {
    const char* name;
    bool flag;
    double level, part, quantity;
    const char* record;
};

// The expected texts show the layout: line feed, "A", the flag as 0 or 1, and the level in tenths
// as two digits (5.0 gives 50, 0.8 gives 08). Part and quantity follow as four digits each, then a
// carriage return. Halves round to even (0.25 gives 02, 2.5 gives 0002, 742.5 gives 0742), and
// negatives become zero. Anything above 65535 is held at 65535 and printed in full, so that record
// runs longer.
const TLoggerCase kLoggerCases[] = {
    {"Regular", false, 5.0, 3000, 1893, "\nA05030001893\r"},
    {"Moving", true, 0.8, 1500, 742.5, "\nA10815000742\r"},
    {"Unknown", false, 5.0, 3000, 9999, "\nA05030009999\r"},
    {"HalvesToEven", false, 0.25, 2.5, 3.5, "\nA00200020004\r"},
    {"NegativeIsZero", true, -1, -20, -0.4, "\nA10000000000\r"},
    {"AboveRangeIsHeld", false, 7000, 1e6, 70000, "\nA0655356553565535\r"},
};

class LoggerRecordText : public ::testing::TestWithParam<TLoggerCase> {};

TEST_P(LoggerRecordText, Formats)
{
    const TLoggerCase& c = GetParam();
    EXPECT_EQ(c.record, LoggerRecord(c.flag, c.level, c.part, c.quantity));
}

INSTANTIATE_TEST_SUITE_P(Cases, LoggerRecordText, ::testing::ValuesIn(kLoggerCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LoggerFields, MovingStatesAndSplitParts)
{
    // Only these states between 0 and 20 count as moving; every other value in the loop must give
    // false.
    const std::vector<int> moving = {1, 2, 4, 5, 7, 8, 10, 11, 13, 14, 16, 17};
    for (int s = 0; s <= 20; ++s) {
        const bool expected = std::find(moving.begin(), moving.end(), s) != moving.end();
        EXPECT_EQ(expected, MovingTankState(static_cast<uint8_t>(s))) << "state " << s;
    }
    // The part load is the reference divided by the number of parts; no split and a custom split
    // both keep the whole 3000.
    EXPECT_DOUBLE_EQ(3000, SplitPartLoad(3000, split_none));
    EXPECT_DOUBLE_EQ(1500, SplitPartLoad(3000, split_half));
    EXPECT_DOUBLE_EQ(1000, SplitPartLoad(3000, split_thirds));
    EXPECT_DOUBLE_EQ(750, SplitPartLoad(3000, split_quarters));
    EXPECT_DOUBLE_EQ(3000, SplitPartLoad(3000, split_custom));
}

// The service as the window runs it, with a channel map standing in for the
// GPIO board's serial channels.
class ProbeLoggerService : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The test clock goes in as the GPS clock before the quantities and logger are built, and
        // comes out only after both are gone in TearDown.
        TGPSClock::Install(source);
        TDisplayUnits units;
        q = std::make_unique<TCalculatedQuantities>(pmFireGate, dir.Path(), units);
        // Level 5 gives the "50" field; the full tank less what is dispersed is the quantity sent
        // while the tank moves (3000 − 500 = 2500 below).
        q->SetCoverageLevel(5);
        q->Figures().presentFullTank = 3000;
        TProbeLoggerIO io;
        // The logger asks for the quantities on every call, so replacing q hands it the new
        // object.
        io.quantities = [this] { return q.get(); };
        io.haveLink = [] { return true; };
        io.bytesAvailable = [this](int ch) { return static_cast<int>(in[ch].size()); };
        // Reads take up to n bytes from the front of that channel's string and erase them, so
        // input is consumed once.
        io.readChannel = [this](uint8_t* d, int n, int ch) {
            const int got = std::min<int>(n, static_cast<int>(in[ch].size()));
            std::copy_n(in[ch].begin(), got, d);
            in[ch].erase(0, static_cast<size_t>(got));
            return got;
        };
        // Every write is kept with its channel, in order, and reported as fully written.
        io.writeChannel = [this](const uint8_t* s, int n, int ch) {
            out.push_back({ch, std::string(reinterpret_cast<const char*>(s), static_cast<size_t>(n))});
            return n;
        };
        // These read the fixture's fields at call time, so a test can change the channel or split
        // type between ticks.
        io.loggerChannel = [this] { return loggerChannel; };
        io.splitType = [this] { return split; };
        // The part field is SplitPartLoad of this reference: 3000 unsplit, 1500 for split_half.
        io.splitReference = [] { return 3000.0; };
        io.showProbe = [this] { ++shown; };
        logger = std::make_unique<TProbeLogger>(io);
    }
    void TearDown() override
    {
        // Torn down in reverse: logger first, since its callbacks reach q and this fixture, then
        // q, then the clock.
        logger.reset();
        q.reset();
        TGPSClock::Uninstall();
    }
    // The "Nominal" service for `ms`, every 10 ms.
    void Run(int ms)
    {
        // Each 10 ms step services once before the clock moves, so Run(100) makes ten calls at 0
        // through 90 ms.
        for (int t = 0; t < ms; t += 10) {
            logger->Service();
            source.AdvanceMs(10);
        }
    }

    FakeTimeSource source;
    test::TempDir dir;
    std::unique_ptr<TCalculatedQuantities> q;
    std::unique_ptr<TProbeLogger> logger;
    std::map<int, std::string> in;
    std::vector<std::pair<int, std::string>> out;
    int loggerChannel = 3;
    uint8_t split = split_none;
    int shown = 0;
};

TEST_F(ProbeLoggerService, ARecordEverySecondCarriesTheProbeUntilItFallsSilent)
{
    in[2] = "*X0500100\r\n";
    Run(100);
    EXPECT_FLOAT_EQ(1893, q->ProbeQuantity());
    EXPECT_TRUE(logger->OnGround());
    EXPECT_TRUE(logger->MarkerGreen());
    // Only one record in the first 100 ms, and it goes to channel 3.
    ASSERT_EQ(1u, out.size());
    EXPECT_EQ(3, out[0].first);
    Run(1000);
    ASSERT_EQ(2u, out.size());
    EXPECT_EQ("\nA05030001893\r", out[1].second);
    EXPECT_GE(shown, 4);
    // Silent: unknown once 1500 ms have passed since the last record.
    Run(300);
    // Only 1400 ms (100 + 1000 + 300) have passed since the record, short of 1500, so the value
    // holds.
    EXPECT_FLOAT_EQ(1893, q->ProbeQuantity());
    Run(1000);
    // At 2400 ms the probe counts as unknown.
    EXPECT_FLOAT_EQ(kProbeUnknown, q->ProbeQuantity());
    Run(1000);
    // An unknown probe quantity goes out as 9999.
    EXPECT_EQ("\nA05030009999\r", out.back().second);
}

TEST_F(ProbeLoggerService, ADropIsLoggedAtOnceAndItsEndGoesToChannelOneFirst)
{
    split = split_half;
    q->Figures().presentTankDispersed = 500;
    Run(20);
    // The records from the first two ticks are dropped, so only those caused by the state changes
    // remain.
    out.clear();
    q->SetTankState(tks_dropping_SplitZero);
    logger->Service();
    ASSERT_EQ(1u, out.size());
    EXPECT_EQ("\nA15015002500\r", out[0].second) << "flag, half the reference, what remains";
    q->SetTankState(tks_Stopped_SplitZero);
    logger->Service();
    // Stopping sends two records at once: the last moving record again to channel 1, then a new
    // one to channel 3 with the flag cleared and the probe's quantity, unknown here, so 9999.
    ASSERT_EQ(3u, out.size());
    EXPECT_EQ(1, out[1].first);
    EXPECT_EQ("\nA15015002500\r", out[1].second);
    EXPECT_EQ(3, out[2].first);
    EXPECT_EQ("\nA05015009999\r", out[2].second);
    // The change restarted the second: no copy on the next tick.
    source.AdvanceMs(10);
    logger->Service();
    EXPECT_EQ(3u, out.size());
}

TEST_F(ProbeLoggerService, NothingIsSentWithoutALoggerChannel)
{
    // None of these channels gets a record, neither the timed ones nor those sent at a state
    // change.
    for (int channel : {0, 5, 7}) {
        loggerChannel = channel;
        q->SetTankState(tks_full);
        Run(1500);
        q->SetTankState(tks_dropping_SplitOne);
        Run(50);
    }
    EXPECT_TRUE(out.empty());
}

TEST_F(ProbeLoggerService, NewQuantitiesStartWithAnUnknownProbe)
{
    // This record has no line end yet is still read, and its 500 is taken as litres.
    in[2] = "*X0500102";
    Run(300);
    EXPECT_FLOAT_EQ(500, q->ProbeQuantity());
    TDisplayUnits units;
    q = std::make_unique<TCalculatedQuantities>(pmFireGate, dir.Path(), units);
    // New quantities do not inherit the old probe value.
    EXPECT_FLOAT_EQ(kProbeUnknown, q->ProbeQuantity());
    Run(300);
    // The channel's input was consumed by the earlier run, so nothing new arrives and the value
    // stays unknown.
    EXPECT_FLOAT_EQ(kProbeUnknown, q->ProbeQuantity());
}

} // namespace
} // namespace orv
