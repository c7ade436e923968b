/*
 * Reads the tank level probe and feeds the data logger over the board's serial channels. Service,
 * called repeatedly, reads the probe each time its 250 ms deadline lapses. ReadProbe pulls the
 * waiting bytes, and TProbeReader joins them with any record cut off in the last read. The newest
 * valid record sets the quantities' probe figure, which becomes unknown after a silence.
 * SendLoggerRecord writes when the tank's moving flag changes or its one-second deadline has run
 * out. A different quantities object resets the remembered probe state.
 */
#include "control/ProbeLogger.h"

#include "control/CalculatedQuantities.h"
#include "control/FiregateModel.h"
#include "control/TankLogic.h"
#include "nav/TokenList.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace orv {

namespace {

constexpr double kUsGallonsPerLitre = 0.264172051;
constexpr size_t kRecordLength = 8;
// More than a record and its mark: what is kept of a cut record.
constexpr size_t kLongestTail = 2 * kRecordLength;

// Only r[1..4], r[5] and r[7] are read. Gallons are converted and rounded to nearest: 100 gives
// 100 / 0.264172051 ≈ 378.5, stored as 379 litres.
std::optional<TProbeReading> ParseRecord(std::string_view r)
{
    if (r.size() != kRecordLength)
        return std::nullopt;
    int q = 0;
    // Digits only: a sign or a blank is a damaged record, not a quantity.
    for (size_t i = 1; i <= 4; ++i) {
        if (r[i] < '0' || r[i] > '9')
            return std::nullopt;
        q = q * 10 + (r[i] - '0');
    }
    TProbeReading p;
    const char unit = r[7];
    p.markerGreen = unit == '0' || unit == '2';
    p.onGround = r[5] == '1';
    p.litres = unit == '0' || unit == '1' ? static_cast<int>(std::nearbyint(q / kUsGallonsPerLitre)) : q;
    return p;
}

// NaN, zero and negatives give 0 and anything above 65535 gives 65535. For example, 70000 becomes
// 65535; fractions round to nearest.
uint16_t Field(double v)
{
    if (!(v > 0))
        return 0;
    return static_cast<uint16_t>(std::nearbyint(std::min(v, 65535.0)));
}

} // namespace

std::optional<TProbeReading> LastProbeRecord(std::string_view text)
{
    std::vector<char> buffer(text.begin(), text.end());
    TTokenList tokens;
    tokens.SetDelimiters("*\r\n");
    tokens.Tokenize(buffer.data(), buffer.size());
    // Walks back from the newest token so the latest intact record wins; a "*" whose following
    // token fails to parse is passed over for an earlier one.
    for (size_t i = tokens.Count(); i-- > 0;) {
        if (tokens.TokenText(i) != "*" || i + 1 >= tokens.Count())
            continue;
        if (auto p = ParseRecord(tokens.TokenText(i + 1)))
            return p;
    }
    return std::nullopt;
}

std::optional<TProbeReading> TProbeReader::Feed(std::string_view bytes)
{
    std::string text = fTail;
    text.append(bytes);
    fTail.clear();
    // A "*" with fewer than eight characters after it and nothing ending them
    // is a record still on its way.
    const size_t star = text.rfind('*');
    if (star != std::string::npos) {
        const std::string_view after = std::string_view(text).substr(star + 1);
        if (after.size() < kRecordLength && after.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos
            && text.size() - star <= kLongestTail)
            fTail = text.substr(star);
    }
    // The cut part at the end fails ParseRecord now, because its length is wrong. The newest
    // earlier record is returned instead, and the cut one is parsed whole on the next call, once
    // fTail is joined with the rest of it.
    return LastProbeRecord(text);
}

// Values divisible by three are excluded, so a state between drop parts reports not moving.
bool MovingTankState(uint8_t state)
{
    return state >= tks_dropping_SplitZero && state <= tks_stopping_SplitMore && state % 3 != 0;
}

// For example, reference 900 split in thirds gives 300; a custom split and no split both give the
// whole reference.
double SplitPartLoad(double reference, uint8_t splitType)
{
    switch (splitType) {
    case split_half:
        return reference / 2;
    case split_thirds:
        return reference / 3;
    case split_quarters:
        return reference / 4;
    default:
        return reference;
    }
}

// Flag on, level 3.4, part 300 and quantity 1234.6 give "\nA13403001235\r".
std::string LoggerRecord(bool flag, double coverageLevel, double partLoad, double quantity)
{
    char text[40];
    std::snprintf(text, sizeof text, "\nA%1u%02u%04u%04u\r", flag ? 1u : 0u, unsigned{Field(coverageLevel * 10)},
                  unsigned{Field(partLoad)}, unsigned{Field(quantity)});
    return text;
}

TProbeLogger::TProbeLogger(TProbeLoggerIO io)
    : fIo(std::move(io))
{
}

void TProbeLogger::Service()
{
    TCalculatedQuantities* q = fIo.quantities ? fIo.quantities() : nullptr;
    if (q != fSeenQuantities) {
        // New quantities start with an unknown probe.
        fSeenQuantities = q;
        fHadValid = false;
        fOnGround = false;
        fMarkerGreen = false;
    }
    auto& clock = TGPSClock::Instance();
    // The deadline is set again before reading, so the 250 ms period does not drift with the
    // read's duration.
    if (q && !clock.DeadlineRunning(fProbeTimer)) {
        clock.SetDeadline(kProbeReadMs, fProbeTimer);
        ReadProbe();
        // The figure is unknown before the first valid record, and again once none has come for
        // 1500 ms.
        if (!fHadValid || clock.ElapsedMs(fLastValidTicks) > kProbeSilentMs)
            q->SetProbeQuantity(kProbeUnknown);
        if (fIo.showProbe)
            fIo.showProbe();
    }
    SendLoggerRecord();
}

void TProbeLogger::ReadProbe()
{
    TCalculatedQuantities* q = fIo.quantities ? fIo.quantities() : nullptr;
    if (!q || !fIo.haveLink || !fIo.haveLink())
        return;
    const int n = fIo.bytesAvailable(kProbeChannel);
    if (n <= 0)
        return;
    // At most 4096 bytes are taken per call; the rest stays on the channel for later reads.
    std::string bytes(static_cast<size_t>(std::min(n, 4096)), '\0');
    const int got = fIo.readChannel(reinterpret_cast<uint8_t*>(bytes.data()), static_cast<int>(bytes.size()),
                                    kProbeChannel);
    if (got <= 0)
        return;
    bytes.resize(static_cast<size_t>(got));
    const auto reading = fReader.Feed(bytes);
    if (!reading)
        return;
    if (fIo.probeActivity)
        fIo.probeActivity();
    fMarkerGreen = reading->markerGreen;
    fOnGround = reading->onGround;
    q->SetProbeQuantity(static_cast<float>(reading->litres));
    fLastValidTicks = TGPSClock::Instance().Ticks();
    fHadValid = true;
}

void TProbeLogger::Write(const std::string& record, int channel)
{
    fIo.writeChannel(reinterpret_cast<const uint8_t*>(record.data()), static_cast<int>(record.size()), channel);
}

void TProbeLogger::SendLoggerRecord()
{
    TCalculatedQuantities* q = fIo.quantities ? fIo.quantities() : nullptr;
    const int channel = fIo.loggerChannel ? fIo.loggerChannel() : 0;
    if (!q || !fIo.haveLink || !fIo.haveLink() || channel < 1 || channel > 4)
        return;
    const bool moving = MovingTankState(q->TankState());
    auto& clock = TGPSClock::Instance();
    if (moving == fPreviousMoving && clock.DeadlineRunning(fLoggerTimer))
        return;
    // A change restarts the second as well, so it is not followed at once by
    // a copy of the same record.
    clock.SetDeadline(kLoggerRepeatMs, fLoggerTimer);
    const bool wasMoving = fPreviousMoving;
    // Taken before anything is written: a failed write must not leave a
    // drop's end to be reported again on every tick.
    fPreviousMoving = moving;
    if (fIo.loggerActivity)
        fIo.loggerActivity();
    const double level = q->CoverageLevel();
    const double part = SplitPartLoad(fIo.splitReference ? fIo.splitReference() : 0,
                                      fIo.splitType ? fIo.splitType() : split_none);
    const double remaining = q->TankRemaining();
    // At the end of a drop, an extra record flagged on and carrying the computed remaining
    // quantity goes to channel 1 before the regular one.
    if (wasMoving && !moving)
        Write(LoggerRecord(true, level, part, remaining), kEndOfDropChannel);
    // While moving, the record carries the computed remaining quantity; otherwise it carries the
    // probe reading, 9999 while the probe is unknown.
    Write(LoggerRecord(moving, level, part, moving ? remaining : q->ProbeQuantity()), channel);
}

} // namespace orv
