#pragma once
#include <cstdint>
#include <expected>
#include <string>

#include <boost/multiprecision/cpp_int.hpp>

#include "platform/decimal.h"

namespace quarrow::platform {

// An exact running total of decimals. Amounts are added at the largest scale seen so far in a
// 256-bit integer, which holds 2^64 amounts of 96 bits at scale 28 without loss: a total never
// rounds and never wraps, whatever the order of its amounts. Only the end asks whether the total
// fits the decimal type.
class DecimalSum {
public:
    void add(const Decimal& value);
    void subtract(const Decimal& value) { add(value.negated()); }
    void add(const DecimalSum& other);
    DecimalSum negated() const {
        DecimalSum d = *this;
        d.total_ = -d.total_;
        return d;
    }

    bool is_zero() const { return total_ == 0; }
    int sign() const { return total_.sign(); }

    // The total as a decimal, trailing fractional zeros dropped; `out_of_range` when its
    // coefficient needs more than 96 bits even then.
    std::expected<Decimal, DecimalError> value() const;

    // The canonical text of the exact total, of any magnitude: the text `canonical_decimal` gives
    // for a total that fits, and the same rules beyond.
    std::string canonical_text() const;

private:
    using Wide = boost::multiprecision::int256_t;
    void rescale(unsigned scale);

    Wide total_ = 0;
    unsigned scale_ = 0;
};

}  // namespace quarrow::platform
