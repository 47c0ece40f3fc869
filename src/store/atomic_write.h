#pragma once
// Replacing a file in one step: the new bytes go to a temporary sibling, reach the disk, and are
// renamed over the target, so a reader (or a crash) sees the old file or the new one, never a mix.

#include <expected>
#include <string>
#include <string_view>

#include "platform/json/json_value.h"

namespace quarrow::store {

// Writes the value in the stored form (two-space pretty JSON, the members of every object in
// byte order of their keys, no final line break) to `target`, creating missing folders. A
// failure is the text of the step that failed; a temporary file it leaves is not removed.
std::expected<void, std::string> write_file_atomically(const std::string& target, const platform::JsonValue& value);

// The same steps for bytes already in the stored form.
std::expected<void, std::string> write_bytes_atomically(const std::string& target, std::string_view bytes);

// The new file takes the permission bits of the regular file at `mode_from` (the file it
// replaces, or the one whose content it carries); with none there, those the umask gives. The
// overloads above take them from `target` itself.
std::expected<void, std::string> write_bytes_atomically(const std::string& target, std::string_view bytes,
                                                        const std::string& mode_from);

// The stored form of a value: what write_file_atomically writes.
std::string stored_form(const platform::JsonValue& value);

}  // namespace quarrow::store
