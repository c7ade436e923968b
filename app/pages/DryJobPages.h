#pragma once
#include "control/DryDispersal.h"
#include "control/JobAccounts.h"

#include <functional>
#include <memory>
#include <string>

class QObject;
class QPushButton;

namespace Ui {
class PageRunDryMaterial;
}

namespace orv {

class TAppPreset;
class TCalculatedQuantities;
class TDeviceModel;
class TMemIniFile;
struct TModeHooks;

// What the job pages use of the window.
struct TDryJobHost {
    std::function<TCalculatedQuantities*()> quantities;
    std::function<TAppPreset*()> preset;
    std::function<TDeviceModel*()> deviceModel;
    std::function<bool()> flowBlocked;
    std::function<TMemIniFile*()> settings;     // "LastSelectedPreset.ini"
    std::function<void()> saveSettings;         // atomic, stamped write
    std::function<void()> backupSettings;
    // The window's numeric entry; false when cancelled.
    std::function<bool(const std::string& title, double& value)> editValue;
    std::function<void(const std::string& question, std::function<void()> yes, std::function<void()> no)>
        askConfirmation;
    std::function<void(int sheet)> showSheet;   // a sub-page of "Run Dry Material"
    // The rate changed (budget, cleanup): opening, rate displays, openings sent.
    std::function<void()> rateChanged;
    // Back to a fixed rate after a restart.
    std::function<void()> fixedRate;
    std::function<double()> nowMs;             // the application clock
    // A fill of the tank (internal units) as the tank page makes it; without
    // it the job pages set the tank themselves.
    std::function<void(double amount)> applyFill;
};

// The dry run page's job figures: the "Adjust Job", "Zero Load" and "Adjust
// Cleanup" sub-pages, the job gauge and the cleanup toggle on the target
// gauge; and the dispersal and job work the mode controller calls through
// its hooks. Every value the pilot enters goes through the window's numeric
// entry.
class TDryJobPages {
public:
    TDryJobPages(Ui::PageRunDryMaterial& ui, TDryJobHost host);
    ~TDryJobPages();
    TDryJobPages(const TDryJobPages&) = delete;
    TDryJobPages& operator=(const TDryJobPages&) = delete;

    // Puts this object's work into the hooks, after whatever is there.
    void InstallHooks(TModeHooks& hooks);

    TJobAccounts& Job() { return fJob; }
    TDryDispersal& Dispersal() { return fDispersal; }

    // Hook work.
    void AccountDispersed(int board);
    void RestoreJob();
    void CleanupOff();
    void Refresh();
    void RefreshDispersedState();
    // The job to the settings file, then its backup.
    void SaveJob();
    // A fill closed a load: the budget, the displays and the file follow.
    void TankChanged() { AfterChange(true); }

    // The pilot's actions.
    void EditFigure(int code);
    void NewJobClick();
    // The job zeroed as "New Job" does after its question (also the dry
    // material change), with the question about the tank's remainder.
    void ZeroJob();
    void ZeroRunningTotalsClick();
    void SupplyAdjustClick(int sign);
    void CleanupToggle();

private:
    void Connect();
    void ShowMessage(const std::string& text);
    void AfterChange(bool rateMayChange);
    std::string ValueText(int code) const;

    Ui::PageRunDryMaterial& fUi;
    TDryJobHost fHost;
    TJobAccounts fJob;
    TDryDispersal fDispersal;
    std::function<void()> fTankRefresh; // the tank's display refresh, when installed
    std::unique_ptr<QObject> fContext;
    int fColoursShown = -1;
};

} // namespace orv
