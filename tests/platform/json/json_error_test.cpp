#include "platform/json/json_error.h"

#include <gtest/gtest.h>

namespace quarrow::platform {
namespace {

TEST(JsonError, TheMessageTellsWhereOnlyAPositionedError) {
    JsonError unplaced{"missing field `kind`"};
    EXPECT_EQ(unplaced.kind, JsonError::Kind::data);
    unplaced.locate("{\n}");
    EXPECT_EQ(unplaced.message(), "missing field `kind`");
    EXPECT_EQ(unplaced.text(), unplaced.message());

    // The offset counts the bytes up to and including the reader's position; the column is the
    // count of bytes after the last line end before it.
    const struct {
        std::string document;
        std::size_t offset;
        const char* message;
    } cases[] = {
        {"", 0, "expected value at line 1 column 0"},
        {"[1,\n 2", 6, "expected value at line 2 column 2"},
        {"[\n\n", 3, "expected value at line 3 column 0"},
        {"[1]", 99, "expected value at line 1 column 3"},  // an offset past the end stops there
    };
    for (const auto& c : cases) {
        JsonError e{"expected value", true, c.offset, 0, 0, JsonError::Kind::syntax};
        e.locate(c.document);
        EXPECT_EQ(e.message(), c.message) << c.document;
    }
}

}  // namespace
}  // namespace quarrow::platform
