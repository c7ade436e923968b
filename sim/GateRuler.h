#pragma once
#include <string>
#include <vector>

namespace orv::sim {

// What an installer reads off the gate itself: the opening with a ruler (cm)
// and the gate's mechanical dial. Each is a curve over the gate's position in
// counts (the mechanical position, as the sensor reads it without offset or
// reversal, so a realigned sensor does not move the ruler), piecewise linear
// between its points and carried on in a straight line past its ends; a
// reading is never below 0.
struct TRulerPoint {
    double At = 0;     // gate position, counts
    double Value = 0;  // reading there
};
using TRulerCurve = std::vector<TRulerPoint>;

// "POS:VALUE,POS:VALUE,...": at least two points, positions rising, readings
// not negative. False (the curve untouched) otherwise.
bool ParseRulerCurve(const std::string& text, TRulerCurve& curve);
std::string RulerCurveText(const TRulerCurve& curve);

// The reading at `position`.
double RulerReading(const TRulerCurve& curve, double position);

// A reading with `decimals` decimals and a point whatever the locale.
std::string FixedText(double value, int decimals);

// Defaults: an opening that grows faster towards the top of the travel, and
// a dial that reads 0 at 100 counts and 100 at 900.
TRulerCurve DefaultOpeningCurve();
TRulerCurve DefaultDialCurve();

} // namespace orv::sim
