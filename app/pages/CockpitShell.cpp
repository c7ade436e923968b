/*
 * Builds the cockpit around the tab pages: a frameless window sized per screen layout, page
 * content moved into scroll areas, an application-wide key navigator and a dimming overlay. The
 * constructor wraps every sheet and collects the run pages' warning labels once. After that,
 * IdleTick hides and restores those labels by their text. PreparePageGroups must run whenever a
 * page is shown so the navigator gets that page's groups. Help views are created on demand inside
 * the App Info sub-page. ForEachPageView drives every layout and every page for the screenshots.
 */
#include "app/pages/CockpitShell.h"

#include "app/pages/PageGroups.h"
#include "ui/RtfText.h"

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QMainWindow>
#include <QPainter>
#include <QLabel>
#include <QScreen>
#include <QScrollArea>
#include <QTabBar>
#include <QTabWidget>
#include <QTextEdit>
#include <QVBoxLayout>

namespace orv {

TBrightnessOverlay::TBrightnessOverlay(QWidget* window) : QWidget(window)
{
    setObjectName(QStringLiteral("BrightnessBackdrop"));
    // Mouse input goes through to the window below. The filter on the window keeps the overlay
    // sized to it and on top of it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    window->installEventFilter(this);
    hide();
}

void TBrightnessOverlay::SetBrightness(int value)
{
    // Clamped to 0..255, and at 255 the overlay is hidden rather than painted clear.
    fBrightness = qBound(0, value, 255);
    if (fBrightness >= 255) {
        hide();
        return;
    }
    // The overlay covers the parent's whole rect and is raised above its siblings.
    setGeometry(parentWidget()->rect());
    show();
    raise();
    update();
}

void TBrightnessOverlay::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // Example: a brightness of 200 paints black with alpha 55.
    p.fillRect(rect(), QColor(0, 0, 0, 255 - fBrightness));
}

bool TBrightnessOverlay::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    // A child added later would paint above the overlay, so the overlay is raised again while it
    // is visible.
    if (watched == parentWidget() && event->type() == QEvent::ChildAdded && isVisible())
        raise();
    return QWidget::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------

TCockpitShell::TCockpitShell(QMainWindow* window, QTabWidget* pageControl,
                             const std::array<QWidget*, kPageCount>& sheets, Hooks hooks)
    : fWindow(window), fPageControl(pageControl), fSheets(sheets), fHooks(std::move(hooks)),
      fLayout(&ChooseScreenLayout({640, 480}))
{
    window->setWindowFlags(window->windowFlags() | Qt::FramelessWindowHint);
    for (QWidget* sheet : fSheets)
        MarkCockpitRoles(sheet);
    // Warnings are recognised by the cockpitRole property that MarkCockpitRoles sets; only these
    // three pages are searched.
    for (int page : {pgRunGate, pgRunDryMaterial, pgSelectPrimaryMode})
        if (fSheets[page])
            for (QLabel* l : fSheets[page]->findChildren<QLabel*>())
                if (l->property("cockpitRole").toString() == QLatin1String("warning"))
                    fWarnings.emplace_back(l);
    WrapInScrollAreas();
    TKeyNavigator::Hooks nav;
    nav.nowMs = fHooks.nowMs;
    // Navigation keys are taken only when the shownPage hook is set and that page accepts them.
    nav.pageTakesKeys = [this] {
        return fHooks.shownPage && PageTakesNavigationKeys(fHooks.shownPage());
    };
    nav.window = [this]() -> QWidget* { return fWindow; };
    // The mouse pointer is parked one pixel inside the window's corner.
    nav.parkPointer = [this] {
        if (fWindow && fWindow->isVisible())
            QCursor::setPos(fWindow->mapToGlobal(QPoint(1, 1)));
    };
    nav.debug = fHooks.debug;
    fNavigator = std::make_unique<TKeyNavigator>(pageControl, std::move(nav));
    // The filter is application-wide, so it sees every key event. The destructor removes it before
    // the navigator is destroyed.
    qApp->installEventFilter(fNavigator.get());
    fOverlay = new TBrightnessOverlay(window);
}

TCockpitShell::~TCockpitShell()
{
    // qApp may already be gone when the shell is destroyed.
    if (qApp)
        qApp->removeEventFilter(fNavigator.get());
}

namespace {
// The sheet's controls move onto a scrolled area inside it, so that a page
// longer than the panel never pushes the window past the screen; the sheet
// itself stays where it is in its page control.
void WrapSheet(QWidget* sheet)
{
    QLayout* content = sheet ? sheet->layout() : nullptr;
    // A sheet without a layout is left as it is.
    if (!content)
        return;
    auto* inner = new QWidget;
    inner->setObjectName(sheet->objectName() + QStringLiteral("Content"));
    inner->setLayout(content); // takes the layout and its controls off the sheet
    auto* area = new QScrollArea(sheet);
    area->setObjectName(sheet->objectName() + QStringLiteral("Scroll"));
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setFocusPolicy(Qt::NoFocus);
    area->setWidget(inner);
    // The sheet can take a new layout only because its old one has moved to the inner widget.
    auto* frame = new QVBoxLayout(sheet);
    frame->setContentsMargins(0, 0, 0, 0);
    frame->addWidget(area);
}
} // namespace

void TCockpitShell::WrapInScrollAreas()
{
    for (int page = 0; page < kPageCount; ++page) {
        // On run pages that have sub-pages, each sub-sheet is wrapped instead of the sheet that
        // holds the tab control.
        if (QTabWidget* sub = SubPages(page)) {
            for (int i = 0; i < sub->count(); ++i)
                WrapSheet(sub->widget(i));
        } else {
            WrapSheet(fSheets[page]);
        }
    }
}

void TCockpitShell::HideEmptyWarnings()
{
    // A warning takes room on the run page only while it says something.
    for (QLabel* l : fWarnings) {
        if (!l)
            continue;
        // Only the labels hidden here for being empty come back; a warning
        // the page logic hid stays hidden.
        const bool empty = l->text().isEmpty();
        // The property records which labels were hidden here, so that only those are shown again.
        if (empty && !l->isHidden()) {
            l->setProperty("cockpitHidEmpty", true);
            l->hide();
        } else if (!empty && l->property("cockpitHidEmpty").toBool()) {
            l->setProperty("cockpitHidEmpty", false);
            l->show();
        }
    }
}

void TCockpitShell::ApplyLayout(const TScreenLayout& layout)
{
    fLayout = &layout;
    // The style sheet is set for the whole application, so it also reaches dialogs and help views.
    qApp->setStyleSheet(CockpitStyleSheet(layout));
    if (!fWindow)
        return;
    // A fixed size: the pages' own minimum sizes never push the window past
    // the panel.
    fWindow->setFixedSize(layout.window);
    fWindow->move(0, 0);
    if (fPageControl)
        fPageControl->tabBar()->setMinimumHeight(30);
}

void TCockpitShell::ShowTabStrip(bool shown)
{
    if (fPageControl)
        fPageControl->tabBar()->setVisible(shown);
}

void TCockpitShell::TabsOffered(uint32_t mask)
{
    // The strip visibility is updated on every call, but the debug line only when the mask
    // changes. Because the initial mask is all ones, the first call with any other mask logs.
    ShowTabStrip(mask != 0);
    if (mask == fOfferedTabs)
        return;
    fOfferedTabs = mask;
    std::string names;
    for (int i = 0; i < kPageCount; ++i)
        if ((mask >> i) & 1u)
            names += std::string(names.empty() ? "" : ", ") + kPageTable[i].caption;
    if (fHooks.debug)
        fHooks.debug("Tabs Offered: " + names);
}

QTabWidget* TCockpitShell::SubPages(int page) const
{
    // Only the two run pages have sub-page controls, and they are found by object name.
    const char* name = page == pgRunGate ? "bsPageControlRunGate"
                       : page == pgRunDryMaterial ? "bsPageControlRunDry"
                                                  : nullptr;
    if (!name || !fSheets[page])
        return nullptr;
    return fSheets[page]->findChild<QTabWidget*>(QString::fromLatin1(name));
}

void TCockpitShell::PreparePageGroups(int page)
{
    fNavigator->ClearGroups();
    if (QTabWidget* sub = SubPages(page)) {
        sub->tabBar()->setMinimumHeight(0);
        sub->tabBar()->hide();
    }
    // The primary mode defaults to 1 when the hook is not set.
    fNavigator->SetGroups(GroupsOfPage(page, fHooks.primaryMode ? fHooks.primaryMode() : 1, fSheets));
}

int TCockpitShell::SubPageOf(int page) const
{
    QTabWidget* sub = SubPages(page);
    return sub ? sub->currentIndex() : -1;
}

void TCockpitShell::ShowSubPage(int page, int subPage)
{
    // An index outside the sub-page range is ignored.
    if (QTabWidget* sub = SubPages(page); sub && subPage >= 0 && subPage < sub->count())
        sub->setCurrentIndex(subPage);
}

namespace {
struct THelpView {
    const char* file;
    const char* outer; // the App Info sub-page it belongs to
    const char* inner; // its own tab caption
    const char* name;
};
// Each entry gives the rich-text file, the App Info sub-page caption, its own tab caption and the
// object name used to find the view again.
const THelpView kHelpViews[] = {
    {"JobInfoHelp.rtf", "Job", " Help ", "bsRichEditJobInfoHelp"},
    {"CleanupHelp.rtf", "Cleanup", "Help", "bsRichEditCleanupHelp"},
};

QTextEdit* FindOrMakeHelpView(QWidget* appInfo, const THelpView& v)
{
    // A view made by an earlier load is found by name and reused, so reloading adds no tabs.
    if (auto* e = appInfo->findChild<QTextEdit*>(QString::fromLatin1(v.name)))
        return e;
    auto* pages = appInfo->findChild<QTabWidget*>(QStringLiteral("bsPageControlAppInfo"));
    if (!pages) {
        // Inside the sub-page's scrolled content, where its other controls are.
        QWidget* host = appInfo->findChild<QWidget*>(QStringLiteral("TabSheetAppInfoContent"));
        if (!host)
            host = appInfo;
        pages = new QTabWidget(host);
        pages->setObjectName(QStringLiteral("bsPageControlAppInfo"));
        if (host->layout())
            host->layout()->addWidget(pages);
    }
    auto* outer = new QTabWidget;
    outer->setObjectName(QStringLiteral("bsPageControlAppInfo%1").arg(QLatin1String(v.outer)));
    pages->addTab(outer, QString::fromLatin1(v.outer));
    auto* view = new QTextEdit;
    view->setObjectName(QString::fromLatin1(v.name));
    view->setReadOnly(true);
    outer->addTab(view, QString::fromLatin1(v.inner));
    return view;
}
} // namespace

void TCockpitShell::LoadHelpTexts(const std::string& folder)
{
    QWidget* dry = fSheets[pgRunDryMaterial];
    QWidget* appInfo = dry ? dry->findChild<QWidget*>(QStringLiteral("TabSheetAppInfo")) : nullptr;
    if (!appInfo)
        return;
    for (const THelpView& v : kHelpViews) {
        QTextEdit* view = FindOrMakeHelpView(appInfo, v);
        // The view is cleared first, so a missing, unreadable or unconvertible file leaves it
        // empty rather than showing the old text.
        view->clear();
        QFile f(QDir(QString::fromStdString(folder)).filePath(QString::fromLatin1(v.file)));
        if (!f.exists() || !f.open(QIODevice::ReadOnly))
            continue;
        const std::optional<QString> text = RtfToPlainText(f.readAll().toStdString());
        if (text)
            view->setPlainText(*text);
    }
}

void TCockpitShell::ForEachPageView(const std::function<void(uint32_t)>& offerTabs,
                                    const std::function<void(const TScreenLayout&, int page)>& visit)
{
    if (!fWindow || !fPageControl)
        return;
    int count = 0;
    const TScreenLayout* layouts = ScreenLayouts(count);
    for (int l = 0; l < count; ++l) {
        ApplyLayout(layouts[l]);
        fWindow->show();
        fPageControl->show();
        for (int page = 0; page < kPageCount; ++page) {
            const bool flight = page == pgRunGate || page == pgRunDryMaterial || page == pgRunWetSealed ||
                                page == pgMeteringPlate;
            // Diagnostics gets the failure tabs and flight pages the nominal tabs. Every other
            // page gets the service tabs plus its own bit, so its tab can be shown.
            const uint32_t mask = page == pgDiagnostics ? kFailureTabMask
                                  : flight              ? kNominalTabMask
                                                        : (kServiceTabMask | (1u << page));
            offerTabs(mask);
            fPageControl->setCurrentIndex(page);
            PreparePageGroups(page);
            HideEmptyWarnings();
            // Laid out and polished as on the panel before it is looked at.
            QApplication::sendPostedEvents();
            QApplication::processEvents();
            visit(layouts[l], page);
        }
    }
    // The navigator's groups are cleared at the end; the window stays at the last layout.
    fNavigator->ClearGroups();
}

bool TCockpitShell::RenderScreenshots(const QString& folder, const std::function<void(uint32_t)>& offerTabs)
{
    bool ok = QDir().mkpath(folder);
    ForEachPageView(offerTabs, [&](const TScreenLayout& layout, int page) {
        // The name is width x height, the page as two digits, then the caption without spaces; a
        // 640 by 480 layout and page 3 give a name starting 640x480-03-.
        const QString name = QStringLiteral("%1x%2-%3-%4.png")
                                 .arg(layout.window.width())
                                 .arg(layout.window.height())
                                 .arg(page, 2, 10, QLatin1Char('0'))
                                 .arg(QString::fromUtf8(kPageTable[page].caption).remove(QLatin1Char(' ')));
        // Evaluated before the && so that a failed save does not stop later grabs, while ok still
        // records the failure.
        ok = fWindow->grab().save(QDir(folder).filePath(name)) && ok;
    });
    return ok;
}

} // namespace orv
