/*
 * Replaces a project's details or its recorded engagement facts, and drops the work that rested on
 * the old ones. Both updates follow one path: refuse a finalised project or a blank actor, store
 * the new value, clear what depends on it, mark the project in progress and append a history
 * event. New details clear the dependent work without any comparison, whereas new facts are first
 * compared with the recorded ones to decide how much must go.
 */
#include "project/project_details.h"

#include <utility>

#include "project/project_checks.h"
#include "project/project_history.h"
#include "project/risk_and_plan.h"
#include "project/working_state.h"

namespace quarrow::project {
namespace {

using records::AuditProject;

// The three go together because a preview is drawn from the rules and the plan; leaving one behind
// would pair it with inputs that no longer exist. The accepted import and the population are kept.
void clear_risk_plan_and_preview(AuditProject& project) {
    project.risk_config.reset();
    project.sampling_plan.reset();
    project.current_preview.reset();
}

}  // namespace

FactsComparison compare_engagement_facts(const records::ResolvedEngagementFacts& recorded,
                                         const records::ResolvedEngagementFacts& resolved) {
    const records::EngagementDetails& a = recorded.details;
    const records::EngagementDetails& b = resolved.details;
    // Decimals compare by value (100 equals 100.00), whatever text they were read from.
    const bool plan_inputs_equal = recorded.specific_materiality == resolved.specific_materiality &&
                                   recorded.judgements.size() == resolved.judgements.size() &&
                                   assertion_grid_eq(recorded.judgements, resolved.judgements) &&
                                   a.overall_materiality == b.overall_materiality &&
                                   a.performance_materiality == b.performance_materiality;
    // Decided first because it outranks the other answer: if the entity name and the overall
    // materiality both moved, the result is plan_inputs_changed, not changed.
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
        optional_materiality_eq(recorded.specific_materiality_source, resolved.specific_materiality_source);
    return others_equal ? FactsComparison::equal : FactsComparison::changed;
}

std::expected<void, records::ValidationIssue> update_project_details(AuditProject& project,
                                                                     records::AuditProjectDetails details,
                                                                     std::string_view actor, platform::Timestamp at) {
    if (auto open = refuse_if_finalised(project); !open) return open;
    if (auto named = records::require_nonblank(actor, "change actor"); !named) {
        return std::unexpected(std::move(named.error()));
    }
    // The last check before the first write, so details that are refused leave the project as it
    // was.
    auto findings = validate_project_required_fields(project.project_id, details);
    if (!findings.empty()) return std::unexpected(std::move(findings.front()));
    project.details = std::move(details);
    clear_risk_plan_and_preview(project);
    mark_in_progress(project);
    // The event comes last because it fingerprints the project as it then stands; a member changed
    // after it would not be covered.
    return append_history_event(project, records::ProjectHistoryKind::details_updated, actor, at, DETAILS_UPDATED_NOTE);
}

std::expected<void, records::ValidationIssue> sync_project_engagement_facts(AuditProject& project,
                                                                            records::ResolvedEngagementFacts resolved,
                                                                            std::string_view actor,
                                                                            platform::Timestamp at) {
    if (auto open = refuse_if_finalised(project); !open) return open;
    if (auto named = records::require_nonblank(actor, "engagement sync actor"); !named) {
        return std::unexpected(std::move(named.error()));
    }
    // Compared before the move below, which overwrites the recorded facts.
    const FactsComparison comparison = compare_engagement_facts(project.engagement, resolved);
    if (comparison == FactsComparison::equal) return {};
    project.engagement = std::move(resolved);
    std::string_view note = FACTS_REFRESHED_NOTE;
    // A materiality of 100 that comes back as 100.00 under a new engagement revision compares as
    // changed: the facts are replaced, but the rules, plan and preview stay and the note says so.
    // If it came back as 120, all three would be cleared.
    if (comparison == FactsComparison::plan_inputs_changed) {
        clear_risk_plan_and_preview(project);
        note = FACTS_REFRESHED_PLAN_INVALIDATED_NOTE;
    }
    mark_in_progress(project);
    return append_history_event(project, records::ProjectHistoryKind::details_updated, actor, at, note);
}

}  // namespace quarrow::project
