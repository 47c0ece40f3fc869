/*
 * Tries a risk configuration and sampling plan against the stored population and writes them into
 * the project only when the engine can draw with them. All checks come before the first write, so
 * a refused configuration leaves the stored rules, plan and preview as they were. The stratum
 * names are tested before the population is looked at, since they depend on the plan alone. The
 * other functions here store nothing: they give an answer or a changed copy, and the caller acts
 * on it.
 */
#include "project/risk_and_plan.h"

#include <set>
#include <string>
#include <utility>
#include <variant>

#include "platform/unicode.h"
#include "project/project_history.h"
#include "project/project_preview.h"
#include "project/section_side.h"
#include "project/working_state.h"
#include "selection/mus.h"
#include "selection/risk_config.h"

namespace quarrow::project {

using records::AuditProject;
using records::ValidationIssue;

namespace {
// The program's own name for the stratum of units in no user stratum.
constexpr std::string_view UNASSIGNED_STRATUM_NAME = "Unassigned residual";
}  // namespace

// The first check that fails decides the issue returned: a finalised project given a blank actor
// reports the finalisation, not the actor.
std::expected<void, ValidationIssue> set_project_risk_and_plan(AuditProject& project, records::RiskConfig risk_config,
                                                               records::SamplingPlan plan, std::string_view actor,
                                                               platform::Timestamp at) {
    if (auto open = refuse_if_finalised(project); !open) return open;
    // The value returned here, not the raw actor, goes into the history event at the end.
    auto trimmed = records::require_nonblank(actor, "risk or plan actor");
    if (!trimmed) return std::unexpected(std::move(trimmed.error()));
    if (auto mismatch = records::check_methodology_matches_project(project.details.audit_objective, project.engagement,
                                                                   risk_config))
        return std::unexpected(std::move(*mismatch));
    if (auto names = check_stratum_names(plan); !names) return names;
    if (!project.population) {
        return std::unexpected(ValidationIssue::make(
            "AUDIT_POPULATION_REQUIRED", "Build the population before configuring risk and selection.", "population"));
    }
    // The trial draws as the preview will, with a section's other side in view where rules look across.
    auto other = SectionOtherSide::of_project(
        project, project.population_definition ? other_side_for_new_draw(*project.population_definition, risk_config)
                                               : std::nullopt);
    // A side that cannot be built is reported under the same code and field as a failed trial, so
    // the caller handles both alike.
    if (!other) {
        return std::unexpected(
            ValidationIssue::with_message("AUDIT_RISK_OR_PLAN_INVALID", other.error().message(), "riskConfig"));
    }
    // The view points into `other`, which therefore has to live until this call returns. Only
    // success counts; the drawn preview is dropped at the end of the statement.
    if (auto trial = run_selection(*project.population, risk_config, plan, other->view()); !trial) {
        return std::unexpected(
            ValidationIssue::with_message("AUDIT_RISK_OR_PLAN_INVALID", trial.error().message(), "riskConfig"));
    }

    // The trial above still reads both arguments, so they can be moved from only now.
    project.risk_config = std::move(risk_config);
    project.sampling_plan = std::move(plan);
    // The held preview was drawn under the old rules and plan, and kept here it would stand beside
    // a configuration that did not produce it.
    project.current_preview.reset();
    mark_in_progress(project);
    return append_history_event(project, records::ProjectHistoryKind::risk_or_plan_updated, *trimmed, at,
                                RISK_OR_PLAN_UPDATED_NOTE);
}

std::expected<void, ValidationIssue> check_section_rules(const AuditProject& project,
                                                         const records::RiskConfig& risk_config) {
    if (!project.accepted_import) return {};
    // Needs only the mapped columns, not a population, which is why it can run before a side
    // exists. Passing it does not prove that a side can be drawn; the trial run settles that.
    auto checked = selection::check_risk_config(risk_config, project.accepted_import->import_result.mapped_fields);
    if (checked) return {};
    return std::unexpected(ValidationIssue::with_message(
        "AUDIT_RISK_OR_PLAN_INVALID", "The section's rules, for both sides: " + checked.error().message(),
        "riskConfig"));
}

// A plan of any other method has no strata and passes at once. The first clash found ends the
// check, in the order of the strata.
std::expected<void, ValidationIssue> check_stratum_names(const records::SamplingPlan& plan) {
    const auto* stratified = std::get_if<records::SamplingMethod::Stratified>(&plan.method);
    if (stratified == nullptr) return {};
    const auto refuse = [](std::string message) {
        return std::unexpected(
            ValidationIssue::with_message("AUDIT_RISK_OR_PLAN_INVALID", std::move(message), "samplingPlan"));
    };
    std::set<std::string_view> names;
    for (const records::StratumDefinition& stratum : stratified->strata) {
        // Names are compared without their outer white space but otherwise byte for byte: "Cash"
        // and " Cash " clash, while "Cash" and "cash" do not.
        const std::string_view name = platform::trim_white_space(stratum.name);
        if (name == UNASSIGNED_STRATUM_NAME) {
            return refuse("Stratum '" + stratum.stratum_id + "' is named '" + std::string(name) +
                          "', the name the working paper gives the units in no stratum. Give the stratum a name "
                          "of its own.");
        }
        if (!names.insert(name).second) {
            return refuse("Two strata are named '" + std::string(name) +
                          "'; the working paper tells strata apart by name, so a reviewer could not tell them "
                          "apart. Give each stratum a name of its own.");
        }
    }
    // The stratum made from the unassigned units keeps its name in the policy, not in the list of
    // strata, so the loop does not see it. This test has to follow the loop, when `names` holds
    // every user stratum.
    if (const auto* own = std::get_if<records::UnassignedStratumPolicy::SampleAsStratum>(&stratified->unassigned);
        own != nullptr && names.contains(platform::trim_white_space(own->name))) {
        return refuse("Two strata are named '" + std::string(platform::trim_white_space(own->name)) +
                      "'; the working paper tells strata apart by name, so a reviewer could not tell them apart. "
                      "Give each stratum a name of its own.");
    }
    return {};
}

records::SamplingPlan pin_default_risk_factor_policy(records::SamplingPlan plan) {
    // The plan is the function's own copy, so the caller's plan changes only if the result is
    // assigned back.
    if (auto* mus = std::get_if<records::SamplingMethod::MonetaryUnitSampling>(&plan.method))
        mus->judgement.policy = selection::default_risk_factor_policy();
    return plan;
}

bool optional_materiality_eq(const records::SpecificMateriality& a, const records::SpecificMateriality& b) {
    using Override = records::SpecificMateriality::Override;
    const auto* left = std::get_if<Override>(&a);
    const auto* right = std::get_if<Override>(&b);
    // With at least one pointer null, comparing the pointers gives the answer: null against null
    // is true, null against an override is false. Past this line both can be dereferenced.
    if (left == nullptr || right == nullptr) return left == right;  // both inherited, or one of each
    // Decimals compare by value; the reasons by their bytes.
    return left->amount == right->amount && left->reason == right->reason;
}

bool assertion_grid_eq(std::span<const records::AssertionJudgement> a, std::span<const records::AssertionJudgement> b) {
    // The loop stops at the end of the shorter grid, so three judgements against five compare as
    // equal when the first three agree.
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
        if (a[i].assertion != b[i].assertion || a[i].rmm != b[i].rmm ||
            a[i].assurance_obtained != b[i].assurance_obtained)
            return false;
    }
    return true;
}

}  // namespace quarrow::project
