#pragma once
// The one road by which a project records a change: an event appended to its history, and the two
// fingerprints (the history's, then the whole project's) brought up to date after it. A project
// edited outside this road no longer matches its stored fingerprints, which is how the project
// check tells.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/timestamp.h"
#include "records/project_records.h"
#include "records/validation_issue.h"

namespace quarrow::project {

using records::AuditProject;
using records::ProjectHistoryKind;
using records::ValidationIssue;

// The note of the first event of every project.
inline constexpr std::string_view PROJECT_CREATED_NOTE = "Quarrow project created; no audit conclusion is implied.";
inline constexpr std::uint32_t PROJECT_SCHEMA_VERSION = 8;

// A new project: schema 8, revision 1, draft, no working state, created and last modified at `at`,
// one created event by the trimmed actor, both fingerprints computed (history first). Built
// directly, not through append_history_event, whose fingerprints it would otherwise need before
// they exist.
std::expected<AuditProject, ValidationIssue> create_audit_project(std::string project_id,
                                                                  records::AuditProjectDetails details,
                                                                  records::ResolvedEngagementFacts engagement,
                                                                  std::string_view actor, platform::Timestamp at);

// One event appended and both fingerprints refreshed. Fails, changing nothing, on a blank actor
// (checked first) or note, or a history that already holds 4294967295 events; a fingerprint
// failure comes after the append, and the caller drops the project.
std::expected<void, ValidationIssue> append_history_event(AuditProject& project, ProjectHistoryKind kind,
                                                          std::string_view actor, platform::Timestamp at,
                                                          std::string_view note,
                                                          std::optional<std::uint32_t> row_number = std::nullopt,
                                                          std::optional<std::string> run_id = std::nullopt);

// append_history_event without its two refreshes: the checks, the append and lastModifiedAt. An
// operation that records several events calls this for each and refresh_fingerprints once after
// the last, so that K events do not cost K serialisations of the whole project; the stored
// fingerprints are the same bytes.
std::expected<void, ValidationIssue> record_history_event(AuditProject& project, ProjectHistoryKind kind,
                                                          std::string_view actor, platform::Timestamp at,
                                                          std::string_view note,
                                                          std::optional<std::uint32_t> row_number = std::nullopt,
                                                          std::optional<std::string> run_id = std::nullopt);

// The history fingerprint, then the project fingerprint (which covers the history fingerprint).
std::expected<void, ValidationIssue> refresh_fingerprints(AuditProject& project);

// historyFingerprint from projectId and the history alone.
std::expected<void, ValidationIssue> refresh_history_fingerprint(AuditProject& project);
// projectFingerprint from project_state_fingerprint.
std::expected<void, ValidationIssue> refresh_project_fingerprint(AuditProject& project);

// "audit-project-state-v1": SHA-256 of the project's compact form cut after projectFingerprintVersion
// (whatever version text the project holds) and closed; never the stored projectFingerprint.
std::expected<std::string, ValidationIssue> project_state_fingerprint(const AuditProject& project);

// The project's state fingerprint and, from the same pass of the writer, the fingerprints of the
// snapshots flagged in `snapshots` (one flag per snapshot): each snapshot's fingerprint input is
// its own compact text less two members, which the project's text holds. An unflagged snapshot's
// fingerprint comes back empty.
struct StateAndSnapshotFingerprints {
    std::string state;
    std::vector<std::string> snapshots;
};
StateAndSnapshotFingerprints project_state_and_snapshot_fingerprints(const AuditProject& project,
                                                                     const std::vector<bool>& snapshots);

}  // namespace quarrow::project
