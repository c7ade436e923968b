/*
 * Builds the folder tests run the program against. BinaryDir finds the running executable's folder
 * through /proc/self/exe. SeedFactoryHome copies each factory file there, overwriting any already
 * present, then writes the mode, port and GPS settings over the copies.
 */
#include "tests/support/FactoryHome.h"

#include "store/IniFile.h"

#include <filesystem>

namespace orv::test {

std::string BinaryDir()
{
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    // If the link cannot be read, the working directory is used.
    return ec ? std::string(".") : exe.parent_path().string();
}

void SeedFactoryHome(const std::string& dir, int primaryMode, int controllerPort, int navPort,
                     const std::string& factoryDir)
{
    for (const auto& f : std::filesystem::directory_iterator(factoryDir.empty() ? BinaryDir() + "/factory" : factoryDir))
        std::filesystem::copy(f.path(), dir + "/" + f.path().filename().string(),
                              std::filesystem::copy_options::overwrite_existing);
    TMemIniFile settings(dir + "/LastSelectedPreset.ini");
    settings.WriteInteger("PrimaryMode", "PrimaryModeID", primaryMode);
    // Ports are written as COM names one above the index: navPort 3 becomes COM4.
    settings.WriteString("GPS", "GPSPort", "COM" + std::to_string(navPort + 1));
    settings.UpdateFile();
    TMemIniFile startup(dir + "/OrvStartup.ini");
    startup.WriteInteger("Comm Settings", "LastOrvPort", controllerPort);
    startup.WriteInteger("Comm Settings", "CurrentCommTarget", 5);
    startup.UpdateFile();
}

} // namespace orv::test
