/*
 * Wires the page's check boxes and buttons to the PWM search and mirrors its result lines into the
 * page's list. The check boxes are read once here and again on each toggle, so the search holds
 * their state when a run starts.
 */
#include "setup/TunePwmPage.h"

#include "ui_PageTunePWM.h"

#include <QCheckBox>
#include <QListWidget>
#include <QPushButton>

namespace orv {

TTunePwmPage::TTunePwmPage(Ui::PageTunePWM& page, TSetupHost& host, int pageIndex)
    : fPage(page), fTune(host, pageIndex)
{
    fTune.SetListChanged([this] { ShowLines(); });
    fTune.SetSmallStep(fPage.bsCheckRadioSmallStep->isChecked());
    fTune.SetForward(fPage.bsCheckRadioForward->isChecked());
    // Each connection uses fContext as its context, so it is dropped together with this page.
    QObject::connect(fPage.bsCheckRadioSmallStep, &QCheckBox::toggled, &fContext,
        [this](bool on) { fTune.SetSmallStep(on); });
    QObject::connect(fPage.bsCheckRadioForward, &QCheckBox::toggled, &fContext,
        [this](bool on) { fTune.SetForward(on); });
    QObject::connect(fPage.bsButtonStartAutoPWM, &QPushButton::clicked, &fContext, [this] {
        fTune.Start(fPage.bsSkinEditMinProportion->text().toStdString(),
            fPage.bsSkinEditMaxProportion->text().toStdString(), fPage.bsEditDigitalStepSize->text().toStdString());
    });
    QObject::connect(fPage.bsButtonCancelAutoPWM, &QPushButton::clicked, &fContext, [this] { fTune.Cancel(); });
}

// Rebuilds the whole list on every change and scrolls to the newest line.
void TTunePwmPage::ShowLines()
{
    QListWidget* list = fPage.bsSkinListBoxPWM;
    QStringList lines;
    for (const auto& line : fTune.Lines())
        lines << QString::fromStdString(line);
    list->clear();
    list->addItems(lines);
    list->scrollToBottom();
}

} // namespace orv
