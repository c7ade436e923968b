// The whole program against orvane-sim on each link kind (GPIO board, direct
// serial line, USB-to-CAN adapter): from launch to the first status request
// on a remembered port, the program's CPU time while it idles in "Nominal",
// its peak resident memory, and from a new ground speed on the navigation
// port to the Control Message that carries the new gate position on the
// controller port. Wire moments are read from the simulator's own
// time-stamped log, so the figures are what the hardware would see.
#include "store/IniFile.h"
#include "tests/support/AppProcess.h"
#include "tests/support/FactoryHome.h"
#include "tests/support/SimProcess.h"
#include "tests/support/TempDir.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace {

using namespace orv::test;

constexpr int kControllerPort = 2;
constexpr int kNavPort = 3;

struct LinkKind {
    const char* name;
    int rememberedTarget; // CurrentCommTarget that uses the remembered port
};
const LinkKind kLinks[] = {{"gpio", 1}, {"serial", 3}, {"usbcan", 5}};

// Factory Urea preset and gate: 406 at 30 m/s, 645 at 60 m/s.
struct SpeedCase {
    const char* speed;
    int position;
};
const SpeedCase kCases[] = {{"60", 645}, {"30", 406}};

double Stamp(const std::string& line)
{
    const size_t open = line.find('[');
    return open == std::string::npos ? -1 : std::atof(line.c_str() + open + 1);
}

std::vector<std::string> SimArgs(const LinkKind& link)
{
    return {"--link", link.name, "--port", std::to_string(kControllerPort), "--status-rate", "10", "--run",
            "board 0 armed on", "--run", "board 0 cancontrol on", "--nav", "nmea", "--nav-port",
            std::to_string(kNavPort), "--nav-baud", "4800", "--nav-rate", "10", "--speed-profile", "const:30"};
}

// An installer's folder: dry material, the controller remembered on its port.
void SeedHome(const std::string& dir, const LinkKind& link)
{
    SeedFactoryHome(dir, 1, kControllerPort, kNavPort);
    orv::TMemIniFile startup(dir + "/OrvStartup.ini");
    startup.WriteInteger("Comm Settings", "CurrentCommTarget", link.rememberedTarget);
    startup.UpdateFile();
}

// The program on its run page against the simulator, kept for the
// benchmarks of one link kind (one rig at a time: the machine is small).
class Rig {
public:
    static Rig& Get(int link)
    {
        static std::unique_ptr<Rig> rig;
        if (!rig || rig->fLink != link) {
            rig.reset();
            rig.reset(new Rig(link));
        }
        return *rig;
    }
    bool ok = false;
    std::unique_ptr<SimProcess> sim;
    std::unique_ptr<AppProcess> app;

private:
    explicit Rig(int link) : fLink(link)
    {
        sim = std::make_unique<SimProcess>(SimArgs(kLinks[link]));
        if (!sim->Ready())
            return;
        SeedHome(home.Path(), kLinks[link]);
        app = std::make_unique<AppProcess>(home.Path(), sim->PortsDir());
        if (!app->WaitForOutput("Tab Shown: Run Dry Material", 60000))
            return;
        ok = true;
    }
    int fLink;
    TempDir home;
};

// Seconds from the first navigation sentence after the speed command to the
// first Control Message with the wanted position; negative when none came.
double Measure(SimProcess& sim, const SpeedCase& c)
{
    const size_t from = sim.LogText().size();
    sim.Command(std::string("nav speed ") + c.speed);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < until) {
        std::istringstream lines(sim.LogText().substr(from));
        std::string line;
        double sent = -1;
        while (std::getline(lines, line)) {
            if (sent < 0 && line.find(" TX nav \"$GP") != std::string::npos)
                sent = Stamp(line);
            const size_t at = line.find("Control Message board 0 position ");
            if (sent >= 0 && at != std::string::npos) {
                const int position = std::atoi(line.c_str() + at + 33);
                if (std::abs(position - c.position) <= 1)
                    return Stamp(line) - sent;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return -1;
}

double Percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t at = std::min(values.size() - 1, size_t(p * double(values.size() - 1) + 0.5));
    return values[at];
}

// "VmHWM" (peak) or "VmRSS" of a process, in MB.
double MemoryMb(pid_t pid, const char* field)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind(field, 0) == 0)
            return std::atof(line.c_str() + line.find(':') + 1) / 1024.0;
    return 0;
}

// CPU clock ticks (user + system) of each thread of a process, by thread id, with its name.
std::map<std::string, std::pair<std::string, long>> ThreadTicks(pid_t pid)
{
    std::map<std::string, std::pair<std::string, long>> ticks;
    std::error_code ec;
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
        std::ifstream in(task.path() / "stat");
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const size_t open = text.find('('), close = text.rfind(')');
        if (open == std::string::npos || close == std::string::npos)
            continue;
        std::istringstream rest(text.substr(close + 2));
        std::string field;
        long utime = 0, stime = 0;
        // After the name: state is field 3; utime and stime are fields 14 and 15.
        for (int i = 3; i <= 15 && rest >> field; ++i) {
            if (i == 14)
                utime = std::atol(field.c_str());
            if (i == 15)
                stime = std::atol(field.c_str());
        }
        ticks[task.path().filename().string()] = {text.substr(open + 1, close - open - 1), utime + stime};
    }
    return ticks;
}

void BM_LaunchToFirstStatusRequest(benchmark::State& state)
{
    const LinkKind& link = kLinks[state.range(0)];
    state.SetLabel(link.name);
    SimProcess sim(SimArgs(link));
    if (!sim.Ready()) {
        state.SkipWithError("orvane-sim did not start");
        return;
    }
    TempDir home;
    SeedHome(home.Path(), link);
    for (auto _ : state) {
        const size_t from = sim.LogText().size();
        sim.Command("echo launch");
        AppProcess app(home.Path(), sim.PortsDir());
        double launched = -1, asked = -1;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (asked < 0 && std::chrono::steady_clock::now() < until) {
            std::istringstream lines(sim.LogText().substr(from));
            for (std::string line; std::getline(lines, line);) {
                if (launched < 0 && line.find("command \"echo launch\"") != std::string::npos)
                    launched = Stamp(line);
                if (launched >= 0 && line.find("Status Request") != std::string::npos) {
                    asked = Stamp(line);
                    break;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (launched < 0 || asked < 0) {
            state.SkipWithError("no status request within 30 s of the launch");
            return;
        }
        state.SetIterationTime(asked - launched);
        app.Stop();
    }
}
BENCHMARK(BM_LaunchToFirstStatusRequest)->DenseRange(0, 2)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// CPU of the whole program over 10 s on its run page in "Nominal", the pilot
// switch off and the speed steady: the status poll ten times a second and
// the displays. The label names the threads that took the most.
void BM_IdleCpuInNominal(benchmark::State& state)
{
    Rig& rig = Rig::Get(int(state.range(0)));
    state.SetLabel(kLinks[state.range(0)].name);
    if (!rig.ok) {
        state.SkipWithError("the program did not reach its run page against orvane-sim");
        return;
    }
    rig.sim->Command("board 0 pilot off");
    rig.sim->Command("nav speed 30");
    const pid_t pid = rig.app->Pid();
    const double tick = double(sysconf(_SC_CLK_TCK));
    double percent = 0;
    std::string label = kLinks[state.range(0)].name;
    for (auto _ : state) {
        std::this_thread::sleep_for(std::chrono::seconds(2)); // settle after the commands
        const auto before = ThreadTicks(pid);
        const auto start = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(10));
        const auto after = ThreadTicks(pid);
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::vector<std::pair<double, std::string>> threads;
        long total = 0;
        for (const auto& [tid, entry] : after) {
            const auto was = before.find(tid);
            const long used = entry.second - (was == before.end() ? 0 : was->second.second);
            total += used;
            if (used > 0)
                threads.push_back({100.0 * double(used) / tick / wall, entry.first + "/" + tid});
        }
        percent = 100.0 * double(total) / tick / wall;
        std::sort(threads.rbegin(), threads.rend());
        for (size_t i = 0; i < threads.size() && i < 4; ++i) {
            char part[96];
            std::snprintf(part, sizeof part, " %s %.1f%%", threads[i].second.c_str(), threads[i].first);
            label += part;
        }
        state.SetIterationTime(wall);
    }
    state.counters["cpu_pct"] = percent;
    state.counters["rss_mb"] = MemoryMb(pid, "VmRSS");
    state.SetLabel(label);
}
BENCHMARK(BM_IdleCpuInNominal)->DenseRange(0, 2)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

void BM_SpeedChangeToControlMessage(benchmark::State& state)
{
    Rig& rig = Rig::Get(int(state.range(0)));
    state.SetLabel(kLinks[state.range(0)].name);
    if (!rig.ok) {
        state.SkipWithError("the program did not reach its run page against orvane-sim");
        return;
    }
    rig.sim->Command("board 0 pilot on");
    std::vector<double> samples;
    int i = 0;
    for (auto _ : state) {
        const double seconds = Measure(*rig.sim, kCases[i++ % 2]);
        if (seconds < 0) {
            state.SkipWithError("no Control Message with the new position within 5 s");
            return;
        }
        samples.push_back(seconds * 1000);
        state.SetIterationTime(seconds);
    }
    state.counters["p50_ms"] = Percentile(samples, 0.5);
    state.counters["p95_ms"] = Percentile(samples, 0.95);
    // Peak resident memory of the run so far (start, search, run page, speed changes).
    state.counters["peak_rss_mb"] = MemoryMb(rig.app->Pid(), "VmHWM");
}
BENCHMARK(BM_SpeedChangeToControlMessage)->DenseRange(0, 2)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

} // namespace
