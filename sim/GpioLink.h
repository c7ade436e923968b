#pragma once
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "sim/SerialInstruments.h"
#include "sim/SimLink.h"

namespace orv::sim {

// The GPIO board: binary frames F9 code len checksum data... 9F, a DIP-switch
// read, GPIO bits, four serial channels and two CAN channels (the controller
// boards sit on channel 1).
class TGpioLink : public TSimLink {
public:
    // The CAN bit-rate code the boards run at; frames on a channel set to any
    // other rate never reach them.
    static constexpr uint8_t kBoardsRateCode = 6;
    static constexpr uint16_t kHardwareId = 0x0102;
    static constexpr uint16_t kDipSwitches = 0x0000;
    static constexpr uint8_t kBoardRevision = 3;

    TGpioLink(TSimBus& bus, TSimLog& log, TLinkPort port);

    TLinkKind Kind() const override { return TLinkKind::Gpio; }
    void Receive(std::string_view bytes) override;
    void Reset() override;
    bool ChannelInput(int channel, const std::string& bytes, std::string& error) override;
    std::string State() const override;
    // What the application wrote to the serial channels, as a data logger reads it.
    TLoggerDecoder& Logger() { return fLogger; }
    // The `gpio` command: the outputs as the application left them, and the
    // bit commands it sent ("history", oldest first; "clear" forgets them).
    std::string Command(const std::vector<std::string>& args);

protected:
    bool CarriesBoardFrames() const override;
    void SendFromBus(const TSimCanFrame& frame) override;

public:

    // A complete frame as the board sends it.
    static std::string Frame(uint8_t code, const std::string& data);

private:
    using THandler = void (TGpioLink::*)(uint8_t code, const std::string& data);
    struct TMessage {
        uint8_t First, Last;  // code range
        const char* Name;
        THandler Handler;
    };
    static const TMessage kMessages[];

    void OnFrame(uint8_t code, const std::string& data);
    void SendFrame(uint8_t code, const std::string& data, const std::string& meaning);
    void OnDipRequest(uint8_t code, const std::string& data);
    void OnDirections(uint8_t code, const std::string& data);
    void OnSetBits(uint8_t code, const std::string& data);
    void OnClearBits(uint8_t code, const std::string& data);
    void OnChannelData(uint8_t code, const std::string& data);
    void OnCanData(uint8_t code, const std::string& data);
    void OnChannelConfig(uint8_t code, const std::string& data);
    void OnCanConfig(uint8_t code, const std::string& data);
    // Output 0, set as an output and cleared, holds the boards' pilot switch on.
    void WireOutputZero();
    void Remember(const std::string& command);
    std::string OutputZeroText() const;

    std::string fBuffer;
    uint8_t fDirections = 0xFF;
    uint8_t fOutputs = 0;
    uint8_t fStatus2 = 0;
    // Output 0 was cleared by the application (and not set again since).
    bool fOutputZeroLow = false;
    uint8_t fChannelConfig[4] = {};
    uint8_t fCanRate[2] = {};
    // Serial channel configurations received over the whole run.
    int fChannelConfigsReceived = 0;
    TLoggerDecoder fLogger;
    // The bit commands received ("dir:01", "set:01/00", "clear:01/00"),
    // the last kHistory of them.
    static constexpr size_t kHistory = 64;
    std::deque<std::string> fHistory;
};

} // namespace orv::sim
