/*
 * Simulates the GPIO board on its serial link. Receive gathers bytes into frames and
 * resynchronises over garbage. OnFrame dispatches each frame by code range through kMessages to a
 * handler that updates the board's state and usually answers with a frame of the same code. Output
 * 0 is wired to every controller board's pilot switch through WireOutputZero. CAN records on
 * channel 1 reach the bus only while its rate code matches the boards', frames from the bus go
 * back out as channel 1 records, and serial channel data feeds the data logger.
 */
#include "sim/GpioLink.h"

#include "sim/BoardMessages.h"
#include "sim/HexText.h"

namespace orv::sim {

namespace {

constexpr uint8_t kStart = 0xF9;
constexpr uint8_t kEnd = 0x9F;
constexpr size_t kMaxBuffered = 8192;
constexpr uint32_t kRecordHeader = 0x80080000;
constexpr size_t kLongestChannelBlock = 250;

// The checksum is the byte sum of start, code and length, wrapping at 256, and does not cover the
// data bytes; for code 0x01 with no data it is 0xFA.
uint8_t Checksum(uint8_t code, uint8_t len)
{
    return uint8_t(kStart + code + len);
}

uint32_t Le32(const std::string& s, size_t at)
{
    return uint32_t(uint8_t(s[at])) | uint32_t(uint8_t(s[at + 1])) << 8 | uint32_t(uint8_t(s[at + 2])) << 16
        | uint32_t(uint8_t(s[at + 3])) << 24;
}

void PutLe32(std::string& s, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        s += char((v >> (8 * i)) & 0xFF);
}

} // namespace

// OnFrame searches these entries in order; codes within one range share a handler, which works out
// the channel from the code.
const TGpioLink::TMessage TGpioLink::kMessages[] = {
    {0x01, 0x01, "Returns Hardward ID and DIP", &TGpioLink::OnDipRequest},
    {0x02, 0x02, "Sets Direction of GPIO Bits", &TGpioLink::OnDirections},
    {0x03, 0x03, "Sets GPIO Bits, 1 for set 0 no action", &TGpioLink::OnSetBits},
    {0x04, 0x04, "Clears GPIO Bits, 1 for set 0 no action", &TGpioLink::OnClearBits},
    {0x11, 0x14, "Serial Port Data In/Out", &TGpioLink::OnChannelData},
    {0x21, 0x22, "Canport Data In/Out", &TGpioLink::OnCanData},
    {0x91, 0x94, "Serial Port Configuration", &TGpioLink::OnChannelConfig},
    {0xA1, 0xA2, "CanPort Configuration", &TGpioLink::OnCanConfig},
};

TGpioLink::TGpioLink(TSimBus& bus, TSimLog& log, TLinkPort port)
    : TSimLink(bus, log, std::move(port))
{
}

std::string TGpioLink::Frame(uint8_t code, const std::string& data)
{
    std::string f;
    f += char(kStart);
    f += char(code);
    f += char(uint8_t(data.size()));
    f += char(Checksum(code, uint8_t(data.size())));
    f += data;
    f += char(kEnd);
    return f;
}

void TGpioLink::Reset()
{
    // Clearing fOutputZeroLow before WireOutputZero releases the boards' pilot switch; the command
    // history and the count of channel configurations received are left as they were.
    fBuffer.clear();
    // The board is powered from its USB port: unplugged, it forgets how it
    // was set up and comes back as after power-up.
    fDirections = 0xFF;
    fOutputs = 0;
    fStatus2 = 0;
    fOutputZeroLow = false;
    WireOutputZero();
    for (auto& c : fChannelConfig)
        c = 0;
    for (auto& r : fCanRate)
        r = 0;
}

// Bytes before a start byte, and a start byte whose checksum or end byte does not match, are
// skipped one at a time, so a frame hidden behind a false start is still found. Skipped bytes are
// logged as one garbage entry before the next good frame, and an incomplete frame stops the scan
// and stays buffered for the next call.
void TGpioLink::Receive(std::string_view bytes)
{
    fBuffer.append(bytes);
    std::string skipped;
    size_t p = 0;
    while (p < fBuffer.size()) {
        const uint8_t b = uint8_t(fBuffer[p]);
        if (b != kStart) {
            skipped += fBuffer[p++];
            continue;
        }
        if (fBuffer.size() - p < 4)
            break;
        const uint8_t code = uint8_t(fBuffer[p + 1]);
        const uint8_t len = uint8_t(fBuffer[p + 2]);
        if (uint8_t(fBuffer[p + 3]) != Checksum(code, len)) {
            skipped += fBuffer[p++];
            continue;
        }
        // A whole frame is the four header bytes, len data bytes and the end byte: len + 5.
        if (fBuffer.size() - p < size_t(len) + 5)
            break;
        if (uint8_t(fBuffer[p + 4 + len]) != kEnd) {
            skipped += fBuffer[p++];
            continue;
        }
        if (!skipped.empty()) {
            Log("RX gpio garbage " + HexBytes(skipped));
            skipped.clear();
        }
        OnFrame(code, fBuffer.substr(p + 4, len));
        p += size_t(len) + 5;
    }
    if (!skipped.empty())
        Log("RX gpio garbage " + HexBytes(skipped));
    fBuffer.erase(0, p);
    if (fBuffer.size() > kMaxBuffered) {
        Log("RX gpio garbage " + std::to_string(fBuffer.size()) + " bytes of an unfinished frame dropped");
        fBuffer.clear();
    }
}

void TGpioLink::OnFrame(uint8_t code, const std::string& data)
{
    const std::string raw = HexBytes(Frame(code, data));
    for (const auto& m : kMessages) {
        if (code >= m.First && code <= m.Last) {
            std::string name = m.Name;
            // A range gets the code's position appended, so code 0x13 logs as "Serial Port Data
            // In/Out 3".
            if (m.First != m.Last)
                name += " " + std::to_string(code - m.First + 1);
            Log("RX gpio " + raw + " = " + name);
            (this->*m.Handler)(code, data);
            return;
        }
    }
    Log("RX gpio " + raw + " = unknown code 0x" + HexByte(code) + " (ignored)");
}

void TGpioLink::SendFrame(uint8_t code, const std::string& data, const std::string& meaning)
{
    const std::string frame = Frame(code, data);
    Transmit(frame, HexBytes(frame), meaning);
}

// Answers with five bytes: the hardware ID and the DIP switches, each high byte first, then the
// revision; any request data is ignored.
void TGpioLink::OnDipRequest(uint8_t code, const std::string& data)
{
    std::string reply;
    reply += char(kHardwareId >> 8);
    reply += char(kHardwareId & 0xFF);
    reply += char(kDipSwitches >> 8);
    reply += char(kDipSwitches & 0xFF);
    reply += char(kBoardRevision);
    SendFrame(code, reply, "DIP reply");
}

void TGpioLink::OnDirections(uint8_t code, const std::string& data)
{
    if (data.size() != 1) {
        Log("   (direction request with " + std::to_string(data.size()) + " data bytes, expected 1: ignored)");
        return;
    }
    // A set bit makes the line an output, which is how WireOutputZero and OutputZeroText read bit
    // 0.
    fDirections = uint8_t(data[0]);
    Remember("dir:" + HexByte(fDirections));
    WireOutputZero();
    SendFrame(code, std::string(1, char(fDirections)), "directions acknowledged");
}

void TGpioLink::OnSetBits(uint8_t code, const std::string& data)
{
    if (data.size() != 2) {
        Log("   (set bits with " + std::to_string(data.size()) + " data bytes, expected 2: ignored)");
        return;
    }
    // Bits in the first byte are set and the others kept; the second byte is stored whole and
    // echoed in every status reply.
    fOutputs |= uint8_t(data[0]);
    fStatus2 = uint8_t(data[1]);
    Remember("set:" + HexByte(uint8_t(data[0])) + "/" + HexByte(uint8_t(data[1])));
    // Setting bit 0 drives output 0 high again, which releases the pilot switch.
    if (uint8_t(data[0]) & 1)
        fOutputZeroLow = false;
    WireOutputZero();
    SendFrame(code, std::string{char(fOutputs), char(fStatus2)}, "GPIO status");
}

void TGpioLink::OnClearBits(uint8_t code, const std::string& data)
{
    if (data.size() != 2) {
        Log("   (clear bits with " + std::to_string(data.size()) + " data bytes, expected 2: ignored)");
        return;
    }
    // Only the first byte acts here; the second goes into the history, and fStatus2 is left
    // unchanged.
    fOutputs &= uint8_t(~uint8_t(data[0]));
    Remember("clear:" + HexByte(uint8_t(data[0])) + "/" + HexByte(uint8_t(data[1])));
    // Clearing bit 0 pulls output 0 low, which holds the pilot switch on for as long as the line
    // is an output.
    if (uint8_t(data[0]) & 1)
        fOutputZeroLow = true;
    WireOutputZero();
    SendFrame(code, std::string{char(fOutputs), char(fStatus2)}, "GPIO status");
}

void TGpioLink::WireOutputZero()
{
    // Applies to every board on the bus at once; the log line appears only when at least one
    // board's pilot state changes.
    const bool on = fOutputZeroLow && (fDirections & 1);
    bool changed = false;
    for (auto& b : fBus.Boards()) {
        changed = changed || b.State().GpioPilot != on;
        b.State().GpioPilot = on;
    }
    if (changed)
        Log(std::string("   output 0 ") + (on ? "low: the boards' pilot switch is held on" : "released"));
}

void TGpioLink::Remember(const std::string& command)
{
    fHistory.push_back(command);
    while (fHistory.size() > kHistory)
        fHistory.pop_front();
}

// "low" is the override: an output held low, the boards' pilot switch on.
std::string TGpioLink::OutputZeroText() const
{
    if (!(fDirections & 1))
        return "input";
    return fOutputZeroLow ? "low" : "high";
}

std::string TGpioLink::Command(const std::vector<std::string>& args)
{
    // With nothing after the command word, the reply is a one-line summary.
    if (args.size() == 1)
        return "OK gpio directions=0x" + HexByte(fDirections) + " outputs=0x" + HexByte(fOutputs) + " output0="
            + OutputZeroText() + " commands=" + std::to_string(fHistory.size());
    if (args.size() == 2 && args[1] == "history") {
        std::string text = "OK gpio history";
        for (const auto& c : fHistory)
            text += " " + c;
        return fHistory.empty() ? text + " none" : text;
    }
    if (args.size() == 2 && args[1] == "clear") {
        fHistory.clear();
        return "OK gpio history cleared";
    }
    return "ERROR usage: gpio [history|clear]";
}

void TGpioLink::OnChannelData(uint8_t code, const std::string& data)
{
    // Codes 0x11..0x14 give channels 1..4; the logger may return several decoded records for the
    // bytes, or none.
    const int channel = code - 0x10;
    Log("   channel " + std::to_string(channel) + " out \"" + Printable(data) + "\"");
    for (const auto& r : fLogger.Feed(channel, data))
        Log("   logger " + r.Describe());
}

void TGpioLink::OnCanData(uint8_t code, const std::string& data)
{
    const int channel = code - 0x20;
    if (data.size() != 16) {
        Log("   (CAN record of " + std::to_string(data.size()) + " bytes, expected 16: ignored)");
        return;
    }
    TSimCanFrame frame;
    const uint32_t header = Le32(data, 0);
    frame.Id = Le32(data, 4);
    for (size_t i = 0; i < 8; ++i)
        frame.Data[i] = uint8_t(data[8 + i]);
    Log("   CAN " + std::to_string(channel) + " id 0x" + HexWord(frame.Id) + " data " + DataBytesText(frame) + " = "
        + DescribeCommand(frame));
    if (header != kRecordHeader)
        Log("   (record header 0x" + HexWord(header) + ", expected 0x" + HexWord(kRecordHeader) + ")");
    // Only channel 1 reaches the boards, and only while its rate code equals kBoardsRateCode;
    // otherwise the frame is dropped.
    if (channel != 1) {
        Log("   (no controller boards on CAN channel " + std::to_string(channel) + ")");
        return;
    }
    if (fCanRate[0] != kBoardsRateCode) {
        Log("   (CAN channel 1 runs at rate code " + std::to_string(fCanRate[0]) + ", the boards at "
            + std::to_string(kBoardsRateCode) + ": frame lost)");
        return;
    }
    ToBus(frame);
}

bool TGpioLink::CarriesBoardFrames() const
{
    return fCanRate[0] == kBoardsRateCode;
}

// Builds the same 16-byte record that OnCanData reads and sends it as channel 1 data, code 0x21.
void TGpioLink::SendFromBus(const TSimCanFrame& frame)
{
    std::string record;
    PutLe32(record, kRecordHeader);
    PutLe32(record, frame.Id);
    record.append(frame.Data.begin(), frame.Data.end());
    SendFrame(0x21, record, DescribeStatus(frame));
}

void TGpioLink::OnChannelConfig(uint8_t code, const std::string& data)
{
    const int channel = code - 0x90;
    if (data.empty()) {
        Log("   (serial channel configuration without a code: ignored)");
        return;
    }
    // kMessages limits these codes to 0x91..0x94, so the index is 0..3; bytes after the first are
    // ignored, and the first is echoed back.
    fChannelConfig[channel - 1] = uint8_t(data[0]);
    ++fChannelConfigsReceived;
    SendFrame(code, std::string(1, data[0]), "serial channel " + std::to_string(channel) + " configured with code "
        + std::to_string(uint8_t(data[0])));
}

void TGpioLink::OnCanConfig(uint8_t code, const std::string& data)
{
    const int channel = code - 0xA0;
    if (data.empty()) {
        Log("   (CAN configuration without a rate code: ignored)");
        return;
    }
    // Codes 0xA1..0xA2 give index 0..1; the rate code takes effect at once for OnCanData and
    // CarriesBoardFrames.
    fCanRate[channel - 1] = uint8_t(data[0]);
    SendFrame(code, std::string(1, data[0]), "CAN channel " + std::to_string(channel) + " set to rate code "
        + std::to_string(uint8_t(data[0])));
}

bool TGpioLink::ChannelInput(int channel, const std::string& bytes, std::string& error)
{
    if (channel < 1 || channel > 4) {
        error = "serial channel must be 1..4";
        return false;
    }
    // The length field is one byte, so input goes out in blocks of at most 250: 600 bytes are sent
    // as 250, 250 and 100. Empty input sends nothing and still succeeds.
    for (size_t at = 0; at < bytes.size(); at += kLongestChannelBlock) {
        std::string block = bytes.substr(at, kLongestChannelBlock);
        SendFrame(uint8_t(0x10 + channel), block, "channel " + std::to_string(channel) + " in \"" + Printable(block) + "\"");
    }
    return true;
}

std::string TGpioLink::State() const
{
    return "directions=0x" + HexByte(fDirections) + " outputs=0x" + HexByte(fOutputs) + " can1rate="
        + std::to_string(fCanRate[0]) + " can2rate=" + std::to_string(fCanRate[1]) + " channels="
        + std::to_string(fChannelConfig[0]) + "," + std::to_string(fChannelConfig[1]) + ","
        + std::to_string(fChannelConfig[2]) + "," + std::to_string(fChannelConfig[3]) + " channelconfigs="
        + std::to_string(fChannelConfigsReceived);
}

} // namespace orv::sim
