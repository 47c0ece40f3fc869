#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quarrow::platform {

// One failure of a JSON read. Details are fixed English texts (json_msg below builds the ones with
// a variable part); an error found while reading text carries the byte offset at which the reader
// stood, turned into " at line L column C" only when the whole read fails, so a successful read
// never pays for line counting.
//
// The detail comes first and the kind last, unlike the other module errors: the record readers
// build a data error from its text alone (JsonError{text}), in a great many places.
struct JsonError {
    enum class Kind : std::uint8_t {
        syntax,  // the text is not JSON (or nests too deep, or holds a number beyond a double)
        data,    // JSON, but not of the form the reader expects
    };
    std::string detail;
    bool positioned = false;
    std::size_t offset = 0;  // bytes of the text before and including the reader's position
    std::uint32_t line = 0;  // filled by locate(); 0 while the error has no position
    std::uint32_t column = 0;
    Kind kind = Kind::data;

    // The detail with its position suffix when it has one.
    std::string message() const;
    // The same text, by the name the record readers and commands use.
    std::string text() const { return message(); }
    // Computes line and column of `offset` in `document`.
    void locate(std::string_view document);
    bool operator==(const JsonError&) const = default;
};

// Texts of the messages shared by every reader.
namespace json_msg {
std::string missing_field(std::string_view key);
std::string duplicate_field(std::string_view key);
std::string invalid_type(std::string_view found, std::string_view expected);
std::string invalid_value(std::string_view found, std::string_view expected);
std::string invalid_length(std::size_t n, std::string_view expected);
// "`a`", "`a` or `b`", "one of `a`, `b`, `c`"; "there are no variants" for none.
std::string alternatives(const std::string_view* names, std::size_t count);
std::string unknown_variant(std::string_view value, const std::string_view* names, std::size_t count);
std::string unknown_field(std::string_view key, const std::string_view* names, std::size_t count);
// The {found} texts.
std::string found_string(std::string_view s);
std::string found_u64(std::uint64_t v);
std::string found_i64(std::int64_t v);
std::string found_f64(double v);
std::string found_bool(bool v);
// "struct T with N elements" / "… with 1 element".
std::string struct_with_elements(std::string_view prefix, std::size_t n);
std::string elements_in_sequence(std::size_t n);
}  // namespace json_msg

}  // namespace quarrow::platform
