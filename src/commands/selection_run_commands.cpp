#include "commands/selection_run_commands.h"

#include <string>
#include <utility>

#include "commands/argument_table.h"
#include "commands/command_reply.h"
#include "commands/command_services.h"
#include "commands/project_command_steps.h"
#include "project/project_preview.h"

namespace quarrow::commands {
namespace {

// Finalise and revise read the same arguments; `read_arguments` is either command's reader.
template <class ReadArguments>
void finalise_or_revise_command(InvokeRequest request, CommandServices& services, ReadArguments read_arguments,
                                bool revision, const WorkerFailure& failure) {
    auto arguments = read_arguments(request);
    if (!arguments) return answer_argument_error(request.reply, arguments.error());
    const Clock& clock = services.clock;
    auto outcome = run_blocking_worker(services.runtime, failure, [&] {
        return finalise_or_revise_audit_selection(std::move(arguments->project), arguments->run_id, arguments->actor,
                                                  std::move(arguments->firm_policy_override), revision, clock.now());
    });
    answer_outcome(request.reply, outcome, write_project_result);
}

}  // namespace

CommandError selection_command_error_to_ui(project::SelectionCommandError error) {
    using Kind = project::SelectionCommandError::Kind;
    switch (error.kind) {
        case Kind::project_invalid:
            return project_error_to_ui(std::move(error.issues));
        case Kind::operation_failed:
            if (error.issues.size() == 1) return CommandError::from_issue(std::move(error.issues.front()));
            return project_error_to_ui(std::move(error.issues));
        case Kind::prior_selection_required:
        case Kind::revision_command_required:
            break;
    }
    return CommandError::make(error.code(), error.message());
}

std::expected<records::ProjectCommandResult, CommandError> preview_audit_selection(records::AuditProject project,
                                                                                   std::string_view actor,
                                                                                   platform::Timestamp now) {
    return change_checked_project(std::move(project), [&](records::AuditProject& p, project::CallDerivations& call) {
        return from_step(project::preview_project_selection(p, actor, now, &call));
    });
}

std::expected<records::ProjectCommandResult, CommandError> finalise_or_revise_audit_selection(
    records::AuditProject project, std::string_view run_id, std::string_view actor,
    std::optional<FirmPolicyOverrideInput> firm_policy_override, bool revision, platform::Timestamp now) {
    std::optional<project::FirmPolicyOverrideTerms> terms;
    if (firm_policy_override) {
        terms = project::FirmPolicyOverrideTerms{std::move(firm_policy_override->reason),
                                                 std::move(firm_policy_override->policy_reference)};
    }
    auto result = revision
                      ? project::revise_checked_selection(std::move(project), run_id, actor, std::move(terms), now)
                      : project::finalise_checked_selection(std::move(project), run_id, actor, std::move(terms), now);
    if (!result) return std::unexpected(selection_command_error_to_ui(std::move(result.error())));
    return std::move(*result);
}

std::expected<records::ProjectCommandResult, CommandError> reopen_audit_project(records::AuditProject project,
                                                                                std::string_view actor,
                                                                                std::string_view reason,
                                                                                platform::Timestamp now) {
    return change_checked_project(std::move(project), [&](records::AuditProject& p, project::CallDerivations& call) {
        return from_step(project::reopen_project(p, actor, reason, now, 0, &call));
    });
}

// The commands. Preview, finalise and revise hand their work to a blocking worker; reopening
// does no selection work and answers on the command thread it runs on.
void preview_audit_selection_command(InvokeRequest request, CommandServices& services) {
    auto arguments = args::preview_audit_selection::read_arguments(request);
    if (!arguments) return answer_argument_error(request.reply, arguments.error());
    const Clock& clock = services.clock;
    auto outcome = run_blocking_worker(services.runtime, worker_failures::selection_preview, [&] {
        return preview_audit_selection(std::move(arguments->project), arguments->actor, clock.now());
    });
    answer_outcome(request.reply, outcome, write_project_result);
}

void finalise_audit_selection_command(InvokeRequest request, CommandServices& services) {
    finalise_or_revise_command(std::move(request), services, args::finalise_audit_selection::read_arguments, false,
                               worker_failures::selection_finalisation);
}

void revise_audit_selection_command(InvokeRequest request, CommandServices& services) {
    finalise_or_revise_command(std::move(request), services, args::revise_audit_selection::read_arguments, true,
                               worker_failures::selection_revision);
}

void reopen_audit_project_command(InvokeRequest request, CommandServices& services) {
    auto arguments = args::reopen_audit_project::read_arguments(request);
    if (!arguments) return answer_argument_error(request.reply, arguments.error());
    answer_outcome(
        request.reply,
        reopen_audit_project(std::move(arguments->project), arguments->actor, arguments->reason, services.clock.now()),
        write_project_result);
}

}  // namespace quarrow::commands
