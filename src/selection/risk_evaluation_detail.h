#pragma once
// A step of the evaluation that the tests reach directly.

#include <cstdint>

namespace quarrow::selection {

// Adds a match's points to a unit's score; false (the total left unspecified) on overflow.
bool add_score(std::uint64_t& total, std::uint32_t points);

}  // namespace quarrow::selection
