#pragma once
// The two kinds that judge a unit against the whole population: reversal pairs and rare
// counterparties.

#include <expected>
#include <vector>

#include "records/risk_records.h"
#include "selection/risk_config.h"
#include "selection/risk_rules.h"

namespace quarrow::selection {

// Hits in unit-id order. Fails with invalid_config (naming `trimmed_rule_id`) when the pairs would
// record more than `max_entries` counterpart entries (two per pair).
std::expected<std::vector<RuleHit>, RiskError> evaluate_reversal_pairs(
    const records::RiskRuleDefinition::ReversalPair& rule, std::string_view trimmed_rule_id, RiskInputs& inputs,
    std::uint64_t max_entries = REVERSAL_MAX_COUNTERPART_ENTRIES);

// Hits in population order.
std::expected<std::vector<RuleHit>, RiskError> evaluate_rare_counterparties(
    const records::RiskRuleDefinition::RareCounterparty& rule, RiskInputs& inputs);

}  // namespace quarrow::selection
