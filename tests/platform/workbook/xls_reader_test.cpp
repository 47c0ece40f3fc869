/*
 * Tests the reader of legacy .xls workbooks on byte strings built in memory. One test gives
 * open_xls inputs it must refuse and compares the whole error; the other writes five sheets, opens
 * the result and checks which are listed, in what state, and that a position in that list leads to
 * the right cells. Both keep the bytes in a named object while the reader is in use.
 */
#include "platform/workbook/xls_reader.h"

#include <gtest/gtest.h>

#include "support/byte_span.h"
#include "support/xls_writer.h"

namespace quarrow::platform {
namespace {

namespace x = quarrow::testing::xls;

using quarrow::testing::span_of;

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
        // Kind and text are compared in full, so a reworded message has to be changed here as
        // well.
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
    // Chart and Dialog drop out. An assertion, since the indexing below needs three entries.
    ASSERT_EQ(sheets.size(), 3u);
    EXPECT_EQ(sheets[0].name, "Ledger");
    EXPECT_EQ(sheets[1].name, "Old");
    EXPECT_EQ(sheets[1].state, SheetState::hidden);
    EXPECT_EQ(sheets[2].state, SheetState::very_hidden);
    // The index counts listed sheets, not written ones: Old is fourth in the book but second in
    // the list. Its single cell at zero-based row 2, column 2 proves that the right sheet was
    // read.
    auto old = (*reader)->value_range(1);
    ASSERT_TRUE(old);
    EXPECT_EQ(old->first_row(), 2u);
    EXPECT_EQ(old->first_column(), 2u);
}

}  // namespace
}  // namespace quarrow::platform
