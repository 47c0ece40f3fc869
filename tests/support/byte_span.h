#pragma once

#include <span>
#include <string>

namespace quarrow::testing {

// The bytes of a text, as the readers take a file.
inline std::span<const unsigned char> span_of(const std::string& s) {
    return {reinterpret_cast<const unsigned char*>(s.data()), s.size()};
}

}  // namespace quarrow::testing
