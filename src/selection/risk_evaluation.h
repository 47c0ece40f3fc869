#pragma once
// The risk evaluation of a population: the checks, the fingerprints, every rule in rule-id order
// with its coverage and summary, and one assessment per unit.

#include <expected>
#include <string_view>

#include "records/population_records.h"
#include "records/risk_records.h"
#include "selection/risk_config.h"

namespace quarrow::selection {

std::expected<records::RiskEvaluation, RiskError> evaluate_risk(const records::PopulationResult& population,
                                                                const records::RiskConfig& config);
// The same with the rules on `threads` threads (0: one per worker of the pool); the result, and the
// failure, are those of one thread.
std::expected<records::RiskEvaluation, RiskError> evaluate_risk(const records::PopulationResult& population,
                                                                const records::RiskConfig& config, unsigned threads);

// The assessment of exactly this unit id, found by halving the id-ordered assessments; none when
// the id is not there.
const records::UnitRiskAssessment* assessment(const records::RiskEvaluation& evaluation, std::string_view unit_id);

}  // namespace quarrow::selection
