/*
 * Takes one finalised snapshot from the sample project, breaks it in one way at a time and checks
 * which refusal validate_finalised_snapshots gives. The rows of tamperings() feed a parameterised
 * test that copies the shared snapshot, applies the edit, recomputes the snapshot's fingerprint
 * unless the fingerprint is what is being tested, and compares code, message and field. The
 * remaining tests hand the validator a fingerprint derived beforehand, and pin the exact JSON text
 * that the fingerprint hashes.
 */
#include "project/snapshot_verification.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/hashing.h"
#include "platform/json/json_write.h"
#include "platform/trust_check.h"
#include "project/lifecycle_inputs.h"
#include "records/sample_run_records.h"

namespace quarrow::project {
namespace {

using namespace quarrow::project::test;
using records::FinalisedSelectionSnapshot;
using records::ValidationIssue;

// The snapshot is copied out of the project once, on first use, and shared by the tests as const.
// A test that edits must take its own copy, or the change would reach the others.
const FinalisedSelectionSnapshot& sound_snapshot() {
    static const FinalisedSelectionSnapshot snapshot = finalised_project().finalised_snapshots.front();
    return snapshot;
}

// Must run after the last edit, because the fingerprint is computed from the content as it then
// stands. Without it an edited snapshot could also be refused for its fingerprint, hiding the
// check a row is aimed at.
void reseal(FinalisedSelectionSnapshot& s) { s.snapshot_fingerprint = *finalised_snapshot_fingerprint(s); }

// The run re-signed after an edit of its own, so that only the step under test can catch it.
void resign(records::SampleRun& run) { run.record_fingerprint = records::sample_run_record_fingerprint(run); }

// The baseline for the rows below: a refusal there can be put down to the edit only because the
// unedited snapshot passes.
TEST(SnapshotVerification, TheSnapshotFinalisationMadeIsSound) {
    EXPECT_TRUE(validate_finalised_snapshots(sound_snapshot(), 1));
}

struct Tampering {
    const char* name;
    // Applied to a private copy of the sound snapshot, so rows do not depend on each other or on
    // their order.
    std::function<void(FinalisedSelectionSnapshot&)> edit;
    const char* code;
    const char* message;  // empty: the service's own text, not compared
    // Compared in each row, unlike the message: nullopt demands that the error names no field.
    std::optional<std::string> field;
};

std::vector<Tampering> tamperings() {
    using S = FinalisedSelectionSnapshot;
    // The first row breaks the version and the ID together and expects the version's code, which
    // pins that the version is judged first. The two trailing-zero rows append a digit to an
    // amount's text, as "10.50" would become "10.500": the number is equal but the text is not,
    // and that must already be refused.
    return {
        {"version, nothing else looked at",
         [](S& s) {
             s.snapshot_version = "audit-finalised-snapshot-v2";
             s.snapshot_id = "";
         },
         "AUDIT_SNAPSHOT_VERSION_UNSUPPORTED",
         "Snapshot version 'audit-finalised-snapshot-v2' is unsupported; expected 'audit-finalised-snapshot-v1'.",
         "finalisedSnapshots.snapshotVersion"},
        {"blank id", [](S& s) { s.snapshot_id = "  "; }, "AUDIT_REQUIRED_VALUE_MISSING",
         "A nonblank snapshot ID is required.", std::nullopt},
        {"blank finaliser", [](S& s) { s.finalised_by = ""; }, "AUDIT_REQUIRED_VALUE_MISSING",
         "A nonblank snapshot finaliser is required.", std::nullopt},
        {"blank details", [](S& s) { s.project_details.gl_source_description = " "; }, "AUDIT_PROJECT_REQUIRED_FIELD",
         "A nonblank GL source description is required.", "details.glSourceDescription"},
        {"methodology restates the objective", [](S& s) { s.risk_config.methodology.audit_objective = "Other"; },
         "AUDIT_METHODOLOGY_PROJECT_DETAILS_MISMATCH", "", "riskConfig.methodology"},
        {"archive version", [](S& s) { s.accepted_import.edit().accepted_import_version = "v1"; },
         "AUDIT_IMPORT_ARCHIVE_VERSION_UNSUPPORTED", "", "acceptedImport.acceptedImportVersion"},
        {"population amount with a trailing zero",
         [](S& s) { s.population.edit().units[0].metrics.gross_debits += "0"; }, "AUDIT_SNAPSHOT_POPULATION_TAMPERED",
         "Frozen population differs from an independent rebuild of its accepted import.",
         "finalisedSnapshots.population"},
        {"coverage value with a trailing zero",
         [](S& s) { s.selection_preview.coverage.eligible_population.absolute_value += "0"; },
         "AUDIT_SNAPSHOT_PREVIEW_TAMPERED", "Frozen preview differs from deterministic regeneration.",
         "finalisedSnapshots.selectionPreview"},
        {"plan the engine refuses", [](S& s) { s.sampling_plan.seed = "XYZ"; }, "AUDIT_SNAPSHOT_PREVIEW_INVALID",
         "Seed must be 64 lowercase hexadecimal characters.", "finalisedSnapshots.selectionPreview"},
        {"run edited", [](S& s) { s.sample_run.selected_units.pop_back(); }, "AUDIT_SNAPSHOT_SAMPLE_RUN_INVALID", "",
         "finalisedSnapshots.sampleRun"},
        {"finaliser differs from the run's actor", [](S& s) { s.finalised_by = "someone"; },
         "AUDIT_SNAPSHOT_PROVENANCE_INVALID", "Frozen import, risk, or sample-run provenance version is inconsistent.",
         "finalisedSnapshots"},
        {"run time written with Z",
         [](S& s) {
             // The text is built from the snapshot's own time, so this row is about how the run's
             // time is written, not about a different moment.
             s.sample_run.finalised_at = platform::format_rfc3339(s.finalised_at);
             // Comes after the time is changed, since the run's fingerprint covers the run. The
             // "run edited" row skips this step and is refused as an invalid sample run instead of
             // for provenance.
             resign(s.sample_run);
         },
         "AUDIT_SNAPSHOT_PROVENANCE_INVALID", "", "finalisedSnapshots"},
        {"pair id set", [](S& s) { s.pair_id = "pair-1"; }, "AUDIT_SNAPSHOT_FINGERPRINT_MISMATCH",
         "Frozen snapshot content no longer matches its fingerprint.", "finalisedSnapshots.snapshotFingerprint"},
    };
}

class SnapshotTampering : public ::testing::TestWithParam<Tampering> {};

TEST_P(SnapshotTampering, CaughtAtItsStep) {
    const Tampering& t = GetParam();
    FinalisedSelectionSnapshot s = sound_snapshot();
    t.edit(s);
    // The fingerprint row must keep its old fingerprint, or the recomputed one would match the
    // edit and nothing would be refused. Building a std::string makes this a comparison of text,
    // not of two pointers.
    if (t.code != std::string("AUDIT_SNAPSHOT_FINGERPRINT_MISMATCH")) reseal(s);
    const auto refused = validate_finalised_snapshots(s, 1);
    // Stops the test here on an unexpected pass, because the lines below read an error that would
    // not exist.
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, t.code) << refused.error().message;
    if (*t.message != '\0') {
        EXPECT_EQ(refused.error().message, t.message);
    }
    EXPECT_EQ(refused.error().field, t.field);
}

INSTANTIATE_TEST_SUITE_P(Tamperings, SnapshotTampering, ::testing::ValuesIn(tamperings()),
                         [](const ::testing::TestParamInfo<Tampering>& info) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names, and they must be unique within the suite. Each other
                             // character becomes an underscore, so "blank id" turns into
                             // "blank_id"; two row names that differ only in punctuation would
                             // collide.
                             std::string name;
                             for (const char* c = info.param.name; *c != '\0'; ++c)
                                 name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             return name;
                         });

// A project check hands in what it derived for the snapshot; a build with the trust checks on
// derives it again and stops at a derivation that differs, any other build takes it as made.
TEST(SnapshotVerificationDeathTest, TakesTheCallersDerivationsAsMade) {
    // Only the fingerprint is filled in; the other derivations keep their defaults. The correct
    // value must pass whichever way the build is configured.
    SnapshotDerivations derived;
    derived.fingerprint = sound_snapshot().snapshot_fingerprint;
    EXPECT_TRUE(validate_finalised_snapshots(sound_snapshot(), 1, derived));

    // Has the length of a SHA-256 in hexadecimal but differs from the stored fingerprint.
    derived.fingerprint = std::string(64, 'a');
    if constexpr (platform::check_trust) {
        // The statement runs in a child process that has to die, and the text is matched against
        // what it prints to standard error.
        EXPECT_DEATH((void)validate_finalised_snapshots(sound_snapshot(), 1, derived), "snapshot fingerprint");
    } else {
        // The wrong value is used in place of a fresh computation, so the unchanged snapshot is
        // reported as not matching its fingerprint.
        const auto found = validate_finalised_snapshots(sound_snapshot(), 1, derived);
        ASSERT_FALSE(found);
        EXPECT_EQ(found.error().code, "AUDIT_SNAPSHOT_FINGERPRINT_MISMATCH");
    }
}

TEST(SnapshotFingerprint, LeavesOutTheEngagementAndItself) {
    FinalisedSelectionSnapshot s = sound_snapshot();
    // Taken before the edits below, as the reference for both the second computation and the hash
    // of the written text.
    const std::string before = *finalised_snapshot_fingerprint(s);
    s.engagement.account_name = "Other name";
    s.snapshot_fingerprint = "";
    EXPECT_EQ(*finalised_snapshot_fingerprint(s), before);
    EXPECT_TRUE(validate_finalised_snapshots(FinalisedSelectionSnapshot(sound_snapshot()), 1));

    // The input's fourteen keys, in order.
    std::string text;
    {
        // The inner scope ends the writer before the text is examined.
        platform::JsonWriter writer(text);
        records::DefaultCodec<records::SnapshotFingerprintInput>::write(writer, records::SnapshotFingerprintInput(s));
    }
    std::vector<std::string> keys;
    for (const char* key : {"snapshotVersion", "snapshotId", "projectRevision", "finalisedAt", "finalisedBy",
                            "projectDetails", "acceptedImport", "populationDefinition", "population", "riskConfig",
                            "samplingPlan", "selectionPreview", "sampleRun", "pairId"})
        keys.emplace_back(key);
    std::size_t from = 0;
    for (const std::string& key : keys) {
        // Each search starts at the previous hit, so a key that appears only before its
        // predecessor gives npos and fails. Other content may lie between two keys.
        const auto found = text.find("\"" + key + "\":", from);
        ASSERT_NE(found, std::string::npos) << key;
        from = found;
    }
    // Holds only if the text ends with this suffix, so an unset pair ID is written as null and not
    // left out.
    EXPECT_EQ(text.rfind(",\"pairId\":null}"), text.size() - std::string(",\"pairId\":null}").size());
    // Searches the whole text, so neither name may appear at a nested level either.
    EXPECT_EQ(text.find("\"engagement\":"), std::string::npos);
    EXPECT_EQ(text.find("\"snapshotFingerprint\":"), std::string::npos);
    // Ties the fingerprint to this exact compact text: a renamed, moved or added member would
    // change the fingerprint of every stored snapshot.
    EXPECT_EQ(platform::sha256_hex(text), before);
}

}  // namespace
}  // namespace quarrow::project
