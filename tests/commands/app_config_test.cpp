/*
 * Pins the application's fixed configuration and the small parsers and formatters that go with it.
 * The build_app_config tests compare the package, the window and the permissions with literals and
 * with COMMAND_TABLE, so adding a command means changing the counts here too. Window patterns,
 * version texts, error messages and the content security policy are tested on inputs of their own,
 * without building the configuration. The tests share no state, so their order does not matter.
 */
#include "commands/app_config.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <ostream>
#include <set>
#include <string>

#include "commands/command_table.h"

namespace quarrow::commands {
namespace {

TEST(AppConfigTest, HoldsThePackageAndTheWindow) {
    const auto config = build_app_config();
    // Fatal, because the lines below dereference the result, which holds no configuration on
    // failure; the error's message is printed instead.
    ASSERT_TRUE(config) << config.error().message();
    EXPECT_EQ(config->package.product_name, "Zelvik Quarrow");
    EXPECT_EQ(config->package.version_text, "0.1.4");
    EXPECT_EQ(config->package.version.major, 0u);
    EXPECT_EQ(config->package.version.minor, 1u);
    EXPECT_EQ(config->package.version.patch, 4u);
    EXPECT_EQ(config->package.package_name, "zelvik-quarrow");
    const WindowConfig& w = config->window;
    EXPECT_EQ(w.label, "main");
    EXPECT_EQ(w.page, "index.html");
    EXPECT_EQ(w.title, "Zelvik Quarrow");
    EXPECT_EQ(std::make_pair(w.width, w.height), std::make_pair(1180, 760));
    EXPECT_EQ(std::make_pair(w.min_width, w.min_height), std::make_pair(760, 620));
    EXPECT_TRUE(w.centered);
    // At four bytes a pixel, 1024 bytes make 256 pixels, as in a 16 by 16 icon.
    EXPECT_EQ(config->window_icon_rgba.size(), 1024u);
}

TEST(AppConfigTest, GivesEachCommandOnePermissionAndTheSetAllOfThem) {
    const auto config = build_app_config();
    ASSERT_TRUE(config);
    const PermissionManifest& acl = config->app_acl;
    EXPECT_EQ(acl.key, "__app-acl__");
    ASSERT_EQ(acl.permissions.size(), 44u);
    std::set<std::string> names;
    // Permissions are matched to COMMAND_TABLE by index, so they must keep the table's order as
    // well as its names.
    for (std::size_t i = 0; i < acl.permissions.size(); ++i) {
        const Permission& p = acl.permissions[i];
        ASSERT_EQ(p.allow.size(), 1u);
        EXPECT_EQ(p.allow[0], COMMAND_TABLE[i].name);
        EXPECT_EQ(p.identifier, permission_name(COMMAND_TABLE[i].name));
        names.insert(p.identifier);
    }
    // A set drops repeats, so 44 names left from 44 permissions means that no two commands share
    // an identifier.
    EXPECT_EQ(names.size(), 44u);
    // The loop compares identifiers with permission_name itself, so these literals pin the
    // spelling: "allow-" in front, and hyphens for the command's underscores.
    EXPECT_TRUE(names.contains("allow-save-audit-sample-to-zelvik-folder"));
    EXPECT_TRUE(names.contains("allow-preview-audit-selection"));
    ASSERT_EQ(acl.sets.size(), 1u);
    EXPECT_EQ(acl.sets[0].identifier, "quarrow-app-commands");
    // Compared as sets, so the order in which the permission set lists its members is free.
    EXPECT_EQ(std::set<std::string>(acl.sets[0].permissions.begin(), acl.sets[0].permissions.end()), names);
}

TEST(AppConfigTest, PermitsExactlyTheTableInAnyWindow) {
    const auto config = build_app_config();
    ASSERT_TRUE(config);
    const PermissionTable& table = config->permissions;
    EXPECT_EQ(table.size(), 44u);
    // The configured window is labelled "main"; "another" shows that the grants do not depend on
    // that label.
    for (const CommandInfo& command : COMMAND_TABLE) {
        EXPECT_TRUE(table.permits(command.name, "main")) << command.name;
        EXPECT_TRUE(table.permits(command.name, "another")) << command.name;
    }
    // Near misses of a real command: hyphens for underscores, a capital letter, an empty name and
    // a plugin's command. Names have to match exactly.
    for (const char* name :
         {"drop_all_tables", "preview-audit-selection", "Preview_audit_selection", "", "plugin:dialog|open"}) {
        EXPECT_FALSE(table.permits(name, "main")) << name;
    }
}

// A star stands for any run of characters, including none, so "report-*" accepts "report-". A
// question mark stands for exactly one. The pattern must cover the whole label, which is why
// "mains" and "main2" fail. Command b has two patterns and either one is enough; c has none and is
// refused.
TEST(PermissionTableTest, MatchesWindowPatterns) {
    PermissionTable table;
    table.permit("a", "main");
    table.permit("b", "report-*");
    table.permit("b", "m?in");
    EXPECT_TRUE(table.permits("a", "main"));
    EXPECT_FALSE(table.permits("a", "mains"));
    EXPECT_TRUE(table.permits("b", "report-"));
    EXPECT_TRUE(table.permits("b", "report-2024"));
    EXPECT_TRUE(table.permits("b", "moin"));
    EXPECT_FALSE(table.permits("b", "main2"));
    EXPECT_FALSE(table.permits("c", "main"));
    // The first star takes "xx" and the second takes the "xx" between a and b. With a trailing c,
    // no split lets the pattern end on b, so the next line expects a refusal.
    EXPECT_TRUE(window_pattern_matches("*a*b", "xxaxxb"));
    EXPECT_FALSE(window_pattern_matches("*a*b", "xxaxxbc"));
}

struct VersionCase {
    // Becomes the last part of the test's name, so it must be unique among the cases and use only
    // letters, digits and underscores.
    const char* name;
    const char* text;
    // The failure's message, or nothing for a version that reads.
    std::optional<std::string> failure;
};

// Names the case in test listings.
void PrintTo(const VersionCase& c, std::ostream* os) { *os << c.name; }

class SemanticVersionReading : public testing::TestWithParam<VersionCase> {};

TEST_P(SemanticVersionReading, ReadsOnlyWellFormedVersions) {
    const VersionCase& c = GetParam();
    const auto version = parse_semantic_version(c.text);
    // A case without a failure text only has to parse; its numbers are not compared here.
    if (!c.failure) {
        EXPECT_TRUE(version) << version.error().message();
        return;
    }
    ASSERT_FALSE(version);
    EXPECT_EQ(version.error().message(), *c.failure);
    // Besides the message, the error carries the input exactly as given, including a leading space
    // or an empty text.
    EXPECT_EQ(version.error().detail, c.text);
}

INSTANTIATE_TEST_SUITE_P(
    AppConfig, SemanticVersionReading,
    testing::Values(VersionCase{"Plain", "0.1.4", std::nullopt},
                    VersionCase{"TwoDigitNumbers", "10.20.30", std::nullopt},
                    VersionCase{"PreRelease", "1.0.0-alpha.1", std::nullopt},
                    VersionCase{"BuildMetadata", "1.0.0+build.7", std::nullopt},
                    VersionCase{"PreReleaseAndBuild", "1.0.0-rc.1+x", std::nullopt},
                    VersionCase{"TwoNumbers", "0.1", "version \"0.1\" is not MAJOR.MINOR.PATCH"},
                    VersionCase{"FourNumbers", "0.1.4.5", "version \"0.1.4.5\": the patch version is not a number"},
                    VersionCase{"LeadingZero", "01.1.4", "version \"01.1.4\": the major version has a leading zero"},
                    VersionCase{"LetterForANumber", "0.1.x", "version \"0.1.x\": the patch version is not a number"},
                    VersionCase{"Empty", "", "version \"\" is not MAJOR.MINOR.PATCH"},
                    VersionCase{"EmptyPreRelease", "1.0.0-",
                                "version \"1.0.0-\": the pre-release has an empty or malformed identifier"},
                    VersionCase{"PreReleaseWithALeadingZero", "1.0.0-01",
                                "version \"1.0.0-01\": the pre-release has a numeric identifier with a leading zero"},
                    VersionCase{"EmptyBuild", "1.0.0+",
                                "version \"1.0.0+\": build metadata has an empty or malformed identifier"},
                    VersionCase{"LeadingSpace", " 0.1.4", "version \" 0.1.4\": the major version is not a number"},
                    VersionCase{"NumberAbove64Bits", "18446744073709551616.0.0",
                                "version \"18446744073709551616.0.0\": the major version is too large"},
                    VersionCase{"MinorNumberWithALeadingZero", "1.02.3",
                                "version \"1.02.3\": the minor version has a leading zero"}),
    [](const testing::TestParamInfo<VersionCase>& info) { return std::string(info.param.name); });

// The hyphen and the plus sign only separate the parts and are not kept: "2.3.4-beta.2+sha.5"
// gives "beta.2" and "sha.5", with their inner dots intact.
TEST(SemanticVersionTest, KeepsThePreReleaseAndTheBuild) {
    const auto v = parse_semantic_version("2.3.4-beta.2+sha.5");
    ASSERT_TRUE(v);
    EXPECT_EQ(v->major, 2u);
    EXPECT_EQ(v->pre_release, "beta.2");
    EXPECT_EQ(v->build, "sha.5");
}

TEST(AppConfigErrorTest, SaysWhichFixedTextDidNotRead) {
    using Kind = AppConfigError::Kind;
    // For this kind the stored text is already the whole message and comes back unchanged.
    EXPECT_EQ((AppConfigError{Kind::version, "version \"x\" is not MAJOR.MINOR.PATCH", {}}.message()),
              "version \"x\" is not MAJOR.MINOR.PATCH");
    // The development server and window pattern kinds need no stored text: the kind alone picks
    // the sentence.
    EXPECT_EQ((AppConfigError{Kind::dev_url_not_http, {}, {}}.message()),
              "the development server's address is not an http address");
    EXPECT_EQ((AppConfigError{Kind::dev_url_without_host, {}, {}}.message()),
              "the development server's address has no host");
    EXPECT_EQ((AppConfigError{Kind::dev_url_bad_port, {}, {}}.message()),
              "the development server's port is not a port number");
    EXPECT_EQ((AppConfigError{Kind::empty_window_pattern, {}, {}}.message()), "the window pattern is empty");
    // The permission is the first text and the set the second, though the sentence names the set
    // first. Swapping them would still compile but would blame the wrong one.
    EXPECT_EQ((AppConfigError{Kind::unknown_permission, "allow-x", "quarrow-app-commands"}.message()),
              "permission set quarrow-app-commands names the unknown permission allow-x");
}

TEST(ContentSecurityPolicyTest, AddsAPagesScriptHashesBesideSelf) {
    EXPECT_EQ(content_security_policy({}),
              "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data:; "
              "connect-src 'self'");
    // The single quotes belong to the hash, as the policy's syntax requires, and the caller
    // supplies them: the text is placed after 'self' unchanged, and only script-src differs from
    // the policy without hashes.
    const std::string_view hashes[] = {"'sha256-AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA='"};
    EXPECT_EQ(content_security_policy(hashes),
              "default-src 'self'; script-src 'self' 'sha256-AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA='; "
              "style-src 'self' 'unsafe-inline'; img-src 'self' data:; connect-src 'self'");
}

}  // namespace
}  // namespace quarrow::commands
