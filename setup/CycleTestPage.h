#pragma once
#include "setup/CycleTest.h"

#include <QObject>

#include <functional>
#include <memory>
#include <string>

class QTabWidget;

namespace Ui {
class PageCycleTests;
} // namespace Ui

namespace orv {

// The "Cycle Tests" page: the settings' buttons open the numeric entry, the
// two boxes drive the exercise, the inner tabs and leaving the page stop it,
// and the run sheet shows the count and the positions.
class TCycleTestPage {
public:
    struct THost {
        std::function<TDeviceModel*()> deviceModel;
        // The window's timer of the exercise.
        std::function<void(bool run)> runTimer;
        std::function<void(bool dryZeroInUse)> setDryZeroInUse;
        // The numeric entry: title, value in and out; false when cancelled.
        std::function<bool(const std::string& title, double& value)> editValue;
        std::function<void(const std::string&)> debug;
    };

    // `pageControl` is the window's page control (the page is its tab
    // pgCycleTests).
    TCycleTestPage(Ui::PageCycleTests& page, QTabWidget& pageControl, THost host, TCycleTest::ClockSource clock,
                   std::unique_ptr<IUniformGenerator> random = nullptr);

    TCycleTest& Test() { return fTest; }
    void Tick() { fTest.Tick(); }
    // The GPIO box unchecked from elsewhere (the gate made active).
    void UncheckGpioOverride();
    // "Title (lo..hi)" of a setting's entry.
    std::string EntryTitle(TCycleSetting s) const;

private:
    TCycleTest::THost TestHost(const THost& host);
    void EditSetting(TCycleSetting s);
    void ShowSettings();
    void ShowState();
    void ShowCount(const TCycleTest::TView& v);
    void ShowPositions(const TCycleTest::TView& v);
    void InnerTabShown(int index);
    void PageShown(int index);

    Ui::PageCycleTests& fPage;
    QTabWidget& fPageControl;
    THost fHost;
    TCycleTest fTest;
    int fInnerTab = 0;
    int fShownPage = -1;
    QObject fContext;  // owns the connections
};

} // namespace orv
