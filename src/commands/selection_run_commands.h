#pragma once
// The commands that draw, finalise, revise and reopen a section's selection. Each takes the whole
// project from the page and answers it changed, with the project check's findings, or an error;
// a failed command changes nothing the page holds.
#include <expected>
#include <optional>
#include <string_view>

#include "commands/command_body_declarations.h"
#include "commands/command_error.h"
#include "commands/project_arguments.h"
#include "platform/timestamp.h"
#include "project/project_finalisation.h"
#include "records/project_records.h"

namespace quarrow::commands {

// The work of each command once its arguments are read, at the instant its clock gave: the one
// time of its history event (and of a run's finalisedAt and an override's authorizedAt alike).
std::expected<records::ProjectCommandResult, CommandError> preview_audit_selection(records::AuditProject project,
                                                                                   std::string_view actor,
                                                                                   platform::Timestamp now);
// `revision` false: the first finalisation; true: a further run after reopening.
std::expected<records::ProjectCommandResult, CommandError> finalise_or_revise_audit_selection(
    records::AuditProject project, std::string_view run_id, std::string_view actor,
    std::optional<FirmPolicyOverrideInput> firm_policy_override, bool revision, platform::Timestamp now);
std::expected<records::ProjectCommandResult, CommandError> reopen_audit_project(records::AuditProject project,
                                                                                std::string_view actor,
                                                                                std::string_view reason,
                                                                                platform::Timestamp now);

// The error the page receives for a refused finalisation or revision.
CommandError selection_command_error_to_ui(project::SelectionCommandError error);

}  // namespace quarrow::commands
