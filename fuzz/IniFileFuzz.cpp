// The INI reader on any file content: every section, key and value read back
// in every type, the integrity stamp checked, and the text written again must
// read back to the same text (a save never changes what the file says).
#include "store/IniFile.h"
#include "store/IniStamp.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

const std::string& ScratchFile()
{
    static const std::string path = [] {
        const char* shm = "/dev/shm";
        const std::string dir = access(shm, W_OK) == 0 ? shm : "/tmp";
        return dir + "/orvane-fuzz-ini-" + std::to_string(getpid()) + ".ini";
    }();
    return path;
}

void WriteFile(const std::string& path, const void* data, size_t size)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        std::abort();
    if (size)
        std::fwrite(data, 1, size, f);
    std::fclose(f);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string& path = ScratchFile();
    WriteFile(path, data, size);
    std::string text;
    {
        orv::TMemIniFile ini(path);
        for (const auto& section : ini.ReadSections()) {
            for (const auto& key : ini.ReadSection(section)) {
                (void)ini.ReadString(section, key, "");
                (void)ini.ReadInteger(section, key, 0);
                (void)ini.ReadBool(section, key, false);
                (void)ini.ReadFloat(section, key, 0.0);
                (void)ini.ValueExists(section, key);
            }
            (void)ini.ReadSectionValues(section);
        }
        text = ini.ToText();
    }
    const std::string raw(reinterpret_cast<const char*>(data), size);
    (void)orv::CheckStamp(raw);
    (void)orv::WithoutStamp(raw);

    WriteFile(path, text.data(), text.size());
    orv::TMemIniFile again(path);
    if (again.ToText() != text) {
        std::fprintf(stderr, "INI text changed when read back:\n%s\n----\n%s\n", text.c_str(), again.ToText().c_str());
        std::abort();
    }
    std::remove(path.c_str());
    return 0;
}
