#include "import/hashing.h"

#include <cstdint>

namespace quarrow::import {

std::string sha256_hex(std::string_view bytes) {
    return platform::hex_lower(platform::sha256(bytes));
}

void feed_framed_part(platform::Sha256& stream, std::string_view part) {
    const std::uint64_t n = part.size();
    unsigned char prefix[8];
    for (int i = 0; i < 8; ++i) prefix[i] = static_cast<unsigned char>(n >> (56 - 8 * i));
    stream.update(prefix, sizeof prefix);
    stream.update(part);
}

std::string sha256_hex_of_parts(std::span<const std::string_view> parts) {
    platform::Sha256 stream;
    for (std::string_view part : parts) feed_framed_part(stream, part);
    return platform::hex_lower(stream.finish());
}

std::string sha256_hex_of_parts(std::initializer_list<std::string_view> parts) {
    return sha256_hex_of_parts(std::span<const std::string_view>(parts.begin(), parts.size()));
}

}  // namespace quarrow::import
