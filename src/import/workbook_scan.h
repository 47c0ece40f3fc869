#pragma once
// A quick look at a whole workbook before the user picks a sheet and a header row: every sheet's
// visibility and size, the rows that look like column headings, a preview of its first rows, and
// warnings about what the reader cannot show or about sizes that make an import slow. Only the
// first rows of each sheet become cells, however large the sheet.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "import/workbook.h"
#include "platform/workbook/workbook_reader.h"
#include "records/layout_records.h"

namespace quarrow::import {

using records::HeaderCandidate;
using records::WorkbookScan;

inline constexpr std::size_t kMaxHeaderCandidates = 5;
inline constexpr std::size_t kHeaderSearchRows = 30;
inline constexpr std::size_t kPreviewRows = 20;
inline constexpr std::size_t kMergedHeadingRows = 8;
inline constexpr std::uint32_t kLargeSheetRows = 99999;        // more rows than this is very large
inline constexpr std::uint64_t kLargeSheetCells = 4999999;     // more cells than this is very large
inline constexpr std::uint64_t kLargeWorkbookCells = 5000000;  // this many cells in all is very large

std::expected<WorkbookScan, WorkbookError> scan_workbook(std::string_view path);

// The scan of one sheet whose value range has been read (the reader's top rows only): appends the
// sheet's warnings, in their order, and its SheetScan. `formula_failure` is the reader's
// description of a formula range it could not read, for readers that read formulas apart.
void scan_sheet(WorkbookScan& scan, const std::string& sheet_name, SheetVisibility visibility,
                const std::optional<std::string>& formula_failure, const platform::CellRange& values);

// After the last sheet: the workbook-wide size warning and the fixed capabilities.
void finish_scan(WorkbookScan& scan);

// The best header candidates among the first 30 rows, at most 5, best first.
std::vector<HeaderCandidate> likely_header_rows(std::span<const WorksheetRow> rows);

// A row of at least two non-blank cells of which at least one names a heading role.
std::optional<HeaderCandidate> score_header_row(const WorksheetRow& row);

}  // namespace quarrow::import
