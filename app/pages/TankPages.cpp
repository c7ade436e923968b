/*
 * Binds the tank pages' widgets to TTank and TFoaming. The constructor builds the IO callbacks
 * that route device-model and host queries into them, then Connect wires the buttons and gauge
 * presses. Nearly every entry point first calls Sync, which fetches the host's current quantities
 * and attaches them, with the primary mode, to fTank, so later fTank.Quantities() calls see that
 * object. Display work is rate-limited by three GPS-clock deadlines (gauge refresh, gauge text,
 * model trace). The Tank Level and Tank Splits pages return to fPreviousPage, which is recorded
 * when they open. Fire-gate figures are restored from the settings file once per quantities
 * object, and written back only for the object in fRestoredFor.
 */
#include "app/pages/TankPages.h"

#include "control/AppPreset.h"
#include "control/CalculatedQuantities.h"
#include "control/ProbeLogger.h"
#include "device/DeviceModel.h"
#include "store/Format.h"
#include "store/IniFile.h"
#include "store/Log.h"
#include "ui/UnitFormat.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>

#include <algorithm>
#include <cmath>

namespace orv {

namespace {

// Bit of a board's StatusFlags tested both by the foaming IO and by the "not foamed" button's
// enabling, meaning that board's foam output is selected.
constexpr uint16_t kFoamOutSelected = 0x0010;
// Gauge values refreshed from the state machine at most once per this many milliseconds.
constexpr int kRefreshMs = 50;
// Gauge text and Tank Level values updated at most this often unless a refresh is forced.
constexpr int kTextMs = 500;
// Model trace lines logged at most this often while a model state is entered, held or left.
constexpr int kTraceMs = 500;
// Split marker size in pixels: length across the gauge, centred vertically, and thickness along
// it.
constexpr int kMarkerLength = 48;
constexpr int kMarkerThickness = 6;

// A left press on a gauge.
class TPressFilter : public QObject {
public:
    // Runs the action on a left mouse press. It is parented to fContext, so it is deleted with
    // this object.
    TPressFilter(QObject* parent, std::function<void()> action) : QObject(parent), fAction(std::move(action)) {}
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonPress &&
            static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            fAction();
            // Consuming the press keeps it from reaching the gauge itself.
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> fAction;
};

// Running and Arm hand the deadline to the GPS clock; paired, they throttle the periodic refreshes
// below.
bool Running(const TDeadline& d)
{
    return TGPSClock::Instance().DeadlineRunning(d);
}

void Arm(int ms, TDeadline& d)
{
    TGPSClock::Instance().SetDeadline(ms, d);
}

} // namespace

// fTank and fFoaming start from empty IO structs because the lambdas capturing this are built in
// the body; both are then replaced by fully wired objects.
TTankPages::TTankPages(TPages& pages, TTankPageHost host, TTankShared shared)
    : fPages(pages),
      fHost(std::move(host)),
      fTank(TTankIO{}, shared),
      fFoaming(TFoamIO{}),
      fContext(std::make_unique<QObject>())
{
    TTankIO io;
    // A missing device-model callback or model reads as the board being absent.
    io.boardPresent = [this](int b) {
        TDeviceModel* m = fHost.deviceModel ? fHost.deviceModel() : nullptr;
        return m && m->BoardPresent(b);
    };
    // Likewise, without a model no pilot switch is reported.
    io.pilotSwitchReported = [this](int b) {
        TDeviceModel* m = fHost.deviceModel ? fHost.deviceModel() : nullptr;
        return m && m->PilotSwitchReported(b);
    };
    io.sendAllOpenings = [this] {
        if (fHost.sendAllOpenings)
            fHost.sendAllOpenings();
    };
    // Every change of tank figures is saved at once. In dry modes SaveFigures only tells the job.
    io.figuresChanged = [this] { SaveFigures(); };
    fTank = TTank(io, shared);
    // Handlers are set after the assignment so they belong to the object that is kept.
    fTank.onFoamReset = [this] { ResetFoam(); };

    TFoamIO foam;
    // True only when the host gives a deviceModel callback and it returns a model.
    foam.haveController = [this] { return fHost.deviceModel && fHost.deviceModel(); };
    foam.setFoamOut = [this](int board, bool on) {
        if (TDeviceModel* m = fHost.deviceModel())
            m->SetFoamOut(board, on);
    };
    // Board 0 is reported when there is no model.
    foam.lastBoard = [this] {
        TDeviceModel* m = fHost.deviceModel();
        return m ? m->State().lastBoard : 0;
    };
    foam.anyBoardFoaming = [this] {
        TDeviceModel* m = fHost.deviceModel();
        if (!m)
            return false;
        // One present board with the foam bit is enough.
        for (int b = 0; b < kTankBoards; ++b)
            if (m->BoardPresent(b) && (m->StatusFlags(b) & kFoamOutSelected))
                return true;
        return false;
    };
    foam.enableTimer = [this](bool on) {
        if (fHost.enableFoamTimer)
            fHost.enableFoamTimer(on);
    };
    fFoaming = TFoaming(foam);
    // Every foaming display change is pushed to the Run Gate widgets.
    fFoaming.onDisplayChanged = [this] { ShowFoam(); };
    // Connected last: the handlers call into fTank and fFoaming, which are final only now.
    Connect();
}

TTankPages::~TTankPages() = default;

void TTankPages::Connect()
{
    // Every connection uses fContext as its context object, so Qt drops them when fContext is
    // destroyed with this object.
    QObject* c = fContext.get();
    auto click = [c](QPushButton* b, std::function<void()> f) {
        QObject::connect(b, &QPushButton::clicked, c, [f = std::move(f)] { f(); });
    };
    Ui::PageTankLevel& t = fPages.tankLevel;
    click(t.bsButtonTankFilledTo, [this] { FillClick(); });
    click(t.bsButtonSetToFullCapacity, [this] { SetToFullCapacityClick(); });
    click(t.bsButtonUsePresentAsCapacity, [this] { UsePresentAsCapacityClick(); });
    click(t.bsButtonCancelTankLevel, [this] { CancelTankPageClick(); });
    click(t.bsButtonSaveAsFill, [this] { SaveAsFillClick(); });

    Ui::PageTankSplits& s = fPages.tankSplits;
    click(s.bsButtonNoSplit, [this] { SplitChoiceClick(split_none); });
    click(s.bsButtonSplitHalf, [this] { SplitChoiceClick(split_half); });
    click(s.bsButtonSplitThirds, [this] { SplitChoiceClick(split_thirds); });
    click(s.bsButtonSplitQuarters, [this] { SplitChoiceClick(split_quarters); });
    click(s.bsButtonSplitCustom, [this] { SplitChoiceClick(split_custom); });
    click(s.bsButtonSaveSplit, [this] { SaveSplitClick(); });
    click(s.bsButtonCancelSplit, [this] { CancelSplitClick(); });

    Ui::PageRunGate& g = fPages.runGate;
    click(g.bsButtonSplitRunGate, [this] { SplitClick(); });
    click(g.bsButtonRefillRunGate, [this] { RefillClick(); });
    click(fPages.runDryMaterial.bsButtonRefillRunDry, [this] { RefillClick(); });
    click(g.bsButtonNotFoamed, [this] { fPages.runGate.bsPageControlRunGate->setCurrentIndex(3); });
    click(g.bsButtonStartFoaming, [this] { fFoaming.StartClick(); });
    click(g.bsButtonResumeFoaming, [this] { fFoaming.ResumeClick(); });
    // Manual foaming also returns the Run Gate page control to its first tab.
    click(g.bsButtonFoamedManually, [this] {
        fFoaming.ManualClick();
        fPages.runGate.bsPageControlRunGate->setCurrentIndex(0);
    });
    click(g.bsButtonFoamFraction, [this] { FoamFractionClick(); });
    // A left press on either tank gauge opens Tank Level.
    g.bsGaugeTankRunGate->installEventFilter(new TPressFilter(c, [this] { OpenTankPage(); }));
    fPages.runDryMaterial.bsGaugeTankDry->installEventFilter(new TPressFilter(c, [this] { OpenTankPage(); }));
    // The door images sit under the banner of the dry page, shown only for a
    // dual gate.
    auto* doors = new QHBoxLayout();
    // Both door buttons are children of the dry page's sheet and start hidden. RefreshDoorImages
    // shows them when DoorImages says so.
    fLeftDoor = new QPushButton(fPages.sheets[pgRunDryMaterial]);
    fLeftDoor->setObjectName(QStringLiteral("ImageLeftDoor"));
    fRightDoor = new QPushButton(fPages.sheets[pgRunDryMaterial]);
    fRightDoor->setObjectName(QStringLiteral("ImageRightDoor"));
    for (QPushButton* door : {fLeftDoor, fRightDoor}) {
        door->setMinimumHeight(40);
        door->setVisible(false);
        doors->addWidget(door);
    }
    fPages.runDryMaterial.LayoutPageRunDryMaterial->insertLayout(1, doors);
    // Board numbers 1 and 2 match DoorImage's mapping and the BoardPresent checks in
    // RefreshDoorImages.
    click(fLeftDoor, [this] { DoorClick(1); });
    click(fRightDoor, [this] { DoorClick(2); });
    // Resume and the foaming gauge stay hidden until ShowFoam applies a foaming display.
    g.bsButtonResumeFoaming->setVisible(false);
    g.bsButtonResumeFoaming->setEnabled(false);
    g.bsGaugeFoaming->setVisible(false);
}

// Reads the host's quantities and mode anew on every call. A null result, or mode 0 without a mode
// callback, is still attached, and the null return lets callers stop.
TCalculatedQuantities* TTankPages::Sync()
{
    TCalculatedQuantities* q = fHost.quantities ? fHost.quantities() : nullptr;
    fTank.Attach(q, fHost.primaryMode ? fHost.primaryMode() : 0);
    return q;
}

bool TTankPages::FireGate() const
{
    // False when the host gives no mode callback.
    return fHost.primaryMode && fHost.primaryMode() == pmFireGate;
}

// Fills are entered in the volume unit at the fire gate, the mass unit otherwise.
double TTankPages::EntryFactor() const
{
    const TCalculatedQuantities* q = fTank.Quantities();
    if (!q)
        return 1;
    // A zero, negative or non-finite factor falls back to 1. Values then show in internal units,
    // and the divisions by EntryFactor never divide by zero.
    const double f = FireGate() ? q->Factors().volume : q->Factors().mass;
    return f > 0 && std::isfinite(f) ? f : 1;
}

std::string TTankPages::UnitLabel() const
{
    const TCalculatedQuantities* q = fTank.Quantities();
    if (!q)
        return "";
    // Empty when no quantities are attached.
    return FireGate() ? q->Factors().volumeLabel : q->Factors().massLabel;
}

void TTankPages::HandlePilotSwitch()
{
    if (Sync())
        fTank.HandlePilotSwitch();
}

void TTankPages::StepTankStateMachine(int board)
{
    TCalculatedQuantities* q = Sync();
    if (!q)
        return;
    // The state before the step lets the trace cover both entering and leaving a model-run state.
    const uint8_t before = q->TankState();
    fTank.StepTankStateMachine(board);
    if (!Running(fRefreshDeadline)) {
        Arm(kRefreshMs, fRefreshDeadline);
        // Unforced, so the gauge text inside keeps its own 500 ms throttle.
        RefreshTankDisplays(false);
    }
    if (!Running(fTraceDeadline) && (ModelRunsIn(before) || ModelRunsIn(q->TankState()))) {
        Arm(kTraceMs, fTraceDeadline);
        Log("%s", q->ModelTraceLine(fHost.openingGaugeText ? fHost.openingGaugeText() : std::string()));
    }
}

void TTankPages::RefreshTankDisplays(bool force)
{
    TCalculatedQuantities* q = Sync();
    if (!q)
        return;
    const TDisplayFactors& f = q->Factors();
    // The gallons flag depends on the label being exactly "gal".
    const bool gallons = f.volumeLabel == "gal";
    const TTankDisplay d = fTank.Display(f.volume, gallons);
    const int page = fHost.shownPage ? fHost.shownPage() : -1;
    fPages.runGate.bsGaugeTankRunGate->setValue(d.gauge);
    fPages.tankLevel.bsGaugeTankLevel->setValue(d.gauge);
    fPages.runDryMaterial.bsGaugeTankDry->setValue(d.gauge);
    double split = 0, close = 0;
    // The split-times label changes only when fTank has fresh times to hand over.
    if (fTank.TakeSplitTimes(split, close))
        fPages.runGate.LabelSplitTimesRunGate->setText(
            QString::fromStdString(Format("Split: %.0fms", split) + "  " + Format("Close: %.0fms", close)));
    // The foam button is offered only while foaming or when it may be used inactive.
    TDeviceModel* m = fHost.deviceModel ? fHost.deviceModel() : nullptr;
    bool foamOut = false;
    // With no model the loop does not run and foamOut stays false. The button is then enabled only
    // while fFoamOnInactive is off.
    for (int b = 0; m && b < kTankBoards; ++b)
        foamOut = foamOut || (m->BoardPresent(b) && (m->StatusFlags(b) & kFoamOutSelected));
    fPages.runGate.bsButtonNotFoamed->setEnabled(foamOut || !fFoamOnInactive);
    if (page == pgRunDryMaterial)
        RefreshDoorImages();
    // Unforced calls within kTextMs of the last text update stop after the gauge values. Forced
    // calls always update and re-arm the deadline.
    if (!force && Running(fTextDeadline))
        return;
    Arm(kTextMs, fTextDeadline);
    // With a units callback the text is built from the remaining quantity in the pilot's units;
    // otherwise the display's own text is used.
    const std::string runGateText = fHost.units ? FormatFireTank(q->TankRemaining(), fHost.units()) : d.runGateText;
    fPages.runGate.bsGaugeTankRunGate->setFormat(QString::fromStdString(runGateText));
    fPages.tankLevel.bsGaugeTankLevel->setFormat(QString::fromStdString(d.percentText));
    if (page == pgTankLevel)
        ShowTankPageValues();
}

void TTankPages::ResetTankForMode()
{
    TCalculatedQuantities* q = Sync();
    if (q && FireGate()) {
        // New quantities start from zero figures: the load they take over is
        // the one last written.
        TMemIniFile* ini = fHost.settings ? fHost.settings() : nullptr;
        // Restores when the quantities object changed or its figures are not yet marked restored.
        // Marking both lets SaveFigures later write for this object only.
        if (ini && (q != fRestoredFor || !q->Figures().restored)) {
            fTank.RestoreFigures(*ini);
            q->Figures().restored = true;
            fRestoredFor = q;
            Log("Tank restored: %.1F of %.1F remaining", q->TankRemaining(), q->Figures().presentFullTank);
        }
    }
    // Always runs, even without quantities or outside the fire gate, followed by a split reset, a
    // foam reset and a forced refresh.
    fTank.ResetTankForMode();
    ResetLoadSplit();
    if (q)
        fFoaming.SetFullTank(q->Figures().presentFullTank);
    ResetFoam();
    RefreshTankDisplays(true);
}

void TTankPages::RefreshFullTank()
{
    TCalculatedQuantities* q = Sync();
    if (!q)
        return;
    const TAppPreset* p = q->Preset();
    // A missing preset gives a full tank of 0.
    fTank.RefreshFullTank(p ? p->FullTank() : 0);
}

void TTankPages::ResetLoadSplit()
{
    // Resets fTank's split type and the page's chosen split. PlaceSplitMarkers then redraws the
    // markers for the reset type.
    fTank.ResetSplit();
    fChosenSplit = split_none;
    fPages.runGate.LabelSplitTypeRunGate->setText(QString::fromUtf8(SplitLabel(split_none)));
    PlaceSplitMarkers();
}

void TTankPages::SetFoamPumpFlow(double flow)
{
    fFoaming.SetPumpFlow(flow);
}

void TTankPages::ResetFoam()
{
    // Without attached quantities only the foam state is reset.
    if (TCalculatedQuantities* q = fTank.Quantities())
        fFoaming.SetFullTank(q->Figures().presentFullTank);
    // The pump never runs on into a new load or another mode.
    fFoaming.SetFoamState(fs_NotFoamed);
}

void TTankPages::FoamTimerTick()
{
    fFoaming.Tick();
}

void TTankPages::Shutdown()
{
    // The foaming state is set to not foamed before the figures are written.
    fFoaming.SetFoamState(fs_NotFoamed);
    SaveFigures();
}

void TTankPages::SaveFigures()
{
    TCalculatedQuantities* q = Sync();
    // In dry modes nothing goes into the settings file; the job is told instead.
    if (q && q->PrimaryMode() != pmFireGate) {
        // A dry tank is part of the job: kept, and shown, with its figures.
        if (fHost.jobChanged)
            fHost.jobChanged();
        return;
    }
    TMemIniFile* ini = fHost.settings ? fHost.settings() : nullptr;
    // Writes only the quantities that were restored. The comment above notes that new quantities
    // start from zero figures, so skipping an object never restored keeps its zeros from
    // overwriting the stored load.
    if (!q || !ini || q->PrimaryMode() != pmFireGate || q != fRestoredFor)
        return;
    fTank.SaveFigures(*ini);
    if (fHost.saveSettings)
        fHost.saveSettings();
}

void TTankPages::ShowFoam()
{
    // Copies the foaming display onto the Run Gate controls; reached through onDisplayChanged.
    const TFoamDisplay& d = fFoaming.Display();
    Ui::PageRunGate& g = fPages.runGate;
    g.bsButtonNotFoamed->setText(QString::fromStdString(d.status));
    g.bsButtonStartFoaming->setText(QString::fromStdString(d.startCaption));
    g.bsButtonResumeFoaming->setText(QString::fromStdString(d.resumeCaption));
    g.bsButtonResumeFoaming->setEnabled(d.resumeEnabled);
    g.bsButtonResumeFoaming->setVisible(d.resumeVisible);
    g.bsGaugeFoaming->setVisible(d.gaugeVisible);
    g.bsGaugeFoaming->setValue(d.gauge);
}

void TTankPages::FoamFractionClick()
{
    double value = fFoaming.Fraction();
    // A missing editor or a cancel leaves the fraction unchanged.
    if (!fHost.editValue || !fHost.editValue("Foam as a fraction of Full Tank", value))
        return;
    // Accepts 0 to 100 inclusive. Non-finite or out-of-range entries are dropped silently.
    if (!std::isfinite(value) || value < 0 || value > 100)
        return;
    fFoaming.SetFraction(value);
    fPages.runGate.bsButtonFoamFraction->setText(QString::fromStdString(FloatToStr(value) + "%"));
}

// --- Door images ------------------------------------------------------------

void TTankPages::RefreshDoorImages()
{
    TDeviceModel* m = fHost.deviceModel ? fHost.deviceModel() : nullptr;
    // Without a model a default TDoorImages is applied.
    const TDoorImages d = m ? DoorImages(m->BoardPresent(1), m->BoardPresent(2), m->BoardsHeldClosed()) : TDoorImages{};
    const struct {
        QPushButton* image;
        const char* side;
        bool closed;
    } doors[] = {{fLeftDoor, "Left", d.leftClosed}, {fRightDoor, "Right", d.rightClosed}};
    // Refreshed on every accounting tick: a style sheet set again, even the
    // same one, re-polishes the button, so only a change is applied.
    for (const auto& door : doors) {
        // isHidden() equal to shown means the visibility differs from the wanted one. For example,
        // hidden with shown true becomes visible; already visible stays untouched.
        if (door.image->isHidden() == d.shown)
            door.image->setVisible(d.shown);
        const QString text = QString::fromLatin1(door.side) +
                             (door.closed ? QStringLiteral(" Door: HELD CLOSED") : QStringLiteral(" Door: OPEN"));
        if (door.image->text() != text)
            door.image->setText(text);
        const QString style = door.closed ? QStringLiteral("background: #c00000; color: white;")
                                          : QStringLiteral("background: #008000; color: white;");
        if (door.image->styleSheet() != style)
            door.image->setStyleSheet(style);
    }
}

void TTankPages::DoorClick(int board)
{
    TDeviceModel* m = fHost.deviceModel ? fHost.deviceModel() : nullptr;
    if (!m)
        return;
    const TDoorImages d = DoorImages(m->BoardPresent(1), m->BoardPresent(2), m->BoardsHeldClosed());
    // ToggleDoor derives the new held-closed mask from the current mask, the board and whether the
    // doors are shown.
    const uint8_t held = ToggleDoor(m->BoardsHeldClosed(), board, d.shown);
    m->SetBoardsHeldClosed(held);
    // The device model turns any position of a held board into its closed one.
    if (held & (1u << board))
        m->setPos(board, m->CommandedPosition(board));
    // The openings go out before the images are redrawn from the updated mask.
    if (fHost.sendAllOpenings)
        fHost.sendAllOpenings();
    RefreshDoorImages();
}

// --- "Tank Level" ---------------------------------------------------------

void TTankPages::OpenTankPage()
{
    if (!Sync())
        return;
    // Defaults to Run Gate without a shownPage callback. Not recording Tank Level itself keeps
    // Cancel from returning to the same page.
    const int page = fHost.shownPage ? fHost.shownPage() : pgRunGate;
    if (page != pgTankLevel)
        fPreviousPage = page;
    fTank.OpenTankPage();
    if (fHost.showPage)
        fHost.showPage(pgTankLevel);
    // Fills in the capacity button and values for the page just requested.
    PageShown(pgTankLevel);
}

void TTankPages::ProposeFill(double value)
{
    // The value is in internal units, so it is applied without EntryFactor. Zero, negative and
    // non-finite proposals are ignored.
    if (!Sync() || !std::isfinite(value) || value <= 0)
        return;
    // Opening first runs fTank.OpenTankPage before the fill is applied.
    OpenTankPage();
    fTank.ApplyFill(value);
    ShowTankPageValues();
}

void TTankPages::ShowTankPageValues()
{
    TCalculatedQuantities* q = fTank.Quantities();
    if (!q)
        return;
    // Internal figures are multiplied by the entry factor. For example, a full tank of 400 with
    // factor 2 shows "800" with the unit label.
    const double factor = EntryFactor();
    const TAccountingFigures& f = q->Figures();
    Ui::PageTankLevel& t = fPages.tankLevel;
    t.bsButtonTankFilledTo->setText(QString::fromStdString(Format("%.0f %s", f.presentFullTank * factor, UnitLabel())));
    // A capacity never set shows as 500, the same fallback the probe marker uses.
    const double capacity = f.capacity > 0 ? f.capacity : 500;
    t.LabelTankCapacity->setText(QString::fromStdString(Format("%.0f %s", capacity * factor, UnitLabel())));
    t.LabelTankRemaining->setText(QString::fromStdString(Format("%.0f %s", q->TankRemaining() * factor, UnitLabel())));
    // The page's own gauge uses factor 1 and no gallons.
    const TTankDisplay d = fTank.Display(1, false);
    t.bsGaugeTankLevel->setValue(d.gauge);
    t.bsGaugeTankLevel->setFormat(QString::fromStdString(d.percentText));
}

void TTankPages::FillClick()
{
    if (!Sync())
        return;
    // The editor opens on the present fill in the entry unit. With factor 2, shown 800 and entered
    // 600, ApplyFill receives 300.
    double value = fTank.Quantities()->Figures().presentFullTank * EntryFactor();
    if (!fHost.editValue || !fHost.editValue("Tank Filled To:", value))
        return;
    // Zero is accepted here, unlike ProposeFill.
    if (!std::isfinite(value) || value < 0)
        return;
    fTank.ApplyFill(value / EntryFactor());
    ShowTankPageValues();
}

void TTankPages::SetToFullCapacityClick()
{
    if (!Sync())
        return;
    fTank.SetToFullCapacity();
    ShowTankPageValues();
}

void TTankPages::UsePresentAsCapacityClick()
{
    // Not offered at the fire gate, where PageShown also hides its button.
    if (!Sync() || FireGate())
        return;
    fTank.UsePresentAsCapacity();
    ShowTankPageValues();
}

void TTankPages::CancelTankPageClick()
{
    // The forced refresh and the return happen even without quantities.
    if (Sync())
        fTank.CancelTankPage();
    RefreshTankDisplays(true);
    ReturnToPreviousPage();
}

void TTankPages::SaveAsFillClick()
{
    if (!Sync())
        return;
    fTank.CloseLoadAndFill();
    // The chosen split, its label and the markers are reset the same way as in ResetLoadSplit, but
    // without fTank.ResetSplit.
    fChosenSplit = split_none;
    fPages.runGate.LabelSplitTypeRunGate->setText(QString::fromUtf8(SplitLabel(split_none)));
    PlaceSplitMarkers();
    RefreshTankDisplays(true);
    // In dry material with afterDryFill, the previous page is restored before the bump proposal
    // runs.
    if (fHost.primaryMode && fHost.primaryMode() == pmDryMaterial && fHost.afterDryFill) {
        ReturnToPreviousPage();
        fHost.afterDryFill();
        return;
    }
    ReturnToPreviousPage();
}

void TTankPages::RefillClick()
{
    if (!Sync())
        return;
    // At the fire gate the refill is entered on the Tank Level page.
    if (FireGate()) {
        OpenTankPage();
        return;
    }
    // What the load has spread so far is in the job before the fill closes it.
    if (fHost.beforeRefill)
        fHost.beforeRefill();
    double value = fTank.Quantities()->Figures().presentFullTank * EntryFactor();
    // A cancel or an invalid entry falls back to the Tank Level page, where the pilot can still
    // fill by hand.
    if (!fHost.editValue || !fHost.editValue("Tank Filled To:", value) || !std::isfinite(value) || value < 0) {
        OpenTankPage();
        return;
    }
    const int page = fHost.shownPage ? fHost.shownPage() : pgRunDryMaterial;
    // Recorded unconditionally because OpenTankPage is bypassed; the fill is then applied and
    // saved at once through SaveAsFillClick.
    fPreviousPage = page;
    fTank.OpenTankPage();
    fTank.ApplyFill(value / EntryFactor());
    SaveAsFillClick();
}

void TTankPages::ReturnToPreviousPage()
{
    if (fHost.showPage)
        fHost.showPage(fPreviousPage);
}

void TTankPages::PageShown(int page)
{
    // PageShown calls Sync first because FireGate and ShowTankPageValues read the attached
    // quantities.
    if (page == pgTankLevel) {
        Sync();
        // The capacity follows the loads only in the dry modes.
        fPages.tankLevel.bsButtonUsePresentAsCapacity->setVisible(!FireGate());
        ShowTankPageValues();
    } else if (page == pgTankSplits) {
        // Each showing of Tank Splits starts from the "no split" choice.
        ShowSplitChoice(split_none);
    }
}

// --- "Tank Splits" ----------------------------------------------------------

void TTankPages::SplitClick()
{
    if (!Sync())
        return;
    const int page = fHost.shownPage ? fHost.shownPage() : pgRunGate;
    // As in OpenTankPage, the split page is never its own previous page.
    if (page != pgTankSplits)
        fPreviousPage = page;
    if (fHost.showPage)
        fHost.showPage(pgTankSplits);
    ShowSplitChoice(split_none);
}

void TTankPages::ShowSplitChoice(uint8_t type)
{
    Ui::PageTankSplits& s = fPages.tankSplits;
    // Indexed by split type, so split_none through split_custom must run 0 to 4 in this order.
    QPushButton* buttons[] = {s.bsButtonNoSplit, s.bsButtonSplitHalf, s.bsButtonSplitThirds, s.bsButtonSplitQuarters,
                              s.bsButtonSplitCustom};
    const TCalculatedQuantities* q = Sync();
    const TAppPreset* p = q ? q->Preset() : nullptr;
    // The description needs a preset and is built from the present fill with the preset's rate,
    // swath width and fixed speed.
    const TSplitDescription d =
        p ? DescribeSplit(type, q->Figures().presentFullTank, p->AppRateSI(), p->SwathWidthSI(), p->FixedAppSpeedSI())
          : TSplitDescription{};
    if (!d.taken) {
        // Without a swath, a rate and a speed no split can be described: the
        // choice stays where it was.
        buttons[fChosenSplit <= split_custom ? fChosenSplit : 0]->setChecked(true);
        return;
    }
    fChosenSplit = type;
    buttons[type]->setChecked(true);
    s.LabelSplitType->setText(QString::fromStdString(d.typeText));
    s.LabelSplitLength->setText(QString::fromStdString(d.lengthText));
    s.LabelSplitTime->setText(QString::fromStdString(d.timeText));
}

void TTankPages::SplitChoiceClick(uint8_t type)
{
    ShowSplitChoice(type);
}

void TTankPages::SaveSplitClick()
{
    // Without quantities, fTank keeps its old type, and the label below shows that type.
    if (Sync())
        fTank.SetSplitType(fChosenSplit);
    fPages.runGate.LabelSplitTypeRunGate->setText(QString::fromUtf8(SplitLabel(fTank.SplitType())));
    PlaceSplitMarkers();
    ReturnToPreviousPage();
}

void TTankPages::CancelSplitClick()
{
    ReturnToPreviousPage();
}

// One black mark per boundary between the parts of the load, at equal steps
// of the gauge's filled length.
namespace {
// The probe reads volume in every mode.
double VolumeFactor(const TCalculatedQuantities& q)
{
    // Same fallback to 1 as EntryFactor.
    const double f = q.Factors().volume;
    return f > 0 && std::isfinite(f) ? f : 1;
}
} // namespace

void TTankPages::ShowProbe(bool onGround, bool markerGreen)
{
    TCalculatedQuantities* q = Sync();
    QLabel* line = fPages.runGate.LabelProbeRunGate;
    QProgressBar* gauge = fPages.runGate.bsGaugeTankRunGate;
    // Created on first use as a child of the gauge so it moves with it, and hidden until a reading
    // is known.
    if (!fProbeMarker) {
        fProbeMarker = new QLabel(QStringLiteral("<"), gauge);
        fProbeMarker->setObjectName(QStringLiteral("ShapeProbeMarker"));
        fProbeMarker->setAlignment(Qt::AlignCenter);
        fProbeMarker->hide();
    }
    const double litres = q ? q->ProbeQuantity() : kProbeUnknown;
    // An unknown reading clears and hides both the line and the marker.
    if (!q || litres == kProbeUnknown) {
        line->setText(QString());
        line->hide();
        fProbeMarker->hide();
        return;
    }
    // A capacity of 0 (a tank never set up) would put the marker nowhere.
    double capacity = q->Figures().capacity;
    if (!(capacity > 0))
        capacity = 500;
    // Along the gauge's inner length, 3 pixels in from each end.
    const int inner = std::max(0, gauge->width() - 6);
    // For example, a gauge 206 wide gives an inner length of 200. 250 of 500 puts the marker at 3
    // + 100 = 103; readings above capacity clamp to 203.
    const int at = 3 + static_cast<int>(std::nearbyint(inner * std::clamp(litres / capacity, 0.0, 1.0)));
    const int w = fProbeMarker->sizeHint().width();
    // Centred on at across the gauge's full height.
    fProbeMarker->setGeometry(at - w / 2, 0, w, gauge->height());
    fProbeMarker->setStyleSheet(markerGreen ? QStringLiteral("color: #00C000; font-weight: bold;")
                                            : QStringLiteral("color: white; font-weight: bold;"));
    fProbeMarker->show();
    fProbeMarker->raise();
    // The load is shown in the volume unit whatever the mode.
    line->setText(QString::fromStdString(Format("%s, Load = %s", onGround ? "On Ground" : "In Flight",
                                                Format("%.1f %s", litres * VolumeFactor(*q), q->Factors().volumeLabel))));
    line->show();
}

void TTankPages::PlaceSplitMarkers()
{
    // Every call deletes the previous markers and rebuilds them for fTank's current split type.
    for (QFrame* m : fMarkers)
        delete m;
    fMarkers.clear();
    const int parts = SplitParts(fTank.SplitType());
    if (parts < 2)
        return;
    QProgressBar* gauge = fPages.runGate.bsGaugeTankRunGate;
    // Length of the filled part in pixels; the max guards a zero maximum. Markers reflect the
    // gauge value at the time of the call.
    const double filled = gauge->width() * static_cast<double>(gauge->value()) / std::max(1, gauge->maximum());
    for (int i = 1; i < parts; ++i) {
        auto* mark = new QFrame(gauge);
        mark->setObjectName(QStringLiteral("ShapeSplitMarker"));
        mark->setStyleSheet(QStringLiteral("background: black;"));
        // For example, width 300 at value 50 of 100 gives filled 150. Four parts place marks at
        // 38, 75 and 113.
        const int x = static_cast<int>(std::lround(filled * i / parts));
        mark->setGeometry(x - kMarkerThickness / 2, (gauge->height() - kMarkerLength) / 2, kMarkerThickness,
                          kMarkerLength);
        mark->show();
        fMarkers.push_back(mark);
    }
}

} // namespace orv
