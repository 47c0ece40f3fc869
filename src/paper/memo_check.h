#pragma once
// The memo rows a finalised run determines, and the read-back of a paper's memo against them: its
// headings, the project and period it names, how the sample was drawn (method, requested sizes,
// seed, algorithm, the monetary-unit derivation or why there is none), when it was finalised,
// materiality, the category counts and values and the reconciliation of the selected rows.
#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "paper/refusal.h"
#include "paper/sheet_view.h"
#include "platform/workbook/workbook_reader.h"
#include "records/paper_figures_records.h"
#include "records/project_records.h"

namespace quarrow::paper {

inline constexpr std::array<std::string_view, 4> MEMO_HEADINGS = {"Area", "Field", "Authoritative value",
                                                                  "Review note"};

// How a cell of a paper states a figure.
enum class CellStatement : std::uint8_t {
    text,     // the text, or its formula-inert form; none: the cell is empty
    whole,    // an unsigned whole number
    amount,   // a decimal compared by value; none: the cell is empty
    instant,  // a date-time cell at the RFC 3339 instant, to the millisecond
    date,     // a date cell on the ISO date
    absent,   // (memo) no row of the memo has this Field
};

// Whether the cell states the value (none: an empty cell) in the way `kind` reads it; how a cell
// reads in a refusal (a date-time as its instant).
bool cell_states(const readback::SheetView& view, const platform::CellRange::Row& row, std::uint32_t column,
                 CellStatement kind, const std::optional<std::string>& value);
std::string stated_cell(const readback::SheetView& view, const platform::CellRange::Row& row, std::uint32_t column);

// The cell must state the value as `kind` reads it; else refused with `code`, naming the sheet, the
// row as `what`, the figure and both readings.
std::expected<void, Refusal> check_cell(const readback::SheetView& view, const std::string& sheet,
                                        const platform::CellRange::Row& row, std::uint32_t column, CellStatement kind,
                                        const std::optional<std::string>& value, std::string_view code,
                                        std::string_view what, std::string_view figure);

// One memo row the run determines, found by its Field text (column B; the later row wins).
struct ExportMemoField {
    std::string label;
    CellStatement kind = CellStatement::text;
    std::optional<std::string> value;
    bool in_note = false;  // the figure stands in the Review note rather than the value column
};

// The method's name as the paper writes it: a plan neither stratified nor random is monetary-unit.
std::string selection_method_name(const records::SamplingPlan& plan);

// The memo's rows of one finalised run, in the memo's order.
std::vector<ExportMemoField> memo_fields_of(const records::FinalisedSelectionSnapshot& snapshot,
                                            const records::PaperSideFigures& figures);

// The memo's labelled rows by their Field text (column B), read once: each label's rows in sheet
// order. Only a label the run lists more than once (two strata of one name in a run finalised
// before names had to differ) has more than one row.
using MemoRows = std::unordered_map<std::string, std::vector<platform::CellRange::Row>>;

// The memo's headings, then its labelled rows against the rows the run lists (`listed`, the
// manifest's labels and the others the run determines, with `fields`): a label stated more often
// than the run lists it, or one the run does not list, is refused with AUDIT_EXPORT_MANIFEST_MISMATCH
// naming the label and its rows. A reviewer reads the first row of a label and a check the last;
// only a memo that states each once lets both read the same figure.
std::expected<MemoRows, Refusal> read_memo_rows(const readback::SheetView& view, const std::string& sheet,
                                                std::span<const std::string_view> listed,
                                                const std::vector<ExportMemoField>& fields);

// Each field in order; the first difference is refused with AUDIT_EXPORT_MANIFEST_MISMATCH naming
// the sheet, the row and the figure. The k-th field of a label is read from the label's k-th row,
// and a figure in the Review note from the row of the field before it, so each of two strata of
// one name is compared with its own row.
std::expected<void, Refusal> check_memo_fields(const readback::SheetView& view, const std::string& sheet,
                                               const MemoRows& rows, const std::vector<ExportMemoField>& fields);

// A date-time cell's instant in milliseconds since 1970, as a spreadsheet serial states it.
std::optional<std::int64_t> cell_instant_millis(const platform::CellRange& range, const platform::RangeCell* cell);

}  // namespace quarrow::paper
