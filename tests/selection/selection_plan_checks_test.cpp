// The checks before anything is drawn: the population (integrity, repeated ids), the plan's faults
// with their texts in the order they are checked, overlapping strata and stratum membership.

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "selection/mus.h"
#include "selection/selection_preview.h"
#include "selection/selection_preview_detail.h"
#include "support/case_names.h"
#include "support/preview_inputs.h"

namespace quarrow::selection {
namespace {

namespace rk = testing::risk;
using namespace testing::preview;
using records::SamplingMethod;
using records::SelectionCategory;
using records::SelectionReason;
using records::StratumDefinition;
using Behavior = records::SelectionBehavior;
using Kind = SamplingError::Kind;

// A and B both repeat, A at positions 1 and 3, B at 2 and 4. The text names a single unit, so this
// also fixes which one is reported: A.
TEST(PreviewChecks, RepeatedUnitIdIsRefused) {
    const auto population = rk::population({unit("A", "1"), unit("B", "2"), unit("A", "3"), unit("B", "4")});
    const auto p = preview_selection(population, rk::config({}), plan_of(SamplingMethod::Random{1}));
    // ASSERT rather than EXPECT, because it leaves the test here: error() may be read only when
    // the result holds no preview.
    ASSERT_FALSE(p.has_value());
    EXPECT_EQ(p.error().kind, Kind::invalid_population);
    EXPECT_EQ(p.error().message(), "Invalid population: Sampling unit 'A' appears more than once.");
}

TEST(PreviewChecks, IntegrityFailureCarriesItsText) {
    auto population = sample_population();
    // The units stay as they were built and only the stored fingerprint is replaced, so the
    // fingerprint check is the one that has to answer.
    population.population_fingerprint = std::string(64, '0');
    const auto p = preview_selection(population, sample_config(), plan_of(SamplingMethod::Random{1}));
    ASSERT_FALSE(p.has_value());
    EXPECT_EQ(p.error().message(), "Invalid population: Population fingerprint is invalid.");
}

// The first call holds two faults, an unknown manual unit and a broken configuration, and must
// report the unit. The second keeps only the configuration fault, which shows that it was there
// all along and was merely checked later.
TEST(PreviewChecks, UnknownManualUnitFailsBeforeTheRules) {
    records::RiskConfig broken = sample_config();
    // Pushing a vector's own element is allowed: the standard library makes the copy correctly
    // even if the vector has to grow.
    broken.rules.push_back(broken.rules.front());  // a configuration the risk engine would refuse
    records::SamplingPlan plan = plan_of(SamplingMethod::Random{1});
    plan.manual_additions = {manual("NOPE")};
    const auto p = preview_selection(sample_population(), broken, plan);
    ASSERT_FALSE(p.has_value());
    // The whole error is compared: kind, the unit concerned, and an empty list where an overlap
    // error would carry its stratum ids.
    EXPECT_EQ(p.error(), (SamplingError{Kind::unknown_unit, "NOPE", {}}));
    plan.manual_additions.clear();
    const auto risk = preview_selection(sample_population(), broken, plan);
    ASSERT_FALSE(risk.has_value());
    EXPECT_EQ(risk.error().kind, Kind::risk);
}

// Being carved out does not exempt a unit from the overlap check, although it will not be drawn
// from a stratum. K1 matches "high" since 50000 is at least 1000 and that band has no maximum, and
// it matches "named" by its id.
TEST(PreviewChecks, OverlapNamesTheFirstUnitInPopulationOrderEvenWhenCarved) {
    // K1 (carved out, 50000) lies in both bands; so does P5, later in population order.
    const auto p = preview_selection(
        sample_population(), sample_config(),
        plan_of(SamplingMethod::Stratified{
            {StratumDefinition{"high", "High", records::StratumMembership::AmountBand{"1000", std::nullopt}, 1},
             StratumDefinition{"named", "Named", records::StratumMembership::NamedUnitSet{{"K1", "P5"}}, 1}},
            records::UnassignedStratumPolicy::ExcludeWithIssue{}}));
    ASSERT_FALSE(p.has_value());
    EXPECT_EQ(p.error(), (SamplingError{Kind::overlapping_strata, "K1", {"high", "named"}}));
}

TEST(StratumContains, BandBoundsAndUnreadableTexts) {
    // One unit for each edge: A sits on the band's minimum, B on its maximum, C has an amount that
    // is no number, and D is zero.
    const auto population = rk::population({unit("A", "1000"), unit("B", "5000"), unit("C", "x"), unit("D", "0")});
    const UnitIndex index(population);
    const StratumDefinition band{"b", "B", records::StratumMembership::AmountBand{"1000", "5000"}, 1};
    const StratumDefinition open{"o", "O", records::StratumMembership::AmountBand{}, 1};
    const StratumDefinition bad{"x", "X", records::StratumMembership::AmountBand{"abc", std::nullopt}, 1};
    // The minimum belongs to the band: 1000 is in [1000, 5000). The result itself is compared, not
    // its truth value, so an error cannot pass for an answer.
    EXPECT_EQ(stratum_contains(band, index, *index.find("A")), true);
    // The maximum does not belong to the band, so two bands that meet at 5000 share no unit.
    EXPECT_EQ(stratum_contains(band, index, *index.find("B")), false);
    EXPECT_EQ(stratum_contains(open, index, *index.find("D")), true);
    // With no bounds there is nothing to compare, yet the amount is still read, and the error
    // carries the unit's text "x".
    EXPECT_EQ(stratum_contains(open, index, *index.find("C")).error(), (SamplingError{Kind::invalid_decimal, "x", {}}));
    // Here the unit is readable and the bound "abc" is not; that is an error too, not a plain "not
    // contained".
    EXPECT_EQ(stratum_contains(bad, index, *index.find("A")).error().kind, Kind::invalid_decimal);
}

// Plan faults, each with its text, in the order the checks run.
struct PlanFault {
    // Goes through case_name together with the case index, since GoogleTest accepts no spaces in a
    // test name.
    std::string name;
    // Edits a fresh plan in place, so no case sees another's changes.
    std::function<void(records::SamplingPlan&)> change;
    std::string message;
};

// A missing bound leaves that end open. The name is fixed and not blank, so a case built with this
// fails on its id or bounds and not on its name.
StratumDefinition band(std::string id, std::optional<std::string> lo, std::optional<std::string> hi) {
    return {std::move(id), "Band", records::StratumMembership::AmountBand{std::move(lo), std::move(hi)}, 1};
}

// Replaces the random method but keeps the rest of the plan. Cases about the unassigned stratum
// pass their own policy.
void stratified(records::SamplingPlan& plan, std::vector<StratumDefinition> strata,
                records::UnassignedStratumPolicy unassigned = records::UnassignedStratumPolicy::ExcludeWithIssue{}) {
    plan.method = SamplingMethod::Stratified{std::move(strata), std::move(unassigned)};
}

class PlanFaults : public ::testing::TestWithParam<PlanFault> {};

// The population and configuration are the ones the other tests draw from successfully, so the
// refusal must come from the changed plan.
TEST_P(PlanFaults, RefusedWithItsText) {
    records::SamplingPlan plan = plan_of(SamplingMethod::Random{1});
    GetParam().change(plan);
    const auto p = preview_selection(sample_population(), sample_config(), plan);
    ASSERT_FALSE(p.has_value());
    EXPECT_EQ(p.error().message(), GetParam().message);
}

// Seed, decimal, unknown unit and overlap faults have texts of their own and go without this
// prefix.
const std::string kPlan = "Invalid sampling plan: ";

INSTANTIATE_TEST_SUITE_P(
    Texts, PlanFaults,
    ::testing::Values(
        PlanFault{"blank version", [](auto& p) { p.plan_version = " \t"; }, kPlan + "plan version is required"},
        PlanFault{"upper case seed", [](auto& p) { p.seed = std::string(64, 'A'); },
                  "Seed must be 64 lowercase hexadecimal characters."},
        PlanFault{"manual unit twice", [](auto& p) { p.manual_additions = {manual("P1"), manual("P1")}; },
                  kPlan + "manual unit 'P1' is listed more than once"},
        PlanFault{"blank actor", [](auto& p) { p.manual_additions = {manual("P1", " ")}; },
                  kPlan + "manual actor is required for unit 'P1'"},
        PlanFault{"blank reason",
                  [](auto& p) {
                      // P1 is in the sample population and the entry starts out complete, so only
                      // the field emptied next is at fault.
                      p.manual_additions = {manual("P1")};
                      p.manual_additions[0].reason = "";
                  },
                  kPlan + "manual reason is required for unit 'P1'"},
        PlanFault{"blank timestamp",
                  [](auto& p) {
                      p.manual_additions = {manual("P1")};
                      // A single space counts as blank, giving the "required" text and not the
                      // format one.
                      p.manual_additions[0].added_at = " ";
                  },
                  kPlan + "manual timestamp is required for unit 'P1'"},
        PlanFault{"date without time",
                  [](auto& p) {
                      p.manual_additions = {manual("P1")};
                      // Not blank, so it passes the "required" check and fails on format: an RFC
                      // 3339 timestamp needs a time and an offset as well.
                      p.manual_additions[0].added_at = "2025-03-01";
                  },
                  kPlan + "manual timestamp for 'P1' must be RFC 3339"},
        PlanFault{"blank stratum name", [](auto& p) { stratified(p, {{"s", " ", records::StratumMembership{}, 1}}); },
                  kPlan + "every stratum requires a non-blank id and name"},
        PlanFault{"non canonical bound", [](auto& p) { stratified(p, {band("s", "1.0", std::nullopt)}); },
                  "Sampling decimal '1.0' is not canonical."},
        PlanFault{"negative minimum", [](auto& p) { stratified(p, {band("s", "-1", std::nullopt)}); },
                  kPlan + "amount band 's' must use non-negative absolute bounds"},
        PlanFault{"zero maximum", [](auto& p) { stratified(p, {band("s", std::nullopt, "0")}); },
                  kPlan + "amount band 's' must use non-negative absolute bounds"},
        PlanFault{"minimum not below maximum", [](auto& p) { stratified(p, {band("s", "5", "5")}); },
                  kPlan + "amount band 's' minimum must be below maximum"},
        PlanFault{"empty named set",
                  [](auto& p) { stratified(p, {{"n", "N", records::StratumMembership::NamedUnitSet{}, 1}}); },
                  kPlan + "named stratum 'n' has no units"},
        PlanFault{
            "unknown named unit",
            [](auto& p) {
                // P1 is known, Q9 and Q1 are not. The text names Q1 although Q9 is listed first,
                // so the report does not follow the order of the list.
                stratified(p, {{"n", "N", records::StratumMembership::NamedUnitSet{{"P1", "Q9", "Q1"}}, 1}});
            },
            "That unit ID is not in this population (Q1). Find the unit on Method & rules by its GL row, reference or "
            "amount, and pick it from the list there."},
        PlanFault{"duplicate stratum id",
                  [](auto& p) { stratified(p, {band("s", std::nullopt, "10"), band("s", "10", std::nullopt)}); },
                  kPlan + "duplicate stratum id 's'"},
        PlanFault{"blank unassigned id",
                  [](auto& p) {
                      stratified(p, {band("s", std::nullopt, "10")},
                                 records::UnassignedStratumPolicy::SampleAsStratum{"", "Rest", 1});
                  },
                  kPlan + "unassigned stratum id and name are required"},
        PlanFault{"unassigned id taken",
                  [](auto& p) {
                      // The policy's id shares one namespace with the explicit strata, here the
                      // band "s".
                      stratified(p, {band("s", std::nullopt, "10")},
                                 records::UnassignedStratumPolicy::SampleAsStratum{"s", "Rest", 1});
                  },
                  kPlan + "unassigned stratum id 's' duplicates an explicit stratum"},
        PlanFault{"overlapping bands",
                  [](auto& p) { stratified(p, {band("b", "100", std::nullopt), band("a", std::nullopt, "200")}); },
                  "Unit 'F2' belongs to overlapping strata: b, a."},
        PlanFault{"monetary unit judgement without assertions",
                  [](auto& p) {
                      // Materiality and policy are filled in and the judgements left empty, so the
                      // missing assertions are the only fault. The expected text is taken from
                      // MusError itself, behind the plan prefix.
                      records::MusJudgement j;
                      j.specific_materiality = *platform::Decimal::parse("1000");
                      j.policy = default_risk_factor_policy();
                      p.method = SamplingMethod::MonetaryUnitSampling{j};
                  },
                  kPlan + MusError{MusError::Kind::no_assertions_selected, {}, {}}.message()}),
    [](const auto& info) { return testing::case_name(info.index, info.param.name); });

}  // namespace
}  // namespace quarrow::selection
