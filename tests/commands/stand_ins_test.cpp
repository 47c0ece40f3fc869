/*
 * Feeds command-line arguments to StandInOptions one at a time and checks which clock,
 * environment, document store and dialog answers come out of it. An argument it takes replaces the
 * matching service with a scripted, fixed or confined one; without one, the make functions return
 * the real services. A table of bad arguments pins the exact error texts. The remaining tests call
 * a confined store and the process environment directly, without going through the options.
 */
#include "commands/stand_ins.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <ostream>

#include "store/store_test_support.h"
#include "support/fixture_files.h"
#include "support/project_samples.h"

namespace quarrow::commands {
namespace {

using testing::write_file;

FileDialogRequest open_request() {
    FileDialogRequest request;
    request.title = "Pick";
    return request;
}

// Three script entries serve four calls. The string gives a local path, null gives a cancelled
// dialog, and the uri object gives a choice that has no local path. The fourth call finds the
// script used up and is answered like a cancel.
TEST(StandInOptionsTest, AnswersDialogsInTurnFromTheScriptThenCancels) {
    StandInOptions options;
    const std::string script = write_file("dialogs.json", R"(["/tmp/a.xlsx", null, {"uri": "smb://x/y"}])");
    // The result is compared with true because it has three outcomes: taken, not one of these
    // options, or an error. ASSERT_TRUE would test only for the absence of an error, so an
    // argument that was passed over would slip through.
    ASSERT_EQ(options.take("--dialog-script=" + script), true);
    ASSERT_TRUE(options.dialog_answers);
    ScriptedDialogService dialogs(*options.dialog_answers);
    const auto chosen = dialogs.show(open_request());
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->local_path, std::filesystem::path("/tmp/a.xlsx"));
    EXPECT_FALSE(dialogs.show(open_request()));
    const auto remote = dialogs.show(open_request());
    ASSERT_TRUE(remote);
    EXPECT_FALSE(remote->local_path);
    EXPECT_FALSE(dialogs.show(open_request()));
}

TEST(StandInOptionsTest, StopsTheClockAndFixesTheEnvironment) {
    StandInOptions options;
    const std::string environment =
        write_file("environment.json", R"({"ZELVIK_ENGAGEMENT_CLIENT": "Acme", "LOCALAPPDATA": ""})");
    ASSERT_EQ(options.take("--now=2025-02-28T10:15:00+02:00"), true);
    ASSERT_EQ(options.take("--environment=" + environment), true);
    // 10:15 at two hours ahead of UTC is 08:15 UTC, so the given offset is applied and not merely
    // dropped.
    EXPECT_EQ(platform::format_rfc3339(options.make_clock()->now()), "2025-02-28T08:15:00Z");
    const auto fixed = options.make_environment();
    EXPECT_EQ(fixed->variable(environment_variables::engagement_client), "Acme");
    EXPECT_EQ(fixed->variable(environment_variables::local_app_data), "");
    // Only the given variables exist, whatever the process was started with.
    EXPECT_EQ(fixed->variable("PATH"), std::nullopt);
    EXPECT_EQ(fixed->variable(environment_variables::papers_root), std::nullopt);
}

TEST(StandInOptionsTest, LeavesOtherArgumentsAndTheRealServicesAlone) {
    StandInOptions options;
    // False is no failure: it tells the caller that the argument belongs to someone else. A bad
    // value for one of its own options gives an error instead, as StandInRefusal shows.
    EXPECT_EQ(options.take("--automation"), false);
    EXPECT_EQ(options.take("generate_audit_selection_seed"), false);
    EXPECT_FALSE(options.dialog_answers);
    EXPECT_NE(dynamic_cast<SystemClock*>(options.make_clock().get()), nullptr);
    EXPECT_NE(dynamic_cast<ProcessEnvironment*>(options.make_environment().get()), nullptr);
    EXPECT_NE(dynamic_cast<DiskDocumentStore*>(options.make_document_store().get()), nullptr);
}

TEST(StandInOptionsTest, KeepsTheStoreInsideTheGivenFolder) {
    StandInOptions options;
    // Paths compare by spelling, not by the folder they lead to. The canonical form resolves links
    // and drops a trailing slash, so the comparison with root() below does not depend on how the
    // temporary folder is written.
    const std::filesystem::path folder = std::filesystem::canonical(::testing::TempDir());
    ASSERT_EQ(options.take("--store-root=" + folder.string()), true);
    const auto documents = options.make_document_store();
    const auto* confined = dynamic_cast<ConfinedDocumentStore*>(documents.get());
    ASSERT_NE(confined, nullptr);
    EXPECT_EQ(confined->root(), folder);
}

// The test store answers as the program's: an engagement never saved (no path) is not saved,
// wherever the store's folder lies; a folder on the way to a file that could not be looked at is
// named as a folder.
TEST(ConfinedDocumentStoreTest, AnswersAsTheProgramsStore) {
    store::testing::ScratchFolder root;
    ConfinedDocumentStore documents(root.path());
    const auto unsaved = documents.engagement_file_saved(std::filesystem::path());
    ASSERT_TRUE(unsaved.has_value()) << unsaved.error().message();
    // The outer result says whether the question could be answered, the inner value what the
    // answer is. Testing `unsaved` itself here would check for an error instead.
    EXPECT_FALSE(*unsaved);

    // The folder exists, so the failed look below comes from the injected fault and not from a
    // missing folder. The engagement file is never created, so an answer of "not saved" would hide
    // that failure.
    std::filesystem::create_directory(root / "client");
    store::testing::FailedLook fault(root / "client", EIO);
    const auto looked =
        documents.engagement_file_saved(std::filesystem::path(root / "client") / "audit-engagement.json");
    // Proves that the lookup really met the injected fault before its error is examined.
    ASSERT_TRUE(fault.struck());
    ASSERT_FALSE(looked.has_value());
    EXPECT_EQ(looked.error().code, "AUDIT_ENGAGEMENT_FILE_UNINSPECTABLE");
    EXPECT_EQ(looked.error().message(), "The folder '" + (root / "client") +
                                            "' could not be looked at (Input/output error) on the way to the "
                                            "engagement file, so the file was not taken for absent; every file is as "
                                            "it was.");
}

// An empty engagement path names no file, inside the store's folder or out: every step that takes
// one (save, open, the ledger's view, its removal's guard) says the engagement is not saved yet.
TEST(ConfinedDocumentStoreTest, AnEmptyEngagementPathIsAnUnsavedEngagement) {
    store::testing::ScratchFolder root;
    ConfinedDocumentStore documents(root.path());
    const records::Engagement engagement = records::test::sample_engagement();
    records::EngagementLedgerRef reference;
    reference.sidecar_file_name = "engagement.ledger.json";
    // Reduces each outcome to its error, whatever value it would carry on success, so that four
    // different calls fit in one table. A success becomes nullopt and fails the first assertion in
    // the loop.
    const auto error_of = [](const auto& outcome) -> std::optional<store::DocumentStoreError> {
        if (outcome) return std::nullopt;
        return outcome.error();
    };
    const std::vector<std::pair<const char*, std::optional<store::DocumentStoreError>>> steps = {
        {"save", error_of(documents.save_engagement("", engagement))},
        {"open", error_of(documents.open_engagement(""))},
        {"view", error_of(documents.load_ledger(std::filesystem::path(), reference))},
        {"remove", error_of(documents.reject_shared_client_paper(""))},
    };
    for (const auto& [step, error] : steps) {
        SCOPED_TRACE(step);
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->code, "AUDIT_ENGAGEMENT_PATH_MISSING");
        EXPECT_EQ(error->message(),
                  "No engagement file was named: the engagement has not been saved yet. Save it, then try again.");
    }
}

struct BadOption {
    // Serves as the test's name suffix and as the file's base name, so it must be unique and hold
    // only letters, digits and underscores.
    const char* name;
    const char* argument;  // the option, to which the file's path is added when there is one
    const char* file;      // what the file holds, or nullptr for no file
    const char* message;
};

// Names the case in test listings.
void PrintTo(const BadOption& c, std::ostream* os) { *os << c.name; }

class StandInRefusal : public ::testing::TestWithParam<BadOption> {};

// For ScriptNotJson the argument becomes "--dialog-script=" followed by the path of
// ScriptNotJson.json. That file holds the four characters ["a", hence the error at column 4. Files
// and folders are checked within take() itself, so a bad option is refused before any service is
// made.
TEST_P(StandInRefusal, SaysWhatIsWrong) {
    const BadOption& c = GetParam();
    std::string argument = c.argument;
    if (c.file != nullptr) argument += write_file(std::string(c.name) + ".json", c.file);
    StandInOptions options;
    const auto taken = options.take(argument);
    ASSERT_FALSE(taken);
    EXPECT_EQ(taken.error().message(), c.message);
}

INSTANTIATE_TEST_SUITE_P(
    StandIns, StandInRefusal,
    ::testing::Values(
        BadOption{"MissingScript", "--dialog-script=/nonexistent/dialogs.json", nullptr,
                  "cannot read /nonexistent/dialogs.json"},
        BadOption{"ScriptNotJson", "--dialog-script=", "[\"a\"", "EOF while parsing a list at line 1 column 4"},
        BadOption{"ScriptNotAList", "--dialog-script=", "{}", "the dialog script is not an array"},
        BadOption{"EnvironmentNotAnObject", "--environment=", "[]", "the environment is not an object of texts"},
        BadOption{"EnvironmentWithANumber", "--environment=", R"({"LOCALAPPDATA": 1})",
                  "the environment is not an object of texts"},
        BadOption{"TimeWithoutOffset", "--now=2025-02-28T10:15:00", nullptr,
                  "the time is not an RFC 3339 date and time: premature end of input"},
        BadOption{"StoreRootMissing", "--store-root=/nonexistent/folder", nullptr,
                  "the store root is not a folder: /nonexistent/folder"}),
    [](const ::testing::TestParamInfo<BadOption>& info) { return std::string(info.param.name); });

TEST(ProcessEnvironmentTest, ReadsSetVariablesThatAreText) {
    const ProcessEnvironment environment;
    // The environment object was made before the variable was set, so this passes only if
    // variables are looked up at each call. Surrounding spaces must come back untrimmed.
    ASSERT_EQ(::setenv("QUARROW_TEST_VARIABLE", "  D:\\Papers  ", 1), 0);
    EXPECT_EQ(environment.variable("QUARROW_TEST_VARIABLE"), "  D:\\Papers  ");
    // The byte E9 opens a three-byte UTF-8 sequence that nothing follows, so the value is not
    // valid text and reads as if unset. The last argument, 1, lets setenv replace the earlier
    // value.
    ASSERT_EQ(::setenv("QUARROW_TEST_VARIABLE", "caf\xE9", 1), 0);
    EXPECT_EQ(environment.variable("QUARROW_TEST_VARIABLE"), std::nullopt);
    ASSERT_EQ(::unsetenv("QUARROW_TEST_VARIABLE"), 0);
    EXPECT_EQ(environment.variable("QUARROW_TEST_VARIABLE"), std::nullopt);
}

}  // namespace
}  // namespace quarrow::commands
