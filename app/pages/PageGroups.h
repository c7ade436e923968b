#pragma once
#include "app/pages/ControlGroups.h"
#include "ui/PageTable.h"

#include <array>
#include <vector>

namespace orv {

// The control groups of a page in the primary mode in use, containers found
// on the page by name; empty for pages the keypad does not navigate by group.
std::vector<TControlGroup> GroupsOfPage(int page, int primaryMode, const std::array<QWidget*, kPageCount>& sheets);

// Pages whose keys the keypad navigation takes; on the others the focused
// control has them.
bool PageTakesNavigationKeys(int page);

} // namespace orv
