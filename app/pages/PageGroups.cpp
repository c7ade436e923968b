/*
 * Builds the control groups that keypad navigation walks on a page from a fixed table. Each record
 * ties a page and a mask of primary modes to a container's object name and a long and short title.
 * GroupsOfPage keeps the records for the page whose mask includes the current mode, in table
 * order. It finds each container on the page's sheet and skips records whose container is absent.
 * PageTakesNavigationKeys accepts the same six pages that appear in the table.
 */
#include "app/pages/PageGroups.h"

#include <QWidget>

namespace orv {

namespace {
// Bits 0 to 4 set, so a record with this mask matches every primary mode from Mode(0) to Mode(4).
constexpr unsigned kAnyMode = 0x1F;
constexpr unsigned Mode(int m) { return 1u << m; }

struct TGroupRecord {
    int page;
    unsigned modes; // bit per primary mode
    const char* container;
    const char* longTitle;
    const char* shortTitle;
};

// Order within a page is the order of the returned groups. On pgRunDryMaterial with mode 1,
// Mode(1) is 2. That bit is inside ~Mode(4) & kAnyMode, which is 0x0F, so the five dry records
// match. With mode 4, Mode(4) is 16, so only the two records masked Mode(4) match.
const TGroupRecord kGroups[] = {
    // Diagnostics has its own group, so the keys never act on the page
    // hidden behind it; RETRY comes first.
    {pgDiagnostics, kAnyMode, "TabSheetDiagnostics", "Diagnostics and Recovery", "Diagnostics"},

    {pgRunGate, kAnyMode, "TabSheetCurrentRunGate", "Firegate Running Parameters", "Firegate Running"},
    {pgRunGate, kAnyMode, "TabSheetSystemRunGate", "Shutdown and System Settings", "Shutdown"},
    {pgRunGate, kAnyMode, "TabSheetTweekRunGate", "Tweek Application Rate (Remembered)", "Tweek Rate"},
    {pgRunGate, kAnyMode, "TabSheetFoamingRunGate", "Foaming", "Foaming"},

    {pgRunDryMaterial, ~Mode(4) & kAnyMode, "TabSheetCurrentRunDry", "Dry Material Running Parameters", "Dry Running"},
    {pgRunDryMaterial, ~Mode(4) & kAnyMode, "TabSheetTweakRunDry", "Tweek Application Rate (Remembered)", "Tweek Rate"},
    {pgRunDryMaterial, ~Mode(4) & kAnyMode, "TabSheetSystemRunDry", "Shutdown and System Settings", "Shutdown"},
    {pgRunDryMaterial, ~Mode(4) & kAnyMode, "TabSheetAppInfo", "Dry Material Application Information", "Dry App Info"},
    {pgRunDryMaterial, ~Mode(4) & kAnyMode, "TabSheetAdjustJob", "Dry Material Adjust Job", "Adjust Job"},
    {pgRunDryMaterial, Mode(4), "TabSheetSimple", "Simple Running Parameters", "Dry Simple"},
    {pgRunDryMaterial, Mode(4), "TabSheetSystemRunDry", "Shutdown and System Settings", "Shutdown"},

    {pgSelectPrimaryMode, kAnyMode, "TabSheetSelectPrimaryMode", "Select GPS Source; Choose Action", "GPS and Controls"},
    {pgSelectPrimaryMode, kAnyMode, "RadioGroupPrimaryMode", "Select Primary Mode of Operation", "Primary Mode"},

    {pgTankLevel, kAnyMode, "TabSheetTankLevel", "Set Tank Level", "Tank Level"},
    {pgTankSplits, kAnyMode, "TabSheetTankSplits", "Set Tank Splits", "Splits"},
};
} // namespace

std::vector<TControlGroup> GroupsOfPage(int page, int primaryMode, const std::array<QWidget*, kPageCount>& sheets)
{
    std::vector<TControlGroup> groups;
    // An out-of-range page or a page with no sheet yields no groups.
    if (page < 0 || page >= kPageCount || !sheets[page])
        return groups;
    // A mode outside 0 to 4 becomes mask 0, so no record matches and the result is empty.
    const unsigned mode = primaryMode >= 0 && primaryMode < 5 ? Mode(primaryMode) : 0;
    QWidget* sheet = sheets[page];
    for (const TGroupRecord& r : kGroups) {
        if (r.page != page || !(r.modes & mode))
            continue;
        const QString name = QString::fromLatin1(r.container);
        // The sheet itself can be the container when its object name matches; otherwise findChild
        // searches its descendants recursively.
        QWidget* c = sheet->objectName() == name ? sheet : sheet->findChild<QWidget*>(name);
        if (!c)
            continue;
        groups.push_back({c, QString::fromUtf8(r.longTitle), QString::fromUtf8(r.shortTitle), 0, 0});
    }
    return groups;
}

bool PageTakesNavigationKeys(int page)
{
    switch (page) {
    case pgDiagnostics:
    case pgRunGate:
    case pgRunDryMaterial:
    case pgSelectPrimaryMode:
    case pgTankLevel:
    case pgTankSplits:
        return true;
    default:
        return false;
    }
}

} // namespace orv
