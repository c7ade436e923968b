#pragma once
#include "setup/GateTableHost.h"

#include <array>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace orv {

// "Match Manual Dial": for a gate with a mechanical dial, the installer
// opens the gate, reads the dial and picks that value; the predicted opening
// distance of the gate's present opening is kept for it. Saved, the dial
// values with a distance become the mode's dial-to-opening table in
// "DialToOpening.ini", which the calculated quantities read at once.
class TDialMatching {
public:
    static constexpr int kDials = 20;
    // The reader ignores a table of fewer lines, so none is saved.
    static constexpr int kMinimumEntries = 5;

    explicit TDialMatching(TGateTableHost& host);

    // Dial value of a combo entry: 0, 5, ... 95.
    static double DialValue(int index) { return index * 5.0; }
    // The distance matched to each dial value, metres; below 0 when not set.
    const std::array<double, kDials>& Distances() const { return fDistances; }
    int SetCount() const;

    // The page is shown, or left: the working table starts again empty.
    void Reset();
    // "Set Matching Percent to:" for the dial value at `index`.
    void SetMatching(int index);
    // "Save Dial Changes": true when the table was written (the page then
    // goes back to the mode selection); otherwise the installer was told
    // why and the entries are kept.
    bool Save();

    // The keys and values of a section: dial "%.1f", distance "%.4f" in cm
    // (centimetres) or inches, entries without a distance left out.
    static std::vector<std::pair<std::string, std::string>> SectionLines(const std::array<double, kDials>& distances,
                                                                          bool centimetres);

private:
    void Tell(const std::string& text);

    TGateTableHost& fHost;
    std::array<double, kDials> fDistances{};
};

} // namespace orv
