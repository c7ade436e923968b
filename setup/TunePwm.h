#pragma once
#include "setup/SetupHost.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace orv {

// The automatic search for a valve's PWM proportion on the current (lowest
// present) board: with a wide outer and inner deadband, the gate is stepped
// by a fixed number of sensor counts once per proportion tried, and each
// trial's time to reach the step's edge and its overshoot after settling make
// one line of the result list, which is saved to "PWMValsFor%d.txt" or
// "PWMValsRev%d.txt" in the INI folder. The board's stored proportion is never
// changed: the installer reads the list and sets it on the settings page.
// Whatever ends a run, the board gets its own deadbands and proportion back.
class TTunePwm {
public:
    static constexpr int kMargin = 60;
    static constexpr int kTestOuterDeadBand = 250;
    static constexpr int kTestInnerDeadBand = 60;
    static constexpr int kPositioningProportion = 50;
    static constexpr int kCommandMs = 200;
    static constexpr int kPositioningMs = 2000;
    static constexpr int kPollMs = 20;
    static constexpr int kTrialMs = 5000;
    static constexpr int kSettleMs = 1000;
    // A proportion that reaches the edge sooner, without stopping short, is
    // the best.
    static constexpr int kBestTimeMs = 1000;
    static constexpr int kEdgeTolerance = 2;
    static constexpr int kDefaultStep = 100;
    static constexpr int kMaxStep = 255;
    static constexpr int kLowestProportion = 1;
    static constexpr int kHighestProportion = 100;
    // A small-step run tries every proportion of its range, at most this wide.
    static constexpr int kSmallStepWidth = 10;

    TTunePwm(TSetupHost& host, int page);

    // Called after the result list changed.
    void SetListChanged(std::function<void()> changed) { fChanged = std::move(changed); }
    // The debug output (the result lines and each trial's elapsed time);
    // DebugOut unless set.
    void SetDebugLine(std::function<void(const std::string&)> line) { fDebugLine = std::move(line); }

    // "Small Step" and "Step Forward": read when a run starts.
    void SetSmallStep(bool on) { fSmallStep = on; }
    void SetForward(bool on) { fForward = on; }

    const std::vector<std::string>& Lines() const { return fLines; }
    bool Running() const { return fRunning; }
    // The first proportion that reached the edge in time without stopping
    // short in the last run; -1 for none.
    int BestProportion() const { return fBest; }
    // The full path of the last result file written; "" when the last run
    // wrote none.
    const std::string& ResultFile() const { return fResultFile; }

    // "Start Auto PWM" with the texts of the minimum, maximum and step size
    // edits; ignored while a run goes on. Returns when the run has ended.
    void Start(const std::string& minimumText, const std::string& maximumText, const std::string& stepText);
    // "Cancel Auto PWM": the run stops at its next wait.
    void Cancel();

    // The proportion range of the edits: the minimum at least 1 (1 when not
    // a whole number), the maximum at most 100 (100 when not one).
    struct TRange {
        int minimum = kLowestProportion;
        int maximum = kHighestProportion;
    };
    static TRange ReadRange(const std::string& minimumText, const std::string& maximumText);
    // The step size of its edit (100 when not a whole number); -1 when it is
    // outside 1..255.
    static int ReadStep(const std::string& text);
    // The proportions a run tries in order: every fifth from the range's, or
    // every one of a small-step range. The series around a best coarse
    // proportion: one below it to nine above. Never below 1 or above 100.
    static std::vector<int> CoarseSeries(int minimum, int maximum);
    static std::vector<int> SecondSeries(int best);
    static std::vector<int> SmallStepSeries(int minimum, int maximum);
    // Where a trial starts from, a third into the gate's range (forward) or
    // two thirds (reverse), with the margin on the side the step leaves.
    static int StartPosition(int minimumOpen, int maximumOpen, bool forward);
    static std::string ResultFileName(bool forward, int board);

private:
    struct TSaved {
        uint8_t outer = 0;
        uint8_t inner = 0;
        uint8_t proportion = 0;
    };

    TDeviceModel* Model() const { return fHost.deviceModel ? fHost.deviceModel() : nullptr; }
    // True while some present board is on automatic and armed with the pilot
    // switch on, and the board's valve is driven by PWM.
    bool ControllerReady(const TDeviceModel& model) const;
    // Waits, then tells whether the run goes on: not after a cancel, a loss
    // of the controller's state (which cancels), the page left (likewise),
    // or when the program must end.
    bool Wait(int64_t ms);
    void RunSeries(const TRange& range, int start, int step);
    // One trial; false when the run stops.
    bool Trial(int proportion, int start, int step);
    void Restore();
    void Add(const std::string& line);
    void Debug(const std::string& line) const;
    void Changed();
    void Save();

    TSetupHost& fHost;
    int fPage;
    std::function<void()> fChanged;
    std::function<void(const std::string&)> fDebugLine;
    std::vector<std::string> fLines;
    std::string fResultFile;
    bool fRunning = false;
    bool fSmallStep = false;
    bool fForward = false;
    bool fCancelRequested = false;
    // The program is ending or the link is rebuilt: no more waits.
    bool fEnding = false;
    int fBoard = 0;
    int fBest = -1;
    bool fRunForward = false;
    bool fRunSmallStep = false;
    // The model the run works on; a run never outlives it.
    TDeviceModel* fModel = nullptr;
    TSaved fSaved;
};

} // namespace orv
