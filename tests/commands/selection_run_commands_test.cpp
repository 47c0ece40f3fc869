// The selection commands through the dispatcher: preview, finalise, revise and reopen a project sent
// as JSON, with the clock stopped so that the times they record can be checked.
#include "commands/selection_run_commands.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "commands/command_reply.h"
#include "commands/stand_ins.h"
#include "platform/json/json_text.h"
#include "platform/trust_check.h"
#include "project/lifecycle_inputs.h"
#include "project/project_command_result.h"
#include "project/project_details.h"
#include "project/project_history_detail.h"
#include "project/project_validation.h"
#include "selection/selection_preview.h"
#include "support/command_calls.h"
#include "support/script_spaces.h"

namespace quarrow::commands {
namespace {

using project::test::finalisable_project;
using project::test::finalised_project;
using quarrow::testing::answer_without_workers;
using quarrow::testing::CommandAnswer;
using quarrow::testing::CommandCaller;
using quarrow::testing::error_code_of;
using quarrow::testing::json_text;
using records::AuditProject;
using records::ProjectHistoryKind;
using records::ProjectStatus;
using records::test::at;

// After every time the lifecycle fixtures record.
const platform::Timestamp kNow = at("2025-03-03T09:00:00Z");
// The same instant as kNow in the form a sample run stores, where the time is text with "+00:00"
// in place of "Z".
constexpr const char* kNowText = "2025-03-03T09:00:00+00:00";

std::string json_of(const AuditProject& project) {
    std::string out;
    records::write_json_compact(project, out);
    return out;
}

// {"project":…, then the other members as given (each starting with a comma).
std::string with_project(const AuditProject& project, const std::string& rest = "") {
    // Because `rest` brings its own leading comma, an empty one still leaves valid JSON.
    return "{\"project\":" + json_of(project) + rest + "}";
}

// For replies that should succeed. A refusal or an unreadable reply is recorded as a failure, and
// a default result is returned so that the function still has a value to give.
records::ProjectCommandResult result_of(const CommandAnswer& answer) {
    EXPECT_TRUE(answer.ok) << answer.json;
    auto read = records::read_json_document<records::ProjectCommandResult>(answer.json);
    EXPECT_TRUE(read.has_value()) << answer.json;
    return read.value_or(records::ProjectCommandResult{});
}

// Has the finalised snapshot but no current preview, since reopening clears it; revising it in
// this state is refused.
AuditProject reopened_project() {
    AuditProject p = finalised_project();
    project::test::must(project::reopen_project(p, "lead", "Add a unit", project::test::kReopened));
    return p;
}

// The state a revision needs: reopened, with a snapshot behind it and a fresh preview.
AuditProject reopened_and_previewed_project() {
    AuditProject p = reopened_project();
    project::test::must(project::preview_project_selection(p, "auditor", project::test::kReopened));
    return p;
}

// The control total compared to a figure the ledger does not reach: finalising it needs the firm's
// override.
AuditProject project_needing_an_override() {
    using namespace project::test;
    // Each step works on what the one before left in the project: the accepted import, the
    // population built from it, the plan, then the preview. The order cannot be changed.
    auto details = records::test::sample_project_details();
    details.completeness_population_description = "All revenue journals";
    AuditProject p =
        project::create_audit_project("p-1", details, records::test::sample_facts(), "auditor", kCreated).value();
    must(project::accept_validated_import(p, ledger_import(), "auditor", kAccepted));
    records::PopulationDefinition definition = quarrow::testing::definition_of();
    // Set before the population is built, as the definition is handed over in that step. The
    // project still goes through to its preview; it is the finalisation that is refused without an
    // override.
    definition.control_total = records::ControlTotalCompare{"1.00", std::nullopt};
    must(project::build_project_population(p, definition, "auditor", kBuilt));
    must(project::set_project_risk_and_plan(p, agreeing_config(p), random_plan(), "auditor", kConfigured));
    must(project::preview_project_selection(p, "auditor", kPreviewed));
    return p;
}

// The clock stands at kNow for the whole test, so a time in a reply can be compared exactly with
// one from the same operation run directly.
class SelectionRunCommands : public ::testing::Test {
protected:
    CommandCaller caller_{kNow};
};

TEST_F(SelectionRunCommands, PreviewRegeneratesTheCurrentPreviewAtTheClocksTime) {
    const AuditProject sent = project::test::configured_project();
    // The spaces around the actor are deliberate: the history entry checked at the end must hold
    // the trimmed name.
    const CommandAnswer answer =
        caller_.call("preview_audit_selection", with_project(sent, ",\"actor\":" + json_text(" auditor ")));
    const records::ProjectCommandResult result = result_of(answer);

    // The expected reply comes from running the operation directly on a copy, with the same
    // untrimmed actor and the same time. The whole result is then compared, not just the fields
    // picked out below.
    AuditProject expected = sent;
    project::test::must(project::preview_project_selection(expected, " auditor ", kNow));
    EXPECT_EQ(result, project::validated_project_response(expected));
    EXPECT_TRUE(result.validation_issues.empty());
    ASSERT_TRUE(result.project.current_preview.has_value());
    EXPECT_EQ(result.project.history.back().kind, ProjectHistoryKind::preview_created);
    EXPECT_EQ(result.project.history.back().at, kNow);
    EXPECT_EQ(result.project.history.back().actor, "auditor");
}

TEST_F(SelectionRunCommands, FinaliseMakesTheFirstSnapshotAtTheClocksTime) {
    // An override sent as null is taken as no override, and the run then records none.
    const CommandAnswer answer = caller_.call(
        "finalise_audit_selection",
        with_project(finalisable_project(), ",\"runId\":\"run-1\",\"actor\":\"lead\",\"firmPolicyOverride\":null"));
    const records::ProjectCommandResult result = result_of(answer);
    EXPECT_TRUE(result.validation_issues.empty());
    EXPECT_EQ(result.project.status, ProjectStatus::finalised);
    // Fatal on a wrong count, as the next line takes the first element.
    ASSERT_EQ(result.project.finalised_snapshots.size(), 1u);
    const records::SampleRun& run = result.project.finalised_snapshots[0].sample_run;
    EXPECT_EQ(run.run_id, "run-1");
    EXPECT_EQ(run.actor, "lead");
    EXPECT_EQ(run.finalised_at, kNowText);
    EXPECT_FALSE(run.firm_policy_override.has_value());
    EXPECT_EQ(result.project.history.back().kind, ProjectHistoryKind::selection_finalised);
}

TEST_F(SelectionRunCommands, AnOverrideIsAuthorisedByTheActorAtTheFinalisationInstant) {
    const AuditProject sent = project_needing_an_override();
    // In array form: the reason first, the policy reference second.
    const CommandAnswer answer = caller_.call(
        "finalise_audit_selection", with_project(sent,
                                                 ",\"runId\":\"run-1\",\"actor\":\"lead\","
                                                 "\"firmPolicyOverride\":[\"Agreed with the partner\",\"FP-7\"]"));
    const records::ProjectCommandResult result = result_of(answer);
    ASSERT_EQ(result.project.finalised_snapshots.size(), 1u);
    const records::SampleRun& run = result.project.finalised_snapshots[0].sample_run;
    ASSERT_TRUE(run.firm_policy_override.has_value());
    // The request gives just the reason and the policy reference. The name comes from the actor
    // and the time from the clock, so the override carries the same instant as the run it belongs
    // to.
    EXPECT_EQ(*run.firm_policy_override,
              (records::FirmPolicyOverride{"lead", "Agreed with the partner", "FP-7", kNowText}));
    EXPECT_EQ(run.firm_policy_override->authorized_at, run.finalised_at);

    // Without it the same project is refused, and the page keeps what it sent.
    const CommandAnswer refused =
        caller_.call("finalise_audit_selection", with_project(sent, ",\"runId\":\"run-1\",\"actor\":\"lead\""));
    EXPECT_FALSE(refused.ok);
    // Here the override is left out rather than sent as null. The project is the same one that was
    // finalised above, which shows that the override alone made the difference.
    EXPECT_EQ(error_code_of(refused), "AUDIT_SELECTION_FINALISATION_FAILED") << refused.json;
}

// A revision adds to the snapshots rather than replacing the earlier one: the new run stands at
// index 1 and points back to "run-1", the run the finalised fixture holds.
TEST_F(SelectionRunCommands, ReviseAddsASnapshotToAReopenedProject) {
    const AuditProject sent = reopened_and_previewed_project();
    const CommandAnswer answer =
        caller_.call("revise_audit_selection", with_project(sent, ",\"runId\":\"run-2\",\"actor\":\"lead\""));
    const records::ProjectCommandResult result = result_of(answer);
    EXPECT_TRUE(result.validation_issues.empty());
    EXPECT_EQ(result.project.status, ProjectStatus::finalised);
    ASSERT_EQ(result.project.finalised_snapshots.size(), 2u);
    const records::SampleRun& run = result.project.finalised_snapshots[1].sample_run;
    EXPECT_EQ(run.run_id, "run-2");
    EXPECT_EQ(run.prior_run_id, std::optional<std::string>("run-1"));
    EXPECT_EQ(run.finalised_at, kNowText);
}

TEST_F(SelectionRunCommands, ReopenRaisesTheRevisionAndClearsThePreview) {
    const AuditProject sent = finalised_project();
    const CommandAnswer answer = caller_.call(
        "reopen_audit_project", with_project(sent, ",\"actor\":\"lead\",\"reason\":\"A unit was missed\""));
    const records::ProjectCommandResult result = result_of(answer);
    EXPECT_TRUE(result.validation_issues.empty());
    EXPECT_EQ(result.project.status, ProjectStatus::reopened);
    EXPECT_EQ(result.project.revision, sent.revision + 1);
    EXPECT_FALSE(result.project.current_preview.has_value());
    // The earlier selection survives reopening unchanged. A later revision needs it, as it must
    // have a prior snapshot to follow.
    EXPECT_EQ(result.project.finalised_snapshots, sent.finalised_snapshots);
    EXPECT_EQ(result.project.history.back().kind, ProjectHistoryKind::reopened);
    EXPECT_EQ(result.project.history.back().at, kNow);
}

// A run ID whose first character after any space the working paper takes for one is a formula's
// is refused, U+FEFF included, which the native trim keeps.
class RunIdAfterAScriptSpace : public SelectionRunCommands,
                               public ::testing::WithParamInterface<testing::ScriptSpace> {};

TEST_P(RunIdAfterAScriptSpace, IsRefusedWhenAFormulaCharacterFollows) {
    const std::string space(GetParam().utf8);
    // Covers one space before the formula character, U+FEFF and then a space, and the space twice.
    // The whole run of leading spaces has to be skipped before the first character is judged, on
    // the revise command as well as on finalise.
    const struct {
        const char* command;
        AuditProject project;
        std::string run_id;
    } calls[] = {
        {"finalise_audit_selection", finalisable_project(), space + "=1"},
        {"finalise_audit_selection", finalisable_project(), "\uFEFF" + space + "+1"},
        {"revise_audit_selection", reopened_and_previewed_project(), space + space + "@run"},
    };
    for (const auto& call : calls) {
        const CommandAnswer answer = caller_.call(
            call.command, with_project(call.project, ",\"runId\":" + json_text(call.run_id) + ",\"actor\":\"lead\""));
        // The reply carries a whole project if the command wrongly succeeds, so the message is cut
        // to 600 characters.
        ASSERT_FALSE(answer.ok) << answer.json.substr(0, 600);
        auto error = records::read_json_document<CommandError>(answer.json);
        ASSERT_TRUE(error.has_value()) << answer.json.substr(0, 600);
        // The message names the command and the run ID in JSON form, since one test goes through
        // three calls and the spaces would be hard to see in plain text.
        EXPECT_EQ(error->code, "AUDIT_RUN_ID_INVALID") << call.command << " " << json_text(call.run_id);
        EXPECT_EQ(error->message, "A run ID cannot begin with =, +, - or @.");
    }
}

// One case for each entry in the table of spaces, under that entry's name.
INSTANTIATE_TEST_SUITE_P(Commands, RunIdAfterAScriptSpace, ::testing::ValuesIn(testing::SCRIPT_SPACES),
                         [](const auto& info) { return std::string(info.param.name); });

// A refusal: which command, on which project, with which further arguments, and the error the page
// receives (code, and the message where these commands fix it).
struct RefusalCase {
    // One row of the refusal table. An empty code or message is a check left out, not an
    // expectation that the reply's text is empty.
    const char* name;
    const char* command;
    // A function rather than a project, so the project is built inside the test that uses it.
    std::function<AuditProject()> project;
    std::string rest;
    std::string code;     // empty: the project check's first finding, whatever it is
    std::string message;  // empty: not checked here
    // Checked both ways: true wants at least one issue in the error, false wants none.
    bool carries_issues;
};

class SelectionRunRefusals : public SelectionRunCommands, public ::testing::WithParamInterface<RefusalCase> {};

// Starts with a comma, as with_project expects, and can be followed by further members, as the
// argument cases do with an override.
const std::string kRun = ",\"runId\":\"run-9\",\"actor\":\"lead\"";
const std::string kFormulaLike = "A run ID cannot begin with =, +, - or @.";

// Finalisable but for its revision of 0, which the project check does not accept, so a refusal
// comes from that check and not from a missing preview or plan.
AuditProject broken_project() {
    AuditProject p = finalisable_project();
    p.revision = 0;
    return p;
}

TEST_P(SelectionRunRefusals, AnswersTheErrorAndChangesNothing) {
    const RefusalCase& c = GetParam();
    const CommandAnswer answer = caller_.call(c.command, with_project(c.project(), c.rest));
    ASSERT_FALSE(answer.ok) << answer.json;
    auto error = records::read_json_document<CommandError>(answer.json);
    ASSERT_TRUE(error.has_value()) << answer.json;
    // Cases that leave the code empty still have it checked through the issues below: the error
    // must bear the code of its first issue.
    if (!c.code.empty()) {
        EXPECT_EQ(error->code, c.code) << error->message;
    }
    if (!c.message.empty()) {
        EXPECT_EQ(error->message, c.message);
    }
    // Tells apart the refusals that come with a list of issues from those that have just a code
    // and a message, such as the one that sends the user to the revision command.
    EXPECT_EQ(!error->issues.empty(), c.carries_issues) << answer.json;
    if (!error->issues.empty()) {
        EXPECT_EQ(error->issues.front().code, error->code);
    }
}

// Blank and formula-like values are tried on projects that are otherwise ready for the command, so
// the value is what gets refused. Of the run IDs, " -1" shows that the test looks past the leading
// space. A finalised project gets a different code from each command: finalise points to the
// revision command, while revise answers that the project is immutable.
INSTANTIATE_TEST_SUITE_P(
    Commands, SelectionRunRefusals,
    ::testing::Values(
        RefusalCase{"FinaliseAFinalisedProject", "finalise_audit_selection", finalised_project, kRun,
                    "AUDIT_REVISION_COMMAND_REQUIRED",
                    "Use the revision command after reopening a project with a prior finalised selection.", false},
        RefusalCase{"FinaliseAReopenedProjectWithASnapshot", "finalise_audit_selection", reopened_and_previewed_project,
                    kRun, "AUDIT_REVISION_COMMAND_REQUIRED", "", false},
        RefusalCase{"ReviseWithoutAPriorSelection", "revise_audit_selection", finalisable_project, kRun,
                    "AUDIT_PRIOR_SELECTION_REQUIRED", "A revision requires a prior immutable finalised selection.",
                    false},
        RefusalCase{"ReviseAFinalisedProject", "revise_audit_selection", finalised_project, kRun,
                    "AUDIT_PROJECT_FINALISED_IMMUTABLE", "", true},
        // The project check comes before the finalise-or-revise test.
        RefusalCase{"ReviseAnInvalidProject", "revise_audit_selection", broken_project, kRun, "", "", true},
        RefusalCase{"FinaliseWithABlankRunId", "finalise_audit_selection", finalisable_project,
                    ",\"runId\":\"  \",\"actor\":\"lead\"", "AUDIT_REQUIRED_VALUE_MISSING",
                    "A nonblank finalisation run ID is required.", true},
        // A run ID a spreadsheet would read as a formula could never be exported; the paired
        // finalisation refuses it the same way.
        RefusalCase{"FinaliseWithARunIdLikeAFormula", "finalise_audit_selection", finalisable_project,
                    ",\"runId\":\"=SUM(A1)\",\"actor\":\"lead\"", "AUDIT_RUN_ID_INVALID", kFormulaLike, true},
        RefusalCase{"FinaliseWithARunIdLikeANegativeNumberOnceTrimmed", "finalise_audit_selection", finalisable_project,
                    ",\"runId\":\" -1\",\"actor\":\"lead\"", "AUDIT_RUN_ID_INVALID", kFormulaLike, true},
        RefusalCase{"ReviseWithARunIdLikeASum", "revise_audit_selection", reopened_and_previewed_project,
                    ",\"runId\":\"+1\",\"actor\":\"lead\"", "AUDIT_RUN_ID_INVALID", kFormulaLike, true},
        RefusalCase{"ReviseWithARunIdLikeAFunction", "revise_audit_selection", reopened_and_previewed_project,
                    ",\"runId\":\"@run\",\"actor\":\"lead\"", "AUDIT_RUN_ID_INVALID", kFormulaLike, true},
        // Reopening clears the preview; a revision needs a fresh one.
        RefusalCase{"ReviseWithoutAFreshPreview", "revise_audit_selection", reopened_project, kRun,
                    "AUDIT_CURRENT_PREVIEW_REQUIRED", "", true},
        RefusalCase{"PreviewAFinalisedProject", "preview_audit_selection", finalised_project, ",\"actor\":\"lead\"",
                    "AUDIT_PROJECT_FINALISED_IMMUTABLE", "", true},
        RefusalCase{"PreviewWithABlankActor", "preview_audit_selection", project::test::configured_project,
                    ",\"actor\":\" \"", "AUDIT_REQUIRED_VALUE_MISSING", "A nonblank preview actor is required.", true},
        RefusalCase{"PreviewAnInvalidProject", "preview_audit_selection", broken_project, ",\"actor\":\"lead\"", "", "",
                    true},
        RefusalCase{"ReopenADraftProject", "reopen_audit_project", project::test::created_project,
                    ",\"actor\":\"lead\",\"reason\":\"why\"", "AUDIT_PROJECT_NOT_FINALISED",
                    "Only a finalised project can be reopened.", true},
        RefusalCase{"ReopenWithABlankReason", "reopen_audit_project", finalised_project,
                    ",\"actor\":\"lead\",\"reason\":\"\"", "AUDIT_REQUIRED_VALUE_MISSING",
                    "A nonblank reopen reason is required.", true},
        RefusalCase{"ReopenAnInvalidProject", "reopen_audit_project", broken_project,
                    ",\"actor\":\"lead\",\"reason\":\"why\"", "", "", true}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });

// One call, its reply and what it derived: the reply must be the one the same operation gives
// outside any call (its check deriving everything afresh), while the call draws its preview once,
// checks and hashes its import once and rebuilds its population once, whichever of the received
// check, the operation and the reply's check needs them.
struct OneDerivationCase {
    // One row of the derivation table: the command as the page sends it, beside the same change
    // made by a direct call.
    const char* name;
    const char* command;
    std::function<AuditProject()> project;
    std::string rest;
    // Has to use the same actor, texts and time as `rest` and the stopped clock, or the two
    // replies differ for a reason that has nothing to do with the command.
    std::function<void(AuditProject&)> same_operation;  // outside any call, at the clock's time
    std::uint64_t previews;                             // drawn in the whole call
};

class SelectionRunDerivations : public SelectionRunCommands, public ::testing::WithParamInterface<OneDerivationCase> {};

TEST_P(SelectionRunDerivations, TheReplyIsTheOperationsAndEachDerivationIsMadeOnce) {
    const OneDerivationCase& c = GetParam();
    const AuditProject sent = c.project();
    // The project and its JSON are made before the counters are reset, so that the work of the
    // fixtures is not counted as the command's.
    const std::string arguments = with_project(sent, c.rest);
    project::detail::reset_evidence_passes();
    selection::detail::reset_previews_drawn();
    const CommandAnswer answer = caller_.call(c.command, arguments);
    // Both counters are read before the expected reply is made, because the direct operation and
    // its check derive the same things again and would raise the counts.
    const project::detail::EvidencePasses passes = project::detail::evidence_passes();
    const std::uint64_t previews = selection::detail::previews_drawn();

    AuditProject expected = sent;
    c.same_operation(expected);
    // Compared as JSON text, so the order and form of the members must agree as well as their
    // values.
    EXPECT_EQ(answer.json, records::to_json_compact(project::validated_project_response(expected)));
    // A build with the trust checks on derives every shared result again to see.
    if constexpr (!platform::check_trust) {
        EXPECT_EQ(previews, c.previews);
        EXPECT_EQ(passes.import_checks, 1u);
        EXPECT_EQ(passes.import_fingerprints, 1u);
        EXPECT_EQ(passes.population_checks, 1u);
        // The received project's, and the changed one's as the operation leaves it.
        EXPECT_EQ(passes.project_fingerprints, 2u);
    }
}

// Differs from the sample details in the source description, so that the update has something to
// change.
records::AuditProjectDetails other_details() {
    records::AuditProjectDetails details = records::test::sample_project_details();
    details.gl_source_description = "General ledger, second extract";
    return details;
}

// Preview appears twice, from a project without a preview and from one that has one already, and
// draws once in both. Reopening after a revision is tried beside a plain reopening, so a project
// with a longer history also has to keep to one derivation.
INSTANTIATE_TEST_SUITE_P(
    Commands, SelectionRunDerivations,
    ::testing::Values(
        OneDerivationCase{
            "Preview", "preview_audit_selection", project::test::configured_project, ",\"actor\":\"auditor\"",
            [](AuditProject& p) { project::test::must(project::preview_project_selection(p, "auditor", kNow)); }, 1},
        OneDerivationCase{
            "PreviewAgain", "preview_audit_selection", project::test::previewed_project, ",\"actor\":\"auditor\"",
            [](AuditProject& p) { project::test::must(project::preview_project_selection(p, "auditor", kNow)); }, 1},
        OneDerivationCase{"Finalise", "finalise_audit_selection", finalisable_project,
                          ",\"runId\":\"run-1\",\"actor\":\"lead\"",
                          [](AuditProject& p) {
                              // The run gets the clock's time as text and no override, matching a
                              // request that leaves the override out.
                              project::test::must(project::finalise_project_selection(
                                  p, {"run-1", "lead", kNowText, std::nullopt}, std::nullopt));
                          },
                          1},
        OneDerivationCase{"Revise", "revise_audit_selection", reopened_and_previewed_project,
                          ",\"runId\":\"run-2\",\"actor\":\"lead\"",
                          [](AuditProject& p) {
                              // The same function as for a first finalisation. What makes this a
                              // revision is the project it is given, which already has a snapshot.
                              project::test::must(project::finalise_project_selection(
                                  p, {"run-2", "lead", kNowText, std::nullopt}, std::nullopt));
                          },
                          1},
        OneDerivationCase{
            "Reopen", "reopen_audit_project", finalised_project, ",\"actor\":\"lead\",\"reason\":\"A unit was missed\"",
            [](AuditProject& p) { project::test::must(project::reopen_project(p, "lead", "A unit was missed", kNow)); },
            1},
        OneDerivationCase{
            "ReopenAfterARevision", "reopen_audit_project", project::test::revised_project,
            ",\"actor\":\"lead\",\"reason\":\"A second look\"",
            [](AuditProject& p) { project::test::must(project::reopen_project(p, "lead", "A second look", kNow)); }, 1},
        // The details clear the plan and the preview: only the received project's is drawn.
        OneDerivationCase{"UpdateDetails", "update_audit_project_details", project::test::previewed_project,
                          ",\"details\":" + records::to_json_compact(other_details()) + ",\"actor\":\"auditor\"",
                          [](AuditProject& p) {
                              // other_details() is called again here and must give the same values
                              // as the details in the request.
                              project::test::must(project::update_project_details(p, other_details(), "auditor", kNow));
                          },
                          1}),
    [](const ::testing::TestParamInfo<OneDerivationCase>& info) { return std::string(info.param.name); });

// The findings are taken from the project check directly and turned into an error by the shared
// conversion. Comparing the whole error covers its code, its message and the full list of issues,
// where the refusal table looks at the first issue.
TEST_F(SelectionRunCommands, AnInvalidProjectFailsWithTheChecksFirstFindingOverAllOfThem) {
    const AuditProject broken = broken_project();
    const auto findings = project::validate_audit_project(broken);
    // Without a finding there would be no refusal to compare, and the test would prove nothing
    // about the broken project.
    ASSERT_FALSE(findings.empty());
    const CommandAnswer answer = caller_.call("revise_audit_selection", with_project(broken, kRun));
    auto error = records::read_json_document<CommandError>(answer.json);
    ASSERT_TRUE(error.has_value()) << answer.json;
    EXPECT_EQ(*error, project_error_to_ui(findings));
}

// Arguments are read in order before any work; the first that cannot be read is the answer.
struct ArgumentCase {
    // One row of the unreadable-argument table. `answer` is the start of the reply, up to the
    // colon; the reader's own explanation follows and is not fixed here.
    const char* name;
    const char* command;
    std::string rest;
    std::string answer;
};

class SelectionRunArguments : public SelectionRunCommands, public ::testing::WithParamInterface<ArgumentCase> {};

TEST_P(SelectionRunArguments, AnswersTheFirstUnreadableArgument) {
    const ArgumentCase& c = GetParam();
    // The project can be read and finalised, so the refusal has to come from the arguments in
    // `rest`.
    const CommandAnswer answer = caller_.call(c.command, with_project(finalisable_project(), c.rest));
    EXPECT_FALSE(answer.ok);
    // These refusals are plain JSON strings rather than error objects, which is why the expected
    // text begins with a quotation mark.
    EXPECT_TRUE(answer.json.starts_with(c.answer)) << answer.json;
}

// The first case has two faults, a missing run ID and an override of 7, and the run ID is the one
// named, as it is read first. The override may be null or absent, as tests above show, but an
// empty object or an array with one text is refused rather than taken as none.
INSTANTIATE_TEST_SUITE_P(
    Commands, SelectionRunArguments,
    ::testing::Values(ArgumentCase{"FinaliseWithoutARunId", "finalise_audit_selection",
                                   ",\"actor\":\"lead\",\"firmPolicyOverride\":7",
                                   "\"invalid args `runId` for command `finalise_audit_selection`: "},
                      ArgumentCase{"ReviseWithAnEmptyOverride", "revise_audit_selection",
                                   kRun + ",\"firmPolicyOverride\":{}",
                                   "\"invalid args `firmPolicyOverride` for command `revise_audit_selection`: "},
                      ArgumentCase{"ReviseWithAOneTextOverride", "revise_audit_selection",
                                   kRun + ",\"firmPolicyOverride\":[\"why\"]",
                                   "\"invalid args `firmPolicyOverride` for command `revise_audit_selection`: "},
                      ArgumentCase{"PreviewWithoutAnActor", "preview_audit_selection", "",
                                   "\"invalid args `actor` for command `preview_audit_selection`: "},
                      ArgumentCase{"ReopenWithoutAReason", "reopen_audit_project", ",\"actor\":\"lead\"",
                                   "\"invalid args `reason` for command `reopen_audit_project`: "}),
    [](const ::testing::TestParamInfo<ArgumentCase>& info) { return std::string(info.param.name); });

// Holds the command's body as a function, since this test calls it without going through the
// dispatcher.
struct WorkerCase {
    const char* name;
    CommandBody body;
    std::string rest;
    std::string message;
};

class SelectionRunWorkers : public ::testing::TestWithParam<WorkerCase> {};

TEST_P(SelectionRunWorkers, AWorkerThatNeverRunsIsTheCommandsWorkerFailure) {
    const WorkerCase& c = GetParam();
    const std::optional<std::string> answer =
        answer_without_workers(c.body, with_project(finalisable_project(), c.rest));
    // An answer must still arrive when the work is not run; a command that left the page waiting
    // would stop the test here.
    ASSERT_TRUE(answer.has_value());
    // The whole error text is compared. The code is shared by the commands, so the message is what
    // tells the reader which one failed.
    EXPECT_EQ(*answer, CommandError::make("AUDIT_PROJECT_WORKER_FAILED", c.message).to_json_text());
}

// The messages begin with the command's own words, such as "Selection preview worker failed", and
// end with the same reason, the cancelled task.
INSTANTIATE_TEST_SUITE_P(Commands, SelectionRunWorkers,
                         ::testing::Values(WorkerCase{"Preview", &preview_audit_selection_command,
                                                      ",\"actor\":\"lead\"",
                                                      "Selection preview worker failed: the task was cancelled"},
                                           WorkerCase{"Finalise", &finalise_audit_selection_command, kRun,
                                                      "Selection finalisation worker failed: the task was cancelled"},
                                           WorkerCase{"Revise", &revise_audit_selection_command, kRun,
                                                      "Selection revision worker failed: the task was cancelled"}),
                         [](const ::testing::TestParamInfo<WorkerCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quarrow::commands
