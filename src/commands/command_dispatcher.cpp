#include "commands/command_dispatcher.h"

#include "commands/command_arguments.h"
#include "platform/json/json_text.h"
#include "platform/json/json_value.h"

namespace quarrow::commands {
namespace {

thread_local std::string_view running_command;

std::string invalid_payload_text(std::string_view name, const platform::JsonError& error) {
    return ArgumentError{ArgumentError::Kind::invalid_payload, std::string(name), {}, error.text()}.message();
}

}  // namespace

CommandDispatcher::CommandDispatcher(CommandServices services, std::vector<CommandHandler> handlers)
    : services_(services), handlers_(std::move(handlers)) {}

bool CommandDispatcher::invoke_handler(InvokeRequest&& request) {
    const CommandHandler* handler = find(request.command);
    if (handler == nullptr) return false;
    // The task owns the call from here; its arguments are read where it runs.
    start(*handler, [body = handler->body, request = std::move(request), services = &services_]() mutable {
        body(std::move(request), *services);
    });
    return true;
}

const CommandHandler* CommandDispatcher::find(std::string_view name) const {
    for (const CommandHandler& handler : handlers_) {
        if (handler.name == name) return &handler;
    }
    return nullptr;
}

void CommandDispatcher::hand_over(const CommandHandler& handler, PayloadBuffer payload_text, bool raw,
                                  ReplyHandle reply, std::string window_label, std::vector<AttachedBytes> attached) {
    start(handler,
          [body = handler.body, skipped = handler.skipped, name = std::string(handler.name),
           text = std::move(payload_text), raw, as_text = handler.reads_payload_text && !raw, reply = std::move(reply),
           window_label = std::move(window_label), attached = std::move(attached), services = &services_]() mutable {
              if (as_text) {
                  // Read straight into the arguments where the body reads them; a payload that is not
                  // JSON is refused there in the words below.
                  body(InvokeRequest{std::move(name), PayloadText{std::move(text), skipped}, std::move(reply),
                                     std::move(window_label), std::move(attached)},
                       *services);
                  return;
              }
              auto payload = parse_invoke_payload(text.view(), raw, skipped);
              text = PayloadBuffer();  // the text is read: only the parsed payload is needed from here
              if (!payload) return reply.error_text(invalid_payload_text(name, payload.error()));
              body(InvokeRequest{std::move(name), std::move(*payload), std::move(reply), std::move(window_label),
                                 std::move(attached)},
                   *services);
          });
}

std::string_view command_on_this_thread() { return running_command; }

void CommandDispatcher::start(const CommandHandler& handler, std::move_only_function<void()> task) {
    // A body runs whole on the thread that takes it up, waits included, and is known there by name.
    task = [name = handler.name, body = std::move(task)]() mutable {
        struct Named {
            explicit Named(std::string_view name) { running_command = name; }
            ~Named() { running_command = {}; }
        } named(name);
        body();
    };
    // A task that throws (out of memory on a huge document) has dropped its call by then, and the
    // call's handle has answered; the runtime keeps the exception from its thread.
    if (handler.mode == CommandMode::sync) {
        services_.runtime.spawn_in_order(std::move(task));
    } else {
        services_.runtime.spawn(std::move(task));
    }
}

std::expected<InvokePayload, platform::JsonError> parse_invoke_payload(std::string_view text, bool raw,
                                                                       std::span<const std::string_view> skipped) {
    auto value = raw ? platform::parse_json(text) : platform::parse_json_skipping(text, skipped);
    if (!value) return std::unexpected(std::move(value.error()));
    if (!raw) return InvokePayload(std::move(*value));
    auto bytes = read_byte_array(*value);
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    return InvokePayload(std::move(*bytes));
}

void route_call(CommandDispatcher& dispatcher, const PermissionTable& permissions, IncomingCall call,
                ReplyHandle reply) {
    const std::string name = call.command.value_or("");
    if (!call.command || !call.from_own_page || !permissions.permits(name, call.window_label)) {
        reply.error_text("Command " + name + " not allowed by ACL");
        return;
    }
    const CommandHandler* handler = dispatcher.find(name);
    if (handler == nullptr) {
        reply.error_text("Command " + name + " not found");
        return;
    }
    dispatcher.hand_over(*handler, std::move(call.payload), call.raw, std::move(reply), std::move(call.window_label),
                         std::move(call.attached));
}

}  // namespace quarrow::commands
