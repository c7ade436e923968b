#pragma once
// The typed values of the set-up pages: a touch on one opens the window's
// numeric entry, so that an installer without a keyboard can fill it in; the
// confirmed number goes into the edit.
#include <QObject>

#include <functional>
#include <string>
#include <vector>

class QLineEdit;

namespace orv {

class TSetupEntries final : public QObject {
public:
    // The numeric entry: title, value in and out; false when cancelled.
    using Entry = std::function<bool(const std::string& title, double& value)>;

    explicit TSetupEntries(Entry entry, QObject* parent = nullptr);
    void Add(QLineEdit* edit, const char* title);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Enter(QLineEdit* edit, const std::string& title);

    Entry fEntry;
    std::vector<std::pair<QLineEdit*, std::string>> fEdits;
    bool fOpen = false;
};

} // namespace orv
