/*
 * Writes the raw navigation-port stream to size-capped rotating files, one timestamped and escaped
 * text line per received line. Feed gathers bytes into fPending until a CR or LF, then WriteLine
 * formats the line with FormatLine and appends it to the TRotatingFile. Close writes any
 * unfinished line before closing the file. One process-wide instance lives in gCapture:
 * StartNavCaptureFromSettings replaces it as the startup settings ask, and StopNavCapture closes
 * it, logs its file name and destroys it.
 */
#include "nav/NavCapture.h"

#include "store/IniFile.h"
#include "store/IniPaths.h"
#include "store/Log.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <memory>
#include <vector>

namespace orv {

namespace {

constexpr char kCapturePrefix[] = "NavCapture-";
constexpr char kCaptureExtension[] = ".log";

// Wall-clock time in microseconds since 1970, so it follows any clock change.
int64_t WallMicros()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::unique_ptr<TNavCapture> gCapture;

TRotatingFile::TOptions FileOptions(const TNavCapture::TOptions& options)
{
    TRotatingFile::TOptions file;
    file.folder = options.folder;
    file.prefix = kCapturePrefix;
    file.stem = options.runName;
    file.extension = kCaptureExtension;
    file.maxFileBytes = options.maxFileBytes;
    file.maxFiles = options.maxFiles;
    file.what = "Navigation capture";
    return file;
}

} // namespace

TNavCapture::TNavCapture(TOptions options) : fFile(FileOptions(options))
{
}

TNavCapture::~TNavCapture()
{
    Close();
}

std::string TNavCapture::FormatLine(int64_t wallMicros, std::string_view line)
{
    char stamp[40];
    // Splits the microseconds into seconds and a six-digit fraction: 1765480365183422 gives
    // "(1765480365.183422) ".
    std::snprintf(stamp, sizeof stamp, "(%lld.%06lld) ", static_cast<long long>(wallMicros / 1000000),
                  static_cast<long long>(wallMicros % 1000000));
    std::string text = stamp;
    text.reserve(text.size() + line.size());
    for (const char c : line) {
        const auto b = static_cast<unsigned char>(c);
        // Escaping the backslash too keeps "\x" sequences unambiguous on replay: a tab becomes
        // "\x09" and a backslash "\x5C".
        if (b < 0x20 || b > 0x7E || b == '\\') {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", b);
            text += escaped;
        } else {
            text += c;
        }
    }
    return text;
}

void TNavCapture::Feed(std::string_view bytes)
{
    // Once the file has failed, incoming bytes are dropped and not even buffered.
    if (fFile.Failed())
        return;
    // Every line completed by this call gets the same timestamp, taken when the bytes arrived.
    const int64_t now = WallMicros();
    for (const char c : bytes) {
        if (c == '\r' || c == '\n') {
            // Skipping empty lines makes CR LF yield one line and drops blank lines.
            if (!fPending.empty())
                WriteLine(now, fPending);
            fPending.clear();
            continue;
        }
        fPending += c;
        // A run of kLongestLine bytes without a line end is written as a line of its own, and the
        // remaining bytes start a new one.
        if (fPending.size() >= kLongestLine) {
            WriteLine(now, fPending);
            fPending.clear();
        }
    }
    // Flushing once per call sends each read to disk without flushing line by line.
    fFile.Flush();
}

void TNavCapture::Close()
{
    if (!fPending.empty())
        WriteLine(WallMicros(), fPending);
    fPending.clear();
    fFile.Close();
}

void TNavCapture::WriteLine(int64_t wallMicros, std::string_view line)
{
    fFile.Write(FormatLine(wallMicros, line) + "\n");
}

TNavCapture* NavCapture()
{
    return gCapture.get();
}

void StartNavCaptureFromSettings()
{
    // Closes any previous capture first, so at most one is open.
    StopNavCapture();
    const TMemIniFile startup(IniPath("OrvStartup.ini"));
    if (!startup.ReadBool("Trace", "NavCapture", true))
        return;
    TNavCapture::TOptions options;
    options.folder = (std::filesystem::path(IniDirectory()) / "Trace").string();
    gCapture = std::make_unique<TNavCapture>(options);
}

void StopNavCapture()
{
    if (!gCapture)
        return;
    gCapture->Close();
    const std::string file = gCapture->CurrentFile();
    // The file name is read before reset, because it is gone once the capture is destroyed.
    gCapture.reset();
    if (!file.empty())
        Log("%s", "Navigation capture in " + file);
}

} // namespace orv
