/*
 * Builds the compact cell ranges of a sheet and reads them back. The add_ methods of the builder
 * pass each cell through admit(), which widens the bounds and applies the read limits, and then
 * push(), which appends it and notes whether positions still ascend. finish() sorts and removes
 * duplicates only if they did not, then hands over the range with its text arena. The accessors of
 * CellRange interpret a cell's payload without checking its type, so callers look at the type
 * first.
 */
#include "platform/workbook/workbook_reader.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <numeric>

namespace quarrow::platform {

// The match is exact and case-sensitive: "#n/a" gives `other`.
ErrorValue error_value_from_text(std::string_view text) {
    if (text == "#DIV/0!") return ErrorValue::div0;
    if (text == "#N/A") return ErrorValue::na;
    if (text == "#NAME?") return ErrorValue::name;
    if (text == "#NULL!") return ErrorValue::null;
    if (text == "#NUM!") return ErrorValue::num;
    if (text == "#REF!") return ErrorValue::ref;
    if (text == "#VALUE!") return ErrorValue::value;
    if (text == "#GETTING_DATA" || text == "#DATA!") return ErrorValue::getting_data;
    return ErrorValue::other;
}

// A row entry stores only where its cells begin; they end where the next row begins, or at the
// last cell. With entries starting at 0 and 3 and five cells, row(0) holds cells 0 to 2 and row(1)
// cells 3 and 4. The index must be below row_count().
CellRange::Row CellRange::row(std::size_t i) const {
    const std::uint64_t first = rows_[i].first;
    const std::uint64_t last = i + 1 < rows_.size() ? rows_[i + 1].first : cells_.size();
    return {rows_[i].row, std::span<const RangeCell>(cells_.data() + first, last - first)};
}

std::string_view CellRange::text(const RangeCell& cell) const {
    const TextBuffer* arena = (cell.flags & RangeCell::kSharedText) != 0 ? shared_text_.get() : own_text_.get();
    // A missing arena or a span outside it gives an empty view. Comparing the length with the
    // space left, instead of adding offset and length, cannot overflow.
    if (arena == nullptr || cell.payload > arena->size() || cell.length > arena->size() - cell.payload) return {};
    return std::string_view(*arena).substr(cell.payload, cell.length);
}

double CellRange::number(const RangeCell& cell) const { return std::bit_cast<double>(cell.payload); }

std::int64_t CellRange::integer(const RangeCell& cell) const { return std::bit_cast<std::int64_t>(cell.payload); }

CellRangeBuilder::CellRangeBuilder(const ReadLimits& limits, std::shared_ptr<const TextBuffer> shared_text)
    : limits_(limits) {
    range_.shared_text_ = std::move(shared_text);
}

// Tracks the bounds and decides whether the cell is stored.
bool CellRangeBuilder::admit(std::uint32_t row, std::uint32_t column, bool has_value) {
    // The bounds grow before any limit is applied, so that they also cover cells that are then
    // left out.
    if (has_value) {
        if (!any_value_) {
            any_value_ = true;
            min_row_ = max_row_ = row;
            min_column_ = max_column_ = column;
        } else {
            min_row_ = std::min(min_row_, row);
            max_row_ = std::max(max_row_, row);
            min_column_ = std::min(min_column_, column);
            max_column_ = std::max(max_column_, column);
        }
    }
    // Compared with the furthest position stored, not the latest: after rows 5 and 3, row 4 still
    // counts as out of order.
    const bool after_last =
        !any_stored_ || row > last_stored_row_ || (row == last_stored_row_ && column > last_stored_column_);
    if (!has_value && after_last) return false;  // nothing earlier to overwrite
    // With the first row at 5 and a limit of 10, rows 5 to 14 pass and row 15 is refused. An empty
    // cell may lie above min_row_, where the subtraction would wrap.
    if (any_value_ && row >= min_row_ && static_cast<std::uint64_t>(row) - min_row_ >= limits_.row_limit) {
        range_.truncated_ = true;
        return false;
    }
    if (range_.cells_.size() >= limits_.max_cells) {
        range_.truncated_ = true;
        return false;
    }
    if (!after_last) ordered_ = false;
    return true;
}

void CellRangeBuilder::push(std::uint32_t row, const RangeCell& cell) {
    // Rows that come back get a second entry: rows 1, 2, 1 make three entries, which finish()
    // merges after sorting.
    if (!any_stored_ || row != last_pushed_row_) {
        range_.rows_.push_back({row, range_.cells_.size()});
    }
    last_pushed_row_ = row;
    if (any_stored_ && (row < last_stored_row_ || (row == last_stored_row_ && cell.column <= last_stored_column_))) {
        ordered_ = false;
    }
    if (!any_stored_ || row > last_stored_row_ || (row == last_stored_row_ && cell.column > last_stored_column_)) {
        last_stored_row_ = row;
        last_stored_column_ = cell.column;
    }
    any_stored_ = true;
    range_.cells_.push_back(cell);
}

void CellRangeBuilder::add_number(std::uint32_t row, std::uint32_t column, ValueType type, double value) {
    if (!admit(row, column, true)) return;
    RangeCell c;
    c.payload = std::bit_cast<std::uint64_t>(value);
    // The cell keeps 16 bits of the column, so it must be below 65536.
    c.column = static_cast<std::uint16_t>(column);
    c.type = type;
    push(row, c);
}

void CellRangeBuilder::add_integer(std::uint32_t row, std::uint32_t column, std::int64_t value) {
    if (!admit(row, column, true)) return;
    RangeCell c;
    c.payload = std::bit_cast<std::uint64_t>(value);
    c.column = static_cast<std::uint16_t>(column);
    c.type = ValueType::integer;
    push(row, c);
}

void CellRangeBuilder::add_boolean(std::uint32_t row, std::uint32_t column, bool value) {
    if (!admit(row, column, true)) return;
    RangeCell c;
    c.payload = value ? 1 : 0;
    c.column = static_cast<std::uint16_t>(column);
    c.type = ValueType::boolean;
    push(row, c);
}

void CellRangeBuilder::add_text(std::uint32_t row, std::uint32_t column, ValueType type, std::string_view text) {
    // Checked before the text is appended, so a refused cell takes no room in the arena.
    if (!admit(row, column, true)) return;
    RangeCell c;
    // The offset is the arena's size before appending: with "abc" already there, "de" gets offset
    // 3 and length 2.
    c.payload = text_.size();
    c.length = static_cast<std::uint32_t>(std::min<std::size_t>(text.size(), UINT32_MAX));
    c.column = static_cast<std::uint16_t>(column);
    c.type = type;
    text_.append(text.substr(0, c.length));
    push(row, c);
}

void CellRangeBuilder::add_shared_text(std::uint32_t row, std::uint32_t column, std::uint64_t offset,
                                       std::uint32_t length) {
    if (!admit(row, column, true)) return;
    RangeCell c;
    // The offset is not checked against the shared table here; text() does that when the cell is
    // read.
    c.payload = offset;
    c.length = length;
    c.column = static_cast<std::uint16_t>(column);
    c.type = ValueType::text;
    c.flags = RangeCell::kSharedText;
    push(row, c);
}

void CellRangeBuilder::add_error(std::uint32_t row, std::uint32_t column, std::string_view text) {
    if (!admit(row, column, true)) return;
    RangeCell c;
    c.payload = text_.size();
    c.length = static_cast<std::uint32_t>(std::min<std::size_t>(text.size(), UINT32_MAX));
    c.column = static_cast<std::uint16_t>(column);
    c.type = ValueType::error;
    // The class goes into the high four bits, because the payload is taken by the text offset.
    // "#REF!" is 5, stored as 80, and error() shifts it back to 5.
    c.flags = static_cast<std::uint8_t>(static_cast<unsigned>(error_value_from_text(text)) << 4);
    text_.append(text.substr(0, c.length));
    push(row, c);
}

void CellRangeBuilder::add_empty(std::uint32_t row, std::uint32_t column) {
    // An empty cell is stored only at or before the furthest position, which also clears ordered_,
    // so finish() is sure to take the sorting path that removes it.
    if (!admit(row, column, false)) return;
    RangeCell c;
    c.column = static_cast<std::uint16_t>(column);
    c.type = ValueType::empty;
    push(row, c);
}

void CellRangeBuilder::reserve(std::uint64_t cells) {
    cells = std::min(cells, limits_.max_cells);
    // Caps the request at 2^28 cells, 4 GiB at 16 bytes each. This is only a hint: more cells can
    // still be added.
    cells = std::min<std::uint64_t>(cells, std::uint64_t{1} << 28);
    range_.cells_.reserve(static_cast<std::size_t>(cells));
}

// Moves the cells and the text out of the builder, so it is called once, after the last cell.
CellRange CellRangeBuilder::finish(bool date1904) {
    CellRange& r = range_;
    r.date1904_ = date1904;
    if (!ordered_) {
        // Sort by position; of cells at the same position the later one stays.
        std::vector<std::uint32_t> cell_rows(r.cells_.size());
        // Cells do not carry their row, so it is spread out from the row entries to give the sort
        // a key per cell.
        for (std::size_t i = 0; i < r.rows_.size(); ++i) {
            const std::uint64_t last = i + 1 < r.rows_.size() ? r.rows_[i + 1].first : r.cells_.size();
            for (std::uint64_t k = r.rows_[i].first; k < last; ++k) cell_rows[k] = r.rows_[i].row;
        }
        // Indices are sorted instead of cells, which keeps the file order available for breaking
        // ties.
        std::vector<std::uint32_t> order(r.cells_.size());
        std::iota(order.begin(), order.end(), 0u);
        // File order breaks ties, so that the later of two cells at one position sorts last.
        std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
            if (cell_rows[a] != cell_rows[b]) return cell_rows[a] < cell_rows[b];
            if (r.cells_[a].column != r.cells_[b].column) return r.cells_[a].column < r.cells_[b].column;
            return a < b;
        });
        std::pmr::vector<RangeCell> cells(page_memory());
        std::vector<CellRange::RowEntry> rows;
        cells.reserve(order.size());
        bool bounds_set = false;
        std::uint32_t kept_min_row = 0, kept_max_row = 0, kept_min_column = 0, kept_max_column = 0;
        for (std::size_t k = 0; k < order.size(); ++k) {
            const std::uint32_t idx = order[k];
            if (k + 1 < order.size() && cell_rows[order[k + 1]] == cell_rows[idx] &&
                r.cells_[order[k + 1]].column == r.cells_[idx].column) {
                continue;  // a later cell takes this position
            }
            const RangeCell& c = r.cells_[idx];
            // Tested after the duplicates are resolved, so that an empty cell first displaces the
            // value before it: a 7 followed by an empty cell at the same position leaves nothing
            // there.
            if (c.type == ValueType::empty) continue;
            const std::uint32_t row = cell_rows[idx];
            // With a limit of 10, a cell at row 20 may be stored first; a later one at row 5 makes
            // the window rows 5 to 14, and row 20 falls out.
            if (any_value_ && (row < min_row_ || static_cast<std::uint64_t>(row) - min_row_ >= limits_.row_limit)) {
                // The window moved up after this cell was stored: the cell is left out like any
                // other beyond the limit, and the range says so.
                r.truncated_ = true;
                continue;
            }
            if (rows.empty() || rows.back().row != row) rows.push_back({row, cells.size()});
            cells.push_back(c);
            if (!bounds_set) {
                bounds_set = true;
                kept_min_row = kept_max_row = row;
                kept_min_column = kept_max_column = c.column;
            } else {
                kept_min_row = std::min(kept_min_row, row);
                kept_max_row = std::max(kept_max_row, row);
                kept_min_column = std::min<std::uint32_t>(kept_min_column, c.column);
                kept_max_column = std::max<std::uint32_t>(kept_max_column, c.column);
            }
        }
        // A value later replaced by an empty cell has widened the bounds, so they are narrowed
        // here. In a truncated range they stay as admit() counted them, since the cells left out
        // must remain covered.
        if (!r.truncated_) {
            // Nothing was left out: the bounds are those of the cells that stayed.
            if (bounds_set) {
                min_row_ = kept_min_row;
                max_row_ = kept_max_row;
                min_column_ = kept_min_column;
                max_column_ = kept_max_column;
            } else {
                // Empty cells replaced every value, so the range reports itself empty.
                any_value_ = false;
            }
        }
        r.cells_ = std::move(cells);
        r.rows_ = std::move(rows);
    }
    // A reservation beyond the cells stored is left as it is: its pages were never touched.
    if (any_value_) {
        // Bounds follow the values seen, not those stored: with max_cells of 0 a range can be
        // non-empty and yet have no cells.
        r.first_row_ = min_row_;
        r.last_row_ = max_row_;
        r.first_column_ = min_column_;
        r.last_column_ = max_column_;
        r.has_values_ = true;
    }
    // Sorting moved cells but not text, so their offsets still hold. Text of replaced cells stays
    // in the arena unused.
    r.own_text_ = std::make_shared<const TextBuffer>(std::move(text_));
    // `r` is a reference, so without the move the range would be copied.
    return std::move(r);
}

std::expected<CellRange, ReadError> WorkbookReader::value_range(std::size_t index) {
    ReadLimits limits;
    // Only the values are returned, so the formulas are not asked for.
    limits.formulas = false;
    auto sheet = read_sheet(index, limits);
    if (!sheet) return std::unexpected(sheet.error());
    return std::move(sheet->values);
}

std::expected<CellRange, ReadError> WorkbookReader::formula_range(std::size_t index) {
    auto sheet = read_sheet(index);
    if (!sheet) return std::unexpected(sheet.error());
    // Formulas can fail although the sheet was read; that is passed on as an error instead of an
    // empty range.
    if (sheet->formula_error) return std::unexpected(*sheet->formula_error);
    return std::move(sheet->formulas);
}

}  // namespace quarrow::platform
