// The numeric entry's rules without a display: rounding, columns, composing,
// the spinner, the number pad, the side modes and the keys.
#include "ui/EntryKinds.h"
#include "ui/NumEntryLogic.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orv {
namespace {

// Joins the characters of all columns, so a wheel set from "1230" with step 50 reads "1250".
std::string Columns(const TDigitWheel& w)
{
    std::string s;
    for (int i = 0; i < w.Count(); ++i)
        s += w.Char(i);
    return s;
}

// One letter per column: 'e' where the column can be stepped, '-' where it is fixed, as the
// decimal point and the columns right of the rounding column are.
std::string EnabledMask(const TDigitWheel& w)
{
    std::string s;
    for (int i = 0; i < w.Count(); ++i)
        s += w.Enabled(i) ? 'e' : '-';
    return s;
}

// For an active step, decimalPlaces counts its places after the point, wholePlaces its whole
// digits, and digit is its leading digit. For example, 250 gives 3 whole places and digit 2. Zero
// and negative steps are inactive with digit 1.
TEST(NumEntryRounding, StepGivesPlacesAndDigit)
{
    const struct {
        double step;
        bool active;
        int decimals;
        int whole;
        int digit;
    } cases[] = {
        {0, false, 0, 0, 1},   {0.5, true, 1, 0, 5}, {0.2, true, 1, 0, 2},  {0.05, true, 2, 0, 5},
        {0.01, true, 2, 0, 1}, {1, true, 0, 1, 1},   {10, true, 0, 2, 1},   {50, true, 0, 2, 5},
        {250, true, 0, 3, 2},  {-3, false, 0, 0, 1},
    };
    for (const auto& c : cases) {
        const TRounding r = ComputeRounding(c.step);
        EXPECT_EQ(c.active, r.active) << c.step;
        EXPECT_EQ(c.decimals, r.decimalPlaces) << c.step;
        EXPECT_EQ(c.whole, r.wholePlaces) << c.step;
        EXPECT_EQ(c.digit, r.digit) << c.step;
    }
}

// The number is split from its suffix, and the whole part is left-padded with spaces to the
// minimum. For example, "8.5 m" with minimum 2 becomes " 8.5" and " m", and an empty text still
// pads to two blanks.
TEST(NumEntryText, SuffixIsSplitAndWholeDigitsPadded)
{
    const struct {
        const char* text;
        double step;
        int minimum;
        const char* number;
        const char* suffix;
    } cases[] = {
        {"90 ft", 0, 2, "90", " ft"},
        {"22.0 m", 0.5, 2, "22.0", " m"},
        {"8.5 m", 0.5, 2, " 8.5", " m"},   // as many whole columns as a whole number gets
        {"12.75", 1, 4, "  12", ""},       // a whole step cuts the decimals
        {"5", 0, 3, "  5", ""},
        {"100.0 kg/ha", 0.5, 4, " 100.0", " kg/ha"},
        {"abc", 0, 1, "a", "bc"},          // the first character always belongs to the number
        {"", 0, 2, "  ", ""},
    };
    for (const auto& c : cases) {
        const TEntryText t = PrepareEntryText(c.text, c.step, c.minimum);
        EXPECT_EQ(c.number, t.number) << c.text;
        EXPECT_EQ(c.suffix, t.suffix) << c.text;
    }
}

// The rounding column steps by the step's leading digit, and columns right of it are fixed. For
// example, 1230 with step 50 rounds to 1250, with column 2 stepping by 5 and column 3 fixed.
// Rounding 990 carries to 1000, which adds a column.
TEST(NumEntryWheel, ColumnsRoundingAndFixedDigits)
{
    const struct {
        const char* text;
        double step;
        const char* columns;
        const char* enabled;
        int roundingColumn;
        int roundingStep;
    } cases[] = {
        {"90", 0, "90", "ee", 1, 1},
        {"1230", 50, "1250", "eee-", 2, 5},
        {"12.3", 0.5, "12.5", "ee-e", 3, 5},
        {"22.0", 0.5, "22.0", "ee-e", 3, 5},
        {"  50", 1, "0050", "eeee", 3, 1},
        {"990", 50, "1000", "eee-", 2, 5},   // the carry gets a column of its own
        {"5", 50, "00", "e-", 0, 5},         // and so does the rounding column
        {"-7", 0, "0", "e", 0, 1},           // no negative entries
        {"x", 0, "0", "e", 0, 1},            // not a number: zeros
        {"0.25", 0, "0.25", "e-ee", 3, 1},
    };
    for (const auto& c : cases) {
        TDigitWheel w;
        w.SetUp(c.text, ComputeRounding(c.step));
        EXPECT_EQ(c.columns, Columns(w)) << c.text << " step " << c.step;
        EXPECT_EQ(c.enabled, EnabledMask(w)) << c.text << " step " << c.step;
        EXPECT_EQ(c.roundingColumn, w.RoundingColumn()) << c.text << " step " << c.step;
        // StepOf gives how far one press moves a column: in this table, 5 for steps 50 and 0.5,
        // and 1 otherwise.
        EXPECT_EQ(c.roundingStep, w.StepOf(w.RoundingColumn())) << c.text << " step " << c.step;
    }
}

// Each column wraps within 0 to 9 on its own: stepping column 2 of 1250 up by 5 gives 1200, and
// the hundreds are untouched.
TEST(NumEntryWheel, DigitsWrapWithoutCarry)
{
    TDigitWheel w;
    w.SetUp("1230", ComputeRounding(50)); // 1250
    EXPECT_EQ('0', w.UpCaption(2));       // 5 + 5 wraps to 0
    EXPECT_EQ('0', w.DownCaption(2));
    w.StepUp(2);
    EXPECT_EQ("1200", Columns(w)) << "no carry into the hundreds";
    EXPECT_EQ('5', w.DownCaption(2)) << "0 - 5 gives 10 - 5";
    w.StepDown(1);
    EXPECT_EQ("1100", Columns(w));
    // Column 3 is fixed by the rounding, so StepDown leaves it as it is.
    w.StepDown(3); // fixed
    EXPECT_EQ("1100", Columns(w));
    TDigitWheel nine;
    nine.SetUp("9", ComputeRounding(0));
    nine.StepUp(0);
    EXPECT_EQ("0", Columns(nine));
    nine.StepDown(0);
    EXPECT_EQ("9", Columns(nine));
}

// Leading zeros become blanks but the last whole digit stays, so "0000" gives "   0" and "0.5"
// keeps its 0.
TEST(NumEntryWheel, ComposeTurnsLeadingZerosIntoBlanks)
{
    const struct {
        const char* text;
        double step;
        const char* composed;
    } cases[] = {
        {"0050", 0, "  50"},
        {"0000", 0, "   0"},
        {"0.5", 0, "0.5"},
        {" 0.5", 0.5, " 0.5"},
        {"90", 0, "90"},
        {"1230", 50, "1250"},
        {"x", 0, "0"},
    };
    for (const auto& c : cases) {
        TDigitWheel w;
        w.SetUp(c.text, ComputeRounding(c.step));
        EXPECT_EQ(c.composed, w.Compose()) << c.text;
    }
}

// The start item is searched for, not sorted into place: "6.0" sits at index 2. Two StepUps go to
// "4.0" and then wrap to "8.0" at index 0, and StepDown from there wraps to the last item.
TEST(NumEntrySpinner, StartItemIsFoundInAnUnsortedList)
{
    TListSpinner s;
    s.SetUp({"8.0", "2.0", "6.0", "4.0"}, "6.0");
    EXPECT_EQ(2, s.Index());
    EXPECT_EQ("4.0", s.Next());
    EXPECT_EQ("2.0", s.Previous());
    s.StepUp();
    s.StepUp();
    EXPECT_EQ("8.0", s.Current()) << "wraps to the first";
    s.StepDown();
    EXPECT_EQ("4.0", s.Current()) << "wraps to the last";
    s.SetUp({"8.0", "2.0"}, "5.0");
    EXPECT_EQ(0, s.Index()) << "no equal item: the first";
    // WidestItem is the character count of the longest item: 3 for "8.0".
    EXPECT_EQ(3, s.WidestItem());
}

// Typed input is rounded to the starting text's decimal places. "5" has none, so 2.7 shows 3;
// "5.0" has one, so 2.75 shows 2.8; "1.00" turns .5 into 0.50. A typed value replaces the start
// rather than adding to it.
TEST(NumEntryPad, TypedValueKeepsTheStartingDecimals)
{
    const struct {
        const char* start;
        const char* keys;
        const char* shown;
    } cases[] = {
        {"5", "2.7", "3"},
        {"5.0", "2.7", "2.7"},
        {"5.0", "2.75", "2.8"},
        {"40", "25", "25"},
        {"40", "200", "200"},
        {"1.00", ".5", "0.50"},
        {"  40", "7", "7"},
    };
    for (const auto& c : cases) {
        TNumberPad p;
        p.SetUp(c.start);
        for (const char* k = c.keys; *k; ++k)
            p.Key(*k);
        EXPECT_EQ(c.shown, p.Display()) << c.start << " + " << c.keys;
        EXPECT_EQ(c.shown, p.Result()) << c.start << " + " << c.keys;
    }
    // With no key pressed, Display trims the padding, while Result hands back " 12" unchanged.
    TNumberPad untouched;
    untouched.SetUp(" 12");
    EXPECT_EQ("12", untouched.Display());
    EXPECT_EQ(" 12", untouched.Result());
}

// Keys the pilot presses, and what the entry gives back.
struct TKeyCase {
    const char* name;
    const char* text;
    double step;
    TEditor editor;
    std::vector<TEntryKey> keys;
    TEntryClose closed;
    const char* result;
};

class NumEntryKeys : public ::testing::TestWithParam<TKeyCase> {};

TEST_P(NumEntryKeys, GiveTheResult)
{
    const TKeyCase& c = GetParam();
    TNumEditModel m;
    m.SetUp(c.text, c.step, nullptr, c.editor);
    for (TEntryKey k : c.keys)
        m.Key(k);
    EXPECT_EQ(c.closed, m.Closed());
    EXPECT_EQ(c.result, m.Result());
}

using K = TEntryKey;
// From 90 on the wheel, Up at column 0 wraps 9 to 0, and Left then enters the left side, where Up
// confirms " 0" and Down cancels to the original text. Right past the last column enters the right
// side, where Down cancels, and Left from there returns to the last column. For 1230 with step 50,
// the third Right skips fixed column 3, and Up on the right side confirms 1250.
INSTANTIATE_TEST_SUITE_P(
    Table, NumEntryKeys,
    ::testing::Values(
        TKeyCase{"SwathHalfMetre", "22.0", 0.5, TEditor::Wheel, {K::Right, K::Right, K::Up, K::Enter}, TEntryClose::Ok,
                 "22.5"},
        TKeyCase{"NinetyFeet", "90", 0, TEditor::Wheel, {K::Right, K::Up, K::Enter}, TEntryClose::Ok, "91"},
        TKeyCase{"LeftThenUpConfirms", "90", 0, TEditor::Wheel, {K::Up, K::Left, K::Up}, TEntryClose::Ok, " 0"},
        TKeyCase{"LeftThenDownCancels", "90", 0, TEditor::Wheel, {K::Up, K::Left, K::Down}, TEntryClose::Cancel, "90"},
        TKeyCase{"RightPastTheLastColumn", "90", 0, TEditor::Wheel, {K::Right, K::Right, K::Down},
                 TEntryClose::Cancel, "90"},
        TKeyCase{"BackFromTheRightSide", "90", 0, TEditor::Wheel, {K::Right, K::Right, K::Left, K::Down, K::Enter},
                 TEntryClose::Ok, "99"},
        TKeyCase{"FixedColumnsAreSkipped", "1230", 50, TEditor::Wheel, {K::Right, K::Right, K::Right, K::Up},
                 TEntryClose::Ok, "1250"},
        TKeyCase{"LeadingZerosBecomeBlanks", "  50", 1, TEditor::Wheel, {K::Enter}, TEntryClose::Ok, "  50"},
        // On the number pad Enter confirms what the pad shows, not the wheel.
        TKeyCase{"EnterOnThePadConfirmsThePad", "40", 1, TEditor::Pad, {K::Up, K::Enter}, TEntryClose::Ok, "40"}),
    [](const auto& info) { return std::string(info.param.name); });

// Pad keys replace the padded start, so " 40" followed by 2 and 5 gives "25".
TEST(NumEntryModel, EnterOnThePadConfirmsTheTypedValue)
{
    TNumEditModel m;
    m.SetUp(" 40", 1, nullptr, TEditor::Pad);
    m.PadKey('2');
    m.PadKey('5');
    m.Key(TEntryKey::Enter);
    EXPECT_EQ(TEntryClose::Ok, m.Closed());
    EXPECT_EQ("25", m.Result());
}

TEST(NumEntryModel, TheToggleSwitchesEditorsAndSetToZeroConfirmsZero)
{
    TNumEditModel m;
    m.SetUp("40", 1, nullptr, TEditor::Wheel);
    m.ToggleEditor();
    EXPECT_EQ(TEditor::Pad, m.Editor());
    m.ToggleEditor();
    EXPECT_EQ(TEditor::Wheel, m.Editor());
    m.SetToZeroClick();
    EXPECT_EQ(TEntryClose::Ok, m.Closed());
    EXPECT_EQ("0", m.Result());
}

// With a list, the model opens on the wheel even when the pad is asked for, and Up and Down step
// the spinner instead of closing. From "1.0" at index 1, two Ups reach "2.0" and then wrap to
// "4.0". Three Downs wrap back through "2.0" and "1.0" to "4.0".
TEST(NumEntryModel, ListStartsWithTheKeysSteppingTheList)
{
    const std::vector<std::string> levels = {"4.0", "1.0", "2.0"};
    TNumEditModel m;
    m.SetUp("1.0", 0, &levels, TEditor::Pad);
    EXPECT_TRUE(m.StepButtonsEnabled());
    EXPECT_FALSE(m.LeftChoiceActive());
    EXPECT_FALSE(m.RightChoiceActive());
    EXPECT_EQ(TEditor::Wheel, m.Editor());
    m.Key(K::Up);
    EXPECT_EQ(TEntryClose::Open, m.Closed()) << "Up steps the list";
    EXPECT_EQ("2.0", m.Spinner().Current());
    m.Key(K::Up);
    EXPECT_EQ("4.0", m.Spinner().Current());
    m.Key(K::Down);
    m.Key(K::Down);
    m.Key(K::Down);
    EXPECT_EQ("4.0", m.Spinner().Current());
    // Right enters the right side and Left returns to stepping. A second Left enters the left
    // side, where Up confirms the current item.
    m.Key(K::Right);
    EXPECT_TRUE(m.RightChoiceActive());
    m.Key(K::Left);
    EXPECT_TRUE(m.StepButtonsEnabled());
    m.Key(K::Left);
    m.Key(K::Up);
    EXPECT_EQ(TEntryClose::Ok, m.Closed());
    EXPECT_EQ("4.0", m.Result());
}

TEST(NumEntryModel, TouchesSelectStepAndConfirm)
{
    TNumEditModel m;
    m.SetUp("1230", 50, nullptr, TEditor::Wheel);
    EXPECT_EQ(0, m.Selected());
    // Selecting a fixed column leaves the selection where it was.
    m.SelectColumn(3); // fixed: ignored
    EXPECT_EQ(0, m.Selected());
    m.SelectColumn(2);
    EXPECT_EQ("0", m.UpCaption());
    m.IncreaseClick();
    EXPECT_EQ("1200", m.Wheel().Compose());
    // In a side mode the step buttons are off, so the next IncreaseClick changes nothing.
    // CheckClick still confirms the wheel's value.
    m.RightChoiceClick();
    EXPECT_FALSE(m.StepButtonsEnabled());
    m.IncreaseClick(); // disabled in a side mode
    EXPECT_EQ("1200", m.Wheel().Compose());
    m.CheckClick();
    EXPECT_EQ("1200", m.Result());
}

// A key is accepted only once 200 ms have passed since the last accepted key. Accepted at 1000,
// swallowed at 1150, accepted at 1210. HoldFor starting at 1460 keeps Held true at 1709 and false
// from 1710.
TEST(NumEntryLockout, KeysWithinTheWindowAreSwallowed)
{
    int64_t now = 1000;
    TKeyLockout l([&] { return now; });
    EXPECT_TRUE(l.Accept(200));
    now += 150;
    EXPECT_FALSE(l.Accept(200));
    now += 60;
    EXPECT_TRUE(l.Accept(200)) << "a swallowed key opens no new window";
    now += 250;
    l.HoldFor(250);
    now += 249;
    EXPECT_TRUE(l.Held());
    now += 1;
    EXPECT_FALSE(l.Held());
}

// Each Remember changes one bit of the set: kind 3 to the pad clears 8, and kind 20 to the wheel
// adds 2048.
TEST(NumEntryPreference, RemembersTheEditorPerKind)
{
    TEditorPreference p;
    EXPECT_EQ(1055, p.Set());
    EXPECT_EQ(TEditor::Wheel, p.EditorFor(3));
    EXPECT_EQ(TEditor::Pad, p.EditorFor(11));
    EXPECT_EQ(TEditor::Pad, p.EditorFor(16));
    p.Remember(3, TEditor::Pad);
    EXPECT_EQ(1055 & ~8, p.Set());
    EXPECT_EQ(TEditor::Pad, p.EditorFor(3));
    p.Remember(11, TEditor::Wheel);
    EXPECT_EQ(TEditor::Wheel, p.EditorFor(11));
    p.Remember(20, TEditor::Wheel);
    EXPECT_EQ((1055 & ~8) | 2048, p.Set());
}

// The second argument can select another kind for the same title, as "Tank Filled To:" gives 4 or
// 10. An unknown title gives null.
TEST(NumEntryKinds, TitlesGiveKindStepAndDigits)
{
    const TEntryKind* swath = FindEntryKind("Default Swath Width", false);
    ASSERT_NE(nullptr, swath);
    EXPECT_EQ(1, swath->kind);
    EXPECT_EQ(0.5, swath->metricStep);
    EXPECT_EQ(1, swath->imperialStep);
    EXPECT_EQ(2, swath->wholeDigits);
    EXPECT_EQ(4, FindEntryKind("Tank Filled To:", false)->kind);
    EXPECT_EQ(10, FindEntryKind("Tank Filled To:", true)->kind);
    EXPECT_EQ(9, FindEntryKind("Fixed App Speed", false)->kind);
    EXPECT_EQ(nullptr, FindEntryKind("Something Else", false));
}

} // namespace
} // namespace orv
