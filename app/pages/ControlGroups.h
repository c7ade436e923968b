#pragma once
#include <QPointer>
#include <QString>
#include <QWidget>

#include <vector>

#include <QFrame>

namespace orv {

// One navigable area of the shown page: a sub-page or a group box.
struct TControlGroup {
    QWidget* container = nullptr;
    QString longTitle;  // above the page while the group frame is up
    QString shortTitle; // on the side strips for the neighbouring groups
    int reserved1 = 0;
    int reserved2 = 0;
};

// The widget kinds the keypad can select: combo boxes, check and radio boxes,
// labels, edit fields, buttons, page controls and gauges.
bool IsSelectableKind(const QWidget* w);

// The `tag` of a control (dynamic property from its page layout), 0 when none.
int ControlTag(const QWidget* w);

// The selectable controls of a container in selection order: by tag, and
// among equal tags in the order the page lists them, so a repeated or
// out-of-range tag never drops a control from the keypad's reach. Group boxes
// that are groups of their own and page controls inside the container are
// not searched.
// `others`: the containers of the page's other groups, left to them.
std::vector<QWidget*> CollectSelectable(QWidget* container, const std::vector<QWidget*>& others = {});

// The highlight outline of one control: a frame 4 pixels outside it on every
// side, behind it, that follows the control as the layout moves or hides it.
class THighlightOutline : public QObject {
public:
    // `control` null: the outline of a whole container, 4 pixels inside it.
    THighlightOutline(QWidget* control, QWidget* container);
    ~THighlightOutline() override;

    void SetSelected(bool selected);
    void SetShown(bool shown);
    QFrame* Frame() const { return fFrame; }
    QWidget* Control() const { return fControl; }
    bool Selected() const { return fSelected; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Follow();
    void Restyle();

    QPointer<QWidget> fControl;
    QPointer<QWidget> fContainer;
    QPointer<QFrame> fFrame;
    bool fSelected = false;
    bool fShown = false;
};

} // namespace orv
