#pragma once

#include <gtest/gtest.h>

#include <string_view>

#include "platform/decimal.h"

namespace quarrow::testing {

// A decimal from a text a test knows to be sound; a text that does not read fails the test.
inline platform::Decimal dec(std::string_view text) {
    auto d = platform::Decimal::parse(text);
    if (!d) {
        ADD_FAILURE() << "cannot read " << text;
        return platform::Decimal{};
    }
    return *d;
}

}  // namespace quarrow::testing
