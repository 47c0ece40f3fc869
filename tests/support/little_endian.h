#pragma once
// Little-endian integers in a byte string, as the binary formats the readers take store them (ZIP,
// the compound file, BIFF8 records): one helper for every writer of test bytes.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>

namespace quarrow::testing {

inline void put8(std::string& out, std::uint32_t v) { out.push_back(static_cast<char>(v & 0xFF)); }
inline void put16(std::string& out, std::uint32_t v) {
    put8(out, v);
    put8(out, v >> 8);
}
inline void put32(std::string& out, std::uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}
inline void put64(std::string& out, std::uint64_t v) {
    put32(out, static_cast<std::uint32_t>(v));
    put32(out, static_cast<std::uint32_t>(v >> 32));
}
inline void put_double(std::string& out, double v) { put64(out, std::bit_cast<std::uint64_t>(v)); }

// Overwrite bytes already written, at `at`.
inline void set16(std::string& out, std::size_t at, std::uint32_t v) {
    out[at] = static_cast<char>(v & 0xFF);
    out[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}
inline void set32(std::string& out, std::size_t at, std::uint32_t v) {
    set16(out, at, v & 0xFFFF);
    set16(out, at + 2, v >> 16);
}

}  // namespace quarrow::testing
