/*
 * Supports keypad navigation through a page. Selectable controls are gathered from a container in
 * a stable order, and each one can be drawn with an outline that tracks it. CollectSelectable
 * walks the child widget tree recursively through Collect. It takes tagged widgets of selectable
 * kinds and does not descend into them, into other groups' containers, or into composite widgets.
 * It then sorts the result by tag. THighlightOutline creates a frame either beside the control or
 * inside the container, and uses an event filter on the watched widget to restyle and reposition
 * that frame.
 */
#include "app/pages/ControlGroups.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QTabWidget>
#include <QTextEdit>

#include <algorithm>

namespace orv {

bool IsSelectableKind(const QWidget* w)
{
    // QAbstractButton covers push buttons, check boxes and radio buttons alike.
    return qobject_cast<const QComboBox*>(w) || qobject_cast<const QAbstractButton*>(w) ||
           qobject_cast<const QLabel*>(w) || qobject_cast<const QLineEdit*>(w) ||
           qobject_cast<const QTabWidget*>(w) || qobject_cast<const QProgressBar*>(w);
}

int ControlTag(const QWidget* w)
{
    const QVariant v = w ? w->property("tag") : QVariant();
    // A null widget or a missing "tag" property yields 0, which Collect treats as not selectable.
    return v.isValid() ? v.toInt() : 0;
}

namespace {
void Collect(QWidget* parent, const std::vector<QWidget*>& others, std::vector<QWidget*>& out)
{
    for (QObject* o : parent->children()) {
        auto* w = qobject_cast<QWidget*>(o);
        // Child windows such as dialogs parented here are not part of the page and are skipped.
        if (!w || w->isWindow())
            continue;
        // A tagged widget of a selectable kind is taken as a whole and its children are not
        // searched.
        if (ControlTag(w) != 0 && IsSelectableKind(w)) {
            out.push_back(w);
            continue;
        }
        // Other groups keep their controls; composite controls keep their
        // parts to themselves.
        if (std::find(others.begin(), others.end(), w) != others.end() || qobject_cast<QTabWidget*>(w) ||
            qobject_cast<QComboBox*>(w) || qobject_cast<QAbstractButton*>(w) || qobject_cast<QTextEdit*>(w))
            continue;
        // Untagged plain containers are searched recursively, so controls nested in frames or
        // layouts' widgets are found.
        Collect(w, others, out);
    }
}
} // namespace

std::vector<QWidget*> CollectSelectable(QWidget* container, const std::vector<QWidget*>& others)
{
    std::vector<QWidget*> out;
    if (!container)
        return out;
    Collect(container, others, out);
    // Equal tags keep their discovery order. For example, found tags 3, 1, 3 become 1, 3, 3, with
    // the two 3s in the order they were found.
    std::stable_sort(out.begin(), out.end(),
                     [](const QWidget* a, const QWidget* b) { return ControlTag(a) < ControlTag(b); });
    return out;
}

THighlightOutline::THighlightOutline(QWidget* control, QWidget* container) : fControl(control), fContainer(container)
{
    // A control's outline is a sibling of the control, so the control's geometry(), which is in
    // parent coordinates, can be used for the frame unchanged. A container outline is a child of
    // the container.
    QWidget* parent = control ? control->parentWidget() : container;
    fFrame = new QFrame(parent);
    fFrame->setObjectName(QStringLiteral("ShapeHighlight"));
    // The frame lets clicks through to whatever lies under it and never takes focus.
    fFrame->setAttribute(Qt::WA_TransparentForMouseEvents);
    fFrame->setFocusPolicy(Qt::NoFocus);
    fFrame->hide();
    Restyle();
    if (control)
        control->installEventFilter(this);
    else if (container)
        container->installEventFilter(this);
    Follow();
}

THighlightOutline::~THighlightOutline()
{
    if (fControl)
        fControl->removeEventFilter(this);
    if (fContainer)
        fContainer->removeEventFilter(this);
    // fFrame is a QPointer. If the frame's parent has already deleted it, data() is null and the
    // delete does nothing.
    delete fFrame.data();
}

void THighlightOutline::SetSelected(bool selected)
{
    // An unchanged selection skips the style-sheet reset.
    if (fSelected == selected)
        return;
    fSelected = selected;
    Restyle();
}

void THighlightOutline::SetShown(bool shown)
{
    fShown = shown;
    Follow();
}

void THighlightOutline::Restyle()
{
    if (!fFrame)
        return;
    // Red for the group's controls, green for the selected one; the selected
    // outline is also solid and thicker, so it reads without colour.
    fFrame->setStyleSheet(fSelected ? QStringLiteral("QFrame { border: 4px solid #00FF00; background: transparent; }")
                                    : QStringLiteral("QFrame { border: 3px dashed #FF0000; background: transparent; }"));
}

void THighlightOutline::Follow()
{
    if (!fFrame)
        return;
    if (fControl) {
        // For example, a control at (10,20) measuring 100x30 gives a frame at (6,16) measuring
        // 108x38.
        fFrame->setGeometry(fControl->geometry().adjusted(-4, -4, 4, 4));
        fFrame->stackUnder(fControl);
        // isHidden reflects the control's own hidden state regardless of its ancestors, so an
        // outline on a page not currently shown still follows the control's own visibility.
        fFrame->setVisible(fShown && !fControl->isHidden());
    } else if (fContainer) {
        // For example, a 200x100 container gives a frame at (4,4) measuring 192x92. qMax keeps the
        // size at zero for containers smaller than 8 pixels. The frame is raised because it passes
        // mouse events through anyway.
        fFrame->setGeometry(4, 4, qMax(0, fContainer->width() - 8), qMax(0, fContainer->height() - 8));
        fFrame->raise();
        fFrame->setVisible(fShown);
    }
}

bool THighlightOutline::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::ShowToParent:
    case QEvent::HideToParent:
        Follow();
        break;
    default:
        break;
    }
    // The outline only observes events and never consumes them.
    return QObject::eventFilter(watched, event);
}

} // namespace orv
