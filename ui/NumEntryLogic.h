#pragma once
// The numeric entry's editing rules, without any widget: rounding, the digit
// wheel's columns, the list spinner, the number pad, the side modes and the
// keys. The dialog only shows this state and forwards touches and keys.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace orv {

// What a rounding step means for the columns: step 0.5 is digit 5 in the
// first decimal, step 50 is digit 5 in the tens.
struct TRounding {
    bool active = false;   // a step was given
    int decimalPlaces = 0; // step < 1: decimals the step needs
    int wholePlaces = 0;   // step >= 1: digits of the step's whole part
    int digit = 1;         // the step's leading digit, 1..255
};
TRounding ComputeRounding(double step);

// The text the entry opens on, split from its unit suffix and padded.
struct TEntryText {
    std::string number; // leading blanks up to the minimum whole digits
    std::string suffix; // " ft" of "90 ft", handed back to the caller
};
TEntryText PrepareEntryText(const std::string& text, double step, int minimumWholeDigits);

// The digit wheel: one button per character of the number; the digits finer
// than the rounding step are fixed. Digits wrap without carrying.
class TDigitWheel {
public:
    static constexpr char kPoint = '.';

    void SetUp(const std::string& text, const TRounding& rounding);

    int Count() const { return static_cast<int>(fColumns.size()); }
    char Char(int i) const { return fColumns[i].ch; }
    bool Enabled(int i) const { return i >= 0 && i < Count() && !fColumns[i].fixed; }
    int Power(int i) const { return fColumns[i].power; }
    int RoundingColumn() const { return fRoundingColumn; }
    double ShownValue() const { return fShown; }
    // The step of a column: the rounding digit in the rounding column, else 1.
    int StepOf(int i) const;
    // The captions of the increase and decrease buttons for column i.
    char UpCaption(int i) const;
    char DownCaption(int i) const;
    void StepUp(int i);
    void StepDown(int i);
    int FirstEnabled() const;
    // Nearest enabled column left (right) of position i; -1 (Count()) when none.
    int EnabledLeftOf(int i) const;
    int EnabledRightOf(int i) const;
    // Leading zeros come back as blanks; the last column keeps its "0".
    std::string Compose() const;

private:
    struct TColumn {
        char ch = '0';
        int power = 0; // of ten; the point column has none
        bool fixed = false;
    };
    std::vector<TColumn> fColumns;
    int fRoundingColumn = -1;
    int fRoundingDigit = 1;
    double fShown = 0;
};

// The list spinner: the middle shows the current item, the increase and
// decrease buttons the next and the previous one, wrapping around.
class TListSpinner {
public:
    // The start item is the one equal to the text; the list need not be
    // sorted. Without an equal item the first is shown.
    void SetUp(std::vector<std::string> items, const std::string& text);
    int Count() const { return static_cast<int>(fItems.size()); }
    int Index() const { return fIndex; }
    std::string Current() const;
    std::string Next() const;
    std::string Previous() const;
    void StepUp();
    void StepDown();
    // The widest item's character count.
    int WidestItem() const;

private:
    std::vector<std::string> fItems;
    int fIndex = 0;
};

// The number pad: the first key starts a new value; the display keeps the
// starting text's number of decimals, so finer typed decimals are rounded.
class TNumberPad {
public:
    void SetUp(const std::string& text);
    void Key(char key); // '0'..'9' or '.'
    const std::string& Display() const { return fDisplay; }
    const std::string& Result() const { return fResult; }
    int Decimals() const { return fDecimals; }

private:
    double fValue = 0;
    int fWholeTyped = 0;
    int fDecimalsTyped = 0;
    bool fPoint = false;
    bool fTyped = false;
    int fDecimals = 0;
    std::string fDisplay = "0.0";
    std::string fResult;
};

enum class TEditor { Wheel, Pad };
enum class TSideMode { Digit, Left, Right };
enum class TEntryKey { Enter, Up, Down, Left, Right };
enum class TEntryClose { Open, Ok, Cancel };

// The whole entry as the pilot works it: one editor shown, the wheel's side
// modes, and how it closed.
class TNumEditModel {
public:
    // A list makes it a spinner; otherwise both editors are set up from the
    // text and `editor` is shown.
    void SetUp(const std::string& text, double step, const std::vector<std::string>* list, TEditor editor);

    bool ListMode() const { return fListMode; }
    TEditor Editor() const { return fEditor; }
    void ToggleEditor();
    TSideMode Mode() const { return fMode; }
    // The selected column (the spinner is column 0 in list mode).
    int Selected() const { return fSelected; }

    const TDigitWheel& Wheel() const { return fWheel; }
    const TListSpinner& Spinner() const { return fSpinner; }
    const TNumberPad& Pad() const { return fPad; }
    const std::string& StartText() const { return fStart; }

    // Button states of the wheel page.
    bool StepButtonsEnabled() const { return fMode == TSideMode::Digit; }
    bool LeftChoiceActive() const { return fMode == TSideMode::Left; }
    bool RightChoiceActive() const { return fMode == TSideMode::Right; }
    std::string UpCaption() const;
    std::string DownCaption() const;

    // Touches.
    void SelectColumn(int i);
    void IncreaseClick();
    void DecreaseClick();
    void LeftChoiceClick() { fMode = TSideMode::Left; }
    void RightChoiceClick() { fMode = TSideMode::Right; }
    void CheckClick(); // either check of the wheel page
    void CancelClick(); // either X, and the pad's X
    void SetToZeroClick();
    void PadKey(char key) { fPad.Key(key); }
    void PadCheckClick();

    // The keys the dialog handles (after its lock-out).
    void Key(TEntryKey key);

    TEntryClose Closed() const { return fClosed; }
    const std::string& Result() const { return fResult; }

private:
    void Step(bool up);
    void MoveLeft();
    void MoveRight();
    std::string Compose() const;
    void Close(TEntryClose how, std::string result);

    std::string fStart;
    bool fListMode = false;
    TEditor fEditor = TEditor::Wheel;
    TSideMode fMode = TSideMode::Digit;
    int fSelected = 0;
    TDigitWheel fWheel;
    TListSpinner fSpinner;
    TNumberPad fPad;
    TEntryClose fClosed = TEntryClose::Open;
    std::string fResult;
};

// A key within the window of the last accepted one is swallowed; every
// accepted key opens a new window. The clock is milliseconds from anywhere.
class TKeyLockout {
public:
    explicit TKeyLockout(std::function<int64_t()> nowMs) : fNow(std::move(nowMs)) {}
    // True when the key may act (and the window restarts).
    bool Accept(int windowMs);
    // Keys are swallowed for the next ms (a key still held when a dialog closes).
    void HoldFor(int ms);
    bool Held() const;

private:
    std::function<int64_t()> fNow;
    bool fArmed = false;
    int64_t fUntil = 0;
};

// Which editor each kind of value opens on: bit k set = kind k on the wheel.
class TEditorPreference {
public:
    static constexpr uint16_t kInitial = 1055; // kinds 0..4 and 10
    explicit TEditorPreference(uint16_t set = kInitial) : fSet(set) {}
    uint16_t Set() const { return fSet; }
    // Kinds above 15 always open on the pad.
    TEditor EditorFor(int kind) const;
    void Remember(int kind, TEditor shown);

private:
    uint16_t fSet;
};

} // namespace orv
