#pragma once
// Small helpers for driving the pages of the real window against orvane-sim:
// finding a control by name, clicking it, answering the window's numeric
// entry with touches, and reading a board's field from the simulator.
#include "app/FormCanComport.h"
#include "tests/app/WindowWithSim.h"
#include "ui/DlgNumEdit.h"
#include "ui/PageTable.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QColor>
#include <QImage>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace orv::test {

template <class W>
W* Find(TFormCanComport& form, const char* name)
{
    W* w = form.findChild<W*>(QString::fromLatin1(name));
    EXPECT_NE(nullptr, w) << "no control " << name;
    return w;
}

// A touch on a button; radio and check boxes take it on their indicator.
inline void Click(TFormCanComport& form, const char* name)
{
    auto* b = Find<QAbstractButton>(form, name);
    if (!b)
        return;
    const bool indicator = qobject_cast<QRadioButton*>(b) || qobject_cast<QCheckBox*>(b);
    QTest::mouseClick(b, Qt::LeftButton, Qt::NoModifier, indicator ? QPoint(6, b->height() / 2) : b->rect().center());
}

// What the window's numeric entry showed when it opened.
struct TEntrySeen {
    bool opened = false;
    std::string title;
    double start = 0;
};

// The window's numeric entry, when it is the open modal dialog.
inline TDlgNumEdit* OpenEntry()
{
    auto* dialog = qobject_cast<TDlgNumEdit*>(QApplication::activeModalWidget());
    return dialog && dialog->objectName() == QLatin1String("DlgNumEdit") ? dialog : nullptr;
}

// A touch on one of the entry's buttons.
inline bool TouchEntry(TDlgNumEdit* dialog, const char* name)
{
    auto* b = dialog ? dialog->findChild<QPushButton*>(QString::fromLatin1(name)) : nullptr;
    if (!b || !b->isVisible() || !b->isEnabled())
        return false;
    QTest::mouseClick(b, Qt::LeftButton, Qt::NoModifier, b->rect().center());
    return true;
}

// Types a number on the entry's number pad (switching to it when the wheel
// is shown); the pad keeps the decimals of the text it opened on.
inline void TypeOnPad(TDlgNumEdit* dialog, double value)
{
    if (dialog->EditorShown() != TEditor::Pad)
        TouchEntry(dialog, "bsButtonToggleEditor");
    std::string digits = QString::number(std::abs(value), 'f', 6).toStdString();
    while (!digits.empty() && digits.back() == '0')
        digits.pop_back();
    if (!digits.empty() && digits.back() == '.')
        digits.pop_back();
    for (char c : digits)
        TouchEntry(dialog, c == '.' ? "bsButtonPadPoint" : (std::string("bsButtonPad") + c).c_str());
}

// Answers the next numeric entry the window opens: the value typed on its
// number pad and confirmed there, or a cancel (nullopt) with the X of the
// editor shown. Call right before the touch that opens it; the answer runs
// inside the entry's own event loop.
inline void AnswerEntry(std::optional<double> value, TEntrySeen& seen)
{
    seen = TEntrySeen{};
    QTimer::singleShot(0, qApp, [value, &seen] {
        TDlgNumEdit* dialog = OpenEntry();
        if (!dialog)
            return;
        seen.opened = true;
        seen.title = dialog->Title();
        seen.start = QString::fromStdString(dialog->Model().StartText()).trimmed().toDouble();
        if (value) {
            TypeOnPad(dialog, *value);
            TouchEntry(dialog, "bsButtonPadCheck");
        } else if (dialog->EditorShown() == TEditor::Pad) {
            TouchEntry(dialog, "bsButtonPadX");
        } else {
            TouchEntry(dialog, "bsButtonLeftChoice");
            TouchEntry(dialog, "bsButtonLeftX");
        }
    });
}

// "board N FIELD" as a number (-1 when the simulator did not answer).
inline int SimField(WindowWithSim& w, int board, const std::string& field)
{
    const std::string answer = w.Sim().Command("board " + std::to_string(board) + " " + field);
    const size_t at = answer.rfind(' ');
    return at == std::string::npos || answer.rfind("OK", 0) != 0 ? -1 : std::atoi(answer.c_str() + at + 1);
}

// Answers every message box the window puts up: OK where it is offered,
// and keeps the texts.
class MessageAnswers {
public:
    MessageAnswers()
    {
        fTimer.setInterval(20);
        QObject::connect(&fTimer, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible())
                return;
            texts.push_back(box->text().toStdString());
            if (QAbstractButton* ok = box->button(QMessageBox::Ok))
                ok->click();
            else
                box->accept();
        });
        fTimer.start();
    }
    std::vector<std::string> texts;

private:
    QTimer fTimer;
};

// A touch on a tab: of a page's own tab widget, or of the window's pages.
inline void TouchTab(QTabWidget* tabs, int index)
{
    QTabBar* bar = tabs->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(index).center());
}
inline void TouchTab(TFormCanComport& form, int page)
{
    TouchTab(form.PageControl(), page);
}

// The ground colour a box or an edit is drawn with, as the installer sees
// it: read from the drawn widget, left of any text (the cockpit's style
// sheet paints grounds, so a palette alone would not show).
inline QColor RenderedGround(QWidget* widget)
{
    QApplication::processEvents();
    return widget->grab().toImage().pixelColor(4, widget->height() / 2);
}

// The window as the installer sees it now, as "<name>.png" in the folder
// that ORVANE_TEST_SCREENSHOTS names (nothing when it names none): the
// README's pictures of results come from the tests that reach them.
inline void SaveScreenshot(WindowWithSim& w, const char* name)
{
    const char* folder = std::getenv("ORVANE_TEST_SCREENSHOTS");
    if (!folder || !*folder)
        return;
    QApplication::processEvents();
    w.Form().grab().save(QString::fromUtf8(folder) + QLatin1Char('/') + QString::fromUtf8(name) + ".png");
}

// Nominal, with the given page shown.
inline bool ReachPage(WindowWithSim& w, int page, int timeoutMs = 40000)
{
    return w.ServeUntil([&] { return w.InNominal() && w.Form().PageControl()->currentIndex() == page; },
                        timeoutMs);
}

} // namespace orv::test
