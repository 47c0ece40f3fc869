/*
 * Moves records between C++ objects and JSON by walking the field tables of a RecordShape or
 * TaggedShape, and it reads either straight from text or from a tree parsed earlier. Both kinds of
 * reader share the helpers that judge a value (ranges, variant names, decimals, dates), so they
 * accept and word things alike. Those helpers return errors without a position; the text readers
 * put one on with fixed_at or a closing helper, while the tree readers pass them up as they are. A
 * tagged record read from text is held as parsed values until its tag is known, then goes through
 * the tree readers. The RecordShape constructor must have built key_order before
 * TaggedShape::finish runs, and finish must have run before write_tagged is used with sorted keys.
 */
#include "records/record_forms_machinery.h"

#include <algorithm>

#include "platform/float_text.h"
#include "platform/unicode.h"

namespace quarrow::records {

namespace msg = platform::json_msg;
using platform::JsonNumber;

namespace {
constexpr const char* kEofValue = "EOF while parsing a value";
constexpr const char* kEofObject = "EOF while parsing an object";
constexpr const char* kExpectedValue = "expected value";

// The error holds a message and no position, because the judging helpers do not know where the
// value stood.
Status fail(std::string message) { return std::unexpected(JsonError{std::move(message)}); }

// Where the text reader stands on an error that has no position yet.
Status fixed_at(JsonTextReader& r, Status st) {
    // A success passes through untouched, so callers can wrap a result without testing it first.
    if (!st) r.fix(st.error());
    return st;
}
}  // namespace

// ---------------------------------------------------------------------------------------------
// Shapes

RecordShape::RecordShape(std::string expecting_prefix, std::vector<FieldDesc> f)
    : expecting(std::move(expecting_prefix)), fields(std::move(f)) {
    // The parameters have been moved from by now, so the body must use the members. The text is
    // made once here and serves both array readers when an array is too short.
    array_expecting = msg::struct_with_elements(expecting, fields.size());
    key_order.resize(fields.size());
    // Positions are held in 16 bits, so a shape can have at most 65536 fields.
    for (std::size_t i = 0; i < fields.size(); ++i) key_order[i] = static_cast<std::uint16_t>(i);
    // Positions are sorted and not the fields, because the array form and the unsorted writer
    // depend on the declared order. Keys declared as "b", "a", "c" give {1, 0, 2}.
    std::sort(key_order.begin(), key_order.end(),
              [this](std::uint16_t a, std::uint16_t b) { return fields[a].key < fields[b].key; });
}

// Gives the field's place in declared order, or -1 for a key the record does not have, which the
// object readers pass over. The match is exact, and the size is compared first to turn most keys
// away cheaply.
int RecordShape::find(std::string_view key) const {
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const std::string_view k = fields[i].key;
        if (k.size() == key.size() && k == key) return static_cast<int>(i);
    }
    return -1;
}

// Works out, for each variant, where the tag falls among its sorted keys, so that write_tagged
// need not sort while writing. Orders are added in the order of `variants`, so key_orders[i]
// belongs to variant i. It has to run again if the tag or the variants change; the clear makes
// that possible.
void TaggedShape::finish() {
    key_orders.clear();
    for (const RecordShape* v : variants) {
        std::vector<int> order;
        // -1 stands for the tag, which is no field of the variant. With the tag "kind" and the
        // fields "amount" and "zone", the order comes out as {0, -1, 1}.
        order.push_back(-1);
        for (std::uint16_t i : v->key_order) order.push_back(i);
        std::sort(order.begin(), order.end(), [this, v](int a, int b) {
            const std::string_view ka = a < 0 ? tag : v->fields[static_cast<std::size_t>(a)].key;
            const std::string_view kb = b < 0 ? tag : v->fields[static_cast<std::size_t>(b)].key;
            return ka < kb;
        });
        key_orders.push_back(std::move(order));
    }
}

// ---------------------------------------------------------------------------------------------
// Writing

void write_field(JsonWriter& w, const void* rec, const FieldDesc& f) {
    // An omitted field leaves neither key nor value. It takes both the flag and a test function
    // that says the field is empty; a flagged field without such a function is written.
    if ((f.flags & omit_empty) && f.is_empty != nullptr && f.is_empty(rec)) return;
    w.declared_key(f.key);
    f.write(w, rec);
}

// Writes no braces, so that write_tagged can put the tag and the variant's fields in one object.
void write_record_members(JsonWriter& w, const void* rec, const RecordShape& shape) {
    if (w.sorted_keys()) {
        for (std::uint16_t i : shape.key_order) write_field(w, rec, shape.fields[i]);
    } else {
        // Declared order is also what the fast reader tries first when it looks up the next key.
        for (const FieldDesc& f : shape.fields) write_field(w, rec, f);
    }
}

void write_record(JsonWriter& w, const void* rec, const RecordShape& shape) {
    w.begin_object();
    write_record_members(w, rec, shape);
    w.end_object();
}

// One index picks the entry in `variants`, `wire_names` and `key_orders`, so the three must line
// up. The field writers get the pointer to the alternative from shape.get, not the outer object.
void write_tagged(JsonWriter& w, const void* obj, const TaggedShape& shape) {
    const std::size_t i = shape.index(obj);
    const RecordShape& variant = *shape.variants[i];
    const void* alt = shape.get(obj);
    w.begin_object();
    if (w.sorted_keys()) {
        // The tag has to be merged into its sorted place, so the plain member writer cannot be
        // used here; without sorting, the tag goes first and the members follow.
        for (int k : shape.key_orders[i]) {
            if (k < 0) {
                w.declared_key(shape.tag);
                w.string(shape.wire_names[i]);
            } else {
                write_field(w, alt, variant.fields[static_cast<std::size_t>(k)]);
            }
        }
    } else {
        w.declared_key(shape.tag);
        w.string(shape.wire_names[i]);
        write_record_members(w, alt, variant);
    }
    w.end_object();
}

// ---------------------------------------------------------------------------------------------
// Reading text

namespace detail {

// `out` is a view of what the parser returned, so a caller should use or copy it before reading
// on, as the callers here do. It is left as it was on failure.
Status read_string_text(JsonTextReader& r, std::string_view expected, std::string_view& out) {
    // The first character decides, as in the other text readers: the right one starts the value, a
    // negative one means the input has ended, and anything else is an error naming what was
    // expected.
    const int c = r.peek_ws();
    if (c == '"') {
        // parse_string starts after the opening quote, so the quote is taken here. parse_number
        // below is different: its first character belongs to the number and must stay unread.
        r.eat();
        auto s = r.parse_string();
        if (!s) return std::unexpected(s.error());
        out = *s;
        return {};
    }
    if (c < 0) return std::unexpected(r.peek_error(kEofValue));
    return std::unexpected(r.peek_invalid_type(expected));
}

Status read_number_text(JsonTextReader& r, std::string_view expected, JsonNumber& out) {
    const int c = r.peek_ws();
    if (c == '-' || (c >= '0' && c <= '9')) {
        auto n = r.parse_number();
        if (!n) return std::unexpected(n.error());
        out = *n;
        return {};
    }
    if (c < 0) return std::unexpected(r.peek_error(kEofValue));
    return std::unexpected(r.peek_invalid_type(expected));
}

// Accepts only a number held as U64 and no larger than `max`. With a max of 255, 255 passes and
// 300 is an invalid value. A number held as I64 is refused whatever its value, and one held as F64
// is a wrong type even when it is whole. `out` is written only on success.
Status integer_in_range(const JsonNumber& n, std::uint64_t max, std::string_view kind, std::uint64_t& out) {
    switch (n.kind) {
        case JsonNumber::Kind::U64:
            if (n.u > max) return fail(msg::invalid_value(msg::found_u64(n.u), kind));
            out = n.u;
            return {};
        case JsonNumber::Kind::I64:
            return fail(msg::invalid_value(msg::found_i64(n.i), kind));
        case JsonNumber::Kind::F64:
            return fail(msg::invalid_type(msg::found_f64(n.f), kind));
    }
    return {};
}

namespace {
// A parsed number as the text reader would have held it; false for any other kind of value.
bool number_of(const JsonValue& v, JsonNumber& n) {
    // Putting a tree's number into a JsonNumber lets integer_in_range and decimal_from_number
    // serve trees and text with the same rules and messages. When the result is false, `n` holds
    // nothing of use.
    switch (v.kind()) {
        case JsonValue::Kind::U64:
            n.kind = JsonNumber::Kind::U64;
            n.u = v.as_u64();
            return true;
        case JsonValue::Kind::I64:
            n.kind = JsonNumber::Kind::I64;
            n.i = v.as_i64();
            return true;
        case JsonValue::Kind::F64:
            n.kind = JsonNumber::Kind::F64;
            n.f = v.as_f64();
            return true;
        default:
            return false;
    }
}
}  // namespace

Status tree_integer(const JsonValue& v, std::uint64_t max, std::string_view kind, std::uint64_t& out) {
    JsonNumber n;
    if (!number_of(v, n)) return fail(msg::invalid_type(v.unexpected(), kind));
    return integer_in_range(n, max, kind, out);
}

Status bool_text(JsonTextReader& r, bool& out) {
    const int c = r.peek_ws();
    // One letter settles which word it must be, and parse_ident checks the rest. `out` is set
    // before that check, so "trxe" fails with `out` already true; callers must go by the status.
    if (c == 't') {
        r.eat();
        out = true;
        return r.parse_ident("rue");
    }
    if (c == 'f') {
        r.eat();
        out = false;
        return r.parse_ident("alse");
    }
    if (c < 0) return std::unexpected(r.peek_error(kEofValue));
    return std::unexpected(r.peek_invalid_type("a boolean"));
}

Status bool_tree(const JsonValue& v, bool& out) {
    // Nothing is converted: 0, 1 and "true" are refused as wrong types.
    if (v.kind() != JsonValue::Kind::Bool) return fail(msg::invalid_type(v.unexpected(), "a boolean"));
    out = v.as_bool();
    return {};
}

// The string must be exactly one Unicode scalar, so the decoded length has to cover all of it. A
// two-byte "é" decodes with length 2 of 2 and passes; "ab" decodes with length 1 of 2 and fails,
// as does a letter followed by a combining accent.
Status char_from(std::string_view s, char32_t& out) {
    if (!s.empty()) {
        const platform::Utf8Decoded d = platform::decode_utf8(s, 0);
        if (d.valid && d.length == s.size()) {
            out = d.scalar;
            return {};
        }
    }
    return fail(msg::invalid_value(msg::found_string(s), "a character"));
}

void write_char(JsonWriter& w, char32_t c) {
    std::string text;
    platform::append_utf8(text, c);
    w.string(text);
}

// The index found here is also the index into `carries_text` for enums and into `variants` for
// tagged records, so the name lists must keep the same order as those. Matching is exact, and
// `out` is untouched when no name fits.
Status variant_index(std::string_view value, std::span<const std::string_view> names, std::size_t& out) {
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i] == value) {
            out = i;
            return {};
        }
    }
    return fail(msg::unknown_variant(value, names.data(), names.size()));
}

namespace {
// An empty span means that no variant carries a text, and it must be tested first because indexing
// it would be out of bounds. A span that is not empty needs an entry for each name.
bool carries(std::span<const bool> carries_text, std::size_t i) { return !carries_text.empty() && carries_text[i]; }
}  // namespace

// A variant without text may be given as "name" or {"name": null}; one with text only as {"name":
// "text"}. `text` is written only for a variant that carries one, so it may be null when
// `carries_text` is empty.
Status enum_text(JsonTextReader& r, std::span<const std::string_view> names, std::span<const bool> carries_text,
                 std::size_t& index, std::string* text) {
    const int c = r.peek_ws();
    if (c == '"') {
        r.eat();
        auto s = r.parse_string();
        if (!s) return std::unexpected(s.error());
        // The string has been read by now, so the error takes the position after it.
        if (auto st = variant_index(*s, names, index); !st) return fixed_at(r, st);
        if (carries(carries_text, index))
            return std::unexpected(r.fixed(msg::invalid_type("unit variant", "newtype variant")));
        return {};
    }
    if (c == '{') {
        // The nesting is counted before the brace is taken; if that is refused, the function
        // returns with the brace unread and with no leave to match.
        if (auto st = r.enter(); !st) return st;
        r.eat();
        // The many early returns are gathered in a lambda so that the one r.leave() after it runs
        // on success and on failure alike.
        Status ret = [&]() -> Status {
            // The variant's name, a colon, then its content.
            const int k = r.peek_ws();
            if (k < 0) return std::unexpected(r.peek_error(kEofValue));
            if (k != '"') return std::unexpected(r.peek_invalid_type("variant identifier"));
            r.eat();
            auto s = r.parse_string();
            if (!s) return std::unexpected(s.error());
            if (auto st = variant_index(*s, names, index); !st) return fixed_at(r, st);
            if (auto st = r.map_colon(); !st) return st;
            if (carries(carries_text, index)) {
                std::string_view t;
                if (auto st = read_string_text(r, "a string", t); !st) return st;
                text->assign(t);
                return {};
            }
            // A variant without data takes null as its content and nothing else, not even an empty
            // object, which enum_tree accepts in buffered content.
            const int v = r.peek_ws();
            if (v == 'n') {
                r.eat();
                return r.parse_ident("ull");
            }
            if (v < 0) return std::unexpected(r.peek_error(kEofValue));
            return std::unexpected(r.peek_invalid_type("unit"));
        }();
        r.leave();
        if (!ret) return ret;
        // The object must end after its one member. A comma and a second member therefore fail
        // with "expected value", and running out of input has its own message.
        const int e = r.peek_ws();
        if (e == '}') {
            r.eat();
            return {};
        }
        if (e >= 0) return std::unexpected(r.error(kExpectedValue));
        return std::unexpected(r.error(kEofObject));
    }
    if (c < 0) return std::unexpected(r.peek_error(kEofValue));
    // A value of another kind, such as 5, gets "expected value" here and not the invalid-type
    // error that enum_tree gives for it.
    return std::unexpected(r.peek_error(kExpectedValue));
}

Status enum_tree(const JsonValue& v, TreeMode mode, std::span<const std::string_view> names,
                 std::span<const bool> carries_text, std::size_t& index, std::string* text) {
    if (v.kind() == JsonValue::Kind::String) {
        if (auto st = variant_index(v.as_string(), names, index); !st) return st;
        if (carries(carries_text, index)) return fail(msg::invalid_type("unit variant", "newtype variant"));
        return {};
    }
    if (v.kind() == JsonValue::Kind::Object) {
        const auto& members = v.as_object();
        // Both {} and an object of two members are refused, which also makes members[0] valid
        // below.
        if (members.size() != 1) return fail(msg::invalid_value("map", "map with a single key"));
        if (auto st = variant_index(members[0].first, names, index); !st) return st;
        const JsonValue& content = members[0].second;
        if (carries(carries_text, index)) {
            if (content.kind() != JsonValue::Kind::String)
                return fail(msg::invalid_type(content.unexpected(), "a string"));
            *text = content.as_string();
            return {};
        }
        // null means the variant has no data, so {"name": null} equals "name" here as it does in
        // enum_text.
        if (content.is_null()) return {};
        // Buffered content also takes an empty object for a variant without data.
        if (mode == TreeMode::Content && content.kind() == JsonValue::Kind::Object && content.as_object().empty())
            return {};
        return fail(msg::invalid_type(content.unexpected(), "unit"));
    }
    return fail(msg::invalid_type(v.unexpected(), "string or map"));
}

namespace {
// The text goes whole to the decimal parser and never through a double, so quoting a fraction
// avoids the rounding that a bare one gets.
Status decimal_from_string(std::string_view s, std::string_view expecting, platform::Decimal& out) {
    auto d = platform::Decimal::parse(s);
    if (!d) return fail(msg::invalid_value(msg::found_string(s), expecting));
    out = *d;
    return {};
}

// Integers convert directly. Only F64 leaves the switch for the conversion by way of text below.
Status decimal_from_number(const JsonNumber& n, std::string_view expecting, platform::Decimal& out) {
    switch (n.kind) {
        case JsonNumber::Kind::U64:
            out = platform::Decimal::from_uint64(n.u);
            return {};
        case JsonNumber::Kind::I64:
            out = platform::Decimal::from_int64(n.i);
            return {};
        case JsonNumber::Kind::F64:
            break;
    }
    // The number was already rounded to a double when it was parsed, so a bare
    // 0.1234567890123456789 has lost digits that the quoted form would still hand to the parser.
    // Parsing can still fail, and the message then shows the double.
    auto d = platform::Decimal::parse(platform::shortest_positional(n.f));
    if (!d) return fail(msg::invalid_value(msg::found_f64(n.f), expecting));
    out = *d;
    return {};
}
}  // namespace

namespace {
// Opens an array or object, counting its nesting; anything else is the kind's invalid-type error.
Status open_bracket_text(JsonTextReader& r, char bracket, std::string_view expected) {
    const int c = r.peek_ws();
    if (c == bracket) {
        // On success the reader is one level deeper and just past the bracket, and the matching
        // close_seq_text or close_map_text must follow. When this function fails, neither should
        // be called.
        if (auto st = r.enter(); !st) return st;
        r.eat();
        return {};
    }
    if (c < 0) return std::unexpected(r.peek_error(kEofValue));
    return std::unexpected(r.peek_invalid_type(expected));
}

// Leaves an array or object: the closing bracket is read even after an error inside, because an
// error without a position takes the one where the reader stands after it.
Status close_bracket_text(JsonTextReader& r, Status ret, Status end) {
    // An error from inside wins over one from the closing bracket, whose result is then dropped.
    if (!ret) return fixed_at(r, std::move(ret));
    return fixed_at(r, std::move(end));
}
}  // namespace

Status open_seq_text(JsonTextReader& r, std::string_view expected) { return open_bracket_text(r, '[', expected); }
Status open_map_text(JsonTextReader& r, std::string_view expected) { return open_bracket_text(r, '{', expected); }

// Takes the result of reading the elements, undoes the enter, and reads the bracket before any
// position is given. If the elements failed with a missing field and the bracket is wrong too, the
// caller sees the missing field.
Status close_seq_text(JsonTextReader& r, Status ret) {
    r.leave();
    Status end = r.end_seq();
    return close_bracket_text(r, std::move(ret), std::move(end));
}

Status close_map_text(JsonTextReader& r, Status ret) {
    r.leave();
    Status end = r.end_map();
    return close_bracket_text(r, std::move(ret), std::move(end));
}

}  // namespace detail

namespace {

// Which fields an object gave: a bit per field on the stack for ordinary records, which is every
// record the system declares; the heap only for records of more than 128 fields.
class SeenFields {
public:
    explicit SeenFields(std::size_t n) {
        // 128 fields still fit in the two inline words. For 130, (130 + 63) / 64 gives 3 words on
        // the heap, zeroed by resize.
        if (n > kInline * 64) heap_.resize((n + 63) / 64);
    }
    // Field 70 is bit 6 of word 1. There is no bounds check, so `i` must be below the count given
    // to the constructor.
    bool operator[](std::size_t i) const { return (words()[i / 64] >> (i % 64)) & 1u; }
    void set(std::size_t i) { words()[i / 64] |= std::uint64_t{1} << (i % 64); }

private:
    static constexpr std::size_t kInline = 2;
    // An empty heap_ means the inline words are in use; this holds because heap_ is sized only in
    // the constructor.
    std::uint64_t* words() { return heap_.empty() ? inline_ : heap_.data(); }
    const std::uint64_t* words() const { return heap_.empty() ? inline_ : heap_.data(); }
    std::uint64_t inline_[kInline] = {0, 0};
    std::vector<std::uint64_t> heap_;
};

// Fields not given once the object has ended: the first required one in wire order fails.
Status check_missing(const RecordShape& shape, const SeenFields& seen) {
    // A field that may be missing is let through and nothing is written for it, so the record
    // keeps what it held on entry; callers must pass one that already has its defaults.
    for (std::size_t i = 0; i < shape.fields.size(); ++i) {
        if (seen[i]) continue;
        if ((shape.fields[i].flags & (optional_field | defaulted)) == 0)
            return fail(msg::missing_field(shape.fields[i].key));
    }
    return {};
}

// Reads members in whatever order they come, up to the end of the object, and leaves the closing
// brace to close_map_text.
Status record_object_text(JsonTextReader& r, void* rec, const RecordShape& shape) {
    SeenFields seen(shape.fields.size());
    bool first = true;
    while (true) {
        std::string_view key;
        auto more = r.map_next_key(first, key);
        if (!more) return std::unexpected(more.error());
        if (!*more) break;
        const int i = shape.find(key);
        if (i < 0) {
            // The value of an unknown key is still read and dropped, or the next turn would start
            // at the colon. Unknown keys are not recorded, so they may repeat.
            if (auto st = r.map_colon(); !st) return st;
            if (auto st = r.ignore_value(); !st) return st;
            continue;
        }
        // A repeat is refused before its value is read, so the first value in the record is not
        // overwritten.
        if (seen[static_cast<std::size_t>(i)])
            return fail(msg::duplicate_field(shape.fields[static_cast<std::size_t>(i)].key));
        if (auto st = r.map_colon(); !st) return st;
        if (auto st = shape.fields[static_cast<std::size_t>(i)].read_text(r, rec); !st) return st;
        seen.set(static_cast<std::size_t>(i));
    }
    return check_missing(shape, seen);
}

// Elements fill the fields by position. The loop stops after the last field without asking for
// more, which leaves a surplus element for end_seq to judge.
Status record_array_text(JsonTextReader& r, void* rec, const RecordShape& shape) {
    bool first = true;
    for (std::size_t i = 0; i < shape.fields.size(); ++i) {
        auto more = r.seq_next(first);
        if (!more) return std::unexpected(more.error());
        if (!*more) {
            // Only `defaulted` excuses a short array. An optional field must have its element
            // here, though an object may leave it out.
            if (shape.fields[i].flags & defaulted) continue;
            return fail(msg::invalid_length(i, shape.array_expecting));
        }
        if (auto st = shape.fields[i].read_text(r, rec); !st) return st;
    }
    return {};
}

}  // namespace

// Takes both the object and the array form. The result goes through the closing helper even when
// it is an error, so the nesting count stays even and the error gets a position. Fields read
// before a failure stay in `rec`.
Status read_record_text(JsonTextReader& r, void* rec, const RecordShape& shape) {
    const int c = r.peek_ws();
    if (c == '{') {
        if (auto st = r.enter(); !st) return st;
        r.eat();
        Status ret = record_object_text(r, rec, shape);
        return detail::close_map_text(r, std::move(ret));
    }
    if (c == '[') {
        if (auto st = r.enter(); !st) return st;
        r.eat();
        Status ret = record_array_text(r, rec, shape);
        return detail::close_seq_text(r, std::move(ret));
    }
    if (c < 0) return std::unexpected(r.peek_error(kEofValue));
    return std::unexpected(r.peek_invalid_type(shape.expecting));
}

// ---------------------------------------------------------------------------------------------
// Reading parsed trees

namespace {

// Object form over members that may include a tag to pass over (tagged records' variants).
Status record_members_tree(const JsonValue::Object& members, std::string_view skip_key, TreeMode mode, void* rec,
                           const RecordShape& shape) {
    SeenFields seen(shape.fields.size());
    for (const auto& [key, value] : members) {
        // The tag is not a field of the variant and was judged before this call. An empty skip_key
        // means a plain record with nothing to pass over.
        if (!skip_key.empty() && key == skip_key) continue;
        const int i = shape.find(key);
        if (i < 0) continue;
        const auto k = static_cast<std::size_t>(i);
        if (seen[k]) return fail(msg::duplicate_field(shape.fields[k].key));
        if (auto st = shape.fields[k].read_tree(value, mode, rec); !st) return st;
        seen.set(k);
    }
    return check_missing(shape, seen);
}

// Follows record_array_text, but the length is known here, so surplus elements are refused at the
// end. As that check comes last, a bad element is reported before a wrong length.
Status record_elements_tree(std::span<const JsonValue> items, TreeMode mode, void* rec, const RecordShape& shape) {
    for (std::size_t i = 0; i < shape.fields.size(); ++i) {
        if (i >= items.size()) {
            if (shape.fields[i].flags & defaulted) continue;
            return fail(msg::invalid_length(i, shape.array_expecting));
        }
        if (auto st = shape.fields[i].read_tree(items[i], mode, rec); !st) return st;
    }
    if (items.size() > shape.fields.size()) {
        // The mode changes only the wording: five elements for three fields fail either way, with
        // the length given as 5.
        if (mode == TreeMode::Value) return fail(msg::invalid_length(items.size(), "fewer elements in array"));
        return fail(msg::invalid_length(items.size(), msg::elements_in_sequence(shape.fields.size())));
    }
    return {};
}

}  // namespace

Status read_record_tree(const JsonValue& v, TreeMode mode, void* rec, const RecordShape& shape) {
    if (v.kind() == JsonValue::Kind::Object) return record_members_tree(v.as_object(), {}, mode, rec, shape);
    if (v.kind() == JsonValue::Kind::Array) return record_elements_tree(v.as_array(), mode, rec, shape);
    return fail(msg::invalid_type(v.unexpected(), shape.expecting));
}

// ---------------------------------------------------------------------------------------------
// Tagged records

namespace {

// The tag's value: a wire name, or in buffered content also a variant's index.
Status tag_from_tree(const JsonValue& v, TreeMode mode, const TaggedShape& shape, std::size_t& index) {
    if (v.kind() == JsonValue::Kind::String) return detail::variant_index(v.as_string(), shape.wire_names, index);
    if (mode == TreeMode::Content && v.kind() == JsonValue::Kind::U64) {
        // The range is checked before the cast. With two variants, 0 and 1 are taken, while 2
        // fails with "variant index 0 <= i < 2". Outside buffered content a number falls through
        // to the wrong-type error.
        if (v.as_u64() < shape.wire_names.size()) {
            index = static_cast<std::size_t>(v.as_u64());
            return {};
        }
        std::string expected = "variant index 0 <= i < ";
        expected += std::to_string(shape.wire_names.size());
        return fail(msg::invalid_value(msg::found_u64(v.as_u64()), expected));
    }
    return fail(msg::invalid_type(v.unexpected(), "variant identifier"));
}

// The tag in text must be a name; the index form is taken only by tag_from_tree.
Status tag_from_text(JsonTextReader& r, const TaggedShape& shape, std::size_t& index) {
    std::string_view s;
    if (auto st = detail::read_string_text(r, "variant identifier", s); !st) return st;
    if (auto st = detail::variant_index(s, shape.wire_names, index); !st) return fixed_at(r, st);
    return {};
}

// Reads the variant's fields from the content held beside the tag: the object's other members,
// or the array's elements after the tag.
Status variant_from_content(const JsonValue* object, std::span<const JsonValue> rest, std::size_t index, void* obj,
                            const TaggedShape& shape) {
    // Runs only once the tag has been judged, so a bad tag leaves `obj` alone. The field readers
    // fill the alternative that emplace returns, so this must come before them.
    void* alt = shape.emplace(obj, index);
    const RecordShape& variant = *shape.variants[index];
    // A null `object` selects the array form. The fields are read as buffered content whatever
    // mode the caller had, so an enum field here also takes an empty object for a variant without
    // data.
    if (object != nullptr) return record_members_tree(object->as_object(), shape.tag, TreeMode::Content, alt, variant);
    return record_elements_tree(rest, TreeMode::Content, alt, variant);
}

}  // namespace

Status read_tagged_text(JsonTextReader& r, void* obj, const TaggedShape& shape) {
    const int c = r.peek_ws();
    std::size_t index = 0;
    bool have_tag = false;
    // The tag may stand after other members, as in {"amount": 5, "kind": "x"}, so their values are
    // kept here until the variant is known.
    JsonValue content;
    if (c == '{') {
        if (auto st = r.enter(); !st) return st;
        r.eat();
        JsonValue::Object members;
        Status ret = [&]() -> Status {
            bool first = true;
            while (true) {
                std::string_view key;
                auto more = r.map_next_key(first, key);
                if (!more) return std::unexpected(more.error());
                if (!*more) return {};
                // The tag is read at once and kept out of `members`, so an unknown name is
                // reported where it stands.
                if (key == shape.tag) {
                    if (have_tag) return fail(msg::duplicate_field(shape.tag));
                    if (auto st = r.map_colon(); !st) return st;
                    if (auto st = tag_from_text(r, shape, index); !st) return st;
                    have_tag = true;
                    continue;
                }
                // The key is copied because the view may not outlast the next read. Repeats are
                // kept too, which lets record_members_tree refuse a field given twice.
                members.emplace_back(std::string(key), JsonValue());
                if (auto st = r.map_colon(); !st) return st;
                if (auto st = r.read_any(members.back().second, /*sorted=*/false); !st) return st;
            }
        }();
        // The whole object is read before a missing tag or a bad field is judged, so malformed
        // text further on is reported first.
        if (auto st = detail::close_map_text(r, std::move(ret)); !st) return st;
        if (!have_tag) return std::unexpected(r.fixed(msg::missing_field(shape.tag)));
        content = JsonValue::object(std::move(members));
        Status st = variant_from_content(&content, {}, index, obj, shape);
        // The fields are judged after the closing brace, so an error without a position gets that
        // place and not the field's own.
        return fixed_at(r, std::move(st));
    }
    if (c == '[') {
        if (auto st = r.enter(); !st) return st;
        r.eat();
        JsonValue::Array items;
        Status ret = [&]() -> Status {
            bool first = true;
            // The tag must be the first element, since the ones after it are matched to fields by
            // position.
            auto more = r.seq_next(first);
            if (!more) return std::unexpected(more.error());
            if (!*more) return fail(msg::missing_field(shape.tag));
            if (auto st = tag_from_text(r, shape, index); !st) return st;
            have_tag = true;
            while (true) {
                more = r.seq_next(first);
                if (!more) return std::unexpected(more.error());
                if (!*more) return {};
                items.emplace_back();
                if (auto st = r.read_any(items.back(), /*sorted=*/false); !st) return st;
            }
        }();
        if (auto st = detail::close_seq_text(r, std::move(ret)); !st) return st;
        Status st = variant_from_content(nullptr, items, index, obj, shape);
        return fixed_at(r, std::move(st));
    }
    if (c < 0) return std::unexpected(r.peek_error(kEofValue));
    return std::unexpected(r.peek_invalid_type(shape.expecting));
}

Status read_tagged_tree(const JsonValue& v, TreeMode mode, void* obj, const TaggedShape& shape) {
    if (v.kind() == JsonValue::Kind::Object) {
        // The tag is judged where it stands, as the members are walked.
        bool have_tag = false;
        std::size_t index = 0;
        // The walk covers all members before a field is read, so a second tag is refused wherever
        // it stands. `mode` matters only to the tag here.
        for (const auto& [key, value] : v.as_object()) {
            if (key != shape.tag) continue;
            if (have_tag) return fail(msg::duplicate_field(shape.tag));
            if (auto st = tag_from_tree(value, mode, shape, index); !st) return st;
            have_tag = true;
        }
        if (!have_tag) return fail(msg::missing_field(shape.tag));
        return variant_from_content(&v, {}, index, obj, shape);
    }
    if (v.kind() == JsonValue::Kind::Array) {
        const auto& items = v.as_array();
        if (items.empty()) return fail(msg::missing_field(shape.tag));
        std::size_t index = 0;
        if (auto st = tag_from_tree(items[0], mode, shape, index); !st) return st;
        // With the tag cut off, element 1 goes to field 0. Lengths in errors do not count the tag:
        // an array holding only the tag gives invalid length 0 if the first field is required.
        return variant_from_content(nullptr, std::span<const JsonValue>(items).subspan(1), index, obj, shape);
    }
    return fail(msg::invalid_type(v.unexpected(), shape.expecting));
}

// ---------------------------------------------------------------------------------------------
// Decimals

namespace detail {

Status decimal_text(JsonTextReader& r, std::string_view expecting, platform::Decimal& out) {
    const int c = r.peek_ws();
    if (c == '"') {
        r.eat();
        auto s = r.parse_string();
        if (!s) return std::unexpected(s.error());
        // The converters know no position, so the error is placed here, after the value has been
        // read.
        return fixed_at(r, decimal_from_string(*s, expecting, out));
    }
    if (c == '-' || (c >= '0' && c <= '9')) {
        auto n = r.parse_number();
        if (!n) return std::unexpected(n.error());
        return fixed_at(r, decimal_from_number(*n, expecting, out));
    }
    if (c < 0) return std::unexpected(r.peek_error(kEofValue));
    return std::unexpected(r.peek_invalid_type(expecting));
}

// Uses the same two converters as decimal_text, so text and trees agree on the value and on the
// wording of a refusal.
Status decimal_tree(const JsonValue& v, std::string_view expecting, platform::Decimal& out) {
    if (v.kind() == JsonValue::Kind::String) return decimal_from_string(v.as_string(), expecting, out);
    JsonNumber n;
    if (!number_of(v, n)) return fail(msg::invalid_type(v.unexpected(), expecting));
    return decimal_from_number(n, expecting, out);
}

}  // namespace detail

// ---------------------------------------------------------------------------------------------
// Calendar dates

namespace {
Status date_from_string(std::string_view s, platform::Date& out) {
    const std::optional<platform::Date> d = platform::parse_iso_date(s);
    if (!d) return fail(msg::invalid_value(msg::found_string(s), DateCodec::kExpecting));
    out = *d;
    return {};
}
}  // namespace

Status DateCodec::read_text(JsonTextReader& r, platform::Date& out) {
    std::string_view s;
    // A number here is an invalid type, while a string that does not parse as a date is an invalid
    // value; both messages name kExpecting.
    if (auto st = detail::read_string_text(r, kExpecting, s); !st) return st;
    return fixed_at(r, date_from_string(s, out));
}

// The mode has no name because dates are read alike in both.
Status DateCodec::read_tree(const JsonValue& v, TreeMode, platform::Date& out) {
    if (v.kind() != JsonValue::Kind::String) return fail(msg::invalid_type(v.unexpected(), kExpecting));
    return date_from_string(v.as_string(), out);
}

}  // namespace quarrow::records
