#include "platform/json/json_write.h"

#include <gtest/gtest.h>

#include <span>
#include <string>

#include "platform/work_in_stretches.h"

namespace quarrow::platform {
namespace {

// The escapes written one byte at a time, as the writer must give them wherever the byte stands.
std::string escaped_bytewise(std::string_view s) {
    static constexpr char hex[] = "0123456789abcdef";
    std::string out = "\"";
    for (unsigned char c : s) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                if (c < 0x20) {
                    out += "\\u00";
                    out += hex[c >> 4];
                    out += hex[c & 0xf];
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    return out + "\"";
}

// Texts are scanned sixteen bytes at a time: every byte that needs an escape must be found at
// every position of a block and in the tail, beside bytes that only look close (0x20, 0x7f, UTF-8,
// whose bytes are above 0x7f and must not read as negative).
TEST(JsonString, EscapesFoundAtEveryPosition) {
    const std::string specials[] = {"\"", "\\", "\n", "\t", std::string(1, '\0'), "\x1f", "\x01"};
    const std::string neighbours[] = {" ", "\x7f", "\xc3\xa9", "\xff", "!", "#", "[", "]"};
    for (std::size_t length = 0; length <= 40; ++length) {
        for (std::size_t at = 0; at < length; ++at) {
            for (const std::string& special : specials) {
                std::string text(length, 'a');
                text.replace(at, 1, special);
                std::string out;
                append_json_string(out, text);
                EXPECT_EQ(out, escaped_bytewise(text)) << "length " << length << " at " << at;
            }
        }
    }
    for (const std::string& n : neighbours) {
        std::string text = "abcdefgh" + n + "ijklmnopq" + n;
        std::string out;
        append_json_string(out, text);
        EXPECT_EQ(out, "\"" + text + "\"");
    }
}

// Several escapes in one text, a long plain run between them, and text already in the buffer.
TEST(JsonString, EscapesAmongLongRunsAppendToWhatIsWritten) {
    const std::string run(37, 'x');
    const std::string texts[] = {
        "\"" + run + "\"",      run + "\n" + run + "\x02" + run,         "\\\\\\" + run,
        std::string(100, '\n'), "caf\xc3\xa9 \xe2\x82\xac" + run + "\t",
    };
    for (const std::string& text : texts) {
        std::string out = "[1,";
        append_json_string(out, text);
        EXPECT_EQ(out, "[1," + escaped_bytewise(text));
    }
}

// A teed hash takes exactly what is written while it is teed, with holes where the tee is off and
// a long list's stretches (fed by the hashing helper) included; the attached hash takes it all.
TEST(JsonWriter, ATeeTakesOnlyWhatIsWrittenWhileItIsOn) {
    const auto numbers = [](std::string& out, std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) {
            if (i != 0) out.push_back(',');
            out += std::to_string(i);
        }
    };
    std::string list;
    numbers(list, 0, 5000);
    for (const unsigned threads : {1u, 0u}) {
        Sha256 whole, part;
        {
            JsonWriter w(whole, threads);
            w.begin_object();
            w.key("a");
            w.u64(1);
            w.tee(&part);
            w.key("b");
            w.hashed_array(
                [&](std::span<Sha256* const> hashes) { hash_in_stretches(5000, w.hash_threads(), hashes, numbers); });
            w.tee(nullptr);
            w.key("skipped");
            w.string(std::string(100000, 'x'));
            w.tee(&part);
            w.key("c");
            w.null();
            w.end_object();
            w.tee(nullptr);
            w.flush();
        }
        const std::string skipped = ",\"skipped\":\"" + std::string(100000, 'x') + "\"";
        EXPECT_EQ(whole.finish(), sha256("{\"a\":1,\"b\":[" + list + "]" + skipped + ",\"c\":null}")) << threads;
        EXPECT_EQ(part.finish(), sha256(",\"b\":[" + list + "],\"c\":null}")) << threads;
    }
}

// The two layouts' separators, indents and numbers, at their edges.
TEST(JsonWriter, LayoutsAndNumbers) {
    const auto write = [](JsonWriter::Layout layout) {
        std::string out;
        JsonWriter w(out, layout);
        w.begin_object();
        w.key("a");
        w.u64(18446744073709551615ull);
        w.key("b");
        w.i64(-9223372036854775807ll - 1);
        w.key("c");
        w.begin_array();
        w.end_array();
        w.key("d");
        w.begin_array();
        w.element();
        w.u64(0);
        w.element();
        w.begin_object();
        w.end_object();
        w.element();
        w.begin_object();
        w.key("e\"");
        w.null();
        w.end_object();
        w.end_array();
        w.key("f");
        w.boolean(true);
        w.end_object();
        return out;
    };
    EXPECT_EQ(write(JsonWriter::Layout::Compact),
              R"({"a":18446744073709551615,"b":-9223372036854775808,"c":[],"d":[0,{},{"e\"":null}],"f":true})");
    EXPECT_EQ(write(JsonWriter::Layout::Pretty),
              "{\n"
              "  \"a\": 18446744073709551615,\n"
              "  \"b\": -9223372036854775808,\n"
              "  \"c\": [],\n"
              "  \"d\": [\n"
              "    0,\n"
              "    {},\n"
              "    {\n"
              "      \"e\\\"\": null\n"
              "    }\n"
              "  ],\n"
              "  \"f\": true\n"
              "}");
}

}  // namespace
}  // namespace quarrow::platform
