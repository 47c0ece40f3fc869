#pragma once
#include <string>

namespace quarrow::platform {

// The fewest significant decimal digits that read back as the same double, written positionally
// without exponent ("100", "0.1", 1e21 as "1" and 21 zeros, "-0" for negative zero).
// The value must be finite.
std::string shortest_positional(double value);

// The same text with ".0" appended when it has no fractional part, as the JSON readers' messages
// write a floating-point number ("1.0", "18446744073709552000.0").
std::string shortest_positional_float(double value);

}  // namespace quarrow::platform
