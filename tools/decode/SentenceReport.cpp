/*
 * Turns each line of a capture into JSON text that reports what the navigation link's decoders
 * made of it. ReportStream reads and numbers lines, and ReportLine splits each line at CR, LF or
 * NUL into pieces. ReportPiece checks a piece's length, dispatches it to the link and writes one
 * object for each decoder that holds a current message id, or one error object when no decoder
 * does. Every object for a line starts with Head, which carries the line number and the file name
 * kept from the latest ReportStream call.
 */
#include "tools/decode/SentenceReport.h"

#include "nav/NmeaChecksum.h"
#include "platform/SerialPort.h"

#include <charconv>
#include <cmath>
#include <istream>
#include <ostream>

namespace orv {

std::string JsonString(std::string_view text)
{
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out = "\"";
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += ch;
        } else if (c < 0x20 || c >= 0x7F) {
            out += "\\u00";
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        } else {
            out += ch;
        }
    }
    out += '"';
    return out;
}

// NaN and infinities have no JSON form and become null. to_chars without a format writes the
// shortest text that reads back as the same float.
std::string JsonFloat(float value)
{
    if (!std::isfinite(value))
        return "null";
    char text[32];
    const auto [end, ec] = std::to_chars(text, text + sizeof text, value);
    return ec == std::errc() ? std::string(text, end) : std::string("null");
}

TSentenceReporter::TSentenceReporter() : fLink(DefaultSerialLibrary())
{
    // The port is never opened: lines go straight to the decoders.
    fLink.InitLink();
}

void TSentenceReporter::ReportStream(std::istream& in, std::ostream& out, const std::string& fileName)
{
    fFileName = fileName;
    std::string line;
    long number = 0;
    // Numbering starts at 1 and counts every getline line, including one that yields no pieces.
    while (std::getline(in, line)) {
        ++number;
        out << ReportLine(number, line);
    }
}

std::string TSentenceReporter::Head(long lineNumber) const
{
    std::string head = "{";
    if (!fFileName.empty())
        head += "\"file\":" + JsonString(fFileName) + ",";
    head += "\"line\":" + std::to_string(lineNumber);
    return head;
}

std::string TSentenceReporter::ReportLine(long lineNumber, std::string_view text)
{
    std::string out;
    size_t start = 0;
    // i runs one past the end so the last piece is reported even with no separator after it. Empty
    // pieces between adjacent separators are skipped, so "\r\n" adds nothing.
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size() && text[i] != '\r' && text[i] != '\n' && text[i] != '\0')
            continue;
        if (i > start)
            out += ReportPiece(lineNumber, text.substr(start, i - start));
        start = i + 1;
    }
    return out;
}

std::string TSentenceReporter::ReportPiece(long lineNumber, std::string_view piece)
{
    const std::string head = Head(lineNumber);
    const auto error = [&](const std::string& sentence, const std::string& why) {
        std::string json = head;
        if (!sentence.empty())
            json += ",\"sentence\":" + JsonString(sentence);
        return json + ",\"error\":" + JsonString(why) + "}\n";
    };
    if (piece.size() < TGeneralCom::kMinLineLength)
        return error({}, "shorter than " + std::to_string(TGeneralCom::kMinLineLength) +
                             " characters: the port ignores it");
    if (piece.size() > kLongestLine)
        return error({}, "longer than " + std::to_string(kLongestLine) +
                             " characters: the receive buffer drops it");

    fLink.DispatchLine(piece);

    std::string out;
    for (const auto& decoder : fLink.Decoders()) {
        // A negative id means this decoder did not take the piece.
        const int id = decoder->CurrentMessageId();
        if (id < 0)
            continue;
        const auto* nmea = dynamic_cast<const TNMEADecoding*>(decoder.get());
        const std::string sentence =
            nmea ? std::string(TNMEADecoding::Table()[static_cast<size_t>(id)].pattern.substr(3)) : "ORV";
        switch (decoder->LastOutcome()) {
        case TDecodeOutcome::NoChecksum:
            out += error(sentence, "no checksum: the line must end in \"*\" and two hex digits");
            continue;
        case TDecodeOutcome::ChecksumMismatch:
            out += error(sentence, "checksum mismatch");
            continue;
        case TDecodeOutcome::Refused:
            out += error(sentence, decoder->RefusalReason());
            continue;
        case TDecodeOutcome::None:
            out += error(sentence, "not decoded");
            continue;
        case TDecodeOutcome::Decoded:
            break;
        }
        // Decoded lines end in "*hh"; RMC is taken whatever its checksum says.
        const bool sumOk = NmeaChecksumOk(piece, piece.size() - 2);
        std::string json = head + ",\"sentence\":" + JsonString(sentence);
        if (nmea) {
            // RMC's status decides; VTG and RMA speeds are taken as they come.
            const bool valid = id != TNMEADecoding::kRMC || fLink.NmeaBlocks().rmc.status == 'A';
            json += std::string(",\"valid\":") + (valid ? "true" : "false");
            json += ",\"speed_mps\":" + (nmea->SpeedDelivered() ? JsonFloat(fLink.Fix().groundSpeed) : "null");
        } else {
            const TOrvBlock& orv = fLink.ReceivedOrv();
            json += ",\"run_state\":" + std::to_string(orv.runState);
            json += ",\"channel1\":" + std::to_string(orv.channel1);
            json += ",\"gate_status\":" + std::to_string(orv.gateStatus);
            json += ",\"app_rate\":" + JsonFloat(orv.appRate);
            json += ",\"swath_width\":" + JsonFloat(orv.swathWidth);
            json += ",\"speed_mps\":" + JsonFloat(orv.speed);
            json += ",\"channel6\":" + JsonFloat(orv.channel6);
            json += ",\"sign_flags\":" + std::to_string(fLink.SignFlags());
        }
        json += std::string(",\"checksum\":") + (sumOk ? "\"ok\"" : "\"bad\"") + "}\n";
        out += json;
    }
    // When no decoder took the piece, the error shows the text before its first comma, capped at
    // 16 characters. For example, "$GPGGA,..." gives "$GPGGA". With no comma, find returns npos
    // and min yields 16.
    if (out.empty()) {
        const size_t comma = piece.find(',');
        return error({}, "sentence type not decoded: " + std::string(piece.substr(0, std::min<size_t>(comma, 16))));
    }
    return out;
}

} // namespace orv
