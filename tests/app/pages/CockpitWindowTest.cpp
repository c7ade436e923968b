// The real window against orvane-sim: a controller failure and its recovery
// bring the pilot back to the run page's sub-page he left.
#include "app/FormCanComport.h"
#include "app/pages/CockpitShell.h"
#include "tests/app/WindowWithSim.h"
#include "ui/PageTable.h"

#include <QLabel>
#include <QTabWidget>

#include <gtest/gtest.h>

namespace orv {
namespace {

TEST(CockpitWindow, RecoveryReturnsToTheRunPagesSubPage)
{
    test::WindowWithSim w({"--link", "usbcan", "--port", "2", "--status-rate", "10", "--run", "board 0 armed on",
                           "--run", "board 0 cancontrol on", "--nav", "nmea", "--nav-port", "3", "--nav-baud",
                           "4800", "--speed-profile", "const:30"},
                          1);
    ASSERT_TRUE(w.Ready()) << w.Why();
    TFormCanComport& form = w.Open();
    QTabWidget* pages = form.PageControl();
    ASSERT_TRUE(w.ServeUntil([&] { return w.InNominal() && pages->currentIndex() == pgRunDryMaterial; }, 40000));
    QTabWidget* sub = form.Cockpit()->SubPages(pgRunDryMaterial);
    ASSERT_NE(nullptr, sub);
    QWidget* system = form.Pages().runDryMaterial.TabSheetSystemRunDry;
    sub->setCurrentWidget(system);
    // Shown by the program, the sub-page's group becomes the current one.
    ASSERT_EQ(form.Cockpit()->Navigator().GroupOf(system), form.Cockpit()->Navigator().CurrentGroup());

    ASSERT_EQ(0u, w.Sim().Command("unplug 3").rfind("OK", 0));
    ASSERT_TRUE(w.ServeUntil([&] { return pages->currentIndex() == pgDiagnostics; }, 20000));
    ASSERT_TRUE(w.ServeUntil([&] { return w.InNominal() && pages->currentIndex() == pgRunDryMaterial; }, 60000))
        << "page " << pages->currentIndex();
    EXPECT_EQ(system, sub->currentWidget());
}

// A warning on a run page takes room only while it says something: the idle
// tick hides an empty one and shows it again once it has a text; one the
// page logic hid itself stays hidden.
TEST(CockpitWindow, AnEmptyWarningIsHiddenUntilItSaysSomething)
{
    test::WindowWithSim w({"--link", "usbcan", "--port", "2", "--status-rate", "10", "--run", "board 0 armed on",
                           "--run", "board 0 cancontrol on", "--nav", "nmea", "--nav-port", "3", "--nav-baud",
                           "4800", "--speed-profile", "const:30"},
                          1);
    ASSERT_TRUE(w.Ready()) << w.Why();
    TFormCanComport& form = w.Open();
    QTabWidget* pages = form.PageControl();
    ASSERT_TRUE(w.ServeUntil([&] { return w.InNominal() && pages->currentIndex() == pgRunDryMaterial; }, 40000));
    std::vector<QLabel*> warnings;
    for (QLabel* l : pages->widget(pgRunDryMaterial)->findChildren<QLabel*>())
        if (l->property("cockpitRole").toString() == QLatin1String("warning"))
            warnings.push_back(l);
    ASSERT_GE(warnings.size(), 2u);
    QLabel* shown = warnings[0];
    QLabel* hiddenByPage = warnings[1];

    shown->setText(QString());
    shown->show();
    ASSERT_TRUE(w.ServeUntil([&] { return shown->isHidden(); }, 5000));
    shown->setText(QStringLiteral("GPS lost"));
    ASSERT_TRUE(w.ServeUntil([&] { return !shown->isHidden(); }, 5000));

    // The second warning says something and is seen through one idle tick,
    // then the page logic hides it: later ticks leave it hidden.
    hiddenByPage->setText(QStringLiteral("Not Ready"));
    hiddenByPage->show();
    shown->setText(QString());
    ASSERT_TRUE(w.ServeUntil([&] { return shown->isHidden(); }, 5000));
    EXPECT_FALSE(hiddenByPage->isHidden());
    hiddenByPage->hide();
    shown->setText(QStringLiteral("GPS lost"));
    ASSERT_TRUE(w.ServeUntil([&] { return !shown->isHidden(); }, 5000));
    EXPECT_TRUE(hiddenByPage->isHidden()) << "a warning the page hid is not shown by the cockpit";
}

} // namespace
} // namespace orv
