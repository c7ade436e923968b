// The numeric entry of the real window against orvane-sim, worked as a pilot
// works it: keys on the digit wheel, touches on the number pad, the ranges of
// the controller settings, and the editor each kind of value opens on.
#include "app/ModeController.h"
#include "control/AppPreset.h"
#include "store/IniFile.h"
#include "tests/app/pages/WindowPageSupport.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTabBar>

#include <functional>
#include <memory>
#include <vector>

namespace orv {
namespace {

using test::Click;
using test::Find;
using test::OpenEntry;
using test::SimField;
using test::TouchEntry;

constexpr const char* kSettings = "LastSelectedPreset.ini";
constexpr const char* kPresets = "DryMaterialPresets.ini";
constexpr const char* kDrySection = "Controller Settings for Mode:1";

// What the pilot does once the entry is open: a key on the keypad or a touch
// on one of its buttons. A key waits until the dialog's key lock-out has
// passed, as a pilot's next press would.
struct TStep {
    int key = 0;
    const char* touch = nullptr;
};
TStep Key(int key)
{
    return {key, nullptr};
}
TStep Touch(const char* name)
{
    return {0, name};
}

// What the entry showed when it opened.
struct TOpened {
    bool opened = false;
    std::string title;
    std::string columns; // the digit wheel's buttons
    TEditor editor = TEditor::Wheel;
    std::string units;
    bool timedOut = false;
};

// Works the next entry the window opens, step by step, from inside the
// entry's own event loop. An entry still open after `limitMs` is cancelled
// so that a fault shows as a failed check rather than a hung test.
class TPilot : public QObject {
public:
    TPilot(std::vector<TStep> steps, TOpened& seen, int limitMs = 20000)
        : fSteps(std::move(steps)), fSeen(seen), fLimitMs(limitMs)
    {
        fSeen = TOpened{};
        fTimer.setInterval(5);
        connect(&fTimer, &QTimer::timeout, this, [this] { Tick(); });
        fClock.start();
        fTimer.start();
    }

private:
    void Tick()
    {
        TDlgNumEdit* dialog = OpenEntry();
        if (!dialog) {
            if (fSeen.opened || fClock.elapsed() > fLimitMs)
                fTimer.stop();
            return;
        }
        if (!fSeen.opened) {
            fSeen.opened = true;
            fSeen.title = dialog->Title();
            fSeen.editor = dialog->EditorShown();
            for (int i = 0; i < dialog->DigitButtonCount(); ++i)
                fSeen.columns += dialog->DigitButton(i)->text().toStdString();
            fSeen.units = dialog->findChild<QLabel*>(QStringLiteral("LabelUnits"))->text().toStdString();
        }
        if (fClock.elapsed() > fLimitMs) {
            fSeen.timedOut = true;
            dialog->reject();
            return;
        }
        if (fNext >= fSteps.size() || dialog->KeysLocked())
            return;
        const TStep step = fSteps[fNext++];
        if (step.touch) {
            TouchEntry(dialog, step.touch);
        } else {
            // The keypad types into the dialog's focused control.
            QWidget* target = dialog->focusWidget() ? dialog->focusWidget() : dialog;
            QTest::keyClick(target, static_cast<Qt::Key>(step.key));
        }
    }

    std::vector<TStep> fSteps;
    TOpened& fSeen;
    int fLimitMs;
    size_t fNext = 0;
    QTimer fTimer;
    QElapsedTimer fClock;
};

// Closes the next message box and keeps its text.
void AnswerMessage(std::string& text)
{
    QTimer::singleShot(0, qApp, [&text] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            text = box->text().toStdString();
            box->accept();
        }
    });
}

// A GPIO-less gate on the adapter with a guidance system on COM1 that
// leaves rate and swath to the cockpit.
std::vector<std::string> GateWithGuidance()
{
    return {"--link", "usbcan", "--port", "2", "--status-rate", "10", "--nav", "guidance", "--nav-port", "0"};
}

void LeaveRateAndSwathToTheCockpit(test::WindowWithSim& w)
{
    TMemIniFile settings(w.Home().File(kSettings));
    settings.WriteInteger("GPS", "SelectedGPS", 1);
    settings.WriteBool(kDrySection, "GPS_SWATHWIDTH_CONTROL", false);
    settings.WriteBool(kDrySection, "GPS_APPRATE_CONTROL", false);
    settings.UpdateFile();
}

// Brings the sub-page that holds a control to the front.
void Reveal(QWidget* control)
{
    for (QWidget* p = control; p && p->parentWidget(); p = p->parentWidget())
        for (QWidget* up = p->parentWidget(); up; up = up->parentWidget())
            if (auto* sheets = qobject_cast<QTabWidget*>(up)) {
                if (sheets->indexOf(p) >= 0)
                    sheets->setCurrentWidget(p);
                break;
            }
}

// Touches the swath value of the dry run page.
void TouchSwath(TFormCanComport& form)
{
    auto* label = Find<QLabel>(form, "LabelSwathValueRunDry");
    if (!label)
        return;
    Reveal(label);
    QTest::mouseClick(label, Qt::LeftButton, Qt::NoModifier, label->rect().center());
}

TEST(NumericEntryWindow, SwathOnTheDigitWheelReachesThePresetTheLabelAndTheGuidanceSystem)
{
    test::WindowWithSim w(GateWithGuidance(), pmDryMaterial);
    ASSERT_TRUE(w.Ready()) << w.Why();
    LeaveRateAndSwathToTheCockpit(w);
    TFormCanComport& form = w.Open();
    ASSERT_TRUE(test::ReachPage(w, pgRunDryMaterial));
    ASSERT_TRUE(w.ServeUntil([&] { return form.Modes()->Preset() != nullptr; }, 10000));
    auto* label = Find<QLabel>(form, "LabelSwathValueRunDry");
    ASSERT_EQ("22.0 m", label->text().toStdString()) << "the factory Urea swath";

    TOpened seen;
    TPilot pilot({Key(Qt::Key_Right), Key(Qt::Key_Right), Key(Qt::Key_Up), Key(Qt::Key_Enter)}, seen);
    TouchSwath(form);
    ASSERT_TRUE(seen.opened);
    EXPECT_FALSE(seen.timedOut);
    EXPECT_EQ("Default Swath Width", seen.title);
    EXPECT_EQ(TEditor::Wheel, seen.editor) << "a swath opens on the digit wheel at first";
    EXPECT_EQ("22.0", seen.columns) << "half metres: the tenths step by 5";
    EXPECT_EQ("m", seen.units);

    EXPECT_EQ("22.5 m", label->text().toStdString());
    EXPECT_FLOAT_EQ(22.5f, static_cast<float>(form.Modes()->Preset()->SwathWidthSI()));
    EXPECT_NEAR(22.5, TMemIniFile(w.Home().File(kPresets)).ReadFloat("Urea CONSTANTS", "LastAppSwathWidth", 0), 1e-9);
    // The cockpit's "$ORV" to the guidance system carries the new swath
    // (negative while the cockpit does not take the guidance system's swath).
    EXPECT_TRUE(w.ServeUntil(
        [&] {
            const std::string log = w.Sim().LogText();
            return log.find("\"$ORV,") != std::string::npos && (log.find(", swath 22.5 m,") != std::string::npos ||
                                                                log.find(", swath -22.5 m (negative") != std::string::npos);
        },
        10000))
        << "the guidance system never heard the swath";
}

// The Configuration page of the service pages.
bool OpenConfiguration(test::WindowWithSim& w)
{
    TFormCanComport& form = w.Form();
    Click(form, "bsButtonChangeSystemSettingsRunDry");
    if (!w.ServeUntil([&] { return form.PageControl()->currentIndex() == pgSelectPrimaryMode; }, 10000))
        return false;
    QTabBar* bar = form.PageControl()->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(pgConfiguration).center());
    return form.PageControl()->currentIndex() == pgConfiguration;
}

TEST(NumericEntryWindow, OuterDeadbandOnTheNumberPadIsSavedInsideItsRangeAndRefusedOutside)
{
    test::WindowWithSim w({"--link", "usbcan", "--port", "2", "--status-rate", "10"}, pmDryMaterial);
    ASSERT_TRUE(w.Ready()) << w.Why();
    TFormCanComport& form = w.Open();
    ASSERT_TRUE(test::ReachPage(w, pgRunDryMaterial));
    ASSERT_TRUE(OpenConfiguration(w));
    auto* edit = Find<QLineEdit>(form, "EditOuterDeadband");
    ASSERT_NE(nullptr, edit);

    // 25 typed on the pad and confirmed with its check.
    TOpened seen;
    {
        TPilot pilot({Touch("bsButtonPad2"), Touch("bsButtonPad5"), Touch("bsButtonPadCheck")}, seen);
        QTest::mouseClick(edit, Qt::LeftButton);
    }
    ASSERT_TRUE(seen.opened);
    EXPECT_FALSE(seen.timedOut);
    EXPECT_EQ("Outer Deadband (10..150)", seen.title);
    EXPECT_EQ(TEditor::Pad, seen.editor) << "settings open on the number pad at first";
    EXPECT_EQ("25", edit->text().toStdString());
    Click(form, "bsButtonSaveConfigChanges");
    EXPECT_TRUE(w.ServeUntil([&] { return SimField(w, 0, "outer") == 25; }, 10000)) << SimField(w, 0, "outer");
    EXPECT_EQ(25, TMemIniFile(w.Home().File(kSettings)).ReadInteger(kDrySection, "SetOuterDeadBand", -1));

    // 200 typed on the pad and confirmed with Enter: out of range.
    {
        TPilot pilot({Touch("bsButtonPad2"), Touch("bsButtonPad0"), Touch("bsButtonPad0"), Key(Qt::Key_Enter)},
                     seen);
        QTest::mouseClick(edit, Qt::LeftButton);
    }
    ASSERT_TRUE(seen.opened);
    EXPECT_EQ("!!R!!", edit->text().toStdString()) << "Enter confirms what the pad shows";
    std::string message;
    AnswerMessage(message);
    Click(form, "bsButtonSaveConfigChanges");
    EXPECT_EQ("The marked values are not valid integers", message);
    // A refused save sends nothing: the board keeps what it had.
    EXPECT_EQ(25, SimField(w, 0, "outer"));
    EXPECT_EQ(25, TMemIniFile(w.Home().File(kSettings)).ReadInteger(kDrySection, "SetOuterDeadBand", -1));
}

TEST(NumericEntryWindow, TheEditorAKindClosedOnIsTheOneItOpensOnAfterARestart)
{
    test::WindowWithSim w(GateWithGuidance(), pmDryMaterial);
    ASSERT_TRUE(w.Ready()) << w.Why();
    LeaveRateAndSwathToTheCockpit(w);
    {
        TFormCanComport& form = w.Open();
        ASSERT_TRUE(test::ReachPage(w, pgRunDryMaterial));
        ASSERT_TRUE(w.ServeUntil([&] { return form.Modes()->Preset() != nullptr; }, 10000));
        // The pilot prefers the pad for the swath: switches to it and leaves.
        TOpened seen;
        TPilot pilot({Touch("bsButtonToggleEditor"), Touch("bsButtonPadX")}, seen);
        TouchSwath(form);
        ASSERT_TRUE(seen.opened);
        EXPECT_EQ(TEditor::Wheel, seen.editor);
        EXPECT_EQ("22.0 m", Find<QLabel>(form, "LabelSwathValueRunDry")->text().toStdString()) << "cancelled";
        EXPECT_EQ(1055 & ~(1 << 1),
                  TMemIniFile(w.Home().File(kSettings)).ReadInteger(kDrySection, "ScrollingEditorSet", -1));
        form.ShutdownPath();
    }
    // The job figures saved at shutdown keep the choice.
    EXPECT_EQ(1055 & ~(1 << 1), TMemIniFile(w.Home().File(kSettings)).ReadInteger(kDrySection, "ScrollingEditorSet", -1));
    TFormCanComport& again = w.Open();
    ASSERT_TRUE(test::ReachPage(w, pgRunDryMaterial));
    ASSERT_TRUE(w.ServeUntil([&] { return again.Modes()->Preset() != nullptr; }, 10000));
    TOpened seen;
    TPilot pilot({Touch("bsButtonPad2"), Touch("bsButtonPad4"), Key(Qt::Key_Enter)}, seen);
    TouchSwath(again);
    ASSERT_TRUE(seen.opened);
    EXPECT_EQ(TEditor::Pad, seen.editor) << "the swath opens on the pad the pilot chose";
    EXPECT_EQ("24.0 m", Find<QLabel>(again, "LabelSwathValueRunDry")->text().toStdString());
    // Every other kind keeps its own editor: the rate still opens on the wheel.
    {
        TPilot rate({Touch("bsButtonLeftChoice"), Touch("bsButtonLeftX")}, seen);
        auto* label = Find<QLabel>(again, "LabelRateValueRunDry");
        ASSERT_NE(nullptr, label);
        Reveal(label);
        QTest::mouseClick(label, Qt::LeftButton, Qt::NoModifier, label->rect().center());
    }
    ASSERT_TRUE(seen.opened);
    EXPECT_EQ("Application Rate", seen.title);
    EXPECT_EQ(TEditor::Wheel, seen.editor);
}

TEST(NumericEntryWindow, TheFiregateLevelIsChosenOnTheListSpinnerAndTheLeakageOnThePad)
{
    test::WindowWithSim w({"--link", "usbcan", "--port", "2", "--status-rate", "10"}, pmFireGate);
    ASSERT_TRUE(w.Ready()) << w.Why();
    TFormCanComport& form = w.Open();
    ASSERT_TRUE(test::ReachPage(w, pgRunGate));
    ASSERT_TRUE(w.ServeUntil([&] { return form.Modes()->Preset() != nullptr; }, 10000));
    auto* level = Find<QPushButton>(form, "bsButtonFiregateLevel");
    ASSERT_NE(nullptr, level);
    ASSERT_EQ("5.0", level->text().toStdString()) << "the factory preset is WATER Level 5.0";

    // Up steps the list (it does not confirm); Enter takes the item shown.
    TOpened seen;
    {
        TPilot pilot({Key(Qt::Key_Up), Key(Qt::Key_Enter)}, seen);
        Reveal(level);
        QTest::mouseClick(level, Qt::LeftButton);
    }
    ASSERT_TRUE(seen.opened);
    EXPECT_EQ("Firegate Application Level", seen.title);
    EXPECT_EQ("5.0", seen.columns);
    EXPECT_EQ("WATER Level 6.0", form.Modes()->Preset()->SectionName());
    EXPECT_EQ("6.0", level->text().toStdString());
    EXPECT_EQ("WATER Level 6.0",
              TMemIniFile(w.Home().File(kSettings)).ReadString("Controller Settings for Mode:0", "Current Preset", ""));
    EXPECT_NEAR(6 * 4074.58333, form.Modes()->Preset()->AppRateSI(), 0.5);

    // The leakage at close, in percent, typed on the pad.
    auto* leakage = Find<QPushButton>(form, "bsButtonMaxLeakage");
    ASSERT_NE(nullptr, leakage);
    {
        TPilot pilot({Touch("bsButtonPad3"), Touch("bsButtonPadCheck")}, seen);
        Reveal(leakage);
        QTest::mouseClick(leakage, Qt::LeftButton);
    }
    ASSERT_TRUE(seen.opened);
    EXPECT_EQ("Maximum Percent Leakage at Close", seen.title);
    EXPECT_EQ("in Percent", seen.units);
    EXPECT_EQ("3%", leakage->text().toStdString());
    EXPECT_FLOAT_EQ(3.0f, form.Modes()->Preset()->MaxLeakage());
    EXPECT_NEAR(3, TMemIniFile(w.Home().File("FiregatePresets.ini")).ReadFloat("COMMON CONSTANTS", "MaxPercentLeakage", 0),
                1e-9);
}

TEST(NumericEntryWindow, ASetUpValueIsEnteredByTouch)
{
    test::WindowWithSim w({"--link", "usbcan", "--port", "2", "--status-rate", "10"}, pmDryMaterial);
    ASSERT_TRUE(w.Ready()) << w.Why();
    TFormCanComport& form = w.Open();
    ASSERT_TRUE(test::ReachPage(w, pgRunDryMaterial));
    Click(form, "bsButtonChangeSystemSettingsRunDry");
    ASSERT_TRUE(w.ServeUntil([&] { return form.PageControl()->currentIndex() == pgSelectPrimaryMode; }, 10000));
    QTabBar* bar = form.PageControl()->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(pgTunePWM).center());
    ASSERT_EQ(pgTunePWM, form.PageControl()->currentIndex());
    auto* edit = Find<QLineEdit>(form, "bsSkinEditMinProportion");
    ASSERT_NE(nullptr, edit);
    edit->setText(QStringLiteral("30"));

    TOpened seen;
    {
        TPilot pilot({Key(Qt::Key_Right), Key(Qt::Key_Up), Key(Qt::Key_Enter)}, seen);
        QTest::mouseClick(edit, Qt::LeftButton);
    }
    ASSERT_TRUE(seen.opened);
    EXPECT_EQ("Min Proportion", seen.title);
    EXPECT_EQ("30", seen.columns);
    EXPECT_EQ("31", edit->text().toStdString());
}

} // namespace
} // namespace orv
