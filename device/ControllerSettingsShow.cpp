// The displayed board of the settings page, the status handlers that keep
// it and the match up to date, and the taking of its edits.
#include "device/ControllerSettings.h"

#include "device/DeviceModel.h"
#include "device/SettingsReports.h"

namespace orv {

// Redraws the displayed board's marks from scratch: all marks are cleared first, so a key that now
// matches loses its mark. The sealed setting is judged by the board's reported minimum opening.
// With dry zero in use, that minimum must equal the dry-zero position; otherwise it must equal the
// zero position. Any board that is not displayed is ignored.
void TControllerSettings::ShowSettingsMismatch(int board)
{
    const TDeviceModel* model = Model();
    if (!model || !Displayed(board))
        return;
    const TBoardSettings& v = fValues[board];
    fView->ClearSettingMarks();
    const int reportedMinimum = model->MinimumOpen(board);
    if (DryZeroInUse()) {
        if (reportedMinimum != model->DryZeroPosition(board))
            fView->MarkSetting(cskDryZeroOpening);
    } else if (reportedMinimum != model->ZeroPosition(board)) {
        fView->MarkSetting(cskSealedPosition);
    }
    for (int key : kSettingsCheckOrder) {
        // The sealed position was already judged against the minimum opening above. Skipping it
        // here keeps the generic report comparison from giving it a second verdict.
        if (key == cskSealedPosition)
            continue;
        if (ReportedSetting(*model, board, key) != v[key])
            fView->MarkSetting(key);
    }
}

// Collects the board's reported values into one read-back for the view. It runs for any valid
// board, not only the displayed one, so callers must check for that themselves.
void TControllerSettings::ShowControllerReadback(int board)
{
    const TDeviceModel* model = Model();
    if (!model || !fView || !Valid(board))
        return;
    const int mode = PrimaryMode();
    TControllerReadback r;
    r.proportionalCurrent = model->ProportionalCurrent(board);
    r.maxProportionalCurrent = model->MaxProportionalCurrent(board);
    r.pwmFrequency = model->PwmFrequency(board);
    r.pwmProportion = model->PwmProportion(board);
    r.pwmEnabled = model->PwmEnabled(board);
    r.highSpeed = HighSpeedReported(*model, board);
    r.outerDeadBand = model->OuterDeadBand(board);
    r.innerDeadBand = model->InnerDeadBand(board);
    r.maximumOpen = model->MaximumOpen(board);
    r.showDryZero = ModeUsesKey(mode, cskDryZeroOpening);
    // The board's echo of its dry seal when it sent one.
    const TBoardState& state = model->Board(board);
    r.dryZero = state.sealedMode.received ? state.sealedMode.Word(0) : model->DryZeroPosition(board);
    // In mode 0 the sealed label shows the reported minimum opening. In every other mode it shows
    // the model's zero position.
    r.sealed = mode == 0 ? model->MinimumOpen(board) : model->ZeroPosition(board);
    fView->ShowReadback(r);
}

// Status handlers

void TControllerSettings::ConfigStatusChanged(int board)
{
    TDeviceModel* model = Model();
    if (!model || !Valid(board))
        return;
    // The applied flag is set only for the displayed board. A Config report from any other board
    // therefore does not count as the page's settings being applied.
    EnsureDisplayedBoard();
    if (board == fDisplayedBoard) {
        ShowControllerReadback(board);
        fConfigApplied = true;
        ShowSettingsMismatch(board);
    }
    // The match is worked out again for every valid board, whether it is displayed or not.
    SetSettingsMatch(board, CheckControllerSettings(board));
}

void TControllerSettings::PmwStatusChanged(int board)
{
    TDeviceModel* model = Model();
    if (!model || !Valid(board))
        return;
    EnsureDisplayedBoard();
    // A command for one item carries the board's present values of the others.
    model->SetPwmFrequencyValue(board, model->PwmFrequency(board));
    model->SetPwmProportionValue(board, model->PwmProportion(board));
    model->SetPwmEnabledValue(board, model->PwmEnabled(board));
    model->SetProportionalCurrentValue(board, model->ProportionalCurrent(board));
    model->SetMaxProportionalCurrentValue(board, model->MaxProportionalCurrent(board));
    if (board == fDisplayedBoard) {
        ShowControllerReadback(board);
        fPwmApplied = true;
        ShowSettingsMismatch(board);
    }
    SetSettingsMatch(board, CheckControllerSettings(board));
}

bool TControllerSettings::HighSpeedStatusChanged(int board)
{
    TDeviceModel* model = Model();
    if (!model || !Valid(board))
        return false;
    // The mark lives in the model's status record. It is cleared only after the view was updated,
    // and only when it was set, so the return value tells the kind-0 handler whether this call
    // used it.
    TStatusRecord& status = model->MutableState().boards[board].status;
    if (!status.highSpeedChanged)
        return false;
    if (Displayed(board)) {
        fView->ShowHighSpeedReadback(HighSpeedReported(*model, board));
        ShowSettingsMismatch(board);
    }
    status.highSpeedChanged = false;
    SetSettingsMatch(board, CheckControllerSettings(board));
    return true;
}

void TControllerSettings::InstallStatusHandlers(TDeviceModel& model)
{
    // Both handlers capture this object, so the model must not call them once this object is gone.
    model.SetStatusHandler(skConfig, [this](int board) { ConfigStatusChanged(board); });
    model.SetStatusHandler(skPmwStatus, [this](int board) { PmwStatusChanged(board); });
}

// The displayed board

void TControllerSettings::SetDisplayedBoard(int board)
{
    if (Valid(board))
        fDisplayedBoard = board;
}

void TControllerSettings::EnsureDisplayedBoard()
{
    // A displayed board of 0 is replaced by the model's first board each time this runs. With no
    // model it stays 0.
    if (fDisplayedBoard == 0)
        if (const TDeviceModel* model = Model())
            fDisplayedBoard = model->FirstBoard();
}

void TControllerSettings::SelectDisplayedBoard(bool left)
{
    // Left is board 1 and Right is board 2. Whether the load found a complete section is not used
    // here.
    fDisplayedBoard = left ? 1 : 2;
    LoadControllerSettings(fDisplayedBoard);
    ShowControllerReadback(fDisplayedBoard);
}

void TControllerSettings::ShowValues(int board)
{
    if (!Displayed(board))
        return;
    const int mode = PrimaryMode();
    // Each key's control is shown or hidden according to whether the mode uses it. Values are
    // written only for used keys, so a hidden control keeps whatever it last held.
    for (int key : kSettingsReadOrder) {
        const bool used = ModeUsesKey(mode, key);
        fView->ShowSettingControl(key, used);
        if (used)
            fView->ShowSettingValue(key, fValues[board][key]);
    }
}

void TControllerSettings::ShowDisplayedBoard()
{
    EnsureDisplayedBoard();
    const int board = fDisplayedBoard;
    // The first showing loads the board's settings. The mismatch marks are drawn only when that
    // load was complete.
    if (!fLoaded[board]) {
        // An incomplete load keeps its yellow marks on the missing keys.
        if (LoadControllerSettings(board))
            ShowSettingsMismatch(board);
    } else {
        ShowValues(board);
        ShowSettingsMismatch(board);
    }
    ShowControllerReadback(board);
    // The mismatch text may date from before the settings were loaded.
    if (TDeviceModel* model = Model(); model && model->BoardPresent(board))
        CheckControllerSettings(board);
}

// Editing

void TControllerSettings::TakeValue(TDeviceModel& model, int board, int key, int value)
{
    // The sealed position and the dry-zero opening also go straight into the model, narrowed to 16
    // bits, so the model's positions follow the edit before anything is sent.
    fValues[board][key] = value;
    if (key == cskSealedPosition)
        model.SetZeroPosition(board, static_cast<int16_t>(value));
    else if (key == cskDryZeroOpening)
        model.SetDryZeroPosition(board, static_cast<int16_t>(value));
}

void TControllerSettings::TakeSettingsEdits(const TBoardSettings& values)
{
    TDeviceModel* model = Model();
    if (!model)
        return;
    const int mode = PrimaryMode();
    for (int key : kSettingsTakeOrder)
        if (ModeUsesKey(mode, key))
            TakeValue(*model, fDisplayedBoard, key, values[key]);
}

void TControllerSettings::ChangeStoredSettings(int board, const std::function<void(int key, int& value)>& change)
{
    TDeviceModel* model = Model();
    if (!model || !Valid(board))
        return;
    const int mode = PrimaryMode();
    for (int key : kSettingsTakeOrder) {
        if (!ModeUsesKey(mode, key))
            continue;
        int value = fValues[board][key];
        // The callback gets each used key's current value and may change it in place. An unchanged
        // value is still taken, so both positions in the model are written again.
        change(key, value);
        TakeValue(*model, board, key, value);
    }
    StoreControllerSettings(board, board);
    ShowValues(board);
}

void TControllerSettings::SaveDisplayedBoard()
{
    // Storing comes first so that the reload reads back the values just taken, not the older
    // stored ones.
    StoreControllerSettings(fDisplayedBoard, fDisplayedBoard);
    ReloadAndApply(fDisplayedBoard);
}

void TControllerSettings::ReloadAndApply(int board)
{
    if (!Valid(board))
        return;
    LoadControllerSettings(board);
    // The match flag is cleared directly, without going through SetSettingsMatch, before the
    // settings are applied.
    fMatch[board] = false;
    ApplyControllerSettings(board);
    // The read-back labels belong to the displayed board.
    if (board == fDisplayedBoard)
        ShowControllerReadback(board);
}

} // namespace orv
