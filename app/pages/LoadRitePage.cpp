/*
 * Runs the LoadRite scale page: the aircraft identifier, the serial port the scale is heard on,
 * and the list of weight sources. The identifier comes from the settings or the pilot's entry.
 * Once it is known, a TLoadRiteCom is made and the stored port opened; PollPort then reads it and
 * OnScaleData feeds the text to the parser. From there lines go to two list boxes, activity to the
 * host, and named weights to the sources. fFilling guards the combo handlers while the page fills
 * combos itself, and port and identifier are written to the settings and saved through the host.
 */
#include "app/pages/LoadRitePage.h"

#include "nav/GPSClock.h"
#include "store/Format.h"
#include "store/IniFile.h"
#include "store/Log.h"
#include "store/SettingsRecords.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

namespace orv {

namespace {

const char* const kSection = "Controller Settings for Mode:1";
const char* const kPortKey = "LoadRitePort";
const char* const kNone = "None";
// The port list is "None" followed by Com1 to Com9, so "None" is index 0.
constexpr int kHighestPort = 9;

QString Q(const std::string& s) { return QString::fromStdString(s); }

} // namespace

TLoadRitePage::TLoadRitePage(TPages& pages, ISerialLibrary& library, TLoadRiteHost host)
    : fPages(pages)
    , fUi(pages.loadRite)
    , fLibrary(library)
    , fHost(std::move(host))
{
    fFilling = true;
    fUi.bsComboBoxLoadRitePort->clear();
    fUi.bsComboBoxLoadRitePort->addItem(QString::fromUtf8(kNone));
    for (int n = 1; n <= kHighestPort; ++n)
        fUi.bsComboBoxLoadRitePort->addItem(QStringLiteral("Com%1").arg(n));
    fUi.bsComboBoxLoadRiteSource->clear();
    fFilling = false;
    for (QListWidget* l : {fUi.bsListBoxLoadRite1, fUi.bsListBoxLoadRite2})
        l->clear();
    // fContext is the connections' context object, so they are dropped with the page.
    QObject::connect(fUi.bsButtonSaveAircraftID, &QPushButton::clicked, &fContext,
                     [this] { bsButtonSaveAircraftIDClick(); });
    QObject::connect(fUi.bsComboBoxLoadRitePort, &QComboBox::activated, &fContext,
                     [this](int i) { bsComboBoxLoadRitePortChange(i); });
    QObject::connect(fUi.bsComboBoxLoadRiteSource, &QComboBox::activated, &fContext,
                     [this](int i) { bsComboBoxLoadRiteSourceChange(i); });
    SetPageState();
}

TLoadRitePage::~TLoadRitePage() = default;

bool TLoadRitePage::AcceptableAircraftID(const std::string& id)
{
    // An empty or all-space/tab identifier is refused, as is any with a line end, "[", "]" or "=",
    // which would break an ini line. "N12 AB" passes; "A=B" does not.
    if (id.empty() || id.find_first_not_of(" \t") == std::string::npos)
        return false;
    return id.find_first_of("\r\n[]=") == std::string::npos;
}

void TLoadRitePage::LoadFromSettings()
{
    TMemIniFile* ini = fHost.settings ? fHost.settings() : nullptr;
    const std::string id = ini ? ReadAircraftID(*ini) : std::string(kUnknown);
    // A hand-edited file may hold what the page would refuse.
    ApplyAircraftID(AcceptableAircraftID(id) ? id : std::string(kUnknown));
}

void TLoadRitePage::ApplyAircraftID(const std::string& id)
{
    fAircraftID = id;
    DebugFmt("AC: %s", id);
    const QString label = Q("AC: " + id);
    fPages.selectPrimaryMode.LabelAircraftSelectMode->setText(label);
    fPages.runDryMaterial.LabelAircraftRunDry->setText(label);
    fPages.runGate.LabelAircraftRunGate->setText(label);
    fUi.bsEditAircraftID->setText(Q(id));
    const int at = fSources.Add(id);
    // The aircraft's own records feed the tank unless the pilot chose another
    // source.
    const int selected = fSources.Selected();
    if (selected < 0 || fSources.List()[static_cast<size_t>(selected)].name == kUnknown)
        fSources.Select(at);
    RefreshSourceList();
    // Only a known identifier is stored, and only then is the scale made, once, with the stored
    // port opened.
    if (id != kUnknown) {
        TMemIniFile* ini = fHost.settings ? fHost.settings() : nullptr;
        // Straight to disk: a power cut must not take the identifier with it.
        if (ini && StoreAircraftID(*ini, id) && fHost.saveSettings)
            fHost.saveSettings();
        if (!fScale) {
            fScale = std::make_unique<TLoadRiteCom>(fLibrary);
            fScale->SetBaud(kScaleBaudSelector);
            fScale->OnData = [this](TCPortWrapper&, int) { OnScaleData(); };
            OpenStoredPort();
        }
    }
    SetPageState();
}

void TLoadRitePage::Show()
{
    SetPageState();
}

void TLoadRitePage::SetPageState()
{
    // The identifier can be entered only while unknown. The list boxes and port combo appear only
    // once it is known.
    const bool unknown = fAircraftID == kUnknown;
    fUi.bsEditAircraftID->setEnabled(unknown);
    fUi.bsButtonSaveAircraftID->setEnabled(unknown);
    fUi.LabelLoadRiteInstructions->setVisible(unknown);
    fUi.bsListBoxLoadRite1->setVisible(!unknown);
    fUi.bsListBoxLoadRite2->setVisible(!unknown);
    fUi.bsComboBoxLoadRitePort->setEnabled(!unknown);
    // The match ignores case; a port not in the list shows as "None" at index 0.
    const int at = fUi.bsComboBoxLoadRitePort->findText(Q(fPortName), Qt::MatchFixedString);
    fFilling = true;
    fUi.bsComboBoxLoadRitePort->setCurrentIndex(at < 0 ? 0 : at);
    fFilling = false;
}

void TLoadRitePage::bsButtonSaveAircraftIDClick()
{
    // A known identifier cannot be replaced from this page.
    if (fAircraftID != kUnknown)
        return;
    const std::string id = fUi.bsEditAircraftID->text().trimmed().toStdString();
    if (!AcceptableAircraftID(id)) {
        fUi.LabelLoadRiteStatus->setText(
            QStringLiteral("An aircraft ID needs a name without line ends, \"[\", \"]\" or \"=\"."));
        // Refused text is cleared from the field, and the message stays until a good entry.
        fUi.bsEditAircraftID->setText(QString());
        return;
    }
    fUi.LabelLoadRiteStatus->setText(QString());
    ApplyAircraftID(id);
}

std::string TLoadRitePage::StoredPort() const
{
    TMemIniFile* ini = fHost.settings ? fHost.settings() : nullptr;
    return ini ? ini->ReadString(kSection, kPortKey, kNone) : std::string(kNone);
}

void TLoadRitePage::StorePort(const std::string& name)
{
    TMemIniFile* ini = fHost.settings ? fHost.settings() : nullptr;
    // Nothing is written or saved when the stored port already matches.
    if (!ini || ini->ReadString(kSection, kPortKey, kNone) == name)
        return;
    ini->WriteString(kSection, kPortKey, name);
    if (fHost.saveSettings)
        fHost.saveSettings();
}

void TLoadRitePage::OpenStoredPort()
{
    const std::string stored = StoredPort();
    if (stored != kNone)
        OpenPortNamed(stored);
}

void TLoadRitePage::bsComboBoxLoadRitePortChange(int index)
{
    // Programmatic fills and a negative index are ignored; the choice is stored before the port is
    // opened.
    if (fFilling || index < 0)
        return;
    const std::string name = fUi.bsComboBoxLoadRitePort->itemText(index).toStdString();
    StorePort(name);
    OpenPortNamed(name);
}

void TLoadRitePage::OpenPortNamed(const std::string& name)
{
    fPortName = name;
    // Without a scale (identifier still unknown), only the name is kept for the page to show.
    if (!fScale) {
        SetPageState();
        return;
    }
    if (name == kNone) {
        fScale->ClosePort();
    } else {
        fScale->SetPortName(name);
        if (!fScale->OpenPort()) {
            Log("LoadRite port %s failed to open", name);
            fUi.LabelLoadRiteStatus->setText(Q("LoadRite port " + name + " failed to open"));
            // A port that fails to open reverts to "None" both here and in the settings, so it is
            // not tried again at the next start.
            fPortName = kNone;
            StorePort(kNone);
        } else {
            fUi.LabelLoadRiteStatus->setText(Q("Listening on " + name));
        }
    }
    SetPageState();
}

void TLoadRitePage::PollPort()
{
    if (!fScale)
        return;
    if (fScale->Open()) {
        fScale->PollPort();
        // A port that closes during the poll starts the reopen deadline, so the first retry waits
        // kReopenMs.
        if (!fScale->Open()) {
            Log("LoadRite port %s lost", fPortName);
            TGPSClock::Instance().SetDeadline(kReopenMs, fReopen);
        }
        return;
    }
    // The scale's port went away under us (a cable pulled): try it again now
    // and then, so a scale plugged in again is heard without a visit to the page.
    auto& clock = TGPSClock::Instance();
    // While closed with a port chosen, one reopen is tried per running deadline.
    if (fPortName == kNone || clock.DeadlineRunning(fReopen))
        return;
    clock.SetDeadline(kReopenMs, fReopen);
    if (fScale->OpenPort())
        Log("LoadRite port %s open again", fPortName);
}

void TLoadRitePage::OnScaleData()
{
    const std::string text = fScale->TakeText();
    DebugOut(text);
    const auto r = fParser.Feed(text);
    // Lines are shown only while this page is up. Activity is reported either way: once per data
    // line and once per committed record.
    const bool shown = fHost.shownPage && fHost.shownPage() == pgLoadRite;
    if (shown)
        for (const auto& line : r.lines)
            ShowLine(line);
    for (int i = 0; i < r.dataLines; ++i)
        if (fHost.dataActivity)
            fHost.dataActivity();
    for (const auto& c : r.commits) {
        if (fHost.recordActivity)
            fHost.recordActivity();
        Commit(c.name, c.weight);
    }
}

void TLoadRitePage::ShowLine(const std::string& line)
{
    QListWidget* box = fRing < kRingRows / 2 ? fUi.bsListBoxLoadRite1 : fUi.bsListBoxLoadRite2;
    if (fRing % (kRingRows / 2) == 0)
        box->clear();
    box->addItem(Q(line));
    fRing = (fRing + 1) % kRingRows;
}

void TLoadRitePage::Commit(const std::string& name, double weight)
{
    fUi.bsComboBoxLoadRiteSource->setEnabled(true);
    fUi.bsComboBoxLoadRiteSource->show();
    // The weight goes on to the run page only when the sources report it as new and that page is
    // shown.
    const bool news = fSources.Commit(name, weight, fAircraftID);
    RefreshSourceList();
    if (news && fHost.shownPage && fHost.shownPage() == pgRunDryMaterial && fHost.newLoadWeight)
        fHost.newLoadWeight(weight);
}

void TLoadRitePage::RefreshSourceList()
{
    fFilling = true;
    QComboBox* box = fUi.bsComboBoxLoadRiteSource;
    const auto& list = fSources.List();
    // Updates the combo in place: trims surplus items, rewrites texts, appends the rest. A weight
    // above zero shows as "name: 12.3".
    while (box->count() > static_cast<int>(list.size()))
        box->removeItem(box->count() - 1);
    for (size_t i = 0; i < list.size(); ++i) {
        const QString text = Q(list[i].name + (list[i].weight > 0 ? Format(": %.1f", list[i].weight) : ""));
        if (static_cast<int>(i) < box->count())
            box->setItemText(static_cast<int>(i), text);
        else
            box->addItem(text);
    }
    box->setCurrentIndex(fSources.Selected());
    fFilling = false;
}

void TLoadRitePage::bsComboBoxLoadRiteSourceChange(int index)
{
    // Only the pilot's choice updates the selection and tells the host.
    if (fFilling)
        return;
    fSources.Select(index);
    if (fHost.sourceChanged)
        fHost.sourceChanged();
}

double TLoadRitePage::SelectedWeight() const
{
    const int s = fSources.Selected();
    // 0 when no source is selected.
    return s >= 0 ? fSources.List()[static_cast<size_t>(s)].weight : 0;
}

} // namespace orv
