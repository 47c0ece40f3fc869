#pragma once
// Shared formulas store their text once, on the master cell; every other cell of the group gets
// the master's text with its relative A1 references moved by the cell's offset from the master.

#include <cstdint>
#include <string>
#include <string_view>

namespace quarrow::platform {

// Moves every relative part of every A1 reference in `formula` by `rows` and `columns`:
// single cells (A1, $A1, A$1), ranges (A1:B2), whole columns (A:C) and whole rows (3:5), with or
// without a sheet prefix. '$'-anchored parts stay. Text in double quotes, quoted sheet names,
// bracketed parts (structured and external references), function names (LOG10( is a function),
// and names that do not have the form of a reference are left alone. A reference moved off the
// sheet (beyond A1:XFD1048576) becomes #REF! (a range as a whole, its sheet prefix kept).
std::string shift_formula(std::string_view formula, std::int64_t rows, std::int64_t columns);

}  // namespace quarrow::platform
