// Every capture of the corpus decodes to exactly the JSON kept beside it.
// A change in what the program makes of a receiver's sentences shows up here
// as a diff to review; when the change is meant, the reviewed output of
// orvane-decode becomes the new expected file.
#include "tests/tools/ToolRun.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>


namespace orv::test {
namespace {

TEST(DecodeGolden, EveryCaptureDecodesAsItsExpectedFileSays)
{
    const auto files = CorpusFiles();
    ASSERT_FALSE(files.empty()) << ORVANE_DECODE_CORPUS;
    for (const auto& capture : files) {
        auto expectedPath = capture;
        expectedPath.replace_extension(".json");
        ASSERT_TRUE(std::filesystem::exists(expectedPath)) << expectedPath;
        const ToolResult r = RunTool(ORVANE_DECODE_PATH, {QString::fromStdString(capture.string())});
        ASSERT_TRUE(r.finished) << capture;
        EXPECT_EQ(r.exitCode, 0) << capture << r.err;
        EXPECT_EQ(r.out, ReadFile(expectedPath)) << capture.filename();
    }
}

TEST(DecodeGolden, StandardInputGivesTheSameAsTheFile)
{
    const auto capture = std::filesystem::path(ORVANE_DECODE_CORPUS) / "ublox.nmea";
    auto expected = capture;
    expected.replace_extension(".json");
    const ToolResult r = RunTool(ORVANE_DECODE_PATH, {}, ReadFile(capture));
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, ReadFile(expected));
}

TEST(DecodeGolden, SeveralFilesAreNamedInEachObjectAndNumberedFromOneEach)
{
    const std::string a = std::string(ORVANE_DECODE_CORPUS) + "/old-vtg.nmea";
    const std::string b = std::string(ORVANE_DECODE_CORPUS) + "/nmea-reference.nmea";
    const ToolResult r = RunTool(ORVANE_DECODE_PATH, {QString::fromStdString(a), QString::fromStdString(b)});
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(r.out.find("{\"file\":\"" + a + "\",\"line\":1,\"sentence\":\"VTG\""), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("{\"file\":\"" + b + "\",\"line\":1,\"sentence\":\"RMC\""), std::string::npos) << r.out;
}

TEST(DecodeGolden, AnythingReadToTheEndExitsZeroAndAnUnreadableFileDoesNot)
{
    std::string garbage;
    for (int i = 0; i < 4096; ++i)
        garbage += static_cast<char>((i * 7919) & 0xFF);
    const ToolResult junk = RunTool(ORVANE_DECODE_PATH, {}, garbage);
    ASSERT_TRUE(junk.finished);
    EXPECT_EQ(junk.exitCode, 0);
    // Whatever the bytes, every output line is one JSON object with its line number.
    size_t start = 0;
    int objects = 0;
    for (size_t end; (end = junk.out.find('\n', start)) != std::string::npos; start = end + 1) {
        const QByteArray line = QByteArray::fromStdString(junk.out.substr(start, end - start));
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(line, &error);
        ASSERT_EQ(error.error, QJsonParseError::NoError) << line.toStdString();
        ASSERT_TRUE(doc.isObject() && doc.object().contains("line")) << line.toStdString();
        ++objects;
    }
    EXPECT_EQ(start, junk.out.size());
    EXPECT_GT(objects, 0);

    const ToolResult missing = RunTool(ORVANE_DECODE_PATH, {"/nonexistent/capture.nmea"});
    ASSERT_TRUE(missing.finished);
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_NE(missing.err.find("/nonexistent/capture.nmea"), std::string::npos);
}

} // namespace
} // namespace orv::test
