/*
 * Whole BIFF8 workbook streams are built in memory, read back, and compared as one line of text
 * per sheet. Reading takes two steps: read_biff8_workbook parses the workbook's own records, then
 * read_biff8_sheet uses that result to find and read one sheet in the same bytes. The tests cover
 * number decoding, shared strings, cell kinds, sheet lists and formulas. The rest feed in damaged
 * or foreign streams, some made by changing single bytes of a good one, and check the exact
 * message and kind of error.
 */
#include "platform/workbook/biff8.h"

#include <gtest/gtest.h>

#include "platform/float_text.h"
#include "platform/workbook/xlsx_reader.h"
#include "support/byte_span.h"
#include "support/cell_ranges.h"
#include "support/xls_writer.h"

namespace quarrow::platform {
namespace {

namespace x = quarrow::testing::xls;
namespace tok = quarrow::testing::xls::tok;

using quarrow::testing::span_of;

using quarrow::testing::dump;

// The stream is kept beside the parsed book because a sheet is read from these bytes at the offset
// the book records for it.
struct Read {
    std::string stream;
    std::expected<Biff8Workbook, ReadError> book;
};

Read read_book(const x::Book& book) {
    // The error is a placeholder until the read below. The stream has to be in `r` first, since
    // the span handed to the reader looks at r.stream.
    Read r{x::workbook_stream(book), std::unexpected(ReadError{})};
    r.book = read_biff8_workbook(span_of(r.stream));
    return r;
}

// `r.book` must hold a value, because it is dereferenced without a check.
std::expected<SheetRanges, ReadError> read_sheet(const Read& r, std::size_t sheet = 0, const ReadLimits& limits = {}) {
    return read_biff8_sheet(span_of(r.stream), *r.book, sheet, limits);
}

// `globals` takes workbook records such as formats and XFs, `after` those that follow the sheet
// list, such as the shared string table. The two zeros make the sheet visible and an ordinary
// worksheet.
x::Book one_sheet(std::string records, std::string globals = {}, std::string after = {}) {
    x::Book book;
    book.globals = std::move(globals);
    book.after_sheets = std::move(after);
    book.sheets.push_back({"Sheet1", 0, 0, std::move(records)});
    return book;
}

// The two low bits are flags: 0x2 says the other 30 bits are a signed integer rather than the top
// of a double, and 0x1 says to divide by 100. So 1234 << 2 | 0x3 is the integer 1234 divided by
// 100.
TEST(Biff8, RkNumbers) {
    EXPECT_EQ(decode_rk(2 << 2 | 0x2), 2.0);                                // integer
    // The cast comes before the shift so that unsigned bits are shifted. The reader has to bring
    // the sign back when it drops the flags.
    EXPECT_EQ(decode_rk(static_cast<std::uint32_t>(-7) << 2 | 0x2), -7.0);  // negative integer
    EXPECT_EQ(decode_rk(1234 << 2 | 0x3), 12.34);                           // integer hundredths
    EXPECT_EQ(decode_rk(0x3FF00000), 1.0);                                  // high bits of a double
    // 0x405EC000 is the upper half of the double 123.0, which the flag turns into 1.23.
    EXPECT_EQ(decode_rk(0x405EC000 | 0x1), 1.23);                           // double hundredths
}

TEST(Biff8, SharedStringsAcrossContinueRecordsOfEverySize) {
    // The characters of a string go on in the next record after a byte that restates their width;
    // cut them everywhere, narrow and wide, a surrogate pair included.
    const std::vector<std::string> strings = {"",
                                              "plain",
                                              "caf\xC3\xA9",
                                              "\xE2\x82\xAC uro and more text",
                                              "\xF0\x9F\x98\x80 smile \xF0\x9F\x98\x80",
                                              std::string(300, 'x'),
                                              "\xE4\xB8\xAD\xE6\x96\x87\xE4\xB8\xAD\xE6\x96\x87",
                                              "end"};
    // Each limit moves the cuts to other characters. The string of 300 letters is longer than the
    // largest limit, so it is split in every round.
    for (std::size_t limit = 9; limit <= 40; ++limit) {
        SCOPED_TRACE(limit);
        std::string records;
        // Row i points at string i, so one misread length shows up in the cells after it as well.
        for (std::uint32_t i = 0; i < strings.size(); ++i) records += x::label_sst(i, 0, i);
        auto r = read_book(one_sheet(records, {}, x::sst(strings, limit)));
        ASSERT_TRUE(r.book) << r.book.error().message();
        auto sheet = read_sheet(r);
        ASSERT_TRUE(sheet) << sheet.error().message();
        // Builds the same form that dump() gives. The empty string still makes a cell, so the text
        // starts with "A1 s " and the separator test works from the second cell on.
        std::string expected;
        for (std::uint32_t i = 0; i < strings.size(); ++i) {
            if (!expected.empty()) expected += " | ";
            expected += cell_reference_text(i, 0) + " s " + strings[i];
        }
        EXPECT_EQ(dump(sheet->values), expected);
    }
}

TEST(Biff8, RichAndPhoneticPartsOfSharedStringsAreSkipped) {
    std::string body;
    // The table starts with two 32-bit counts, the uses of strings and the distinct strings, both
    // 2 here.
    x::put32(body, 2);
    x::put32(body, 2);
    // "ab" with two formatting runs and 6 bytes of phonetic data, then "cd".
    x::put16(body, 2);
    // 0x08 announces formatting runs and 0x04 phonetic data. The width bit 0x01 is clear, so the
    // characters take one byte each.
    x::put8(body, 0x0C);
    // The run count has 16 bits and the phonetic size 32, and both stand before the characters
    // they belong to.
    x::put16(body, 2);
    x::put32(body, 6);
    body += "ab";
    // Two runs of 4 bytes each. With the 6 phonetic bytes, 14 bytes must be skipped after "ab", or
    // the header of "cd" would be read from the middle of them.
    body.append(8, '\x01');
    body.append(6, '\x02');
    x::put16(body, 2);
    x::put8(body, 0);
    body += "cd";
    auto r = read_book(one_sheet(x::label_sst(0, 0, 0) + x::label_sst(0, 1, 1), {}, x::record(0x00FC, body)));
    ASSERT_TRUE(r.book) << r.book.error().message();
    auto sheet = read_sheet(r);
    ASSERT_TRUE(sheet) << sheet.error().message();
    EXPECT_EQ(dump(sheet->values), "A1 s ab | B1 s cd");
}

TEST(Biff8, CellsOfEveryKind) {
    // The XF decides whether a number is a date, and a format code given by the file goes before
    // the built-in meaning of its number. Format 14 is normally a date, but "0.00" makes B1 a
    // plain number, while C1 and D1 come out as dates.
    std::string globals = x::format(164, "yyyy-mm-dd") + x::format(14, "0.00") + x::xf(14) + x::xf(164) + x::xf(22);
    // XF 16: format 14 whose code the file gives as a number format; 17: a custom date; 18: built-in 22.
    std::string records = x::number(0, 0, 1.5) + x::number(0, 1, 45291, 16) + x::number(0, 2, 45291.75, 17) +
                          x::rk(0, 3, 45291 << 2 | 0x2, 18) + x::mulrk(1, 1, {5 << 2 | 2, 0x3FF00000, 250 << 2 | 3}) +
                          x::label(2, 0, "  Debit  ") + x::label(2, 1, "\xE2\x82\xAC 5") + x::boolerr(3, 0, 1, false) +
                          x::boolerr(3, 1, 0, false) + x::blank(5, 5);
    // The file's error codes in the order of columns A to H of row 5. The digit after 'e' in the
    // dump is the reader's own numbering, so code 0x00 appears as e3.
    const std::uint8_t codes[] = {0x00, 0x07, 0x0F, 0x17, 0x1D, 0x24, 0x2A, 0x2B};
    for (std::uint32_t i = 0; i < 8; ++i) records += x::boolerr(4, i, codes[i], true);
    auto r = read_book(one_sheet(records, globals));
    ASSERT_TRUE(r.book) << r.book.error().message();
    auto sheet = read_sheet(r);
    ASSERT_TRUE(sheet) << sheet.error().message();
    // The three packed numbers start in column B and run to D, the last being 250 hundredths, or
    // 2.5. The spaces around "Debit" belong to the value and are kept.
    EXPECT_EQ(dump(sheet->values),
              "A1 n 1.5 | B1 n 45291 | C1 d 45291.75 | D1 d 45291 | B2 n 5 | C2 n 1 | D2 n 2.5 | A3 s   Debit   | "
              "B3 s \xE2\x82\xAC 5 | A4 b 1 | B4 b 0 | A5 e3 #NULL! | B5 e0 #DIV/0! | C5 e6 #VALUE! | D5 e5 #REF! | "
              "E5 e2 #NAME? | F5 e4 #NUM! | G5 e1 #N/A | H5 e7 #GETTING_DATA");
    // A blank cell, styled or not, does not widen the range.
    EXPECT_EQ(sheet->values.last_row(), 4u);
    // Zero-based, so 7 is column H, filled by the last error code. The blank in F6 would show in
    // the last row, which stays at 4.
    EXPECT_EQ(sheet->values.last_column(), 7u);
    EXPECT_EQ(sheet->values.error(sheet->values.row(4).cells[7]), ErrorValue::getting_data);
}

TEST(Biff8, DateSystemAndSheetList) {
    x::Book book;
    // The length is passed because the value ends in a zero byte, which would otherwise be lost.
    // The value 1 selects the 1904 date system.
    book.globals = x::record(0x0022, std::string("\x01\x00", 2));
    // After the name come the visibility state and the sheet type. The chart sheet also gets the
    // chart kind in its BOF record.
    book.sheets = {{"Visible", 0, 0, x::number(0, 0, 1)},
                   {"Hidden", 1, 0, ""},
                   {"Very hidden", 2, 0, ""},
                   {"Chart", 0, 2, "", 0x0020}};
    auto r = read_book(book);
    ASSERT_TRUE(r.book) << r.book.error().message();
    EXPECT_TRUE(r.book->date1904);
    ASSERT_EQ(r.book->sheets.size(), 4u);
    EXPECT_EQ(r.book->sheets[1].state, SheetState::hidden);
    EXPECT_EQ(r.book->sheets[2].state, SheetState::very_hidden);
    EXPECT_EQ(r.book->sheets[3].type, 2);
    auto sheet = read_sheet(r, 0);
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(sheet->values.date1904());
    // A chart sheet keeps its place in the list, so the indexes of other sheets do not shift; it
    // is refused only when its cells are asked for.
    auto chart = read_sheet(r, 3);
    ASSERT_FALSE(chart);
    EXPECT_EQ(chart.error(), (ReadError{ReadError::Kind::missing_sheet, "sheet 'Chart' is not a worksheet"}));
}

// Two things must hold: the 99 inside the chart is not taken as cell F6, and the chart's EOF does
// not end the sheet, so A2 after it is still read.
TEST(Biff8, EmbeddedChartRecordsAreNotCells) {
    // A chart inside a worksheet is a nested stream of records between its own BOF and EOF.
    const std::string records =
        x::number(0, 0, 1) + x::bof(0x0020) + x::number(5, 5, 99) + x::eof() + x::number(1, 0, 2);
    auto r = read_book(one_sheet(records));
    ASSERT_TRUE(r.book);
    auto sheet = read_sheet(r);
    ASSERT_TRUE(sheet) << sheet.error().message();
    EXPECT_EQ(dump(sheet->values), "A1 n 1 | A2 n 2");
}

TEST(Biff8, DialogSheetsAreMarked) {
    x::Book book;
    // The two values, 0x0411 and 0x0401, differ only in bit 0x0010, which marks a dialog sheet.
    book.sheets = {{"Dialog", 0, 0, x::record(0x0081, std::string("\x11\x04", 2))},
                   {"Plain", 0, 0, x::record(0x0081, std::string("\x01\x04", 2))}};
    auto r = read_book(book);
    ASSERT_TRUE(r.book) << r.book.error().message();
    EXPECT_TRUE(r.book->sheets[0].dialog);
    EXPECT_FALSE(r.book->sheets[1].dialog);
}

// A result that is not a number is stored as a mark: 0 for text in a following STRING record, 1
// for a boolean, 2 for an error code, 3 for empty text. The empty text needs no STRING record and
// still makes a cell, E2.
TEST(Biff8, FormulaResultsAndTexts) {
    const std::string sum = tok::ref(0, 0) + tok::ref(0, 1) + tok::op(0x03);
    std::string records = x::number(0, 0, 1) + x::number(0, 1, 2);
    records += x::formula(1, 0, x::number_result(3), sum);
    records += x::formula(1, 1, x::marked_result(0), sum) + x::string_result("three");
    records += x::formula(1, 2, x::marked_result(1, 1), sum);
    records += x::formula(1, 3, x::marked_result(2, 0x07), sum);
    records += x::formula(1, 4, x::marked_result(3), sum);  // an empty text result
    auto r = read_book(one_sheet(records));
    ASSERT_TRUE(r.book);
    auto sheet = read_sheet(r);
    ASSERT_TRUE(sheet) << sheet.error().message();
    EXPECT_EQ(dump(sheet->values), "A1 n 1 | B1 n 2 | A2 n 3 | B2 s three | C2 b 1 | D2 e0 #DIV/0! | E2 s ");
    EXPECT_EQ(dump(sheet->formulas), "A2 s A1+B1 | B2 s A1+B1 | C2 s A1+B1 | D2 s A1+B1 | E2 s A1+B1");
    EXPECT_FALSE(sheet->formula_error);

    // A scan asks for values only.
    ReadLimits limits;
    // Leaving the formulas out must not change the values, including the text result that comes
    // from a record after its formula.
    limits.formulas = false;
    auto values_only = read_sheet(r, 0, limits);
    ASSERT_TRUE(values_only);
    EXPECT_TRUE(values_only->formulas.empty());
    EXPECT_EQ(dump(values_only->values), dump(sheet->values));
}

TEST(Biff8, SharedArrayAndTableFormulas) {
    // B1:B3 share one formula whose relative reference points one column left; D1:D2 is an array
    // formula, whose text belongs to its anchor alone; E1 is a cell of a data table.
    const std::string shared =
        std::string(1, '\x4C') + std::string("\x00\x00\xFF\xC0", 4) + tok::integer(2) + tok::op(0x05);
    // Each B cell holds only a pointer to the anchor, row 0 and column 1, and the text is worked
    // out from the cell's own position. For B2 the column offset 0xFF is -1, so column 1 becomes 0
    // and row 1 stays, which gives A2*2.
    std::string records;
    for (std::uint32_t row = 0; row < 3; ++row) {
        records += x::number(row, 0, row + 1);
        records += x::formula(row, 1, x::number_result(2.0 * (row + 1)), tok::exp(0, 1), {}, 0, 0x0008);
        // The shared formula is written once, right after the first cell that points to it; the
        // later cells refer back to it.
        if (row == 0) records += x::shared_formula(0, 2, 1, 1, shared);
    }
    // The array record stands between the formula and its STRING record, so the reader has to keep
    // waiting for D1's text across it.
    records += x::formula(0, 3, x::marked_result(0), tok::exp(0, 3)) +
               x::array_formula(0, 1, 3, 3, tok::ref(0, 0) + tok::integer(2) + tok::op(0x05)) + x::string_result("x");
    // D2 points at the anchor D1 and has a value, but gets no entry among the formulas.
    records += x::formula(1, 3, x::number_result(4), tok::exp(0, 3));
    // Token 0x02 points to a data table by row and column. Such a cell keeps its value, adds no
    // formula text and is not an error.
    records += x::formula(0, 4, x::number_result(0), std::string("\x02\x00\x00\x04\x00", 5));
    // F1: a data-table cell with a text result: its TABLE record comes before the STRING record.
    records += x::formula(0, 5, x::marked_result(0), std::string("\x02\x00\x00\x05\x00", 5)) +
               x::record(0x0236, std::string(16, '\0')) + x::string_result("yes");
    auto r = read_book(one_sheet(records));
    ASSERT_TRUE(r.book);
    auto sheet = read_sheet(r);
    ASSERT_TRUE(sheet) << sheet.error().message();
    EXPECT_FALSE(sheet->formula_error) << sheet->formula_error->message();
    EXPECT_EQ(dump(sheet->values),
              "A1 n 1 | B1 n 2 | D1 s x | E1 n 0 | F1 s yes | A2 n 2 | B2 n 4 | D2 n 4 | A3 n 3 | B3 n 6");
    EXPECT_EQ(dump(sheet->formulas), "B1 s A1*2 | D1 s A1*2 | B2 s A2*2 | B3 s A3*2");
}

// One unreadable formula withdraws the formulas of the whole sheet, B1's readable one included, so
// a partial list is not taken for a complete one. The values stay. The error names C1, the first
// failure, although D1 fails as well.
TEST(Biff8, AFormulaThatCannotBeReadMakesTheSheetsFormulasUnavailableButNotItsValues) {
    std::string records = x::number(0, 0, 1);
    records += x::formula(0, 1, x::number_result(1), tok::ref(0, 0));
    records += x::formula(0, 2, x::number_result(7), tok::ref(0, 0) + tok::func(400));
    records += x::formula(0, 3, x::number_result(8), tok::exp(5, 5));  // a shared formula that is not there
    auto r = read_book(one_sheet(records));
    ASSERT_TRUE(r.book);
    auto sheet = read_sheet(r);
    ASSERT_TRUE(sheet) << sheet.error().message();
    EXPECT_EQ(dump(sheet->values), "A1 n 1 | B1 n 1 | C1 n 7 | D1 n 8");
    ASSERT_TRUE(sheet->formula_error);
    EXPECT_EQ(sheet->formula_error->kind, ReadError::Kind::unreadable_formula);
    EXPECT_EQ(sheet->formula_error->message(),
              "the formula in cell C1 cannot be turned into text: the formula calls function 400, which is not read");
    EXPECT_TRUE(sheet->formulas.empty());

    // With D1 alone, its own failure comes to light: the pointer leads to F6, where no shared
    // formula is stored.
    auto missing = read_book(one_sheet(x::formula(0, 3, x::number_result(8), tok::exp(5, 5))));
    auto missing_sheet = read_sheet(missing);
    ASSERT_TRUE(missing_sheet);
    ASSERT_TRUE(missing_sheet->formula_error);
    EXPECT_EQ(missing_sheet->formula_error->kind, ReadError::Kind::unreadable_formula);
    EXPECT_EQ(missing_sheet->formula_error->message(),
              "the formula in cell D1 refers to a shared formula that the sheet lacks");
}

// A row sets one of the two messages, depending on which step should fail, and `kind` belongs to
// that same step.
struct FailureCase {
    const char* name;
    x::Book book;
    const char* workbook_error;  // nullptr when the workbook reads
    const char* sheet_error;
    ReadError::Kind kind;
};

class Biff8Failures : public ::testing::TestWithParam<FailureCase> {};

TEST_P(Biff8Failures, NameWhatIsWrong) {
    const FailureCase& c = GetParam();
    auto r = read_book(c.book);
    // Returns early because a workbook that failed to read leaves nothing to read a sheet with.
    if (c.workbook_error != nullptr) {
        ASSERT_FALSE(r.book);
        EXPECT_EQ(r.book.error().message(), c.workbook_error);
        EXPECT_EQ(r.book.error().kind, c.kind);
        return;
    }
    ASSERT_TRUE(r.book) << r.book.error().message();
    auto sheet = read_sheet(r);
    ASSERT_FALSE(sheet);
    EXPECT_EQ(sheet.error().message(), c.sheet_error);
    EXPECT_EQ(sheet.error().kind, c.kind);
}

// A FILEPASS record among the workbook's records marks the stream as encrypted. Its 54 bytes are
// filler.
x::Book encrypted() {
    x::Book b = one_sheet(x::number(0, 0, 1));
    b.globals = x::record(0x002F, std::string(54, '\x01'));
    return b;
}

// A NUMBER record needs 14 bytes: row, column and XF in 6, then an 8-byte double. These 6 bytes
// end just before the value.
x::Book cut_sheet() {
    x::Book b = one_sheet(x::number(0, 0, 1));
    b.sheets[0].records = x::record(0x0203, std::string(6, '\0'));
    return b;
}

// The builders count rows and columns from zero, the messages from one: column 256 is reported as
// 257, and row 2, column 1 as cell B3. For TextResultWithoutItsText, a NUMBER record stands where
// the STRING record should follow.
INSTANTIATE_TEST_SUITE_P(
    Cases, Biff8Failures,
    ::testing::Values(
        FailureCase{"Encrypted", encrypted(),
                    "the workbook is encrypted with a password; save it without the password to read it", nullptr,
                    ReadError::Kind::encrypted},
        FailureCase{"SharedStringBeyondTheTable", one_sheet(x::label_sst(2, 1, 5), {}, x::sst({"a", "b"})), nullptr,
                    "cell B3 of sheet 'Sheet1' refers to shared string 5, beyond the 2 strings of the workbook",
                    ReadError::Kind::invalid_cell},
        FailureCase{"ColumnBeyondTheSheet", one_sheet(x::number(0, 256, 1)), nullptr,
                    "sheet 'Sheet1' has a cell in column 257, beyond the 256 columns of a legacy sheet",
                    ReadError::Kind::invalid_cell},
        FailureCase{"CellRecordCutShort", cut_sheet(), nullptr, "a cell record of sheet 'Sheet1' is cut short",
                    ReadError::Kind::damaged},
        FailureCase{"UnknownErrorCode", one_sheet(x::boolerr(0, 0, 0x05, true)), nullptr,
                    "cell A1 of sheet 'Sheet1' holds the unknown error code 5", ReadError::Kind::invalid_cell},
        FailureCase{"TextResultWithoutItsText",
                    one_sheet(x::formula(0, 0, x::marked_result(0), tok::integer(1)) + x::number(1, 0, 1)), nullptr,
                    "the formula in cell A1 of sheet 'Sheet1' has a text result that the file does not give",
                    ReadError::Kind::damaged},
        FailureCase{"FormulaLongerThanItsRecord", one_sheet([] {
                        std::string f = x::formula(0, 0, x::number_result(1), tok::integer(1));
                        // Skips the 4-byte record header and the 20 bytes of position, XF, result,
                        // flags and cache field to reach the low byte of the token length. The one
                        // integer token takes 3 bytes, far fewer than 50.
                        f[4 + 20] = 50;  // the token length now claims more than the record holds
                        return f;
                    }()),
                    nullptr, "the formula in cell A1 of sheet 'Sheet1' is longer than its record",
                    ReadError::Kind::damaged},
        FailureCase{"RowOfNumbersOfTheWrongLength", one_sheet([] {
                        std::string m = x::mulrk(0, 0, {2, 2, 2});
                        // The last two bytes of the record hold the last column. Three numbers
                        // from column 0 end at column 2, so 7 contradicts the record's length.
                        m[m.size() - 2] = 7;  // the last column no longer matches the count
                        return m;
                    }()),
                    nullptr, "a row of numbers in sheet 'Sheet1' does not match its length", ReadError::Kind::damaged}),
    [](const auto& info) { return std::string(info.param.name); });

// The damaged streams are read with the book parsed from the whole one, so a failure comes from
// reading the sheet. The edits count back from the end, which works because the only sheet is the
// last thing in the stream and closes with a 4-byte EOF record. Dropping 2 bytes leaves half a
// header; dropping 4 removes the marker cleanly, which must give a different message.
TEST(Biff8, RecordsLongerThanTheirStreamAndStreamsWithoutAnEnd) {
    auto r = read_book(one_sheet(x::number(0, 0, 1)));
    ASSERT_TRUE(r.book);
    // The sheet's last record is cut: its length reaches past the stream.
    std::string cut = r.stream.substr(0, r.stream.size() - 2);
    auto sheet = read_biff8_sheet(span_of(cut), *r.book, 0, {});
    ASSERT_FALSE(sheet);
    EXPECT_EQ(sheet.error().message(),
              "the record header at offset " + std::to_string(cut.size() - 2) + " is cut short");
    // The sheet's end marker is missing.
    std::string no_end = r.stream.substr(0, r.stream.size() - 4);
    sheet = read_biff8_sheet(span_of(no_end), *r.book, 0, {});
    ASSERT_FALSE(sheet);
    EXPECT_EQ(sheet.error().message(), "the records of sheet 'Sheet1' end before their end marker");
    // A record whose length runs past the stream.
    std::string longer = r.stream;
    // Counting back over the EOF record (4), the number's body (14) and the length field (2)
    // reaches the low byte of that length. It then claims 64 bytes where 18 are left.
    longer[longer.size() - 4 - 14 - 2] = '\x40';
    sheet = read_biff8_sheet(span_of(longer), *r.book, 0, {});
    ASSERT_FALSE(sheet);
    EXPECT_NE(sheet.error().message().find("(type 0x0203) runs past the end of the workbook stream"), std::string::npos)
        << sheet.error().message();
    // A sheet that starts beyond the stream.
    Biff8Workbook moved = *r.book;
    moved.sheets[0].offset = 1u << 30;
    sheet = read_biff8_sheet(span_of(r.stream), moved, 0, {});
    ASSERT_FALSE(sheet);
    EXPECT_EQ(sheet.error().message(), "sheet 'Sheet1' starts beyond the end of the workbook stream");
    // Offset 0 holds the BOF of the workbook's own records, a valid record of the wrong kind, so
    // the message differs from that for an offset beyond the stream.
    moved.sheets[0].offset = 0;
    sheet = read_biff8_sheet(span_of(r.stream), moved, 0, {});
    ASSERT_FALSE(sheet);
    EXPECT_EQ(sheet.error().message(), "sheet 'Sheet1' is not a worksheet");
}

TEST(Biff8, OnlyTheBiff8VersionIsRead) {
    using Kind = ReadError::Kind;
    // Older versions show themselves in two ways: BIFF2 and BIFF4 by the number of their first
    // record, BIFF5 by the version inside a BOF record. The kinds keep the causes apart:
    // `unsupported` for another version, `wrong_format` for a stream that starts with something
    // else, `damaged` for one that is empty or stops before its end marker.
    const struct {
        std::string stream;
        const char* text;
        Kind kind;
    } cases[] = {
        {x::bof(0x0005, 0x0500),
         "the workbook is in an older Excel format (BIFF5, Excel 5.0/95), which is not read; save it as an .xlsx "
         "workbook or as an Excel 97-2003 workbook",
         Kind::unsupported},
        {x::record(0x0409, std::string(6, '\0')),
         "the workbook is in an older Excel format (BIFF4, Excel 4.0), which is not read; save it as an .xlsx workbook "
         "or as an Excel 97-2003 workbook",
         Kind::unsupported},
        {x::record(0x0009, std::string(4, '\0')),
         "the workbook is in an older Excel format (BIFF2, Excel 2.x), which is not read; save it as an .xlsx workbook "
         "or as an Excel 97-2003 workbook",
         Kind::unsupported},
        {x::bof(0x0005, 0x0700), "the workbook is of an unknown Excel version (0x0700)", Kind::unsupported},
        {x::bof(0x0010), "the workbook stream does not begin with the workbook's records", Kind::wrong_format},
        {x::number(0, 0, 1), "the workbook stream does not begin with a workbook", Kind::wrong_format},
        {"", "the workbook stream is empty", Kind::damaged},
        {x::bof(0x0005) + x::number(0, 0, 1), "the workbook's records end before their end marker", Kind::damaged},
    };
    for (const auto& c : cases) {
        auto book = read_biff8_workbook(span_of(c.stream));
        ASSERT_FALSE(book) << c.text;
        EXPECT_EQ(book.error(), (ReadError{c.kind, c.text}));
    }
}

}  // namespace
}  // namespace quarrow::platform
