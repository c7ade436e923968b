/*
 * Wires the mode screens to the device model, the settings INI file and the preset changer, and
 * turns UI actions into calls on its helper objects. Startup runs as a chain of posted run events.
 * OnControllerReady posts reControllerReady, which configures the first board and posts
 * reNewQuantities. That posts reSetPrimaryMode, which posts reGoActive unless the page mode
 * carries osService. fState holds the primary mode, preset, quantities and GPS flags that every
 * step reads, and fHost supplies the view, INI file and page mode. Page setup runs from PageShown,
 * and all button and slider input enters through Action.
 */
#include "app/ModeController.h"

#include "app/GateBanner.h"
#include "control/FiregateNames.h"
#include "control/PresetChanger.h"
#include "device/DeviceModel.h"
#include "store/Format.h"
#include "store/IniFile.h"
#include "ui/PageTable.h"
#include "ui/UnitFormat.h"

#include <cmath>

namespace orv {

// fEvents starts with an empty handler set and is reassigned once the handler set is built. Each
// handler forwards to a member of this controller or to the host. settingsReported yields false
// while there is no device model.
TModeController::TModeController(IModeHost& host, TModeHooks hooks)
    : fHost(host), fHooks(std::move(hooks)), fEvents(TRunEventHandlers{})
{
    TRunEventHandlers h;
    h.setPrimaryMode = [this] { SetPrimaryModeEvent(); };
    h.goActive = [this] { fGoActive.GoActiveEvent(); };
    h.newQuantities = [this] { NewQuantitiesEvent(); };
    h.controllerReady = [this] { ControllerReadyEvent(); };
    h.settingsReported = [this] {
        TDeviceModel* model = fHost.DeviceModel();
        return model && model->SettingsReported();
    };
    h.enableTimer = [this](bool on) { fHost.EnableRunEventTimer(on); };
    h.pageMode = [this] { return fHost.PageMode(); };
    h.restorePageMode = [this](uint8_t mode) { fHost.DoingService(mode); };
    h.reportError = [this](const std::string& text) { fHost.ReportError(text); };
    fEvents = TRunEvents(std::move(h));
    fModes.onPresetChange = [this] { fAdjust.RefreshRateDisplays(); };
}

TModeController::~TModeController() = default;

// Reads the primary mode before resetting the run pages: banners go to their initial text,
// warnings and the second gate marks are hidden, and Go Active starts disabled. autoBumpEnabled is
// always read from the mode 1 section, whatever the primary mode. Without a settings INI file it
// keeps its previous value.
void TModeController::Start()
{
    fModes.ReadPrimaryMode();
    IModeView& view = fHost.View();
    view.SetText(rcGateBanner, kRunGateInitialBanner);
    view.SetText(rcDryBanner, kDryInitialBanner);
    view.SetText(rcMeteringBanner, kDryInitialBanner);
    view.SetVisible(rcPresetNotValid, false);
    view.SetVisible(rcNotReadyWarning, false);
    view.SetEnabled(rcGoActive, false);
    view.SetVisible(rcGateWarningMark, false);
    view.SetVisible(rcGateSetMark2, false);
    view.SetVisible(rcGateManualValue2, false);
    view.SetText(rcDryRateCaption, "Fixed Rate:");
    if (TMemIniFile* ini = fHost.SettingsIni())
        fState.autoBumpEnabled = ini->ReadBool("Controller Settings for Mode:1", "AutoBumpEnabled", false);
    fPark.SetDryZeroInUse(false);
}

void TModeController::DeviceModelCreated()
{
    fDisplays.DeviceModelCreated();
}

void TModeController::OnControllerReady()
{
    // Clears the low three bits of the page mode and puts osNominal there, keeping higher bits
    // such as osService. For example, 0x0B becomes 0x08 | osNominal.
    fHost.StorePageMode(static_cast<uint8_t>((fHost.PageMode() & ~0x07) | osNominal));
    fEvents.PostRunEvent(reControllerReady);
}

// Without a device model the board setup is skipped, but the event chain still continues. With
// one, the first board gets zero time delay, no multi output, timer mode off and control bits 7.
void TModeController::ControllerReadyEvent()
{
    if (TDeviceModel* model = fHost.DeviceModel()) {
        const int b = model->FirstBoard();
        model->SetControlTimeDelay(b, 0);
        model->SetControlMultiOutput(b, false);
        model->SetControlTimerMode(b, false);
        model->SetControlBits(b, 7);
    }
    fEvents.PostRunEvent(reNewQuantities);
}

void TModeController::NewQuantitiesEvent()
{
    fModes.NewQuantities();
    fEvents.PostRunEvent(reSetPrimaryMode);
}

void TModeController::SetPrimaryModeEvent()
{
    fModes.SetPrimaryMode(fState.primaryMode);
    // In service mode the chain stops here and Go Active is not posted.
    if (!(fHost.PageMode() & osService))
        fEvents.PostRunEvent(reGoActive);
}

void TModeController::ChangeSystemSettingsClick()
{
    // Foaming is stopped before settings are saved and service mode is entered. Service mode is
    // entered by OR-ing osService into the current page mode.
    if (fHooks.stopFoaming)
        fHooks.stopFoaming();
    SaveModeSettings();
    fHost.DebugLine("calling DoingService at bsSkinButtonChangeToSystemSettingsClick");
    fHost.DoingService(static_cast<uint8_t>(fHost.PageMode() | osService));
}

// Does nothing without a settings INI file. Per-mode keys go to a section named from the mode
// number, so primary mode 2 writes "Controller Settings for Mode:2". Bump is saved for every mode
// except simple dry, which instead saves fixed speed and opening under "Simple". Job figures are
// saved before the file itself.
void TModeController::SaveModeSettings()
{
    TMemIniFile* ini = fHost.SettingsIni();
    if (!ini)
        return;
    ini->WriteInteger("PrimaryMode", "PrimaryModeID", fState.primaryMode);
    const std::string section = "Controller Settings for Mode:" + std::to_string(fState.primaryMode);
    ini->WriteBool(section, "GPS_SPEED_CONTROL", (fState.gpsFlags & kGpsSpeedBit) != 0);
    ini->WriteBool(section, "GPS_SWATHWIDTH_CONTROL", (fState.gpsFlags & kGpsSwathBit) != 0);
    ini->WriteBool(section, "GPS_APPRATE_CONTROL", (fState.gpsFlags & kGpsRateBit) != 0);
    if (fState.quantities && fState.primaryMode != pmSimpleDry)
        ini->WriteFloat(section, "Bump", fState.quantities->Bump());
    if (fState.quantities && fState.primaryMode == pmSimpleDry) {
        ini->WriteFloat("Simple", "FixedSpeed", fState.quantities->FixedSpeed());
        ini->WriteFloat("Simple", "FixedOpening", fState.quantities->FixedOpening());
    }
    if (fHooks.saveJobFigures)
        fHooks.saveJobFigures();
    fHost.SaveSettingsIni();
}

// Built once on first use. The preset pointer, units, INI pointer and INI directory are taken at
// that moment, while quantities and primary mode are lambdas read on each use.
TPresetChanger& TModeController::PresetChanger()
{
    if (!fChanger) {
        TPresetHost host;
        host.preset = &fState.preset;
        host.quantities = [this] { return fState.quantities.get(); };
        host.units = &fHost.DisplayUnits();
        host.settings = fHost.SettingsIni();
        host.iniDirectory = fHost.IniDirectory();
        host.primaryMode = [this] { return fState.primaryMode; };
        host.onPresetChanged = [this] { fAdjust.RefreshRateDisplays(); };
        TPresetHooks hooks;
        hooks.askConfirmation = [this](const std::string& q, std::function<void()> yes, std::function<void()> no) {
            fConfirmation.AskConfirmation(q, std::move(yes), std::move(no));
        };
        hooks.backupSettings = [this] {
            // The zeroed job and its emptied tank go to disk with the new material.
            if (fHooks.saveJobFigures)
                fHooks.saveJobFigures();
            fHost.BackupSettingsIni();
        };
        hooks.refreshSwathDisplay = [this] { fAdjust.ShowRateAndSwath(); };
        hooks.refreshRateDisplay = [this] { fAdjust.RefreshRateDisplays(); };
        hooks.refreshFullTankDisplay = fHooks.refreshFullTank;
        hooks.refreshTankDisplay = fHooks.refreshTankDisplays;
        hooks.zeroJob = fHooks.zeroJob;
        hooks.applyTimerSettings = [this] { fTimers.ApplyTimerSettings(); };
        hooks.showPresetInUse = [this](const std::string& name) {
            // The loop has no break, so the last matching item wins. -1 is passed as the index
            // when no item matches.
            const auto items = fHost.View().Items(rcDryPresetCombo);
            int index = -1;
            for (size_t i = 0; i < items.size(); ++i)
                if (SameText(items[i], name))
                    index = static_cast<int>(i);
            fHost.View().SetItems(rcDryPresetCombo, items, index);
        };
        hooks.showSelection = [this](const TPresetSelection& s) {
            fHost.View().SetText(rcDryPresetCaption, s.caption);
            fHost.View().SetText(rcDryDialValue, s.dialText);
            // A selection asking for zero time delay also clears the wanted time delay.
            if (s.zeroTimeDelay)
                fState.timeDelayWanted = 0;
        };
        fChanger = std::make_unique<TPresetChanger>(std::move(host), std::move(hooks));
    }
    return *fChanger;
}

std::string TModeController::FirmwareOf(int board) const
{
    TDeviceModel* model = fHost.DeviceModel();
    // Yields an empty string when there is no device model or the board is absent.
    return model && model->BoardPresent(board) ? model->FirmwareVersion(board) : std::string();
}

// Takes the first non-empty firmware version in the order board 1, board 2, board 0. The same text
// is shown on both the gate page and the dry page.
void TModeController::ShowFirmwareLabels()
{
    std::string fw = FirmwareOf(1);
    if (fw.empty())
        fw = FirmwareOf(2);
    if (fw.empty())
        fw = FirmwareOf(0);
    fHost.View().SetText(rcGateFirmware, fw);
    fHost.View().SetText(rcDryFirmware, fw);
}

void TModeController::PrepareRunGate()
{
    fDisplays.ShowGateBanner();
    if (TDeviceModel* model = fHost.DeviceModel())
        fDisplays.GatePositionDisplay(fState.currentBoard, model->Position(fState.currentBoard));
    if (fState.preset)
        fAdjust.TweakChange(static_cast<int>(RoundHalfEven(fState.preset->RateTweak() * 100.0)));
    if (fHooks.refreshQuantityDisplays)
        fHooks.refreshQuantityDisplays();
    fHost.View().ShowSheet(rcGatePages, gsCurrent);
    ShowFirmwareLabels();
}

void TModeController::PrepareRunDry()
{
    if (fState.primaryMode == pmSimpleDry) {
        // Simple dry never uses GPS rate or swath control, so both are switched off before the
        // page is drawn.
        fGps.SetGpsControl(kGpsRateBit, false);
        fGps.SetGpsControl(kGpsSwathBit, false);
    }
    fDisplays.ShowGateBanner();
    if (fState.preset) {
        const int tweak = static_cast<int>(RoundHalfEven(fState.preset->RateTweak() * 100.0));
        fHost.View().SetRange(rcDryTweakSlider, TRateAdjust::kSliderMin, TRateAdjust::kSliderMax, 5);
        fHost.View().SetRange(rcDryTweakUpDown, TRateAdjust::kSliderMin, TRateAdjust::kSliderMax, 1);
        fAdjust.TweakChange(tweak);
    }
    if (fHooks.refreshQuantityDisplays)
        fHooks.refreshQuantityDisplays();
    ShowFirmwareLabels();
    // A pending fRequestedDrySheet overrides the mode's default sheet once, then is reset to -1.
    int sheet = fState.primaryMode == pmDryMaterial ? dsAppInfo : dsSimple;
    if (fRequestedDrySheet >= 0) {
        sheet = fRequestedDrySheet;
        fRequestedDrySheet = -1;
    }
    // The sheet is left alone while a confirmation is open or the park sheet is showing.
    if (!fConfirmation.Asking() && fHost.View().Sheet(rcDryPages) != dsPark)
        fHost.View().ShowSheet(rcDryPages, sheet);
    if (fState.primaryMode == pmSimpleDry) {
        fAdjust.ShowSimpleCaptions();
        fAdjust.ShowFixedTarget();
    }
}

void TModeController::PageShown(int page)
{
    // Rate and swath width from the GPS are a dry-material matter only.
    const bool dry = fState.primaryMode == pmDryMaterial;
    // Each GPS check is enabled only in dry-material mode and only when its capability bit is set.
    fHost.View().SetEnabled(rcDryGpsRate, dry && (fState.gpsCapabilities & kGpsRateBit));
    fHost.View().SetEnabled(rcDryGpsSwath, dry && (fState.gpsCapabilities & kGpsSwathBit));
    switch (page) {
    case pgRunGate:
        PrepareRunGate();
        break;
    case pgRunDryMaterial:
        PrepareRunDry();
        break;
    case pgSelectPrimaryMode: {
        std::string left = FirmwareOf(1);
        if (left.empty())
            left = FirmwareOf(0);
        fHost.View().SetText(rcFirmwareLeft, left);
        fHost.View().SetText(rcFirmwareRight, FirmwareOf(2));
        // The radio control is found by adding the primary mode to rcModeRadio0, so the radio IDs
        // must follow mode order.
        fHost.View().SetChecked(static_cast<TRunControl>(rcModeRadio0 + fState.primaryMode), true);
        break;
    }
    default:
        break;
    }
}

// The meaning of value depends on the action. Checks treat nonzero as on, sliders and steps take a
// position, and the preset combo takes an item index.
void TModeController::Action(TRunAction action, int value)
{
    switch (action) {
    case raModeRadio:
        // The event chain restarts from reNewQuantities only when the click reports true.
        if (fModes.RadioGroupPrimaryModeClick(value))
            fEvents.PostRunEvent(reNewQuantities);
        break;
    case raGoActive:
        fGoActive.bsButtonGoActiveClick();
        break;
    case raTestTimerMode:
        fTimers.TestTimerModeClick();
        break;
    case raChangeSystemSettings:
        ChangeSystemSettingsClick();
        break;
    case raShutDown:
        fHost.ShutDownClick();
        break;
    case raPark:
        fPark.ParkButtonClick();
        break;
    case raGpsSpeedCheck:
        fGps.SetGpsControl(kGpsSpeedBit, value != 0);
        break;
    case raGpsSwathCheck:
        fGps.SetGpsControl(kGpsSwathBit, value != 0);
        break;
    case raGpsRateCheck:
        fGps.SetGpsControl(kGpsRateBit, value != 0);
        break;
    case raBumpSlider:
        fAdjust.BumpSliderChange(value);
        break;
    case raBumpUp:
        fAdjust.BumpUpClick();
        break;
    case raBumpDown:
        fAdjust.BumpDownClick();
        break;
    case raTweakSlider:
        fAdjust.TweakChange(value);
        break;
    case raTweakNext:
        fAdjust.TweakNextClick();
        break;
    case raAutoBump:
        fAdjust.AutoBumpClick(value != 0);
        break;
    case raVariableRate:
        fAdjust.VariableRateClick(value != 0);
        break;
    case raRateClick:
        fAdjust.RateValueClick();
        break;
    case raSwathClick:
        fAdjust.SwathValueClick();
        break;
    case raSimpleStep:
        fAdjust.SimpleStepClick(value);
        break;
    case raFixedSpeedClick:
        fAdjust.FixedSpeedClick();
        break;
    case raConfirmYes:
        fConfirmation.ConfirmYes();
        break;
    case raConfirmNo:
        fConfirmation.ConfirmNo();
        break;
    case raDryPresetChosen: {
        const auto items = fHost.View().Items(rcDryPresetCombo);
        // Indexes outside the combo's item list are ignored.
        if (value >= 0 && value < static_cast<int>(items.size()))
            PresetChanger().RequestDryMaterialChange(items[value]);
        break;
    }
    case raScreenBrightness:
        fHost.SetScreenBrightness(value);
        break;
    case raGateLevelClick:
        FiregateLevelClick();
        break;
    case raGateLeakageClick:
        MaxLeakageClick();
        break;
    }
}

// Works only in fire-gate mode with a preset. The material comes from the view, or from the
// preset's section name when the view is empty.
void TModeController::FiregateLevelClick()
{
    if (fState.primaryMode != pmFireGate || !fState.preset)
        return;
    std::string material = fHost.View().Text(rcGateMaterial);
    if (material.empty())
        material = FiregateMaterial(fState.preset->SectionName());
    const std::vector<std::string> levels = fModes.FiregateMaterials().LevelsOf(material);
    if (levels.empty())
        return;
    std::string choice = fHost.View().Text(rcGateLevel);
    if (!fHost.EditChoice("Firegate Application Level", levels, choice))
        return;
    // Timers and run events went on while the choice was open.
    if (fState.primaryMode != pmFireGate || !fState.preset)
        return;
    const std::string name = fState.preset->SectionName();
    // Nothing is changed when both the material and the level, formatted to one decimal, already
    // match the current preset.
    if (SameText(material, FiregateMaterial(name)) &&
        choice == Format("%.1F", static_cast<double>(FiregateLevel(name))))
        return;
    PresetChanger().ChangeFiregateLevel(material, choice);
    // The preset is checked and re-read after the change, because the change may have replaced or
    // cleared it.
    if (fState.preset)
        fHost.View().SetText(rcGateLevel, Format("%.1F", static_cast<double>(FiregateLevel(fState.preset->SectionName()))));
}

void TModeController::MaxLeakageClick()
{
    if (fState.primaryMode != pmFireGate || !fState.preset)
        return;
    double percent = fState.preset->MaxLeakage();
    // Cancelled edits, non-finite values and negative values are rejected. There is no upper
    // bound, and the preset is checked again after the dialog.
    if (!fHost.EditValue("Maximum Percent Leakage at Close", percent) || !fState.preset || !std::isfinite(percent) ||
        percent < 0)
        return;
    fState.preset->SetMaxLeakage(percent);
    // The display rounds to a whole percent, so 12.6 shows as "13%".
    fHost.View().SetText(rcGateLeakage, Format("%.0f%%", static_cast<double>(fState.preset->MaxLeakage())));
}

} // namespace orv
