#include "store/papers_folder.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <vector>

#include "platform/unicode.h"
#include "records/record_forms_machinery.h"
#include "store/file_checks.h"
#include "store/file_steps_detail.h"

namespace quarrow::store {

QUARROW_DEFINE_RECORD_FORMS(PapersRootPreference)

namespace {

constexpr std::string_view kRemovedFromNames = "\\/:*?\"<>|";

std::string without_removed_characters(std::string_view text) {
    std::string kept;
    kept.reserve(text.size());
    for (const char c : text) {
        if (kRemovedFromNames.find(c) == std::string_view::npos) kept += c;
    }
    return kept;
}

std::optional<std::filesystem::path> local_app_data(const EnvironmentLookup& environment) {
    if (auto value = environment("LOCALAPPDATA")) return std::filesystem::path(*value);
    if (auto value = environment("XDG_DATA_HOME"); value && value->starts_with('/')) {
        return std::filesystem::path(*value);
    }
    if (auto home = environment("HOME"); home && !home->empty()) {
        return std::filesystem::path(*home) / ".local" / "share";
    }
    return std::nullopt;
}

// Sets a malformed preference aside, never over an earlier one: with "papers-root.json.corrupt"
// taken, the file stays where it is.
void set_preference_aside(const std::filesystem::path& file) {
    const std::filesystem::path aside = file.string() + ".corrupt";
    (void)detail::rename_without_replacing(file.string(), aside.string());
}

// The preference's trimmed path when it names one.
std::optional<std::string> preferred_root(const std::filesystem::path& shared) {
    const std::filesystem::path file = shared / "papers-root.json";
    // A missing or unreadable file, a folder, a pipe or a device: the default, the file left alone.
    auto bytes = read_regular_file(file.string());
    if (!bytes) return std::nullopt;
    // Bytes that are not UTF-8 are not JSON text: malformed like any other content.
    std::optional<PapersRootPreference> preference;
    if (platform::is_valid_utf8(*bytes)) {
        if (auto decoded = PapersRootPreference::read_json(*bytes)) preference = std::move(*decoded);
    }
    if (!preference) {
        set_preference_aside(file);
        return std::nullopt;
    }
    const std::string_view trimmed = platform::trim_white_space(preference->path);
    if (trimmed.empty()) return std::nullopt;
    return std::string(trimmed);
}

}  // namespace

std::expected<std::filesystem::path, std::string> shared_folder(const EnvironmentLookup& environment) {
    auto base = local_app_data(environment);
    if (!base) return std::unexpected(std::string("LOCALAPPDATA is not set"));
    return *base / "Zelvik" / "Shared";
}

std::filesystem::path papers_root(const EnvironmentLookup& environment, const std::filesystem::path& documents) {
    if (auto root = env_var_nonblank(environment, "ZELVIK_PAPERS_ROOT")) return std::filesystem::path(*root);
    if (auto shared = shared_folder(environment)) {
        if (auto root = preferred_root(*shared)) return std::filesystem::path(*root);
    }
    return documents / "Zelvik";
}

std::optional<std::string> env_var_nonblank(const EnvironmentLookup& environment, std::string_view name) {
    auto value = environment(name);
    if (!value) return std::nullopt;
    const std::string_view trimmed = platform::trim_white_space(*value);
    if (trimmed.empty()) return std::nullopt;
    return std::string(trimmed);
}

std::string sanitise_folder_name(std::string_view text) {
    const std::string kept = without_removed_characters(text);
    std::string name;
    bool gap = false;
    for (std::size_t at = 0; at < kept.size();) {
        const platform::Utf8Decoded decoded = platform::decode_utf8(kept, at);
        const std::size_t length = decoded.length;
        if (decoded.valid && platform::is_white_space(decoded.scalar)) {
            gap = true;
        } else {
            if (gap && !name.empty()) name += '-';
            gap = false;
            name.append(kept, at, length);
        }
        at += length;
    }
    return name;
}

std::filesystem::path client_folder(const std::filesystem::path& papers_root, std::string_view client_name,
                                    std::string_view year_end) {
    return papers_root / "engagements" /
           (sanitise_folder_name(client_name) + "-" + without_removed_characters(year_end));
}

}  // namespace quarrow::store
