/*
 * Writes the JSON that project fingerprints are computed from, and makes two kinds of finding
 * about project state. The project's input is written from the same field list as its stored form,
 * stopping before the stored fingerprint. While that pass runs, each snapshot inside it can also
 * feed its own hash, so large snapshots need not be serialised a second time. A table worked out
 * once from the two record shapes decides which snapshot members reach that hash. Field order is
 * therefore part of the result: moving or renaming a member changes the digests.
 */
#include "records/project_records.h"

#include <cassert>

#include "records/fingerprint.h"
#include "records/record_forms_machinery.h"

namespace quarrow::records {

// These are the records whose class bodies carry QUARROW_RECORD_FORMS. The fingerprint input types
// do not carry it, so they have no line here.
QUARROW_DEFINE_RECORD_FORMS(ProjectHistoryEvent)
QUARROW_DEFINE_RECORD_FORMS(AuditProjectDetails)
QUARROW_DEFINE_RECORD_FORMS(FinalisedSelectionSnapshot)
QUARROW_DEFINE_RECORD_FORMS(AuditProject)
QUARROW_DEFINE_RECORD_FORMS(ProjectCommandResult)

ReadResult<std::optional<AuditProject>> AuditProject::read_json_optional(std::string_view text) {
    return read_json_document<std::optional<AuditProject>>(text);
}

// The version is the first element hashed, so changing it changes the digest of an unchanged
// history. An empty history still gets a digest, taken over the version, the id and an empty
// array.
std::string project_history_fingerprint(std::string_view project_id, std::span<const ProjectHistoryEvent> history) {
    return fingerprint_of(ProjectHistoryFingerprintInput{PROJECT_HISTORY_FINGERPRINT_VERSION, project_id, history});
}

namespace {

// Which of a snapshot's members its fingerprint input holds: the input's keys, in the snapshot's
// order (the input leaves some out and adds none).
const std::vector<bool>& snapshot_members_in_input() {
    static const std::vector<bool> in_input = [] {
        const RecordShape& snapshot = record_shape<FinalisedSelectionSnapshot>();
        const RecordShape& input = record_shape<SnapshotFingerprintInput>();
        std::vector<bool> out(snapshot.fields.size(), false);
        std::size_t next = 0;
        for (std::size_t i = 0; i < snapshot.fields.size(); ++i) {
            // Walks both lists in step, and `next` moves only on a match. At index 6 the snapshot
            // has engagement but the input expects acceptedImport, so 6 stays false and 7 matches.
            // The bound check matters at index 15, where all fourteen input keys are already used
            // up.
            if (next < input.fields.size() && snapshot.fields[i].key == input.fields[next].key) {
                out[i] = true;
                ++next;
            }
        }
        // An input key that is renamed or out of order would stall `next` and leave the later
        // members unmarked.
        assert(next == input.fields.size());
        return out;
    }();
    return in_input;
}

// A snapshot written as the project's member, `hash` fed the bytes of its fingerprint input: the
// braces and the members the input holds. Each member's comma is written ahead of its key, so the
// members left out take their commas with them.
void write_snapshot_feeding(JsonWriter& w, const FinalisedSelectionSnapshot& s, platform::Sha256& hash) {
    const RecordShape& shape = record_shape<FinalisedSelectionSnapshot>();
    const std::vector<bool>& in_input = snapshot_members_in_input();
    w.tee(&hash);
    w.begin_object();
    // Starts true because the opening brace belongs to the input. The first member must belong to
    // it too, or the hashed text would begin with a comma.
    bool feeding = true;
    for (std::size_t i = 0; i < shape.fields.size(); ++i) {
        // The tee changes only at a boundary: off at engagement, on again at acceptedImport, off
        // at snapshotFingerprint.
        if (in_input[i] != feeding) {
            feeding = in_input[i];
            w.tee(feeding ? &hash : nullptr);
        }
        write_field(w, &s, shape.fields[i]);
    }
    // The last member is left out, so the hash has to be reattached to receive the closing brace.
    if (!feeding) w.tee(&hash);
    w.end_object();
    // Detached here so that the project's following bytes stay out of this snapshot's digest.
    w.tee(nullptr);
}

}  // namespace

void ProjectFingerprintInputCodec::write(JsonWriter& w, const ProjectFingerprintInput& v) {
    const RecordShape& shape = record_shape<AuditProject>();
    const std::size_t snapshots_field = static_cast<std::size_t>(shape.find("finalisedSnapshots"));
    w.begin_object();
    // Every member but the last, the stored projectFingerprint.
    for (std::size_t i = 0; i + 1 < shape.fields.size(); ++i) {
        w.key(shape.fields[i].key);
        // Without hashes the list is written like any other member. Both paths must produce the
        // same bytes, since the project's fingerprint covers them.
        if (i != snapshots_field || v.snapshot_hashes.empty()) {
            shape.fields[i].write(w, v.project);
            continue;
        }
        const auto& snapshots = v.project->finalised_snapshots;
        // Hashes pair with snapshots by position; a snapshot that needs none still takes a null
        // entry.
        assert(v.snapshot_hashes.size() == snapshots.size());
        w.begin_array();
        for (std::size_t k = 0; k < snapshots.size(); ++k) {
            w.element();
            if (v.snapshot_hashes[k] != nullptr) {
                write_snapshot_feeding(w, snapshots[k], *v.snapshot_hashes[k]);
            } else {
                DefaultCodec<FinalisedSelectionSnapshot>::write(w, snapshots[k]);
            }
        }
        w.end_array();
    }
    w.end_object();
}

ValidationIssue project_state_required(std::string_view field) {
    return ValidationIssue::with_message("AUDIT_PROJECT_STATE_REQUIRED",
                                         "Current project state is missing '" + std::string(field) + "'.",
                                         std::string(field));
}

namespace {

// A stated figure passes when it is absent, or parses as written and equals the engagement's.
bool restates_same(const std::optional<std::string>& stated, const platform::Decimal& engagement) {
    if (!stated) return true;
    const auto parsed = platform::Decimal::parse(*stated);
    // Text that does not parse counts as a mismatch, not as absent.
    return parsed && *parsed == engagement;
}

}  // namespace

std::optional<ValidationIssue> check_methodology_matches_project(std::string_view audit_objective,
                                                                 const ResolvedEngagementFacts& facts,
                                                                 const RiskConfig& risk_config) {
    const ProfessionalJudgementInputs& methodology = risk_config.methodology;
    // The objective is compared exactly, so a difference in case or a trailing space fails.
    // Whichever of the three tests fails, the same single issue is returned.
    if (methodology.audit_objective == audit_objective &&
        restates_same(methodology.materiality, facts.details.overall_materiality) &&
        restates_same(methodology.performance_materiality, facts.details.performance_materiality))
        return std::nullopt;
    return ValidationIssue::with_message(
        "AUDIT_METHODOLOGY_PROJECT_DETAILS_MISMATCH",
        "Risk methodology must use this account's audit objective, and must not restate a materiality that differs "
        "from the engagement's. Update the engagement or the account instead of supplying a conflicting second set "
        "of facts.",
        "riskConfig.methodology");
}

}  // namespace quarrow::records
