/*
 * Takes an audit project from an accepted import to a built population, and on to the preview and
 * finalisation that refuse a joined ledger whose rows or headings cannot be traced.
 * accept_validated_import stores the import and appends history events for its row decisions;
 * build_project_population works from that stored import. Both clear what was derived later, so
 * the steps have to run in that order with risk and plan after them. The evidence pass counters
 * live outside the project, so a test that reads them resets them once its fixture is built.
 */
#include "project/import_acceptance.h"
#include "project/project_population.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "import/import_fingerprints.h"
#include "project/lifecycle_inputs.h"
#include "project/project_finalisation.h"
#include "project/project_history_detail.h"
#include "project/project_preview.h"
#include "support/joined_year.h"

namespace quarrow::project {
namespace {

using namespace quarrow::project::test;
using records::AuditProject;
using records::ProjectHistoryEvent;
using records::ValidationIssue;
using K = records::ProjectHistoryKind;

// These two notes stand in for a reason when a decision is withdrawn: the replacement import no
// longer holds the decision, so there is no reason of its own to quote.
const std::string kExclusionWithdrawn = "Prior explicit user exclusion removed in the accepted replacement import.";
const std::string kOverrideWithdrawn =
    "Prior structural-inclusion override removed in the accepted replacement import.";

ProjectHistoryEvent event_of(std::uint32_t sequence, K kind, platform::Timestamp when, std::string actor,
                             std::string note, std::optional<std::uint32_t> row = std::nullopt) {
    // The record is filled by position, so these values must keep the order of its members. The
    // row stays unset for events about the import as a whole.
    return {sequence, kind, when, std::move(actor), 1, std::move(note), row, std::nullopt};
}

// Decisions on rows 12, 6 (listed out of order) and an override of blank row 9.
LedgerShape decided() {
    LedgerShape s;
    // The second time is written with an offset: 10:00 at +02:00 is 08:00Z, which is how the
    // expected event for row 6 gives it.
    s.exclusions = {decision(12, "duplicate of row 11", "bea", "2025-03-01T11:00:00Z"),
                    decision(6, "private expense", "ann", "2025-03-01T10:00:00+02:00")};
    s.overrides = {decision(9, "keep the blank line", "cid", "2025-03-02T09:00:00Z")};
    return s;
}

TEST(ImportAcceptance, FirstAcceptanceRecordsEachDecisionWithItsOwnActorTimeAndReason) {
    AuditProject p = created_project();
    // Comes after the project is created, so that the counts at the end belong to the acceptance
    // alone.
    detail::reset_evidence_passes();
    ASSERT_TRUE(accept_validated_import(p, ledger_import(decided()), "  auditor ", kAccepted));

    ASSERT_TRUE(p.accepted_import);
    EXPECT_EQ(p.accepted_import->accepted_import_version, "audit-accepted-import-v2");
    EXPECT_EQ(p.accepted_import->accepted_at, kAccepted);
    EXPECT_EQ(p.accepted_import->accepted_by, "auditor");
    EXPECT_EQ(p.accepted_import->full_import_fingerprint, import::full_import_fingerprint(ledger_import(decided())));
    EXPECT_EQ(p.status, ProjectStatus::in_progress);

    // Skips the event left by creating the project; what remains is the work of this acceptance.
    const std::vector<ProjectHistoryEvent> events(p.history.begin() + 1, p.history.end());
    // Exclusions come first in ascending row order, 6 before 12 although listed the other way
    // round, and the override of row 9 follows. Sequence numbers follow this order. An override is
    // recorded as row_restored, since it brings a row back in.
    EXPECT_EQ(events, (std::vector<ProjectHistoryEvent>{
                          event_of(2, K::import_accepted, kAccepted, "auditor",
                                   "Validated import accepted; downstream population and selection state is empty."),
                          event_of(3, K::row_excluded, at("2025-03-01T08:00:00Z"), "ann", "private expense", 6),
                          event_of(4, K::row_excluded, at("2025-03-01T11:00:00Z"), "bea", "duplicate of row 11", 12),
                          event_of(5, K::row_restored, kAccepted, "cid", "keep the blank line", 9),
                      }));
    // Decision times equal to or before the acceptance leave it the latest.
    EXPECT_EQ(p.last_modified_at, kAccepted);
    // The acceptance changes both the project and its history, so the stored fingerprints must
    // have been renewed after the last event.
    expect_fingerprints_current(p);
    // One check and one fingerprint of the import, one refresh of each fingerprint for four events.
    EXPECT_EQ(detail::evidence_passes(), (detail::EvidencePasses{1, 1, 1, 1, 0, 0}));
}

TEST(ImportAcceptance, TheSameImportAgainRecordsReplacementOnlyAndClearsDownstream) {
    AuditProject p = previewed_project();
    const std::size_t before = p.history.size();
    // The import is the same as before, yet the call still counts as a replacement: the
    // population, risk, plan and preview are dropped without asking whether the evidence changed.
    ASSERT_TRUE(accept_validated_import(p, ledger_import(), "auditor", kPreviewed));
    ASSERT_EQ(p.history.size(), before + 1);
    // A single new event is expected. Sequence numbers start at 1 and have no gaps, so the next
    // one is the old length of the history plus one.
    EXPECT_EQ(p.history.back(),
              (ProjectHistoryEvent{static_cast<std::uint32_t>(before + 1), K::import_replaced, kPreviewed, "auditor", 1,
                                   "Validated import replaced; current downstream population and selection state was "
                                   "invalidated.",
                                   std::nullopt, std::nullopt}));
    // The members are joined with ||, so one of them left set is enough to fail.
    EXPECT_FALSE(p.population_definition || p.population || p.risk_config || p.sampling_plan || p.current_preview);
    expect_fingerprints_current(p);
}

TEST(ImportAcceptance, IdenticalDecisionsAreNotRecordedAgain) {
    AuditProject p = accepted_project(decided());
    const std::size_t before = p.history.size();
    // The decisions are compared with those of the import accepted before. The three equal ones
    // add nothing, which leaves import_replaced as the one new event.
    ASSERT_TRUE(accept_validated_import(p, ledger_import(decided()), "auditor", kBuilt));
    EXPECT_EQ(p.history.size(), before + 1);
    EXPECT_EQ(p.history.back().kind, K::import_replaced);
    expect_fingerprints_current(p);
}

TEST(ImportAcceptance, ChangedHeaderEvidenceRecordsMappingChanged) {
    LedgerShape formula;
    // The heading still reads Debit and differs just by the formula behind it. The second shape
    // changes the visible text instead; either difference has to be recorded.
    formula.debit_heading = testing::with_formula(T("Debit"), "=\"Debit\"");
    LedgerShape renamed;
    renamed.description_heading = T("Details");
    for (const LedgerShape& shape : {formula, renamed}) {
        AuditProject p = accepted_project();
        ASSERT_TRUE(accept_validated_import(p, ledger_import(shape), "auditor", kBuilt));
        // Checks the whole history, not just its end: the replacement is recorded first and
        // mapping_changed after it.
        EXPECT_EQ(kinds(p), (std::vector<K>{K::created, K::import_accepted, K::import_replaced, K::mapping_changed}));
        EXPECT_EQ(p.history.back().note,
                  "The accepted replacement uses different retained header, column-mapping, convention, or "
                  "import-requirement evidence.");
        EXPECT_EQ(p.history.back().actor, "auditor");
    }
}

TEST(ImportAcceptance, ReplacementRecordsOnlyNewChangedAndWithdrawnDecisions) {
    AuditProject p = accepted_project(decided());
    const std::size_t before = p.history.size();
    LedgerShape next;
    // Row 6 unchanged, row 12 withdrawn, row 8 new, the override of row 9 withdrawn, row 4 overridden.
    next.exclusions = {decided().exclusions[1], decision(8, "staff loan", "dee", "2025-03-02T08:30:00Z")};
    next.overrides = {decision(4, "keep it too", "eve", "2025-03-02T08:45:00Z")};
    ASSERT_TRUE(accept_validated_import(p, ledger_import(next), "lead", kBuilt));
    // Copies just the events added by the replacement, using the length of the history noted
    // beforehand.
    const std::vector<ProjectHistoryEvent> events(p.history.begin() + static_cast<std::ptrdiff_t>(before),
                                                  p.history.end());
    const auto seq = static_cast<std::uint32_t>(before);
    // The exclusions come first by row, 8 and then 12, followed by the overrides by row, 4 and
    // then 9. New decisions keep their own actor, time and reason, while withdrawn ones take the
    // actor and time of the acceptance. Withdrawing an exclusion restores the row, and withdrawing
    // an override excludes it again. Row 6 is unchanged and gives no event.
    EXPECT_EQ(events, (std::vector<ProjectHistoryEvent>{
                          event_of(seq + 1, K::import_replaced, kBuilt, "lead",
                                   "Validated import replaced; current downstream population and selection state "
                                   "was invalidated."),
                          event_of(seq + 2, K::row_excluded, at("2025-03-02T08:30:00Z"), "dee", "staff loan", 8),
                          event_of(seq + 3, K::row_restored, kBuilt, "lead", kExclusionWithdrawn, 12),
                          event_of(seq + 4, K::row_restored, at("2025-03-02T08:45:00Z"), "eve", "keep it too", 4),
                          event_of(seq + 5, K::row_excluded, kBuilt, "lead", kOverrideWithdrawn, 9),
                      }));
    expect_fingerprints_current(p);
}

TEST(ImportAcceptance, AChangedReasonIsRecordedAgain) {
    AuditProject p = accepted_project(decided());
    LedgerShape next = decided();
    // Entry 0 is row 12. Its actor and time stay the same, so the new reason alone must make the
    // decision count as changed.
    next.exclusions[0].reason = "duplicate of row 10";
    ASSERT_TRUE(accept_validated_import(p, ledger_import(next), "lead", kBuilt));
    // The event carries the time of the decision, not kBuilt. It is the last one because row 6 and
    // the override of row 9 are unchanged and add nothing after it.
    EXPECT_EQ(p.history.back(), event_of(static_cast<std::uint32_t>(p.history.size()), K::row_excluded,
                                         at("2025-03-01T11:00:00Z"), "bea", "duplicate of row 10", 12));
}

TEST(ImportAcceptance, KeepsReopenedAndRefusesFinalised) {
    AuditProject reopened = created_project();
    // The status is set directly, without going through a reopening. It must survive the
    // acceptance, whereas a newly created project moves on to in_progress.
    reopened.status = ProjectStatus::reopened;
    ASSERT_TRUE(accept_validated_import(reopened, ledger_import(), "auditor", kAccepted));
    EXPECT_EQ(reopened.status, ProjectStatus::reopened);

    AuditProject finalised = created_project();
    finalised.status = ProjectStatus::finalised;
    const AuditProject before = finalised;
    // The actor is blank as well, and the finalised status is still what is reported: that check
    // comes before the actor is looked at.
    const auto refused = accept_validated_import(finalised, ledger_import(), " ", kAccepted);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), ValidationIssue::make("AUDIT_PROJECT_FINALISED_IMMUTABLE",
                                                     "Reopen the project before changing current working state; "
                                                     "prior snapshots remain immutable.",
                                                     "status"));
    EXPECT_EQ(finalised, before);
}

TEST(ImportAcceptance, RefusalsBeforeTheStoreLeaveTheProjectUnchanged) {
    AuditProject p = accepted_project();
    const AuditProject before = p;
    // A lone tab counts as blank. The issue has no field, because the actor is an argument of the
    // call and not a member of the project.
    const auto blank = accept_validated_import(p, ledger_import(), "\t", kBuilt);
    ASSERT_FALSE(blank);
    EXPECT_EQ(blank.error(), ValidationIssue::make("AUDIT_REQUIRED_VALUE_MISSING",
                                                   "A nonblank import acceptance actor is required.", std::nullopt));
    records::ImportResult unsound = ledger_import();
    // Makes the import fail its own validation, whose message then reaches the caller unchanged.
    unsound.file_name = "";
    const auto refused = accept_validated_import(p, std::move(unsound), "auditor", kBuilt);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "A nonblank import file name is required.");
    // One comparison covers both refusals, since they were made on the same project one after the
    // other.
    EXPECT_EQ(p, before);
}

// A decision dated after the acceptance would raise lastModifiedAt past every later instant.
TEST(RowDecisionEvent, RefusesATimeThatIsNotRfc3339OrLaterThanTheAcceptance) {
    struct Case {
        const char* decided_at;
        const char* message;  // nullptr: appended
    };
    // The limit is inclusive and exact to the nanosecond: with the acceptance at 09:00:00Z, one
    // nanosecond later is refused, while 10:00 at +01:00 is the same instant and is appended. The
    // first case is a proper date, but RFC 3339 timestamps also need a time and an offset.
    const Case cases[] = {
        {"2025-03-02", "Row decision timestamp must be RFC 3339."},
        {"yesterday", "Row decision timestamp must be RFC 3339."},
        {"2025-03-02T09:00:00.000000001Z", "A row decision cannot be dated after the import is accepted."},
        {"9999-12-31T23:59:59Z", "A row decision cannot be dated after the import is accepted."},
        {"2025-03-02T10:00:00+01:00", nullptr},  // the acceptance instant itself
    };
    for (const Case& c : cases) {
        // A new project for each case, so that the history length of 1 after a refusal means that
        // nothing was appended to the creation event.
        AuditProject p = created_project();
        const auto done =
            append_row_decision_event(p, K::row_excluded, decision(6, "why", "ann", c.decided_at), kAccepted);
        if (c.message == nullptr) {
            ASSERT_TRUE(done) << c.decided_at;
            // The event takes the instant of the decision, here equal to the acceptance, so
            // last_modified_at ends up at that instant and no later.
            EXPECT_EQ(p.history.back().at, kAccepted);
            EXPECT_EQ(p.last_modified_at, kAccepted);
            continue;
        }
        ASSERT_FALSE(done) << c.decided_at;
        EXPECT_EQ(done.error(), ValidationIssue::make("AUDIT_ROW_DECISION_TIMESTAMP_INVALID", c.message, "decisions"));
        EXPECT_EQ(p.history.size(), 1u);
    }
}

TEST(ImportAcceptance, AFutureDatedDecisionIsRefusedAfterTheImportWasStored) {
    AuditProject p = created_project();
    LedgerShape shape;
    shape.exclusions = {decision(6, "private expense", "ann", "9999-01-01T00:00:00Z")};
    // Unlike the refusals for a blank actor or an unsound import, this one comes when the import
    // is already in the project. A caller that needs the earlier state has to keep a copy of it
    // before calling.
    const auto refused = accept_validated_import(p, ledger_import(shape), "auditor", kAccepted);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, "AUDIT_ROW_DECISION_TIMESTAMP_INVALID");
    EXPECT_EQ(refused.error().message, "A row decision cannot be dated after the import is accepted.");
    // The half-changed project is the caller's to drop; it was never dated into the future.
    EXPECT_EQ(p.last_modified_at, kAccepted);
}

// The import run refuses such decisions already; the event keeps its own check all the same.
TEST(RowDecisionEvent, DecisionActorAndReasonMustBeNonblank) {
    AuditProject p = created_project();
    // The decision has a reason and a blank actor; the next one has an empty reason and the
    // helper's default actor. Each call thus meets one rule.
    EXPECT_EQ(append_row_decision_event(p, K::row_excluded, decision(6, "why", " "), kAccepted).error().message,
              "A nonblank history actor is required.");
    EXPECT_EQ(append_row_decision_event(p, K::row_excluded, decision(6, ""), kAccepted).error().message,
              "A nonblank history note is required.");
    // Both refusals were made on this project, and the history still holds nothing but the
    // creation event.
    EXPECT_EQ(p.history.size(), 1u);
}

TEST(PopulationBuilding, StoresThePopulationAndClearsRiskPlanAndPreview) {
    // Starting from a previewed project means that risk, plan and preview are present beforehand,
    // so their absence later is the effect of the build.
    AuditProject p = previewed_project();
    detail::reset_evidence_passes();
    ASSERT_TRUE(build_project_population(p, testing::definition_of(), " builder ", kPreviewed));
    EXPECT_EQ(p.population_definition, testing::definition_of());
    // The expected population is built straight from the stored import, which ties the result to
    // the accepted evidence and not to a separate copy of the ledger.
    EXPECT_EQ(p.population, testing::built(p.accepted_import->import_result, testing::definition_of()));
    EXPECT_FALSE(p.risk_config || p.sampling_plan || p.current_preview);
    EXPECT_EQ(p.history.back(),
              (ProjectHistoryEvent{static_cast<std::uint32_t>(p.history.size()), K::population_built, kPreviewed,
                                   "builder", 1,
                                   "Population built from the accepted import; downstream risk, plan, and preview were "
                                   "invalidated.",
                                   std::nullopt, std::nullopt}));
    expect_fingerprints_current(p);
    // The counts guard the cost of one build: a check or fingerprint pass repeated by mistake
    // would raise one of them.
    EXPECT_EQ(detail::evidence_passes(), (detail::EvidencePasses{1, 1, 1, 1, 1, 0}));
}

TEST(PopulationBuilding, ChecksInOrder) {
    struct Case {
        const char* name;
        std::function<void(AuditProject&)> setup;
        records::PopulationDefinition definition;
        const char* actor;
        const char* code;
        // Unset where the refusal concerns the actor argument, which has no place in the project.
        std::optional<std::string> field;
    };
    // Together with the empty actor in its row this makes three faults at once: finalised, no
    // actor and no import. The finalised status has to win.
    const auto finalised_without_import = [](AuditProject& p) {
        p.accepted_import.reset();
        p.status = ProjectStatus::finalised;
    };
    // Overwrites the stored fingerprint and leaves the imported rows alone, so the two no longer
    // agree. The build has to notice this before it reads the rows.
    const auto tampered = [](AuditProject& p) {
        p.accepted_import.edit().full_import_fingerprint = std::string(64, '0');
    };
    // The rows follow the order of the checks: status, actor, presence of an import, its
    // fingerprint, and then the build itself. The blank actor case lacks an import too, which
    // places the actor check first. In the last case everything up to the build is in order, but
    // no row has account code 9999.
    const std::vector<Case> cases = {
        {"finalised wins", finalised_without_import, testing::definition_of(), "", "AUDIT_PROJECT_FINALISED_IMMUTABLE",
         "status"},
        {"blank actor", [](AuditProject& p) { p.accepted_import.reset(); }, testing::definition_of(), " ",
         "AUDIT_REQUIRED_VALUE_MISSING", std::nullopt},
        {"no import", [](AuditProject& p) { p.accepted_import.reset(); }, testing::definition_of(), "auditor",
         "AUDIT_IMPORT_REQUIRED", "acceptedImport"},
        {"archive no longer matches", tampered, testing::definition_of(), "auditor",
         "AUDIT_IMPORT_FINGERPRINT_MISMATCH", "acceptedImport.fullImportFingerprint"},
        {"no rows for the codes", [](AuditProject&) {},
         testing::definition_of(records::SamplingUnitKind::line, records::SignScope::all, {"9999"}), "auditor",
         "AUDIT_POPULATION_BUILD_FAILED", "populationDefinition"},
    };
    for (const Case& c : cases) {
        AuditProject p = accepted_project();
        c.setup(p);
        // Taken after the setup, so that the comparison measures what the refused build did and
        // not what the setup changed.
        const AuditProject before = p;
        const auto refused = build_project_population(p, c.definition, c.actor, kBuilt);
        ASSERT_FALSE(refused) << c.name;
        EXPECT_EQ(refused.error().code, c.code) << c.name;
        EXPECT_EQ(refused.error().field, c.field) << c.name;
        EXPECT_EQ(p, before) << c.name;
    }
    AuditProject p = accepted_project();
    // The table compares codes and fields; the wording of the refusal for an absent import is
    // checked here.
    p.accepted_import.reset();
    EXPECT_EQ(build_project_population(p, testing::definition_of(), "auditor", kBuilt).error().message,
              "Accept an import before building the population.");
}

TEST(PopulationBuilding, KeepsReopened) {
    AuditProject p = accepted_project();
    // As with an acceptance, building a population must not turn a reopened project back into one
    // in progress.
    p.status = ProjectStatus::reopened;
    ASSERT_TRUE(build_project_population(p, testing::definition_of(), "auditor", kBuilt));
    EXPECT_EQ(p.status, ProjectStatus::reopened);
}

TEST(HeaderValues, CompareKindRawTextAndFormula) {
    using V = records::SourceValueSnapshot;
    // A value consists of its kind, its raw text and an optional formula. The comparisons below
    // change one of these at a time.
    const std::vector<V> base = {{records::SourceValueKind::text, "Debit", std::nullopt}};
    EXPECT_TRUE(header_values_eq(base, base));
    EXPECT_FALSE(header_values_eq(base, std::vector<V>{{records::SourceValueKind::number, "Debit", std::nullopt}}));
    // The trailing blank matters: raw text is compared as it was read, without trimming.
    EXPECT_FALSE(header_values_eq(base, std::vector<V>{{records::SourceValueKind::text, "Debit ", std::nullopt}}));
    EXPECT_FALSE(header_values_eq(base, std::vector<V>{{records::SourceValueKind::text, "Debit", "=A1"}}));
}

TEST(SectionSlicing, ListedAccountRowsInOrderAndUnknownCodesAscending) {
    const records::ImportResult import = ledger_import();
    // The cursor remembers its place between calls, so the loop below goes through the rows once,
    // in the order of the import.
    ImportedRowCursor cursor{import.rows};
    const std::set<std::string> codes = {"5000", "4000 "};
    std::vector<std::uint32_t> rows;
    while (auto row = next_row_with_listed_account_code(cursor, codes))
        rows.push_back(row->identity.original_row_number);
    EXPECT_EQ(rows, (std::vector<std::uint32_t>{10, 11, 12, 13, 14}));
    // Asking again after the end gives nothing once more; the cursor does not start over.
    EXPECT_FALSE(next_row_with_listed_account_code(cursor, codes));

    // A std::set iterates in ascending order whatever the order written here, so the walk meets
    // 1000, 4000, 5000 and 7000. The known 4000 and 5000 are skipped, which leaves 1000 and 7000.
    const std::set<std::string> requested = {"7000", "4000", "1000", "5000"};
    const std::set<std::string> known = {"4000", "5000"};
    // The cursor holds iterators into requested, so that set has to outlive it and must not lose
    // the elements still to be visited.
    TextSetCursor texts{requested.begin(), requested.end()};
    std::vector<std::string> unknown;
    while (auto text = first_unlisted_text(texts, known)) unknown.push_back(*text);
    EXPECT_EQ(unknown, (std::vector<std::string>{"1000", "7000"}));
}

// --- A year joined by an earlier build ---

// A project over `import`, its population built and its plan set, ready to be previewed.
AuditProject drawable_project(records::ImportResult import) {
    auto details = records::test::sample_project_details();
    details.completeness_population_description = "All revenue journals";
    auto created = create_audit_project("p-1", details, records::test::sample_facts(), "auditor", kCreated);
    // This helper returns a value, so it cannot use the ASSERT macros; throwing fails the calling
    // test before the empty result is read.
    if (!created) throw std::runtime_error(created.error().message);
    AuditProject p = std::move(*created);
    // The order of the three steps is fixed. The build is refused without an accepted import, and
    // both accepting and building clear risk and plan, so the plan has to be set last.
    // agreeing_config reads the project and therefore needs the population in place as well.
    must(accept_validated_import(p, std::move(import), "auditor", kAccepted));
    must(build_project_population(p, testing::definition_of(), "auditor", kBuilt));
    must(set_project_risk_and_plan(p, agreeing_config(p), random_plan(), "auditor", kConfigured));
    return p;
}

// An earlier build named every row of a joined year as sheet "GL" (row 32 of "GL" is truly row 35
// of 'GL Mar-Aug'): a new run over it is refused with what to do, as over a join that named its
// sheets but kept none of their heading rows; draws over a join that names its sheets and their
// heading rows, or over one sheet, go on as before.
TEST(SourcesTraceable, ANewRunOverAYearJoinedByAnEarlierBuildIsRefused) {
    const records::ImportResult earlier = testing::earlier_joined_year_import();
    // Guards the fixture: the refusal below turns on rows that carry this sheet name, so the test
    // would prove little if the helper began to name them otherwise.
    ASSERT_EQ(earlier.rows.front().identity.sheet_name, "GL");
    AuditProject p = drawable_project(earlier);
    // Compared in full because the message is what tells the user how to go on: import again,
    // slice again, and leave finalised runs alone.
    const std::string message =
        "This section was sliced from a ledger joined from several sheets of book.xlsx by an earlier version, which "
        "named every row as sheet 'GL' and counted the rows over the joined list; that workbook holds no such "
        "sheet, so a new run could not name where its items stand. Import the ledger again and slice the section "
        "anew before drawing a new run. The runs already finalised stay as they are.";
    const auto previewed = preview_project_selection(p, "auditor", kPreviewed);
    ASSERT_FALSE(previewed.has_value());
    EXPECT_EQ(previewed.error(),
              ValidationIssue::with_message("AUDIT_IMPORT_SOURCES_UNTRACEABLE", message, "acceptedImport"));
    EXPECT_FALSE(p.current_preview.has_value());
    // Finalising is tried directly, with no preview in the project. It gives the same refusal, so
    // the rule does not depend on a preview having been attempted first.
    const auto finalised = finalise_project_selection(p, finalisation("run-1"), std::nullopt);
    ASSERT_FALSE(finalised.has_value());
    EXPECT_EQ(finalised.error().code, "AUDIT_IMPORT_SOURCES_UNTRACEABLE");
    EXPECT_TRUE(p.finalised_snapshots.empty());

    // A later build named each row's own sheet but kept no sheet's heading row: its paper would place
    // every heading on row 1 of the joined form, which the workbook does not hold.
    records::ImportResult unheaded = testing::joined_year_import();
    // If the helper kept no heading rows, clearing them would change nothing and the case below
    // would no longer test their loss.
    ASSERT_FALSE(unheaded.joined_header_rows.empty());
    unheaded.joined_header_rows.clear();
    // Passed as a copy and not moved, because the expected message still needs the file name of
    // this import.
    AuditProject q = drawable_project(unheaded);
    const auto unheaded_preview = preview_project_selection(q, "auditor", kPreviewed);
    ASSERT_FALSE(unheaded_preview.has_value());
    EXPECT_EQ(unheaded_preview.error(),
              ValidationIssue::with_message(
                  "AUDIT_IMPORT_SOURCES_UNTRACEABLE",
                  "This section was sliced from a ledger joined from several sheets of " + unheaded.file_name +
                      " by an earlier version, which did not keep the row each sheet's headings stand on; a new run "
                      "could not name where the headings of its import stand. Import the ledger again and slice the "
                      "section anew before drawing a new run. The runs already finalised stay as they are.",
                  "acceptedImport"));
    EXPECT_EQ(finalise_project_selection(q, finalisation("run-1"), std::nullopt).error().code,
              "AUDIT_IMPORT_SOURCES_UNTRACEABLE");
    EXPECT_TRUE(q.finalised_snapshots.empty());

    // The counterpart to the refusals: a joined year with its sheet names and heading rows, and a
    // ledger from one sheet, can both be previewed. The loop variable is a copy because the
    // elements of a braced list are const and could not be moved from.
    for (records::ImportResult sound : {testing::joined_year_import(), ledger_import()}) {
        AuditProject q = drawable_project(std::move(sound));
        EXPECT_TRUE(preview_project_selection(q, "auditor", kPreviewed).has_value());
    }
}

}  // namespace
}  // namespace quarrow::project
