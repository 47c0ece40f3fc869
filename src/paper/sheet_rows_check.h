#pragma once
// The rows of a working paper's sheets that a finalised run and its project determine, cell by
// cell, and their read-back: how and why each selected item was drawn, each risk-rule match, the
// mapping and import findings, the project's audit trail and the paired overview's figures.
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "paper/memo_check.h"
#include "paper/refusal.h"
#include "platform/workbook/workbook_reader.h"
#include "records/project_records.h"

namespace quarrow::paper {

// One cell the run determines, by its 0-based column.
struct ExportRowCell {
    std::uint32_t column = 0;
    CellStatement kind = CellStatement::text;
    std::optional<std::string> value;  // none: the cell is empty
};

// One row of a sheet: what it is (named in a refusal) and its cells; cells not listed are the
// page's own wording and are not compared.
struct ExportSheetRow {
    std::string what;
    std::vector<ExportRowCell> cells;
};

// The cells of each "Selected Items" row beyond the item's identity: its selection method,
// stratum, manual reason, line count, sample reference and categories.
std::vector<ExportSheetRow> item_rows_of(const records::FinalisedSelectionSnapshot& snapshot);
// What every source line of one selected item repeats of it (its categories, risk rule ids and
// selection reasons), with the ids of its lines in the order "Underlying Lines" lists them.
struct ExportItemLines {
    std::vector<ExportRowCell> cells;
    std::vector<std::string> line_ids;
};
std::vector<ExportItemLines> item_lines_of(const records::FinalisedSelectionSnapshot& snapshot);

// "Risk Rules and Matches": one row per match of each assessed unit.
std::vector<ExportSheetRow> risk_match_rows_of(const records::FinalisedSelectionSnapshot& snapshot);
// "Mapping and Import Issues" of the import the run was drawn from.
std::vector<ExportSheetRow> mapping_rows_of(const records::FinalisedSelectionSnapshot& snapshot);
// "Selection Run Audit Trail": every event of the project's history; `last` names the run an event
// without a run of its own is shown against.
std::vector<ExportSheetRow> audit_trail_rows_of(const records::AuditProject& project,
                                                const records::FinalisedSelectionSnapshot& last);

// What "Paired Run Overview" states of the pair: its id, entity and section, then per side its
// name, run id, number of selected items and finalisation time.
struct ExportOverviewSide {
    std::string side;  // "Debits" or "Credits"
    std::string run_id;
    std::uint64_t selected_items = 0;
    std::string finalised_at;
};
struct ExportOverview {
    std::string pair_id;
    std::string entity;
    std::string section;
    std::vector<ExportOverviewSide> sides;
};
ExportOverview overview_of(const records::AuditProject& project);

// The cells of one data row the run determines, in order; the first difference is refused with
// `code`, naming the sheet, the row as `what` and the cell by its heading.
std::expected<void, Refusal> check_row_cells(const readback::SheetView& view, const std::string& sheet,
                                             const platform::CellRange::Row& row,
                                             const std::vector<ExportRowCell>& cells, std::string_view code,
                                             std::string_view what, std::span<const std::string_view> headings);

// Row k of the data rows against row k of `rows`, with the number of rows when `count_what` names
// them; the first difference is refused with `code`, naming the sheet, the row and the heading.
std::expected<void, Refusal> check_sheet_rows(const platform::CellRange& range, const std::string& sheet,
                                              std::string_view code, std::span<const std::string_view> headings,
                                              const std::vector<ExportSheetRow>& rows,
                                              std::optional<std::string_view> count_what);

std::expected<void, Refusal> check_overview(const platform::CellRange& range, const std::string& sheet,
                                            const ExportOverview& overview);

}  // namespace quarrow::paper
