#pragma once
#include "control/AccountingFigures.h"

#include <cstdint>
#include <functional>
#include <string>

namespace orv {

class TAppPreset;
class TCalculatedQuantities;
class TMemIniFile;

// The figures the pilot edits, by their edit code.
enum TFigureCode : int {
    fcSwathWidth = 1,
    fcAppRate = 3,
    fcCleanupRate = 4,
    fcCleanupArea = 5,
    fcCleanupMaterial = 6,
    fcCleanupDispersed = 7,
    fcSuppliedMaterial = 8,
    fcCleanupAreaCovered = 9,
    fcNormalDispersed = 10,
    fcNormalAreaCovered = 11,
    fcOverlap = 12,
    fcRequiredMaterial = 13,
    fcMapArea = 14,
    fcTankDispersed = 19,
    fcTankRemaining = 20,
    fcFixedSpeed = 26,
    fcTotalLoaded = 27,
    fcRunningLoadCount = 29,
    fcRunningTotalLoaded = 30,
    fcTankFill = 31,
    fcSupplyStep = 37,
    fcLoadCount = 100, // "Loaded Count": the load count itself
};

// How an entered figure is read: the display unit it is given in.
enum class TFigureUnit { None, Length, Rate, Area, Mass, Speed, Count };

struct TFigureEdit {
    int code;
    const char* title;           // the numeric entry's title
    TFigureUnit unit;
    bool lockedOnceDispersed;    // only while nothing was dispersed in the job
};

// The edit of a code; nullptr for an unknown code.
const TFigureEdit* FigureEdit(int code);

enum class TFigureResult { Done, Unchanged, Locked, NotANumber, OutOfRange, NoJob };

// Budget inputs that changed (RecomputeBudget).
enum : uint8_t {
    bcMapArea = 0x01,
    bcRequiredMaterial = 0x02,
    bcCleanupArea = 0x04,
    bcCleanupMaterial = 0x08,
};

// What the job pages show.
struct TJobTexts {
    std::string loads;          // "%.1f Loads, %s using %s"
    std::string cleanup;        // "Cleanup: %s  using  %s"
    std::string normalLeft;     // "%D%% left"
    std::string cleanupLeft;
    std::string scaling;        // "UP by …", "DOWN by …", "None Needed"
    std::string cleanupShareOfSupply; // "%.1f%%", empty when not positive
    std::string cleanupShareOfMap;
    int gauge = 0;              // job progress, per mille left
    bool cleanupActive = false;
};

// Job and material accounting of the dry material modes: the pilot's figure
// edits, the budget that scales the rate so the supply lasts for the map
// area, the area flown, new jobs and running totals, and the job's keys in
// "LastSelectedPreset.ini". Works on the figures of the calculated
// quantities in use, which are remade at every mode change. Main thread.
class TJobAccounts {
public:
    struct THooks {
        // "Tank Filled To:" and the quantity left from the last job: a fill
        // of the tank (internal units). Without it the fill is made here.
        std::function<void(double amount)> applyFill;
    };

    // The quantities and the preset in use (either may be nullptr): the
    // preset is attached to the quantities only after the job is restored.
    TJobAccounts(std::function<TCalculatedQuantities*()> quantities, std::function<TAppPreset*()> preset,
                 THooks hooks = {});

    // The figure as the entry shows it (display units).
    double FigureValue(int code) const;
    // Whether the pilot may edit it now.
    bool Editable(int code) const;
    // An entry of the pilot: locked figures are refused.
    TFigureResult EnterFigure(int code, const std::string& text);
    // Sets a figure from its text in display units (no lock).
    TFigureResult SetFigure(int code, const std::string& text);
    TFigureResult SetFigure(int code, double displayValue);

    void RecomputeBudget(uint8_t changed);
    // Cleanup application; false when refused (no cleanup rate) or unchanged.
    bool SetCleanup(bool on);
    bool CleanupActive() const;
    // "+" (sign 1) and "-" (sign -1) of the supply.
    void AddSupplyAdjustment(int sign);
    // Area flown in ms at the speed in use and the swath width.
    void AccountArea(double ms);

    // "New Job" without its question: zeroes the job and returns what was
    // left in the tank (internal units), for the question about it.
    double ZeroJob();
    // The answer to "Tank Remaining Quantity from Last Job:" (internal units).
    void TankRemainingFromLastJob(double amount);
    void ZeroRunningTotals();

    // Material dispersed := N > 0 or C > 0; when it becomes false the supply
    // corrections are dropped.
    void RefreshDispersedState();
    TJobTexts Texts() const;

    void SaveJobFigures(TMemIniFile& ini) const;
    void RestoreJobFigures(const TMemIniFile& ini);
    // True once the figures in use came from the file (a save before that
    // would wipe the job on disk with the zero figures of new quantities).
    bool Restored() const;

    static std::string ScalingText(double scaling);
    static std::string ModeSection(int mode);

private:
    TCalculatedQuantities* Q() const { return fQuantities ? fQuantities() : nullptr; }
    TAppPreset* P() const { return fPreset ? fPreset() : nullptr; }
    double DisplayFactor(TFigureUnit unit) const;
    void Fill(double amount);

    std::function<TCalculatedQuantities*()> fQuantities;
    std::function<TAppPreset*()> fPreset;
    THooks fHooks;
};

} // namespace orv
