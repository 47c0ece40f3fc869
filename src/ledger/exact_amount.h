#pragma once
// An exact running amount that keeps the larger scale of everything added to it, as the ledger's
// own figures are written (1500.00 plus 10 is 1510.00), of any magnitude.

#include <algorithm>
#include <string>

#include "platform/decimal.h"
#include "platform/decimal_sum.h"

namespace quarrow::ledger {

class ExactAmount {
public:
    ExactAmount() = default;
    explicit ExactAmount(const platform::Decimal& value) { add(value); }

    void add(const platform::Decimal& value) {
        sum_.add(value);
        scale_ = std::max(scale_, value.scale());
    }
    void subtract(const platform::Decimal& value) { add(value.negated()); }
    void add(const ExactAmount& other) {
        sum_.add(other.sum_);
        scale_ = std::max(scale_, other.scale_);
    }
    void subtract(const ExactAmount& other) {
        sum_.add(other.sum_.negated());
        scale_ = std::max(scale_, other.scale_);
    }

    // Equal in value, whatever the scales.
    bool equals(const ExactAmount& other) const {
        platform::DecimalSum difference = sum_;
        difference.add(other.sum_.negated());
        return difference.is_zero();
    }
    bool is_zero() const { return sum_.is_zero(); }
    // Whether the decimal type can hold the amount exactly: a ledger's figures must.
    bool fits_decimal() const { return sum_.value().has_value(); }

    // The plain decimal text at the kept scale: "-" for a negative value, never an exponent.
    std::string text() const;

private:
    platform::DecimalSum sum_;
    unsigned scale_ = 0;
};

}  // namespace quarrow::ledger
