// The export's evidence and read-back: the evidence a finalised project gives, the cell reading
// rules, and working papers written by python3-xlsxwriter, sound and tampered with.
#include "paper/workbook_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "platform/timestamp.h"
#include "platform/workbook/xlsx_reader.h"
#include "support/selection_samples.h"
#include "support/working_papers.h"

namespace quarrow::paper {
namespace {

using platform::CellRange;
using platform::CellRangeBuilder;
using platform::ValueType;
using quarrow::testing::PaperCell;
using quarrow::testing::PaperSheet;
using quarrow::testing::WorkingPaper;
using quarrow::testing::xlsx_bytes_of;

const records::AuditProject& single_project() {
    static const records::AuditProject p = quarrow::testing::single_export_project();
    return p;
}
const records::AuditProject& paired_project() {
    static const records::AuditProject p = quarrow::testing::paired_export_project();
    return p;
}
const records::AuditProject& stratified_project() {
    static const records::AuditProject p = quarrow::testing::stratified_export_project();
    return p;
}

const records::AuditProject& paired_zero_lines_project() {
    static const records::AuditProject p = quarrow::testing::paired_zero_lines_project();
    return p;
}
const records::AuditProject& monetary_unit_project() {
    static const records::AuditProject p = quarrow::testing::monetary_unit_zero_lines_project();
    return p;
}

ExportEvidenceSet evidence_of(const records::AuditProject& p) {
    auto built = build_export_evidence(p);
    EXPECT_TRUE(built.has_value()) << (built ? "" : built.error().message);
    return built.value_or(ExportEvidenceSet{});
}

TEST(ExportEvidence, ASingleRunStatesItsSnapshotUnprefixed) {
    const records::AuditProject& p = single_project();
    const records::FinalisedSelectionSnapshot& s = p.finalised_snapshots.back();
    const ExportEvidenceSet set = evidence_of(p);
    EXPECT_FALSE(set.paired);
    ASSERT_EQ(set.sides.size(), 1u);
    EXPECT_EQ(set.sides[0].sheet_prefix, "");
    const ExportEvidence& e = set.sides[0].evidence;
    EXPECT_EQ(e.project_id, p.project_id);
    EXPECT_EQ(e.run_id, "run-1");
    EXPECT_EQ(e.snapshot_fingerprint, s.snapshot_fingerprint);
    EXPECT_EQ(e.record_fingerprint, s.sample_run.record_fingerprint);
    EXPECT_EQ(e.selection_fingerprint, s.selection_preview.selection_fingerprint);
    EXPECT_EQ(e.population_fingerprint, s.population->population_fingerprint);
    EXPECT_EQ(e.mapping_fingerprint, s.accepted_import->import_result.mapping_fingerprint);
    EXPECT_EQ(e.workbook_hash, s.accepted_import->import_result.workbook_fingerprint);
    ASSERT_EQ(e.selected_items.size(), s.sample_run.selected_units.size());
    ASSERT_FALSE(e.selected_items.empty());
    for (std::size_t k = 0; k < e.selected_items.size(); ++k) {
        const records::SelectedUnit& unit = s.sample_run.selected_units[k];
        EXPECT_EQ(e.selected_items[k].selected_item_id, "run-1-" + unit.unit_id);
        EXPECT_EQ(e.selected_items[k].unit_id, unit.unit_id);
        EXPECT_EQ(e.selected_items[k].amount, platform::Decimal::parse(unit.absolute_exposure).value());
    }
    // Line units: one source line behind each item, the item's own row.
    ASSERT_EQ(e.underlying_lines.size(), e.selected_items.size());
    for (std::size_t k = 0; k < e.selected_items.size(); ++k) {
        EXPECT_EQ(e.underlying_lines[k].line_id, e.selected_items[k].source_row_id);
        EXPECT_EQ(e.underlying_lines[k].row_number, e.selected_items[k].source_row_number);
        EXPECT_EQ(e.underlying_lines[k].selected_item_id, e.selected_items[k].selected_item_id);
    }
}

TEST(ExportEvidence, APairStatesItsSidesInSnapshotOrder) {
    const ExportEvidenceSet set = evidence_of(paired_project());
    EXPECT_TRUE(set.paired);
    ASSERT_EQ(set.sides.size(), 2u);
    EXPECT_EQ(set.sides[0].sheet_prefix, "DR \u2014 ");
    EXPECT_EQ(set.sides[1].sheet_prefix, "CR \u2014 ");
    EXPECT_EQ(set.sides[0].evidence.run_id, "Q4 \u2014 Debits");
    EXPECT_EQ(set.sides[1].evidence.run_id, "Q4 \u2014 Credits");
    // A credit line's amount is signed.
    for (const ExportUnderlyingLine& line : set.sides[1].evidence.underlying_lines)
        EXPECT_LT(*line.amount, platform::Decimal()) << line.line_id;
}

TEST(ExportEvidence, ASelectedUnitOutsideThePopulationOrWithoutLinesIsRefused) {
    records::AuditProject absent = single_project();
    auto& run = absent.finalised_snapshots.back().sample_run;
    run.selected_units[0].unit_id = "nowhere";
    auto refused = build_export_evidence(absent);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), refusal("AUDIT_EXPORT_SELECTION_EVIDENCE_INVALID",
                                       "Selected unit 'nowhere' is absent from the frozen population."));

    records::AuditProject bare = single_project();
    auto& snapshot = bare.finalised_snapshots.back();
    const std::string unit = snapshot.sample_run.selected_units[0].unit_id;
    for (auto& u : snapshot.population.edit().units) {
        if (u.unit_id == unit) u.underlying_lines.clear();
    }
    refused = build_export_evidence(bare);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().message, "Selected unit '" + unit + "' has no underlying source line.");
}

// --- Reading cells ---

struct CellCase {
    const char* name;
    std::function<void(CellRangeBuilder&)> put;  // at row 0, column 0
    std::optional<std::string> text;
    std::optional<std::uint64_t> whole;
    std::optional<std::string> decimal;  // compared by value
};

class CellReading : public ::testing::TestWithParam<CellCase> {};

TEST_P(CellReading, GivesTextWholeNumberAndDecimal) {
    const CellCase& c = GetParam();
    CellRangeBuilder builder;
    c.put(builder);
    builder.add_text(0, 1, ValueType::text, "neighbour");
    const CellRange range = builder.finish(false);
    const platform::RangeCell* cell = nullptr;
    for (const auto& candidate : range.row(0).cells) {
        if (candidate.column == 0) cell = &candidate;
    }
    EXPECT_EQ(cell_to_text(range, cell), c.text);
    EXPECT_EQ(cell_to_unsigned(range, cell), c.whole);
    const auto decimal = cell_to_decimal(range, cell);
    EXPECT_EQ(decimal.has_value(), c.decimal.has_value());
    if (decimal && c.decimal) {
        EXPECT_EQ(*decimal, platform::Decimal::parse(*c.decimal).value());
    }
}

void number(CellRangeBuilder& b, double v) { b.add_number(0, 0, ValueType::number, v); }
void text(CellRangeBuilder& b, std::string_view t) { b.add_text(0, 0, ValueType::text, t); }

INSTANTIATE_TEST_SUITE_P(
    Export, CellReading,
    ::testing::Values(
        CellCase{"WholeDouble", [](auto& b) { number(b, 12.0); }, "12", 12, "12"},
        CellCase{"FractionDouble", [](auto& b) { number(b, 1234.56); }, "1234.56", std::nullopt, "1234.56"},
        CellCase{"HalfMatchesTwoPlaces", [](auto& b) { number(b, 12.5); }, "12.5", std::nullopt, "12.50"},
        CellCase{"NegativeZero", [](auto& b) { number(b, -0.0); }, "0", 0, "0"},
        CellCase{"NegativeWhole", [](auto& b) { number(b, -3.0); }, "-3", std::nullopt, "-3"},
        // Whole or not, a double is written in its shortest digits.
        CellCase{"BeyondSixtyFourBits", [](auto& b) { number(b, 18446744073709551616.0); }, "18446744073709552000",
                 std::nullopt, "18446744073709552000"},
        CellCase{"Integer", [](auto& b) { b.add_integer(0, 0, 42); }, "42", 42, "42"},
        CellCase{"NegativeInteger", [](auto& b) { b.add_integer(0, 0, -42); }, "-42", std::nullopt, "-42"},
        CellCase{"TextThreePlaces", [](auto& b) { text(b, "12.345"); }, "12.345", std::nullopt, "12.345"},
        CellCase{"TextDigitsWithPlusAndSpaces", [](auto& b) { text(b, " +17 "); }, " +17 ", 17, "17"},
        CellCase{"TextTwoPlusSigns", [](auto& b) { text(b, "++17"); }, "++17", std::nullopt, std::nullopt},
        CellCase{"TextBeyondSixtyFourBits", [](auto& b) { text(b, "18446744073709551616"); }, "18446744073709551616",
                 std::nullopt, "18446744073709551616"},
        CellCase{"TextMaxSixtyFourBits", [](auto& b) { text(b, "18446744073709551615"); }, "18446744073709551615",
                 18446744073709551615ull, "18446744073709551615"},
        CellCase{"EmptyText", [](auto& b) { text(b, ""); }, "", std::nullopt, std::nullopt},
        CellCase{"Boolean", [](auto& b) { b.add_boolean(0, 0, true); }, "true", std::nullopt, std::nullopt},
        CellCase{"Date", [](auto& b) { b.add_number(0, 0, ValueType::date_time, 45000.0); }, std::nullopt, std::nullopt,
                 std::nullopt},
        CellCase{"Error", [](auto& b) { b.add_error(0, 0, "#N/A"); }, std::nullopt, std::nullopt, std::nullopt},
        CellCase{"Missing", [](auto&) {}, std::nullopt, std::nullopt, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Working papers read back ---

struct TamperCase {
    const char* name;
    bool paired;
    std::function<void(WorkingPaper&)> tamper;
    std::string code;     // empty: the paper passes
    std::string message;  // empty: not compared
};

class ReadBack : public ::testing::TestWithParam<TamperCase> {};

TEST_P(ReadBack, AnswersTheCaseCode) {
    const TamperCase& c = GetParam();
    const ExportEvidenceSet evidence = evidence_of(c.paired ? paired_project() : single_project());
    WorkingPaper paper = quarrow::testing::working_paper_of(evidence);
    c.tamper(paper);
    const std::vector<std::uint8_t> bytes = xlsx_bytes_of(paper);
    const auto verified = verify_export_workbook(bytes, evidence);
    if (c.code.empty()) {
        EXPECT_TRUE(verified.has_value()) << verified.error().code << ": " << verified.error().message;
        return;
    }
    ASSERT_FALSE(verified.has_value());
    EXPECT_EQ(verified.error().code, c.code) << verified.error().message;
    if (!c.message.empty()) {
        EXPECT_EQ(verified.error().message, c.message);
    }
}

constexpr std::uint32_t kData = quarrow::testing::kFirstDataRow;
const std::string kEightSheets =
    "The workbook must contain exactly the eight required Quarrow sheets in the approved order.";

void untouched(WorkingPaper&) {}

PaperSheet extra_sheet(bool hidden) {
    PaperSheet s{"Notes", hidden, {}};
    s.text(0, 0, "notes");
    return s;
}

INSTANTIATE_TEST_SUITE_P(
    Export, ReadBack,
    ::testing::Values(
        TamperCase{"SinglePaperPasses", false, untouched, "", ""},
        TamperCase{"PairedPaperPasses", true, untouched, "", ""},
        TamperCase{"ExtraSheet", false, [](WorkingPaper& p) { p.sheets.push_back(extra_sheet(false)); },
                   "AUDIT_EXPORT_WORKBOOK_STRUCTURE_INVALID", kEightSheets},
        TamperCase{"HiddenExtraSheet", false, [](WorkingPaper& p) { p.sheets.push_back(extra_sheet(true)); },
                   "AUDIT_EXPORT_WORKBOOK_STRUCTURE_INVALID", kEightSheets},
        TamperCase{"RenamedSheet", false, [](WorkingPaper& p) { p.sheet("Population Summary").name = "Summary"; },
                   "AUDIT_EXPORT_WORKBOOK_STRUCTURE_INVALID", kEightSheets},
        TamperCase{"SheetsInAnotherOrder", false, [](WorkingPaper& p) { std::swap(p.sheets[2], p.sheets[3]); },
                   "AUDIT_EXPORT_WORKBOOK_STRUCTURE_INVALID", kEightSheets},
        TamperCase{"SidesSwapped", true,
                   [](WorkingPaper& p) {
                       for (int i = 0; i < 5; ++i) std::swap(p.sheets[1 + i], p.sheets[6 + i]);
                   },
                   "AUDIT_EXPORT_WORKBOOK_STRUCTURE_INVALID",
                   "The paired-run workbook must contain exactly these sheets in the approved order: Paired Run "
                   "Overview, DR \u2014 Selection Memo, DR \u2014 Population Summary, DR \u2014 Selected Items, DR "
                   "\u2014 Underlying Lines, DR \u2014 Risk Rules and Matches, CR \u2014 Selection Memo, CR \u2014 "
                   "Population Summary, CR \u2014 Selected Items, CR \u2014 Underlying Lines, CR \u2014 Risk Rules and "
                   "Matches, Mapping and Import Issues, Exclusions and Blocked Rows, Selection Run Audit Trail."},
        TamperCase{"FormulaOnASharedSheet", true,
                   [](WorkingPaper& p) {
                       p.sheet("Selection Run Audit Trail").cells[{6, 2}] = {PaperCell::Kind::formula, "=1+1"};
                   },
                   "AUDIT_EXPORT_FORMULA_REJECTED",
                   "Worksheet 'Selection Run Audit Trail' contains a formula in cell C7 (row 7); generated Quarrow "
                   "evidence must be formula-free."},
        TamperCase{"WrongRunId", false, [](WorkingPaper& p) { p.sheet("Selection Memo").text(kData + 1, 2, "run-2"); },
                   "AUDIT_EXPORT_MANIFEST_MISMATCH",
                   "Selection Memo field 'Run ID' does not match the latest immutable run."},
        TamperCase{"ALaterRowOfTheLabelIsRefused", false,
                   [](WorkingPaper& p) {
                       PaperSheet& memo = p.sheet("Selection Memo");
                       memo.text(40, 1, "Workbook hash");
                       memo.text(40, 2, "0000");
                   },
                   "AUDIT_EXPORT_MANIFEST_MISMATCH",
                   "Selection Memo states field 'Workbook hash' on both row 12 and row 41; the latest immutable run "
                   "lists it once."},
        TamperCase{"WrongCountOnTheSecondSide", true,
                   [](WorkingPaper& p) { p.sheet("CR \u2014 Selection Memo").number(kData + 8, 2, "7"); },
                   "AUDIT_EXPORT_MANIFEST_MISMATCH",
                   "CR \u2014 Selection Memo selected-item count does not match the latest immutable run."},
        TamperCase{"ChangedHeading", false,
                   [](WorkingPaper& p) { p.sheet("Selected Items").text(3, 30, "Reviewer note"); },
                   "AUDIT_EXPORT_WORKBOOK_STRUCTURE_INVALID",
                   "Worksheet 'Selected Items' headings do not match the Quarrow export contract."},
        TamperCase{"ChangedLineHeading", true,
                   [](WorkingPaper& p) { p.sheet("DR \u2014 Underlying Lines").text(3, 0, "Item"); },
                   "AUDIT_EXPORT_WORKBOOK_STRUCTURE_INVALID",
                   "Worksheet 'DR \u2014 Underlying Lines' headings do not match the Quarrow export contract."},
        TamperCase{"AHeadingAfterTheThirtyFirstIsRefused", false,
                   [](WorkingPaper& p) { p.sheet("Selected Items").text(3, 31, "Extra"); },
                   "AUDIT_EXPORT_WORKBOOK_STRUCTURE_INVALID",
                   "Worksheet 'Selected Items' row 4, cell AF4 states 'Extra' outside the rows and columns the working "
                   "paper writes; a reviewer would read what no check compares."},
        TamperCase{"NoRowFour", false,
                   [](WorkingPaper& p) {
                       PaperSheet& s = p.sheet("Selected Items");
                       s.cells.clear();
                       s.text(0, 1, "Selected items");
                   },
                   "AUDIT_EXPORT_WORKBOOK_STRUCTURE_INVALID",
                   "Worksheet 'Selected Items' has no row-four heading contract."},
        TamperCase{"MissingItemRow", false, [](WorkingPaper& p) { p.sheet("Selected Items").remove_row(kData); },
                   "AUDIT_EXPORT_SELECTED_ITEMS_MISMATCH",
                   "Selected Items row count does not match the latest immutable run."},
        TamperCase{"MissingLineRow", false, [](WorkingPaper& p) { p.sheet("Underlying Lines").remove_row(kData + 1); },
                   "AUDIT_EXPORT_UNDERLYING_LINES_MISMATCH",
                   "Underlying Lines row count does not match every source line behind the latest immutable "
                   "selection."},
        TamperCase{"AmountsStoredAsNumbers", false,
                   [](WorkingPaper& p) {
                       for (const char* name : {"Selected Items", "Underlying Lines"}) {
                           for (auto& [at, cell] : p.sheet(name).cells) {
                               if (at.first >= kData && at.second == (name[0] == 'S' ? 5u : 3u))
                                   cell.kind = PaperCell::Kind::number;
                           }
                       }
                   },
                   "", ""},
        TamperCase{"BlankRowBetweenItems", false,
                   [](WorkingPaper& p) {
                       p.sheet("Selected Items").insert_row(kData + 1);
                       p.sheet("Underlying Lines").insert_row(kData + 1);
                       p.sheet("Underlying Lines").cells[{kData + 1, 4}] = {PaperCell::Kind::blank, ""};
                   },
                   "", ""},
        TamperCase{"RowOfOneEmptyTextCounts", false,
                   [](WorkingPaper& p) { p.sheet("Selected Items").text(kData + 10, 3, ""); },
                   "AUDIT_EXPORT_SELECTED_ITEMS_MISMATCH",
                   "Selected Items row count does not match the latest immutable run."},
        TamperCase{"SpaceInColumnU", false, [](WorkingPaper& p) { p.sheet("Selected Items").text(kData, 20, " "); },
                   "AUDIT_EXPORT_TESTING_COLUMNS_NOT_BLANK",
                   "The eleven auditor testing columns must be blank in a newly generated working paper."},
        TamperCase{"StyledBlankInColumnAE", false,
                   [](WorkingPaper& p) { p.sheet("Selected Items").cells[{kData, 30}] = {PaperCell::Kind::blank, ""}; },
                   "", ""},
        TamperCase{"WrongItemAmount", true,
                   [](WorkingPaper& p) { p.sheet("CR \u2014 Selected Items").text(kData, 5, "0.01"); },
                   "AUDIT_EXPORT_SELECTED_ITEMS_MISMATCH", ""},
        TamperCase{"WrongSourceRowNumber", false,
                   [](WorkingPaper& p) { p.sheet("Selected Items").number(kData, 14, "999"); },
                   "AUDIT_EXPORT_SELECTED_ITEMS_MISMATCH", ""},
        TamperCase{"WrongLineId", false, [](WorkingPaper& p) { p.sheet("Underlying Lines").text(kData, 15, "x"); },
                   "AUDIT_EXPORT_UNDERLYING_LINES_MISMATCH", ""},
        TamperCase{"ARowDroppedFromTheCreditSidesItems", true,
                   [](WorkingPaper& p) { p.sheet("CR \u2014 Selected Items").remove_row(kData); },
                   "AUDIT_EXPORT_SELECTED_ITEMS_MISMATCH",
                   "CR \u2014 Selected Items row count does not match the latest immutable run."},
        TamperCase{"ALineDroppedFromTheDebitSidesLines", true,
                   [](WorkingPaper& p) { p.sheet("DR \u2014 Underlying Lines").remove_row(kData); },
                   "AUDIT_EXPORT_UNDERLYING_LINES_MISMATCH",
                   "DR \u2014 Underlying Lines row count does not match every source line behind the latest immutable "
                   "selection."}),
    [](const auto& info) { return std::string(info.param.name); });

// --- What a reviewer sees: a paper that reads otherwise on screen than its cells say ---

// The Selected Items amount of the first item, stored as the number it states.
void amount_as_number(WorkingPaper& p, std::string format) {
    PaperCell& amount = p.sheet("Selected Items").cells[{kData, 5}];
    amount.kind = PaperCell::Kind::number;
    amount.format = std::move(format);
}

// The first item's line count (Q5), written by the writer as <c r="Q5"><v>1</v></c>, given a formula.
void formula_on_line_count(WorkingPaper& p, const std::string& formula) {
    p.replacements.push_back(
        {"xl/worksheets/sheet3.xml", "<c r=\"Q5\"><v>1</v></c>", "<c r=\"Q5\">" + formula + "<v>1</v></c>"});
}

const std::string kStructure = "AUDIT_EXPORT_WORKBOOK_STRUCTURE_INVALID";
const std::string kOverviewMismatch = "AUDIT_EXPORT_PAIRED_OVERVIEW_MISMATCH";

INSTANTIATE_TEST_SUITE_P(
    SeenOtherwise, ReadBack,
    ::testing::Values(
        TamperCase{"AnAmountUnderTheMoneyFormatPasses", false,
                   [](WorkingPaper& p) { amount_as_number(p, "#,##0.00;(#,##0.00);\"-\""); }, "", ""},
        TamperCase{"AnAmountShownAsAnotherFigure", false, [](WorkingPaper& p) { amount_as_number(p, "\"99.99\""); },
                   kStructure,
                   "Worksheet 'Selected Items' row 5, cell F5: its value is shown under the number format "
                   "'\"99.99\"', which the working paper does not use; a reviewer would read it otherwise."},
        TamperCase{"AnAmountShownInThousands", false, [](WorkingPaper& p) { amount_as_number(p, "0.00,"); }, kStructure,
                   ""},
        TamperCase{"AnAmountShownAsNothing", false, [](WorkingPaper& p) { amount_as_number(p, ";;;"); }, kStructure,
                   ""},
        TamperCase{"AMemoCountShownAsAnotherFigure", false,
                   [](WorkingPaper& p) {
                       PaperSheet& memo = p.sheet("Selection Memo");
                       memo.cells[{kData + 8, 2}].format = "\"70\"";
                   },
                   kStructure,
                   "Worksheet 'Selection Memo' row 13, cell C13: its value is shown under the number format "
                   "'\"70\"', which the working paper does not use; a reviewer would read it otherwise."},
        TamperCase{"ATextHiddenByItsFormat", false,
                   [](WorkingPaper& p) { p.sheet("Underlying Lines").cells[{kData, 2}].format = ";;;"; }, kStructure,
                   ""},
        TamperCase{"ADataTableFormula", false,
                   [](WorkingPaper& p) {
                       formula_on_line_count(p, "<f t=\"dataTable\" ref=\"Q5:Q5\" dt2D=\"0\" dtr=\"0\" r1=\"A1\"/>");
                   },
                   "AUDIT_EXPORT_FORMULA_REJECTED",
                   "Worksheet 'Selected Items' contains a formula in cell Q5 (row 5); generated Quarrow evidence must "
                   "be formula-free."},
        TamperCase{"AFormulaOfSpacesOnly", false,
                   [](WorkingPaper& p) { formula_on_line_count(p, "<f xml:space=\"preserve\">   </f>"); },
                   "AUDIT_EXPORT_FORMULA_REJECTED", ""},
        TamperCase{"ASharedFormulaWithoutItsMaster", false,
                   [](WorkingPaper& p) { formula_on_line_count(p, "<f t=\"shared\" si=\"0\"/>"); },
                   "AUDIT_EXPORT_FORMULA_REJECTED", ""},
        TamperCase{"AHiddenRequiredSheet", false, [](WorkingPaper& p) { p.sheet("Underlying Lines").hidden = true; },
                   kStructure,
                   "Worksheet 'Underlying Lines' is hidden; every sheet of a working paper must be shown to its "
                   "reviewer."},
        TamperCase{"AVeryHiddenRequiredSheet", false,
                   [](WorkingPaper& p) {
                       p.sheet("Underlying Lines").hidden = true;
                       p.replacements.push_back({"xl/workbook.xml", "state=\"hidden\"", "state=\"veryHidden\""});
                   },
                   kStructure, ""},
        TamperCase{"AHiddenItemRow", false,
                   [](WorkingPaper& p) { p.sheet("Selected Items").hidden_rows.push_back(kData); }, kStructure,
                   "Worksheet 'Selected Items' row 5 is hidden; every row of a working paper must be shown."},
        TamperCase{"AHiddenAmountColumn", false,
                   [](WorkingPaper& p) { p.sheet("Underlying Lines").hidden_columns.push_back(3); }, kStructure,
                   "Worksheet 'Underlying Lines' column D is hidden; every column of a working paper must be shown."},
        TamperCase{"ACorrectedAmountBesideTheTestingColumns", false,
                   [](WorkingPaper& p) {
                       p.sheet("Selected Items").text(3, 31, "Corrected amount");
                       p.sheet("Selected Items").number(kData, 31, "12");
                   },
                   kStructure,
                   "Worksheet 'Selected Items' row 4, cell AF4 states 'Corrected amount' outside the rows and columns "
                   "the working paper writes; a reviewer would read what no check compares."},
        TamperCase{"ATextInTheEmptyRowAboveTheHeadings", false,
                   [](WorkingPaper& p) { p.sheet("Mapping and Import Issues").text(2, 0, "Revised mapping"); },
                   kStructure, ""},
        TamperCase{"AnUnlabelledMemoRowStatingASecondSeed", false,
                   [](WorkingPaper& p) { p.sheet("Selection Memo").text(60, 2, std::string(64, '9')); },
                   "AUDIT_EXPORT_MANIFEST_MISMATCH",
                   "Selection Memo row 61 states something without a Field; the latest immutable run lists no such "
                   "row."},
        TamperCase{"ASecondBlockOfTheOverview", true,
                   [](WorkingPaper& p) {
                       PaperSheet& overview = p.sheet("Paired Run Overview");
                       overview.text(20, 0, "Run ID");
                       overview.text(20, 1, "run-x");
                       overview.text(21, 0, "Selected items");
                       overview.number(21, 1, "9");
                   },
                   kOverviewMismatch,
                   "Paired Run Overview states 'Run ID' on both row 6 and row 21; the latest paired run states it "
                   "once."},
        TamperCase{"ASecondEntityRow", true,
                   [](WorkingPaper& p) {
                       p.sheet("Paired Run Overview").text(20, 0, "Entity");
                       p.sheet("Paired Run Overview").text(20, 1, "Other Ltd");
                   },
                   kOverviewMismatch, ""},
        TamperCase{"ASecondPairId", true,
                   [](WorkingPaper& p) {
                       p.sheet("Paired Run Overview").text(20, 0, "Paired selection run");
                       p.sheet("Paired Run Overview").text(20, 1, "Q5");
                   },
                   kOverviewMismatch, ""},
        TamperCase{"AnOverviewFigureBeyondTheSides", true,
                   [](WorkingPaper& p) { p.sheet("Paired Run Overview").number(6, 3, "4"); }, kOverviewMismatch,
                   "Paired Run Overview row 7 (beyond the sides' columns), column 4: the paper states 4; the latest "
                   "immutable run gives nothing."},
        TamperCase{"AnUnlabelledOverviewRow", true,
                   [](WorkingPaper& p) { p.sheet("Paired Run Overview").text(14, 1, "run-9"); }, kOverviewMismatch,
                   ""}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Only the writer's own forms: a paper whose every value is the run's, shown otherwise ---

// The 0-based row of the memo's field, as the paper places it.
std::uint32_t memo_row(WorkingPaper& p, const std::string& sheet, const std::string& label) {
    for (const auto& [at, cell] : p.sheet(sheet).cells) {
        if (at.second == 1 && cell.value == label) return at.first;
    }
    ADD_FAILURE() << "no memo field " << label;
    return 0;
}

std::string ref(std::uint32_t row, std::uint32_t column) { return platform::cell_reference_text(row, column); }

// A look of its own for one text cell: the records given are appended to the style sheet (a font
// becomes font 1, a fill fill 2, a border border 1, the cell format cellXfs 2 after the default
// and the date-time format) and the cell shown under it.
struct Look {
    std::string xf;
    std::string font = {};
    std::string fill = {};
    std::string border = {};
    std::string number_format = {};
};
void restyle(WorkingPaper& p, const std::string& part, const std::string& cell, const Look& look) {
    const std::string styles = "xl/styles.xml";
    if (!look.font.empty()) p.replacements.push_back({styles, "</font></fonts>", "</font>" + look.font + "</fonts>"});
    if (!look.fill.empty()) p.replacements.push_back({styles, "</fill></fills>", "</fill>" + look.fill + "</fills>"});
    if (!look.border.empty())
        p.replacements.push_back({styles, "</border></borders>", "</border>" + look.border + "</borders>"});
    if (!look.number_format.empty())
        p.replacements.push_back({styles, "<numFmts count=\"1\">", "<numFmts count=\"2\">" + look.number_format});
    p.replacements.push_back({styles, "</cellXfs>", look.xf + "</cellXfs>"});
    p.replacements.push_back({part, "<c r=\"" + cell + "\" t=\"s\">", "<c r=\"" + cell + "\" s=\"2\" t=\"s\">"});
}

const std::string kItems = "xl/worksheets/sheet3.xml";  // "Selected Items" of a single run
const std::string kMemo = "xl/worksheets/sheet1.xml";
const std::string kDebitItems = "xl/worksheets/sheet4.xml";  // "DR — Selected Items" of a pair

std::string xf(const std::string& format, const std::string& font, const std::string& fill,
               const std::string& border = "0", const std::string& alignment = "") {
    return "<xf numFmtId=\"" + format + "\" fontId=\"" + font + "\" fillId=\"" + fill + "\" borderId=\"" + border +
           "\" xfId=\"0\">" + alignment + "</xf>";
}
const std::string kQuoted9999 = "<numFmt numFmtId=\"14\" formatCode=\"&quot;99.99&quot;\"/>";
const std::string kWhiteBold = "<font><b/><color rgb=\"FFFFFFFF\"/><name val=\"Aptos\"/></font>";
const std::string kNavyBold = "<font><b/><color rgb=\"FF10243E\"/><name val=\"Aptos\"/></font>";
const std::string kNavyFill =
    "<fill><patternFill patternType=\"solid\"><fgColor rgb=\"FF10243E\"/></patternFill></fill>";

// A part after the sheet's cells, and a part of the package with the sheet's relationship to it.
void after_cells(WorkingPaper& p, const std::string& part, const std::string& xml) {
    p.replacements.push_back({part, "</sheetData>", "</sheetData>" + xml});
}
void related_part(WorkingPaper& p, const std::string& sheet_number, const std::string& type, const std::string& target,
                  const std::string& xml) {
    p.additions.push_back(
        {"xl/worksheets/_rels/sheet" + sheet_number + ".xml.rels",
         "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship "
         "Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/" +
             type + "\" Target=\"../" + target + "\"/></Relationships>"});
    p.additions.push_back({"xl/" + target, xml});
}
// A conditional format over the first item's amount that always applies.
void always_applies(WorkingPaper& p, const std::string& rule, const std::string& dxf = "") {
    after_cells(p, kItems, "<conditionalFormatting sqref=\"F5\">" + rule + "</conditionalFormatting>");
    if (!dxf.empty())
        p.replacements.push_back({"xl/styles.xml", "<dxfs count=\"0\"/>", "<dxfs count=\"1\">" + dxf + "</dxfs>"});
}
const std::string kExpressionRule =
    "<cfRule type=\"expression\" dxfId=\"0\" priority=\"1\"><formula>TRUE</formula></cfRule>";
// The memo's Entity as rich text or with a phonetic run, its text read the same.
void entity_text(WorkingPaper& p, const std::function<std::string(const std::string&)>& rewrite) {
    PaperSheet& memo = p.sheet("Selection Memo");
    const std::string entity = memo.cells[{memo_row(p, "Selection Memo", "Entity"), 2}].value;
    p.replacements.push_back(
        {"xl/sharedStrings.xml", "<si><t>" + entity + "</t></si>", "<si>" + rewrite(entity) + "</si>"});
}

std::string unwritten(const std::string& where, const std::string& what) {
    return where + " holds " + what +
           ", which the working paper does not write; a reviewer would read the paper otherwise than its cells state.";
}
std::string shown(const std::string& where, const std::string& how) {
    return where + ": its value is shown " + how +
           ", which the working paper does not use; a reviewer would read it otherwise.";
}

INSTANTIATE_TEST_SUITE_P(
    WriterForms, ReadBack,
    ::testing::Values(
        // Same readings stay accepted.
        TamperCase{"TheWritersDataLookOnAnAmountPasses", false,
                   [](WorkingPaper& p) {
                       restyle(p, kItems, "F5",
                               {xf("164", "1", "2", "1",
                                   "<alignment horizontal=\"right\" vertical=\"top\" wrapText=\"1\"/>"),
                                "<font><sz val=\"10\"/><color rgb=\"FF111827\"/><name val=\"Aptos\"/></font>",
                                "<fill><patternFill patternType=\"solid\"><fgColor rgb=\"FFF8FAFC\"/><bgColor "
                                "indexed=\"64\"/></patternFill></fill>",
                                "<border><left/><right/><top/><bottom style=\"hair\"><color rgb=\"FFCBD5E1\"/></bottom>"
                                "<diagonal/></border>",
                                "<numFmt numFmtId=\"165\" formatCode=\"#,##0.00;(#,##0.00);&quot;-&quot;\"/>"});
                   },
                   "", ""},
        TamperCase{"AWhiteHeadingOnNavyPasses", false,
                   [](WorkingPaper& p) { restyle(p, kItems, "U4", {xf("0", "1", "2"), kWhiteBold, kNavyFill}); }, "",
                   ""},
        TamperCase{
            "ASharedStringAsOnePlainRunPasses", false,
            [](WorkingPaper& p) { entity_text(p, [](const std::string& e) { return "<r><t>" + e + "</t></r>"; }); }, "",
            ""},
        // 1. A built-in number format redefined.
        TamperCase{"FormatZeroRedefinedAsNothing", false,
                   [](WorkingPaper& p) {
                       p.replacements.push_back({"xl/styles.xml", "<numFmts count=\"1\">",
                                                 "<numFmts count=\"2\"><numFmt numFmtId=\"0\" formatCode=\";;;\"/>"});
                   },
                   kStructure, shown("Worksheet 'Selection Memo' row 1, cell B1", "under the number format ';;;'")},
        TamperCase{"FormatZeroRedefinedAsAnotherFigure", false,
                   [](WorkingPaper& p) {
                       p.replacements.push_back(
                           {"xl/styles.xml", "<numFmts count=\"1\">",
                            "<numFmts count=\"2\"><numFmt numFmtId=\"0\" formatCode=\"&quot;99.99&quot;\"/>"});
                   },
                   kStructure,
                   shown("Worksheet 'Selection Memo' row 1, cell B1", "under the number format '\"99.99\"'")},
        TamperCase{"ABuiltInDateFormatRedefinedOnAnAmount", false,
                   [](WorkingPaper& p) { restyle(p, kItems, "F5", {xf("14", "0", "0"), "", "", "", kQuoted9999}); },
                   kStructure,
                   shown("Worksheet 'Selected Items' row 5, cell F5", "under the number format '\"99.99\"'")},
        TamperCase{
            "ABuiltInFormatRedefinedOnTheMemoSeed", false,
            [](WorkingPaper& p) {
                restyle(p, kMemo, ref(memo_row(p, "Selection Memo", "Seed"), 2),
                        {xf("2", "0", "0"), "", "", "", "<numFmt numFmtId=\"2\" formatCode=\"&quot;99.99&quot;\"/>"});
            },
            kStructure, shown("Worksheet 'Selection Memo' row 45, cell C45", "under the number format '\"99.99\"'")},
        TamperCase{
            "ABuiltInFormatRedefinedOnAPairsDebitAmount", true,
            [](WorkingPaper& p) { restyle(p, kDebitItems, "F5", {xf("14", "0", "0"), "", "", "", kQuoted9999}); },
            kStructure,
            shown("Worksheet 'DR \u2014 Selected Items' row 5, cell F5", "under the number format '\"99.99\"'")},
        // 2. Conditional formats that always apply.
        TamperCase{"AConditionalNumberFormat", false,
                   [](WorkingPaper& p) {
                       always_applies(p, kExpressionRule,
                                      "<dxf><numFmt numFmtId=\"200\" formatCode=\"&quot;99.99&quot;\"/></dxf>");
                   },
                   kStructure, unwritten("Worksheet 'Selected Items' row 5, cell F5", "a conditional format")},
        TamperCase{"AConditionalWhiteFont", false,
                   [](WorkingPaper& p) {
                       always_applies(p, kExpressionRule, "<dxf><font><color rgb=\"FFFFFFFF\"/></font></dxf>");
                   },
                   kStructure, unwritten("Worksheet 'Selected Items' row 5, cell F5", "a conditional format")},
        TamperCase{"AConditionalFontTheColourOfItsFill", false,
                   [](WorkingPaper& p) {
                       always_applies(p, kExpressionRule,
                                      "<dxf><font><color rgb=\"FF10243E\"/></font><fill><patternFill><bgColor "
                                      "rgb=\"FF10243E\"/></patternFill></fill></dxf>");
                   },
                   kStructure, unwritten("Worksheet 'Selected Items' row 5, cell F5", "a conditional format")},
        TamperCase{"ADataBar", false,
                   [](WorkingPaper& p) {
                       always_applies(p,
                                      "<cfRule type=\"dataBar\" priority=\"1\"><dataBar showValue=\"0\"><cfvo "
                                      "type=\"min\"/><cfvo type=\"max\"/><color rgb=\"FF638EC6\"/></dataBar></cfRule>");
                   },
                   kStructure, unwritten("Worksheet 'Selected Items' row 5, cell F5", "a conditional format")},
        TamperCase{"AnIconSet", false,
                   [](WorkingPaper& p) {
                       always_applies(p,
                                      "<cfRule type=\"iconSet\" priority=\"1\"><iconSet showValue=\"0\"><cfvo "
                                      "type=\"percent\" val=\"0\"/><cfvo type=\"percent\" val=\"33\"/><cfvo "
                                      "type=\"percent\" val=\"67\"/></iconSet></cfRule>");
                   },
                   kStructure, unwritten("Worksheet 'Selected Items' row 5, cell F5", "a conditional format")},
        // 3. A font the colour of its fill, or one point high.
        TamperCase{"AWhiteFontOnNoFill", false,
                   [](WorkingPaper& p) { restyle(p, kItems, "F5", {xf("0", "1", "0"), kWhiteBold}); }, kStructure,
                   shown("Worksheet 'Selected Items' row 5, cell F5", "in a font the colour of its fill")},
        TamperCase{"ANavyFontOnNavy", false,
                   [](WorkingPaper& p) { restyle(p, kItems, "F5", {xf("0", "1", "2"), kNavyBold, kNavyFill}); },
                   kStructure, shown("Worksheet 'Selected Items' row 5, cell F5", "in a font the colour of its fill")},
        TamperCase{"AFontOnePointHigh", false,
                   [](WorkingPaper& p) {
                       restyle(p, kItems, "F5",
                               {xf("0", "1", "0"),
                                "<font><sz val=\"1\"/><color rgb=\"FF111827\"/><name val=\"Aptos\"/></font>"});
                   },
                   kStructure, shown("Worksheet 'Selected Items' row 5, cell F5", "in a font")},
        // 4. Rows and columns all but hidden.
        TamperCase{"ARowATenthOfAPointHigh", false,
                   [](WorkingPaper& p) {
                       p.replacements.push_back({kItems, "ht=\"32\" customHeight=\"1\"><c r=\"A5\"",
                                                 "ht=\"0.1\" customHeight=\"1\"><c r=\"A5\""});
                   },
                   kStructure, unwritten("Worksheet 'Selected Items' row 5", "a row 0.1 points high")},
        TamperCase{"ARowOnePointHigh", false,
                   [](WorkingPaper& p) {
                       p.replacements.push_back({kItems, "ht=\"32\" customHeight=\"1\"><c r=\"A5\"",
                                                 "ht=\"1\" customHeight=\"1\"><c r=\"A5\""});
                   },
                   kStructure, unwritten("Worksheet 'Selected Items' row 5", "a row 1 points high")},
        TamperCase{"AnAmountColumnATenthWide", false,
                   [](WorkingPaper& p) {
                       p.replacements.push_back(
                           {kItems, "<sheetData>",
                            "<cols><col min=\"6\" max=\"6\" width=\"0.1\" customWidth=\"1\"/></cols><sheetData>"});
                   },
                   kStructure,
                   "Worksheet 'Selected Items' column F is 0.1 characters wide, which the working paper does not "
                   "write; a reviewer would read the paper otherwise than its cells state."},
        // 5. Merged cells.
        TamperCase{"AMergeOverAnAmount", false,
                   [](WorkingPaper& p) {
                       after_cells(p, kItems, "<mergeCells count=\"1\"><mergeCell ref=\"E5:F5\"/></mergeCells>");
                   },
                   kStructure, unwritten("Worksheet 'Selected Items' row 5, cell E5", "a merged area E5:F5")},
        TamperCase{"TheMemosLabelAndValueMerged", false,
                   [](WorkingPaper& p) {
                       const std::uint32_t row = memo_row(p, "Selection Memo", "Entity");
                       after_cells(p, kMemo,
                                   "<mergeCells count=\"1\"><mergeCell ref=\"" + ref(row, 1) + ":" + ref(row, 2) +
                                       "\"/></mergeCells>");
                   },
                   kStructure, unwritten("Worksheet 'Selection Memo' row 15, cell B15", "a merged area B15:C15")},
        // 6. Text beyond plain runs.
        TamperCase{"RichTextWhoseSecondRunIsOnePointHigh", false,
                   [](WorkingPaper& p) {
                       entity_text(p, [](const std::string& e) {
                           return "<r><t>" + e.substr(0, 1) + "</t></r><r><rPr><sz val=\"1\"/></rPr><t>" + e.substr(1) +
                                  "</t></r>";
                       });
                   },
                   kStructure, unwritten("Worksheet 'Selection Memo' row 15, cell C15", "rich text")},
        TamperCase{"RichTextWhoseSecondRunIsWhite", false,
                   [](WorkingPaper& p) {
                       entity_text(p, [](const std::string& e) {
                           return "<r><t>" + e.substr(0, 1) + "</t></r><r><rPr><color rgb=\"FFFFFFFF\"/></rPr><t>" +
                                  e.substr(1) + "</t></r>";
                       });
                   },
                   kStructure, unwritten("Worksheet 'Selection Memo' row 15, cell C15", "rich text")},
        TamperCase{"APhoneticRunShownInTheCell", false,
                   [](WorkingPaper& p) {
                       entity_text(p, [](const std::string& e) {
                           return "<t>" + e +
                                  "</t><rPh sb=\"0\" eb=\"1\"><t>99.99 agreed</t></rPh><phoneticPr fontId=\"0\"/>";
                       });
                   },
                   kStructure, unwritten("Worksheet 'Selection Memo' row 15, cell C15", "phonetic text")},
        // 7. Parts the writer never makes.
        TamperCase{"ANoteOnAnAmount", false,
                   [](WorkingPaper& p) {
                       related_part(
                           p, "3", "comments", "comments1.xml",
                           "<comments><authors><author>x</author></authors><commentList><comment ref=\"F5\" "
                           "authorId=\"0\"><text><t>Agreed at 99.99</t></text></comment></commentList></comments>");
                   },
                   kStructure, unwritten("Worksheet 'Selected Items' row 5, cell F5", "notes (comments)")},
        TamperCase{
            "ATextBoxOverAnAmount", false,
            [](WorkingPaper& p) {
                after_cells(p, kItems, "<drawing r:id=\"rId1\"/>");
                related_part(
                    p, "3", "drawing", "drawings/drawing1.xml",
                    "<xdr:wsDr xmlns:xdr=\"http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing\" "
                    "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"><xdr:twoCellAnchor><xdr:from>"
                    "<xdr:col>5</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>4</xdr:row><xdr:rowOff>0</xdr:rowOff>"
                    "</xdr:from><xdr:to><xdr:col>6</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>5</xdr:row>"
                    "<xdr:rowOff>0</xdr:rowOff></xdr:to><xdr:sp><xdr:txBody><a:p><a:r><a:t>99.99</a:t></a:r></a:p>"
                    "</xdr:txBody></xdr:sp><xdr:clientData/></xdr:twoCellAnchor></xdr:wsDr>");
            },
            kStructure,
            unwritten("Worksheet 'Selected Items' row 5, cell F5", "a drawing (a shape, text box or picture)")},
        TamperCase{"AnInputMessageOnTheSeed", false,
                   [](WorkingPaper& p) {
                       const std::string seed = ref(memo_row(p, "Selection Memo", "Seed"), 2);
                       after_cells(p, kMemo,
                                   "<dataValidations count=\"1\"><dataValidation type=\"none\" showInputMessage=\"1\" "
                                   "prompt=\"Seed 9999\" sqref=\"" +
                                       seed + "\"/></dataValidations>");
                   },
                   kStructure, unwritten("Worksheet 'Selection Memo' row 45, cell C45", "a data validation")},
        TamperCase{"AChartSheetAmongTheTabs", false,
                   [](WorkingPaper& p) {
                       p.replacements.push_back({"xl/workbook.xml", "</sheets>",
                                                 "<sheet name=\"Chart1\" sheetId=\"99\" r:id=\"rId99\"/></sheets>"});
                       p.replacements.push_back(
                           {"xl/_rels/workbook.xml.rels", "</Relationships>",
                            "<Relationship Id=\"rId99\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                            "relationships/chartsheet\" Target=\"chartsheets/sheet1.xml\"/></Relationships>"});
                       p.additions.push_back({"xl/chartsheets/sheet1.xml", "<chartsheet/>"});
                   },
                   kStructure, kEightSheets},
        TamperCase{"AThemeWhoseTextIsWhite", false,
                   [](WorkingPaper& p) {
                       p.replacements.push_back({"xl/theme/theme1.xml",
                                                 "<a:sysClr val=\"windowText\" lastClr=\"000000\"/>",
                                                 "<a:srgbClr val=\"FFFFFF\"/>"});
                   },
                   kStructure,
                   "The workbook's theme gives its text or background a colour of its own, which the working paper "
                   "does not write; a reviewer would read the paper otherwise."},
        // 8. The title band's run.
        TamperCase{"TheTitleBandsRunChanged", false,
                   [](WorkingPaper& p) {
                       PaperSheet& items = p.sheet("Selected Items");
                       std::string band = items.cells[{1, 2}].value;
                       band.replace(band.find("run-1"), 5, "run-2");
                       items.text(1, 2, band);
                   },
                   "AUDIT_EXPORT_MANIFEST_MISMATCH", ""},
        TamperCase{"TheTitleBandsDateChanged", false,
                   [](WorkingPaper& p) {
                       PaperSheet& items = p.sheet("Selected Items");
                       const std::string band = items.cells[{1, 2}].value;
                       items.text(1, 2, band.substr(0, band.size() - 10) + "1999-01-01");
                   },
                   "AUDIT_EXPORT_MANIFEST_MISMATCH", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// --- The writer's layout: each column, row, date column, printed page and property as it gives them ---

const std::string kWorkbook = "xl/workbook.xml";
const std::string kSummary = "xl/worksheets/sheet2.xml";
const std::string kTrail = "xl/worksheets/sheet8.xml";

// A <col> of one column as the fixtures' writer writes it.
std::string col(std::uint32_t column, const std::string& width) {
    return "<col min=\"" + std::to_string(column + 1) + "\" max=\"" + std::to_string(column + 1) + "\" width=\"" +
           width + "\" customWidth=\"1\"/>";
}
// The print area of a sheet as written: from A1 to its last column and the last row stating something.
std::string print_area(WorkingPaper& p, const std::string& sheet, const std::string& last_column) {
    std::uint32_t last = 3;
    for (const auto& [at, cell] : p.sheet(sheet).cells) {
        if (cell.kind != PaperCell::Kind::blank) last = std::max(last, at.first);
    }
    return "'" + sheet + "'!$A$1:$" + last_column + "$" + std::to_string(last + 1);
}
// The height of a row of the memo (the row whose Field is `label`), as written.
void memo_row_height(WorkingPaper& p, const std::string& label, const std::string& height) {
    const std::string row = std::to_string(memo_row(p, "Selection Memo", label) + 1);
    p.replacements.push_back(
        {kMemo, "ht=\"32\" customHeight=\"1\"><c r=\"A" + row + "\"", height + "><c r=\"A" + row + "\""});
}
std::string page_of_its_own(const std::string& sheet, const std::string& what) {
    return unwritten("Worksheet '" + sheet + "'", "a page set-up of its own (" + what + ")");
}
std::string stated_properties(const std::string& what) {
    return "The workbook's document properties state " + what +
           ", which the working paper does not write; a reviewer would read the paper otherwise.";
}
const std::string kItemsPage =
    "<pageSetup paperSize=\"9\" fitToWidth=\"3\" fitToHeight=\"0\" orientation=\"landscape\"/>";

INSTANTIATE_TEST_SUITE_P(
    WriterLayout, ReadBack,
    ::testing::Values(
        // 1. Each column at the width the writer gives it; a column it sizes has a width stated.
        TamperCase{"AWidthWrittenAsADecimalPasses", false,
                   [](WorkingPaper& p) { p.replacements.push_back({kItems, col(5, "18"), col(5, "18.0")}); }, "", ""},
        TamperCase{"TwoColumnsOfOneWidthInOneSpanPasses", false,
                   [](WorkingPaper& p) {
                       p.replacements.push_back({kItems, col(1, "20") + col(2, "20"),
                                                 "<col min=\"2\" max=\"3\" width=\"20\" customWidth=\"1\"/>"});
                   },
                   "", ""},
        TamperCase{"TheAmountColumnAtTheCurrencyColumnsWidth", false,
                   [](WorkingPaper& p) { p.replacements.push_back({kItems, col(5, "18"), col(5, "10")}); }, kStructure,
                   "Worksheet 'Selected Items' column F is 10 characters wide, which the working paper does not "
                   "write; a reviewer would read the paper otherwise than its cells state."},
        TamperCase{"TheOverallAmountAtTheCurrencyColumnsWidth", false,
                   [](WorkingPaper& p) { p.replacements.push_back({kSummary, col(3, "20"), col(3, "12")}); },
                   kStructure, ""},
        TamperCase{"TheMemosValueColumnAtTen", false,
                   [](WorkingPaper& p) { p.replacements.push_back({kMemo, col(2, "52"), col(2, "10")}); }, kStructure,
                   "Worksheet 'Selection Memo' column C is 10 characters wide, which the working paper does not "
                   "write; a reviewer would read the paper otherwise than its cells state."},
        TamperCase{"TheAmountColumnsColRemoved", false,
                   [](WorkingPaper& p) { p.replacements.push_back({kItems, col(5, "18"), ""}); }, kStructure,
                   "Worksheet 'Selected Items' column F is given no width, which the working paper does not write; a "
                   "reviewer would read the paper otherwise than its cells state."},
        TamperCase{"TheMemosValueColumnsWidthDropped", false,
                   [](WorkingPaper& p) {
                       p.replacements.push_back({kMemo, col(2, "52"), "<col min=\"3\" max=\"3\" customWidth=\"1\"/>"});
                   },
                   kStructure,
                   "Worksheet 'Selection Memo' column C is given no width, which the working paper does not write; "
                   "a reviewer would read the paper otherwise than its cells state."},
        // 2. The printed paper: print areas, print titles, page set-up.
        TamperCase{"ThePrintAreaAsThePageWritesItPasses", false,
                   [](WorkingPaper& p) {
                       std::string area = print_area(p, "Selected Items", "AE");
                       std::string written = area;
                       written.erase(written.find("$1:"), 1);
                       written.erase(written.rfind('$'), 1);
                       p.replacements.push_back({kWorkbook, area, written});
                   },
                   "", ""},
        TamperCase{"PrintTitlesRowsFirstPasses", false,
                   [](WorkingPaper& p) {
                       p.replacements.push_back({kWorkbook, "'Selected Items'!$A:$B,'Selected Items'!$1:$4",
                                                 "'Selected Items'!$1:$4,'Selected Items'!$A:$B"});
                   },
                   "", ""},
        TamperCase{"APageSetUpWithItsDefaultsWrittenPasses", false,
                   [](WorkingPaper& p) {
                       p.replacements.push_back({kItems, kItemsPage,
                                                 "<pageSetup paperSize=\"9\" orientation=\"landscape\" "
                                                 "horizontalDpi=\"4294967295\" verticalDpi=\"4294967295\" "
                                                 "scale=\"100\" fitToWidth=\"3\" fitToHeight=\"0\"/>"});
                   },
                   "", ""},
        TamperCase{"APrintAreaEndingAtTheHeadings", false,
                   [](WorkingPaper& p) {
                       p.replacements.push_back(
                           {kWorkbook, print_area(p, "Selected Items", "AE"), "'Selected Items'!$A$1:$AE$4"});
                   },
                   kStructure, unwritten("Worksheet 'Selected Items'", "a print area 'Selected Items'!$A$1:$AE$4")},
        TamperCase{"AMemoPrintAreaEndingAtRow12", false,
                   [](WorkingPaper& p) {
                       p.replacements.push_back(
                           {kWorkbook, print_area(p, "Selection Memo", "D"), "'Selection Memo'!$A$1:$D$12"});
                   },
                   kStructure, unwritten("Worksheet 'Selection Memo'", "a print area 'Selection Memo'!$A$1:$D$12")},
        TamperCase{"NoPrintAreaOfTheItems", false,
                   [](WorkingPaper& p) {
                       p.replacements.push_back({kWorkbook,
                                                 "<definedName name=\"_xlnm.Print_Area\" localSheetId=\"2\">" +
                                                     print_area(p, "Selected Items", "AE") + "</definedName>",
                                                 ""});
                   },
                   kStructure,
                   "Worksheet 'Selected Items' has no print area; the working paper prints A1:AE6, and a reviewer "
                   "would read the printed paper otherwise than its cells state."},
        TamperCase{
            "PrintTitlesOfTheirOwn", false,
            [](WorkingPaper& p) {
                p.replacements.push_back({kWorkbook, "'Selected Items'!$1:$4", "'Selected Items'!$1:$2"});
            },
            kStructure,
            unwritten("Worksheet 'Selected Items'", "print titles 'Selected Items'!$A:$B,'Selected Items'!$1:$2")},
        TamperCase{"APageScaledToTenPercent", false,
                   [](WorkingPaper& p) {
                       p.replacements.push_back(
                           {kItems, "<pageSetup paperSize=\"9\"", "<pageSetup paperSize=\"9\" scale=\"10\""});
                   },
                   kStructure, page_of_its_own("Selected Items", "scale 10")},
        TamperCase{
            "APageFittedToOnePageHigh", false,
            [](WorkingPaper& p) { p.replacements.push_back({kItems, "fitToHeight=\"0\"", "fitToHeight=\"1\""}); },
            kStructure, page_of_its_own("Selected Items", "pages high 1")},
        TamperCase{"APageNoLongerFitted", false,
                   [](WorkingPaper& p) {
                       p.replacements.push_back({kItems, "<sheetPr><pageSetUpPr fitToPage=\"1\"/></sheetPr>", ""});
                   },
                   kStructure, page_of_its_own("Selected Items", "not fitted to its pages")},
        TamperCase{"MarginsOfTheirOwn", false,
                   [](WorkingPaper& p) { p.replacements.push_back({kItems, "left=\"0.3\"", "left=\"5\""}); },
                   kStructure, page_of_its_own("Selected Items", "left margin 5")},
        // 3. Dates shown as dates, never as numbers.
        TamperCase{"AnItemsDateUnderTheDateFormatPasses", false,
                   [](WorkingPaper& p) {
                       p.sheet("Selected Items").number(kData, 7, "45478");
                       p.sheet("Selected Items").cells[{kData, 7}].format = "yyyy-mm-dd";
                   },
                   "", ""},
        TamperCase{"AnItemsDateUnderGeneral", false,
                   [](WorkingPaper& p) { p.sheet("Selected Items").number(kData, 7, "45478"); }, kStructure,
                   "Worksheet 'Selected Items' row 5, cell H5: its value is shown as a number, where the working "
                   "paper shows a date as yyyy-mm-dd; a reviewer would read it otherwise."},
        TamperCase{"ALinesDateUnderTheMoneyFormat", false,
                   [](WorkingPaper& p) {
                       p.sheet("Underlying Lines").number(kData, 5, "45478");
                       p.sheet("Underlying Lines").cells[{kData, 5}].format = "#,##0.00;(#,##0.00);\"-\"";
                   },
                   kStructure,
                   "Worksheet 'Underlying Lines' row 5, cell F5: its value is shown as a number, where the working "
                   "paper shows a date as yyyy-mm-dd; a reviewer would read it otherwise."},
        TamperCase{"AnExclusionsDateUnderGeneral", false,
                   [](WorkingPaper& p) { p.sheet("Exclusions and Blocked Rows").number(kData, 6, "45478"); },
                   kStructure, ""},
        TamperCase{"AnEventShownWithoutItsTime", false,
                   [](WorkingPaper& p) {
                       PaperSheet& trail = p.sheet("Selection Run Audit Trail");
                       PaperCell& at = trail.cells[{kData, 1}];
                       at.kind = PaperCell::Kind::number;
                       at.format = "yyyy-mm-dd";
                   },
                   kStructure,
                   "Worksheet 'Selection Run Audit Trail' row 5, cell B5: its value is shown under the number format "
                   "'yyyy-mm-dd', where the working paper shows a date and time as yyyy-mm-dd hh:mm; a reviewer "
                   "would read it otherwise."},
        // 4. Each row at its height; the document's properties the writer's.
        TamperCase{"ARowHeightWrittenAsADecimalPasses", false,
                   [](WorkingPaper& p) { memo_row_height(p, "Seed", "ht=\"32.0\" customHeight=\"1\""); }, "", ""},
        TamperCase{"TheSeedRowEighteenPointsHigh", false,
                   [](WorkingPaper& p) { memo_row_height(p, "Seed", "ht=\"18\" customHeight=\"1\""); }, kStructure,
                   unwritten("Worksheet 'Selection Memo' row 45", "a row 18 points high")},
        TamperCase{"TheSeedRowAtTheDefaultHeight", false, [](WorkingPaper& p) { memo_row_height(p, "Seed", ""); },
                   kStructure, unwritten("Worksheet 'Selection Memo' row 45", "a row 18 points high")},
        TamperCase{
            "PropertiesWithoutTheirEmptyKeywordsPass", false,
            [](WorkingPaper& p) { p.replacements.push_back({"docProps/core.xml", "<cp:keywords></cp:keywords>", ""}); },
            "", ""},
        TamperCase{"PropertiesNamingAnotherRun", false,
                   [](WorkingPaper& p) {
                       p.replacements.push_back(
                           {"docProps/core.xml", "Finalised audit sample run-1", "Finalised audit sample run-2"});
                   },
                   kStructure, stated_properties("a subject 'Finalised audit sample run-2'")},
        TamperCase{"PropertiesNamingAnotherEntity", false,
                   [](WorkingPaper& p) {
                       p.replacements.push_back({"docProps/app.xml", "</Company>", " Holdings</Company>"});
                   },
                   kStructure, ""},
        TamperCase{"APairsPropertiesNamingAnotherPair", true,
                   [](WorkingPaper& p) {
                       p.replacements.push_back({"docProps/core.xml", "Paired audit sample ", "Paired audit sample Z"});
                   },
                   kStructure, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// --- The figures' sheets read back: a stratified run that left units out of its draw, and a pair ---

// A pair over 18 lines with three of 0.00 whose sides both leave units out of their draws, and a
// monetary-unit run over the same lines whose three units of no exposure no hit can fall on.
enum class Paper { stratified, paired, zero_lines, monetary_unit };

const records::AuditProject& project_of(Paper paper) {
    switch (paper) {
        case Paper::stratified:
            return stratified_project();
        case Paper::paired:
            return paired_project();
        case Paper::zero_lines:
            return paired_zero_lines_project();
        case Paper::monetary_unit:
            return monetary_unit_project();
    }
    return single_project();
}

struct FigureCase {
    const char* name;
    Paper paper;
    std::function<void(WorkingPaper&)> tamper;
    std::string code;            // empty: the paper passes
    std::string message_prefix;  // the refusal's words up to the figures that vary
};

class FigureReadBack : public ::testing::TestWithParam<FigureCase> {};

TEST_P(FigureReadBack, RefusesAPaperWhoseFiguresDisagree) {
    const FigureCase& c = GetParam();
    const ExportEvidenceSet evidence = evidence_of(project_of(c.paper));
    WorkingPaper paper = quarrow::testing::working_paper_of(evidence);
    c.tamper(paper);
    const auto verified = verify_export_workbook(xlsx_bytes_of(paper), evidence);
    if (c.code.empty()) {
        EXPECT_TRUE(verified.has_value()) << verified.error().code << ": " << verified.error().message;
        return;
    }
    ASSERT_FALSE(verified.has_value());
    EXPECT_EQ(verified.error().code, c.code) << verified.error().message;
    EXPECT_TRUE(verified.error().message.starts_with(c.message_prefix)) << verified.error().message;
}

// Summary rows: overall, four categories, the strata by their bounds, then the units in no stratum.
constexpr std::uint32_t kLowStratum = kData + 5, kHighStratum = kData + 6, kUnassigned = kData + 7;
// The two blank ledger rows are kept out before the units the draw left out.
constexpr std::uint32_t kFirstLeftOut = kData + 2;
const std::string kSummaryMismatch = "AUDIT_EXPORT_POPULATION_SUMMARY_MISMATCH";
const std::string kExclusionsMismatch = "AUDIT_EXPORT_EXCLUSIONS_MISMATCH";
// A side of the zero-line pair: after its strata and its units in no stratum, the other side's
// lines and the lines of no movement. Its exclusions list the three lines of 0.00 first, then the
// debit side's units left out.
constexpr std::uint32_t kOtherSide = kData + 8, kNoMovement = kData + 9, kFirstDebitLeftOut = kData + 3;
// The monetary-unit run: its draw's row, then its units of no exposure.
constexpr std::uint32_t kDraw = kData + 5, kNoExposure = kData + 6;
const std::string kDebitSummary = "DR \u2014 Population Summary";

INSTANTIATE_TEST_SUITE_P(
    Export, FigureReadBack,
    ::testing::Values(
        FigureCase{"StratifiedPaperPasses", Paper::stratified, untouched, "", ""},
        FigureCase{"OverallRowCountsUnitsInNoStratumEligible", Paper::stratified,
                   [](WorkingPaper& p) { p.sheet("Population Summary").number(kData, 4, "10"); }, kSummaryMismatch,
                   "Population Summary row 5 (Overall finalised population), Eligible items: the paper states 10; "
                   "the latest immutable run gives "},
        FigureCase{"StrataInTheOrderOfTheirIds", Paper::stratified,
                   [](WorkingPaper& p) {
                       PaperSheet& s = p.sheet("Population Summary");
                       for (std::uint32_t c = 0; c < 14; ++c) {
                           std::swap(s.cells[{kLowStratum, c}], s.cells[{kHighStratum, c}]);
                       }
                   },
                   kSummaryMismatch,
                   "Population Summary row 10 (Under 60), Category / stratum: the paper states 100 and over; the "
                   "latest immutable run gives Under 60."},
        FigureCase{"StratumAmountLeftEmpty", Paper::stratified,
                   [](WorkingPaper& p) { p.sheet("Population Summary").cells.erase({kHighStratum, 3}); },
                   kSummaryMismatch,
                   "Population Summary row 11 (100 and over), Population amount: the paper states nothing; the latest "
                   "immutable run gives "},
        FigureCase{"UnassignedRowSaysEligible", Paper::stratified,
                   [](WorkingPaper& p) { p.sheet("Population Summary").number(kUnassigned, 4, "3"); }, kSummaryMismatch,
                   "Population Summary row 12 (Residual units in no stratum), Eligible items: the paper states 3; the "
                   "latest immutable run gives 0."},
        FigureCase{"UnassignedRowMissing", Paper::stratified,
                   [](WorkingPaper& p) { p.sheet("Population Summary").remove_row(kUnassigned); }, kSummaryMismatch,
                   "Population Summary lists 7 summary rows; the latest immutable run gives 8."},
        FigureCase{"SummaryHeadingChanged", Paper::stratified,
                   [](WorkingPaper& p) { p.sheet("Population Summary").text(3, 4, "Eligible"); },
                   "AUDIT_EXPORT_WORKBOOK_STRUCTURE_INVALID",
                   "Worksheet 'Population Summary' headings do not match the Quarrow export contract."},
        FigureCase{"ExclusionCarriesTheAggregateSentence", Paper::stratified,
                   [](WorkingPaper& p) {
                       p.sheet("Exclusions and Blocked Rows")
                           .text(kFirstLeftOut, 3,
                                 "3 residual units matched no explicit stratum and were not representative "
                                 "candidates.");
                   },
                   kExclusionsMismatch, "Exclusions and Blocked Rows row 7 ("},
        FigureCase{"ExclusionAmountChanged", Paper::stratified,
                   [](WorkingPaper& p) { p.sheet("Exclusions and Blocked Rows").number(kFirstLeftOut, 4, "1"); },
                   kExclusionsMismatch, "Exclusions and Blocked Rows row 7 ("},
        FigureCase{"BlankLedgerRowCalledBlocked", Paper::stratified,
                   [](WorkingPaper& p) { p.sheet("Exclusions and Blocked Rows").text(kData, 1, "blocked"); },
                   kExclusionsMismatch, "Exclusions and Blocked Rows row 5 ("},
        FigureCase{"LeftOutUnitMissing", Paper::stratified,
                   [](WorkingPaper& p) { p.sheet("Exclusions and Blocked Rows").remove_row(kFirstLeftOut); },
                   kExclusionsMismatch, "Exclusions and Blocked Rows lists "},
        FigureCase{
            "KeptOutReasonCodeChanged", Paper::stratified,
            [](WorkingPaper& p) { p.sheet("Exclusions and Blocked Rows").text(kData, 2, "Structural excluded"); },
            kExclusionsMismatch, "Exclusions and Blocked Rows row 5 ("},
        FigureCase{"KeptOutSourceRowNumberChanged", Paper::stratified,
                   [](WorkingPaper& p) { p.sheet("Exclusions and Blocked Rows").number(kData, 14, "99"); },
                   kExclusionsMismatch, "Exclusions and Blocked Rows row 5 ("},
        FigureCase{"StratumNotesDropped", Paper::stratified,
                   [](WorkingPaper& p) { p.sheet("Population Summary").cells.erase({kHighStratum, 13}); },
                   kSummaryMismatch, "Population Summary row 11 (100 and over), Notes: the paper states nothing; the "},
        FigureCase{"ZeroLinePairPasses", Paper::zero_lines, untouched, "", ""},
        FigureCase{"OtherSidesLinesCountedEligible", Paper::zero_lines,
                   [](WorkingPaper& p) { p.sheet(kDebitSummary).number(kOtherSide, 4, "5"); }, kSummaryMismatch,
                   kDebitSummary +
                       " row 13 (Lines on the Credits side), Eligible items: the paper states 5; the latest immutable "
                       "run gives 0."},
        FigureCase{"LinesOfNoMovementLeftOff", Paper::zero_lines,
                   [](WorkingPaper& p) { p.sheet(kDebitSummary).remove_row(kNoMovement); }, kSummaryMismatch,
                   kDebitSummary + " lists 9 summary rows; the latest immutable run gives 10."},
        FigureCase{"OverallNotesAltered", Paper::zero_lines,
                   [](WorkingPaper& p) { p.sheet(kDebitSummary).text(kData, 13, "Population fingerprint x."); },
                   kSummaryMismatch,
                   kDebitSummary +
                       " row 5 (Overall finalised population), Notes: the paper states Population fingerprint x.; the "
                       "latest immutable run gives Population fingerprint "},
        FigureCase{"CurrencyAltered", Paper::zero_lines,
                   [](WorkingPaper& p) { p.sheet(kDebitSummary).text(kData + 1, 12, "USD"); }, kSummaryMismatch,
                   kDebitSummary +
                       " row 6 (Individually significant), Currency: the paper states USD; the latest immutable run "
                       "gives Source currency."},
        FigureCase{"CategoryPopulationAltered", Paper::zero_lines,
                   [](WorkingPaper& p) { p.sheet(kDebitSummary).number(kData + 3, 2, "1"); }, kSummaryMismatch,
                   kDebitSummary +
                       " row 8 (Representative), Population items: the paper states 1; the latest immutable run gives "
                       "10."},
        FigureCase{"LineOfNoMovementLeftOff", Paper::zero_lines,
                   [](WorkingPaper& p) { p.sheet("Exclusions and Blocked Rows").remove_row(kData); },
                   kExclusionsMismatch, "Exclusions and Blocked Rows lists 6 rows; the latest immutable run gives 7."},
        FigureCase{"LineOfNoMovementCalledTheOtherSides", Paper::zero_lines,
                   [](WorkingPaper& p) { p.sheet("Exclusions and Blocked Rows").text(kData, 2, "opposite_sign"); },
                   kExclusionsMismatch, "Exclusions and Blocked Rows row 5 ("},
        FigureCase{"LineOfNoMovementOnAnotherRow", Paper::zero_lines,
                   [](WorkingPaper& p) { p.sheet("Exclusions and Blocked Rows").number(kData, 14, "3"); },
                   kExclusionsMismatch, "Exclusions and Blocked Rows row 5 ("},
        FigureCase{"LeftOutUnitsSideMarkingDropped", Paper::zero_lines,
                   [](WorkingPaper& p) {
                       p.sheet("Exclusions and Blocked Rows").text(kFirstDebitLeftOut, 10, "Unassigned residual units");
                   },
                   kExclusionsMismatch, "Exclusions and Blocked Rows row 8 ("},
        FigureCase{"LeftOutUnitsMarkedWithTheOtherSide", Paper::zero_lines,
                   [](WorkingPaper& p) {
                       p.sheet("Exclusions and Blocked Rows")
                           .text(kFirstDebitLeftOut, 10, "Unassigned residual units; Credits side");
                   },
                   kExclusionsMismatch, "Exclusions and Blocked Rows row 8 ("},
        FigureCase{"MonetaryUnitPaperPasses", Paper::monetary_unit, untouched, "", ""},
        FigureCase{"DrawCountsUnitsOfNoExposure", Paper::monetary_unit,
                   [](WorkingPaper& p) { p.sheet("Population Summary").number(kDraw, 2, "18"); }, kSummaryMismatch,
                   "Population Summary row 10 (Residual eligible population (monetary-unit sampling)), Population "
                   "items: the paper states 18; the latest immutable run gives "},
        FigureCase{"UnitsOfNoExposureCountedEligible", Paper::monetary_unit,
                   [](WorkingPaper& p) { p.sheet("Population Summary").number(kNoExposure, 4, "3"); }, kSummaryMismatch,
                   "Population Summary row 11 (Residual units of no exposure), Eligible items: the paper states 3; the "
                   "latest immutable run gives 0."},
        FigureCase{"OverallCountsUnitsOfNoExposureEligible", Paper::monetary_unit,
                   [](WorkingPaper& p) { p.sheet("Population Summary").number(kData, 4, "18"); }, kSummaryMismatch,
                   "Population Summary row 5 (Overall finalised population), Eligible items: the paper states 18; the "
                   "latest immutable run gives 15."},
        FigureCase{"PairedPaperPasses", Paper::paired, untouched, "", ""},
        FigureCase{"CreditSummaryAltered", Paper::paired,
                   [](WorkingPaper& p) { p.sheet("CR \u2014 Population Summary").number(kData, 10, "99"); },
                   kSummaryMismatch,
                   "CR \u2014 Population Summary row 5 (Overall finalised population), Selected items: the paper "
                   "states 99; the latest immutable run gives "},
        FigureCase{"SampledSideCalledSkipped", Paper::paired,
                   [](WorkingPaper& p) {
                       PaperSheet& s = p.sheet("Paired Run Overview");
                       s.text(8, 0, "Credits side not sampled");
                       s.text(8, 1, "No Credits population");
                   },
                   "AUDIT_EXPORT_SKIPPED_SIDES_MISMATCH",
                   "Paired Run Overview does not state the sides the latest paired run skipped (none) with their "
                   "reasons."},
        FigureCase{"RiskRulesHeadingChanged", Paper::paired,
                   [](WorkingPaper& p) { p.sheet("DR \u2014 Risk Rules and Matches").text(3, 0, "Rule"); },
                   "AUDIT_EXPORT_WORKBOOK_STRUCTURE_INVALID",
                   "Worksheet 'DR \u2014 Risk Rules and Matches' headings do not match the Quarrow export contract."},
        FigureCase{"AuditTrailHeadingChanged", Paper::paired,
                   [](WorkingPaper& p) { p.sheet("Selection Run Audit Trail").text(3, 2, "Who"); },
                   "AUDIT_EXPORT_WORKBOOK_STRUCTURE_INVALID",
                   "Worksheet 'Selection Run Audit Trail' headings do not match the Quarrow export contract."}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Every figure a run determines, read back: the memo and the rows of the other sheets ---

enum class Run { single, stratified, paired, monetary_unit, nothing_left, risk_matched };

// A run drawn by monetary-unit sampling, its plan as the engine records it.
records::AuditProject monetary_unit_project(bool with_plan) {
    records::AuditProject p = single_project();
    records::FinalisedSelectionSnapshot& snapshot = p.finalised_snapshots.back();
    snapshot.sampling_plan.method =
        records::SamplingMethod::MonetaryUnitSampling{records::test::receivables_judgement()};
    snapshot.sample_run.mus_plan.reset();
    if (!with_plan) return p;
    records::MusPlan plan;
    plan.engine_version = "mus-engine-1";
    plan.policy_version = "risk-factors-2";
    const auto d = [](const char* text) { return platform::Decimal::parse(text).value(); };
    plan.assertion_factors = {{records::Assertion::existence_and_occurrence, records::RiskGrade::high,
                               records::AssuranceLevel::none, d("3.0"), d("0.0"), d("3.0"), false},
                              {records::Assertion::valuation_and_allocation, records::RiskGrade::low,
                               records::AssuranceLevel::none, d("0.5"), d("0.7"), d("0.0"), true}};
    plan.overall_risk_factor = d("1.2350");
    plan.specific_materiality = d("5000.00");
    plan.population_amount = d("12000.00");
    plan.sampling_interval = d("4048.58");
    plan.sample_size = 3;
    snapshot.sample_run.mus_plan = plan;
    return p;
}

// A run whose risk evaluation matched a rule on its first selected unit and on one it left.
records::AuditProject risk_matched_project() {
    records::AuditProject p = single_project();
    records::FinalisedSelectionSnapshot& snapshot = p.finalised_snapshots.back();
    auto& assessments = snapshot.selection_preview.risk_evaluation.unit_assessments;
    const std::string drawn = snapshot.sample_run.selected_units.front().unit_id;
    std::string left;
    for (const records::PopulationUnit& unit : snapshot.population->units) {
        const auto& selected = snapshot.sample_run.selected_units;
        if (std::none_of(selected.begin(), selected.end(), [&](const auto& s) { return s.unit_id == unit.unit_id; }))
            left = unit.unit_id;
    }
    records::RuleMatch match;
    match.rule_id = "R-ROUND";
    match.rule_name = "Round amounts";
    match.reason = "Amount is a round thousand";
    records::RuleMatch other = match;
    other.rule_id = "R-WEEKEND";
    other.rule_name = "Weekend postings";
    assessments.push_back({drawn, 10, {match, other}});
    assessments.push_back({left, 5, {match}});
    return p;
}

const records::AuditProject& project_of(Run run) {
    static const records::AuditProject mus = monetary_unit_project(true);
    static const records::AuditProject nothing_left = monetary_unit_project(false);
    static const records::AuditProject risk_matched = risk_matched_project();
    switch (run) {
        case Run::single:
            return single_project();
        case Run::stratified:
            return stratified_project();
        case Run::paired:
            return paired_project();
        case Run::monetary_unit:
            return mus;
        case Run::nothing_left:
            return nothing_left;
        case Run::risk_matched:
            return risk_matched;
    }
    return single_project();
}

// The data row of a sheet whose column B (a memo's Field) or column A reads `label`.
std::uint32_t row_labelled(PaperSheet& s, std::string_view label, std::uint32_t column = 1) {
    for (const auto& [at, cell] : s.cells) {
        if (at.first >= kData && at.second == column && cell.value == label) return at.first;
    }
    ADD_FAILURE() << "no row " << label << " on " << s.name;
    return 0;
}

// The value the evidence gives a memo field, as a refusal names it.
std::string memo_value_of(const ExportEvidence& e, std::string_view label) {
    for (const ExportMemoField& field : e.memo_fields) {
        if (field.label == label && !field.in_note) return field.value.value_or("nothing");
    }
    return "?";
}

// What a run-determined row gives the cell in `column`.
std::string value_in(const ExportSheetRow& row, std::uint32_t column) {
    for (const ExportRowCell& cell : row.cells) {
        if (cell.column == column) return cell.value.value_or("nothing");
    }
    return "?";
}

struct StatementCase {
    const char* name;
    Run run;
    // Alters the paper; returns the refusal's exact words (empty: the paper passes).
    std::function<std::string(WorkingPaper&, const ExportEvidenceSet&)> tamper;
    std::string code;
};

class RunStatements : public ::testing::TestWithParam<StatementCase> {};

TEST_P(RunStatements, RefusesAPaperThatMisstatesTheRun) {
    const StatementCase& c = GetParam();
    const ExportEvidenceSet evidence = evidence_of(project_of(c.run));
    WorkingPaper paper = quarrow::testing::working_paper_of(evidence);
    const std::string message = c.tamper(paper, evidence);
    const auto verified = verify_export_workbook(xlsx_bytes_of(paper), evidence);
    if (c.code.empty()) {
        EXPECT_TRUE(verified.has_value()) << verified.error().code << ": " << verified.error().message;
        return;
    }
    ASSERT_FALSE(verified.has_value());
    EXPECT_EQ(verified.error().code, c.code) << verified.error().message;
    EXPECT_EQ(verified.error().message, message);
}

const std::string kManifest = "AUDIT_EXPORT_MANIFEST_MISMATCH";

// Sets a memo field's value (column C) and gives the refusal it must meet.
std::function<std::string(WorkingPaper&, const ExportEvidenceSet&)> memo_states(std::string sheet, std::string label,
                                                                                PaperCell cell, std::string found = "",
                                                                                std::size_t side = 0) {
    return [=](WorkingPaper& p, const ExportEvidenceSet& e) {
        PaperSheet& memo = p.sheet(sheet);
        const std::uint32_t row = row_labelled(memo, label);
        memo.cells[{row, 2}] = cell;
        return sheet + " row " + std::to_string(row + 1) + " (" + label + "), Authoritative value: the paper states " +
               (found.empty() ? cell.value : found) + "; the latest immutable run gives " +
               memo_value_of(e.sides[side].evidence, label) + ".";
    };
}

PaperCell text(std::string value) { return {PaperCell::Kind::text, std::move(value)}; }
PaperCell number(std::string value) { return {PaperCell::Kind::number, std::move(value)}; }

// A sheet's data row `k`, one cell changed; the refusal names the row as `what` and the heading.
std::function<std::string(WorkingPaper&, const ExportEvidenceSet&)> row_states(
    std::string sheet, std::uint32_t k, std::uint32_t column, PaperCell cell, std::string heading,
    std::function<std::string(const ExportEvidenceSet&)> what,
    std::function<std::string(const ExportEvidenceSet&)> expected) {
    return [=](WorkingPaper& p, const ExportEvidenceSet& e) {
        p.sheet(sheet).cells[{kData + k, column}] = cell;
        return sheet + " row " + std::to_string(kData + k + 1) + " (" + what(e) + "), " + heading +
               ": the paper states " + cell.value + "; the latest immutable run gives " + expected(e) + ".";
    };
}

// A "Selected Items" data row `k`, one cell changed; the refusal names the item and what its row gives.
std::function<std::string(WorkingPaper&, const ExportEvidenceSet&)> item_states(std::uint32_t k, std::uint32_t column,
                                                                                PaperCell cell, std::string heading) {
    return row_states(
        "Selected Items", k, column, std::move(cell), std::move(heading),
        [k](const ExportEvidenceSet& e) { return e.sides[0].evidence.item_rows[k].what; },
        [k, column](const ExportEvidenceSet& e) { return value_in(e.sides[0].evidence.item_rows[k], column); });
}

// Sets a memo row's Review note (column D); the refusal gives the note the page wrote.
std::function<std::string(WorkingPaper&, const ExportEvidenceSet&)> note_states(std::string label, std::string note) {
    return [=](WorkingPaper& p, const ExportEvidenceSet&) {
        PaperSheet& memo = p.sheet("Selection Memo");
        const std::uint32_t row = row_labelled(memo, label);
        const std::string wanted = memo.cells[{row, 3}].value;
        memo.text(row, 3, note);
        return "Selection Memo row " + std::to_string(row + 1) + " (" + label + "), Review note: the paper states " +
               note + "; the latest immutable run gives " + wanted + ".";
    };
}

// Removes a sheet's row; the refusal counts the rows the sheet lists against the run's.
std::function<std::string(WorkingPaper&, const ExportEvidenceSet&)> row_removed(
    std::string sheet, std::uint32_t row, std::string what,
    std::function<std::size_t(const ExportEvidenceSet&)> count) {
    return [=](WorkingPaper& p, const ExportEvidenceSet& e) {
        p.sheet(sheet).remove_row(row);
        const std::size_t n = count(e);
        return sheet + " lists " + std::to_string(n - 1) + " " + what + "; the latest immutable run gives " +
               std::to_string(n) + ".";
    };
}

std::string passes(WorkingPaper&, const ExportEvidenceSet&) { return ""; }

INSTANTIATE_TEST_SUITE_P(
    Export, RunStatements,
    ::
        testing::Values(StatementCase{"MemoHeadingChanged", Run::single,
                                      [](WorkingPaper& p, const ExportEvidenceSet&) {
                                          p.sheet("Selection Memo").text(3, 2, "Value");
                                          return std::string(
                                              "Worksheet 'Selection Memo' headings do not match the "
                                              "Quarrow export contract.");
                                      },
                                      "AUDIT_EXPORT_WORKBOOK_STRUCTURE_INVALID"},
                        StatementCase{"RequestedSizeTenfold", Run::single,
                                      memo_states("Selection Memo", "Requested representative residual sample size",
                                                  number("70")),
                                      kManifest},
                        StatementCase{"AnotherMethod", Run::single,
                                      memo_states("Selection Memo", "Selection method", text("stratified")), kManifest},
                        StatementCase{"AnotherSeed", Run::single, memo_states("Selection Memo", "Seed", text("0000")),
                                      kManifest},
                        StatementCase{"AnotherAlgorithm", Run::single,
                                      memo_states("Selection Memo", "Algorithm version", text("fisher-yates-v0")),
                                      kManifest},
                        StatementCase{"AnotherStatus", Run::single,
                                      memo_states("Selection Memo", "Status", text("Draft")), kManifest},
                        StatementCase{"FinalisedADayLater", Run::single,
                                      [](WorkingPaper& p, const ExportEvidenceSet& e) {
                                          PaperSheet& memo = p.sheet("Selection Memo");
                                          const std::uint32_t row = row_labelled(memo, "Finalised at");
                                          const std::string finalised =
                                              memo_value_of(e.sides[0].evidence, "Finalised at");
                                          const platform::Timestamp at = platform::parse_rfc3339(finalised).value();
                                          const platform::Timestamp later =
                                              platform::Timestamp::from_unix(at.unix_seconds() + 86400, 0).value();
                                          memo.date_time(row, 2,
                                                         quarrow::testing::serial_of(platform::format_rfc3339(later)));
                                          return "Selection Memo row " + std::to_string(row + 1) +
                                                 " (Finalised at), Authoritative value: the paper states " +
                                                 platform::format_rfc3339(later) + "; the latest immutable run gives " +
                                                 finalised + ".";
                                      },
                                      kManifest},
                        StatementCase{"FinalisedAtAsAnotherNumber", Run::single,
                                      memo_states("Selection Memo", "Finalised at", number("12"), "12"), kManifest},
                        StatementCase{"FinancialYearEndADayOff", Run::single,
                                      [](WorkingPaper& p, const ExportEvidenceSet& e) {
                                          PaperSheet& memo = p.sheet("Selection Memo");
                                          const std::uint32_t row = row_labelled(memo, "Financial year end");
                                          const std::string wanted =
                                              memo_value_of(e.sides[0].evidence, "Financial year end");
                                          const platform::Date day =
                                              platform::parse_iso_date(wanted).value().plus_days(1).value();
                                          memo.date_time(row, 2,
                                                         quarrow::testing::serial_of(platform::format_iso_date(day)));
                                          return "Selection Memo row " + std::to_string(row + 1) +
                                                 " (Financial year end), Authoritative value: the paper states " +
                                                 platform::format_iso_date(day) +
                                                 "T00:00:00Z; the latest immutable run gives " + wanted + ".";
                                      },
                                      kManifest},
                        StatementCase{"AnotherEntity", Run::single,
                                      memo_states("Selection Memo", "Entity", text("Other Ltd")), kManifest},
                        StatementCase{
                            "RepresentativeCountChanged", Run::single,
                            memo_states("Selection Memo", "Representative \u2014 selected count", number("99")),
                            kManifest},
                        StatementCase{
                            "ManualValueChanged", Run::single,
                            memo_states("Selection Memo", "Manual additions \u2014 selected value", number("1.5")),
                            kManifest},
                        StatementCase{"MaterialityStatedForARunWithout", Run::single,
                                      memo_states("Selection Memo", "Materiality", number("1000")), kManifest},
                        StatementCase{"SaysMonetaryUnitSamplingWasUsed", Run::single,
                                      memo_states("Selection Memo", "Monetary-unit sampling", text("Used")), kManifest},
                        StatementCase{"AnIntervalForARandomRun", Run::single,
                                      [](WorkingPaper& p, const ExportEvidenceSet&) {
                                          PaperSheet& memo = p.sheet("Selection Memo");
                                          memo.text(90, 1, "Sampling interval");
                                          memo.number(90, 2, "100");
                                          return std::string(
                                              "Selection Memo row 91 (Sampling interval), Field: the paper "
                                              "states "
                                              "Sampling interval; the latest immutable run gives no such row.");
                                      },
                                      kManifest},
                        StatementCase{"SeedRowRemoved", Run::single,
                                      [](WorkingPaper& p, const ExportEvidenceSet&) {
                                          PaperSheet& memo = p.sheet("Selection Memo");
                                          memo.remove_row(row_labelled(memo, "Seed"));
                                          return std::string(
                                              "Selection Memo field 'Seed' does not match the latest immutable "
                                              "run.");
                                      },
                                      kManifest},
                        StatementCase{"ReconciledRowCountChanged", Run::single,
                                      note_states("Selected row count", "9 summary items = 9 exported rows"),
                                      kManifest},
                        StatementCase{
                            "StratumRequestedCountChanged", Run::stratified,
                            memo_states("Selection Memo", "100 and over \u2014 requested representative residual count",
                                        number("5")),
                            kManifest},
                        StatementCase{"CreditSideSeedChanged", Run::paired,
                                      memo_states("CR \u2014 Selection Memo", "Seed", text("ff"), "", 1), kManifest},
                        StatementCase{"MonetaryUnitPaperPasses", Run::monetary_unit, passes, ""},
                        StatementCase{"RiskFactorUnroundedPasses", Run::monetary_unit,
                                      [](WorkingPaper& p, const ExportEvidenceSet&) {
                                          PaperSheet& memo = p.sheet("Selection Memo");
                                          memo.number(row_labelled(memo, "Overall risk factor"), 2, "1.24");
                                          return std::string();
                                      },
                                      ""},
                        StatementCase{"RiskFactorRoundedDown", Run::monetary_unit,
                                      memo_states("Selection Memo", "Overall risk factor", number("1.23")), kManifest},
                        StatementCase{"IntervalChanged", Run::monetary_unit,
                                      memo_states("Selection Memo", "Sampling interval", number("4000")), kManifest},
                        StatementCase{"PopulationSampledChanged", Run::monetary_unit,
                                      memo_states("Selection Memo", "Population sampled", number("12000.01")),
                                      kManifest},
                        StatementCase{"DerivedSizeChanged", Run::monetary_unit,
                                      memo_states("Selection Memo", "Derived sample size", number("30")), kManifest},
                        StatementCase{
                            "SpecificMaterialityChanged", Run::monetary_unit,
                            memo_states("Selection Memo", "Specific materiality for this section", number("500")),
                            kManifest},
                        StatementCase{"AssertionWorkingChanged", Run::monetary_unit,
                                      memo_states("Selection Memo",
                                                  "Existence and occurrence \u2014 RMM, assurance, net factor",
                                                  text("High (2.0) less None (0.0) = 2.0")),
                                      kManifest},
                        StatementCase{"NothingLeftPasses", Run::nothing_left, passes, ""},
                        StatementCase{
                            "NothingLeftCalledNotUsed", Run::nothing_left,
                            memo_states("Selection Memo", "Population sampled", text("Not used")), kManifest},
                        StatementCase{"ItemCategoryChanged", Run::single,
                                      item_states(0, 18, text("Manual addition"), "Selection category"),
                                      "AUDIT_EXPORT_SELECTED_ITEMS_MISMATCH"},
                        StatementCase{"ItemStratumChanged", Run::stratified,
                                      item_states(0, 4, text("elsewhere"), "Stratum"),
                                      "AUDIT_EXPORT_SELECTED_ITEMS_MISMATCH"},
                        StatementCase{
                            "ItemCalledManual", Run::single,
                            row_states(
                                "Selected Items", 1, 3, text("manual"), "Selection method",
                                [](const ExportEvidenceSet& e) { return e.sides[0].evidence.item_rows[1].what; },
                                [](const ExportEvidenceSet&) { return std::string("random"); }),
                            "AUDIT_EXPORT_SELECTED_ITEMS_MISMATCH"},
                        StatementCase{"CreditSelectedCountChanged", Run::paired,
                                      [](WorkingPaper& p, const ExportEvidenceSet& e) {
                                          p.sheet("Paired Run Overview").number(6, 2, "70");
                                          return "Paired Run Overview row 7 (Selected items of "
                                                 "Credits), column 3: the paper states "
                                                 "70; the latest immutable run gives " +
                                                 std::to_string(e.overview.sides[1].selected_items) + ".";
                                      },
                                      "AUDIT_EXPORT_PAIRED_OVERVIEW_MISMATCH"},
                        StatementCase{"OverviewSidesNamedTheOtherWay", Run::paired,
                                      [](WorkingPaper& p, const ExportEvidenceSet&) {
                                          PaperSheet& s = p.sheet("Paired Run Overview");
                                          s.text(4, 1, "Credits");
                                          s.text(4, 2, "Debits");
                                          return std::string(
                                              "Paired Run Overview row 5 (sides), column 2: the paper "
                                              "states Credits; "
                                              "the latest immutable run gives Debits.");
                                      },
                                      "AUDIT_EXPORT_PAIRED_OVERVIEW_MISMATCH"},
                        StatementCase{"OverviewFinalisedAtChanged", Run::paired,
                                      [](WorkingPaper& p, const ExportEvidenceSet& e) {
                                          p.sheet("Paired Run Overview").text(7, 1, "2020-01-01T00:00:00Z");
                                          return "Paired Run Overview row 8 (Finalised at of Debits), column 2: "
                                                 "the paper states "
                                                 "2020-01-01T00:00:00Z; the latest immutable run gives " +
                                                 e.overview.sides[0].finalised_at + ".";
                                      },
                                      "AUDIT_EXPORT_PAIRED_OVERVIEW_MISMATCH"},
                        StatementCase{"OverviewOfAnotherPair", Run::paired,
                                      [](WorkingPaper& p, const ExportEvidenceSet&) {
                                          p.sheet("Paired Run Overview").text(0, 1, "Q3");
                                          return std::string(
                                              "Paired Run Overview row 1 (Paired selection run), "
                                              "column 2: the paper "
                                              "states Q3; the latest immutable run gives Q4.");
                                      },
                                      "AUDIT_EXPORT_PAIRED_OVERVIEW_MISMATCH"},
                        StatementCase{"RiskMatchesPass", Run::risk_matched, passes, ""},
                        StatementCase{
                            "OverlappingRuleDropped", Run::risk_matched,
                            row_states(
                                "Risk Rules and Matches", 0, 10, text("R-OTHER"), "Overlapping rule IDs",
                                [](const ExportEvidenceSet& e) { return e.sides[0].evidence.risk_match_rows[0].what; },
                                [](const ExportEvidenceSet&) { return std::string("R-WEEKEND"); }),
                            "AUDIT_EXPORT_RISK_RULES_MISMATCH"},
                        StatementCase{"RiskMatchSaidSelected", Run::risk_matched,
                                      [](WorkingPaper& p, const ExportEvidenceSet& e) {
                                          const ExportSheetRow& row = e.sides[0].evidence.risk_match_rows.at(0);
                                          const std::string wanted = row.cells[8].value.value();
                                          const std::string flipped = wanted == "Yes" ? "No" : "Yes";
                                          p.sheet("Risk Rules and Matches").text(kData, 9, flipped);
                                          return "Risk Rules and Matches row 5 (" + row.what +
                                                 "), Selected: the paper states " + flipped +
                                                 "; the latest immutable run gives " + wanted + ".";
                                      },
                                      "AUDIT_EXPORT_RISK_RULES_MISMATCH"},
                        StatementCase{"RiskMatchRemoved", Run::risk_matched,
                                      row_removed("Risk Rules and Matches", kData, "rule matches",
                                                  [](const ExportEvidenceSet& e) {
                                                      return e.sides[0].evidence.risk_match_rows.size();
                                                  }),
                                      "AUDIT_EXPORT_RISK_RULES_MISMATCH"},
                        StatementCase{"MappingHeadingRenamed", Run::single,
                                      [](WorkingPaper& p, const ExportEvidenceSet& e) {
                                          PaperSheet& s = p.sheet("Mapping and Import Issues");
                                          const std::uint32_t row = row_labelled(s, "header-1", 0);
                                          const std::string wanted = s.cells[{row, 3}].value;
                                          s.text(row, 3, "Amount (edited)");
                                          (void)e;
                                          return "Mapping and Import Issues row " + std::to_string(row + 1) +
                                                 " (header-1), Source heading: the paper states Amount "
                                                 "(edited); the latest "
                                                 "immutable run gives " +
                                                 wanted + ".";
                                      },
                                      "AUDIT_EXPORT_MAPPING_ISSUES_MISMATCH"},
                        StatementCase{"MappingRowRemoved", Run::single,
                                      row_removed("Mapping and Import Issues", kData + 3, "findings",
                                                  [](const ExportEvidenceSet& e) { return e.mapping_rows.size(); }),
                                      "AUDIT_EXPORT_MAPPING_ISSUES_MISMATCH"},
                        StatementCase{"TrailActorChanged", Run::paired,
                                      row_states(
                                          "Selection Run Audit Trail", 0, 2, text("someone else"), "Actor",
                                          [](const ExportEvidenceSet&) { return std::string("history-1"); },
                                          [](const ExportEvidenceSet& e) {
                                              return e.audit_trail_rows[0].cells[2].value.value();
                                          }),
                                      "AUDIT_EXPORT_AUDIT_TRAIL_MISMATCH"},
                        StatementCase{"TrailEventMovedInTime", Run::single,
                                      [](WorkingPaper& p, const ExportEvidenceSet& e) {
                                          p.sheet("Selection Run Audit Trail").date_time(kData, 1, "40000");
                                          return "Selection Run Audit Trail row 5 (history-1), Occurred at: the "
                                                 "paper states "
                                                 "2009-07-06T00:00:00Z; the latest immutable run gives " +
                                                 e.audit_trail_rows[0].cells[1].value.value() + ".";
                                      },
                                      "AUDIT_EXPORT_AUDIT_TRAIL_MISMATCH"},
                        StatementCase{"TrailEventRemoved", Run::single,
                                      row_removed("Selection Run Audit Trail", kData, "events",
                                                  [](const ExportEvidenceSet& e) { return e.audit_trail_rows.size(); }),
                                      "AUDIT_EXPORT_AUDIT_TRAIL_MISMATCH"},
                        StatementCase{"ItemDrawnForAnotherReason", Run::single,
                                      item_states(1, 19, text("Manual addition by lead: judgement"),
                                                  "Selection reason / triggered risk rules"),
                                      "AUDIT_EXPORT_SELECTED_ITEMS_MISMATCH"},
                        StatementCase{"LineCarriesAnotherCategory", Run::paired,
                                      row_states(
                                          "CR \u2014 Underlying Lines", 1, 9, text("Manual addition"), "Categories",
                                          [](const ExportEvidenceSet& e) {
                                              return e.sides[1].evidence.underlying_lines[1].line_id;
                                          },
                                          [](const ExportEvidenceSet& e) {
                                              return e.sides[1].evidence.item_lines[1].cells[0].value.value_or(
                                                  "nothing");
                                          }),
                                      "AUDIT_EXPORT_UNDERLYING_LINES_MISMATCH"},
                        StatementCase{"ReconciledAmountChanged", Run::single,
                                      note_states("Selected amount", "1.00 summary = 1 selected-row total"), kManifest},
                        StatementCase{"PopulationDefinitionChanged", Run::single,
                                      memo_states("Selection Memo", "Population definition",
                                                  text("Line sampling units from elsewhere")),
                                      kManifest},
                        StatementCase{"ReconciliationStatusChanged", Run::stratified,
                                      memo_states("Selection Memo", "Population reconciliation",
                                                  text("Balance check: Balanced. Control total: Reconciled.")),
                                      kManifest},
                        StatementCase{
                            "RiskMethodologyChanged", Run::paired,
                            memo_states("DR \u2014 Selection Memo", "Risk methodology", text("Firm manual v9")),
                            kManifest}),

    [](const auto& info) { return std::string(info.param.name); });

// The page lists the custom risk columns as a script lists an object's members: names that are
// array indexes first, by value, then the rest as written.
TEST(RunStatementRows, CustomRiskColumnsInThePagesOrder) {
    records::AuditProject p = single_project();
    records::FinalisedSelectionSnapshot& snapshot = p.finalised_snapshots.back();
    snapshot.accepted_import.edit().import_result.mapping.custom_risk_columns = {
        {"beta", 1}, {"10", 1}, {"alpha", 1}, {"2", 1}, {"02", 1}};
    std::vector<std::string> fields;
    for (const ExportSheetRow& row : mapping_rows_of(snapshot)) {
        if (row.what.starts_with("mapping-") && row.cells[4].value->starts_with("Custom risk: "))
            fields.push_back(row.cells[4].value->substr(13));
    }
    EXPECT_EQ(fields, (std::vector<std::string>{"2", "10", "02", "alpha", "beta"}));
}

TEST(FigureReadBackErrors, NamesTheLeftOutUnitAndItsOwnReason) {
    const ExportEvidenceSet evidence = evidence_of(stratified_project());
    const ExportExclusionRow& first = evidence.sides[0].evidence.left_out_rows.at(0);
    WorkingPaper paper = quarrow::testing::working_paper_of(evidence);
    paper.sheet("Exclusions and Blocked Rows").text(kFirstLeftOut, 3, "Left out.");
    const auto verified = verify_export_workbook(xlsx_bytes_of(paper), evidence);
    ASSERT_FALSE(verified.has_value());
    EXPECT_EQ(verified.error().message, "Exclusions and Blocked Rows row 7 (" + first.unit_id +
                                            "), Reason: the paper states Left out.; the latest immutable run gives " +
                                            first.reason.value() + ".");
}

// A user's reason for excluding a row is the reason the paper states for it.
TEST(FigureReadBackErrors, AUserExclusionsReasonIsComparedWithTheUsersOwn) {
    records::AuditProject p = stratified_project();
    records::FinalisedSelectionSnapshot& snapshot = p.finalised_snapshots.back();
    records::ImportedRow& row = snapshot.accepted_import.edit().import_result.rows.at(0);
    row.classification = records::RowClassification::user_excluded;
    row.user_exclusion_decision =
        records::RowDecision{row.identity.original_row_number, "Duplicate of row 9", "ann", "2025-03-01T10:00:00Z"};
    const ExportEvidenceSet evidence = evidence_of(p);
    const ExportExclusionRow& excluded = evidence.kept_out_rows.at(0);
    EXPECT_EQ(excluded.reason, std::optional<std::string>("Duplicate of row 9"));
    WorkingPaper paper = quarrow::testing::working_paper_of(evidence);
    EXPECT_TRUE(verify_export_workbook(xlsx_bytes_of(paper), evidence).has_value());
    paper.sheet("Exclusions and Blocked Rows").text(kData, 3, "Not a ledger line");
    const auto verified = verify_export_workbook(xlsx_bytes_of(paper), evidence);
    ASSERT_FALSE(verified.has_value());
    EXPECT_EQ(verified.error().message, "Exclusions and Blocked Rows row 5 (" + excluded.unit_id +
                                            "), Reason: the paper states Not a ledger line; the latest immutable run "
                                            "gives Duplicate of row 9.");
}

// A stratum named like a formula is written formula-inert, and reads back as its name.
TEST(FigureReadBackErrors, AStratumNamedLikeAFormulaReadsBackWithItsApostrophe) {
    records::AuditProject p = stratified_project();
    for (records::StratumOutcome& outcome : p.finalised_snapshots.back().sample_run.strata) {
        if (outcome.stratum_id == "b-low") outcome.name = "-60 and under";
    }
    const ExportEvidenceSet evidence = evidence_of(p);
    WorkingPaper paper = quarrow::testing::working_paper_of(evidence);
    paper.sheet("Population Summary").text(kLowStratum, 1, "'-60 and under");
    EXPECT_TRUE(verify_export_workbook(xlsx_bytes_of(paper), evidence).has_value());
    paper.sheet("Population Summary").text(kLowStratum, 1, "'Under 60");
    EXPECT_FALSE(verify_export_workbook(xlsx_bytes_of(paper), evidence).has_value());
}

// Each identity cell of an item or a line, altered alone, is refused naming the sheet, the row,
// the column and both values.
TEST(ReadBackErrors, NamesTheSheetRowColumnAndBothValuesOfAnItemOrLine) {
    const ExportEvidenceSet evidence = evidence_of(single_project());
    const ExportEvidence& e = evidence.sides[0].evidence;
    const ExportSelectedItem& item = e.selected_items[1];
    const ExportUnderlyingLine& line = e.underlying_lines[0];
    struct Case {
        const char* sheet;
        std::uint32_t row;
        std::uint32_t column;
        const char* written;
        std::string expected;
    };
    const std::string items = "Selected Items row 6 (" + item.unit_id + "), ";
    const std::string lines = "Underlying Lines row 5 (" + line.line_id + "), ";
    const Case cases[] = {
        {"Selected Items", kData + 1, 1, "run-1-x",
         items + "Selected item ID: the paper states run-1-x; the latest immutable run gives " + item.selected_item_id +
             "."},
        {"Selected Items", kData + 1, 2, "another unit",
         items + "Population item ID: the paper states another unit; the latest immutable run gives " + item.unit_id +
             "."},
        {"Selected Items", kData + 1, 5, "0.01",
         items + "Amount: the paper states 0.01; the latest immutable run gives " + item.amount->to_string() + "."},
        {"Selected Items", kData + 1, 14, "999",
         items + "Source row: the paper states 999; the latest immutable run gives " +
             std::to_string(item.source_row_number) + "."},
        {"Selected Items", kData + 1, 15, "row-x",
         items + "Source row ID: the paper states row-x; the latest immutable run gives " + item.source_row_id + "."},
        {"Underlying Lines", kData, 0, "run-1-x",
         lines + "Selected item ID: the paper states run-1-x; the latest immutable run gives " + line.selected_item_id +
             "."},
        {"Underlying Lines", kData, 2, "line-x",
         lines + "Line ID: the paper states line-x; the latest immutable run gives " + line.line_id + "."},
        {"Underlying Lines", kData, 3, "1",
         lines + "Amount: the paper states 1; the latest immutable run gives " + line.amount->to_string() + "."},
        {"Underlying Lines", kData, 14, "999",
         lines + "Source row: the paper states 999; the latest immutable run gives " + std::to_string(line.row_number) +
             "."},
        {"Underlying Lines", kData, 15, "row-x",
         lines + "Source row ID: the paper states row-x; the latest immutable run gives " + line.line_id + "."},
    };
    for (const Case& c : cases) {
        WorkingPaper paper = quarrow::testing::working_paper_of(evidence);
        paper.sheet(c.sheet).text(c.row, c.column, c.written);
        const auto verified = verify_export_workbook(xlsx_bytes_of(paper), evidence);
        ASSERT_FALSE(verified.has_value()) << c.sheet << " " << c.column;
        EXPECT_EQ(verified.error().message, c.expected);
    }
}

// --- A memo states each field once ---

// The 0-based row of the memo whose Field is `label`.
std::uint32_t memo_row_of(const PaperSheet& memo, const std::string& label) {
    for (const auto& [at, cell] : memo.cells) {
        if (at.second == 1 && cell.value == label) return at.first;
    }
    ADD_FAILURE() << "no memo row " << label;
    return 0;
}

// A reviewer reads a field's first row; the read-back must not read another. A field stated twice,
// true or false the second time, is refused naming both rows.
TEST(MemoRows, AFieldStatedTwiceIsRefusedNamingBothRows) {
    const ExportEvidenceSet evidence = evidence_of(stratified_project());
    struct Case {
        const char* label;
        std::optional<std::string> second;  // none: a true copy of the row
    };
    const Case cases[] = {
        {"Selection method", std::nullopt},
        {"Selection method", "random"},
        {"Seed", std::string(64, '4')},
        {"Requested representative residual sample size", "45"},
        {"Actual total selected items", std::nullopt},
        {"Run ID", std::nullopt},
    };
    constexpr std::uint32_t kAppended = 80;
    for (const Case& c : cases) {
        WorkingPaper paper = quarrow::testing::working_paper_of(evidence);
        PaperSheet& memo = paper.sheet("Selection Memo");
        const std::uint32_t first = memo_row_of(memo, c.label);
        for (std::uint32_t column = 0; column < 4; ++column) {
            if (const auto cell = memo.cells.find({first, column}); cell != memo.cells.end())
                memo.cells[{kAppended, column}] = cell->second;
        }
        if (c.second) memo.text(kAppended, 2, *c.second);
        const auto verified = verify_export_workbook(xlsx_bytes_of(paper), evidence);
        ASSERT_FALSE(verified.has_value()) << c.label;
        EXPECT_EQ(verified.error().code, "AUDIT_EXPORT_MANIFEST_MISMATCH");
        EXPECT_EQ(verified.error().message, "Selection Memo states field '" + std::string(c.label) + "' on both row " +
                                                std::to_string(first + 1) +
                                                " and row 81; the latest immutable run lists it once.");
    }
}

// A run finalised before stratum names had to differ: two strata named "Band" (2 and 3 requested),
// or one a user named as the program names its own. Each memo row is read against its own stratum,
// so the paper exports, and a paper that gives one stratum's count or id to the other is refused.
TEST(MemoRows, TwoStrataOfOneNameAreEachReadAgainstTheirOwnRow) {
    const auto renamed = [](const std::string& low, const std::string& high, std::uint64_t low_size,
                            std::uint64_t high_size) {
        records::AuditProject p = stratified_project();
        auto& method = std::get<records::SamplingMethod::Stratified>(p.finalised_snapshots.back().sampling_plan.method);
        for (records::StratumDefinition& stratum : method.strata) {
            const bool is_low = stratum.stratum_id == "b-low";
            stratum.name = is_low ? low : high;
            stratum.requested_size = is_low ? low_size : high_size;
        }
        return p;
    };
    const auto count_rows = [](const PaperSheet& memo, const std::string& label) {
        std::vector<std::uint32_t> rows;
        for (const auto& [at, cell] : memo.cells) {
            if (at.second == 1 && cell.value == label) rows.push_back(at.first);
        }
        return rows;
    };
    const std::string band = "Band \u2014 requested representative residual count";
    {
        const ExportEvidenceSet evidence = evidence_of(renamed("Band", "Band", 3, 2));
        WorkingPaper paper = quarrow::testing::working_paper_of(evidence);
        EXPECT_TRUE(verify_export_workbook(xlsx_bytes_of(paper), evidence).has_value());
        PaperSheet& memo = paper.sheet("Selection Memo");
        const std::vector<std::uint32_t> rows = count_rows(memo, band);
        ASSERT_EQ(rows.size(), 2u);
        std::swap(memo.cells[{rows[0], 2}], memo.cells[{rows[1], 2}]);
        const auto verified = verify_export_workbook(xlsx_bytes_of(paper), evidence);
        ASSERT_FALSE(verified.has_value());
        EXPECT_EQ(verified.error().message, "Selection Memo row " + std::to_string(rows[0] + 1) + " (" + band +
                                                "), Authoritative value: the paper states 3; the latest immutable "
                                                "run gives 2.");
    }
    {
        const ExportEvidenceSet evidence = evidence_of(renamed("Band", "Band", 1, 1));
        WorkingPaper paper = quarrow::testing::working_paper_of(evidence);
        EXPECT_TRUE(verify_export_workbook(xlsx_bytes_of(paper), evidence).has_value());
        PaperSheet& memo = paper.sheet("Selection Memo");
        const std::vector<std::uint32_t> rows = count_rows(memo, band);
        ASSERT_EQ(rows.size(), 2u);
        std::swap(memo.cells[{rows[0], 3}], memo.cells[{rows[1], 3}]);
        const auto verified = verify_export_workbook(xlsx_bytes_of(paper), evidence);
        ASSERT_FALSE(verified.has_value());
        EXPECT_TRUE(verified.error().message.starts_with("Selection Memo row " + std::to_string(rows[0] + 1)))
            << verified.error().message;
    }
    {
        records::AuditProject p = renamed("Unassigned residual", "Over 100", 1, 1);
        auto& method = std::get<records::SamplingMethod::Stratified>(p.finalised_snapshots.back().sampling_plan.method);
        method.unassigned = records::UnassignedStratumPolicy::SampleAsStratum{"unassigned", "Unassigned residual", 1};
        const ExportEvidenceSet evidence = evidence_of(p);
        const auto verified =
            verify_export_workbook(xlsx_bytes_of(quarrow::testing::working_paper_of(evidence)), evidence);
        EXPECT_TRUE(verified.has_value()) << verified.error().message;
    }
}

TEST(MemoRows, AFieldTheRunDoesNotListIsRefused) {
    const ExportEvidenceSet evidence = evidence_of(paired_project());
    WorkingPaper paper = quarrow::testing::working_paper_of(evidence);
    PaperSheet& memo = paper.sheet("CR — Selection Memo");
    memo.text(80, 1, "Reviewer sign-off");
    memo.text(80, 2, "Approved");
    const auto verified = verify_export_workbook(xlsx_bytes_of(paper), evidence);
    ASSERT_FALSE(verified.has_value());
    EXPECT_EQ(verified.error().message,
              "CR — Selection Memo row 81 states field 'Reviewer sign-off', which the latest immutable run does "
              "not list.");
}

// A ledger read credits-positive stores a debit's signed text negative; the paper states each line
// as its movement all the same, a debit as a debit, just as the ledger read debits-positive.
TEST(ExportEvidence, ALineStatesItsMovementWhicheverSignTheLedgerPrinted) {
    records::AuditProject p = paired_project();
    const ExportEvidenceSet as_debits = evidence_of(p);
    const auto turn = [](std::optional<records::NormalizedAmount>& amount) {
        if (!amount) return;
        amount->sign_convention = records::SignConvention::credit_positive;
        std::string& text = amount->signed_amount;
        text = text.starts_with('-') ? text.substr(1) : text == "0" ? text : "-" + text;
    };
    for (records::FinalisedSelectionSnapshot& s : p.finalised_snapshots) {
        for (records::PopulationUnit& unit : s.population.edit().units) {
            for (records::PopulationLine& line : unit.underlying_lines) turn(line.normalized.amount);
        }
        for (records::ImportedRow& row : s.accepted_import.edit().import_result.rows) turn(row.normalized.amount);
    }
    const ExportEvidenceSet as_credits = evidence_of(p);
    ASSERT_EQ(as_credits.sides.size(), 2u);
    for (std::size_t side = 0; side < 2; ++side) {
        const auto& read = as_credits.sides[side].evidence.underlying_lines;
        const auto& truth = as_debits.sides[side].evidence.underlying_lines;
        ASSERT_EQ(read.size(), truth.size());
        ASSERT_FALSE(read.empty());
        for (std::size_t k = 0; k < read.size(); ++k) {
            EXPECT_EQ(read[k].amount, truth[k].amount) << read[k].line_id;
            // The debits side's lines are debits.
            if (side == 0) {
                EXPECT_GT(*read[k].amount, platform::Decimal()) << read[k].line_id;
            }
        }
    }
    ASSERT_EQ(as_credits.kept_out_rows.size(), as_debits.kept_out_rows.size());
    for (std::size_t k = 0; k < as_credits.kept_out_rows.size(); ++k)
        EXPECT_EQ(as_credits.kept_out_rows[k].amount, as_debits.kept_out_rows[k].amount) << k;
}

// A printed total imported past is stated on Mapping and Import Issues after the rows' own issues,
// on the total's own row; a paper that words it otherwise is refused.
TEST(ExportEvidence, APrintedTotalImportedPastIsStatedOnTheMappingSheet) {
    records::AuditProject p = single_project();
    records::ImportResult& import = p.finalised_snapshots.back().accepted_import.edit().import_result;
    const records::ImportedRow& total = import.rows.back();
    const std::string message = "Account 4000: the total on row " + std::to_string(total.identity.original_row_number) +
                                " prints 308883.93 in credits, but the postings before it add up to 296403.93 in "
                                "credits.";
    import.disagreeing_totals.push_back({"4000", "-308883.93", "-296403.93", total.identity, message});
    const ExportEvidenceSet evidence = evidence_of(p);
    const ExportSheetRow& row = evidence.mapping_rows.back();
    EXPECT_EQ(row.what, "printed-total-1");
    std::vector<std::string> cells;
    for (const ExportRowCell& c : row.cells) cells.push_back(c.value.value_or("-"));
    EXPECT_EQ(cells,
              (std::vector<std::string>{"printed-total-1", "Warning", "Printed total disagrees", "-", "-",
                                        "Imported as laid out all the same", "Unresolved", message, import.file_name,
                                        total.identity.sheet_name, std::to_string(total.identity.original_row_number),
                                        total.identity.normalized_row_id}));

    WorkingPaper paper = quarrow::testing::working_paper_of(evidence);
    EXPECT_TRUE(verify_export_workbook(xlsx_bytes_of(paper), evidence).has_value());
    const std::uint32_t last = kData + static_cast<std::uint32_t>(evidence.mapping_rows.size()) - 1;
    paper.sheet("Mapping and Import Issues").text(last, 7, "Every total agrees.");
    const auto refused = verify_export_workbook(xlsx_bytes_of(paper), evidence);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().code, "AUDIT_EXPORT_MAPPING_ISSUES_MISMATCH");
}

// --- A joined year: two sheets that each count their own rows ---

const records::AuditProject& joined_project() {
    static const records::AuditProject p = quarrow::testing::joined_year_project();
    return p;
}

TEST(JoinedYear, TheEvidenceNamesEachRowsOwnSheet) {
    const ExportEvidenceSet evidence = evidence_of(joined_project());
    const ExportEvidence& e = evidence.sides[0].evidence;
    std::set<std::string> sheets;
    for (const ExportUnderlyingLine& line : e.underlying_lines) sheets.insert(line.source_worksheet);
    for (const ExportSide& side : evidence.sides) {
        for (const ExportExclusionRow& row : side.evidence.left_out_rows) sheets.insert(row.source_worksheet.value());
    }
    EXPECT_EQ(sheets, (std::set<std::string>{"GL Mar-Aug", "GL Sep-Feb"}));
    WorkingPaper paper = quarrow::testing::working_paper_of(evidence);
    const auto verified = verify_export_workbook(xlsx_bytes_of(paper), evidence);
    EXPECT_TRUE(verified.has_value()) << verified.error().message;
}

// A row number alone names a line of each sheet: the sheet is compared wherever a source row is.
TEST(JoinedYear, AnotherSheetAtTheSameRowIsRefused) {
    const ExportEvidenceSet evidence = evidence_of(joined_project());
    const ExportEvidence& e = evidence.sides[0].evidence;
    const auto other = [](const std::string& sheet) {
        return sheet == "GL Mar-Aug" ? std::string("GL Sep-Feb") : std::string("GL Mar-Aug");
    };
    const ExportExclusionRow& left_out = e.left_out_rows.at(0);
    const std::uint32_t left_out_row = kData + static_cast<std::uint32_t>(evidence.kept_out_rows.size());
    struct Case {
        const char* sheet;
        std::uint32_t row;
        std::string what;
        std::string stated;
        std::string truth;
    };
    const Case cases[] = {
        {"Selected Items", kData, e.selected_items[0].unit_id, other(e.selected_items[0].source_worksheet),
         e.selected_items[0].source_worksheet},
        {"Underlying Lines", kData, e.underlying_lines[0].line_id, other(e.underlying_lines[0].source_worksheet),
         e.underlying_lines[0].source_worksheet},
        {"Exclusions and Blocked Rows", left_out_row, left_out.unit_id, other(*left_out.source_worksheet),
         *left_out.source_worksheet},
    };
    for (const Case& c : cases) {
        WorkingPaper paper = quarrow::testing::working_paper_of(evidence);
        paper.sheet(c.sheet).text(c.row, 13, c.stated);
        const auto verified = verify_export_workbook(xlsx_bytes_of(paper), evidence);
        ASSERT_FALSE(verified.has_value()) << c.sheet;
        EXPECT_EQ(verified.error().message, std::string(c.sheet) + " row " + std::to_string(c.row + 1) + " (" + c.what +
                                                "), Source worksheet: the paper states " + c.stated +
                                                "; the latest immutable run gives " + c.truth + ".");
    }
}

// The findings of the mapping and the headings name each sheet of the year and the row its
// headings stand on (row 4, under a title), each finding once for each sheet; a row's own issue
// names its own sheet. Another sheet's name, or the joined ledger's, is refused.
TEST(JoinedYear, MappingFindingsNameEachSheetAndItsHeadingRow) {
    const ExportEvidenceSet evidence = evidence_of(joined_project());
    const auto cell = [](const ExportSheetRow& row, std::uint32_t column) {
        for (const ExportRowCell& c : row.cells) {
            if (c.column == column) return c.value.value_or("");
        }
        return std::string();
    };
    std::vector<std::string> heading_findings;
    std::set<std::string> row_sheets;
    for (const ExportSheetRow& row : evidence.mapping_rows) {
        if (row.what.find("-issue-") != std::string::npos) {
            row_sheets.insert(cell(row, 9));
            continue;
        }
        heading_findings.push_back(row.what + " " + cell(row, 9) + " " + cell(row, 10) + " " + cell(row, 11));
    }
    ASSERT_GE(heading_findings.size(), 6U);
    EXPECT_EQ(std::vector<std::string>(heading_findings.begin(), heading_findings.begin() + 4),
              (std::vector<std::string>{
                  "mapping-definition GL Mar-Aug 4 header-row-4", "mapping-definition GL Sep-Feb 4 header-row-4",
                  "import-conventions GL Mar-Aug 4 header-row-4", "import-conventions GL Sep-Feb 4 header-row-4"}));
    for (std::size_t k = 0; k < heading_findings.size(); ++k) {
        EXPECT_TRUE(
            heading_findings[k].ends_with(k % 2 == 0 ? " GL Mar-Aug 4 header-row-4" : " GL Sep-Feb 4 header-row-4"))
            << heading_findings[k];
    }
    EXPECT_TRUE(std::ranges::all_of(row_sheets, [](const std::string& s) { return s.starts_with("GL "); }));

    WorkingPaper paper = quarrow::testing::working_paper_of(evidence);
    const auto verified = verify_export_workbook(xlsx_bytes_of(paper), evidence);
    EXPECT_TRUE(verified.has_value()) << verified.error().message;
    for (const std::string stated : {"GL Mar-Aug", "GL Mar-Aug + GL Sep-Feb"}) {
        WorkingPaper altered = quarrow::testing::working_paper_of(evidence);
        // The second sheet's mapping definition, on the row after the first sheet's.
        altered.sheet("Mapping and Import Issues").text(kData + 1, 9, stated);
        const auto refused = verify_export_workbook(xlsx_bytes_of(altered), evidence);
        ASSERT_FALSE(refused.has_value()) << stated;
        EXPECT_EQ(refused.error().code, "AUDIT_EXPORT_MAPPING_ISSUES_MISMATCH");
        EXPECT_EQ(refused.error().message, "Mapping and Import Issues row " + std::to_string(kData + 2) +
                                               " (mapping-definition), Source worksheet: the paper states " + stated +
                                               "; the latest immutable run gives GL Sep-Feb.");
    }
}

// The page writes a run ID that a spreadsheet would take for a formula with an apostrophe in
// front; such an ID never matches, and the finalisation refuses it before any export.
TEST(ReadBackErrors, ARunIdStartingWithAHyphenFailsTheRunIdTest) {
    ExportEvidenceSet evidence = evidence_of(single_project());
    evidence.sides[0].evidence.run_id = "-run";
    WorkingPaper paper = quarrow::testing::working_paper_of(evidence);
    paper.sheet("Selection Memo").text(kData + 1, 2, "'-run");
    const auto verified = verify_export_workbook(xlsx_bytes_of(paper), evidence);
    ASSERT_FALSE(verified.has_value());
    EXPECT_EQ(verified.error().message, "Selection Memo field 'Run ID' does not match the latest immutable run.");
}

TEST(ReadBackErrors, BytesThatAreNoWorkbookAreRefused) {
    const ExportEvidenceSet evidence = evidence_of(single_project());
    for (const std::string& bytes : {std::string(), std::string("PK\x03\x04 not really")}) {
        const auto verified = verify_export_workbook(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), evidence);
        ASSERT_FALSE(verified.has_value());
        EXPECT_EQ(verified.error().code, "AUDIT_EXPORT_XLSX_INVALID");
        EXPECT_TRUE(verified.error().message.starts_with("The supplied bytes are not a readable XLSX workbook: "))
            << verified.error().message;
    }
}

}  // namespace
}  // namespace quarrow::paper
