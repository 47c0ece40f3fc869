// Saving, opening and the launch's opening of the engagement file, through the dispatcher, with
// HOME and the launch variables in the caller's environment and the dialogs scripted.
#include "commands/engagement_document_commands.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <system_error>
#include <vector>

#include "platform/json/json_text.h"
#include "project/engagement.h"
#include "project/engagement_file.h"
#include "store/store_test_support.h"
#include "support/command_calls.h"
#include "support/project_samples.h"

namespace quarrow::commands {
namespace {

namespace fs = std::filesystem;
using platform::JsonValue;
using quarrow::testing::CommandAnswer;
using quarrow::testing::CommandCaller;
using quarrow::testing::error_code_of;
using quarrow::testing::json_text;
using store::testing::read_bytes;
using store::testing::ScratchFolder;
using store::testing::write_bytes;

// The paper gives an overall amount but no performance amount. The tests whose launch creates an
// engagement from a paper build their own text instead. This one serves where the paper must be
// recognised, refused as a target, or left as it was.
const std::string kPaper = R"({"clientName":"Acme Ltd","yearEnd":"2026-02-28","materiality":{"overall":100000}})";
// Where the launch client Acme Ltd, year end 2026-02-28, keeps its files under HOME.
const std::string kClientFolder = "Documents/Zelvik/engagements/Acme-Ltd-2026-02-28";

// A failure here is recorded without stopping the test, since a function that returns a value
// cannot use ASSERT; the caller then gets an empty engagement. Several tests rely on two calls
// with the same id giving equal engagements with the same stored bytes, because bytes_of makes its
// engagement afresh each time it is asked.
records::Engagement engagement_of(std::string_view id) {
    auto made = project::create_engagement(id, records::test::sample_details());
    EXPECT_TRUE(made.has_value());
    return made.value_or(records::Engagement{});
}

// This compact text serves twice: as the engagement inside a command's arguments, and, written
// straight to disk, as a second stored form of the same version in the test of refused saves.
std::string stored_text(const records::Engagement& engagement) {
    std::string out;
    records::write_json_compact(engagement, out);
    return out;
}

// The engagement's file as the store writes it.
std::string stored_file(const records::Engagement& engagement) {
    // The save goes to a scratch folder of its own, apart from the HOME of the fixture, so files()
    // never lists it and no backup appears beside the file under test. An unreadable result
    // becomes an empty string, which then fails the byte comparisons made with it.
    ScratchFolder folder;
    EXPECT_TRUE(project::save_engagement_document(folder / "e.json", engagement));
    return read_bytes(folder / "e.json").value_or("");
}

// A text that is not JSON is recorded as a failure and printed, and the caller goes on with a
// default value. The lookups after it may then fail as well, so the first message is the one to
// read.
JsonValue parsed(const std::string& text) {
    auto value = platform::parse_json(text);
    EXPECT_TRUE(value.has_value()) << text;
    return value.value_or(JsonValue());
}

// An absent member and a null one give different texts, so a test that expects "~" also proves
// that the reply writes the member. Numbers, arrays and objects all give "<other>", which is why
// tests that need an engagement or a revision read it from the record instead.
std::string text_or_tilde(const JsonValue* value) {
    if (value == nullptr) return "<absent>";
    if (value->is_null()) return "~";
    if (value->kind() == JsonValue::Kind::Bool) return value->as_bool() ? "true" : "false";
    return value->kind() == JsonValue::Kind::String ? value->as_string() : "<other>";
}

std::string folder_text(const std::optional<fs::path>& folder) { return folder ? folder->string() : "<none>"; }

// A scratch HOME and a caller whose environment holds it, and the launch variables when asked.
class EngagementDocumentTest : public ::testing::Test {
protected:
    // Each call builds a new caller in place of the last, with its own dialog script and its own
    // list of requests. A reference returned earlier is dead after the next call, so finish with
    // one caller before asking for another. The files under HOME stay, which is how a test plays a
    // second launch or a later save over the results of the first.
    CommandCaller& caller(bool launch, bool with_home = true) {
        VariableMap environment;
        if (with_home) environment.emplace("HOME", home_.path());
        if (launch) {
            // The spaces around the name are deliberate. The launch folder the tests expect is
            // "Acme-Ltd-2026-02-28", so the name must be trimmed before its inner space becomes a
            // hyphen and the year end is added.
            environment.emplace("ZELVIK_ENGAGEMENT_CLIENT", " Acme Ltd ");
            environment.emplace("ZELVIK_ENGAGEMENT_YEAR_END", "2026-02-28");
        }
        caller_.emplace(std::move(environment));
        return *caller_;
    }
    // The result is a full path as text, the form in which the commands take and return paths.
    // Expected values in the case tables stay relative to HOME, because the scratch folder differs
    // from run to run.
    std::string at(std::string_view relative) const { return home_ / relative; }
    // The bytes go to disk without passing through the store, so no backup is made and nothing is
    // checked. That lets a test lay down damaged files, papers and backups exactly as it needs
    // them.
    void put(std::string_view relative, const std::string& bytes) {
        fs::create_directories(fs::path(at(relative)).parent_path());
        write_bytes(at(relative), bytes);
    }
    // Every file under HOME, by its path from HOME, with its bytes.
    std::map<std::string, std::string> files() const {
        std::map<std::string, std::string> out;
        for (const auto& entry : fs::recursive_directory_iterator(home_.path())) {
            // The link test comes first because is_regular_file follows a link and would list its
            // target a second time. Folders are left out too, so a folder made by the test or by a
            // command does not upset a comparison of two snapshots; only files and their bytes
            // count.
            if (entry.is_symlink() || !entry.is_regular_file()) continue;
            out[fs::relative(entry.path(), home_.path()).string()] = read_bytes(entry.path().string()).value_or("?");
        }
        return out;
    }

    // Members are destroyed in reverse order, so the caller goes before the folder its environment
    // points to. Keep the folder declared first.
    ScratchFolder home_;
    // The caller is optional because its environment differs from test to test and is settled only
    // when caller() is asked for one.
    std::optional<CommandCaller> caller_;
};

// Save ----------------------------------------------------------------------------------------------

std::string save_arguments(const records::Engagement& engagement, std::optional<std::string> current_path,
                           std::string_view suggested = "audit-engagement.json") {
    // The closing brace must stay the last character: the test of refused saves inserts one more
    // member just before it. A missing path is written as null rather than left out, which is how
    // a save with no current file is told to the command.
    std::string out = "{\"engagement\":" + stored_text(engagement);
    out += ",\"currentPath\":" + (current_path ? json_text(*current_path) : std::string("null"));
    return out + ",\"suggestedName\":" + json_text(suggested) + "}";
}

// The value none leaves the dialog unscripted, and the cases that use it expect no dialog at all.
// The value remote stands for a choice that is not a local file.
enum class Answer { none, cancel, choose, remote };

// What a file holds before the call: the shared paper, this engagement stored earlier, or another.
enum class Holds { paper, same_engagement, other_engagement };

// The cases fill these fields by position, so a new field belongs at the end or every case must be
// changed. Paths are relative to HOME and are turned into full ones with at() when the test runs.
struct SaveCase {
    const char* name;
    bool launch;
    const char* current_path;  // from HOME; nullptr for null
    Answer answer;
    const char* chosen;  // from HOME, for Answer::choose
    std::vector<std::pair<std::string, Holds>> existing;
    // "saved <path from HOME>", "null" or "error <code>"
    std::string expected;
    // The count is checked for refusals and cancelled saves as well as for completed ones. It
    // separates a save that went straight to its target from one that asked first and happened to
    // end at the same file.
    std::size_t dialogs;
};
// The test library finds this function by argument lookup when it prints a parameter, so a failure
// shows the name of the case instead of a dump of the bytes of the struct.
void PrintTo(const SaveCase& c, std::ostream* os) { *os << c.name; }

// The engagement is made once, on first use, and shared by the arguments of a save and by the
// comparison with what is read back. A test that needs a later revision takes a copy and raises
// that.
const records::Engagement& saved_engagement() {
    static const records::Engagement e = engagement_of("eng-1");
    return e;
}

// The engagement under "eng-1" is equal to saved_engagement(), so a file holding it counts as this
// engagement's own, while "eng-other" differs in its id alone.
std::string bytes_of(Holds holds) {
    switch (holds) {
        case Holds::paper:
            return kPaper;
        case Holds::same_engagement:
            return stored_file(engagement_of("eng-1"));
        case Holds::other_engagement:
            return stored_file(engagement_of("eng-other"));
    }
    return {};
}

class SaveTargets : public EngagementDocumentTest, public ::testing::WithParamInterface<SaveCase> {};

TEST_P(SaveTargets, WritesWhereTheTargetRulesSayAndNothingElse) {
    const SaveCase& c = GetParam();
    for (const auto& [path, holds] : c.existing) put(path, bytes_of(holds));
    // The snapshot is taken after the files of the case are in place and before the command runs,
    // so a difference found later is the work of the command. The folders made further down do not
    // show in it.
    const auto before = files();
    CommandCaller& call = caller(c.launch);
    if (c.answer == Answer::cancel) call.dialogs().cancel();
    if (c.answer == Answer::remote) call.dialogs().choose_remote();
    if (c.answer == Answer::choose) {
        // The folder of the chosen file is made beforehand, as it would exist for a user who
        // picked a name inside it. The same is done for the current path below.
        fs::create_directories(fs::path(at(c.chosen)).parent_path());
        call.dialogs().choose(at(c.chosen));
    }
    // Without a current path this stays empty and reaches the command as null. The target then
    // comes from the launch folder or, failing that, from the dialog.
    std::optional<std::string> current;
    if (c.current_path != nullptr) {
        current = at(c.current_path);
        fs::create_directories(fs::path(*current).parent_path());
    }
    const CommandAnswer answer = call.call("save_audit_engagement", save_arguments(saved_engagement(), current));

    // The number of dialogs is checked before the outcome is looked at, so a needless question
    // fails the case even if the right file was written.
    EXPECT_EQ(call.dialogs().requests().size(), c.dialogs);
    if (c.expected.starts_with("saved ")) {
        ASSERT_TRUE(answer.ok) << answer.json;
        // The word "saved" and its space take six characters, so "saved work/mine.json" leaves
        // "work/mine.json", which at() makes into a full path.
        const std::string target = at(c.expected.substr(6));
        const JsonValue reply = parsed(answer.json);
        EXPECT_EQ(text_or_tilde(reply.find("path")), target);
        // The file is read back through the store and compared as a record, so the check covers
        // what was stored rather than what the reply claims, and does not depend on the layout of
        // the text.
        auto reread = project::read_engagement_document(target);
        ASSERT_TRUE(reread) << reread.error();
        EXPECT_EQ(*reread, saved_engagement());
        // Every file but the target and its backup is as it was.
        auto after = files();
        // The target and its backup are taken out of both snapshots, since a save may change them.
        // The rest must match. When the current path is work/engagement.json holding a paper, for
        // example, the target is work/audit-engagement.json, so the paper stays in the comparison
        // and must still have its bytes.
        after.erase(c.expected.substr(6));
        after.erase(c.expected.substr(6) + ".bak");
        auto kept = before;
        kept.erase(c.expected.substr(6));
        kept.erase(c.expected.substr(6) + ".bak");
        EXPECT_EQ(after, kept);
        return;
    }
    // A cancelled dialog is a successful call that answers null, not an error, so the two outcomes
    // are told apart before any code is read.
    if (c.expected == "null") {
        EXPECT_TRUE(answer.ok);
        EXPECT_EQ(answer.json, "null");
    } else {
        EXPECT_FALSE(answer.ok);
        EXPECT_EQ("error " + error_code_of(answer), c.expected) << answer.json;
    }
    // This is reached only by cancelled and refused saves. Here the target is not left out of the
    // comparison, so even a fresh backup or a file left half written would fail the case.
    EXPECT_EQ(files(), before);
}

// The function at the end turns the name of each case into part of the test's name, so names must
// be unique and made of letters and digits. The order of precedence shows in the first cases: a
// current path wins over the launch folder, the launch folder over the dialog. The dialog still
// comes up when the launch folder holds something a save could cost, and only its answer then
// decides the target.
INSTANTIATE_TEST_SUITE_P(
    EngagementDocument, SaveTargets,
    ::testing::Values(
        SaveCase{"CurrentPath", false, "work/mine.json", Answer::none, nullptr, {}, "saved work/mine.json", 0},
        SaveCase{"CurrentPathOverLaunchFolder",
                 true,
                 "work/mine.json",
                 Answer::none,
                 nullptr,
                 {},
                 "saved work/mine.json",
                 0},
        SaveCase{"CurrentPathNamedAsThePaper",
                 false,
                 "work/engagement.json",
                 Answer::none,
                 nullptr,
                 {{"work/engagement.json", Holds::paper}},
                 "saved work/audit-engagement.json",
                 0},
        // Letter case counts: the name is kept, and the guard refuses only an actual paper.
        SaveCase{
            "OtherCaseKept", false, "work/Engagement.json", Answer::none, nullptr, {}, "saved work/Engagement.json", 0},
        SaveCase{"PaperRefused",
                 false,
                 "work/Engagement.json",
                 Answer::none,
                 nullptr,
                 {{"work/Engagement.json", Holds::paper}},
                 "error AUDIT_ENGAGEMENT_SHARED_CLIENT_FILE",
                 0},
        SaveCase{"LaunchFolder",
                 true,
                 nullptr,
                 Answer::none,
                 nullptr,
                 {},
                 "saved " + kClientFolder + "/audit-engagement.json",
                 0},
        SaveCase{"LaunchFolderSameEngagement",
                 true,
                 nullptr,
                 Answer::none,
                 nullptr,
                 {{kClientFolder + "/audit-engagement.json", Holds::same_engagement}},
                 "saved " + kClientFolder + "/audit-engagement.json",
                 0},
        SaveCase{"LaunchFolderPaperRefused",
                 true,
                 nullptr,
                 Answer::none,
                 nullptr,
                 {{kClientFolder + "/audit-engagement.json", Holds::paper}},
                 "error AUDIT_ENGAGEMENT_SHARED_CLIENT_FILE",
                 0},
        // Another engagement in the launch folder is never replaced unasked.
        SaveCase{"LaunchFolderOtherEngagementCancelled",
                 true,
                 nullptr,
                 Answer::cancel,
                 nullptr,
                 {{kClientFolder + "/audit-engagement.json", Holds::other_engagement}},
                 "null",
                 1},
        SaveCase{"LaunchFolderOtherEngagementElsewhere",
                 true,
                 nullptr,
                 Answer::choose,
                 "elsewhere/mine.json",
                 {{kClientFolder + "/audit-engagement.json", Holds::other_engagement}},
                 "saved elsewhere/mine.json",
                 1},
        // A backup in the launch folder is never lost to a save: not while no file stands beside it
        // (whatever it holds, the file written would replace it at the next save), nor when it
        // holds another engagement. The store's rotation of one engagement's versions stays.
        SaveCase{"LaunchFolderBackupWithoutItsFileCancelled",
                 true,
                 nullptr,
                 Answer::cancel,
                 nullptr,
                 {{kClientFolder + "/audit-engagement.json.bak", Holds::same_engagement}},
                 "null",
                 1},
        SaveCase{"LaunchFolderBackupWithoutItsFileElsewhere",
                 true,
                 nullptr,
                 Answer::choose,
                 "elsewhere/mine.json",
                 {{kClientFolder + "/audit-engagement.json.bak", Holds::other_engagement}},
                 "saved elsewhere/mine.json",
                 1},
        SaveCase{"LaunchFolderBackupOfAnotherEngagementCancelled",
                 true,
                 nullptr,
                 Answer::cancel,
                 nullptr,
                 {{kClientFolder + "/audit-engagement.json", Holds::same_engagement},
                  {kClientFolder + "/audit-engagement.json.bak", Holds::other_engagement}},
                 "null",
                 1},
        SaveCase{"LaunchFolderBackupOfThisEngagementRotates",
                 true,
                 nullptr,
                 Answer::none,
                 nullptr,
                 {{kClientFolder + "/audit-engagement.json", Holds::same_engagement},
                  {kClientFolder + "/audit-engagement.json.bak", Holds::same_engagement}},
                 "saved " + kClientFolder + "/audit-engagement.json",
                 0},
        SaveCase{"DialogCancelled", false, nullptr, Answer::cancel, nullptr, {}, "null", 1},
        SaveCase{"DialogChoice", false, nullptr, Answer::choose, "picked/mine.json", {}, "saved picked/mine.json", 1},
        SaveCase{"DialogChoiceNamedAsThePaper",
                 false,
                 nullptr,
                 Answer::choose,
                 "picked/engagement.json",
                 {},
                 "saved picked/audit-engagement.json",
                 1},
        // The ledger file beside an engagement is named "<stem>.ledger.json": no new engagement takes
        // such a name, in any letter case. An engagement the page opened under one is saved there.
        SaveCase{"DialogChoiceNamedAsALedgerFile",
                 false,
                 nullptr,
                 Answer::choose,
                 "picked/acme.ledger.json",
                 {},
                 "error AUDIT_ENGAGEMENT_LEDGER_FILE_NAME",
                 1},
        SaveCase{"DialogChoiceNamedAsALedgerFileInCapitals",
                 false,
                 nullptr,
                 Answer::choose,
                 "picked/acme.Ledger.JSON",
                 {{"picked/acme.Ledger.JSON", Holds::same_engagement}},
                 "error AUDIT_ENGAGEMENT_LEDGER_FILE_NAME",
                 1},
        SaveCase{"CurrentPathNamedAsALedgerFileWithNothingThere",
                 false,
                 "work/acme.ledger.json",
                 Answer::none,
                 nullptr,
                 {},
                 "error AUDIT_ENGAGEMENT_LEDGER_FILE_NAME",
                 0},
        SaveCase{"CurrentPathNamedAsALedgerFileHoldingTheEngagement",
                 false,
                 "work/acme.ledger.json",
                 Answer::none,
                 nullptr,
                 {{"work/acme.ledger.json", Holds::same_engagement}},
                 "saved work/acme.ledger.json",
                 0},
        // Only this engagement's own file there keeps the name open to it: another engagement, or
        // the ledger of the engagement beside it that has since taken the name, keeps it.
        SaveCase{"CurrentPathNamedAsALedgerFileHoldingAnotherEngagement",
                 false,
                 "work/acme.ledger.json",
                 Answer::none,
                 nullptr,
                 {{"work/acme.ledger.json", Holds::other_engagement}},
                 "error AUDIT_ENGAGEMENT_LEDGER_FILE_NAME",
                 0},
        SaveCase{"DialogChoiceNotLocal",
                 false,
                 nullptr,
                 Answer::remote,
                 nullptr,
                 {},
                 "error AUDIT_ENGAGEMENT_SAVE_PATH_INVALID",
                 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(EngagementDocumentTest, SaveDialogOpensInTheClientFolderWithTheSuggestedName) {
    // The launch variables are off in all the cases of the table. With them on, and nothing in the
    // client folder, the save would go there without a dialog, and there would be no request to
    // examine.
    struct DialogCase {
        bool launch;
        bool with_home;
        std::string suggested;
        std::optional<std::string> start_folder;
        std::string default_name;
    };
    // The first name loses its outer spaces and its colon but keeps the space inside and its
    // ending. A blank name falls back to the usual file name. The name "x" gains ".json". Without
    // HOME there is no folder to start in, yet the dialog is still shown.
    const DialogCase cases[] = {
        {false, true, " Q1: review.json ", at("Documents/Zelvik/engagements"), "Q1 review.json"},
        {false, true, "  ", at("Documents/Zelvik/engagements"), "audit-engagement.json"},
        {false, false, "x", std::nullopt, "x.json"},
    };
    for (const DialogCase& c : cases) {
        CommandCaller& call = caller(c.launch, c.with_home);
        // Cancelling ends the call without writing, so the cases leave nothing behind for one
        // another and can share one HOME.
        call.dialogs().cancel();
        EXPECT_EQ(
            call.call("save_audit_engagement", save_arguments(saved_engagement(), std::nullopt, c.suggested)).json,
            "null");
        const auto requests = call.dialogs().requests();
        // This has to stop the test, because the next line reads the first request and there would
        // be none to read. The same holds for the filters below.
        ASSERT_EQ(requests.size(), 1u);
        const FileDialogRequest& r = requests[0];
        EXPECT_EQ(r.kind, FileDialogRequest::Kind::save);
        EXPECT_EQ(r.title, "Save Quarrow engagement");
        ASSERT_EQ(r.filters.size(), 1u);
        EXPECT_EQ(r.filters[0].name, "Quarrow engagement");
        EXPECT_EQ(folder_text(r.start_folder), c.start_folder.value_or("<none>"));
        EXPECT_EQ(r.default_name, c.default_name);
    }
    // Another engagement in the launch folder: the dialog opens there.
    put(kClientFolder + "/audit-engagement.json", bytes_of(Holds::other_engagement));
    // With the launch variables set, the start folder is the client's own folder and no longer the
    // folder above it that holds all the engagements.
    CommandCaller& call = caller(true);
    call.dialogs().cancel();
    EXPECT_EQ(call.call("save_audit_engagement", save_arguments(saved_engagement(), std::nullopt)).json, "null");
    ASSERT_EQ(call.dialogs().requests().size(), 1u);
    EXPECT_EQ(folder_text(call.dialogs().requests()[0].start_folder), at(kClientFolder));
}

TEST_F(EngagementDocumentTest, SaveReportsTheBackupOfThePriorFile) {
    // The prior file holds the very engagement that is saved over it. An unchanged record still
    // rotates: the old bytes become the backup, and the reply reports that backup.
    const std::string prior = bytes_of(Holds::same_engagement);
    put("work/mine.json", prior);
    const CommandAnswer answer =
        caller(false).call("save_audit_engagement", save_arguments(saved_engagement(), at("work/mine.json")));
    ASSERT_TRUE(answer.ok) << answer.json;
    // The whole reply is compared as text, which fixes the order of its members and shows that a
    // step which did not happen is written as null.
    EXPECT_EQ(answer.json,
              "{\"path\":" + json_text(at("work/mine.json")) +
                  ",\"priorValidBackupWritten\":true,\"corruptActivePreservedAs\":null,\"backupPreservedAs\":null,"
                  "\"notConfirmedOnDisk\":null,\"activePreservedAs\":null}");
    EXPECT_EQ(read_bytes(at("work/mine.json.bak")), prior);
}

// A backup that is not this engagement's own prior version is kept aside whole before any save
// writes, wherever the target came from; the store's rotation of one engagement's versions stays.
enum class Stored { none, this_engagement, other_engagement, damaged, this_engagement_cut_short };

// The value none yields an empty string, which put() would write as an empty file, so a caller
// must test for none first and write nothing. The test below does this for the active file; its
// cases give a backup each time.
std::string bytes_of(Stored stored) {
    switch (stored) {
        case Stored::none:
            return {};
        case Stored::this_engagement:
            return bytes_of(Holds::same_engagement);
        case Stored::other_engagement:
            return bytes_of(Holds::other_engagement);
        case Stored::damaged:
            return "{\"schemaVersion\":4,";  // a previous engagement cut short
        case Stored::this_engagement_cut_short: {
            // Its id still stands in what is left of it.
            const std::string whole = bytes_of(Holds::same_engagement);
            // Dropping the last 40 bytes leaves a text that no longer parses while its beginning
            // is whole. The stored file has to be longer than that: on a shorter one the unsigned
            // subtraction would wrap round and substr would return the file uncut.
            return whole.substr(0, whole.size() - 40);
        }
    }
    return {};
}

// The two routes to the same target are the dialog and the current path; the rule about the backup
// must hold on both. The kept name is a bare file name, as the reply gives it, and the file is
// looked for beside the active one.
struct BackupCase {
    const char* name;
    bool through_launch_dialog;  // the launch file, taken as the dialog's default; else the current path
    Stored active;
    Stored backup;
    bool kept_name_taken;  // a file already holds the first name a kept backup would take
    const char* kept_as;   // the name it is kept under; nullptr: not kept, the rotation replaces it
};
void PrintTo(const BackupCase& c, std::ostream* os) { *os << c.name; }

class SavedBackups : public EngagementDocumentTest, public ::testing::WithParamInterface<BackupCase> {};

TEST_P(SavedBackups, KeepsABackupThatIsNotThisEngagementsAside) {
    const BackupCase& c = GetParam();
    const std::string folder = c.through_launch_dialog ? kClientFolder : std::string("work");
    const std::string active = at(folder + "/audit-engagement.json");
    // A case without an active file must have none at all, not an empty one, since a lone backup
    // is what it examines.
    if (c.active != Stored::none) put(folder + "/audit-engagement.json", bytes_of(c.active));
    put(folder + "/audit-engagement.json.bak", bytes_of(c.backup));
    // The text "earlier" matches no other file here, so the last checks can tell that the file
    // kept before was left alone and that the new one took another name.
    if (c.kept_name_taken) put(folder + "/audit-engagement.json.bak.kept", "earlier");

    CommandCaller& call = caller(c.through_launch_dialog);
    std::optional<std::string> current = active;
    if (c.through_launch_dialog) {
        // The dialog opens in the launch folder; its default name is the launch file's.
        call.dialogs().choose(active);
        // The current path is cleared so that the command has to find the target itself. The
        // launch folder already holds something it must not lose, so it asks, and the scripted
        // answer is the same file again.
        current.reset();
    }
    const CommandAnswer answer = call.call("save_audit_engagement", save_arguments(saved_engagement(), current));
    ASSERT_TRUE(answer.ok) << answer.json;
    EXPECT_EQ(call.dialogs().requests().size(), c.through_launch_dialog ? 1u : 0u);
    const JsonValue reply = parsed(answer.json);
    EXPECT_EQ(text_or_tilde(reply.find("path")), active);
    // The backup is reported as written only where a file stood at the target before. In these
    // cases such a file holds a valid version of this engagement, so it is fit to become the
    // backup.
    EXPECT_EQ(text_or_tilde(reply.find("priorValidBackupWritten")), c.active == Stored::none ? "false" : "true");
    EXPECT_EQ(text_or_tilde(reply.find("backupPreservedAs")), c.kept_as ? c.kept_as : "~");
    EXPECT_EQ(project::read_engagement_document(active).value_or(records::Engagement{}), saved_engagement());
    if (c.kept_as != nullptr) {
        // The kept file is compared byte for byte, because a damaged backup cannot be read as a
        // record and its remains are what must survive.
        EXPECT_EQ(read_bytes(at(folder + "/" + c.kept_as)), bytes_of(c.backup));
    }
    if (c.kept_name_taken) {
        EXPECT_EQ(read_bytes(at(folder + "/audit-engagement.json.bak.kept")), "earlier");
    }
    // The backup now holds the prior file, or nothing when there was none.
    if (c.active == Stored::none) {
        // With no prior file there is nothing to rotate. The old backup has moved to its kept
        // name, so the place beside the new file is empty until the next save.
        EXPECT_FALSE(fs::exists(active + ".bak"));
    } else {
        // Setting the old backup aside must not suppress the rotation: the prior active file still
        // takes the freed name, with its bytes unchanged.
        EXPECT_EQ(read_bytes(active + ".bak"), bytes_of(c.active));
    }
}

// The cases vary what the backup holds and how the target is reached. Only a readable backup of
// the same engagement, standing beside its file, is replaced by the rotation. When
// "audit-engagement.json.bak.kept" is taken already, the next name tried ends in ".kept.1", so
// keeping one backup never costs another.
INSTANTIATE_TEST_SUITE_P(EngagementDocument, SavedBackups,
                         ::testing::Values(
                             // The file holds this engagement, the backup another: the dialog's default answer is the
                             // same file, and the other engagement would have been rotated away.
                             BackupCase{"AnotherEngagementsBackupThroughTheDialog", true, Stored::this_engagement,
                                        Stored::other_engagement, false, "audit-engagement.json.bak.kept"},
                             BackupCase{"AnotherEngagementsBackupAtTheCurrentPath", false, Stored::this_engagement,
                                        Stored::other_engagement, false, "audit-engagement.json.bak.kept"},
                             BackupCase{"ADamagedBackupBesideItsFile", false, Stored::this_engagement, Stored::damaged,
                                        false, "audit-engagement.json.bak.kept"},
                             BackupCase{"ThisEngagementsBackupCutShort", false, Stored::this_engagement,
                                        Stored::this_engagement_cut_short, false, "audit-engagement.json.bak.kept"},
                             // Alone, even this engagement's backup would be replaced by the file written now.
                             BackupCase{"ALoneBackupOfThisEngagement", false, Stored::none, Stored::this_engagement,
                                        false, "audit-engagement.json.bak.kept"},
                             BackupCase{"AKeptBackupNeverReplacesAnother", false, Stored::this_engagement,
                                        Stored::other_engagement, true, "audit-engagement.json.bak.kept.1"},
                             // The ordinary rotation of one engagement's versions.
                             BackupCase{"ThisEngagementsBackupRotates", false, Stored::this_engagement,
                                        Stored::this_engagement, false, nullptr}),
                         [](const auto& info) { return std::string(info.param.name); });

// A damaged lone backup, which the launch rightly refuses to restore: the user's new engagement is
// saved to the default name, and neither that save nor the next, which rotates, costs the backup.
TEST_F(EngagementDocumentTest, ADamagedLoneBackupSurvivesTheNewEngagementsSaves) {
    const std::string active = at(kClientFolder + "/audit-engagement.json");
    put(kClientFolder + "/audit-engagement.json.bak", bytes_of(Stored::damaged));
    // The refused launch comes first to show the state a user would be in: there is no active
    // file, and a backup that cannot be restored still lies in the folder.
    EXPECT_EQ(error_code_of(caller(true).call("open_launch_engagement")), "AUDIT_ENGAGEMENT_BACKUP_INVALID");

    // This reference lasts only until caller() is called again for the second save, so what is
    // needed from the first reply is checked before then.
    CommandCaller& first = caller(true);
    first.dialogs().choose(active);
    const CommandAnswer saved = first.call("save_audit_engagement", save_arguments(saved_engagement(), std::nullopt));
    ASSERT_TRUE(saved.ok) << saved.json;
    EXPECT_EQ(text_or_tilde(parsed(saved.json).find("backupPreservedAs")), "audit-engagement.json.bak.kept");

    records::Engagement next = saved_engagement();
    // The second save needs a version that differs from the first. The copy goes from revision 1
    // to 2, which lets the last checks tell the active file from its backup.
    ASSERT_TRUE(project::raise_engagement_revision(next));
    const CommandAnswer again = caller(true).call("save_audit_engagement", save_arguments(next, active));
    ASSERT_TRUE(again.ok) << again.json;
    EXPECT_EQ(again.json, "{\"path\":" + json_text(active) +
                              ",\"priorValidBackupWritten\":true,\"corruptActivePreservedAs\":null,"
                              "\"backupPreservedAs\":null,\"notConfirmedOnDisk\":null,\"activePreservedAs\":null}");
    // After two saves the folder holds three generations: the damaged text under the kept name,
    // the first version as the backup, and the second as the active file. Had the damaged backup
    // not been moved in the first save, the rotation in the second would have overwritten it.
    EXPECT_EQ(read_bytes(active + ".bak.kept"), bytes_of(Stored::damaged));
    EXPECT_EQ(project::read_engagement_document(active + ".bak").value_or(records::Engagement{}), saved_engagement());
    EXPECT_EQ(project::read_engagement_document(active).value_or(records::Engagement{}), next);
}

// Open -----------------------------------------------------------------------------------------------

TEST_F(EngagementDocumentTest, OpenAnswersTheDialogAndTheStore) {
    // One valid engagement and one shared paper lie side by side, so the cases differ only in what
    // the dialog answers.
    const records::Engagement first = engagement_of("eng-1");
    put("work/mine.json", stored_file(first));
    put("work/engagement.json", kPaper);
    struct OpenCase {
        const char* name;
        Answer answer;
        const char* chosen;
        std::string expected;  // the reply's digest, or "error <code>"
    };
    // The digest joins the engagement's id, the recovery notice, the recovered flag and the name
    // of the preserved file. An ordinary open thus reads "eng-1 ~ false ~": no notice, nothing
    // restored and no damaged file put aside.
    const OpenCase cases[] = {
        {"cancelled", Answer::cancel, nullptr, "null"},
        {"not_local", Answer::remote, nullptr, "error AUDIT_ENGAGEMENT_OPEN_PATH_INVALID"},
        {"paper", Answer::choose, "work/engagement.json", "error AUDIT_ENGAGEMENT_SHARED_CLIENT_FILE"},
        {"missing", Answer::choose, "work/none.json", "error AUDIT_ENGAGEMENT_FILE_NOT_FOUND"},
        {"engagement", Answer::choose, "work/mine.json", "eng-1 ~ false ~"},
    };
    for (const OpenCase& c : cases) {
        // Each case gets a new caller, so the count of one request below belongs to that case
        // alone.
        CommandCaller& call = caller(false);
        if (c.answer == Answer::cancel) call.dialogs().cancel();
        if (c.answer == Answer::remote) call.dialogs().choose_remote();
        if (c.answer == Answer::choose) call.dialogs().choose(at(c.chosen));
        const CommandAnswer answer = call.call("open_audit_engagement");
        const auto requests = call.dialogs().requests();
        // Opening asks exactly once whatever the answer turns out to be; a refused choice does not
        // bring the dialog up again.
        ASSERT_EQ(requests.size(), 1u) << c.name;
        EXPECT_EQ(requests[0].kind, FileDialogRequest::Kind::open);
        EXPECT_EQ(requests[0].title, "Open Quarrow engagement");
        EXPECT_EQ(folder_text(requests[0].start_folder), at("Documents/Zelvik/engagements"));
        if (!answer.ok) {
            EXPECT_EQ("error " + error_code_of(answer), c.expected) << c.name;
            continue;
        }
        // A cancelled dialog must be caught before the reply is parsed for its members, because a
        // null reply has no path and no engagement to look up.
        if (answer.json == "null") {
            EXPECT_EQ("null", c.expected) << c.name;
            continue;
        }
        const JsonValue reply = parsed(answer.json);
        EXPECT_EQ(text_or_tilde(reply.find("path")), at(c.chosen));
        auto engagement = records::Engagement::from_json_value(*reply.find("engagement"));
        ASSERT_TRUE(engagement) << c.name;
        EXPECT_EQ(*engagement, first);
        EXPECT_EQ(engagement->engagement_id + " " + text_or_tilde(reply.find("recoveryNotice")) + " " +
                      text_or_tilde(reply.find("recoveredFromBackup")) + " " +
                      text_or_tilde(reply.find("corruptEvidenceFileName")),
                  c.expected)
            << c.name;
    }
    // The paper was offered to the open command and refused, and the refusal must leave its bytes
    // as they were.
    EXPECT_EQ(read_bytes(at("work/engagement.json")), kPaper);
}

TEST_F(EngagementDocumentTest, OpenRestoresADamagedFileFromItsBackup) {
    const records::Engagement first = engagement_of("eng-1");
    fs::create_directories(at("work"));
    // Two saves through the store make a real pair: the second rotates the first version into the
    // backup. The active file is then overwritten with a cut text. What comes back is therefore
    // revision 1, and the edit that made revision 2 is lost with the damaged file.
    ASSERT_TRUE(project::save_engagement_document(at("work/mine.json"), first));
    records::Engagement second = first;
    ASSERT_TRUE(project::raise_engagement_revision(second));
    ASSERT_TRUE(project::save_engagement_document(at("work/mine.json"), second));
    write_bytes(at("work/mine.json"), "{\"schemaVersion\":4,");
    CommandCaller& call = caller(false);
    call.dialogs().choose(at("work/mine.json"));
    const CommandAnswer answer = call.call("open_audit_engagement");
    ASSERT_TRUE(answer.ok) << answer.json;
    const JsonValue reply = parsed(answer.json);
    EXPECT_EQ(*records::Engagement::from_json_value(*reply.find("engagement")), first);
    EXPECT_TRUE(reply.find("recoveredFromBackup")->as_bool());
    // The name of the preserved file is taken from the reply rather than predicted. It is then
    // used twice: the notice must quote it, and a file by that name must hold the damaged bytes
    // unchanged.
    const std::string corrupt = text_or_tilde(reply.find("corruptEvidenceFileName"));
    EXPECT_EQ(text_or_tilde(reply.find("recoveryNotice")),
              "The active project was damaged. Zelvik restored the last valid backup and preserved the damaged file "
              "as '" +
                  corrupt +
                  "'. The damaged file no longer says which engagement it held; the backup restored is Northwind Ltd "
                  "(engagement eng-1, revision 1).");
    EXPECT_EQ(read_bytes(at("work/" + corrupt)), "{\"schemaVersion\":4,");
}

// Once a file is renamed into place it is written, whatever the folder's flush after it gives: the
// save, and the open that restored from the backup, answer with that file, say it was not
// confirmed on disk, and tell the page's recovery record of it.
TEST_F(EngagementDocumentTest, AFolderFlushFailingAfterTheRenameAnswersWhatTheDiskHolds) {
    // The engagement is saved twice in the loop below, and this decides what can be restored
    // later. At the start the file holds the first version. The first pass makes the second
    // version active and the first its backup. The second pass saves the same version again, so
    // the backup then holds the second version too.
    const records::Engagement first = engagement_of("eng-1");
    records::Engagement second = first;
    ASSERT_TRUE(project::raise_engagement_revision(second));
    const std::string path = at("work/mine.json");
    fs::create_directories(at("work"));
    ASSERT_TRUE(project::save_engagement_document(path, first));
    CommandCaller& call = caller(false);
    for (const int flush : {1, 2}) {  // after the backup's rename, after the active file's
        SCOPED_TRACE(flush);
        // The fault lasts for one pass of the loop, and its count picks which flush of the folder
        // fails. The save must still succeed in both passes, because by then the rename has been
        // done.
        store::testing::InjectedFault fault(store::detail::FileStep::sync_folder, EIO, flush);
        const CommandAnswer answer = call.call("save_audit_engagement", save_arguments(second, path));
        ASSERT_TRUE(answer.ok) << answer.json;
        EXPECT_EQ(text_or_tilde(parsed(answer.json).find("notConfirmedOnDisk")), "Input/output error");
        EXPECT_EQ(project::read_engagement_document(path).value(), second);
        // The window's record of the last stored file has to follow what is on disk. If it were
        // skipped after a failed flush, recovery would go on working from an older file.
        ASSERT_TRUE(call.recovery().last_stored().has_value());
        EXPECT_EQ(call.recovery().last_stored()->path, fs::path(path));
    }

    write_bytes(path, "{\"schemaVersion\":4,");
    {
        // The fault covers only this block. The restore from the backup also ends with a rename
        // followed by a flush of the folder, and here that flush fails. The text of the failure
        // comes from the system's message for EIO.
        store::testing::InjectedFault fault(store::detail::FileStep::sync_folder, EIO);
        call.dialogs().choose(path);
        const CommandAnswer answer = call.call("open_audit_engagement");
        ASSERT_TRUE(answer.ok) << answer.json;
        const JsonValue reply = parsed(answer.json);
        // The second version is expected, not the first, because the repeated save in the loop has
        // already rotated it into the backup.
        EXPECT_EQ(*records::Engagement::from_json_value(*reply.find("engagement")), second);
        EXPECT_TRUE(reply.find("recoveredFromBackup")->as_bool());
        EXPECT_TRUE(text_or_tilde(reply.find("recoveryNotice")).starts_with("The active project was damaged."));
        EXPECT_EQ(text_or_tilde(reply.find("notConfirmedOnDisk")), "Input/output error");
    }
    // The restored file stands: opened again, nothing is restored a second time.
    call.dialogs().choose(path);
    // The fault is gone by now and the caller is the same one. An open that restored again would
    // mean that the failed flush had left the damaged file in place.
    const CommandAnswer again = call.call("open_audit_engagement");
    ASSERT_TRUE(again.ok) << again.json;
    EXPECT_FALSE(parsed(again.json).find("recoveredFromBackup")->as_bool());
    EXPECT_EQ(project::read_engagement_document(path).value(), second);
}

// A save to the file the window holds, telling the version it opened or last saved there: the file
// must still be that version, in whatever form it is stored; else the save is refused, naming the
// file and what it holds now, and nothing is written. A file that is gone loses nothing; a file
// that could not be looked at or read stops the save. A caller that tells no version saves as ever.
TEST_F(EngagementDocumentTest, ASaveToAFileThatHoldsAnotherVersionNowIsRefused) {
    // The three versions share one id. The opened one is revision 1, the later one is raised twice
    // to revision 3, and the edited one is raised once to revision 2. The save under test writes
    // the edited one, so a file at revision 3 stands for work saved elsewhere in the meantime.
    const records::Engagement opened = engagement_of("eng-1");
    records::Engagement later = opened;
    ASSERT_TRUE(project::raise_engagement_revision(later));
    ASSERT_TRUE(project::raise_engagement_revision(later));
    records::Engagement edited = opened;
    edited.details.preparer = "A. Edit";
    ASSERT_TRUE(project::raise_engagement_revision(edited));
    const std::string path = at("work/acme.json");
    // The compact values hold the same versions as their namesakes in a different text. They show
    // that the check looks at the version and not at the bytes of the file.
    enum class Stands { opened, later, other_engagement, opened_compact, later_compact, gone };
    struct Case {
        const char* name;
        Stands stands;
        bool tells_version;
        std::optional<store::detail::FileStep> fault;
        std::string code;  // "" when saved
        // This is a part of the message, looked for anywhere in the answer, so a case can fix the
        // words that matter to it. For a completed save it is empty and is not looked at.
        std::string says;
    };
    // The first case and the failed look start from the same file, as do the later revision and
    // the failed read, so in each pair only the fault explains the different outcome. A caller
    // that tells no version overwrites revision 3 with revision 2, which is the older behaviour
    // the command still has to offer.
    const std::vector<Case> cases{
        {"the version opened", Stands::opened, true, std::nullopt, "", ""},
        {"a later revision", Stands::later, true, std::nullopt, "AUDIT_ENGAGEMENT_CHANGED_SINCE_OPENED",
         "'acme.json' is no longer the version this window opened or last saved: it now holds revision 3 of this "
         "engagement, saved since"},
        {"another engagement", Stands::other_engagement, true, std::nullopt, "AUDIT_ENGAGEMENT_CHANGED_SINCE_OPENED",
         "it now holds another engagement (eng-2)"},
        {"the version opened, in another form", Stands::opened_compact, true, std::nullopt, "", ""},
        {"a later revision, in another form", Stands::later_compact, true, std::nullopt,
         "AUDIT_ENGAGEMENT_CHANGED_SINCE_OPENED", "it now holds revision 3 of this engagement"},
        {"no file", Stands::gone, true, std::nullopt, "", ""},
        {"a later revision, no version told", Stands::later, false, std::nullopt, "", ""},
        {"a look that fails", Stands::opened, true, store::detail::FileStep::look,
         "AUDIT_ENGAGEMENT_FILE_UNINSPECTABLE", "acme.json"},
        {"a read that fails", Stands::later, true, store::detail::FileStep::read_part,
         "AUDIT_ENGAGEMENT_FILE_UNREADABLE", "acme.json' could not be read"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The folder is emptied for each case, since a completed save leaves a file and perhaps a
        // backup that would change what the next case finds.
        fs::remove_all(at("work"));
        fs::create_directories(at("work"));
        switch (c.stands) {
            case Stands::opened:
                ASSERT_TRUE(project::save_engagement_document(path, opened));
                break;
            case Stands::later:
                ASSERT_TRUE(project::save_engagement_document(path, later));
                break;
            case Stands::other_engagement:
                ASSERT_TRUE(project::save_engagement_document(path, engagement_of("eng-2")));
                break;
            case Stands::opened_compact:
                // The text is written directly because a save through the store would give it the
                // store's own form, and the case would no longer differ from the first one.
                write_bytes(path, stored_text(opened));
                break;
            case Stands::later_compact:
                write_bytes(path, stored_text(later));
                break;
            case Stands::gone:
                break;
        }
        const auto before = files();
        // The fingerprint told is that of the version opened, not of the one being saved. It goes
        // in at size() - 1, the place of the closing brace, and so becomes the last member of the
        // arguments.
        std::string arguments = save_arguments(edited, path);
        if (c.tells_version)
            arguments.insert(arguments.size() - 1, ",\"openedFingerprint\":" + json_text(opened.fingerprint));
        // Each fault is held in an optional so that it can be ended by hand. It starts after the
        // first snapshot and is reset straight after the call; if it were still active, it could
        // strike the test's own reading of the files below.
        std::optional<store::testing::FailingLooks> failing_look;
        std::optional<store::testing::InjectedFault> failing_read;
        if (c.fault == store::detail::FileStep::look) failing_look.emplace(1, EIO, path);
        if (c.fault == store::detail::FileStep::read_part) failing_read.emplace(*c.fault, EIO);
        const CommandAnswer answer = caller(false).call("save_audit_engagement", arguments);
        failing_look.reset();
        failing_read.reset();
        if (c.code.empty()) {
            ASSERT_TRUE(answer.ok) << answer.json;
            // With the version told or without it, a completed save must leave the edited record
            // in the file, including where the file was gone before.
            EXPECT_EQ(project::read_engagement_document(path).value(), edited);
            continue;
        }
        EXPECT_EQ(error_code_of(answer), c.code) << answer.json;
        EXPECT_NE(answer.json.find(c.says), std::string::npos) << answer.json;
        // A refusal must come before anything is rotated or set aside, so the whole folder is
        // compared and not just the target.
        EXPECT_EQ(files(), before);
    }
}

TEST(EngagementOpenResultForm, WritesTheMembersInOrder) {
    const records::Engagement e = engagement_of("eng-1");
    std::string out;
    // The members are given by position, so this test also holds the order of the fields in the
    // result. The second result below omits the last one, which then takes its default and is
    // written as null like the other missing values.
    write_engagement_open_result({"/p/a.json", e, "notice", true, "a.corrupt-1.json", "Input/output error"}, out);
    EXPECT_EQ(out,
              "{\"path\":\"/p/a.json\",\"engagement\":" + stored_text(e) +
                  ",\"recoveryNotice\":\"notice\",\"recoveredFromBackup\":true,"
                  "\"corruptEvidenceFileName\":\"a.corrupt-1.json\",\"notConfirmedOnDisk\":\"Input/output error\"}");
    out.clear();
    write_engagement_open_result({"/p/a.json", e, std::nullopt, false, std::nullopt}, out);
    EXPECT_EQ(out, "{\"path\":\"/p/a.json\",\"engagement\":" + stored_text(e) +
                       ",\"recoveryNotice\":null,\"recoveredFromBackup\":false,\"corruptEvidenceFileName\":null,"
                       "\"notConfirmedOnDisk\":null}");
}

// Launch ----------------------------------------------------------------------------------------------

const std::string kCreationNotice =
    "Opened this client from the Zelvik folder. Import cleaned-gl.interchange.json next.";

// Each case takes away one thing the launch needs. The environments are written out in full
// because the helper of the fixture sets the client and the year end together and could not leave
// one of them out.
TEST_F(EngagementDocumentTest, LaunchWithoutAClientOrItsFilesAnswersNullAndCreatesNothing) {
    struct NullCase {
        const char* name;
        VariableMap environment;
    };
    const std::string home = home_.path();
    const NullCase cases[] = {
        {"no_documents_folder",
         {{"ZELVIK_ENGAGEMENT_CLIENT", "Acme Ltd"}, {"ZELVIK_ENGAGEMENT_YEAR_END", "2026-02-28"}}},
        {"no_year_end", {{"HOME", home}, {"ZELVIK_ENGAGEMENT_CLIENT", "Acme Ltd"}}},
        {"blank_year_end",
         {{"HOME", home}, {"ZELVIK_ENGAGEMENT_CLIENT", "Acme Ltd"}, {"ZELVIK_ENGAGEMENT_YEAR_END", " \t"}}},
        {"no_client_folder",
         {{"HOME", home}, {"ZELVIK_ENGAGEMENT_CLIENT", "Acme Ltd"}, {"ZELVIK_ENGAGEMENT_YEAR_END", "2026-02-28"}}},
    };
    for (const NullCase& c : cases) {
        // The caller is a local one, built directly from the environment of the case.
        CommandCaller call(c.environment);
        const CommandAnswer answer = call.call("open_launch_engagement");
        EXPECT_TRUE(answer.ok) << c.name;
        EXPECT_EQ(answer.json, "null") << c.name;
        // This asks whether HOME is wholly empty, folders included. A listing from files() would
        // miss a client folder created for a client that has none.
        EXPECT_TRUE(fs::is_empty(home)) << c.name;
    }
    // An empty client folder, or one holding a folder by the engagement file's name.
    fs::create_directories(at(kClientFolder + "/audit-engagement.json"));
    // A folder that bears the name of the engagement file is not taken for an engagement, and with
    // no paper beside it there is nothing to open or create.
    EXPECT_EQ(caller(true).call("open_launch_engagement").json, "null");
}

TEST_F(EngagementDocumentTest, LaunchCreatesTheFirstEngagementFromThePaperThenOpensIt) {
    // The values are untidy on purpose: names and date are padded with spaces, one amount is a
    // JSON number and the other a text with a currency letter and a separator, and the notes are a
    // member the engagement has no use for.
    const std::string paper = R"({"clientName":" Acme Ltd ","yearEnd":" 2026-02-28 ","materiality":{"overall":100000,)"
                              R"("performance":"R 75,000.00"},"preparer":{"initials":" JS "},"notes":[1,2]})";
    put(kClientFolder + "/engagement.json", paper);
    const CommandAnswer answer = caller(true).call("open_launch_engagement");
    ASSERT_TRUE(answer.ok) << answer.json;
    const JsonValue reply = parsed(answer.json);
    const std::string written = at(kClientFolder + "/audit-engagement.json");
    EXPECT_EQ(text_or_tilde(reply.find("path")), written);
    EXPECT_EQ(text_or_tilde(reply.find("recoveryNotice")), kCreationNotice);
    EXPECT_EQ(text_or_tilde(reply.find("recoveredFromBackup")), "false");
    EXPECT_EQ(text_or_tilde(reply.find("corruptEvidenceFileName")), "~");
    auto created = records::Engagement::from_json_value(*reply.find("engagement"));
    ASSERT_TRUE(created);
    // The id is the name of the client folder, so it joins the cleaned client name and the year
    // end. A new engagement starts at revision 1 with no accounts.
    EXPECT_EQ(created->engagement_id, "Acme-Ltd-2026-02-28");
    EXPECT_EQ(created->revision, 1u);
    EXPECT_TRUE(created->accounts.empty());
    const records::EngagementDetails& d = created->details;
    EXPECT_EQ(d.entity_name, "Acme Ltd");
    EXPECT_EQ(platform::format_iso_date(d.financial_year_end), "2026-02-28");
    // Amounts keep the decimals they were written with: 100000 stays whole, while "R 75,000.00"
    // loses its letter, space and comma but keeps both zeros.
    EXPECT_EQ(d.overall_materiality.to_string(), "100000");
    EXPECT_EQ(d.performance_materiality.to_string(), "75000.00");
    // The paper gives no reference of its own, so the standing one is used. The preparer comes
    // from the initials, as there is no full name, and the reviewer is left empty rather than
    // given a substitute.
    EXPECT_EQ(d.engagement_reference, "10.60");
    EXPECT_EQ(d.preparer, "JS");
    EXPECT_EQ(d.reviewer, std::nullopt);
    auto on_disk = project::read_engagement_document(written);
    ASSERT_TRUE(on_disk) << on_disk.error();
    // The reply and the file must agree, or the page would go on editing a record that differs
    // from the stored one.
    EXPECT_EQ(*on_disk, *created);
    EXPECT_EQ(read_bytes(at(kClientFolder + "/engagement.json")), paper);

    // The next launch opens the file the first one wrote.
    const CommandAnswer again = caller(true).call("open_launch_engagement");
    ASSERT_TRUE(again.ok) << again.json;
    const JsonValue reopened = parsed(again.json);
    EXPECT_EQ(text_or_tilde(reopened.find("path")), written);
    // The notice about creation belongs to the first launch alone. Its absence, with the same
    // engagement returned, shows that the second launch opened the file and did not create it
    // again.
    EXPECT_EQ(text_or_tilde(reopened.find("recoveryNotice")), "~");
    EXPECT_EQ(*records::Engagement::from_json_value(*reopened.find("engagement")), *created);
}

// A client folder holding only the engagement's backup: the launch restores it as the open command
// does, before the shared paper is considered, and the page's next save keeps it as the backup.
TEST_F(EngagementDocumentTest, LaunchRestoresABackupWithoutItsFileBeforeThePaper) {
    // Two raises take the record to revision 3. A new engagement made from the paper would start
    // at revision 1, so the two could not be confused.
    records::Engagement kept = engagement_of("Acme-Ltd-2026-02-28");
    ASSERT_TRUE(project::raise_engagement_revision(kept));
    ASSERT_TRUE(project::raise_engagement_revision(kept));
    const std::string active = at(kClientFolder + "/audit-engagement.json");
    for (const bool with_paper : {false, true}) {
        SCOPED_TRACE(with_paper ? "with the paper" : "without the paper");
        // The first pass restores and saves an active file, which would be found by the second.
        // Everything is removed so that each pass starts from a lone backup.
        fs::remove_all(at("Documents"));
        put(kClientFolder + "/audit-engagement.json.bak", stored_file(kept));
        if (with_paper) put(kClientFolder + "/engagement.json", kPaper);
        const CommandAnswer answer = caller(true).call("open_launch_engagement");
        ASSERT_TRUE(answer.ok) << answer.json;
        // This stops the test if the launch ignored the backup, because the lines below look up
        // members that a null reply does not have.
        ASSERT_NE(answer.json, "null");
        const JsonValue reply = parsed(answer.json);
        EXPECT_EQ(text_or_tilde(reply.find("path")), active);
        EXPECT_EQ(*records::Engagement::from_json_value(*reply.find("engagement")), kept);
        // The file was missing, not damaged, so the notice names no preserved file and the reply
        // gives null for it.
        EXPECT_EQ(text_or_tilde(reply.find("recoveryNotice")),
                  "The active project was missing. Zelvik restored the last valid backup.");
        EXPECT_EQ(text_or_tilde(reply.find("recoveredFromBackup")), "true");
        EXPECT_EQ(text_or_tilde(reply.find("corruptEvidenceFileName")), "~");
        if (with_paper) {
            EXPECT_EQ(read_bytes(at(kClientFolder + "/engagement.json")), kPaper);
        }

        // The page saves with the restored file as its current path. The prior file then holds
        // this same engagement, so it rotates into the backup in the usual way: revision 4 becomes
        // active and revision 3 stays behind it.
        records::Engagement next = kept;
        ASSERT_TRUE(project::raise_engagement_revision(next));
        const CommandAnswer saved = caller(true).call("save_audit_engagement", save_arguments(next, active));
        ASSERT_TRUE(saved.ok) << saved.json;
        EXPECT_EQ(project::read_engagement_document(active).value_or(records::Engagement{}), next);
        EXPECT_EQ(project::read_engagement_document(active + ".bak").value_or(records::Engagement{}), kept);
    }
}

// A backup that cannot be restored is reported as the open command reports it; the paper does not
// start a fresh engagement over it, and nothing is written.
TEST_F(EngagementDocumentTest, LaunchReportsAnInvalidBackupWithoutItsFileAndWritesNothing) {
    put(kClientFolder + "/audit-engagement.json.bak", "{\"schemaVersion\":4,");
    put(kClientFolder + "/engagement.json", kPaper);
    // The snapshot holds the damaged backup and the paper. Comparing against it afterwards shows
    // that neither was touched and that no engagement file was created beside them.
    const auto before = files();
    const CommandAnswer answer = caller(true).call("open_launch_engagement");
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(error_code_of(answer), "AUDIT_ENGAGEMENT_BACKUP_INVALID") << answer.json;
    EXPECT_EQ(files(), before);
}

// A launch whose look at the engagement file, its backup or the paper fails (a network share's
// I/O or permission error) never takes that file for absent: the paper does not start a fresh
// engagement over a file that may be there, nothing is restored, and the answer names the file.
TEST_F(EngagementDocumentTest, LaunchStopsAtAFileItCouldNotLookAtAndWritesNothing) {
    records::Engagement kept = engagement_of("Acme-Ltd-2026-02-28");
    const std::string active = at(kClientFolder + "/audit-engagement.json");
    // The cases follow the order in which the launch looks: the engagement file, then its backup,
    // then the paper. To reach the later looks the earlier files must be truly absent, so only the
    // first case has an active file. In the second no backup exists either, yet the failed look
    // still stops the launch.
    const struct {
        const char* name;
        bool with_active;
        std::string looked;
    } cases[] = {
        {"the engagement file", true, active},
        {"the backup beside no file", false, active + ".bak"},
        {"the paper", false, at(kClientFolder + "/engagement.json")},
    };
    for (const auto& c : cases) {
        for (const int error : {EIO, EACCES}) {
            SCOPED_TRACE(std::string(c.name) + " " + std::to_string(error));
            fs::remove_all(at("Documents"));
            if (c.with_active) put(kClientFolder + "/audit-engagement.json", stored_file(kept));
            // The paper is in place in all three cases, so a launch that wrongly went on past a
            // failed look would come to it.
            if (c.looked != active || c.with_active) put(kClientFolder + "/engagement.json", kPaper);
            const auto before = files();
            // The answer is declared outside the block so that the fault ends before the folder is
            // listed again; otherwise the listing could meet the same failure.
            CommandAnswer answer;
            {
                store::testing::FailedLook fault(c.looked, error);
                answer = caller(true).call("open_launch_engagement");
            }
            EXPECT_FALSE(answer.ok) << answer.json;
            EXPECT_EQ(error_code_of(answer), "AUDIT_ENGAGEMENT_FILE_UNINSPECTABLE") << answer.json;
            // The message gives the full path and the system's own text for the error, so the user
            // can tell a failing share from a missing permission.
            EXPECT_EQ(text_or_tilde(parsed(answer.json).find("message")),
                      "The engagement file '" + c.looked + "' could not be looked at (" +
                          std::error_code(error, std::generic_category()).message() +
                          "), so it was not taken for absent; every file is as it was.");
            EXPECT_EQ(files(), before);
        }
    }
}

TEST_F(EngagementDocumentTest, LaunchTakesTheReferenceAndPreparerWithTheirFallbacks) {
    struct NamesCase {
        const char* reference_member;  // JSON after "workingPaperRef":, or "" for none
        const char* preparer_member;   // JSON after "preparer":, or "" for none
        const char* reference;
        const char* preparer;
    };
    // The first row shows trimming, and a full name winning over initials. In the second both
    // first choices are blank, so the reference falls back to "10.60" and the preparer to the
    // initials. In the third and fourth the values are of the wrong kind and are treated as
    // absent, and the last gives neither.
    const NamesCase cases[] = {
        {"\" WP 7 \"", R"({"fullName":" Jo Smith ","initials":"JS"})", "WP 7", "Jo Smith"},
        {"\" \"", R"({"fullName":" ","initials":" JS "})", "10.60", "JS"},
        {"7", R"({"fullName":7})", "10.60", "Clerk"},
        {"", R"("Jo")", "10.60", "Clerk"},
        {"", "", "10.60", "Clerk"},
    };
    for (const NamesCase& c : cases) {
        std::string paper =
            R"({"clientName":"Acme Ltd","yearEnd":"2026-02-28","materiality":{"overall":5,"performance":5)";
        // The reference belongs inside the "materiality" object, which the text above leaves open.
        // The next brace closes that object, the preparer follows at the top level, and the last
        // brace closes the paper.
        if (*c.reference_member != '\0') paper += std::string(",\"workingPaperRef\":") + c.reference_member;
        paper += "}";
        if (*c.preparer_member != '\0') paper += std::string(",\"preparer\":") + c.preparer_member;
        paper += "}";
        // The launch creates an engagement file, which the next launch would open instead of
        // reading the new paper. The folder is therefore cleared for each row.
        fs::remove_all(at("Documents"));
        put(kClientFolder + "/engagement.json", paper);
        const CommandAnswer answer = caller(true).call("open_launch_engagement");
        ASSERT_TRUE(answer.ok) << answer.json;
        auto created = records::Engagement::from_json_value(*parsed(answer.json).find("engagement"));
        ASSERT_TRUE(created);
        EXPECT_EQ(created->details.engagement_reference, c.reference) << paper;
        EXPECT_EQ(created->details.preparer, c.preparer) << paper;
    }
}

TEST_F(EngagementDocumentTest, LaunchOpensAnEngagementDocumentKeptUnderThePapersName) {
    const records::Engagement e = engagement_of("eng-1");
    // What decides here is the content and not the name: a file called engagement.json that holds
    // a full engagement is opened where it stands, and nothing is created, so there is no notice.
    put(kClientFolder + "/engagement.json", stored_file(e));
    const CommandAnswer answer = caller(true).call("open_launch_engagement");
    ASSERT_TRUE(answer.ok) << answer.json;
    const JsonValue reply = parsed(answer.json);
    EXPECT_EQ(text_or_tilde(reply.find("path")), at(kClientFolder + "/engagement.json"));
    EXPECT_EQ(text_or_tilde(reply.find("recoveryNotice")), "~");
    EXPECT_EQ(*records::Engagement::from_json_value(*reply.find("engagement")), e);
    // The page's next save, from the launch folder, writes the engagement file beside it.
    const CommandAnswer saved = caller(true).call("save_audit_engagement", save_arguments(e, std::nullopt));
    // The save tells no current path, so the launch folder supplies the target under the usual
    // engagement name. The document kept under the name of the paper is not the one written to.
    ASSERT_TRUE(saved.ok) << saved.json;
    EXPECT_EQ(text_or_tilde(parsed(saved.json).find("path")), at(kClientFolder + "/audit-engagement.json"));
}

TEST_F(EngagementDocumentTest, LaunchGivesTheStoresErrorForALinkByTheEngagementFilesName) {
    put(kClientFolder + "/engagement.json", kPaper);
    // The target of the link is relative, so it resolves within the client folder to the paper.
    // The link must exist for the test to mean anything, hence the stop if it cannot be made.
    ASSERT_EQ(::symlink("engagement.json", at(kClientFolder + "/audit-engagement.json").c_str()), 0);
    const CommandAnswer answer = caller(true).call("open_launch_engagement");
    EXPECT_FALSE(answer.ok);
    // Only the family of the code is fixed, since the exact error is left to the store. It must
    // not be the one for a shared paper, which would suggest that the link had been followed and
    // its target read.
    EXPECT_TRUE(error_code_of(answer).starts_with("AUDIT_ENGAGEMENT_")) << answer.json;
    EXPECT_NE(error_code_of(answer), "AUDIT_ENGAGEMENT_SHARED_CLIENT_FILE") << answer.json;
}

// The paper's year end and materiality: what is taken, and the refusals, which write nothing.
struct PaperCase {
    // The year end and the amounts are pieces of JSON and carry their own quotes, which lets a
    // case give a value of the wrong kind. An accepted paper and a refused one lead to differently
    // worded digests, so one field can hold either expectation.
    const char* name;
    std::string year_end;     // JSON
    std::string materiality;  // the JSON of the "materiality" member, or "" for none
    std::string expected;     // "overall <amount> performance <amount>", or "<code> <message>"
};
void PrintTo(const PaperCase& c, std::ostream* os) { *os << c.name; }

class LaunchPapers : public EngagementDocumentTest, public ::testing::WithParamInterface<PaperCase> {};

TEST_P(LaunchPapers, ReadsTheAmountsOrRefusesThePaper) {
    const PaperCase& c = GetParam();
    std::string paper = "{\"clientName\":\"Acme Ltd\",\"yearEnd\":" + c.year_end;
    // An empty piece leaves the member out altogether, which is a different paper from one whose
    // member is null or of the wrong kind.
    if (!c.materiality.empty()) paper += ",\"materiality\":" + c.materiality;
    paper += "}";
    put(kClientFolder + "/engagement.json", paper);
    const CommandAnswer answer = caller(true).call("open_launch_engagement");
    // The branch follows the answer and not the expectation. A paper accepted by mistake gives a
    // text that starts with "overall", which cannot match an expected code, so the case still
    // fails.
    if (answer.ok) {
        auto created = records::Engagement::from_json_value(*parsed(answer.json).find("engagement"));
        ASSERT_TRUE(created) << answer.json;
        EXPECT_EQ("overall " + created->details.overall_materiality.to_string() + " performance " +
                      created->details.performance_materiality.to_string(),
                  c.expected);
        return;
    }
    const JsonValue error = parsed(answer.json);
    EXPECT_EQ(error_code_of(answer) + " " + text_or_tilde(error.find("message")), c.expected);
    // The folder must hold the paper and nothing else: a refusal comes before an engagement file
    // is written, even where the amounts were read and the engagement's own check turned them
    // down.
    EXPECT_EQ(files(), (std::map<std::string, std::string>{{kClientFolder + "/engagement.json", paper}}));
}

// This refusal covers an amount that is absent, null or of a kind that is neither number nor text,
// and a "materiality" member that is missing or not an object.
const std::string kMissing =
    "AUDIT_ENGAGEMENT_SHARED_MATERIALITY_INVALID The shared client paper is missing a "
    "materiality amount.";
// This one is for an amount that is present as a number or a text but cannot be taken as a plain
// amount without a sign.
const std::string kUnreadable =
    "AUDIT_ENGAGEMENT_SHARED_MATERIALITY_INVALID The shared client paper has a "
    "materiality amount that cannot be read.";
// The quotes are part of the value, because it is set into the paper as JSON.
const std::string kDate = "\"2026-02-28\"";

// The performance amount is a fixed, readable "1", so the outcome depends on the overall amount
// alone. In the zero case performance is above overall as well, and the expected message shows
// that the check for a positive amount comes first.
std::string overall(const std::string& json) { return "{\"overall\":" + json + ",\"performance\":\"1\"}"; }

// A comma is accepted as a separator of thousands, as in "R 75,000.00", but "1,5" and "1.000,50"
// are refused rather than guessed at. A negative amount is refused as a number, as text and in
// brackets. An overall of 5 with a performance of 6 is readable, and fails only in the
// engagement's check. The last date has the right form but names a day February does not have, so
// the form alone is not enough.
INSTANTIATE_TEST_SUITE_P(
    EngagementDocument, LaunchPapers,
    ::testing::Values(
        PaperCase{"WholeNumber", kDate, overall("100000"), "overall 100000 performance 1"},
        PaperCase{"Fraction", kDate, overall("1500.25"), "overall 1500.25 performance 1"},
        PaperCase{"TextWithCurrencyAndSeparators", kDate, overall("\"R 75,000.00\""), "overall 75000.00 performance 1"},
        PaperCase{"SpacesAsSeparators", kDate, overall("\" 1 500 \""), "overall 1500 performance 1"},
        // Zero is read, and the engagement's check then refuses it.
        PaperCase{"Zero", kDate, overall("0"),
                  "ENGAGEMENT_MATERIALITY_NOT_POSITIVE The overall materiality must be greater than zero."},
        PaperCase{"NegativeNumber", kDate, overall("-5"), kUnreadable},
        PaperCase{"NegativeText", kDate, overall("\"-5\""), kUnreadable},
        PaperCase{"Parenthesised", kDate, overall("\"(5)\""), kUnreadable},
        PaperCase{"CommaDecimals", kDate, overall("\"1.000,50\""), kUnreadable},
        PaperCase{"CommaFraction", kDate, overall("\"1,5\""), kUnreadable},
        PaperCase{"ExponentNumber", kDate, overall("1e21"), kUnreadable},
        PaperCase{"NoDigits", kDate, overall("\"R -\""), kUnreadable},
        PaperCase{"EmptyText", kDate, overall("\"\""), kUnreadable},
        PaperCase{"NotANumberOrText", kDate, overall("true"), kMissing},
        PaperCase{"NullAmount", kDate, overall("null"), kMissing},
        PaperCase{"NoOverall", kDate, "{\"performance\":\"1\"}", kMissing},
        PaperCase{"NoMateriality", kDate, "", kMissing}, PaperCase{"MaterialityNotAnObject", kDate, "5", kMissing},
        // The overall amount is worked out first.
        PaperCase{"OverallBeforePerformance", kDate, "{\"performance\":\"x\"}", kMissing},
        PaperCase{"PerformanceUnreadable", kDate, "{\"overall\":5,\"performance\":\"-1\"}", kUnreadable},
        PaperCase{"PerformanceAboveOverall", kDate, "{\"overall\":5,\"performance\":6}",
                  "ENGAGEMENT_PERFORMANCE_ABOVE_OVERALL Performance materiality cannot exceed overall materiality."},
        PaperCase{"YearEndDayFirst", "\"28/02/2026\"", overall("5"),
                  "AUDIT_ENGAGEMENT_SHARED_YEAR_END_INVALID The shared client paper needs a year end written "
                  "YYYY-MM-DD."},
        PaperCase{"YearEndNotADate", "\"2026-02-30\"", overall("5"),
                  "AUDIT_ENGAGEMENT_SHARED_YEAR_END_INVALID The shared client paper needs a year end written "
                  "YYYY-MM-DD."}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quarrow::commands
