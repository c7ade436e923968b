// The aircraft identifier and the loader's scale in the real window against
// orvane-sim: "Save Aircraft ID" on the "LoadRite" page, the "AC: " labels,
// and a scale on its own port whose record becomes a fill the pilot saves.
#include "app/ModeController.h"
#include "app/pages/LoadRitePage.h"
#include "control/CalculatedQuantities.h"
#include "store/IniFile.h"
#include "tests/app/pages/WindowPageSupport.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabBar>

namespace orv {
namespace {

using test::Click;
using test::Find;

// The simulator gets this number as its --scale-port; the window finds the same scale under the
// port name "Com6", which Start stores and the port list offers.
constexpr int kScalePort = 5; // COM6

std::vector<std::string> DryWithScale()
{
    // The two --run commands arm board 0 and put it under CAN control before the window connects,
    // so the dry run page can be reached.
    return {"--link", "usbcan", "--port", "2", "--status-rate", "10", "--scale-port", std::to_string(kScalePort),
            "--run", "board 0 armed on", "--run", "board 0 cancontrol on"};
}

// The settings file as it is on disk now.
std::string StoredId(test::WindowWithSim& w)
{
    TMemIniFile ini(w.Home().File("LastSelectedPreset.ini"));
    return ini.ReadString("Vehicle", "AircraftID", "<none>");
}

// From the dry run page to the "LoadRite" tab of the service pages.
void OpenLoadRitePage(test::WindowWithSim& w)
{
    TFormCanComport& form = w.Form();
    // The settings button leads to the primary-mode page first; the LoadRite tab is clicked only
    // once that page is current, within 10 s.
    Click(form, "bsButtonChangeSystemSettingsRunDry");
    ASSERT_TRUE(w.ServeUntil([&] { return form.PageControl()->currentIndex() == pgSelectPrimaryMode; }, 10000));
    QTabBar* bar = form.PageControl()->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(pgLoadRite).center());
    // An ASSERT in this void helper returns only from the helper, so callers wrap it in
    // ASSERT_NO_FATAL_FAILURE to stop the test as well.
    ASSERT_EQ(pgLoadRite, form.PageControl()->currentIndex());
}

std::string Logs(test::WindowWithSim& w)
{
    std::string text;
    // The four logs are joined in this fixed order; the result is printed when a wait fails and
    // searched for the port failure message.
    for (const char* f : {"Log.txt", "MsgVEDO.txt", "SerialDirect.txt", "MsgUSBtoCAN.txt"})
        text += w.Home().Read(f);
    return text;
}

// The "[Vehicle]" section as the file holds it.
std::string VehicleSection(test::WindowWithSim& w)
{
    const std::string text = w.Home().Read("LastSelectedPreset.ini");
    const size_t at = text.find("[Vehicle]");
    // An empty result means the file has no Vehicle section, which the test that saves "Unknown"
    // asserts against.
    if (at == std::string::npos)
        return {};
    // The section ends at the next '[' after its header; when there is none, find gives npos and
    // substr takes the rest of the file.
    return text.substr(at, text.find('[', at + 1) - at);
}

std::string Labels(TFormCanComport& form)
{
    // Joining the three labels with '|' lets one comparison cover the select-mode, dry run and
    // gate run pages.
    return Find<QLabel>(form, "LabelAircraftSelectMode")->text().toStdString() + "|"
        + Find<QLabel>(form, "LabelAircraftRunDry")->text().toStdString() + "|"
        + Find<QLabel>(form, "LabelAircraftRunGate")->text().toStdString();
}

TEST(AircraftIdWindow, SavedOnceAtOnceAndShownOnThePages)
{
    test::WindowWithSim w(DryWithScale(), pmDryMaterial);
    ASSERT_TRUE(w.Ready()) << w.Why();
    TFormCanComport& form = w.Open();
    ASSERT_TRUE(test::ReachPage(w, pgRunDryMaterial));
    EXPECT_EQ("AC: Unknown|AC: Unknown|AC: Unknown", Labels(form));
    ASSERT_NO_FATAL_FAILURE(OpenLoadRitePage(w));
    auto* edit = Find<QLineEdit>(form, "bsEditAircraftID");
    auto* save = Find<QPushButton>(form, "bsButtonSaveAircraftID");
    auto* port = Find<QComboBox>(form, "bsComboBoxLoadRitePort");
    EXPECT_TRUE(edit->isEnabled());
    EXPECT_TRUE(save->isEnabled());
    EXPECT_TRUE(Find<QLabel>(form, "LabelLoadRiteInstructions")->isVisible());
    // With no aircraft name yet, the scale port stays disabled.
    EXPECT_FALSE(port->isEnabled()) << "no scale before the aircraft has a name";

    // What the settings file cannot hold is refused.
    for (const char* bad : {"AB[1]", "AB=1", "  ", "A]B"}) {
        // Each refused text must leave the stored ID at "Unknown", keep Save enabled and put a
        // message on the status label.
        edit->setText(QString::fromUtf8(bad));
        Click(form, "bsButtonSaveAircraftID");
        EXPECT_EQ("Unknown", StoredId(w)) << bad;
        EXPECT_TRUE(save->isEnabled()) << bad;
        EXPECT_FALSE(Find<QLabel>(form, "LabelLoadRiteStatus")->text().isEmpty()) << bad;
    }
    // A line break in the ID is refused as well.
    edit->setText(QStringLiteral("AB\nC"));
    Click(form, "bsButtonSaveAircraftID");
    EXPECT_EQ("Unknown", StoredId(w));

    // After an accepted ID, the edit and Save are disabled and the port opens up. The new name
    // also becomes a source in the LoadRite list.
    edit->setText(QStringLiteral("AB123"));
    Click(form, "bsButtonSaveAircraftID");
    // On disk at once: a power cut right now keeps it.
    EXPECT_EQ("AB123", StoredId(w));
    EXPECT_EQ("AC: AB123|AC: AB123|AC: AB123", Labels(form));
    EXPECT_FALSE(edit->isEnabled()) << "set once from the application";
    EXPECT_FALSE(save->isEnabled());
    EXPECT_FALSE(Find<QLabel>(form, "LabelLoadRiteInstructions")->isVisible());
    EXPECT_TRUE(Find<QListWidget>(form, "bsListBoxLoadRite1")->isVisible());
    EXPECT_TRUE(port->isEnabled());
    auto* sources = Find<QComboBox>(form, "bsComboBoxLoadRiteSource");
    EXPECT_NE(-1, sources->findText(QStringLiteral("AB123")));
}

TEST(AircraftIdWindow, UnknownNeverReachesTheFile)
{
    test::WindowWithSim w(DryWithScale(), pmDryMaterial);
    ASSERT_TRUE(w.Ready()) << w.Why();
    // The section is taken before the window opens, so the check after shutdown covers both the
    // save and the shutdown writes.
    const std::string before = VehicleSection(w);
    ASSERT_NE("", before);
    TFormCanComport& form = w.Open();
    ASSERT_TRUE(test::ReachPage(w, pgRunDryMaterial));
    ASSERT_NO_FATAL_FAILURE(OpenLoadRitePage(w));
    Find<QLineEdit>(form, "bsEditAircraftID")->setText(QStringLiteral("Unknown"));
    Click(form, "bsButtonSaveAircraftID");
    // Saving "Unknown" changes no label.
    EXPECT_EQ("AC: Unknown|AC: Unknown|AC: Unknown", Labels(form));
    form.ShutdownPath();
    // A byte-for-byte match shows that neither the save nor ShutdownPath wrote "Unknown" into the
    // Vehicle section.
    EXPECT_EQ(before, VehicleSection(w));
}

// Start must run first in each test: it builds w, and Remaining and FillFromScale dereference the
// window's quantities.
class ScaleWindow : public ::testing::Test {
protected:
    void Start(const std::string& storedPort)
    {
        w = std::make_unique<test::WindowWithSim>(DryWithScale(), pmDryMaterial);
        ASSERT_TRUE(w->Ready()) << w->Why();
        // The ID and the port go into the settings file before Open, so the window starts with an
        // aircraft named and tries the stored port at once.
        TMemIniFile ini(w->Home().File("LastSelectedPreset.ini"));
        ini.WriteString("Vehicle", "AircraftID", "AB123");
        ini.WriteString("Controller Settings for Mode:1", "LoadRitePort", storedPort);
        ini.UpdateFile();
        w->Open();
        ASSERT_TRUE(test::ReachPage(*w, pgRunDryMaterial));
        // Quantities is null until the run page has its figures; Remaining and FillFromScale
        // dereference it without a check.
        ASSERT_TRUE(w->ServeUntil([&] { return Form().Modes()->Quantities() != nullptr; }, 20000));
    }
    TFormCanComport& Form() { return w->Form(); }
    double Remaining() { return Form().Modes()->Quantities()->TankRemaining(); }
    // A record for the aircraft: the tank page opens with it, "Save as Fill" takes it.
    void FillFromScale(const std::string& weight)
    {
        // The simulator echoes the command; the exact reply shows the record was sent before the
        // wait for the tank page begins.
        ASSERT_EQ("OK scale sent AB123 " + weight, w->Sim().Command("scale send AB123 " + weight));
        ASSERT_TRUE(w->ServeUntil([&] { return Form().PageControl()->currentIndex() == pgTankLevel; }, 5000))
            << Logs(*w);
        // The weight text is parsed with stod, e.g. "1250.5" gives 1250.5, which must be the
        // tank's present full figure.
        EXPECT_EQ(std::stod(weight), Form().Modes()->Quantities()->Figures().presentFullTank);
        Click(Form(), "bsButtonSaveAsFill");
        ASSERT_EQ(pgRunDryMaterial, Form().PageControl()->currentIndex());
        // Save as Fill returns to the run page, and the remaining amount equals the scale's weight
        // within 1e-6.
        EXPECT_NEAR(std::stod(weight), Remaining(), 1e-6);
    }

    std::unique_ptr<test::WindowWithSim> w;
};

TEST_F(ScaleWindow, ARecordBecomesAFillAndThePortComesBackAfterAReplug)
{
    ASSERT_NO_FATAL_FAILURE(Start("Com6"));
    // A scale object exists only because Start stored "Com6" as the port.
    ASSERT_TRUE(Form().LoadRitePage()->Scale());
    ASSERT_TRUE(w->ServeUntil([&] { return Form().LoadRitePage()->Scale()->Open(); }, 5000)) << Logs(*w);
    // The simulator's scale status must show 9600 8N1; the whole status is printed when it does
    // not.
    EXPECT_NE(std::string::npos, w->Sim().Command("scale").find("line=9600 8N1")) << w->Sim().Command("scale");

    // The first fill uses the simulator's default line ending; the next one switches CR LF on.
    ASSERT_NO_FATAL_FAILURE(FillFromScale("1250.5"));
    // Lines ended by CR LF commit as well.
    ASSERT_EQ("OK scale crlf on", w->Sim().Command("scale crlf on"));
    ASSERT_NO_FATAL_FAILURE(FillFromScale("1400"));
    // The cable pulled and plugged again: the scale is heard again.
    ASSERT_EQ("OK scale unplugged", w->Sim().Command("scale unplug"));
    // The test does nothing between unplug and plug, so the reopening at 179 is the window's own
    // doing.
    ASSERT_TRUE(w->ServeUntil([&] { return !Form().LoadRitePage()->Scale()->Open(); }, 5000));
    ASSERT_EQ("OK scale plugged", w->Sim().Command("scale plug"));
    ASSERT_TRUE(w->ServeUntil([&] { return Form().LoadRitePage()->Scale()->Open(); }, 5000));
    ASSERT_NO_FATAL_FAILURE(FillFromScale("900"));

    // On the "LoadRite" page the lines show and the source carries its weight.
    ASSERT_NO_FATAL_FAILURE(OpenLoadRitePage(*w));
    ASSERT_EQ("OK scale sent AB123 950", w->Sim().Command("scale send AB123 950"));
    auto* list = Find<QListWidget>(Form(), "bsListBoxLoadRite1");
    // At least three lines must arrive within 5 s before any item is read.
    ASSERT_TRUE(w->ServeUntil([&] { return list->count() >= 3; }, 5000));
    EXPECT_EQ("U1 AB123", list->item(0)->text().toStdString());
    EXPECT_EQ("NW 950", list->item(1)->text().toStdString());
    EXPECT_EQ("E", list->item(2)->text().toStdString());
    // A record received while the LoadRite page is current does not switch to the tank page.
    EXPECT_EQ(pgLoadRite, Form().PageControl()->currentIndex()) << "no fill away from the run page";
    EXPECT_DOUBLE_EQ(950, Form().LoadRitePage()->SelectedWeight());
}

TEST_F(ScaleWindow, APortThatDoesNotExistIsLoggedAndForgotten)
{
    ASSERT_NO_FATAL_FAILURE(Start("None"));
    ASSERT_NO_FATAL_FAILURE(OpenLoadRitePage(*w));
    auto* port = Find<QComboBox>(Form(), "bsComboBoxLoadRitePort");
    ASSERT_TRUE(port->isEnabled());
    // Com9 must be offered in the list, but the simulator serves no scale there.
    const int com9 = port->findText(QStringLiteral("Com9"));
    ASSERT_GE(com9, 0);
    port->setCurrentIndex(com9);
    // setCurrentIndex does not emit activated, so the signal is sent by hand, as a pilot's choice
    // would send it.
    emit port->activated(com9);
    EXPECT_NE(std::string::npos, Logs(*w).find("LoadRite port Com9 failed to open"));
    // After the failed open, the combo box and the stored setting both return to "None".
    EXPECT_EQ("None", port->currentText().toStdString());
    TMemIniFile ini(w->Home().File("LastSelectedPreset.ini"));
    EXPECT_EQ("None", ini.ReadString("Controller Settings for Mode:1", "LoadRitePort", "?"));
    // The scale's own port is taken from the list and heard.
    const int com6 = port->findText(QStringLiteral("Com6"));
    port->setCurrentIndex(com6);
    emit port->activated(com6);
    // Open is checked at once, without a wait, so the port opens within the activated handler.
    EXPECT_TRUE(Form().LoadRitePage()->Scale()->Open());
    TMemIniFile again(w->Home().File("LastSelectedPreset.ini"));
    EXPECT_EQ("Com6", again.ReadString("Controller Settings for Mode:1", "LoadRitePort", "?"));
}

} // namespace
} // namespace orv
