#pragma once
// Reading a working paper's sheet back: a sheet's used range seen from its first row and column,
// and the refusals that name the sheet, the row and the figure a paper misstates.
#include <algorithm>
#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "paper/refusal.h"
#include "platform/decimal.h"
#include "platform/workbook/workbook_reader.h"
#include "records/population_records.h"
#include "records/selection_records.h"

namespace quarrow::paper::readback {

using platform::CellRange;
using platform::RangeCell;
using platform::ValueType;

// The selection categories as a paper names them, in its order: the memo and the population
// summary each state every one.
inline std::array<std::pair<std::string_view, const records::CategoryCoverage*>, 4> paper_categories(
    const records::SelectionCoverage& coverage) {
    return {{{"Individually significant", &coverage.individually_significant},
             {"Risk-targeted", &coverage.risk_targeted},
             {"Representative", &coverage.representative_selected},
             {"Manual additions", &coverage.manual_additions}}};
}

// The paper's currency: the first its population's lines name, else the source's own.
std::string paper_currency(const records::PopulationResult& population);

std::optional<std::string> cell_text(const CellRange& range, const RangeCell* cell);
std::optional<std::uint64_t> cell_unsigned(const CellRange& range, const RangeCell* cell);
std::optional<platform::Decimal> cell_decimal(const CellRange& range, const RangeCell* cell);

// A sheet's used range seen from its first row and column.
class SheetView {
public:
    explicit SheetView(const CellRange& range) : range_(range) {}

    const CellRange& range() const { return range_; }
    // Rows counted from the range's first row: 1 is its first row.
    std::size_t row_span() const { return range_.empty() ? 0 : range_.last_row() - range_.first_row() + 1; }
    // The cell at a 0-based column of the range within a stored row, or none.
    const RangeCell* cell(const CellRange::Row& row, std::uint32_t column) const {
        const std::uint64_t wanted = std::uint64_t{range_.first_column()} + column;
        const auto found = std::lower_bound(row.cells.begin(), row.cells.end(), wanted,
                                            [](const RangeCell& c, std::uint64_t col) { return c.column < col; });
        if (found == row.cells.end() || found->column != wanted) return nullptr;
        return &*found;
    }
    // The stored row at the range's row four, if any.
    std::optional<CellRange::Row> heading_row() const {
        const std::uint32_t wanted = range_.first_row() + 3;
        for (std::size_t i = 0; i < range_.row_count(); ++i) {
            const CellRange::Row row = range_.row(i);
            if (row.row == wanted) return row;
            if (row.row > wanted) break;
        }
        return std::nullopt;
    }
    // The rows after the first four that hold at least one value, in order.
    std::vector<CellRange::Row> data_rows() const {
        std::vector<CellRange::Row> rows;
        if (range_.empty()) return rows;
        const std::uint32_t after = range_.first_row() + 3;
        for (std::size_t i = 0; i < range_.row_count(); ++i) {
            const CellRange::Row row = range_.row(i);
            if (row.row <= after) continue;
            const bool any = std::any_of(row.cells.begin(), row.cells.end(),
                                         [](const RangeCell& c) { return c.type != ValueType::empty; });
            if (any) rows.push_back(row);
        }
        return rows;
    }
    std::optional<std::string> text(const CellRange::Row& row, std::uint32_t column) const {
        return cell_text(range_, cell(row, column));
    }
    std::optional<std::uint64_t> whole(const CellRange::Row& row, std::uint32_t column) const {
        return cell_unsigned(range_, cell(row, column));
    }
    std::optional<platform::Decimal> decimal(const CellRange::Row& row, std::uint32_t column) const {
        return cell_decimal(range_, cell(row, column));
    }

private:
    const CellRange& range_;
};

// How a cell reads in a refusal: its text, or "nothing" for an empty cell.
std::string stated(const SheetView& view, const CellRange::Row& row, std::uint32_t column);
std::string expected_text(const std::optional<platform::Decimal>& amount);

// A refusal naming the sheet, the spreadsheet row, what the row is and the figure at fault.
Refusal figure_mismatch(std::string_view code, const std::string& sheet, const CellRange::Row& row,
                        std::string_view what, std::string_view figure, const std::string& found,
                        const std::string& expected);
Refusal row_count_mismatch(std::string_view code, const std::string& sheet, std::string_view what, std::size_t found,
                           std::size_t expected);

// A text as the page writes it into a cell: one that a spreadsheet would take for a formula gets an
// apostrophe in front.
std::string formula_inert(const std::string& text);

// Whether the cell reads exactly `expected` or its formula-inert form (none: the cell is empty or
// holds an empty text). A text cell is compared where it lies, without a copy.
bool states_text(const SheetView& view, const CellRange::Row& row, std::uint32_t column,
                 const std::optional<std::string>& expected);

// A text cell that must read exactly `expected`, or its formula-inert form (none: the cell must be empty).
std::expected<void, Refusal> check_text(const SheetView& view, const std::string& sheet, const CellRange::Row& row,
                                        std::uint32_t column, const std::optional<std::string>& expected,
                                        std::string_view code, std::string_view what, std::string_view figure);

// An amount cell compared by value (none: the cell must be empty).
std::expected<void, Refusal> check_amount(const SheetView& view, const std::string& sheet, const CellRange::Row& row,
                                          std::uint32_t column, const std::optional<platform::Decimal>& expected,
                                          std::string_view code, std::string_view what, std::string_view figure);

// Row four must hold `headings` in order (cells after them are not looked at).
template <std::size_t N>
std::expected<void, Refusal> check_headings(const SheetView& view, const std::string& sheet,
                                            const std::array<std::string_view, N>& headings) {
    if (view.row_span() < 4) {
        return std::unexpected(refusal("AUDIT_EXPORT_WORKBOOK_STRUCTURE_INVALID",
                                       "Worksheet '" + sheet + "' has no row-four heading contract."));
    }
    const auto row = view.heading_row();
    for (std::uint32_t column = 0; column < N; ++column) {
        const std::optional<std::string> text = row ? view.text(*row, column) : std::nullopt;
        if (text.value_or(std::string()) != headings[column]) {
            return std::unexpected(
                refusal("AUDIT_EXPORT_WORKBOOK_STRUCTURE_INVALID",
                        "Worksheet '" + sheet + "' headings do not match the Quarrow export contract."));
        }
    }
    return {};
}

// Texts in order with `separator` between them, as the paper writes a list into one cell.
std::string joined(const std::vector<std::string>& items, std::string_view separator);

// "individually_significant" reads "Individually significant", as the page shows a code.
std::string humanise(std::string_view code);

}  // namespace quarrow::paper::readback
