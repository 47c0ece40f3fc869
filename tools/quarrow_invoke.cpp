// Runs one command of the program through its real dispatcher and command table, without a
// window, as the page would call it:
//
//   quarrow_invoke [--dialog-script=FILE] [--now=TIME] [--environment=FILE] [--store-root=DIR] NAME
//                  < arguments.json
//   quarrow_invoke --help      the options and every command with its argument keys
//
// The arguments are the JSON object the page would send (an empty input stands for {}). File
// dialogs are answered from the script as in the end-to-end build (stand_ins.h), and cancelled
// without one; the clock, the environment and the files are the system's unless stood in for (the
// files written, and the engagement and ledger files opened, kept inside the store root). The call passes
// the same permission check as in the window. Prints the answer, the JSON result (`null` for a
// cancelled dialog) or the error value (a CommandError object, or the shell's refusal as a JSON
// string), on one line; exits 0 on a result, 1 on an error value, 2 when it cannot run the call.
#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/app_config.h"
#include "commands/command_bodies.h"
#include "commands/command_dispatcher.h"
#include "commands/command_table.h"
#include "commands/stand_ins.h"
#include "platform/allocator_options.h"
#include "platform/worker_pool.h"

namespace {

using namespace quarrow;

// The one answer of the call, from whichever thread gives it.
class Answer {
public:
    void give(bool ok, std::string json) {
        std::lock_guard lock(mutex_);
        ok_ = ok;
        json_ = std::move(json);
        given_.notify_all();
    }
    std::pair<bool, std::string> wait() {
        std::unique_lock lock(mutex_);
        given_.wait(lock, [&] { return ok_.has_value(); });
        return {*ok_, json_};
    }

private:
    std::mutex mutex_;
    std::condition_variable given_;
    std::optional<bool> ok_;
    std::string json_;
};

class AnswerSink final : public commands::ReplySink {
public:
    explicit AnswerSink(Answer& answer) : answer_(answer) {}
    void send_success(std::string body_json) override { answer_.give(true, std::move(body_json)); }
    void send_error(std::string error_json) override { answer_.give(false, std::move(error_json)); }

private:
    Answer& answer_;
};

constexpr const char* kUsage =
    "usage: quarrow_invoke [--dialog-script=FILE] [--now=TIME] [--environment=FILE] [--store-root=DIR] NAME "
    "< arguments.json\n";

int usage(const char* message) {
    std::fprintf(stderr, "quarrow_invoke: %s\n%s(quarrow_invoke --help lists the commands)\n", message, kUsage);
    return 2;
}

// The help a newcomer needs to make a first call: the options, then every command of the table
// with the keys of the JSON object it reads, and which commands have no body yet.
int help() {
    std::string out = kUsage;
    out +=
        "\nRuns one command through the program's dispatcher without a window. The arguments are the JSON\n"
        "object the page would send, read from standard input (empty input stands for {}). Prints the\n"
        "reply, null for a cancelled dialog, or the error object; exits 0 on a reply, 1 on an error, 2\n"
        "when the call cannot be made.\n"
        "\noptions:\n"
        "  --dialog-script=FILE  a JSON array answering the file dialogs in turn: a path, or null to cancel\n"
        "  --now=TIME            a fixed clock, an RFC 3339 date-time\n"
        "  --environment=FILE    a JSON object of variable names to texts: the only variables there are\n"
        "  --store-root=DIR      keeps every file the command writes, and every engagement, ledger or client\n"
        "                        paper file it opens, inside DIR, which must exist; a workbook, interchange\n"
        "                        file, code list or trial balance named in the arguments or chosen in a\n"
        "                        dialog is read where it lies\n"
        "  --help                this text\n"
        "\ncommands (argument keys with their kinds or types):\n";
    std::vector<std::string_view> built;
    for (const commands::CommandHandler& handler : commands::program_command_handlers()) built.push_back(handler.name);
    for (const commands::CommandInfo& command : commands::COMMAND_TABLE) {
        out += "  ";
        out += command.name;
        if (std::find(built.begin(), built.end(), command.name) == built.end()) out += "  (not built yet)";
        out += "\n      ";
        out += command.arguments.empty() ? std::string_view("no arguments") : command.arguments;
        out += '\n';
    }
    out += "\nexamples/road/ carries a ledger from scan to a revised run, one argument file per step.\n";
    std::fwrite(out.data(), 1, out.size(), stdout);
    return 0;
}

bool blank(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; });
}

}  // namespace

int main(int argc, char** argv) {
    platform::set_allocator_options();
    commands::StandInOptions stand_ins;
    std::optional<std::string> name;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") return help();
        auto taken = stand_ins.take(arg);
        if (!taken) {
            std::fprintf(stderr, "quarrow_invoke: %s\n", taken.error().message().c_str());
            return 2;
        }
        if (*taken) continue;
        if (arg.starts_with("--") || name) return usage(("unexpected argument " + std::string(arg)).c_str());
        name = std::string(arg);
    }
    if (!name) return usage("no command named");

    std::string payload;
    char buffer[65536];
    for (std::size_t got = 0; (got = std::fread(buffer, 1, sizeof buffer, stdin)) > 0;) payload.append(buffer, got);
    if (blank(payload)) payload = "{}";

    auto config = commands::build_app_config();
    if (!config) return usage(config.error().message().c_str());

    commands::ScriptedDialogService dialogs(
        stand_ins.dialog_answers.value_or(std::vector<std::optional<commands::FileDialogChoice>>{}));
    const auto clock = stand_ins.make_clock();
    const auto environment = stand_ins.make_environment();
    const auto documents = stand_ins.make_document_store();
    commands::TaskRuntime runtime(2, std::max(2u, platform::core_count()));
    commands::PageRecovery recovery;
    commands::CommandServices services{runtime, dialogs, *clock, *environment, *documents, recovery};
    commands::CommandDispatcher dispatcher(services, commands::program_command_handlers());

    Answer answer;
    commands::IncomingCall call{
        .command = *name,
        .payload = std::move(payload),
        .raw = false,
        .window_label = config->window.label,
        .from_own_page = true,
    };
    commands::route_call(dispatcher, config->permissions, std::move(call),
                         commands::ReplyHandle(std::make_unique<AnswerSink>(answer)));
    const auto [ok, json] = answer.wait();
    runtime.shutdown();
    std::fwrite(json.data(), 1, json.size(), stdout);
    std::fputc('\n', stdout);
    return ok ? 0 : 1;
}
