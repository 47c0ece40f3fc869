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

// Every body that is built. A command of the table without one here is answered "Command <name>
// not found", as the page is permitted to call it.
std::span<const CommandBodyEntry> command_bodies();

// The dispatcher's handlers of the program's own commands: each built body with its table mode
// and the payload members its table row skips.
std::vector<CommandHandler> program_command_handlers();

}  // namespace quarrow::commands
