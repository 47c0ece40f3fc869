/*
 * Checks how command arguments are read from a call's JSON text into typed inputs, both when they
 * are accepted and when they are refused. A helper turns the text into a request under one fixed
 * command name, and the readers then take the argument out by its key. One test covers an argument
 * that may be left out, the other a required one that comes as an object or as an array of its
 * fields in order.
 */
#include "commands/project_arguments.h"

#include <gtest/gtest.h>

#include <string>

#include "commands/command_arguments.h"
#include "commands/command_dispatcher.h"
#include "support/project_samples.h"

namespace quarrow::commands {
namespace {

// A parse failure is reported here together with the text. The fixed command name matters, because
// the refusals expected below quote it.
InvokeRequest request_of(std::string_view arguments) {
    auto payload = parse_invoke_payload(arguments, false);
    EXPECT_TRUE(payload.has_value()) << arguments;
    return InvokeRequest{"finalise_audit_selection", std::move(*payload), ReplyHandle(), "main"};
}

// Folds the three outcomes into one string so that a table can compare them: an error gets the
// `error: ` prefix, an absent or null argument gives `none`, and a value gives `reason|reference`.
// Blank values stay visible, as in ` |` for a reason of one space and an empty reference.
std::string optional_override(std::string_view arguments) {
    const auto read = read_optional_argument<FirmPolicyOverrideInput>(request_of(arguments), "firmPolicyOverride");
    if (!read) return "error: " + read.error().message();
    if (!*read) return "none";
    return (*read)->reason + "|" + (*read)->policy_reference;
}

TEST(FirmPolicyOverrideArgument, ReadsItsForms) {
    struct Case {
        std::string arguments;
        std::string expected;
    };
    const std::string prefix = "error: invalid args `firmPolicyOverride` for command `finalise_audit_selection`: ";
    const Case cases[] = {
        {"{}", "none"},
        {"{\"firmPolicyOverride\":null}", "none"},
        {"{\"firmPolicyOverride\":{\"reason\":\" \",\"policyReference\":\"\",\"x\":1}}", " |"},
        {"{\"firmPolicyOverride\":[\"why\",\"FP-1\"]}", "why|FP-1"},
        {"{\"firmPolicyOverride\":{}}", prefix + "missing field `reason`"},
        {"{\"firmPolicyOverride\":{\"reason\":\"a\"}}", prefix + "missing field `policyReference`"},
        {"{\"firmPolicyOverride\":[]}",
         prefix + "invalid length 0, expected struct FirmPolicyOverrideInput with 2 elements"},
        {"{\"firmPolicyOverride\":[\"why\"]}",
         prefix + "invalid length 1, expected struct FirmPolicyOverrideInput with 2 elements"},
        {"{\"firmPolicyOverride\":\"why\"}",
         prefix + "invalid type: string \"why\", expected struct FirmPolicyOverrideInput"},
        {"{\"firmPolicyOverride\":true}",
         prefix + "invalid type: boolean `true`, expected struct FirmPolicyOverrideInput"},
    };
    for (const Case& c : cases) EXPECT_EQ(optional_override(c.arguments), c.expected) << c.arguments;
    // A longer array is refused too.
    EXPECT_TRUE(optional_override("{\"firmPolicyOverride\":[\"a\",\"b\",\"c\"]}").starts_with(prefix));
}

TEST(CreateAuditProjectInputArgument, ObjectAndArrayFormsReadAlike) {
    CreateAuditProjectInput input{"acct-1", records::test::sample_project_details(), records::test::sample_facts(),
                                  " auditor "};
    std::string object;
    input.write_json_compact(object);
    std::string details;
    input.details.write_json_compact(details);
    std::string facts;
    input.engagement.write_json_compact(facts);
    // The array form has no keys, so its elements must follow the struct's order: id, details,
    // engagement facts, actor.
    const std::string array = "[\"acct-1\"," + details + "," + facts + ",\" auditor \"]";

    for (const std::string& form : {object, array}) {
        const auto read = read_argument<CreateAuditProjectInput>(request_of("{\"input\":" + form + "}"), "input");
        ASSERT_TRUE(read.has_value()) << read.error().message();
        EXPECT_EQ(*read, input);
    }
    const auto short_array = read_argument<CreateAuditProjectInput>(request_of("{\"input\":[\"a\"]}"), "input");
    ASSERT_FALSE(short_array.has_value());
    EXPECT_NE(short_array.error().message().find("expected struct CreateAuditProjectInput with 4 elements"),
              std::string::npos)
        << short_array.error().message();
    // Only the end of the message is fixed here; how the number itself is described is left open.
    const auto number = read_argument<CreateAuditProjectInput>(request_of("{\"input\":5}"), "input");
    ASSERT_FALSE(number.has_value());
    EXPECT_TRUE(number.error().message().ends_with("expected struct CreateAuditProjectInput"))
        << number.error().message();
}

}  // namespace
}  // namespace quarrow::commands
