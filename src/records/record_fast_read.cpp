// The fast path of the record readers: straight from the text, on the SIMD reader, into the
// records the declarations describe. It takes only the forms on which every exact reader (the
// text reader, and the readers of parsed values and of buffered content) agrees, and returns
// false on anything else, for the exact reader to read the text again and word the refusal.

#include <array>

#include "platform/calendar.h"
#include "platform/decimal.h"
#include "platform/json/json_fast_reader.h"
#include "platform/timestamp.h"
#include "records/record_forms_machinery.h"

namespace quarrow::records {

using platform::JsonFastReader;

namespace {

// Which fields an object gave; a record of more fields than this is left to the exact reader.
class FastSeen {
public:
    static constexpr std::size_t kMaxFields = 256;
    bool test_and_set(std::size_t i) {
        const std::uint64_t bit = std::uint64_t{1} << (i % 64);
        const bool was = (words_[i / 64] & bit) != 0;
        words_[i / 64] |= bit;
        return was;
    }
    bool operator[](std::size_t i) const { return (words_[i / 64] >> (i % 64)) & 1u; }

private:
    std::array<std::uint64_t, kMaxFields / 64> words_{};
};

// The members of an open object, the tag (when `tag` is not empty) passed over where it stands.
bool record_members_fast(JsonFastReader& r, void* rec, const RecordShape& shape, std::string_view tag) {
    if (shape.fields.size() > FastSeen::kMaxFields) return false;
    FastSeen seen;
    bool tag_seen = false;
    std::size_t next = 0;
    while (true) {
        std::string_view key;
        const int more = r.next_key(key);
        if (more < 0) return false;
        if (more == 0) break;
        if (!tag.empty() && key == tag) {
            if (tag_seen || !r.pass_member()) return false;
            tag_seen = true;
            continue;
        }
        // The writers give the members in their declared order, so the one after the last found
        // is tried before the others.
        const int i =
            next < shape.fields.size() && shape.fields[next].key == key ? static_cast<int>(next) : shape.find(key);
        if (i < 0) {
            if (!r.skip()) return false;
            continue;
        }
        const auto k = static_cast<std::size_t>(i);
        if (seen.test_and_set(k)) return false;  // a repeated field: the readers differ on it
        next = k + 1;
        if (shape.fields[k].read_fast == nullptr || !shape.fields[k].read_fast(r, rec)) return false;
    }
    if (!tag.empty() && !tag_seen) return false;
    for (std::size_t i = 0; i < shape.fields.size(); ++i) {
        if (!seen[i] && (shape.fields[i].flags & (optional_field | defaulted)) == 0) return false;
    }
    return true;
}

bool string_then(JsonFastReader& r, auto&& take) {
    std::string_view s;
    return r.string(s) && take(s);
}

}  // namespace

bool read_record_fast(JsonFastReader& r, void* rec, const RecordShape& shape) {
    // The array form of a record is left to the exact reader.
    return r.peek() == JsonFastReader::Kind::Object && r.begin_object() && record_members_fast(r, rec, shape, {});
}

bool read_tagged_fast(JsonFastReader& r, void* obj, const TaggedShape& shape) {
    if (r.peek() != JsonFastReader::Kind::Object) return false;
    std::string_view wire;
    if (!r.begin_object_with(shape.tag, wire)) return false;
    std::size_t index = 0;
    if (!detail::variant_index(wire, shape.wire_names, index)) return false;
    return record_members_fast(r, shape.emplace(obj, index), *shape.variants[index], shape.tag);
}

namespace detail {

bool enum_fast(JsonFastReader& r, std::span<const std::string_view> names, std::span<const bool> carries_text,
               std::size_t& index, std::string* text) {
    const auto carries = [&](std::size_t i) { return !carries_text.empty() && carries_text[i]; };
    switch (r.peek()) {
        case JsonFastReader::Kind::String:
            return string_then(r,
                               [&](std::string_view s) { return variant_index(s, names, index) && !carries(index); });
        case JsonFastReader::Kind::Object: {
            // Only {"variant": "text"} for a variant that carries a text.
            std::string_view key;
            if (!r.begin_object() || r.next_key(key) != 1) return false;
            if (!variant_index(key, names, index) || !carries(index)) return false;
            std::string_view s;
            if (!r.string(s)) return false;
            text->assign(s);
            return r.next_key(key) == 0;
        }
        default:
            return false;
    }
}

bool decimal_fast(JsonFastReader& r, platform::Decimal& out) {
    switch (r.peek()) {
        case JsonFastReader::Kind::String:
            return string_then(r, [&](std::string_view s) {
                auto d = platform::Decimal::parse(s);
                if (d) out = *d;
                return d.has_value();
            });
        case JsonFastReader::Kind::Number:
            // Integers only; a fraction or an exponent goes through a double on the exact path.
            if (r.negative()) {
                std::int64_t v = 0;
                if (!r.i64(v) || v >= 0) return false;  // "-0" is left to the exact reader
                out = platform::Decimal::from_int64(v);
                return true;
            } else {
                std::uint64_t v = 0;
                if (!r.u64(v)) return false;
                out = platform::Decimal::from_uint64(v);
                return true;
            }
        default:
            return false;
    }
}

bool timestamp_fast(JsonFastReader& r, platform::Timestamp& out) {
    return string_then(r, [&](std::string_view s) {
        auto t = platform::parse_rfc3339(s);
        if (t) out = *t;
        return t.has_value();
    });
}

bool date_fast(JsonFastReader& r, platform::Date& out) {
    return string_then(r, [&](std::string_view s) {
        const std::optional<platform::Date> d = platform::parse_iso_date(s);
        if (d) out = *d;
        return d.has_value();
    });
}

bool char_fast(JsonFastReader& r, char32_t& out) {
    return string_then(r, [&](std::string_view s) { return char_from(s, out).has_value(); });
}

}  // namespace detail
}  // namespace quarrow::records
