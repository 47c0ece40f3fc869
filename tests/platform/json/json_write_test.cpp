#include "platform/json/json_write.h"

#include <gtest/gtest.h>

#include <string>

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

// Texts are scanned a word at a time: every byte that needs an escape must be found at every
// position of a word and in the tail, beside bytes that only look close (0x20, 0x7f, UTF-8).
TEST(JsonString, EscapesFoundAtEveryPosition) {
    const std::string specials[] = {"\"", "\\", "\n", "\t", std::string(1, '\0'), "\x1f", "\x01"};
    const std::string neighbours[] = {" ", "\x7f", "\xc3\xa9", "!", "#", "[", "]"};
    for (std::size_t length = 0; length <= 20; ++length) {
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

}  // namespace
}  // namespace quarrow::platform
