/*
 * Holds three pieces for a talking serial instrument. A port wrapper opens a library port at 8N1
 * and collects what PollPort reads until TakeText hands it over. A line parser turns CR-ended
 * scale records into name and weight commits. A list of named sources keeps each source's last
 * weight and one selected index. The port closes itself when the library reports it gone, so the
 * next OpenPort starts afresh.
 */
#include "nav/LoadRiteCom.h"

#include <cctype>
#include <cstdlib>

namespace orv {

namespace {

constexpr int kQueue = 512;
constexpr int kReadChunk = 512;

// Maps a port-choice selector to the library's baud code. Selectors without a case (0, 3, 8, 11 or
// above 13) keep the current code; for example, SetBaud(8) changes only the stored selector.
int BaudCodeOf(int selector, int current)
{
    switch (selector) {
    case 1: return 0;
    case 2: return 1;
    case 4: return 2;
    case 5: return 3;
    case 6: return 4;
    case 7: return 5;
    case 9: return 6;
    case 10: return 7;
    case 12: return 8;
    case 13: return 9;
    default: return current;
    }
}

// Returns an empty string when every character is one of those trimmed.
std::string Trim(std::string_view s, std::string_view chars)
{
    const size_t a = s.find_first_not_of(chars);
    if (a == std::string_view::npos)
        return {};
    const size_t b = s.find_last_not_of(chars);
    return std::string(s.substr(a, b - a + 1));
}

// The whole text as a decimal number; 0 when it is not one.
double Number(const std::string& text)
{
    const std::string t = Trim(text, " \t");
    if (t.empty())
        return 0;
    char* end = nullptr;
    const double v = std::strtod(t.c_str(), &end);
    // Trailing text, NaN and a magnitude above 1e9 all give 0. For example, "12.5kg" gives 0 and "
    // 1200 " gives 1200.
    if (end != t.c_str() + t.size() || !(v == v) || v > 1e9 || v < -1e9)
        return 0;
    return v;
}

} // namespace

TCPortWrapper::TCPortWrapper(ISerialLibrary& library)
    : fLib(library)
{
}

TCPortWrapper::~TCPortWrapper()
{
    ClosePort();
}

void TCPortWrapper::SetPortName(const std::string& name)
{
    // At most 9 digits are accepted, so n cannot overflow. "COM12" gives port 11; "COM", "COMx"
    // and "COM0" fall back to 4, which is port 3.
    const std::string digits = name.size() > 3 ? name.substr(3, 12) : std::string();
    int n = 0;
    bool ok = !digits.empty() && digits.size() <= 9;
    for (char c : digits)
        if (c < '0' || c > '9')
            ok = false;
        else
            n = n * 10 + (c - '0');
    if (!ok || n < 1)
        n = 4;
    // A different port index releases the one held before.
    if (n - 1 != fPort)
        ClosePort();
    fPort = n - 1;
}

void TCPortWrapper::SetBaud(int selector)
{
    fBaudSelector = selector;
    fBaudCode = BaudCodeOf(selector, fBaudCode);
}

bool TCPortWrapper::OpenPort()
{
    if (fOpen)
        return true;
    // A close releases the port, so "already open" means another part of the
    // program (the GPS link) holds it: the scale does not take it over.
    if (fLib.SioReset(fPort, kQueue, kQueue) < 0)
        return false;
    // Marked as held as soon as the reset succeeds, so a failed setting below is released by
    // ClosePort through SioDone.
    fHeld = true;
    fLib.SioFlow(fPort, 'N');
    fLib.SioRxClear(fPort);
    fLib.SioTxClear(fPort);
    // The settings stop at the first failure.
    const bool set = fLib.SioBaud(fPort, fBaudCode) >= 0 && fLib.SioDTR(fPort, 'S') >= 0
        && fLib.SioRTS(fPort, 'S') >= 0 && fLib.SioParms(fPort, 0, 0, 8) >= 0;
    if (!set) {
        ClosePort();
        return false;
    }
    fLib.SioSetTimeouts(fPort, -1, 0, 0, 1, 500);
    fOpen = true;
    return true;
}

void TCPortWrapper::ClosePort()
{
    fOpen = false;
    if (fHeld) {
        fLib.SioDone(fPort);
        fHeld = false;
    }
}

void TCPortWrapper::PollPort()
{
    if (!fOpen)
        return;
    char buffer[2 * kReadChunk];
    const int n = fLib.SioGets(fPort, buffer, kReadChunk);
    // The port is released here, so a later OpenPort can take it again.
    if (n == kSioNotOpen || n == kSioNoSuchPort) {
        ClosePort();
        return;
    }
    if (n == 0) {
        // A terminal whose device went away may just read nothing: look
        // for it now and then.
        if (++fQuietPolls >= kPresenceCheckPolls) {
            fQuietPolls = 0;
            // Only every 25th empty poll asks the library for the port's status, and a negative
            // status releases it.
            if (fLib.SioStatus(fPort, kSioStatusAll) < 0)
                ClosePort();
        }
        return;
    }
    // Other negative results leave the port open and do not reset the quiet count.
    if (n < 0)
        return;
    fQuietPolls = 0;
    fText.append(buffer, static_cast<size_t>(n));
    // fCount is the total read since the last TakeText.
    fCount += n;
    if (OnData)
        OnData(*this, fCount);
}

std::string TCPortWrapper::TakeText()
{
    std::string t;
    t.swap(fText);
    fCount = 0;
    return t;
}

TLoadRiteParser::TResult TLoadRiteParser::Feed(std::string_view text)
{
    TResult r;
    fPending.append(text);
    // Overflowing 2048 characters drops everything, including the new text, and returns no lines.
    if (fPending.size() > kLongestPending) {
        fPending.clear();
        return r;
    }
    size_t start = 0;
    for (size_t cr; (cr = fPending.find('\r', start)) != std::string::npos; start = cr + 1) {
        // A scale that ends its lines with CR LF leaves the LF at the start
        // of the next line.
        const std::string line = Trim(std::string_view(fPending).substr(start, cr - start), "\n");
        r.lines.push_back(line);
        Interpret(line, r);
    }
    // The unfinished remainder is kept, unless it is longer than 20 characters. Example: "U1
    // FARM\rNW 1200\rE\r" yields three lines, two data lines, one record and the commit {FARM,
    // 1200}.
    fPending.erase(0, start);
    if (fPending.size() > kLongestPartialLine)
        fPending.clear();
    return r;
}

void TLoadRiteParser::Interpret(const std::string& line, TResult& r)
{
    if (line == "E") {
        if (fWeight > 0) {
            r.commits.push_back({fName, fWeight});
            ++r.records;
        }
        fName.clear();
        fWeight = 0;
        return;
    }
    ++r.dataLines;
    if (line.rfind("U1", 0) == 0) {
        // The name is the text after the third character, at most 100 characters, trimmed.
        fName = line.size() > 3 ? Trim(line.substr(3, 100), " \t") : std::string();
        fWeight = 0;
    } else if (line.rfind("NW", 0) == 0 || line.rfind("AD", 0) == 0 || line.rfind("RC", 0) == 0) {
        const size_t blank = line.find(' ');
        // A line without a blank or with no valid number sets the weight to 0, so the next "E"
        // commits nothing.
        fWeight = blank == std::string::npos ? 0 : Number(line.substr(blank + 1));
    }
}

int TScaleSources::Find(const std::string& name) const
{
    for (size_t i = 0; i < fList.size(); ++i)
        if (fList[i].name == name)
            return static_cast<int>(i);
    return -1;
}

int TScaleSources::Add(const std::string& name)
{
    const int at = Find(name);
    if (at >= 0)
        return at;
    fList.push_back({name, 0, false});
    return static_cast<int>(fList.size()) - 1;
}

bool TScaleSources::Commit(const std::string& name, double weight, const std::string& aircraftId)
{
    // A zero weight returns before the source is added. A negative or NaN weight still adds the
    // source but returns false.
    if (weight == 0)
        return false;
    // A new source starts empty, so that its first weight counts as news.
    const int at = Add(name);
    TSource& s = fList[static_cast<size_t>(at)];
    if (!(weight > 0) || weight == s.weight)
        return false;
    // When the aircraft id is not listed, nothing becomes selected, and the call returns false.
    if (fSelected < 0)
        fSelected = Find(aircraftId);
    s.weight = weight;
    s.updated = true;
    return at == fSelected;
}

} // namespace orv
