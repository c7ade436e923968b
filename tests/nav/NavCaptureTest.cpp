// The navigation capture: lines as read, time-stamped and escaped so that
// every byte survives, files capped like the CAN trace's.
#include "nav/NavCapture.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <algorithm>
#include <fstream>
#include <regex>
#include <sstream>

namespace orv {
namespace {

namespace fs = std::filesystem;

// Reads the file whole in binary mode, so escaped bytes and line ends come back exactly as they
// were written.
std::string ReadAll(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The folder's entries sorted by path, so numbered capture files appear in order; a missing folder
// gives an empty list because the error code takes the failure.
std::vector<fs::path> Files(const std::string& folder)
{
    std::vector<fs::path> files;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec))
        files.push_back(e.path());
    std::sort(files.begin(), files.end());
    return files;
}

TEST(NavCapture, FormatsTheStampAndEscapesWhatWouldBreakTheLine)
{
    using namespace std::string_view_literals;
    struct Case {
        std::string_view line;
        const char* expected;
    };
    // The stamp is microseconds since the epoch, written as seconds with six decimals in
    // parentheses: 1765480365000042 becomes (1765480365.000042). Backslash, tab, DEL, 0xFF and NUL
    // become \xHH in upper-case hex, so each captured line stays one text line and its bytes can
    // be read back.
    const Case cases[] = {
        {"$GPRMC,123519,A*6A"sv, "(1765480365.000042) $GPRMC,123519,A*6A"},
        {"a\\b"sv, "(1765480365.000042) a\\x5Cb"},
        {"x\ty\x7F\xFF"sv, "(1765480365.000042) x\\x09y\\x7F\\xFF"},
        {"n\0l"sv, "(1765480365.000042) n\\x00l"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TNavCapture::FormatLine(1765480365000042, c.line), c.expected);
}

TEST(NavCapture, WritesEachLineWhenItsEndArrivesWhateverTheChunksAre)
{
    test::TempDir dir;
    {
        // Folder, file-name prefix, largest file size in bytes and number of files kept, as the
        // rotation test below bears out.
        TNavCapture capture({dir.Path(), "NavCapture-test", 4096, 8});
        capture.Feed("$GPRMC,1*00\r");
        capture.Feed("\n$GPVTG,");
        EXPECT_EQ(Files(dir.Path()).size(), 1u);
        // CR, LF and CR LF each end a line, and the empty lines between them are not written.
        capture.Feed("2*00\r\n\r\n$ORV,3");
        capture.Feed("*00\n$GPRMC,cut");
    }
    const auto files = Files(dir.Path());
    ASSERT_EQ(files.size(), 1u);
    // The first file of a capture takes the suffix -00 after its prefix.
    EXPECT_EQ(files[0].filename(), "NavCapture-test-00.log");
    const std::string text = ReadAll(files[0]);
    const std::regex line(R"(\(\d{10}\.\d{6}\) (.*))");
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(l, m, line)) << l;
        lines.push_back(m[1]);
    }
    // The line left unfinished when the capture closes is kept as it came.
    EXPECT_EQ(lines, (std::vector<std::string>{"$GPRMC,1*00", "$GPVTG,2*00", "$ORV,3*00", "$GPRMC,cut"}));
}

TEST(NavCapture, AFullFileGoesOnInTheNextAndOnlyTheNewestFilesAreKept)
{
    test::TempDir dir;
    std::ofstream(dir.File("NavCapture-a-00.log")) << "old\n";
    std::ofstream(dir.File("Other.txt")) << "kept\n";
    {
        // Each stamped line is 20 + 22 + 1 = 43 bytes, so a 200-byte file holds four lines and the
        // 40 lines fill about ten files. Only the newest three are kept, and the older
        // NavCapture-a file goes too, while Other.txt, whose name is not a capture's, stays and
        // sorts last.
        TNavCapture capture({dir.Path(), "NavCapture-b", 200, 3});
        for (int i = 0; i < 40; ++i)
            capture.Feed("$GPRMC,0123456789,A*00\r\n");
    }
    const auto files = Files(dir.Path());
    ASSERT_EQ(files.size(), 4u);
    EXPECT_EQ(files[3].filename(), "Other.txt");
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(files[i].filename().string().rfind("NavCapture-b-", 0), 0u) << files[i];
        EXPECT_LE(fs::file_size(files[i]), 200u);
    }
}

TEST(NavCapture, ALineWithoutEndIsCutAtTheLongestLine)
{
    test::TempDir dir;
    {
        TNavCapture capture({dir.Path(), "NavCapture-long", 1 << 20, 2});
        // kLongestLine + 10 bytes with no line end give two lines: one cut at kLongestLine, and
        // the 10-byte rest written when the capture closes.
        capture.Feed(std::string(TNavCapture::kLongestLine + 10, 'x'));
    }
    const std::string text = ReadAll(Files(dir.Path()).at(0));
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2);
}

TEST(NavCapture, AFolderThatCannotBeMadeStopsTheCaptureOnly)
{
    test::TempDir dir;
    std::ofstream(dir.File("blocker")) << "a file where the folder should be\n";
    // The folder path runs through a regular file and cannot be made, so Feed writes nothing,
    // throws nothing, and no current file is reported.
    TNavCapture capture({dir.File("blocker") + "/Trace", "NavCapture-x", 4096, 2});
    capture.Feed("$GPRMC,1*00\r\n$GPRMC,2*00\r\n");
    EXPECT_TRUE(capture.CurrentFile().empty());
}

} // namespace
} // namespace orv
