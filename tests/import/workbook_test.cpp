/*
 * Checks how a worksheet of an .xlsx or .xls workbook becomes rows of typed cells, and which error
 * text each failure gives. Most tests build a small workbook in memory, write it to a file, pass
 * it to load_worksheet and compare cells flattened to one string. The scan path is driven step by
 * step instead: open_workbook_bytes, read_sheet, build_formula_lookup, then read_sheet_rows with
 * the scan flag set. Later suites read workbooks that Python scripts make before the suite starts,
 * and compare the two file formats with each other. Expected texts are exact, so a changed
 * message, enumerator value or number format shows up here.
 */
#include "import/workbook.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "import/workbook_detail.h"
#include "platform/hashing.h"
#include "platform/workbook/xls_reader.h"
#include "support/byte_span.h"
#include "support/fixture_files.h"
#include "support/xls_writer.h"
#include "support/zip_writer.h"

namespace quarrow::import {
namespace {

using quarrow::testing::temp_path;
using quarrow::testing::write_file;

using quarrow::testing::make_xlsx;
using quarrow::testing::span_of;
using quarrow::testing::XlsxBook;

namespace x = quarrow::testing::xls;
namespace tok = quarrow::testing::xls::tok;

// The data is the row XML that goes inside the sheet, and each shared string is a whole t element.
// A cell of type s refers to them by position, so the first one is index 0.
XlsxBook one_sheet(std::string data, std::vector<std::string> shared = {}) {
    XlsxBook desc;
    desc.sheets.push_back({"Sheet1", std::move(data)});
    desc.shared_strings = std::move(shared);
    return desc;
}

// Each call writes under the same name, book.xlsx, so a later call replaces the workbook of an
// earlier one. A test that needs two workbooks side by side must pick its own file names.
std::expected<LoadedWorksheet, WorkbookError> load(const XlsxBook& desc, const std::string& sheet = "Sheet1") {
    return load_worksheet(write_file("book.xlsx", make_xlsx(desc)), sheet);
}

// The switch has no default, so a compiler that warns about unhandled enumerators points here when
// a kind is added. The question mark is reached by a value outside the listed kinds and then fails
// the comparison.
std::string kind_name(SourceValueKind k) {
    switch (k) {
        case SourceValueKind::empty:
            return "empty";
        case SourceValueKind::text:
            return "text";
        case SourceValueKind::number:
            return "number";
        case SourceValueKind::native_date:
            return "native_date";
        case SourceValueKind::boolean:
            return "boolean";
        case SourceValueKind::error:
            return "error";
    }
    return "?";
}

// kind|raw|isoDate|formula, with "-" for an absent text.
std::string show(const WorksheetCell& c) {
    // An absent text becomes "-" while a present but empty one becomes nothing, so the two stay
    // apart in the expected strings.
    auto opt = [](std::optional<std::string_view> v) { return v ? std::string(*v) : std::string("-"); };
    return kind_name(c.kind) + "|" + std::string(c.raw()) + "|" + opt(c.iso_date()) + "|" + opt(c.formula());
}

// The table pins the edges. A number is rounded to 28 decimals, so 1e-30 gives 0 and
// 5.551115123125783e-17 ends in 12 digits rounded up to ...313. Serial 60 stands for the 29
// February 1900 that spreadsheets count but the calendar lacks, so it gives the same date as 59,
// and 61 is 1 March. A date that cannot be worked out, such as serial 1e20 or 2023-02-29, leaves
// the kind and raw text in place and drops just the ISO date.
TEST(WorkbookCells, ConvertsEveryReaderValueByTheFixedRules) {
    const struct {
        const char* cell;  // the <c> element, in A1
        const char* expected;
        // Defaulted so that rows can leave it out; with the 1904 date system, serial 0 is
        // 1904-01-01.
        bool date1904 = false;
    } cases[] = {
        {"<c r=\"A1\"><v>100.0</v></c>", "number|100|-|-"},
        {"<c r=\"A1\"><v>-0.0</v></c>", "number|0|-|-"},
        {"<c r=\"A1\"><v>1e-30</v></c>", "number|0|-|-"},
        {"<c r=\"A1\"><v>5.551115123125783e-17</v></c>", "number|0.0000000000000000555111512313|-|-"},
        {"<c r=\"A1\"><v>0.30000000000000004</v></c>", "number|0.30000000000000004|-|-"},
        {"<c r=\"A1\"><v>1e21</v></c>", "number|1000000000000000000000|-|-"},
        {"<c r=\"A1\"><v>1e30</v></c>", "error|numeric value exceeds supported decimal precision|-|-"},
        {"<c r=\"A1\"><v>-42</v></c>", "number|-42|-|-"},
        {"<c r=\"A1\"><v>inf</v></c>", "error|non-finite numeric value|-|-"},
        {"<c r=\"A1\"><v>1e999</v></c>", "error|non-finite numeric value|-|-"},
        {"<c r=\"A1\" s=\"1\"><v>45291</v></c>", "native_date|45291|2023-12-31|-"},
        {"<c r=\"A1\" s=\"2\"><v>45291.75</v></c>", "native_date|45291.75|2023-12-31|-"},
        {"<c r=\"A1\" s=\"1\"><v>1</v></c>", "native_date|1|1900-01-01|-"},
        {"<c r=\"A1\" s=\"1\"><v>59</v></c>", "native_date|59|1900-02-28|-"},
        {"<c r=\"A1\" s=\"1\"><v>60</v></c>", "native_date|60|1900-02-28|-"},
        {"<c r=\"A1\" s=\"1\"><v>61</v></c>", "native_date|61|1900-03-01|-"},
        {"<c r=\"A1\" s=\"1\"><v>0</v></c>", "native_date|0|1904-01-01|-", true},
        {"<c r=\"A1\" s=\"1\"><v>1e20</v></c>", "native_date|100000000000000000000|-|-"},
        {"<c r=\"A1\" s=\"1\"><v>-inf</v></c>", "error|non-finite numeric value|-|-"},
        {"<c r=\"A1\" s=\"3\"><v>45291</v></c>", "number|45291|-|-"},
        {"<c r=\"A1\" s=\"99\"><v>45291</v></c>", "number|45291|-|-"},
        {"<c r=\"A1\" t=\"d\"><v>2024-02-29T10:00:00</v></c>", "native_date|2024-02-29T10:00:00|2024-02-29|-"},
        {"<c r=\"A1\" t=\"d\"><v>2023-02-29T10:00:00</v></c>", "native_date|2023-02-29T10:00:00|-|-"},
        {"<c r=\"A1\" t=\"d\"><v>10:00:00</v></c>", "native_date|10:00:00|-|-"},
        // The date part is read in the "%Y-%m-%d" form as cell dates read it: one-digit month or day.
        {"<c r=\"A1\" t=\"d\"><v>2024-2-29</v></c>", "native_date|2024-2-29|2024-02-29|-"},
        {"<c r=\"A1\" t=\"s\"><v>0</v></c>", "text|  Debit  |-|-"},
        {"<c r=\"A1\" t=\"b\"><v>0</v></c>", "boolean|false|-|-"},
        {"<c r=\"A1\" t=\"b\"><f>TRUE()</f><v>1</v></c>", "boolean|true|-|TRUE()"},
        {"<c r=\"A1\" t=\"e\"><f>1/0</f><v>#DIV/0!</v></c>", "error|#DIV/0!|-|1/0"},
        {"<c r=\"A1\" t=\"e\"><v>#N/A</v></c>", "error|#N/A|-|-"},
        {"<c r=\"A1\" t=\"e\"><v>#NAME?</v></c>", "error|#NAME?|-|-"},
        {"<c r=\"A1\" t=\"e\"><v>#NULL!</v></c>", "error|#NULL!|-|-"},
        {"<c r=\"A1\" t=\"e\"><v>#NUM!</v></c>", "error|#NUM!|-|-"},
        {"<c r=\"A1\" t=\"e\"><v>#REF!</v></c>", "error|#REF!|-|-"},
        {"<c r=\"A1\" t=\"e\"><v>#VALUE!</v></c>", "error|#VALUE!|-|-"},
        {"<c r=\"A1\" t=\"e\"><v>#GETTING_DATA</v></c>", "error|#DATA!|-|-"},
        {"<c r=\"A1\" t=\"e\"><v>#SPILL!</v></c>", "error|#SPILL!|-|-"},
        {"<c r=\"A1\" t=\"str\"><f>  \"a\"&amp;\"b\"\t</f><v>ab</v></c>", "text|ab|-|\"a\"&\"b\""},
    };
    for (const auto& c : cases) {
        // Every case gets the same shared string, though just the one with type s uses it. The
        // xml:space attribute marks its outer blanks as significant, and the expected text keeps
        // two on each side.
        XlsxBook desc =
            one_sheet(std::string("<row r=\"1\">") + c.cell + "</row>", {"<t xml:space=\"preserve\">  Debit  </t>"});
        desc.date1904 = c.date1904;
        auto sheet = load(desc);
        ASSERT_TRUE(sheet) << c.cell << ": " << sheet.error().message();
        // These checks are fatal because the lines below index the row and the cell; going on
        // after a failure would read outside the vectors.
        ASSERT_EQ(sheet->rows.size(), 1u) << c.cell;
        ASSERT_EQ(sheet->rows[0].cells.size(), 1u) << c.cell;
        EXPECT_EQ(show(sheet->rows[0].cells[0]), c.expected) << c.cell;
        // number_text belongs to the number kind alone. A date cell has none even when its raw
        // text is numeric, as with 45291, so a caller cannot take a date for an amount by mistake.
        if (sheet->rows[0].cells[0].kind == SourceValueKind::number) {
            EXPECT_EQ(sheet->rows[0].cells[0].number_text(), sheet->rows[0].cells[0].raw());
        } else {
            EXPECT_FALSE(sheet->rows[0].cells[0].number_text());
        }
    }
}

// Values alone set the range: C5, D5 and D7 give rows 5 to 7 and a last column of D. Row 2 holds a
// styled blank and a formula without a result, so it neither starts the range earlier nor widens
// it to column H. Columns are still filled from A, although the first value is in C.
TEST(WorkbookRows, CoverTheUsedRangeFromItsFirstRowAndColumnA) {
    auto sheet = load(one_sheet(
        "<row r=\"2\"><c r=\"A2\" s=\"1\"/><c r=\"H2\"><f>1+1</f></c></row>"
        "<row r=\"5\"><c r=\"C5\" t=\"s\"><v>0</v></c><c r=\"D5\"><f> </f><v>1</v></c></row>"
        "<row r=\"7\"><c r=\"B7\"><f>SUM(A1:A3)</f></c><c r=\"C7\"><f>B7*2</f></c><c r=\"D7\"><v>2</v></c></row>",
        {"<t>x</t>"}));
    ASSERT_TRUE(sheet) << sheet.error().message();
    // row_count is the number of the last used row, counted from row 1, and not the number of rows
    // returned: 7 here against 3 in the vector. column_count likewise reaches from A to D.
    EXPECT_EQ(sheet->row_count, 7u);
    EXPECT_EQ(sheet->column_count, 4u);
    ASSERT_EQ(sheet->rows.size(), 3u);
    EXPECT_EQ(sheet->rows[0].original_row_number, 5u);
    // Row 6 is missing from the file, yet it lies between used rows and so comes back as a row of
    // empty cells.
    EXPECT_EQ(sheet->rows[1].original_row_number, 6u);
    EXPECT_EQ(sheet->rows[2].original_row_number, 7u);
    for (const auto& row : sheet->rows) EXPECT_EQ(row.cells.size(), 4u);
    EXPECT_EQ(show(sheet->rows[0].cells[0]), "empty||-|-");
    EXPECT_EQ(show(sheet->rows[0].cells[2]), "text|x|-|-");
    EXPECT_EQ(show(sheet->rows[0].cells[3]), "number|1|-|-") << "a blank formula is none";
    for (const auto& cell : sheet->rows[1].cells) EXPECT_EQ(show(cell), "empty||-|-");
    // B7 and C7 both hold a formula without a result. The values start in column C, so B7 is
    // outside their range and loses its formula, while C7 is inside and keeps it.
    EXPECT_EQ(show(sheet->rows[2].cells[1]), "empty||-|-") << "a formula-only cell left of the range";
    EXPECT_EQ(show(sheet->rows[2].cells[2]), "empty||-|B7*2") << "a formula without cached value";
    EXPECT_EQ(sheet->sheet_name, "Sheet1");
    EXPECT_EQ(sheet->visibility, SheetVisibility::visible);
}

// The styled blank and the formula without a result do not count as values, so there is no range
// at all. That is a successful load with zero counts and not an error.
TEST(WorkbookRows, ASheetWithoutValuesHasNoRows) {
    auto sheet = load(one_sheet("<row r=\"3\"><c r=\"C3\" s=\"1\"/><c r=\"D3\"><f>A1</f></c></row>"));
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(sheet->rows.empty());
    EXPECT_EQ(sheet->row_count, 0u);
    EXPECT_EQ(sheet->column_count, 0u);
}

TEST(WorkbookRows, ALoadRefusesAHugeUsedRangeButAScanReadsItsTop) {
    // Two stored cells at opposite corners of the largest sheet span 1048576 * 16384 = 17179869184
    // cells. The load fills in every gap, so it must judge the size of the range and not the
    // number of cells in the file.
    const std::string data =
        "<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>"
        "<row r=\"1048576\"><c r=\"XFD1048576\"><v>2</v></c></row>";
    auto sheet = load(one_sheet(data));
    ASSERT_FALSE(sheet);
    EXPECT_EQ(sheet.error().message(),
              "Cannot inspect workbook: the sheet's used range of 1048576 rows by 16384 columns is too "
              "large to load (more than 50000000 cells)");

    // Just beyond the limit: 3052 rows by 16384 columns.
    auto just_beyond =
        load(one_sheet("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>"
                       "<row r=\"3052\"><c r=\"XFD3052\"><v>2</v></c></row>"));
    // 3052 * 16384 = 50003968 cells, just over the limit of 50000000, whereas 3051 rows would give
    // 49987584 and fit.
    ASSERT_FALSE(just_beyond);
    EXPECT_NE(just_beyond.error().detail.find("3052 rows by 16384 columns"), std::string::npos);

    const std::string bytes = make_xlsx(one_sheet(data));
    const auto file = quarrow::testing::bytes_of(bytes);
    auto reader = open_workbook_bytes(WorkbookKind::xlsx, file);
    ASSERT_TRUE(reader);
    // The scan takes the reader's two ranges apart: values decide the rows, and formulas go
    // through a lookup built with the same scan flag.
    auto ranges = (*reader)->read_sheet(0, sheet_read_limits(true));
    ASSERT_TRUE(ranges);
    auto scan = read_sheet_rows("f.xlsx", "fp", "Sheet1", SheetVisibility::hidden, ranges->values,
                                build_formula_lookup(ranges->formulas, true), true);
    ASSERT_TRUE(scan);
    // The counts still tell the size of the whole range, although just its first 30 rows were
    // converted. Code that uses a scan must not take row_count for the length of rows.
    EXPECT_EQ(scan->row_count, 1048576u);
    EXPECT_EQ(scan->column_count, 16384u);
    ASSERT_EQ(scan->rows.size(), 30u);
    EXPECT_EQ(scan->rows[29].original_row_number, 30u);
    EXPECT_EQ(show(scan->rows[0].cells[0]), "number|1|-|-");
    // The visibility is the one passed in above; the sheet in the file was not marked hidden.
    EXPECT_EQ(scan->visibility, SheetVisibility::hidden);
}

TEST(WorkbookRows, ALoadRefusesCellsTheReaderLeftOutAtItsCellLimit) {
    // A1 and B1, then both again: the cell limit keeps three of the four, so B1 would keep its
    // first value although the file gives it again.
    platform::ReadLimits limits;
    // A limit of three stands in for the real one, so the cut can be tested with four cells.
    limits.max_cells = 3;
    platform::CellRangeBuilder values(limits), formulas(limits);
    // The order of arrival is A1 = 1, B1 = 10, A1 = 2, B1 = 20. The last one is dropped, which
    // leaves B1 at its outdated 10. The formulas are cut at the same point, after the second one
    // for A1.
    for (double v : {1.0, 2.0}) {
        values.add_number(0, 0, platform::ValueType::number, v);
        values.add_number(0, 1, platform::ValueType::number, v * 10);
        formulas.add_text(0, 0, platform::ValueType::text, "1+" + std::to_string(static_cast<int>(v)));
        formulas.add_text(0, 1, platform::ValueType::text, "B9");
    }
    const platform::CellRange value_range = values.finish(false);
    const platform::CellRange formula_range = formulas.finish(false);
    // The flag is the one sign that something was left out, since the cells that were kept look
    // complete.
    ASSERT_TRUE(value_range.truncated());

    auto sheet = read_sheet_rows("f.xlsx", "fp", "Sheet1", SheetVisibility::visible, value_range,
                                 build_formula_lookup(formula_range, false), false);
    ASSERT_FALSE(sheet);
    // The message names the limit of a real load, 50000000, and not the three set on this builder.
    EXPECT_EQ(sheet.error().message(),
              "Cannot inspect workbook: the sheet gives more than 50000000 cells, counting repeated "
              "ones, which is too many to load");
    // Without the scan flag a truncated formula range gives an empty lookup, because a formula
    // kept from an earlier copy of a cell could be the wrong one.
    EXPECT_TRUE(build_formula_lookup(formula_range, false).entries.empty());

    // A scan leaves cells out by design and reads what it kept.
    auto scan = read_sheet_rows("f.xlsx", "fp", "Sheet1", SheetVisibility::visible, value_range,
                                build_formula_lookup(formula_range, true), true);
    ASSERT_TRUE(scan);
    ASSERT_EQ(scan->rows.size(), 1u);
    // The later copy of a cell wins: A1 shows the value 2 and the formula 1+2 from the second
    // pass.
    EXPECT_EQ(show(scan->rows[0].cells[0]), "number|2|-|1+2");
}

TEST(WorkbookRows, AScanConvertsTheFirstThirtyRowsOfTheRange) {
    std::string data;
    // Each value equals its row number, so a kept row shows where it came from. With values in
    // column B, column A comes back empty and column_count is 2.
    for (int r = 4; r <= 100; ++r)
        data += "<row r=\"" + std::to_string(r) + "\"><c r=\"B" + std::to_string(r) + "\"><v>" + std::to_string(r) +
                "</v></c></row>";
    const std::string bytes = make_xlsx(one_sheet(data));
    const auto file = quarrow::testing::bytes_of(bytes);
    auto reader = open_workbook_bytes(WorkbookKind::xlsx, file);
    ASSERT_TRUE(reader);
    for (bool limited : {true, false}) {
        // The scan flag alone decides how many rows are converted, whatever the reader stored.
        auto ranges = (*reader)->read_sheet(0, sheet_read_limits(limited));
        ASSERT_TRUE(ranges) << ranges.error().message();
        auto scan = read_sheet_rows("f", "fp", "Sheet1", SheetVisibility::visible, ranges->values, {}, true);
        ASSERT_TRUE(scan);
        EXPECT_EQ(scan->row_count, 100u);
        EXPECT_EQ(scan->column_count, 2u);
        ASSERT_EQ(scan->rows.size(), 30u);
        EXPECT_EQ(scan->rows.front().original_row_number, 4u);
        // Thirty rows counted from the first used row: 4 + 30 - 1 = 33. Counting from row 1 of the
        // sheet would stop at 30 instead.
        EXPECT_EQ(scan->rows.back().original_row_number, 33u);
        EXPECT_EQ(scan->rows.back().cells[1].raw(), "33");
    }
}

TEST(WorkbookFiles, NamesKindsAndErrorsFollowTheFixedRules) {
    // A trailing slash or "/." is passed over and the last real component is taken.
    EXPECT_EQ(workbook_file_name("/data/GL 2024.xlsx").value(), "GL 2024.xlsx");
    EXPECT_EQ(workbook_file_name("book.xls").value(), "book.xls");
    EXPECT_EQ(workbook_file_name("/data/book.xlsx/").value(), "book.xlsx");
    EXPECT_EQ(workbook_file_name("/data/book.xlsx/.").value(), "book.xlsx");
    // None of these ends in a usable name: a root, an empty path, a parent reference, or a name
    // with byte 0xFF, which cannot occur in UTF-8.
    for (const char* none : {"/", "", "/data/..", "..", "/data/\xFF.xlsx"}) {
        auto name = workbook_file_name(none);
        ASSERT_FALSE(name) << none;
        EXPECT_EQ(name.error().message(), "The workbook path has no file name.");
    }
    // Letter case does not matter and a name that is just ".xlsx" counts, which std::filesystem
    // would treat as a name without an extension. The dot is required, so "xlsx" alone has no
    // kind.
    const struct {
        const char* name;
        std::optional<WorkbookKind> kind;
    } kinds[] = {
        {"Ledger.XLSX", WorkbookKind::xlsx},
        {"a.xlsx", WorkbookKind::xlsx},
        {".xlsx", WorkbookKind::xlsx},
        {"old.Xls", WorkbookKind::xls},
        {".xls", WorkbookKind::xls},
        {"xlsx", std::nullopt},
        {"ledger.xlsm", std::nullopt},
        {"a.xlsb", std::nullopt},
        {"a.csv", std::nullopt},
        {"ledger", std::nullopt},
    };
    for (const auto& k : kinds) {
        auto kind = workbook_kind_from_extension(k.name);
        // A failure is turned into an empty optional, so that known and unknown extensions go
        // through one comparison.
        EXPECT_EQ(kind ? std::optional(*kind) : std::nullopt, k.kind) << k.name;
        if (!kind) {
            EXPECT_EQ(kind.error().message(), "Only native .xlsx and legacy .xls workbooks are supported.");
        }
    }
    // The outer parentheses are needed: the preprocessor does not group by braces and would split
    // the macro's arguments at the comma inside them.
    EXPECT_EQ((WorkbookError{WorkbookError::Kind::missing_sheet, "sheet1"}.message()),
              "Workbook has no sheet named 'sheet1'.");
    EXPECT_EQ((WorkbookError{WorkbookError::Kind::read, "x"}.message()), "Cannot read workbook: x");
}

TEST(WorkbookFiles, LoadFailsInTheOrderOfItsSteps) {
    const std::string book = make_xlsx(one_sheet("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>"));
    // This path is wrong twice, being absent and having an extension that is not supported. The
    // read error shows that the file is read before its extension is judged.
    auto missing = load_worksheet(temp_path("missing.csv"), "Sheet1");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().kind, WorkbookError::Kind::read);
    EXPECT_EQ(missing.error().message(), "Cannot read workbook: No such file or directory");

    // The bytes are a valid .xlsx workbook, so the refusal comes from the extension alone.
    auto macro = load_worksheet(write_file("ledger.xlsm", book), "Sheet1");
    ASSERT_FALSE(macro);
    EXPECT_EQ(macro.error().kind, WorkbookError::Kind::unsupported_format);

    // The extension picks the reader, and the content does not switch it: the same bytes under
    // .xls fail with a message that says what the file really is.
    auto legacy = load_worksheet(write_file("ledger.xls", book), "Sheet1");
    ASSERT_FALSE(legacy);
    EXPECT_EQ(legacy.error().message(),
              "Cannot inspect workbook: the file is a ZIP package (such as an .xlsx workbook), not a legacy .xls "
              "workbook");

    auto not_zip = load_worksheet(write_file("plain.xlsx", "Date,Amount\n"), "Sheet1");
    ASSERT_FALSE(not_zip);
    EXPECT_EQ(not_zip.error().kind, WorkbookError::Kind::inspect);

    // The extension matches in any letter case, but the sheet name must match exactly. The next
    // load differs in that name alone and succeeds.
    auto wrong_case = load_worksheet(write_file("Ledger.XLSX", book), "sheet1");
    ASSERT_FALSE(wrong_case);
    EXPECT_EQ(wrong_case.error().message(), "Workbook has no sheet named 'sheet1'.");

    auto ok = load_worksheet(write_file("Ledger.XLSX", book), "Sheet1");
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->file_name, "Ledger.XLSX");
    // The fingerprint is the SHA-256 of the file's bytes as written, so saving the same cells in a
    // different file layout changes it.
    EXPECT_EQ(ok->file_fingerprint, platform::sha256_hex(book));
}

// The one whole-file read never follows a final link and never waits on a FIFO swapped in for a
// checked file: both fail as read errors, for the scan and the load alike.
TEST(WorkbookFiles, TheReadRefusesLinksAndEntriesThatAreNotRegularFiles) {
    const std::string book = make_xlsx(one_sheet("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>"));
    const std::string target = write_file("target.xlsx", book);
    const std::string link = temp_path("link.xlsx");
    const std::string fifo = temp_path("fifo.xlsx");
    // Leftovers of an earlier run must go first, since create_symlink and mkfifo both fail on a
    // name that exists. Removing a symbolic link removes the link and leaves its target alone.
    std::filesystem::remove(link);
    std::filesystem::remove(fifo);
    std::filesystem::create_symlink(target, link);
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

    auto through_link = load_worksheet(link, "Sheet1");
    ASSERT_FALSE(through_link);
    // This is the system's text for ELOOP, which open gives when it is told not to follow a link
    // and the last component is one.
    EXPECT_EQ(through_link.error().message(), "Cannot read workbook: Too many levels of symbolic links");
    // No process writes to this FIFO, so a plain blocking open for reading would wait for ever. If
    // that behaviour came back, the test would hang here and not report a failure.
    auto scan_fifo = read_workbook_file(fifo);
    ASSERT_FALSE(scan_fifo);
    EXPECT_EQ(scan_fifo.error().message(), "Cannot read workbook: not a regular file");
    auto load_fifo = load_worksheet(fifo, "Sheet1");
    ASSERT_FALSE(load_fifo);
    EXPECT_EQ(load_fifo.error().message(), "Cannot read workbook: not a regular file");
    // The folder that holds the target is used because it surely exists, so the refusal is about
    // the type of the entry.
    auto folder = read_workbook_file(std::filesystem::path(target).parent_path().string());
    ASSERT_FALSE(folder);
    EXPECT_EQ(folder.error().message(), "Cannot read workbook: not a regular file");
}

TEST(WorkbookFiles, ANumberCellThatIsNoNumberGivesTheHeadingsText) {
    const std::string expected =
        "This sheet\xE2\x80\x99s Debit/Credit headings are not text. Save as text headings or use the Zelvik template.";
    // The size is in bytes: the curly apostrophe takes three, so the text has 98 characters.
    EXPECT_EQ(expected.size(), 100u);
    // A cell without a type attribute is numeric, so the word in it fails in the number reader and
    // the whole load fails with it.
    auto sheet = load(one_sheet("<row r=\"1\"><c r=\"A1\"><v>Debit</v></c></row>"));
    ASSERT_FALSE(sheet);
    EXPECT_EQ(sheet.error().message(), "Cannot inspect workbook: " + expected);
    // The text decides, whatever the kind: a reader's failure that names the number reader's error.
    using platform::ReadError;
    // The name is matched in any letter case and anywhere in the message, and the kind is ignored:
    // a damaged error is rewritten here. "Parse Float" with a blank does not match and passes
    // through unchanged, even under the kind not_a_number.
    EXPECT_EQ(reader_error_text({ReadError::Kind::damaged, "xx PARSEFLOAT yy"}), expected);
    EXPECT_EQ(reader_error_text({ReadError::Kind::not_a_number, "Parse Float"}), "Parse Float");
}

// Cells hand out their texts as views, so a copy must keep the characters behind them alive. The
// source sheet is destroyed at the end of the inner block, before the copy is read.
TEST(WorkbookFiles, CopiesOfRowsAndSheetsKeepTheirTexts) {
    LoadedWorksheet copy;
    {
        auto sheet = load(one_sheet("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\"><v>2.5</v></c></row>",
                                    {"<t>shared</t>"}));
        ASSERT_TRUE(sheet);
        copy = *sheet;
    }
    EXPECT_EQ(copy.rows[0].cells[0].raw(), "shared");
    EXPECT_EQ(copy.rows[0].cells[1].raw(), "2.5");
    WorksheetRow row = copy.rows[0];
    // Giving one cell of the copied row a new text must not write into storage the other sheet
    // still reads, which the last check confirms.
    row.set_own_raw(0, "joined text");
    EXPECT_EQ(row.cells[0].raw(), "joined text");
    EXPECT_EQ(copy.rows[0].cells[0].raw(), "shared");
}

// Workbooks written by python3-xlsxwriter and python3-openpyxl (tests/fixtures/make_workbooks.py).
// CTest makes them before the tests; a direct run of the test binary makes them here.
class WorkbookFixtures : public ::testing::Test {
protected:
    // gtest runs this once before the first test of the suite, so the tests share one set of files
    // and should just read them.
    static void SetUpTestSuite() {
        ASSERT_TRUE(quarrow::testing::make_fixtures("make_workbooks.py", quarrow::testing::fixture_dir(),
                                                    "openpyxl_1904.xlsx"));
    }
    static std::string path(const char* name) { return (quarrow::testing::fixture_dir() / name).string(); }
};

TEST_F(WorkbookFixtures, XlsxWriterLedger) {
    auto sheet = load_worksheet(path("xlsxwriter_ledger.xlsx"), "GL");
    ASSERT_TRUE(sheet) << sheet.error().message();
    EXPECT_EQ(sheet->row_count, 8u);
    EXPECT_EQ(sheet->column_count, 8u);
    ASSERT_EQ(sheet->rows.size(), 8u);
    // The row is the number shown in the sheet and the column counts from 0, so cell(5, 6) is G5.
    // Subtracting 1 works because this sheet's range starts at row 1.
    const auto cell = [&](int row, int column) { return show(sheet->rows[row - 1].cells[column]); };
    EXPECT_EQ(cell(1, 0), "text|Trial Co Ltd \xE2\x80\x94 General Ledger|-|-");
    for (const auto& c : sheet->rows[2].cells) EXPECT_EQ(show(c), "empty||-|-");
    EXPECT_EQ(cell(4, 6), "text|Balance|-|-");
    EXPECT_EQ(cell(5, 0), "native_date|45322|2024-01-31|-");
    EXPECT_EQ(cell(5, 1), "text|1000|-|-");
    EXPECT_EQ(cell(5, 2), "text|  Opening  |-|-");
    EXPECT_EQ(cell(5, 4), "number|100|-|-");
    EXPECT_EQ(cell(5, 5), "number|0|-|-");
    EXPECT_EQ(cell(5, 6), "number|100|-|E5-F5");
    // The formula belongs to an array over several cells, and this first one holds the doubled E5:
    // 100 * 2 = 200.
    EXPECT_EQ(cell(5, 7), "number|200|-|E5:E7*2");
    // The fraction is the time of day, 0.41666... * 24 = 10 hours. It stays in the raw text and is
    // dropped from the date.
    EXPECT_EQ(cell(6, 0), "native_date|45351.41666666666|2024-02-29|-");
    // Text that merely looks like an escape sequence must come out letter for letter, next to a
    // real control character with code 1.
    EXPECT_EQ(cell(6, 2), "text|Sales_x000D_ literal\x01|-|-");
    EXPECT_EQ(cell(6, 3), "empty||-|-");
    EXPECT_EQ(cell(6, 4), "number|0.3|-|-");
    EXPECT_EQ(cell(6, 6), "number|-1134.2|-|G5+E6-F6");
    EXPECT_EQ(cell(6, 7), "number|0|-|-") << "only the anchor of an array formula has its text";
    EXPECT_EQ(cell(7, 0), "native_date|1.5|1900-01-01|-") << "an elapsed-time format";
    EXPECT_EQ(cell(7, 1), "number|12345|-|-") << "a scientific format is no date";
    EXPECT_EQ(cell(7, 2), "number|-42|-|-");
    EXPECT_EQ(cell(7, 3), "boolean|true|-|-");
    EXPECT_EQ(cell(7, 4), "error|#DIV/0!|-|1/0");
    EXPECT_EQ(cell(8, 2), "text|Rich text|-|-");

    auto hidden = load_worksheet(path("xlsxwriter_ledger.xlsx"), "Hidden");
    ASSERT_TRUE(hidden);
    EXPECT_EQ(hidden->visibility, SheetVisibility::hidden);
    ASSERT_EQ(hidden->rows.size(), 1u);
    // The one value is in C5, so the rows start at 5 while the columns are still filled from A,
    // which makes three cells.
    EXPECT_EQ(hidden->rows[0].original_row_number, 5u);
    EXPECT_EQ(hidden->rows[0].cells.size(), 3u);
    EXPECT_EQ(show(hidden->rows[0].cells[2]), "text|corner|-|-");

    auto empty = load_worksheet(path("xlsxwriter_ledger.xlsx"), "Empty");
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->rows.empty());
    auto chart = load_worksheet(path("xlsxwriter_ledger.xlsx"), "Chart1");
    ASSERT_FALSE(chart) << "a chart sheet is no sheet";
    EXPECT_EQ(chart.error().kind, WorkbookError::Kind::missing_sheet);
}

// A negative number under a format whose negative section shows no minus is marked: the sheet
// shows its magnitude. A positive one, or one whose format shows the minus, is not.
TEST_F(WorkbookFixtures, XlsxWriterUnsignedCredits) {
    auto sheet = load_worksheet(path("xlsxwriter_unsigned_credits.xlsx"), "GL");
    ASSERT_TRUE(sheet) << sheet.error().message();
    ASSERT_EQ(sheet->rows.size(), 2u);
    // Cells 3 to 5 of the second row are the three cases in turn: a positive number, a negative
    // one shown without its minus, and a negative one shown with it.
    const auto& r = sheet->rows[1].cells;
    EXPECT_EQ(show(r[3]), "number|500|-|-");
    EXPECT_FALSE(r[3].sign_hidden());
    EXPECT_EQ(show(r[4]), "number|-200.5|-|-") << "the value stays as the file holds it";
    EXPECT_TRUE(r[4].sign_hidden());
    EXPECT_EQ(show(r[5]), "number|-300.5|-|-");
    EXPECT_FALSE(r[5].sign_hidden());
}

TEST_F(WorkbookFixtures, XlsxWriterInlineStrings) {
    auto sheet = load_worksheet(path("xlsxwriter_inline.xlsx"), "Inline");
    ASSERT_TRUE(sheet) << sheet.error().message();
    ASSERT_EQ(sheet->rows.size(), 2u);
    EXPECT_EQ(show(sheet->rows[0].cells[0]), "text|first|-|-");
    EXPECT_EQ(show(sheet->rows[0].cells[1]), "text||-|-") << "an empty inline string is a value";
    EXPECT_EQ(show(sheet->rows[0].cells[2]), "number|7|-|-");
    EXPECT_EQ(show(sheet->rows[1].cells[0]), "text|second line\nwrapped|-|-");
}

TEST_F(WorkbookFixtures, OpenpyxlBook) {
    auto sheet = load_worksheet(path("openpyxl_book.xlsx"), "Data");
    ASSERT_TRUE(sheet) << sheet.error().message();
    EXPECT_EQ(sheet->row_count, 4u);
    EXPECT_EQ(sheet->column_count, 7u);
    ASSERT_EQ(sheet->rows.size(), 4u);
    const auto& r = sheet->rows[0].cells;
    EXPECT_EQ(show(r[0]), "text|Text|-|-");
    EXPECT_EQ(show(r[1]), "number|42|-|-");
    EXPECT_EQ(show(r[2]), "number|3.5|-|-");
    EXPECT_EQ(show(r[3]), "boolean|true|-|-");
    EXPECT_EQ(show(r[4]), "native_date|45291|2023-12-31|-");
    EXPECT_EQ(show(r[5]), "empty||-|SUM(B1:C1)") << "a formula whose result was never stored";
    EXPECT_EQ(show(r[6]), "error|#N/A|-|-");
    // The fourth row is reached by index 3, since the range starts at row 1 and the gap before it
    // is filled with empty rows.
    EXPECT_EQ(show(sheet->rows[3].cells[0]), "text|after gap|-|-");

    auto very_hidden = load_worksheet(path("openpyxl_book.xlsx"), "VH");
    ASSERT_TRUE(very_hidden);
    EXPECT_EQ(very_hidden->visibility, SheetVisibility::very_hidden);

    auto mac = load_worksheet(path("openpyxl_1904.xlsx"), "Mac");
    ASSERT_TRUE(mac) << mac.error().message();
    ASSERT_EQ(mac->rows.size(), 2u);
    EXPECT_EQ(show(mac->rows[0].cells[0]), "native_date|0|1904-01-01|-");
    // The 1904 date system starts 1462 days later than the usual one: 43889 + 1462 = 45351, the
    // serial that gives the same date in the XlsxWriter ledger above.
    EXPECT_EQ(show(mac->rows[1].cells[0]), "native_date|43889|2024-02-29|-");
}

// ---- legacy workbooks ----

std::string text_or_null(std::optional<std::string_view> t) {
    // Just a present text is put in quotes, which keeps an absent one, an empty one and the word
    // null apart.
    if (!t) return "null";
    // Appended, not added to a temporary, which g++ 12 in a release build takes for an overlapping copy.
    std::string out = "\"";
    out.append(*t).append("\"");
    return out;
}

// Everything of a loaded sheet but the file's name and fingerprint, one line per row.
std::string describe(const LoadedWorksheet& sheet, bool formulas_only = false) {
    // Visibility and kind are printed as their enum numbers, and the expected texts rely on them:
    // 0 is empty, 1 text, 2 number and 3 native_date. Reordering the enumerators breaks those
    // texts even when loading still works.
    std::string out = sheet.sheet_name + " rows " + std::to_string(sheet.row_count) + " columns " +
                      std::to_string(sheet.column_count) + " visibility " +
                      std::to_string(static_cast<int>(sheet.visibility)) + "\n";
    for (const auto& row : sheet.rows) {
        out += std::to_string(row.original_row_number) + ":";
        for (const auto& cell : row.cells) {
            // Values and kinds are left out, but each cell still gets a bracket, so a difference
            // in the number of cells is still seen.
            if (formulas_only) {
                out += " [" + text_or_null(cell.formula()) + "]";
                continue;
            }
            out += " [" + std::to_string(static_cast<int>(cell.kind)) + " \"" + std::string(cell.raw()) + "\" " +
                   text_or_null(cell.number_text()) + " " + text_or_null(cell.iso_date()) + " " +
                   text_or_null(cell.formula()) + "]";
        }
        out += "\n";
    }
    return out;
}

TEST(LegacyWorkbooks, LoadThroughTheWorkbookLoader) {
    // Values from C5, an empty row between, a date serial and a formula on an empty result.
    x::Book book;
    book.globals = x::xf(14);
    // Rows and columns count from 0 here, so (4, 2) is C5. Formula tokens are in postfix order,
    // operands before their operator: the reference to C5, the integer 2, then the operator read
    // back as &, which gives C5&2.
    book.sheets = {{"GL", 0, 0,
                    x::label(4, 2, "Debit") + x::number(4, 3, 45291, 16) + x::number(6, 2, -42) +
                        x::formula(6, 3, x::marked_result(3), tok::ref(4, 2) + tok::integer(2) + tok::op(0x08))}};
    auto sheet = load_worksheet(write_file("gl.xls", x::xls_file(book)), "GL");
    ASSERT_TRUE(sheet) << sheet.error().message();
    EXPECT_EQ(sheet->row_count, 7u);
    EXPECT_EQ(sheet->column_count, 4u);
    EXPECT_EQ(describe(*sheet),
              "GL rows 7 columns 4 visibility 0\n"
              "5: [0 \"\" null null null] [0 \"\" null null null] [1 \"Debit\" null null null] "
              "[3 \"45291\" null \"2023-12-31\" null]\n"
              "6: [0 \"\" null null null] [0 \"\" null null null] [0 \"\" null null null] [0 \"\" null null null]\n"
              "7: [0 \"\" null null null] [0 \"\" null null null] [2 \"-42\" \"-42\" null null] "
              "[1 \"\" null null \"C5&2\"]\n");

    // A sheet whose formulas cannot be read is loaded without them.
    book.sheets[0].records += x::formula(7, 0, x::number_result(1), tok::func(400));
    auto without = load_worksheet(write_file("gl2.xls", x::xls_file(book)), "GL");
    ASSERT_TRUE(without) << without.error().message();
    // One unreadable formula costs the sheet all of its formula texts: D7 was readable above and
    // has none now.
    EXPECT_EQ(without->rows[2].cells[3].formula(), std::nullopt);
    // Asking the reader directly shows where the loss comes from. The formula range fails as a
    // whole and names the cell, while the values of the same sheet can still be read.
    auto reader = platform::open_xls(span_of(x::xls_file(book)));
    ASSERT_TRUE(reader);
    auto formulas = (*reader)->formula_range(0);
    ASSERT_FALSE(formulas);
    EXPECT_EQ(formulas.error().kind, platform::ReadError::Kind::unreadable_formula);
    EXPECT_EQ(formulas.error().message(),
              "the formula in cell A8 cannot be turned into text: the formula calls function 400, which is not read");
    EXPECT_TRUE((*reader)->value_range(0));
}

// A value merged down over several rows stands for each row it covers, in the area's first column;
// an area of one row, a covered cell that holds a value of its own, and an area whose first cell is
// empty leave the cells as they are. The two readers give the same rows.
TEST(MergedCells, AValueMergedDownStandsForEveryRowItCovers) {
    // Every cell ends with a bar, so an empty cell still leaves a mark and a shifted column
    // changes the text.
    const auto texts = [](const LoadedWorksheet& sheet) {
        std::string out;
        for (const WorksheetRow& row : sheet.rows) {
            for (const WorksheetCell& cell : row.cells) out += std::string(cell.raw()) + "|";
            out += "\n";
        }
        return out;
    };
    const std::string expected =
        "15/03/2024|V1|a|\n"
        "15/03/2024|V1|b|\n"
        "15/03/2024|own|c|\n"
        "|x||\n";
    // A1:A3 and B1:B2 merged down; C4:C5 has an empty first cell; B4:C4 is one row.
    XlsxBook book = one_sheet(
        "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>15/03/2024</t></is></c><c r=\"B1\" "
        "t=\"inlineStr\"><is><t>V1</t></is></c><c r=\"C1\" t=\"inlineStr\"><is><t>a</t></is></c></row>"
        "<row r=\"2\"><c r=\"C2\" t=\"inlineStr\"><is><t>b</t></is></c></row>"
        "<row r=\"3\"><c r=\"B3\" t=\"inlineStr\"><is><t>own</t></is></c><c r=\"C3\" "
        "t=\"inlineStr\"><is><t>c</t></is></c></row>"
        "<row r=\"4\"><c r=\"B4\" t=\"inlineStr\"><is><t>x</t></is></c></row>"
        "<row r=\"5\"><c r=\"C5\"/></row>");
    // A1:A3 fills A2 and A3. B1:B3 fills B2 but leaves the value that B3 holds itself. B4:C4
    // covers one row, so C4 stays empty. The single cell Z9 and the area with reversed corners,
    // B2:A1, change nothing and do not fail the load.
    book.sheets[0].merged = {"A1:A3", "B1:B3", "C4:C5", "B4:C4", "Z9", "B2:A1"};
    const auto xlsx = load(book);
    ASSERT_TRUE(xlsx) << xlsx.error().message();
    // Four lines are expected because C5 is blank and C4:C5 has nothing to spread, so the used
    // range ends at row 4.
    EXPECT_EQ(texts(*xlsx), expected);

    // MERGEDCELLS: a count, then first row, last row, first column, last column of each area.
    std::string areas;
    // Numbers in .xls records are little-endian, low byte first: 4 becomes the bytes 04 00.
    const auto put16 = [&areas](std::uint16_t v) {
        areas.push_back(static_cast<char>(v & 0xFF));
        areas.push_back(static_cast<char>(v >> 8));
    };
    put16(4);
    // In groups of four, counted from 0: 0 2 0 0 is A1:A3, 0 2 1 1 is B1:B3, 3 4 2 2 is C4:C5 and
    // 3 3 1 2 is B4:C4. The count written before must match the number of groups.
    for (const std::uint16_t v : {0, 2, 0, 0, 0, 2, 1, 1, 3, 4, 2, 2, 3, 3, 1, 2}) put16(v);
    x::Book legacy;
    legacy.sheets = {{"Sheet1", 0, 0,
                      x::label(0, 0, "15/03/2024") + x::label(0, 1, "V1") + x::label(0, 2, "a") + x::label(1, 2, "b") +
                          x::label(2, 1, "own") + x::label(2, 2, "c") + x::label(3, 1, "x") + x::blank(4, 2) +
                          x::record(0x00E5, areas)}};
    const auto xls = load_worksheet(write_file("merged.xls", x::xls_file(legacy)), "Sheet1");
    ASSERT_TRUE(xls) << xls.error().message();
    EXPECT_EQ(texts(*xls), expected);
}

TEST(LegacyWorkbooks, ReaderFailuresBecomeInspectErrors) {
    x::Book book;
    // The cell refers to shared string 3 while the workbook has none, and the loader must report
    // this rather than read past the end or return an empty text.
    book.sheets = {{"GL", 0, 0, x::label_sst(0, 0, 3)}};
    auto sheet = load_worksheet(write_file("bad.xls", x::xls_file(book)), "GL");
    ASSERT_FALSE(sheet);
    EXPECT_EQ(sheet.error().message(),
              "Cannot inspect workbook: cell A1 of sheet 'GL' refers to shared string 3, beyond the 0 strings of the "
              "workbook");
}

// Workbooks written by python3-xlsxwriter and converted to .xls by LibreOffice headless
// (tests/fixtures/make_xls_pairs.py): the two readers must give the same sheets.
class LibreOfficePairs : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(quarrow::testing::make_fixtures("make_xls_pairs.py", quarrow::testing::fixture_dir("xls")));
    }
    static std::string path(const std::string& name) { return (quarrow::testing::fixture_dir("xls") / name).string(); }
    static std::vector<platform::SheetInfo> sheets_of(const std::string& file) {
        std::ifstream in(file, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), {});
        auto kind = workbook_kind_from_extension(file);
        auto reader = open_workbook_bytes(*kind, span_of(bytes));
        // A fatal assertion works just in functions that return void, so this one records the
        // failure and the next line returns an empty list in place of using the failed reader.
        EXPECT_TRUE(reader) << file;
        return reader ? (*reader)->sheets() : std::vector<platform::SheetInfo>{};
    }
};

TEST_F(LibreOfficePairs, SameSheetsSameCellsSameFormulas) {
    const auto xlsx_sheets = sheets_of(path("ledger.xlsx"));
    const auto xls_sheets = sheets_of(path("ledger.xls"));
    // The loop below indexes both lists by the same position, so their sizes must agree first.
    // Sheet order counts as well as names and states.
    ASSERT_EQ(xls_sheets.size(), xlsx_sheets.size());
    for (std::size_t i = 0; i < xlsx_sheets.size(); ++i) {
        EXPECT_EQ(xls_sheets[i].name, xlsx_sheets[i].name);
        EXPECT_EQ(xls_sheets[i].state, xlsx_sheets[i].state);
    }
    for (const auto& info : xlsx_sheets) {
        // Adds the sheet's name to each failure in this pass of the loop.
        SCOPED_TRACE(info.name);
        auto from_xlsx = load_worksheet(path("ledger.xlsx"), info.name);
        auto from_xls = load_worksheet(path("ledger.xls"), info.name);
        ASSERT_TRUE(from_xlsx) << from_xlsx.error().message();
        ASSERT_TRUE(from_xls) << from_xls.error().message();
        EXPECT_EQ(from_xls->file_name, "ledger.xls");
        // Name and fingerprint belong to the file and not to its cells, so they differ between the
        // pair. That is why describe leaves them out.
        EXPECT_NE(from_xls->file_fingerprint, from_xlsx->file_fingerprint);
        // The results of the function sheet are LibreOffice's own; its formula texts must agree.
        const bool formulas_only = info.name == "Functions";
        EXPECT_EQ(describe(*from_xls, formulas_only), describe(*from_xlsx, formulas_only));
    }
}

TEST_F(LibreOfficePairs, TheLedgerReadsAsWritten) {
    // Spot checks that both readers agree on the right thing, not merely on the same thing.
    auto sheet = load_worksheet(path("ledger.xls"), "Ledger");
    ASSERT_TRUE(sheet) << sheet.error().message();
    // Takes the row number shown in the sheet and subtracts the number of the first loaded row, so
    // it holds wherever the range starts. The bounds-checked at turns a row or column that is
    // missing into a failed test and not a stray read.
    const auto cell = [&](std::uint32_t row, std::uint32_t column) {
        return sheet->rows.at(row - sheet->rows.front().original_row_number).cells.at(column);
    };
    EXPECT_EQ(cell(2, 0).raw(), "  Debit  ");
    EXPECT_EQ(cell(5, 0).iso_date(), "2023-12-31");
    // The text mixes UTF-8 characters of two, three and four bytes. The last one lies beyond 16
    // bits and needs two code units in the .xls file, which the reader must join into one
    // character.
    EXPECT_EQ(cell(6, 2).raw(), "Caf\xC3\xA9 \xE2\x82\xAC sales \xE4\xB8\xAD\xE6\x96\x87 \xF0\x9F\x98\x80");
    EXPECT_EQ(cell(7, 6).formula(), "G6+E7-F7");
    EXPECT_EQ(cell(11, 0).iso_date(), "2024-02-29");
    EXPECT_EQ(cell(11, 2).raw(), "0");
    // The same rounding to 28 decimals as in the .xlsx table at the top, now reached through the
    // .xls reader.
    EXPECT_EQ(cell(11, 3).raw(), "0.0000000000000000555111512313");
    EXPECT_EQ(cell(11, 4).raw(), "numeric value exceeds supported decimal precision");
    EXPECT_EQ(cell(12, 1).raw(), "debit");
    EXPECT_EQ(cell(12, 2).raw(), "true");
    EXPECT_EQ(cell(12, 3).raw(), "#DIV/0!");
    EXPECT_EQ(cell(12, 0).formula(), "SUM(E5:E8) + 1");
    // A sheet name with a blank must be quoted when the formula text is rebuilt, and a reference
    // to a whole column, as in the next line, keeps its short form.
    EXPECT_EQ(cell(12, 5).formula(), "'Other Sheet'!A1*2");
    EXPECT_EQ(cell(12, 7).formula(), "SUM('Other Sheet'!A:A)");
    EXPECT_EQ(cell(30, 1).formula(), "A30*2+$F$11");

    auto dates = load_worksheet(path("dates1904.xls"), "Dates");
    ASSERT_TRUE(dates) << dates.error().message();
    // Serial 0 falls on this day in the 1904 date system, so the workbook's setting has to survive
    // in the .xls file and be read from it.
    EXPECT_EQ(dates->rows[0].cells[0].iso_date(), "1904-01-01");
    EXPECT_EQ(dates->rows[1].cells[0].iso_date(), "2024-03-01");
    auto dates_xlsx = load_worksheet(path("dates1904.xlsx"), "Dates");
    ASSERT_TRUE(dates_xlsx);
    EXPECT_EQ(describe(*dates), describe(*dates_xlsx));
}

}  // namespace
}  // namespace quarrow::import
