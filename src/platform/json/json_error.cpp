#include "platform/json/json_error.h"

#include <charconv>

#include "platform/float_text.h"

namespace quarrow::platform {

namespace {
void append_number(std::string& out, std::uint64_t v) {
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}
}  // namespace

std::string JsonError::message() const {
    if (!positioned) return detail;
    std::string out = detail;
    out += " at line ";
    append_number(out, line);
    out += " column ";
    append_number(out, column);
    return out;
}

void JsonError::locate(std::string_view document) {
    if (!positioned) return;
    std::size_t end = offset < document.size() ? offset : document.size();
    std::uint32_t lines = 1;
    std::size_t line_start = 0;
    for (std::size_t i = 0; i < end; ++i) {
        if (document[i] == '\n') {
            ++lines;
            line_start = i + 1;
        }
    }
    line = lines;
    column = static_cast<std::uint32_t>(end - line_start);
}

namespace json_msg {

std::string missing_field(std::string_view key) {
    std::string s = "missing field `";
    s += key;
    s += '`';
    return s;
}

std::string duplicate_field(std::string_view key) {
    std::string s = "duplicate field `";
    s += key;
    s += '`';
    return s;
}

std::string invalid_type(std::string_view found, std::string_view expected) {
    std::string s = "invalid type: ";
    s += found;
    s += ", expected ";
    s += expected;
    return s;
}

std::string invalid_value(std::string_view found, std::string_view expected) {
    std::string s = "invalid value: ";
    s += found;
    s += ", expected ";
    s += expected;
    return s;
}

std::string invalid_length(std::size_t n, std::string_view expected) {
    std::string s = "invalid length ";
    append_number(s, n);
    s += ", expected ";
    s += expected;
    return s;
}

std::string alternatives(const std::string_view* names, std::size_t count) {
    std::string s;
    if (count == 0) return "there are no variants";
    if (count == 1) {
        s += '`';
        s += names[0];
        s += '`';
        return s;
    }
    if (count == 2) {
        s += '`';
        s += names[0];
        s += "` or `";
        s += names[1];
        s += '`';
        return s;
    }
    s = "one of ";
    for (std::size_t i = 0; i < count; ++i) {
        if (i != 0) s += ", ";
        s += '`';
        s += names[i];
        s += '`';
    }
    return s;
}

std::string unknown_variant(std::string_view value, const std::string_view* names, std::size_t count) {
    std::string s = "unknown variant `";
    s += value;
    s += "`, expected ";
    s += alternatives(names, count);
    return s;
}

std::string unknown_field(std::string_view key, const std::string_view* names, std::size_t count) {
    std::string s = "unknown field `";
    s += key;
    s += "`, expected ";
    s += alternatives(names, count);
    return s;
}

std::string found_string(std::string_view text) {
    // Quotation marks, backslashes and control characters are escaped as a debug rendering would.
    static constexpr char hex[] = "0123456789abcdef";
    std::string s = "string \"";
    for (unsigned char c : text) {
        switch (c) {
            case '"':
                s += "\\\"";
                break;
            case '\\':
                s += "\\\\";
                break;
            case '\n':
                s += "\\n";
                break;
            case '\r':
                s += "\\r";
                break;
            case '\t':
                s += "\\t";
                break;
            case '\0':
                s += "\\0";
                break;
            default:
                if (c < 0x20 || c == 0x7f) {
                    s += "\\u{";
                    if (c >= 0x10) s += hex[c >> 4];
                    s += hex[c & 0xf];
                    s += '}';
                } else {
                    s += static_cast<char>(c);
                }
        }
    }
    s += '"';
    return s;
}

std::string found_u64(std::uint64_t v) {
    std::string s = "integer `";
    append_number(s, v);
    s += '`';
    return s;
}

std::string found_i64(std::int64_t v) {
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    std::string s = "integer `";
    s.append(buf, r.ptr);
    s += '`';
    return s;
}

std::string found_f64(double v) {
    std::string s = "floating point `";
    s += shortest_positional_float(v);
    s += '`';
    return s;
}

std::string found_bool(bool v) { return v ? "boolean `true`" : "boolean `false`"; }

std::string struct_with_elements(std::string_view prefix, std::size_t n) {
    std::string s(prefix);
    s += " with ";
    append_number(s, n);
    s += n == 1 ? " element" : " elements";
    return s;
}

std::string elements_in_sequence(std::size_t n) {
    std::string s;
    append_number(s, n);
    s += n == 1 ? " element in sequence" : " elements in sequence";
    return s;
}

}  // namespace json_msg
}  // namespace quarrow::platform
