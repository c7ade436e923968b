/*
 * Simulates the serial instruments around the controller and the escape decoding their console
 * commands share. The level probe turns console settings into a fixed-width record that Due hands
 * out at most once per kInterval of the caller's clock. The logger decoder works the other way: it
 * gathers the bytes the application writes on channels 1..4 into "\n...\r" records and keeps the
 * last one per channel plus a bounded history. The scale owns a pseudo-terminal port that Start
 * must create before Command can send records on it. Each Command takes the split console words,
 * command word first, and answers one "OK ..." or "ERROR ..." line.
 */
#include "sim/SerialInstruments.h"

#include "sim/HexText.h"
#include "sim/PtyPort.h"
#include "sim/SimLog.h"

#include <cstdio>
#include <cstdlib>

namespace orv::sim {

namespace {

bool AllDigits(std::string_view s)
{
    // Empty text does not count as digits, so callers that test "" as a number get false.
    if (s.empty())
        return false;
    for (char c : s)
        if (c < '0' || c > '9')
            return false;
    return true;
}

bool Quantity(const std::string& text, int& out)
{
    // Accepts 0..9999 only, because the size check keeps it to the four digits the probe record
    // has room for; "12345" and "-5" both fail.
    if (!AllDigits(text) || text.size() > 4)
        return false;
    out = std::atoi(text.c_str());
    return true;
}

} // namespace

bool Unescape(std::string_view text, std::string& out, std::string& error)
{
    out.clear();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        // A backslash as the last character names nothing, so the whole text is refused rather
        // than passed through.
        if (i + 1 >= text.size()) {
            error = "a lone \\ at the end (\\\\ for a backslash)";
            return false;
        }
        // i moves onto the escape letter here, and the \x case moves it two more, past the hex
        // digits.
        const char c = text[++i];
        if (c == 'r')
            out += '\r';
        else if (c == 'n')
            out += '\n';
        else if (c == '\\')
            out += '\\';
        else if (const auto byte = c == 'x' && i + 2 < text.size()
                                       ? ParseHex(std::string_view(text).substr(i + 1, 2))
                                       : std::nullopt) {
            out += char(*byte);
            i += 2;
        } else {
            // Besides unknown letters, an \x with fewer than two characters after it, or with
            // digits ParseHex yields no byte for, also ends up here.
            error = std::string("unknown escape \\") + c + " (\\r, \\n, \\\\, \\xHH)";
            return false;
        }
    }
    return true;
}

std::string TLevelProbe::Record() const
{
    // Unit/marker code: gallons and green give '0', gallons and white '1', litres and green '2',
    // litres and white '3'.
    char unit = fGallons ? (fGreen ? '0' : '1') : (fGreen ? '2' : '3');
    char text[16];
    // Example: quantity 250, on the ground, litres, green gives "*X0250102". Command never stores
    // more than four digits, so the record fits the 16-byte buffer.
    std::snprintf(text, sizeof text, "*X%04d%c0%c", fQuantity, fOnGround ? '1' : '0', unit);
    return text;
}

std::string TLevelProbe::State() const
{
    if (!fOn)
        return "probe off";
    return "probe " + std::to_string(fQuantity) + (fGallons ? " gal" : " l") + (fOnGround ? " ground" : " air")
        + (fGreen ? " green" : " white") + (fSplit ? " split" : "") + " record \"" + Record() + "\"";
}

std::string TLevelProbe::Command(const std::vector<std::string>& a)
{
    const std::string usage = "ERROR usage: probe QTY [gal|l] [ground|air] [green|white], probe off, probe split on|off";
    // With only the command word nothing changes; the current state is reported.
    if (a.size() == 1)
        return "OK " + State();
    // "probe off" with extra words is not matched here and falls through to the quantity check,
    // which refuses "off".
    if (a[1] == "off" && a.size() == 2) {
        fOn = false;
        return "OK probe off";
    }
    if (a[1] == "split") {
        if (a.size() != 3 || (a[2] != "on" && a[2] != "off"))
            return usage;
        fSplit = a[2] == "on";
        return "OK probe split " + a[2];
    }
    int q = 0;
    if (!Quantity(a[1], q))
        return usage + " (QTY 0..9999)";
    // Options are staged in locals and stored only after every word has parsed, so a bad word
    // leaves the previous settings intact. Options not given keep their earlier values: "probe
    // 300" after "probe 250 l air" stays in litres and in the air.
    bool gallons = fGallons, ground = fOnGround, green = fGreen;
    for (size_t i = 2; i < a.size(); ++i) {
        if (a[i] == "gal")
            gallons = true;
        else if (a[i] == "l")
            gallons = false;
        else if (a[i] == "ground")
            ground = true;
        else if (a[i] == "air")
            ground = false;
        else if (a[i] == "green")
            green = true;
        else if (a[i] == "white")
            green = false;
        else
            return usage;
    }
    fQuantity = q;
    fGallons = gallons;
    fOnGround = ground;
    fGreen = green;
    fOn = true;
    // Resetting fNext makes the next Due call send the new record at once instead of waiting out
    // the interval.
    fNext = 0;
    return "OK " + State();
}

std::vector<std::string> TLevelProbe::Due(double now)
{
    if (!fOn || now < fNext)
        return {};
    // fNext advances from the poll time, not from the previous deadline, so late polls stretch the
    // spacing rather than producing a burst.
    fNext = now + kInterval;
    const std::string r = Record() + "\r\n";
    if (!fSplit)
        return {r};
    // The split cuts after the fourth byte, so "*X0250102\r\n" goes out as "*X02" and "50102\r\n"
    // and the receiver has to join the frames.
    return {r.substr(0, 4), r.substr(4)};
}

std::string TLoggerDecoder::TRecord::Describe() const
{
    std::string s = "channel " + std::to_string(channel) + " \"" + Printable(text) + "\"";
    if (!valid)
        return s + " not a logger record";
    return s + " flag=" + std::to_string(flag) + " level=" + std::to_string(level) + " part="
        + std::to_string(part) + " quantity=" + std::to_string(quantity);
}

std::vector<TLoggerDecoder::TRecord> TLoggerDecoder::Feed(int channel, std::string_view bytes)
{
    std::vector<TRecord> done;
    // Channels outside 1..4 are dropped; index 0 of the per-channel arrays is never used.
    if (channel < 1 || channel > 4)
        return done;
    std::string& p = fPending[channel];
    p.append(bytes);
    for (;;) {
        const size_t start = p.find('\n');
        // Without a '\n' nothing can start a record, so every pending byte is thrown away as
        // noise.
        if (start == std::string::npos) {
            p.clear();
            break;
        }
        const size_t end = p.find('\r', start);
        if (end == std::string::npos) {
            // An open record is kept from its '\n' on. Once it holds more than 64 bytes with no
            // '\r' it is discarded, so a stream without terminators cannot grow the buffer without
            // limit.
            p.erase(0, start);
            if (p.size() > 64)
                p.clear();
            break;
        }
        TRecord r;
        r.channel = channel;
        r.text = p.substr(start + 1, end - start - 1);
        // Everything through the '\r' is consumed, so the loop goes on with any further record
        // already in the buffer.
        p.erase(0, end + 1);
        // "A", a flag digit, two digits of level, four of part load and four
        // of quantity: 12 characters, all digits after the mark.
        const std::string_view t = r.text;
        // Example: "A12300450120" gives flag 1, level 23, part 45 and quantity 120. A text of
        // another length, or one with a flag other than 0 or 1, still becomes a record, only with
        // valid false.
        if (t.size() == 12 && t[0] == 'A' && AllDigits(t.substr(1)) && (t[1] == '0' || t[1] == '1')) {
            r.valid = true;
            r.flag = t[1] - '0';
            r.level = std::atoi(std::string(t.substr(2, 2)).c_str());
            r.part = std::atoi(std::string(t.substr(4, 4)).c_str());
            r.quantity = std::atoi(std::string(t.substr(8, 4)).c_str());
        }
        // Invalid records are counted, kept as the last record and added to the history just like
        // valid ones.
        ++fCount[channel];
        fLast[channel] = r;
        fHistory.push_back(r);
        // The history keeps only the newest kHistory records across all channels together.
        if (fHistory.size() > kHistory)
            fHistory.pop_front();
        done.push_back(r);
    }
    return done;
}

std::string TLoggerDecoder::Command(const std::vector<std::string>& a)
{
    if (a.size() == 1) {
        std::string s;
        // Channels with no record yet are left out; the number in brackets is that channel's
        // record count.
        for (int c = 1; c <= 4; ++c)
            if (fLast[c])
                s += " " + std::to_string(c) + ":" + fLast[c]->text + "(" + std::to_string(fCount[c]) + ")";
        return s.empty() ? "OK logger none" : "OK logger" + s;
    }
    if (a.size() == 2 && a[1] == "clear") {
        for (int c = 1; c <= 4; ++c) {
            fLast[c].reset();
            fCount[c] = 0;
            // Clearing also drops half-received records, so bytes arriving afterwards must start
            // with a fresh '\n'.
            fPending[c].clear();
        }
        fHistory.clear();
        return "OK logger cleared";
    }
    if (a.size() == 2 && a[1] == "history") {
        std::string s;
        for (const auto& r : fHistory)
            s += " " + std::to_string(r.channel) + ":" + r.text;
        return "OK logger history" + (s.empty() ? std::string(" none") : s);
    }
    // Only a single digit 1..4 picks a channel; "01" and "5" fall through to the usage answer.
    if (a.size() == 2 && a[1].size() == 1 && a[1][0] >= '1' && a[1][0] <= '4') {
        const int c = a[1][0] - '0';
        if (!fLast[c])
            return "OK logger " + a[1] + " none";
        return "OK logger " + fLast[c]->Describe() + " count=" + std::to_string(fCount[c]);
    }
    return "ERROR usage: logger [1..4|history|clear]";
}

TScale::TScale(std::string portsDir, int port, TSimLog& log)
    : fDir(std::move(portsDir))
    , fNumber(port)
    , fLog(log)
{
}

TScale::~TScale() = default;

bool TScale::Start(std::string& error)
{
    // Each Start makes a new port object and replaces any previous one; Plug creates the
    // pseudo-terminal the rest of the class works through.
    fPort = std::make_unique<TPtyPort>(fDir, fNumber);
    if (!fPort->Plug(error))
        return false;
    fLog.Line(fPort->Name() + " is a LoadRite scale on " + fPort->TtyPath());
    return true;
}

void TScale::Poll()
{
    std::string bytes;
    // Whatever the program wrote is only logged; the scale never answers.
    if (fPort && fPort->Plugged() && fPort->ReadAvailable(bytes) && !bytes.empty())
        fLog.Line(fPort->Name() + " RX (scale) \"" + Printable(bytes) + "\"");
}

bool TScale::Send(const std::string& bytes, std::string& error)
{
    if (!fPort || !fPort->Plugged()) {
        error = "the scale is unplugged";
        return false;
    }
    fLog.Line(fPort->Name() + " TX scale \"" + Printable(bytes) + "\" at " + fPort->LineSettings());
    // A failed write is reported as an undrained port, and Command then does not count the record.
    if (!fPort->Write(bytes)) {
        error = "the scale's port is not drained";
        return false;
    }
    return true;
}

std::string TScale::Command(const std::vector<std::string>& a, const std::string& rest)
{
    const std::string usage = "ERROR usage: scale [send NAME WEIGHT | line TEXT | crlf on|off | unplug | plug]";
    std::string error;
    if (a.size() == 1) {
        const bool plugged = fPort && fPort->Plugged();
        // The port number is shown one-based, so port 0 reads as COM1.
        return "OK scale COM" + std::to_string(fNumber + 1) + (plugged ? " plugged line=" + fPort->LineSettings() : " unplugged")
            + (fCrLf ? " crlf" : " cr") + " records=" + std::to_string(fRecords);
    }
    const std::string eol = fCrLf ? "\r\n" : "\r";
    if (a[1] == "send" && a.size() == 4) {
        // Example with crlf off: "scale send A 1200" writes "U1 A\rNW 1200\rE\r". fRecords grows
        // only when the send succeeded.
        if (!Send("U1 " + a[2] + eol + "NW " + a[3] + eol + "E" + eol, error))
            return "ERROR " + error;
        ++fRecords;
        return "OK scale sent " + a[2] + " " + a[3];
    }
    if (a[1] == "line" && a.size() >= 3) {
        std::string bytes;
        // rest is the line after "scale", so the text starts after the word "line" and the spaces
        // that follow it, and the inner spacing of TEXT is kept. If only spaces follow, the npos
        // from find_first_not_of is clamped to the end and the text is empty.
        const size_t at = rest.find("line");
        const std::string text = rest.substr(std::min(rest.size(), rest.find_first_not_of(' ', at + 4)));
        if (!Unescape(text, bytes, error) || !Send(bytes, error))
            return "ERROR " + error;
        return "OK scale line " + std::to_string(bytes.size()) + " bytes";
    }
    if (a[1] == "crlf" && a.size() == 3 && (a[2] == "on" || a[2] == "off")) {
        fCrLf = a[2] == "on";
        return "OK scale crlf " + a[2];
    }
    if (a[1] == "unplug" && a.size() == 2) {
        if (!fPort || !fPort->Plugged())
            return "ERROR the scale is unplugged already";
        // The port object is kept, so "scale plug" can bring the same port number back.
        fPort->Unplug();
        fLog.Line("COM" + std::to_string(fNumber + 1) + " scale unplugged");
        return "OK scale unplugged";
    }
    if (a[1] == "plug" && a.size() == 2) {
        if (fPort && fPort->Plugged())
            return "ERROR the scale is plugged already";
        if (!fPort->Plug(error))
            return "ERROR " + error;
        fLog.Line(fPort->Name() + " scale plugged");
        return "OK scale plugged";
    }
    return usage;
}

} // namespace orv::sim
