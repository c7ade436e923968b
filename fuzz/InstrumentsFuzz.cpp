// What the level probe and the loader's scale send, cut at the first byte:
// the first part goes to the probe reader in pieces, all of it to the scale's
// record parser and its source list. Neither may crash or lose its bounds.
#include "control/ProbeLogger.h"
#include "nav/LoadRiteCom.h"

#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view all(reinterpret_cast<const char*>(data), size);
    const size_t cut = size ? data[0] % (size + 1) : 0;
    orv::TProbeReader probe;
    for (size_t at = 0; at < cut; at += 7)
        if (auto r = probe.Feed(all.substr(at, std::min<size_t>(7, cut - at))))
            if (r->litres < 0 || r->litres > 40000)
                std::abort();
    orv::TLoadRiteParser parser;
    orv::TScaleSources sources;
    sources.Add("AB123");
    for (size_t at = 0; at < size; at += 13) {
        const auto res = parser.Feed(all.substr(at, 13));
        for (const auto& c : res.commits) {
            if (!(c.weight > 0))
                std::abort();
            sources.Commit(c.name, c.weight, "AB123");
        }
    }
    (void)orv::LoggerRecord(true, all.size(), -1e300, 1e300);
    return 0;
}
