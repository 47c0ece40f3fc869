/*
 * Checks a decimal type made of a sign, a coefficient of up to 96 bits and a scale of 0 to 28,
 * from reading text through comparison and arithmetic to conversion. Most tests run a table: a
 * row's texts become values, an operation is applied, and the result is turned back into text, so
 * that sign, scale and digits are compared together. Failures become text too, which lets one
 * column hold either outcome. The random tests draw operands from generators with fixed seeds and
 * compare the type with a second implementation written on unbounded integers.
 */
#include "platform/decimal.h"

#include "platform/float_text.h"

#include <gtest/gtest.h>

#include <boost/multiprecision/cpp_int.hpp>

#include <cstring>
#include <optional>
#include <random>
#include <string>

#include "support/decimals.h"

namespace quarrow::platform {
namespace {

using Coefficient = Decimal::Coefficient;
// 2^96 - 1, the largest coefficient. It is odd, which matters to the rounding rows: a tie just
// above it goes to the even 2^96, which no longer fits.
constexpr const char* kMaxText = "79228162514264337593543950335";

using quarrow::testing::dec;

// The own text of a result, or "error: <code>" so a table can hold both.
using Kind = DecimalError::Kind;

// Gives a failure the same form as error_text(), so a plain string comparison tells a wrong value,
// a wrong error kind and an unexpected success apart.
std::string text_of(const std::expected<Decimal, DecimalError>& r) {
    if (r) return r->to_string();
    return "error: " + std::to_string(static_cast<int>(r.error().kind));
}
std::string error_text(Kind e) { return "error: " + std::to_string(static_cast<int>(e)); }

// ---------------------------------------------------------------------------------------------
// Reading

TEST(DecimalParse, AcceptedTextsKeepTheirScale) {
    // own is the text at the value's own scale. Signs on zero, leading zeros, underscores and a
    // plus sign are lost in it, but trailing zeros after the point stay: "-0.00" becomes "0.00"
    // with scale 2.
    struct Case {
        const char* text;
        const char* own;
        unsigned scale;
    };
    const Case cases[] = {
        {"1000.00", "1000.00", 2},
        {"0.96", "0.96", 2},
        {"+5", "5", 0},
        {"-12.25", "-12.25", 2},
        {"-0", "0", 0},
        {"-0.00", "0.00", 2},
        {"000123.40", "123.40", 2},
        {"1_000", "1000", 0},
        {"-1_234.5_6", "-1234.56", 2},
        {"0.0000000000000000000000000001", "0.0000000000000000000000000001", 28},
        {"79228162514264337593543950335", kMaxText, 0},
        {"-7.9228162514264337593543950335", "-7.9228162514264337593543950335", 28},
        // Scientific notation, read only when the plain form is refused.
        {"5e0", "5", 0},
        {"1.5e3", "1500", 0},
        {"1.25E+2", "125", 0},
        {"5e-3", "0.005", 3},
        {"-12e-2", "-0.12", 2},
        {"1_0e1", "100", 0},
        {"0e99999999999999999999999", "0", 0},
        {"7.9228162514264337593543950335e28", kMaxText, 0},
    };
    // The ASSERT must come before the dereferences below. It leaves the whole test, so rows after
    // a refused one are not run.
    for (const Case& c : cases) {
        auto d = Decimal::parse(c.text);
        ASSERT_TRUE(d.has_value()) << c.text;
        EXPECT_EQ(d->to_string(), c.own) << c.text;
        EXPECT_EQ(d->scale(), c.scale) << c.text;
    }
}

// Pins which kind of error a text gets. The limit on places counts written digits, zeros included,
// so "0e-29" is refused although its value is zero. A text with 28 places whose coefficient is
// 2^96 is out of range and is not shortened to 27 places to make it fit.
TEST(DecimalParse, RefusalsAreTyped) {
    struct Case {
        // A std::string and not a char pointer, so that the row holding "1" and a NUL byte keeps
        // both bytes and the parser sees the second one.
        std::string text;
        Kind error;
    };
    const Case cases[] = {
        {"", Kind::invalid_text},
        {"-", Kind::invalid_text},
        {"+", Kind::invalid_text},
        {".", Kind::invalid_text},
        {"5.", Kind::invalid_text},
        {".5", Kind::invalid_text},
        {"-.5", Kind::invalid_text},
        {"1..2", Kind::invalid_text},
        {"1.2.3", Kind::invalid_text},
        {"_1", Kind::invalid_text},
        {"1_", Kind::invalid_text},
        {"1__0", Kind::invalid_text},
        {"1_.5", Kind::invalid_text},
        {"1._5", Kind::invalid_text},
        {" 5", Kind::invalid_text},
        {"5 ", Kind::invalid_text},
        {"1 000", Kind::invalid_text},
        {"5\n", Kind::invalid_text},
        {"--5", Kind::invalid_text},
        {"+-5", Kind::invalid_text},
        {"1,5", Kind::invalid_text},
        {"0x10", Kind::invalid_text},
        {"abc", Kind::invalid_text},
        {"\xd9\xa1", Kind::invalid_text},  // ARABIC-INDIC DIGIT ONE
        {std::string("1\0", 2), Kind::invalid_text},
        {"e5", Kind::invalid_text},
        {"1e", Kind::invalid_text},
        {"1e+", Kind::invalid_text},
        {"1e5.5", Kind::invalid_text},
        {"1e1_0", Kind::invalid_text},
        {"1e5e5", Kind::invalid_text},
        {"1.5 e3", Kind::invalid_text},
        // A user's amount is never rounded.
        {"0.00000000000000000000000000001", Kind::too_many_fractional_digits},
        {"1.00000000000000000000000000000", Kind::too_many_fractional_digits},
        {"1e-29", Kind::too_many_fractional_digits},
        {"0e-29", Kind::too_many_fractional_digits},
        {"1e-99999999999999999999999", Kind::too_many_fractional_digits},
        {"79228162514264337593543950336", Kind::out_of_range},
        {"-79228162514264337593543950336", Kind::out_of_range},
        {"7.9228162514264337593543950336", Kind::out_of_range},
        {"1e29", Kind::out_of_range},
        {"8e28", Kind::out_of_range},
        {"5e99999999999999999999999", Kind::out_of_range},
    };
    for (const Case& c : cases) {
        auto d = Decimal::parse(c.text);
        // The streamed text is evaluated only when the assertion fails, which is just when d holds
        // a value to print.
        ASSERT_FALSE(d.has_value()) << c.text << " read as " << d->to_string();
        EXPECT_EQ(d.error().kind, c.error) << c.text;
    }
}

// Digit counts and exponents here go far beyond what a coefficient or a scale can hold. Leading
// zeros add nothing to the coefficient, while zeros after the point still count as places.
TEST(DecimalParse, LongTextsDoNotOverflow) {
    EXPECT_EQ(text_of(Decimal::parse(std::string(100000, '0') + "1")), "1");
    EXPECT_EQ(text_of(Decimal::parse("1" + std::string(100000, '0'))), error_text(Kind::out_of_range));
    EXPECT_EQ(text_of(Decimal::parse("0." + std::string(100000, '0'))), error_text(Kind::too_many_fractional_digits));
    // The exponent is applied before the limit on places: the digit 1 stands at place 100001, and
    // e100001 moves it to the units, leaving 1 at scale 0.
    EXPECT_EQ(text_of(Decimal::parse("0." + std::string(100000, '0') + "1e100001")), "1");
}

// ---------------------------------------------------------------------------------------------
// Texts

TEST(DecimalText, OwnAndCanonicalTexts) {
    // own keeps the scale that was written, and canonical drops trailing zeros after the point
    // only: "1320000.00" loses its fraction but not the zeros of the whole part.
    struct Case {
        const char* text;
        const char* own;
        const char* canonical;
    };
    const Case cases[] = {
        {"0.96", "0.96", "0.96"},
        {"0.00", "0.00", "0"},
        {"0", "0", "0"},
        {"1320000.00", "1320000.00", "1320000"},
        {"12.50", "12.50", "12.5"},
        {"100", "100", "100"},
        {"0.050", "0.050", "0.05"},
        {"-3.000", "-3.000", "-3"},
        {"0.000", "0.000", "0"},
        {"-0", "0", "0"},
        {"1.10", "1.10", "1.1"},
        {"-0.5", "-0.5", "-0.5"},
        {"10.01", "10.01", "10.01"},
        {"0.0000000000000000000000000010", "0.0000000000000000000000000010", "0.000000000000000000000000001"},
        {"-79228162514264337593543950335", "-79228162514264337593543950335", "-79228162514264337593543950335"},
        {"7922816251426433759.3543950335", "7922816251426433759.3543950335", "7922816251426433759.3543950335"},
    };
    for (const Case& c : cases) {
        const Decimal d = dec(c.text);
        EXPECT_EQ(d.to_string(), c.own) << c.text;
        EXPECT_EQ(canonical_decimal(d), c.canonical) << c.text;
    }
}

TEST(DecimalText, CanonicalTestPassesExactlyCanonicalTexts) {
    for (const char* text : {"5", "0.5", "-12.25", "0", "1.1", "1320000", kMaxText, "0.0000000000000000000000000001"})
        EXPECT_TRUE(is_canonical_decimal_text(text)) << text;
    // Some of these texts parse well, such as "+5" and "1.10", but are not the form
    // canonical_decimal() writes. The last one has the right form and fails because its value is
    // one past the limit.
    for (const char* text : {"+5", "05", "5.0", "5.", "-0", "0.0", "1_000", "5e0", " 5", "5 ", "1.10", "", "-", "00",
                             "-0.5e0", "79228162514264337593543950336"})
        EXPECT_FALSE(is_canonical_decimal_text(text)) << text;
}

// Picks the bit length first, 0 to 96, so that short coefficients come up as often as long ones;
// uniform 96-bit draws would nearly all be huge.
Decimal random_decimal(std::mt19937_64& rng) {
    const unsigned bits = static_cast<unsigned>(rng() % 97);
    Coefficient c = (Coefficient{rng()} << 64) | rng();
    // Keeps the top bits of the 128-bit draw: with bits = 10 the shift is 118 and leaves 0 to
    // 1023. Zero bits needs its own branch, because shifting a 128-bit value by 128 is undefined.
    c = bits == 0 ? 0 : c >> (128 - bits);
    const auto scale = static_cast<unsigned>(rng() % 29);
    // Dereferencing without a check holds because the coefficient is below 2^96 and the scale is
    // at most 28, the limits from_parts() accepts.
    return *Decimal::from_parts((rng() & 1) != 0, c, scale);
}

// The own text must bring back coefficient and scale alike. The canonical text loses trailing
// zeros, so it can only bring back an equal value in the form that normalized() gives. The fixed
// seed makes a failure repeatable.
TEST(DecimalText, RandomValuesRoundTripThroughBothTexts) {
    std::mt19937_64 rng(20240611);
    for (int i = 0; i < 20000; ++i) {
        const Decimal d = random_decimal(rng);
        auto own = Decimal::parse(d.to_string());
        ASSERT_TRUE(own.has_value()) << d.to_string();
        EXPECT_TRUE(own->same_representation(d)) << d.to_string();

        const std::string canonical = canonical_decimal(d);
        EXPECT_TRUE(is_canonical_decimal_text(canonical)) << canonical;
        auto back = Decimal::parse(canonical);
        ASSERT_TRUE(back.has_value()) << canonical;
        EXPECT_EQ(*back, d) << canonical;
        EXPECT_TRUE(back->same_representation(d.normalized())) << canonical;
    }
}

// ---------------------------------------------------------------------------------------------
// Comparison

TEST(DecimalCompare, ByValueAcrossScales) {
    // Equality looks at the value: 96 at scale 2 equals 960 at scale 3. same_representation()
    // tells these two apart, so tests that care about scale use it or compare texts.
    EXPECT_EQ(dec("0.96"), dec("0.960"));
    EXPECT_EQ(dec("600"), dec("600.00"));
    EXPECT_EQ(dec("0.00"), dec("0"));
    EXPECT_EQ(dec("-0.00"), dec("0"));
    EXPECT_EQ(dec("1"), dec("1.0000000000000000000000000000"));
    EXPECT_FALSE(dec("0.96").same_representation(dec("0.960")));
    // The two differ only in the 28th place, so a comparison that rounded either side would
    // wrongly find them equal.
    EXPECT_NE(dec("1"), dec("1.0000000000000000000000000001"));

    // Each list ascends strictly.
    const char* ascending[] = {"-79228162514264337593543950335",
                               "-7.9228162514264337593543950335",
                               "-1",
                               "-0.0000000000000000000000000001",
                               "0",
                               "0.0000000000000000000000000001",
                               "0.96",
                               "0.9600000000000000000000000001",
                               "1",
                               "7.9228162514264337593543950335",
                               "7922816251426433759354395033.5",
                               kMaxText};
    // Checking neighbours is enough, since a strict order carries over to the whole list. The last
    // pair shares one coefficient at scales 1 and 0, and bringing both to scale 1 needs more than
    // 96 bits, so the comparison has to work in a wider range than the type itself.
    for (std::size_t i = 0; i + 1 < std::size(ascending); ++i) {
        const Decimal a = dec(ascending[i]);
        const Decimal b = dec(ascending[i + 1]);
        EXPECT_TRUE(a < b) << ascending[i] << " < " << ascending[i + 1];
        EXPECT_TRUE(b > a) << ascending[i + 1] << " > " << ascending[i];
        EXPECT_FALSE(a == b);
    }
}

// ---------------------------------------------------------------------------------------------
// Arithmetic

enum class Op { add, sub, mul, div };

// Compares whole sentences, so any change of wording in message() has to be made here as well.
TEST(DecimalParse, EachRefusalHasItsSentence) {
    EXPECT_EQ(DecimalError{Kind::invalid_text}.message(), "The text is not a decimal number.");
    EXPECT_EQ(DecimalError{Kind::too_many_fractional_digits}.message(),
              "The decimal number has more than 28 digits after the decimal point.");
    EXPECT_EQ(DecimalError{Kind::out_of_range}.message(), "The decimal number is outside the supported range.");
    EXPECT_EQ(DecimalError{Kind::division_by_zero}.message(), "Division by zero.");
    EXPECT_EQ(DecimalError{Kind::not_whole}.message(), "The decimal number is not a whole number.");
}

// Lets the tables and the random test choose an operation by value. The order of a and b matters
// for subtraction and division.
std::expected<Decimal, DecimalError> apply(Op op, const Decimal& a, const Decimal& b) {
    switch (op) {
        case Op::add:
            return a.add(b);
        case Op::sub:
            return a.subtract(b);
        case Op::mul:
            return a.multiply(b);
        case Op::div:
            return a.divide(b);
    }
    // Reached only if op is none of the four enumerators. No arithmetic row expects invalid_text,
    // so it would show up as a mismatch.
    return std::unexpected(DecimalError{Kind::invalid_text});
}

struct ArithmeticCase {
    Op op;
    const char* a;
    const char* b;
    std::string expected;  // own text, or error_text(...)
};

// The rows fix the scale as well as the value. For 10 + 0.0000000000000000000000000015 the exact
// coefficient at scale 28 is 10^29 + 15, too wide; at scale 27 it is 10^28 + 1.5, a tie that goes
// to the even 10^28 + 2. Adding 0.5 to the limit is also a tie, but its even neighbour is 2^96, so
// that row overflows.
TEST(DecimalArithmetic, TableOfResults) {
    const std::string overflow = error_text(Kind::out_of_range);
    const ArithmeticCase cases[] = {
        // Exact sums keep the larger scale.
        {Op::sub, "0.96", "0", "0.96"},
        {Op::sub, "1.74", "1.74", "0.00"},
        {Op::add, "1", "0.001", "1.001"},
        {Op::add, "-5", "3", "-2"},
        {Op::add, "3", "-5", "-2"},
        {Op::sub, "-5", "-5.00", "0.00"},
        {Op::sub, "3", "5", "-2"},
        {Op::add, "1", "0.0000000000000000000000000001", "1.0000000000000000000000000001"},
        {Op::add, "0.0000000000000000000000000001", "-1", "-0.9999999999999999999999999999"},
        // Sums that cannot be held are rounded half to even, or fail.
        {Op::add, "10", "0.0000000000000000000000000001", "10.000000000000000000000000000"},
        {Op::add, "10", "0.0000000000000000000000000005", "10.000000000000000000000000000"},
        {Op::add, "10", "0.0000000000000000000000000015", "10.000000000000000000000000002"},
        {Op::add, "79228162514264337593543950334", "0.5", "79228162514264337593543950334"},
        {Op::add, kMaxText, "0.4", kMaxText},
        {Op::add, kMaxText, "0.5", overflow},
        {Op::add, kMaxText, "1", overflow},
        {Op::sub, "-79228162514264337593543950335", "1", overflow},
        {Op::sub, kMaxText, "0.5", "79228162514264337593543950334"},

        // Products: exact at the sum of the scales when it fits.
        {Op::mul, "1.5", "2", "3.0"},
        {Op::mul, "0.1", "0.1", "0.01"},
        {Op::mul, "-2", "3", "-6"},
        {Op::mul, "-2", "-3.5", "7.0"},
        {Op::mul, "0", "-5", "0"},
        {Op::mul, "0.00", "1.5", "0.000"},
        {Op::mul, kMaxText, "1", kMaxText},
        {Op::mul, kMaxText, "1.0", kMaxText},
        {Op::mul, kMaxText, "2", overflow},
        {Op::mul, kMaxText, "-1.1", overflow},
        {Op::mul, kMaxText, "0.5", "39614081257132168796771975168"},
        {Op::mul, "758620.68965517241379310344828", "251", "190413793.10344827586206896552"},
        {Op::mul, "0.0000000000000000000000000001", "0.0000000000000000000000000001", "0.0000000000000000000000000000"},
        {Op::mul, "0.0000000000000000000000000005", "0.1", "0.0000000000000000000000000000"},
        {Op::mul, "0.0000000000000000000000000015", "0.1", "0.0000000000000000000000000002"},
        {Op::mul, "-0.0000000000000000000000000001", "0.1", "0.0000000000000000000000000000"},
        {Op::mul, "1.2345678901234567890123456789", "1.2345678901234567890123456789", "1.5241578753238836750495351563"},

        // Quotients.
        {Op::div, "1320000", "1.74", "758620.68965517241379310344828"},
        {Op::div, "5.48", "3", "1.8266666666666666666666666667"},
        {Op::div, "1", "3", "0.3333333333333333333333333333"},
        {Op::div, "2", "3", "0.6666666666666666666666666667"},
        {Op::div, "190793640.82", "758620.68965517241379310344828", "251.50070835363636363636363636"},
        {Op::div, "1000000", "0.48", "2083333.3333333333333333333333"},
        {Op::div, "50000000", "2083333.3333333333333333333333", "24.000000000000000000000000000"},
        {Op::div, "1000000", "1.39", "719424.46043165467625899280576"},
        {Op::div, "1320000", "0.96", "1375000"},
        {Op::div, "59774372.57", "1375000", "43.47227096"},
        {Op::div, "1.92", "2", "0.96"},
        {Op::div, "2.78", "2", "1.39"},
        {Op::div, "1", "4", "0.25"},
        {Op::div, "3.74", "4", "0.935"},
        {Op::div, "2.78", "4", "0.695"},
        {Op::div, "100.00", "1", "100.00"},
        {Op::div, "1.0", "8", "0.125"},
        {Op::div, "10", "0.001", "10000"},
        {Op::div, "-7", "2", "-3.5"},
        {Op::div, "7", "-2", "-3.5"},
        {Op::div, "-7", "-2", "3.5"},
        {Op::div, "0", "5.5", "0"},
        {Op::div, "0.00", "-3", "0"},
        {Op::div, "1", "0.0000000000000000000000000001", "10000000000000000000000000000"},
        {Op::div, kMaxText, "1", kMaxText},
        {Op::div, kMaxText, "0.1", overflow},
        {Op::div, kMaxText, "0.5", overflow},
        {Op::div, "1", "0.0000000000000000000000000013", "769230769230769230769230769.23"},
        {Op::div, "1", "0", error_text(Kind::division_by_zero)},
        {Op::div, "0", "0.00", error_text(Kind::division_by_zero)},
        // Ties at the last place go to the even neighbour.
        {Op::div, "0.0000000000000000000000000001", "2", "0.0000000000000000000000000000"},
        {Op::div, "0.0000000000000000000000000003", "2", "0.0000000000000000000000000002"},
        {Op::div, "0.0000000000000000000000000005", "2", "0.0000000000000000000000000002"},
        // The quotient's 28th place rounds up past the limit: one place fewer.
        {Op::div, "55.459713759985036315480765235", "7", "7.922816251426433759354395034"},
    };
    for (const ArithmeticCase& c : cases) {
        const Decimal a = dec(c.a);
        const Decimal b = dec(c.b);
        // The operator sign is picked by the numeric value of op, so the string must stay in the
        // order of the Op enumerators.
        EXPECT_EQ(text_of(apply(c.op, a, b)), c.expected) << c.a << " " << "+-*/"[static_cast<int>(c.op)] << " " << c.b;
    }
}

TEST(DecimalArithmetic, CeilingActsOnTheRoundedQuotient) {
    // The monetary-unit case: an interval that is itself a rounded quotient. Exact rational
    // arithmetic would give 24 + a tiny excess and a ceiling of 25; the type gives 24.
    auto interval = dec("1000000").divide(dec("0.48"));
    ASSERT_TRUE(interval.has_value());
    auto size = dec("50000000").divide(*interval);
    ASSERT_TRUE(size.has_value());
    // The interval has 22 places and falls short of the true value by a third of its last unit,
    // which puts the exact quotient about 3.8e-28 above 24. With 28 places the coefficient would
    // be too wide, and at 27 places the excess is under half a unit and disappears. The zeros stay
    // because the division was not exact.
    EXPECT_EQ(size->to_string(), "24.000000000000000000000000000");
    EXPECT_EQ(size->ceil().to_string(), "24");

    auto credit = dec("1320000").divide(dec("1.74"));
    ASSERT_TRUE(credit.has_value());
    auto quotient = dec("190793640.82").divide(*credit);
    ASSERT_TRUE(quotient.has_value());
    EXPECT_EQ(quotient->ceil().to_string(), "252");
    // Comparing the result with a plain number passes only when it holds a value, so an error here
    // fails the test without a separate check.
    EXPECT_EQ(quotient->ceil().to_uint64(), 252u);
}

TEST(DecimalArithmetic, FloorAndCeil) {
    struct Case {
        const char* value;
        const char* floor;
        const char* ceil;
    };
    const Case cases[] = {
        {"251.50070835363636363636363636", "251", "252"},
        {"24.000000000000000000000000000", "24", "24"},
        {"5.00", "5", "5"},
        {"-1.5", "-2", "-1"},
        {"-0.5", "-1", "0"},
        {"0.0000000000000000000000000001", "0", "1"},
        {"-0.0000000000000000000000000001", "-1", "0"},
        {"0.00", "0", "0"},
        {"7.9228162514264337593543950335", "7", "8"},
        {kMaxText, kMaxText, kMaxText},
        {"7922816251426433759354395033.5", "7922816251426433759354395033", "7922816251426433759354395034"},
    };
    for (const Case& c : cases) {
        const Decimal d = dec(c.value);
        EXPECT_EQ(d.floor().to_string(), c.floor) << c.value;
        EXPECT_EQ(d.ceil().to_string(), c.ceil) << c.value;
    }
}

// Ties look at the last kept digit: 1.00005 at 4 places is 10000.5 units and goes to 10000, while
// 1.00015 is 10001.5 units and goes to 10002. A value with fewer places than asked for is left
// alone, so 1.5 is not padded to 1.5000.
TEST(DecimalArithmetic, RoundToPlacesHalfToEven) {
    struct Case {
        const char* value;
        unsigned places;
        const char* rounded;
    };
    const Case cases[] = {
        {"1.00005", 4, "1.0000"},
        {"1.00015", 4, "1.0002"},
        {"-1.00015", 4, "-1.0002"},
        {"1.000151", 4, "1.0002"},
        {"1.000149", 4, "1.0001"},
        {"2.5", 0, "2"},
        {"3.5", 0, "4"},
        {"-2.5", 0, "-2"},
        {"-0.004", 2, "0.00"},
        {"1.5", 4, "1.5"},
        {"758620.68965517241379310344828", 2, "758620.69"},
        {"0.9999999999999999999999999999", 27, "1.000000000000000000000000000"},
        {"7.9228162514264337593543950335", 0, "8"},
    };
    for (const Case& c : cases) EXPECT_EQ(dec(c.value).round(c.places).to_string(), c.rounded) << c.value;
    // round() leaves the zeros it produced, here "1.0000"; dropping them is left to the canonical
    // text.
    EXPECT_EQ(canonical_decimal(dec("1.00005").round(4)), "1");
}

TEST(DecimalArithmetic, WholeValueToUint64) {
    // Whole means whole by value, so a scale above 0 does no harm when the places are zeros: 5.00
    // converts, while 1.5 is refused as not_whole.
    EXPECT_EQ(dec("5.00").to_uint64(), 5u);
    EXPECT_EQ(dec("0").to_uint64(), 0u);
    EXPECT_EQ(dec("-0.0").to_uint64(), 0u);
    EXPECT_EQ(dec("18446744073709551615").to_uint64(), 18446744073709551615u);
    // 2^64, one past the largest result. The decimal type holds it easily, so the refusal must
    // come from the conversion.
    EXPECT_EQ(dec("18446744073709551616").to_uint64().error().kind, Kind::out_of_range);
    EXPECT_EQ(dec(kMaxText).to_uint64().error().kind, Kind::out_of_range);
    EXPECT_EQ(dec("-1").to_uint64().error().kind, Kind::out_of_range);
    EXPECT_EQ(dec("1.5").to_uint64().error().kind, Kind::not_whole);
    EXPECT_EQ(dec("0.0000000000000000000000000001").to_uint64().error().kind, Kind::not_whole);
    EXPECT_TRUE(Decimal::from_uint64(18446744073709551615u) == dec("18446744073709551615.000"));
    // The magnitude of INT64_MIN is 2^63, which int64_t cannot hold, so negating it in the signed
    // type would overflow.
    EXPECT_EQ(Decimal::from_int64(INT64_MIN).to_string(), "-9223372036854775808");
}

TEST(DecimalArithmetic, SignAndScaleHelpers) {
    EXPECT_EQ(dec("-0.50").abs().to_string(), "0.50");
    EXPECT_EQ(dec("0.50").negated().to_string(), "-0.50");
    EXPECT_EQ(dec("0.00").negated().to_string(), "0.00");
    // Zero has no negative form: negating it must leave the sign clear, or the texts would show
    // "-0.00".
    EXPECT_FALSE(dec("0.00").negated().is_negative());
    EXPECT_EQ(dec("12.3400").normalized().to_string(), "12.34");
    EXPECT_EQ(dec("-0.000").normalized().scale(), 0u);
    EXPECT_EQ(dec("1200").normalized().to_string(), "1200");
    // One past each limit, 2^96 for the coefficient and 29 for the scale, is refused and not
    // adjusted.
    EXPECT_FALSE(Decimal::from_parts(false, Decimal::max_coefficient + 1, 0).has_value());
    EXPECT_FALSE(Decimal::from_parts(false, 1, 29).has_value());
}

// ---------------------------------------------------------------------------------------------
// Against a big-integer model of the rounding rule, over random operands of every size.

using Big = boost::multiprecision::cpp_int;

// Moves the coefficient over in two 64-bit halves; the second cast keeps just the low half. 2^64 +
// 5 splits into 1 and 5, and is rebuilt as (1 << 64) + 5.
Big big_of(Coefficient c) {
    Big b = static_cast<std::uint64_t>(c >> 64);
    b <<= 64;
    b += static_cast<std::uint64_t>(c);
    return b;
}
Big pow10_big(unsigned k) {
    Big p = 1;
    for (unsigned i = 0; i < k; ++i) p *= 10;
    return p;
}
// The limit as a big integer, so the model can test a rounded coefficient that may be far too wide
// for Coefficient.
const Big kMaxBig = big_of(Decimal::max_coefficient);

// Must write exactly what to_string() writes, because the two are compared as strings.
std::string model_text(bool negative, const Big& c, unsigned scale) {
    std::string d = c.str();
    // Pads so that at least one digit stands before the point: 5 at scale 3 becomes "0005" and
    // then "0.005". Zero at scale 2 becomes "0.00".
    if (d.size() <= scale) d.insert(0, scale + 1 - d.size(), '0');
    if (scale > 0) d.insert(d.size() - scale, ".");
    return (negative && c != 0 ? "-" : "") + d;
}

// num / den > 0 rounded half to even.
Big round_half_even(const Big& num, const Big& den) {
    Big q = num / den;
    const Big twice = (num - q * den) * 2;
    // Doubling the remainder finds a tie without fractions. For 5/2, q is 2 and twice the
    // remainder equals den; 2 is even and stays. For 7/2, q is 3 in the same situation and goes up
    // to 4.
    if (twice > den || (twice == den && (q & 1) != 0)) ++q;
    return q;
}

// The magnitude num / den at the largest scale from `start` down whose rounded coefficient fits.
std::optional<std::string> model_fit(const Big& num, const Big& den, unsigned start, bool negative) {
    // Each try rounds the exact fraction afresh and not the previous result, so no value is
    // rounded twice. The counter is signed because the loop ends by going below zero, where an
    // unsigned one would wrap round.
    for (int s = static_cast<int>(start); s >= 0; --s) {
        const Big q = round_half_even(num * pow10_big(static_cast<unsigned>(s)), den);
        if (q <= kMaxBig) return model_text(negative, q, static_cast<unsigned>(s));
    }
    // Even with no places left the number is too wide; the caller reads this as out of range.
    return std::nullopt;
}

// Computes the expected text from the exact fraction. The divisor must not be zero, because the
// division branch has no result for it; callers skip that case.
std::optional<std::string> model(Op op, const Decimal& a, const Decimal& b) {
    const Big ca = big_of(a.coefficient());
    const Big cb = big_of(b.coefficient());
    const unsigned sa = a.scale();
    const unsigned sb = b.scale();
    switch (op) {
        case Op::add:
        case Op::sub: {
            // Both operands are brought to the larger scale: 1 + 0.001 becomes 1000 + 1 over 10^3.
            // The first try in model_fit() is therefore exact, and places are lost only if the sum
            // is too wide.
            const unsigned s = std::max(sa, sb);
            const Big x = (a.is_negative() ? -ca : ca) * pow10_big(s - sa);
            Big y = (b.is_negative() ? -cb : cb) * pow10_big(s - sb);
            if (op == Op::sub) y = -y;
            const Big sum = x + y;
            return model_fit(abs(sum), pow10_big(s), s, sum < 0);
        }
        case Op::mul:
            // The exact product has sa + sb places, up to 56, but a result holds at most 28, so
            // the search starts at the smaller of the two.
            return model_fit(ca * cb, pow10_big(sa + sb), std::min(28u, sa + sb), a.is_negative() != b.is_negative());
        case Op::div: {
            // A zero dividend gives plain "0" whatever the scales and signs, unlike a product,
            // which keeps its places.
            if (ca == 0) return std::string("0");
            const bool negative = a.is_negative() != b.is_negative();
            // (ca / 10^sa) / (cb / 10^sb), rearranged so that numerator and denominator are both
            // integers.
            const Big num = ca * pow10_big(sb);
            const Big den = cb * pow10_big(sa);
            const unsigned preferred = sa > sb ? sa - sb : 0;
            // Looks for the smallest scale, from the preferred one up, at which the quotient is
            // exact. For 1.0 / 8 the fraction is 10/80 and the preferred scale is 1; scales 1 and
            // 2 leave a remainder, and scale 3 gives 125, so "0.125".
            for (unsigned s = preferred; s <= 28; ++s) {
                const Big scaled = num * pow10_big(s);
                if (scaled % den == 0) {
                    const Big q = scaled / den;
                    if (q <= kMaxBig) return model_text(negative, q, s);
                    // If the first exact quotient is too wide, larger scales only multiply it by
                    // ten, so the search stops and the rounding below decides.
                    break;
                }
            }
            return model_fit(num, den, 28, negative);
        }
    }
    return std::nullopt;
}

// Operands of every size, with the awkward ones (the limit, one, powers of ten) mixed in.
Decimal model_operand(std::mt19937_64& rng) {
    // On average one draw in eight is the limit and one in eight a power of ten, since random
    // coefficients would hardly ever hit these edges. The largest power, 10^28, is still below
    // 2^96, so from_parts() accepts it.
    switch (rng() % 8) {
        case 0:
            return *Decimal::from_parts((rng() & 1) != 0, Decimal::max_coefficient, static_cast<unsigned>(rng() % 29));
        case 1: {
            Coefficient p = 1;
            for (auto k = rng() % 29; k > 0; --k) p *= 10;
            return *Decimal::from_parts((rng() & 1) != 0, p, static_cast<unsigned>(rng() % 29));
        }
        default:
            return random_decimal(rng);
    }
}

// Comparing texts checks value, sign and scale at once, and mapping the model's empty result to
// out_of_range requires both sides to overflow on the same operands.
TEST(DecimalArithmetic, AgreesWithBigIntegerModel) {
    std::mt19937_64 rng(7);
    for (Op op : {Op::add, Op::sub, Op::mul, Op::div}) {
        for (int i = 0; i < 20000; ++i) {
            const Decimal a = model_operand(rng);
            const Decimal b = model_operand(rng);
            // The model would divide by zero here; the tables cover that error instead.
            if (op == Op::div && b.is_zero()) continue;
            const auto got = apply(op, a, b);
            const auto want = model(op, a, b);
            const std::string expected = want ? *want : error_text(Kind::out_of_range);
            ASSERT_EQ(text_of(got), expected)
                << a.to_string() << " " << "+-*/"[static_cast<int>(op)] << " " << b.to_string();
        }
    }
}

TEST(DecimalArithmetic, OrderingAgreesWithBigIntegerModel) {
    std::mt19937_64 rng(11);
    for (int i = 0; i < 20000; ++i) {
        const Decimal a = model_operand(rng);
        const Decimal b = model_operand(rng);
        // Multiplying by 10^(28 - scale) puts both numbers at scale 28, where comparing integers
        // is comparing values: 0.96 and 0.960 both become 96 * 10^26.
        const Big x =
            (a.is_negative() ? -big_of(a.coefficient()) : big_of(a.coefficient())) * pow10_big(28 - a.scale());
        const Big y =
            (b.is_negative() ? -big_of(b.coefficient()) : big_of(b.coefficient())) * pow10_big(28 - b.scale());
        ASSERT_EQ(a < b, x < y) << a.to_string() << " " << b.to_string();
        ASSERT_EQ(a == b, x == y) << a.to_string() << " " << b.to_string();
    }
}

// ---------------------------------------------------------------------------------------------
// Reading the shortest text of a double

TEST(DecimalFromFloatText, KeepsTwentyEightPlacesRoundingOnTheFirstDroppedDigit) {
    // Rounding here differs from the arithmetic: a first dropped digit of 5 or more goes away from
    // zero, with no rule for ties, so half a unit in the 28th place becomes a whole unit and not
    // zero. If the rounded coefficient is too wide, a place fewer is kept and the original digits
    // are rounded again. The syntax is narrower than that of parse(): no plus sign, underscore or
    // exponent.
    struct Case {
        std::string text;
        std::string result;  // own text or error
    };
    const std::string overflow = error_text(Kind::out_of_range);
    const Case cases[] = {
        {shortest_positional(5.551115123125783e-17), "0.0000000000000000555111512313"},
        {"0.0000000000000000555111512312578270211815834045", "0.0000000000000000555111512313"},
        {"0.0000000000000000555111512312478270211815834045", "0.0000000000000000555111512312"},
        {shortest_positional(1e-30), "0.0000000000000000000000000000"},
        {shortest_positional(1e21), "1000000000000000000000"},
        {shortest_positional(1e30), overflow},
        {shortest_positional(100.0), "100"},
        {shortest_positional(1234.5), "1234.5"},
        {shortest_positional(0.30000000000000004), "0.30000000000000004"},
        {shortest_positional(-42.0), "-42"},
        {"-0", "0"},
        {"-0.00000000000000000000000000001", "0.0000000000000000000000000000"},
        {"-0.00000000000000000000000000005", "-0.0000000000000000000000000001"},
        // Beyond the coefficient's 96 bits fewer places are kept, rounded the same way.
        {"9.99999999999999999999999999999", "10.000000000000000000000000000"},
        {"7.92281625142643375935439503355", "7.922816251426433759354395034"},
        {"7.92281625142643375935439503354", "7.9228162514264337593543950335"},
        {"79228162514264337593543950335.4", kMaxText},
        {"79228162514264337593543950335.5", overflow},
        {"79228162514264337593543950336", overflow},
        {"", error_text(Kind::invalid_text)},
        {"-", error_text(Kind::invalid_text)},
        {"+1", error_text(Kind::invalid_text)},
        {"1.", error_text(Kind::invalid_text)},
        {".5", error_text(Kind::invalid_text)},
        {"1e5", error_text(Kind::invalid_text)},
        {"1_0", error_text(Kind::invalid_text)},
        {" 1", error_text(Kind::invalid_text)},
        {"1.2.3", error_text(Kind::invalid_text)},
        {"--1", error_text(Kind::invalid_text)},
    };
    for (const Case& c : cases) EXPECT_EQ(text_of(Decimal::from_float_text(c.text)), c.result) << c.text;
    EXPECT_EQ(canonical_decimal(*Decimal::from_float_text(shortest_positional(1e-30))), "0");
    EXPECT_EQ(canonical_decimal(*Decimal::from_float_text("-0")), "0");
}

TEST(DecimalFromFloatText, EveryDoubleBelowTheLimitIsHeld) {
    std::mt19937_64 rng(3);
    for (int i = 0; i < 20000; ++i) {
        // Random bit patterns of finite doubles, magnitudes up to about 2^95.
        std::uint64_t bits = rng();
        const std::uint64_t exponent = (bits >> 52) & 0x7ff;
        // Leaves out infinities and NaNs, whose exponent field is 0x7ff, and magnitudes of 2^96 or
        // more, which could not be held. The field is biased by 1023, so 1023 + 95 still admits
        // values just below 2^96.
        if (exponent == 0x7ff || exponent > 1023 + 95) continue;
        double x;
        // Copying the bytes reads the bit pattern as a double without breaking the aliasing rules,
        // as a pointer cast would.
        std::memcpy(&x, &bits, sizeof x);
        const std::string text = shortest_positional(x);
        auto d = Decimal::from_float_text(text);
        ASSERT_TRUE(d.has_value()) << text;
        // At scale 28 digits may have been cut, and parse() would refuse the longer text. Below
        // that the shortest text of a double has at most 17 significant digits, so the width of
        // the coefficient does not force places away either, and both readers must agree exactly.
        if (d->scale() < 28) {
            // Nothing was dropped: the value is the text's value exactly.
            auto exact = Decimal::parse(text);
            ASSERT_TRUE(exact.has_value()) << text;
            EXPECT_TRUE(d->same_representation(*exact)) << text;
        }
    }
}

}  // namespace
}  // namespace quarrow::platform
