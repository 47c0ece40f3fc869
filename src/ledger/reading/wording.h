#pragma once
// Small pieces of the reading's sentences, said alike wherever a question or a refusal counts.

#include <cstdint>
#include <string>
#include <string_view>

namespace quarrow::ledger::reading {

// "1 row", "3 rows".
inline std::string counted(std::uint64_t n, std::string_view one, std::string_view many) {
    return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

// A finding quoted inside a sentence of its own.
inline std::string without_full_stop(std::string text) {
    if (!text.empty() && text.back() == '.') text.pop_back();
    return text;
}

}  // namespace quarrow::ledger::reading
