#pragma once
#include "setup/SetupHost.h"

#include <cstdint>
#include <string>

namespace orv {

class TMaxMinOpenings;

// "Feedback Pots Reversed" ticked (true) or cleared: the board is told the
// direction. The box may show the direction the board reported rather than
// the one last set here; a change the installer makes always reaches the
// board, even when it equals what was last set.
void ChangeFeedbackPotDirection(TDeviceModel& model, bool reversed);

// The test sheet the dry closed position is found with: the fraction of
// the maximum opening the sheet stands for.
double DrySheetFactor(int sheet); // 0 "1/16th Inch material", 1 "1/8th Inch Material"

// The dry zero a slider position s gives with the sheet in the gate:
// round((s - maximum x factor) / (1 - factor)).
int64_t DryZeroFromSheet(int s, int maximum, double factor);

// The dry closed position, reached from "Set Dry Closed Position" after an
// opening search: the installer puts the test sheet in the gate and opens
// it from closed until the sheet comes free; the position found, less the
// sheet's part of the opening, becomes the dry zero the search stores when
// its result is accepted. Works on the search's board.
class TDryZero {
public:
    static constexpr int kSliderTop = 400;
    static constexpr const char* kUnreasonable =
        "This value is unreasonable for the selected material.  This would give a dry zero of less than the wet zero";

    TDryZero(TSetupHost& host, TMaxMinOpenings& maxMin);

    // "Set Dry Closed Position": the search's dry zero starts again from
    // the board's.
    void Enter();
    // The page shows: where the slider starts (the gate's reported
    // position, within the slider's range).
    int StartPosition() const;

    void SetSheet(int sheet) { fSheet = sheet; }
    int Sheet() const { return fSheet; }
    // The slider or up-down moved to s.
    void Change(int s) { fPosition = s; }
    int Position() const { return fPosition; }
    int64_t NewDryZero() const;
    // "New Dry Closed Position: %d".
    std::string Label() const;
    // The gate is sent to the slider's position unless it is commanded
    // there already.
    void Command();
    // "Accept Change to Dry Close Position": the new dry zero, or the
    // refusal (a dry zero not above the wet zero, or none at all, keeps the
    // board's). False when refused.
    bool Accept();

private:
    TDeviceModel* Model() const { return fHost.deviceModel ? fHost.deviceModel() : nullptr; }
    int Board() const;
    int Maximum() const;

    TSetupHost& fHost;
    TMaxMinOpenings& fMaxMin;
    int fSheet = 0;
    int fPosition = 0;
};

} // namespace orv
