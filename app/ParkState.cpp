/*
 * Keeps the dry-zero ("Park") setting in step between the shared mode state, the device model and
 * the captions of both park buttons. The device model wins when it exists: the getter re-reads it,
 * and the setter writes the state and then the model. The park rule runs per board from that
 * board's status copy, and it can both force parking and release it.
 */
#include "app/ParkState.h"

#include "app/ModeHost.h"
#include "app/ModeState.h"
#include "app/ModeView.h"
#include "device/DeviceModel.h"
#include "ui/PageTable.h"

namespace orv {

namespace {
// Both of the two low status bits must be set; a board with only one of them does not count.
constexpr uint16_t kAutoArmed = 0x0003;
}

TParkState::TParkState(TModeState& state, IModeHost& host) : fState(state), fHost(host) {}

void TParkState::SetDryZeroInUse(bool on)
{
    fState.dryZeroInUse = on;
    if (TDeviceModel* model = fHost.DeviceModel())
        model->SetUsingDryZero(on);
    // Both park buttons get the same caption, whichever run page is shown.
    const char* caption = on ? "Park" : "UnPark";
    fHost.View().SetText(rcDryParkButton, caption);
    fHost.View().SetText(rcSimpleParkButton, caption);
}

bool TParkState::DryZeroInUse()
{
    // With no device model the getter falls back to the last value stored in the state.
    if (TDeviceModel* model = fHost.DeviceModel())
        fState.dryZeroInUse = model->UsingDryZero();
    return fState.dryZeroInUse;
}

bool TParkState::AnyBoardAutoAndArmed()
{
    TDeviceModel* model = fHost.DeviceModel();
    if (!model)
        return false;
    for (int b = 0; b < kBoardCount; ++b)
        if (model->BoardPresent(b) && (model->StatusFlags(b) & kAutoArmed) == kAutoArmed)
            return true;
    return false;
}

// The pilot can toggle parking only while some present board has both bits of kAutoArmed set;
// otherwise the click does nothing.
void TParkState::ParkButtonClick()
{
    if (AnyBoardAutoAndArmed())
        SetDryZeroInUse(!DryZeroInUse());
}

// Starts from the current wish, e.g. want=false. In modes 1, 3 or 4, with the pilot switch on,
// both bits set and the model not parked, it gives true. With bit 0x0002 set, bit 0x0001 clear and
// the model parked, it gives false. The two cases need opposite model states, so at most one
// applies.
bool TParkState::ParkRule(uint8_t mode, bool want, const TStatusRecord& status, bool modelDryZero)
{
    const bool dryMode = mode == 1 || mode == 3 || mode == 4;
    if (dryMode && status.pilotSwitch && (status.flags & kAutoArmed) == kAutoArmed && !modelDryZero)
        want = true;
    if ((status.flags & 0x0002) && !(status.flags & 0x0001) && modelDryZero)
        want = false;
    return want;
}

void TParkState::RunParkRule(int board)
{
    if (board < 0 || board >= kBoardCount || fState.procedureRunning)
        return;
    TDeviceModel* model = fHost.DeviceModel();
    // Without a model, the state's own copy stands in for the model's dry-zero flag.
    const bool modelDryZero = model ? model->UsingDryZero() : fState.dryZeroInUse;
    const bool want = ParkRule(fState.primaryMode, fState.dryZeroInUse, fState.statusCopy[board], modelDryZero);
    // The result is not applied while the cycle-tests page is shown.
    if (fHost.ShownPage() != pgCycleTests)
        SetDryZeroInUse(want);
}

} // namespace orv
