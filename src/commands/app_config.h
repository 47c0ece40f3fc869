#pragma once
#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quarrow::commands {

// The program's whole configuration, fixed when it is built: package information, the one
// window, the content policy and the permission data that decides which commands the page may
// call. The shell adds the stored page to it (generate_app_context).

struct SemanticVersion {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    std::string pre_release;
    std::string build;
};

// Why a version text does not read.
struct VersionError {
    enum class Kind : std::uint8_t {
        not_major_minor_patch,
        not_a_number,
        leading_zero,
        too_large,
        malformed_pre_release,
        pre_release_leading_zero,
        malformed_build,
    };
    enum class Number : std::uint8_t { major, minor, patch };
    Kind kind;
    std::string detail;             // the version text
    Number number = Number::major;  // the number at fault, for not_a_number, leading_zero and too_large
    std::string message() const;
    bool operator==(const VersionError&) const = default;
};

// Reads "MAJOR.MINOR.PATCH[-PRE][+BUILD]": numbers without leading zeros, identifiers of
// [0-9A-Za-z-], numeric pre-release identifiers without leading zeros.
std::expected<SemanticVersion, VersionError> parse_semantic_version(std::string_view text);

struct PackageInfo {
    std::string product_name;
    std::string version_text;
    SemanticVersion version;
    std::string authors;
    std::string description;
    std::string package_name;
    std::string identifier;
};

struct WindowConfig {
    std::string label;
    std::string page;
    std::string title;
    int width = 0;
    int height = 0;
    int min_width = 0;
    int min_height = 0;
    bool centered = false;
    bool resizable = true;
    bool maximizable = true;
    bool minimizable = true;
    bool closable = true;
    bool decorations = true;
    bool visible = true;
    bool focused = true;
    bool fullscreen = false;
    bool maximized = false;
    bool always_on_top = false;
};

inline constexpr std::string_view CONTENT_SECURITY_POLICY =
    "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data:; "
    "connect-src 'self'";

// The policy of one page: the fixed policy, with the page's own script hashes (CSP source
// expressions such as 'sha256-…=') allowed beside 'self'.
std::string content_security_policy(std::span<const std::string_view> script_hashes);

struct BuildSettings {
    std::string dev_url;        // where a development build loads the page from
    std::string frontend_dist;  // the folder of the built page that fills the asset table
};

// "allow-" and the command name with every "_" turned into "-".
std::string permission_name(std::string_view command);

struct Permission {
    std::string identifier;
    std::vector<std::string> allow;  // command names
};

struct PermissionSet {
    std::string identifier;
    std::vector<std::string> permissions;
};

struct PermissionManifest {
    std::string key;
    std::vector<Permission> permissions;
    std::vector<PermissionSet> sets;
};

inline constexpr std::string_view APP_ACL_KEY = "__app-acl__";
inline constexpr std::string_view APP_COMMAND_SET = "quarrow-app-commands";

// The resolved table the shell checks each call against: for every permitted command, the
// windows (label patterns, "*" for any) in which it may be called.
class PermissionTable {
public:
    void permit(std::string_view command, std::string_view window_pattern);
    bool permits(std::string_view command, std::string_view window_label) const;
    std::size_t size() const { return entries_.size(); }

private:
    struct Entry {
        std::string command;
        std::vector<std::string> windows;
    };
    std::vector<Entry> entries_;  // ordered by command, for lookups
};

// A window label matches a pattern where "*" stands for any run of characters and "?" for one.
bool window_pattern_matches(std::string_view pattern, std::string_view label);

struct AppConfig {
    PackageInfo package;
    WindowConfig window;
    BuildSettings build;
    PermissionManifest app_acl;
    PermissionTable permissions;
    std::array<std::uint8_t, 16 * 16 * 4> window_icon_rgba;
};

// Why the configuration could not be assembled: one of its fixed texts does not read.
struct AppConfigError {
    enum class Kind : std::uint8_t {
        version,
        dev_url_not_http,
        dev_url_without_host,
        dev_url_bad_port,
        empty_window_pattern,
        unknown_permission,
    };
    Kind kind;
    std::string detail;          // the version's fault, or the unknown permission
    std::string permission_set;  // for unknown_permission: the set that names it
    std::string message() const;
    bool operator==(const AppConfigError&) const = default;
};

// Assembles the configuration. Fails only when one of its fixed texts does not read.
std::expected<AppConfig, AppConfigError> build_app_config();

}  // namespace quarrow::commands
