// The CAN traffic trace: the lines can-utils read, the caps on files, the
// counted gap when the queue overflows, and a folder it cannot write.
#include "link/CanTrace.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QStandardPaths>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

namespace orv {
namespace {

namespace fs = std::filesystem;

// Thin wrapper so the tests give the identifier and the low and high data words in one call.
TCanRecord Frame(uint32_t id, uint32_t low, uint32_t high)
{
    return MakeCanRecord(id, low, high);
}

// The listing is sorted so that back() can be compared with CurrentFile in the rotation test,
// which relies on the file names sorting in the order they were written. A missing folder leaves
// the list empty instead of throwing.
std::vector<fs::path> TraceFiles(const std::string& folder)
{
    std::vector<fs::path> files;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec))
        files.push_back(e.path());
    std::sort(files.begin(), files.end());
    return files;
}

std::string Read(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// log2asc of can-utils: the ASC text it makes of a trace file.
std::string Log2Asc(const fs::path& file)
{
    // Returns error text instead of failing, so the regex checks and the "failed" check below
    // print the reason.
    const QString tool = QStandardPaths::findExecutable("log2asc");
    if (tool.isEmpty())
        return "log2asc (package can-utils) is missing: scripts/test installs it";
    QProcess p;
    p.start(tool, {"-I", QString::fromStdString(file.string()), "orvane0", "orvane1"});
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return "log2asc failed: " + p.readAllStandardError().toStdString();
    return p.readAllStandardOutput().toStdString();
}

TEST(CanTrace, LinesAreCandumpLogLinesWithDirection)
{
    TCanRecord r = Frame(0x00080105, 0x00640003, 0x08070605);
    // The first argument is microseconds, printed as seconds and six decimals; false gives R and
    // true gives T, and channel 1 is orvane0 and 2 is orvane1. The data is printed low byte first:
    // low word 0x00640003 becomes 03 00 64 00 and high word 0x08070605 becomes 05 06 07 08.
    EXPECT_EQ(TCanTrace::FormatLine(1734567890123456, false, 1, r),
              "(1734567890.123456) orvane0 00080105#0300640005060708 R");
    EXPECT_EQ(TCanTrace::FormatLine(1734567890000001, true, 2, Frame(0x00080201, 0xFF, 0)),
              "(1734567890.000001) orvane1 00080201#FF00000000000000 T");
}

TEST(CanTrace, CanUtilsReadEveryFrameWithItsChannelAndDirection)
{
    test::TempDir dir;
    const std::string folder = dir.Path() + "/Trace";
    // A 1 MiB file cap and 8 files, so all three frames land in one file.
    TCanTrace trace({folder, "CanTrace-test", 1u << 20, 8, 64});
    trace.Record(true, 1, Frame(0x00080102, 0, 0));
    trace.Record(false, 1, Frame(0x00080105, 0x00640003, 0x00000000));
    trace.Record(false, 2, Frame(0x00080206, 0x04030201, 0x08070605));
    // Flush makes the queued frames reach the file before log2asc reads it.
    trace.Flush();
    ASSERT_FALSE(trace.CurrentFile().empty());

    const std::string asc = Log2Asc(trace.CurrentFile());
    // ASC: time, channel (1-based), identifier with "x" for extended, direction, DLC, bytes.
    EXPECT_TRUE(std::regex_search(asc, std::regex(R"(\s1\s+80102x\s+Tx\s+d 8 00 00 00 00 00 00 00 00)"))) << asc;
    EXPECT_TRUE(std::regex_search(asc, std::regex(R"(\s1\s+80105x\s+Rx\s+d 8 03 00 64 00 00 00 00 00)"))) << asc;
    EXPECT_TRUE(std::regex_search(asc, std::regex(R"(\s2\s+80206x\s+Rx\s+d 8 01 02 03 04 05 06 07 08)"))) << asc;
}

TEST(CanTrace, AFullFileGoesOnInANewOneAndTheOldestFilesGo)
{
    test::TempDir dir;
    const std::string folder = dir.Path() + "/Trace";
    // A line is 56 bytes with its line feed: four to a file.
    TCanTrace trace({folder, "CanTrace-test", 4 * 56, 3, 64});
    // Forty frames fill ten files, of which only 3 may remain; flushing after each frame makes
    // every frame reach a file.
    for (uint32_t i = 0; i < 40; ++i) {
        trace.Record(false, 1, Frame(0x00080105, i, 0));
        trace.Flush();
    }
    const auto files = TraceFiles(folder);
    ASSERT_EQ(files.size(), 3u);
    for (const auto& f : files)
        EXPECT_LE(fs::file_size(f), 4u * 56) << f;
    // The newest frames are kept.
    EXPECT_NE(Read(files.back()).find("00080105#27000000"), std::string::npos) << Read(files.back());
    EXPECT_EQ(files.back().string(), trace.CurrentFile());
}

TEST(CanTrace, AFullQueueDropsFramesAndSaysHowMany)
{
    test::TempDir dir;
    const std::string folder = dir.Path() + "/Trace";
    constexpr int kFrames = 20000;
    // A queue of only 4 against 20000 frames queued without a pause is meant to overflow.
    TCanTrace trace({folder, "CanTrace-test", 64u << 20, 8, 4});
    for (int i = 0; i < kFrames; ++i)
        trace.Record(false, 1, Frame(0x00080105, static_cast<uint32_t>(i), 0));
    trace.Flush();
    const std::string text = Read(trace.CurrentFile());
    int lines = 0;
    uint64_t gaps = 0;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        std::smatch m;
        // Gap lines are counted by the number they carry, not as trace lines.
        if (std::regex_match(line, m, std::regex(R"(# (\d+) frames not traced: the trace queue was full)")))
            gaps += std::stoull(m[1]);
        else
            ++lines;
    }
    // Every frame is either in the file or counted in a gap line.
    EXPECT_EQ(lines + gaps, static_cast<uint64_t>(kFrames));
    EXPECT_EQ(gaps, trace.Lost());
    EXPECT_GT(gaps, 0u) << "a queue of 4 kept up with 20000 frames";
    // log2asc must still read a file that contains gap lines.
    EXPECT_EQ(Log2Asc(trace.CurrentFile()).find("failed"), std::string::npos);
}

TEST(CanTrace, AFolderThatCannotBeWrittenStopsTheTraceNotTheCaller)
{
    test::TempDir dir;
    const std::string blocker = dir.Path() + "/Trace";
    // A regular file at the folder's path makes the folder impossible to create.
    std::ofstream(blocker) << "a file where the folder should be";
    TCanTrace trace({blocker, "CanTrace-test", 1u << 20, 8, 64});
    for (int i = 0; i < 100; ++i)
        trace.Record(true, 1, Frame(0x00080101, 0, 0));
    trace.Flush();
    // No file was opened, yet Record, Flush and the later Record and Close all return normally.
    EXPECT_EQ(trace.CurrentFile(), "");
    trace.Record(true, 1, Frame(0x00080101, 0, 0));
    trace.Close();
}

} // namespace
} // namespace orv
