/*
 * Answers the page's requests to create an audit project or change one. A command reads its typed
 * arguments and answers at once if they cannot be read; otherwise it runs one project operation
 * and replies with the resulting project or the error. Changes go through one shared worker shape,
 * which owns the received project, checks it, takes the time and applies the operation, while
 * creation runs directly on the calling thread. Import acceptance adds two worker runs of its own
 * before that shape: the project check, then a fresh import whose fingerprint must match the
 * reviewed one.
 */
#include "commands/project_commands.h"

#include <filesystem>
#include <utility>
#include <vector>

#include "commands/argument_table.h"
#include "commands/command_reply.h"
#include "commands/command_services.h"
#include "commands/local_paths.h"
#include "commands/project_command_steps.h"
#include "commands/workbook_commands.h"
#include "import/import_fingerprints.h"
#include "platform/unicode.h"
#include "project/engagement.h"
#include "project/import_acceptance.h"
#include "project/project_checks.h"
#include "project/project_command_result.h"
#include "project/project_details.h"
#include "project/project_history.h"
#include "project/project_population.h"
#include "project/risk_and_plan.h"
#include "records/engagement_records.h"
#include "records/population_records.h"
#include "records/risk_records.h"
#include "records/sampling_plan_records.h"

namespace quarrow::commands {
namespace {

using records::AuditProject;
using records::ProjectCommandResult;

// Every asynchronous project command runs its shape on one blocking worker, taking the time once
// after the check: the instant of the change wherever it is recorded. `steps(project, at)` returns
// a StepOutcome. `checked`: the project has passed its check already in this command.
template <class Steps>
ProjectOutcome run_project_worker(CommandServices& services, const WorkerFailure& failure, AuditProject project,
                                  Steps steps, bool checked = false) {
    // The worker owns the project and the steps, both moved into the closure; only the services
    // are borrowed, so they must outlive the run. The closure is mutable because its body moves
    // the project out and the steps move their own captures, so it can be run once only.
    return run_blocking_worker(
        services.runtime, failure,
        [&services, project = std::move(project), steps = std::move(steps), checked]() mutable -> ProjectOutcome {
            // Adapts the two-argument steps to the shared shape and reads the clock only when the
            // steps are called. It accepts the project alone, so the overload that carries
            // derivations falls to its plain steps(project) branch.
            const auto timed = [&](AuditProject& p) { return steps(p, services.clock.now()); };
            // This overload neither checks the received project nor carries derivations, so a
            // caller passing true must have checked this same project and left it unchanged since.
            if (checked) return change_project(std::move(project), timed);
            // A project that fails its check is answered with its findings before the clock is
            // read or the steps run.
            return change_checked_project(std::move(project), timed);
        });
}

// Re-runs the reviewed import from the workbook and accepts that run, never an import the page
// sent: the file must still hash to the reviewed scan, and the run to the reviewed preflight.
ProjectOutcome accept_import(CommandServices& services, AuditProject project, const ImportFileRequest& request,
                             std::string_view expected_acceptance_fingerprint, std::string actor) {
    // The check can take long on a large project, so it leaves the runtime's worker too.
    auto checked = run_blocking_worker(services.runtime, worker_failures::import_acceptance,
                                       [&project] { return check_received_project(project); });
    // The project's own findings outrank every later error: a bad fingerprint, path or workbook is
    // reported only for a project that passes. The check borrowed the project by const reference,
    // so it is still whole here for the final step.
    if (!checked) return std::unexpected(std::move(checked.error()));
    // Tested before the workbook is opened, so a malformed fingerprint gets its own error code
    // instead of costing a full import run and then being reported as a changed preview.
    if (!import::is_lowercase_sha256_hex(expected_acceptance_fingerprint)) {
        return std::unexpected(CommandError::make("AUDIT_IMPORT_ACCEPTANCE_FINGERPRINT_INVALID",
                                                  "Run and review the native import preflight before accepting it."));
    }
    auto resolved = check_local_workbook_path(request.path);
    if (!resolved) return std::unexpected(std::move(resolved.error()));
    // The shared import run, which ends by taking the run's full fingerprint on the same worker.
    auto rerun = run_blocking_worker(services.runtime, worker_failures::workbook_import, [&] {
        return load_compare_and_import(*resolved, request, WORKBOOK_CHANGED_BEFORE_ACCEPTANCE_MESSAGE);
    });
    if (!rerun) return std::unexpected(std::move(rerun.error()));
    // The comparison is exact, and a mismatch stops here with the project still only read, never
    // changed.
    if (rerun->acceptance_fingerprint != expected_acceptance_fingerprint) {
        return std::unexpected(CommandError::make("AUDIT_IMPORT_PREVIEW_CHANGED",
                                                  "The source workbook or reviewed import choices changed after "
                                                  "preflight. Run and review the native preflight again before "
                                                  "accepting it."));
    }
    // Checked at the start, so not again.
    return run_project_worker(
        services, worker_failures::import_acceptance, std::move(project),
        [import = std::move(rerun->import), actor = std::move(actor)](AuditProject& p, platform::Timestamp at) mutable {
            // The import accepted is the one this run has just produced. It is moved into the
            // project, so the step works for a single call, which is all the shared shape makes.
            return from_step(project::accept_validated_import(p, std::move(import), actor, at));
        },
        true);
}

}  // namespace

// Errors come in a fixed order: all findings on the required fields together, then the actor, then
// the one finding of the creation itself. The instant is a parameter, so the function reads no
// clock.
std::expected<ProjectCommandResult, CommandError> create_audit_project(CreateAuditProjectInput input,
                                                                       platform::Timestamp at) {
    auto findings = project::validate_project_required_fields(input.project_id, input.details);
    if (!findings.empty()) return std::unexpected(project_error_to_ui(std::move(findings)));
    auto actor = records::require_nonblank(input.actor, "creation actor");
    if (!actor) return std::unexpected(project_error_to_ui({std::move(actor.error())}));
    // The id is trimmed only here, after the field check has seen it as sent: " A-12 " is created
    // as "A-12". The actor passed on is the value the blank test returned, not the raw input.
    auto created = project::create_audit_project(std::string(platform::trim_white_space(input.project_id)),
                                                 std::move(input.details), std::move(input.engagement), *actor, at);
    if (!created) return std::unexpected(project_error_to_ui({std::move(created.error())}));
    return project::validated_project_response(std::move(*created));
}

// There is no received project to check, so this skips the worker shape and takes its time right
// after the arguments are read.
void create_audit_project_command(InvokeRequest request, CommandServices& services) {
    auto arguments = args::create_audit_project::read_arguments(request);
    if (!arguments) return answer_argument_error(request.reply, arguments.error());
    const platform::Timestamp at = services.clock.now();
    answer_outcome(request.reply, create_audit_project(std::move(arguments->input), at), write_project_result);
}

void update_audit_project_details_command(InvokeRequest request, CommandServices& services) {
    auto arguments = args::update_audit_project_details::read_arguments(request);
    if (!arguments) return answer_argument_error(request.reply, arguments.error());
    auto outcome =
        run_project_worker(services, worker_failures::project_details_update, std::move(arguments->project),
                           [details = std::move(arguments->details), actor = std::move(arguments->actor)](
                               AuditProject& p, platform::Timestamp at) mutable {
                               // A finding here becomes the command's error, and the worker's copy
                               // goes with it, along with any details already changed.
                               return from_step(project::update_project_details(p, std::move(details), actor, at));
                           });
    answer_outcome(request.reply, outcome, write_project_result);
}

void sync_audit_engagement_facts_command(InvokeRequest request, CommandServices& services) {
    auto arguments = args::sync_audit_engagement_facts::read_arguments(request);
    if (!arguments) return answer_argument_error(request.reply, arguments.error());
    // The lambda is called on the spot so that an early error and the worker's result reach the
    // same single answer below. Its return type is spelled out because the two returns differ in
    // type.
    auto outcome = [&]() -> ProjectOutcome {
        // Resolved before the project check: a section the engagement no longer holds is the answer
        // even for a project that would fail its check.
        auto resolved =
            project::resolve_engagement_facts(arguments->engagement, arguments->project.engagement.account_id);
        if (!resolved) return std::unexpected(CommandError::from_issue(std::move(resolved.error())));
        // The project is moved away only now, after its account id has served to find the section.
        // The step receives the resolved facts, not the engagement as sent.
        return run_project_worker(
            services, worker_failures::engagement_facts_sync, std::move(arguments->project),
            [resolved = std::move(*resolved), actor = std::move(arguments->actor)](AuditProject& p,
                                                                                   platform::Timestamp at) mutable {
                return from_step(project::sync_project_engagement_facts(p, std::move(resolved), actor, at));
            });
    }();
    answer_outcome(request.reply, outcome, write_project_result);
}

void accept_audit_import_command(InvokeRequest request, CommandServices& services) {
    auto arguments = args::accept_audit_import::read_arguments(request);
    if (!arguments) return answer_argument_error(request.reply, arguments.error());
    // The request and the fingerprint are passed by reference into the arguments held here, which
    // stay alive because acceptance finishes before the answer is written.
    answer_outcome(request.reply,
                   accept_import(services, std::move(arguments->project), arguments->request,
                                 arguments->expected_acceptance_fingerprint, std::move(arguments->actor)),
                   write_project_result);
}

void build_audit_population_command(InvokeRequest request, CommandServices& services) {
    auto arguments = args::build_audit_population::read_arguments(request);
    if (!arguments) return answer_argument_error(request.reply, arguments.error());
    auto outcome =
        run_project_worker(services, worker_failures::population_build, std::move(arguments->project),
                           [definition = std::move(arguments->definition), actor = std::move(arguments->actor)](
                               AuditProject& p, platform::Timestamp at) mutable {
                               // The definition and actor were moved into the step, so the worker
                               // needs nothing from the arguments once it starts.
                               return from_step(project::build_project_population(p, std::move(definition), actor, at));
                           });
    answer_outcome(request.reply, outcome, write_project_result);
}

void configure_audit_risk_and_plan_command(InvokeRequest request, CommandServices& services) {
    auto arguments = args::configure_audit_risk_and_plan::read_arguments(request);
    if (!arguments) return answer_argument_error(request.reply, arguments.error());
    // Whatever factor table the page sent, a monetary-unit plan samples with the firm's default.
    records::SamplingPlan pinned = project::pin_default_risk_factor_policy(std::move(arguments->sampling_plan));
    auto outcome =
        run_project_worker(services, worker_failures::risk_and_sampling, std::move(arguments->project),
                           [risk_config = std::move(arguments->risk_config), pinned = std::move(pinned),
                            actor = std::move(arguments->actor)](AuditProject& p, platform::Timestamp at) mutable {
                               // Risk configuration and plan are set in one step at one instant,
                               // so if either is rejected the reply is the error and neither is
                               // kept.
                               return from_step(project::set_project_risk_and_plan(p, std::move(risk_config),
                                                                                   std::move(pinned), actor, at));
                           });
    answer_outcome(request.reply, outcome, write_project_result);
}

}  // namespace quarrow::commands
