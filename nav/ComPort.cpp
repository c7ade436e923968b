/*
 * Opens, configures and uses one serial port through the serial library, with helpers that map
 * "COM<n>" names to port numbers, list the ports present and name error bits. Open refuses a port
 * already open in this program and stores the port number only after every setting succeeds, so
 * Connected means a configured port; Read and Write turn library failures into OnError reports.
 */
#include "nav/ComPort.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <filesystem>
#include <system_error>

namespace orv {

namespace {

constexpr int kQueueSize = 8192;
constexpr int kBaudRates[] = {110, 300, 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};

// The index in kBaudRates is the library's rate code, e.g. 9600 gives 5; unlisted rates give -1.
int BaudCode(int baud)
{
    for (int code = 0; code < static_cast<int>(std::size(kBaudRates)); ++code)
        if (kBaudRates[code] == baud)
            return code;
    return -1;
}

} // namespace

std::string ComErrorNames(uint32_t errors)
{
    static constexpr const char* kNames[] = {"Frame Error, ", "Parity Error, ",     "Buffer Overrun Error, ",
                                             "Break Error, ", "IO Error, ",         "Mode Error, ",
                                             "Rx Overrun Error, ", "TxFull Error, "};
    std::string text;
    // Each set bit among the low eight adds its name with the trailing separator, e.g. 0x11 gives
    // "Frame Error, IO Error, "; higher bits are ignored.
    for (size_t bit = 0; bit < std::size(kNames); ++bit)
        if (errors & (1u << bit))
            text += kNames[bit];
    return text;
}

int ComPortNumber(const std::string& name)
{
    if (name.size() < 4 || std::toupper(static_cast<unsigned char>(name[0])) != 'C' ||
        std::toupper(static_cast<unsigned char>(name[1])) != 'O' ||
        std::toupper(static_cast<unsigned char>(name[2])) != 'M')
        return -1;
    int n = 0;
    const char* first = name.data() + 3;
    const char* last = name.data() + name.size();
    const auto [end, ec] = std::from_chars(first, last, n);
    // The digits must fill the rest of the name without a leading zero: "com3" gives 2, while
    // "COM03", "COM0", "COM3a" and "COM257" give -1.
    if (ec != std::errc() || end != last || *first == '0' || n < 1 || n > 256)
        return -1;
    return n - 1;
}

std::vector<std::string> AvailableComPorts(const std::string& folder)
{
    std::vector<int> numbers;
    std::error_code ec;
    // A directory error ends the scan; the names found so far are returned.
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        const int port = ComPortNumber(name);
        // Only the spelling SerialPortName gives for the number is kept; sorting by number puts
        // COM10 after COM9.
        if (port >= 0 && SerialPortName(port) == name)
            numbers.push_back(port);
    }
    std::sort(numbers.begin(), numbers.end());
    std::vector<std::string> names;
    for (int port : numbers)
        names.push_back(SerialPortName(port));
    return names;
}

TComPort::TComPort(ISerialLibrary& library) : fLib(library) {}

TComPort::~TComPort()
{
    Close();
}

bool TComPort::SetBaudRate(int baud)
{
    if (BaudCode(baud) < 0)
        return false;
    fBaud = baud;
    // While closed the rate is only stored for the next Open.
    if (Connected())
        fLib.SioBaud(fPort, BaudCode(baud));
    return true;
}

bool TComPort::Open()
{
    if (Connected())
        return true;
    const int port = ComPortNumber(fName);
    if (port < 0)
        return false;
    // Already open in this program (the controller link or another page):
    // resetting it would throw away that owner's data.
    if (fLib.SioStatus(port, kSioStatusAll) >= 0)
        return false;
    if (fLib.SioReset(port, kQueueSize, kQueueSize) != kSioOk)
        return false;
    if (fLib.SioBaud(port, BaudCode(fBaud)) != kSioOk || fLib.SioParms(port, 0, 0, 8) != kSioOk ||
        fLib.SioFlow(port, 'N') != kSioOk || fLib.SioSetTimeouts(port, 0, 0, 0, 0, 0) != kSioOk) {
        // A failed setting closes the port again and fPort stays -1.
        fLib.SioDone(port);
        return false;
    }
    fLib.SioDTR(port, 'S');
    fLib.SioRTS(port, 'S');
    fPort = port;
    return true;
}

void TComPort::Close()
{
    if (!Connected())
        return;
    fLib.SioDone(fPort);
    fPort = -1;
}

bool TComPort::Present() const
{
    return Connected() && fLib.SioStatus(fPort, kSioStatusAll) >= 0;
}

int TComPort::Read(char* buffer, int n)
{
    if (!Connected() || n <= 0)
        return 0;
    const int r = fLib.SioGets(fPort, buffer, n);
    // A library error is reported as ceIO and returned as an empty read.
    if (r < 0) {
        Report(ceIO);
        return 0;
    }
    return r;
}

int TComPort::Write(const char* data, int n)
{
    if (!Connected() || n <= 0)
        return 0;
    const int r = fLib.SioPuts(fPort, data, n);
    if (r < 0) {
        Report(ceIO);
        return 0;
    }
    // A short write is reported as ceTxFull yet still returns the count written.
    if (r < n)
        Report(ceTxFull);
    return r;
}

void TComPort::ClearBuffers(bool input, bool output)
{
    if (!Connected())
        return;
    if (input)
        fLib.SioRxClear(fPort);
    if (output)
        fLib.SioTxClear(fPort);
}

void TComPort::Report(uint32_t errors)
{
    if (OnError && errors)
        OnError(errors);
}

} // namespace orv
