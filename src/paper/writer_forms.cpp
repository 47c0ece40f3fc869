#include "paper/writer_forms.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <initializer_list>
#include <string_view>
#include <unordered_map>

#include "platform/timestamp.h"
#include "platform/workbook/xlsx_reader.h"

namespace quarrow::paper {
namespace {

constexpr std::string_view STRUCTURE_INVALID = "AUDIT_EXPORT_WORKBOOK_STRUCTURE_INVALID";

// A record's canonical text from its tokens, as the reader writes it: sorted, joined by "|".
std::string canonical(std::initializer_list<std::string_view> tokens) {
    std::vector<std::string> sorted(tokens.begin(), tokens.end());
    std::sort(sorted.begin(), sorted.end());
    std::string out;
    for (std::size_t i = 0; i < sorted.size(); ++i) {
        if (i) out.push_back('|');
        out.append(sorted[i]);
    }
    return out;
}

std::vector<std::string_view> tokens_of(std::string_view text) {
    std::vector<std::string_view> tokens;
    while (!text.empty()) {
        const auto bar = text.find('|');
        tokens.push_back(text.substr(0, bar));
        if (bar == std::string_view::npos) break;
        text.remove_prefix(bar + 1);
    }
    return tokens;
}

// --- The writer's cell looks ---

// The number formats: none, the money format, the date and date-time formats (a date cell the
// writer leaves to the spreadsheet's own short date is built-in 14).
constexpr std::array<std::string_view, 5> FORMATS = {"General", "#,##0.00;(#,##0.00);\"-\"", "yyyy-mm-dd",
                                                     "yyyy-mm-dd hh:mm", "builtin:14"};

constexpr std::string_view NAVY = "FF10243E";
constexpr std::string_view TEAL = "FF0F766E";

std::string font(bool bold, bool italic, std::string_view size, std::string_view name, std::string_view colour) {
    std::vector<std::string> tokens = {"name@val=" + std::string(name), "color@rgb=" + std::string(colour)};
    if (bold) tokens.emplace_back("b");
    if (italic) tokens.emplace_back("i");
    if (!size.empty()) tokens.push_back("sz@val=" + std::string(size));
    std::sort(tokens.begin(), tokens.end());
    std::string out;
    for (std::size_t i = 0; i < tokens.size(); ++i) out += (i ? "|" : "") + tokens[i];
    return out;
}

struct Fonts {
    std::vector<std::string> light;  // white text, shown only on a dark fill
    std::vector<std::string> dark;   // dark text, shown only on a light fill or none
};
const Fonts& writer_fonts() {
    static const Fonts fonts = {
        {font(true, false, "18", "Aptos Display", "FFFFFFFF"), font(true, false, "17", "Aptos Display", "FFFFFFFF"),
         font(true, false, "14", "Aptos Display", "FFFFFFFF"), font(true, false, "", "Aptos", "FFFFFFFF")},
        {canonical({"color@theme=1", "family@val=2", "name@val=Calibri", "scheme@val=minor", "sz@val=11"}),
         font(false, true, "10", "Aptos", NAVY), font(false, false, "10", "Aptos", "FF111827"),
         font(true, false, "", "Aptos", NAVY)},
    };
    return fonts;
}

std::string solid(std::string_view colour) {
    return canonical({"patternFill/fgColor@rgb=" + std::string(colour), "patternFill@patternType=solid"});
}

// A solid fill shows its foreground colour only: a background colour written beside it reads the same.
std::string plain_fill(const std::string& fill) {
    if (fill.find("patternFill@patternType=solid") == std::string::npos) return fill;
    std::string out;
    for (std::string_view token : tokens_of(fill)) {
        if (token.starts_with("patternFill/bgColor")) continue;
        out += (out.empty() ? "" : "|") + std::string(token);
    }
    return out;
}

bool dark_fill(const std::string& fill) { return fill == solid(NAVY) || fill == solid(TEAL); }
bool light_fill(const std::string& fill) {
    static const std::array<std::string, 5> fills = {canonical({"patternFill@patternType=none"}), solid("FFE8F1F8"),
                                                     solid("FFF8FAFC"), solid("FFE7F5F2"), solid("FFFFF7D6")};
    return std::find(fills.begin(), fills.end(), fill) != fills.end();
}

bool writers_border(const std::string& border) {
    static const std::array<std::string, 3> borders = {
        canonical({"bottom", "diagonal", "left", "right", "top"}),
        canonical({"bottom/color@rgb=FF10243E", "bottom@style=medium", "diagonal", "left", "right", "top"}),
        canonical({"bottom/color@rgb=FFCBD5E1", "bottom@style=hair", "diagonal", "left", "right", "top"})};
    return std::find(borders.begin(), borders.end(), border) != borders.end();
}

bool writers_alignment(const std::string& alignment) {
    static const std::array<std::string, 6> alignments = {
        "",
        canonical({"@vertical=top"}),
        canonical({"@vertical=center"}),
        canonical({"@vertical=top", "@wrapText=1"}),
        canonical({"@vertical=center", "@wrapText=1"}),
        canonical({"@horizontal=right", "@vertical=top", "@wrapText=1"})};
    return std::find(alignments.begin(), alignments.end(), alignment) != alignments.end();
}

bool listed(const std::vector<std::string>& list, const std::string& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

bool all_admitted(const std::string& text, std::initializer_list<std::string_view> patterns);

// What of a look the writer does not give a cell holding a value; none when it gives it all.
std::optional<std::string> foreign_part(const platform::CellStyle& style) {
    if (std::find(FORMATS.begin(), FORMATS.end(), style.number_format) == FORMATS.end())
        return "under the number format '" + style.number_format + "'";
    const Fonts& fonts = writer_fonts();
    const bool light_text = listed(fonts.light, style.font);
    if (!light_text && !listed(fonts.dark, style.font)) return std::string("in a font");
    const std::string fill = plain_fill(style.fill);
    if (!dark_fill(fill) && !light_fill(fill)) return std::string("on a fill");
    if (light_text != dark_fill(fill)) return std::string("in a font the colour of its fill");
    if (!writers_border(style.border)) return std::string("with a border");
    if (!writers_alignment(style.alignment)) return std::string("with an alignment");
    if (!all_admitted(style.other, {"@xfId=0"})) return std::string("under a cell format");
    return std::nullopt;
}

// --- Patterns of allowed tokens: a pattern ending in "*" admits any rest ---

bool admitted(std::string_view token, std::initializer_list<std::string_view> patterns) {
    for (std::string_view pattern : patterns) {
        if (pattern.ends_with('*') ? token.starts_with(pattern.substr(0, pattern.size() - 1)) : token == pattern)
            return true;
    }
    return false;
}

bool all_admitted(const std::string& text, std::initializer_list<std::string_view> patterns) {
    for (std::string_view token : tokens_of(text)) {
        if (!admitted(token, patterns)) return false;
    }
    return true;
}

// A sheet element the writer writes, with the attributes it gives it.
bool writers_sheet_element(const platform::PartElement& e) {
    const std::string& n = e.name;
    const std::string& c = e.canonical;
    if (n == "dimension") return all_admitted(c, {"@ref=*"});
    if (n == "sheetPr") return all_admitted(c, {"pageSetUpPr@fitToPage=1"});
    if (n == "sheetViews") {
        return all_admitted(c, {"sheetView@workbookViewId=0", "sheetView@showGridLines=0", "sheetView@tabSelected=1",
                                "sheetView/pane@xSplit=2", "sheetView/pane@ySplit=4", "sheetView/pane@topLeftCell=C5",
                                "sheetView/pane@activePane=bottomRight", "sheetView/pane@state=frozen",
                                "sheetView/selection@pane=bottomRight", "sheetView/selection@activeCell=*",
                                "sheetView/selection@sqref=*"});
    }
    if (n == "sheetFormatPr") {
        return all_admitted(
            c, {"@defaultRowHeight=18", "@customHeight=1", "@outlineLevelRow=0", "@outlineLevelCol=0", "@dyDescent=*"});
    }
    if (n == "autoFilter") return all_admitted(c, {"@ref=*"});
    if (n == "pageMargins") {
        return all_admitted(c, {"@left=*", "@right=*", "@top=*", "@bottom=*", "@header=*", "@footer=*"});
    }
    if (n == "pageSetup") {
        return all_admitted(c, {"@paperSize=*", "@orientation=*", "@horizontalDpi=*", "@verticalDpi=*", "@scale=*",
                                "@fitToWidth=*", "@fitToHeight=*"});
    }
    if (n == "headerFooter") return all_admitted(c, {"oddFooter", "oddFooter=Zelvik Quarrow %7C Page &P of &N"});
    if (n == "drawing") return all_admitted(c, {"@id=*"});
    return false;
}

// The title band's picture: one, at the writer's place and size in cell A1.
bool writers_anchor(const platform::PartElement& e) {
    return e.name == "oneCellAnchor" &&
           all_admitted(e.canonical, {"@editAs=oneCell", "from", "from/col", "from/col=0", "from/colOff",
                                      "from/colOff=76800", "from/row", "from/row=0", "from/rowOff", "from/rowOff=32400",
                                      "ext@cx=342900", "ext@cy=342900", "pic", "pic/*", "clientData"});
}

std::optional<double> number_of(std::string_view text) {
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

bool same_number(std::string_view text, double value) { return number_of(text) == std::optional<double>(value); }

// --- The writer's layout, sheet by sheet ---

constexpr std::string_view DATE_FORMAT = "yyyy-mm-dd";
constexpr std::string_view DATE_TIME_FORMAT = "yyyy-mm-dd hh:mm";
constexpr double DEFAULT_ROW_HEIGHT = 18;

// The writer's looks of a date that a date column does not show: with its time, and the
// spreadsheet's own short date (the memo's year end).
bool other_date_look(std::string_view format) { return format == DATE_TIME_FORMAT || format == "builtin:14"; }

constexpr std::array<double, 4> MEMO_WIDTHS = {22, 28, 52, 56};
constexpr std::array<double, 14> SUMMARY_WIDTHS = {16, 30, 16, 20, 16, 20, 16, 20, 16, 20, 16, 20, 12, 44};
constexpr std::array<double, 31> ITEMS_WIDTHS = {12, 20, 20, 16, 20, 18, 10, 15, 20, 20, 40, 38, 30, 24, 12, 20,
                                                 14, 20, 30, 54, 28, 28, 38, 38, 26, 24, 38, 22, 22, 20, 38};
constexpr std::array<double, 16> LINES_WIDTHS = {20, 20, 20, 18, 10, 15, 22, 22, 44, 28, 30, 38, 30, 24, 12, 20};
constexpr std::array<double, 15> RISK_WIDTHS = {18, 28, 24, 14, 18, 44, 46, 46, 20, 12, 30, 30, 24, 12, 20};
constexpr std::array<double, 12> MAPPING_WIDTHS = {18, 14, 22, 28, 24, 38, 20, 52, 30, 24, 12, 20};
constexpr std::array<double, 16> EXCLUSIONS_WIDTHS = {20, 14, 20, 46, 18, 10, 15, 22, 22, 42, 28, 30, 30, 24, 12, 20};
constexpr std::array<double, 12> TRAIL_WIDTHS = {18, 20, 22, 28, 20, 20, 22, 58, 30, 24, 12, 20};
constexpr std::array<double, 3> OVERVIEW_WIDTHS = {34, 44, 44};
constexpr std::array<std::uint32_t, 1> ITEMS_DATES = {7};       // Transaction date
constexpr std::array<std::uint32_t, 1> LINES_DATES = {5};       // Transaction date
constexpr std::array<std::uint32_t, 1> EXCLUSIONS_DATES = {6};  // Transaction date
constexpr std::array<std::uint32_t, 1> TRAIL_DATE_TIMES = {1};  // Occurred at

struct NamedSheet {
    std::string_view base;
    WriterSheet layout;
};
const std::array<NamedSheet, 9>& writer_sheets() {
    static const std::array<NamedSheet, 9> sheets = {{
        {"Selection Memo", {MEMO_WIDTHS, {}, {}, true, true}},
        {"Population Summary", {SUMMARY_WIDTHS, {}, {}, true, false}},
        {"Selected Items", {ITEMS_WIDTHS, ITEMS_DATES, {}, true, false}},
        {"Underlying Lines", {LINES_WIDTHS, LINES_DATES, {}, true, false}},
        {"Risk Rules and Matches", {RISK_WIDTHS, {}, {}, true, false}},
        {"Mapping and Import Issues", {MAPPING_WIDTHS, {}, {}, true, false}},
        {"Exclusions and Blocked Rows", {EXCLUSIONS_WIDTHS, EXCLUSIONS_DATES, {}, true, false}},
        {"Selection Run Audit Trail", {TRAIL_WIDTHS, {}, TRAIL_DATE_TIMES, true, false}},
        {"Paired Run Overview", {OVERVIEW_WIDTHS, {}, {}, false, true}},
    }};
    return sheets;
}

std::string what_element(const std::string& name) {
    if (name == "conditionalFormatting") return "a conditional format";
    if (name == "dataValidations") return "a data validation";
    if (name == "legacyDrawing" || name == "legacyDrawingHF") return "notes (comments)";
    if (name == "hyperlinks") return "hyperlinks";
    if (name == "sheetViews") return "a view";
    if (name == "sheetFormatPr") return "a default row format";
    if (name == "headerFooter") return "a header or footer";
    return "the element '" + name + "'";
}

std::string what_part(const std::string& type) {
    if (type == "comments") return "notes (comments)";
    if (type == "threadedComment" || type == "threadedComments") return "threaded comments";
    if (type == "vmlDrawing") return "a drawing of notes";
    if (type == "drawing") return "a drawing";
    return "a part of kind '" + type + "'";
}

std::string column_letters(std::uint32_t column) {
    const std::string cell = platform::cell_reference_text(0, column);
    return cell.substr(0, cell.size() - 1);
}

// "Worksheet 'X' row 5, cell F5 holds …" or "Worksheet 'X' holds …".
std::string where(const std::string& sheet, std::optional<std::uint32_t> row, std::optional<std::uint32_t> column) {
    std::string out = "Worksheet '" + sheet + "'";
    if (row) {
        out += " row " + std::to_string(*row + 1);
        if (column) out += ", cell " + platform::cell_reference_text(*row, *column);
    }
    return out;
}

Refusal unwritten(const std::string& sheet, std::optional<std::uint32_t> row, std::optional<std::uint32_t> column,
                  const std::string& what) {
    return refusal(STRUCTURE_INVALID, where(sheet, row, column) + " holds " + what +
                                          ", which the working paper does not write; a reviewer would read the paper "
                                          "otherwise than its cells state.");
}

// A token of a canonical text as the file wrote it: "|" and "%" come back.
std::string unescaped(std::string_view token) {
    std::string out;
    for (std::size_t i = 0; i < token.size(); ++i) {
        if (token[i] == '%' && token.substr(i, 3) == "%7C") {
            out.push_back('|');
            i += 2;
        } else if (token[i] == '%' && token.substr(i, 3) == "%25") {
            out.push_back('%');
            i += 2;
        } else {
            out.push_back(token[i]);
        }
    }
    return out;
}

// The text of an element that holds text alone (and only the attributes listed); "" for an empty
// one, none for one holding more.
std::optional<std::string> plain_text(const platform::PartElement& e,
                                      std::initializer_list<std::string_view> attributes) {
    std::string text;
    for (std::string_view token : tokens_of(e.canonical)) {
        if (token.starts_with('=')) {
            text = unescaped(token.substr(1));
        } else if (!admitted(token, attributes)) {
            return std::nullopt;
        }
    }
    return text;
}

// Whether a row (its cells as the range holds them) states anything, an empty text included.
bool states_anything(const platform::CellRange::Row& row) {
    return std::any_of(row.cells.begin(), row.cells.end(),
                       [](const platform::RangeCell& c) { return c.type != platform::ValueType::empty; });
}

// Each row at the height the writer gives it. A row that states nothing may also stand at the
// sheet's default height (a blank row between rows reads the same).
std::expected<void, Refusal> check_row_heights(const std::string& sheet, const platform::SheetRanges& read,
                                               const WriterSheet& writer) {
    const auto writers = [&](std::uint32_t row) { return writer_row_height(writer, row).value_or(DEFAULT_ROW_HEIGHT); };
    std::vector<const platform::RowHeights*> runs;
    for (const platform::RowHeights& run : read.layout.row_heights) {
        const std::optional<double> height = number_of(run.height);
        // Rows 1, 2, 3 and every row from 4 on are each given one height by the writer.
        for (const std::uint32_t from : {0u, 1u, 2u, 3u}) {
            const std::uint32_t first = std::max(run.first, from);
            const std::uint32_t last = from < 3 ? std::min(run.last, from) : run.last;
            if (first > last) continue;
            if (!height || (*height != writers(first) && *height != DEFAULT_ROW_HEIGHT))
                return std::unexpected(unwritten(sheet, first, std::nullopt, "a row " + run.height + " points high"));
        }
        runs.push_back(&run);
    }
    std::sort(runs.begin(), runs.end(), [](const auto* a, const auto* b) { return a->first < b->first; });
    std::size_t next = 0;
    const platform::CellRange& range = read.values;
    for (std::size_t i = 0; i < range.row_count(); ++i) {
        const platform::CellRange::Row row = range.row(i);
        if (!states_anything(row)) continue;
        while (next < runs.size() && runs[next]->last < row.row) ++next;
        const bool given = next < runs.size() && runs[next]->first <= row.row;
        const std::string height = given ? runs[next]->height : "18";
        if (number_of(height) != std::optional<double>(writers(row.row)))
            return std::unexpected(unwritten(sheet, row.row, std::nullopt, "a row " + height + " points high"));
    }
    return {};
}

// Each column the writer sizes at the width it gives that column, and no other column sized.
std::expected<void, Refusal> check_column_widths(const std::string& sheet, const platform::SheetLayout& layout,
                                                 const WriterSheet& writer) {
    const auto refused = [&](std::uint32_t column, const std::string& how) {
        return std::unexpected(refusal(STRUCTURE_INVALID, "Worksheet '" + sheet + "' column " + column_letters(column) +
                                                              " is " + how +
                                                              ", which the working paper does not write; a reviewer "
                                                              "would read the paper otherwise than its cells state."));
    };
    const auto columns = static_cast<std::uint32_t>(writer.widths.size());
    std::vector<bool> sized(columns, false);
    for (const platform::ColumnSpan& span : layout.columns) {
        if (!all_admitted(span.canonical, {"@customWidth=1", "@style=*"})) return refused(span.first, "formatted");
        if (!span.width) {
            if (span.first < columns) return refused(span.first, "given no width");
            continue;
        }
        for (std::uint32_t c = span.first; c <= span.last && c < columns; ++c) {
            if (!same_number(*span.width, writer.widths[c])) return refused(c, *span.width + " characters wide");
            sized[c] = true;
        }
        if (span.last >= columns) return refused(std::max(span.first, columns), *span.width + " characters wide");
    }
    for (std::uint32_t c = 0; c < columns; ++c) {
        if (!sized[c]) return refused(c, "given no width");
    }
    return {};
}

// The writer's date columns show their dates as dates ("yyyy-mm-dd"), its date-time columns with
// their times ("yyyy-mm-dd hh:mm"): never as numbers, nor in the other's look.
std::expected<void, Refusal> check_date_columns(const std::string& sheet, const platform::SheetRanges& read,
                                                std::span<const platform::CellStyle> styles,
                                                const WriterSheet& writer) {
    if (writer.dates.empty() && writer.date_times.empty()) return {};
    const auto in = [](std::span<const std::uint32_t> columns, std::uint32_t column) {
        return std::find(columns.begin(), columns.end(), column) != columns.end();
    };
    // The cells shown in a date look a date column does not use, which the reader reports.
    std::unordered_map<std::uint64_t, std::string_view> other_looks;
    for (const platform::StyledCell& cell : read.layout.styled) {
        if (cell.style >= styles.size() || (!in(writer.dates, cell.column) && !in(writer.date_times, cell.column)))
            continue;
        other_looks.emplace((std::uint64_t{cell.row} << 32) | cell.column, styles[cell.style].number_format);
    }
    const platform::CellRange& range = read.values;
    for (std::size_t i = 0; i < range.row_count(); ++i) {
        const platform::CellRange::Row row = range.row(i);
        if (row.row < 4) continue;
        for (const platform::RangeCell& cell : row.cells) {
            const auto column = static_cast<std::uint32_t>(cell.column);
            const bool date = in(writer.dates, column);
            if (!date && !in(writer.date_times, column)) continue;
            const std::string_view wanted = date ? DATE_FORMAT : DATE_TIME_FORMAT;
            const std::string shown_as = std::string(date ? "a date as " : "a date and time as ") + std::string(wanted);
            if (cell.type == platform::ValueType::integer || cell.type == platform::ValueType::number) {
                return std::unexpected(
                    refusal(STRUCTURE_INVALID, where(sheet, row.row, column) +
                                                   ": its value is shown as a number, where the working paper shows " +
                                                   shown_as + "; a reviewer would read it otherwise."));
            }
            if (cell.type != platform::ValueType::date_time) continue;
            const auto look = other_looks.find((std::uint64_t{row.row} << 32) | column);
            const std::string_view format = look == other_looks.end() ? DATE_FORMAT : look->second;
            if (format == wanted) continue;
            return std::unexpected(refusal(
                STRUCTURE_INVALID, where(sheet, row.row, column) + ": its value is shown under the number format '" +
                                       std::string(format) + "', where the working paper shows " + shown_as +
                                       "; a reviewer would read it otherwise."));
        }
    }
    return {};
}

// The value of an attribute among an element's tokens ("@name=value"), or of a child's.
std::optional<std::string> attribute_of(const platform::PartElement& e, std::string_view path) {
    for (std::string_view token : tokens_of(e.canonical)) {
        if (token.starts_with(path) && token.size() > path.size() && token[path.size()] == '=')
            return unescaped(token.substr(path.size() + 1));
    }
    return std::nullopt;
}

// The printed page as a spreadsheet program reads it, defaults filled in where nothing is written.
struct PrintedPage {
    std::string paper_size = "1";
    std::string orientation = "portrait";
    std::string scale = "100";
    std::string fit_width = "1";
    std::string fit_height = "1";
    bool fit_to_page = false;
    std::array<std::string, 6> margins = {"0.7", "0.7", "0.75", "0.75", "0.3", "0.3"};
};
constexpr std::array<std::string_view, 6> MARGINS = {"left", "right", "top", "bottom", "header", "footer"};

PrintedPage printed_page(const platform::SheetLayout& layout) {
    PrintedPage page;
    for (const platform::PartElement& e : layout.elements) {
        if (e.name == "sheetPr") {
            const std::string fit = attribute_of(e, "pageSetUpPr@fitToPage").value_or("0");
            page.fit_to_page = fit == "1" || fit == "true";
        } else if (e.name == "pageSetup") {
            page.paper_size = attribute_of(e, "@paperSize").value_or(page.paper_size);
            page.orientation = attribute_of(e, "@orientation").value_or(page.orientation);
            if (page.orientation == "default") page.orientation = "portrait";
            page.scale = attribute_of(e, "@scale").value_or(page.scale);
            page.fit_width = attribute_of(e, "@fitToWidth").value_or(page.fit_width);
            page.fit_height = attribute_of(e, "@fitToHeight").value_or(page.fit_height);
        } else if (e.name == "pageMargins") {
            for (std::size_t k = 0; k < MARGINS.size(); ++k)
                page.margins[k] = attribute_of(e, "@" + std::string(MARGINS[k])).value_or(page.margins[k]);
        }
    }
    return page;
}

// The page set-up the writer gives the sheet: A4, fitted to its pages wide and as many pages
// high as it takes, with its margins; the overview on the default page.
std::expected<void, Refusal> check_page_setup(const std::string& sheet, const platform::SheetLayout& layout,
                                              const WriterSheet& writer) {
    const PrintedPage page = printed_page(layout);
    PrintedPage writers;
    if (const std::optional<std::uint32_t> wide = writer_pages_wide(writer)) {
        writers = {"9",  writer.portrait ? "portrait" : "landscape", "100", std::to_string(*wide), "0",
                   true, {"0.3", "0.3", "0.5", "0.5", "0.2", "0.2"}};
    }
    const auto refused = [&](const std::string& what) {
        return std::unexpected(unwritten(sheet, std::nullopt, std::nullopt, "a page set-up of its own (" + what + ")"));
    };
    const std::pair<const char*, std::pair<const std::string*, const std::string*>> numbers[] = {
        {"paper size", {&page.paper_size, &writers.paper_size}},
        {"scale", {&page.scale, &writers.scale}},
        {"pages wide", {&page.fit_width, &writers.fit_width}},
        {"pages high", {&page.fit_height, &writers.fit_height}}};
    if (page.orientation != writers.orientation) return refused(page.orientation);
    if (page.fit_to_page != writers.fit_to_page)
        return refused(page.fit_to_page ? "fitted to its pages" : "not fitted to its pages");
    for (const auto& [what, values] : numbers) {
        if (number_of(*values.first) != number_of(*values.second))
            return refused(std::string(what) + " " + *values.first);
    }
    for (std::size_t k = 0; k < MARGINS.size(); ++k) {
        if (number_of(page.margins[k]) != number_of(writers.margins[k]))
            return refused(std::string(MARGINS[k]) + " margin " + page.margins[k]);
    }
    return {};
}

// A defined name's references to the sheet, "$" left out: none when one names another sheet.
std::optional<std::vector<std::string>> references_to(const std::string& sheet, std::string_view text) {
    std::string quoted = "'";
    for (char c : sheet) {
        quoted.push_back(c);
        if (c == '\'') quoted.push_back('\'');
    }
    quoted += "'!";
    std::vector<std::string> references;
    std::string plain;
    for (char c : text) {
        if (c != '$') plain.push_back(c);
    }
    std::string_view rest = plain;
    while (!rest.empty()) {
        std::string_view prefix;
        if (rest.starts_with(quoted))
            prefix = quoted;
        else if (rest.starts_with(sheet + "!"))
            prefix = std::string_view(rest).substr(0, sheet.size() + 1);
        else
            return std::nullopt;
        rest.remove_prefix(prefix.size());
        const auto comma = rest.find(',');
        references.emplace_back(rest.substr(0, comma));
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
    std::sort(references.begin(), references.end());
    return references;
}

// The writer prints each framed sheet from A1 to its last column and its last row (the heading row
// at least), with the title bands and headings (rows 1 to 4) and the first two columns repeated on
// every page; the overview it leaves to the default.
std::expected<void, Refusal> check_print_names(const std::string& sheet, std::uint32_t index,
                                               const platform::CellRange& values, const WriterSheet& writer,
                                               const platform::PackageContents& package) {
    std::uint32_t last_row = 4;
    for (std::size_t i = values.row_count(); i-- > 0;) {
        const platform::CellRange::Row row = values.row(i);
        if (states_anything(row)) {
            last_row = std::max(last_row, row.row + 1);
            break;
        }
    }
    const auto columns = static_cast<std::uint32_t>(writer.widths.size());
    const std::string last_column = column_letters(columns - 1);
    const std::vector<std::string> area = {"A1:" + last_column + std::to_string(last_row)};
    std::vector<std::string> titles = {"1:4", columns > 1 ? "A:B" : "A:A"};
    std::sort(titles.begin(), titles.end());
    const std::pair<std::string_view, const std::vector<std::string>*> writers[] = {{"_xlnm.Print_Area", &area},
                                                                                    {"_xlnm.Print_Titles", &titles}};
    for (const auto& [name, wanted] : writers) {
        const bool area_name = name == "_xlnm.Print_Area";
        const char* what = area_name ? "a print area " : "print titles ";
        bool found = false;
        for (const platform::PackageContents::DefinedName& defined : package.defined_names) {
            if (defined.name != name || defined.sheet != std::optional<std::uint32_t>(index)) continue;
            if (!writer.framed || found || references_to(sheet, defined.text) != *wanted)
                return std::unexpected(unwritten(sheet, std::nullopt, std::nullopt, what + defined.text));
            found = true;
        }
        if (!found && writer.framed) {
            return std::unexpected(
                refusal(STRUCTURE_INVALID,
                        "Worksheet '" + sheet + "' has no " + (area_name ? "print area" : "print titles") +
                            "; the working paper " +
                            (area_name ? "prints " + area.front()
                                       : "repeats rows 1:4 and columns " + titles.back() + " on every page") +
                            ", and a reviewer would read the printed paper otherwise than its cells state."));
        }
    }
    return {};
}

}  // namespace

std::vector<std::uint8_t> foreign_looks(std::span<const platform::CellStyle> styles) {
    std::vector<std::uint8_t> flags(styles.size(), 0);
    for (std::size_t i = 0; i < styles.size(); ++i) {
        flags[i] = foreign_part(styles[i]) ? 1 : other_date_look(styles[i].number_format) ? 2 : 0;
    }
    // A workbook without cell formats shows every cell as the default: the writer's own look.
    return flags;
}

std::expected<void, Refusal> check_package_forms(const platform::PackageContents& package) {
    const auto numbered = [](std::string_view name, std::string_view stem, std::string_view extension) {
        if (!name.starts_with(stem) || !name.ends_with(extension) || name.size() <= stem.size() + extension.size())
            return false;
        const std::string_view digits = name.substr(stem.size(), name.size() - stem.size() - extension.size());
        return std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    for (const std::string& part : package.parts) {
        const bool writers =
            part.ends_with('/') || part == "[Content_Types].xml" || part == "_rels/.rels" ||
            part == "docProps/app.xml" || part == "docProps/core.xml" || part == "xl/workbook.xml" ||
            part == "xl/_rels/workbook.xml.rels" || part == "xl/styles.xml" || part == "xl/sharedStrings.xml" ||
            part == "xl/theme/theme1.xml" || numbered(part, "xl/worksheets/sheet", ".xml") ||
            numbered(part, "xl/worksheets/_rels/sheet", ".xml.rels") || numbered(part, "xl/drawings/drawing", ".xml") ||
            numbered(part, "xl/drawings/_rels/drawing", ".xml.rels") || numbered(part, "xl/media/image", ".png");
        if (!writers) {
            return std::unexpected(refusal(STRUCTURE_INVALID, "The workbook holds the part '" + part +
                                                                  "', which the working paper does not write; a "
                                                                  "reviewer would read what no check compares."));
        }
    }
    for (const platform::PackageContents::Relationship& r : package.relationships) {
        const std::string& s = r.source;
        const std::string& t = r.type;
        const bool writers =
            !r.external &&
            (s.empty()                ? (t == "officeDocument" || t == "core-properties" || t == "extended-properties")
             : s == "xl/workbook.xml" ? (t == "worksheet" || t == "styles" || t == "theme" || t == "sharedStrings")
             : s.starts_with("xl/worksheets/") ? t == "drawing"
             : s.starts_with("xl/drawings/")   ? t == "image"
                                               : false);
        if (!writers) {
            return std::unexpected(refusal(STRUCTURE_INVALID, "The workbook's part '" + (s.empty() ? "package" : s) +
                                                                  "' refers to " + what_part(t) +
                                                                  ", which the working paper does not write; a "
                                                                  "reviewer would read what no check compares."));
        }
    }
    for (const platform::PartElement& e : package.workbook_elements) {
        const std::string& c = e.canonical;
        const bool writers =
            (e.name == "fileVersion" && all_admitted(c, {"@*"})) ||
            (e.name == "workbookPr" &&
             all_admitted(c, {"@defaultThemeVersion=*", "@filterPrivacy=1", "@date1904=0", "@date1904=false"})) ||
            (e.name == "bookViews" &&
             all_admitted(c, {"workbookView@xWindow=*", "workbookView@yWindow=*", "workbookView@windowWidth=*",
                              "workbookView@windowHeight=*", "workbookView@tabRatio=*", "workbookView@activeTab=*",
                              "workbookView@firstSheet=*"})) ||
            (e.name == "definedNames" &&
             all_admitted(c, {"definedName@name=_xlnm.Print_Area", "definedName@name=_xlnm.Print_Titles",
                              "definedName@name=_xlnm._FilterDatabase", "definedName@localSheetId=*",
                              "definedName@hidden=1", "definedName=*"})) ||
            (e.name == "calcPr" && all_admitted(c, {"@*"}));
        if (!writers) {
            return std::unexpected(refusal(STRUCTURE_INVALID, "The workbook states " + what_element(e.name) +
                                                                  " of its own, which the working paper does not "
                                                                  "write; a reviewer would read the paper otherwise."));
        }
    }
    // The theme's text and background colours, which the default font's colour names: black on white.
    for (const platform::PartElement& scheme : package.theme_colours) {
        for (std::string_view token : tokens_of(scheme.canonical)) {
            const bool text = token.starts_with("dk1");
            if (!text && !token.starts_with("lt1")) continue;
            const bool writers = text ? admitted(token, {"dk1", "dk1/sysClr@val=windowText",
                                                         "dk1/sysClr@lastClr=000000", "dk1/srgbClr@val=000000"})
                                      : admitted(token, {"lt1", "lt1/sysClr@val=window", "lt1/sysClr@lastClr=FFFFFF",
                                                         "lt1/srgbClr@val=FFFFFF"});
            if (!writers) {
                return std::unexpected(refusal(STRUCTURE_INVALID,
                                               "The workbook's theme gives its text or background a colour of its "
                                               "own, which the working paper does not write; a reviewer would read "
                                               "the paper otherwise."));
            }
        }
    }
    for (const platform::PartElement& e : package.style_elements) {
        const std::string& c = e.canonical;
        const bool writers =
            (e.name == "cellStyleXfs" &&
             all_admitted(c, {"@count=1", "xf@numFmtId=0", "xf@fontId=0", "xf@fillId=0", "xf@borderId=0"})) ||
            (e.name == "cellStyles" &&
             all_admitted(c, {"@count=1", "cellStyle@name=Normal", "cellStyle@xfId=0", "cellStyle@builtinId=0"})) ||
            (e.name == "dxfs" && all_admitted(c, {"@count=0"})) ||
            (e.name == "tableStyles" &&
             all_admitted(c, {"@count=0", "@defaultTableStyle=*", "@defaultPivotStyle=*"})) ||
            (e.name == "extLst" && all_admitted(c, {"ext@uri=*", "ext/slicerStyles@defaultSlicerStyle=*",
                                                    "ext/timelineStyles@defaultTimelineStyle=*"}));
        if (!writers) {
            return std::unexpected(
                refusal(STRUCTURE_INVALID, "The workbook's styles hold " +
                                               (e.name == "dxfs" ? std::string("formats for conditional formats")
                                                                 : "the records '" + e.name + "'") +
                                               ", which the working paper does not write; a "
                                               "reviewer would read the paper otherwise."));
        }
    }
    return {};
}

std::expected<void, Refusal> check_sheet_forms(const std::string& sheet, std::uint32_t index,
                                               const platform::SheetRanges& read,
                                               std::span<const platform::CellStyle> styles, const WriterSheet& writer,
                                               const platform::PackageContents& package) {
    const platform::SheetLayout& layout = read.layout;
    // The frame's width in columns; none (0) on a sheet the writer leaves unframed.
    const std::uint32_t frame_columns = writer.framed ? static_cast<std::uint32_t>(writer.widths.size()) : 0;
    for (const platform::StyledCell& cell : layout.styled) {
        const std::uint32_t index_of_style = cell.style < styles.size() ? cell.style : 0;
        if (index_of_style >= styles.size()) continue;
        const std::optional<std::string> part = foreign_part(styles[index_of_style]);
        if (!part) continue;
        return std::unexpected(refusal(STRUCTURE_INVALID, where(sheet, cell.row, cell.column) +
                                                              ": its value is shown " + *part +
                                                              ", which the working paper does not use; a reviewer "
                                                              "would read it otherwise."));
    }
    if (!layout.cell_markup.empty()) {
        const platform::CellMarkup& mark = layout.cell_markup.front();
        return std::unexpected(unwritten(sheet, mark.row, mark.column, mark.what));
    }
    if (auto checked = check_row_heights(sheet, read, writer); !checked) return checked;
    if (auto checked = check_column_widths(sheet, layout, writer); !checked) return checked;
    // The merges of the title band: C1 and C2 across the frame, on a frame of four columns or more.
    for (const platform::MergedArea& area : read.merged) {
        const bool band = frame_columns >= 4 && area.first_row == area.last_row && area.first_row < 2 &&
                          area.first_column == 2 && area.last_column + 1 == frame_columns;
        if (!band) {
            return std::unexpected(unwritten(sheet, area.first_row, area.first_column,
                                             "a merged area " +
                                                 platform::cell_reference_text(area.first_row, area.first_column) +
                                                 ":" + platform::cell_reference_text(area.last_row, area.last_column)));
        }
    }
    for (const platform::PartElement& e : layout.elements) {
        if (!writers_sheet_element(e)) return std::unexpected(unwritten(sheet, e.row, e.column, what_element(e.name)));
    }
    for (const platform::PartElement& related : layout.relationships) {
        if (related.name != "drawing")
            return std::unexpected(unwritten(sheet, related.row, related.column, what_part(related.name)));
    }
    for (const platform::PartElement& anchor : layout.drawing_anchors) {
        if (!writers_anchor(anchor) || frame_columns == 0 || layout.drawing_anchors.size() > 1)
            return std::unexpected(
                unwritten(sheet, anchor.row, anchor.column, "a drawing (a shape, text box or picture)"));
    }
    if (auto checked = check_date_columns(sheet, read, styles, writer); !checked) return checked;
    if (auto checked = check_page_setup(sheet, layout, writer); !checked) return checked;
    return check_print_names(sheet, index, read.values, writer, package);
}

std::expected<void, Refusal> check_document_properties(const platform::PackageContents& package,
                                                       const DocumentProperties& expected) {
    const auto refused = [](const std::string& name, const std::string& stated) {
        return std::unexpected(refusal(STRUCTURE_INVALID, "The workbook's document properties state " + name +
                                                              (stated.empty() ? std::string() : " '" + stated + "'") +
                                                              ", which the working paper does not write; a reviewer "
                                                              "would read the paper otherwise."));
    };
    for (const platform::PartElement& e : package.core_properties) {
        const std::optional<std::string> text = plain_text(e, {"@type=dcterms:W3CDTF"});
        const std::string& n = e.name;
        const std::string stated = text.value_or(e.canonical);
        std::optional<std::string> writers;
        if (n == "creator") writers = "Zelvik Quarrow";
        if (n == "title") writers = expected.title;
        if (n == "subject") writers = expected.subject;
        if (n == "description") writers = expected.description;
        if (n == "keywords" || n == "category") writers = "";
        if (n == "lastModifiedBy") writers = "Unknown";
        if (n == "created" || n == "modified") {
            const auto instant = platform::parse_rfc3339(text.value_or(""));
            if (!instant ||
                (expected.created_unix_seconds && instant->unix_seconds() != *expected.created_unix_seconds))
                return refused("its " + n + " time", stated);
            continue;
        }
        if (!writers || text != writers) return refused("a " + n, stated);
    }
    for (const platform::PartElement& e : package.app_properties) {
        const std::string& n = e.name;
        // The list of the package's parts, which names no figure.
        if (n == "HeadingPairs" || n == "TitlesOfParts" || n == "AppVersion") continue;
        const std::optional<std::string> text = plain_text(e, {});
        std::optional<std::string> writers;
        if (n == "Application") writers = "Microsoft Excel";
        if (n == "DocSecurity") writers = "0";
        if (n == "ScaleCrop" || n == "LinksUpToDate" || n == "SharedDoc" || n == "HyperlinksChanged") writers = "false";
        if (n == "Company") writers = expected.company;
        if (n == "Manager") writers = "";
        if (!writers || text != writers) return refused("a " + n, text.value_or(e.canonical));
    }
    return {};
}

std::optional<WriterSheet> writer_sheet(std::string_view name) {
    for (const NamedSheet& named : writer_sheets()) {
        if (name == named.base ||
            (name.size() == named.base.size() + 5 + 2 && name.ends_with(named.base) && name.substr(2, 5) == " \u2014 "))
            return named.layout;
    }
    return std::nullopt;
}

std::optional<double> writer_row_height(const WriterSheet& sheet, std::uint32_t row) {
    if (!sheet.framed) return std::nullopt;
    switch (row) {
        case 0:
            return 36;
        case 1:
            return 28;
        case 2:
            return std::nullopt;
        default:
            return 32;
    }
}

std::optional<std::uint32_t> writer_pages_wide(const WriterSheet& sheet) {
    if (!sheet.framed) return std::nullopt;
    if (sheet.portrait) return 1;
    return std::max<std::uint32_t>(1, static_cast<std::uint32_t>((sheet.widths.size() + 11) / 12));
}

}  // namespace quarrow::paper
