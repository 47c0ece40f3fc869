#pragma once
// Freezing a project's sampling population from its accepted import. It stops at its first
// finding; a finding after the project was changed leaves it half changed, and the caller drops it.

#include <expected>
#include <string_view>

#include "platform/timestamp.h"
#include "records/population_records.h"
#include "records/project_records.h"
#include "records/validation_issue.h"

namespace quarrow::project {

inline constexpr std::string_view POPULATION_BUILT_NOTE =
    "Population built from the accepted import; downstream risk, plan, and preview were invalidated.";

// Builds the population from the accepted import (checked again first), stores it with its
// definition, clears risk configuration, plan and preview, and records population_built.
std::expected<void, records::ValidationIssue> build_project_population(records::AuditProject& project,
                                                                       records::PopulationDefinition definition,
                                                                       std::string_view actor, platform::Timestamp at);

}  // namespace quarrow::project
