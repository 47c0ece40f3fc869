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

namespace quarrow::records {
namespace {

TEST(ValidationIssueMake, CopiesItsTexts) {
    const std::string code = "AUDIT_PROJECT_REVISION_INVALID";
    EXPECT_EQ(ValidationIssue::make(code, "Revision must be at least 1.", "revision"),
              ValidationIssue::with_message(code, "Revision must be at least 1.", "revision"));
    EXPECT_EQ(ValidationIssue::make("C", "M", std::nullopt).field, std::nullopt);
}

TEST(RequireNonblank, ReturnsTheTrimmedValueOrTheIssue) {
    EXPECT_EQ(require_nonblank("\u00a0 reason\t\u2003", "reopen reason").value(), "reason");
    const ValidationIssue missing =
        ValidationIssue::make("AUDIT_REQUIRED_VALUE_MISSING", "A nonblank reopen reason is required.", std::nullopt);
    for (const char* blank : {"", "   ", "\u3000\n"})
        EXPECT_EQ(require_nonblank(blank, "reopen reason").error(), missing);
}

}  // namespace
}  // namespace quarrow::records
