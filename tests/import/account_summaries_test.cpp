// The account summaries of an import's rows.
#include "import/account_summaries.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/population_inputs.h"

namespace quarrow::import {
namespace {

using quarrow::testing::import_of;
using quarrow::testing::kMax;
using quarrow::testing::Row;
using records::AccountSummary;
using records::ImportResult;
using records::RowClassification;
using records::SignConvention;

// Builds an expected summary from totals written as text, so sums too large for the decimal type
// can still be spelled out digit by digit. The blocked count defaults to 0, and only cases with
// blocked rows pass it.
AccountSummary summary(std::string code, std::optional<std::string> name, std::uint64_t rows, std::string debit,
                       std::string credit, std::string net, std::string absolute, std::uint64_t blocked = 0) {
    // The values are positional and must follow the field order of AccountSummary. The four totals
    // are adjacent strings, so swapping two of them would still compile and only show up as a
    // failed comparison.
    return AccountSummary{std::move(code), std::move(name),     rows,   std::move(debit), std::move(credit),
                          std::move(net),  std::move(absolute), blocked};
}

// The debits of the blocked, excluded and review rows are distinct powers of two, so a wrong total
// shows which row was wrongly added or dropped. Counting row 11 for "1000", for example, would
// give 7 instead of 3.
TEST(AccountSummaries, OneForEachTrimmedCodeInFirstSeenOrder) {
    const ImportResult import = import_of({
        Row(1).code("4000").debit("1"),
        Row(2).code("1000").debit("1"),
        Row(3).code(" 4000").debit("1"),
        Row(4).code("4000 ").debit("1"),
        Row(5).code("2000").debit("1"),
        Row(6).code("40a").debit("1"),
        Row(7).code("40A").debit("1"),
        Row(8).code("   ").debit("1"),
        Row(9).name("No code").debit("1"),
        // Blocked rows are still ledger lines, and counted apart; excluded rows are not.
        Row(10).code("1000").debit("2").as(RowClassification::blocked),
        Row(11).code("1000").debit("4").as(RowClassification::user_excluded),
        Row(12).code("3000").debit("8").as(RowClassification::structural_excluded),
        Row(13).code("2000").debit("16").as(RowClassification::review),
    });
    // Vector equality checks the order as well as the contents. "1000" is 1 + 2 over two rows, one
    // of them blocked; "2000" is 1 + 16, because a review row counts like any other. "3000" has no
    // entry, since its only row is excluded, and neither do the blank and missing codes. Codes
    // differing only in case stay apart.
    EXPECT_EQ(summarise_accounts(import.rows), (std::vector<AccountSummary>{
                                                   summary("4000", std::nullopt, 3, "3", "0", "3", "3"),
                                                   summary("1000", std::nullopt, 2, "3", "0", "3", "3", 1),
                                                   summary("2000", std::nullopt, 2, "17", "0", "17", "17"),
                                                   summary("40a", std::nullopt, 1, "1", "0", "1", "1"),
                                                   summary("40A", std::nullopt, 1, "1", "0", "1", "1"),
                                               }));
}

// The name is the first one that is not blank, trimmed: for "4000", row 1 has none, row 2 is
// blank, row 3 gives "Sales", and row 4 comes too late to replace it.
TEST(AccountSummaries, NamesAndTotals) {
    const ImportResult import = import_of({
        Row(1).code("4000").amount(SignConvention::debit_positive, "100", "100", "100", "0"),
        Row(2).code("4000").name("  ").amount(SignConvention::debit_positive, "30.50", "70.50", "50.50", "20"),
        Row(3).code("4000").name("  Sales ").debit("0"),
        Row(4).code("4000").name("Other income"),
        // Rows without an amount count and add nothing.
        Row(5).code("5000"),
        Row(6).code("5000"),
        // An unreadable text adds nothing here; population building refuses it instead.
        Row(7).code("6000").amount(SignConvention::debit_positive, "-5", "5", "1,000", "5"),
        // Debit and credit texts, not the signed amount.
        Row(8).code("7000").amount(SignConvention::credit_positive, "50", "50", "0", "50"),
        // Exact beyond the decimal range.
        Row(9).code("8000").debit(kMax),
        Row(10).code("8000").debit(kMax),
        Row(11).code("8000").credit("0.01"),
    });
    // For "4000", debit is 100 + 50.50 = 150.5 with the trailing zero dropped, net is 150.5 - 20 =
    // 130.5, and absolute is 100 + 70.50 = 170.5. "7000" nets to -50 although its signed amount is
    // 50.
    EXPECT_EQ(summarise_accounts(import.rows),
              (std::vector<AccountSummary>{
                  summary("4000", "Sales", 4, "150.5", "20", "130.5", "170.5"),
                  summary("5000", std::nullopt, 2, "0", "0", "0", "0"),
                  summary("6000", std::nullopt, 1, "0", "5", "-5", "5"),
                  summary("7000", std::nullopt, 1, "0", "50", "-50", "50"),
                  summary("8000", std::nullopt, 3, "158456325028528675187087900670", "0.01",
                          "158456325028528675187087900669.99", "158456325028528675187087900670.01"),
              }));
}

// An account appears only if at least one row both carries a code that is not blank and is not
// excluded. Each row here fails one of those conditions, and the empty input has no rows at all.
TEST(AccountSummaries, NoQualifyingRowsGiveAnEmptyList) {
    EXPECT_TRUE(summarise_accounts({}).empty());
    const ImportResult import = import_of({
        Row(1).code("4000").debit("1").as(RowClassification::user_excluded),
        Row(2).code("").debit("1"),
        Row(3).debit("1"),
    });
    EXPECT_TRUE(summarise_accounts(import.rows).empty());
}

}  // namespace
}  // namespace quarrow::import
