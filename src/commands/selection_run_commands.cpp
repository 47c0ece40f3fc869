#include "commands/selection_run_commands.h"

#include <string>
#include <utility>

#include "commands/command_arguments.h"
#include "commands/command_reply.h"
#include "commands/project_command_steps.h"
#include "project/risk_and_plan.h"

namespace quarrow::commands {
namespace {

// The arguments the finalise and revise commands share, in their reading order.
struct FinaliseArguments {
    records::AuditProject project;
    std::string run_id;
    std::string actor;
    std::optional<FirmPolicyOverrideInput> firm_policy_override;
};

template <class Keys>
std::expected<FinaliseArguments, ArgumentError> read_finalise_arguments(const InvokeRequest& request) {
    auto project = read_argument<records::AuditProject>(request, Keys::project);
    if (!project) return std::unexpected(std::move(project.error()));
    auto run_id = read_argument<std::string>(request, Keys::run_id);
    if (!run_id) return std::unexpected(std::move(run_id.error()));
    auto actor = read_argument<std::string>(request, Keys::actor);
    if (!actor) return std::unexpected(std::move(actor.error()));
    auto override_input = read_optional_argument<FirmPolicyOverrideInput>(request, Keys::firm_policy_override);
    if (!override_input) return std::unexpected(std::move(override_input.error()));
    return FinaliseArguments{std::move(*project), std::move(*run_id), std::move(*actor), std::move(*override_input)};
}

// The generated argument keys live in namespaces; these carry them into the shared reader.
struct FinaliseKeys {
    static constexpr std::string_view project = args::finalise_audit_selection::project;
    static constexpr std::string_view run_id = args::finalise_audit_selection::run_id;
    static constexpr std::string_view actor = args::finalise_audit_selection::actor;
    static constexpr std::string_view firm_policy_override = args::finalise_audit_selection::firm_policy_override;
};
struct ReviseKeys {
    static constexpr std::string_view project = args::revise_audit_selection::project;
    static constexpr std::string_view run_id = args::revise_audit_selection::run_id;
    static constexpr std::string_view actor = args::revise_audit_selection::actor;
    static constexpr std::string_view firm_policy_override = args::revise_audit_selection::firm_policy_override;
};

template <class Keys>
void finalise_or_revise_command(InvokeRequest request, CommandServices& services, bool revision,
                                const WorkerFailure& failure) {
    auto arguments = read_finalise_arguments<Keys>(request);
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
    return change_checked_project(std::move(project), [&](records::AuditProject& p) {
        return from_step(project::preview_project_selection(p, actor, now));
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
    auto result = project::revise_project_selection(std::move(project), run_id, actor, std::move(terms), revision, now);
    if (!result) return std::unexpected(selection_command_error_to_ui(std::move(result.error())));
    return std::move(*result);
}

std::expected<records::ProjectCommandResult, CommandError> reopen_audit_project(records::AuditProject project,
                                                                                std::string_view actor,
                                                                                std::string_view reason,
                                                                                platform::Timestamp now) {
    return change_checked_project(std::move(project), [&](records::AuditProject& p) {
        return from_step(project::reopen_project(p, actor, reason, now));
    });
}

void preview_audit_selection_command(InvokeRequest request, CommandServices& services) {
    auto project = read_argument<records::AuditProject>(request, args::preview_audit_selection::project);
    if (!project) return answer_argument_error(request.reply, project.error());
    auto actor = read_argument<std::string>(request, args::preview_audit_selection::actor);
    if (!actor) return answer_argument_error(request.reply, actor.error());
    const Clock& clock = services.clock;
    auto outcome = run_blocking_worker(services.runtime, worker_failures::selection_preview, [&] {
        return preview_audit_selection(std::move(*project), *actor, clock.now());
    });
    answer_outcome(request.reply, outcome, write_project_result);
}

void finalise_audit_selection_command(InvokeRequest request, CommandServices& services) {
    finalise_or_revise_command<FinaliseKeys>(std::move(request), services, false,
                                             worker_failures::selection_finalisation);
}

void revise_audit_selection_command(InvokeRequest request, CommandServices& services) {
    finalise_or_revise_command<ReviseKeys>(std::move(request), services, true, worker_failures::selection_revision);
}

void reopen_audit_project_command(InvokeRequest request, CommandServices& services) {
    auto project = read_argument<records::AuditProject>(request, args::reopen_audit_project::project);
    if (!project) return answer_argument_error(request.reply, project.error());
    auto actor = read_argument<std::string>(request, args::reopen_audit_project::actor);
    if (!actor) return answer_argument_error(request.reply, actor.error());
    auto reason = read_argument<std::string>(request, args::reopen_audit_project::reason);
    if (!reason) return answer_argument_error(request.reply, reason.error());
    answer_outcome(request.reply, reopen_audit_project(std::move(*project), *actor, *reason, services.clock.now()),
                   write_project_result);
}

}  // namespace quarrow::commands
