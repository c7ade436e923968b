#pragma once
#include "setup/GatePositions.h"
#include "setup/SetupHost.h"

#include <QObject>

#include <functional>

namespace Ui {
class PageAlignPositionSensor;
class PageDryZero;
class PageMaxMinOpenings;
} // namespace Ui

namespace orv {

class TMaxMinOpenings;

// The gate positions set on the procedure pages: the dry closed position
// page reached from the opening search, and the feedback-pot direction on
// the sensor alignment page.
class TGatePositionPages {
public:
    struct TPageRefs {
        Ui::PageMaxMinOpenings& maxMin;
        Ui::PageDryZero& dryZero;
        Ui::PageAlignPositionSensor& alignSensor;
    };

    TGatePositionPages(TPageRefs pages, TSetupHost host, TMaxMinOpenings& maxMin,
        std::function<void(int page)> showPage);

    TDryZero& DryZero() { return fDryZero; }
    // The page-show preparation of "Dry Zero" and "Align Position Sensor".
    void PageShown(int page);
    // "Feedback Pots Reversed" ticked or cleared by the installer.
    void FeedbackPotsReversed(bool reversed);

private:
    void PrepareDryZero();
    // The slider or the up-down moved: both show it, and the label the dry
    // zero it gives.
    void DryPositionChanged(int s);

    TPageRefs fPages;
    TSetupHost fHost;
    std::function<void(int)> fShowPage;
    TDryZero fDryZero;
    bool fSyncing = false;
    QObject fContext; // owns the connections
};

} // namespace orv
