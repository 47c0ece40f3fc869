#pragma once
// The two kinds that judge a unit against the whole population: reversal pairs and rare
// counterparties.

#include <expected>
#include <vector>

#include "records/risk_records.h"
#include "selection/risk_config.h"
#include "selection/risk_rules.h"

namespace quarrow::selection {

// The section's other side, seen by the two kinds that judge a unit against the whole section: a
// section is sampled as a debit side and a credit side, so a reversal's two members, and a
// counterparty's occurrences, lie across both. Its units are never hit; they are context only.
// Without one, the population is judged alone and the reasons keep the words such evidence was
// drawn with before.
struct SectionOtherSide {
    RiskInputs* inputs = nullptr;  // none: the other side has no units
    std::string_view own_label;    // "Debits" or "Credits"
    std::string_view other_label;
};

// Hits in unit-id order, for the units of `inputs` only; with `other`, pairs across the two sides
// count too. Fails with invalid_config (naming `trimmed_rule_id`) when the pairs would
// record more than `max_entries` counterpart entries (two per pair).
std::expected<std::vector<RuleHit>, RiskError> evaluate_reversal_pairs(
    const records::RiskRuleDefinition::ReversalPair& rule, std::string_view trimmed_rule_id, RiskInputs& inputs,
    const SectionOtherSide* other = nullptr, std::uint64_t max_entries = REVERSAL_MAX_COUNTERPART_ENTRIES);

// Hits in population order; with `other`, occurrences are counted over both sides.
std::expected<std::vector<RuleHit>, RiskError> evaluate_rare_counterparties(
    const records::RiskRuleDefinition::RareCounterparty& rule, RiskInputs& inputs,
    const SectionOtherSide* other = nullptr);

}  // namespace quarrow::selection
