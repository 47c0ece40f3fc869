/*
 * Pins SHA-256 digests to known and self-computed values: byte order and hex form first, then
 * streams fed in pieces, reused after finishing or moved half-way, which must match hashing the
 * whole text at once.
 */
#include "platform/sha256.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/hashing.h"

namespace quarrow::platform {
namespace {

TEST(Sha256, DigestInLowerCaseHexHighNibbleFirst) {
    const Sha256Digest digest = sha256("abc");
    EXPECT_EQ(digest[0], 0xBA);
    EXPECT_EQ(digest[31], 0xAD);
    EXPECT_EQ(hex_lower(digest), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    const std::uint8_t bytes[] = {0x00, 0x0F, 0xF0};
    EXPECT_EQ(hex_lower(bytes), "000ff0");
}

TEST(Sha256, StreamFedInPiecesEqualsOneShot) {
    std::string text(10007, '\0');
    for (std::size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>(i * 31 + 7);
    Sha256 stream;
    // The length is no multiple of 97: 103 full pieces make 9991 bytes, and substr clips the last
    // one to the remaining 16.
    for (std::size_t i = 0; i < text.size(); i += 97) stream.update(std::string_view(text).substr(i, 97));
    EXPECT_EQ(hex_lower(stream.finish()), sha256_hex(text));
    // The stream starts afresh after finishing.
    stream.update("abc");
    EXPECT_EQ(hex_lower(stream.finish()), sha256_hex("abc"));
}

TEST(Sha256, AMovedStreamCarriesItsState) {
    Sha256 first;
    first.update("ab");
    Sha256 second(std::move(first));
    second.update("c");
    EXPECT_EQ(hex_lower(second.finish()), sha256_hex("abc"));
}

}  // namespace
}  // namespace quarrow::platform
