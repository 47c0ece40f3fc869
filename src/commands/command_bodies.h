#pragma once
#include <span>
#include <string_view>
#include <vector>

#include "commands/command_dispatcher.h"

namespace quarrow::commands {

// A built command: its body, registered once, under its name in the command table (which gives
// its mode).
struct CommandBodyEntry {
    std::string_view name;
    CommandBody body;
};

// Every command's body under its name, one for each command of the table: both are written from the
// one list of commands (see tools/gen_command_table.py).
std::span<const CommandBodyEntry> command_bodies();

// The dispatcher's handlers of the program's own commands: each built body with its table mode
// and the payload members its table row skips.
std::vector<CommandHandler> program_command_handlers();

}  // namespace quarrow::commands
