// The fast path of the record readers against the exact reader, on the texts where they could
// part: whatever the fast path takes must be what every exact reader makes of the same text;
// whatever it is not sure of is left to the exact reader, which words the refusals.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "platform/json/json_fast_reader.h"
#include "platform/json/json_text.h"
#include "records/record_forms_machinery.h"
#include "support/sample_records.h"

namespace quarrow::records {
namespace {

using samples::Batch;
using samples::Kinds;
using samples::Priced;
using samples::Rule;

// The base text, which the fast path takes whole; most cases below change one place in it. Its
// numbers sit at the limits on purpose: `count` is the largest u32 and `total` the largest 64-bit
// value, so adding one to either puts it out of range.
constexpr std::string_view kKinds =
    R"({"name":"Sales \"A\"","count":4294967295,"total":18446744073709551615,"column":7,"flag":true,)"
    R"("separator":"é","colour":"blue_sky","note":null,"items":[3,1,2],"tags":["B","a","ab","b"],)"
    R"("colours":["red","blue_sky"],"byColour":{"red":"y","blue_sky":"x"},"counts":{"a":2,"z":1},)"
    R"("party":{"other":"bank"},"side":"debit"})";

// kKinds with its first `from` replaced by `to`.
std::string kinds_with(std::string_view from, std::string_view to) {
    // A `from` that is not in the text fails the check, as the case would otherwise test the
    // unchanged base. The second test on `at` is still needed, because `replace` throws when given
    // a position past the end.
    std::string s(kKinds);
    const auto at = s.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) s.replace(at, from.size(), to);
    return s;
}

// Turns a result into one string, the compact form or the marked error, so that two readings can
// be compared by what they would write and a failure prints both.
template <class T>
std::string compact_or_error(const ReadResult<T>& r) {
    if (!r) return "error: " + r.error().text();
    std::string out;
    write_json_compact(*r, out);
    return out;
}

// Reads `text` both ways as a T and checks that they agree; returns whether the fast path took it.
template <class T>
bool agrees(const std::string& text) {
    // Both readers always run. An empty `fast` means the fast path declined, not that the text is
    // wrong, so there is nothing to compare then.
    const ReadResult<T> exact = read_json_document<T>(text);
    const std::optional<T> fast = read_json_document_fast<T>(text, text.size());
    if (fast) {
        EXPECT_TRUE(exact.has_value()) << "the fast path took what the exact reader refuses: " << text;
        if (exact) {
            // The `<T>` has to be spelled out: `*fast` is a T, and the parameter type cannot be
            // deduced through the conversion to a `ReadResult`.
            EXPECT_EQ(compact_or_error<T>(*fast), compact_or_error(exact));
        }
        // Command arguments are read from a parsed value: it must agree too.
        const auto value = platform::parse_json(text);
        // Text the fast path took must also be valid JSON to the general parser, or the third
        // reading could not be made.
        EXPECT_TRUE(value.has_value());
        if (value) {
            EXPECT_EQ(compact_or_error<T>(*fast), compact_or_error(read_json_value<T>(*value)));
        }
    }
    return fast.has_value();
}

enum class Path : std::uint8_t { fast, exact };

// One text and the reader expected to answer for it. The name becomes part of the test's name, so
// it must be unique and use only letters, digits and underscores.
struct Case {
    const char* name;
    std::string text;
    Path path;  // which reader gives the answer
    // A pointer to one instance of `agrees` picks the record type, which keeps `Case` itself free
    // of template parameters. Cases that name none are read as `Kinds`.
    bool (*agree)(const std::string&) = &agrees<Kinds>;
};

class FastReadAgrees : public testing::TestWithParam<Case> {};

TEST_P(FastReadAgrees, WithTheExactReader) {
    // The path column is only meaningful where the fast reader can run, so elsewhere the case is
    // skipped and not failed.
    if (!platform::JsonFastReader::supported()) GTEST_SKIP() << "no SIMD reader on this processor";
    const Case& c = GetParam();
    // Agreement is checked inside the call; this line checks the path. It catches a fast path that
    // quietly declines ordinary texts, which would be correct but slow, as well as one that takes
    // a text it should leave.
    EXPECT_EQ(c.agree(c.text), c.path == Path::fast);
}

// The name moved to the end, with whitespace wherever it may stand.
std::string spaced_and_reordered() {
    // Takes the name off the front and puts it back just before the closing brace, at `size() -
    // 1`. The inserted piece brings its own leading comma, as it now follows another member.
    std::string s = kinds_with(R"("name":"Sales \"A\"",)", "");
    s.insert(s.size() - 1, " , \"name\"\t:\r\n\"Sales \\\"A\\\"\" ");
    return " \n" + s + "\n";
}

// Balanced brackets, so the depth of 200 is the only thing that can turn the fast path away.
const std::string kDeep = std::string(200, '[') + std::string(200, ']');

// `exact` says only that the fast path declined, not that the text is refused. Faults inside a
// skipped member count as well: a bad number or a broken key there still sends the text to the
// exact reader. A repeated field is declined, but a repeated map key is taken, and then all
// readings must keep the same entry.
INSTANTIATE_TEST_SUITE_P(
    Texts, FastReadAgrees,
    testing::Values(
        Case{"compact", std::string(kKinds), Path::fast},
        Case{"spaced_and_reordered", spaced_and_reordered(), Path::fast},
        Case{"required_field_missing", kinds_with(R"("name":"Sales \"A\"",)", ""), Path::exact},
        Case{"unknown_member_skipped", kinds_with(R"("flag":true,)", R"("flag":true,"x":[{"y":[1.5e3,null]}],)"),
             Path::fast},
        Case{"unknown_member_not_json", kinds_with(R"("flag":true,)", R"("x":[01],"flag":true,)"), Path::exact},
        Case{"repeated_field", kinds_with(R"("flag":true,)", R"("flag":true,"flag":false,)"), Path::exact},
        Case{"escapes_and_a_surrogate_pair", kinds_with(R"(Sales \"A\")", R"(\u00e9\/\b\f\n\r\t\ud83d\ude00)"),
             Path::fast},
        Case{"escaped_key", kinds_with(R"("flag":true,)", R"("fl\u0061g":true,)"), Path::fast},
        Case{"control_character_in_key", kinds_with(R"("flag":true,)", "\"x\x01\":1,\"flag\":true,"), Path::exact},
        Case{"lone_surrogate_in_key", kinds_with(R"("flag":true,)", R"("x\ud800":1,"flag":true,)"), Path::exact},
        Case{"lone_high_surrogate", kinds_with(R"(Sales \"A\")", R"(a\ud800b)"), Path::exact},
        Case{"lone_low_surrogate", kinds_with(R"(Sales \"A\")", R"(a\udc00)"), Path::exact},
        Case{"invalid_utf8", kinds_with("é", "\xC3("), Path::exact},
        Case{"control_character_in_string", kinds_with("Sales", "Sa\x01les"), Path::exact},
        Case{"u32_out_of_range", kinds_with("4294967295", "4294967296"), Path::exact},
        Case{"integer_beyond_64_bits", kinds_with("18446744073709551615", "18446744073709551616"), Path::exact},
        Case{"integer_written_as_fraction", kinds_with(R"("column":7)", R"("column":7.0)"), Path::exact},
        Case{"negative_count", kinds_with("4294967295", "-1"), Path::exact},
        Case{"trailing_content", std::string(kKinds) + " x", Path::exact},
        Case{"trailing_whitespace", std::string(kKinds) + " \n\t\r", Path::fast},
        Case{"nested_past_the_limit", kinds_with(R"("flag":true,)", R"("flag":true,"x":)" + kDeep + ","), Path::exact},
        Case{"bad_literal", kinds_with("true", "truex"), Path::exact},
        Case{"null_for_a_required", kinds_with(R"("column":7)", R"("column":null)"), Path::exact},
        Case{"record_as_array", R"(["r",{"mode":"split","column":3}])", Path::exact, &agrees<Rule>},
        Case{"tag_after_the_fields", R"({"id":"r","mapping":{"column":3,"mode":"split"}})", Path::fast, &agrees<Rule>},
        Case{"tag_twice", R"({"id":"r","mapping":{"mode":"split","column":3,"mode":"split"}})", Path::exact,
             &agrees<Rule>},
        Case{"tag_escaped", R"({"id":"r","mapping":{"m\u006fde":"split","column":3}})", Path::exact, &agrees<Rule>},
        Case{"unknown_variant", R"({"id":"r","mapping":{"mode":"zigzag"}})", Path::exact, &agrees<Rule>},
        Case{"decimal_text_keeps_its_scale", R"({"amount":"1.50","steps":["-0.001","2E+3"]})", Path::fast,
             &agrees<Priced>},
        Case{"decimal_integers", R"({"amount":-12,"steps":[0,18446744073709551615]})", Path::fast, &agrees<Priced>},
        Case{"decimal_as_fraction", R"({"amount":0.96,"steps":[]})", Path::exact, &agrees<Priced>},
        Case{"decimal_minus_zero", R"({"amount":-0,"steps":[]})", Path::exact, &agrees<Priced>},
        Case{"decimal_past_its_digits", R"({"amount":"1e-40","steps":[]})", Path::exact, &agrees<Priced>},
        Case{"list_of_records", "{\"items\":[" + std::string(kKinds) + "," + std::string(kKinds) + "],\"rules\":[]}",
             Path::fast, &agrees<Batch>},
        Case{"map_key_repeated", kinds_with(R"({"a":2,"z":1})", R"({"a":2,"z":1,"a":5})"), Path::fast},
        Case{"text_variant_with_two_members", kinds_with(R"({"other":"bank"})", R"({"other":"bank","client":null})"),
             Path::exact},
        Case{"text_variant_as_plain_name", kinds_with(R"({"other":"bank"})", R"("other")"), Path::exact},
        Case{"empty_text", "", Path::exact}, Case{"scalar_root", "5", Path::exact}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quarrow::records
