#include "commands/seed_commands.h"

#include <array>
#include <cstdint>

#include "commands/command_reply.h"
#include "platform/json/json_write.h"
#include "platform/os_random.h"
#include "platform/sha256.h"

namespace quarrow::commands {

std::expected<std::string, CommandError> generate_audit_selection_seed() {
    std::array<std::uint8_t, 32> bytes{};
    // Linux's source does not fail once the kernel has its entropy; should it all the same, no
    // seed is better than a guessable one.
    if (!platform::fill_os_random(bytes)) {
        return std::unexpected(
            CommandError::make("AUDIT_SEED_UNAVAILABLE", "The operating system's random source could not be read."));
    }
    return platform::hex_lower(bytes);
}

// The command: no arguments (whatever the page adds is ignored); answers the seed as a JSON string.
void generate_audit_selection_seed_command(InvokeRequest request, CommandServices&) {
    answer_outcome(request.reply, generate_audit_selection_seed(),
                   [](const std::string& seed, std::string& out) { platform::append_json_string(out, seed); });
}

}  // namespace quarrow::commands
