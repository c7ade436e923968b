#pragma once
#include "app/Pages.h"
#include "control/Foaming.h"
#include "control/TankLogic.h"
#include "nav/GPSClock.h"

#include <QObject>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QFrame;
class QLabel;
class QPushButton;

namespace orv {

class TCalculatedQuantities;
class TDeviceModel;
class TMemIniFile;
struct TDisplayUnits;

// What the tank pages need of the window and the primary mode.
struct TTankPageHost {
    std::function<TCalculatedQuantities*()> quantities;
    std::function<uint8_t()> primaryMode;
    std::function<TDeviceModel*()> deviceModel;
    // The window's numeric entry: false when cancelled.
    std::function<bool(const std::string& title, double& value)> editValue;
    std::function<int()> shownPage;
    std::function<void(int page)> showPage;
    std::function<TMemIniFile*()> settings;
    std::function<void()> saveSettings;
    // The display unit choices (the tank's own text follows them at once).
    std::function<const TDisplayUnits&()> units;
    std::function<void()> sendAllOpenings;
    std::function<void(bool on)> enableFoamTimer;
    // The opening gauge's text, for the model trace.
    std::function<std::string()> openingGaugeText;
    // Dry material after "Save as Fill": the automatic bump proposal.
    std::function<void()> afterDryFill;
    // Dry modes, "Refill": the job figures brought up to date first.
    std::function<void()> beforeRefill;
    // Dry modes: a fill changed the job's tank figures.
    std::function<void()> jobChanged;
};

// The tank as the pilot works it: the tank gauges, the "Tank Level" page
// (fills and capacity), the "Tank Splits" page, the split, refill and
// foaming controls of "Run Gate", and the fire-gate drop sequence the
// quantity loop runs. Handlers delegate to TTank and TFoaming.
class TTankPages {
public:
    TTankPages(TPages& pages, TTankPageHost host, TTankShared shared);
    ~TTankPages();
    TTankPages(const TTankPages&) = delete;
    TTankPages& operator=(const TTankPages&) = delete;

    TTank& Tank() { return fTank; }
    TFoaming& Foaming() { return fFoaming; }

    // The mode's hooks.
    void HandlePilotSwitch();
    void StepTankStateMachine(int board);
    void RefreshTankDisplays(bool force);
    void ResetTankForMode();
    void RefreshFullTank();
    void ResetLoadSplit();
    void SetFoamOnInactive(bool on) { fFoamOnInactive = on; }
    void SetFoamPumpFlow(double flow);

    // TimerFoaming.
    void FoamTimerTick();
    // Shutdown and "Change System Settings": pump off, figures written.
    void Shutdown();
    // Fire gate: the tank figures into the settings file.
    void SaveFigures();

    // Page-show preparation of "Tank Level" and "Tank Splits".
    void PageShown(int page);

    // The pilot's actions (also reached by the buttons).
    void OpenTankPage();
    // A load weighed elsewhere (the loader's scale), in internal units: the
    // tank page opens with it as the fill, for the pilot to save or cancel.
    void ProposeFill(double value);
    void FillClick();
    void SetToFullCapacityClick();
    void UsePresentAsCapacityClick();
    void CancelTankPageClick();
    void SaveAsFillClick();
    void RefillClick();
    void SplitClick();
    void SplitChoiceClick(uint8_t type);
    void SaveSplitClick();
    void CancelSplitClick();
    void FoamFractionClick();

    // The door images of a dual gate on "Run Dry Material" and a touch on one.
    void RefreshDoorImages();
    void DoorClick(int board);
    QPushButton* DoorImage(int board) const { return board == 1 ? fLeftDoor : board == 2 ? fRightDoor : nullptr; }

    // The split markers on the "Run Gate" tank gauge.
    std::vector<QFrame*> SplitMarkers() const { return fMarkers; }

    // The level probe's reading beside the "Run Gate" tank gauge: its marker
    // and the "On Ground, Load = ..." line, both hidden while it is unknown.
    void ShowProbe(bool onGround, bool markerGreen);
    QLabel* ProbeMarker() const { return fProbeMarker; }

private:
    TCalculatedQuantities* Sync();
    bool FireGate() const;
    double EntryFactor() const;
    std::string UnitLabel() const;
    void ShowTankPageValues();
    void ShowFoam();
    void ShowSplitChoice(uint8_t type);
    void PlaceSplitMarkers();
    void ResetFoam();
    void ReturnToPreviousPage();
    void Connect();

    TPages& fPages;
    TTankPageHost fHost;
    TTank fTank;
    TFoaming fFoaming;
    std::unique_ptr<QObject> fContext;
    std::vector<QFrame*> fMarkers;
    QLabel* fProbeMarker = nullptr;
    QPushButton* fLeftDoor = nullptr;
    QPushButton* fRightDoor = nullptr;
    uint8_t fChosenSplit = split_none;
    int fPreviousPage = pgRunGate;
    bool fFoamOnInactive = false;
    TCalculatedQuantities* fRestoredFor = nullptr;
    TDeadline fTextDeadline;
    TDeadline fRefreshDeadline;
    TDeadline fTraceDeadline;
};

} // namespace orv
