#pragma once
#include "store/IniFile.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace orv {

// The stored calibrations: one section of "Calibrations.ini" per
// calibration, named by it. Read once when the program starts and kept for
// its whole run; nothing here writes it, so a run leaves the file as it was
// and a missing file stays missing (an empty list).
class TCalibrationList {
public:
    void Open(const std::string& path);
    bool IsOpen() const { return fFile != nullptr; }
    const std::vector<std::string>& Names() const { return fNames; }
    bool Empty() const { return fNames.empty(); }

private:
    std::unique_ptr<TMemIniFile> fFile;
    std::vector<std::string> fNames;
};

// The percent range a calibration gauge stands for: its own value runs from
// the gauge's minimum to its maximum and maps onto low..high.
struct TCalRange {
    double low;
    double high;
};
// The largest relative opening of a new curve, and its smallest.
inline constexpr TCalRange kMaxCalOpeningRange{25.0, 100.0};
inline constexpr TCalRange kMinCalOpeningRange{0.0, 20.0};

// low + (high - low) x value / gauge maximum (low for a gauge without range).
double CalGaugePercent(const TCalRange& range, int value, int gaugeMaximum);
// The gauge's text: "%.1f%%" of that percent.
std::string CalGaugeText(const TCalRange& range, int value, int gaugeMaximum);
// The value a left press at x on a gauge `width` pixels wide stands for:
// minimum + round((maximum - minimum) x x / width), within minimum..maximum.
int CalGaugeClickValue(int gaugeMinimum, int gaugeMaximum, int x, int width);

// "Amount Dropped (%s):" in kg for dry material, litres otherwise.
std::string AmountDroppedCaption(bool dryMaterial);

// The yellow instructions of "Test Cal Point", line by line.
const std::vector<std::string>& TestCalPointInstructions();

// Where a board closes: its dry zero in the dry modes (dry material,
// metering plate, simple dry), its sealed position otherwise.
bool ClosesOnDryZero(int primaryMode);
int ClosedPosition(int primaryMode, int sealedPosition, int dryZeroPosition);

// The calibration pages, as tabs of the page control (bit i for page i):
// "Edit Calibrations", "Start Cal Curve", "Test Cal Point".
inline constexpr uint32_t kCalibrationTabMask = (1u << 8) | (1u << 9) | (1u << 10);

} // namespace orv
