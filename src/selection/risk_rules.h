#pragma once
// The unit-level rule kinds: what each reads of a unit or its lines, its test, and the reason,
// evidence and affected rows of the hit it produces. Also the shared text normalisation.

#include <cstddef>
#include <expected>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/decimal.h"
#include "records/population_records.h"
#include "records/risk_records.h"
#include "selection/risk_config.h"
#include "selection/risk_inputs.h"

namespace quarrow::selection {

// One kind's result for one unit.
struct RuleHit {
    std::size_t unit = 0;  // index into the population's units
    std::string reason;
    std::map<std::string, std::string> evidence;
    std::vector<records::SourceIdentity> affected_rows;
};

// Trimmed of White_Space, then, unless case-sensitive, lower-cased by the full Unicode mapping.
std::string normalise_match_text(std::string_view text, bool case_sensitive);
std::set<std::string> normalise_value_set(const std::set<std::string>& values, bool case_sensitive);
std::vector<records::SourceIdentity> source_identities_of_lines(const std::vector<records::PopulationLine>& lines);
bool custom_predicate_matches(const std::string& column, const records::CustomColumnPredicate& predicate,
                              const std::map<std::string, std::string>& custom_risk);
// The members in order, separated by ", ".
std::string joined_list(const std::set<std::string>& members);
// The same for members gathered in a list, repeats and all; the list is left sorted.
std::string joined_distinct(std::vector<std::string_view>& members);
std::string joined_distinct(std::vector<std::string>& members);
// True when `amount` is an exact multiple of `multiple` (> 0), whatever the scales.
bool is_exact_multiple(const platform::Decimal& amount, const platform::Decimal& multiple);

// The hits of one active rule of a unit-level kind, in population order.
std::expected<std::vector<RuleHit>, RiskError> evaluate_unit_rule(const records::RiskRuleDefinition& definition,
                                                                  RiskInputs& inputs);

}  // namespace quarrow::selection
