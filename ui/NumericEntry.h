#pragma once
// The main window's entry operation: every value the pilot or the installer
// enters goes through here. It splits the unit suffix off the shown text,
// opens the dialog on the editor the kind of value last closed on, and keeps
// a key still held from acting on the window behind once it closes.
#include "ui/NumEntryLogic.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <string>
#include <vector>

class QWidget;

namespace orv {

struct TEntryRequest {
    std::string title;
    std::string text;                          // as shown, unit suffix and all
    const std::vector<std::string>* list = nullptr; // a choice among texts
    int kind = 2;
    double step = 0;                           // rounding step; 0 = none
    int minimumWholeDigits = 1;
    std::string units;                         // units label; the suffix when empty
};

struct TEntryAnswer {
    bool ok = false;
    std::string result; // may start with blanks
    std::string suffix; // to append to what is shown
};

// Swallows the keys meant for a window for a while.
class TKeyHold final : public QObject {
public:
    explicit TKeyHold(QWidget* window);
    ~TKeyHold() override;
    void HoldFor(int ms);
    bool Held() const { return fLockout.Held(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> fWindow;
    TKeyLockout fLockout;
    bool fFiltering = false;
};

class TNumericEntry {
public:
    // Keys are held back from the owner this long after the dialog closes.
    static constexpr int kCloseLockoutMs = 250;

    // `afterClose` runs once the dialog is gone (the owner's focus sink).
    TNumericEntry(QWidget* owner, std::function<void()> afterClose = {});

    TEntryAnswer Run(const TEntryRequest& request, TEditorPreference& preference);
    const TKeyHold& Hold() const { return fHold; }

private:
    QWidget* fOwner;
    std::function<void()> fAfterClose;
    TKeyHold fHold;
};

} // namespace orv
