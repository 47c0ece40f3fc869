/*
 * Records changes to a project and keeps its two stored fingerprints in step with them. A change
 * is checked and appended to the history first; then the history fingerprint is recomputed, and
 * last the project fingerprint, which takes in the one before it. An operation with several events
 * records each and refreshes once at the end. Process-wide atomic counters tally the fingerprint
 * passes started here, along with the other kinds of pass reported through count_pass.
 */
#include "project/project_history.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <limits>
#include <utility>
#include <vector>

#include "platform/sha256.h"
#include "platform/unicode.h"
#include "project/project_history_detail.h"
#include "records/fingerprint.h"

namespace quarrow::project {

namespace detail {

namespace {

// Indexed by the numeric value of EvidencePass, so a new enumerator needs the array size, and
// evidence_passes, extended with it.
std::array<std::atomic<std::uint64_t>, 6> pass_counts;
std::atomic<std::uint64_t> ledger_fingerprint_count;

std::uint64_t count_of(EvidencePass pass) noexcept {
    return pass_counts[static_cast<std::size_t>(pass)].load(std::memory_order_relaxed);
}

}  // namespace

// Relaxed order is enough: concurrent increments are not lost, and no other data is published
// through the counters.
void count_pass(EvidencePass pass) noexcept {
    pass_counts[static_cast<std::size_t>(pass)].fetch_add(1, std::memory_order_relaxed);
}

// The initialiser is positional, so the order here must follow the member order of EvidencePasses.
// Each counter is loaded separately; passes running meanwhile may show in some figures and not in
// others.
EvidencePasses evidence_passes() noexcept {
    using P = EvidencePass;
    return EvidencePasses{count_of(P::import_check),        count_of(P::import_fingerprint),
                          count_of(P::history_fingerprint), count_of(P::project_fingerprint),
                          count_of(P::population_check),    count_of(P::selection_run)};
}

void count_ledger_fingerprint() noexcept { ledger_fingerprint_count.fetch_add(1, std::memory_order_relaxed); }

std::uint64_t ledger_fingerprints() noexcept { return ledger_fingerprint_count.load(std::memory_order_relaxed); }

// The counters are cleared one by one, not as a unit, so exact figures need a moment when no other
// thread is counting.
void reset_evidence_passes() noexcept {
    for (auto& count : pass_counts) count.store(0, std::memory_order_relaxed);
    ledger_fingerprint_count.store(0, std::memory_order_relaxed);
}

}  // namespace detail

namespace {

// Long lists (rows, units) inside the project are written into the hash on every core; the digest
// does not depend on it.
constexpr unsigned kAllCores = 0;

}  // namespace

std::expected<AuditProject, ValidationIssue> create_audit_project(std::string project_id,
                                                                  records::AuditProjectDetails details,
                                                                  records::ResolvedEngagementFacts engagement,
                                                                  std::string_view actor, platform::Timestamp at) {
    AuditProject project;
    project.schema_version = PROJECT_SCHEMA_VERSION;
    project.project_id = std::move(project_id);
    project.revision = 1;
    project.status = records::ProjectStatus::draft;
    project.details = std::move(details);
    project.engagement = std::move(engagement);
    project.history.push_back(
        records::ProjectHistoryEvent{1, ProjectHistoryKind::created, at, std::string(platform::trim_white_space(actor)),
                                     1, std::string(PROJECT_CREATED_NOTE), std::nullopt, std::nullopt});
    project.history_fingerprint_version = std::string(records::PROJECT_HISTORY_FINGERPRINT_VERSION);
    project.created_at = at;
    project.last_modified_at = at;
    // Both version texts are set before the refresh because the state fingerprint covers them; set
    // afterwards, they would leave the stored fingerprint out of date at once.
    project.project_fingerprint_version = std::string(records::PROJECT_STATE_FINGERPRINT_VERSION);
    if (auto refreshed = refresh_fingerprints(project); !refreshed) return std::unexpected(refreshed.error());
    return project;
}

// Both texts are checked and the count tested before anything is written, so a refusal leaves the
// project as it was. The event takes the project's current revision, so an operation that raises
// the revision must do so before recording. After success the stored fingerprints are stale until
// refresh_fingerprints runs.
std::expected<void, ValidationIssue> record_history_event(AuditProject& project, ProjectHistoryKind kind,
                                                          std::string_view actor, platform::Timestamp at,
                                                          std::string_view note,
                                                          std::optional<std::uint32_t> row_number,
                                                          std::optional<std::string> run_id) {
    auto trimmed_actor = records::require_nonblank(actor, "history actor");
    if (!trimmed_actor) return std::unexpected(std::move(trimmed_actor.error()));
    auto trimmed_note = records::require_nonblank(note, "history note");
    if (!trimmed_note) return std::unexpected(std::move(trimmed_note.error()));
    const std::size_t count = project.history.size();
    // Event numbers are 32-bit and start at 1: with three events held, the next is number 4. At
    // 4294967295 events the cast of count + 1 would wrap to 0.
    if (count >= std::numeric_limits<std::uint32_t>::max()) {
        return std::unexpected(ValidationIssue::make("AUDIT_PROJECT_HISTORY_OVERFLOW",
                                                     "Project history cannot accept another event.", "history"));
    }
    project.history.push_back(records::ProjectHistoryEvent{static_cast<std::uint32_t>(count + 1), kind, at,
                                                           std::move(*trimmed_actor), project.revision,
                                                           std::move(*trimmed_note), row_number, std::move(run_id)});
    // Only ever moves forward. An event at 10:00 on a project last modified at 10:05 keeps its own
    // 10:00 but leaves the project at 10:05.
    if (at > project.last_modified_at) project.last_modified_at = at;
    return {};
}

std::expected<void, ValidationIssue> append_history_event(AuditProject& project, ProjectHistoryKind kind,
                                                          std::string_view actor, platform::Timestamp at,
                                                          std::string_view note,
                                                          std::optional<std::uint32_t> row_number,
                                                          std::optional<std::string> run_id) {
    if (auto recorded = record_history_event(project, kind, actor, at, note, row_number, std::move(run_id)); !recorded)
        return recorded;
    return refresh_fingerprints(project);
}

std::expected<void, ValidationIssue> refresh_fingerprints(AuditProject& project) {
    // Must come first: the project fingerprint hashes the stored history fingerprint, and in the
    // other order would cover the old one.
    if (auto history = refresh_history_fingerprint(project); !history) return history;
    return refresh_project_fingerprint(project);
}

std::expected<void, ValidationIssue> refresh_history_fingerprint(AuditProject& project) {
    // The history streams into the hash, which cannot fail; AUDIT_PROJECT_HISTORY_FINGERPRINT_FAILED
    // has no road here.
    detail::count_pass(detail::EvidencePass::history_fingerprint);
    project.history_fingerprint = records::project_history_fingerprint(project.project_id, project.history);
    return {};
}

// The stored value is replaced only once the new one is in hand, and is not part of its own input,
// so repeating the call on an unchanged project gives the same text.
std::expected<void, ValidationIssue> refresh_project_fingerprint(AuditProject& project) {
    auto fingerprint = project_state_fingerprint(project);
    if (!fingerprint) return std::unexpected(std::move(fingerprint.error()));
    project.project_fingerprint = std::move(*fingerprint);
    return {};
}

std::expected<std::string, ValidationIssue> project_state_fingerprint(const AuditProject& project) {
    // Written straight into the hash, which cannot fail, so AUDIT_PROJECT_FINGERPRINT_FAILED never
    // arises; the result keeps the shape of an operation that could.
    detail::count_pass(detail::EvidencePass::project_fingerprint);
    return records::fingerprint_of(records::ProjectFingerprintInput{&project}, kAllCores);
}

// Counts as one project pass however many snapshots are flagged. With three snapshots and flags
// {true, false}, the missing third flag reads as false: only the first snapshot gets a fingerprint
// and the other two entries stay empty. Flags beyond the last snapshot are ignored.
StateAndSnapshotFingerprints project_state_and_snapshot_fingerprints(const AuditProject& project,
                                                                     const std::vector<bool>& snapshots) {
    detail::count_pass(detail::EvidencePass::project_fingerprint);
    const std::size_t count = project.finalised_snapshots.size();
    // Sized once and not resized afterwards, since fed holds pointers into it.
    std::vector<platform::Sha256> hashes(count);
    std::vector<platform::Sha256*> fed(count, nullptr);
    for (std::size_t i = 0; i < count; ++i) {
        if (i < snapshots.size() && snapshots[i]) fed[i] = &hashes[i];
    }
    StateAndSnapshotFingerprints out;
    out.state = records::fingerprint_of(records::ProjectFingerprintInput{&project, fed}, kAllCores);
    out.snapshots.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        // Finished only after the project's pass has returned, when each flagged hash has received
        // its whole snapshot.
        if (fed[i] != nullptr) out.snapshots[i] = records::finish_fingerprint(hashes[i]);
    }
    return out;
}

}  // namespace quarrow::project
