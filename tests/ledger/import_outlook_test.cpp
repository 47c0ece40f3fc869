// What an import would make of a ledger's rows, counted, and the refusal of one with nothing usable.
#include "ledger/import_outlook.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "ledger/reading/read_state.h"

namespace quarrow::ledger {
namespace {

using records::ImportedRow;
using records::ImportIssueCode;
using records::IssueSeverity;
using records::RowClassification;

// Builds a row with just a classification, its findings and raw cells keyed by mapped field;
// identity and amounts keep their defaults. A finding is tied to its cell through the field, so a
// test that wants the cell examined gives the same field to both.
ImportedRow row_of(RowClassification classification, std::vector<records::ImportIssue> issues = {},
                   std::map<records::MappedField, std::string> cells = {}) {
    ImportedRow row;
    row.classification = classification;
    row.issues = std::move(issues);
    for (const auto& [field, raw] : cells) {
        records::SourceValueSnapshot snapshot;
        snapshot.kind = records::SourceValueKind::text;
        snapshot.raw = raw;
        row.original_mapped_values.emplace(field, snapshot);
    }
    return row;
}

// A finding without a field points at no cell, as for a missing date, where there is no text to
// quote or examine.
records::ImportIssue blocked(ImportIssueCode code, std::string message,
                             std::optional<records::MappedField> field = std::nullopt) {
    return records::ImportIssue{code, IssueSeverity::blocked, std::move(field), std::move(message)};
}

TEST(NothingUsable, NamesTheCommonestCausesAndOnlyWhenNoRowIsUsable) {
    const records::MappedField amount = records::mapped_field(records::MappedFieldKind::signed_amount);
    // The raw text goes into the message as well as the cell, so a quoted example shows which row
    // supplied it.
    const auto dollar = [&](std::string raw) {
        return row_of(
            RowClassification::blocked,
            {blocked(ImportIssueCode::unconfirmed_currency_token, "Amount '" + raw + "' has a token.", amount)},
            {{amount, raw}});
    };
    const auto no_date = [] {
        return row_of(RowClassification::blocked, {blocked(ImportIssueCode::missing_date, "No date."),
                                                   blocked(ImportIssueCode::missing_date, "No date again.")});
    };
    // The date row goes in first but its cause is named last, since causes are ordered by the rows
    // they block: three for the token, one for the date. Each cause quotes the message of its
    // first row, here '$5.00' and not '$6.00', without the closing full stop.
    ImportOutlook outlook;
    for (const ImportedRow& row : {no_date(), dollar("$5.00"), dollar("$6.00"), dollar("USD 7.00"),
                                   row_of(RowClassification::structural_excluded)})
        outlook.add(row);
    EXPECT_EQ(outlook.rows, 5u);
    // The structural row counts among the five rows but not among the blocked ones.
    EXPECT_EQ(outlook.blocked, 4u);
    EXPECT_EQ(outlook.causes.at(ImportIssueCode::missing_date).rows, 1u);  // one row, however many findings
    // '$' and 'USD' are tallied apart, two cells and one, and the advice in the refusal below
    // names just '$'.
    ASSERT_EQ(outlook.currency_tokens().size(), 2u);
    EXPECT_EQ(outlook.currency_tokens()[0].token, "$");
    EXPECT_EQ(outlook.currency_tokens()[0].cells, 2u);
    EXPECT_EQ(nothing_usable(outlook),
              "Not one of the 5 rows beneath the header reads as a posting, so nothing would be imported: 4 rows "
              "are blocked (3 as in \"Amount '$5.00' has a token\"; 1 as in \"No date\"). Accept '$' as a "
              "currency token to read its amounts.");

    // A row for review counts as usable, so a single one withdraws the refusal although four rows
    // stay blocked.
    outlook.add(row_of(RowClassification::review));
    EXPECT_EQ(nothing_usable(outlook), std::nullopt);

    // With no blocked row there is no cause to quote, so the sentence explains the structural rows
    // instead. The noun follows the count too: "1 row" here, "5 rows" above.
    ImportOutlook structure;
    structure.add(row_of(RowClassification::structural_excluded));
    EXPECT_EQ(nothing_usable(structure),
              "Not one of the 1 row beneath the header reads as a posting, so nothing would be imported: every row "
              "is set aside as a heading, a total, a balance or a blank line.");
    // An outlook that has seen no rows gives no refusal, though it has no usable row either.
    EXPECT_EQ(nothing_usable(ImportOutlook{}), std::nullopt);
}

// A cell that conflicts with the convention only by its grouping mark is counted under the mark
// that reads it with the reading's own decimal mark; any other conflict is counted nowhere.
TEST(ImportOutlookGrouping, CountsCellsByTheMarkThatWouldReadThem) {
    const records::MappedField amount = records::mapped_field(records::MappedFieldKind::signed_amount);
    const struct {
        std::string raw;
        char32_t decimal;
        std::uint64_t apostrophe, space;
    } cases[] = {
        {"1'254.18", U'.', 1, 0},
        {"  1\u2019254.18 ", U'.', 1, 0},
        {"R 12'000.00", U'.', 1, 0},
        {"1 254.18", U'.', 0, 1},
        {"23\u202F758,02", U',', 0, 1},
        {"1'254,18", U'.', 0, 0},  // the other decimal mark as well: not the grouping alone
        {"1'25.18", U'.', 0, 0},   // groups of the wrong length
        {"1,23", U'.', 0, 0},      // no foreign mark at all
        {"CHF 1'254.18", U'.', 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.raw);
        ImportOutlook outlook;
        // Set before the row is added, because add() tallies the cell against this mark at once.
        // With a point as the decimal mark, "1'254,18" is left out: its comma would still stand in
        // the way once the apostrophe was accepted.
        outlook.decimal_separator = c.decimal;
        outlook.add(row_of(RowClassification::blocked,
                           {blocked(ImportIssueCode::ambiguous_amount_format, "Amount conflicts.", amount)},
                           {{amount, c.raw}}));
        // Both tallies are checked for each case, so a cell counted under the wrong mark fails
        // too. "R" may stand before the number, being a default currency token; "CHF" is not one,
        // so that cell has more against it than its grouping.
        EXPECT_EQ(outlook.apostrophe_grouped.cells, c.apostrophe);
        EXPECT_EQ(outlook.space_grouped.cells, c.space);
    }
    // The typographic apostrophe, which the point convention does not read at all, is a grouping.
    ImportOutlook typographic;
    // The finding is invalid_amount here, not ambiguous_amount_format as above, so both codes have
    // to lead to the grouping check. The decimal mark keeps its default.
    typographic.add(row_of(RowClassification::blocked,
                           {blocked(ImportIssueCode::invalid_amount, "Amount cannot be parsed.", amount)},
                           {{amount, "1\u2019254.18"}}));
    EXPECT_EQ(typographic.apostrophe_grouped.cells, 1u);
}

TEST(ImportOutlookGrouping, AsksWithTheFixAndNamesItWhenNothingIsUsable) {
    const records::MappedField amount = records::mapped_field(records::MappedFieldKind::signed_amount);
    ImportOutlook outlook;
    // Two cells use an apostrophe and one a space, all under one issue code. The refusal therefore
    // counts three rows for a single cause, while its advice names the apostrophe alone.
    for (const std::string raw : {"1'254.18", "3'000.00", "1 000.00"})
        outlook.add(
            row_of(RowClassification::blocked,
                   {blocked(ImportIssueCode::ambiguous_amount_format,
                            "Amount '" + raw + "' conflicts with the selected decimal/thousands convention.", amount)},
                   {{amount, raw}}));
    EXPECT_EQ(outlook.apostrophe_grouped.example, "1'254.18");
    EXPECT_EQ(nothing_usable(outlook),
              "Not one of the 3 rows beneath the header reads as a posting, so nothing would be imported: 3 rows are "
              "blocked (3 as in \"Amount '1'254.18' conflicts with the selected decimal/thousands convention\"). "
              "Describe the layout by hand and give an apostrophe as the thousands separator to read its amounts.");

    // One usable row ends the refusal, so the same apostrophe cells are now raised as a question
    // instead.
    outlook.add(row_of(RowClassification::ready));
    const import::LoadedWorksheet sheet;
    const reading::Answers none;
    // The sheet and the answers are empty, so the question can come from nothing but the outlook
    // assigned below. settle_import_forms() reads that outlook and leaves its questions in
    // state.read.
    reading::ReadState state(sheet, none, std::nullopt);
    state.outlook = outlook;
    reading::settle_import_forms(state);
    const records::LedgerRead& read = state.read;
    // The single cell grouped by a space raises no question of its own, and the 2 in the prompt
    // counts the apostrophe cells alone.
    ASSERT_EQ(read.questions.size(), 1u);
    EXPECT_EQ(read.questions[0].id, "thousands_grouping");
    EXPECT_EQ(read.questions[0].prompt,
              "2 amount cells group the thousands with an apostrophe, such as '1'254.18', which the decimal "
              "convention this sheet is read with does not, so the rows that hold them would be blocked. Choose "
              "Describe the layout by hand and give an apostrophe as the thousands separator to read them.");
    // There is nothing to pick from, because the prompt sends the reader to describe the layout by
    // hand.
    EXPECT_TRUE(read.questions[0].options.empty());
}

// A row of account `account` on sheet row `number` with the amount `debit` less `credit`; a total
// row when `total` is set.
ImportedRow amount_row(std::uint32_t number, std::string account, std::string debit, std::string credit,
                       bool total = false) {
    ImportedRow row = row_of(total ? RowClassification::structural_excluded : RowClassification::ready);
    if (total) {
        // Structural exclusion also covers headings and blank lines, so this finding is what marks
        // the row as a total.
        row.issues.push_back(records::ImportIssue{ImportIssueCode::total_or_balance_row, IssueSeverity::structural,
                                                  std::nullopt, "Total row."});
    }
    row.identity.sheet_name = "GL";
    row.identity.original_row_number = number;
    row.identity.normalized_row_id = "row-" + std::to_string(number);
    row.normalized.account_code = std::move(account);
    // A row whose credit is "0" is a debit. Under credit_positive a debit of 100 is signed "-100"
    // with magnitude "100", while a credit of 12 is "12" in both places. The minus is joined on as
    // text, so callers pass amounts without a sign.
    const bool is_debit = credit == "0";
    row.normalized.amount =
        records::NormalizedAmount{records::SignConvention::credit_positive, is_debit ? "-" + debit : credit,
                                  is_debit ? debit : credit, debit, credit};
    return row;
}

TEST(DisagreeingTotals, NameEachTotalItsAccountAndBothFiguresAndAreToldOnTheCard) {
    ImportOutlook outlook;
    // Order matters, since a total is held against the postings added before it. Rows 2 and 3 make
    // 100 + 50.5 = 150.5, which is what row 4 prints, so two of the three totals are left to
    // report.
    for (const ImportedRow& row :
         {amount_row(2, "1100", "100", "0"), amount_row(3, "1100", "50.5", "0"),
          amount_row(4, "1100", "150.5", "0", true),                                               // agrees
          amount_row(5, "4000", "0", "296403.93"), amount_row(6, "4000", "0", "308883.93", true),  // disagrees
          amount_row(7, "", "10", "0"), amount_row(8, "", "0", "12", true)})
        outlook.add(row);
    const std::vector<records::PrintedTotalDisagreement> found = disagreeing_totals(outlook);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].account, "4000");
    // Credits are negative in these figures, the opposite of the rows' credit_positive amounts.
    // The message drops the sign and says "in credits" instead.
    EXPECT_EQ(found[0].printed, "-308883.93");
    EXPECT_EQ(found[0].posted, "-296403.93");
    EXPECT_EQ(found[0].row.normalized_row_id, "row-6");
    EXPECT_EQ(found[0].message,
              "Account 4000: the total on row 6 prints 308883.93 in credits, but the postings before it add up "
              "to 296403.93 in credits.");
    // With an empty account code the sentence loses its "Account" opening. The two figures also
    // fall on different sides, which is why each one names its own.
    EXPECT_EQ(found[1].message,
              "The total on row 8 prints 12 in credits, but the postings before it add up to 10 in debits.");
    EXPECT_EQ(disagreeing_totals_disclosure(outlook, found),
              (std::vector<std::string>{"2 of 3 totals this sheet prints do not add up with the postings imported; "
                                        "the ledger was imported as laid out all the same.",
                                        found[0].message, found[1].message}));

    ImportOutlook agreeing;
    for (const ImportedRow& row : {amount_row(2, "1100", "100", "0"), amount_row(3, "1100", "100", "0", true)})
        agreeing.add(row);
    EXPECT_TRUE(disagreeing_totals(agreeing).empty());
    // A sheet whose totals agree gets no line at all, not a count of none.
    EXPECT_TRUE(disagreeing_totals_disclosure(agreeing, {}).empty());
}

TEST(AcceptedCurrencyTokens, TheDefaultsAndWhatTheAuditorAccepted) {
    using Answers = std::map<std::string, std::string>;
    EXPECT_EQ(accepted_currency_tokens({}), (std::set<std::string>{"R", "ZAR"}));
    // "zar" merges with the default ZAR. "Dr" and "1$" are left out although they were accepted,
    // EUR because its answer is not "accept", and date_order because its key lacks the
    // currency_token prefix.
    EXPECT_EQ(accepted_currency_tokens(Answers{{"currency_token:$", "accept"},
                                               {"currency_token:zar", "accept"},
                                               {"currency_token:Dr", "accept"},
                                               {"currency_token:1$", "accept"},
                                               {"currency_token:EUR", "later"},
                                               {"date_order", "accept"}}),
              (std::set<std::string>{"$", "R", "ZAR"}));
}

}  // namespace
}  // namespace quarrow::ledger
