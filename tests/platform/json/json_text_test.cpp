/*
 * Checks the JSON text parser: the values it builds, the errors it reports with their positions,
 * and its nesting limit. Later tests cover the skipping variant, which takes member paths and
 * gives null for what lies on them while still checking it as JSON. Those tests mostly hold the
 * skipping parser against the plain one, or compare the parsed tree written back as compact text.
 * Both rely on parsed objects having their keys sorted and unique, so the order of members in the
 * source does not matter.
 */
#include "platform/json/json_text.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/json/json_write.h"

namespace quarrow::platform {
namespace {

// Byte order puts "B" (0x42) before "a" (0x61). Of the two "b" members the later one, 4, survives,
// and looking up an absent key gives a null pointer.
TEST(JsonText, ParsedObjectsHoldEachKeyOnceInByteOrder) {
    auto v = parse_json(R"({"b":1,"a":2,"B":3,"b":4})");
    ASSERT_TRUE(v);
    std::string out;
    write_json_value(*v, out);
    EXPECT_EQ(out, R"({"B":3,"a":2,"b":4})");
    EXPECT_EQ(v->find("b")->as_u64(), 4u);
    EXPECT_EQ(v->find("c"), nullptr);
}

// The second argument receives the root object's repeated keys, each once and in byte order: "c"
// occurs three times and "b" twice, giving b, c. Repeats in nested objects, or under a root that
// is not an object, are not reported.
TEST(JsonText, NamesTheKeysTheRootObjectRepeats) {
    struct Case {
        const char* text;
        std::vector<std::string> repeated;
    };
    const Case cases[] = {
        {R"({"c":1,"b":{"x":1,"x":2},"c":2,"a":[{"y":1,"y":2}],"c":3,"b":0})", {"b", "c"}},
        {R"({"a":1,"b":{"a":1,"a":2}})", {}},  // a repeat inside keeps its last, unnamed
        {R"([{"a":1,"a":2},{"a":3}])", {}},
        {R"("a")", {}},
    };
    for (const Case& c : cases) {
        // Starting with an entry shows that the call replaces the vector's contents instead of
        // appending to them.
        std::vector<std::string> repeated = {"left over"};
        auto v = parse_json(c.text, repeated);
        ASSERT_TRUE(v) << c.text;
        EXPECT_EQ(repeated, c.repeated) << c.text;
        // Collecting the repeats must not change the parsed value.
        EXPECT_EQ(*v, parse_json(c.text).value()) << c.text;
    }
    std::vector<std::string> repeated;
    // The text ends just after a repeated key, and the error must still read as it does from the
    // plain overload.
    auto broken = parse_json(R"({"a":1,"a":)", repeated);
    ASSERT_FALSE(broken);
    EXPECT_EQ(broken.error().message(), parse_json(R"({"a":1,"a":)").error().message());
}

// The kind follows from the spelling and the range. Whole numbers are U64 up to 2^64 - 1 and, when
// negative, I64 down to -2^63; one step past either end they become F64 and are rounded. -0 is F64
// because an integer would lose its sign, and a fraction or exponent gives F64 even for a whole
// value such as 1e2.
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

// Columns count bytes from 1 and name the offending byte: in "[1 2]" that is the 2, at column 4.
// When the text runs out, the column is that of its last byte, so "[1,2" also gives 4. A byte
// order mark is not skipped, so it fails at column 1.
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
    // peek_ws passes the two leading spaces and stops at the brace without consuming it, hence
    // offset 2. The detail holds the wording without the position.
    JsonTextReader reader(R"(  {"a": 1})");
    ASSERT_EQ(reader.peek_ws(), '{');
    const JsonError e = reader.peek_invalid_type("a string");
    EXPECT_EQ(e.kind, JsonError::Kind::data);
    EXPECT_EQ(e.detail, "invalid type: map, expected a string");
    EXPECT_TRUE(e.positioned);
    EXPECT_EQ(e.offset, 2u);
}

// The bracket that reaches the limit is itself refused, at column 128. Taking one character off
// each end leaves kMaxDepth - 1 balanced levels, which parse.
TEST(JsonText, NestingStopsAtTheLimit) {
    const std::string deep = std::string(JsonTextReader::kMaxDepth, '[') + std::string(JsonTextReader::kMaxDepth, ']');
    auto v = parse_json(deep);
    ASSERT_FALSE(v);
    EXPECT_EQ(v.error().kind, JsonError::Kind::syntax);
    EXPECT_EQ(v.error().message(), "recursion limit exceeded at line 1 column 128");
    EXPECT_TRUE(parse_json(deep.substr(1, deep.size() - 2)));
}

// A read that leaves the sections' projects unbuilt, as the commands that need only an
// engagement's details and one section's own fields read their payload.
constexpr std::string_view kSectionProjects[] = {"engagement.accounts[].project"};

// Writes a whole tree as one string to compare. Keys come out in byte order, so the expected texts
// below list them sorted even where the input does not.
std::string compact(const JsonValue& value) {
    std::string out;
    write_json_value(value, out);
    return out;
}

// In a path, a dot steps into a member and [] into each element of an array. Only a member reached
// by the full path becomes null: a "project" at the root or under "details" keeps its value, and a
// section without one does not gain it.
TEST(JsonTextSkipping, ReadsTheMembersOnAPathAsNullAndTheRestAsParsed) {
    struct Case {
        const char* name;
        std::string text;
        std::string read;
    };
    // With repeated keys, the later "engagement" replaces the earlier one whole, and its two
    // skipped "project" members collapse into a single null.
    const Case cases[] = {
        {"EachSectionsProject",
         R"({"engagement":{"accounts":[{"id":"a","project":{"rows":[1,2,{"x":"y"}]}},{"id":"b"},)"
         R"({"id":"c","project":null}],"details":{"project":1}},"accountId":"a","project":{"kept":true}})",
         R"({"accountId":"a","engagement":{"accounts":[{"id":"a","project":null},{"id":"b"},{"id":"c","project":null}],)"
         R"("details":{"project":1}},"project":{"kept":true}})"},
        // Checked as JSON only: what a project reader would refuse passes.
        {"AProjectOfAnyShape", R"({"engagement":{"accounts":[{"project":[7,"x",{"revision":-1.5e400}]}]}})",
         R"({"engagement":{"accounts":[{"project":null}]}})"},
        {"AKeyWrittenWithEscapes", R"({"engagement":{"accounts":[{"pro\u006aect":{"a":1}}]}})",
         R"({"engagement":{"accounts":[{"project":null}]}})"},
        {"RepeatedKeysTheLastWins",
         R"({"engagement":{"accounts":[{"project":1}]},"engagement":{"accounts":[{"project":2,"project":3,"n":4}]}})",
         R"({"engagement":{"accounts":[{"n":4,"project":null}]}})"},
        // Where the document is not of the path's shape it is read whole.
        {"AnEngagementAsAnArray", R"({"engagement":[1,[{"project":2}]]})", R"({"engagement":[1,[{"project":2}]]})"},
        {"AccountsAsAnObject", R"({"engagement":{"accounts":{"project":3}}})",
         R"({"engagement":{"accounts":{"project":3}}})"},
        {"ASectionAsAnArray", R"({"engagement":{"accounts":[["id",{"project":4}]]}})",
         R"({"engagement":{"accounts":[["id",{"project":4}]]}})"},
        {"NotAnObject", R"([{"engagement":{"accounts":[{"project":5}]}}])",
         R"([{"engagement":{"accounts":[{"project":5}]}}])"},
    };
    for (const Case& c : cases) {
        auto v = parse_json_skipping(c.text, kSectionProjects);
        ASSERT_TRUE(v) << c.name << ": " << v.error().message();
        EXPECT_EQ(compact(*v), c.read) << c.name;
    }
}

// Skipping must make no difference when there are no paths or when nothing lies on them. The
// second text follows the path as far as an empty "accounts", and the last holds "project" as a
// value, not a key.
TEST(JsonTextSkipping, ReadsAsParseJsonWithoutPathsOrAwayFromThem) {
    const std::string texts[] = {
        R"({"b":1,"a":[true,null,-2,1.5,"\u00e9"],"b":{"c":{}}})",
        R"({"engagement":{"details":{"entityName":"N"},"accounts":[]},"accountId":"x"})",
        "[]",
        "\"project\"",
    };
    for (const std::string& text : texts) {
        auto whole = parse_json(text);
        ASSERT_TRUE(whole) << text;
        // The braced list lives as long as the loop, so the reference to each vector stays valid.
        for (const std::vector<std::string_view>& paths :
             {std::vector<std::string_view>{},
              std::vector<std::string_view>(std::begin(kSectionProjects), std::end(kSectionProjects))}) {
            auto skipping = parse_json_skipping(text, paths);
            ASSERT_TRUE(skipping) << text;
            EXPECT_EQ(*skipping, *whole) << text;
        }
    }
}

// Passing over a value does not excuse it from being JSON: a fault inside it must fail the parse
// with a positioned syntax error, just as one after it does.
TEST(JsonTextSkipping, RefusesTextThatIsNotJsonWhereverItIs) {
    struct Case {
        std::string text;
        bool fault_in_skipped_value;  // the skipping reader words some faults its own way
    };
    const Case cases[] = {
        {R"({"engagement":{"accounts":[{"project":{"a":tru}}]}})", true},
        {R"({"engagement":{"accounts":[{"project":{"a":1,}}]}})", true},
        {R"({"engagement":{"accounts":[{"project":["unterminated]}]}})", true},
        {R"({"engagement":{"accounts":[{"project":{1:2}}]}})", true},
        {R"({"engagement":{"accounts":[{"project":"\x"}]}})", true},
        {R"({"engagement":{"accounts":[{"project":{}} {"id":"b"}]}})", false},
        {R"({"engagement":{"accounts":[{"project":{}}]}} trailing)", false},
        {R"({"engagement":{"accounts":[{"project":{}}],"details":[1 2]}})", false},
        {R"({"engagement":{"accounts":[{"project")", false},
    };
    for (const Case& c : cases) {
        // The plain parser must refuse the text too, which shows that the fault lies in the JSON
        // and not in the skipping.
        auto whole = parse_json(c.text);
        ASSERT_FALSE(whole) << c.text;
        auto skipping = parse_json_skipping(c.text, kSectionProjects);
        ASSERT_FALSE(skipping) << c.text;
        EXPECT_EQ(skipping.error().kind, JsonError::Kind::syntax) << c.text;
        EXPECT_TRUE(skipping.error().positioned) << c.text;
        // The message includes line and column, so equality checks the position as well. The last
        // case ends right after the key, before any skipped value begins, and so counts as
        // outside.
        if (!c.fault_in_skipped_value) {
            EXPECT_EQ(skipping.error().message(), whole.error().message()) << c.text;
        }
    }
}

TEST(JsonTextSkipping, ASkippedValueDoesNotCountTowardsTheNestingLimit) {
    // 300 levels are well over the limit of the nesting test above. Under "project" they pass and
    // read as null; under "other", which is off the path, the same brackets are built and refused.
    const std::string deep = std::string(300, '[') + std::string(300, ']');
    auto skipped = parse_json_skipping(R"({"engagement":{"accounts":[{"project":)" + deep + "}]}}", kSectionProjects);
    ASSERT_TRUE(skipped);
    EXPECT_EQ(compact(*skipped), R"({"engagement":{"accounts":[{"project":null}]}})");
    auto built = parse_json_skipping(R"({"engagement":{"accounts":[{"other":)" + deep + "}]}}", kSectionProjects);
    ASSERT_FALSE(built);
    EXPECT_EQ(built.error().detail, "recursion limit exceeded");
}

}  // namespace
}  // namespace quarrow::platform
