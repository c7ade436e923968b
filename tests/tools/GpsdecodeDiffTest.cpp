// orvane-decode against gpsd's decoder (gpsdecode, package gpsd-clients) on
// every capture of the corpus: the ground speed of each RMC and VTG sentence
// must agree. gpsdecode reports whole fix cycles on its output, so its speed
// per sentence is read from its data trace (-D 7), which names each sentence
// as it is read and prints the speed it decoded in m/s with two decimals.
//
// Where the two differ by design the difference is one of the kinds the
// README's decoder section explains; any other difference fails.
#include "tests/sim/PtyClient.h"
#include "tests/support/SimProcess.h"
#include "tests/tools/ToolRun.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

#include <cmath>
#include <map>
#include <optional>
#include <regex>
#include <sstream>

namespace orv::test {
namespace {


using Speed = std::optional<double>;

// Sentence text -> speed gpsd decoded (none: it decoded no speed from it).
std::multimap<std::string, Speed> GpsdSpeeds(const std::string& trace)
{
    std::multimap<std::string, Speed> speeds;
    static const std::regex kRead(R"(IO: <= GPS: (\S+))");
    static const std::regex kData(R"(NMEA0183: (RMC|VTG): .*?speed=(-?[0-9.]+|nan))");
    std::istringstream in(trace);
    std::string line;
    std::string current;
    while (std::getline(in, line)) {
        std::smatch m;
        if (std::regex_search(line, m, kRead)) {
            current = m[1];
            speeds.emplace(current, std::nullopt);
        } else if (!current.empty() && std::regex_search(line, m, kData)) {
            const std::string value = m[2];
            auto it = speeds.find(current);
            while (std::next(it) != speeds.end() && std::next(it)->first == current)
                ++it;
            if (value != "nan")
                it->second = std::stod(value);
        }
    }
    return speeds;
}

bool HasValidChecksum(const std::string& sentence)
{
    const size_t star = sentence.rfind('*');
    if (star == std::string::npos || star + 3 != sentence.size())
        return false;
    unsigned sum = 0;
    for (size_t i = 1; i < star; ++i)
        sum ^= static_cast<unsigned char>(sentence[i]);
    return std::stoul(sentence.substr(star + 1), nullptr, 16) == sum;
}

std::vector<std::string> Fields(const std::string& sentence)
{
    std::vector<std::string> fields;
    std::string field;
    for (char c : sentence.substr(0, sentence.find('*'))) {
        if (c == ',') {
            fields.push_back(field);
            field.clear();
        } else {
            field += c;
        }
    }
    fields.push_back(field);
    return fields;
}

// The VTG mode indicator (field 9, NMEA 2.3 on): N not valid, E estimated.
char VtgMode(const std::string& sentence)
{
    const auto fields = Fields(sentence);
    return fields.size() > 9 && !fields[9].empty() ? fields[9][0] : 0;
}

// Half a unit of the last digit the receiver wrote in the field, in m/s.
double HalfLastDigit(const std::string& sentence, size_t index, double metresPerSecondPerUnit)
{
    const auto fields = Fields(sentence);
    if (fields.size() <= index)
        return 0;
    const size_t point = fields[index].find('.');
    const int decimals = point == std::string::npos ? 0 : static_cast<int>(fields[index].size() - point - 1);
    return 0.5 * std::pow(10.0, -decimals) * metresPerSecondPerUnit;
}

// How far the two may be apart: gpsd prints two decimals; on VTG gpsd reads
// the knots (field 5) and the program the km/h (field 7), each rounded by the
// receiver to the digits it wrote.
double Tolerance(const std::string& sentence)
{
    double tolerance = 0.005 + 1e-6;
    if (sentence.compare(3, 3, "VTG") == 0)
        tolerance += HalfLastDigit(sentence, 5, 1852.0 / 3600.0) + HalfLastDigit(sentence, 7, 1 / 3.6);
    return tolerance;
}

// Why the two decoders may differ on this sentence, or empty when they must agree.
std::string KnownDifference(const std::string& sentence, const Speed& ours, const Speed& gpsd)
{
    const bool rmc = sentence.compare(3, 3, "RMC") == 0;
    const bool vtg = sentence.compare(3, 3, "VTG") == 0;
    if (sentence.find('*') == std::string::npos && !ours && gpsd)
        return "no checksum: gpsd takes it, the program refuses what it cannot check";
    if (rmc && !HasValidChecksum(sentence) && ours && !gpsd)
        return "RMC with a bad checksum: the program takes it unchecked";
    if (vtg && (VtgMode(sentence) == 'N' || VtgMode(sentence) == 'E') && ours && !gpsd)
        return "VTG marked not valid or estimated: the program takes its speed";
    return {};
}

// Runs both decoders on a capture and checks every RMC and VTG speed;
// returns how many sentences were compared.
int CompareWithGpsd(const std::string& text, const std::string& label)
{
    const QString gpsdecode = QStandardPaths::findExecutable("gpsdecode");
    EXPECT_FALSE(gpsdecode.isEmpty()) << "gpsdecode (package gpsd-clients) is missing: scripts/test installs it";
    if (gpsdecode.isEmpty())
        return 0;
    const ToolResult theirs = RunTool(gpsdecode, {"-D", "7"}, text);
    EXPECT_TRUE(theirs.finished) << label;
    const auto gpsd = GpsdSpeeds(theirs.err);
    EXPECT_FALSE(gpsd.empty()) << "no sentence in gpsdecode's trace of " << label << ":\n" << theirs.err;

    const ToolResult ours = RunTool(ORVANE_DECODE_PATH, {}, text);
    EXPECT_TRUE(ours.finished && ours.exitCode == 0) << label;
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);)
        lines.push_back(l.substr(0, l.find_last_not_of("\r\n") + 1));

    int compared = 0;
    std::istringstream out(ours.out);
    for (std::string json; std::getline(out, json);) {
        const QJsonObject o = QJsonDocument::fromJson(QByteArray::fromStdString(json)).object();
        const std::string kind = o.value("sentence").toString().toStdString();
        if (kind != "RMC" && kind != "VTG")
            continue;
        const std::string& sentence = lines.at(static_cast<size_t>(o.value("line").toInt() - 1));
        // A sentence gpsd's reader refused (a checksum it rejects) gave it no speed.
        const auto theirsIt = gpsd.find(sentence);
        const Speed theirSpeed = theirsIt == gpsd.end() ? Speed() : theirsIt->second;
        Speed ourSpeed;
        if (o.value("speed_mps").isDouble())
            ourSpeed = o.value("speed_mps").toDouble();
        SCOPED_TRACE(label + ": " + sentence);
        ++compared;
        if (ourSpeed && theirSpeed) {
            EXPECT_NEAR(*ourSpeed, *theirSpeed, Tolerance(sentence));
        } else if (ourSpeed.has_value() != theirSpeed.has_value()) {
            EXPECT_NE(KnownDifference(sentence, ourSpeed, theirSpeed), "")
                << "orvane-decode " << (ourSpeed ? std::to_string(*ourSpeed) : "none") << ", gpsd "
                << (theirSpeed ? std::to_string(*theirSpeed) : "none");
        }
    }
    return compared;
}

TEST(GpsdecodeDiff, SpeedsAgreeWithGpsdOnEveryCapture)
{
    int compared = 0;
    for (const auto& capture : CorpusFiles())
        compared += CompareWithGpsd(ReadFile(capture), capture.filename().string());
    EXPECT_GT(compared, 0);
}

// The simulator's receiver on a speed ramp, RMC and VTG as it writes them.
TEST(GpsdecodeDiff, SpeedsAgreeWithGpsdOnTheSimulatorsReceiver)
{
    SimProcess sim({"--link", "none", "--nav", "nmea", "--nav-port", "3", "--nav-rate", "20", "--speed-profile",
                    "ramp:0..70@2", "--nav-sentences", "rmc,vtg"});
    ASSERT_TRUE(sim.Ready()) << sim.StartError();
    PtyClient port(sim.PortPath(3));
    ASSERT_TRUE(port.IsOpen());
    // Whole lines only: the first may have been cut by the open.
    std::string text = port.Read(6000, 20000);
    text = text.substr(text.find('\n') + 1);
    text = text.substr(0, text.rfind('\n') + 1);
    EXPECT_GT(CompareWithGpsd(text, "orvane-sim"), 40) << text;
}

} // namespace
} // namespace orv::test
