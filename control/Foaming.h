#pragma once
#include <cstdint>
#include <functional>
#include <string>

namespace orv {

// Foam states.
enum TFoamState : uint8_t { fs_NotFoamed = 0, fs_Foaming = 1, fs_Paused = 2, fs_Completed = 3 };

// The pump flow when none (or no sensible one) is configured, L/s.
constexpr double kDefaultFoamPumpFlow = 0.16;

// Seconds of pumping for `fraction` percent of `fullTank` litres at `pumpFlow`
// litres per second; a pump flow that is not positive counts as the default.
double FoamTime(double fraction, double fullTank, double pumpFlow);

// What the "Foaming" sheet shows.
struct TFoamDisplay {
    std::string status = "NOT FOAMED";        // caption of the "Not Foamed" button
    std::string startCaption = "Start Foaming";
    std::string resumeCaption = "Resume Foaming";
    bool resumeEnabled = false;
    bool resumeVisible = false;
    bool gaugeVisible = false;
    int gauge = 0;                            // per mille
};

// The controller side of foaming.
struct TFoamIO {
    std::function<bool()> haveController;
    // board 0: every present board.
    std::function<void(int board, bool on)> setFoamOut;
    std::function<int()> lastBoard;
    std::function<bool()> anyBoardFoaming;    // some present board reports Foam Out Selected
    std::function<void(bool on)> enableTimer; // TimerFoaming
};

// Foam injection into the fire-gate load: the pump time from the foam
// fraction, the pump switched through the controller, pause, resume, cancel
// and a manual confirmation. Main thread.
class TFoaming {
public:
    static constexpr int kGaugeMaximum = 1000;

    explicit TFoaming(TFoamIO io) : fIO(std::move(io)) {}

    void SetFoamState(uint8_t state);
    uint8_t State() const { return fState; }

    // The buttons of the sheet.
    void StartClick();   // "Start Foaming" / "Cancel Foaming"
    void ResumeClick();  // "Resume Foaming" / "Pause Foaming"
    void ManualClick();  // "Foamed Manually"

    // Percent of the full tank; recomputes the time.
    void SetFraction(double percent);
    double Fraction() const { return fFraction; }
    void SetPumpFlow(double litresPerSecond);
    double PumpFlow() const { return fPumpFlow; }
    void SetFullTank(double litres);
    double FoamTimeSeconds() const { return fFoamTime; }
    double FractionDone() const { return fFractionDone; }

    // TimerFoaming, every second while on.
    void Tick();

    const TFoamDisplay& Display() const { return fDisplay; }
    // Called after every change of the display.
    std::function<void()> onDisplayChanged;

private:
    void Recompute();
    void Changed();

    TFoamIO fIO;
    uint8_t fState = fs_NotFoamed;
    double fFraction = 0.5;
    double fPumpFlow = kDefaultFoamPumpFlow;
    double fFullTank = 0;
    double fFoamTime = 0;
    int64_t fFoamStart = 0;
    int64_t fLastTick = 0;
    double fFractionDone = 0;
    TFoamDisplay fDisplay;
};

} // namespace orv
