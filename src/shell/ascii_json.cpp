#include "shell/ascii_json.h"

#include <cstdint>
#include <cstring>

namespace quarrow::shell {
namespace {

constexpr char32_t REPLACEMENT = 0xFFFD;

// Where the first byte beyond ASCII lies at or after `from`; eight bytes are looked at a time.
std::size_t next_wide(std::string_view text, std::size_t from) {
    std::size_t at = from;
    for (; at + 8 <= text.size(); at += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, text.data() + at, 8);
        if ((word & 0x8080808080808080ULL) != 0) break;
    }
    while (at < text.size() && static_cast<unsigned char>(text[at]) < 0x80) ++at;
    return at;
}

// The code point of the sequence at `at` and its length; a malformed sequence is one byte long
// and reads as U+FFFD.
std::pair<char32_t, std::size_t> decode(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    std::size_t length = 0;
    char32_t point = 0;
    char32_t least = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, point = lead & 0x1F, least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, point = lead & 0x0F, least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, point = lead & 0x07, least = 0x10000;
    } else {
        return {REPLACEMENT, 1};
    }
    if (at + length > text.size()) return {REPLACEMENT, 1};
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) return {REPLACEMENT, 1};
        point = (point << 6) | (byte(at + i) & 0x3F);
    }
    // Overlong forms, surrogates and points past U+10FFFF are not well formed.
    if (point < least || (point >= 0xD800 && point <= 0xDFFF) || point > 0x10FFFF) return {REPLACEMENT, 1};
    return {point, length};
}

void append_escape(std::string& out, char32_t unit) {
    static constexpr char HEX[] = "0123456789abcdef";
    const char escape[6] = {
        '\\', 'u', HEX[(unit >> 12) & 0xF], HEX[(unit >> 8) & 0xF], HEX[(unit >> 4) & 0xF], HEX[unit & 0xF]};
    out.append(escape, 6);
}

}  // namespace

std::optional<std::string> escape_beyond_ascii(std::string_view json) {
    std::size_t at = next_wide(json, 0);
    if (at == json.size()) return std::nullopt;
    std::string out;
    out.reserve(json.size() + json.size() / 16 + 16);
    out.append(json.substr(0, at));
    while (at < json.size()) {
        const auto [point, length] = decode(json, at);
        if (point >= 0x10000) {
            append_escape(out, 0xD800 + ((point - 0x10000) >> 10));
            append_escape(out, 0xDC00 + ((point - 0x10000) & 0x3FF));
        } else {
            append_escape(out, point);
        }
        at += length;
        const std::size_t next = next_wide(json, at);
        out.append(json.substr(at, next - at));
        at = next;
    }
    return out;
}

bool escaping_pays(std::string_view text) {
    std::size_t beyond = 0;  // bytes beyond ASCII
    std::size_t wide = 0;    // characters beyond ASCII: a sequence's first byte, as the others are 10xxxxxx
    for (std::size_t at = next_wide(text, 0); at < text.size(); at = next_wide(text, at + 1)) {
        ++beyond;
        if ((static_cast<unsigned char>(text[at]) & 0xC0) != 0x80) ++wide;
    }
    const std::size_t ascii = text.size() - beyond;
    return wide > 0 && 4 * wide < ascii;
}

}  // namespace quarrow::shell
