#pragma once
// The numeric entry dialog a pilot works with a keypad or a gloved finger:
// digit wheel, number pad and list spinner. It only shows TNumEditModel and
// hands it the touches and keys.
#include "ui/NumEntryLogic.h"

#include <QDialog>

#include <memory>
#include <string>
#include <vector>

class QPushButton;

namespace Ui {
class DlgNumEdit;
}

namespace orv {

class TDlgNumEdit final : public QDialog {
    Q_OBJECT

public:
    // Touch targets are at least this big.
    static constexpr int kButtonSize = 56;
    // A key within this time of the last accepted one is swallowed.
    static constexpr int kKeyLockoutMs = 200;

    explicit TDlgNumEdit(QWidget* owner);
    ~TDlgNumEdit() override;

    // Title, units label, rounding step, the starting text, the list (list
    // mode) and the editor to show first.
    void SetUp(const std::string& title, const std::string& units, double step, const std::string& text,
               const std::vector<std::string>* list, TEditor editor);

    const TNumEditModel& Model() const { return fModel; }
    std::string ResultText() const { return fModel.Result(); }
    TEditor EditorShown() const { return fModel.Editor(); }
    std::string Title() const;
    // Keys are swallowed now (the lock-out window of the last accepted key).
    bool KeysLocked() const { return fKeys.Held(); }
    int DigitButtonCount() const { return static_cast<int>(fDigits.size()); }
    QPushButton* DigitButton(int i) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    template <class F>
    void Act(F&& action);
    bool HandleKey(int key);
    void BuildColumns();
    void Refresh();
    void Mark(QPushButton* b, const char* property, bool on);

    std::unique_ptr<Ui::DlgNumEdit> fUi;
    TNumEditModel fModel;
    TKeyLockout fKeys;
    std::vector<QPushButton*> fDigits;
    bool fFiltering = false;
};

} // namespace orv
