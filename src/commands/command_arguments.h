#pragma once
#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "commands/invoke_request.h"
#include "platform/json/json_error.h"
#include "platform/json/json_fast_reader.h"
#include "platform/json/json_value.h"
#include "records/record_forms_machinery.h"

namespace quarrow::commands {

// A missing or ill-typed argument, in the shell's words: "invalid args `<key>` for command
// `<name>`: <error>". Sent as a JSON string, before the command does anything.
struct ArgumentError {
    enum class Kind : std::uint8_t {
        missing_key,       // a required key is missing
        bytes_payload,     // the call carried raw bytes, not named arguments
        unreadable_value,  // the reader refused the value
        invalid_payload,   // the payload, read as text, is not JSON
    };
    Kind kind;
    std::string command;
    std::string key;
    std::string detail;  // the reader's message, for unreadable_value and invalid_payload
    std::string message() const;
    bool operator==(const ArgumentError&) const = default;
};

// A byte buffer from an array of numbers 0 to 255, or the JSON reader's message: a bytes argument,
// and the whole payload of a raw call.
std::expected<std::vector<std::uint8_t>, platform::JsonError> read_byte_array(const platform::JsonValue& value);

namespace detail {
// The argument's value, or the missing-key / bytes-payload error. nullptr with no error means an
// optional argument that is absent or null.
std::expected<const platform::JsonValue*, ArgumentError> find_argument(const InvokeRequest& request,
                                                                       std::string_view key, bool optional);
ArgumentError unreadable(const InvokeRequest& request, std::string_view key, std::string error);
}  // namespace detail

// Reads a required argument in the type of the command table (text, list, map, any record with
// its JSON forms), by the same rules as every record reader.
template <class T>
std::expected<T, ArgumentError> read_argument(const InvokeRequest& request, std::string_view key) {
    auto value = detail::find_argument(request, key, false);
    if (!value) return std::unexpected(std::move(value.error()));
    auto read = records::read_json_value<T>(**value);
    if (!read) return std::unexpected(detail::unreadable(request, key, read.error().text()));
    return std::move(*read);
}

// An optional argument: absent when its key is missing or its value is null; never fails for that.
template <class T>
std::expected<std::optional<T>, ArgumentError> read_optional_argument(const InvokeRequest& request,
                                                                      std::string_view key) {
    auto value = detail::find_argument(request, key, true);
    if (!value) return std::unexpected(std::move(value.error()));
    if (*value == nullptr) return std::optional<T>();
    auto read = records::read_json_value<T>(**value);
    if (!read) return std::unexpected(detail::unreadable(request, key, read.error().text()));
    return std::optional<T>(std::move(*read));
}

// The byte argument of that key sent apart from the payload's text; nullptr when none was.
const AttachedBytes* find_attached(const InvokeRequest& request, std::string_view key);

// A byte buffer, sent by the page apart from the payload's text, or within it as an array of
// numbers 0 to 255; one sent apart stands for the key in the text.
std::expected<std::vector<std::uint8_t>, ArgumentError> read_bytes_argument(const InvokeRequest& request,
                                                                            std::string_view key);
std::expected<std::optional<std::vector<std::uint8_t>>, ArgumentError> read_optional_bytes_argument(
    const InvokeRequest& request, std::string_view key);

// The arguments of the command table (commands/argument_table.h, generated from commands.json)
// are these descriptors: the key as sent and the type its reader gives, so that a type named in
// the list that the program does not have, or reads differently, fails to compile.
template <class T>
struct Arg {
    using value_type = T;
    std::string_view key;
    std::expected<T, ArgumentError> read(const InvokeRequest& request) const { return read_argument<T>(request, key); }
    static constexpr bool optional = false;
    static bool read_fast(platform::JsonFastReader& r, T& out) {
        return records::fast_read<records::DefaultCodec<T>>(r, out);
    }
};

template <class T>
struct OptionalArg {
    using value_type = std::optional<T>;
    std::string_view key;
    std::expected<std::optional<T>, ArgumentError> read(const InvokeRequest& request) const {
        return read_optional_argument<T>(request, key);
    }
    static constexpr bool optional = true;
    static bool read_fast(platform::JsonFastReader& r, std::optional<T>& out) {
        if (r.peek() == platform::JsonFastReader::Kind::Null) {
            out.reset();
            return r.null();
        }
        return records::fast_read<records::DefaultCodec<T>>(r, out.emplace());
    }
};

struct BytesArg {
    using value_type = std::vector<std::uint8_t>;
    std::string_view key;
    std::expected<value_type, ArgumentError> read(const InvokeRequest& request) const {
        return read_bytes_argument(request, key);
    }
    static constexpr bool optional = false;
    static constexpr bool bytes = true;
    static bool read_fast(platform::JsonFastReader& r, value_type& out) { return r.bytes(out); }
};

struct OptionalBytesArg {
    using value_type = std::optional<std::vector<std::uint8_t>>;
    std::string_view key;
    std::expected<value_type, ArgumentError> read(const InvokeRequest& request) const {
        return read_optional_bytes_argument(request, key);
    }
    static constexpr bool optional = true;
    static constexpr bool bytes = true;
    static bool read_fast(platform::JsonFastReader& r, value_type& out) {
        if (r.peek() == platform::JsonFastReader::Kind::Null) {
            out.reset();
            return r.null();
        }
        return r.bytes(out.emplace());
    }
};

template <class Descriptor>
concept BytesDescriptor = requires { requires Descriptor::bytes; };

// Lets a call's parsed payload go when its arguments have been read, read or refused: a project's
// parsed tree is several times its text, and the work that follows needs only the records.
class PayloadRelease {
public:
    explicit PayloadRelease(InvokeRequest& call) : call_(call) {}
    PayloadRelease(const PayloadRelease&) = delete;
    PayloadRelease& operator=(const PayloadRelease&) = delete;
    ~PayloadRelease() { call_.payload = InvokePayload(); }

private:
    InvokeRequest& call_;
};

// Reads one described argument into `out`; its error, or nothing when it was read. A command's
// generated read_arguments reads its arguments this way, in order, and stops at the first error.
template <class Descriptor>
std::optional<ArgumentError> read_into(const InvokeRequest& request, const Descriptor& argument,
                                       typename Descriptor::value_type& out) {
    auto value = argument.read(request);
    if (!value) return std::move(value.error());
    out = std::move(*value);
    return std::nullopt;
}

namespace detail {
// Takes a byte argument sent apart from the text, which then stands for its key in the text.
template <class Descriptor>
bool take_attached(const InvokeRequest& request, const Descriptor& argument, typename Descriptor::value_type& out) {
    if constexpr (BytesDescriptor<Descriptor>) {
        if (const AttachedBytes* part = find_attached(request, argument.key)) {
            out = std::vector<std::uint8_t>(part->bytes.begin(), part->bytes.end());
            return true;
        }
    }
    return false;
}

template <class... Descriptor>
bool read_arguments_fast_once(const InvokeRequest& request, PayloadText& payload,
                              std::tuple<const Descriptor&...> arguments,
                              std::tuple<typename Descriptor::value_type&...> out, bool lift, bool& misplaced) {
    platform::JsonFastReader r;
    r.skip_paths(payload.skipped);
    std::array<bool, sizeof...(Descriptor)> attached{};
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        ((attached[I] = take_attached(request, std::get<I>(arguments), std::get<I>(out))), ...);
    }(std::index_sequence_for<Descriptor...>{});
    if (lift) {
        std::array<std::string_view, sizeof...(Descriptor)> keys{};
        std::size_t n = 0;
        [&]<std::size_t... I>(std::index_sequence<I...>) {
            ((BytesDescriptor<Descriptor> && !attached[I] ? (void)(keys[n++] = std::get<I>(arguments).key) : (void)0),
             ...);
        }(std::index_sequence_for<Descriptor...>{});
        r.lift_byte_arrays(payload.text.own(), std::span(keys.data(), n));
    }
    // The text is read in place when its buffer has room beyond it.
    const bool ok = [&] {
        if (!r.start(payload.text.view(), payload.text.readable()) || !r.begin_object()) return false;
        std::array<bool, sizeof...(Descriptor)> seen = attached;
        constexpr std::array<bool, sizeof...(Descriptor)> optional{Descriptor::optional...};
        while (true) {
            std::string_view key;
            const int more = r.next_key(key);
            if (more < 0) return false;
            if (more == 0) break;
            int read = -1;  // -1 no argument of that key; 0 not read; 1 read
            [&]<std::size_t... I>(std::index_sequence<I...>) {
                (void)((std::get<I>(arguments).key == key
                            ? (read = attached[I] ? r.skip()
                                                  : !seen[I] && std::get<I>(arguments).read_fast(r, std::get<I>(out)),
                               seen[I] = true)
                            : false) ||
                       ...);
            }(std::index_sequence_for<Descriptor...>{});
            if (read == 0) return false;  // a repeated key too: the exact reader keeps the last
            if (read < 0 && !r.skip()) return false;
        }
        if (!r.finish()) return false;
        for (std::size_t i = 0; i < seen.size(); ++i)
            if (!seen[i] && !optional[i]) return false;  // the exact reader names the missing key
        return true;
    }();
    misplaced = r.lift_misplaced();
    return ok;
}
}  // namespace detail

// A payload still as text: every argument read straight from it on the fast path, in one pass.
// True when all are read; false where the fast path is not sure of the text (which says nothing
// about whether it is JSON or whether its arguments read), leaving `out` to be read again. Files
// sent as bytes within the text are long arrays of numbers, which are read straight from the text
// rather than through the parser's index; where such an array turns up elsewhere than as an
// argument, the payload is read once more without that. Bytes sent apart need none of it.
template <class... Descriptor>
bool read_arguments_fast(InvokeRequest& request, std::tuple<const Descriptor&...> arguments,
                         std::tuple<typename Descriptor::value_type&...> out) {
    auto* payload = std::get_if<PayloadText>(&request.payload);
    if (payload == nullptr || !platform::JsonFastReader::supported()) return false;
    bool misplaced = false;
    if constexpr ((BytesDescriptor<Descriptor> || ...)) {
        const bool all_attached = [&]<std::size_t... I>(std::index_sequence<I...>) {
            return ((!BytesDescriptor<Descriptor> || find_attached(request, std::get<I>(arguments).key)) && ...);
        }(std::index_sequence_for<Descriptor...>{});
        if (!all_attached) {
            // Lifting reads the text in place, with room for the parser beyond it.
            constexpr std::size_t kRoom = platform::JsonFastReader::padding;
            std::string& text = payload->text.own();
            if (text.capacity() < text.size() + kRoom) text.reserve(text.size() + kRoom);
            if (detail::read_arguments_fast_once(request, *payload, arguments, out, true, misplaced)) return true;
            if (!misplaced) return false;
            std::apply([](auto&... value) { ((value = {}), ...); }, out);
        }
    }
    return detail::read_arguments_fast_once(request, *payload, arguments, out, false, misplaced);
}

// Makes a payload still as text into the parsed value the exact readers walk; the refusal of a
// text that is not JSON.
std::optional<ArgumentError> parse_payload_text(InvokeRequest& request);

}  // namespace quarrow::commands
