// orvane-decode [FILE...]: what the navigation port makes of each line of a
// capture, one JSON object per line. Reads standard input without files or
// for "-". Exit status 0 when every input was read to its end, 2 when a file
// could not be read.
#include "tools/decode/SentenceReport.h"

#include <cstring>
#include <fstream>
#include <iostream>

int main(int argc, char** argv)
{
    std::ios::sync_with_stdio(false);
    if (argc > 1 && (std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "--help") == 0)) {
        std::cout << "usage: orvane-decode [FILE...]\n"
                     "Decodes NMEA RMC/VTG/RMA and $ORV sentences as the program does and prints one\n"
                     "JSON object per sentence, with its 1-based input line number.\n";
        return 0;
    }
    orv::TSentenceReporter reporter;
    int status = 0;
    const bool named = argc > 2;
    if (argc == 1) {
        reporter.ReportStream(std::cin, std::cout);
    }
    for (int i = 1; i < argc; ++i) {
        const std::string name = argv[i];
        if (name == "-") {
            reporter.ReportStream(std::cin, std::cout, named ? name : std::string());
            continue;
        }
        std::ifstream file(name, std::ios::binary);
        if (!file) {
            std::cerr << "orvane-decode: cannot read " << name << ": " << std::strerror(errno) << "\n";
            status = 2;
            continue;
        }
        reporter.ReportStream(file, std::cout, named ? name : std::string());
        if (file.bad()) {
            std::cerr << "orvane-decode: read error in " << name << "\n";
            status = 2;
        }
    }
    std::cout.flush();
    return status;
}
