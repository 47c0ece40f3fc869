#include "platform/float_text.h"

#include <gtest/gtest.h>

#include <cmath>

namespace quarrow::platform {
namespace {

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

}  // namespace
}  // namespace quarrow::platform
