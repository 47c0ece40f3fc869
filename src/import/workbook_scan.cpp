/*
 * Builds a WorkbookScan from a workbook file: scan_workbook opens it and passes each sheet's top
 * rows to scan_sheet, which converts them to cells and appends the sheet's warnings and its
 * SheetScan. The steps share one WorkbookScan, which must hold the file name and fingerprint
 * before the first sheet, because scan_sheet hands both to read_sheet_rows. finish_scan adds up
 * the sizes stored in scan.sheets, so it has to run after the last sheet. An error on the way is
 * returned in place of a partial scan.
 */
#include "import/workbook_scan.h"

#include <algorithm>
#include <array>
#include <new>

#include "import/heading_roles.h"
#include "import/workbook_detail.h"
#include "platform/hashing.h"
#include "platform/unicode.h"

namespace quarrow::import {

namespace {

using records::ScanWarning;
using records::ScanWarningCode;

constexpr std::string_view kNoWorksheets = "the file contains no worksheets";

void warn(WorkbookScan& scan, ScanWarningCode code, std::optional<std::string> sheet, std::string message) {
    scan.warnings.push_back(ScanWarning{code, std::move(sheet), std::move(message)});
}

// One side is widened before the multiplication, which would otherwise wrap at 32 bits: 1048576
// rows of 16384 columns are 17179869184 cells.
std::uint64_t cells_of(std::uint32_t rows, std::uint32_t columns) { return static_cast<std::uint64_t>(rows) * columns; }

// Either limit is enough: 100000 rows of one column are very large, and so are 50000 rows of 100
// columns, which make 5000000 cells.
bool is_very_large(std::uint32_t rows, std::uint32_t columns) {
    return rows > kLargeSheetRows || cells_of(rows, columns) > kLargeSheetCells;
}

std::uint32_t non_blank_cells(const WorksheetRow& row) {
    std::uint32_t n = 0;
    for (const WorksheetCell& cell : row.cells) n += !platform::is_blank(cell.raw());
    return n;
}

}  // namespace

std::optional<HeaderCandidate> score_header_row(const WorksheetRow& row) {
    const std::uint32_t non_empty = non_blank_cells(row);
    if (non_empty < 2) return std::nullopt;
    // One flag per role, so two columns that name the same role count once in the score.
    std::array<bool, records::kHeaderRoleCount> seen{};
    bool any = false;
    for (const WorksheetCell& cell : row.cells) {
        if (const auto role = header_role(cell.raw())) {
            seen[static_cast<std::size_t>(*role)] = true;
            any = true;
        }
    }
    if (!any) return std::nullopt;
    HeaderCandidate candidate;
    candidate.row_number = row.original_row_number;
    candidate.non_empty_cells = non_empty;
    // Roles are declared in byte order of their wire names, so index order is the order wanted.
    for (std::size_t i = 0; i < seen.size(); ++i) {
        if (seen[i]) candidate.recognized_fields.push_back(static_cast<HeaderRole>(i));
    }
    // Three roles in a row of seven non-blank cells score 300 + 35 = 335. The width adds at least
    // 10 and at most 100, so a row with more roles outranks one with fewer, however wide: two
    // roles in two cells score 210, one role in twenty or more cells 200.
    candidate.score = static_cast<std::uint32_t>(100 * candidate.recognized_fields.size() +
                                                 5 * std::min<std::uint32_t>(non_empty, 20));
    return candidate;
}

std::vector<HeaderCandidate> likely_header_rows(std::span<const WorksheetRow> rows) {
    std::vector<HeaderCandidate> candidates;
    for (const WorksheetRow& row : rows.first(std::min(rows.size(), kHeaderSearchRows))) {
        if (auto candidate = score_header_row(row)) candidates.push_back(std::move(*candidate));
    }
    // Equal scores go to the upper row. std::sort does not keep the order of equal elements, so
    // the row number has to decide.
    std::sort(candidates.begin(), candidates.end(), [](const HeaderCandidate& a, const HeaderCandidate& b) {
        if (a.score != b.score) return a.score > b.score;
        return a.row_number < b.row_number;
    });
    if (candidates.size() > kMaxHeaderCandidates) candidates.resize(kMaxHeaderCandidates);
    return candidates;
}

void scan_sheet(WorkbookScan& scan, const std::string& sheet_name, SheetVisibility visibility,
                const std::optional<std::string>& formula_failure, const platform::CellRange& values) {
    if (visibility != SheetVisibility::visible) {
        warn(
            scan, ScanWarningCode::hidden_sheet, sheet_name,
            "Sheet '" + sheet_name + "' is " + (visibility == SheetVisibility::hidden ? "Hidden" : "VeryHidden") + ".");
    }
    if (formula_failure) {
        warn(scan, ScanWarningCode::formula_inspection_unavailable, sheet_name,
             "Formula locations could not be inspected for '" + sheet_name + "': " + *formula_failure + ".");
    }

    // A scan never fails here: only a full load refuses a huge range.
    auto read =
        read_sheet_rows(scan.file_name, scan.file_fingerprint, sheet_name, visibility, values, FormulaLookup{}, true);
    LoadedWorksheet sheet = read ? std::move(*read) : LoadedWorksheet{};

    // Size is judged by the sheet's counts, not by the length of sheet.rows, which a scan keeps to
    // the first 30 rows.
    if (is_very_large(sheet.row_count, sheet.column_count)) {
        warn(scan, ScanWarningCode::very_large_sheet, sheet_name,
             "Sheet '" + sheet_name + "' has " + std::to_string(sheet.row_count) + " rows and " +
                 std::to_string(sheet.column_count) + " columns; process it as a long-running operation.");
    }

    // A merged heading reads as one value in an otherwise empty row of at least three cells.
    const std::size_t heading_rows = std::min(sheet.rows.size(), kMergedHeadingRows);
    // One such warning is enough for a sheet: the first matching row among the top eight ends the
    // search.
    for (std::size_t i = 0; i < heading_rows; ++i) {
        const WorksheetRow& row = sheet.rows[i];
        if (row.cells.size() >= 3 && non_blank_cells(row) == 1) {
            warn(scan, ScanWarningCode::merged_cells_not_exposed, sheet_name,
                 "Row " + std::to_string(row.original_row_number) + " of '" + sheet_name +
                     "' holds a single value across an otherwise empty row, which is how a merged heading "
                     "reads here. The approved workbook reader cannot see merges; verify that heading in the "
                     "preview.");
            break;
        }
    }

    records::SheetScan out;
    out.name = sheet_name;
    out.visibility = visibility;
    out.row_count = sheet.row_count;
    out.column_count = sheet.column_count;
    // Candidates come from up to 30 rows but the preview from 20, so a candidate's row may lie
    // below the preview.
    out.likely_headers = likely_header_rows(sheet.rows);
    const std::size_t preview_rows = std::min(sheet.rows.size(), kPreviewRows);
    out.preview.reserve(preview_rows);
    for (std::size_t i = 0; i < preview_rows; ++i) {
        const WorksheetRow& row = sheet.rows[i];
        records::PreviewRow preview;
        preview.original_row_number = row.original_row_number;
        preview.values.reserve(row.cells.size());
        for (const WorksheetCell& cell : row.cells) preview.values.emplace_back(cell.iso_date().value_or(cell.raw()));
        out.preview.push_back(std::move(preview));
    }
    scan.sheets.push_back(std::move(out));
}

void finish_scan(WorkbookScan& scan) {
    std::uint64_t total = 0;
    bool one_sheet_too_large = false;
    for (const records::SheetScan& sheet : scan.sheets) {
        const std::uint64_t cells = cells_of(sheet.row_count, sheet.column_count);
        total += cells;
        // The two limits meet without a gap: a single sheet of 5000000 cells is above 4999999 and
        // already has its own warning, while two sheets of 3000000 cells each stay below it and
        // are reported here as 6000000 together.
        one_sheet_too_large = one_sheet_too_large || cells > kLargeSheetCells;
    }
    // A sheet with many rows but few cells has its own warning and does not stand in for this one.
    if (total >= kLargeWorkbookCells && !one_sheet_too_large) {
        warn(scan, ScanWarningCode::very_large_sheet, std::nullopt,
             "This workbook holds " + std::to_string(total) + " cells across " + std::to_string(scan.sheets.size()) +
                 " sheets. Scanning reads only the top of each sheet, but importing reads the chosen sheet in "
                 "full, so treat the import as a long-running operation.");
    }
    scan.capabilities = records::WorkbookCapabilities{};
}

std::expected<WorkbookScan, WorkbookError> scan_workbook(std::string_view path) {
    auto file_name = workbook_file_name(path);
    if (!file_name) return std::unexpected(file_name.error());
    // The file is read before its extension is looked at, so a file that cannot be read reports
    // that error even when its extension would be refused too.
    auto bytes = read_workbook_file(path);
    if (!bytes) return std::unexpected(bytes.error());
    auto kind = workbook_kind_from_extension(*file_name);
    if (!kind) return std::unexpected(kind.error());
    // The reader needs these bytes for as long as it lives; bytes is declared first and therefore
    // destroyed after it.
    auto reader = open_workbook_bytes(*kind, *bytes);
    if (!reader) return std::unexpected(reader.error());

    WorkbookScan scan;
    scan.file_name = std::move(*file_name);
    // Hashes the file's content alone, so a renamed copy keeps its fingerprint.
    scan.file_fingerprint =
        platform::sha256_hex(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));

    const auto& sheets = (*reader)->sheets();
    if (sheets.empty()) return std::unexpected(WorkbookError{WorkbookError::Kind::inspect, std::string(kNoWorksheets)});

    warn(scan, ScanWarningCode::filtered_rows_not_exposed, std::nullopt,
         "The approved workbook reader does not expose row filter state; filtered-out rows cannot be inferred "
         "safely.");
    try {
        for (std::size_t i = 0; i < sheets.size(); ++i) {
            // Values and formulas come from one pass; only a legacy sheet whose formulas cannot all
            // be turned into text reports its formula layer as failed on its own.
            auto ranges = (*reader)->read_sheet(i, sheet_read_limits(true));
            // A sheet whose ranges cannot be read ends the whole scan, whereas a formula failure
            // alone becomes a warning on that sheet.
            if (!ranges) {
                return std::unexpected(WorkbookError{WorkbookError::Kind::inspect, reader_error_text(ranges.error())});
            }
            std::optional<std::string> formula_failure;
            if (ranges->formula_error) formula_failure = ranges->formula_error->message();
            scan_sheet(scan, sheets[i].name, sheet_visibility(sheets[i].state), formula_failure, ranges->values);
        }
    } catch (const std::bad_alloc&) {
        // Covers reading and converting alike; the sheets scanned so far are dropped with the
        // local scan.
        return std::unexpected(
            WorkbookError{WorkbookError::Kind::inspect, "the workbook needs more memory than is available"});
    }
    finish_scan(scan);
    return scan;
}

}  // namespace quarrow::import
