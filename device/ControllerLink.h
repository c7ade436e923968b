#pragma once
#include "link/CanRecord.h"

#include <cstdint>

namespace orv {

// What the device model needs of the link in use: its kind and health, the
// three ways of sending a frame, and the received CAN queue.
class IControllerLink {
public:
    virtual ~IControllerLink() = default;
    virtual int LinkKind() const = 0;
    virtual int PortNumber() const = 0;
    virtual bool LinkHealthy() = 0;
    virtual void SendGpioCanFrame(int channel, const TCanRecord& record) = 0;
    virtual void SendAdapterFrame(const TCanRecord& record) = 0;
    virtual void SendSerialFrame(uint8_t code, uint32_t dataLow, uint32_t dataHigh) = 0;
    // Takes the oldest record received on a CAN channel; false when none waits.
    virtual bool PopCanFrame(int channel, TCanRecord& record) = 0;
    // Marks the ping of the link's own kind as failed (a decoding error).
    virtual void MarkPingFailed() = 0;
    // Configures a serial channel 1..4 of the GPIO board.
    virtual void SetChannelConfig(int channel, int code) = 0;

    // The GPIO board's digital outputs (output 0 holds the boards' pilot
    // switch on while it is an output driven low). Only a GPIO board link
    // has them: every other link refuses with false and sends nothing.
    // A direction bit of 1 makes the bit an output.
    virtual bool SetGpioDirections(uint8_t /*outputs*/) { return false; }
    // Drives the given bits high; 0 bits are left as they are.
    virtual bool SetGpioBits(uint8_t /*bits*/) { return false; }
    // Drives the given bits low; `flag` is the board's option bit 0.
    virtual bool ClearGpioBits(uint8_t /*bits*/, uint8_t /*flag*/) { return false; }
};

} // namespace orv
