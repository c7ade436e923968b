// The cockpit's keypad navigation on the real page layouts: control groups,
// the group frame, the key lock-out on a hand-stepped clock, the highlight
// outlines, the brightness overlay and the help texts.
#include "app/Pages.h"
#include "app/pages/CockpitShell.h"
#include "app/pages/ControlGroups.h"
#include "tests/support/TempDir.h"
#include "ui/RtfText.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QTimer>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <QTest>
#include <QTextEdit>
#include <QVBoxLayout>

#include <fstream>
#include <gtest/gtest.h>

namespace orv {
namespace {

// The page control and pages as the main window holds them, with the shell
// on a clock the test steps.
struct Cockpit {
    // Owns everything else through Qt parenting: the central widget, the page control and the
    // pages that ui.Build puts into it.
    QMainWindow window;
    QTabWidget* pages = nullptr;
    TPages ui;
    // The shell's clock in milliseconds, read through the first hook. Time passes only when Key,
    // Later or a test moves it, so every timeout below is exact.
    int64_t now = 10000;
    int primaryMode = 0;
    // Declared last, the shell is destroyed first, while the window and pages it was handed still
    // exist.
    std::unique_ptr<TCockpitShell> shell;

    // Builds the pages before the shell, because the shell is given ui.sheets and the page control
    // at construction. The zero margins let the tab widget fill the central widget.
    explicit Cockpit(int mode = 0) : primaryMode(mode)
    {
        auto* central = new QWidget(&window);
        auto* layout = new QVBoxLayout(central);
        layout->setContentsMargins(0, 0, 0, 0);
        pages = new QTabWidget(central);
        layout->addWidget(pages);
        window.setCentralWidget(central);
        ui.Build(pages);
        // The hooks give the shell the test's clock, the test's primary mode and the page
        // control's current index; the fourth hook is left empty.
        shell = std::make_unique<TCockpitShell>(&window, pages, ui.sheets,
                                                TCockpitShell::Hooks{[this] { return now; },
                                                                     [this] { return primaryMode; },
                                                                     [this] { return pages->currentIndex(); },
                                                                     {}});
        // Mode 3 is the layout the layout test maps to a 640 x 480 screen. The outline geometry
        // and the pixel at (320, 300) in the brightness test are measured in it.
        shell->ApplyLayout(ScreenLayoutOfMode(3));
        window.show();
    }
    TKeyNavigator& Nav() { return shell->Navigator(); }
    // Switches the tab, then has the shell build that page's control groups; Nav().Groups()
    // reflects them only after this.
    void Show(int page)
    {
        pages->setCurrentIndex(page);
        shell->PreparePageGroups(page);
    }
    // A key as the panel's keypad sends it, beyond the lock-out of the last.
    void Key(int key, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        // 250 ms clears the lock-out: the lock-out test shows a key 150 ms after an accepted one
        // is swallowed, while one 210 ms after it is taken.
        now += 250;
        KeyNow(key, mods);
    }
    // Does not move the clock, so two KeyNow calls in a row fall inside the lock-out. The key goes
    // to the focused widget, or to the window when nothing has focus.
    void KeyNow(int key, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : &window;
        QTest::keyClick(target, Qt::Key(key), mods);
    }
    // Advances the clock and runs the shell's idle tick. In these tests, that tick is what takes
    // the title frame down once its time is up.
    void Later(int ms)
    {
        now += ms;
        shell->IdleTick();
    }
    // Gives a button its text, any other widget its object name, and a null widget an empty
    // string.
    QString Caption(QWidget* w) const
    {
        if (auto* b = qobject_cast<QAbstractButton*>(w))
            return b->text();
        return w ? w->objectName() : QString();
    }
};

TEST(CockpitNavigation, SelectOnRunGateShowsTheFrameAndRightMovesBetweenSubPages)
{
    Cockpit c(0);
    c.Show(pgRunGate);
    // Run Gate has four groups, and group 0 is the one the frame names first.
    ASSERT_EQ(4u, c.Nav().Groups().size());
    // Keypad 5 acts as select: it raises the title frame without moving off the current group.
    c.Key(Qt::Key_5, Qt::KeypadModifier);
    ASSERT_TRUE(c.Nav().TitleFrameUp());
    EXPECT_EQ("Firegate Running Parameters", c.Nav().TitleFrame().TopText());
    EXPECT_EQ("SELECT THIS WINDOW", c.Nav().TitleFrame().BottomText());
    EXPECT_EQ("Foaming", c.Nav().TitleFrame().LeftText());
    EXPECT_EQ("Shutdown", c.Nav().TitleFrame().RightText());
    // While the frame is up, each Right moves one group. Two Rights from group 0 reach group 2,
    // "Tweek", and the run page's sub-page follows it.
    c.Key(Qt::Key_Right);
    c.Key(Qt::Key_Right);
    EXPECT_EQ("Tweek Application Rate (Remembered)", c.Nav().TitleFrame().TopText());
    EXPECT_EQ(c.ui.runGate.TabSheetTweekRunGate, c.ui.runGate.bsPageControlRunGate->currentWidget());
    // The sub-page tabs are gone: only the frame moves between sub-pages.
    EXPECT_FALSE(c.ui.runGate.bsPageControlRunGate->tabBar()->isVisible());

    // The frame goes 1.5 s after the last key; then Left and Right step the slider.
    c.Later(1000);
    EXPECT_TRUE(c.Nav().TitleFrameUp());
    c.Later(600);
    EXPECT_FALSE(c.Nav().TitleFrameUp());
    // With the frame down, Right steps the slider by 5 instead of moving groups. Three presses
    // take it from 100 to 115.
    QSlider* slider = c.ui.runGate.bsSliderTweakRunGate;
    slider->setValue(100);
    for (int i = 0; i < 3; ++i)
        c.Key(Qt::Key_Right);
    EXPECT_EQ(115, slider->value());
    // Keypad 4 acts as Left, so 115 becomes 110.
    c.Key(Qt::Key_4, Qt::KeypadModifier);
    EXPECT_EQ(110, slider->value());
}

TEST(CockpitNavigation, TwoKeysWithinTheLockOutStepOnce)
{
    Cockpit c(0);
    c.Show(pgRunGate);
    c.Nav().MakeCurrent(2, true); // "Tweek"
    QSlider* slider = c.ui.runGate.bsSliderTweakRunGate;
    slider->setValue(100);
    c.Key(Qt::Key_Right);
    // 150 ms after the accepted key, inside the lock-out. KeyNow is used because Key would add
    // another 250 ms.
    c.now += 150;
    c.KeyNow(Qt::Key_Right);
    EXPECT_EQ(105, slider->value()) << "the second Right 150 ms later is swallowed";
    c.now += 60; // 210 ms after the accepted one
    c.KeyNow(Qt::Key_Right);
    EXPECT_EQ(110, slider->value());
}

TEST(CockpitNavigation, EnterWhileTheFrameIsUpOnlyKeepsItUp)
{
    Cockpit c(0);
    c.Show(pgRunGate);
    c.Nav().MakeCurrent(1, true); // "System": Change System Settings first
    int pressed = 0;
    QObject::connect(c.ui.runGate.bsButtonChangeSystemSettingsRunGate, &QPushButton::clicked, [&] { ++pressed; });
    // W raises the frame on the current group, just as keypad 5 does.
    c.Key(Qt::Key_W);
    ASSERT_TRUE(c.Nav().TitleFrameUp());
    c.Later(1000);
    // Enter with the frame up only renews its timeout. Without that renewal, the check two lines
    // down would come 2250 ms after W, well past the 1.5 s limit.
    c.Key(Qt::Key_Return);
    EXPECT_EQ(0, pressed);
    c.Later(1000); // 1.25 s after Enter renewed it
    EXPECT_TRUE(c.Nav().TitleFrameUp());
    // 1600 ms after Enter the frame has gone, and the selection is still the group's first
    // control.
    c.Later(600);
    ASSERT_FALSE(c.Nav().TitleFrameUp());
    EXPECT_EQ(c.ui.runGate.bsButtonChangeSystemSettingsRunGate, c.Nav().SelectedControl());
    // With the frame down, Enter presses the selected button.
    c.Key(Qt::Key_Return);
    EXPECT_EQ(1, pressed);
}

TEST(CockpitNavigation, DiagnosticsKeysActOnItsOwnButtonsRetryFirst)
{
    Cockpit c(0);
    c.Show(pgRunGate);
    // Makes a run-page group current first, so that a key which reached the hidden run page would
    // show up in runShutDown.
    c.Nav().MakeCurrent(1, true); // the run page's "Shut Down" group behind
    int retry = 0, shutDown = 0, runShutDown = 0;
    QObject::connect(c.ui.diagnostics.bsSkinRETRY, &QPushButton::clicked, [&] { ++retry; });
    QObject::connect(c.ui.diagnostics.bsButtonQuit, &QPushButton::clicked, [&] { ++shutDown; });
    QObject::connect(c.ui.runGate.bsButtonShutDownRunGate, &QPushButton::clicked, [&] { ++runShutDown; });
    c.Show(pgDiagnostics);
    // Diagnostics is one group whose first control is Retry.
    ASSERT_EQ(1u, c.Nav().Groups().size());
    ASSERT_EQ(c.ui.diagnostics.bsSkinRETRY, c.Nav().SelectedControl());
    c.Key(Qt::Key_Return);
    EXPECT_EQ(1, retry);
    EXPECT_EQ(0, shutDown);
    EXPECT_EQ(0, runShutDown);
    // Up goes on to the next control, Down back before the first: the last.
    c.Key(Qt::Key_Down);
    EXPECT_EQ(c.ui.diagnostics.bsButtonQuit, c.Nav().SelectedControl());
}

TEST(CockpitNavigation, RepeatedAndOutOfRangeTagsKeepEveryControlInAStableOrder)
{
    QWidget box;
    struct Spec {
        const char* name;
        int tag;
    };
    // The tags cover a duplicate (a, b), a large value (c), a negative value (f) and an absent one
    // (e gets no property).
    const Spec specs[] = {{"a", 2}, {"b", 2}, {"c", 40}, {"d", 1}, {"e", 0}, {"f", -3}};
    for (const Spec& s : specs) {
        auto* b = new QPushButton(QString::fromLatin1(s.name), &box);
        b->setObjectName(QString::fromLatin1(s.name));
        // A zero tag sets no property, so e stays untagged.
        if (s.tag)
            b->setProperty("tag", s.tag);
    }
    QStringList order;
    for (QWidget* w : CollectSelectable(&box))
        order << w->objectName();
    // Ascending by tag, with the negative one first and 40 last. Equal tags keep creation order,
    // and the untagged e is left out altogether.
    EXPECT_EQ(QStringList({"f", "d", "a", "b", "c"}), order);
}

TEST(CockpitNavigation, SelectPrimaryModeHasTwoGroupsWithTheirShortTitles)
{
    Cockpit c(1);
    c.Show(pgSelectPrimaryMode);
    ASSERT_EQ(2u, c.Nav().Groups().size());
    c.Key(Qt::Key_W);
    EXPECT_EQ("Select GPS Source; Choose Action", c.Nav().TitleFrame().TopText());
    EXPECT_EQ("GPS and Controls", c.Nav().TitleFrame().LeftText());
    EXPECT_EQ("Primary Mode", c.Nav().TitleFrame().RightText());
    // The mode radios belong to their own group only.
    for (QWidget* w : c.Nav().Selectable())
        EXPECT_FALSE(qobject_cast<QRadioButton*>(w)) << w->objectName().toStdString();
    // Right moves to the second group, "Primary Mode". Once the frame is gone, its first radio,
    // Fire Gate, is selected.
    c.Key(Qt::Key_Right);
    c.Later(1600);
    EXPECT_EQ(c.ui.selectPrimaryMode.RadioButtonFireGate, c.Nav().SelectedControl());
    // Up selects the next control, Dry Material, and Enter checks it.
    c.Key(Qt::Key_Up);
    c.Key(Qt::Key_Return);
    EXPECT_TRUE(c.ui.selectPrimaryMode.RadioButtonDryMaterial->isChecked());
}

TEST(CockpitNavigation, ArrowKeysOnConfigurationReachTheFocusedControl)
{
    Cockpit c(1);
    c.Show(pgConfiguration);
    // Configuration has no groups, so HandleKey returns false and the keys stay with the focused
    // control.
    EXPECT_TRUE(c.Nav().Groups().empty());
    EXPECT_FALSE(c.Nav().HandleKey(Qt::Key_Right, Qt::NoModifier));
    EXPECT_FALSE(c.Nav().HandleKey(Qt::Key_Return, Qt::NoModifier));
}

TEST(CockpitNavigation, EnterDropsTheComboListAndAcceptsTheItemChosenByKey)
{
    Cockpit c(1);
    c.Show(pgRunDryMaterial);
    QComboBox* presets = c.ui.runDryMaterial.bsComboBoxDryPreset;
    presets->addItems({"Urea", "Seed", "Lime"});
    presets->setCurrentIndex(0);
    int activated = -1;
    QObject::connect(presets, &QComboBox::activated, [&](int i) { activated = i; });
    // Makes current the group of the sub-page holding the preset combo; the combo is that group's
    // first control.
    c.Nav().MakeCurrent(c.Nav().GroupOf(c.ui.runDryMaterial.TabSheetCurrentRunDry), true);
    ASSERT_EQ(presets, c.Nav().SelectedControl());
    c.Key(Qt::Key_Return);
    ASSERT_EQ(presets, c.Nav().DroppedCombo());
    // From index 0 two Downs reach 2, the last of three items. The third Down leaves it there.
    c.Key(Qt::Key_Down);
    c.Key(Qt::Key_Down);
    c.Key(Qt::Key_Down); // not past the last
    // Enter closes the list and commits the highlighted item, both as the current index and
    // through the activated signal.
    c.Key(Qt::Key_Return);
    EXPECT_EQ(nullptr, c.Nav().DroppedCombo());
    EXPECT_EQ(2, presets->currentIndex());
    EXPECT_EQ(2, activated);
}

TEST(CockpitNavigation, OutlinesSitFourPixelsOutsideAndFollowTheLayout)
{
    Cockpit c(0);
    c.Show(pgDiagnostics);
    ASSERT_GE(c.Nav().OutlineCount(), 5u);
    const THighlightOutline* first = c.Nav().Outline(0);
    QWidget* retry = c.ui.diagnostics.bsSkinRETRY;
    // The outline frame is the control's geometry grown by 4 px on every side.
    EXPECT_EQ(retry->geometry().adjusted(-4, -4, 4, 4), first->Frame()->geometry());
    EXPECT_TRUE(first->Selected());
    EXPECT_FALSE(c.Nav().Outline(1)->Selected());
    // The layout moves the button: the outline goes with it.
    c.ui.diagnostics.bsButtonRestartApplication->hide();
    c.ui.diagnostics.bsSkinRETRY->setMinimumWidth(retry->width() + 40);
    QApplication::sendPostedEvents();
    QApplication::processEvents();
    EXPECT_EQ(retry->geometry().adjusted(-4, -4, 4, 4), first->Frame()->geometry());
    EXPECT_FALSE(c.Nav().Outline(1)->Frame()->isVisible()) << "the hidden button's outline hides too";
}

TEST(CockpitNavigation, SwallowedKeysAndModifiedKeysDoNothing)
{
    Cockpit c(0);
    c.Show(pgRunGate);
    const int group = c.Nav().CurrentGroup();
    // Each key is moved past the lock-out. C, I, X and Z are consumed (HandleKey returns true) yet
    // change nothing.
    for (int key : {Qt::Key_C, Qt::Key_I, Qt::Key_X, Qt::Key_Z}) {
        c.now += 250;
        EXPECT_TRUE(c.Nav().HandleKey(key, Qt::NoModifier));
    }
    c.now += 250;
    // A key with Shift or Control is not handled, so it neither moves the group nor raises the
    // frame.
    EXPECT_FALSE(c.Nav().HandleKey(Qt::Key_Right, Qt::ShiftModifier));
    EXPECT_FALSE(c.Nav().HandleKey(Qt::Key_W, Qt::ControlModifier));
    EXPECT_EQ(group, c.Nav().CurrentGroup());
    EXPECT_FALSE(c.Nav().TitleFrameUp());
}

TEST(CockpitNavigation, ADialogOverTheWindowKeepsItsKeysAndEnterPressesItsDefaultButton)
{
    Cockpit c(0);
    c.Show(pgRunGate);
    c.Nav().MakeCurrent(1, true); // "Shut Down" would be the group's second control
    int shutDown = 0;
    QObject::connect(c.ui.runGate.bsButtonShutDownRunGate, &QPushButton::clicked, [&] { ++shutDown; });
    QDialog dialog(&c.window);
    auto* layout = new QVBoxLayout(&dialog);
    auto* cancel = new QPushButton("Cancel", &dialog);
    auto* ok = new QPushButton("OK", &dialog);
    layout->addWidget(cancel);
    layout->addWidget(ok);
    ok->setDefault(true);
    QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    // Runs inside the dialog's exec loop. The second click looks up focus again, because Down may
    // have moved it.
    QTimer::singleShot(0, &dialog, [&] {
        c.now += 250;
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : &dialog;
        QTest::keyClick(target, Qt::Key_Down);
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &dialog, Qt::Key_Return);
    });
    // Should the keys never reach the dialog, it is closed unanswered so the
    // test fails instead of waiting for ever.
    QTimer::singleShot(20000, &dialog, [&] { dialog.done(-1); });
    // Return reached the dialog's default OK button, which accepts; the 20 s timer would otherwise
    // end the loop with -1.
    EXPECT_EQ(QDialog::Accepted, dialog.exec());
    EXPECT_EQ(0, shutDown);
    // The window's selection is still its first control, so neither key reached the navigator.
    EXPECT_EQ(0, c.Nav().SelectedIndex()) << "the dialog's keys never moved the window's selection";
}

TEST(CockpitNavigation, AQuestionOnTheRunPageIsAnsweredByKeypad)
{
    Cockpit c(1);
    c.Show(pgRunDryMaterial);
    int yes = 0;
    QObject::connect(c.ui.runDryMaterial.bsButtonConfirmYes, &QPushButton::clicked, [&] { ++yes; });
    // The program asks: the question's sub-page comes up and takes the keys.
    c.ui.runDryMaterial.bsPageControlRunDry->setCurrentWidget(c.ui.runDryMaterial.TabSheetConfirmAction);
    // Switching the sub-page from code makes its group the current one and selects its Yes button,
    // with no key pressed.
    ASSERT_EQ(c.ui.runDryMaterial.TabSheetConfirmAction, c.Nav().Groups()[c.Nav().CurrentGroup()].container);
    ASSERT_EQ(c.ui.runDryMaterial.bsButtonConfirmYes, c.Nav().SelectedControl());
    c.Key(Qt::Key_Return);
    EXPECT_EQ(1, yes);
}

TEST(CockpitNavigation, BrightnessDimsTheWholeWindowAndShowsInItsPicture)
{
    Cockpit c(0);
    c.Show(pgRunGate);
    // A point inside the 640 x 480 window, sampled before and after dimming.
    const QColor bright = c.window.grab().toImage().pixelColor(320, 300);
    // At 55 the overlay covers the whole window and at least halves the sampled lightness. At 255
    // the overlay is hidden.
    c.shell->SetBrightness(55);
    EXPECT_TRUE(c.shell->Overlay().isVisible());
    EXPECT_EQ(c.window.rect(), c.shell->Overlay().geometry());
    const QColor dim = c.window.grab().toImage().pixelColor(320, 300);
    EXPECT_LT(dim.lightness(), bright.lightness() / 2);
    c.shell->SetBrightness(255);
    EXPECT_FALSE(c.shell->Overlay().isVisible());
}

TEST(CockpitNavigation, HelpTextsComeFromTheirRichTextFiles)
{
    test::TempDir dir;
    // The font and colour tables are dropped, bold markup is removed, \par becomes a newline, \'e9
    // becomes é and escaped braces become literal braces.
    std::ofstream(dir.Path() + "/JobInfoHelp.rtf")
        << "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}{\\colortbl;\\red0\\green0\\blue0;}\\f0 Job \\b figures\\b0\\par "
           "Caf\\'e9 \\{ok\\}}";
    // Not RTF, so the converter gives no value and the view stays empty.
    std::ofstream(dir.Path() + "/CleanupHelp.rtf") << "not rich text";
    Cockpit c(1);
    c.shell->LoadHelpTexts(dir.Path());
    auto* job = c.ui.sheets[pgRunDryMaterial]->findChild<QTextEdit*>("bsRichEditJobInfoHelp");
    auto* cleanup = c.ui.sheets[pgRunDryMaterial]->findChild<QTextEdit*>("bsRichEditCleanupHelp");
    ASSERT_TRUE(job && cleanup);
    EXPECT_EQ(QString::fromUtf8("Job figures\nCafé {ok}"), job->toPlainText());
    EXPECT_TRUE(job->isReadOnly());
    EXPECT_EQ("", cleanup->toPlainText()) << "a file that does not load leaves the view empty";
}

TEST(RtfText, RefusesWhatIsNotRichText)
{
    EXPECT_FALSE(RtfToPlainText("plain").has_value());
    EXPECT_FALSE(RtfToPlainText("").has_value());
    // \tab becomes a tab character, and a \* destination group is skipped entirely.
    EXPECT_EQ(QString("a\tb"), RtfToPlainText("{\\rtf1 a\\tab b}").value());
    EXPECT_EQ(QString("x"), RtfToPlainText("{\\rtf1 {\\*\\generator Writer;}x}").value());
    // Cut short: no crash, the text so far.
    EXPECT_EQ(QString("ab"), RtfToPlainText("{\\rtf1 ab\\'").value());
}

} // namespace
} // namespace orv
