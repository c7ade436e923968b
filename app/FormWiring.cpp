// The main window's wiring of the controller settings, the primary modes,
// the GPS input and the pages: which object hears which event.
#include "app/FormCanComport.h"

#include "app/FormModeHost.h"
#include "app/IndicatorLights.h"
#include "app/pages/CockpitShell.h"
#include "app/ModeController.h"
#include "app/pages/ConfigurationSettingsPage.h"
#include "app/pages/GpsSourceSelect.h"
#include "app/pages/PageConfigurationUnits.h"
#include "app/pages/PageEditPresets.h"
#include "app/pages/ReceiversPage.h"
#include "app/pages/DryJobPages.h"
#include "app/pages/RunPagesView.h"
#include "app/pages/SetCardIdPage.h"
#include "app/pages/SetupEntries.h"
#include "app/pages/StatusPage.h"
#include "app/pages/TankPages.h"
#include "app/pages/LoadRitePage.h"
#include "control/ProbeLogger.h"
#include "link/DVIOController.h"
#include "device/ControllerSettings.h"
#include "device/OrvaneVEDOController.h"
#include "nav/CoordConvert.h"
#include "nav/GPSClock.h"
#include "nav/GpsSource.h"
#include "platform/SerialPort.h"
#include "setup/CalibrationPages.h"
#include "setup/GatePositionPages.h"
#include "setup/OpeningPages.h"
#include "setup/CycleTestPage.h"
#include "setup/SetupPages.h"
#include "store/IniPaths.h"
#include "store/Log.h"
#include "ui/UnitSettings.h"

#include <QCheckBox>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QSignalBlocker>
#include <QSlider>
#include <QTabWidget>
#include <QTimer>

namespace orv {

int TFormCanComport::PrimaryMode() const
{
    // Reports primary mode 1 until the mode controller exists.
    return fModes ? fModes->PrimaryMode() : 1;
}

// At window creation: the objects that need no settings file yet.
void TFormCanComport::CreatePageObjects()
{
    TControllerSettingsHost host;
    // Each host member is a lambda over the form, so the settings object always reads the current
    // device model and settings file, even after a restart replaces the model.
    host.deviceModel = [this]() -> TDeviceModel* { return fDeviceModel.get(); };
    host.settingsFile = [this] { return fSettingsIni.get(); };
    host.primaryMode = [this] { return PrimaryMode(); };
    // The dry-zero and go-active hooks do nothing until fModes is made further down, because the
    // settings object is built first.
    host.dryZeroInUse = [this] { return fModes ? fModes->DryZeroInUse() : false; };
    host.setDryZeroInUse = [this](bool on) {
        if (fModes)
            fModes->SetDryZeroInUse(on);
    };
    host.testReadyToGoActive = [this] {
        if (fModes)
            fModes->GoActive().TestReadyToGoActive();
    };
    fSettings = std::make_unique<TControllerSettings>(host);

    // Run-page buttons reach the mode controller through this callback. A std::exception it throws
    // is logged rather than passed out of the callback.
    fRunView = std::make_unique<TRunPagesView>(fPages.sheets, [this](TRunAction action, int value) {
        try {
            fModes->Action(action, value);
        } catch (const std::exception& e) {
            Log("Error Raised in %s: %s", "run page action", e.what());
        }
    });
    // The mode host comes before the hooks, because several hooks call it.
    fModeHost = std::make_unique<TFormModeHost>(*this);
    TModeHooks modeHooks;
    modeHooks.updateUnitLabels = [this] { fModeHost->UpdateUnitLabels(); };
    // Each mode's set-up applies the aircraft's identifier again as the
    // settings hold it.
    modeHooks.refreshAircraftId = [this] {
        if (fLoadRitePage)
            fLoadRitePage->LoadFromSettings();
    };
    modeHooks.showOpeningText = [this](int page, const std::string& text) {
        if (fOpeningPages)
            fOpeningPages->ShowOpeningText(page, text);
    };
    // The tank hooks go into the same struct, which must be complete before it is moved into the
    // mode controller.
    InstallTankHooks(modeHooks);
    modeHooks.uncheckGateOpenOverride = [this] {
        if (fCycleTestPage)
            fCycleTestPage->UncheckGpioOverride();
    };
    CreateJobPages(modeHooks);
    // Every hook has to be in modeHooks before this move.
    fModes = std::make_unique<TModeController>(*fModeHost, std::move(modeHooks));
    // The tank pages are made after the mode controller, because they are handed pointers into its
    // state.
    CreateTankPages();

    // The status list is filled once, at creation.
    fStatusPage = std::make_unique<TStatusPage>(fPages.status);
    fStatusPage->FillStatusList();
    // Like the other pages, the card page gets a getter rather than the model itself, so it
    // follows a model that has been replaced.
    fCardPage = std::make_unique<TSetCardIdPage>(fPages.setCardID,
                                                 [this]() -> TDeviceModel* { return fDeviceModel.get(); });
    fConfigSettingsPage = std::make_unique<TConfigurationSettingsPage>(
        fPages.configuration, *fSettings, [this](const QString& text) { QMessageBox::warning(this, windowTitle(), text); });
    // Settings are whole numbers, entered through the window's one numeric entry.
    fConfigSettingsPage->SetNumericEntry([this](const QString& title, double start, int wholeDigits) -> std::optional<double> {
        double value = start;
        // Both a cancel and unparsable text come back as nullopt.
        if (!fModeHost->EditSetting(title.toStdString(), value, wholeDigits))
            return std::nullopt;
        return value;
    });
    fEditPresetsPage = std::make_unique<TPageEditPresets>(fPages.editPresets);
    fEditPresetsWetPage = std::make_unique<TPageEditPresetsWet>(fPages.editPresetsWet);
    // The set-up pages' typed values, by touch as well.
    auto* setupEntries = new TSetupEntries(
        [this](const std::string& title, double& value) { return fModeHost->EditValue(title, value); }, this);
    // The titles also serve as keys: EditValue looks each one up in the entry kind table to get
    // its step and digits.
    setupEntries->Add(fPages.tunePWM.bsSkinEditMinProportion, "Min Proportion");
    setupEntries->Add(fPages.tunePWM.bsSkinEditMaxProportion, "Max Proportion");
    setupEntries->Add(fPages.tunePWM.bsEditDigitalStepSize, "Digital Step Size");
    setupEntries->Add(fPages.calibrateOpeningDistance.EditActualOpeningInches, "Actual Opening");

    // These pages' hosts call both the settings object and the mode host, so they are made after
    // both.
    CreateSetupPages();
    CreateOpeningPages();
    CreateCycleTestPage();
    // Connected last, once every page object that OnPageShown reaches into has been made.
    connect(fPageControl, &QTabWidget::currentChanged, this, &TFormCanComport::OnPageShown);
}

// The set-up procedures own the gate while they run; their waits end them
// when the page is left, the program shuts down or the link is rebuilt.
void TFormCanComport::CreateSetupPages()
{
    TSetupHost host;
    host.deviceModel = [this]() -> TDeviceModel* { return fDeviceModel.get(); };
    host.wait = [this](int64_t ms) { Delay(ms); };
    // This test tells a procedure whether to stop. Delay itself also ends early when a recovery is
    // pending.
    host.mustEnd = [this] { return fRecovery.Pending() || fShutdownDone || fDestroyed || !fDeviceModel; };
    host.shownPage = [this] { return fPageControl->currentIndex(); };
    // Copies the procedure's running state into the mode state's flag.
    host.procedureRunning = [this](bool on) {
        if (fModes)
            fModes->State().procedureRunning = on;
    };
    host.setDryZeroInUse = [this](bool on) {
        if (fModes)
            fModes->SetDryZeroInUse(on);
    };
    host.message = [this](const std::string& text) {
        QMessageBox::information(this, windowTitle(), QString::fromStdString(text));
    };
    host.confirm = [this](const std::string& text) {
        // Cancel is the default button, and only Ok counts as consent.
        return QMessageBox::warning(this, windowTitle(), QString::fromStdString(text),
                   QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Cancel) == QMessageBox::Ok;
    };
    // Reads return a board's cached values. Stores pass a callback that receives a key and a
    // reference to its value.
    host.setting = [this](int board, int key) { return fSettings->Values(board)[key]; };
    host.storeSettings = [this](int board, const std::function<void(int, int&)>& change) {
        fSettings->ChangeStoredSettings(board, change);
    };
    host.reloadSettings = [this](int board) { fSettings->ReloadAndApply(board); };
    // The set-up and gate-position pages share one host, and the gate pages also use the set-up
    // pages' MaxMin part.
    fSetupPages = std::make_unique<TSetupPages>(
        TSetupPages::TPageRefs{fPages.configuration, fPages.maxMinOpenings, fPages.alignPositionSensor, fPages.tunePWM},
        host,
        [this](int page) { ShowPage(page); });
    fGatePositionPages = std::make_unique<TGatePositionPages>(
        TGatePositionPages::TPageRefs{fPages.maxMinOpenings, fPages.dryZero, fPages.alignPositionSensor}, host,
        fSetupPages->MaxMin(), [this](int page) { ShowPage(page); });

    TCalibrationHost calibration;
    // The calibration pages use the same device-model getter.
    calibration.deviceModel = host.deviceModel;
    calibration.primaryMode = [this] { return PrimaryMode(); };
    calibration.visibleTabs = [this] { return fVisibleTabs; };
    calibration.shownPage = [this] { return fPageControl->currentIndex(); };
    calibration.showTabs = [this](uint32_t mask, int page) {
        {
            // Hiding the shown tab makes the tab bar pick another page for a
            // moment; that page's preparation must not run.
            const int shown = fPageControl->currentIndex();
            const QSignalBlocker quiet(fPageControl);
            OfferTabs(mask);
            // Restoring the index under the blocker leaves the shown page unchanged before
            // ShowPage moves to the target. ShowPage then goes through currentChanged as usual and
            // does nothing when the target is already shown.
            fPageControl->setCurrentIndex(shown);
        }
        ShowPage(page);
    };
    fCalibrationPages = std::make_unique<TCalibrationPages>(
        TCalibrationPages::TPageRefs{fPages.configuration, fPages.editCalibrations, fPages.startCalCurve,
            fPages.testCalPoint},
        std::move(calibration));
}

// The opening-distance curve and the dial table are measured on the gate and
// stored with the mode's calculated quantities.
void TFormCanComport::CreateOpeningPages()
{
    TGateTableHost host;
    host.deviceModel = [this]() -> TDeviceModel* { return fDeviceModel.get(); };
    // Quantities are null until the mode controller exists.
    host.quantities = [this] { return fModes ? fModes->Quantities() : nullptr; };
    host.primaryMode = [this] { return PrimaryMode(); };
    host.iniDirectory = [] { return IniDirectory(); };
    host.settingsApplied = [this](int board) { return fSettings->SettingsMatch(board); };
    host.openingPercent = [this](int board) {
        // Boards outside 0..kBoardCount-1, or the absence of a mode controller, read as 0 percent.
        return fModes && board >= 0 && board < kBoardCount ? fModes->State().openingPercent[board] : 0.0;
    };
    // When there is no coordinate converter, the mode host returns a static default set.
    host.units = [this]() -> const TDisplayUnits& { return fModeHost->DisplayUnits(); };
    host.message = [this](const std::string& text) {
        QMessageBox::information(this, windowTitle(), QString::fromStdString(text));
    };
    fOpeningPages = std::make_unique<TOpeningPages>(
        TOpeningPages::TPageRefs{fPages.calibrateOpeningDistance, fPages.matchManualDial}, std::move(host),
        [this](int page) { ShowPage(page); });
}

// The gate exercise runs from its own timer on the window; its GPIO output
// goes through the device model's link.
void TFormCanComport::CreateCycleTestPage()
{
    TCycleTestPage::THost host;
    host.deviceModel = [this]() -> TDeviceModel* { return fDeviceModel.get(); };
    host.runTimer = [this](bool run) {
        // OnPageShown also stops this timer at each page change, once start-up is done and the
        // link is healthy.
        if (run)
            fTimerCycleTest->start();
        else
            fTimerCycleTest->stop();
    };
    host.setDryZeroInUse = [this](bool on) {
        if (fModes)
            fModes->SetDryZeroInUse(on);
    };
    // Values the cycle test asks for go through the same numeric entry as the set-up pages.
    host.editValue = [this](const std::string& title, double& value) { return fModeHost->EditValue(title, value); };
    host.debug = [](const std::string& text) { DebugOut(text); };
    // The page gets a getter for the GPS clock singleton rather than the clock itself.
    fCycleTestPage = std::make_unique<TCycleTestPage>(fPages.cycleTests, *fPageControl, std::move(host),
                                                      []() -> TGPSClock& { return TGPSClock::Instance(); });
}

// The dry job's sub-pages and accounting; their hooks go in after the
// others they chain to (the tank's display refresh).
void TFormCanComport::CreateJobPages(TModeHooks& hooks)
{
    TDryJobHost host;
    host.quantities = [this] { return fModes ? fModes->Quantities() : nullptr; };
    host.preset = [this] { return fModes ? fModes->Preset() : nullptr; };
    host.deviceModel = [this]() -> TDeviceModel* { return fDeviceModel.get(); };
    // Having no mode controller counts as flow not blocked.
    host.flowBlocked = [this] { return fModes && fModes->State().flowBlocked; };
    host.settings = [this] { return fSettingsIni.get(); };
    // Saves go through the mode host, which logs a failed write instead of throwing.
    host.saveSettings = [this] { fModeHost->SaveSettingsIni(); };
    host.editValue = [this](const std::string& title, double& value) { return fModeHost->EditValue(title, value); };
    host.askConfirmation = [this](const std::string& q, std::function<void()> yes, std::function<void()> no) {
        // The answer comes back through the yes or no callback, not as a return value.
        fModes->AskConfirmation(q, std::move(yes), std::move(no));
    };
    host.showSheet = [this](int sheet) { fRunView->ShowSheet(rcDryPages, sheet); };
    // The opening is recomputed for the new rate and shown, and only then sent to all boards.
    host.rateChanged = [this] {
        fModes->Adjust().RecomputeOpening();
        fModes->Adjust().ShowRateAndSwath();
        fModes->Loop().SendAllOpenings();
    };
    host.fixedRate = [this] {
        // Both the adjuster and the check box are set to fixed rate.
        fModes->Adjust().VariableRateClick(false);
        fPages.runDryMaterial.bsCheckBoxVariableRate->setChecked(false);
    };
    host.nowMs = [] {
        // Converts ticks to milliseconds as a double; for example, 50000 ticks at 10 ticks per ms
        // give 5000.0.
        const TGPSClock& clock = TGPSClock::Instance();
        return static_cast<double>(clock.Ticks()) / static_cast<double>(clock.TicksPerMs());
    };
    // What is left from the last job becomes the fill as the tank page makes
    // one: its snapshot taken, the load not yet complete.
    host.applyFill = [this](double amount) {
        if (fTankPages) {
            fTankPages->Tank().OpenTankPage();
            fTankPages->Tank().ApplyFill(amount);
        } else if (TCalculatedQuantities* q = fModes ? fModes->Quantities() : nullptr) {
            // Without tank pages, the amount is written straight into the figures as a full tank
            // with nothing yet dispersed.
            q->Figures().presentFullTank = amount;
            q->Figures().presentTankDispersed = 0;
            q->Figures().presentTankCleanupDispersed = 0;
        }
    };
    fJobPages = std::make_unique<TDryJobPages>(fPages.runDryMaterial, std::move(host));
    // The job pages add their hooks now, after the tank hooks are in place.
    fJobPages->InstallHooks(hooks);
}

// At start-up, once the settings file is open.
void TFormCanComport::CreateSettingsObjects()
{
    // The units are read from the settings file into the converter before any page that shows them
    // is made.
    LoadSelectedUnits(*fSettingsIni, fCoordConvert->Units());
    fConfigUnitsPage = std::make_unique<TPageConfigurationUnits>(
        fPages.configuration, fCoordConvert->Units(), [this] { return fSettingsIni.get(); },
        [this] { fModeHost->UpdateUnitLabels(); });
    // The units page is filled right away, not only when the configuration page is shown.
    fConfigUnitsPage->Show();

    fGps = std::make_unique<TGpsSource>(DefaultSerialLibrary(), *fSettingsIni);
    // Rate and swath width sent from the GPS side go straight to the mode controller.
    fGps->OnRemoteAppRate = [this](TPeloCom&, float v) { fModes->OnRemoteAppRate(v); };
    fGps->OnRemoteSwathWidth = [this](TPeloCom&, float v) { fModes->OnRemoteSwathWidth(v); };
    // Every GPS message blinks the GPS light.
    fGps->OnMessage = [this](TPeloCom&, int) {
        if (fLights)
            fLights->Toggle(kGpsLight);
    };
    // Choosing a new source on that page restarts the link through StartGpsLink, which updates the
    // capability mask and the modes.
    fGpsSelect = std::make_unique<TGpsSourceSelect>(fPages.selectPrimaryMode, *fGps, [this] { StartGpsLink(); });
    fReceiversPage = std::make_unique<TReceiversPage>(fPages.receivers, DefaultSerialLibrary(), *fGps,
                                                      SerialPortsFolder());
    // The LoadRite page exists before the modes start, so the aircraft identifier hook finds it.
    CreateLoadRitePage();
    fModes->Start();
    // The unit labels are set again once the modes have started.
    fModeHost->UpdateUnitLabels();
}

void TFormCanComport::CreateLoadRitePage()
{
    TLoadRiteHost host;
    host.settings = [this] { return fSettingsIni.get(); };
    host.saveSettings = [this] { fModeHost->SaveSettingsIni(); };
    host.shownPage = [this] { return fPageControl->currentIndex(); };
    // A weight from the scale becomes a proposed fill on the tank pages.
    host.newLoadWeight = [this](double weight) {
        if (fTankPages)
            fTankPages->ProposeFill(weight);
    };
    // A changed source redraws the tank displays with true, while the mode hook uses false.
    host.sourceChanged = [this] {
        if (fTankPages)
            fTankPages->RefreshTankDisplays(true);
    };
    // Both data and record activity blink the scale light.
    host.dataActivity = [this] {
        if (fLights)
            fLights->Toggle(kScaleLight);
    };
    host.recordActivity = [this] {
        if (fLights)
            fLights->Toggle(kScaleLight);
    };
    fLoadRitePage = std::make_unique<TLoadRitePage>(fPages, DefaultSerialLibrary(), std::move(host));
    // The page starts from the settings as stored.
    fLoadRitePage->LoadFromSettings();
}

void TFormCanComport::StartGpsLink()
{
    if (!fGps)
        return;
    // Without a preset, the GPS starts with no fixed speed.
    std::optional<float> fixedSpeed;
    if (TAppPreset* preset = fModes->Preset())
        fixedSpeed = static_cast<float>(preset->FixedAppSpeedSI());
    const TGpsStartResult r = fGps->Start(fixedSpeed);
    if (fGpsSelect)
        fGpsSelect->ShowResult(r);
    // The mask is kept for the mode host's GpsCapabilityMask, while the modes get the whole
    // result.
    fGpsCapabilityMask = r.capabilityMask;
    fModes->GpsStarted(r);
}

void TFormCanComport::SaveModeSettings()
{
    // Every way out of flight saves the mode: the foam pump stops there too.
    if (fTankPages)
        fTankPages->Shutdown();
    // The modes are saved only when a settings file is open. The tank shutdown above runs either
    // way.
    if (fModes && fSettingsIni)
        fModes->SaveModeSettings();
}

// The device model calls these with the board whose report asks for it.
void TFormCanComport::InstallStatusHandlers()
{
    OrvaneVEDOController& model = *fDeviceModel;
    // The settings object installs its handlers first, then the form adds the status, current and
    // feedback-pot handlers.
    fSettings->InstallStatusHandlers(model);
    model.SetStatusHandler(skStatus, [this](int board) { StatusReported(board); });
    model.SetStatusHandler(skCurrent, [this](int board) { CurrentReported(board); });
    model.SetStatusHandler(skFeedbackPotDirection, [this](int board) { FeedbackPotReported(board); });
}

void TFormCanComport::StatusReported(int board)
{
    if (!fDeviceModel)
        return;
    fLights->Toggle(3);
    TStatusRecord& s = fDeviceModel->MutableState().boards[board].status;
    // The flags-changed and moved flags are cleared once handled, so each change is acted on once.
    if (s.flagsChanged) {
        s.flagsChanged = false;
        // The align page's readout follows only the board shown in the settings, and only while
        // that page is on screen.
        if (board == fSettings->DisplayedBoard() && fPageControl->currentIndex() == pgAlignPositionSensor) {
            fPages.alignPositionSensor.bsSkinGaugePositionSensor->setValue(s.position);
            fPages.alignPositionSensor.bsLabelPositionSensor->setText(QString::number(s.position));
        }
        fStatusPage->ShowStatusFlags(s.flags);
        fModes->StatusFlagsChanged(board);
    }
    if (s.moved) {
        s.moved = false;
        fModes->GatePositionDisplay(board, fDeviceModel->Position(board));
    }
    fSettings->HighSpeedStatusChanged(board);
    // The settings match is checked again on each status report, which sets or clears the flag
    // that ClearSettingsMatch left false.
    fSettings->SetSettingsMatch(board, fSettings->CheckControllerSettings(board));
}

void TFormCanComport::CurrentReported(int board)
{
    if (!fDeviceModel)
        return;
    TBoardState& b = fDeviceModel->MutableState().boards[board];
    const uint16_t pot = b.current.potPosition;
    if (board == fSettings->DisplayedBoard()) {
        // The dry-zero slider follows the pot only on that page, and only while the board is not
        // under CAN control.
        if (fPageControl->currentIndex() == pgDryZero && !(b.status.flags & sfUnderCanControl))
            fPages.dryZero.bsSliderDryClosedPosition->setValue(pot);
        fPages.alignPositionSensor.bsGaugeFeedbackPot->setValue(pot);
        fPages.alignPositionSensor.bsLabelFeedbackPot->setText(QString::number(pot));
    }
    if (b.current.potChanged)
        fModes->PotSettingDisplay(board, pot);
    // Both report handlers clear the moved flag, so whichever report arrives first shows the new
    // position.
    if (b.status.moved) {
        fModes->GatePositionDisplay(board, fDeviceModel->Position(board));
        b.status.moved = false;
    }
    // The pot-changed flag is cleared on every current report, whether it was set or not.
    b.current.potChanged = false;
}

void TFormCanComport::FeedbackPotReported(int)
{
    if (fDeviceModel)
        fPages.alignPositionSensor.bsCheckBoxFeedbackPotsReversed->setChecked(
            fDeviceModel->State().feedbackPotReversedReported);
}

// The page-show preparation of each page that has one.
void TFormCanComport::OnPageShown(int index)
{
    const int previous = fShownPage;
    // The previous page is kept here, because the signal gives only the new index.
    fShownPage = index;
    // Before start-up is done, the opening pages get -1 as the new page.
    if (fOpeningPages)
        fOpeningPages->PageChanged(previous, fStartupDone ? index : -1);
    if (previous == pgReceivers && index != pgReceivers && fReceiversPage)
        fReceiversPage->Hide();
    if (index == pgDiagnostics) {
        // Diagnostics has its own keypad group: keys never act on the page
        // hidden behind it.
        PrepareControlGroups(index);
        return;
    }
    // Every page change is handled up to this point. The per-page preparation below waits for
    // start-up and a healthy link.
    if (!fStartupDone || !fDeviceModel || !fDeviceModel->LinkHealthy())
        return;
    DebugOut(std::string("Tab Shown: ") + kPageTable[index].caption);
    fTimerCycleTest->stop();
    // The 1-by-1 focus sink is moved onto the new sheet and focused, so keys go to the shown page.
    // The numeric entry gives focus back to it.
    fFocusSink->setParent(fPages.sheets[index]);
    fFocusSink->setGeometry(0, 0, 1, 1);
    fFocusSink->show();
    fFocusSink->setFocus();
    PrepareControlGroups(index);
    // "App. Rate" and "Swath Width" from the GPS are a dry-material matter.
    const bool dry = PrimaryMode() == pmDryMaterial;
    fPages.runGate.bsCheckBoxGpsRateRunGate->setEnabled(dry);
    fPages.runGate.bsCheckBoxGpsSwathRunGate->setEnabled(dry);
    switch (index) {
    case pgConfiguration:
        if (fConfigUnitsPage)
            fConfigUnitsPage->Show();
        fConfigSettingsPage->Show();
        break;
    case pgTankLevel:
    case pgTankSplits:
        // Both tank pages are prepared by the tank pages object, using the index being shown.
        fTankPages->PageShown(index);
        break;
    case pgSetCardID:
        fCardPage->ShowConnectedControllerIDs();
        break;
    case pgReceivers:
        if (fReceiversPage)
            fReceiversPage->Show();
        break;
    case pgLoadRite:
        if (fLoadRitePage)
            fLoadRitePage->Show();
        break;
    case pgEditPresets:
        if (fCoordConvert)
            fEditPresetsPage->Show(fModes->Preset(), fCoordConvert->Units());
        break;
    case pgEditPresetsWet:
        if (fCoordConvert)
            fEditPresetsWetPage->Show(fModes->Preset(), fCoordConvert->Units());
        break;
    case pgStartCalCurve:
    case pgTestCalPoint:
        fCalibrationPages->PageShown(index);
        break;
    // These two pages are prepared both by the gate-position pages and by the modes.
    case pgDryZero:
    case pgAlignPositionSensor:
        fGatePositionPages->PageShown(index);
        fModes->PageShown(index);
        break;
    default:
        fModes->PageShown(index);
        break;
    }
}

// The tank, drop and foaming work the mode change and the quantity loop
// call at their place.
void TFormCanComport::InstallTankHooks(TModeHooks& hooks)
{
    // Turns a TTankPages member into a hook that calls it with the hook's own arguments, of any
    // number, when tank pages exist.
    auto tank = [this](auto f) {
        return [this, f](auto... a) {
            if (fTankPages)
                (fTankPages.get()->*f)(a...);
        };
    };
    // A mode picked: no split, and the foam pump off.
    hooks.resetLoadSplit = [this] {
        if (fTankPages) {
            fTankPages->ResetLoadSplit();
            fTankPages->Foaming().SetFoamState(fs_NotFoamed);
        }
    };
    hooks.stopFoaming = [this] {
        if (fTankPages)
            fTankPages->Foaming().SetFoamState(fs_NotFoamed);
    };
    hooks.refreshFullTank = tank(&TTankPages::RefreshFullTank);
    hooks.refreshDoorImages = tank(&TTankPages::RefreshDoorImages);
    hooks.resetTankForMode = tank(&TTankPages::ResetTankForMode);
    hooks.refreshTankDisplays = [this] {
        if (fTankPages)
            fTankPages->RefreshTankDisplays(false);
    };
    hooks.handlePilotSwitch = tank(&TTankPages::HandlePilotSwitch);
    hooks.runTankStateMachine = [this](int board) {
        if (fTankPages)
            fTankPages->StepTankStateMachine(board);
    };
    hooks.foamOnInactive = [this](bool on) {
        if (fTankPages)
            fTankPages->SetFoamOnInactive(on);
    };
    hooks.foamingPumpFlow = [this](double flow) {
        if (fTankPages)
            fTankPages->SetFoamPumpFlow(flow);
    };
    hooks.tankFigures = [this] {
        // Without tank pages, the figures stay default-constructed.
        TTankFigures f;
        if (fTankPages) {
            f.fullTank = fTankPages->Tank().SnapshotFullTank();
            f.dispersed = fTankPages->Tank().SnapshotDispersed();
            f.cleanupDispersed = fTankPages->Tank().SnapshotCleanupDispersed();
        }
        return f;
    };
}

void TFormCanComport::CreateTankPages()
{
    // The tank pages get pointers into this state, which the mode controller owns.
    TModeState& state = fModes->State();
    TTankPageHost host;
    host.quantities = [this] { return fModes->Quantities(); };
    host.primaryMode = [this] { return fModes->PrimaryMode(); };
    host.deviceModel = [this]() -> TDeviceModel* { return fDeviceModel.get(); };
    host.editValue = [this](const std::string& title, double& value) { return fModeHost->EditValue(title, value); };
    host.shownPage = [this] { return fPageControl->currentIndex(); };
    // As every procedure page: back on the run page its sub-page shows again.
    host.showPage = [this](int page) { ShowPage(page); };
    host.settings = [this] { return fSettingsIni.get(); };
    host.saveSettings = [this] { fModeHost->SaveSettingsIni(); };
    host.units = [this]() -> const TDisplayUnits& { return fModeHost->DisplayUnits(); };
    host.sendAllOpenings = [this] { fModes->Loop().SendAllOpenings(); };
    host.enableFoamTimer = [this](bool on) {
        if (on)
            fTimerFoaming->start();
        else
            fTimerFoaming->stop();
    };
    // Reads the run-gate gauge's format text at each call.
    host.openingGaugeText = [this] { return fPages.runGate.bsGaugeOpeningRunGate->format().toStdString(); };
    host.afterDryFill = [this] { fModes->ProposeAutoBump(); };
    // Before a refill, the job pages bring their dispersed figures up to date.
    host.beforeRefill = [this] {
        if (fJobPages)
            fJobPages->RefreshDispersedState();
    };
    host.jobChanged = [this] {
        if (fJobPages)
            fJobPages->TankChanged();
    };
    fTankPages = std::make_unique<TTankPages>(
        fPages, std::move(host),
        TTankShared{&state.pilotSwitch, &state.pilotSwitchActivated, &state.openingPercent, &state.flowBlocked});
    // The probe logger is made after the tank pages, which its callbacks reach into.
    CreateProbeLogger();
}

TDVIOController* TFormCanComport::GpioLink() const
{
    TDVIOController* link = fDeviceModel ? fDeviceModel->Canport() : nullptr;
    // Returns null when there is no model, no link, or a link of a kind other than GPIO.
    return link && IsGpioKind(link->LinkKind()) ? link : nullptr;
}

void TFormCanComport::CreateProbeLogger()
{
    TProbeLoggerIO io;
    io.quantities = [this] { return fModes ? fModes->Quantities() : nullptr; };
    // Only haveLink tests for the GPIO link; the channel calls below use GpioLink() directly.
    io.haveLink = [this] { return GpioLink() != nullptr; };
    io.bytesAvailable = [this](int channel) { return GpioLink()->ChannelBytesAvailable(channel); };
    io.readChannel = [this](uint8_t* dest, int count, int channel) {
        return GpioLink()->ReadChannel(dest, count, channel);
    };
    io.writeChannel = [this](const uint8_t* src, int count, int channel) {
        return GpioLink()->WriteChannel(src, count, channel);
    };
    // The logger's channel is read from the RECEIVERS section at each call, and is 0 when missing
    // or outside 0..255.
    io.loggerChannel = [this] { return DataVaultPort(); };
    io.splitType = [this] { return fTankPages->Tank().SplitType(); };
    io.splitReference = [this] { return fTankPages->Tank().SplitReference(); };
    io.probeActivity = [this] {
        if (fLights)
            fLights->Toggle(kProbeLight);
    };
    io.loggerActivity = [this] {
        if (fLights)
            fLights->Toggle(kLoggerLight);
    };
    // Shows the probe state using the logger's current ground and marker flags.
    io.showProbe = [this] { fTankPages->ShowProbe(fProbeLogger->OnGround(), fProbeLogger->MarkerGreen()); };
    fProbeLogger = std::make_unique<TProbeLogger>(std::move(io));
}

void TFormCanComport::PrepareControlGroups(int index)
{
    try {
        fCockpit->PreparePageGroups(index);
    } catch (const std::exception&) {
        // A failure shows the diagnostics page with advice, stops the supervision timer and passes
        // the exception on to the caller.
        ShowFailurePage(true);
        ReplaceDiagnostics({"Error Raised while Setting Control Groups For Page!!!", " ",
                            "First try \"RETRY\" below.", "IF that fails, try \"Restart Application\" below."});
        EnableCheckCan(false);
        throw;
    }
}

} // namespace orv
