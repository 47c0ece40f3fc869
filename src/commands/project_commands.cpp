#include "commands/project_commands.h"

#include <filesystem>
#include <utility>
#include <vector>

#include "commands/command_arguments.h"
#include "commands/command_reply.h"
#include "commands/local_paths.h"
#include "commands/project_command_steps.h"
#include "commands/workbook_commands.h"
#include "import/import_fingerprints.h"
#include "platform/unicode.h"
#include "project/engagement.h"
#include "project/import_acceptance.h"
#include "project/project_checks.h"
#include "project/project_command_result.h"
#include "project/project_history.h"
#include "project/risk_and_plan.h"
#include "project/working_state.h"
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
    return run_blocking_worker(
        services.runtime, failure,
        [&services, project = std::move(project), steps = std::move(steps), checked]() mutable -> ProjectOutcome {
            const auto timed = [&](AuditProject& p) { return steps(p, services.clock.now()); };
            if (checked) return change_project(std::move(project), timed);
            return change_checked_project(std::move(project), timed);
        });
}

void clear_risk_plan_and_preview(AuditProject& project) {
    project.risk_config.reset();
    project.sampling_plan.reset();
    project.current_preview.reset();
}

StepOutcome update_details(AuditProject& project, records::AuditProjectDetails details, std::string_view actor,
                           platform::Timestamp at) {
    if (auto open = from_step(project::refuse_if_finalised(project)); !open) return open;
    if (auto named = records::require_nonblank(actor, "change actor"); !named)
        return std::unexpected(CommandError::from_issue(std::move(named.error())));
    auto findings = project::validate_project_required_fields(project.project_id, details);
    // Only the first finding travels: the page shows the form's first problem.
    if (!findings.empty()) return std::unexpected(CommandError::from_issue(std::move(findings.front())));
    project.details = std::move(details);
    clear_risk_plan_and_preview(project);
    project::mark_in_progress(project);
    return from_step(project::append_history_event(project, records::ProjectHistoryKind::details_updated, actor, at,
                                                   DETAILS_UPDATED_NOTE));
}

StepOutcome sync_facts(AuditProject& project, records::ResolvedEngagementFacts resolved, std::string_view actor,
                       platform::Timestamp at) {
    if (auto open = from_step(project::refuse_if_finalised(project)); !open) return open;
    if (auto named = records::require_nonblank(actor, "engagement sync actor"); !named)
        return std::unexpected(CommandError::from_issue(std::move(named.error())));
    const FactsComparison comparison = compare_engagement_facts(project.engagement, resolved);
    // Equal facts leave the project exactly as received: no event, no status change.
    if (comparison == FactsComparison::equal) return {};
    project.engagement = std::move(resolved);
    std::string_view note = FACTS_REFRESHED_NOTE;
    if (comparison == FactsComparison::plan_inputs_changed) {
        clear_risk_plan_and_preview(project);
        note = FACTS_REFRESHED_PLAN_INVALIDATED_NOTE;
    }
    project::mark_in_progress(project);
    return from_step(
        project::append_history_event(project, records::ProjectHistoryKind::details_updated, actor, at, note));
}

// Re-runs the reviewed import from the workbook and accepts that run, never an import the page
// sent: the file must still hash to the reviewed scan, and the run to the reviewed preflight.
ProjectOutcome accept_import(CommandServices& services, AuditProject project, const ImportFileRequest& request,
                             std::string_view expected_acceptance_fingerprint, std::string actor) {
    // The check can take long on a large project, so it leaves the runtime's worker too.
    auto checked = run_blocking_worker(services.runtime, worker_failures::import_acceptance,
                                       [&project] { return check_received_project(project); });
    if (!checked) return std::unexpected(std::move(checked.error()));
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
            return from_step(project::accept_validated_import(p, std::move(import), actor, at));
        },
        true);
}

}  // namespace

std::expected<ProjectCommandResult, CommandError> create_audit_project(CreateAuditProjectInput input,
                                                                       platform::Timestamp at) {
    auto findings = project::validate_project_required_fields(input.project_id, input.details);
    if (!findings.empty()) return std::unexpected(project_error_to_ui(std::move(findings)));
    auto actor = records::require_nonblank(input.actor, "creation actor");
    if (!actor) return std::unexpected(project_error_to_ui({std::move(actor.error())}));
    auto created = project::create_audit_project(std::string(platform::trim_white_space(input.project_id)),
                                                 std::move(input.details), std::move(input.engagement), *actor, at);
    if (!created) return std::unexpected(project_error_to_ui({std::move(created.error())}));
    return project::validated_project_response(std::move(*created));
}

FactsComparison compare_engagement_facts(const records::ResolvedEngagementFacts& recorded,
                                         const records::ResolvedEngagementFacts& resolved) {
    const records::EngagementDetails& a = recorded.details;
    const records::EngagementDetails& b = resolved.details;
    // Decimals compare by value (100 equals 100.00), whatever text they were read from.
    const bool plan_inputs_equal = recorded.specific_materiality == resolved.specific_materiality &&
                                   recorded.judgements.size() == resolved.judgements.size() &&
                                   project::assertion_grid_eq(recorded.judgements, resolved.judgements) &&
                                   a.overall_materiality == b.overall_materiality &&
                                   a.performance_materiality == b.performance_materiality;
    if (!plan_inputs_equal) return FactsComparison::plan_inputs_changed;
    const bool others_equal =
        recorded.engagement_revision == resolved.engagement_revision &&
        recorded.engagement_id == resolved.engagement_id && a.entity_name == b.entity_name &&
        a.financial_year_end == b.financial_year_end && a.engagement_reference == b.engagement_reference &&
        a.preparer == b.preparer && a.reviewer == b.reviewer && recorded.account_id == resolved.account_id &&
        recorded.account_name == resolved.account_name &&
        recorded.sampling_unit_description == resolved.sampling_unit_description &&
        recorded.completeness_consideration == resolved.completeness_consideration &&
        recorded.misstatement_definition == resolved.misstatement_definition &&
        project::optional_materiality_eq(recorded.specific_materiality_source, resolved.specific_materiality_source);
    return others_equal ? FactsComparison::equal : FactsComparison::changed;
}

void create_audit_project_command(InvokeRequest request, CommandServices& services) {
    auto input = read_argument<CreateAuditProjectInput>(request, args::create_audit_project::input);
    if (!input) return answer_argument_error(request.reply, input.error());
    const platform::Timestamp at = services.clock.now();
    answer_outcome(request.reply, create_audit_project(std::move(*input), at), write_project_result);
}

void update_audit_project_details_command(InvokeRequest request, CommandServices& services) {
    auto project = read_argument<AuditProject>(request, args::update_audit_project_details::project);
    if (!project) return answer_argument_error(request.reply, project.error());
    auto details = read_argument<records::AuditProjectDetails>(request, args::update_audit_project_details::details);
    if (!details) return answer_argument_error(request.reply, details.error());
    auto actor = read_argument<std::string>(request, args::update_audit_project_details::actor);
    if (!actor) return answer_argument_error(request.reply, actor.error());
    auto outcome = run_project_worker(
        services, worker_failures::project_details_update, std::move(*project),
        [details = std::move(*details), actor = std::move(*actor)](AuditProject& p, platform::Timestamp at) mutable {
            return update_details(p, std::move(details), actor, at);
        });
    answer_outcome(request.reply, outcome, write_project_result);
}

void sync_audit_engagement_facts_command(InvokeRequest request, CommandServices& services) {
    auto project = read_argument<AuditProject>(request, args::sync_audit_engagement_facts::project);
    if (!project) return answer_argument_error(request.reply, project.error());
    auto engagement = read_argument<records::Engagement>(request, args::sync_audit_engagement_facts::engagement);
    if (!engagement) return answer_argument_error(request.reply, engagement.error());
    auto actor = read_argument<std::string>(request, args::sync_audit_engagement_facts::actor);
    if (!actor) return answer_argument_error(request.reply, actor.error());
    auto outcome = [&]() -> ProjectOutcome {
        // Resolved before the project check: a section the engagement no longer holds is the answer
        // even for a project that would fail its check.
        auto resolved = project::resolve_engagement_facts(*engagement, project->engagement.account_id);
        if (!resolved) return std::unexpected(CommandError::from_issue(std::move(resolved.error())));
        return run_project_worker(services, worker_failures::engagement_facts_sync, std::move(*project),
                                  [resolved = std::move(*resolved), actor = std::move(*actor)](
                                      AuditProject& p, platform::Timestamp at) mutable {
                                      return sync_facts(p, std::move(resolved), actor, at);
                                  });
    }();
    answer_outcome(request.reply, outcome, write_project_result);
}

void accept_audit_import_command(InvokeRequest request, CommandServices& services) {
    auto project = read_argument<AuditProject>(request, args::accept_audit_import::project);
    if (!project) return answer_argument_error(request.reply, project.error());
    auto import_request = read_argument<ImportFileRequest>(request, args::accept_audit_import::request);
    if (!import_request) return answer_argument_error(request.reply, import_request.error());
    auto expected = read_argument<std::string>(request, args::accept_audit_import::expected_acceptance_fingerprint);
    if (!expected) return answer_argument_error(request.reply, expected.error());
    auto actor = read_argument<std::string>(request, args::accept_audit_import::actor);
    if (!actor) return answer_argument_error(request.reply, actor.error());
    answer_outcome(request.reply,
                   accept_import(services, std::move(*project), *import_request, *expected, std::move(*actor)),
                   write_project_result);
}

void build_audit_population_command(InvokeRequest request, CommandServices& services) {
    auto project = read_argument<AuditProject>(request, args::build_audit_population::project);
    if (!project) return answer_argument_error(request.reply, project.error());
    auto definition = read_argument<records::PopulationDefinition>(request, args::build_audit_population::definition);
    if (!definition) return answer_argument_error(request.reply, definition.error());
    auto actor = read_argument<std::string>(request, args::build_audit_population::actor);
    if (!actor) return answer_argument_error(request.reply, actor.error());
    auto outcome =
        run_project_worker(services, worker_failures::population_build, std::move(*project),
                           [definition = std::move(*definition), actor = std::move(*actor)](
                               AuditProject& p, platform::Timestamp at) mutable {
                               return from_step(project::build_project_population(p, std::move(definition), actor, at));
                           });
    answer_outcome(request.reply, outcome, write_project_result);
}

void configure_audit_risk_and_plan_command(InvokeRequest request, CommandServices& services) {
    auto project = read_argument<AuditProject>(request, args::configure_audit_risk_and_plan::project);
    if (!project) return answer_argument_error(request.reply, project.error());
    auto risk_config = read_argument<records::RiskConfig>(request, args::configure_audit_risk_and_plan::risk_config);
    if (!risk_config) return answer_argument_error(request.reply, risk_config.error());
    auto plan = read_argument<records::SamplingPlan>(request, args::configure_audit_risk_and_plan::sampling_plan);
    if (!plan) return answer_argument_error(request.reply, plan.error());
    auto actor = read_argument<std::string>(request, args::configure_audit_risk_and_plan::actor);
    if (!actor) return answer_argument_error(request.reply, actor.error());
    // Whatever factor table the page sent, a monetary-unit plan samples with the firm's default.
    records::SamplingPlan pinned = project::pin_default_risk_factor_policy(std::move(*plan));
    auto outcome = run_project_worker(services, worker_failures::risk_and_sampling, std::move(*project),
                                      [risk_config = std::move(*risk_config), pinned = std::move(pinned),
                                       actor = std::move(*actor)](AuditProject& p, platform::Timestamp at) mutable {
                                          return from_step(project::set_project_risk_and_plan(
                                              p, std::move(risk_config), std::move(pinned), actor, at));
                                      });
    answer_outcome(request.reply, outcome, write_project_result);
}

}  // namespace quarrow::commands
