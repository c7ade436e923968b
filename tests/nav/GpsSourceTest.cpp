/*
 * Runs TGpsSource against a fake serial library and a fake clock that the tests advance by hand.
 * The fixture installs the clock and a log hook, opens the preset INI and builds the source, and
 * it replaces SaveSettings and Pause with callbacks that count saves and record pause lengths. The
 * tests cover the result of Start for each selectable receiver, the retry timer after a failed
 * start or a lost port, the poll interval, and freeing the link on Close. They also cover remote
 * events reaching each new link, stored choices outside the table, a save that throws, and port
 * name changes. TearDown drops the source before it removes the hook and the clock, so no link
 * outlives them.
 */
#include "nav/GPSClock.h"
#include "nav/GpsSource.h"
#include "platform/fake/FakeSerialLibrary.h"
#include "platform/fake/FakeTimeSource.h"
#include "store/Log.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

namespace orv {
namespace {

class GpsSourceTest : public ::testing::Test {
protected:
    test::TempDir dir;
    FakeTimeSource source;
    FakeSerialLibrary serial;
    std::unique_ptr<TMemIniFile> settings;
    std::unique_ptr<TGpsSource> gps;
    int saves = 0;
    std::vector<int64_t> pauses;
    std::vector<std::string> logged;

    // The clock is installed before Make, so the timers of the source read the fake time from the
    // start.
    void SetUp() override
    {
        TGPSClock::Install(source);
        SetLogHook([this](const std::string& line) { logged.push_back(line); });
        settings = std::make_unique<TMemIniFile>(dir.File("LastSelectedPreset.ini"));
        Make();
    }
    void TearDown() override
    {
        gps.reset();
        SetLogHook(nullptr);
        TGPSClock::Uninstall();
    }
    // Make can be called again after the settings change to build a source that reads them on
    // construction; the callbacks are set again on the new object.
    void Make()
    {
        gps = std::make_unique<TGpsSource>(serial, *settings);
        // The fake save counts the call and writes the cache to disk, so a reread file sees what
        // Start stored.
        gps->SaveSettings = [this] {
            ++saves;
            settings->UpdateFile();
        };
        gps->Pause = [this](int64_t ms) { pauses.push_back(ms); };
    }
};

TEST_F(GpsSourceTest, SourceTableMatchesTheCombo)
{
    const auto sources = GpsSources();
    ASSERT_EQ(5u, sources.size());
    EXPECT_STREQ("4800 NMEA: RMA, RMC, or  VTG", sources[0].caption);
    EXPECT_STREQ("Tracmap", sources[4].caption);
}

TEST_F(GpsSourceTest, GenericReceiverOnTheConfiguredPort)
{
    // COM4 is port 3 of the fake library, so adding port 3 is what lets the generic receiver open.
    settings->WriteString("GPS", "GPSPort", "COM4");
    serial.AddPort(3);
    const TGpsStartResult r = gps->Start(25.0f);
    ASSERT_NE(nullptr, gps->Link());
    EXPECT_TRUE(r.connected);
    EXPECT_FALSE(r.gpsNotAvailable);
    EXPECT_EQ("4800 NMEA: RMA, RMC, or VTG", r.statusText);
    EXPECT_EQ(0x20, r.capabilityMask);
    EXPECT_TRUE(serial.IsOpen(3));
    EXPECT_TRUE(gps->Link()->ReceiverSetupRequested());
    EXPECT_FALSE(gps->Link()->GuidanceSelected());
    // The line speed the receiver is told to use.
    EXPECT_EQ(4800, gps->Link()->BaudRate());
    // Start asks for a single pause of 20 ms.
    EXPECT_EQ(std::vector<int64_t>{20}, pauses);
    const TGpsSpeed s = gps->Link()->GetSpeed();
    // The speed given to Start is returned as a local value until a sentence brings a remote one.
    EXPECT_FLOAT_EQ(25.0f, s.value);
    EXPECT_FALSE(s.fromRemote);
    EXPECT_EQ(1, saves);
    TMemIniFile reread(dir.File("LastSelectedPreset.ini"));
    // Reading a fresh INI shows that SaveSettings wrote choice 0 to disk.
    EXPECT_EQ(0, reread.ReadInteger("GPS", "SelectedGPS", -1));
}

TEST_F(GpsSourceTest, GenericReceiverThatDoesNotOpen)
{
    // No port was added, so opening fails and Start reports the receiver as unavailable.
    const TGpsStartResult r = gps->Start(std::nullopt);
    EXPECT_EQ(nullptr, gps->Link());
    EXPECT_FALSE(r.connected);
    EXPECT_TRUE(r.gpsNotAvailable);
    EXPECT_EQ("Generic GPS Port Not Connecting", r.runPageGpsText);
    EXPECT_EQ("Generic NMEA Port did not open", r.statusText);
    EXPECT_EQ(0x20, r.capabilityMask);
    EXPECT_EQ(1, saves) << "the choice is stored all the same";
}

TEST_F(GpsSourceTest, AStartThatFailedIsDueAgainEveryRetryIntervalUntilAPortOpens)
{
    // The retry timer only runs after a start that left no link.
    EXPECT_FALSE(gps->RetryDue()) << "nothing was started";
    gps->Start(std::nullopt);
    ASSERT_EQ(nullptr, gps->Link());
    EXPECT_FALSE(gps->RetryDue());
    // At kRetryIntervalMs - 1 ms after the failed start a retry is not yet due; at
    // kRetryIntervalMs + 1 it is.
    source.AdvanceMs(TGpsSource::kRetryIntervalMs - 1);
    EXPECT_FALSE(gps->RetryDue());
    source.AdvanceMs(2);
    EXPECT_TRUE(gps->RetryDue());

    // Still no port: due again one interval after this start.
    gps->Start(std::nullopt);
    EXPECT_FALSE(gps->RetryDue());
    source.AdvanceMs(TGpsSource::kRetryIntervalMs + 1);
    EXPECT_TRUE(gps->RetryDue());
    EXPECT_EQ(1, saves) << "the unchanged choice is not written again";

    // With no port name set, the generic receiver opens port 0, which this adds.
    serial.AddPort(0);
    EXPECT_TRUE(gps->Start(std::nullopt).connected);
    source.AdvanceMs(10 * TGpsSource::kRetryIntervalMs);
    EXPECT_FALSE(gps->RetryDue()) << "the link is up";
}

TEST_F(GpsSourceTest, ClosingTheGpsStopsTheRetries)
{
    gps->Start(std::nullopt);
    gps->Close();
    source.AdvanceMs(2 * TGpsSource::kRetryIntervalMs);
    EXPECT_FALSE(gps->RetryDue());
}

TEST_F(GpsSourceTest, GuidanceSystemsAlwaysUseCom1)
{
    const char* texts[] = {"AgNav GPS Selected", "Pelorin GPS Selected", "Satloc GPS Selected",
                           "Tracmap GPS Selected"};
    // The configured COM4 must be ignored, so only port 0 is added.
    settings->WriteString("GPS", "GPSPort", "COM4");
    serial.AddPort(0);
    // Choices 1 to 4 each select a guidance system at 38400 baud on port 0 and store the choice in
    // the settings.
    for (int i = 1; i <= 4; ++i) {
        gps->SetSelectedGPS(i);
        const TGpsStartResult r = gps->Start(std::nullopt);
        ASSERT_TRUE(r.connected) << i;
        EXPECT_EQ(texts[i - 1], r.statusText);
        EXPECT_EQ(0x38, r.capabilityMask);
        EXPECT_TRUE(serial.IsOpen(0));
        EXPECT_TRUE(gps->Link()->GuidanceSelected());
        EXPECT_FALSE(gps->Link()->ReceiverSetupRequested());
        EXPECT_EQ(38400, gps->Link()->BaudRate());
        EXPECT_EQ(i, settings->ReadInteger("GPS", "SelectedGPS", -1));
    }
    // After four starts only one port is open, since each start frees the previous link.
    EXPECT_EQ(1, serial.OpenCount()) << "each start frees the previous link first";
}

TEST_F(GpsSourceTest, FallsBackToTheFixedSpeedAfterThreeSeconds)
{
    serial.AddPort(0);
    gps->Start(30.0f);
    // The VTG sentence carries 036.0 km/h, which the link reports as 10 m/s from the remote
    // source.
    serial.Feed(0, "$GPVTG,054.7,T,034.4,M,005.5,N,036.0,K*4E\r\n");
    EXPECT_TRUE(gps->PollIfDue());
    EXPECT_TRUE(gps->Link()->GetSpeed().fromRemote);
    EXPECT_FLOAT_EQ(10.0f, gps->Link()->GetSpeed().value);
    // 3100 ms is past the 3000 ms remote timeout, so the speed falls back to the 30.0 passed to
    // Start.
    source.AdvanceMs(3100);
    EXPECT_FALSE(gps->Link()->GetSpeed().fromRemote);
    EXPECT_FLOAT_EQ(30.0f, gps->Link()->GetSpeed().value);
    for (int ch : {gchSpeed, gchAppRate, gchSwathWidth})
        EXPECT_EQ(3000, gps->Link()->Channels().RemoteTimeoutMs(ch));
}

TEST_F(GpsSourceTest, PollIfDueKeepsTheHundredMillisecondInterval)
{
    serial.AddPort(0);
    // Without a link there is nothing to poll and the call returns false.
    EXPECT_FALSE(gps->PollIfDue()) << "no link";
    gps->Start(std::nullopt);
    serial.Feed(0, "abc");
    EXPECT_TRUE(gps->PollIfDue());
    serial.Feed(0, "def");
    // 99 ms after the last poll it is not due; at 101 ms it is, so the interval is 100 ms.
    source.AdvanceMs(99);
    EXPECT_FALSE(gps->PollIfDue());
    source.AdvanceMs(2);
    EXPECT_TRUE(gps->PollIfDue());
}

TEST_F(GpsSourceTest, AReceiverUnpluggedFreesTheLinkAndIsOpenedAgainEveryRetryInterval)
{
    serial.AddPort(0);
    ASSERT_TRUE(gps->Start(std::nullopt).connected);
    serial.Feed(0, "abc");
    EXPECT_TRUE(gps->PollIfDue());
    ASSERT_NE(nullptr, gps->Link()) << "a port that is there stays open";

    serial.RemovePort(0);
    // The first poll after the interval finds the port gone, frees the link, closes the port and
    // logs the loss.
    source.AdvanceMs(TGpsSource::kPollIntervalMs + 1);
    EXPECT_FALSE(gps->PollIfDue());
    EXPECT_EQ(nullptr, gps->Link()) << "the speed must not come from a dead port";
    EXPECT_FALSE(serial.IsOpen(0));
    ASSERT_FALSE(logged.empty());
    EXPECT_EQ("GPS port COM1 lost: it is opened again every 5 s", logged.back());
    // The retry timer starts at the loss, so no retry is due at once.
    EXPECT_FALSE(gps->RetryDue());

    // Plugged in again: the next retry opens it.
    serial.AddPort(0);
    source.AdvanceMs(TGpsSource::kRetryIntervalMs + 1);
    ASSERT_TRUE(gps->RetryDue());
    EXPECT_TRUE(gps->Start(std::nullopt).connected);
    EXPECT_FALSE(gps->RetryDue());
}

TEST_F(GpsSourceTest, CloseFreesTheLinkAndThePort)
{
    serial.AddPort(0);
    gps->Start(std::nullopt);
    gps->Close();
    EXPECT_EQ(nullptr, gps->Link());
    EXPECT_FALSE(serial.IsOpen(0));
    // A second Close, with the flag, on a source that has no link must simply return.
    gps->Close(true);
}

TEST_F(GpsSourceTest, RemoteEventsReachEveryNewLink)
{
    serial.AddPort(0);
    std::vector<float> swaths;
    // The handler is set on the source before any start, so each link it creates gets it.
    gps->OnRemoteSwathWidth = [&](TPeloCom&, float v) { swaths.push_back(v); };
    gps->SetSelectedGPS(2);
    gps->Start(std::nullopt);
    // Starting twice replaces the link; exactly one value arrives, so the handler is attached to
    // the live link only once.
    gps->Start(std::nullopt);
    serial.Feed(0, "$ORV,1,0,21,120.50,-18.0,45.2,0.000*74\r\n");
    gps->PollIfDue();
    EXPECT_EQ(std::vector<float>{18.0f}, swaths);
}

TEST_F(GpsSourceTest, StoredChoiceOutsideTheTableIsTheGenericReceiver)
{
    // The table has 5 entries, so 9 is out of range and the new source falls back to choice 0.
    settings->WriteInteger("GPS", "SelectedGPS", 9);
    Make();
    EXPECT_EQ(0, gps->SelectedGPS());
    settings->WriteInteger("GPS", "SelectedGPS", 3);
    // Reload reads the settings again without building a new source.
    gps->Reload();
    EXPECT_EQ(3, gps->SelectedGPS());
    EXPECT_EQ("COM1", gps->GpsPortName());
}

TEST_F(GpsSourceTest, FailedSaveIsLoggedAndTheLinkStillStarts)
{
    serial.AddPort(0);
    // The save throws the error a read-only medium raises; Start must catch it, log the message
    // and still connect.
    gps->SaveSettings = [] { throw EIniWriteError("read-only medium"); };
    const TGpsStartResult r = gps->Start(std::nullopt);
    EXPECT_TRUE(r.connected);
    ASSERT_EQ(1u, logged.size());
    EXPECT_EQ("GPS settings not saved: read-only medium", logged[0]);
    // The choice stays in the in-memory settings even though the file was not written.
    EXPECT_EQ(0, settings->ReadInteger("GPS", "SelectedGPS", -1)) << "kept in the cache";
}

TEST_F(GpsSourceTest, GpsPortNameIsWrittenOnChange)
{
    gps->SetGpsPortName("COM2");
    EXPECT_EQ(1, saves);
    // Setting the same name again does not save, so only a change is written.
    gps->SetGpsPortName("COM2");
    EXPECT_EQ(1, saves);
    EXPECT_EQ("COM2", gps->GpsPortName());
}

} // namespace
} // namespace orv
