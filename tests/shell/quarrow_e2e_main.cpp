// The program as the end-to-end suite runs it: the same shell and commands, with three seams
// that the shipped program does not have. WebKitWebDriver may drive the window (it passes
// --automation); file dialogs are answered from a script (--dialog-script=FILE, a JSON array
// whose entries answer the dialogs in turn: a path is chosen, null cancels, {"uri": …} is a
// choice that is not a local file; without it the native dialogs open); and one extra command
// opens such a dialog.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "commands/command_arguments.h"
#include "commands/command_reply.h"
#include "platform/json/json_value.h"
#include "platform/json/json_write.h"
#include "shell/run_app.h"

namespace {

using namespace quarrow;

class ScriptedDialogService final : public commands::DialogService {
public:
    explicit ScriptedDialogService(std::vector<std::optional<commands::FileDialogChoice>> answers)
        : answers_(std::move(answers)) {}

    std::optional<commands::FileDialogChoice> show(const commands::FileDialogRequest&) override {
        std::lock_guard lock(mutex_);
        if (next_ >= answers_.size()) return std::nullopt;
        return answers_[next_++];
    }

private:
    std::mutex mutex_;
    std::vector<std::optional<commands::FileDialogChoice>> answers_;
    std::size_t next_ = 0;
};

std::expected<std::vector<std::optional<commands::FileDialogChoice>>, std::string> read_script(
    const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::unexpected("cannot read " + path);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto value = platform::parse_json(text);
    if (!value) return std::unexpected(value.error().text());
    if (value->kind() != platform::JsonValue::Kind::Array) return std::unexpected("the dialog script is not an array");
    std::vector<std::optional<commands::FileDialogChoice>> answers;
    for (const platform::JsonValue& entry : value->as_array()) {
        if (entry.is_null()) {
            answers.emplace_back();
        } else if (entry.kind() == platform::JsonValue::Kind::String) {
            answers.emplace_back(commands::FileDialogChoice{std::filesystem::path(entry.as_string())});
        } else {
            answers.emplace_back(commands::FileDialogChoice{});
        }
    }
    return answers;
}

// e2e_open_dialog {title}: opens an open-file dialog and answers {path} or null when cancelled.
void e2e_open_dialog(commands::InvokeRequest request, commands::CommandServices& services) {
    auto title = commands::read_argument<std::string>(request, "title");
    if (!title) return commands::answer_argument_error(request.reply, title.error());
    const commands::FileDialogRequest dialog{
        .kind = commands::FileDialogRequest::Kind::open,
        .title = *title,
        .filters = {{"Excel workbook", {"xlsx"}}},
        .start_folder = std::nullopt,
        .default_name = std::nullopt,
    };
    const auto choice = services.dialogs.show(dialog);
    if (!choice) return commands::answer_null(request.reply);
    if (!choice->local_path) {
        return commands::answer_error(
            request.reply, commands::CommandError::make("E2E_PATH_INVALID", "The selected path is invalid."));
    }
    std::string body = "{\"path\":";
    platform::append_json_string(body, choice->local_path->string());
    body += '}';
    request.reply.success(std::move(body));
}

}  // namespace

int main(int argc, char** argv) {
    shell::ShellOptions options;
    std::optional<std::vector<std::optional<commands::FileDialogChoice>>> answers;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--automation") {
            options.allow_automation = true;
        } else if (arg.starts_with("--dialog-script=")) {
            auto script = read_script(std::string(arg.substr(16)));
            if (!script) {
                std::fprintf(stderr, "quarrow_e2e: %s\n", script.error().c_str());
                return 2;
            }
            answers = std::move(*script);
        }
    }
    // Without a script the native dialogs open, for a person to look at.
    if (answers) {
        options.make_dialog_service = [answers] { return std::make_unique<ScriptedDialogService>(*answers); };
    }
    options.extra_commands.push_back({"e2e_open_dialog", commands::CommandMode::async, &e2e_open_dialog});
    return shell::run_shell(std::move(options));
}
