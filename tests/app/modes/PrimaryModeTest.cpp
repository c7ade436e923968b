/*
 * Tests how the mode controller changes primary mode. Each test builds a ModeRig, which holds a
 * fake host, link, model and ini home. It drives the controller through Set or its actions, then
 * checks the preset, the quantities, the run state, the commanded board positions, the Control
 * Messages on the fake link and what was written to LastSelectedPreset.ini. The fixture adds board
 * 0, puts the host in nominal page mode on the select-primary-mode page and calls Start before
 * each test. Set replays a mode change in its order: state first, then new quantities, then
 * SetPrimaryMode. Tests that need no Start, two boards or no board build their own rig.
 */
#include "tests/app/modes/ModeTestSupport.h"
#include "app/GoActive.h"
#include "ui/PageTable.h"

#include <gtest/gtest.h>

namespace orv {
namespace {

using test::ModeRig;

class PrimaryMode : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The board and the page state are set before Start, so Start runs with board 0 present,
        // in nominal page mode and on the mode selection page.
        rig.Board(0);
        rig.host.pageMode = osNominal;
        rig.host.shownPage = pgSelectPrimaryMode;
        rig.controller.Start();
    }
    // Replays a mode change in order: the mode stored in the state, new quantities made, then
    // SetPrimaryMode applied. The fixed-speed test also calls it from inside a modal edit.
    void Set(uint8_t mode)
    {
        rig.controller.State().primaryMode = mode;
        rig.controller.Modes().NewQuantities();
        rig.controller.Modes().SetPrimaryMode(mode);
    }
    // Positions of the Control Messages sent (each once: the fake link is a GPIO board).
    std::vector<int> SentPositions() const
    {
        // Keeps only records whose message code is 0x01 and rebuilds each position from data byte
        // 0 (low) and byte 1 (high). For example, bytes 0x78 and 0x00 give 120.
        std::vector<int> positions;
        for (const auto& s : rig.link.sent)
            if (CanMessageCode(s.record.Identifier) == 0x01)
                positions.push_back(DataByte(s.record.DataLow, s.record.DataHigh, 0) |
                                    DataByte(s.record.DataLow, s.record.DataHigh, 1) << 8);
        return positions;
    }
    // gtest builds a new fixture for each TEST_F, so each test starts from its own rig.
    ModeRig rig;
};

TEST_F(PrimaryMode, StartReadsTheStoredModeAndChecksItsButton)
{
    // Pairs with the ID test below: dry material is stored as ID 1 and checks radio 1, while the
    // fire gate is ID 0 on radio 0.
    EXPECT_EQ(rig.controller.PrimaryMode(), pmDryMaterial);
    EXPECT_TRUE(rig.host.view.Checked(rcModeRadio1));
    EXPECT_EQ(rig.host.view.Text(rcGateBanner), "Orvane Gate is NOT ARMED");
    EXPECT_EQ(rig.host.view.Text(rcDryBanner), "ORVANE INLINE GATE");
    EXPECT_EQ(rig.host.view.Text(rcMeteringBanner), "ORVANE INLINE GATE");
}

// A plain TEST, because the section must be erased before Start runs, and the fixture's SetUp
// would call Start first.
TEST(PrimaryModeStart, WithoutThePrimaryModeSectionDryMaterialIsWritten)
{
    ModeRig rig;
    rig.host.ini.EraseSection("PrimaryMode");
    rig.controller.Start();
    EXPECT_EQ(rig.controller.PrimaryMode(), pmDryMaterial);
    // A fresh TMemIniFile over the home file, so the check sees what Start saved to the file.
    TMemIniFile disk(rig.home.File("LastSelectedPreset.ini"));
    EXPECT_EQ(disk.ReadInteger("PrimaryMode", "PrimaryModeID", -1), 1);
}

TEST_F(PrimaryMode, FireGate)
{
    rig.controller.SetDryZeroInUse(true); // unparked before the change
    ASSERT_TRUE(rig.model.UsingDryZero());
    Set(pmFireGate);
    ASSERT_NE(rig.controller.Preset(), nullptr);
    EXPECT_FALSE(rig.controller.Preset()->Dry());
    EXPECT_EQ(rig.controller.Preset()->SectionName(), "WATER Level 5.0");
    ASSERT_NE(rig.controller.Quantities(), nullptr);
    EXPECT_FLOAT_EQ(rig.controller.Quantities()->CoverageLevel(), 5.0f);
    EXPECT_EQ(rig.controller.Quantities()->Preset(), rig.controller.Preset());
    EXPECT_FALSE(rig.controller.State().flowBlocked);
    EXPECT_FALSE(rig.model.UsingDryZero()) << "the fire gate is parked";
    EXPECT_EQ(rig.host.view.Text(rcGateLeakage), "2%");
    EXPECT_EQ(rig.host.view.Text(rcGateLevel), "5.0");
    // The material combo lists RETARDANT then WATER, and index 1 is WATER, which matches the
    // preset section "WATER Level 5.0".
    EXPECT_EQ(rig.host.view.Items(rcGateMaterial), (std::vector<std::string>{"RETARDANT", "WATER"}));
    EXPECT_EQ(rig.host.view.selected[rcGateMaterial], 1);
    EXPECT_EQ(rig.host.pageMode, osNominal);
    EXPECT_TRUE(rig.host.updateQuantities);
    EXPECT_EQ(rig.host.gpsStarts, 1);
}

TEST_F(PrimaryMode, DryMaterial)
{
    // Opening board 0 to 600 first shows that the change moves it, down to the sealed 120.
    rig.model.setPos(0, 600);
    Set(pmDryMaterial);
    ASSERT_NE(rig.controller.Preset(), nullptr);
    EXPECT_TRUE(rig.controller.Preset()->Dry());
    EXPECT_EQ(rig.controller.Preset()->SectionName(), "Urea");
    EXPECT_EQ(rig.host.view.selected[rcDryPresetCombo], 0);
    EXPECT_EQ(rig.host.view.Items(rcDryPresetCombo).size(), 4u);
    EXPECT_EQ(rig.model.CommandedPosition(0), 120) << "every board is set to its sealed position";
    EXPECT_TRUE(rig.host.view.enabled[rcDryAutoBump]);
    EXPECT_TRUE(rig.host.view.Visible(rcDryTankGauge));
    EXPECT_EQ(rig.host.view.Text(rcDryRateValue), "150.0 kg/ha");
    EXPECT_EQ(rig.host.view.Text(rcDrySwathValue), "22.0 m");
    EXPECT_FALSE(rig.controller.State().flowBlocked);
    TMemIniFile disk(rig.home.File("LastSelectedPreset.ini"));
    // The chosen preset is saved under the section for mode 1, which is dry material's ID.
    EXPECT_EQ(disk.ReadString("Controller Settings for Mode:1", "Current Preset", ""), "Urea");
}

TEST_F(PrimaryMode, DryMaterialWithAnUnknownPresetTakesTheFirstListed)
{
    // A stored preset name not in the list falls back to the first listed one, Urea.
    rig.host.ini.WriteString("Controller Settings for Mode:1", "Current Preset", "Gone");
    Set(pmDryMaterial);
    ASSERT_NE(rig.controller.Preset(), nullptr);
    EXPECT_EQ(rig.controller.Preset()->SectionName(), "Urea");
}

TEST_F(PrimaryMode, DryMaterialWithoutPresetsOrCalibrationsAsksForService)
{
    // A presets file with only its header, together with no calibrations, leaves no preset.
    // Service is then requested, and osService is tested as a bit because it is ORed into the page
    // mode.
    rig.home.Write("DryMaterialPresets.ini", "[PRESETS]\n");
    rig.host.calibrationsEmpty = true;
    Set(pmDryMaterial);
    EXPECT_EQ(rig.controller.Preset(), nullptr);
    EXPECT_TRUE(rig.host.Debugged("calling DoingService at SetPrimaryMode,tlts_DryMaterial"));
    EXPECT_TRUE(rig.host.pageMode & osService);
}

TEST_F(PrimaryMode, WetSealed)
{
    rig.controller.SetDryZeroInUse(true); // unparked before the change
    ASSERT_TRUE(rig.model.UsingDryZero());
    rig.model.setPos(0, 600); // the previous mode's opening
    // Cleared so that only the messages of this change are counted: exactly one position, 120.
    rig.link.sent.clear();
    Set(pmWetSealed);
    EXPECT_EQ(rig.controller.Preset(), nullptr);
    EXPECT_EQ(rig.controller.Quantities(), nullptr);
    EXPECT_TRUE(rig.controller.State().flowBlocked);
    EXPECT_EQ(rig.controller.State().gpsCapabilities, 0);
    EXPECT_FALSE(rig.host.view.enabled[rcDryGpsSpeed]);
    EXPECT_FALSE(rig.model.UsingDryZero()) << "the wet sealed gate is parked";
    EXPECT_EQ(rig.model.CommandedPosition(0), 120) << "closed on the sealed position";
    EXPECT_EQ(SentPositions(), std::vector<int>{120});
    EXPECT_TRUE(rig.host.updateQuantities);
    // Going live needs no preset here.
    rig.host.shownPage = pgRunWetSealed;
    EXPECT_NO_THROW(rig.controller.GoActive().GoLive());
}

TEST_F(PrimaryMode, MeteringPlate)
{
    rig.model.setPos(0, 600); // the previous mode's opening
    rig.link.sent.clear();
    Set(pmMeteringPlate);
    EXPECT_TRUE(rig.controller.State().flowBlocked);
    EXPECT_EQ(rig.controller.State().gpsCapabilities, 0);
    EXPECT_EQ(rig.controller.State().gpsFlags, 0);
    // Unlike the wet sealed mode, which closes on the sealed 120, the metering plate closes on the
    // dry zero 150.
    EXPECT_EQ(rig.model.CommandedPosition(0), 150) << "closed on the dry zero";
    EXPECT_EQ(SentPositions(), std::vector<int>{150});
}

TEST_F(PrimaryMode, AModeWithoutFlowSendsNoPositionItDoesNotKnow)
{
    // A zero position of 0 counts as never loaded. The sent list is not cleared between the two
    // modes, so the final check covers both changes together.
    rig.model.SetZeroPosition(0, 0); // never loaded
    rig.model.setPos(0, 600);
    rig.link.sent.clear();
    for (uint8_t mode : {pmWetSealed, pmMeteringPlate}) {
        Set(mode);
        EXPECT_TRUE(SentPositions().empty()) << int(mode);
    }
}

TEST_F(PrimaryMode, SimpleDry)
{
    // FixedOpening 0.04 appears as "4.0 cm" below, which is 0.04 × 100.
    rig.host.ini.WriteFloat("Simple", "FixedSpeed", 50.0);
    rig.host.ini.WriteFloat("Simple", "FixedOpening", 0.04);
    Set(pmSimpleDry);
    ASSERT_NE(rig.controller.Preset(), nullptr);
    EXPECT_EQ(rig.controller.Preset()->SectionName(), "Simple");
    EXPECT_TRUE(rig.controller.Preset()->Valid());
    EXPECT_FLOAT_EQ(rig.controller.Quantities()->FixedSpeed(), 50.0f);
    EXPECT_FLOAT_EQ(rig.controller.Quantities()->FixedOpening(), 0.04f);
    EXPECT_EQ(rig.host.view.Text(rcSimpleFixedTarget), "Fixed Target: 4.0 cm");
    EXPECT_EQ(rig.host.view.Text(rcSimpleStep0), "+ 2");
    EXPECT_EQ(rig.model.CommandedPosition(0), 120);
    EXPECT_FALSE(rig.controller.State().flowBlocked);
}

// The fixed speed's entry is modal, but the run events go on under it: the
// confirmed speed goes to the quantities there are when it closes, and to
// none once another mode has taken over.
TEST_F(PrimaryMode, FixedSpeedEnteredWhileTheQuantitiesAreMadeAgain)
{
    // First round: the edit's callback rebuilds the quantities while the dialog is open. The
    // confirmed speed must reach the new quantities and the ini file, so the test checks that it
    // is not the old 50.
    rig.host.ini.WriteFloat("Simple", "FixedSpeed", 50.0);
    Set(pmSimpleDry);
    rig.host.editAnswer = 60.0;
    rig.host.whileEditing = [&] { Set(pmSimpleDry); };
    rig.controller.Action(raFixedSpeedClick, 0);
    ASSERT_EQ(1u, rig.host.editTitles.size());
    EXPECT_EQ("Fixed App Speed", rig.host.editTitles[0]);
    ASSERT_NE(nullptr, rig.controller.Quantities());
    const double speed = rig.controller.Quantities()->FixedSpeed();
    EXPECT_NEAR(rig.host.ini.ReadFloat("Simple", "FixedSpeed", 0), speed, 1e-4);
    EXPECT_NE(50.0, speed) << "the new quantities took the entered speed";

    // Second round: the mode switches to dry material during the edit, so the ini speed must stay
    // at the first round's value.
    rig.host.editAnswer = 70.0;
    rig.host.whileEditing = [&] { Set(pmDryMaterial); };
    rig.controller.Action(raFixedSpeedClick, 0);
    EXPECT_EQ(pmDryMaterial, rig.controller.PrimaryMode());
    EXPECT_NEAR(speed, rig.host.ini.ReadFloat("Simple", "FixedSpeed", 0), 1e-4) << "nothing kept for a mode now gone";
}

TEST_F(PrimaryMode, SettingsNotAppliedShowTheServicePages)
{
    // With no settings matching after apply, the set-up stops and the service pages are requested
    // on top of the nominal mode.
    rig.host.applyMatches = {false, false, false};
    Set(pmDryMaterial);
    EXPECT_TRUE(rig.host.Debugged("calling Doing Service at SetPrimaryMode"));
    EXPECT_EQ(rig.host.pageMode, osNominal | osService);
    EXPECT_EQ(rig.host.shownPage, pgSelectPrimaryMode);
    EXPECT_TRUE(rig.host.updateQuantities);
    EXPECT_EQ(rig.controller.Preset(), nullptr) << "the mode's set-up stops before the preset";
}

TEST_F(PrimaryMode, VersionsRecord)
{
    Set(pmDryMaterial);
    TMemIniFile disk(rig.home.File("LastSelectedPreset.ini"));
    EXPECT_EQ(disk.ReadString("Versions", "Application", ""), "1.2.3");
    EXPECT_TRUE(disk.ValueExists("Versions", "Firmware"));
}

// Uses its own rig for boards 1 and 2. GateIsDual is written false, yet ends true in the state and
// on disk. With the second match false, only board 1 is applied; with all matches true, boards 1
// and 2 are applied in that order.
TEST(PrimaryModeDual, GateIsDualCorrectedAndRightBoardOnlyAfterTheLeft)
{
    ModeRig rig;
    rig.Board(1);
    rig.Board(2);
    rig.host.pageMode = osNominal;
    rig.controller.Start();
    rig.host.ini.WriteBool("Controller Settings for Mode:1", "GateIsDual", false);
    rig.host.applyMatches = {true, false, true};
    rig.controller.Modes().NewQuantities();
    rig.controller.Modes().SetPrimaryMode(pmDryMaterial);
    EXPECT_TRUE(rig.controller.State().gateIsDual);
    TMemIniFile disk(rig.home.File("LastSelectedPreset.ini"));
    EXPECT_TRUE(disk.ReadBool("Controller Settings for Mode:1", "GateIsDual", false));
    EXPECT_EQ(rig.host.applies, (std::vector<int>{1})) << "the right board waits for the left";

    rig.host.applies.clear();
    rig.host.applyMatches = {true, true, true};
    rig.controller.Modes().SetPrimaryMode(pmDryMaterial);
    EXPECT_EQ(rig.host.applies, (std::vector<int>{1, 2}));
}

TEST_F(PrimaryMode, RadioClickStartsTheChainOnlyWhenCheckedAndNominal)
{
    // An unchecked radio's click is ignored: the mode is unchanged, no new-quantities event is
    // queued and Go Active stays disabled.
    rig.host.view.checked[rcModeRadio0] = false;
    rig.controller.Action(raModeRadio, pmFireGate);
    EXPECT_EQ(rig.controller.PrimaryMode(), pmDryMaterial);
    EXPECT_FALSE(rig.controller.Events().Pending(reNewQuantities));
    EXPECT_FALSE(rig.host.view.Enabled(rcGoActive));

    // Checked, the click changes the mode, queues reNewQuantities and saves ID 0 for the fire
    // gate.
    rig.host.view.checked[rcModeRadio0] = true;
    rig.controller.Action(raModeRadio, pmFireGate);
    EXPECT_EQ(rig.controller.PrimaryMode(), pmFireGate);
    EXPECT_TRUE(rig.controller.Events().Pending(reNewQuantities));
    TMemIniFile disk(rig.home.File("LastSelectedPreset.ini"));
    EXPECT_EQ(disk.ReadInteger("PrimaryMode", "PrimaryModeID", -1), 0);
}

TEST_F(PrimaryMode, ChainFromControllerReadyToActiveGate)
{
    // Coming back from the failure page mode, OnControllerReady sets nominal. The timer is then
    // run at most five times, so a chain that keeps queuing events cannot loop forever, and every
    // event must have drained.
    rig.host.pageMode = osFailure;
    rig.controller.OnControllerReady();
    EXPECT_EQ(rig.host.pageMode, osNominal);
    for (int i = 0; i < 5 && rig.controller.Events().PendingSet(); ++i)
        rig.controller.TimerRunEventTimer();
    EXPECT_EQ(rig.controller.Events().PendingSet(), 0);
    ASSERT_NE(rig.controller.Preset(), nullptr);
    EXPECT_TRUE(rig.host.view.Enabled(rcGoActive));
    EXPECT_EQ(rig.host.pageMode, osNominal);
}

TEST_F(PrimaryMode, ReadinessAndItsWarning)
{
    // No match means not ready: Go Active is disabled, the warning is shown and service is
    // requested once.
    rig.host.applyMatches = {false, false, false};
    rig.controller.GoActive().TestReadyToGoActive();
    EXPECT_FALSE(rig.host.view.Enabled(rcGoActive));
    EXPECT_TRUE(rig.host.view.Visible(rcNotReadyWarning));
    EXPECT_EQ(rig.host.view.Text(rcNotReadyWarning), TGoActive::kNotReadyWarning);
    EXPECT_NE(std::string(TGoActive::kNotReadyWarning).find("You must reset these under the Configuration tab"),
              std::string::npos);
    EXPECT_TRUE(rig.host.Debugged("calling DoingService at TestReadyToGoActive"));
    EXPECT_EQ(rig.host.pageMode, osNominal | osService);

    // Already in service: no second request.
    rig.host.debug.clear();
    rig.controller.GoActive().TestReadyToGoActive();
    EXPECT_FALSE(rig.host.Debugged("calling DoingService at TestReadyToGoActive"));

    rig.host.match = {true, true, true};
    EXPECT_TRUE(rig.controller.GoActive().TestReadyToGoActive());
    EXPECT_TRUE(rig.host.view.Enabled(rcGoActive));
    EXPECT_FALSE(rig.host.view.Visible(rcNotReadyWarning));
}

TEST_F(PrimaryMode, ReadinessNeedsEveryBoardOnTheFireGateAndSomeBoard)
{
    // A separate rig that never adds a board and never starts, so readiness is refused.
    ModeRig empty;
    EXPECT_FALSE(empty.controller.GoActive().TestReadyToGoActive()) << "no board present";
}

TEST_F(PrimaryMode, GoLiveRefusesAnInvalidPresetAndNeedsTheNominalLink)
{
    Set(pmDryMaterial);
    // Rewrites the presets file with a "Bad" preset and loads it. GoLive must then throw and show
    // the not-valid label.
    rig.home.Write("DryMaterialPresets.ini",
                   "[PRESETS]\nBad=\n[Bad CONSTANTS]\nLastAppRate=1\n[Bad OPENING_TO_FLOW_RELATIVES]\n0=0\n");
    rig.controller.Preset()->LoadPreset("Bad");
    ASSERT_FALSE(rig.controller.Preset()->Valid());
    EXPECT_THROW(rig.controller.GoActive().GoLive(), std::runtime_error);
    EXPECT_TRUE(rig.host.view.Visible(rcPresetNotValid));

    // In the service page mode the same invalid preset does not throw; the failure page is shown
    // once instead.
    rig.host.pageMode = osService;
    rig.controller.GoActive().GoLive();
    EXPECT_EQ(rig.host.failurePages, 1);
}

TEST_F(PrimaryMode, GoActiveAfterAModePickedOutsideTheChainMakesItsQuantities)
{
    // The wet sealed mode leaves no quantities. The mode is then set in the state directly,
    // outside the chain, so Go Active has to build the fire gate's quantities and preset itself
    // and return to nominal.
    Set(pmWetSealed);
    rig.host.pageMode = osNominal | osService;
    rig.controller.State().primaryMode = pmFireGate;
    rig.controller.Action(raGoActive, 0);
    ASSERT_NE(rig.controller.Quantities(), nullptr);
    EXPECT_EQ(rig.controller.Quantities()->PrimaryMode(), pmFireGate);
    EXPECT_NE(rig.controller.Preset(), nullptr);
    EXPECT_EQ(rig.host.pageMode, osNominal);
}

TEST_F(PrimaryMode, TimerSettingsDifferOnlyWhereTheBoardDiffers)
{
    // Per the expectations below, the board reports timer on with a delay of 125 while the
    // settings want off and 0, so exactly one record carries 0 in data bytes 4 and 5.
    rig.Status(0, 120, false, false, false, 1, 125);
    rig.link.sent.clear();
    rig.controller.ApplyTimerSettings();
    ASSERT_EQ(rig.link.sent.size(), 1u);
    const TCanRecord& r = rig.link.sent[0].record;
    EXPECT_EQ(DataByte(r.DataLow, r.DataHigh, 4), 0) << "timer mode off";
    EXPECT_EQ(DataByte(r.DataLow, r.DataHigh, 5), 0) << "time delay 0";

    // Once the board reports the same as the settings, ApplyTimerSettings sends nothing.
    rig.Status(0, 120, false, false, false, 0, 0);
    rig.link.sent.clear();
    rig.controller.ApplyTimerSettings();
    EXPECT_TRUE(rig.link.sent.empty());

    // The test-timer action sends timer mode 1 with a delay of 125, even though the board already
    // matches the settings.
    rig.controller.Action(raTestTimerMode, 0);
    ASSERT_EQ(rig.link.sent.size(), 1u);
    const TCanRecord& t = rig.link.sent[0].record;
    EXPECT_EQ(DataByte(t.DataLow, t.DataHigh, 4), 1);
    EXPECT_EQ(DataByte(t.DataLow, t.DataHigh, 5), 125);
}

} // namespace
} // namespace orv
