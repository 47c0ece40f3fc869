/*
 * Pins how cell text and typed worksheet cells become calendar dates under the four date
 * conventions, and what a refused cell tells the user. Results pass through one helper that turns
 * a date into ISO text and a failure into a short word, so a table row can state either as a plain
 * string. The text table covers the parser itself, and two loops then sweep the boundary between
 * day and month under auto_safe. Later tests check the full error messages, the Minguo year
 * detection and the choice made by cell kind before any text is read. The tests share no state and
 * can run in any order.
 */
#include "import/cell_dates.h"

#include <gtest/gtest.h>

#include <string>

namespace quarrow::import {
namespace {

using records::DateConvention;

// "YYYY-MM-DD", or the failure's name.
std::string outcome(const std::expected<platform::Date, CellDateError>& r) {
    // The year comes out padded to four digits, which is why a text such as "24-03-15" is expected
    // as "0024-03-15".
    if (r) return platform::format_iso_date(*r);
    // There is no default branch: a kind not listed here falls through to the "?" below, which no
    // expectation uses, so the test that meets it fails visibly.
    switch (r.error().kind) {
        case CellDateError::Kind::ambiguous_date:
            return "ambiguous";
        case CellDateError::Kind::generic_numeric_date_not_allowed:
            return "numeric";
        case CellDateError::Kind::invalid_date:
            return "invalid";
    }
    return "?";
}

// One text under the four conventions: auto_safe, day_month_year, month_day_year, iso_only.
struct TextCase {
    // Being a std::string, the text can be passed to the parser and streamed into a failure
    // message; the expected values stay C strings because comparing them with the std::string from
    // outcome compares characters, not pointers.
    std::string text;
    const char* auto_safe;
    const char* dmy;
    const char* mdy;
    const char* iso;
};

// Each row gives one text and its four results in field order. "05/03/2024" shows all of them
// differing: ambiguous under auto_safe, 5 March under day_month_year, 3 May under month_day_year
// and invalid under iso_only. A new row must keep that order, since the values are matched by
// position alone.
TEST(ParseCellDate, TextsUnderTheFourConventions) {
    const TextCase cases[] = {
        // The ISO form reads under every convention.
        {"2024-03-15", "2024-03-15", "2024-03-15", "2024-03-15", "2024-03-15"},
        {"2024-3-5", "2024-03-05", "2024-03-05", "2024-03-05", "2024-03-05"},
        {" 2024-03-15 ", "2024-03-15", "2024-03-15", "2024-03-15", "2024-03-15"},
        {"2024- 03- 15", "2024-03-15", "2024-03-15", "2024-03-15", "2024-03-15"},
        {"24-03-15", "0024-03-15", "0024-03-15", "0024-03-15", "0024-03-15"},
        {"+2024-03-15", "2024-03-15", "2024-03-15", "2024-03-15", "2024-03-15"},
        {"2024-02-29", "2024-02-29", "2024-02-29", "2024-02-29", "2024-02-29"},
        {"2024-02-30", "invalid", "invalid", "invalid", "invalid"},
        {"2023-02-29", "invalid", "invalid", "invalid", "invalid"},
        {"2024-03-15 00:00:00", "invalid", "invalid", "invalid", "invalid"},
        // Years beyond the calendar are no date, however many digits they have.
        {"+10000-01-01", "invalid", "invalid", "invalid", "invalid"},
        {"-0001-01-01", "invalid", "invalid", "invalid", "invalid"},
        {"+99999999999999999999999-01-01", "invalid", "invalid", "invalid", "invalid"},
        {"+00000000000000000000002024-01-01", "2024-01-01", "2024-01-01", "2024-01-01", "2024-01-01"},
        // Numeric day, month and year.
        {"15/03/2024", "2024-03-15", "2024-03-15", "invalid", "invalid"},
        {"15-03-2024", "2024-03-15", "2024-03-15", "invalid", "invalid"},
        {"15.03.2024", "2024-03-15", "2024-03-15", "invalid", "invalid"},
        {"15 / 03 / 2024", "2024-03-15", "2024-03-15", "invalid", "invalid"},
        {"05/03/2024", "ambiguous", "2024-03-05", "2024-05-03", "invalid"},
        {"12/03/2024", "ambiguous", "2024-03-12", "2024-12-03", "invalid"},
        {"13/03/2024", "2024-03-13", "2024-03-13", "invalid", "invalid"},
        {"13/12/2024", "2024-12-13", "2024-12-13", "invalid", "invalid"},
        {"03/15/2024", "ambiguous", "invalid", "2024-03-15", "invalid"},
        {"00/05/2024", "ambiguous", "invalid", "invalid", "invalid"},
        {"13/13/2024", "ambiguous", "invalid", "invalid", "invalid"},
        {"31/02/2024", "invalid", "invalid", "invalid", "invalid"},
        {"15/00/2024", "invalid", "invalid", "invalid", "invalid"},
        {"15/03/24", "2024-03-15", "2024-03-15", "invalid", "invalid"},
        {"15/03/69", "2069-03-15", "2069-03-15", "invalid", "invalid"},
        {"15/03/70", "1970-03-15", "1970-03-15", "invalid", "invalid"},
        {"15/03/024", "invalid", "invalid", "invalid", "invalid"},
        {"15/03/2024/1", "invalid", "invalid", "invalid", "invalid"},
        {"15//2024", "invalid", "invalid", "invalid", "invalid"},
        {"+15/03/2024", "invalid", "invalid", "invalid", "invalid"},
        {"99999999999/03/2024", "invalid", "invalid", "invalid", "invalid"},
        {"0000000000015/03/2024", "2024-03-15", "2024-03-15", "invalid", "invalid"},
        // A four-digit year first, split by '/' or '.', states its order: read under every setting.
        {"2024/03/15", "2024-03-15", "2024-03-15", "2024-03-15", "2024-03-15"},
        {"2024.03.15", "2024-03-15", "2024-03-15", "2024-03-15", "2024-03-15"},
        {"2024/3/5", "2024-03-05", "2024-03-05", "2024-03-05", "2024-03-05"},
        {" 2024 / 03 / 05 ", "2024-03-05", "2024-03-05", "2024-03-05", "2024-03-05"},
        {"2024/02/30", "invalid", "invalid", "invalid", "invalid"},
        {"2024/03.15", "invalid", "invalid", "invalid", "invalid"},
        {"2024/003/15", "invalid", "invalid", "invalid", "invalid"},
        // A three-digit (Minguo) year is read as no year.
        {"113/03/15", "invalid", "invalid", "invalid", "invalid"},
        // Day, month name, year.
        {"15 Mar 2024", "2024-03-15", "2024-03-15", "2024-03-15", "invalid"},
        {"15 mrt. 2024", "2024-03-15", "2024-03-15", "2024-03-15", "invalid"},
        {"15 Maart 2024", "2024-03-15", "2024-03-15", "2024-03-15", "invalid"},
        {"15 JANUARIE 2024", "2024-01-15", "2024-01-15", "2024-01-15", "invalid"},
        {"1  Sept..  2024", "2024-09-01", "2024-09-01", "2024-09-01", "invalid"},
        {"+1 Des 2024", "2024-12-01", "2024-12-01", "2024-12-01", "invalid"},
        {"31 Feb 2024", "invalid", "invalid", "invalid", "invalid"},
        {"15 Mar 24", "invalid", "invalid", "invalid", "invalid"},
        // Month names of the other languages ledgers are printed in: none stands for two months.
        {"15 Mars 2024", "2024-03-15", "2024-03-15", "2024-03-15", "invalid"},
        {"15 J\u00E4n 2024", "2024-01-15", "2024-01-15", "2024-01-15", "invalid"},
        {"15 J\u00C4NNER 2024", "2024-01-15", "2024-01-15", "2024-01-15", "invalid"},
        {"15 M\u00E4r 2024", "2024-03-15", "2024-03-15", "2024-03-15", "invalid"},
        {"15. M\u00E4rz 2024", "2024-03-15", "2024-03-15", "2024-03-15", "invalid"},
        {"15 Mai 2024", "2024-05-15", "2024-05-15", "2024-05-15", "invalid"},
        {"15 Dez 2024", "2024-12-15", "2024-12-15", "2024-12-15", "invalid"},
        {"15 ene. 2024", "2024-01-15", "2024-01-15", "2024-01-15", "invalid"},
        {"15 abr. 2024", "2024-04-15", "2024-04-15", "2024-04-15", "invalid"},
        {"15 ago. 2024", "2024-08-15", "2024-08-15", "2024-08-15", "invalid"},
        {"15 dic. 2024", "2024-12-15", "2024-12-15", "2024-12-15", "invalid"},
        {"15 setiembre 2024", "2024-09-15", "2024-09-15", "2024-09-15", "invalid"},
        {"15 ao\u00FBt 2024", "2024-08-15", "2024-08-15", "2024-08-15", "invalid"},
        {"15 \u043C\u0430\u0440\u0442 2024", "2024-03-15", "2024-03-15", "2024-03-15", "invalid"},
        {"15 \u0414\u0415\u041A\u0415\u041C\u0412\u0420\u0418 2024", "2024-12-15", "2024-12-15", "2024-12-15",
         "invalid"},
        {"15. 2024 Mar", "invalid", "invalid", "invalid", "invalid"},
        {"15 Marte 2024", "invalid", "invalid", "invalid", "invalid"},
        {"15-Mar-2024", "invalid", "invalid", "invalid", "invalid"},
        {"15-J\u00E4n-2024", "invalid", "invalid", "invalid", "invalid"},
        {"Mar 15 2024", "invalid", "invalid", "invalid", "invalid"},
        {"15 03 2024", "invalid", "invalid", "invalid", "invalid"},
        // A no-break space separates tokens like any white space.
        {"15\u00A0Mar\u00A02024", "2024-03-15", "2024-03-15", "2024-03-15", "invalid"},
        // Year, day, month: only under iso_only, only where the middle number cannot be a month.
        // Elsewhere the numeric reading sees day 2024, month 13 and the year 05.
        {"2024-13-05", "ambiguous", "invalid", "invalid", "2024-05-13"},
        {"2024-05-13", "2024-05-13", "2024-05-13", "2024-05-13", "2024-05-13"},
        {"2024-12-05", "2024-12-05", "2024-12-05", "2024-12-05", "2024-12-05"},
        {"2024-31-02", "ambiguous", "invalid", "invalid", "invalid"},
        {"2024-13-13", "ambiguous", "invalid", "invalid", "invalid"},
        {"2024-+13-+05", "invalid", "invalid", "invalid", "2024-05-13"},
        {"2024-13- 05", "ambiguous", "invalid", "invalid", "invalid"},
        // Nothing to read.
        {"", "invalid", "invalid", "invalid", "invalid"},
        {"   ", "invalid", "invalid", "invalid", "invalid"},
        {"45366", "invalid", "invalid", "invalid", "invalid"},
        {"yesterday", "invalid", "invalid", "invalid", "invalid"},
    };
    // EXPECT_EQ does not stop the test, so one run reports every failing row, and the streamed
    // text tells which row it was.
    for (const TextCase& c : cases) {
        // The order is judged before the calendar. "31/02/2024" passes the order check, 31 being
        // no month and 2 being one, and then fails as a date, so it is invalid. "03/15/2024" is
        // ambiguous although only one order fits it, because its first number is below 13.
        // "00/05/2024" is ambiguous for the same reason.
        EXPECT_EQ(outcome(parse_date_text(c.text, DateConvention::auto_safe)), c.auto_safe) << c.text;
        // A two-digit year at the end is widened around a pivot: 69 gives 2069 and 70 gives 1970.
        // A three-digit one such as 024 is refused. The widening does not apply to a leading year
        // in the dashed ISO form, where 24 stays year 24.
        EXPECT_EQ(outcome(parse_date_text(c.text, DateConvention::day_month_year)), c.dmy) << c.text;
        // The selected order is final: "15/03/2024" is invalid here because 15 is no month, and
        // the parser does not fall back to reading the day first.
        EXPECT_EQ(outcome(parse_date_text(c.text, DateConvention::month_day_year)), c.mdy) << c.text;
        // The year-day-month reading is tried only after the ISO one cannot apply. "2024-12-05"
        // stays 5 December since 12 is a month, "2024-13-05" becomes 13 May, and "2024-31-02" is
        // invalid because February has no day 31. Month names are refused here even when they are
        // clear.
        EXPECT_EQ(outcome(parse_date_text(c.text, DateConvention::iso_only)), c.iso) << c.text;
    }
}

// Under auto_safe a numeric date reads only where its first number cannot be a month (13 or
// more) and its second can (12 or less); every other order is ambiguous, never guessed.
TEST(ParseCellDate, AutoSafeReadsOnlyADayThatCannotBeAMonth) {
    // March has 31 days, so every day in the loop exists and the result depends only on whether
    // the first number could be a month.
    for (int day = 1; day <= 31; ++day) {
        const std::string text = (day < 10 ? "0" : "") + std::to_string(day) + "/03/2024";
        // Days 1 to 12 are ambiguous and 13 to 31 read, so 12 and 13 are the edge under test. The
        // expected day needs no zero padding because each day that reads already has two digits.
        EXPECT_EQ(outcome(parse_date_text(text, DateConvention::auto_safe)),
                  day <= 12 ? "ambiguous" : "2024-03-" + std::to_string(day))
            << text;
    }
    // The first number is held at 13, a day that every month has, while the second runs one past
    // December. "13/02/2024" reads as 2024-02-13, and "13/13/2024" is ambiguous because neither
    // number can be the month.
    for (int month = 1; month <= 13; ++month) {
        // The padding is wrapped in std::string because adding two C strings would be adding
        // pointers, which does not compile.
        const std::string text = "13/" + std::string(month < 10 ? "0" : "") + std::to_string(month) + "/2024";
        EXPECT_EQ(outcome(parse_date_text(text, DateConvention::auto_safe)),
                  month <= 12 ? "2024-" + std::string(month < 10 ? "0" : "") + std::to_string(month) + "-13"
                              : std::string("ambiguous"))
            << text;
    }
}

// The errors are built by hand, without the parser, so message() has to choose its wording from
// the kind and the quoted text alone. The whole sentence is compared, so any change of wording
// must be made here too.
TEST(CellDateError, MessagesQuoteTheCellAsWritten) {
    using K = CellDateError::Kind;
    // The extra parentheses keep the preprocessor from splitting the macro's arguments at the
    // comma inside the braces.
    EXPECT_EQ((CellDateError{K::ambiguous_date, "12/03/2024"}).message(),
              "Date '12/03/2024' is ambiguous; select DMY or MDY explicitly.");
    // A text no date order reads says so and names forms that read; an impossible numeric date
    // is the selected order's to refuse.
    EXPECT_EQ((CellDateError{K::invalid_date, " x "}).message(),
              "Date ' x ' is in a form no date order reads; save the column as dates in the workbook or write it "
              "as 2024-03-15 or 15/03/2024.");
    // Same kind as the case above but another message: this text has the shape of a numeric date,
    // so the blame falls on the convention and not on the form.
    EXPECT_EQ((CellDateError{K::invalid_date, "31/02/2024"}).message(),
              "Date '31/02/2024' cannot be parsed under the selected convention.");
    // A month named in Ge'ez letters is the Ethiopian calendar's: the fix is Gregorian dates, not
    // the same numbers in another form.
    EXPECT_EQ((CellDateError{K::invalid_date, "15 \u1218\u130B\u1262\u1275 2016"}).message(),
              "Date '15 \u1218\u130B\u1262\u1275 2016' names its month in the Ethiopian calendar, which is not "
              "read; re-export the column with Gregorian dates, such as 2024-03-15.");
    // A year counted in the Minguo calendar is named as such, with the Gregorian form that reads.
    EXPECT_EQ((CellDateError{K::invalid_date, "113/03/15"}).message(),
              "Date '113/03/15' counts its year 113 in the Minguo (Republic of China) calendar, which is 2024; "
              "re-export the column with Gregorian years, such as 2024-03-15.");
    EXPECT_EQ((CellDateError{K::generic_numeric_date_not_allowed, "45366"}).message(),
              "Numeric value '45366' is not date-formatted by Excel and will not be guessed as a date.");
    // The text as given, untrimmed.
    EXPECT_EQ(parse_date_text(" 12/03/2024 ", DateConvention::auto_safe).error(),
              (CellDateError{K::ambiguous_date, " 12/03/2024 "}));
}

// The year is recognised only when the rest forms a real date once converted, by adding 1911: 113
// becomes 2024.
TEST(MinguoYear, OnlyAThreeDigitYearBeforeAMonthAndADay) {
    const auto taiwan = minguo_year(" 113/03/15 ");
    // ASSERT ends the test here if nothing was recognised, so the lines below never dereference an
    // empty optional.
    ASSERT_TRUE(taiwan);
    EXPECT_EQ(taiwan->year, 113u);
    EXPECT_EQ(platform::format_iso_date(taiwan->gregorian), "2024-03-15");
    EXPECT_EQ(platform::format_iso_date(minguo_year("113.1.5")->gregorian), "2024-01-05");
    // In turn: a two-digit year, a thirteenth month, 30 February, a year already Gregorian, the
    // year in last place, and no day.
    for (const char* text : {"99/03/15", "113/13/01", "113/02/30", "2024/03/15", "15/03/113", "113/03"})
        EXPECT_FALSE(minguo_year(text)) << text;
}

using K = records::SourceValueKind;

// Kind, raw text and ISO text are set independently and not checked against each other, which lets
// a test build contradictory cells, such as a number whose text looks like a date.
WorksheetCell cell(K kind, std::string_view raw, std::string_view iso_date = {}) {
    WorksheetCell c;
    c.kind = kind;
    c.set_raw(raw);
    c.set_iso_date(iso_date);
    return c;
}

// The kind decides first which text, if any, is read. Only text cells are expected to vary with
// the convention; the others must give the same result under all four.
TEST(ParseCellDate, CellKinds) {
    const DateConvention all[] = {DateConvention::auto_safe, DateConvention::day_month_year,
                                  DateConvention::month_day_year, DateConvention::iso_only};
    for (DateConvention convention : all) {
        // A date serial in a number cell is never guessed, also under iso_only.
        EXPECT_EQ(outcome(parse_cell_date(cell(K::number, "45366"), convention)), "numeric");
        // The error carries the raw text with its leading space, so the user sees the cell as it
        // stands.
        EXPECT_EQ(parse_cell_date(cell(K::native_date, " 45366"), convention).error().detail, " 45366");
        // Even a perfect ISO text is refused in a number cell, because the kind is checked before
        // the content.
        EXPECT_EQ(outcome(parse_cell_date(cell(K::number, "2024-03-15"), convention)), "numeric");
        // A date-formatted cell reads from its ISO text whatever the convention.
        EXPECT_EQ(outcome(parse_cell_date(cell(K::native_date, "45366", "2024-03-15"), convention)), "2024-03-15");
        // Without ISO text a date-formatted cell fails; its serial number is not converted as a
        // fallback.
        EXPECT_EQ(outcome(parse_cell_date(cell(K::native_date, "45366"), convention)), "invalid");
        // The ISO field must hold the ISO form: "15/03/2024" is refused even under day_month_year,
        // which would read it from a text cell.
        EXPECT_EQ(outcome(parse_cell_date(cell(K::native_date, "x", "15/03/2024"), convention)), "invalid");
        EXPECT_EQ(outcome(parse_cell_date(cell(K::boolean, "TRUE"), convention)), "invalid");
        EXPECT_EQ(outcome(parse_cell_date(cell(K::error, "#VALUE!"), convention)), "invalid");
        // An empty cell yields no date even if its raw text would read as one.
        EXPECT_EQ(outcome(parse_cell_date(cell(K::empty, "2024-03-15"), convention)), "invalid");
        // Text cells follow the same rules as the table above, so a month name reads under every
        // convention except iso_only.
        EXPECT_EQ(outcome(parse_cell_date(cell(K::text, "15 Mar 2024"), convention)),
                  convention == DateConvention::iso_only ? "invalid" : "2024-03-15");
    }
}

}  // namespace
}  // namespace quarrow::import
