#pragma once
#include <QProcess>
#include <QStringList>

#include <filesystem>
#include <string>
#include <vector>

namespace orv::test {

struct ToolResult {
    bool finished = false;
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Runs a tool to its end with the given standard input; bounded by a deadline
// so that a hung tool fails the test instead of holding it.
inline ToolResult RunTool(const QString& program, const QStringList& args, const std::string& input = {})
{
    QProcess p;
    p.start(program, args);
    ToolResult r;
    if (!p.waitForStarted(10000))
        return r;
    p.write(input.data(), static_cast<qint64>(input.size()));
    p.closeWriteChannel();
    r.finished = p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit;
    r.exitCode = p.exitCode();
    r.out = p.readAllStandardOutput().toStdString();
    r.err = p.readAllStandardError().toStdString();
    return r;
}

inline std::vector<std::filesystem::path> CorpusFiles()
{
    std::vector<std::filesystem::path> files;
    for (const auto& e : std::filesystem::directory_iterator(ORVANE_DECODE_CORPUS))
        if (e.path().extension() == ".nmea")
            files.push_back(e.path());
    std::sort(files.begin(), files.end());
    return files;
}

inline std::string ReadFile(const std::filesystem::path& path)
{
    std::string text;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
            text.append(buf, n);
        std::fclose(f);
    }
    return text;
}

} // namespace orv::test
