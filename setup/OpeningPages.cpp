/*
 * Connects the opening-distance calibration and the manual dial matching to their two Qt pages.
 * Button clicks and edits go to TOpeningCalibration and TDialMatching, and ShowCalibration and
 * ShowDial copy their state back into the labels, the combo box and the plot. PageChanged is where
 * the work is reset: leaving a page drops that object's working state and showing one starts it
 * afresh, so the main window must call it on every page switch.
 */
#include "setup/OpeningPages.h"

#include "setup/OpeningPlot.h"
#include "ui/CockpitStyle.h"
#include "ui/PageTable.h"
#include "ui/UnitFormat.h"

#include "ui_PageCalibrateOpeningDistance.h"
#include "ui_PageMatchManualDial.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace orv {

TOpeningPages::TOpeningPages(TPageRefs pages, TGateTableHost host, std::function<void(int page)> showPage)
    : fPages(pages), fHost(std::move(host)), fShowPage(std::move(showPage)), fCalibration(fHost), fDial(fHost)
{
    auto& cal = fPages.calibration;
    // The layout fills the paint panel edge to edge with the plot, which is created as the panel's
    // child.
    auto* layout = new QVBoxLayout(cal.bsPaintPanelRelativeOpening);
    layout->setContentsMargins(0, 0, 0, 0);
    fPlot = new TOpeningPlot(cal.bsPaintPanelRelativeOpening);
    layout->addWidget(fPlot);
    cal.bsButtonAcceptPrediction->setEnabled(false);

    // The calibration reports its own view changes, which are redrawn here; unlike the dial
    // handlers below, the calibration handlers do not call ShowCalibration themselves.
    fCalibration.SetViewChanged([this] { ShowCalibration(); });
    // Every connection uses fContext as its context, so all of them are cut when fContext is
    // destroyed; as the last member it is destroyed first, before the objects the lambdas use.
    QObject::connect(cal.bsButtonChangePrediction, &QPushButton::clicked, &fContext,
        [this] { fCalibration.ChangePrediction(fPages.calibration.EditActualOpeningInches->text().toStdString()); });
    QObject::connect(cal.bsButtonAcceptPrediction, &QPushButton::clicked, &fContext, [this] { fCalibration.Accept(); });
    QObject::connect(cal.EditActualOpeningInches, &QLineEdit::textChanged, &fContext,
        [this] { fCalibration.ActualEdited(); });

    auto& dial = fPages.dial;
    QObject::connect(dial.bsButtonSetMatchingPercent, &QPushButton::clicked, &fContext, [this] {
        fDial.SetMatching(fPages.dial.bsComboBoxManualDialSelection->currentIndex());
        ShowDial();
    });
    QObject::connect(dial.bsButtonSaveDialChanges, &QPushButton::clicked, &fContext, [this] {
        const bool saved = fDial.Save();
        ShowDial();
        // Only a successful save leaves for the mode selection; after a failed one the page stays,
        // with the matches shown again.
        if (saved)
            fShowPage(pgSelectPrimaryMode);
    });
}

void TOpeningPages::PageChanged(int previous, int shown)
{
    // A switch to the same page keeps the working state as it is.
    if (previous == shown)
        return;
    if (previous == pgCalibrateOpeningDistance) {
        fCalibration.Leave();
        ShowCalibration();
    }
    if (previous == pgMatchManualDial) {
        fDial.Reset();
        ShowDial();
    }
    if (shown == pgCalibrateOpeningDistance) {
        fPages.calibration.LabelOpeningUnit->setText(
            QString::fromStdString(fHost.units ? OpeningDistanceUnitLabel(fHost.units()) : std::string("cm")));
        fCalibration.Show();
    }
    if (shown == pgMatchManualDial) {
        QComboBox* combo = fPages.dial.bsComboBoxManualDialSelection;
        combo->clear();
        // The combo lists the kDials dial values in index order as whole numbers, so its current
        // index is the dial index that SetMatching takes.
        for (int i = 0; i < TDialMatching::kDials; ++i)
            combo->addItem(QString::number(static_cast<int>(TDialMatching::DialValue(i))));
        combo->setCurrentIndex(0);
        fDial.Reset();
        ShowDial();
    }
}

void TOpeningPages::ShowOpeningText(int page, const std::string& text)
{
    // The calibration page shows each point's own prediction, not the gate's.
    if (page == pgMatchManualDial)
        fPages.dial.bsLabelCalculatedOpening->setText(QString::fromStdString(text));
}

void TOpeningPages::ShowCalibration()
{
    const TOpeningCalibration::TView& v = fCalibration.View();
    auto& cal = fPages.calibration;
    const QString percent = QString::fromStdString(std::to_string(v.percent) + " %");
    // The old label is compared before it is replaced, so a move to another point (e.g. "40 %" to
    // "50 %") clears the measurement typed for the old one, while a redraw at the same point keeps
    // it.
    if (cal.LabelOpeningCalPercent->text() != percent)
        cal.EditActualOpeningInches->clear(); // a new point: nothing measured there yet
    cal.LabelOpeningCalPercent->setText(percent);
    std::string predicted = "None Set";
    // The prediction is shown only when there is one and a units callback to format it; otherwise
    // "None Set".
    if (v.predicted && fHost.units)
        predicted = FormatGateOpening(*v.predicted, fHost.units());
    cal.LabelPredictedOpeningValue->setText(QString::fromStdString(predicted));
    cal.LabelOpeningCalStatus->setText(QString::fromStdString(v.status));
    cal.bsButtonAcceptPrediction->setEnabled(v.acceptEnabled);
    // Yellow marks an actual value the calibration refused.
    SetGroundColour(cal.EditActualOpeningInches, v.actualRefused ? QColor(Qt::yellow) : QColor(Qt::white));

    std::vector<TOpeningPlot::TPoint> points;
    for (const auto& p : fCalibration.Table())
        points.push_back({p.X, p.Y});
    fPlot->SetPoints(std::move(points), fCalibration.Index());
}

void TOpeningPages::ShowDial()
{
    QStringList entries;
    const auto& distances = fDial.Distances();
    for (int i = 0; i < TDialMatching::kDials; ++i) {
        // The negated test also skips NaN, because any comparison with NaN is false, so only dials
        // with a distance of 0 or more are listed.
        if (!(distances[size_t(i)] >= 0))
            continue;
        const std::string distance = fHost.units ? FormatGateOpening(distances[size_t(i)], fHost.units())
                                                 : std::to_string(distances[size_t(i)] * 100) + " cm";
        entries << QString::fromStdString(std::to_string(static_cast<int>(TDialMatching::DialValue(i))) + ": " + distance);
    }
    fPages.dial.LabelDialMatches->setText(entries.join(QStringLiteral(", ")));
}

} // namespace orv
