#pragma once
// What the fuzz targets share: a failed expectation aborts (the fuzzer reports it as a crash), the
// input is copied into an exactly sized heap block so that any read past its end is seen by the
// sanitizer, and the record round trips every record reader must pass.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "platform/json/json_text.h"
#include "records/record_forms_machinery.h"

namespace quarrow::fuzzing {

inline void check(bool condition) {
    if (!condition) std::abort();
}

// The bytes from `offset` on, in a heap block of exactly their size.
class ExactCopy {
public:
    ExactCopy(const std::uint8_t* data, std::size_t size, std::size_t offset = 0)
        : size_(size > offset ? size - offset : 0), bytes_(static_cast<char*>(std::malloc(size_ ? size_ : 1))) {
        if (size_) std::memcpy(bytes_, data + offset, size_);
    }
    ~ExactCopy() { std::free(bytes_); }
    ExactCopy(const ExactCopy&) = delete;
    ExactCopy& operator=(const ExactCopy&) = delete;
    std::string_view text() const { return {bytes_, size_}; }

private:
    std::size_t size_;
    char* bytes_;
};

template <class T>
std::string compact_of(const T& v) {
    std::string out;
    records::write_json_compact(v, out);
    return out;
}

template <class T>
void reads_back(std::string_view text, const std::string& expected) {
    const auto r = records::read_json_document<T>(text);
    check(r.has_value() && compact_of(*r) == expected);
}

// A record the text reader takes writes compact, pretty and saved texts that read back to the same
// compact bytes. Returns the compact text, or nothing when the text reader refused the input.
template <class T>
std::optional<std::string> text_round_trip(std::string_view text) {
    const auto r = records::read_json_document<T>(text);
    if (!r) return std::nullopt;
    const std::string c = compact_of(*r);
    reads_back<T>(c, c);
    std::string p;
    records::write_json_pretty(*r, p);
    reads_back<T>(p, c);
    std::string s;
    records::write_json_saved(*r, s);
    reads_back<T>(s, c);
    return c;
}

// The text round trip, and then the parsed-value reader and the buffered reader take the same
// document to the same bytes (the buffered reader may take more, never less).
template <class T>
void readers_agree(std::string_view text) {
    const auto c = text_round_trip<T>(text);
    if (!c) return;
    // A value the text reader skipped unparsed (beyond a double, nested past the limit) may stop
    // the parser; the readers can only be compared on what parses.
    const auto v = platform::parse_json(text);
    if (!v) return;
    const auto from_value = records::read_json_value<T>(*v);
    check(from_value.has_value() && compact_of(*from_value) == *c);
    const auto buffered = records::read_json_content<T>(*v);
    check(buffered.has_value() && compact_of(*buffered) == *c);
}

// Parsed-value reader, then the compact form read back by the parsed-value reader.
template <class T>
void value_round_trip(const platform::JsonValue& v) {
    const auto r = records::read_json_value<T>(v);
    if (!r) return;
    const std::string c = compact_of(*r);
    const auto again = records::read_json_value<T>(platform::parse_json(c).value());
    check(again.has_value() && compact_of(*again) == c);
}

// Runs `f.template operator()<T>()` for the one type of `Ts` that `selector` picks (its value
// modulo their count), so that one target spreads its inputs over several record types.
template <class... Ts, class F>
void for_one_of(std::uint8_t selector, F&& f) {
    std::size_t i = 0;
    const std::size_t pick = selector % sizeof...(Ts);
    ((i++ == pick ? f.template operator()<Ts>() : void()), ...);
}

}  // namespace quarrow::fuzzing
