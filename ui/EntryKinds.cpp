/*
 * Looks up the entry-kind row for a title. The title is stripped of surrounding blanks and
 * compared exactly with each row in table order. Rows tied to one mode are skipped when the
 * fireGate flag disagrees. The first row that passes is returned, so row order settles any title
 * that is listed twice.
 */
#include "ui/EntryKinds.h"

#include <iterator>

namespace orv {

namespace {

// "Tank Filled To:" appears twice. A lookup with fireGate false stops at the first row (fireGate
// 0). One with fireGate true skips that row and takes the kind 10 row, whose step depends on the
// quantity unit.
const TEntryKind kEntryKinds[] = {
    {"Application Rate", 0, 0.5, 0.5, 4, suNone, -1},
    {"Max of Variable Application Rate", 0, 0.5, 0.5, 4, suNone, -1},
    {"Cleanup Fixed Rate", 0, 0.5, 0.5, 4, suNone, -1},
    {"Default Swath Width", 1, 0.5, 1, 2, suLength, -1},
    {"Map Area of Land to be Treated", 3, 0.2, 0.2, 5, suNone, -1},
    {"Area Covered while Applying", 3, 0.5, 50, 5, suArea, -1},
    {"Cleanup Area Required", 3, 0, 0, 5, suNone, -1},
    {"Tank Filled To:", 4, 50, 50, 4, suNone, 0},
    {"Material Remaining in Tank", 4, 50, 50, 4, suNone, -1},
    {"Tank Remaining Quantity from Last Job:", 4, 50, 50, 4, suNone, -1},
    {"Total Loaded Material", 4, 50, 50, 5, suNone, -1},
    {"Normal Total Material Dispersed", 4, 50, 50, 5, suNone, -1},
    {"Cleanup Total Material Dispersed", 4, 50, 50, 5, suNone, -1},
    {"Cleanup Material Required", 4, 50, 50, 5, suNone, -1},
    {"Material Required to Cover Map Area", 4, 50, 50, 5, suNone, -1},
    {"Job Supplied Material", 4, 50, 50, 5, suNone, -1},
    {"Amount of Correction to Supply (During Job):", 4, 50, 50, 5, suNone, -1},
    {"Cycle Period", 5, 0, 0, 4, suNone, -1},
    {"Firegate Application Level", 6, 0, 0, 1, suNone, -1},
    {"Foam as a fraction of Full Tank", 7, 0, 0, 1, suNone, -1},
    {"Job Size Overhead Percent", 7, 0, 0, 2, suNone, -1},
    {"Maximum Percent Leakage at Close", 7, 0, 0, 2, suNone, -1},
    {"Cleanup Area Overlaps Job Acres Flown by:", 7, 0, 0, 3, suNone, -1},
    {"Loaded Count", 8, 0, 0, 5, suNone, -1},
    {"Load Count", 8, 1, 1, 3, suNone, -1},
    {"Fixed App Speed", 9, 0, 0, 5, suNone, -1},
    // A gate opening read off a ruler: cm or inches to two decimals.
    {"Actual Opening", 2, 0.01, 0.01, 2, suNone, -1},
    // Litres in steps of 50, gallons in steps of 10.
    {"Tank Filled To:", 10, 50, 10, 4, suQuantity, 1},
};

std::string Trimmed(const std::string& s)
{
    // Only blanks are trimmed; a title made of blanks alone becomes empty and so matches no row.
    const auto b = s.find_first_not_of(' ');
    if (b == std::string::npos)
        return {};
    return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

} // namespace

const TEntryKind* FindEntryKind(const std::string& title, bool fireGate)
{
    const std::string t = Trimmed(title);
    for (const TEntryKind& k : kEntryKinds) {
        if (t != k.title)
            continue;
        if (k.fireGate >= 0 && (k.fireGate == 1) != fireGate)
            continue;
        return &k;
    }
    return nullptr;
}

} // namespace orv
