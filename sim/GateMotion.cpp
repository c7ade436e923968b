#include "sim/GateMotion.h"

#include "sim/ControllerBoard.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace orv::sim {

namespace {

// Which way the board drives the gate to raise the reading: open, unless it
// is told its pot is reversed. Told wrongly, it drives the gate away from
// the target until a stop holds it.
int OpeningDirection(const TBoardState& s)
{
    return s.FeedbackPotNormal ? 1 : -1;
}

double TruePosition(const TBoardState& s)
{
    return s.Position + s.TravelCarry;
}

// Shows a true position as whole counts, rounded toward where the gate came
// from so that a gate stopping on a count reads that count.
void SetTruePosition(TBoardState& s, double x, int direction)
{
    const double eps = 1e-9;
    const double shown = direction >= 0 ? std::floor(x + eps) : std::ceil(x - eps);
    s.Position = uint16_t(std::clamp(shown, 0.0, 65535.0));
    s.TravelCarry = x - s.Position;
    if (std::abs(s.TravelCarry) < eps)
        s.TravelCarry = 0;
}

} // namespace

uint16_t ClosedPosition(const TBoardState& s)
{
    if (s.DrySealMode == 0 && s.DrySealValue != 0)
        return s.DrySealValue;
    return s.MinimumOpen;
}

uint16_t TargetPosition(const TBoardState& s)
{
    const uint16_t closed = ClosedPosition(s);
    uint16_t target = closed;
    // The pilot's switch opens the gate: with it off the gate closes whatever
    // the application commands.
    if (s.UnderCanControl && s.PilotOn())
        target = s.SetPoint;
    else if (!s.UnderCanControl && s.PilotOn())
        target = s.PotPosition;
    // A maximum below the closed position leaves the gate closed.
    return std::max(closed, std::min(target, s.MaximumOpen));
}

uint16_t SensorReading(const TBoardState& s)
{
    const int raw = std::clamp(int(s.Position) + int(s.SensorOffset), 0, 1023);
    return uint16_t(s.PotReversed ? 1023 - raw : raw);
}

double ValveOpening(const TBoardState& s)
{
    if (s.PwmProportion <= s.StallProportion || s.StallProportion >= 100)
        return 0;
    return std::min(1.0, double(s.PwmProportion - s.StallProportion) / double(100 - s.StallProportion));
}

void AdvanceGate(TBoardState& s, double seconds)
{
    if (s.Fault) {
        s.Moving = false;
        s.CoastLeft = 0;
        return;
    }
    const double lo = std::min(s.TravelMin, s.TravelMax), hi = std::max(s.TravelMin, s.TravelMax);
    double left = std::max(0.0, seconds);
    // A gate put outside its travel (set by hand) is pushed back in at once.
    if (TruePosition(s) < lo || TruePosition(s) > hi)
        SetTruePosition(s, std::clamp(TruePosition(s), lo, hi), 0);

    // The valve has shut but the gate still runs on.
    if (s.CoastLeft > 0) {
        const double t = std::min(left, s.CoastLeft);
        s.CoastLeft -= t;
        left -= t;
        const double x = std::clamp(TruePosition(s) + s.CoastDirection * s.CoastSpeed * t, lo, hi);
        SetTruePosition(s, x, s.CoastDirection);
        if (s.CoastLeft > 1e-12)
            return;
        s.CoastLeft = 0;
        s.Moving = false;
    }

    const int driveSign = OpeningDirection(s);
    // Zone by zone until the time is used up: full speed outside the outer
    // deadband, the valve's proportional speed inside it, shut inside the
    // inner. A few turns cover every zone edge that can be crossed.
    for (int turn = 0; turn < 8 && left > 1e-12; ++turn) {
        const double x = TruePosition(s);
        const double rawSensor = std::clamp(x + s.SensorOffset, 0.0, 1023.0);
        const double sensor = s.PotReversed ? 1023.0 - rawSensor : rawSensor;
        const double error = double(TargetPosition(s)) - sensor;
        const double distance = std::abs(error);
        if (distance <= s.InnerDeadBand + 1e-9) {
            s.Moving = false;
            s.StopReached = false;
            return;
        }
        const bool full = distance > s.OuterDeadBand + 1e-9;
        const double speed = double(s.GateSpeed) * (full ? 1.0 : ValveOpening(s));
        const int direction = (error > 0 ? 1 : -1) * driveSign;  // in mechanical counts
        if (speed <= 0) {
            // Stalled: the valve is too weak to move the gate.
            s.Moving = false;
            s.StopReached = false;
            return;
        }
        s.Moving = true;
        const double room = direction > 0 ? hi - x : x - lo;
        if (room <= 1e-9) {
            // Driven against an end of travel: the valve keeps pushing. At the
            // open end the board reports it as a hard stop; the closed end is
            // a plain mechanical stop.
            s.StopReached = direction > 0;
            return;
        }
        s.StopReached = false;
        // How far to the next zone edge: the outer edge, or the inner edge
        // where the valve shuts.
        const double toEdge = distance - (full ? s.OuterDeadBand : s.InnerDeadBand);
        const double step = std::min({speed * left, toEdge, room});
        SetTruePosition(s, x + direction * step, direction);
        left -= step / speed;
        if (step >= room - 1e-9) {
            s.StopReached = direction > 0;
            return;
        }
        if (step < toEdge - 1e-9)
            return;  // the time is used up on the way
        if (!full || s.OuterDeadBand <= s.InnerDeadBand) {
            // Arrived: the valve shuts and the gate coasts on.
            s.Moving = s.CoastMs > 0;
            if (s.CoastMs > 0) {
                s.CoastLeft = s.CoastMs / 1000.0;
                s.CoastSpeed = speed;
                s.CoastDirection = direction;
                AdvanceGate(s, left);
            }
            return;
        }
    }
}

} // namespace orv::sim
