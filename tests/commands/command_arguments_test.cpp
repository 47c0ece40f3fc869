// A command's generated read_arguments: the arguments in the listed order, the first one that is
// missing or does not read named in the error, an optional one absent whether left out or null.
#include "commands/command_arguments.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "commands/argument_table.h"
#include "commands/command_dispatcher.h"
#include "support/project_samples.h"

namespace quarrow::commands {
namespace {

InvokeRequest request_of(std::string_view command, const std::string& arguments) {
    auto payload = parse_invoke_payload(arguments, false);
    EXPECT_TRUE(payload.has_value()) << arguments;
    return InvokeRequest{std::string(command), std::move(*payload), ReplyHandle(), "main"};
}

std::string bytes_text(const std::vector<std::uint8_t>& bytes) {
    std::string text;
    for (const std::uint8_t byte : bytes) text += (text.empty() ? "" : ",") + std::to_string(byte);
    return "[" + text + "]";
}

// What the export's reader made of its arguments: the texts and bytes it read, or the error.
std::string export_read(InvokeRequest request) {
    const auto read = args::export_audit_selection_workbook::read_arguments(request);
    if (!read) return "error: " + read.error().message();
    EXPECT_EQ(read->project, records::test::new_project());
    return bytes_text(read->bytes) + " " + read->suggested_name + " " + read->actor + " " +
           (read->json_bytes ? bytes_text(*read->json_bytes) : "absent");
}

TEST(CommandArguments, ReadInOrderTheFirstFailureNamed) {
    std::string project;
    records::test::new_project().write_json_compact(project);
    const std::string p = "\"project\":" + project;
    const std::string prefix = "error: invalid args `";
    const std::string of = "` for command `export_audit_selection_workbook`: ";
    struct Case {
        std::string arguments;
        std::string expected;
    };
    const Case cases[] = {
        // The optional last argument: left out and null are both absent; an empty array is present.
        {"{" + p + ",\"bytes\":[1,255],\"suggestedName\":\"s.xlsx\",\"actor\":\"a\"}", "[1,255] s.xlsx a absent"},
        {"{" + p + ",\"bytes\":[],\"suggestedName\":\"s\",\"actor\":\"a\",\"jsonBytes\":null}", "[] s a absent"},
        {"{" + p + ",\"bytes\":[],\"suggestedName\":\"s\",\"actor\":\"a\",\"jsonBytes\":[]}", "[] s a []"},
        {"{" + p + ",\"bytes\":[0],\"suggestedName\":\"s\",\"actor\":\"a\",\"jsonBytes\":[7,8]}", "[0] s a [7,8]"},
        // Every argument below the first failure is wrong too: only the first is named.
        {"{\"bytes\":\"x\",\"actor\":5}",
         prefix + "project" + of + "command export_audit_selection_workbook missing required key project"},
        {"{\"project\":[],\"bytes\":\"x\"}",
         prefix + "project" + of + "invalid length 0, expected struct AuditProject with 20 elements"},
        {"{" + p + ",\"bytes\":\"x\",\"actor\":5}",
         prefix + "bytes" + of + "invalid type: string \"x\", expected a sequence"},
        {"{" + p + ",\"bytes\":null}", prefix + "bytes" + of + "invalid type: null, expected a sequence"},
        {"{" + p + ",\"bytes\":[1,256]}", prefix + "bytes" + of + "invalid value: integer `256`, expected u8"},
        {"{" + p + ",\"bytes\":[-1]}", prefix + "bytes" + of + "invalid value: integer `-1`, expected u8"},
        {"{" + p + ",\"bytes\":[],\"actor\":\"a\"}",
         prefix + "suggestedName" + of + "command export_audit_selection_workbook missing required key suggestedName"},
        {"{" + p + ",\"bytes\":[],\"suggestedName\":5}",
         prefix + "suggestedName" + of + "invalid type: integer `5`, expected a string"},
        {"{" + p + ",\"bytes\":[],\"suggestedName\":\"s\",\"actor\":\"a\",\"jsonBytes\":{}}",
         prefix + "jsonBytes" + of + "invalid type: map, expected a sequence"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(export_read(request_of("export_audit_selection_workbook", c.arguments)), c.expected) << c.arguments;
    }
}

TEST(CommandArguments, ARawBytesCallNamesTheFirstRequiredKey) {
    InvokeRequest request{"export_audit_selection_workbook", InvokePayload(std::vector<std::uint8_t>{1, 2}),
                          ReplyHandle(), "main"};
    EXPECT_EQ(export_read(std::move(request)),
              "error: invalid args `project` for command `export_audit_selection_workbook`: command "
              "export_audit_selection_workbook expected a value for key project but the IPC call used a bytes payload");
}

// A list of records and an enumeration read by their wire names.
TEST(CommandArguments, ReadsListsAndEnumerations) {
    struct Case {
        std::string arguments;
        std::string expected;
    };
    const std::string prefix = "error: invalid args `";
    const std::string of = "` for command `confirm_audit_ledger`: ";
    const Case cases[] = {
        {"{\"sources\":[],\"appendMode\":\"consecutive_periods\"}", "0 consecutive_periods"},
        {"{\"sources\":[],\"appendMode\":{\"continuation_sheets\":null}}", "0 continuation_sheets"},
        {"{\"appendMode\":\"weekly\"}",
         prefix + "sources" + of + "command confirm_audit_ledger missing required key sources"},
        {"{\"sources\":[],\"appendMode\":\"weekly\"}",
         prefix + "appendMode" + of +
             "unknown variant `weekly`, expected `continuation_sheets` or `consecutive_periods`"},
    };
    for (const Case& c : cases) {
        InvokeRequest request = request_of("confirm_audit_ledger", c.arguments);
        const auto read = args::confirm_audit_ledger::read_arguments(request);
        const std::string outcome =
            read ? std::to_string(read->sources.size()) + " " +
                       (read->append_mode == records::LedgerAppendMode::consecutive_periods ? "consecutive_periods"
                                                                                            : "continuation_sheets")
                 : "error: " + read.error().message();
        EXPECT_EQ(outcome, c.expected) << c.arguments;
    }
}

// A payload handed over as text reads, straight into the arguments, exactly what its parsed value
// reads: the same records (a skipped member read as null) or the same refusal, in the same words.
TEST(CommandArguments, ATextPayloadReadsAsItsParsedValue) {
    constexpr std::string_view command = "resolve_audit_account_facts";
    const std::span<const std::string_view> skipped = skipped_members::resolve_audit_account_facts;
    const auto outcome = [&](InvokeRequest request) {
        const auto read = args::resolve_audit_account_facts::read_arguments(request);
        if (!read) return "error: " + read.error().message();
        EXPECT_FALSE(read->engagement.accounts.empty() || read->engagement.accounts[0].project.has_value());
        std::string out;
        read->engagement.write_json_compact(out);
        return out + " " + read->account_id;
    };
    const auto as_value = [&](const std::string& arguments) {
        auto payload = parse_invoke_payload(arguments, false, skipped);
        if (!payload)
            return "error: invalid payload for command `" + std::string(command) + "`: " + payload.error().text();
        return outcome(InvokeRequest{std::string(command), std::move(*payload), ReplyHandle(), "main"});
    };
    const auto as_text = [&](const std::string& arguments) {
        return outcome(InvokeRequest{std::string(command), PayloadText{arguments, skipped}, ReplyHandle(), "main"});
    };

    std::string engagement;
    records::test::sample_engagement().write_json_compact(engagement);
    const std::string e = "\"engagement\":" + engagement;
    std::string broken_project = engagement;  // the first account's project, which is skipped, not JSON
    broken_project.insert(broken_project.find("\"project\":{") + 11, "\"x\":01,");
    const std::string arguments[] = {
        "{" + e + ",\"accountId\":\"acc-rev\"}",
        "{\"accountId\":\"acc-rev\", \"other\": [1, {\"a\": null}], " + e + "}",
        "{" + e + ",\"accountId\":\"first\",\"accountId\":\"last\"}",
        "{" + e + ",\"accountId\":5}",
        "{" + e + "}",
        "{" + e + ",\"accountId\":\"acc-rev\"} x",
        "{" + e + ",\"accountId\":\"a\\ud800\"}",
        "{\"engagement\":" + broken_project + ",\"accountId\":\"acc-rev\"}",
        "[]",
        "",
    };
    for (const std::string& a : arguments) {
        const std::string expected = as_value(a);
        EXPECT_EQ(as_text(a), expected) << a.substr(0, 200);
    }
    EXPECT_TRUE(as_text(arguments[0]).ends_with(" acc-rev"));
}

// Files sent as bytes read from the call's text as from its parsed value: the same bytes, or the
// same refusal. Long arrays in their plain form are read straight from the text; the cases put
// every kind of number and spacing into one, and such an array where no bytes are expected.
TEST(CommandArguments, ByteArraysReadFromTextAsFromTheirParsedValue) {
    constexpr std::string_view command = "save_audit_sample_to_zelvik_folder";
    const auto outcome = [](InvokeRequest request) {
        const auto read = args::save_audit_sample_to_zelvik_folder::read_arguments(request);
        if (!read) return "error: " + read.error().message();
        return bytes_text(read->json_bytes) + " " + read->destination + " " + bytes_text(read->xlsx_bytes);
    };
    const auto as_value = [&](const std::string& arguments) {
        auto payload = parse_invoke_payload(arguments, false);
        if (!payload)
            return "error: invalid payload for command `" + std::string(command) + "`: " + payload.error().text();
        return outcome(InvokeRequest{std::string(command), std::move(*payload), ReplyHandle(), "main"});
    };
    std::string long_bytes;  // every byte, long enough to be read straight from the text
    for (int i = 0; i < 256; ++i) {
        if (i != 0) long_bytes += ',';
        long_bytes += std::to_string(255 - i);
    }
    const auto with = [&](std::string_view at, std::string_view what) {
        std::string text = long_bytes;
        return text.insert(text.find(at) + at.size(), what);
    };
    const auto call = [](std::string_view json_bytes, std::string_view xlsx_bytes, std::string_view more = "") {
        return "{\"jsonBytes\":[" + std::string(json_bytes) + "],\"destination\":\"d\"" + std::string(more) +
               ",\"xlsxBytes\":[" + std::string(xlsx_bytes) + "]}";
    };
    const std::string arguments[] = {
        call(long_bytes, "1,2"),
        call(long_bytes, long_bytes),
        call("", ""),
        call("0", "255"),
        call(long_bytes.substr(0, 63), long_bytes.substr(0, 64)),
        // Numbers the exact reader refuses or reads otherwise, within a long array and a short one.
        call(with("254,", "256,"), "1"),
        call(with("254,", "1000,"), "1"),
        call(with("254,", "01,"), "1"),
        call(with("254,", "00,"), "1"),
        call(with("254,", "1.0,"), "1"),
        call(with("254,", "1e2,"), "1"),
        call(with("254,", "-0,"), "1"),
        call(with("254,", "-1,"), "1"),
        call(with("254,", ","), "1"),
        call(with("255", ","), "1"),
        call(long_bytes + ",", "1"),
        call(with("254,", " 7 ,\n"), "1"),
        call(with("254,", "\"7\","), "1"),
        call(with("254,", "null,"), "1"),
        call(long_bytes, "256"),
        call(long_bytes, "1.5"),
        call(long_bytes, "-0"),
        // The arrays cut short, and a key of the same name where it is no argument, or in a text.
        call(long_bytes, long_bytes).substr(0, 500),
        call(long_bytes, long_bytes, ",\"other\":{\"xlsxBytes\":[" + long_bytes + "]}"),
        call(long_bytes, "9", ",\"other\":\"\\\"jsonBytes\\\":[" + long_bytes + "]\""),
        call(long_bytes, "9", ",\"jsonBytes\":[" + long_bytes + "]"),
        "{\"jsonBytes\" : [" + long_bytes + "],\"destination\":\"d\",\"xlsxBytes\":[1]}",
        "[{\"jsonBytes\":[" + long_bytes + "]}]",
    };
    for (const std::string& a : arguments) {
        const std::string expected = as_value(a);
        // Handed over with no room beyond the text, and with some.
        EXPECT_EQ(outcome(InvokeRequest{std::string(command), PayloadText{a, {}}, ReplyHandle(), "main"}), expected)
            << a.substr(0, 200);
        std::string roomy;
        roomy.reserve(a.size() + 64);
        roomy = a;
        EXPECT_EQ(
            outcome(InvokeRequest{std::string(command), PayloadText{std::move(roomy), {}}, ReplyHandle(), "main"}),
            expected)
            << a.substr(0, 200);
    }
    EXPECT_EQ(as_value(arguments[1]), "[" + long_bytes + "] d [" + long_bytes + "]");
}

// Byte arguments sent apart from the text read as the same arrays within it, whether the text is
// a string of its own or lies in memory the call holds; one sent apart stands for its key, even
// where the text has the key too.
TEST(CommandArguments, BytesSentApartReadAsTheArraysInTheText) {
    constexpr std::string_view command = "save_audit_sample_to_zelvik_folder";
    const auto outcome = [](InvokeRequest request) {
        const auto read = args::save_audit_sample_to_zelvik_folder::read_arguments(request);
        if (!read) return "error: " + read.error().message();
        return bytes_text(read->json_bytes) + " " + read->destination + " " + bytes_text(read->xlsx_bytes);
    };
    const auto held = std::make_shared<std::vector<std::uint8_t>>(std::vector<std::uint8_t>{0, 7, 255});
    const auto part = [&](std::string key, std::size_t from) {
        return AttachedBytes{std::move(key), std::span(*held).subspan(from), held};
    };
    struct Case {
        std::string text;
        std::vector<AttachedBytes> attached;
        std::string expected;
    };
    const Case cases[] = {
        {"{\"destination\":\"d\"}", {part("jsonBytes", 0), part("xlsxBytes", 1)}, "[0,7,255] d [7,255]"},
        {"{\"destination\":\"d\",\"xlsxBytes\":[1,2]}", {part("jsonBytes", 2)}, "[255] d [1,2]"},
        {"{\"jsonBytes\":[9],\"destination\":\"d\",\"xlsxBytes\":\"no\"}",
         {part("jsonBytes", 3), part("xlsxBytes", 0)},
         "[] d [0,7,255]"},
        {"{\"destination\":\"d\"}",
         {part("xlsxBytes", 0)},
         "error: invalid args `jsonBytes` for command `save_audit_sample_to_zelvik_folder`: command "
         "save_audit_sample_to_zelvik_folder missing required key jsonBytes"},
        {"{\"destination\":5}",
         {part("jsonBytes", 0), part("xlsxBytes", 0)},
         "error: invalid args `destination` for command `save_audit_sample_to_zelvik_folder`: invalid type: "
         "integer `5`, expected a string"},
    };
    for (const Case& c : cases) {
        auto parsed = parse_invoke_payload(c.text, false);
        ASSERT_TRUE(parsed.has_value()) << c.text;
        EXPECT_EQ(outcome(InvokeRequest{std::string(command), std::move(*parsed), ReplyHandle(), "main", c.attached}),
                  c.expected)
            << c.text;
        EXPECT_EQ(
            outcome(InvokeRequest{std::string(command), PayloadText{c.text, {}}, ReplyHandle(), "main", c.attached}),
            c.expected)
            << c.text;
        // The text where it lies, with the reader's room after it and nothing of its own.
        auto shared = std::make_shared<std::string>(c.text + std::string(64, '\0'));
        const PayloadBuffer lying(shared, std::string_view(*shared).substr(0, c.text.size()), shared->size());
        EXPECT_EQ(
            outcome(InvokeRequest{std::string(command), PayloadText{lying, {}}, ReplyHandle(), "main", c.attached}),
            c.expected)
            << c.text;
    }
}

}  // namespace
}  // namespace quarrow::commands
