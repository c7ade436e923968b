#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "nav/GPSClock.h"

namespace orv {

class TCalculatedQuantities;

// Quantity the probe and the logger use while the probe says nothing useful.
constexpr int kProbeUnknown = 9999;

// One reading of the tank level probe: a record is the 8 characters after a
// "*"; characters 2-5 the quantity, 6 "1" on the ground, 8 the unit ("0" or
// "1" US gallons, otherwise litres) and the marker ("0" or "2" green).
struct TProbeReading {
    int litres = kProbeUnknown;
    bool onGround = false;
    bool markerGreen = false;
};

// The last complete record in `text` (records separated by "*", CR or LF);
// a record whose quantity is not four digits is skipped and the one before it
// taken. Gallons are turned into litres.
std::optional<TProbeReading> LastProbeRecord(std::string_view text);

// Gathers the probe's bytes across reads: a record cut between two reads of
// the channel is joined with its end instead of being lost.
class TProbeReader {
public:
    std::optional<TProbeReading> Feed(std::string_view bytes);

private:
    std::string fTail;
};

// Whether the tank is in a dropping or stopping state (the logger's flag).
bool MovingTankState(uint8_t state);

// The load of one split part: the split reference shared by the parts of
// halves, thirds or quarters, the whole reference otherwise.
double SplitPartLoad(double reference, uint8_t splitType);

// "\nA" flag, L (2 digits), P (4), V (4), "\r". Each field is held in
// 0..65535, so a figure out of range (an overfull tank, a negative rest)
// still makes a record instead of stopping the logger.
std::string LoggerRecord(bool flag, double coverageLevel, double partLoad, double quantity);

// The probe and the data logger as the "Nominal" service runs them, every
// 10 ms on the main thread: the probe read every 250 ms, unknown after
// 1500 ms without a record, a logger record every second and at once when a
// drop starts or ends (the end also goes to channel 1).
struct TProbeLoggerIO {
    std::function<TCalculatedQuantities*()> quantities;
    // GPIO board serial channels; false when there is no link.
    std::function<bool()> haveLink;
    std::function<int(int channel)> bytesAvailable;
    std::function<int(uint8_t* dest, int count, int channel)> readChannel;
    std::function<int(const uint8_t* src, int count, int channel)> writeChannel;
    // 1..4, 0 = no data logger.
    std::function<int()> loggerChannel;
    std::function<uint8_t()> splitType;
    std::function<double()> splitReference;
    std::function<void()> probeActivity;
    std::function<void()> loggerActivity;
    std::function<void()> showProbe;
};

class TProbeLogger {
public:
    static constexpr int kProbeChannel = 2;
    static constexpr int kEndOfDropChannel = 1;
    static constexpr int64_t kProbeReadMs = 250;
    static constexpr int64_t kProbeSilentMs = 1500;
    static constexpr int64_t kLoggerRepeatMs = 1000;

    explicit TProbeLogger(TProbeLoggerIO io);

    void Service();
    void ReadProbe();
    void SendLoggerRecord();

    bool OnGround() const { return fOnGround; }
    bool MarkerGreen() const { return fMarkerGreen; }

private:
    void Write(const std::string& record, int channel);

    TProbeLoggerIO fIo;
    TProbeReader fReader;
    TDeadline fProbeTimer;
    TDeadline fLoggerTimer;
    int64_t fLastValidTicks = 0;
    bool fHadValid = false;
    bool fPreviousMoving = false;
    bool fOnGround = false;
    bool fMarkerGreen = false;
    TCalculatedQuantities* fSeenQuantities = nullptr;
};

} // namespace orv
