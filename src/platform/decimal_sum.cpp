#include "platform/decimal_sum.h"

#include <array>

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

}  // namespace

void DecimalSum::widen() {
    if (wide_) return;
    total_ = from_narrow(narrow_);
    wide_ = true;
}

Wide DecimalSum::wide_total() const { return wide_ ? total_ : from_narrow(narrow_); }

void DecimalSum::rescale_wide(unsigned scale) {
    if (scale > scale_) {
        total_ *= wide_powers_of_ten()[scale - scale_];
        scale_ = scale;
    }
}

void DecimalSum::add(const Decimal& value) {
    if (value.is_zero()) return;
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
    rescale_wide(value.scale());
    Wide v = from_magnitude(value.coefficient());
    if (value.scale() < scale_) v *= wide_powers_of_ten()[scale_ - value.scale()];
    if (value.is_negative())
        total_ -= v;
    else
        total_ += v;
}

void DecimalSum::add(const DecimalSum& other) {
    widen();
    rescale_wide(other.scale_);
    Wide v = other.wide_total();
    if (other.scale_ < scale_) v *= wide_powers_of_ten()[scale_ - other.scale_];
    total_ += v;
}

DecimalSum DecimalSum::negated() const {
    DecimalSum d = *this;
    if (!d.wide_ && d.narrow_ == std::numeric_limits<Narrow>::min()) d.widen();
    if (d.wide_)
        d.total_ = -d.total_;
    else
        d.narrow_ = -d.narrow_;
    return d;
}

std::expected<Decimal, DecimalError> DecimalSum::value() const {
    if (!wide_) {
        const bool negative = narrow_ < 0;
        NarrowMagnitude magnitude = negative ? NarrowMagnitude{0} - static_cast<NarrowMagnitude>(narrow_)
                                             : static_cast<NarrowMagnitude>(narrow_);
        unsigned scale = scale_;
        while (scale > 0 && magnitude != 0 && magnitude % 10 == 0) {
            magnitude /= 10;
            --scale;
        }
        if (magnitude == 0) return Decimal{};
        if (magnitude > Decimal::max_coefficient)
            return std::unexpected(DecimalError{DecimalError::Kind::out_of_range});
        return Decimal::from_parts(negative, magnitude, scale);
    }
    Wide magnitude = abs(total_);
    unsigned scale = scale_;
    while (scale > 0 && magnitude != 0 && magnitude % 10 == 0) {
        magnitude /= 10;
        --scale;
    }
    if (magnitude == 0) return Decimal{};
    if (magnitude > from_magnitude(Decimal::max_coefficient))
        return std::unexpected(DecimalError{DecimalError::Kind::out_of_range});
    const auto hi = static_cast<std::uint64_t>(magnitude >> 64);
    const auto lo = static_cast<std::uint64_t>(magnitude & Wide(~std::uint64_t{0}));
    return Decimal::from_parts(total_ < 0, (NarrowMagnitude{hi} << 64) | lo, scale);
}

std::string DecimalSum::canonical_text() const {
    if (auto fits = value()) return canonical_decimal(*fits);
    const Wide total = wide_total();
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
