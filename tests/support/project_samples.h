/*
 * Builds project records in layers, each reusing the one below, so that ids, amounts and times
 * repeated between them stay in step. Details and materiality go into sample_facts, the facts into
 * new_project and sample_snapshot, and finalised_project joins those two; sample_engagement puts
 * that project under its revenue account. Project fingerprints are computed from the filled
 * record, so a test that edits a project must take them again, history first and project second.
 */
#pragma once
// Project and engagement records filled in for the tests of their forms: engagement details, both
// kinds of specific materiality, resolved facts, history events, a new project, a snapshot holding
// a whole import, population, preview and run, and an engagement holding both.
#include <string>
#include <vector>

#include "platform/timestamp.h"
#include "records/engagement_records.h"
#include "records/fingerprint.h"
#include "records/project_records.h"
#include "support/decimals.h"
#include "support/population_inputs.h"
#include "support/selection_samples.h"

namespace quarrow::records::test {

// An unreadable text fails the test but still yields a default timestamp, so the record can be
// completed.
inline platform::Timestamp at(std::string_view rfc3339) {
    auto t = platform::parse_rfc3339(rfc3339);
    if (!t) ADD_FAILURE() << "cannot read " << rfc3339;
    return t.value_or(platform::Timestamp{});
}

inline EngagementDetails sample_details() {
    return {"Northwind Ltd",
            platform::Date::from_ymd(2025, 2, 28).value(),
            "NW-2025",
            "P. Preparer",
            "R. Reviewer",
            testing::dec("100000.00"),
            testing::dec("75000")};
}

// The amount is repeated in sample_facts as the resolved figure; change both together.
inline SpecificMateriality override_materiality() {
    return SpecificMateriality::Override{testing::dec("1500.00"), "Sensitive to the covenant"};
}

// Engagement "eng-1", revision 3 and account "acc-rev" are the same as in sample_engagement, where
// the project carrying these facts is placed.
inline ResolvedEngagementFacts sample_facts() {
    ResolvedEngagementFacts f;
    f.engagement_id = "eng-1";
    f.engagement_revision = 3;
    f.details = sample_details();
    f.account_id = "acc-rev";
    f.account_name = "Revenue";
    f.sampling_unit_description = "Invoice lines";
    f.completeness_consideration = "Cut-off tested separately";
    f.misstatement_definition = "Any overstatement";
    f.specific_materiality = testing::dec("1500.00");
    f.specific_materiality_source = override_materiality();
    f.judgements = {{Assertion::existence_and_occurrence, RiskGrade::high, AssuranceLevel::low},
                    {Assertion::completeness, RiskGrade::medium, AssuranceLevel::none}};
    return f;
}

// The first value is the event's place in the history, continued with 2 and 3 in
// finalised_project; the 1 after the actor is the project's revision. The two empty values at the
// end are where later events put a row number and a run id.
inline ProjectHistoryEvent created_event() {
    return {1, ProjectHistoryKind::created, at("2025-03-01T08:15:00Z"), "auditor", 1, "n", std::nullopt, std::nullopt};
}

inline AuditProjectDetails sample_project_details() {
    return {"General ledger FY2025", "Revenue", "Revenue occurred", std::nullopt};
}

// A project as created: no import yet, one history event, both fingerprints current.
inline AuditProject new_project() {
    AuditProject p;
    p.schema_version = 8;
    p.project_id = "p-1";
    p.revision = 1;
    p.status = ProjectStatus::draft;
    p.details = sample_project_details();
    p.engagement = sample_facts();
    p.history = {created_event()};
    p.history_fingerprint_version = std::string(PROJECT_HISTORY_FINGERPRINT_VERSION);
    // Computed from the project id and the history, so both must be set before this line.
    p.history_fingerprint = project_history_fingerprint(p.project_id, p.history);
    p.created_at = at("2025-03-01T08:15:00Z");
    p.last_modified_at = p.created_at;
    p.project_fingerprint_version = std::string(PROJECT_STATE_FINGERPRINT_VERSION);
    // Comes last because the input only points at the project: the fingerprint is taken from the
    // fields as they stand now, and a covered field changed later would leave it out of date.
    p.project_fingerprint = fingerprint_of(ProjectFingerprintInput{&p});
    return p;
}

// Rows 5 and 6 sit directly below import_of's header row 4. Both are on account 4000, a debit of
// 120.50 and a credit of 20.00, so their signed amounts come to 100.50.
inline AcceptedImport sample_accepted_import() {
    const ImportResult import = quarrow::testing::import_of(
        {quarrow::testing::Row(5).code("4000").debit("120.50"), quarrow::testing::Row(6).code("4000").credit("20.00")});
    return {"audit-accepted-import-v2", at("2025-03-02T09:00:00.5Z"), "auditor", hex64('f'), import};
}

// A finalised snapshot with every record filled; the values need not agree with each other.
inline FinalisedSelectionSnapshot sample_snapshot() {
    FinalisedSelectionSnapshot s;
    s.snapshot_version = "audit-finalised-snapshot-v1";
    s.snapshot_id = "audit-snapshot:run-2024-07-02-b";
    s.project_revision = 2;
    // The sample times carry fractions of different lengths: six digits here, one in the accepted
    // import, nine in a history event, and none elsewhere.
    s.finalised_at = at("2024-07-02T14:45:00.000001Z");
    s.finalised_by = "A. Auditor";
    s.project_details = sample_project_details();
    // Set in the snapshot alone; the project's own details in finalised_project stay without it.
    s.project_details.completeness_population_description = "All revenue journals";
    s.engagement = sample_facts();
    s.accepted_import = sample_accepted_import();
    s.population_definition = quarrow::testing::definition_of();
    // Needs the accepted import and the definition set above, since the population is really built
    // from them. A failed build fails the test and leaves an empty population here.
    s.population = quarrow::testing::built(s.accepted_import->import_result, s.population_definition);
    s.risk_config = sample_risk_config();
    s.sampling_plan = mus_sampling_plan();
    s.selection_preview = full_preview();
    s.sample_run = full_run();
    s.pair_id = "pair-7";
    s.snapshot_fingerprint = hex64('e');
    return s;
}

// A project finalised once, with every optional record present.
inline AuditProject finalised_project() {
    AuditProject p = new_project();
    // Taken once and used for both the project's current records and its snapshot list, so the two
    // hold the same values.
    const FinalisedSelectionSnapshot s = sample_snapshot();
    p.revision = 2;
    p.status = ProjectStatus::finalised;
    p.accepted_import = *s.accepted_import;
    p.population_definition = s.population_definition;
    p.population = *s.population;
    p.risk_config = s.risk_config;
    p.sampling_plan = s.sampling_plan;
    p.current_preview = s.selection_preview;
    p.finalised_snapshots = {s};
    // The run id is also the ending of the snapshot's id. Both events added here carry revision 2,
    // as the project does.
    p.history.push_back({2, ProjectHistoryKind::selection_finalised, at("2025-03-03T10:00:00.123456789Z"), "A. Auditor",
                         2, "Selection finalised.", std::nullopt, "run-2024-07-02-b"});
    // Row 6 is the row that import_of's user exclusion names.
    p.history.push_back({3, ProjectHistoryKind::row_excluded, at("2025-03-03T10:00:01Z"), "A. Auditor", 2,
                         "Row excluded.", 6u, std::nullopt});
    // The history has grown since new_project took its fingerprint, so it is taken again. The
    // last-modified time then follows the newest event, and the project fingerprint is computed
    // after both.
    p.history_fingerprint = project_history_fingerprint(p.project_id, p.history);
    p.last_modified_at = p.history.back().at;
    p.project_fingerprint = fingerprint_of(ProjectFingerprintInput{&p});
    return p;
}

// Leaves the account codes, judgements and project unset, so it shows an account in its barest
// form; sample_engagement also uses it as the base of the revenue account.
inline EngagementAccount plain_account() {
    EngagementAccount a;
    a.account_id = "acc-exp";
    a.account_name = "Expenses";
    a.audit_objective = "Expenses occurred";
    a.sampling_unit_description = "Invoices";
    a.completeness_consideration = "";
    a.misstatement_definition = "Any misstatement";
    a.specific_materiality = SpecificMateriality::Inherited{};
    return a;
}

// The two digests are made from different digits, so a form that swapped them would show it.
inline EngagementLedgerRef sample_ledger_ref() {
    return {"ledger-1", hex64('1'), hex64('2'), "gl.xlsx", "audit-engagement.ledger.json", at("2025-03-01T07:00:00Z"),
            "auditor",  12,         3400};
}

inline Engagement sample_engagement() {
    Engagement e;
    e.schema_version = 4;
    e.engagement_id = "eng-1";
    e.revision = 3;
    e.details = sample_details();
    // Starts as a copy, so fields not set below keep plain_account's values, such as the
    // "Invoices" sampling unit.
    EngagementAccount revenue = plain_account();
    revenue.account_id = "acc-rev";
    revenue.account_name = "Revenue";
    // Unsorted and with "4000" twice, so a form that sorted the codes or dropped duplicates would
    // give a different list.
    revenue.gl_account_codes = {"4000", "1000", "4000"};
    revenue.specific_materiality = override_materiality();
    // The same judgements as in the facts held by the account's project.
    revenue.judgements = sample_facts().judgements;
    revenue.project = finalised_project();
    e.accounts = {revenue, plain_account()};
    e.ledger = sample_ledger_ref();
    e.fingerprint_version = "audit-engagement-fingerprint-v1";
    // A fixed text, unlike the project's computed fingerprints: it does not follow changes to the
    // engagement.
    e.fingerprint = hex64('d');
    return e;
}

}  // namespace quarrow::records::test
