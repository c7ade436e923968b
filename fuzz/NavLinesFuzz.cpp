// The navigation port's receive buffer, line splitter and sentence decoders:
// bytes arrive in reads of a size the first input byte chooses, as from the
// serial port, and go through the guidance link with the program's own field
// registrations. A second decoder with a field of every kind covers the
// conversions the guidance link does not register.
#include "nav/MsgDecoding.h"
#include "nav/NmeaChecksum.h"
#include "nav/PeloCom.h"
#include "platform/SerialPort.h"

#include <cstdint>
#include <string>

namespace {

constexpr orv::TSentenceDef kEveryKindTable[] = {
    {"$", '*', ',', orv::NmeaChecksumOk},
    {"#  X", ' ', ';', nullptr},
};

struct EveryKind {
    uint8_t boolean = 0, byte = 0, hexByte = 0;
    char ch = 0;
    std::string text, counted;
    int32_t integer = 0, longInt = 0, hexInt = 0, hexWord = 0;
    double real = 0;
    float single = 0;
    std::string textDefault = "default";

    void Register(orv::TMsgDecoding& d, int id)
    {
        d.AddField(id, boolean, orv::fkBoolean, 1);
        d.AddField(id, ch, orv::fkChar, 2);
        d.AddField(id, text, orv::fkText, 3, 12, &textDefault);
        d.AddField(id, counted, orv::fkCountedText, 4);
        d.AddField(id, integer, orv::fkInteger, 5);
        d.AddField(id, byte, orv::fkByte, 6);
        d.AddField(id, longInt, orv::fkLongInt, 7);
        d.AddField(id, hexInt, orv::fkHexInteger, 8);
        d.AddField(id, hexWord, orv::fkHexWord, 9);
        d.AddField(id, hexByte, orv::fkHexByte, 10);
        d.AddField(id, real, orv::fkDouble, 11);
        d.AddField(id, single, orv::fkSingle, 200);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const size_t chunk = 1 + static_cast<size_t>(data[0]) * 4;
    const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);

    orv::TPeloCom link(orv::DefaultSerialLibrary());
    link.InitLink();
    link.SetMitigation(orv::gchSpeed, 1);
    link.SetRemoteTimeout(orv::gchSpeed, 3000);
    for (size_t at = 0; at < input.size(); at += chunk) {
        link.FeedBuffer(input.substr(at, chunk));
        link.ProcessBuffer();
        (void)link.GetSpeed();
    }

    orv::TMsgDecoding generic("fuzz", kEveryKindTable);
    EveryKind a, b;
    a.Register(generic, 0);
    b.Register(generic, 1);
    size_t start = 0;
    for (size_t i = 0; i <= input.size(); ++i) {
        if (i < input.size() && input[i] != '\n')
            continue;
        const std::string_view line = input.substr(start, i - start);
        if (generic.Match(line))
            generic.Decode(line);
        start = i + 1;
    }
    return 0;
}
