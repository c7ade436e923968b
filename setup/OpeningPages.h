#pragma once
#include "setup/DialMatching.h"
#include "setup/GateTableHost.h"
#include "setup/OpeningCalibration.h"

#include <QObject>

#include <functional>
#include <string>

namespace Ui {
class PageCalibrateOpeningDistance;
class PageMatchManualDial;
} // namespace Ui

namespace orv {

class TOpeningPlot;

// "Calibrate Opening Distance" and "Match Manual Dial" wired to their pages.
class TOpeningPages {
public:
    struct TPageRefs {
        Ui::PageCalibrateOpeningDistance& calibration;
        Ui::PageMatchManualDial& dial;
    };

    // `showPage` shows a page (a saved dial table goes back to the mode selection).
    TOpeningPages(TPageRefs pages, TGateTableHost host, std::function<void(int page)> showPage);

    TOpeningCalibration& Calibration() { return fCalibration; }
    TDialMatching& Dial() { return fDial; }

    // Another page is shown: a page left abandons its working table, and
    // one of these two pages shown starts afresh.
    void PageChanged(int previous, int shown);
    // The predicted-opening text of the gate as it stands, for the dial page.
    void ShowOpeningText(int page, const std::string& text);

private:
    void ShowCalibration();
    void ShowDial();

    TPageRefs fPages;
    TGateTableHost fHost;
    std::function<void(int)> fShowPage;
    TOpeningCalibration fCalibration;
    TDialMatching fDial;
    TOpeningPlot* fPlot = nullptr;
    QObject fContext; // owns the connections
};

} // namespace orv
