/*
 * Decodes $ORV sentences into a shared block, records which values were negative, and publishes
 * their magnitudes to the guidance channels. The decoder is built over a two-row sentence table
 * checked by the NMEA checksum. RegisterOrvFields maps fields 1 to 7 of the sentence onto the
 * block. After the base class has filled the block, OnDecoded checks the ranges, rewrites each
 * value as its magnitude, stores the sign bits and sets the remote channels, then calls the base,
 * which fires OnDecode.
 */
#include "nav/OrvDecoding.h"

#include "nav/NmeaChecksum.h"
#include "store/Log.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace orv {

namespace {

// "$ORV2" also starts with "$ORV", so it is taken as id 0.
constexpr TSentenceDef kOrvSentences[] = {
    {"$ORV", '*', ',', NmeaChecksumOk},
    {"$ORV2", '*', ',', NmeaChecksumOk},
};

constexpr int64_t kMaxWord = 65535;

// Makes a field positive and records in flags whether it was negative.
int64_t Unsigned(int64_t value, uint8_t& flags, int bit)
{
    // Works in int64_t, so negating the smallest int32_t cannot overflow.
    if (value >= 0)
        return value;
    flags |= static_cast<uint8_t>(1u << bit);
    return -value;
}

float Unsigned(float value, uint8_t& flags, int bit)
{
    // Negative zero is not below zero, so it sets no flag.
    if (value < 0)
        flags |= static_cast<uint8_t>(1u << bit);
    return std::fabs(value);
}

} // namespace

std::span<const TSentenceDef> OrvDecoding::Table()
{
    return kOrvSentences;
}

OrvDecoding::OrvDecoding(TGPSFix& fix, TOrvBlock& block, uint8_t& signFlags, TGuidanceChannels& channels)
    : TMsgDecoding("AutoCal", Table()), fBlock(block), fSignFlags(signFlags), fChannels(channels)
{
    SetFix(&fix);
}

void OrvDecoding::RegisterOrvFields()
{
    AddField(kOrv, fBlock.runState, fkInteger, 1);
    AddField(kOrv, fBlock.channel1, fkLongInt, 2);
    AddField(kOrv, fBlock.gateStatus, fkInteger, 3);
    AddField(kOrv, fBlock.appRate, fkSingle, 4);
    AddField(kOrv, fBlock.swathWidth, fkSingle, 5);
    AddField(kOrv, fBlock.speed, fkSingle, 6);
    AddField(kOrv, fBlock.channel6, fkSingle, 7);
}

bool OrvDecoding::Match(std::string_view line)
{
    const bool matched = TMsgDecoding::Match(line);
    // Keeps the id chosen by the base Match.
    fStoredId = CurrentMessageId();
    return matched;
}

bool OrvDecoding::OnDecoded()
{
    // Sentence types other than $ORV get no post-processing.
    if (CurrentMessageId() != kOrv)
        return TMsgDecoding::OnDecoded();
    // Bits 0 to 6 mark runState, channel1, gateStatus, appRate, swathWidth, speed and channel6 in
    // that order: a negative speed alone gives 0x20.
    uint8_t flags = 0;
    const int64_t runState = Unsigned(static_cast<int64_t>(fBlock.runState), flags, 0);
    const int64_t channel1 = Unsigned(static_cast<int64_t>(fBlock.channel1), flags, 1);
    const int64_t gateStatus = Unsigned(static_cast<int64_t>(fBlock.gateStatus), flags, 2);
    // The 16-bit channels cannot hold more: such a sentence is refused whole
    // rather than half taken, and the lines around it are still read.
    if (channel1 > kMaxWord || gateStatus > kMaxWord) {
        // On refusal the block still holds the signed values as decoded, while the sign flags and
        // channels keep their previous state. For example, a channel1 of -70000 gives a magnitude
        // of 70000, which is above 65535.
        Log("Decoding Error: %s", "$ORV field out of range for a 16-bit channel");
        SetRefusal("field out of range for a 16-bit channel");
        return false;
    }
    // runState has no 16-bit limit, but the magnitude of INT32_MIN is 2147483648, so it is capped
    // at INT32_MAX.
    fBlock.runState = static_cast<int32_t>(std::min<int64_t>(runState, INT32_MAX));
    fBlock.channel1 = static_cast<int32_t>(channel1);
    fBlock.gateStatus = static_cast<int32_t>(gateStatus);
    fBlock.appRate = Unsigned(fBlock.appRate, flags, 3);
    fBlock.swathWidth = Unsigned(fBlock.swathWidth, flags, 4);
    fBlock.speed = Unsigned(fBlock.speed, flags, 5);
    fBlock.channel6 = Unsigned(fBlock.channel6, flags, 6);
    fSignFlags = flags;

    // Only the low byte of runState reaches its channel: 300 is sent as 44.
    fChannels.SetRemote(gchRunState, static_cast<double>(runState & 0xFF));
    fChannels.SetRemote(gchChannel1, static_cast<double>(channel1));
    fChannels.SetRemote(gchGateStatus, static_cast<double>(gateStatus));
    fChannels.SetRemote(gchAppRate, fBlock.appRate);
    fChannels.SetRemote(gchSwathWidth, fBlock.swathWidth);
    fChannels.SetRemote(gchSpeed, fBlock.speed);
    fChannels.SetRemote(gchChannel6, fBlock.channel6);
    return TMsgDecoding::OnDecoded();
}

} // namespace orv
