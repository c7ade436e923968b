#pragma once
#include <functional>
#include <string>

namespace orv {

class TCalculatedQuantities;
class TDeviceModel;
struct TDisplayUnits;

// What the opening-distance and dial pages take from the main window: the
// board, the mode's calculated quantities (whose calibration the pages feed),
// and how the installer is told things.
struct TGateTableHost {
    // nullptr before the model exists / while the mode has no quantities.
    std::function<TDeviceModel*()> deviceModel;
    std::function<TCalculatedQuantities*()> quantities;
    std::function<int()> primaryMode;
    // The INI folder, where "DialToOpening.ini" lives.
    std::function<std::string()> iniDirectory;
    // Whether the board's controller settings were applied and reported back.
    std::function<bool(int board)> settingsApplied;
    // The board's gate opening as last reported, percent of its travel.
    std::function<double(int board)> openingPercent;
    std::function<const TDisplayUnits&()> units;
    std::function<void(const std::string&)> message;
};

} // namespace orv
