#pragma once
#include <cstdint>

namespace orv {

// The job and tank figures kept with the calculated quantities (internal
// units: ha, kg or L). Zero when the quantities are made. "Normal" is
// material applied at the preset's rate, "cleanup" at the cleanup rate.
struct TAccountingFigures {
    // The job as the pilot entered it.
    double mapArea = 0;                   // M
    double requiredMaterial = 0;          // material M needs at the preset's rate
    double normalRequiredMaterial = 0;
    double suppliedMaterial = 0;          // S0, supplied for the job
    double adjustedSuppliedMaterial = 0;  // S, S0 with the supply corrections
    double cleanupAreaRequired = 0;       // Ac (not kept on disk: follows from Rc)
    double cleanupReservedMaterial = 0;   // Rc
    int32_t overlapPercent = 0;           // o, 0..255
    double supplyAdjustmentStep = 0;      // "+" / "-" of the supply (not kept on disk)

    // What was flown.
    double normalArea = 0;                // area covered at the preset's rate
    double cleanupArea = 0;               // area covered at the cleanup rate
    double areaThisLoad = 0;
    double cleanupAreaThisLoad = 0;
    double normalAmount = 0;              // confirmed normal dispersed, previous loads
    double cleanupAmount = 0;             // confirmed cleanup dispersed, previous loads

    // The tank and its loads.
    double capacity = 0;
    double minimumCapacity = 0;
    double presentFullTank = 0;
    double presentTankDispersed = 0;
    double presentTankCleanupDispersed = 0;
    double lastFullTank = 0;
    int32_t loadCount = 0;
    int32_t runningLoadCount = 0;
    double runningTotalLoaded = 0;
    // The next fill counts a load even when nothing was dispersed yet.
    bool pendingLoad = false;

    // Results of the last budget computation.
    double normalAllotment = 0;           // S0 - Rc
    double adjustedNormalArea = 0;        // An
    double adjustedAllocatedMaterial = 0;
    double adjustedCleanupBudget = 0;

    // Position of the scrolling numeric editor ("ScrollingEditorSet").
    int32_t editorPosition = 0;
    // Normal or cleanup material has been dispersed in this job.
    bool materialDispersed = false;
    // The figures were read from the settings file: until then a save would
    // wipe the job kept there.
    bool restored = false;

    // N and C: everything dispersed in the job so far.
    double NormalDispersedTotal() const { return normalAmount + presentTankDispersed; }
    double CleanupDispersedTotal() const { return cleanupAmount + presentTankCleanupDispersed; }
    double TankRemaining() const { return presentFullTank - presentTankDispersed - presentTankCleanupDispersed; }
};

} // namespace orv
