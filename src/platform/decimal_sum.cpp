#include "platform/decimal_sum.h"

#include <boost/multiprecision/cpp_int.hpp>

#include <array>
#include <limits>

namespace quarrow::platform {

namespace {

using Wide = boost::multiprecision::int256_t;
__extension__ typedef __int128 Narrow;
__extension__ typedef unsigned __int128 NarrowMagnitude;

const std::array<Wide, Decimal::max_scale + 1>& wide_powers_of_ten() {
    static const auto table = [] {
        std::array<Wide, Decimal::max_scale + 1> t{};
        t[0] = 1;
        for (std::size_t i = 1; i < t.size(); ++i) t[i] = t[i - 1] * 10;
        return t;
    }();
    return table;
}

// 10^28 < 2^94, so every power fits.
constexpr std::array<Narrow, Decimal::max_scale + 1> narrow_powers_of_ten = [] {
    std::array<Narrow, Decimal::max_scale + 1> t{};
    t[0] = 1;
    for (std::size_t i = 1; i < t.size(); ++i) t[i] = t[i - 1] * 10;
    return t;
}();

Wide from_magnitude(NarrowMagnitude c) {
    Wide w = static_cast<std::uint64_t>(c >> 64);
    w <<= 64;
    w += static_cast<std::uint64_t>(c);
    return w;
}

Wide from_narrow(Narrow n) {
    const NarrowMagnitude m =
        n < 0 ? NarrowMagnitude{0} - static_cast<NarrowMagnitude>(n) : static_cast<NarrowMagnitude>(n);
    Wide w = from_magnitude(m);
    return n < 0 ? Wide(-w) : w;
}

// The stored form of a wide total: 256-bit two's complement, least significant word first. Every
// total the sum reaches is below 2^255 in magnitude, so the form holds each exactly.
using Limbs = std::array<std::uint64_t, 4>;

Limbs negate(Limbs words) {
    bool carry = true;
    for (std::uint64_t& word : words) {
        word = ~word;
        if (carry) carry = ++word == 0;
    }
    return words;
}

Wide from_limbs(const Limbs& words) {
    const bool negative = words[3] >> 63 != 0;
    const Limbs magnitude = negative ? negate(words) : words;
    Wide w = 0;
    for (std::size_t i = magnitude.size(); i-- > 0;) {
        w <<= 64;
        w += magnitude[i];
    }
    return negative ? Wide(-w) : w;
}

Limbs to_limbs(const Wide& w) {
    Wide magnitude = abs(w);
    Limbs words{};
    for (std::uint64_t& word : words) {
        word = static_cast<std::uint64_t>(magnitude & Wide(~std::uint64_t{0}));
        magnitude >>= 64;
    }
    return w < 0 ? negate(words) : words;
}

}  // namespace

void DecimalSum::widen() {
    if (wide_) return;
    wide_total_ = to_limbs(from_narrow(narrow_));
    wide_ = true;
}

DecimalSum::Limbs DecimalSum::wide_limbs() const { return wide_ ? wide_total_ : to_limbs(from_narrow(narrow_)); }

void DecimalSum::add(const Decimal& value) {
    // A zero still widens the scale, as exact addition does: 5 + 0.00 is 5.00.
    if (value.is_zero() && value.scale() <= scale_) return;
    if (!wide_) {
        // The coefficient is below 2^96 and every step is checked, so a total that no longer fits
        // moves to the wide integer before anything is lost.
        Narrow total = narrow_;
        unsigned scale = scale_;
        Narrow v = static_cast<Narrow>(value.coefficient());
        bool ok = true;
        if (value.scale() > scale) {
            ok = !__builtin_mul_overflow(total, narrow_powers_of_ten[value.scale() - scale], &total);
            scale = value.scale();
        } else if (value.scale() < scale) {
            ok = !__builtin_mul_overflow(v, narrow_powers_of_ten[scale - value.scale()], &v);
        }
        if (ok)
            ok = value.is_negative() ? !__builtin_sub_overflow(total, v, &total)
                                     : !__builtin_add_overflow(total, v, &total);
        if (ok) {
            narrow_ = total;
            scale_ = scale;
            return;
        }
        widen();
    }
    add_wide(value);
}

void DecimalSum::add_wide(const Decimal& value) {
    Wide total = from_limbs(wide_total_);
    if (value.scale() > scale_) {
        total *= wide_powers_of_ten()[value.scale() - scale_];
        scale_ = value.scale();
    }
    Wide v = from_magnitude(value.coefficient());
    if (value.scale() < scale_) v *= wide_powers_of_ten()[scale_ - value.scale()];
    if (value.is_negative())
        total -= v;
    else
        total += v;
    wide_total_ = to_limbs(total);
}

void DecimalSum::add(const DecimalSum& other) {
    widen();
    Wide total = from_limbs(wide_total_);
    if (other.scale_ > scale_) {
        total *= wide_powers_of_ten()[other.scale_ - scale_];
        scale_ = other.scale_;
    }
    Wide v = from_limbs(other.wide_limbs());
    if (other.scale_ < scale_) v *= wide_powers_of_ten()[scale_ - other.scale_];
    total += v;
    wide_total_ = to_limbs(total);
}

DecimalSum DecimalSum::negated() const {
    DecimalSum d = *this;
    if (!d.wide_ && d.narrow_ == std::numeric_limits<Narrow>::min()) d.widen();
    if (d.wide_)
        d.wide_total_ = negate(d.wide_total_);
    else
        d.narrow_ = -d.narrow_;
    return d;
}

std::expected<Decimal, DecimalError> DecimalSum::value() const { return to_decimal(true); }

std::expected<Decimal, DecimalError> DecimalSum::exact_value() const { return to_decimal(false); }

std::expected<Decimal, DecimalError> DecimalSum::to_decimal(bool normalise) const {
    // Without normalising, trailing zeros are dropped only while the coefficient is too wide for
    // the decimal type, as its own addition would: the value stays exact either way.
    if (!wide_) {
        const bool negative = narrow_ < 0;
        NarrowMagnitude magnitude = negative ? NarrowMagnitude{0} - static_cast<NarrowMagnitude>(narrow_)
                                             : static_cast<NarrowMagnitude>(narrow_);
        unsigned scale = scale_;
        while (scale > 0 && magnitude != 0 && magnitude % 10 == 0 &&
               (normalise || magnitude > Decimal::max_coefficient)) {
            magnitude /= 10;
            --scale;
        }
        if (magnitude == 0) return normalise ? Decimal{} : Decimal::from_parts(false, 0, scale);
        if (magnitude > Decimal::max_coefficient)
            return std::unexpected(DecimalError{DecimalError::Kind::out_of_range});
        return Decimal::from_parts(negative, magnitude, scale);
    }
    const Wide total = from_limbs(wide_total_);
    Wide magnitude = abs(total);
    const Wide max_coefficient = from_magnitude(Decimal::max_coefficient);
    unsigned scale = scale_;
    while (scale > 0 && magnitude != 0 && magnitude % 10 == 0 && (normalise || magnitude > max_coefficient)) {
        magnitude /= 10;
        --scale;
    }
    if (magnitude == 0) return normalise ? Decimal{} : Decimal::from_parts(false, 0, scale);
    if (magnitude > max_coefficient) return std::unexpected(DecimalError{DecimalError::Kind::out_of_range});
    const auto hi = static_cast<std::uint64_t>(magnitude >> 64);
    const auto lo = static_cast<std::uint64_t>(magnitude & Wide(~std::uint64_t{0}));
    return Decimal::from_parts(total < 0, (NarrowMagnitude{hi} << 64) | lo, scale);
}

std::string DecimalSum::canonical_text() const {
    if (auto fits = value()) return canonical_decimal(*fits);
    const Wide total = from_limbs(wide_limbs());
#if defined(__GNUC__) && !defined(__clang__)
    // g++ 12 sees an overlapping copy in the library's string assignment inside str(); there is none.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
#endif
    std::string digits = abs(total).str();
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
    unsigned scale = scale_;
    while (scale > 0 && digits.back() == '0') {
        digits.pop_back();
        --scale;
    }
    if (scale > 0) {
        if (digits.size() <= scale) digits.insert(0, scale - digits.size() + 1, '0');
        digits.insert(digits.size() - scale, 1, '.');
    }
    if (total < 0) digits.insert(0, 1, '-');
    return digits;
}

}  // namespace quarrow::platform
