/*
 * Decodes UTF-8 one scalar at a time and answers property and lower-case questions from sorted
 * tables. decode_utf8 is the base: the loops that count, cut, trim and lower-case step by the
 * length it returns, which is at least 1 before the end of the text, so they finish on malformed
 * bytes too. The decoded scalar then goes to a binary search over ranges or mapping runs. Whole
 * texts in ASCII take shorter paths when lower-cased or compared without case.
 */
#include "platform/unicode.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>

#include "platform/unicode_tables.h"

namespace quarrow::platform {

namespace tables = unicode_tables;

namespace {

// upper_bound finds the first range that starts above c, so only the range before it can hold c;
// this needs ascending, disjoint ranges. With 10-20 and 30-40, 25 steps back to 10-20 and fails
// the test against 20.
bool in_ranges(std::span<const tables::CodeRange> ranges, char32_t c) noexcept {
    auto it = std::upper_bound(ranges.begin(), ranges.end(), c,
                               [](char32_t value, const tables::CodeRange& r) { return value < r.first; });
    if (it == ranges.begin()) return false;
    --it;
    return c <= it->last;
}

bool is_ascii(std::string_view text) noexcept {
    // Without the cast, a signed char would make bytes from 0x80 up negative, and they would pass
    // as ASCII.
    return std::all_of(text.begin(), text.end(), [](char ch) { return static_cast<unsigned char>(ch) < 0x80; });
}

constexpr char32_t CAPITAL_SIGMA = 0x03A3;
constexpr char32_t SMALL_SIGMA = 0x03C3;
constexpr char32_t FINAL_SIGMA = 0x03C2;

// Whether the text from `pos` starts with Case_Ignorable* followed by a Cased character: the half
// of the Final_Sigma condition that looks ahead.
bool cased_follows(std::string_view text, std::size_t pos) noexcept {
    while (pos < text.size()) {
        const Utf8Decoded d = decode_utf8(text, pos);
        if (!d.valid) return false;
        // The first character that is not ignorable decides. One that is both cased and ignorable
        // is skipped, because ignorable is tested first.
        if (!is_case_ignorable(d.scalar)) return is_cased(d.scalar);
        pos += d.length;
    }
    return false;
}

}  // namespace

// ---- UTF-8 ----

Utf8Decoded decode_utf8(std::string_view text, std::size_t pos) noexcept {
    if (pos >= text.size()) return Utf8Decoded{REPLACEMENT_CHARACTER, 0, false};
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char b0 = byte(pos);
    if (b0 < 0x80) return Utf8Decoded{b0, 1, true};

    std::size_t need = 0;
    // Bounds for the next continuation byte. Some lead bytes narrow them for the second byte only;
    // the loop below widens them again after it.
    unsigned char lo = 0x80;
    unsigned char hi = 0xBF;
    char32_t value = 0;
    // 0xC0 and 0xC1 could only start overlong forms, so they fall to the last branch along with
    // stray continuation bytes and leads above 0xF4.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        need = 1;
        value = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        need = 2;
        value = b0 & 0x0F;
        if (b0 == 0xE0) lo = 0xA0;  // overlong
        if (b0 == 0xED) hi = 0x9F;  // surrogates
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        need = 3;
        value = b0 & 0x07;
        if (b0 == 0xF0) lo = 0x90;  // overlong
        if (b0 == 0xF4) hi = 0x8F;  // above U+10FFFF
    } else {
        return Utf8Decoded{REPLACEMENT_CHARACTER, 1, false};
    }
    for (std::size_t i = 1; i <= need; ++i) {
        if (pos + i >= text.size()) return Utf8Decoded{REPLACEMENT_CHARACTER, i, false};
        const unsigned char b = byte(pos + i);
        // The length i leaves out the offending byte, which may start the next character: in E2 82
        // 41 the first two bytes are one invalid sequence and 'A' is decoded next.
        if (b < lo || b > hi) return Utf8Decoded{REPLACEMENT_CHARACTER, i, false};
        // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
        value = (value << 6) | (b & 0x3F);
        lo = 0x80;
        hi = 0xBF;
    }
    return Utf8Decoded{value, need + 1, true};
}

Utf8Decoded decode_utf8_before(std::string_view text, std::size_t end) noexcept {
    if (end == 0 || end > text.size()) return Utf8Decoded{REPLACEMENT_CHARACTER, 0, false};
    std::size_t start = end - 1;
    while (start > 0 && end - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    const Utf8Decoded d = decode_utf8(text, start);
    // The sequence must end exactly at `end`. For 'A' followed by a stray 0x80 the search backs up
    // to 'A', whose length of 1 stops short, so the stray byte is reported as invalid.
    if (d.valid && start + d.length == end) return d;
    return Utf8Decoded{REPLACEMENT_CHARACTER, 1, false};
}

void append_utf8(std::string& out, char32_t c) {
    // Replaced before the length is chosen, so the branches below see only values that UTF-8 can
    // encode.
    if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) c = REPLACEMENT_CHARACTER;
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        // U+00E9 gives 0xC0 | 0x03 and 0x80 | 0x29, the bytes C3 A9.
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// At memory speed on mostly ASCII text, such as a stored document: ASCII bytes are passed over
// eight at a time, as no sequence holds one.
bool is_valid_utf8(std::string_view text) noexcept {
    for (std::size_t pos = 0; pos < text.size();) {
        if (text.size() - pos >= 8) {
            std::uint64_t word;
            // Copied because the position may not be aligned for a 64-bit read. The mask tests the
            // top bit of all eight bytes, so byte order does not matter.
            std::memcpy(&word, text.data() + pos, sizeof word);
            if ((word & 0x8080808080808080ull) == 0) {
                pos += 8;
                continue;
            }
        }
        const Utf8Decoded d = decode_utf8(text, pos);
        if (!d.valid) return false;
        pos += d.length;
    }
    return true;
}

std::string_view valid_utf8_prefix(std::string_view text) noexcept {
    std::size_t pos = 0;
    while (pos < text.size()) {
        const Utf8Decoded d = decode_utf8(text, pos);
        // A sequence cut short by the end of the text is invalid too, so an incomplete last
        // character is dropped.
        if (!d.valid) break;
        pos += d.length;
    }
    return text.substr(0, pos);
}

std::size_t count_scalars(std::string_view text) noexcept {
    std::size_t count = 0;
    for (std::size_t pos = 0; pos < text.size(); ++count) pos += decode_utf8(text, pos).length;
    return count;
}

std::string_view utf8_prefix(std::string_view text, std::size_t count) noexcept {
    std::size_t pos = 0;
    // Steps exactly as count_scalars does, invalid sequences included; the two must change
    // together.
    for (std::size_t n = 0; n < count && pos < text.size(); ++n) pos += decode_utf8(text, pos).length;
    return text.substr(0, pos);
}

// ---- Properties ----

bool is_white_space(char32_t c) noexcept {
    if (c < 0x80) return c == ' ' || (c >= 0x09 && c <= 0x0D);
    return in_ranges(tables::WHITE_SPACE, c);
}

bool is_alphabetic(char32_t c) noexcept {
    // Setting bit 0x20 maps capitals onto small letters. The neighbours stay outside: '@' becomes
    // 0x60, just below 'a', and '[' becomes 0x7B, just above 'z'.
    if (c < 0x80) return (c | 0x20) >= 'a' && (c | 0x20) <= 'z';
    return in_ranges(tables::ALPHABETIC, c);
}

bool is_numeric(char32_t c) noexcept {
    if (c < 0x80) return c >= '0' && c <= '9';
    return in_ranges(tables::NUMERIC, c);
}

// ASCII has no shortcut here, so the table itself must cover it.
bool is_cased(char32_t c) noexcept { return in_ranges(tables::CASED, c); }

bool is_case_ignorable(char32_t c) noexcept { return in_ranges(tables::CASE_IGNORABLE, c); }

std::string_view trim_white_space(std::string_view text) noexcept {
    std::size_t begin = 0;
    while (begin < text.size()) {
        const Utf8Decoded d = decode_utf8(text, begin);
        if (!d.valid || !is_white_space(d.scalar)) break;
        begin += d.length;
    }
    std::size_t end = text.size();
    // When the text is all white space, begin has already reached the end and this loop does not
    // run, leaving an empty view.
    while (end > begin) {
        const Utf8Decoded d = decode_utf8_before(text, end);
        if (!d.valid || !is_white_space(d.scalar)) break;
        end -= d.length;
    }
    return text.substr(begin, end - begin);
}

bool is_blank(std::string_view text) noexcept { return trim_white_space(text).empty(); }

// ---- Lower-casing ----

std::size_t lower_full_scalar(char32_t c, char32_t out[3]) noexcept {
    if (c < 0x80) {
        out[0] = (c >= 'A' && c <= 'Z') ? c + 0x20 : c;
        return 1;
    }
    for (const tables::LowerExpansion& e : tables::LOWER_EXPANSIONS) {
        if (e.from == c) {
            std::copy_n(e.to, e.count, out);
            return e.count;
        }
    }
    const auto runs = tables::LOWER_RUNS;
    auto it = std::upper_bound(runs.begin(), runs.end(), c,
                               [](char32_t value, const tables::LowerRun& r) { return value < r.first; });
    out[0] = c;
    if (it != runs.begin()) {
        --it;
        // The remainder test skips code points a run steps over: in a run from 0x100 with stride 2
        // and delta 1, 0x100 becomes 0x101, while 0x101 stays as it is.
        if (c <= it->last && (c - it->first) % it->stride == 0) {
            out[0] = static_cast<char32_t>(static_cast<std::int64_t>(c) + it->delta);
        }
    }
    return 1;
}

std::string to_lower_full(std::string_view text) {
    if (is_ascii(text)) return to_lower_ascii(text);
    std::string out;
    out.reserve(text.size());
    // Whether what precedes the current position is a Cased character followed by any number of
    // Case_Ignorable ones: the half of the Final_Sigma condition that looks back.
    bool cased_before = false;
    for (std::size_t pos = 0; pos < text.size();) {
        const Utf8Decoded d = decode_utf8(text, pos);
        if (!d.valid) {
            // The raw bytes are kept instead of U+FFFD, and they break the word for the sigma
            // test.
            out.append(text.substr(pos, d.length));
            cased_before = false;
            pos += d.length;
            continue;
        }
        const char32_t c = d.scalar;
        if (c == CAPITAL_SIGMA) {
            // A sigma is final only with a cased character before it and none after, so a sigma
            // standing alone takes the ordinary small form.
            const bool word_final = cased_before && !cased_follows(text, pos + d.length);
            append_utf8(out, word_final ? FINAL_SIGMA : SMALL_SIGMA);
        } else {
            char32_t mapped[3];
            const std::size_t n = lower_full_scalar(c, mapped);
            for (std::size_t i = 0; i < n; ++i) append_utf8(out, mapped[i]);
        }
        // Must follow the sigma test, or a sigma would count as its own preceding letter.
        // Ignorable characters leave the flag as it was.
        if (!is_case_ignorable(c)) cased_before = is_cased(c);
        pos += d.length;
    }
    return out;
}

bool equals_ignore_case(std::string_view a, std::string_view b) {
    // Both texts must be ASCII, since a character outside it can lower to an ASCII letter: the
    // Kelvin sign U+212A becomes 'k'.
    if (is_ascii(a) && is_ascii(b)) return equals_ignore_ascii_case(a, b);
    return to_lower_full(a) == to_lower_full(b);
}

std::string to_lower_ascii(std::string_view text) {
    std::string out(text);
    // Bytes of multi-byte sequences are all 0x80 or above, so UTF-8 text stays intact.
    for (char& ch : out) ch = ascii_lower(ch);
    return out;
}

bool equals_ignore_ascii_case(std::string_view a, std::string_view b) noexcept {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
    }
    return true;
}

}  // namespace quarrow::platform
