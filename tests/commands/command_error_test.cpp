/*
 * Pins down the error object a command answers with: a code, a message and a list of findings.
 * Text handed in as a message is swapped whole for one fixed headings message when it contains the
 * name of a float parse failure, while text taken from findings passes through untouched. A
 * project failure takes its code and message from the first finding and still carries the full
 * list. The JSON form is compared character for character, so member order and null fields count
 * too.
 */
#include "commands/command_error.h"

#include <gtest/gtest.h>

#include <ostream>

namespace quarrow::commands {
namespace {

using records::ValidationIssue;

const std::string HEADINGS(NON_TEXT_HEADINGS_MESSAGE);

// A case whose expected text equals its message states that the message must come through
// unchanged.
struct HeadingCase {
    const char* name;
    const char* message;
    std::string expected;
};

// Names the case in test listings.
void PrintTo(const HeadingCase& c, std::ostream* os) { *os << c.name; }

class CommandErrorHeadingRule : public testing::TestWithParam<HeadingCase> {};

// Both ways of building an error from text must agree, so each case goes through make and
// from_formatted.
TEST_P(CommandErrorHeadingRule, ReplacesFloatParseFailuresAndNothingElse) {
    const HeadingCase& c = GetParam();
    EXPECT_EQ(CommandError::make("AUDIT_IMPORT_ERROR", c.message).message, c.expected);
    EXPECT_EQ(CommandError::from_formatted("AUDIT_IMPORT_ERROR", c.message).message, c.expected);
}

// The ten letters must stand together, in either ASCII case, but may sit inside a longer word:
// "xparsefloaty" matches, "parse_float" does not. The literal is split after \x89 because the "c"
// that follows is a hex digit and would be read as part of the escape.
INSTANTIATE_TEST_SUITE_P(
    CommandError, CommandErrorHeadingRule,
    testing::Values(HeadingCase{"ParseFloatError", "invalid float literal: ParseFloatError { kind: Invalid }",
                                HEADINGS},
                    HeadingCase{"UpperCase", "PARSEFLOAT", HEADINGS},
                    HeadingCase{"InsideAWord", "xparsefloaty", HEADINGS},
                    HeadingCase{"AmongNonAsciiText",
                                "\xC3\x89"
                                "chec: parseFloat \xE2\x80\x94 column D",
                                HEADINGS},
                    HeadingCase{"BrokenBySpace", "parse float", "parse float"},
                    HeadingCase{"BrokenByUnderscore", "parse_float", "parse_float"},
                    HeadingCase{"Incomplete", "parsefloa", "parsefloa"},
                    // Only ASCII letters fold: a Turkish dotted capital I is not an i.
                    HeadingCase{"BesideANonAsciiCapital", "PARSEFLOAT with \xC4\xB0", HEADINGS},
                    HeadingCase{"NonAsciiCapitalDoesNotFold", "PARSEFLOA\xC4\xB0T", "PARSEFLOA\xC4\xB0T"},
                    HeadingCase{"Empty", "", ""}),
    [](const testing::TestParamInfo<HeadingCase>& info) { return std::string(info.param.name); });

// The swap touches the message alone; the caller's code stays.
TEST(CommandErrorHeadings, KeepTheCodeAndAddNoIssue) {
    const CommandError e = CommandError::from_formatted("AUDIT_WORKBOOK_ERROR", "ParseFloatError");
    EXPECT_EQ(e.code, "AUDIT_WORKBOOK_ERROR");
    EXPECT_EQ(e.message, HEADINGS);
    EXPECT_TRUE(e.issues.empty());
}

// The same text would be replaced if it came through from_formatted; as a finding it names a row
// the reader needs.
TEST(CommandErrorFindings, AreNeverRewritten) {
    const ValidationIssue issue{"AUDIT_IMPORT_PARSE", "ParseFloatError in row 4", std::string("rows[4].debit")};
    const CommandError one = CommandError::from_issue(issue);
    EXPECT_EQ(one.code, "AUDIT_IMPORT_PARSE");
    EXPECT_EQ(one.message, "ParseFloatError in row 4");
    ASSERT_EQ(one.issues.size(), 1u);
    EXPECT_EQ(one.issues[0], issue);

    const CommandError checked = project_error_to_ui({issue});
    EXPECT_EQ(checked.message, "ParseFloatError in row 4");
}

TEST(CommandErrorFindings, TakeTheFirstFindingOverTheWholeList) {
    const std::vector<ValidationIssue> issues{
        {"AUDIT_A", "First.", std::string("details.reviewer")},
        {"AUDIT_B", "Second.", std::nullopt},
        {"AUDIT_C", "Third.", std::string("accounts[2].accountName")},
    };
    const CommandError e = project_error_to_ui(issues);
    EXPECT_EQ(e.code, "AUDIT_A");
    EXPECT_EQ(e.message, "First.");
    EXPECT_EQ(e.issues, issues);

    // With no first finding to quote, a general code and sentence stand in.
    const CommandError none = project_error_to_ui({});
    EXPECT_EQ(none.code, "AUDIT_PROJECT_ERROR");
    EXPECT_EQ(none.message, "The Quarrow operation could not be completed.");
    EXPECT_TRUE(none.issues.empty());
}

TEST(CommandErrorJson, ListsMembersInKeyOrderWithNullFields) {
    const CommandError e = project_error_to_ui({
        {"AUDIT_A", "First \"one\".", std::string("details.reviewer")},
        {"AUDIT_B", "Second.", std::nullopt},
    });
    // Members come in alphabetical order at both levels, and a missing field is written as null
    // instead of being left out.
    EXPECT_EQ(e.to_json_text(),
              R"({"code":"AUDIT_A","issues":[{"code":"AUDIT_A","field":"details.reviewer","message":"First \"one\"."},)"
              R"({"code":"AUDIT_B","field":null,"message":"Second."}],"message":"First \"one\"."})");
}

TEST(CommandErrorJson, WritesAnEmptyListAsAnEmptyArray) {
    EXPECT_EQ(CommandError::make("AUDIT_EXPORT_PATH_INVALID", "The selected export path is invalid.").to_json_text(),
              R"({"code":"AUDIT_EXPORT_PATH_INVALID","issues":[],"message":"The selected export path is invalid."})");
}

// The message is the operation's name, " worker failed: " and the reason as given.
TEST(WorkerFailures, NameTheOperationAndTheFamilyCode) {
    const CommandError preview = worker_failures::selection_preview.error("the task ended abnormally: boom");
    EXPECT_EQ(preview.code, "AUDIT_PROJECT_WORKER_FAILED");
    EXPECT_EQ(preview.message, "Selection preview worker failed: the task ended abnormally: boom");

    const CommandError scan = worker_failures::workbook_scan.error("the task was cancelled");
    EXPECT_EQ(scan.code, "AUDIT_WORKBOOK_SCAN_WORKER_FAILED");
    EXPECT_EQ(scan.message, "Workbook scan worker failed: the task was cancelled");

    // A worker failure is a formatted message like any other.
    EXPECT_EQ(worker_failures::workbook_import.error("ParseFloatError").message, HEADINGS);
}

}  // namespace
}  // namespace quarrow::commands
