#include "platform/workbook/read_ahead_source.h"

#include <gtest/gtest.h>

#include "support/trickle_source.h"

#include <memory>
#include <optional>
#include <string>

namespace quarrow::platform {
namespace {

using quarrow::testing::TrickleSource;

std::string pattern(std::size_t n) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + (i * 7 + i / 13) % 26);
    return s;
}

// Everything the reader gets, in reads of `take` bytes, and the error that ended it.
std::pair<std::string, std::optional<ReadError>> drain(ByteSource& source, std::size_t take) {
    std::string got, buf(take, '\0');
    for (;;) {
        auto n = source.read(buf.data(), take);
        if (!n) return {got, n.error()};
        if (*n == 0) return {got, std::nullopt};
        got.append(buf.data(), *n);
    }
}

TEST(ReadAheadSource, GivesTheInnerBytesAndErrorInOrder) {
    const struct {
        std::size_t length, piece, chunk, depth, take;
        const char* error;
    } cases[] = {
        {0, 5, 16, 2, 7, ""},                           // empty
        {0, 5, 16, 2, 7, "broken"},                     // an error before any byte
        {1000, 7, 16, 1, 5, ""},                        // chunks fill from many inner reads
        {1000, 300, 16, 3, 1000, ""},                   // inner reads larger than a chunk
        {4096, 64, 64, 2, 64, ""},                      // exact multiples
        {5000, 33, 100, 4, 17, "the part is damaged"},  // bytes, then the error
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.length << "/" << c.piece << "/" << c.chunk << "/" << c.take);
        const std::string text = pattern(c.length);
        ReadAheadSource source(std::make_unique<TrickleSource>(text, c.piece, c.error), c.chunk, c.depth);
        auto [got, error] = drain(source, c.take);
        EXPECT_EQ(got, text);
        // The inner source's error arrives whole: its kind as well as its text.
        const std::string_view expected = c.error;
        EXPECT_EQ(error, expected.empty() ? std::nullopt
                                          : std::optional(ReadError{ReadError::Kind::damaged, std::string(expected)}));
    }
}

TEST(ReadAheadSource, StopsWhenDroppedBeforeTheEnd) {
    // The reading thread is blocked on a full queue; dropping the source must not wait forever.
    ReadAheadSource source(std::make_unique<TrickleSource>(pattern(1 << 20), 4096), 1024, 2);
    char buf[10];
    auto n = source.read(buf, sizeof buf);
    ASSERT_TRUE(n);
    EXPECT_EQ(std::string(buf, *n), pattern(10).substr(0, *n));
}

}  // namespace
}  // namespace quarrow::platform
