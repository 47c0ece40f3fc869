/*
 * Reads an .xlsx workbook out of its ZIP package by following relationships from part to part.
 * open_xlsx opens the archive and runs load(), which finds the workbook part, lists the worksheets
 * and builds the per-style tables; a reader is handed out after that has succeeded. read_sheet
 * loads the shared strings on first use, then streams one sheet's XML through a SheetParser into a
 * value range and a formula range, plus layout details on request. Helpers share one XmlPull and
 * move it forward, so names and attributes must be read before the next event is fetched. Rows and
 * columns are 0-based in memory and 1-based in the file's text.
 */
#include "platform/workbook/xlsx_reader.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "platform/float_text.h"
#include "platform/unicode.h"
#include "platform/workbook/formula_shift.h"
#include "platform/workbook/number_format.h"
#include "platform/workbook/read_ahead_source.h"
#include "platform/workbook/xml_pull.h"

namespace quarrow::platform {

namespace {

// Both limits are 1-based maxima: a number from the file is refused when it is greater, a 0-based
// index when it is equal or greater. Column XFD is 24*676 + 6*26 + 4 = 16384.
constexpr std::uint32_t kMaxRows = 1048576;
constexpr std::uint32_t kMaxColumns = 16384;
constexpr std::size_t kMaxToken = std::size_t{256} << 20;  // one XML token (a cell's text is far shorter)

using Kind = ReadError::Kind;

// Adapts a ZipStream to the ByteSource interface, so that XmlPull or a ReadAheadSource can draw
// from an archive entry. It owns the stream.
class ZipSource final : public ByteSource {
public:
    explicit ZipSource(ZipStream stream) : stream_(std::move(stream)) {}
    std::expected<std::size_t, ReadError> read(char* out, std::size_t capacity) override {
        return stream_.read(out, capacity);
    }
    std::uint64_t size() const { return stream_.size(); }

private:
    ZipStream stream_;
};

// One opened part: its bytes, and its inflated size as the archive states it.
struct Part {
    std::unique_ptr<ByteSource> bytes;
    std::uint64_t size = 0;
};

// Parts from this size on are inflated ahead on a thread of their own.
constexpr std::uint64_t kReadAheadFrom = std::uint64_t{4} << 20;

bool is_xml_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Returns a narrower view of the same characters, so the result lives no longer than the text
// passed in. Text of nothing but white space gives an empty view.
std::string_view trim_xml_space(std::string_view s) {
    while (!s.empty() && is_xml_space(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_xml_space(s.back())) s.remove_suffix(1);
    return s;
}

// Succeeds when the whole trimmed text is digits that fit T; "+5", "-5" and an empty string fail.
// On failure `out` cannot be relied on: "12x" answers false but has already written 12, which is
// why callers with a default of 0 set it again.
template <class T>
bool parse_unsigned(std::string_view s, T& out) {
    s = trim_xml_space(s);
    if (s.empty()) return false;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && p == s.data() + s.size();
}

// Compares the last path segment of a relationship type, whatever namespace precedes it. The slash
// is required: ".../relationships/styles" matches "styles", while "styles" alone or ".../mystyles"
// does not.
bool ends_with_type(std::string_view type, std::string_view tail) {
    return type.size() > tail.size() && type.ends_with(tail) && type[type.size() - tail.size() - 1] == '/';
}

// Keeps the trailing slash so that a name can be appended directly: "xl/workbook.xml" gives "xl/",
// and a name without a folder gives an empty string.
std::string directory_of(std::string_view part) {
    const auto slash = part.rfind('/');
    return slash == std::string_view::npos ? std::string() : std::string(part.substr(0, slash + 1));
}

// A relationship target, relative to the source part's folder or absolute from the package root.
std::string resolve_target(std::string_view base_dir, std::string_view target) {
    // The segments collected below are views into this string, so it must stay unchanged until
    // they are joined again.
    std::string joined =
        target.starts_with('/') ? std::string(target.substr(1)) : std::string(base_dir) + std::string(target);
    std::vector<std::string_view> parts;
    std::string_view rest = joined;
    while (!rest.empty()) {
        const auto slash = rest.find('/');
        const std::string_view seg = rest.substr(0, slash);
        if (seg == "..") {
            // A ".." above the package root is dropped rather than refused. From "xl/worksheets/",
            // the target "../drawings/drawing1.xml" loses "worksheets" here and becomes
            // "xl/drawings/drawing1.xml".
            if (!parts.empty()) parts.pop_back();
        } else if (!seg.empty() && seg != ".") {
            parts.push_back(seg);
        }
        if (slash == std::string_view::npos) break;
        rest.remove_prefix(slash + 1);
    }
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i) out.push_back('/');
        out.append(parts[i]);
    }
    return out;
}

// One entry of a .rels part. Internal targets are comparable with archive entry names as they
// stand; external ones must not be looked up in the archive, so users test `external` first.
struct Relationship {
    std::string id;
    std::string type;
    std::string target;  // resolved part name; an external target as written
    bool external = false;
};

// "http://…/relationships/worksheet" reads "worksheet".
std::string type_word(std::string_view type) {
    const auto slash = type.rfind('/');
    return std::string(slash == std::string_view::npos ? type : type.substr(slash + 1));
}

// Callers pass an empty string for an absent attribute, which therefore reads as false.
bool parse_bool_attribute(std::string_view v) { return v == "1" || v == "true"; }

// The cell that defines a shared formula and its text. The position is kept because a dependent
// cell's formula is found by shifting the text by the distance between the two cells.
struct SharedFormula {
    std::uint32_t row;
    std::uint32_t column;
    std::string text;
};

// The values of a cell's t attribute. `unknown` is turned into a failure in cell_attributes,
// before anything is stored.
enum class CellKind : std::uint8_t { number, shared, formula_string, inline_string, boolean, error, date, unknown };

// A name against a literal, kept inline: the sheet's reader compares names once per element and
// cell, where a call each time costs more than the comparison.
[[gnu::always_inline]] inline bool named(std::string_view name, std::string_view literal) {
    // The sizes are compared first, so memcmp never reads past the end of either text.
    return name.size() == literal.size() && std::memcmp(name.data(), literal.data(), literal.size()) == 0;
}

// A cell without a type is a number. The comparison is exact and case-sensitive, and any text not
// listed gives `unknown`.
CellKind cell_kind(std::string_view t) {
    if (t.empty() || named(t, "n")) return CellKind::number;
    if (named(t, "s")) return CellKind::shared;
    if (t == "str") return CellKind::formula_string;
    if (t == "inlineStr") return CellKind::inline_string;
    if (t == "b") return CellKind::boolean;
    if (t == "e") return CellKind::error;
    if (t == "d") return CellKind::date;
    return CellKind::unknown;
}

// What the worksheets of a workbook read against: the workbook's styles and shared strings.
struct SheetContext {
    // The members are references into the reader, so a context must not outlive it, and the shared
    // strings must be loaded before a sheet is parsed against them.
    const std::vector<std::uint8_t>& date_styles;          // per cellXfs index: shows a date-time serial
    const std::pmr::vector<std::uint64_t>& shared_starts;  // item i spans [starts[i], starts[i+1])
    const std::shared_ptr<const TextBuffer>& shared_text;
    bool date1904;
    // Shared strings that are more than plain text (rich or phonetic runs), by index, ascending.
    const std::vector<std::pair<std::uint64_t, std::string>>& shared_marked;
};

// One worksheet part, read in one pass into its value range and its formula range. The buffers of
// a cell are kept from cell to cell, so that a cell costs no allocation of its own.
// "A5:A7": the area from its first to its last cell; none when malformed or reversed.
std::optional<MergedArea> merged_area(std::string_view ref) {
    // "B2:C4" gives rows 1 to 3 and columns 1 to 2. A single cell without a colon gives none, and
    // so does a corner outside the sheet's limits.
    const std::size_t colon = ref.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    CellReference first;
    CellReference last;
    if (parse_cell_reference(ref.substr(0, colon), first) != ReferenceStatus::ok ||
        parse_cell_reference(ref.substr(colon + 1), last) != ReferenceStatus::ok)
        return std::nullopt;
    if (last.row < first.row || last.column < first.column) return std::nullopt;
    return MergedArea{first.row, last.row, first.column, last.column};
}

// Tokens of the element the pull stands on (at its start event), read to its end: see PartElement.
// A hostile part cannot make the list unbounded: past the limit one "…" token stands for the rest.
constexpr std::size_t kMaxElementTokens = 4096;

// Adds one token while keeping the joined text unambiguous and the list bounded. It accepts up to
// 4096 tokens; the next call adds the ellipsis, which brings the size to 4097, and later tokens
// are dropped.
void add_token(std::vector<std::string>& tokens, std::string token) {
    // The separator and the escape itself are written as "%7C" and "%25" inside a token.
    if (token.find_first_of("|%") != std::string::npos) {
        // "a|b" becomes "a%7Cb". The percent sign has to be escaped as well: otherwise a literal
        // "%7C" in the file, written here as "%257C", could not be told from an escaped bar.
        std::string escaped;
        for (char c : token) escaped += c == '|' ? "%7C" : c == '%' ? "%25" : std::string(1, c);
        token = std::move(escaped);
    }
    if (tokens.size() < kMaxElementTokens)
        tokens.push_back(std::move(token));
    else if (tokens.size() == kMaxElementTokens)
        tokens.emplace_back("\u2026");
}

// Writes each attribute as path@name=value; for the outermost element the path is empty, giving
// "@name=value". It also fills first_cell from the first usable ref or sqref, and leaves it alone
// once set, so the earliest one in the element wins.
void attribute_tokens(const XmlPull& xml, const std::string& path, std::vector<std::string>& tokens,
                      std::optional<CellReference>& first_cell) {
    bool any = false;
    for (std::size_t i = 0; i < xml.attribute_count(); ++i) {
        const XmlPull::AttributeView a = xml.attribute_at(i);
        // Declarations do not count as attributes, so an element that carries nothing else still
        // gets its bare path as a token below.
        if (a.declaration) continue;
        any = true;
        add_token(tokens, path + "@" + std::string(a.local) + "=" + std::string(a.value));
        if (!first_cell && (a.local == "sqref" || a.local == "ref")) {
            std::string_view ref = trim_xml_space(a.value);
            // Keeps the first cell of a range or a list: "B2:C4 E5" is cut to "B2". A text that
            // does not parse leaves first_cell empty for a later attribute to fill.
            ref = ref.substr(0, ref.find_first_of(": "));
            CellReference cell;
            if (parse_cell_reference(ref, cell) == ReferenceStatus::ok) first_cell = cell;
        }
    }
    // Without this token a child element with no attributes and no text, whose presence alone may
    // carry meaning, would leave no trace.
    if (!any && !path.empty()) add_token(tokens, path);
}

// Sorts the caller's list in place and joins it, so that two elements differing just in attribute
// order give the same text: b="2" a="1" becomes "@a=1|@b=2". The order of child elements is lost
// in the same way.
std::string joined_tokens(std::vector<std::string>& tokens) {
    std::sort(tokens.begin(), tokens.end());
    std::string out;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        if (i) out.push_back('|');
        out.append(tokens[i]);
    }
    return out;
}

// Expects the pull on the element's start event and leaves it on the matching end event, so a
// caller's own loop never sees the descendants. The name and attributes are taken first, because
// the next event replaces them.
std::expected<PartElement, ReadError> read_element(XmlPull& xml) {
    PartElement element;
    element.name = std::string(xml.name());
    std::vector<std::string> tokens;
    std::optional<CellReference> first_cell;
    attribute_tokens(xml, "", tokens, first_cell);
    // A start event counts its own element in depth(), while at an end event the element has
    // already been left. A child's end therefore reports this depth, and the element's own end
    // reports one less, which ends the loop.
    const std::size_t depth = xml.depth();
    std::vector<std::string> path;
    // An anchor names its cell in <from><col>/<row> texts.
    std::optional<std::uint32_t> from_row, from_column;
    for (;;) {
        auto ev = xml.next();
        if (!ev) return std::unexpected(ev.error());
        if (*ev == XmlPull::Event::eof) return read_failure(ReadError::Kind::damaged, "a part ends inside an element");
        if (*ev == XmlPull::Event::start) {
            // The stack holds full paths rather than single names, so the top entry is already the
            // prefix for tokens: inside <from><row> it reads "from/row".
            std::string at = path.empty() ? std::string(xml.name()) : path.back() + "/" + std::string(xml.name());
            attribute_tokens(xml, at, tokens, first_cell);
            path.push_back(std::move(at));
        } else if (*ev == XmlPull::Event::text) {
            const std::string_view text = trim_xml_space(xml.text());
            if (text.empty()) continue;
            const std::string& at = path.empty() ? std::string() : path.back();
            // Text directly in the outer element has an empty path and becomes "=text". White
            // space between tags was skipped above, so indentation does not change the result.
            add_token(tokens, at + "=" + std::string(text));
            std::uint32_t number = 0;
            // The numbers of an anchor are used without subtracting 1, unlike cell references,
            // from which parse_cell_reference subtracts it.
            if (at == "from/row" && parse_unsigned(text, number)) from_row = number;
            if (at == "from/col" && parse_unsigned(text, number)) from_column = number;
        } else if (*ev == XmlPull::Event::end) {
            if (xml.depth() < depth) break;
            if (!path.empty()) path.pop_back();
        }
    }
    element.canonical = joined_tokens(tokens);
    // A ref or sqref takes precedence over an anchor. An anchor without a readable row gives no
    // position at all, even if its column was read; one with a row alone leaves the column unset.
    if (first_cell) {
        element.row = first_cell->row;
        element.column = first_cell->column;
    } else if (from_row) {
        element.row = from_row;
        element.column = from_column;
    }
    return element;
}

class SheetParser {
public:
    // Keeps references to the pull, the name, the limits and the context, so all four must outlive
    // the parser. Space is reserved just when the row limit has its default value, since a limited
    // read may stop far short of the part's cells; a part of 2,000,000 bytes reserves 100,000
    // cells.
    SheetParser(XmlPull& xml, const std::string& sheet_name, const ReadLimits& limits, const SheetContext& context,
                std::uint64_t part_size)
        : xml_(xml),
          sheet_name_(sheet_name),
          limits_(limits),
          context_(context),
          values_(limits, context.shared_text),
          formulas_(limits) {
        // No cell takes fewer than 20 bytes of XML (<c r="A1"><v>1</v></c>).
        if (limits.row_limit == ReadLimits{}.row_limit) values_.reserve(part_size / 20);
    }

    std::expected<SheetRanges, ReadError> run();

private:
    using Step = std::expected<void, ReadError>;

    // What one <c> element holds.
    struct Cell {
        // Position of the cell, 0-based. cell_attributes sets it before anything that can report
        // where().
        std::uint32_t row = 0, column = 0;
        std::uint32_t style = 0;
        CellKind kind = CellKind::number;
        // Whether the element occurred at all, which its text cannot tell: an empty <v> in a
        // formula string is an empty text, while a missing one is an empty cell.
        bool has_v = false, has_f = false, has_is = false;
        bool has_shared_index = false;
        std::uint32_t shared_index = 0;
        std::string formula_type;  // the t attribute of <f>
        std::string v, f, inline_text;
        std::optional<std::string> markup;  // with layout: what the cell holds beyond a plain value
    };

    // <row>: its number, or the one after the last.
    Step row();
    // Outside the cells: the columns, and every other element of the sheet as it stands.
    Step sheet_layout(std::string_view name);
    void note_markup(std::uint32_t row, std::optional<std::uint32_t> column, std::string what);
    // <c>: its position, style and type, its children, then what it stores. The steps taken for
    // every cell are inlined into the loop, which a call per cell would slow by about a percent.
    Step cell();
    [[gnu::always_inline]] inline Step cell_attributes();
    Step cell_children();
    Step inline_string();
    [[gnu::always_inline]] inline Step element_text(std::string& target);
    Step store_value();
    void store_formula();

    // Without a mask, each style but 0 is reported. With one, the mask decides, and a style beyond
    // its end is judged as style 0: with 3 entries, style 7 reads entry 0. An empty mask reports
    // nothing.
    bool reported_style(std::uint32_t style) const {
        const std::vector<std::uint8_t>* mask = limits_.report_styles;
        if (mask == nullptr) return style != 0;
        if (style >= mask->size()) style = 0;
        return style < mask->size() && (*mask)[style] != 0;
    }

    // Names the current cell for messages, so it is meaningful once cell_.row and cell_.column are
    // set; failures before that point name the sheet alone.
    std::string where() const {
        return "cell " + cell_reference_text(cell_.row, cell_.column) + " of sheet '" + sheet_name_ + "'";
    }
    std::unexpected<ReadError> xml_failure(const ReadError& inner) const {
        return std::unexpected(with_context("cannot read sheet '" + sheet_name_ + "': ", inner));
    }
    std::unexpected<ReadError> ends_inside_a_cell() const {
        return xml_failure(ReadError{Kind::damaged, "the sheet ends inside a cell"});
    }

    XmlPull& xml_;
    const std::string& sheet_name_;
    const ReadLimits& limits_;
    const SheetContext& context_;
    CellRangeBuilder values_;
    CellRangeBuilder formulas_;
    // Keyed by the shared index of <f>; filled and read by store_formula as the cells go by.
    std::unordered_map<std::uint32_t, SharedFormula> shared_formulas_;
    SheetLayout layout_;
    // Starts at -1 so that a first row without a number becomes row 0 when it is incremented.
    std::int64_t row_ = -1;         // current row, 0-based
    std::int64_t next_column_ = 0;  // position of a cell given without reference
    // One object for all cells: strings are cleared rather than rebuilt, so their capacity carries
    // over. Each field must be reset for every cell, or it would leak into the next one.
    Cell cell_;
    // Set by store_value and read by cell() right after it, to leave empty cells out of the list
    // of styled ones.
    ValueType stored_type_ = ValueType::empty;  // of the value the cell last stored
    // Scratch space for decoded escapes, kept for its capacity.
    std::string decoded_;
};

// Moves through three stages: before, inside and after sheetData. Inside, <row> and <c> are
// handled and other elements pass unread; outside, merged areas are gathered and, with layout, the
// rest is described. A damaged merged area is skipped, whereas a failing row or cell ends the
// read.
std::expected<SheetRanges, ReadError> SheetParser::run() {
    bool in_data = false;
    bool after_data = false;
    std::vector<MergedArea> merged;
    for (;;) {
        auto ev = xml_.next();
        if (!ev) return xml_failure(ev.error());
        if (*ev == XmlPull::Event::eof) break;
        if (*ev == XmlPull::Event::end) {
            if (in_data && named(xml_.name(), "sheetData")) {
                // Nothing after it holds cells; the merged areas follow it.
                in_data = false;
                after_data = true;
            }
            continue;
        }
        if (*ev != XmlPull::Event::start) continue;
        const std::string_view name = xml_.name();
        if (!in_data) {
            // Just the first sheetData is taken as cell data; after_data keeps a second one from
            // adding cells.
            if (!after_data && named(name, "sheetData")) {
                in_data = true;
            } else if (name == "mergeCell") {
                if (const auto area = merged_area(xml_.attribute("ref").value_or(""))) merged.push_back(*area);
            } else if (limits_.layout) {
                if (auto ok = sheet_layout(name); !ok) return std::unexpected(ok.error());
            }
            continue;
        }
        Step ok;
        if (named(name, "row"))
            ok = row();
        else if (named(name, "c"))
            ok = cell();
        if (!ok) return std::unexpected(ok.error());
    }
    // The builders are emptied into the result here, so this is the last step that may use them.
    SheetRanges ranges{values_.finish(context_.date1904), formulas_.finish(context_.date1904)};
    ranges.merged = std::move(merged);
    ranges.layout = std::move(layout_);
    return ranges;
}

// Sets the current row for the cells that follow. r="5" gives row_ 4, and a following row without
// r gives 5. Numbers are not required to rise, so a later row may go back.
SheetParser::Step SheetParser::row() {
    if (const auto r = xml_.attribute("r")) {
        std::uint64_t number = 0;
        if (!parse_unsigned(*r, number) || number == 0)
            return read_failure(Kind::damaged,
                                "sheet '" + sheet_name_ + "' has a malformed row number '" + std::string(*r) + "'");
        // The number is still 1-based here, hence "greater than"; the counted branch below tests a
        // 0-based index, hence "greater or equal".
        if (number > kMaxRows)
            return read_failure(Kind::invalid_cell, "sheet '" + sheet_name_ + "' has a row numbered " +
                                                        std::string(*r) + ", beyond the last row 1048576");
        row_ = static_cast<std::int64_t>(number) - 1;
    } else {
        ++row_;
        if (row_ >= kMaxRows)
            return read_failure(Kind::invalid_cell, "sheet '" + sheet_name_ + "' has rows beyond row 1048576");
    }
    // Cells without a reference count from column A again in each row.
    next_column_ = 0;
    if (limits_.layout) {
        const auto at = static_cast<std::uint32_t>(row_);
        const bool hidden = parse_bool_attribute(xml_.attribute("hidden").value_or(""));
        const auto height = xml_.attribute("ht");
        // Stays empty when the height is missing or is not a number; such a row counts as hidden
        // through its hidden attribute alone.
        const auto number = height ? read_float_text(trim_xml_space(*height)) : std::nullopt;
        if (hidden || (number && *number == 0)) layout_.hidden_rows.push_back(at);
        if (height) {
            // Neighbouring rows of equal height share one entry: rows 1 to 3 with ht="15" give
            // {"15", 0, 2}. Heights compare as text, so "15" and "15.0" stay apart, and a row
            // without a height ends the run because the row numbers no longer follow on.
            auto& heights = layout_.row_heights;
            if (!heights.empty() && heights.back().height == *height && heights.back().last + 1 == at)
                heights.back().last = at;
            else
                heights.push_back({std::string(*height), at, at});
        }
        // The attributes listed below pass without a mark; any other, such as outlineLevel, is
        // noted by name.
        for (std::size_t i = 0; i < xml_.attribute_count(); ++i) {
            const XmlPull::AttributeView a = xml_.attribute_at(i);
            if (a.declaration || a.local == "r" || a.local == "spans" || a.local == "s" || a.local == "customFormat" ||
                a.local == "ht" || a.local == "customHeight" || a.local == "hidden" || a.local == "dyDescent")
                continue;
            note_markup(at, std::nullopt, "row attribute '" + std::string(a.local) + "'");
        }
    }
    return {};
}

// Records each distinct text once, with the first place it was met. The search is linear, which
// suits a list no longer than the number of distinct texts; a text naming its own cell would make
// the list grow with the sheet.
void SheetParser::note_markup(std::uint32_t row, std::optional<std::uint32_t> column, std::string what) {
    auto& marks = layout_.cell_markup;
    if (std::any_of(marks.begin(), marks.end(), [&](const CellMarkup& m) { return m.what == what; })) return;
    marks.push_back({row, column, std::move(what)});
}

// Called with the pull on a start event outside the cell data. Column entries are read from their
// attributes; other children of the worksheet are kept whole as canonical text.
SheetParser::Step SheetParser::sheet_layout(std::string_view name) {
    if (name == "col") {
        ColumnSpan span;
        std::uint32_t first = 0, last = 0;
        // An entry without a usable first column is skipped without failing the sheet; a bad or
        // reversed last column shrinks the span to its first. min="2" max="4" gives columns 1 to
        // 3.
        if (!parse_unsigned(xml_.attribute("min").value_or(""), first) || first == 0) return {};
        if (!parse_unsigned(xml_.attribute("max").value_or(""), last) || last < first) last = first;
        span.first = first - 1;
        span.last = last - 1;
        const auto width = xml_.attribute("width");
        if (width) span.width = std::string(*width);
        // All attributes but the span and the width go into the canonical text. That includes
        // hidden, which is also evaluated below for the list of hidden columns.
        std::vector<std::string> tokens;
        for (std::size_t i = 0; i < xml_.attribute_count(); ++i) {
            const XmlPull::AttributeView a = xml_.attribute_at(i);
            if (a.declaration || a.local == "min" || a.local == "max" || a.local == "width") continue;
            add_token(tokens, "@" + std::string(a.local) + "=" + std::string(a.value));
        }
        span.canonical = joined_tokens(tokens);
        layout_.columns.push_back(std::move(span));
        const bool hidden = parse_bool_attribute(xml_.attribute("hidden").value_or(""));
        const auto number = width ? read_float_text(trim_xml_space(*width)) : std::nullopt;
        if (hidden || (number && *number == 0)) layout_.hidden_columns.emplace_back(first - 1, last - 1);
        return {};
    }
    // The worksheet's own children: their columns, cells and merged areas are read apart.
    if (xml_.depth() != 2 || name == "cols" || name == "mergeCells") return {};
    // Must come before read_element, which moves the pull past these attributes.
    if (name == "sheetFormatPr")
        layout_.rows_hidden_by_default = parse_bool_attribute(xml_.attribute("zeroHeight").value_or(""));
    // Consumes the whole element, so its descendants do not come back to run(). cols and
    // mergeCells returned above without being consumed for the opposite reason: their children
    // must still arrive there one by one.
    auto element = read_element(xml_);
    if (!element) return xml_failure(element.error());
    layout_.elements.push_back(std::move(*element));
    return {};
}

// The order matters. The attributes give the position and kind, the children give the texts, and
// store_value needs both; it also sets stored_type_ and may add a mark for a shared string, so the
// layout step comes last.
SheetParser::Step SheetParser::cell() {
    if (auto ok = cell_attributes(); !ok) return ok;
    if (auto ok = cell_children(); !ok) return ok;
    if (auto ok = store_value(); !ok) return ok;
    if (limits_.formulas) store_formula();
    if (limits_.layout) {
        // An <f> element counts even when it is empty, as in the dependents of a shared formula.
        if (cell_.has_f && !layout_.first_formula) layout_.first_formula.emplace(cell_.row, cell_.column);
        if (stored_type_ != ValueType::empty && reported_style(cell_.style))
            layout_.styled.push_back({cell_.row, cell_.column, cell_.style, stored_type_});
        if (cell_.markup) note_markup(cell_.row, cell_.column, std::move(*cell_.markup));
    }
    return {};
}

SheetParser::Step SheetParser::cell_attributes() {
    // Counting the attributes found lets the common cell skip the loop over all of them: a total
    // above this count means there is something else on the element.
    std::size_t read = 0;  // the attributes read below
    if (const auto r = xml_.attribute("r")) {
        ++read;
        CellReference ref;
        const auto status = parse_cell_reference(*r, ref);
        if (status == ReferenceStatus::beyond_sheet)
            return read_failure(Kind::invalid_cell, "the cell reference '" + std::string(*r) + "' of sheet '" +
                                                        sheet_name_ + "' lies beyond XFD1048576");
        if (status != ReferenceStatus::ok)
            return read_failure(Kind::damaged,
                                "sheet '" + sheet_name_ + "' has a malformed cell reference '" + std::string(*r) + "'");
        cell_.row = ref.row;
        cell_.column = ref.column;
        // The reference overrides the row element. After r="C7", a cell without a reference
        // becomes D7, whatever number its <row> had.
        row_ = cell_.row;
    } else {
        // A cell may come before any <row>; it is then placed in the first row.
        if (row_ < 0) row_ = 0;
        // After a cell in XFD the next column is 16384, which is refused here before it is
        // narrowed and stored.
        if (next_column_ >= kMaxColumns)
            return read_failure(Kind::invalid_cell, "sheet '" + sheet_name_ + "' has cells beyond column XFD");
        cell_.row = static_cast<std::uint32_t>(row_);
        cell_.column = static_cast<std::uint32_t>(next_column_);
    }
    next_column_ = static_cast<std::int64_t>(cell_.column) + 1;
    cell_.style = 0;
    if (const auto s = xml_.attribute("s")) {
        ++read;
        // Reset on failure because a text such as "12x" leaves 12 behind; a malformed style counts
        // as style 0 and does not fail the cell.
        if (!parse_unsigned(*s, cell_.style)) cell_.style = 0;
    }
    const auto type = xml_.attribute("t");
    if (type) ++read;
    cell_.markup.reset();
    // Only a cell with attributes beyond those read is looked at again: this runs once a cell.
    if (limits_.layout && xml_.attribute_count() > read) {
        // A cell carries one mark, so the first unfamiliar attribute is enough.
        for (std::size_t i = 0; i < xml_.attribute_count(); ++i) {
            const XmlPull::AttributeView a = xml_.attribute_at(i);
            if (a.declaration || a.local == "r" || a.local == "s" || a.local == "t") continue;
            cell_.markup = "cell attribute '" + std::string(a.local) + "'";
            break;
        }
    }
    const std::string_view t = type.value_or("");
    cell_.kind = cell_kind(t);
    if (cell_.kind == CellKind::unknown)
        return read_failure(Kind::invalid_cell, where() + " has the unknown type '" + std::string(t) + "'");
    return {};
}

// Reads up to the end of <c>, collecting its direct children. Nothing is interpreted here, since
// the meaning of <v> depends on the kind, which store_value looks at later.
SheetParser::Step SheetParser::cell_children() {
    cell_.has_v = cell_.has_f = cell_.has_is = cell_.has_shared_index = false;
    cell_.shared_index = 0;
    cell_.formula_type.clear();
    cell_.v.clear();
    cell_.f.clear();
    cell_.inline_text.clear();
    const std::size_t cell_depth = xml_.depth();
    for (;;) {
        auto ev = xml_.next();
        if (!ev) return xml_failure(ev.error());
        if (*ev == XmlPull::Event::eof) return ends_inside_a_cell();
        if (*ev == XmlPull::Event::end) {
            // An end event that leaves the depth below the cell's own is the end of <c> itself;
            // the ends of deeper elements are passed over.
            if (xml_.depth() < cell_depth) return {};
            continue;
        }
        // Skips text between the children and anything nested deeper. The children handled below
        // read to their own end, so their content does not arrive here.
        if (*ev != XmlPull::Event::start || xml_.depth() != cell_depth + 1) continue;
        const std::string_view child = xml_.name();
        Step ok;
        if (named(child, "v")) {
            cell_.has_v = true;
            ok = element_text(cell_.v);
        } else if (named(child, "f")) {
            cell_.has_f = true;
            // Both attributes of <f> must be read before element_text moves the pull on to the
            // formula's text.
            cell_.formula_type = xml_.attribute("t").value_or("");
            // A malformed index leaves the flag false, and the formula is then treated as an
            // ordinary one.
            if (const auto si = xml_.attribute("si")) cell_.has_shared_index = parse_unsigned(*si, cell_.shared_index);
            ok = element_text(cell_.f);
        } else if (named(child, "is")) {
            cell_.has_is = true;
            ok = inline_string();
        } else if (limits_.layout && !cell_.markup) {
            cell_.markup = "cell element '" + std::string(child) + "'";
        }
        if (!ok) return ok;
    }
}

// Starts on <is> and returns at its end. Runs "ab" and "c" with a phonetic "x" between them give
// "abc". The texts are joined without a separator.
SheetParser::Step SheetParser::inline_string() {
    // Inline rich text: the runs' t texts, phonetic runs left out.
    const std::size_t cell_depth = xml_.depth() - 1;
    // A count rather than a flag, so that an end tag closes one level and text stays excluded
    // until the outermost rPh has ended.
    std::size_t phonetic = 0;
    bool in_t = false;
    for (;;) {
        auto ev = xml_.next();
        if (!ev) return xml_failure(ev.error());
        if (*ev == XmlPull::Event::eof) return ends_inside_a_cell();
        if (*ev == XmlPull::Event::start) {
            const std::string_view name = xml_.name();
            if (name == "rPh")
                ++phonetic;
            else if (name == "t" && phonetic == 0)
                in_t = true;
            // The first mark stays, so an unfamiliar attribute of the cell noted earlier is not
            // replaced by one for its text.
            if (limits_.layout && !cell_.markup) {
                if (name == "rPh" || name == "phoneticPr")
                    cell_.markup = "phonetic text";
                else if (name == "rPr")
                    cell_.markup = "rich text";
            }
        } else if (*ev == XmlPull::Event::text) {
            if (in_t) cell_.inline_text.append(xml_.text());
        } else if (*ev == XmlPull::Event::end) {
            if (xml_.depth() <= cell_depth) return {};
            if (xml_.name() == "rPh" && phonetic > 0)
                --phonetic;
            else if (xml_.name() == "t")
                in_t = false;
        }
    }
}

// Appends to `target` without clearing it, because the text may arrive in several events. Text of
// nested elements is included, and the pull is left on the element's end.
SheetParser::Step SheetParser::element_text(std::string& target) {
    const std::size_t depth = xml_.depth();
    for (;;) {
        auto ev = xml_.next();
        if (!ev) return xml_failure(ev.error());
        if (*ev == XmlPull::Event::eof) return ends_inside_a_cell();
        if (*ev == XmlPull::Event::text)
            target.append(xml_.text());
        else if (*ev == XmlPull::Event::end && xml_.depth() < depth)
            return {};
    }
}

// Turns the collected texts into one stored value. A branch that stores something returns; one
// that finds no value breaks out of the switch and reaches add_empty at the end.
SheetParser::Step SheetParser::store_value() {
    const std::uint32_t row = cell_.row, column = cell_.column;
    const std::string& v = cell_.v;
    stored_type_ = ValueType::empty;
    switch (cell_.kind) {
        case CellKind::number: {
            std::string_view text = trim_xml_space(v);
            if (!cell_.has_v || text.empty()) break;
            // An XML number may carry a plus sign, which the number reader does not take.
            if (text.size() > 1 && text.front() == '+' && (text[1] == '.' || (text[1] >= '0' && text[1] <= '9')))
                text.remove_prefix(1);
            // Beyond the double range a number reads as infinite, below it as zero, as every
            // spreadsheet program reads it.
            const auto number = read_float_text(text);
            if (!number)
                return read_failure(Kind::not_a_number,
                                    "ParseFloatError: " + where() + " is stored as a number but holds \"" +
                                        std::string(text.substr(0, 64)) + "\", which is not a number");
            // A style index beyond the table counts as not dated, so the cell stays a plain number
            // instead of failing.
            const bool dated = cell_.style < context_.date_styles.size() && context_.date_styles[cell_.style] != 0;
            stored_type_ = dated ? ValueType::date_time : ValueType::number;
            values_.add_number(row, column, stored_type_, *number);
            return {};
        }
        case CellKind::shared: {
            const std::string_view text = trim_xml_space(v);
            if (!cell_.has_v || text.empty()) break;
            std::uint64_t i = 0;
            if (!parse_unsigned(text, i))
                return read_failure(Kind::invalid_cell, where() + " has a malformed shared-string index");
            const auto& starts = context_.shared_starts;
            // The list of starts has one entry more than there are strings. It is empty when the
            // workbook has no shared strings part, and then any index is refused.
            const std::uint64_t count = starts.empty() ? 0 : starts.size() - 1;
            if (i >= count)
                return read_failure(Kind::invalid_cell, where() + " refers to shared string " + std::string(text) +
                                                            ", beyond the " + std::to_string(count) +
                                                            " strings of the workbook");
            stored_type_ = ValueType::text;
            // The text is passed as a position and a length in the shared buffer. With starts 0,
            // 3, 3, 8, index 1 is an empty text at 3 and index 2 covers 5 bytes from 3. The
            // narrowing holds because load_shared_strings refuses an item longer than 32 bits can
            // count.
            values_.add_shared_text(row, column, starts[i], static_cast<std::uint32_t>(starts[i + 1] - starts[i]));
            if (limits_.layout && !context_.shared_marked.empty() && !cell_.markup) {
                const auto& marked = context_.shared_marked;
                // A binary search works here because load_shared_strings appends the marks in
                // rising index order.
                const auto found = std::lower_bound(marked.begin(), marked.end(), i,
                                                    [](const auto& m, std::uint64_t index) { return m.first < index; });
                if (found != marked.end() && found->first == i) cell_.markup = found->second;
            }
            return {};
        }
        case CellKind::formula_string:
        case CellKind::inline_string: {
            const bool inline_string = cell_.kind == CellKind::inline_string;
            // An inline string counts as present with either <is> or <v>, a formula string with
            // <v> alone. Text that is present but empty is stored as an empty text, not as an
            // empty cell.
            if (!(inline_string ? (cell_.has_is || cell_.has_v) : cell_.has_v)) break;
            // <is> wins over <v> when an inline string has both.
            const std::string& text = inline_string && cell_.has_is ? cell_.inline_text : v;
            stored_type_ = ValueType::text;
            // A cheap test that spares most texts the decoding: every escape begins with "_x". A
            // text that contains "_x" without a full escape comes out of the decoder unchanged.
            if (text.find("_x") != std::string::npos) {
                decode_ooxml_escapes(text, decoded_);
                values_.add_text(row, column, ValueType::text, decoded_);
            } else {
                values_.add_text(row, column, ValueType::text, text);
            }
            return {};
        }
        case CellKind::boolean: {
            const std::string_view text = trim_xml_space(v);
            // A blank value makes the cell empty, whereas any text other than the four accepted
            // spellings is a failure.
            if (!cell_.has_v || text.empty()) break;
            stored_type_ = ValueType::boolean;
            if (text == "1" || text == "true")
                values_.add_boolean(row, column, true);
            else if (text == "0" || text == "false")
                values_.add_boolean(row, column, false);
            else
                return read_failure(Kind::invalid_cell,
                                    where() + " is a boolean cell holding \"" + std::string(text.substr(0, 64)) + "\"");
            return {};
        }
        case CellKind::error:
            if (!cell_.has_v || trim_xml_space(v).empty()) break;
            stored_type_ = ValueType::error;
            // Trimming serves just to detect a blank value; the text is passed on as the file has
            // it.
            values_.add_error(row, column, v);
            return {};
        case CellKind::date:
            if (!cell_.has_v || trim_xml_space(v).empty()) break;
            stored_type_ = ValueType::iso_date_time;
            values_.add_text(row, column, ValueType::iso_date_time, v);
            return {};
        // Not reached from cell(), because cell_attributes has already refused this kind; the case
        // keeps the switch complete.
        case CellKind::unknown:
            return {};
    }
    // A cell without a value: it still overwrites one given earlier at its position.
    values_.add_empty(row, column);
    return {};
}

// Stores the formula text, or an empty entry when there is none, which replaces an earlier formula
// at the same position just as values are replaced.
void SheetParser::store_formula() {
    std::string_view formula;
    // Declared outside the branches because `formula` may be a view into it until the text is
    // added.
    std::string shifted;
    if (cell_.has_f) {
        const std::string& f = cell_.f;
        if (cell_.formula_type == "shared" && cell_.has_shared_index) {
            if (!trim_xml_space(f).empty()) {
                // A non-empty text defines the index, and a later definition with the same index
                // replaces it for the cells that follow.
                shared_formulas_[cell_.shared_index] = SharedFormula{cell_.row, cell_.column, f};
                formula = f;
            } else if (const auto it = shared_formulas_.find(cell_.shared_index); it != shared_formulas_.end()) {
                // The offsets are signed, as a dependent may lie above or left of the defining
                // cell. With "A2+B2" defined in C2, the dependent C5 asks for a shift of 3 rows
                // and 0 columns. A dependent met before its definition finds nothing and gets no
                // formula.
                shifted = shift_formula(it->second.text, static_cast<std::int64_t>(cell_.row) - it->second.row,
                                        static_cast<std::int64_t>(cell_.column) - it->second.column);
                formula = shifted;
            }
        } else {
            formula = f;
        }
    }
    if (!formula.empty())
        formulas_.add_text(cell_.row, cell_.column, ValueType::text, formula);
    else
        formulas_.add_empty(cell_.row, cell_.column);
}

class XlsxReader final : public WorkbookReader {
public:
    // Takes over the archive and nothing more; load() must succeed before the other methods have
    // anything to work on.
    XlsxReader(ZipArchive zip) : zip_(std::move(zip)) {}

    std::expected<void, ReadError> load();

    const std::vector<SheetInfo>& sheets() const override { return sheets_; }
    bool date1904() const override { return date1904_; }
    std::span<const std::string> cell_formats() const override { return cell_formats_; }
    std::span<const CellStyle> cell_styles() const override { return cell_styles_; }
    std::expected<PackageContents, ReadError> package_contents() override;
    std::expected<SheetRanges, ReadError> read_sheet(std::size_t index, const ReadLimits& limits) override;

private:
    std::expected<Part, ReadError> open_part(const std::string& part);
    // Runs `on_start` on each element start of `part` until it answers true or the part ends; a
    // failure of either names the part.
    template <typename OnStart>
    std::expected<void, ReadError> each_start(const std::string& part, OnStart&& on_start);
    std::expected<std::vector<Relationship>, ReadError> relationships(const std::string& part);
    std::expected<void, ReadError> load_styles(const std::string& part);
    std::expected<void, ReadError> load_shared_strings();

    ZipArchive zip_;
    std::vector<SheetInfo> sheets_;
    // Parallel to sheets_: entry i is the part of sheet i, so the two lists must grow together.
    std::vector<std::string> sheet_parts_;
    bool date1904_ = false;
    std::vector<std::uint8_t> date_styles_;  // per cellXfs index: shows a date-time serial
    std::vector<std::string> cell_formats_;  // per cellXfs index: its number format's code
    std::vector<CellStyle> cell_styles_;     // per cellXfs index: the whole record
    // Names of the sheets that are not worksheets. They are left out of sheets_, so an index given
    // to read_sheet does not count them.
    std::vector<std::string> other_sheets_;
    std::string workbook_part_;
    std::vector<PartElement> workbook_elements_;
    std::vector<PartElement> style_elements_;
    // Indexes of marked shared strings with their marks, in rising order for the search in
    // store_value.
    std::vector<std::pair<std::uint64_t, std::string>> shared_marked_;
    std::expected<void, ReadError> read_sheet_parts(const std::string& part, SheetLayout& layout);
    std::string shared_strings_part_;
    bool shared_strings_loaded_ = false;
    // Shared ownership lets the text be handed to the value builder of each sheet without copying
    // it.
    std::shared_ptr<const TextBuffer> shared_text_;
    std::pmr::vector<std::uint64_t> shared_starts_{page_memory()};  // item i spans [starts[i], starts[i+1])
};

std::expected<Part, ReadError> XlsxReader::open_part(const std::string& part) {
    const ZipEntry* entry = zip_.find(part);
    if (entry == nullptr) return read_failure(Kind::damaged, "the workbook has no part '" + part + "'");
    auto stream = zip_.open_stream(*entry);
    if (!stream) return std::unexpected(stream.error());
    // Taken before the stream is moved into its source on the next line.
    const std::uint64_t size = stream->size();
    auto source = std::make_unique<ZipSource>(std::move(*stream));
    // A large part (a sheet, its shared strings) is inflated on a thread of its own while its XML
    // is read here; a small one is not worth the thread.
    if (size >= kReadAheadFrom) return Part{std::make_unique<ReadAheadSource>(std::move(source)), size};
    return Part{std::move(source), size};
}

// The callback may move the pull itself, for instance with read_element; the loop then goes on
// after the element it consumed. Reaching the end of the part counts as success, whether or not
// the callback ever answered true.
template <typename OnStart>
std::expected<void, ReadError> XlsxReader::each_start(const std::string& part, OnStart&& on_start) {
    auto source = open_part(part);
    if (!source) return std::unexpected(source.error());
    // The pull draws from source->bytes, so `source` must stay alive for the whole loop. The last
    // argument is the part's size, capped at 1 MiB.
    XmlPull xml(*source->bytes, kMaxToken, static_cast<std::size_t>(std::min<std::uint64_t>(source->size, 1u << 20)));
    for (;;) {
        auto ev = xml.next();
        if (!ev) return std::unexpected(with_context("cannot read '" + part + "': ", ev.error()));
        if (*ev == XmlPull::Event::eof) return {};
        if (*ev != XmlPull::Event::start) continue;
        std::expected<bool, ReadError> done = on_start(xml);
        if (!done) return std::unexpected(with_context("cannot read '" + part + "': ", done.error()));
        if (*done) return {};
    }
}

std::expected<std::vector<Relationship>, ReadError> XlsxReader::relationships(const std::string& part) {
    std::vector<Relationship> out;
    const std::string dir = directory_of(part);
    // "xl/workbook.xml" has its relationships in "xl/_rels/workbook.xml.rels". An empty part name
    // stands for the package itself and gives "_rels/.rels".
    const std::string rels = dir + "_rels/" + part.substr(dir.size()) + ".rels";
    // A part without relationships is ordinary, so this gives an empty list rather than a failure.
    if (zip_.find(rels) == nullptr) return out;
    auto read = each_start(rels, [&](XmlPull& xml) -> std::expected<bool, ReadError> {
        if (xml.name() != "Relationship") return false;
        const auto mode = xml.attribute("TargetMode");
        Relationship r;
        r.external = mode && *mode == "External";
        r.id = std::string(xml.attribute("Id").value_or(""));
        r.type = std::string(xml.attribute("Type").value_or(""));
        r.target = r.external ? std::string(xml.attribute("Target").value_or(""))
                              : resolve_target(dir, xml.attribute("Target").value_or(""));
        out.push_back(std::move(r));
        return false;
    });
    if (!read) return std::unexpected(read.error());
    return out;
}

// Gathers what the other methods depend on: the part names, the sheet list, the date system and
// the styles. The relationships of the workbook come first, because each listed sheet names its
// part by a relationship id. The shared strings part is just noted here.
std::expected<void, ReadError> XlsxReader::load() {
    // The package names its workbook part; without package relationships the usual name serves.
    std::string workbook_part = "xl/workbook.xml";
    auto root = relationships("");
    if (!root) return std::unexpected(root.error());
    for (const auto& r : *root) {
        if (!r.external && ends_with_type(r.type, "officeDocument")) {
            workbook_part = r.target;
            break;
        }
    }
    // Tested here so that a ZIP file of another kind is reported as the wrong format; open_part
    // would call it damaged.
    if (zip_.find(workbook_part) == nullptr)
        return read_failure(Kind::wrong_format, "the file is not an .xlsx workbook (it has no workbook part)");
    workbook_part_ = workbook_part;

    auto rels = relationships(workbook_part);
    if (!rels) return std::unexpected(rels.error());
    std::string styles_part;
    for (const auto& r : *rels) {
        if (r.external) continue;
        // The first relationship of each type wins, which the test for an empty name ensures.
        if (ends_with_type(r.type, "sharedStrings") && shared_strings_part_.empty()) shared_strings_part_ = r.target;
        if (ends_with_type(r.type, "styles") && styles_part.empty()) styles_part = r.target;
    }

    auto source = open_part(workbook_part);
    if (!source) return std::unexpected(source.error());
    XmlPull xml(*source->bytes, kMaxToken, static_cast<std::size_t>(std::min<std::uint64_t>(source->size, 1u << 20)));
    bool in_sheets = false;
    for (;;) {
        auto ev = xml.next();
        if (!ev) return std::unexpected(with_context("cannot read the workbook part: ", ev.error()));
        if (*ev == XmlPull::Event::eof) break;
        if (*ev == XmlPull::Event::end && xml.name() == "sheets") in_sheets = false;
        if (*ev != XmlPull::Event::start) continue;
        const std::string_view name = xml.name();
        // Read before the branch below, where read_element consumes workbookPr along with its
        // attributes.
        if (name == "workbookPr") date1904_ = parse_bool_attribute(xml.attribute("date1904").value_or(""));
        if (xml.depth() == 2 && name != "sheets") {
            // Besides its sheet list, what the workbook says of its window, names and calculation.
            auto element = read_element(xml);
            if (!element) return std::unexpected(with_context("cannot read the workbook part: ", element.error()));
            workbook_elements_.push_back(std::move(*element));
        } else if (name == "sheets") {
            in_sheets = true;
        } else if (in_sheets && name == "sheet") {
            // Taken from inside the sheets element, whose start was passed without being consumed
            // so that its children arrive here.
            SheetInfo info;
            info.name = std::string(xml.attribute("name").value_or(""));
            const std::string_view state = xml.attribute("state").value_or("visible");
            info.state = state == "hidden"       ? SheetState::hidden
                         : state == "veryHidden" ? SheetState::very_hidden
                                                 : SheetState::visible;
            // The relationship id is the prefixed id attribute, as in r:id; the sheet's other
            // attributes do not lead to its part.
            const std::string_view id = xml.prefixed_attribute("id").value_or("");
            const Relationship* rel = nullptr;
            for (const auto& r : *rels) {
                if (!r.external && r.id == id) {
                    rel = &r;
                    break;
                }
            }
            if (rel == nullptr)
                return read_failure(Kind::damaged, "the workbook lists the sheet '" + info.name + "' without a part");
            // Chart sheets, dialog sheets and macro sheets hold no cells to import.
            if (!ends_with_type(rel->type, "worksheet")) {
                other_sheets_.push_back(std::move(info.name));
                continue;
            }
            sheets_.push_back(std::move(info));
            sheet_parts_.push_back(rel->target);
        }
    }
    // A named styles part that is not in the archive is a failure, through open_part. A workbook
    // that names none keeps empty style tables, and its numbers are never taken for dates.
    if (!styles_part.empty()) {
        auto ok = load_styles(styles_part);
        if (!ok) return ok;
    }
    return {};
}

// Collects fonts, fills, borders, number formats and cell records in one pass and joins them by
// index after the loop, so the order of the lists in the part does not matter.
std::expected<void, ReadError> XlsxReader::load_styles(const std::string& part) {
    auto source = open_part(part);
    if (!source) return std::unexpected(source.error());
    XmlPull xml(*source->bytes, kMaxToken, static_cast<std::size_t>(std::min<std::uint64_t>(source->size, 1u << 20)));
    std::unordered_map<std::uint32_t, std::string> custom;  // numFmtId -> its code
    // One cell record as read: four references still to be resolved, and the rest as canonical
    // text. References that are absent or malformed are 0.
    struct Xf {
        std::uint32_t format = 0, font = 0, fill = 0, border = 0;
        std::string alignment, other;
    };
    std::vector<Xf> xfs;
    std::vector<std::string> fonts, fills, borders;
    const auto failure = [](const ReadError& e) {
        return std::unexpected(with_context("cannot read the styles part: ", e));
    };
    for (;;) {
        auto ev = xml.next();
        if (!ev) return failure(ev.error());
        if (*ev == XmlPull::Event::eof) break;
        if (*ev != XmlPull::Event::start) continue;
        const std::string_view name = xml.name();
        const std::size_t depth = xml.depth();
        if (depth == 2) {
            // The records held in lists of their own are read at the next level; every other
            // child of the style sheet is kept as it stands.
            if (name == "numFmts" || name == "fonts" || name == "fills" || name == "borders" || name == "cellXfs")
                continue;
            // Consuming the other children whole also keeps their records from the code below: the
            // xf entries of cellStyleXfs sit at depth 3 too and would otherwise be mixed in with
            // those of cellXfs, shifting the style indexes.
            auto element = read_element(xml);
            if (!element) return failure(element.error());
            style_elements_.push_back(std::move(*element));
            continue;
        }
        if (depth != 3) continue;
        if (name == "numFmt") {
            std::uint32_t id = 0;
            if (parse_unsigned(xml.attribute("numFmtId").value_or(""), id)) {
                // A repeated id keeps the last code given.
                custom[id] = std::string(xml.attribute("formatCode").value_or(""));
            }
            continue;
        }
        if (name == "font" || name == "fill" || name == "border") {
            // Each list is filled in file order, because cell records refer to its entries by
            // position.
            auto element = read_element(xml);
            if (!element) return failure(element.error());
            (name == "font" ? fonts : name == "fill" ? fills : borders).push_back(std::move(element->canonical));
            continue;
        }
        if (name != "xf") continue;
        Xf xf;
        std::vector<std::string> other;
        for (std::size_t i = 0; i < xml.attribute_count(); ++i) {
            const XmlPull::AttributeView a = xml.attribute_at(i);
            if (a.declaration) continue;
            std::uint32_t* index = a.local == "numFmtId"   ? &xf.format
                                   : a.local == "fontId"   ? &xf.font
                                   : a.local == "fillId"   ? &xf.fill
                                   : a.local == "borderId" ? &xf.border
                                                           : nullptr;
            if (index != nullptr) {
                // A partly numeric text may have left a number behind, so the failure sets the
                // index back to 0.
                if (!parse_unsigned(a.value, *index)) *index = 0;
            } else if (!a.local.starts_with("apply")) {
                // Attributes such as applyFont are left out, so two records that differ just in
                // those compare equal.
                other.push_back("@" + std::string(a.local) + "=" + std::string(a.value));
            }
        }
        // Its children: the alignment, and anything else (protection, extensions).
        for (;;) {
            // Runs up to the end of this xf. read_element takes each child with its descendants,
            // so a start event seen here is a direct child.
            auto child = xml.next();
            if (!child) return failure(child.error());
            if (*child == XmlPull::Event::eof) break;
            if (*child == XmlPull::Event::end && xml.depth() < depth) break;
            if (*child != XmlPull::Event::start) continue;
            auto element = read_element(xml);
            if (!element) return failure(element.error());
            if (element->name == "alignment" && xf.alignment.empty())
                xf.alignment = std::move(element->canonical);
            else
                other.push_back(element->name + "{" + element->canonical + "}");
        }
        xf.other = joined_tokens(other);
        xfs.push_back(std::move(xf));
    }
    date_styles_.resize(xfs.size());
    cell_formats_.resize(xfs.size());
    cell_styles_.resize(xfs.size());
    // A record that points beyond its list gets the word "missing" instead of failing the
    // workbook. The text is copied because several cell records may share one font, fill or
    // border.
    const auto record = [](const std::vector<std::string>& list, std::uint32_t i) {
        return i < list.size() ? list[i] : std::string("missing");
    };
    for (std::size_t i = 0; i < xfs.size(); ++i) {
        const std::uint32_t format = xfs[i].format;
        // A code the file gives wins over the built-in meaning of its id.
        const auto it = custom.find(format);
        // Format 14 without a code in the file is judged by its id and listed as "builtin:14"; if
        // the file defines a code for 14, that code decides both the date test and the listed
        // text.
        date_styles_[i] = it != custom.end() ? is_date_time_format_code(it->second) : is_date_time_format_id(format);
        cell_formats_[i] = it != custom.end() ? it->second
                           : format == 0      ? std::string("General")
                                              : "builtin:" + std::to_string(format);
        cell_styles_[i] = CellStyle{cell_formats_[i],
                                    record(fonts, xfs[i].font),
                                    record(fills, xfs[i].fill),
                                    record(borders, xfs[i].border),
                                    std::move(xfs[i].alignment),
                                    std::move(xfs[i].other)};
    }
    return {};
}

// Appends the texts of all items to one buffer and records where each begins. Items "ab", "" and
// "cde" give the text "abcde" and the starts 0, 2, 2, 5.
std::expected<void, ReadError> XlsxReader::load_shared_strings() {
    // Set at once so that a workbook without shared strings also counts as loaded; read_sheet
    // takes it back when this method fails.
    shared_strings_loaded_ = true;
    shared_starts_.clear();
    // A fresh buffer for each load. It is filled through this pointer, while the member gives
    // read-only access to the same object.
    auto text = std::make_shared<TextBuffer>(page_memory());
    shared_text_ = text;
    if (shared_strings_part_.empty() || zip_.find(shared_strings_part_) == nullptr) return {};
    auto source = open_part(shared_strings_part_);
    if (!source) return std::unexpected(source.error());
    // The texts are shorter than their XML: reserve once instead of growing by copies.
    text->reserve(static_cast<std::size_t>(std::min<std::uint64_t>(source->size, std::uint64_t{1} << 30)));
    XmlPull xml(*source->bytes, kMaxToken, static_cast<std::size_t>(std::min<std::uint64_t>(source->size, 1u << 20)));
    std::string decoded;
    bool in_item = false, in_t = false;
    std::size_t phonetic = 0;  // depth inside rPh: phonetic guides are not part of the text
    std::uint64_t item_start = 0;
    std::string item_mark;  // what the item holds beyond plain text
    shared_marked_.clear();
    for (;;) {
        auto ev = xml.next();
        if (!ev) return std::unexpected(with_context("cannot read the shared strings: ", ev.error()));
        if (*ev == XmlPull::Event::eof) break;
        if (*ev == XmlPull::Event::start) {
            const std::string_view name = xml.name();
            if (name == "sst" && shared_starts_.empty()) {
                // The stated count is a hint for reserving space and nothing else. It is held down
                // by the part's size and by 1 << 26, so an inflated uniqueCount cannot claim
                // memory out of proportion to the part.
                std::uint64_t count = 0;
                if (parse_unsigned(xml.attribute("uniqueCount").value_or(""), count))
                    shared_starts_.reserve(
                        static_cast<std::size_t>(std::min({count, source->size / 12, std::uint64_t{1} << 26})) + 1);
            } else if (name == "si") {
                in_item = true;
                item_start = text->size();
            } else if (name == "rPh" || name == "phoneticPr") {
                if (name == "rPh") ++phonetic;
                // Phonetic text replaces a mark for rich text, while rich text is noted just when
                // there is no mark yet, so an item with both is marked as phonetic whatever their
                // order.
                item_mark = "phonetic text";
            } else if (name == "rPr") {
                if (item_mark.empty()) item_mark = "rich text";
            } else if (name == "t" && in_item && phonetic == 0) {
                in_t = true;
            }
        } else if (*ev == XmlPull::Event::text) {
            if (in_t) text->append(xml.text());
        } else if (*ev == XmlPull::Event::end) {
            const std::string_view name = xml.name();
            if (name == "t") {
                in_t = false;
            } else if (name == "rPh") {
                if (phonetic > 0) --phonetic;
            } else if (name == "si" && in_item) {
                in_item = false;
                // A view into the buffer, valid until the buffer changes. The decoded text
                // therefore goes into a separate string before the item is cut off and written
                // anew.
                std::string_view item(text->data() + item_start, text->size() - item_start);
                if (item.find("_x") != std::string_view::npos) {
                    decode_ooxml_escapes(item, decoded);
                    text->resize(item_start);
                    text->append(decoded);
                }
                // Measured after decoding, since this is the length store_value later narrows to
                // 32 bits.
                if (text->size() - item_start > UINT32_MAX)
                    return read_failure(Kind::too_large, "a shared string is too long");
                if (!item_mark.empty()) {
                    // The size of the list is the index of this item as long as its start has not
                    // been added, so this must stay ahead of the push_back below.
                    shared_marked_.emplace_back(shared_starts_.size(), std::move(item_mark));
                    // A moved-from string has no specified content; clearing it makes the next
                    // item start without a mark.
                    item_mark.clear();
                }
                shared_starts_.push_back(item_start);
            }
        }
    }
    // The closing entry gives the last string its end, so that item i can be read as starts[i] to
    // starts[i + 1] without a special case.
    shared_starts_.push_back(text->size());
    return {};
}

// The index counts worksheets from 0, while the message counts from 1. With layout, the parts
// related to the sheet are read after its cells, and a failure there fails the whole read.
std::expected<SheetRanges, ReadError> XlsxReader::read_sheet(std::size_t index, const ReadLimits& limits) {
    if (index >= sheets_.size())
        return read_failure(ReadError::Kind::missing_sheet,
                            "the workbook has no sheet number " + std::to_string(index + 1));
    if (!shared_strings_loaded_) {
        auto ok = load_shared_strings();
        if (!ok) {
            // Lets the next call try again instead of reading against half-loaded strings; the
            // loader clears the starts before it begins.
            shared_strings_loaded_ = false;
            return std::unexpected(ok.error());
        }
    }
    auto source = open_part(sheet_parts_[index]);
    if (!source) return std::unexpected(source.error());
    XmlPull xml(*source->bytes, kMaxToken, static_cast<std::size_t>(std::min<std::uint64_t>(source->size, 1u << 20)));
    const SheetContext context{date_styles_, shared_starts_, shared_text_, date1904_, shared_marked_};
    SheetParser parser(xml, sheets_[index].name, limits, context, source->size);
    auto ranges = parser.run();
    if (!ranges || !limits.layout) return ranges;
    if (auto ok = read_sheet_parts(sheet_parts_[index], ranges->layout); !ok) return std::unexpected(ok.error());
    return ranges;
}

// Lists each relationship of the sheet, and looks into those whose target is in the archive.
// Drawings give up their anchors one by one; from other parts a single cell position is taken.
// External or absent targets are listed without a position.
std::expected<void, ReadError> XlsxReader::read_sheet_parts(const std::string& part, SheetLayout& layout) {
    auto rels = relationships(part);
    if (!rels) return std::unexpected(rels.error());
    for (const Relationship& r : *rels) {
        PartElement related{type_word(r.type), r.target, std::nullopt, std::nullopt};
        const bool drawing = related.name == "drawing";
        if (!r.external && zip_.find(r.target) != nullptr) {
            auto read = each_start(r.target, [&](XmlPull& xml) -> std::expected<bool, ReadError> {
                if (drawing) {
                    // Anchors are the direct children of the drawing's root. read_element takes
                    // each one whole and finds its cell from the from/row and from/col texts.
                    if (xml.depth() != 2) return false;
                    auto anchor = read_element(xml);
                    if (!anchor) return std::unexpected(anchor.error());
                    layout.drawing_anchors.push_back(std::move(*anchor));
                    return false;
                }
                // Any other part: the first cell it names (a note's), then no further.
                CellReference cell;
                // A ref of "A1:C5" is cut to "A1". Elements without a usable ref are passed over,
                // and answering true ends the reading of the part at the first that has one.
                const auto ref = xml.attribute("ref");
                if (!ref ||
                    parse_cell_reference(trim_xml_space(*ref).substr(0, trim_xml_space(*ref).find_first_of(": ")),
                                         cell) != ReferenceStatus::ok)
                    return false;
                related.row = cell.row;
                related.column = cell.column;
                return true;
            });
            if (!read) return read;
        }
        layout.relationships.push_back(std::move(related));
    }
    return {};
}

// Lists the parts and relationships of the whole package first, since the theme and the property
// parts are then picked from that list. The workbook part is read a second time for its defined
// names.
std::expected<PackageContents, ReadError> XlsxReader::package_contents() {
    PackageContents contents;
    for (const ZipEntry& entry : zip_.entries()) {
        contents.parts.push_back(entry.name);
        // "xl/_rels/workbook.xml.rels" speaks for "xl/workbook.xml", "_rels/.rels" for the package.
        const std::string_view name = entry.name;
        // The last "_rels/" counts, and it must be a folder of its own: "xl/my_rels/a.rels" is
        // passed over because a letter precedes the underscore.
        const auto rels_at = name.rfind("_rels/");
        if (!name.ends_with(".rels") || rels_at == std::string_view::npos || (rels_at != 0 && name[rels_at - 1] != '/'))
            continue;
        // The 6 is the length of "_rels/" and the 5 that of ".rels". For
        // "xl/_rels/workbook.xml.rels" the folder is found at 3, and 26 - 3 - 6 - 5 = 12
        // characters remain: "workbook.xml". The two pieces cannot overlap, as ".rels" holds no
        // slash, so the subtraction does not wrap.
        const std::string source =
            std::string(name.substr(0, rels_at)) + std::string(name.substr(rels_at + 6, name.size() - rels_at - 6 - 5));
        auto rels = relationships(source);
        if (!rels) return std::unexpected(rels.error());
        // The type is shortened to its last word here, which is why the loops below compare with
        // "theme" or "core-properties" and not with a full type.
        for (Relationship& r : *rels)
            contents.relationships.push_back({source, type_word(r.type), std::move(r.target), r.external});
    }
    for (const PackageContents::Relationship& r : contents.relationships) {
        if (r.external || r.source != workbook_part_ || r.type != "theme" || zip_.find(r.target) == nullptr) continue;
        auto read = each_start(r.target, [&](XmlPull& xml) -> std::expected<bool, ReadError> {
            // Answering false goes on to the next element, so read_element is reached for each
            // colour scheme in the part.
            if (xml.name() != "clrScheme") return false;
            auto scheme = read_element(xml);
            if (!scheme) return std::unexpected(scheme.error());
            contents.theme_colours.push_back(std::move(*scheme));
            return false;
        });
        if (!read) return std::unexpected(read.error());
    }
    auto names = each_start(workbook_part_, [&](XmlPull& xml) -> std::expected<bool, ReadError> {
        if (xml.name() != "definedName") return false;
        PackageContents::DefinedName defined;
        defined.name = std::string(xml.attribute("name").value_or(""));
        std::uint32_t sheet = 0;
        // Without a readable localSheetId the sheet stays unset; otherwise the number is kept as
        // the file gives it.
        if (parse_unsigned(xml.attribute("localSheetId").value_or(""), sheet)) defined.sheet = sheet;
        const std::size_t depth = xml.depth();
        // The text of a name may come in several events, so it is gathered until the element ends.
        for (;;) {
            auto ev = xml.next();
            if (!ev) return std::unexpected(ev.error());
            if (*ev == XmlPull::Event::eof || (*ev == XmlPull::Event::end && xml.depth() < depth)) break;
            if (*ev == XmlPull::Event::text) defined.text += xml.text();
        }
        contents.defined_names.push_back(std::move(defined));
        return false;
    });
    if (!names) return std::unexpected(names.error());
    // The properties' parts, named by the package's own relationships.
    for (const PackageContents::Relationship& r : contents.relationships) {
        // An empty source marks a relationship of the package itself; the same type named by
        // another part is not considered.
        if (r.external || !r.source.empty() || zip_.find(r.target) == nullptr) continue;
        const bool core = r.type == "core-properties";
        if (!core && r.type != "extended-properties") continue;
        std::vector<PartElement>& into = core ? contents.core_properties : contents.app_properties;
        auto read = each_start(r.target, [&](XmlPull& xml) -> std::expected<bool, ReadError> {
            if (xml.depth() != 2) return false;
            auto element = read_element(xml);
            if (!element) return std::unexpected(element.error());
            into.push_back(std::move(*element));
            return false;
        });
        if (!read) return std::unexpected(read.error());
    }
    // Copied rather than moved, so that the method can be called again with the same result.
    contents.other_sheets = other_sheets_;
    contents.workbook_elements = workbook_elements_;
    contents.style_elements = style_elements_;
    return contents;
}

}  // namespace

// A failure in opening the archive or in load() is returned as it is, and the partly loaded reader
// is destroyed with it.
std::expected<std::unique_ptr<WorkbookReader>, ReadError> open_xlsx(std::span<const unsigned char> bytes,
                                                                    const ZipLimits& limits) {
    auto zip = ZipArchive::open(bytes, limits);
    if (!zip) return std::unexpected(zip.error());
    auto reader = std::make_unique<XlsxReader>(std::move(*zip));
    auto ok = reader->load();
    if (!ok) return std::unexpected(ok.error());
    return std::unique_ptr<WorkbookReader>(std::move(reader));
}

// Replaces "_xHHHH_" escapes by their characters: "a_x000D_b" becomes a, a carriage return and b.
// `out` is cleared first, so it must not be the string that `text` views. The result is never
// longer than the input, as seven characters turn into at most three bytes and a pair of fourteen
// into four.
void decode_ooxml_escapes(std::string_view text, std::string& out) {
    out.clear();
    out.reserve(text.size());
    auto hex4 = [&](std::size_t at, std::uint32_t& value) -> bool {
        // "_xHHHH_" at `at`
        if (at + 7 > text.size() || text[at] != '_' || text[at + 1] != 'x' || text[at + 6] != '_') return false;
        value = 0;
        // Exactly four digits of either case are accepted; anything else means that this is
        // ordinary text.
        for (std::size_t k = at + 2; k < at + 6; ++k) {
            const char c = text[k];
            std::uint32_t d;
            if (c >= '0' && c <= '9')
                d = static_cast<std::uint32_t>(c - '0');
            else if (c >= 'a' && c <= 'f')
                d = static_cast<std::uint32_t>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                d = static_cast<std::uint32_t>(c - 'A' + 10);
            else
                return false;
            value = value * 16 + d;
        }
        return true;
    };
    std::size_t i = 0;
    while (i < text.size()) {
        std::uint32_t unit = 0;
        if (text[i] == '_' && hex4(i, unit)) {
            // A high surrogate needs a low one in the very next escape. D83D and DE00 give 0x10000
            // + (0x3D << 10) + 0x200 = 0x1F600, and both escapes, 14 characters, are skipped
            // together.
            if (unit >= 0xD800 && unit <= 0xDBFF) {
                std::uint32_t low = 0;
                if (hex4(i + 7, low) && low >= 0xDC00 && low <= 0xDFFF) {
                    append_utf8(out, static_cast<char32_t>(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00)));
                    i += 14;
                    continue;
                }
            } else if (unit < 0xDC00 || unit > 0xDFFF) {
                append_utf8(out, static_cast<char32_t>(unit));
                // Continuing after the whole escape keeps decoded characters from being read
                // again: "_x005F_x000D_" yields an underscore followed by the plain text "x000D_".
                i += 7;
                continue;
            }
        }
        // Also reached by an escape holding an unpaired surrogate. Its underscore is copied and
        // the rest follows as ordinary text, so no invalid UTF-8 is produced from it.
        out.push_back(text[i]);
        ++i;
    }
}

// Accepts letters followed by digits and nothing else, so "$A$1" and "A1:B2" are malformed. `out`
// is written on success alone.
ReferenceStatus parse_cell_reference(std::string_view text, CellReference& out) {
    std::size_t i = 0;
    std::uint64_t column = 0;
    while (i < text.size() && ((text[i] >= 'A' && text[i] <= 'Z') || (text[i] >= 'a' && text[i] <= 'z'))) {
        // Letters count from 1 to 26 in base 26, with no zero digit: "AB" is 1*26 + 2 = 28, which
        // is index 27. Masking bit 0x20 turns lower case into upper case.
        column = column * 26 + static_cast<std::uint64_t>((text[i] & ~0x20) - 'A' + 1);
        // Holding the value at this ceiling keeps a very long run of letters from wrapping around
        // to a column that looks valid; the row is treated alike.
        if (column > 0xFFFFFFFF) column = 0xFFFFFFFF;
        ++i;
    }
    if (i == 0 || i == text.size()) return ReferenceStatus::malformed;
    const std::size_t digits_at = i;
    std::uint64_t row = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        row = row * 10 + static_cast<std::uint64_t>(text[i] - '0');
        if (row > 0xFFFFFFFF) row = 0xFFFFFFFF;
        ++i;
    }
    // The form is judged before the range, so "A0" and "XFE1x" are malformed while "XFE1" lies
    // beyond the sheet.
    if (i != text.size() || i == digits_at || row == 0) return ReferenceStatus::malformed;
    if (column > kMaxColumns || row > kMaxRows) return ReferenceStatus::beyond_sheet;
    out.row = static_cast<std::uint32_t>(row - 1);
    out.column = static_cast<std::uint32_t>(column - 1);
    return ReferenceStatus::ok;
}

// The reverse of parse_cell_reference, building the letters from the last to the first. For column
// 27, c is 28: 27 % 26 gives B, then c becomes 1 and gives A, so row 0 reads "AB1". The 64-bit
// arithmetic keeps the added 1 from wrapping.
std::string cell_reference_text(std::uint32_t row, std::uint32_t column) {
    std::string letters;
    for (std::uint64_t c = static_cast<std::uint64_t>(column) + 1; c > 0; c = (c - 1) / 26) {
        letters.insert(letters.begin(), static_cast<char>('A' + (c - 1) % 26));
    }
    return letters + std::to_string(static_cast<std::uint64_t>(row) + 1);
}

}  // namespace quarrow::platform
