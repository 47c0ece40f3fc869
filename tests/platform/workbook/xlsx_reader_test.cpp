/*
 * Tests the .xlsx reader on packages built in memory from an XlsxBook, whose sheets are given as
 * raw XML. Most tests go through open_book, then read a sheet by its index in the list and compare
 * compact text made by dump or bounds. Opening and reading fail separately: damage inside a sheet
 * shows up when that sheet is read, while a bad styles part already stops the opening. The last
 * two tests call the escape decoder and the cell reference parser directly. Positions are
 * zero-based in the results, but count from one in the XML and in reference texts.
 */
#include "platform/workbook/xlsx_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/float_text.h"
#include "support/cell_ranges.h"
#include "support/zip_writer.h"

namespace quarrow::platform {
namespace {

using quarrow::testing::make_xlsx;
using quarrow::testing::XlsxBook;

// Keeps a package and its reader together, because the reader was opened on a pointer into bytes.
// Members are destroyed in reverse order, so with bytes declared first the reader goes before the
// memory it was given. Keep this order.
struct Opened {
    std::string bytes;
    std::unique_ptr<WorkbookReader> reader;
};

// Builds the package and opens it. A refusal is recorded as a test failure but does not stop the
// test: reader then stays null, which is why callers assert it before using it. The bytes are
// stored in the result before opening, so that the pointer handed over does not refer to a local
// temporary.
Opened open_book(const XlsxBook& desc) {
    Opened o;
    o.bytes = make_xlsx(desc);
    auto r = open_xlsx({reinterpret_cast<const unsigned char*>(o.bytes.data()), o.bytes.size()});
    // The error may be asked for only when there is one, hence the condition inside the message.
    EXPECT_TRUE(r) << (r ? "" : r.error().message());
    if (r) o.reader = std::move(*r);
    return o;
}

using quarrow::testing::dump;

// Gives the used range as text, such as B2:P2. A range of one cell still shows both corners, as in
// C5:C5, and an empty one is named before its corners are asked for.
std::string bounds(const CellRange& range) {
    if (range.empty()) return "empty";
    return cell_reference_text(range.first_row(), range.first_column()) + ":" +
           cell_reference_text(range.last_row(), range.last_column());
}

// Describes a workbook with a single sheet. The data is the row markup that goes inside the sheet,
// and each shared string is the inner XML of its item, for example <t>x</t>, so that tests can
// also pass rich or phonetic text.
XlsxBook one_sheet(std::string data, std::vector<std::string> shared = {}) {
    XlsxBook desc;
    desc.sheets.push_back({"Sheet1", std::move(data)});
    desc.shared_strings = std::move(shared);
    return desc;
}

TEST(XlsxReader, ListsWorksheetsInOrderWithVisibilityAndSkipsChartSheets) {
    XlsxBook desc;
    // The fifth field makes Chart a chart sheet, which is not listed. Three sheets remain, so
    // index 2 below means Secret, and having no cells it must read as an empty range and not as an
    // error.
    desc.sheets = {{"GL", ""}, {"Chart", "", "", false, true}, {"Old", "", "hidden"}, {"Secret", "", "veryHidden"}};
    desc.absolute_targets = true;
    auto o = open_book(desc);
    ASSERT_TRUE(o.reader);
    const auto& sheets = o.reader->sheets();
    ASSERT_EQ(sheets.size(), 3u);
    EXPECT_EQ(sheets[0].name, "GL");
    EXPECT_EQ(sheets[0].state, SheetState::visible);
    EXPECT_EQ(sheets[1].name, "Old");
    EXPECT_EQ(sheets[1].state, SheetState::hidden);
    EXPECT_EQ(sheets[2].state, SheetState::very_hidden);
    EXPECT_FALSE(o.reader->date1904());
    auto values = o.reader->value_range(2);
    ASSERT_TRUE(values);
    EXPECT_TRUE(values->empty());
}

TEST(XlsxReader, ReadsEveryCellType) {
    // The s attribute picks a cell format by index: 1 and 2 are date formats, so C2 and D2 come
    // out as dates, while 3 is a number format and leaves E2 a number. Values of type s index the
    // shared strings given at the end.
    auto o = open_book(
        one_sheet("<row r=\"2\">"
                  "<c r=\"B2\"><v>1234.5</v></c>"
                  "<c r=\"C2\" s=\"1\"><v>45291.75</v></c>"
                  "<c r=\"D2\" s=\"2\"><v>1</v></c>"
                  "<c r=\"E2\" s=\"3\"><v>-0.1</v></c>"
                  "<c r=\"F2\" t=\"s\"><v>1</v></c>"
                  "<c r=\"G2\" t=\"s\"><v>2</v></c>"
                  "<c r=\"H2\" t=\"inlineStr\"><is><r><t>in</t></r><r><t xml:space=\"preserve\"> line</t></r></is></c>"
                  "<c r=\"I2\" t=\"str\"><f>A1&amp;\"x\"</f><v>r_x000D__x005F_x000A_</v></c>"
                  "<c r=\"J2\" t=\"b\"><v>1</v></c>"
                  "<c r=\"K2\" t=\"e\"><v>#GETTING_DATA</v></c>"
                  "<c r=\"L2\" t=\"e\"><v>#SPILL!</v></c>"
                  "<c r=\"M2\" t=\"d\"><v>2024-02-29T10:00:00</v></c>"
                  "<c r=\"N2\" t=\"inlineStr\"><is><t></t></is></c>"
                  "<c r=\"O2\" t=\"s\"><v>0</v></c>"
                  "<c r=\"P2\"><v>+1.5</v></c>"
                  "</row>",
                  {"<t></t>", "<t xml:space=\"preserve\">  Debit  </t>",
                   "<r><rPr><b/></rPr><t>Ri</t></r><r><t>ch</t></r><rPh sb=\"0\" eb=\"1\"><t>ignored</t></rPh>"}));
    ASSERT_TRUE(o.reader);
    auto values = o.reader->value_range(0);
    ASSERT_TRUE(values) << values.error().message();
    // Each entry is reference, type mark, value. F2 keeps its outer spaces, and G2 joins its runs
    // but drops the phonetic text. In I2 the first escape becomes a carriage return and _x005F_ an
    // underscore, which is not read again together with the x000A_ after it. N2 and O2 hold empty
    // strings, which still count as values, and P2 shows that one leading plus is accepted.
    EXPECT_EQ(dump(*values),
              "B2 n 1234.5 | C2 d 45291.75 | D2 d 1 | E2 n -0.1 | F2 s   Debit   | G2 s Rich | "
              "H2 s in line | I2 s r\r_x000A_ | J2 b 1 | K2 e7 #GETTING_DATA | L2 e8 #SPILL! | "
              "M2 iso 2024-02-29T10:00:00 | N2 s  | O2 s  | P2 n 1.5");
    EXPECT_EQ(bounds(*values), "B2:P2");
}

TEST(XlsxReader, TheUsedRangeIgnoresDimensionAndCellsWithoutValue) {
    auto o =
        open_book(one_sheet("<row r=\"1\"><c r=\"A1\" s=\"1\"/><c r=\"Z1\"><f>1+1</f></c></row>"
                            "<row r=\"5\"><c r=\"C5\"><v>7</v></c></row>"
                            "<row r=\"9\"><c r=\"D9\" t=\"s\"/><c r=\"E9\" t=\"str\"><f>X1</f></c></row>"));
    ASSERT_TRUE(o.reader);
    auto sheet = o.reader->read_sheet(0);
    ASSERT_TRUE(sheet);
    // Only C5 has a value. A1 has just a style, D9 a type without content, and Z1 and E9 a formula
    // without a stored result; those two appear among the formulas but do not widen the range of
    // values.
    EXPECT_EQ(bounds(sheet->values), "C5:C5");
    EXPECT_EQ(dump(sheet->formulas), "Z1 s 1+1 | E9 s X1");
}

TEST(XlsxReader, PlacesCellsByReferenceAndKeepsTheLaterOfTwo) {
    // Cells arrive out of order and partly without references. A cell without one goes to the
    // right of the cell before it, so 11 lands in B1 and 14 in E1; a row without a number follows
    // the row before it, so 21 lands in A2. The second row 3 overwrites B3 with 30, and its empty
    // A3 removes the earlier 2.
    auto o = open_book(
        one_sheet("<row r=\"3\"><c r=\"B3\"><v>3</v></c><c r=\"A3\"><v>2</v></c></row>"
                  "<row r=\"1\"><c r=\"A1\"><v>1</v></c><c><v>11</v></c><c r=\"D1\"><v>13</v></c><c><v>14</v></c></row>"
                  "<row><c><v>21</v></c></row>"
                  "<row r=\"3\"><c r=\"B3\"><v>30</v></c><c r=\"A3\"/></row>"));
    ASSERT_TRUE(o.reader);
    auto values = o.reader->value_range(0);
    ASSERT_TRUE(values);
    EXPECT_EQ(dump(*values), "A1 n 1 | B1 n 11 | D1 n 13 | E1 n 14 | A2 n 21 | B3 n 30");
    EXPECT_EQ(bounds(*values), "A1:E3");
}

TEST(XlsxReader, ALaterEmptyCellCanShrinkTheRange) {
    auto o =
        open_book(one_sheet("<row r=\"1\"><c r=\"A1\"><v>1</v></c><c r=\"C1\"><v>2</v></c></row>"
                            "<row r=\"1\"><c r=\"C1\"/></row>"));
    ASSERT_TRUE(o.reader);
    auto values = o.reader->value_range(0);
    ASSERT_TRUE(values);
    // C1 first widens the range to A1:C1, then its empty repeat takes the value away. Bounds that
    // only grow while cells are read would wrongly stay at C1.
    EXPECT_EQ(bounds(*values), "A1:A1");
}

TEST(XlsxReader, ExpandsSharedFormulasAndKeepsArrayFormulasOnTheAnchor) {
    auto o = open_book(
        one_sheet("<row r=\"2\"><c r=\"C2\"><f t=\"shared\" ref=\"C2:C4\" si=\"0\">A2*$B$1+SUM(A$1:A2)</f><v>1</v></c>"
                  "<c r=\"D2\"><f t=\"array\" ref=\"D2:D3\">A2:A3*2</f><v>2</v></c></row>"
                  "<row r=\"3\"><c r=\"C3\"><f t=\"shared\" si=\"0\"/><v>3</v></c><c r=\"D3\"><v>4</v></c></row>"
                  "<row r=\"4\"><c r=\"C4\"><f t=\"shared\" si=\"0\"/><v>5</v></c>"
                  "<c r=\"E4\"><f t=\"shared\" si=\"9\"/><v>6</v></c></row>"));
    ASSERT_TRUE(o.reader);
    auto sheet = o.reader->read_sheet(0);
    ASSERT_TRUE(sheet);
    // C3 lies one row below the anchor C2, so the relative A2 becomes A3 while $B$1 and the row in
    // A$1 stay; C4 moves by two rows. D3 lies inside the array's range but gets no formula of its
    // own. E4 names a shared formula that was never defined: it yields no formula, and the read
    // still succeeds.
    EXPECT_EQ(dump(sheet->formulas),
              "C2 s A2*$B$1+SUM(A$1:A2) | D2 s A2:A3*2 | C3 s A3*$B$1+SUM(A$1:A3) | "
              "C4 s A4*$B$1+SUM(A$1:A4)");
}

// What a sheet shows beyond its values is read only when asked: each format of the workbook, the
// cells with a value under a format other than the first, rows and columns not shown, every formula
// element whatever its text.
TEST(XlsxReader, ReportsTheLayoutOnlyWhenAsked) {
    XlsxBook desc;
    // The fourth field of the sheet below marks this text as the whole part, so that it can hold
    // columns and row attributes outside the cells.
    const std::string part =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<worksheet xmlns=\"" + std::string(quarrow::testing::kMainNs) +
        "\"><sheetFormatPr defaultRowHeight=\"15\"/><cols><col min=\"2\" max=\"3\" width=\"9\" hidden=\"1\"/>"
        "<col min=\"5\" max=\"5\" width=\"0\"/><col min=\"6\" max=\"6\" width=\"12\"/></cols><sheetData>"
        "<row r=\"1\"><c r=\"A1\" s=\"3\"><v>820</v></c><c r=\"B1\" s=\"1\"><v>45000</v></c>"
        "<c r=\"C1\" s=\"2\"/><c r=\"D1\"><v>1</v></c></row>"
        "<row r=\"2\" hidden=\"1\"><c r=\"A2\"><f t=\"dataTable\" ref=\"A2:A2\" dt2D=\"0\" "
        "dtr=\"0\"/><v>7</v></c></row>"
        "<row r=\"3\" ht=\"0\" customHeight=\"1\"><c r=\"A3\"><f>  </f><v>8</v></c></row>"
        "</sheetData></worksheet>";
    desc.sheets.push_back({"Sheet1", part, "", true});
    auto o = open_book(desc);
    ASSERT_TRUE(o.reader);
    // The position in this list is the number a cell gives in its s attribute, so A1 with s=3 has
    // the last format.
    EXPECT_EQ(std::vector<std::string>(o.reader->cell_formats().begin(), o.reader->cell_formats().end()),
              (std::vector<std::string>{"General", "builtin:14", "dd/mm/yyyy", "#,##0.00;[Red]-#,##0.00"}));

    auto plain = o.reader->read_sheet(0);
    ASSERT_TRUE(plain);
    EXPECT_TRUE(plain->layout.styled.empty());
    EXPECT_TRUE(plain->layout.hidden_rows.empty());
    EXPECT_FALSE(plain->layout.first_formula.has_value());

    // Formulas are switched off to show that the layout finds the first formula element without
    // them.
    ReadLimits limits;
    limits.layout = true;
    limits.formulas = false;
    auto laid = o.reader->read_sheet(0, limits);
    ASSERT_TRUE(laid);
    const SheetLayout& layout = laid->layout;
    ASSERT_EQ(layout.styled.size(), 2u);  // C1 has a style but no value; D1 the first format
    // A1 is the cell at row 0, column 0 with style 3. B1 has style 1, a date format, so its 45000
    // is reported as a date.
    EXPECT_EQ(std::tuple(layout.styled[0].row, layout.styled[0].column, layout.styled[0].style, layout.styled[0].type),
              std::tuple(0u, 0u, 3u, ValueType::number));
    EXPECT_EQ(std::tuple(layout.styled[1].column, layout.styled[1].style, layout.styled[1].type),
              std::tuple(1u, 1u, ValueType::date_time));
    // Row 2 carries the hidden attribute and row 3 a height of zero; both count as not shown, here
    // as 1 and 2.
    EXPECT_EQ(layout.hidden_rows, (std::vector<std::uint32_t>{1, 2}));
    // Pairs of first and last column. Columns 2 to 3 are hidden by attribute and give {1, 2};
    // column 5 has width zero and gives {4, 4}; column 6 with width 12 is left out.
    EXPECT_EQ(layout.hidden_columns, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{1, 2}, {4, 4}}));
    EXPECT_FALSE(layout.rows_hidden_by_default);
    // This is A2, whose formula element is a data table without any text. It counts all the same
    // and comes before the blank formula in A3.
    EXPECT_EQ(layout.first_formula, (std::optional<std::pair<std::uint32_t, std::uint32_t>>{{1, 0}}));
    EXPECT_TRUE(laid->formulas.empty());
}

// Beyond the values, on request: each height and width as written, every element outside the
// cells canonically, what a cell holds beyond a plain value (rich or phonetic text, attributes the
// reader does not read), the cells under the formats asked about, and the package's parts.
TEST(XlsxReader, ReportsWhatASheetShowsBeyondItsValues) {
    XlsxBook desc;
    const std::string part =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<worksheet xmlns=\"" + std::string(quarrow::testing::kMainNs) +
        "\"><sheetViews><sheetView showZeros=\"0\" workbookViewId=\"0\"/></sheetViews><cols><col min=\"2\" "
        "max=\"2\" width=\"0.1\" customWidth=\"1\"/></cols><sheetData>"
        "<row r=\"1\" ht=\"18\"><c r=\"A1\"><v>1</v></c><c r=\"B1\" s=\"1\"><v>2</v></c></row>"
        "<row r=\"2\" ht=\"0.5\" ph=\"1\"><c r=\"A2\" t=\"s\"><v>0</v></c><c r=\"B2\" t=\"s\"><v>1</v></c></row>"
        "<row r=\"3\" ht=\"18\"><c r=\"A3\" t=\"inlineStr\"><is><r><t>a</t></r><r><rPr><sz val=\"1\"/></rPr>"
        "<t>b</t></r></is></c><c r=\"B3\" ph=\"1\"><v>3</v></c></row>"
        "</sheetData><conditionalFormatting sqref=\"B2:B9\"><cfRule type=\"dataBar\" priority=\"1\"/>"
        "</conditionalFormatting></worksheet>";
    desc.sheets.push_back({"Sheet1", part, "", true});
    desc.shared_strings = {"<t>plain</t>", "<t>x</t><rPh sb=\"0\" eb=\"1\"><t>y</t></rPh>"};
    auto o = open_book(desc);
    ASSERT_TRUE(o.reader);
    ASSERT_EQ(o.reader->cell_styles().size(), o.reader->cell_formats().size());
    // The two lists run in parallel: one index gives both the full style and its number format.
    EXPECT_EQ(o.reader->cell_styles()[1].number_format, o.reader->cell_formats()[1]);

    // One entry per cell format, where nonzero asks for its cells. It replaces the usual choice,
    // which leaves out the first format: here the cells of format 0 are reported and B1 with
    // format 1 is not. The limits hold only a pointer, so the vector must live through the read.
    const std::vector<std::uint8_t> asked = {1, 0};  // the cells of format 0 only
    ReadLimits limits;
    limits.layout = true;
    limits.report_styles = &asked;
    auto laid = o.reader->read_sheet(0, limits);
    ASSERT_TRUE(laid);
    const SheetLayout& layout = laid->layout;
    std::vector<std::string> styled;
    for (const StyledCell& cell : layout.styled) styled.push_back(cell_reference_text(cell.row, cell.column));
    EXPECT_EQ(styled, (std::vector<std::string>{"A1", "A2", "B2", "A3", "B3"}));
    // Heights stay text exactly as written, each with its first and last row. Rows 1 and 3 are
    // both 18 but have row 2 between them, so they remain two entries.
    EXPECT_EQ(layout.row_heights, (std::vector<RowHeights>{{"18", 0, 0}, {"0.5", 1, 1}, {"18", 2, 2}}));
    ASSERT_EQ(layout.columns.size(), 1u);
    // The width has a field of its own and min is given by first, so only the remaining attribute
    // appears in the canonical text.
    EXPECT_EQ(std::tuple(layout.columns[0].first, layout.columns[0].width, layout.columns[0].canonical),
              std::tuple(1u, std::optional<std::string>("0.1"), std::string("@customWidth=1")));
    std::vector<std::string> marks;
    // The column is optional, and a mark without one prints under column A. The first expected
    // mark reads A2, though its attribute stands on row 2 and not on a cell.
    for (const CellMarkup& mark : layout.cell_markup)
        marks.push_back(cell_reference_text(mark.row, mark.column.value_or(0)) + " " + mark.what);
    EXPECT_EQ(marks, (std::vector<std::string>{"A2 row attribute 'ph'", "B2 phonetic text", "A3 rich text",
                                               "B3 cell attribute 'ph'"}));
    ASSERT_EQ(layout.elements.size(), 2u);
    EXPECT_EQ(layout.elements[0].name, "sheetViews");
    // Canonical text joins path@attribute=value entries with a bar and leaves out the name of the
    // outer element. In the second element priority comes before type although the XML has them
    // the other way round, so a mere change of attribute order does not show as a difference.
    EXPECT_EQ(layout.elements[0].canonical, "sheetView@showZeros=0|sheetView@workbookViewId=0");
    EXPECT_EQ(layout.elements[1].name, "conditionalFormatting");
    EXPECT_EQ(layout.elements[1].canonical, "@sqref=B2:B9|cfRule@priority=1|cfRule@type=dataBar");
    // The position is the first cell of sqref: B2:B9 gives row 1, column 1.
    EXPECT_EQ(std::pair(layout.elements[1].row, layout.elements[1].column),
              std::pair(std::optional<std::uint32_t>(1), std::optional<std::uint32_t>(1)));

    auto package = o.reader->package_contents();
    ASSERT_TRUE(package);
    EXPECT_NE(std::find(package->parts.begin(), package->parts.end(), "xl/workbook.xml"), package->parts.end());
    const bool worksheet = std::any_of(package->relationships.begin(), package->relationships.end(), [](const auto& r) {
        return r.source == "xl/workbook.xml" && r.type == "worksheet";
    });
    EXPECT_TRUE(worksheet);
}

TEST(XlsxReader, GivesEachDefinedNameOfItsSheetAndTheDocumentsProperties) {
    const XlsxBook desc = one_sheet("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>");
    // The parts are taken before zipping and edited as text, to add defined names and document
    // properties to the ordinary package.
    std::vector<quarrow::testing::ZipPart> parts = quarrow::testing::xlsx_parts(desc);
    const std::string rel(quarrow::testing::kRelNs);
    for (quarrow::testing::ZipPart& part : parts) {
        if (part.name == "xl/workbook.xml") {
            // Replaces the 9 characters of the closing tag with the same tag plus the new names.
            // Should the tag not be found, replace throws on the invalid position, so the test
            // fails instead of running on an unchanged part. The 16 characters further down work
            // the same way.
            part.data.replace(part.data.find("</sheets>"), 9,
                              "</sheets><definedNames><definedName name=\"_xlnm.Print_Area\" localSheetId=\"0\">"
                              "&apos;Sheet1&apos;!$A$1:$B$2</definedName><definedName name=\"Total\">Sheet1!$A$1"
                              "</definedName></definedNames>");
        }
        if (part.name == "_rels/.rels") {
            part.data.replace(part.data.find("</Relationships>"), 16,
                              "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/package/2006/"
                              "relationships/metadata/core-properties\" Target=\"docProps/core.xml\"/>"
                              "<Relationship Id=\"rId3\" Type=\"" +
                                  rel + "/extended-properties\" Target=\"docProps/app.xml\"/></Relationships>");
        }
    }
    parts.push_back({"docProps/core.xml",
                     "<cp:coreProperties xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/"
                     "core-properties\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:title>A | B</dc:title>"
                     "<cp:keywords/></cp:coreProperties>"});
    parts.push_back({"docProps/app.xml",
                     "<Properties xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/extended-properties\">"
                     "<Company>C &amp; D</Company></Properties>"});
    const std::string bytes = quarrow::testing::make_zip(parts, desc.zip);
    auto reader = open_xlsx({reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()});
    ASSERT_TRUE(reader);
    auto package = (*reader)->package_contents();
    ASSERT_TRUE(package);
    std::vector<std::tuple<std::string, std::optional<std::uint32_t>, std::string>> names;
    for (const auto& n : package->defined_names) names.emplace_back(n.name, n.sheet, n.text);
    // A localSheetId ties the print area to sheet 0. Total has none and so belongs to no sheet.
    // Entities in the text are already decoded.
    EXPECT_EQ(names, (std::vector<std::tuple<std::string, std::optional<std::uint32_t>, std::string>>{
                         {"_xlnm.Print_Area", 0u, "'Sheet1'!$A$1:$B$2"}, {"Total", std::nullopt, "Sheet1!$A$1"}}));
    std::vector<std::string> core, app;
    for (const PartElement& e : package->core_properties) core.push_back(e.name + "{" + e.canonical + "}");
    for (const PartElement& e : package->app_properties) app.push_back(e.name + "{" + e.canonical + "}");
    // Text content is written after an equals sign. A bar inside it becomes %7C, because a plain
    // bar separates entries in this form. The empty keywords element is still listed, with nothing
    // in its canonical text.
    EXPECT_EQ(core, (std::vector<std::string>{"title{=A %7C B}", "keywords{}"}));
    EXPECT_EQ(app, (std::vector<std::string>{"Company{=C & D}"}));
}

TEST(XlsxReader, ReadsAZip64Package) {
    XlsxBook desc = one_sheet("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>", {"<t>z64</t>"});
    desc.zip.zip64 = true;
    auto o = open_book(desc);
    ASSERT_TRUE(o.reader);
    auto values = o.reader->value_range(0);
    ASSERT_TRUE(values);
    EXPECT_EQ(dump(*values), "A1 s z64");
}

TEST(XlsxReader, ReadsThe1904DateSystem) {
    XlsxBook desc = one_sheet("<row r=\"1\"><c r=\"A1\" s=\"1\"><v>0</v></c></row>");
    desc.date1904 = true;
    auto o = open_book(desc);
    ASSERT_TRUE(o.reader);
    EXPECT_TRUE(o.reader->date1904());
    auto values = o.reader->value_range(0);
    ASSERT_TRUE(values);
    // The range answers for the date system too, so code that holds only the range can still
    // interpret its date numbers.
    EXPECT_TRUE(values->date1904());
}

TEST(XlsxReader, KeepsOnlyTheFirstRowsUnderARowLimitButBoundsTheWholeSheet) {
    std::string data;
    for (int r = 3; r <= 200; ++r)
        data += "<row r=\"" + std::to_string(r) + "\"><c r=\"A" + std::to_string(r) + "\"><v>" + std::to_string(r) +
                "</v></c></row>";
    data += "<row r=\"1000\"><c r=\"H1000\"><v>1</v></c></row>";
    auto o = open_book(one_sheet(data));
    ASSERT_TRUE(o.reader);
    ReadLimits limits;
    limits.row_limit = 30;
    auto sheet = o.reader->read_sheet(0, limits);
    ASSERT_TRUE(sheet);
    EXPECT_EQ(bounds(sheet->values), "A3:H1000");
    EXPECT_EQ(sheet->values.row_count(), 30u);
    // The limit counts from the first row kept, not from the top of the sheet: the 30 rows are 3
    // to 32, so the last one has zero-based index 31. The bounds above still reach H1000, which
    // means that the remaining rows were scanned as well.
    EXPECT_EQ(sheet->values.row(29).row, 31u);
    EXPECT_TRUE(sheet->values.truncated());
}

// A sheet of several megabytes is inflated ahead on its own thread: every cell must still arrive,
// in order, and an error deep in it must still be reported.
TEST(XlsxReader, ReadsALargeSheetInflatedAhead) {
    std::string data;
    const int rows = 60000;
    for (int r = 1; r <= rows; ++r) {
        const std::string n = std::to_string(r);
        data += "<row r=\"" + n + "\"><c r=\"A" + n + "\"><v>" + n + "</v></c><c r=\"B" + n +
                "\" t=\"inlineStr\"><is><t>row " + n + " text</t></is></c></row>";
    }
    // Guards the test itself: with less data the sheet might no longer be large enough for the
    // case meant here.
    ASSERT_GT(data.size(), std::size_t{4} << 20);
    auto o = open_book(one_sheet(data));
    ASSERT_TRUE(o.reader);
    auto values = o.reader->value_range(0);
    ASSERT_TRUE(values) << values.error().message();
    EXPECT_EQ(bounds(*values), "A1:B60000");
    ASSERT_EQ(values->row_count(), static_cast<std::size_t>(rows));
    const auto last = values->row(rows - 1);
    ASSERT_EQ(last.cells.size(), 2u);
    EXPECT_EQ(shortest_positional(values->number(last.cells[0])), "60000");
    EXPECT_EQ(values->text(last.cells[1]), "row 60000 text");

    // The same 60000 good rows followed by one bad number. The read must give an error as a whole,
    // not the rows that came before it.
    auto broken = open_book(one_sheet(data + "<row r=\"60001\"><c r=\"A60001\"><v>12,5</v></c></row>"));
    ASSERT_TRUE(broken.reader);
    auto failed = broken.reader->value_range(0);
    ASSERT_FALSE(failed);
    EXPECT_NE(failed.error().message().find("ParseFloat"), std::string::npos) << failed.error().message();
    EXPECT_EQ(failed.error().kind, ReadError::Kind::not_a_number);
}

TEST(XlsxReader, FailsCleanlyOnBadSheets) {
    using Kind = ReadError::Kind;
    // The expected text is only a fragment of the message, while the kind must match exactly. The
    // bad positions lie just past the limits: XFE follows the last column XFD, and 1048577 is one
    // more than the last row.
    const struct {
        const char* what;
        std::string data;
        const char* expected;
        Kind kind;
    } cases[] = {
        {"beyond the last column", "<row r=\"1\"><c r=\"XFE1\"><v>1</v></c></row>", "beyond XFD1048576",
         Kind::invalid_cell},
        {"beyond the last row", "<row r=\"1\"><c r=\"A1048577\"><v>1</v></c></row>", "beyond XFD1048576",
         Kind::invalid_cell},
        {"row number beyond", "<row r=\"1048577\"><c><v>1</v></c></row>", "beyond the last row", Kind::invalid_cell},
        {"malformed reference", "<row r=\"1\"><c r=\"1A\"><v>1</v></c></row>", "malformed cell reference",
         Kind::damaged},
        {"shared string out of range", "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>5</v></c></row>", "beyond the 1 strings",
         Kind::invalid_cell},
        {"number that is none", "<row r=\"1\"><c r=\"B7\"><v>12,5</v></c></row>", "ParseFloat", Kind::not_a_number},
        {"a sign alone", "<row r=\"1\"><c r=\"B7\"><v>+</v></c></row>", "ParseFloat", Kind::not_a_number},
        {"two signs", "<row r=\"1\"><c r=\"B7\"><v>+-1</v></c></row>", "ParseFloat", Kind::not_a_number},
        {"bad boolean", "<row r=\"1\"><c r=\"A1\" t=\"b\"><v>yes</v></c></row>", "boolean", Kind::invalid_cell},
        {"unknown type", "<row r=\"1\"><c r=\"A1\" t=\"q\"><v>1</v></c></row>", "unknown type", Kind::invalid_cell},
        {"entity", "<row r=\"1\"><c r=\"A1\" t=\"str\"><v>&boom;</v></c></row>", "undeclared entity", Kind::damaged},
    };
    for (const auto& c : cases) {
        // The book has exactly one shared string, which the out-of-range case with index 5 relies
        // on. Opening must succeed in each case, as the faults lie in the sheet.
        auto o = open_book(one_sheet(c.data, {"<t>x</t>"}));
        ASSERT_TRUE(o.reader) << c.what;
        auto values = o.reader->value_range(0);
        ASSERT_FALSE(values) << c.what;
        EXPECT_NE(values.error().message().find(c.expected), std::string::npos)
            << c.what << ": " << values.error().message();
        EXPECT_EQ(values.error().kind, c.kind) << c.what;
    }
}

TEST(XlsxReader, RefusesADoctypeInAnyPart) {
    XlsxBook desc = one_sheet("");
    // The sheet text is now the complete part, so that a DOCTYPE can stand before the root
    // element.
    desc.sheets[0].whole = true;
    desc.sheets[0].sheet_data =
        "<?xml version=\"1.0\"?><!DOCTYPE lol [<!ENTITY lol \"lol\"><!ENTITY lol2 \"&lol;&lol;\">]>"
        "<worksheet><sheetData><row><c t=\"str\"><v>&lol2;</v></c></row></sheetData></worksheet>";
    auto o = open_book(desc);
    ASSERT_TRUE(o.reader);
    auto values = o.reader->value_range(0);
    ASSERT_FALSE(values);
    EXPECT_NE(values.error().message().find("DOCTYPE"), std::string::npos);
    EXPECT_EQ(values.error().kind, ReadError::Kind::unsupported);

    XlsxBook styles = one_sheet("");
    styles.styles = "<!DOCTYPE s><styleSheet/>";
    const std::string bytes = make_xlsx(styles);
    auto reader = open_xlsx({reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()});
    // The styles are read while opening, so here the refusal comes from open_xlsx, not from
    // reading a sheet.
    ASSERT_FALSE(reader);
    EXPECT_NE(reader.error().message().find("DOCTYPE"), std::string::npos);
}

TEST(XlsxReader, RefusesWhatIsNoWorkbook) {
    const std::string zip = quarrow::testing::make_zip({{"hello.txt", "hi"}});
    auto reader = open_xlsx({reinterpret_cast<const unsigned char*>(zip.data()), zip.size()});
    ASSERT_FALSE(reader);
    EXPECT_NE(reader.error().message().find("no workbook part"), std::string::npos);
    // The archive itself is sound, so it is reported as the wrong format and not as damaged.
    EXPECT_EQ(reader.error().kind, ReadError::Kind::wrong_format);
}

TEST(XlsxReader, DecodesEscapes) {
    // A surrogate pair, D83D with DE00, becomes the single character U+1F600, but a lone half
    // stays as written. So do escapes with too few digits or with letters that are not
    // hexadecimal; lower-case digits are accepted.
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"a_x000D_b", "a\rb"},   {"_x005F_x000D_", "_x000D_"},
        {"_x00e9_", "\xC3\xA9"}, {"_xD83D__xDE00_", "\xF0\x9F\x98\x80"},
        {"_xD83D_", "_xD83D_"},  {"_x12_", "_x12_"},
        {"_xZZZZ_", "_xZZZZ_"},  {"x_", "x_"},
    };
    // Shared by the cases, so the decoder has to replace its content and not append to it.
    std::string out;
    for (const auto& c : cases) {
        decode_ooxml_escapes(c.in, out);
        EXPECT_EQ(out, c.out) << c.in;
    }
}

TEST(XlsxReader, ParsesCellReferences) {
    CellReference ref;
    ASSERT_EQ(parse_cell_reference("XFD1048576", ref), ReferenceStatus::ok);
    EXPECT_EQ(ref.row, 1048575u);
    EXPECT_EQ(ref.column, 16383u);
    EXPECT_EQ(parse_cell_reference("XFE1", ref), ReferenceStatus::beyond_sheet);
    EXPECT_EQ(parse_cell_reference("A0", ref), ReferenceStatus::malformed);
    // Far more letters and digits than fit an integer. The result must be beyond_sheet, not a
    // small number left over from overflow.
    EXPECT_EQ(parse_cell_reference("AAAAAAAAAAAAAAAA99999999999999999999", ref), ReferenceStatus::beyond_sheet);
    // Column 25 is Z, so 26 is the first with two letters.
    EXPECT_EQ(cell_reference_text(0, 26), "AA1");
}

}  // namespace
}  // namespace quarrow::platform
