/*
 * Runs risk rules over a population and turns their hits into one scored assessment per distinct
 * unit id. The overloads lead to evaluate_risk_of_sound_population, which checks the
 * configuration, takes the fingerprints, reads the rules' inputs and evaluates the rules in turn
 * or on several threads. Each rule leaves a RuleOutcome with its summary and its hits by unit
 * position; UnitMatches moves those hits into lists per id, orders them and adds up their points.
 * The rules share one RiskInputs, so its values must be read before several threads use it.
 */
#include "selection/risk_evaluation.h"

#include <algorithm>
#include <atomic>
#include <numeric>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "import/population_integrity.h"
#include "platform/decimal_sum.h"
#include "platform/unicode.h"
#include "platform/work_in_stretches.h"
#include "selection/risk_coverage.h"
#include "selection/risk_evaluation_detail.h"
#include "selection/risk_population_rules.h"
#include "selection/risk_rules.h"
#include "selection/unit_id_order.h"

namespace quarrow::selection {
namespace {

using records::RiskRuleConfig;
using records::RiskRuleDefinition;

// The kind of rule is looked at before its selection behaviour: an individually significant rule
// keeps that category even when its control says flag_only.
records::RiskMatchCategory category_of(const RiskRuleConfig& rule) {
    if (std::holds_alternative<RiskRuleDefinition::IndividuallySignificant>(rule.definition)) {
        return records::RiskMatchCategory::individually_significant;
    }
    return rule.control.selection_behavior == records::SelectionBehavior::flag_only
               ? records::RiskMatchCategory::flag_only
               : records::RiskMatchCategory::risk_targeted;
}

// Units a worker takes at least when the matches are gathered on several threads.
constexpr std::size_t kUnitsPerWorker = 16384;

// Matches gathered per distinct unit id, the ids in byte order.
class UnitMatches {
public:
    // Gives each distinct id a slot by walking the units in id order and opening a slot where the
    // id changes. Units b, a, b at positions 0, 1, 2 are walked as 1, 0, 2: a gets slot 0 and b
    // slot 1, so slot_of_unit_ becomes {1, 0, 1} and first_unit_ {1, 0}.
    explicit UnitMatches(const std::vector<records::PopulationUnit>& units) : slot_of_unit_(units.size()) {
        const std::vector<UnitIdKey> order = units_in_id_order(units);
        // Neighbours with different prefixes differ; the ids themselves are copied only into the
        // assessments.
        const std::string* last = nullptr;
        std::size_t slots = 0;
        for (std::size_t i = 0; i < order.size(); ++i) {
            const std::string& id = units[order[i].position].unit_id;
            // The test of i has to come first: at the start there is no earlier neighbour and last
            // is still null.
            if (i == 0 || order[i - 1].prefix != order[i].prefix || *last != id) {
                ++slots;
                first_unit_.push_back(order[i].position);  // the stable sort keeps the first unit first
            }
            last = &id;
            slot_of_unit_[order[i].position] = slots - 1;
        }
        // A unit that no rule hits keeps an empty list here and still gets an assessment, with a
        // score of 0.
        matches_.resize(slots);
    }
    // Every active rule's hits, made matches in their units' lists in rule order. Each worker
    // fills the lists of one stretch of ids, sized first so that no list grows by moving its
    // matches.
    template <class Outcomes>
    void fill(const std::vector<RiskRuleConfig>& rules, Outcomes& outcomes, unsigned threads) {
        // The work is split by slots, not by hits: each worker reads every hit but moves only
        // those of its own slots, so no list has two writers and no hit is moved twice. The hit's
        // unit number is left in place, since the other workers still read it.
        platform::run_in_stretches(
            matches_.size(), threads,
            [&](std::size_t begin, std::size_t end) {
                // Counted from begin: in a stretch of slots 100 to 199, a hit in slot 130 is
                // counted at index 30.
                std::vector<std::uint32_t> counts(end - begin, 0);
                for (const auto& outcome : outcomes) {
                    for (const RuleHit& hit : outcome.hits) {
                        const std::size_t slot = slot_of_unit_[hit.unit];
                        if (slot >= begin && slot < end) ++counts[slot - begin];
                    }
                }
                for (std::size_t i = begin; i < end; ++i) matches_[i].reserve(counts[i - begin]);
                // Rules and outcomes run in parallel: outcomes[r] must belong to rules[r], or the
                // matches would carry another rule's id and points.
                for (std::size_t r = 0; r < rules.size(); ++r) {
                    const records::RiskMatchCategory category = category_of(rules[r]);
                    const records::RuleControl& c = rules[r].control;
                    std::vector<RuleHit>& hits = outcomes[r].hits;
                    for (std::size_t k = 0; k < hits.size(); ++k) {
                        fetch_ahead(hits, k, begin, end);
                        RuleHit& hit = hits[k];
                        const std::size_t slot = slot_of_unit_[hit.unit];
                        if (slot < begin || slot >= end) continue;
                        matches_[slot].emplace_back(c.rule_id, c.version, c.name, category, c.points, c.priority,
                                                    std::move(hit.reason), std::move(hit.evidence),
                                                    std::move(hit.affected_rows));
                    }
                }
            },
            kUnitsPerWorker);
    }

    // One assessment per id, in id order. With several threads the failure is still that of the
    // first id in order whose score overflows.
    std::expected<std::vector<records::UnitRiskAssessment>, RiskError> assessments(
        const std::vector<records::PopulationUnit>& units, unsigned threads) && {
        std::vector<records::UnitRiskAssessment> out(matches_.size());
        // The ids are copied in population order, the order in which the units lie in memory.
        platform::run_in_stretches(
            units.size(), threads,
            [&](std::size_t begin, std::size_t end) {
                for (std::size_t u = begin; u < end; ++u) {
                    if (u + 8 < end) __builtin_prefetch(units[u + 8].unit_id.data());
                    const std::size_t slot = slot_of_unit_[u];
                    // Units with the same id share a slot, and only the first of them writes the
                    // id, so two workers never write the same string.
                    if (first_unit_[slot] == u) out[slot].unit_id = units[u].unit_id;
                }
            },
            kUnitsPerWorker);
        // SIZE_MAX means that no score has overflowed. It lies above every slot, so the first
        // overflow found replaces it.
        std::atomic<std::size_t> first_overflow = SIZE_MAX;
        platform::run_in_stretches(
            matches_.size(), threads,
            [&](std::size_t begin, std::size_t end) {
                for (std::size_t i = begin; i < end; ++i) {
                    auto& matches = matches_[i];
                    // The matches were added in rule-id order: with priorities that never fall
                    // they are in order already, and a stable sort would still move every match.
                    const bool in_order = std::is_sorted(matches.begin(), matches.end(),
                                                         [](const records::RuleMatch& a, const records::RuleMatch& b) {
                                                             return a.priority < b.priority;
                                                         });
                    if (!in_order) {
                        // Lower priority numbers come first and equal ones go by rule id: rules A,
                        // B, C with priorities 2, 1, 2 end as B, A, C.
                        std::stable_sort(matches.begin(), matches.end(),
                                         [](const records::RuleMatch& a, const records::RuleMatch& b) {
                                             if (a.priority != b.priority) return a.priority < b.priority;
                                             return a.rule_id.compare(b.rule_id) < 0;
                                         });
                    }
                    std::uint64_t score = 0;
                    bool overflows = false;
                    // After the first overflow the short circuit stops the adding, as the score
                    // means nothing from then on.
                    for (const records::RuleMatch& m : matches) overflows = overflows || !add_score(score, m.points);
                    if (overflows) {
                        std::size_t seen = first_overflow.load();
                        // Keeps the smallest failing slot of all workers. A failed exchange loads
                        // the current value into seen, so the loop goes on only while i is still
                        // smaller: with 7 stored, slot 4 replaces it and slot 9 leaves it.
                        while (i < seen && !first_overflow.compare_exchange_weak(seen, i)) {}
                        // The rest of this stretch has larger slots and could not change which
                        // failure is reported.
                        return;
                    }
                    out[i].total_score = score;
                    out[i].matches = std::move(matches);
                }
            },
            kUnitsPerWorker);
        // The ids were copied in the pass before this one, so the failing slot can already be
        // named.
        if (const std::size_t i = first_overflow.load(); i != SIZE_MAX) {
            return std::unexpected(RiskError{RiskError::Kind::score_overflow, out[i].unit_id, {}});
        }
        return out;
    }

private:
    // The lists a few hits ahead are scattered through memory: their places are fetched early,
    // the list first, then the room at its end, so that the trips to memory overlap.
    void fetch_ahead(const std::vector<RuleHit>& hits, std::size_t k, std::size_t begin, std::size_t end) const {
        constexpr std::size_t ahead = 8;
        // Only the list's address is used sixteen hits ahead, not its contents, so this does not
        // depend on whose stretch the slot is in.
        if (k + 2 * ahead < hits.size()) __builtin_prefetch(&matches_[slot_of_unit_[hits[k + 2 * ahead].unit]]);
        if (k + ahead < hits.size()) {
            const std::size_t slot = slot_of_unit_[hits[k + ahead].unit];
            // Finding the room reads the list's pointer and size, which another worker may be
            // changing when the slot lies outside this stretch.
            if (slot < begin || slot >= end) return;
            const char* room = reinterpret_cast<const char*>(matches_[slot].data() + matches_[slot].size());
            for (std::size_t b = 0; b < sizeof(records::RuleMatch); b += 64) __builtin_prefetch(room + b, 1);
        }
    }

    // Indexed by the unit's position in the population, which is also how a hit names its unit.
    std::vector<std::size_t> slot_of_unit_;
    std::vector<std::size_t> first_unit_;  // of each slot
    // Indexed by slot. The lists are moved out by assessments, which can therefore be called only
    // on an rvalue.
    std::vector<std::vector<records::RuleMatch>> matches_;
};

// Chooses the evaluator by the rule's kind. Only the two kinds that judge a unit against the whole
// population are handed the other side; the rest see the unit's own inputs alone.
std::expected<std::vector<RuleHit>, RiskError> rule_hits(const RiskRuleConfig& rule, RiskInputs& inputs,
                                                         const SectionOtherSide* other) {
    if (const auto* k = std::get_if<RiskRuleDefinition::ReversalPair>(&rule.definition)) {
        return evaluate_reversal_pairs(*k, platform::trim_white_space(rule.control.rule_id), inputs, other);
    }
    if (const auto* k = std::get_if<RiskRuleDefinition::RareCounterparty>(&rule.definition)) {
        return evaluate_rare_counterparties(*k, inputs, other);
    }
    return evaluate_unit_rule(rule.definition, inputs);
}

// One rule's turn: its summary and its hits, or the failure that ends the evaluation there.
struct RuleOutcome {
    // When this is set the summary may be half filled and hits is empty, so neither should be
    // used.
    std::optional<RiskError> failure;
    records::RiskRuleSummary summary;
    std::vector<RuleHit> hits;
};

// One active rule: its coverage, its hits and its summary.
void evaluate_active_rule(const RiskRuleConfig& rule, RiskInputs& inputs, const SectionOtherSide* other,
                          RuleOutcome& out) {
    records::RiskRuleSummary& summary = out.summary;
    summary.rule = rule;
    summary.evaluation_coverage = rule_coverage(rule.definition, inputs);
    // The hits stay local until the exposure of each has been added, so a rule that fails on the
    // way hands none of them on.
    auto hits = rule_hits(rule, inputs, other);
    if (!hits) {
        out.failure = std::move(hits.error());
        return;
    }
    platform::DecimalSum sum;
    for (const RuleHit& hit : *hits) {
        const auto exposure = inputs.exposure(hit.unit);
        if (!exposure) {
            out.failure = exposure.error();
            return;
        }
        sum.add(*exposure);
        // These are the first five hits in the evaluator's order, not the five largest; with fewer
        // hits all of them are listed.
        if (summary.example_unit_ids.size() < 5) summary.example_unit_ids.push_back(inputs.units()[hit.unit].unit_id);
    }
    // The count is taken before the hits are moved out below.
    summary.match_count = hits->size();
    summary.matched_absolute_value = sum.canonical_text();
    out.hits = std::move(*hits);
}

// An inactive rule still appears in the evaluation, with no matches, a matched value of "0" and
// the rest at its defaults.
records::RiskRuleSummary inactive_summary(const RiskRuleConfig& rule) {
    return records::RiskRuleSummary{rule, 0, std::string(1, '0'), {}, {}};
}

// An inactive rule touches no inputs and so cannot fail the evaluation. RiskInputs::read_for
// passes over it in the same way.
void evaluate_rule(const RiskRuleConfig& rule, RiskInputs& inputs, const SectionOtherSide* other, RuleOutcome& out) {
    if (!rule.control.active) {
        out.summary = inactive_summary(rule);
        return;
    }
    evaluate_active_rule(rule, inputs, other, out);
}

// Every rule on several threads: each rule's outcome depends on the inputs alone, all read for the
// rules beforehand, so the outcomes are those of one thread; the matches' units are indexed
// meanwhile. Rules are dealt out in turn, so that the slow kinds spread over the workers.
void evaluate_rules_at_once(const std::vector<RiskRuleConfig>& rules, RiskInputs& inputs, const SectionOtherSide* other,
                            unsigned threads, std::vector<RuleOutcome>& outcomes, std::optional<UnitMatches>& matches) {
    // One task more than there are rules: the last index stands for building the unit index. With
    // 5 rules and 4 threads, 6 tasks go to 4 workers: the first takes tasks 0 and 4, the second 1
    // and 5, the other two 2 and 3.
    const std::size_t tasks = rules.size() + 1;
    const std::size_t workers = std::min<std::size_t>(tasks, threads);
    platform::run_in_stretches(
        workers, static_cast<unsigned>(workers),
        [&](std::size_t begin, std::size_t end) {
            for (std::size_t w = begin; w < end; ++w) {
                for (std::size_t t = w; t < tasks; t += workers) {
                    if (t == rules.size()) {
                        // Only one worker is dealt this task, and each rule writes its own element
                        // of outcomes, so no two workers write the same result.
                        matches.emplace(inputs.units());
                    } else {
                        evaluate_rule(rules[t], inputs, other, outcomes[t]);
                    }
                }
            }
        },
        1);
}

}  // namespace

std::expected<records::RiskEvaluation, RiskError> evaluate_risk(const records::PopulationResult& population,
                                                                const records::RiskConfig& config) {
    return evaluate_risk(population, config, 1);
}

std::expected<records::RiskEvaluation, RiskError> evaluate_risk(const records::PopulationResult& population,
                                                                const records::RiskConfig& config, unsigned threads) {
    // The population is checked before the configuration: when both are bad, the population's
    // failure is reported.
    if (auto integrity = import::validate_integrity(population); !integrity) {
        return std::unexpected(RiskError{RiskError::Kind::invalid_population, integrity.error().message(), {}});
    }
    return evaluate_risk_of_sound_population(population, config, threads);
}

// The other side's values are read beforehand for just the active rules named here, so a kind that
// looks across sides must be added here as well as in rule_hits.
bool judges_whole_population(const RiskRuleConfig& rule) {
    return std::holds_alternative<RiskRuleDefinition::ReversalPair>(rule.definition) ||
           std::holds_alternative<RiskRuleDefinition::RareCounterparty>(rule.definition);
}

std::optional<records::UnusualSignReading> unusual_sign_reading_of(const records::RiskConfig& config,
                                                                   const SectionView& section) {
    for (const RiskRuleConfig& rule : config.rules) {
        // The first active rule of this kind settles the answer, since the reading belongs to the
        // section and not to the rule.
        if (rule.control.active && std::holds_alternative<RiskRuleDefinition::UnusualSign>(rule.definition)) {
            return section.unusual_sign_reading;
        }
    }
    return std::nullopt;
}

std::expected<records::RiskEvaluation, RiskError> evaluate_risk(const records::PopulationResult& population,
                                                                const records::RiskConfig& config, unsigned threads,
                                                                const SectionView& section) {
    // The judged side comes first, so its failure is reported when both sides fail. The other side
    // is checked whenever it is given, even with other_scope unset, when the rules are not shown
    // it.
    for (const records::PopulationResult* p : {&population, section.other}) {
        if (p == nullptr) continue;
        if (auto integrity = import::validate_integrity(*p); !integrity) {
            return std::unexpected(RiskError{RiskError::Kind::invalid_population, integrity.error().message(), {}});
        }
    }
    return evaluate_risk_of_sound_population(population, config, threads, section);
}

std::expected<records::RiskEvaluation, RiskError> evaluate_risk_of_sound_population(
    const records::PopulationResult& population, const records::RiskConfig& config, unsigned threads) {
    // A default view has no other side, but its unusual-sign reading is debit_positive, so
    // evaluations without a section read a line's side by debit and credit too.
    return evaluate_risk_of_sound_population(population, config, threads, SectionView{});
}

std::expected<records::RiskEvaluation, RiskError> evaluate_risk_of_sound_population(
    const records::PopulationResult& population, const records::RiskConfig& config, unsigned threads,
    const SectionView& section) {
    // Checked before any line is read, so a bad configuration costs no pass over the population.
    if (auto checked = check_risk_config(config, population.mapped_fields); !checked) {
        return std::unexpected(checked.error());
    }
    auto config_fingerprint = risk_config_fingerprint(config);
    if (!config_fingerprint) return std::unexpected(config_fingerprint.error());
    auto methodology = methodology_fingerprint(config.methodology);
    if (!methodology) return std::unexpected(methodology.error());

    // Settled before the path is chosen below, so a pool of one worker takes the one-thread path.
    if (threads == 0) threads = platform::WorkerPool::shared().size();
    RiskInputs inputs(population, section.unusual_sign_reading.has_value());
    const std::vector<RiskRuleConfig> rules = sorted_rules_for_evaluation(config.rules);
    inputs.read_for(rules, threads);
    // The other side is read beforehand too, for the rules that see it, so that they may walk it
    // from several threads at once.
    std::optional<RiskInputs> other_inputs;
    // This holds a pointer into other_inputs, which is therefore declared first and must stay in
    // place until the rules are done.
    std::optional<SectionOtherSide> other;
    if (section.other_scope) {
        if (section.other != nullptr) {
            std::vector<RiskRuleConfig> across;
            for (const RiskRuleConfig& rule : rules) {
                if (rule.control.active && judges_whole_population(rule)) across.push_back(rule);
            }
            other_inputs.emplace(*section.other);
            other_inputs->read_for(across, threads);
        }
        // The population's own scope is derived as the opposite of the other side's. If that side
        // has no units, the rules still get both labels, with a null pointer in place of its
        // inputs.
        const records::SignScope own = records::other_side_of(*section.other_scope);
        other.emplace(SectionOtherSide{other_inputs ? &*other_inputs : nullptr, records::side_label(own),
                                       records::side_label(*section.other_scope)});
    }
    const SectionOtherSide* other_side = other ? &*other : nullptr;
    std::vector<RuleOutcome> outcomes(rules.size());
    std::optional<UnitMatches> matches;
    if (threads == 1) {
        // One thread stops at the first failure in rule order.
        for (std::size_t r = 0; r < rules.size(); ++r) {
            evaluate_rule(rules[r], inputs, other_side, outcomes[r]);
            if (outcomes[r].failure) return std::unexpected(std::move(*outcomes[r].failure));
        }
        // Built only after the rules, as a failing rule would have made the index useless.
        matches.emplace(population.units);
    } else {
        evaluate_rules_at_once(rules, inputs, other_side, threads, outcomes, matches);
        // The failure of the first rule in rule order that fails, as on one thread.
        for (RuleOutcome& outcome : outcomes) {
            if (outcome.failure) return std::unexpected(std::move(*outcome.failure));
        }
    }

    std::vector<records::RiskRuleSummary> summaries;
    summaries.reserve(rules.size());
    // This moves the reasons, evidence and rows out of the hits, so it must run before the loop
    // below drops them.
    matches->fill(rules, outcomes, threads);
    for (RuleOutcome& outcome : outcomes) {
        summaries.push_back(std::move(outcome.summary));
        outcome.hits = {};
    }
    auto assessments = std::move(*matches).assessments(population.units, threads);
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

std::expected<records::RiskEvaluation, RiskError> evaluate_risk_of_sound_population(
    const records::PopulationResult& population, const records::RiskConfig& config) {
    return evaluate_risk_of_sound_population(population, config, 1);
}

// The points are widened to 64 bits first. A total of 18446744073709551610 plus 5 gives the
// largest value and true; plus 6 it wraps to 0 and gives false.
bool add_score(std::uint64_t& total, std::uint32_t points) {
    return !__builtin_add_overflow(total, std::uint64_t{points}, &total);
}

const records::UnitRiskAssessment* assessment(const records::RiskEvaluation& evaluation, std::string_view unit_id) {
    const auto& list = evaluation.unit_assessments;
    // Halving relies on the byte order of the ids that UnitMatches gave the assessments; in a list
    // ordered otherwise an id could be missed. The pointer returned leads into the evaluation and
    // lasts only while its list is left unchanged.
    const auto found = std::lower_bound(list.begin(), list.end(), unit_id,
                                        [](const records::UnitRiskAssessment& a, std::string_view id) {
                                            return std::string_view(a.unit_id).compare(id) < 0;
                                        });
    // The search stops at the first id not below the one sought: looking for b among a and c it
    // stops at c, so the id is compared once more.
    if (found == list.end() || found->unit_id != unit_id) return nullptr;
    return &*found;
}

}  // namespace quarrow::selection
