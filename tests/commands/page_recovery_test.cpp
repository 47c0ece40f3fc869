// A page loaded again after the window's page stopped: its launch opens the engagement last
// stored from the window, whichever file that was, and says what went with the page.
#include "commands/page_recovery.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/json/json_text.h"
#include "project/engagement.h"
#include "store/store_test_support.h"
#include "support/command_calls.h"
#include "support/project_samples.h"

namespace quarrow::commands {
namespace {

namespace fs = std::filesystem;
using quarrow::testing::CommandAnswer;
using quarrow::testing::CommandCaller;
using quarrow::testing::json_text;
using store::testing::ScratchFolder;

constexpr std::string_view kAt = "2026-12-14T15:00:00Z";
const std::string kPaper =
    R"({"clientName":"Acme Ltd","yearEnd":"2026-02-28","materiality":{"overall":100000,"performance":75000}})";

std::string engagement_text(std::string_view id) {
    auto made = project::create_engagement(id, records::test::sample_details());
    EXPECT_TRUE(made.has_value());
    std::string out;
    records::write_json_compact(made.value_or(records::Engagement{}), out);
    return out;
}

std::string save_arguments(std::string_view id, std::optional<std::string> current_path) {
    return "{\"engagement\":" + engagement_text(id) +
           ",\"currentPath\":" + (current_path ? json_text(*current_path) : std::string("null")) +
           ",\"suggestedName\":\"audit-engagement.json\"}";
}

std::string member(const std::string& json, std::string_view key) {
    auto value = platform::parse_json(json);
    if (!value || value->kind() != platform::JsonValue::Kind::Object) return "<not an object>";
    const platform::JsonValue* found = value->find(key);
    if (found == nullptr) return "<absent>";
    if (found->is_null()) return "~";
    return found->kind() == platform::JsonValue::Kind::String ? found->as_string() : "<other>";
}

platform::Timestamp at() { return platform::parse_rfc3339(kAt).value(); }

VariableMap environment_of(const ScratchFolder& home, bool launch_client) {
    VariableMap environment{{"HOME", home.path()}};
    if (launch_client) {
        environment.emplace("ZELVIK_ENGAGEMENT_CLIENT", "Acme Ltd");
        environment.emplace("ZELVIK_ENGAGEMENT_YEAR_END", "2026-02-28");
    }
    return environment;
}

TEST(PageRecoveryCommands, AReloadedPageOpensTheEngagementLastStoredWhereverItWasSaved) {
    ScratchFolder home;
    CommandCaller call(environment_of(home, false), at());
    const std::string mine = home / "work/mine.json";
    fs::create_directories(home / "work");
    call.dialogs().choose(mine);
    ASSERT_TRUE(call.call("save_audit_engagement", save_arguments("eng-1", std::nullopt)).ok);
    call.recovery().page_stopped("crashed");

    const CommandAnswer reopened = call.call("open_launch_engagement");
    ASSERT_TRUE(reopened.ok) << reopened.json;
    EXPECT_EQ(member(reopened.json, "path"), mine);
    EXPECT_EQ(member(reopened.json, "recoveryNotice"),
              "The window's page crashed; it was loaded again with the engagement in '" + mine +
                  "' as last stored at " + std::string(kAt) + ". Entries not yet saved were lost with the page.");
    // Once only: the next launch of a page is an ordinary one, which has no client here.
    EXPECT_EQ(call.call("open_launch_engagement").json, "null");
}

// What went with the page beyond the file is named by the reload, as the window worded it, once;
// whether or not an engagement had been stored.
TEST(PageRecovery, AReloadNamesWhatWentWithThePage) {
    const std::vector<std::string> held{
        "Revenue's method saved for its reopened revision \u2014 random, 12 \u2014 was not stored and is gone; "
        "choose it again.",
        "The method entries of Repairs went with the page: enter them again."};
    const std::string said = " " + held[0] + " " + held[1];
    PageRecovery recovery;
    recovery.page_stopped("crashed", held);
    auto reload = recovery.take_reload();
    ASSERT_TRUE(reload);
    EXPECT_EQ(reload_notice(*reload),
              "The window's page crashed; it was loaded again. No engagement had been stored from the window." + said);

    recovery.engagement_stored("/w/e.json", at());
    recovery.page_stopped("crashed", held);
    reload = recovery.take_reload();
    ASSERT_TRUE(reload);
    EXPECT_EQ(reload_notice(*reload),
              "The window's page crashed; it was loaded again with the engagement in "
              "'/w/e.json' as last stored at " +
                  std::string(kAt) + ". Entries not yet saved were lost with the page." + said);

    // A page that held nothing it had not stored is told nothing more.
    recovery.page_stopped("crashed", held);
    recovery.page_stopped("stopped answering and was ended");
    reload = recovery.take_reload();
    ASSERT_TRUE(reload);
    EXPECT_TRUE(reload->held.empty());
    EXPECT_EQ(reload_notice(*reload).find("gone"), std::string::npos);
    // Nor of a preview it did not say it held: an edit may have set its preview aside before.
    EXPECT_EQ(reload_notice(*reload).find("preview"), std::string::npos);
}

// Work that writes a file goes on without the page: once it has stored the engagement, the bars
// and the reload say it is kept, never that it is lost; work that stored nothing is not named so.
TEST(PageRecovery, WorkThatStoredAfterThePageStoppedIsSaidAsStored) {
    const std::string kept = "'/w/e.json' as last stored at " + std::string(kAt);
    PageRecovery recovery;
    recovery.engagement_stored("/w/e.json", at());
    recovery.page_stopped("crashed", {}, {"the ledger's import"});
    EXPECT_EQ(recovery.what_was_lost(),
              "The ledger's import goes on without the page, and the page loaded again opens what it stores. The "
              "engagement is kept in " +
                  kept +
                  "; whatever the page held beyond it (entries not yet saved, a preview not yet finalised) is "
                  "lost.");
    recovery.engagement_stored("/w/e.json", at());
    EXPECT_EQ(recovery.what_was_lost(),
              "The ledger's import, still under way when the page stopped, has finished: the engagement is kept in " +
                  kept + " with what it stored.");
    auto reload = recovery.take_reload();
    ASSERT_TRUE(reload);
    EXPECT_EQ(reload_notice(*reload), "The window's page crashed; it was loaded again with the engagement in " + kept +
                                          ", which holds what the ledger's import, still under way when the page "
                                          "stopped, stored.");
    EXPECT_EQ(recovery.what_was_lost().find("finished"), std::string::npos) << "said once";

    // An import that failed stored nothing: the file holds what it held before, and nothing is said finished.
    recovery.page_stopped("crashed", {}, {"the ledger's import"});
    reload = recovery.take_reload();
    ASSERT_TRUE(reload);
    EXPECT_TRUE(reload->finished.empty());
    EXPECT_EQ(reload_notice(*reload), "The window's page crashed; it was loaded again with the engagement in " + kept +
                                          ". Entries not yet saved were lost with the page.");
}

TEST(PageRecoveryCommands, WhatTheReloadOpensFollowsWhatWasStored) {
    struct Case {
        const char* name;
        bool launch_client;
        bool saved_elsewhere;  // stored at a path of its own, away from the client's folder
        std::string expected_path;
    };
    const std::string client_file = "Documents/Zelvik/engagements/Acme-Ltd-2026-02-28/audit-engagement.json";
    const Case cases[] = {
        {"nothing stored, no client: nothing to open", false, false, ""},
        {"nothing stored by the page: the client's own file, with the word", true, false, client_file},
        {"stored elsewhere: that file, not the client's", true, true, "elsewhere/e.json"},
    };
    for (const Case& c : cases) {
        ScratchFolder home;
        if (c.launch_client) {
            const fs::path folder = fs::path(home / client_file).parent_path();
            fs::create_directories(folder);
            store::testing::write_bytes(folder / "engagement.json", kPaper);
        }
        CommandCaller call(environment_of(home, c.launch_client), at());
        if (c.saved_elsewhere) {
            ASSERT_TRUE(call.call("open_launch_engagement").ok) << c.name;  // the client's file is created
            fs::create_directories(home / "elsewhere");
            ASSERT_TRUE(
                call.call("save_audit_engagement", save_arguments("Acme-Ltd-2026-02-28", home / "elsewhere/e.json")).ok)
                << c.name;
        }
        call.recovery().page_stopped("stopped answering and was ended");
        const CommandAnswer answer = call.call("open_launch_engagement");
        ASSERT_TRUE(answer.ok) << c.name << ": " << answer.json;
        if (c.expected_path.empty()) {
            EXPECT_EQ(answer.json, "null") << c.name;
            continue;
        }
        EXPECT_EQ(member(answer.json, "path"), home / c.expected_path) << c.name;
        EXPECT_TRUE(member(answer.json, "recoveryNotice")
                        .starts_with("The window's page stopped answering and was ended; it was loaded again"))
            << c.name << ": " << member(answer.json, "recoveryNotice");
    }
}

// Where and when the page's engagement was last stored, as the recovery record holds it.
std::string last_stored(const PageRecovery& recovery) {
    const auto stored = recovery.last_stored();
    if (!stored) return "<nothing>";
    return stored->path.string() + " at " + platform::format_rfc3339(stored->at);
}

// Each command that opens or writes the engagement file leaves its place and the time the file
// was written: a save the time it saved, an open the file's own time, not the time of the open.
TEST(PageRecoveryCommands, EachOpenAndSaveLeavesWhereAndWhenTheFileWasStored) {
    ScratchFolder home;
    CommandCaller call(environment_of(home, false), at());
    const std::string mine = home / "mine.json";
    ASSERT_TRUE(call.call("save_audit_engagement", save_arguments("eng-1", mine)).ok);
    EXPECT_EQ(last_stored(call.recovery()), mine + " at " + std::string(kAt));

    // Written half a minute before the window opens it.
    const std::string written = "2026-12-14T14:59:30.250000000Z";
    const platform::Timestamp written_at = platform::parse_rfc3339(written).value();
    const timespec times[2] = {{written_at.unix_seconds(), 0},
                               {written_at.unix_seconds(), static_cast<long>(written_at.nanos())}};
    ASSERT_EQ(::utimensat(AT_FDCWD, mine.c_str(), times, 0), 0);
    const std::string other = home / "other.json";
    ASSERT_TRUE(call.call("save_audit_engagement", save_arguments("eng-2", other)).ok);
    call.dialogs().choose(mine);
    ASSERT_TRUE(call.call("open_audit_engagement").ok);
    EXPECT_EQ(last_stored(call.recovery()), mine + " at " + platform::format_rfc3339(written_at));
    EXPECT_NE(call.recovery().what_was_lost().find("'" + mine + "' as last stored at 2026-12-14T14:59:30Z"),
              std::string::npos)
        << call.recovery().what_was_lost();

    // An open or a save that fails leaves the record as it was.
    call.dialogs().choose(home / "none.json");
    EXPECT_FALSE(call.call("open_audit_engagement").ok);
    EXPECT_FALSE(call.call("save_audit_engagement", save_arguments("eng-1", home / "no/such/folder.json")).ok);
    EXPECT_EQ(last_stored(call.recovery()), mine + " at " + platform::format_rfc3339(written_at));
}

TEST(PageRecovery, SaysWhatWasLostAsFarAsTheProgramKnows) {
    PageRecovery recovery;
    EXPECT_EQ(recovery.what_was_lost(),
              "No engagement had been stored from this window: an engagement held only in it is lost.");
    EXPECT_FALSE(recovery.take_reload()) << "nothing stopped";
    recovery.engagement_stored("/w/e.json", at());
    EXPECT_EQ(recovery.what_was_lost(),
              "The engagement is kept in '/w/e.json' as last stored at " + std::string(kAt) +
                  "; whatever the page held beyond it (entries not yet saved, a preview not yet finalised) is lost.");
}

}  // namespace
}  // namespace quarrow::commands
