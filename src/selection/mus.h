#pragma once
// Monetary-unit sampling: every currency unit of a population has the same chance of selection,
// so a sampling unit is chosen with a probability in proportion to its amount. From the auditor's
// judgement (materiality, and per assertion the risk of material misstatement and the assurance
// already obtained) come a risk factor and a sampling interval; with a population amount, the
// sample size; over a list of units, a random start drawn from the recorded seed and a walk of
// the cumulative amounts that takes the unit holding each monetary hit.
//
// Settled choices: a net factor of zero is averaged like any other; a net factor never goes below
// zero (the clamp is recorded); the start comes from the seeded generator, so a finalised run
// reproduces exactly. Every figure is the exact decimal, rounded only where it must be.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/decimal.h"
#include "records/mus_records.h"

namespace quarrow::selection {

// Stamped into every factor, plan and selection; a change of the arithmetic that would alter a
// finalised run changes it.
inline constexpr std::string_view MUS_ENGINE_VERSION = "mus-interval-systematic-v1";
// The version of the default factor table.
inline constexpr std::string_view MUS_RISK_FACTOR_POLICY_VERSION = "wqj-2.78-1.74-0.96-v1";
// The generator domain of the random start; no other draw uses it.
inline constexpr std::string_view MUS_START_DOMAIN = "mus/random-start/v1";
// The largest sample size a plan may ask for: one hit per planned interval must fit in memory.
inline constexpr std::uint64_t MUS_MAX_SAMPLE_SIZE = 1'000'000;

// The engine's error. The kinds carry the names the rest of the engine speaks of.
struct MusError {
    enum class Kind : std::uint8_t {
        invalid_policy,  // detail: the message
        no_assertions_selected,
        duplicate_assertion,  // detail: the assertion's code
        non_positive_materiality,
        non_positive_population,
        no_residual_risk,
        population_empty,
        non_positive_unit_amount,  // detail: the unit id
        duplicate_unit_id,         // detail: the unit id
        population_mismatch,       // detail: the actual total; planned: the plan's amount (own texts)
        sample_size_unrepresentable,
        seed,  // detail: the generator's display text
    };
    Kind kind = Kind::invalid_policy;
    std::string detail;
    std::string planned;  // population_mismatch only

    std::string message() const;
    bool operator==(const MusError&) const = default;
};

// "C", "EO", "RO", "VA".
std::string_view assertion_code(records::Assertion assertion);

// The firm's default factor table: high 2.78, medium 1.74, low 0.96. (The records cannot reach the
// engine, so the default lives here rather than on the policy record.)
records::RiskFactorPolicy default_risk_factor_policy();

// A versioned table with three positive factors.
std::expected<void, MusError> validate_policy(const records::RiskFactorPolicy& policy);

struct MusFactorInput {
    platform::Decimal specific_materiality;
    std::vector<records::AssertionJudgement> judgements;  // only the assertions tested
    records::RiskFactorPolicy policy;
};

struct MusPlanInput {
    platform::Decimal specific_materiality;
    platform::Decimal population_amount;  // after the carve-outs
    std::vector<records::AssertionJudgement> judgements;
    records::RiskFactorPolicy policy;
};

// The factor and interval; needs no population.
std::expected<records::MusFactor, MusError> derive_mus_factor(const MusFactorInput& input);
// The factor of `derive_mus_factor` and the sample size: the ceiling of population ÷ interval.
std::expected<records::MusPlan, MusError> plan_mus(const MusPlanInput& input);

// The judgement's factor and its plan over a population amount. (Operations of the judgement that
// need the engine, so they live beside it.)
std::expected<records::MusFactor, MusError> factor(const records::MusJudgement& judgement);
std::expected<records::MusPlan, MusError> plan_for(const records::MusJudgement& judgement,
                                                   const platform::Decimal& population_amount);

struct MusUnit {
    std::string unit_id;
    platform::Decimal amount;  // the unit's absolute exposure; must be above zero
};

// The ids of a hit and of a selection are views of the ids of the units handed to `select_mus`:
// a walk of a million hits copies no id, and the caller, which holds the units, reads the
// selection before it lets them go.
struct MusHit {
    std::uint64_t interval_number = 0;  // 1-based
    platform::Decimal monetary_unit;
    std::string_view unit_id;
    platform::Decimal cumulative_at_unit;  // up to and including the unit
    bool operator==(const MusHit&) const = default;
};

struct MusSelection {
    std::string engine_version;
    platform::Decimal random_start;
    platform::Decimal sampling_interval;
    std::vector<MusHit> hits;                         // ascending
    std::vector<std::string_view> selected_unit_ids;  // distinct, in population order
    std::vector<std::string_view> certain_unit_ids;   // amount at least the interval, in population order
    platform::Decimal population_amount;              // the sum of the units given
    bool operator==(const MusSelection&) const = default;
};

// The systematic walk over units in population order, from a start drawn with the run's seed. The
// selection's ids view `units`, which must outlive it; a temporary list is refused at compile time.
std::expected<MusSelection, MusError> select_mus(const records::MusPlan& plan, std::span<const MusUnit> units,
                                                 std::string_view seed);
std::expected<MusSelection, MusError> select_mus(const records::MusPlan& plan, std::vector<MusUnit>&& units,
                                                 std::string_view seed) = delete;

// A whole currency unit in [1, floor(interval)]; 1 without touching the seed when the interval's
// whole part is below 2 or does not fit 64 bits. A step of `select_mus`, open for its tests.
std::expected<platform::Decimal, MusError> draw_random_start(const platform::Decimal& interval, std::string_view seed);

}  // namespace quarrow::selection
