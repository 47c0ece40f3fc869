#include "platform/float_text.h"

#include <charconv>
#include <cstdlib>

namespace quarrow::platform {

std::string shortest_positional(double value) {
    // to_chars in fixed format prints the exact binary expansion (1e23 → 99999999999999991611392),
    // so take the shortest scientific digits and place the decimal point by hand.
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    std::string_view sci(buf, static_cast<std::size_t>(res.ptr - buf));

    std::string out;
    std::size_t i = 0;
    if (sci[i] == '-') {
        out.push_back('-');
        ++i;
    }
    std::string digits;
    std::size_t e = sci.find('e');
    for (std::size_t k = i; k < e; ++k)
        if (sci[k] != '.') digits.push_back(sci[k]);
    int exponent = 0;
    std::string_view exp_text = sci.substr(e + 1);
    if (!exp_text.empty() && exp_text[0] == '+') exp_text.remove_prefix(1);
    std::from_chars(exp_text.data(), exp_text.data() + exp_text.size(), exponent);
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();

    // digits = d0 d1 d2 …, value = d0.d1d2… × 10^exponent
    const int int_digits = exponent + 1;
    if (int_digits <= 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-int_digits), '0');
        out += digits;
    } else if (static_cast<std::size_t>(int_digits) >= digits.size()) {
        out += digits;
        out.append(static_cast<std::size_t>(int_digits) - digits.size(), '0');
    } else {
        out.append(digits, 0, static_cast<std::size_t>(int_digits));
        out.push_back('.');
        out.append(digits, static_cast<std::size_t>(int_digits));
    }
    return out;
}

std::string shortest_positional_float(double value) {
    std::string text = shortest_positional(value);
    if (text.find('.') == std::string::npos) text += ".0";
    return text;
}

}  // namespace quarrow::platform
