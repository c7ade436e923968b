/*
 * Turns candump log lines into received CAN frames with times counted from the first one, and
 * hands them out as the replay clock passes them. Load parses each line through ParseLine and
 * keeps the times from ever going backwards. Start fixes the clock. Due then gives out every frame
 * whose time, divided by the speed, has passed since the start, and advances the shared position
 * that Unplay and Rewind move back.
 */
#include "sim/TraceReplay.h"

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace orv::sim {

namespace {

// Accumulates `count` hex digits from `from` into `value`, most significant first, so "0A" gives
// 0, then 0*16+10 = 10. It returns false when the span runs past the text or holds a non-hex
// character.
bool HexDigits(const std::string& text, size_t from, size_t count, unsigned long long& value)
{
    if (from + count > text.size())
        return false;
    value = 0;
    for (size_t i = from; i < from + count; ++i) {
        const char c = text[i];
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return false;
        value = value * 16 + static_cast<unsigned>(std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                                                                                              : std::toupper(c) - 'A' + 10);
    }
    return true;
}

} // namespace

bool TTraceReplay::ParseLine(const std::string& line, double& seconds, TSimCanFrame& frame)
{
    // (1734567890.123456) orvane0 00080105#0300640000000000 R
    std::istringstream in(line);
    std::string stamp, iface, body, direction;
    // The direction field is optional: a line with only three fields leaves it empty and is still
    // accepted.
    if (!(in >> stamp >> iface >> body))
        return false;
    in >> direction;
    if (direction == "T" || stamp.size() < 3 || stamp.front() != '(' || stamp.back() != ')')
        return false;
    char* end = nullptr;
    const std::string number = stamp.substr(1, stamp.size() - 2);
    // The text inside the parentheses must be a number in full; trailing characters make `end`
    // stop short and reject the line.
    seconds = std::strtod(number.c_str(), &end);
    if (end != number.c_str() + number.size())
        return false;
    const size_t hash = body.find('#');
    unsigned long long id = 0, byte = 0;
    // Extended identifiers only, always eight data bytes: what the boards send.
    if (hash != 8 || body.size() != 8 + 1 + 16 || !HexDigits(body, 0, 8, id) || id > 0x1FFFFFFF)
        return false;
    frame.Id = static_cast<uint32_t>(id);
    for (size_t i = 0; i < 8; ++i) {
        if (!HexDigits(body, 9 + 2 * i, 2, byte))
            return false;
        frame.Data[i] = static_cast<uint8_t>(byte);
    }
    return true;
}

bool TTraceReplay::Load(const std::string& path, double speed, std::string& error)
{
    std::ifstream in(path);
    if (!in) {
        error = "--replay: cannot read " + path;
        return false;
    }
    fEntries.clear();
    // A zero or negative speed falls back to real time.
    fSpeed = speed > 0 ? speed : 1;
    double first = 0;
    std::string line;
    while (std::getline(in, line)) {
        double seconds = 0;
        TSimCanFrame frame;
        // Comments, sent frames and malformed lines are skipped silently.
        if (!ParseLine(line, seconds, frame))
            continue;
        if (fEntries.empty())
            first = seconds;
        // A clock that went back in the recording plays at once, never out of order.
        const double at = seconds - first;
        // Lines stamped 10.0, 10.5 and 10.3 give At values 0, 0.5 and 0.5.
        fEntries.push_back({fEntries.empty() || at >= fEntries.back().At ? at : fEntries.back().At, frame});
    }
    if (fEntries.empty()) {
        error = "--replay: no received frame in " + path;
        return false;
    }
    return true;
}

std::vector<TSimCanFrame> TTraceReplay::Due(double now)
{
    std::vector<TSimCanFrame> due;
    // Nothing is due before Start. At speed 2, an entry at 4 s becomes due 2 s after the start.
    while (fStarted && fNext < fEntries.size() && fEntries[fNext].At / fSpeed <= now - fStart)
        due.push_back(fEntries[fNext++].Frame);
    return due;
}

} // namespace orv::sim
