#include "platform/decimal_sum.h"

#include <array>

namespace quarrow::platform {

namespace {

using Wide = boost::multiprecision::int256_t;

const std::array<Wide, Decimal::max_scale + 1>& powers_of_ten() {
    static const auto table = [] {
        std::array<Wide, Decimal::max_scale + 1> t{};
        t[0] = 1;
        for (std::size_t i = 1; i < t.size(); ++i) t[i] = t[i - 1] * 10;
        return t;
    }();
    return table;
}

Wide from_coefficient(Decimal::Coefficient c) {
    Wide w = static_cast<std::uint64_t>(c >> 64);
    w <<= 64;
    w += static_cast<std::uint64_t>(c);
    return w;
}

}  // namespace

void DecimalSum::rescale(unsigned scale) {
    if (scale > scale_) {
        total_ *= powers_of_ten()[scale - scale_];
        scale_ = scale;
    }
}

void DecimalSum::add(const Decimal& value) {
    if (value.is_zero()) return;
    rescale(value.scale());
    Wide v = from_coefficient(value.coefficient());
    if (value.scale() < scale_) v *= powers_of_ten()[scale_ - value.scale()];
    if (value.is_negative())
        total_ -= v;
    else
        total_ += v;
}

void DecimalSum::add(const DecimalSum& other) {
    rescale(other.scale_);
    Wide v = other.total_;
    if (other.scale_ < scale_) v *= powers_of_ten()[scale_ - other.scale_];
    total_ += v;
}

std::expected<Decimal, DecimalError> DecimalSum::value() const {
    Wide magnitude = abs(total_);
    unsigned scale = scale_;
    while (scale > 0 && magnitude != 0 && magnitude % 10 == 0) {
        magnitude /= 10;
        --scale;
    }
    if (magnitude == 0) return Decimal{};
    if (magnitude > from_coefficient(Decimal::max_coefficient)) return std::unexpected(DecimalError::out_of_range);
    const auto hi = static_cast<std::uint64_t>(magnitude >> 64);
    const auto lo = static_cast<std::uint64_t>(magnitude & Wide(~std::uint64_t{0}));
    const Decimal::Coefficient c = (Decimal::Coefficient{hi} << 64) | lo;
    return Decimal::from_parts(total_ < 0, c, scale);
}

std::string DecimalSum::canonical_text() const {
    if (total_ == 0) return "0";
    std::string digits = abs(total_).str();
    unsigned scale = scale_;
    while (scale > 0 && digits.back() == '0') {
        digits.pop_back();
        --scale;
    }
    if (scale > 0) {
        if (digits.size() <= scale) digits.insert(0, scale - digits.size() + 1, '0');
        digits.insert(digits.size() - scale, 1, '.');
    }
    if (total_ < 0) digits.insert(0, 1, '-');
    return digits;
}

}  // namespace quarrow::platform
