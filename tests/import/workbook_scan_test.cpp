/*
 * Checks what a scan reports about a workbook before import: its warnings and their order, size
 * limits, preview rows, header-row scores and whole-scan failures. Many tests describe sheets as
 * small XML strings, have them packed into a workbook file, pass its path to scan_workbook and
 * compare the warnings flattened to one string. Others skip the file and hand cells straight to
 * scan_sheet or to the header scorer. The last tests run fixture scripts first and scan the
 * workbooks those produce. Expected texts are exact, so a change of wording, order or threshold in
 * the scanner fails here.
 */
#include "import/workbook_scan.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "import/layout_proposal.h"
#include "platform/hashing.h"
#include "records/record_forms_machinery.h"
#include "support/fixture_files.h"
#include "support/zip_writer.h"

namespace quarrow::import {
namespace {

using quarrow::testing::write_file;

using quarrow::testing::make_xlsx;
using quarrow::testing::SheetPart;
using quarrow::testing::XlsxBook;
using records::ScanWarningCode;

// The name matters as well as the bytes, because scan_workbook judges the format by extension; a
// caller that overrides the default must keep a workbook extension unless it wants the failure.
std::expected<WorkbookScan, WorkbookError> scan(const XlsxBook& desc, const std::string& name = "book.xlsx") {
    return scan_workbook(write_file(name, make_xlsx(desc)));
}

// "S2", "B7": a prefix and a number, appended rather than added to a temporary, which g++ 12 in a
// release build takes for an overlapping copy.
std::string numbered(std::string_view prefix, std::size_t n) {
    std::string out(prefix);
    out += std::to_string(n);
    return out;
}

using namespace quarrow::testing::sheet_xml;
// A row of headings from column A.
std::string heading_row(int r, const std::vector<std::string>& texts) {
    // The column is a single letter computed from 'A', so this works for at most 26 headings.
    std::string cells;
    for (std::size_t i = 0; i < texts.size(); ++i)
        cells += cell(std::string(1, static_cast<char>('A' + i)) + std::to_string(r), texts[i]);
    return row(r, cells);
}
// A sheet whose used range is A1 to the given cell: its row and column counts are the cell's.
// Row 1 holds two values where it can, so that it does not read as a merged heading.
std::string sized(const std::string& last) {
    // "A100000" has a digit right after the A and is one column wide; "AX99999" has a letter there
    // and is not. In the one-column case a value in B1 would widen the used range to two columns
    // and spoil the expected counts.
    const bool one_column = last[0] == 'A' && last[1] >= '0' && last[1] <= '9';
    // The last cell must lie below row 1, since row 1 is already written here. "CV50000" gives a
    // row 50000 holding one cell, so a sheet counted as five million cells stays tiny on disk.
    return row(1, number("A1", "1") + (one_column ? "" : number("B1", "1"))) + "<row r=\"" +
           last.substr(last.find_first_of("0123456789")) + "\">" + number(last, "2") + "</row>";
}

// Gives one "code|sheet|message" line per warning, in scan order, so a comparison also pins the
// order. A warning without a sheet name, one about the whole workbook, shows "-" in the middle.
std::string warnings_of(const WorkbookScan& s) {
    std::string out;
    for (const auto& w : s.warnings) {
        out += std::string(records::wire_name(w.code)) + "|" + w.sheet_name.value_or("-") + "|" + w.message + "\n";
    }
    return out;
}

// scan_workbook puts this warning first even for an ordinary workbook, so expectations for scanned
// files start with it. Tests that call scan_sheet directly do not get it.
constexpr const char* kFiltered =
    "filtered_rows_not_exposed|-|The approved workbook reader does not expose row filter state; filtered-out rows "
    "cannot be inferred safely.\n";

// Pins the complete JSON, including field order and explicit nulls. The upper-case extension must
// be accepted and kept in fileName, and the fingerprint must be the SHA-256 of the file's bytes.
// The score 315 is 3 recognized fields at 100 plus 3 non-empty cells at 5. The recognized fields
// come out as amount, date, description, not in column order.
TEST(WorkbookScan, AnOrdinaryWorkbookHasOnlyTheFilteredRowsWarning) {
    XlsxBook desc;
    // The trailing 1 selects the cell style that makes serial 45291 read as the date 2023-12-31;
    // C2 has no such style and stays a plain number.
    desc.sheets.push_back({"GL", heading_row(1, {"Date", "Description", "Amount"}) +
                                     row(2, number("A2", "45291", 1) + cell("B2", "Rent") + number("C2", "-1250.5"))});
    const std::string bytes = make_xlsx(desc);
    auto result = scan_workbook(write_file("Ledger.XLSX", bytes));
    ASSERT_TRUE(result) << result.error().message();
    EXPECT_EQ(warnings_of(*result), kFiltered);
    std::string json;
    result->write_json_compact(json);
    EXPECT_EQ(json,
              "{\"fileName\":\"Ledger.XLSX\",\"fileFingerprint\":\"" + platform::sha256_hex(bytes) +
                  "\",\"sheets\":[{\"name\":\"GL\",\"visibility\":\"visible\",\"rowCount\":2,\"columnCount\":3,"
                  "\"likelyHeaders\":[{\"rowNumber\":1,\"score\":315,\"recognizedFields\":[\"amount\",\"date\","
                  "\"description\"],\"nonEmptyCells\":3}],\"preview\":[{\"originalRowNumber\":1,\"values\":[\"Date\","
                  "\"Description\",\"Amount\"]},{\"originalRowNumber\":2,\"values\":[\"2023-12-31\",\"Rent\","
                  "\"-1250.5\"]}]}],\"capabilities\":{\"sheetVisibility\":true,\"mergedCells\":false,"
                  "\"filteredRows\":false},\"warnings\":[{\"code\":\"filtered_rows_not_exposed\",\"sheetName\":null,"
                  "\"message\":\"The approved workbook reader does not expose row filter state; filtered-out rows "
                  "cannot be inferred safely.\"}]}");
}

// Hiding a sheet adds a warning but takes nothing away: the hidden "Old" still gets its likely
// header, and sheets keep their workbook order. "Secret" has nothing in row 1, so its preview must
// open with row 2 under its own sheet number rather than be renumbered from 1.
TEST(WorkbookScan, HiddenSheetsAreWarnedAboutAndStillScanned) {
    XlsxBook desc;
    desc.sheets.push_back({"Old", heading_row(1, {"Debit", "Credit"}), "hidden"});
    desc.sheets.push_back({"GL", heading_row(1, {"Date", "Amount"})});
    desc.sheets.push_back({"Secret", heading_row(2, {"x", "y"}), "veryHidden"});
    auto result = scan(desc);
    ASSERT_TRUE(result) << result.error().message();
    EXPECT_EQ(warnings_of(*result), std::string(kFiltered) +
                                        "hidden_sheet|Old|Sheet 'Old' is Hidden.\n"
                                        "hidden_sheet|Secret|Sheet 'Secret' is VeryHidden.\n");
    ASSERT_EQ(result->sheets.size(), 3u);
    EXPECT_EQ(result->sheets[0].visibility, records::SheetVisibility::hidden);
    EXPECT_EQ(result->sheets[0].likely_headers.size(), 1u);
    EXPECT_EQ(result->sheets[2].visibility, records::SheetVisibility::very_hidden);
    EXPECT_EQ(result->sheets[2].preview.front().original_row_number, 2u);
}

// Pins both sides of the limits: 100000 rows or 5000000 cells for one sheet, and 5000000 cells for
// the workbook. Column CV is the 100th and AX the 50th, so CV50000 is exactly 5000000 cells, while
// AX99999 is 4999950 and stays quiet. Two CV30000 sheets are 3000000 each, below the sheet limit,
// but 6000000 together. A sheet that reaches the cell limit by itself gets only its own warning.
TEST(WorkbookScan, SizeWarningsBySheetAndForTheWholeWorkbook) {
    const struct {
        const char* name;
        std::vector<std::string> last_cells;  // one sheet each, used range from A1
        std::string expected;
    } cases[] = {
        {"rows alone",
         {"A100000"},
         "very_large_sheet|S1|Sheet 'S1' has 100000 rows and 1 columns; process it as a long-running operation.\n"},
        {"just below the row limit", {"A99999"}, ""},
        {"five million cells",
         {"CV50000"},
         "very_large_sheet|S1|Sheet 'S1' has 50000 rows and 100 columns; process it as a long-running operation.\n"},
        {"just below the cell limit", {"AX99999"}, ""},  // 99999 x 50
        {"two sheets together",
         {"CV30000", "CV30000"},
         "very_large_sheet|-|This workbook holds 6000000 cells across 2 sheets. Scanning reads only the top of each "
         "sheet, but importing reads the chosen sheet in full, so treat the import as a long-running operation.\n"},
        // A sheet large only by its rows does not stand in for the workbook-wide warning.
        {"long and wide",
         {"A100000", "CV49000"},
         "very_large_sheet|S1|Sheet 'S1' has 100000 rows and 1 columns; process it as a long-running operation.\n"
         "very_large_sheet|-|This workbook holds 5000000 cells across 2 sheets. Scanning reads only the top of each "
         "sheet, but importing reads the chosen sheet in full, so treat the import as a long-running operation.\n"},
        {"just below the workbook limit", {"CV49000", "CV999"}, ""},  // 4 900 000 + 99 900
    };
    for (const auto& c : cases) {
        XlsxBook desc;
        // Sheets are named S1, S2 and so on, which is what the expected messages refer to.
        for (std::size_t i = 0; i < c.last_cells.size(); ++i)
            desc.sheets.push_back({numbered("S", i + 1), sized(c.last_cells[i])});
        auto result = scan(desc);
        ASSERT_TRUE(result) << c.name << ": " << result.error().message();
        EXPECT_EQ(warnings_of(*result), kFiltered + c.expected) << c.name;
    }
}

// A row counts as a possible merged heading when it has one non-blank value and the used range
// reaches at least column C; a range ending in B is too narrow to tell. Cells holding only spaces
// count as empty. A sheet is warned about once, for the first such row, and a lone value in the
// ninth row read no longer counts.
TEST(WorkbookScan, ALoneValueInAWideRowReadsAsAMergedHeading) {
    // Widens the used range to column C, without which the title in A1 would not be reported.
    const std::string data_row = row(2, cell("A2", "Date") + cell("B2", "Debit") + cell("C2", "x"));
    const struct {
        const char* name;
        std::string data;
        std::string expected;
    } cases[] = {
        {"title in row 1 up to column C", row(1, cell("A1", "Trial Co")) + data_row,
         "merged_cells_not_exposed|S|Row 1 of 'S' holds a single value across an otherwise empty row, which is how a "
         "merged heading reads here. The approved workbook reader cannot see merges; verify that heading in the "
         "preview.\n"},
        {"used range ends in column B", row(1, cell("A1", "Trial Co")) + row(2, cell("A2", "Date") + cell("B2", "x")),
         ""},
        {"blank cells do not count", row(1, cell("A1", "Trial Co") + cell("C1", "  ")) + data_row,
         "merged_cells_not_exposed|S|Row 1 of 'S' holds a single value across an otherwise empty row, which is how a "
         "merged heading reads here. The approved workbook reader cannot see merges; verify that heading in the "
         "preview.\n"},
        {"only the first of several",
         row(3, cell("B3", "One")) + row(4, cell("C4", "Two")) + row(5, cell("A5", "a") + cell("C5", "c")),
         "merged_cells_not_exposed|S|Row 3 of 'S' holds a single value across an otherwise empty row, which is how a "
         "merged heading reads here. The approved workbook reader cannot see merges; verify that heading in the "
         "preview.\n"},
        {"ninth row read",
         [] {
             std::string d;
             // Two values in rows 1 to 8 keep those rows from being reported themselves, so only
             // the position of row 9 decides this case.
             for (int r = 1; r <= 8; ++r) d += row(r, cell(numbered("A", r), "a") + cell(numbered("C", r), "c"));
             return d + row(9, cell("B9", "Late title"));
         }(),
         ""},
    };
    for (const auto& c : cases) {
        XlsxBook desc;
        desc.sheets.push_back({"S", c.data});
        auto result = scan(desc);
        ASSERT_TRUE(result) << c.name << ": " << result.error().message();
        EXPECT_EQ(warnings_of(*result), kFiltered + c.expected) << c.name;
    }
}

// Calls scan_sheet and finish_scan directly, so that a failed formula read can be passed in as
// plain text without building a damaged file. The warnings for one sheet must come in the order
// hidden, formula, merged heading, and the sheet is still recorded with its size.
TEST(WorkbookScan, AFormulaLayerThatCannotBeReadIsWarnedAboutInItsPlace) {
    platform::CellRangeBuilder builder;
    // Rows and columns count from zero here: the cell at (5, 2) is C6, which gives the 6 rows and
    // 3 columns checked below. "Only" stands alone in a range three columns wide, hence the merged
    // heading warning for row 1.
    builder.add_text(0, 0, platform::ValueType::text, "Only");
    builder.add_text(5, 0, platform::ValueType::text, "x");
    builder.add_text(5, 2, platform::ValueType::text, "y");
    const platform::CellRange values = builder.finish(false);
    WorkbookScan result;
    scan_sheet(result, "GL", SheetVisibility::hidden, std::string("the formula part is damaged"), values);
    finish_scan(result);
    EXPECT_EQ(
        warnings_of(result),
        "hidden_sheet|GL|Sheet 'GL' is Hidden.\n"
        "formula_inspection_unavailable|GL|Formula locations could not be inspected for 'GL': the formula part is "
        "damaged.\n"
        "merged_cells_not_exposed|GL|Row 1 of 'GL' holds a single value across an otherwise empty row, which is "
        "how a merged heading reads here. The approved workbook reader cannot see merges; verify that heading "
        "in the preview.\n");
    ASSERT_EQ(result.sheets.size(), 1u);
    EXPECT_EQ(result.sheets[0].row_count, 6u);
    EXPECT_EQ(result.sheets[0].column_count, 3u);
}

TEST(WorkbookScan, PreviewShowsDatesAndStopsAtTwentyRows) {
    // Puts one cell of each display rule in the first used row: a date with a time part (.75 of a
    // day) shows only the date, text keeps its outer spaces, and a boolean shows as "true". The
    // untouched column A must appear as an empty string, so that positions in the preview still
    // match columns.
    std::string data = row(3, number("B3", "45291.75", 1) + cell("C3", " Debit ") + "<c r=\"D3\" t=\"b\"><v>1</v></c>");
    for (int r = 4; r <= 40; ++r) data += row(r, number(numbered("B", r), std::to_string(r)));
    XlsxBook desc;
    desc.sheets.push_back({"S", data});
    auto result = scan(desc);
    ASSERT_TRUE(result) << result.error().message();
    const auto& sheet = result->sheets[0];
    // The count runs from row 1 to the last used row, so the two blank rows on top are included
    // although the preview skips them.
    EXPECT_EQ(sheet.row_count, 40u);
    EXPECT_EQ(sheet.column_count, 4u);
    ASSERT_EQ(sheet.preview.size(), 20u);
    EXPECT_EQ(sheet.preview[0].original_row_number, 3u);
    EXPECT_EQ(sheet.preview[0].values, (std::vector<std::string>{"", "2023-12-31", " Debit ", "true"}));
    // Twenty rows starting at row 3 end at row 22.
    EXPECT_EQ(sheet.preview[19].original_row_number, 22u);
    EXPECT_EQ(sheet.preview[19].values, (std::vector<std::string>{"", "22", "", ""}));
}

// Covers errors that leave no scan at all, and which check wins when several could apply.
TEST(WorkbookScan, FailuresOfTheWholeScan) {
    XlsxBook good;
    good.sheets.push_back({"GL", heading_row(1, {"Date", "Amount"})});

    // The path names a file that was never created. Although it ends in .csv, the error must be
    // the read failure and not the unsupported format.
    auto missing = scan_workbook(write_file("x", "") + "-missing.csv");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().kind, WorkbookError::Kind::read);

    // The content is a valid workbook, so only the extension can cause this refusal.
    auto csv = scan_workbook(write_file("ledger.csv", make_xlsx(good)));
    ASSERT_FALSE(csv);
    EXPECT_EQ(csv.error().message(), "Only native .xlsx and legacy .xls workbooks are supported.");

    // The path leads to a directory and has no usable file name; that must be reported as such,
    // not as a read failure.
    auto no_name = scan_workbook("/tmp/..");
    ASSERT_FALSE(no_name);
    EXPECT_EQ(no_name.error().kind, WorkbookError::Kind::missing_file_name);

    XlsxBook charts;
    // A chart sheet is not a worksheet, so a workbook holding nothing else has nothing to scan.
    charts.sheets.push_back({"Chart1", "", "", false, true});
    auto only_charts = scan(charts);
    ASSERT_FALSE(only_charts);
    EXPECT_EQ(only_charts.error().message(), "Cannot inspect workbook: the file contains no worksheets");

    // One sheet that cannot be read fails the scan, even far below the rows a scan converts.
    XlsxBook bad = good;
    std::string late;
    for (int r = 1; r <= 40; ++r) late += row(r, cell(numbered("A", r), "a") + cell(numbered("B", r), "b"));
    // A cell without a type attribute is numeric, so the text "Debit" in it cannot be parsed. Row
    // 41 lies beyond the 20 preview rows and the 30 rows searched for headers, and the readable
    // sheet "GL" before it does not rescue the scan.
    late += row(41, "<c r=\"A41\"><v>Debit</v></c>");
    bad.sheets.push_back({"Broken", late});
    auto broken = scan(bad);
    ASSERT_FALSE(broken);
    EXPECT_EQ(broken.error().message(),
              "Cannot inspect workbook: This sheet\xE2\x80\x99s Debit/Credit headings are not text. Save as text "
              "headings or use the Zelvik template.");
}

// Builds a row for the scorer without a file. The row number is passed separately from any
// position, so tests can see that candidates report the sheet's own number.
WorksheetRow text_row(std::uint32_t number, std::vector<std::string_view> texts) {
    WorksheetRow r;
    r.original_row_number = number;
    for (auto t : texts) {
        WorksheetCell c;
        c.set_raw(t);
        // Only a zero-length text becomes an empty cell. A text of spaces stays a text cell, which
        // leaves it to the scorer to treat it as blank.
        c.kind = t.empty() ? SourceValueKind::empty : SourceValueKind::text;
        r.cells.push_back(c);
    }
    return r;
}

// Flattens a candidate to "row:score:non-empty cells:roles", with a comma after each role, or
// "none" when the row did not qualify.
std::string show(const std::optional<HeaderCandidate>& c) {
    if (!c) return "none";
    std::string out =
        std::to_string(c->row_number) + ":" + std::to_string(c->score) + ":" + std::to_string(c->non_empty_cells) + ":";
    for (auto role : c->recognized_fields) out += std::string(records::wire_name(role)) + ",";
    return out;
}

// The score is 100 for each distinct role plus 5 for each non-blank cell. "Debit" and "Dr" name
// the same role, so they give 100 + 2 * 5 = 110, not 210. A row needs at least one role and more
// than one non-blank cell to be a candidate.
TEST(HeaderCandidates, ScoreDistinctRolesAndNonEmptyCells) {
    const struct {
        std::vector<std::string_view> cells;
        const char* expected;
    } cases[] = {
        {{"Date", "Description", "Debit", "Credit", "Notes"}, "7:425:5:credit,date,debit,description,"},
        {{"Debit", "Dr"}, "7:110:2:debit,"},
        {{"Balance", "", "  ", "Account"}, "7:210:2:account_code,running_balance,"},
        {{"Date", "", ""}, "none"},             // one non-blank cell
        {{"Notes", "Memo", "Remark"}, "none"},  // no role
        {{}, "none"},
    };
    for (const auto& c : cases) EXPECT_EQ(show(score_header_row(text_row(7, c.cells))), c.expected);

    // Cells beyond twenty add nothing more.
    std::vector<std::string_view> wide(30, "x");
    // One role plus the cap of 20 cells gives 100 + 20 * 5 = 200, while the reported cell count
    // remains 30.
    wide[0] = "Debit";
    EXPECT_EQ(show(score_header_row(text_row(1, wide))), "1:200:30:debit,");
}

// Candidates are ordered by score, highest first; equal scores keep the earlier row first, and the
// list is cut at five.
TEST(HeaderCandidates, BestFiveOfTheFirstThirtyRows) {
    std::vector<WorksheetRow> rows;
    // The filler rows have two non-blank cells but no role, so they never become candidates. Index
    // n holds row n + 1, which is why rows[3] is row 4 below.
    for (std::uint32_t n = 1; n <= 40; ++n) rows.push_back(text_row(n, {"a", "b"}));
    rows[3] = text_row(4, {"Date", "x"});                            // 110
    rows[5] = text_row(6, {"Date", "Amount"});                       // 210
    rows[7] = text_row(8, {"Date", "x"});                            // 110, after row 4
    rows[9] = text_row(10, {"Debit", "x"});                          // 110
    rows[11] = text_row(12, {"Credit", "x"});                        // 110: the sixth, dropped
    rows[13] = text_row(14, {"Date", "Amount", "x"});                // 215
    // Would score 4 * 100 + 4 * 5 = 420 and lead the list if row 36 were considered.
    rows[35] = text_row(36, {"Date", "Amount", "Debit", "Credit"});  // beyond the first thirty
    const auto candidates = likely_header_rows(rows);
    std::string got;
    for (const auto& c : candidates) got += std::to_string(c.row_number) + ":" + std::to_string(c.score) + " ";
    EXPECT_EQ(got, "14:215 6:210 4:110 8:110 10:110 ");
}

}  // namespace
}  // namespace quarrow::import

namespace quarrow::import {
namespace {

// A ledger written by python3-xlsxwriter (tests/fixtures/make_workbooks.py), scanned and proposed
// end to end: a title over a header in row 4, a hidden sheet, an empty sheet and a chart sheet.
class ScanFixtures : public ::testing::Test {
protected:
    // Runs once before the tests of this fixture, which rely on the generated files being in the
    // fixture directory.
    static void SetUpTestSuite() {
        ASSERT_TRUE(quarrow::testing::make_fixtures("make_workbooks.py", quarrow::testing::fixture_dir(),
                                                    "openpyxl_1904.xlsx"));
    }
    static std::string path(const char* name) { return (quarrow::testing::fixture_dir() / name).string(); }
};

TEST_F(ScanFixtures, XlsxWriterLedger) {
    auto result = scan_workbook(path("xlsxwriter_ledger.xlsx"));
    ASSERT_TRUE(result) << result.error().message();
    std::vector<std::string> names;
    for (const auto& sheet : result->sheets) names.push_back(sheet.name);
    // The chart sheet must not be listed, while the hidden and the empty sheets must be.
    EXPECT_EQ(names, (std::vector<std::string>{"GL", "Hidden", "Empty"}));
    // Warnings are grouped by sheet in workbook order, not by kind: everything about "GL" comes
    // before anything about "Hidden". The empty sheet adds none.
    EXPECT_EQ(warnings_of(*result),
              std::string(kFiltered) +
                  "merged_cells_not_exposed|GL|Row 1 of 'GL' holds a single value across an otherwise empty row, "
                  "which is how a merged heading reads here. The approved workbook reader cannot see merges; verify "
                  "that heading in the preview.\n"
                  "hidden_sheet|Hidden|Sheet 'Hidden' is Hidden.\n"
                  "merged_cells_not_exposed|Hidden|Row 5 of 'Hidden' holds a single value across an otherwise empty "
                  "row, which is how a merged heading reads here. The approved workbook reader cannot see merges; "
                  "verify that heading in the preview.\n");
    const auto& gl = result->sheets[0];
    ASSERT_FALSE(gl.likely_headers.empty());
    EXPECT_EQ(gl.likely_headers[0].row_number, 4u);
    // Seven recognized fields and seven non-empty cells: 7 * 100 + 7 * 5 = 735.
    EXPECT_EQ(gl.likely_headers[0].score, 735u);
    EXPECT_EQ(gl.preview.at(4).values.at(0), "2024-01-31");
    EXPECT_EQ(result->sheets[2].row_count, 0u);
    EXPECT_TRUE(result->sheets[2].preview.empty());

    // Reads the same sheet again through the import path, to check that the proposed layout picks
    // the header row the scan ranked first.
    auto sheet = load_worksheet(path("xlsxwriter_ledger.xlsx"), "GL");
    ASSERT_TRUE(sheet) << sheet.error().message();
    const LayoutProposal proposal = propose_layout(*sheet);
    // Rows count from one, but the column numbers below count from zero: the date is values.at(0)
    // above and the account code is column 1.
    EXPECT_EQ(proposal.header_row, 4u);
    std::string amount;
    proposal.amount->write_json_compact(amount);
    EXPECT_EQ(amount, R"({"mode":"debit_credit","debitColumn":4,"creditColumn":5,"sign":"debit_positive"})");
    EXPECT_EQ(proposal.columns.at(records::HeaderRole::account_code), 1u);
    EXPECT_EQ(proposal.columns.at(records::HeaderRole::running_balance), 6u);
}

}  // namespace
}  // namespace quarrow::import

namespace quarrow::import {
namespace {

// The same ledger as .xlsx (python3-xlsxwriter) and as .xls (converted by LibreOffice headless,
// tests/fixtures/make_xls_pairs.py) gives the same scan but for the file's name and fingerprint.
TEST(ScanLegacyPair, XlsScansLikeItsXlsxSource) {
    const std::filesystem::path dir = quarrow::testing::fixture_dir("xls");
    ASSERT_TRUE(quarrow::testing::make_fixtures("make_xls_pairs.py", dir));
    auto from_xlsx = scan_workbook((dir / "ledger.xlsx").string());
    auto from_xls = scan_workbook((dir / "ledger.xls").string());
    ASSERT_TRUE(from_xlsx) << from_xlsx.error().message();
    ASSERT_TRUE(from_xls) << from_xls.error().message();
    // The name and fingerprint must be checked before they are overwritten below; after that the
    // two scans can be compared whole.
    EXPECT_EQ(from_xls->file_name, "ledger.xls");
    EXPECT_NE(from_xls->file_fingerprint, from_xlsx->file_fingerprint);
    from_xls->file_name = from_xlsx->file_name;
    from_xls->file_fingerprint = from_xlsx->file_fingerprint;
    // The formula results of the sheet "Functions" were never calculated by the .xlsx writer, while
    // LibreOffice calculates them as it converts; the two files hold different values there.
    for (records::WorkbookScan* scan : {&*from_xls, &*from_xlsx}) {
        std::erase_if(scan->sheets, [](const auto& sheet) { return sheet.name == "Functions"; });
        // The sheet name is optional, and one that is absent never equals "Functions", so
        // workbook-wide warnings stay in the comparison.
        std::erase_if(scan->warnings, [](const auto& w) { return w.sheet_name == "Functions"; });
    }
    const std::string a = records::to_json_compact(*from_xls);
    const std::string b = records::to_json_compact(*from_xlsx);
    // Show where they part, not the whole (large) scan.
    std::size_t at = 0;
    while (at < a.size() && at < b.size() && a[at] == b[at]) ++at;
    // Starts the excerpt up to 80 characters before the first difference: a difference at 500
    // shows 420 to 619. Since this start never passes the end of either string, both substr calls
    // stay in range.
    const std::size_t from = at > 80 ? at - 80 : 0;
    // Needed beside the check below, which alone would pass if the .xls text were merely the
    // beginning of the .xlsx text.
    EXPECT_EQ(a.size(), b.size());
    EXPECT_EQ(at, a.size()) << ".xls:  " << a.substr(from, 200) << "\n.xlsx: " << b.substr(from, 200);
}

}  // namespace
}  // namespace quarrow::import
