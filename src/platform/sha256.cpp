#include "platform/sha256.h"

#include <openssl/evp.h>

#include <cstdlib>
#include <utility>

namespace quarrow::platform {

namespace {
// The algorithm fetched once: a fetch on every initialisation takes the library's locks and costs
// more than hashing a short text, which identities of millions of rows would pay each time.
const EVP_MD* sha256_algorithm() {
    static EVP_MD* const md = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    return md;
}

void init_or_die(EVP_MD_CTX* ctx) {
    // SHA-256 initialisation only fails when the library itself is broken or out of memory; a
    // wrong digest would be worse than stopping.
    const EVP_MD* md = sha256_algorithm();
    if (ctx == nullptr || md == nullptr || EVP_DigestInit_ex(ctx, md, nullptr) != 1) std::abort();
}
}  // namespace

Sha256::Sha256() : ctx_(EVP_MD_CTX_new()) { init_or_die(ctx_); }

Sha256::~Sha256() {
    if (ctx_ != nullptr) EVP_MD_CTX_free(ctx_);
}

Sha256::Sha256(Sha256&& other) noexcept : ctx_(std::exchange(other.ctx_, nullptr)) {}

Sha256& Sha256::operator=(Sha256&& other) noexcept {
    std::swap(ctx_, other.ctx_);
    return *this;
}

void Sha256::update(const void* data, std::size_t size) {
    if (size != 0 && EVP_DigestUpdate(ctx_, data, size) != 1) std::abort();
}

Sha256Digest Sha256::finish() {
    Sha256Digest digest{};
    unsigned int len = 0;
    if (EVP_DigestFinal_ex(ctx_, digest.data(), &len) != 1 || len != digest.size()) std::abort();
    init_or_die(ctx_);
    return digest;
}

Sha256Digest sha256(std::string_view bytes) {
    Sha256 stream;
    stream.update(bytes);
    return stream.finish();
}

std::string hex_lower(std::span<const std::uint8_t> bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out(bytes.size() * 2, '0');
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        out[2 * i] = digits[bytes[i] >> 4];
        out[2 * i + 1] = digits[bytes[i] & 0x0f];
    }
    return out;
}

}  // namespace quarrow::platform
