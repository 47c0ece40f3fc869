/*
 * Checks monetary-unit sampling from both ends: turning materiality, judgements and a policy into
 * a sampling interval and sample size, then walking a list of units to pick the ones hit. The
 * planning tests go through plan_mus and repeat the work through derive_mus_factor, factor and
 * plan_for, so the entry points must agree on results and errors. The selection tests mostly hand
 * select_mus a plan built by walk_plan, which lets them use intervals and sizes that planning
 * would refuse. Decimals are largely compared as text, so trailing zeros matter as well as value.
 * The refusal tables give some inputs several faults at once to fix the order of the checks.
 */
#include "selection/mus.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "support/case_names.h"
#include "support/decimals.h"

namespace quarrow::selection {
namespace {

using platform::Decimal;
using records::Assertion;
using records::AssertionJudgement;
using records::AssuranceLevel;
using records::MusJudgement;
using records::MusPlan;
using records::RiskFactorPolicy;
using records::RiskGrade;
using testing::dec;
using K = MusError::Kind;

// Bytes 00 01 02 … 1f: under the start's domain it draws 886677 below 1375000, 704197 below
// 758620, 77 below 200 and 1 below 2 (worked out by a second implementation of the stream).
constexpr std::string_view kSeed = "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f";
// Thirty-two repeats of a two-character pair give the 64 lowercase hexadecimal characters a seed
// needs. It is a valid second seed for tests that need a start different from the one kSeed draws:
// on the credit example it starts at 231337, where kSeed starts at 704197.
const std::string kOnes = [] {
    std::string s;
    for (int i = 0; i < 32; ++i) s += "01";
    return s;
}();
// Too short and not hexadecimal, so a call that succeeds with it shows that the seed was not
// consulted. The walk tests pass it where the interval is below 2 and the start is fixed at 1.
constexpr std::string_view kBadSeed = "not a seed";

// With a low factor of 1 the interval equals the materiality, which keeps the arithmetic readable:
// materiality 30 gives interval 30, and a population of 100 then needs four items.
RiskFactorPolicy unit_low_policy() { return {"firm-1", dec("3"), dec("2"), dec("1")}; }

// Works for any record that has write_json_compact. Comparing the whole text pins field order,
// field names and the scale of each decimal in one assertion.
std::string compact(const auto& record) {
    std::string out;
    record.write_json_compact(out);
    return out;
}

// Amounts come in as text so that a case controls the exact scale: "0.00" and "0" are equal in
// value but are different inputs. Nothing is checked here, which lets the refusal cases pass zero
// or negative amounts through to the planner.
MusPlanInput input(const char* materiality, const char* population, std::vector<AssertionJudgement> judgements,
                   RiskFactorPolicy policy = default_risk_factor_policy()) {
    return {dec(materiality), dec(population), std::move(judgements), std::move(policy)};
}

// A plan as the engine would have made it, for the walk: only its amount, interval and size count.
MusPlan walk_plan(const char* population, const char* interval, std::uint64_t size) {
    // The three arguments are set independently and never reconciled. That is how the refusal
    // cases get an interval of 0 or -5, a size above the cap, or a population amount that differs
    // from the sum of the units.
    MusPlan plan;
    plan.engine_version = std::string(MUS_ENGINE_VERSION);
    plan.population_amount = dec(population);
    plan.sampling_interval = dec(interval);
    plan.sample_size = size;
    return plan;
}

// The order of the list is kept, and it matters: a unit's band is the stretch between the running
// total before it and the running total after it, so swapping two units can change which one a hit
// lands on.
std::vector<MusUnit> units(std::initializer_list<std::pair<const char*, const char*>> list) {
    std::vector<MusUnit> out;
    for (const auto& [id, amount] : list) out.push_back({id, dec(amount)});
    return out;
}

using Ids = std::vector<std::string_view>;

// The result holds views and copies no text, so the selection and the population it was made from
// have to outlive it. Repeats are kept: one unit hit three times appears three times, unlike in
// selected_unit_ids.
Ids hit_ids(const MusSelection& selection) {
    Ids out;
    for (const auto& hit : selection.hits) out.push_back(hit.unit_id);
    return out;
}

// Text shows the scale that a comparison by value would hide: "1.0" and "1" are the same amount
// but different results here.
std::vector<std::string> hit_texts(const MusSelection& selection) {
    std::vector<std::string> out;
    for (const auto& hit : selection.hits) out.push_back(hit.monetary_unit.to_string());
    return out;
}

// ---------------------------------------------------------------------------------------------
// The policy, the codes and the texts

TEST(MusPolicy, DefaultTableKeepsTwoFractionalDigits) {
    // The trailing digits are part of the contract, because the factors' scale carries into the
    // plan: 1.74 less 1.74 is reported as 0.00, not 0.
    EXPECT_EQ(compact(default_risk_factor_policy()),
              R"({"policyVersion":"wqj-2.78-1.74-0.96-v1","high":"2.78","medium":"1.74","low":"0.96"})");
}

// The duplicate_assertion error carries this short code, not the long name that the JSON uses, so
// changing a code also changes that message.
TEST(MusPolicy, AssertionCodes) {
    EXPECT_EQ(assertion_code(Assertion::completeness), "C");
    EXPECT_EQ(assertion_code(Assertion::existence_and_occurrence), "EO");
    EXPECT_EQ(assertion_code(Assertion::rights_and_obligations), "RO");
    EXPECT_EQ(assertion_code(Assertion::valuation_and_allocation), "VA");
}

TEST(MusError, DisplaysEachKind) {
    struct Case {
        // The two strings after the kind carry its details, and their meaning depends on the kind:
        // an assertion code, a unit id, or the supplied total followed by the plan's amount. For
        // the seed kind the first string is the whole message, and for invalid_policy it follows a
        // fixed prefix. Kinds with no details leave both empty.
        MusError error;
        const char* text;
    };
    const Case cases[] = {
        {{K::invalid_policy, "the risk factor policy must be versioned", {}},
         "Invalid risk factor policy: the risk factor policy must be versioned"},
        {{K::no_assertions_selected, {}, {}},
         "At least one assertion must be selected before a sample size can be derived."},
        {{K::duplicate_assertion, "C", {}}, "Assertion C is listed more than once."},
        {{K::non_positive_materiality, {}, {}}, "Specific materiality for the section must be greater than zero."},
        {{K::non_positive_population, {}, {}}, "The population amount must be greater than zero."},
        {{K::no_residual_risk, {}, {}},
         "Every selected assertion nets to a zero risk factor, so no sampling interval exists. Reduce the assurance "
         "already obtained, or record why no substantive sample is required."},
        {{K::population_empty, {}, {}}, "The population contains no units."},
        {{K::non_positive_unit_amount, "B", {}},
         "Unit 'B' has a zero or negative amount; monetary-unit sampling cannot give it a chance of selection. Sample "
         "debits and credits as separate populations."},
        {{K::duplicate_unit_id, "A", {}}, "Unit 'A' appears more than once."},
        {{K::population_mismatch, "300", "999"},
         "The population supplied for selection totals 300, but the plan was built on 999. The sample size no longer "
         "matches the population."},
        {{K::sample_size_unrepresentable, {}, {}},
         "The derived sample size is too large to represent; check materiality and the population."},
        {{K::seed, "Seed must be 64 lowercase hexadecimal characters.", {}},
         "Seed must be 64 lowercase hexadecimal characters."},
    };
    for (const auto& c : cases) EXPECT_EQ(c.error.message(), c.text);
}

// ---------------------------------------------------------------------------------------------
// Factors, intervals and sample sizes

TEST(PlanMus, DebitPopulationOfAReceivablesSection) {
    // Both judgements net to 0.96, so their average is 0.96 too. The interval is 1320000 / 0.96 =
    // 1375000, and 59774372.57 / 1375000 is about 43.47, which rounds up to 44 items.
    const auto plan = plan_mus(input("1320000", "59774372.57",
                                     {{Assertion::existence_and_occurrence, RiskGrade::low, AssuranceLevel::none},
                                      {Assertion::valuation_and_allocation, RiskGrade::low, AssuranceLevel::none}}));
    ASSERT_TRUE(plan) << plan.error().message();
    // The full record is compared so that the working behind the size is pinned too: each
    // judgement's two factors, the net and the clamp flag, together with both version strings. An
    // assurance of none shows up as a factor of 0, not as a missing field.
    EXPECT_EQ(
        compact(*plan),
        R"({"engineVersion":"mus-interval-systematic-v1","policyVersion":"wqj-2.78-1.74-0.96-v1","assertionFactors":[)"
        R"({"assertion":"existence_and_occurrence","rmm":"low","assuranceObtained":"none","rmmFactor":"0.96","assuranceFactor":"0","netFactor":"0.96","clampedAtZero":false},)"
        R"({"assertion":"valuation_and_allocation","rmm":"low","assuranceObtained":"none","rmmFactor":"0.96","assuranceFactor":"0","netFactor":"0.96","clampedAtZero":false}],)"
        R"("overallRiskFactor":"0.96","specificMateriality":"1320000","populationAmount":"59774372.57",)"
        R"("samplingInterval":"1375000","sampleSize":44})");
}

// The expected decimals are text, so a case also fixes how many fractional digits the planner
// keeps. The materiality and population texts do double duty as input and as the value expected
// back in the plan, unchanged in scale.
struct PlanCase {
    const char* name;
    const char* materiality;
    const char* population;
    std::vector<AssertionJudgement> judgements;
    RiskFactorPolicy policy;
    const char* overall;
    const char* interval;
    std::uint64_t size;
    std::vector<std::pair<const char*, bool>> nets;  // own text and clamp, per judgement
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the same
// namespace as PlanCase. Without it, a failure would dump the raw bytes of the parameter instead
// of the case name.
void PrintTo(const PlanCase& c, std::ostream* os) { *os << c.name; }

class PlanExample : public ::testing::TestWithParam<PlanCase> {};

TEST_P(PlanExample, FactorsIntervalAndSize) {
    const auto& c = GetParam();
    const auto plan = plan_mus(input(c.materiality, c.population, c.judgements, c.policy));
    // A fatal check, since the lines below dereference the plan. The error message is streamed so
    // that an unexpected refusal explains itself.
    ASSERT_TRUE(plan) << plan.error().message();
    EXPECT_EQ(plan->overall_risk_factor.to_string(), c.overall);
    EXPECT_EQ(plan->sampling_interval.to_string(), c.interval);
    EXPECT_EQ(plan->sample_size, c.size);
    EXPECT_EQ(plan->population_amount.to_string(), c.population);
    EXPECT_EQ(plan->specific_materiality.to_string(), c.materiality);
    // Fatal as well: the loop indexes both lists by the same position, so a shorter list of
    // factors would be read past its end. The factors are expected in the order of the judgements
    // given.
    ASSERT_EQ(plan->assertion_factors.size(), c.nets.size());
    for (std::size_t i = 0; i < c.nets.size(); ++i) {
        EXPECT_EQ(plan->assertion_factors[i].net_factor.to_string(), c.nets[i].first) << i;
        EXPECT_EQ(plan->assertion_factors[i].clamped_at_zero, c.nets[i].second) << i;
    }
    // The factor alone is the same derivation without the population.
    const auto factor = derive_mus_factor({dec(c.materiality), c.judgements, c.policy});
    ASSERT_TRUE(factor);
    // Rebuilds the factor record from the plan's own fields, in the order the aggregate declares
    // them, and compares the two as JSON. A rule changed in only one of the two derivations shows
    // up here, even if the expected values in the table still hold.
    EXPECT_EQ(compact(*factor), compact(records::MusFactor{plan->engine_version, plan->policy_version,
                                                           plan->assertion_factors, plan->overall_risk_factor,
                                                           plan->specific_materiality, plan->sampling_interval}));
}

const AssertionJudgement kEoLowNone{Assertion::existence_and_occurrence, RiskGrade::low, AssuranceLevel::none};

// The overall factor is the plain average of the net factors, zeros included. In the clamped case,
// 0.96 - 2.78 is negative and becomes 0, so the average is (0 + 2.78) / 2 = 1.39, the interval
// 1000000 / 1.39 = 719424.46..., and 50000000 over that is about 69.5, rounded up to 70. A net
// that is exactly zero is not a clamp: it reads "0.00" with false, while a clamped one reads "0"
// with true.
INSTANTIATE_TEST_SUITE_P(
    Examples, PlanExample,
    ::testing::Values(PlanCase{"debit",
                               "1320000",
                               "59774372.57",
                               {kEoLowNone,
                                {Assertion::valuation_and_allocation, RiskGrade::low, AssuranceLevel::none}},
                               default_risk_factor_policy(),
                               "0.96",
                               "1375000",
                               44,
                               {{"0.96", false}, {"0.96", false}}},
                      // The quotient 251.50070835363636363636363636 goes up.
                      PlanCase{"credit",
                               "1320000",
                               "190793640.82",
                               {{Assertion::existence_and_occurrence, RiskGrade::medium, AssuranceLevel::none},
                                {Assertion::valuation_and_allocation, RiskGrade::medium, AssuranceLevel::none}},
                               default_risk_factor_policy(),
                               "1.74",
                               "758620.68965517241379310344828",
                               252,
                               {{"1.74", false}, {"1.74", false}}},
                      // 3.33 intervals buy four items.
                      PlanCase{"three_and_a_third_intervals",
                               "30",
                               "100",
                               {{Assertion::completeness, RiskGrade::low, AssuranceLevel::none}},
                               unit_low_policy(),
                               "1",
                               "30",
                               4,
                               {{"1", false}}},
                      // A zero net factor is averaged. The rounded quotient is 24 exactly, where the exact one
                      // lies a hair above and would give 25.
                      PlanCase{"zero_averaged",
                               "1000000",
                               "50000000",
                               {{Assertion::completeness, RiskGrade::medium, AssuranceLevel::medium}, kEoLowNone},
                               default_risk_factor_policy(),
                               "0.48",
                               "2083333.3333333333333333333333",
                               24,
                               {{"0.00", false}, {"0.96", false}}},
                      PlanCase{"clamped",
                               "1000000",
                               "50000000",
                               {{Assertion::completeness, RiskGrade::low, AssuranceLevel::high},
                                {Assertion::existence_and_occurrence, RiskGrade::high, AssuranceLevel::none}},
                               default_risk_factor_policy(),
                               "1.39",
                               "719424.46043165467625899280576",
                               70,
                               {{"0", true}, {"2.78", false}}},
                      // A quotient that rounds to nothing still asks for one item.
                      PlanCase{"at_least_one",
                               "1320000",
                               "0.0000000000000000000000000001",
                               {kEoLowNone},
                               default_risk_factor_policy(),
                               "0.96",
                               "1375000",
                               1,
                               {{"0.96", false}}},
                      // The cap itself is allowed.
                      PlanCase{"cap",
                               "1",
                               "1000000",
                               {{Assertion::completeness, RiskGrade::low, AssuranceLevel::none}},
                               unit_low_policy(),
                               "1",
                               "1",
                               MUS_MAX_SAMPLE_SIZE,
                               {{"1", false}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PlanMus, ClampedFactorRecordsBothFactors) {
    // One clamped judgement on its own leaves an overall factor of zero, and materiality cannot be
    // divided by that, so the derivation is refused. The second call adds a judgement with a
    // positive net, which makes a plan possible and the clamped entry visible.
    const auto factor = derive_mus_factor({dec("1000000"),
                                           {{Assertion::completeness, RiskGrade::low, AssuranceLevel::high}},
                                           default_risk_factor_policy()});
    ASSERT_FALSE(factor);  // the only judgement nets to zero
    const auto plan = plan_mus(input("1000000", "50000000",
                                     {{Assertion::completeness, RiskGrade::low, AssuranceLevel::high},
                                      {Assertion::existence_and_occurrence, RiskGrade::high, AssuranceLevel::none}}));
    ASSERT_TRUE(plan);
    // The net alone would hide that assurance exceeded risk by 1.82. Keeping both source factors
    // beside the flag lets a reader of the plan recompute what was cut off.
    EXPECT_EQ(compact(plan->assertion_factors[0]),
              R"({"assertion":"completeness","rmm":"low","assuranceObtained":"high","rmmFactor":"0.96",)"
              R"("assuranceFactor":"2.78","netFactor":"0","clampedAtZero":true})");
}

// The expected error is a full MusError, so its details are compared along with its kind. That is
// what separates, for instance, the three policy errors about the high, medium and low factors.
struct RefusalCase {
    const char* name;
    MusPlanInput input;
    MusError error;
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class PlanRefusal : public ::testing::TestWithParam<RefusalCase> {};

// Several inputs break more than one rule, and the expected error is the one that must win.
// Reordering the planner's checks therefore fails here even when the input is still refused.
TEST_P(PlanRefusal, FirstFailingCheckInOrder) {
    const auto& c = GetParam();
    const auto plan = plan_mus(c.input);
    ASSERT_FALSE(plan);
    EXPECT_EQ(plan.error(), c.error) << plan.error().message();
    // The judgement's own operation makes the same checks.
    const MusJudgement judgement{c.input.specific_materiality, c.input.judgements, c.input.policy};
    // The judgement holds the inputs apart from the population amount, which is passed separately.
    // The error must be identical to the one from plan_mus, including which fault is reported
    // first.
    const auto via_judgement = plan_for(judgement, c.input.population_amount);
    ASSERT_FALSE(via_judgement);
    EXPECT_EQ(via_judgement.error(), c.error);
}

// The high factor of 2.78 with no assurance leaves a positive net under the default policy. Cases
// built on this judgement therefore fail for the reason they name and not for lack of residual
// risk.
const AssertionJudgement kCHighNone{Assertion::completeness, RiskGrade::high, AssuranceLevel::none};

// Takes the factors as text and checks nothing, so a case can build a policy with a blank version
// or with zero or negative factors.
RiskFactorPolicy policy_with(const char* version, const char* high, const char* medium, const char* low) {
    return {version, dec(high), dec(medium), dec(low)};
}

// The cases fix this order: population, then policy (version, high, medium, low), then
// materiality, then an empty list of judgements. A version made only of blanks counts as missing.
// The last group fails in the arithmetic: 0.01 as interval makes the quotient a hundred times the
// largest decimal, an interval of 1 leaves a quotient that fits a decimal but not 64 bits, and
// 1000000.5 rounds up to 1000001, one above the cap.
INSTANTIATE_TEST_SUITE_P(
    Checks, PlanRefusal,
    ::testing::Values(
        RefusalCase{"no_judgements", input("1000", "100000", {}), {K::no_assertions_selected, {}, {}}},
        RefusalCase{"zero_materiality", input("0", "100000", {kCHighNone}), {K::non_positive_materiality, {}, {}}},
        RefusalCase{"negative_population", input("1000", "-1", {kCHighNone}), {K::non_positive_population, {}, {}}},
        RefusalCase{
            "population_before_materiality", input("0", "0.00", {kCHighNone}), {K::non_positive_population, {}, {}}},
        RefusalCase{"population_before_policy",
                    input("1000", "0", {}, policy_with(" ", "1", "1", "1")),
                    {K::non_positive_population, {}, {}}},
        RefusalCase{"repeated_assertion",
                    input("1000", "100000", {kCHighNone, kEoLowNone, kCHighNone}),
                    {K::duplicate_assertion, "C", {}}},
        RefusalCase{"blank_policy_before_empty_judgements",
                    input("1000", "100000", {}, policy_with(" \t", "2.78", "1.74", "0.96")),
                    {K::invalid_policy, "the risk factor policy must be versioned", {}}},
        RefusalCase{"high_factor_first",
                    input("0", "100000", {kCHighNone}, policy_with("v", "0", "-1", "-1")),
                    {K::invalid_policy, "the 'high' risk factor must be positive", {}}},
        RefusalCase{"medium_factor",
                    input("1000", "100000", {kCHighNone}, policy_with("v", "2", "0.00", "-1")),
                    {K::invalid_policy, "the 'medium' risk factor must be positive", {}}},
        RefusalCase{"low_factor",
                    input("1000", "100000", {kCHighNone}, policy_with("v", "2", "1", "-0.01")),
                    {K::invalid_policy, "the 'low' risk factor must be positive", {}}},
        RefusalCase{"materiality_before_judgements", input("-5", "100000", {}), {K::non_positive_materiality, {}, {}}},
        RefusalCase{"high_against_high",
                    input("1000", "100000", {{Assertion::completeness, RiskGrade::high, AssuranceLevel::high}}),
                    {K::no_residual_risk, {}, {}}},
        RefusalCase{
            "low_against_low_under_a_unit_factor",
            input("30", "100", {{Assertion::completeness, RiskGrade::low, AssuranceLevel::low}}, unit_low_policy()),
            {K::no_residual_risk, {}, {}}},
        RefusalCase{"every_judgement_clamped",
                    input("1000", "100000",
                          {{Assertion::completeness, RiskGrade::low, AssuranceLevel::high},
                           {Assertion::existence_and_occurrence, RiskGrade::medium, AssuranceLevel::high}}),
                    {K::no_residual_risk, {}, {}}},
        // The interval rounds to zero: nothing to divide by.
        RefusalCase{"interval_rounds_to_zero",
                    input("0.0000000000000000000000000001", "100000", {kCHighNone}),
                    {K::sample_size_unrepresentable, {}, {}}},
        RefusalCase{
            "interval_beyond_the_decimal",
            input("79228162514264337593543950335", "100000", {kCHighNone}, policy_with("v", "0.5", "0.5", "0.5")),
            {K::sample_size_unrepresentable, {}, {}}},
        RefusalCase{
            "quotient_beyond_the_decimal",
            input("1", "79228162514264337593543950335",
                  {{Assertion::completeness, RiskGrade::low, AssuranceLevel::none}}, policy_with("v", "3", "2", "100")),
            {K::sample_size_unrepresentable, {}, {}}},
        RefusalCase{"size_beyond_64_bits",
                    input("1", "79228162514264337593543950335",
                          {{Assertion::completeness, RiskGrade::low, AssuranceLevel::none}}, unit_low_policy()),
                    {K::sample_size_unrepresentable, {}, {}}},
        RefusalCase{"cap_plus_one",
                    input("1", "1000000.5", {{Assertion::completeness, RiskGrade::low, AssuranceLevel::none}},
                          unit_low_policy()),
                    {K::sample_size_unrepresentable, {}, {}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(JudgementFactor, SameChecksWithoutThePopulationAndTheSize) {
    const MusJudgement debit{dec("1320000"),
                             {kEoLowNone, {Assertion::valuation_and_allocation, RiskGrade::low, AssuranceLevel::none}},
                             default_risk_factor_policy()};
    // The result has a name other than factor because a local called factor would hide the
    // function, which is called again further down.
    const auto derived = factor(debit);
    ASSERT_TRUE(derived);
    EXPECT_EQ(derived->sampling_interval.to_string(), "1375000");
    EXPECT_EQ(derived->engine_version, MUS_ENGINE_VERSION);
    EXPECT_EQ(derived->policy_version, MUS_RISK_FACTOR_POLICY_VERSION);

    // The smallest decimal, 28 places down, divided by 2.78 rounds to zero. The interval is
    // refused here already, with the same kind that planning uses, although no population or size
    // is involved.
    const MusJudgement tiny{dec("0.0000000000000000000000000001"), {kCHighNone}, default_risk_factor_policy()};
    ASSERT_FALSE(factor(tiny));
    EXPECT_EQ(factor(tiny).error().kind, K::sample_size_unrepresentable);
    // Two faults at once, zero materiality and no judgements. Materiality is reported, in the same
    // order as when a whole plan is made.
    const MusJudgement empty{dec("0"), {}, default_risk_factor_policy()};
    EXPECT_EQ(factor(empty).error().kind, K::non_positive_materiality);
}

// ---------------------------------------------------------------------------------------------
// The random start

TEST(DrawRandomStart, KnownDrawsAndTheWholePartOnly) {
    // A null start means that the exact value is not pinned and only success and a scale of zero
    // are checked.
    struct Case {
        const char* interval;
        std::string_view seed;
        const char* start;
    };
    // The draw is bounded by the interval's whole part, so 200 and 200.99 give the same start. The
    // two largest values straddle the 64-bit limit: 18446744073709551615 still fits and draws from
    // the seed, while one more does not and falls back to a start of 1, which is why the bad seed
    // passes there.
    const Case cases[] = {
        {"1375000", kSeed, "886677"},
        {"758620.68965517241379310344828", kSeed, "704197"},
        {"200", kSeed, "77"},
        {"200.99", kSeed, "77"},
        {"2", kSeed, "1"},
        // Below two whole units, or beyond 64 bits, the seed is not even read.
        {"1.99", kBadSeed, "1"},
        {"1", kBadSeed, "1"},
        {"0.5", kBadSeed, "1"},
        {"18446744073709551616", kBadSeed, "1"},
        {"18446744073709551615", kSeed, nullptr},
    };
    for (const auto& c : cases) {
        const auto start = draw_random_start(dec(c.interval), c.seed);
        ASSERT_TRUE(start) << c.interval << ": " << start.error().message();
        // The start is a whole monetary unit with no fractional digits, even when the interval has
        // 23 of them. The scale of later hits then comes from the interval alone.
        EXPECT_EQ(start->scale(), 0u) << c.interval;
        if (c.start != nullptr) {
            EXPECT_EQ(start->to_string(), c.start) << c.interval;
        }
    }
}

TEST(DrawRandomStart, ABadSeedIsReportedWhenAStartIsDrawn) {
    // The length is right and the digits are hexadecimal, but they are uppercase, so this isolates
    // the lowercase rule. An interval of 2 is the smallest whole one at which the seed is read; at
    // 1 the same seed would go unnoticed.
    const auto start = draw_random_start(dec("2"), std::string(64, 'F'));
    ASSERT_FALSE(start);
    EXPECT_EQ(start.error(), (MusError{K::seed, "Seed must be 64 lowercase hexadecimal characters.", {}}));
    EXPECT_EQ(start.error().message(), "Seed must be 64 lowercase hexadecimal characters.");
}

TEST(DrawRandomStart, StaysWithinTheWholeInterval) {
    for (int b = 0; b < 64; ++b) {
        std::string seed;
        // Each round adds one byte as two digits, so 32 rounds give the required 64 characters.
        // The first digit stays the same and the second counts up and wraps: for b = 1 the seed
        // begins 11 12 13.
        for (int i = 0; i < 32; ++i) {
            seed += "0123456789abcdef"[b % 16];
            seed += "0123456789abcdef"[(b + i) % 16];
        }
        // Covers a wide range, the narrowest range that still draws, and a fractional interval
        // whose upper limit is its whole part: for 3.5 the start may be 1, 2 or 3.
        for (const char* interval : {"1000", "2", "3.5"}) {
            const auto start = draw_random_start(dec(interval), seed);
            ASSERT_TRUE(start);
            EXPECT_GE(*start, dec("1"));
            EXPECT_LE(*start, dec(interval).floor());
        }
    }
}

// ---------------------------------------------------------------------------------------------
// The walk

TEST(SelectMus, HitsFallInTheirBandsOneIntervalApart) {
    // The bands run above 0 to 100 for A, above 100 to 300 for B and above 300 to 600 for C. From
    // a start of 77 the hits are 77, 277 and 477, one in each band.
    const auto population = units({{"A", "100"}, {"B", "200"}, {"C", "300"}});
    const auto selection = select_mus(walk_plan("600", "200", 3), population, kSeed);
    ASSERT_TRUE(selection) << selection.error().message();
    EXPECT_EQ(selection->engine_version, MUS_ENGINE_VERSION);
    EXPECT_EQ(selection->random_start.to_string(), "77");
    EXPECT_EQ(hit_texts(*selection), (std::vector<std::string>{"77", "277", "477"}));
    EXPECT_EQ(hit_ids(*selection), (Ids{"A", "B", "C"}));
    EXPECT_EQ(selection->selected_unit_ids, (Ids{"A", "B", "C"}));
    // A unit is certain when its amount is at least the interval: B with exactly 200 qualifies, A
    // with 100 does not. This depends on amounts alone, so A can be hit without being certain.
    EXPECT_EQ(selection->certain_unit_ids, (Ids{"B", "C"}));
    EXPECT_EQ(selection->population_amount.to_string(), "600");
    EXPECT_EQ(selection->sampling_interval.to_string(), "200");
    const char* cumulative[] = {"100", "300", "600"};
    // Interval numbers count from 1 in hit order. The cumulative amount is the running total
    // including the unit that was hit, which is the upper end of its band and not the hit's own
    // position.
    for (std::size_t i = 0; i < selection->hits.size(); ++i) {
        EXPECT_EQ(selection->hits[i].interval_number, i + 1);
        EXPECT_EQ(selection->hits[i].cumulative_at_unit.to_string(), cumulative[i]);
    }

    // Any seed: every hit above its band's lower end and at or below its upper end.
    const Decimal lower[] = {dec("0"), dec("100"), dec("300")};
    // The lower bounds go by the hit's position in the list, not by the unit it landed on. With a
    // start between 1 and 200 the three hits are at least 1, 201 and 401, so the bounds hold even
    // when a start above 100 puts the first hit in B. The largest possible last hit is 600, so
    // there are three hits whatever the seed.
    for (const std::string& seed : {std::string(kSeed), kOnes, std::string(64, 'e')}) {
        const auto any = select_mus(walk_plan("600", "200", 3), population, seed);
        ASSERT_TRUE(any);
        ASSERT_EQ(any->hits.size(), 3u);
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_GT(any->hits[i].monetary_unit, lower[i]);
            EXPECT_LE(any->hits[i].monetary_unit, any->hits[i].cumulative_at_unit);
            if (i > 0) {
                // Neighbouring hits must differ by exactly one interval. The subtraction returns a
                // wrapper that has to be dereferenced before the comparison.
                EXPECT_EQ(*any->hits[i].monetary_unit.subtract(any->hits[i - 1].monetary_unit), dec("200"));
            }
        }
    }
}

TEST(SelectMus, TheSameInputsGiveTheSameSelection) {
    const auto population = units({{"A", "100"}, {"B", "200"}, {"C", "300"}});
    const auto first = select_mus(walk_plan("600", "200", 3), population, kSeed);
    const auto again = select_mus(walk_plan("600", "200", 3), population, kSeed);
    ASSERT_TRUE(first && again);
    // Compares the whole selection, not just the start, so anything that varied between runs, such
    // as the order of the id lists, would be caught.
    EXPECT_EQ(*first, *again);
    // The seed of all 0x00 bytes draws 92 where the counting seed draws 77.
    const auto moved = select_mus(walk_plan("600", "200", 3), population, std::string(64, '0'));
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->random_start.to_string(), "92");
}

TEST(SelectMus, AHitOnACumulativeAmountBelongsToThatUnit) {
    // Interval 1: start 1 without the seed; hits 1 to 6 land on A, B, B, C, C, C.
    const auto population = units({{"A", "1"}, {"B", "2"}, {"C", "3"}});
    // Hit 3 equals the running total after B and stays with B; C begins just above it. Bands are
    // closed at the upper end, and changing that comparison to a strict one would move hits 1 and
    // 3 to the next unit.
    const auto selection = select_mus(walk_plan("6", "1", 6), population, kBadSeed);
    ASSERT_TRUE(selection) << selection.error().message();
    EXPECT_EQ(hit_ids(*selection), (Ids{"A", "B", "B", "C", "C", "C"}));
    EXPECT_EQ(selection->selected_unit_ids, (Ids{"A", "B", "C"}));
    EXPECT_EQ(selection->certain_unit_ids, (Ids{"A", "B", "C"}));

    // Interval 1.5: hits 1.0, 2.5, 4.0, 5.5 (the product keeps its scale); the hit 1.0 equals A's cumulative amount.
    const auto wider = select_mus(walk_plan("6", "1.5", 4), population, kBadSeed);
    // An interval of 1.5 is below 2, so the start is 1 and the bad seed is not read. A's amount of
    // 1 is now less than the interval, so A drops out of the certain units although it is still
    // hit.
    ASSERT_TRUE(wider);
    EXPECT_EQ(hit_texts(*wider), (std::vector<std::string>{"1.0", "2.5", "4.0", "5.5"}));
    EXPECT_EQ(hit_ids(*wider), (Ids{"A", "B", "C", "C"}));
    EXPECT_EQ(wider->certain_unit_ids, (Ids{"B", "C"}));
}

// The plan asks for five items, but the fourth hit would be 4 against a total of 3. The walk ends
// there and reports success, so callers must count the hits and not assume that the plan's size
// was reached.
TEST(SelectMus, StopsWithoutErrorAtTheFirstHitBeyondTheTotal) {
    const auto population = units({{"A", "1"}, {"B", "2"}});
    const auto selection = select_mus(walk_plan("3", "1", 5), population, kBadSeed);
    ASSERT_TRUE(selection);
    EXPECT_EQ(hit_texts(*selection), (std::vector<std::string>{"1", "2", "3"}));
}

// The start is never below 1, so here it exceeds the interval of 0.5 itself. A ends at 0.4 and is
// passed over without a hit; B ends at 1.0, which the first hit equals. B is also certain, since
// 0.6 is at least 0.5.
TEST(SelectMus, IntervalBelowOneStartsAtOneAndFallsShort) {
    const auto population = units({{"A", "0.4"}, {"B", "0.6"}});
    const auto selection = select_mus(walk_plan("1.0", "0.5", 2), population, kBadSeed);
    ASSERT_TRUE(selection) << selection.error().message();
    EXPECT_EQ(selection->random_start.to_string(), "1");
    ASSERT_EQ(selection->hits.size(), 1u);  // one short of the size: the second hit, 1.5, lies beyond 1.0
    EXPECT_EQ(selection->hits[0].unit_id, "B");
    EXPECT_EQ(selection->hits[0].cumulative_at_unit.to_string(), "1.0");
    EXPECT_EQ(selection->certain_unit_ids, (Ids{"B"}));
}

TEST(SelectMus, StartsLieWithinTheInterval) {
    const auto population = units({{"A", "5000"}, {"B", "5000"}, {"C", "5000"}});
    // One seed is a view and the other a string, so the string is wrapped to give the list a
    // single element type.
    for (const std::string_view seed : {kSeed, std::string_view(kOnes)}) {
        const std::string owned(seed);
        const auto selection = select_mus(walk_plan("15000", "1000", 15), population, owned);
        ASSERT_TRUE(selection);
        EXPECT_GE(selection->random_start, dec("1"));
        EXPECT_LE(selection->random_start, dec("1000"));
        // The total is exactly 15 intervals, so even the highest start, 1000, puts the last hit at
        // 14 * 1000 + 1000 = 15000, still inside. No valid start can shorten this walk.
        EXPECT_EQ(selection->hits.size(), 15u);
        EXPECT_EQ(selection->certain_unit_ids, (Ids{"A", "B", "C"}));
    }
}

TEST(SelectMus, CertainUnitsAreListedWhetherHitOrNot) {
    // From a start of 77 the hits are 77 in A, 277 and 477 in B, and 677 in C. B spans 500 against
    // an interval of 200, so hits cannot step over it, while A and C are selected only because of
    // where the start fell.
    const auto population = units({{"A", "100"}, {"B", "500"}, {"C", "100"}});
    const auto selection = select_mus(walk_plan("700", "200", 4), population, kSeed);
    ASSERT_TRUE(selection);
    EXPECT_EQ(selection->certain_unit_ids, (Ids{"B"}));
    EXPECT_NE(std::find(selection->selected_unit_ids.begin(), selection->selected_unit_ids.end(), "B"),
              selection->selected_unit_ids.end());

    // Four certain units; at most 20 hits, none beyond the total.
    const auto four = units({{"A", "1000"}, {"B", "2000"}, {"C", "3000"}, {"D", "4000"}});
    // Each of the four bands is at least as wide as the interval of 500, so none can be stepped
    // over and all four ids must be selected. The limit of 20 is the plan's size.
    const auto big = select_mus(walk_plan("10000", "500", 20), four, kSeed);
    ASSERT_TRUE(big);
    EXPECT_LE(big->hits.size(), 20u);
    for (const auto& hit : big->hits) EXPECT_LE(hit.monetary_unit, dec("10000"));
    EXPECT_EQ(big->certain_unit_ids, (Ids{"A", "B", "C", "D"}));
    EXPECT_EQ(big->selected_unit_ids, (Ids{"A", "B", "C", "D"}));
}

TEST(SelectMus, AUnitAbsorbingManyHitsIsListedOnce) {
    const auto population = units({{"A", "10000"}, {"B", "50"}});
    const auto selection = select_mus(walk_plan("10050", "100", 101), population, kSeed);
    ASSERT_TRUE(selection);
    // The counting seed starts at 77: 100 hits in A, the 101st (10077) beyond the total.
    EXPECT_EQ(selection->random_start.to_string(), "77");
    // Hit 100 is 77 + 99 * 100 = 9977, still within A. The next would be 10077, past the total of
    // 10050, so B's narrow band from 10000 to 10050 gets no hit at all. The 100 hits stay listed
    // separately, while A appears once among the selected ids.
    EXPECT_EQ(selection->hits.size(), 100u);
    EXPECT_EQ(selection->selected_unit_ids, (Ids{"A"}));
}

// The interval of 758620.689... does not end, so it is already rounded. Computing each hit as the
// start plus a multiple of the interval rounds a product once, where adding the interval again and
// again could round at many steps and drift in the last digits.
TEST(SelectMus, CreditExampleMultipliesRatherThanAddsIntervals) {
    const auto plan = plan_mus(input("1320000", "190793640.82",
                                     {{Assertion::existence_and_occurrence, RiskGrade::medium, AssuranceLevel::none},
                                      {Assertion::valuation_and_allocation, RiskGrade::medium, AssuranceLevel::none}}));
    ASSERT_TRUE(plan);
    EXPECT_EQ(plan->sampling_interval.multiply(Decimal::from_uint64(251))->to_string(),
              "190413793.10344827586206896552");
    // The two amounts add up to 190793640.82, exactly the amount the plan was built on; otherwise
    // the selection would be refused as a mismatch.
    const auto population = units({{"A", "90793640.82"}, {"B", "100000000"}});

    // A start of 231337 places all 252 hits.
    const auto low = select_mus(*plan, population, kOnes);
    ASSERT_TRUE(low) << low.error().message();
    EXPECT_EQ(low->random_start.to_string(), "231337");
    // The last hit lies 251 intervals after the start, because the first hit adds none: 231337 +
    // 190413793.10... = 190645130.10..., which is below the total.
    ASSERT_EQ(low->hits.size(), 252u);
    EXPECT_EQ(low->hits.back().interval_number, 252u);
    EXPECT_EQ(low->hits.back().monetary_unit.to_string(), "190645130.10344827586206896552");
    EXPECT_EQ(low->hits.back().unit_id, "B");

    // A start of 704197 overshoots with the last one.
    const auto high = select_mus(*plan, population, kSeed);
    ASSERT_TRUE(high);
    EXPECT_EQ(high->random_start.to_string(), "704197");
    // Here the last hit would be 704197 + 190413793.10..., about 191117990.10 and so above the
    // total. It is dropped, leaving one hit fewer than the plan's size of 252.
    EXPECT_EQ(high->hits.size(), 251u);
    EXPECT_EQ(high->selected_unit_ids, (Ids{"A", "B"}));
    EXPECT_EQ(high->population_amount.to_string(), "190793640.82");
}

struct SelectRefusalCase {
    const char* name;
    MusPlan plan;
    std::vector<MusUnit> units;
    std::string seed;
    MusError error;
};

void PrintTo(const SelectRefusalCase& c, std::ostream* os) { *os << c.name; }

class SelectRefusal : public ::testing::TestWithParam<SelectRefusalCase> {};

// The full error is compared, so a case also fixes which unit id is named and, for a mismatch,
// which amount comes first.
TEST_P(SelectRefusal, FirstFailingCheckInOrder) {
    const auto& c = GetParam();
    const auto selection = select_mus(c.plan, c.units, c.seed);
    ASSERT_FALSE(selection);
    EXPECT_EQ(selection.error(), c.error) << selection.error().message();
}

// Most cases pass "x" as the seed, which is invalid itself, so getting another error shows that
// the seed is examined last. Units are checked in list order, each for its amount before its id,
// and the first fault wins: a repeated C is reported ahead of a later zero amount. The running
// total can fail along the way, so going past the largest decimal at B is reported before C's
// zero. The comparison with the plan comes next, ahead of the interval check.
INSTANTIATE_TEST_SUITE_P(
    Checks, SelectRefusal,
    ::testing::Values(SelectRefusalCase{"no_units", walk_plan("600", "200", 3), {}, "x", {K::population_empty, {}, {}}},
                      SelectRefusalCase{"zero_amount",
                                        walk_plan("300", "200", 3),
                                        units({{"A", "300"}, {"B", "0"}}),
                                        "x",
                                        {K::non_positive_unit_amount, "B", {}}},
                      SelectRefusalCase{"repeated_id",
                                        walk_plan("300", "200", 3),
                                        units({{"A", "150"}, {"A", "150"}}),
                                        "x",
                                        {K::duplicate_unit_id, "A", {}}},
                      SelectRefusalCase{"amount_before_repeat",
                                        walk_plan("300", "200", 3),
                                        units({{"A", "150"}, {"A", "-150"}}),
                                        "x",
                                        {K::non_positive_unit_amount, "A", {}}},
                      SelectRefusalCase{"repeat_before_a_later_amount",
                                        walk_plan("300", "200", 3),
                                        units({{"B", "1"}, {"C", "1"}, {"D", "1"}, {"C", "1"}, {"E", "0"}}),
                                        "x",
                                        {K::duplicate_unit_id, "C", {}}},
                      SelectRefusalCase{"repeat_far_apart_out_of_order",
                                        walk_plan("300", "200", 3),
                                        units({{"B", "1"}, {"A", "1"}, {"C", "1"}, {"B", "1"}}),
                                        "x",
                                        {K::duplicate_unit_id, "B", {}}},
                      SelectRefusalCase{"mismatch",
                                        walk_plan("999", "100", 10),
                                        units({{"A", "100"}, {"B", "200"}}),
                                        "x",
                                        {K::population_mismatch, "300", "999"}},
                      SelectRefusalCase{"mismatch_in_own_texts",
                                        walk_plan("999.0", "100", 10),
                                        units({{"A", "100.00"}, {"B", "200"}}),
                                        "x",
                                        {K::population_mismatch, "300.00", "999.0"}},
                      SelectRefusalCase{"mismatch_before_a_zero_interval",
                                        walk_plan("999", "0", 10),
                                        units({{"A", "100"}}),
                                        "x",
                                        {K::population_mismatch, "100", "999"}},
                      SelectRefusalCase{"zero_interval",
                                        walk_plan("100", "0", 10),
                                        units({{"A", "100"}}),
                                        "x",
                                        {K::sample_size_unrepresentable, {}, {}}},
                      SelectRefusalCase{"negative_interval",
                                        walk_plan("100", "-5", 10),
                                        units({{"A", "100"}}),
                                        "x",
                                        {K::sample_size_unrepresentable, {}, {}}},
                      SelectRefusalCase{"size_above_the_cap",
                                        walk_plan("100", "1", MUS_MAX_SAMPLE_SIZE + 1),
                                        units({{"A", "100"}}),
                                        "x",
                                        {K::sample_size_unrepresentable, {}, {}}},
                      SelectRefusalCase{"total_beyond_the_decimal",
                                        walk_plan("1", "1", 1),
                                        units({{"A", "79228162514264337593543950335"}, {"B", "1"}, {"C", "0"}}),
                                        "x",
                                        {K::sample_size_unrepresentable, {}, {}}},
                      SelectRefusalCase{"bad_seed_last",
                                        walk_plan("100", "2", 50),
                                        units({{"A", "100"}}),
                                        std::string(64, 'G'),
                                        {K::seed, "Seed must be 64 lowercase hexadecimal characters.", {}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SelectMus, AcceptsTheTotalByValue) {
    const auto population = units({{"A", "100"}, {"B", "500"}});
    // The plan's amount and the units' sum are compared as numbers, so 600.00 matches 600. The
    // selection reports the sum in the units' own scale, not the text of the plan.
    const auto selection = select_mus(walk_plan("600.00", "200", 3), population, kSeed);
    ASSERT_TRUE(selection);
    EXPECT_EQ(selection->population_amount.to_string(), "600");
}

TEST(SelectMus, TheCapItselfIsWalked) {
    const auto population = units({{"A", "1000000"}});
    // An interval of 1 fixes the start at 1, so the last hit is 1 + 999999 = 1000000, equal to the
    // total and therefore still counted. This covers the cap and the closed upper end at full
    // size; one item more is refused before walking.
    const auto selection = select_mus(walk_plan("1000000", "1", MUS_MAX_SAMPLE_SIZE), population, kBadSeed);
    ASSERT_TRUE(selection);
    EXPECT_EQ(selection->hits.size(), MUS_MAX_SAMPLE_SIZE);
    EXPECT_EQ(selection->hits.back().monetary_unit.to_string(), "1000000");
}

}  // namespace
}  // namespace quarrow::selection
