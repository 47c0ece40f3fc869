#include "platform/float_text.h"

#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <limits>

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

std::optional<double> read_float_text(std::string_view text) {
    double value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (end != text.data() + text.size()) return std::nullopt;
    if (ec == std::errc()) return value;
    if (ec != std::errc::result_out_of_range) return std::nullopt;
    // from_chars leaves the value alone when it is out of range. Which end it lies beyond follows
    // from the decimal exponent of its first significant digit: "0.<400 zeros>1" is tiny although
    // it has no exponent, "1e-5" with 400 more digits before the point is huge.
    const bool negative = text.front() == '-';
    const std::size_t e = text.find_first_of("eE");
    const std::string_view mantissa =
        text.substr(negative ? 1 : 0, e == std::string_view::npos ? std::string_view::npos : e - (negative ? 1 : 0));
    std::int64_t exponent = 0;
    if (e != std::string_view::npos) {
        std::string_view digits = text.substr(e + 1);
        const bool minus = !digits.empty() && digits.front() == '-';
        if (!digits.empty() && (digits.front() == '-' || digits.front() == '+')) digits.remove_prefix(1);
        for (char c : digits) {
            if (exponent < 1'000'000'000) exponent = exponent * 10 + (c - '0');
        }
        if (minus) exponent = -exponent;
    }
    const std::size_t point = mantissa.find('.');
    const std::string_view whole = mantissa.substr(0, point);
    std::int64_t lead = 0;  // decimal exponent of the first significant digit, before `exponent`
    if (const std::size_t first = whole.find_first_not_of('0'); first != std::string_view::npos) {
        lead = static_cast<std::int64_t>(whole.size() - first) - 1;
    } else {
        const std::string_view fraction =
            point == std::string_view::npos ? std::string_view() : mantissa.substr(point + 1);
        const std::size_t first_digit = fraction.find_first_not_of('0');
        lead = -static_cast<std::int64_t>(first_digit == std::string_view::npos ? 0 : first_digit + 1);
    }
    const double magnitude = lead + exponent >= 0 ? std::numeric_limits<double>::infinity() : 0.0;
    return negative ? -magnitude : magnitude;
}

}  // namespace quarrow::platform
