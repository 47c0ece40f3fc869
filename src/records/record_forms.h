#pragma once
// What a record needs to declare its JSON forms: its fields (key, member, requiredness, a codec
// where the member's type does not say enough), its wire names, and the operations it will have.
// The codecs, the shapes and the four operations' templates are the record-forms machinery
// (record_forms_machinery.h); a file that holds, copies or compares records never sees them.
//
// A plain record:
//
//   struct ImportSummary {
//       std::uint64_t source_rows = 0;
//       …
//       bool operator==(const ImportSummary&) const = default;
//       static constexpr std::string_view json_name = "ImportSummary";
//       template <class = void>
//       static auto json_fields() {
//           using R = ImportSummary;
//           return records::fields(records::field<&R::source_rows>("sourceRows"), …);
//       }
//       QUARROW_RECORD_FORMS(ImportSummary)
//   };
//
// and once, in the record family's .cpp (which includes the machinery):
//
//   QUARROW_DEFINE_RECORD_FORMS(ImportSummary)
//
// so the readers and writers of a record are made in one unit rather than in every file that
// includes its header; every other unit reaches them through the shape that unit made. The field
// list is a template so that its type, a tuple of every field's declaration, is worked out only
// where the forms are made, not in every unit that includes the header. A record declared in a header beside its only
// users (a test's samples) may take QUARROW_RECORD_FORMS_INLINE instead, from the machinery's header.
//
// A field is required unless it is a std::optional (absent reads as nothing) or declared
// `defaulted` (absent reads as the member's initial value; in the array form it may be left off
// the end). `omit_empty` leaves the key out of both written forms when the value is empty.
// A field's codec follows from its C++ type; a field names one explicitly where the type does not
// say enough (`field<&R::column, UsizeCodec>("column")`).
//
// A tagged record derives from std::variant of its variants' records and declares
// `json_name`, `json_tag` and `json_variants` (wire name and variant name per alternative, in
// declaration order). An enumeration declares its wire names through an ADL function
// `json_wire_names(E)` returning a std::array of std::string_view in declaration order; its
// enumerators must count from 0 in that order.
//
// A map whose keys cannot be object keys is written as a list of two-member entry records with
// `MapEntriesCodec` (repeated keys refused once every entry is read). A record that has only some
// of the operations uses QUARROW_RECORD_COMPACT_WRITER / QUARROW_RECORD_VALUE_READER instead of
// QUARROW_RECORD_FORMS.

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include "platform/json/json_error.h"
#include "records/shared_record.h"

namespace quarrow::platform {
class Date;
class Decimal;
class JsonTextReader;
class JsonValue;
class JsonWriter;
class Sha256;
class Timestamp;
}  // namespace quarrow::platform

namespace quarrow::records {

using platform::JsonError;
using platform::JsonTextReader;
using platform::JsonValue;
using platform::JsonWriter;

template <class T>
using ReadResult = std::expected<T, JsonError>;
using Status = std::expected<void, JsonError>;

// Which parsed tree a reader walks: a parsed value (command arguments: keys held once, in byte
// order) or buffered content (members in input order, repeats kept; integer tag indexes and an
// empty object as an enumeration value accepted).
enum class TreeMode : std::uint8_t { Value, Content };

// ---------------------------------------------------------------------------------------------
// The codecs of the value kinds, by name; the machinery defines them.

struct TextCodec;
template <class Int, std::uint64_t Max, const char* Kind>
struct UnsignedCodec;
namespace kind_names {
inline constexpr char u32[] = "u32";
inline constexpr char u64[] = "u64";
inline constexpr char usize[] = "usize";
inline constexpr char decimal[] = "a decimal number";
inline constexpr char fixed_point_decimal[] = "a Decimal type representing a fixed-point number";
}  // namespace kind_names
using U32Codec = UnsignedCodec<std::uint32_t, 0xFFFFFFFFull, kind_names::u32>;
using U64Codec = UnsignedCodec<std::uint64_t, ~0ull, kind_names::u64>;
// Column positions and counts: an unsigned 64-bit value whose messages name "usize".
using UsizeCodec = UnsignedCodec<std::uint64_t, ~0ull, kind_names::usize>;
struct BoolCodec;
struct CharCodec;
struct TimestampCodec;
template <const char* Expecting>
struct BasicDecimalCodec;
using DecimalCodec = BasicDecimalCodec<kind_names::decimal>;
// The engagement's amounts (materialities, an override's amount) name the type in their messages.
using FixedPointDecimalCodec = BasicDecimalCodec<kind_names::fixed_point_decimal>;
struct DateCodec;

// Enumerations ---------------------------------------------------------------------------------

template <class E>
concept JsonEnum = std::is_enum_v<E> && requires(E e) { json_wire_names(e); };

template <class E>
constexpr std::span<const std::string_view> wire_names() {
    static constexpr auto names = json_wire_names(E{});
    return std::span<const std::string_view>(names.data(), names.size());
}
template <JsonEnum E>
constexpr std::string_view wire_name(E e) {
    return wire_names<E>()[static_cast<std::size_t>(e)];
}

template <JsonEnum E>
struct EnumCodec;

// An enumeration value whose variants may carry a text: `json_variant_carries_text(E)` returns a
// std::array<bool> beside the wire names. Written as the plain wire name, or as a one-member
// object {wire name: text} for a variant that carries text. Ordered by variant, then by text.
template <class E>
struct TextEnum {
    E kind{};
    std::string text;
    bool operator==(const TextEnum&) const = default;
    auto operator<=>(const TextEnum& o) const {
        if (auto c = kind <=> o.kind; c != 0) return c;
        return text.compare(o.text) <=> 0;
    }
};
template <class E>
struct TextEnumCodec;

// Containers -----------------------------------------------------------------------------------

template <class C>
struct OptionalCodec;
// A list (in its order) or a set (in ascending order, repeats collapsing into one).
template <class C, template <class...> class Container>
struct SequenceCodec;
template <class C>
using ListCodec = SequenceCodec<C, std::vector>;
template <class C>
using SetCodec = SequenceCodec<C, std::set>;
// A map written as an object, its keys texts or enumeration values.
template <class K, class C>
struct MapCodec;
// A codec whose value, once read, must pass a check of the record's own (a list whose repeats
// are refused, say). The check returns the message of the failure, or nothing.
template <class C, auto Check>
struct CheckedCodec;
// A map held in memory but written as a list of two-member entry records ({key: …, value: …})
// in ascending key order, for keys that cannot be object keys (a text-carrying enumeration, say).
// Reading takes every entry first, in object or array form, and only then builds the map, so a
// fault inside any entry is reported before a repeated key; a repeated key fails with the
// entries' own message, even when both values are equal. `Names` gives the entry record's name
// (`entry_name`), its two keys (`key_key`, `value_key`) and `duplicate_message`.
template <class KC, class VC, class Names>
struct MapEntriesCodec;
// A large sub-document held shared (records/shared_record.h), written as the record it holds;
// read, it shares a value of equal record read lately on the same thread.
template <class C>
struct SharedCodec;
template <class C>
struct SharedOptionalCodec;

// Records ----------------------------------------------------------------------------------------

template <class T>
concept PlainRecord = requires { T::json_name; } && !requires { T::json_tag; };

template <class T>
concept TaggedRecord = requires {
    T::json_tag;
    T::json_name;
    T::json_variants;
};

struct VariantName {
    std::string_view wire;
    std::string_view name;
};

template <PlainRecord T>
struct RecordCodec;
template <TaggedRecord T>
struct TaggedCodec;

// Views, for records that are only written (fingerprint inputs): they point at what they write
// rather than copy it.
struct TextViewCodec;
template <class C>
struct PointeeCodec;
template <class C>
struct SpanCodec;

// The codec a C++ type implies ----------------------------------------------------------------

template <class T>
struct DefaultCodecOf;
template <class T>
using DefaultCodec = typename DefaultCodecOf<T>::type;

template <>
struct DefaultCodecOf<std::string> {
    using type = TextCodec;
};
template <>
struct DefaultCodecOf<std::uint32_t> {
    using type = U32Codec;
};
template <>
struct DefaultCodecOf<std::uint64_t> {
    using type = U64Codec;
};
template <>
struct DefaultCodecOf<bool> {
    using type = BoolCodec;
};
template <>
struct DefaultCodecOf<char32_t> {
    using type = CharCodec;
};
template <>
struct DefaultCodecOf<platform::Timestamp> {
    using type = TimestampCodec;
};
template <>
struct DefaultCodecOf<platform::Decimal> {
    using type = DecimalCodec;
};
template <>
struct DefaultCodecOf<platform::Date> {
    using type = DateCodec;
};
template <JsonEnum E>
struct DefaultCodecOf<E> {
    using type = EnumCodec<E>;
};
template <class E>
struct DefaultCodecOf<TextEnum<E>> {
    using type = TextEnumCodec<E>;
};
template <class T>
struct DefaultCodecOf<std::optional<T>> {
    using type = OptionalCodec<DefaultCodec<T>>;
};
template <class T>
struct DefaultCodecOf<Shared<T>> {
    using type = SharedCodec<DefaultCodec<T>>;
};
template <class T>
struct DefaultCodecOf<SharedOptional<T>> {
    using type = SharedOptionalCodec<DefaultCodec<T>>;
};
template <class T>
struct DefaultCodecOf<std::vector<T>> {
    using type = ListCodec<DefaultCodec<T>>;
};
template <class T>
struct DefaultCodecOf<std::set<T>> {
    using type = SetCodec<DefaultCodec<T>>;
};
template <class K, class V>
struct DefaultCodecOf<std::map<K, V>> {
    using type = MapCodec<K, DefaultCodec<V>>;
};
template <PlainRecord T>
struct DefaultCodecOf<T> {
    using type = RecordCodec<T>;
};
template <>
struct DefaultCodecOf<std::string_view> {
    using type = TextViewCodec;
};
template <class T>
struct DefaultCodecOf<const T*> {
    using type = PointeeCodec<DefaultCodec<T>>;
};
template <class T>
struct DefaultCodecOf<std::span<const T>> {
    using type = SpanCodec<DefaultCodec<T>>;
};
template <TaggedRecord T>
struct DefaultCodecOf<T> {
    using type = TaggedCodec<T>;
};

// Records whose forms are defined once ---------------------------------------------------------

struct RecordShape;
struct TaggedShape;

// The shape of a record declared with QUARROW_RECORD_FORMS (or a partial declaration): made once,
// in its family's unit, with the readers and writers of all its fields. Every other unit reaches
// the record's forms through it, so none instantiates that record's field tree again.
struct DefinedShape {
    const RecordShape* plain = nullptr;
    const TaggedShape* tagged = nullptr;
};
struct DefinedWriterTag {};
struct DefinedReaderTag {};

template <class T>
concept DefinedOnce =
    requires { T::json_defined_shape(DefinedWriterTag{}); } || requires { T::json_defined_shape(DefinedReaderTag{}); };

template <DefinedOnce T>
const DefinedShape& defined_shape_of() {
    if constexpr (requires { T::json_defined_shape(DefinedWriterTag{}); })
        return T::json_defined_shape(DefinedWriterTag{});
    else
        return T::json_defined_shape(DefinedReaderTag{});
}

// ---------------------------------------------------------------------------------------------
// Field declarations

enum FieldFlags : std::uint8_t {
    required = 0,
    optional_field = 1,  // set automatically for std::optional and SharedOptional members
    defaulted = 2,
    omit_empty = 4,
};
constexpr FieldFlags operator|(FieldFlags a, FieldFlags b) {
    return static_cast<FieldFlags>(static_cast<unsigned>(a) | static_cast<unsigned>(b));
}

// One declared field: its member and codec as types, its key and flags as values. Only the
// machinery turns it into readers and writers; `Codec` void stands for the member type's own.
template <auto Member, class Codec>
struct FieldSpec {
    std::string_view key;
    FieldFlags flags = required;
};

template <auto Member, class Codec = void>
FieldSpec<Member, Codec> field(std::string_view key, FieldFlags flags = required) {
    return {key, flags};
}

template <class... F>
struct FieldList {
    std::tuple<F...> specs;
    static constexpr std::size_t size() { return sizeof...(F); }
};

template <class... F>
FieldList<F...> fields(F... f) {
    return FieldList<F...>{{f...}};
}

}  // namespace quarrow::records

// ---------------------------------------------------------------------------------------------
// The operations a record declares. Each is defined once with the matching
// QUARROW_DEFINE_RECORD_… in the unit that includes the machinery.

// For records that have only some of the operations (a file format that is read but never
// written, a result that is only ever sent compact): the compact writer alone, the value reader
// alone.
#define QUARROW_RECORD_COMPACT_WRITER(T)             \
    void write_json_compact(std::string& out) const; \
    static const ::quarrow::records::DefinedShape& json_defined_shape(::quarrow::records::DefinedWriterTag);
#define QUARROW_RECORD_VALUE_READER(T)                                                                 \
    static ::quarrow::records::ReadResult<T> from_json_value(const ::quarrow::platform::JsonValue& v); \
    static const ::quarrow::records::DefinedShape& json_defined_shape(::quarrow::records::DefinedReaderTag);

// Gives a record its operations under the names the rest of the system uses.
#define QUARROW_RECORD_FORMS(T)                                                \
    QUARROW_RECORD_COMPACT_WRITER(T)                                           \
    QUARROW_RECORD_VALUE_READER(T)                                             \
    void write_json_pretty(std::string& out, int depth = 0) const;             \
    void write_json_saved(std::string& out) const;                             \
    static ::quarrow::records::ReadResult<T> read_json(std::string_view text); \
    static ::quarrow::records::ReadResult<T> read_json_buffered(const ::quarrow::platform::JsonValue& v);
