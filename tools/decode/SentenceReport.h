#pragma once
#include "nav/PeloCom.h"

#include <iosfwd>
#include <string>
#include <string_view>

namespace orv {

// Reports, one JSON object per line, what the navigation port makes of each
// sentence of a capture: the guidance link with its own decoders and field
// registrations takes every line, so the speed reported is the one the
// program would use, and fields a sentence leaves empty keep the value of
// the sentences before it, as they do in flight.
class TSentenceReporter {
public:
    // The longest line the receive buffer can still hold whole while the
    // next chunk is read; a longer one is dropped before its end arrives.
    static constexpr size_t kLongestLine = TGeneralCom::kBufferSize - 1 - TGeneralCom::kReadChunk;

    TSentenceReporter();

    // Reports every sentence of the stream; the file name, when not empty,
    // goes into each object. Lines are numbered from 1.
    void ReportStream(std::istream& in, std::ostream& out, const std::string& fileName = {});

    // The objects for one input line (without its line feed), each ending in
    // a line feed; empty for a blank line. The port also cuts lines at CR and
    // NUL, so one input line can hold several sentences.
    std::string ReportLine(long lineNumber, std::string_view text);

    void SetFileName(std::string name) { fFileName = std::move(name); }

private:
    std::string ReportPiece(long lineNumber, std::string_view piece);
    std::string Head(long lineNumber) const;

    TPeloCom fLink;
    std::string fFileName;
};

// Text as a JSON string literal, quotes included; bytes that are not
// printable ASCII are escaped, so any capture gives valid JSON.
std::string JsonString(std::string_view text);
// The shortest decimal text that reads back as the same float.
std::string JsonFloat(float value);

} // namespace orv
