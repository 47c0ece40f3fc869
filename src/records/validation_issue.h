#pragma once
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "platform/unicode.h"
#include "records/record_forms.h"

namespace quarrow::records {

// One finding of a check: an upper-case code, a message for the user and, where it concerns one
// value, the dotted path of that value.
struct ValidationIssue {
    std::string code;
    std::string message;
    std::optional<std::string> field;

    // Copies the three texts it is given.
    static ValidationIssue make(std::string_view code, std::string_view message,
                                std::optional<std::string_view> field) {
        return ValidationIssue{std::string(code), std::string(message),
                               field ? std::optional<std::string>(std::string(*field)) : std::nullopt};
    }
    // Takes over an already formatted message.
    static ValidationIssue with_message(std::string code, std::string message, std::optional<std::string> field) {
        return ValidationIssue{std::move(code), std::move(message), std::move(field)};
    }

    bool operator==(const ValidationIssue&) const = default;
    static constexpr std::string_view json_name = "ValidationIssue";
    template <class = void>
    static auto json_fields() {
        using R = ValidationIssue;
        // Qualified: the member `field` hides the declaration helper inside the class.
        return records::fields(records::field<&R::code>("code"), records::field<&R::message>("message"),
                               records::field<&R::field>("field"));
    }
    QUARROW_RECORD_FORMS(ValidationIssue)
};

// The value trimmed of white space when anything is left, else AUDIT_REQUIRED_VALUE_MISSING with
// "A nonblank {label} is required." and no field.
inline std::expected<std::string, ValidationIssue> require_nonblank(std::string_view value, std::string_view label) {
    const std::string_view trimmed = platform::trim_white_space(value);
    if (trimmed.empty()) {
        return std::unexpected(ValidationIssue::with_message(
            "AUDIT_REQUIRED_VALUE_MISSING", "A nonblank " + std::string(label) + " is required.", std::nullopt));
    }
    return std::string(trimmed);
}

}  // namespace quarrow::records
