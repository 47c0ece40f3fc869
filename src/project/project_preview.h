#pragma once
// Previewing a project's selection: the stored preview is always one drawn from the stored
// population, risk configuration and plan.

#include <expected>
#include <string_view>

#include "platform/timestamp.h"
#include "project/call_derivations.h"
#include "records/population_records.h"
#include "records/project_records.h"
#include "records/risk_records.h"
#include "records/sampling_plan_records.h"
#include "records/selection_records.h"
#include "records/validation_issue.h"
#include "selection/risk_evaluation.h"
#include "selection/sampling.h"

namespace quarrow::project {

inline constexpr std::string_view PREVIEW_CREATED_NOTE =
    "Selection preview deterministically regenerated from the current population, risk configuration, plan, and "
    "seed.";

// Draws the preview from the stored population, configuration and plan (each required, in that
// order), stores it and records preview_created. Within a command call, a preview the call holds
// for these same inputs is taken, and one drawn here is left in `call`.
std::expected<void, records::ValidationIssue> preview_project_selection(records::AuditProject& project,
                                                                        std::string_view actor, platform::Timestamp at,
                                                                        CallDerivations* call = nullptr);

// The selection engine's preview on every core (its result does not depend on it), counted as a
// selection run: the preview above and the trial run of a new configuration both draw through it.
std::expected<records::SelectionPreview, selection::SamplingError> run_selection(
    const records::PopulationResult& population, const records::RiskConfig& config, const records::SamplingPlan& plan,
    const selection::SectionView& section = {});

}  // namespace quarrow::project
