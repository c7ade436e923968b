/*
 * Keeps a job's accounting figures, which live in the TCalculatedQuantities and TAppPreset fetched
 * through the two getters on each call; most methods do nothing when either getter gives null.
 * Figures are edited by code through kFigureEdits, which gives each code a label, a display unit
 * and whether it locks once material is dispersed. An entered value is divided by DisplayFactor
 * into internal units before it is stored. Edits that touch the budget call RecomputeBudget, which
 * re-derives the cleanup and map pairs and passes a rate scaling to the quantities. Texts builds
 * the display strings, and SaveJobFigures and RestoreJobFigures keep the dry-material figures in
 * one INI section per mode.
 */
#include "control/JobAccounts.h"

#include "control/AppPreset.h"
#include "control/CalculatedQuantities.h"
#include "store/Format.h"
#include "store/IniFile.h"
#include "store/Log.h"
#include "ui/UnitFormat.h"

#include <algorithm>
#include <cmath>

namespace orv {

namespace {

// FigureEdit searches this table in order. The last field marks the figures that Editable refuses
// once material is dispersed: cleanup area, cleanup material, supplied material and overlap.
const TFigureEdit kFigureEdits[] = {
    {fcSwathWidth, "Default Swath Width", TFigureUnit::Length, false},
    {fcAppRate, "Application Rate", TFigureUnit::Rate, false},
    {fcCleanupRate, "Cleanup Fixed Rate", TFigureUnit::Rate, false},
    {fcCleanupArea, "Cleanup Area Required", TFigureUnit::Area, true},
    {fcCleanupMaterial, "Cleanup Material Required", TFigureUnit::Mass, true},
    {fcCleanupDispersed, "Cleanup Total Material Dispersed", TFigureUnit::Mass, false},
    {fcSuppliedMaterial, "Job Supplied Material ", TFigureUnit::Mass, true},
    {fcCleanupAreaCovered, "Area Covered while Applying", TFigureUnit::Area, false},
    {fcNormalDispersed, "Normal Total Material Dispersed", TFigureUnit::Mass, false},
    {fcNormalAreaCovered, "Area Covered while Applying", TFigureUnit::Area, false},
    {fcOverlap, "Cleanup Area Overlaps Job Acres Flown by:", TFigureUnit::None, true},
    {fcRequiredMaterial, "Material Required to Cover Map Area", TFigureUnit::Mass, false},
    {fcMapArea, "Map Area of Land to be Treated", TFigureUnit::Area, false},
    {fcTankDispersed, "Present Tank Dispersed", TFigureUnit::Mass, false},
    {fcTankRemaining, "Tank Remaining Quantity", TFigureUnit::Mass, false},
    {fcFixedSpeed, "Fixed App Speed", TFigureUnit::Speed, false},
    {fcTotalLoaded, "Total Loaded Material", TFigureUnit::Mass, false},
    {fcRunningLoadCount, "Load Count", TFigureUnit::Count, false},
    {fcRunningTotalLoaded, "Running Total Loaded", TFigureUnit::Mass, false},
    {fcTankFill, "Tank Filled To:", TFigureUnit::Mass, false},
    {fcSupplyStep, "Amount of Correction to Supply (During Job):", TFigureUnit::Mass, false},
    {fcLoadCount, "Loaded Count", TFigureUnit::Count, false},
};

// Changes below this are no change: figures come back through text entries.
bool Same(double a, double b)
{
    // The tolerance is relative to the larger of 1 and |a|: at a = 1e6 a difference up to 1e-3
    // counts as the same, and below 1 the tolerance is 1e-9 absolute.
    return std::fabs(a - b) <= 1e-9 * std::max(1.0, std::fabs(a));
}

} // namespace

// The pointer points into the static table; an unknown code gives null.
const TFigureEdit* FigureEdit(int code)
{
    for (const auto& e : kFigureEdits)
        if (e.code == code)
            return &e;
    return nullptr;
}

TJobAccounts::TJobAccounts(std::function<TCalculatedQuantities*()> quantities, std::function<TAppPreset*()> preset,
                           THooks hooks)
    : fQuantities(std::move(quantities)), fPreset(std::move(preset)), fHooks(std::move(hooks))
{
}

std::string TJobAccounts::ModeSection(int mode)
{
    return Format("Controller Settings for Mode:%d", mode);
}

// In fire-gate mode, mass figures use the volume factor. Without quantities every factor is 1.
double TJobAccounts::DisplayFactor(TFigureUnit unit) const
{
    const TCalculatedQuantities* q = Q();
    if (!q)
        return 1;
    const TDisplayFactors& f = q->Factors();
    switch (unit) {
    case TFigureUnit::Area:
        return f.area;
    case TFigureUnit::Mass:
        return q->PrimaryMode() == pmFireGate ? f.volume : f.mass;
    case TFigureUnit::Speed:
        return f.speed;
    case TFigureUnit::Rate:
        return f.massRate;
    case TFigureUnit::Length:
        return f.length;
    default:
        return 1;
    }
}

// Swath, the fixed application rate and the cleanup rate come from the preset as stored, without a
// factor. Overlap and both load counts are returned unscaled.
double TJobAccounts::FigureValue(int code) const
{
    const TCalculatedQuantities* q = Q();
    const TFigureEdit* edit = FigureEdit(code);
    if (!q || !edit)
        return 0;
    const TAccountingFigures& f = q->Figures();
    const TAppPreset* p = P();
    double v = 0;
    switch (code) {
    case fcSwathWidth:
        return p ? p->SwathWidth() : 0;
    case fcAppRate:
        if (q->VariableRate())
            return q->MaxVariableRate() * DisplayFactor(TFigureUnit::Rate);
        return p ? p->AppRate() : 0;
    case fcCleanupRate:
        return p ? p->CleanupRate() : 0;
    case fcCleanupArea:
        v = f.cleanupAreaRequired;
        break;
    case fcCleanupMaterial:
        v = f.cleanupReservedMaterial;
        break;
    case fcCleanupDispersed:
        v = f.CleanupDispersedTotal();
        break;
    case fcSuppliedMaterial:
        v = f.suppliedMaterial;
        break;
    case fcCleanupAreaCovered:
        v = f.cleanupArea;
        break;
    case fcNormalDispersed:
        v = f.NormalDispersedTotal();
        break;
    case fcNormalAreaCovered:
        v = f.normalArea;
        break;
    case fcOverlap:
        return f.overlapPercent;
    case fcRequiredMaterial:
        v = f.requiredMaterial;
        break;
    case fcMapArea:
        v = f.mapArea;
        break;
    case fcTankDispersed:
        v = f.presentTankDispersed;
        break;
    case fcTankRemaining:
        v = f.TankRemaining();
        break;
    case fcFixedSpeed:
        v = q->FixedSpeed();
        break;
    case fcTotalLoaded:
        v = f.normalAmount;
        break;
    case fcRunningLoadCount:
        return f.runningLoadCount;
    case fcRunningTotalLoaded:
        v = f.runningTotalLoaded;
        break;
    case fcTankFill:
        v = f.presentFullTank;
        break;
    case fcSupplyStep:
        v = f.supplyAdjustmentStep;
        break;
    case fcLoadCount:
        return f.loadCount;
    default:
        break;
    }
    return v * DisplayFactor(edit->unit);
}

bool TJobAccounts::Editable(int code) const
{
    const TCalculatedQuantities* q = Q();
    const TFigureEdit* edit = FigureEdit(code);
    if (!q || !edit)
        return false;
    return !(edit->lockedOnceDispersed && q->Figures().materialDispersed);
}

// Only this entry point checks the lock. ZeroJob calls SetFigure directly, so it also resets
// locked figures.
TFigureResult TJobAccounts::EnterFigure(int code, const std::string& text)
{
    if (!Q())
        return TFigureResult::NoJob;
    if (!Editable(code))
        return TFigureResult::Locked;
    return SetFigure(code, text);
}

TFigureResult TJobAccounts::SetFigure(int code, const std::string& text)
{
    double value = 0;
    // Trimmed text that does not parse, or that parses to infinity or NaN, is refused.
    if (!TryStrToFloat(Trim(text), value) || !std::isfinite(value))
        return TFigureResult::NotANumber;
    return SetFigure(code, value);
}

TFigureResult TJobAccounts::SetFigure(int code, double displayValue)
{
    TCalculatedQuantities* q = Q();
    const TFigureEdit* edit = FigureEdit(code);
    if (!q || !edit)
        return TFigureResult::NoJob;
    if (!std::isfinite(displayValue))
        return TFigureResult::NotANumber;
    // Every figure is an amount, an area, a rate or a count: none is negative.
    if (displayValue < 0)
        return TFigureResult::OutOfRange;
    // The 255 cap matches the clamp RestoreJobFigures applies to a stored overlap.
    if (code == fcOverlap && displayValue > 255)
        return TFigureResult::OutOfRange;
    const double factor = DisplayFactor(edit->unit);
    // Dividing by a zero, negative or NaN factor would store a meaningless value, so the entry is
    // refused.
    if (!(factor > 0))
        return TFigureResult::OutOfRange;
    // v is in internal units, e.g. 100 entered with an area factor of 2.5 becomes 40.
    const double v = displayValue / factor;
    TAccountingFigures& f = q->Figures();
    TAppPreset* p = P();
    const bool variable = q->VariableRate();
    const double rate = p ? p->AppRateSI() : 0;
    const double target = q->TargetRateSI();
    switch (code) {
    case fcSwathWidth:
        if (!p)
            return TFigureResult::NoJob;
        // The preset setters take the display value, not v.
        p->SetSwathWidth(displayValue);
        break;
    case fcAppRate:
        // A variable rate is stored as the internal maximum. A fixed rate goes to the preset in
        // display units.
        if (variable)
            q->SetMaxVariableRate(static_cast<float>(v));
        else if (p)
            p->SetAppRate(displayValue);
        else
            return TFigureResult::NoJob;
        q->Recompute();
        RecomputeBudget(0);
        break;
    case fcCleanupRate:
        if (!p)
            return TFigureResult::NoJob;
        p->SetCleanupRate(displayValue);
        q->Recompute();
        RecomputeBudget(0);
        break;
    case fcCleanupArea:
        // An Unchanged result skips the budget recompute.
        if (Same(f.cleanupAreaRequired, v))
            return TFigureResult::Unchanged;
        f.cleanupAreaRequired = v;
        RecomputeBudget(bcCleanupArea);
        break;
    case fcCleanupMaterial:
        if (Same(f.cleanupReservedMaterial, v))
            return TFigureResult::Unchanged;
        f.cleanupReservedMaterial = v;
        RecomputeBudget(bcCleanupMaterial);
        break;
    case fcCleanupDispersed: {
        const double c = p ? p->CleanupRateSI() : 0;
        if (c > 0)
            f.cleanupArea = f.CleanupDispersedTotal() / c;
        // The entry is the total dispersed, and the confirmed amount excludes the present tank's
        // share, e.g. 500 with 120 from this tank stores 380.
        f.cleanupAmount = v - f.presentTankCleanupDispersed;
        RecomputeBudget(0);
        break;
    }
    case fcSuppliedMaterial:
        // Both the supply and its adjusted copy are set, so earlier plus or minus adjustments are
        // dropped.
        if (Same(f.suppliedMaterial, v) && Same(f.adjustedSuppliedMaterial, v))
            return TFigureResult::Unchanged;
        f.suppliedMaterial = v;
        f.adjustedSuppliedMaterial = v;
        RecomputeBudget(0);
        break;
    case fcCleanupAreaCovered:
        f.cleanupArea = v;
        // This case does not call RecomputeBudget.
        f.cleanupAmount = v * (p ? p->CleanupRateSI() : 0) - f.presentTankCleanupDispersed;
        break;
    case fcNormalDispersed:
        f.normalAmount = v - f.presentTankDispersed;
        if (!variable && target > 0)
            f.normalArea = f.NormalDispersedTotal() / target;
        RecomputeBudget(0);
        break;
    case fcNormalAreaCovered:
        f.normalArea = v;
        if (!variable)
            f.normalAmount = v * target - f.presentTankDispersed;
        break;
    case fcOverlap: {
        // The value is rounded half to even, so 12.5 becomes 12.
        const int o = static_cast<int>(RoundHalfEven(displayValue));
        if (o == f.overlapPercent)
            return TFigureResult::Unchanged;
        f.overlapPercent = o;
        RecomputeBudget(0);
        break;
    }
    case fcRequiredMaterial:
        if (Same(f.requiredMaterial, v))
            return TFigureResult::Unchanged;
        f.requiredMaterial = v;
        if (!variable && rate > 0)
            f.mapArea = v / rate;
        RecomputeBudget(bcRequiredMaterial);
        break;
    case fcMapArea:
        if (Same(f.mapArea, v))
            return TFigureResult::Unchanged;
        f.mapArea = v;
        if (!variable && rate > 0)
            f.requiredMaterial = rate * v;
        RecomputeBudget(bcMapArea);
        break;
    case fcTankDispersed:
        f.presentTankDispersed = v;
        break;
    case fcTankRemaining:
        // The tank remaining is entered, and what has been dispersed is derived from it, e.g. fill
        // 1000, cleanup 100 and remaining 300 give 600.
        f.presentTankDispersed = f.presentFullTank - f.presentTankCleanupDispersed - v;
        break;
    case fcFixedSpeed:
        q->SetFixedSpeed(static_cast<float>(v));
        break;
    case fcTotalLoaded:
        f.normalAmount = v;
        break;
    case fcRunningLoadCount:
        f.runningLoadCount = static_cast<int32_t>(RoundHalfEven(displayValue));
        break;
    case fcRunningTotalLoaded:
        f.runningTotalLoaded = v;
        break;
    case fcTankFill:
        // Fill resets this tank's dispersed counters, or hands the amount to the applyFill hook.
        Fill(v);
        break;
    case fcSupplyStep:
        f.supplyAdjustmentStep = v;
        break;
    case fcLoadCount:
        f.loadCount = static_cast<int32_t>(RoundHalfEven(displayValue));
        break;
    default:
        // Every code in the table has a case, so unknown codes have already returned at the
        // FigureEdit check.
        return TFigureResult::NoJob;
    }
    return TFigureResult::Done;
}

// changed is a set of bc bits that says which side of each pair was entered; with 0 neither pair
// is rederived and only the scaling is refreshed.
void TJobAccounts::RecomputeBudget(uint8_t changed)
{
    TCalculatedQuantities* q = Q();
    const TAppPreset* preset = P();
    // Without quantities or a preset, the scaling and the quantities are left untouched.
    if (!q || !preset)
        return;
    TAccountingFigures& f = q->Figures();
    const TAppPreset& p = *preset;
    const double c = p.CleanupRateSI();
    const double r = p.AppRateSI();
    const bool variable = q->VariableRate();

    // 1. The cleanup pair: one of area and material drives the other.
    if ((changed & bcCleanupMaterial) && c != 0)
        f.cleanupAreaRequired = f.cleanupReservedMaterial / c;
    else if ((changed & bcCleanupArea) && c != 0)
        f.cleanupReservedMaterial = c * f.cleanupAreaRequired;
    // 2. The map area and the material it needs.
    if (r <= 0)
        return;
    // A rate that is not positive has already returned, leaving the scaling as it was. With a
    // variable rate, map area and required material are not tied to each other.
    if (!variable) {
        if (changed & bcMapArea)
            f.requiredMaterial = r * f.mapArea;
        else if (changed & bcRequiredMaterial)
            f.mapArea = f.requiredMaterial / r;
    }
    // 3.
    double scaling = 1;
    // When the adjusted supply is not positive, the scaling below stays 1.
    const double S = f.adjustedSuppliedMaterial;
    if (S > 0) {
        const double N = f.NormalDispersedTotal();
        const double C = f.CleanupDispersedTotal();
        const double Rc = f.cleanupReservedMaterial;
        const double M = f.mapArea;
        // The allotment uses the unadjusted supply, while the remaining material Q uses the
        // adjusted one.
        f.normalAllotment = f.suppliedMaterial - Rc;
        const double share = (100.0 - f.overlapPercent) / 100.0;
        // With a fixed rate, only the non-overlapping share of the cleanup area is taken out of
        // the map area, e.g. M = 100, cleanup area 20 and 25 % overlap give 85.
        f.adjustedNormalArea = variable ? M : M - f.cleanupAreaRequired * share;
        const double An = f.adjustedNormalArea;
        // With no normal area left, the preset rate stands in as the budget rate.
        const double rb = An > 0 ? f.normalAllotment / An : r;
        Log("************* Rate Calculation *************");
        // A supply that is all cleanup reserve leaves no normal rate: nothing
        // of the normal area counts as flown at it.
        const double Fn = rb > 0 ? N / rb : 0;
        Log("NORMAL FLOWN Area: %.1F; Rate:%.1F Scaling: %.3f", Fn, rb, rb / r);
        const double Oc = c > 0 ? Rc / c : 0;
        Log("ORIGINAL CLEANUP: Area: %.1f; Rate:%.1F; Budget: %.0F ", Oc, c, Rc);
        const double Fc = c > 0 ? C / c : 0;
        const double remainingCleanupArea = Oc - Fc;
        Log("FLOWN CLEANUP: Amount:%.0F; Area: %.1f;  Remaining Area: %1.f", C, Fc, remainingCleanupArea);
        // B is the part of the cleanup reserve not yet dispersed.
        const double B = Rc - C;
        const double I = remainingCleanupArea * share;
        Log("ADJUSTED CLEANUP Budget: %.0F; Intersection: %.1F; ", B, I);
        // Cleanup flying counts towards the map only by the non-overlapping share.
        const double Mf = Fc * share + Fn;
        Log("Map Area Flown: %.1F", Mf);
        const double remainingMap = M - Mf;
        const double Rn = remainingMap - I;
        Log("ADJUSTED Map Area: %.1F; Normal Area: %.1F ", remainingMap, Rn);
        // Worked example: S = 1000, N = 300, C = 50 and Rc = 100 give B = 50 and Q = 600. With Rn
        // = 200 and r = 2.5 this gives ra = 3 and a scaling of 1.2.
        const double Q = S - N - C - B;
        const double ra = Rn > 0 ? Q / Rn : r;
        f.adjustedAllocatedMaterial = N + Q;
        f.adjustedCleanupBudget = B;
        Log("ADJUSTED Allocated Material: %.0F; Normal Rate: %.1F", Q, ra);
        scaling = ra / r;
        Log("Rate Scaling Adjusted: %.3f", scaling);
        Log("************* End Rate Calculation *************");
        // A job flown past its supply would scale the rate to nothing or
        // below: the gate would close in flight. The preset's rate stays.
        if (!std::isfinite(scaling) || scaling <= 0) {
            Log("Rate Scaling %.3f not usable: the preset's rate is applied", scaling);
            scaling = 1;
        }
    }
    // The quantities are recomputed after the scaling is set, so they pick it up.
    q->SetRateScaling(static_cast<float>(scaling));
    q->Recompute();
}

bool TJobAccounts::CleanupActive() const
{
    const TCalculatedQuantities* q = Q();
    return q && q->CleanupActive();
}

// Returns true only when the state actually changes. Turning cleanup on needs a preset with a
// nonzero cleanup rate.
bool TJobAccounts::SetCleanup(bool on)
{
    TCalculatedQuantities* q = Q();
    if (!q)
        return false;
    if (on && !(P() && P()->CleanupRateSI() != 0))
        return false;
    if (q->CleanupActive() == on)
        return false;
    q->SetCleanupActive(on);
    q->Recompute();
    return true;
}

void TJobAccounts::AddSupplyAdjustment(int sign)
{
    TCalculatedQuantities* q = Q();
    if (!q)
        return;
    TAccountingFigures& f = q->Figures();
    // A sign of zero or more adds the step and a negative sign subtracts it; the result never
    // drops below zero.
    f.adjustedSuppliedMaterial = std::max(0.0, f.adjustedSuppliedMaterial + (sign < 0 ? -1 : 1) * f.supplyAdjustmentStep);
    RecomputeBudget(0);
}

void TJobAccounts::AccountArea(double ms)
{
    TCalculatedQuantities* q = Q();
    if (!q || !P() || !(ms > 0))
        return;
    // Area is accounted only while the target rate is above 1.
    if (!(q->TargetRate() > 1))
        return;
    // For example, 1000 ms at a speed of 50 with a swath of 20 adds 0.1.
    const double area = ms * q->SpeedInUse() * P()->SwathWidthSI() / 10000000.0;
    TAccountingFigures& f = q->Figures();
    // Only dry-material mode keeps per-load areas and splits the area by cleanup; other modes add
    // only to the normal area.
    if (q->PrimaryMode() == pmDryMaterial && q->CleanupActive()) {
        f.cleanupArea += area;
        f.cleanupAreaThisLoad += area;
    } else if (q->PrimaryMode() == pmDryMaterial) {
        f.normalArea += area;
        f.areaThisLoad += area;
    } else {
        f.normalArea += area;
    }
}

double TJobAccounts::ZeroJob()
{
    TCalculatedQuantities* q = Q();
    if (!q)
        return 0;
    SetCleanup(false);
    TAccountingFigures& f = q->Figures();
    // The remaining amount is read before the dispersed figures are zeroed.
    const double remaining = f.TankRemaining();
    f.presentTankCleanupDispersed = 0;
    for (int code : {fcSuppliedMaterial, fcMapArea, fcNormalAreaCovered, fcCleanupArea, fcTotalLoaded, fcTankDispersed,
                     fcCleanupAreaCovered, fcCleanupDispersed, fcNormalDispersed, fcSupplyStep}) {
        // adjustedNormalArea has no figure code, so it is cleared along with the map area.
        if (code == fcMapArea)
            f.adjustedNormalArea = 0;
        // Results such as Unchanged are ignored. Several of these codes call RecomputeBudget on
        // their own.
        SetFigure(code, 0.0);
    }
    f.loadCount = 0;
    f.cleanupAreaThisLoad = 0;
    f.adjustedAllocatedMaterial = 0;
    f.areaThisLoad = 0;
    f.pendingLoad = true;
    // An empty tank stays empty: with nothing dispersed any more the whole
    // of the last fill would otherwise read as still aboard.
    if (!(remaining > 0))
        Fill(0);
    // If material was dispersed before, this restores the adjusted supply and recomputes the
    // budget.
    RefreshDispersedState();
    return remaining > 0 ? remaining : 0;
}

void TJobAccounts::TankRemainingFromLastJob(double amount)
{
    // A negative or non-finite amount fills to zero.
    Fill(amount > 0 && std::isfinite(amount) ? amount : 0);
}

void TJobAccounts::Fill(double amount)
{
    // When the hook is set, it replaces the local reset entirely.
    if (fHooks.applyFill) {
        fHooks.applyFill(amount);
        return;
    }
    TCalculatedQuantities* q = Q();
    if (!q)
        return;
    TAccountingFigures& f = q->Figures();
    f.presentFullTank = amount;
    f.presentTankDispersed = 0;
    f.presentTankCleanupDispersed = 0;
}

void TJobAccounts::ZeroRunningTotals()
{
    if (TCalculatedQuantities* q = Q()) {
        q->Figures().runningLoadCount = 0;
        q->Figures().runningTotalLoaded = 0;
    }
}

void TJobAccounts::RefreshDispersedState()
{
    TCalculatedQuantities* q = Q();
    if (!q)
        return;
    TAccountingFigures& f = q->Figures();
    const bool dispersed = f.NormalDispersedTotal() > 0 || f.CleanupDispersedTotal() > 0;
    const bool was = f.materialDispersed;
    f.materialDispersed = dispersed;
    if (was && !dispersed) {
        f.adjustedSuppliedMaterial = f.suppliedMaterial;
        RecomputeBudget(0);
    }
}

// Only exactly 1.0 gives "None Needed". For example, 1.2 gives UP by 20.0 % and 0.95 gives DOWN by
// 5.0 %.
std::string TJobAccounts::ScalingText(double scaling)
{
    if (scaling == 1.0)
        return "None Needed";
    const double percent = (scaling - 1.0) * 100.0;
    return percent > 0 ? Format("UP by %.1F %%", percent) : Format("DOWN by %.1F %%", -percent);
}

TJobTexts TJobAccounts::Texts() const
{
    TJobTexts t;
    const TCalculatedQuantities* q = Q();
    if (!q)
        return t;
    const TAccountingFigures& f = q->Figures();
    const TDisplayFactors& u = q->Factors();
    auto area = [&](double ha) { return Format("%.1f %s", ha * u.area, u.areaLabel); };
    auto mass = [&](double kg) { return Format("%.0f %s", kg * u.mass, u.massLabel); };
    const double N = f.NormalDispersedTotal();
    const double C = f.CleanupDispersedTotal();
    const double Rc = f.cleanupReservedMaterial;
    const double An = f.adjustedNormalArea;
    // Loads are whole loads plus the used part of the present tank, e.g. 2 loads, a fill of 1000
    // and 250 remaining give 2.75.
    const double loads =
        f.loadCount + (f.presentFullTank > 0 ? 1.0 - f.TankRemaining() / f.presentFullTank : 0.0);
    t.loads = Format("%.1f Loads, %s using %s", loads, area(f.normalArea), mass(N));
    t.cleanup = Format("Cleanup: %s  using  %s", area(f.cleanupArea), mass(C));

    // Cleanup dispersed beyond its reserve is taken out of the normal allotment.
    const double cleanupOverrun = C > Rc ? C - Rc : 0;
    double u1 = 1;
    // Without an allotment and without a supply, the fallback is area flown over adjusted area;
    // otherwise u1 stays 1, which reads as 0 % left.
    if (f.normalAllotment - cleanupOverrun > 0)
        u1 = N / (f.normalAllotment - cleanupOverrun);
    else if (f.suppliedMaterial <= 0 && An > 0)
        u1 = f.normalArea / An;
    u1 = std::clamp(u1, 0.0, 1.0);
    t.normalLeft = Format("%D%% left", RoundHalfEven((1 - u1) * 100));
    const double normalOverrun = N > f.normalAllotment ? N - f.normalAllotment : 0;
    // Normal overrun counts against the cleanup reserve. Without a reserve, 0.999 rounds to 0 %
    // left.
    double u2 = Rc > 0 ? (C + normalOverrun) / Rc : 0.999;
    u2 = std::clamp(u2, 0.0, 1.0);
    t.cleanupLeft = Format("%D%% left", RoundHalfEven((1 - u2) * 100));

    t.cleanupActive = q->CleanupActive();
    double g = 0;
    if (t.cleanupActive)
        g = Rc > 0 ? C / Rc : (f.cleanupAreaRequired > 0 ? f.cleanupArea / f.cleanupAreaRequired : 0);
    else
        g = f.normalAllotment > 0 ? N / f.normalAllotment : (An > 0 ? f.normalArea / An : 0);
    if (!std::isfinite(g))
        g = 0;
    g = std::clamp(g, 0.0, 1.0);
    // The gauge shows what is left in per mille, e.g. g = 0.25 gives 750.
    t.gauge = static_cast<int>(1000 - RoundHalfEven(g * 1000));
    t.scaling = ScalingText(q->RateScaling());
    if (Rc > 0 && f.suppliedMaterial > 0)
        t.cleanupShareOfSupply = Format("%.1f%%", Rc * 100 / f.suppliedMaterial);
    if (f.cleanupAreaRequired > 0 && f.mapArea > 0)
        t.cleanupShareOfMap = Format("%.1f%%", f.cleanupAreaRequired * 100 / f.mapArea);
    return t;
}

bool TJobAccounts::Restored() const
{
    const TCalculatedQuantities* q = Q();
    return q && q->Figures().restored;
}

void TJobAccounts::SaveJobFigures(TMemIniFile& ini) const
{
    const TCalculatedQuantities* q = Q();
    // Nothing is written until RestoreJobFigures has set restored. Simple dry mode writes only the
    // fixed opening, and other modes write nothing.
    if (!q || !q->Figures().restored)
        return;
    const uint8_t mode = q->PrimaryMode();
    if (mode == pmSimpleDry) {
        ini.WriteFloat("Simple", "FixedOpening", q->FixedOpening());
        return;
    }
    if (mode != pmDryMaterial)
        return;
    const TAccountingFigures& f = q->Figures();
    const std::string s = ModeSection(mode);
    auto put = [&](const char* key, const char* format, double v) { ini.WriteString(s, key, Format(format, v)); };
    // A map area smaller than the area already covered is saved as 0.
    put("MapArea", "%.2F", f.normalArea > f.mapArea ? 0.0 : f.mapArea);
    put("RequiredMaterial", "%.2F", f.requiredMaterial);
    put("NormalRequiredMaterial", "%.2F", f.normalRequiredMaterial);
    put("JobSuppliedMaterial", "%.1F", f.suppliedMaterial);
    put("AdjustedJobSuppliedMaterial", "%.1F", f.adjustedSuppliedMaterial);
    put("CleanupReservedMaterial", "%.2F", f.cleanupReservedMaterial);
    ini.WriteInteger(s, "CleanupOverlapPercent", f.overlapPercent);
    put("AreaCovered", "%.2F", f.normalArea);
    put("CleanupAreaCovered", "%.2F", f.cleanupArea);
    put("AreaAppliedThisLoad", "%.2F", f.areaThisLoad);
    put("CleanupAppliedThisLoad", "%.2F", f.cleanupAreaThisLoad);
    put("TotalMaterialConfirmedDispersed", "%.2F", f.normalAmount);
    put("TotalCleanupConfirmedDispersed", "%.0f", f.cleanupAmount);
    put("PresentTankDispersed", "%.0f", f.presentTankDispersed);
    put("PresentTankCleanupDispersed", "%.0f", f.presentTankCleanupDispersed);
    put("PresentFullTankQuantity", "%.2F", f.presentFullTank);
    put("LastFullTankQuantity", "%.1F", f.lastFullTank);
    ini.WriteInteger(s, "LoadCount", f.loadCount);
    ini.WriteInteger(s, "RunningTotalLoadCount", f.runningLoadCount);
    put("RunningTotalLoadAmount", "%.0F", f.runningTotalLoaded);
    ini.WriteBool(s, "VariableRate", q->VariableRate());
    put("Bump", "%.3F", q->Bump());
    ini.WriteInteger(s, "ScrollingEditorSet", f.editorPosition);
}

void TJobAccounts::RestoreJobFigures(const TMemIniFile& ini)
{
    TCalculatedQuantities* q = Q();
    if (!q)
        return;
    const uint8_t mode = q->PrimaryMode();
    TAccountingFigures& f = q->Figures();
    // restored is set for every mode, which allows saving even where nothing is read.
    f.restored = true;
    if (mode != pmDryMaterial)
        return;
    const std::string s = ModeSection(mode);
    // A value that is not a number reads as the default; none may be
    // negative or infinite, which no entry can give either.
    auto get = [&](const char* key, double def) {
        const double v = ini.ReadFloat(s, key, def);
        return std::isfinite(v) && v >= 0 ? v : def;
    };
    auto count = [&](const char* key) {
        const int64_t v = ini.ReadInteger(s, key, 0);
        // Counts outside 0 to INT32_MAX are clamped.
        return static_cast<int32_t>(std::clamp<int64_t>(v, 0, INT32_MAX));
    };
    f.mapArea = get("MapArea", 0);
    f.requiredMaterial = get("RequiredMaterial", 0);
    f.normalRequiredMaterial = get("NormalRequiredMaterial", 0);
    f.suppliedMaterial = get("JobSuppliedMaterial", 0);
    f.adjustedSuppliedMaterial = get("AdjustedJobSuppliedMaterial", f.suppliedMaterial);
    f.cleanupReservedMaterial = get("CleanupReservedMaterial", 0);
    f.overlapPercent = std::clamp(count("CleanupOverlapPercent"), 0, 255);
    f.normalArea = get("AreaCovered", 0);
    f.cleanupArea = get("CleanupAreaCovered", 0);
    f.areaThisLoad = get("AreaAppliedThisLoad", 0);
    f.cleanupAreaThisLoad = get("CleanupAppliedThisLoad", 0);
    // Confirmed totals may be below zero after an entry smaller than the
    // present tank's share; they are read as written.
    f.normalAmount = ini.ReadFloat(s, "TotalMaterialConfirmedDispersed", 0);
    f.cleanupAmount = ini.ReadFloat(s, "TotalCleanupConfirmedDispersed", 0);
    if (!std::isfinite(f.normalAmount))
        f.normalAmount = 0;
    if (!std::isfinite(f.cleanupAmount))
        f.cleanupAmount = 0;
    f.presentTankDispersed = get("PresentTankDispersed", 0);
    f.presentTankCleanupDispersed = get("PresentTankCleanupDispersed", 0);
    f.presentFullTank = get("PresentFullTankQuantity", 0);
    f.lastFullTank = get("LastFullTankQuantity", 0);
    f.loadCount = count("LoadCount");
    f.runningLoadCount = count("RunningTotalLoadCount");
    // This amount is read as an integer, matching the whole number it is saved as.
    f.runningTotalLoaded = static_cast<double>(count("RunningTotalLoadAmount"));
    // The entry's editors (a bit per kind of value) start on the digit wheel
    // for rates, swath, areas, amounts and the tank fill.
    f.editorPosition = static_cast<int32_t>(std::clamp<int64_t>(ini.ReadInteger(s, "ScrollingEditorSet", 1055), 0, 65535));
    // "VariableRate" is kept for the record only: a restart flies a fixed rate.
    q->SetVariableRate(false);
    // The dispersed flag is derived from the restored totals, not read from the file.
    f.materialDispersed = f.NormalDispersedTotal() > 0 || f.CleanupDispersedTotal() > 0;
    // The restored pairs are driven from the side that holds a value: map area if positive, else
    // required material; cleanup material if positive, else cleanup area.
    uint8_t changed = f.mapArea > 0 ? bcMapArea : bcRequiredMaterial;
    changed |= f.cleanupReservedMaterial > 0 ? bcCleanupMaterial : bcCleanupArea;
    RecomputeBudget(changed);
}

} // namespace orv
