/*
 * Runs one modal numeric entry. Plain text is split from its unit suffix, while list text passes
 * unchanged. The dialog opens on the editor the preference picks for the kind, and that preference
 * is updated from whatever editor the dialog closed on. The answer is filled only when the dialog
 * is accepted and its model closed with Ok. TKeyHold then swallows keys aimed at the owner for
 * kCloseLockoutMs, using an application-wide event filter that removes itself at the first key
 * event after the hold ends.
 */
#include "ui/NumericEntry.h"

#include "nav/GPSClock.h"
#include "store/Format.h"
#include "ui/DlgNumEdit.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

#include <memory>

namespace orv {

namespace {

int64_t ClockMs()
{
    const TGPSClock& clock = TGPSClock::Instance();
    // Integer division, so a partial millisecond is dropped.
    return clock.Ticks() / clock.TicksPerMs();
}

} // namespace

TKeyHold::TKeyHold(QWidget* window) : fWindow(window), fLockout(&ClockMs) {}

TKeyHold::~TKeyHold()
{
    if (fFiltering && qApp)
        qApp->removeEventFilter(this);
}

void TKeyHold::HoldFor(int ms)
{
    fLockout.HoldFor(ms);
    // fFiltering keeps repeated holds from installing the filter twice.
    if (!fFiltering && qApp) {
        qApp->installEventFilter(this);
        fFiltering = true;
    }
}

bool TKeyHold::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease)
        return false;
    // Only key events can end the hold, so the filter stays installed until the first key arrives
    // after it runs out.
    if (!fLockout.Held()) {
        qApp->removeEventFilter(this);
        fFiltering = false;
        return false;
    }
    auto* w = qobject_cast<QWidget*>(watched);
    // Only keys for the owner or its children are swallowed; a null QPointer swallows nothing.
    return w && fWindow && (w == fWindow || fWindow->isAncestorOf(w));
}

TNumericEntry::TNumericEntry(QWidget* owner, std::function<void()> afterClose)
    : fOwner(owner), fAfterClose(std::move(afterClose)), fHold(owner)
{
}

TEntryAnswer TNumericEntry::Run(const TEntryRequest& request, TEditorPreference& preference)
{
    TEntryAnswer answer;
    std::string text = request.text;
    // List text stays whole because the spinner matches items by equality, so the suffix stays
    // empty.
    if (!request.list) {
        const TEntryText prepared = PrepareEntryText(request.text, request.step, request.minimumWholeDigits);
        text = prepared.number;
        answer.suffix = prepared.suffix;
    }
    const std::string units = request.units.empty() ? Trim(answer.suffix) : request.units;
    // The dialog may outlive nothing of the caller's: it is made and freed here.
    auto dialog = std::make_unique<TDlgNumEdit>(fOwner);
    dialog->move(fOwner ? fOwner->mapToGlobal(QPoint(5, 5)) : QPoint(5, 5));
    dialog->SetUp(request.title, units, request.step, text, request.list, preference.EditorFor(request.kind));
    const int code = dialog->exec();
    // Remembered even on cancel.
    preference.Remember(request.kind, dialog->EditorShown());
    if (code == QDialog::Accepted && dialog->Model().Closed() == TEntryClose::Ok) {
        answer.ok = true;
        answer.result = dialog->ResultText();
    }
    dialog.reset();
    if (fOwner) {
        fOwner->raise();
        fOwner->activateWindow();
    }
    if (fAfterClose)
        fAfterClose();
    // Started last, so the hold counts from after the dialog is gone.
    fHold.HoldFor(kCloseLockoutMs);
    return answer;
}

} // namespace orv
