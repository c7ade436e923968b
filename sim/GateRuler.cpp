/*
 * Reads, writes and evaluates the ruler and dial curves: ParseRulerCurve and RulerCurveText
 * convert a curve to and from its comma-separated text, RulerReading interpolates a reading from a
 * curve, and FixedText formats that reading for display.
 */
#include "sim/GateRuler.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace orv::sim {

namespace {

// Accepts only text that from_chars consumes whole as a finite number, so "12x", " 12", "+12" and
// "inf" all fail.
bool ToNumber(const std::string& text, double& out)
{
    if (text.empty())
        return false;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size() && std::isfinite(out);
}

// Gives the shortest text that reads back as the same double, so RulerCurveText output parses back
// unchanged.
std::string ShortText(double value)
{
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

} // namespace

bool ParseRulerCurve(const std::string& text, TRulerCurve& curve)
{
    TRulerCurve parsed;
    size_t start = 0;
    // The <= lets the text after the last comma be parsed too, so a trailing comma or an empty
    // text yields an empty point, which has no colon and fails.
    while (start <= text.size()) {
        const size_t comma = std::min(text.find(',', start), text.size());
        const std::string point = text.substr(start, comma - start);
        const size_t colon = point.find(':');
        TRulerPoint p;
        if (colon == std::string::npos || !ToNumber(point.substr(0, colon), p.At)
            || !ToNumber(point.substr(colon + 1), p.Value) || p.Value < 0)
            return false;
        if (!parsed.empty() && p.At <= parsed.back().At)
            return false;
        parsed.push_back(p);
        start = comma + 1;
    }
    if (parsed.size() < 2)
        return false;
    curve = std::move(parsed);
    return true;
}

std::string RulerCurveText(const TRulerCurve& curve)
{
    std::string text;
    for (const auto& p : curve) {
        if (!text.empty())
            text += ',';
        text += ShortText(p.At) + ':' + ShortText(p.Value);
    }
    return text;
}

double RulerReading(const TRulerCurve& curve, double position)
{
    if (curve.empty())
        return 0;
    if (curve.size() == 1)
        return std::max(0.0, curve.front().Value);
    // The segment the position falls in, or the end segment it lies beyond.
    size_t i = 1;
    // Example with the default opening curve at 400: 400 is past 300, so i becomes 2 and stops at
    // 500, giving 3 + 100 × 3.5 / 200 = 4.75.
    while (i + 1 < curve.size() && position > curve[i].At)
        ++i;
    const TRulerPoint& a = curve[i - 1];
    const TRulerPoint& b = curve[i];
    const double value = a.Value + (position - a.At) * (b.Value - a.Value) / (b.At - a.At);
    return std::max(0.0, value);
}

std::string FixedText(double value, int decimals)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    return result.ec == std::errc() ? std::string(buffer, result.ptr) : "0";
}

TRulerCurve DefaultOpeningCurve()
{
    return {{100, 0}, {300, 3}, {500, 6.5}, {700, 10.5}, {900, 15}, {1023, 18}};
}

TRulerCurve DefaultDialCurve()
{
    return {{100, 0}, {900, 100}};
}

} // namespace orv::sim
