#pragma once
#include <deque>
#include <memory>
#include <vector>
#include <optional>
#include <string>
#include <string_view>

namespace orv::sim {

class TPtyPort;
class TSimLog;

// "\r", "\n", "\\" and "\xHH" in a command's text become the bytes they
// name; false (and `error`) for a bad escape.
bool Unescape(std::string_view text, std::string& out, std::string& error);

// The tank level probe on the GPIO board's serial channel 2: a record
// "*X" + four digits of quantity + ground flag + "0" + unit/marker code, sent
// five times a second while it is on.
class TLevelProbe {
public:
    static constexpr double kInterval = 0.2;

    // `probe QTY [gal|l] [ground|air] [green|white]`, `probe off`,
    // `probe split on|off`, `probe` (state).
    std::string Command(const std::vector<std::string>& args);
    // The frames due now (empty: nothing); a split record comes in two.
    std::vector<std::string> Due(double now);
    std::string Record() const;
    std::string State() const;

private:
    bool fOn = false;
    int fQuantity = 0;
    bool fGallons = true;
    bool fOnGround = false;
    bool fGreen = true;
    bool fSplit = false;
    double fNext = 0;
};

// The data logger listening on the GPIO board's serial channels 1..4: it
// joins each "\nA...\r" record from the frames it arrives in, checks its
// digits and splits its fields (flag, level, part load, quantity).
class TLoggerDecoder {
public:
    struct TRecord {
        int channel = 0;
        std::string text;      // between "\n" and "\r"
        bool valid = false;
        int flag = 0, level = 0, part = 0, quantity = 0;
        std::string Describe() const;
    };

    // Bytes the application wrote to `channel`; returns the records completed.
    std::vector<TRecord> Feed(int channel, std::string_view bytes);
    // `logger` (the last record of each channel), `logger N` (the last of one),
    // `logger history` (the last ones in order, oldest first), `logger clear`.
    std::string Command(const std::vector<std::string>& args);

private:
    static constexpr size_t kHistory = 40;
    std::string fPending[5];
    std::optional<TRecord> fLast[5];
    int fCount[5] = {};
    std::deque<TRecord> fHistory;
};

// The loader's scale on a port of its own: it only talks. A record is
// "U1 NAME", "NW WEIGHT" and "E", each line ended by CR (or CR LF).
class TScale {
public:
    TScale(std::string portsDir, int port, TSimLog& log);
    ~TScale();

    bool Start(std::string& error);
    int Port() const { return fNumber; }
    // `scale` (state and the line the program set up), `scale send NAME
    // WEIGHT`, `scale line TEXT` (escapes), `scale crlf on|off`,
    // `scale unplug`, `scale plug`.
    std::string Command(const std::vector<std::string>& args, const std::string& rest);
    // Drains what the program wrote (nothing is expected).
    void Poll();

private:
    bool Send(const std::string& bytes, std::string& error);

    std::string fDir;
    int fNumber;
    TSimLog& fLog;
    std::unique_ptr<TPtyPort> fPort;
    bool fCrLf = false;
    int fRecords = 0;
};

} // namespace orv::sim
