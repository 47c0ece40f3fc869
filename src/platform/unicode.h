#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace quarrow::platform {

// Unicode character properties and full lower-casing, from tables generated once from Debian's
// unicode-data (Unicode 15.0) by tools/gen_unicode_tables.py and kept pinned in the source, so the
// program gives the same answers on every machine whatever the system's locale or ICU.

inline constexpr char32_t REPLACEMENT_CHARACTER = 0xFFFD;

// ---- UTF-8 ----

struct Utf8Decoded {
    char32_t scalar = 0;     // the scalar value when valid; U+FFFD when not
    std::size_t length = 0;  // bytes consumed: at least 1 unless `pos` was at the end
    bool valid = false;
};

// Decodes the scalar starting at byte `pos` (pos <= text.size()). Overlong forms, surrogates and
// values above U+10FFFF are invalid; an invalid sequence consumes its maximal ill-formed prefix (at
// least one byte), as a U+FFFD substitution would. Never reads at or past text.size(); at the end
// it returns length 0 and valid false.
Utf8Decoded decode_utf8(std::string_view text, std::size_t pos) noexcept;

// The scalar that ends just before byte `end` (0 < end <= text.size()), with its length. When the
// bytes before `end` do not end in a well-formed sequence, valid is false and length is 1.
Utf8Decoded decode_utf8_before(std::string_view text, std::size_t end) noexcept;

// Appends the UTF-8 form of a scalar value; a surrogate or a value above U+10FFFF appends U+FFFD.
void append_utf8(std::string& out, char32_t scalar);

bool is_valid_utf8(std::string_view text) noexcept;
// The text up to its first byte that is not part of a well-formed sequence (all of it when valid).
std::string_view valid_utf8_prefix(std::string_view text) noexcept;

// Number of scalar values; each invalid sequence counts as one (as its U+FFFD would).
std::size_t count_scalars(std::string_view text) noexcept;

// The first `count` scalars of the text (all of it when it has fewer), counted as `count_scalars`
// counts them.
std::string_view utf8_prefix(std::string_view text, std::size_t count) noexcept;

// ---- Properties ----

bool is_white_space(char32_t c) noexcept;     // White_Space
bool is_alphabetic(char32_t c) noexcept;      // Alphabetic
bool is_numeric(char32_t c) noexcept;         // General_Category Nd, Nl or No
bool is_cased(char32_t c) noexcept;           // Cased
bool is_case_ignorable(char32_t c) noexcept;  // Case_Ignorable

// ASCII letters A-Z to a-z; every other byte unchanged (no other case folding).
constexpr char ascii_lower(char ch) noexcept {
    return (ch >= 'A' && ch <= 'Z') ? static_cast<char>(ch + ('a' - 'A')) : ch;
}

// The text without White_Space characters at either end. Invalid UTF-8 is never trimmed.
std::string_view trim_white_space(std::string_view text) noexcept;

// True when the text is empty or White_Space only.
bool is_blank(std::string_view text) noexcept;

// ---- Lower-casing ----

// Full lower-case mapping, language-independent: UnicodeData's simple mappings, SpecialCasing's
// unconditional mappings (U+0130 becomes "i" and U+0307) and the Final_Sigma context (a capital
// sigma that ends a word becomes U+03C2). Bytes that are not valid UTF-8 are copied unchanged.
std::string to_lower_full(std::string_view text);

// The full lower-case mapping of one scalar outside any context (Σ gives σ). Writes up to 3
// scalars to `out` and returns how many.
std::size_t lower_full_scalar(char32_t c, char32_t out[3]) noexcept;

// to_lower_full(a) == to_lower_full(b); allocates nothing when both texts are ASCII.
bool equals_ignore_case(std::string_view a, std::string_view b);

// Only 'A'..'Z' lowered; every other byte unchanged.
std::string to_lower_ascii(std::string_view text);
bool equals_ignore_ascii_case(std::string_view a, std::string_view b) noexcept;

}  // namespace quarrow::platform
