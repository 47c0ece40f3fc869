#include "commands/command_bodies.h"

#include <cstddef>
#include <iterator>

#include "commands/selection_commands.h"

namespace quarrow::commands {
namespace {

// One line per built body, in the order of the table; each family's bodies live in its own file.
constexpr CommandBodyEntry BODIES[] = {
    {"generate_audit_selection_seed", &generate_audit_selection_seed_command},
};

constexpr bool every_body_has_a_row_and_one_entry() {
    for (std::size_t i = 0; i < std::size(BODIES); ++i) {
        if (find_command(BODIES[i].name) == nullptr) return false;
        for (std::size_t j = 0; j < i; ++j) {
            if (BODIES[j].name == BODIES[i].name) return false;
        }
    }
    return true;
}
static_assert(every_body_has_a_row_and_one_entry(), "a body is registered twice, or under a name not in the table");

}  // namespace

std::span<const CommandBodyEntry> command_bodies() { return BODIES; }

std::vector<CommandHandler> program_command_handlers() {
    std::vector<CommandHandler> handlers;
    handlers.reserve(std::size(BODIES));
    for (const CommandBodyEntry& entry : BODIES) {
        handlers.push_back({entry.name, find_command(entry.name)->mode, entry.body});
    }
    return handlers;
}

}  // namespace quarrow::commands
