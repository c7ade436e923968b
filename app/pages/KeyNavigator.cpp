/*
 * Turns keypad keys into navigation over the shown page's control groups. One application-wide
 * event filter passes key presses to HandleKey, which maps them with NavActionOfKey and applies a
 * lock-out. Act then does one of four things: cycles groups while the title frame is up, steps a
 * dropped combo list or a knob, moves the selection, or operates the selected control. Activate
 * rebuilds the current group's selectable controls and highlight outlines, and finds a knob when
 * nothing is selectable. TTitleFrame lays four labels around the page control until IdleTick sees
 * its deadline pass. Mouse presses and sub-pages shown by the program also change the current
 * group.
 */
#include "app/pages/KeyNavigator.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QProgressBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTabWidget>

namespace orv {

TNavAction NavActionOfKey(int key, Qt::KeyboardModifiers modifiers)
{
    // Any of Shift, Ctrl, Alt or Meta rules the key out, but the keypad modifier alone passes.
    // That modifier is what tells keypad digits from the digit row: Key_8 with KeypadModifier
    // gives Up, while Key_8 from the main row gives None.
    if (modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return TNavAction::None;
    const bool keypad = modifiers & Qt::KeypadModifier;
    switch (key) {
    case Qt::Key_Up:
        return TNavAction::Up;
    case Qt::Key_Down:
        return TNavAction::Down;
    case Qt::Key_Left:
        return TNavAction::Left;
    case Qt::Key_Right:
        return TNavAction::Right;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return TNavAction::Enter;
    case Qt::Key_8:
        return keypad ? TNavAction::Up : TNavAction::None;
    case Qt::Key_2:
        return keypad ? TNavAction::Down : TNavAction::None;
    case Qt::Key_4:
        return keypad ? TNavAction::Left : TNavAction::None;
    case Qt::Key_6:
        return keypad ? TNavAction::Right : TNavAction::None;
    case Qt::Key_5:
        return keypad ? TNavAction::Select : TNavAction::None;
    case Qt::Key_Clear: // keypad 5 with NumLock off
    // Clear and W select whether or not the keypad modifier is set.
    case Qt::Key_W:
        return TNavAction::Select;
    // Swallow keys count as used in HandleKey and start the lock-out, but Act is never called for
    // them, so the focused control never sees them.
    case Qt::Key_C:
    case Qt::Key_I:
    case Qt::Key_X:
    case Qt::Key_Z:
        return TNavAction::Swallow;
    default:
        return TNavAction::None;
    }
}

// ---------------------------------------------------------------------------

namespace {
const char* const kStripStyle =
    "background-color: #000000; color: #FFFFFF; font-family: System; font-weight: bold; font-size: 14pt;";

// One character per line, so the label reads downward: "ABC" becomes "A\nB\nC". LeftText and
// RightText strip the newlines back out.
QString Vertical(const QString& text)
{
    QStringList chars;
    for (const QChar c : text)
        chars << QString(c);
    return chars.join(QLatin1Char('\n'));
}
} // namespace

// The strips are made children of the page control's parent, as its siblings, so they can be laid
// over its edges. Without a page control they have no parent. Each strip is mouse-transparent so
// touches reach the controls beneath, and index order top, bottom, left, right is used throughout.
TTitleFrame::TTitleFrame(QWidget* pageControl) : fPageControl(pageControl)
{
    QWidget* parent = pageControl ? pageControl->parentWidget() : nullptr;
    for (int i = 0; i < 4; ++i) {
        auto* l = new QLabel(parent);
        l->setObjectName(QStringList{"TitleStripTop", "TitleStripBottom", "TitleStripLeft", "TitleStripRight"}[i]);
        l->setStyleSheet(QLatin1String(kStripStyle));
        l->setAlignment(Qt::AlignCenter);
        l->setAttribute(Qt::WA_TransparentForMouseEvents);
        l->hide();
        fStrips[i] = l;
    }
    // Only the bottom text is fixed; Show sets the other three each time.
    fStrips[1]->setText(QStringLiteral("SELECT THIS WINDOW"));
    // A band of black below the bottom text.
    fStrips[1]->setContentsMargins(0, 0, 0, 4);
    // The side titles sit 10 pixels above the middle.
    fStrips[2]->setContentsMargins(0, 0, 0, 20);
    fStrips[3]->setContentsMargins(0, 0, 0, 20);
}

// The labels belong to the page control's parent, which may outlive this frame, so they are
// deleted here. A label already destroyed with its parent reads as null through QPointer, and
// deleting null does nothing.
TTitleFrame::~TTitleFrame()
{
    for (auto& s : fStrips)
        delete s.data();
}

void TTitleFrame::Show(const QString& top, const QString& left, const QString& right)
{
    // Returns with nothing shown when the page control or the labels have gone with their parent.
    if (!fPageControl || !fStrips[0])
        return;
    fStrips[0]->setText(top);
    fStrips[2]->setText(Vertical(left));
    fStrips[3]->setText(Vertical(right));
    const QFontMetrics fm(fStrips[0]->font());
    const QRect r = fPageControl->geometry();
    // Band height is the text height of "WIDTH" plus 4 pixels above and 4 below. The side width is
    // one 'W' advance plus 6. For example, a 20-pixel text height gives a 28-pixel band.
    const int band = fm.boundingRect(QStringLiteral("WIDTH")).height() + 4 + 4;
    const int side = fm.horizontalAdvance(QLatin1Char('W')) + 6;
    fStrips[0]->setGeometry(r.left(), r.top(), r.width(), band);
    // QRect's bottom() and right() are inclusive (top + height - 1), hence the + 1 so the strip
    // ends on the page control's last row or column.
    fStrips[1]->setGeometry(r.left(), r.bottom() + 1 - band, r.width(), band);
    fStrips[2]->setGeometry(r.left(), r.top(), side, r.height());
    fStrips[3]->setGeometry(r.right() + 1 - side, r.top(), side, r.height());
    // Top and bottom strips span the full width and side strips the full height, so they overlap
    // at the corners; raise puts every strip above the page.
    for (auto& s : fStrips) {
        s->show();
        s->raise();
    }
}

void TTitleFrame::Hide()
{
    for (auto& s : fStrips)
        if (s)
            s->hide();
}

bool TTitleFrame::Shown() const
{
    // Reads the top strip only, since Show and Hide treat all four together.
    return fStrips[0] && !fStrips[0]->isHidden();
}

QString TTitleFrame::TopText() const
{
    return fStrips[0] ? fStrips[0]->text() : QString();
}
QString TTitleFrame::BottomText() const
{
    return fStrips[1] ? fStrips[1]->text() : QString();
}
QString TTitleFrame::LeftText() const
{
    return fStrips[2] ? fStrips[2]->text().remove(QLatin1Char('\n')) : QString();
}
QString TTitleFrame::RightText() const
{
    return fStrips[3] ? fStrips[3]->text().remove(QLatin1Char('\n')) : QString();
}

// ---------------------------------------------------------------------------

namespace {
// The page control a sub-page belongs to, when it is a sub-page.
QTabWidget* OwningTabWidget(QWidget* sheet)
{
    // A QTabWidget keeps its sub-pages in an internal QStackedWidget, so the tab widget is two
    // parents up. Any widget not directly in a stack gives null.
    QWidget* stack = sheet ? sheet->parentWidget() : nullptr;
    if (!qobject_cast<QStackedWidget*>(stack))
        return nullptr;
    return qobject_cast<QTabWidget*>(stack->parentWidget());
}

// Sends a synthetic left press at the widget's top-left corner, and the matching release when
// asked, so widgets that act on mouse events respond as to a touch.
void Press(QWidget* w, bool release)
{
    const QPointF at(0, 0);
    QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    if (release) {
        QMouseEvent up(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                       Qt::NoModifier);
        QApplication::sendEvent(w, &up);
    }
}
} // namespace

TKeyNavigator::TKeyNavigator(QWidget* pageControl, Hooks hooks, QObject* parent)
    : QObject(parent), fPageControl(pageControl), fHooks(std::move(hooks))
{
    // Without a clock hook, a QElapsedTimer started here serves. The shared_ptr keeps it alive
    // inside the stored lambda.
    if (!fHooks.nowMs) {
        auto clock = std::make_shared<QElapsedTimer>();
        clock->start();
        fHooks.nowMs = [clock] { return clock->elapsed(); };
    }
    fFrame = std::make_unique<TTitleFrame>(pageControl);
}

TKeyNavigator::~TKeyNavigator()
{
    // Clears the outlines while their group containers are still in place.
    ClearGroups();
}

void TKeyNavigator::ClearGroups()
{
    // Leaves fTitleDeadline and fLastKey as they are, so a title frame that is up and a running
    // lock-out carry over to the next page's groups.
    RemoveOutlines();
    fGroups.clear();
    fSelectable.clear();
    fCurrent = -1;
    fSelected = -1;
    fSelectionShown = false;
    fSlider = nullptr;
    fUpDown = nullptr;
}

void TKeyNavigator::SetGroups(std::vector<TControlGroup> groups)
{
    ClearGroups();
    fGroups = std::move(groups);
    // Group 0 is activated with switchSheet true, so its sub-page is brought forward.
    if (!fGroups.empty())
        MakeCurrent(0, true);
}

int TKeyNavigator::GroupOf(const QWidget* sheet) const
{
    for (size_t i = 0; i < fGroups.size(); ++i)
        if (fGroups[i].container == sheet)
            return static_cast<int>(i);
    return -1;
}

void TKeyNavigator::MakeCurrent(int index, bool switchSheet)
{
    // An index out of range leaves the current group unchanged.
    if (index < 0 || index >= static_cast<int>(fGroups.size()))
        return;
    fCurrent = index;
    Activate(switchSheet);
}

void TKeyNavigator::Activate(bool switchSheet)
{
    // Rebuilds all per-group state (knobs, outlines, selectable list, titles, selection) from
    // scratch on every call.
    if (fCurrent < 0 || fCurrent >= static_cast<int>(fGroups.size()))
        return;
    QWidget* c = fGroups[fCurrent].container;
    if (!c)
        return;
    // Only a tab widget other than the page control is turned to the group's sub-page; the page
    // control itself is left as it is.
    if (switchSheet)
        if (QTabWidget* tw = OwningTabWidget(c); tw && tw != fPageControl)
            tw->setCurrentWidget(c);
    c->raise();
    fSlider = nullptr;
    fUpDown = nullptr;
    RemoveOutlines();
    std::vector<QWidget*> others;
    for (const TControlGroup& g : fGroups)
        if (g.container != c)
            others.push_back(g.container);
    fSelectable = CollectSelectable(c, others);
    for (QWidget* w : fSelectable)
        fOutlines.push_back(std::make_unique<THighlightOutline>(w, c));
    // With nothing selectable, one outline with no control frames the whole container. The first
    // slider that is not a scroll bar and the first spin box become knobs: in Act, Left and Right
    // step the slider and Up and Down step the spin box.
    if (fSelectable.empty()) {
        fOutlines.push_back(std::make_unique<THighlightOutline>(nullptr, c));
        // The knobs of the group, not the scroll bars of its area.
        for (QAbstractSlider* s : c->findChildren<QAbstractSlider*>())
            if (!qobject_cast<QScrollBar*>(s)) {
                fSlider = s;
                break;
            }
        fUpDown = c->findChild<QAbstractSpinBox*>();
    }
    // The titles are redrawn only while the frame is up, so a mouse or Show change of group keeps
    // the frame's names current.
    if (TitleFrameUp())
        RefreshTitles();
    // Every activation shows the outlines and puts the selection back on the first control.
    ShowOutlines(true);
    Select(0);
    if (fHooks.debug)
        fHooks.debug("Control Group: " + fGroups[fCurrent].longTitle.toStdString());
}

void TKeyNavigator::RemoveOutlines()
{
    fOutlines.clear();
    fSelected = -1;
}

void TKeyNavigator::ShowOutlines(bool shown)
{
    fSelectionShown = shown;
    for (auto& o : fOutlines)
        o->SetShown(shown);
}

void TKeyNavigator::Select(int index)
{
    if (fOutlines.empty()) {
        fSelected = -1;
        return;
    }
    const int n = static_cast<int>(fOutlines.size());
    // Wraps both ways; the double modulo is needed because C++ % keeps the sign. With 3 outlines,
    // -1 gives 2 and 3 gives 0.
    fSelected = ((index % n) + n) % n;
    for (int i = 0; i < n; ++i)
        fOutlines[i]->SetSelected(i == fSelected);
    // A long page scrolls the selected control into view.
    if (QWidget* w = SelectedControl())
        for (QWidget* p = w->parentWidget(); p; p = p->parentWidget())
            if (auto* area = qobject_cast<QScrollArea*>(p)) {
                area->ensureWidgetVisible(w, 8, 8);
                break;
            }
}

QWidget* TKeyNavigator::SelectedControl() const
{
    // In the knob case there is one outline but fSelectable is empty, so fSelected is 0 yet this
    // returns null and Enter operates nothing.
    if (fSelected < 0 || fSelected >= static_cast<int>(fSelectable.size()))
        return nullptr;
    return fSelectable[fSelected];
}

void TKeyNavigator::SelectNext()
{
    // A hidden selection is first re-shown by activating the group, which resets it to the first
    // control, and only then stepped.
    if (!fSelectionShown)
        Activate(false);
    Select(fSelected + 1);
}

void TKeyNavigator::SelectPrevious()
{
    if (!fSelectionShown)
        Activate(false);
    Select(fSelected - 1);
}

QComboBox* TKeyNavigator::DroppedCombo() const
{
    // Only a combo opened through Operate counts, and only while its list view is visible. A list
    // closed by a touch elsewhere gives null even though fDropped is still set.
    if (fDropped && fDropped->view() && fDropped->view()->isVisible())
        return fDropped;
    return nullptr;
}

void TKeyNavigator::StepCombo(int delta)
{
    QComboBox* c = DroppedCombo();
    if (!c || c->count() == 0)
        return;
    QAbstractItemView* v = c->view();
    // Starts from the highlighted row, or from the combo's current item when nothing is
    // highlighted, and clamps. With 5 items at row 4, +1 stays on 4. The combo's own current item
    // changes only when CloseCombo accepts.
    int row = v->currentIndex().isValid() ? v->currentIndex().row() : c->currentIndex();
    row = qBound(0, row + delta, c->count() - 1);
    v->setCurrentIndex(c->model()->index(row, c->modelColumn(), c->rootModelIndex()));
}

void TKeyNavigator::CloseCombo(bool accept)
{
    QComboBox* c = DroppedCombo();
    // fDropped is cleared in every case, so a list counts as dropped for one close only.
    fDropped = nullptr;
    if (!c)
        return;
    // The highlighted row is read before hidePopup.
    const QModelIndex at = c->view()->currentIndex();
    c->hidePopup();
    if (accept && at.isValid()) {
        // activated is emitted by hand because setCurrentIndex alone does not emit it, and pages
        // such as the LoadRite page listen on activated.
        c->setCurrentIndex(at.row());
        emit c->activated(at.row());
    }
}

void TKeyNavigator::Operate(QWidget* control)
{
    // A null or disabled control is ignored.
    if (!control || !control->isEnabled())
        return;
    if (auto* combo = qobject_cast<QComboBox*>(control)) {
        fDropped = combo;
        combo->showPopup();
    } else if (auto* button = qobject_cast<QAbstractButton*>(control)) {
        button->click();
    } else if (qobject_cast<QLabel*>(control) || qobject_cast<QLineEdit*>(control)) {
        Press(control, true);
    } else if (qobject_cast<QProgressBar*>(control)) {
        Press(control, false);
    }
}

void TKeyNavigator::RefreshTitles()
{
    const int n = static_cast<int>(fGroups.size());
    if (n == 0 || fCurrent < 0)
        return;
    QString left, right;
    // With one group, both sides name it. With two, the left names the current group and the right
    // the other one. With three or more, the left names the previous group and the right the next,
    // wrapping: with 4 groups and current 0, left is group 3 and right is group 1.
    if (n == 1) {
        left = right = fGroups[fCurrent].shortTitle;
    } else if (n == 2) {
        left = fGroups[fCurrent].shortTitle;
        right = fGroups[1 - fCurrent].shortTitle;
    } else {
        left = fGroups[(fCurrent + n - 1) % n].shortTitle;
        right = fGroups[(fCurrent + 1) % n].shortTitle;
    }
    fFrame->Show(fGroups[fCurrent].longTitle, left, right);
}

void TKeyNavigator::ShowTitleFrame()
{
    RefreshTitles();
    // TitleFrameUp stays true from here until IdleTick passes the deadline 1500 ms later. Each key
    // while it is up restarts the wait.
    fTitleDeadline = fHooks.nowMs() + kTitleFrameMs;
}

void TKeyNavigator::IdleTick()
{
    if (fTitleDeadline >= 0 && fHooks.nowMs() >= fTitleDeadline) {
        fFrame->Hide();
        fTitleDeadline = -1;
        if (fHooks.debug)
            fHooks.debug("Group frame hidden");
    }
}

bool TKeyNavigator::HandleKey(int key, Qt::KeyboardModifiers modifiers)
{
    const TNavAction action = NavActionOfKey(key, modifiers);
    // Unmapped keys pass through to the focused control.
    if (action == TNavAction::None)
        return false;
    const int64_t now = fHooks.nowMs();
    // Within 200 ms of the last used key, a mapped key is swallowed without acting, before the
    // page is even asked. The lock-out runs from the last used key, not the swallowed one: with
    // keys at 0, 150 and 250 ms, the 150 ms key is swallowed and the 250 ms key acts.
    if (fLastKey >= 0 && now - fLastKey < kLockOutMs)
        return true; // a bounce or a second press in turbulence
    // A key the page refuses goes to the control and does not start a lock-out.
    if (fHooks.pageTakesKeys && !fHooks.pageTakesKeys())
        return false;
    fLastKey = now;
    if (action != TNavAction::Swallow)
        Act(action);
    return true;
}

void TKeyNavigator::Act(TNavAction action)
{
    const int n = static_cast<int>(fGroups.size());
    // While the frame is up, Right and Select move to the next group and Left to the previous one
    // (a step of n - 1 mod n; with 3 groups, 0 goes to 2). The new group is activated with its
    // sub-page. Every key, used or not, restarts the frame's timer.
    if (TitleFrameUp()) {
        if (fHooks.parkPointer)
            fHooks.parkPointer();
        if (n > 0 && (action == TNavAction::Right || action == TNavAction::Select || action == TNavAction::Left)) {
            const int step = action == TNavAction::Left ? n - 1 : 1;
            fCurrent = (fCurrent + step) % n;
            Activate(true);
        }
        ShowTitleFrame();
        return;
    }
    QComboBox* dropped = DroppedCombo();
    // When outlines exist but the selection is hidden and no list is dropped, the first key only
    // re-activates the group to show the selection and is used up.
    if (!(fOutlines.empty() || fSelectionShown || dropped)) {
        Activate(false);
        return;
    }
    switch (action) {
    // Up steps the selection forward and Down steps it back; in an open list, Up moves one row
    // toward the top.
    case TNavAction::Up:
        if (dropped)
            StepCombo(-1);
        else if (fUpDown)
            fUpDown->stepUp();
        else
            SelectNext();
        break;
    case TNavAction::Down:
        if (dropped)
            StepCombo(1);
        else if (fUpDown)
            fUpDown->stepDown();
        else
            SelectPrevious();
        break;
    case TNavAction::Left:
        // Left and Right do nothing while a list is dropped.
        if (dropped)
            break;
        if (fSlider)
            fSlider->setValue(fSlider->value() - fSlider->singleStep());
        else
            SelectPrevious();
        break;
    case TNavAction::Right:
        if (dropped)
            break;
        if (fSlider)
            fSlider->setValue(fSlider->value() + fSlider->singleStep());
        else
            SelectNext();
        break;
    case TNavAction::Enter:
        if (dropped)
            CloseCombo(true);
        else if (fSelectionShown)
            Operate(SelectedControl());
        break;
    case TNavAction::Select:
        // With a list open, Select cancels it and keeps the combo's item. Otherwise it
        // re-activates the current group and raises the title frame, from which Left, Right and
        // Select pick a group.
        if (dropped) {
            CloseCombo(false);
            break;
        }
        Activate(false);
        ShowTitleFrame();
        break;
    default:
        break;
    }
}

bool TKeyNavigator::KeyIsOurs(QObject* receiver) const
{
    auto* w = qobject_cast<QWidget*>(receiver);
    if (!w)
        return false;
    QWidget* top = w->window();
    // A dropped list's popup is a separate top-level window, so its keys are claimed too.
    if (QComboBox* c = DroppedCombo(); c && top == c->view()->window())
        return true;
    QWidget* main = fHooks.window ? fHooks.window() : nullptr;
    // A dialog over the window (numeric entry, a question) keeps its keys:
    // Enter presses its default button.
    if (QWidget* modal = QApplication::activeModalWidget(); modal && modal != main)
        return false;
    return main && top == main;
}

bool TKeyNavigator::eventFilter(QObject* watched, QEvent* event)
{
    // Every event is passed on except a key press this navigator used.
    switch (event->type()) {
    case QEvent::KeyPress: {
        auto* k = static_cast<QKeyEvent*>(event);
        if (KeyIsOurs(watched) && HandleKey(k->key(), k->modifiers()))
            return true;
        break;
    }
    case QEvent::MouseButtonPress: {
        auto* w = qobject_cast<QWidget*>(watched);
        if (!w || static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton)
            break;
        // A touch on a group's area makes it the current group, sub-page as it is.
        for (QWidget* p = w; p; p = p->parentWidget()) {
            const int g = GroupOf(p);
            if (g >= 0) {
                if (g != fCurrent)
                    MakeCurrent(g, false);
                break;
            }
        }
        break;
    }
    case QEvent::Show: {
        // A run page's sub-page shown by the program: its group becomes current.
        auto* w = qobject_cast<QWidget*>(watched);
        QTabWidget* owner = w ? OwningTabWidget(w) : nullptr;
        // Only sub-pages of a tab widget other than the page control count, and only while there
        // are groups.
        if (!owner || owner == fPageControl || fGroups.empty())
            break;
        int g = GroupOf(w);
        // A sub-page with no group of its own that asks the pilot something
        // ("Confirm Action") gets one while it is up, so the keypad can answer.
        if (g < 0 && owner->isAncestorOf(fGroups.front().container) && !CollectSelectable(w).empty()) {
            const QString title = owner->tabText(owner->indexOf(w));
            fGroups.push_back({w, title, title, 0, 0});
            g = static_cast<int>(fGroups.size()) - 1;
        }
        if (g >= 0 && g != fCurrent)
            MakeCurrent(g, false);
        break;
    }
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace orv
