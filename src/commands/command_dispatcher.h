#pragma once
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "commands/command_table.h"
#include "commands/dialog_service.h"
#include "commands/invoke_request.h"
#include "commands/task_runtime.h"

namespace quarrow::commands {

// What a command body may use beyond its own arguments. Commands keep no state of their own.
struct CommandServices {
    TaskRuntime& runtime;
    DialogService& dialogs;
};

// A command body takes its call over: it reads its arguments, does its work and answers.
// A sync body runs on the main thread inside the dispatcher; an async one on a task worker.
using CommandBody = void (*)(InvokeRequest request, CommandServices& services);

struct CommandHandler {
    std::string_view name;
    CommandMode mode;
    CommandBody body;
};

// The commands whose bodies are built, each with the mode of its row in COMMAND_TABLE.
// A permitted name missing here is answered "Command <name> not found" by the shell.
std::span<const CommandHandler> built_command_handlers();

class CommandDispatcher {
public:
    CommandDispatcher(CommandServices services, std::vector<CommandHandler> handlers);

    // Matches the whole name, byte for byte. On a match the handler takes the request over
    // (sync: answered before this returns; async: a task is started) and this returns true.
    // Otherwise the request is left untouched, unanswered, and this returns false.
    bool invoke_handler(InvokeRequest&& request);

private:
    CommandServices services_;
    std::vector<CommandHandler> handlers_;
};

// Reads the JSON text the page sent as a call's payload; `raw` marks a byte payload, sent as
// an array of numbers 0 to 255.
std::expected<InvokePayload, std::string> parse_invoke_payload(std::string_view text, bool raw);

}  // namespace quarrow::commands
