// The real window against orvane-sim: a controller failure and its recovery
// bring the pilot back to the run page's sub-page he left.
#include "app/FormCanComport.h"
#include "app/pages/CockpitShell.h"
#include "tests/app/WindowWithSim.h"
#include "ui/PageTable.h"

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

} // namespace
} // namespace orv
