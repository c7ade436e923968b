/*
 * Holds the calibration list and the small calculations behind the calibration pages. These are
 * gauge-to-percent mapping, gauge click-to-value conversion, captions, instruction text, and the
 * closed position of a board for a given primary mode.
 */
#include "setup/CalibrationCurve.h"

#include "control/AppPreset.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace orv {

void TCalibrationList::Open(const std::string& path)
{
    // Reading never creates the file: only a save would, and nothing saves it.
    fFile = std::make_unique<TMemIniFile>(path);
    // Opening again replaces the previous file and its list of names.
    fNames = fFile->ReadSections();
}

double CalGaugePercent(const TCalRange& range, int value, int gaugeMaximum)
{
    // A gauge with a maximum of zero shows the low end rather than dividing by zero.
    if (gaugeMaximum == 0)
        return range.low;
    // The product is a double, so the division is not an integer one. With the 25..100 range, a
    // value of 50 and a maximum of 100, this gives 25 + 75 × 50 / 100 = 62.5, shown as "62.5%".
    return range.low + (range.high - range.low) * value / gaugeMaximum;
}

std::string CalGaugeText(const TCalRange& range, int value, int gaugeMaximum)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f%%", CalGaugePercent(range, value, gaugeMaximum));
    return text;
}

int CalGaugeClickValue(int gaugeMinimum, int gaugeMaximum, int x, int width)
{
    // A gauge without width maps every click to its minimum.
    if (width <= 0)
        return gaugeMinimum;
    // Halves to even, as every rounding of the program.
    const double value = gaugeMinimum + std::nearbyint(double(gaugeMaximum - gaugeMinimum) * x / width);
    // The clamp keeps clicks past either edge in range, whichever of minimum and maximum is
    // larger. For example, minimum 0, maximum 100, x 37 and width 200 give nearbyint(18.5) = 18.
    return static_cast<int>(std::clamp(value, double(std::min(gaugeMinimum, gaugeMaximum)),
                                       double(std::max(gaugeMinimum, gaugeMaximum))));
}

std::string AmountDroppedCaption(bool dryMaterial)
{
    return std::string("Amount Dropped (") + (dryMaterial ? "kg" : "l") + "):";
}

const std::vector<std::string>& TestCalPointInstructions()
{
    static const std::vector<std::string> kLines{
        "WARNING!!: THE GATE WILL BE AUTOMATICALLY OPENED AND CLOSED",
        "",
        "When you are ready to test this calibration set point,  ",
        "PRESS AND HOLD THE GATE ACTUATING BUTTON,",
        "then click the \"Start Calibration Test Dump\" button below.",
        "This message will go RED unit the test if finished.",
        "When this screen is GREEN",
        "you may release the GATE ACTUATION BUTTON",
        "you may ABANDON any test by releasing the GATE ACTUATION BUTTON",
        "you may REPEAT any test by pressing the",
        " \"Start Calibration Test Dump\" button again.",
    };
    return kLines;
}

bool ClosesOnDryZero(int primaryMode)
{
    // Only these three modes close on the dry zero; every other mode uses the sealed position.
    return primaryMode == pmDryMaterial || primaryMode == pmMeteringPlate || primaryMode == pmSimpleDry;
}

int ClosedPosition(int primaryMode, int sealedPosition, int dryZeroPosition)
{
    return ClosesOnDryZero(primaryMode) ? dryZeroPosition : sealedPosition;
}

} // namespace orv
