// The program as the end-to-end suite runs it: the same shell and commands, with the seams that
// the shipped program does not have. WebKitWebDriver may drive the window (it passes
// --automation); the services may be stood in for from the command line (stand_ins.h: file
// dialogs answered from --dialog-script=FILE, without which the native dialogs open; the clock
// stopped by --now=TIME; the environment fixed by --environment=FILE; the files kept inside
// --store-root=DIR); and three extra commands open a file dialog, show what the clock and the
// environment say, and close the window as its close button does.
#include <cstdio>
#include <string>
#include <string_view>

#include "commands/command_arguments.h"
#include "commands/command_reply.h"
#include "commands/stand_ins.h"
#include "platform/allocator_options.h"
#include "platform/json/json_write.h"
#include "shell/run_app.h"

namespace {

using namespace quarrow;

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

// e2e_services {variable}: answers {now, value}: the clock's time and the variable's value (or null).
void e2e_services(commands::InvokeRequest request, commands::CommandServices& services) {
    auto variable = commands::read_argument<std::string>(request, "variable");
    if (!variable) return commands::answer_argument_error(request.reply, variable.error());
    std::string body = "{\"now\":";
    platform::append_json_string(body, platform::format_rfc3339(services.clock.now()));
    body += ",\"value\":";
    if (const auto value = services.environment.variable(*variable)) {
        platform::append_json_string(body, *value);
    } else {
        body += "null";
    }
    body += '}';
    request.reply.success(std::move(body));
}

// e2e_close_window: answers null, then asks the window to close as the window manager's close
// button does, so that the page is asked first. The answer goes first, so that the call returns
// before the window may go.
void e2e_close_window(commands::InvokeRequest request, commands::CommandServices&) {
    commands::answer_null(request.reply);
    shell::request_window_close();
}

}  // namespace

int main(int argc, char** argv) {
    platform::set_allocator_options();
    shell::ShellOptions options;
    commands::StandInOptions stand_ins;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--automation") {
            options.allow_automation = true;
            continue;
        }
        if (auto taken = stand_ins.take(arg); !taken) {
            std::fprintf(stderr, "quarrow_e2e: %s\n", taken.error().message().c_str());
            return 2;
        }
    }
    // Without a script the native dialogs open, for a person to look at.
    if (stand_ins.dialog_answers) {
        options.make_dialog_service = [answers = *stand_ins.dialog_answers] {
            return std::make_unique<commands::ScriptedDialogService>(answers);
        };
    }
    options.make_clock = [stand_ins] { return stand_ins.make_clock(); };
    options.make_environment = [stand_ins] { return stand_ins.make_environment(); };
    options.make_document_store = [stand_ins] { return stand_ins.make_document_store(); };
    options.extra_commands.push_back({"e2e_open_dialog", commands::CommandMode::async, &e2e_open_dialog});
    options.extra_commands.push_back({"e2e_services", commands::CommandMode::sync, &e2e_services});
    options.extra_commands.push_back({"e2e_close_window", commands::CommandMode::sync, &e2e_close_window});
    return shell::run_shell(std::move(options));
}
