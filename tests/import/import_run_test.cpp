/*
 * Builds small worksheets in memory, runs the import over them and checks what comes back: the
 * grouping of sheet rows, the accounts read from headings, the duplicate findings, the counts and
 * the assembled result. A test either calls one step directly on the builder's rows, or fills an
 * ImportInput, adjusts its mapping and decisions, and hands it to run_import. The input is
 * consumed by that call, so what a test still needs from it is copied first or the input is built
 * anew. Expectations name rows by their number in the sheet and findings by their codes in order.
 * Larger sheets near the end check that splitting the work or visiting rows one by one gives the
 * same rows as a plain run.
 */
#include "import/import_run.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "import/import_fingerprints.h"
#include "import/import_validation.h"
#include "import/row_issues.h"
#include "support/issue_codes.h"
#include "support/worksheet_builder.h"

namespace quarrow::import {
namespace {

using quarrow::testing::Bool;
using quarrow::testing::CellSpec;
using quarrow::testing::D;
using quarrow::testing::Empty;
using quarrow::testing::Err;
using quarrow::testing::N;
using quarrow::testing::T;
using quarrow::testing::with_formula;
using quarrow::testing::WorksheetBuilder;
using records::ImportedRow;
using records::ImportIssueCode;
using records::RowClassification;
using records::RowDecision;
using records::SignConvention;

using quarrow::testing::codes;
using quarrow::testing::Codes;

// The name and time are fixed, so two decisions made here differ in their row and reason alone;
// IndexKeepsTheLastOfARow tells its two decisions on row 7 apart by the reason.
RowDecision decision(std::uint32_t row, std::string reason = "not a ledger line") {
    return RowDecision{row, std::move(reason), "ann", "2024-05-01T10:00:00Z"};
}

// Finds the first row with the number, scanning in result order. Where one sheet row yields two
// postings, that is the row's own posting, which stands before its contra posting. The reference
// points into the result passed in, so a temporary result serves within a single expression and no
// longer.
const ImportedRow& row_numbered(const records::ImportResult& r, std::uint32_t number) {
    for (const ImportedRow& row : r.rows) {
        if (row.identity.original_row_number == number) return row;
    }
    // GoogleTest reports an exception that leaves a test body as a failure of that test, so a
    // missing row ends the test here instead of yielding a reference to nothing.
    throw std::runtime_error("no such row");
}

// Headings Date, Description, Document, Debit, Credit in row 2 under a title row; the rows are
// the test's. Debit and credit columns, the date in A, the description in B, the document in C.
ImportInput request(const std::vector<std::pair<std::uint32_t, std::vector<CellSpec>>>& rows) {
    // Rows 1 and 2 are taken by the title and the headings, so the rows handed in start at 3 and
    // expectations quote those same numbers.
    WorksheetBuilder sheet;
    sheet.row(1, {T("Example Trading")});
    // The padding around Description and the formula behind Document are there for
    // AssemblesTheEvidence, which expects both to come through as found; tidying them here breaks
    // that test.
    sheet.row(2,
              {T("Date"), T(" Description "), with_formula(T("Document"), "=\"Document\""), T("Debit"), T("Credit")});
    for (const auto& [number, cells] : rows) sheet.row(number, cells);
    ImportInput in;
    in.worksheet = sheet.build();
    // Sheet rows count from 1 but the mapping's columns count from 0: header row 2 is the sheet's
    // second row, while amount columns 3 and 4 are D and E.
    in.header_row = 2;
    in.mapping.amount = records::DebitCreditAmounts{3, 4, SignConvention::debit_positive};
    in.mapping.transaction_date = 0;
    in.mapping.description = 1;
    in.mapping.document_number = 2;
    return in;
}

// Turns a refusal into an exception carrying its message, so tests that expect a result can use it
// directly. Tests that expect a refusal call run_import themselves and look at the error.
records::ImportResult run(ImportInput in) {
    auto result = run_import(std::move(in));
    if (!result) throw std::runtime_error(result.error().message());
    return std::move(*result);
}

// ---- Label text

TEST(CellLabelText, LabelsAgainstNumbers) {
    // The expected answer is whether the cell reads as words and could therefore be a heading or a
    // remark, as opposed to a number or nothing.
    struct Case {
        CellSpec cell;
        bool label;
    };
    // The edges matter most here. "1.2.3" is no valid number yet is no label either, while "1e5"
    // is a label because of its letter. Brackets alone, "()", are a label, but brackets around
    // digits, "(1,234.50)", are a negative figure. A date written as text counts as a label; white
    // space counts as empty.
    const Case cases[] = {
        {T("Sales"), true},       {T("()"), true},      {T(" ( ) "), true},      {T("R 100"), true},
        {T("01/02/2024"), true},  {Bool("TRUE"), true}, {Err("#N/A"), true},     {T("4000 : Sales"), true},
        {T("(1,234.50)"), false}, {T("-5"), false},     {T("+1 000.00"), false}, {N("1000"), false},
        {T("   "), false},        {Empty(), false},     {T("1.2.3"), false},     {T("1e5"), true},
    };
    for (const Case& c : cases) {
        const LoadedWorksheet sheet = WorksheetBuilder().row(1, {c.cell}).build();
        // The raw text is quoted in the failure message so that a case of blanks can be told from
        // an empty one.
        EXPECT_EQ(cell_has_label_text(sheet.rows[0].cells[0]), c.label) << "'" << c.cell.raw << "'";
    }
}

// ---- Continuation rows

class Continuations : public ::testing::Test {
protected:
    // The description column (B) carries continuation text.
    std::vector<SourceRowGroup> group(const LoadedWorksheet& sheet) {
        // The 1 is a column index counted from 0, so it means column B; every sheet in these tests
        // puts its description there.
        return group_source_rows(sheet.rows, records::ContinuationRows{1});
    }
    // Reads through the group's cells(), which gives the joined text where rows were joined and
    // the sheet's own text otherwise. The same helper therefore serves both kinds of group.
    static std::string joined(const SourceRowGroup& g) { return std::string(g.cells().cells[1].raw()); }
};

TEST_F(Continuations, RowsJoinIntoTheTransactionAboveInSheetOrder) {
    // Each piece is trimmed and the pieces are set one space apart: " Rent  ", " March " and "and
    // April" give "Rent March and April". In row 5 the empty text and the two blanks beside the
    // description count as empty cells; if they counted as filled, the row would start a group of
    // its own.
    const LoadedWorksheet sheet = WorksheetBuilder()
                                      .row(3, {T("2024-03-01"), T(" Rent  "), N("100")})
                                      .row(4, {Empty(), T(" March "), Empty()})
                                      .row(5, {T(""), T("and April"), T("  ")})
                                      .row(6, {T("2024-03-02"), T("Fuel"), N("5")})
                                      .build();
    const auto groups = group(sheet);
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].row_number(), 3u);
    EXPECT_EQ(joined(groups[0]), "Rent March and April");
    EXPECT_EQ(groups[0].continuation_rows, (std::vector<std::uint32_t>{4, 5}));
    // The sheet's own row is left as it was; the group reads a copy.
    EXPECT_EQ(sheet.rows[0].cells[1].raw(), " Rent  ");
    // A group that took in no rows carries no joined copy at all, so this is the sign that the
    // text was read straight from the sheet.
    EXPECT_FALSE(groups[1].joined);
    EXPECT_TRUE(groups[1].continuation_rows.empty());
}

TEST_F(Continuations, WhereARowIsNotAContinuation) {
    // Each of the four rows must stand as its own group. Row 6 shows that a zero counts as a
    // filled cell: a row with an amount of 0 is a line, not more text for the line above.
    const LoadedWorksheet sheet = WorksheetBuilder()
                                      .row(3, {Empty(), T("first line"), Empty()})  // no group yet
                                      .row(4, {T("2024-03-01"), T("Rent"), N("1")})
                                      .row(5, {Empty(), T(" \t "), Empty()})  // white space only
                                      .row(6, {Empty(), T("more"), N("0")})   // another cell filled
                                      .build();
    const auto groups = group(sheet);
    // The count is asserted first because the loop below would pass on an empty list.
    ASSERT_EQ(groups.size(), 4u);
    for (const auto& g : groups) {
        EXPECT_TRUE(g.continuation_rows.empty());
        EXPECT_FALSE(g.joined);
    }
}

TEST_F(Continuations, ABlankRowTakesTheContinuationBelowIt) {
    // The blank row 4 opens a group, so the text in row 5 joins the nearest group above it, the
    // blank one, and does not reach past it to Rent in row 3.
    const LoadedWorksheet sheet = WorksheetBuilder()
                                      .row(3, {T("2024-03-01"), T("Rent"), N("1")})
                                      .row(4, {})
                                      .row(5, {Empty(), T("for March"), Empty()})
                                      .build();
    const auto groups = group(sheet);
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(joined(groups[0]), "Rent");
    EXPECT_EQ(groups[1].row_number(), 4u);
    EXPECT_EQ(joined(groups[1]), "for March");
    // The cell was empty in the sheet. Once text is joined into it, its kind has to change too, or
    // readers that go by the kind would take the cell for empty.
    EXPECT_EQ(groups[1].cells().cells[1].kind, records::SourceValueKind::text);
    EXPECT_EQ(groups[1].continuation_rows, (std::vector<std::uint32_t>{5}));
}

TEST_F(Continuations, JoiningIntoANumberOrDateGivesPlainText) {
    // Columns hold a computed 42 and a date stored as 45352. After a join neither is a number or a
    // date any more, so the typed readings and the formula must be gone from the joined cell.
    const LoadedWorksheet sheet = WorksheetBuilder()
                                      .row(3, {T("x"), with_formula(N("42"), "=6*7"), N("1")})
                                      .row(4, {Empty(), T("units"), Empty()})
                                      .row(5, {T("y"), D("45352", "2024-03-01"), N("1")})
                                      .row(6, {Empty(), T("approx."), Empty()})
                                      .build();
    const auto groups = group(sheet);
    ASSERT_EQ(groups.size(), 2u);
    // A reference into the group's own cells, so groups has to stay in place while it is read.
    const WorksheetCell& number = groups[0].cells().cells[1];
    EXPECT_EQ(number.kind, records::SourceValueKind::text);
    EXPECT_EQ(number.raw(), "42 units");
    EXPECT_FALSE(number.number_text());
    EXPECT_FALSE(number.formula());
    const WorksheetCell& date = groups[1].cells().cells[1];
    // The join takes the cell's raw text, 45352, and not the date 2024-03-01 that the cell also
    // carried.
    EXPECT_EQ(date.raw(), "45352 approx.");
    EXPECT_FALSE(date.iso_date());
}

TEST_F(Continuations, ManyContinuationsCostTheirLength) {
    // Thirty thousand continuation rows under one transaction: joined once, not once per row.
    WorksheetBuilder builder;
    builder.row(3, {T("2024-03-01"), T("start"), N("1")});
    // Rows 4 to 30003 make 30000 continuations, the count expected below.
    for (std::uint32_t r = 4; r < 30004; ++r) builder.row(r, {Empty(), T("word"), Empty()});
    const LoadedWorksheet sheet = builder.build();
    const auto groups = group(sheet);
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0].continuation_rows.size(), 30000u);
    // "start" is 5 characters and each continuation adds a space and "word", 5 more: 5 + 30000 * 5
    // = 150005.
    EXPECT_EQ(joined(groups[0]).size(), 5 + 30000 * 5u);
    // One stored text for the whole chain, since a single column was joined. An entry for each row
    // would show that the text had been rebuilt along the way.
    EXPECT_EQ(groups[0].joined->own_text.size(), 1u);
}

TEST(ImportRun, ContinuationRowsEndToEnd) {
    ImportInput in = request({{3, {T("2024-03-01"), T("Rent"), T("D1"), N("100"), Empty()}},
                              {4, {Empty(), T("for March"), Empty(), Empty(), Empty()}},
                              {5, {T("2024-03-02"), T("Fuel"), T("D2"), Empty(), N("5")}}});
    // request leaves row joining unset, so a test that wants continuations has to ask for them;
    // column 1 is the description column the rows above use.
    in.mapping.row_join = records::ContinuationRows{1};
    const records::ImportResult r = run(std::move(in));
    ASSERT_EQ(r.rows.size(), 2u);
    EXPECT_EQ(r.summary.source_rows, 2u);  // transactions, not sheet rows
    EXPECT_EQ(r.rows[0].normalized.description, "Rent for March");
    // The recorded source value is the joined text too, so the evidence kept for row 3 agrees with
    // its normalized description instead of showing "Rent" alone.
    EXPECT_EQ(r.rows[0].original_mapped_values.at(records::mapped_field(records::MappedFieldKind::description)).raw,
              "Rent for March");
    EXPECT_EQ(r.rows[0].identity.continuation_rows, (std::vector<std::uint32_t>{4}));
}

TEST(ImportRun, NoDecisionOnAContinuationRow) {
    ImportInput in = request({{3, {T("2024-03-01"), T("Rent"), T("D1"), N("100"), Empty()}},
                              {4, {Empty(), T("for March"), Empty(), Empty(), Empty()}}});
    in.mapping.row_join = records::ContinuationRows{1};
    // Row 4 is folded into row 3 and has no result row of its own that could carry the exclusion.
    // The run is refused as a whole rather than dropping the decision unnoticed.
    in.decisions.user_exclusions = {decision(4)};
    const auto r = run_import(std::move(in));
    ASSERT_FALSE(r);
    // The full message is compared, row number included, because it tells the user where the
    // decision belongs instead.
    EXPECT_EQ(r.error().message(),
              "Invalid import row decision: user exclusion targets row 4, which is a continuation of the transaction "
              "above it; decide on the transaction row instead");
}

// ---- Section headings

TEST(SectionHeadings, CodesAndNames) {
    // A case without a section expects the row not to be a heading at all; synthesised then plays
    // no part, since the loop moves on before comparing it.
    struct Case {
        const char* heading;
        std::optional<std::pair<std::string, std::string>> section;  // code, name
        bool synthesised;
    };
    // A code is split off at the first " : " with a space on both sides and something before it,
    // so "A : : B" gives "A" and ": B". Otherwise the whole trimmed text is the name and the code
    // is made from it: ASCII letters are lowered, other letters kept, and runs of anything else
    // become one hyphen. "4000:Sales" has no spaces round its colon and so becomes "4000-sales".
    const Case cases[] = {
        {"4000 : Sales", std::pair<std::string, std::string>{"4000", "Sales"}, false},
        {"A : : B", std::pair<std::string, std::string>{"A", ": B"}, false},
        {": Sales", std::pair<std::string, std::string>{"sales", ": Sales"}, true},
        {"Sales \u2014 Export", std::pair<std::string, std::string>{"sales-export", "Sales \u2014 Export"}, true},
        {"  \u00DCBER Stra\u00DFe 5  ",
         std::pair<std::string, std::string>{"\u00FCber-stra\u00DFe-5", "\u00DCBER Stra\u00DFe 5"}, true},
        {"4000:Sales", std::pair<std::string, std::string>{"4000-sales", "4000:Sales"}, true},
        // Rule lines name no account.
        {"=====", std::nullopt, false},
        {"***", std::nullopt, false},
        {"()", std::nullopt, false},
        // Totals and balances are ordinary rows.
        {"Total", std::nullopt, false},
        {"Closing balance 28 Feb", std::nullopt, false},
    };
    for (const Case& c : cases) {
        // The figures 1 and "(2.50)" beside the text must not stop it from being a heading, even
        // though the second one is stored as text.
        const LoadedWorksheet sheet = WorksheetBuilder().row(9, {T(c.heading), N("1"), T("(2.50)"), Empty()}).build();
        const auto section = section_heading(sheet.rows[0]);
        // Asserting that both sides agree on presence makes the check of section alone enough:
        // past the continue, the expected pair is known to be filled as well.
        ASSERT_EQ(section.has_value(), c.section.has_value()) << c.heading;
        if (!section) continue;
        EXPECT_EQ(section->code, c.section->first) << c.heading;
        EXPECT_EQ(section->name, c.section->second) << c.heading;
        EXPECT_EQ(section->code_synthesised, c.synthesised) << c.heading;
        EXPECT_EQ(section->header_row_number, 9u);
    }
}

TEST(SectionHeadings, OnlyColumnACarriesLabelText) {
    // What decides is whether a cell reads as a label, not how it is stored. "-1,000.00" in row 4
    // is a text cell but reads as a number, so the heading beside it stands, whereas "Cash" in row
    // 2 is a second label and rules the row out.
    const LoadedWorksheet sheet = WorksheetBuilder()
                                      .row(1, {N("1000"), Empty()})         // a bare number
                                      .row(2, {T("Bank"), T("Cash")})       // a second label
                                      .row(3, {Empty(), T("Bank")})         // not in column A
                                      .row(4, {T("Bank"), T("-1,000.00")})  // numbers beside it
                                      .build();
    EXPECT_FALSE(section_heading(sheet.rows[0]));
    EXPECT_FALSE(section_heading(sheet.rows[1]));
    EXPECT_FALSE(section_heading(sheet.rows[2]));
    EXPECT_TRUE(section_heading(sheet.rows[3]));
}

// A heading may carry its account's opening balance, worded, and that balance's side beside it; a
// side mark with no balance label, or any other words, make the row a line, not a heading.
TEST(SectionHeadings, OpeningBalanceAndItsSideBesideTheHeading) {
    // The label goes into column B and the mark into column D, with the figure 12500 between them
    // in every case, so the outcome depends on the two words alone.
    struct Case {
        const char* label;
        const char* mark;
        bool heading;
    };
    const Case cases[] = {
        {"Opening balance", "Dr", true},    {"Opening balance", "cr", true},
        {"Opening balance", "", true},      {"", "Dr", false},
        {"Opening balance", "Paid", false}, {"Cash sale", "Dr", false},
    };
    for (const Case& c : cases) {
        const LoadedWorksheet sheet =
            WorksheetBuilder().row(6, {T("1101 - Cash"), T(c.label), N("12500"), T(c.mark)}).build();
        // Reset for each case, so that a true left by one heading cannot pass for the answer of
        // the next.
        bool opens = false;
        const auto section = section_heading(sheet.rows[0], 0, &opens);
        ASSERT_EQ(section.has_value(), c.heading) << c.label << " | " << c.mark;
        if (!section) continue;
        EXPECT_EQ(section->code, "1101") << c.label << " | " << c.mark;
        // Wrapping the label in a string_view compares the characters; comparing the two const
        // char pointers would compare addresses. An empty side mark still counts as an opening
        // balance, as the third case shows.
        EXPECT_EQ(opens, std::string_view(c.label) == "Opening balance") << c.label << " | " << c.mark;
    }
}

TEST(ImportRun, AccountsFromSectionHeadings) {
    // The rows walk through the states in order: no section yet (3), stray text in column B (4), a
    // coded heading (5), lines under it on both sides of a rule line (6 to 8), an uncoded heading
    // (9), a line under it (10) and a total (11).
    ImportInput in = request({
        {3, {T("2024-03-01"), T("Before any section"), T("D0"), N("1"), Empty()}},
        {4, {Empty(), T("page 2")}},
        {5, {T("4000 : Sales")}},
        {6, {T("2024-03-02"), T("Cash sale"), T("D1"), Empty(), N("10")}},
        {7, {T("=====")}},  // a rule line: the section goes on beneath it
        {8, {T("2024-03-03"), T("Card sale"), T("D2"), Empty(), N("20")}},
        {9, {T("Rent expense")}},
        {10, {T("2024-03-04"), T("March"), T("D3"), N("30"), Empty()}},
        {11, {T("Total"), Empty(), Empty(), N("31"), N("30")}},
    });
    in.mapping.account_assignment = records::AccountsFromSectionHeaders{};
    const records::ImportResult r = run(std::move(in));
    EXPECT_EQ(codes(row_numbered(r, 3)), Codes{"missing_account_section"});
    // The text stands in column B, so it opens no section and row 4 is held to be a leftover of a
    // page heading.
    EXPECT_EQ(codes(row_numbered(r, 4)), (Codes{"header_remnant_row", "missing_amount"}));
    EXPECT_EQ(row_numbered(r, 5).classification, RowClassification::structural_excluded);
    // Checks the leading code alone; the rest of the row's list, if there is more, is left open
    // here.
    EXPECT_EQ(codes(row_numbered(r, 5))[0], "section_header_row");

    const auto& sale = row_numbered(r, 6).normalized;
    EXPECT_EQ(sale.account_code, "4000");
    EXPECT_EQ(sale.account_name, "Sales");
    // Points to the heading's row in the sheet, so a reader can go from a posting to the line that
    // named its account. Row 8 below still says 5, although the rule line in row 7 lies between.
    EXPECT_EQ(sale.account_section_row, 5u);
    EXPECT_FALSE(sale.account_code_synthesised);
    EXPECT_EQ(row_numbered(r, 8).normalized.account_code, "4000");
    EXPECT_EQ(row_numbered(r, 8).normalized.account_section_row, 5u);
    EXPECT_EQ(row_numbered(r, 7).normalized.account_code, "4000");  // the rule line itself, as a row

    const auto& rent = row_numbered(r, 10).normalized;
    EXPECT_EQ(rent.account_code, "rent-expense");
    EXPECT_EQ(rent.account_name, "Rent expense");
    // "Rent expense" gives no code, so one is made from its name, and the flag keeps such a code
    // apart from one the sheet states, like 4000.
    EXPECT_TRUE(rent.account_code_synthesised);
    EXPECT_EQ(codes(row_numbered(r, 11))[0], "total_or_balance_row");
    // A total is kept out of the postings but still belongs to the section it closes, the last one
    // opened above it.
    EXPECT_EQ(row_numbered(r, 11).normalized.account_code, "rent-expense");
}

// Where the lines carry their account, a heading row above them that names an account by its code
// is structure, as it is under section headings; a lone title or note line says what it lacks,
// and a line that fills a field is a posting's, however its first cell reads.
TEST(ImportRun, CodedHeadingRowsAboveLinesThatCarryTheirAccount) {
    ImportInput in = request({
        {3, {T("4000 Sales - Tiles")}},
        {4, {T("2024-03-02"), T("Cash sale"), T("D1"), Empty(), N("10")}},
        {5, {T("Bank (1000)"), Empty(), Empty(), Empty(), Empty(), Empty(), N("250")}},  // a balance beside it
        {6, {T("Page 2")}},
        {7, {T("4000 Sales"), Empty(), T("D2"), N("5"), Empty()}},
    });
    // Column F is mapped as the account column, yet the rows here leave it empty. Row 4 is still
    // ready, so a missing account value does not block a line.
    in.mapping.account_code = 5;
    // With column G mapped as a running balance, the 250 in row 5 is a balance standing beside a
    // heading and does not turn the row into a posting.
    in.mapping.running_balance = 6;
    const records::ImportResult r = run(std::move(in));
    EXPECT_EQ(row_numbered(r, 3).classification, RowClassification::structural_excluded);
    EXPECT_EQ(codes(row_numbered(r, 3))[0], "section_header_row");
    EXPECT_EQ(row_numbered(r, 4).classification, RowClassification::ready);
    EXPECT_EQ(codes(row_numbered(r, 5))[0], "section_header_row");
    EXPECT_EQ(row_numbered(r, 6).classification, RowClassification::blocked);
    // "Page 2" holds a number but is not taken as naming an account, so the row is judged as a
    // line and reports each thing it lacks.
    EXPECT_EQ(codes(row_numbered(r, 6)), (Codes{"missing_amount", "invalid_date", "blank_description"}));
    EXPECT_EQ(row_numbered(r, 7).classification, RowClassification::blocked);
    // Its first cell alone would read as a heading, but the row also has a reference and a debit
    // of 5. It is therefore a posting, and "4000 Sales" is then an invalid date.
    EXPECT_EQ(codes(row_numbered(r, 7)), (Codes{"invalid_date", "blank_description"}));
}

// A sheet whose column A is empty throughout has its headings in its first column that holds text.
TEST(ImportRun, HeadingsInTheFirstColumnThatHoldsText) {
    // The table is moved one column to the right, so the mapping below starts at 1 and column A
    // holds nothing.
    WorksheetBuilder sheet;
    sheet.row(1, {Empty(), T("Date"), T("Description"), T("Debit"), T("Credit")});
    sheet.row(2, {Empty(), T("4000 : Sales")});
    sheet.row(3, {Empty(), T("2024-03-02"), T("Cash sale"), Empty(), N("10")});
    sheet.row(4, {Empty(), T("Rent expense")});
    sheet.row(5, {Empty(), T("2024-03-04"), T("March"), N("30"), Empty()});
    ImportInput in;
    in.worksheet = sheet.build();
    in.header_row = 1;
    in.mapping.amount = records::DebitCreditAmounts{3, 4, SignConvention::debit_positive};
    in.mapping.transaction_date = 1;
    in.mapping.description = 2;
    in.mapping.account_assignment = records::AccountsFromSectionHeaders{};
    // The input is passed as a copy here, so the same mapping can be run again below with other
    // worksheets.
    const records::ImportResult r = run(in);
    EXPECT_EQ(codes(row_numbered(r, 2))[0], "section_header_row");
    EXPECT_EQ(row_numbered(r, 3).normalized.account_code, "4000");
    EXPECT_EQ(row_numbered(r, 3).classification, RowClassification::ready);
    EXPECT_EQ(row_numbered(r, 5).normalized.account_code, "rent-expense");

    // A single text in column A keeps the headings there: none in column B is taken.
    in.worksheet = WorksheetBuilder()
                       .row(1, {T("Ledger"), T("Date"), T("Description"), T("Debit"), T("Credit")})
                       .row(2, {Empty(), T("4000 : Sales")})
                       .row(3, {Empty(), T("2024-03-02"), T("Cash sale"), Empty(), N("10")})
                       .build();
    const records::ImportResult a = run(in);
    EXPECT_EQ(codes(row_numbered(a, 3)), Codes{"missing_account_section"});

    // Nor does a column A that only marks the total rows ("*"): the headings stand in column B.
    in.worksheet = WorksheetBuilder()
                       .row(1, {Empty(), T("Date"), T("Description"), T("Debit"), T("Credit")})
                       .row(2, {Empty(), T("4000 : Sales")})
                       .row(3, {Empty(), T("2024-03-02"), T("Cash sale"), Empty(), N("10")})
                       .row(4, {T("*"), Empty(), T("Total 4000"), Empty(), N("10")})
                       .build();
    const records::ImportResult starred = run(in);
    EXPECT_EQ(row_numbered(starred, 3).normalized.account_code, "4000");
    EXPECT_EQ(row_numbered(starred, 3).classification, RowClassification::ready);
    EXPECT_EQ(row_numbered(starred, 4).classification, RowClassification::structural_excluded);
}

// Under section headings, lines that no heading precedes take the account the sheet names above
// its rows, in its title or its name; a line of one cell stays a stray remnant. Where the title
// and the name name two accounts, the lines take the one chosen, and none until then.
TEST(ImportRun, LinesBeforeAnyHeadingTakeTheAccountTheSheetNames) {
    // Makes the same card each time with another sheet name and title, the two places an account
    // can be named. Row 4 holds nothing but a credit of 7, the one-cell line that has to stay a
    // remnant.
    const auto card = [](const char* sheet_name, const char* title) {
        ImportInput in;
        in.worksheet = WorksheetBuilder(sheet_name)
                           .row(1, {T(title)})
                           .row(2, {T("Date"), T("Description"), T("Debit"), T("Credit")})
                           .row(3, {T("2024-03-02"), T("Receipt"), N("10"), Empty()})
                           .row(4, {Empty(), Empty(), Empty(), N("7")})
                           .row(5, {T("2024-03-04"), T("Payment"), Empty(), N("4")})
                           .build();
        in.header_row = 2;
        in.mapping.amount = records::DebitCreditAmounts{2, 3, SignConvention::debit_positive};
        in.mapping.transaction_date = 0;
        in.mapping.description = 1;
        in.mapping.account_assignment = records::AccountsFromSectionHeaders{};
        return in;
    };
    // Title and sheet name both give 51, so there is nothing to choose between. From the title
    // come the code 51 and the name "Cash at bank"; the words before the code and the closing "for
    // 2024" belong to neither.
    const records::ImportResult titled = run(card("Card 51", "Account card 51 Cash at bank for 2024"));
    for (const std::uint32_t n : {3u, 5u}) {
        const auto& row = row_numbered(titled, n);
        EXPECT_EQ(row.classification, RowClassification::ready) << n;
        EXPECT_EQ(row.normalized.account_code, "51") << n;
        EXPECT_EQ(row.normalized.account_name, "Cash at bank") << n;
        EXPECT_EQ(row.normalized.account_section_row, 1u) << n;  // the title's row
    }
    EXPECT_EQ(codes(row_numbered(titled, 4))[0], "header_remnant_row");

    // "General ledger" names no account, so the sheet name is used and splits into the code 1010
    // and a name.
    const records::ImportResult named = run(card("1010 Cash", "General ledger"));
    EXPECT_EQ(row_numbered(named, 3).normalized.account_code, "1010");
    EXPECT_EQ(row_numbered(named, 3).normalized.account_section_row, std::nullopt);  // no row names it

    // The title says 51 and the sheet name 60. Taking either one without being told could post
    // every line to the wrong account, so the lines stay without one.
    const records::ImportResult crossed = run(card("Card 60", "Account card 51 Cash"));
    EXPECT_EQ(codes(row_numbered(crossed, 3)), Codes{"missing_account_section"});
    for (const auto& [source, code] :
         {std::pair{SheetAccountSource::title, "51"}, std::pair{SheetAccountSource::sheet_name, "60"}}) {
        // The option settles the conflict for the run: choosing the title gives 51, choosing the
        // sheet name gives 60. A fresh card is built for each pass because run_import takes the
        // input over.
        ImportRunOptions options;
        options.sheet_account_source = source;
        const auto chosen = run_import(card("Card 60", "Account card 51 Cash"), options);
        ASSERT_TRUE(chosen.has_value());
        EXPECT_EQ(row_numbered(*chosen, 3).normalized.account_code, code);
        EXPECT_EQ(row_numbered(*chosen, 5).classification, RowClassification::ready);
    }

    // Where a heading in the sheet names an account, a line before the first heading stays without
    // one: the title names the account only of a sheet whose rows name none.
    ImportInput headed = card("Card 51", "Account card 51 Cash at bank for 2024");
    // Replaces the worksheet alone and keeps the header row and mapping from card. The heading in
    // row 4 is the one difference that matters: it names 1020, so the title's 51 is no longer
    // offered to row 3.
    headed.worksheet = WorksheetBuilder("Card 51")
                           .row(1, {T("Account card 51 Cash at bank for 2024")})
                           .row(2, {T("Date"), T("Description"), T("Debit"), T("Credit")})
                           .row(3, {T("2024-03-02"), T("Receipt"), N("10"), Empty()})
                           .row(4, {T("1020 Petty cash"), Empty(), Empty(), Empty()})
                           .row(5, {T("2024-03-04"), T("Payment"), Empty(), N("4")})
                           .build();
    const records::ImportResult under_heading = run(std::move(headed));
    EXPECT_EQ(codes(row_numbered(under_heading, 3)), Codes{"missing_account_section"});
    EXPECT_EQ(row_numbered(under_heading, 5).normalized.account_code, "1020");

    // Under account columns the sheet's naming is never looked at.
    ImportInput columns = card("Card 51", "Account card 51 Cash");
    columns.mapping.account_assignment = records::AccountsFromColumns{};
    // The account stays empty instead of falling back on the title's 51, since no account column
    // is mapped. The temporary result lives until the end of this expression, which is as long as
    // the reference into it is needed.
    EXPECT_EQ(row_numbered(run(std::move(columns)), 3).normalized.account_code, std::nullopt);
}

// ---- Duplicates

TEST(ImportRun, DuplicateRowsAndReferences) {
    // Two separate findings are at work: duplicate_row, where the normalized values agree
    // throughout, and duplicate_document_reference, where the reference alone does. Rows 4, 5 and
    // 7 meet both, rows 3, 6 and 9 the second, and row 8 neither.
    ImportInput in = request({
        {3, {T("2024-03-01"), T("Rent"), T("INV-1"), N("100"), Empty()}},
        {4, {T("2024-03-02"), T("Fuel"), T("F-7"), Empty(), N("5")}},
        {5, {T("2024-03-02"), T("Fuel"), T("F-7"), Empty(), N("5")}},  // repeats row 4
        {6, {T("2024-03-03"), T("Rent"), T(" inv-1 "), N("100"), Empty()}},
        {7, {T("2024-03-02"), T("Fuel"), T("F-7"), Empty(), N("5.00")}},  // same amount, same text
        {8, {T("2024-03-02"), T("Fuel"), T("F-8"), Empty(), N("5")}},
        {9, {T("2024-03-04"), T("Excluded"), T("INV-1"), Empty(), N("9")}},
        {10, {T("2024-03-05"), T("No amount"), T("Z-1"), Empty(), Empty()}},
        {11, {T("2024-03-05"), T("No amount"), T("Z-1"), Empty(), Empty()}},
    });
    in.decisions.user_exclusions = {decision(9)};
    const records::ImportResult r = run(std::move(in));

    // Row 4 is the first of its kind and is flagged like its repeats: every row of a set carries
    // the findings, so a reader sees the whole set from any of its rows.
    EXPECT_EQ(codes(row_numbered(r, 4)), (Codes{"duplicate_row", "duplicate_document_reference"}));
    EXPECT_EQ(row_numbered(r, 4).classification, RowClassification::review);
    EXPECT_EQ(codes(row_numbered(r, 5)), (Codes{"duplicate_row", "duplicate_document_reference"}));
    // The workbook's number 5.00 reads as the canonical 5, so row 7 repeats row 4 too.
    EXPECT_EQ(codes(row_numbered(r, 7)), (Codes{"duplicate_row", "duplicate_document_reference"}));
    // Equal to row 4 in date, text and amount; the reference F-8 alone keeps it from being a
    // repeat.
    EXPECT_EQ(codes(row_numbered(r, 8)), Codes{});
    EXPECT_EQ(row_numbered(r, 8).classification, RowClassification::ready);

    // INV-1 and " inv-1 " share a key; the excluded row takes part in references only.
    const auto& rent = row_numbered(r, 3);
    EXPECT_EQ(codes(rent), Codes{"duplicate_document_reference"});
    // The message quotes the shared key, trimmed and in lower case, although row 3 itself is
    // written "INV-1".
    EXPECT_EQ(rent.issues[0].message, "Document reference 'inv-1' occurs on multiple source rows.");
    EXPECT_EQ(rent.issues[0].field, records::mapped_field(records::MappedFieldKind::document_number));
    // Row 6 agrees with row 3 in text and amount, but its date is two days later, so it shares the
    // reference without being a duplicate row.
    EXPECT_EQ(codes(row_numbered(r, 6)), Codes{"duplicate_document_reference"});
    EXPECT_EQ(codes(row_numbered(r, 9)), (Codes{"user_excluded", "duplicate_document_reference"}));
    EXPECT_EQ(row_numbered(r, 9).classification, RowClassification::user_excluded);

    // Rows without an amount are never duplicate rows.
    EXPECT_EQ(codes(row_numbered(r, 10)), (Codes{"missing_amount", "duplicate_document_reference"}));
    EXPECT_EQ(row_numbered(r, 10).classification, RowClassification::blocked);
}

TEST(ImportRun, EveryNormalisedFieldCountsForDuplicates) {
    ImportInput in = request({
        {3, {T("2024-03-02"), T("Fuel"), T("F-7"), Empty(), N("5"), T("north")}},
        {4, {T("2024-03-02"), T("Fuel"), T("F-7"), Empty(), N("5"), T("south")}},
    });
    // Column F, "north" against "south", is now the one thing in which the two rows differ, so a
    // comparison that left custom columns out would flag them.
    in.mapping.custom_risk_columns = {{"Region", 5}};
    // Both rows say F-7. Without unmapping the column they would share a reference, and the empty
    // lists expected below could not hold.
    in.mapping.document_number.reset();
    const records::ImportResult r = run(std::move(in));
    EXPECT_EQ(codes(r.rows[0]), Codes{});
    EXPECT_EQ(codes(r.rows[1]), Codes{});
}

TEST(DuplicateReferences, OnlyAsciiLettersFoldAndWhiteSpaceTrims) {
    // The no-break space after "inv-1" is trimmed like an ordinary blank, so that entry joins the
    // first two. The capital and small accented letters are not folded together, and "inv-10" must
    // not match on its first five characters.
    const char* numbers[] = {"INV-1", " inv-1 ", "\u00C9-1", "\u00E9-1", "inv-10", "inv-1\u00A0", "\u00E9-1 "};
    std::vector<ImportedRow> rows;
    for (const char* n : numbers) {
        // Nothing but the document number is set. A row without an amount is no candidate for
        // duplicate_row, so the single issue expected below comes from the reference.
        ImportedRow row;
        row.normalized.document_number = n;
        rows.push_back(std::move(row));
    }
    // Works on the whole list at once and adds its issues to the rows in place.
    flag_duplicate_rows(rows);
    // Lines up with numbers by index: 0, 1 and 5 share one key, 3 and 6 another, and 2 and 4 stand
    // alone.
    const bool shared[] = {true, true, false, true, false, true, true};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].issues.size(), shared[i] ? 1u : 0u) << numbers[i];
    }
    EXPECT_EQ(rows[3].issues[0].message, "Document reference '\u00E9-1' occurs on multiple source rows.");
}

// ---- Counting

ImportedRow dated(std::map<records::DateField, std::string> dates,
                  RowClassification classification = RowClassification::ready) {
    ImportedRow row;
    row.normalized.dates = std::move(dates);
    row.classification = classification;
    return row;
}

TEST(DateDistribution, TheRequiredDateElseTheFirstPresent) {
    using records::DateField;
    // The second row has the earlier date under document but the posting date comes first in the
    // order of choice, so it is the field that decides and not the calendar. The excluded third
    // row is counted like the others.
    const std::vector<ImportedRow> rows = {
        dated({{DateField::transaction, "2024-01-05"}, {DateField::posting, "2024-02-01"}}),
        dated({{DateField::posting, "2024-02-09"}, {DateField::document, "2023-12-30"}}),
        dated({{DateField::document, "2023-12-01"}}, RowClassification::structural_excluded),
        dated({}),
        dated({{DateField::transaction, "2024-1"}}),           // too short: not counted
        dated({{DateField::transaction, "2024-\u00E91-01"}}),  // seven characters, eight bytes
    };
    using Months = std::map<std::string, std::uint64_t>;
    // With no field required, the rows count by transaction, else posting, else document: January
    // 2024, February 2024 and December 2023, then the accented month. The row without dates and
    // the short one add nothing. The accented key shows that the month is cut after seven
    // characters, since a cut after seven bytes would lose the final 1.
    EXPECT_EQ(date_distribution_by_month(rows, std::nullopt),
              (Months{{"2023-12", 1}, {"2024-01", 1}, {"2024-02", 1}, {"2024-\u00E91", 1}}));
    // The first row moves from January to February because its posting date is now asked for. The
    // third has none and falls back to its document date.
    EXPECT_EQ(date_distribution_by_month(rows, DateField::posting),
              (Months{{"2023-12", 1}, {"2024-02", 2}, {"2024-\u00E91", 1}}));
    // The first row has no document date and falls back to its transaction date, so it counts in
    // January and not under its posting month.
    EXPECT_EQ(date_distribution_by_month(rows, DateField::document),
              (Months{{"2023-12", 2}, {"2024-01", 1}, {"2024-\u00E91", 1}}));
}

TEST(ImportRun, SummaryAndMonthsCountEveryRow) {
    ImportInput in = request({
        {3, {T("2024-03-01"), T("Rent"), T("D1"), N("100"), Empty()}},
        {4, {T("2024-03-09"), T("Excluded"), T("D2"), N("1"), Empty()}},
        {5, {}},
        {6, {T("2024-04-01"), Empty(), T("D3"), N("1"), Empty()}},
        {7, {T("2024-04-02"), T("Broken"), T("D4"), T("abc"), Empty()}},
    });
    in.decisions.user_exclusions = {decision(4)};
    const records::ImportResult r = run(std::move(in));
    // Five source rows, then five counts of 1 that add up to them: each row falls into exactly one
    // class, the blank row 5 included.
    EXPECT_EQ(r.summary, (records::ImportSummary{5, 1, 1, 1, 1, 1}));
    // March counts rows 3 and 4 although 4 is excluded by the user, and April counts rows 6 and 7
    // although "abc" is no amount. The blank row 5 has no date and so no month.
    EXPECT_EQ(r.date_distribution_by_month, (std::map<std::string, std::uint64_t>{{"2024-03", 2}, {"2024-04", 2}}));
}

// ---- The result as a whole

TEST(ImportRun, AssemblesTheEvidence) {
    ImportInput in = request({
        {3, {T("2024-03-01"), T("Rent"), T("D1"), N("100"), Empty()}},
        {4, {}},
        {5, {T("2024-03-02"), T("Fuel"), T("D2"), Empty(), N("5")}},
        {6, {T("Total"), Empty(), Empty(), N("100"), N("5")}},
    });
    // Both lists are given with the higher row first, so the ascending order checked below has to
    // come from the run.
    in.decisions.user_exclusions = {decision(5, "later"), decision(3, "earlier")};
    in.decisions.structural_inclusion_overrides = {decision(6), decision(4)};
    // Taken before the input is moved into run; afterwards these members of in can no longer be
    // relied on.
    const records::ColumnMapping mapping = in.mapping;
    const records::ImportConventions conventions = in.conventions;
    const records::ImportRequirements requirements = in.requirements;
    const records::ImportResult r = run(std::move(in));

    EXPECT_EQ(r.import_version, "audit-import-preflight-v3");
    EXPECT_EQ(r.file_name, "book.xlsx");
    EXPECT_EQ(r.workbook_fingerprint, std::string(64, 'a'));
    EXPECT_EQ(r.sheet_name, "Ledger");
    EXPECT_EQ(r.header_row, 2u);
    EXPECT_EQ(r.mapping, mapping);
    EXPECT_EQ(r.conventions, conventions);
    EXPECT_EQ(r.requirements, requirements);
    // Computed afresh from the header row and the copies, so the stored fingerprint has to follow
    // from exactly these parts and not from the rows or the file name.
    EXPECT_EQ(r.mapping_fingerprint, compute_mapping_fingerprint(2, mapping, conventions, requirements));
    using records::MappedFieldKind;
    EXPECT_EQ(r.mapped_fields, (std::set<records::MappedField>{records::mapped_field(MappedFieldKind::transaction_date),
                                                               records::mapped_field(MappedFieldKind::document_number),
                                                               records::mapped_field(MappedFieldKind::description),
                                                               records::mapped_field(MappedFieldKind::debit_amount),
                                                               records::mapped_field(MappedFieldKind::credit_amount)}));
    // Stops the test before the indexing below if a heading is absent.
    ASSERT_EQ(r.header_values.size(), 5u);
    EXPECT_EQ(r.header_values[1].raw, " Description ");  // as found, untrimmed
    EXPECT_EQ(r.header_values[2].formula, "=\"Document\"");
    EXPECT_EQ(r.header_values[0].formula, std::nullopt);

    // Decisions sorted by row; each row carries its own.
    EXPECT_EQ(r.decisions.user_exclusions[0].row_number, 3u);
    EXPECT_EQ(r.decisions.user_exclusions[1].row_number, 5u);
    EXPECT_EQ(r.decisions.structural_inclusion_overrides[0].row_number, 4u);
    EXPECT_EQ(row_numbered(r, 3).user_exclusion_decision->reason, "earlier");
    // The restored total reads as a row again: both amounts filled.
    EXPECT_EQ(codes(row_numbered(r, 6)), (Codes{"total_or_balance_row", "conflicting_debit_and_credit", "invalid_date",
                                                "blank_description", "structural_rule_overridden"}));
    EXPECT_EQ(row_numbered(r, 6).classification, RowClassification::blocked);
    // The blank row 4 and the excluded rows keep their places in the result; exclusion is a class,
    // not a removal.
    EXPECT_EQ(r.rows.size(), 4u);
    EXPECT_TRUE(validate_import_result(r));
}

TEST(ImportRun, OverridesMustTargetAProposedExclusion) {
    ImportInput in = request({{3, {T("2024-03-01"), T("Rent"), T("D1"), N("100"), Empty()}}, {4, {}}});
    // The override for the blank row 4 is in order, the one for row 3 is not, as row 3 is a ready
    // posting. One misplaced override refuses the whole run, and the message names that row.
    in.decisions.structural_inclusion_overrides = {decision(4), decision(3)};
    const auto r = run_import(std::move(in));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(),
              "Invalid import row decision: structural inclusion override for row 3 does not target a proposed "
              "structural exclusion");
}

TEST(ImportRun, RefusalsOfTheRequestComeFirst) {
    ImportInput in = request({{3, {T("2024-03-01"), T("Rent"), T("D1"), N("100"), Empty()}}});
    // Sheet rows count from 1, so 0 names no row and the request is refused before the rows are
    // read.
    in.header_row = 0;
    const auto r = run_import(std::move(in));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, ImportError::Kind::header_row_missing);
}

TEST(ImportRun, RoundTripThroughTheSavedForm) {
    // The rows gather what a saved form could lose: a quote, a tab and an accented letter in the
    // text, an error cell, a date that does not exist, a blank row, and two references that differ
    // in case alone.
    ImportInput in = request({
        {3, {T("2024-03-01"), T("Rent \"March\"\t\u00E9"), T("INV-1"), N("100"), Empty()}},
        {4, {}},
        {5, {T("2024-03-02"), T("Fuel"), T("inv-1"), Empty(), N("5.5")}},
        {6, {T("31/02/2024"), Empty(), Empty(), Err("#DIV/0!"), Empty()}},
    });
    // Reads column B, which is mapped as the description as well; one column may feed two fields
    // and both have to survive saving.
    in.mapping.custom_risk_columns = {{"Zone", 1}};
    in.decisions.user_exclusions = {decision(5)};
    in.decisions.structural_inclusion_overrides = {decision(4)};
    const records::ImportResult r = run(std::move(in));
    // Checked before saving too, so that a failure on the result read back can be put down to the
    // saved form.
    ASSERT_TRUE(validate_import_result(r));

    std::string saved;
    r.write_json_saved(saved);
    const auto back = records::ImportResult::read_json(saved);
    // The streamed detail is evaluated when the assertion fails and not otherwise, so the error is
    // not touched on a successful read.
    ASSERT_TRUE(back) << back.error().detail;
    EXPECT_EQ(*back, r);
    // Equality above compares the fields; this shows that the fingerprint depends on nothing that
    // is lost in saving.
    EXPECT_EQ(full_import_fingerprint(*back), full_import_fingerprint(r));
    EXPECT_TRUE(validate_import_result(*back));
}

TEST(ImportRun, FullFingerprintFollowsAnyChangeToTheResult) {
    const records::ImportResult r = run(request({
        {3, {T("2024-03-01"), T("Rent"), T("D1"), N("100"), Empty()}},
        {4, {T("2024-03-02"), T("Fuel"), T("D2"), Empty(), N("5")}},
    }));
    const std::string base = full_import_fingerprint(r);
    // An equal request run a second time must give the same fingerprint, or a difference below
    // would prove nothing.
    EXPECT_EQ(full_import_fingerprint(run(request({
                  {3, {T("2024-03-01"), T("Rent"), T("D1"), N("100"), Empty()}},
                  {4, {T("2024-03-02"), T("Fuel"), T("D2"), Empty(), N("5")}},
              }))),
              base);
    // Each change is made on its own copy of r, so every comparison with base rests on a single
    // difference.
    records::ImportResult message = r;
    message.rows[1].issues.push_back(row_issue::blank_description());
    EXPECT_NE(full_import_fingerprint(message), base);
    records::ImportResult order = r;
    // The same rows in another order must count as another result, so the fingerprint cannot be a
    // sum over rows that ignores their places.
    std::swap(order.rows[0], order.rows[1]);
    EXPECT_NE(full_import_fingerprint(order), base);
}

TEST(ImportRun, WorkersDoNotChangeTheResult) {
    std::vector<std::pair<std::uint32_t, std::vector<CellSpec>>> rows;
    const auto text = [](std::string prefix, std::uint32_t n) { return prefix.append(std::to_string(n)); };
    // References repeat every 5000 rows, so rows 3 and 5003 share D0 and 4000 such pairs lie far
    // apart, likely to fall to different workers. The four cycles 9, 700, 5000 and 300 come
    // together again after 315000 rows, so no complete row is repeated.
    for (std::uint32_t i = 0; i < 9000; ++i) {
        rows.push_back({3 + i,
                        {T(text("2024-03-0", 1 + i % 9)), T(text("Line ", i % 700)), T(text("D", i % 5000)),
                         N(std::to_string(i % 300)), Empty()}});
    }
    const records::ImportResult one = run(request(rows));
    // The request is built a second time because the first run consumed its own. The results are
    // compared whole, order of rows and issues included.
    auto many = run_import(request(rows), ImportRunOptions{4});
    ASSERT_TRUE(many);
    EXPECT_EQ(*many, one);
    EXPECT_TRUE(validate_import_result(one));
}

// What a reading tells before Import is the import's own rows: every row visited once, in sheet
// order, as the run makes it (here no row shares values, so no finding across rows differs), across
// the stretches the visit reads in and the sections above them.
TEST(ImportRun, VisitedRowsAreTheRunsOwn) {
    std::vector<std::pair<std::uint32_t, std::vector<CellSpec>>> rows;
    std::uint32_t number = 3;
    for (std::uint32_t i = 0; i < 20000; ++i) {
        // Headings fall at i = 0, 7000 and 14000 and name accounts 4000, 11000 and 18000, so there
        // are 20003 rows in all. Each takes a sheet row of its own, which is why number is counted
        // apart from i.
        if (i % 7000 == 0) rows.push_back({number++, {T(std::to_string(4000 + i) + " : Section")}});
        const std::string n = std::to_string(i);
        // The text and the reference both carry i, so no two rows share them. The visit sees one
        // row at a time, and a finding that needs two rows would make its rows differ from the
        // run's.
        rows.push_back({number++,
                        {T("2024-03-0" + std::to_string(1 + i % 9)), T("Line " + n), T("D" + n),
                         i % 3 == 0 ? T("$" + n) : N(n), Empty()}});
    }
    ImportInput in = request(rows);
    in.mapping.account_assignment = records::AccountsFromSectionHeaders{};
    std::vector<ImportedRow> visited;
    // Has to come before the run, which takes the input over. The callback keeps a copy of each
    // row for the comparison.
    visit_import_rows(in.worksheet, in.header_row, in.mapping, in.conventions, in.requirements,
                      [&](const ImportedRow& row) { visited.push_back(row); });
    const records::ImportResult r = run(std::move(in));
    ASSERT_EQ(visited.size(), r.rows.size());
    // Compared as one truth value, so a failure says that the rows differ but not which one.
    EXPECT_TRUE(visited == r.rows);
    // Every third line writes its amount as "$" and a number, which is expected to block it: i =
    // 0, 3, up to 19998 makes 19998 / 3 + 1 = 6667.
    EXPECT_EQ(std::count_if(visited.begin(), visited.end(),
                            [](const ImportedRow& row) { return row.classification == RowClassification::blocked; }),
              6667);

    // A header the sheet does not hold: nothing to visit.
    ImportInput missing = request({{3, {T("2024-03-01"), T("Rent"), T("D1"), N("1"), Empty()}}});
    std::size_t seen = 0;
    // The sheet ends at row 3, so header row 9 is not there. The visit returns without calling
    // back, where run_import answers a header row it cannot find with an error.
    visit_import_rows(missing.worksheet, 9, missing.mapping, missing.conventions, missing.requirements,
                      [&](const ImportedRow&) { ++seen; });
    EXPECT_EQ(seen, 0u);
}

TEST(Decisions, IndexKeepsTheLastOfARow) {
    RowDecision later = decision(7, "second thoughts");
    // Row 7 is decided twice with row 3 between. The later entry in list order replaces the
    // earlier one, leaving two keys for three decisions.
    const DecisionMap map = index_decisions_by_row(std::vector<RowDecision>{decision(7), decision(3), later});
    ASSERT_EQ(map.size(), 2u);
    EXPECT_EQ(map.at(7).reason, "second thoughts");
    EXPECT_EQ(map.at(3).row_number, 3u);
}

// ---- Rows that name two accounts

// A booking batch: the amount, its side for the row's account, the account and its contra account.
TEST(TwoPostingsARow, EachRowIsAPostingUnderEachAccountOnOppositeSides) {
    WorksheetBuilder sheet;
    sheet.row(1, {T("Amount"), T("S/H"), T("Account"), T("Contra"), T("Date"), T("Voucher"), T("Text")});
    sheet.row(2, {T("100,00"), T("S"), T("1200"), T("8400"), T("05.03.2024"), T("RE1"), T("Cash sale")});
    sheet.row(3, {T("40,50"), T("H"), T("1200"), T("4930"), T("06.03.2024"), T("RE2"), T("Stationery")});
    sheet.row(4, {T("7,00"), T("S"), T("1800"), Empty(), T("07.03.2024"), T("RE3"), T("One side only")});
    sheet.row(5, {T("Total"), Empty(), Empty(), Empty(), Empty(), Empty(), Empty()});
    ImportInput in;
    in.worksheet = sheet.build();
    in.header_row = 1;
    // Amount in column A, side in column B: "S" puts the figure on the debit side of the row's
    // account and "H" on the credit side. The contra posting takes the opposite side.
    in.mapping.amount = records::AmountWithIndicator{0, 1, {"S"}, {"H"}, SignConvention::debit_positive};
    in.mapping.account_code = 2;
    in.mapping.counterparty_code = 3;
    in.mapping.transaction_date = 4;
    in.mapping.document_number = 5;
    in.mapping.description = 6;
    // Asks for the second posting. The account and the contra account are both mapped above, and
    // each posting names the other's account as its counterparty.
    in.mapping.contra_postings = true;
    // Comma for decimals and point for groups, so "40,50" is 40.5 and not 4050.
    in.conventions.decimal = records::DecimalConvention{U',', U'.'};
    // "05.03.2024" is a valid date read either way round, so the order has to be stated.
    in.conventions.dates.convention = records::DateConvention::day_month_year;
    const records::ImportResult r = run(std::move(in));

    struct Expected {
        std::uint32_t row;
        const char* account;
        const char* other;
        const char* debit;
        const char* credit;
    };
    // The row itself, then its contra account's posting; a row naming no contra account and a
    // total carry none.
    const Expected expected[] = {{2, "1200", "8400", "100", "0"},
                                 {2, "8400", "1200", "0", "100"},
                                 {3, "1200", "4930", "0", "40.5"},
                                 {3, "4930", "1200", "40.5", "0"},
                                 {4, "1800", "", "7", "0"}};
    // Three lines give five postings, two each for rows 2 and 3 and one for row 4, and the total
    // in row 5 adds the last.
    ASSERT_EQ(r.rows.size(), std::size(expected) + 1);
    std::set<std::string> ids;
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        const ImportedRow& row = r.rows[i];
        const Expected& e = expected[i];
        SCOPED_TRACE(std::to_string(i));
        // Both postings keep the number of the sheet row they come from, so the number alone does
        // not identify a posting; the ids collected below have to.
        EXPECT_EQ(row.identity.original_row_number, e.row);
        EXPECT_EQ(row.classification, RowClassification::ready) << ::testing::PrintToString(codes(row));
        // An absent code reads as an empty string here, which is how row 4 states that it has no
        // contra account.
        EXPECT_EQ(row.normalized.account_code.value_or(""), e.account);
        EXPECT_EQ(row.normalized.counterparty_code.value_or(""), e.other);
        ASSERT_TRUE(row.normalized.amount.has_value());
        EXPECT_EQ(row.normalized.amount->debit, e.debit);
        EXPECT_EQ(row.normalized.amount->credit, e.credit);
        // The row's date, reference and text on both postings.
        EXPECT_EQ(row.normalized.dates.at(records::DateField::transaction),
                  row_numbered(r, e.row).normalized.dates.at(records::DateField::transaction));
        EXPECT_EQ(row.normalized.document_number, row_numbered(r, e.row).normalized.document_number);
        EXPECT_EQ(row.normalized.description, row_numbered(r, e.row).normalized.description);
        // insert reports false for an id already in the set, so two postings of one row with the
        // same id fail here.
        EXPECT_TRUE(ids.insert(row.identity.normalized_row_id).second);
    }
    EXPECT_EQ(r.rows.back().classification, RowClassification::structural_excluded);
    // Counts postings, not sheet rows: three lines of the sheet make five ready postings.
    EXPECT_EQ(r.summary.ready, 5u);
}

// A row whose figures stand alike on both sides nets to nothing: its contra posting's signed amount
// is a plain "0", never "-0", which no canonical amount is.
TEST(TwoPostingsARow, AContraPostingOfANetNilRowCarriesACanonicalZero) {
    WorksheetBuilder sheet;
    sheet.row(1, {T("Date"), T("Account"), T("Contra"), T("Text"), T("Debit"), T("Credit")});
    // 5.00 on each side nets to 5 - 5 = 0. The contra posting turns the sign round, and turning
    // round a zero has to leave "0".
    sheet.row(2, {T("2024-03-05"), T("1200"), T("8400"), T("Both sides"), N("5.00"), N("5.00")});
    ImportInput in;
    in.worksheet = sheet.build();
    in.header_row = 1;
    in.mapping.amount =
        records::DebitCreditAmounts{4, 5, SignConvention::debit_positive, records::FigureSigns::as_shown};
    in.mapping.transaction_date = 0;
    in.mapping.account_code = 1;
    in.mapping.counterparty_code = 2;
    in.mapping.description = 3;
    in.mapping.contra_postings = true;
    const records::ImportResult r = run(std::move(in));
    ASSERT_EQ(r.rows.size(), 2u);
    // Both postings are checked, the row's own as well as the one with the sign reversed.
    for (const ImportedRow& row : r.rows) {
        ASSERT_TRUE(row.normalized.amount.has_value());
        EXPECT_TRUE(platform::is_canonical_decimal_text(row.normalized.amount->signed_amount))
            << row.normalized.amount->signed_amount;
    }
}

}  // namespace
}  // namespace quarrow::import
