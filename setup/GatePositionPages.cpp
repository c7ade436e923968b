#include "setup/GatePositionPages.h"

#include "device/DeviceModel.h"
#include "setup/MaxMinOpenings.h"
#include "ui/PageTable.h"

#include "ui_PageAlignPositionSensor.h"
#include "ui_PageDryZero.h"
#include "ui_PageMaxMinOpenings.h"

#include <QSignalBlocker>

namespace orv {

TGatePositionPages::TGatePositionPages(TPageRefs pages, TSetupHost host, TMaxMinOpenings& maxMin,
    std::function<void(int page)> showPage)
    : fPages(pages), fHost(std::move(host)), fShowPage(std::move(showPage)), fDryZero(fHost, maxMin)
{
    auto& dry = fPages.dryZero;
    QObject::connect(fPages.maxMin.bsSetDryCLosedPosition, &QPushButton::clicked, &fContext, [this] {
        fDryZero.Enter();
        fShowPage(pgDryZero);
    });
    QObject::connect(dry.bsSComboBoxSelectedMaterial, &QComboBox::currentIndexChanged, &fContext, [this](int sheet) {
        fDryZero.SetSheet(sheet);
        fPages.dryZero.bsLabelNewDryClosedPosition->setText(QString::fromStdString(fDryZero.Label()));
    });
    // Dragged, the slider only shows where it is; the gate follows when it
    // is let go. A step by key or by a touch beside the knob is a move of
    // its own and is sent at once, as the up-down's steps are.
    QSlider* slider = dry.bsSliderDryClosedPosition;
    QObject::connect(slider, &QSlider::valueChanged, &fContext, [this](int s) { DryPositionChanged(s); });
    QObject::connect(slider, &QSlider::sliderReleased, &fContext, [this, slider] {
        DryPositionChanged(slider->value());
        fDryZero.Command();
    });
    QObject::connect(slider, &QSlider::actionTriggered, &fContext, [this, slider](int action) {
        if (action == QAbstractSlider::SliderNoAction || action == QAbstractSlider::SliderMove)
            return;
        DryPositionChanged(slider->sliderPosition());
        fDryZero.Command();
    });
    dry.bsUpDownZeroPosition->setKeyboardTracking(false);
    QObject::connect(dry.bsUpDownZeroPosition, &QSpinBox::valueChanged, &fContext, [this](int s) {
        if (fSyncing)
            return;
        DryPositionChanged(s);
        fDryZero.Command();
    });
    QObject::connect(dry.bsButtonAcceptDryClosedPosition, &QPushButton::clicked, &fContext, [this] {
        fDryZero.Accept();
        fShowPage(pgMaxMinOpenings);
    });
    QObject::connect(dry.bsButtonCancelDryClosedPosition, &QPushButton::clicked, &fContext,
        [this] { fShowPage(pgMaxMinOpenings); });

    // clicked comes only from the installer (or the keypad's press), never
    // from the box showing what the board reports.
    QObject::connect(fPages.alignSensor.bsCheckBoxFeedbackPotsReversed, &QCheckBox::clicked, &fContext,
        [this](bool reversed) { FeedbackPotsReversed(reversed); });
}

void TGatePositionPages::DryPositionChanged(int s)
{
    if (fSyncing)
        return;
    fSyncing = true;
    fDryZero.Change(s);
    auto& dry = fPages.dryZero;
    dry.bsSliderDryClosedPosition->setValue(s);
    dry.bsUpDownZeroPosition->setValue(s);
    dry.bsLabelNewDryClosedPosition->setText(QString::fromStdString(fDryZero.Label()));
    fSyncing = false;
}

void TGatePositionPages::PageShown(int page)
{
    if (page == pgDryZero) {
        PrepareDryZero();
    } else if (page == pgAlignPositionSensor) {
        // The box shows the direction the board reports (its answer comes
        // with the board's status reports).
        if (TDeviceModel* model = fHost.deviceModel ? fHost.deviceModel() : nullptr)
            model->RequestFeedbackPotDirection();
    }
}

void TGatePositionPages::PrepareDryZero()
{
    auto& dry = fPages.dryZero;
    {
        const QSignalBlocker quietSlider(dry.bsSliderDryClosedPosition);
        const QSignalBlocker quietUpDown(dry.bsUpDownZeroPosition);
        dry.bsSliderDryClosedPosition->setRange(0, TDryZero::kSliderTop);
        dry.bsUpDownZeroPosition->setRange(0, TDryZero::kSliderTop);
    }
    fDryZero.SetSheet(dry.bsSComboBoxSelectedMaterial->currentIndex());
    // Shown where the gate is; nothing is sent until the installer moves it.
    DryPositionChanged(fDryZero.StartPosition());
}

void TGatePositionPages::FeedbackPotsReversed(bool reversed)
{
    if (TDeviceModel* model = fHost.deviceModel ? fHost.deviceModel() : nullptr)
        ChangeFeedbackPotDirection(*model, reversed);
}

} // namespace orv
