#pragma once
#include "app/pages/KeyNavigator.h"
#include "ui/CockpitStyle.h"
#include "ui/PageTable.h"

#include <QPointer>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QMainWindow;
class QTabWidget;

namespace orv {

// Dims the whole window by laying black over it: it works on every display
// backend (no window translucency needed) and shows in screenshots.
class TBrightnessOverlay : public QWidget {
public:
    explicit TBrightnessOverlay(QWidget* window);
    // 20..255; 255 removes the overlay.
    void SetBrightness(int value);
    int Brightness() const { return fBrightness; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int fBrightness = 255;
};

// The cockpit around the pages: window size and look per screen layout, the
// keypad navigation of the shown page, the group frame, the brightness
// overlay and the help views.
class TCockpitShell : public QObject {
public:
    struct Hooks {
        std::function<int64_t()> nowMs;          // steady milliseconds; injectable
        std::function<int()> primaryMode;
        std::function<int()> shownPage;
        std::function<void(const std::string&)> debug;
    };

    TCockpitShell(QMainWindow* window, QTabWidget* pageControl, const std::array<QWidget*, kPageCount>& sheets,
                  Hooks hooks);
    ~TCockpitShell() override;

    // Style sheet, frameless window of the layout's size at (0, 0); every
    // page is laid out inside it.
    void ApplyLayout(const TScreenLayout& layout);
    const TScreenLayout& Layout() const { return *fLayout; }
    // The main tab strip takes room only while it offers a tab.
    void ShowTabStrip(bool shown);
    // The tabs the page mode offers: the strip shows only with some, and the
    // debug output names them when they change.
    void TabsOffered(uint32_t mask);

    // The keypad's groups of a page just shown; the run pages' sub-page tabs
    // go, so only the group frame moves between sub-pages.
    void PreparePageGroups(int page);
    void IdleTick()
    {
        fNavigator->IdleTick();
        HideEmptyWarnings();
    }

    TKeyNavigator& Navigator() { return *fNavigator; }
    TBrightnessOverlay& Overlay() { return *fOverlay; }
    void SetBrightness(int value) { fOverlay->SetBrightness(value); }

    // The shown sub-page of a run page (-1 for other pages) and its return.
    int SubPageOf(int page) const;
    void ShowSubPage(int page, int subPage);

    // Help texts from rich-text files in `folder` into the help views.
    void LoadHelpTexts(const std::string& folder);

    // Every page at every screen layout to PNG files in `folder`; `offerTabs`
    // sets the tabs a page is seen with. False when a file could not be written.
    bool RenderScreenshots(const QString& folder, const std::function<void(uint32_t)>& offerTabs);
    // Shows every page at every screen layout as it is met in use (flight
    // pages without tabs, set-up pages with the service tabs) and calls
    // `visit` for each once it is laid out.
    void ForEachPageView(const std::function<void(uint32_t)>& offerTabs,
                         const std::function<void(const TScreenLayout&, int page)>& visit);

    // The page control of a run page's sub-pages.
    QTabWidget* SubPages(int page) const;

private:
    void WrapInScrollAreas();
    void HideEmptyWarnings();

    QPointer<QMainWindow> fWindow;
    QPointer<QTabWidget> fPageControl;
    std::array<QWidget*, kPageCount> fSheets;
    Hooks fHooks;
    const TScreenLayout* fLayout;
    std::unique_ptr<TKeyNavigator> fNavigator;
    QPointer<TBrightnessOverlay> fOverlay;
    uint32_t fOfferedTabs = 0xFFFFFFFFu;
    // The run pages' warning labels, found once: the idle tick looks at them
    // ten times a second.
    std::vector<QPointer<QLabel>> fWarnings;
};

} // namespace orv
