/*
 * Keeps, for each dial value, the opening distance predicted from the gate's present digital
 * opening. It then writes the set entries as the mode's section of DialToOpening.ini. SetMatching
 * fills a slot only when the pilot switch is reported and the calculated quantities accept the
 * percent. Save refuses too few entries, rewrites the section, reloads the dial table when the
 * mode matches and clears the working table.
 */
#include "setup/DialMatching.h"

#include "control/CalculatedQuantities.h"
#include "device/DeviceModel.h"
#include "store/Format.h"
#include "store/IniFile.h"
#include "store/IniPaths.h"
#include "store/Log.h"

#include <cmath>
#include <exception>

namespace orv {

TDialMatching::TDialMatching(TGateTableHost& host) : fHost(host)
{
    Reset();
}

void TDialMatching::Reset()
{
    // -1 marks every slot unset; SetCount counts only slots at or above 0.
    fDistances.fill(-1.0);
}

int TDialMatching::SetCount() const
{
    int n = 0;
    for (double d : fDistances)
        n += d >= 0 ? 1 : 0;
    return n;
}

void TDialMatching::Tell(const std::string& text)
{
    if (fHost.message)
        fHost.message(text);
}

void TDialMatching::SetMatching(int index)
{
    if (index < 0 || index >= kDials)
        return;
    TDeviceModel* model = fHost.deviceModel ? fHost.deviceModel() : nullptr;
    const int board = model ? model->FirstBoard() : 0;
    // The board falls back to 0 without a model, but that case returns here anyway.
    if (!model || !model->PilotSwitchReported(board)) {
        Tell("The Gate Switch must be activated before and while this switch is pressed");
        return;
    }
    TCalculatedQuantities* q = fHost.quantities ? fHost.quantities() : nullptr;
    const double percent = fHost.openingPercent ? fHost.openingPercent(board) : 0;
    if (!q || !q->SetOpeningFromDigital(percent)) {
        Tell("The \"Percent opening vs Opening Distance\" hasn't been set yet");
        return;
    }
    const double distance = q->OpeningDistance();
    // A gate below its closed position predicts a negative opening, which
    // the file cannot keep: it is a closed gate.
    fDistances[size_t(index)] = std::isfinite(distance) && distance > 0 ? distance : 0.0;
}

std::vector<std::pair<std::string, std::string>> TDialMatching::SectionLines(
    const std::array<double, kDials>& distances, bool centimetres)
{
    std::vector<std::pair<std::string, std::string>> lines;
    for (int i = 0; i < kDials; ++i) {
        const double metres = distances[size_t(i)];
        // This test also skips NaN, which a plain "metres < 0" would let through.
        if (!(metres >= 0))
            continue;
        // Index 3 and 0.5 m give "15.0" and "50.0000" in centimetres, or "19.6850" in inches.
        lines.emplace_back(Format("%.1f", DialValue(i)), Format("%.4f", centimetres ? metres * 100 : metres / 0.0254));
    }
    return lines;
}

bool TDialMatching::Save()
{
    if (SetCount() < kMinimumEntries) {
        Tell("There are too few entries to set a meaningful table");
        return false;
    }
    // The mode is 1 when the host gives no callback.
    const int mode = fHost.primaryMode ? fHost.primaryMode() : 1;
    const std::string dir = fHost.iniDirectory ? fHost.iniDirectory() : std::string();
    const std::string section = Format("DialToOpening_%d", mode);
    try {
        TMemIniFile file(PathJoin(dir, {}, "DialToOpening.ini"));
        // LENGTH UNITS 1 selects centimetres; any other value means inches.
        const bool cm = file.ReadInteger("CONSTANTS", "LENGTH UNITS", 0) == 1;
        // The section is erased first, so a dial value no longer set leaves no old line behind.
        file.EraseSection(section);
        for (const auto& [key, value] : SectionLines(fDistances, cm))
            file.WriteString(section, key, value);
        file.UpdateFile();
    } catch (const std::exception& e) {
        Log("Dial table not saved: %s", e.what());
        Tell(std::string("The dial table was NOT saved: ") + e.what() +
             ".\r\nThe matched dial values are kept; press \"Save Dial Changes\" to try again.");
        return false;
    }
    Log("Dial table saved: %d entries in [%s]", SetCount(), section);
    // The mode's quantities read the new table now, not at the next mode change.
    TCalculatedQuantities* q = fHost.quantities ? fHost.quantities() : nullptr;
    if (q && q->PrimaryMode() == mode)
        q->Calibration().LoadDial();
    // The entries are cleared only after a successful write; every failure above keeps them.
    Reset();
    return true;
}

} // namespace orv
