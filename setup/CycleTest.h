#pragma once
#include "nav/GPSClock.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>

namespace orv {

class TDeviceModel;

// Uniform numbers in [0, 1) for the exercise's random phases; Seed starts a
// new sequence.
class IUniformGenerator {
public:
    virtual ~IUniformGenerator() = default;
    virtual void Seed() = 0;
    virtual double Next() = 0;
};

// A Mersenne twister seeded from the machine's entropy source, so that two
// runs of the exercise do not repeat each other.
class TUniformGenerator final : public IUniformGenerator {
public:
    void Seed() override;
    double Next() override;

private:
    std::mt19937_64 fEngine{5489u};
    std::uniform_real_distribution<double> fDistribution{0.0, 1.0};
};

// The exercise's settings, whole seconds and whole percent.
enum TCycleSetting : int {
    csClosedMin,
    csClosedMax,
    csRampMin,
    csRampMax,
    csRampOpenMin,
    csRampOpenMax,
    kCycleSettingCount
};

struct TCycleSettingRecord {
    TCycleSetting setting;
    const char* caption;  // the button's caption, followed by the value
    int initial;
};

extern const TCycleSettingRecord kCycleSettings[kCycleSettingCount];

class TCycleSettings {
public:
    TCycleSettings();
    int Value(TCycleSetting s) const { return fValues[s]; }
    // The range a new value must fall in, given the other settings: a
    // minimum never above its maximum, the openings at least 10 % apart.
    int Lowest(TCycleSetting s) const;
    int Highest(TCycleSetting s) const;
    // Rounds to a whole number and keeps it in its range; the value kept.
    int Set(TCycleSetting s, double value);
    // "Gate Closed Min Time (sec): 1".
    std::string ButtonText(TCycleSetting s) const;

private:
    int fValues[kCycleSettingCount];
};

// The gate exercise: output 0 of the GPIO board opens the gate for a random
// time while the commanded opening ramps between two random percentages,
// then releases it for a random closed time, and counts the cycles. Every
// 10 ms tick works one step from the window's timer.
class TCycleTest {
public:
    // What the exercise shows on its page.
    struct TView {
        int64_t cycleCount = 0;
        int setPosition = 0;
        int readPosition = 0;
        double setPercent = 0;   // of the travel above the sealed position
        double readPercent = 0;
        int64_t phaseElapsedMs = 0;
        int64_t phaseMs = 0;
    };

    struct THost {
        std::function<TDeviceModel*()> deviceModel;
        // The "Cycle Tests" page is the one shown.
        std::function<bool()> pageShown;
        // The window's timer of the exercise.
        std::function<void(bool run)> runTimer;
        // Parks the gate (false) or unparks it.
        std::function<void(bool dryZeroInUse)> setDryZeroInUse;
        // The phase indicator and exercise boxes follow the state.
        std::function<void()> stateChanged;
        // The count (every second) and the positions (every 100 ms).
        std::function<void(const TView&)> showCount;
        std::function<void(const TView&)> showPositions;
        std::function<void(const std::string&)> debug;
    };

    // The clock is asked for at every use: tests replace the process's one.
    using ClockSource = std::function<TGPSClock&()>;
    TCycleTest(THost host, ClockSource clock, std::unique_ptr<IUniformGenerator> random);
    // Another clock for the phases alone (tests step the exercise's seconds
    // while the link keeps real time).
    void SetClock(ClockSource clock) { fClock = std::move(clock); }

    TCycleSettings& Settings() { return fSettings; }
    const TCycleSettings& Settings() const { return fSettings; }

    // "Gate Opened by VEDO GPIO Out 0": checked, output 0 is made an output
    // and driven low, which opens the gate; unchecked, it is driven high.
    void GpioOverride(bool open);
    bool GateOpen() const { return fGateOpen; }
    // "Gate NOT overridden by GPIO" or "Gate OPENED by GPIO override".
    std::string GpioText() const;

    // "Gate Exercise Active".
    void Exercise(bool active);
    bool Active() const { return fActive; }

    // The timer's tick.
    void Tick();

    // The page's tabs: "Settings" shown seeds the random numbers, "Run
    // Tests" shown starts the count at 0; these uncheck both boxes, which
    // ends the exercise and releases output 0 when it was held.
    void SettingsShown();
    void RunTestsShown();
    void Stop();
    // Leaving the page: stopped, and output 0 released whatever the boxes
    // showed (a release lost on the way is sent again).
    void Leave();

    int64_t CycleCount() const { return fCycleCount; }
    int64_t PhaseMs() const { return fPhaseMs; }
    int64_t PhaseElapsedMs() const { return fElapsedMs; }
    float RampStart() const { return fRampStart; }
    float RampEnd() const { return fRampEnd; }
    int SetPosition() const { return fSetPosition; }
    // Ticks run (tests see that a tick has run at a new time).
    int64_t Ticks() const { return fTicks; }
    TView View() const;

private:
    void ChangePhase();
    void RampOpening();
    int WholeSecondsMs(TCycleSetting min, TCycleSetting max);
    void StateChanged();
    // Unchecks the GPIO box: a release when it was checked.
    void UncheckGpio();

    THost fHost;
    TGPSClock& Clock() const { return fClock(); }

    ClockSource fClock;
    std::unique_ptr<IUniformGenerator> fRandom;
    TCycleSettings fSettings;
    bool fActive = false;
    bool fGateOpen = false;
    // Output 0 is held low on the GPIO board (not just the phase shown).
    bool fOverrideSent = false;
    int64_t fPhaseMs = 0;
    TDeadline fOpenDeadline;
    TDeadline fClosedDeadline;
    float fRampStart = 0;
    float fRampEnd = 0;
    float fRampPercent = 0;
    int64_t fElapsedMs = 0;
    uint16_t fSetPosition = 0;
    int64_t fCycleCount = 0;
    TDeadline fCountDisplay;
    TDeadline fPositionDisplay;
    int64_t fTicks = 0;
};

} // namespace orv
