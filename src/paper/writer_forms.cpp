#include "paper/writer_forms.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <initializer_list>
#include <string_view>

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

// Heights and widths the writer gives, in points and characters.
constexpr std::array<double, 4> ROW_HEIGHTS = {18, 28, 32, 36};
constexpr std::array<double, 22> COLUMN_WIDTHS = {10, 12, 14, 15, 16, 18, 20, 22, 24, 26, 28,
                                                  30, 34, 38, 40, 42, 44, 46, 52, 54, 56, 58};

template <std::size_t N>
bool one_of(const std::string& text, const std::array<double, N>& values) {
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return false;
    return std::find(values.begin(), values.end(), value) != values.end();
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

}  // namespace

std::vector<std::uint8_t> foreign_looks(std::span<const platform::CellStyle> styles) {
    std::vector<std::uint8_t> flags(styles.size(), 0);
    for (std::size_t i = 0; i < styles.size(); ++i) flags[i] = foreign_part(styles[i]) ? 1 : 0;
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

std::expected<void, Refusal> check_sheet_forms(const std::string& sheet, const platform::SheetRanges& read,
                                               std::span<const platform::CellStyle> styles,
                                               std::optional<std::uint32_t> frame_columns) {
    const platform::SheetLayout& layout = read.layout;
    for (const platform::StyledCell& cell : layout.styled) {
        const std::uint32_t index = cell.style < styles.size() ? cell.style : 0;
        if (index >= styles.size()) continue;
        const std::optional<std::string> part = foreign_part(styles[index]);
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
    for (const auto& [height, row] : layout.row_heights) {
        if (!one_of(height, ROW_HEIGHTS))
            return std::unexpected(unwritten(sheet, row, std::nullopt, "a row " + height + " points high"));
    }
    for (const platform::ColumnSpan& span : layout.columns) {
        if ((span.width && !one_of(*span.width, COLUMN_WIDTHS)) ||
            !all_admitted(span.canonical, {"@customWidth=1", "@style=*"})) {
            return std::unexpected(refusal(
                STRUCTURE_INVALID, "Worksheet '" + sheet + "' column " + column_letters(span.first) + " is " +
                                       (span.width ? *span.width + " characters wide" : "formatted") +
                                       ", which the working paper does not write; a reviewer would read the paper "
                                       "otherwise than its cells state."));
        }
    }
    // The merges of the title band: C1 and C2 across the frame, on a frame of four columns or more.
    for (const platform::MergedArea& area : read.merged) {
        const bool band = frame_columns && *frame_columns >= 4 && area.first_row == area.last_row &&
                          area.first_row < 2 && area.first_column == 2 && area.last_column + 1 == *frame_columns;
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
        if (!writers_anchor(anchor) || !frame_columns || layout.drawing_anchors.size() > 1)
            return std::unexpected(
                unwritten(sheet, anchor.row, anchor.column, "a drawing (a shape, text box or picture)"));
    }
    return {};
}

}  // namespace quarrow::paper
