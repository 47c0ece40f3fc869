#include "commands/command_dispatcher.h"

#include "commands/command_arguments.h"
#include "commands/selection_seed.h"
#include "platform/json/json_value.h"

namespace quarrow::commands {

std::span<const CommandHandler> built_command_handlers() {
    static constexpr CommandHandler handlers[] = {
        {"generate_audit_selection_seed", CommandMode::sync, &generate_audit_selection_seed_command},
    };
    return handlers;
}

CommandDispatcher::CommandDispatcher(CommandServices services, std::vector<CommandHandler> handlers)
    : services_(services), handlers_(std::move(handlers)) {}

bool CommandDispatcher::invoke_handler(InvokeRequest&& request) {
    for (const CommandHandler& handler : handlers_) {
        if (handler.name != request.command) continue;
        if (handler.mode == CommandMode::sync) {
            // A body that throws (out of memory on a huge document) has dropped its call by now,
            // and the call's handle has answered; the main loop must not see the exception.
            try {
                handler.body(std::move(request), services_);
            } catch (...) {}
        } else {
            // The task owns the call from here; its arguments are read on the worker.
            services_.runtime.spawn([body = handler.body, request = std::move(request),
                                     services = &services_]() mutable { body(std::move(request), *services); });
        }
        return true;
    }
    return false;
}

std::expected<InvokePayload, std::string> parse_invoke_payload(std::string_view text, bool raw) {
    auto value = platform::parse_json(text);
    if (!value) return std::unexpected(value.error().text());
    if (!raw) return InvokePayload(std::move(*value));
    auto bytes = detail::bytes_from(*value);
    if (!bytes) return std::unexpected(bytes.error());
    return InvokePayload(std::move(*bytes));
}

}  // namespace quarrow::commands
