#pragma once
#include "control/XYPair.h"
#include "setup/GateTableHost.h"

#include <array>
#include <functional>
#include <optional>
#include <string>

namespace orv {

// "Calibrate Opening Distance": the gate is sent to 13 openings in turn, from
// 95 % down to closed; at each the installer measures the real opening and
// either accepts the predicted distance or enters the measured one. After the
// last point the 13 (percent, distance) pairs become the mode's
// percent-to-distance curve. Works on the current (lowest present) board.
class TOpeningCalibration {
public:
    static constexpr int kPoints = 13;
    static constexpr std::array<int, kPoints> kPercents{0, 5, 10, 15, 20, 25, 30, 35, 40, 50, 60, 75, 95};

    // The page's state.
    struct TView {
        int percent = kPercents[kPoints - 1];
        // The distance shown for the point, metres; none when no curve
        // predicts it and nothing was measured.
        std::optional<double> predicted;
        // "Controller Settings not applied!", "Settings Completed", or why
        // the curve was not stored.
        std::string status;
        bool acceptEnabled = false;
        // The measured opening could not be taken (shown yellow until edited).
        bool actualRefused = false;
        // The distances are entered and shown in cm (else inches).
        bool metric = true;
    };

    explicit TOpeningCalibration(TGateTableHost& host);

    void SetViewChanged(std::function<void()> changed) { fChanged = std::move(changed); }
    const TView& View() const { return fView; }
    // The working table: percent and distance in metres (NaN: not known).
    const TArrayOfXYPair& Table() const { return fTable; }
    int Index() const { return fIndex; }

    // The page is shown: the table filled with the predictions, the gate
    // sent to 95 %.
    void Show();
    // The page is left: the working table is abandoned.
    void Leave();
    // "Change the predicted value to match this actual opening", with the
    // text of the actual-opening edit.
    void ChangePrediction(const std::string& actualText);
    // The installer edits the actual opening again: it is no longer marked.
    void ActualEdited();
    // "Accept Prediction": on to the next point; after the last, the curve
    // is stored.
    void Accept();

    // The measured opening typed in inches (or cm when metric), in metres;
    // false for a text that is no number or is negative.
    static bool ActualMetres(const std::string& text, bool metric, double& metres);
    // The working table as the calculated quantities store it: percent and cm.
    static TArrayOfXYPair InCentimetres(const TArrayOfXYPair& metres);

private:
    TDeviceModel* Model() const;
    bool Metric() const;
    void GoTo(int index);
    bool Store();
    void Changed();

    TGateTableHost& fHost;
    std::function<void()> fChanged;
    TView fView;
    TArrayOfXYPair fTable;
    int fIndex = kPoints - 1;
    // Between Show and the stored curve (or leaving the page).
    bool fActive = false;
    // The gate was sent to the current point (a board without its settings
    // applied is not moved, and nothing may be measured there).
    bool fAtPoint = false;
};

} // namespace orv
