#pragma once
// Where a client's working files live: the folder shared with the maker's other tools, the papers
// root (from the environment, the shared preference file, or under the user's Documents folder)
// and a client's engagement folder. Everything here only computes paths: no folder is created and
// the preference file is only read (a malformed one is set aside under another name).

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "records/record_forms.h"

namespace quarrow::store {

// A look-up of the process environment: a variable's value when it is set and valid UTF-8,
// nothing otherwise. The command layer passes its environment service; tests pass a table.
using EnvironmentLookup = std::function<std::optional<std::string>(std::string_view name)>;

// The content of "papers-root.json".
struct PapersRootPreference {
    std::string path;

    bool operator==(const PapersRootPreference&) const = default;
    static constexpr std::string_view json_name = "PapersRootPreference";
    template <class = void>
    static auto json_fields() {
        using R = PapersRootPreference;
        return records::fields(records::field<&R::path>("path"));
    }
    QUARROW_RECORD_FORMS(PapersRootPreference)
};

// The user's local application-data folder joined with "Zelvik" and "Shared". The folder is
// LOCALAPPDATA when set (used unchanged, not trimmed: an empty value gives the relative
// Zelvik/Shared), else XDG_DATA_HOME when it is absolute, else HOME's ".local/share"; with none of
// them the failure is "LOCALAPPDATA is not set".
std::expected<std::filesystem::path, std::string> shared_folder(const EnvironmentLookup& environment);

// The papers root: ZELVIK_PAPERS_ROOT (trimmed, used unchanged), else the preference file's path
// (trimmed), else `documents` joined with "Zelvik". Never fails.
std::filesystem::path papers_root(const EnvironmentLookup& environment, const std::filesystem::path& documents);

// The variable trimmed of white space, or nothing when it is unset or blank.
std::optional<std::string> env_var_nonblank(const EnvironmentLookup& environment, std::string_view name);

// One folder name: the nine characters \ / : * ? " < > | removed, the rest split at runs of white
// space and joined with "-".
std::string sanitise_folder_name(std::string_view text);

// The papers root joined with "engagements" and "<sanitised client>-<year end>". The year end
// loses the nine characters that `sanitise_folder_name` removes, so it can never add a folder
// level; its white space stays.
std::filesystem::path client_folder(const std::filesystem::path& papers_root, std::string_view client_name,
                                    std::string_view year_end);

}  // namespace quarrow::store
