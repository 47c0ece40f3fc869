#include "platform/decimal_sum.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/decimals.h"

namespace quarrow::platform {
namespace {

constexpr const char* kMax = "79228162514264337593543950335";  // 2^96 - 1
constexpr const char* kTiny = "0.0000000000000000000000000001";

using quarrow::testing::dec;

DecimalSum sum_of(const std::vector<std::string>& texts) {
    DecimalSum s;
    for (const std::string& t : texts) s.add(dec(t));
    return s;
}

// The canonical text of value(), or "out of range" so one table holds both.
std::string value_text(const DecimalSum& s) {
    auto v = s.value();
    if (!v) return v.error().kind == DecimalError::Kind::out_of_range ? "out of range" : "other error";
    return canonical_decimal(*v);
}

TEST(DecimalSum, ExactTotalsAndTheirFitInTheDecimalType) {
    struct Case {
        const char* name;
        std::vector<std::string> amounts;
        const char* text;   // canonical_text()
        const char* value;  // canonical text of value(), or "out of range"
        int sign;
    };
    const Case cases[] = {
        {"nothing added", {}, "0", "0", 0},
        {"mixed scales", {"100.00", "0.5"}, "100.5", "100.5", 1},
        {"trailing zeros of the largest scale dropped", {"12.50", "0.50"}, "13", "13", 1},
        {"negative total", {"-12.25", "2.25"}, "-10", "-10", -1},
        {"small negative fraction", {"0.001", "-0.002"}, "-0.001", "-0.001", -1},
        {"cancels to zero at scale 2", {"1.10", "-1.1"}, "0", "0", 0},
        {"negative zero", {"-0.00"}, "0", "0", 0},
        {"scientific notation read", {"1.5e3", "0.25"}, "1500.25", "1500.25", 1},
        {"largest coefficient alone", {kMax}, kMax, kMax, 1},
        {"twice the largest coefficient", {kMax, kMax}, "158456325028528675187087900670", "out of range", 1},
        {"one past the largest, negative",
         {std::string("-") + kMax, "-1"},
         "-79228162514264337593543950336",
         "out of range",
         -1},
        // The exact total needs 28 places beside 28 whole digits: refused, never rounded to 10^27.
        {"whole and tiny parts too wide together",
         {"1000000000000000000000000000", kTiny},
         "1000000000000000000000000000.0000000000000000000000000001",
         "out of range",
         1},
        {"largest at scale 0 and at scale 28",
         {kMax, "7.9228162514264337593543950335"},
         "79228162514264337593543950342.9228162514264337593543950335",
         "out of range",
         1},
        // Wider than 96 bits on the way (at scale 1, or at twice the limit) but not at the end.
        {"fits once trailing zeros are dropped", {kMax, "0.5", "-0.5"}, kMax, kMax, 1},
        {"back in range after passing it", {kMax, kMax, std::string("-") + kMax}, kMax, kMax, 1},
        // Past 128 bits at scale 28, so held in the wide total, and back in range at the end.
        {"back in range after the wide total", {kMax, kTiny, std::string("-") + kTiny}, kMax, kMax, 1},
        {"wide and negative",
         {std::string("-") + kMax, std::string("-") + kTiny},
         "-79228162514264337593543950335.0000000000000000000000000001",
         "out of range",
         -1},
        {"tiny amounts", {kTiny, kTiny, kTiny}, "0.0000000000000000000000000003", "0.0000000000000000000000000003", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DecimalSum s = sum_of(c.amounts);
        EXPECT_EQ(s.canonical_text(), c.text);
        EXPECT_EQ(value_text(s), c.value);
        EXPECT_EQ(s.sign(), c.sign);
        EXPECT_EQ(s.is_zero(), c.sign == 0);
    }
}

TEST(DecimalSum, ValueDropsTrailingZerosAndKeepsTheSign) {
    auto v = sum_of({"-5.50", "0.00"}).value();
    ASSERT_TRUE(v.has_value());
    EXPECT_TRUE(v->same_representation(dec("-5.5")));

    auto zero = sum_of({"1.10", "-1.10"}).value();
    ASSERT_TRUE(zero.has_value());
    EXPECT_TRUE(zero->same_representation(Decimal{}));
    EXPECT_FALSE(zero->is_negative());
}

// The exact value keeps the scale exact addition gives, the largest among the amounts (zeros
// included), and drops trailing zeros only as far as the coefficient must to fit 96 bits.
TEST(DecimalSum, ExactValueKeepsTheScaleOfTheSum) {
    struct Case {
        std::vector<std::string> amounts;
        const char* own_text;  // or "out of range"
    };
    const std::string zeros28 = "0.0000000000000000000000000000";
    const Case cases[] = {
        {{"0.4", "0.6"}, "1.0"},
        {{"0.40", "0.60"}, "1.00"},
        {{"100", "0.25"}, "100.25"},
        {{"1", "2"}, "3"},
        {{"5", "0.00"}, "5.00"},
        {{"1.10", "-1.10"}, "0.00"},
        {{"-5.50", "0.00"}, "-5.50"},
        {{}, "0"},
        {{kMax, "0.0"}, kMax},    // at scale 1 the coefficient is too wide: the zero goes
        {{kMax, zeros28}, kMax},  // the same through the wide total
        {{"7922816251426433759354395033.5", "0.50"}, "7922816251426433759354395034"},
        {{kMax, "1"}, "out of range"},
    };
    for (const Case& c : cases) {
        const DecimalSum s = sum_of(c.amounts);
        auto v = s.exact_value();
        EXPECT_EQ(v ? v->to_string() : "out of range", c.own_text) << ::testing::PrintToString(c.amounts);
        // The value is the normalised one's.
        if (v) {
            EXPECT_EQ(canonical_decimal(*v), value_text(s));
        }
    }
}

TEST(DecimalSum, SubtractNegateAndAddAnotherSum) {
    DecimalSum a = sum_of({"1.5", "2"});
    a.subtract(dec("0.75"));
    EXPECT_EQ(a.canonical_text(), "2.75");

    // The other sum at a larger scale, at a smaller one, and beyond 96 bits.
    const DecimalSum finer = sum_of({"-0.0025"});
    a.add(finer);
    EXPECT_EQ(a.canonical_text(), "2.7475");
    DecimalSum coarse = sum_of({"10"});
    coarse.add(a);
    EXPECT_EQ(coarse.canonical_text(), "12.7475");

    DecimalSum big = sum_of({kMax});
    big.add(sum_of({kMax, "0.01"}));
    EXPECT_EQ(big.canonical_text(), "158456325028528675187087900670.01");
    EXPECT_FALSE(big.value().has_value());
    EXPECT_EQ(big.negated().canonical_text(), "-158456325028528675187087900670.01");
    EXPECT_EQ(big.negated().sign(), -1);
    big.add(big.negated());
    EXPECT_TRUE(big.is_zero());
    EXPECT_EQ(big.canonical_text(), "0");

    // A sum added to itself doubles.
    DecimalSum self = sum_of({"0.125"});
    self.add(self);
    EXPECT_EQ(self.canonical_text(), "0.25");

    DecimalSum empty;
    empty.add(DecimalSum{});
    EXPECT_EQ(empty.canonical_text(), "0");
    EXPECT_TRUE(empty.is_zero());
}

}  // namespace
}  // namespace quarrow::platform
