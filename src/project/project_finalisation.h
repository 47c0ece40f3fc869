#pragma once
// Finalising a project's current preview into an immutable snapshot, revising a finalised run
// after reopening, and reopening. Finalisation is refused unless the times, the actor, the run id
// and the stored state are in order, since the snapshot it makes is the audit evidence; a second
// finalisation after reopening is a revision of the last snapshot's run.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/timestamp.h"
#include "project/call_derivations.h"
#include "records/project_records.h"
#include "records/selection_records.h"
#include "records/validation_issue.h"
#include "selection/finalisation.h"
#include "selection/sampling.h"

namespace quarrow::project {

inline constexpr std::string_view SELECTION_FINALISED_NOTE =
    "Selection finalised into an immutable snapshot; no audit conclusion is implied.";
inline constexpr std::string_view SNAPSHOT_ID_PREFIX = "audit-snapshot:";

// Checks in a fixed order, the first failure returned with the project unchanged; then derives the
// run (a revision of the last snapshot's run when there is one), freezes, fingerprints and checks
// the snapshot, appends it, marks the project finalised and records selection_finalised. The run id
// and the actor are trimmed; the metadata's finalisedAt may carry any offset. A failure of the
// final history append leaves the project changed, and the caller drops it. `threads` for the
// engine (1: the calling thread; 0: every core). Within a command call, the preview, the import's
// passes, the population's rebuild and integrity check that the call holds for the project's inputs
// are taken from `call`, and the new snapshot's check is left there for the reply's check.
std::expected<void, records::ValidationIssue> finalise_project_selection(
    records::AuditProject& project, const selection::FinalisationMetadata& metadata,
    std::optional<records::FirmPolicyOverride> firm_policy_override, unsigned threads = 0,
    CallDerivations* call = nullptr);

// Raises the revision, marks the project reopened, clears the preview and records reopened under
// the new revision. Refused (project unchanged) unless the project is finalised, the actor and the
// reason are nonblank, its last snapshot passes its check and the revision can still be raised.
// Within a command call, a check of that snapshot the call holds is taken from `call`.
std::expected<void, records::ValidationIssue> reopen_project(records::AuditProject& project, std::string_view actor,
                                                             std::string_view reason, platform::Timestamp at,
                                                             unsigned threads = 0,
                                                             const CallDerivations* call = nullptr);

// reopen_project for a caller that has just made the project's last snapshot with
// finalise_project_selection, which checked it, and changed nothing since: that snapshot is not
// checked again (a build with the trust checks on checks it to see).
std::expected<void, records::ValidationIssue> reopen_just_finalised_project(records::AuditProject& project,
                                                                            std::string_view actor,
                                                                            std::string_view reason,
                                                                            platform::Timestamp at,
                                                                            unsigned threads = 0);

// What the user gives for a firm-policy override; the actor and the authorisation time come from
// the command.
struct FirmPolicyOverrideTerms {
    std::string reason;
    std::string policy_reference;
};

// Why the finalise or revise command answers with an error. The command turns the project check's
// findings into one error over the whole list, and the operation's one finding into an error
// carrying it; the two refusals of its own carry no findings.
struct SelectionCommandError {
    enum class Kind : std::uint8_t {
        project_invalid,            // issues: the project check's findings
        operation_failed,           // issues: the operation's one finding
        prior_selection_required,   // a revision without a finalised snapshot
        revision_command_required,  // a first finalisation of a project that has one
    };
    Kind kind = Kind::operation_failed;
    std::vector<records::ValidationIssue> issues;

    // The code and message of the error the page receives: the first finding's, or the refusal's own.
    std::string code() const;
    std::string message() const;
    bool operator==(const SelectionCommandError&) const = default;
};

// The finalise and revise commands after their arguments are read: the project check, the
// prior-selection rule, then finalise_project_selection at `now` (the command reads its clock once)
// with an override completed from `terms` by the given actor at that same instant. The changed
// project with its findings, or the error. The first finalisation is refused for a project that
// holds a finalised snapshot already, the revision for one that holds none.
std::expected<records::ProjectCommandResult, SelectionCommandError> finalise_checked_selection(
    records::AuditProject project, std::string_view run_id, std::string_view actor,
    std::optional<FirmPolicyOverrideTerms> terms, platform::Timestamp now, unsigned threads = 0);
std::expected<records::ProjectCommandResult, SelectionCommandError> revise_checked_selection(
    records::AuditProject project, std::string_view run_id, std::string_view actor,
    std::optional<FirmPolicyOverrideTerms> terms, platform::Timestamp now, unsigned threads = 0);

// Refuses a run ID whose first character after any space (every character JavaScript's \s takes
// for one, U+FEFF among them) is =, +, - or @ (AUDIT_RUN_ID_INVALID, no field): a
// spreadsheet reads it as a formula, the working paper stores it behind an apostrophe, and the
// export check then refuses the paper, so such a run could never be exported.
std::expected<void, records::ValidationIssue> check_run_id_form(std::string_view run_id);

// Whether a spreadsheet would read the text as a formula, as the working paper judges it: its first
// character after any space (every character JavaScript's \s takes for one, U+FEFF among them) is
// =, +, - or @. The paper writes such a text behind an apostrophe.
bool reads_as_formula(std::string_view text);

// True when a snapshot's run already has this id, byte for byte.
bool run_id_already_finalised(std::span<const records::FinalisedSelectionSnapshot> snapshots, std::string_view run_id);

// The instant of an evidence time, or the finding for a text that is not RFC 3339.
std::expected<platform::Timestamp, records::ValidationIssue> check_rule_change_times(std::string_view text);
std::expected<platform::Timestamp, records::ValidationIssue> check_manual_addition_times(std::string_view text);
std::expected<platform::Timestamp, records::ValidationIssue> check_override_time(std::string_view text);

records::ValidationIssue preview_error_issue(const selection::SamplingError& error);
records::ValidationIssue finalisation_error_issue(const selection::FinalisationError& error);

// The finalisation time text: the instant in UTC, its fraction by the 0/3/6/9-digit rule,
// "+00:00".
std::string finalisation_time_text(platform::Timestamp instant);

}  // namespace quarrow::project
