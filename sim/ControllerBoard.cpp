/*
 * Simulates one gate controller board on the CAN bus. Accepts filters incoming frames, and Handle
 * dispatches them through the code table kHandlers; each handler updates the board's TBoardState
 * and may push reply frames. A second, text-based path reads and writes the same state by field
 * name through the kFields table, whose Stored flag picks the fields kept across power cycles.
 * Advance moves the gate over simulated time, except while a Reboot countdown runs; during that
 * countdown Accepts rejects every frame.
 */
#include "sim/ControllerBoard.h"

#include "sim/BoardMessages.h"
#include "sim/GateMotion.h"

#include <algorithm>
#include <charconv>

namespace orv::sim {

namespace {

// Only these four lowercase spellings for each value are accepted. Anything else, such as "ON" or
// an empty string, leaves out untouched and returns false.
bool ParseBool(const std::string& text, bool& out)
{
    if (text == "on" || text == "1" || text == "yes" || text == "true") {
        out = true;
        return true;
    }
    if (text == "off" || text == "0" || text == "no" || text == "false") {
        out = false;
        return true;
    }
    return false;
}

// The whole text must be a decimal number within 0..max. "12x" fails because end stops short, "-3"
// fails the lower bound, and "+5" fails because from_chars takes no plus sign. Callers parse into
// a local, so a failed parse changes no state.
bool ParseNumber(const std::string& text, long max, long& out)
{
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size() && out >= 0 && out <= max;
}

// A board field: how to parse it into the state (none: read-only), how to
// show it, and whether the board keeps it across power cycles.
struct TField {
    const char* Name;
    // Null for read-only fields, and SetField checks it before calling. Every table entry has a
    // Get, and GetField and Summary call it unchecked.
    bool (*Set)(TBoardState&, const std::string&);
    std::string (*Get)(const TBoardState&);
    bool Stored = false;
};

// Each member pointer gets its own instantiation, so a table entry is a plain function pointer
// with nothing captured.
template <bool TBoardState::*M>
bool SetBool(TBoardState& s, const std::string& v) { return ParseBool(v, s.*M); }
template <bool TBoardState::*M>
std::string GetBool(const TBoardState& s) { return s.*M ? "on" : "off"; }

// The bound is the all-ones value of T: T(~T(0)) is 255 for uint8_t and 65535 for uint16_t. So
// "256" is refused for an 8-bit field instead of wrapping to 0.
template <typename T, T TBoardState::*M>
bool SetNumber(TBoardState& s, const std::string& v)
{
    long n = 0;
    if (!ParseNumber(v, long(T(~T(0))), n))
        return false;
    s.*M = T(n);
    return true;
}
template <typename T, T TBoardState::*M>
std::string GetNumber(const TBoardState& s) { return std::to_string(s.*M); }

// Rejects text longer than 8 characters. An empty string is accepted.
bool SetFirmware(TBoardState& s, const std::string& v)
{
    if (v.size() > 8)
        return false;
    s.Firmware = v;
    return true;
}
std::string GetFirmware(const TBoardState& s) { return s.Firmware; }

// Only 0, 1 or 2, the same range OnSetBoardId takes.
bool SetAddress(TBoardState& s, const std::string& v)
{
    long n = 0;
    if (!ParseNumber(v, 2, n))
        return false;
    s.Address = uint8_t(n);
    return true;
}

// Placing the gate by hand ends any run-on and fractional travel.
bool SetPosition(TBoardState& s, const std::string& v)
{
    long n = 0;
    if (!ParseNumber(v, 65535, n))
        return false;
    s.Position = uint16_t(n);
    s.TravelCarry = 0;
    s.CoastLeft = 0;
    return true;
}

// A leading minus is stripped before ParseNumber, which takes no sign itself, so the offset spans
// -1023..1023. "-5" gives -5, "--5" fails, and "-0" gives 0.
bool SetOffset(TBoardState& s, const std::string& v)
{
    long n = 0;
    const bool negative = !v.empty() && v[0] == '-';
    if (!ParseNumber(negative ? v.substr(1) : v, 1023, n))
        return false;
    s.SensorOffset = int16_t(negative ? -n : n);
    return true;
}
std::string GetOffset(const TBoardState& s) { return std::to_string(s.SensorOffset); }

// Capped at 100 rather than the byte's 255.
bool SetStall(TBoardState& s, const std::string& v)
{
    long n = 0;
    if (!ParseNumber(v, 100, n))
        return false;
    s.StallProportion = uint8_t(n);
    return true;
}

bool SetOpeningCurve(TBoardState& s, const std::string& v) { return ParseRulerCurve(v, s.OpeningCurve); }
std::string GetOpeningCurve(const TBoardState& s) { return RulerCurveText(s.OpeningCurve); }
bool SetDialCurve(TBoardState& s, const std::string& v) { return ParseRulerCurve(v, s.DialCurve); }
std::string GetDialCurve(const TBoardState& s) { return RulerCurveText(s.DialCurve); }

// The gate's true position, with the part of a count not yet shown.
double GatePosition(const TBoardState& s) { return s.Position + s.TravelCarry; }

// Each macro builds one TField initializer. The STORED_ variants add true for Stored, and
// READ_ONLY leaves Set null so SetField refuses the field.
#define BOOL_FIELD(name, member) {name, &SetBool<&TBoardState::member>, &GetBool<&TBoardState::member>}
#define U16_FIELD(name, member) {name, &SetNumber<uint16_t, &TBoardState::member>, &GetNumber<uint16_t, &TBoardState::member>}
#define U8_FIELD(name, member) {name, &SetNumber<uint8_t, &TBoardState::member>, &GetNumber<uint8_t, &TBoardState::member>}
#define STORED_BOOL(name, member) {name, &SetBool<&TBoardState::member>, &GetBool<&TBoardState::member>, true}
#define STORED_U16(name, member) {name, &SetNumber<uint16_t, &TBoardState::member>, &GetNumber<uint16_t, &TBoardState::member>, true}
#define STORED_U8(name, member) {name, &SetNumber<uint8_t, &TBoardState::member>, &GetNumber<uint8_t, &TBoardState::member>, true}
#define READ_ONLY(name, getter) {name, nullptr, getter}

// The order here is the order FieldNames lists, Summary prints and StoredFieldNames returns.
// FindField takes the first matching name, so a duplicate name would hide the later entry.
const TField kFields[] = {
    BOOL_FIELD("pilot", PilotSwitch),
    READ_ONLY("gpiopilot", &GetBool<&TBoardState::GpioPilot>),
    BOOL_FIELD("armed", Armed),
    BOOL_FIELD("cancontrol", UnderCanControl),
    BOOL_FIELD("fault", Fault),
    BOOL_FIELD("hardstop", HardStop),
    BOOL_FIELD("foam", FoamOut),
    BOOL_FIELD("foamfault", FoamFault),
    BOOL_FIELD("pumps", PumpsOn),
    STORED_BOOL("highspeed", HighSpeedSolenoids),
    BOOL_FIELD("timer", TimerMode),
    U8_FIELD("delay", TimeDelay),
    BOOL_FIELD("multi", MultiOutput),
    U8_FIELD("mode", ControlMode),
    {"position", &SetPosition, &GetNumber<uint16_t, &TBoardState::Position>},
    U16_FIELD("setpoint", SetPoint),
    U16_FIELD("pot", PotPosition),
    READ_ONLY("target", [](const TBoardState& s) { return std::to_string(TargetPosition(s)); }),
    READ_ONLY("sensor", [](const TBoardState& s) { return std::to_string(SensorReading(s)); }),
    READ_ONLY("opening", [](const TBoardState& s) { return FixedText(RulerReading(s.OpeningCurve, GatePosition(s)), 2); }),
    READ_ONLY("dial", [](const TBoardState& s) { return FixedText(RulerReading(s.DialCurve, GatePosition(s)), 1); }),
    READ_ONLY("moving", &GetBool<&TBoardState::Moving>),
    READ_ONLY("stopreached", &GetBool<&TBoardState::StopReached>),
    READ_ONLY("booting", [](const TBoardState& s) { return std::string(s.Booting > 0 ? "on" : "off"); }),
    STORED_U16("speed", GateSpeed),
    STORED_U16("travelmin", TravelMin),
    STORED_U16("travelmax", TravelMax),
    {"stall", &SetStall, &GetNumber<uint8_t, &TBoardState::StallProportion>, true},
    STORED_U16("coast", CoastMs),
    {"offset", &SetOffset, &GetOffset, true},
    STORED_BOOL("potreversed", PotReversed),
    {"openingcurve", &SetOpeningCurve, &GetOpeningCurve, true},
    {"dialcurve", &SetDialCurve, &GetDialCurve, true},
    STORED_U16("max", MaximumOpen),
    STORED_U16("min", MinimumOpen),
    STORED_U8("inner", InnerDeadBand),
    STORED_U8("outer", OuterDeadBand),
    STORED_U16("pwmfrequency", PwmFrequency),
    STORED_U8("pwmproportion", PwmProportion),
    STORED_BOOL("pwmenabled", PwmEnabled),
    STORED_U8("current", ProportionalCurrent),
    STORED_U8("maxcurrent", MaxProportionalCurrent),
    STORED_U8("maxpwm", MaxPwmValue),
    STORED_U8("pumpdelay", PumpStopDelay),
    STORED_U16("dryseal", DrySealValue),
    STORED_U8("sealmode", DrySealMode),
    STORED_BOOL("potnormal", FeedbackPotNormal),
    {"firmware", &SetFirmware, &GetFirmware, true},
    {"address", &SetAddress, &GetNumber<uint8_t, &TBoardState::Address>, true},
};

#undef BOOL_FIELD
#undef U16_FIELD
#undef U8_FIELD
#undef STORED_BOOL
#undef STORED_U16
#undef STORED_U8
#undef READ_ONLY

// An exact, case-sensitive comparison against each entry in order; nullptr when no entry matches.
const TField* FindField(const std::string& name)
{
    for (const auto& f : kFields)
        if (name == f.Name)
            return &f;
    return nullptr;
}

} // namespace

// Handle scans this table in order and calls the first entry whose code matches. A code absent
// here gets no reply.
const TControllerBoard::THandlerEntry TControllerBoard::kHandlers[] = {
    {cmdStatusRequest, &TControllerBoard::OnStatusRequest},
    {cmdConfigRequest, &TControllerBoard::OnConfigRequest},
    {cmdRequestPwmParameters, &TControllerBoard::OnRequestPwm},
    {cmdRequestRevision, &TControllerBoard::OnRequestRevision},
    {cmdRequestBoardId, &TControllerBoard::OnRequestBoardId},
    {cmdRequestDrySeal, &TControllerBoard::OnRequestDrySeal},
    {cmdGetFeedbackPotDirection, &TControllerBoard::OnGetFeedbackPot},
    {cmdRequestMaxPwmValue, &TControllerBoard::OnRequestMaxPwm},
    {cmdRequestPumpStopDelay, &TControllerBoard::OnRequestPumpStopDelay},
    {cmdControlMessage, &TControllerBoard::OnControlMessage},
    {cmdConfigCmd, &TControllerBoard::OnConfigCmd},
    {cmdSetPwmParameters, &TControllerBoard::OnSetPwm},
    {cmdSetHighspeedSolenoids, &TControllerBoard::OnSetHighspeed},
    {cmdSetBoardId, &TControllerBoard::OnSetBoardId},
    {cmdSetDrySeal, &TControllerBoard::OnSetDrySeal},
    {cmdSetFeedbackPotDirection, &TControllerBoard::OnSetFeedbackPot},
    {cmdSetMaxPwmValue, &TControllerBoard::OnSetMaxPwm},
    {cmdSetPumpStopDelay, &TControllerBoard::OnSetPumpStopDelay},
};

// Only the address differs from TBoardState's defaults.
TControllerBoard::TControllerBoard(uint8_t address)
{
    fState.Address = address;
}

// The first test passes frames whose masked identifier equals kControllerIdFlag, plus the board ID
// command whatever its identifier. A booting board then drops everything. The board ID command
// needs no address match, so every running board applies it; any other frame must name board 0 or
// this board's address.
bool TControllerBoard::Accepts(const TSimCanFrame& frame) const
{
    if ((frame.Id & 0x1FFF0000) != kControllerIdFlag && frame.Code() != cmdSetBoardId)
        return false;
    if (Booting())
        return false;
    if (frame.Code() == cmdSetBoardId)
        return true;
    return frame.Board() == 0 || frame.Board() == fState.Address;
}

// Returns true for any known code, even when its handler pushes no reply.
bool TControllerBoard::Handle(const TSimCanFrame& frame, std::vector<TSimCanFrame>& replies)
{
    for (const auto& entry : kHandlers) {
        if (entry.Code == frame.Code()) {
            (this->*entry.Handler)(frame, replies);
            return true;
        }
    }
    return false;
}

TSimCanFrame TControllerBoard::Reply(uint8_t code) const
{
    return BoardFrame(code, fState.Address);
}

// Word 0 is the sensor reading, not the mechanical position, so the offset and pot direction show
// in it. Byte 7 packs the flags; the hard-stop bit is set for a commanded hard stop and also when
// the gate has reached its stop.
TSimCanFrame TControllerBoard::StatusFrame() const
{
    const auto& s = fState;
    TSimCanFrame f = Reply(stStatus);
    f.SetWord(0, SensorReading(s));
    f.Data[2] = s.TimerMode;
    f.Data[3] = s.TimeDelay;
    f.Data[4] = s.UnderCanControl;
    f.Data[5] = s.PilotOn();
    f.Data[6] = s.HighSpeedSolenoids;
    f.Data[7] = uint8_t((s.Armed ? sbArmed : 0) | (s.Fault ? sbFault : 0) | (s.HardStop || s.StopReached ? sbHardStop : 0)
        | (s.FoamOut ? sbFoamOut : 0) | (s.PumpsOn ? sbPumpsOn : 0));
    return f;
}

TSimCanFrame TControllerBoard::CurrentFrame() const
{
    const auto& s = fState;
    TSimCanFrame f = Reply(stCurrent);
    // The set point in use: the commanded one while the pilot's switch is on,
    // else the configured minimum the gate closes to.
    f.SetWord(0, s.UnderCanControl && !s.PilotOn() ? s.MinimumOpen : s.SetPoint);
    f.SetWord(2, SensorReading(s));
    f.SetWord(4, s.PotPosition);
    f.Data[6] = s.PilotOn();
    f.Data[7] = s.UnderCanControl;
    return f;
}

// One request yields two frames, the status frame first and then the current frame.
void TControllerBoard::OnStatusRequest(const TSimCanFrame&, std::vector<TSimCanFrame>& replies)
{
    replies.push_back(StatusFrame());
    replies.push_back(CurrentFrame());
}

// ConfigD6 and ConfigD7 are echoed as stored. No handler or named field in this file writes them.
TSimCanFrame TControllerBoard::ConfigFrame() const
{
    const auto& s = fState;
    TSimCanFrame f = Reply(stConfig);
    f.SetWord(0, s.MaximumOpen);
    f.SetWord(2, s.MinimumOpen);
    f.Data[4] = s.InnerDeadBand;
    f.Data[5] = s.OuterDeadBand;
    f.Data[6] = s.ConfigD6;
    f.Data[7] = s.ConfigD7;
    return f;
}

TSimCanFrame TControllerBoard::PwmFrame() const
{
    const auto& s = fState;
    TSimCanFrame f = Reply(stPwmStatus);
    f.SetWord(0, s.PwmFrequency);
    f.Data[2] = s.PwmProportion;
    f.Data[3] = s.PwmEnabled;
    f.Data[4] = s.ProportionalCurrent;
    f.Data[5] = s.MaxProportionalCurrent;
    return f;
}

// The word at byte 3 repeats the minimum open position that ConfigFrame also carries.
TSimCanFrame TControllerBoard::SealedModeFrame() const
{
    TSimCanFrame f = Reply(stSealedMode);
    f.SetWord(0, fState.DrySealValue);
    f.Data[2] = fState.DrySealMode;
    f.SetWord(3, fState.MinimumOpen);
    return f;
}

// Byte 0 is 1 for a normal pot direction and 0 otherwise; byte 1 is a constant 1.
TSimCanFrame TControllerBoard::FeedbackPotFrame() const
{
    TSimCanFrame f = Reply(stFeedbackPotDirection);
    f.Data[0] = fState.FeedbackPotNormal ? 1 : 0;
    f.Data[1] = 1;
    return f;
}

void TControllerBoard::OnConfigRequest(const TSimCanFrame&, std::vector<TSimCanFrame>& replies)
{
    replies.push_back(ConfigFrame());
}

void TControllerBoard::OnRequestPwm(const TSimCanFrame&, std::vector<TSimCanFrame>& replies)
{
    replies.push_back(PwmFrame());
}

// Copies the firmware text byte for byte until either the frame's data or the text runs out. The
// remaining bytes keep whatever BoardFrame gave them.
void TControllerBoard::OnRequestRevision(const TSimCanFrame&, std::vector<TSimCanFrame>& replies)
{
    TSimCanFrame f = Reply(stFirmwareVersion);
    for (size_t i = 0; i < f.Data.size() && i < fState.Firmware.size(); ++i)
        f.Data[i] = uint8_t(fState.Firmware[i]);
    replies.push_back(f);
}

void TControllerBoard::OnRequestBoardId(const TSimCanFrame&, std::vector<TSimCanFrame>& replies)
{
    TSimCanFrame f = Reply(stBoardId);
    f.Data[0] = fState.Address;
    replies.push_back(f);
}

void TControllerBoard::OnRequestDrySeal(const TSimCanFrame&, std::vector<TSimCanFrame>& replies)
{
    replies.push_back(SealedModeFrame());
}

void TControllerBoard::OnGetFeedbackPot(const TSimCanFrame&, std::vector<TSimCanFrame>& replies)
{
    replies.push_back(FeedbackPotFrame());
}

void TControllerBoard::OnRequestMaxPwm(const TSimCanFrame&, std::vector<TSimCanFrame>& replies)
{
    TSimCanFrame f = Reply(stMaxPwmValue);
    f.Data[0] = fState.MaxPwmValue;
    replies.push_back(f);
}

void TControllerBoard::OnRequestPumpStopDelay(const TSimCanFrame&, std::vector<TSimCanFrame>& replies)
{
    TSimCanFrame f = Reply(stPumpStopDelay);
    f.Data[0] = fState.PumpStopDelay;
    replies.push_back(f);
}

// The set point, the mode and (unless the foam output is faulted) the foam bit are taken from
// every message. Byte 7 is a mask choosing which of bytes 4 to 6 apply: mask 0x02 updates only the
// delay, and mask 0 leaves timer mode, delay and multi-output alone. No reply is sent.
void TControllerBoard::OnControlMessage(const TSimCanFrame& frame, std::vector<TSimCanFrame>&)
{
    auto& s = fState;
    s.SetPoint = frame.Word(0);
    s.ControlMode = frame.Data[2];
    // A board with a foam fault never switches its pump output.
    if (!s.FoamFault)
        s.FoamOut = frame.Data[3] != 0;
    const uint8_t mask = frame.Data[7];
    if (mask & 0x01)
        s.TimerMode = frame.Data[4] != 0;
    if (mask & 0x02)
        s.TimeDelay = frame.Data[5];
    if (mask & 0x04)
        s.MultiOutput = frame.Data[6] != 0;
}

// The application asks for the configuration only while it starts, so a
// board reports its configuration back after every change; an unknown item
// changes nothing and is answered all the same.
void TControllerBoard::OnConfigCmd(const TSimCanFrame& frame, std::vector<TSimCanFrame>& replies)
{
    auto& s = fState;
    // Byte 7 picks one item per message. For example, 3 copies byte 4 into the inner deadband and
    // ignores the words at bytes 0 and 2, even though the frame carries them.
    switch (frame.Data[7]) {
    case 1: s.MaximumOpen = frame.Word(0); break;
    case 2: s.MinimumOpen = frame.Word(2); break;
    case 3: s.InnerDeadBand = frame.Data[4]; break;
    case 4: s.OuterDeadBand = frame.Data[5]; break;
    default: break;
    }
    replies.push_back(ConfigFrame());
}

// Byte 6 selects the single item changed, each read from its own position in the frame. Any other
// selector changes nothing but still gets the PWM frame back.
void TControllerBoard::OnSetPwm(const TSimCanFrame& frame, std::vector<TSimCanFrame>& replies)
{
    auto& s = fState;
    switch (frame.Data[6]) {
    case 1: s.PwmFrequency = frame.Word(0); break;
    case 2: s.PwmProportion = frame.Data[2]; break;
    case 3: s.PwmEnabled = frame.Data[3] != 0; break;
    case 4: s.ProportionalCurrent = frame.Data[4]; break;
    case 5: s.MaxProportionalCurrent = frame.Data[5]; break;
    default: break;
    }
    replies.push_back(PwmFrame());
}

// Silent: no frame reports the new setting, here or in the max-PWM and pump-delay setters below.
void TControllerBoard::OnSetHighspeed(const TSimCanFrame& frame, std::vector<TSimCanFrame>&)
{
    fState.HighSpeedSolenoids = frame.Data[0] != 0;
}

void TControllerBoard::OnSetBoardId(const TSimCanFrame& frame, std::vector<TSimCanFrame>&)
{
    // A board keeps its address when told an impossible one.
    if (frame.Data[0] <= 2)
        fState.Address = frame.Data[0];
}

// Value and mode are both replaced on every message, unlike the selector-driven config and PWM
// commands, and the result is echoed.
void TControllerBoard::OnSetDrySeal(const TSimCanFrame& frame, std::vector<TSimCanFrame>& replies)
{
    fState.DrySealValue = frame.Word(0);
    fState.DrySealMode = frame.Data[2];
    replies.push_back(SealedModeFrame());
}

void TControllerBoard::OnSetFeedbackPot(const TSimCanFrame& frame, std::vector<TSimCanFrame>& replies)
{
    fState.FeedbackPotNormal = frame.Data[0] != 0;
    replies.push_back(FeedbackPotFrame());
}

// No reply follows, unlike the dry-seal and pot-direction setters. The new value shows only in a
// later max-PWM request.
void TControllerBoard::OnSetMaxPwm(const TSimCanFrame& frame, std::vector<TSimCanFrame>&)
{
    fState.MaxPwmValue = frame.Data[0];
}

void TControllerBoard::OnSetPumpStopDelay(const TSimCanFrame& frame, std::vector<TSimCanFrame>&)
{
    fState.PumpStopDelay = frame.Data[0];
}

// There are three distinct errors. An unknown name lists every field name, a read-only field is
// refused, and a failed parse quotes the value given.
bool TControllerBoard::SetField(const std::string& name, const std::string& value, std::string& error)
{
    const TField* field = FindField(name);
    if (!field) {
        error = "unknown field \"" + name + "\" (fields: " + FieldNames() + ")";
        return false;
    }
    if (!field->Set) {
        error = name + " is read-only";
        return false;
    }
    if (!field->Set(fState, value)) {
        error = "bad value \"" + value + "\" for " + name;
        return false;
    }
    return true;
}

// Works for read-only fields too, since every entry has a Get.
bool TControllerBoard::GetField(const std::string& name, std::string& value) const
{
    const TField* field = FindField(name);
    if (!field)
        return false;
    value = field->Get(fState);
    return true;
}

// Returned in table order. The list includes firmware and address, so the board's identity is kept
// with its settings.
std::vector<std::string> TControllerBoard::StoredFieldNames()
{
    std::vector<std::string> names;
    for (const auto& f : kFields)
        if (f.Stored)
            names.push_back(f.Name);
    return names;
}

// While booting, time only counts down the boot delay, clamped at 0, and the gate stays put. The
// step that ends the countdown does not move the gate either: with Booting at 0.3 and seconds at
// 0.5, Booting becomes 0 and the gate first moves on the next call.
void TControllerBoard::Advance(double seconds)
{
    if (Booting()) {
        fState.Booting = std::max(0.0, fState.Booting - seconds);
        return;
    }
    AdvanceGate(fState, seconds);
}

// Clears the application's commands and falls the set point back to the pot position; Position and
// the stored fields are left alone. Booting is at least 1 ms, so even zero or negative seconds
// make Booting() true until the next Advance.
void TControllerBoard::Reboot(double seconds)
{
    TBoardState& s = fState;
    s.UnderCanControl = false;
    s.SetPoint = s.PotPosition;
    s.ControlMode = 0;
    s.TimerMode = false;
    s.TimeDelay = 0;
    s.MultiOutput = false;
    s.FoamOut = false;
    s.PumpsOn = false;
    s.Moving = false;
    s.TravelCarry = 0;
    s.Booting = std::max(seconds, 0.001);
}

// Space-separated in table order, with no leading space. SetField's unknown-name error uses this
// list.
std::string TControllerBoard::FieldNames()
{
    std::string names;
    for (const auto& f : kFields)
        names += (names.empty() ? "" : " ") + std::string(f.Name);
    return names;
}

// Every field, read-only ones included, is appended as name=value after the address.
std::string TControllerBoard::Summary() const
{
    std::string text = "board " + std::to_string(fState.Address) + ":";
    for (const auto& f : kFields)
        text += std::string(" ") + f.Name + "=" + f.Get(fState);
    return text;
}

} // namespace orv::sim
