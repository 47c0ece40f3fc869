/*
 * Gives sound and damaged projects to the validator and compares the complete list of findings,
 * order included. A table of tamperings drives two parameterised tests: one fixes the expected
 * list on a single thread, the other requires the same list from other thread counts. Damaged
 * projects are usually resealed after the edit, so that the rule for the edited member answers
 * instead of the fingerprint checks. Further tests count how often the selection is derived again
 * and fix the reply sent to callers, both as a record and as compact JSON.
 */
#include "project/project_validation.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "project/lifecycle_inputs.h"
#include "project/project_command_result.h"
#include "project/project_history_detail.h"
#include "project/snapshot_verification.h"

namespace quarrow::project {
namespace {

using namespace quarrow::project::test;
using records::AuditProject;
using records::ValidationIssue;
using K = records::ProjectHistoryKind;
using Findings = std::vector<ValidationIssue>;

// Recomputes the stored fingerprints after an edit. Without it the edited projects would also
// report a fingerprint mismatch, and their expected lists would no longer hold.
void reseal(AuditProject& p) { must(refresh_fingerprints(p)); }

ValidationIssue issue(const char* code, const char* message, std::optional<std::string> field) {
    return ValidationIssue{code, message, std::move(field)};
}

// Shared by the cases where a snapshot follows one that failed, or where a snapshot appears twice.
const ValidationIssue kChainInvalid =
    issue("AUDIT_RUN_REVISION_CHAIN_INVALID", "Finalised sample-run revisions are not a contiguous immutable chain.",
          "finalisedSnapshots");

// The fixtures stop at different stages, from a project just created to one with two finalised
// snapshots, so a rule that demands state too early shows up here as an unexpected finding.
TEST(ValidateAuditProject, SoundProjectsInEveryStateHaveNoFindings) {
    EXPECT_EQ(validate_audit_project(created_project()), Findings{});
    EXPECT_EQ(validate_audit_project(configured_project()), Findings{});
    EXPECT_EQ(validate_audit_project(previewed_project()), Findings{});
    EXPECT_EQ(validate_audit_project(revised_project()), Findings{});
}

// Each tampering (resealed unless the fingerprints are what it breaks) and the findings it gives,
// whole and in order.
struct Tampering {
    // Turned into a test name at the end of the table's use, where other characters become
    // underscores; two names that differ in punctuation alone would collide.
    const char* name;
    // A function rather than a finished project, so the costly building and editing happens when a
    // test runs and not while the suite is being registered.
    std::function<AuditProject()> make;
    Findings expected;
};

// Works on its own copy. Pass false for seal when the stale fingerprint is itself among the
// expected findings.
AuditProject tampered(AuditProject p, const std::function<void(AuditProject&)>& edit, bool seal = true) {
    edit(p);
    if (seal) reseal(p);
    return p;
}

// The expected lists are complete: a rule that starts to report more, or reports in another order,
// fails the case even if the intended finding is still there.
std::vector<Tampering> tamperings() {
    return {
        {"other schema, everything else broken",
         [] {
             return tampered(revised_project(), [](AuditProject& p) {
                 // An unsupported schema ends the check. Revision 0 and an empty history would
                 // break later rules, yet the schema finding stands alone.
                 p.schema_version = 7;
                 p.revision = 0;
                 p.history.clear();
             });
         },
         {issue("AUDIT_PROJECT_SCHEMA_UNSUPPORTED", "Project schema 7 is unsupported; expected 8.", "schemaVersion")}},
        {"history note edited",
         [] { return tampered(revised_project(), [](AuditProject& p) { p.history[1].note = "edited"; }, false); },
         {issue("AUDIT_PROJECT_HISTORY_FINGERPRINT_MISMATCH",
                "Project history was removed, reordered, or changed after it was recorded.", "historyFingerprint"),
          issue("AUDIT_PROJECT_FINGERPRINT_MISMATCH",
                "The current project state was removed or changed outside the controlled lifecycle.",
                "projectFingerprint")}},
        {"history fingerprint version",
         [] { return tampered(revised_project(), [](AuditProject& p) { p.history_fingerprint_version = "v0"; }); },
         {issue("AUDIT_PROJECT_HISTORY_VERSION_UNSUPPORTED",
                "History fingerprint version 'v0' is unsupported; expected 'audit-project-history-v1'.",
                "historyFingerprintVersion")}},
        {"second event out of sequence, third with a blank actor",
         [] {
             return tampered(revised_project(), [](AuditProject& p) {
                 // Events 2 and 3 are both faulty, but the history gives one finding, for the
                 // first bad event it meets.
                 p.history[1].sequence = 3;
                 p.history[2].actor = " ";
             });
         },
         {issue("AUDIT_PROJECT_HISTORY_INVALID", "History event 2 is incomplete or out of sequence.", "history")}},
        {"export event without a run id",
         [] { return tampered(revised_project(), [](AuditProject& p) { p.history[1].kind = K::export_generated; }); },
         {issue("AUDIT_PROJECT_HISTORY_KIND_FIELDS_INVALID", "History event 2 has fields inconsistent with its kind.",
                "history")}},
        {"last modified a nanosecond late, chain broken earlier",
         [] {
             return tampered(revised_project(), [](AuditProject& p) {
                 p.history[1].sequence = 9;
                 // Adds a single nanosecond, so the comparison with the history has to be exact.
                 // The broken sequence above does not hide this: the time is still checked after
                 // the history finding.
                 p.last_modified_at =
                     *platform::Timestamp::from_unix(p.last_modified_at.unix_seconds(), p.last_modified_at.nanos() + 1);
             });
         },
         {issue("AUDIT_PROJECT_HISTORY_INVALID", "History event 2 is incomplete or out of sequence.", "history"),
          issue("AUDIT_PROJECT_LAST_MODIFIED_INVALID", "Last-modified time does not reconcile to the recorded history.",
                "lastModifiedAt")}},
        {"population without an accepted import",
         [] { return tampered(finalisable_project(), [](AuditProject& p) { p.accepted_import.reset(); }); },
         {issue("AUDIT_PROJECT_STATE_REQUIRED", "Current project state is missing 'acceptedImport'.", "acceptedImport"),
          issue("AUDIT_PROJECT_POPULATION_STATE_INVALID",
                "Population definition and result must be stored together after an accepted import.", "population")}},
        {"one stored amount edited, not resealed",
         [] {
             // One more character in a stored amount is noticed four times, in this order: by the
             // project fingerprint, by the rebuild from the import, by the population's own
             // fingerprint, and by the risk and plan check, which quotes the population's failure.
             // The history was not touched, so its fingerprint still agrees.
             return tampered(
                 finalisable_project(),
                 [](AuditProject& p) { p.population.edit().units[0].metrics.gross_debits += "0"; }, false);
         },
         {issue("AUDIT_PROJECT_FINGERPRINT_MISMATCH",
                "The current project state was removed or changed outside the controlled lifecycle.",
                "projectFingerprint"),
          issue("AUDIT_PROJECT_POPULATION_TAMPERED",
                "Stored population differs from an independent rebuild of the accepted import.", "population"),
          issue("AUDIT_PROJECT_POPULATION_INTEGRITY_FAILED", "Population fingerprint is invalid.", "population"),
          issue("AUDIT_PROJECT_RISK_OR_PLAN_INVALID", "Invalid population: Population fingerprint is invalid.",
                "riskConfig")}},
        {"current preview edited",
         [] {
             return tampered(finalisable_project(), [](AuditProject& p) {
                 // The project is resealed, so its fingerprint agrees with the edited preview;
                 // what catches the edit is regenerating the preview from the stored inputs and
                 // comparing.
                 p.current_preview->coverage.eligible_population.absolute_value += "0";
             });
         },
         {issue("AUDIT_PROJECT_PREVIEW_TAMPERED", "Stored preview differs from deterministic regeneration.",
                "currentPreview")}},
        {"preview without risk and plan",
         [] {
             return tampered(finalisable_project(), [](AuditProject& p) {
                 // With both gone, the rule that they are stored together is satisfied, and the
                 // preview reports the first input it lacks, riskConfig, without naming the plan
                 // as well. In the next case only one is gone, so the pairing rule answers instead
                 // and the preview adds nothing.
                 p.risk_config.reset();
                 p.sampling_plan.reset();
             });
         },
         {issue("AUDIT_PROJECT_STATE_REQUIRED", "Current project state is missing 'riskConfig'.", "riskConfig")}},
        {"plan without risk configuration",
         [] { return tampered(finalisable_project(), [](AuditProject& p) { p.risk_config.reset(); }); },
         {issue("AUDIT_PROJECT_RISK_PLAN_STATE_INVALID",
                "Risk configuration and sampling plan must be stored together.", "riskConfig")}},
        {"first snapshot's population edited: the second now breaks the chain",
         [] {
             return tampered(revised_project(), [](AuditProject& p) {
                 // The second snapshot is untouched and gets no finding of its own, but it now
                 // follows a snapshot that failed, and that breaks the chain.
                 p.finalised_snapshots[0].population.edit().units[0].metrics.gross_debits += "0";
             });
         },
         {issue("AUDIT_SNAPSHOT_POPULATION_TAMPERED",
                "Frozen population differs from an independent rebuild of its accepted import.",
                "finalisedSnapshots.population"),
          kChainInvalid}},
        // The run was drawn under the project's own inputs, so it is verified against the
        // project's preview: the edit must still be caught there, at the run's step.
        {"second snapshot's run selection edited and re-signed",
         [] {
             return tampered(revised_project(), [](AuditProject& p) {
                 records::SampleRun& run = p.finalised_snapshots[1].sample_run;
                 run.selected_units.pop_back();
                 // Signed again after the unit is dropped; the order matters. With the old record
                 // fingerprint the run would be refused for the mismatch, as in the next case, and
                 // the comparison with the regenerated selection would not be what is tested.
                 run.record_fingerprint = records::sample_run_record_fingerprint(run);
             });
         },
         {issue("AUDIT_SNAPSHOT_SAMPLE_RUN_INVALID",
                "Sample run verification failed: deterministic regeneration differs from stored selection",
                "finalisedSnapshots.sampleRun")}},
        {"second snapshot's run record fingerprint edited",
         [] {
             return tampered(revised_project(), [](AuditProject& p) {
                 std::string& sealed = p.finalised_snapshots[1].sample_run.record_fingerprint;
                 // Changes the first character whatever it was: '0' becomes '1', anything else
                 // becomes '0'. The length stays the same.
                 sealed.front() = sealed.front() == '0' ? '1' : '0';
             });
         },
         {issue("AUDIT_SNAPSHOT_SAMPLE_RUN_INVALID",
                "Sample run verification failed: sample-run record fingerprint mismatch",
                "finalisedSnapshots.sampleRun")}},
        {"a snapshot repeated",
         [] {
             return tampered(revised_project(),
                             [](AuditProject& p) { p.finalised_snapshots.push_back(p.finalised_snapshots[0]); });
         },
         {issue("AUDIT_RUN_ID_DUPLICATE", "Run ID 'run-1' occurs more than once.", "finalisedSnapshots"), kChainInvalid,
          issue("AUDIT_PROJECT_SNAPSHOT_HISTORY_MISMATCH",
                "Immutable snapshots do not reconcile to finalisation history.", "finalisedSnapshots")}},
        {"a failing snapshot still counts against the history",
         [] {
             return tampered(revised_project(),
                             [](AuditProject& p) { p.finalised_snapshots[1].snapshot_version = "v0"; });
         },
         {issue("AUDIT_SNAPSHOT_VERSION_UNSUPPORTED",
                "Snapshot version 'v0' is unsupported; expected 'audit-finalised-snapshot-v1'.",
                "finalisedSnapshots.snapshotVersion")}},
        {"revision without its reopening",
         [] { return tampered(revised_project(), [](AuditProject& p) { p.revision = 3; }); },
         {issue("AUDIT_PROJECT_REVISION_HISTORY_MISMATCH",
                "Project revision does not reconcile to controlled reopen history.", "revision")}},
        {"reopened without a snapshot",
         [] {
             return tampered(finalisable_project(),
                             [](AuditProject& p) { p.status = records::ProjectStatus::reopened; });
         },
         {issue("AUDIT_FINALISED_SNAPSHOT_REQUIRED",
                "A finalised or reopened project requires an immutable prior snapshot.", "finalisedSnapshots")}},
    };
}

// Carries one row of the table to both tests below.
class ProjectTampering : public ::testing::TestWithParam<Tampering> {};

TEST_P(ProjectTampering, CaughtAtItsStep) {
    const AuditProject p = GetParam().make();
    // Fixed to one thread, so this test settles what the findings are and the comparison across
    // thread counts can rest on it.
    const Findings found = validate_audit_project(p, 1);
    EXPECT_EQ(found, GetParam().expected);
    // Writes out what was found, one failure per finding with "-" where no field is given, so that
    // a changed list can be read from the log.
    if (found != GetParam().expected) {
        for (const auto& f : found)
            ADD_FAILURE() << "found " << f.code << " \"" << f.message << "\" " << f.field.value_or("-");
    }
}

// The snapshots' runs were drawn under the project's inputs: the check derives the preview once
// for the project and both runs, and still derives each one's own when the run's inputs differ.
// On several threads the derivations run on workers, and are counted all the same.
TEST(ValidateAuditProject, DerivesThePreviewOnceForRunsUnderTheProjectsInputs) {
    for (const unsigned threads : {1u, 4u}) {
        SCOPED_TRACE(threads);
        AuditProject p = revised_project();
        // Reset after the fixture is built, because work done while building it must not enter the
        // count.
        detail::reset_evidence_passes();
        EXPECT_EQ(validate_audit_project(p, threads), Findings{});
        // One derivation serves three comparisons: the project's stored preview and the runs of
        // both snapshots.
        EXPECT_EQ(detail::evidence_passes().selection_runs, 1u);

        std::string& seed = p.finalised_snapshots[0].sample_run.sampling_plan.seed;
        // Changes the last character of the first run's seed, so that this run no longer shares
        // the project's inputs. Its plan fingerprint is left as it was, which is the mismatch
        // reported below.
        seed.back() = seed.back() == '0' ? '1' : '0';
        reseal(p);
        detail::reset_evidence_passes();
        EXPECT_EQ(validate_audit_project(p, threads),
                  (Findings{issue("AUDIT_SNAPSHOT_SAMPLE_RUN_INVALID",
                                  "Sample run verification failed: sampling-plan fingerprint mismatch",
                                  "finalisedSnapshots.sampleRun"),
                            kChainInvalid}));
        // One derivation for the project, shared with the second run, and one for the first run
        // under its own seed.
        EXPECT_EQ(detail::evidence_passes().selection_runs, 2u);
    }
}

// The snapshots are verified side by side; the findings and their order are those of one thread.
TEST_P(ProjectTampering, SequentialAndParallelAgree) {
    const AuditProject p = GetParam().make();
    // A count of 0 is accepted too and must give the same list. Comparing lists in order also
    // catches workers whose findings are joined in the order they finish.
    EXPECT_EQ(validate_audit_project(p, 0), validate_audit_project(p, 1));
    EXPECT_EQ(validate_audit_project(p, 4), validate_audit_project(p, 1));
}

INSTANTIATE_TEST_SUITE_P(Tamperings, ProjectTampering, ::testing::ValuesIn(tamperings()),
                         [](const ::testing::TestParamInfo<Tampering>& info) {
                             std::string name;
                             // For example, "plan without risk configuration" becomes
                             // plan_without_risk_configuration. The cast is needed because isalnum
                             // is undefined for negative char values.
                             for (const char* c = info.param.name; *c != '\0'; ++c)
                                 name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             return name;
                         });

TEST(ValidatedProjectResponse, CarriesProjectFindingsAndNotice) {
    AuditProject p = finalisable_project();
    // Makes the project unsound on purpose: the reply still carries it unchanged, with the
    // findings beside it, rather than refusing.
    p.revision = 0;
    const auto reply = validated_project_response(p);
    EXPECT_EQ(reply.project, p);
    EXPECT_EQ(reply.validation_issues, validate_audit_project(p));
    EXPECT_FALSE(reply.validation_issues.empty());
    EXPECT_EQ(reply.notice.size(), 142u);
    EXPECT_EQ(reply.notice,
              "Zelvik records population and selection evidence only. It does not conclude that an assertion is "
              "satisfied or that the population is complete.");
}

TEST(ProjectCommandResult, CompactFormWritesIssuesCodeMessageField) {
    // Two issues, one with a field and one without, so that both forms of the field member are
    // written.
    records::ProjectCommandResult reply{records::test::new_project(),
                                        {issue("C1", "First.", "revision"), issue("C2", "Second.", std::nullopt)},
                                        std::string(records::PROJECT_METHOD_NOTICE)};
    std::string project;
    reply.project.write_json_compact(project);
    std::string out;
    reply.write_json_compact(out);
    // Comparing the full text fixes the order of the members as well. The project appears exactly
    // as its own compact writer gives it, and a missing field is written as null rather than left
    // out.
    EXPECT_EQ(out, "{\"project\":" + project +
                       ",\"validationIssues\":[{\"code\":\"C1\",\"message\":\"First.\",\"field\":\"revision\"},"
                       "{\"code\":\"C2\",\"message\":\"Second.\",\"field\":null}],\"notice\":\"Zelvik records "
                       "population and selection evidence only. It does not conclude that an assertion is satisfied "
                       "or that the population is complete.\"}");
    reply.validation_issues.clear();
    // Emptied first, so that the search below sees the second reply alone. A reply without
    // findings still has the member, as an empty array.
    out.clear();
    reply.write_json_compact(out);
    EXPECT_NE(out.find("\"validationIssues\":[]"), std::string::npos);
}

}  // namespace
}  // namespace quarrow::project
