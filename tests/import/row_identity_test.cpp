#include "import/row_identity.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/hashing.h"

namespace quarrow::import {
namespace {

const std::string kWorkbook(64, 'a');

TEST(RowIdentity, IsTheDigestOfTheFramedParts) {
    EXPECT_EQ(source_row_id(kWorkbook, "Ledger", 7),
              platform::sha256_hex_of_parts({"audit-source-row-v1", kWorkbook, "Ledger", "7"}));
    // The largest row number, all ten digits of it.
    EXPECT_EQ(source_row_id(kWorkbook, "Ledger", 4294967295u),
              platform::sha256_hex_of_parts({"audit-source-row-v1", kWorkbook, "Ledger", "4294967295"}));
}

TEST(RowIdentity, OneReaderGivesEachRowItsOwnIdentity) {
    // However many rows one reader has framed before, and in whatever order.
    RowIdentity identity(kWorkbook, "GL \"2024\"");
    for (std::uint32_t row : {12u, 1u, 100000u, 12u, 9u}) {
        EXPECT_EQ(identity.of_row(row), source_row_id(kWorkbook, "GL \"2024\"", row)) << row;
    }
}

TEST(RowIdentity, EveryPartCounts) {
    const std::string base = source_row_id(kWorkbook, "Ledger", 12);
    EXPECT_NE(source_row_id(std::string(64, 'b'), "Ledger", 12), base);
    EXPECT_NE(source_row_id(kWorkbook, "Ledger2", 12), base);
    EXPECT_NE(source_row_id(kWorkbook, "Ledger", 13), base);
    // The framing keeps the parts apart: a character moved from the sheet name into the row
    // number's place is another identity.
    EXPECT_NE(source_row_id(kWorkbook, "Ledger1", 2), source_row_id(kWorkbook, "Ledger", 12));
}

TEST(RowIdentity, ARowsContraPostingHasAnIdentityOfItsOwn) {
    RowIdentity identity(kWorkbook, "Ledger");
    EXPECT_EQ(identity.of_contra(12),
              platform::sha256_hex_of_parts({"audit-source-row-v1", kWorkbook, "Ledger", "12", "contra"}));
    // Never a row's own identity, its own row's or another's.
    EXPECT_NE(identity.of_contra(12), identity.of_row(12));
    EXPECT_NE(identity.of_contra(1), identity.of_row(1));
    EXPECT_NE(identity.of_contra(12), identity.of_contra(13));
}

}  // namespace
}  // namespace quarrow::import
