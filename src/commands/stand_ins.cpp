#include "commands/stand_ins.h"

#include <cstdio>

#include "platform/json/json_text.h"
#include "platform/json/json_value.h"

namespace quarrow::commands {
namespace {

std::optional<std::string> read_file(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return std::nullopt;
    std::string text;
    char buffer[65536];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, got);
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) return std::nullopt;
    return text;
}

std::expected<platform::JsonValue, StandInError> read_json_file(std::string_view path) {
    const std::optional<std::string> text = read_file(std::string(path));
    if (!text) return std::unexpected(StandInError{StandInError::Kind::unreadable_file, std::string(path)});
    auto value = platform::parse_json(*text);
    if (!value) return std::unexpected(StandInError{StandInError::Kind::not_json, value.error().text()});
    return std::move(*value);
}

std::expected<std::vector<std::optional<FileDialogChoice>>, StandInError> read_dialog_script(std::string_view path) {
    auto value = read_json_file(path);
    if (!value) return std::unexpected(std::move(value.error()));
    if (value->kind() != platform::JsonValue::Kind::Array) {
        return std::unexpected(StandInError{StandInError::Kind::dialog_script_not_an_array, {}});
    }
    std::vector<std::optional<FileDialogChoice>> answers;
    for (const platform::JsonValue& entry : value->as_array()) {
        if (entry.is_null()) {
            answers.emplace_back();
        } else if (entry.kind() == platform::JsonValue::Kind::String) {
            answers.emplace_back(FileDialogChoice{std::filesystem::path(entry.as_string())});
        } else {
            answers.emplace_back(FileDialogChoice{});
        }
    }
    return answers;
}

std::expected<VariableMap, StandInError> read_environment(std::string_view path) {
    auto value = read_json_file(path);
    if (!value) return std::unexpected(std::move(value.error()));
    if (value->kind() != platform::JsonValue::Kind::Object) {
        return std::unexpected(StandInError{StandInError::Kind::environment_not_texts, {}});
    }
    VariableMap variables;
    for (const auto& [name, text] : value->as_object()) {
        if (text.kind() != platform::JsonValue::Kind::String) {
            return std::unexpected(StandInError{StandInError::Kind::environment_not_texts, {}});
        }
        variables.insert_or_assign(name, text.as_string());
    }
    return variables;
}

}  // namespace

std::optional<FileDialogChoice> ScriptedDialogService::show(const FileDialogRequest&) {
    std::lock_guard lock(mutex_);
    if (next_ >= answers_.size()) return std::nullopt;
    return answers_[next_++];
}

std::optional<std::string> FixedEnvironment::variable(std::string_view name) const {
    const auto at = variables_.find(name);
    if (at == variables_.end()) return std::nullopt;
    return at->second;
}

std::string StandInError::message() const {
    switch (kind) {
        case Kind::unreadable_file:
            return "cannot read " + detail;
        case Kind::not_json:
            return detail;
        case Kind::dialog_script_not_an_array:
            return "the dialog script is not an array";
        case Kind::environment_not_texts:
            return "the environment is not an object of texts";
        case Kind::unreadable_time:
            return "the time is not an RFC 3339 date and time: " + detail;
    }
    return detail;
}

std::expected<bool, StandInError> StandInOptions::take(std::string_view argument) {
    if (argument.starts_with("--dialog-script=")) {
        auto answers = read_dialog_script(argument.substr(16));
        if (!answers) return std::unexpected(std::move(answers.error()));
        dialog_answers = std::move(*answers);
        return true;
    }
    if (argument.starts_with("--now=")) {
        const auto at = platform::parse_rfc3339(argument.substr(6));
        if (!at)
            return std::unexpected(
                StandInError{StandInError::Kind::unreadable_time, std::string(at.error().message())});
        now = *at;
        return true;
    }
    if (argument.starts_with("--environment=")) {
        auto variables = read_environment(argument.substr(14));
        if (!variables) return std::unexpected(std::move(variables.error()));
        environment = std::move(*variables);
        return true;
    }
    return false;
}

std::unique_ptr<Clock> StandInOptions::make_clock() const {
    if (now) return std::make_unique<FixedClock>(*now);
    return std::make_unique<SystemClock>();
}

std::unique_ptr<Environment> StandInOptions::make_environment() const {
    if (environment) return std::make_unique<FixedEnvironment>(*environment);
    return std::make_unique<ProcessEnvironment>();
}

}  // namespace quarrow::commands
