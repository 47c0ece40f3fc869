#pragma once
// How completely an active rule could judge each unit: which line values its kind needs, and
// whether each unit's lines carry all, some or none of them.

#include "records/population_records.h"
#include "records/risk_records.h"
#include "selection/risk_rules.h"

namespace quarrow::selection {

// Presence, not content: a blank text is present. A unit without lines is fully evaluated.
records::RiskRuleEvaluationCoverage rule_coverage(const records::RiskRuleDefinition& definition,
                                                  const records::PopulationResult& population);

// The same from the evaluation's inputs, whose presence bits are gathered once for every rule.
records::RiskRuleEvaluationCoverage rule_coverage(const records::RiskRuleDefinition& definition, RiskInputs& inputs);

bool has_missing_required_values(const records::RiskRuleEvaluationCoverage& coverage);

}  // namespace quarrow::selection
