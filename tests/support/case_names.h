#pragma once
// Readable names for the cases of a parameterised suite, made from what a case reads.

#include <cstddef>
#include <string>
#include <string_view>

namespace quarrow::testing {

// The case's position, then its text with letters and digits kept, every run of other ASCII as
// one '_' and every byte beyond ASCII as 'x' and its hex digits: "3_2024_02_29", "7_xC2xA0Debit".
// A name may hold only letters, digits and '_'; the position keeps apart texts that differ only
// in punctuation or spacing.
inline std::string case_name(std::size_t index, std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out = std::to_string(index);
    bool gap = true;  // a '_' is owed before the next letter or digit
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        const bool alnum = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        if (alnum || c >= 0x80) {
            if (gap) out += '_';
            gap = false;
            if (alnum) {
                out += ch;
            } else {
                out += 'x';
                out += kHex[c >> 4];
                out += kHex[c & 0xF];
            }
        } else {
            gap = true;
        }
    }
    return out;
}

}  // namespace quarrow::testing
