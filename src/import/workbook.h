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

// A sheet's visibility is a record value: the scan sends it to the interface.
using records::SheetVisibility;

struct WorkbookError {
    enum class Kind : std::uint8_t { unsupported_format, missing_file_name, read, inspect, missing_sheet };
    Kind kind;
    std::string detail;  // the error text, or the sheet name of missing_sheet

    // The text shown to the user.
    std::string message() const;
    bool operator==(const WorkbookError&) const = default;
};

// Stable storage for the texts that cells view (see workbook_detail.h).
class TextArena;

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
    // A negative number cell whose number format shows it without a sign: the sheet shows its
    // magnitude.
    bool sign_hidden() const { return sign_hidden_; }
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
    void set_sign_hidden(bool hidden) { sign_hidden_ = hidden; }

private:
    const char* raw_ = "";
    const char* formula_ = "";
    std::uint32_t raw_size_ = 0;
    std::uint32_t formula_size_ = 0;
    char iso_date_[10] = {};
    bool has_iso_date_ = false;
    bool sign_hidden_ = false;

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

// Reads the sheet in full. A value merged down over several rows (a voucher's date and number
// shown once beside its lines) stands for every row it covers: each covered cell of the area's
// first column that holds nothing takes the value of the area's first cell.
std::expected<LoadedWorksheet, WorkbookError> load_worksheet(std::string_view path, std::string_view sheet_name);

// The step of `load_worksheet` that marks the negative number cells whose format shows no sign,
// given the sheet's styled cells and, for each cell format, whether it hides the sign.
void mark_hidden_signs(LoadedWorksheet& sheet, std::span<const platform::StyledCell> styled,
                       std::span<const std::uint8_t> hiding);

// The step of `load_worksheet` that carries merged values down.
void fill_merged_areas(LoadedWorksheet& sheet, std::span<const platform::MergedArea> merged);

}  // namespace quarrow::import
