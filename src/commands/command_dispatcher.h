#pragma once
#include <expected>
#include <functional>
#include <optional>
#include <span>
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
// A sync body runs on the runtime's command thread, after the sync calls that came before it;
// the others on a task worker. None runs on the window's thread.
using CommandBody = void (*)(InvokeRequest request, CommandServices& services);

struct CommandHandler {
    std::string_view name;
    CommandMode mode;
    CommandBody body;
    // Members of the payload that the command never reads, left unbuilt when its payload text is
    // read (paths as parse_json_skipping takes them); from the command table.
    std::span<const std::string_view> skipped = {};
    // The body reads its arguments only through its generated read_arguments, which takes the
    // payload as text: the payload is handed over unread, and refused there if it is not JSON.
    bool reads_payload_text = false;
};

class CommandDispatcher {
public:
    CommandDispatcher(CommandServices services, std::vector<CommandHandler> handlers);

    // Matches the whole name, byte for byte. On a match the handler takes the request over: a
    // sync command is queued for the command thread, any other started as a task; this returns
    // true before the command has answered. Otherwise the request is left untouched, unanswered,
    // and this returns false.
    bool invoke_handler(InvokeRequest&& request);

    // The handler of a name, matched byte for byte; nullptr when no body is built for it.
    const CommandHandler* find(std::string_view name) const;

    // Hands a call whose payload is still text to its command, as invoke_handler does: the payload
    // is read where the body runs (the command thread for a sync command, a task worker for the
    // others), leaving the handler's skipped members unbuilt, so that no document is parsed on the
    // window's thread; an unreadable one is refused there in the same words as route_call.
    void hand_over(const CommandHandler& handler, PayloadBuffer payload_text, bool raw, ReplyHandle reply,
                   std::string window_label, std::vector<AttachedBytes> attached = {});

private:
    // Runs a task where the handler's mode says: in order on the command thread, or on a worker.
    void start(const CommandHandler& handler, std::move_only_function<void()> task);

    CommandServices services_;
    std::vector<CommandHandler> handlers_;
};

// The command whose body runs on the calling thread; empty outside one. A service that a body
// waits on (a file dialog held open for it) says by this for whom it waits.
std::string_view command_on_this_thread();

// Reads the JSON text the page sent as a call's payload; `raw` marks a byte payload, sent as
// an array of numbers 0 to 255. The `skipped` members are checked as JSON and read as null.
std::expected<InvokePayload, platform::JsonError> parse_invoke_payload(std::string_view text, bool raw,
                                                                       std::span<const std::string_view> skipped = {});

// One call of a page as the shell receives it.
struct IncomingCall {
    std::optional<std::string> command;  // nothing when the message named no command
    PayloadBuffer payload = "{}";        // the JSON text of the named arguments (of the bytes, when raw)
    bool raw = false;
    std::string window_label;                  // the window the call came from
    bool from_own_page = false;                // sent by the program's own page, at its own origin
    std::vector<AttachedBytes> attached = {};  // byte arguments sent apart from the text
};

// The shell's part of a call: only the program's own page may call, and only what the permission
// table allows in the calling window; then the dispatcher takes the call with its payload still
// text, to be read where the command runs (CommandDispatcher::hand_over). Refusals are answered
// before this returns; a command's answer comes from its own thread.
// The shell's refusals go back as plain texts: "Command <name> not allowed by ACL", "invalid
// payload for command `<name>`: <error>", and "Command <name> not found" for a permitted name
// whose body is not built.
void route_call(CommandDispatcher& dispatcher, const PermissionTable& permissions, IncomingCall call,
                ReplyHandle reply);

}  // namespace quarrow::commands
