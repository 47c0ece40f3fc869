/*
 * Checks JsonValue without a parser: sorting an object's members, looking them up, and destroying
 * a very deep tree.
 */
#include "platform/json/json_value.h"

#include <gtest/gtest.h>

namespace quarrow::platform {
namespace {

TEST(JsonValue, ObjectsSortTheirMembersKeepingTheLastOfARepeatedKey) {
    JsonValue v = JsonValue::object(
        {{"b", JsonValue::u64(1)}, {"a", JsonValue::u64(2)}, {"B", JsonValue::u64(3)}, {"b", JsonValue::u64(4)}});
    // Of the two "b" members the one added last, 4, must remain, so four members become three.
    v.sort_members_keep_last();
    const auto& members = v.as_object();
    ASSERT_EQ(members.size(), 3u);
    EXPECT_EQ(members[0].first, "B");
    EXPECT_EQ(members[1].first, "a");
    EXPECT_EQ(members[2].first, "b");
    EXPECT_EQ(members[2].second, JsonValue::u64(4));
    EXPECT_EQ(v.find("b")->as_u64(), 4u);
    EXPECT_EQ(v.find("c"), nullptr);
    // Looking up a key in a value that is not an object gives null.
    EXPECT_EQ(JsonValue::u64(1).find("b"), nullptr);
}

TEST(JsonValue, DeepTreesAreDestroyedWithoutRecursion) {
    JsonValue v;
    // Each turn moves the tree into a new one-element array, adding a level without copying.
    for (int i = 0; i < 1000000; ++i) {
        JsonValue::Array items;
        items.push_back(std::move(v));
        v = JsonValue::array(std::move(items));
    }
    JsonValue copy = JsonValue::object({{"k", JsonValue::string("x")}});
    EXPECT_EQ(copy.find("k")->as_string(), "x");
    // Leaving the scope must not overflow the stack.
}

}  // namespace
}  // namespace quarrow::platform
