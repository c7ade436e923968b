#pragma once
#include "app/pages/ControlGroups.h"

#include <QObject>
#include <QPointer>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLabel>

namespace orv {

enum class TNavAction { None, Up, Down, Left, Right, Enter, Select, Swallow };

// The keypad's keys: arrows and keypad 8/2/4/6, Enter, the select key
// (keypad 5, W) and the keys a keypad may send by mistake (C, I, X, Z).
// None: not a navigation key. Keys with Shift, Ctrl or Alt are never
// navigation keys.
TNavAction NavActionOfKey(int key, Qt::KeyboardModifiers modifiers);

// The four strips around the page control while the group frame is up: the
// current group's long title above, "SELECT THIS WINDOW" below, the
// neighbouring groups' short titles written down the sides.
class TTitleFrame {
public:
    explicit TTitleFrame(QWidget* pageControl);
    ~TTitleFrame();
    void Show(const QString& top, const QString& left, const QString& right);
    void Hide();
    bool Shown() const;
    QString TopText() const;
    QString LeftText() const;
    QString RightText() const;
    QString BottomText() const;

private:
    QPointer<QWidget> fPageControl;
    std::array<QPointer<QLabel>, 4> fStrips{}; // top, bottom, left, right
};

// The keypad navigation of the shown page: its control groups, the selected
// control with its highlight outlines, the group frame, the dropped combo
// list and the key lock-out. It sees the window's keys before the focused
// control does (one application-wide filter).
class TKeyNavigator : public QObject {
    Q_OBJECT
public:
    struct Hooks {
        // Milliseconds of a steady clock; tests step it by hand.
        std::function<int64_t()> nowMs;
        // Whether the shown page takes navigation keys.
        std::function<bool()> pageTakesKeys;
        // The main window: keys to other windows (dialogs) are left alone.
        std::function<QWidget*()> window;
        // Moves the mouse pointer out of the way while the frame is up.
        std::function<void()> parkPointer;
        // Debug output: the group activated, the frame hidden.
        std::function<void(const std::string&)> debug;
    };
    static constexpr int64_t kLockOutMs = 200;
    static constexpr int64_t kTitleFrameMs = 1500;

    TKeyNavigator(QWidget* pageControl, Hooks hooks, QObject* parent = nullptr);
    ~TKeyNavigator() override;

    // The groups of the newly shown page; group 0 becomes current and is
    // activated with its sub-page.
    void SetGroups(std::vector<TControlGroup> groups);
    void ClearGroups();
    const std::vector<TControlGroup>& Groups() const { return fGroups; }
    int CurrentGroup() const { return fCurrent; }
    // Makes group `index` current and activates it.
    void MakeCurrent(int index, bool switchSheet);
    // The group whose container is `sheet`, -1 when none.
    int GroupOf(const QWidget* sheet) const;

    // One navigation key; true when it was used or swallowed.
    bool HandleKey(int key, Qt::KeyboardModifiers modifiers);
    // Hides the group frame once its time has passed.
    void IdleTick();

    // Selection state, for the page and for tests.
    const std::vector<QWidget*>& Selectable() const { return fSelectable; }
    int SelectedIndex() const { return fSelected; }
    QWidget* SelectedControl() const;
    bool SelectionShown() const { return fSelectionShown; }
    bool TitleFrameUp() const { return fTitleDeadline >= 0; }
    const TTitleFrame& TitleFrame() const { return *fFrame; }
    QAbstractSlider* KnobSlider() const { return fSlider; }
    QAbstractSpinBox* KnobUpDown() const { return fUpDown; }
    QComboBox* DroppedCombo() const;
    size_t OutlineCount() const { return fOutlines.size(); }
    const THighlightOutline* Outline(size_t i) const { return i < fOutlines.size() ? fOutlines[i].get() : nullptr; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Activate(bool switchSheet);
    void RemoveOutlines();
    void ShowOutlines(bool shown);
    void Select(int index);
    void SelectNext();
    void SelectPrevious();
    void Operate(QWidget* control);
    void ShowTitleFrame();
    void RefreshTitles();
    void Act(TNavAction action);
    void StepCombo(int delta);
    void CloseCombo(bool accept);
    bool KeyIsOurs(QObject* receiver) const;

    QPointer<QWidget> fPageControl;
    Hooks fHooks;
    std::vector<TControlGroup> fGroups;
    int fCurrent = -1;
    std::vector<QWidget*> fSelectable;
    std::vector<std::unique_ptr<THighlightOutline>> fOutlines;
    int fSelected = -1;
    bool fSelectionShown = false;
    QPointer<QAbstractSlider> fSlider;
    QPointer<QAbstractSpinBox> fUpDown;
    QPointer<QComboBox> fDropped;
    int64_t fTitleDeadline = -1;
    int64_t fLastKey = -1;
    std::unique_ptr<TTitleFrame> fFrame;
};

} // namespace orv
