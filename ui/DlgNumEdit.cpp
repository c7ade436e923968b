/*
 * Shows a TNumEditModel and hands it the dialog's button clicks and the Enter and arrow keys.
 * Every input goes through Act, which runs the model action, redraws with Refresh, and then
 * accepts or rejects the dialog once the model reports that it is closed. SetUp has to come before
 * the dialog is shown, because it prepares the model and builds the digit-column buttons that
 * Refresh fills. While the dialog is shown, an application-wide event filter takes the key presses
 * meant for it. A TKeyLockout timed by the GPS clock swallows keys that come too soon after the
 * last accepted one.
 */
#include "ui/DlgNumEdit.h"

#include "nav/GPSClock.h"
#include "ui_DlgNumEdit.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QStyle>

namespace orv {

namespace {

// Converts clock ticks to whole milliseconds; the integer division truncates.
int64_t ClockMs()
{
    const TGPSClock& clock = TGPSClock::Instance();
    return clock.Ticks() / clock.TicksPerMs();
}

} // namespace

TDlgNumEdit::TDlgNumEdit(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::FramelessWindowHint), fUi(std::make_unique<Ui::DlgNumEdit>()), fKeys(&ClockMs)
{
    fUi->setupUi(this);
    setObjectName(QStringLiteral("DlgNumEdit"));
    setModal(true);

    // Wraps each button's model call in Act, so every click also redraws the dialog and checks
    // whether it has closed.
    auto on = [this](QPushButton* b, auto action) {
        connect(b, &QPushButton::clicked, this, [this, action] { Act(action); });
    };
    on(fUi->bsButtonIncrease, [this] { fModel.IncreaseClick(); });
    on(fUi->bsButtonDecrease, [this] { fModel.DecreaseClick(); });
    on(fUi->bsButtonLeftChoice, [this] { fModel.LeftChoiceClick(); });
    on(fUi->bsButtonRightChoice, [this] { fModel.RightChoiceClick(); });
    // Both check buttons confirm and all three X buttons cancel; the active side only decides, in
    // Refresh, which pair is enabled.
    on(fUi->bsButtonLeftCheck, [this] { fModel.CheckClick(); });
    on(fUi->bsButtonRightCheck, [this] { fModel.CheckClick(); });
    on(fUi->bsButtonLeftX, [this] { fModel.CancelClick(); });
    on(fUi->bsButtonRightX, [this] { fModel.CancelClick(); });
    on(fUi->bsButtonPadX, [this] { fModel.CancelClick(); });
    on(fUi->bsButtonPadCheck, [this] { fModel.PadCheckClick(); });
    on(fUi->bsButtonSetToZero, [this] { fModel.SetToZeroClick(); });
    on(fUi->bsButtonToggleEditor, [this] { fModel.ToggleEditor(); });
    const std::pair<QPushButton*, char> keys[] = {
        {fUi->bsButtonPad0, '0'}, {fUi->bsButtonPad1, '1'}, {fUi->bsButtonPad2, '2'}, {fUi->bsButtonPad3, '3'},
        {fUi->bsButtonPad4, '4'}, {fUi->bsButtonPad5, '5'}, {fUi->bsButtonPad6, '6'}, {fUi->bsButtonPad7, '7'},
        {fUi->bsButtonPad8, '8'}, {fUi->bsButtonPad9, '9'}, {fUi->bsButtonPadPoint, '.'},
    };
    for (const auto& [button, key] : keys) {
        // The key is copied into a plain char so the lambda captures its value.
        const char k = key;
        on(button, [this, k] { fModel.PadKey(k); });
    }
    // Only the buttons that exist now get this minimum; the digit columns made later in
    // BuildColumns set their own sizes.
    for (QPushButton* b : findChildren<QPushButton*>())
        b->setMinimumSize(kButtonSize, kButtonSize);
}

TDlgNumEdit::~TDlgNumEdit()
{
    if (fFiltering)
        qApp->removeEventFilter(this);
}

void TDlgNumEdit::SetUp(const std::string& title, const std::string& units, double step, const std::string& text,
                        const std::vector<std::string>* list, TEditor editor)
{
    fUi->LabelTitle->setText(QString::fromStdString(title));
    fUi->LabelUnits->setText(QString::fromStdString(units));
    fModel.SetUp(text, step, list, editor);
    BuildColumns();
    Refresh();
}

std::string TDlgNumEdit::Title() const
{
    return fUi->LabelTitle->text().toStdString();
}

QPushButton* TDlgNumEdit::DigitButton(int i) const
{
    return i >= 0 && i < DigitButtonCount() ? fDigits[i] : nullptr;
}

void TDlgNumEdit::BuildColumns()
{
    // Buttons left from an earlier SetUp are deleted first, so calling SetUp again never leaves
    // stale columns behind.
    for (QPushButton* b : fDigits)
        delete b;
    fDigits.clear();
    // Makes one button per wheel column, the point column included, or a single button for the
    // current item in list mode.
    const int count = fModel.ListMode() ? 1 : fModel.Wheel().Count();
    for (int i = 0; i < count; ++i) {
        auto* b = new QPushButton(fUi->PanelDigits);
        b->setObjectName(QStringLiteral("bsButtonDigit%1").arg(i));
        b->setFocusPolicy(Qt::NoFocus);
        b->setProperty("tag", i);
        if (fModel.ListMode()) {
            const int chars = std::max(1, fModel.Spinner().WidestItem());
            // The button is wide enough for the widest item at the width of 'W', plus 24 px, and
            // never narrower than kButtonSize: a 5-character item with a 12 px 'W' gives 84 px.
            b->setMinimumSize(std::max(kButtonSize, chars * fontMetrics().horizontalAdvance(QLatin1Char('W')) + 24),
                              kButtonSize + 8);
        } else {
            b->setFixedSize(kButtonSize, kButtonSize + 8);
        }
        fUi->LayoutDigits->addWidget(b);
        connect(b, &QPushButton::clicked, this, [this, i] { Act([this, i] { fModel.SelectColumn(i); }); });
        fDigits.push_back(b);
    }
}

void TDlgNumEdit::Mark(QPushButton* b, const char* property, bool on)
{
    // Style sheet selectors on dynamic properties are not re-evaluated by themselves, so a change
    // is followed by unpolish and polish. An unchanged value skips that work.
    if (b->property(property).toBool() == on)
        return;
    b->setProperty(property, on);
    b->style()->unpolish(b);
    b->style()->polish(b);
}

void TDlgNumEdit::Refresh()
{
    const bool list = fModel.ListMode();
    const bool pad = !list && fModel.Editor() == TEditor::Pad;
    fUi->bsPageControlEditors->setCurrentWidget(pad ? fUi->TabNumberPad : fUi->TabDigitWheel);
    fUi->bsButtonToggleEditor->setVisible(!list);
    fUi->bsButtonToggleEditor->setText(pad ? QStringLiteral("Digit Wheel") : QStringLiteral("Number Pad"));
    fUi->LabelPadValue->setText(QString::fromStdString(fModel.Pad().Display()));

    // The same flag enables both step buttons and also drives the column highlight below.
    const bool digitMode = fModel.StepButtonsEnabled();
    fUi->bsButtonIncrease->setEnabled(digitMode);
    fUi->bsButtonDecrease->setEnabled(digitMode);
    fUi->bsButtonIncrease->setText(QString::fromStdString(fModel.UpCaption()));
    fUi->bsButtonDecrease->setText(QString::fromStdString(fModel.DownCaption()));
    fUi->bsButtonLeftCheck->setEnabled(fModel.LeftChoiceActive());
    fUi->bsButtonLeftX->setEnabled(fModel.LeftChoiceActive());
    fUi->bsButtonRightCheck->setEnabled(fModel.RightChoiceActive());
    fUi->bsButtonRightX->setEnabled(fModel.RightChoiceActive());
    Mark(fUi->bsButtonLeftChoice, "activeSide", fModel.LeftChoiceActive());
    Mark(fUi->bsButtonRightChoice, "activeSide", fModel.RightChoiceActive());

    if (list) {
        if (!fDigits.empty()) {
            fDigits[0]->setText(QString::fromStdString(fModel.Spinner().Current()));
            Mark(fDigits[0], "selectedColumn", digitMode);
        }
        return;
    }
    const TDigitWheel& wheel = fModel.Wheel();
    // The loop is bounded by both counts, so a wheel and a button row of different lengths never
    // index past either one.
    for (int i = 0; i < DigitButtonCount() && i < wheel.Count(); ++i) {
        fDigits[i]->setText(QString(QLatin1Char(wheel.Char(i))));
        fDigits[i]->setEnabled(wheel.Enabled(i));
        Mark(fDigits[i], "selectedColumn", digitMode && i == fModel.Selected());
    }
}

template <class F>
void TDlgNumEdit::Act(F&& action)
{
    // The close state is read only after the action, so the same click or key that closes the
    // model also ends the dialog.
    action();
    Refresh();
    if (fModel.Closed() == TEntryClose::Ok)
        accept();
    else if (fModel.Closed() == TEntryClose::Cancel)
        reject();
}

void TDlgNumEdit::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The flag keeps a repeated show from installing the filter twice; the hide handler and the
    // destructor remove it.
    if (!fFiltering) {
        // The dialog sees the keys before whichever of its controls has the focus.
        qApp->installEventFilter(this);
        fFiltering = true;
    }
    fUi->EditFocusSink->setFocus();
}

void TDlgNumEdit::hideEvent(QHideEvent* event)
{
    if (fFiltering) {
        qApp->removeEventFilter(this);
        fFiltering = false;
    }
    QDialog::hideEvent(event);
}

bool TDlgNumEdit::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    auto* w = qobject_cast<QWidget*>(watched);
    // Key presses meant for widgets outside this dialog pass through untouched.
    if (!w || (w != this && !isAncestorOf(w)))
        return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    // Keys pressed with Shift, Control or Alt go on to the widgets unhandled.
    if (key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier))
        return false;
    return HandleKey(key->key());
}

bool TDlgNumEdit::HandleKey(int key)
{
    TEntryKey k;
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        k = TEntryKey::Enter;
        break;
    case Qt::Key_Up:
        k = TEntryKey::Up;
        break;
    case Qt::Key_Down:
        k = TEntryKey::Down;
        break;
    case Qt::Key_Left:
        k = TEntryKey::Left;
        break;
    case Qt::Key_Right:
        k = TEntryKey::Right;
        break;
    default:
        // Any other key returns false, so the focused widget still gets it.
        return false;
    }
    // A mapped key is consumed even when the lock-out swallows it, so a bounced press never
    // reaches the focused control either.
    if (fKeys.Accept(kKeyLockoutMs))
        Act([this, k] { fModel.Key(k); });
    return true;
}

} // namespace orv
