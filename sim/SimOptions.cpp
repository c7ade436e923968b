/*
 * Turns the program's command-line words into a TSimOptions, and also holds the help text and the
 * board-address rule. ParseSimOptions walks the words once. Each option consumes its value through
 * small lambdas that report errors under the option's own name, and the first error ends the walk
 * with nullopt and a message in error. Gate and curve options are not stored as fields but
 * translated, in the order given, into "board * ..." command lines in GateCommands. After the walk
 * it adds automatic decoys, attaches the navigation settings only when a navigation source was
 * asked for, and refuses combinations that cannot be served together.
 */
#include "sim/SimOptions.h"

#include <charconv>
#include <cstdlib>

#include "sim/GateRuler.h"
#include "sim/SpeedProfile.h"

namespace orv::sim {

namespace {

bool ToInt(const std::string& text, long lo, long hi, long& out)
{
    // from_chars takes no leading '+' or spaces and must use the whole text, so "12" passes but "
    // 12", "+12" and "12a" do not; values too large for long fail through ec.
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size() && out >= lo && out <= hi;
}

bool ToSeconds(const std::string& text, double& out)
{
    // The same rule as the console's seconds: 0 <= S < 1e7, with the whole text consumed.
    char* end = nullptr;
    out = std::strtod(text.c_str(), &end);
    return !text.empty() && end == text.c_str() + text.size() && out >= 0 && out < 1e7;
}

bool ToDecimal(const std::string& text, double lo, double hi, double& out)
{
    char* end = nullptr;
    out = std::strtod(text.c_str(), &end);
    // Both bounds are inclusive; a NaN fails both comparisons and is refused.
    return !text.empty() && end == text.c_str() + text.size() && out >= lo && out <= hi;
}

bool KnownBaud(long baud)
{
    // Only these rates are accepted, so --nav-baud 250 passes the range check but fails here.
    for (long b : {110L, 300L, 1200L, 2400L, 4800L, 9600L, 19200L, 38400L, 57600L, 115200L})
        if (b == baud)
            return true;
    return false;
}

bool ParseDecoy(const std::string& text, TDecoyChoice& decoy)
{
    // Without a colon, substr takes the whole text as the kind; with one, the kind is what comes
    // before it.
    const auto colon = text.find(':');
    const std::string kind = text.substr(0, colon);
    if (kind == "silent")
        decoy.Kind = TDecoyKind::Silent;
    else if (kind == "garbage")
        decoy.Kind = TDecoyKind::Garbage;
    else
        return false;
    // A bare kind leaves decoy.Port as the caller set it.
    if (colon == std::string::npos)
        return true;
    long port = 0;
    // "garbage:7" sets port 7, while "garbage:" and "silent:300" fail the number check and the
    // whole option is refused.
    if (!ToInt(text.substr(colon + 1), 0, 254, port))
        return false;
    decoy.Port = int(port);
    return true;
}

} // namespace

std::string SimHelpText()
{
    // This command list is separate from the table the console's help command joins, so a new
    // command appears in one only when it is added to both.
    return R"(Usage: orvane-sim [options]
Simulates the gate controller hardware on pseudo-terminals. Port number N
appears as the symlink DIR/COM<N+1>. Prints "READY ..." on standard output
once every port exists; reads commands from standard input (and from the
control socket), one per line, and answers each with one line "OK ..." or
"ERROR ...". What arrives on the ports is logged readably.

Link and boards:
  --link gpio|serial|usbcan|none
                              what serves the port (default usbcan):
                              gpio    the GPIO board (binary frames, CAN on channel 1)
                              serial  a controller on a direct serial line
                              usbcan  the USB-to-CAN adapter (ASCII protocol)
                              none    no controller port (a navigation source alone)
  --port N                    port number to serve, 0..254 (default 0 = COM1)
  --boards 1|2                controller boards behind the link (default 1);
                              two boards are the left and right boards 1 and 2
                              (not on a direct serial line, which carries one)
  --board-id N                address of the single board, 0..2 (default 0)
  --ports-dir DIR             ports folder (default $ORVANE_PORTS, else /dev/orvane);
                              created when missing, shared with other simulators
  --gate-speed N              gate speed of every board in counts per second
                              (default 500; 0 holds the gates where they are)
  --travel MIN..MAX           the gates' mechanical travel (default 0..1000);
                              the closed end is a plain stop, the open end
                              is reported as a hard stop
  --stall-proportion P        PWM proportion at or below which the valve cannot
                              move the gate inside the outer deadband (default 0);
                              above it the speed there grows with the proportion
  --coast-ms MS               how long a gate runs on after its valve shuts
                              (default 0); a fast gate overshoots
  --sensor-offset N           the sensor reads the gate's position plus N,
                              clamped to 0..1023 (default 0)
  --pot-reversed              the position pots are mounted the other way round:
                              they read backwards unless the board is told
  --opening-curve SPEC        the gate's opening in cm as a ruler reads it, over
                              its position: POS:CM,POS:CM,... (at least two
                              points, positions rising; default
                              100:0,300:3,500:6.5,700:10.5,900:15,1023:18)
  --dial-curve SPEC           the gate's mechanical dial over its position, in
                              the same form (default 100:0,900:100)
  --status-rate HZ            boards also send "Status: " and "Current: " on their
                              own HZ times a second once the link is up (default 0:
                              only when asked by "Status Request")
  --state FILE                keep the boards' settings (limits, deadbands, PWM,
                              dry seal, pot direction, address, ...) in FILE:
                              read at start when it exists, written on every change
  --replay FILE               play the frames the application received in a CAN
                              trace (candump log, "R" lines) at their recorded pace,
                              from the moment the link carries board frames; the
                              boards still answer what the application asks;
                              the command "replay" plays it again from its start
  --replay-speed X            play the trace X times as fast (default 1)

Scale:
  --scale-port N              a LoadRite scale on port N (COM<N+1>); "scale send
                              NAME WEIGHT" sends a record on it

Navigation source (a second port of the same process):
  --nav nmea|guidance         nmea      a generic NMEA receiver (RMC and VTG)
                              guidance  a guidance system: NMEA plus "$ORV" sent
                                        every second and in answer to each "$ORV"
  --nav-port N                its port number (default: the lowest free one)
  --nav-baud B                the line the application should set up (default 38400);
                              any other is pointed out in the log
  --speed-profile SPEC        ground speed in m/s (default const:60):
                              const:60            constant
                              steps:50,60,70@10   each value for 10 s, repeated
                              ramp:50..65@60      50 to 65 in 60 s and back, repeated
                              file:PATH           recorded sentences, replayed at the
                                                  pace of their times (or of "SECONDS "
                                                  before each line), in a loop
  --nav-replay FILE           a navigation capture of the application
                              (Trace/NavCapture-*.log) fed back at its recorded
                              pace, in a loop; implies --nav (nmea unless given)
  --nav-rate HZ               sentences of each kind per second (default 5, 0..100)
  --nav-sentences LIST        which sentences: gga,rmc,vtg,zda,rma or none
                              (default rmc,vtg)
  --nav-talker XX             talker of the sentences (default GP)
  --nav-setup obey|ignore     whether the receiver follows the set-up sentences
                              ($PSRF100/$PSRF103) it is sent (default obey)

Decoy ports (may be repeated):
  --decoy silent[:N]          a port that never answers
  --decoy garbage[:N]         a port that sends line noise
                              without :N the lowest free port number is taken
  --silent-decoys K           K silent decoys on automatic numbers
  --garbage-decoys K          K garbage decoys on automatic numbers

Faults (seconds after start, decimals allowed):
  --silence-after S           stop answering (still reads and logs)
  --garbage-after S           send line noise between the answers
  --stall-after S             stop reading the port and stop the
                              application's output so its writes block
  --unplug-after S            remove the port (tty and symlink)
  --replug-after S            plug it back S seconds after the unplug

Other:
  --control PATH              also take commands on this Unix socket
  --send COMMAND              with --control: send one command to a running
                              simulator, print its answer and exit
  --log FILE                  log to FILE (appending) instead of standard error
  --seed N                    seed of the line noise (default 1)
  --run COMMAND               run COMMAND (see below) once everything is in place,
                              before READY; may be repeated
  --help                      this text

Commands:
  status                      link, faults and board state on one line
  unplug [S]                  remove the port; plug it back after S seconds if given
  plug                        plug the port back
  silence on|off              stop / resume answering
  garbage on|off              send / stop line noise between the answers
  stall on|off                stop / resume reading the port
  board N FIELD VALUE         set a board's state: pilot, armed, cancontrol,
                              fault, hardstop, foam, foamfault (ignore the foam
                              bit), pumps, highspeed, timer,
                              multi, pwmenabled, potnormal, potreversed (on|off);
                              delay, mode, position, setpoint, pot, speed,
                              travelmin, travelmax, stall, coast, offset (may be
                              negative), max, min, inner, outer, pwmfrequency,
                              pwmproportion, current, maxcurrent, maxpwm,
                              pumpdelay, dryseal, sealmode, address (numbers);
                              firmware (up to 8 characters); openingcurve,
                              dialcurve (POS:VALUE,... as --opening-curve)
  board N FIELD               show one field (also target, sensor, opening
                              in cm, dial, moving, stopreached)
  board * FIELD VALUE         set it on every board (one pilot switch on both)
  statusrate HZ               periodic "Status: " and "Current: " per second (0 off)
  channel N TEXT              GPIO board: TEXT arrives on serial channel N (1..4)
  raw HEX                     write these bytes to the port as they are
  after S COMMAND             run COMMAND S seconds from now
  echo TEXT                   answer "OK TEXT" (a mark in the log, e.g. after S echo done)
  nav                         the navigation source's state on one line
  nav speed V                 constant ground speed V m/s
  nav profile SPEC            a speed profile as --speed-profile
  nav status A|V              RMC/RMA status: valid, or warning
  nav checksum good|bad|none  right, spoiled or missing checksums
  nav silence on|off          stop / resume sending (what arrives is still logged)
  nav hz HZ                   sentences of each kind per second
  nav sentences LIST          which sentences (gga,rmc,vtg,zda,rma or none)
  nav talker XX               talker of the sentences
  nav swath M                 swath width in "$ORV" (negative: not to be taken)
  nav apprate R               application rate in kg/ha in "$ORV" (negative likewise)
  nav course DEG              course over ground
  nav send TEXT               send TEXT now ("$..." without "*" gets a checksum)
  nav unplug [S] | nav plug   remove / bring back the navigation port
  help                        list the commands
  quit                        remove the ports and exit
)";
}

std::optional<TSimOptions> ParseSimOptions(const std::vector<std::string>& args, std::string& error)
{
    // o starts from TSimOptions' defaults. nav gathers the navigation settings on its own until it
    // is known whether a source was asked for.
    TSimOptions o;
    TNavOptions nav;
    bool wantNav = false;
    // Remembers the last navigation-only option seen, so its name can be quoted if --nav turns out
    // to be missing.
    std::string navOption;  // a navigation option given (it needs --nav)
    const char* env = std::getenv("ORVANE_PORTS");
    // The environment variable wins when it is set and non-empty; --ports-dir below overrides
    // both.
    o.PortsDir = env && *env ? env : "/dev/orvane";
    // The counts from --silent-decoys and --garbage-decoys are turned into decoys only after the
    // loop, so those decoys follow every explicit --decoy.
    long silentDecoys = 0, garbageDecoys = 0;

    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Takes the next word as this option's value by advancing the loop index, so the value is
        // never read as an option itself. At the end of the list it fails with "needs a value".
        auto value = [&](std::string& out) {
            if (i + 1 >= args.size()) {
                error = a + " needs a value";
                return false;
            }
            out = args[++i];
            return true;
        };
        // Stores into an optional, so an option that was given differs from one left out even when
        // its value is 0.
        auto seconds = [&](std::optional<double>& out) {
            std::string v;
            double s = 0;
            if (!value(v))
                return false;
            if (!ToSeconds(v, s)) {
                error = a + ": \"" + v + "\" is not a number of seconds";
                return false;
            }
            out = s;
            return true;
        };
        auto integer = [&](long lo, long hi, long& out) {
            std::string v;
            if (!value(v))
                return false;
            if (!ToInt(v, lo, hi, out)) {
                error = a + ": \"" + v + "\" is not a whole number in " + std::to_string(lo) + ".." + std::to_string(hi);
                return false;
            }
            return true;
        };

        auto decimal = [&](double lo, double hi, double& out) {
            std::string v;
            if (!value(v))
                return false;
            if (!ToDecimal(v, lo, hi, out)) {
                // The bounds in the message are cast to int, so the range prints as whole numbers.
                error = a + ": \"" + v + "\" is not a number in " + std::to_string(int(lo)) + ".." + std::to_string(int(hi));
                return false;
            }
            return true;
        };

        std::string v;
        long n = 0;
        // ok starts true because flags such as --help and --pot-reversed take no value and cannot
        // fail. For integer options, the form (o.X = int(n)), true stores n only when the parse
        // succeeded, because && skips it otherwise.
        bool ok = true;
        if (a == "--help" || a == "-h")
            o.Help = true;
        else if (a == "--link") {
            ok = value(v);
            // "none" is taken before ParseLinkKind is called, so Link keeps its default while
            // NoLink is set.
            o.NoLink = ok && v == "none";
            if (ok && !o.NoLink && !ParseLinkKind(v, o.Link)) {
                error = "--link: \"" + v + "\" is not gpio, serial, usbcan or none";
                ok = false;
            }
        } else if (a == "--port")
            ok = integer(0, 254, n) && ((o.Port = int(n)), true);
        else if (a == "--boards")
            ok = integer(1, 2, n) && ((o.Boards = int(n)), true);
        else if (a == "--board-id")
            ok = integer(0, 2, n) && ((o.SingleBoardId = int(n)), true);
        else if (a == "--ports-dir")
            ok = value(o.PortsDir);
        else if (a == "--decoy") {
            TDecoyChoice d;
            ok = value(v);
            if (ok && !ParseDecoy(v, d)) {
                error = "--decoy: \"" + v + "\" is not silent[:N] or garbage[:N]";
                ok = false;
            }
            // A refused decoy is never added, and the error return below ends parsing anyway.
            if (ok)
                o.Decoys.push_back(d);
        } else if (a == "--silent-decoys")
            ok = integer(0, 100, silentDecoys);
        else if (a == "--garbage-decoys")
            ok = integer(0, 100, garbageDecoys);
        else if (a == "--silence-after")
            ok = seconds(o.SilenceAfter);
        else if (a == "--garbage-after")
            ok = seconds(o.GarbageAfter);
        else if (a == "--stall-after")
            ok = seconds(o.StallAfter);
        else if (a == "--unplug-after")
            ok = seconds(o.UnplugAfter);
        else if (a == "--replug-after")
            ok = seconds(o.ReplugAfter);
        else if (a == "--control")
            ok = value(o.ControlSocket);
        else if (a == "--send") {
            ok = value(v);
            // v is stored even when the value is missing, but then ok is false and the whole parse
            // fails.
            o.SendCommand = v;
        } else if (a == "--log")
            ok = value(o.LogFile);
        else if (a == "--gate-speed")
            ok = integer(0, 65535, n) && ((o.GateSpeed = uint16_t(n)), true);
        else if (a == "--travel") {
            ok = value(v);
            // Example: "100..900" splits at the dots into 100 and 900. "500..500", "900..100" and
            // "100-900" are refused, as is any end above 1023.
            const size_t dots = ok ? v.find("..") : std::string::npos;
            long lo = 0, hi = 0;
            if (ok && (dots == std::string::npos || !ToInt(v.substr(0, dots), 0, 1023, lo)
                    || !ToInt(v.substr(dots + 2), 0, 1023, hi) || lo >= hi)) {
                error = "--travel: \"" + v + "\" is not MIN..MAX with 0 <= MIN < MAX <= 1023";
                ok = false;
            }
            if (ok) {
                // The travel is applied as two commands on every board kept in GateCommands, for
                // example "board * travelmin 100", not as option fields.
                o.GateCommands.push_back("board * travelmin " + std::to_string(lo));
                o.GateCommands.push_back("board * travelmax " + std::to_string(hi));
            }
        } else if (a == "--stall-proportion")
            ok = integer(0, 100, n) && (o.GateCommands.push_back("board * stall " + std::to_string(n)), true);
        else if (a == "--coast-ms")
            ok = integer(0, 10000, n) && (o.GateCommands.push_back("board * coast " + std::to_string(n)), true);
        else if (a == "--sensor-offset")
            ok = integer(-1023, 1023, n) && (o.GateCommands.push_back("board * offset " + std::to_string(n)), true);
        else if (a == "--pot-reversed")
            o.GateCommands.push_back("board * potreversed on");
        else if (a == "--opening-curve" || a == "--dial-curve") {
            ok = value(v);
            TRulerCurve curve;
            // The curve is parsed here only to check it. The text itself is passed on unchanged,
            // so --dial-curve 100:0,900:100 becomes "board * dialcurve 100:0,900:100".
            if (ok && !ParseRulerCurve(v, curve)) {
                error = a + ": \"" + v + "\" is not POS:VALUE,POS:VALUE,... with rising positions and readings of 0 or more";
                ok = false;
            }
            if (ok)
                o.GateCommands.push_back(std::string("board * ") + (a == "--opening-curve" ? "openingcurve " : "dialcurve ") + v);
        }
        else if (a == "--status-rate")
            ok = decimal(0, 100, o.StatusRate);
        else if (a == "--state")
            ok = value(o.StateFile);
        else if (a == "--replay")
            ok = value(o.ReplayFile);
        else if (a == "--replay-speed") {
            ok = decimal(0, 100, o.ReplaySpeed);
            // The shared range allows 0, so 0 is refused separately: the speed must be above 0 and
            // at most 100.
            if (ok && o.ReplaySpeed <= 0) {
                error = "--replay-speed: must be above 0";
                ok = false;
            }
        }
        else if (a == "--run") {
            ok = value(v);
            // Each --run adds one command, kept in the order given.
            o.StartCommands.push_back(v);
        } else if (a == "--nav") {
            ok = value(v);
            if (ok && !ParseNavKind(v, nav.Kind)) {
                error = "--nav: \"" + v + "\" is not nmea or guidance";
                ok = false;
            }
            // Set even when the kind was refused, but then ok is false and parsing ends.
            wantNav = true;
        } else if (a == "--scale-port") {
            ok = integer(0, 254, n) && ((o.ScalePort = int(n)), true);
        } else if (a == "--nav-port") {
            ok = integer(0, 254, n) && ((nav.Port = int(n)), true);
            navOption = a;
        } else if (a == "--nav-baud") {
            // The range check lets any number from 110 to 115200 through; KnownBaud then narrows
            // it to the listed rates.
            ok = integer(110, 115200, n) && ((nav.Baud = n), true);
            if (ok && !KnownBaud(n)) {
                error = "--nav-baud: " + std::to_string(n) + " is not a serial line speed";
                ok = false;
            }
            navOption = a;
        } else if (a == "--speed-profile") {
            ok = value(nav.Profile);
            // ParseSpeedProfile writes its own message into error, which is then prefixed with the
            // option name.
            if (ok && !ParseSpeedProfile(nav.Profile, error)) {
                error = "--speed-profile: " + error;
                ok = false;
            }
            navOption = a;
        } else if (a == "--nav-replay") {
            // The program's own capture of what its navigation port read.
            ok = value(v);
            // The capture is played through the same file profile as --speed-profile file:PATH.
            // nav.Kind keeps its default unless --nav sets it, and no separate --nav is needed
            // because this option sets wantNav.
            nav.Profile = "file:" + v;
            if (ok && !ParseSpeedProfile(nav.Profile, error)) {
                error = "--nav-replay: " + error;
                ok = false;
            }
            wantNav = true;
        } else if (a == "--nav-rate") {
            ok = decimal(0, 100, nav.Hz);
            navOption = a;
        } else if (a == "--nav-talker") {
            ok = value(nav.Talker);
            navOption = a;
        } else if (a == "--nav-sentences") {
            ok = value(nav.Sentences);
            navOption = a;
        } else if (a == "--nav-setup") {
            ok = value(v);
            if (ok && v != "obey" && v != "ignore") {
                error = "--nav-setup: \"" + v + "\" is not obey or ignore";
                ok = false;
            }
            // Anything but "obey" would clear ObeySetup, but only "obey" and "ignore" get this far
            // without an error.
            nav.ObeySetup = v == "obey";
            navOption = a;
        }
        else if (a == "--seed") {
            ok = value(v);
            // from_chars parses into the seed's own type, so a value out of that type's range
            // fails through ec. The check runs only when the value was present.
            auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), o.Seed);
            if (ok && (ec != std::errc() || end != v.data() + v.size())) {
                error = "--seed: \"" + v + "\" is not a whole number";
                ok = false;
            }
        } else {
            // The first unknown word ends parsing, and no later option is looked at.
            error = "unknown option \"" + a + "\" (see --help)";
            ok = false;
        }
        if (!ok)
            return std::nullopt;
    }

    for (long k = 0; k < silentDecoys; ++k)
        o.Decoys.push_back({TDecoyKind::Silent, -1});
    for (long k = 0; k < garbageDecoys; ++k)
        o.Decoys.push_back({TDecoyKind::Garbage, -1});
    // The navigation settings are kept only when --nav or --nav-replay was given. Otherwise any
    // navigation-only option is an error: --nav-rate 10 alone fails with "--nav-rate needs --nav
    // nmea|guidance".
    if (wantNav)
        o.Nav = nav;
    else if (!navOption.empty()) {
        error = navOption + " needs --nav nmea|guidance";
        return std::nullopt;
    }
    // With no controller link, the navigation source is the only thing left to serve.
    if (o.NoLink && !o.Nav) {
        error = "--link none serves nothing without --nav nmea|guidance";
        return std::nullopt;
    }
    // A negative navigation port means an automatic one, and only fixed numbers can clash. With
    // --link none the served port is free for it.
    if (o.Nav && o.Nav->Port >= 0) {
        if (!o.NoLink && o.Nav->Port == o.Port) {
            error = "the navigation source cannot take the served port " + std::to_string(o.Port);
            return std::nullopt;
        }
        // Decoys on automatic numbers carry -1, so they never match a fixed navigation port here.
        for (const auto& d : o.Decoys) {
            if (d.Port == o.Nav->Port) {
                error = "a decoy cannot take the navigation port " + std::to_string(o.Nav->Port);
                return std::nullopt;
            }
        }
    }
    // Checked only with a link, so --link none with --boards 2 passes.
    if (!o.NoLink && o.Link == TLinkKind::Serial && o.Boards != 1) {
        error = "a direct serial line carries one controller: --boards 2 needs --link gpio or usbcan";
        return std::nullopt;
    }
    // Only whether each option was given is tested, not the delays themselves.
    if (o.ReplugAfter && !o.UnplugAfter) {
        error = "--replug-after needs --unplug-after";
        return std::nullopt;
    }
    if (o.SendCommand && o.ControlSocket.empty()) {
        error = "--send needs --control PATH";
        return std::nullopt;
    }
    // Like the navigation check, this is skipped without a link; decoys with -1 never match, since
    // Port is at least 0.
    for (const auto& d : o.Decoys) {
        if (!o.NoLink && d.Port == o.Port) {
            error = "a decoy cannot take the served port " + std::to_string(o.Port);
            return std::nullopt;
        }
    }
    // The environment default is used only when it is non-empty, so this is reached through an
    // explicit --ports-dir "".
    if (o.PortsDir.empty()) {
        error = "the ports folder is empty";
        return std::nullopt;
    }
    return o;
}

std::vector<uint8_t> BoardAddresses(const TSimOptions& options)
{
    // Without a link there is no board.
    if (options.NoLink)
        return {};
    // Two boards always take addresses 1 and 2 and ignore --board-id; a single board takes the
    // --board-id value.
    if (options.Boards == 2)
        return {1, 2};
    return {uint8_t(options.SingleBoardId)};
}

} // namespace orv::sim
