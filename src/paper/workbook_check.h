#pragma once
// Proving that a working paper built by the page states the evidence of the project's latest
// finalised run before it may be saved: the evidence each run must show, and the read-back of the
// workbook's bytes against it (sheet list, no formula anywhere, every sheet's headings, every memo
// figure the run determines, every selected item and every source line behind it, blank testing
// columns, the population summary's figures, every row kept out of the population or left out of
// the draw, each risk-rule match, mapping finding and history event, and the pair's overview).
#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "paper/memo_check.h"
#include "paper/refusal.h"
#include "paper/sheet_rows_check.h"
#include "paper/writer_forms.h"
#include "platform/decimal.h"
#include "platform/workbook/workbook_reader.h"
#include "records/paper_figures_records.h"
#include "records/project_records.h"

namespace quarrow::paper {

// Row four of "Selected Items" and of "Underlying Lines", as the page writes them.
inline constexpr std::array<std::string_view, 31> SELECTED_ITEMS_HEADINGS = {
    "Selection order",
    "Selected item ID",
    "Population item ID",
    "Selection method",
    "Stratum",
    "Amount",
    "Currency",
    "Transaction date",
    "Account",
    "Reference",
    "Description",
    "Manual selection reason",
    "Source workbook",
    "Source worksheet",
    "Source row",
    "Source row ID",
    "Underlying line count",
    "Sample reference",
    "Selection category",
    "Selection reason / triggered risk rules",
    "Evidence requested",
    "Evidence received",
    "Procedure performed",
    "Result",
    "Pass / exception / not tested",
    "Misstatement or exception amount",
    "Explanation",
    "Follow-up required",
    "Preparer",
    "Review status",
    "Reviewer notes",
};
inline constexpr std::array<std::string_view, 16> UNDERLYING_LINES_HEADINGS = {
    "Selected item ID",
    "Population item ID",
    "Line ID",
    "Amount",
    "Currency",
    "Transaction date",
    "Account",
    "Reference",
    "Description",
    "Categories",
    "Overlapping rule IDs",
    "Reasons",
    "Source workbook",
    "Source worksheet",
    "Source row",
    "Source row ID",
};

// Row four of "Population Summary" and of "Exclusions and Blocked Rows", as the page writes them.
inline constexpr std::array<std::string_view, 14> POPULATION_SUMMARY_HEADINGS = {
    "Summary type",     "Category / stratum",
    "Population items", "Population amount",
    "Eligible items",   "Eligible amount",
    "Excluded items",   "Excluded amount",
    "Blocked items",    "Blocked amount",
    "Selected items",   "Selected amount",
    "Currency",         "Notes",
};
inline constexpr std::array<std::string_view, 16> EXCLUSIONS_HEADINGS = {
    "Population item ID",
    "State",
    "Reason code",
    "Reason",
    "Amount",
    "Currency",
    "Transaction date",
    "Account",
    "Reference",
    "Description",
    "Categories",
    "Matched rule IDs",
    "Source workbook",
    "Source worksheet",
    "Source row",
    "Source row ID",
};

// Row four of the other sheets of a paper, as the page writes them.
inline constexpr std::array<std::string_view, 15> RISK_RULES_HEADINGS = {
    "Rule ID",
    "Rule name",
    "Category",
    "Risk level",
    "Rule type",
    "Rule definition",
    "User methodology",
    "Match reason",
    "Population item ID",
    "Selected",
    "Overlapping rule IDs",
    "Source workbook",
    "Source worksheet",
    "Source row",
    "Source row ID",
};
inline constexpr std::array<std::string_view, 12> MAPPING_ISSUES_HEADINGS = {
    "Issue ID",          "Severity", "Issue type",      "Source heading",   "Mapped field", "User decision",
    "Resolution status", "Message",  "Source workbook", "Source worksheet", "Source row",   "Source row ID",
};
inline constexpr std::array<std::string_view, 12> AUDIT_TRAIL_HEADINGS = {
    "Event ID",  "Occurred at", "Actor",           "Action",           "Run ID",     "Object type",
    "Object ID", "Details",     "Source workbook", "Source worksheet", "Source row", "Source row ID",
};

// One row of the population summary: its type and label, then its ten figures in column order.
// An amount the run cannot give is none, and the cell must be empty. A row whose figures are
// the page's own layout rather than the run's (the category rows' population and eligible
// columns) leaves them unchecked.
struct ExportSummaryRow {
    std::string type;
    std::string label;
    std::array<std::optional<std::uint64_t>, 5> items;             // population, eligible, excluded, blocked, selected
    std::array<std::optional<platform::Decimal>, 5> amounts;       // the same, in amounts
    std::array<bool, 5> checked = {true, true, true, true, true};  // per pair of columns
    std::string currency;                                          // the paper's currency, on every row
    std::optional<std::string> notes;                              // none: the cell is empty
};

// One row of "Exclusions and Blocked Rows": a row kept out of the population, a line of no
// movement that neither side holds, or a source row of a residual unit left out of the draw (in a
// pair marked with its side). Texts none: the cell is empty.
struct ExportExclusionRow {
    std::string unit_id;
    std::string state;  // "blocked" or "excluded"
    std::optional<std::string> reason_code;
    std::optional<std::string> reason;
    std::optional<platform::Decimal> amount;  // none: the cell is empty
    std::optional<std::string> source_row_id;
    std::optional<std::uint64_t> source_row_number;
    std::optional<std::string> categories;  // joined with "; "
    // Where the row stands in the client's workbook: none for a unit with no source row.
    std::optional<std::string> source_workbook;
    std::optional<std::string> source_worksheet;
};

struct ExportSelectedItem {
    std::string selected_item_id;  // "<run id>-<unit id>"
    std::string unit_id;
    std::optional<platform::Decimal> amount;  // none when the run's text is no decimal: nothing matches it
    std::string source_row_id;                // of the unit's first underlying line
    std::uint32_t source_row_number = 0;
    std::string source_workbook;
    std::string source_worksheet;  // a joined year's rows each name their own sheet
};

struct ExportUnderlyingLine {
    std::string selected_item_id;
    std::string unit_id;
    std::string line_id;
    std::optional<platform::Decimal> amount;  // zero for a line without an amount
    std::uint32_t row_number = 0;
    std::string source_workbook;
    std::string source_worksheet;
};

// What the workbook must state for one finalised run.
struct ExportEvidence {
    std::string project_id;
    std::string run_id;
    std::string finalised_at;  // the run's own text, whose date the title bands state
    std::string snapshot_fingerprint;
    std::string record_fingerprint;
    std::string selection_fingerprint;
    std::string population_fingerprint;
    std::string mapping_fingerprint;
    std::string workbook_hash;
    std::vector<ExportSelectedItem> selected_items;
    std::vector<ExportUnderlyingLine> underlying_lines;
    std::vector<ExportSummaryRow> summary_rows;     // in sheet order
    std::vector<ExportExclusionRow> left_out_rows;  // the residual units this run's draw left out
    // The lines of no movement, which no side holds: listed once, after the rows kept out.
    std::vector<ExportExclusionRow> no_movement_rows;
    std::vector<ExportMemoField> memo_fields;     // the memo rows the run determines, in memo order
    std::vector<ExportSheetRow> item_rows;        // how and why each selected item was drawn
    std::vector<ExportItemLines> item_lines;      // what each item's source lines repeat of it
    std::vector<ExportSheetRow> risk_match_rows;  // "Risk Rules and Matches"
};

// One run of the export: prefix "" for a single run, "DR — " or "CR — " for a side of a pair.
struct ExportSide {
    std::string sheet_prefix;
    ExportEvidence evidence;
};

// The runs the workbook must state: one unprefixed run, or the sides of the latest pair in the
// project's snapshot order.
struct ExportEvidenceSet {
    bool paired = false;
    std::vector<ExportSide> sides;
    // The rows the latest run's import kept out of the population and its lines of no movement; the
    // exclusions sheet lists them first, then each side's left-out rows in side order.
    std::vector<ExportExclusionRow> kept_out_rows;
    std::vector<records::SkippedSide> skipped_sides;  // listed on the paired overview
    ExportOverview overview;                          // the paired overview's figures of the sides
    std::vector<ExportSheetRow> mapping_rows;         // "Mapping and Import Issues" of the latest run's import
    std::vector<ExportSheetRow> audit_trail_rows;     // "Selection Run Audit Trail": the project's history
    // The document's properties as the writer states them of the run, or of the pair's first side
    // (its generation time taken from the paper's memo when read back).
    DocumentProperties properties;
};

// The evidence of one finalised snapshot of the project.
std::expected<ExportEvidence, Refusal> evidence_of_snapshot(const records::AuditProject& project,
                                                            const records::FinalisedSelectionSnapshot& snapshot);

// The project must hold a finalised snapshot; the last one decides single or paired.
std::expected<ExportEvidenceSet, Refusal> build_export_evidence(const records::AuditProject& project);

// The value ranges of the sheets read by the check, read once each together with their formulas.
struct ExportWorkbookSheets {
    std::vector<std::string> names;                          // every sheet, hidden ones included, in workbook order
    std::vector<std::optional<platform::CellRange>> values;  // by position; kept for the checked sheets
    platform::PackageContents package;                       // what the package holds beyond the cells
    const platform::CellRange* find(std::string_view name) const;
};

// The whole read-back of the bytes against the evidence.
std::expected<void, Refusal> verify_export_workbook(std::span<const std::uint8_t> bytes,
                                                    const ExportEvidenceSet& evidence);

// The door of the read-back: whether the paper's bytes state the project's latest finalised run.
// The evidence is built first, so a run that cannot be stated is refused before the bytes are read.
std::expected<void, Refusal> check_working_paper(const records::AuditProject& project,
                                                 std::span<const std::uint8_t> bytes);

// The memo, "Population Summary", "Selected Items", "Underlying Lines" and "Risk Rules and Matches"
// of one run, their names under `prefix`.
std::expected<void, Refusal> verify_export_workbook_sheets(const ExportWorkbookSheets& workbook,
                                                           std::string_view prefix, const ExportEvidence& evidence);

// A run as a working paper's memo states it: its run id and its finalised snapshot's fingerprint.
struct StatedRun {
    std::string run_id;
    std::string snapshot_fingerprint;
    auto operator<=>(const StatedRun&) const = default;
};

// The runs a working paper's bytes state: every memo sheet's (a single run's, or each side's of a
// pair) "Run ID" and "Finalised snapshot fingerprint", in sheet order, and the pair's id when its
// overview names one. Nothing when the bytes are no readable workbook or a memo misses either
// field: such a workbook states no run.
struct StatedRuns {
    std::optional<std::string> pair_id;
    std::vector<StatedRun> runs;
};
std::optional<StatedRuns> working_paper_runs(std::span<const std::uint8_t> bytes);

// The reading rules of a cell: its text (none for an empty, date, error or missing cell), as an
// unsigned whole number, as an exact decimal.
std::optional<std::string> cell_to_text(const platform::CellRange& range, const platform::RangeCell* cell);
std::optional<std::uint64_t> cell_to_unsigned(const platform::CellRange& range, const platform::RangeCell* cell);
std::optional<platform::Decimal> cell_to_decimal(const platform::CellRange& range, const platform::RangeCell* cell);

}  // namespace quarrow::paper
