// The Debian package an installer puts on the aircraft's panel PC: its
// control fields and contents as dpkg reads them, its maintainer script run
// against an existing settings folder, and the packaged program, unpacked
// into a scratch root, flying against the packaged simulator.
#include "store/IniFile.h"
#include "tests/support/AppProcess.h"
#include "tests/support/FactoryHome.h"
#include "tests/support/SimProcess.h"
#include "tests/support/TempDir.h"

#include <array>
#include <vector>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

namespace orv {
namespace {

namespace fs = std::filesystem;

struct TRun {
    int status = -1;
    std::string out;
};

// A shell command's exit status and standard output.
TRun Shell(const std::string& command)
{
    TRun r;
    FILE* p = ::popen(command.c_str(), "r");
    if (!p)
        return r;
    std::array<char, 4096> buf;
    size_t n;
    while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0)
        r.out.append(buf.data(), n);
    const int s = ::pclose(p);
    r.status = WIFEXITED(s) ? WEXITSTATUS(s) : -1;
    return r;
}

std::string Quoted(const std::string& s)
{
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// The package built by the fixture step, named as Debian names it.
std::string Package()
{
    const char* dir = ORVANE_DEB_DIR;
    if (!fs::is_directory(dir))
        return {};
    const std::string arch = Shell("dpkg --print-architecture").out;
    const std::string name = std::string(dir) + "/orvane_7.0.3.110_" + arch.substr(0, arch.find('\n')) + ".deb";
    return fs::exists(name) ? name : std::string();
}

bool Executable(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && (st.st_mode & S_IXUSR);
}

class DebianPackage : public ::testing::Test {
protected:
    void SetUp() override
    {
        deb = Package();
        ASSERT_FALSE(deb.empty()) << "no orvane_7.0.3.110_<arch>.deb in " ORVANE_DEB_DIR "";
    }
    std::string deb;
};

TEST_F(DebianPackage, ControlFieldsNameTheVersionAndTheLibrariesTheProgramNeeds)
{
    const TRun fields = Shell("dpkg-deb -f " + Quoted(deb));
    ASSERT_EQ(0, fields.status);
    const std::string arch = Shell("dpkg --print-architecture").out;
    for (const std::string& want : std::vector<std::string>
         {"Package: orvane\n", "Version: 7.0.3.110\n", "Architecture: " + arch, "Section: misc\n"})
        EXPECT_NE(std::string::npos, fields.out.find(want)) << want << "\n" << fields.out;
    const size_t at = fields.out.find("Depends: ");
    ASSERT_NE(std::string::npos, at) << fields.out;
    const std::string depends = fields.out.substr(at, fields.out.find('\n', at) - at);
    // Found from the program's own links, and what the maintainer scripts call.
    for (const char* lib : {"libqt6widgets6", "libqt6gui6", "libqt6core6", "libstdc++6", "adduser", "systemd", "udev"})
        EXPECT_NE(std::string::npos, depends.find(lib)) << lib << " missing from " << depends;
}

TEST_F(DebianPackage, HoldsThePrograms_TheFactorySettingsAndTheSystemFiles)
{
    test::TempDir root;
    ASSERT_EQ(0, Shell("dpkg-deb -x " + Quoted(deb) + " " + Quoted(root.Path())).status);
    for (const char* program : {"opt/orvane/orvane", "opt/orvane/orvane-sim", "opt/orvane/orvane-overlay-enable"})
        EXPECT_TRUE(Executable(root.File(program))) << program;
    for (const char* file :
         {"usr/share/orvane/factory/LastSelectedPreset.ini", "usr/share/orvane/factory/DryMaterialPresets.ini",
          "usr/share/orvane/factory/FiregatePresets.ini", "usr/share/orvane/factory/Calibrations.ini",
          "lib/systemd/system/orvane.service", "lib/systemd/system/orvane-shell.service",
          "lib/systemd/system/orvane-overlay-enable.service", "lib/udev/rules.d/60-orvane.rules",
          "usr/share/polkit-1/rules.d/50-orvane.rules"})
        EXPECT_TRUE(fs::is_regular_file(root.File(file))) << file;
    // Nothing of the settings folder: the panel's own settings are never
    // in the package, so an upgrade cannot replace them.
    EXPECT_FALSE(fs::exists(root.File("var")));

    const std::string unit = root.Read("lib/systemd/system/orvane.service");
    for (const char* line : {"ExecStart=/opt/orvane/orvane\n", "Environment=ORVANE_HOME=/var/lib/orvane\n",
                             "RestartForceExitStatus=75\n", "User=orvane\n"})
        EXPECT_NE(std::string::npos, unit.find(line)) << line;

    test::TempDir control;
    ASSERT_EQ(0, Shell("dpkg-deb -e " + Quoted(deb) + " " + Quoted(control.Path())).status);
    for (const char* script : {"postinst", "prerm", "postrm"})
        EXPECT_TRUE(Executable(control.File(script))) << script;
}

// postinst on a panel that already has settings: only what is missing comes
// from the factory; what the installer calibrated stays as it is.
TEST_F(DebianPackage, PostinstSeedsOnlyMissingSettingsAndEnablesTheCockpit)
{
    test::TempDir root, control, bin;
    ASSERT_EQ(0, Shell("dpkg-deb -x " + Quoted(deb) + " " + Quoted(root.Path())).status);
    ASSERT_EQ(0, Shell("dpkg-deb -e " + Quoted(deb) + " " + Quoted(control.Path())).status);
    // The system's user, group and service tools record what they were asked.
    for (const char* tool : {"getent", "addgroup", "adduser", "chown", "systemctl", "udevadm"}) {
        bin.Write(tool, std::string("#!/bin/sh\necho \"") + tool + " $*\" >> \"$STUB_RECORD\"\n");
        fs::permissions(bin.File(tool), fs::perms::owner_all);
    }
    fs::create_directories(root.File("var/lib/orvane"));
    root.Write("var/lib/orvane/DryMaterialPresets.ini", "[Urea]\nAppRate=123\n");

    const TRun r = Shell("STUB_RECORD=" + Quoted(bin.File("record")) + " PATH=" + Quoted(bin.Path()) +
                       ":/usr/bin:/bin DPKG_ROOT=" + Quoted(root.Path()) + " " + Quoted(control.File("postinst")) +
                       " configure 2>&1");
    ASSERT_EQ(0, r.status) << r.out;
    EXPECT_EQ("[Urea]\nAppRate=123\n", root.Read("var/lib/orvane/DryMaterialPresets.ini"));
    EXPECT_EQ(root.Read("usr/share/orvane/factory/FiregatePresets.ini"),
              root.Read("var/lib/orvane/FiregatePresets.ini"));
    EXPECT_TRUE(Executable(root.File("var/lib/orvane/ShutDown.sh")));
    EXPECT_NE(std::string::npos, root.Read("var/lib/orvane/ShutDown.sh").find("systemctl poweroff"));
    const std::string record = bin.Read("record");
    EXPECT_NE(std::string::npos, record.find("systemctl enable orvane.service")) << record;
    EXPECT_EQ(std::string::npos, record.find("systemctl start")) << record;
    for (const auto& f : fs::directory_iterator(root.File("var/lib/orvane")))
        EXPECT_EQ(std::string::npos, f.path().string().find("dpkg-new")) << f.path();
}

TEST_F(DebianPackage, AFirstInstallMakesTheSettingsFolderBeforeTheUserWhoseHomeItIs)
{
    test::TempDir root, control, bin;
    ASSERT_EQ(0, Shell("dpkg-deb -x " + Quoted(deb) + " " + Quoted(root.Path())).status);
    ASSERT_EQ(0, Shell("dpkg-deb -e " + Quoted(deb) + " " + Quoted(control.Path())).status);
    // No user yet: getent finds nothing; adduser tells whether the home it
    // is given exists (the real one warns when it does not).
    bin.Write("getent", "#!/bin/sh\nexit 2\n");
    bin.Write("adduser", "#!/bin/sh\nwhile [ $# -gt 0 ]; do\n"
                         "  if [ \"$1\" = --home ]; then [ -d \"$2\" ] && echo \"home exists\" >> \"$STUB_RECORD\"; fi\n"
                         "  shift\ndone\necho adduser >> \"$STUB_RECORD\"\n");
    for (const char* tool : {"addgroup", "chown", "systemctl", "udevadm"})
        bin.Write(tool, std::string("#!/bin/sh\necho \"") + tool + " $*\" >> \"$STUB_RECORD\"\n");
    for (const char* tool : {"getent", "adduser", "addgroup", "chown", "systemctl", "udevadm"})
        fs::permissions(bin.File(tool), fs::perms::owner_all);

    const TRun r = Shell("STUB_RECORD=" + Quoted(bin.File("record")) + " PATH=" + Quoted(bin.Path()) +
                       ":/usr/bin:/bin DPKG_ROOT=" + Quoted(root.Path()) + " " + Quoted(control.File("postinst")) +
                       " configure 2>&1");
    ASSERT_EQ(0, r.status) << r.out;
    const std::string record = bin.Read("record");
    const size_t home = record.find("home exists\nadduser\n");
    ASSERT_NE(std::string::npos, home) << record;
    EXPECT_NE(std::string::npos, record.find("chown orvane:orvane " + root.File("var/lib/orvane") + "\n", home))
        << record;
    EXPECT_EQ(root.Read("usr/share/orvane/factory/FiregatePresets.ini"),
              root.Read("var/lib/orvane/FiregatePresets.ini"));
}

// The packaged program with the packaged factory settings and simulator:
// what the installer sees on the bench before the panel goes in.
TEST_F(DebianPackage, ThePackagedProgramReachesNominalAgainstThePackagedSimulator)
{
    test::TempDir root, home;
    ASSERT_EQ(0, Shell("dpkg-deb -x " + Quoted(deb) + " " + Quoted(root.Path())).status);
    test::ScopedEnv sim("ORVANE_SIM", root.File("opt/orvane/orvane-sim"));
    test::ScopedEnv app("ORVANE_APP", root.File("opt/orvane/orvane"));
    test::SimProcess board({"--link", "usbcan", "--port", "2", "--status-rate", "10"});
    ASSERT_TRUE(board.Ready()) << board.StartError();
    test::SeedFactoryHome(home.Path(), 1, 2, 3, root.File("usr/share/orvane/factory"));

    test::AppProcess program(home.Path(), board.PortsDir());
    ASSERT_TRUE(program.WaitForOutput("Entering state: Nominal", 60000)) << program.Output();
    EXPECT_EQ(0, program.Stop());
    // It backed its settings up on the way out, as at every power-off.
    EXPECT_TRUE(fs::exists(home.File("INI_Backup/LastSelectedPreset.ini")));
}

} // namespace
} // namespace orv
