#include "platform/json/json_write.h"

#include <charconv>
#include <cstring>

#include "platform/float_text.h"
#include "platform/json/json_value.h"

namespace quarrow::platform {

namespace {
// 0: written as is; 1: needs an escape.
constexpr auto kNeedsEscape = [] {
    std::array<std::uint8_t, 256> t{};
    for (int c = 0; c < 0x20; ++c) t[c] = 1;
    t['"'] = 1;
    t['\\'] = 1;
    return t;
}();

// Whether any of eight bytes is below 0x20, a quote or a backslash: most texts hold none, and are
// passed over a word at a time.
bool word_needs_escape(std::uint64_t w) {
    constexpr std::uint64_t ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
    const auto has_zero_byte = [](std::uint64_t v) { return (v - ones) & ~v & highs; };
    const std::uint64_t control = (w - ones * 0x20) & ~w & highs;
    return (control | has_zero_byte(w ^ (ones * '"')) | has_zero_byte(w ^ (ones * '\\'))) != 0;
}
}  // namespace

void append_json_string(std::string& out, std::string_view s) {
    static constexpr char hex[] = "0123456789abcdef";
    out.push_back('"');
    std::size_t run = 0;
    std::size_t i = 0;
    while (i < s.size()) {
        if (i + 8 <= s.size()) {
            std::uint64_t w;
            std::memcpy(&w, s.data() + i, 8);
            if (!word_needs_escape(w)) {
                i += 8;
                continue;
            }
        }
        const unsigned char c = static_cast<unsigned char>(s[i++]);
        if (kNeedsEscape[c] == 0) continue;
        out.append(s.data() + run, i - 1 - run);
        run = i;
        switch (c) {
            case '"':
                out.append("\\\"", 2);
                break;
            case '\\':
                out.append("\\\\", 2);
                break;
            case '\b':
                out.append("\\b", 2);
                break;
            case '\t':
                out.append("\\t", 2);
                break;
            case '\n':
                out.append("\\n", 2);
                break;
            case '\f':
                out.append("\\f", 2);
                break;
            case '\r':
                out.append("\\r", 2);
                break;
            default: {
                const char esc[6] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 0xf]};
                out.append(esc, 6);
            }
        }
    }
    out.append(s.data() + run, s.size() - run);
    out.push_back('"');
}

void JsonWriter::u64(std::uint64_t v) {
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    out_->append(buf, r.ptr);
}

void JsonWriter::i64(std::int64_t v) {
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    out_->append(buf, r.ptr);
}

void JsonWriter::string(std::string_view s) { append_json_string(*out_, s); }

void JsonWriter::value(const JsonValue& v) {
    switch (v.kind()) {
        case JsonValue::Kind::Null:
            null();
            break;
        case JsonValue::Kind::Bool:
            boolean(v.as_bool());
            break;
        case JsonValue::Kind::U64:
            u64(v.as_u64());
            break;
        case JsonValue::Kind::I64:
            i64(v.as_i64());
            break;
        case JsonValue::Kind::F64:
            out_->append(shortest_positional_float(v.as_f64()));
            break;
        case JsonValue::Kind::String:
            string(v.as_string());
            break;
        case JsonValue::Kind::Array:
            begin_array();
            for (const JsonValue& item : v.as_array()) {
                element();
                value(item);
            }
            end_array();
            break;
        case JsonValue::Kind::Object:
            begin_object();
            for (const auto& [k, item] : v.as_object()) {
                key(k);
                value(item);
            }
            end_object();
            break;
    }
}

void JsonWriter::flush() {
    if (hash_ != nullptr && !out_->empty()) {
        hash_->update(*out_);
        out_->clear();
    }
}

void write_json_value(const JsonValue& value, std::string& out) {
    JsonWriter w(out);
    w.value(value);
}

}  // namespace quarrow::platform
