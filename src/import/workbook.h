#pragma once
// One sheet of a workbook read in full: every cell reduced to a kind and a fixed text form. These
// texts are evidence (rows, identities and fingerprints of an import are made from them), so the
// conversion below leaves no room: the same file gives the same texts on every reading.
//
// Cells are held compactly: a cell is a few views into text owned by the LoadedWorksheet (the
// reader's text arenas and the worksheet's own arena for number and date texts). The views stay
// valid as long as the LoadedWorksheet, or a copy of it, lives.

#include <cstdint>
#include <expected>
#include <memory>
#include <memory_resource>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/workbook/workbook_reader.h"
#include "records/import_records.h"
#include "records/layout_records.h"

namespace quarrow::import {

// The kind of a cell is the import records' own.
using records::SourceValueKind;

enum class WorkbookKind : std::uint8_t { xlsx, xls };

// A sheet's visibility is a record value: the scan sends it to the interface.
using records::SheetVisibility;

struct WorkbookError {
    enum class Kind : std::uint8_t { UnsupportedFormat, MissingFileName, Read, Inspect, MissingSheet };
    Kind kind;
    std::string detail;  // the error text, or the sheet name of MissingSheet

    // The text shown to the user.
    std::string message() const;
    bool operator==(const WorkbookError&) const = default;
};

// Stable storage for texts that the cells view: appended texts never move.
class TextArena {
public:
    TextArena() = default;
    TextArena(const TextArena&) = delete;
    TextArena& operator=(const TextArena&) = delete;
    ~TextArena();
    std::string_view store(std::string_view text);
    std::size_t size_in_bytes() const { return used_; }
    std::size_t reserved_bytes() const { return reserved_; }

private:
    std::vector<std::pair<char*, std::size_t>> blocks_;  // from page memory
    std::size_t block_left_ = 0;
    char* cursor_ = nullptr;
    std::size_t used_ = 0;
    std::size_t reserved_ = 0;
};

// 40 bytes: a million-row sheet holds millions of these, so the date text is kept inline and the
// texts are a pointer and a 32-bit length each.
class WorksheetCell {
public:
    // The cell's text form; "" for an empty cell.
    std::string_view raw() const { return {raw_, raw_size_}; }
    // Only on number cells: the canonical decimal text, equal to raw.
    std::optional<std::string_view> number_text() const {
        if (kind == SourceValueKind::number) return raw();
        return std::nullopt;
    }
    // "%Y-%m-%d" of a native_date cell whose date is known.
    std::optional<std::string_view> iso_date() const {
        if (!has_iso_date_) return std::nullopt;
        return std::string_view(iso_date_, sizeof iso_date_);
    }
    // The trimmed formula text, when the cell has a non-blank one.
    std::optional<std::string_view> formula() const {
        if (formula_size_ == 0) return std::nullopt;
        return std::string_view(formula_, formula_size_);
    }

    // The views must outlive the cell (texts of the worksheet, or of whoever sets them).
    void set_raw(std::string_view text);
    void set_formula(std::string_view text);
    // Takes a ten-character "%Y-%m-%d" date; anything else clears the date.
    void set_iso_date(std::string_view date);

private:
    const char* raw_ = "";
    const char* formula_ = "";
    std::uint32_t raw_size_ = 0;
    std::uint32_t formula_size_ = 0;
    char iso_date_[10] = {};
    bool has_iso_date_ = false;

public:
    SourceValueKind kind = SourceValueKind::empty;  // declared last to keep the cell small
};
static_assert(sizeof(WorksheetCell) <= 40);

struct WorksheetRow {
    std::uint32_t original_row_number = 0;  // 1-based
    // column_count cells, index 0 is column A. A loaded sheet keeps the cells of all its rows in
    // one block of page memory; a copy of a row gets storage of its own.
    std::pmr::vector<WorksheetCell> cells;
    // Texts that belong to this row alone (a copy whose cell carries joined text keeps it here).
    std::vector<std::shared_ptr<const std::string>> own_text;

    // Gives the cell at `index` the raw text `text`, owned by this row.
    void set_own_raw(std::size_t index, std::string text);
};

struct LoadedWorksheet {
    // The block that holds the rows' cells; declared first, so that it outlives the rows.
    std::shared_ptr<std::pmr::memory_resource> cell_memory;
    std::string file_name;
    std::string file_fingerprint;
    std::string sheet_name;
    std::vector<WorksheetRow> rows;
    std::uint32_t row_count = 0;     // number of the used range's last row; 0 without cells
    std::uint32_t column_count = 0;  // number of the used range's last column; 0 without cells
    SheetVisibility visibility = SheetVisibility::visible;
    // The owners of the texts that the cells view: the reader's arenas and the worksheet's own.
    std::vector<std::shared_ptr<const platform::TextBuffer>> text_owners;
    std::shared_ptr<const TextArena> own_text;

    // Bytes held by the rows, the cells and the texts they view.
    std::size_t memory_bytes() const;
};

// Formula texts by absolute 0-based position, trimmed, blank ones left out; sorted by position.
struct FormulaLookup {
    struct Entry {
        std::uint32_t row;
        std::uint32_t column;
        std::string_view text;
    };
    std::vector<Entry> entries;
    std::vector<std::shared_ptr<const platform::TextBuffer>> text_owners;
};

// A full load refuses a used range of more cells than this (rows x columns): the dense rows of
// such a range would not fit in memory.
inline constexpr std::uint64_t kMaxLoadedCells = 50000000;
// The scan converts this many rows of each sheet.
inline constexpr std::uint32_t kScanRowLimit = 30;

std::expected<LoadedWorksheet, WorkbookError> load_worksheet(std::string_view path, std::string_view sheet_name);

std::expected<std::string, WorkbookError> workbook_file_name(std::string_view path);

std::expected<WorkbookKind, WorkbookError> workbook_kind_from_extension(std::string_view file_name);

// Step 2 of a load, shared with the scan: the whole file, or Read with the system's description.
std::expected<std::vector<unsigned char>, WorkbookError> read_workbook_file(std::string_view path);

SheetVisibility sheet_visibility(platform::SheetState state);

// The bytes must outlive the reader.
std::expected<std::unique_ptr<platform::WorkbookReader>, WorkbookError> open_workbook_bytes(
    WorkbookKind kind, std::span<const unsigned char> bytes);

std::string reader_error_text(const platform::ReaderError& error);

// What to ask the reader for: the scan needs the first rows of values only.
platform::ReadLimits sheet_read_limits(bool scan);

// Empty for a full load (scan false) of a formula range cut short at the reader's cell limit.
FormulaLookup build_formula_lookup(const platform::CellRange& formulas, bool scan);

// Fails only on a full load (scan false) of a used range beyond kMaxLoadedCells, or of a range
// that the reader cut short at its cell limit.
std::expected<LoadedWorksheet, WorkbookError> read_sheet_rows(std::string file_name, std::string file_fingerprint,
                                                              std::string sheet_name, SheetVisibility visibility,
                                                              const platform::CellRange& values,
                                                              const FormulaLookup& formulas, bool scan);

// Converts one row of the value range, the k-th taken (rows without cells included), into a
// WorksheetRow of column_count cells. `cursor` walks the formula lookup in step with the rows.
WorksheetRow next_sheet_row(const platform::CellRange& values, std::uint32_t sheet_row,
                            const platform::CellRange::Row* range_row, std::uint32_t column_count,
                            const FormulaLookup& formulas, std::size_t& cursor, TextArena& arena,
                            std::pmr::memory_resource* cell_memory = std::pmr::get_default_resource());

// One reader value as a worksheet cell (kind and texts; no formula).
WorksheetCell convert_cell(const platform::CellRange& values, const platform::RangeCell& cell, TextArena& arena);

}  // namespace quarrow::import
