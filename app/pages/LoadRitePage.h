#pragma once
#include "app/Pages.h"
#include "nav/GPSClock.h"
#include "nav/LoadRiteCom.h"

#include <QObject>

#include <functional>
#include <memory>
#include <string>

namespace orv {

class TMemIniFile;

// What the "LoadRite" page needs of the window.
struct TLoadRiteHost {
    std::function<TMemIniFile*()> settings;
    // Saves the settings file at once (stamped, written whole).
    std::function<void()> saveSettings;
    std::function<int()> shownPage;
    // The selected source's weight changed while "Run Dry Material" is shown.
    std::function<void(double weight)> newLoadWeight;
    // Another source was chosen: the tank display follows.
    std::function<void()> sourceChanged;
    std::function<void()> dataActivity;
    std::function<void()> recordActivity;
};

// The aircraft identifier (the "AC: " labels, "Save Aircraft ID") and the
// loader's scale: its port choice, the load sources it names and the lines
// it sent, shown on the "LoadRite" page.
class TLoadRitePage {
public:
    static constexpr const char* kUnknown = "Unknown";
    static constexpr int kRingRows = 20;
    static constexpr int kScaleBaudSelector = 7; // 9600 baud

    TLoadRitePage(TPages& pages, ISerialLibrary& library, TLoadRiteHost host);
    ~TLoadRitePage();
    TLoadRitePage(const TLoadRitePage&) = delete;
    TLoadRitePage& operator=(const TLoadRitePage&) = delete;

    // The identifier stored in the settings file, applied (at start).
    void LoadFromSettings();
    // Applies an identifier: labels, the scale's source list, the settings
    // file (written at once unless it is "Unknown"), the scale link.
    void ApplyAircraftID(const std::string& id);

    // The page is shown: its controls follow the identifier.
    void Show();
    void bsButtonSaveAircraftIDClick();
    void bsComboBoxLoadRitePortChange(int index);
    void bsComboBoxLoadRiteSourceChange(int index);

    // Every quantity tick.
    void PollPort();

    TLoadRiteCom* Scale() const { return fScale.get(); }
    // The selected source's weight (0 when none is selected).
    double SelectedWeight() const;

    // An identifier the settings file can hold: not empty, no line ends, no
    // "[", "]" or "=".
    static bool AcceptableAircraftID(const std::string& id);

private:
    void SetPageState();
    void OpenStoredPort();
    void OpenPortNamed(const std::string& name);
    void OnScaleData();
    void ShowLine(const std::string& line);
    void Commit(const std::string& name, double weight);
    void RefreshSourceList();
    std::string StoredPort() const;
    void StorePort(const std::string& name);

    TPages& fPages;
    Ui::PageLoadRite& fUi;
    ISerialLibrary& fLibrary;
    TLoadRiteHost fHost;
    QObject fContext;
    std::string fAircraftID = kUnknown;
    std::unique_ptr<TLoadRiteCom> fScale;
    std::string fPortName = "None";
    TLoadRiteParser fParser;
    TScaleSources fSources;
    int fRing = 0;
    static constexpr int64_t kReopenMs = 1000;
    TDeadline fReopen;
    bool fFilling = false;
};

} // namespace orv
