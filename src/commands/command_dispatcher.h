#pragma once
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/app_config.h"
#include "commands/command_services.h"
#include "commands/command_table.h"
#include "commands/invoke_request.h"
#include "platform/json/json_error.h"

namespace quarrow::commands {

// A command body takes its call over: it reads its arguments, does its work and answers.
// A sync body runs on the main thread inside the dispatcher; the others on a task worker.
using CommandBody = void (*)(InvokeRequest request, CommandServices& services);

struct CommandHandler {
    std::string_view name;
    CommandMode mode;
    CommandBody body;
};

class CommandDispatcher {
public:
    CommandDispatcher(CommandServices services, std::vector<CommandHandler> handlers);

    // Matches the whole name, byte for byte. On a match the handler takes the request over
    // (sync: answered before this returns; otherwise a task is started) and this returns true.
    // Otherwise the request is left untouched, unanswered, and this returns false.
    bool invoke_handler(InvokeRequest&& request);

    // The handler of a name, matched byte for byte; nullptr when no body is built for it.
    const CommandHandler* find(std::string_view name) const;

    // Hands a call whose payload is still text to a task of a command that is not sync: the task
    // reads the payload on its worker, so that a project is never parsed on the window's thread,
    // and refuses an unreadable one in the same words as route_call.
    void spawn_unread(const CommandHandler& handler, std::string payload_text, bool raw, ReplyHandle reply,
                      std::string window_label);

private:
    CommandServices services_;
    std::vector<CommandHandler> handlers_;
};

// Reads the JSON text the page sent as a call's payload; `raw` marks a byte payload, sent as
// an array of numbers 0 to 255.
std::expected<InvokePayload, platform::JsonError> parse_invoke_payload(std::string_view text, bool raw);

// One call of a page as the shell receives it.
struct IncomingCall {
    std::optional<std::string> command;  // nothing when the message named no command
    std::string payload = "{}";          // the JSON text of the named arguments (of the bytes, when raw)
    bool raw = false;
    std::string window_label;    // the window the call came from
    bool from_own_page = false;  // sent by the program's own page, at its own origin
};

// The shell's part of a call: only the program's own page may call, and only what the permission
// table allows in the calling window; then the dispatcher takes the call, and the payload is read
// before a sync body runs, or on the worker of any other command.
// The shell's refusals go back as plain texts: "Command <name> not allowed by ACL", "invalid
// payload for command `<name>`: <error>", and "Command <name> not found" for a permitted name
// whose body is not built.
void route_call(CommandDispatcher& dispatcher, const PermissionTable& permissions, IncomingCall call,
                ReplyHandle reply);

}  // namespace quarrow::commands
