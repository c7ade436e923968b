#include "setup/GatePositions.h"

#include "device/ControllerSettingsTable.h"
#include "device/DeviceModel.h"
#include "setup/MaxMinOpenings.h"

#include <algorithm>
#include <cmath>

namespace orv {

double DrySheetFactor(int sheet)
{
    return sheet == 1 ? 0.1 : 0.05;
}

int64_t DryZeroFromSheet(int s, int maximum, double factor)
{
    // Halves to even, as every rounding of the program.
    return static_cast<int64_t>(std::nearbyint((s - maximum * factor) / (1.0 - factor)));
}

void ChangeFeedbackPotDirection(TDeviceModel& model, bool reversed)
{
    TDeviceState& state = model.MutableState();
    if (state.feedbackPotReversedSet == reversed && state.feedbackPotReversedReported != reversed)
        state.feedbackPotReversedSet = !reversed;
    model.SetFeedbackPotReversed(reversed);
}

TDryZero::TDryZero(TSetupHost& host, TMaxMinOpenings& maxMin) : fHost(host), fMaxMin(maxMin)
{
}

int TDryZero::Board() const
{
    const TDeviceModel* model = Model();
    return model ? model->FirstBoard() : 0;
}

int TDryZero::Maximum() const
{
    // The board's maximum opening as saved, not the one the search found.
    const TDeviceModel* model = Model();
    if (fHost.setting)
        return fHost.setting(Board(), cskMaximumOpening);
    return model ? model->MaximumOpen(Board()) : 0;
}

void TDryZero::Enter()
{
    if (const TDeviceModel* model = Model())
        fMaxMin.SetSavedDryZero(model->DryZeroPosition(Board()));
}

int TDryZero::StartPosition() const
{
    const TDeviceModel* model = Model();
    return model ? std::clamp<int>(model->Position(Board()), 0, kSliderTop) : 0;
}

int64_t TDryZero::NewDryZero() const
{
    return DryZeroFromSheet(fPosition, Maximum(), DrySheetFactor(fSheet));
}

std::string TDryZero::Label() const
{
    return "New Dry Closed Position: " + std::to_string(NewDryZero());
}

void TDryZero::Command()
{
    TDeviceModel* model = Model();
    if (!model)
        return;
    const int board = Board();
    if (fPosition == model->CommandedPosition(board))
        return;
    model->setPos(board, fPosition);
    model->SendControl(board);
}

bool TDryZero::Accept()
{
    TDeviceModel* model = Model();
    if (!model)
        return false;
    const int64_t dryZero = NewDryZero();
    // A position below the sheet's share of the opening gives no dry zero at
    // all (below 0); it is refused as any other below the wet zero.
    if (dryZero < 0 || dryZero > 0xFFFF || dryZero <= fMaxMin.DetectedMinimum()) {
        fMaxMin.SetSavedDryZero(model->DryZeroPosition(Board()));
        if (fHost.message)
            fHost.message(kUnreasonable);
        return false;
    }
    fMaxMin.SetSavedDryZero(static_cast<int>(dryZero));
    return true;
}

} // namespace orv
