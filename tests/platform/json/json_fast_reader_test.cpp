// The SIMD pull reader: members on a skipped path read as null once checked as JSON, and the text
// is read the same whether in place or copied.
#include "platform/json/json_fast_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace quarrow::platform {
namespace {

// Walks the whole document, writing each value back: strings quoted without escapes, numbers
// through u64, and what reads as null as null; "refused" where the reader gives up.
std::string walk(JsonFastReader& r) {
    std::string out;
    std::string_view s;
    switch (r.peek()) {
        case JsonFastReader::Kind::Object: {
            if (!r.begin_object()) return "refused";
            out = "{";
            int more = 0;
            while ((more = r.next_key(s)) == 1) {
                out += std::string(s) + ":" + walk(r) + ",";
            }
            return more < 0 ? "refused" : out + "}";
        }
        case JsonFastReader::Kind::Array: {
            if (!r.begin_array()) return "refused";
            out = "[";
            int more = 0;
            while ((more = r.next_element()) == 1) out += walk(r) + ",";
            return more < 0 ? "refused" : out + "]";
        }
        case JsonFastReader::Kind::String:
            return r.string(s) ? "'" + std::string(s) + "'" : "refused";
        case JsonFastReader::Kind::Number: {
            std::uint64_t v = 0;
            return r.u64(v) ? std::to_string(v) : "refused";
        }
        case JsonFastReader::Kind::Null:
            return r.null() ? "null" : "refused";
        default:
            return "refused";
    }
}

std::string read_all(std::string_view text, std::span<const std::string_view> skipped, bool in_place) {
    if (!JsonFastReader::supported()) return "unsupported";
    JsonFastReader r;
    r.skip_paths(skipped);
    std::string buffer;
    buffer.reserve(text.size() + 64);
    buffer = text;
    if (!r.start(buffer, in_place ? buffer.capacity() : buffer.size())) return "refused";
    const std::string out = walk(r);
    return out.find("refused") == std::string::npos && r.finish() ? out : "refused";
}

TEST(JsonFastReader, SkippedMembersReadAsNullOnceCheckedAsJson) {
    if (!JsonFastReader::supported()) GTEST_SKIP() << "no SIMD reader on this processor";
    constexpr std::string_view paths[] = {"a.b", "list[].p"};
    struct Case {
        std::string_view text;
        std::string_view expected;
    };
    const Case cases[] = {
        {R"({"a":{"b":{"deep":[1,2]},"c":3},"b":4})", "{a:{b:null,c:3,},b:4,}"},
        {R"({"list":[{"p":[true,"x"],"q":1},{"q":2}],"p":5})", "{list:[{p:null,q:1,},{q:2,},],p:5,}"},
        // The path describes an object where the document holds an array: read whole.
        {R"({"a":[{"b":1}]})", "{a:[{b:1,},],}"},
        // A skipped member must still be JSON, of any depth up to the reader's limit.
        {R"({"a":{"b":[01]}})", "refused"},
        {R"({"a":{"b":"\ud800"}})", "refused"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(read_all(c.text, paths, false), c.expected) << c.text;
        EXPECT_EQ(read_all(c.text, paths, true), c.expected) << c.text;
    }
}

}  // namespace
}  // namespace quarrow::platform
