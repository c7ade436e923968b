/*
 * Runs a single-threaded simulator that serves simulated boards over a pseudo-terminal controller
 * port, with optional navigation source, scale, decoy ports, trace replay and a control socket.
 * Start builds these pieces in a fixed order and leaves the state that Run relies on, such as the
 * ports and fLastTick. Run loops: it executes due timed commands, emits noise, advances the gates,
 * then polls every open descriptor with a timeout set by the nearest deadline and sends readable
 * ones to their handlers. Fault flags (silence, garbage, stall) and the port's plugged state are
 * checked by the write callback, the periodic status, replay, noise and polling. Signals reach the
 * loop through a self-pipe.
 */
#include "sim/Simulator.h"

#include "sim/BoardStateFile.h"
#include "sim/HexText.h"
#include "sim/SimCommands.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <unistd.h>

namespace orv::sim {

namespace {

// Also the poll wait when there are no boards, since nothing then needs the finer tick.
constexpr double kNoiseInterval = 0.1;  // seconds between bursts of line noise
// Upper bound on the poll wait while boards exist; Tick passes the real elapsed time, so a late
// wake still moves the gates by the right amount.
constexpr double kTickInterval = 0.02;  // the gates move in steps of this time
// SaveStateWhenChanged compares the board settings at most this often unless forced.
constexpr double kStateCheckInterval = 0.5;
// Self-pipe: the handler writes to [1] and Run polls [0]. The -1 start lets InstallSignalHandlers
// create it only once.
int gSignalPipe[2] = {-1, -1};

// Only a write(2), which is async-signal-safe. The write end is non-blocking, so a full pipe drops
// the byte, and the read end is then already readable.
void OnSignal(int)
{
    const char c = 's';
    [[maybe_unused]] ssize_t n = ::write(gSignalPipe[1], &c, 1);
}

// If pipe2 fails, no handlers are installed and the signals keep their default action. SIGPIPE is
// ignored so writes to a closed peer fail with an error instead of ending the process.
void InstallSignalHandlers()
{
    if (gSignalPipe[0] < 0 && ::pipe2(gSignalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    for (int s : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(s, &sa, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
}

// Any kind other than Silent is reported as "garbage".
const char* DecoyName(TDecoyKind kind)
{
    return kind == TDecoyKind::Silent ? "silent" : "garbage";
}

} // namespace

// The bus is built from the moved-in fOptions member, not the parameter, which is valid only while
// fOptions is declared before fBus. The controller noise is seeded from Seed so runs repeat.
TSimulator::TSimulator(TSimOptions options, TSimLog& log)
    : fOptions(std::move(options))
    , fLog(log)
    , fBus(BoardAddresses(fOptions))
    , fNoise(fOptions.Seed)
{
}

TSimulator::~TSimulator() = default;

void TSimulator::Log(const std::string& text)
{
    fLog.Line(text);
}

// Any failure returns false with `error` filled, leaving what was already built in place.
// Navigation comes before the decoys because StartNav writes its chosen port back into fOptions,
// and PlaceDecoys then sees it through TakenPorts. Start commands run last, once every port
// exists.
bool TSimulator::Start(std::string& error)
{
    std::error_code ec;
    std::filesystem::create_directories(fOptions.PortsDir, ec);
    if (ec) {
        error = "cannot create the ports folder " + fOptions.PortsDir + ": " + ec.message();
        return false;
    }
    InstallSignalHandlers();

    if (!fOptions.NoLink) {
        fPort = std::make_unique<TPtyPort>(fOptions.PortsDir, fOptions.Port);
        TLinkPort port;
        port.Name = fPort->Name();
        // An unplugged port logs every lost write. Write failures are logged once, and a later
        // successful write clears fWriteFailing so the next failure is reported again.
        port.Write = [this](const std::string& bytes) {
            if (!fPort->Plugged()) {
                Log(fPort->Name() + "   (" + std::to_string(bytes.size()) + " bytes not sent: unplugged)");
            } else if (fPort->Write(bytes)) {
                fWriteFailing = false;
            } else if (!fWriteFailing) {
                // The boards report on their own too: say it once, not ten times a second.
                fWriteFailing = true;
                Log(fPort->Name() + "   (" + std::to_string(bytes.size())
                    + " bytes not written: nobody drains the port; further losses are not logged until a write succeeds)");
            }
        };
        // Captures this, so each call reads the current fSilenced.
        port.Silenced = [this] { return fSilenced; };
        fLink = MakeLink(fOptions.Link, fBus, fLog, std::move(port));
        if (!fPort->Plug(error))
            return false;
    }
    if (!StartBoards(error))
        return false;
    if (!fOptions.ReplayFile.empty()) {
        fReplay = std::make_unique<TTraceReplay>();
        if (!fReplay->Load(fOptions.ReplayFile, fOptions.ReplaySpeed, error))
            return false;
        Log("replay: " + std::to_string(fReplay->Count()) + " frames from " + fOptions.ReplayFile);
    }
    if (!StartNav(error))
        return false;
    if (fOptions.ScalePort >= 0) {
        fScale = std::make_unique<TScale>(fOptions.PortsDir, fOptions.ScalePort, fLog);
        if (!fScale->Start(error))
            return false;
    }
    if (!PlaceDecoys(error))
        return false;
    if (!fOptions.ControlSocket.empty() && !fControl.Listen(fOptions.ControlSocket, error))
        return false;

    if (fOptions.SilenceAfter)
        Schedule(*fOptions.SilenceAfter, "silence on");
    if (fOptions.GarbageAfter)
        Schedule(*fOptions.GarbageAfter, "garbage on");
    if (fOptions.StallAfter)
        Schedule(*fOptions.StallAfter, "stall on");
    if (fOptions.UnplugAfter)
        Schedule(*fOptions.UnplugAfter, fOptions.ReplugAfter ? "unplug " + std::to_string(*fOptions.ReplugAfter) : "unplug");

    if (fPort) {
        std::string boards;
        for (const auto& b : fBus.Boards())
            boards += (boards.empty() ? "" : ",") + std::to_string(b.Address());
        Log(fPort->Name() + " serves the " + LinkKindName(fOptions.Link) + " link on " + fPort->TtyPath() + " (boards "
            + boards + ")");
    }
    for (const auto& d : fDecoys)
        Log(d.Port->Name() + " is a " + DecoyName(d.Kind) + " decoy on " + d.Port->TtyPath());
    // The first Tick's elapsed time then covers only the time after startup.
    fLastTick = fLog.Now();
    return RunStartCommands(error);
}

// Gate speed and status rate apply with or without a settings file. After loading, fSavedState
// holds the loaded text so an unchanged state is not written back at the first check.
bool TSimulator::StartBoards(std::string& error)
{
    if (fOptions.GateSpeed)
        for (auto& b : fBus.Boards())
            b.State().GateSpeed = *fOptions.GateSpeed;
    SetStatusRate(fOptions.StatusRate);
    if (fOptions.StateFile.empty())
        return true;
    if (!LoadBoardStates(fOptions.StateFile, fBus.Boards(), error))
        return false;
    fSavedState = BoardStatesText(fBus.Boards());
    Log("board settings kept in " + fOptions.StateFile);
    return true;
}

// An answer counts as success only if it starts with "OK" (rfind at 0 is a prefix test). Gate
// commands all run before start commands, and the first failure stops everything; start-command
// errors are reported as --run.
bool TSimulator::RunStartCommands(std::string& error)
{
    for (const auto& command : fOptions.GateCommands) {
        const std::string answer = Execute(command);
        Log("gate option \"" + command + "\": " + answer);
        if (answer.rfind("OK", 0) != 0) {
            error = "gate option \"" + command + "\": " + answer;
            return false;
        }
    }
    for (const auto& command : fOptions.StartCommands) {
        const std::string answer = Execute(command);
        Log("start command \"" + command + "\": " + answer);
        if (answer.rfind("OK", 0) != 0) {
            error = "--run \"" + command + "\": " + answer;
            return false;
        }
    }
    return true;
}

// Only fixed numbers count. A navigation port or decoy of -1 is left out, and the controller port
// is left out under --link none.
std::vector<int> TSimulator::TakenPorts() const
{
    std::vector<int> taken;
    if (!fOptions.NoLink)
        taken.push_back(fOptions.Port);
    if (fOptions.Nav && fOptions.Nav->Port >= 0)
        taken.push_back(fOptions.Nav->Port);
    if (fOptions.ScalePort >= 0)
        taken.push_back(fOptions.ScalePort);
    for (const auto& choice : fOptions.Decoys)
        if (choice.Port >= 0)
            taken.push_back(choice.Port);
    return taken;
}

// Scans 0 to 254 and skips numbers in `taken` and names already present in the ports folder. For
// example, taken {0, 1} with nothing on disk gives 2, and -1 means all 255 are in use.
int TSimulator::LowestFreePort(const std::vector<int>& taken) const
{
    for (int number = 0; number <= 254; ++number)
        if (std::find(taken.begin(), taken.end(), number) == taken.end() && !PortNameTaken(fOptions.PortsDir, number))
            return number;
    return -1;
}

// Without --nav this does nothing and succeeds.
bool TSimulator::StartNav(std::string& error)
{
    if (!fOptions.Nav)
        return true;
    TNavOptions options = *fOptions.Nav;
    if (options.Port < 0) {
        options.Port = LowestFreePort(TakenPorts());
        if (options.Port < 0) {
            error = "no free port number for the navigation source";
            return false;
        }
        // Writing the number back keeps later TakenPorts calls, such as the one in PlaceDecoys,
        // from handing it out again.
        fOptions.Nav->Port = options.Port;  // taken from now on
    }
    fNav = std::make_unique<TNavSource>(options, fOptions.PortsDir, fLog);
    return fNav->Start(error);
}

// `taken` grows locally, so two automatic decoys get different numbers: with the controller on 0,
// they get 1 and 2 if those are free on disk.
bool TSimulator::PlaceDecoys(std::string& error)
{
    std::vector<int> taken = TakenPorts();
    uint64_t seed = fOptions.Seed;
    for (const auto& choice : fOptions.Decoys) {
        int number = choice.Port;
        if (number < 0) {
            number = LowestFreePort(taken);
            if (number < 0) {
                error = "no free port number for a decoy";
                return false;
            }
            taken.push_back(number);
        }
        // Each decoy's noise seed is (Seed + k) * 7919 for the k-th decoy, e.g. Seed 1 gives 15838
        // and then 23757, different from the controller's noise seeded with Seed.
        TDecoy decoy {choice.Kind, std::make_unique<TPtyPort>(fOptions.PortsDir, number), TNoise(++seed * 7919)};
        if (!decoy.Port->Plug(error))
            return false;
        fDecoys.push_back(std::move(decoy));
    }
    return true;
}

// Example shape: "READY link=<kind> port=0 path=<path> boards=1,2 decoys=3:silent", with
// "link=none" and no port fields without a controller, plus navigation and scale parts when
// present.
std::string TSimulator::ReadyLine() const
{
    std::string line = "READY link=";
    if (fPort) {
        line += std::string(LinkKindName(fOptions.Link)) + " port=" + std::to_string(fOptions.Port) + " path="
            + fPort->LinkPath() + " boards=";
        std::string boards;
        for (const auto& b : fBus.Boards())
            boards += (boards.empty() ? "" : ",") + std::to_string(b.Address());
        line += boards;
    } else {
        line += "none";
    }
    line += " decoys=";
    std::string decoys;
    for (const auto& d : fDecoys)
        decoys += (decoys.empty() ? "" : ",") + std::to_string(d.Port->Number()) + ":" + DecoyName(d.Kind);
    line += decoys.empty() ? "none" : decoys;
    if (fNav)
        line += " " + fNav->ReadyText();
    if (fScale)
        line += " scale-port=" + std::to_string(fScale->Port());
    return line;
}

// Without a controller port the line is "link=none", followed only by the navigation summary if
// there is one.
std::string TSimulator::StatusLine() const
{
    std::string line = "link=none";
    if (fPort) {
        line = std::string("link=") + LinkKindName(fOptions.Link) + " port=" + std::to_string(fOptions.Port)
            + " plugged=" + (fPort->Plugged() ? "yes" : "no") + " silence=" + (fSilenced ? "on" : "off")
            + " garbage=" + (fGarbage ? "on" : "off") + " stall=" + (fStalled ? "on" : "off");
        const std::string linkState = fLink->State();
        if (!linkState.empty())
            line += " " + linkState;
        // The rate is shown only when periodic status is on, formatted with %g.
        if (fStatusRate > 0) {
            char rate[32];
            std::snprintf(rate, sizeof rate, " statusrate=%g", fStatusRate);
            line += rate;
        }
        for (const auto& b : fBus.Boards())
            line += " | " + b.Summary();
    }
    if (fNav)
        line += " | " + fNav->Summary();
    return line;
}

// Resetting the next time to now sends the first status on the next tick instead of a period
// later.
void TSimulator::SetStatusRate(double perSecond)
{
    fStatusRate = perSecond;
    fNextStatus = fLog.Now();
}

void TSimulator::SendPeriodicStatus(double now)
{
    if (fStatusRate <= 0 || now < fNextStatus || !fPort || !fPort->Plugged() || fStalled)
        return;
    const double period = 1.0 / fStatusRate;
    fNextStatus += period;
    if (fNextStatus <= now)
        fNextStatus = now + period;
    for (const auto& b : fBus.Boards()) {
        // Booting boards send nothing.
        if (b.Booting())
            continue;
        // Nothing goes out before the application has set the link up.
        if (!fLink->Emit(b.StatusFrame()))
            return;
        // Only the status frame's result decides whether the round goes on; the current frame's
        // result is ignored.
        fLink->Emit(b.CurrentFrame());
    }
}

bool TSimulator::RestartReplay(std::string& error)
{
    if (!fReplay) {
        error = "no trace to replay (--replay FILE)";
        return false;
    }
    fReplay->Rewind();
    Log("replay started");
    return true;
}

// Skipped while stalled, unplugged or without a link, so no frames are consumed then.
void TSimulator::PlayReplay(double now)
{
    if (!fReplay || fReplay->Finished() || !fLink || !fPort || !fPort->Plugged() || fStalled)
        return;
    // The recorded time starts with the first frame the link can carry.
    if (fReplay->Played() == 0)
        fReplay->Start(now);
    const auto due = fReplay->Due(now);
    for (size_t i = 0; i < due.size(); ++i) {
        // If frame i fails, due.size() - i frames go back, the failed one included: with 5 due and
        // the third failing, 3 are returned.
        if (!fLink->Emit(due[i])) {
            // Not carried now (link not set up, or closed again): they wait.
            fReplay->Unplay(due.size() - i);
            return;
        }
    }
    // The finish is logged only by the call that played the last frames.
    if (!due.empty() && fReplay->Finished())
        Log("replay finished: " + std::to_string(fReplay->Count()) + " frames played");
}

// `force` skips the throttle. When saving fails, fSavedState keeps the old text, so the next check
// tries again.
void TSimulator::SaveStateWhenChanged(bool force)
{
    const double now = fLog.Now();
    if (fOptions.StateFile.empty() || (!force && now < fNextStateCheck))
        return;
    fNextStateCheck = now + kStateCheckInterval;
    const std::string text = BoardStatesText(fBus.Boards());
    if (text == fSavedState)
        return;
    std::string error;
    if (SaveBoardStates(fOptions.StateFile, text, error))
        fSavedState = text;
    else
        Log("board settings not saved: " + error);
}

// Boards move before status and replay go out, so those frames carry the advanced state.
void TSimulator::Tick()
{
    const double now = fLog.Now();
    const double elapsed = now - fLastTick;
    fLastTick = now;
    for (auto& b : fBus.Boards())
        b.Advance(elapsed);
    SendPeriodicStatus(now);
    SendProbe(now);
    if (fScale)
        fScale->Poll();
    PlayReplay(now);
    SaveStateWhenChanged(false);
    if (fNav)
        fNav->Tick();
}

// Probe frames are fed into channel 2 as input only on a plugged GPIO link, and errors are
// ignored.
void TSimulator::SendProbe(double now)
{
    const auto frames = fProbe.Due(now);
    if (frames.empty() || !fLink || fLink->Kind() != TLinkKind::Gpio || !fPort || !fPort->Plugged())
        return;
    std::string error;
    for (const auto& f : frames)
        fLink->ChannelInput(2, f, error);
}

// The link is reset together with the unplug.
bool TSimulator::Unplug(std::string& error)
{
    if (!fPort) {
        error = "no controller link (--link none)";
        return false;
    }
    if (!fPort->Plugged()) {
        error = fPort->Name() + " is already unplugged";
        return false;
    }
    fPort->Unplug();
    fLink->Reset();
    Log(fPort->Name() + " unplugged");
    return true;
}

bool TSimulator::Plug(std::string& error)
{
    if (!fPort) {
        error = "no controller link (--link none)";
        return false;
    }
    if (fPort->Plugged()) {
        error = fPort->Name() + " is already plugged";
        return false;
    }
    if (!fPort->Plug(error))
        return false;
    // Line settings are logged again on the first bytes after this plug.
    fLineSettingsLogged = false;
    // A stall that is on is applied again to the newly plugged port.
    if (fStalled)
        fPort->SetOutputStopped(true);
    Log(fPort->Name() + " plugged in again on " + fPort->TtyPath());
    return true;
}

// Does nothing without a controller port. The flag is read through the link's Silenced callback
// and by EmitNoise.
void TSimulator::SetSilence(bool on)
{
    if (!fPort)
        return;
    fSilenced = on;
    Log(fPort->Name() + (on ? " silence on: answers are held back" : " silence off"));
}

void TSimulator::SetGarbage(bool on)
{
    if (!fPort)
        return;
    fGarbage = on;
    Log(fPort->Name() + (on ? " garbage on: line noise between the answers" : " garbage off"));
}

// Besides stopping output, the flag keeps the port out of polling and stops status and replay.
void TSimulator::SetStall(bool on)
{
    if (!fPort)
        return;
    fStalled = on;
    fPort->SetOutputStopped(on);
    Log(fPort->Name() + (on ? " stall on: the port is not read, writes to it block" : " stall off"));
}

// The delay counts from now; RunDueCommands runs the text through Execute.
void TSimulator::Schedule(double delaySeconds, const std::string& command)
{
    fTimed.push_back({fLog.Now() + delaySeconds, command});
}

// Bypasses the link and the fWriteFailing suppression. The hex is logged before writing, so it
// appears even when the write fails.
bool TSimulator::WriteRaw(const std::string& bytes, std::string& error)
{
    if (!fPort) {
        error = "no controller link (--link none)";
        return false;
    }
    if (!fPort->Plugged()) {
        error = fPort->Name() + " is unplugged";
        return false;
    }
    Log(fPort->Name() + " TX raw " + HexBytes(bytes));
    if (!fPort->Write(bytes)) {
        error = "the port did not take the bytes";
        return false;
    }
    return true;
}

std::string TSimulator::Execute(const std::string& line)
{
    return ExecuteCommand(*this, line);
}

// Due entries are collected first, so a command scheduled by one of them, even with zero delay,
// runs on a later pass.
void TSimulator::RunDueCommands()
{
    const double now = fLog.Now();
    // A command may schedule another; take the due ones first.
    std::vector<TTimed> due;
    for (auto it = fTimed.begin(); it != fTimed.end();) {
        if (it->At <= now) {
            due.push_back(*it);
            it = fTimed.erase(it);
        } else {
            ++it;
        }
    }
    for (const auto& t : due)
        Log("timed command \"" + t.Command + "\": " + Execute(t.Command));
}

// Bytes read before a failure are still passed to the link. A failed read is treated as the port
// being unplugged.
void TSimulator::ReadServed()
{
    std::string bytes;
    const bool ok = fPort->ReadAvailable(bytes);
    if (!bytes.empty()) {
        if (!fLineSettingsLogged) {
            // Baud code 9, 8 data bits, no parity, one stop bit.
            const std::string settings = fPort->LineSettings();
            // Logged once per plug on the first data, and flagged when the settings differ from
            // "115200 8N1".
            Log(fPort->Name() + " line settings " + settings + (settings == "115200 8N1" ? "" : " (expected 115200 8N1)"));
            fLineSettingsLogged = true;
        }
        fLink->Receive(bytes);
    }
    if (!ok) {
        Log(fPort->Name() + " read failed (" + std::strerror(errno) + "): unplugged");
        std::string ignored;
        Unplug(ignored);
    }
}

// Decoys never answer; whatever arrives is drained and logged as hex and printable text.
void TSimulator::ReadDecoy(TDecoy& decoy)
{
    std::string bytes;
    decoy.Port->ReadAvailable(bytes);
    if (!bytes.empty())
        Log(decoy.Port->Name() + " RX (" + DecoyName(decoy.Kind) + " decoy) " + HexBytes(bytes) + " \"" + Printable(bytes)
            + "\"");
}

// Runs at most every kNoiseInterval. Garbage decoys always send a burst. The controller port gets
// one only with garbage on, plugged and not silenced.
void TSimulator::EmitNoise()
{
    const double now = fLog.Now();
    if (now < fNextNoise)
        return;
    fNextNoise = now + kNoiseInterval;
    for (auto& d : fDecoys)
        if (d.Kind == TDecoyKind::Garbage)
            d.Port->Write(d.Noise.Bytes(d.Noise.BurstLength()));
    if (fGarbage && fPort && fPort->Plugged() && !fSilenced) {
        const std::string bytes = fNoise.Bytes(fNoise.BurstLength());
        Log(fPort->Name() + " TX noise " + HexBytes(bytes));
        fPort->Write(bytes);
    }
}

// Trailing CR and spaces are stripped so CRLF clients work, and blank lines are ignored. A client
// of -1 means the line came from stdin, so the answer goes to stdout.
void TSimulator::HandleInputLine(const std::string& line, int client)
{
    std::string command = line;
    while (!command.empty() && (command.back() == '\r' || command.back() == ' '))
        command.pop_back();
    if (command.find_first_not_of(" \t") == std::string::npos)
        return;
    const std::string answer = Execute(command);
    Log("command \"" + command + "\": " + answer);
    if (client < 0) {
        std::fputs((answer + "\n").c_str(), stdout);
        std::fflush(stdout);
    } else {
        fControl.Reply(client, answer);
    }
}

// EOF or a hard error stops polling stdin, while EAGAIN and EINTR keep it. A partial line waits in
// fStdinText: "sil" followed by "ence on\n" gives one command.
void TSimulator::ReadStdin()
{
    char buf[1024];
    ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
    if (n <= 0) {
        if (n == 0 || (errno != EAGAIN && errno != EINTR))
            fStdinOpen = false;
        return;
    }
    fStdinText.append(buf, size_t(n));
    size_t nl;
    while ((nl = fStdinText.find('\n')) != std::string::npos) {
        const std::string line = fStdinText.substr(0, nl);
        fStdinText.erase(0, nl + 1);
        HandleInputLine(line, -1);
    }
}

// The descriptor list is rebuilt each pass because commands can plug, unplug or stall ports.
// Returns 1 only if poll fails, and 0 after a signal or quit.
int TSimulator::Run()
{
    while (!fQuit) {
        RunDueCommands();
        EmitNoise();
        Tick();
        // fQuit may have been set by the steps above.
        if (fQuit)
            break;

        std::vector<pollfd> fds;
        enum Source { srcSignal, srcStdin, srcListen, srcClient, srcServed, srcNav, srcDecoy };
        std::vector<std::pair<Source, int>> what;
        auto add = [&](int fd, Source s, int index) {
            fds.push_back({fd, POLLIN, 0});
            what.push_back({s, index});
        };
        add(gSignalPipe[0], srcSignal, 0);
        if (fStdinOpen)
            add(STDIN_FILENO, srcStdin, 0);
        if (fControl.ListenFd() >= 0)
            add(fControl.ListenFd(), srcListen, 0);
        for (int c : fControl.Clients())
            add(c, srcClient, c);
        if (fPort && fPort->Plugged() && !fStalled)
            add(fPort->MasterFd(), srcServed, 0);
        if (fNav && fNav->Port().Plugged())
            add(fNav->Port().MasterFd(), srcNav, 0);
        for (size_t i = 0; i < fDecoys.size(); ++i)
            add(fDecoys[i].Port->MasterFd(), srcDecoy, int(i));

        // Every deadline below can only shorten the wait.
        double wait = fBus.Boards().empty() ? kNoiseInterval : kTickInterval;
        for (const auto& t : fTimed)
            wait = std::min(wait, t.At - fLog.Now());
        if (fStatusRate > 0)
            wait = std::min(wait, fNextStatus - fLog.Now());
        if (fNav)
            wait = std::min(wait, fNav->SecondsToNext(wait));
        // Rounded up to whole milliseconds, and overdue deadlines give 0, so poll returns at once:
        // a wait of 0.0123 s becomes 13 ms.
        const int timeoutMs = std::max(0, int(std::ceil(wait * 1000.0)));
        const int n = ::poll(fds.data(), fds.size(), timeoutMs);
        if (n < 0 && errno != EINTR) {
            Log(std::string("poll failed: ") + std::strerror(errno));
            return 1;
        }
        // A timeout or EINTR just starts the next pass.
        if (n <= 0)
            continue;
        for (size_t i = 0; i < fds.size(); ++i) {
            // POLLHUP and POLLERR are dispatched too, so the handlers see end of file or the read
            // failure.
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            switch (what[i].first) {
            // The byte stays in the pipe; setting fQuit ends the loop.
            case srcSignal:
                Log("terminated by a signal");
                fQuit = true;
                break;
            case srcStdin:
                ReadStdin();
                break;
            case srcListen:
                fControl.Accept();
                break;
            case srcClient: {
                std::vector<std::string> lines;
                fControl.ReadLines(what[i].second, lines);
                for (const auto& l : lines)
                    HandleInputLine(l, what[i].second);
                break;
            }
            case srcServed:
                // A command handled above may have unplugged it meanwhile.
                if (fPort && fPort->Plugged() && fds[i].fd == fPort->MasterFd() && !fStalled)
                    ReadServed();
                break;
            case srcNav:
                if (fNav && fNav->Port().Plugged() && fds[i].fd == fNav->Port().MasterFd())
                    fNav->OnReadable();
                break;
            // The index was recorded when fDecoys was walked above.
            case srcDecoy:
                ReadDecoy(fDecoys[size_t(what[i].second)]);
                break;
            }
        }
    }
    // Forced so the last changes are written whatever the throttle says.
    SaveStateWhenChanged(true);
    Log("stopping: ports removed");
    return 0;
}

} // namespace orv::sim
