#pragma once
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/json/json_error.h"
#include "platform/json/json_value.h"

namespace quarrow::platform {

template <class T>
using JsonResult = std::expected<T, JsonError>;

// A JSON number as the text held it: non-negative integers as u64, negative ones as i64, anything
// with a fraction or exponent, or beyond the 64-bit range, as a double.
struct JsonNumber {
    enum class Kind : std::uint8_t { U64, I64, F64 } kind = Kind::U64;
    std::uint64_t u = 0;
    std::int64_t i = 0;
    double f = 0;
    std::string unexpected() const;
};

// The token layer of the text reader: reads straight from the bytes, keeps the nesting count and
// knows where each error is reported. The record readers are built on its primitives, which keep
// the reading position exactly where a message's position must point.
class JsonTextReader {
public:
    static constexpr int kMaxDepth = 128;  // the 128th open bracket fails

    explicit JsonTextReader(std::string_view text) : text_(text) {}

    std::string_view text() const { return text_; }
    std::size_t position() const { return pos_; }

    // Skips whitespace and returns the next byte without consuming it, or -1 at the end.
    int peek_ws() {
        while (pos_ < text_.size()) {
            const char c = text_[pos_];
            if (c != ' ' && c != '\n' && c != '\t' && c != '\r') return static_cast<unsigned char>(c);
            ++pos_;
        }
        return -1;
    }
    int peek() const { return pos_ < text_.size() ? static_cast<unsigned char>(text_[pos_]) : -1; }
    void eat() { ++pos_; }

    // A syntax error at the reader's position (what was consumed), or including the next byte.
    JsonError error(std::string message) const;
    JsonError peek_error(std::string message) const;
    // Gives a position to an error that has none yet: the position at which the reader stands.
    void fix(JsonError& e) const {
        if (!e.positioned) {
            e.positioned = true;
            e.offset = pos_;
        }
    }
    // A data error at the reader's position.
    JsonError fixed(std::string message) const {
        JsonError e{std::move(message)};
        fix(e);
        return e;
    }

    // Nesting: call before consuming '[' or '{'; fails at the 128th level.
    JsonResult<void> enter();
    void leave() { ++remaining_depth_; }

    // Literals: the first letter has been consumed.
    JsonResult<void> parse_ident(std::string_view rest);
    // A string: the opening quote has been consumed. The view stays valid until the next string.
    // Without `decode` (a skipped value) only the grammar is checked: a \u escape needs its four
    // hex digits but no partner surrogate, and the view returned means nothing.
    JsonResult<std::string_view> parse_string(bool decode = true);
    // A number at '-' or a digit, which are consumed. Without `convert` (a skipped value) only the
    // grammar is checked, so a well-formed number beyond a double's range is no error.
    JsonResult<JsonNumber> parse_number(bool convert = true);

    // The invalid-type error for the value at the reader's position; consumes scalar values.
    JsonError peek_invalid_type(std::string_view expected);

    // Sequences: after '[' has been consumed. Returns whether an element follows.
    JsonResult<bool> seq_next(bool& first);
    JsonResult<void> end_seq();
    // Objects: after '{' has been consumed. Returns whether a member follows, with its key.
    JsonResult<bool> map_next_key(bool& first, std::string_view& key);
    JsonResult<void> map_colon();
    JsonResult<void> end_map();

    // Skips one value without building it and without counting its nesting.
    JsonResult<void> ignore_value();
    // Reads one value into a tree. With `sorted`, objects hold each key once (the last wins) in byte
    // order of keys, as a parsed value; without it, members keep their order and repeats, as the
    // content that a tagged record holds while its tag is sought.
    JsonResult<void> read_any(JsonValue& out, bool sorted);
    // Only whitespace may follow a document.
    JsonResult<void> end_document();

private:
    JsonResult<void> parse_escape();
    JsonResult<std::uint16_t> decode_hex_escape();

    std::string_view text_;
    std::size_t pos_ = 0;
    int remaining_depth_ = kMaxDepth;
    std::string scratch_;
};

// Parses one whole JSON document into a value whose objects hold each key once (the last wins)
// with members in byte order of their keys. At most 127 arrays and objects may be open at once.
std::expected<JsonValue, JsonError> parse_json(std::string_view text);

// parse_json, naming in `repeated_root_keys` (each once, in byte order) the keys that the root
// object gives more than once, of which the value keeps the last: for a document whose own members
// must each be given once, while the objects within it keep the last of a repeated key as usual.
std::expected<JsonValue, JsonError> parse_json(std::string_view text, std::vector<std::string>& repeated_root_keys);

// parse_json, leaving the members on `skipped` unbuilt: they are checked as JSON text (ignore_value)
// and read as null, so that a large part of a document that its reader does not need costs no
// tree. A path names members by key from the document's root: "a.b" is the member b of the member
// a, and "a[].b" the member b of each element of the array a. Where the document has another
// shape than a path describes (an array for an object, an object for an array), it is read whole.
// A skipped value does not count towards the nesting limit.
std::expected<JsonValue, JsonError> parse_json_skipping(std::string_view text,
                                                        std::span<const std::string_view> skipped);

}  // namespace quarrow::platform
