/*
 * Checks how a project's history grows and how the digests stored with it follow each change. The
 * tests take projects from the shared fixtures, append or record events, or edit members by hand,
 * and then compare whole records or recompute fingerprints. Appending is recording plus a refresh,
 * so code that records events one after another has to refresh once at the end. The state
 * fingerprint leaves itself out, and one combined pass can return the state digest along with
 * those of chosen snapshots.
 */
#include "project/project_history.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "project/lifecycle_inputs.h"
#include "project/snapshot_verification.h"

namespace quarrow::project {
namespace {

using namespace quarrow::project::test;
using records::AuditProject;

TEST(ProjectCreation, BuildsTheFirstEventAndBothFingerprints) {
    const AuditProject p = created_project();
    EXPECT_EQ(p.schema_version, 8u);
    EXPECT_EQ(p.revision, 1u);
    EXPECT_EQ(p.status, ProjectStatus::draft);
    EXPECT_FALSE(p.accepted_import || p.population_definition || p.population || p.risk_config || p.sampling_plan ||
                 p.current_preview);
    EXPECT_TRUE(p.finalised_snapshots.empty());
    EXPECT_EQ(p.created_at, kCreated);
    EXPECT_EQ(p.last_modified_at, kCreated);
    EXPECT_EQ(p.history_fingerprint_version, "audit-project-history-v1");
    EXPECT_EQ(p.project_fingerprint_version, "audit-project-state-v1");
    ASSERT_EQ(p.history.size(), 1u);
    // The last two members are the optional row and run id; a creation event refers to neither.
    EXPECT_EQ(p.history[0], (records::ProjectHistoryEvent{1, ProjectHistoryKind::created, kCreated, "auditor", 1,
                                                          "Quarrow project created; no audit conclusion is implied.",
                                                          std::nullopt, std::nullopt}));
    expect_fingerprints_current(p);
}

TEST(HistoryAppend, NumbersTrimsAndRefreshes) {
    AuditProject p = created_project();
    // Stored sequence numbers do not matter: the new event is the count plus one.
    p.history.push_back(p.history[0]);
    p.history.push_back(p.history[0]);
    ASSERT_TRUE(append_history_event(p, ProjectHistoryKind::export_generated, "  Ann  ", kAccepted, " Exported. ",
                                     std::nullopt, "run-1"));
    ASSERT_EQ(p.history.size(), 4u);
    const auto& e = p.history.back();
    // The stored numbers are now 1, 1, 1. Counting on from the last stored one would give 2; the
    // three events present plus one give 4.
    EXPECT_EQ(e.sequence, 4u);
    EXPECT_EQ(e.actor, "Ann");
    EXPECT_EQ(e.note, "Exported.");
    EXPECT_EQ(e.project_revision, 1u);
    EXPECT_EQ(e.run_id, "run-1");
    // The time moves from kCreated to that of the new event, and the fingerprints must be taken
    // after this change, or the check below would fail.
    EXPECT_EQ(p.last_modified_at, kAccepted);
    expect_fingerprints_current(p);
}

TEST(HistoryAppend, AnEarlierEventLeavesLastModifiedAtAlone) {
    AuditProject p = created_project();
    // Sets a time later than kAccepted, so the event appended next is older than the last change.
    // The event keeps its own time, while the project keeps the later of the two.
    p.last_modified_at = kBuilt;
    ASSERT_TRUE(append_history_event(p, ProjectHistoryKind::details_updated, "ann", kAccepted, "Details changed."));
    EXPECT_EQ(p.history.back().at, kAccepted);
    EXPECT_EQ(p.last_modified_at, kBuilt);
}

// One refused append. The name becomes part of the test's name, so it has to be unique and made of
// letters, digits and underscores.
struct BlankCase {
    const char* name;
    const char* actor;
    const char* note;
    const char* message;
};

class HistoryAppendRefuses : public ::testing::TestWithParam<BlankCase> {};

TEST_P(HistoryAppendRefuses, BlankActorOrNoteAndChangesNothing) {
    AuditProject p = created_project();
    // The whole record is compared afterwards, so a refused append that had already moved the time
    // or a fingerprint would fail as well as one that left an event behind.
    const AuditProject before = p;
    const auto done =
        append_history_event(p, ProjectHistoryKind::details_updated, GetParam().actor, kAccepted, GetParam().note);
    ASSERT_FALSE(done);
    EXPECT_EQ(done.error(),
              records::ValidationIssue::make("AUDIT_REQUIRED_VALUE_MISSING", GetParam().message, std::nullopt));
    EXPECT_EQ(p, before);
}

// In the last case both texts are blank and the message names the actor, which fixes the order of
// the two checks.
INSTANTIATE_TEST_SUITE_P(
    Cases, HistoryAppendRefuses,
    ::testing::Values(BlankCase{"spaces_actor", "   ", "note", "A nonblank history actor is required."},
                      BlankCase{"empty_note", "ann", "", "A nonblank history note is required."},
                      BlankCase{"actor_checked_first", "", "", "A nonblank history actor is required."}),
    [](const auto& info) { return std::string(info.param.name); });

// Recording K events and refreshing once stores the very bytes that K full appends store.
TEST(HistoryAppend, OneRefreshAfterSeveralEventsEqualsARefreshAfterEach) {
    AuditProject each = created_project();
    AuditProject once = each;
    for (std::uint32_t row = 1; row <= 3; ++row) {
        ASSERT_TRUE(append_history_event(each, ProjectHistoryKind::row_excluded, "ann", kAccepted, "why", row));
        // Takes the same arguments as the full append but leaves the stored fingerprints as they
        // were, so the caller owes a refresh.
        ASSERT_TRUE(record_history_event(once, ProjectHistoryKind::row_excluded, "ann", kAccepted, "why", row));
    }
    EXPECT_NE(once.project_fingerprint, each.project_fingerprint);  // not yet refreshed
    ASSERT_TRUE(refresh_fingerprints(once));
    EXPECT_EQ(once, each);
}

TEST(ProjectStateFingerprint, CoversEveryMemberButItself) {
    const AuditProject base = previewed_project();
    const std::string fingerprint = project_state_fingerprint(base).value();
    EXPECT_EQ(fingerprint, base.project_fingerprint);

    AuditProject changed = base;
    // A digest that covered its own field could not be stored without going stale at once, so
    // replacing the stored text must not alter the result.
    changed.project_fingerprint = std::string(64, '0');
    EXPECT_EQ(project_state_fingerprint(changed).value(), fingerprint);

    // The edits reach different depths: a text inside an event, an enum, a unit nested in the
    // population, a version label and a time. The version label counts too, so relabelling a
    // project changes its digest.
    const std::vector<std::pair<const char*, std::function<void(AuditProject&)>>> edits = {
        {"a note", [](AuditProject& p) { p.history[0].note += "."; }},
        {"the status", [](AuditProject& p) { p.status = ProjectStatus::reopened; }},
        {"a unit of the population", [](AuditProject& p) { p.population.edit().units[0].group_key += "x"; }},
        {"the version text", [](AuditProject& p) { p.project_fingerprint_version = "audit-project-state-v0"; }},
        {"lastModifiedAt", [](AuditProject& p) { p.last_modified_at = kCreated; }},
    };
    for (const auto& [name, edit] : edits) {
        // A fresh copy for each edit; otherwise a member left out of the digest could hide behind
        // an earlier edit that had already changed it.
        AuditProject p = base;
        edit(p);
        EXPECT_NE(project_state_fingerprint(p).value(), fingerprint) << name;
    }
}

// The pass that hashes the project gives the digest of each flagged snapshot: the same as its own
// fingerprint, and the project's the same as alone.
TEST(ProjectStateFingerprint, FeedsTheFlaggedSnapshotsFingerprints) {
    const AuditProject p = revised_project();
    ASSERT_EQ(p.finalised_snapshots.size(), 2u);
    const std::string state = project_state_fingerprint(p).value();
    const std::string snapshots[] = {finalised_snapshot_fingerprint(p.finalised_snapshots[0]).value(),
                                     finalised_snapshot_fingerprint(p.finalised_snapshots[1]).value()};
    EXPECT_EQ(snapshots[0], p.finalised_snapshots[0].snapshot_fingerprint);
    EXPECT_EQ(snapshots[1], p.finalised_snapshots[1].snapshot_fingerprint);
    // The flags may be shorter than the list of snapshots, and a missing flag counts as false.
    // With no flags, both places are still returned but hold no digest; with false, true only the
    // second is filled.
    for (const std::vector<bool>& flags :
         {std::vector<bool>{}, std::vector{true, true}, std::vector{false, true}, std::vector{true, false}}) {
        const StateAndSnapshotFingerprints both = project_state_and_snapshot_fingerprints(p, flags);
        EXPECT_EQ(both.state, state);
        ASSERT_EQ(both.snapshots.size(), 2u);
        for (std::size_t i = 0; i < 2; ++i) {
            const bool flagged = i < flags.size() && flags[i];
            EXPECT_EQ(both.snapshots[i], flagged ? snapshots[i] : "") << i;
        }
    }
}

}  // namespace
}  // namespace quarrow::project
