/*
 * Provides test scaffolding for the mode controller. RecordingView stores every control setting in
 * maps keyed by control and answers reads from them. FakeModeHost plays the window, recording each
 * call into public fields that a test can preset and inspect. ModeRig wires a fake clock, a fake
 * controller link, a device model, the host and a TModeController together over a temporary folder
 * holding the factory configuration. Tests feed controller frames through Status, Settings and
 * Board, then check the view and the host's records.
 */
#pragma once
// A fake window for the primary modes and the rate control: a recording view,
// a host over a device model on the fake link, the factory configuration in a
// temporary folder and a fake clock.
#include "app/ModeController.h"
#include "device/DeviceModel.h"
#include "platform/fake/FakeTimeSource.h"
#include "store/IniFile.h"
#include "tests/device/FakeControllerLink.h"
#include "tests/support/TempDir.h"

#include <array>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace orv::test {

// Remembers the last value each setter received, keyed by control, so the getters answer what the
// controller last set. A control never set reads as sheet 0, value 0, empty text and items and
// unchecked, but enabled and visible.
class RecordingView : public IModeView {
public:
    void SetText(TRunControl c, const std::string& t) override { text[c] = t; }
    void SetValue(TRunControl c, int v) override
    {
        value[c] = v;
        // Counts every SetValue call, including repeats of the same value, so a test can tell
        // whether a control was set at all.
        ++valueSets[c];
    }
    void SetRange(TRunControl c, int lo, int hi, int step) override { range[c] = {lo, hi, step}; }
    void SetChecked(TRunControl c, bool on) override { checked[c] = on; }
    void SetVisible(TRunControl c, bool on) override { visible[c] = on; }
    void SetEnabled(TRunControl c, bool on) override { enabled[c] = on; }
    void SetColour(TRunControl c, TViewColour col) override { colour[c] = col; }
    void SetItems(TRunControl c, const std::vector<std::string>& i, int sel) override
    {
        items[c] = i;
        selected[c] = sel;
    }
    void ShowSheet(TRunControl c, int s) override { sheet[c] = s; }
    int Sheet(TRunControl c) const override
    {
        auto it = sheet.find(c);
        return it == sheet.end() ? 0 : it->second;
    }
    bool Checked(TRunControl c) const override
    {
        auto it = checked.find(c);
        return it != checked.end() && it->second;
    }
    bool Enabled(TRunControl c) const override
    {
        auto it = enabled.find(c);
        return it == enabled.end() || it->second;
    }
    int Value(TRunControl c) const override
    {
        auto it = value.find(c);
        return it == value.end() ? 0 : it->second;
    }
    std::string Text(TRunControl c) const override
    {
        auto it = text.find(c);
        return it == text.end() ? "" : it->second;
    }
    std::vector<std::string> Items(TRunControl c) const override
    {
        auto it = items.find(c);
        return it == items.end() ? std::vector<std::string>{} : it->second;
    }
    bool Visible(TRunControl c) const
    {
        auto it = visible.find(c);
        return it == visible.end() || it->second;
    }

    std::map<int, std::string> text;
    std::map<int, int> value;
    std::map<int, int> valueSets;
    std::map<int, std::array<int, 3>> range;
    std::map<int, bool> checked, visible, enabled;
    std::map<int, TViewColour> colour;
    std::map<int, std::vector<std::string>> items;
    std::map<int, int> selected;
    std::map<int, int> sheet;
};

// Copies the factory configuration (the source tree's config/factory).
inline void CopyFactoryConfig(const std::string& to)
{
    namespace fs = std::filesystem;
    // ORVANE_FACTORY_DIR must name an existing folder; each entry is copied over any same-named
    // file already at the destination.
    for (const auto& e : fs::directory_iterator(ORVANE_FACTORY_DIR))
        fs::copy_file(e.path(), fs::path(to) / e.path().filename(), fs::copy_options::overwrite_existing);
}

class FakeModeHost : public IModeHost {
public:
    explicit FakeModeHost(const std::string& dir) : iniDir(dir) {}

    uint8_t PageMode() const override { return pageMode; }
    // Records the mode and also makes it the page mode, as StorePageMode does.
    void DoingService(uint8_t mode) override
    {
        serviceCalls.push_back(mode);
        pageMode = mode;
    }
    void StorePageMode(uint8_t mode) override { pageMode = mode; }
    int ShownPage() const override { return shownPage; }
    void ShowPage(int page) override { shownPage = page; }
    IModeView& View() override { return view; }

    TDeviceModel* DeviceModel() override { return model; }
    bool ControllerLinkUp() override { return model && model->ControllerLinkHealthy(); }
    void SetChannelConfig(int channel, int code) override { channels.push_back({channel, code}); }

    // board indexes fixed three-element arrays, so it must be 0, 1 or 2.
    bool LoadControllerSettings(int board) override
    {
        loads.push_back(board);
        return loadable[board];
    }
    void ApplyControllerSettings(int board) override
    {
        applies.push_back(board);
        // A board's match becomes whatever applyMatches holds at the moment of the apply, so a
        // test can make a later apply fail or succeed.
        match[board] = applyMatches[board];
    }
    // Returns false with no model or no boards. When modeForReadiness gives a nonzero mode, only
    // the first board's match counts. In mode 0 every present board among 0 to 2 must match, so
    // with boards 0 and 2 present and match {true, false, false} it fails on board 2.
    bool AllControllerSettingsApplied() override
    {
        if (!model || model->BoardCount() == 0)
            return false;
        if (modeForReadiness() != 0)
            return match[model->FirstBoard()];
        for (int b = 0; b < 3; ++b)
            if (model->BoardPresent(b) && !match[b])
                return false;
        return true;
    }
    bool SettingsMatch(int board) override { return match[board]; }
    void ClearSettingsMatch(int board) override { match[board] = false; }
    int ConfiguredMaximum(int board) override { return configuredMax[board]; }

    TMemIniFile* SettingsIni() override { return &ini; }
    void SaveSettingsIni() override
    {
        ++saves;
        ini.UpdateFile();
    }
    void BackupSettingsIni() override { ++backups; }
    std::string IniDirectory() override { return iniDir; }
    const TDisplayUnits& DisplayUnits() override { return units; }
    std::string ApplicationVersion() override { return "1.2.3"; }
    bool CalibrationListEmpty() override { return calibrationsEmpty; }

    TGpsSource* GpsSource() override { return gps; }
    void StartGps() override { ++gpsStarts; }
    uint8_t GpsCapabilityMask() override { return capability; }

    void EnableRunEventTimer(bool on) override { runEventTimer = on; }
    void EnableUpdateQuantities(bool on) override { updateQuantities = on; }
    void EnableCheckCan(bool on) override { checkCan = on; }

    void ShowControllerFailurePage() override { ++failurePages; }
    void ShowFailureText(const std::vector<std::string>& lines) override { failureText = lines; }
    void ReportError(const std::string& text) override { errors.push_back(text); }
    void ToggleLight(int light) override { ++lightToggles[light]; }
    // Records the title and runs whileEditing before answering; with no editAnswer the entry
    // counts as cancelled and v is left unchanged.
    bool EditValue(const std::string& title, double& v) override
    {
        editTitles.push_back(title);
        // The window's timers and run events go on while the entry is open.
        if (whileEditing)
            whileEditing();
        if (!editAnswer)
            return false;
        v = *editAnswer;
        return true;
    }
    void DebugLine(const std::string& text) override { debug.push_back(text); }
    void ShutDownClick() override { ++shutDowns; }
    void SetScreenBrightness(int v) override { brightness = v; }

    // Matches whole lines only; a line that merely contains the text does not count.
    bool Debugged(const std::string& line) const
    {
        for (const auto& d : debug)
            if (d == line)
                return true;
        return false;
    }

    // Stands for the controller's primary mode; ModeRig replaces it with the controller's own.
    std::function<int()> modeForReadiness = [] { return 1; };
    std::string iniDir;
    // Built from iniDir, which is declared, and so initialized, before it.
    TMemIniFile ini{iniDir + "/LastSelectedPreset.ini"};
    RecordingView view;
    TDeviceModel* model = nullptr;
    TGpsSource* gps = nullptr;
    TDisplayUnits units{1, 1, 1, 2, 1};
    uint8_t pageMode = 0;
    int shownPage = 4;
    uint8_t capability = 0x20;
    bool calibrationsEmpty = false;
    std::array<bool, 3> loadable{true, true, true};
    std::array<bool, 3> applyMatches{true, true, true};
    std::array<bool, 3> match{};
    std::array<int, 3> configuredMax{900, 900, 900};
    std::vector<int> loads, applies;
    std::vector<std::pair<int, int>> channels;
    std::vector<uint8_t> serviceCalls;
    std::vector<std::string> debug, errors, editTitles;
    std::vector<std::string> failureText;
    std::optional<double> editAnswer;
    std::function<void()> whileEditing;
    std::map<int, int> lightToggles;
    int saves = 0, backups = 0, gpsStarts = 0, failurePages = 0, shutDowns = 0, brightness = 255;
    bool runEventTimer = false, updateQuantities = false, checkCan = true;
};

// The window's pieces around one controller.
class ModeRig {
public:
    ModeRig()
    {
        TGPSClock::Install(clock);
        clock.SetStepPerReadUs(1);
        // Each pump of a wait moves the fake clock 1 ms on, so waits that pump through TGPSClock
        // see time pass.
        TGPSClock::SetPumpHook([this] {
            clock.AdvanceMs(1);
            return false;
        });
        link.kind = 1;
        model.SetControllerLink(&link);
        host.model = &model;
        host.modeForReadiness = [this] { return controller.PrimaryMode(); };
    }
    ~ModeRig()
    {
        // The hook captures this rig's clock, so it is removed before the clock is uninstalled.
        TGPSClock::SetPumpHook(nullptr);
        TGPSClock::Uninstall();
    }
    ModeRig(const ModeRig&) = delete;
    ModeRig& operator=(const ModeRig&) = delete;

    // "Status: " of a board.
    void Status(int board, uint16_t position, bool underCanControl, bool armed, bool pilot = false,
                uint8_t timerMode = 0, uint8_t timeDelay = 0)
    {
        // Position goes little-endian into the first two bytes, so 900 becomes 132, 3; armed sets
        // bit 0x40 of the last byte.
        model.DecodeControllerFrame(Report(0x03, board,
                                           {uint8_t(position), uint8_t(position >> 8), timerMode, timeDelay,
                                            uint8_t(underCanControl), uint8_t(pilot), 0,
                                            uint8_t(armed ? 0x40 : 0)}));
    }
    // "Config: " and "PMW Status: " so that the settings count as reported.
    void Settings(int board, uint16_t maximum, uint16_t minimum)
    {
        // Maximum and minimum go in as little-endian pairs, so 120 becomes 120, 0.
        model.DecodeControllerFrame(Report(
            0x04, board, {uint8_t(maximum), uint8_t(maximum >> 8), uint8_t(minimum), uint8_t(minimum >> 8), 5, 40, 0, 0}));
        model.DecodeControllerFrame(Report(0x07, board, {100, 0, 50, 1, 80, 95, 0, 0}));
    }
    // A board with its closed positions: sealed 120, dry zero 150, maximum 900.
    void Board(int board, uint16_t maximum = 900)
    {
        // The board reports position 120, not under CAN control and not armed, with minimum 120
        // matching its zero position.
        Status(board, 120, false, false);
        Settings(board, maximum, 120);
        model.SetZeroPosition(board, 120);
        model.SetDryZeroPosition(board, 150);
    }

    FakeTimeSource clock;
    TempDir home;
    // Runs the copy during member initialization, after home exists and before host builds its
    // settings INI from the folder.
    bool factoryCopied = (CopyFactoryConfig(home.Path()), true);
    FakeControllerLink link;
    TDeviceModel model;
    FakeModeHost host{home.Path()};
    TTankFigures tank;
    int areaAccounted = 0;
    // Declared last, so the host, model and tank that it and its hooks use are constructed first.
    TModeController controller{host, Hooks()};

private:
    TModeHooks Hooks()
    {
        TModeHooks h;
        // Returns tank as it is at each call, so a test can change the figures between steps;
        // accountArea only counts calls.
        h.tankFigures = [this] { return tank; };
        h.accountArea = [this](double) { ++areaAccounted; };
        return h;
    }
};

} // namespace orv::test
