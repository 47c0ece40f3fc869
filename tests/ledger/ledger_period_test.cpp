// The period a ledger's postings cover, checked against the engagement's financial year.
#include "ledger/ledger_period.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/population_inputs.h"

namespace quarrow::ledger {
namespace {

using quarrow::testing::import_of;
using quarrow::testing::Row;
using records::DateField;
using records::RowClassification;

// Dereferences the parse result without checking it, so the text must be a readable ISO date;
// meant for literals in these tests.
platform::Date day(const char* text) { return *platform::parse_iso_date(text); }

// Both days belong to the period.
PostingPeriod between(const char* first, const char* last) { return PostingPeriod{day(first), day(last)}; }

// Derives the first day of a year from its last day alone, including year ends on and around a
// leap day.
TEST(LedgerPeriod, FinancialYearOfAYearEnd) {
    // Going back a year and adding a day is not enough at a month's end: from 2025-02-28 it would
    // give 2024-02-29, since 2024 is a leap year. A month's last day therefore leads to the first
    // of the following month, 2024-03-01.
    const struct {
        const char* end;
        const char* start;
    } cases[] = {
        {"2025-02-28", "2024-03-01"},  // a month's last day: the next month's first, a year earlier
        {"2024-02-29", "2023-03-01"}, {"2025-06-30", "2024-07-01"}, {"2025-12-31", "2025-01-01"},
        {"2025-08-15", "2024-08-16"},  // mid-month: the day after the same date a year earlier
    };
    for (const auto& c : cases) {
        const auto year = financial_year_ending(day(c.end));
        // Fatal, because the result is dereferenced on the next line; the year end is printed to
        // identify the case.
        ASSERT_TRUE(year) << c.end;
        EXPECT_EQ(*year, (FinancialYear{day(c.start), day(c.end)})) << c.end;
    }
}

// A shortfall is measured in whole months at either end. Starting on 4 March in a year that begins
// on 1 March gives no warning, while starting on 2 May does.
TEST(LedgerPeriod, WarnsWhenThePostingsCoverLessThanTheYear) {
    const struct {
        const char* name;
        PostingPeriod period;
        const char* year_end;
        // Empty means that no warning is expected. Otherwise the full sentence is compared,
        // including its uncovered stretches: these run from the day after the last posting, so
        // postings ending on 2024-08-31 leave 2024-09-01 onwards.
        std::optional<std::string> warning;
    } cases[] = {
        {"half a year against a February year end", between("2024-03-01", "2024-08-31"), "2025-02-28",
         "The postings run from 2024-03-01 to 2024-08-31, but the financial year runs from 2024-03-01 to "
         "2025-02-28: nothing is posted from 2024-09-01 to 2025-02-28. A section sliced from this ledger samples "
         "only part of the year, not the whole year."},
        {"the whole year", between("2024-03-01", "2025-02-28"), "2025-02-28", std::nullopt},
        {"first and last days inside the year's first and last months", between("2024-03-04", "2025-02-25"),
         "2025-02-28", std::nullopt},
        {"postings beyond the year are not a shortfall", between("2024-01-15", "2025-04-30"), "2025-02-28",
         std::nullopt},
        {"short at both ends", between("2024-05-02", "2024-12-31"), "2025-02-28",
         "The postings run from 2024-05-02 to 2024-12-31, but the financial year runs from 2024-03-01 to "
         "2025-02-28: nothing is posted from 2024-03-01 to 2024-05-01 or from 2025-01-01 to 2025-02-28. A section "
         "sliced from this ledger samples only part of the year, not the whole year."},
        {"the prior year's ledger", between("2023-03-01", "2024-02-29"), "2025-02-28",
         "The postings run from 2023-03-01 to 2024-02-29, outside the financial year 2024-03-01 to 2025-02-28: "
         "this ledger holds none of that year. A section sliced from it samples another period."},
        {"no dated postings", PostingPeriod{}, "2025-02-28",
         "No posting carries a date that reads, so the ledger's period cannot be checked against the financial "
         "year 2024-03-01 to 2025-02-28."},
    };
    // No blocked rows are passed here, so the sentences may say outright that nothing is posted.
    for (const auto& c : cases) EXPECT_EQ(period_warning(c.period, day(c.year_end)), c.warning) << c.name;
}

// A stretch without usable postings is never said to hold nothing where blocked rows fall in it,
// or may: their count is said instead.
TEST(LedgerPeriod, BlockedRowsAreCountedWhereTheyFall) {
    // Leaves exactly one uncovered stretch, March 2024, so the cases differ only in where the
    // blocked rows fall.
    const PostingPeriod period = between("2024-04-01", "2025-02-28");
    // The opening and closing are the same in each case, and only the clause between them depends
    // on the blocked rows.
    const std::string opening =
        "The postings run from 2024-04-01 to 2025-02-28, but the financial year runs from 2024-03-01 to "
        "2025-02-28: ";
    const std::string closing =
        ". A section sliced from this ledger samples only part of the year, not the whole year.";
    const struct {
        const char* name;
        // Holds the dates of the blocked rows that can be read and a count of those that cannot.
        // In the third case 1 and 31 March both count, as the ends of the stretch belong to it,
        // while 1 June does not: two rows, not three.
        BlockedPlaces blocked;
        std::string said;
    } cases[] = {
        {"none blocked", {}, "nothing is posted from 2024-03-01 to 2024-03-31"},
        {"blocked rows elsewhere", {{day("2024-06-01")}, 0}, "nothing is posted from 2024-03-01 to 2024-03-31"},
        {"blocked rows in the stretch",
         {{day("2024-03-01"), day("2024-03-31"), day("2024-06-01")}, 0},
         "no usable posting falls from 2024-03-01 to 2024-03-31 (2 blocked rows fall there)"},
        {"blocked rows whose dates do not read",
         {{}, 3},
         "no usable posting falls from 2024-03-01 to 2024-03-31 (3 blocked rows whose dates do not read may fall "
         "there)"},
        {"both",
         {{day("2024-03-15")}, 1},
         "no usable posting falls from 2024-03-01 to 2024-03-31 (1 blocked row falls there, and 1 blocked row whose "
         "date does not read may fall there)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(period_warning(period, day("2025-02-28"), c.blocked), opening + c.said + closing) << c.name;

    // Row 5 is a usable posting and row 8 is set aside, so neither may appear among the blocked
    // places. Of the two blocked rows one has a date and the other none.
    records::ImportResult import = import_of({
        Row(5).code("1").debit("1").date(DateField::transaction, "2024-04-10"),
        Row(6).code("1").date(DateField::transaction, "2024-03-02").as(RowClassification::blocked),
        Row(7).code("1").as(RowClassification::blocked),
        Row(8).code("1").date(DateField::transaction, "2023-01-01").as(RowClassification::structural_excluded),
    });
    import.conventions.dates.required_field = DateField::transaction;
    // Row 6 gives its date and row 7 adds one to the count of unread dates.
    EXPECT_EQ(blocked_places(import), (BlockedPlaces{{day("2024-03-02")}, 1}));
}

TEST(LedgerPeriod, PeriodOfTheUsableRowsByTheRequiredDate) {
    // The first row carries two dates, so the result shows which field was used: 10 April by
    // transaction, 2 March by posting.
    records::ImportResult import = import_of({
        Row(5).code("1").debit("1").date(DateField::transaction, "2024-04-10").date(DateField::posting, "2024-03-02"),
        Row(6).code("1").debit("1").date(DateField::transaction, "2024-06-30").as(RowClassification::review),
        // Neither a set-aside nor a blocked row is a posting.
        Row(7)
            .code("1")
            .debit("1")
            .date(DateField::transaction, "2023-01-01")
            .as(RowClassification::structural_excluded),
        Row(8).code("1").date(DateField::transaction, "2026-01-01").as(RowClassification::blocked),
        Row(9).code("1").debit("1"),
    });
    import.conventions.dates.required_field = DateField::transaction;
    // The period starts at the first row's transaction date, as the required field says, and ends
    // with the row under review, which still counts as a posting. The undated last row adds
    // nothing and does not empty the period.
    EXPECT_EQ(posting_period(import), between("2024-04-10", "2024-06-30"));
    // Without a required date field a row counts by its first date (transaction, posting, document).
    import.conventions.dates.required_field = std::nullopt;
    import.rows[0].normalized.dates.erase(DateField::transaction);
    // With its transaction date erased, the first row falls back to its posting date, which moves
    // the start to 2 March. The end stays, as row 6 still has its transaction date.
    EXPECT_EQ(posting_period(import), between("2024-03-02", "2024-06-30"));
    import.rows = {Row(5).code("1").debit("1")};
    // Usable rows without any date give the empty period, the same value that draws the warning
    // about no dated postings above.
    EXPECT_EQ(posting_period(import), PostingPeriod{});
}

}  // namespace
}  // namespace quarrow::ledger
