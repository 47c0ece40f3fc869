// The evidence of a preview: reason order, percentages, the coverage tie-out that fails closed,
// the issues in their fixed order, and the two fingerprints against texts written here by hand.

#include "selection/selection_evidence.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/hashing.h"
#include "support/case_names.h"
#include "support/risk_inputs.h"
#include "support/selection_samples.h"

namespace quarrow::selection {
namespace {

namespace rk = testing::risk;
using records::SelectionCategory;
using records::SelectionReason;

// Just the rule id varies, which is the part reason_key shows for a rule, as in "0:R2".
records::RuleMatch match(std::string rule_id) {
    records::RuleMatch m;
    m.rule_id = std::move(rule_id);
    m.rule_version = "1";
    m.rule_name = "Rule";
    m.category = records::RiskMatchCategory::flag_only;
    m.reason = "matched";
    return m;
}

// The interval is the part of a hit that its key shows, and the other values are filler.
records::SelectionReason hit(std::uint64_t interval) {
    return SelectionReason::MonetaryUnitHit{interval, "1", "2", "1", false};
}

// Flattens each key to "tag:text", so a whole order can be compared as a list of strings. Reasons
// with equal keys look the same here and need a separate check.
std::vector<std::string> keys(const std::vector<SelectionReason>& reasons) {
    std::vector<std::string> out;
    for (const auto& r : reasons) {
        const auto [tag, text] = reason_key(r);
        out.push_back(std::to_string(tag) + ":" + text);
    }
    return out;
}

// The tag decides first, then the text. Rule ids compare as bytes, so R10 precedes R2; intervals
// are padded with zeros in the key, so 2 precedes 10 even in a text comparison.
TEST(SortReasons, RuleIdsByBytesIntervalsByNumberEqualKeysStable) {
    std::vector<SelectionReason> reasons{hit(10),
                                         SelectionReason::ManualAddition{"bob", "why", "2025-01-01T00:00:00Z"},
                                         SelectionReason::RiskRule{match("R2")},
                                         hit(2),
                                         SelectionReason::RandomDraw{"v", "s", 1},
                                         SelectionReason::RiskScoreThreshold{5, 5},
                                         SelectionReason::RiskRule{match("R10")},
                                         SelectionReason::ManualAddition{"ann", "first", "2025-01-01T00:00:00Z"},
                                         SelectionReason::ManualAddition{"ann", "second", "2025-01-01T00:00:00Z"}};
    sort_reasons(reasons);
    EXPECT_EQ(keys(reasons), (std::vector<std::string>{"0:R10", "0:R2", "1:", "2:s", "3:ann", "3:ann", "3:bob",
                                                       "4:00000000000000000002", "4:00000000000000000010"}));
    // Both additions by "ann" share the key "3:ann", so the key list cannot tell them apart. Index
    // 4 holds the first of the two, and finding "first" there shows that equal keys kept their
    // input order.
    EXPECT_EQ(std::get<SelectionReason::ManualAddition>(reasons[4]).reason, "first");
}

// R1 is skipped because it is already present. R3 occurs twice in the matches and is added once,
// so the check must also see reasons added during the same call. The new reason lands after the
// interval hit, although its tag is lower: appending does not sort, and a caller who needs the
// order must run sort_reasons afterwards.
TEST(AppendRuleReasons, AddsOnlyRulesNotYetPresent) {
    std::vector<SelectionReason> reasons{SelectionReason::RiskRule{match("R1")}, hit(1)};
    const std::vector<records::RuleMatch> matches{match("R1"), match("R3"), match("R3")};
    append_rule_reasons(reasons, matches);
    EXPECT_EQ(keys(reasons), (std::vector<std::string>{"0:R1", "4:00000000000000000001", "0:R3"}));
}

TEST(PrimaryCategory, FirstOfTheFourAndManualOnlyAlone) {
    // Folds the categories into one mask, which has no order, so the sequence they are listed in
    // cannot affect the result.
    const auto bits = [](std::initializer_list<SelectionCategory> cs) {
        CategoryBits b = 0;
        for (auto c : cs) b |= category_bit(c);
        return b;
    };
    // A manual addition gives way to the other category in both mixed cases and becomes primary
    // when it stands alone.
    EXPECT_EQ(primary_category(bits({SelectionCategory::manual_addition, SelectionCategory::individually_significant})),
              SelectionCategory::individually_significant);
    EXPECT_EQ(primary_category(bits({SelectionCategory::manual_addition, SelectionCategory::representative})),
              SelectionCategory::representative);
    EXPECT_EQ(primary_category(bits({SelectionCategory::manual_addition})), SelectionCategory::manual_addition);
}

struct PercentCase {
    std::string numerator;
    std::string denominator;
    // Holds nullopt where the denominator is zero; a percentage of nothing is null, not "0" and
    // not an error.
    std::optional<std::string> expected;
};

class DecimalPercentage : public ::testing::TestWithParam<PercentCase> {};

TEST_P(DecimalPercentage, RoundsTheQuotientHalfToEven) {
    // value() throws if the call returned an error, so a refused text cannot pass for a null
    // percentage.
    EXPECT_EQ(decimal_percentage(GetParam().numerator, GetParam().denominator).value(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, DecimalPercentage,
                         ::testing::Values(PercentCase{"1.00005", "100", "1"}, PercentCase{"1.00015", "100", "1.0002"},
                                           PercentCase{"2", "3", "66.6667"}, PercentCase{"1", "8", "12.5"},
                                           PercentCase{"5.00", "5", "100"}, PercentCase{"0", "7", "0"},
                                           PercentCase{"3", "0.00", std::nullopt},
                                           // The quotient is the decimal type's, rounded at 28 digits first.
                                           PercentCase{"1", "3", "33.3333"}),
                         [](const auto& info) {
                             return testing::case_name(info.index,
                                                       info.param.numerator + " of " + info.param.denominator);
                         });

// The largest count times 100 does not fit in 64 bits, so the calculation must not multiply in
// that type: 18446744073709551615 of 1 has to give 1844674407370955161500.
TEST(Percentage, CountsWithoutOverflowAndNullOverZero) {
    EXPECT_EQ(percentage(1, 8), "12.5");
    EXPECT_EQ(percentage(8, 8), "100");
    EXPECT_EQ(percentage(1, 3), "33.3333");
    EXPECT_EQ(percentage(2, 3), "66.6667");
    EXPECT_EQ(percentage(0, 0), std::nullopt);
    EXPECT_EQ(percentage(UINT64_MAX, 1), "1844674407370955161500");
    EXPECT_EQ(percentage(UINT64_MAX, UINT64_MAX), "100");
}

// The error's detail is the text that could not be read, here the numerator.
TEST(DecimalPercentageErrors, UnreadableTextIsInvalidDecimal) {
    EXPECT_EQ(decimal_percentage("x", "1").error(), (SamplingError{SamplingError::Kind::invalid_decimal, "x", {}}));
}

// The line amount stays "1" whatever the exposure is. The totals expected below follow the
// exposure, so a sum taken from the lines would fail.
records::PopulationUnit unit(std::string id, std::string exposure) {
    return rk::unit(std::move(id), {rk::Line().amount("1")}, exposure, exposure);
}

// The primary category is the lowest enum value, because std::set iterates in ascending order. It
// must be read before the set is moved away, and the set must not be empty, since begin() is
// dereferenced.
records::SelectedUnit chosen(std::string id, std::string exposure, std::set<SelectionCategory> categories) {
    records::SelectedUnit u;
    u.unit_id = std::move(id);
    u.absolute_exposure = std::move(exposure);
    u.primary_category = *categories.begin();
    u.categories = std::move(categories);
    return u;
}

// Unit A has two categories and counts in both of their lines, but once in carved_out and once in
// unique_selected; that gives the overlap count of 1.
TEST(Coverage, KeyAndManualUnitCountsOnceInCarvedOut) {
    const auto population = rk::population({unit("A", "100"), unit("B", "50.5"), unit("C", "25"), unit("D", "0")});
    const std::vector<records::SelectedUnit> selected{
        chosen("A", "100", {SelectionCategory::individually_significant, SelectionCategory::manual_addition}),
        chosen("C", "25", {SelectionCategory::representative})};
    // Holds the exposures of B, C and D. C belongs here although it was selected, because the
    // residual is taken before representative selection. So the tie-out is 1 + 3 = 4 units and 100
    // + 75.5 = 175.5.
    const std::vector<std::string_view> residual{"50.5", "25", "0"};
    const auto c = coverage(population, selected, residual).value();
    EXPECT_EQ(c.eligible_population, (records::CategoryCoverage{4, "175.5"}));
    EXPECT_EQ(c.carved_out, (records::CategoryCoverage{1, "100"}));
    EXPECT_EQ(c.individually_significant, (records::CategoryCoverage{1, "100"}));
    EXPECT_EQ(c.manual_additions, (records::CategoryCoverage{1, "100"}));
    EXPECT_EQ(c.risk_targeted, (records::CategoryCoverage{0, "0"}));
    EXPECT_EQ(c.representative_selected, (records::CategoryCoverage{1, "25"}));
    EXPECT_EQ(c.unique_selected, (records::CategoryCoverage{2, "125"}));
    EXPECT_EQ(c.residual_before_representative_selection, (records::CategoryCoverage{3, "75.5"}));
    EXPECT_EQ(c.overlap_unit_count, 1u);
    // Two of four units are selected, which gives 50 percent.
    EXPECT_EQ(c.count_coverage_percent, "50");
    EXPECT_EQ(c.value_coverage_percent, "71.2251");  // 12500 / 175.5 = 71.22507…
    EXPECT_TRUE(c.carve_out_tie_out.reconciles);
}

// With no units, both percentages are null, while the tie-out still holds as 0 + 0 = 0. With two
// units of zero value, the count percentage exists (1 of 2) and the value percentage is null,
// since its denominator sums to zero.
TEST(Coverage, EmptyPopulationAndZeroValues) {
    const auto empty = coverage(rk::population({}), {}, {}).value();
    EXPECT_EQ(empty.eligible_population, (records::CategoryCoverage{0, "0"}));
    EXPECT_EQ(empty.count_coverage_percent, std::nullopt);
    EXPECT_EQ(empty.value_coverage_percent, std::nullopt);
    EXPECT_TRUE(empty.carve_out_tie_out.reconciles);

    const auto zeros = rk::population({unit("A", "0"), unit("B", "0.00")});
    const std::vector<records::SelectedUnit> selected{chosen("A", "0", {SelectionCategory::representative})};
    const std::vector<std::string_view> residual{"0", "0.00"};
    const auto c = coverage(zeros, selected, residual).value();
    EXPECT_EQ(c.count_coverage_percent, "50");
    EXPECT_EQ(c.value_coverage_percent, std::nullopt);
}

// A mismatch must come back as an error instead of as a coverage whose reconciles flag is false,
// so a caller gets no figures from a population that does not add up.
TEST(Coverage, TieOutFailsClosedCountsFirstThenValues) {
    const auto population = rk::population({unit("A", "10"), unit("B", "20"), unit("C", "30")});
    const std::vector<records::SelectedUnit> selected{chosen("A", "10", {SelectionCategory::risk_targeted})};
    // B counted twice and C lost: the counts agree, the values do not.
    const std::vector<std::string_view> twice{"20", "20"};
    // The counts give 1 + 2 = 3, as required, but the values give 10 + 40 = 50 against 60.
    EXPECT_EQ(coverage(population, selected, twice).error(),
              (SamplingError{SamplingError::Kind::invalid_population,
                             "Carve-out tie-out failed: 1 carved-out units (10) plus 2 residual units (40) do not "
                             "equal the 3 eligible units (60).",
                             {}}));
    // Equal value but a unit missing: the counts decide.
    const std::vector<std::string_view> merged{"50"};
    // Here the values give 10 + 50 = 60, as required, but the counts give 1 + 1 = 2 against 3. A
    // check on values alone would let this pass.
    EXPECT_EQ(coverage(population, selected, merged).error().detail,
              "Carve-out tie-out failed: 1 carved-out units (10) plus 1 residual units (50) do not equal the 3 "
              "eligible units (60).");
}

// With nothing selected and no residual, the tie-out could not hold for two units either. The
// expected error is the unreadable text, so exposures must be read before the totals are compared.
TEST(Coverage, UnreadableExposureIsInvalidDecimal) {
    const auto population = rk::population({unit("A", "1"), unit("B", "1,5")});
    EXPECT_EQ(coverage(population, {}, {}).error(), (SamplingError{SamplingError::Kind::invalid_decimal, "1,5", {}}));
}

// Counts and id lists are set separately, as nothing here derives one from the other.
records::RiskRuleSummary summary(std::string id, std::uint64_t partial, std::vector<std::string> partial_ids,
                                 std::uint64_t unevaluable, std::vector<std::string> unevaluable_ids) {
    records::RiskRuleSummary s;
    s.rule.control.rule_id = std::move(id);
    s.evaluation_coverage.partially_evaluated_unit_count = partial;
    s.evaluation_coverage.partially_evaluated_unit_ids = std::move(partial_ids);
    s.evaluation_coverage.unevaluable_unit_count = unevaluable;
    s.evaluation_coverage.unevaluable_unit_ids = std::move(unevaluable_ids);
    return s;
}

// Each input below triggers one issue, and the comparison of the whole list fixes both the texts
// and their order.
TEST(SelectionIssues, FixedOrderAndTexts) {
    records::PopulationResult population;
    population.bridge.structural_exclusions.row_count = 3;
    population.bridge.user_exclusions.row_count = 2;
    population.bridge.blocked_rows_not_admitted.row_count = 1;
    population.balance_check = records::BalanceCheckUnbalanced{"10", "9", "1"};
    population.control_total = records::ControlTotalDifferenceUnresolved{};
    records::RiskEvaluation evaluation;
    // Rule "ok" has no gaps and must be absent from the message, while the others keep their given
    // order and " a " keeps its spaces. The unit ids of the rules are merged, sorted and freed of
    // repeats: U2, U1, U3, U1 becomes U1, U2, U3.
    evaluation.rule_summaries = {summary("Z9", 1, {"U2"}, 1, {"U1"}), summary("ok", 0, {}, 0, {}),
                                 summary(" a ", 0, {}, 2, {"U3", "U1"})};
    records::StratumOutcome short_one;
    short_one.name = "Small";
    short_one.requested_count = 5;
    short_one.selected_count = 3;
    short_one.shortfall = 2;
    short_one.selected_unit_ids = {"U9", "U4", "U7"};
    // Same numbers as short_one apart from the shortfall. It must produce no issue, so the
    // shortfall field decides and not a comparison of requested with selected.
    records::StratumOutcome full = short_one;
    full.shortfall = 0;
    const std::vector<records::StratumOutcome> strata{full, short_one};
    // The ids are out of order on purpose: unassigned units stay in the order given, unlike the
    // merged ids of the risk rules.
    const records::SelectionExclusions exclusions = selection_exclusions(population, {"U8", "U5"});
    const auto issues = selection_issues(population, evaluation, strata, exclusions);

    using Code = records::SelectionIssueCode;
    const std::vector<records::SelectionIssue> expected{
        {Code::structural_exclusions_present,
         "3 structurally excluded source rows remain visible in the population bridge.",
         {}},
        {Code::user_exclusions_present, "2 user-excluded source rows remain visible in the population bridge.", {}},
        {Code::blocked_rows_not_admitted, "1 blocked source rows were not admitted to sampling units.", {}},
        {Code::full_gl_unbalanced, "Requested full-GL debit/credit balance check is unresolved.", {}},
        {Code::control_total_difference_unresolved,
         "Control-total difference is unresolved and requires resolution or a documented firm-policy override before "
         "finalisation.",
         {}},
        {Code::risk_rule_evaluation_incomplete,
         "Some active risk rules could not fully evaluate all eligible units because required row values were blank "
         "or unavailable. Missing values were not treated as risk matches. Per-rule coverage: Z9: 1 partially "
         "evaluated, 1 unevaluable;  a : 0 partially evaluated, 2 unevaluable.",
         {"U1", "U2", "U3"}},
        {Code::stratum_shortfall,
         "Stratum 'Small' requested 5 but only 3 were available; shortfall 2.",
         {"U9", "U4", "U7"}},
        {Code::unassigned_residual_units,
         "2 residual units matched no explicit stratum and were not representative candidates.",
         {"U8", "U5"}},
    };
    EXPECT_EQ(issues, expected);
    EXPECT_EQ(exclusions, (records::SelectionExclusions{3, 2, 1, {"U8", "U5"}}));
}

// Default records must be silent, which means that an unset balance check or control total does
// not count as a problem.
TEST(SelectionIssues, NoneForACleanPopulation) {
    EXPECT_TRUE(selection_issues(records::PopulationResult{}, records::RiskEvaluation{}, {}, {}).empty());
}

// write_json_compact appends to its argument, so the text has to start empty.
std::string compact_plan(const records::SamplingPlan& plan) {
    std::string out;
    plan.write_json_compact(out);
    return out;
}

// Builds a plan with its lists out of order, writes the sorted form by hand and expects the hash
// of that text. The order in which a user enters strata or additions must therefore not change the
// fingerprint, while the seed, a stratum's size or the method's size must.
TEST(SamplingPlanFingerprint, HashesTheSortedPlanUnderItsVersion) {
    using records::SamplingMethod;
    using records::SamplingPlan;
    SamplingPlan plan = records::test::stratified_plan();
    plan.manual_additions = {{"U2", "ann", "r", "2025-01-01T00:00:00Z"}, {"U1", "bob", "r", "2025-01-01T00:00:00Z"}};
    // A reference into plan, so the swap below reorders the plan itself. The size is asserted
    // first because the swap touches the first two elements.
    auto& strata = std::get<SamplingMethod::Stratified>(plan.method).strata;
    ASSERT_GE(strata.size(), 2u);
    std::swap(strata[0], strata[1]);

    SamplingPlan sorted = plan;
    // Puts U1 before U2. The names run the other way, bob before ann, so sorting the additions by
    // person would give another hash.
    std::swap(sorted.manual_additions[0], sorted.manual_additions[1]);
    // "high", "b-named", "a-low" as listed, swapped above; in byte order "a-low", "b-named", "high".
    const auto listed = std::get<SamplingMethod::Stratified>(records::test::stratified_plan().method).strata;
    // The strata were copied into listed by value; a reference would dangle, because the plan they
    // come from is a temporary.
    std::get<SamplingMethod::Stratified>(sorted.method).strata = {listed[2], listed[1], listed[0]};
    const std::string text =
        R"({"algorithm_version":"sha256-counter-fisher-yates-v1","plan":)" + compact_plan(sorted) + "}";
    // The plan's own JSON names the algorithm with underscores, while the version in front of it
    // uses hyphens. Both are part of the hashed text, so changing either spelling changes the
    // fingerprint.
    EXPECT_NE(text.find(R"("algorithm":"sha256_counter_fisher_yates_v1")"), std::string::npos);
    EXPECT_EQ(sampling_plan_fingerprint(plan), platform::sha256_hex(text));
    // The fingerprint sorts what it hashes, so a plan already in order gives the same result.
    EXPECT_EQ(sampling_plan_fingerprint(plan), sampling_plan_fingerprint(sorted));

    SamplingPlan other_seed = plan;
    other_seed.seed = std::string(64, 'e');
    EXPECT_NE(sampling_plan_fingerprint(other_seed), sampling_plan_fingerprint(plan));
    SamplingPlan other_stratum = plan;
    std::get<SamplingMethod::Stratified>(other_stratum.method).strata[0].requested_size += 1;
    EXPECT_NE(sampling_plan_fingerprint(other_stratum), sampling_plan_fingerprint(plan));
    EXPECT_NE(sampling_plan_fingerprint(records::test::plan_with(SamplingMethod::Random{1})),
              sampling_plan_fingerprint(records::test::plan_with(SamplingMethod::Random{2})));
}

// The hashed text is a JSON array of the version and the array of units, joined by commas without
// spaces. It is assembled here by hand, so a change in the layout fails the test even if the
// function agrees with itself.
TEST(SelectionFingerprint, HashesTheVersionAndTheUnitsOnly) {
    const std::vector<records::SelectedUnit> units = records::test::selected_units();
    std::string text = R"(["audit-selection-v2",[)";
    for (std::size_t i = 0; i < units.size(); ++i) {
        if (i != 0) text += ',';
        units[i].write_json_compact(text);
    }
    text += "]]";
    EXPECT_EQ(selection_fingerprint(units), platform::sha256_hex(text));
    // Passing 0 as the second argument must give the same hash as leaving it out.
    EXPECT_EQ(selection_fingerprint(units, 0), platform::sha256_hex(text));

    std::vector<records::SelectedUnit> changed = units;
    changed[0].absolute_exposure += "1";
    EXPECT_NE(selection_fingerprint(changed), selection_fingerprint(units));
    changed = units;
    // A source row lies inside a unit, and adding one must change the hash: the fingerprint covers
    // the rows beneath each unit as well as its own fields.
    changed[0].underlying_source_rows.push_back(records::test::source_row(99));
    EXPECT_NE(selection_fingerprint(changed), selection_fingerprint(units));
}

}  // namespace
}  // namespace quarrow::selection
