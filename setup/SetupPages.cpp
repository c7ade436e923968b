/*
 * Wires the configuration, max/min openings and sensor alignment pages to TMaxMinOpenings, TReZero
 * and TTunePwmPage, and adds two direct gate controls, Pulse and DirectPosition. All three
 * procedures share the one TSetupHost copy held here, and Running keeps the direct controls from
 * commanding the gate while a procedure owns it.
 */
#include "setup/SetupPages.h"

#include "device/DeviceModel.h"
#include "ui/CockpitStyle.h"
#include "ui/PageTable.h"

#include "ui_PageAlignPositionSensor.h"
#include "ui_PageConfiguration.h"
#include "ui_PageMaxMinOpenings.h"

#include <QColor>
#include <QPalette>
#include <QSlider>

namespace orv {

namespace {

// 0x00BBGGRR, as the message boxes' colours are kept.
QColor BoxColour(uint32_t bgr)
{
    // Example: kSetupYellow 0x00FFFF gives red 255, green 255, blue 0.
    return QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF));
}

} // namespace

TSetupPages::TSetupPages(TPageRefs pages, TSetupHost host, std::function<void(int page)> showPage)
    : fPages(pages), fHost(std::move(host)), fShowPage(std::move(showPage)), fMaxMin(fHost, pgMaxMinOpenings),
      fReZero(fHost, pgAlignPositionSensor), fTunePwm(pages.tunePwm, fHost, pgTunePWM)
{
    fMaxMin.SetViewChanged([this] { ShowMaxMin(); });
    // Leaving the max/min procedure returns to the configuration page.
    fMaxMin.SetLeave([this] { fShowPage(pgConfiguration); });

    QObject::connect(fPages.configuration.bsButtonCalibrateOpenings, &QPushButton::clicked, &fContext, [this] {
        // Open runs before the page is shown, so the page appears with the procedure's fresh
        // state.
        fMaxMin.Open();
        fShowPage(pgMaxMinOpenings);
    });
    QObject::connect(fPages.maxMin.bsButtonTestAndSetMaxAndMinOpenings, &QPushButton::clicked, &fContext,
        [this] { fMaxMin.Start(); });
    QObject::connect(fPages.maxMin.bsButtonAcceptMaxMinOpenings, &QPushButton::clicked, &fContext,
        [this] { fMaxMin.Accept(); });
    QObject::connect(fPages.maxMin.bsButtonCancelAutoMaxMin, &QPushButton::clicked, &fContext,
        [this] { fMaxMin.Cancel(); });
    QObject::connect(fPages.alignSensor.bsButtonDetectSealedPosition, &QPushButton::clicked, &fContext,
        [this] { fReZero.Start(); });
    QObject::connect(fPages.alignSensor.ButtonDoPulse, &QPushButton::clicked, &fContext, [this] { Pulse(); });
    QSlider* direct = fPages.alignSensor.bsSliderPositionControl2;
    // The label follows the slider while it is dragged, but the board is commanded only on
    // release, once per drag.
    QObject::connect(direct, &QSlider::valueChanged, &fContext,
        [this](int v) { fPages.alignSensor.bsLabelDirControlPos2->setText(QString::number(v)); });
    QObject::connect(direct, &QSlider::sliderReleased, &fContext, [this, direct] { DirectPosition(direct->value()); });
    // Fills the max/min page once, before any view change is reported.
    ShowMaxMin();
}

void TSetupPages::ShowMaxMin()
{
    const TMaxMinOpenings::TView& v = fMaxMin.View();
    auto& p = fPages.maxMin;
    QStringList lines;
    for (const auto& line : v.lines)
        lines << QString::fromStdString(line);
    p.bsRichEditMaxMin->setPlainText(lines.join(QLatin1Char('\n')));
    SetGroundColour(p.bsRichEditMaxMin, BoxColour(v.colour));
    p.bsButtonTestAndSetMaxAndMinOpenings->setEnabled(v.startEnabled);
    p.bsButtonAcceptMaxMinOpenings->setVisible(v.acceptVisible);
    p.bsButtonCancelAutoMaxMin->setEnabled(v.cancelEnabled);
    p.bsSetDryCLosedPosition->setEnabled(v.dryClosedEnabled);
}

void TSetupPages::Pulse()
{
    TDeviceModel* model = fHost.deviceModel ? fHost.deviceModel() : nullptr;
    if (!model || Running())
        return;
    // running is local, so the scope always enters; it reports procedureRunning(true) for the
    // pulse and false again on every return.
    bool running = false;
    TProcedureScope scope(running, fHost);
    model->setPos(0, 760);
    model->SendControl(0);
    if (fHost.wait)
        fHost.wait(200);
    // During the wait the host may start ending or lose the model; then the closing command is
    // skipped.
    if (!fHost.deviceModel || !fHost.deviceModel() || (fHost.mustEnd && fHost.mustEnd()))
        return;
    model->setPos(0, 330);
    model->SendControl(0);
}

void TSetupPages::DirectPosition(int position)
{
    TDeviceModel* model = fHost.deviceModel ? fHost.deviceModel() : nullptr;
    if (!model || Running())
        return;
    const int board = model->FirstBoard();
    // Releasing the slider at the position already commanded sends nothing.
    if (position == model->CommandedPosition(board))
        return;
    model->setPos(board, position);
    model->SendControl(board);
}

} // namespace orv
