/*
 * Builds the program's whole configuration in memory from constants and checks it on the way. The
 * version text and development address are validated first, then each entry of the command table
 * becomes a permission, and the set of these permissions is expanded into a table of which window
 * may call which command. The first fault ends the build with an error, so a caller never receives
 * a half-filled configuration. Later lookups in the table match window labels against stored glob
 * patterns.
 */
#include "commands/app_config.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "commands/app_version.h"
#include "commands/command_table.h"

namespace quarrow::commands {
namespace {

constexpr std::string_view DEV_URL = "http://localhost:1420";
constexpr std::string_view ANY_WINDOW = "*";

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_identifier_char(char c) { return is_digit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-'; }

// The digit test comes first, so the conversion can then fail only by overflow. "0" is accepted,
// "01" is refused for its leading zero, and 18446744073709551616, one more than 64 bits can hold,
// is too large.
std::expected<std::uint64_t, VersionError::Kind> read_number(std::string_view part) {
    if (part.empty() || !std::all_of(part.begin(), part.end(), is_digit)) {
        return std::unexpected(VersionError::Kind::not_a_number);
    }
    if (part.size() > 1 && part[0] == '0') return std::unexpected(VersionError::Kind::leading_zero);
    std::uint64_t value = 0;
    const auto [ptr, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
    if (ec != std::errc() || ptr != part.data() + part.size()) return std::unexpected(VersionError::Kind::too_large);
    return value;
}

enum class IdentifierFault : std::uint8_t { none, malformed, leading_zero };

// Checks the identifiers between dots and stops at the first fault. Empty text counts as one empty
// identifier, so "1.2.3-" and "1.2.3+" are both malformed. With `numeric_without_zero` set,
// "rc.01" fails, but "rc.0" and "rc.0a1" pass, since a lone zero or a letter lifts the rule.
IdentifierFault check_identifiers(std::string_view text, bool numeric_without_zero) {
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = text.find('.', start);
        const std::string_view part =
            text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        if (part.empty() || !std::all_of(part.begin(), part.end(), is_identifier_char)) {
            return IdentifierFault::malformed;
        }
        if (numeric_without_zero && part.size() > 1 && part[0] == '0' &&
            std::all_of(part.begin(), part.end(), is_digit)) {
            return IdentifierFault::leading_zero;
        }
        if (dot == std::string_view::npos) return IdentifierFault::none;
        // After a trailing dot this equals the text's length, which gives an empty last part and
        // so a malformed result on the next turn.
        start = dot + 1;
    }
}

// An http or https address with a host and an optional numeric port, as the development
// server's address must be.
std::expected<void, AppConfigError::Kind> check_dev_url(std::string_view url) {
    std::string_view rest;
    if (url.starts_with("http://")) {
        rest = url.substr(7);
    } else if (url.starts_with("https://")) {
        rest = url.substr(8);
    } else {
        return std::unexpected(AppConfigError::Kind::dev_url_not_http);
    }
    const std::size_t slash = rest.find('/');
    const std::string_view authority = rest.substr(0, slash);
    const std::size_t colon = authority.rfind(':');
    const std::string_view host = authority.substr(0, colon);
    if (host.empty()) return std::unexpected(AppConfigError::Kind::dev_url_without_host);
    if (colon != std::string_view::npos) {
        const std::string_view port = authority.substr(colon + 1);
        // Parsing into an unsigned value refuses a sign, and comparing `ptr` with the end refuses
        // trailing text such as "80x". 65536 parses but fails the range test.
        unsigned value = 0;
        const auto [ptr, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
        if (port.empty() || ec != std::errc() || ptr != port.data() + port.size() || value > 65535) {
            return std::unexpected(AppConfigError::Kind::dev_url_bad_port);
        }
    }
    return {};
}

// A small teal tile with a light ring and tail: the program's mark at 16 by 16.
std::array<std::uint8_t, 1024> draw_window_icon() {
    // 16 rows of 16 pixels at 4 bytes each make the 1024 bytes, row by row, in the order red,
    // green, blue, alpha.
    std::array<std::uint8_t, 1024> rgba{};
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            std::uint8_t* px = &rgba[static_cast<std::size_t>((y * 16 + x) * 4)];
            const bool corner = (x == 0 || x == 15) && (y == 0 || y == 15);
            // The ring's centre lies between columns 7 and 8, and half a pixel above the tile's
            // middle. Pixel (12, 7) is 4.5 away and falls on the ring; pixel (8, 7) is 0.5 away
            // and stays background.
            const double dx = x - 7.5;
            const double dy = y - 7.0;
            const double d = std::sqrt(dx * dx + dy * dy);
            const bool ring = d >= 3.6 && d <= 5.4;
            // Two adjacent diagonals running down to the right, from (9, 10) to (12, 13), seven
            // pixels in all.
            const bool tail = x >= 9 && x <= 12 && y >= 10 && y <= 13 && (x - y == -1 || x - y == 0);
            // Tested before the other shapes, so the four corner pixels are fully transparent and
            // the tile looks slightly rounded.
            if (corner) {
                px[0] = px[1] = px[2] = px[3] = 0;
            } else if (ring || tail) {
                px[0] = 0xf3;
                px[1] = 0xef;
                px[2] = 0xe4;
                px[3] = 0xff;
            } else {
                px[0] = 0x1f;
                px[1] = 0x5f;
                px[2] = 0x5b;
                px[3] = 0xff;
            }
        }
    }
    return rgba;
}

}  // namespace

std::string VersionError::message() const {
    // Indexed by `number`, so the order here must match the enumerators of `VersionError::Number`.
    static constexpr std::string_view numbers[] = {"major", "minor", "patch"};
    const std::string version = "version \"" + detail + "\"";
    const std::string number_text = "the " + std::string(numbers[static_cast<std::size_t>(number)]) + " version ";
    switch (kind) {
        case Kind::not_major_minor_patch:
            return version + " is not MAJOR.MINOR.PATCH";
        case Kind::not_a_number:
            return version + ": " + number_text + "is not a number";
        case Kind::leading_zero:
            return version + ": " + number_text + "has a leading zero";
        case Kind::too_large:
            return version + ": " + number_text + "is too large";
        case Kind::malformed_pre_release:
            return version + ": the pre-release has an empty or malformed identifier";
        case Kind::pre_release_leading_zero:
            return version + ": the pre-release has a numeric identifier with a leading zero";
        case Kind::malformed_build:
            return version + ": build metadata has an empty or malformed identifier";
    }
    return version;
}

std::expected<SemanticVersion, VersionError> parse_semantic_version(std::string_view text) {
    const auto fault = [&](VersionError::Kind kind, VersionError::Number number = VersionError::Number::major) {
        return std::unexpected(VersionError{kind, std::string(text), number});
    };
    SemanticVersion version;
    std::string_view core = text;
    // The build part must be cut off before the search for a dash, because it may contain dashes
    // itself. "1.2.3+a-b" has the build "a-b" and no pre-release; looking for the dash first would
    // split the text inside the build.
    if (const std::size_t plus = core.find('+'); plus != std::string_view::npos) {
        version.build = std::string(core.substr(plus + 1));
        core = core.substr(0, plus);
        // Build identifiers may have leading zeros, so "1.2.3+001" is accepted.
        if (check_identifiers(version.build, false) != IdentifierFault::none) {
            return fault(VersionError::Kind::malformed_build);
        }
    }
    // Only the first dash separates, so "1.0.0-rc-1" has the pre-release "rc-1".
    if (const std::size_t dash = core.find('-'); dash != std::string_view::npos) {
        version.pre_release = std::string(core.substr(dash + 1));
        core = core.substr(0, dash);
        switch (check_identifiers(version.pre_release, true)) {
            case IdentifierFault::none:
                break;
            case IdentifierFault::malformed:
                return fault(VersionError::Kind::malformed_pre_release);
            case IdentifierFault::leading_zero:
                return fault(VersionError::Kind::pre_release_leading_zero);
        }
    }
    const std::size_t first = core.find('.');
    const std::size_t second = first == std::string_view::npos ? first : core.find('.', first + 1);
    if (first == std::string_view::npos || second == std::string_view::npos) {
        return fault(VersionError::Kind::not_major_minor_patch);
    }
    const std::string_view parts[3] = {core.substr(0, first), core.substr(first + 1, second - first - 1),
                                       core.substr(second + 1)};
    std::uint64_t numbers[3] = {};
    for (std::size_t i = 0; i < 3; ++i) {
        auto number = read_number(parts[i]);
        if (!number) return fault(number.error(), static_cast<VersionError::Number>(i));
        numbers[i] = *number;
    }
    version.major = numbers[0];
    version.minor = numbers[1];
    version.patch = numbers[2];
    return version;
}

std::string AppConfigError::message() const {
    switch (kind) {
        case Kind::version:
            // The detail already holds the complete message of the version error.
            return detail;
        case Kind::dev_url_not_http:
            return "the development server's address is not an http address";
        case Kind::dev_url_without_host:
            return "the development server's address has no host";
        case Kind::dev_url_bad_port:
            return "the development server's port is not a port number";
        case Kind::empty_window_pattern:
            return "the window pattern is empty";
        case Kind::unknown_permission:
            return "permission set " + permission_set + " names the unknown permission " + detail;
    }
    return detail;
}

// Hashes are inserted exactly as given, each after a space, so they must already carry the single
// quotes that the policy syntax requires.
std::string content_security_policy(std::span<const std::string_view> script_hashes) {
    std::string policy(CONTENT_SECURITY_POLICY);
    if (script_hashes.empty()) return policy;
    constexpr std::string_view script_src = "script-src 'self'";
    std::string extra;
    for (std::string_view hash : script_hashes) {
        extra += ' ';
        extra += hash;
    }
    // Relies on the constant policy containing this exact directive text. If its wording changes,
    // `find` no longer gives a usable position and this search text must change with it.
    policy.insert(policy.find(script_src) + script_src.size(), extra);
    return policy;
}

// "open_file" becomes "allow-open-file". Command names must stay distinct after this change,
// because the permissions are later looked up by the resulting name.
std::string permission_name(std::string_view command) {
    std::string name = "allow-";
    for (char c : command) name += c == '_' ? '-' : c;
    return name;
}

bool window_pattern_matches(std::string_view pattern, std::string_view label) {
    // Iterative glob with one backtrack point: linear enough for labels and patterns this short.
    std::size_t p = 0, l = 0, star = std::string_view::npos, resume = 0;
    // `star` remembers the last '*' and `resume` the label position from which the text after it
    // is being tried. For "a*c" against "abcc", the star first takes nothing, then "b", then "bc",
    // after which the final "c" matches.
    while (l < label.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == label[l])) {
            ++p;
            ++l;
        } else if (p < pattern.size() && pattern[p] == '*') {
            // The star starts out matching nothing.
            star = p++;
            resume = l;
        } else if (star != std::string_view::npos) {
            // On a mismatch the last star takes one more character and the pattern after it is
            // tried again.
            p = star + 1;
            l = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    // The label is used up here, so any pattern left over beyond stars means no match: "main?"
    // does not match "main".
    return p == pattern.size();
}

// Keeps `entries_` sorted by command, with one entry for each, because the binary search in
// `permits` depends on it. Permitting the same pair twice changes nothing.
void PermissionTable::permit(std::string_view command, std::string_view window_pattern) {
    auto at = std::lower_bound(entries_.begin(), entries_.end(), command,
                               [](const Entry& e, std::string_view c) { return e.command < c; });
    if (at == entries_.end() || at->command != command) {
        at = entries_.insert(at, Entry{std::string(command), {}});
    }
    if (std::find(at->windows.begin(), at->windows.end(), window_pattern) == at->windows.end()) {
        at->windows.emplace_back(window_pattern);
    }
}

bool PermissionTable::permits(std::string_view command, std::string_view window_label) const {
    const auto at = std::lower_bound(entries_.begin(), entries_.end(), command,
                                     [](const Entry& e, std::string_view c) { return e.command < c; });
    // The search gives the first entry not below the command, which may be a different one: "b"
    // among "a" and "c" lands on "c". A command without an entry is refused for every window.
    if (at == entries_.end() || at->command != command) return false;
    return std::any_of(at->windows.begin(), at->windows.end(),
                       [&](const std::string& pattern) { return window_pattern_matches(pattern, window_label); });
}

std::expected<AppConfig, AppConfigError> build_app_config() {
    AppConfig config;
    config.package = PackageInfo{
        .product_name = "Zelvik Quarrow",
        .version_text = std::string(APP_VERSION_TEXT),
        .version = {},
        .authors = "Zelvik",
        .description = "Zelvik Quarrow",
        .package_name = "zelvik-quarrow",
        .identifier = "com.zelvik.quarrow",
    };
    auto version = parse_semantic_version(config.package.version_text);
    if (!version) return std::unexpected(AppConfigError{AppConfigError::Kind::version, version.error().message(), {}});
    config.package.version = *version;

    // The title is copied from the package data, so that must be filled in first.
    config.window = WindowConfig{
        .label = "main",
        .page = "index.html",
        .title = config.package.product_name,
        .width = 1180,
        .height = 760,
        .min_width = 760,
        .min_height = 620,
        .centered = true,
    };

    config.build = BuildSettings{.dev_url = std::string(DEV_URL), .frontend_dist = "../ui/dist"};
    if (auto ok = check_dev_url(config.build.dev_url); !ok) return std::unexpected(AppConfigError{ok.error(), {}, {}});

    // One permission per command, each allowing exactly that command, and one set of them all.
    config.app_acl.key = std::string(APP_ACL_KEY);
    PermissionSet all{std::string(APP_COMMAND_SET), {}};
    for (const CommandInfo& command : COMMAND_TABLE) {
        Permission permission{permission_name(command.name), {std::string(command.name)}};
        // The identifier is copied into the set before the permission is moved away on the next
        // line; the other order would read a moved-from string.
        all.permissions.push_back(permission.identifier);
        config.app_acl.permissions.push_back(std::move(permission));
    }
    config.app_acl.sets.push_back(std::move(all));

    if (ANY_WINDOW.empty()) return std::unexpected(AppConfigError{AppConfigError::Kind::empty_window_pattern, {}, {}});
    for (const PermissionSet& set : config.app_acl.sets) {
        for (const std::string& id : set.permissions) {
            // Resolves each name in the set to its permission, so a set naming one that does not
            // exist stops the build instead of being passed over. The error carries both the
            // missing name and the set.
            const auto permission = std::find_if(config.app_acl.permissions.begin(), config.app_acl.permissions.end(),
                                                 [&](const Permission& p) { return p.identifier == id; });
            if (permission == config.app_acl.permissions.end()) {
                return std::unexpected(AppConfigError{AppConfigError::Kind::unknown_permission, id, set.identifier});
            }
            for (const std::string& command : permission->allow) config.permissions.permit(command, ANY_WINDOW);
        }
    }

    config.window_icon_rgba = draw_window_icon();
    return config;
}

}  // namespace quarrow::commands
