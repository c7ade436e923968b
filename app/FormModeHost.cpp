/*
 * Adapts the main window to IModeHost. Most calls forward to a member of the form, with null
 * checks where that member may be absent, so the modes and the rate control never touch the
 * window's fields themselves. The numeric-entry part builds a TEntryRequest from a title, the
 * display units and the current value. It runs that request through one TNumericEntry made on
 * first use, then parses the trimmed answer back into a number. The editor choice is kept per
 * primary mode in the settings file and is also copied into the job figures.
 */
#include "app/FormModeHost.h"

#include "app/FormCanComport.h"
#include "app/pages/CockpitShell.h"
#include "app/IndicatorLights.h"
#include "app/ModeController.h"
#include "app/pages/RunPagesView.h"
#include "control/CalculatedQuantities.h"
#include "device/ControllerSettings.h"
#include "device/ControllerSettingsTable.h"
#include "device/OrvaneVEDOController.h"
#include "nav/CoordConvert.h"
#include "nav/GpsSource.h"
#include "setup/CalibrationPages.h"
#include "store/IniFile.h"
#include "store/IniPaths.h"
#include "store/Log.h"
#include "ui/EntryKinds.h"
#include "ui/UnitFormat.h"
#include "ui/Units.h"

#include <cmath>

#include <QLineEdit>
#include <QTabWidget>
#include <QTimer>

#ifndef ORVANE_VERSION
// When the build defines no version, ApplicationVersion reports "0.0.0".
#define ORVANE_VERSION "0.0.0"
#endif

namespace orv {

uint8_t TFormModeHost::PageMode() const
{
    // The page mode lives in the form's own field and is read and written here with no further
    // effect.
    return fForm.fPageMode;
}

void TFormModeHost::DoingService(uint8_t mode)
{
    fForm.DoingService(mode);
}

void TFormModeHost::StorePageMode(uint8_t mode)
{
    fForm.fPageMode = mode;
}

int TFormModeHost::ShownPage() const
{
    return fForm.fPageControl->currentIndex();
}

void TFormModeHost::ShowPage(int page)
{
    fForm.ShowPage(page);
}

IModeView& TFormModeHost::View()
{
    return *fForm.fRunView;
}

TDeviceModel* TFormModeHost::DeviceModel()
{
    // The form keeps ownership of the model. A retry or restart can replace it, so callers should
    // not hold this pointer across events.
    return fForm.fDeviceModel.get();
}

bool TFormModeHost::ControllerLinkUp()
{
    // Having no device model counts as a link that is down.
    return fForm.fDeviceModel && fForm.fDeviceModel->LinkHealthy();
}

void TFormModeHost::SetChannelConfig(int channel, int code)
{
    fForm.SetChannelConfig(channel, code);
}

bool TFormModeHost::LoadControllerSettings(int board)
{
    return fForm.fSettings->LoadControllerSettings(board);
}

void TFormModeHost::ApplyControllerSettings(int board)
{
    fForm.fSettings->ApplyControllerSettings(board);
}

bool TFormModeHost::AllControllerSettingsApplied()
{
    return fForm.fSettings->AllControllerSettingsApplied();
}

bool TFormModeHost::SettingsMatch(int board)
{
    return fForm.fSettings->SettingsMatch(board);
}

void TFormModeHost::ClearSettingsMatch(int board)
{
    // The flag stays false until the next status report, when StatusReported recomputes it from
    // CheckControllerSettings.
    fForm.fSettings->SetSettingsMatch(board, false);
}

int TFormModeHost::ConfiguredMaximum(int board)
{
    // Returns the maximum opening as the settings object caches it for that board.
    return fForm.fSettings->Values(board)[cskMaximumOpening];
}

void TFormModeHost::SetDisplayedBoard(int board)
{
    fForm.fSettings->SetDisplayedBoard(board);
}

TMemIniFile* TFormModeHost::SettingsIni()
{
    return fForm.fSettingsIni.get();
}

void TFormModeHost::SaveSettingsIni()
{
    // Without a settings file there is nothing to save. A failing write is only logged, so the
    // caller carries on.
    if (!fForm.fSettingsIni)
        return;
    try {
        fForm.fSettingsIni->UpdateFile();
    } catch (const std::exception& e) {
        Log("Settings not saved: %s", e.what());
    }
}

void TFormModeHost::BackupSettingsIni()
{
    // Every save of a protected file writes its stamp in the same atomic
    // write, so the job's save is already stamped: nothing is left to renew,
    // and the backup itself is taken at shutdown.
    SaveSettingsIni();
}

std::string TFormModeHost::IniDirectory()
{
    return orv::IniDirectory();
}

const TDisplayUnits& TFormModeHost::DisplayUnits()
{
    // When no coordinate converter exists, the static default set is returned, so the reference
    // stays valid after the call returns.
    static const TDisplayUnits kNone;
    return fForm.fCoordConvert ? fForm.fCoordConvert->Units() : kNone;
}

std::string TFormModeHost::ApplicationVersion()
{
    return ORVANE_VERSION;
}

bool TFormModeHost::CalibrationListEmpty()
{
    return !fForm.fCalibrationPages || fForm.fCalibrationPages->List().Empty();
}

TGpsSource* TFormModeHost::GpsSource()
{
    return fForm.fGps.get();
}

void TFormModeHost::StartGps()
{
    // StartGpsLink also refreshes the capability mask read below and passes the start result to
    // the modes.
    fForm.StartGpsLink();
}

uint8_t TFormModeHost::GpsCapabilityMask()
{
    return fForm.fGpsCapabilityMask;
}

void TFormModeHost::EnableRunEventTimer(bool on)
{
    if (on)
        fForm.fTimerRunEvent->start();
    else
        fForm.fTimerRunEvent->stop();
}

void TFormModeHost::EnableUpdateQuantities(bool on)
{
    if (on)
        fForm.fTimerUpdateQuantities->start();
    else
        fForm.fTimerUpdateQuantities->stop();
}

void TFormModeHost::EnableCheckCan(bool on)
{
    fForm.EnableCheckCan(on);
}

void TFormModeHost::ShowControllerFailurePage()
{
    // The failure page is shown only once. While it stays up, later calls leave the remembered
    // page alone.
    if (!fForm.fFailurePageShown)
        fForm.ShowFailurePage(true);
}

void TFormModeHost::ShowFailureText(const std::vector<std::string>& lines)
{
    // Unlike the call above, this shows the page every time. ShowFailurePage never remembers the
    // diagnostics page itself, so the page left earlier stays the one to return to.
    fForm.ShowFailurePage(true);
    fForm.ReplaceDiagnostics(lines);
}

void TFormModeHost::ReportError(const std::string& text)
{
    Log("%s", text);
    DebugOut(text);
}

void TFormModeHost::ToggleLight(int light)
{
    if (fForm.fLights)
        fForm.fLights->Toggle(light);
}

namespace {

std::string EditorSection(int primaryMode)
{
    // Each primary mode has its own section; for example, mode 2 reads from "Controller Settings
    // for Mode:2".
    return Format("Controller Settings for Mode:%d", primaryMode);
}

// The number as the entry opens on it: the step's decimals, or as many as
// the value needs (at most three) without a step.
std::string EntryText(double value, double step)
{
    // NaN or infinity opens as 0.
    if (!std::isfinite(value))
        value = 0;
    // A step of 1 or more shows no decimals, so 12.6 opens as "13".
    if (step >= 1)
        return Format("%.0f", value);
    // A fractional step shows its own decimals. The inner Format builds the pattern, which is
    // "%.2f" when ComputeRounding gives two places, so 1.5 opens as "1.50".
    if (step > 0)
        return Format(Format("%%.%df", ComputeRounding(step).decimalPlaces), value);
    // With no step, the value is written with three decimals and then trailing zeros and a bare
    // point are removed: 2.500 becomes "2.5" and 3.000 becomes "3".
    std::string t = Format("%.3f", value);
    while (!t.empty() && t.back() == '0')
        t.pop_back();
    if (!t.empty() && t.back() == '.')
        t.pop_back();
    return t;
}

} // namespace

TEditorPreference TFormModeHost::EditorPreference() const
{
    const TMemIniFile* ini = fForm.fSettingsIni.get();
    if (!ini)
        return TEditorPreference();
    const int64_t set = ini->ReadInteger(EditorSection(fForm.PrimaryMode()), "ScrollingEditorSet",
                                         TEditorPreference::kInitial);
    // A stored value outside 0..0xFFFF is read as kInitial rather than being cut down to 16 bits.
    return TEditorPreference(set >= 0 && set <= 0xFFFF ? static_cast<uint16_t>(set) : TEditorPreference::kInitial);
}

void TFormModeHost::StoreEditorPreference(const TEditorPreference& preference)
{
    // The job figures keep a copy that their every save writes back.
    if (TCalculatedQuantities* q = fForm.fModes ? fForm.fModes->Quantities() : nullptr)
        q->Figures().editorPosition = preference.Set();
    TMemIniFile* ini = fForm.fSettingsIni.get();
    // The file is written and saved only when the value differs from what it already holds, so
    // closing the dialog unchanged costs no save. The figures copy above is set either way.
    if (!ini || EditorPreference().Set() == preference.Set())
        return;
    ini->WriteInteger(EditorSection(fForm.PrimaryMode()), "ScrollingEditorSet", preference.Set());
    SaveSettingsIni();
}

std::string TFormModeHost::EntryUnits(int kind) const
{
    if (!fForm.fCoordConvert)
        return {};
    const TDisplayUnits& units = fForm.fCoordConvert->Units();
    switch (kind) {
    case 0:
        // Kind 0 is the rate unit, chosen by whether the mode is anything other than the fire
        // gate.
        return DisplayRateUnit(fForm.PrimaryMode() != pmFireGate, units).label;
    case 1:
        return ImperialLength(units) ? "ft" : "m";
    case 7:
        return "in Percent";
    case 9:
        return ComputeDisplayFactors(units).speedLabel;
    default:
        return {};
    }
}

bool TFormModeHost::EditEntry(const TEntryRequest& request, std::string& result)
{
    // The entry is made on first use and reused afterwards. Its callback gives focus back to the
    // form's focus sink when one exists.
    if (!fEntry)
        fEntry = std::make_unique<TNumericEntry>(&fForm, [this] {
            if (fForm.fFocusSink)
                fForm.fFocusSink->setFocus();
        });
    TEditorPreference preference = EditorPreference();
    // The mode may change while the dialog is open: the choice is kept for
    // the mode it was opened in.
    const int mode = fForm.PrimaryMode();
    const TEntryAnswer answer = fEntry->Run(request, preference);
    // The preference is stored whether the dialog was confirmed or cancelled, but only if the
    // primary mode is still the one the dialog opened in.
    if (fForm.PrimaryMode() == mode)
        StoreEditorPreference(preference);
    if (!answer.ok)
        return false;
    result = Trim(answer.result);
    return true;
}

bool TFormModeHost::EditValue(const std::string& title, double& value)
{
    const TDisplayUnits* units = fForm.fCoordConvert ? &fForm.fCoordConvert->Units() : nullptr;
    // The kind table is looked up by title, with a separate lookup for the fire-gate mode.
    const TEntryKind* k = FindEntryKind(title, fForm.PrimaryMode() == pmFireGate);
    TEntryRequest r;
    r.title = title;
    r.kind = k ? k->kind : kOtherEntryKind;
    // Without a table entry, the request keeps its default step and the kind kOtherEntryKind.
    if (k) {
        bool imperial = false;
        // The kind's unit class decides which display-unit setting chooses between the imperial
        // and the metric step. Without units, the metric step is used.
        if (units && k->stepUnit == suLength)
            imperial = ImperialLength(*units);
        else if (units && k->stepUnit == suArea)
            imperial = units->area == 0;
        else if (units && k->stepUnit == suQuantity)
            imperial = units->volume != 2;
        r.step = imperial ? k->imperialStep : k->metricStep;
        r.minimumWholeDigits = k->wholeDigits;
    }
    r.text = EntryText(value, r.step);
    r.units = EntryUnits(r.kind);
    std::string result;
    if (!EditEntry(r, result))
        return false;
    double v = 0;
    // On cancel, or on text that does not parse, value keeps what it had.
    if (!TryStrToFloat(result, v))
        return false;
    value = v;
    return true;
}

bool TFormModeHost::EditChoice(const std::string& title, const std::vector<std::string>& items, std::string& choice)
{
    const TEntryKind* k = FindEntryKind(title, fForm.PrimaryMode() == pmFireGate);
    TEntryRequest r;
    r.title = title;
    r.text = choice;
    // The request points at the caller's items for as long as the dialog runs.
    r.list = &items;
    r.kind = k ? k->kind : kOtherEntryKind;
    std::string result;
    if (!EditEntry(r, result))
        return false;
    choice = result;
    return true;
}

bool TFormModeHost::EditSetting(const std::string& title, double& value, int wholeDigits)
{
    TEntryRequest r;
    r.title = title;
    r.kind = kSettingEntryKind;
    // A step of 1 makes the entry open on a whole number, so 12.6 opens as "13".
    r.step = 1;
    r.minimumWholeDigits = wholeDigits;
    r.text = EntryText(value, 1);
    std::string result;
    if (!EditEntry(r, result))
        return false;
    double v = 0;
    if (!TryStrToFloat(result, v))
        return false;
    value = v;
    return true;
}

void TFormModeHost::UpdateUnitLabels()
{
    // Does nothing until both the mode controller and the coordinate converter exist.
    if (fForm.fModes && fForm.fCoordConvert)
        fForm.fModes->State().quantityUnitLabel = QuantityUnitLabel(fForm.PrimaryMode(), fForm.fCoordConvert->Units());
}

void TFormModeHost::DebugLine(const std::string& text)
{
    DebugOut(text);
}

void TFormModeHost::ShutDownClick()
{
    fForm.bsButtonCloseToDiagnosticsClick();
}

void TFormModeHost::SetScreenBrightness(int value)
{
    if (fForm.fCockpit)
        fForm.fCockpit->SetBrightness(value);
}

} // namespace orv
