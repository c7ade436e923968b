/*
 * Guards the protected INI files. At start-up, Check verifies each file's stamp, then either
 * refreshes the copy in INI_Backup or brings the file back from that copy or from a ten-slot ring
 * of older copies. Backup pushes the previous backup into the ring before overwriting it. It
 * deletes the slot after, so a free slot always follows the newest copy, which is how
 * RingRestoreOrder finds it. Every copy goes through FileCopy's temporary file, fsync and rename.
 * CheckAll must run first, because it sets the folder that every path is built from, and only
 * files it passed are backed up by BackupAll.
 */
#include "store/IniBacker.h"

#include "store/IniFile.h"
#include "store/IniPaths.h"
#include "store/IniStamp.h"
#include "store/Log.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace orv {

namespace fs = std::filesystem;

namespace {

const char* const kBackupFolder = "INI_Backup";
// FileCopy treats a read shorter than this block as the end of the source.
constexpr size_t kBlock = 8192;

// Every open, read, write, sync or rename failure in FileCopy ends here, raising EIniWriteError
// with the failing path.
[[noreturn]] void OpenFailed(const std::string& path)
{
    throw EIniWriteError(Format("Error raised while attempting to open file %s", path));
}

// Splits at the last slash and rebuilds the path through PathJoin with no subfolders; a name
// without a slash comes back unchanged.
std::string Collapse(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return path;
    return PathJoin(path.substr(0, slash), {}, path.substr(slash + 1));
}

// Syncs the directory so that a rename inside it reaches the disk; if the directory cannot be
// opened, the sync is skipped.
void SyncFolder(const std::string& dir)
{
    const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
}

// Gives the modification time in nanoseconds, so 5 s and 250 ns gives 5000000250. It is 0 when
// stat fails.
int64_t ModTime(const std::string& path)
{
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0)
        return 0;
    return static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
}

// A file that is already gone counts as removed.
bool RemoveFile(const std::string& path)
{
    return ::unlink(path.c_str()) == 0 || errno == ENOENT;
}

std::string FileName(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

const std::vector<std::string>& ProtectedIniFiles()
{
    static const std::vector<std::string> names = {
        "DialToOpening",    "DryMaterialPresets",        "FiregateModelValues", "FiregatePresets",
        "LastSelectedPreset", "RelativeDigitalToPhysical", "Tank_Coefficients"};
    return names;
}

// With slots 0–2 present and slot 3 free, the result is 3. When every slot is taken, the strict
// comparison lets the lowest index win a tie.
int RingSlotToWrite(const TRingSlots& ring)
{
    for (int i = 0; i < kRingSlots; ++i)
        if (!ring.present[i])
            return i;
    int oldest = 0;
    for (int i = 1; i < kRingSlots; ++i)
        if (ring.time[i] < ring.time[oldest])
            oldest = i;
    return oldest;
}

std::vector<int> RingRestoreOrder(const TRingSlots& ring)
{
    std::vector<int> order;
    int freeSlot = -1;
    for (int i = 0; i < kRingSlots && freeSlot < 0; ++i)
        if (!ring.present[i])
            freeSlot = i;
    if (freeSlot >= 0) {
        // Writing a slot frees the next one, so the first free slot follows
        // the newest copy.
        for (int k = 1; k < kRingSlots; ++k) {
            // With slot 2 free and slots 7, 8, 9, 0 and 1 present, the order is 1, 0, 9, 8, 7;
            // absent slots are skipped.
            const int slot = (freeSlot - k + kRingSlots) % kRingSlots;
            if (ring.present[slot])
                order.push_back(slot);
        }
        return order;
    }
    for (int i = 0; i < kRingSlots; ++i)
        order.push_back(i);
    // The sort is stable, so copies with equal times stay in index order.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return ring.time[a] > ring.time[b]; });
    return order;
}

bool FileCopy(const std::string& source, const std::string& destination)
{
    const std::string src = Collapse(source);
    const std::string dst = Collapse(destination);
    const size_t slash = dst.find_last_of('/');
    // A destination without a slash lives in "."; one directly under the root lives in "/".
    const std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : dst.substr(0, slash));
    if (!DirectoryExists(dir)) {
        std::error_code ec;
        // Errors are ignored here; a folder that still does not exist makes mkstemp fail below.
        fs::create_directories(dir, ec);
    }
    const int in = ::open(src.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        OpenFailed(src);
    // mkstemp replaces the six X's. The temporary file sits in the destination folder, so the
    // rename stays on one filesystem.
    std::string tmpl = dst + ".XXXXXX";
    std::vector<char> name(tmpl.begin(), tmpl.end());
    name.push_back('\0');
    const int out = ::mkstemp(name.data());
    if (out < 0) {
        ::close(in);
        OpenFailed(dst);
    }
    const std::string tmp(name.data());
    // Closes both descriptors, deletes the temporary file and raises; it never returns.
    auto fail = [&](const std::string& path) {
        ::close(in);
        ::close(out);
        ::unlink(tmp.c_str());
        OpenFailed(path);
    };
    ::fchmod(out, 0644);
    char buf[kBlock];
    for (;;) {
        const ssize_t n = ::read(in, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            fail(src);
        }
        size_t done = 0;
        // A write may take only part of the block, so it repeats until the block is done, retrying
        // on EINTR.
        while (done < static_cast<size_t>(n)) {
            const ssize_t w = ::write(out, buf + done, static_cast<size_t>(n) - done);
            if (w < 0) {
                if (errno == EINTR)
                    continue;
                fail(dst);
            }
            done += static_cast<size_t>(w);
        }
        if (static_cast<size_t>(n) < sizeof buf)
            break;
    }
    // The data reaches the disk before the rename, so the destination name never points at a
    // partly written file.
    if (::fsync(out) != 0)
        fail(dst);
    ::close(in);
    if (::close(out) != 0 || ::rename(tmp.c_str(), dst.c_str()) != 0) {
        ::unlink(tmp.c_str());
        OpenFailed(dst);
    }
    // Persists the rename itself.
    SyncFolder(dir);
    return true;
}

TINIBacker::TINIBacker(std::vector<std::string> baseNames) : fBaseNames(std::move(baseNames)) {}

TINIBacker::~TINIBacker()
{
    // Only after CheckAll has set the folder.
    if (!fDir.empty())
        ClearStampedFiles();
}

std::string TINIBacker::FilePath(const std::string& base) const
{
    return PathJoin(fDir, {}, base + ".ini");
}

std::string TINIBacker::BackupPath(const std::string& base) const
{
    return PathJoin(fDir, {kBackupFolder}, base + ".ini");
}

std::string TINIBacker::RingPath(const std::string& base, int slot) const
{
    // For example, base "Tank_Coefficients" with slot 3 gives INI_Backup/Tank_Coefficients3.ini.
    return PathJoin(fDir, {kBackupFolder}, Format("%s%d.ini", base, slot));
}

std::string TINIBacker::RejectedPath(const std::string& base) const
{
    return PathJoin(fDir, {}, base + ".rejected.ini");
}

TRingSlots TINIBacker::Ring(const std::string& base) const
{
    TRingSlots ring;
    for (int i = 0; i < kRingSlots; ++i) {
        const std::string p = RingPath(base, i);
        ring.present[i] = FileExists(p);
        // An absent slot gets time 0.
        ring.time[i] = ring.present[i] ? ModTime(p) : 0;
    }
    return ring;
}

bool TINIBacker::Verify(const std::string& base) const
{
    std::string bytes;
    // Only the Valid stamp state passes; the Trusted state is handled by Trusted.
    return ReadWholeFile(FilePath(base), bytes) && CheckStamp(bytes) == TStampState::Valid;
}

bool TINIBacker::Trusted(const std::string& base) const
{
    std::string bytes;
    return ReadWholeFile(FilePath(base), bytes) && StoredStamp(bytes) == kTrustMarker;
}

bool TINIBacker::AnyBackup(const std::string& base) const
{
    if (FileExists(BackupPath(base)))
        return true;
    const TRingSlots ring = Ring(base);
    return std::any_of(ring.present.begin(), ring.present.end(), [](bool p) { return p; });
}

void TINIBacker::Stamp(const std::string& base)
{
    TMemIniFile file(FilePath(base));
    file.SetStamped(true);
    file.UpdateFile();
}

void TINIBacker::Backup(const std::string& base)
{
    const std::string file = FilePath(base);
    if (!FileExists(file))
        throw EIniBackup(Format("Missing INI file: %s", base + ".ini"));
    std::string bytes;
    if (!ReadWholeFile(file, bytes))
        OpenFailed(file);
    switch (CheckStamp(bytes)) {
    case TStampState::Valid:
        break;
    // The file is stamped and read again, so `bytes` holds the new stamp for the comparison below.
    case TStampState::Trusted:
        Stamp(base);
        if (!ReadWholeFile(file, bytes))
            OpenFailed(file);
        break;
    case TStampState::Invalid:
        // Every save of the program stamps the file; one that fails now was
        // changed behind its back, and stamping it would bless that.
        Log("INI file %s no longer matches its stamp: not backed up", base + ".ini");
        return;
    }
    const std::string backup = BackupPath(base);
    // This is the first backup: nothing goes into the ring.
    if (!FileExists(backup)) {
        FileCopy(file, backup);
        return;
    }
    std::string old;
    const std::string stamp = StoredStamp(bytes);
    // A backup with the same stamp leaves everything as it is. An empty stamp never matches, so
    // such a file is always rotated.
    if (ReadWholeFile(backup, old) && !stamp.empty() && StoredStamp(old) == stamp)
        return;
    // With slots 0–3 filled, the old backup goes to slot 4, slot 5 is deleted, and then the file
    // becomes the new backup.
    const int slot = RingSlotToWrite(Ring(base));
    FileCopy(backup, RingPath(base, slot));
    RemoveFile(RingPath(base, (slot + 1) % kRingSlots));
    FileCopy(file, backup);
}

bool TINIBacker::Restore(const std::string& base)
{
    const std::string file = FilePath(base);
    // Each candidate is checked where it lies, before anything is copied over
    // the file: a bad copy must not destroy the file it was meant to save.
    auto tryCandidate = [&](const std::string& candidate) {
        std::string bytes;
        if (!ReadWholeFile(candidate, bytes))
            return false;
        if (CheckStamp(bytes) != TStampState::Valid) {
            Log("INI backup %s does not match its stamp: deleted", candidate);
            // Deleting the bad copy means later starts will not try it again.
            RemoveFile(candidate);
            return false;
        }
        if (FileExists(file)) {
            const std::string rejected = RejectedPath(base);
            // Any earlier rejected copy is overwritten. If the rename fails, FileCopy still
            // replaces the file.
            if (::rename(file.c_str(), rejected.c_str()) == 0)
                Log("INI file %s kept as %s", base + ".ini", FileName(rejected));
        }
        FileCopy(candidate, file);
        Log("INI file %s restored from %s", base + ".ini", candidate);
        return true;
    };
    const std::string backup = BackupPath(base);
    if (FileExists(backup) && tryCandidate(backup))
        return true;
    // The backup is tried first, then the ring, newest first.
    for (int slot : RingRestoreOrder(Ring(base)))
        if (tryCandidate(RingPath(base, slot)))
            return true;
    return false;
}

void TINIBacker::RemoveStaleTemporaries(const std::string& base) const
{
    // A save or copy cut short leaves its temporary file "<name>.XXXXXX"
    // beside the file, the backup or a ring slot.
    auto ours = [&](const std::string& name) {
        // The name must end in '.' plus six characters. The rest must be the file or backup name
        // "<base>.ini" or a ring slot "<base><digit>.ini"; for example,
        // "Tank_Coefficients3.ini.a1B2c3" matches.
        if (name.size() <= 7 || name[name.size() - 7] != '.')
            return false;
        const std::string target = name.substr(0, name.size() - 7);
        if (target == base + ".ini")
            return true;
        return target.size() == base.size() + 5 && target.compare(0, base.size(), base) == 0 &&
               std::isdigit(static_cast<unsigned char>(target[base.size()])) &&
               target.compare(base.size() + 1, 4, ".ini") == 0;
    };
    for (const std::string& dir : {fDir, PathJoin(fDir, {}, kBackupFolder)}) {
        std::error_code ec;
        // A missing folder sets `ec` and ends the scan quietly.
        for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
            if (ours(it->path().filename().string()))
                RemoveFile(it->path().string());
    }
}

void TINIBacker::Check(const std::string& base)
{
    const std::string name = base + ".ini";
    RemoveStaleTemporaries(base);
    if (!FileExists(FilePath(base))) {
        if (!AnyBackup(base)) {
            // Never installed (a fresh folder): nothing was lost.
            Log("INI file %s is missing and has no backup: its settings start from their defaults", name);
            return;
        }
        if (!Restore(base))
            throw EIniBackup(Format("fatal Error: INI file is Missing: %s", name));
        fPassed.insert(base);
        return;
    }
    // A file in either accepted stamp state is backed up and passes; Backup stamps a file in the
    // Trusted state first.
    if (Verify(base) || Trusted(base)) {
        Backup(base);
        fPassed.insert(base);
        return;
    }
    Log("INI file %s does not match its stamp", name);
    // A damaged file with no copy anywhere is fatal, unlike a missing one.
    if (!AnyBackup(base))
        throw EIniBackup(Format("fatal Error: INI file is Missing and cannot be retrieved: %s", name));
    if (!Restore(base))
        throw EIniBackup(Format("fatal Error: INI file is Missing: %s", name));
    fPassed.insert(base);
}

void TINIBacker::CheckAll(const std::string& iniDirectory)
{
    // Clearing fPassed means a second CheckAll decides again which files BackupAll may touch.
    fDir = ExcludeTrailingSlash(iniDirectory);
    fPassed.clear();
    std::vector<std::string> paths;
    for (const auto& base : fBaseNames)
        paths.push_back(FilePath(base));
    // The full paths are registered before any file is checked.
    SetStampedFiles(paths);
    for (const auto& base : fBaseNames)
        Check(base);
}

void TINIBacker::BackupAll() noexcept
{
    for (const auto& base : fBaseNames) {
        if (!Passed(base))
            continue;
        try {
            // Each failure is logged and the loop moves on, so one bad file never stops the
            // others' backups.
            Backup(base);
        } catch (const std::exception& e) {
            Log("Error raised in BackupAll: %s", e.what());
        } catch (...) {
            Log("Error raised in BackupAll: %s", base);
        }
    }
}

} // namespace orv
