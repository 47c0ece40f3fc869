#pragma once
// Files written where they stand rather than replaced through a temporary sibling: a new file that
// must not exist yet (an exported working paper, which never overwrites anything), and bytes put
// over whatever has the name (a template the user asked for, a workbook beside its packet).

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace quarrow::store {

// Why a new file was not written.
struct NewFileError {
    enum class Kind : std::uint8_t {
        already_exists,  // something has the name: nothing was touched
        create_failed,   // detail: the system's text
        write_failed,    // detail: the system's text; the half-written file was removed
    };
    Kind kind;
    std::string detail;
    std::string message() const;
    bool operator==(const NewFileError&) const = default;
};

// Creates the file (never over anything already there, a link included), writes every byte and
// flushes it and its folder to the device; a failure after creating removes the file again.
std::expected<void, NewFileError> write_new_file(const std::string& path, std::string_view bytes);

// Takes back a file that write_new_file made, when a later step of the same operation failed; the
// folder is flushed so that the removal lasts. A file already gone is no failure.
std::expected<void, std::string> remove_new_file(const std::string& path);

}  // namespace quarrow::store
