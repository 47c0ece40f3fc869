#include "selection/mus.h"

#include <algorithm>
#include <unordered_set>
#include <utility>

#include "platform/unicode.h"
#include "selection/sampling.h"

namespace quarrow::selection {

using platform::Decimal;
using records::AssertionFactor;
using records::AssertionJudgement;
using records::AssuranceLevel;
using records::MusFactor;
using records::MusPlan;
using records::RiskFactorPolicy;
using records::RiskGrade;

namespace {

MusError error(MusError::Kind kind, std::string detail = {}) { return {kind, std::move(detail), {}}; }

// Every result beyond the decimal's range (a total, a quotient, a product) and every plan too
// large to walk fails the same way: nothing wraps, nothing is guessed.
std::unexpected<MusError> unrepresentable() {
    return std::unexpected(error(MusError::Kind::sample_size_unrepresentable));
}

const Decimal& factor_of(const RiskFactorPolicy& policy, RiskGrade grade) {
    switch (grade) {
        case RiskGrade::high:
            return policy.high;
        case RiskGrade::medium:
            return policy.medium;
        case RiskGrade::low:
            return policy.low;
    }
    return policy.low;
}

// `none` subtracts nothing: the zero of scale 0, written "0".
Decimal factor_of(const RiskFactorPolicy& policy, AssuranceLevel level) {
    switch (level) {
        case AssuranceLevel::none:
            return Decimal{};
        case AssuranceLevel::low:
            return policy.low;
        case AssuranceLevel::medium:
            return policy.medium;
        case AssuranceLevel::high:
            return policy.high;
    }
    return Decimal{};
}

std::expected<void, MusError> check_judgements(const Decimal& materiality,
                                               const std::vector<AssertionJudgement>& judgements) {
    if (materiality <= Decimal{}) return std::unexpected(error(MusError::Kind::non_positive_materiality));
    if (judgements.empty()) return std::unexpected(error(MusError::Kind::no_assertions_selected));
    bool seen[4] = {};
    for (const auto& judgement : judgements) {
        bool& met = seen[static_cast<std::size_t>(judgement.assertion)];
        if (met) {
            return std::unexpected(
                error(MusError::Kind::duplicate_assertion, std::string(assertion_code(judgement.assertion))));
        }
        met = true;
    }
    return {};
}

// A difference of exactly zero keeps the subtraction's scale ("0.00") and is not clamped; only a
// negative difference becomes the zero of scale 0 with the clamp recorded.
std::expected<AssertionFactor, MusError> assertion_factor(const AssertionJudgement& judgement,
                                                          const RiskFactorPolicy& policy) {
    const Decimal rmm_factor = factor_of(policy, judgement.rmm);
    const Decimal assurance_factor = factor_of(policy, judgement.assurance_obtained);
    const auto raw = rmm_factor.subtract(assurance_factor);
    if (!raw) return unrepresentable();
    const bool clamped = raw->is_negative();
    return AssertionFactor{
        judgement.assertion,        judgement.rmm, judgement.assurance_obtained, rmm_factor, assurance_factor,
        clamped ? Decimal{} : *raw, clamped};
}

// The mean of every net factor, zeros included.
std::expected<Decimal, MusError> overall_risk_factor(const std::vector<AssertionFactor>& factors) {
    Decimal total;
    for (const auto& factor : factors) {
        const auto sum = total.add(factor.net_factor);
        if (!sum) return unrepresentable();
        total = *sum;
    }
    const auto mean = total.divide(Decimal::from_uint64(factors.size()));
    if (!mean) return unrepresentable();
    return *mean;
}

// The ceiling of the quotient as the division delivers it, at least 1, at most the cap.
std::expected<std::uint64_t, MusError> sample_size(const Decimal& population, const Decimal& interval) {
    const auto quotient = population.divide(interval);
    if (!quotient) return unrepresentable();
    const auto size = quotient->ceil().to_uint64();
    if (!size) return unrepresentable();
    if (*size > MUS_MAX_SAMPLE_SIZE) return unrepresentable();
    return std::max<std::uint64_t>(*size, 1);
}

// The units in order: each amount above zero, then each id new, then the running total. An input
// in strictly ascending id order (as the preview hands it over) has no repeat, so the set of ids
// is only built from the first unit out of order on.
std::expected<Decimal, MusError> check_units(std::span<const MusUnit> units) {
    Decimal total;
    std::unordered_set<std::string_view> seen;
    bool ascending = true;
    for (std::size_t i = 0; i < units.size(); ++i) {
        const MusUnit& unit = units[i];
        if (unit.amount <= Decimal{})
            return std::unexpected(error(MusError::Kind::non_positive_unit_amount, unit.unit_id));
        if (ascending && i > 0 && units[i - 1].unit_id.compare(unit.unit_id) >= 0) {
            ascending = false;
            seen.reserve(units.size());
            for (std::size_t k = 0; k < i; ++k) seen.insert(units[k].unit_id);
        }
        if (!ascending && !seen.insert(unit.unit_id).second) {
            return std::unexpected(error(MusError::Kind::duplicate_unit_id, unit.unit_id));
        }
        const auto sum = total.add(unit.amount);
        if (!sum) return unrepresentable();
        total = *sum;
    }
    return total;
}

// The walk: hit k is start + interval × k, one product and one sum each rounded by the decimal
// (never a running sum of intervals, which would drift); it stops at the first hit beyond the
// total. A unit's band is (cumulative before it, cumulative after it], so a hit on a cumulative
// amount belongs to that unit.
std::expected<void, MusError> walk(const MusPlan& plan, std::span<const MusUnit> units, const Decimal& total,
                                   MusSelection& selection) {
    const auto size = static_cast<std::size_t>(plan.sample_size);
    selection.hits.reserve(size);
    selection.selected_unit_ids.reserve(std::min(size, units.size()));
    std::size_t cursor = 0;
    std::size_t last_selected = units.size();  // none yet
    Decimal cumulative = units[0].amount;
    for (std::uint64_t k = 0; k < plan.sample_size; ++k) {
        const auto product = plan.sampling_interval.multiply(Decimal::from_uint64(k));
        if (!product) return unrepresentable();
        const auto monetary_unit = selection.random_start.add(*product);
        if (!monetary_unit) return unrepresentable();
        if (*monetary_unit > total) break;
        while (cumulative < *monetary_unit && cursor + 1 < units.size()) {
            ++cursor;
            const auto sum = cumulative.add(units[cursor].amount);
            if (!sum) return unrepresentable();
            cumulative = *sum;
        }
        // Ids are distinct, so the unit's position tells whether it was the last one listed.
        const std::string_view unit_id = units[cursor].unit_id;
        if (last_selected != cursor) {
            selection.selected_unit_ids.push_back(unit_id);
            last_selected = cursor;
        }
        selection.hits.push_back(MusHit{k + 1, *monetary_unit, unit_id, cumulative});
    }
    return {};
}

}  // namespace

std::string MusError::message() const {
    switch (kind) {
        case Kind::invalid_policy:
            return "Invalid risk factor policy: " + detail;
        case Kind::no_assertions_selected:
            return "At least one assertion must be selected before a sample size can be derived.";
        case Kind::duplicate_assertion:
            return "Assertion " + detail + " is listed more than once.";
        case Kind::non_positive_materiality:
            return "Specific materiality for the section must be greater than zero.";
        case Kind::non_positive_population:
            return "The population amount must be greater than zero.";
        case Kind::no_residual_risk:
            return "Every selected assertion nets to a zero risk factor, so no sampling interval exists. Reduce the "
                   "assurance already obtained, or record why no substantive sample is required.";
        case Kind::population_empty:
            return "The population contains no units.";
        case Kind::non_positive_unit_amount:
            return "Unit '" + detail +
                   "' has a zero or negative amount; monetary-unit sampling cannot give it a chance of selection. "
                   "Sample debits and credits as separate populations.";
        case Kind::duplicate_unit_id:
            return "Unit '" + detail + "' appears more than once.";
        case Kind::population_mismatch:
            return "The population supplied for selection totals " + detail + ", but the plan was built on " + planned +
                   ". The sample size no longer matches the population.";
        case Kind::sample_size_unrepresentable:
            return "The derived sample size is too large to represent; check materiality and the population.";
        case Kind::seed:
            return detail;
    }
    return detail;
}

std::string_view assertion_code(records::Assertion assertion) {
    switch (assertion) {
        case records::Assertion::completeness:
            return "C";
        case records::Assertion::existence_and_occurrence:
            return "EO";
        case records::Assertion::rights_and_obligations:
            return "RO";
        case records::Assertion::valuation_and_allocation:
            return "VA";
    }
    return "";
}

RiskFactorPolicy default_risk_factor_policy() {
    // Coefficients at scale 2: 2.78, 1.74, 0.96, each with its two fractional digits.
    return {std::string(MUS_RISK_FACTOR_POLICY_VERSION), *Decimal::from_parts(false, 278, 2),
            *Decimal::from_parts(false, 174, 2), *Decimal::from_parts(false, 96, 2)};
}

std::expected<void, MusError> validate_policy(const RiskFactorPolicy& policy) {
    if (platform::is_blank(policy.policy_version)) {
        return std::unexpected(error(MusError::Kind::invalid_policy, "the risk factor policy must be versioned"));
    }
    const std::pair<std::string_view, const Decimal*> factors[] = {
        {"high", &policy.high}, {"medium", &policy.medium}, {"low", &policy.low}};
    for (const auto& [label, value] : factors) {
        if (*value <= Decimal{}) {
            return std::unexpected(
                error(MusError::Kind::invalid_policy, "the '" + std::string(label) + "' risk factor must be positive"));
        }
    }
    return {};
}

std::expected<MusFactor, MusError> derive_mus_factor(const MusFactorInput& input) {
    if (auto valid = validate_policy(input.policy); !valid) return std::unexpected(valid.error());
    if (auto valid = check_judgements(input.specific_materiality, input.judgements); !valid) {
        return std::unexpected(valid.error());
    }

    MusFactor result;
    result.assertion_factors.reserve(input.judgements.size());
    for (const auto& judgement : input.judgements) {
        auto factor = assertion_factor(judgement, input.policy);
        if (!factor) return std::unexpected(factor.error());
        result.assertion_factors.push_back(std::move(*factor));
    }
    const auto overall = overall_risk_factor(result.assertion_factors);
    if (!overall) return std::unexpected(overall.error());
    if (*overall <= Decimal{}) return std::unexpected(error(MusError::Kind::no_residual_risk));

    const auto interval = input.specific_materiality.divide(*overall);
    if (!interval) return unrepresentable();
    // A materiality so small against the factor that the interval rounds to nothing would leave
    // no interval to walk or to divide by.
    if (interval->is_zero()) return unrepresentable();

    result.engine_version = std::string(MUS_ENGINE_VERSION);
    result.policy_version = input.policy.policy_version;
    result.overall_risk_factor = *overall;
    result.specific_materiality = input.specific_materiality;
    result.sampling_interval = *interval;
    return result;
}

std::expected<MusPlan, MusError> plan_mus(const MusPlanInput& input) {
    if (input.population_amount <= Decimal{}) return std::unexpected(error(MusError::Kind::non_positive_population));
    auto factor = derive_mus_factor({input.specific_materiality, input.judgements, input.policy});
    if (!factor) return std::unexpected(factor.error());
    const auto size = sample_size(input.population_amount, factor->sampling_interval);
    if (!size) return std::unexpected(size.error());
    return MusPlan{std::move(factor->engine_version),
                   std::move(factor->policy_version),
                   std::move(factor->assertion_factors),
                   factor->overall_risk_factor,
                   factor->specific_materiality,
                   input.population_amount,
                   factor->sampling_interval,
                   *size};
}

std::expected<MusFactor, MusError> factor(const records::MusJudgement& judgement) {
    return derive_mus_factor({judgement.specific_materiality, judgement.judgements, judgement.policy});
}

std::expected<MusPlan, MusError> plan_for(const records::MusJudgement& judgement, const Decimal& population_amount) {
    return plan_mus({judgement.specific_materiality, population_amount, judgement.judgements, judgement.policy});
}

std::expected<Decimal, MusError> draw_random_start(const Decimal& interval, std::string_view seed) {
    const auto whole = interval.floor().to_uint64();
    const std::uint64_t upper = whole ? *whole : 0;
    // Below two whole currency units there is nothing to draw from.
    if (upper <= 1) return Decimal::from_uint64(1);
    const auto seed_bytes = decode_seed(seed);
    if (!seed_bytes) return std::unexpected(error(MusError::Kind::seed, seed_bytes.error().message()));
    Sha256CounterRng rng(*seed_bytes, MUS_START_DOMAIN);
    const auto value = rng.bounded(upper);
    if (!value) return std::unexpected(error(MusError::Kind::seed, value.error().message()));
    return Decimal::from_uint64(*value + 1);
}

std::expected<MusSelection, MusError> select_mus(const MusPlan& plan, std::span<const MusUnit> units,
                                                 std::string_view seed) {
    if (units.empty()) return std::unexpected(error(MusError::Kind::population_empty));
    const auto total = check_units(units);
    if (!total) return std::unexpected(total.error());
    if (*total != plan.population_amount) {
        return std::unexpected(
            MusError{MusError::Kind::population_mismatch, total->to_string(), plan.population_amount.to_string()});
    }
    // A plan not made by this engine may carry an interval or a size it would never derive.
    if (plan.sampling_interval <= Decimal{} || plan.sample_size > MUS_MAX_SAMPLE_SIZE) return unrepresentable();

    const auto start = draw_random_start(plan.sampling_interval, seed);
    if (!start) return std::unexpected(start.error());

    MusSelection selection;
    selection.engine_version = std::string(MUS_ENGINE_VERSION);
    selection.random_start = *start;
    selection.sampling_interval = plan.sampling_interval;
    selection.population_amount = *total;
    if (auto walked = walk(plan, units, *total, selection); !walked) return std::unexpected(walked.error());
    for (const auto& unit : units) {
        if (unit.amount >= plan.sampling_interval) selection.certain_unit_ids.push_back(unit.unit_id);
    }
    return selection;
}

}  // namespace quarrow::selection
