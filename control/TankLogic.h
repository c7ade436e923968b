#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <string>

namespace orv {

class TCalculatedQuantities;
class TMemIniFile;

constexpr int kTankBoards = 3;

// How the present load is divided into drops.
enum TSplitType : uint8_t {
    split_none = 0,
    split_half = 1,
    split_thirds = 2,
    split_quarters = 3,
    split_custom = 4,
};

// "Not Split", "Split in Half", ...
const char* SplitLabel(uint8_t type);
// Number of drops the load is divided into (custom: 1, it never stops by itself).
int SplitParts(uint8_t type);

// What a split choice means for the present load (the "Tank Splits" texts).
struct TSplitDescription {
    bool taken = false;            // the preset has a swath, a rate and a speed
    std::string typeText;          // "Split Type: ..."
    std::string lengthText;        // "Length of Drop: ..." (empty for custom)
    std::string timeText;          // "Anticipated Time per Drop: ..."
};
TSplitDescription DescribeSplit(uint8_t type, double presentFullTank, double appRate, double swathWidth,
                                double fixedSpeed);

// Stop fraction of a dropping state for a split type; < 0 when that part is
// not stopped by the application.
double SplitStopFraction(uint8_t type, uint8_t state);

// The doors of a dual gate: board 1 is the left door, board 2 the right one.
// A held-closed door (bit b of `held`) stays at its closed position.
struct TDoorImages {
    bool shown = false;        // both doors' boards are present
    bool leftClosed = false;
    bool rightClosed = false;
};
TDoorImages DoorImages(bool leftPresent, bool rightPresent, uint8_t held);
// The held-closed set after a touch on a door's image; unchanged for a board
// that is not a door or while the images are not shown.
uint8_t ToggleDoor(uint8_t held, int board, bool shown);

// The boards and the window as the tank logic sees them.
struct TTankIO {
    std::function<bool(int board)> boardPresent;
    std::function<bool(int board)> pilotSwitchReported;
    std::function<void()> sendAllOpenings;
    // The tank figures changed in a way that must survive a power cut.
    std::function<void()> figuresChanged;
};

// State shared with the quantity loop and the board displays.
struct TTankShared {
    std::array<bool, kTankBoards>* pilotSwitch = nullptr;
    std::array<bool, kTankBoards>* pilotSwitchActivated = nullptr;
    std::array<double, kTankBoards>* openingPercent = nullptr;
    bool* flowBlocked = nullptr;
};

// The tank gauge and its texts.
struct TTankDisplay {
    int gauge = 0;                 // per mille of the capacity, 0..1000
    double remaining = 0;          // display unit
    std::string runGateText;       // "%.0f Litres" / "%.0f Gallons"
    std::string percentText;       // "%.1f%%"
};

// The fire-gate tank: the pilot switch, the drop sequence with its load
// splits, the fills and what was dispersed from the present load. Works on the
// figures and the model of the calculated quantities given to it. Main thread.
class TTank {
public:
    TTank(TTankIO io, TTankShared shared);

    // The quantities in use (nullptr between modes) and the mode.
    void Attach(TCalculatedQuantities* quantities, uint8_t primaryMode);
    TCalculatedQuantities* Quantities() const { return fQ; }

    // Every quantity tick while a board is armed.
    void HandlePilotSwitch();
    // Every quantity tick in the fire-gate mode while a board is armed.
    void StepTankStateMachine(int board);

    // The load split of the present load.
    uint8_t SplitType() const { return fSplitType; }
    void SetSplitType(uint8_t type); // "Save" on "Tank Splits"
    void ResetSplit() { fSplitType = split_none; }

    // The tank page: the snapshot taken when it opens, the fill entries,
    // "Cancel" and "Save as Fill".
    void OpenTankPage();
    // A fill of v (internal units); `checkSmall`: a fill of at most 2 % of
    // the capacity does not close the previous load.
    void ApplyFill(double v, bool checkSmall = true);
    void SetToFullCapacity();
    // Returns the new capacity.
    double UsePresentAsCapacity();
    void CancelTankPage();
    void CloseLoadAndFill();
    bool LoadComplete() const { return fLoadComplete; }
    double SnapshotFullTank() const { return fSnapshot.fullTank; }
    double SnapshotDispersed() const { return fSnapshot.dispersed; }
    double SnapshotCleanupDispersed() const { return fSnapshot.cleanupDispersed; }

    // At every mode change.
    void ResetTankForMode();
    // The capacity from the preset's full tank (500 when it has none).
    void RefreshFullTank(double presetFullTank);

    // Tank level (cm) of the remaining quantity, into the model.
    void SetLevelFromRemaining();
    // The state a load is in after a restart: empty when nothing remains.
    void RestoreStateFromRemaining();

    // Gauge and texts; the volume factor turns litres into the display unit
    // (gallons when it is not 1).
    TTankDisplay Display(double volumeFactor, bool gallons) const;

    // Fire gate: the figures kept in "Controller Settings for Mode:0".
    void SaveFigures(TMemIniFile& ini) const;
    void RestoreFigures(const TMemIniFile& ini);

    // Split and close times of the last split stop ("Split: %.0fms").
    bool TakeSplitTimes(double& splitMs, double& closeMs);

    // Per-board state.
    bool DropRequested(int board) const { return fDropRequested[board]; }
    double SplitReference() const { return fSplitReference; }
    double LoadAtFill() const { return fLoadAtFill; }
    double SwitchTime() const { return static_cast<double>(fSwitchTime); }

    // Foam hook of a fill and a mode change.
    std::function<void()> onFoamReset;

private:
    bool Present(int b) const;
    bool SwitchOn() const;          // every present board's switch is on
    bool AnyActivated() const;
    bool AnyDropRequested() const;
    double OpeningPercent(int board) const;
    double Leakage() const;
    void SetFlowBlocked(bool blocked);
    void SetState(uint8_t state);
    void SeedModel();
    double ModelVolume(int board);
    void SplitCheck(int board);
    void ClearBoards();

    TTankIO fIO;
    TTankShared fShared;
    TCalculatedQuantities* fQ = nullptr;
    uint8_t fMode = 0;

    uint8_t fSplitType = split_none;
    std::array<bool, kTankBoards> fDropRequested{};
    int64_t fSwitchTime = 0;      // clock ticks of the last press, 0 none
    double fSplitTime = 0;        // ms
    double fCloseTime = 0;        // ms
    bool fSplitTimesShown = true;
    double fShownSplit = 0, fShownClose = 0;

    double fSplitReference = 0;
    double fLoadAtFill = 0;
    bool fLoadComplete = false;
    bool fBadFullLogged = false;
    struct {
        double fullTank = 0, capacity = 0, dispersed = 0, cleanupDispersed = 0;
    } fSnapshot;
    int64_t fLastSave = 0;
};

} // namespace orv
