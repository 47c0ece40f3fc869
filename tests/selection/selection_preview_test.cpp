// The selection preview as a whole: carve-outs, manual additions, the three methods, and previews
// that come out byte for byte the same.

#include "selection/selection_preview.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "selection/mus.h"
#include "selection/selection_evidence.h"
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

TEST(PreviewSelection, RandomDrawWithCarveOutsAndManualAdditions) {
    records::SamplingPlan plan = plan_of(SamplingMethod::Random{3});
    plan.manual_additions = {manual("P5"), manual("K1", "bob")};
    const records::SelectionPreview p = preview_or_fail(sample_population(), sample_config(), plan);

    // K1 is a key item and added by hand: key first, each rule once, the manual reason after them.
    const auto* k1 = selected(p, "K1");
    ASSERT_NE(k1, nullptr);
    EXPECT_EQ(k1->primary_category, SelectionCategory::individually_significant);
    EXPECT_EQ(k1->categories, (std::set<SelectionCategory>{SelectionCategory::individually_significant,
                                                           SelectionCategory::manual_addition}));
    EXPECT_EQ(reason_texts(*k1), (std::vector<std::string>{"rule R1", "manual bob"}));
    // A carve-out gets every match as a reason, its flag-only ones included, rule ids in byte order.
    EXPECT_EQ(reason_texts(*selected(p, "K2")), (std::vector<std::string>{"rule R1", "rule R10"}));
    EXPECT_EQ(reason_texts(*selected(p, "F1")), (std::vector<std::string>{"rule R10", "rule R2"}));
    EXPECT_EQ(selected(p, "F1")->primary_category, SelectionCategory::risk_targeted);
    // A manual unit that is nothing else is primary manual.
    EXPECT_EQ(selected(p, "P5")->primary_category, SelectionCategory::manual_addition);

    ASSERT_EQ(p.strata.size(), 1u);
    const records::StratumOutcome& outcome = p.strata[0];
    EXPECT_EQ(outcome.stratum_id, "representative");
    EXPECT_EQ(outcome.name, "Residual eligible population");
    // Residual: F2, F3, P1, P2, P3, P4, P6 (K1, K2, T1, F1 carved; P5 and K1 manual).
    EXPECT_EQ(outcome.available_count, 7u);
    EXPECT_EQ(outcome.selected_count, 3u);
    EXPECT_EQ(outcome.shortfall, 0u);
    for (std::size_t i = 0; i < outcome.selected_unit_ids.size(); ++i) {
        const auto* u = selected(p, outcome.selected_unit_ids[i]);
        ASSERT_NE(u, nullptr);
        EXPECT_EQ(u->primary_category, SelectionCategory::representative);
        const auto& draw = std::get<SelectionReason::RandomDraw>(u->reasons.back());
        EXPECT_EQ(draw.algorithm_version, "sha256-counter-fisher-yates-v1");
        EXPECT_EQ(draw.stratum_id, "representative");
        EXPECT_EQ(draw.draw_index, i + 1);  // the draw order is kept in the outcome
    }
    EXPECT_EQ(p.selected_units.size(), 4u + 1u + 3u);
    EXPECT_TRUE(std::is_sorted(p.selected_units.begin(), p.selected_units.end(),
                               [](const auto& a, const auto& b) { return a.unit_id < b.unit_id; }));

    EXPECT_EQ(p.coverage.eligible_population.unit_count, 12u);
    EXPECT_EQ(p.coverage.carved_out.unit_count, 5u);
    EXPECT_EQ(p.coverage.residual_before_representative_selection.unit_count, 7u);
    EXPECT_TRUE(p.coverage.carve_out_tie_out.reconciles);
    EXPECT_EQ(p.coverage.count_coverage_percent, "66.6667");  // 8 of 12
    EXPECT_EQ(p.coverage.overlap_unit_count, 1u);             // K1

    EXPECT_EQ(p.state, records::RunState::Preview);
    EXPECT_EQ(p.sample_run_version, "audit-sample-run-v2");
    EXPECT_EQ(p.selection_engine_version, "sha256-counter-fisher-yates-v1");
    EXPECT_EQ(p.seed, kSeed);
    EXPECT_EQ(p.sampling_plan_fingerprint, sampling_plan_fingerprint(plan));
    EXPECT_EQ(p.selection_fingerprint, selection_fingerprint(p.selected_units));
    EXPECT_EQ(p.risk_config_fingerprint, p.risk_evaluation.risk_config_fingerprint);
    EXPECT_FALSE(p.mus_plan.has_value());
}

TEST(PreviewSelection, KeyTargetedAndManualUnitCarriesEachRuleOnce) {
    records::SamplingPlan plan = plan_of(SamplingMethod::Random{0});
    plan.manual_additions = {manual("K3")};
    const auto p = preview_or_fail(rk::population({unit("K3", "30000", "manual urgent"), unit("P1", "100")}),
                                   sample_config(), plan);
    const auto* k3 = selected(p, "K3");
    ASSERT_NE(k3, nullptr);
    EXPECT_EQ(k3->categories.size(), 3u);
    EXPECT_EQ(reason_texts(*k3), (std::vector<std::string>{"rule R1", "rule R10", "rule R2", "manual ann"}));
    EXPECT_EQ(p.coverage.carved_out.unit_count, 1u);
    EXPECT_EQ(p.coverage.overlap_unit_count, 1u);
}

TEST(PreviewSelection, ManualUnitOnlyFlaggedGetsItsFlagOnlyMatches) {
    records::SamplingPlan plan = plan_of(SamplingMethod::Random{0});
    plan.manual_additions = {manual("F2")};
    const auto p = preview_or_fail(sample_population(), sample_config(), plan);
    EXPECT_EQ(reason_texts(*selected(p, "F2")), (std::vector<std::string>{"rule R10", "manual ann"}));
}

TEST(PreviewSelection, ScoreThresholdAddsItsReasonAfterTheRules) {
    records::SamplingPlan plan = plan_of(SamplingMethod::Random{0});
    plan.risk_score_target_threshold = 3;  // every flag-only unit scores 3
    const auto p = preview_or_fail(sample_population(), sample_config(), plan);
    const auto* f2 = selected(p, "F2");
    ASSERT_NE(f2, nullptr);
    EXPECT_EQ(f2->primary_category, SelectionCategory::risk_targeted);
    EXPECT_EQ(reason_texts(*f2), (std::vector<std::string>{"rule R10", "score 3/3"}));
}

TEST(PreviewSelection, ThresholdZeroLeavesNoResidual) {
    records::SamplingPlan plan = plan_of(SamplingMethod::Random{4});
    plan.risk_score_target_threshold = 0;
    const auto p = preview_or_fail(sample_population(), sample_config(), plan);
    EXPECT_EQ(p.selected_units.size(), 12u);
    EXPECT_EQ(p.strata[0].available_count, 0u);
    EXPECT_EQ(p.strata[0].shortfall, 4u);
    ASSERT_FALSE(p.issues.empty());
    EXPECT_EQ(p.issues.back().message,
              "Stratum 'Residual eligible population' requested 4 but only 0 were available; "
              "shortfall 4.");

    // Monetary-unit sampling has nothing to draw either: the run stands on its carved-out items, with
    // an empty draw, no plan built on nothing, and says why.
    plan.method = SamplingMethod::MonetaryUnitSampling{};
    const auto mus = preview_or_fail(sample_population(), sample_config(), plan);
    EXPECT_EQ(mus.selected_units.size(), 12u);
    EXPECT_FALSE(mus.mus_plan.has_value());
    ASSERT_EQ(mus.strata.size(), 1u);
    EXPECT_EQ(mus.strata[0].stratum_id, "monetary-unit");
    EXPECT_EQ(mus.strata[0].available_count, 0u);
    EXPECT_EQ(mus.strata[0].requested_count, 0u);
    EXPECT_EQ(mus.strata[0].shortfall, 0u);
    ASSERT_FALSE(mus.issues.empty());
    EXPECT_EQ(mus.issues.back().code, records::SelectionIssueCode::no_residual_to_sample);
    EXPECT_EQ(mus.issues.back().message, selection::NO_RESIDUAL_TO_SAMPLE);
    for (const auto& issue : mus.issues) EXPECT_NE(issue.code, records::SelectionIssueCode::stratum_shortfall);
}

TEST(PreviewSelection, SameBytesFromTwoRunsAnyThreadsAndAnyListingOrder) {
    records::SamplingPlan plan = plan_of(SamplingMethod::Stratified{
        {StratumDefinition{"small", "Small", records::StratumMembership::AmountBand{std::nullopt, "300"}, 2},
         StratumDefinition{"named", "Named", records::StratumMembership::NamedUnitSet{{"P4", "P5"}}, 1}},
        records::UnassignedStratumPolicy::SampleAsStratum{"rest", "The rest", 1}});
    plan.manual_additions = {manual("P6"), manual("K2", "bob")};
    const auto population = sample_population();
    const std::string first = compact(preview_or_fail(population, sample_config(), plan));
    // Compared as truth values: a failure would print two previews in full.
    EXPECT_TRUE(compact(preview_or_fail(population, sample_config(), plan)) == first);
    EXPECT_TRUE(compact(preview_or_fail(population, sample_config(), plan, 0)) == first);

    records::SamplingPlan reordered = plan;
    std::reverse(reordered.manual_additions.begin(), reordered.manual_additions.end());
    auto& strata = std::get<SamplingMethod::Stratified>(reordered.method).strata;
    std::reverse(strata.begin(), strata.end());
    std::vector<records::RiskRuleConfig> rules = sample_rules();
    std::reverse(rules.begin(), rules.end());
    EXPECT_TRUE(compact(preview_or_fail(population, rk::config(rules), reordered)) == first);
}

TEST(PreviewSelection, ThousandsOfSelectedUnitsSameBytesOnOneThreadAndOnAll) {
    // Enough selected units for the units and their fingerprint to be made in stretches on workers.
    std::vector<records::PopulationUnit> units;
    for (int i = 0; i < 5000; ++i) {
        units.push_back(unit("U" + std::to_string(i), std::to_string(i % 97) + ".5", i % 3 == 0 ? "urgent" : "x"));
    }
    const auto population = rk::population(std::move(units));
    records::SamplingPlan plan = plan_of(SamplingMethod::Random{1000});
    plan.risk_score_target_threshold = 3;  // the "urgent" third are risk-targeted
    const auto one = preview_or_fail(population, sample_config(), plan, 1);
    EXPECT_EQ(one.selected_units.size(), 1667u + 1000u);
    EXPECT_TRUE(compact(preview_or_fail(population, sample_config(), plan, 0)) == compact(one));
    EXPECT_TRUE(compact(preview_or_fail(population, sample_config(), plan, 3)) == compact(one));
}

// A section's sale on its debit side and the sale's reversal two days later on its credit side.
TEST(PreviewSelection, SideOfASectionTargetsItsReversalFromTheOtherSide) {
    const auto line = [](std::string date) { return rk::Line().date(std::move(date)).account("4000"); };
    const auto debits = rk::population({rk::unit("D1", {line("2024-02-10")}, "4321.00", "4321.00"),
                                        rk::unit("D2", {line("2024-03-01")}, "50", "50"),
                                        rk::unit("D3", {line("2024-03-02")}, "60", "60")});
    const auto credits = rk::population(
        {rk::unit("C1", {line("2024-02-12")}, "-4321", "4321"), rk::unit("C2", {line("2024-03-03")}, "-70", "70")});
    const auto config =
        rk::config({rk::rule("V1", records::RiskRuleDefinition::ReversalPair{
                                       records::DateField::transaction, "2024-02-01", "2024-02-28", true, false})});
    const auto plan = plan_of(SamplingMethod::Random{1});
    const auto note_of = [](const records::SelectionPreview& p) -> std::string {
        for (const auto& issue : p.issues) {
            if (issue.code == records::SelectionIssueCode::risk_rule_evaluation_incomplete) return issue.message;
        }
        return {};
    };

    std::string first;
    for (const unsigned threads : {1u, 0u}) {
        auto debit =
            preview_selection(debits, config, plan, threads, SectionView{records::SignScope::credits, &credits});
        auto credit =
            preview_selection(credits, config, plan, threads, SectionView{records::SignScope::debits, &debits});
        ASSERT_TRUE(debit && credit);
        for (const auto& [p, id] : {std::pair{&*debit, "D1"}, std::pair{&*credit, "C1"}}) {
            const auto* u = selected(*p, id);
            ASSERT_NE(u, nullptr) << id;
            EXPECT_EQ(u->primary_category, SelectionCategory::risk_targeted);
            EXPECT_EQ(reason_texts(*u), std::vector<std::string>{"rule V1"});
            EXPECT_EQ(note_of(*p), "");
        }
        // The preview records the side its rules saw, so that it is drawn again with it.
        EXPECT_EQ(debit->section_other_side, records::SignScope::credits);
        EXPECT_EQ(credit->section_other_side, records::SignScope::debits);
        if (first.empty()) first = compact(*debit);
        EXPECT_EQ(compact(*debit), first);
    }

    // Judged alone, as every preview was before the rules saw across a section, the pair is out of
    // sight and the preview is the one such evidence holds: no side named, no note added.
    const auto alone = preview_or_fail(debits, config, plan);
    const auto* d1 = selected(alone, "D1");
    EXPECT_TRUE(d1 == nullptr || d1->primary_category == SelectionCategory::representative);
    EXPECT_EQ(note_of(alone), "");
    EXPECT_FALSE(alone.section_other_side);
}

TEST(PreviewSelection, StratifiedOutcomesSortedByIdWithTheirOwnDraws) {
    const auto p = preview_or_fail(
        sample_population(), sample_config(),
        plan_of(SamplingMethod::Stratified{
            {StratumDefinition{"z-small", "Small", records::StratumMembership::AmountBand{std::nullopt, "300"}, 5},
             StratumDefinition{"a-large", "Large", records::StratumMembership::AmountBand{"300", std::nullopt}, 1}},
            records::UnassignedStratumPolicy::SampleAsStratum{"m-rest", "The rest", 1}}));
    ASSERT_EQ(p.strata.size(), 3u);
    EXPECT_EQ(p.strata[0].stratum_id, "a-large");
    EXPECT_EQ(p.strata[1].stratum_id, "m-rest");
    EXPECT_EQ(p.strata[2].stratum_id, "z-small");
    // Residual below 300: F2 (125), P1 (100), P2 (200), P6 (0); asked for 5, so all 4 and shortfall 1.
    EXPECT_EQ(p.strata[2].available_count, 4u);
    EXPECT_EQ(p.strata[2].selected_count, 4u);
    EXPECT_EQ(p.strata[2].shortfall, 1u);
    EXPECT_EQ(p.strata[2].selected_absolute_value, "425");
    // Nothing is left for the unassigned stratum: the two bands cover every exposure.
    EXPECT_EQ(p.strata[1].available_count, 0u);
    for (const auto& id : p.strata[2].selected_unit_ids) {
        EXPECT_EQ(std::get<SelectionReason::RandomDraw>(selected(p, id)->reasons.back()).stratum_id, "z-small");
    }
    EXPECT_TRUE(p.exclusions.unassigned_residual_units.empty());
}

TEST(PreviewSelection, UnassignedResidualUnitsExcludedWithIssue) {
    const auto p = preview_or_fail(
        sample_population(), sample_config(),
        plan_of(SamplingMethod::Stratified{
            {StratumDefinition{"band", "Band", records::StratumMembership::AmountBand{"1000", "5000"}, 1}},
            records::UnassignedStratumPolicy::ExcludeWithIssue{}}));
    // [1000, 5000) holds P5 (1600) only; the others are neither drawn nor selected.
    EXPECT_EQ(p.strata[0].selected_unit_ids, std::vector<std::string>{"P5"});
    const std::vector<std::string> unassigned{"F2", "F3", "P1", "P2", "P3", "P4", "P6"};
    EXPECT_EQ(p.exclusions.unassigned_residual_units, unassigned);
    EXPECT_EQ(selected(p, "P1"), nullptr);
    ASSERT_FALSE(p.issues.empty());
    EXPECT_EQ(p.issues.back().code, records::SelectionIssueCode::unassigned_residual_units);
    EXPECT_EQ(p.issues.back().message,
              "7 residual units matched no explicit stratum and were not representative candidates.");
    EXPECT_EQ(p.issues.back().affected_unit_ids, unassigned);
}

TEST(PreviewSelection, MonetaryUnitSamplingHitsAndNoExposureUnits) {
    records::MusJudgement judgement;
    judgement.specific_materiality = *platform::Decimal::parse("1000");
    judgement.judgements = {
        {records::Assertion::existence_and_occurrence, records::RiskGrade::high, records::AssuranceLevel::none}};
    judgement.policy = default_risk_factor_policy();
    const auto p =
        preview_or_fail(sample_population(), sample_config(), plan_of(SamplingMethod::MonetaryUnitSampling{judgement}));
    ASSERT_TRUE(p.mus_plan.has_value());
    ASSERT_EQ(p.strata.size(), 1u);
    const auto& outcome = p.strata[0];
    EXPECT_EQ(outcome.stratum_id, "monetary-unit");
    EXPECT_EQ(outcome.name, "Residual eligible population (monetary-unit sampling)");
    // P6 has no exposure: out of the walk, yet available and reported as unassigned.
    EXPECT_EQ(outcome.available_count, 8u);
    EXPECT_EQ(p.exclusions.unassigned_residual_units, std::vector<std::string>{"P6"});
    EXPECT_EQ(outcome.requested_count, p.mus_plan->sample_size);
    EXPECT_TRUE(std::is_sorted(outcome.selected_unit_ids.begin(), outcome.selected_unit_ids.end()));

    std::uint64_t hits = 0;
    for (const auto& id : outcome.selected_unit_ids) {
        const auto* u = selected(p, id);
        ASSERT_NE(u, nullptr);
        std::uint64_t last = 0;
        for (const auto& r : u->reasons) {
            const auto* hit = std::get_if<SelectionReason::MonetaryUnitHit>(&r);
            if (hit == nullptr) continue;
            ++hits;
            EXPECT_GT(hit->interval_number, last);  // in interval order
            last = hit->interval_number;
            EXPECT_EQ(hit->sampling_interval, platform::canonical_decimal(p.mus_plan->sampling_interval));
            EXPECT_TRUE(platform::is_canonical_decimal_text(hit->monetary_unit));
            EXPECT_TRUE(platform::is_canonical_decimal_text(hit->random_start));
        }
    }
    const std::uint64_t shortfall = p.mus_plan->sample_size > hits ? p.mus_plan->sample_size - hits : 0;
    EXPECT_EQ(outcome.shortfall, shortfall);
    // F3 is flagged by "R10" only: its rule reason comes once, before its hits.
    if (const auto* f3 = selected(p, "F3")) {
        EXPECT_EQ(reason_texts(*f3).front(), "rule R10");
    }
}

// The plan's population amount is written in its own text, so it keeps the scale that exact
// addition of the unit amounts gives: the largest scale among them, trailing zeros and all.
TEST(PreviewSelection, MonetaryUnitPopulationAmountKeepsTheScaleOfItsSum) {
    struct Case {
        std::vector<std::string> amounts;
        std::string written;
    };
    const Case cases[] = {
        {{"0.4", "0.6"}, "1.0"},
        {{"0.40", "0.60"}, "1.00"},
        {{"100", "0.25"}, "100.25"},
        {{"1", "2"}, "3"},
    };
    records::MusJudgement judgement;
    judgement.specific_materiality = *platform::Decimal::parse("1000");
    judgement.judgements = {
        {records::Assertion::existence_and_occurrence, records::RiskGrade::high, records::AssuranceLevel::none}};
    judgement.policy = default_risk_factor_policy();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.written);
        std::vector<records::PopulationUnit> units;
        for (std::size_t i = 0; i < c.amounts.size(); ++i) units.push_back(unit("U" + std::to_string(i), c.amounts[i]));
        const auto p = preview_or_fail(rk::population(std::move(units)), sample_config(),
                                       plan_of(SamplingMethod::MonetaryUnitSampling{judgement}));
        ASSERT_TRUE(p.mus_plan.has_value());
        EXPECT_EQ(p.mus_plan->population_amount.to_string(), c.written);
        std::string text;
        p.mus_plan->write_json_compact(text);
        EXPECT_NE(text.find("\"populationAmount\":\"" + c.written + "\""), std::string::npos) << text;
    }
}

TEST(PreviewSelection, LargeUnitHitInSeveralIntervalsCarriesEachHitOnce) {
    // One unit holds nearly all the value: with an interval far below its exposure it is hit in
    // many intervals, is certain, and is one selected unit.
    auto population = rk::population({unit("A", "100000"), unit("B", "10"), unit("C", "10")});
    records::MusJudgement judgement;
    judgement.specific_materiality = *platform::Decimal::parse("10000");
    judgement.judgements = {
        {records::Assertion::existence_and_occurrence, records::RiskGrade::high, records::AssuranceLevel::none}};
    judgement.policy = default_risk_factor_policy();
    const auto p = preview_or_fail(population, rk::config({keyword_rule("R10", "urgent", Behavior::flag_only, 3)}),
                                   plan_of(SamplingMethod::MonetaryUnitSampling{judgement}));
    const auto* a = selected(p, "A");
    ASSERT_NE(a, nullptr);
    ASSERT_GT(a->reasons.size(), 9u);
    std::vector<std::string> texts = reason_texts(*a);
    EXPECT_EQ(texts[0], "hit 1");
    EXPECT_EQ(texts[9], "hit 10");  // interval 10 after 9: the key pads the number
    EXPECT_TRUE(std::get<SelectionReason::MonetaryUnitHit>(a->reasons[0]).certain);
    std::uint64_t hits = 0;
    for (const auto& u : p.selected_units) hits += u.reasons.size();  // hit reasons only: no rule matched
    EXPECT_EQ(p.strata[0].selected_count, p.selected_units.size());
    EXPECT_EQ(p.strata[0].shortfall, p.mus_plan->sample_size > hits ? p.mus_plan->sample_size - hits : 0);
}

}  // namespace
}  // namespace quarrow::selection
