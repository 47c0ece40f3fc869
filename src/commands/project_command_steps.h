#pragma once
// The shape every command that changes a project shares: the received project is checked before
// anything changes it (every finding, first one on top), the command's steps run on its own copy
// (a step's one finding is the answer, and the half-changed copy is dropped), and the changed
// project is answered with its own check's findings.
#include <expected>
#include <string>
#include <type_traits>
#include <utility>

#include "commands/command_error.h"
#include "project/call_derivations.h"
#include "project/project_command_result.h"
#include "project/project_validation.h"
#include "records/project_records.h"
#include "records/record_forms.h"
#include "records/validation_issue.h"

namespace quarrow::commands {

using ProjectOutcome = std::expected<records::ProjectCommandResult, CommandError>;
using StepOutcome = std::expected<void, CommandError>;

// A project operation's one finding as the command's error.
inline StepOutcome from_step(std::expected<void, records::ValidationIssue> done) {
    if (!done) return std::unexpected(CommandError::from_issue(std::move(done.error())));
    return {};
}

inline StepOutcome check_received_project(const records::AuditProject& project) {
    auto issues = project::validate_audit_project(project);
    if (!issues.empty()) return std::unexpected(project_error_to_ui(std::move(issues)));
    return {};
}

// The same check, leaving what it derives in `call` for the rest of the command.
inline StepOutcome check_received_project(const records::AuditProject& project, project::CallDerivations& call) {
    auto issues = project::validate_audit_project(project, 0, call);
    if (!issues.empty()) return std::unexpected(project_error_to_ui(std::move(issues)));
    return {};
}

// `steps(project)` or `steps(project, call)` returns a StepOutcome; the project must have passed its
// check already.
template <class Steps>
ProjectOutcome change_project(records::AuditProject project, Steps&& steps) {
    if (auto done = steps(project); !done) return std::unexpected(std::move(done.error()));
    return project::validated_project_response(std::move(project));
}

// The same within a call whose check of the received project left its derivations in `call`: the
// steps and the reply's check take them where their inputs are unchanged.
template <class Steps>
ProjectOutcome change_project(records::AuditProject project, project::CallDerivations& call, Steps&& steps) {
    StepOutcome done;
    if constexpr (std::is_invocable_v<Steps&, records::AuditProject&, project::CallDerivations&>) {
        done = steps(project, call);
    } else {
        done = steps(project);
    }
    if (!done) return std::unexpected(std::move(done.error()));
    // A project operation ends with its history event, which fingerprints the project as it leaves
    // it, or changes nothing of a project whose fingerprint the check has just derived.
    call.keep_state_fingerprint(project);
    return project::validated_project_response(std::move(project), 0, call);
}

// The same, the received project checked first.
template <class Steps>
ProjectOutcome change_checked_project(records::AuditProject project, Steps&& steps) {
    project::CallDerivations call;
    if (auto checked = check_received_project(project, call); !checked)
        return std::unexpected(std::move(checked.error()));
    return change_project(std::move(project), call, std::forward<Steps>(steps));
}

inline void write_project_result(const records::ProjectCommandResult& result, std::string& out) {
    result.write_json_compact(out);
}

}  // namespace quarrow::commands
