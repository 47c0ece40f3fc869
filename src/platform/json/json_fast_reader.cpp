// Built for the x86-64 processors of the last decade (AVX2, BMI, PCLMUL, LZCNT: the parser's
// fastest kernel short of AVX-512); only called where JsonFastReader::supported() says the
// processor has them.
#include "platform/json/json_fast_reader.h"

#include <immintrin.h>
#include <simdjson.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>
#include <vector>

namespace quarrow::platform {
namespace {

namespace od = simdjson::ondemand;

// Well below the exact reader's limit, so that whatever the fast path takes, the exact reader
// takes too; the records nest far less than this.
constexpr std::size_t kMaxDepth = 100;
// A path that is not matched by any member (and at most this many paths).
constexpr std::size_t kMaxPaths = 64;
constexpr std::string_view kEachElement = "[]";
// Shorter arrays cost the index little; these are read element by element.
constexpr std::size_t kMinLifted = 64;
// A digit or a comma with this bit flipped is a lowercase letter: to the parser's index the whole
// inside of a lifted array is then one scalar, and flipping it again gives the text back.
constexpr char kLiftFlip = 0x40;

// The length of the run of digits and commas that starts at `p` (before `end`), and its commas.
std::size_t digits_and_commas(const char* p, const char* end, std::size_t& commas) {
    const char* q = p;
    const __m256i comma = _mm256_set1_epi8(',');
    const __m256i zero = _mm256_set1_epi8('0');
    const __m256i nine = _mm256_set1_epi8(9);
    while (end - q >= 32) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q));
        const __m256i is_comma = _mm256_cmpeq_epi8(v, comma);
        const __m256i d = _mm256_sub_epi8(v, zero);
        const __m256i is_digit = _mm256_cmpeq_epi8(_mm256_min_epu8(d, nine), d);
        const auto ok = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_or_si256(is_digit, is_comma)));
        const auto commas_here = static_cast<std::uint32_t>(_mm256_movemask_epi8(is_comma));
        if (ok != 0xFFFFFFFFu) {
            const int stop = __builtin_ctz(~ok);
            commas += static_cast<std::size_t>(__builtin_popcount(commas_here & ((1u << stop) - 1)));
            return static_cast<std::size_t>(q - p) + static_cast<std::size_t>(stop);
        }
        commas += static_cast<std::size_t>(__builtin_popcount(commas_here));
        q += 32;
    }
    for (; q < end; ++q) {
        if (*q == ',')
            ++commas;
        else if (static_cast<unsigned char>(*q - '0') > 9)
            break;
    }
    return static_cast<std::size_t>(q - p);
}

void flip(char* p, std::size_t n) {
    const __m256i bit = _mm256_set1_epi8(kLiftFlip);
    std::size_t i = 0;
    for (; i + 32 <= n; i += 32) {
        __m256i* at = reinterpret_cast<__m256i*>(p + i);
        _mm256_storeu_si256(at, _mm256_xor_si256(_mm256_loadu_si256(at), bit));
    }
    for (; i < n; ++i) p[i] ^= kLiftFlip;
}

// One element of a run of digits and commas: its `len` digits at `p` (which may be read 4 bytes
// on), as a value; `bad` set where it is not an integer 0 to 255 in its plain form.
inline unsigned byte_value(const char* p, std::size_t len, unsigned& bad) {
    std::uint32_t w = 0;
    std::memcpy(&w, p, sizeof w);
    bad |= static_cast<unsigned>(len - 1 > 2);  // none, or more than three digits
    const auto l = static_cast<unsigned>(len & 3);
    bad |= static_cast<unsigned>(l > 1 && (w & 0xFF) == '0');  // a leading zero
    // The digits moved to end at the third byte; whatever followed them falls past it.
    const std::uint32_t v = (w - 0x30303030u) << (8 * (3 - l));
    const unsigned value = (v & 0xFF) * 100 + ((v >> 8) & 0xFF) * 10 + ((v >> 16) & 0xFF);
    bad |= static_cast<unsigned>(value > 255);
    return value;
}

// Integers 0 to 255 in their plain form, one between each two commas, from a run of digits and
// commas, into `out`, which holds one more than the run's commas. The elements are cut at the
// commas found 64 bytes at a time, so that no element waits on the one before; the text must be
// readable 64 bytes past the run.
bool parse_byte_run(const char* p, const char* end, std::uint8_t* out, const std::uint8_t* out_end) {
    const __m256i comma = _mm256_set1_epi8(',');
    const char* element = p;
    unsigned bad = 0;
    for (const char* block = p; block < end; block += 64) {
        const __m256i lo = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(block));
        const __m256i hi = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(block + 32));
        std::uint64_t commas =
            static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(lo, comma))) |
            std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(hi, comma)))} << 32;
        if (end - block < 64) commas &= (std::uint64_t{1} << (end - block)) - 1;
        if (out_end - out < std::popcount(commas) + 1) return false;
        while (commas != 0) {
            const char* at = block + std::countr_zero(commas);
            *out++ = static_cast<std::uint8_t>(byte_value(element, static_cast<std::size_t>(at - element), bad));
            element = at + 1;
            commas &= commas - 1;
        }
    }
    if (out == out_end) return false;
    *out++ = static_cast<std::uint8_t>(byte_value(element, static_cast<std::size_t>(end - element), bad));
    return bad == 0 && out == out_end;
}

// The parser decodes a lone surrogate escape into three bytes that are not UTF-8 (ED A0..BF xx);
// the text itself cannot hold them, since it was checked as UTF-8 first.
bool decodes_a_surrogate(std::string_view s) {
    const char* p = s.data();
    const char* end = p + s.size();
    while ((p = static_cast<const char*>(std::memchr(p, '\xED', static_cast<std::size_t>(end - p)))) != nullptr) {
        if (p + 1 < end && static_cast<unsigned char>(p[1]) >= 0xA0) return true;
        ++p;
    }
    return false;
}

// A string token with no escape, as it stands in the text (the whitespace up to the next token
// included): its bytes between the quotes are its value, already checked by the parser's first
// pass (valid UTF-8, no control character), and need no copy into the parser's string buffer.
// It is then let go unread, and the parser steps over it; but a string followed by a colon it
// would take for a key and step on past what follows, so such a one is read as before, which
// fails where it must.
bool plain_string(std::string_view token, std::string_view& out) {
    if (token.data()[token.size()] == ':') return false;
    while (!token.empty() &&
           (token.back() == ' ' || token.back() == '\n' || token.back() == '\r' || token.back() == '\t'))
        token.remove_suffix(1);
    if (token.size() < 2 || token.front() != '"' || token.back() != '"') return false;
    token = token.substr(1, token.size() - 2);
    if (std::memchr(token.data(), '\\', token.size()) != nullptr) return false;
    out = token;
    return true;
}

// A key with no escape, as it stands in the text from just after its opening quote: the same
// bytes as its unescaped value. False where an escape comes first.
bool plain_key(const char* raw, std::string_view& out) {
    const char* q = raw;
    while (*q != '"' && *q != '\\') ++q;
    if (*q != '"') return false;
    out = std::string_view(raw, static_cast<std::size_t>(q - raw));
    return true;
}

}  // namespace

struct JsonFastReader::State {
    struct Frame {
        bool object = false;
        bool first = true;
        std::uint64_t paths = 0;  // the skipped paths still matching inside this container
        od::object_iterator member{};
        od::object_iterator members_end{};
        od::array_iterator element{};
        od::array_iterator elements_end{};
    };

    od::parser parser;
    simdjson::padded_string copy;
    od::document doc;
    od::value current;
    bool have_current = false;
    bool skipped_null = false;        // the current value is a skipped member, read as null
    std::uint64_t current_paths = 0;  // the skipped paths matching up to the current value
    std::vector<Frame> frames;
    std::vector<std::vector<std::string>> paths;  // each path's segments, "[]" for each element

    // The arrays kept from the index: where their inside begins in the text, how long it is, and
    // its commas.
    struct Lifted {
        std::size_t begin = 0;
        std::size_t size = 0;
        std::size_t commas = 0;
        bool read = false;
    };
    char* lift_text = nullptr;
    std::vector<Lifted> lifted;  // in the text's order
    std::size_t lifted_read = 0;
    bool misplaced = false;
    const char* base = nullptr;  // the text the parser reads

    // The lifted array whose '[' stands at `at`, or nullptr.
    Lifted* lifted_at(const char* at) {
        if (lifted.empty() || at < base) return nullptr;
        const auto begin = static_cast<std::size_t>(at - base) + 1;
        auto it = std::lower_bound(lifted.begin(), lifted.end(), begin,
                                   [](const Lifted& l, std::size_t b) { return l.begin < b; });
        return it != lifted.end() && it->begin == begin ? &*it : nullptr;
    }

    bool fail() {
        have_current = false;
        skipped_null = false;
        return false;
    }
    // The skipped paths that continue with `segment` below a container at `depth`; sets `whole`
    // when one of them ends there.
    std::uint64_t step(std::uint64_t live, std::size_t depth, std::string_view segment, bool& whole) const {
        std::uint64_t out = 0;
        whole = false;
        for (std::size_t p = 0; live != 0 && p < paths.size(); ++p) {
            if (((live >> p) & 1u) == 0 || paths[p].size() <= depth || paths[p][depth] != segment) continue;
            if (paths[p].size() == depth + 1)
                whole = true;
            else
                out |= std::uint64_t{1} << p;
        }
        return out;
    }
    bool open(bool object, std::string_view key = {}, std::string_view* value = nullptr);
};

JsonFastReader::JsonFastReader() : s_(std::make_unique<State>()) {}
JsonFastReader::~JsonFastReader() = default;

void JsonFastReader::skip_paths(std::span<const std::string_view> paths) {
    s_->paths.clear();
    for (std::string_view path : paths) {
        if (s_->paths.size() == kMaxPaths) break;
        std::vector<std::string> segments;
        std::size_t begin = 0;
        while (begin <= path.size()) {
            std::size_t dot = path.find('.', begin);
            if (dot == std::string_view::npos) dot = path.size();
            std::string_view segment = path.substr(begin, dot - begin);
            const bool each = segment.ends_with(kEachElement);
            if (each) segment.remove_suffix(kEachElement.size());
            segments.emplace_back(segment);
            if (each) segments.emplace_back(kEachElement);
            begin = dot + 1;
        }
        s_->paths.push_back(std::move(segments));
    }
}

void JsonFastReader::lift_byte_arrays(std::string& text, std::span<const std::string_view> keys) {
    State& s = *s_;
    s.lifted.clear();
    s.lift_text = text.data();
    const char* const data = text.data();
    const char* const end = data + text.size();
    const char* p = data;
    while ((p = static_cast<const char*>(std::memchr(p, '[', static_cast<std::size_t>(end - p)))) != nullptr) {
        const auto at = static_cast<std::size_t>(p - data);
        ++p;
        // "key":[ with no space between.
        if (at < 3 || data[at - 1] != ':' || data[at - 2] != '"') continue;
        const std::string_view before(data, at - 2);
        const bool keyed = std::any_of(keys.begin(), keys.end(), [&](std::string_view key) {
            return before.size() > key.size() && before.ends_with(key) && before[before.size() - key.size() - 1] == '"';
        });
        if (!keyed) continue;
        std::size_t commas = 0;
        const std::size_t size = digits_and_commas(p, end, commas);
        if (size < kMinLifted || p + size == end || p[size] != ']') continue;
        s.lifted.push_back({at + 1, size, commas, false});
        p += size;
    }
}

bool JsonFastReader::lift_misplaced() const { return s_->misplaced; }

static_assert(JsonFastReader::padding >= simdjson::SIMDJSON_PADDING);

bool JsonFastReader::start(std::string_view text, std::size_t readable) {
    State& s = *s_;
    simdjson::padded_string_view view;
    if (readable >= text.size() + simdjson::SIMDJSON_PADDING) {
        view = simdjson::padded_string_view(text.data(), text.size(), readable);
        s.base = text.data();
    } else {
        s.copy = simdjson::padded_string(text.data(), text.size());
        view = simdjson::padded_string_view(s.copy);
        s.base = s.copy.data();
    }
    // Lifting works on the text read in place only.
    if (s.lift_text != text.data() || s.base != text.data()) s.lifted.clear();
    for (const State::Lifted& l : s.lifted) flip(s.lift_text + l.begin, l.size);
    const auto iterated = s.parser.iterate(view).get(s.doc);
    for (const State::Lifted& l : s.lifted) flip(s.lift_text + l.begin, l.size);
    if (iterated != simdjson::SUCCESS) return s.fail();
    simdjson::ondemand::json_type type{};
    if (s.doc.type().get(type) != simdjson::SUCCESS) return s.fail();
    if (type != od::json_type::object && type != od::json_type::array) return s.fail();
    if (s.doc.get_value().get(s.current) != simdjson::SUCCESS) return s.fail();
    s.have_current = true;
    s.current_paths = s.paths.empty() ? 0 : (std::uint64_t{1} << s.paths.size()) - 1;
    if (s.paths.size() == kMaxPaths) s.current_paths = ~std::uint64_t{0};
    return true;
}

bool JsonFastReader::finish() {
    State& s = *s_;
    if (s.have_current || !s.frames.empty()) return s.fail();
    if (s.lifted_read != s.lifted.size()) {
        s.misplaced = true;
        return s.fail();
    }
    // Past the root value the parser stands at the end, unless something follows it.
    const char* rest = nullptr;
    return s.doc.current_location().get(rest) == simdjson::OUT_OF_BOUNDS;
}

JsonFastReader::Kind JsonFastReader::peek() {
    State& s = *s_;
    if (!s.have_current) return Kind::Invalid;
    if (s.skipped_null) return Kind::Null;
    od::json_type type{};
    if (s.current.type().get(type) != simdjson::SUCCESS) return Kind::Invalid;
    switch (type) {
        case od::json_type::object:
            return Kind::Object;
        case od::json_type::array:
            return Kind::Array;
        case od::json_type::number:
            return Kind::Number;
        case od::json_type::string:
            return Kind::String;
        case od::json_type::boolean:
            return Kind::Bool;
        case od::json_type::null:
            return Kind::Null;
    }
    return Kind::Invalid;
}

bool JsonFastReader::null() {
    State& s = *s_;
    if (!s.have_current) return false;
    if (s.skipped_null) {
        s.skipped_null = false;
        s.have_current = false;
        return true;
    }
    bool is_null = false;
    if (s.current.is_null().get(is_null) != simdjson::SUCCESS || !is_null) return s.fail();
    s.have_current = false;
    return true;
}

bool JsonFastReader::string(std::string_view& out) {
    State& s = *s_;
    if (!s.have_current || s.skipped_null) return s.fail();
    if (plain_string(s.current.raw_json_token(), out)) {
        s.have_current = false;  // let go unread: its bytes are its value
        return true;
    }
    if (s.current.get_string().get(out) != simdjson::SUCCESS || decodes_a_surrogate(out)) return s.fail();
    s.have_current = false;
    return true;
}

bool JsonFastReader::u64(std::uint64_t& out) {
    State& s = *s_;
    if (!s.have_current || s.skipped_null) return s.fail();
    if (s.current.get_uint64().get(out) != simdjson::SUCCESS) return s.fail();
    s.have_current = false;
    return true;
}

bool JsonFastReader::i64(std::int64_t& out) {
    State& s = *s_;
    if (!s.have_current || s.skipped_null) return s.fail();
    if (s.current.get_int64().get(out) != simdjson::SUCCESS) return s.fail();
    s.have_current = false;
    return true;
}

bool JsonFastReader::negative() {
    State& s = *s_;
    return s.have_current && !s.skipped_null && s.current.is_negative();
}

bool JsonFastReader::boolean(bool& out) {
    State& s = *s_;
    if (!s.have_current || s.skipped_null) return s.fail();
    if (s.current.get_bool().get(out) != simdjson::SUCCESS) return s.fail();
    s.have_current = false;
    return true;
}

bool JsonFastReader::bytes(std::vector<std::uint8_t>& out) {
    State& s = *s_;
    if (!s.have_current || s.skipped_null) return s.fail();
    if (State::Lifted* l = s.lifted_at(s.current.raw_json_token().data())) {
        if (l->read) return s.fail();
        out.resize(l->commas + 1);
        const char* inside = s.base + l->begin;
        if (!parse_byte_run(inside, inside + l->size, out.data(), out.data() + out.size())) return s.fail();
        l->read = true;
        ++s.lifted_read;
        s.have_current = false;  // let go unread: to the parser it holds one scalar, checked here
        return true;
    }
    out.clear();
    if (!begin_array()) return false;
    while (true) {
        const int more = next_element();
        if (more <= 0) return more == 0;
        std::uint64_t v = 0;
        if (!u64(v) || v > 255) return s.fail();
        out.push_back(static_cast<std::uint8_t>(v));
    }
}

bool JsonFastReader::State::open(bool object, std::string_view key, std::string_view* value) {
    if (!have_current || skipped_null || frames.size() >= kMaxDepth) return fail();
    if (!object && !lifted.empty() && lifted_at(current.raw_json_token().data()) != nullptr) {
        misplaced = true;
        return fail();
    }
    Frame f;
    f.object = object;
    f.paths = current_paths;
    if (object) {
        od::object obj;
        if (current.get_object().get(obj) != simdjson::SUCCESS) return fail();
        if (value != nullptr) {
            // The member is found by its raw key, and read once: the members are then walked again
            // from the start, where it must be let go unread, since a string is unescaped only once.
            od::value member;
            if (obj.find_field_unordered(key).get(member) != simdjson::SUCCESS) return fail();
            if (member.get_string().get(*value) != simdjson::SUCCESS || decodes_a_surrogate(*value)) return fail();
            bool any = false;
            if (obj.reset().get(any) != simdjson::SUCCESS) return fail();
        }
        if (obj.begin().get(f.member) != simdjson::SUCCESS || obj.end().get(f.members_end) != simdjson::SUCCESS)
            return fail();
    } else {
        od::array arr;
        if (current.get_array().get(arr) != simdjson::SUCCESS) return fail();
        if (arr.begin().get(f.element) != simdjson::SUCCESS || arr.end().get(f.elements_end) != simdjson::SUCCESS)
            return fail();
    }
    have_current = false;
    frames.push_back(f);
    return true;
}

bool JsonFastReader::begin_object() { return s_->open(true); }
bool JsonFastReader::begin_array() { return s_->open(false); }
bool JsonFastReader::begin_object_with(std::string_view key, std::string_view& value) {
    return s_->open(true, key, &value);
}

bool JsonFastReader::pass_member() {
    State& s = *s_;
    if (!s.have_current || s.skipped_null || s.frames.empty() || !s.frames.back().object) return s.fail();
    s.have_current = false;
    return true;
}

int JsonFastReader::next_key(std::string_view& key) {
    State& s = *s_;
    if (s.have_current || s.frames.empty() || !s.frames.back().object) return s.fail(), -1;
    State::Frame& f = s.frames.back();
    if (!f.first) ++f.member;
    f.first = false;
    if (!(f.member != f.members_end)) {
        s.frames.pop_back();
        return 0;
    }
    od::field field;
    if ((*f.member).get(field) != simdjson::SUCCESS) return s.fail(), -1;
    if (!plain_key(field.key().raw(), key) &&
        (field.unescaped_key().get(key) != simdjson::SUCCESS || decodes_a_surrogate(key)))
        return s.fail(), -1;
    s.current = field.value();
    s.have_current = true;
    s.current_paths = 0;
    if (f.paths != 0) {
        bool whole = false;
        s.current_paths = s.step(f.paths, s.frames.size() - 1, key, whole);
        if (whole) {
            if (!skip()) return -1;
            s.have_current = true;
            s.skipped_null = true;
        }
    }
    return 1;
}

int JsonFastReader::next_element() {
    State& s = *s_;
    if (s.have_current || s.frames.empty() || s.frames.back().object) return s.fail(), -1;
    State::Frame& f = s.frames.back();
    if (!f.first) ++f.element;
    f.first = false;
    if (!(f.element != f.elements_end)) {
        s.frames.pop_back();
        return 0;
    }
    if ((*f.element).get(s.current) != simdjson::SUCCESS) return s.fail(), -1;
    s.have_current = true;
    s.current_paths = 0;
    if (f.paths != 0) {
        bool whole = false;
        s.current_paths = s.step(f.paths, s.frames.size() - 1, kEachElement, whole);
        if (whole) {
            if (!skip()) return -1;
            s.have_current = true;
            s.skipped_null = true;
        }
    }
    return 1;
}

bool JsonFastReader::skip() {
    State& s = *s_;
    if (!s.have_current) return s.fail();
    if (s.skipped_null) return null();
    // Walked value by value, so that the parser checks each one.
    const std::size_t depth = s.frames.size();
    std::string_view text;
    while (true) {
        if (s.have_current) {
            s.current_paths = 0;
            switch (peek()) {
                case Kind::Object:
                    if (!begin_object()) return false;
                    break;
                case Kind::Array:
                    if (!begin_array()) return false;
                    break;
                case Kind::String:
                    if (!string(text)) return false;
                    break;
                case Kind::Number: {
                    double number = 0;
                    if (s.current.get_double().get(number) != simdjson::SUCCESS) return s.fail();
                    s.have_current = false;
                    break;
                }
                case Kind::Bool: {
                    bool b = false;
                    if (!boolean(b)) return false;
                    break;
                }
                case Kind::Null:
                    if (!null()) return false;
                    break;
                case Kind::Invalid:
                    return s.fail();
            }
        }
        if (s.frames.size() == depth) return true;
        const int more = s.frames.back().object ? next_key(text) : next_element();
        if (more < 0) return false;
    }
}

}  // namespace quarrow::platform
