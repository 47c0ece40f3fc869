// The evaluation as a whole: rule order, inactive rules, summaries, scores and match order, the
// assessment look-up, and where an unreadable value ends the evaluation.

#include "selection/risk_evaluation.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "records/record_forms_machinery.h"
#include "selection/risk_coverage.h"
#include "selection/risk_evaluation_detail.h"
#include "support/risk_inputs.h"

namespace quarrow::selection {
namespace {

namespace rk = testing::risk;
using records::DateField;
using R = records::RiskRuleDefinition;

// Builds small populations in memory, judges them with evaluate_risk and compares what comes back:
// one summary per configured rule and one assessment per unit. The line built here is dated on a
// Saturday, so a Weekend rule with its default field matches each unit that holds it, and a test
// can then vary ids, amounts or rule settings alone. Two larger builders, mixed_population and
// every_kind, feed the tests that take the one-thread result as the reference for other thread
// counts. The last test calls rule_coverage directly, without an evaluation.
rk::Line weekend_line() { return rk::Line().date("2024-06-29"); }

// Keeps the order of rule_summaries, so comparing the returned list checks the order of the rules
// as well as their presence.
std::vector<std::string> summary_ids(const records::RiskEvaluation& e) {
    std::vector<std::string> ids;
    for (const auto& s : e.rule_summaries) ids.push_back(s.rule.control.rule_id);
    return ids;
}

// Ids compare byte by byte, neither as numbers nor without case: "R10" comes before "R2" because
// '1' is below '2', and "r1" comes last because 'r' (0x72) is above 'R' (0x52).
TEST(EvaluateRisk, RulesInIdByteOrderAndTheConstants) {
    const auto population = rk::population({rk::unit("U1", {weekend_line()})});
    const auto result = evaluate_risk(
        population,
        rk::config({rk::rule("r1", R::Weekend{}), rk::rule("R2", R::Weekend{}), rk::rule("R10", R::Weekend{})}));
    // ASSERT rather than EXPECT, because the lines below dereference the result, which is
    // undefined when it holds an error.
    ASSERT_TRUE(result);
    EXPECT_EQ(summary_ids(*result), (std::vector<std::string>{"R10", "R2", "r1"}));
    EXPECT_EQ(result->engine_version, "audit-risk-engine-v3");
    EXPECT_EQ(result->population_fingerprint, population.population_fingerprint);
    EXPECT_EQ(result->disclaimer.size(), 289u);
    // The same three rules listed in another order must give the same fingerprint, so it cannot
    // depend on the order in which a config lists them.
    EXPECT_EQ(result->risk_config_fingerprint,
              *risk_config_fingerprint(rk::config(
                  {rk::rule("R10", R::Weekend{}), rk::rule("r1", R::Weekend{}), rk::rule("R2", R::Weekend{})})));
}

// The unit falls on a weekend and has an exposure of 5, so the rule would match if it were active;
// the zeros below come from the inactive flag alone. The rule still keeps a summary and the unit
// an assessment.
TEST(EvaluateRisk, InactiveRuleHasAnEmptySummaryAndNoMatches) {
    const auto result = evaluate_risk(rk::population({rk::unit("U1", {weekend_line()}, "5", "5")}),
                                      rk::config({rk::rule("W", R::Weekend{}, false)}));
    ASSERT_TRUE(result);
    const records::RiskRuleSummary& s = result->rule_summaries.at(0);
    EXPECT_EQ(s.match_count, 0u);
    EXPECT_EQ(s.matched_absolute_value, "0");
    EXPECT_TRUE(s.example_unit_ids.empty());
    // Coverage stays at its default value, in which nothing is missing, so an inactive rule
    // reports no missing values.
    EXPECT_EQ(s.evaluation_coverage, records::RiskRuleEvaluationCoverage{});
    EXPECT_FALSE(has_missing_required_values(s.evaluation_coverage));
    EXPECT_EQ(result->unit_assessments.at(0).total_score, 0u);
    EXPECT_TRUE(result->unit_assessments.at(0).matches.empty());
}

// An active rule keeps its summary even with no unit to judge; at(0) would throw if the summary
// were left out.
TEST(EvaluateRisk, EmptyPopulation) {
    const auto result = evaluate_risk(rk::population({}), rk::config({rk::rule("W", R::Weekend{})}));
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->unit_assessments.empty());
    EXPECT_EQ(result->rule_summaries.at(0).evaluation_coverage.eligible_unit_count, 0u);
}

// The two rules produce hits in different orders. Weekend hits follow the order of the units in
// the population, G down to A, while reversal pairs come by unit id, A up to G. Each rule has
// seven hits, so the five examples show which end the list is cut from.
TEST(EvaluateRisk, ExamplesAreTheFirstFiveInProductionOrder) {
    std::vector<records::PopulationUnit> units;
    for (const char* id : {"G", "F", "E", "D", "C", "B", "A"}) {
        units.push_back(rk::unit(id, {weekend_line()}, "10", "10"));
    }
    units[0].metrics.net_amount = "-20";  // G pairs with the other six
    units[0].metrics.absolute_exposure = "20";
    // Only the net changes here; the exposure stays at 10. The matched value is therefore 20 + 6 *
    // 10 = 80, where summing the absolute nets would give 7 * 20 = 140.
    for (std::size_t i = 1; i < units.size(); ++i) units[i].metrics.net_amount = "20";
    const auto result = evaluate_risk(
        rk::population(units), rk::config({rk::rule("A-weekend", R::Weekend{}),
                                           rk::rule("B-pairs", R::ReversalPair{DateField::transaction, "2024-06-01",
                                                                               "2024-06-30", false, false})}));
    ASSERT_TRUE(result);
    const auto& weekend = result->rule_summaries.at(0);
    EXPECT_EQ(weekend.match_count, 7u);
    EXPECT_EQ(weekend.example_unit_ids, (std::vector<std::string>{"G", "F", "E", "D", "C"}));
    EXPECT_EQ(weekend.matched_absolute_value, "80");
    const auto& pairs = result->rule_summaries.at(1);
    EXPECT_EQ(pairs.match_count, 7u);
    EXPECT_EQ(pairs.example_unit_ids, (std::vector<std::string>{"A", "B", "C", "D", "E"}));
}

// U1 and U2 match: 100.50 + 200 is reported as "300.5", without the trailing zero. U3 is dated on
// a Monday, so its 7 stays out of the sum.
TEST(EvaluateRisk, MatchedValueIsTheExactSumOfExposures) {
    const auto result = evaluate_risk(rk::population({rk::unit("U1", {weekend_line()}, "100.50", "100.50"),
                                                      rk::unit("U2", {weekend_line()}, "200", "200"),
                                                      rk::unit("U3", {rk::Line().date("2024-07-01")}, "7", "7")}),
                                      rk::config({rk::rule("W", R::Weekend{})}));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->rule_summaries.at(0).matched_absolute_value, "300.5");
}

TEST(EvaluateRisk, ExposureOfEveryHitIsRead) {
    // duplicate_rows never reads the exposure, yet its hit's exposure is summed.
    const auto population =
        rk::population({rk::unit("U1", {rk::Line().issue(records::ImportIssueCode::duplicate_row)}, "5", "5.0.0")});
    const auto result = evaluate_risk(population, rk::config({rk::rule("D", R::DuplicateRows{})}));
    ASSERT_FALSE(result);
    // The error carries the offending text as its detail, and a single unreadable exposure fails
    // the whole evaluation instead of dropping the unit.
    EXPECT_EQ(result.error(), (RiskError{RiskError::Kind::non_canonical_decimal, "5.0.0", {}}));
    // Without a hit nothing reads it.
    EXPECT_TRUE(evaluate_risk(rk::population({rk::unit("U1", {rk::Line()}, "5", "5.0.0")}),
                              rk::config({rk::rule("D", R::DuplicateRows{})})));
}

TEST(EvaluateRisk, ScoresAndMatchOrder) {
    using records::SelectionBehavior;
    // The last two numbers of each rule are its score and its priority. The scores add up to 7 + 3
    // + 1 + 0 + 5 + 2 = 18.
    const auto result = evaluate_risk(
        rk::population({rk::unit("U1", {weekend_line()}, "1", "1")}),
        rk::config({rk::rule("r1", R::Weekend{}, true, SelectionBehavior::flag_only, 7, 2),
                    rk::rule("R9", R::Weekend{}, true, SelectionBehavior::risk_targeted, 3, 2),
                    rk::rule("R10", R::Weekend{}, true, SelectionBehavior::flag_only, 1, 2),
                    rk::rule("R1", R::Weekend{}, true, SelectionBehavior::risk_targeted, 0, 3),
                    rk::rule("Z", R::Weekend{}, true, SelectionBehavior::flag_only, 5, 1),
                    rk::rule(" S ", R::IndividuallySignificant{"1"}, true, SelectionBehavior::risk_targeted, 2, 4)}));
    ASSERT_TRUE(result);
    const records::UnitRiskAssessment& a = result->unit_assessments.at(0);
    EXPECT_EQ(a.total_score, 18u);
    std::vector<std::string> order;
    for (const auto& m : a.matches) order.push_back(m.rule_id);
    // Matches sort by priority first, then by id bytes. Z has priority 1; R10, R9 and r1 share 2
    // and fall back to their ids; R1 has 3 and is listed although it scores 0; " S " has 4 and
    // keeps its blanks. By id alone " S " would come first, since a blank sorts below letters.
    EXPECT_EQ(order, (std::vector<std::string>{"Z", "R10", "R9", "r1", "R1", " S "}));
    EXPECT_EQ(a.matches[0].category, records::RiskMatchCategory::flag_only);
    EXPECT_EQ(a.matches[2].category, records::RiskMatchCategory::risk_targeted);
    // The category follows the kind of rule here, not its behavior: " S " was configured as
    // risk_targeted like R9. Its threshold of 1 equals the unit's exposure, so reaching the
    // threshold is enough to match.
    EXPECT_EQ(a.matches[5].category, records::RiskMatchCategory::individually_significant);
    EXPECT_EQ(a.matches[5].rule_version, "1");
    EXPECT_EQ(a.matches[5].rule_name, "Rule");
}

TEST(EvaluateRisk, ScoresAddAsUnsigned64WithAnOverflowTest) {
    // Reaching 2^64 takes more than 2^32 matches of one unit; the sum's step is tested at its edge.
    std::uint64_t total = UINT64_MAX - 5;
    // Adding 5 to UINT64_MAX - 5 lands exactly on the largest value and is still accepted; one
    // more is refused.
    EXPECT_TRUE(add_score(total, 5));
    EXPECT_EQ(total, UINT64_MAX);
    EXPECT_FALSE(add_score(total, 1));
    EXPECT_EQ((RiskError{RiskError::Kind::score_overflow, "U1", {}}).message(), "Risk score overflow for unit 'U1'.");
    std::vector<records::RiskRuleConfig> rules;
    for (int i = 0; i < 3; ++i) {
        rules.push_back(rk::rule("R" + std::to_string(i), R::Weekend{}, true, records::SelectionBehavior::flag_only,
                                 0xFFFFFFFFu, 1));
    }
    const auto result = evaluate_risk(rk::population({rk::unit("U1", {weekend_line()})}), rk::config(rules));
    ASSERT_TRUE(result);
    // The sum, 12884901885, does not fit in 32 bits. The ull suffix makes the expected product 64
    // bits wide too; in 32-bit unsigned arithmetic it would wrap to 4294967293.
    EXPECT_EQ(result->unit_assessments[0].total_score, 3ull * 0xFFFFFFFFu);
}

TEST(EvaluateRisk, AssessmentsInIdOrderFoundByHalving) {
    std::vector<records::PopulationUnit> units;
    // The ids are out of order on purpose and include the two bytes C3 A9. These must sort after
    // ASCII letters, so bytes have to compare as unsigned; as signed values they would be negative
    // and come first.
    for (const char* id : {"b", "B", "a10", "a2", "\xC3\xA9", "A"}) units.push_back(rk::unit(id, {weekend_line()}));
    const auto result = evaluate_risk(rk::population(units), rk::config({rk::rule("W", R::Weekend{})}));
    ASSERT_TRUE(result);
    std::vector<std::string> ids;
    for (const auto& a : result->unit_assessments) ids.push_back(a.unit_id);
    EXPECT_EQ(ids, (std::vector<std::string>{"A", "B", "a10", "a2", "b", "\xC3\xA9"}));
    // The look-up halves a sorted list, so it relies on the id order checked just above. Looking
    // up each unit covers both ends of the list and the middle.
    for (const auto& u : units) {
        const auto* found = assessment(*result, u.unit_id);
        ASSERT_NE(found, nullptr) << u.unit_id;
        EXPECT_EQ(found->unit_id, u.unit_id);
    }
    // Both misses fall between existing entries: "a1" sorts between "B" and "a10", and "zz"
    // between "b" and the two-byte id. A search that returned the nearest neighbour would fail
    // here.
    EXPECT_EQ(assessment(*result, "a1"), nullptr);
    EXPECT_EQ(assessment(*result, "zz"), nullptr);
}

TEST(EvaluateRisk, UnreadableDateFailsAtTheFirstRuleThatReadsIt) {
    // The posting date is unreadable; the transaction-date rule sorted first is unaffected, and the
    // failure comes from the first rule in id order that reads the posting date.
    const auto population = rk::population({rk::unit(
        "U1", {rk::Line().date("2024-06-29").date("2024-13-01", DateField::posting).amount("-5")}, "-5", "5")});
    const auto only_transaction = evaluate_risk(population, rk::config({rk::rule("A", R::Weekend{})}));
    EXPECT_TRUE(only_transaction);
    // The config lists A, C, B, but evaluation goes A, B, C. A reads the readable transaction date
    // and passes, then B fails on the posting date before C has its turn.
    const auto both = evaluate_risk(
        population,
        rk::config({rk::rule("A", R::Weekend{}), rk::rule("C", R::UnusualSign{records::ExpectedSign::credit, false}),
                    rk::rule("B", R::Weekend{DateField::posting})}));
    ASSERT_FALSE(both);
    EXPECT_EQ(both.error().message(), "Risk input date '2024-13-01' is not ISO YYYY-MM-DD.");
    // Read by two rules, the failure is raised again at the first.
    const auto twice = evaluate_risk(
        population, rk::config({rk::rule("B", R::Weekend{DateField::posting}),
                                rk::rule("A", R::DateComparison{DateField::posting, records::ComparisonDirection::after,
                                                                "2020-01-01"})}));
    ASSERT_FALSE(twice);
    EXPECT_EQ(twice.error().detail, "2024-13-01");
}

// Units of every shape the rules read: dates on weekdays and weekends, amounts of both signs and
// round ones, texts repeated and rare, reversal candidates, custom cells and import issues. Enough
// lines that reading the inputs is split between workers too.
records::PopulationResult mixed_population(std::size_t count, const std::string& bad_date = {},
                                           const std::string& bad_amount = {}) {
    // The entry made of two blanks gives the BlankDescription rule text that is present but empty
    // of content.
    static const char* const words[] = {"Cash sale", "  ", "Reversal of accrual", "Fee", "suspense"};
    static const char* const approvals[] = {"Pending", "yes", " ", "PENDING "};
    std::vector<records::PopulationUnit> units;
    for (std::size_t i = 0; i < count; ++i) {
        // Every third amount is negative, and multiples of 7 stay on whole hundreds for the
        // round-amount rule: i = 14 gives "1400", while i = 15 gives "-1506".
        const std::string amount = (i % 3 == 0 ? "-" : "") + std::to_string(100 * (i % 40) + (i % 7 == 0 ? 0 : i % 9));
        rk::Line line;
        // Days need a leading zero to be valid ISO dates: i = 8 gives "2024-06-09" and i = 9 gives
        // "2024-06-10". Posting dates cycle over 28 days instead of 30, so the two dates drift
        // apart. Every 97th unit gets a counterparty name of its own, while the rest share 13
        // names.
        line.date("2024-06-" + std::string(i % 30 < 9 ? "0" : "") + std::to_string(i % 30 + 1))
            .date("2024-07-" + std::string(i % 28 < 9 ? "0" : "") + std::to_string(i % 28 + 1), DateField::posting)
            .amount(amount)
            .description(words[i % std::size(words)])
            .counterparty(i % 97 == 0 ? "Lone " + std::to_string(i) : "Party " + std::to_string(i % 13))
            .account(std::to_string(1000 + 1000 * (i % 5)))
            .document("D" + std::to_string(i % 50))
            .custom("Approval", approvals[i % std::size(approvals)]);
        if (i % 11 == 0) line.issue(records::ImportIssueCode::duplicate_row);
        if (i % 13 == 0) line.issue(records::ImportIssueCode::duplicate_document_reference);
        // The bad date and the bad amount go to different units, at one half and one third of the
        // count (positions 3000 and 2000 of 6000), so one population can carry both faults. Only
        // the line changes; the unit's net and exposure stay readable.
        if (i == count / 2 && !bad_date.empty()) line.date(bad_date, DateField::posting);
        if (i == count / 3 && !bad_amount.empty()) line.raw_amount(bad_amount, bad_amount);
        const std::string absolute = amount.front() == '-' ? amount.substr(1) : amount;
        std::vector<records::PopulationLine> lines{line};
        // The extra line has a Saturday transaction date but no posting date, so a rule on the
        // posting date can evaluate such a unit only partially.
        if (i % 4 == 0) lines.push_back(rk::Line().date("2024-06-29"));
        // Ids count down while positions count up: with 6000 units the first is U6000 and the last
        // U1. Results in id order therefore need real sorting, not just the input order.
        units.push_back(rk::unit("U" + std::to_string(count - i), std::move(lines), amount, absolute));
    }
    return rk::population(std::move(units));
}

records::RiskConfig every_kind() {
    using records::DateField;
    // Fourteen rules of fourteen kinds, listed out of id order. F is inactive but still takes a
    // place among the summaries. Tests below address summaries by position, so adding or renaming
    // a rule shifts those positions.
    return rk::config({
        rk::rule("S", R::IndividuallySignificant{"3000"}),
        rk::rule("P", R::PeriodEndWindow{DateField::transaction, "2024-06-25", "2024-06-30"}),
        rk::rule("W", R::Weekend{DateField::posting}, true, records::SelectionBehavior::flag_only, 3, 2),
        rk::rule("E", R::ExactSet{records::ExactSetField::account_code, {"2000", " 4000"}, false}),
        rk::rule("K", R::Keywords{{records::KeywordField::description, records::KeywordField::counterparty},
                                  {"cash", "party 1"},
                                  false}),
        rk::rule("D", R::DuplicateRows{}),
        rk::rule("F", R::DuplicateReferences{}, false),
        rk::rule("N", R::UnusualSign{records::ExpectedSign::debit, true}, true, records::SelectionBehavior::flag_only),
        rk::rule("B", R::BlankDescription{4}),
        rk::rule("O", R::RoundAmount{"100", "200"}, true, records::SelectionBehavior::flag_only, 7, 3),
        rk::rule("C", R::CustomColumn{"Approval", records::predicate::Equals{"pending", false}}),
        rk::rule("A", R::DateComparison{DateField::posting, records::ComparisonDirection::after, "2024-07-20"}),
        rk::rule("V", R::ReversalPair{DateField::transaction, "2024-06-01", "2024-06-30", false, false}),
        rk::rule("R", R::RareCounterparty{records::CounterpartyField::name, 1, false}),
    });
}

TEST(EvaluateRisk, EveryThreadCountGivesTheOneThreadResult) {
    const auto population = mixed_population(6000);
    const auto config = every_kind();
    const auto one = evaluate_risk(population, config, 1);
    ASSERT_TRUE(one) << one.error().message();
    EXPECT_EQ(evaluate_risk(population, config), one);
    // Sorted by id the summaries run A, B, C, D, E, F, K, N, O, P, R, S, V, W, so these positions
    // are A, B, D, N, S and V. Requiring matches there keeps the comparison of thread counts from
    // passing on empty results.
    for (const std::size_t s : {0u, 1u, 3u, 7u, 11u, 12u}) EXPECT_GT(one->rule_summaries[s].match_count, 0u) << s;
    for (const unsigned threads : {0u, 2u, 3u, 16u}) {
        const auto many = evaluate_risk(population, config, threads);
        ASSERT_TRUE(many) << threads;
        EXPECT_EQ(*many, *one) << threads;
        // The serialized text is compared as well, so the output is the same byte for byte and not
        // merely equal as a value.
        EXPECT_EQ(records::to_json_compact(*many), records::to_json_compact(*one)) << threads;
    }
    // Nothing to share out: no units, or no active rule.
    auto inactive = config;
    for (auto& rule : inactive.rules) rule.control.active = false;
    for (const auto& [p, c] : {std::pair{rk::population({}), config}, std::pair{population, inactive}}) {
        const auto alone = evaluate_risk(p, c, 1);
        ASSERT_TRUE(alone);
        EXPECT_EQ(evaluate_risk(p, c, 0), alone);
    }
}

TEST(EvaluateRisk, EveryThreadCountFailsWithTheOneThreadFailure) {
    // An unreadable posting date (read by rules A and W) and an unreadable amount (read by N and
    // O): the first rule in id order that reads either fails, whichever thread reaches it first.
    const auto config = every_kind();
    // An empty string leaves that fault out of the population. In the third case both are present,
    // and the date must win: A is the first rule to read the posting date and sorts before N, the
    // first to read the line amounts.
    for (const auto& [date, amount, message] : std::vector<std::tuple<std::string, std::string, std::string>>{
             {"2024-7-1", "", "Risk input date '2024-7-1' is not ISO YYYY-MM-DD."},
             {"", "1,5", "Risk input decimal '1,5' is not canonical."},
             {"2024-7-1", "1,5", "Risk input date '2024-7-1' is not ISO YYYY-MM-DD."},
         }) {
        const auto population = mixed_population(6000, date, amount);
        const auto one = evaluate_risk(population, config, 1);
        ASSERT_FALSE(one);
        EXPECT_EQ(one.error().message(), message);
        EXPECT_EQ(evaluate_risk(population, config), one);
        for (const unsigned threads : {0u, 2u, 5u}) EXPECT_EQ(evaluate_risk(population, config, threads), one);
    }
}

TEST(RuleCoverage, UnitWithoutLinesIsFullyEvaluated) {
    records::PopulationResult population;
    // Z has no lines, so nothing is missing and it is the one fully evaluated unit. X and Y lack
    // their only date and cannot be evaluated; W has a date on one of two lines and is partial.
    // The id lists come back sorted although the units are given from Z down to W.
    population.units = {rk::unit("Z", {}), rk::unit("Y", {rk::Line()}), rk::unit("X", {rk::Line()}),
                        rk::unit("W", {rk::Line().date("2024-01-01"), rk::Line()})};
    const auto c = rule_coverage(R::Weekend{}, population);
    EXPECT_EQ(c.eligible_unit_count, 4u);
    EXPECT_EQ(c.fully_evaluated_unit_count, 1u);
    EXPECT_EQ(c.unevaluable_unit_ids, (std::vector<std::string>{"X", "Y"}));
    EXPECT_EQ(c.partially_evaluated_unit_ids, (std::vector<std::string>{"W"}));
    EXPECT_TRUE(has_missing_required_values(c));
    // One line can be partial by itself: it has the date the rule needs but no account, which
    // matching on the same account also requires.
    const auto partial_line =
        rule_coverage(R::ReversalPair{DateField::transaction, "2024-01-01", "2024-12-31", true, false},
                      rk::population({rk::unit("U", {rk::Line().date("2024-01-01")})}));
    EXPECT_EQ(partial_line.partially_evaluated_unit_count, 1u);
    // A blank test requires no value, so a missing cell still counts as fully evaluated.
    const auto none_required = rule_coverage(R::CustomColumn{"Approval", records::predicate::IsBlank{}},
                                             rk::population({rk::unit("U", {rk::Line()})}));
    EXPECT_EQ(none_required.fully_evaluated_unit_count, 1u);
}

}  // namespace
}  // namespace quarrow::selection
