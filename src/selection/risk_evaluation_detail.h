#pragma once
// Steps of the evaluation that the tests and the benchmark reach directly.

#include <cstdint>
#include <expected>

#include "records/population_records.h"
#include "records/risk_records.h"
#include "selection/risk_config.h"
#include "selection/risk_evaluation.h"

namespace quarrow::selection {

// The evaluation after the population's integrity check: the configuration checks, the
// fingerprints and the rules, on one thread or on `threads` (0: one per worker of the pool) with the
// same result.
std::expected<records::RiskEvaluation, RiskError> evaluate_risk_of_sound_population(
    const records::PopulationResult& population, const records::RiskConfig& config);
std::expected<records::RiskEvaluation, RiskError> evaluate_risk_of_sound_population(
    const records::PopulationResult& population, const records::RiskConfig& config, unsigned threads);
// The same with the section's other side in view (its integrity checked already).
std::expected<records::RiskEvaluation, RiskError> evaluate_risk_of_sound_population(
    const records::PopulationResult& population, const records::RiskConfig& config, unsigned threads,
    const SectionView& section);

// Adds a match's points to a unit's score; false on overflow, and the total is then meaningless.
bool add_score(std::uint64_t& total, std::uint32_t points);

}  // namespace quarrow::selection
