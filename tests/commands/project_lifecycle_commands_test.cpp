// The project's creation and working-stage commands through the dispatcher: the page's JSON in, the
// one answer out, the clock stopped so that every recorded time is known.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "commands/project_commands.h"
#include "commands/workbook_commands.h"
#include "platform/json/json_text.h"
#include "platform/sha256.h"
#include "project/engagement.h"
#include "project/lifecycle_inputs.h"
#include "project/project_details.h"
#include "project/project_finalisation.h"
#include "project/project_validation.h"
#include "support/command_calls.h"
#include "support/fixture_files.h"
#include "support/zip_writer.h"

namespace quarrow::commands {
namespace {

namespace fs = std::filesystem;
using project::test::accepted_project;
using project::test::at;
using project::test::built_project;
using project::test::configured_project;
using project::test::created_project;
using project::test::kinds;
using project::test::must;
using project::test::previewed_project;
using records::AuditProject;
using records::ProjectCommandResult;
using records::ProjectHistoryKind;
using records::ProjectStatus;
using testing::CommandAnswer;
using testing::CommandCaller;
using testing::json_text;

// The one time the fixture's caller is given. Tests compare creation, modification, acceptance and
// history times with it exactly, so a command that took its time from elsewhere would fail.
const platform::Timestamp kNow = at("2025-03-05T09:00:00Z");

// Writes a record in compact JSON, the form in which it is pasted into the argument texts below.
// It also serves as readable output when a check on validation issues fails.
template <class T>
std::string json_of(const T& value) {
    std::string out;
    records::write_json_compact(value, out);
    return out;
}

// Expects success and reads the answer back as a typed result. When reading fails, the failure is
// recorded with the raw JSON and a default result is returned, so the calling test goes on without
// dereferencing an empty value.
ProjectCommandResult reply_of(const CommandAnswer& answer) {
    EXPECT_TRUE(answer.ok) << answer.json;
    auto reply = ProjectCommandResult::read_json(answer.json);
    EXPECT_TRUE(reply.has_value()) << answer.json;
    return reply ? std::move(*reply) : ProjectCommandResult{};
}

CommandError error_of(const CommandAnswer& answer) {
    EXPECT_FALSE(answer.ok) << answer.json;
    auto error = records::read_json_document<CommandError>(answer.json);
    EXPECT_TRUE(error.has_value()) << answer.json;
    return error ? std::move(*error) : CommandError{"<not an error object>", answer.json, {}};
}

// Leaving `field` out builds a finding that is tied to no input field. The findings about blank
// actors are of that kind, while those about project details name a path such as
// `details.auditObjective`.
records::ValidationIssue issue(std::string_view code, std::string_view message,
                               std::optional<std::string_view> field = std::nullopt) {
    return records::ValidationIssue::make(code, message, field);
}

// A project edited outside the lifecycle: its stored fingerprints no longer match.
AuditProject tampered(AuditProject p) {
    p.details.account_or_cycle = "Edited by hand";
    return p;
}

// Goes through the real reopening step on a finalised project instead of setting the status by
// hand, so the history and fingerprints come from the lifecycle code. `must` wraps the step
// because its result has to be a success here.
AuditProject reopened_project() {
    AuditProject p = project::test::finalised_project();
    must(project::reopen_project(p, "lead", "Add a unit", project::test::kReopened));
    return p;
}

// GoogleTest builds a new fixture for each test, so no caller is shared between tests. The project
// travels inside the arguments and comes back in the reply, which is why the tests pass whole
// projects as JSON.
class ProjectLifecycleCommandsTest : public ::testing::Test {
protected:
    CommandCaller caller_{kNow};
};

// ---------------------------------------------------------------------------------------------
// create_audit_project

CreateAuditProjectInput creation_input() {
    // A complete input that creation accepts. The tests below alter single fields of a fresh copy,
    // so a refusal can be traced to the altered field.
    return {"acc-rev", records::test::sample_project_details(), records::test::sample_facts(), "ann"};
}

// Separates two treatments of outer blanks: the id and the actor are trimmed before they are
// stored, while the details come back exactly as sent, with their leading and trailing spaces.
TEST_F(ProjectLifecycleCommandsTest, CreateTrimsTheIdAndActorButStoresTheDetailsAsGiven) {
    CreateAuditProjectInput input = creation_input();
    // The id is padded with a no-break space and a tab, and the actor below with an em space, so
    // trimming only the ASCII blanks would not pass.
    input.project_id = " \u00a0acc-rev\t";
    input.actor = "  ann \u2003";
    input.details.gl_source_description = "  General ledger FY2025  ";
    const CommandAnswer answer = caller_.call("create_audit_project", "{\"input\":" + json_of(input) + "}");
    const ProjectCommandResult reply = reply_of(answer);
    const AuditProject& p = reply.project;
    EXPECT_EQ(p.project_id, "acc-rev");
    EXPECT_EQ(p.schema_version, 8u);
    EXPECT_EQ(p.revision, 1u);
    EXPECT_EQ(p.status, ProjectStatus::draft);
    EXPECT_EQ(p.details, input.details);
    EXPECT_EQ(p.engagement, input.engagement);
    // The joined test is true as soon as one of these optionals is filled, so a new project has to
    // come back with none of the later stages set.
    EXPECT_FALSE(p.accepted_import || p.population || p.risk_config || p.sampling_plan || p.current_preview);
    EXPECT_EQ(p.created_at, kNow);
    EXPECT_EQ(p.last_modified_at, kNow);
    ASSERT_EQ(p.history.size(), 1u);
    // The whole event is compared. The first value is its place in the history, counted from 1,
    // and the actor is the trimmed `ann`, not the padded text that was sent.
    EXPECT_EQ(p.history[0], (records::ProjectHistoryEvent{1, ProjectHistoryKind::created, kNow, "ann", 1,
                                                          "Quarrow project created; no audit conclusion is implied.",
                                                          std::nullopt, std::nullopt}));
    project::test::expect_fingerprints_current(p);
    EXPECT_TRUE(reply.validation_issues.empty());
    EXPECT_TRUE(answer.json.starts_with("{\"project\":{")) << answer.json;
    // Checked on the raw text, because reading the reply into a record would hide the key names
    // and their order: project first, then the issues, then the notice.
    EXPECT_TRUE(
        answer.json.ends_with(",\"validationIssues\":[],\"notice\":\"Zelvik records population and selection "
                              "evidence only. It does not conclude that an assertion is satisfied or that "
                              "the population is complete.\"}"))
        << answer.json;
}

// The expected error repeats the code and message of its first finding and carries the full list
// beside them. Creation reports several blank fields together, as the first case shows with two
// findings, and it looks at the actor only once the required fields have passed.
TEST_F(ProjectLifecycleCommandsTest, CreateRefusals) {
    struct Case {
        std::string name;
        std::function<void(CreateAuditProjectInput&)> change;
        std::vector<records::ValidationIssue> issues;  // the first gives the code and message
    };
    const auto blank_actor = issue("AUDIT_REQUIRED_VALUE_MISSING", "A nonblank creation actor is required.");
    const std::vector<Case> cases = {
        {"blank id and GL source, every finding",
         [](auto& in) {
             in.project_id = " ";
             in.details.gl_source_description = "";
         },
         {issue("AUDIT_PROJECT_REQUIRED_FIELD", "A nonblank project ID is required.", "projectId"),
          issue("AUDIT_PROJECT_REQUIRED_FIELD", "A nonblank GL source description is required.",
                "details.glSourceDescription")}},
        {"blank completeness description",
         [](auto& in) { in.details.completeness_population_description = "\t"; },
         {issue("AUDIT_COMPLETENESS_DESCRIPTION_INVALID",
                "Completeness population description must be omitted or nonblank.",
                "details.completenessPopulationDescription")}},
        {"blank actor", [](auto& in) { in.actor = " \n "; }, {blank_actor}},
        {"empty actor", [](auto& in) { in.actor = ""; }, {blank_actor}},
        {"required fields are tested before the actor",
         [](auto& in) {
             in.actor = "";
             in.details.audit_objective = " ";
         },
         {issue("AUDIT_PROJECT_REQUIRED_FIELD", "A nonblank audit objective is required.", "details.auditObjective")}},
    };
    // Each case starts from a new valid input, so a change made by one case cannot leak into the
    // next.
    for (const Case& c : cases) {
        CreateAuditProjectInput input = creation_input();
        c.change(input);
        const CommandError error = error_of(caller_.call("create_audit_project", "{\"input\":" + json_of(input) + "}"));
        // Comparing the whole error also fixes the number and order of the findings. For the first
        // case the code and message are those of the blank project ID, and the GL source finding
        // follows second.
        EXPECT_EQ(error, (CommandError{c.issues.front().code, c.issues.front().message, c.issues})) << c.name;
    }
}

// ---------------------------------------------------------------------------------------------
// update_audit_project_details

std::string update_arguments(const AuditProject& p, const records::AuditProjectDetails& details,
                             std::string_view actor) {
    // The actor goes through `json_text` because it has to be quoted and escaped: a raw tab, which
    // one refusal case sends as the actor, is not allowed inside a JSON string.
    return "{\"project\":" + json_of(p) + ",\"details\":" + json_of(details) + ",\"actor\":" + json_text(actor) + "}";
}

// Sets the line between what new details leave standing and what they undo. The import, the
// population definition and the population must equal the earlier ones, while risk, plan and
// preview have to be set up again.
TEST_F(ProjectLifecycleCommandsTest, UpdateReplacesDetailsKeepsImportAndPopulationAndClearsRiskPlanPreview) {
    const AuditProject before = previewed_project();
    records::AuditProjectDetails details = before.details;
    // The outer spaces are part of the test: they must survive in the stored details, although the
    // blanks around the actor in the same call are removed.
    details.gl_source_description = " Ledger export v2 ";
    details.completeness_population_description = "All revenue journals";
    const ProjectCommandResult reply =
        reply_of(caller_.call("update_audit_project_details", update_arguments(before, details, " ann ")));
    const AuditProject& p = reply.project;
    EXPECT_EQ(p.details, details);
    EXPECT_EQ(p.accepted_import, before.accepted_import);
    EXPECT_EQ(p.population_definition, before.population_definition);
    EXPECT_EQ(p.population, before.population);
    EXPECT_FALSE(p.risk_config || p.sampling_plan || p.current_preview);
    EXPECT_EQ(p.status, ProjectStatus::in_progress);
    // Exactly one event is added. Its sequence number is the new length of the history, so a
    // project that had five events would get number 6.
    ASSERT_EQ(p.history.size(), before.history.size() + 1);
    EXPECT_EQ(p.history.back(),
              (records::ProjectHistoryEvent{static_cast<std::uint32_t>(p.history.size()),
                                            ProjectHistoryKind::details_updated, kNow, "ann", 1,
                                            "Project details changed; risk, plan, and preview must be configured "
                                            "again.",
                                            std::nullopt, std::nullopt}));
    EXPECT_EQ(p.last_modified_at, kNow);
    EXPECT_TRUE(reply.validation_issues.empty());
}

// There is no shortcut for unchanged details: the call still adds an event and moves a draft to in
// progress. Syncing engagement facts differs, since identical facts there leave the project as it
// was.
TEST_F(ProjectLifecycleCommandsTest, UpdateWithTheSameDetailsStillRecordsTheChange) {
    const AuditProject before = created_project();
    const AuditProject p =
        reply_of(caller_.call("update_audit_project_details", update_arguments(before, before.details, "ann"))).project;
    EXPECT_EQ(p.details, before.details);
    EXPECT_EQ(p.status, ProjectStatus::in_progress);
    EXPECT_EQ(kinds(p), (std::vector{ProjectHistoryKind::created, ProjectHistoryKind::details_updated}));
}

// Fixes the order of the checks as well as their texts. A finalised project is refused for its
// status even when the actor is blank too, and of two blank details only the first is reported,
// unlike creation, which lists them together.
TEST_F(ProjectLifecycleCommandsTest, UpdateRefusals) {
    struct Case {
        std::string name;
        AuditProject project;
        std::function<void(records::AuditProjectDetails&)> change;
        std::string actor;
        std::vector<records::ValidationIssue> issues;
    };
    // Carries the field `status`, so the refusal points at the project's state and not at one of
    // the submitted details.
    const auto finalised = issue("AUDIT_PROJECT_FINALISED_IMMUTABLE",
                                 "Reopen the project before changing current working state; prior snapshots "
                                 "remain immutable.",
                                 "status");
    const auto nothing = [](records::AuditProjectDetails&) {};
    const std::vector<Case> cases = {
        {"finalised, tested before a blank actor", project::test::finalised_project(), nothing, " ", {finalised}},
        {"blank actor",
         created_project(),
         nothing,
         "\t",
         {issue("AUDIT_REQUIRED_VALUE_MISSING", "A nonblank change actor is required.")}},
        {"two blank details, only the first finding",
         created_project(),
         [](auto& d) {
             d.account_or_cycle = " ";
             d.audit_objective = "";
         },
         "ann",
         {issue("AUDIT_PROJECT_REQUIRED_FIELD", "A nonblank account or cycle is required.", "details.accountOrCycle")}},
    };
    for (const Case& c : cases) {
        // Starting from the project's own details means that a case without a change sends valid
        // details, and the refusal has to come from the status or the actor.
        records::AuditProjectDetails details = c.project.details;
        c.change(details);
        const CommandError error =
            error_of(caller_.call("update_audit_project_details", update_arguments(c.project, details, c.actor)));
        EXPECT_EQ(error, (CommandError{c.issues.front().code, c.issues.front().message, c.issues})) << c.name;
    }
}

// The check of the received project comes first in every worker, with all its findings.
TEST_F(ProjectLifecycleCommandsTest, AProjectThatFailsItsCheckIsRefusedBeforeAnyStep) {
    // The edit is made on a project with its population built, so the build and configure calls
    // are not refused for a missing earlier stage. What remains to refuse them is the project's
    // own check.
    const AuditProject bad = tampered(built_project());
    // The update call also sends a blank actor. Since the expected answer is the list of project
    // findings, it shows that the project is checked before the actor.
    const std::vector<std::pair<std::string, std::string>> calls = {
        {"update_audit_project_details", update_arguments(bad, bad.details, " ")},
        {"build_audit_population", "{\"project\":" + json_of(bad) +
                                       ",\"definition\":" + json_of(testing::definition_of()) + ",\"actor\":\"ann\"}"},
        {"configure_audit_risk_and_plan",
         "{\"project\":" + json_of(bad) + ",\"riskConfig\":" + json_of(project::test::agreeing_config(bad)) +
             ",\"samplingPlan\":" + json_of(project::test::random_plan()) + ",\"actor\":\"ann\"}"},
    };
    const std::vector<records::ValidationIssue> findings = project::validate_audit_project(bad);
    // Guards the loop below: with no findings, the test would no longer be about a project that
    // fails its check. The comparison then requires the same findings from the three commands.
    ASSERT_FALSE(findings.empty());
    for (const auto& [command, arguments] : calls) {
        EXPECT_EQ(error_of(caller_.call(command, arguments)), project_error_to_ui(findings)) << command;
    }
}

// ---------------------------------------------------------------------------------------------
// The working stages and the project's status.

TEST_F(ProjectLifecycleCommandsTest, StatusMatrixOfTheWorkingStages) {
    enum class Stage { created, accepted, built, reopened, finalised };
    struct Case {
        std::string name;
        std::string command;
        Stage stage;
        // Filled and empty values lead to different checks in the loop, and they also decide how
        // `outcome` is read.
        std::optional<ProjectStatus> status;  // none: refused
        std::string outcome;                  // the history kind appended, or the refusal's code
    };
    const std::vector<Case> cases = {
        {"update draft", "update_audit_project_details", Stage::created, ProjectStatus::in_progress, "details_updated"},
        {"update in progress", "update_audit_project_details", Stage::built, ProjectStatus::in_progress,
         "details_updated"},
        {"update reopened", "update_audit_project_details", Stage::reopened, ProjectStatus::reopened,
         "details_updated"},
        {"update finalised", "update_audit_project_details", Stage::finalised, std::nullopt,
         "AUDIT_PROJECT_FINALISED_IMMUTABLE"},
        {"build without import", "build_audit_population", Stage::created, std::nullopt, "AUDIT_IMPORT_REQUIRED"},
        {"build in progress", "build_audit_population", Stage::accepted, ProjectStatus::in_progress,
         "population_built"},
        {"build reopened", "build_audit_population", Stage::reopened, ProjectStatus::reopened, "population_built"},
        {"build finalised", "build_audit_population", Stage::finalised, std::nullopt,
         "AUDIT_PROJECT_FINALISED_IMMUTABLE"},
        {"configure without population", "configure_audit_risk_and_plan", Stage::accepted, std::nullopt,
         "AUDIT_POPULATION_REQUIRED"},
        {"configure in progress", "configure_audit_risk_and_plan", Stage::built, ProjectStatus::in_progress,
         "risk_or_plan_updated"},
        {"configure reopened", "configure_audit_risk_and_plan", Stage::reopened, ProjectStatus::reopened,
         "risk_or_plan_updated"},
        {"configure finalised", "configure_audit_risk_and_plan", Stage::finalised, std::nullopt,
         "AUDIT_PROJECT_FINALISED_IMMUTABLE"},
    };
    for (const Case& c : cases) {
        AuditProject p;
        // Projects are built per row through the shared helpers, so a row's result does not depend
        // on the rows before it.
        switch (c.stage) {
            case Stage::created:
                p = created_project();
                break;
            case Stage::accepted:
                p = accepted_project();
                break;
            case Stage::built:
                p = built_project();
                break;
            case Stage::reopened:
                p = reopened_project();
                break;
            case Stage::finalised:
                p = project::test::finalised_project();
                break;
        }
        // The actor is written before the other arguments here, while `update_arguments` puts it
        // last. Both orders have to work, because the arguments are found by key.
        std::string arguments = "{\"project\":" + json_of(p) + ",\"actor\":\"ann\"";
        if (c.command == "update_audit_project_details") arguments += ",\"details\":" + json_of(p.details);
        if (c.command == "build_audit_population") arguments += ",\"definition\":" + json_of(testing::definition_of());
        if (c.command == "configure_audit_risk_and_plan") {
            // The risk configuration is derived from the very project being sent. That also holds
            // for the rows that expect a refusal, so the refusal is about the stage and not about
            // a configuration made for another project.
            arguments += ",\"riskConfig\":" + json_of(project::test::agreeing_config(p)) +
                         ",\"samplingPlan\":" + json_of(project::test::random_plan());
        }
        const CommandAnswer answer = caller_.call(c.command, arguments + "}");
        // A refused row ends here, since there is no project in the answer to look at. Only the
        // code is compared; the full texts are fixed in the tests for the single commands.
        if (!c.status) {
            EXPECT_EQ(error_of(answer).code, c.outcome) << c.name;
            continue;
        }
        const ProjectCommandResult reply = reply_of(answer);
        EXPECT_EQ(reply.project.status, *c.status) << c.name;
        // The kind is compared in its JSON form, quotes included, so the table can hold plain
        // names: `population_built` is matched against `"population_built"`.
        EXPECT_EQ(json_of(reply.project.history.back().kind), "\"" + c.outcome + "\"") << c.name;
        EXPECT_EQ(reply.project.history.back().at, kNow) << c.name;
        // An accepted change must also leave a project that passes its own check, so stale
        // fingerprints after a stage would show up here.
        EXPECT_TRUE(reply.validation_issues.empty()) << c.name << ": " << json_of(reply.validation_issues);
    }
}

// Rebuilds the population on a project that had already gone further. The new definition and
// population replace the old ones, and risk, plan and preview are dropped because they were made
// for the earlier population.
TEST_F(ProjectLifecycleCommandsTest, BuildStoresThePopulationAndClearsWhatLiesDownstream) {
    const AuditProject before = previewed_project();
    // Asks for lines and debits explicitly, so the definition that comes back can be compared with
    // the one that was sent.
    const auto definition = testing::definition_of(records::SamplingUnitKind::line, records::SignScope::debits);
    const ProjectCommandResult reply = reply_of(caller_.call(
        "build_audit_population",
        "{\"project\":" + json_of(before) + ",\"definition\":" + json_of(definition) + ",\"actor\":\" ann \"}"));
    const AuditProject& p = reply.project;
    EXPECT_EQ(p.population_definition, definition);
    ASSERT_TRUE(p.population);
    // The expected population is built directly from the accepted import and the same definition,
    // so the command may not add to or alter the result of the build.
    EXPECT_EQ(*p.population, testing::built(p.accepted_import->import_result, definition));
    EXPECT_FALSE(p.risk_config || p.sampling_plan || p.current_preview);
    EXPECT_EQ(p.history.back().actor, "ann");
    EXPECT_TRUE(reply.validation_issues.empty());

    // Uses the same `before` again, which the first call could not change, since the project was
    // sent as text. An empty actor is refused just like one made of blanks.
    const CommandError blank = error_of(caller_.call(
        "build_audit_population",
        "{\"project\":" + json_of(before) + ",\"definition\":" + json_of(definition) + ",\"actor\":\"\"}"));
    EXPECT_EQ(blank, CommandError::from_issue(
                         issue("AUDIT_REQUIRED_VALUE_MISSING", "A nonblank population actor is required.")));
}

// The page may send any factor policy, but what is stored is the pinned default. The rest of the
// judgement is kept, so the two kinds of value must not be mixed up when this step is changed.
TEST_F(ProjectLifecycleCommandsTest, ConfigureStoresTheDefaultFactorPolicyWhateverThePageSent) {
    const AuditProject before = built_project();
    records::SamplingPlan plan = project::test::random_plan();
    records::MusJudgement judgement = records::test::receivables_judgement();
    // Set to a recognisable 100 so that the check at the end can tell that this amount came from
    // the page and was not replaced along with the policy.
    judgement.specific_materiality = testing::dec("100");
    // A policy with its own version name and factors 3.00, 2 and 1. None of it may reach the
    // stored plan.
    judgement.policy = {"firm-own", testing::dec("3.00"), testing::dec("2"), testing::dec("1")};
    plan.method = records::SamplingMethod::MonetaryUnitSampling{judgement};
    const ProjectCommandResult reply = reply_of(caller_.call(
        "configure_audit_risk_and_plan", "{\"project\":" + json_of(before) +
                                             ",\"riskConfig\":" + json_of(project::test::agreeing_config(before)) +
                                             ",\"samplingPlan\":" + json_of(plan) + ",\"actor\":\"ann\"}"));
    ASSERT_TRUE(reply.project.sampling_plan);
    // Equality of the whole plan means that pinning the policy is the one difference allowed
    // between what was sent and what is stored.
    EXPECT_EQ(*reply.project.sampling_plan, project::pin_default_risk_factor_policy(plan));
    const auto& stored =
        std::get<records::SamplingMethod::MonetaryUnitSampling>(reply.project.sampling_plan->method).judgement;
    // The literal version stands beside the comparison above because both sides of that one use
    // the same pinning rule; a changed default would pass there and fail here.
    EXPECT_EQ(stored.policy.policy_version, "wqj-2.78-1.74-0.96-v1");
    EXPECT_EQ(stored.specific_materiality, judgement.specific_materiality);
    EXPECT_EQ(reply.project.risk_config, project::test::agreeing_config(before));
    EXPECT_TRUE(reply.validation_issues.empty());
}

// ---------------------------------------------------------------------------------------------
// accept_audit_import

using namespace quarrow::testing::sheet_xml;

// Headings in row 1 and three postings; `extra_sheet` changes the file but not the GL sheet.
std::string ledger_bytes(bool extra_sheet = false) {
    // The amounts are number cells and the rest, dates included, are text cells. Rows 2 and 4 hold
    // debits of 100.5 and 7.25, row 3 a credit of 20, so both amount columns are in use and each
    // posting fills just one of them.
    testing::XlsxBook book;
    book.sheets.push_back(
        {"GL", row(1, cell("A1", "Date") + cell("B1", "Account") + cell("C1", "Description") + cell("D1", "Debit") +
                          cell("E1", "Credit")) +
                   row(2, cell("A2", "2024-01-31") + cell("B2", "4000") + cell("C2", "Rent") + number("D2", "100.5")) +
                   row(3, cell("A3", "2024-02-29") + cell("B3", "4000") + cell("C3", "Sale") + number("E3", "20")) +
                   row(4, cell("A4", "2024-03-31") + cell("B4", "5000") + cell("C4", "Stock") + number("D4", "7.25"))});
    // Adding a sheet changes the file's hash while the GL rows stay the same. A test needs this to
    // tell a changed workbook from a changed import.
    if (extra_sheet) book.sheets.push_back({"Notes", row(1, cell("A1", "note")), "visible"});
    return testing::make_xlsx(book);
}

// Adds a real workbook on disk and a finished preflight to the fixture. `SetUp` writes the file,
// fills in the request, runs the preflight and keeps its fingerprint and import, which the tests
// then hand to the accepting command or compare with its result.
class AcceptImportCommandTest : public ProjectLifecycleCommandsTest {
protected:
    void SetUp() override {
        // The directory carries the name of the running test, so tests of this fixture that run
        // side by side do not overwrite each other's workbook. Whatever an earlier run left there
        // is removed first.
        dir_ = fs::path(testing::temp_path(
            "accept-import-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name())));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        path_ = (dir_ / "ledger.xlsx").string();
        write(ledger_bytes());
        request_.path = path_;
        // Hashes a second rendering of the workbook, not the file itself. This works only while
        // the same content gives the same bytes; otherwise the commands would see a workbook that
        // differs from the expected one.
        request_.expected_workbook_fingerprint = platform::sha256_hex(ledger_bytes());
        request_.sheet_name = "GL";
        request_.header_row = 1;
        // Columns are counted from 0, so 3 and 4 are D and E, the debit and credit headings, and
        // the 0, 1 and 2 below are A to C. The header row is counted from 1, as in the sheet.
        request_.mapping.amount = records::DebitCreditAmounts{3, 4, records::SignConvention::debit_positive};
        request_.mapping.transaction_date = 0;
        request_.mapping.account_code = 1;
        request_.mapping.description = 2;
        // The reviewed preflight, as the page runs it before accepting.
        const CommandAnswer run = caller_.call("run_audit_import_from_file", "{\"request\":" + json_of(request_) + "}");
        // A fatal failure in `SetUp` keeps GoogleTest from running the test body, so no test goes
        // on with an empty fingerprint or import.
        ASSERT_TRUE(run.ok) << run.json;
        auto value = platform::parse_json(run.json);
        ASSERT_TRUE(value.has_value());
        // Stored as a string of its own, because the parsed value it is read from is gone when
        // `SetUp` returns.
        acceptance_fingerprint_ = std::string(value->find("acceptanceFingerprint")->as_string());
        auto import = records::read_json_value<records::ImportResult>(*value->find("import"));
        ASSERT_TRUE(import.has_value());
        reviewed_import_ = std::move(*import);
    }

public:
    // Public because the table of refusals calls it through a reference to this class from inside
    // a derived test, where a protected member could not be reached. The temporary stream is
    // closed at the end of the statement, so the bytes are in the file before a command reads it;
    // binary mode keeps them unaltered.
    void write(const std::string& bytes) { std::ofstream(path_, std::ios::binary) << bytes; }

protected:
    // Sends the four arguments of the accepting command. The fingerprint is separate from the
    // request, so a test can change either one and leave the other as reviewed.
    CommandAnswer accept(const AuditProject& p, const ImportFileRequest& request, std::string_view fingerprint,
                         std::string_view actor = "ann") {
        return caller_.call("accept_audit_import", "{\"project\":" + json_of(p) + ",\"request\":" + json_of(request) +
                                                       ",\"expectedAcceptanceFingerprint\":" + json_text(fingerprint) +
                                                       ",\"actor\":" + json_text(actor) + "}");
    }

    fs::path dir_;
    std::string path_;
    ImportFileRequest request_;
    std::string acceptance_fingerprint_;
    records::ImportResult reviewed_import_;
};

// The command is sent the request and the fingerprint, not the import itself. The stored import
// must therefore come from reading the workbook again, and it has to equal the one seen in the
// preflight.
TEST_F(AcceptImportCommandTest, AcceptsTheRerunOfTheReviewedImport) {
    const ProjectCommandResult reply = reply_of(accept(created_project(), request_, acceptance_fingerprint_, " ann "));
    const AuditProject& p = reply.project;
    ASSERT_TRUE(p.accepted_import);
    EXPECT_EQ(p.accepted_import->import_result, reviewed_import_);
    // What is stored is the same fingerprint the preflight reported, which ties the accepted
    // import to the result that was reviewed.
    EXPECT_EQ(p.accepted_import->full_import_fingerprint, acceptance_fingerprint_);
    EXPECT_EQ(p.accepted_import->accepted_at, kNow);
    EXPECT_EQ(p.accepted_import->accepted_by, "ann");
    EXPECT_EQ(p.status, ProjectStatus::in_progress);
    EXPECT_EQ(kinds(p), (std::vector{ProjectHistoryKind::created, ProjectHistoryKind::import_accepted}));
    EXPECT_TRUE(reply.validation_issues.empty());
}

// Accepting over an earlier import undoes more than other changes do: the population definition
// and the population go too, since they were built from the postings that are being replaced.
TEST_F(AcceptImportCommandTest, AReplacementClearsThePopulationAndSaysSo) {
    const AuditProject before = previewed_project();
    const ProjectCommandResult reply = reply_of(accept(before, request_, acceptance_fingerprint_));
    const AuditProject& p = reply.project;
    EXPECT_EQ(p.accepted_import->import_result, reviewed_import_);
    EXPECT_FALSE(p.population_definition || p.population || p.risk_config || p.sampling_plan || p.current_preview);
    ASSERT_GT(p.history.size(), before.history.size());
    // Looks at the first event added after the old history, not at the last one, because the check
    // above allows the acceptance to add more than one.
    EXPECT_EQ(p.history[before.history.size()].kind, ProjectHistoryKind::import_replaced);
    EXPECT_TRUE(reply.validation_issues.empty());
}

// Where a case breaks two things at once, the expected code shows which check comes first. The
// first case has a bad project, fingerprint and path and is answered with the project's findings;
// the second has a bad fingerprint and path and is answered with the fingerprint's code.
TEST_F(AcceptImportCommandTest, RefusalsInTheOrderOfTheSteps) {
    struct Case {
        std::string name;
        AuditProject project;
        // Receives the fixture as well as the request and fingerprint, because one case has to
        // change the workbook on disk and not the arguments.
        std::function<void(AcceptImportCommandTest&, ImportFileRequest&, std::string&)> change;
        std::string actor;
        std::string code;
        std::string message;  // checked when given
    };
    const auto keep = [](AcceptImportCommandTest&, ImportFileRequest&, std::string&) {};
    // An empty code marks the case whose expected error is computed in the loop. The fingerprint
    // of 64 zeros is well formed, so it passes the format check and is refused later, when it is
    // compared with the one from the new run.
    const std::vector<Case> cases = {
        {"project check first", tampered(created_project()),
         [](auto&, auto& request, auto& fingerprint) {
             fingerprint = "nope";
             request.path = "relative.xls";
         },
         "ann", "", ""},
        {"upper-case fingerprint, before the workbook is looked at", created_project(),
         [](auto&, auto& request, auto& fingerprint) {
             // Raises just the letters a to f, for example `b` to `B`, and leaves the digits
             // alone. The value is the same in hexadecimal, but the command takes only the
             // lower-case form. The case needs at least one letter in the fingerprint to have an
             // effect.
             for (char& ch : fingerprint)
                 if (ch >= 'a' && ch <= 'f') ch = static_cast<char>(ch - 'a' + 'A');
             request.path = "relative.xls";
         },
         "ann", "AUDIT_IMPORT_ACCEPTANCE_FINGERPRINT_INVALID",
         "Run and review the native import preflight before accepting it."},
        {"63-character fingerprint", created_project(), [](auto&, auto&, auto& fingerprint) { fingerprint.pop_back(); },
         "ann", "AUDIT_IMPORT_ACCEPTANCE_FINGERPRINT_INVALID", ""},
        {"legacy workbook path", created_project(),
         [](auto&, auto& request, auto&) { request.path.replace(request.path.size() - 4, 4, "xls"); }, "ann",
         "AUDIT_WORKBOOK_FILE_TYPE_UNSUPPORTED", "Only native .xlsx workbooks are supported."},
        {"workbook changed since the scan, the sheet alike", created_project(),
         [](auto& test, auto&, auto&) { test.write(ledger_bytes(true)); }, "ann", "AUDIT_WORKBOOK_CHANGED_SINCE_SCAN",
         "The source workbook changed after its structure was reviewed. Scan it again before accepting the import."},
        {"missing sheet", created_project(), [](auto&, auto& request, auto&) { request.sheet_name = "Other"; }, "ann",
         "AUDIT_WORKBOOK_LOAD_FAILED", ""},
        {"a changed decision", created_project(),
         [](auto&, auto& request, auto&) {
             // The file and the mapping stay as they were; a single exclusion differs from the
             // reviewed request. That is enough for a refusal, so the acceptance fingerprint has
             // to depend on the user's decisions too.
             request.decisions.user_exclusions = {project::test::decision(3, "duplicate", "ann")};
         },
         "ann", "AUDIT_IMPORT_PREVIEW_CHANGED",
         "The source workbook or reviewed import choices changed after preflight. Run and review the native "
         "preflight again before accepting it."},
        {"another preflight's fingerprint", created_project(),
         [](auto&, auto&, auto& fingerprint) { fingerprint = std::string(64, '0'); }, "ann",
         "AUDIT_IMPORT_PREVIEW_CHANGED", ""},
        {"finalised project", project::test::finalised_project(), keep, "ann", "AUDIT_PROJECT_FINALISED_IMMUTABLE", ""},
        {"blank actor", created_project(), keep, " ", "AUDIT_REQUIRED_VALUE_MISSING",
         "A nonblank import acceptance actor is required."},
    };
    for (const Case& c : cases) {
        // Writes the original workbook again before each case, because one of them replaces the
        // file. Request and fingerprint are copied for the same reason: the members must stay as
        // `SetUp` left them.
        write(ledger_bytes());
        ImportFileRequest request = request_;
        std::string fingerprint = acceptance_fingerprint_;
        c.change(*this, request, fingerprint);
        const CommandError error = error_of(accept(c.project, request, fingerprint, c.actor));
        // For the project that fails its check, the whole error is compared with the findings of
        // the validation, so the list need not be spelled out in the table.
        if (c.code.empty()) {
            EXPECT_EQ(error, project_error_to_ui(project::validate_audit_project(c.project))) << c.name;
            continue;
        }
        // The message is added to the output because several causes may share a code, and it tells
        // which one was met.
        EXPECT_EQ(error.code, c.code) << c.name << ": " << error.message;
        if (!c.message.empty()) {
            EXPECT_EQ(error.message, c.message) << c.name;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// sync_audit_engagement_facts

// An engagement whose first section resolves to exactly `facts`.
records::Engagement engagement_holding(const records::ResolvedEngagementFacts& facts) {
    // Starts from the sample engagement and overwrites its first section and header with the given
    // facts. Tests then change one value and sync, so any difference the command finds is the one
    // the test made.
    records::Engagement e = records::test::sample_engagement();
    e.engagement_id = facts.engagement_id;
    e.revision = facts.engagement_revision;
    e.details = facts.details;
    records::EngagementAccount& a = e.accounts[0];
    a.account_id = facts.account_id;
    a.account_name = facts.account_name;
    a.sampling_unit_description = facts.sampling_unit_description;
    a.completeness_consideration = facts.completeness_consideration;
    a.misstatement_definition = facts.misstatement_definition;
    // Takes over the source, meaning inherited or overridden, and not the resolved amount. The
    // amount is worked out again when the facts are resolved, so an inherited one follows the
    // performance materiality.
    a.specific_materiality = facts.specific_materiality_source;
    a.judgements = facts.judgements;
    a.project.reset();
    return e;
}

std::string sync_arguments(const AuditProject& p, const records::Engagement& e, std::string_view actor = "ann") {
    return "{\"project\":" + json_of(p) + ",\"engagement\":" + json_of(e) + ",\"actor\":" + json_text(actor) + "}";
}

// A draft project whose section inherits the engagement's performance materiality.
AuditProject inheriting_project() {
    records::ResolvedEngagementFacts facts = records::test::sample_facts();
    facts.specific_materiality_source = records::SpecificMateriality::Inherited{};
    // The resolved amount has to agree with the inherited source. If it kept the sample's own
    // figure, syncing identical facts would find a difference and the case for an unchanged draft
    // would fail.
    facts.specific_materiality = facts.details.performance_materiality;
    auto p = project::create_audit_project("p-1", records::test::sample_project_details(), facts, "auditor",
                                           project::test::kCreated);
    // GoogleTest's fatal assertions cannot be used in a function that returns a value, so a failed
    // creation is thrown and fails the test that asked for the project.
    if (!p) throw std::runtime_error(p.error().message);
    return std::move(*p);
}

// Sorts the effects of a sync into three: equal facts change nothing, facts the plan does not rest
// on are taken over with the plan kept, and changed materiality amounts or judgements also clear
// risk, plan and preview.
TEST_F(ProjectLifecycleCommandsTest, SyncComparesEveryFactAndInvalidatesOnlyWhatThePlanRestsOn) {
    enum class Outcome { unchanged, refreshed, plan_invalidated };
    struct Case {
        std::string name;
        // A function and not a finished project, so that cases can choose between a configured
        // project and a draft, and each run gets a new one.
        std::function<AuditProject()> project;
        std::function<void(records::Engagement&)> change;
        Outcome outcome;
    };
    const std::function<AuditProject()> configured = [] { return configured_project(); };
    // The return type is spelled out because a plain lambda would return a copy of the section,
    // and the changes made by the cases would be lost.
    const auto section = [](records::Engagement& e) -> records::EngagementAccount& { return e.accounts[0]; };
    const std::vector<Case> cases = {
        {"identical facts", configured, [](auto&) {}, Outcome::unchanged},
        {"identical facts leave a draft a draft", inheriting_project, [](auto&) {}, Outcome::unchanged},
        {"amounts equal in value but written otherwise", configured,
         [&](auto& e) {
             // The amount was written as 1500.00 and is sent as 1500 with the same reason. Amounts
             // are compared by value, so this counts as no change; a comparison of their texts
             // would record an update for nothing.
             section(e).specific_materiality =
                 records::SpecificMateriality::Override{testing::dec("1500"), "Sensitive to the covenant"};
             e.details.overall_materiality = testing::dec("100000");
         },
         Outcome::unchanged},
        {"engagement revision only", configured, [](auto& e) { e.revision += 1; }, Outcome::refreshed},
        {"section name only", configured, [&](auto& e) { section(e).account_name = "Turnover"; }, Outcome::refreshed},
        {"reviewer removed", configured, [](auto& e) { e.details.reviewer.reset(); }, Outcome::refreshed},
        {"override reason only", configured,
         [&](auto& e) {
             section(e).specific_materiality = records::SpecificMateriality::Override{testing::dec("1500.00"), "New"};
         },
         Outcome::refreshed},
        {"inherited becomes an override of the same amount", inheriting_project,
         [&](auto& e) {
             // The source changes from inherited to a stated figure while the amount stays at
             // 75000.00. The facts are refreshed, but the plan is not touched, because it depends
             // on the amount and not on where it comes from.
             section(e).specific_materiality =
                 records::SpecificMateriality::Override{testing::dec("75000.00"), "Same figure, stated"};
         },
         Outcome::refreshed},
        {"overall materiality", configured, [](auto& e) { e.details.overall_materiality = testing::dec("90000"); },
         Outcome::plan_invalidated},
        {"performance materiality", configured,
         [](auto& e) { e.details.performance_materiality = testing::dec("70000"); }, Outcome::plan_invalidated},
        {"specific materiality amount", configured,
         [&](auto& e) {
             // The reason is left as it was, so the lower amount alone must invalidate the plan.
             // The case above that changes just the reason is its opposite.
             section(e).specific_materiality =
                 records::SpecificMateriality::Override{testing::dec("1400.00"), "Sensitive to the covenant"};
         },
         Outcome::plan_invalidated},
        {"judgement grid", configured, [&](auto& e) { section(e).judgements[0].rmm = records::RiskGrade::low; },
         Outcome::plan_invalidated},
        {"one judgement fewer", configured, [&](auto& e) { section(e).judgements.pop_back(); },
         Outcome::plan_invalidated},
    };
    for (const Case& c : cases) {
        const AuditProject before = c.project();
        records::Engagement engagement = engagement_holding(before.engagement);
        c.change(engagement);
        const ProjectCommandResult reply =
            reply_of(caller_.call("sync_audit_engagement_facts", sync_arguments(before, engagement, " ann ")));
        const AuditProject& p = reply.project;
        EXPECT_TRUE(reply.validation_issues.empty()) << c.name << ": " << json_of(reply.validation_issues);
        if (c.outcome == Outcome::unchanged) {
            // Comparing the whole project rules out a new event, a new modification time or a
            // change of status, so a draft stays a draft.
            EXPECT_EQ(p, before) << c.name;
            continue;
        }
        // The expected facts are resolved from the changed engagement, for the section the project
        // already belongs to. Taking them from `before` would miss the change under test.
        auto resolved = project::resolve_engagement_facts(engagement, before.engagement.account_id);
        ASSERT_TRUE(resolved) << c.name;
        EXPECT_EQ(p.engagement, *resolved) << c.name;
        // A real change moves a draft on as well: the case that turns an inherited amount into an
        // override starts from a draft and must end in progress.
        EXPECT_EQ(p.status, ProjectStatus::in_progress) << c.name;
        ASSERT_EQ(p.history.size(), before.history.size() + 1) << c.name;
        const records::ProjectHistoryEvent& event = p.history.back();
        EXPECT_EQ(event.kind, ProjectHistoryKind::details_updated) << c.name;
        EXPECT_EQ(event.actor, "ann") << c.name;
        EXPECT_EQ(event.at, kNow) << c.name;
        // The note is what tells the two kinds of change apart in the history, since both are
        // recorded as `details_updated`.
        if (c.outcome == Outcome::refreshed) {
            EXPECT_EQ(event.note, project::FACTS_REFRESHED_NOTE) << c.name;
            EXPECT_EQ(p.risk_config, before.risk_config) << c.name;
            EXPECT_EQ(p.sampling_plan, before.sampling_plan) << c.name;
        } else {
            EXPECT_EQ(event.note, project::FACTS_REFRESHED_PLAN_INVALIDATED_NOTE) << c.name;
            EXPECT_FALSE(p.risk_config || p.sampling_plan || p.current_preview) << c.name;
            // Only what depends on materiality and judgements is cleared. The population comes
            // from the postings and must come through a sync unchanged.
            EXPECT_EQ(p.population, before.population) << c.name;
        }
    }
}

// Fixes the order of the refusals: missing section, failed project check, finalised status, blank
// actor. The first and third checks below combine two faults to show which one is answered.
TEST_F(ProjectLifecycleCommandsTest, SyncRefusals) {
    const AuditProject sound = configured_project();
    const records::Engagement engagement = engagement_holding(sound.engagement);
    records::Engagement without_section = engagement;
    // Renaming the section's id leaves the engagement with nothing under `acc-rev`, the id the
    // project looks for and the one the refusal quotes.
    without_section.accounts[0].account_id = "acc-other";
    const AuditProject finalised = project::test::finalised_project();

    // The section is resolved before the project is checked.
    EXPECT_EQ(
        error_of(caller_.call("sync_audit_engagement_facts", sync_arguments(tampered(sound), without_section))),
        CommandError::from_issue(issue("ACCOUNT_NOT_FOUND", "No account 'acc-rev' in this engagement.", "accountId")));
    // The same tampered project, now with a section that can be resolved, gets as far as the
    // project check and returns its findings.
    EXPECT_EQ(error_of(caller_.call("sync_audit_engagement_facts", sync_arguments(tampered(sound), engagement))),
              project_error_to_ui(project::validate_audit_project(tampered(sound))));
    // The engagement holds exactly the project's facts, so a sync would change nothing. A
    // finalised project is refused all the same, and its status is tested before the empty actor.
    EXPECT_EQ(error_of(caller_.call("sync_audit_engagement_facts",
                                    sync_arguments(finalised, engagement_holding(finalised.engagement), ""))),
              CommandError::from_issue(issue("AUDIT_PROJECT_FINALISED_IMMUTABLE",
                                             "Reopen the project before changing current working state; prior "
                                             "snapshots remain immutable.",
                                             "status")));
    // Here too the facts are identical, so the actor is required even when there would be nothing
    // to record.
    EXPECT_EQ(error_of(caller_.call("sync_audit_engagement_facts", sync_arguments(sound, engagement, "\t"))),
              CommandError::from_issue(
                  issue("AUDIT_REQUIRED_VALUE_MISSING", "A nonblank engagement sync actor is required.")));
}

TEST_F(ProjectLifecycleCommandsTest, ArgumentsAreReadInOrderBeforeAnyWork) {
    // The actor is left out and the project is tampered with. The answer is about the missing
    // argument, so the arguments are read before the project is checked.
    const CommandAnswer answer =
        caller_.call("update_audit_project_details", "{\"project\":" + json_of(tampered(created_project())) +
                                                         ",\"details\":" + json_of(created_project().details) + "}");
    ASSERT_FALSE(answer.ok);
    // The refusal of an argument is a plain JSON string, not an object with code, message and
    // issues. It is compared as raw text for that reason, since `error_of` expects the object
    // form.
    EXPECT_EQ(answer.json, json_text("invalid args `actor` for command `update_audit_project_details`: command "
                                     "update_audit_project_details missing required key actor"));
}

}  // namespace
}  // namespace quarrow::commands
