#pragma once
// Proving that a working paper built by the page states the evidence of the project's latest
// finalised run before it may be saved: the evidence each run must show, and the read-back of the
// workbook's bytes against it (sheet list, no formula anywhere, the memo's manifest, every
// selected item and every source line behind it, blank testing columns).
#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "commands/command_error.h"
#include "platform/decimal.h"
#include "platform/workbook/workbook_reader.h"
#include "records/project_records.h"

namespace quarrow::commands {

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

struct ExportSelectedItem {
    std::string selected_item_id;  // "<run id>-<unit id>"
    std::string unit_id;
    std::optional<platform::Decimal> amount;  // none when the run's text is no decimal: nothing matches it
    std::string source_row_id;                // of the unit's first underlying line
    std::uint32_t source_row_number = 0;
};

struct ExportUnderlyingLine {
    std::string selected_item_id;
    std::string unit_id;
    std::string line_id;
    std::optional<platform::Decimal> amount;  // zero for a line without an amount
    std::uint32_t row_number = 0;
};

// What the workbook must state for one finalised run.
struct ExportEvidence {
    std::string project_id;
    std::string run_id;
    std::string snapshot_fingerprint;
    std::string record_fingerprint;
    std::string selection_fingerprint;
    std::string population_fingerprint;
    std::string mapping_fingerprint;
    std::string workbook_hash;
    std::vector<ExportSelectedItem> selected_items;
    std::vector<ExportUnderlyingLine> underlying_lines;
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
};

// The evidence of one finalised snapshot of the project.
std::expected<ExportEvidence, CommandError> evidence_of_snapshot(const records::AuditProject& project,
                                                                 const records::FinalisedSelectionSnapshot& snapshot);

// The project must hold a finalised snapshot; the last one decides single or paired.
std::expected<ExportEvidenceSet, CommandError> build_export_evidence(const records::AuditProject& project);

// The value ranges of the sheets read by the check, read once each together with their formulas.
struct ExportWorkbookSheets {
    std::vector<std::string> names;                          // every sheet, hidden ones included, in workbook order
    std::vector<std::optional<platform::CellRange>> values;  // by position; kept for the checked sheets
    const platform::CellRange* find(std::string_view name) const;
};

// The whole read-back of the bytes against the evidence.
std::expected<void, CommandError> verify_export_workbook(std::span<const std::uint8_t> bytes,
                                                         const ExportEvidenceSet& evidence);

// The memo, "Selected Items" and "Underlying Lines" of one run, their names under `prefix`.
std::expected<void, CommandError> verify_export_workbook_sheets(const ExportWorkbookSheets& workbook,
                                                                std::string_view prefix,
                                                                const ExportEvidence& evidence);

// The reading rules of a cell: its text (none for an empty, date, error or missing cell), as an
// unsigned whole number, as an exact decimal.
std::optional<std::string> cell_to_text(const platform::CellRange& range, const platform::RangeCell* cell);
std::optional<std::uint64_t> cell_to_unsigned(const platform::CellRange& range, const platform::RangeCell* cell);
std::optional<platform::Decimal> cell_to_decimal(const platform::CellRange& range, const platform::RangeCell* cell);

}  // namespace quarrow::commands
