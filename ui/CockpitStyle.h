#pragma once
#include <QSize>
#include <QString>

class QWidget;

namespace orv {

// The screen layouts the cockpit window is drawn for; the mode number is the
// one the diagnostics and the settings name.
struct TScreenLayout {
    int mode;
    QSize screen;   // the screen this layout is chosen for
    QSize window;   // the window's size on it
    const char* style; // the style sheet resource of this layout
};

// 640 x 480 (3), 1024 x 600 (4), 800 x 600 (2); any other screen gets 640 x 480.
const TScreenLayout& ChooseScreenLayout(QSize screen);
const TScreenLayout& ScreenLayoutOfMode(int mode);
// Every distinct layout, for the screenshots.
const TScreenLayout* ScreenLayouts(int& count);

// The style sheet of a layout.
QString CockpitStyleSheet(const TScreenLayout& layout);

// Marks the widgets of a page the style sheet sizes by role: the numbers the
// pilot reads (large), the arming banner and the warnings.
void MarkCockpitRoles(QWidget* page);

} // namespace orv

#include <QColor>

namespace orv {

// Colours the ground of a box or an edit to say something (a result, a
// refused value, a setting that differs). The cockpit's style sheet paints
// every edit's ground, so a palette alone never shows: the colour goes into
// the widget's own sheet, and only when it changes (a sheet set again
// re-polishes the widget). An invalid colour gives the cockpit's ground back.
void SetGroundColour(QWidget* widget, const QColor& colour);
// The colour last given, invalid for the cockpit's ground.
QColor GroundColour(const QWidget* widget);

} // namespace orv
