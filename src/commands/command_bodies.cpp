/*
 * Joins each registered command body with its row in the command table to make the dispatcher's
 * handlers. The check at compile time proves that every body name has a row and occurs once, which
 * is why program_command_handlers can use the row without a null test.
 */
#include "commands/command_bodies.h"

#include <cstddef>
#include <iterator>

#include "commands/command_body_registry.h"

namespace quarrow::commands {
namespace {

constexpr bool every_body_has_a_row_and_one_entry() {
    for (std::size_t i = 0; i < std::size(COMMAND_BODIES); ++i) {
        if (find_command(COMMAND_BODIES[i].name) == nullptr) return false;
        // Comparing with earlier entries only still covers each pair once.
        for (std::size_t j = 0; j < i; ++j) {
            if (COMMAND_BODIES[j].name == COMMAND_BODIES[i].name) return false;
        }
    }
    return true;
}
static_assert(every_body_has_a_row_and_one_entry(), "a body is registered twice, or under a name not in the table");

}  // namespace

std::span<const CommandBodyEntry> command_bodies() { return COMMAND_BODIES; }

std::vector<CommandHandler> program_command_handlers() {
    std::vector<CommandHandler> handlers;
    handlers.reserve(std::size(COMMAND_BODIES));
    for (const CommandBodyEntry& entry : COMMAND_BODIES) {
        const CommandInfo* row = find_command(entry.name);
        handlers.push_back({entry.name, row->mode, entry.body, row->skipped, !row->arguments.empty()});
    }
    return handlers;
}

}  // namespace quarrow::commands
