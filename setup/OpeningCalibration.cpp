/*
 * Steps the gate through the calibration percents from 95 % down to 0 and builds the
 * percent-to-distance table from predictions and measurements. Show fills the table from the
 * mode's quantities and sends the gate to the top point. Each Accept moves one point down, and
 * accepting at 0 % hands the table, in cm, to the quantities. ChangePrediction replaces the
 * current point's distance with the typed measurement, and every state change reaches the page
 * through Changed.
 */
#include "setup/OpeningCalibration.h"

#include "control/CalculatedQuantities.h"
#include "device/DeviceModel.h"
#include "store/Format.h"
#include "store/Log.h"
#include "ui/Units.h"

#include <cmath>
#include <exception>
#include <limits>

namespace orv {

namespace {

constexpr double kUnknown = std::numeric_limits<double>::quiet_NaN();

// In modes 1, 3 and 4 the opening is measured from the dry zero position; in any other mode it is
// measured from the sealed position.
bool DryMode(int mode)
{
    return mode == 1 || mode == 3 || mode == 4;
}

} // namespace

TOpeningCalibration::TOpeningCalibration(TGateTableHost& host) : fHost(host) {}

TDeviceModel* TOpeningCalibration::Model() const
{
    return fHost.deviceModel ? fHost.deviceModel() : nullptr;
}

bool TOpeningCalibration::Metric() const
{
    // The units count as metric when the host gives no units.
    return !fHost.units || !ImperialLength(fHost.units());
}

bool TOpeningCalibration::ActualMetres(const std::string& text, bool metric, double& metres)
{
    double value = 0;
    if (!TryStrToFloat(Trim(text), value) || !std::isfinite(value) || value < 0)
        return false;
    // Centimetres are divided by 100 and inches multiplied by 0.0254, e.g. 2.5 in gives 0.0635 m.
    metres = metric ? value / 100 : value * 0.0254;
    return true;
}

TArrayOfXYPair TOpeningCalibration::InCentimetres(const TArrayOfXYPair& metres)
{
    TArrayOfXYPair cm;
    for (const auto& p : metres)
        cm.Add(p.X, p.Y * 100);
    return cm;
}

void TOpeningCalibration::Show()
{
    fView = TView{};
    fView.metric = Metric();
    fTable.Clear();
    TCalculatedQuantities* q = fHost.quantities ? fHost.quantities() : nullptr;
    for (int percent : kPercents) {
        // A point the quantities cannot predict stays NaN, so Store refuses the table until that
        // point is measured.
        double distance = kUnknown;
        if (q && q->SetOpeningFromDigital(percent))
            distance = q->OpeningDistance();
        fTable.Add(percent, distance);
    }
    fActive = true;
    fView.acceptEnabled = true;
    GoTo(kPoints - 1);
}

void TOpeningCalibration::Leave()
{
    fActive = false;
    fAtPoint = false;
    fTable.Clear();
    fView.acceptEnabled = false;
}

void TOpeningCalibration::GoTo(int index)
{
    fIndex = index;
    const int percent = kPercents[size_t(index)];
    fView.percent = percent;
    fView.status.clear();
    fView.actualRefused = false;
    fAtPoint = false;
    TDeviceModel* model = Model();
    const int board = model ? model->FirstBoard() : 0;
    // Without applied settings the gate is not moved and fAtPoint stays false, so Accept retries
    // this point instead of moving on.
    if (!model || !fHost.settingsApplied || !fHost.settingsApplied(board)) {
        fView.status = "Controller Settings not applied!";
        fView.predicted.reset();
        Changed();
        return;
    }
    const int mode = fHost.primaryMode ? fHost.primaryMode() : 1;
    const int closed = DryMode(mode) ? model->DryZeroPosition(board) : model->ZeroPosition(board);
    // The position is the percent's share of the range above the closed position, e.g. closed 50,
    // maximum 850 and 25 % give 50 + 0.25 × 800 = 250; it is sent only when it differs from the
    // commanded one.
    const int position = static_cast<int>(std::nearbyint(closed + percent / 100.0 * (model->MaximumOpen(board) - closed)));
    if (position != model->CommandedPosition(board)) {
        model->setPos(board, position);
        model->SendControl(board);
    }
    fAtPoint = true;
    const double distance = fTable[size_t(index)].Y;
    if (std::isfinite(distance))
        fView.predicted = distance;
    else
        fView.predicted.reset();
    Changed();
}

void TOpeningCalibration::ChangePrediction(const std::string& actualText)
{
    // A measurement belongs to a point the gate was sent to.
    if (!fActive || !fAtPoint)
        return;
    double metres = 0;
    if (!ActualMetres(actualText, Metric(), metres)) {
        fView.actualRefused = true;
        Changed();
        return;
    }
    // A refused text leaves the table's value as it was; a taken one replaces the value at the
    // current point.
    fTable[size_t(fIndex)].Y = metres;
    fView.actualRefused = false;
    fView.predicted = metres;
    Changed();
}

void TOpeningCalibration::ActualEdited()
{
    if (!fView.actualRefused)
        return;
    fView.actualRefused = false;
    Changed();
}

void TOpeningCalibration::Accept()
{
    if (!fActive)
        return;
    // A point the gate was not sent to is tried again, not passed over.
    if (!fAtPoint) {
        GoTo(fIndex);
        return;
    }
    // Points are taken from the highest index down, so the table is stored only after the 0 %
    // point is accepted.
    if (fIndex > 0) {
        GoTo(fIndex - 1);
        return;
    }
    if (!Store()) {
        Changed();
        return;
    }
    fView.status = "Settings Completed";
    fTable.Clear();
    fActive = false;
    fAtPoint = false;
    fView.acceptEnabled = false;
    Changed();
}

// The curve is stored in cm; "Settings Completed" only once it is on disk.
// On any failure the working table and the last point stay, so a second
// "Accept Prediction" tries again.
bool TOpeningCalibration::Store()
{
    std::string why;
    TCalculatedQuantities* q = fHost.quantities ? fHost.quantities() : nullptr;
    if (!q)
        why = "this mode keeps no opening distances";
    // Only the first unknown point is named; later ones are passed over once a reason is set.
    for (const auto& p : fTable)
        if (why.empty() && !std::isfinite(p.Y))
            why = Format("the opening at %d %% is not known", static_cast<int>(p.X));
    if (why.empty()) {
        try {
            if (!q->SaveDigitalToPhysical(InCentimetres(fTable), kPoints - 1))
                why = "the opening at 100 % would not be above 0";
        } catch (const std::exception& e) {
            // A throw from the quantities is reported as the reason, as a false return is.
            why = e.what();
        }
    }
    if (why.empty())
        return true;
    Log("Opening distances not stored: %s", why);
    fView.status = "Opening distances NOT saved: " + why;
    if (fHost.message)
        fHost.message("The opening distances were NOT saved: " + why +
                      ".\r\nNothing was changed; press \"Accept Prediction\" to try again.");
    return false;
}

void TOpeningCalibration::Changed()
{
    if (fChanged)
        fChanged();
}

} // namespace orv
