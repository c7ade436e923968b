#pragma once
#include "platform/SerialPort.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace orv {

// A small serial port of our own for an instrument that only talks: opened at
// a fixed speed, 8N1, no flow control, DTR and RTS on, read without waiting.
class TCPortWrapper {
public:
    using DataEvent = std::function<void(TCPortWrapper& port, int totalCount)>;

    explicit TCPortWrapper(ISerialLibrary& library);
    virtual ~TCPortWrapper();
    TCPortWrapper(const TCPortWrapper&) = delete;
    TCPortWrapper& operator=(const TCPortWrapper&) = delete;

    // "Com4" is port 3; a name without a number after its first three
    // characters gives port 3 too.
    void SetPortName(const std::string& name);
    int PortIndex() const { return fPort; }
    // The baud selectors of the port choice (7 = 9600); any other leaves the code.
    void SetBaud(int selector);
    int BaudCode() const { return fBaudCode; }

    // True when open. A port that vanished since it was last open is given
    // up and opened afresh, so a scale plugged in again is heard again.
    bool OpenPort();
    // Releases the port, so that it can be opened again later.
    void ClosePort();
    bool Open() const { return fOpen; }
    // Reads what has arrived; fires OnData after a read that returned
    // characters. A port that is gone is closed (and released).
    void PollPort();
    std::string TakeText();

    DataEvent OnData;

private:
    ISerialLibrary& fLib;
    int fPort = 1;
    int fBaudSelector = 7;
    int fBaudCode = 5;
    bool fOpen = false;
    bool fHeld = false; // the library holds the port for us
    std::string fText;
    int fCount = 0;
    static constexpr int kPresenceCheckPolls = 25;
    int fQuietPolls = 0;
};

// The loader's scale on its serial port.
class TLoadRiteCom : public TCPortWrapper {
public:
    using TCPortWrapper::TCPortWrapper;
};

// The scale's records: lines ended by CR ("U1 NAME", "NW/AD/RC WEIGHT", "E").
// A weight belongs to the record it came in: "E" commits it with the name
// and forgets both, so that a record without a weight never carries the one
// before it.
class TLoadRiteParser {
public:
    static constexpr size_t kLongestPending = 2048;
    static constexpr size_t kLongestPartialLine = 20;

    struct TCommit {
        std::string name;
        double weight = 0;
    };
    struct TResult {
        std::vector<std::string> lines; // every complete line, for the display
        std::vector<TCommit> commits;
        int dataLines = 0;              // lines other than "E"
        int records = 0;                // "E" lines that committed a weight
    };

    TResult Feed(std::string_view text);

private:
    void Interpret(const std::string& line, TResult& r);

    std::string fPending;
    std::string fName;
    double fWeight = 0;
};

// The load sources the scale names, each with its last weight.
class TScaleSources {
public:
    struct TSource {
        std::string name;
        double weight = 0;
        bool updated = false;
    };

    int Find(const std::string& name) const;
    // Adds a source with weight 0 when it is not listed; its index.
    int Add(const std::string& name);
    // A committed weight: true when it is new for the selected source. With
    // none selected yet, the aircraft's own source becomes the selected one.
    bool Commit(const std::string& name, double weight, const std::string& aircraftId);
    void Select(int index) { fSelected = index >= 0 && index < static_cast<int>(fList.size()) ? index : -1; }
    int Selected() const { return fSelected; }
    const std::vector<TSource>& List() const { return fList; }

private:
    std::vector<TSource> fList;
    int fSelected = -1;
};

} // namespace orv
