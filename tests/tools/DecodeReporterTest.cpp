// What the decoder tool reports for the lines the receive buffer treats
// specially, and that decoded values carry from one sentence to the next as
// they do on the port.
#include "tools/decode/SentenceReport.h"

#include "nav/NmeaChecksum.h"

#include <gtest/gtest.h>

namespace orv {
namespace {

// Appends whatever NmeaChecksumText gives for the body, so the lines built with it report
// "checksum":"ok".
std::string WithSum(const std::string& body)
{
    return body + NmeaChecksumText(body);
}

struct LineCase {
    const char* name;
    std::string line;
    std::string expected;
};

class DecodeReporterLines : public testing::TestWithParam<LineCase> {};

TEST_P(DecodeReporterLines, ReportsWhatThePortMakesOfTheLine)
{
    // A fresh reporter for each case, so no values carry over from another line.
    TSentenceReporter reporter;
    EXPECT_EQ(reporter.ReportLine(3, GetParam().line), GetParam().expected);
}

// The speed is taken from the km/h field: 10.8 / 3.6 gives the expected speed_mps of 3, not the
// 5.5 knots.
const std::string kVtg = WithSum("$GPVTG,054.7,T,034.4,M,005.5,N,010.8,K");

// "$GPVTG,1*0" is ten characters, one under the limit; the explicit length of 16 keeps the NUL
// inside the string, cutting off a sentence that has no checksum; a carriage return yields two
// reports under the same line number.
INSTANTIATE_TEST_SUITE_P(
    Lines, DecodeReporterLines,
    testing::Values(
        LineCase{"Blank", "", ""},
        LineCase{"TenCharacters", "$GPVTG,1*0",
                 "{\"line\":3,\"error\":\"shorter than 11 characters: the port ignores it\"}\n"},
        LineCase{"Overlong", "$GPVTG," + std::string(TSentenceReporter::kLongestLine, '1'),
                 "{\"line\":3,\"error\":\"longer than 7167 characters: the receive buffer drops it\"}\n"},
        LineCase{"TwoSentencesCutByCarriageReturn", kVtg + "\r" + kVtg,
                 "{\"line\":3,\"sentence\":\"VTG\",\"valid\":true,\"speed_mps\":3,\"checksum\":\"ok\"}\n"
                 "{\"line\":3,\"sentence\":\"VTG\",\"valid\":true,\"speed_mps\":3,\"checksum\":\"ok\"}\n"},
        LineCase{"NulCutsTheLine", std::string("$GPVTG,054.7,T,\0", 16) + kVtg,
                 "{\"line\":3,\"sentence\":\"VTG\",\"error\":\"no checksum: the line must end in \\\"*\\\" and two hex "
                 "digits\"}\n"
                 "{\"line\":3,\"sentence\":\"VTG\",\"valid\":true,\"speed_mps\":3,\"checksum\":\"ok\"}\n"},
        LineCase{"BeidouTalkerIsNotTaken", WithSum("$BDRMC,104549.00,A,5231.84712,N,01323.71540,E,9.5,1.3,110324,,,A"),
                 "{\"line\":3,\"error\":\"sentence type not decoded: $BDRMC\"}\n"},
        LineCase{"ControlBytesAreEscaped", "$GP\x01\xff" "ABC,1,2,3,4",
                 "{\"line\":3,\"error\":\"sentence type not decoded: $GP\\u0001\\u00ffABC\"}\n"}),
    [](const testing::TestParamInfo<LineCase>& info) { return std::string(info.param.name); });

TEST(DecodeReporter, AnRmcWithAnEmptySpeedGivesNoSpeedAndTheNextVtgStillDoes)
{
    TSentenceReporter reporter;
    reporter.ReportLine(1, kVtg);
    // An empty speed field reports null, and the VTG after it still gives 3.
    EXPECT_EQ(reporter.ReportLine(2, WithSum("$GPRMC,123519,A,4807.038,N,01131.000,E,,084.4,230394,003.1,W")),
              "{\"line\":2,\"sentence\":\"RMC\",\"valid\":true,\"speed_mps\":null,\"checksum\":\"ok\"}\n");
    EXPECT_EQ(reporter.ReportLine(3, kVtg),
              "{\"line\":3,\"sentence\":\"VTG\",\"valid\":true,\"speed_mps\":3,\"checksum\":\"ok\"}\n");
}

TEST(DecodeReporter, OrvFieldsLeftEmptyKeepTheValuesOfTheSentenceBefore)
{
    TSentenceReporter reporter;
    reporter.ReportLine(1, WithSum("$ORV,1,0,21,80.00,18.0,50.0,0.000"));
    EXPECT_EQ(reporter.ReportLine(2, WithSum("$ORV,1,0,21,,-19.5,,0.000")),
              "{\"line\":2,\"sentence\":\"ORV\",\"run_state\":1,\"channel1\":0,\"gate_status\":21,\"app_rate\":80,"
              "\"swath_width\":19.5,\"speed_mps\":50,\"channel6\":0,\"sign_flags\":16,\"checksum\":\"ok\"}\n");
}

TEST(DecodeReporter, JsonTextsAreEscaped)
{
    EXPECT_EQ(JsonString("a\"b\\c\n"), "\"a\\\"b\\\\c\\u000a\"");
    EXPECT_EQ(JsonFloat(12.34f), "12.34");
    EXPECT_EQ(JsonFloat(0.0f), "0");
}

} // namespace
} // namespace orv
