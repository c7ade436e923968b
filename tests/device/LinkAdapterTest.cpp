// The device model's view of the link component: the GPIO board's bit
// commands reach the wire only on a GPIO board link with its port open.
#include "device/DvioLinkAdapter.h"
#include "link/DVIOController.h"
#include "link/GpioFrame.h"
#include "platform/fake/FakeSerialLibrary.h"
#include "tests/link/LinkTestSupport.h"

#include <gtest/gtest.h>

namespace orv {
namespace {

// Builds the exact bytes a GPIO frame of that type and payload puts on the wire, as a string, so
// it can be searched for in what the fake serial port recorded.
std::string Frame(TGpioType type, std::vector<uint8_t> data)
{
    const auto bytes = BuildGpioFrame(type, data);
    return std::string(bytes.begin(), bytes.end());
}

TEST(LinkAdapter, GpioBitCommandsReachOnlyAGpioBoard)
{
    // An adapter bound to no link has nowhere to send, so each of the three bit commands returns
    // false.
    TDvioLinkAdapter unbound;
    EXPECT_FALSE(unbound.SetGpioDirections(1));
    EXPECT_FALSE(unbound.SetGpioBits(1));
    EXPECT_FALSE(unbound.ClearGpioBits(1, 0));

    constexpr int kPort = 4;
    // Only kind 1 is a GPIO board link; kinds 3 and 5 open the same port but must still refuse the
    // bit commands.
    for (uint8_t kind : {1, 3, 5}) {
        FakeSerialLibrary serial;
        serial.AddPort(kPort);
        TDVIOController link(serial, kind);
        link.SetCanPingRecord(MakeCanRecord(CanIdentifier(0x02, 0)));
        link.SetLinkKind(kind);
        link.SetPortNumber(kPort);
        TDvioLinkAdapter adapter;
        adapter.Bind(&link);
        const bool gpio = kind == 1;
        // Bound and of the right kind is not enough: before OpenLink every command fails.
        EXPECT_FALSE(adapter.SetGpioDirections(1)) << "the port is not open yet";

        link.OpenLink(9);
        EXPECT_EQ(gpio, adapter.SetGpioDirections(1)) << int(kind);
        EXPECT_EQ(gpio, adapter.ClearGpioBits(1, 0)) << int(kind);
        EXPECT_EQ(gpio, adapter.SetGpioBits(1)) << int(kind);
        if (gpio) {
            // The set command is expected with a second, zero byte, the same two-byte payload as
            // the clear command.
            const std::string expected[] = {Frame(gtDirections, {1}), Frame(gtClearBits, {1, 0}),
                                            Frame(gtSetBits, {1, 0})};
            // The frames may not be on the wire yet when the calls return, so the check is
            // repeated until it holds; each search starts after the previous match, so the three
            // frames must appear in the order they were sent.
            EXPECT_TRUE(test::ServeUntil([&] {
                const std::string all = serial.Written(kPort);
                size_t at = 0;
                for (const auto& f : expected) {
                    at = all.find(f, at);
                    if (at == std::string::npos)
                        return false;
                    at += f.size();
                }
                return true;
            })) << "in order on the wire";
        } else {
            // Only the directions frame is looked for, since it was the first command sent.
            const std::string all = serial.Written(kPort);
            EXPECT_EQ(std::string::npos, all.find(Frame(gtDirections, {1}))) << int(kind);
        }
        link.CloseLink();
    }
}

} // namespace
} // namespace orv
