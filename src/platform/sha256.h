#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

struct evp_md_ctx_st;

namespace quarrow::platform {

using Sha256Digest = std::array<std::uint8_t, 32>;

// An incremental SHA-256 stream over OpenSSL's EVP interface (which uses the CPU's SHA
// instructions where there are any). Writers and generators feed it directly, so a fingerprint
// over a huge record never materialises the record's text.
class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;
    Sha256(Sha256&& other) noexcept;
    Sha256& operator=(Sha256&& other) noexcept;

    void update(const void* data, std::size_t size);
    void update(std::string_view bytes) { update(bytes.data(), bytes.size()); }
    // Finishes the digest; the stream starts afresh afterwards.
    Sha256Digest finish();

private:
    evp_md_ctx_st* ctx_;
};

Sha256Digest sha256(std::string_view bytes);

// 64 lowercase hexadecimal digits, high nibble first.
std::string hex_lower(std::span<const std::uint8_t> bytes);

}  // namespace quarrow::platform
