// The loader's scale: its records, the load sources they name, and the port
// it is read on (released when closed, so a scale plugged in again is heard).
#include "nav/LoadRiteCom.h"

#include "platform/fake/FakeSerialLibrary.h"

#include <gtest/gtest.h>

namespace orv {
namespace {

// One parser case: the chunks go to a single parser in order, and commits lists every (name,
// weight) pair the whole stream should produce, in order; an empty list means nothing may commit.
struct TRecordCase {
    const char* name;
    std::vector<const char*> chunks;
    std::vector<std::pair<const char*, double>> commits;
};

// From these cases, a record is a U1 name line, then weight lines, then an E line. NW, AD and RC
// lines give a weight, and other lines are skipped. A name line clears any weight read before it.
// A weight that is not a number, or is zero or negative, commits nothing. Lines may end in CR or
// CR LF and may arrive split at any byte.
const TRecordCase kRecordCases[] = {
    {"OneRecord", {"U1 AB123\rNW 1250.5\rE\r"}, {{"AB123", 1250.5}}},
    {"CrLfLineEnds", {"U1 AB123\r\nNW 1250.5\r\nE\r\n"}, {{"AB123", 1250.5}}},
    {"SplitAnywhere", {"U1 AB", "123\rNW 12", "50.5\r", "E", "\r"}, {{"AB123", 1250.5}}},
    {"AddedAndRecalled", {"U1 X\rAD 10\rE\rU1 Y\rRC 20\rE\r"}, {{"X", 10}, {"Y", 20}}},
    // The weight of one record never commits the next one's.
    {"NoWeightNoCommit", {"U1 AB123\rNW 900\rE\rU1 AB123\rE\r"}, {{"AB123", 900}}},
    {"NameClearsTheWeight", {"NW 900\rU1 AB123\rE\r"}, {}},
    {"WeightThatIsNoNumber", {"U1 AB123\rNW heavy\rE\r"}, {}},
    {"ZeroAndNegative", {"U1 A\rNW 0\rE\rU1 B\rNW -5\rE\r"}, {}},
    {"OtherLinesIgnored", {"U1 AB123\rGW 5000\rNW 1250\rTIME 10:00\rE\r"}, {{"AB123", 1250}}},
    {"LongGarbageWithoutCrIsDropped", {"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx", "U1 A\rNW 5\rE\r"}, {{"A", 5}}},
};

// Parameterised fixture: each row of kRecordCases becomes one Commit test.
class ScaleRecords : public ::testing::TestWithParam<TRecordCase> {};

TEST_P(ScaleRecords, Commit)
{
    // The parser keeps unfinished text between Feed calls, so one instance must see every chunk of
    // a case, or the SplitAnywhere lines would be lost.
    TLoadRiteParser p;
    std::vector<std::pair<std::string, double>> got;
    for (const char* c : GetParam().chunks)
        for (const auto& commit : p.Feed(c).commits)
            got.emplace_back(commit.name, commit.weight);
    // The expected pairs are copied into std::string so that they compare by text against the
    // parser's names, not by pointer.
    std::vector<std::pair<std::string, double>> expected;
    for (const auto& [n, w] : GetParam().commits)
        expected.emplace_back(n, w);
    EXPECT_EQ(expected, got);
}

// Names each instantiated test after its case's name field, so a failure reports it as, say,
// SplitAnywhere.
INSTANTIATE_TEST_SUITE_P(Cases, ScaleRecords, ::testing::ValuesIn(kRecordCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ScaleRecordsText, LinesForTheDisplayAndAFloodIsDropped)
{
    TLoadRiteParser p;
    // The trailing "U1 pa" has no CR and stays waiting, so only the three ended lines come back;
    // dataLines counts 2 of them and records counts the one record closed by E.
    const auto r = p.Feed("U1 AB123\r\nNW 1\r\nE\r\nU1 pa");
    EXPECT_EQ((std::vector<std::string>{"U1 AB123", "NW 1", "E"}), r.lines);
    EXPECT_EQ(2, r.dataLines);
    EXPECT_EQ(1, r.records);
    // The 3000 bytes join the waiting "U1 pa" and pass the 2048-byte limit, so the whole buffer is
    // dropped before the CR is reached. The E line that follows then comes out alone, which shows
    // that neither the flood nor "U1 pa" survived.
    EXPECT_TRUE(p.Feed(std::string(3000, 'x') + "\r").lines.empty()) << "more than 2048 waiting: dropped at once";
    EXPECT_EQ((std::vector<std::string>{"E"}), p.Feed("E\r").lines);
}

TEST(ScaleSources, ANewSourceCountsItsFirstWeightAndTheAircraftIsSelected)
{
    // Add registers the aircraft's own source; a commit under another name adds that name as a
    // second source with its weight and its updated flag set.
    TScaleSources s;
    s.Add("AB123");
    // -1 means no source is selected yet, even with one added; the first commit then selects index
    // 0.
    EXPECT_EQ(-1, s.Selected());
    EXPECT_FALSE(s.Commit("LOADER2", 800, "AB123")) << "another source's weight is not the aircraft's";
    EXPECT_EQ(0, s.Selected());
    ASSERT_EQ(2u, s.List().size());
    EXPECT_TRUE(s.List()[1].updated);
    EXPECT_DOUBLE_EQ(800, s.List()[1].weight);
    // Commit returns true only when the committing source is the selected one and brings a new
    // weight above zero, as the next lines show.
    EXPECT_TRUE(s.Commit("AB123", 1250.5, "AB123"));
    EXPECT_FALSE(s.Commit("AB123", 1250.5, "AB123")) << "the same record twice changes nothing";
    EXPECT_TRUE(s.Commit("AB123", 1300, "AB123"));
    EXPECT_FALSE(s.Commit("AB123", 0, "AB123"));
    // Selecting index 1 makes LOADER2 the one whose new weights now count.
    s.Select(1);
    EXPECT_TRUE(s.Commit("LOADER2", 900, "AB123"));
}

TEST(ScalePort, NamesBaudAndLineSettings)
{
    FakeSerialLibrary lib;
    TLoadRiteCom c(lib);
    // A name "ComN" gives index N-1 (Com4 → 3, Com12 → 11); a name not of that form keeps the
    // index already set.
    c.SetPortName("Com4");
    EXPECT_EQ(3, c.PortIndex());
    c.SetPortName("Com12");
    EXPECT_EQ(11, c.PortIndex());
    c.SetPortName("None");
    EXPECT_EQ(3, c.PortIndex());
    c.SetPortName("Comx");
    EXPECT_EQ(3, c.PortIndex());
    // Baud selectors are turned into codes: 7 gives 5 and 13 gives 9.
    c.SetBaud(7);
    EXPECT_EQ(5, c.BaudCode());
    c.SetBaud(13);
    EXPECT_EQ(9, c.BaudCode());
    c.SetBaud(3);
    EXPECT_EQ(9, c.BaudCode()) << "an unknown selector leaves the code";
}

TEST(ScalePort, ReadsReleasesAndOpensAgainAfterAReplug)
{
    FakeSerialLibrary lib;
    TLoadRiteCom c(lib);
    c.SetPortName("Com4");
    // The fake library holds ports by index and has none yet, so index 3 cannot open until
    // AddPort.
    EXPECT_FALSE(c.OpenPort()) << "no such port";
    lib.AddPort(3);
    ASSERT_TRUE(c.OpenPort());
    EXPECT_TRUE(lib.IsOpen(3));
    int events = 0, total = 0;
    // OnData fires once for each poll that read bytes, with the number read; a poll that finds
    // nothing waiting does not call it.
    c.OnData = [&](TCPortWrapper&, int count) {
        ++events;
        total = count;
    };
    c.PollPort();
    EXPECT_EQ(0, events);
    lib.Feed(3, "U1 AB123\r");
    c.PollPort();
    EXPECT_EQ(1, events);
    EXPECT_EQ(9, total);
    // TakeText hands back the bytes read since the last take, CR included and unchanged.
    EXPECT_EQ("U1 AB123\r", c.TakeText());
    // Unplugged: the port is given up, not held.
    lib.RemovePort(3);
    // The poll after RemovePort finds the port gone and closes it, so index 3 is free to be opened
    // again once it is added back.
    c.PollPort();
    EXPECT_FALSE(c.Open());
    EXPECT_FALSE(lib.IsOpen(3));
    lib.AddPort(3);
    ASSERT_TRUE(c.OpenPort());
    lib.Feed(3, "E\r");
    c.PollPort();
    EXPECT_EQ("E\r", c.TakeText());
    c.ClosePort();
    EXPECT_FALSE(lib.IsOpen(3)) << "closing releases the port";
}

} // namespace
} // namespace orv
