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
    // Set: the population is one side of a section and the rules see the other, this one. Unset:
    // the population is judged alone, as every evaluation was before these rules saw across a
    // section; its reasons keep their words then, so that evidence drawn so can be drawn again.
    std::optional<records::SignScope> other_scope;
    const records::PopulationResult* other = nullptr;  // the other side's units; none when it has none
    // How the unusual-sign rule reads a line's side: by its own debit and credit for a new draw;
    // unset, by the sign its amount was printed with, to draw again a record drawn so.
    std::optional<records::UnusualSignReading> unusual_sign_reading = records::UnusualSignReading::debit_positive;
};
// Whether the rule judges a unit against the whole population, and so would see a section's other side.
bool judges_whole_population(const records::RiskRuleConfig& rule);
// The reading of the unusual-sign rule that a draw under `config` records: the section's, where an
// active rule of that kind reads sides; none otherwise, as no rule read them.
std::optional<records::UnusualSignReading> unusual_sign_reading_of(const records::RiskConfig& config,
                                                                   const SectionView& section);
std::expected<records::RiskEvaluation, RiskError> evaluate_risk(const records::PopulationResult& population,
                                                                const records::RiskConfig& config, unsigned threads,
                                                                const SectionView& section);

// The assessment of exactly this unit id, found by halving the id-ordered assessments; none when
// the id is not there.
const records::UnitRiskAssessment* assessment(const records::RiskEvaluation& evaluation, std::string_view unit_id);

}  // namespace quarrow::selection
