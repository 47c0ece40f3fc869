#pragma once
#include <array>
#include <cstdint>
#include <expected>
#include <string>

#include "platform/decimal.h"

namespace quarrow::platform {

// An exact running total of decimals. Amounts are added at the largest scale seen so far: in a
// 128-bit integer while the total fits there (every ledger in practice), then in a 256-bit one,
// which holds 2^64 amounts of 96 bits at scale 28 without loss. A total never rounds and never
// wraps, whatever the order of its amounts. Only the end asks whether it fits the decimal type.
class DecimalSum {
public:
    void add(const Decimal& value);
    void subtract(const Decimal& value) { add(value.negated()); }
    void add(const DecimalSum& other);
    DecimalSum negated() const;

    bool is_zero() const { return wide_ ? wide_total_ == Limbs{} : narrow_ == 0; }
    int sign() const {
        if (wide_) return wide_total_[3] >> 63 != 0 ? -1 : wide_total_ == Limbs{} ? 0 : 1;
        return narrow_ < 0 ? -1 : narrow_ > 0 ? 1 : 0;
    }

    // The total as a decimal, trailing fractional zeros dropped; `out_of_range` when its
    // coefficient needs more than 96 bits even then.
    std::expected<Decimal, DecimalError> value() const;

    // The total as exact addition gives it, at the largest scale among the amounts (0.4 + 0.6 is
    // 1.0), for a total written in its own text; trailing zeros are dropped only as far as the
    // coefficient needs to fit 96 bits. `out_of_range` when it does not fit even then.
    std::expected<Decimal, DecimalError> exact_value() const;

    // The canonical text of the exact total, of any magnitude: the text `canonical_decimal` gives
    // for a total that fits, and the same rules beyond.
    std::string canonical_text() const;

private:
    __extension__ typedef __int128 Narrow;
    // The wide total in two's complement, least significant word first. Only the .cpp does
    // arithmetic on it, so that the wide integer's library stays out of every includer.
    using Limbs = std::array<std::uint64_t, 4>;

    std::expected<Decimal, DecimalError> to_decimal(bool normalise) const;
    void widen();
    void add_wide(const Decimal& value);
    Limbs wide_limbs() const;  // the total in the wide form, also while it is narrow

    Narrow narrow_ = 0;
    Limbs wide_total_{};  // used once `wide_` is set
    unsigned scale_ = 0;
    bool wide_ = false;
};

}  // namespace quarrow::platform
