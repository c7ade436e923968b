#pragma once
#include "setup/SetupHost.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace orv {

// The automatic search for a board's sealed position and maximum opening:
// with the gate armed on automatic and the pilot holding the gate button,
// the gate is driven closed onto its stop and open onto its end, the two
// readings are judged, and on acceptance they become the board's sealed
// position and maximum opening. Works on the current (lowest present) board.
class TMaxMinOpenings {
public:
    enum TSpread { spUnacceptable, spUnlikely, spGood };

    // What the page shows.
    struct TView {
        std::vector<std::string> lines;
        uint32_t colour = kSetupYellow;
        bool startEnabled = true;
        bool acceptVisible = false;
        bool cancelEnabled = true;
        bool dryClosedEnabled = false;
    };

    TMaxMinOpenings(TSetupHost& host, int page);

    // Called after the view changes, and when the page is to be left for
    // the configuration page.
    void SetViewChanged(std::function<void()> changed) { fChanged = std::move(changed); }
    void SetLeave(std::function<void()> leave) { fLeave = std::move(leave); }

    const TView& View() const { return fView; }
    bool Running() const { return fRunning; }
    int DetectedMinimum() const { return fMinimum; }
    int DetectedMaximum() const { return fMaximum; }
    int SavedDryZero() const { return fSavedDryZero; }
    void SetSavedDryZero(int value) { fSavedDryZero = value; }

    // "Calibrate Max Opening and Sealed Positions": the instructions.
    void Open();
    // "Start Auto-Setting of Max and Sealed Openings": the checks, then the
    // test (about 6 s of waits); ignored while a test runs.
    void Start();
    // "Accept Settings and Exit": stores the results (only when offered).
    void Accept();
    // "Cancel Auto-Setting and Exit": during a test only asks it to stop
    // (it restores the board and then leaves); otherwise restores the
    // board's maximum, parks and leaves.
    void Cancel();

    // The judgement of a detected pair (the maximum already reduced by 2).
    static TSpread Judge(int minimum, int maximum);
    // The refusal for the board's status flags, or "" when the test may run.
    static std::string CheckFlags(uint16_t flags);

private:
    TDeviceModel* Model() const { return fHost.deviceModel ? fHost.deviceModel() : nullptr; }
    // Waits; false once the test must stop (cancel, page left, shutdown,
    // link rebuild).
    bool Wait(int64_t ms);
    bool RunTest(TDeviceModel& model, int board);
    void Restore(TDeviceModel& model, int board);
    void ShowResult();
    void Changed();
    void Leave();

    TSetupHost& fHost;
    int fPage;
    TView fView;
    std::function<void()> fChanged;
    std::function<void()> fLeave;
    bool fRunning = false;
    bool fCancelRequested = false;
    int fBoard = 0;
    int fSavedMaximum = 0;
    int fSavedZero = 0;
    int fSavedDryZero = 0;
    int fMinimum = 0;
    int fMaximum = 0;
};

} // namespace orv
