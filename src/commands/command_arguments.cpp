/*
 * Turns the payload of a call into byte buffers and looked-up JSON values, or into an
 * ArgumentError that names the command and the key. parse_payload_text has to run first on a
 * payload still held as text, because find_argument searches only a parsed value. The byte readers
 * try the attached parts before that lookup, then decode the array it finds with read_byte_array.
 * Failures are returned to the caller; nothing here answers the call.
 */
#include "commands/command_arguments.h"

#include "platform/json/json_error.h"
#include "platform/json/json_text.h"

namespace quarrow::commands {

// For a missing key `id` of command `open` this gives: invalid args `id` for command `open`:
// command open missing required key id.
std::string ArgumentError::message() const {
    std::string text = "invalid args `" + key + "` for command `" + command + "`: ";
    switch (kind) {
        case Kind::missing_key:
            return text + "command " + command + " missing required key " + key;
        case Kind::bytes_payload:
            return text + "command " + command + " expected a value for key " + key +
                   " but the IPC call used a bytes payload";
        case Kind::unreadable_value:
            return text + detail;
        // This kind concerns the payload as a whole and is made with an empty key, so the prefix
        // built above is dropped.
        case Kind::invalid_payload:
            return "invalid payload for command `" + command + "`: " + detail;
    }
    return text + detail;
}

namespace detail {

ArgumentError unreadable(const InvokeRequest& request, std::string_view key, std::string error) {
    return ArgumentError{ArgumentError::Kind::unreadable_value, request.command, std::string(key), std::move(error)};
}

std::expected<const platform::JsonValue*, ArgumentError> find_argument(const InvokeRequest& request,
                                                                       std::string_view key, bool optional) {
    const auto* value = std::get_if<platform::JsonValue>(&request.payload);
    // Any payload other than a parsed value ends here, text included: a required key is then
    // reported as a bytes payload, an optional one as absent.
    if (value == nullptr) {
        if (optional) return nullptr;
        return std::unexpected(
            ArgumentError{ArgumentError::Kind::bytes_payload, request.command, std::string(key), {}});
    }
    const platform::JsonValue* member = value->find(key);
    // A null for a required key is returned like any other value, so the reader of its type
    // decides on it. The pointer leads into the request's payload and lasts only until that is
    // replaced.
    if (member == nullptr || (optional && member->is_null())) {
        if (optional) return nullptr;
        return std::unexpected(ArgumentError{ArgumentError::Kind::missing_key, request.command, std::string(key), {}});
    }
    return member;
}

}  // namespace detail

std::expected<std::vector<std::uint8_t>, platform::JsonError> read_byte_array(const platform::JsonValue& value) {
    namespace msg = platform::json_msg;
    using platform::JsonError;
    if (value.kind() != platform::JsonValue::Kind::Array)
        return std::unexpected(JsonError{msg::invalid_type(value.unexpected(), "a sequence")});
    std::vector<std::uint8_t> bytes;
    bytes.reserve(value.as_array().size());
    for (const platform::JsonValue& item : value.as_array()) {
        switch (item.kind()) {
            case platform::JsonValue::Kind::U64:
                // 255 is kept and 256 refused; the check must precede the cast, which would turn
                // 256 into 0.
                if (item.as_u64() > 255)
                    return std::unexpected(JsonError{msg::invalid_value(msg::found_u64(item.as_u64()), "u8")});
                bytes.push_back(static_cast<std::uint8_t>(item.as_u64()));
                break;
            // Refused without a range check, so only U64 items become bytes.
            case platform::JsonValue::Kind::I64:
                return std::unexpected(JsonError{msg::invalid_value(msg::found_i64(item.as_i64()), "u8")});
            default:
                return std::unexpected(JsonError{msg::invalid_type(item.unexpected(), "u8")});
        }
    }
    return bytes;
}

const AttachedBytes* find_attached(const InvokeRequest& request, std::string_view key) {
    for (const AttachedBytes& part : request.attached) {
        // With a repeated key the first part wins. The pointer stays valid only while
        // request.attached is unchanged.
        if (part.key == key) return &part;
    }
    return nullptr;
}

std::expected<std::vector<std::uint8_t>, ArgumentError> read_bytes_argument(const InvokeRequest& request,
                                                                            std::string_view key) {
    if (const AttachedBytes* part = find_attached(request, key)) {
        // Copied, since the request is const and keeps its own bytes.
        return std::vector<std::uint8_t>(part->bytes.begin(), part->bytes.end());
    }
    auto value = detail::find_argument(request, key, false);
    if (!value) return std::unexpected(std::move(value.error()));
    auto bytes = read_byte_array(**value);
    if (!bytes) return std::unexpected(detail::unreadable(request, key, bytes.error().text()));
    return std::move(*bytes);
}

std::expected<std::optional<std::vector<std::uint8_t>>, ArgumentError> read_optional_bytes_argument(
    const InvokeRequest& request, std::string_view key) {
    if (const AttachedBytes* part = find_attached(request, key)) {
        return std::optional<std::vector<std::uint8_t>>(std::in_place, part->bytes.begin(), part->bytes.end());
    }
    auto value = detail::find_argument(request, key, true);
    if (!value) return std::unexpected(std::move(value.error()));
    // Absent or null gives an empty optional, while an empty array gives an optional holding an
    // empty buffer.
    if (*value == nullptr) return std::optional<std::vector<std::uint8_t>>();
    auto bytes = read_byte_array(**value);
    if (!bytes) return std::unexpected(detail::unreadable(request, key, bytes.error().text()));
    return std::optional<std::vector<std::uint8_t>>(std::move(*bytes));
}

std::optional<ArgumentError> parse_payload_text(InvokeRequest& request) {
    auto* payload = std::get_if<PayloadText>(&request.payload);
    // Already parsed or raw payloads are left alone, so a second call does nothing.
    if (payload == nullptr) return std::nullopt;
    auto value = platform::parse_json_skipping(payload->text.view(), payload->skipped);
    // On failure the request still holds its text.
    if (!value) return ArgumentError{ArgumentError::Kind::invalid_payload, request.command, {}, value.error().text()};
    // This assignment destroys the PayloadText that `payload` points to, so the pointer must not
    // be used afterwards.
    request.payload = std::move(*value);  // the text goes: only the parsed value is needed from here
    return std::nullopt;
}

}  // namespace quarrow::commands
