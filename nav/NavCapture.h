#pragma once
#include "store/RotatingFile.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace orv {

// The raw lines the navigation port delivered, for the installer who has to
// replay on the bench what the receiver or guidance system sent in flight:
// one file per program run in the "Trace" folder beside the CAN trace
// ("NavCapture-<date>-<time>-00.log"), one line per received line:
//
//     (1765480365.183422) $GPRMC,123519.00,A,4807.038,N,...*6A
//
// the wall time at which the line's end was read (seconds.microseconds, as
// in the CAN trace), a space, and the line as read without its CR/LF; a byte
// that would break the line (a control character, a byte above 0x7E, the
// backslash itself) is written as "\xHH". `orvane-sim --nav-replay` feeds a
// capture back. The port is read on the main thread, so is this: a line is
// written through the C library's buffer and flushed after each read. Files
// are capped in size and count like the CAN trace's; a write error stops the
// capture, never the program.
class TNavCapture {
public:
    struct TOptions {
        std::string folder;
        std::string runName;                    // empty = "NavCapture-<local date-time>"
        uint64_t maxFileBytes = 4u * 1024 * 1024;
        size_t maxFiles = 8;
    };
    static constexpr size_t kLongestLine = 8192; // a longer run without a line end is cut here

    explicit TNavCapture(TOptions options);
    ~TNavCapture();
    TNavCapture(const TNavCapture&) = delete;
    TNavCapture& operator=(const TNavCapture&) = delete;

    // Bytes as read from the port; the lines they complete are written.
    void Feed(std::string_view bytes);
    // Writes what is left of an unfinished line and closes the file.
    void Close();
    std::string CurrentFile() const { return fFile.FileName(); }

    // One capture line without its line feed; wallMicros = microseconds since 1970.
    static std::string FormatLine(int64_t wallMicros, std::string_view line);

private:
    void WriteLine(int64_t wallMicros, std::string_view line);

    std::string fPending;
    TRotatingFile fFile;
};

// The process-wide capture the navigation port reports to (main thread).
TNavCapture* NavCapture();
inline void CaptureNav(std::string_view bytes)
{
    if (TNavCapture* capture = NavCapture())
        capture->Feed(bytes);
}

// The capture of this run as the settings ask for it: section "Trace", key
// "NavCapture" of "OrvStartup.ini" ("1" by default; "0" turns it off).
void StartNavCaptureFromSettings();
void StopNavCapture();

} // namespace orv
