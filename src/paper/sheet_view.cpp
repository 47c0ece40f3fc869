#include "paper/sheet_view.h"

#include <algorithm>

#include "paper/workbook_check.h"
#include "project/project_finalisation.h"

namespace quarrow::paper::readback {

std::optional<std::string> cell_text(const CellRange& range, const RangeCell* cell) {
    return cell_to_text(range, cell);
}
std::optional<std::uint64_t> cell_unsigned(const CellRange& range, const RangeCell* cell) {
    return cell_to_unsigned(range, cell);
}
std::optional<platform::Decimal> cell_decimal(const CellRange& range, const RangeCell* cell) {
    return cell_to_decimal(range, cell);
}

std::string stated(const SheetView& view, const CellRange::Row& row, std::uint32_t column) {
    return view.text(row, column).value_or("nothing");
}

std::string expected_text(const std::optional<platform::Decimal>& amount) {
    return amount ? amount->to_string() : std::string("nothing");
}

Refusal figure_mismatch(std::string_view code, const std::string& sheet, const CellRange::Row& row,
                        std::string_view what, std::string_view figure, const std::string& found,
                        const std::string& expected) {
    return refusal(code, sheet + " row " + std::to_string(row.row + 1) + " (" + std::string(what) + "), " +
                             std::string(figure) + ": the paper states " + found + "; the latest immutable run gives " +
                             expected + ".");
}

Refusal row_count_mismatch(std::string_view code, const std::string& sheet, std::string_view what, std::size_t found,
                           std::size_t expected) {
    return refusal(code, sheet + " lists " + std::to_string(found) + " " + std::string(what) +
                             "; the latest immutable run gives " + std::to_string(expected) + ".");
}

std::string formula_inert(const std::string& text) { return project::reads_as_formula(text) ? "'" + text : text; }

bool states_text(const SheetView& view, const CellRange::Row& row, std::uint32_t column,
                 const std::optional<std::string>& expected) {
    const RangeCell* cell = view.cell(row, column);
    if (cell != nullptr && cell->type == ValueType::text) {
        const std::string_view found = view.range().text(*cell);
        if (!expected) return found.empty();
        if (found == *expected) return true;
        return found.size() == expected->size() + 1 && found.front() == '\'' && found.substr(1) == *expected &&
               project::reads_as_formula(*expected);
    }
    const std::optional<std::string> found = cell_text(view.range(), cell);
    if (!expected) return !found || found->empty();
    return found == expected || found == formula_inert(*expected);
}

std::expected<void, Refusal> check_text(const SheetView& view, const std::string& sheet, const CellRange::Row& row,
                                        std::uint32_t column, const std::optional<std::string>& expected,
                                        std::string_view code, std::string_view what, std::string_view figure) {
    if (states_text(view, row, column, expected)) return {};
    return std::unexpected(figure_mismatch(code, sheet, row, what, figure, stated(view, row, column),
                                           expected ? *expected : std::string("nothing")));
}

std::expected<void, Refusal> check_amount(const SheetView& view, const std::string& sheet, const CellRange::Row& row,
                                          std::uint32_t column, const std::optional<platform::Decimal>& expected,
                                          std::string_view code, std::string_view what, std::string_view figure) {
    const std::optional<platform::Decimal> found = view.decimal(row, column);
    const std::optional<std::string> text = view.text(row, column);
    const bool empty = !text || text->empty();
    if (expected ? (found && *found == *expected) : empty) return {};
    return std::unexpected(
        figure_mismatch(code, sheet, row, what, figure, stated(view, row, column), expected_text(expected)));
}

std::string paper_currency(const records::PopulationResult& population) {
    for (const records::PopulationUnit& unit : population.units) {
        for (const records::PopulationLine& line : unit.underlying_lines) {
            if (line.normalized.currency && !line.normalized.currency->empty()) return *line.normalized.currency;
        }
    }
    return "Source currency";
}

std::string joined(const std::vector<std::string>& items, std::string_view separator) {
    std::string out;
    for (const std::string& item : items) {
        if (!out.empty()) out += separator;
        out += item;
    }
    return out;
}

std::string humanise(std::string_view code) {
    std::string text(code);
    std::replace(text.begin(), text.end(), '_', ' ');
    if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') text[0] = static_cast<char>(text[0] - 'a' + 'A');
    return text;
}

}  // namespace quarrow::paper::readback
