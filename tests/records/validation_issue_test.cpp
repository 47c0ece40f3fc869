#include "records/validation_issue.h"

#include <gtest/gtest.h>

namespace quarrow::records {
namespace {

TEST(ValidationIssueForms, FieldIsWrittenAsNullWhenAbsent) {
    const ValidationIssue without =
        ValidationIssue::with_message("AUDIT_LEDGER_ENCODE_FAILED", "Cannot write.", std::nullopt);
    std::string out;
    without.write_json_compact(out);
    EXPECT_EQ(out, R"({"code":"AUDIT_LEDGER_ENCODE_FAILED","message":"Cannot write.","field":null})");

    const ValidationIssue with = ValidationIssue::with_message("C", "M", "details.reviewer");
    out.clear();
    with.write_json_compact(out);
    EXPECT_EQ(out, R"({"code":"C","message":"M","field":"details.reviewer"})");
    EXPECT_EQ(ValidationIssue::read_json(out).value(), with);
    EXPECT_EQ(ValidationIssue::read_json(R"({"code":"C","message":"M"})").value().field, std::nullopt);
}

}  // namespace
}  // namespace quarrow::records
