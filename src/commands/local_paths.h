#pragma once
// Every path the user picks in a dialog or the page names in an argument passes one of three checks
// before a command touches the file: an existing workbook to read, an existing ledger source to
// read, or a working paper to create. Each refuses anything but a plain local file of the right
// type and hands back the path to use from then on: the parent folder in canonical form joined
// with the chosen name. Also here: where the file dialogs open, the name a save dialog proposes,
// and the dialogs of the commands that ask for a file.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "commands/command_error.h"
#include "commands/dialog_service.h"
#include "commands/environment.h"

namespace quarrow::commands {

// The kind of a check; its word is part of every code the check gives.
enum class LocalPathKind : std::uint8_t { workbook, interchange, export_destination };

// Absolute (a leading "/"), and no "." or ".." among the parts between the slashes.
std::expected<void, CommandError> check_absolute_local_path(std::string_view path, LocalPathKind kind);

// An existing regular .xlsx file (not a link); the resolved path.
std::expected<std::filesystem::path, CommandError> check_local_workbook_path(std::string_view path);

// A ledger source: a ".json" name takes the interchange check, any other the workbook check.
std::expected<std::filesystem::path, CommandError> check_local_interchange_path(std::string_view path);

// A new .xlsx file in an existing folder: nothing may be there yet. Creates nothing.
std::expected<std::filesystem::path, CommandError> check_export_destination(std::string_view path);

// A file to be written beside a checked export (its folder already resolved): only a missing entry
// passes; a link or a folder gets the export check's codes; anything else already exists, and
// the message names it.
std::expected<void, CommandError> check_export_sibling(const std::filesystem::path& path);

// A path as text for the page: its bytes that are not UTF-8 become U+FFFD.
std::string path_display_text(const std::filesystem::path& path);

// Where the dialogs that have a start folder open: the launch client's folder under the papers
// root when both launch variables are set, else the papers root's "engagements"; none without a
// Documents folder. Worked out afresh on each call and created with its parents (a failure to
// create it is ignored).
std::optional<std::filesystem::path> dialog_start_folder(const Environment& environment);

// The user's Documents folder: XDG_DOCUMENTS_DIR when absolute, else HOME's "Documents".
std::optional<std::filesystem::path> documents_folder(const Environment& environment);

// The name a save dialog proposes: the suggested name made safe for a file name, its extension
// dropped once, cut to 150 characters, with "." and `extension` appended.
std::string default_file_name(std::string_view suggested, std::string_view fallback_stem, std::string_view extension);

// One row of the table of file dialogs: the request to show and the error of an answer that names
// no local file.
struct FileDialogRow {
    FileDialogRequest request;
    std::string_view path_invalid_code;
    std::string_view path_invalid_message;
};

// The rows, one per command that asks for a file. Those that open in the start folder take it as
// `dialog_start_folder` gave it; the save dialogs take the page's suggested name.
FileDialogRow source_workbook_dialog();
FileDialogRow account_code_list_dialog();
FileDialogRow trial_balance_dialog();
FileDialogRow engagement_ledger_dialog(std::optional<std::filesystem::path> start_folder);
FileDialogRow open_engagement_dialog(std::optional<std::filesystem::path> start_folder);
FileDialogRow save_engagement_dialog(std::optional<std::filesystem::path> start_folder,
                                     std::string_view suggested_name);
FileDialogRow export_dialog(std::optional<std::filesystem::path> start_folder, std::string_view suggested_name);
FileDialogRow gl_template_dialog(std::optional<std::filesystem::path> start_folder);

// Shows the row's dialog and waits for the answer: nothing when the user cancelled, the chosen
// path, or the row's error when the choice is not a local file.
std::expected<std::optional<std::filesystem::path>, CommandError> ask_for_file(DialogService& dialogs,
                                                                               const FileDialogRow& row);

}  // namespace quarrow::commands
