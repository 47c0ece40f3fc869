#pragma once
#include <expected>
#include <string>

#include "commands/command_body_declarations.h"
#include "commands/command_error.h"

namespace quarrow::commands {

// A fresh selection seed: 32 bytes from the operating system's random source as 64 lowercase
// hexadecimal characters, high four bits first. A plan records it, and every selection drawn
// from that plan derives the same sample from it.
std::expected<std::string, CommandError> generate_audit_selection_seed();

}  // namespace quarrow::commands
