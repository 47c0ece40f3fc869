/*
 * Turns strings, integers and whole value trees into JSON text at the end of a growing buffer.
 * `JsonWriter::value` walks a tree and calls the writer's own methods for each node; strings and
 * keys end in `append_json_string`, which scans for the first byte that needs an escape and takes
 * the slower path only from there. The text goes straight into the string's free room, so the room
 * asked for must be an upper bound on what is then written. With a hash attached, `flush` moves
 * the buffered text into it and empties the buffer.
 */
#include "platform/json/json_write.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <array>
#include <bit>
#include <charconv>
#include <cstring>

#include "platform/float_text.h"
#include "platform/json/json_value.h"

namespace quarrow::platform {

namespace {
// 0: written as is; 1: needs an escape.
constexpr auto kNeedsEscape = [] {
    std::array<std::uint8_t, 256> t{};
    for (int c = 0; c < 0x20; ++c) t[c] = 1;
    t['"'] = 1;
    t['\\'] = 1;
    return t;
}();

// How many bytes from the start of `s` are written as they are: sixteen at a time (a byte below
// 0x20, a quotation mark or a backslash ends the run), most texts holding none of them.
std::size_t plain_prefix(std::string_view s) {
    const char* const data = s.data();
    const std::size_t n = s.size();
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    const __m128i below_space = _mm_set1_epi8(0x1f);
    // Only whole blocks are loaded, so nothing past the end is read; the table loop below takes
    // the last 15 bytes or fewer, or the whole text without SSE2.
    for (; i + 16 <= n; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
        // The unsigned minimum with 0x1f equals the byte itself only for 0x00 to 0x1f, so UTF-8
        // bytes from 0x80 up do not count as control bytes.
        const __m128i control = _mm_cmpeq_epi8(_mm_min_epu8(v, below_space), v);
        const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash)), control);
        const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hit));
        // Bit k of the mask stands for byte k of the block: a first hit at byte 3 of the second
        // block gives 16 + 3 = 19.
        if (mask != 0) return i + static_cast<std::size_t>(std::countr_zero(mask));
    }
#endif
    while (i < n && kNeedsEscape[static_cast<unsigned char>(data[i])] == 0) ++i;
    return i;
}

// Writes the escaped form of `s` (no quotation marks) at `d`, returning the end; `d` has room for
// six bytes a byte.
char* write_escaped(char* d, std::string_view s) {
    static constexpr char hex[] = "0123456789abcdef";
    std::size_t i = 0;
    while (i < s.size()) {
        const std::size_t plain = plain_prefix(s.substr(i));
        std::memcpy(d, s.data() + i, plain);
        d += plain;
        i += plain;
        // The plain run may reach the end of the text; reading `s[i]` then would go past it.
        if (i == s.size()) break;
        const unsigned char c = static_cast<unsigned char>(s[i++]);
        *d++ = '\\';
        switch (c) {
            case '"':
                *d++ = '"';
                break;
            case '\\':
                *d++ = '\\';
                break;
            case '\b':
                *d++ = 'b';
                break;
            case '\t':
                *d++ = 't';
                break;
            case '\n':
                *d++ = 'n';
                break;
            case '\f':
                *d++ = 'f';
                break;
            case '\r':
                *d++ = 'r';
                break;
            default:
                *d++ = 'u';
                *d++ = '0';
                *d++ = '0';
                *d++ = hex[c >> 4];
                *d++ = hex[c & 0xf];
        }
    }
    return d;
}

template <class Int>
void append_integer(std::string& out, Int v) {
    constexpr std::size_t room = 20;  // the digits of 2^64 - 1, or a sign and those of 2^63
    // The room fits the longest value of either type, so `to_chars` cannot run out of it and its
    // error code is not looked at.
    append_in_place(out, room, [&](char* d) { return std::to_chars(d, d + room, v).ptr; });
}
}  // namespace

void append_json_string(std::string& out, std::string_view s) {
    const std::size_t plain = plain_prefix(s);
    if (plain == s.size()) {
        // The usual text: its bytes as they are, between quotation marks.
        append_in_place(out, s.size() + 2, [&](char* d) {
            *d++ = '"';
            std::memcpy(d, s.data(), s.size());
            d += s.size();
            *d++ = '"';
            return d;
        });
        return;
    }
    // The worst case is six bytes for each byte after the plain run. For ab"c that is 2 + 2 + 6 *
    // 2 = 16 bytes of room, of which 7 are written; the string ends at the pointer returned.
    append_in_place(out, 2 + plain + 6 * (s.size() - plain), [&](char* d) {
        *d++ = '"';
        std::memcpy(d, s.data(), plain);
        d = write_escaped(d + plain, s.substr(plain));
        *d++ = '"';
        return d;
    });
}

void JsonWriter::u64(std::uint64_t v) { append_integer(*out_, v); }

void JsonWriter::i64(std::int64_t v) { append_integer(*out_, v); }

void JsonWriter::string(std::string_view s) { append_json_string(*out_, s); }

void JsonWriter::value(const JsonValue& v) {
    switch (v.kind()) {
        case JsonValue::Kind::Null:
            null();
            break;
        case JsonValue::Kind::Bool:
            boolean(v.as_bool());
            break;
        case JsonValue::Kind::U64:
            u64(v.as_u64());
            break;
        case JsonValue::Kind::I64:
            i64(v.as_i64());
            break;
        case JsonValue::Kind::F64:
            out_->append(shortest_positional_float(v.as_f64()));
            break;
        case JsonValue::Kind::String:
            string(v.as_string());
            break;
        case JsonValue::Kind::Array:
            begin_array();
            for (const JsonValue& item : v.as_array()) {
                // Needed before each item: it puts the comma before all but the first. For
                // members, `key` does this itself.
                element();
                value(item);
            }
            end_array();
            break;
        case JsonValue::Kind::Object:
            begin_object();
            for (const auto& [k, item] : v.as_object()) {
                key(k);
                value(item);
            }
            end_object();
            break;
    }
}

void JsonWriter::flush() {
    if (hash_ != nullptr && !out_->empty()) {
        hash_->update(*out_);
        if (tee_ != nullptr) tee_->update(*out_);
        // Emptied so that no byte is hashed twice. Without a hash the text stays where it is, as
        // the caller's result.
        out_->clear();
    }
}

// What `out` already holds is kept, and the value's text follows it.
void write_json_value(const JsonValue& value, std::string& out) {
    JsonWriter w(out);
    w.value(value);
}

}  // namespace quarrow::platform
