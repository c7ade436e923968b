#pragma once
// The kinds of value the pilot and the installer enter, by entry title: the
// kind (which editor it remembers), the rounding step in metric and in
// imperial display units, and the whole digits the wheel shows at least.
#include <string>

namespace orv {

// Which display unit decides between the metric and the imperial step.
enum TStepUnit { suNone, suLength, suArea, suQuantity };

struct TEntryKind {
    const char* title;
    int kind;
    double metricStep; // 0: nothing is rounded
    double imperialStep;
    int wholeDigits;
    TStepUnit stepUnit;
    int fireGate; // -1 any mode, 0 the dry modes, 1 the fire gate
};

// Kind of a value whose title the table does not know.
constexpr int kOtherEntryKind = 2;
// Controller settings ("%s (%d..%d)"): kind 11, step 1.
constexpr int kSettingEntryKind = 11;

// The table row for a title (the "Tank Filled To:" of the fire gate is a
// volume, of the dry modes a mass); nullptr when none.
const TEntryKind* FindEntryKind(const std::string& title, bool fireGate);

} // namespace orv
