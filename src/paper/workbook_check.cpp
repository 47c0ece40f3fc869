#include "paper/workbook_check.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <new>
#include <unordered_map>
#include <utility>

#include "paper/paper_figures.h"
#include "paper/sheet_view.h"
#include "paper/writer_forms.h"
#include "platform/float_text.h"
#include "platform/unicode.h"
#include "platform/workbook/xlsx_reader.h"
#include "project/project_finalisation.h"
#include "records/record_forms.h"

namespace quarrow::paper {
namespace {

using platform::CellRange;
using platform::RangeCell;
using platform::ValueType;
using readback::check_amount;
using readback::check_headings;
using readback::check_text;
using readback::expected_text;
using readback::figure_mismatch;
using readback::formula_inert;
using readback::humanise;
using readback::joined;
using readback::paper_currency;
using readback::row_count_mismatch;
using readback::SheetView;
using readback::stated;

constexpr std::string_view STRUCTURE_INVALID = "AUDIT_EXPORT_WORKBOOK_STRUCTURE_INVALID";
constexpr std::string_view MANIFEST_MISMATCH = "AUDIT_EXPORT_MANIFEST_MISMATCH";
constexpr std::string_view SELECTED_ITEMS_MISMATCH = "AUDIT_EXPORT_SELECTED_ITEMS_MISMATCH";
constexpr std::string_view UNDERLYING_LINES_MISMATCH = "AUDIT_EXPORT_UNDERLYING_LINES_MISMATCH";
constexpr std::string_view POPULATION_SUMMARY_MISMATCH = "AUDIT_EXPORT_POPULATION_SUMMARY_MISMATCH";
constexpr std::string_view EXCLUSIONS_MISMATCH = "AUDIT_EXPORT_EXCLUSIONS_MISMATCH";
constexpr std::string_view SKIPPED_SIDES_MISMATCH = "AUDIT_EXPORT_SKIPPED_SIDES_MISMATCH";

constexpr std::string_view MEMO = "Selection Memo";
constexpr std::string_view SELECTED_ITEMS = "Selected Items";
constexpr std::string_view UNDERLYING_LINES = "Underlying Lines";
constexpr std::string_view POPULATION_SUMMARY = "Population Summary";
constexpr std::string_view RISK_RULES = "Risk Rules and Matches";
constexpr std::string_view MAPPING_ISSUES = "Mapping and Import Issues";
constexpr std::string_view EXCLUSIONS = "Exclusions and Blocked Rows";
constexpr std::string_view AUDIT_TRAIL = "Selection Run Audit Trail";
constexpr std::array<std::string_view, 5> BASE_SHEETS = {MEMO, POPULATION_SUMMARY, SELECTED_ITEMS, UNDERLYING_LINES,
                                                         RISK_RULES};
constexpr std::array<std::string_view, 3> SHARED_SHEETS = {MAPPING_ISSUES, EXCLUSIONS, AUDIT_TRAIL};
constexpr std::string_view PAIRED_OVERVIEW = "Paired Run Overview";

// Columns by their 0-based place in the used range.
constexpr std::uint32_t COL_A = 0, COL_B = 1, COL_C = 2, COL_D = 3, COL_E = 4, COL_F = 5, COL_K = 10, COL_M = 12,
                        COL_N = 13, COL_O = 14, COL_P = 15, COL_U = 20, COL_AE = 30;

Refusal evidence_invalid(std::string_view unit_id, std::string_view what) {
    return refusal("AUDIT_EXPORT_SELECTION_EVIDENCE_INVALID",
                   "Selected unit '" + std::string(unit_id) + "' " + std::string(what));
}

std::optional<platform::Decimal> decimal_of(std::string_view text) {
    auto parsed = platform::Decimal::parse(text);
    if (!parsed) return std::nullopt;
    return *parsed;
}

std::string side_prefix(const records::FinalisedSelectionSnapshot& snapshot) {
    const bool credits = snapshot.population_definition.sign_scope == records::SignScope::credits;
    return std::string(credits ? "CR" : "DR") + " \u2014 ";
}

std::vector<std::string> expected_sheet_names(const ExportEvidenceSet& evidence) {
    std::vector<std::string> names;
    if (evidence.paired) names.emplace_back(PAIRED_OVERVIEW);
    for (const ExportSide& side : evidence.sides) {
        for (std::string_view base : BASE_SHEETS) names.push_back(side.sheet_prefix + std::string(base));
    }
    for (std::string_view shared : SHARED_SHEETS) names.emplace_back(shared);
    return names;
}

std::expected<const CellRange*, Refusal> open_sheet(const ExportWorkbookSheets& workbook, const std::string& sheet) {
    const CellRange* range = workbook.find(sheet);
    if (range == nullptr) {
        return std::unexpected(refusal(STRUCTURE_INVALID, "Cannot read " + sheet + ": the workbook has no such sheet"));
    }
    return range;
}

constexpr std::string_view ACTUAL_TOTAL = "Actual total selected items";
constexpr std::array<std::string_view, 8> MANIFEST_LABELS = {"Project ID",
                                                             "Run ID",
                                                             "Finalised snapshot fingerprint",
                                                             "Sample-run record fingerprint",
                                                             "Selection fingerprint",
                                                             "Population fingerprint",
                                                             "Mapping fingerprint",
                                                             "Workbook hash"};

// The memo read once: its labelled rows, each stated once, then the manifest, the count of
// selected items and every other figure the run determines.
std::expected<void, Refusal> check_memo(const SheetView& view, const std::string& sheet,
                                        const ExportEvidence& evidence) {
    std::vector<std::string_view> listed(MANIFEST_LABELS.begin(), MANIFEST_LABELS.end());
    listed.push_back(ACTUAL_TOTAL);
    auto rows = read_memo_rows(view, sheet, listed, evidence.memo_fields);
    if (!rows) return std::unexpected(std::move(rows.error()));
    const std::string* manifest[] = {&evidence.project_id,
                                     &evidence.run_id,
                                     &evidence.snapshot_fingerprint,
                                     &evidence.record_fingerprint,
                                     &evidence.selection_fingerprint,
                                     &evidence.population_fingerprint,
                                     &evidence.mapping_fingerprint,
                                     &evidence.workbook_hash};
    for (std::size_t k = 0; k < MANIFEST_LABELS.size(); ++k) {
        const std::string label(MANIFEST_LABELS[k]);
        const auto found = rows->find(label);
        if (found == rows->end() ||
            view.text(found->second.front(), COL_C) != std::optional<std::string>(*manifest[k])) {
            return std::unexpected(
                refusal(MANIFEST_MISMATCH, sheet + " field '" + label + "' does not match the latest immutable run."));
        }
    }
    const auto count = rows->find(std::string(ACTUAL_TOTAL));
    if (count == rows->end() ||
        view.whole(count->second.front(), COL_C) != std::optional<std::uint64_t>(evidence.selected_items.size())) {
        return std::unexpected(
            refusal(MANIFEST_MISMATCH, sheet + " selected-item count does not match the latest immutable run."));
    }
    return check_memo_fields(view, sheet, *rows, evidence.memo_fields);
}

bool row_has_value_in(const CellRange::Row& row, std::uint64_t first, std::uint64_t last) {
    return std::any_of(row.cells.begin(), row.cells.end(), [&](const RangeCell& c) {
        return c.column >= first && c.column <= last && c.type != ValueType::empty;
    });
}

// The identity of a source row as a paper states it: workbook, worksheet, row number and row id.
// A joined year counts its rows per sheet, so a row number names a line only with its sheet.
std::expected<void, Refusal> check_source(const SheetView& view, const std::string& sheet, const CellRange::Row& row,
                                          std::string_view code, std::string_view what,
                                          std::span<const std::string_view> headings, const std::string& workbook,
                                          const std::string& worksheet, std::uint64_t number,
                                          const std::string& row_id) {
    if (auto checked = check_text(view, sheet, row, COL_M, workbook, code, what, headings[COL_M]); !checked)
        return checked;
    if (auto checked = check_text(view, sheet, row, COL_N, worksheet, code, what, headings[COL_N]); !checked)
        return checked;
    if (view.whole(row, COL_O) != std::optional<std::uint64_t>(number)) {
        return std::unexpected(
            figure_mismatch(code, sheet, row, what, headings[COL_O], stated(view, row, COL_O), std::to_string(number)));
    }
    return check_text(view, sheet, row, COL_P, row_id, code, what, headings[COL_P]);
}

// An amount the run's own text gives; a text that is no decimal matches nothing.
std::expected<void, Refusal> check_run_amount(const SheetView& view, const std::string& sheet,
                                              const CellRange::Row& row, std::uint32_t column,
                                              const std::optional<platform::Decimal>& expected, std::string_view code,
                                              std::string_view what, std::string_view figure) {
    const std::optional<platform::Decimal> found = view.decimal(row, column);
    if (expected && found && *found == *expected) return {};
    return std::unexpected(figure_mismatch(code, sheet, row, what, figure, stated(view, row, column),
                                           expected ? expected->to_string() : std::string("no amount")));
}

// Each row once: the item's identity and source, the blank testing columns, then how and why it
// was drawn.
std::expected<void, Refusal> check_selected_items(const SheetView& view, const std::string& sheet,
                                                  const ExportEvidence& evidence) {
    if (auto headings = check_headings(view, sheet, SELECTED_ITEMS_HEADINGS); !headings) return headings;
    const std::vector<CellRange::Row> rows = view.data_rows();
    if (rows.size() != evidence.selected_items.size()) {
        return std::unexpected(
            refusal(SELECTED_ITEMS_MISMATCH, sheet + " row count does not match the latest immutable run."));
    }
    const std::span<const std::string_view> headings = SELECTED_ITEMS_HEADINGS;
    const std::uint64_t first_testing = std::uint64_t{view.range().first_column()} + COL_U;
    const std::uint64_t last_testing = std::uint64_t{view.range().first_column()} + COL_AE;
    for (std::size_t k = 0; k < rows.size(); ++k) {
        const CellRange::Row& row = rows[k];
        const ExportSelectedItem& item = evidence.selected_items[k];
        const std::string& what = item.unit_id;
        if (auto checked = check_text(view, sheet, row, COL_B, item.selected_item_id, SELECTED_ITEMS_MISMATCH, what,
                                      headings[COL_B]);
            !checked) {
            return checked;
        }
        if (auto checked =
                check_text(view, sheet, row, COL_C, item.unit_id, SELECTED_ITEMS_MISMATCH, what, headings[COL_C]);
            !checked) {
            return checked;
        }
        if (auto checked =
                check_run_amount(view, sheet, row, COL_F, item.amount, SELECTED_ITEMS_MISMATCH, what, headings[COL_F]);
            !checked) {
            return checked;
        }
        if (auto checked = check_source(view, sheet, row, SELECTED_ITEMS_MISMATCH, what, headings, item.source_workbook,
                                        item.source_worksheet, item.source_row_number, item.source_row_id);
            !checked) {
            return checked;
        }
        if (row_has_value_in(row, first_testing, last_testing)) {
            return std::unexpected(
                refusal("AUDIT_EXPORT_TESTING_COLUMNS_NOT_BLANK",
                        "The eleven auditor testing columns must be blank in a newly generated working paper."));
        }
        if (k < evidence.item_rows.size()) {
            const ExportSheetRow& drawn = evidence.item_rows[k];
            if (auto checked =
                    check_row_cells(view, sheet, row, drawn.cells, SELECTED_ITEMS_MISMATCH, drawn.what, headings);
                !checked) {
                return checked;
            }
        }
    }
    return {};
}

// Each row once: the line's identity, amount and source, then what it repeats of its item.
std::expected<void, Refusal> check_underlying_lines(const SheetView& view, const std::string& sheet,
                                                    const ExportEvidence& evidence) {
    if (auto headings = check_headings(view, sheet, UNDERLYING_LINES_HEADINGS); !headings) return headings;
    const std::vector<CellRange::Row> rows = view.data_rows();
    if (rows.size() != evidence.underlying_lines.size()) {
        return std::unexpected(
            refusal(UNDERLYING_LINES_MISMATCH,
                    sheet + " row count does not match every source line behind the latest immutable selection."));
    }
    const std::span<const std::string_view> headings = UNDERLYING_LINES_HEADINGS;
    std::size_t item = 0;
    std::size_t line_of_item = 0;
    for (std::size_t k = 0; k < rows.size(); ++k) {
        const CellRange::Row& row = rows[k];
        const ExportUnderlyingLine& line = evidence.underlying_lines[k];
        const std::string& what = line.line_id;
        const std::pair<std::uint32_t, const std::string*> texts[] = {
            {COL_A, &line.selected_item_id}, {COL_B, &line.unit_id}, {COL_C, &line.line_id}};
        for (const auto& [column, text] : texts) {
            if (auto checked =
                    check_text(view, sheet, row, column, *text, UNDERLYING_LINES_MISMATCH, what, headings[column]);
                !checked) {
                return checked;
            }
        }
        if (auto checked = check_run_amount(view, sheet, row, COL_D, line.amount, UNDERLYING_LINES_MISMATCH, what,
                                            headings[COL_D]);
            !checked) {
            return checked;
        }
        if (auto checked = check_source(view, sheet, row, UNDERLYING_LINES_MISMATCH, what, headings,
                                        line.source_workbook, line.source_worksheet, line.row_number, line.line_id);
            !checked) {
            return checked;
        }
        // The item whose lines this row belongs to: the lines run item by item, in order.
        while (item < evidence.item_lines.size() && line_of_item >= evidence.item_lines[item].line_ids.size()) {
            ++item;
            line_of_item = 0;
        }
        if (item < evidence.item_lines.size()) {
            const ExportItemLines& repeated = evidence.item_lines[item];
            if (auto checked = check_row_cells(view, sheet, row, repeated.cells, UNDERLYING_LINES_MISMATCH,
                                               repeated.line_ids[line_of_item], headings);
                !checked) {
                return checked;
            }
            ++line_of_item;
        }
    }
    return {};
}

std::expected<void, Refusal> check_population_summary(const SheetView& view, const std::string& sheet,
                                                      const ExportEvidence& evidence) {
    if (auto headings = check_headings(view, sheet, POPULATION_SUMMARY_HEADINGS); !headings) return headings;
    const std::vector<CellRange::Row> rows = view.data_rows();
    if (rows.size() != evidence.summary_rows.size()) {
        return std::unexpected(row_count_mismatch(POPULATION_SUMMARY_MISMATCH, sheet, "summary rows", rows.size(),
                                                  evidence.summary_rows.size()));
    }
    static constexpr std::array<std::string_view, 5> ITEMS = {"Population items", "Eligible items", "Excluded items",
                                                              "Blocked items", "Selected items"};
    static constexpr std::array<std::string_view, 5> AMOUNTS = {"Population amount", "Eligible amount",
                                                                "Excluded amount", "Blocked amount", "Selected amount"};
    for (std::size_t k = 0; k < rows.size(); ++k) {
        const CellRange::Row& row = rows[k];
        const ExportSummaryRow& wanted = evidence.summary_rows[k];
        const std::string& what = wanted.label;
        if (auto checked = check_text(view, sheet, row, COL_A, wanted.type, POPULATION_SUMMARY_MISMATCH, what,
                                      POPULATION_SUMMARY_HEADINGS[0]);
            !checked) {
            return checked;
        }
        if (auto checked = check_text(view, sheet, row, COL_B, wanted.label, POPULATION_SUMMARY_MISMATCH, what,
                                      POPULATION_SUMMARY_HEADINGS[1]);
            !checked) {
            return checked;
        }
        for (std::uint32_t f = 0; f < 5; ++f) {
            if (!wanted.checked[f]) continue;
            const std::uint32_t items_column = COL_C + 2 * f;
            const std::optional<std::uint64_t> items = view.whole(row, items_column);
            if (items != wanted.items[f]) {
                return std::unexpected(figure_mismatch(
                    POPULATION_SUMMARY_MISMATCH, sheet, row, what, ITEMS[f], stated(view, row, items_column),
                    wanted.items[f] ? std::to_string(*wanted.items[f]) : std::string("nothing")));
            }
            if (auto checked = check_amount(view, sheet, row, items_column + 1, wanted.amounts[f],
                                            POPULATION_SUMMARY_MISMATCH, what, AMOUNTS[f]);
                !checked) {
                return checked;
            }
        }
        if (auto checked = check_text(view, sheet, row, COL_M, wanted.currency, POPULATION_SUMMARY_MISMATCH, what,
                                      POPULATION_SUMMARY_HEADINGS[COL_M]);
            !checked) {
            return checked;
        }
        if (auto checked = check_text(view, sheet, row, COL_N, wanted.notes, POPULATION_SUMMARY_MISMATCH, what,
                                      POPULATION_SUMMARY_HEADINGS[COL_N]);
            !checked) {
            return checked;
        }
    }
    return {};
}

std::expected<void, Refusal> check_exclusion_row(const SheetView& view, const std::string& sheet,
                                                 const CellRange::Row& row, const ExportExclusionRow& wanted) {
    const std::string& what = wanted.unit_id;
    const std::pair<std::uint32_t, const std::optional<std::string>*> texts[] = {
        {COL_C, &wanted.reason_code},     {COL_D, &wanted.reason},           {COL_K, &wanted.categories},
        {COL_M, &wanted.source_workbook}, {COL_N, &wanted.source_worksheet}, {COL_P, &wanted.source_row_id}};
    if (auto checked =
            check_text(view, sheet, row, COL_A, wanted.unit_id, EXCLUSIONS_MISMATCH, what, EXCLUSIONS_HEADINGS[COL_A]);
        !checked) {
        return checked;
    }
    if (auto checked =
            check_text(view, sheet, row, COL_B, wanted.state, EXCLUSIONS_MISMATCH, what, EXCLUSIONS_HEADINGS[COL_B]);
        !checked) {
        return checked;
    }
    for (const auto& [column, text] : texts) {
        if (auto checked =
                check_text(view, sheet, row, column, *text, EXCLUSIONS_MISMATCH, what, EXCLUSIONS_HEADINGS[column]);
            !checked) {
            return checked;
        }
    }
    const std::optional<std::uint64_t> number = view.whole(row, COL_O);
    const std::optional<std::string> number_text = view.text(row, COL_O);
    const bool number_empty = !number_text || number_text->empty();
    if (wanted.source_row_number ? number != wanted.source_row_number : !number_empty) {
        return std::unexpected(
            figure_mismatch(EXCLUSIONS_MISMATCH, sheet, row, what, EXCLUSIONS_HEADINGS[COL_O], stated(view, row, COL_O),
                            wanted.source_row_number ? std::to_string(*wanted.source_row_number) : "nothing"));
    }
    return check_amount(view, sheet, row, COL_E, wanted.amount, EXCLUSIONS_MISMATCH, what, EXCLUSIONS_HEADINGS[COL_E]);
}

// The rows kept out of the population, then each side's residual units left out of the draw.
std::expected<void, Refusal> check_exclusions(const SheetView& view, const std::string& sheet,
                                              const ExportEvidenceSet& evidence) {
    if (auto headings = check_headings(view, sheet, EXCLUSIONS_HEADINGS); !headings) return headings;
    std::vector<const ExportExclusionRow*> wanted;
    for (const ExportExclusionRow& row : evidence.kept_out_rows) wanted.push_back(&row);
    for (const ExportSide& side : evidence.sides) {
        for (const ExportExclusionRow& row : side.evidence.left_out_rows) wanted.push_back(&row);
    }
    const std::vector<CellRange::Row> rows = view.data_rows();
    if (rows.size() != wanted.size()) {
        return std::unexpected(row_count_mismatch(EXCLUSIONS_MISMATCH, sheet, "rows", rows.size(), wanted.size()));
    }
    for (std::size_t k = 0; k < rows.size(); ++k) {
        if (auto checked = check_exclusion_row(view, sheet, rows[k], *wanted[k]); !checked) return checked;
    }
    return {};
}

// The overview names each side the pair skipped, with its reason, and no other.
std::expected<void, Refusal> check_skipped_sides(const SheetView& view, const std::string& sheet,
                                                 const ExportEvidenceSet& evidence) {
    constexpr std::string_view SUFFIX = " side not sampled";
    std::vector<std::pair<std::string, std::string>> found;
    for (std::size_t i = 0; i < view.range().row_count(); ++i) {
        const CellRange::Row row = view.range().row(i);
        const std::optional<std::string> label = view.text(row, COL_A);
        if (!label || !label->ends_with(SUFFIX)) continue;
        found.emplace_back(label->substr(0, label->size() - SUFFIX.size()), view.text(row, COL_B).value_or(""));
    }
    bool same = found.size() == evidence.skipped_sides.size();
    for (std::size_t k = 0; same && k < found.size(); ++k) {
        same = found[k].first == evidence.skipped_sides[k].side && found[k].second == evidence.skipped_sides[k].reason;
    }
    if (same) return {};
    std::string sides;
    for (const records::SkippedSide& skipped : evidence.skipped_sides) {
        sides += (sides.empty() ? "" : " and ") + skipped.side;
    }
    return std::unexpected(
        refusal(SKIPPED_SIDES_MISMATCH, sheet + " does not state the sides the latest paired run skipped" +
                                            (sides.empty() ? std::string(" (none)") : " (" + sides + ")") +
                                            " with their reasons."));
}

template <std::size_t N>
std::expected<void, Refusal> check_sheet_headings(const ExportWorkbookSheets& workbook, const std::string& sheet,
                                                  const std::array<std::string_view, N>& headings) {
    auto range = open_sheet(workbook, sheet);
    if (!range) return std::unexpected(std::move(range.error()));
    return check_headings(SheetView(**range), sheet, headings);
}

// The rows a sheet must hold, after its headings.
std::expected<void, Refusal> check_rows_of(const ExportWorkbookSheets& workbook, const std::string& sheet,
                                           std::string_view code, std::span<const std::string_view> headings,
                                           const std::vector<ExportSheetRow>& rows, std::string_view what) {
    auto range = open_sheet(workbook, sheet);
    if (!range) return std::unexpected(std::move(range.error()));
    return check_sheet_rows(**range, sheet, code, headings, rows, what);
}

std::string column_letters(std::uint32_t column) {
    const std::string cell = platform::cell_reference_text(0, column);
    return cell.substr(0, cell.size() - 1);
}

// What a reviewer would see otherwise than the values say: a sheet or row or column not shown, any
// formula element. Every other form is the writer's own or refused (writer_forms).
std::expected<void, Refusal> check_sheet_layout(const platform::SheetInfo& info, const platform::SheetRanges& read) {
    const std::string& sheet = info.name;
    const platform::SheetLayout& layout = read.layout;
    if (info.state != platform::SheetState::visible) {
        return std::unexpected(refusal(STRUCTURE_INVALID, "Worksheet '" + sheet +
                                                              "' is hidden; every sheet of a working paper must be "
                                                              "shown to its reviewer."));
    }
    if (layout.first_formula) {
        return std::unexpected(
            refusal("AUDIT_EXPORT_FORMULA_REJECTED",
                    "Worksheet '" + sheet + "' contains a formula in cell " +
                        platform::cell_reference_text(layout.first_formula->first, layout.first_formula->second) +
                        " (row " + std::to_string(layout.first_formula->first + 1) +
                        "); generated Quarrow evidence must be formula-free."));
    }
    if (layout.rows_hidden_by_default) {
        return std::unexpected(refusal(STRUCTURE_INVALID, "Worksheet '" + sheet +
                                                              "' hides every row not given a height of its own; "
                                                              "every row of a working paper must be shown."));
    }
    if (!layout.hidden_rows.empty()) {
        return std::unexpected(refusal(STRUCTURE_INVALID, "Worksheet '" + sheet + "' row " +
                                                              std::to_string(layout.hidden_rows.front() + 1) +
                                                              " is hidden; every row of a working paper must be "
                                                              "shown."));
    }
    if (!layout.hidden_columns.empty()) {
        return std::unexpected(refusal(STRUCTURE_INVALID, "Worksheet '" + sheet + "' column " +
                                                              column_letters(layout.hidden_columns.front().first) +
                                                              " is hidden; every column of a working paper must be "
                                                              "shown."));
    }
    return {};
}

// How many columns the page writes on a sheet of the common frame, by its name under any side prefix.
std::optional<std::uint32_t> frame_columns(std::string_view name) {
    const std::pair<std::string_view, std::uint32_t> frames[] = {
        {MEMO, MEMO_HEADINGS.size()},
        {POPULATION_SUMMARY, POPULATION_SUMMARY_HEADINGS.size()},
        {SELECTED_ITEMS, SELECTED_ITEMS_HEADINGS.size()},
        {UNDERLYING_LINES, UNDERLYING_LINES_HEADINGS.size()},
        {RISK_RULES, RISK_RULES_HEADINGS.size()},
        {MAPPING_ISSUES, MAPPING_ISSUES_HEADINGS.size()},
        {EXCLUSIONS, EXCLUSIONS_HEADINGS.size()},
        {AUDIT_TRAIL, AUDIT_TRAIL_HEADINGS.size()}};
    for (const auto& [base, columns] : frames) {
        if (name.ends_with(base)) return columns;
    }
    return std::nullopt;
}

bool holds_value(const CellRange& range, const RangeCell& cell) {
    return cell.type != ValueType::empty && !(cell.type == ValueType::text && range.text(cell).empty());
}

// The page writes the title bands in columns B and C of rows 1 and 2, leaves row 3 empty and writes
// row 4 and each data row in the sheet's own columns; a value anywhere else is read by a reviewer
// and by no check.
std::expected<void, Refusal> check_frame(const CellRange& range, const std::string& sheet, std::uint32_t columns) {
    if (range.empty()) return {};
    for (std::size_t i = 0; i < range.row_count(); ++i) {
        const CellRange::Row row = range.row(i);
        // Where the page writes them: rows and columns counted from A1.
        const std::uint32_t at = row.row;
        for (const RangeCell& cell : row.cells) {
            if (!holds_value(range, cell)) continue;
            const std::uint64_t column = cell.column;
            const bool inside = at < 2 ? (column == 1 || column == 2) : at == 2 ? false : column < columns;
            if (inside) continue;
            return std::unexpected(refusal(
                STRUCTURE_INVALID,
                "Worksheet '" + sheet + "' row " + std::to_string(row.row + 1) + ", cell " +
                    platform::cell_reference_text(row.row, cell.column) + " states '" +
                    cell_to_text(range, &cell).value_or("a value") +
                    "' outside the rows and columns the working paper writes; a reviewer would read what no check "
                    "compares."));
        }
    }
    return {};
}

// The title band of a framed sheet as the page writes it: "Zelvik" and the sheet's title in B1 and
// C1, "Quarrow" and the run it states in B2 and C2 ("Run <run id> | Finalised <date>").
struct TitleBand {
    std::string title;
    std::string run;
};

std::expected<void, Refusal> check_band(const CellRange& range, const std::string& sheet, const TitleBand& band) {
    const std::pair<std::uint32_t, std::uint32_t> places[] = {{0, 1}, {0, 2}, {1, 1}, {1, 2}};
    const std::string* wanted[] = {nullptr, &band.title, nullptr, &band.run};
    static const std::string zelvik = "Zelvik", quarrow = "Quarrow";
    for (std::size_t k = 0; k < 4; ++k) {
        const auto [at_row, at_column] = places[k];
        const std::string& expected = wanted[k] ? *wanted[k] : (at_row == 0 ? zelvik : quarrow);
        std::optional<std::string> found;
        for (std::size_t i = 0; i < range.row_count(); ++i) {
            const CellRange::Row row = range.row(i);
            if (row.row > at_row) break;
            if (row.row != at_row) continue;
            for (const RangeCell& cell : row.cells) {
                if (cell.column == at_column) found = cell_to_text(range, &cell);
            }
        }
        if (found == std::optional<std::string>(expected)) continue;
        return std::unexpected(refusal(k == 3 ? MANIFEST_MISMATCH : STRUCTURE_INVALID,
                                       "Worksheet '" + sheet + "' row " + std::to_string(at_row + 1) + ", cell " +
                                           platform::cell_reference_text(at_row, at_column) + " states " +
                                           (found ? "'" + *found + "'" : std::string("nothing")) +
                                           " in its title band; the latest immutable run "
                                           "gives '" +
                                           expected + "'."));
    }
    return {};
}

// The band each framed sheet of the paper carries: a side's sheets state that side's run, the
// shared sheets the last side's.
std::optional<TitleBand> band_of(const std::string& sheet, const ExportEvidenceSet& evidence) {
    if (evidence.sides.empty()) return std::nullopt;
    const auto run_text = [](const ExportEvidence& e) {
        return "Run " + e.run_id + " | Finalised " + e.finalised_at.substr(0, 10);
    };
    for (const ExportSide& side : evidence.sides) {
        for (std::string_view base : BASE_SHEETS) {
            if (sheet == side.sheet_prefix + std::string(base))
                return TitleBand{base == MEMO ? std::string("Zelvik Quarrow \u2014 Selection Memo") : std::string(base),
                                 run_text(side.evidence)};
        }
    }
    for (std::string_view shared : SHARED_SHEETS) {
        if (sheet == shared) return TitleBand{std::string(shared), run_text(evidence.sides.back().evidence)};
    }
    return std::nullopt;
}

// Opens the bytes, checks the sheet list and reads every sheet once: its formulas are scanned and
// its values kept for the checks.
std::expected<ExportWorkbookSheets, Refusal> read_workbook(std::span<const std::uint8_t> bytes,
                                                           const ExportEvidenceSet& evidence) {
    // Every sheet is compared, so every sheet's values are kept.
    auto opened = [&]() -> std::expected<std::unique_ptr<platform::WorkbookReader>, platform::ReadError> {
        try {
            return platform::open_xlsx(bytes);
        } catch (const std::bad_alloc&) {
            return std::unexpected(
                platform::ReadError{platform::ReadError::Kind::out_of_memory, "the workbook needs too much memory"});
        }
    }();
    if (!opened) {
        return std::unexpected(
            refusal("AUDIT_EXPORT_XLSX_INVALID",
                    "The supplied bytes are not a readable XLSX workbook: " + opened.error().message()));
    }
    platform::WorkbookReader& reader = **opened;
    auto package = [&]() -> std::expected<platform::PackageContents, platform::ReadError> {
        try {
            return reader.package_contents();
        } catch (const std::bad_alloc&) {
            return std::unexpected(
                platform::ReadError{platform::ReadError::Kind::out_of_memory, "the workbook needs too much memory"});
        }
    }();
    if (!package) {
        return std::unexpected(
            refusal("AUDIT_EXPORT_XLSX_INVALID",
                    "The supplied bytes are not a readable XLSX workbook: " + package.error().message()));
    }
    ExportWorkbookSheets workbook;
    for (const platform::SheetInfo& info : reader.sheets()) workbook.names.push_back(info.name);
    // A chart sheet is a tab of its own, though it holds no cells.
    for (const std::string& other : package->other_sheets) workbook.names.push_back(other);
    const std::vector<std::string> expected = expected_sheet_names(evidence);
    if (workbook.names != expected) {
        return std::unexpected(refusal(
            STRUCTURE_INVALID,
            evidence.paired
                ? "The paired-run workbook must contain exactly these sheets in the approved order: " +
                      joined(expected, ", ") + "."
                : std::string("The workbook must contain exactly the eight required Quarrow sheets in the approved "
                              "order.")));
    }
    // The cells the reader reports: those shown in a look the writer does not give a value.
    const std::vector<std::uint8_t> foreign = foreign_looks(reader.cell_styles());
    workbook.values.resize(workbook.names.size());
    for (std::size_t i = 0; i < workbook.names.size(); ++i) {
        const std::string& sheet = workbook.names[i];
        auto read = [&]() -> std::expected<platform::SheetRanges, platform::ReadError> {
            try {
                // Every formula element is refused whatever its text, so the texts are not needed.
                platform::ReadLimits limits;
                limits.formulas = false;
                limits.layout = true;
                limits.report_styles = &foreign;
                return reader.read_sheet(i, limits);
            } catch (const std::bad_alloc&) {
                return std::unexpected(
                    platform::ReadError{platform::ReadError::Kind::out_of_memory, "the sheet needs too much memory"});
            }
        }();
        if (!read || read->formula_error) {
            const std::string reason = read ? read->formula_error->message() : read.error().message();
            return std::unexpected(
                refusal(STRUCTURE_INVALID, "Cannot inspect formulas in worksheet '" + sheet + "': " + reason));
        }
        if (auto checked = check_sheet_layout(reader.sheets()[i], *read); !checked)
            return std::unexpected(std::move(checked.error()));
        const std::optional<std::uint32_t> columns = frame_columns(sheet);
        const std::optional<WriterSheet> writer = writer_sheet(sheet);
        if (!writer)
            return std::unexpected(
                refusal(STRUCTURE_INVALID, "Cannot read " + sheet + ": the working paper writes no such sheet"));
        if (auto checked =
                check_sheet_forms(sheet, static_cast<std::uint32_t>(i), *read, reader.cell_styles(), *writer, *package);
            !checked)
            return std::unexpected(std::move(checked.error()));
        if (columns) {
            if (auto checked = check_frame(read->values, sheet, *columns); !checked)
                return std::unexpected(std::move(checked.error()));
        }
        workbook.values[i] = std::move(read->values);
    }
    // What no sheet names: the package's own parts and settings.
    if (auto checked = check_package_forms(*package); !checked) return std::unexpected(std::move(checked.error()));
    workbook.package = std::move(*package);
    return workbook;
}

std::optional<platform::Decimal> amount_of(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    return decimal_of(*text);
}

ExportSummaryRow summary_row(std::string type, std::string label, std::array<std::uint64_t, 5> items,
                             std::array<std::optional<platform::Decimal>, 5> amounts) {
    ExportSummaryRow row;
    row.type = std::move(type);
    row.label = std::move(label);
    row.amounts = std::move(amounts);
    for (std::size_t f = 0; f < 5; ++f) row.items[f] = items[f];
    return row;
}

std::string counted(std::uint64_t count, std::string_view one, std::string_view many) {
    return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

bool monetary_unit_run(const records::FinalisedSelectionSnapshot& snapshot) {
    return std::holds_alternative<records::SamplingMethod::MonetaryUnitSampling>(
        snapshot.sample_run.sampling_plan.method);
}

// A monetary-unit draw in plain words: the hits planned, those inside the population and the
// distinct items they fell on, and what a shortfall of hits means.
std::string monetary_unit_reading(std::uint64_t planned, std::uint64_t past_end, std::uint64_t items) {
    const std::uint64_t inside = planned > past_end ? planned - past_end : 0;
    const std::string shared = items < inside ? " (a large item can take several hits and is tested once)" : "";
    const std::string landed = "Monetary-unit sampling planned " + counted(planned, "hit", "hits") + "; " +
                               std::to_string(inside) + " fell inside the population, on " +
                               counted(items, "distinct item", "distinct items") + shared + ".";
    if (past_end == 0) return landed;
    const std::string size = past_end == 1 ? std::string("one hit short of the planned size")
                                           : std::to_string(past_end) + " hits short of the planned size";
    return landed + " The sample is " + size +
           ": the shortfall counts the hits that fell past the end of the population. That is a planned-size note, "
           "not a failed import.";
}

std::optional<std::string> stratum_notes(const records::FinalisedSelectionSnapshot& snapshot,
                                         const records::PaperStratumFigures& stratum) {
    std::vector<std::string> notes;
    const std::uint64_t not_drawn =
        stratum.member_count > stratum.selected_count ? stratum.member_count - stratum.selected_count : 0;
    if (not_drawn > 0) notes.push_back(counted(not_drawn, "item", "items") + " available but not drawn.");
    if (monetary_unit_run(snapshot)) {
        const auto& issues = snapshot.sample_run.issues;
        const auto nothing_left = std::find_if(issues.begin(), issues.end(), [](const records::SelectionIssue& i) {
            return i.code == records::SelectionIssueCode::no_residual_to_sample;
        });
        notes.push_back(nothing_left != issues.end() ? nothing_left->message
                                                     : monetary_unit_reading(stratum.requested_count, stratum.shortfall,
                                                                             stratum.selected_count));
    } else if (stratum.shortfall != 0) {
        notes.push_back("Requested-count shortfall: " + std::to_string(stratum.shortfall) + ".");
    }
    if (!stratum.member_amount) {
        notes.emplace_back(
            "Population and eligible amounts are left empty: the run does not record which units this stratum "
            "held, and they could not be found again from the finalised population.");
    }
    if (notes.empty()) return std::nullopt;
    return joined(notes, " ");
}

// The overall row's notes: the population's fingerprint and, when the excluded figure holds lines
// the population never held besides rows kept out, what it holds.
std::string overall_notes(const records::FinalisedSelectionSnapshot& snapshot,
                          const records::PaperSideFigures& figures) {
    std::string notes = "Population fingerprint " + snapshot.population->population_fingerprint +
                        ". Categories can overlap and must not be added together.";
    if (figures.outside_accounts.items + figures.other_side_lines.items + figures.no_movement.items == 0) return notes;
    const records::PopulationBridge& bridge = snapshot.population->bridge;
    std::vector<std::string> parts;
    if (bridge.structural_exclusions.row_count > 0)
        parts.push_back(counted(bridge.structural_exclusions.row_count, "structural row", "structural rows"));
    if (bridge.user_exclusions.row_count > 0)
        parts.push_back(counted(bridge.user_exclusions.row_count, "user-excluded row", "user-excluded rows"));
    if (figures.unassigned_row)
        parts.push_back(counted(figures.unassigned_count, "residual unit", "residual units") + " left out of the draw");
    if (figures.outside_accounts.items > 0)
        parts.push_back(counted(figures.outside_accounts.items, "line", "lines") + " of accounts outside the section");
    if (figures.other_side_lines.items > 0)
        parts.push_back(counted(figures.other_side_lines.items, "line", "lines") + " on the " +
                        figures.other_side.value_or("other") + " side");
    if (figures.no_movement.items > 0)
        parts.push_back(counted(figures.no_movement.items, "line", "lines") + " of no movement");
    std::string held;
    for (std::size_t k = 0; k < parts.size(); ++k) {
        held += (k == 0 ? "" : k + 1 == parts.size() ? " and " : ", ") + parts[k];
    }
    return notes + " Excluded items hold " + held + ".";
}

// The units the draw left out, on their own row: in no stratum, or of no exposure in a
// monetary-unit draw.
ExportSummaryRow unassigned_summary_row(const records::FinalisedSelectionSnapshot& snapshot,
                                        const records::PaperSideFigures& figures) {
    const platform::Decimal zero;
    const std::optional<platform::Decimal> amount = amount_of(figures.unassigned_amount);
    const bool monetary_unit = monetary_unit_run(snapshot);
    ExportSummaryRow row =
        summary_row("unassigned", monetary_unit ? "Residual units of no exposure" : "Residual units in no stratum",
                    {figures.unassigned_count, 0, figures.unassigned_count, 0, 0}, {amount, zero, amount, zero, zero});
    std::string notes = monetary_unit
                            ? "These residual units have an exposure of 0.00 and carry no monetary unit, so none "
                              "could fall on them and none could be drawn; the Exclusions and Blocked Rows sheet "
                              "lists each."
                            : "No stratum held these residual units, so none was a candidate for the draw; the "
                              "Exclusions and Blocked Rows sheet lists each.";
    if (!amount) {
        notes +=
            " Population and excluded amounts are left empty: the exposure of a unit could not be read from "
            "the finalised population.";
    }
    row.notes = std::move(notes);
    return row;
}

// A row of eligible lines the side's population does not hold: all of them excluded.
ExportSummaryRow set_aside_row(std::string type, std::string label, const records::PaperLineSet& lines,
                               std::string notes) {
    const platform::Decimal zero;
    const std::optional<platform::Decimal> amount = decimal_of(lines.amount);
    ExportSummaryRow row = summary_row(std::move(type), std::move(label), {lines.items, 0, lines.items, 0, 0},
                                       {amount, zero, amount, zero, zero});
    row.notes = std::move(notes);
    return row;
}

// The summary's rows as the figures give them: the overall row, the four selection categories,
// each stratum in the order of its bounds, the units the draw left out when they have a row, and
// the eligible lines the population does not hold, each kind on a row of its own.
std::vector<ExportSummaryRow> summary_rows_of(const records::FinalisedSelectionSnapshot& snapshot,
                                              const records::PaperSideFigures& figures) {
    const records::PaperOverallFigures& o = figures.overall;
    const platform::Decimal zero;
    std::vector<ExportSummaryRow> rows;
    rows.push_back(
        summary_row("overall", "Overall finalised population",
                    {o.population_items, o.eligible_items, o.excluded_items, o.blocked_items, o.selected_items},
                    {decimal_of(o.population_amount), decimal_of(o.eligible_amount), decimal_of(o.excluded_amount),
                     decimal_of(o.blocked_amount), decimal_of(o.selected_amount)}));
    rows.back().notes = overall_notes(snapshot, figures);
    const records::SelectionCoverage& coverage = snapshot.selection_preview.coverage;
    const std::uint64_t units = snapshot.population->units.size();
    const std::optional<platform::Decimal> eligible =
        decimal_of(snapshot.population->bridge.eligible_rows.absolute_monetary_value);
    for (const auto& [label, category] : readback::paper_categories(coverage)) {
        ExportSummaryRow row = summary_row("category", std::string(label), {units, units, 0, 0, category->unit_count},
                                           {eligible, eligible, zero, zero, decimal_of(category->absolute_value)});
        row.notes = "A unit may appear in more than one selection category.";
        rows.push_back(std::move(row));
    }
    for (const records::PaperStratumFigures& stratum : figures.strata) {
        const std::optional<platform::Decimal> members = amount_of(stratum.member_amount);
        rows.push_back(summary_row("stratum", stratum.name,
                                   {stratum.member_count, stratum.member_count, 0, 0, stratum.selected_count},
                                   {members, members, zero, zero, decimal_of(stratum.selected_amount)}));
        rows.back().notes = stratum_notes(snapshot, stratum);
    }
    if (figures.unassigned_row) rows.push_back(unassigned_summary_row(snapshot, figures));
    if (figures.outside_accounts.items > 0) {
        rows.push_back(set_aside_row(
            "outside_accounts", "Accounts outside the section", figures.outside_accounts,
            "These lines belong to accounts this section does not test, so its population does not hold them."));
    }
    if (figures.other_side_lines.items > 0) {
        const std::string other = figures.other_side.value_or("other");
        rows.push_back(set_aside_row(
            "other_side", "Lines on the " + other + " side", figures.other_side_lines,
            figures.paired ? "The " + other +
                                 " side's own sheets sample these lines; they are counted here so that every line of "
                                 "the section is accounted for."
                           : "These lines move the " + other +
                                 " side, which this run does not sample; they are counted here so that every line "
                                 "of the section is accounted for."));
    }
    if (figures.no_movement.items > 0) {
        rows.push_back(set_aside_row("no_movement", "Lines of no movement", figures.no_movement,
                                     "A line of 0.00 moves neither side, so neither side's population holds it; the "
                                     "Exclusions and Blocked Rows sheet lists each once."));
    }
    const std::string currency = paper_currency(*snapshot.population);
    for (ExportSummaryRow& row : rows) row.currency = currency;
    return rows;
}

// A line's amount as the paper states it: its movement, debit less credit, so that a debit reads
// as a debit on every sheet whichever sign the ledger's own column printed it with. A line without
// an amount states 0.
std::optional<platform::Decimal> line_amount(const records::NormalizedFields& normalized) {
    if (!normalized.amount) return platform::Decimal();
    const auto debit = decimal_of(normalized.amount->debit);
    const auto credit = decimal_of(normalized.amount->credit);
    if (!debit || !credit) return std::nullopt;
    const auto movement = debit->subtract(*credit);
    if (!movement) return std::nullopt;
    return *movement;
}

// One row per source line of each unit the draw left out; one bare row for a unit the population
// lacks. In a pair each row is marked with its side.
std::vector<ExportExclusionRow> left_out_rows_of(const records::FinalisedSelectionSnapshot& snapshot,
                                                 const records::PaperSideFigures& figures) {
    const std::string& file_name = snapshot.accepted_import->import_result.file_name;
    std::unordered_map<std::string_view, const records::PopulationLine*> lines;
    for (const records::PopulationUnit& unit : snapshot.population->units) {
        for (const records::PopulationLine& line : unit.underlying_lines)
            lines.emplace(line.identity.normalized_row_id, &line);
    }
    std::vector<ExportExclusionRow> rows;
    for (const records::PaperUnassignedUnit& unit : figures.unassigned_units) {
        std::string categories = humanise(unit.reason_code);
        if (figures.paired) categories += "; " + figures.side + " side";
        if (unit.source_rows.empty()) {
            rows.push_back({unit.unit_id, "excluded", unit.reason_code, unit.reason, amount_of(unit.amount),
                            std::nullopt, std::nullopt, categories, std::nullopt, std::nullopt});
            continue;
        }
        for (const records::SourceIdentity& identity : unit.source_rows) {
            const auto found = lines.find(identity.normalized_row_id);
            rows.push_back({unit.unit_id, "excluded", unit.reason_code, unit.reason,
                            found == lines.end() ? platform::Decimal() : line_amount(found->second->normalized),
                            identity.normalized_row_id, identity.original_row_number, categories, file_name,
                            identity.sheet_name});
        }
    }
    return rows;
}

// Why the import kept a row out, as the paper words it: its issues' codes and messages, the
// user's own reason for an exclusion, or its classification when it has neither.
ExportExclusionRow kept_out_row(const records::ImportedRow& row, const std::string& file_name) {
    using records::RowClassification;
    const std::string classification = humanise(records::wire_name(row.classification));
    std::string codes;
    std::string messages;
    for (const records::ImportIssue& issue : row.issues) {
        codes += (codes.empty() ? "" : "; ") + std::string(records::wire_name(issue.code));
        messages += (messages.empty() ? "" : "; ") + issue.message;
    }
    std::string reason = row.user_exclusion_decision ? row.user_exclusion_decision->reason
                         : row.issues.empty()        ? classification
                                                     : messages;
    return {row.identity.normalized_row_id,
            row.classification == RowClassification::blocked ? "blocked" : "excluded",
            row.issues.empty() ? classification : codes,
            std::move(reason),
            line_amount(row.normalized),
            row.identity.normalized_row_id,
            row.identity.original_row_number,
            classification,
            file_name,
            row.identity.sheet_name};
}

// The import's rows kept out of the population, in import order.
std::vector<ExportExclusionRow> kept_out_rows_of(const records::FinalisedSelectionSnapshot& snapshot) {
    using records::RowClassification;
    std::vector<ExportExclusionRow> rows;
    for (const records::ImportedRow& row : snapshot.accepted_import->import_result.rows) {
        if (row.classification != RowClassification::blocked &&
            row.classification != RowClassification::structural_excluded &&
            row.classification != RowClassification::user_excluded) {
            continue;
        }
        rows.push_back(kept_out_row(row, snapshot.accepted_import->import_result.file_name));
    }
    return rows;
}

// The lines of no movement the figures name, each once, with its own reason.
std::vector<ExportExclusionRow> no_movement_rows_of(const records::FinalisedSelectionSnapshot& snapshot,
                                                    const records::PaperSideFigures& figures) {
    const std::string& file_name = snapshot.accepted_import->import_result.file_name;
    std::vector<ExportExclusionRow> rows;
    for (const records::PaperNeitherSideLine& line : figures.no_movement_rows) {
        const records::SourceIdentity& identity = line.source;
        rows.push_back({identity.normalized_row_id, "excluded", line.reason_code, line.reason, decimal_of(line.amount),
                        identity.normalized_row_id, identity.original_row_number, humanise(line.reason_code), file_name,
                        identity.sheet_name});
    }
    return rows;
}

// The time the memo states the paper was generated, in whole seconds; none when it states none.
std::optional<std::int64_t> generated_at(const SheetView& memo) {
    for (const CellRange::Row& row : memo.data_rows()) {
        if (memo.text(row, COL_B) != std::optional<std::string>("Generated at")) continue;
        const std::optional<std::int64_t> millis = cell_instant_millis(memo.range(), memo.cell(row, COL_C));
        if (!millis) return std::nullopt;
        return *millis >= 0 ? *millis / 1000 : -((-*millis + 999) / 1000);
    }
    return std::nullopt;
}

// The properties the writer gives the paper of the latest run, or of the pair's first side.
DocumentProperties properties_of(const records::AuditProject& project) {
    const records::FinalisedSelectionSnapshot& last = project.finalised_snapshots.back();
    const records::FinalisedSelectionSnapshot* first = &last;
    if (last.pair_id) {
        for (const records::FinalisedSelectionSnapshot& snapshot : project.finalised_snapshots) {
            if (snapshot.pair_id == last.pair_id) {
                first = &snapshot;
                break;
            }
        }
    }
    const std::string project_name = first->project_details.account_or_cycle + " selection";
    DocumentProperties properties;
    properties.company = first->engagement.details.entity_name;
    if (last.pair_id) {
        properties.title = project_name + " \u2014 Audit selection working paper (paired)";
        properties.subject = "Paired audit sample " + *last.pair_id;
        properties.description = "Formula-free Quarrow working paper: debit and credit populations side by side.";
    } else {
        properties.title = project_name + " \u2014 Audit selection working paper";
        properties.subject = "Finalised audit sample " + last.sample_run.run_id;
        properties.description = "Formula-free Quarrow working paper with source-row traceability.";
    }
    return properties;
}

}  // namespace

std::expected<ExportEvidence, Refusal> evidence_of_snapshot(const records::AuditProject& project,
                                                            const records::FinalisedSelectionSnapshot& snapshot) {
    const records::SampleRun& run = snapshot.sample_run;
    ExportEvidence evidence;
    evidence.project_id = project.project_id;
    evidence.run_id = run.run_id;
    evidence.finalised_at = run.finalised_at;
    evidence.snapshot_fingerprint = snapshot.snapshot_fingerprint;
    evidence.record_fingerprint = run.record_fingerprint;
    evidence.selection_fingerprint = snapshot.selection_preview.selection_fingerprint;
    evidence.population_fingerprint = snapshot.population->population_fingerprint;
    evidence.mapping_fingerprint = snapshot.accepted_import->import_result.mapping_fingerprint;
    evidence.workbook_hash = snapshot.accepted_import->import_result.workbook_fingerprint;

    const std::string& file_name = snapshot.accepted_import->import_result.file_name;
    std::unordered_map<std::string_view, const records::PopulationUnit*> units;
    units.reserve(snapshot.population->units.size());
    for (const records::PopulationUnit& unit : snapshot.population->units) units.emplace(unit.unit_id, &unit);

    evidence.selected_items.reserve(run.selected_units.size());
    for (const records::SelectedUnit& selected : run.selected_units) {
        const auto found = units.find(selected.unit_id);
        if (found == units.end())
            return std::unexpected(evidence_invalid(selected.unit_id, "is absent from the frozen population."));
        const records::PopulationUnit& unit = *found->second;
        if (unit.underlying_lines.empty())
            return std::unexpected(evidence_invalid(selected.unit_id, "has no underlying source line."));
        std::string item_id = run.run_id + "-" + selected.unit_id;
        const records::SourceIdentity& first = unit.underlying_lines.front().identity;
        for (const records::PopulationLine& line : unit.underlying_lines) {
            evidence.underlying_lines.push_back(ExportUnderlyingLine{
                item_id, selected.unit_id, line.identity.normalized_row_id, line_amount(line.normalized),
                line.identity.original_row_number, file_name, line.identity.sheet_name});
        }
        evidence.selected_items.push_back(
            ExportSelectedItem{std::move(item_id), selected.unit_id, decimal_of(selected.absolute_exposure),
                               first.normalized_row_id, first.original_row_number, file_name, first.sheet_name});
    }
    const records::PaperSideFigures figures = side_figures(snapshot);
    evidence.summary_rows = summary_rows_of(snapshot, figures);
    evidence.left_out_rows = left_out_rows_of(snapshot, figures);
    evidence.no_movement_rows = no_movement_rows_of(snapshot, figures);
    evidence.memo_fields = memo_fields_of(snapshot, figures);
    evidence.item_rows = item_rows_of(snapshot);
    evidence.item_lines = item_lines_of(snapshot);
    evidence.risk_match_rows = risk_match_rows_of(snapshot);
    return evidence;
}

std::expected<ExportEvidenceSet, Refusal> build_export_evidence(const records::AuditProject& project) {
    if (project.finalised_snapshots.empty()) {
        return std::unexpected(refusal("AUDIT_EXPORT_REQUIRES_FINALISED_SELECTION",
                                       "Finalise a selection before exporting its working paper."));
    }
    const records::FinalisedSelectionSnapshot& last = project.finalised_snapshots.back();
    ExportEvidenceSet set;
    set.paired = last.pair_id.has_value();
    for (const records::FinalisedSelectionSnapshot& snapshot : project.finalised_snapshots) {
        if (set.paired ? snapshot.pair_id != last.pair_id : &snapshot != &last) continue;
        auto evidence = evidence_of_snapshot(project, snapshot);
        if (!evidence) return std::unexpected(std::move(evidence.error()));
        set.sides.push_back(ExportSide{set.paired ? side_prefix(snapshot) : std::string(), std::move(*evidence)});
    }
    set.kept_out_rows = kept_out_rows_of(last);
    // Both sides of a pair hold the same lines of no movement; the paper lists them once, as the
    // last side states them.
    if (!set.sides.empty()) {
        std::vector<ExportExclusionRow>& none = set.sides.back().evidence.no_movement_rows;
        set.kept_out_rows.insert(set.kept_out_rows.end(), none.begin(), none.end());
    }
    set.skipped_sides = skipped_sides(project);
    if (set.paired) set.overview = overview_of(project);
    set.mapping_rows = mapping_rows_of(last);
    set.audit_trail_rows = audit_trail_rows_of(project, last);
    set.properties = properties_of(project);
    return set;
}

const platform::CellRange* ExportWorkbookSheets::find(std::string_view name) const {
    for (std::size_t i = 0; i < names.size() && i < values.size(); ++i) {
        if (names[i] == name && values[i]) return &*values[i];
    }
    return nullptr;
}

std::expected<void, Refusal> verify_export_workbook(std::span<const std::uint8_t> bytes,
                                                    const ExportEvidenceSet& evidence) {
    auto workbook = read_workbook(bytes, evidence);
    if (!workbook) return std::unexpected(std::move(workbook.error()));
    for (const ExportSide& side : evidence.sides) {
        if (auto checked = verify_export_workbook_sheets(*workbook, side.sheet_prefix, side.evidence); !checked)
            return checked;
    }
    if (evidence.paired) {
        const std::string overview(PAIRED_OVERVIEW);
        auto range = open_sheet(*workbook, overview);
        if (!range) return std::unexpected(std::move(range.error()));
        if (auto checked = check_skipped_sides(SheetView(**range), overview, evidence); !checked) return checked;
        if (auto checked = check_overview(**range, overview, evidence.overview); !checked) return checked;
    }
    if (auto checked = check_sheet_headings(*workbook, std::string(MAPPING_ISSUES), MAPPING_ISSUES_HEADINGS); !checked)
        return checked;
    if (auto checked = check_rows_of(*workbook, std::string(MAPPING_ISSUES), "AUDIT_EXPORT_MAPPING_ISSUES_MISMATCH",
                                     MAPPING_ISSUES_HEADINGS, evidence.mapping_rows, "findings");
        !checked) {
        return checked;
    }
    const std::string exclusions(EXCLUSIONS);
    auto exclusions_range = open_sheet(*workbook, exclusions);
    if (!exclusions_range) return std::unexpected(std::move(exclusions_range.error()));
    if (auto checked = check_exclusions(SheetView(**exclusions_range), exclusions, evidence); !checked) return checked;
    if (auto checked = check_sheet_headings(*workbook, std::string(AUDIT_TRAIL), AUDIT_TRAIL_HEADINGS); !checked)
        return checked;
    if (auto checked = check_rows_of(*workbook, std::string(AUDIT_TRAIL), "AUDIT_EXPORT_AUDIT_TRAIL_MISMATCH",
                                     AUDIT_TRAIL_HEADINGS, evidence.audit_trail_rows, "events");
        !checked) {
        return checked;
    }
    // Then the run each sheet's title band states.
    for (const std::string& sheet : workbook->names) {
        const std::optional<TitleBand> band = band_of(sheet, evidence);
        const CellRange* range = workbook->find(sheet);
        if (!band || range == nullptr) continue;
        if (auto checked = check_band(*range, sheet, *band); !checked) return checked;
    }
    // Last, the document's properties: the run's, generated when the first memo says.
    DocumentProperties properties = evidence.properties;
    if (!evidence.sides.empty()) {
        if (const CellRange* memo = workbook->find(evidence.sides.front().sheet_prefix + std::string(MEMO)))
            properties.created_unix_seconds = generated_at(SheetView(*memo));
    }
    return check_document_properties(workbook->package, properties);
}

std::expected<void, Refusal> check_working_paper(const records::AuditProject& project,
                                                 std::span<const std::uint8_t> bytes) {
    auto evidence = build_export_evidence(project);
    if (!evidence) return std::unexpected(std::move(evidence.error()));
    return verify_export_workbook(bytes, *evidence);
}

std::expected<void, Refusal> verify_export_workbook_sheets(const ExportWorkbookSheets& workbook,
                                                           std::string_view prefix, const ExportEvidence& evidence) {
    const std::string memo = std::string(prefix) + std::string(MEMO);
    auto memo_range = open_sheet(workbook, memo);
    if (!memo_range) return std::unexpected(std::move(memo_range.error()));
    if (auto checked = check_memo(SheetView(**memo_range), memo, evidence); !checked) return checked;

    const std::string summary = std::string(prefix) + std::string(POPULATION_SUMMARY);
    auto summary_range = open_sheet(workbook, summary);
    if (!summary_range) return std::unexpected(std::move(summary_range.error()));
    if (auto checked = check_population_summary(SheetView(**summary_range), summary, evidence); !checked)
        return checked;

    const std::string items = std::string(prefix) + std::string(SELECTED_ITEMS);
    auto items_range = open_sheet(workbook, items);
    if (!items_range) return std::unexpected(std::move(items_range.error()));
    if (auto checked = check_selected_items(SheetView(**items_range), items, evidence); !checked) return checked;

    const std::string lines = std::string(prefix) + std::string(UNDERLYING_LINES);
    auto lines_range = open_sheet(workbook, lines);
    if (!lines_range) return std::unexpected(std::move(lines_range.error()));
    if (auto checked = check_underlying_lines(SheetView(**lines_range), lines, evidence); !checked) return checked;

    const std::string risk = std::string(prefix) + std::string(RISK_RULES);
    if (auto checked = check_sheet_headings(workbook, risk, RISK_RULES_HEADINGS); !checked) return checked;
    return check_rows_of(workbook, risk, "AUDIT_EXPORT_RISK_RULES_MISMATCH", RISK_RULES_HEADINGS,
                         evidence.risk_match_rows, "rule matches");
}

std::optional<StatedRuns> working_paper_runs(std::span<const std::uint8_t> bytes) {
    try {
        auto opened = platform::open_xlsx(bytes);
        if (!opened) return std::nullopt;
        platform::WorkbookReader& reader = **opened;
        StatedRuns stated;
        const std::vector<platform::SheetInfo>& sheets = reader.sheets();
        for (std::size_t i = 0; i < sheets.size(); ++i) {
            const std::string& name = sheets[i].name;
            const bool overview = name == PAIRED_OVERVIEW;
            // The single run's memo, or a side's under its prefix.
            const bool memo = name == MEMO || (name.size() > MEMO.size() && name.ends_with(" \u2014 Selection Memo"));
            if (!overview && !memo) continue;
            auto range = reader.value_range(i);
            if (!range) return std::nullopt;
            const SheetView view(*range);
            if (overview) {
                for (std::size_t r = 0; r < range->row_count(); ++r) {
                    const CellRange::Row row = range->row(r);
                    if (view.text(row, COL_A) == std::optional<std::string>("Paired selection run"))
                        stated.pair_id = view.text(row, COL_B);
                }
                continue;
            }
            std::optional<std::string> run_id;
            std::optional<std::string> fingerprint;
            for (const CellRange::Row& row : view.data_rows()) {
                const std::optional<std::string> label = view.text(row, COL_B);
                if (label == std::optional<std::string>("Run ID")) run_id = view.text(row, COL_C);
                if (label == std::optional<std::string>("Finalised snapshot fingerprint"))
                    fingerprint = view.text(row, COL_C);
            }
            if (!run_id || !fingerprint) return std::nullopt;
            stated.runs.push_back({std::move(*run_id), std::move(*fingerprint)});
        }
        if (stated.runs.empty()) return std::nullopt;
        return stated;
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

std::optional<std::string> cell_to_text(const CellRange& range, const RangeCell* cell) {
    if (cell == nullptr) return std::nullopt;
    switch (cell->type) {
        case ValueType::integer:
            return std::to_string(range.integer(*cell));
        case ValueType::number: {
            const double value = range.number(*cell);
            if (!std::isfinite(value)) return std::nullopt;
            // Negative zero is whole: its digits are "0".
            if (value == 0) return std::string("0");
            return platform::shortest_positional(value);
        }
        case ValueType::text:
            return std::string(range.text(*cell));
        case ValueType::boolean:
            return std::string(range.boolean(*cell) ? "true" : "false");
        default:
            return std::nullopt;
    }
}

std::optional<std::uint64_t> cell_to_unsigned(const CellRange& range, const RangeCell* cell) {
    if (cell == nullptr) return std::nullopt;
    switch (cell->type) {
        case ValueType::integer: {
            const std::int64_t value = range.integer(*cell);
            if (value < 0) return std::nullopt;
            return static_cast<std::uint64_t>(value);
        }
        case ValueType::number: {
            const double value = range.number(*cell);
            // 2^64 itself is the first double beyond the range.
            if (!(value >= 0) || value >= 18446744073709551616.0 || std::floor(value) != value) return std::nullopt;
            return static_cast<std::uint64_t>(value);
        }
        case ValueType::text: {
            std::string_view text = platform::trim_white_space(range.text(*cell));
            if (text.starts_with('+')) text.remove_prefix(1);
            if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
                return std::nullopt;
            std::uint64_t value = 0;
            const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
            if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
            return value;
        }
        default:
            return std::nullopt;
    }
}

std::optional<platform::Decimal> cell_to_decimal(const CellRange& range, const RangeCell* cell) {
    const std::optional<std::string> text = cell_to_text(range, cell);
    if (!text) return std::nullopt;
    return decimal_of(platform::trim_white_space(*text));
}

}  // namespace quarrow::paper
