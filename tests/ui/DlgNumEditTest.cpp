// The entry dialog and the window's entry operation on an offscreen display,
// with the clock stepped by hand: the key lock-outs, the suffix handed back,
// "Set To Zero" and the size of the touch targets.
#include "nav/GPSClock.h"
#include "platform/fake/FakeTimeSource.h"
#include "ui/DlgNumEdit.h"
#include "ui/NumericEntry.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>

namespace orv {
namespace {

// Each test installs the fake time source as the GPS clock, so lock-outs and hold windows move
// only when the test calls AdvanceMs.
class DlgNumEditTest : public ::testing::Test {
protected:
    void SetUp() override { TGPSClock::Install(fClock); }
    // Uninstalling here stops the fake clock, which is destroyed with the fixture, from staying
    // installed after the test.
    void TearDown() override { TGPSClock::Uninstall(); }

    // Runs `inside` once the next modal entry is open.
    static void WhenOpen(std::function<void(TDlgNumEdit&)> inside)
    {
        // A zero-delay single shot fires once the event loop runs, which happens inside the modal
        // Run call. It does nothing unless the active modal widget is a TDlgNumEdit.
        QTimer::singleShot(0, qApp, [inside] {
            if (auto* d = qobject_cast<TDlgNumEdit*>(QApplication::activeModalWidget()))
                inside(*d);
        });
    }
    static void Press(TDlgNumEdit& d, Qt::Key key)
    {
        // Keys go to the focused child when there is one, and to the dialog otherwise.
        QTest::keyClick(d.focusWidget() ? d.focusWidget() : &d, key);
    }

    FakeTimeSource fClock;
};

TEST_F(DlgNumEditTest, ASecondKeyWithin200msIsSwallowed)
{
    TDlgNumEdit d(nullptr);
    d.SetUp("Cycle Period", "", 0, "90", nullptr, TEditor::Wheel);
    d.show();
    Press(d, Qt::Key_Right);
    EXPECT_EQ(1, d.Model().Selected());
    // 150 ms falls inside the 200 ms lock-out started by Right, so this Up is swallowed and column
    // 1 stays 0.
    fClock.AdvanceMs(150);
    Press(d, Qt::Key_Up);
    EXPECT_EQ("0", d.DigitButton(1)->text().toStdString()) << "150 ms after the last key";
    // 200 ms have now passed since Right, and the swallowed Up opened no new window, so this Up
    // takes column 1 from 0 to 1.
    fClock.AdvanceMs(50);
    Press(d, Qt::Key_Up);
    EXPECT_EQ("1", d.DigitButton(1)->text().toStdString());
    fClock.AdvanceMs(200);
    Press(d, Qt::Key_Return);
    EXPECT_EQ(QDialog::Accepted, d.result());
    EXPECT_EQ("91", d.ResultText());
}

TEST_F(DlgNumEditTest, TheEntryHandsBackTheSuffixAndHoldsKeysFromTheWindowFor250ms)
{
    QWidget window;
    auto* edit = new QLineEdit(&window);
    (new QVBoxLayout(&window))->addWidget(edit);
    window.show();
    edit->setFocus();
    TNumericEntry entry(&window, [edit] { edit->setFocus(); });
    TEditorPreference preference;

    TEntryRequest r;
    r.title = "Default Swath Width";
    r.text = "90 ft";
    // minimumWholeDigits 2 keeps "90" at exactly two columns, which the test checks as "90".
    r.kind = 1;
    r.minimumWholeDigits = 2;
    std::string columns;
    WhenOpen([&](TDlgNumEdit& d) {
        for (int i = 0; i < d.DigitButtonCount(); ++i)
            columns += d.DigitButton(i)->text().toStdString();
        Press(d, Qt::Key_Right);
        fClock.AdvanceMs(200);
        Press(d, Qt::Key_Up);
        fClock.AdvanceMs(200);
        Press(d, Qt::Key_Enter);
    });
    // Run blocks in the modal dialog. The lambda spaces its keys 200 ms apart so that none is
    // swallowed.
    const TEntryAnswer a = entry.Run(r, preference);
    EXPECT_EQ("90", columns);
    EXPECT_TRUE(a.ok);
    EXPECT_EQ("91", a.result);
    EXPECT_EQ(" ft", a.suffix);

    // The Enter still held reaches nothing behind the dialog.
    QTest::keyClick(edit, Qt::Key_A);
    // 249 ms after Enter the window still holds keys, so both A and B are dropped.
    fClock.AdvanceMs(249);
    QTest::keyClick(edit, Qt::Key_B);
    EXPECT_EQ("", edit->text().toStdString());
    // At 250 ms the hold ends and C is typed.
    fClock.AdvanceMs(1);
    QTest::keyClick(edit, Qt::Key_C);
    EXPECT_EQ("c", edit->text().toStdString());
}

TEST_F(DlgNumEditTest, ClosingOnThePadMakesTheKindOpenOnThePadNextTime)
{
    QWidget window;
    TNumericEntry entry(&window);
    TEditorPreference preference;
    TEntryRequest r;
    r.title = "Map Area of Land to be Treated";
    r.text = "120.0";
    r.kind = 3;
    r.step = 0.2;
    // The lambda overwrites this starting value, so the check below shows that kind 3 first opens
    // on the wheel.
    TEditor opened = TEditor::Pad;
    WhenOpen([&](TDlgNumEdit& d) {
        opened = d.EditorShown();
        // Switching to the pad and then closing with the pad's X cancels the entry. The preference
        // still records the pad for this kind.
        d.findChild<QPushButton*>(QStringLiteral("bsButtonToggleEditor"))->click();
        d.findChild<QPushButton*>(QStringLiteral("bsButtonPadX"))->click();
    });
    EXPECT_FALSE(entry.Run(r, preference).ok);
    EXPECT_EQ(TEditor::Wheel, opened);
    // The remembered set is the default with bit 1 << 3 cleared for kind 3.
    EXPECT_EQ(1055 & ~(1 << 3), preference.Set());
    WhenOpen([&](TDlgNumEdit& d) {
        opened = d.EditorShown();
        // Set To Zero confirms "0" without any key press.
        d.findChild<QPushButton*>(QStringLiteral("bsButtonSetToZero"))->click();
    });
    const TEntryAnswer zero = entry.Run(r, preference);
    EXPECT_EQ(TEditor::Pad, opened);
    EXPECT_TRUE(zero.ok);
    EXPECT_EQ("0", zero.result);
}

TEST_F(DlgNumEditTest, EveryButtonIsATouchTargetForAGlovedFinger)
{
    for (TEditor editor : {TEditor::Wheel, TEditor::Pad}) {
        TDlgNumEdit d(nullptr);
        // The loop runs once for each editor. The leading spaces in "  40" give the number four
        // columns.
        d.SetUp("Outer Deadband (10..150)", "", 1, "  40", nullptr, editor);
        d.show();
        QApplication::processEvents();
        int checked = 0;
        for (QPushButton* b : d.findChildren<QPushButton*>()) {
            if (!b->isVisible())
                continue;
            ++checked;
            EXPECT_GE(b->width(), 48) << b->objectName().toStdString();
            EXPECT_GE(b->height(), 48) << b->objectName().toStdString();
        }
        // At least six visible buttons must be measured, so a layout that is empty or mostly
        // hidden cannot pass.
        EXPECT_GT(checked, 5);
    }
}

} // namespace
} // namespace orv
