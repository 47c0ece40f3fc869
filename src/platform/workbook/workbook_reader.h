#pragma once
// What every workbook reader gives: the sheets in workbook order, the 1904 flag, and for one sheet
// its value range and its formula range, both held compactly (16-byte cells, one text arena per
// range, texts of the shared-string table referred to, never copied). A reader for another file
// format produces the same ranges through CellRangeBuilder.

#include <cstdint>
#include <expected>
#include <limits>
#include <memory>
#include <memory_resource>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/workbook/page_memory.h"
#include "platform/workbook/read_error.h"

namespace quarrow::platform {

// Text arenas of the ranges live in page memory (see page_memory.h).
using TextBuffer = std::pmr::string;

enum class SheetState : std::uint8_t { visible, hidden, very_hidden };

struct SheetInfo {
    std::string name;
    SheetState state = SheetState::visible;
};

enum class ValueType : std::uint8_t {
    empty,
    integer,        // payload: int64
    number,         // payload: double
    date_time,      // payload: double serial (days since the epoch of the workbook's date system)
    duration,       // payload: double serial of a cell formatted as elapsed time
    text,           // text
    iso_date_time,  // text: an ISO 8601 date-time as stored
    iso_duration,   // text: an ISO 8601 duration as stored
    boolean,        // payload: 0 or 1
    error,          // payload: ErrorValue; text: the error as stored
};

enum class ErrorValue : std::uint8_t { div0, na, name, null, num, ref, value, getting_data, other };

// Classifies an error text as stored ("#DIV/0!", "#GETTING_DATA", ...); any other text is `other`.
ErrorValue error_value_from_text(std::string_view text);

struct RangeCell {
    std::uint64_t payload = 0;  // number bits, integer, boolean or text offset
    std::uint32_t length = 0;   // text length
    std::uint16_t column = 0;   // 0-based
    ValueType type = ValueType::empty;
    std::uint8_t flags = 0;  // kSharedText: the text lives in the shared-string table;
                             // the high four bits hold the ErrorValue of an error cell
    static constexpr std::uint8_t kSharedText = 1;
};
static_assert(sizeof(RangeCell) == 16);

// The cells of one sheet that hold something, row by row in position order, with the smallest
// rectangle that holds them all. Rows without cells are not stored.
class CellRange {
public:
    struct Row {
        std::uint32_t row;  // 0-based
        std::span<const RangeCell> cells;
    };

    bool empty() const { return !has_values_; }
    // 0-based bounds, valid when !empty().
    std::uint32_t first_row() const { return first_row_; }
    std::uint32_t first_column() const { return first_column_; }
    std::uint32_t last_row() const { return last_row_; }
    std::uint32_t last_column() const { return last_column_; }
    bool date1904() const { return date1904_; }
    // Cells were left out by the read limits (the row limit of a scan or the cell limit).
    bool truncated() const { return truncated_; }

    std::size_t row_count() const { return rows_.size(); }
    Row row(std::size_t i) const;
    std::size_t cell_count() const { return cells_.size(); }

    std::string_view text(const RangeCell& cell) const;
    double number(const RangeCell& cell) const;
    std::int64_t integer(const RangeCell& cell) const;
    bool boolean(const RangeCell& cell) const { return cell.payload != 0; }
    ErrorValue error(const RangeCell& cell) const { return static_cast<ErrorValue>(cell.flags >> 4); }

    // Owners of the memory that text() views point into; keep one to keep the views valid.
    const std::shared_ptr<const TextBuffer>& own_text() const { return own_text_; }
    const std::shared_ptr<const TextBuffer>& shared_text() const { return shared_text_; }

private:
    friend class CellRangeBuilder;
    struct RowEntry {
        std::uint32_t row;
        std::uint64_t first;
    };
    std::vector<RowEntry> rows_;
    std::pmr::vector<RangeCell> cells_{page_memory()};
    std::shared_ptr<const TextBuffer> own_text_ = std::make_shared<const TextBuffer>();
    std::shared_ptr<const TextBuffer> shared_text_;
    std::uint32_t first_row_ = 0, first_column_ = 0, last_row_ = 0, last_column_ = 0;
    bool has_values_ = false;
    bool date1904_ = false;
    bool truncated_ = false;
};

struct ReadLimits {
    // Keep only the cells of the first `row_limit` rows of the range (counted from its first row);
    // the bounds still cover the whole sheet.
    std::uint32_t row_limit = std::numeric_limits<std::uint32_t>::max();
    // Store at most this many cells; the bounds still cover the whole sheet.
    std::uint64_t max_cells = std::numeric_limits<std::uint64_t>::max();
    bool formulas = true;  // read the formula range as well
    // Also report what changes how a sheet reads on screen beyond its values (SheetLayout).
    bool layout = false;
    // With `layout`: the cell formats (cellXfs indices) whose cells holding a value are reported
    // in SheetLayout::styled, a non-zero entry each; an index beyond the list counts as format 0.
    // None: every cell holding a value under a format other than 0.
    const std::vector<std::uint8_t>* report_styles = nullptr;
};

// Collects cells in the order a file gives them. Positions may come in any order and repeat:
// the range is sorted by position at the end and a position given twice keeps the later cell,
// even when the later one holds nothing (add_empty).
class CellRangeBuilder {
public:
    explicit CellRangeBuilder(const ReadLimits& limits = {}, std::shared_ptr<const TextBuffer> shared_text = nullptr);

    void add_number(std::uint32_t row, std::uint32_t column, ValueType type, double value);
    void add_integer(std::uint32_t row, std::uint32_t column, std::int64_t value);
    void add_boolean(std::uint32_t row, std::uint32_t column, bool value);
    void add_text(std::uint32_t row, std::uint32_t column, ValueType type, std::string_view text);
    void add_shared_text(std::uint32_t row, std::uint32_t column, std::uint64_t offset, std::uint32_t length);
    void add_error(std::uint32_t row, std::uint32_t column, std::string_view text);
    // A cell given without a value: only matters when it repeats an earlier position.
    void add_empty(std::uint32_t row, std::uint32_t column);

    // Room for this many cells, when a reader can bound the count (only the touched part of the
    // reservation costs memory).
    void reserve(std::uint64_t cells);

    CellRange finish(bool date1904);

private:
    bool admit(std::uint32_t row, std::uint32_t column, bool has_value);
    void push(std::uint32_t row, const RangeCell& cell);

    ReadLimits limits_;
    CellRange range_;
    TextBuffer text_{page_memory()};
    bool any_value_ = false;
    bool ordered_ = true;
    bool any_stored_ = false;
    std::uint32_t last_stored_row_ = 0, last_stored_column_ = 0;  // the furthest position stored
    std::uint32_t last_pushed_row_ = 0;
    std::uint32_t min_row_ = 0, max_row_ = 0, min_column_ = 0, max_column_ = 0;
};

// A merged area of a sheet: 0-based, first and last row and column included.
struct MergedArea {
    std::uint32_t first_row = 0;
    std::uint32_t last_row = 0;
    std::uint32_t first_column = 0;
    std::uint32_t last_column = 0;
    bool operator==(const MergedArea&) const = default;
};

// A cell that holds a value under a cell format other than the workbook's first (index 0).
struct StyledCell {
    std::uint32_t row = 0;  // 0-based
    std::uint32_t column = 0;
    std::uint32_t style = 0;  // index into WorkbookReader::cell_formats()
    ValueType type = ValueType::empty;
};

// An element of a part as the file gives it, written canonically: one token per attribute
// ("path@name=value"), per element without attributes ("path") and per text ("path=text"), the
// paths taken from the element itself ("" for its own attributes, "color" for a child), the tokens
// sorted and joined with "|" ("|" and "%" inside a token written "%7C" and "%25"). Two records that differ in any
// attribute or child differ here.
struct PartElement {
    std::string name;                     // local name
    std::string canonical;                // its tokens
    std::optional<std::uint32_t> row;     // 0-based first row it names (ref, sqref, a drawing's anchor)
    std::optional<std::uint32_t> column;  // 0-based first column it names
};

// Something in a sheet's cells beyond a plain value: an attribute or child of a row or cell the
// reader does not read, rich text runs, phonetic runs. Each kind once, where it first occurs.
struct CellMarkup {
    std::uint32_t row = 0;  // 0-based
    std::optional<std::uint32_t> column;
    std::string what;  // "row attribute 'ph'", "cell attribute 'ph'", "rich text", "phonetic text", ...
};

// A <col> span: 0-based first and last column, its width as the file writes it, and its other
// attributes canonically (as PartElement).
struct ColumnSpan {
    std::uint32_t first = 0;
    std::uint32_t last = 0;
    std::optional<std::string> width;
    std::string canonical;
};

// Rows `first` to `last` (0-based), one after another, each given the height `height` as written.
struct RowHeights {
    std::string height;
    std::uint32_t first = 0;
    std::uint32_t last = 0;
    bool operator==(const RowHeights&) const = default;
};

// What a reader shows of a sheet beyond its values, read only on request (ReadLimits::layout).
struct SheetLayout {
    std::vector<StyledCell> styled;          // in file order
    std::vector<std::uint32_t> hidden_rows;  // 0-based, in file order: hidden, or of no height
    // 0-based first and last column of each hidden span (hidden, or of no width).
    std::vector<std::pair<std::uint32_t, std::uint32_t>> hidden_columns;
    bool rows_hidden_by_default = false;  // rows not listed with a height of their own are not shown
    // The first cell holding a formula element of any kind (with or without text, a data table, a
    // shared formula without its master).
    std::optional<std::pair<std::uint32_t, std::uint32_t>> first_formula;
    // The heights rows are given (as written): runs of rows one after another given the same
    // height, in file order. A row given none is not listed.
    std::vector<RowHeights> row_heights;
    std::vector<ColumnSpan> columns;
    std::vector<CellMarkup> cell_markup;
    // Every element of the sheet part outside its cells, its columns and its merged areas, in file
    // order (views, formats, filters, page set-up, conditional formats, validations, drawings, ...).
    std::vector<PartElement> elements;
    // The parts the sheet refers to: name = the relationship type's last word ("drawing",
    // "comments", "vmlDrawing", "table", ...), canonical = the part's name, row and column = the
    // first cell the part names (a note's cell), where it names one.
    std::vector<PartElement> relationships;
    // Each anchor of the sheet's drawings: name "oneCellAnchor", "twoCellAnchor" or
    // "absoluteAnchor", canonical text of the whole anchor, row and column of its top left.
    std::vector<PartElement> drawing_anchors;
};

// A cell format (cellXfs entry) as the styles part gives it: its number format's code (as
// cell_formats), and its font, fill, border, alignment and every other attribute or child of the
// record, each written canonically (as PartElement). A font, fill or border index the part does
// not hold reads "missing".
struct CellStyle {
    std::string number_format;
    std::string font;
    std::string fill;
    std::string border;
    std::string alignment;
    std::string other;  // attributes beyond the indices and apply flags, xfId included, and children
};

// What the package holds beyond its sheets' cells, read only on request.
struct PackageContents {
    std::vector<std::string> parts;  // every entry of the archive, in archive order
    // Every relationship of every part: source part ("" for the package), type's last word, target
    // part (external targets as written).
    struct Relationship {
        std::string source;
        std::string type;
        std::string target;
        bool external = false;
    };
    std::vector<Relationship> relationships;
    // Workbook entries that are no worksheet (chart, dialog, macro sheets), by name.
    std::vector<std::string> other_sheets;
    // The workbook part's elements outside its sheet list, and the styles part's records beyond
    // the cell formats (number formats, fonts, fills, borders and cellXfs are given by cell_styles):
    // cell style records, named styles, differential formats, colour palettes, ...
    std::vector<PartElement> workbook_elements;
    std::vector<PartElement> style_elements;
    // The colour schemes of the workbook's theme, whose text and background colours a font's
    // theme colour names.
    std::vector<PartElement> theme_colours;
    // The workbook's defined names (print areas and titles among them): name, the position of the
    // sheet it belongs to in the workbook's sheet list, and its text as written.
    struct DefinedName {
        std::string name;
        std::optional<std::uint32_t> sheet;
        std::string text;
    };
    std::vector<DefinedName> defined_names;
    // The document's properties: each child of the core and the extended properties' root, as a
    // PartElement named by its local name.
    std::vector<PartElement> core_properties;
    std::vector<PartElement> app_properties;
};

struct SheetRanges {
    CellRange values;
    CellRange formulas;  // text cells holding each formula as the file gives it
    // Set when the values were read but the formulas could not be (a legacy file may hold a formula
    // this reader cannot turn into text); `formulas` is then empty.
    std::optional<ReadError> formula_error = std::nullopt;
    // The sheet's merged areas as the file lists them (a malformed one left out).
    std::vector<MergedArea> merged = {};
    SheetLayout layout = {};  // filled only with ReadLimits::layout
};

class WorkbookReader {
public:
    virtual ~WorkbookReader() = default;
    virtual const std::vector<SheetInfo>& sheets() const = 0;
    virtual bool date1904() const = 0;
    // The number format of each cell format (cellXfs index): the code the file gives, "General" for
    // built-in format 0, "builtin:<id>" for any other built-in one. Empty where a reader keeps none.
    virtual std::span<const std::string> cell_formats() const { return {}; }
    // Each cell format in full, where a reader keeps them (empty otherwise).
    virtual std::span<const CellStyle> cell_styles() const { return {}; }
    // The package beyond the cells; an error when a relationship part cannot be read.
    virtual std::expected<PackageContents, ReadError> package_contents() { return PackageContents{}; }
    // Values and formulas of one sheet, read in one pass, so that the formulas fail only when the
    // values fail too.
    virtual std::expected<SheetRanges, ReadError> read_sheet(std::size_t index, const ReadLimits& limits = {}) = 0;

    std::expected<CellRange, ReadError> value_range(std::size_t index);
    std::expected<CellRange, ReadError> formula_range(std::size_t index);
};

}  // namespace quarrow::platform
