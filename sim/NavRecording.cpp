/*
 * Loads a recording of NMEA sentences and gives each line a time in seconds from the start of the
 * recording. A line's time comes from the first form it matches: a bracketed capture stamp, a
 * leading number of seconds, or the time of day inside an RMC, GGA, ZDA or GLL sentence. A line
 * carrying none of these takes the time of the line before it. If no line carries a time, the
 * lines are spaced evenly by spacing.
 */
#include "sim/NavRecording.h"

#include "sim/NmeaText.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <optional>

namespace orv::sim {

namespace {

constexpr size_t kLongestLine = 1024;
constexpr size_t kMostLines = 1000000;

// Seconds of the day of a "hhmmss(.ss)" field.
std::optional<double> TimeOfDay(const std::string& field)
{
    if (field.size() < 6)
        return std::nullopt;
    for (size_t i = 0; i < 6; ++i)
        if (!std::isdigit(static_cast<unsigned char>(field[i])))
            return std::nullopt;
    char* end = nullptr;
    const double fraction = field.size() > 6 ? std::strtod(field.c_str() + 6, &end) : 0.0;
    if (field.size() > 6 && (field[6] != '.' || end != field.c_str() + field.size()))
        return std::nullopt;
    const int h = std::stoi(field.substr(0, 2)), m = std::stoi(field.substr(2, 2)), s = std::stoi(field.substr(4, 2));
    if (h > 23 || m > 59 || s > 60)
        return std::nullopt;
    return h * 3600.0 + m * 60.0 + s + fraction;
}

// The time of day a sentence carries, if its type carries one.
std::optional<double> SentenceTime(const std::string& text)
{
    const auto line = ParseNmeaLine(text);
    if (!line)
        return std::nullopt;
    const auto fields = NmeaFields(line->Body);
    // The last three letters of the address field are the sentence type, so "GPRMC" gives "RMC";
    // the time is field 1 of RMC, GGA and ZDA, and field 5 of GLL.
    const std::string id = fields[0].size() >= 5 ? fields[0].substr(fields[0].size() - 3) : "";
    size_t at = 0;
    if (id == "RMC" || id == "GGA" || id == "ZDA")
        at = 1;
    else if (id == "GLL")
        at = 5;
    if (at == 0 || fields.size() <= at)
        return std::nullopt;
    return TimeOfDay(fields[at]);
}

// "12.250 $GPRMC,...": the leading seconds, and the rest in `text`.
std::optional<double> LeadingSeconds(std::string& text)
{
    if (text.empty() || !(std::isdigit(static_cast<unsigned char>(text[0])) || text[0] == '.'))
        return std::nullopt;
    char* end = nullptr;
    const double at = std::strtod(text.c_str(), &end);
    // The number must be followed by whitespace, so a line that begins with digits and a comma is
    // not taken as an offset.
    if (end == text.c_str() || !std::isspace(static_cast<unsigned char>(*end)) || !std::isfinite(at) || at < 0)
        return std::nullopt;
    size_t start = size_t(end - text.c_str());
    while (start < text.size() && std::isspace(static_cast<unsigned char>(text[start])))
        ++start;
    text.erase(0, start);
    return at;
}

// "(1765480365.183422) text" of a navigation capture: the stamp, and the rest
// with its escapes undone in `text`.
std::optional<double> CaptureStamp(std::string& text)
{
    if (text.size() < 3 || text[0] != '(')
        return std::nullopt;
    const size_t close = text.find(") ");
    if (close == std::string::npos)
        return std::nullopt;
    const std::string number = text.substr(1, close - 1);
    char* end = nullptr;
    const double stamp = std::strtod(number.c_str(), &end);
    if (number.empty() || end != number.c_str() + number.size() || !std::isfinite(stamp) || stamp < 0)
        return std::nullopt;
    std::string out;
    for (size_t i = close + 2; i < text.size(); ++i) {
        // A \xHH escape becomes the single byte it names; a backslash without two hex digits after
        // it is kept as it is.
        if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x' && std::isxdigit(static_cast<unsigned char>(text[i + 2]))
            && std::isxdigit(static_cast<unsigned char>(text[i + 3]))) {
            out += char(std::stoi(text.substr(i + 2, 2), nullptr, 16));
            i += 3;
        } else {
            out += text[i];
        }
    }
    text = std::move(out);
    return stamp;
}

} // namespace

bool TNavRecording::Load(const std::string& path, double spacing, std::string& error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read the recording " + path;
        return false;
    }
    std::vector<TLine> lines;
    std::optional<double> firstTime, lastTime, firstStamp, lastStamp;
    double dayOffset = 0, at = 0, smallestGap = 0;
    bool timed = false;
    std::string text;
    size_t number = 0;
    while (std::getline(in, text)) {
        ++number;
        while (!text.empty() && (text.back() == '\r' || text.back() == '\n'))
            text.pop_back();
        if (text.find_first_not_of(" \t") == std::string::npos)
            continue;
        // Either limit fails the whole load. Blank lines are skipped and do not count toward the
        // line limit, but they do count in the reported line number.
        if (text.size() > kLongestLine || lines.size() >= kMostLines) {
            error = path + " line " + std::to_string(number) + ": too long, or too many lines, for a recording";
            return false;
        }
        if (const auto stamp = CaptureStamp(text)) {
            if (!firstStamp)
                firstStamp = stamp;
            if (lastStamp && *stamp > *lastStamp && (smallestGap == 0 || *stamp - *lastStamp < smallestGap))
                smallestGap = *stamp - *lastStamp;
            lastStamp = stamp;
            at = std::max(at, *stamp - *firstStamp);
            timed = true;
        } else if (const auto offset = LeadingSeconds(text)) {
            // An offset is taken as it stands, even when it is smaller than the time before it,
            // and it never updates smallestGap.
            at = *offset;
            timed = true;
        } else if (const auto t = SentenceTime(text)) {
            // A recording that runs past midnight goes on into the next day.
            if (lastTime && *t + dayOffset < *lastTime - 43200)
                dayOffset += 86400;
            const double absolute = *t + dayOffset;
            if (!firstTime)
                firstTime = absolute;
            if (lastTime && absolute > *lastTime && (smallestGap == 0 || absolute - *lastTime < smallestGap))
                smallestGap = absolute - *lastTime;
            lastTime = absolute;
            at = std::max(at, absolute - *firstTime);
            timed = true;
        }
        lines.push_back({at, text});
    }
    if (lines.empty()) {
        error = path + " holds no sentences";
        return false;
    }
    if (!timed) {
        for (size_t i = 0; i < lines.size(); ++i)
            lines[i].At = double(i) * spacing;
    }
    // fLines is replaced only here, so a failed load leaves the previous recording in place.
    fLines = std::move(lines);
    // fPass is the last line's time plus one gap. The gap is the smallest positive step between
    // consecutive stamps or sentence times, 1 s if there was none, or spacing when untimed. For
    // example, three untimed lines at spacing 0.5 give fPass 1.5.
    const double gap = timed ? (smallestGap > 0 ? smallestGap : 1.0) : spacing;
    fPass = fLines.back().At + gap;
    return true;
}

} // namespace orv::sim
