/*
 * Turns the preset's target rate, the swath width and a speed into a gate opening, using the gate
 * calibration tables, and accounts the job figures and the fire-gate model around that. Recompute
 * works out the opening at the preset's fixed speed once, and stores it as fRelativeOpeningFixed
 * and its digital percent. CurrentOpening scales that stored opening by the speed ratio and the
 * bump each time it is called, then maps it through the calibration to a percent. The preset is
 * not owned: attaching it triggers a recompute, and either side may detach it.
 */
#include "control/CalculatedQuantities.h"

#include "control/AppPreset.h"
#include "nav/GPSClock.h"
#include "store/Format.h"
#include "store/IniPaths.h"
#include "store/Log.h"
#include "ui/UnitFormat.h"

#include <cmath>

namespace orv {

TCalculatedQuantities::TCalculatedQuantities(uint8_t primaryMode, std::string iniDirectory,
                                             const TDisplayUnits& displayUnits)
    : fPrimaryMode(primaryMode),
      fIniDirectory(std::move(iniDirectory)),
      fDisplayUnits(displayUnits),
      fCalibration(fIniDirectory, primaryMode)
{
    // The calibration member is built from fIniDirectory after the parameter was moved into it,
    // which works only because fIniDirectory is declared before fCalibration.
    Log("Creating Calc Quantities for Primary Mode %d in Ini Directory: %s", static_cast<int>(primaryMode),
        fIniDirectory);
    const TGPSClock& clock = TGPSClock::Instance();
    // A clock reporting zero ticks per millisecond is treated as one, so the tick arithmetic below
    // never multiplies by zero.
    fTicksPerMs = clock.TicksPerMs() > 0 ? clock.TicksPerMs() : 1;
    // Three milliseconds' worth of clock ticks, handed out as the model's step length.
    fStepTicks = fTicksPerMs * 3;
    UpdateDisplayUnits();
    // The model files are read only in fire-gate mode, while the calibration tables below are
    // loaded in every mode.
    if (primaryMode == pmFireGate) {
        fModel.LoadModelValues(PathJoin(fIniDirectory, {}, "FiregateModelValues.ini"));
        fModel.LoadTankCoefficients(PathJoin(fIniDirectory, {}, "Tank_Coefficients.ini"));
        fModel.BuildEquivalentTables();
    }
    fCalibration.LoadDial();
    fCalibration.LoadDigitalToPhysical();
}

TCalculatedQuantities::~TCalculatedQuantities()
{
    // The preset keeps a pointer back to this object, so the destructor clears it to leave nothing
    // dangling.
    if (fPreset)
        fPreset->DetachQuantities();
}

void TCalculatedQuantities::AttachPreset(TAppPreset* preset)
{
    // Attaching the same preset again does not detach it first, so the preset keeps its link and
    // only recomputes.
    if (fPreset && fPreset != preset)
        fPreset->DetachQuantities();
    fPreset = preset;
    if (!fPreset)
        return;
    fPreset->ClearChanged();
    Recompute();
}

void TCalculatedQuantities::DetachPreset(TAppPreset* preset)
{
    // A detach from a preset that is no longer current is ignored.
    if (fPreset == preset)
        fPreset = nullptr;
}

void TCalculatedQuantities::UpdateDisplayUnits()
{
    fFactors = ComputeDisplayFactors(fDisplayUnits);
}

void TCalculatedQuantities::ComputeDigitalAtFixedSpeed()
{
    // The calibration maps a relative opening to a digital fraction, and ×100 gives the percent.
    fDigitalOpeningFixed = static_cast<float>(fCalibration.PhysicalToDigital().Interpolate(fRelativeOpeningFixed) * 100);
}

void TCalculatedQuantities::Recompute()
{
    // Simple dry mode has no rate chain, so its fixed opening comes only from SetFixedOpening.
    if (fPrimaryMode == pmSimpleDry) {
        ComputeDigitalAtFixedSpeed();
        if (fPreset)
            fPreset->ClearChanged();
        return;
    }
    if (!fPreset)
        return;
    TAppPreset& p = *fPreset;
    const double rate = fCleanupActive ? p.CleanupRateSI() : fRateScaling * p.AppRateSI();
    fTargetRate = rate;
    // The rate per hectare times m/s times m, divided by the 10000 m² in a hectare, gives flow per
    // second. For example 50 m/s × 20 m × 10 kg/ha / 10000 = 1 kg/s, which against a MaxFlow of 4
    // gives a relative flow of 0.25.
    const double flowAtFixedSpeed = p.FixedAppSpeedSI() * p.SwathWidthSI() * rate / 10000;
    p.SetRelativeFlow(p.MaxFlow() == 0 ? 1.0f : static_cast<float>(flowAtFixedSpeed / p.MaxFlow()));
    // Without a physical maximum opening the gate cannot be placed: no opening.
    const double maxPhysical = fCalibration.MaxPhysicalOpening();
    double r0 = 0;
    if (maxPhysical > 0)
        r0 = p.FlowToOpening().Interpolate(p.RelativeFlow()) * p.MaxOpening() / maxPhysical;
    // A non-finite result, for instance from a zero MaxOpening in the curve, is replaced by a
    // closed gate.
    fRelativeOpeningFixed = std::isfinite(r0) ? static_cast<float>(r0) : 0.0f;
    ComputeDigitalAtFixedSpeed();
    p.ClearChanged();
}

float TCalculatedQuantities::CurrentOpening()
{
    if (!fPreset)
        return 0;
    // The stored opening at fixed speed scales linearly with speed: at a ratio of 0.9, an opening
    // of 0.5 becomes 0.45.
    const float ratio = SpeedRatio();
    if (fPrimaryMode == pmSimpleDry)
        fCurrentRelativeOpening = ratio * fRelativeOpeningFixed;
    else
        fCurrentRelativeOpening = ratio * fBump * fRelativeOpeningFixed;
    // A changed preset takes effect from the next computation.
    if (fPreset->Changed())
        Recompute();
    double result = fCalibration.PhysicalToDigital().Interpolate(fCurrentRelativeOpening) * 100;
    if (!std::isfinite(result))
        result = 0;
    fLastOpening = static_cast<float>(result);
    return fLastOpening;
}

void TCalculatedQuantities::SetBump(float factor)
{
    fBump = factor;
    Recompute();
}

void TCalculatedQuantities::SetCoverageLevel(float level)
{
    fCoverageLevel = level;
    // The target rate is set straight from the level, e.g. level 2 gives 8148 L/ha, without a
    // recompute. A later Recompute replaces it with the preset's rate.
    fTargetRate = level * kCoverageRatePerLevel;
}

void TCalculatedQuantities::SetFixedOpening(float metres)
{
    fFixedOpening = metres;
    const double maxPhysical = fCalibration.MaxPhysicalOpening();
    // Metres become a share of the physical maximum, e.g. 0.15 m of 0.3 m gives 0.5. With no
    // maximum the share is zero.
    SetRelativeOpening(maxPhysical > 0 ? static_cast<float>(metres / maxPhysical) : 0.0f);
    fRelativeOpeningFixed = fCurrentRelativeOpening;
    // The bump is reset so that the fixed opening is applied as entered.
    fBump = 1;
    ComputeDigitalAtFixedSpeed();
}

float TCalculatedQuantities::SpeedRatio() const
{
    if (!fPreset || !fUseGpsSpeed)
        return 1;
    // Simple dry mode compares against its own fixed speed, and the other modes against the
    // preset's.
    const double fixed = fPrimaryMode == pmSimpleDry ? fFixedSpeed : fPreset->FixedAppSpeedSI();
    if (!(fixed > 0))
        return 1;
    const double ratio = fGpsSpeed / fixed;
    // Ratios under 0.1, such as a slow taxi at 2 m/s against 50 m/s, fall back to 1, and so does a
    // non-finite ratio.
    if (!std::isfinite(ratio) || ratio < 0.1)
        return 1;
    return static_cast<float>(ratio);
}

float TCalculatedQuantities::SpeedInUse()
{
    if (fUseGpsSpeed)
        fSpeedInUse = static_cast<float>(fGpsSpeed);
    else if (fPrimaryMode == pmSimpleDry)
        fSpeedInUse = fFixedSpeed;
    else
        fSpeedInUse = fPreset ? static_cast<float>(fPreset->FixedAppSpeedSI()) : 0.0f;
    return fSpeedInUse;
}

double TCalculatedQuantities::DisplaySpeed()
{
    double factor = 1;
    switch (fDisplayUnits.speed) {
    case 0:
        factor = kKnotsPerMs;
        break;
    case 2:
        factor = kMphPerMs;
        break;
    case 3:
        factor = kKphPerMs;
        break;
    default:
        break;
    }
    return SpeedInUse() * factor;
}

double TCalculatedQuantities::TargetRate() const
{
    // Fire-gate mode shows the rate as a volume rate, and every other mode shows it as a mass
    // rate.
    return fTargetRate * (fPrimaryMode == pmFireGate ? fFactors.volumeRate : fFactors.massRate);
}

float TCalculatedQuantities::Flow()
{
    const float speed = SpeedInUse();
    // The flow is also cached in fFlow. It uses the current fTargetRate, so a coverage level set
    // in fire-gate mode feeds it too.
    fFlow = fPreset ? static_cast<float>(fTargetRate * fPreset->SwathWidthSI() * speed / 10000) : 0.0f;
    return fFlow;
}

double TCalculatedQuantities::DialValue() const
{
    const TArrayOfXYPair& openingToDial = fCalibration.OpeningToDial();
    if (!fPreset || openingToDial.Length() < 2)
        return 0;
    // The dial table is in centimetres: the relative opening is taken as a
    // share of the gate's maximum physical opening.
    const double cm = static_cast<double>(fRelativeOpeningFixed) * fBump * fCalibration.MaxPhysicalOpening() * 100;
    return openingToDial.Interpolate(cm);
}

bool TCalculatedQuantities::SetOpeningFromDigital(double percent)
{
    const TArrayOfXYPair& table = fCalibration.DigitalToPhysical();
    if (table.Empty())
        return false;
    // The table takes a digital fraction, so 40 % is looked up as 0.4.
    SetRelativeOpening(static_cast<float>(table.Interpolate(percent / 100)));
    return true;
}

void TCalculatedQuantities::SetRelativeOpening(float r)
{
    fCurrentRelativeOpening = r;
    const float maxPhysical = fCalibration.MaxPhysicalOpening();
    fOpeningDistance = maxPhysical != 0 ? maxPhysical * r : r * 0.1f;
}

bool TCalculatedQuantities::SaveDigitalToPhysical(const TArrayOfXYPair& pairs, int referenceIndex)
{
    if (!fCalibration.SaveDigitalToPhysical(pairs, referenceIndex))
        return false;
    // The opening chain is recomputed only after the table was stored, so a failed save leaves the
    // old opening in place.
    Recompute();
    return true;
}

float TCalculatedQuantities::MaxLeakage() const
{
    return fPreset ? fPreset->MaxLeakage() : 2.0f;
}

double TCalculatedQuantities::RequiredEquivalentOpening(double level)
{
    const double tweak = fPreset ? fPreset->RateTweak() : 1.0;
    return fModel.RequiredEquivalentOpening(level, Flow() * tweak);
}

double TCalculatedQuantities::StepDropModel(const TDropBoardInput& board)
{
    const int64_t now = TGPSClock::Instance().Ticks();
    // The opening distance is kept in metres, and the model's gate area takes centimetres.
    const double gateArea = fModel.GateArea(static_cast<double>(fOpeningDistance) * 100);
    const double tweak = fPreset ? fPreset->RateTweak() : 1.0;
    return fModel.Step(now, fTicksPerMs, board, MaxLeakage(), tweak, gateArea);
}

double TCalculatedQuantities::TankRemaining() const
{
    return fFigures.presentFullTank - fFigures.presentTankDispersed - fFigures.presentTankCleanupDispersed;
}

void TCalculatedQuantities::SetTankState(uint8_t state)
{
    fModel.SetTankState(state, TGPSClock::Instance().Ticks());
}

std::string TCalculatedQuantities::ModelTraceLine(const std::string& gaugeText)
{
    const double flow = Flow();
    // The ratio compares the model's flow with the computed flow, scaled by 1000. It is 1 when no
    // flow is computed, which avoids dividing by zero.
    const double ratio = flow > 0 ? fModel.ModelFlow() / (flow * 1000) : 1.0;
    return Format("Q:%.1F; A: %S I: %S; B: %.2F; F: %.0f; C/E: %.3F", TankRemaining(), gaugeText,
                  FormatGateOpening(fModelledDoorOpening / 100.0, fDisplayUnits), 0.0, fModel.ModelFlow(), ratio);
}

} // namespace orv
