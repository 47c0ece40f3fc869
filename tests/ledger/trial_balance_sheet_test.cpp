// Heading roles and line reading of a trial-balance sheet; whole workbooks are read in the
// command's tests.
#include "ledger/trial_balance_sheet.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "support/worksheet_builder.h"

namespace quarrow::ledger {
namespace {

using quarrow::testing::WorksheetBuilder;

// One row of cells and the roles it must be given. The roles and the verdict on whether the row is
// a heading are expected separately, because a role alone does not make a heading: a lone debit
// column is recognised at its index and the row is still refused.
struct HeadingCase {
    const char* name;
    std::vector<std::string> cells;
    TrialBalanceColumns expected;
    bool heading;
};
// GoogleTest finds this by argument-dependent lookup, so a failing case prints its name instead of
// the bytes of the struct.
void PrintTo(const HeadingCase& c, std::ostream* os) { *os << c.name; }

class TrialBalanceHeadingTest : public ::testing::TestWithParam<HeadingCase> {};

// The built sheet has a single row, so front() is the row under test. The columns are compared as
// a whole, so a role given to a cell that should have none fails as surely as a missed one.
TEST_P(TrialBalanceHeadingTest, RolesOfTheRow) {
    const HeadingCase& c = GetParam();
    const import::LoadedWorksheet sheet = WorksheetBuilder().row(c.cells).build();
    const TrialBalanceColumns columns = trial_balance_columns_of(sheet.rows.front());
    EXPECT_EQ(columns, c.expected);
    EXPECT_EQ(columns.makes_heading(), c.heading);
}

// The arguments follow the member order of TrialBalanceColumns and share one type, so two swapped
// by mistake would still compile. The indexes count from 0.
TrialBalanceColumns roles(std::optional<std::size_t> code, std::optional<std::size_t> name,
                          std::optional<std::size_t> debit, std::optional<std::size_t> credit,
                          std::optional<std::size_t> balance) {
    return {code, name, debit, credit, balance};
}
constexpr std::nullopt_t no = std::nullopt;

// A second code heading replaces the first, while a second name or balance heading does not:
// 'Code', 'ACCOUNT CODE' gives code column 1, but 'Account', 'Name' leaves the name at column 0.
INSTANTIATE_TEST_SUITE_P(
    Cells, TrialBalanceHeadingTest,
    ::testing::Values(
        HeadingCase{"NearMisses", {"GL code", "Closing balance", "Dr", "Cr", "Debit and credit"}, {}, false},
        HeadingCase{"DebitAlone", {"", "Debit"}, roles(no, no, 1, no, no), false},
        HeadingCase{"DebitAndCredit", {"Debits", "Total credit"}, roles(no, no, 0, 1, no), true},
        HeadingCase{"LaterCodeWins", {"Code", "  ACCOUNT CODE  ", "Name"}, roles(1, 2, no, no, no), true},
        HeadingCase{"FirstNameStays", {"Account", "Name", "account name"}, roles(no, 0, no, no, no), true},
        HeadingCase{"FirstBalanceStays", {"Net", "Balance", "Rep"}, roles(no, no, no, no, 0), true},
        HeadingCase{
            "PeriodsPlayNoRole", {"Balance 31 Mar 2024", "Dec 2023 code", "Net"}, roles(no, no, no, no, 2), true},
        // Trimmed of any white space, no-break spaces included, and lower-cased.
        HeadingCase{"TrimmedAndLowerCased",
                    {"CODE\xC2\xA0",
                     "\xC2\xA0"
                     "Account Name"},
                    roles(0, 1, no, no, no),
                    true}),
    [](const ::testing::TestParamInfo<HeadingCase>& info) { return std::string(info.param.name); });

TEST(TrialBalanceLines, HeadingRowAmountsSkipAndPass) {
    // Row 1 is a title above the heading; the heading leaves neither a balance nor a debit and
    // credit column, so the amount is the rightmost amount outside the code and name columns.
    const import::LoadedWorksheet sheet = WorksheetBuilder()
                                              .row({"Trial balance 2024"})
                                              .row({"Name", "Code", "Note", ""})
                                              .row({"Sales 2024", "4000", "x", "-"})
                                              .row({"Cash", "1000", "12", ""})
                                              .row({"Loan", "2000", "3", "1,5"})
                                              .row({"Total", "", "", "9"})
                                              .row({"Rent", "TOTAL rent", "", "9"})
                                              .row({"", "", "", ""})
                                              .row({"12.5", "3000", "", "(7)"})
                                              .build();
    const TrialBalanceSheetLines read = read_trial_balance_lines(sheet);
    // Row numbers count from 1 and include the title and the heading. Row 3 has a code but no
    // amount in its last two cells, and its 4000 and 2024 must not stand in for one. Row 5 ends in
    // the unreadable '1,5' and is skipped rather than read as the 3 before it.
    EXPECT_EQ(read.skipped_rows, (std::vector<std::uint32_t>{3, 5}));
    // The two total rows, one labelled in the name column and one in the code column, and the
    // blank row are passed over without being reported as skipped. The last row keeps its amount,
    // -7 from '(7)', but its name cell '12.5' is itself an amount and so gives no name.
    EXPECT_EQ(read.lines, (std::vector<TrialBalanceLine>{
                              {"1000", "Cash", platform::Decimal::from_int64(12)},
                              {"3000", std::nullopt, platform::Decimal::from_int64(-7)},
                          }));
}

TEST(TrialBalanceLines, WithoutHeadingAnUnreadableCellIsNoAmountButMayBeAName) {
    const import::LoadedWorksheet sheet = WorksheetBuilder()
                                              .row({"4000", "Sales 1.5E3", "100"})
                                              .row({"4100", "Cost 2024", "7"})
                                              .row({"4200", "Rent", "12", "1.5E3"})
                                              .row({"4300", "1.234,56"})
                                              .build();
    const TrialBalanceSheetLines read = read_trial_balance_lines(sheet);
    // In row 3 the unreadable '1.5E3' on the right blocks the 12 to its left. Row 4 has nothing
    // but an unreadable cell after its code.
    EXPECT_EQ(read.skipped_rows, (std::vector<std::uint32_t>{3, 4}));
    // 'Sales 1.5E3' is unreadable as an amount and therefore can serve as the name, while 'Cost
    // 2024' gives none although the line's amount, 7, is still read.
    EXPECT_EQ(read.lines, (std::vector<TrialBalanceLine>{
                              {"4000", "Sales 1.5E3", platform::Decimal::from_int64(100)},
                              {"4100", std::nullopt, platform::Decimal::from_int64(7)},
                          }));
}

}  // namespace
}  // namespace quarrow::ledger
