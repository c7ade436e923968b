// The capped record files the CAN trace and the navigation capture share a
// folder with: each prunes only its own kind, and a run never overwrites
// another run's file.
#include "store/RotatingFile.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace orv {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> Names(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TRotatingFile::TOptions Options(const std::string& folder, const std::string& prefix, const std::string& stem)
{
    TRotatingFile::TOptions o;
    o.folder = folder;
    o.prefix = prefix;
    o.stem = stem;
    o.maxFileBytes = 10;
    o.maxFiles = 2;
    o.what = "Test record";
    return o;
}

TEST(RotatingFile, EachKindPrunesOnlyItsOwnFilesInASharedFolder)
{
    test::TempDir dir;
    {
        TRotatingFile other(Options(dir.Path(), "NavCapture-", "NavCapture-1"));
        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE(other.Write("123456789\n"));
    }
    TRotatingFile trace(Options(dir.Path(), "CanTrace-", "CanTrace-1"));
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(trace.Write("abcdefghi\n"));
    trace.Close();
    // Two of each kind: the newest parts; lines never straddle two files.
    EXPECT_EQ((std::vector<std::string>{"CanTrace-1-02.log", "CanTrace-1-03.log", "NavCapture-1-01.log",
                  "NavCapture-1-02.log"}),
        Names(dir.Path()));
}

TEST(RotatingFile, ASecondRunWithTheSameNameGoesOnInTheNextPart)
{
    test::TempDir dir;
    auto options = Options(dir.Path(), "CanTrace-", "CanTrace-1");
    options.maxFiles = 8;
    {
        TRotatingFile first(options);
        ASSERT_TRUE(first.Write("first\n"));
    }
    TRotatingFile second(options);
    ASSERT_TRUE(second.Write("second\n"));
    EXPECT_EQ(dir.File("CanTrace-1-01.log"), second.FileName());
    std::ifstream in(dir.File("CanTrace-1-00.log"));
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ("first\n", text.str());
}

} // namespace
} // namespace orv
