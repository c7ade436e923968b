// Each link kind answers the application's verification exchange and a
// "Status Request" with the bytes the wire formats prescribe. The expected
// bytes are written out by hand; nothing here shares code with the simulator.
#include "tests/sim/PtyClient.h"
#include "tests/support/SimProcess.h"

#include <gtest/gtest.h>

using orv::test::PtyClient;
using orv::test::SimProcess;

namespace {

// Builds a byte string from integer values, keeping only the low eight bits of each one, so the
// wire frames below can be written out as hex without escape sequences.
std::string Bytes(std::initializer_list<int> values)
{
    std::string out;
    for (int v : values)
        out += char(v);
    return out;
}

// Checksum of a direct serial line: the sum of its first 28 characters.
int SerialSum(const std::string& line)
{
    int sum = 0;
    for (size_t i = 0; i < 28; ++i)
        sum += static_cast<unsigned char>(line[i]);
    return sum & 0xFF;
}

// Board 0 with its defaults: position 500 (F4 01), everything else off.
const std::string kAdapterStatus0 = "T000800038F401000000000000\r";
// A status request to the adapter draws two replies from each board: this frame follows
// kAdapterStatus0.
const std::string kAdapterCurrent0 = "T000800098F401F401F4010000\r";
const std::string kGpioDipRequest = Bytes({0xF9, 0x01, 0x00, 0xFA, 0x9F});
const std::string kGpioDipReply = Bytes({0xF9, 0x01, 0x05, 0xFF, 0x01, 0x02, 0x00, 0x00, 0x03, 0x9F});
const std::string kGpioCan1Rate6 = Bytes({0xF9, 0xA1, 0x03, 0x9D, 0x06, 0x00, 0x00, 0x9F});
const std::string kGpioCan1Rate6Ack = Bytes({0xF9, 0xA1, 0x01, 0x9B, 0x06, 0x9F});
// The gpio status request, the reply and the current frame are each 21 bytes long, and only the
// reply and current frame differ in their payload bytes.
const std::string kGpioStatusRequest = Bytes({0xF9, 0x21, 0x10, 0x2A, 0x00, 0x00, 0x08, 0x80, 0x02, 0x00, 0x08, 0x00,
    0, 0, 0, 0, 0, 0, 0, 0, 0x9F});
const std::string kGpioStatus0 = Bytes({0xF9, 0x21, 0x10, 0x2A, 0x00, 0x00, 0x08, 0x80, 0x03, 0x00, 0x08, 0x00, 0xF4,
    0x01, 0, 0, 0, 0, 0, 0, 0x9F});
const std::string kGpioCurrent0 = Bytes({0xF9, 0x21, 0x10, 0x2A, 0x00, 0x00, 0x08, 0x80, 0x09, 0x00, 0x08, 0x00, 0xF4,
    0x01, 0xF4, 0x01, 0xF4, 0x01, 0, 0, 0x9F});
// Each serial line is 32 characters: 28 characters of fields and commas, two upper-case hex
// checksum digits, then CR LF. SimGoldenBytes checks this layout.
const std::string kSerialStatusRequest = "@02,00,00,00,00,00,00,00,00,2E\r\n";
const std::string kSerialStatus0 = "#03,F4,01,00,00,00,00,00,00,2D\r\n";
const std::string kSerialCurrent0 = "#09,F4,01,F4,01,F4,01,00,00,69\r\n";

// One write to the port and the exact bytes that must come back before the next write.
struct Exchange {
    std::string Send;
    std::string Expect;
};

// Name is used as the gtest parameter name. Link is passed to --link. Verification is the ordered
// list of exchanges that one link kind must answer.
struct LinkCase {
    const char* Name;
    const char* Link;
    std::vector<Exchange> Verification;
};

// The usbcan case closes the channel, sets the rate, opens the channel and then pings. Each
// command is answered with "\r", and the ping is answered with "Z\r" followed by the status
// frames. The gpio case sets the CAN rate before its status request. The serial case needs only
// the status line.
const LinkCase kLinkCases[] = {
    {"usbcan", "usbcan",
        {{"C\r", "\r"}, {"S6\r", "\r"}, {"E\r", "\r"}, {"O\r", "\r"},
            {"T0008000280000000000000000\r", "Z\r" + kAdapterStatus0 + kAdapterCurrent0}}},
    {"gpio", "gpio",
        {{kGpioDipRequest, kGpioDipReply}, {kGpioCan1Rate6, kGpioCan1Rate6Ack},
            {kGpioStatusRequest, kGpioStatus0 + kGpioCurrent0}}},
    {"serial", "serial", {{kSerialStatusRequest, kSerialStatus0 + kSerialCurrent0}}},
};

// Parameterised fixture with no members. Each LinkCase in kLinkCases becomes one instance of the
// test.
class SimLinkKinds : public ::testing::TestWithParam<LinkCase> {};

TEST_P(SimLinkKinds, AnswersTheVerificationExchangeOnItsPortAmongDecoys)
{
    const LinkCase& c = GetParam();
    // The real link sits on port 3. The expected READY line shows that the three decoys fill ports
    // 0 to 2, two of them silent and one sending garbage, so the client must use PortPath(3).
    SimProcess sim({"--link", c.Link, "--port", "3", "--silent-decoys", "2", "--garbage-decoys", "1"});
    ASSERT_TRUE(sim.Ready()) << sim.StartError();
    EXPECT_EQ(sim.ReadyLine(), std::string("READY link=") + c.Link + " port=3 path=" + sim.PortPath(3)
            + " boards=0 decoys=0:silent,1:silent,2:garbage");

    PtyClient port(sim.PortPath(3));
    ASSERT_TRUE(port.IsOpen());
    for (const auto& step : c.Verification) {
        ASSERT_TRUE(port.Write(step.Send));
        // Each step reads exactly as many bytes as it expects, so any missing reply shows up here,
        // not in a later step.
        EXPECT_EQ(port.Read(step.Expect.size()), step.Expect) << "after sending " << step.Send;
    }
    // Nothing may remain unread after the last reply: an extra or repeated answer fails the test
    // here.
    EXPECT_EQ(port.Pending(), "");
}

INSTANTIATE_TEST_SUITE_P(EachKind, SimLinkKinds, ::testing::ValuesIn(kLinkCases),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(SimGoldenBytes, SerialLinesCarryTheirOwnChecksums)
{
    for (const auto& line : {kSerialStatusRequest, kSerialStatus0, kSerialCurrent0}) {
        char hex[3];
        // A three-byte buffer holds the two upper-case hex digits and the terminator. They are
        // compared with characters 28 and 29 of the line.
        std::snprintf(hex, sizeof hex, "%02X", SerialSum(line));
        EXPECT_EQ(line.substr(28, 2), hex) << line;
        EXPECT_EQ(line.size(), 32u);
    }
}

TEST(SimAdapter, RefusesFramesAndRateChangesInTheWrongChannelState)
{
    SimProcess sim({"--link", "usbcan"});
    ASSERT_TRUE(sim.Ready()) << sim.StartError();
    PtyClient port(sim.PortPath(0));
    ASSERT_TRUE(port.IsOpen());

    // Each refusal is answered with a single BEL ("\a") and each accepted command with "\r". A
    // frame is refused until both a rate has been set and the channel is open.
    port.Write("T0008000280000000000000000\r");  // channel not open yet
    EXPECT_EQ(port.Read(1), "\a");
    port.Write("O\r");  // no bit rate set yet
    EXPECT_EQ(port.Read(1), "\a");
    // Two commands in one write get two separate answers.
    port.Write("S6\rO\r");
    EXPECT_EQ(port.Read(2), "\r\r");
    port.Write("S4\r");  // open: the rate cannot change
    EXPECT_EQ(port.Read(1), "\a");
    port.Write("O\r");  // already open
    EXPECT_EQ(port.Read(1), "\a");
    // A T frame shorter than the full 27-character form is refused even while the channel is open.
    port.Write("T00080002\r");  // malformed
    EXPECT_EQ(port.Read(1), "\a");
    port.Write("C\r");
    EXPECT_EQ(port.Read(1), "\r");
    port.Write("T0008000280000000000000000\r");  // closed again
    EXPECT_EQ(port.Read(1), "\a");
}

TEST(SimAdapter, FramesAtTheWrongBitRateNeverReachTheBoards)
{
    SimProcess sim({"--link", "usbcan"});
    ASSERT_TRUE(sim.Ready()) << sim.StartError();
    PtyClient port(sim.PortPath(0));
    // At rate S4 the adapter still acknowledges the transmit with "Z\r", which makes five bytes in
    // all. The frame is then dropped before it reaches a board, so no status frames follow and the
    // log reports "frame lost".
    port.Write("C\rS4\rO\rT0008000280000000000000000\r");
    EXPECT_EQ(port.Read(5), "\r\r\rZ\r");
    ASSERT_TRUE(sim.WaitForLog("frame lost"));
    EXPECT_EQ(port.Pending(), "");
}

TEST(SimAdapter, CommandsSplitAcrossWritesAndRepeatedAreEachAnswered)
{
    SimProcess sim({"--link", "usbcan"});
    ASSERT_TRUE(sim.Ready()) << sim.StartError();
    PtyClient port(sim.PortPath(0));
    port.Write("C\rS6\rE\rO\r");
    ASSERT_EQ(port.Read(4), "\r\r\r\r");
    // The application sends every command twice; the second arrives in pieces.
    const std::string ping = "T0008000280000000000000000\r";
    // The first ping arrives whole together with the first 10 characters of the second. Only one
    // answer may come until the remaining 17 characters are written, which shows that partial
    // input is buffered and not thrown away.
    port.Write(ping + ping.substr(0, 10));
    const std::string one = "Z\r" + kAdapterStatus0 + kAdapterCurrent0;
    EXPECT_EQ(port.Read(one.size()), one);
    port.Write(ping.substr(10));
    EXPECT_EQ(port.Read(one.size()), one);
}

TEST(SimAdapter, LowerCaseHexIsTakenButPointedOutInTheLog)
{
    SimProcess sim({"--link", "usbcan", "--boards", "2"});
    ASSERT_TRUE(sim.Ready()) << sim.StartError();
    PtyClient port(sim.PortPath(0));
    port.Write("C\rS6\rE\rO\r");
    ASSERT_EQ(port.Read(4), "\r\r\r\r");
    // Identifier digit "a" is written in lower case. The answer still comes from board 2 and
    // carries the same configuration values, 84 03, F4 01, 05 and 0F, that the serial config test
    // spells out.
    port.Write("T0008020a80000000000000000\r");  // Config Request to board 2
    const std::string expect = "Z\rT0008020488403F401050F0000\r";
    EXPECT_EQ(port.Read(expect.size()), expect);
    EXPECT_NE(sim.LogText().find("Config Request board 2 (lower-case hex digits)"), std::string::npos);
}

TEST(SimAdapter, TwoBoardsAnswerAsLeftAndRight)
{
    SimProcess sim({"--link", "usbcan", "--boards", "2"});
    ASSERT_TRUE(sim.Ready()) << sim.StartError();
    PtyClient port(sim.PortPath(0));
    port.Write("C\rS6\rE\rO\rT0008000280000000000000000\r");
    // With two boards, the request sent with 00 in the board digits is answered by board 1 and
    // then board 2. Each board sends a status frame and a current frame, and each reply frame
    // carries the board's own number in place of the 00.
    const std::string expect = std::string("\r\r\r\rZ\r") + "T000801038F401000000000000\r" + "T000801098F401F401F4010000\r"
        + "T000802038F401000000000000\r" + "T000802098F401F401F4010000\r";
    EXPECT_EQ(port.Read(expect.size()), expect);

    // Addressed to board 2 only.
    port.Write("T0008020280000000000000000\r");
    // A request with 02 in the board digits gets only board 2's two frames. Board 1 stays silent.
    const std::string right = "Z\rT000802038F401000000000000\rT000802098F401F401F4010000\r";
    EXPECT_EQ(port.Read(right.size()), right);
}

TEST(SimGpio, CanFramesWaitForTheChannelBitRate)
{
    SimProcess sim({"--link", "gpio"});
    ASSERT_TRUE(sim.Ready()) << sim.StartError();
    PtyClient port(sim.PortPath(0));
    // Before any CAN rate is set, the gpio link drops the CAN frame and logs "frame lost" without
    // any reply.
    port.Write(kGpioStatusRequest);
    ASSERT_TRUE(sim.WaitForLog("frame lost"));
    EXPECT_EQ(port.Pending(), "");

    port.Write(kGpioCan1Rate6);
    EXPECT_EQ(port.Read(kGpioCan1Rate6Ack.size()), kGpioCan1Rate6Ack);
    port.Write(kGpioStatusRequest);
    // Reading kGpioStatus0.size() * 2 bytes works only because the status and current frames are
    // both 21 bytes long.
    EXPECT_EQ(port.Read(kGpioStatus0.size() * 2), kGpioStatus0 + kGpioCurrent0);
}

TEST(SimGpio, ResynchronisesOnGarbageAndFramesArrivingByteByByte)
{
    SimProcess sim({"--link", "gpio"});
    ASSERT_TRUE(sim.Ready()) << sim.StartError();
    PtyClient port(sim.PortPath(0));
    // Noise, a start byte with a bad checksum, a frame with a bad end byte, then a DIP request.
    port.Write(Bytes({0x00, 0x42, 0xF9, 0x01, 0x00, 0x00, 0xF9, 0x01, 0x00, 0xFA, 0x00}));
    // The DIP request is sent one byte per write, so frame assembly must survive reads that return
    // a single byte.
    for (char c : kGpioDipRequest)
        port.Write(std::string(1, c));
    EXPECT_EQ(port.Read(kGpioDipReply.size()), kGpioDipReply);
    EXPECT_EQ(port.Pending(), "");
    EXPECT_NE(sim.LogText().find("RX gpio garbage"), std::string::npos);
}

TEST(SimGpio, GpioBitsSerialChannelsAndConfigurationAreAcknowledged)
{
    SimProcess sim({"--link", "gpio"});
    ASSERT_TRUE(sim.Ready()) << sim.StartError();
    PtyClient port(sim.PortPath(0));
    // The first two frames come back unchanged. The third comes back with its first payload byte
    // changed from 0x01 to 0x04. The last two, which set channel 2 and CAN 2, get short
    // acknowledgements in the same form as kGpioCan1Rate6Ack.
    const Exchange steps[] = {
        {Bytes({0xF9, 0x02, 0x01, 0xFC, 0x00, 0x9F}), Bytes({0xF9, 0x02, 0x01, 0xFC, 0x00, 0x9F})},
        {Bytes({0xF9, 0x03, 0x02, 0xFE, 0x05, 0x00, 0x9F}), Bytes({0xF9, 0x03, 0x02, 0xFE, 0x05, 0x00, 0x9F})},
        {Bytes({0xF9, 0x04, 0x02, 0xFF, 0x01, 0x00, 0x9F}), Bytes({0xF9, 0x04, 0x02, 0xFF, 0x04, 0x00, 0x9F})},
        {Bytes({0xF9, 0x92, 0x03, 0x8E, 0x03, 0x00, 0x00, 0x9F}), Bytes({0xF9, 0x92, 0x01, 0x8C, 0x03, 0x9F})},
        {Bytes({0xF9, 0xA2, 0x03, 0x9E, 0x06, 0x00, 0x00, 0x9F}), Bytes({0xF9, 0xA2, 0x01, 0x9C, 0x06, 0x9F})},
    };
    for (const auto& step : steps) {
        port.Write(step.Send);
        EXPECT_EQ(port.Read(step.Expect.size()), step.Expect);
    }
    // Channel output is logged; channel input comes from a command.
    port.Write(Bytes({0xF9, 0x13, 0x02, 0x0E, 'h', 'i', 0x9F}));
    EXPECT_TRUE(sim.WaitForLog("channel 3 out \"hi\""));
    // The "channel 2 L123" command pushes the four bytes to the program as a channel-2 frame, with
    // length 0x04.
    EXPECT_EQ(sim.Command("channel 2 L123"), "OK channel 2");
    const std::string in = Bytes({0xF9, 0x12, 0x04, 0x0F, 'L', '1', '2', '3', 0x9F});
    EXPECT_EQ(port.Read(in.size()), in);
}

// The level probe talks on channel 2; the data logger joins a record the
// program writes over two frames and splits its fields; escapes in "channel".
TEST(SimGpio, ProbeLoggerAndChannelEscapes)
{
    SimProcess sim({"--link", "gpio"});
    ASSERT_TRUE(sim.Ready()) << sim.StartError();
    PtyClient port(sim.PortPath(0));
    // The command text holds a literal backslash-r and backslash-n, which are turned into CR and
    // LF bytes. "\q" is not a known escape and gives an ERROR reply.
    EXPECT_EQ(sim.Command("channel 2 A\\r\\n"), "OK channel 2");
    const std::string escaped = Bytes({0xF9, 0x12, 0x03, 0x0E, 'A', '\r', '\n', 0x9F});
    EXPECT_EQ(port.Read(escaped.size()), escaped);
    EXPECT_EQ(0u, sim.Command("channel 2 A\\q").rfind("ERROR", 0));
    // "\x" accepts two hex digits in either case, so 2a becomes '*' and 7E becomes '~'. A single
    // digit after "\x" is rejected.
    EXPECT_EQ(sim.Command("channel 2 \\x2a\\x7E"), "OK channel 2");
    const std::string hex = Bytes({0xF9, 0x12, 0x02, 0x0D, '*', '~', 0x9F});
    EXPECT_EQ(port.Read(hex.size()), hex);
    EXPECT_EQ(0u, sim.Command("channel 2 \\x4").rfind("ERROR", 0));

    EXPECT_EQ(sim.Command("logger"), "OK logger none");
    // The logger record is split over two channel-3 frames. The first starts with LF and the
    // second ends with CR. Joined they give "A05015001893", which is parsed into flag=0, level=50,
    // part=1500 and quantity=1893.
    port.Write(Bytes({0xF9, 0x13, 0x06, 0x12, '\n', 'A', '0', '5', '0', '1', 0x9F}));
    port.Write(Bytes({0xF9, 0x13, 0x08, 0x14, '5', '0', '0', '1', '8', '9', '3', '\r', 0x9F}));
    EXPECT_TRUE(sim.WaitForLog("flag=0 level=50 part=1500 quantity=1893"));
    EXPECT_EQ(sim.Command("logger 3"),
              "OK logger channel 3 \"A05015001893\" flag=0 level=50 part=1500 quantity=1893 count=1");
    // A record that cannot be parsed is logged as not a logger record. It is still kept in the
    // history, which lists channel:record pairs in the order they arrived.
    port.Write(Bytes({0xF9, 0x11, 0x05, 0x0F, '\n', 'A', '0', 'X', '\r', 0x9F}));
    EXPECT_TRUE(sim.WaitForLog("\"A0X\" not a logger record"));
    EXPECT_EQ(sim.Command("logger history"), "OK logger history 3:A05015001893 1:A0X");

    EXPECT_EQ(0u, sim.Command("probe 500 gal ground green").rfind("OK probe 500 gal ground green", 0));
    // Once a probe is set, its record arrives unprompted as a channel-2 frame of 11 bytes ending
    // in CR LF.
    const std::string record = Bytes({0xF9, 0x12, 0x0B, 0x16, '*', 'X', '0', '5', '0', '0', '1', '0', '0', '\r', '\n', 0x9F});
    EXPECT_EQ(port.Read(record.size()), record);
    EXPECT_EQ(sim.Command("probe off"), "OK probe off");
    EXPECT_EQ(0u, sim.Command("probe -5").rfind("ERROR", 0));
}

// The board is powered from its USB port: unplugged, it forgets its set-up,
// and "status" shows what it holds and how many channel set-ups it received.
TEST(SimGpio, AnUnpluggedBoardForgetsItsChannelsAndCanRates)
{
    SimProcess sim({"--link", "gpio"});
    ASSERT_TRUE(sim.Ready()) << sim.StartError();
    {
        // The client lives only inside this block, so the port is closed again before "status" and
        // "unplug" are sent.
        PtyClient port(sim.PortPath(0));
        const std::string channel2Code3 = Bytes({0xF9, 0x92, 0x03, 0x8E, 0x03, 0x00, 0x00, 0x9F});
        port.Write(channel2Code3);
        EXPECT_EQ(port.Read(6), Bytes({0xF9, 0x92, 0x01, 0x8C, 0x03, 0x9F}));
        port.Write(kGpioCan1Rate6);
        EXPECT_EQ(port.Read(kGpioCan1Rate6Ack.size()), kGpioCan1Rate6Ack);
    }
    std::string status = sim.Command("status");
    // The channel-2 set-up shows up as the second entry in channels, and channelconfigs counts the
    // one set-up frame received.
    EXPECT_NE(status.find(" can1rate=6 can2rate=0 channels=0,3,0,0 channelconfigs=1"), std::string::npos) << status;

    EXPECT_EQ(sim.Command("unplug 0.1"), "OK unplugged, back in 0.1 s");
    ASSERT_TRUE(sim.WaitForLog("plugged in again"));
    status = sim.Command("status");
    // After the unplug and replug, the rates and channels are back to zero, but channelconfigs
    // still reads 1: the count outlives the board's state.
    EXPECT_NE(status.find(" can1rate=0 can2rate=0 channels=0,0,0,0 channelconfigs=1"), std::string::npos) << status;
}

TEST(SimSerial, BadChecksumGetsNoAnswerAndTheNextLineStillDoes)
{
    SimProcess sim({"--link", "serial"});
    ASSERT_TRUE(sim.Ready()) << sim.StartError();
    PtyClient port(sim.PortPath(0));
    // The first line's checksum is 2F where the sum gives 2E, and it is followed by two junk
    // bytes. Only the valid line after them may be answered, and the log names both checksum
    // values.
    port.Write("@02,00,00,00,00,00,00,00,00,2F\r\nxx" + kSerialStatusRequest);
    const std::string expect = kSerialStatus0 + kSerialCurrent0;
    EXPECT_EQ(port.Read(expect.size()), expect);
    EXPECT_EQ(port.Pending(), "");
    EXPECT_NE(sim.LogText().find("checksum 2F, expected 2E"), std::string::npos);
}

TEST(SimSerial, ConfigRequestIsAnsweredWithTheConfiguration)
{
    SimProcess sim({"--link", "serial"});
    ASSERT_TRUE(sim.Ready()) << sim.StartError();
    PtyClient port(sim.PortPath(0));
    // The checksum 3D is the low byte of the sum of the first 28 characters: 64+48+65+44 plus 1120
    // is 1341, and 1341 & 0xFF is 0x3D.
    port.Write("@0A,00,00,00,00,00,00,00,00,3D\r\n");
    // Maximum 900 (84 03), minimum 500 (F4 01), deadbands 5 and 15.
    EXPECT_EQ(port.Read(32), "#04,84,03,F4,01,05,0F,00,00,58\r\n");
}

TEST(SimOptions, DirectSerialCarriesOneBoardOnly)
{
    // The serial link refuses more than one board. Start-up must fail, and the error must mention
    // "one controller".
    SimProcess sim({"--link", "serial", "--boards", "2"}, 5000);
    EXPECT_FALSE(sim.Ready());
    EXPECT_NE(sim.StartError().find("one controller"), std::string::npos) << sim.StartError();
}

} // namespace
