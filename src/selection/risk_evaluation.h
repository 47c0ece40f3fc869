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

// The section's other side, in view of the rules that judge a unit against the whole section
// (reversal pairs, rare counterparties): a section is sampled as two sides, and those rules see
// across both. Only the judged population's units are matched.
struct SectionView {
    const records::PopulationResult* other = nullptr;  // none: the population is sampled alone
    std::string_view own_label;                        // "Debits" or "Credits"
    std::string_view other_label;
};
std::expected<records::RiskEvaluation, RiskError> evaluate_risk(const records::PopulationResult& population,
                                                                const records::RiskConfig& config, unsigned threads,
                                                                const SectionView& section);

// The assessment of exactly this unit id, found by halving the id-ordered assessments; none when
// the id is not there.
const records::UnitRiskAssessment* assessment(const records::RiskEvaluation& evaluation, std::string_view unit_id);

}  // namespace quarrow::selection
