// The date-order and decimal-convention proofs over a sheet's own cells.
#include "ledger/ledger_proofs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/case_names.h"
#include "support/worksheet_builder.h"

namespace quarrow::ledger {
namespace {

using quarrow::testing::CellSpec;
using quarrow::testing::D;
using quarrow::testing::N;
using quarrow::testing::T;
using quarrow::testing::WorksheetBuilder;
using records::DateConvention;

// The proof over one column of cells, one per row.
DateOrderProof prove(const std::vector<CellSpec>& cells) {
    WorksheetBuilder b;
    std::uint32_t n = 1;
    for (const CellSpec& c : cells) b.row(n++, {c});
    const import::LoadedWorksheet sheet = b.build();
    std::vector<const import::WorksheetCell*> column;
    for (const auto& row : sheet.rows) column.push_back(&row.cells[0]);
    return prove_date_order(column);
}

DateOrderProof ordered(DateConvention order, std::string sentence) {
    return DateOrderProof{{std::move(sentence)}, std::nullopt, order};
}
DateOrderProof asking(std::string question) { return DateOrderProof{{}, std::move(question), std::nullopt}; }
const DateOrderProof kUnambiguous{{"Dates are stated unambiguously; no day/month order applies."}, {}, {}};

TEST(NumericDateParts, ShapeOfTheText) {
    struct Case {
        CellSpec cell;
        std::optional<std::pair<std::uint32_t, std::uint32_t>> parts;
    };
    const std::vector<Case> cases = {
        {T("13/01/2024"), std::pair{13u, 1u}},  {T("  1.2.2024 "), std::pair{1u, 2u}},
        {T("1-2-2024"), std::pair{1u, 2u}},     {T("1/2.24"), std::pair{1u, 2u}},
        {T("0/45/2024"), std::pair{0u, 45u}},   {T("4294967295/1/2024"), std::pair{4294967295u, 1u}},
        {T("4294967296/1/2024"), std::nullopt},  // beyond 32 bits
        {T("12/31/224"), std::nullopt},          // a three-character year
        {T("1/2/2024 10:00"), std::nullopt},    {T("1/2"), std::nullopt},
        {T("1/2/3/2024"), std::nullopt},        {T("1//2024"), std::nullopt},
        {T("a/2/2024"), std::nullopt},          {N("1/2/2024"), std::nullopt},  // only text cells
    };
    for (const Case& c : cases) {
        WorksheetBuilder b;
        b.row(1, {c.cell});
        const auto sheet = b.build();
        EXPECT_EQ(numeric_date_parts(sheet.rows[0].cells[0]), c.parts) << c.cell.raw;
    }
}

TEST(OrdinalNumber, Suffixes) {
    const std::vector<std::pair<std::uint64_t, std::string>> cases = {
        {0, "0th"},     {1, "1st"},     {2, "2nd"},       {3, "3rd"},
        {4, "4th"},     {11, "11th"},   {12, "12th"},     {13, "13th"},
        {21, "21st"},   {22, "22nd"},   {23, "23rd"},     {101, "101st"},
        {111, "111th"}, {112, "112th"}, {1013, "1013th"}, {4294967295u, "4294967295th"}};
    for (const auto& [n, text] : cases) EXPECT_EQ(ordinal_number(n), text);
}

TEST(DateOrderProof, WitnessesDecide) {
    EXPECT_EQ(prove({}), DateOrderProof{});
    EXPECT_EQ(prove({T("01/02/2024"), T("13/01/2024"), T("01/02/2024"), T("14/01/2024")}),
              ordered(DateConvention::day_month_year,
                      "Dates read day-first: '13/01/2024' can only be the day before the month."));
    EXPECT_EQ(prove({T(" 12/31/24 ")}), ordered(DateConvention::month_day_year,
                                                "Dates read month-first: '12/31/24' can only be the month before "
                                                "the day."));
    const std::string disagreement =
        "The dates disagree about their own order: '13/01/2024' can only be day-first, but '01/13/2024' can only be "
        "month-first. Which order does this ledger use?";
    EXPECT_EQ(prove({T("01/13/2024"), T("13/01/2024"), T("02/13/2024")}), asking(disagreement));
    EXPECT_EQ(prove({T("13/01/2024"), T("01/02/2024"), T("01/13/2024")}), asking(disagreement));
}

TEST(DateOrderProof, AmbiguousDatesAsk) {
    EXPECT_EQ(prove({T("03/04/2024"), T("05/06/2024")}),
              asking("Is '03/04/2024' the 3rd of month 4 (day first) or the 4th of month 3 (month first)? Every date "
                     "in this ledger is written this way, so the sheet cannot answer for itself."));
    EXPECT_EQ(prove({T("11/12/2024")}),
              asking("Is '11/12/2024' the 11th of month 12 (day first) or the 12th of month 11 (month first)? Every "
                     "date in this ledger is written this way, so the sheet cannot answer for itself."));
    // Once an order is proven the ambiguous dates are simply read in it.
    EXPECT_EQ(prove({T("03/04/2024"), T("25/04/2024")}).order, DateConvention::day_month_year);
}

TEST(DateOrderProof, OtherDatedCellsAreUnambiguous) {
    EXPECT_EQ(prove({D("45366", "2024-03-15"), D("45367", "2024-03-16")}), kUnambiguous);
    EXPECT_EQ(prove({T("5 March 2024")}), kUnambiguous);
    EXPECT_EQ(prove({T("12/31/224")}), kUnambiguous);
    EXPECT_EQ(prove({T("1/2/2024 10:00")}), kUnambiguous);
    // A year written first states its own order: it proves neither day-first nor month-first.
    EXPECT_EQ(prove({T("2024-03-05"), T("2024-03-25")}), kUnambiguous);
    EXPECT_EQ(prove({T("2024-03-05"), T("03/04/2024")}).question.has_value(), true);
}

TEST(DateOrderProof, IgnoredCells) {
    // Both numbers above 12 count nowhere; numbers, blanks, booleans and errors are not looked at.
    EXPECT_EQ(prove({T("32/33/2024"), T("   "), N("45366"), quarrow::testing::Bool("TRUE"),
                     quarrow::testing::Err("#N/A"), quarrow::testing::Empty()}),
              DateOrderProof{});
}

struct DecimalCase {
    std::vector<std::string> amounts;  // text cells of the one amount column
    std::pair<char32_t, char32_t> separators;
    std::string sentence;
};

class DecimalConventionProof : public ::testing::TestWithParam<DecimalCase> {};

TEST_P(DecimalConventionProof, DecidesAndDiscloses) {
    WorksheetBuilder b;
    b.row(1, {T("Amount")});
    std::uint32_t n = 2;
    for (const std::string& a : GetParam().amounts) b.row(n++, {T(a)});
    const auto sheet = b.build();
    std::vector<std::string> disclosures{"before"};
    const std::uint64_t columns[] = {0};
    EXPECT_EQ(prove_decimal_convention(sheet.rows, 1, columns, {"R", "ZAR"}, disclosures), GetParam().separators);
    EXPECT_EQ(disclosures, (std::vector<std::string>{"before", GetParam().sentence}));
}

const std::pair<char32_t, char32_t> kPoint{U'.', U','};
const std::pair<char32_t, char32_t> kComma{U',', U'.'};
const std::string kDefault = "No amount cell distinguished the decimal convention; the point-decimal default applies.";

INSTANTIATE_TEST_SUITE_P(
    Cases, DecimalConventionProof,
    ::testing::Values(
        DecimalCase{{}, kPoint, kDefault}, DecimalCase{{"1234", "R 500"}, kPoint, kDefault},
        DecimalCase{
            {"1,234.56"}, kPoint, "Amounts use a point decimal with comma thousands, proven against 1 amount cell."},
        DecimalCase{{"1,234.56", "9.876,50"},
                    kPoint,
                    "Amounts use a point decimal with comma thousands, proven against 2 amount cells."},
        DecimalCase{{"9.876,50", "12,5", "100"}, kComma, "Amounts use a comma decimal, proven against 3 amount cells."},
        DecimalCase{{"ZAR 1.234,56", "not money", "   "},
                    kComma,
                    "Amounts use a comma decimal, proven against 1 amount cell."}),
    [](const auto& info) { return quarrow::testing::case_name(info.index, info.param.sentence.substr(0, 20)); });

const std::pair<char32_t, char32_t> kCommaSpace{U',', U' '};
const std::pair<char32_t, char32_t> kPointSpace{U'.', U' '};

// Thousands grouped by a space, in any of its three spellings, are tried with either decimal mark
// once the point and comma conventions leave cells unread; a stray space-grouped cell does not
// outvote the grouping most cells use.
INSTANTIATE_TEST_SUITE_P(
    SpaceGrouped, DecimalConventionProof,
    ::testing::Values(
        DecimalCase{{"23 758,02", "758,02", "1 000"},
                    kCommaSpace,
                    "Amounts use a comma decimal with a space grouping the thousands, proven against 3 amount cells."},
        DecimalCase{{"23\u00A0758,02", "1\u00A0234\u00A0567,10", "12 000,00"},
                    kCommaSpace,
                    "Amounts use a comma decimal with a no-break space grouping the thousands, proven against 3 amount "
                    "cells."},
        DecimalCase{{"23\u202F758,02", "R 1\u202F000,00"},
                    kCommaSpace,
                    "Amounts use a comma decimal with a narrow no-break space grouping the thousands, proven against "
                    "2 amount cells."},
        DecimalCase{{"23 758.02", "758.02"},
                    kPointSpace,
                    "Amounts use a point decimal with a space grouping the thousands, proven against 2 amount cells."},
        // Grouped by a space only, the decimal mark unproven: the point, as everywhere else.
        DecimalCase{{"23 758", "1 000 000"},
                    kPointSpace,
                    "Amounts use a point decimal with a space grouping the thousands, proven against 2 amount cells."},
        // More cells grouped by a comma than by a space: the comma grouping stands as before.
        DecimalCase{{"1,234.56", "2,000.00", "1 234.56"},
                    kPoint,
                    "Amounts use a point decimal with comma thousands, proven against 2 amount cells."},
        DecimalCase{{"1.234,56", "2.000,00", "23 758,02"},
                    kComma,
                    "Amounts use a comma decimal, proven against 2 amount cells."}),
    [](const auto& info) { return quarrow::testing::case_name(info.index, info.param.sentence.substr(0, 40)); });

const std::pair<char32_t, char32_t> kPointApostrophe{U'.', U'\''};
const std::pair<char32_t, char32_t> kCommaApostrophe{U',', U'\''};

// Thousands grouped by an apostrophe are tried with either decimal mark once the point and comma
// conventions leave cells unread; cells below a thousand, which carry no apostrophe, still count.
INSTANTIATE_TEST_SUITE_P(
    ApostropheGrouped, DecimalConventionProof,
    ::testing::Values(
        DecimalCase{{"1'254.18", "254.18", "-12'000.00", "R 1'000'000.50"},
                    kPointApostrophe,
                    "Amounts use a point decimal with an apostrophe grouping the thousands, proven against 4 amount "
                    "cells."},
        DecimalCase{{"1'254,18", "254,18"},
                    kCommaApostrophe,
                    "Amounts use a comma decimal with an apostrophe grouping the thousands, proven against 2 amount "
                    "cells."},
        // Grouped by an apostrophe only, the decimal mark unproven: the point, as everywhere else.
        DecimalCase{{"1'254", "100"},
                    kPointApostrophe,
                    "Amounts use a point decimal with an apostrophe grouping the thousands, proven against 2 amount "
                    "cells."},
        // More cells grouped by a comma than by an apostrophe: the comma grouping stands as before.
        DecimalCase{{"1,234.56", "2,000.00", "1'234.56"},
                    kPoint,
                    "Amounts use a point decimal with comma thousands, proven against 2 amount cells."},
        // An apostrophe that groups nothing proves nothing.
        DecimalCase{{"1'23.45", "O'Brien"},
                    kPoint,
                    "No amount cell distinguished the decimal convention; the point-decimal default applies."},
        // More cells grouped by a space than by an apostrophe: the space grouping stands.
        DecimalCase{{"23 758.02", "1 000.00", "1'234.56"},
                    kPointSpace,
                    "Amounts use a point decimal with a space grouping the thousands, proven against 2 amount cells."}),
    [](const auto& info) { return quarrow::testing::case_name(info.index, info.param.sentence.substr(0, 40)); });

TEST(DecimalConventionProofScope, OnlyTextCellsOfTheAmountColumnsBelowTheHeader) {
    WorksheetBuilder b;
    b.row(1, {T("9.876,50"), T("9.876,50")});  // at the header: skipped
    b.row(2, {T("Debit"), T("Credit")});
    b.row(3, {N("1234.5"), T("9.876,50")});  // a number cell is never considered
    b.row(4, {T("1,234.56")});               // too short to reach the second column
    const auto sheet = b.build();
    std::vector<std::string> disclosures;
    const std::uint64_t columns[] = {0, 1, 7};
    EXPECT_EQ(prove_decimal_convention(sheet.rows, 2, columns, {"R"}, disclosures), kPoint);
    // The builder pads row 4; the padded cell is empty and counts nowhere: one point-only cell, one comma-only.
    EXPECT_EQ(disclosures.at(0), "Amounts use a point decimal with comma thousands, proven against 2 amount cells.");
}

}  // namespace
}  // namespace quarrow::ledger
