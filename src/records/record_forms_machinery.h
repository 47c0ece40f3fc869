#pragma once
// The record-forms machinery: every record type declares its fields once (record_forms.h), and its
// compact and pretty writers, the saved form, the text reader, the parsed-value reader, the
// reader of buffered content (what a tagged record holds while its tag is sought) and the fast
// reader (straight from the text on a SIMD parser) all come from that declaration, with one set
// of rules and messages.
//
// Included where records are read or written generically or their operations are defined: the
// record families' units (QUARROW_DEFINE_RECORD_FORMS), the fingerprints, the command arguments.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "platform/calendar.h"
#include "platform/decimal.h"
#include "platform/json/json_error.h"
#include "platform/json/json_fast_reader.h"
#include "platform/json/json_text.h"
#include "platform/json/json_value.h"
#include "platform/json/json_write.h"
#include "platform/timestamp.h"
#include "platform/work_in_stretches.h"
#include "records/record_forms.h"

namespace quarrow::records {

// ---------------------------------------------------------------------------------------------
// Shapes: a record's fields made into readers and writers

struct FieldDesc {
    std::string_view key;
    std::uint8_t flags = 0;
    void (*write)(JsonWriter&, const void*) = nullptr;
    bool (*is_empty)(const void*) = nullptr;
    Status (*read_text)(JsonTextReader&, void*) = nullptr;
    Status (*read_tree)(const JsonValue&, TreeMode, void*) = nullptr;
    bool (*read_fast)(platform::JsonFastReader&, void*) = nullptr;  // nullptr: no fast reader
};

// The shape of a record (or of one variant of a tagged record), computed once from its fields.
struct RecordShape {
    std::string expecting;        // "struct T" or "struct variant T::V"
    std::string array_expecting;  // "… with N elements"
    std::vector<FieldDesc> fields;
    std::vector<std::uint16_t> key_order;  // field indexes by byte order of their keys
    RecordShape(std::string expecting_prefix, std::vector<FieldDesc> fields);
    int find(std::string_view key) const;
};

void write_record(JsonWriter& w, const void* rec, const RecordShape& shape);
// Writes the record's members (no braces); for tagged records, whose tag member comes first.
void write_record_members(JsonWriter& w, const void* rec, const RecordShape& shape);
// One member: its key and value, or nothing when it is left out empty.
void write_field(JsonWriter& w, const void* rec, const FieldDesc& f);
Status read_record_text(JsonTextReader& r, void* rec, const RecordShape& shape);
Status read_record_tree(const JsonValue& v, TreeMode mode, void* rec, const RecordShape& shape);

// ---------------------------------------------------------------------------------------------
// Codecs of the value kinds. A codec has write, read_text and read_tree, and may have is_empty.

namespace detail {
Status read_string_text(JsonTextReader& r, std::string_view expected, std::string_view& out);
Status read_number_text(JsonTextReader& r, std::string_view expected, platform::JsonNumber& out);
Status integer_in_range(const platform::JsonNumber& n, std::uint64_t max, std::string_view kind, std::uint64_t& out);
Status tree_integer(const JsonValue& v, std::uint64_t max, std::string_view kind, std::uint64_t& out);
Status bool_text(JsonTextReader& r, bool& out);
Status bool_tree(const JsonValue& v, bool& out);
Status char_from(std::string_view s, char32_t& out);
void write_char(JsonWriter& w, char32_t c);

// Enumerations: the index of a wire name, or the unknown-variant error.
Status variant_index(std::string_view value, std::span<const std::string_view> names, std::size_t& out);
// Text reader of an enumeration value; `carries_text` may be empty (no variant carries text).
Status enum_text(JsonTextReader& r, std::span<const std::string_view> names, std::span<const bool> carries_text,
                 std::size_t& index, std::string* text);
Status enum_tree(const JsonValue& v, TreeMode mode, std::span<const std::string_view> names,
                 std::span<const bool> carries_text, std::size_t& index, std::string* text);

Status open_seq_text(JsonTextReader& r, std::string_view expected);
Status close_seq_text(JsonTextReader& r, Status ret);
Status open_map_text(JsonTextReader& r, std::string_view expected);
Status close_map_text(JsonTextReader& r, Status ret);
}  // namespace detail

struct TextCodec {
    using type = std::string;
    static void write(JsonWriter& w, const std::string& v) { w.string(v); }
    static bool is_empty(const std::string& v) { return v.empty(); }
    static Status read_text(JsonTextReader& r, std::string& out) {
        std::string_view s;
        if (auto st = detail::read_string_text(r, "a string", s); !st) return st;
        out.assign(s);
        return {};
    }
    static Status read_tree(const JsonValue& v, TreeMode, std::string& out) {
        if (v.kind() != JsonValue::Kind::String)
            return std::unexpected(JsonError{platform::json_msg::invalid_type(v.unexpected(), "a string")});
        out = v.as_string();
        return {};
    }
};

template <class Int, std::uint64_t Max, const char* Kind>
struct UnsignedCodec {
    using type = Int;
    static void write(JsonWriter& w, Int v) { w.u64(v); }
    static Status read_text(JsonTextReader& r, Int& out) {
        platform::JsonNumber n;
        if (auto st = detail::read_number_text(r, Kind, n); !st) return st;
        std::uint64_t v = 0;
        if (auto st = detail::integer_in_range(n, Max, Kind, v); !st) {
            JsonError e = std::move(st.error());
            r.fix(e);
            return std::unexpected(std::move(e));
        }
        out = static_cast<Int>(v);
        return {};
    }
    static Status read_tree(const JsonValue& v, TreeMode, Int& out) {
        std::uint64_t x = 0;
        if (auto st = detail::tree_integer(v, Max, Kind, x); !st) return st;
        out = static_cast<Int>(x);
        return {};
    }
};

struct BoolCodec {
    using type = bool;
    static void write(JsonWriter& w, bool v) { w.boolean(v); }
    static bool is_empty(bool v) { return !v; }  // false, where a field is left out when empty
    static Status read_text(JsonTextReader& r, bool& out) { return detail::bool_text(r, out); }
    static Status read_tree(const JsonValue& v, TreeMode, bool& out) { return detail::bool_tree(v, out); }
};

// One Unicode scalar value, written as a one-character string.
struct CharCodec {
    using type = char32_t;
    static void write(JsonWriter& w, char32_t v) { detail::write_char(w, v); }
    static Status read_text(JsonTextReader& r, char32_t& out) {
        std::string_view s;
        if (auto st = detail::read_string_text(r, "a character", s); !st) return st;
        if (auto st = detail::char_from(s, out); !st) {
            JsonError e = std::move(st.error());
            r.fix(e);
            return std::unexpected(std::move(e));
        }
        return {};
    }
    static Status read_tree(const JsonValue& v, TreeMode, char32_t& out) {
        if (v.kind() != JsonValue::Kind::String)
            return std::unexpected(JsonError{platform::json_msg::invalid_type(v.unexpected(), "a character")});
        return detail::char_from(v.as_string(), out);
    }
};

// An instant: written as RFC 3339 text in UTC; read from RFC 3339 text with any offset.
struct TimestampCodec {
    using type = platform::Timestamp;
    static void write(JsonWriter& w, const platform::Timestamp& v) { w.string(platform::format_rfc3339(v)); }
    static Status read_text(JsonTextReader& r, platform::Timestamp& out) {
        std::string_view s;
        if (auto st = detail::read_string_text(r, kExpecting, s); !st) return st;
        auto t = platform::parse_rfc3339(s);
        if (!t) return std::unexpected(r.fixed(std::string(t.error().message())));
        out = *t;
        return {};
    }
    static Status read_tree(const JsonValue& v, TreeMode, platform::Timestamp& out) {
        if (v.kind() != JsonValue::Kind::String)
            return std::unexpected(JsonError{platform::json_msg::invalid_type(v.unexpected(), kExpecting)});
        auto t = platform::parse_rfc3339(v.as_string());
        if (!t) return std::unexpected(JsonError{std::string(t.error().message())});
        out = *t;
        return {};
    }
    static constexpr std::string_view kExpecting = "an RFC 3339 formatted date and time string";
};

// An exact decimal held typed: written as a JSON string of its own text, trailing zeros kept
// ("0.00" stays "0.00"), so a value read and written again keeps its bytes. Read from a string in
// plain or scientific notation, exactly with its scale; from a JSON integer exactly, with scale 0,
// from the reader's 64-bit value and never through a double; from any other JSON number (a
// fraction, an exponent, or an integer beyond 64 bits, which the readers hold as a double)
// through the shortest positional text that gives the same double back, so 0.96 reads as 0.96.
// Whatever the type cannot hold exactly (more than 28 fractional digits, a coefficient beyond 96
// bits) is refused, never rounded. `Expecting` is what the readers' messages say they expected.
namespace detail {
Status decimal_text(JsonTextReader& r, std::string_view expecting, platform::Decimal& out);
Status decimal_tree(const JsonValue& v, std::string_view expecting, platform::Decimal& out);
}  // namespace detail

template <const char* Expecting>
struct BasicDecimalCodec {
    using type = platform::Decimal;
    static void write(JsonWriter& w, const platform::Decimal& v) { w.string(v.to_string()); }
    static Status read_text(JsonTextReader& r, platform::Decimal& out) {
        return detail::decimal_text(r, kExpecting, out);
    }
    static Status read_tree(const JsonValue& v, TreeMode, platform::Decimal& out) {
        return detail::decimal_tree(v, kExpecting, out);
    }
    static constexpr std::string_view kExpecting = Expecting;
};

// A calendar date: written "YYYY-MM-DD"; read only from a string of exactly that form naming a
// real day.
struct DateCodec {
    using type = platform::Date;
    static void write(JsonWriter& w, const platform::Date& v) { w.string(platform::format_iso_date(v)); }
    static Status read_text(JsonTextReader& r, platform::Date& out);
    static Status read_tree(const JsonValue& v, TreeMode, platform::Date& out);
    static constexpr std::string_view kExpecting = "a formatted date string";
};

// Enumerations ---------------------------------------------------------------------------------

template <JsonEnum E>
struct EnumCodec {
    using type = E;
    static void write(JsonWriter& w, E v) { w.string(wire_name(v)); }
    static Status read_text(JsonTextReader& r, E& out) {
        std::size_t i = 0;
        if (auto st = detail::enum_text(r, wire_names<E>(), {}, i, nullptr); !st) return st;
        out = static_cast<E>(i);
        return {};
    }
    static Status read_tree(const JsonValue& v, TreeMode mode, E& out) {
        std::size_t i = 0;
        if (auto st = detail::enum_tree(v, mode, wire_names<E>(), {}, i, nullptr); !st) return st;
        out = static_cast<E>(i);
        return {};
    }
};

template <class E>
struct TextEnumCodec {
    using type = TextEnum<E>;
    static std::span<const bool> carries() {
        static constexpr auto flags = json_variant_carries_text(E{});
        return std::span<const bool>(flags.data(), flags.size());
    }
    static void write(JsonWriter& w, const TextEnum<E>& v) {
        const std::size_t i = static_cast<std::size_t>(v.kind);
        if (carries()[i]) {
            w.begin_object();
            w.key(wire_names<E>()[i]);
            w.string(v.text);
            w.end_object();
        } else {
            w.string(wire_names<E>()[i]);
        }
    }
    static Status read_text(JsonTextReader& r, TextEnum<E>& out) {
        std::size_t i = 0;
        if (auto st = detail::enum_text(r, wire_names<E>(), carries(), i, &out.text); !st) return st;
        out.kind = static_cast<E>(i);
        return {};
    }
    static Status read_tree(const JsonValue& v, TreeMode mode, TextEnum<E>& out) {
        std::size_t i = 0;
        if (auto st = detail::enum_tree(v, mode, wire_names<E>(), carries(), i, &out.text); !st) return st;
        out.kind = static_cast<E>(i);
        return {};
    }
};

// Containers -----------------------------------------------------------------------------------

template <class C>
struct OptionalCodec {
    using type = std::optional<typename C::type>;
    static void write(JsonWriter& w, const type& v) {
        if (v)
            C::write(w, *v);
        else
            w.null();
    }
    static Status read_text(JsonTextReader& r, type& out) {
        if (r.peek_ws() == 'n') {
            r.eat();
            if (auto st = r.parse_ident("ull"); !st) return st;
            out.reset();
            return {};
        }
        out.emplace();
        return C::read_text(r, *out);
    }
    static Status read_tree(const JsonValue& v, TreeMode mode, type& out) {
        if (v.is_null()) {
            out.reset();
            return {};
        }
        out.emplace();
        return C::read_tree(v, mode, *out);
    }
};

namespace detail {
// Where the elements of a sequence go: a list appends in order; a set keeps the first of repeats.
template <class Container>
struct Appender;
template <class T>
struct Appender<std::vector<T>> {
    std::vector<T>& out;
    void reserve(std::size_t n) { out.reserve(n); }
    T& slot() { return out.emplace_back(); }
    void commit() {}
    // A list read element by element grows by doubling, so up to half of a long list's room would
    // stay unused for as long as the record lives; it is given back once the list is whole.
    void finish() {
        static_assert(std::is_nothrow_move_constructible_v<T>, "trimming would copy every element");
        if ((out.capacity() - out.size()) * sizeof(T) >= kTrimmedSlack) out.shrink_to_fit();
    }
    static constexpr std::size_t kTrimmedSlack = 4096;
};
template <class T>
struct Appender<std::set<T>> {
    std::set<T>& out;
    T item{};
    void reserve(std::size_t) {}
    T& slot() {
        item = T{};
        return item;
    }
    void commit() { out.insert(std::move(item)); }
    void finish() {}
};
}  // namespace detail

// A list (in its order) or a set (written in ascending order: texts by their bytes, enumerations in
// declaration order; read from an array in any order, repeats collapsing into one).
template <class C, template <class...> class Container>
struct SequenceCodec {
    using type = Container<typename C::type>;
    static void write(JsonWriter& w, const type& v) {
        if constexpr (requires { v.data(); }) {
            if (w.hash_threads() != 1 && v.size() >= 2 * platform::kItemsPerStretch) {
                write_stretches(w, std::span(v.data(), v.size()));
                return;
            }
        }
        w.begin_array();
        for (const auto& item : v) {
            w.element();
            C::write(w, item);
        }
        w.end_array();
    }
    // A long list written into a hash on several threads: workers write stretches of its items
    // while the writer's thread hashes them in order, the same bytes as one thread would give.
    static void write_stretches(JsonWriter& w, std::span<const typename C::type> items) {
        w.hashed_array([&](std::span<platform::Sha256* const> hashes) {
            platform::hash_in_stretches(items.size(), w.hash_threads(), hashes,
                                        [&](std::string& out, std::size_t begin, std::size_t end) {
                                            JsonWriter iw(out);
                                            for (std::size_t i = begin; i < end; ++i) {
                                                if (i != 0) out.push_back(',');
                                                C::write(iw, items[i]);
                                            }
                                        });
        });
    }
    static bool is_empty(const type& v) { return v.empty(); }
    static Status read_text(JsonTextReader& r, type& out) {
        if (auto st = detail::open_seq_text(r, "a sequence"); !st) return st;
        detail::Appender<type> add{out};
        Status ret;
        bool first = true;
        while (true) {
            auto more = r.seq_next(first);
            if (!more) {
                ret = std::unexpected(more.error());
                break;
            }
            if (!*more) {
                add.finish();
                break;
            }
            if (auto st = C::read_text(r, add.slot()); !st) {
                ret = st;
                break;
            }
            add.commit();
        }
        return detail::close_seq_text(r, std::move(ret));
    }
    static Status read_tree(const JsonValue& v, TreeMode mode, type& out) {
        if (v.kind() != JsonValue::Kind::Array)
            return std::unexpected(JsonError{platform::json_msg::invalid_type(v.unexpected(), "a sequence")});
        detail::Appender<type> add{out};
        add.reserve(v.as_array().size());
        for (const JsonValue& item : v.as_array()) {
            if (auto st = C::read_tree(item, mode, add.slot()); !st) return st;
            add.commit();
        }
        return {};
    }
};

// Map keys: texts, or enumeration values written as their wire names.
template <class K>
struct KeyCodec;
template <>
struct KeyCodec<std::string> {
    static std::string_view text(const std::string& k) { return k; }
    static Status parse(std::string_view s, std::string& out) {
        out.assign(s);
        return {};
    }
};
template <JsonEnum E>
struct KeyCodec<E> {
    static std::string_view text(E k) { return wire_name(k); }
    static Status parse(std::string_view s, E& out) {
        std::size_t i = 0;
        if (auto st = detail::variant_index(s, wire_names<E>(), i); !st) return st;
        out = static_cast<E>(i);
        return {};
    }
};

// A map: written as an object in ascending key order (enumeration keys in declaration order; the
// saved form orders every object by key bytes); read from an object, a later repeat of a key
// replacing the earlier value.
template <class K, class C>
struct MapCodec {
    using type = std::map<K, typename C::type>;
    static void write(JsonWriter& w, const type& v) {
        w.begin_object();
        if constexpr (!std::is_same_v<K, std::string>) {
            if (w.sorted_keys()) {
                std::vector<const typename type::value_type*> entries;
                entries.reserve(v.size());
                for (const auto& e : v) entries.push_back(&e);
                std::sort(entries.begin(), entries.end(),
                          [](auto* a, auto* b) { return KeyCodec<K>::text(a->first) < KeyCodec<K>::text(b->first); });
                for (auto* e : entries) {
                    w.key(KeyCodec<K>::text(e->first));
                    C::write(w, e->second);
                }
                w.end_object();
                return;
            }
        }
        for (const auto& [k, item] : v) {
            w.key(KeyCodec<K>::text(k));
            C::write(w, item);
        }
        w.end_object();
    }
    static bool is_empty(const type& v) { return v.empty(); }
    static Status read_text(JsonTextReader& r, type& out) {
        if (auto st = detail::open_map_text(r, "a map"); !st) return st;
        Status ret;
        bool first = true;
        while (true) {
            std::string_view key_text;
            auto more = r.map_next_key(first, key_text);
            if (!more) {
                ret = std::unexpected(more.error());
                break;
            }
            if (!*more) break;
            K key{};
            if (auto st = KeyCodec<K>::parse(key_text, key); !st) {
                JsonError e = std::move(st.error());
                r.fix(e);
                ret = std::unexpected(std::move(e));
                break;
            }
            if (auto st = r.map_colon(); !st) {
                ret = st;
                break;
            }
            typename C::type item{};
            if (auto st = C::read_text(r, item); !st) {
                ret = st;
                break;
            }
            out.insert_or_assign(std::move(key), std::move(item));
        }
        return detail::close_map_text(r, std::move(ret));
    }
    static Status read_tree(const JsonValue& v, TreeMode mode, type& out) {
        if (v.kind() != JsonValue::Kind::Object)
            return std::unexpected(JsonError{platform::json_msg::invalid_type(v.unexpected(), "a map")});
        for (const auto& [key_text, item_value] : v.as_object()) {
            K key{};
            if (auto st = KeyCodec<K>::parse(key_text, key); !st) return st;
            typename C::type item{};
            if (auto st = C::read_tree(item_value, mode, item); !st) return st;
            out.insert_or_assign(std::move(key), std::move(item));
        }
        return {};
    }
};

template <class C, auto Check>
struct CheckedCodec {
    using type = typename C::type;
    static void write(JsonWriter& w, const type& v) { C::write(w, v); }
    static bool is_empty(const type& v) {
        if constexpr (requires { C::is_empty(v); })
            return C::is_empty(v);
        else
            return false;
    }
    static Status read_text(JsonTextReader& r, type& out) {
        if (auto st = C::read_text(r, out); !st) return st;
        if (std::optional<std::string> msg = Check(out)) return std::unexpected(r.fixed(std::move(*msg)));
        return {};
    }
    static Status read_tree(const JsonValue& v, TreeMode mode, type& out) {
        if (auto st = C::read_tree(v, mode, out); !st) return st;
        if (std::optional<std::string> msg = Check(out)) return std::unexpected(JsonError{std::move(*msg)});
        return {};
    }
};

// Shared sub-documents: written as the record they hold; a record read takes the value of an
// equal one read lately on the same thread, if any.
template <class C>
struct SharedCodec {
    using value = typename C::type;
    using type = Shared<value>;
    static void write(JsonWriter& w, const type& v) { C::write(w, *v); }
    static Status read_text(JsonTextReader& r, type& out) {
        value read{};
        if (auto st = C::read_text(r, read); !st) return st;
        out = type(shared_equal(std::move(read)));
        return {};
    }
    static Status read_tree(const JsonValue& v, TreeMode mode, type& out) {
        value read{};
        if (auto st = C::read_tree(v, mode, read); !st) return st;
        out = type(shared_equal(std::move(read)));
        return {};
    }
};

template <class C>
struct SharedOptionalCodec {
    using value = typename C::type;
    using type = SharedOptional<value>;
    // Read as a plain optional, then shared as SharedCodec shares.
    static type share(std::optional<value>&& read) { return read ? type(shared_equal(std::move(*read))) : type(); }
    static void write(JsonWriter& w, const type& v) {
        if (v)
            C::write(w, *v);
        else
            w.null();
    }
    static Status read_text(JsonTextReader& r, type& out) {
        std::optional<value> read;
        if (auto st = OptionalCodec<C>::read_text(r, read); !st) return st;
        out = share(std::move(read));
        return {};
    }
    static Status read_tree(const JsonValue& v, TreeMode mode, type& out) {
        std::optional<value> read;
        if (auto st = OptionalCodec<C>::read_tree(v, mode, read); !st) return st;
        out = share(std::move(read));
        return {};
    }
};

// Records ----------------------------------------------------------------------------------------

template <class T>
const RecordShape& record_shape();

// The shape the codecs use: the one made in the record's family unit where it declares its forms
// there, else this unit's own.
template <class T>
const RecordShape& shape_of() {
    if constexpr (DefinedOnce<T>)
        return *defined_shape_of<T>().plain;
    else
        return record_shape<T>();
}

template <PlainRecord T>
struct RecordCodec {
    using type = T;
    static void write(JsonWriter& w, const T& v) { write_record(w, &v, shape_of<T>()); }
    static Status read_text(JsonTextReader& r, T& out) { return read_record_text(r, &out, shape_of<T>()); }
    static Status read_tree(const JsonValue& v, TreeMode mode, T& out) {
        return read_record_tree(v, mode, &out, shape_of<T>());
    }
};

// Type-erased view of a tagged record, built once per type.
struct TaggedShape {
    std::string_view tag;
    std::string expecting;  // "internally tagged enum T"
    std::vector<std::string_view> wire_names;
    std::vector<const RecordShape*> variants;
    // For the saved form: per variant, the members in key order, -1 standing for the tag.
    std::vector<std::vector<int>> key_orders;
    std::size_t (*index)(const void*) = nullptr;
    const void* (*get)(const void*) = nullptr;  // the active alternative
    void* (*emplace)(void*, std::size_t) = nullptr;
    void finish();
};

void write_tagged(JsonWriter& w, const void* obj, const TaggedShape& shape);
Status read_tagged_text(JsonTextReader& r, void* obj, const TaggedShape& shape);
Status read_tagged_tree(const JsonValue& v, TreeMode mode, void* obj, const TaggedShape& shape);

template <class T>
const TaggedShape& tagged_shape();

template <class T>
const TaggedShape& tagged_shape_of() {
    if constexpr (DefinedOnce<T>)
        return *defined_shape_of<T>().tagged;
    else
        return tagged_shape<T>();
}

template <TaggedRecord T>
struct TaggedCodec {
    using type = T;
    static void write(JsonWriter& w, const T& v) { write_tagged(w, &v, tagged_shape_of<T>()); }
    static Status read_text(JsonTextReader& r, T& out) { return read_tagged_text(r, &out, tagged_shape_of<T>()); }
    static Status read_tree(const JsonValue& v, TreeMode mode, T& out) {
        return read_tagged_tree(v, mode, &out, tagged_shape_of<T>());
    }
};

// The codec a C++ type implies ----------------------------------------------------------------

// Views, for records that are only written (fingerprint inputs): they point at what they write
// rather than copy it.
struct TextViewCodec {
    using type = std::string_view;
    static void write(JsonWriter& w, std::string_view v) { w.string(v); }
};
template <class C>
struct PointeeCodec {
    using type = const typename C::type*;
    static void write(JsonWriter& w, type v) { C::write(w, *v); }
};
template <class C>
struct SpanCodec {
    using type = std::span<const typename C::type>;
    static void write(JsonWriter& w, type v) {
        if (w.hash_threads() != 1 && v.size() >= 2 * platform::kItemsPerStretch) {
            ListCodec<C>::write_stretches(w, v);
            return;
        }
        w.begin_array();
        for (const auto& item : v) {
            w.element();
            C::write(w, item);
        }
        w.end_array();
    }
};

// Fast reading ----------------------------------------------------------------------------------
// One more operation the declarations give: reading straight from the text on the SIMD reader.
// It only takes what it is sure the exact readers take in the same way, and returns false on
// anything else (a refusal, a repeated field, a number in another form, a record written as an
// array, a codec without a fast reader); its caller then has the exact reader read the whole text
// again, which gives every refusal its words.

template <class Codec>
struct FastRead;  // not specialised: a codec without a fast reader

template <class C>
concept FastReadable = requires { &FastRead<C>::read; };

template <class C, class V>
bool fast_read(platform::JsonFastReader& r, V& out) {
    if constexpr (FastReadable<C>)
        return FastRead<C>::read(r, out);
    else
        return false;
}

bool read_record_fast(platform::JsonFastReader& r, void* rec, const RecordShape& shape);
bool read_tagged_fast(platform::JsonFastReader& r, void* obj, const TaggedShape& shape);

namespace detail {
bool enum_fast(platform::JsonFastReader& r, std::span<const std::string_view> names, std::span<const bool> carries_text,
               std::size_t& index, std::string* text);
bool decimal_fast(platform::JsonFastReader& r, platform::Decimal& out);
bool timestamp_fast(platform::JsonFastReader& r, platform::Timestamp& out);
bool date_fast(platform::JsonFastReader& r, platform::Date& out);
bool char_fast(platform::JsonFastReader& r, char32_t& out);
}  // namespace detail

template <>
struct FastRead<TextCodec> {
    static bool read(platform::JsonFastReader& r, std::string& out) {
        std::string_view s;
        if (!r.string(s)) return false;
        out.assign(s);
        return true;
    }
};
template <class Int, std::uint64_t Max, const char* Kind>
struct FastRead<UnsignedCodec<Int, Max, Kind>> {
    static bool read(platform::JsonFastReader& r, Int& out) {
        std::uint64_t v = 0;
        if (!r.u64(v) || v > Max) return false;
        out = static_cast<Int>(v);
        return true;
    }
};
template <>
struct FastRead<BoolCodec> {
    static bool read(platform::JsonFastReader& r, bool& out) { return r.boolean(out); }
};
template <>
struct FastRead<CharCodec> {
    static bool read(platform::JsonFastReader& r, char32_t& out) { return detail::char_fast(r, out); }
};
template <>
struct FastRead<TimestampCodec> {
    static bool read(platform::JsonFastReader& r, platform::Timestamp& out) { return detail::timestamp_fast(r, out); }
};
template <const char* Expecting>
struct FastRead<BasicDecimalCodec<Expecting>> {
    static bool read(platform::JsonFastReader& r, platform::Decimal& out) { return detail::decimal_fast(r, out); }
};
template <>
struct FastRead<DateCodec> {
    static bool read(platform::JsonFastReader& r, platform::Date& out) { return detail::date_fast(r, out); }
};
template <JsonEnum E>
struct FastRead<EnumCodec<E>> {
    static bool read(platform::JsonFastReader& r, E& out) {
        std::size_t i = 0;
        if (!detail::enum_fast(r, wire_names<E>(), {}, i, nullptr)) return false;
        out = static_cast<E>(i);
        return true;
    }
};
template <class E>
struct FastRead<TextEnumCodec<E>> {
    static bool read(platform::JsonFastReader& r, TextEnum<E>& out) {
        std::size_t i = 0;
        if (!detail::enum_fast(r, wire_names<E>(), TextEnumCodec<E>::carries(), i, &out.text)) return false;
        out.kind = static_cast<E>(i);
        return true;
    }
};
template <class C>
struct FastRead<OptionalCodec<C>> {
    static bool read(platform::JsonFastReader& r, typename OptionalCodec<C>::type& out) {
        if (r.peek() == platform::JsonFastReader::Kind::Null) {
            out.reset();
            return r.null();
        }
        out.emplace();
        return fast_read<C>(r, *out);
    }
};
template <class C, template <class...> class Container>
struct FastRead<SequenceCodec<C, Container>> {
    static bool read(platform::JsonFastReader& r, typename SequenceCodec<C, Container>::type& out) {
        if (!r.begin_array()) return false;
        detail::Appender<typename SequenceCodec<C, Container>::type> add{out};
        while (true) {
            const int more = r.next_element();
            if (more < 0) return false;
            if (more == 0) {
                add.finish();
                return true;
            }
            if (!fast_read<C>(r, add.slot())) return false;
            add.commit();
        }
    }
};
template <class K, class C>
struct FastRead<MapCodec<K, C>> {
    static bool read(platform::JsonFastReader& r, typename MapCodec<K, C>::type& out) {
        if (!r.begin_object()) return false;
        while (true) {
            std::string_view key_text;
            const int more = r.next_key(key_text);
            if (more <= 0) return more == 0;
            K key{};
            if (!KeyCodec<K>::parse(key_text, key)) return false;
            typename C::type item{};
            if (!fast_read<C>(r, item)) return false;
            out.insert_or_assign(std::move(key), std::move(item));
        }
    }
};
template <class C, auto Check>
struct FastRead<CheckedCodec<C, Check>> {
    static bool read(platform::JsonFastReader& r, typename C::type& out) {
        return fast_read<C>(r, out) && !Check(out).has_value();
    }
};
template <class C>
struct FastRead<SharedCodec<C>> {
    static bool read(platform::JsonFastReader& r, typename SharedCodec<C>::type& out) {
        typename C::type read{};
        if (!fast_read<C>(r, read)) return false;
        out = typename SharedCodec<C>::type(shared_equal(std::move(read)));
        return true;
    }
};
template <class C>
struct FastRead<SharedOptionalCodec<C>> {
    static bool read(platform::JsonFastReader& r, typename SharedOptionalCodec<C>::type& out) {
        std::optional<typename C::type> read;
        if (!fast_read<OptionalCodec<C>>(r, read)) return false;
        out = SharedOptionalCodec<C>::share(std::move(read));
        return true;
    }
};
template <PlainRecord T>
struct FastRead<RecordCodec<T>> {
    static bool read(platform::JsonFastReader& r, T& out) { return read_record_fast(r, &out, shape_of<T>()); }
};
template <TaggedRecord T>
struct FastRead<TaggedCodec<T>> {
    static bool read(platform::JsonFastReader& r, T& out) { return read_tagged_fast(r, &out, tagged_shape_of<T>()); }
};

// Field construction ----------------------------------------------------------------------------

template <class M>
struct member_traits;
template <class R, class V>
struct member_traits<V R::*> {
    using record = R;
    using value = V;
};

template <class T>
inline constexpr bool is_optional_v = false;
template <class T>
inline constexpr bool is_optional_v<std::optional<T>> = true;
template <class T>
inline constexpr bool is_optional_v<SharedOptional<T>> = true;

// The readers and writers of one declared field.
template <class V, class Given>
struct CodecFor {
    using type = Given;
};
template <class V>
struct CodecFor<V, void> {
    using type = DefaultCodec<V>;
};

template <auto Member, class Given>
FieldDesc field_desc(const FieldSpec<Member, Given>& spec) {
    using R = typename member_traits<decltype(Member)>::record;
    using V = typename member_traits<decltype(Member)>::value;
    using Codec = typename CodecFor<V, Given>::type;
    static_assert(std::is_same_v<typename Codec::type, V>, "the codec does not hold the member's type");
    FieldDesc d;
    d.key = spec.key;
    d.flags = spec.flags;
    if (is_optional_v<V> && !(spec.flags & defaulted)) d.flags |= optional_field;
    d.write = [](JsonWriter& w, const void* rec) { Codec::write(w, static_cast<const R*>(rec)->*Member); };
    if constexpr (requires(const V& v) { Codec::is_empty(v); }) {
        d.is_empty = [](const void* rec) { return Codec::is_empty(static_cast<const R*>(rec)->*Member); };
    } else if constexpr (is_optional_v<V>) {
        d.is_empty = [](const void* rec) { return !(static_cast<const R*>(rec)->*Member).has_value(); };
    }
    // A view codec (a fingerprint input that points at the records it hashes) only writes.
    if constexpr (requires(JsonTextReader& r, V& v) { Codec::read_text(r, v); }) {
        d.read_text = [](JsonTextReader& r, void* rec) { return Codec::read_text(r, static_cast<R*>(rec)->*Member); };
        d.read_tree = [](const JsonValue& v, TreeMode mode, void* rec) {
            return Codec::read_tree(v, mode, static_cast<R*>(rec)->*Member);
        };
        if constexpr (FastReadable<Codec>)
            d.read_fast = [](platform::JsonFastReader& r, void* rec) {
                return FastRead<Codec>::read(r, static_cast<R*>(rec)->*Member);
            };
    }
    return d;
}

template <class... F>
std::vector<FieldDesc> field_descs(const FieldList<F...>& list) {
    return std::apply([](const F&... spec) { return std::vector<FieldDesc>{field_desc(spec)...}; }, list.specs);
}

template <class KC, class VC, class Names>
struct MapEntry {
    typename KC::type key{};
    typename VC::type value{};
    static constexpr std::string_view json_name = Names::entry_name;
    template <class = void>
    static auto json_fields() {
        return fields(field<&MapEntry::key, KC>(Names::key_key), field<&MapEntry::value, VC>(Names::value_key));
    }
};

template <class KC, class VC, class Names>
struct MapEntriesCodec {
    using type = std::map<typename KC::type, typename VC::type>;
    using Entry = MapEntry<KC, VC, Names>;
    using Entries = ListCodec<RecordCodec<Entry>>;

    static void write(JsonWriter& w, const type& v) {
        // The saved form orders each entry's two members by their keys' bytes.
        const bool value_first = w.sorted_keys() && Names::value_key < Names::key_key;
        w.begin_array();
        for (const auto& [k, item] : v) {
            w.element();
            w.begin_object();
            if (value_first) {
                w.key(Names::value_key);
                VC::write(w, item);
            }
            w.key(Names::key_key);
            KC::write(w, k);
            if (!value_first) {
                w.key(Names::value_key);
                VC::write(w, item);
            }
            w.end_object();
        }
        w.end_array();
    }
    static bool is_empty(const type& v) { return v.empty(); }
    static Status read_text(JsonTextReader& r, type& out) {
        typename Entries::type entries;
        if (auto st = Entries::read_text(r, entries); !st) return st;
        if (!build(std::move(entries), out)) return std::unexpected(r.fixed(std::string(Names::duplicate_message)));
        return {};
    }
    static Status read_tree(const JsonValue& v, TreeMode mode, type& out) {
        typename Entries::type entries;
        if (auto st = Entries::read_tree(v, mode, entries); !st) return st;
        if (!build(std::move(entries), out)) return std::unexpected(JsonError{std::string(Names::duplicate_message)});
        return {};
    }

private:
    static bool build(typename Entries::type&& entries, type& out) {
        out.clear();
        for (Entry& e : entries)
            if (!out.try_emplace(std::move(e.key), std::move(e.value)).second) return false;
        return true;
    }
};

// The entries are all read before the map is built, and a repeated key is left to the exact
// reader, as it refuses it.
template <class KC, class VC, class Names>
struct FastRead<MapEntriesCodec<KC, VC, Names>> {
    using Codec = MapEntriesCodec<KC, VC, Names>;
    static bool read(platform::JsonFastReader& r, typename Codec::type& out) {
        typename Codec::Entries::type entries;
        if (!fast_read<typename Codec::Entries>(r, entries)) return false;
        out.clear();
        for (auto& e : entries)
            if (!out.try_emplace(std::move(e.key), std::move(e.value)).second) return false;
        return true;
    }
};

template <class T>
const RecordShape& record_shape() {
    static const RecordShape shape(std::string("struct ") + std::string(T::json_name), field_descs(T::json_fields()));
    return shape;
}

template <class T>
const TaggedShape& tagged_shape() {
    static const TaggedShape shape = [] {
        using Base = typename T::variant_type;
        TaggedShape s;
        s.tag = T::json_tag;
        s.expecting = std::string("internally tagged enum ") + std::string(T::json_name);
        static_assert(std::variant_size_v<Base> == std::size(T::json_variants), "one wire name per alternative");
        [&]<std::size_t... I>(std::index_sequence<I...>) {
            (
                [&] {
                    using Alt = std::variant_alternative_t<I, Base>;
                    static const RecordShape variant(std::string("struct variant ") + std::string(T::json_name) +
                                                         "::" + std::string(T::json_variants[I].name),
                                                     field_descs(Alt::json_fields()));
                    s.wire_names.push_back(T::json_variants[I].wire);
                    s.variants.push_back(&variant);
                }(),
                ...);
        }(std::make_index_sequence<std::variant_size_v<Base>>{});
        s.index = [](const void* obj) { return static_cast<const Base*>(static_cast<const T*>(obj))->index(); };
        s.get = [](const void* obj) -> const void* {
            return std::visit([](const auto& alt) -> const void* { return &alt; },
                              *static_cast<const Base*>(static_cast<const T*>(obj)));
        };
        s.emplace = [](void* obj, std::size_t i) -> void* {
            Base& b = *static_cast<Base*>(static_cast<T*>(obj));
            void* out = nullptr;
            [&]<std::size_t... I>(std::index_sequence<I...>) {
                ((i == I ? (void)(out = &b.template emplace<I>()) : (void)0), ...);
            }(std::make_index_sequence<std::variant_size_v<Base>>{});
            return out;
        };
        s.finish();
        return s;
    }();
    return shape;
}

// The shape a record's QUARROW_DEFINE_RECORD_… hands to every other unit.
template <class T>
const DefinedShape& make_defined_shape() {
    static const DefinedShape shape = [] {
        DefinedShape s;
        if constexpr (TaggedRecord<T>)
            s.tagged = &tagged_shape<T>();
        else
            s.plain = &record_shape<T>();
        return s;
    }();
    return shape;
}

// ---------------------------------------------------------------------------------------------
// The four operations and their relatives, for any record type.

template <class T>
void write_json_compact(const T& v, std::string& out) {
    JsonWriter w(out);
    DefaultCodec<T>::write(w, v);
}

template <class T>
std::string to_json_compact(const T& v) {
    std::string out;
    out.reserve(128);
    write_json_compact(v, out);
    return out;
}

template <class T>
void write_json_pretty(const T& v, std::string& out, int depth = 0) {
    JsonWriter w(out, JsonWriter::Layout::Pretty, depth);
    DefaultCodec<T>::write(w, v);
}

// The saved form: pretty, with the members of every object in byte order of their keys.
template <class T>
void write_json_saved(const T& v, std::string& out) {
    JsonWriter w(out, JsonWriter::Layout::Pretty, 0);
    w.set_sorted_keys(true);
    DefaultCodec<T>::write(w, v);
}

// Streams the compact form into a SHA-256 hash.
template <class T>
void hash_json_compact(const T& v, platform::Sha256& hash) {
    JsonWriter w(hash);
    DefaultCodec<T>::write(w, v);
    w.flush();
}

// Reads a whole document: the value, then nothing but whitespace. Documents stay on this reader:
// it reads straight from the bytes in one pass, and on a project it outruns the fast path, whose
// parser first indexes the whole text and copies every string once more.
template <class T>
ReadResult<T> read_json_document(std::string_view text) {
    JsonTextReader r(text);
    T out{};
    Status st = DefaultCodec<T>::read_text(r, out);
    if (st) st = r.end_document();
    if (!st) {
        JsonError e = std::move(st.error());
        if (!e.positioned) r.fix(e);
        e.locate(text);
        return std::unexpected(std::move(e));
    }
    return out;
}

// Reads a whole document on the fast path: the record, or nothing where the fast path is not sure
// of the text (which says nothing about whether the exact reader takes it). What it reads, the
// exact reader reads the same. `readable`
// is how many bytes from the text's start may be read; a few to spare save a copy of the text.
template <class T>
std::optional<T> read_json_document_fast(std::string_view text, std::size_t readable) {
    if (!platform::JsonFastReader::supported()) return std::nullopt;
    platform::JsonFastReader r;
    if (!r.start(text, readable)) return std::nullopt;
    std::optional<T> out(std::in_place);
    if (!fast_read<DefaultCodec<T>>(r, *out) || !r.finish()) return std::nullopt;
    return out;
}

template <class T>
ReadResult<T> read_json_value(const JsonValue& v) {
    T out{};
    if (auto st = DefaultCodec<T>::read_tree(v, TreeMode::Value, out); !st) return std::unexpected(st.error());
    return out;
}

template <class T>
ReadResult<T> read_json_content(const JsonValue& v) {
    T out{};
    if (auto st = DefaultCodec<T>::read_tree(v, TreeMode::Content, out); !st) return std::unexpected(st.error());
    return out;
}

}  // namespace quarrow::records
// Defines, in one unit, the operations a record declared with QUARROW_RECORD_FORMS (or one of the
// partial declarations).
#define QUARROW_DEFINE_RECORD_COMPACT_WRITER(T)                                                                \
    void T::write_json_compact(std::string& out) const { ::quarrow::records::write_json_compact(*this, out); } \
    [[maybe_unused]] const ::quarrow::records::DefinedShape& T::json_defined_shape(                            \
        ::quarrow::records::DefinedWriterTag) {                                                                \
        return ::quarrow::records::make_defined_shape<T>();                                                    \
    }
#define QUARROW_DEFINE_RECORD_VALUE_READER(T)                                                       \
    ::quarrow::records::ReadResult<T> T::from_json_value(const ::quarrow::platform::JsonValue& v) { \
        return ::quarrow::records::read_json_value<T>(v);                                           \
    }                                                                                               \
    [[maybe_unused]] const ::quarrow::records::DefinedShape& T::json_defined_shape(                 \
        ::quarrow::records::DefinedReaderTag) {                                                     \
        return ::quarrow::records::make_defined_shape<T>();                                         \
    }
#define QUARROW_DEFINE_RECORD_FORMS(T)                                                                     \
    QUARROW_DEFINE_RECORD_COMPACT_WRITER(T)                                                                \
    void T::write_json_pretty(std::string& out, int depth) const {                                         \
        ::quarrow::records::write_json_pretty(*this, out, depth);                                          \
    }                                                                                                      \
    void T::write_json_saved(std::string& out) const { ::quarrow::records::write_json_saved(*this, out); } \
    ::quarrow::records::ReadResult<T> T::read_json(std::string_view text) {                                \
        return ::quarrow::records::read_json_document<T>(text);                                            \
    }                                                                                                      \
    QUARROW_DEFINE_RECORD_VALUE_READER(T)                                                                  \
    ::quarrow::records::ReadResult<T> T::read_json_buffered(const ::quarrow::platform::JsonValue& v) {     \
        return ::quarrow::records::read_json_content<T>(v);                                                \
    }

// For a record declared in a header that only its readers and writers include (a command's
// arguments and replies, a test's samples): the same operations, defined inline in the record.
#define QUARROW_RECORD_COMPACT_WRITER_INLINE(T) \
    void write_json_compact(std::string& out) const { ::quarrow::records::write_json_compact(*this, out); }
#define QUARROW_RECORD_FORMS_INLINE(T)                                                                      \
    void write_json_compact(std::string& out) const { ::quarrow::records::write_json_compact(*this, out); } \
    void write_json_pretty(std::string& out, int depth = 0) const {                                         \
        ::quarrow::records::write_json_pretty(*this, out, depth);                                           \
    }                                                                                                       \
    void write_json_saved(std::string& out) const { ::quarrow::records::write_json_saved(*this, out); }     \
    static ::quarrow::records::ReadResult<T> read_json(std::string_view text) {                             \
        return ::quarrow::records::read_json_document<T>(text);                                             \
    }                                                                                                       \
    static ::quarrow::records::ReadResult<T> from_json_value(const ::quarrow::platform::JsonValue& v) {     \
        return ::quarrow::records::read_json_value<T>(v);                                                   \
    }                                                                                                       \
    static ::quarrow::records::ReadResult<T> read_json_buffered(const ::quarrow::platform::JsonValue& v) {  \
        return ::quarrow::records::read_json_content<T>(v);                                                 \
    }
