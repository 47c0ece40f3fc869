#pragma once
#include <expected>
#include <optional>
#include <string>
#include <utility>

#include "commands/command_error.h"
#include "commands/invoke_request.h"
#include "commands/task_runtime.h"

namespace quarrow::commands {

struct ArgumentError;

// The answers of a call. A result goes as its compact JSON text, an absent optional result
// (a cancelled dialog) as null, a CommandError as its JSON object, an argument error as a
// JSON string.
void answer_null(ReplyHandle& reply);
void answer_error(ReplyHandle& reply, const CommandError& error);
void answer_argument_error(ReplyHandle& reply, const ArgumentError& error);

// Answers an outcome: `write(result, out)` appends the result's compact JSON.
template <class T, class Write>
void answer_outcome(ReplyHandle& reply, const std::expected<T, CommandError>& outcome, Write&& write) {
    if (!outcome) {
        answer_error(reply, outcome.error());
        return;
    }
    std::string body;
    write(*outcome, body);
    reply.success(std::move(body));
}

// Answers an outcome whose result is optional (null for a cancelled dialog).
template <class T, class Write>
void answer_optional_outcome(ReplyHandle& reply, const std::expected<std::optional<T>, CommandError>& outcome,
                             Write&& write) {
    if (!outcome) {
        answer_error(reply, outcome.error());
        return;
    }
    if (!*outcome) {
        answer_null(reply);
        return;
    }
    std::string body;
    write(**outcome, body);
    reply.success(std::move(body));
}

// Runs a command's long work on a blocking worker and waits for it. `work` returns the
// command's outcome (std::expected<T, CommandError>); when it does not complete, the outcome is
// the worker failure of the command's family.
template <class F>
auto run_blocking_worker(TaskRuntime& runtime, const WorkerFailure& failure, F&& work) -> std::invoke_result_t<F&> {
    auto done = runtime.run_blocking(std::forward<F>(work));
    if (!done) return std::unexpected(failure.error(done.error().message()));
    return std::move(*done);
}

}  // namespace quarrow::commands
