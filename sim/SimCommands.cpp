/*
 * Interprets one console line for the simulator. ExecuteCommand splits the line into
 * whitespace-separated words, also keeps the remainder after the command word with its own
 * spacing, and runs the first entry of kCommands whose name equals the first word. Each handler
 * checks its arguments and what the simulator offers (a controller link, its kind, a scale) before
 * it changes TSimulator or delegates to the probe, the logger, the GPIO link, the scale or the
 * navigation commands. Delayed actions are handed to the simulator's Schedule as command text
 * rather than run here.
 */
#include "sim/SimCommands.h"

#include "sim/GpioLink.h"
#include "sim/HexText.h"
#include "sim/SerialInstruments.h"
#include "sim/NavCommands.h"
#include "sim/Simulator.h"

#include <cstdlib>
#include <sstream>
#include <vector>

namespace orv::sim {

namespace {

using TArgs = std::vector<std::string>;

bool OnOff(const std::string& text, bool& on)
{
    // "1" and "0" are accepted as synonyms of on and off; anything else, "ON" included, is
    // refused.
    if (text == "on" || text == "1") {
        on = true;
        return true;
    }
    if (text == "off" || text == "0") {
        on = false;
        return true;
    }
    return false;
}

bool Seconds(const std::string& text, double& out)
{
    char* end = nullptr;
    out = std::strtod(text.c_str(), &end);
    // The whole text must be a number in [0, 1e7): "1.5" passes, "-1", "2s" and "" fail, and "inf"
    // and "nan" fail the range test.
    return !text.empty() && end == text.c_str() + text.size() && out >= 0 && out < 1e7;
}

std::string Error(const std::string& text) { return "ERROR " + text; }

std::string Switch(TSimulator& sim, const TArgs& a, void (TSimulator::*set)(bool), const char* name)
{
    // set is a TSimulator member that takes the new state, so one function serves silence, garbage
    // and stall. The link check comes first, so without a link even a bad argument gets the link
    // error.
    if (!sim.HasLink())
        return Error("no controller link (--link none)");
    bool on = false;
    if (a.size() != 2 || !OnOff(a[1], on))
        return Error(std::string("usage: ") + name + " on|off");
    (sim.*set)(on);
    return std::string("OK ") + name + (on ? " on" : " off");
}

std::string DoStatus(TSimulator& sim, const TArgs&) { return "OK " + sim.StatusLine(); }

std::string DoUnplug(TSimulator& sim, const TArgs& a)
{
    double after = 0;
    // At most one optional argument is allowed. It is parsed before unplugging, so a bad delay
    // leaves the port in place.
    if (a.size() > 2 || (a.size() == 2 && !Seconds(a[1], after)))
        return Error("usage: unplug [seconds]");
    std::string error;
    if (!sim.Unplug(error))
        return Error(error);
    // The re-plug is scheduled only after the unplug has succeeded, as the command line "plug" run
    // after the given seconds.
    if (a.size() == 2)
        sim.Schedule(after, "plug");
    return a.size() == 2 ? "OK unplugged, back in " + a[1] + " s" : "OK unplugged";
}

std::string DoPlug(TSimulator& sim, const TArgs& a)
{
    std::string error;
    if (a.size() != 1)
        return Error("usage: plug");
    return sim.Plug(error) ? "OK plugged" : Error(error);
}

std::string DoSilence(TSimulator& sim, const TArgs& a) { return Switch(sim, a, &TSimulator::SetSilence, "silence"); }
std::string DoGarbage(TSimulator& sim, const TArgs& a) { return Switch(sim, a, &TSimulator::SetGarbage, "garbage"); }
std::string DoStall(TSimulator& sim, const TArgs& a) { return Switch(sim, a, &TSimulator::SetStall, "stall"); }

// `board * FIELD VALUE`: every board at once, as one switch wired to both
// boards of a dual gate.
std::string DoEveryBoard(TSimulator& sim, const TArgs& a)
{
    // Checked here too because DoBoard also lets three words through, so "board * pilot" is
    // refused instead of shown.
    if (a.size() != 4)
        return Error("usage: board * FIELD VALUE");
    if (sim.Bus().Boards().empty())
        return Error("no board on the bus");
    std::string error;
    // Boards are set in bus order and the loop stops at the first refusal; boards before that one
    // keep the new value.
    for (TControllerBoard& board : sim.Bus().Boards())
        if (!board.SetField(a[2], a[3], error))
            return Error(error);
    return "OK board * " + a[2] + " " + a[3];
}

std::string DoBoard(TSimulator& sim, const TArgs& a)
{
    if (a.size() != 4 && a.size() != 3)
        return Error("usage: board N FIELD VALUE, or board N FIELD to show it");
    if (a[1] == "*")
        return DoEveryBoard(sim, a);
    char* end = nullptr;
    const long n = std::strtol(a[1].c_str(), &end, 10);
    // The whole word must be a number: strtol has to stop at the end of a non-empty word, so "1x"
    // and "" find no board, and a number with no board on the bus gets null from Board as well.
    TControllerBoard* board = (end && *end == '\0' && !a[1].empty()) ? sim.Bus().Board(int(n)) : nullptr;
    if (!board)
        return Error("no board " + a[1] + " on the bus");
    std::string error;
    // Three words read a field; four set it.
    if (a.size() == 3) {
        std::string value;
        if (!board->GetField(a[2], value))
            return Error("unknown field \"" + a[2] + "\" (fields: " + TControllerBoard::FieldNames() + ")");
        return "OK board " + a[1] + " " + a[2] + " " + value;
    }
    if (!board->SetField(a[2], a[3], error))
        return Error(error);
    return "OK board " + a[1] + " " + a[2] + " " + a[3];
}

// `reboot N|* [S]`: a board (or every board) loses power for S seconds
// (default 2) and starts again without the application's commands.
std::string DoReboot(TSimulator& sim, const TArgs& a)
{
    double seconds = 2;
    // seconds stays 2 when no third word is given; a third word must be a valid delay.
    if ((a.size() != 2 && a.size() != 3) || (a.size() == 3 && !Seconds(a[2], seconds)))
        return Error("usage: reboot N|* [SECONDS]");
    std::vector<TControllerBoard*> boards;
    if (a[1] == "*") {
        for (TControllerBoard& board : sim.Bus().Boards())
            boards.push_back(&board);
    } else {
        char* end = nullptr;
        const long n = std::strtol(a[1].c_str(), &end, 10);
        // The same whole-word number rule as in DoBoard applies. A word that names no board leaves
        // the list empty and gets the error below.
        if (TControllerBoard* board = (end && *end == '\0' && !a[1].empty()) ? sim.Bus().Board(int(n)) : nullptr)
            boards.push_back(board);
    }
    if (boards.empty())
        return Error("no board " + a[1] + " on the bus");
    for (TControllerBoard* board : boards)
        board->Reboot(seconds);
    std::ostringstream text;
    // The stream prints the delay without trailing zeros, for example "back in 2 s" or "back in
    // 1.5 s".
    text << "OK reboot " << a[1] << ", back in " << seconds << " s";
    return text.str();
}

std::string DoStatusRate(TSimulator& sim, const TArgs& a)
{
    char* end = nullptr;
    const double rate = a.size() == 2 ? std::strtod(a[1].c_str(), &end) : -1;
    // end stays null when the word count is wrong, and the check turns that into the usage error.
    // The negated range test also refuses "nan". The arguments are checked before the link.
    if (a.size() != 2 || !end || *end != '\0' || !(rate >= 0 && rate <= 100))
        return Error("usage: statusrate HZ (0..100, 0 off)");
    if (!sim.HasLink())
        return Error("no controller link (--link none)");
    sim.SetStatusRate(rate);
    return "OK statusrate " + a[1];
}

std::string DoChannel(TSimulator& sim, const TArgs& a, const std::string& rest)
{
    if (!sim.HasLink())
        return Error("no controller link (--link none)");
    // The channel must be one character 1..4. rest already starts at TEXT here, because the table
    // entry has cut off the channel word.
    if (a.size() < 3 || a[1].size() != 1 || a[1][0] < '1' || a[1][0] > '4')
        return Error("usage: channel 1..4 TEXT");
    std::string error, bytes;
    if (!Unescape(rest, bytes, error))
        return Error(error);
    // Example: "channel 2 \nA12300450120\r" delivers a newline, the twelve characters and a
    // carriage return on channel 2.
    if (!sim.Link().ChannelInput(a[1][0] - '0', bytes, error))
        return Error(error);
    return "OK channel " + a[1];
}

std::string DoProbe(TSimulator& sim, const TArgs& a)
{
    // The probe is checked by link kind, while logger and gpio below need the link to actually be
    // a TGpioLink object.
    if (!sim.HasLink() || sim.Link().Kind() != TLinkKind::Gpio)
        return Error("the level probe sits on a GPIO board (--link gpio)");
    return sim.Probe().Command(a);
}

std::string DoLogger(TSimulator& sim, const TArgs& a)
{
    auto* gpio = sim.HasLink() ? dynamic_cast<TGpioLink*>(&sim.Link()) : nullptr;
    if (!gpio)
        return Error("the data logger sits on a GPIO board (--link gpio)");
    return gpio->Logger().Command(a);
}

std::string DoGpio(TSimulator& sim, const TArgs& a)
{
    auto* gpio = sim.HasLink() ? dynamic_cast<TGpioLink*>(&sim.Link()) : nullptr;
    if (!gpio)
        return Error("the GPIO outputs are on a GPIO board (--link gpio)");
    return gpio->Command(a);
}

std::string DoScale(TSimulator& sim, const TArgs& a, const std::string& rest)
{
    // Scale returns null when no scale port was set up.
    if (!sim.Scale())
        return Error("no scale (--scale-port N)");
    return sim.Scale()->Command(a, rest);
}

std::string DoRaw(TSimulator& sim, const std::string& rest)
{
    // rest is the whole text after "raw", so hex pairs may be spaced freely; an empty result is
    // refused just like bad hex.
    const auto bytes = BytesFromHex(rest);
    if (!bytes || bytes->empty())
        return Error("usage: raw HEX (e.g. raw F9 01 00 FA 9F)");
    std::string error;
    return sim.WriteRaw(*bytes, error) ? "OK raw " + std::to_string(bytes->size()) + " bytes" : Error(error);
}

std::string DoAfter(TSimulator& sim, const TArgs& a, const std::string& rest)
{
    double after = 0;
    if (a.size() < 3 || !Seconds(a[1], after))
        return Error("usage: after SECONDS COMMAND");
    // The command is not checked now, so an unknown one fails only when it runs: "after 5 echo
    // done" schedules "echo done".
    sim.Schedule(after, rest);
    return "OK after " + a[1] + " s: " + rest;
}

std::string DoQuit(TSimulator& sim, const TArgs&)
{
    sim.RequestQuit();
    return "OK quit";
}

// One console command: its name, matched against the first word; the usage shown by help and by
// the unknown-command error; and its handler.
struct TCommand {
    const char* Name;
    const char* Usage;
    std::string (*Run)(TSimulator&, const TArgs&, const std::string& rest);
};

// `rest` is the line after the first argument (channel TEXT, raw HEX, after S CMD keep their spaces).
const TCommand kCommands[] = {
    {"status", "status", [](TSimulator& s, const TArgs& a, const std::string&) { return DoStatus(s, a); }},
    {"unplug", "unplug [S]", [](TSimulator& s, const TArgs& a, const std::string&) { return DoUnplug(s, a); }},
    {"plug", "plug", [](TSimulator& s, const TArgs& a, const std::string&) { return DoPlug(s, a); }},
    {"silence", "silence on|off", [](TSimulator& s, const TArgs& a, const std::string&) { return DoSilence(s, a); }},
    {"garbage", "garbage on|off", [](TSimulator& s, const TArgs& a, const std::string&) { return DoGarbage(s, a); }},
    {"stall", "stall on|off", [](TSimulator& s, const TArgs& a, const std::string&) { return DoStall(s, a); }},
    {"board", "board N|* FIELD [VALUE]", [](TSimulator& s, const TArgs& a, const std::string&) { return DoBoard(s, a); }},
    {"reboot", "reboot N|* [S]", [](TSimulator& s, const TArgs& a, const std::string&) { return DoReboot(s, a); }},
    {"statusrate", "statusrate HZ", [](TSimulator& s, const TArgs& a, const std::string&) { return DoStatusRate(s, a); }},
    {"channel", "channel N TEXT (\\r \\n \\\\ \\xHH)", [](TSimulator& s, const TArgs& a, const std::string& r) {
         // Skips the channel word and the spaces after it, so for rest "2  abc" TEXT is "abc".
         // With no space in rest the npos is clamped and TEXT is empty.
         return DoChannel(s, a, r.substr(std::min(r.size(), r.find_first_not_of(' ', r.find(' ')))));
     }},
    {"probe", "probe QTY [gal|l] [ground|air] [green|white] | off | split on|off",
     [](TSimulator& s, const TArgs& a, const std::string&) { return DoProbe(s, a); }},
    {"logger", "logger [1..4|history|clear]", [](TSimulator& s, const TArgs& a, const std::string&) { return DoLogger(s, a); }},
    {"gpio", "gpio [history|clear]", [](TSimulator& s, const TArgs& a, const std::string&) { return DoGpio(s, a); }},
    {"scale", "scale [send NAME WEIGHT|line TEXT|crlf on|off|unplug|plug]",
     [](TSimulator& s, const TArgs& a, const std::string& r) { return DoScale(s, a, r); }},
    {"raw", "raw HEX", [](TSimulator& s, const TArgs&, const std::string& r) { return DoRaw(s, r); }},
    {"after", "after S COMMAND", [](TSimulator& s, const TArgs& a, const std::string& r) {
         // As for channel, the first word (the seconds) is cut off rest, so DoAfter gets only the
         // command to schedule.
         return DoAfter(s, a, r.substr(std::min(r.size(), r.find_first_not_of(' ', r.find(' ')))));
     }},
    {"nav", "nav [SUBCOMMAND ...]", [](TSimulator& s, const TArgs& a, const std::string& r) { return ExecuteNavCommand(s, a, r); }},
    {"replay", "replay", [](TSimulator& s, const TArgs&, const std::string&) {
         std::string error;
         return s.RestartReplay(error) ? std::string("OK replay started") : "ERROR " + error;
     }},
    {"echo", "echo TEXT", [](TSimulator&, const TArgs&, const std::string& r) { return "OK " + r; }},
    {"help", "help", [](TSimulator&, const TArgs&, const std::string&) { return "OK " + CommandList(); }},
    {"quit", "quit", [](TSimulator& s, const TArgs& a, const std::string&) { return DoQuit(s, a); }},
};

} // namespace

// Joins the usage strings in table order with commas, so the order of kCommands is the order help
// lists.
std::string CommandList()
{
    std::string text;
    for (const auto& c : kCommands)
        text += (text.empty() ? "" : ", ") + std::string(c.Usage);
    return text;
}

std::string ExecuteCommand(TSimulator& sim, const std::string& line)
{
    std::istringstream in(line);
    TArgs args;
    // Stream extraction splits on any whitespace, so tabs and a trailing '\r' never become part of
    // a word.
    for (std::string word; in >> word;)
        args.push_back(word);
    if (args.empty())
        return Error("empty command");
    // Everything after the command word, its own spacing kept.
    const size_t start = line.find_first_not_of(" \t");
    // Example: "  after 5  echo  hi \r" gives the words after, 5, echo and hi, and rest "5  echo
    // hi": leading blanks and the command word are skipped, inner spacing is kept, and the loop
    // below trims trailing spaces and carriage returns.
    const size_t afterWord = line.find_first_of(" \t", start);
    // A line holding only the command word has no rest; npos carries through to an empty string.
    const size_t restStart = afterWord == std::string::npos ? afterWord : line.find_first_not_of(" \t", afterWord);
    std::string rest = restStart == std::string::npos ? "" : line.substr(restStart);
    while (!rest.empty() && (rest.back() == '\r' || rest.back() == ' '))
        rest.pop_back();
    // Names match exactly and case-sensitively, and the first matching entry wins.
    for (const auto& c : kCommands)
        if (args[0] == c.Name)
            return c.Run(sim, args, rest);
    return Error("unknown command \"" + args[0] + "\" (commands: " + CommandList() + ")");
}

} // namespace orv::sim
