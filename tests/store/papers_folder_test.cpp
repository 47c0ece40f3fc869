/*
 * Checks how the root folder for papers is chosen and how client folder names are made. The root
 * comes from an environment variable, else from a preference file under the shared data folder,
 * else from a Zelvik folder inside the documents folder passed in. A malformed preference is moved
 * out of the way unless that would overwrite an earlier one. The tests pass their own lookup in
 * place of the process environment, with a scratch folder as LOCALAPPDATA where files matter.
 */
#include "store/papers_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <ostream>
#include <string>

#include "store_test_support.h"
#include "support/case_names.h"

namespace quarrow::store {
namespace {

using testing::name_taken;
using testing::read_bytes;
using testing::ScratchFolder;
using testing::write_bytes;
using Variables = std::map<std::string, std::string, std::less<>>;

// The lookup owns its variables, so it does not depend on the caller's map staying alive. The
// transparent std::less<> lets find take a string_view without building a string.
EnvironmentLookup environment_of(Variables variables) {
    return [variables = std::move(variables)](std::string_view name) -> std::optional<std::string> {
        const auto found = variables.find(name);
        if (found == variables.end()) return std::nullopt;
        return found->second;
    };
}

// LOCALAPPDATA is taken first, then XDG_DATA_HOME, then .local/share under HOME. A relative
// XDG_DATA_HOME is passed over, so "relative" with HOME at /home/u gives the HOME path. When none
// will do, the error names LOCALAPPDATA alone.
TEST(SharedFolder, ComesFromTheLocalApplicationDataFolder) {
    const auto shared = [](Variables v) { return shared_folder(environment_of(std::move(v))); };
    EXPECT_EQ(shared({{"LOCALAPPDATA", "/data"}, {"XDG_DATA_HOME", "/xdg"}}), "/data/Zelvik/Shared");
    EXPECT_EQ(shared({{"LOCALAPPDATA", " /data "}}), " /data /Zelvik/Shared");  // never trimmed
    EXPECT_EQ(shared({{"LOCALAPPDATA", ""}, {"HOME", "/home/u"}}), "Zelvik/Shared");
    EXPECT_EQ(shared({{"XDG_DATA_HOME", "/xdg"}, {"HOME", "/home/u"}}), "/xdg/Zelvik/Shared");
    EXPECT_EQ(shared({{"XDG_DATA_HOME", "relative"}, {"HOME", "/home/u"}}), "/home/u/.local/share/Zelvik/Shared");
    EXPECT_EQ(shared({{"HOME", "/home/u"}}), "/home/u/.local/share/Zelvik/Shared");
    EXPECT_EQ(shared({}).error(), "LOCALAPPDATA is not set");
    EXPECT_EQ(shared({{"HOME", ""}}).error(), "LOCALAPPDATA is not set");
}

TEST(EnvironmentVariable, IsTrimmedAndBlankCountsAsUnset) {
    // WIDE has a no-break space in front and an ideographic space behind, which an ASCII trim
    // would leave in place; the space inside Acme Ltd stays.
    const auto env = environment_of({{"SPACES", "   "}, {"CLIENT", " Acme "}, {"WIDE", "\u00A0Acme Ltd\u3000"}});
    EXPECT_EQ(env_var_nonblank(env, "SPACES"), std::nullopt);
    EXPECT_EQ(env_var_nonblank(env, "UNSET"), std::nullopt);
    EXPECT_EQ(env_var_nonblank(env, "CLIENT"), "Acme");
    EXPECT_EQ(env_var_nonblank(env, "WIDE"), "Acme Ltd");
}

TEST(PapersRoot, TheEnvironmentVariableWinsTrimmedAndUnchecked) {
    ScratchFolder dir;
    std::filesystem::create_directories(dir / "Zelvik/Shared");
    // This preference loses to the variable in the first check and is used in the last, where the
    // variable is blank.
    write_bytes(dir / "Zelvik/Shared/papers-root.json", R"({"path":"/from preference"})");
    EXPECT_EQ(
        papers_root(environment_of({{"ZELVIK_PAPERS_ROOT", "  /papers  "}, {"LOCALAPPDATA", dir.path()}}), "/docs"),
        "/papers");
    EXPECT_EQ(papers_root(environment_of({{"ZELVIK_PAPERS_ROOT", "relative/papers"}}), "/docs"), "relative/papers");
    EXPECT_EQ(papers_root(environment_of({{"ZELVIK_PAPERS_ROOT", "   "}, {"LOCALAPPDATA", dir.path()}}), "/docs"),
              "/from preference");
}

TEST(PapersRoot, FallsToTheDocumentsFolderWithoutAPreference) {
    ScratchFolder dir;
    EXPECT_EQ(papers_root(environment_of({}), "/home/u/Documents"), "/home/u/Documents/Zelvik");
    EXPECT_EQ(papers_root(environment_of({{"LOCALAPPDATA", dir.path()}}), "/docs"), "/docs/Zelvik");
    // A folder, or a pipe, in the preference's place: the default, and it stays.
    std::filesystem::create_directories(dir / "Zelvik/Shared/papers-root.json");
    EXPECT_EQ(papers_root(environment_of({{"LOCALAPPDATA", dir.path()}}), "/docs"), "/docs/Zelvik");
    EXPECT_TRUE(std::filesystem::is_directory(dir / "Zelvik/Shared/papers-root.json"));
    std::filesystem::remove(dir / "Zelvik/Shared/papers-root.json");
    // Nothing writes to this pipe, so an ordinary blocking open for reading would wait for good
    // and hang the test; the lookup has to return without waiting for a writer.
    ASSERT_EQ(::mkfifo((dir / "Zelvik/Shared/papers-root.json").c_str(), 0600), 0);
    EXPECT_EQ(papers_root(environment_of({{"LOCALAPPDATA", dir.path()}}), "/docs"), "/docs/Zelvik");
    EXPECT_TRUE(name_taken(dir / "Zelvik/Shared/papers-root.json"));
}

struct PreferenceCase {
    std::string content;
    std::string root;  // "" for the default
    bool set_aside;
};

void PrintTo(const PreferenceCase& c, std::ostream* os) { *os << c.content; }

class PapersRootPreferenceFile : public ::testing::TestWithParam<PreferenceCase> {};

TEST_P(PapersRootPreferenceFile, GivesItsPathOrTheDefault) {
    const PreferenceCase& c = GetParam();
    ScratchFolder dir;
    const std::string shared = dir / "Zelvik/Shared";
    std::filesystem::create_directories(shared);
    write_bytes(shared + "/papers-root.json", c.content);
    const auto root = papers_root(environment_of({{"LOCALAPPDATA", dir.path()}}), "/docs");
    EXPECT_EQ(root, c.root.empty() ? std::filesystem::path("/docs/Zelvik") : std::filesystem::path(c.root));
    // Set aside means the same bytes under the .corrupt name and the plain name free, so the next
    // lookup does not meet the bad file again.
    EXPECT_EQ(read_bytes(shared + "/papers-root.json.corrupt"), c.set_aside ? std::optional(c.content) : std::nullopt);
    EXPECT_EQ(name_taken(shared + "/papers-root.json"), !c.set_aside);
}

// A blank path gives the default but leaves the file; text that is no JSON, or has no single
// string path, is set aside. E:\Papers fails because \P is no JSON escape, and \xff because that
// byte never occurs in UTF-8. An array holding one string is accepted as well.
INSTANTIATE_TEST_SUITE_P(
    Contents, PapersRootPreferenceFile,
    ::testing::Values(PreferenceCase{R"({"path":"  /Client papers  "})", "/Client papers", false},
                      PreferenceCase{R"({"path":"/x","note":{"any":[1]}})", "/x", false},
                      PreferenceCase{R"( ["/from an array"] )", "/from an array", false},
                      PreferenceCase{R"({"path":"relative"})", "relative", false},
                      PreferenceCase{R"({"path":""})", "", false}, PreferenceCase{R"({"path":"   "})", "", false},
                      PreferenceCase{R"({"path":5})", "", true}, PreferenceCase{R"({"other":"/x"})", "", true},
                      PreferenceCase{R"({"path":"/a","path":"/b"})", "", true},
                      PreferenceCase{R"({"path":"E:\Papers"})", "", true},
                      PreferenceCase{R"({"path":"/x"} trailing)", "", true}, PreferenceCase{"not json", "", true},
                      PreferenceCase{"{\"path\":\"/\xff\"}", "", true}, PreferenceCase{"", "", true}),
    [](const auto& info) { return quarrow::testing::case_name(info.index, info.param.content); });

TEST(PapersRoot, NeverSetsAMalformedPreferenceAsideOverAnEarlierOne) {
    ScratchFolder dir;
    const std::string shared = dir / "Zelvik/Shared";
    std::filesystem::create_directories(shared);
    // Setting this file aside would destroy the earlier one, so both stay as they are and the
    // default is returned.
    write_bytes(shared + "/papers-root.json", "malformed again");
    write_bytes(shared + "/papers-root.json.corrupt", "malformed first");
    EXPECT_EQ(papers_root(environment_of({{"LOCALAPPDATA", dir.path()}}), "/docs"), "/docs/Zelvik");
    EXPECT_EQ(read_bytes(shared + "/papers-root.json"), "malformed again");
    EXPECT_EQ(read_bytes(shared + "/papers-root.json.corrupt"), "malformed first");
}

TEST(FolderName, DropsTheNineCharactersAndJoinsWordsWithHyphens) {
    // The characters go before white space is joined: without the slash there are two spaces
    // before (Pty), and a run makes one hyphen. Joining first would leave Holdings--(Pty).
    EXPECT_EQ(sanitise_folder_name("  Acme: Holdings / (Pty)  Ltd "), "Acme-Holdings-(Pty)-Ltd");
    EXPECT_EQ(sanitise_folder_name("a\tb"), "a-b");
    EXPECT_EQ(sanitise_folder_name("???"), "");
    EXPECT_EQ(sanitise_folder_name("\\/:*?\"<>|"), "");
    EXPECT_EQ(sanitise_folder_name("x\u00A0y\u2028z\u3000"), "x-y-z");
    // The literal is split because \x takes every hex digit after it: \x01c would be the one byte
    // 0x1c.
    EXPECT_EQ(sanitise_folder_name("A.B\x01"
                                   "c CON"),
              "A.B\x01"
              "c-CON");  // dots, controls and device names stay
}

// The client's name has its spaces turned into hyphens, but the year end keeps its own, as in 28
// Feb 2025. Slashes in the year end are dropped, so ../../x becomes ....x, and behind Acme- those
// dots are part of an ordinary name and not a step up.
TEST(ClientFolder, JoinsTheRootEngagementsAndTheClientsFolderName) {
    EXPECT_EQ(client_folder("/papers", "Acme Holdings", "2025-02-28"), "/papers/engagements/Acme-Holdings-2025-02-28");
    EXPECT_EQ(client_folder("/papers", "Acme", "28 Feb 2025"), "/papers/engagements/Acme-28 Feb 2025");
    // The year end can never add a folder level.
    EXPECT_EQ(client_folder("/papers", "Acme", "2025/02/28"), "/papers/engagements/Acme-20250228");
    EXPECT_EQ(client_folder("/papers", "Acme", "../../x"), "/papers/engagements/Acme-....x");
}

}  // namespace
}  // namespace quarrow::store
