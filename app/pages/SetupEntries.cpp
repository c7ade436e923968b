/*
 * Turns a released touch on a registered line edit into a call to the numeric entry. The entry
 * starts from the edit's current number, and a confirmed result is written back as text. Only
 * enabled edits react, and the edit does not receive that release.
 */
#include "app/pages/SetupEntries.h"

#include "store/Format.h"

#include <QEvent>
#include <QLineEdit>

namespace orv {

TSetupEntries::TSetupEntries(Entry entry, QObject* parent) : QObject(parent), fEntry(std::move(entry)) {}

void TSetupEntries::Add(QLineEdit* edit, const char* title)
{
    if (!edit)
        return;
    fEdits.emplace_back(edit, title);
    edit->installEventFilter(this);
}

bool TSetupEntries::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::MouseButtonRelease)
        return false;
    for (const auto& [edit, title] : fEdits) {
        if (edit == watched && edit->isEnabled()) {
            Enter(edit, title);
            return true;
        }
    }
    return false;
}

void TSetupEntries::Enter(QLineEdit* edit, const std::string& title)
{
    // A second touch while the entry is open belongs to nobody.
    if (fOpen || !fEntry)
        return;
    fOpen = true;
    double value = 0;
    // Text that does not parse, or a negative number, starts the entry at 0; "-2" starts at 0.
    if (!TryStrToFloat(edit->text().toStdString(), value) || value < 0)
        value = 0;
    bool ok = false;
    try {
        ok = fEntry(title, value);
    } catch (...) {
        ok = false; // the entry's own trouble leaves the edit as it was
    }
    fOpen = false;
    // When the entry is cancelled or throws, the edit keeps its old text.
    if (ok)
        edit->setText(QString::fromStdString(FloatToStr(value)));
}

} // namespace orv
