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

int64_t WallMicros()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::string LocalStamp()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
    return text;
}

std::unique_ptr<TNavCapture> gCapture;

} // namespace

TNavCapture::TNavCapture(TOptions options) : fOptions(std::move(options))
{
    if (fOptions.runName.empty())
        fOptions.runName = kCapturePrefix + LocalStamp();
    fOptions.maxFiles = std::max<size_t>(fOptions.maxFiles, 1);
}

TNavCapture::~TNavCapture()
{
    Close();
}

std::string TNavCapture::FormatLine(int64_t wallMicros, std::string_view line)
{
    char stamp[40];
    std::snprintf(stamp, sizeof stamp, "(%lld.%06lld) ", static_cast<long long>(wallMicros / 1000000),
                  static_cast<long long>(wallMicros % 1000000));
    std::string text = stamp;
    text.reserve(text.size() + line.size());
    for (const char c : line) {
        const auto b = static_cast<unsigned char>(c);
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
    if (fFailed)
        return;
    const int64_t now = WallMicros();
    for (const char c : bytes) {
        if (c == '\r' || c == '\n') {
            if (!fPending.empty())
                WriteLine(now, fPending);
            fPending.clear();
            continue;
        }
        fPending += c;
        if (fPending.size() >= kLongestLine) {
            WriteLine(now, fPending);
            fPending.clear();
        }
    }
    if (fFile && std::fflush(fFile) != 0) {
        Log("Navigation capture stopped: cannot write %s", fFileName);
        std::fclose(fFile);
        fFile = nullptr;
        fFailed = true;
    }
}

void TNavCapture::Close()
{
    if (!fPending.empty() && !fFailed)
        WriteLine(WallMicros(), fPending);
    fPending.clear();
    if (fFile) {
        std::fclose(fFile);
        fFile = nullptr;
    }
}

void TNavCapture::WriteLine(int64_t wallMicros, std::string_view line)
{
    if (fFailed)
        return;
    const std::string text = FormatLine(wallMicros, line) + "\n";
    if ((!fFile || fFileBytes + text.size() > fOptions.maxFileBytes) && !OpenNext())
        return;
    const size_t n = std::fwrite(text.data(), 1, text.size(), fFile);
    fFileBytes += n;
    if (n != text.size()) {
        // A full disk stops the capture, never the program.
        Log("Navigation capture stopped: cannot write %s", fFileName);
        std::fclose(fFile);
        fFile = nullptr;
        fFailed = true;
    }
}

bool TNavCapture::OpenNext()
{
    if (fFile) {
        std::fclose(fFile);
        fFile = nullptr;
    }
    std::error_code ec;
    std::filesystem::create_directories(fOptions.folder, ec);
    std::string name;
    do {
        char part[16];
        std::snprintf(part, sizeof part, "-%02d", fPart++);
        name = (std::filesystem::path(fOptions.folder) / (fOptions.runName + part + kCaptureExtension)).string();
    } while (std::filesystem::exists(name, ec) && fPart < 1000);
    fFile = std::fopen(name.c_str(), "wb");
    fFileBytes = 0;
    if (!fFile) {
        Log("Navigation capture stopped: cannot create %s", name);
        fFailed = true;
        return false;
    }
    fFileName = name;
    PruneOldFiles();
    return true;
}

void TNavCapture::PruneOldFiles()
{
    std::error_code ec;
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(fOptions.folder, ec)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(kCapturePrefix, 0) == 0 && entry.path().extension() == kCaptureExtension)
            files.push_back(entry.path());
    }
    // Names carry the date, time and part, so name order is age order.
    std::sort(files.begin(), files.end());
    while (files.size() > fOptions.maxFiles) {
        if (files.front().string() != fFileName)
            std::filesystem::remove(files.front(), ec);
        files.erase(files.begin());
    }
}

TNavCapture* NavCapture()
{
    return gCapture.get();
}

void StartNavCaptureFromSettings()
{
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
    gCapture.reset();
    if (!file.empty())
        Log("%s", "Navigation capture in " + file);
}

} // namespace orv
