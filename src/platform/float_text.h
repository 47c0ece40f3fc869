#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace quarrow::platform {

// The fewest significant decimal digits that read back as the same double, written positionally
// without exponent ("100", "0.1", 1e21 as "1" and 21 zeros, "-0" for negative zero).
// The value must be finite.
std::string shortest_positional(double value);

// The same text with ".0" appended when it has no fractional part, as the JSON readers' messages
// write a floating-point number ("1.0", "18446744073709552000.0").
std::string shortest_positional_float(double value);

// Reads a whole text as a double, locale-free, in the forms std::from_chars takes ("-1.5",
// ".5", "2E-3", "inf", "nan"; no '+' sign, no white space). A value beyond the double range reads
// as infinite and one below it as zero, each with its sign, as spreadsheet programs read them.
// None when the text is no number.
std::optional<double> read_float_text(std::string_view text);

}  // namespace quarrow::platform
