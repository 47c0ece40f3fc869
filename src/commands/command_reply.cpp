#include "commands/command_reply.h"

#include "commands/command_arguments.h"

namespace quarrow::commands {

void answer_null(ReplyHandle& reply) { reply.success("null"); }

void answer_error(ReplyHandle& reply, const CommandError& error) { reply.error_value(error.to_json_text()); }

void answer_argument_error(ReplyHandle& reply, const ArgumentError& error) { reply.error_text(error.message()); }

}  // namespace quarrow::commands
