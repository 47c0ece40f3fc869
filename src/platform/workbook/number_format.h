#pragma once
// Whether a numeric cell is a date-time serial is decided by its number format alone. One
// classifier serves every workbook kind, so the same cell reads the same from .xlsx and .xls.

#include <cstdint>
#include <string_view>

namespace quarrow::platform {

// The built-in formats that show a date, a time or a duration: 14-22, 27-36, 45-47, 50-58
// (27-36 and 50-58 are the East Asian date formats).
bool is_date_time_format_id(std::uint32_t id);

// A format code shows a date, time or duration when, after leaving out quoted text, the character
// after a backslash, '_' or '*', and every bracketed section except the elapsed-time [h], [m], [s]
// (any repetition of one letter), what remains holds any of d, m, y, h, s in either case. "General"
// and the scientific E+ / E- are never dates. An elapsed-time section alone makes a duration.
bool is_date_time_format_code(std::string_view code);

// A format code whose section for negative numbers (its second, of two or more) shows no sign: no
// minus and no parenthesis in it, as written, quoted or escaped ("#,##0.00;#,##0.00",
// "0.00;[Red]0.00"). A negative value under it is shown as its magnitude; the sheet's reader sees no
// sign. A date or time format never hides one, nor a built-in format ("builtin:<id>").
bool hides_negative_sign(std::string_view code);

}  // namespace quarrow::platform
