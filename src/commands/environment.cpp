#include "commands/environment.h"

#include <cstdlib>

#include "platform/unicode.h"

namespace quarrow::commands {

std::optional<std::string> ProcessEnvironment::variable(std::string_view name) const {
    // getenv needs a terminated name; the program never changes its environment while running.
    const char* value = std::getenv(std::string(name).c_str());
    if (value == nullptr || !platform::is_valid_utf8(value)) return std::nullopt;
    return std::string(value);
}

}  // namespace quarrow::commands
