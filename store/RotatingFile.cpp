/*
 * Writes a bounded, rotating record. Write opens the first part lazily, and opens another whenever
 * the next text would push the current part past maxFileBytes. OpenNext picks the first unused
 * "-NN" name and calls PruneOldFiles, which deletes the oldest files sharing the prefix and
 * extension beyond maxFiles. Any create, write or flush error goes through Stop, which logs once,
 * closes the file, sets fFailed and clears the name; after that, every Write returns false. Only
 * fFileName is guarded by fNameLock, since FileName may be read from other threads while one
 * thread writes.
 */
#include "store/RotatingFile.h"

#include "store/Log.h"

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <vector>

namespace orv {

TRotatingFile::TRotatingFile(TOptions options) : fOptions(std::move(options))
{
    if (fOptions.stem.empty())
        fOptions.stem = fOptions.prefix + LocalStamp();
    // At least one file is kept, so pruning always leaves the part just opened.
    fOptions.maxFiles = std::max<size_t>(fOptions.maxFiles, 1);
}

TRotatingFile::~TRotatingFile()
{
    Close();
}

std::string TRotatingFile::LocalStamp()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    // Every field has a fixed width, so the string order of stamps matches their time order.
    std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
    return text;
}

bool TRotatingFile::Write(std::string_view text)
{
    if (fFailed)
        return false;
    // Rotation happens before the write, so a text never straddles parts: with maxFileBytes
    // 4194304 and 4194300 bytes already written, a 10-byte text opens the next part first.
    if ((!fFile || fFileBytes + text.size() > fOptions.maxFileBytes) && !OpenNext())
        return false;
    const size_t n = std::fwrite(text.data(), 1, text.size(), fFile);
    fFileBytes += n;
    if (n != text.size()) {
        Stop("write", FileName());
        return false;
    }
    return true;
}

bool TRotatingFile::Flush()
{
    if (fFile && std::fflush(fFile) != 0)
        Stop("write", FileName());
    return !fFailed;
}

void TRotatingFile::Close()
{
    if (fFile) {
        std::fclose(fFile);
        fFile = nullptr;
    }
}

std::string TRotatingFile::FileName() const
{
    std::lock_guard lock(fNameLock);
    return fFileName;
}

void TRotatingFile::Stop(const char* doing, const std::string& name)
{
    Log("%s stopped: cannot %s %s", fOptions.what, doing, name);
    if (fFile) {
        std::fclose(fFile);
        fFile = nullptr;
    }
    fFailed = true;
    std::lock_guard lock(fNameLock);
    fFileName.clear();
}

bool TRotatingFile::OpenNext()
{
    Close();
    std::error_code ec;
    std::filesystem::create_directories(fOptions.folder, ec);
    std::string name;
    // A second run within the same second, or a full file, goes on in the next part.
    do {
        char part[16];
        // fPart carries across calls and skips names already present, so stem "S" and extension
        // ".log" give "S-00.log", then "S-01.log".
        std::snprintf(part, sizeof part, "-%02d", fPart++);
        name = (std::filesystem::path(fOptions.folder) / (fOptions.stem + part + fOptions.extension)).string();
    } while (std::filesystem::exists(name, ec) && fPart < 1000);
    fFile = std::fopen(name.c_str(), "wb");
    fFileBytes = 0;
    if (!fFile) {
        Stop("create", name);
        return false;
    }
    {
        std::lock_guard lock(fNameLock);
        fFileName = name;
    }
    PruneOldFiles();
    return true;
}

void TRotatingFile::PruneOldFiles()
{
    std::error_code ec;
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(fOptions.folder, ec)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(fOptions.prefix, 0) == 0 && entry.path().extension() == fOptions.extension)
            files.push_back(entry.path());
    }
    // Names carry the date, time and part, so name order is age order.
    std::sort(files.begin(), files.end());
    const std::string current = FileName();
    // Files are taken oldest first; the current file leaves the list without being deleted.
    while (files.size() > fOptions.maxFiles) {
        if (files.front().string() != current)
            std::filesystem::remove(files.front(), ec);
        files.erase(files.begin());
    }
}

} // namespace orv
