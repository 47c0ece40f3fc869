/*
 * Checks the text forms of doubles in both directions: printing as positional decimals without an
 * exponent, and reading a whole text back. The tests walk tables of cases. Printed forms are
 * compared as exact text, while read values are compared by presence, value and sign.
 */
#include "platform/float_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace quarrow::platform {
namespace {

// The digits are the fewest that still name the same double, padded with zeros to the units place.
// 2^64 needs 17 digits, 18446744073709552, and three zeros.
TEST(ShortestPositional, FewestDigitsWithoutExponent) {
    struct Case {
        double value;
        const char* text;
    };
    const Case cases[] = {
        {100.0, "100"},
        {1234.5, "1234.5"},
        {0.1, "0.1"},
        {0.30000000000000004, "0.30000000000000004"},
        {1e21, "1000000000000000000000"},
        {1e23, "100000000000000000000000"},
        {5.551115123125783e-17, "0.00000000000000005551115123125783"},
        {-42.0, "-42"},
        {-0.0, "-0"},
        {0.0, "0"},
        {18446744073709551616.0, "18446744073709552000"},
    };
    for (const Case& c : cases) EXPECT_EQ(shortest_positional(c.value), c.text) << c.text;
}

TEST(ShortestPositional, FloatFormAddsPointZeroToWholeValues) {
    EXPECT_EQ(shortest_positional_float(1.0), "1.0");
    EXPECT_EQ(shortest_positional_float(1.5), "1.5");
    EXPECT_EQ(shortest_positional_float(18446744073709551616.0), "18446744073709552000.0");
}

TEST(ReadFloatText, ReadsWholeTextsAndSettlesValuesBeyondTheDoubleRange) {
    // Four hundred zeros outweigh the exponents set against them: 1e400 with e-5 is still 1e395,
    // above the largest double, and 1e-401 with e50 is 1e-351, below the smallest.
    const std::string zeros(400, '0');
    const double inf = HUGE_VAL;
    struct Case {
        std::string text;
        std::optional<double> value;
    };
    const Case cases[] = {
        {"1234.5", 1234.5},
        {"-0.1", -0.1},
        {".5", 0.5},
        {"2E-3", 0.002},
        {"1e999", inf},
        {"-1e999", -inf},
        {"1e-999", 0.0},
        // Out of range without an exponent, or with one that points the other way.
        {"0." + zeros + "1", 0.0},
        {"-0." + zeros + "1", -0.0},
        {"1" + zeros, inf},
        {"-1" + zeros + ".5", -inf},
        {"1" + zeros + "e-5", inf},
        {"0." + zeros + "1e50", 0.0},
        {"0.001e-400", 0.0},
        {"1e+999", inf},
        {"-1E+999", -inf},
        {"1e+5", 100000.0},
        {"12,5", std::nullopt},
        {"+1", std::nullopt},
        {" 1", std::nullopt},
        {"1 ", std::nullopt},
        {"", std::nullopt},
        {"e5", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto got = read_float_text(c.text);
        ASSERT_EQ(got.has_value(), c.value.has_value()) << c.text.substr(0, 40);
        // Both sides are empty here, so there is no value to compare.
        if (!got) continue;
        EXPECT_EQ(*got, *c.value) << c.text.substr(0, 40);
        // -0.0 equals 0.0 under ==, so only the sign bit tells them apart.
        EXPECT_EQ(std::signbit(*got), std::signbit(*c.value)) << c.text.substr(0, 40);
    }
    // NaN is unequal to itself, so it cannot sit in the table.
    EXPECT_TRUE(std::isnan(*read_float_text("nan")));
}

}  // namespace
}  // namespace quarrow::platform
