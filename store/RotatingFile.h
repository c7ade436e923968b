#pragma once
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>

namespace orv {

// A record the program keeps for the ground (the CAN trace, the navigation
// capture): files "<stem>-NN<extension>" in one folder, capped in size and
// count so that a full disk or a long flight can never stop the program. A
// full file continues in the next part; when there are more files of the
// record's kind than allowed, the oldest goes. A write error stops the
// record, with one line in the application log, never the program.
class TRotatingFile {
public:
    struct TOptions {
        std::string folder;       // created when missing
        std::string prefix;       // the record's kind, e.g. "CanTrace-": the files pruned are those
        std::string stem;         // this run's name; empty = prefix + local date and time
        std::string extension = ".log";
        uint64_t maxFileBytes = 4u * 1024 * 1024;
        size_t maxFiles = 8;
        std::string what;         // for the log, e.g. "CAN trace"
    };

    explicit TRotatingFile(TOptions options);
    ~TRotatingFile();
    TRotatingFile(const TRotatingFile&) = delete;
    TRotatingFile& operator=(const TRotatingFile&) = delete;

    // Writes whole lines; a text never straddles two files. False once the
    // record has stopped. One thread writes; FileName may be read by any.
    bool Write(std::string_view text);
    bool Flush();
    void Close();
    bool Failed() const { return fFailed; }
    // The file being written; empty before the first write and after a failure.
    std::string FileName() const;

    // "YYYYmmdd-HHMMSS" of the local time now: run names sort by age.
    static std::string LocalStamp();

private:
    bool OpenNext();
    void PruneOldFiles();
    void Stop(const char* doing, const std::string& name);

    TOptions fOptions;
    std::FILE* fFile = nullptr;
    uint64_t fFileBytes = 0;
    int fPart = 0;
    bool fFailed = false;
    mutable std::mutex fNameLock;
    std::string fFileName;
};

} // namespace orv
