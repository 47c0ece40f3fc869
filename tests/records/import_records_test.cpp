#include "records/import_records.h"

#include <gtest/gtest.h>

namespace quarrow::records {
namespace {

TEST(SourceIdentityForms, ContinuationRowsDefaultWhenMissingOnly) {
    auto r = SourceIdentity::read_json(R"({"workbookFingerprint":"w","sheetName":"S","originalRowNumber":4,"normalizedRowId":"n"})");
    ASSERT_TRUE(r) << r.error().text();
    std::string out;
    r->write_json_compact(out);
    EXPECT_EQ(out, R"({"workbookFingerprint":"w","sheetName":"S","originalRowNumber":4,"continuationRows":[],"normalizedRowId":"n"})");
    EXPECT_FALSE(SourceIdentity::read_json(R"({"workbookFingerprint":"w","sheetName":"S","originalRowNumber":4,"continuationRows":null,"normalizedRowId":"n"})"));
}

}  // namespace
}  // namespace quarrow::records
