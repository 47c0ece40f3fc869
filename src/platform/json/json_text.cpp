/*
 * Checks and reads JSON text by recursive descent: a cursor moves forward over the text, and the
 * first refusal is passed back up as a message with a byte offset. Callers walk containers by
 * calling seq_next or map_next_key until it gives false, then end_seq or end_map, with enter and
 * leave around the loop to bound nesting. read_any builds a tree that way, while ignore_value
 * checks a value and builds nothing. The parse functions at the end drive one reader over a whole
 * document, and can turn a list of paths into a tree of steps that decides which members are
 * passed to ignore_value.
 */
#include "platform/json/json_text.h"

#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/float_text.h"
#include "platform/unicode.h"

namespace quarrow::platform {

namespace {
constexpr const char* kEofValue = "EOF while parsing a value";
constexpr const char* kEofList = "EOF while parsing a list";
constexpr const char* kEofObject = "EOF while parsing an object";
constexpr const char* kEofString = "EOF while parsing a string";
constexpr const char* kExpectedColon = "expected `:`";
constexpr const char* kExpectedListCommaOrEnd = "expected `,` or `]`";
constexpr const char* kExpectedObjectCommaOrEnd = "expected `,` or `}`";
constexpr const char* kExpectedIdent = "expected ident";
constexpr const char* kExpectedValue = "expected value";
constexpr const char* kInvalidEscape = "invalid escape";
constexpr const char* kInvalidNumber = "invalid number";
constexpr const char* kNumberOutOfRange = "number out of range";
constexpr const char* kInvalidCodePoint = "invalid unicode code point";
constexpr const char* kControlChar = "control character (\\u0000-\\u001F) found while parsing a string";
constexpr const char* kKeyMustBeString = "key must be a string";
constexpr const char* kLoneSurrogate = "lone leading surrogate in hex escape";
constexpr const char* kUnexpectedEndOfHex = "unexpected end of hex escape";
constexpr const char* kTrailingCharacters = "trailing characters";
constexpr const char* kTrailingComma = "trailing comma";
constexpr const char* kRecursionLimit = "recursion limit exceeded";

// Gives -1 for a byte that is no hex digit, which decode_hex_escape tests before it shifts the
// digit in.
int hex_value(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

// Reads the one number field that kind selects. The empty return after the switch is reached only
// if kind holds none of the three enumerators.
std::string JsonNumber::unexpected() const {
    switch (kind) {
        case Kind::U64:
            return json_msg::found_u64(u);
        case Kind::I64:
            return json_msg::found_i64(i);
        case Kind::F64:
            return json_msg::found_f64(f);
    }
    return {};
}

// The offset is the count of bytes consumed so far, so a caller that wants the offending byte
// included eats it first. The two zeros are placeholders, and parse_document calls locate on the
// error once it has the whole text at hand.
JsonError JsonTextReader::error(std::string message) const {
    return JsonError{std::move(message), true, pos_, 0, 0, JsonError::Kind::syntax};
}

// For a byte that was looked at but not eaten: the offset counts it as if it had been. In a text
// of 10 bytes, pos_ 4 gives 5 and pos_ 9 gives 10, and at the end pos_ 10 stays 10.
JsonError JsonTextReader::peek_error(std::string message) const {
    return JsonError{std::move(message),     true, pos_ + 1 < text_.size() ? pos_ + 1 : text_.size(), 0, 0,
                     JsonError::Kind::syntax};
}

// Must be called before the opening bracket is eaten, so that the error lands on that bracket. A
// count of 3 lets two containers nest and refuses the third, which would bring it to 0. The
// refusal puts the count back, so a failed enter must not be paired with leave.
JsonResult<void> JsonTextReader::enter() {
    if (--remaining_depth_ == 0) {
        ++remaining_depth_;
        return std::unexpected(peek_error(kRecursionLimit));
    }
    return {};
}

// The caller has eaten the first letter and passes the others, "ull" for null. A wrong letter is
// consumed before the error, so "nulx" is refused at the x and "nul" at the end of the text. What
// follows the word is not looked at: in "nullx" the x is left for the next read to refuse.
JsonResult<void> JsonTextReader::parse_ident(std::string_view rest) {
    for (char expected : rest) {
        if (pos_ >= text_.size()) return std::unexpected(error(kEofValue));
        const char c = text_[pos_++];
        if (c != expected) return std::unexpected(error(kExpectedIdent));
    }
    return {};
}

JsonResult<std::uint16_t> JsonTextReader::decode_hex_escape() {
    if (text_.size() - pos_ < 4) {
        // With fewer than four bytes left the text is taken to have ended inside the string, even
        // if one of those bytes is no hex digit.
        pos_ = text_.size();
        return std::unexpected(error(kEofString));
    }
    std::uint16_t n = 0;
    for (int i = 0; i < 4; ++i) {
        const int h = hex_value(static_cast<unsigned char>(text_[pos_]));
        ++pos_;
        if (h < 0) return std::unexpected(error(kInvalidEscape));
        // Four digits of four bits fill the 16 bits exactly, so nothing is shifted out: "00e9"
        // goes 0, 0, 0xe, 0xe9.
        n = static_cast<std::uint16_t>((n << 4) | h);
    }
    return n;
}

// Appends the decoded character to scratch_, so parse_string must already have put there what came
// before the backslash. Bytes that turn out wrong are consumed first, which places the error just
// after them.
JsonResult<void> JsonTextReader::parse_escape() {
    // The backslash has been consumed.
    if (pos_ >= text_.size()) return std::unexpected(error(kEofString));
    const char c = text_[pos_++];
    switch (c) {
        case '"':
            scratch_.push_back('"');
            return {};
        case '\\':
            scratch_.push_back('\\');
            return {};
        case '/':
            scratch_.push_back('/');
            return {};
        case 'b':
            scratch_.push_back('\b');
            return {};
        case 'f':
            scratch_.push_back('\f');
            return {};
        case 'n':
            scratch_.push_back('\n');
            return {};
        case 'r':
            scratch_.push_back('\r');
            return {};
        case 't':
            scratch_.push_back('\t');
            return {};
        case 'u':
            break;
        default:
            return std::unexpected(error(kInvalidEscape));
    }
    auto first = decode_hex_escape();
    if (!first) return std::unexpected(first.error());
    std::uint32_t n = *first;
    // A trailing surrogate cannot come first, so it is refused before looking for a pair.
    if (n >= 0xDC00 && n <= 0xDFFF) return std::unexpected(error(kLoneSurrogate));
    // Outside the surrogate range the unit is the code point itself and needs no second escape.
    if (n < 0xD800 || n > 0xDBFF) {
        append_utf8(scratch_, static_cast<char32_t>(n));
        return {};
    }
    // A leading surrogate must be followed by an escaped trailing one.
    if (pos_ >= text_.size()) return std::unexpected(error(kEofString));
    if (text_[pos_] != '\\') {
        ++pos_;
        return std::unexpected(error(kUnexpectedEndOfHex));
    }
    ++pos_;
    if (pos_ >= text_.size()) return std::unexpected(error(kEofString));
    if (text_[pos_] != 'u') {
        ++pos_;
        return std::unexpected(error(kUnexpectedEndOfHex));
    }
    ++pos_;
    auto second = decode_hex_escape();
    if (!second) return std::unexpected(second.error());
    const std::uint32_t n2 = *second;
    if (n2 < 0xDC00 || n2 > 0xDFFF) return std::unexpected(error(kLoneSurrogate));
    append_utf8(scratch_, static_cast<char32_t>((((n - 0xD800) << 10) | (n2 - 0xDC00)) + 0x10000));
    return {};
}

// Starts just after the opening quote and consumes the closing one. The view points into the text
// if nothing was decoded, otherwise into scratch_, which the next string with a decoded escape
// overwrites, so callers copy or use it before reading on. With decode false the view is the raw
// text, escapes and all, and scratch_ is left alone.
JsonResult<std::string_view> JsonTextReader::parse_string(bool decode) {
    const std::size_t start = pos_;
    bool escaped = false;
    const auto* bytes = reinterpret_cast<const unsigned char*>(text_.data());
    const std::size_t size = text_.size();
    while (true) {
        // Plain ASCII runs: skipped over, or copied once an escape has been decoded.
        const std::size_t run = pos_;
        while (pos_ < size) {
            const unsigned char c = bytes[pos_];
            if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80) break;
            ++pos_;
        }
        // Comes before the stopping byte is handled, so that the run lands in scratch_ ahead of
        // the escape or character that follows it.
        if (escaped) scratch_.append(text_.data() + run, pos_ - run);
        if (pos_ >= size) return std::unexpected(error(kEofString));
        const unsigned char c = bytes[pos_];
        if (c == '"') {
            if (!escaped) {
                std::string_view view = text_.substr(start, pos_ - start);
                ++pos_;
                return view;
            }
            ++pos_;
            return std::string_view(scratch_);
        }
        if (c == '\\' && !decode) {
            ++pos_;
            if (pos_ >= size) return std::unexpected(error(kEofString));
            const char e = text_[pos_++];
            if (e == 'u') {
                if (auto r = decode_hex_escape(); !r) return std::unexpected(r.error());
            } else if (std::string_view("\"\\/bfnrt").find(e) == std::string_view::npos) {
                return std::unexpected(error(kInvalidEscape));
            }
            continue;
        }
        if (c == '\\') {
            if (!escaped) {
                // The first escape is where copying starts: everything since the opening quote
                // goes over at once, replacing what an earlier string left. For ab\ncd this
                // assigns "ab", parse_escape adds the line feed, and the next run adds "cd".
                scratch_.assign(text_.data() + start, pos_ - start);
                escaped = true;
            }
            ++pos_;
            if (auto r = parse_escape(); !r) return std::unexpected(r.error());
            continue;
        }
        if (c < 0x20) {
            ++pos_;
            return std::unexpected(error(kControlChar));
        }
        // Only bytes from 0x80 up get here, as the branches above took the quote, the backslash
        // and the control characters. A malformed UTF-8 sequence refuses the whole string rather
        // than being replaced.
        const Utf8Decoded d = decode_utf8(text_, pos_);
        const std::size_t n = d.valid ? d.length : 0;
        if (n == 0) {
            ++pos_;
            return std::unexpected(error(kInvalidCodePoint));
        }
        if (escaped) scratch_.append(text_.data() + pos_, n);
        pos_ += n;
    }
}

// The caller has peeked a minus sign or a digit, so the first byte may be read without a bounds
// check. With convert false the grammar is checked and a default JsonNumber returned, so a skipped
// number such as 1e999 is accepted though its value would be out of range.
JsonResult<JsonNumber> JsonTextReader::parse_number(bool convert) {
    const std::size_t start = pos_;
    bool positive = true;
    if (text_[pos_] == '-') {
        positive = false;
        ++pos_;
    }
    // At the end of the text this gives 0, which is no digit, point or exponent letter, so the
    // number simply ends there.
    auto peek_or_null = [this]() -> unsigned char {
        return pos_ < text_.size() ? static_cast<unsigned char>(text_[pos_]) : 0;
    };
    if (pos_ >= text_.size()) return std::unexpected(error(kEofValue));
    const unsigned char first = static_cast<unsigned char>(text_[pos_++]);
    std::uint64_t significand = 0;
    bool overflow = false;
    if (first == '0') {
        const unsigned char c = peek_or_null();
        // A leading zero must stand alone before a point or exponent: 0 and 0.5 pass, 01 is
        // refused with the second digit still unread.
        if (c >= '0' && c <= '9') return std::unexpected(peek_error(kInvalidNumber));
    } else if (first >= '1' && first <= '9') {
        significand = first - '0';
        while (true) {
            const unsigned char c = peek_or_null();
            if (c < '0' || c > '9') break;
            const unsigned digit = c - '0';
            // Tests before multiplying, since unsigned arithmetic would wrap silently. With
            // 1844674407370955161 read so far, a final 5 gives exactly UINT64_MAX and fits, while
            // a 6 lowers the limit to 1844674407370955160 and sets overflow.
            if (!overflow && (significand > (UINT64_MAX - digit) / 10)) overflow = true;
            if (!overflow) significand = significand * 10 + digit;
            // Digits are still consumed after an overflow, because the whole token is needed for
            // the conversion to a double.
            ++pos_;
        }
    } else {
        return std::unexpected(error(kInvalidNumber));
    }

    // An integer too large for 64 bits is not refused: it goes on as a double, with the precision
    // that costs.
    bool is_float = overflow;
    unsigned char c = peek_or_null();
    if (c == '.') {
        is_float = true;
        ++pos_;
        bool digit = false;
        while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') {
            ++pos_;
            digit = true;
        }
        // A point needs a digit after it. "1." at the end of the text is reported as an early end,
        // "1.x" as an invalid number.
        if (!digit) {
            if (pos_ < text_.size()) return std::unexpected(peek_error(kInvalidNumber));
            return std::unexpected(peek_error(kEofValue));
        }
        c = peek_or_null();
    }
    if (c == 'e' || c == 'E') {
        is_float = true;
        ++pos_;
        if (pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-')) ++pos_;
        // An exponent needs a digit too, after its optional sign: "1e+" at the end is an early
        // end, "1e+x" an invalid number.
        if (pos_ >= text_.size()) return std::unexpected(error(kEofValue));
        const char d = text_[pos_++];
        if (d < '0' || d > '9') return std::unexpected(error(kInvalidNumber));
        while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') ++pos_;
    }

    JsonNumber n;
    if (!convert) return n;
    if (!is_float) {
        if (positive) {
            n.kind = JsonNumber::Kind::U64;
            n.u = significand;
        } else if (significand == 0 || significand > static_cast<std::uint64_t>(INT64_MAX) + 1) {
            // Negative zero and negatives beyond the 64-bit range are read as doubles.
            n.kind = JsonNumber::Kind::F64;
            // Negating after the conversion keeps the sign of zero: -0 becomes -0.0, which an
            // integer could not hold.
            n.f = -static_cast<double>(significand);
        } else {
            n.kind = JsonNumber::Kind::I64;
            // The subtraction wraps in unsigned arithmetic and the cast brings it back: 5 becomes
            // 2^64 - 5 and then -5. It also covers 2^63, whose negative is INT64_MIN, where
            // negating a signed value would overflow.
            n.i = static_cast<std::int64_t>(0 - significand);
        }
        return n;
    }
    n.kind = JsonNumber::Kind::F64;
    // The token is converted from its own text, minus sign included, as significand lacks the
    // fraction and exponent and may have stopped at an overflow.
    const char* b = text_.data() + start;
    const char* e = text_.data() + pos_;
    // A number below the double range reads as zero with its sign; one above it is refused.
    const std::optional<double> value = read_float_text(std::string_view(b, static_cast<std::size_t>(e - b)));
    if (!value || std::isinf(*value)) return std::unexpected(error(kNumberOutOfRange));
    n.f = *value;
    return n;
}

// Builds the error for a value of the wrong type, naming what stands there. Scalars are read in
// full, so a malformed one gives its own syntax error instead. An array or object is named from
// its bracket and left unread. It peeks without passing whitespace, so the caller must already
// stand on the value.
JsonError JsonTextReader::peek_invalid_type(std::string_view expected) {
    const int c = peek();
    std::string found;
    switch (c) {
        case 'n':
            eat();
            if (auto r = parse_ident("ull"); !r) return r.error();
            found = "null";
            break;
        case 't':
            eat();
            if (auto r = parse_ident("rue"); !r) return r.error();
            found = json_msg::found_bool(true);
            break;
        case 'f':
            eat();
            if (auto r = parse_ident("alse"); !r) return r.error();
            found = json_msg::found_bool(false);
            break;
        case '-':
        case '0':
        case '1':
        case '2':
        case '3':
        case '4':
        case '5':
        case '6':
        case '7':
        case '8':
        case '9': {
            auto n = parse_number();
            if (!n) return n.error();
            found = n->unexpected();
            break;
        }
        case '"': {
            eat();
            auto s = parse_string();
            if (!s) return s.error();
            found = json_msg::found_string(*s);
            break;
        }
        case '[':
            found = "sequence";
            break;
        case '{':
            found = "map";
            break;
        default:
            return peek_error(kExpectedValue);
    }
    return fixed(json_msg::invalid_type(found, expected));
}

// Gives true with the cursor on an element, or false with the closing bracket left for end_seq.
// The caller sets first to true before the loop and leaves it alone afterwards. In "[,1]" the
// comma counts as the start of the first element, so it is the value's reader that refuses it.
JsonResult<bool> JsonTextReader::seq_next(bool& first) {
    int c = peek_ws();
    if (c == ']') return false;
    if (c == ',' && !first) {
        eat();
        c = peek_ws();
    } else if (c >= 0) {
        if (!first) return std::unexpected(peek_error(kExpectedListCommaOrEnd));
        first = false;
    } else {
        return std::unexpected(peek_error(kEofList));
    }
    // A bracket here can only follow a comma, as one without a comma has already returned false.
    if (c == ']') return std::unexpected(peek_error(kTrailingComma));
    if (c < 0) return std::unexpected(peek_error(kEofValue));
    return true;
}

// After a loop that ran until seq_next gave false, the bracket is next and is eaten. The other
// branches serve a caller that stops sooner: leaving [1,2] after the 1 gives trailing characters,
// while [1,] gives a trailing comma.
JsonResult<void> JsonTextReader::end_seq() {
    const int c = peek_ws();
    if (c == ']') {
        eat();
        return {};
    }
    if (c == ',') {
        eat();
        if (peek_ws() == ']') return std::unexpected(peek_error(kTrailingComma));
        return std::unexpected(peek_error(kTrailingCharacters));
    }
    if (c >= 0) return std::unexpected(peek_error(kExpectedListCommaOrEnd));
    return std::unexpected(peek_error(kEofList));
}

// Works as seq_next does, but also reads the key, leaving the colon to map_colon. The key is a
// view from parse_string, so it must be copied or compared before the member's value is read,
// which may overwrite scratch_.
JsonResult<bool> JsonTextReader::map_next_key(bool& first, std::string_view& key) {
    int c = peek_ws();
    if (c == '}') return false;
    if (c == ',' && !first) {
        eat();
        c = peek_ws();
    } else if (c >= 0) {
        if (!first) return std::unexpected(peek_error(kExpectedObjectCommaOrEnd));
        first = false;
    } else {
        return std::unexpected(peek_error(kEofObject));
    }
    if (c == '"') {
        eat();
        auto s = parse_string();
        if (!s) return std::unexpected(s.error());
        key = *s;
        return true;
    }
    if (c == '}') return std::unexpected(peek_error(kTrailingComma));
    if (c < 0) return std::unexpected(peek_error(kEofValue));
    return std::unexpected(peek_error(kKeyMustBeString));
}

// Must come between map_next_key and the reading of the value. An end of text here is reported as
// one inside the object.
JsonResult<void> JsonTextReader::map_colon() {
    const int c = peek_ws();
    if (c == ':') {
        eat();
        return {};
    }
    if (c >= 0) return std::unexpected(peek_error(kExpectedColon));
    return std::unexpected(peek_error(kEofObject));
}

// The counterpart of end_seq for objects. A comma is reported as trailing without looking at what
// follows it.
JsonResult<void> JsonTextReader::end_map() {
    const int c = peek_ws();
    if (c == '}') {
        eat();
        return {};
    }
    if (c == ',') return std::unexpected(peek_error(kTrailingComma));
    if (c >= 0) return std::unexpected(peek_error(kTrailingCharacters));
    return std::unexpected(peek_error(kEofObject));
}

// Each round of the outer loop checks one scalar or opens one bracket, then closes the brackets
// that end there and reads the next key if an object is open. Being shallower in its checks than
// read_any, it may pass a value that read_any refuses, and its wording can differ: [1,] gives an
// expected value here, not a trailing comma.
JsonResult<void> JsonTextReader::ignore_value() {
    // Iterative, with an explicit stack of open brackets, so that a skipped value may nest
    // arbitrarily deep without touching the call stack or the nesting count.
    std::vector<char> stack;
    while (true) {
        int c = peek_ws();
        if (c < 0) return std::unexpected(peek_error(kEofValue));
        bool opened = false;
        switch (c) {
            case 'n':
                eat();
                if (auto r = parse_ident("ull"); !r) return r;
                break;
            case 't':
                eat();
                if (auto r = parse_ident("rue"); !r) return r;
                break;
            case 'f':
                eat();
                if (auto r = parse_ident("alse"); !r) return r;
                break;
            case '-':
            case '0':
            case '1':
            case '2':
            case '3':
            case '4':
            case '5':
            case '6':
            case '7':
            case '8':
            case '9': {
                auto n = parse_number(false);
                if (!n) return std::unexpected(n.error());
                break;
            }
            case '"': {
                eat();
                auto s = parse_string(false);
                if (!s) return std::unexpected(s.error());
                break;
            }
            case '[':
            case '{':
                eat();
                stack.push_back(static_cast<char>(c));
                opened = true;
                break;
            default:
                return std::unexpected(peek_error(kExpectedValue));
        }
        // Right after an opening bracket no comma may come. One that does is left unread, and is
        // refused as a value in an array or as a key in an object.
        bool accept_comma = !opened;
        // Close every bracket that ends here; stop at a comma or at the start of the next value.
        while (!stack.empty()) {
            const char frame = stack.back();
            c = peek_ws();
            if (c == ',' && accept_comma) {
                eat();
                break;
            }
            if ((c == ']' && frame == '[') || (c == '}' && frame == '{')) {
                eat();
                stack.pop_back();
                // The container just closed is now a finished value of the one around it, so a
                // comma may follow: in [[],1] the inner bracket closes and the comma is taken for
                // the outer array.
                accept_comma = true;
                continue;
            }
            if (c < 0) return std::unexpected(peek_error(frame == '[' ? kEofList : kEofObject));
            if (accept_comma)
                return std::unexpected(peek_error(frame == '[' ? kExpectedListCommaOrEnd : kExpectedObjectCommaOrEnd));
            // Reached only when the container was just opened and is not empty, with its first
            // element or key next.
            break;
        }
        // No bracket is open, so the value is complete. A scalar at the top gets here in its first
        // round.
        if (stack.empty()) return {};
        // Runs after an opening brace and after a comma alike, so that the outer loop starts on a
        // value in either kind of container.
        if (stack.back() == '{') {
            c = peek_ws();
            if (c == '"') {
                eat();
                auto s = parse_string(false);
                if (!s) return std::unexpected(s.error());
            } else if (c < 0) {
                return std::unexpected(peek_error(kEofObject));
            } else {
                return std::unexpected(peek_error(kKeyMustBeString));
            }
            if (auto r = map_colon(); !r) return r;
        }
    }
}

// Recurses once per nesting level, with enter and leave bounding the depth. out is assigned only
// once the value has been read whole, so on failure it keeps what it held. sorted is passed down
// to nested values.
JsonResult<void> JsonTextReader::read_any(JsonValue& out, bool sorted) {
    const int c = peek_ws();
    switch (c) {
        case -1:
            return std::unexpected(peek_error(kEofValue));
        case 'n':
            eat();
            if (auto r = parse_ident("ull"); !r) return r;
            out = JsonValue();
            return {};
        case 't':
            eat();
            if (auto r = parse_ident("rue"); !r) return r;
            out = JsonValue::boolean(true);
            return {};
        case 'f':
            eat();
            if (auto r = parse_ident("alse"); !r) return r;
            out = JsonValue::boolean(false);
            return {};
        case '-':
        case '0':
        case '1':
        case '2':
        case '3':
        case '4':
        case '5':
        case '6':
        case '7':
        case '8':
        case '9': {
            auto n = parse_number();
            if (!n) return std::unexpected(n.error());
            switch (n->kind) {
                case JsonNumber::Kind::U64:
                    out = JsonValue::u64(n->u);
                    break;
                case JsonNumber::Kind::I64:
                    out = JsonValue::i64(n->i);
                    break;
                case JsonNumber::Kind::F64:
                    out = JsonValue::f64(n->f);
                    break;
            }
            return {};
        }
        case '"': {
            eat();
            auto s = parse_string();
            if (!s) return std::unexpected(s.error());
            out = JsonValue::string(std::string(*s));
            return {};
        }
        case '[': {
            // Before the bracket is eaten, since the error of enter points at the byte still to
            // come.
            if (auto r = enter(); !r) return r;
            eat();
            JsonValue::Array items;
            bool first = true;
            JsonResult<void> ret;
            while (true) {
                auto more = seq_next(first);
                if (!more) {
                    ret = std::unexpected(more.error());
                    break;
                }
                if (!*more) break;
                // The element is added first and read in place. The list does not grow during that
                // read, so the reference to its last element holds.
                items.emplace_back();
                if (auto r = read_any(items.back(), sorted); !r) {
                    ret = r;
                    break;
                }
            }
            // Runs however the loop ended, so the nesting count is balanced on failure too.
            leave();
            if (!ret) return ret;
            if (auto r = end_seq(); !r) return r;
            out = JsonValue::array(std::move(items));
            return {};
        }
        case '{': {
            if (auto r = enter(); !r) return r;
            eat();
            JsonValue::Object members;
            bool first = true;
            JsonResult<void> ret;
            while (true) {
                std::string_view key;
                auto more = map_next_key(first, key);
                if (!more) {
                    ret = std::unexpected(more.error());
                    break;
                }
                if (!*more) break;
                // Copies the key before the value is read, because a string with escapes in that
                // value would overwrite the buffer the key may point into.
                members.emplace_back(std::string(key), JsonValue());
                if (auto r = map_colon(); !r) {
                    ret = r;
                    break;
                }
                if (auto r = read_any(members.back().second, sorted); !r) {
                    ret = r;
                    break;
                }
            }
            leave();
            if (!ret) return ret;
            if (auto r = end_map(); !r) return r;
            out = JsonValue::object(std::move(members));
            // A key may be repeated in the text, and this leaves its last value. Without sorted
            // the members are handed over as they were read, repeats included.
            if (sorted) out.sort_members_keep_last();
            return {};
        }
        default:
            return std::unexpected(peek_error(kExpectedValue));
    }
}

// To be called after the root value: it passes whitespace and accepts only the end of the text.
JsonResult<void> JsonTextReader::end_document() {
    if (peek_ws() >= 0) return std::unexpected(peek_error(kTrailingCharacters));
    return {};
}

namespace {

// The skipped paths as a tree of steps, the root first. Steps refer to each other by index, so
// that growing the list moves nothing that is referred to.
struct SkipStep {
    // Set on the step where a path ends. Step 0 is the root, which is no step's child, so index 0
    // is free to mean that no path leads on. The keys are views into the caller's paths, so the
    // tree must not outlive them.
    bool skip = false;
    std::vector<std::pair<std::string_view, std::size_t>> members;  // key, step
    std::size_t elements = 0;                                       // the step of each element; 0: none
};

// Finds the step for a key or adds it, so that paths with a common beginning share their steps and
// a key occurs once in each list.
std::size_t member_step(std::vector<SkipStep>& steps, std::size_t at, std::string_view key) {
    for (const auto& [name, next] : steps[at].members) {
        if (name == key) return next;
    }
    steps.emplace_back();
    // steps[at] is looked up again after the list has grown, as growing may have moved the steps.
    steps[at].members.emplace_back(key, steps.size() - 1);
    return steps.size() - 1;
}

std::size_t element_step(std::vector<SkipStep>& steps, std::size_t at) {
    if (steps[at].elements == 0) {
        steps.emplace_back();
        steps[at].elements = steps.size() - 1;
    }
    return steps[at].elements;
}

// For "a[].b" the root leads by "a" to step 1, its elements to step 2, and "b" to step 3, which is
// marked. Adding "a[].c" goes through steps 1 and 2 again and marks a new step 4.
std::vector<SkipStep> skip_tree(std::span<const std::string_view> paths) {
    std::vector<SkipStep> steps(1);
    for (std::string_view path : paths) {
        std::size_t at = 0;
        while (!path.empty()) {
            const std::size_t dot = path.find('.');
            // Without a dot the position is npos, and substr then takes the rest of the path as
            // the key.
            std::string_view key = path.substr(0, dot);
            path = dot == std::string_view::npos ? std::string_view() : path.substr(dot + 1);
            const bool each = key.ends_with("[]");
            if (each) key.remove_suffix(2);
            at = member_step(steps, at, key);
            if (each) at = element_step(steps, at);
        }
        if (at != 0) steps[at].skip = true;  // an empty path skips nothing
    }
    return steps;
}

JsonResult<void> read_skipping(JsonTextReader& reader, JsonValue& out, const std::vector<SkipStep>& steps,
                               std::size_t at);

// Reads an object as read_any does with sorted set, but looks up each key among the step's members
// to choose how its value is read. repeated is handed to the sort that drops the repeats, and
// stays null for nested objects.
JsonResult<void> read_object_skipping(JsonTextReader& reader, JsonValue& out, const std::vector<SkipStep>& steps,
                                      const SkipStep& step, std::vector<std::string>* repeated = nullptr) {
    if (auto r = reader.enter(); !r) return r;
    reader.eat();
    JsonValue::Object members;
    bool first = true;
    JsonResult<void> ret;
    while (true) {
        std::string_view key;
        auto more = reader.map_next_key(first, key);
        if (!more) {
            ret = std::unexpected(more.error());
            break;
        }
        if (!*more) break;
        // Stays 0 for a key on no path, whose value is then read whole. A repeated key finds the
        // same step each time, so each of its values is treated alike.
        std::size_t next = 0;
        for (const auto& [name, child] : step.members) {
            if (name == key) next = child;
        }
        members.emplace_back(std::string(key), JsonValue());
        if (auto r = reader.map_colon(); !r) {
            ret = r;
            break;
        }
        auto r = next != 0 ? read_skipping(reader, members.back().second, steps, next)
                           : reader.read_any(members.back().second, /*sorted=*/true);
        if (!r) {
            ret = r;
            break;
        }
    }
    reader.leave();
    if (!ret) return ret;
    if (auto r = reader.end_map(); !r) return r;
    out = JsonValue::object(std::move(members));
    out.sort_members_keep_last(repeated);
    return {};
}

// One step serves all the elements, since a path says "[]" and not which element.
JsonResult<void> read_array_skipping(JsonTextReader& reader, JsonValue& out, const std::vector<SkipStep>& steps,
                                     std::size_t element) {
    if (auto r = reader.enter(); !r) return r;
    reader.eat();
    JsonValue::Array items;
    bool first = true;
    JsonResult<void> ret;
    while (true) {
        auto more = reader.seq_next(first);
        if (!more) {
            ret = std::unexpected(more.error());
            break;
        }
        if (!*more) break;
        items.emplace_back();
        if (auto r = read_skipping(reader, items.back(), steps, element); !r) {
            ret = r;
            break;
        }
    }
    reader.leave();
    if (!ret) return ret;
    if (auto r = reader.end_seq(); !r) return r;
    out = JsonValue::array(std::move(items));
    return {};
}

// Reads one value at a step of the tree. Only the steps on a path recurse here, so the depth of
// this recursion is that of the longest path; below them read_any builds as usual.
JsonResult<void> read_skipping(JsonTextReader& reader, JsonValue& out, const std::vector<SkipStep>& steps,
                               std::size_t at) {
    const SkipStep& step = steps[at];
    // Tested before the members, so with both "a" and "a.b" given, the whole of a reads as null. A
    // skipped value does not use up the nesting count.
    if (step.skip) {
        out = JsonValue();
        return reader.ignore_value();
    }
    const int c = reader.peek_ws();
    // A path applies only where the value has the shape it expects. With "a.b" given, an a that is
    // a number or an array is read in full.
    if (c == '{' && !step.members.empty()) return read_object_skipping(reader, out, steps, step);
    if (c == '[' && step.elements != 0) return read_array_skipping(reader, out, steps, step.elements);
    return reader.read_any(out, /*sorted=*/true);
}

// Runs one reader over the text and requires the root value to be followed by nothing but
// whitespace. A request for repeated keys takes precedence over steps when the root is an object,
// and the callers below pass at most one of the two.
std::expected<JsonValue, JsonError> parse_document(std::string_view text, const std::vector<SkipStep>* steps,
                                                   std::vector<std::string>* repeated_root_keys = nullptr) {
    JsonTextReader reader(text);
    JsonValue value;
    JsonResult<void> read;
    if (repeated_root_keys != nullptr && reader.peek_ws() == '{') {
        // The root object read member by member, as a skipping read does, so that its repeats are
        // seen before only the last of each is kept.
        const std::vector<SkipStep> none(1);
        read = read_object_skipping(reader, value, none, none[0], repeated_root_keys);
    } else {
        read = steps != nullptr ? read_skipping(reader, value, *steps, 0) : reader.read_any(value, /*sorted=*/true);
    }
    if (read) read = reader.end_document();
    if (!read) {
        JsonError e = std::move(read.error());
        // Done here because the reader's errors carry only an offset, and the text is needed to
        // place it.
        e.locate(text);
        return std::unexpected(std::move(e));
    }
    return value;
}

}  // namespace

std::expected<JsonValue, JsonError> parse_json(std::string_view text) { return parse_document(text, nullptr); }

std::expected<JsonValue, JsonError> parse_json(std::string_view text, std::vector<std::string>& repeated_root_keys) {
    // Emptied first, so that keys from an earlier call do not remain when the root is not an
    // object or the read fails early.
    repeated_root_keys.clear();
    return parse_document(text, nullptr, &repeated_root_keys);
}

std::expected<JsonValue, JsonError> parse_json_skipping(std::string_view text,
                                                        std::span<const std::string_view> skipped) {
    if (skipped.empty()) return parse_document(text, nullptr);
    // The steps view the strings in skipped, which the caller keeps alive for the length of this
    // call.
    const std::vector<SkipStep> steps = skip_tree(skipped);
    return parse_document(text, &steps);
}

}  // namespace quarrow::platform
