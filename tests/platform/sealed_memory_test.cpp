// The shared memory a page's call comes in: mapped only when its sender can no longer shrink or
// change it, and only as long as it says it is.
#include "platform/sealed_memory.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <optional>
#include <string>

namespace quarrow::platform {
namespace {

// A memory file holding `text`, with the seals given added.
int memory_file(std::string_view text, int seals) {
    const int fd = ::memfd_create("test", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    if (seals != 0) {
        EXPECT_EQ(::fcntl(fd, F_ADD_SEALS, seals), 0);
    }
    return fd;
}

TEST(SealedMemory, MapsOnlyMemorySealedAgainstChangeAndAsLongAsStated) {
    struct Case {
        const char* name;
        int seals;
        std::size_t stated;
        std::optional<SealedMemoryError::Kind> refused;
    };
    const Case cases[] = {
        {"sealed, as long as stated", F_SEAL_SHRINK | F_SEAL_WRITE, 5, std::nullopt},
        {"sealed, longer than stated", F_SEAL_SHRINK | F_SEAL_WRITE | F_SEAL_GROW | F_SEAL_SEAL, 2, std::nullopt},
        {"not sealed", 0, 5, SealedMemoryError::Kind::not_sealed},
        {"sealed against shrinking only", F_SEAL_SHRINK, 5, SealedMemoryError::Kind::not_sealed},
        {"sealed against writing only", F_SEAL_WRITE, 5, SealedMemoryError::Kind::not_sealed},
        {"shorter than stated", F_SEAL_SHRINK | F_SEAL_WRITE, 6, SealedMemoryError::Kind::too_short},
    };
    for (const Case& c : cases) {
        const int fd = memory_file("hello", c.seals);
        const auto mapping = SealedMapping::map(fd, c.stated);
        ::close(fd);
        if (c.refused) {
            ASSERT_FALSE(mapping.has_value()) << c.name;
            EXPECT_EQ(mapping.error().kind, *c.refused) << c.name;
        } else {
            ASSERT_TRUE(mapping.has_value()) << c.name << ": " << mapping.error().message();
            EXPECT_EQ((*mapping)->text(0, 5), "hello") << c.name;
        }
    }
    // A file that is not memory has no seals to give.
    char path[] = "/tmp/sealed-memory-XXXXXX";
    const int file = ::mkstemp(path);
    ASSERT_GE(file, 0);
    ::unlink(path);
    const auto mapping = SealedMapping::map(file, 0);
    ::close(file);
    ASSERT_FALSE(mapping.has_value());
    EXPECT_EQ(mapping.error().kind, SealedMemoryError::Kind::not_sealed);
}

TEST(SealedMemory, WritesThePiecesThenZerosAndSealsEverything) {
    const std::array pieces{as_piece("{\"a\":"), as_piece(""), as_piece("1}")};
    const auto fd = write_sealed_memory(pieces, 3);
    ASSERT_TRUE(fd.has_value()) << fd.error().message();
    EXPECT_EQ(::fcntl(*fd, F_GET_SEALS), F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL);
    EXPECT_EQ(::write(*fd, "x", 1), -1);  // the text cannot change once handed over
    const auto mapping = SealedMapping::map(*fd, 10);
    ::close(*fd);
    ASSERT_TRUE(mapping.has_value());
    EXPECT_EQ((*mapping)->text(0, 10), std::string_view("{\"a\":1}\0\0\0", 10));
}

}  // namespace
}  // namespace quarrow::platform
