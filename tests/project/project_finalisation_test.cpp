/*
 * Drives a project through preview, finalisation, reopening and revision, and checks both the
 * resulting state and the refusals on the way. Finalising turns the current preview into a
 * snapshot and clears that preview, so a new one is needed before the next finalisation; reopening
 * raises the project revision. The refusal tests plant one or more faults in a ready project, and
 * pairs of faults pin down which check comes first. Later tests cover the command layer, run ID
 * and time formats, and rules that look across the debit and credit sides of one account.
 */
#include "project/project_finalisation.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "import/import_run.h"
#include "platform/trust_check.h"
#include "project/lifecycle_inputs.h"
#include "project/project_history_detail.h"
#include "project/project_validation.h"
#include "project/snapshot_verification.h"
#include "support/risk_inputs.h"

namespace quarrow::project {
namespace {

using namespace quarrow::project::test;
using records::AuditProject;
using K = records::ProjectHistoryKind;

TEST(ProjectLifecycle, FinaliseReopenAndReviseMakeAChainOfSnapshots) {
    AuditProject p = finalisable_project();
    // Finalised at 15:00 two hours east of UTC: the same instant as 13:00Z.
    ASSERT_TRUE(finalise_project_selection(p, {" run-1 ", " auditor ", "2025-03-02T15:00:00+02:00", std::nullopt},
                                           std::nullopt));
    // The run ID and actor went in padded with spaces; the expectations below want them trimmed,
    // also inside the derived snapshot ID.
    ASSERT_EQ(p.finalised_snapshots.size(), 1u);
    const auto& first = p.finalised_snapshots[0];
    EXPECT_EQ(first.snapshot_id, "audit-snapshot:run-1");
    EXPECT_EQ(first.project_revision, 1u);
    EXPECT_EQ(first.finalised_at, kFinalised);
    EXPECT_EQ(first.finalised_by, "auditor");
    EXPECT_EQ(first.sample_run.run_id, "run-1");
    EXPECT_EQ(first.sample_run.revision, 1u);
    EXPECT_FALSE(first.sample_run.prior_run_id);
    // The sample run holds the time as text, normalised to UTC and written with +00:00, so the
    // +02:00 of the input is gone.
    EXPECT_EQ(first.sample_run.finalised_at, "2025-03-02T13:00:00+00:00");
    // Recomputing the fingerprint from the stored snapshot shows that nothing it covers was
    // changed after it was taken.
    EXPECT_EQ(first.snapshot_fingerprint, *finalised_snapshot_fingerprint(first));
    EXPECT_EQ(p.status, records::ProjectStatus::finalised);
    EXPECT_FALSE(p.current_preview);
    EXPECT_EQ(p.history.back().kind, K::selection_finalised);
    EXPECT_EQ(p.history.back().run_id, "run-1");
    EXPECT_EQ(p.history.back().note, "Selection finalised into an immutable snapshot; no audit conclusion is implied.");
    EXPECT_EQ(p.last_modified_at, kFinalised);
    // Comparing with an empty list, instead of asking whether the result is empty, lets a failure
    // print the issues.
    EXPECT_EQ(validate_audit_project(p), std::vector<records::ValidationIssue>{});

    // The reason is trimmed before it is joined to the history note. The revision goes from 1 to 2
    // here, and the history event already carries the new number.
    ASSERT_TRUE(reopen_project(p, " lead ", "  Add a unit  ", kReopened));
    EXPECT_EQ(p.revision, 2u);
    EXPECT_EQ(p.status, records::ProjectStatus::reopened);
    EXPECT_EQ(p.history.back().kind, K::reopened);
    EXPECT_EQ(p.history.back().note, "Project reopened: Add a unit");
    EXPECT_EQ(p.history.back().actor, "lead");
    EXPECT_EQ(p.history.back().project_revision, 2u);
    EXPECT_EQ(validate_audit_project(p), std::vector<records::ValidationIssue>{});

    // Finalising cleared the earlier preview, so the revision needs a fresh one made in the
    // reopened state.
    ASSERT_TRUE(preview_project_selection(p, "auditor", kReopened));
    // The project is moved into the command, so from here on only the copy in the result may be
    // read.
    auto revised = revise_checked_selection(std::move(p), "run-2", "auditor", std::nullopt, kRevised);
    ASSERT_TRUE(revised) << revised.error().message();
    const AuditProject& q = revised->project;
    ASSERT_EQ(q.finalised_snapshots.size(), 2u);
    const auto& second = q.finalised_snapshots[1];
    // Run revisions form their own chain: the second run has revision 2 and points back to run-1,
    // whereas the first had no prior run.
    EXPECT_EQ(second.sample_run.revision, 2u);
    EXPECT_EQ(second.sample_run.prior_run_id, "run-1");
    EXPECT_EQ(second.project_revision, 2u);
    // Still 2: it was the reopening that raised the project revision, and finalising again adds
    // nothing to it.
    EXPECT_EQ(q.revision, 2u);
    EXPECT_EQ(q.status, records::ProjectStatus::finalised);
    EXPECT_TRUE(revised->validation_issues.empty());
    EXPECT_EQ(revised->notice, records::PROJECT_METHOD_NOTICE);
    EXPECT_EQ(kinds(q).back(), K::selection_finalised);
    expect_fingerprints_current(q);
}

// Each check of finalisation in its order, on a project otherwise ready; the project is left as
// it was.
TEST(FinaliseProjectSelection, RefusesInOrder) {
    // A setup may alter the project, the metadata or the override. The code and field are compared
    // in every case, and an empty optional demands an error without a field; the message is
    // compared only where one is given.
    struct Case {
        const char* name;
        std::function<void(AuditProject&, selection::FinalisationMetadata&,
                           std::optional<records::FirmPolicyOverride>&)>
            setup;
        const char* code;
        const char* message;  // empty: not compared
        std::optional<std::string> field;
    };
    using M = selection::FinalisationMetadata;
    using O = std::optional<records::FirmPolicyOverride>;
    const std::vector<Case> cases = {
        {"finalised first",
         [](AuditProject& p, M& m, O&) {
             // The unreadable time would be refused as well, so this result shows that the status
             // is checked before the time is parsed.
             p.status = records::ProjectStatus::finalised;
             m.finalised_at = "garbage";
         },
         "AUDIT_PROJECT_FINALISED_IMMUTABLE",
         "Reopen the project before changing current working state; prior snapshots remain immutable.", "status"},
        {"methodology restates the objective",
         [](AuditProject& p, M&, O&) { p.risk_config->methodology.audit_objective = "Other"; },
         "AUDIT_METHODOLOGY_PROJECT_DETAILS_MISMATCH", "", "riskConfig.methodology"},
        {"completeness from the facts, description blank",
         [](AuditProject& p, M&, O&) { p.details.completeness_population_description = "   "; },
         "AUDIT_COMPLETENESS_POPULATION_DESCRIPTION_REQUIRED",
         "A recorded-GL selection cannot be finalised for completeness until the auditor records the actual "
         "completeness population, or changes the objective/assertion. This is a blocker, not an audit conclusion.",
         "details.completenessPopulationDescription"},
        {"completeness from the objective's letters",
         [](AuditProject& p, M&, O&) {
             // With the judgements cleared, only the wording of the objective can call for a
             // completeness description, and it does so in capitals too. The methodology gets the
             // same objective, or the mismatch between the two would be refused first.
             p.engagement.judgements.clear();
             p.details.completeness_population_description.reset();
             p.details.audit_objective = "COMPLETENESS of revenue";
             p.risk_config->methodology.audit_objective = p.details.audit_objective;
         },
         "AUDIT_COMPLETENESS_POPULATION_DESCRIPTION_REQUIRED", "", "details.completenessPopulationDescription"},
        {"completeness from a methodology assertion",
         [](AuditProject& p, M&, O&) {
             // Again the facts are silenced, leaving the assertion as the only trigger. Its
             // padding and capitals must not hide it.
             p.engagement.judgements.clear();
             p.details.completeness_population_description.reset();
             p.risk_config->methodology.assertions.insert("  COMPLETENESS ");
         },
         "AUDIT_COMPLETENESS_POPULATION_DESCRIPTION_REQUIRED", "", "details.completenessPopulationDescription"},
        {"time not RFC 3339", [](AuditProject&, M& m, O&) { m.finalised_at = "2025-03-02 13:00"; },
         "AUDIT_FINALISATION_TIMESTAMP_INVALID", "The finalisation timestamp must be RFC 3339.",
         "finalisationMetadata.finalisedAt"},
        {"one nanosecond before the last change",
         [](AuditProject& p, M& m, O&) {
             // Takes the previous whole second and adds 999,999,999 nanoseconds. For a last change
             // on a full second, that is exactly one nanosecond early, so a comparison in whole
             // milliseconds would miss it. The blank actor is a second fault that must not be
             // reported first.
             m.finalised_at = platform::format_rfc3339(
                 *platform::Timestamp::from_unix(p.last_modified_at.unix_seconds() - 1, 999'999'999));
             m.actor = " ";
         },
         "AUDIT_FINALISATION_CHRONOLOGY_INVALID",
         "Finalisation time cannot precede project creation or any retained project event.",
         "finalisationMetadata.finalisedAt"},
        {"blank actor before blank run id",
         [](AuditProject&, M& m, O&) {
             // Both values are blank, and the message must name the actor.
             m.actor = " ";
             m.run_id = "";
         },
         "AUDIT_REQUIRED_VALUE_MISSING", "A nonblank finalisation actor is required.", std::nullopt},
        {"blank run id", [](AuditProject&, M& m, O&) { m.run_id = "\t"; }, "AUDIT_REQUIRED_VALUE_MISSING",
         "A nonblank finalisation run ID is required.", std::nullopt},
        {"no sampling plan", [](AuditProject& p, M&, O&) { p.sampling_plan.reset(); }, "AUDIT_PROJECT_STATE_REQUIRED",
         "Current project state is missing 'samplingPlan'.", "samplingPlan"},
        {"rule time not RFC 3339",
         [](AuditProject& p, M&, O&) { p.risk_config->rules[0].control.changed_at = "yesterday"; },
         "AUDIT_RULE_TIMESTAMP_INVALID", "Every risk-rule change time must be RFC 3339.",
         "riskConfig.rules.control.changedAt"},
        {"rule changed a second after",
         [](AuditProject& p, M&, O&) { p.risk_config->rules[0].control.changed_at = "2025-03-02T13:00:01Z"; },
         "AUDIT_FINALISATION_CHRONOLOGY_INVALID", "", "riskConfig.rules.control.changedAt"},
        {"manual addition time not RFC 3339",
         [](AuditProject& p, M&, O&) {
             // The sampling plan starts out usable, so the unreadable time of this one addition is
             // what gets refused.
             p.sampling_plan->manual_additions = {testing::preview::manual("u")};
             p.sampling_plan->manual_additions[0].added_at = "soon";
         },
         "AUDIT_MANUAL_ADDITION_TIMESTAMP_INVALID", "Every manual-addition time must be RFC 3339.",
         "samplingPlan.manualAdditions.addedAt"},
        {"manual addition after",
         [](AuditProject& p, M&, O&) {
             p.sampling_plan->manual_additions = {testing::preview::manual("u-9")};
             p.sampling_plan->manual_additions[0].added_at = "2025-03-02T14:00:00Z";
         },
         "AUDIT_FINALISATION_CHRONOLOGY_INVALID", "Manual addition 'u-9' has an evidence time after finalisation.",
         "samplingPlan.manualAdditions.addedAt"},
        {"override authorised after",
         [](AuditProject&, M&, O& o) { o = records::FirmPolicyOverride{"a", "r", "FP-1", "2025-03-02T13:00:01Z"}; },
         "AUDIT_FINALISATION_CHRONOLOGY_INVALID", "Firm-policy override authorization cannot occur after finalisation.",
         "firmPolicyOverride.authorizedAt"},
        {"override time not RFC 3339",
         [](AuditProject&, M&, O& o) { o = records::FirmPolicyOverride{"a", "r", "FP-1", "now"}; },
         "AUDIT_OVERRIDE_TIMESTAMP_INVALID", "Firm-policy override authorization time must be RFC 3339.",
         "firmPolicyOverride.authorizedAt"},
        {"no current preview", [](AuditProject& p, M&, O&) { p.current_preview.reset(); },
         "AUDIT_CURRENT_PREVIEW_REQUIRED", "Create a current deterministic preview before finalising this selection.",
         "currentPreview"},
        {"a stale preview", [](AuditProject& p, M&, O&) { p.current_preview->seed = std::string(64, 'a'); },
         "AUDIT_CURRENT_PREVIEW_REQUIRED", "", "currentPreview"},
        {"engine refuses an override that nothing needs",
         [](AuditProject&, M&, O& o) { o = records::FirmPolicyOverride{"a", "r", "FP-1", "2025-03-02T12:00:00Z"}; },
         "AUDIT_SELECTION_FINALISATION_FAILED", "", "sampleRun"},
    };
    for (const Case& c : cases) {
        AuditProject p = finalisable_project();
        selection::FinalisationMetadata m = finalisation("run-1");
        std::optional<records::FirmPolicyOverride> o;
        c.setup(p, m, o);
        // Taken after the setup, so the comparison at the end of the loop shows that the refused
        // call itself changed nothing, not even part of the project.
        const AuditProject before = p;
        const auto refused = finalise_project_selection(p, m, o);
        // A fatal assertion leaves the whole test, not just this case, because the error may not
        // be read from a successful result.
        ASSERT_FALSE(refused) << c.name;
        EXPECT_EQ(refused.error().code, c.code) << c.name << ": " << refused.error().message;
        if (!std::string(c.message).empty()) {
            EXPECT_EQ(refused.error().message, c.message) << c.name;
        }
        EXPECT_EQ(refused.error().field, c.field) << c.name;
        EXPECT_EQ(p, before) << c.name;
    }
}

TEST(FinaliseProjectSelection, EqualInstantPassesAndRuleIdNamed) {
    AuditProject p = finalisable_project();
    // The lower bound is inclusive: finalising at the very instant of the last change is allowed,
    // while the table above refuses one nanosecond less.
    EXPECT_TRUE(finalise_project_selection(p, finalisation("run-1", p.last_modified_at), std::nullopt));

    AuditProject q = finalisable_project();
    // One second past the 13:00:00 finalisation. The message has to name the rule, which the table
    // case leaves uncompared.
    q.risk_config->rules[0].control.changed_at = "2025-03-02T13:00:01Z";
    const auto refused = finalise_project_selection(q, finalisation("run-1"), std::nullopt);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message,
              "Risk rule '" + q.risk_config->rules[0].control.rule_id + "' has a change time after finalisation.");
}

TEST(FinaliseProjectSelection, ATrimmedRunIdIsADuplicate) {
    AuditProject p = finalised_project();
    // Reopening and previewing clear the way, since a finalised status or a missing preview would
    // otherwise be the reason for the refusal.
    ASSERT_TRUE(reopen_project(p, "lead", "again", kReopened));
    ASSERT_TRUE(preview_project_selection(p, "auditor", kReopened));
    // The ID equals run-1 only once trimmed, so the duplicate search has to work on the trimmed
    // text.
    const auto refused = finalise_project_selection(p, finalisation("  run-1 ", kRevised), std::nullopt);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, "AUDIT_RUN_ID_DUPLICATE");
    EXPECT_EQ(refused.error().message, "Every finalised selection or revision requires a new run ID.");
    EXPECT_EQ(refused.error().field, "finalisationMetadata.runId");
}

TEST(ReopenProject, RefusesInOrder) {
    {
        AuditProject p = finalisable_project();
        // Actor and reason are blank as well, yet the status is what gets reported.
        const auto refused = reopen_project(p, "", "", kReopened);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error(),
                  records::ValidationIssue::make("AUDIT_PROJECT_NOT_FINALISED",
                                                 "Only a finalised project can be reopened.", "status"));
    }
    AuditProject p = finalised_project();
    // Both arguments are blank here and the actor is named; the next call supplies an actor and so
    // reaches the reason.
    EXPECT_EQ(reopen_project(p, " ", "", kReopened).error().message, "A nonblank reopen actor is required.");
    EXPECT_EQ(reopen_project(p, "lead", " ", kReopened).error().message, "A nonblank reopen reason is required.");
    {
        AuditProject q = p;
        // Changing a retained snapshot by hand breaks its agreement with the evidence kept beside
        // it, and reopening refuses to build on it.
        q.finalised_snapshots.back().finalised_by = "someone else";
        EXPECT_EQ(reopen_project(q, "lead", "why", kReopened).error().code, "AUDIT_SNAPSHOT_PROVENANCE_INVALID");
    }
    AuditProject q = p;
    // At 4,294,967,295 an unsigned 32-bit increment would wrap to 0, so the call must refuse, and
    // do so before it touches the project.
    q.revision = std::numeric_limits<std::uint32_t>::max();
    const AuditProject before = q;
    const auto refused = reopen_project(q, "lead", "why", kReopened);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), records::ValidationIssue::make("AUDIT_PROJECT_REVISION_OVERFLOW",
                                                              "Project revision cannot be incremented.", "revision"));
    EXPECT_EQ(q, before);
}

// Reopening straight after a finalisation: the same change as reopen_project, without checking
// again the snapshot the finalisation has just checked; every other refusal stays.
TEST(ReopenJustFinalisedProject, ReopensLikeReopenProjectWithoutVerifyingTheNewSnapshot) {
    AuditProject checked = finalised_project();
    // Two equal projects take the two routes, and the final comparison demands identical results.
    // The padded actor and reason on the second route must therefore be trimmed as on the first.
    AuditProject trusted = checked;
    ASSERT_TRUE(reopen_project(checked, "lead", "why", kReopened));
    // Reset after the ordinary reopening, so that its verification work is not counted against the
    // call below.
    detail::reset_evidence_passes();
    ASSERT_TRUE(reopen_just_finalised_project(trusted, " lead ", " why ", kReopened));
    // The zero counts are demanded only when trust checking is off; the equality of the two
    // projects is demanded either way.
    if constexpr (!platform::check_trust) {
        EXPECT_EQ(detail::evidence_passes().population_checks, 0u);
        EXPECT_EQ(detail::evidence_passes().selection_runs, 0u);
        EXPECT_EQ(detail::evidence_passes().import_checks, 0u);
    }
    EXPECT_EQ(trusted, checked);

    // Skipping the snapshot check does not skip the others: a project that is not finalised and a
    // blank reason are still refused.
    AuditProject draft = finalisable_project();
    EXPECT_EQ(reopen_just_finalised_project(draft, "lead", "why", kReopened).error().code,
              "AUDIT_PROJECT_NOT_FINALISED");
    AuditProject p = finalised_project();
    EXPECT_EQ(reopen_just_finalised_project(p, "lead", " ", kReopened).error().message,
              "A nonblank reopen reason is required.");
}

TEST(CheckedSelection, CommandRules) {
    using Kind = SelectionCommandError::Kind;
    {
        // A project without any snapshot has nothing to revise. This is a rule of the command
        // itself, so the error has its own kind and code and an empty issue list.
        auto r = revise_checked_selection(finalisable_project(), "run-1", "auditor", std::nullopt, kFinalised);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().kind, Kind::prior_selection_required);
        EXPECT_EQ(r.error().code(), "AUDIT_PRIOR_SELECTION_REQUIRED");
        EXPECT_EQ(r.error().message(), "A revision requires a prior immutable finalised selection.");
        EXPECT_TRUE(r.error().issues.empty());
    }
    AuditProject reopened = finalised_project();
    ASSERT_TRUE(reopen_project(reopened, "lead", "why", kReopened));
    {
        // No preview was made after the reopening, which finalisation would refuse too, but the
        // choice of command is judged first.
        auto r = finalise_checked_selection(reopened, "run-2", "auditor", std::nullopt, kRevised);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().code(), "AUDIT_REVISION_COMMAND_REQUIRED");
        EXPECT_EQ(r.error().message(),
                  "Use the revision command after reopening a project with a prior finalised selection.");
    }
    {
        // The earlier snapshot satisfies the revision command, so the refusal comes from the
        // finalisation beneath it because the project was not reopened. Such a failure carries the
        // underlying issue, whose code it takes over.
        auto r = revise_checked_selection(finalised_project(), "run-2", "auditor", std::nullopt, kRevised);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().kind, Kind::operation_failed);
        EXPECT_EQ(r.error().code(), "AUDIT_PROJECT_FINALISED_IMMUTABLE");
        ASSERT_EQ(r.error().issues.size(), 1u);
    }
    {
        AuditProject broken = finalisable_project();
        // Revision 0 makes the project itself invalid, which is reported as a kind apart from a
        // failed operation. The error's code is that of the first issue in its list.
        broken.revision = 0;
        auto r = finalise_checked_selection(broken, "run-1", "auditor", std::nullopt, kFinalised);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().kind, Kind::project_invalid);
        EXPECT_EQ(r.error().code(), r.error().issues.front().code);
    }
    {
        // An override the population does not need: the engine's refusal, with the completed override.
        auto r = finalise_checked_selection(finalisable_project(), "run-1", "auditor",
                                            FirmPolicyOverrideTerms{"reason", "FP-1"}, kFinalised);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().code(), "AUDIT_SELECTION_FINALISATION_FAILED");
    }
}

TEST(RunIdForm, LooksAtTheFirstCharacterAfterEverySpaceTheWorkingPaperSkips) {
    // The four samples cover the leading characters =, +, - and @. Skipping must go on through
    // repeated and mixed spaces: in the second one a byte order mark, a plain space and an
    // ideographic space all precede the plus sign.
    for (const std::string_view refused : {"\uFEFF\uFEFF=1", "\uFEFF \u3000+1", "\u2028-1", "\uFEFF@x"}) {
        EXPECT_FALSE(check_run_id_form(refused).has_value()) << refused;
    }
    // A zero-width space and a soft hyphen are no space to the paper, so what follows them is no
    // formula's first character; nor is a formula character after the first.
    for (const std::string_view taken : {"\u200B=1", "\u00AD-1", "Q4=1", "\uFEFF", ""}) {
        // The last two samples have no character left after skipping, and this check lets them
        // pass; blank run IDs are turned away by finalisation instead.
        EXPECT_TRUE(check_run_id_form(taken).has_value()) << taken;
    }
}

TEST(FinalisationTimeText, FractionDigitsAndOffset) {
    // The fraction is written with 0, 3, 6 or 9 digits, whichever is the shortest that loses
    // nothing: half a second becomes .500, a microsecond takes six digits and a nanosecond nine.
    EXPECT_EQ(finalisation_time_text(at("2025-03-02T13:00:00Z")), "2025-03-02T13:00:00+00:00");
    EXPECT_EQ(finalisation_time_text(at("2025-03-02T13:00:00.5Z")), "2025-03-02T13:00:00.500+00:00");
    EXPECT_EQ(finalisation_time_text(at("2025-03-02T13:00:00.000001Z")), "2025-03-02T13:00:00.000001+00:00");
    EXPECT_EQ(finalisation_time_text(at("2025-03-02T13:00:00.000000001Z")), "2025-03-02T13:00:00.000000001+00:00");
}

}  // namespace
}  // namespace quarrow::project

namespace quarrow::project {
namespace {

using namespace quarrow::project::test;
using records::AuditProject;

// One revenue account sampled as two sides: a sale of 4 321.00 on 10 February and its reversal two
// days later, Acme and Bolt on both sides, Cato on the debit side only.
records::ImportResult section_import() {
    import::ImportInput in;
    testing::WorksheetBuilder sheet;
    sheet.row(2, {T("Date"), T("Account"), T("Description"), T("Customer"), T("Debit"), T("Credit")});
    // Every line goes to account 4000, which keeps them all in one section. An empty amount
    // becomes an empty cell, not a zero, so each row has a value on one side only.
    const auto line = [&](std::uint32_t row, std::string date, std::string customer, std::string debit,
                          std::string credit) {
        sheet.row(row, {T(std::move(date)), T("4000"), T("Line " + std::to_string(row)), T(std::move(customer)),
                        debit.empty() ? Empty() : N(debit), credit.empty() ? Empty() : N(credit)});
    };
    // Rows 3, 5 and 7 are debits, rows 4 and 6 credits. Only rows 3 and 4 cancel out; Bolt's
    // 100.00 and 50.00 do not, and they also fall outside the February window used below.
    line(3, "2024-02-10", "Acme", "4321.00", "");
    line(4, "2024-02-12", "Acme", "", "4321.00");
    line(5, "2024-03-01", "Bolt", "100.00", "");
    line(6, "2024-03-07", "Bolt", "", "50.00");
    line(7, "2024-03-09", "Cato", "300.00", "");
    in.worksheet = sheet.build();
    in.header_row = 2;
    // Columns are counted from 0, so 4 and 5 are Debit and Credit. The sign convention makes row 3
    // +4321.00 and row 4 -4321.00, the opposite pair that the reversal rule looks for.
    in.mapping.amount = records::DebitCreditAmounts{4, 5, records::SignConvention::debit_positive};
    in.mapping.transaction_date = 0;
    in.mapping.account_code = 1;
    in.mapping.description = 2;
    in.mapping.counterparty = 3;
    auto result = import::run_import(std::move(in));
    // Throws because a fatal GoogleTest assertion cannot be used in a function that returns a
    // value.
    if (!result) throw std::runtime_error(result.error().message());
    return std::move(*result);
}

// Replaces the rules with two whose outcome can depend on the other side: V1 looks for a reversal
// from 1 to 28 February, RC for names that occur at most once.
records::RiskConfig across_config(const AuditProject& p) {
    records::RiskConfig c = agreeing_config(p);
    c.rules = {
        testing::risk::rule("V1", records::RiskRuleDefinition::ReversalPair{records::DateField::transaction,
                                                                            "2024-02-01", "2024-02-28", true, false}),
        testing::risk::rule("RC",
                            records::RiskRuleDefinition::RareCounterparty{records::CounterpartyField::name, 1, false})};
    return c;
}

// The steps build on one another: the population of one side, then the rules and plan, then the
// preview made from both. Takes the project by value, so callers move theirs in and store the
// result.
AuditProject side_previewed(AuditProject p, records::SignScope side) {
    must(build_project_population(p, testing::definition_of(records::SamplingUnitKind::line, side), "auditor", kBuilt));
    must(set_project_risk_and_plan(p, across_config(p), random_plan(1), "auditor", kConfigured));
    must(preview_project_selection(p, "auditor", kPreviewed));
    return p;
}

// Finds a rule's match by the first source row it affects, which is enough here because each unit
// is a single line. The pointer refers into the preview and dies with it; null means the rule did
// not flag that row.
const records::RuleMatch* match_of(const records::SelectionPreview& preview, std::size_t row, std::string_view rule) {
    for (const auto& unit : preview.risk_evaluation.unit_assessments) {
        for (const auto& m : unit.matches) {
            // The test for an empty list has to precede the call to front(), which is undefined on
            // an empty vector.
            if (m.rule_id == rule && !m.affected_source_rows.empty() &&
                m.affected_source_rows.front().original_row_number == row)
                return &m;
        }
    }
    return nullptr;
}

TEST(SectionSides, EachSideIsDrawnFinalisedAndVerifiedWithTheOtherSideInView) {
    auto details = records::test::sample_project_details();
    // A nonblank description keeps the completeness blocker from standing in the way of the
    // finalisation below.
    details.completeness_population_description = "All revenue journals";
    auto created = create_audit_project("p-1", details, records::test::sample_facts(), "auditor", kCreated);
    ASSERT_TRUE(created);
    AuditProject p = std::move(*created);
    must(accept_validated_import(p, section_import(), "auditor", kAccepted));

    // The shared start of both reasons; only the counterpart's row and side differ between the
    // debit and the credit preview.
    const std::string pair =
        "Unit has an exact opposite-sign candidate within configured reversal window 2024-02-01 "
        "to 2024-02-28. Counterpart: ";
    p = side_previewed(std::move(p), records::SignScope::debits);
    ASSERT_TRUE(p.current_preview);
    EXPECT_EQ(p.current_preview->section_other_side, records::SignScope::credits);
    // Row 4 is not in the debit population, so the sale can be paired with it only by looking at
    // the credit side.
    const auto* sale = match_of(*p.current_preview, 3, "V1");
    ASSERT_NE(sale, nullptr);
    EXPECT_EQ(sale->reason, pair + "row 4 on the Credits side.");
    // Bolt has a line on each side: not rare at one occurrence; Cato is.
    EXPECT_EQ(match_of(*p.current_preview, 5, "RC"), nullptr);
    const auto* cato = match_of(*p.current_preview, 7, "RC");
    ASSERT_NE(cato, nullptr);
    EXPECT_EQ(cato->reason,
              "Counterparty occurrence count is at or below user-provided threshold 1. Units counted over both sides "
              "of the section: Cato (1).");

    {
        // A preview kept from before its rules looked across the sides is refused with why.
        AuditProject stale = p;
        // Works on a copy, so the real project keeps its recorded other side and can still be
        // finalised below.
        stale.current_preview->section_other_side.reset();
        const auto refused = finalise_project_selection(stale, finalisation("debits"), std::nullopt);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().code, "AUDIT_CURRENT_PREVIEW_REQUIRED");
        EXPECT_EQ(refused.error().message,
                  "This preview was made before its rules looked across the section's sides. They now also see the "
                  "Credits side of the section, which can change what they flag and what is selected. Create the "
                  "preview again, check it, then finalise.");
    }
    must(finalise_project_selection(p, finalisation("debits"), std::nullopt));
    ASSERT_EQ(p.finalised_snapshots.size(), 1u);
    // The sample run takes over the other side from the preview, so the snapshot itself records
    // that its rules looked beyond the debits.
    EXPECT_EQ(p.finalised_snapshots[0].sample_run.section_other_side, records::SignScope::credits);
    EXPECT_TRUE(validate_finalised_snapshots(p.finalised_snapshots[0]).has_value());
    EXPECT_TRUE(validate_audit_project(p).empty());

    // The credit side, after a reopening: its reversal names the sale on the debit side.
    must(reopen_project(p, "auditor", "Credit side", kReopened));
    // The same import now yields a population of rows 4 and 6, replacing the debit one in the
    // reopened project.
    p = side_previewed(std::move(p), records::SignScope::credits);
    const auto* reversal = match_of(*p.current_preview, 4, "V1");
    ASSERT_NE(reversal, nullptr);
    EXPECT_EQ(reversal->reason, pair + "row 3 on the Debits side.");
    // Bolt counts as two from this side as well, so the answer does not depend on which side is
    // being sampled.
    EXPECT_EQ(match_of(*p.current_preview, 6, "RC"), nullptr);
    EXPECT_TRUE(validate_audit_project(p).empty());
}

TEST(SectionSides, AWholeSectionOrARuleThatDoesNotLookAcrossIsJudgedAlone) {
    AuditProject p = created_project();
    must(accept_validated_import(p, section_import(), "auditor", kAccepted));
    // No side is given, so both halves of the pair are in this population and there is no other
    // side to record.
    must(build_project_population(p, testing::definition_of(), "auditor", kBuilt));
    must(set_project_risk_and_plan(p, across_config(p), random_plan(1), "auditor", kConfigured));
    must(preview_project_selection(p, "auditor", kPreviewed));
    // Both members lie in the one population: the pair is found, its reason in the words it always had.
    EXPECT_FALSE(p.current_preview->section_other_side);
    const auto* sale = match_of(*p.current_preview, 3, "V1");
    ASSERT_NE(sale, nullptr);
    EXPECT_EQ(sale->reason,
              "Unit has an exact opposite-sign candidate within configured reversal window 2024-02-01 to 2024-02-28.");

    // The counterpart case: only the debits are sampled, but the rules come from agreeing_config
    // without V1 and RC. The other side is left unset, so sampling one side is not enough to have
    // it recorded.
    AuditProject side = created_project();
    must(accept_validated_import(side, section_import(), "auditor", kAccepted));
    must(build_project_population(
        side, testing::definition_of(records::SamplingUnitKind::line, records::SignScope::debits), "auditor", kBuilt));
    must(set_project_risk_and_plan(side, agreeing_config(side), random_plan(1), "auditor", kConfigured));
    must(preview_project_selection(side, "auditor", kPreviewed));
    EXPECT_FALSE(side.current_preview->section_other_side);
}

}  // namespace
}  // namespace quarrow::project
