/*
 * Turns one sheet of an .xlsx or .xls file into rows of cells that each hold a kind and a fixed
 * text. A load checks the path's name, reads the bytes, picks a reader by extension, finds the
 * sheet, then reads values and formulas together and builds the rows from both. Cells hold views
 * rather than strings, so the resulting sheet also carries shared owners for the reader's text,
 * its own arena and the memory block of its cells. After the rows exist, hidden minus signs are
 * marked and then merged values are carried down, in that order. Failures come back as
 * WorkbookError values, with running out of memory while opening or reading a sheet turned into
 * one as well.
 */
#include "import/workbook.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <new>
#include <system_error>

#include "import/workbook_detail.h"
#include "platform/calendar.h"
#include "platform/decimal.h"
#include "platform/float_text.h"
#include "platform/hashing.h"
#include "platform/regular_file.h"
#include "platform/unicode.h"
#include "platform/workbook/number_format.h"
#include "platform/workbook/xls_reader.h"
#include "platform/workbook/xlsx_reader.h"

namespace quarrow::import {

namespace {

using platform::CellRange;
using platform::ErrorValue;
using platform::RangeCell;
using platform::ValueType;

// Cells point straight at this literal and the next one without copying them into an arena, which
// works because string literals live as long as the program.
constexpr std::string_view kNonFinite = "non-finite numeric value";
constexpr std::string_view kBeyondDecimal = "numeric value exceeds supported decimal precision";
constexpr std::string_view kParseFloatText =
    "This sheet\xE2\x80\x99s Debit/Credit headings are not text. Save as text headings or use the "
    "Zelvik template.";

WorkbookError error(WorkbookError::Kind kind, std::string detail = {}) {
    return WorkbookError{kind, std::move(detail)};
}

// The canonical decimal text of a finite double: its shortest positional digits read as the
// exact decimal type (which keeps 28 places, rounding on the first dropped digit), normalised.
// None when the whole part exceeds the type's 96 bits.
std::optional<std::string> canonical_number_text(double v) {
    const auto decimal = platform::Decimal::from_float_text(platform::shortest_positional(v));
    if (!decimal) return std::nullopt;
    return platform::canonical_decimal(*decimal);
}

// Both outcomes can be viewed by a cell without a copy: the names are literals, and the fallback
// is the reader's stored text, which must be kept alive by the range's text owner.
std::string_view error_text(ErrorValue value, std::string_view stored) {
    switch (value) {
        case ErrorValue::div0:
            return "#DIV/0!";
        case ErrorValue::na:
            return "#N/A";
        case ErrorValue::name:
            return "#NAME?";
        case ErrorValue::null:
            return "#NULL!";
        case ErrorValue::num:
            return "#NUM!";
        case ErrorValue::ref:
            return "#REF!";
        case ErrorValue::value:
            return "#VALUE!";
        case ErrorValue::getting_data:
            return "#DATA!";
        case ErrorValue::other:
            break;
    }
    return stored;  // "#SPILL!", "#CALC!" and the like keep the text the file stores
}

std::expected<std::vector<unsigned char>, WorkbookError> read_whole_file(const std::string& path) {
    // The path was checked to name a regular file, but the entry may have been swapped since: a
    // link is refused at open (ELOOP), and anything but a regular file before any read.
    auto bytes = platform::read_regular_file_bytes(path, false);
    if (bytes) return std::move(*bytes);
    // A zero code means that no system call failed but the entry was not a regular file; there is
    // no system message to show, so the text is given here.
    if (bytes.error().code == 0) return std::unexpected(error(WorkbookError::Kind::read, "not a regular file"));
    return std::unexpected(
        error(WorkbookError::Kind::read, std::error_code(bytes.error().code, std::system_category()).message()));
}

}  // namespace

std::string WorkbookError::message() const {
    switch (kind) {
        case Kind::unsupported_format:
            return "Only native .xlsx and legacy .xls workbooks are supported.";
        case Kind::missing_file_name:
            return "The workbook path has no file name.";
        case Kind::read:
            return "Cannot read workbook: " + detail;
        case Kind::inspect:
            return "Cannot inspect workbook: " + detail;
        case Kind::missing_sheet:
            return "Workbook has no sheet named '" + detail + "'.";
    }
    // Reached only by a kind outside the enumerators, since each listed case returns. Leaving out
    // a default label lets the compiler warn when a new kind has no text.
    return {};
}

// Each block is handed back with the same size and alignment it was allocated with, as a
// memory_resource requires. Every view that store returned into these blocks ends here.
TextArena::~TextArena() {
    for (const auto& [data, size] : blocks_) platform::page_memory()->deallocate(data, size, 1);
}

// Copies the text and returns a view of the copy. Filled blocks are never moved or resized, so
// earlier views stay valid while the arena grows. Empty text takes no space and yields a view with
// a null pointer, which set_raw and set_formula replace with "".
std::string_view TextArena::store(std::string_view text) {
    if (text.empty()) return {};
    if (text.size() > block_left_) {
        // Blocks grow with the arena, from 64 KiB to 8 MiB.
        const std::size_t grown = std::min<std::size_t>(std::max<std::size_t>(reserved_, 1 << 16), 8 << 20);
        // A text longer than the planned block gets a block of exactly its own size. Otherwise the
        // first two blocks are 64 KiB, the third 128 KiB and the fourth 256 KiB, each matching
        // what is already reserved, up to the 8 MiB cap. What was left of the previous block stays
        // unused.
        const std::size_t size = std::max(text.size(), grown);
        cursor_ = static_cast<char*>(platform::page_memory()->allocate(size, 1));
        blocks_.emplace_back(cursor_, size);
        reserved_ += size;
        block_left_ = size;
    }
    std::memcpy(cursor_, text.data(), text.size());
    const std::string_view stored(cursor_, text.size());
    cursor_ += text.size();
    block_left_ -= text.size();
    used_ += text.size();
    return stored;
}

// Counts capacity rather than size for rows and cells, so spare room is included. Text owners are
// counted in full, even when another copy of the sheet shares them; adding up several copies
// therefore counts shared text more than once.
std::size_t LoadedWorksheet::memory_bytes() const {
    std::size_t bytes = sizeof(LoadedWorksheet) + rows.capacity() * sizeof(WorksheetRow);
    for (const auto& row : rows) bytes += row.cells.capacity() * sizeof(WorksheetCell);
    for (const auto& owner : text_owners) bytes += owner ? owner->size() : 0;
    if (own_text) bytes += own_text->size_in_bytes();
    return bytes;
}

// Only the pointer and length are kept, so the caller must own the text for long enough. A null
// pointer becomes "" to keep raw_ non-null, and the length is cut to 32 bits, so a text must stay
// below 4 GiB.
void WorksheetCell::set_raw(std::string_view text) {
    raw_ = text.data() ? text.data() : "";
    raw_size_ = static_cast<std::uint32_t>(text.size());
}

// Passing empty text removes the formula, because formula() decides by length alone.
// fill_merged_areas relies on this.
void WorksheetCell::set_formula(std::string_view text) {
    formula_ = text.data() ? text.data() : "";
    formula_size_ = static_cast<std::uint32_t>(text.size());
}

// Checks only the length, not the digits: "2024-03-05" is copied into the cell, while "2024-3-5"
// has eight characters and clears the date. The bytes are stored inline without a terminator, so
// iso_date() supplies the length.
void WorksheetCell::set_iso_date(std::string_view date) {
    has_iso_date_ = date.size() == sizeof iso_date_;
    if (has_iso_date_) std::memcpy(iso_date_, date.data(), sizeof iso_date_);
}

void WorksheetRow::set_own_raw(std::size_t index, std::string text) {
    // The string sits in its own shared allocation, so its characters stay put when own_text grows
    // or the row moves, and a copied row shares it. A string held directly in the vector could
    // move its short text and leave the cell's view dangling.
    auto owned = std::make_shared<const std::string>(std::move(text));
    // at() throws std::out_of_range for a bad index, before own_text has been changed.
    cells.at(index).set_raw(*owned);
    own_text.push_back(std::move(owned));
}

std::expected<std::string, WorkbookError> workbook_file_name(std::string_view path) {
    // The last component, as a path library gives it: trailing separators and "." parts do not
    // count, and a path ending at a root or in ".." has none.
    std::string_view rest = path;
    // Each pass strips trailing slashes and looks at the last component; a "." after a slash is
    // dropped and the loop runs again. "in/book.xlsx/./" becomes "in/book.xlsx/.", then
    // "in/book.xlsx", and gives "book.xlsx". A lone "." has no slash before it and falls through
    // to the error.
    for (;;) {
        while (!rest.empty() && rest.back() == '/') rest.remove_suffix(1);
        const auto slash = rest.rfind('/');
        const std::string_view last = slash == std::string_view::npos ? rest : rest.substr(slash + 1);
        if (last == "." && slash != std::string_view::npos) {
            rest = rest.substr(0, slash);
            continue;
        }
        if (last.empty() || last == "." || last == "..")
            return std::unexpected(error(WorkbookError::Kind::missing_file_name));
        // A name that is not valid UTF-8 is reported as missing, so callers can treat the returned
        // name as text.
        if (!platform::is_valid_utf8(last)) return std::unexpected(error(WorkbookError::Kind::missing_file_name));
        return std::string(last);
    }
}

// Only the ending decides, not the file's contents. Folding covers ASCII letters alone and ignores
// the locale, so "BOOK.XLSX" and "book.xlsx" give the same kind.
std::expected<WorkbookKind, WorkbookError> workbook_kind_from_extension(std::string_view file_name) {
    std::string lower(file_name);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    if (lower.size() > 4 && lower.ends_with(".xlsx")) return WorkbookKind::xlsx;
    if (lower.ends_with(".xls")) return WorkbookKind::xls;
    return std::unexpected(error(WorkbookError::Kind::unsupported_format));
}

std::string reader_error_text(const platform::ReadError& e) {
    // Matched by text rather than by kind: whatever failure names the number reader's error gets
    // the headings text, as it always has.
    std::string lower = e.message();
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    if (lower.find("parsefloat") != std::string::npos) return std::string(kParseFloatText);
    return e.message();
}

std::expected<std::unique_ptr<platform::WorkbookReader>, WorkbookError> open_workbook_bytes(
    WorkbookKind kind, std::span<const unsigned char> bytes) {
    try {
        auto reader = kind == WorkbookKind::xls ? platform::open_xls(bytes) : platform::open_xlsx(bytes);
        if (!reader) return std::unexpected(error(WorkbookError::Kind::inspect, reader_error_text(reader.error())));
        return std::move(*reader);
    } catch (const std::bad_alloc&) {
        // Parsing can allocate far more than the file's size, so exhaustion is reported as an
        // ordinary inspect error instead of leaving as an exception.
        return std::unexpected(error(WorkbookError::Kind::inspect, "the workbook needs more memory than is available"));
    }
}

// A scan is bounded by rows and a load by stored cells. read_sheet_rows and build_formula_lookup
// apply the same distinction through their own scan argument, so all three must be given the same
// value for one sheet.
platform::ReadLimits sheet_read_limits(bool scan) {
    platform::ReadLimits limits;
    if (scan) {
        limits.row_limit = kScanRowLimit;
        limits.formulas = false;  // a scan has no use for formulas beyond knowing they can be read
    } else {
        // A sheet with more stored cells than a load accepts is refused anyway; stop storing there.
        limits.max_cells = kMaxLoadedCells;
    }
    return limits;
}

// Flattens the formula range into entries in the order the range lists its rows, which
// next_sheet_row walks with a single cursor. The entries are views, so the range's text owner
// travels with them.
FormulaLookup build_formula_lookup(const CellRange& formulas, bool scan) {
    FormulaLookup lookup;
    // A formula range cut short by the cell limit is incomplete: the sheet goes without formulas,
    // as when they cannot be read at all.
    if (formulas.empty() || (!scan && formulas.truncated())) return lookup;
    lookup.text_owners.push_back(formulas.own_text());
    const std::uint64_t first = formulas.first_row();
    for (std::size_t i = 0; i < formulas.row_count(); ++i) {
        const auto row = formulas.row(i);
        // Rows are counted from the first formula row, not from the top of the sheet: with a first
        // row of 10, row 12 counts as 2.
        if (scan && row.row - first >= kScanRowLimit) break;
        for (const RangeCell& cell : row.cells) {
            const std::string_view text = platform::trim_white_space(formulas.text(cell));
            // Blank formulas are dropped after trimming, so an entry here means real formula text.
            if (!text.empty()) lookup.entries.push_back({row.row, cell.column, text});
        }
    }
    return lookup;
}

// Fixes the kind and text of one stored cell. Texts the file already holds are viewed in place,
// texts made here go into the arena, and fixed words are literals; the caller must keep the
// range's text owners and the arena alive with the cell.
WorksheetCell convert_cell(const CellRange& values, const RangeCell& cell, TextArena& arena) {
    WorksheetCell out;
    switch (cell.type) {
        case ValueType::empty:
            break;
        case ValueType::text:
        case ValueType::iso_duration:
            out.kind = SourceValueKind::text;
            out.set_raw(values.text(cell));
            break;
        case ValueType::integer: {
            // A 64-bit integer needs at most 20 characters with its sign, so the buffer is large
            // enough and the result's error code needs no check.
            char buf[24];
            const auto res = std::to_chars(buf, buf + sizeof buf, values.integer(cell));
            out.kind = SourceValueKind::number;
            out.set_raw(arena.store(std::string_view(buf, static_cast<std::size_t>(res.ptr - buf))));
            break;
        }
        case ValueType::number: {
            const double v = values.number(cell);
            // Infinity and NaN have no decimal digits, so they are caught before the conversion.
            // The cell then becomes an error with a readable text, and the rest of the sheet still
            // loads.
            if (!std::isfinite(v)) {
                out.kind = SourceValueKind::error;
                out.set_raw(kNonFinite);
                break;
            }
            const auto text = canonical_number_text(v);
            if (!text) {
                out.kind = SourceValueKind::error;
                out.set_raw(kBeyondDecimal);
                break;
            }
            out.kind = SourceValueKind::number;
            out.set_raw(arena.store(*text));
            break;
        }
        case ValueType::date_time:
        case ValueType::duration: {
            const double v = values.number(cell);
            if (!std::isfinite(v)) {
                out.kind = SourceValueKind::error;
                out.set_raw(kNonFinite);
                break;
            }
            out.kind = SourceValueKind::native_date;
            // The raw text is the serial number itself, including any time of day, and not the
            // date. In the 1900 date system 45292.5 keeps the raw text "45292.5" with the date
            // 2024-01-01; the workbook's date1904 flag shifts that date by 1462 days. A serial
            // that gives no date stays a native_date without one.
            out.set_raw(arena.store(platform::shortest_positional(v)));
            if (const auto date = platform::date_from_serial(v, values.date1904()))
                out.set_iso_date(platform::format_iso_date(*date));
            break;
        }
        case ValueType::iso_date_time: {
            out.kind = SourceValueKind::native_date;
            // The whole stored text is kept as raw and only the date is cut from it:
            // "2024-03-05T10:30:00" keeps its time in raw while iso_date holds "2024-03-05".
            out.set_raw(values.text(cell));
            // The date part of an ISO date-time: its first ten characters, read in the "%Y-%m-%d" form
            // as the cell-date reader reads it.
            if (const auto date = platform::parse_iso_date_relaxed(platform::utf8_prefix(out.raw(), 10)))
                out.set_iso_date(platform::format_iso_date(*date));
            break;
        }
        case ValueType::boolean:
            out.kind = SourceValueKind::boolean;
            out.set_raw(values.boolean(cell) ? std::string_view("true") : std::string_view("false"));
            break;
        case ValueType::error:
            out.kind = SourceValueKind::error;
            out.set_raw(error_text(values.error(cell), values.text(cell)));
            break;
    }
    return out;
}

// Builds one full-width row, with empty cells wherever the file stores nothing; a null range_row
// gives a row with no values. The cursor is shared between calls and only moves forward, so calls
// must go through the sheet in ascending row order, or formulas of earlier rows are missed.
WorksheetRow next_sheet_row(const CellRange& values, std::uint32_t sheet_row, const CellRange::Row* range_row,
                            std::uint32_t column_count, const FormulaLookup& formulas, std::size_t& cursor,
                            TextArena& arena, std::pmr::memory_resource* cell_memory) {
    WorksheetRow row{0, std::pmr::vector<WorksheetCell>(cell_memory), {}};
    row.original_row_number = sheet_row + 1;
    // One resize to the final width takes a single allocation from cell_memory. Growing the vector
    // in steps would waste space, since a monotonic resource does not reuse freed storage.
    row.cells.resize(column_count);
    if (range_row != nullptr) {
        for (const RangeCell& cell : range_row->cells) {
            if (cell.column < column_count) row.cells[cell.column] = convert_cell(values, cell, arena);
        }
    }
    const auto& entries = formulas.entries;
    while (cursor < entries.size() && entries[cursor].row < sheet_row) ++cursor;
    // A formula counts only inside the value range: a formula-only cell left of the range would
    // otherwise bring a formula without a result into the row.
    const std::uint32_t first_column = values.empty() ? column_count : values.first_column();
    while (cursor < entries.size() && entries[cursor].row == sheet_row) {
        const std::uint32_t column = entries[cursor].column;
        // With an empty value range first_column equals column_count, so no column passes. If a
        // cell is listed twice, the later formula replaces the earlier one.
        if (column >= first_column && column < column_count) row.cells[column].set_formula(entries[cursor].text);
        ++cursor;
    }
    return row;
}

// Walks every sheet row from the first to the last used one, including rows the file leaves out,
// so a row's position plus the first row gives its place in the sheet. An empty value range
// returns a sheet with names and visibility but no rows.
std::expected<LoadedWorksheet, WorkbookError> read_sheet_rows(std::string file_name, std::string file_fingerprint,
                                                              std::string sheet_name, SheetVisibility visibility,
                                                              const CellRange& values, const FormulaLookup& formulas,
                                                              bool scan) {
    LoadedWorksheet sheet;
    sheet.file_name = std::move(file_name);
    sheet.file_fingerprint = std::move(file_fingerprint);
    sheet.sheet_name = std::move(sheet_name);
    sheet.visibility = visibility;
    if (values.empty()) return sheet;

    const std::uint32_t r0 = values.first_row();
    const std::uint32_t r1 = values.last_row();
    // This is the number of the last used row, not how many rows are held: a range over 0-based
    // rows 5 to 7 gives row_count 8 and three entries in rows.
    sheet.row_count = r1 + 1;
    sheet.column_count = values.last_column() + 1;
    // Widened to 64 bits so that neither the row count nor its product with the column count can
    // wrap before it is compared with the limit. The product counts from column A, because each
    // row also holds the blank columns left of the range.
    const std::uint64_t range_rows = static_cast<std::uint64_t>(r1) - r0 + 1;
    if (!scan && range_rows * sheet.column_count > kMaxLoadedCells) {
        return std::unexpected(error(WorkbookError::Kind::inspect, "the sheet's used range of " +
                                                                       std::to_string(range_rows) + " rows by " +
                                                                       std::to_string(sheet.column_count) +
                                                                       " columns is too large to load (more than " +
                                                                       std::to_string(kMaxLoadedCells) + " cells)"));
    }
    if (!scan && values.truncated()) {
        // The reader stopped storing at the cell limit: only a file that gives cells again and again
        // gets there inside a range this small, and the cells it left out would be missing, or
        // repeated cells would keep an earlier value.
        return std::unexpected(
            error(WorkbookError::Kind::inspect, "the sheet gives more than " + std::to_string(kMaxLoadedCells) +
                                                    " cells, counting repeated ones, which is too many to load"));
    }
    const std::uint64_t taken = scan ? std::min<std::uint64_t>(range_rows, kScanRowLimit) : range_rows;

    // Shared ownership lets a copied sheet use the same texts. The arena is filled through this
    // pointer while the rows are built; the sheet itself exposes it only as const.
    auto arena = std::make_shared<TextArena>();
    sheet.text_owners.push_back(values.own_text());
    if (values.shared_text()) sheet.text_owners.push_back(values.shared_text());
    for (const auto& owner : formulas.text_owners) sheet.text_owners.push_back(owner);
    sheet.own_text = arena;

    // One block for the cells of every row, sized exactly.
    const std::size_t cell_bytes = static_cast<std::size_t>(taken) * sheet.column_count * sizeof(WorksheetCell);
    // At 40 bytes a cell, 100 rows of 10 columns ask for 40,000 bytes; the extra alignment bytes
    // leave room to align the first cell. Page memory serves as the upstream resource.
    auto cell_memory = std::make_shared<std::pmr::monotonic_buffer_resource>(cell_bytes + alignof(WorksheetCell),
                                                                             platform::page_memory());
    sheet.cell_memory = cell_memory;
    sheet.rows.reserve(static_cast<std::size_t>(taken));
    // Two forward-only positions, one over the stored value rows and one over the formulas, keep
    // the work linear in rows and entries instead of searching again for each sheet row.
    std::size_t range_index = 0;
    std::size_t cursor = 0;
    for (std::uint64_t k = 0; k < taken; ++k) {
        const std::uint32_t sheet_row = static_cast<std::uint32_t>(r0 + k);
        while (range_index < values.row_count() && values.row(range_index).row < sheet_row) ++range_index;
        // Holds the row description for the length of the call below, which takes a pointer to it;
        // it stays unset when the file stores nothing for this sheet row.
        std::optional<CellRange::Row> range_row;
        if (range_index < values.row_count() && values.row(range_index).row == sheet_row)
            range_row = values.row(range_index);
        sheet.rows.push_back(next_sheet_row(values, sheet_row, range_row ? &*range_row : nullptr, sheet.column_count,
                                            formulas, cursor, *arena, cell_memory.get()));
    }
    return sheet;
}

void fill_merged_areas(LoadedWorksheet& sheet, std::span<const platform::MergedArea> merged) {
    if (sheet.rows.empty()) return;
    const std::uint32_t first = sheet.rows.front().original_row_number - 1;  // 0-based, as the areas count
    // One past the last loaded row, also 0-based. Areas are clipped to it, since they may reach
    // below the used range.
    const std::uint32_t end = first + static_cast<std::uint32_t>(sheet.rows.size());
    for (const platform::MergedArea& area : merged) {
        // Skipped are areas one row high, which have nothing to fill, and those whose first cell
        // lies outside the loaded rows or columns, as there is no value to copy. This check also
        // keeps the subtraction below from wrapping.
        if (area.last_row == area.first_row || area.first_row < first || area.first_row >= end ||
            area.first_column >= sheet.column_count)
            continue;
        const WorksheetCell top = sheet.rows[area.first_row - first].cells[area.first_column];
        if (top.kind == SourceValueKind::empty) continue;
        // With loaded rows 2 to 5, so end is 6, an area over rows 4 to 7 fills only row 5.
        for (std::uint32_t r = area.first_row + 1; r <= area.last_row && r < end; ++r) {
            WorksheetCell& covered = sheet.rows[r - first].cells[area.first_column];
            // A covered cell with a value of its own keeps it.
            if (covered.kind != SourceValueKind::empty) continue;
            // Taken before the copy overwrites it. The covered cell keeps its own formula, or
            // none, so the first cell's formula is not repeated down the area.
            const std::string_view formula = covered.formula().value_or(std::string_view{});
            covered = top;
            covered.set_formula(formula);
        }
    }
}

void mark_hidden_signs(LoadedWorksheet& sheet, std::span<const platform::StyledCell> styled,
                       std::span<const std::uint8_t> hiding) {
    if (sheet.rows.empty()) return;
    const std::uint32_t first = sheet.rows.front().original_row_number - 1;  // 0-based, as the cells count
    for (const platform::StyledCell& at : styled) {
        // A style index past the end of hiding counts as not hiding, so an empty hiding list marks
        // nothing. The row is compared with first before subtracting, because the unsigned
        // difference would wrap for rows above the range.
        if (at.style >= hiding.size() || !hiding[at.style] || at.row < first || at.row - first >= sheet.rows.size())
            continue;
        WorksheetRow& row = sheet.rows[at.row - first];
        if (at.column >= row.cells.size()) continue;
        WorksheetCell& cell = row.cells[at.column];
        // Only the flag changes; raw keeps its minus sign, so the true value remains available
        // beside what the sheet shows.
        if (cell.kind == SourceValueKind::number && cell.raw().starts_with('-')) cell.set_sign_hidden(true);
    }
}

std::expected<std::vector<unsigned char>, WorkbookError> read_workbook_file(std::string_view path) {
    return read_whole_file(std::string(path));
}

SheetVisibility sheet_visibility(platform::SheetState state) {
    switch (state) {
        case platform::SheetState::visible:
            break;
        case platform::SheetState::hidden:
            return SheetVisibility::hidden;
        case platform::SheetState::very_hidden:
            return SheetVisibility::very_hidden;
    }
    return SheetVisibility::visible;
}

// The file is read before its extension is judged, so an unreadable path with a wrong extension
// reports the read error. The bytes are declared ahead of the reader and so outlive it, which
// matters because the reader is opened from a span of them.
std::expected<LoadedWorksheet, WorkbookError> load_worksheet(std::string_view path, std::string_view sheet_name) {
    auto file_name = workbook_file_name(path);
    if (!file_name) return std::unexpected(file_name.error());
    auto bytes = read_whole_file(std::string(path));
    if (!bytes) return std::unexpected(bytes.error());
    auto kind = workbook_kind_from_extension(*file_name);
    if (!kind) return std::unexpected(kind.error());
    auto reader = open_workbook_bytes(*kind, *bytes);
    if (!reader) return std::unexpected(reader.error());
    // Hashes the file's raw bytes, so saving the workbook again may change the fingerprint even
    // when all cell texts stay equal.
    std::string fingerprint =
        platform::sha256_hex(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));

    const auto& sheets = (*reader)->sheets();
    // The sheet count serves as the "not found" value. Names are compared exactly, including case,
    // and the first match wins.
    std::size_t index = sheets.size();
    for (std::size_t i = 0; i < sheets.size(); ++i) {
        if (sheets[i].name == sheet_name) {
            index = i;
            break;
        }
    }
    if (index == sheets.size())
        return std::unexpected(error(WorkbookError::Kind::missing_sheet, std::string(sheet_name)));

    try {
        // A format that shows negative numbers without a sign decides what the sheet shows of them:
        // the cells under such formats are asked of the reader with the values.
        std::vector<std::uint8_t> hiding;
        // One flag per cell format, in the reader's order, because mark_hidden_signs looks flags
        // up by a cell's style index.
        for (const std::string& code : (*reader)->cell_formats())
            hiding.push_back(platform::hides_negative_sign(code) ? 1 : 0);
        platform::ReadLimits limits = sheet_read_limits(false);
        if (std::find(hiding.begin(), hiding.end(), std::uint8_t{1}) != hiding.end()) {
            limits.layout = true;
            // The reader receives a pointer to this vector, so hiding must stay alive and
            // unchanged during read_sheet.
            limits.report_styles = &hiding;
        }
        // Values and formulas come from one pass over the sheet. The formats' cells come with the
        // parts the sheet refers to; where one of those does not read, the values are read without
        // them, as they always were, and no sign is taken as hidden.
        auto ranges = (*reader)->read_sheet(index, limits);
        if (!ranges && limits.layout) {
            // Emptying the flags makes mark_hidden_signs do nothing after the fallback. The second
            // read uses fresh limits without layout, and if it also fails, its error is the one
            // reported.
            hiding.clear();
            ranges = (*reader)->read_sheet(index, sheet_read_limits(false));
        }
        if (!ranges) return std::unexpected(error(WorkbookError::Kind::inspect, reader_error_text(ranges.error())));
        // Formulas that cannot be read leave the cells without formulas; the values stand.
        const FormulaLookup formulas =
            ranges->formula_error ? FormulaLookup{} : build_formula_lookup(ranges->formulas, false);
        auto sheet = read_sheet_rows(std::move(*file_name), std::move(fingerprint), sheets[index].name,
                                     sheet_visibility(sheets[index].state), ranges->values, formulas, false);
        // Must run before the merged values are copied: the copy includes the sign flag, so
        // covered cells show the same sign as the area's first cell. The styled list alone would
        // not mark them, as they hold no number yet.
        if (sheet) mark_hidden_signs(*sheet, ranges->layout.styled, hiding);
        if (sheet) fill_merged_areas(*sheet, ranges->merged);
        return sheet;
    } catch (const std::bad_alloc&) {
        return std::unexpected(error(WorkbookError::Kind::inspect, "the sheet needs more memory than is available"));
    }
}

}  // namespace quarrow::import
