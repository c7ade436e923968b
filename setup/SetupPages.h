#pragma once
#include "setup/MaxMinOpenings.h"
#include "setup/ReZero.h"
#include "setup/SetupHost.h"
#include "setup/TunePwmPage.h"

#include <QObject>

#include <functional>
#include <memory>

namespace Ui {
class PageAlignPositionSensor;
class PageConfiguration;
class PageMaxMinOpenings;
class PageTunePWM;
} // namespace Ui

namespace orv {

// The set-up procedures wired to their pages: the buttons start, accept and
// cancel them, and the pages show what they report.
class TSetupPages {
public:
    struct TPageRefs {
        Ui::PageConfiguration& configuration;
        Ui::PageMaxMinOpenings& maxMin;
        Ui::PageAlignPositionSensor& alignSensor;
        Ui::PageTunePWM& tunePwm;
    };

    // `showPage` shows a page (the procedure pages are reached only this way).
    TSetupPages(TPageRefs pages, TSetupHost host, std::function<void(int page)> showPage);

    TMaxMinOpenings& MaxMin() { return fMaxMin; }
    TReZero& ReZero() { return fReZero; }
    TTunePwm& TunePwm() { return fTunePwm.Procedure(); }
    // True while any procedure owns the gate.
    bool Running() const { return fMaxMin.Running() || fReZero.Running() || fTunePwm.Running(); }

    // "Pulse" on the alignment page: a quick open and close of board 0.
    void Pulse();
    // The alignment page's direct position control, let go at `position`:
    // the board is sent there unless it is already commanded there or a
    // procedure owns the gate.
    void DirectPosition(int position);

private:
    void ShowMaxMin();

    TPageRefs fPages;
    TSetupHost fHost;
    std::function<void(int)> fShowPage;
    TMaxMinOpenings fMaxMin;
    TReZero fReZero;
    TTunePwmPage fTunePwm;
    QObject fContext;  // owns the connections
};

} // namespace orv
