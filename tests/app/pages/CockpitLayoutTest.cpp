// The real main window laid out for each panel: every page fits inside the
// window, whose size is the panel's, and nothing needs more room than it has.
#include "app/FormCanComport.h"
#include "tests/support/SimProcess.h"
#include "tests/support/TempDir.h"
#include "ui/CockpitStyle.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionGroupBox>
#include <QScrollArea>
#include <QTabWidget>

#include <gtest/gtest.h>

namespace orv {
namespace {

// What each part of a page asks for, to find the one that does not fit.
std::string NeedsOf(QWidget* sheet)
{
    std::string out;
    for (QWidget* w : sheet->findChildren<QWidget*>()) {
        if (w->minimumSizeHint().height() < 100)
            continue;
        out += "\n  " + w->objectName().toStdString() + " (" + w->metaObject()->className() + ") needs " +
               std::to_string(w->minimumSizeHint().width()) + "x" + std::to_string(w->minimumSizeHint().height());
    }
    return out;
}

std::string WidthsOf(QWidget* content)
{
    std::string out;
    for (QWidget* w : content->findChildren<QWidget*>()) {
        if (!w->isVisible() || w->minimumSizeHint().width() < 200)
            continue;
        out += "\n  " + w->objectName().toStdString() + " (" + w->metaObject()->className() + ") needs " +
               std::to_string(w->minimumSizeHint().width());
    }
    return out;
}

// The rectangle a group box's title is drawn in, in the box's coordinates.
QRect TitleRect(QGroupBox* box)
{
    QStyleOptionGroupBox option;
    option.initFrom(box);
    option.text = box->title();
    option.lineWidth = 1;
    option.midLineWidth = 0;
    option.textAlignment = box->alignment();
    option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
    return box->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, box);
}

// Every titled group box whose title something inside it covers: the
// controls paint their own background, so a title under one is unreadable.
std::string CoveredTitles(QWidget* sheet)
{
    std::string out;
    for (QGroupBox* box : sheet->findChildren<QGroupBox*>()) {
        if (!box->isVisible() || box->title().isEmpty())
            continue;
        const QRect title = TitleRect(box);
        for (QWidget* child : box->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (child->isVisible() && child->geometry().intersects(title))
                out += "\n  \"" + box->title().toStdString() + "\" under " + child->objectName().toStdString() + " (" +
                       child->metaObject()->className() + ")";
        }
    }
    return out;
}

TEST(CockpitLayout, EveryPageFitsTheWindowAtEveryScreenLayout)
{
    test::TempDir home;
    test::ScopedEnv env("ORVANE_HOME", home.Path());
    TFormCanComport form({"orvane", "NoKillExplorer", "--screenshot"});
    int visited = 0;
    form.ForEachPageView([&](int mode, int page) {
        ++visited;
        const TScreenLayout& layout = ScreenLayoutOfMode(mode);
        const std::string where =
            std::string(kPageTable[page].caption) + " at " + std::to_string(layout.window.width()) + "x" +
            std::to_string(layout.window.height());
        ASSERT_EQ(layout.window, form.size()) << where;
        QWidget* sheet = form.Pages().sheets[page];
        const QSize need = sheet->minimumSizeHint();
        EXPECT_LE(need.width(), sheet->width()) << where;
        EXPECT_LE(need.height(), sheet->height()) << where << NeedsOf(sheet);
        // In flight the page has all but the lights strip; set-up pages give
        // the tab strip its room as well.
        const bool flight = page == pgRunGate || page == pgRunDryMaterial || page == pgRunWetSealed ||
                            page == pgMeteringPlate;
        EXPECT_GE(sheet->height(), layout.window.height() - (flight ? 20 : 50)) << where;
        EXPECT_GE(sheet->width(), layout.window.width() - 10) << where;
        EXPECT_EQ("", CoveredTitles(sheet)) << where;
        // A long page scrolls down, never sideways: its content is as narrow
        // as the window.
        for (QScrollArea* area : sheet->findChildren<QScrollArea*>()) {
            if (!area->isVisible() || !area->widget())
                continue;
            EXPECT_LE(area->widget()->minimumSizeHint().width(), area->viewport()->width())
                << where << ": " << area->objectName().toStdString() << WidthsOf(area->widget());
        }
        // Touch targets: buttons and combo boxes at least 48 x 48 pixels.
        for (QWidget* w : sheet->findChildren<QWidget*>()) {
            if (!w->isVisible() || !(qobject_cast<QAbstractButton*>(w) || qobject_cast<QComboBox*>(w)))
                continue;
            if (qobject_cast<QCheckBox*>(w) || w->inherits("QToolButton") || w->inherits("QTableCornerButton") ||
                w->objectName().startsWith("qt_"))
                continue;
            EXPECT_GE(w->height(), 48) << where << ": " << w->metaObject()->className() << " "
                                       << w->objectName().toStdString() << " in "
                                       << w->parentWidget()->objectName().toStdString();
            EXPECT_GE(w->width(), 48) << where << ": " << w->metaObject()->className() << " "
                                      << w->objectName().toStdString();
            // A caption cut off at the sides cannot be read: the button is as
            // wide as its text asks.
            if (auto* button = qobject_cast<QPushButton*>(w); button && !button->text().isEmpty())
                EXPECT_GE(button->width(), button->sizeHint().width())
                    << where << ": the caption of " << button->objectName().toStdString() << " (\""
                    << button->text().toStdString() << "\") is cut off";
        }
    });
    int layouts = 0;
    ScreenLayouts(layouts);
    EXPECT_EQ(layouts * kPageCount, visited);
}

TEST(CockpitLayout, ScreenLayoutByScreenSize)
{
    struct Case {
        QSize screen;
        int mode;
        QSize window;
    };
    const Case cases[] = {{{640, 480}, 3, {640, 480}},
                          {{800, 600}, 2, {800, 600}},
                          {{1024, 600}, 4, {1024, 600}},
                          {{1280, 1024}, 3, {640, 480}},
                          {{1024, 768}, 3, {640, 480}}};
    for (const Case& c : cases) {
        EXPECT_EQ(c.mode, ChooseScreenLayout(c.screen).mode) << c.screen.width() << "x" << c.screen.height();
        EXPECT_EQ(c.window, ChooseScreenLayout(c.screen).window);
        EXPECT_FALSE(CockpitStyleSheet(ChooseScreenLayout(c.screen)).isEmpty());
    }
}

TEST(CockpitLayout, ValuesAreLargeOnEveryLayout)
{
    test::TempDir home;
    test::ScopedEnv env("ORVANE_HOME", home.Path());
    TFormCanComport form({"orvane", "NoKillExplorer", "--screenshot"});
    form.ForEachPageView([&](int mode, int page) {
        if (page != pgRunDryMaterial && page != pgRunGate)
            return;
        for (QLabel* l : form.Pages().sheets[page]->findChildren<QLabel*>()) {
            if (l->property("cockpitRole").toString() != "value")
                continue;
            EXPECT_GE(l->font().pointSizeF(), 20.0) << mode << " " << l->objectName().toStdString();
        }
    });
}

} // namespace
} // namespace orv
