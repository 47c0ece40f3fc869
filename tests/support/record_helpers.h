#pragma once
// Helpers shared by the record tests: the written forms as texts, what each reader makes of an
// input, and round trips through every reader.
#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "platform/json/json_text.h"
#include "platform/json/json_value.h"
#include "platform/json/json_write.h"
#include "records/record_forms_machinery.h"

namespace quarrow::records::test {

template <class T>
std::string compact(const T& v) {
    std::string out;
    write_json_compact(v, out);
    return out;
}
template <class T>
std::string pretty(const T& v) {
    std::string out;
    write_json_pretty(v, out);
    return out;
}
template <class T>
std::string saved(const T& v) {
    std::string out;
    write_json_saved(v, out);
    return out;
}

// What the text reader and the value reader make of one input: "ok" or the message (the text
// reader's without its position).
template <class T>
std::string text_outcome(std::string_view text) {
    auto r = read_json_document<T>(text);
    return r ? "ok" : r.error().detail;
}
template <class T>
std::string value_outcome(std::string_view text) {
    auto v = platform::parse_json(text);
    if (!v) return "<parse: " + v.error().text() + ">";
    auto r = read_json_value<T>(*v);
    return r ? "ok" : r.error().detail;
}

// What one reader makes of an input: the compact form of the record it read, or its error, the
// text reader's without its position, so that one table serves every reader.
inline std::string without_position(std::string message) {
    const auto at = message.rfind(" at line ");
    return at == std::string::npos ? message : message.substr(0, at);
}
template <class T>
std::string via_text(std::string_view json) {
    auto r = read_json_document<T>(json);
    return r ? compact(*r) : without_position(r.error().text());
}
template <class T>
std::string via_value(std::string_view json) {
    auto v = platform::parse_json(json);
    if (!v) return "<parse: " + v.error().text() + ">";
    auto r = read_json_value<T>(*v);
    return r ? compact(*r) : r.error().text();
}
template <class T>
std::string via_buffered(std::string_view json) {
    auto v = platform::parse_json(json);
    if (!v) return "<parse: " + v.error().text() + ">";
    auto r = read_json_content<T>(*v);
    return r ? compact(*r) : r.error().text();
}

// A JSON text as a value whose objects keep their members in the order written.
inline platform::JsonValue in_order(std::string_view json) {
    platform::JsonTextReader r(json);
    platform::JsonValue v;
    if (auto st = r.read_any(v, /*sorted=*/false); !st) ADD_FAILURE() << st.error().text();
    return v;
}

// A record's object text with one member replaced, added (at the end) or, given no value,
// removed; the other members keep their order.
inline std::string with_member(std::string_view object, std::string_view key, std::optional<std::string_view> value) {
    platform::JsonValue v = in_order(object);
    auto& members = v.as_object();
    auto it = std::find_if(members.begin(), members.end(), [&](const auto& m) { return m.first == key; });
    if (!value) {
        if (it != members.end()) members.erase(it);
    } else if (it != members.end()) {
        it->second = in_order(*value);
    } else {
        members.emplace_back(std::string(key), in_order(*value));
    }
    std::string out;
    platform::write_json_value(v, out);
    return out;
}

// The array form of a record from its object text: the members' values in the order written.
inline std::string array_form(std::string_view object) {
    platform::JsonValue v = in_order(object);
    platform::JsonValue::Array items;
    for (auto& [key, value] : v.as_object()) items.push_back(std::move(value));
    std::string out;
    platform::write_json_value(platform::JsonValue::array(std::move(items)), out);
    return out;
}

// The first n elements of a record's array form: a short array, for the length messages.
inline std::string first_elements(std::string_view object, std::size_t n) {
    auto v = platform::parse_json(array_form(object)).value();
    v.as_array().resize(n);
    std::string out;
    platform::write_json_value(v, out);
    return out;
}

// The readers' message for an array form of n elements where the record has `fields`.
inline std::string length_message(std::size_t n, std::string_view record, std::size_t fields) {
    return "invalid length " + std::to_string(n) + ", expected struct " + std::string(record) + " with " +
           std::to_string(fields) + " elements";
}

// One input, the text reader's outcome and the value reader's ("=" for the same message).
struct ReadCase {
    const char* json;
    const char* text;
    const char* value = "=";
};

template <class T>
void run_cases(std::initializer_list<ReadCase> cases) {
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(text_outcome<T>(c.json), c.text);
        EXPECT_EQ(value_outcome<T>(c.json), std::string_view(c.value) == "=" ? c.text : c.value);
    }
}

// Reads with both readers and writes compact again: both must give `expected`.
template <class T>
void expect_rewritten(std::string_view json, std::string_view expected) {
    SCOPED_TRACE(json);
    auto t = read_json_document<T>(json);
    ASSERT_TRUE(t) << t.error().text();
    EXPECT_EQ(compact(*t), expected);
    auto v = read_json_value<T>(platform::parse_json(json).value());
    ASSERT_TRUE(v) << v.error().text();
    EXPECT_EQ(compact(*v), expected);
}

// Compact, pretty and saved texts all read back to the same value through every reader, and the
// compact text is stable.
template <class T>
void expect_round_trip(const T& value) {
    const std::string c = compact(value);
    for (const std::string& text : {c, pretty(value), saved(value)}) {
        auto t = read_json_document<T>(text);
        ASSERT_TRUE(t) << t.error().text();
        EXPECT_TRUE(*t == value);
        EXPECT_EQ(compact(*t), c);
        auto parsed = platform::parse_json(text).value();
        auto v = read_json_value<T>(parsed);
        ASSERT_TRUE(v) << v.error().text();
        EXPECT_EQ(compact(*v), c);
        auto b = read_json_content<T>(parsed);
        ASSERT_TRUE(b) << b.error().text();
        EXPECT_EQ(compact(*b), c);
    }
}

// For records that have only the value reader.
template <class T>
void run_value_cases(std::initializer_list<ReadCase> cases) {
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(value_outcome<T>(c.json), c.text);
    }
}

// One input and what the readers make of it: the compact form written back, or the reader's error.
struct FormCase {
    std::string input;
    std::string expected;
};

// Each case through the text reader and the parsed-value reader, which must agree.
template <class T>
void expect_text_and_value(std::initializer_list<FormCase> cases) {
    for (const FormCase& c : cases) {
        EXPECT_EQ(via_text<T>(c.input), c.expected) << c.input;
        EXPECT_EQ(via_value<T>(c.input), c.expected) << c.input;
    }
}

}  // namespace quarrow::records::test
