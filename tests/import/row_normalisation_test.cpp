#include "import/row_normalisation.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "import/labels.h"
#include "platform/hashing.h"
#include "support/fixture_files.h"
#include "support/issue_codes.h"
#include "support/worksheet_builder.h"
#include "support/zip_writer.h"

namespace quarrow::import {
namespace {

using quarrow::testing::temp_path;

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
using records::MappedFieldKind;
using records::RowClassification;
using records::SignConvention;

using quarrow::testing::codes;
using quarrow::testing::Codes;

records::RowDecision decision(std::uint32_t row, std::string actor, std::string reason) {
    return records::RowDecision{row, std::move(reason), std::move(actor), "2024-01-01T00:00:00Z"};
}

// A sheet with the headings Date, Description, Debit, Credit in row 1, read with debit and credit
// columns, the date in column A and the description in column B, unless a test changes the
// reading.
class RowNormalisationTest : public ::testing::Test {
protected:
    RowNormalisationTest() {
        mapping.amount = records::DebitCreditAmounts{2, 3, SignConvention::debit_positive};
        mapping.transaction_date = 0;
        mapping.description = 1;
        conventions.decimal.thousands_separator = U',';
    }

    ImportedRow normalise(const std::vector<CellSpec>& cells, std::uint32_t number = 5,
                          std::vector<std::uint32_t> continuation = {}) {
        sheet = WorksheetBuilder().row(1, header).row(number, cells).build();
        mapped = mapped_columns(mapping);
        const RowNormalisationInput input{
            .workbook_fingerprint = sheet.file_fingerprint,
            .sheet_name = sheet.sheet_name,
            .mapping = mapping,
            .conventions = conventions,
            .requirements = requirements,
            .header_cells = sheet.rows[0].cells,
            .mapped_columns = mapped,
            .sections = sections ? &*sections : nullptr,
            .user_exclusions = exclusions,
            .structural_inclusion_overrides = overrides,
        };
        SourceRowGroup group;
        group.source = &sheet.rows[1];
        group.continuation_rows = std::move(continuation);
        return normalise_import_row(group, input);
    }

    std::vector<CellSpec> header = {T("Date"), T("Description"), T("Debit"), T("Credit")};
    records::ColumnMapping mapping;
    records::ImportConventions conventions;
    records::ImportRequirements requirements;
    DecisionMap exclusions;
    DecisionMap overrides;
    std::optional<SectionAssignment> sections;
    LoadedWorksheet sheet;
    std::vector<MappedColumn> mapped;
};

TEST_F(RowNormalisationTest, CleanRow) {
    const ImportedRow row = normalise({T("2024-03-15"), T("  Rent  "), N("100"), Empty()}, 7);
    EXPECT_EQ(codes(row), Codes{});
    EXPECT_EQ(row.classification, RowClassification::ready);
    EXPECT_EQ(row.identity.workbook_fingerprint, std::string(64, 'a'));
    EXPECT_EQ(row.identity.sheet_name, "Ledger");
    EXPECT_EQ(row.identity.original_row_number, 7u);
    EXPECT_EQ(row.identity.normalized_row_id,
              platform::sha256_hex_of_parts({"audit-source-row-v1", std::string(64, 'a'), "Ledger", "7"}));
    EXPECT_EQ(row.normalized.description, "Rent");
    EXPECT_EQ(row.normalized.dates.at(records::DateField::transaction), "2024-03-15");
    ASSERT_TRUE(row.normalized.amount);
    EXPECT_EQ(row.normalized.amount->debit, "100");
    EXPECT_EQ(row.normalized.amount->credit, "0");
    EXPECT_FALSE(row.user_exclusion_decision);
    EXPECT_FALSE(row.structural_inclusion_override);
}

TEST_F(RowNormalisationTest, IdentityOfRowsWithContinuations) {
    const ImportedRow row = normalise({T("2024-03-15"), T("x"), N("1"), Empty()}, 12, {13, 15});
    EXPECT_EQ(row.identity.continuation_rows, (std::vector<std::uint32_t>{13, 15}));
    // The identity is the row's own; its continuations do not enter it.
    EXPECT_EQ(row.identity.normalized_row_id,
              platform::sha256_hex_of_parts({"audit-source-row-v1", std::string(64, 'a'), "Ledger", "12"}));
}

TEST_F(RowNormalisationTest, MappedValuesAreSnapshotsInFieldOrder) {
    mapping.custom_risk_columns = {{"Zone", 4}, {"Area", 5}, {"Far", 40}};
    mapping.document_number = 6;
    const ImportedRow row = normalise({D("45366", "2024-03-15"), T(" Rent "), with_formula(N("100"), "SUM(A1:A2)"),
                                       Empty(), T("north"), Bool("TRUE"), T("INV-1")});
    std::vector<std::string> fields;
    for (const auto& [field, snapshot] : row.original_mapped_values) fields.push_back(printed_name(field));
    EXPECT_EQ(fields, (std::vector<std::string>{"TransactionDate", "DocumentNumber", "Description", "DebitAmount",
                                                "CreditAmount", "CustomRisk(\"Area\")", "CustomRisk(\"Far\")",
                                                "CustomRisk(\"Zone\")"}));
    const auto& values = row.original_mapped_values;
    const auto at = [&](records::MappedField f) { return values.at(f); };
    EXPECT_EQ(at(records::mapped_field(MappedFieldKind::transaction_date)),
              (records::SourceValueSnapshot{records::SourceValueKind::native_date, "45366", std::nullopt}));
    // Raw text as read, untrimmed.
    EXPECT_EQ(at(records::mapped_field(MappedFieldKind::description)).raw, " Rent ");
    EXPECT_EQ(at(records::mapped_field(MappedFieldKind::debit_amount)),
              (records::SourceValueSnapshot{records::SourceValueKind::number, "100", "SUM(A1:A2)"}));
    EXPECT_EQ(at(records::custom_risk_field("Area")).kind, records::SourceValueKind::boolean);
    // A column beyond the row's cells reads as an empty cell.
    EXPECT_EQ(at(records::custom_risk_field("Far")),
              (records::SourceValueSnapshot{records::SourceValueKind::empty, "", std::nullopt}));
    // Blank custom risk cells leave no value; the others are trimmed.
    EXPECT_EQ(row.normalized.custom_risk, (std::map<std::string, std::string>{{"Zone", "north"}, {"Area", "TRUE"}}));
    EXPECT_EQ(row.normalized.document_number, "INV-1");
}

TEST_F(RowNormalisationTest, TextFieldsAreTrimmedAndOtherwiseKept) {
    mapping.journal_number = 4;
    mapping.account_code = 5;
    mapping.running_balance = 6;
    mapping.counterparty = 7;
    const ImportedRow row = normalise(
        {T("2024-03-15"), T("\u00A0A  b\u3000"), N("1"), Empty(), T(" J-1 "), N("4000"), T("1,234.50"), T("   ")});
    EXPECT_EQ(row.normalized.description, "A  b");
    EXPECT_EQ(row.normalized.journal_number, "J-1");
    EXPECT_EQ(row.normalized.account_code, "4000");
    EXPECT_EQ(row.normalized.running_balance, "1,234.50");
    EXPECT_EQ(row.normalized.counterparty, std::nullopt);
    EXPECT_EQ(row.normalized.account_name, std::nullopt);
    EXPECT_EQ(row.normalized.account_section_row, std::nullopt);
    EXPECT_FALSE(row.normalized.account_code_synthesised);
}

// ---- Structural proposals

TEST_F(RowNormalisationTest, BlankRow) {
    const ImportedRow row = normalise({Empty(), T("  "), T("\u00A0"), Empty()}, 9);
    EXPECT_EQ(codes(row), (Codes{"blank_row", "missing_amount", "blank_description"}));
    EXPECT_EQ(row.classification, RowClassification::structural_excluded);
    EXPECT_EQ(row.identity.normalized_row_id,
              platform::sha256_hex_of_parts({"audit-source-row-v1", std::string(64, 'a'), "Ledger", "9"}));
}

TEST_F(RowNormalisationTest, BlankRowWithDecisions) {
    exclusions[5] = decision(5, "ann", "not a ledger line");
    ImportedRow row = normalise({Empty(), Empty(), Empty(), Empty()});
    EXPECT_EQ(codes(row), (Codes{"blank_row", "user_excluded", "missing_amount", "blank_description"}));
    EXPECT_EQ(row.issues[1].message, "Source row explicitly excluded by ann: not a ledger line");
    EXPECT_EQ(row.classification, RowClassification::user_excluded);
    EXPECT_EQ(row.user_exclusion_decision, exclusions[5]);

    exclusions.clear();
    overrides[5] = decision(5, "bob", "keep it");
    row = normalise({Empty(), Empty(), Empty(), Empty()});
    EXPECT_EQ(codes(row), (Codes{"blank_row", "missing_amount", "blank_description", "structural_rule_overridden"}));
    EXPECT_EQ(row.issues.back().message, "Proposed structural exclusion deliberately restored by bob: keep it");
    EXPECT_EQ(row.classification, RowClassification::blocked);
    EXPECT_EQ(row.structural_inclusion_override, overrides[5]);
}

TEST_F(RowNormalisationTest, OverrideWithoutStructuralFindingAddsNothing) {
    overrides[5] = decision(5, "bob", "keep it");
    const ImportedRow row = normalise({T("2024-03-15"), T("x"), N("1"), Empty()});
    EXPECT_EQ(codes(row), Codes{});
    EXPECT_EQ(row.classification, RowClassification::ready);
    EXPECT_TRUE(row.structural_inclusion_override);
}

TEST_F(RowNormalisationTest, RepeatedHeader) {
    struct Case {
        std::vector<CellSpec> cells;
        bool repeated;
    };
    const Case cases[] = {
        {{T("date"), T("DESCRIPTION"), T("Debit"), T("5")}, true},   // 3 of 4: 75 %
        {{T(" Date: "), T("Desc ription"), T("x"), T("y")}, false},  // 2 of 4: 50 %
        {{T("date"), T("description"), T("debit"), T("credit")}, true},
        {{T("Date"), Empty(), Empty(), Empty()}, false},
    };
    for (const Case& c : cases) {
        const ImportedRow row = normalise(c.cells);
        EXPECT_EQ(!codes(row).empty() && codes(row)[0] == "repeated_header", c.repeated) << c.cells[0].raw;
    }
    // With one label no row is a repeated header, even one that repeats it.
    header = {T("Date"), Empty(), T("  "), T("--")};
    EXPECT_EQ(codes(normalise({T("Date"), T("x"), N("1"), Empty()})), Codes{"invalid_date"});
    // Three of five labels: 60 %.
    header = {T("A"), T("B"), T("C"), T("D"), T("E")};
    EXPECT_EQ(codes(normalise({T("a"), T("b"), T("c"), T("x"), T("y")}))[0], "repeated_header");
}

TEST_F(RowNormalisationTest, TotalsAndBalances) {
    struct Case {
        CellSpec cell;
        bool total;
    };
    const Case cases[] = {
        {T("Total"), true},
        {T("Closing balance 28 Feb"), true},
        {T("Subtotal March"), false},
        {T("GRAND TOTAL"), true},
        {T("Balance b/f"), true},
        {T("Balance brought forward"), true},
        {T("Openingsaldo 2024"), true},
    };
    for (const Case& c : cases) {
        const ImportedRow row = normalise({T("2024-03-15"), c.cell, N("1"), Empty()});
        EXPECT_EQ(codes(row), c.total ? Codes{"total_or_balance_row"} : Codes{}) << c.cell.raw;
    }
    // Any cell counts, mapped or not, and the other steps still run.
    const ImportedRow row = normalise({T("2024-03-15"), T("x"), T("5."), Empty(), T("total")});
    EXPECT_EQ(codes(row), (Codes{"total_or_balance_row", "invalid_amount"}));
    EXPECT_EQ(row.classification, RowClassification::structural_excluded);
}

// A narrative that only begins with a balance wording is a dated posting's; without a date that
// reads, the row is still set aside.
TEST_F(RowNormalisationTest, NarrativesBeginningWithABalanceWording) {
    const char* narratives[] = {"Carried forward correction", "Balance forward adjustment", "Saldovortrag Korrektur",
                                "Previous balance adjustment", "Сальдо на начало работы склада"};
    for (const char* narrative : narratives) {
        EXPECT_EQ(codes(normalise({T("2024-03-15"), T(narrative), N("1"), Empty()})), Codes{}) << narrative;
        EXPECT_EQ(codes(normalise({Empty(), T(narrative), N("1"), Empty()})), Codes{"total_or_balance_row"})
            << narrative;
    }
}

// An account's total line ("Total 411000", with the account's debit and credit totals beside it)
// is set aside where the row has no date that reads; a dated posting narrated the same way stays a
// posting.
TEST_F(RowNormalisationTest, AccountTotalLinesOnlyWhereNoDateReads) {
    const struct {
        std::vector<CellSpec> cells;
        RowClassification classification;
    } cases[] = {
        {{T("Total 411000"), Empty(), N("1250"), N("400")}, RowClassification::structural_excluded},
        {{Empty(), T("Total for Sales"), N("1250"), Empty()}, RowClassification::structural_excluded},
        {{Empty(), T("Summe Konto 8400"), N("1250"), N("400")}, RowClassification::structural_excluded},
        {{T("2024-03-15"), T("Total for March"), N("1250"), Empty()}, RowClassification::ready},
        {{T("2024-03-15"), T("Total 411000"), N("1250"), Empty()}, RowClassification::ready},
        {{D("45366", "2024-03-15"), T("Total Gas Ltd"), N("1250"), Empty()}, RowClassification::ready},
    };
    for (const auto& c : cases) {
        const ImportedRow row = normalise(c.cells);
        EXPECT_EQ(row.classification, c.classification) << c.cells[0].raw << c.cells[1].raw;
        const Codes found = codes(row);
        EXPECT_EQ(std::find(found.begin(), found.end(), "total_or_balance_row") != found.end(),
                  c.classification == RowClassification::structural_excluded)
            << c.cells[0].raw << c.cells[1].raw;
    }
}

// An account's own name is no line's label: the postings to an account named like a balance line
// stay postings, and a balance line beside the account is still set aside.
TEST_F(RowNormalisationTest, AnAccountNamedLikeABalanceIsNoBalanceLine) {
    header = {T("Date"), T("Description"), T("Debit"), T("Credit"), T("Account"), T("Account name")};
    mapping.account_code = 4;
    mapping.account_name = 5;
    const struct {
        std::vector<CellSpec> cells;
        Codes codes;
    } cases[] = {
        {{T("2024-03-15"), T("Transfer"), N("1"), Empty(), T("3000"), T("Opening Balance Equity")}, {}},
        {{T("2024-03-15"), T("Transfer"), N("1"), Empty(), T("Balance b/f"), T("Bank")}, {}},
        {{T("2024-03-15"), T("Transfer"), N("1"), Empty(), T("110"), T("Report \u00E0 nouveau")}, {}},
        {{T("2024-03-15"), T("Balance b/f"), N("1"), Empty(), T("3000"), T("Opening Balance Equity")},
         {"total_or_balance_row"}},
        // A label wholly filling the account, with nothing beside it naming one, is the report's line.
        {{T("2024-03-31"), T("Month end"), N("1"), Empty(), T("Total"), Empty()}, {"total_or_balance_row"}},
        {{T("2024-03-31"), T("Month end"), N("1"), Empty(), Empty(), T("Closing balance 31 Mar")},
         {"total_or_balance_row"}},
        {{T("2024-03-31"), T("Month end"), N("1"), Empty(), T("Grand total"), T("Total")}, {"total_or_balance_row"}},
    };
    for (const auto& c : cases) EXPECT_EQ(codes(normalise(c.cells)), c.codes) << c.cells[1].raw;
}

TEST_F(RowNormalisationTest, GlTemplateInstruction) {
    const std::string note(GL_TEMPLATE_INSTRUCTION);
    struct Case {
        std::vector<CellSpec> cells;
        bool set_aside;
    };
    const Case cases[] = {
        {{T(note), Empty(), Empty(), Empty()}, true},
        {{T("  " + note + "\n"), Empty(), T(" "), Empty()}, true},
        // The note in any cell still belongs to the template.
        {{Empty(), T(note), Empty(), Empty()}, true},
        // Not the template's own text, or a row that holds more than the note: read as a line.
        {{T("Paste the ledger here:"), Empty(), Empty(), Empty()}, false},
        {{T(note), Empty(), N("10"), Empty()}, false},
    };
    for (const Case& c : cases) {
        const ImportedRow row = normalise(c.cells);
        const bool set_aside = !codes(row).empty() && codes(row)[0] == "header_remnant_row";
        EXPECT_EQ(set_aside, c.set_aside) << ::testing::PrintToString(codes(row));
        if (c.set_aside) {
            EXPECT_EQ(row.classification, RowClassification::structural_excluded);
        }
    }
}

// ---- Sections

TEST_F(RowNormalisationTest, SectionHeaders) {
    mapping.account_assignment = records::AccountsFromSectionHeaders{};
    sections = SectionAssignment{};
    sections->sections = {AccountSection{"4000", "Sales", 3, false}, AccountSection{"misc", "Misc", 8, true}};
    sections->header_rows = {3, 8};
    sections->row_sections = {{4, {true, 0}}, {9, {true, 1}}, {2, {false, 0}}};

    ImportedRow row = normalise({T("2024-03-15"), T("x"), N("1"), Empty()}, 9);
    EXPECT_EQ(codes(row), Codes{});
    EXPECT_EQ(row.normalized.account_code, "misc");
    EXPECT_EQ(row.normalized.account_name, "Misc");
    EXPECT_EQ(row.normalized.account_section_row, 8u);
    EXPECT_TRUE(row.normalized.account_code_synthesised);

    row = normalise({T("4000 Sales"), Empty(), Empty(), Empty()}, 3);
    EXPECT_EQ(codes(row), (Codes{"section_header_row", "missing_amount", "invalid_date", "blank_description"}));
    EXPECT_EQ(row.normalized.account_code, std::nullopt);

    // Above the first heading: one non-blank cell is a stray remnant, two cannot be placed.
    row = normalise({Empty(), T("continued"), Empty(), Empty()}, 2);
    EXPECT_EQ(codes(row), (Codes{"header_remnant_row", "missing_amount"}));
    EXPECT_EQ(row.classification, RowClassification::structural_excluded);
    row = normalise({T("2024-03-15"), T("x"), N("1"), Empty()}, 2);
    EXPECT_EQ(codes(row), Codes{"missing_account_section"});
    EXPECT_EQ(row.classification, RowClassification::blocked);
}

// ---- Amounts

struct AmountCase {
    CellSpec debit;
    CellSpec credit;
    Codes codes;
    const char* debit_text = nullptr;  // expected amount when no issue
    const char* credit_text = nullptr;
    const char* signed_text = nullptr;
    const char* absolute = nullptr;
};

// Figures below zero or on both sides of a row, under each reading: as the sheet shows them an
// unsigned-shown figure stays on its side and one shown negative goes to the other; as magnitudes
// every figure stays on its column's side. A row with both keeps both under either. (Without a
// reading the same figures are blocked, as DebitCreditAmounts shows.)
TEST_F(RowNormalisationTest, DebitCreditFiguresUnderEachReading) {
    using quarrow::testing::Unsigned;
    const struct {
        records::FigureSigns reading;
        AmountCase c;
    } cases[] = {
        {records::FigureSigns::as_shown, {Empty(), Unsigned("-200.5"), {}, "0", "200.5", "-200.5", "200.5"}},
        {records::FigureSigns::as_shown, {Unsigned("-75"), Empty(), {}, "75", "0", "75", "75"}},
        {records::FigureSigns::as_shown, {N("-8583.58"), Empty(), {}, "0", "8583.58", "-8583.58", "8583.58"}},
        {records::FigureSigns::as_shown, {Empty(), T("-12.00"), {}, "12", "0", "12", "12"}},
        {records::FigureSigns::as_shown, {N("18.75"), N("125"), {}, "18.75", "125", "-106.25", "143.75"}},
        {records::FigureSigns::as_shown, {N("-5"), N("3"), {}, "0", "8", "-8", "8"}},
        {records::FigureSigns::magnitudes, {Empty(), T("-12.00"), {}, "0", "12", "-12", "12"}},
        {records::FigureSigns::magnitudes, {N("-8583.58"), Empty(), {}, "8583.58", "0", "8583.58", "8583.58"}},
        {records::FigureSigns::magnitudes, {Empty(), Unsigned("-200.5"), {}, "0", "200.5", "-200.5", "200.5"}},
        {records::FigureSigns::magnitudes, {N("-5"), N("3"), {}, "5", "3", "2", "8"}},
        {records::FigureSigns::magnitudes, {N("100"), Empty(), {}, "100", "0", "100", "100"}},
        {records::FigureSigns::magnitudes, {Empty(), Empty(), {"missing_amount"}}},
    };
    for (const auto& [reading, c] : cases) {
        mapping.amount = records::DebitCreditAmounts{2, 3, SignConvention::debit_positive, reading};
        const std::string where = c.debit.raw + " | " + c.credit.raw;
        const ImportedRow row = normalise({T("2024-03-15"), T("x"), c.debit, c.credit});
        EXPECT_EQ(codes(row), c.codes) << where;
        if (!c.debit_text) continue;
        ASSERT_TRUE(row.normalized.amount) << where;
        EXPECT_EQ(row.normalized.amount->debit, c.debit_text) << where;
        EXPECT_EQ(row.normalized.amount->credit, c.credit_text) << where;
        EXPECT_EQ(row.normalized.amount->signed_amount, c.signed_text) << where;
        EXPECT_EQ(row.normalized.amount->absolute, c.absolute) << where;
    }
}

TEST_F(RowNormalisationTest, DebitCreditAmounts) {
    const AmountCase cases[] = {
        {N("100"), N("0"), {}, "100", "0", "100", "100"},
        {Empty(), T("(0)"), {}, "0", "0", "0", "0"},
        {T("1,234.50"), Empty(), {}, "1234.5", "0", "1234.5", "1234.5"},
        {Empty(), T("  75.10 "), {}, "0", "75.1", "-75.1", "75.1"},
        {N("100"), N("50"), {"conflicting_debit_and_credit"}},
        {N("-5"), Empty(), {"negative_debit_or_credit"}},
        {N("-5"), N("3"), {"negative_debit_or_credit"}},
        {T("-"), N("-0"), {}, "0", "0", "0", "0"},
        {Empty(), T(" "), {"missing_amount"}},
        {T("5."), T("$1"), {"invalid_amount", "unconfirmed_currency_token"}},
        {T("1,23"), N("1"), {"ambiguous_amount_format"}},
        {Bool("TRUE"), Empty(), {"invalid_amount"}},
        {D("45366", "2024-03-15"), Empty(), {"invalid_amount"}},
        {Err("#N/A"), Empty(), {"formula_error", "invalid_amount"}},
        {N("not a number"), Empty(), {"invalid_amount"}},
    };
    for (const AmountCase& c : cases) {
        const ImportedRow row = normalise({T("2024-03-15"), T("x"), c.debit, c.credit});
        EXPECT_EQ(codes(row), c.codes) << c.debit.raw << " | " << c.credit.raw;
        if (!c.debit_text) {
            EXPECT_FALSE(row.normalized.amount);
            continue;
        }
        ASSERT_TRUE(row.normalized.amount) << c.debit.raw;
        EXPECT_EQ(row.normalized.amount->debit, c.debit_text);
        EXPECT_EQ(row.normalized.amount->credit, c.credit_text);
        EXPECT_EQ(row.normalized.amount->signed_amount, c.signed_text);
        EXPECT_EQ(row.normalized.amount->absolute, c.absolute);
        EXPECT_EQ(row.normalized.amount->sign_convention, SignConvention::debit_positive);
    }
    // Each failing cell quotes its own raw text and names its own field.
    const ImportedRow row = normalise({T("2024-03-15"), T("x"), T("5."), T("$1")});
    EXPECT_EQ(row.issues[0].message, "Amount '5.' cannot be parsed exactly as a decimal.");
    EXPECT_EQ(row.issues[0].field, records::mapped_field(MappedFieldKind::debit_amount));
    EXPECT_EQ(row.issues[1].field, records::mapped_field(MappedFieldKind::credit_amount));
}

TEST_F(RowNormalisationTest, CreditPositiveSign) {
    mapping.amount = records::DebitCreditAmounts{2, 3, SignConvention::credit_positive};
    const ImportedRow row = normalise({T("2024-03-15"), T("x"), N("100"), N("0")});
    ASSERT_TRUE(row.normalized.amount);
    EXPECT_EQ(row.normalized.amount->signed_amount, "-100");
    EXPECT_EQ(row.normalized.amount->sign_convention, SignConvention::credit_positive);
}

TEST_F(RowNormalisationTest, NumberCellsIgnoreTheTextConvention) {
    conventions.decimal = records::DecimalConvention{U',', U'.'};
    // A text reads under the user's separators, a number from its own exact text.
    ImportedRow row = normalise({T("2024-03-15"), T("x"), T("1.234"), Empty()});
    ASSERT_TRUE(row.normalized.amount);
    EXPECT_EQ(row.normalized.amount->debit, "1234");
    row = normalise({T("2024-03-15"), T("x"), N("1.234"), Empty()});
    ASSERT_TRUE(row.normalized.amount);
    EXPECT_EQ(row.normalized.amount->debit, "1.234");
}

TEST_F(RowNormalisationTest, CurrencyTokensOfTheConventions) {
    conventions.accepted_currency_tokens = {"R", "ZAR"};
    const ImportedRow row = normalise({T("2024-03-15"), T("x"), T("ZAR 1,000.00"), Empty()});
    ASSERT_TRUE(row.normalized.amount);
    EXPECT_EQ(row.normalized.amount->debit, "1000");
}

TEST_F(RowNormalisationTest, SignedAmounts) {
    struct Case {
        SignConvention positive_is;
        CellSpec cell;
        Codes codes;
        const char* debit = nullptr;
        const char* credit = nullptr;
        const char* signed_text = nullptr;
        const char* absolute = nullptr;
    };
    const Case cases[] = {
        {SignConvention::debit_positive, T("-250.50"), {}, "0", "250.5", "-250.5", "250.5"},
        {SignConvention::debit_positive, N("250.5"), {}, "250.5", "0", "250.5", "250.5"},
        {SignConvention::credit_positive, T("-250.50"), {}, "250.5", "0", "-250.5", "250.5"},
        {SignConvention::credit_positive, T("(7)"), {}, "7", "0", "-7", "7"},
        {SignConvention::credit_positive, N("7"), {}, "0", "7", "7", "7"},
        {SignConvention::debit_positive, T("0.00"), {}, "0", "0", "0", "0"},
        {SignConvention::debit_positive, Empty(), {"missing_amount"}},
        {SignConvention::debit_positive, T("--1"), {"invalid_amount"}},
    };
    for (const Case& c : cases) {
        mapping.amount = records::SignedAmounts{2, c.positive_is};
        const ImportedRow row = normalise({T("2024-03-15"), T("x"), c.cell});
        EXPECT_EQ(codes(row), c.codes) << c.cell.raw;
        if (!c.debit) {
            EXPECT_FALSE(row.normalized.amount);
            if (!row.issues.empty()) {
                EXPECT_EQ(row.issues[0].field, records::mapped_field(MappedFieldKind::signed_amount));
            }
            continue;
        }
        ASSERT_TRUE(row.normalized.amount);
        EXPECT_EQ(row.normalized.amount->debit, c.debit) << c.cell.raw;
        EXPECT_EQ(row.normalized.amount->credit, c.credit) << c.cell.raw;
        EXPECT_EQ(row.normalized.amount->signed_amount, c.signed_text) << c.cell.raw;
        EXPECT_EQ(row.normalized.amount->absolute, c.absolute) << c.cell.raw;
        EXPECT_EQ(row.normalized.amount->sign_convention, c.positive_is);
    }
    mapping.amount = records::SignedAmounts{2, SignConvention::debit_positive};
    EXPECT_EQ(normalise({T("2024-03-15"), T("x"), Empty()}).issues[0].message, "Signed amount is blank.");
}

TEST_F(RowNormalisationTest, AmountAndIndicator) {
    mapping.amount = records::AmountWithIndicator{2, 3, {" DR "}, {"cr"}, SignConvention::debit_positive};
    struct Case {
        std::vector<CellSpec> cells;
        Codes codes;
        const char* debit = nullptr;
        const char* credit = nullptr;
    };
    const Case cases[] = {
        {{T("2024-03-15"), T("x"), N("10"), T("Dr")}, {}, "10", "0"},
        {{T("2024-03-15"), T("x"), N("10"), T(" CR ")}, {}, "0", "10"},
        {{T("2024-03-15"), T("x"), N("10"), T("Kt")}, {"unknown_debit_credit_indicator"}},
        {{T("2024-03-15"), T("x"), N("10"), Empty()}, {"unknown_debit_credit_indicator"}},
        {{T("2024-03-15"), T("x"), N("-10"), T("dr")}, {"negative_debit_or_credit"}},
        // A sign that says the mark's own side repeats it: the magnitude is read.
        {{T("2024-03-15"), T("x"), N("-10"), T("cr")}, {}, "0", "10"},
        {{T("2024-03-15"), T("x"), T("1,234.56-"), T("CR")}, {}, "0", "1234.56"},
        {{T("2024-03-15"), T("x"), T("(5)"), T("cr")}, {}, "0", "5"},
        {{T("2024-03-15"), T("x"), N("-10"), T("Kt")}, {"unknown_debit_credit_indicator"}},
        {{T("2024-03-15"), T("x"), Empty(), T("dr")}, {"missing_amount"}},
        {{T("2024-03-15"), T("x"), T("1..2"), T("dr")}, {"ambiguous_amount_format"}},
    };
    for (const Case& c : cases) {
        const ImportedRow row = normalise(c.cells);
        EXPECT_EQ(codes(row), c.codes) << c.cells[2].raw;
        if (!c.debit) {
            EXPECT_FALSE(row.normalized.amount);
            continue;
        }
        ASSERT_TRUE(row.normalized.amount);
        EXPECT_EQ(row.normalized.amount->debit, c.debit);
        EXPECT_EQ(row.normalized.amount->credit, c.credit);
    }
    const ImportedRow row = normalise({T("2024-03-15"), T("x"), N("10"), T("Kt")});
    EXPECT_EQ(row.issues[0].message, "Indicator 'kt' is not in the confirmed debit or credit sets.");
    const ImportedRow negative = normalise({T("2024-03-15"), T("x"), N("-10"), T("dr")});
    EXPECT_EQ(negative.issues[0].field, records::mapped_field(MappedFieldKind::amount));

    // Where positives are credits, a negative debit agrees with its mark and a negative credit does not.
    mapping.amount = records::AmountWithIndicator{2, 3, {"dr"}, {"cr"}, SignConvention::credit_positive};
    const ImportedRow debit = normalise({T("2024-03-15"), T("x"), N("-10"), T("dr")});
    EXPECT_EQ(codes(debit), Codes{});
    ASSERT_TRUE(debit.normalized.amount);
    EXPECT_EQ(debit.normalized.amount->debit, "10");
    EXPECT_EQ(debit.normalized.amount->signed_amount, "-10");
    EXPECT_EQ(codes(normalise({T("2024-03-15"), T("x"), N("-10"), T("cr")})), Codes{"negative_debit_or_credit"});
}

// An account printed in its own natural direction reads its sign the other way; a mapping without
// such accounts reads every row alike, and its written form is unchanged.
TEST_F(RowNormalisationTest, AccountsSignedTheOtherWay) {
    header.push_back(T("Account"));
    mapping.account_code = 3;
    records::SignedAmounts layout{2, SignConvention::debit_positive, {"4000"}};
    mapping.amount = layout;
    const struct {
        const char* account;
        const char* amount;
        const char* debit;
        const char* credit;
    } cases[] = {
        {"4000", "250.00", "0", "250"},
        {"4000", "-40.00", "40", "0"},
        {"5000", "250.00", "250", "0"},
        {"5000", "-40.00", "0", "40"},
    };
    for (const auto& c : cases) {
        const ImportedRow row = normalise({T("2024-03-15"), T("x"), T(c.amount), T(c.account)});
        ASSERT_TRUE(row.normalized.amount) << c.account << " " << c.amount;
        EXPECT_EQ(row.normalized.amount->debit, c.debit) << c.account << " " << c.amount;
        EXPECT_EQ(row.normalized.amount->credit, c.credit) << c.account << " " << c.amount;
    }
    std::string written;
    records::AmountMapping(records::SignedAmounts{2, SignConvention::debit_positive}).write_json_compact(written);
    EXPECT_EQ(written, R"({"mode":"signed","amountColumn":2,"positiveIs":"debit_positive"})");
    written.clear();
    records::AmountMapping(layout).write_json_compact(written);
    EXPECT_EQ(written,
              R"({"mode":"signed","amountColumn":2,"positiveIs":"debit_positive","oppositeSignAccounts":["4000"]})");
    const auto read = records::AmountMapping::read_json(written);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(*read, records::AmountMapping(layout));
}

// ---- Dates, formulas, identifiers

TEST_F(RowNormalisationTest, Dates) {
    mapping.posting_date = 4;
    mapping.document_date = 5;
    conventions.dates.required_field = records::DateField::transaction;
    conventions.dates.convention = records::DateConvention::day_month_year;

    ImportedRow row = normalise({Empty(), T("x"), N("1"), Empty(), Empty(), T("05/03/2024")});
    EXPECT_EQ(codes(row), Codes{"missing_date"});
    EXPECT_EQ(row.issues[0].message, "Required Transaction date is blank.");
    EXPECT_EQ(row.issues[0].field, records::mapped_field(MappedFieldKind::transaction_date));
    EXPECT_EQ(row.normalized.dates,
              (std::map<records::DateField, std::string>{{records::DateField::document, "2024-03-05"}}));

    row = normalise({D("1", "2024-01-31"), T("x"), N("1"), Empty(), N("45366"), T("31/02/2024")});
    EXPECT_EQ(codes(row), (Codes{"generic_numeric_date_not_allowed", "invalid_date"}));
    EXPECT_EQ(row.issues[0].field, records::mapped_field(MappedFieldKind::posting_date));
    EXPECT_EQ(row.issues[0].message,
              "Numeric value '45366' is not date-formatted by Excel and will not be guessed as a date.");
    EXPECT_EQ(row.issues[1].message, "Date '31/02/2024' cannot be parsed under the selected convention.");

    conventions.dates.convention = records::DateConvention::auto_safe;
    row = normalise({T("05/03/2024"), T("x"), N("1"), Empty()});
    EXPECT_EQ(codes(row), Codes{"ambiguous_date"});
    EXPECT_EQ(row.issues[0].message, "Date '05/03/2024' is ambiguous; select DMY or MDY explicitly.");
    // The boundary: a twelve could be a month, a thirteen cannot.
    row = normalise({T("12/03/2024"), T("x"), N("1"), Empty()});
    EXPECT_EQ(codes(row), Codes{"ambiguous_date"});
    EXPECT_EQ(row.issues[0].message, "Date '12/03/2024' is ambiguous; select DMY or MDY explicitly.");
    row = normalise({T("13/03/2024"), T("x"), N("1"), Empty()});
    EXPECT_EQ(codes(row), Codes{});
    EXPECT_EQ(row.normalized.dates.at(records::DateField::transaction), "2024-03-13");

    // An error value in a date column is a formula error and no date.
    row = normalise({Err("#DIV/0!"), T("x"), N("1"), Empty()});
    EXPECT_EQ(codes(row), (Codes{"formula_error", "invalid_date"}));
}

TEST_F(RowNormalisationTest, ExpectedDateRange) {
    conventions.dates.expected_from = "2024-01-01";
    conventions.dates.expected_to = "2024-12-31";
    struct Case {
        records::OutsideRangeAction action;
        const char* date;
        Codes codes;
        RowClassification classification;
    };
    const Case cases[] = {
        {records::OutsideRangeAction::review, "2024-01-01", {}, RowClassification::ready},
        {records::OutsideRangeAction::review, "2024-12-31", {}, RowClassification::ready},
        {records::OutsideRangeAction::review, "2023-12-31", {"date_outside_expected_range"}, RowClassification::review},
        {records::OutsideRangeAction::structural_exclude,
         "2025-01-01",
         {"outside_selected_date_range"},
         RowClassification::structural_excluded},
    };
    for (const Case& c : cases) {
        conventions.dates.outside_range_action = c.action;
        const ImportedRow row = normalise({T(c.date), T("x"), N("1"), Empty()});
        EXPECT_EQ(codes(row), c.codes) << c.date;
        EXPECT_EQ(row.classification, c.classification) << c.date;
        // Recorded whether inside the range or not.
        EXPECT_EQ(row.normalized.dates.at(records::DateField::transaction), c.date);
    }
    conventions.dates.outside_range_action = records::OutsideRangeAction::review;
    EXPECT_EQ(normalise({T("2023-12-31"), T("x"), N("1"), Empty()}).issues[0].message,
              "Date 2023-12-31 falls outside the confirmed expected range.");
    // An open end is no bound.
    conventions.dates.expected_to.reset();
    EXPECT_EQ(codes(normalise({T("9999-12-31"), T("x"), N("1"), Empty()})), Codes{});
}

TEST_F(RowNormalisationTest, FormulaTrouble) {
    const ImportedRow row = normalise({T("2024-03-15"), with_formula(Empty(), "B1&\"\""), with_formula(N("1"), "A1"),
                                       with_formula(T("  "), "C1"), with_formula(Err("#REF!"), "X1")});
    // The unmapped error cell in column E is no concern of the mapping.
    EXPECT_EQ(codes(row), (Codes{"formula_result_missing", "formula_result_missing", "blank_description"}));
    EXPECT_EQ(row.issues[0].field, records::mapped_field(MappedFieldKind::description));
    EXPECT_EQ(row.issues[1].field, records::mapped_field(MappedFieldKind::credit_amount));
}

TEST_F(RowNormalisationTest, SamplingUnitIdentifiers) {
    mapping.journal_number = 4;
    mapping.document_number = 5;
    mapping.custom_group_key = 6;
    struct Case {
        records::SamplingUnitKind unit;
        std::vector<CellSpec> extra;
        const char* message;
    };
    const Case cases[] = {
        {records::SamplingUnitKind::line, {Empty(), Empty(), Empty()}, nullptr},
        {records::SamplingUnitKind::journal,
         {T(" "), T("D1"), T("G1")},
         "The selected sampling unit requires a journal number."},
        {records::SamplingUnitKind::journal, {T("J1"), Empty(), Empty()}, nullptr},
        {records::SamplingUnitKind::document,
         {T("J1"), Empty(), T("G1")},
         "The selected sampling unit requires a document number."},
        {records::SamplingUnitKind::custom,
         {T("J1"), T("D1"), Empty()},
         "The selected sampling unit requires a custom group key."},
    };
    for (const Case& c : cases) {
        requirements.sampling_unit = c.unit;
        std::vector<CellSpec> cells = {T("2024-03-15"), T("x"), N("1"), Empty()};
        cells.insert(cells.end(), c.extra.begin(), c.extra.end());
        const ImportedRow row = normalise(cells);
        if (c.message == nullptr) {
            EXPECT_EQ(codes(row), Codes{});
        } else {
            ASSERT_EQ(codes(row), Codes{"missing_sampling_unit_identifier"});
            EXPECT_EQ(row.issues[0].message, c.message);
        }
    }
}

TEST_F(RowNormalisationTest, UnmappedDescriptionIsNoFinding) {
    mapping.description.reset();
    EXPECT_EQ(codes(normalise({T("2024-03-15"), Empty(), N("1"), Empty()})), Codes{});
}

// ---- Many rows

TEST_F(RowNormalisationTest, RowsInParallelEqualRowsOneByOne) {
    WorksheetBuilder builder;
    builder.row(1, header);
    const char* texts[] = {"Rent", "Total", "", "date", "Fuel"};
    for (std::uint32_t r = 2; r < 20000; ++r) {
        builder.row(r, {T(r % 7 == 0 ? "05/03/2024" : "2024-03-15"), T(texts[r % 5]),
                        r % 11 == 0 ? T("1,23") : N(std::to_string(r) + ".5"), r % 13 == 0 ? N("2") : Empty()});
    }
    sheet = builder.build();
    mapped = mapped_columns(mapping);
    exclusions[100] = decision(100, "ann", "why");
    const RowNormalisationInput input{
        .workbook_fingerprint = sheet.file_fingerprint,
        .sheet_name = sheet.sheet_name,
        .mapping = mapping,
        .conventions = conventions,
        .requirements = requirements,
        .header_cells = sheet.rows[0].cells,
        .mapped_columns = mapped,
        .sections = nullptr,
        .user_exclusions = exclusions,
        .structural_inclusion_overrides = overrides,
    };
    std::vector<SourceRowGroup> groups(sheet.rows.size() - 1);
    for (std::size_t i = 0; i < groups.size(); ++i) groups[i].source = &sheet.rows[i + 1];
    const auto one = normalise_import_rows(groups, input, 1);
    const auto many = normalise_import_rows(groups, input, 5);
    ASSERT_EQ(one.size(), groups.size());
    EXPECT_TRUE(one == many);
    EXPECT_EQ(one[98].classification, RowClassification::user_excluded);  // row 100
    // Each row has its own identity, however many rows one reader has read before it.
    for (std::size_t i : {std::size_t{0}, std::size_t{4095}, std::size_t{4096}, one.size() - 1}) {
        const std::string number = std::to_string(i + 2);
        EXPECT_EQ(many[i].identity.original_row_number, i + 2);
        EXPECT_EQ(many[i].identity.normalized_row_id,
                  platform::sha256_hex_of_parts({"audit-source-row-v1", std::string(64, 'a'), "Ledger", number}));
    }
    EXPECT_TRUE(normalise_import_rows({}, input, 4).empty());
}

// ---- Rows of a real workbook, as the reader makes them

TEST(RowNormalisationOfAWorkbook, CellsAsTheReaderMakesThem) {
    quarrow::testing::XlsxBook desc;
    desc.shared_strings = {"<t>Date</t>",       "<t>Description</t>", "<t>Debit</t>",    "<t>Credit</t>", "<t>Rent</t>",
                           "<t>15/03/2024</t>", "<t> Fuel </t>",      "<t>1,000.00</t>", "<t>x</t>"};
    desc.sheets.push_back({"Ledger",
                           "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c>"
                           "<c r=\"C1\" t=\"s\"><v>2</v></c><c r=\"D1\" t=\"s\"><v>3</v></c></row>"
                           "<row r=\"2\"><c r=\"A2\" s=\"1\"><v>45366</v></c><c r=\"B2\" t=\"s\"><v>4</v></c>"
                           "<c r=\"C2\"><v>1234.50</v></c></row>"
                           "<row r=\"3\"><c r=\"A3\" t=\"s\"><v>5</v></c><c r=\"B3\" t=\"s\"><v>6</v></c>"
                           "<c r=\"D3\" t=\"s\"><v>7</v></c></row>"
                           "<row r=\"4\"><c r=\"A4\"><v>45366</v></c><c r=\"B4\" t=\"s\"><v>8</v></c>"
                           "<c r=\"C4\" t=\"e\"><f>1/0</f><v>#DIV/0!</v></c></row>"});
    const std::string path = temp_path("ledger.xlsx");
    std::ofstream(path, std::ios::binary) << quarrow::testing::make_xlsx(desc);
    const auto sheet = load_worksheet(path, "Ledger");
    ASSERT_TRUE(sheet) << sheet.error().message();
    ASSERT_EQ(sheet->rows.size(), 4u);

    records::ColumnMapping mapping;
    mapping.amount = records::DebitCreditAmounts{2, 3, SignConvention::credit_positive};
    mapping.transaction_date = 0;
    mapping.description = 1;
    records::ImportConventions conventions;
    conventions.decimal.thousands_separator = U',';
    conventions.dates.convention = records::DateConvention::day_month_year;
    const records::ImportRequirements requirements;
    const DecisionMap none;
    const std::vector<MappedColumn> mapped = mapped_columns(mapping);
    const RowNormalisationInput input{
        .workbook_fingerprint = sheet->file_fingerprint,
        .sheet_name = sheet->sheet_name,
        .mapping = mapping,
        .conventions = conventions,
        .requirements = requirements,
        .header_cells = sheet->rows[0].cells,
        .mapped_columns = mapped,
        .sections = nullptr,
        .user_exclusions = none,
        .structural_inclusion_overrides = none,
    };
    std::vector<SourceRowGroup> groups(3);
    for (std::size_t i = 0; i < 3; ++i) groups[i].source = &sheet->rows[i + 1];
    const std::vector<ImportedRow> rows = normalise_import_rows(groups, input);

    // A date-formatted cell and a workbook number.
    EXPECT_EQ(codes(rows[0]), Codes{});
    EXPECT_EQ(rows[0].normalized.dates.at(records::DateField::transaction), "2024-03-15");
    ASSERT_TRUE(rows[0].normalized.amount);
    EXPECT_EQ(rows[0].normalized.amount->debit, "1234.5");
    EXPECT_EQ(rows[0].normalized.amount->signed_amount, "-1234.5");
    EXPECT_EQ(rows[0].identity.normalized_row_id,
              platform::sha256_hex_of_parts({"audit-source-row-v1", sheet->file_fingerprint, "Ledger", "2"}));
    // Texts under the user's conventions.
    EXPECT_EQ(codes(rows[1]), Codes{});
    EXPECT_EQ(rows[1].normalized.dates.at(records::DateField::transaction), "2024-03-15");
    EXPECT_EQ(rows[1].normalized.description, "Fuel");
    ASSERT_TRUE(rows[1].normalized.amount);
    EXPECT_EQ(rows[1].normalized.amount->credit, "1000");
    // An error value is a formula error and no amount; a plain number is no date (amounts are
    // read before dates).
    EXPECT_EQ(codes(rows[2]), (Codes{"formula_error", "invalid_amount", "generic_numeric_date_not_allowed"}));
    EXPECT_EQ(rows[2].issues[0].message, "Mapped cell contains workbook error '#DIV/0!'.");
    EXPECT_EQ(rows[2].original_mapped_values.at(records::mapped_field(MappedFieldKind::debit_amount)).formula, "1/0");
}

}  // namespace
}  // namespace quarrow::import
