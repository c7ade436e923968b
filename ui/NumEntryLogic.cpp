/*
 * Holds the numeric-entry logic without Qt. ComputeRounding turns a step into a rounding digit and
 * place. TDigitWheel rounds the starting value with that digit and place, lays the number out one
 * column per digit, steps single columns and composes the text back. TListSpinner cycles through
 * fixed strings, and TNumberPad builds a value from typed keys. TNumEditModel ties these together:
 * it keeps the selected column, whether a side left or right of the wheel is active, and a single
 * close with its result.
 */
#include "ui/NumEntryLogic.h"

#include "store/Format.h"
#include "store/Log.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace orv {

namespace {

int64_t Pow10(int n)
{
    int64_t p = 1;
    for (int i = 0; i < n; ++i)
        p *= 10;
    return p;
}

int64_t RoundEven(double v)
{
    // Halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
    double r = std::nearbyint(v); // the default rounding mode: halves to even
    return static_cast<int64_t>(r);
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

int DigitValue(char c)
{
    return IsDigit(c) ? c - '0' : 0; // a blank counts as 0
}

// Numbers beyond this many decimals or digits are not entered by hand; the
// scaled value must stay exact in 64 bits.
constexpr int kMaxDecimals = 6;
constexpr double kMaxScaled = 1e15;

} // namespace

// A step that is not positive and finite leaves the rounding inactive. For example, step 0.5 gives
// 1 decimal place with digit 5, step 0.01 gives 2 places with digit 1, and step 50 gives 2 whole
// places with digit 5.
TRounding ComputeRounding(double step)
{
    TRounding r;
    if (!(step > 0) || !std::isfinite(step))
        return r;
    r.active = true;
    if (step < 1) {
        int d = 1;
        // The small tolerance keeps a step that is a power of ten, such as 0.01, from being pushed
        // one place further by floating-point error.
        while (d < kMaxDecimals && std::pow(10.0, -d) > step * (1 + 1e-9))
            ++d;
        r.decimalPlaces = d;
        r.digit = static_cast<int>(std::clamp<int64_t>(RoundEven(step / std::pow(10.0, -d)), 1, 255));
    } else {
        int w = 1;
        // The whole places stop at 7.
        for (int i = 0; i < 6 && step >= std::pow(10.0, w); ++i)
            ++w;
        r.wholePlaces = w;
        r.digit = static_cast<int>(std::clamp<int64_t>(RoundEven(step / std::pow(10.0, w - 1)), 1, 255));
    }
    DebugFmt("Whole Number Rounding Places: %d, Decimal Places: %d, Rounding Digit: %d", r.wholePlaces,
             r.decimalPlaces, r.digit);
    return r;
}

// Splits a display text into its number and its unit. The scan starts at the second character, so
// the first character never ends the number, and it stops at the first character that is not a
// blank, point or digit.
TEntryText PrepareEntryText(const std::string& text, double step, int minimumWholeDigits)
{
    TEntryText out;
    size_t end = text.size();
    for (size_t i = 1; i < text.size(); ++i) {
        const char c = text[i];
        if (c != ' ' && c != '.' && !IsDigit(c)) {
            end = i;
            break;
        }
    }
    std::string number = text.substr(0, end);
    while (!number.empty() && number.back() == ' ')
        number.pop_back();
    // The blanks between number and unit stay with the unit: "90 ft" gives " ft".
    out.suffix = text.substr(number.size());
    if (end == text.size())
        out.suffix.clear();
    // Decimals are cut only after the suffix has been taken, so a dropped decimal part never ends
    // up in the unit.
    const auto dot = number.find('.');
    // A whole-number step drops the decimal part: "12.5" with step 50 becomes "12".
    if (dot != std::string::npos && step >= 1)
        number.erase(dot);
    // Whole digits before the point: a decimal number gets as many columns
    // for its whole part as a whole one.
    const int whole = static_cast<int>(number.find('.') == std::string::npos ? number.size() : number.find('.'));
    // Blanks pad the front: "90" with a minimum of 4 digits becomes "  90".
    if (whole < minimumWholeDigits)
        number.insert(0, static_cast<size_t>(minimumWholeDigits - whole), ' ');
    out.number = number;
    return out;
}

// ---------------------------------------------------------------------------

void TDigitWheel::SetUp(const std::string& text, const TRounding& rounding)
{
    std::string t = text;
    double v = 0;
    // Unreadable text counts as 0, and a negative value is replaced by "0".
    if (!TryStrToFloat(Trim(t), v))
        v = 0;
    if (v < 0) {
        v = 0;
        t = "0";
    }
    const auto dot = t.find('.');
    int whole = static_cast<int>(dot == std::string::npos ? t.size() : dot);
    int decimals = dot == std::string::npos ? 0 : static_cast<int>(t.size() - dot - 1);
    int exponent = 0;
    // With rounding, the exponent is the power of ten of the rounding column: step 50 gives
    // exponent 1, step 0.5 gives 1 decimal and exponent -1. Without rounding, the text's own last
    // decimal (at most 6) is the rounding column, with digit 1.
    if (rounding.active) {
        decimals = rounding.decimalPlaces;
        exponent = decimals > 0 ? -decimals : rounding.wholePlaces - 1;
        fRoundingDigit = rounding.digit;
    } else {
        decimals = std::min(decimals, kMaxDecimals);
        exponent = -decimals;
        fRoundingDigit = 1;
    }
    // The rounding unit in scaled integer units: step 50 gives 5 x 10 = 50, and step 0.5 gives 5
    // tenths.
    const int64_t unit = fRoundingDigit * Pow10(exponent + decimals);
    double scaled = v * static_cast<double>(Pow10(decimals));
    // Values of 1e15 scaled units or more, and NaN, become 0 so the integer stays exact.
    if (!(scaled < kMaxScaled))
        scaled = 0;
    // Rounds to a whole number of units, halves to even: "990" with step 50 is 19.8 units, so
    // 1000; "925" is 18.5 units, so 900.
    const int64_t n = RoundEven(scaled / static_cast<double>(unit)) * unit;
    fShown = static_cast<double>(n) / static_cast<double>(Pow10(decimals));
    DebugFmt("Rounded: %.1f, First Sig Fig Power of 10: %d, Rounding to: %d, Whole Digits: %d", fShown, exponent,
             fRoundingDigit, whole);

    // A carry of the rounding ("990" to 1000 in steps of 50) and the
    // rounding column itself get columns of their own.
    const int64_t wholeValue = n / Pow10(decimals);
    // Counts the digits of the rounded whole part: 1000 needs 4, so "990" grows from 3 columns to
    // 4.
    int needed = 1;
    while (needed < 18 && wholeValue >= Pow10(needed))
        ++needed;
    if (wholeValue > 0)
        whole = std::max(whole, needed);
    // The rounding column always exists: "5" with step 50 rounds to 0, yet still gets columns for
    // the tens and the ones.
    if (exponent >= 0)
        whole = std::max(whole, exponent + 1);
    if (whole == 0 && decimals == 0)
        whole = 1;

    fColumns.clear();
    fRoundingColumn = -1;
    // Columns run from the highest power down, with a point column put in before the first
    // decimal. Columns below the rounding exponent are marked fixed, and the rounding column's
    // index counts any point column before it.
    for (int p = whole - 1; p >= -decimals; --p) {
        if (p == -1)
            fColumns.push_back({kPoint, 0, true});
        TColumn c;
        c.power = p;
        // Each column's digit is read from the scaled integer: n = 1000 gives 1, 0, 0, 0.
        c.ch = static_cast<char>('0' + (n / Pow10(p + decimals)) % 10);
        c.fixed = p < exponent;
        if (p == exponent)
            fRoundingColumn = Count();
        fColumns.push_back(c);
    }
}

int TDigitWheel::StepOf(int i) const
{
    // The rounding column moves by its digit, kept within 1..9; every other column moves by 1.
    return i == fRoundingColumn ? std::clamp(fRoundingDigit, 1, 9) : 1;
}

char TDigitWheel::UpCaption(int i) const
{
    if (!Enabled(i))
        return ' ';
    const int d = DigitValue(fColumns[i].ch) + StepOf(i);
    // The digit wraps without carrying: 5 stepped up by 5 shows 0, and the column to its left is
    // untouched.
    return static_cast<char>('0' + (d > 9 ? 0 : d));
}

char TDigitWheel::DownCaption(int i) const
{
    if (!Enabled(i))
        return ' ';
    const int step = StepOf(i);
    const int d = DigitValue(fColumns[i].ch) - step;
    // A step below 0 wraps to 10 minus the step: 0 stepped down by 5 gives 5, and by 1 gives 9.
    return static_cast<char>('0' + (d < 0 ? 10 - step : d));
}

void TDigitWheel::StepUp(int i)
{
    if (Enabled(i))
        fColumns[i].ch = UpCaption(i);
}

void TDigitWheel::StepDown(int i)
{
    if (Enabled(i))
        fColumns[i].ch = DownCaption(i);
}

int TDigitWheel::FirstEnabled() const
{
    return EnabledRightOf(-1) < Count() ? EnabledRightOf(-1) : -1;
}

int TDigitWheel::EnabledLeftOf(int i) const
{
    // A start past the end searches from the last column; the result is -1 when nothing to the
    // left is enabled.
    for (int j = std::min(i, Count()) - 1; j >= 0; --j)
        if (Enabled(j))
            return j;
    return -1;
}

int TDigitWheel::EnabledRightOf(int i) const
{
    // The result is Count() when nothing to the right is enabled; a start below -1 searches from
    // column 0.
    for (int j = std::max(i, -1) + 1; j < Count(); ++j)
        if (Enabled(j))
            return j;
    return Count();
}

// Leading zeros print as blanks until the first nonzero digit or the point, and a point gets a 0
// before it: columns 0 0 . 5 give " 0.5", while 0 0 0 keeps its last 0 as "  0".
std::string TDigitWheel::Compose() const
{
    std::string out;
    bool significant = false;
    for (int i = 0; i < Count(); ++i) {
        const char c = fColumns[i].ch;
        if (significant) {
            out += (c == kPoint || IsDigit(c)) ? c : '0';
            continue;
        }
        if (c == kPoint) {
            if (!out.empty() && out.back() == ' ')
                out.back() = '0';
            else
                out += '0';
            out += kPoint;
            significant = true;
        } else if (c >= '1' && c <= '9') {
            out += c;
            significant = true;
        } else {
            out += i == Count() - 1 ? '0' : ' ';
        }
    }
    return out;
}

// ---------------------------------------------------------------------------

void TListSpinner::SetUp(std::vector<std::string> items, const std::string& text)
{
    fItems = std::move(items);
    fIndex = 0;
    const std::string wanted = Trim(text);
    for (int i = 0; i < Count(); ++i) {
        // Matches the text as given or trimmed; the first match wins, and no match leaves the
        // first item selected.
        if (fItems[i] == text || Trim(fItems[i]) == wanted) {
            fIndex = i;
            break;
        }
    }
}

std::string TListSpinner::Current() const
{
    return fItems.empty() ? std::string() : fItems[fIndex];
}

std::string TListSpinner::Next() const
{
    return fItems.empty() ? std::string() : fItems[(fIndex + 1) % Count()];
}

std::string TListSpinner::Previous() const
{
    // Adding Count() before the modulo lets index 0 wrap to the last item instead of going
    // negative.
    return fItems.empty() ? std::string() : fItems[(fIndex + Count() - 1) % Count()];
}

void TListSpinner::StepUp()
{
    if (!fItems.empty())
        fIndex = (fIndex + 1) % Count();
}

void TListSpinner::StepDown()
{
    if (!fItems.empty())
        fIndex = (fIndex + Count() - 1) % Count();
}

int TListSpinner::WidestItem() const
{
    size_t w = 0;
    for (const auto& s : fItems)
        w = std::max(w, s.size());
    return static_cast<int>(w);
}

// ---------------------------------------------------------------------------

void TNumberPad::SetUp(const std::string& text)
{
    const std::string t = Trim(text);
    const auto dot = t.find('.');
    // The starting text's decimal count, at most 6, sets the pad's display precision for the whole
    // entry.
    fDecimals = dot == std::string::npos ? 0 : std::min<int>(static_cast<int>(t.size() - dot - 1), kMaxDecimals);
    fValue = 0;
    if (!TryStrToFloat(t, fValue))
        fValue = 0;
    fWholeTyped = fDecimalsTyped = 0;
    fPoint = fTyped = false;
    fDisplay = t.empty() ? "0.0" : t;
    // The untrimmed starting text stays the result until a key is typed.
    fResult = text;
}

void TNumberPad::Key(char key)
{
    if (key != '.' && !IsDigit(key))
        return;
    // The first key clears the starting value, so typing replaces it instead of appending.
    if (!fTyped) {
        fTyped = true;
        fValue = 0;
    }
    if (key == '.') {
        fPoint = true;
    } else if (fPoint) {
        ++fDecimalsTyped;
        // Digits beyond 9 decimals are counted but add nothing to the value.
        if (fDecimalsTyped <= kMaxDecimals + 3)
            fValue += DigitValue(key) / std::pow(10.0, fDecimalsTyped);
    } else if (fValue < kMaxScaled) {
        ++fWholeTyped;
        fValue = fValue * 10 + DigitValue(key);
    }
    fDisplay = Format(Format("%%.%dF", fDecimals), fValue);
    fResult = fDisplay;
}

// ---------------------------------------------------------------------------

void TNumEditModel::SetUp(const std::string& text, double step, const std::vector<std::string>* list, TEditor editor)
{
    // Resets every piece of state, so one model serves repeated entries; list mode sets up only
    // the spinner and always shows the wheel editor.
    fStart = text;
    fListMode = list != nullptr;
    fMode = TSideMode::Digit;
    fClosed = TEntryClose::Open;
    fResult.clear();
    fSelected = 0;
    if (fListMode) {
        fEditor = TEditor::Wheel;
        fSpinner.SetUp(*list, text);
        return;
    }
    fEditor = editor;
    fPad.SetUp(text);
    fWheel.SetUp(text, ComputeRounding(step));
    fSelected = std::max(0, fWheel.FirstEnabled());
}

void TNumEditModel::ToggleEditor()
{
    if (!fListMode)
        fEditor = fEditor == TEditor::Wheel ? TEditor::Pad : TEditor::Wheel;
}

std::string TNumEditModel::UpCaption() const
{
    if (fListMode)
        return fSpinner.Next();
    return std::string(1, fWheel.UpCaption(fSelected));
}

std::string TNumEditModel::DownCaption() const
{
    if (fListMode)
        return fSpinner.Previous();
    return std::string(1, fWheel.DownCaption(fSelected));
}

// A disabled column is ignored and leaves the side mode as it was; in list mode any column click
// returns to the spinner.
void TNumEditModel::SelectColumn(int i)
{
    if (fListMode) {
        fMode = TSideMode::Digit;
        return;
    }
    if (!fWheel.Enabled(i))
        return;
    fSelected = i;
    fMode = TSideMode::Digit;
}

void TNumEditModel::IncreaseClick()
{
    if (fMode == TSideMode::Digit)
        Step(true);
}

void TNumEditModel::DecreaseClick()
{
    if (fMode == TSideMode::Digit)
        Step(false);
}

void TNumEditModel::Step(bool up)
{
    if (fListMode) {
        up ? fSpinner.StepUp() : fSpinner.StepDown();
        return;
    }
    up ? fWheel.StepUp(fSelected) : fWheel.StepDown(fSelected);
    SelectColumn(fSelected);
}

std::string TNumEditModel::Compose() const
{
    return fListMode ? fSpinner.Current() : fWheel.Compose();
}

void TNumEditModel::Close(TEntryClose how, std::string result)
{
    // Only the first close counts; later clicks keep the first result.
    if (fClosed != TEntryClose::Open)
        return;
    fClosed = how;
    fResult = std::move(result);
}

void TNumEditModel::CheckClick()
{
    Close(TEntryClose::Ok, Compose());
}

void TNumEditModel::CancelClick()
{
    Close(TEntryClose::Cancel, fStart);
}

void TNumEditModel::SetToZeroClick()
{
    Close(TEntryClose::Ok, "0");
}

void TNumEditModel::PadCheckClick()
{
    Close(TEntryClose::Ok, fPad.Result());
}

void TNumEditModel::MoveLeft()
{
    if (fListMode) {
        // In list mode, Left from the right side goes back to the spinner; from anywhere else it
        // goes to the left side.
        fMode = fMode == TSideMode::Right ? TSideMode::Digit : TSideMode::Left;
        return;
    }
    if (fMode == TSideMode::Left)
        return;
    // From the right side the search starts past the end, so it reaches the last enabled column;
    // when no column to the left is enabled, the left side becomes active.
    const int from = fMode == TSideMode::Right ? fWheel.Count() : fSelected;
    const int j = fWheel.EnabledLeftOf(from);
    if (j < 0)
        fMode = TSideMode::Left;
    else
        SelectColumn(j);
}

void TNumEditModel::MoveRight()
{
    if (fListMode) {
        fMode = fMode == TSideMode::Left ? TSideMode::Digit : TSideMode::Right;
        return;
    }
    if (fMode == TSideMode::Right)
        return;
    // Mirrors MoveLeft: from the left side the search starts before column 0.
    const int from = fMode == TSideMode::Left ? -1 : fSelected;
    const int j = fWheel.EnabledRightOf(from);
    if (j >= fWheel.Count())
        fMode = TSideMode::Right;
    else
        SelectColumn(j);
}

void TNumEditModel::Key(TEntryKey key)
{
    if (fClosed != TEntryClose::Open)
        return;
    // On the number pad Enter confirms what was typed there; the wheel
    // behind it is not what the pilot sees.
    if (!fListMode && fEditor == TEditor::Pad) {
        if (key == TEntryKey::Enter)
            PadCheckClick();
        return;
    }
    switch (key) {
    case TEntryKey::Enter:
        CheckClick();
        break;
    case TEntryKey::Up:
        // With a side active, Up confirms and Down cancels; on the wheel, Up and Down step the
        // selected column.
        if (fMode != TSideMode::Digit)
            CheckClick();
        else
            Step(true);
        break;
    case TEntryKey::Down:
        if (fMode != TSideMode::Digit)
            CancelClick();
        else
            Step(false);
        break;
    case TEntryKey::Left:
        MoveLeft();
        break;
    case TEntryKey::Right:
        MoveRight();
        break;
    }
}

// ---------------------------------------------------------------------------

bool TKeyLockout::Accept(int windowMs)
{
    const int64_t now = fNow();
    // The first call is always accepted. A refused key does not move the window's end, so the
    // window always counts from the last accepted key.
    if (fArmed && now < fUntil)
        return false;
    fArmed = true;
    fUntil = now + windowMs;
    return true;
}

void TKeyLockout::HoldFor(int ms)
{
    const int64_t until = fNow() + ms;
    // The hold only ever lengthens: a shorter hold leaves a later end as it is.
    if (!fArmed || until > fUntil)
        fUntil = until;
    fArmed = true;
}

bool TKeyLockout::Held() const
{
    return fArmed && fNow() < fUntil;
}

TEditor TEditorPreference::EditorFor(int kind) const
{
    // Kinds outside 0..15 always get the pad and are never remembered.
    if (kind < 0 || kind > 15)
        return TEditor::Pad;
    return (fSet >> kind) & 1 ? TEditor::Wheel : TEditor::Pad;
}

void TEditorPreference::Remember(int kind, TEditor shown)
{
    if (kind < 0 || kind > 15)
        return;
    const uint16_t bit = static_cast<uint16_t>(1u << kind);
    fSet = shown == TEditor::Wheel ? static_cast<uint16_t>(fSet | bit) : static_cast<uint16_t>(fSet & ~bit);
}

} // namespace orv
