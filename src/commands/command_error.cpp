#include "commands/command_error.h"

#include "platform/json/json_write.h"
#include "records/record_forms_machinery.h"

namespace quarrow::commands {

std::string apply_heading_rule(std::string message) {
    constexpr std::string_view needle = "parsefloat";
    if (message.size() < needle.size()) return message;
    std::string folded = message;
    for (char& c : folded) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    if (folded.find(needle) != std::string::npos) return std::string(NON_TEXT_HEADINGS_MESSAGE);
    return message;
}

CommandError CommandError::make(std::string_view code, std::string_view message) {
    return CommandError{std::string(code), apply_heading_rule(std::string(message)), {}};
}

CommandError CommandError::from_formatted(std::string_view code, std::string message) {
    return CommandError{std::string(code), apply_heading_rule(std::move(message)), {}};
}

CommandError CommandError::from_store(store::DocumentStoreError error) {
    return CommandError{std::move(error.code), std::move(error.detail), {}};
}

CommandError CommandError::from_issue(records::ValidationIssue issue) {
    CommandError error{issue.code, issue.message, {}};
    error.issues.push_back(std::move(issue));
    return error;
}

CommandError project_error_to_ui(std::vector<records::ValidationIssue> issues) {
    if (issues.empty()) {
        return CommandError{"AUDIT_PROJECT_ERROR", "The Quarrow operation could not be completed.", {}};
    }
    CommandError error{issues.front().code, issues.front().message, {}};
    error.issues = std::move(issues);
    return error;
}

std::string CommandError::to_json_text() const {
    // The page has always received the error as a key-ordered map; the saved form's key order
    // gives the same members in the same order, written compact.
    std::string out;
    platform::JsonWriter writer(out);
    writer.set_sorted_keys(true);
    records::DefaultCodec<CommandError>::write(writer, *this);
    return out;
}

CommandError WorkerFailure::error(std::string_view failure) const {
    std::string message(operation);
    message += " worker failed: ";
    message += failure;
    return CommandError::from_formatted(code, std::move(message));
}

}  // namespace quarrow::commands
