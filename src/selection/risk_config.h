#pragma once
// The risk engine's error, its published constants, the readers of its decimal and date inputs,
// the checks of a risk configuration and its two fingerprints.

#include <cstdint>
#include <expected>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/calendar.h"
#include "platform/decimal.h"
#include "records/population_records.h"
#include "records/risk_records.h"

namespace quarrow::selection {

inline constexpr std::string_view RISK_ENGINE_VERSION = "audit-risk-engine-v3";
inline constexpr std::string_view METHODOLOGY_INPUT_VERSION = "audit-methodology-input-v2";
using records::PROFESSIONAL_JUDGEMENT_DISCLAIMER;

// One reversal_pair rule may record at most this many counterpart entries (two per pair): beyond
// it the pairs would be held several times over in the preview and the snapshot.
inline constexpr std::uint64_t REVERSAL_MAX_COUNTERPART_ENTRIES = 1'000'000;

// The risk engine's error.
struct RiskError {
    enum class Kind : std::uint8_t {
        invalid_population,                 // detail: the integrity error's text
        invalid_config,                     // rule_id when a rule is at fault; detail: the message
        unmapped_field,                     // rule_id; detail: the field's label on the screens
        unmapped_fields,                    // detail: each such rule and its field, said in full
        individually_significant_behavior,  // rule_id; detail: the configured behaviour ("FlagOnly")
        non_canonical_decimal,              // detail: the text as found
        invalid_date,                       // detail: the text as found
        serialization,                      // detail: the writer's text
        score_overflow,                     // detail: the unit id
    };
    Kind kind = Kind::invalid_config;
    std::string detail;
    // The rule at fault, for the kinds that name one; absent for a configuration-wide fault.
    std::optional<std::string> rule_id;

    std::string message() const;
    bool operator==(const RiskError&) const = default;
};

// An exact decimal read from the population or a parameter; a text the reader refuses fails.
std::expected<platform::Decimal, RiskError> parse_risk_decimal(std::string_view text);
// As parse_risk_decimal, and only the canonical text of a value passes ("1000", not "1000.00").
std::expected<platform::Decimal, RiskError> require_canonical_risk_decimal(std::string_view text);
// Exactly "YYYY-MM-DD" (the strict reader: "2024-6-30" fails).
std::expected<platform::Date, RiskError> parse_risk_date(std::string_view text);

// The checks of the configuration and its rules, in their fixed order; the first failure ends them,
// except that a rule on a field the ledger lacks is named with every later such rule.
std::expected<void, RiskError> check_risk_config(const records::RiskConfig& config,
                                                 const std::set<records::MappedField>& mapped_fields);

// The fields an active rule reads that the ledger has no column for, in the order the build tests
// them; none for an inactive rule, which the build does not check. The rule list says them as soon
// as a rule is added, by the same test the build refuses it with.
std::vector<records::MappedField> unmapped_fields_of(const records::RiskRuleConfig& rule,
                                                     const std::set<records::MappedField>& mapped_fields);

// The parameter checks of one rule; failures name the rule id as entered.
std::expected<void, RiskError> validate_rule_parameters(const records::RiskRuleConfig& rule);

// A copy of the rules sorted by the rule id as entered (bytes, stable).
std::vector<records::RiskRuleConfig> sorted_rules_for_evaluation(const std::vector<records::RiskRuleConfig>& rules);

std::expected<std::string, RiskError> risk_config_fingerprint(const records::RiskConfig& config);
std::expected<std::string, RiskError> methodology_fingerprint(const records::ProfessionalJudgementInputs& methodology);

}  // namespace quarrow::selection
