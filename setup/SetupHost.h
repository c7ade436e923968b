#pragma once
#include <cstdint>
#include <functional>
#include <string>

namespace orv {

class TDeviceModel;

// What a set-up procedure takes from the main window. Every wait serves the
// event loop, so the installer's touches (Cancel, a tab, a shut-down button)
// run inside it; after each wait the procedure asks whether it must end.
struct TSetupHost {
    // The device model; nullptr before it exists.
    std::function<TDeviceModel*()> deviceModel;
    // Waits while serving the event loop.
    std::function<void(int64_t ms)> wait;
    // True once the procedure must end: the program is shutting down, the
    // link is to be rebuilt, or the model is gone.
    std::function<bool()> mustEnd;
    // The page now shown (a procedure ends when its page is left).
    std::function<int()> shownPage;
    // While a procedure owns the gate, the park rule and the accounting of
    // the material released are suspended.
    std::function<void(bool running)> procedureRunning;
    // Parks the gate (false) or unparks it.
    std::function<void(bool dryZeroInUse)> setDryZeroInUse;
    // A message box, and a question answered OK (true) or not.
    std::function<void(const std::string&)> message;
    std::function<bool(const std::string&)> confirm;
    // The stored setting of a board (by key of the controller settings
    // table), and the storing of new values: they are kept in the board's
    // settings section of the current mode, and the configuration page shows them.
    std::function<int(int board, int key)> setting;
    std::function<void(int board, const std::function<void(int key, int& value)>& change)> storeSettings;
    // The board's stored settings loaded again, applied to it (what differs
    // is sent, then the reports are awaited) and shown again.
    std::function<void(int board)> reloadSettings;
};

// Marks a procedure as running for its scope: a second start is refused,
// and the park rule and accounting are suspended until it ends, however it
// ends.
class TProcedureScope {
public:
    TProcedureScope(bool& running, const TSetupHost& host) : fRunning(running), fHost(host)
    {
        fEntered = !fRunning;
        if (!fEntered)
            return;
        fRunning = true;
        if (fHost.procedureRunning)
            fHost.procedureRunning(true);
    }
    ~TProcedureScope()
    {
        if (!fEntered)
            return;
        fRunning = false;
        if (fHost.procedureRunning)
            fHost.procedureRunning(false);
    }
    TProcedureScope(const TProcedureScope&) = delete;
    TProcedureScope& operator=(const TProcedureScope&) = delete;
    // False when another run was already going on.
    bool Entered() const { return fEntered; }

private:
    bool& fRunning;
    const TSetupHost& fHost;
    bool fEntered = false;
};

// Colours of the message boxes (0x00BBGGRR).
constexpr uint32_t kSetupYellow = 0x00FFFF;
constexpr uint32_t kSetupRed = 0x0000FF;
constexpr uint32_t kSetupGreen = 0x00FF00;

} // namespace orv
