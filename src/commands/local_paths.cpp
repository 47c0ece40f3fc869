/*
 * Checks paths given as text before a command opens or creates a file, and describes the file
 * dialogs that ask for such paths. A check runs in a fixed order: absolute with no traversal
 * parts, then the file name, then the parent folder made canonical, then a look-up of the entry
 * itself; the first step to fail decides the error. Sources must exist as regular files, while an
 * export destination must not exist at all. A result holds only for the moment of the look-up,
 * since nothing is kept open or reserved. The dialog functions build rows that ask_for_file shows,
 * and the path it returns has not been through the checks here.
 */
#include "commands/local_paths.h"

#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>
#include <system_error>

#include "ledger/ledger_reading.h"
#include "ledger/path_text.h"
#include "platform/unicode.h"
#include "store/papers_folder.h"

namespace quarrow::commands {
namespace {

// The fixed codes and messages of one kind. An empty code marks a step the kind never fails.
struct KindTexts {
    // Set into the codes that check_absolute_local_path builds, so "EXPORT" gives
    // "AUDIT_EXPORT_PATH_MUST_BE_ABSOLUTE".
    std::string_view word;
    // With its dot and in lower case, because it is compared with a lowered copy of the name.
    std::string_view extension;
    std::string_view file_name_code, file_name_message;
    std::string_view file_type_code, file_type_message;
    // This message and the look-up's end in ": " because the system's own text is appended to
    // them.
    std::string_view parent_code, parent_message;
    std::string_view lookup_code, lookup_message;
    std::string_view symlink_code, symlink_message;
    std::string_view not_regular_code, not_regular_message;
};

constexpr KindTexts WORKBOOK_TEXTS{
    "WORKBOOK",
    ".xlsx",
    "AUDIT_WORKBOOK_FILE_NAME_INVALID",
    "The workbook requires a valid local filename.",
    "AUDIT_WORKBOOK_FILE_TYPE_UNSUPPORTED",
    "Only native .xlsx workbooks are supported.",
    "AUDIT_WORKBOOK_PARENT_UNAVAILABLE",
    "The selected workbook folder is unavailable: ",
    "AUDIT_WORKBOOK_UNAVAILABLE",
    "The selected workbook is unavailable: ",
    "AUDIT_WORKBOOK_SYMLINK_REJECTED",
    "The workbook cannot be accessed through a symbolic link.",
    "AUDIT_WORKBOOK_NOT_REGULAR_FILE",
    "The selected workbook is not a regular file.",
};

// Reached only through the routing, which sends it names that are UTF-8 and end in ".json".
constexpr KindTexts INTERCHANGE_TEXTS{
    "INTERCHANGE",
    ".json",
    {},
    {},
    {},
    {},
    "AUDIT_INTERCHANGE_PARENT_UNAVAILABLE",
    "The selected interchange folder is unavailable: ",
    "AUDIT_INTERCHANGE_UNAVAILABLE",
    "The selected interchange file is unavailable: ",
    "AUDIT_INTERCHANGE_SYMLINK_REJECTED",
    "The interchange file cannot be accessed through a symbolic link.",
    "AUDIT_INTERCHANGE_NOT_REGULAR_FILE",
    "The selected interchange file is not a regular file.",
};

// The look-up texts serve failures other than "no such file", which is the good case for an
// export. The not-regular texts are used for a folder only; other existing entries that are not
// links get the texts below.
constexpr KindTexts EXPORT_TEXTS{
    "EXPORT",
    ".xlsx",
    "AUDIT_EXPORT_FILE_NAME_INVALID",
    "The export requires a valid local filename.",
    "AUDIT_EXPORT_FILE_TYPE_INVALID",
    "Quarrow working papers must use the .xlsx extension.",
    "AUDIT_EXPORT_PARENT_UNAVAILABLE",
    "The selected export folder is unavailable: ",
    "AUDIT_EXPORT_METADATA_FAILED",
    "The export destination cannot be inspected: ",
    "AUDIT_EXPORT_SYMLINK_REJECTED",
    "The export cannot replace a symbolic link.",
    "AUDIT_EXPORT_NOT_REGULAR_FILE",
    "The selected export destination is not a regular file.",
};
// Kept out of the table because only exports fail for a file that exists. check_export_sibling
// uses the same code with a message that names the file.
constexpr std::string_view EXPORT_EXISTS_CODE = "AUDIT_EXPORT_DESTINATION_EXISTS";
constexpr std::string_view EXPORT_EXISTS_MESSAGE =
    "Quarrow exports create new files only; choose a destination that does not already exist.";

// The workbook texts also stand after the switch, so a value outside the cases still gets a valid
// reference. The references are to constants and never dangle.
const KindTexts& texts_of(LocalPathKind kind) {
    switch (kind) {
        case LocalPathKind::workbook:
            break;
        case LocalPathKind::interchange:
            return INTERCHANGE_TEXTS;
        case LocalPathKind::export_destination:
            return EXPORT_TEXTS;
    }
    return WORKBOOK_TEXTS;
}

std::string system_text(int code) { return std::error_code(code, std::system_category()).message(); }

// The error number is passed by value, so errno is read at the call, before the string building
// here could change it.
CommandError with_system_text(std::string_view code, std::string_view message, int error_number) {
    return CommandError::from_formatted(code, std::string(message) + system_text(error_number));
}

// The path split at its last "/": the parent (at least "/") and the file name.
struct SplitPath {
    std::string parent;
    std::string name;
};

// Needs a path with a "/" in it, which the absolute check ensures; without one, both halves would
// be the whole text. "/a/b.xlsx" gives "/a" and "b.xlsx", "/b.xlsx" gives "/" and "b.xlsx", and
// "/a/" gives "/a" and an empty name, which the name check refuses.
SplitPath split_last(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return {std::string(slash == 0 ? std::string_view("/") : path.substr(0, slash)),
            std::string(path.substr(slash + 1))};
}

// Step 3 and 4: a UTF-8 file name with the kind's extension (ASCII case ignored).
std::expected<void, CommandError> check_file_name(const std::string& name, const KindTexts& texts) {
    if (texts.file_name_code.empty()) return {};
    if (name.empty() || !platform::is_valid_utf8(name))
        return std::unexpected(CommandError::make(texts.file_name_code, texts.file_name_message));
    // Only this copy is lowered: "Report.XLSX" passes and keeps its own spelling in the resolved
    // path.
    const std::string lower = platform::to_lower_ascii(name);
    if (lower.size() < 5 || !lower.ends_with(texts.extension))
        return std::unexpected(CommandError::make(texts.file_type_code, texts.file_type_message));
    return {};
}

// Step 5: the parent folder in canonical form. A NUL never reaches the system, where it would cut
// the path short.
std::expected<std::string, CommandError> canonical_parent(const std::string& parent, const KindTexts& texts) {
    if (parent.find('\0') != std::string::npos)
        return std::unexpected(with_system_text(texts.parent_code, texts.parent_message, EINVAL));
    // Given a null buffer, realpath allocates the result with malloc, so it must be released with
    // free. It follows links and needs the folder to exist, so links among the parent folders are
    // resolved here; only the last component is left for the link test.
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(parent.c_str(), nullptr), &std::free);
    if (!resolved) return std::unexpected(with_system_text(texts.parent_code, texts.parent_message, errno));
    return std::string(resolved.get());
}

// The canonical root already ends in "/", so "/" and "b.xlsx" give "/b.xlsx", not "//b.xlsx".
std::string joined(const std::string& folder, const std::string& name) {
    return folder.ends_with('/') ? folder + name : folder + "/" + name;
}

struct CheckedPath {
    // The canonical parent with the file name as given. The name itself is not resolved, so this
    // may still be the path of a link.
    std::string resolved;
    std::optional<struct stat> entry;  // none: the look-up failed, with `lookup_error`
    int lookup_error = 0;
};

// Steps 1 to 6 of every kind.
std::expected<CheckedPath, CommandError> resolve_and_look_up(std::string_view path, LocalPathKind kind) {
    // Must come first: split_last relies on the leading "/" that this ensures.
    if (auto absolute = check_absolute_local_path(path, kind); !absolute) return std::unexpected(absolute.error());
    const KindTexts& texts = texts_of(kind);
    const SplitPath split = split_last(path);
    if (auto named = check_file_name(split.name, texts); !named) return std::unexpected(named.error());
    auto parent = canonical_parent(split.parent, texts);
    if (!parent) return std::unexpected(parent.error());
    CheckedPath checked{joined(*parent, split.name), std::nullopt, 0};
    // c_str() would end at the NUL and lstat would look up a shorter, different name. The look-up
    // is marked as failed with EINVAL instead, as for a NUL in the parent.
    if (split.name.find('\0') != std::string::npos) {
        checked.lookup_error = EINVAL;
        return checked;
    }
    struct stat st{};
    // lstat describes a link itself, not its target, so the callers can refuse links, including
    // one whose target is missing.
    if (::lstat(checked.resolved.c_str(), &st) == 0) {
        checked.entry = st;
    } else {
        // A failed look-up is returned as a value and not as an error, because the callers read it
        // differently: for a source it is a failure, for an export ENOENT means the name is free.
        checked.lookup_error = errno;
    }
    return checked;
}

// Step 7: an existing regular file that is not a link. A FIFO, socket or device named like a
// workbook is refused too: reading one could wait for ever.
std::expected<std::filesystem::path, CommandError> check_existing_file(std::string_view path, LocalPathKind kind) {
    auto checked = resolve_and_look_up(path, kind);
    if (!checked) return std::unexpected(checked.error());
    const KindTexts& texts = texts_of(kind);
    if (!checked->entry)
        return std::unexpected(with_system_text(texts.lookup_code, texts.lookup_message, checked->lookup_error));
    const mode_t mode = checked->entry->st_mode;
    // Tested before the regular-file test, which a link would fail too, so that a link gets its
    // own message.
    if (S_ISLNK(mode)) return std::unexpected(CommandError::make(texts.symlink_code, texts.symlink_message));
    if (!S_ISREG(mode)) return std::unexpected(CommandError::make(texts.not_regular_code, texts.not_regular_message));
    return std::filesystem::path(checked->resolved);
}

}  // namespace

std::expected<void, CommandError> check_absolute_local_path(std::string_view path, LocalPathKind kind) {
    const std::string word(texts_of(kind).word);
    if (!path.starts_with('/')) {
        return std::unexpected(
            CommandError::make("AUDIT_" + word + "_PATH_MUST_BE_ABSOLUTE", "Choose an absolute local file path."));
    }
    // Compares whole parts between slashes: "/a/../b" is refused, while "/a/..b" passes because
    // "..b" is an ordinary name. The empty parts before the first slash or between doubled slashes
    // are let through.
    std::size_t start = 0;
    // The bound is inclusive because a path ending in "/" has a last, empty part starting at
    // size(), where substr is still valid. The step past that part makes start size() + 1 and ends
    // the loop.
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        const std::string_view part = path.substr(start, end - start);
        if (part == "." || part == "..") {
            return std::unexpected(CommandError::make("AUDIT_" + word + "_PATH_TRAVERSAL_REJECTED",
                                                      "Local file paths must not contain traversal components."));
        }
        start = end + 1;
    }
    return {};
}

std::expected<std::filesystem::path, CommandError> check_local_workbook_path(std::string_view path) {
    return check_existing_file(path, LocalPathKind::workbook);
}

std::expected<std::filesystem::path, CommandError> check_local_interchange_path(std::string_view path) {
    // The name alone picks the kind, before any check has run, so it also decides which codes a
    // failure carries. A name that is not JSON gets the workbook's checks and messages.
    if (ledger::is_json_file_name(path)) return check_existing_file(path, LocalPathKind::interchange);
    return check_local_workbook_path(path);
}

std::expected<std::filesystem::path, CommandError> check_export_destination(std::string_view path) {
    auto checked = resolve_and_look_up(path, LocalPathKind::export_destination);
    if (!checked) return std::unexpected(checked.error());
    if (!checked->entry) {
        // The parent was resolved just before, so ENOENT here speaks of the file name itself:
        // nothing has that name yet. Other errors leave it unknown whether something is there, so
        // they fail.
        if (checked->lookup_error == ENOENT) return std::filesystem::path(checked->resolved);
        return std::unexpected(
            with_system_text(EXPORT_TEXTS.lookup_code, EXPORT_TEXTS.lookup_message, checked->lookup_error));
    }
    const mode_t mode = checked->entry->st_mode;
    if (S_ISLNK(mode))
        return std::unexpected(CommandError::make(EXPORT_TEXTS.symlink_code, EXPORT_TEXTS.symlink_message));
    if (S_ISDIR(mode))
        return std::unexpected(CommandError::make(EXPORT_TEXTS.not_regular_code, EXPORT_TEXTS.not_regular_message));
    return std::unexpected(CommandError::make(EXPORT_EXISTS_CODE, EXPORT_EXISTS_MESSAGE));
}

// Takes the path as it is: the absolute, extension and parent checks are not made here. Success
// again means that nothing was found under the name.
std::expected<void, CommandError> check_export_sibling(const std::filesystem::path& path) {
    struct stat st{};
    if (::lstat(path.c_str(), &st) != 0) {
        if (errno == ENOENT) return {};
        return std::unexpected(with_system_text(EXPORT_TEXTS.lookup_code, EXPORT_TEXTS.lookup_message, errno));
    }
    if (S_ISLNK(st.st_mode))
        return std::unexpected(CommandError::make(EXPORT_TEXTS.symlink_code, EXPORT_TEXTS.symlink_message));
    if (S_ISDIR(st.st_mode))
        return std::unexpected(CommandError::make(EXPORT_TEXTS.not_regular_code, EXPORT_TEXTS.not_regular_message));
    return std::unexpected(CommandError::from_formatted(
        EXPORT_EXISTS_CODE, "Quarrow exports create new files only; '" + path_display_text(path.filename()) +
                                "' already exists beside the chosen workbook. Choose another name."));
}

std::string path_display_text(const std::filesystem::path& path) { return ledger::path_text(path.native()); }

// A value that does not start with "/" counts as unset, so an empty or relative XDG_DOCUMENTS_DIR
// falls through to HOME, and with neither there is no folder.
std::optional<std::filesystem::path> documents_folder(const Environment& environment) {
    if (auto xdg = environment.variable("XDG_DOCUMENTS_DIR"); xdg && xdg->starts_with('/'))
        return std::filesystem::path(*xdg);
    if (auto home = environment.variable("HOME"); home && home->starts_with('/'))
        return std::filesystem::path(*home) / "Documents";
    return std::nullopt;
}

std::optional<std::filesystem::path> dialog_start_folder(const Environment& environment) {
    const auto documents = documents_folder(environment);
    if (!documents) return std::nullopt;
    const store::EnvironmentLookup lookup = [&environment](std::string_view name) {
        return environment.variable(name);
    };
    const std::filesystem::path root = store::papers_root(lookup, *documents);
    const auto client = store::env_var_nonblank(lookup, environment_variables::engagement_client);
    const auto year_end = store::env_var_nonblank(lookup, environment_variables::engagement_year_end);
    // Both the client and the year end are needed for a client's folder; with only one of them
    // set, the general folder is used.
    std::filesystem::path folder =
        client && year_end ? store::client_folder(root, *client, *year_end) : root / "engagements";
    // Creating the folder is a convenience for the dialog. A failure is dropped and the path still
    // returned, so a caller must not assume that the folder exists.
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    return folder;
}

// Takes the extension without its dot and in lower case. "Sales: Q1/Q2.XLSX" with "xlsx" becomes
// "Sales  Q1 Q2.XLSX", then "Sales Q1 Q2.XLSX" with single spaces, then the stem "Sales Q1 Q2",
// and returns "Sales Q1 Q2.xlsx".
std::string default_file_name(std::string_view suggested, std::string_view fallback_stem, std::string_view extension) {
    // Reserved characters and control characters become spaces, so that the words they separated
    // stay apart.
    std::string spaced;
    spaced.reserve(suggested.size());
    for (std::size_t pos = 0; pos < suggested.size();) {
        const platform::Utf8Decoded d = platform::decode_utf8(suggested, pos);
        // Bytes that do not decode become the replacement character, so the second pass reads
        // well-formed text and need not test validity again.
        const char32_t c = d.valid ? d.scalar : platform::REPLACEMENT_CHARACTER;
        const bool reserved = c == U'"' || c == U'*' || c == U'/' || c == U':' || c == U'<' || c == U'>' || c == U'?' ||
                              c == U'\\' || c == U'|';
        const bool control = c <= 0x1F || (c >= 0x7F && c <= 0x9F);
        platform::append_utf8(spaced, reserved || control ? U' ' : c);
        pos += d.length;
    }
    // Split at white space and join with single spaces.
    std::string joined_words;
    bool pending_space = false;
    for (std::size_t pos = 0; pos < spaced.size();) {
        const platform::Utf8Decoded d = platform::decode_utf8(spaced, pos);
        if (platform::is_white_space(d.scalar)) {
            // A space is owed only once a word has been written, and paid only before the next
            // character, so leading and trailing white space never reach the result.
            pending_space = !joined_words.empty();
        } else {
            if (pending_space) joined_words += ' ';
            pending_space = false;
            joined_words.append(spaced, pos, d.length);
        }
        pos += d.length;
    }
    // The extension, once: as passed or in upper case.
    const std::string suffix = "." + std::string(extension);
    std::string upper_suffix = suffix;
    for (char& ch : upper_suffix) {
        if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
    }
    // At most one suffix is taken off, so "a.xlsx.xlsx" keeps its inner one and comes back
    // unchanged.
    if (joined_words.ends_with(suffix)) {
        joined_words.resize(joined_words.size() - suffix.size());
    } else if (joined_words.ends_with(upper_suffix)) {
        joined_words.resize(joined_words.size() - upper_suffix.size());
    }
    // Taking off the suffix can bare a space, as in "Report .xlsx", or leave nothing, as with
    // ".xlsx" alone; the fallback stem then stands in. The limit of 150 counts the stem without
    // the suffix.
    std::string stem = std::string(platform::trim_white_space(joined_words));
    if (stem.empty()) stem = std::string(fallback_stem);
    // At most 150 scalar values; nothing is trimmed after the cut.
    return std::string(platform::utf8_prefix(stem, 150)) + suffix;
}

namespace {

// Dialog filters take extensions without the dot, unlike the table of path texts above.
const FileDialogFilter EXCEL_WORKBOOK{"Excel workbook", {"xlsx"}};
const FileDialogFilter QUARROW_ENGAGEMENT{"Quarrow engagement", {"json"}};

// Keeps the request together with the error that ask_for_file reports when the choice has no local
// path.
FileDialogRow dialog_row(FileDialogRequest::Kind kind, std::string title, std::vector<FileDialogFilter> filters,
                         std::optional<std::filesystem::path> start_folder, std::optional<std::string> default_name,
                         std::string_view code, std::string_view message) {
    return {
        {kind, std::move(title), std::move(filters), std::move(start_folder), std::move(default_name)}, code, message};
}

}  // namespace

FileDialogRow source_workbook_dialog() {
    return dialog_row(FileDialogRequest::Kind::open, "Choose Quarrow source workbook", {EXCEL_WORKBOOK}, std::nullopt,
                      std::nullopt, "AUDIT_WORKBOOK_PATH_INVALID", "The selected workbook path is invalid.");
}

FileDialogRow account_code_list_dialog() {
    return dialog_row(FileDialogRequest::Kind::open, "Choose the sheet of account codes for this section",
                      {EXCEL_WORKBOOK}, std::nullopt, std::nullopt, "AUDIT_CODE_LIST_PATH_INVALID",
                      "The selected account-code list path is invalid.");
}

FileDialogRow trial_balance_dialog() {
    return dialog_row(FileDialogRequest::Kind::open, "Choose the trial balance for this section", {EXCEL_WORKBOOK},
                      std::nullopt, std::nullopt, "AUDIT_TRIAL_BALANCE_PATH_INVALID",
                      "The selected trial balance path is invalid.");
}

// It offers legacy .xls files too, which the ledger-source check then refuses by name.
FileDialogRow engagement_ledger_dialog(std::optional<std::filesystem::path> start_folder) {
    return dialog_row(FileDialogRequest::Kind::open, "Import the engagement's general ledger",
                      {{"Excel workbook", {"xlsx", "xls"}}, {"Clarvo interchange", {"json"}}}, std::move(start_folder),
                      std::nullopt, "AUDIT_WORKBOOK_PATH_INVALID", "The selected workbook path is invalid.");
}

FileDialogRow open_engagement_dialog(std::optional<std::filesystem::path> start_folder) {
    return dialog_row(FileDialogRequest::Kind::open, "Open Quarrow engagement", {QUARROW_ENGAGEMENT},
                      std::move(start_folder), std::nullopt, "AUDIT_ENGAGEMENT_OPEN_PATH_INVALID",
                      "The selected engagement path is invalid.");
}

FileDialogRow save_engagement_dialog(std::optional<std::filesystem::path> start_folder,
                                     std::string_view suggested_name) {
    const std::string_view suggested = platform::is_blank(suggested_name) ? "audit-engagement.json" : suggested_name;
    return dialog_row(FileDialogRequest::Kind::save, "Save Quarrow engagement", {QUARROW_ENGAGEMENT},
                      std::move(start_folder), default_file_name(suggested, "Quarrow engagement", "json"),
                      "AUDIT_ENGAGEMENT_SAVE_PATH_INVALID", "The selected engagement save path is invalid.");
}

// A blank suggestion needs no case of its own here: it is cleaned to an empty stem and the
// fallback gives "Quarrow working paper.xlsx".
FileDialogRow export_dialog(std::optional<std::filesystem::path> start_folder, std::string_view suggested_name) {
    return dialog_row(FileDialogRequest::Kind::save, "Export Quarrow working paper",
                      {{"Excel working paper", {"xlsx"}}}, std::move(start_folder),
                      default_file_name(suggested_name, "Quarrow working paper", "xlsx"), "AUDIT_EXPORT_PATH_INVALID",
                      "The selected export path is invalid.");
}

FileDialogRow gl_template_dialog(std::optional<std::filesystem::path> start_folder) {
    return dialog_row(FileDialogRequest::Kind::save, "Save the Zelvik GL template", {EXCEL_WORKBOOK},
                      std::move(start_folder), "Zelvik GL Template.xlsx", "AUDIT_TEMPLATE_PATH_INVALID",
                      "The selected template path is invalid.");
}

std::expected<std::optional<std::filesystem::path>, CommandError> ask_for_file(DialogService& dialogs,
                                                                               const FileDialogRow& row) {
    const auto choice = dialogs.show(row.request);
    // No choice is a success holding an empty optional, not an error, so callers must test the
    // result first and then the optional inside it.
    if (!choice) return std::nullopt;
    if (!choice->local_path)
        return std::unexpected(CommandError::make(row.path_invalid_code, row.path_invalid_message));
    return choice->local_path;
}

}  // namespace quarrow::commands
