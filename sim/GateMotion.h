#pragma once
#include <cstdint>

namespace orv::sim {

struct TBoardState;

// The board's position loop and the hydraulic gate behind it, as seen from
// the cockpit. The valve works in three zones of the error between target
// and sensor reading: inside the inner deadband it is shut and the gate
// stands; inside the outer deadband it opens in proportion to the PWM
// proportion above the stall proportion (at or below the stall the gate does
// not move at all); outside the outer deadband it is fully open and the gate
// moves at the board's speed. When the valve shuts on arrival the gate coasts
// on for the coast time at the speed it had, so a hard-driven gate
// overshoots. The gate never leaves its mechanical travel; the sensor reads
// the mechanical position plus an offset, clamped to 0..1023; a pot mounted
// the other way round reads backwards, and unless the board is told its pot
// direction it then drives the gate the wrong way, onto a stop.

// The position the gate closes to: the dry seal value while the board is told
// to use it (mode 0 with a value set), else the configured minimum.
uint16_t ClosedPosition(const TBoardState& s);

// Where the board drives the gate now: the CAN set point while it is under
// CAN control and either the pilot holds the switch or the application asks
// it to follow (control mode 2); the panel pot while the pilot flies it by
// hand; the closed position otherwise. Always between the closed position
// and the configured maximum.
uint16_t TargetPosition(const TBoardState& s);

// What the board reads from its position sensor (0..1023).
uint16_t SensorReading(const TBoardState& s);

// The fraction of full speed the valve gives inside the outer deadband.
double ValveOpening(const TBoardState& s);

// Moves the gate for `seconds` of elapsed time.
void AdvanceGate(TBoardState& s, double seconds);

} // namespace orv::sim
