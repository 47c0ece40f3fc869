#include "platform/json/json_text.h"

#include <gtest/gtest.h>

#include "platform/json/json_write.h"

namespace quarrow::platform {
namespace {

TEST(JsonText, ParsedObjectsHoldEachKeyOnceInByteOrder) {
    auto v = parse_json(R"({"b":1,"a":2,"B":3,"b":4})");
    ASSERT_TRUE(v);
    std::string out;
    write_json_value(*v, out);
    EXPECT_EQ(out, R"({"B":3,"a":2,"b":4})");
    EXPECT_EQ(v->find("b")->as_u64(), 4u);
    EXPECT_EQ(v->find("c"), nullptr);
}

TEST(JsonText, NumbersKeepTheirKind) {
    struct Case {
        const char* text;
        JsonValue::Kind kind;
        const char* found;
    };
    const Case cases[] = {
        {"5", JsonValue::Kind::U64, "integer `5`"},
        {"-5", JsonValue::Kind::I64, "integer `-5`"},
        {"-0", JsonValue::Kind::F64, "floating point `-0.0`"},
        {"1.5", JsonValue::Kind::F64, "floating point `1.5`"},
        {"1e2", JsonValue::Kind::F64, "floating point `100.0`"},
        {"18446744073709551615", JsonValue::Kind::U64, "integer `18446744073709551615`"},
        {"18446744073709551616", JsonValue::Kind::F64, "floating point `18446744073709552000.0`"},
        {"-9223372036854775808", JsonValue::Kind::I64, "integer `-9223372036854775808`"},
        {"-9223372036854775809", JsonValue::Kind::F64, "floating point `-9223372036854776000.0`"},
        {"1e-400", JsonValue::Kind::F64, "floating point `0.0`"},
        {"\"a\\\"b\"", JsonValue::Kind::String, "string \"a\\\"b\""},
        {"[]", JsonValue::Kind::Array, "sequence"},
        {"{}", JsonValue::Kind::Object, "map"},
        {"true", JsonValue::Kind::Bool, "boolean `true`"},
        {"null", JsonValue::Kind::Null, "null"},
    };
    for (const Case& c : cases) {
        auto v = parse_json(c.text);
        ASSERT_TRUE(v) << c.text;
        EXPECT_EQ(v->kind(), c.kind) << c.text;
        EXPECT_EQ(v->unexpected(), c.found) << c.text;
    }
}

TEST(JsonText, SyntaxErrorsCarryTheirPosition) {
    struct Case {
        const char* text;
        const char* error;
    };
    const Case cases[] = {
        {"[1,2", "EOF while parsing a list at line 1 column 4"},
        {"{\"a\" 1}", "expected `:` at line 1 column 6"},
        {"[1 2]", "expected `,` or `]` at line 1 column 4"},
        {"[1,]", "trailing comma at line 1 column 4"},
        {"nul", "EOF while parsing a value at line 1 column 3"},
        {"[1] [", "trailing characters at line 1 column 5"},
        {"\xef\xbb\xbf{}", "expected value at line 1 column 1"},
        {"\"\xff\"", "invalid unicode code point at line 1 column 2"},
        {"1.", "EOF while parsing a value at line 1 column 2"},
        {"1.x", "invalid number at line 1 column 3"},
        {"-", "EOF while parsing a value at line 1 column 1"},
        {"1e+", "EOF while parsing a value at line 1 column 3"},
    };
    for (const Case& c : cases) {
        auto v = parse_json(c.text);
        ASSERT_FALSE(v) << c.text;
        EXPECT_EQ(v.error().message(), c.error) << c.text;
        EXPECT_EQ(v.error().kind, JsonError::Kind::syntax) << c.text;
    }
}

TEST(JsonText, AValueOfTheWrongTypeIsADataErrorAtTheReadersPosition) {
    JsonTextReader reader(R"(  {"a": 1})");
    ASSERT_EQ(reader.peek_ws(), '{');
    const JsonError e = reader.peek_invalid_type("a string");
    EXPECT_EQ(e.kind, JsonError::Kind::data);
    EXPECT_EQ(e.detail, "invalid type: map, expected a string");
    EXPECT_TRUE(e.positioned);
    EXPECT_EQ(e.offset, 2u);
}

TEST(JsonText, NestingStopsAtTheLimit) {
    const std::string deep = std::string(JsonTextReader::kMaxDepth, '[') + std::string(JsonTextReader::kMaxDepth, ']');
    auto v = parse_json(deep);
    ASSERT_FALSE(v);
    EXPECT_EQ(v.error().kind, JsonError::Kind::syntax);
    EXPECT_EQ(v.error().message(), "recursion limit exceeded at line 1 column 128");
    EXPECT_TRUE(parse_json(deep.substr(1, deep.size() - 2)));
}

}  // namespace
}  // namespace quarrow::platform
