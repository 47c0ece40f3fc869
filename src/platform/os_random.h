#pragma once
#include <cstdint>
#include <span>

namespace quarrow::platform {

// Fills `out` from the operating system's cryptographic random source. Returns false only when
// no such source can be read at all; the bytes are then not to be used.
bool fill_os_random(std::span<std::uint8_t> out);

}  // namespace quarrow::platform
