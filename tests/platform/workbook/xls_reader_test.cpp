#include "platform/workbook/xls_reader.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "import/workbook.h"
#include "import/workbook_detail.h"
#include "support/byte_span.h"
#include "support/fixture_files.h"
#include "support/xls_writer.h"

namespace quarrow::platform {
namespace {

using quarrow::testing::temp_path;
using quarrow::testing::write_file;

namespace x = quarrow::testing::xls;
namespace tok = quarrow::testing::xls::tok;
using import::load_worksheet;
using import::LoadedWorksheet;

using quarrow::testing::span_of;

std::string text_or_null(std::optional<std::string_view> t) {
    return t ? "\"" + std::string(*t) + "\"" : std::string("null");
}

// Everything of a loaded sheet but the file's name and fingerprint, one line per row.
std::string describe(const LoadedWorksheet& sheet, bool formulas_only = false) {
    std::string out = sheet.sheet_name + " rows " + std::to_string(sheet.row_count) + " columns " +
                      std::to_string(sheet.column_count) + " visibility " +
                      std::to_string(static_cast<int>(sheet.visibility)) + "\n";
    for (const auto& row : sheet.rows) {
        out += std::to_string(row.original_row_number) + ":";
        for (const auto& cell : row.cells) {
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

TEST(XlsReader, OpensOnlyLegacyWorkbooks) {
    using Kind = ReadError::Kind;
    const struct {
        std::string bytes;
        const char* text;
        Kind kind;
    } cases[] = {
        {"PK\x03\x04 and the rest of a package",
         "the file is a ZIP package (such as an .xlsx workbook), not a legacy .xls workbook", Kind::wrong_format},
        {"Date,Amount\n2024-01-01,5\n", "the file is not a legacy .xls workbook", Kind::wrong_format},
        {x::compound_file({{"Book", x::bof(0x0005, 0x0500) + x::eof()}}).bytes,
         "the workbook is in an older Excel format (BIFF5, Excel 5.0/95), which is not read; save it as an .xlsx "
         "workbook or as an Excel 97-2003 workbook",
         Kind::unsupported},
        {x::compound_file({{"EncryptionInfo", "x"}, {"EncryptedPackage", std::string(5000, 'x')}}).bytes,
         "the workbook is encrypted with a password; save it without the password to read it", Kind::encrypted},
        {x::compound_file({{"WordDocument", "x"}}).bytes, "the compound document holds no workbook",
         Kind::wrong_format},
    };
    for (const auto& c : cases) {
        auto reader = open_xls(span_of(c.bytes));
        ASSERT_FALSE(reader) << c.text;
        EXPECT_EQ(reader.error(), (ReadError{c.kind, c.text}));
    }
}

TEST(XlsReader, ListsWorksheetsOnly) {
    x::Book book;
    book.sheets = {{"Ledger", 0, 0, x::number(0, 0, 1)},
                   {"Chart", 0, 2, "", 0x0020},
                   {"Dialog", 0, 0, x::record(0x0081, std::string("\x11\x04", 2))},
                   {"Old", 1, 0, x::number(2, 2, 3)},
                   {"Secret", 2, 0, ""}};
    const std::string bytes = x::xls_file(book, 4096);
    auto reader = open_xls(span_of(bytes));
    ASSERT_TRUE(reader) << reader.error().message();
    const auto& sheets = (*reader)->sheets();
    ASSERT_EQ(sheets.size(), 3u);
    EXPECT_EQ(sheets[0].name, "Ledger");
    EXPECT_EQ(sheets[1].name, "Old");
    EXPECT_EQ(sheets[1].state, SheetState::hidden);
    EXPECT_EQ(sheets[2].state, SheetState::very_hidden);
    auto old = (*reader)->value_range(1);
    ASSERT_TRUE(old);
    EXPECT_EQ(old->first_row(), 2u);
    EXPECT_EQ(old->first_column(), 2u);
}

TEST(XlsReader, LoadsASheetThroughTheWorkbookLoader) {
    // Values from C5, an empty row between, a date serial and a formula on an empty result.
    x::Book book;
    book.globals = x::xf(14);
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
    EXPECT_EQ(without->rows[2].cells[3].formula(), std::nullopt);
    auto reader = open_xls(span_of(x::xls_file(book)));
    ASSERT_TRUE(reader);
    auto formulas = (*reader)->formula_range(0);
    ASSERT_FALSE(formulas);
    EXPECT_EQ(formulas.error().kind, ReadError::Kind::unreadable_formula);
    EXPECT_EQ(formulas.error().message(),
              "the formula in cell A8 cannot be turned into text: the formula calls function 400, which is not read");
    EXPECT_TRUE((*reader)->value_range(0));
}

TEST(XlsReader, ReaderFailuresBecomeInspectErrors) {
    x::Book book;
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
    static std::vector<SheetInfo> sheets_of(const std::string& file) {
        std::ifstream in(file, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), {});
        auto kind = import::workbook_kind_from_extension(file);
        auto reader = import::open_workbook_bytes(*kind, span_of(bytes));
        EXPECT_TRUE(reader) << file;
        return reader ? (*reader)->sheets() : std::vector<SheetInfo>{};
    }
};

TEST_F(LibreOfficePairs, SameSheetsSameCellsSameFormulas) {
    const auto xlsx_sheets = sheets_of(path("ledger.xlsx"));
    const auto xls_sheets = sheets_of(path("ledger.xls"));
    ASSERT_EQ(xls_sheets.size(), xlsx_sheets.size());
    for (std::size_t i = 0; i < xlsx_sheets.size(); ++i) {
        EXPECT_EQ(xls_sheets[i].name, xlsx_sheets[i].name);
        EXPECT_EQ(xls_sheets[i].state, xlsx_sheets[i].state);
    }
    for (const auto& info : xlsx_sheets) {
        SCOPED_TRACE(info.name);
        auto from_xlsx = load_worksheet(path("ledger.xlsx"), info.name);
        auto from_xls = load_worksheet(path("ledger.xls"), info.name);
        ASSERT_TRUE(from_xlsx) << from_xlsx.error().message();
        ASSERT_TRUE(from_xls) << from_xls.error().message();
        EXPECT_EQ(from_xls->file_name, "ledger.xls");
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
    const auto cell = [&](std::uint32_t row, std::uint32_t column) {
        return sheet->rows.at(row - sheet->rows.front().original_row_number).cells.at(column);
    };
    EXPECT_EQ(cell(2, 0).raw(), "  Debit  ");
    EXPECT_EQ(cell(5, 0).iso_date(), "2023-12-31");
    EXPECT_EQ(cell(6, 2).raw(), "Caf\xC3\xA9 \xE2\x82\xAC sales \xE4\xB8\xAD\xE6\x96\x87 \xF0\x9F\x98\x80");
    EXPECT_EQ(cell(7, 6).formula(), "G6+E7-F7");
    EXPECT_EQ(cell(11, 0).iso_date(), "2024-02-29");
    EXPECT_EQ(cell(11, 2).raw(), "0");
    EXPECT_EQ(cell(11, 3).raw(), "0.0000000000000000555111512313");
    EXPECT_EQ(cell(11, 4).raw(), "numeric value exceeds supported decimal precision");
    EXPECT_EQ(cell(12, 1).raw(), "debit");
    EXPECT_EQ(cell(12, 2).raw(), "true");
    EXPECT_EQ(cell(12, 3).raw(), "#DIV/0!");
    EXPECT_EQ(cell(12, 0).formula(), "SUM(E5:E8) + 1");
    EXPECT_EQ(cell(12, 5).formula(), "'Other Sheet'!A1*2");
    EXPECT_EQ(cell(12, 7).formula(), "SUM('Other Sheet'!A:A)");
    EXPECT_EQ(cell(30, 1).formula(), "A30*2+$F$11");

    auto dates = load_worksheet(path("dates1904.xls"), "Dates");
    ASSERT_TRUE(dates) << dates.error().message();
    EXPECT_EQ(dates->rows[0].cells[0].iso_date(), "1904-01-01");
    EXPECT_EQ(dates->rows[1].cells[0].iso_date(), "2024-03-01");
    auto dates_xlsx = load_worksheet(path("dates1904.xlsx"), "Dates");
    ASSERT_TRUE(dates_xlsx);
    EXPECT_EQ(describe(*dates), describe(*dates_xlsx));
}

}  // namespace
}  // namespace quarrow::platform
