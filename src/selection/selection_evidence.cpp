/*
 * Computes the evidence records of a selection from the population, the selected units, the risk
 * evaluation and the plan. coverage adds up exposure texts exactly in Tally values, proves that
 * the carved-out and residual units make up the eligible ones, and only then fills its record with
 * the help of the percentage functions. selection_issues reads an exclusions record like the one
 * selection_exclusions builds, so that record has to exist first. The fingerprint functions hand
 * their input to fingerprint_of, the plan as a sorted copy. Nothing is kept between calls;
 * sort_reasons and append_rule_reasons change the list they are given.
 */
#include "selection/selection_evidence.h"

#include <algorithm>
#include <set>
#include <variant>

#include "platform/decimal_sum.h"
#include "records/fingerprint.h"

namespace quarrow::selection {

namespace {

using records::SelectionCategory;
using records::SelectionReason;

// Matches the error that decimal gives for an unreadable text, for the one case where the text is
// readable but cannot be scaled.
SamplingError invalid_decimal(std::string_view text) {
    return {SamplingError::Kind::invalid_decimal, std::string(text), {}};
}

// Count and exact value of a list of exposure texts; the first unreadable one fails.
struct Tally {
    // Rises by one with each amount added to value, here and in coverage, so the two always
    // describe the same units.
    std::uint64_t count = 0;
    platform::DecimalSum value;

    // Parses before it touches either field, so a failed add leaves the tally as it was.
    std::expected<void, SamplingError> add(std::string_view exposure) {
        auto amount = decimal(exposure);
        if (!amount) return std::unexpected(amount.error());
        value.add(*amount);
        ++count;
        return {};
    }
    records::CategoryCoverage record() const { return {count, value.canonical_text()}; }
};

// The largest 64-bit number has 20 digits, so the subtraction cannot go below zero. Interval 7
// becomes nineteen zeros and a 7, and comparing such texts gives the order of the numbers.
std::string padded_interval(std::uint64_t interval) {
    std::string digits = std::to_string(interval);
    return std::string(20 - digits.size(), '0') + digits;
}

// x × 100 ÷ d, rounded as the percentages are; d is not zero.
std::optional<std::string> hundredths(const platform::Decimal& numerator, const platform::Decimal& denominator) {
    // Scaling comes before the division and rounding comes last, so only the final value is cut to
    // four places: 1 and 3 become 100 ÷ 3, then 33.3333. An empty result means that the
    // multiplication or the division failed.
    auto scaled = numerator.multiply(platform::Decimal::from_uint64(100));
    if (!scaled) return std::nullopt;
    auto quotient = scaled->divide(denominator);
    if (!quotient) return std::nullopt;
    return platform::canonical_decimal(quotient->round(4));
}

std::string join(const std::vector<std::string>& parts, std::string_view separator) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i != 0) out += separator;
        out += parts[i];
    }
    return out;
}

bool has_missing_values(const records::RiskRuleEvaluationCoverage& c) {
    return c.partially_evaluated_unit_count > 0 || c.unevaluable_unit_count > 0;
}

std::optional<records::SelectionIssue> incomplete_rules_issue(const records::RiskEvaluation& evaluation) {
    std::vector<std::string> details;
    // A unit that several rules could not fully evaluate is listed once, and the set's order makes
    // the list independent of the order of the rules. The views point into the evaluation and
    // become owned strings when the issue is built.
    std::set<std::string_view> affected;
    for (const records::RiskRuleSummary& summary : evaluation.rule_summaries) {
        const auto& c = summary.evaluation_coverage;
        if (!has_missing_values(c)) continue;
        details.push_back(summary.rule.control.rule_id + ": " + std::to_string(c.partially_evaluated_unit_count) +
                          " partially evaluated, " + std::to_string(c.unevaluable_unit_count) + " unevaluable");
        affected.insert(c.partially_evaluated_unit_ids.begin(), c.partially_evaluated_unit_ids.end());
        affected.insert(c.unevaluable_unit_ids.begin(), c.unevaluable_unit_ids.end());
    }
    // The issue depends on the rules' counts, not on their id lists: a rule with a count above
    // zero is reported even if it names no unit.
    if (details.empty()) return std::nullopt;
    return records::SelectionIssue{
        records::SelectionIssueCode::risk_rule_evaluation_incomplete,
        "Some active risk rules could not fully evaluate all eligible units because required row values were blank "
        "or unavailable. Missing values were not treated as risk matches. Per-rule coverage: " +
            join(details, "; ") + ".",
        std::vector<std::string>(affected.begin(), affected.end())};
}

}  // namespace

// The number sets the group and the text orders reasons inside it. All score reasons share one
// key, so they keep their given order. A new kind of reason needs its own branch, since nothing is
// returned after the last one.
std::pair<int, std::string> reason_key(const SelectionReason& reason) {
    return std::visit(
        [](const auto& r) -> std::pair<int, std::string> {
            using T = std::decay_t<decltype(r)>;
            if constexpr (std::is_same_v<T, SelectionReason::RiskRule>) return {0, r.matched.rule_id};
            if constexpr (std::is_same_v<T, SelectionReason::RiskScoreThreshold>) return {1, {}};
            if constexpr (std::is_same_v<T, SelectionReason::RandomDraw>) return {2, r.stratum_id};
            if constexpr (std::is_same_v<T, SelectionReason::ManualAddition>) return {3, r.actor};
            if constexpr (std::is_same_v<T, SelectionReason::MonetaryUnitHit>) {
                return {4, padded_interval(r.interval_number)};
            }
        },
        static_cast<const SelectionReason::variant_type&>(reason));
}

void sort_reasons(std::vector<SelectionReason>& reasons) {
    if (reasons.size() < 2) return;
    // Each key is built once and stored with the reason's old position, rather than built again in
    // every comparison. The sort then moves these pairs and leaves the reasons in place.
    std::vector<std::pair<std::pair<int, std::string>, std::size_t>> keyed;
    keyed.reserve(reasons.size());
    for (std::size_t i = 0; i < reasons.size(); ++i) keyed.emplace_back(reason_key(reasons[i]), i);
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
        if (a.first.first != b.first.first) return a.first.first < b.first.first;
        return a.first.second.compare(b.first.second) < 0;
    });
    std::vector<SelectionReason> sorted;
    sorted.reserve(reasons.size());
    // Each position occurs once in keyed, so no reason is moved from twice.
    for (const auto& k : keyed) sorted.push_back(std::move(reasons[k.second]));
    reasons = std::move(sorted);
}

SelectionCategory primary_category(CategoryBits categories) {
    // The order of this list is the priority. A unit that is both risk-targeted and representative
    // gives risk_targeted, whatever order its categories were set in.
    for (SelectionCategory c : {SelectionCategory::individually_significant, SelectionCategory::risk_targeted,
                                SelectionCategory::representative}) {
        if (categories & category_bit(c)) return c;
    }
    // Also the answer when no bit is set, so this result alone does not prove that the manual bit
    // was there.
    return SelectionCategory::manual_addition;
}

void append_rule_reasons(std::vector<SelectionReason>& reasons, std::span<const records::RuleMatch> matches) {
    for (const records::RuleMatch& match : matches) {
        // Searches the list as it grows, so it catches a repeat inside matches as well as a rule
        // that was there before the call. The first match of a rule is the one kept. Only the rule
        // id is compared, so a later match with other contents is dropped too.
        const bool present = std::any_of(reasons.begin(), reasons.end(), [&](const SelectionReason& r) {
            const auto* rule = std::get_if<SelectionReason::RiskRule>(&r);
            return rule != nullptr && rule->matched.rule_id == match.rule_id;
        });
        if (!present) reasons.emplace_back(SelectionReason::RiskRule{match});
    }
}

std::optional<std::string> percentage(std::uint64_t numerator, std::uint64_t denominator) {
    // No percentage exists for an empty base, which callers see as an empty value and not as 0.
    // With a base, 2 of 3 gives 66.6667.
    if (denominator == 0) return std::nullopt;
    // A 64-bit count times 100 fits the decimal's 96-bit coefficient.
    return hundredths(platform::Decimal::from_uint64(numerator), platform::Decimal::from_uint64(denominator));
}

// Has three outcomes: an error for a text that cannot be read or scaled, an empty value for a zero
// denominator, and otherwise the percentage. The numerator is read first, so it is the one named
// when both are unreadable.
std::expected<std::optional<std::string>, SamplingError> decimal_percentage(std::string_view numerator,
                                                                            std::string_view denominator) {
    auto n = decimal(numerator);
    if (!n) return std::unexpected(n.error());
    auto d = decimal(denominator);
    if (!d) return std::unexpected(d.error());
    if (d->is_zero()) return std::optional<std::string>{};
    auto result = hundredths(*n, *d);
    // Only a numerator near the decimal's limit fails to scale by 100.
    if (!result) return std::unexpected(invalid_decimal(numerator));
    return result;
}

std::expected<records::SelectionCoverage, SamplingError> coverage(
    const records::PopulationResult& population, std::span<const records::SelectedUnit> selected,
    std::span<const std::string_view> residual_exposures) {
    Tally eligible;
    // Every unit of the population counts as eligible. One unreadable exposure fails the whole
    // call, since a total without it would be wrong.
    for (const records::PopulationUnit& unit : population.units) {
        if (auto added = eligible.add(unit.metrics.absolute_exposure); !added) return std::unexpected(added.error());
    }
    Tally unique, carved, significant, targeted, representative, manual, residual;
    std::uint64_t overlap = 0;
    // Representative is left out on purpose: a unit that was only drawn still belongs to the
    // residual it was drawn from. With 10 eligible units, 3 carved out and 2 drawn from the other
    // 7, the tie-out is 3 + 7 = 10, while 5 units are selected. The residual exposures passed in
    // must therefore include the drawn units.
    const CategoryBits carve_bits = category_bit(SelectionCategory::individually_significant) |
                                    category_bit(SelectionCategory::risk_targeted) |
                                    category_bit(SelectionCategory::manual_addition);
    for (const records::SelectedUnit& unit : selected) {
        auto amount = decimal(unit.absolute_exposure);
        if (!amount) return std::unexpected(amount.error());
        // Folding the categories into bits lets a unit add at most once to each tally, even if its
        // list repeats a category.
        CategoryBits bits = 0;
        for (SelectionCategory c : unit.categories) bits |= category_bit(c);
        // Adds an amount that is already parsed, because one unit can go into several tallies. A
        // unit both significant and targeted counts in both of these but once in unique and once
        // in carved, so the category figures may add up to more than the selection.
        const auto count_in = [&](Tally& tally) {
            tally.value.add(*amount);
            ++tally.count;
        };
        count_in(unique);
        if (bits & carve_bits) count_in(carved);
        if (bits & category_bit(SelectionCategory::individually_significant)) count_in(significant);
        if (bits & category_bit(SelectionCategory::risk_targeted)) count_in(targeted);
        if (bits & category_bit(SelectionCategory::representative)) count_in(representative);
        if (bits & category_bit(SelectionCategory::manual_addition)) count_in(manual);
        if (unit.categories.size() > 1) ++overlap;
    }
    for (std::string_view exposure : residual_exposures) {
        if (auto added = residual.add(exposure); !added) return std::unexpected(added.error());
    }

    // Starts as not reconciled and is set to true only by the value check below, so a difference
    // in the counts alone is enough to fail.
    records::CarveOutTieOut tie{eligible.count,
                                carved.count,
                                residual.count,
                                eligible.value.canonical_text(),
                                carved.value.canonical_text(),
                                residual.value.canonical_text(),
                                false};
    if (carved.count + residual.count == eligible.count) {
        // The sums are exact, so comparing them compares the values of the three texts.
        platform::DecimalSum difference = carved.value;
        difference.add(residual.value);
        difference.add(eligible.value.negated());
        tie.reconciles = difference.is_zero();
    }
    // Leaves before any coverage record is built, so a record that is returned always has a
    // tie-out that reconciles.
    if (!tie.reconciles) {
        return std::unexpected(SamplingError{
            SamplingError::Kind::invalid_population,
            "Carve-out tie-out failed: " + std::to_string(tie.carved_out_unit_count) + " carved-out units (" +
                tie.carved_out_absolute_value + ") plus " + std::to_string(tie.residual_unit_count) +
                " residual units (" + tie.residual_absolute_value + ") do not equal the " +
                std::to_string(tie.eligible_unit_count) + " eligible units (" + tie.eligible_absolute_value + ").",
            {}});
    }

    records::SelectionCoverage out;
    out.eligible_population = eligible.record();
    out.individually_significant = significant.record();
    out.risk_targeted = targeted.record();
    out.carved_out = carved.record();
    out.residual_before_representative_selection = residual.record();
    out.representative_selected = representative.record();
    out.manual_additions = manual.record();
    out.unique_selected = unique.record();
    out.overlap_unit_count = overlap;
    out.count_coverage_percent = percentage(unique.count, eligible.count);
    // Reads the two sums back from the record, so both fields must be filled before this line.
    // Unlike the count percentage this step can fail, and then the record is dropped. An eligible
    // total of zero is no failure and leaves the percentage empty.
    auto value_percent = decimal_percentage(out.unique_selected.absolute_value, out.eligible_population.absolute_value);
    if (!value_percent) return std::unexpected(value_percent.error());
    out.value_coverage_percent = std::move(*value_percent);
    out.carve_out_tie_out = std::move(tie);
    return out;
}

// Copies three row counts from the population's bridge. The unit list is taken by value and moved
// into the record, so a caller that no longer needs its list can move it in.
records::SelectionExclusions selection_exclusions(const records::PopulationResult& population,
                                                  std::vector<std::string> unassigned_residual_units) {
    const auto& bridge = population.bridge;
    return {bridge.structural_exclusions.row_count, bridge.user_exclusions.row_count,
            bridge.blocked_rows_not_admitted.row_count, std::move(unassigned_residual_units)};
}

std::vector<records::SelectionIssue> selection_issues(const records::PopulationResult& population,
                                                      const records::RiskEvaluation& evaluation,
                                                      std::span<const records::StratumOutcome> strata,
                                                      const records::SelectionExclusions& exclusions) {
    using Code = records::SelectionIssueCode;
    std::vector<records::SelectionIssue> issues;
    // The issues that pass no affected units, such as the row counts below, get an empty list.
    const auto raise = [&](Code code, std::string message, std::vector<std::string> affected = {}) {
        issues.push_back({code, std::move(message), std::move(affected)});
    };
    if (exclusions.structural_rows > 0) {
        raise(Code::structural_exclusions_present,
              std::to_string(exclusions.structural_rows) +
                  " structurally excluded source rows remain visible in the population bridge.");
    }
    if (exclusions.user_excluded_rows > 0) {
        raise(Code::user_exclusions_present, std::to_string(exclusions.user_excluded_rows) +
                                                 " user-excluded source rows remain visible in the population bridge.");
    }
    if (exclusions.blocked_rows_not_admitted > 0) {
        raise(Code::blocked_rows_not_admitted, std::to_string(exclusions.blocked_rows_not_admitted) +
                                                   " blocked source rows were not admitted to sampling units.");
    }
    // Only the unbalanced outcome raises an issue; any other state of the check passes without a
    // word.
    if (std::holds_alternative<records::BalanceCheckUnbalanced>(population.balance_check)) {
        raise(Code::full_gl_unbalanced, "Requested full-GL debit/credit balance check is unresolved.");
    }
    if (population.control_total.blocks_finalisation()) {
        raise(Code::control_total_difference_unresolved,
              "Control-total difference is unresolved and requires resolution or a documented firm-policy override "
              "before finalisation.");
    }
    if (auto incomplete = incomplete_rules_issue(evaluation)) issues.push_back(std::move(*incomplete));
    for (const records::StratumOutcome& outcome : strata) {
        // A stratum that asked for 10 units and got 7 has a shortfall of 3 and is reported with
        // the ids of the 7 it got. Strata without a shortfall are skipped, and the others are
        // reported in the order given.
        if (outcome.shortfall == 0) continue;
        raise(Code::stratum_shortfall,
              "Stratum '" + outcome.name + "' requested " + std::to_string(outcome.requested_count) + " but only " +
                  std::to_string(outcome.selected_count) + " were available; shortfall " +
                  std::to_string(outcome.shortfall) + ".",
              outcome.selected_unit_ids);
    }
    if (!exclusions.unassigned_residual_units.empty()) {
        raise(Code::unassigned_residual_units,
              std::to_string(exclusions.unassigned_residual_units.size()) +
                  " residual units matched no explicit stratum and were not representative candidates.",
              exclusions.unassigned_residual_units);
    }
    return issues;
}

std::string sampling_plan_fingerprint(const records::SamplingPlan& plan) {
    // Sorting a copy leaves the caller's plan untouched and gives two plans the same fingerprint
    // when they differ only in the order of manual additions or strata with distinct ids.
    records::SamplingPlan sorted = plan;
    // The sort is stable, so additions with the same unit id keep their given order, and that
    // order still reaches the fingerprint.
    std::stable_sort(sorted.manual_additions.begin(), sorted.manual_additions.end(),
                     [](const records::ManualAddition& a, const records::ManualAddition& b) {
                         return a.unit_id.compare(b.unit_id) < 0;
                     });
    // Null for every other method, which goes into the fingerprint as it stands.
    if (auto* stratified = std::get_if<records::SamplingMethod::Stratified>(&sorted.method)) {
        std::stable_sort(stratified->strata.begin(), stratified->strata.end(),
                         [](const records::StratumDefinition& a, const records::StratumDefinition& b) {
                             return a.stratum_id.compare(b.stratum_id) < 0;
                         });
    }
    // The input holds a pointer to the local copy, so it must be used before this function
    // returns. The algorithm version goes in beside the plan.
    return records::fingerprint_of(
        records::SamplingPlanFingerprintInput{records::SELECTION_ALGORITHM_VERSION, &sorted});
}

// The units are handed on in the order given, without the sorting that the plan gets above, so
// putting them in order is up to the caller.
std::string selection_fingerprint(std::span<const records::SelectedUnit> selected_units, unsigned threads) {
    return records::fingerprint_of(
        records::SelectionFingerprintInput{records::SELECTION_FINGERPRINT_VERSION, selected_units}, threads);
}

}  // namespace quarrow::selection
