/*
 * Drives the three calibration pages of the setup screen. The constructor wires buttons, spin
 * boxes and gauges, and installs a mouse filter so that clicking a gauge sets its value. Enter
 * remembers the visible tabs and page and switches to the calibration tabs; CancelTestPoint
 * returns to what was remembered, and Abandon returns to the service tabs. PageShown prepares a
 * page when the host shows it. Gauges and spin boxes are kept in step, with the percent text
 * always shown for the value the gauge actually holds.
 */
#include "setup/CalibrationPages.h"

#include "device/DeviceModel.h"
#include "setup/SetupHost.h"
#include "ui/CockpitStyle.h"
#include "ui/PageTable.h"

#include "ui_PageConfiguration.h"
#include "ui_PageEditCalibrations.h"
#include "ui_PageStartCalCurve.h"
#include "ui_PageTestCalPoint.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPalette>

namespace orv {

// A left press on a range gauge picks the value under it.
class TCalibrationPages::TGaugePress : public QObject {
public:
    explicit TGaugePress(TCalibrationPages& pages) : fPages(pages) {}
    // Left presses are consumed so the progress bar never sees them; other events pass through.
    // The cast assumes the filter is installed only on the two opening gauges.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonPress) {
            auto* press = static_cast<QMouseEvent*>(event);
            if (press->button() == Qt::LeftButton) {
                fPages.GaugePressed(static_cast<QProgressBar*>(watched), int(press->position().x()));
                return true;
            }
        }
        return false;
    }

private:
    TCalibrationPages& fPages;
};

namespace {

const TCalRange& RangeOf(const Ui::PageStartCalCurve& page, const QProgressBar* gauge)
{
    // Any gauge other than the maximum-opening gauge gets the minimum-opening range.
    return gauge == page.bsGaugeCalibrationMaxOpening ? kMaxCalOpeningRange : kMinCalOpeningRange;
}

} // namespace

TCalibrationPages::TCalibrationPages(TPageRefs pages, TCalibrationHost host)
    : fPages(pages), fHost(std::move(host)), fReturnTabs(kServiceTabMask), fReturnPage(pgConfiguration)
{
    auto& start = fPages.startCalCurve;
    // fContext is the context object of every connection, so the connections end when these pages
    // are destroyed.
    QObject::connect(fPages.configuration.bsButtonEditCalibrations, &QPushButton::clicked, &fContext,
        [this] { Enter(); });
    QObject::connect(fPages.editCalibrations.bsButtonAbandonCalibration, &QPushButton::clicked, &fContext,
        [this] { Abandon(); });
    QObject::connect(start.bsButtonAbandonCalCurve, &QPushButton::clicked, &fContext, [this] { Abandon(); });
    QObject::connect(fPages.testCalPoint.bsButtonCancelCalTestPoint, &QPushButton::clicked, &fContext,
        [this] { CancelTestPoint(); });
    QObject::connect(start.bsCheckBoxDryMaterial, &QCheckBox::toggled, &fContext, [this](bool dry) {
        fPages.startCalCurve.bsLabelAmountDropped1->setText(QString::fromStdString(AmountDroppedCaption(dry)));
    });
    QObject::connect(start.bsUpDownMaxCalOpening, &QSpinBox::valueChanged, &fContext,
        [this](int v) { ShowGauge(fPages.startCalCurve.bsGaugeCalibrationMaxOpening, v); });
    QObject::connect(start.bsUpDownMinCalOpening, &QSpinBox::valueChanged, &fContext,
        [this](int v) { ShowGauge(fPages.startCalCurve.bsGaugeCalibrationMinOpening, v); });
    fGaugePress = std::make_unique<TGaugePress>(*this);
    for (QProgressBar* gauge : {start.bsGaugeCalibrationMaxOpening, start.bsGaugeCalibrationMinOpening}) {
        gauge->installEventFilter(fGaugePress.get());
        // Sets the percent text of each gauge at once, before any spin box has changed.
        ShowGauge(gauge, gauge->value());
    }
    start.bsLabelAmountDropped1->setText(
        QString::fromStdString(AmountDroppedCaption(start.bsCheckBoxDryMaterial->isChecked())));

    // The capture steps are not built: their buttons are shown but cannot
    // be pressed, so nothing looks as if it did something.
    for (QPushButton* inert : {fPages.editCalibrations.bsButtonAddNewCalibration,
             fPages.editCalibrations.bsButtonSaveCalibrationEdits, start.bsButtonSaveCalibration,
             start.bsButtonTestMinGateTime, start.bsButtonTestMaxGateTime,
             fPages.testCalPoint.bsButtonAddNewPercentOpening, fPages.testCalPoint.bsButtonReTestSelected,
             fPages.testCalPoint.bsButtonStartCalibrationTestDump, fPages.testCalPoint.bsButtonAcceptCalibrationPoint})
        inert->setEnabled(false);
}

TCalibrationPages::~TCalibrationPages() = default;

void TCalibrationPages::OpenList(const std::string& path)
{
    fList.Open(path);
    QStringList names;
    for (const std::string& name : fList.Names())
        names << QString::fromStdString(name);
    QComboBox* selection = fPages.editCalibrations.bsComboBoxSelCalibrations;
    selection->clear();
    selection->addItems(names);
    QComboBox* calibrations = fPages.startCalCurve.bsComboBoxCalibrations;
    calibrations->clear();
    // Copies from the selection box so both boxes list the same names in the same order.
    for (int i = 0; i < selection->count(); ++i)
        calibrations->addItem(selection->itemText(i));
}

void TCalibrationPages::Enter()
{
    // When the host does not provide a callback, the return point falls back to the service tabs
    // and the configuration page.
    fReturnTabs = fHost.visibleTabs ? fHost.visibleTabs() : kServiceTabMask;
    fReturnPage = fHost.shownPage ? fHost.shownPage() : pgConfiguration;
    if (fHost.showTabs)
        fHost.showTabs(kCalibrationTabMask, pgEditCalibrations);
}

void TCalibrationPages::CancelTestPoint()
{
    if (fHost.showTabs)
        fHost.showTabs(fReturnTabs, fReturnPage);
}

void TCalibrationPages::Abandon()
{
    // Resets the remembered return point as well, so a later CancelTestPoint also goes back to
    // configuration.
    fReturnTabs = kServiceTabMask;
    fReturnPage = pgConfiguration;
    if (fHost.showTabs)
        fHost.showTabs(fReturnTabs, fReturnPage);
}

void TCalibrationPages::PageShown(int page)
{
    if (page == pgStartCalCurve)
        PrepareStartCalCurve();
    else if (page == pgTestCalPoint)
        PrepareTestCalPoint();
}

void TCalibrationPages::ShowGauge(QProgressBar* gauge, int value)
{
    gauge->setValue(value);
    const TCalRange& range = RangeOf(fPages.startCalCurve, gauge);
    // Reads the value back from the gauge, because QProgressBar ignores a value outside its range;
    // the text then matches what the gauge holds.
    gauge->setFormat(QString::fromStdString(CalGaugeText(range, gauge->value(), gauge->maximum())));
}

void TCalibrationPages::GaugePressed(QProgressBar* gauge, int x)
{
    const int value = CalGaugeClickValue(gauge->minimum(), gauge->maximum(), x, gauge->width());
    ShowGauge(gauge, value);
    auto& start = fPages.startCalCurve;
    QSpinBox* upDown =
        gauge == start.bsGaugeCalibrationMaxOpening ? start.bsUpDownMaxCalOpening : start.bsUpDownMinCalOpening;
    // The spin box clamps the value to its own range. If the value changes, its valueChanged
    // signal calls ShowGauge again with the same value.
    upDown->setValue(value);
}

void TCalibrationPages::PrepareStartCalCurve()
{
    // The curve is taken from a closed gate.
    if (TDeviceModel* model = fHost.deviceModel ? fHost.deviceModel() : nullptr) {
        const int board = model->FirstBoard();
        // Without a primaryMode callback, mode 1 is used.
        const int mode = fHost.primaryMode ? fHost.primaryMode() : 1;
        model->setPos(board, ClosedPosition(mode, model->ZeroPosition(board), model->DryZeroPosition(board)));
        // The position is set first and then sent, so the board receives the closed position.
        model->SendControl(board);
    }
    auto& start = fPages.startCalCurve;
    for (auto [gauge, upDown] : {std::pair{start.bsGaugeCalibrationMaxOpening, start.bsUpDownMaxCalOpening},
             std::pair{start.bsGaugeCalibrationMinOpening, start.bsUpDownMinCalOpening}}) {
        // The range is set before the value so the gauge value is not clamped to an old spin
        // range. The resulting valueChanged signal refreshes the gauge text.
        upDown->setRange(gauge->minimum(), gauge->maximum());
        upDown->setValue(gauge->value());
    }
}

void TCalibrationPages::PrepareTestCalPoint()
{
    QTextEdit* box = fPages.testCalPoint.bsRichEditCalPointMessages;
    box->clear();
    const uint32_t bgr = kSetupYellow;
    // kSetupYellow is stored blue-green-red: the low byte is red, then green, then blue.
    SetGroundColour(box, QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF)));
    QStringList lines;
    for (const std::string& line : TestCalPointInstructions())
        lines << QString::fromStdString(line);
    box->setPlainText(lines.join(QLatin1Char('\n')));
    // Each time the page is shown, Accept is disabled again.
    fPages.testCalPoint.bsButtonAcceptCalibrationPoint->setEnabled(false);
}

} // namespace orv
