/*
 * Picks a cockpit layout from a fixed table, by screen size or by mode number, and loads that
 * layout's style sheet from the Qt resources. It also gives labels a "cockpitRole" property taken
 * from their object names, so the sheet can size them by role. Ground colours go into each
 * widget's own style sheet, and the colour is also kept in a "groundColour" property that
 * GroundColour reads back.
 */
#include "ui/CockpitStyle.h"

#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QWidget>

namespace orv {

namespace {
// Row order matters: both lookups return the first match and fall back to the first row, so the
// 640 x 480 layout (mode 3) has to stay first.
const TScreenLayout kLayouts[] = {
    {3, {640, 480}, {640, 480}, ":/cockpit/cockpit-640x480.qss"},
    {4, {1024, 600}, {1024, 600}, ":/cockpit/cockpit-1024x600.qss"},
    {2, {800, 600}, {800, 600}, ":/cockpit/cockpit-800x600.qss"},
};

// Case-sensitive substring test that is true as soon as any one part occurs in the name.
bool NameHas(const QString& name, std::initializer_list<const char*> parts)
{
    for (const char* p : parts)
        if (name.contains(QLatin1String(p)))
            return true;
    return false;
}
} // namespace

const TScreenLayout& ChooseScreenLayout(QSize screen)
{
    for (const TScreenLayout& l : kLayouts)
        if (l.screen == screen)
            return l;
    return kLayouts[0];
}

const TScreenLayout& ScreenLayoutOfMode(int mode)
{
    for (const TScreenLayout& l : kLayouts)
        if (l.mode == mode)
            return l;
    return kLayouts[0];
}

const TScreenLayout* ScreenLayouts(int& count)
{
    count = static_cast<int>(std::size(kLayouts));
    return kLayouts;
}

QString CockpitStyleSheet(const TScreenLayout& layout)
{
    QFile f(QString::fromLatin1(layout.style));
    // A resource that cannot be opened gives an empty sheet, not an error.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll());
}

void MarkCockpitRoles(QWidget* page)
{
    if (!page)
        return;
    for (QLabel* l : page->findChildren<QLabel*>()) {
        const QString name = l->objectName();
        const char* role = nullptr;
        // The tests run in this order, so a name that matches several groups takes the first one:
        // "GateBannerValue" is a banner. A label that matches none keeps whatever cockpitRole it
        // already had.
        if (NameHas(name, {"GateBanner"}))
            role = "banner";
        else if (NameHas(name, {"Warning", "NotReady", "NotValid", "NotParked"}))
            role = "warning";
        else if (NameHas(name, {"Value", "ManualPotSetting", "DryManualSetting", "DryTarget", "Bump",
                                "LabelTweak", "Quantity", "Remaining"}))
            role = "value";
        if (role)
            l->setProperty("cockpitRole", QLatin1String(role));
    }
}

} // namespace orv

namespace orv {

void SetGroundColour(QWidget* widget, const QColor& colour)
{
    if (!widget)
        return;
    const QString sheet = colour.isValid()
                              ? QStringLiteral("background-color: %1; color: #000000;").arg(colour.name())
                              : QString();
    widget->setProperty("groundColour", colour);
    if (widget->styleSheet() != sheet)
        widget->setStyleSheet(sheet);
}

QColor GroundColour(const QWidget* widget)
{
    // A null widget, or one never coloured, gives an invalid colour.
    return widget ? widget->property("groundColour").value<QColor>() : QColor();
}

} // namespace orv
