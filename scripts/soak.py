#!/usr/bin/env python3
"""Soak run of the real program against orvane-sim (started by scripts/soak).

One fault at a time, drawn at random from a seeded generator: the controller
unplugged and plugged back, the controller falling silent, bursts of line
noise, the GPS receiver unplugged and back, the pilot switch on and off, a
board rebooting. The first round brings every kind once, in random order, so
that every path has run before the memory baseline is taken at the end of the
first minute. After each fault clears the program must be back in "Nominal"
(its debug output's "Entering state: ..." lines) within 10 s and stay there
for a settling time; resident memory, threads and descriptors are sampled in
that settled state. After the GPS receiver comes back the program must read
it again within the same time (its navigation capture grows).
"""

import argparse
import os
import random
import shutil
import signal
import socket
import subprocess
import sys
import time

RECOVERY_LIMIT = 10.0      # s from the fault clearing to "Nominal"
SETTLE = 2.0               # s of uninterrupted "Nominal" that count as back
GIVE_UP = 90.0             # s after which a program that is not back stops the run
RSS_GROWTH_LIMIT = 2048    # KiB after the first minute
BASELINE_SECONDS = 60.0
TRACE_MAX_FILES = 8
TRACE_MAX_BYTES = 4 * 1024 * 1024
BACKUP_MAX_FILES_PER_INI = 16   # generous: the ring keeps a handful per file

NOMINAL = "Nominal"


def now():
    return time.monotonic()


class Sim:
    def __init__(self, build, folder, link, boards):
        self.socket_path = os.path.join(folder, "sim.sock")
        self.out_path = os.path.join(folder, "sim.out")
        self.log_path = os.path.join(folder, "sim.log")
        self.ports = os.path.join(folder, "ports")
        os.makedirs(self.ports, exist_ok=True)
        args = [os.path.join(build, "bin", "orvane-sim"), "--ports-dir", self.ports,
                "--control", self.socket_path, "--log", self.log_path,
                "--link", link, "--port", "2", "--boards", str(boards),
                "--silent-decoys", "1", "--garbage-decoys", "1",
                "--run", "board * armed on", "--run", "board * cancontrol on",
                "--nav", "nmea", "--nav-port", "3", "--nav-baud", "4800",
                "--speed-profile", "ramp:50..65@60"]
        self.out = open(self.out_path, "w")
        self.proc = subprocess.Popen(args, stdout=self.out, stderr=subprocess.STDOUT,
                                     stdin=subprocess.DEVNULL)
        until = now() + 30
        while now() < until:
            with open(self.out_path) as f:
                if any(l.startswith("READY") for l in f):
                    return
            if self.proc.poll() is not None:
                break
            time.sleep(0.1)
        raise RuntimeError("orvane-sim did not report READY; see " + self.log_path)

    def command(self, line):
        with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as s:
            s.settimeout(10)
            s.connect(self.socket_path)
            s.sendall((line + "\n").encode())
            answer = b""
            while not answer.endswith(b"\n"):
                chunk = s.recv(4096)
                if not chunk:
                    break
                answer += chunk
        text = answer.decode(errors="replace").strip()
        if not text.startswith("OK"):
            raise RuntimeError("orvane-sim refused %r: %s" % (line, text))
        return text

    def stop(self):
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
            try:
                self.proc.wait(10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        self.out.close()


class App:
    """The program, its debug output followed line by line for state changes."""

    def __init__(self, build, folder, home, ports):
        self.out_path = os.path.join(folder, "orvane.out")
        env = dict(os.environ)
        env.update(ORVANE_HOME=home, ORVANE_PORTS=ports, QT_QPA_PLATFORM="offscreen",
                   ORVANE_SYSFS=os.path.join(folder, "sysfs"))
        os.makedirs(env["ORVANE_SYSFS"], exist_ok=True)
        self.out = open(self.out_path, "wb")
        self.proc = subprocess.Popen([os.path.join(build, "bin", "orvane"), "NoKillExplorer"],
                                     stdout=self.out, stderr=subprocess.STDOUT,
                                     stdin=subprocess.DEVNULL, env=env)
        self.reader = open(self.out_path, "rb")
        self.partial = b""
        self.state = None
        self.state_since = now()
        self.transitions = []   # (time, state)

    def update(self):
        data = self.reader.read()
        if not data:
            return
        data = self.partial + data
        lines = data.split(b"\n")
        self.partial = lines.pop()
        t = now()
        for raw in lines:
            line = raw.decode(errors="replace")
            at = line.find("Entering state: ")
            if at >= 0:
                self.state = line[at + len("Entering state: "):].strip()
                self.state_since = t
                self.transitions.append((t, self.state))

    def alive(self):
        return self.proc.poll() is None

    def sample(self):
        """(rss KiB, threads, fds) of the running program."""
        pid = self.proc.pid
        rss = threads = 0
        with open("/proc/%d/status" % pid) as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    rss = int(line.split()[1])
                elif line.startswith("Threads:"):
                    threads = int(line.split()[1])
        fds = len(os.listdir("/proc/%d/fd" % pid))
        return rss, threads, fds

    def stop(self):
        code = None
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
            try:
                code = self.proc.wait(20)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        else:
            code = self.proc.returncode
        self.out.close()
        return code


# Each fault: (kind, how long it lasts in s (range), commands that start it,
# commands that clear it; None when the simulator clears it by itself).
FAULTS = {
    "unplug":   ((1.0, 6.0), lambda d: ["unplug %.1f" % d], None),
    "silence":  ((1.0, 8.0), lambda d: ["silence on"], ["silence off"]),
    "garbage":  ((1.0, 5.0), lambda d: ["garbage on"], ["garbage off"]),
    "gps-loss": ((2.0, 10.0), lambda d: ["nav unplug %.1f" % d], None),
    "pilot":    ((2.0, 10.0), lambda d: ["board * pilot on"], ["board * pilot off"]),
    "reboot":   ((0.5, 3.0), lambda d: ["reboot * %.1f" % d], None),
}


def folder_files(path, prefix=""):
    if not os.path.isdir(path):
        return []
    return [os.path.join(path, n) for n in sorted(os.listdir(path)) if n.startswith(prefix)]


def capture_bytes(home):
    """Size of the newest navigation capture: it grows while the program reads its GPS port."""
    files = folder_files(os.path.join(home, "Trace"), "NavCapture-")
    return (files[-1], os.path.getsize(files[-1])) if files else (None, 0)


def log_bytes(home):
    return sum(os.path.getsize(os.path.join(home, n)) for n in os.listdir(home) if n.endswith(".txt"))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("minutes", nargs="?", type=float, default=10.0)
    parser.add_argument("--build", required=True)
    parser.add_argument("--seed", type=int, default=None)
    parser.add_argument("--link", default="usbcan", choices=["usbcan", "gpio", "serial"])
    parser.add_argument("--boards", type=int, default=1, choices=[1, 2])
    parser.add_argument("--dir", default=None)
    opts = parser.parse_args()
    if opts.link == "serial":
        opts.boards = 1
    seed = opts.seed if opts.seed is not None else int(time.time()) % 1000000
    rng = random.Random(seed)
    folder = opts.dir or os.path.join(opts.build, "soak")
    shutil.rmtree(folder, ignore_errors=True)
    home = os.path.join(folder, "home")
    os.makedirs(home)
    factory = os.path.join(opts.build, "bin", "factory")
    for name in os.listdir(factory):
        shutil.copy(os.path.join(factory, name), home)

    fault_log = open(os.path.join(folder, "faults.log"), "w")

    def note(text):
        line = "[%7.1f] %s" % (now() - t0, text)
        print(line, flush=True)
        fault_log.write(line + "\n")
        fault_log.flush()

    t0 = now()
    misses = []
    sim = Sim(opts.build, folder, opts.link, opts.boards)
    app = App(opts.build, folder, home, sim.ports)
    note("seed %d, %.1f minutes, link %s, %d board(s), folder %s" % (seed, opts.minutes, opts.link, opts.boards, folder))
    stats = {k: {"count": 0, "recovered": 0, "left": 0, "worst": 0.0, "total": 0.0} for k in FAULTS}
    samples = []     # (time since the first Nominal, rss, threads, fds)
    peak_rss = 0

    def wait(seconds):
        nonlocal peak_rss
        until = now() + seconds
        while now() < until:
            app.update()
            if not app.alive():
                raise RuntimeError("the program ended (exit %s)" % app.proc.returncode)
            peak_rss = max(peak_rss, app.sample()[0])
            time.sleep(min(0.1, max(0.0, until - now())))

    try:
        # The first start searches every port kind before it finds the controller.
        until = now() + 120
        while app.state != NOMINAL and now() < until:
            wait(0.2)
        if app.state != NOMINAL:
            raise RuntimeError("the program did not reach Nominal within 120 s of its start")
        first_nominal = now()
        note("Nominal after %.1f s" % (first_nominal - t0))
        wait(SETTLE)
        samples.append((now() - first_nominal,) + app.sample())
        end = first_nominal + opts.minutes * 60
        warmup = list(FAULTS)
        rng.shuffle(warmup)
        while now() < end:
            kind = warmup.pop(0) if warmup else rng.choice(sorted(FAULTS))
            (low, high), start, clear = FAULTS[kind]
            duration = round(rng.uniform(low, high), 1)
            left_before = sum(1 for _, s in app.transitions if s != NOMINAL)
            note("%s for %.1f s" % (kind, duration))
            for c in start(duration):
                sim.command(c)
            wait(duration)
            if clear:
                for c in clear:
                    sim.command(c)
            cleared = now()
            capture_at_clear = capture_bytes(home)
            # Back: "Nominal" for SETTLE s without a break, entered within the
            # limit; after a GPS loss also reading the receiver again (its
            # capture grows).
            watch_gps = kind == "gps-loss" and capture_at_clear[0] is not None
            gps_back = None
            while True:
                wait(0.1)
                if watch_gps and gps_back is None and capture_bytes(home) != capture_at_clear:
                    gps_back = now()
                settled = app.state == NOMINAL and now() - max(app.state_since, cleared) >= SETTLE
                if settled and (gps_back is not None or not watch_gps):
                    break
                if now() - cleared > GIVE_UP:
                    raise RuntimeError("not back %.0f s after %s (state %s%s)" % (
                        GIVE_UP, kind, app.state, ", GPS port not read" if watch_gps and gps_back is None else ""))
            recovery = max(0.0, app.state_since - cleared)
            if gps_back is not None:
                recovery = max(recovery, gps_back - cleared)
            left = sum(1 for _, s in app.transitions if s != NOMINAL) > left_before
            st = stats[kind]
            st["count"] += 1
            st["left"] += int(left)
            st["worst"] = max(st["worst"], recovery)
            st["total"] += recovery
            if recovery <= RECOVERY_LIMIT:
                st["recovered"] += 1
            else:
                misses.append("%s: back in Nominal %.1f s after it cleared" % (kind, recovery))
            rss, threads, fds = app.sample()
            samples.append((now() - first_nominal, rss, threads, fds))
            what = "back in Nominal" if left else "stayed in Nominal"
            if gps_back is not None:
                what += ", GPS read again"
            note("  %s: %.1f s after it cleared; rss %d KiB, %d threads, %d fds" % (what, recovery, rss, threads, fds))
            wait(round(rng.uniform(1.0, 3.0), 1))
    except Exception as e:  # the run cannot go on: report what was seen
        misses.append(str(e))
        note("STOPPED: %s" % e)
    finally:
        ran = now() - t0
        exit_code = app.stop()
        sim.stop()

    if exit_code not in (0, None):
        misses.append("the program exited with %s when asked to stop" % exit_code)

    # Memory, threads and descriptors: the samples of the first minute are
    # the baseline; later ones may not rise above it.
    base = [s for s in samples if s[0] <= BASELINE_SECONDS]
    later = [s for s in samples if s[0] > BASELINE_SECONDS]
    rss_base = max(s[1] for s in base) if base else 0
    rss_later = max(s[1] for s in later) if later else rss_base
    growth = rss_later - rss_base
    if later and growth >= RSS_GROWTH_LIMIT:
        misses.append("resident memory grew by %d KiB after the first minute" % growth)
    for index, name in ((2, "threads"), (3, "descriptors")):
        if base and later and max(s[index] for s in later) > max(s[index] for s in base):
            misses.append("%s rose from %d to %d" % (name, max(s[index] for s in base), max(s[index] for s in later)))

    traces = folder_files(os.path.join(home, "Trace"), "CanTrace-")
    biggest = max((os.path.getsize(p) for p in traces), default=0)
    if len(traces) > TRACE_MAX_FILES or biggest > TRACE_MAX_BYTES + 256:
        misses.append("trace folder over its cap: %d files, largest %d bytes" % (len(traces), biggest))
    backups = folder_files(os.path.join(home, "INI_Backup"))
    inis = max(1, len([n for n in os.listdir(home) if n.lower().endswith(".ini")]))
    if len(backups) > BACKUP_MAX_FILES_PER_INI * inis:
        misses.append("INI_Backup holds %d files" % len(backups))
    logs = log_bytes(home)

    print()
    print("Soak: seed %d, link %s, %d board(s), %.1f min run (%.1f min of faults)" % (
        seed, opts.link, opts.boards, ran / 60, opts.minutes))
    print()
    print("| Fault | Count | Back within %.0f s | Left Nominal | Worst recovery | Mean recovery |" % RECOVERY_LIMIT)
    print("|---|---|---|---|---|---|")
    for kind in sorted(stats):
        st = stats[kind]
        mean = st["total"] / st["count"] if st["count"] else 0.0
        print("| %s | %d | %d | %d | %.1f s | %.1f s |" % (kind, st["count"], st["recovered"], st["left"], st["worst"], mean))
    print()

    def span(index):
        values = [s[index] for s in samples]
        return "%d..%d" % (min(values), max(values)) if values else "-"

    print("| Measure | Value |")
    print("|---|---|")
    print("| Resident memory, first minute (max) | %.1f MB |" % (rss_base / 1024))
    print("| Resident memory, later (max) | %s |" % ("%.1f MB" % (rss_later / 1024) if later else "-"))
    print("| Growth after the first minute | %s |" % ("%+d KiB" % growth if later else "-"))
    print("| Peak resident memory | %.1f MB |" % (peak_rss / 1024))
    print("| Threads when settled | %s |" % span(2))
    print("| Descriptors when settled | %s |" % span(3))
    print("| Trace files, largest | %d, %.2f MB |" % (len(traces), biggest / 1048576))
    print("| INI_Backup files | %d |" % len(backups))
    print("| Logs (*.txt, appended) | %.2f MB |" % (logs / 1048576))
    print()
    if misses:
        print("FAIL")
        for m in misses:
            print("  - " + m)
        print("Folder: " + folder)
        return 1
    print("PASS")
    return 0


if __name__ == "__main__":
    sys.exit(main())
