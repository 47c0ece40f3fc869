/*
 * Checks SHA-256 hex digests of single texts against known values, and the digest of a list of
 * parts, which hashes each part behind its length written as eight big-endian bytes.
 */
#include "platform/hashing.h"

#include <gtest/gtest.h>

#include <string>

namespace quarrow::platform {
namespace {

TEST(Sha256Hex, KnownDigests) {
    struct Case {
        std::string input;
        const char* digest;
    };
    const Case cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const Case& c : cases) EXPECT_EQ(sha256_hex(c.input), c.digest);
}

TEST(Sha256HexOfParts, FramesEachPartWithItsBigEndianLength) {
    using namespace std::string_literals;
    // The s suffix keeps the embedded NULs, and "ab" stands apart because \x02ab would read as one
    // long hex escape. The size check, 8 + 2 + 8, guards both.
    const std::string framed = "\0\0\0\0\0\0\0\x02"s + "ab" + "\0\0\0\0\0\0\0\0"s;
    ASSERT_EQ(framed.size(), 18u);
    EXPECT_EQ(sha256_hex_of_parts({"ab", ""}), sha256_hex(framed));
    // A non-ASCII part is framed by its byte length, not its character count.
    EXPECT_EQ(sha256_hex_of_parts({"\u2019"}), sha256_hex("\0\0\0\0\0\0\0\x03"s + "\u2019"));
}

TEST(Sha256HexOfParts, DifferentListsNeverRunTogether) {
    // Joined bare, both lists of the next pair would be "abc"; their lengths, 1 and 2 against 2
    // and 1, keep them apart.
    EXPECT_NE(sha256_hex_of_parts({"a", ""}), sha256_hex_of_parts({"a"}));
    EXPECT_NE(sha256_hex_of_parts({"a", "bc"}), sha256_hex_of_parts({"ab", "c"}));
    EXPECT_NE(sha256_hex_of_parts({}), sha256_hex_of_parts({""}));
    const std::string digest = sha256_hex_of_parts({"audit-source-row-v1", "x", "y", "z"});
    EXPECT_EQ(digest.size(), 64u);
    EXPECT_EQ(digest.find_first_not_of("0123456789abcdef"), std::string::npos);
}

}  // namespace
}  // namespace quarrow::platform
