/*
 * Connects the "Cycle Tests" page widgets to a TCycleTest. The constructor wires the setting
 * buttons, the two boxes and both tab controls. It also builds the exercise's host from this
 * page's own methods, so state, counts and positions flow back into the labels and gauges. A
 * setting button opens the host's numeric entry with a title showing the allowed range, and the
 * value kept is the one TCycleSettings clamps. Tab changes are handled by remembering the index
 * shown before, because currentChanged reports only the new one.
 */
#include "setup/CycleTestPage.h"

#include "ui/PageTable.h"

#include "ui_PageCycleTests.h"

#include <QTabWidget>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace orv {

namespace {

// "%.1F%%" on a gauge of 0..1000 tenths of a percent.
void ShowGauge(QProgressBar* gauge, double percent)
{
    // Percent times ten, rounded and clamped to the gauge. For example, 37.46 % sets 375 and the
    // text reads "37.5%".
    gauge->setValue(std::clamp(static_cast<int>(std::lround(percent * 10)), gauge->minimum(), gauge->maximum()));
    gauge->setFormat(QString::asprintf("%.1f%%", percent));
}

} // namespace

// fPageControl and fHost are declared before fTest, so they are already initialised when TestHost
// runs here.
TCycleTestPage::TCycleTestPage(Ui::PageCycleTests& page, QTabWidget& pageControl, THost host, TCycleTest::ClockSource clock,
                               std::unique_ptr<IUniformGenerator> random)
    : fPage(page), fPageControl(pageControl), fHost(std::move(host)), fTest(TestHost(fHost), std::move(clock), std::move(random))
{
    const std::pair<QPushButton*, TCycleSetting> buttons[] = {
        {fPage.bsButtonGateCloseMin, csClosedMin}, {fPage.bsButtonGateCloseMax, csClosedMax},
        {fPage.bsButtonRampMin, csRampMin},        {fPage.bsButtonRampMax, csRampMax},
        {fPage.bsButtonRampMinOpen, csRampOpenMin}, {fPage.bsButtonRampMaxOpen, csRampOpenMax},
    };
    for (const auto& [button, setting] : buttons)
        QObject::connect(button, &QPushButton::clicked, &fContext, [this, s = setting] { EditSetting(s); });
    // A touch runs the box's own action; the exercise sets the boxes
    // without one.
    QObject::connect(fPage.bsCheckRadioBoxGateOpenedByVEDO, &QCheckBox::clicked, &fContext,
        [this](bool checked) { fTest.GpioOverride(checked); });
    QObject::connect(fPage.bsCheckBoxGateExercise, &QCheckBox::clicked, &fContext,
        [this](bool checked) { fTest.Exercise(checked); });
    // The starting indices give the first change of each control its previous page.
    fInnerTab = fPage.bsPageControlCycleTest->currentIndex();
    QObject::connect(fPage.bsPageControlCycleTest, &QTabWidget::currentChanged, &fContext,
        [this](int index) { InnerTabShown(index); });
    fShownPage = fPageControl.currentIndex();
    QObject::connect(&fPageControl, &QTabWidget::currentChanged, &fContext, [this](int index) { PageShown(index); });
    ShowSettings();
    ShowState();
}

TCycleTest::THost TCycleTestPage::TestHost(const THost& host)
{
    TCycleTest::THost h;
    h.deviceModel = host.deviceModel;
    // The page counts as shown only while the window's page control is on pgCycleTests.
    h.pageShown = [this] { return fPageControl.currentIndex() == pgCycleTests; };
    h.runTimer = host.runTimer;
    h.setDryZeroInUse = host.setDryZeroInUse;
    // State, count and positions come back to this page; the other callbacks pass the host's own
    // straight through.
    h.stateChanged = [this] { ShowState(); };
    h.showCount = [this](const TCycleTest::TView& v) { ShowCount(v); };
    h.showPositions = [this](const TCycleTest::TView& v) { ShowPositions(v); };
    h.debug = host.debug;
    return h;
}

std::string TCycleTestPage::EntryTitle(TCycleSetting s) const
{
    std::string caption = kCycleSettings[s].caption;
    // The trailing colon is dropped, giving for example "Gate Closed Min Time (sec) (1..5)".
    if (!caption.empty() && caption.back() == ':')
        caption.pop_back();
    const TCycleSettings& settings = fTest.Settings();
    return caption + " (" + std::to_string(settings.Lowest(s)) + ".." + std::to_string(settings.Highest(s)) + ")";
}

void TCycleTestPage::EditSetting(TCycleSetting s)
{
    double value = fTest.Settings().Value(s);
    // The entry opens with the current value. A cancel, or a host without an entry, changes
    // nothing.
    if (!fHost.editValue || !fHost.editValue(EntryTitle(s), value))
        return;
    fTest.Settings().Set(s, value);
    // The button shows the clamped value kept, which may differ from the one entered.
    ShowSettings();
}

void TCycleTestPage::ShowSettings()
{
    const std::pair<QPushButton*, TCycleSetting> buttons[] = {
        {fPage.bsButtonGateCloseMin, csClosedMin}, {fPage.bsButtonGateCloseMax, csClosedMax},
        {fPage.bsButtonRampMin, csRampMin},        {fPage.bsButtonRampMax, csRampMax},
        {fPage.bsButtonRampMinOpen, csRampOpenMin}, {fPage.bsButtonRampMaxOpen, csRampOpenMax},
    };
    for (const auto& [button, setting] : buttons)
        button->setText(QString::fromStdString(fTest.Settings().ButtonText(setting)));
}

void TCycleTestPage::ShowState()
{
    fPage.bsCheckRadioBoxGateOpenedByVEDO->setChecked(fTest.GateOpen());
    fPage.bsCheckBoxGateExercise->setChecked(fTest.Active());
    fPage.bsLabelGpioOverride->setText(QString::fromStdString(fTest.GpioText()));
}

void TCycleTestPage::ShowCount(const TCycleTest::TView& v)
{
    fPage.bsLabelCycleCounts->setText(QString::number(v.cycleCount));
}

void TCycleTestPage::ShowPositions(const TCycleTest::TView& v)
{
    fPage.bsLabelCyclePosSet->setText(QString::number(v.setPosition));
    ShowGauge(fPage.bsSkinGaugeSetPos, v.setPercent);
    fPage.bsLabelCyclePosRead->setText(QString::number(v.readPosition));
    ShowGauge(fPage.bsSkinGaugeReadPos, v.readPercent);
    // %.5lld pads to five digits, for example "00420 of 03000".
    fPage.bsSkinLabelCycleRemaining->setText(QString::asprintf("%.5lld of %.5lld", static_cast<long long>(v.phaseElapsedMs),
                                                               static_cast<long long>(v.phaseMs)));
}

void TCycleTestPage::UncheckGpioOverride()
{
    if (fTest.GateOpen())
        fTest.GpioOverride(false);
}

void TCycleTestPage::InnerTabShown(int index)
{
    QWidget* shown = fPage.bsPageControlCycleTest->widget(index);
    // The previous sheet comes from the stored index, so this is read before fInnerTab is updated.
    QWidget* previous = fPage.bsPageControlCycleTest->widget(fInnerTab);
    fInnerTab = index;
    if (shown == fPage.bsTabSheetCycleSettings)
        fTest.SettingsShown();
    else if (shown == fPage.bsTabSheetCycleRunTests)
        fTest.RunTestsShown();
    else if (previous == fPage.bsTabSheetCycleRunTests)
        fTest.Stop();
}

void TCycleTestPage::PageShown(int index)
{
    const int previous = fShownPage;
    fShownPage = index;
    // Leave runs only on the change that moves away from this page.
    if (previous == pgCycleTests && index != pgCycleTests)
        fTest.Leave();
}

} // namespace orv
