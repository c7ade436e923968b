#pragma once
#include "setup/TunePwm.h"

#include <QObject>

namespace Ui {
class PageTunePWM;
} // namespace Ui

namespace orv {

// The "Tune PWM" page: its edits, check boxes and buttons drive the PWM
// search, and its list shows the search's lines as they come.
class TTunePwmPage {
public:
    TTunePwmPage(Ui::PageTunePWM& page, TSetupHost& host, int pageIndex);

    TTunePwm& Procedure() { return fTune; }
    bool Running() const { return fTune.Running(); }

private:
    void ShowLines();

    Ui::PageTunePWM& fPage;
    TTunePwm fTune;
    QObject fContext; // owns the connections
};

} // namespace orv
