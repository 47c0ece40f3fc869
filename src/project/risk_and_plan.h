#pragma once
// Configuring a project's risk rules and sampling plan. A configuration is stored only when the
// selection engine can draw from it over the stored population (the preview itself is
// project/project_preview.h). Also the pinning of a monetary-unit plan's factor policy to the
// firm's default, and the two comparisons of engagement facts that a facts refresh uses.

#include <expected>
#include <span>
#include <string_view>

#include "platform/timestamp.h"
#include "records/engagement_facts_records.h"
#include "records/mus_records.h"
#include "records/project_records.h"
#include "records/risk_records.h"
#include "records/sampling_plan_records.h"
#include "records/validation_issue.h"

namespace quarrow::project {

inline constexpr std::string_view RISK_OR_PLAN_UPDATED_NOTE =
    "Risk configuration or sampling plan updated; the prior preview was invalidated.";

// Checks, in order: not finalised, the actor, the methodology against the project's facts, a
// population, then a trial run of the engine (its preview discarded). Then stores both, clears the
// preview and records risk_or_plan_updated. The plan is stored as given: the command pins its
// factor policy first.
std::expected<void, records::ValidationIssue> set_project_risk_and_plan(records::AuditProject& project,
                                                                        records::RiskConfig risk_config,
                                                                        records::SamplingPlan plan,
                                                                        std::string_view actor, platform::Timestamp at);

// The checks of a section's rules that do not depend on a side: both sides of a section draw with
// one risk configuration over the columns of one accepted import, so a rule those checks refuse is
// the section's and is named once, before either side is built. Nothing to check without an
// accepted import (the side's own build refuses that).
std::expected<void, records::ValidationIssue> check_section_rules(const records::AuditProject& project,
                                                                  const records::RiskConfig& risk_config);

// The stratum names of a plan to be drawn: the paper tells strata apart by name alone, so two strata
// of one name, or a user's stratum under the name the program gives the units in no stratum
// ("Unassigned residual"), are refused with AUDIT_RISK_OR_PLAN_INVALID before anything is built.
// Only a new plan is checked; runs already finalised keep the names they were drawn under.
std::expected<void, records::ValidationIssue> check_stratum_names(const records::SamplingPlan& plan);

// A monetary-unit plan with its factor policy replaced by the default table; any other plan
// unchanged.
records::SamplingPlan pin_default_risk_factor_policy(records::SamplingPlan plan);

// Both inherited, or both overrides with amounts equal in value (500 equals 500.0) and reasons
// equal byte for byte.
bool optional_materiality_eq(const records::SpecificMateriality& a, const records::SpecificMateriality& b);

// Same assertion, risk of material misstatement and assurance pair by pair; the caller compares
// the lengths first.
bool assertion_grid_eq(std::span<const records::AssertionJudgement> a, std::span<const records::AssertionJudgement> b);

}  // namespace quarrow::project
