/*
 * Pins which import requests are accepted and the exact text of the refusals. Tables of cases
 * start from one sound request, alter it, and compare the outcome as a string. Cases with two
 * faults at once fix the order of the checks: header row, row decisions, conventions, then
 * mapping. Further tests cover the list of mapped columns, the printed field names, and two
 * decision checks that are given continuation row numbers or imported rows along with the ledger.
 */
#include "import/import_request.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/worksheet_builder.h"

namespace quarrow::import {
namespace {

using quarrow::testing::D;
using quarrow::testing::Empty;
using quarrow::testing::N;
using quarrow::testing::T;
using quarrow::testing::WorksheetBuilder;
using records::MappedFieldKind;
using records::RowDecision;

// The defaults make a decision that passes the reason, actor and timestamp checks, so a case
// spells out just the part it spoils.
RowDecision decision(std::uint32_t row, std::string reason = "why", std::string actor = "ann",
                     std::string at = "2024-05-01T10:00:00Z") {
    return RowDecision{row, std::move(reason), std::move(actor), std::move(at)};
}

// Title rows 1 and 2, headings in row 3, data rows 4 to 8 (row 6 blank), six columns: Date,
// Description, Journal, Document, Debit, Credit.
ImportInput sound_request() {
    ImportInput in;
    in.worksheet = WorksheetBuilder()
                       .row(1, {T("Example Trading")})
                       .row(2, {T("General ledger")})
                       .row(3, {T("Date"), T("Description"), T("Journal"), T("Document"), T("Debit"), T("Credit")})
                       .row(4, {T("2024-03-01"), T("Rent"), T("J1"), T("D1"), N("100"), Empty()})
                       .row(5, {T("2024-03-02"), T("Fuel"), T("J2"), T("D2"), Empty(), N("50")})
                       .row(6, {})
                       .row(7, {T("2024-03-03"), T("Wages"), T("J3"), T("D3"), N("7"), Empty()})
                       .row(8, {T("Total"), Empty(), Empty(), Empty(), N("107"), N("50")})
                       .build();
    // The header row is a worksheet row number counted from one, while the mapped columns below
    // count from zero: 4 is Debit and 5 is Credit.
    in.header_row = 3;
    in.mapping.amount = records::DebitCreditAmounts{4, 5, records::SignConvention::debit_positive};
    in.mapping.transaction_date = 0;
    in.mapping.description = 1;
    in.conventions.decimal = records::DecimalConvention{U'.', U','};
    return in;
}

// Turns both outcomes into a string, so a table can expect acceptance with the word passes and a
// refusal with its full message.
std::string refusal(const ImportInput& in) {
    const auto checked = check_import_request(in);
    return checked ? std::string("passes") : checked.error().message();
}

// One table entry: the name labels a failure, the change is applied to a sound request, and the
// expected text is what refusal returns.
struct Case {
    const char* name;
    std::function<void(ImportInput&)> change;
    std::string expected;
};

// Every case gets a fresh request, so changes do not add up from one case to the next. EXPECT_EQ
// lets the remaining cases run after a failure.
void run(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        ImportInput in = sound_request();
        c.change(in);
        EXPECT_EQ(refusal(in), c.expected) << c.name;
    }
}

const char* const kHeaderMissing = "The selected header row does not exist in the selected worksheet.";

TEST(ImportRequest, SoundRequestPasses) {
    const auto checked = check_import_request(sound_request());
    ASSERT_TRUE(checked) << checked.error().message();
    // An index into the worksheet's rows, not a row number: row 3 is the third stored row, so
    // index 2.
    EXPECT_EQ(checked->header_index, 2u);
    // Every row numbered above the header is a data row, the blank one and the total included.
    EXPECT_EQ(checked->data_row_numbers, (std::vector<std::uint32_t>{4, 5, 6, 7, 8}));
    // Date and description, plus the two amount columns, debit and credit. The assertion stops the
    // test before the first element is read from a list of another size.
    ASSERT_EQ(checked->mapped_columns.size(), 4u);
    EXPECT_EQ(checked->mapped_columns[0].field, records::mapped_field(MappedFieldKind::transaction_date));
}

TEST(ImportRequest, HeaderRow) {
    run({
        {"zero", [](ImportInput& in) { in.header_row = 0; }, kHeaderMissing},
        {"beyond the sheet", [](ImportInput& in) { in.header_row = 9; }, kHeaderMissing},
        {"above the used range",
         [](ImportInput& in) {
             // With the first row gone the stored rows begin at number 2, so header row 1 has no
             // match although the list still has a first element. The header must be looked up by
             // row number, not by position.
             in.worksheet.rows.erase(in.worksheet.rows.begin());
             in.header_row = 1;
         },
         kHeaderMissing},
        // Nothing else is looked at before the header row.
        {"before the decisions",
         [](ImportInput& in) {
             // Both the header row and the decision are wrong here, and the header message wins.
             in.header_row = 0;
             in.decisions.user_exclusions = {decision(0)};
         },
         kHeaderMissing},
        {"last row", [](ImportInput& in) { in.header_row = 8; }, "The selected header has no source rows beneath it."},
    });
}

TEST(ImportRequest, RowDecisions) {
    // Within one list a decision is checked for its target, then for duplication, then for reason,
    // actor and timestamp. The cases show this by carrying a later fault too: the second decision
    // on row 4 has an empty reason but is reported as duplicated, and the one with a blank reason
    // also has an empty actor.
    const std::string p = "Invalid import row decision: ";
    run({
        {"header row", [](ImportInput& in) { in.decisions.user_exclusions = {decision(3)}; },
         p + "user exclusion cannot target selected header row 3"},
        {"title row", [](ImportInput& in) { in.decisions.user_exclusions = {decision(2)}; },
         p + "user exclusion targets unknown source data row 2"},
        {"beyond the sheet", [](ImportInput& in) { in.decisions.structural_inclusion_overrides = {decision(9)}; },
         p + "structural inclusion override targets unknown source data row 9"},
        {"blank row is a data row", [](ImportInput& in) { in.decisions.user_exclusions = {decision(6)}; }, "passes"},
        {"duplicated",
         [](ImportInput& in) { in.decisions.user_exclusions = {decision(4), decision(5), decision(4, "", "")}; },
         p + "user exclusion for row 4 is duplicated"},
        {"duplicated override",
         [](ImportInput& in) { in.decisions.structural_inclusion_overrides = {decision(8), decision(8)}; },
         p + "structural inclusion override for row 8 is duplicated"},
        {"reason", [](ImportInput& in) { in.decisions.user_exclusions = {decision(4, " \u3000", "")}; },
         p + "user exclusion reason is required for row 4"},
        {"actor", [](ImportInput& in) { in.decisions.user_exclusions = {decision(4, "r", "\t", "")}; },
         p + "user exclusion actor is required for row 4"},
        {"timestamp",
         [](ImportInput& in) { in.decisions.structural_inclusion_overrides = {decision(8, "r", "a", " ")}; },
         p + "structural inclusion override decision timestamp is required for row 8"},
        {"timestamp untrimmed",
         [](ImportInput& in) { in.decisions.user_exclusions = {decision(4, "r", "a", " 2024-05-01T10:00:00Z")}; },
         p + "user exclusion timestamp for row 4 must be RFC 3339"},
        {"timestamp without zone",
         [](ImportInput& in) { in.decisions.user_exclusions = {decision(4, "r", "a", "2024-05-01T10:00:00")}; },
         p + "user exclusion timestamp for row 4 must be RFC 3339"},
        {"timestamp separators",
         [](ImportInput& in) {
             // A space or a lowercase t may stand between date and time, and a fraction, a numeric
             // offset and a lowercase z are accepted as well.
             in.decisions.user_exclusions = {decision(4, "r", "a", "2024-05-01 10:00:00.5+02:00"),
                                             decision(5, "r", "a", "2024-05-01t10:00:00z")};
         },
         "passes"},
        {"both lists, lowest reported",
         [](ImportInput& in) {
             // Rows 7 and 5 are in both lists, with 7 first in each. The message names 5, so the
             // conflict is found in row order and not in list order.
             in.decisions.user_exclusions = {decision(7), decision(5)};
             in.decisions.structural_inclusion_overrides = {decision(7), decision(5)};
         },
         p + "row 5 cannot be both user-excluded and structurally restored"},
        // Exclusions are walked completely before the overrides.
        {"exclusions first",
         [](ImportInput& in) {
             // The override on the header row is a fault of its own, yet the message is about
             // exclusion 99, which comes second in its list after a sound one.
             in.decisions.structural_inclusion_overrides = {decision(3)};
             in.decisions.user_exclusions = {decision(4), decision(99)};
         },
         p + "user exclusion targets unknown source data row 99"},
        // Decisions are checked before the conventions.
        {"before conventions",
         [](ImportInput& in) {
             // Two faults again: the separator is not allowed either, but the decision is
             // reported.
             in.decisions.user_exclusions = {decision(3)};
             in.conventions.decimal.decimal_separator = U';';
         },
         p + "user exclusion cannot target selected header row 3"},
        // With no rows beneath the header, a decision is refused as targeting no data row.
        {"no data rows",
         [](ImportInput& in) {
             // Row 8 is the last row, so the request would also fail for having no source rows.
             // The decision is refused first.
             in.header_row = 8;
             in.decisions.user_exclusions = {decision(9)};
         },
         p + "user exclusion targets unknown source data row 9"},
    });
}

TEST(ImportRequest, Conventions) {
    const std::string p = "Invalid import convention: ";
    // The tokens are held in a std::set, so they are visited in byte order whatever order a case
    // lists them in. EUR comes before eur, which makes eur the one reported as the duplicate. A
    // leading space sorts before a letter, so " R" is seen first and "R" then repeats it once
    // trimmed.
    auto tokens = [](std::set<std::string> t) {
        // The set is captured by value because the returned function is stored in the case table
        // and runs after the argument of the outer lambda is gone.
        return [t](ImportInput& in) { in.conventions.accepted_currency_tokens = t; };
    };
    // The shared end of the message for side marks. The token printed in front of it is trimmed
    // but keeps its casing, so " dR " is reported as 'dR'.
    const std::string side_mark =
        "is a credit/debit mark, not a currency: it says which side an amount is on, so it is never accepted as "
        "decoration";
    run({
        {"decimal separator", [](ImportInput& in) { in.conventions.decimal.decimal_separator = U'\u00B7'; },
         p + "decimal separator must be '.' or ','"},
        {"equal separators", [](ImportInput& in) { in.conventions.decimal = {U',', U','}; },
         p + "decimal and thousands separators must differ"},
        {"no thousands separator", [](ImportInput& in) { in.conventions.decimal = {U',', std::nullopt}; }, "passes"},
        {"token with a digit", tokens({"R1"}), p + "currency token 'R1' is empty or overlaps numeric syntax"},
        {"token with a space", tokens({"R 1"}), p + "currency token 'R 1' is empty or overlaps numeric syntax"},
        {"token with inner space", tokens({"U S"}), p + "currency token 'U S' is empty or overlaps numeric syntax"},
        {"blank token", tokens({"$", "\u00A0"}), p + "currency token '' is empty or overlaps numeric syntax"},
        {"token with a sign", tokens({"-R"}), p + "currency token '-R' is empty or overlaps numeric syntax"},
        {"token with a parenthesis", tokens({"(R)"}), p + "currency token '(R)' is empty or overlaps numeric syntax"},
        {"token with the decimal separator", tokens({"R.s"}),
         p + "currency token 'R.s' is empty or overlaps numeric syntax"},
        {"a lone stop", tokens({"."}), p + "currency token '.' is empty or overlaps numeric syntax"},
        {"a stop after a digit", tokens({"R1."}), p + "currency token 'R1.' is empty or overlaps numeric syntax"},
        // The stop that closes a short form is the form's, under either convention.
        {"short forms closed by a stop", tokens({"Rs.", "Tk.", "QR."}), "passes"},
        // So is a stop between the letters of a sign of another script, as typed for the dinar.
        {"a stop inside a sign", tokens({"د.ع"}), "passes"},
        {"token with the thousands separator", tokens({"R,"}),
         p + "currency token 'R,' is empty or overlaps numeric syntax"},
        {"tokens trimmed", tokens({" R ", "$", "\u20AC"}), "passes"},
        {"casing", tokens({"R", "r"}), p + "currency token 'r' is duplicated with different casing"},
        {"casing in byte order", tokens({"eur", "US$", "EUR"}),
         p + "currency token 'eur' is duplicated with different casing"},
        {"trimmed alike", tokens({" R", "R"}), p + "currency token 'R' is duplicated with different casing"},
        {"full lower-casing", tokens({"\u00C4", "\u00E4"}),
         p + "currency token '\u00E4' is duplicated with different casing"},
        // A side mark taken as decoration would read every credit as a debit; marks inside longer
        // tokens are currencies like any other.
        {"credit mark", tokens({"$", "CR"}), p + "currency token 'CR' " + side_mark},
        {"debit mark in any case", tokens({" dR "}), p + "currency token 'dR' " + side_mark},
        {"mark within a word", tokens({"CRC", "DRM"}), "passes"},
        {"bad from", [](ImportInput& in) { in.conventions.dates.expected_from = "31/12/2024"; },
         p + "expected date boundary '31/12/2024' is not ISO YYYY-MM-DD"},
        {"bad to after good from",
         [](ImportInput& in) {
             // The lower bound is sound, so the check goes on to the upper one. 2024-02-30 has the
             // right shape but is no calendar date, as February 2024 ends on the 29th.
             in.conventions.dates.expected_from = "2024-01-01";
             in.conventions.dates.expected_to = "2024-02-30";
         },
         p + "expected date boundary '2024-02-30' is not ISO YYYY-MM-DD"},
        {"from checked before to",
         [](ImportInput& in) {
             // Both bounds are bad and the lower one is reported. Its only fault is the leading
             // space: date bounds are not trimmed, unlike currency tokens.
             in.conventions.dates.expected_from = " 2024-01-01";
             in.conventions.dates.expected_to = "x";
         },
         p + "expected date boundary ' 2024-01-01' is not ISO YYYY-MM-DD"},
        {"range reversed",
         [](ImportInput& in) {
             // Both dates are valid on their own, so it is their order that is refused.
             in.conventions.dates.expected_from = "2024-12-31";
             in.conventions.dates.expected_to = "2024-01-01";
         },
         p + "expected date range starts after it ends"},
        {"one-day range",
         [](ImportInput& in) {
             // Equal bounds pass: the range is refused when the start is later than the end, not
             // when they coincide.
             in.conventions.dates.expected_from = "2024-12-31";
             in.conventions.dates.expected_to = "2024-12-31";
         },
         "passes"},
        // Conventions come before the mapping.
        {"before mapping",
         [](ImportInput& in) {
             // Debit and credit share column 4, which the mapping check would refuse, but the
             // separator is reported first.
             in.conventions.decimal.decimal_separator = U';';
             in.mapping.amount = records::DebitCreditAmounts{4, 4, records::SignConvention::debit_positive};
         },
         p + "decimal separator must be '.' or ','"},
        // And a sheet without data rows is refused for its convention first.
        {"before no rows",
         [](ImportInput& in) {
             // Header row 8 leaves no rows beneath it. The convention check still runs before that
             // refusal.
             in.header_row = 8;
             in.conventions.decimal.decimal_separator = U';';
         },
         p + "decimal separator must be '.' or ','"},
    });
    // With a space as thousands separator a token holding a space fails as white space.
    ImportInput in = sound_request();
    in.conventions.decimal = {U'.', U' '};
    in.conventions.accepted_currency_tokens = {"U S"};
    EXPECT_EQ(refusal(in), p + "currency token 'U S' is empty or overlaps numeric syntax");
}

TEST(ImportRequest, Mapping) {
    // Messages print columns counted from one: index 11 appears as column 12, and in the
    // six-column sheet index 5 is the last valid one and index 6 is refused as column 7.
    const std::string p = "Invalid column mapping: ";
    using records::SignConvention;
    // The largest-column case uses index 18446744073709551615. Adding one for the message does not
    // fit in 64 bits and would wrap to 0, so the printed number must be worked out without that
    // overflow.
    run({
        {"debit beyond the sheet",
         [](ImportInput& in) {
             in.mapping.amount = records::DebitCreditAmounts{11, 5, SignConvention::debit_positive};
         },
         p + "DebitAmount column 12 is outside the 6-column sheet"},
        {"last column", [](ImportInput& in) { in.mapping.document_number = 5; }, "passes"},
        {"first column beyond", [](ImportInput& in) { in.mapping.document_number = 6; },
         p + "DocumentNumber column 7 is outside the 6-column sheet"},
        {"largest column", [](ImportInput& in) { in.mapping.branch = UINT64_MAX; },
         p + "Branch column 18446744073709551616 is outside the 6-column sheet"},
        {"field order decides",
         [](ImportInput& in) {
             // Debit at 40 and counterparty at 30 are both outside the sheet. Counterparty is
             // reported because its field comes before the amounts in field order, not because its
             // number is lower.
             in.mapping.amount = records::DebitCreditAmounts{40, 5, SignConvention::debit_positive};
             in.mapping.counterparty = 30;
         },
         p + "Counterparty column 31 is outside the 6-column sheet"},
        {"custom risk", [](ImportInput& in) { in.mapping.custom_risk_columns = {{"A", 0}, {"Zone \"B\"\\", 9}}; },
         p + "CustomRisk(\"Zone \\\"B\\\"\\\\\") column 10 is outside the 6-column sheet"},
        {"indicator on the amount column",
         [](ImportInput& in) {
             // Both indexes lie within the sheet, so the range check passes and the clash between
             // the two columns is what is refused.
             in.mapping.amount = records::AmountWithIndicator{4, 4, {"D"}, {"C"}, SignConvention::debit_positive};
         },
         p + "amount and debit/credit indicator must be different columns"},
        {"indicators missing",
         [](ImportInput& in) {
             // Values for one side alone are not enough; here the credit list is empty.
             in.mapping.amount = records::AmountWithIndicator{4, 5, {"D"}, {}, SignConvention::debit_positive};
         },
         p + "debit and credit indicator values must both be supplied"},
        {"indicators blank",
         [](ImportInput& in) {
             // Blank strings do not count as indicator values, so a list of two blanks is treated
             // like an empty one.
             in.mapping.amount = records::AmountWithIndicator{4, 5, {" ", ""}, {"C"}, SignConvention::debit_positive};
         },
         p + "debit and credit indicator values must both be supplied"},
        {"indicators overlap",
         [](ImportInput& in) {
             // Indicator values are compared after trimming and without regard to case: " d " on
             // the credit side meets "D" on the debit side, although the strings differ.
             in.mapping.amount =
                 records::AmountWithIndicator{4, 5, {"D", "DR"}, {" d ", "C"}, SignConvention::debit_positive};
         },
         p + "debit and credit indicator values overlap"},
        {"indicators sound",
         [](ImportInput& in) {
             in.mapping.amount = records::AmountWithIndicator{4, 5, {"D"}, {"C"}, SignConvention::debit_positive};
         },
         "passes"},
        {"one debit and credit column",
         [](ImportInput& in) { in.mapping.amount = records::DebitCreditAmounts{4, 4, SignConvention::debit_positive}; },
         p + "debit and credit must be different columns"},
        {"signed",
         [](ImportInput& in) { in.mapping.amount = records::SignedAmounts{4, SignConvention::credit_positive}; },
         "passes"},
        {"continuation column", [](ImportInput& in) { in.mapping.row_join = records::ContinuationRows{6}; },
         p + "continuation column 7 is outside the 6-column sheet"},
        {"continuation column inside", [](ImportInput& in) { in.mapping.row_join = records::ContinuationRows{5}; },
         "passes"},
        {"section headers with account columns",
         [](ImportInput& in) {
             // Either the section headers or the account columns supply the account, so one mapped
             // account column is enough for a refusal.
             in.mapping.account_assignment = records::AccountsFromSectionHeaders{};
             in.mapping.account_name = 2;
         },
         p + "section headers assign the account; unmap the account code and name columns"},
        {"reference required",
         [](ImportInput& in) {
             // The sound request maps a description but no journal, document or batch column, so
             // dropping the description leaves nothing that meets the requirement.
             in.requirements.require_description_or_reference = true;
             in.mapping.description.reset();
         },
         p + "map a description, journal, document, or batch reference"},
        {"batch is a reference",
         [](ImportInput& in) {
             in.requirements.require_description_or_reference = true;
             in.mapping.description.reset();
             // A batch number alone satisfies the requirement once the description is gone.
             in.mapping.batch_number = 3;
         },
         "passes"},
        {"journal sampling",
         [](ImportInput& in) { in.requirements.sampling_unit = records::SamplingUnitKind::journal; },
         p + "journal sampling requires a journal-number column"},
        {"document sampling",
         [](ImportInput& in) { in.requirements.sampling_unit = records::SamplingUnitKind::document; },
         p + "document sampling requires a document-number column"},
        {"custom sampling", [](ImportInput& in) { in.requirements.sampling_unit = records::SamplingUnitKind::custom; },
         p + "custom sampling requires a custom group-key column"},
        {"journal sampling mapped",
         [](ImportInput& in) {
             // The same sampling unit is refused above while its column is unmapped; mapping the
             // journal number is what makes it pass.
             in.requirements.sampling_unit = records::SamplingUnitKind::journal;
             in.mapping.journal_number = 2;
         },
         "passes"},
        {"required date", [](ImportInput& in) { in.conventions.dates.required_field = records::DateField::posting; },
         p + "the required Posting date column is not mapped"},
        {"required date mapped",
         [](ImportInput& in) { in.conventions.dates.required_field = records::DateField::transaction; }, "passes"},
    });
}

TEST(ImportRequest, AmountHeadings) {
    // The message writes the apostrophe as U+2019, so an ASCII apostrophe in the checked text
    // would fail the comparison.
    const std::string refused =
        "Invalid column mapping: This sheet\u2019s Debit/Credit headings are not text. Save as text headings or use "
        "the Zelvik template.";
    // The header row with one cell replaced.
    auto heading = [](std::size_t column, quarrow::testing::CellSpec cell) {
        // Column and cell are captured by value, since the inner function runs later from the case
        // table.
        return [column, cell](ImportInput& in) {
            // The cell is built in a small sheet of its own so that it is stored just as the
            // builder stores it, then copied into the request.
            const LoadedWorksheet donor = WorksheetBuilder().row(3, {cell}).build();
            // Index 2 is worksheet row 3, the header row of the sound request.
            in.worksheet.rows[2].cells[column] = donor.rows[0].cells[0];
            // The donor sheet is destroyed when this function returns. Copying its text owners
            // along with the cell keeps the cell's text from depending on the donor.
            in.worksheet.text_owners.insert(in.worksheet.text_owners.end(), donor.text_owners.begin(),
                                            donor.text_owners.end());
        };
    };
    // The rule concerns numbers standing over the mapped amount columns, 4 and 5. A date or an
    // empty cell there passes, and so does a number over column 3, which is not mapped as an
    // amount.
    run({
        {"number over debit", heading(4, N("2024")), refused},
        {"number over credit", heading(5, N("1")), refused},
        {"date over debit", heading(4, D("45366", "2024-03-15")), "passes"},
        {"empty over credit", heading(5, Empty()), "passes"},
        {"number over another column", heading(3, N("7")), "passes"},
    });
}

TEST(ImportRequest, ErrorTexts) {
    // The kind selects the opening words and the detail is appended to them.
    EXPECT_EQ((ImportError{ImportError::Kind::invalid_decision, "user exclusion for row 14 is duplicated"}).message(),
              "Invalid import row decision: user exclusion for row 14 is duplicated");
    // This kind has a complete sentence of its own, so its detail is left empty.
    EXPECT_EQ((ImportError{ImportError::Kind::no_rows_below_header, {}}).message(),
              "The selected header has no source rows beneath it.");
}

TEST(MappedColumns, FieldOrderEachOnce) {
    records::ColumnMapping m;
    // The fields are set out of order on purpose, and the column numbers do not rise with the
    // field order either, so a list in order of assignment or sorted by column would fail.
    m.amount = records::AmountWithIndicator{7, 8, {"D"}, {"C"}, records::SignConvention::debit_positive};
    m.running_balance = 2;
    m.transaction_date = 9;
    m.custom_group_key = 1;
    // The names come out in byte order, "B", "a", "b", because capitals sort before small letters.
    // Both "a" and "b" point at column 3 and both are listed: entries are one for each field, not
    // one for each column.
    m.custom_risk_columns = {{"b", 3}, {"B", 4}, {"a", 3}};
    std::vector<std::string> printed;
    std::vector<std::uint64_t> columns;
    for (const MappedColumn& mc : mapped_columns(m)) {
        printed.push_back(printed_name(mc.field));
        columns.push_back(mc.column);
    }
    EXPECT_EQ(printed, (std::vector<std::string>{"TransactionDate", "RunningBalance", "Amount", "DebitCreditIndicator",
                                                 "CustomGroupKey", "CustomRisk(\"B\")", "CustomRisk(\"a\")",
                                                 "CustomRisk(\"b\")"}));
    EXPECT_EQ(columns, (std::vector<std::uint64_t>{9, 2, 7, 8, 1, 4, 3, 3}));

    // Nothing but the amount is set, so the list has one entry; optional columns left unset add
    // none.
    records::ColumnMapping signed_only;
    signed_only.amount = records::SignedAmounts{0, records::SignConvention::debit_positive};
    ASSERT_EQ(mapped_columns(signed_only).size(), 1u);
    // The printed name follows the form of the amounts: a signed column is SignedAmount, while the
    // amount column beside an indicator is plain Amount.
    EXPECT_EQ(printed_name(mapped_columns(signed_only)[0].field), "SignedAmount");
}

TEST(PrintedName, EscapesTheCustomName) {
    EXPECT_EQ(printed_name(records::custom_risk_field("tab\there\nline\x01")),
              "CustomRisk(\"tab\\there\\nline\\u{1}\")");
    EXPECT_EQ(printed_name(records::custom_risk_field("Région")), "CustomRisk(\"Région\")");
    EXPECT_EQ(printed_name(records::mapped_field(MappedFieldKind::counterparty_code)), "CounterpartyCode");
}

TEST(ImportRequest, DecisionsOnContinuationRows) {
    records::ImportDecisionLedger d;
    d.user_exclusions = {decision(4)};
    // The exclusion on row 4 is harmless, so the overrides are reached. Rows 9 and 5 are both
    // continuation rows, and 9 is reported because it comes first in the list; this check does not
    // sort by row.
    d.structural_inclusion_overrides = {decision(9), decision(5)};
    const std::vector<std::uint32_t> continuation = {5, 9};
    const auto r = check_decisions_on_continuation_rows(d, continuation);
    // Reading the error is valid only on a failed result, so the test stops here if the check
    // passed.
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(),
              "Invalid import row decision: structural inclusion override targets row 9, which is a continuation of "
              "the transaction above it; decide on the transaction row instead");
    // The overrides on 9 and 5 are still in the ledger, so this also shows that exclusions are
    // looked at first.
    d.user_exclusions = {decision(5)};
    // Compares the detail alone, without the opening words that message() adds.
    EXPECT_EQ(check_decisions_on_continuation_rows(d, continuation).error().detail,
              "user exclusion targets row 5, which is a continuation of the transaction above it; decide on the "
              "transaction row instead");
    // The ledger still names rows 5 and 9, but neither is a continuation row in this list, so
    // nothing is refused.
    EXPECT_TRUE(check_decisions_on_continuation_rows(d, std::vector<std::uint32_t>{6}));
}

TEST(ImportRequest, OverridesMustTargetStructuralRows) {
    // Builds a row with a number and a single issue, which is all these cases vary.
    auto row = [](std::uint32_t n, records::IssueSeverity severity) {
        records::ImportedRow r;
        r.identity.original_row_number = n;
        records::ImportIssue issue;
        issue.severity = severity;
        r.issues = {issue};
        return r;
    };
    const std::vector<records::ImportedRow> rows = {
        row(4, records::IssueSeverity::structural), row(6, records::IssueSeverity::blocked),
        row(8, records::IssueSeverity::review), row(9, records::IssueSeverity::structural)};
    records::ImportDecisionLedger d;
    // Rows 8 and 6 both fail, carrying review and blocked issues instead of structural ones. The
    // list runs from 9 down to 4, so reporting 6 cannot come from list order.
    d.structural_inclusion_overrides = {decision(9), decision(8), decision(6), decision(4)};
    // The lowest failing row is reported: the overrides are walked in row order.
    EXPECT_EQ(check_structural_overrides(d, rows).error().message(),
              "Invalid import row decision: structural inclusion override for row 6 does not target a proposed "
              "structural exclusion");
    // Both remaining targets carry a structural issue, and their descending order in the list does
    // no harm.
    d.structural_inclusion_overrides = {decision(9), decision(4)};
    EXPECT_TRUE(check_structural_overrides(d, rows));
    d.structural_inclusion_overrides = {decision(5)};  // no such imported row
    EXPECT_FALSE(check_structural_overrides(d, rows));
}

}  // namespace
}  // namespace quarrow::import
