/*
 * Computes with signed decimals held as a 96-bit coefficient and a power-of-ten scale, and
 * converts them from and to text. Operations work on the coefficients in 128-bit arithmetic where
 * the intermediate surely fits, and go over to the 256-bit Wide where it may not; fit then brings
 * such an exact magnitude back into range with a single rounding. divide and from_float_text round
 * on their own, since they produce digits step by step. make checks no range, so code calling it
 * must already have bounded the coefficient and the scale. Failures are returned as DecimalError
 * values.
 */
#include "platform/decimal.h"

#include <algorithm>
#include <array>
#include <bit>
#include <type_traits>

namespace quarrow::platform {

using u128 = Decimal::Coefficient;

// Eight bytes of lo_, four of hi_ and one each for scale_ and negative_ leave two bytes of
// padding; fields needing more than that break the assertion.
static_assert(std::is_trivially_copyable_v<Decimal> && sizeof(Decimal) == 16);

// Lets the helpers below build values through the private constructor.
struct DecimalAccess {
    static Decimal make(bool negative, u128 coefficient, unsigned scale) noexcept {
        return Decimal::make(negative, coefficient, scale);
    }
};

namespace {

constexpr u128 kMax = Decimal::max_coefficient;
constexpr unsigned kMaxScale = Decimal::max_scale;

// Holds 10^0 to 10^38. 10^38 is the last power of ten below 2^128, so one more entry would wrap,
// and an index into the table must not exceed 38.
constexpr std::array<u128, 39> make_pow10() {
    std::array<u128, 39> p{};
    p[0] = 1;
    for (std::size_t i = 1; i < p.size(); ++i) p[i] = p[i - 1] * 10;
    return p;
}
constexpr std::array<u128, 39> kPow10 = make_pow10();

// The coefficient must be at most kMax and the scale at most 28. Decimal::make keeps just 32 bits
// of the upper half, so 2^96 would be stored as 0. A negative zero may be passed in: the sign is
// cleared there.
Decimal make(bool negative, u128 coefficient, unsigned scale) noexcept {
    return DecimalAccess::make(negative, coefficient, scale);
}

std::unexpected<DecimalError> fail(DecimalError::Kind kind) noexcept { return std::unexpected(DecimalError{kind}); }

// Zero has width 0, and 93 has width 7. For two values, the width of their bitwise or is the
// larger of the two widths, which is how divide uses it.
unsigned bit_width(u128 v) noexcept {
    const auto hi = static_cast<std::uint64_t>(v >> 64);
    return hi != 0 ? 64 + static_cast<unsigned>(std::bit_width(hi))
                   : static_cast<unsigned>(std::bit_width(static_cast<std::uint64_t>(v)));
}

// The largest k with m × 10^k < 2^127 for every m below 2^width: 10^k < 2^(127 - width).
// 0.30102 is just under log10(2), so the floor never overshoots.
unsigned digits_of_headroom(unsigned width) noexcept { return width >= 127 ? 0 : (127 - width) * 30102 / 100000; }

// The library's 128-bit division is several times slower than the processor's 64-bit one, and
// most amounts fit 64 bits.
inline void divmod(u128 n, u128 d, u128& q, u128& r) noexcept {
    // Both operands must have an empty upper half. The divisor must not be zero on either path; n
    // and d are copies, so q or r may refer to the variables passed for them.
    if (((n | d) >> 64) == 0) {
        const auto n64 = static_cast<std::uint64_t>(n);
        const auto d64 = static_cast<std::uint64_t>(d);
        q = n64 / d64;
        r = n64 % d64;
    } else {
        q = n / d;
        r = n - q * d;
    }
}

// Half to even, given the first dropped digit, whether anything non-zero follows it, and whether
// the kept coefficient is odd.
bool rounds_up(unsigned digit, bool sticky, bool odd) noexcept { return digit > 5 || (digit == 5 && (sticky || odd)); }

// Drops trailing zeros while the scale stays above `floor_scale`.
void strip_zeros(u128& c, unsigned& scale, unsigned floor_scale) noexcept {
    // Zero is divisible by ten without end, so its scale is set directly.
    if (c == 0) {
        scale = floor_scale;
        return;
    }
    // Divides in 128 bits just until the value fits 64, then the cheaper loop below takes over. If
    // the upper half is still set afterwards, this loop ended at a non-zero digit or at
    // floor_scale, and c is already final.
    while (scale > floor_scale && (c >> 64) != 0 && c % 10 == 0) {
        c /= 10;
        --scale;
    }
    auto small = static_cast<std::uint64_t>(c);
    if ((c >> 64) == 0) {
        while (scale > floor_scale && small % 10 == 0) {
            small /= 10;
            --scale;
        }
        c = small;
    }
}

// A 256-bit unsigned integer, for the intermediates that do not fit 128 bits: a coefficient
// aligned to a scale 28 places higher, or the product of two coefficients.
struct Wide {
    std::array<std::uint64_t, 4> limb{};  // least significant first

    static Wide from(u128 v) noexcept {
        Wide w;
        w.limb[0] = static_cast<std::uint64_t>(v);
        w.limb[1] = static_cast<std::uint64_t>(v >> 64);
        return w;
    }
    // Schoolbook multiplication on 64-bit limbs, one row for each limb of a. The sum t cannot
    // overflow: (2^64 - 1)^2 + 2 × (2^64 - 1) is exactly 2^128 - 1.
    static Wide product(u128 a, u128 b) noexcept {
        const std::uint64_t x[2] = {static_cast<std::uint64_t>(a), static_cast<std::uint64_t>(a >> 64)};
        const std::uint64_t y[2] = {static_cast<std::uint64_t>(b), static_cast<std::uint64_t>(b >> 64)};
        Wide w;
        for (int i = 0; i < 2; ++i) {
            u128 carry = 0;
            for (int j = 0; j < 2; ++j) {
                const u128 t = u128{x[i]} * y[j] + w.limb[i + j] + carry;
                w.limb[i + j] = static_cast<std::uint64_t>(t);
                carry = t >> 64;
            }
            // No earlier row has written this limb, so the carry is stored, not added.
            w.limb[i + 2] = static_cast<std::uint64_t>(carry);
        }
        return w;
    }

    // 96 bits are the lowest limb and the lower half of the next one.
    bool fits96() const noexcept { return limb[3] == 0 && limb[2] == 0 && (limb[1] >> 32) == 0; }
    u128 low128() const noexcept { return (u128{limb[1]} << 64) | limb[0]; }
    unsigned bit_width() const noexcept {
        for (int i = 3; i >= 0; --i)
            if (limb[i] != 0) return 64 * static_cast<unsigned>(i) + static_cast<unsigned>(std::bit_width(limb[i]));
        return 0;
    }

    // A carry out of the top limb is dropped. The callers stay far below that: a 96-bit
    // coefficient times 10^28 is less than 2^190.
    void mul_small(std::uint64_t m) noexcept {
        u128 carry = 0;
        for (auto& l : limb) {
            const u128 t = u128{l} * m + carry;
            l = static_cast<std::uint64_t>(t);
            carry = t >> 64;
        }
    }
    void mul_pow10(unsigned k) noexcept {
        // 10^19 is the largest power of ten that fits a 64-bit limb, so a larger k goes in several
        // multiplications: 28 becomes 10^19 and then 10^9.
        while (k > 19) {
            mul_small(static_cast<std::uint64_t>(kPow10[19]));
            k -= 19;
        }
        mul_small(static_cast<std::uint64_t>(kPow10[k]));
    }
    // Divides in place and returns the remainder.
    std::uint64_t divmod_small(std::uint64_t d) noexcept {
        u128 rem = 0;
        // Long division from the top limb down. rem stays below d, so each partial quotient fits
        // 64 bits. d must not be zero.
        for (int i = 3; i >= 0; --i) {
            const u128 cur = (rem << 64) | limb[static_cast<std::size_t>(i)];
            limb[static_cast<std::size_t>(i)] = static_cast<std::uint64_t>(cur / d);
            rem = cur % d;
        }
        return static_cast<std::uint64_t>(rem);
    }

    void add(const Wide& o) noexcept {
        u128 carry = 0;
        for (std::size_t i = 0; i < 4; ++i) {
            const u128 t = u128{limb[i]} + o.limb[i] + carry;
            limb[i] = static_cast<std::uint64_t>(t);
            carry = t >> 64;
        }
    }
    // Requires *this >= o.
    void sub(const Wide& o) noexcept {
        std::uint64_t borrow = 0;
        for (std::size_t i = 0; i < 4; ++i) {
            const std::uint64_t a = limb[i];
            const std::uint64_t t = a - o.limb[i] - borrow;
            // Borrows from the next limb when a is smaller, and also when the limbs are equal but
            // a borrow came in, because a - o - 1 then wraps.
            borrow = (a < o.limb[i] || (a == o.limb[i] && borrow)) ? 1 : 0;
            limb[i] = t;
        }
    }
    friend std::strong_ordering operator<=>(const Wide& a, const Wide& b) noexcept {
        // The most significant limb that differs decides, so the order must run downwards.
        for (int i = 3; i >= 0; --i) {
            const auto k = static_cast<std::size_t>(i);
            if (a.limb[k] != b.limb[k]) return a.limb[k] <=> b.limb[k];
        }
        return std::strong_ordering::equal;
    }
};

// The exact magnitude `mag` at `scale` (possibly above 28) brought into the type: kept as it is
// when it fits, otherwise rounded half to even at the largest scale <= 28 whose coefficient fits.
std::expected<Decimal, DecimalError> fit(const Wide& mag, unsigned scale, bool negative) noexcept {
    // A scale above 28 forces at least this many digits out, even when the magnitude itself would
    // fit.
    unsigned drop = scale > kMaxScale ? scale - kMaxScale : 0;
    if (drop == 0 && mag.fits96()) return make(negative, mag.low128(), scale);
    // mag >= 2^(bits-1): fewer than floor((bits - 97) log10 2) dropped digits leave more than 96 bits.
    const unsigned bits = mag.bit_width();
    // A starting point that skips hopeless tries. The square of the largest coefficient at scale
    // 56 has 192 bits, giving 95 × 30102 / 100000 = 28; dropping 28 digits still leaves about 6.28
    // × 10^29, so the loop goes on to 29 and the result has scale 27.
    if (bits > 97) drop = std::max(drop, (bits - 97) * 30102 / 100000);
    for (;; ++drop) {
        // Only fractional digits may be dropped. Needing more than there are means the whole part
        // does not fit.
        if (drop > scale) return fail(DecimalError::Kind::out_of_range);
        if (drop == 0) {
            if (mag.fits96()) return make(negative, mag.low128(), scale);
            continue;
        }
        // Each try starts again from the exact magnitude. Rounding an already rounded value could
        // turn a number just below a half into a tie.
        Wide q = mag;
        bool sticky = false;
        // Removes all but the last of the dropped digits, in chunks of at most 19, and remembers
        // whether any was non-zero. With two digits dropped, 12250 leaves 122 and digit 5 with
        // nothing after it, so it stays at 122; 12251 sets sticky and becomes 123.
        for (unsigned k = drop - 1; k > 0;) {
            const unsigned c = std::min(k, 19u);
            sticky |= q.divmod_small(static_cast<std::uint64_t>(kPow10[c])) != 0;
            k -= c;
        }
        const auto digit = static_cast<unsigned>(q.divmod_small(10));
        if (!q.fits96()) continue;
        u128 c = q.low128();
        if (rounds_up(digit, sticky, (c & 1) != 0)) ++c;
        // Rounding up the limit gives 2^96, which needs one more digit dropped.
        if (c > kMax) continue;
        return make(negative, c, scale - drop);
    }
}

// a ± b where the signs are already resolved: the exact result at the larger scale when it fits.
std::expected<Decimal, DecimalError> add_signed(u128 ca, unsigned sa, bool na, u128 cb, unsigned sb, bool nb) noexcept {
    // Aligns both coefficients to the larger scale, then adds or subtracts magnitudes: 1.5 + 0.25
    // becomes 150 + 25 at scale 2.
    const unsigned scale = std::max(sa, sb);
    const unsigned shift = sa > sb ? sa - sb : sb - sa;
    if (shift <= 9) {
        // Both aligned magnitudes stay below 2^126.
        if (sa < sb)
            ca *= kPow10[shift];
        else if (sb < sa)
            cb *= kPow10[shift];
        if (na == nb) {
            const u128 sum = ca + cb;
            if (sum <= kMax) return make(na, sum, scale);
            return fit(Wide::from(sum), scale, na);
        }
        // With opposite signs the smaller magnitude is taken from the larger, whose sign the
        // result gets: 0.25 + (-1.50) gives 150 - 25, so -1.25. Equal magnitudes give a zero, and
        // make clears its sign.
        if (ca >= cb) {
            const u128 diff = ca - cb;
            return diff <= kMax ? make(na, diff, scale) : fit(Wide::from(diff), scale, na);
        }
        const u128 diff = cb - ca;
        return diff <= kMax ? make(nb, diff, scale) : fit(Wide::from(diff), scale, nb);
    }
    // A shift of 10 to 28 places can exceed 128 bits, so the alignment is done in Wide.
    Wide a = Wide::from(ca);
    Wide b = Wide::from(cb);
    if (sa < sb)
        a.mul_pow10(shift);
    else
        b.mul_pow10(shift);
    if (na == nb) {
        a.add(b);
        return fit(a, scale, na);
    }
    if (a >= b) {
        a.sub(b);
        return fit(a, scale, na);
    }
    b.sub(a);
    return fit(b, scale, nb);
}

// Writes the digits backwards from the end of the buffer; a 128-bit value has at most 39. Dividing
// by 10^19 first leaves most of the work to 64-bit arithmetic.
void append_digits(std::string& out, u128 v) {
    char buf[40];
    char* p = buf + sizeof buf;
    const auto p19 = static_cast<std::uint64_t>(kPow10[19]);
    while ((v >> 64) != 0) {
        auto chunk = static_cast<std::uint64_t>(v % p19);
        v /= p19;
        // Writes all 19 digits, zeros included, because higher digits still follow in front. 2^64
        // gives the chunk 8446744073709551616 and leaves 1 for the last loop.
        for (int i = 0; i < 19; ++i) {
            *--p = static_cast<char>('0' + chunk % 10);
            chunk /= 10;
        }
    }
    auto rest = static_cast<std::uint64_t>(v);
    // The body runs at least once, so zero is written as "0".
    do {
        *--p = static_cast<char>('0' + rest % 10);
        rest /= 10;
    } while (rest != 0);
    out.append(p, buf + sizeof buf);
}

bool is_digit(char c) noexcept { return c >= '0' && c <= '9'; }

// The plain form's digits: the coefficient (tracked only up to its limit), the number of
// fractional digits, and the sign.
struct Mantissa {
    // Holds the number just while overflow is false. After that it keeps the first value that
    // passed the limit.
    u128 coefficient = 0;
    // Counted on after an overflow too, so that the callers can still tell too many fractional
    // digits from a number that is too large.
    std::size_t fraction_digits = 0;
    bool overflow = false;
    bool negative = false;
};

// Accepts the text only when every character is used up. On false, m may be partly filled and must
// not be used.
bool read_plain(std::string_view t, Mantissa& m) noexcept {
    std::size_t i = 0;
    if (i < t.size() && (t[i] == '-' || t[i] == '+')) {
        m.negative = t[i] == '-';
        ++i;
    }
    bool in_fraction = false;
    bool prev_digit = false;
    bool any_digit = false;
    for (; i < t.size(); ++i) {
        const char ch = t[i];
        if (is_digit(ch)) {
            // Stopping at the first value above kMax keeps the multiplication from wrapping:
            // before it the coefficient is at most 2^96 - 1, so the result stays below 2^100,
            // however long the text.
            if (!m.overflow) {
                m.coefficient = m.coefficient * 10 + static_cast<unsigned>(ch - '0');
                m.overflow = m.coefficient > kMax;
            }
            if (in_fraction) ++m.fraction_digits;
            prev_digit = any_digit = true;
        } else if (ch == '_' || ch == '.') {
            // Both separators stand between two digits.
            if (!prev_digit || i + 1 >= t.size() || !is_digit(t[i + 1])) return false;
            if (ch == '.') {
                if (in_fraction) return false;
                in_fraction = true;
            }
            prev_digit = false;
        } else {
            return false;
        }
    }
    return any_digit;
}

// Moves the exponent into the scale: "1.5e3" has coefficient 15 and one fractional digit, so the
// scale is 1 - 3 = -2 and the result is 15 × 10^2 at scale 0.
std::expected<Decimal, DecimalError> read_scientific(std::string_view text) noexcept {
    const std::size_t e = text.find_first_of("eE");
    if (e == std::string_view::npos) return fail(DecimalError::Kind::invalid_text);
    Mantissa m;
    if (!read_plain(text.substr(0, e), m)) return fail(DecimalError::Kind::invalid_text);
    std::string_view x = text.substr(e + 1);
    bool exp_negative = false;
    if (!x.empty() && (x[0] == '-' || x[0] == '+')) {
        exp_negative = x[0] == '-';
        x.remove_prefix(1);
    }
    if (x.empty()) return fail(DecimalError::Kind::invalid_text);
    // Saturates: any exponent beyond this is far outside every representable value.
    constexpr std::int64_t kHuge = 1'000'000'000'000'000;
    std::int64_t exponent = 0;
    for (char ch : x) {
        if (!is_digit(ch)) return fail(DecimalError::Kind::invalid_text);
        // Digits past the saturation point are still checked but no longer added, so "1e" followed
        // by any number of digits cannot overflow.
        if (exponent < kHuge) exponent = exponent * 10 + (ch - '0');
    }
    exponent = std::min(exponent, kHuge);
    const auto fraction = static_cast<std::int64_t>(std::min<std::size_t>(m.fraction_digits, kHuge));
    const std::int64_t scale = exp_negative ? fraction + exponent : fraction - exponent;
    // Tested before the overflow flag, so a text with both faults reports its fractional digits,
    // as in parse.
    if (scale > static_cast<std::int64_t>(kMaxScale)) return fail(DecimalError::Kind::too_many_fractional_digits);
    if (m.overflow) return fail(DecimalError::Kind::out_of_range);
    if (scale >= 0) return make(m.negative, m.coefficient, static_cast<unsigned>(scale));
    // Must come before the range check, which would refuse "0e999" although its value is zero.
    if (m.coefficient == 0) return Decimal{};
    // 10^29 already exceeds the limit for any coefficient of at least 1.
    if (scale < -29 || m.coefficient > kMax / kPow10[static_cast<std::size_t>(-scale)])
        return fail(DecimalError::Kind::out_of_range);
    // Scale 0 is the lowest there is, so a negative scale is multiplied out into the coefficient.
    return make(m.negative, m.coefficient * kPow10[static_cast<std::size_t>(-scale)], 0);
}

}  // namespace

std::string DecimalError::message() const {
    switch (kind) {
        case Kind::invalid_text:
            return "The text is not a decimal number.";
        case Kind::too_many_fractional_digits:
            return "The decimal number has more than 28 digits after the decimal point.";
        case Kind::out_of_range:
            return "The decimal number is outside the supported range.";
        case Kind::division_by_zero:
            return "Division by zero.";
        case Kind::not_whole:
            return "The decimal number is not a whole number.";
    }
    // Reached only by a value that is none of the named kinds.
    return "Unknown decimal error.";
}

std::expected<Decimal, DecimalError> Decimal::from_parts(bool negative, Coefficient coefficient,
                                                         unsigned scale) noexcept {
    if (coefficient > kMax || scale > kMaxScale) return fail(DecimalError::Kind::out_of_range);
    return make(negative, coefficient, scale);
}

std::expected<Decimal, DecimalError> Decimal::parse(std::string_view text) {
    Mantissa m;
    // The plain form is tried first; read_scientific starts afresh with its own Mantissa and
    // reports invalid_text when there is no exponent either.
    if (!read_plain(text, m)) return read_scientific(text);
    if (m.fraction_digits > kMaxScale) return fail(DecimalError::Kind::too_many_fractional_digits);
    if (m.overflow) return fail(DecimalError::Kind::out_of_range);
    return make(m.negative, m.coefficient, static_cast<unsigned>(m.fraction_digits));
}

// Checks the whole shape first, then makes a second pass over the digits found. A "+", a "_" or an
// exponent is refused here.
std::expected<Decimal, DecimalError> Decimal::from_float_text(std::string_view text) {
    std::size_t i = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (negative) ++i;
    const std::size_t int_begin = i;
    while (i < text.size() && is_digit(text[i])) ++i;
    const std::size_t int_end = i;
    if (int_end == int_begin) return fail(DecimalError::Kind::invalid_text);
    // Without a point the fraction is empty, and the loop over it does not run.
    std::size_t frac_begin = text.size();
    if (i < text.size()) {
        if (text[i] != '.') return fail(DecimalError::Kind::invalid_text);
        frac_begin = ++i;
        while (i < text.size() && is_digit(text[i])) ++i;
        if (i == frac_begin || i != text.size()) return fail(DecimalError::Kind::invalid_text);
    }

    u128 c = 0;
    for (std::size_t k = int_begin; k < int_end; ++k) {
        c = c * 10 + static_cast<unsigned>(text[k] - '0');
        // Whole digits cannot be dropped, so passing the limit fails at once; this also keeps c
        // from wrapping on long texts.
        if (c > kMax) return fail(DecimalError::Kind::out_of_range);
    }
    unsigned scale = 0;
    unsigned dropped = 0;  // the first digit that could not be kept
    for (std::size_t k = frac_begin; k < text.size(); ++k) {
        const auto d = static_cast<unsigned>(text[k] - '0');
        // The test c > (kMax - d) / 10 says that c × 10 + d would exceed kMax, without computing
        // that value.
        if (scale == kMaxScale || c > (kMax - d) / 10) {
            dropped = d;
            break;
        }
        c = c * 10 + d;
        ++scale;
    }
    if (dropped >= 5) {
        if (c < kMax) {
            ++c;
        } else {
            // The limit ends in 5: one digit fewer, and that digit rounds up.
            if (scale == 0) return fail(DecimalError::Kind::out_of_range);
            c = kMax / 10 + 1;
            --scale;
        }
    }
    return make(negative, c, scale);
}

std::string Decimal::to_string() const {
    std::string d;
    append_digits(d, coefficient());
    std::string out;
    // The 3 covers a sign and "0.".
    out.reserve(d.size() + scale_ + 3);
    if (negative_) out.push_back('-');
    if (scale_ == 0) {
        out += d;
    } else if (d.size() <= scale_) {
        // No digit is left for the whole part, so zeros pad the fraction to the full scale:
        // coefficient 5 at scale 2 gives "0." + "0" + "5".
        out += "0.";
        out.append(scale_ - d.size(), '0');
        out += d;
    } else {
        const std::size_t whole = d.size() - scale_;
        out.append(d, 0, whole);
        out.push_back('.');
        out.append(d, whole);
    }
    return out;
}

std::expected<Decimal, DecimalError> Decimal::add(const Decimal& other) const noexcept {
    return add_signed(coefficient(), scale_, negative_, other.coefficient(), other.scale_, other.negative_);
}

std::expected<Decimal, DecimalError> Decimal::subtract(const Decimal& other) const noexcept {
    // Adds the other value with its sign flipped; a zero keeps its positive sign.
    return add_signed(coefficient(), scale_, negative_, other.coefficient(), other.scale_,
                      !other.negative_ && !other.is_zero());
}

std::expected<Decimal, DecimalError> Decimal::multiply(const Decimal& other) const noexcept {
    const bool negative = negative_ != other.negative_;
    const unsigned scale = scale_ + other.scale_;
    // The product of two 64-bit values fits 128 bits exactly. Its scale can still reach 56, which
    // fit reduces. Trailing zeros stay: 1.50 × 2.0 is 3.000.
    if (hi_ == 0 && other.hi_ == 0) {
        const u128 p = u128{lo_} * other.lo_;
        if (scale <= kMaxScale && p <= kMax) return make(negative, p, scale);
        return fit(Wide::from(p), scale, negative);
    }
    return fit(Wide::product(coefficient(), other.coefficient()), scale, negative);
}

// Long division in blocks of digits: a first integer quotient, then further digits from the
// remainder until it is zero, scale 28 is reached or the coefficient is full. 3.74 ÷ 4 starts as
// 93 remainder 2 at scale 2; four more digits give 935000 at scale 6, stripped to 0.935.
std::expected<Decimal, DecimalError> Decimal::divide(const Decimal& divisor) const noexcept {
    if (divisor.is_zero()) return fail(DecimalError::Kind::division_by_zero);
    if (is_zero()) return Decimal{};
    const bool negative = negative_ != divisor.negative_;
    const u128 d = divisor.coefficient();
    u128 q, r;
    divmod(coefficient(), d, q, r);
    // q and r describe the quotient at scale s: q = floor(value × 10^s), r the remainder over d.
    int s = static_cast<int>(scale_) - static_cast<int>(divisor.scale_);

    // Up to scale 0 when the divisor has more fractional digits; overflowing here means the whole
    // part does not fit. Each step takes as many digits as 128 bits allow (q and r stay below 2^96).
    while (s < 0) {
        // Sized by the larger of q and r, since both are multiplied by 10^c. Neither has more than
        // 96 bits, so c is at least 9 or all that is left, and the loop advances.
        const unsigned c = std::min(digits_of_headroom(bit_width(q | r)), static_cast<unsigned>(-s));
        u128 tq, tr;
        divmod(r * kPow10[c], d, tq, tr);
        q = q * kPow10[c] + tq;
        r = tr;
        // Checked in every round because the next headroom calculation relies on q staying within
        // 96 bits.
        if (q > kMax) return fail(DecimalError::Kind::out_of_range);
        s += static_cast<int>(c);
    }
    const auto preferred = static_cast<unsigned>(s);
    auto scale = preferred;

    // Exact quotients mostly need only a few more places (a mean of factors, a half): a short
    // first step spares stripping many zeros from a long one.
    unsigned step_limit = 4;
    while (r != 0 && scale < kMaxScale) {
        const unsigned c = std::min({digits_of_headroom(bit_width(q | r)), kMaxScale - scale, step_limit});
        step_limit = kMaxScale;
        u128 tq, rr;
        divmod(r * kPow10[c], d, tq, rr);
        const u128 qq = q * kPow10[c] + tq;
        if (qq > kMax) {
            // Too many digits for 96 bits: keep as many as fit, rounding on the ones dropped.
            const unsigned top = scale + c;
            for (unsigned drop = 1;; ++drop) {
                // A whole part at the limit whose fraction rounds it up ends here, with no
                // fractional digit left to drop.
                if (drop > top) return fail(DecimalError::Kind::out_of_range);
                // Taken from qq again for each drop, so the result is rounded once.
                u128 kept = qq / kPow10[drop];
                if (kept > kMax) continue;
                const u128 rem = qq - kept * kPow10[drop];
                const u128 half = 5 * kPow10[drop - 1];
                // rr holds what lies beyond the digits of qq. A remainder of exactly half with rr
                // non-zero is really above half, so it rounds up whatever the parity.
                if (rem > half || (rem == half && (rr != 0 || (kept & 1) != 0))) ++kept;
                if (kept > kMax) continue;
                unsigned kept_scale = top - drop;
                // Nothing dropped but zeros: exact, so written at its own smallest scale.
                if (rem == 0 && rr == 0) strip_zeros(kept, kept_scale, preferred);
                return make(negative, kept, kept_scale);
            }
        }
        q = qq;
        r = rr;
        scale += c;
    }

    if (r == 0) {
        // Stops at the preferred scale, so 1.00 ÷ 2 is 0.50 and not 0.5.
        strip_zeros(q, scale, preferred);
        return make(negative, q, scale);
    }
    // Scale 28 with digits left over: compare the remainder with half the divisor.
    const u128 twice = r * 2;
    if (twice > d || (twice == d && (q & 1) != 0)) ++q;
    if (q > kMax) {
        // q was the limit, which ends in 5: one digit fewer, and that digit rounds up.
        q = kMax / 10 + 1;
        --scale;
    }
    return make(negative, q, scale);
}

Decimal Decimal::floor() const noexcept {
    const u128 p = kPow10[scale_];
    u128 q = coefficient() / p;
    // Cutting the fraction off moves towards zero, so a negative value with a fraction needs one
    // more in magnitude: -1.5 gives 1, then 2, so -2.
    if (negative_ && q * p != coefficient()) ++q;
    return make(negative_, q, 0);
}

Decimal Decimal::ceil() const noexcept {
    const u128 p = kPow10[scale_];
    u128 q = coefficient() / p;
    // The mirror of floor: 1.5 becomes 2, while -0.5 is cut to 0 and make clears the sign.
    if (!negative_ && q * p != coefficient()) ++q;
    return make(negative_, q, 0);
}

Decimal Decimal::round(unsigned places) const noexcept {
    // Also ensures that drop is at least 1, which the index drop - 1 below needs.
    if (places >= scale_) return *this;
    const unsigned drop = scale_ - places;
    const u128 c = coefficient();
    u128 q = c / kPow10[drop];
    const u128 rem = c - q * kPow10[drop];
    const u128 half = 5 * kPow10[drop - 1];
    // Works on the magnitude, so both signs round alike: 2.5 gives 2 and -2.5 gives -2.
    if (rem > half || (rem == half && (q & 1) != 0)) ++q;
    return make(negative_, q, places);
}

Decimal Decimal::normalized() const noexcept {
    u128 c = coefficient();
    unsigned scale = scale_;
    strip_zeros(c, scale, 0);
    return make(negative_, c, scale);
}

std::expected<std::uint64_t, DecimalError> Decimal::to_uint64() const noexcept {
    const u128 p = kPow10[scale_];
    const u128 q = coefficient() / p;
    // The fraction is tested before sign and size, so -1.5 reports not_whole and -1 reports
    // out_of_range.
    if (q * p != coefficient()) return fail(DecimalError::Kind::not_whole);
    if (negative_ || (q >> 64) != 0) return fail(DecimalError::Kind::out_of_range);
    return static_cast<std::uint64_t>(q);
}

namespace {

// Aligns to the larger scale as add_signed does, with the same limit of 9 places for 128-bit
// arithmetic, so nothing is rounded: 1.5 against 1.25 compares 150 with 125.
std::weak_ordering compare_magnitude(u128 ca, unsigned sa, u128 cb, unsigned sb) noexcept {
    if (sa == sb) return ca <=> cb;
    const unsigned shift = sa > sb ? sa - sb : sb - sa;
    if (shift <= 9) {
        if (sa < sb)
            ca *= kPow10[shift];
        else
            cb *= kPow10[shift];
        return ca <=> cb;
    }
    Wide a = Wide::from(ca);
    Wide b = Wide::from(cb);
    if (sa < sb)
        a.mul_pow10(shift);
    else
        b.mul_pow10(shift);
    return a <=> b;
}

}  // namespace

bool operator==(const Decimal& a, const Decimal& b) noexcept {
    // At one scale, equal values have equal fields. Different scales need the aligned comparison,
    // where 0.96 and 0.960 both become 960.
    if (a.scale_ == b.scale_) return a.lo_ == b.lo_ && a.hi_ == b.hi_ && a.negative_ == b.negative_;
    return (a <=> b) == 0;
}

std::weak_ordering operator<=>(const Decimal& a, const Decimal& b) noexcept {
    // A zero is never negative, so differing signs settle it.
    if (a.negative_ != b.negative_) return a.negative_ ? std::weak_ordering::less : std::weak_ordering::greater;
    const std::weak_ordering m = compare_magnitude(a.coefficient(), a.scale_, b.coefficient(), b.scale_);
    // Comparing 0 with m reverses the order, as the negative value with the larger magnitude is
    // the smaller: -2 against -1 gives greater for the magnitudes and less for the values.
    return a.negative_ ? 0 <=> m : m;
}

std::string canonical_decimal(const Decimal& value) { return value.normalized().to_string(); }

bool is_canonical_decimal_text(std::string_view text) {
    const auto value = Decimal::parse(text);
    // The text is compared with its own canonical form, so this follows changes in parse,
    // normalized and to_string by itself. "5.0" reads well but comes back as "5" and fails.
    return value.has_value() && canonical_decimal(*value) == text;
}

}  // namespace quarrow::platform
