#pragma once
#include "setup/CalibrationCurve.h"

#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class QProgressBar;
class QSpinBox;

namespace Ui {
class PageConfiguration;
class PageEditCalibrations;
class PageStartCalCurve;
class PageTestCalPoint;
} // namespace Ui

namespace orv {

class TDeviceModel;

// What the calibration pages take from the main window.
struct TCalibrationHost {
    std::function<TDeviceModel*()> deviceModel;
    std::function<int()> primaryMode;
    // The tabs offered now (bit i for page i) and the page shown.
    std::function<uint32_t()> visibleTabs;
    std::function<int()> shownPage;
    // Offers exactly the tabs of `mask` and shows `page`.
    std::function<void(uint32_t mask, int page)> showTabs;
};

// The calibration pages: the list of stored calibrations, the range of a
// new curve on "Start Cal Curve" and the drop instructions of "Test Cal
// Point", entered from the configuration page and left by "Abandon
// Calibration" or "Cancel Testing Calibration Point". The capture itself
// (timing test drops, entering amounts, saving a curve) is not built: its
// buttons stay disabled.
class TCalibrationPages {
public:
    struct TPageRefs {
        Ui::PageConfiguration& configuration;
        Ui::PageEditCalibrations& editCalibrations;
        Ui::PageStartCalCurve& startCalCurve;
        Ui::PageTestCalPoint& testCalPoint;
    };

    TCalibrationPages(TPageRefs pages, TCalibrationHost host);
    ~TCalibrationPages();
    TCalibrationPages(const TCalibrationPages&) = delete;
    TCalibrationPages& operator=(const TCalibrationPages&) = delete;

    // Start-up: reads the list once and fills both calibration combos.
    void OpenList(const std::string& path);
    const TCalibrationList& List() const { return fList; }

    // The configuration page's way in: the calibration tabs only, from
    // "Edit Calibrations"; the tabs and page left are where a cancel returns.
    void Enter();
    // The page-show preparation of the calibration pages.
    void PageShown(int page);
    // "Cancel Testing Calibration Point".
    void CancelTestPoint();
    // "Abandon Calibration": the service tabs and the configuration page,
    // which become the return point.
    void Abandon();

    // A left press at x on a range gauge.
    void GaugePressed(QProgressBar* gauge, int x);

private:
    class TGaugePress;
    void ShowGauge(QProgressBar* gauge, int value);
    void PrepareStartCalCurve();
    void PrepareTestCalPoint();

    TPageRefs fPages;
    TCalibrationHost fHost;
    TCalibrationList fList;
    uint32_t fReturnTabs;
    int fReturnPage;
    QObject fContext; // owns the connections
    std::unique_ptr<TGaugePress> fGaugePress;
};

} // namespace orv
