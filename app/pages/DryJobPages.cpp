/*
 * Runs the dry-material job pages. Buttons and gauges are connected to the job accounts (fJob) and
 * the dispersal accounting (fDispersal), and both are fed through host callbacks in TDryJobHost.
 * Every host callback is checked before use, and a missing one turns the dependent action into a
 * no-op or its simplest fallback. A figure edit goes through the host's editValue, then
 * fJob.EnterFigure, and on success through AfterChange, which refreshes the dispersed state,
 * reports a possible rate change, redraws and saves. InstallHooks plugs the pages into the mode's
 * TModeHooks: most hooks are chained after whatever handler was already installed, while the two
 * accounting hooks are replaced outright. SaveJob writes nothing until the job figures have been
 * restored.
 */
#include "app/pages/DryJobPages.h"

#include "app/ModeHost.h"
#include "app/ModeView.h"
#include "control/AppPreset.h"
#include "control/CalculatedQuantities.h"
#include "device/DeviceModel.h"
#include "store/Format.h"
#include "store/IniFile.h"
#include "store/Log.h"

#include "ui_PageRunDryMaterial.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPushButton>

namespace orv {

namespace {

// A board's StatusFlags bit that makes AccountDispersed set tick.anyArmed.
constexpr uint16_t kArmed = 0x0002;

const char* const kNewJobQuestion = "Are you SURE you want to zero everything and START a NEW JOB?";
const char* const kZeroTotalsQuestion = "Are you SURE you want to ZERO the running totals?";
const char* const kRemainingTitle = "Tank Remaining Quantity from Last Job:";

// A value button: the figure it edits and the caption before its value.
struct TValueButton {
    // A pointer to member, so one static table can be resolved against fUi as fUi.*(b.button) both
    // when connecting and when refreshing.
    QPushButton* Ui::PageRunDryMaterial::*button;
    int code;
    const char* caption;
};

// Connect and Refresh both walk this table, so each entry gets both a click handler and a caption
// that is refreshed.
const TValueButton kValueButtons[] = {
    {&Ui::PageRunDryMaterial::bsButtonJobMapArea, fcMapArea, "Map Area"},
    {&Ui::PageRunDryMaterial::bsButtonJobRequiredMaterial, fcRequiredMaterial, "Material Required"},
    {&Ui::PageRunDryMaterial::bsButtonJobSupplied, fcSuppliedMaterial, "Job Supplied"},
    {&Ui::PageRunDryMaterial::bsButtonJobSupplyStep, fcSupplyStep, "Supply Correction"},
    {&Ui::PageRunDryMaterial::bsButtonJobNormalDispersed, fcNormalDispersed, "Normal Dispersed"},
    {&Ui::PageRunDryMaterial::bsButtonJobNormalArea, fcNormalAreaCovered, "Area Covered"},
    {&Ui::PageRunDryMaterial::bsButtonLoadCount, fcLoadCount, "Loaded Count"},
    {&Ui::PageRunDryMaterial::bsButtonTankDispersed, fcTankDispersed, "Present Tank Dispersed"},
    {&Ui::PageRunDryMaterial::bsButtonRunningLoadCount, fcRunningLoadCount, "Load Count"},
    {&Ui::PageRunDryMaterial::bsButtonRunningTotalLoaded, fcRunningTotalLoaded, "Running Total Loaded"},
    {&Ui::PageRunDryMaterial::bsButtonTotalLoaded, fcTotalLoaded, "Total Loaded Material"},
    {&Ui::PageRunDryMaterial::bsButtonCleanupRate, fcCleanupRate, "Cleanup Fixed Rate"},
    {&Ui::PageRunDryMaterial::bsButtonCleanupArea, fcCleanupArea, "Cleanup Area Required"},
    {&Ui::PageRunDryMaterial::bsButtonCleanupMaterial, fcCleanupMaterial, "Cleanup Material Required"},
    {&Ui::PageRunDryMaterial::bsButtonCleanupOverlap, fcOverlap, "Cleanup Overlap"},
    {&Ui::PageRunDryMaterial::bsButtonCleanupDispersed, fcCleanupDispersed, "Cleanup Dispersed"},
    {&Ui::PageRunDryMaterial::bsButtonCleanupAreaCovered, fcCleanupAreaCovered, "Cleanup Area Covered"},
};

// A press on the target gauge toggles cleanup application.
class TPressFilter : public QObject {
public:
    // The filter is parented to the page's context object and is destroyed along with it.
    TPressFilter(QObject* parent, std::function<void()> onPress) : QObject(parent), fOnPress(std::move(onPress)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Only a left press is consumed. Other buttons and other events pass through to the gauge.
        if (event->type() == QEvent::MouseButtonPress &&
            static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            fOnPress();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> fOnPress;
};

template <class F>
std::function<void()> Chain(std::function<void()> before, F after)
{
    // Runs before and then after, skipping an empty before. For example, if zeroJob already held
    // handler A, the chained hook runs A and then this page's ZeroJob.
    return [before = std::move(before), after]() {
        if (before)
            before();
        after();
    };
}

} // namespace

// The job accounts query the host on each call through these lambdas rather than holding the
// quantities and preset themselves.
TDryJobPages::TDryJobPages(Ui::PageRunDryMaterial& ui, TDryJobHost host)
    : fUi(ui),
      fHost(std::move(host)),
      fJob([this] { return fHost.quantities ? fHost.quantities() : nullptr; },
           [this] { return fHost.preset ? fHost.preset() : nullptr; }, TJobAccounts::THooks{fHost.applyFill}),
      fDispersal(fJob, TDryDispersal::THooks{[this] {
                                                 // The dispersal's first hook refreshes the tank
                                                 // displays stored by InstallHooks, if any, then this
                                                 // page. Its second hook saves the job.
                                                 if (fTankRefresh)
                                                     fTankRefresh();
                                                 Refresh();
                                             },
                                             [this] { SaveJob(); }}),
      fContext(std::make_unique<QObject>())
{
    Connect();
}

// Destroying fContext drops every connection and deletes the press filter.
TDryJobPages::~TDryJobPages() = default;

void TDryJobPages::Connect()
{
    QObject* ctx = fContext.get();
    for (const auto& b : kValueButtons) {
        const int code = b.code;
        // The code is captured by value for each button, so each button edits its own figure.
        QObject::connect(fUi.*(b.button), &QPushButton::clicked, ctx, [this, code] { EditFigure(code); });
    }
    QObject::connect(fUi.bsButtonJobSupplyPlus, &QPushButton::clicked, ctx, [this] { SupplyAdjustClick(1); });
    QObject::connect(fUi.bsButtonJobSupplyMinus, &QPushButton::clicked, ctx, [this] { SupplyAdjustClick(-1); });
    QObject::connect(fUi.bsButtonNewJob, &QPushButton::clicked, ctx, [this] { NewJobClick(); });
    QObject::connect(fUi.bsButtonZeroRunningTotals, &QPushButton::clicked, ctx, [this] { ZeroRunningTotalsClick(); });
    QObject::connect(fUi.bsButtonCleanupOnOff, &QPushButton::clicked, ctx, [this] { CleanupToggle(); });
    // show(sheet) builds a slot that switches the host to that sheet and then redraws, so the
    // newly shown sheet has current texts.
    auto show = [this](int sheet) {
        return [this, sheet] {
            if (fHost.showSheet)
                fHost.showSheet(sheet);
            Refresh();
        };
    };
    QObject::connect(fUi.bsButtonShowZeroLoad, &QPushButton::clicked, ctx, show(dsZeroLoad));
    QObject::connect(fUi.bsButtonShowAdjustCleanup, &QPushButton::clicked, ctx, show(dsAdjustCleanup));
    QObject::connect(fUi.bsButtonZeroLoadBack, &QPushButton::clicked, ctx, show(dsAdjustJob));
    QObject::connect(fUi.bsButtonCleanupBack, &QPushButton::clicked, ctx, show(dsAdjustJob));
    fUi.bsGaugeDryTarget->installEventFilter(new TPressFilter(ctx, [this] { CleanupToggle(); }));
}

void TDryJobPages::InstallHooks(TModeHooks& hooks)
{
    // This hook is stored rather than chained. It is called from the dispersal's refresh hook.
    fTankRefresh = hooks.refreshTankDisplays;
    // These two hooks replace any earlier handler instead of chaining to it.
    hooks.accountDispersed = [this](int board) { AccountDispersed(board); };
    hooks.accountArea = [this](double ms) { fJob.AccountArea(ms); };
    hooks.resetDryTimeBase = Chain(hooks.resetDryTimeBase, [this] { fDispersal.ResetTimeBase(); });
    hooks.restoreJobValues = Chain(hooks.restoreJobValues, [this] { RestoreJob(); });
    hooks.cleanupOff = Chain(hooks.cleanupOff, [this] { CleanupOff(); });
    hooks.refreshQuantityDisplays = Chain(hooks.refreshQuantityDisplays, [this] { Refresh(); });
    hooks.refreshDispersedState = Chain(hooks.refreshDispersedState, [this] { RefreshDispersedState(); });
    hooks.zeroJob = Chain(hooks.zeroJob, [this] { ZeroJob(); });
    hooks.saveJobFigures = Chain(hooks.saveJobFigures, [this] { SaveJob(); });
    // An entered rate recomputes the budget, then redraws and saves.
    hooks.rateEntered = Chain(hooks.rateEntered, [this] {
        fJob.RecomputeBudget(0);
        Refresh();
        SaveJob();
    });
}

void TDryJobPages::AccountDispersed(int board)
{
    TCalculatedQuantities* q = fHost.quantities ? fHost.quantities() : nullptr;
    TDeviceModel* model = fHost.deviceModel ? fHost.deviceModel() : nullptr;
    // Without quantities, a device model or a clock, nothing is accounted for this tick.
    if (!q || !model || !fHost.nowMs)
        return;
    TDryTick tick;
    tick.nowMs = fHost.nowMs();
    // A missing flowBlocked callback counts as not blocked.
    tick.flowBlocked = fHost.flowBlocked && fHost.flowBlocked();
    tick.pilotSwitch = model->PilotSwitchReported(board);
    // anyArmed is true as soon as any present board reports the kArmed bit, whatever board was
    // passed in.
    for (int b = 0; b < kBoardCount; ++b)
        if (model->BoardPresent(b) && (model->StatusFlags(b) & kArmed))
            tick.anyArmed = true;
    tick.heldClosed = model->BoardsHeldClosed();
    fDispersal.Account(*q, tick);
}

void TDryJobPages::RestoreJob()
{
    TMemIniFile* ini = fHost.settings ? fHost.settings() : nullptr;
    if (!ini)
        return;
    // After the figures are read back, the host's fixedRate runs and the dispersal time base is
    // reset, in that order, before the redraw.
    fJob.RestoreJobFigures(*ini);
    if (fHost.fixedRate)
        fHost.fixedRate();
    fDispersal.ResetTimeBase();
    Refresh();
}

void TDryJobPages::CleanupOff()
{
    fJob.SetCleanup(false);
    Refresh();
}

void TDryJobPages::RefreshDispersedState()
{
    fJob.RefreshDispersedState();
    Refresh();
}

void TDryJobPages::SaveJob()
{
    TMemIniFile* ini = fHost.settings ? fHost.settings() : nullptr;
    // Nothing is written until the figures have been restored. Once written, the settings are
    // saved and backed up when the host provides those callbacks.
    if (!ini || !fJob.Restored())
        return;
    fJob.SaveJobFigures(*ini);
    if (fHost.saveSettings)
        fHost.saveSettings();
    if (fHost.backupSettings)
        fHost.backupSettings();
}

std::string TDryJobPages::ValueText(int code) const
{
    const TFigureEdit* edit = FigureEdit(code);
    const TCalculatedQuantities* q = fHost.quantities ? fHost.quantities() : nullptr;
    if (!edit || !q)
        return {};
    const double v = fJob.FigureValue(code);
    const TDisplayFactors& u = q->Factors();
    // For example, an Area figure of 12.34 shows as "12.3 <areaLabel>", a Mass figure is shown
    // with no decimals, and None shows a whole percentage such as "15%".
    switch (edit->unit) {
    case TFigureUnit::Area:
        return Format("%.1f %s", v, u.areaLabel);
    case TFigureUnit::Mass:
        return Format("%.0f %s", v, u.massLabel);
    case TFigureUnit::Rate:
        return Format("%.1f %s", v, u.massRateLabel);
    case TFigureUnit::Count:
        return Format("%d", static_cast<int64_t>(v));
    case TFigureUnit::None:
        return Format("%d%%", static_cast<int64_t>(v));
    default:
        return Format("%.1f", v);
    }
}

void TDryJobPages::Refresh()
{
    for (const auto& b : kValueButtons) {
        QPushButton* w = fUi.*(b.button);
        w->setText(QString::fromStdString(std::string(b.caption) + ": " + ValueText(b.code)));
        // A button is disabled while its figure is not editable.
        w->setEnabled(fJob.Editable(b.code));
    }
    const TCalculatedQuantities* q = fHost.quantities ? fHost.quantities() : nullptr;
    if (!q)
        return;
    const TJobTexts t = fJob.Texts();
    const TAccountingFigures& f = q->Figures();
    fUi.LabelJobLoads->setText(QString::fromStdString(t.loads));
    fUi.LabelJobNormalLeft->setText(QString::fromStdString(t.normalLeft));
    fUi.LabelJobScaling->setText(QString::fromStdString("Rate Scaling: " + t.scaling));
    fUi.LabelJobAdjustedSupply->setText(QString::fromStdString(
        Format("Adjusted Supply: %.0f %s", f.adjustedSuppliedMaterial * q->Factors().mass, q->Factors().massLabel)));
    fUi.LabelCleanupProgress->setText(QString::fromStdString(t.cleanup));
    fUi.LabelCleanupLeft->setText(QString::fromStdString(t.cleanupLeft));
    std::string shares;
    if (!t.cleanupShareOfSupply.empty())
        shares = "Supply: " + t.cleanupShareOfSupply;
    if (!t.cleanupShareOfMap.empty())
        shares += (shares.empty() ? "" : "  ") + std::string("Map: ") + t.cleanupShareOfMap;
    fUi.LabelCleanupShares->setText(QString::fromStdString(shares));
    fUi.bsButtonCleanupOnOff->setText(t.cleanupActive ? QStringLiteral("Cleanup Off") : QStringLiteral("Cleanup On"));
    // The job gauge: what is left of the job, or of the cleanup while it is applied.
    fUi.bsGaugeJobDry->setValue(std::clamp(t.gauge, 0, 1000));
    fUi.bsGaugeJobDry->setFormat(QString::fromStdString(t.cleanupActive ? t.cleanupLeft : t.normalLeft));
    // Cleanup colours; a style sheet is set only when it changes (setting
    // one polishes the widget again, and this runs ten times a second).
    const int colours = t.cleanupActive ? 1 : 0;
    if (colours != fColoursShown) {
        fColoursShown = colours;
        const QString colour = t.cleanupActive ? QStringLiteral("color: magenta;") : QString();
        fUi.bsGaugeJobDry->setStyleSheet(colour);
        fUi.bsGaugeDryTarget->setStyleSheet(colour);
    }
}

void TDryJobPages::ShowMessage(const std::string& text)
{
    const QString t = QString::fromStdString(text);
    // The same message goes to all three sheets, so it is seen whichever sheet is shown.
    fUi.LabelJobMessage->setText(t);
    fUi.LabelZeroLoadMessage->setText(t);
    fUi.LabelCleanupMessage->setText(t);
}

void TDryJobPages::AfterChange(bool rateMayChange)
{
    // The dispersed state is refreshed first, so the redraw and the save that follow reflect it.
    fJob.RefreshDispersedState();
    if (rateMayChange && fHost.rateChanged)
        fHost.rateChanged();
    Refresh();
    SaveJob();
}

void TDryJobPages::EditFigure(int code)
{
    const TFigureEdit* edit = FigureEdit(code);
    // Without a known figure, quantities or an editValue callback, the click does nothing.
    if (!edit || !(fHost.quantities && fHost.quantities()) || !fHost.editValue)
        return;
    if (!fJob.Editable(code)) {
        ShowMessage("Material has been dispersed in this job: this figure can no longer be changed.");
        return;
    }
    double value = fJob.FigureValue(code);
    // editValue edits value in place and returns false when cancelled, in which case nothing
    // changes.
    if (!fHost.editValue(edit->title, value))
        return;
    // The entered number is passed to EnterFigure as text by FloatToStr, which decides the
    // outcome.
    switch (fJob.EnterFigure(code, FloatToStr(value))) {
    case TFigureResult::Done:
        ShowMessage("");
        AfterChange(true);
        break;
    case TFigureResult::Unchanged:
        ShowMessage("");
        break;
    case TFigureResult::Locked:
        ShowMessage("Material has been dispersed in this job: this figure can no longer be changed.");
        break;
    case TFigureResult::OutOfRange:
    case TFigureResult::NotANumber:
        ShowMessage(Format("%s %s not accepted: nothing was changed.", edit->title, FloatToStr(value)));
        break;
    // No job: no message and no change.
    case TFigureResult::NoJob:
        break;
    }
}

void TDryJobPages::SupplyAdjustClick(int sign)
{
    if (!(fHost.quantities && fHost.quantities()))
        return;
    // sign is +1 for the plus button and -1 for the minus button.
    fJob.AddSupplyAdjustment(sign);
    AfterChange(true);
}

void TDryJobPages::NewJobClick()
{
    if (!(fHost.quantities && fHost.quantities()))
        return;
    if (!fHost.askConfirmation) {
        ZeroJob();
        return;
    }
    // Zeroing happens only on confirmation; a cancel does nothing. Without a confirmation dialog
    // the job is zeroed at once.
    fHost.askConfirmation(kNewJobQuestion, [this] { ZeroJob(); }, nullptr);
}

void TDryJobPages::ZeroJob()
{
    TCalculatedQuantities* q = fHost.quantities ? fHost.quantities() : nullptr;
    if (!q)
        return;
    Log("New Job");
    // ZeroJob returns what the tank still held, and the zeroed job is saved before the operator is
    // asked about that quantity.
    const double remaining = fJob.ZeroJob();
    SaveJob();
    if (remaining > 0) {
        // A non-positive mass factor falls back to 1. For example, 40 remaining with a factor of
        // 2.5 is asked as 100; an entry of 80 is stored as 32.
        const double factor = q->Factors().mass > 0 ? q->Factors().mass : 1.0;
        double value = remaining * factor;
        // A cancelled question keeps what the tank held.
        if (fHost.editValue && fHost.editValue(kRemainingTitle, value) && std::isfinite(value) && value >= 0)
            fJob.TankRemainingFromLastJob(value / factor);
        else
            fJob.TankRemainingFromLastJob(remaining);
    }
    AfterChange(true);
}

void TDryJobPages::ZeroRunningTotalsClick()
{
    if (!(fHost.quantities && fHost.quantities()))
        return;
    auto zero = [this] {
        fJob.ZeroRunningTotals();
        // Zeroing the running totals does not report a rate change.
        AfterChange(false);
    };
    if (fHost.askConfirmation)
        fHost.askConfirmation(kZeroTotalsQuestion, zero, nullptr);
    else
        zero();
}

void TDryJobPages::CleanupToggle()
{
    if (!(fHost.quantities && fHost.quantities()))
        return;
    const bool on = !fJob.CleanupActive();
    // A refused switch leaves the state unchanged. Only a refused switch-on shows a message.
    if (!fJob.SetCleanup(on)) {
        if (on)
            ShowMessage("No cleanup rate: set the Cleanup Fixed Rate first.");
        return;
    }
    ShowMessage("");
    // A successful switch reports a rate change before the redraw.
    if (fHost.rateChanged)
        fHost.rateChanged();
    Refresh();
}

} // namespace orv
