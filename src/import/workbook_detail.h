#pragma once
// The steps of a workbook load that the scan shares and the tests reach one by one; callers of a
// load need only workbook.h.

#include <cstdint>
#include <expected>
#include <memory>
#include <memory_resource>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "import/workbook.h"
#include "platform/workbook/read_error.h"
#include "platform/workbook/workbook_reader.h"

namespace quarrow::import {

enum class WorkbookKind : std::uint8_t { xlsx, xls };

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

std::expected<std::string, WorkbookError> workbook_file_name(std::string_view path);

std::expected<WorkbookKind, WorkbookError> workbook_kind_from_extension(std::string_view file_name);

// Step 2 of a load, shared with the scan: the whole file, or read with the system's description.
std::expected<std::vector<unsigned char>, WorkbookError> read_workbook_file(std::string_view path);

SheetVisibility sheet_visibility(platform::SheetState state);

// The bytes must outlive the reader.
std::expected<std::unique_ptr<platform::WorkbookReader>, WorkbookError> open_workbook_bytes(
    WorkbookKind kind, std::span<const unsigned char> bytes);

// The text of a reader's failure as a load shows it.
std::string reader_error_text(const platform::ReadError& error);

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
