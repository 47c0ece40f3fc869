#pragma once
#include <compare>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace quarrow::platform {

// Why a decimal could not be read or computed. Each caller wraps it in its own error. Every kind
// has one fixed text and none a variable part, so the error holds its kind alone: it stays one
// byte, which the arithmetic returns on every call, and copies without a thought.
struct DecimalError {
    enum class Kind : std::uint8_t {
        invalid_text,                // not a decimal text at all
        too_many_fractional_digits,  // a text with more than 28 digits after the point
        out_of_range,                // a magnitude the 96-bit coefficient cannot hold, or a result that
                                     // does not fit where it is asked for (an unsigned 64-bit integer)
        division_by_zero,
        not_whole,  // a value with a fractional part asked for as an integer
    };
    Kind kind;

    // A fixed English sentence for each kind.
    std::string message() const;
    bool operator==(const DecimalError&) const = default;
};

// The one exact decimal number of the program: a sign, an unsigned 96-bit coefficient and a scale
// of 0 to 28; the value is coefficient × 10^-scale. Values of different scales can be equal (0.96
// and 0.960), and comparisons are by value; the scale only shows in the own text.
//
// A zero is never negative: every operation that yields zero clears the sign, so "-0" reads as 0.
//
// Arithmetic gives the exact result when it can be held (addition and subtraction at the larger
// scale of the two operands, multiplication at the sum of the scales, division at the scale
// described at `divide`). When it cannot, the result is rounded half to even at the largest scale,
// at most 28, whose coefficient still fits 96 bits. A result whose whole part does not fit fails
// with `out_of_range`; nothing ever wraps.
class Decimal {
public:
    __extension__ typedef unsigned __int128 Coefficient;

    static constexpr unsigned max_scale = 28;
    static constexpr Coefficient max_coefficient = (Coefficient{1} << 96) - 1;

    // Zero with scale 0.
    constexpr Decimal() noexcept = default;

    static constexpr Decimal from_uint64(std::uint64_t value) noexcept {
        Decimal d;
        d.lo_ = value;
        return d;
    }
    static constexpr Decimal from_int64(std::int64_t value) noexcept {
        Decimal d;
        d.negative_ = value < 0;
        d.lo_ = d.negative_ ? std::uint64_t{0} - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
        return d;
    }
    // Refused with `out_of_range` when the coefficient exceeds 2^96 - 1 or the scale exceeds 28.
    static std::expected<Decimal, DecimalError> from_parts(bool negative, Coefficient coefficient,
                                                           unsigned scale) noexcept;

    // Reads a decimal text. The plain form is an optional "-" or "+", digits with at most one ".",
    // and "_" between two digits as a separator; the point must have a digit on each side ("5." and
    // ".5" are refused) and no blank is accepted anywhere. The digits after the point give the
    // scale, so "1000.00" reads with scale 2. A text refused in the plain form that holds "e" or
    // "E" is read as a plain mantissa times a power of ten ("1.5e3" is 1500, "5e-3" is 0.005 with
    // scale 3). A user's amount is never rounded: more than 28 fractional digits give
    // `too_many_fractional_digits`, a coefficient beyond 2^96 - 1 gives `out_of_range`, anything
    // else that is no decimal `invalid_text`. Any length of text is read without overflow.
    static std::expected<Decimal, DecimalError> parse(std::string_view text);

    // Reads the shortest positional text of a finite double, as a workbook's number cells are
    // written ("-?digits(.digits)?", e.g. "0.0000000000000000555111512312578270211815834045", "1"
    // followed by 21 zeros, "-0"). Unlike `parse` this one rounds: fractional digits that the type
    // cannot keep (beyond the 28th place, or beyond the coefficient's 96 bits) are dropped, and the
    // first dropped digit rounds the magnitude up when it is 5 or more; the digits after it are
    // ignored. The scale is the number of digits kept, without normalising. A magnitude whose whole
    // part exceeds 2^96 - 1 gives `out_of_range` (the caller's "exceeds supported precision" case);
    // any other text `invalid_text`.
    static std::expected<Decimal, DecimalError> from_float_text(std::string_view text);

    bool is_zero() const noexcept { return lo_ == 0 && hi_ == 0; }
    bool is_negative() const noexcept { return negative_; }
    unsigned scale() const noexcept { return scale_; }
    Coefficient coefficient() const noexcept { return (Coefficient{hi_} << 64) | lo_; }

    // Same sign, coefficient and scale: 0.96 and 0.960 are equal but not the same representation.
    bool same_representation(const Decimal& other) const noexcept {
        return lo_ == other.lo_ && hi_ == other.hi_ && scale_ == other.scale_ && negative_ == other.negative_;
    }

    // The own text: the coefficient's digits with a "." before the last `scale` digits, a "0"
    // before the point when no integer digit remains, trailing zeros kept, "-" for a negative
    // value, never an exponent: "0.96", "0.00", "1320000.00".
    std::string to_string() const;

    std::expected<Decimal, DecimalError> add(const Decimal& other) const noexcept;
    std::expected<Decimal, DecimalError> subtract(const Decimal& other) const noexcept;
    std::expected<Decimal, DecimalError> multiply(const Decimal& other) const noexcept;
    // The scale of a quotient: the preferred scale is max(0, scale(this) - scale(divisor)). When
    // the exact quotient can be written at it, it is; otherwise at the smallest scale that writes
    // it exactly, if that is at most 28 and fits; otherwise it is rounded as every result is. So
    // 1.92 ÷ 2 = 0.96, 1320000 ÷ 0.96 = 1375000, 3.74 ÷ 4 = 0.935, and a zero dividend gives the
    // zero of scale 0. A zero divisor gives `division_by_zero`.
    std::expected<Decimal, DecimalError> divide(const Decimal& divisor) const noexcept;

    Decimal negated() const noexcept {
        Decimal d = *this;
        d.negative_ = !is_zero() && !negative_;
        return d;
    }
    Decimal abs() const noexcept {
        Decimal d = *this;
        d.negative_ = false;
        return d;
    }

    // The whole numbers at or below / at or above the value, with scale 0. They cannot fail: a
    // value with a fraction has a whole part well below the coefficient's limit.
    Decimal floor() const noexcept;
    Decimal ceil() const noexcept;
    // Rounded half to even to `places` fractional digits (1.00005 → 1.0000, 1.00015 → 1.0002).
    // A value with no more than `places` digits is returned unchanged, without padding zeros.
    Decimal round(unsigned places) const noexcept;
    // Trailing fractional zeros dropped; a zero gets scale 0.
    Decimal normalized() const noexcept;

    // The value as an unsigned 64-bit integer. A value with a non-zero fractional part gives
    // `not_whole` (5.00 converts, 5.5 does not); a negative value or one above 2^64 - 1 gives
    // `out_of_range`.
    std::expected<std::uint64_t, DecimalError> to_uint64() const noexcept;

    friend bool operator==(const Decimal& a, const Decimal& b) noexcept;
    // Weak, not strong: equal values can have different texts.
    friend std::weak_ordering operator<=>(const Decimal& a, const Decimal& b) noexcept;

private:
    static Decimal make(bool negative, Coefficient coefficient, unsigned scale) noexcept {
        Decimal d;
        d.lo_ = static_cast<std::uint64_t>(coefficient);
        d.hi_ = static_cast<std::uint32_t>(coefficient >> 64);
        d.scale_ = static_cast<std::uint8_t>(scale);
        d.negative_ = negative && coefficient != 0;
        return d;
    }
    friend struct DecimalAccess;

    std::uint64_t lo_ = 0;
    std::uint32_t hi_ = 0;
    std::uint8_t scale_ = 0;
    bool negative_ = false;
};

// The canonical text: "0" for any zero; otherwise the value without trailing fractional zeros,
// "-" for a negative value, no leading zeros ("0" before the point when the whole part is zero),
// no "+", exponent, grouping or blank: 12.50 → "12.5", 0.050 → "0.05", -3.000 → "-3".
std::string canonical_decimal(const Decimal& value);

// Passes exactly the canonical texts: the text reads as a decimal and `canonical_decimal` of it
// gives the text back. "5", "0.5", "-12.25" pass; "+5", "05", "5.0", "5.", "-0", "0.0", "1_000",
// "5e0" and " 5" fail. Blank at either end need not be trimmed first: the reader refuses blanks,
// so such a text never passes.
bool is_canonical_decimal_text(std::string_view text);

}  // namespace quarrow::platform
