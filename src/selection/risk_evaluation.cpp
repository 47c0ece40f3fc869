#include "selection/risk_evaluation.h"

#include <algorithm>
#include <numeric>
#include <unordered_map>
#include <utility>
#include <vector>

#include "import/population_integrity.h"
#include "platform/decimal_sum.h"
#include "platform/unicode.h"
#include "selection/risk_coverage.h"
#include "selection/risk_evaluation_detail.h"
#include "selection/risk_population_rules.h"
#include "selection/risk_rules.h"

namespace quarrow::selection {
namespace {

using records::RiskRuleConfig;
using records::RiskRuleDefinition;

std::uint64_t id_prefix(std::string_view id) {
    std::uint64_t prefix = 0;
    for (std::size_t i = 0; i < 8; ++i) {
        prefix = (prefix << 8) | (i < id.size() ? static_cast<unsigned char>(id[i]) : 0u);
    }
    return prefix;
}

// Matches gathered per distinct unit id, the ids in byte order.
class UnitMatches {
public:
    explicit UnitMatches(const std::vector<records::PopulationUnit>& units) : slot_of_unit_(units.size()) {
        // The first eight bytes of each id, big-endian, decide most comparisons without a trip
        // to the id's own memory: a million ids sort in a fraction of a second.
        struct Key {
            std::uint64_t prefix;
            std::size_t unit;
        };
        std::vector<Key> order(units.size());
        for (std::size_t u = 0; u < units.size(); ++u) order[u] = Key{id_prefix(units[u].unit_id), u};
        std::stable_sort(order.begin(), order.end(), [&](const Key& a, const Key& b) {
            if (a.prefix != b.prefix) return a.prefix < b.prefix;
            return units[a.unit].unit_id.compare(units[b.unit].unit_id) < 0;
        });
        for (const Key& key : order) {
            const std::string& id = units[key.unit].unit_id;
            if (ids_.empty() || ids_.back() != id) ids_.push_back(id);
            slot_of_unit_[key.unit] = ids_.size() - 1;
        }
        matches_.resize(ids_.size());
    }
    // Room for every hit of every rule at once, so that no unit's list grows by moving its matches.
    void reserve(const std::vector<std::vector<RuleHit>>& hits_of_rules) {
        std::vector<std::uint32_t> counts(matches_.size(), 0);
        for (const auto& hits : hits_of_rules) {
            for (const RuleHit& hit : hits) ++counts[slot_of_unit_[hit.unit]];
        }
        for (std::size_t i = 0; i < matches_.size(); ++i) matches_[i].reserve(counts[i]);
    }
    void add(std::size_t unit, records::RuleMatch match) { matches_[slot_of_unit_[unit]].push_back(std::move(match)); }

    std::expected<std::vector<records::UnitRiskAssessment>, RiskError> assessments() && {
        std::vector<records::UnitRiskAssessment> out;
        out.reserve(ids_.size());
        for (std::size_t i = 0; i < ids_.size(); ++i) {
            auto& matches = matches_[i];
            const auto before = [](const records::RuleMatch& a, const records::RuleMatch& b) {
                if (a.priority != b.priority) return a.priority < b.priority;
                return a.rule_id.compare(b.rule_id) < 0;
            };
            // Rules run in id order, so the matches are usually in order already; a stable sort would
            // still move every match through a buffer.
            if (!std::is_sorted(matches.begin(), matches.end(), before)) {
                std::stable_sort(matches.begin(), matches.end(), before);
            }
            std::uint64_t score = 0;
            for (const records::RuleMatch& m : matches) {
                if (!add_score(score, m.points)) {
                    return std::unexpected(RiskError{RiskError::Kind::ScoreOverflow, ids_[i], {}});
                }
            }
            out.push_back(records::UnitRiskAssessment{std::move(ids_[i]), score, std::move(matches)});
        }
        return out;
    }

private:
    std::vector<std::size_t> slot_of_unit_;
    std::vector<std::string> ids_;
    std::vector<std::vector<records::RuleMatch>> matches_;
};

records::RiskMatchCategory category_of(const RiskRuleConfig& rule) {
    if (std::holds_alternative<RiskRuleDefinition::IndividuallySignificant>(rule.definition)) {
        return records::RiskMatchCategory::individually_significant;
    }
    return rule.control.selection_behavior == records::SelectionBehavior::flag_only
               ? records::RiskMatchCategory::flag_only
               : records::RiskMatchCategory::risk_targeted;
}

std::expected<std::vector<RuleHit>, RiskError> rule_hits(const RiskRuleConfig& rule, RiskInputs& inputs) {
    if (const auto* k = std::get_if<RiskRuleDefinition::ReversalPair>(&rule.definition)) {
        return evaluate_reversal_pairs(*k, platform::trim_white_space(rule.control.rule_id), inputs);
    }
    if (const auto* k = std::get_if<RiskRuleDefinition::RareCounterparty>(&rule.definition)) {
        return evaluate_rare_counterparties(*k, inputs);
    }
    return evaluate_unit_rule(rule.definition, inputs);
}

// One active rule: its coverage, its hits and its summary.
std::expected<records::RiskRuleSummary, RiskError> evaluate_active_rule(const RiskRuleConfig& rule, RiskInputs& inputs,
                                                                        std::vector<RuleHit>& hits_out) {
    records::RiskRuleSummary summary;
    summary.rule = rule;
    summary.evaluation_coverage = rule_coverage(rule.definition, inputs);
    auto hits = rule_hits(rule, inputs);
    if (!hits) return std::unexpected(hits.error());
    platform::DecimalSum sum;
    for (const RuleHit& hit : *hits) {
        const auto exposure = inputs.exposure(hit.unit);
        if (!exposure) return std::unexpected(exposure.error());
        sum.add(*exposure);
        if (summary.example_unit_ids.size() < 5) summary.example_unit_ids.push_back(inputs.units()[hit.unit].unit_id);
    }
    summary.match_count = hits->size();
    summary.matched_absolute_value = sum.canonical_text();
    hits_out = std::move(*hits);
    return summary;
}

// An active rule's hits as matches of their units.
void add_matches(const RiskRuleConfig& rule, std::vector<RuleHit>& hits, UnitMatches& matches) {
    const records::RiskMatchCategory category = category_of(rule);
    const records::RuleControl& c = rule.control;
    for (RuleHit& hit : hits) {
        matches.add(hit.unit,
                    records::RuleMatch{c.rule_id, c.version, c.name, category, c.points, c.priority,
                                       std::move(hit.reason), std::move(hit.evidence), std::move(hit.affected_rows)});
    }
    hits = {};
}

records::RiskRuleSummary inactive_summary(const RiskRuleConfig& rule) {
    return records::RiskRuleSummary{rule, 0, std::string(1, '0'), {}, {}};
}

}  // namespace

std::expected<records::RiskEvaluation, RiskError> evaluate_risk(const records::PopulationResult& population,
                                                                const records::RiskConfig& config) {
    if (auto integrity = import::validate_integrity(population); !integrity) {
        return std::unexpected(RiskError{RiskError::Kind::InvalidPopulation, integrity.error().message(), {}});
    }
    return evaluate_risk_of_sound_population(population, config);
}

std::expected<records::RiskEvaluation, RiskError> evaluate_risk_of_sound_population(
    const records::PopulationResult& population, const records::RiskConfig& config) {
    if (auto checked = check_risk_config(config, population.mapped_fields); !checked) {
        return std::unexpected(checked.error());
    }
    auto config_fingerprint = risk_config_fingerprint(config);
    if (!config_fingerprint) return std::unexpected(config_fingerprint.error());
    auto methodology = methodology_fingerprint(config.methodology);
    if (!methodology) return std::unexpected(methodology.error());

    RiskInputs inputs(population);
    const std::vector<RiskRuleConfig> rules = sorted_rules_for_evaluation(config.rules);
    std::vector<records::RiskRuleSummary> summaries;
    summaries.reserve(rules.size());
    std::vector<std::vector<RuleHit>> hits_of_rules(rules.size());
    for (std::size_t r = 0; r < rules.size(); ++r) {
        if (!rules[r].control.active) {
            summaries.push_back(inactive_summary(rules[r]));
            continue;
        }
        auto summary = evaluate_active_rule(rules[r], inputs, hits_of_rules[r]);
        if (!summary) return std::unexpected(summary.error());
        summaries.push_back(std::move(*summary));
    }
    UnitMatches matches(population.units);
    matches.reserve(hits_of_rules);
    for (std::size_t r = 0; r < rules.size(); ++r) add_matches(rules[r], hits_of_rules[r], matches);
    auto assessments = std::move(matches).assessments();
    if (!assessments) return std::unexpected(assessments.error());

    records::RiskEvaluation evaluation;
    evaluation.engine_version = std::string(RISK_ENGINE_VERSION);
    evaluation.population_fingerprint = population.population_fingerprint;
    evaluation.risk_config_fingerprint = std::move(*config_fingerprint);
    evaluation.methodology_fingerprint = std::move(*methodology);
    evaluation.disclaimer = std::string(PROFESSIONAL_JUDGEMENT_DISCLAIMER);
    evaluation.rule_summaries = std::move(summaries);
    evaluation.unit_assessments = std::move(*assessments);
    return evaluation;
}

bool add_score(std::uint64_t& total, std::uint32_t points) {
    return !__builtin_add_overflow(total, std::uint64_t{points}, &total);
}

const records::UnitRiskAssessment* assessment(const records::RiskEvaluation& evaluation, std::string_view unit_id) {
    const auto& list = evaluation.unit_assessments;
    const auto found = std::lower_bound(list.begin(), list.end(), unit_id,
                                        [](const records::UnitRiskAssessment& a, std::string_view id) {
                                            return std::string_view(a.unit_id).compare(id) < 0;
                                        });
    if (found == list.end() || found->unit_id != unit_id) return nullptr;
    return &*found;
}

}  // namespace quarrow::selection
