/*
 * Connects the controller-settings widgets of the configuration page to a TControllerSettings
 * object, which drives the page and is also fed back by it. The constructor maps each setting key
 * to its caption, edit and read-back row, wires the save and Left/Right buttons and installs the
 * click filter, and only then registers the page as the settings object's view; the destructor
 * unregisters it. From then on the settings object pushes values, visibility, marks, mismatch
 * texts and read-backs through the IControllerSettingsView methods. In the other direction,
 * ReadSettingsEdits validates the edit texts and hands accepted values back with
 * TakeSettingsEdits. SaveConfigChanges runs that read and then the board save, and guards against
 * a second press arriving while the first is still running.
 */
#include "app/pages/ConfigurationSettingsPage.h"

#include "ui/CockpitStyle.h"
#include "ui_PageConfiguration.h"

#include <QApplication>
#include <QEvent>
#include <QMessageBox>

namespace orv {

namespace {
const QColor kMarkColour(0xFF, 0xFF, 0x00); // yellow
} // namespace

// A click on a settings edit opens the numeric entry.
class TConfigurationSettingsPage::TClickFilter : public QObject {
public:
    explicit TClickFilter(TConfigurationSettingsPage& page) : fPage(page) {}
    // Edits are only intercepted once a numeric entry is installed; until then the filter returns
    // false and the line edits take typed input. A release on a row's edit is consumed, so the
    // edit never sees it.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonRelease && fPage.fEntry) {
            for (int key = 0; key < kSettingKeyCount; ++key) {
                if (fPage.fRows[key].edit == watched) {
                    fPage.EditControllerSetting(key);
                    return true;
                }
            }
        }
        return false;
    }

private:
    TConfigurationSettingsPage& fPage;
};

// Shown through fMessage when ReadSettingsEdits refuses a text.
const char* const TConfigurationSettingsPage::kInvalidMessage = "The marked values are not valid integers";

TConfigurationSettingsPage::TConfigurationSettingsPage(Ui::PageConfiguration& ui, TControllerSettings& settings,
                                                       MessageFunction message)
    : fUi(ui), fSettings(settings), fMessage(std::move(message))
{
    // fRows is indexed by setting key. Keys not assigned here keep the null pointers from fRows{},
    // which is why Edit, ShowSettingControl and the filter all test the edit pointer before using
    // a row.
    fRows[cskProportionalCurrent] = {fUi.bsLabelProportionalCurrent, fUi.EditProportionalCurrent,
                                     fUi.LabelReadProportionalCurrent};
    fRows[cskMaxProportionalCurrent] = {fUi.bsLabelPropCurrentMax, fUi.EditPropCurrentMax,
                                        fUi.LabelReadPropCurrentMax};
    fRows[cskOuterDeadBand] = {fUi.bsLabelOuterDeadband, fUi.EditOuterDeadband, fUi.LabelReadOuterDeadband};
    fRows[cskInnerDeadBand] = {fUi.bsLabelInnerDeadBand, fUi.EditInnerDeadBand, fUi.LabelReadInnerDeadBand};
    fRows[cskMaximumOpening] = {fUi.bsLabelMaximumOpen, fUi.EditMaximumOpen, fUi.LabelReadMaximumOpen};
    // The sealed-position row uses the MinimumOpen widgets, and EditControllerSetting reads
    // LabelReadMinimumOpen as the sealed read-back.
    fRows[cskSealedPosition] = {fUi.bsLabelMinimumOpen, fUi.EditMinimumOpen, fUi.LabelReadMinimumOpen};
    fRows[cskDryZeroOpening] = {fUi.bsLabelDryZeroValue, fUi.EditDryZeroValue, fUi.LabelReadDryZeroValue};
    fRows[cskPwmFrequency] = {fUi.bsLabelPWMFrequency, fUi.EditPWMFrequency, fUi.LabelReadPWMFrequency};
    fRows[cskPwmProportion] = {fUi.bsLabelPWMProportion, fUi.EditPWMProportion, fUi.LabelReadPWMProportion};

    // With no message function supplied, a warning box is opened on the window that holds the
    // settings group box, titled with the application name.
    if (!fMessage) {
        QWidget* parent = fUi.bsGroupBoxControllerSettings;
        fMessage = [parent](const QString& text) {
            QMessageBox::warning(parent->window(), QApplication::applicationName(), text);
        };
    }
    // fContext is the context object for every connection, so the connections are dropped when
    // fContext is destroyed with the page and the lambdas capturing this cannot run afterwards.
    QObject::connect(fUi.bsButtonSaveConfigChanges, &QPushButton::clicked, &fContext,
                     [this] { bsButtonSaveConfigChangesClick(); });
    // clicked comes only from the operator, never from Show's own ticks.
    QObject::connect(fUi.bsRadioButtonLeft, &QRadioButton::clicked, &fContext,
                     [this] { fSettings.SelectDisplayedBoard(true); });
    QObject::connect(fUi.bsRadioButtonRight, &QRadioButton::clicked, &fContext,
                     [this] { fSettings.SelectDisplayedBoard(false); });
    // One filter serves every row with an edit. It is owned through the unique_ptr rather than by
    // a QObject parent.
    fClickFilter = std::make_unique<TClickFilter>(*this);
    for (const TRow& row : fRows)
        if (row.edit)
            row.edit->installEventFilter(fClickFilter.get());
    // Registered last, so every callback from the settings object finds the rows and connections
    // already in place.
    fSettings.SetView(this);
}

TConfigurationSettingsPage::~TConfigurationSettingsPage()
{
    // Unregistered so the settings object no longer calls into a destroyed view.
    fSettings.SetView(nullptr);
}

QLineEdit* TConfigurationSettingsPage::Edit(int key) const
{
    // Returns null for an out-of-range key and for a key whose row has no edit.
    return key >= 0 && key < kSettingKeyCount ? fRows[key].edit : nullptr;
}

void TConfigurationSettingsPage::Show()
{
    // The settings object refreshes the displayed board first, then the Left/Right choice is
    // brought in line with the mode and board.
    fSettings.ShowDisplayedBoard();
    ShowLeftRight();
}

void TConfigurationSettingsPage::ShowLeftRight()
{
    const int mode = fSettings.PrimaryMode();
    // The Left/Right group is shown only in primary modes 0 and 1.
    fUi.bsGroupBoxLeftRight->setVisible(mode == 0 || mode == 1);
    const int board = fSettings.DisplayedBoard();
    // Neither is ticked for the unaddressed board.
    fUi.bsRadioButtonLeft->setAutoExclusive(false);
    fUi.bsRadioButtonRight->setAutoExclusive(false);
    fUi.bsRadioButtonLeft->setChecked(board == 1);
    fUi.bsRadioButtonRight->setChecked(board == 2);
    fUi.bsRadioButtonLeft->setAutoExclusive(true);
    fUi.bsRadioButtonRight->setAutoExclusive(true);
}

bool TConfigurationSettingsPage::ReadSettingsEdits()
{
    // Without a model nothing is validated, marked or reported.
    if (!fSettings.Model())
        return false;
    TSettingsTexts texts;
    for (int key = 0; key < kSettingKeyCount; ++key)
        if (fRows[key].edit)
            texts[key] = fRows[key].edit->text().toStdString();
    // The displayed board's current values are the starting point handed to ValidateSettingsTexts.
    // The function returns the index of a refused key, or a negative number when none is refused.
    TBoardSettings values = fSettings.Values(fSettings.DisplayedBoard());
    const int bad = ValidateSettingsTexts(texts, fSettings.PrimaryMode(), values);
    if (bad >= 0) {
        // Only the refused value is marked, so the message points at it.
        ClearSettingMarks();
        MarkSetting(bad);
        fMessage(QString::fromUtf8(kInvalidMessage));
        return false;
    }
    // The check boxes are read only after validation has passed, so a refused text leaves the
    // board's values untouched.
    values[cskPwmEnabled] = fUi.bsCheckBoxPWMEnabled->isChecked() ? 1 : 0;
    values[cskMaxSolenoids] = fUi.bsCheckBoxHighSpeedSolenoids->isChecked() ? 1 : 0;
    fSettings.TakeSettingsEdits(values);
    return true;
}

void TConfigurationSettingsPage::EditControllerSetting(int key)
{
    // Nothing happens for an unknown key, for a key without an edit (the check-box keys), or when
    // no numeric entry is installed.
    const TSettingEditDef* def = SettingEditDef(key);
    QLineEdit* edit = Edit(key);
    if (!def || !edit || !fEntry)
        return;
    int minimum = def->minimum;
    if (key == cskDryZeroOpening) {
        // Never below the board's sealed position.
        int sealed = 0;
        // If the sealed read-back is not a positive number, the minimum falls back to 1. For
        // example, a read-back of "120" gives a minimum of 120, while an empty or "0" read-back
        // gives 1.
        minimum = ParseDecimal(fUi.LabelReadMinimumOpen->text().toStdString(), sealed) && sealed > 0 ? sealed : 1;
    }
    // SettingEditStart chooses the entry's start value from the edit text, the read-back and the
    // minimum.
    const int start = SettingEditStart(edit->text().toStdString(), fRows[key].readback->text().toStdString(), minimum);
    // The title shows the range actually enforced. For example, a minimum of 120 and a maximum of
    // 4000 give "<name> (120..4000)".
    const QString title = QStringLiteral("%1 (%2..%3)").arg(QString::fromUtf8(def->name)).arg(minimum).arg(def->maximum);
    std::optional<double> value;
    try {
        value = fEntry(title, start, def->wholeDigits);
    } catch (...) {
        return; // the entry's own trouble leaves the edit as it was
    }
    // A cancelled entry returns nothing and leaves the text as it was. A confirmed value is
    // formatted by SettingEditText against the same bounds shown in the title.
    if (value)
        edit->setText(QString::fromStdString(SettingEditText(*value, minimum, def->maximum)));
}

void TConfigurationSettingsPage::SaveConfigChanges()
{
    // The apply's waits serve the event loop: a second press meanwhile is dropped.
    if (fSaving)
        return;
    // The flag is reset on the exception path as well. Without that reset, one throw would leave
    // every later save ignored.
    fSaving = true;
    try {
        // The board is saved only when the edits were accepted. A refused text shows the message
        // and nothing is saved.
        if (ReadSettingsEdits())
            fSettings.SaveDisplayedBoard();
    } catch (...) {
        fSaving = false;
        throw;
    }
    fSaving = false;
}

// IControllerSettingsView

void TConfigurationSettingsPage::ShowSettingValue(int key, int value)
{
    // The two check-box keys go to their check boxes, which treat any nonzero value as ticked.
    // Every other key goes to its edit, and keys without an edit are ignored.
    if (key == cskPwmEnabled)
        fUi.bsCheckBoxPWMEnabled->setChecked(value != 0);
    else if (key == cskMaxSolenoids)
        fUi.bsCheckBoxHighSpeedSolenoids->setChecked(value != 0);
    else if (QLineEdit* edit = Edit(key))
        edit->setText(QString::number(value));
}

void TConfigurationSettingsPage::ShowSettingControl(int key, bool visible)
{
    // The check-box keys hide or show only their check box. Every other key hides or shows its
    // whole row: caption, edit and read-back.
    if (key == cskPwmEnabled) {
        fUi.bsCheckBoxPWMEnabled->setVisible(visible);
        return;
    }
    if (key == cskMaxSolenoids) {
        fUi.bsCheckBoxHighSpeedSolenoids->setVisible(visible);
        return;
    }
    // Rows without an edit are skipped, so a row's caption and read-back are only touched when the
    // row was filled in by the constructor.
    if (key < 0 || key >= kSettingKeyCount || !fRows[key].edit)
        return;
    fRows[key].caption->setVisible(visible);
    fRows[key].edit->setVisible(visible);
    fRows[key].readback->setVisible(visible);
}

void TConfigurationSettingsPage::ClearSettingMarks()
{
    // Every status report clears the marks before it sets the new ones; only
    // a change restyles an edit.
    for (const TRow& row : fRows)
        SetGroundColour(row.edit, QColor());
    // The check-box keys have no edit to colour. Their shared mark is the panel's focused look,
    // which is cleared here too.
    SetPanelFocused(false);
}

void TConfigurationSettingsPage::MarkSetting(int key)
{
    // Both check-box keys mark the same panel, so once either is marked, Marked reports true for
    // both.
    if (key == cskPwmEnabled || key == cskMaxSolenoids) {
        SetPanelFocused(true);
        return;
    }
    if (QLineEdit* edit = Edit(key)) {
        // Only the edit's ground colour changes. The caption and read-back keep their look.
        SetGroundColour(edit, kMarkColour);
    }
}

bool TConfigurationSettingsPage::Marked(int key) const
{
    if (key == cskPwmEnabled || key == cskMaxSolenoids)
        return PanelFocused();
    const QLineEdit* edit = Edit(key);
    // An edit counts as marked only while its ground colour equals kMarkColour exactly.
    return edit && GroundColour(edit) == kMarkColour;
}

void TConfigurationSettingsPage::SetPanelFocused(bool on)
{
    QFrame* panel = fUi.bsPanelSettingsChecks;
    // The state is kept in the "focusedLook" dynamic property, and the style sheet is only reset
    // when that state changes, which avoids repolishing the panel on every status report.
    if (panel->property("focusedLook").toBool() == on)
        return;
    panel->setProperty("focusedLook", on);
    panel->setStyleSheet(on ? QStringLiteral("#bsPanelSettingsChecks { border: 2px solid #FFFF00; }") : QString());
}

bool TConfigurationSettingsPage::PanelFocused() const
{
    return fUi.bsPanelSettingsChecks->property("focusedLook").toBool();
}

void TConfigurationSettingsPage::ShowMismatchText(int label, const std::string& text)
{
    // Label 1 selects the second mismatch label, and any other value selects the first.
    QLabel* target = label == 1 ? fUi.bsLabelSettingsMismatch2 : fUi.bsLabelSettingsMismatch1;
    target->setText(QString::fromStdString(text));
}

void TConfigurationSettingsPage::ShowReadback(const TControllerReadback& r)
{
    fUi.LabelReadProportionalCurrent->setText(QString::number(r.proportionalCurrent));
    fUi.LabelReadPropCurrentMax->setText(QString::number(r.maxProportionalCurrent));
    fUi.LabelReadPWMFrequency->setText(QString::number(r.pwmFrequency));
    fUi.LabelReadPWMProportion->setText(QString::number(r.pwmProportion));
    fUi.bsCheckBoxReadPWMEnabled->setChecked(r.pwmEnabled);
    fUi.bsCheckBoxReadHighSpeed->setChecked(r.highSpeed);
    fUi.LabelReadOuterDeadband->setText(QString::number(r.outerDeadBand));
    fUi.LabelReadInnerDeadBand->setText(QString::number(r.innerDeadBand));
    fUi.LabelReadMaximumOpen->setText(QString::number(r.maximumOpen));
    // The dry-zero read-back is blank unless the read-back says to show it.
    fUi.LabelReadDryZeroValue->setText(r.showDryZero ? QString::number(r.dryZero) : QString());
    fUi.LabelReadMinimumOpen->setText(QString::number(r.sealed));
}

void TConfigurationSettingsPage::ShowHighSpeedReadback(bool on)
{
    // Only the high-speed read-back check box changes; the other read-backs stay as they were.
    fUi.bsCheckBoxReadHighSpeed->setChecked(on);
}

} // namespace orv
