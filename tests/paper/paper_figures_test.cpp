// The working paper's figures: strata in the order of their bounds with what they held, the
// residual units no stratum held each with its own reason, an overall row that counts those units
// once, and the sides a pair skipped.
#include "paper/paper_figures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/decimal.h"
#include "support/selection_samples.h"
#include "support/working_papers.h"

namespace quarrow::paper {
namespace {

platform::Decimal dec(std::string_view text) { return platform::Decimal::parse(text).value(); }

const records::AuditProject& stratified() {
    static const records::AuditProject p = quarrow::testing::stratified_export_project();
    return p;
}

TEST(PaperFigures, StrataComeInTheOrderOfTheirBoundsWithWhatTheyHeld) {
    const records::PaperSideFigures side = side_figures(stratified().finalised_snapshots.back());
    ASSERT_EQ(side.strata.size(), 2u);
    // Declared and stored "a-high" first; the lower band comes first on the paper.
    EXPECT_EQ(side.strata[0].stratum_id, "b-low");
    EXPECT_EQ(side.strata[1].stratum_id, "a-high");
    const records::SampleRun& run = stratified().finalised_snapshots.back().sample_run;
    std::uint64_t members = side.unassigned_count;
    platform::Decimal amount = dec(side.unassigned_amount.value());
    for (const records::PaperStratumFigures& stratum : side.strata) {
        const auto outcome = std::find_if(run.strata.begin(), run.strata.end(),
                                          [&](const auto& o) { return o.stratum_id == stratum.stratum_id; });
        ASSERT_NE(outcome, run.strata.end());
        EXPECT_EQ(stratum.member_count, outcome->available_count) << stratum.stratum_id;
        EXPECT_EQ(stratum.selected_count, outcome->selected_count) << stratum.stratum_id;
        members += stratum.member_count;
        amount = amount.add(dec(stratum.member_amount.value())).value();
    }
    // The strata and the units in no stratum partition the residual.
    EXPECT_EQ(members, side.residual_count);
    EXPECT_EQ(amount, dec(side.residual_amount));
}

TEST(PaperFigures, EachUnitInNoStratumCarriesItsOwnExposureAndSources) {
    const records::FinalisedSelectionSnapshot& snapshot = stratified().finalised_snapshots.back();
    const records::PaperSideFigures side = side_figures(snapshot);
    ASSERT_EQ(side.unassigned_units.size(), snapshot.sample_run.exclusions.unassigned_residual_units.size());
    ASSERT_FALSE(side.unassigned_units.empty());
    EXPECT_TRUE(side.unassigned_row);
    for (const records::PaperUnassignedUnit& unit : side.unassigned_units) {
        ASSERT_TRUE(unit.amount.has_value()) << unit.unit_id;
        // Only exposures in the gap between the bands were left out.
        EXPECT_GE(dec(*unit.amount), dec("60")) << unit.unit_id;
        EXPECT_LT(dec(*unit.amount), dec("100")) << unit.unit_id;
        EXPECT_EQ(unit.reason_code, "unassigned_residual_units");
        EXPECT_EQ(unit.reason, "Exposure " + *unit.amount +
                                   " lies within no stratum's bounds (100 and over from 100 upward; Under 60 from 0 "
                                   "to under 60), so this unit was no candidate for the representative draw.");
        ASSERT_EQ(unit.source_rows.size(), 1u);
        EXPECT_FALSE(unit.source_rows[0].normalized_row_id.empty());
    }
}

TEST(PaperFigures, TheOverallRowCountsUnitsInNoStratumAsExcludedNotEligible) {
    const records::FinalisedSelectionSnapshot& snapshot = stratified().finalised_snapshots.back();
    const records::PaperSideFigures side = side_figures(snapshot);
    const records::PopulationBridge& bridge = snapshot.population->bridge;
    EXPECT_EQ(side.overall.eligible_items + side.unassigned_count, snapshot.population->units.size());
    EXPECT_EQ(side.overall.excluded_items,
              bridge.structural_exclusions.row_count + bridge.user_exclusions.row_count + side.unassigned_count);
    EXPECT_EQ(dec(side.overall.eligible_amount).add(dec(*side.unassigned_amount)).value(),
              dec(bridge.eligible_rows.absolute_monetary_value));

    // A run whose draw reached every residual unit states the bridge's own figures.
    const records::AuditProject random = project::test::finalised_project();
    const records::PaperSideFigures whole = side_figures(random.finalised_snapshots.back());
    const records::PopulationBridge& b = random.finalised_snapshots.back().population->bridge;
    EXPECT_FALSE(whole.unassigned_row);
    EXPECT_EQ(whole.overall.eligible_items, random.finalised_snapshots.back().population->units.size());
    EXPECT_EQ(dec(whole.overall.eligible_amount), dec(b.eligible_rows.absolute_monetary_value));
    ASSERT_EQ(whole.strata.size(), 1u);
    EXPECT_EQ(whole.strata[0].member_count, whole.residual_count);
    EXPECT_EQ(whole.strata[0].member_amount, whole.residual_amount);
}

TEST(PaperFigures, AUnitThePopulationLacksIsNamedWithoutFigures) {
    records::AuditProject p = stratified();
    p.finalised_snapshots.back().sample_run.exclusions.unassigned_residual_units.push_back("nowhere");
    const records::PaperSideFigures side = side_figures(p.finalised_snapshots.back());
    const records::PaperUnassignedUnit& unit = side.unassigned_units.back();
    EXPECT_EQ(unit.unit_id, "nowhere");
    EXPECT_FALSE(unit.amount.has_value());
    EXPECT_TRUE(unit.source_rows.empty());
    EXPECT_EQ(unit.reason,
              "The run lists this unit as left out of the representative draw, but the finalised population does "
              "not hold it.");
    EXPECT_FALSE(side.unassigned_amount.has_value());
}

// A monetary-unit side lists its units without exposure with their own reason, on a row of their
// own: the overall row counts them excluded, not eligible.
TEST(PaperFigures, AMonetaryUnitSideStatesItsUnitsWithoutExposureOnceAsExcluded) {
    records::AuditProject p = project::test::finalised_project();
    records::FinalisedSelectionSnapshot& snapshot = p.finalised_snapshots.back();
    snapshot.sample_run.sampling_plan.method =
        records::SamplingMethod::MonetaryUnitSampling{records::test::receivables_judgement()};
    const std::string unit = snapshot.population->units.back().unit_id;
    snapshot.sample_run.exclusions.unassigned_residual_units = {unit};
    const records::PaperSideFigures side = side_figures(snapshot);
    ASSERT_EQ(side.unassigned_units.size(), 1u);
    const std::string amount = side.unassigned_units[0].amount.value();
    EXPECT_EQ(side.unassigned_units[0].reason,
              "Exposure " + amount +
                  " carries no monetary unit, so no monetary unit could fall on this unit and it could not be drawn.");
    EXPECT_TRUE(side.unassigned_row);
    EXPECT_EQ(side.overall.eligible_items, snapshot.population->units.size() - 1);
}

// --- Every line of the section on the paper: 18 lines, ten debits, five credits, three of 0.00 ---

platform::Decimal overall_sum(const records::PaperOverallFigures& o) {
    return dec(o.eligible_amount).add(dec(o.excluded_amount)).value().add(dec(o.blocked_amount)).value();
}

struct SideCase {
    const char* side;
    std::uint64_t eligible;
    std::uint64_t other_side;
    const char* other_label;
    const char* other_amount;
};

TEST(PaperFigures, EachSideOfAPairAccountsForEveryLineOfTheSection) {
    const records::AuditProject p = quarrow::testing::paired_zero_lines_project();
    const auto figures = working_paper_figures(p);
    ASSERT_TRUE(figures.has_value());
    ASSERT_EQ(figures->sides.size(), 2u);
    const SideCase cases[] = {{"Debits", 10, 5, "Credits", "370.00"}, {"Credits", 5, 10, "Debits", "825.00"}};
    for (std::size_t k = 0; k < 2; ++k) {
        const records::PaperSideFigures& side = figures->sides[k];
        const SideCase& c = cases[k];
        SCOPED_TRACE(c.side);
        EXPECT_EQ(side.side, c.side);
        EXPECT_TRUE(side.paired);
        EXPECT_EQ(side.other_side, std::optional<std::string>(c.other_label));
        EXPECT_EQ(side.other_side_lines, (records::PaperLineSet{c.other_side, c.other_amount}));
        EXPECT_EQ(side.no_movement, (records::PaperLineSet{3, "0.00"}));
        EXPECT_EQ(side.outside_accounts, (records::PaperLineSet{0, "0.00"}));
        const records::PaperOverallFigures& o = side.overall;
        EXPECT_EQ(o.population_items, 18u);
        EXPECT_EQ(o.eligible_items + side.unassigned_count, c.eligible);
        EXPECT_EQ(o.population_items, o.eligible_items + o.excluded_items + o.blocked_items);
        EXPECT_EQ(dec(o.population_amount), overall_sum(o));
        // The three lines of 0.00, each with its source row and its own reason.
        ASSERT_EQ(side.no_movement_rows.size(), 3u);
        for (std::size_t z = 0; z < 3; ++z) {
            const records::PaperNeitherSideLine& line = side.no_movement_rows[z];
            EXPECT_EQ(line.source.original_row_number, 18 + z);
            EXPECT_EQ(dec(line.amount), dec("0"));
            EXPECT_EQ(line.reason_code, "no_movement");
            EXPECT_EQ(line.reason,
                      "A line of 0.00 moves neither the debit nor the credit side, so neither side's population "
                      "holds it.");
        }
    }
}

TEST(PaperFigures, ASingleSideStatesTheOtherSidesLinesAsNotSampledByIt) {
    const records::AuditProject p =
        quarrow::testing::single_zero_lines_project(records::SignScope::debits, project::test::random_plan(3));
    const records::PaperSideFigures side = side_figures(p.finalised_snapshots.back());
    EXPECT_EQ(side.side, "Debits");
    EXPECT_FALSE(side.paired);
    EXPECT_EQ(side.other_side, std::optional<std::string>("Credits"));
    EXPECT_EQ(side.other_side_lines.items, 5u);
    EXPECT_EQ(side.no_movement.items, 3u);
    EXPECT_EQ(side.overall.eligible_items, 10u);
    EXPECT_EQ(side.overall.excluded_items, 8u);
    EXPECT_EQ(dec(side.overall.population_amount), overall_sum(side.overall));
}

// A monetary-unit run over all 18 lines: the three lines of 0.00 are units, but no monetary unit can
// fall on them, so the overall row, the draw's row and the left-out units state each of them once.
TEST(PaperFigures, AMonetaryUnitRunStatesItsUnitsOfNoExposureOnce) {
    const records::AuditProject p = quarrow::testing::monetary_unit_zero_lines_project();
    const records::FinalisedSelectionSnapshot& snapshot = p.finalised_snapshots.back();
    const records::PaperSideFigures side = side_figures(snapshot);
    EXPECT_EQ(side.side, "All lines");
    EXPECT_EQ(side.other_side, std::nullopt);
    EXPECT_EQ(side.no_movement.items, 0u);
    ASSERT_EQ(side.unassigned_units.size(), 3u);
    EXPECT_TRUE(side.unassigned_row);
    EXPECT_EQ(side.unassigned_amount, std::optional<std::string>("0.00"));
    const std::uint64_t units = snapshot.population->units.size();
    ASSERT_EQ(units, 18u);
    EXPECT_EQ(side.overall.eligible_items + side.overall.excluded_items + side.overall.blocked_items, 18u);
    EXPECT_EQ(side.overall.excluded_items, 3u);
    ASSERT_EQ(side.strata.size(), 1u);
    const records::PaperStratumFigures& draw = side.strata[0];
    EXPECT_EQ(snapshot.sample_run.strata[0].available_count, side.residual_count);
    EXPECT_EQ(draw.member_count, side.residual_count - 3);
    EXPECT_EQ(draw.member_amount, side.residual_amount);
    for (const records::PaperUnassignedUnit& unit : side.unassigned_units) {
        EXPECT_EQ(unit.amount, std::optional<std::string>("0.00")) << unit.unit_id;
        EXPECT_EQ(unit.reason,
                  "Exposure 0.00 carries no monetary unit, so no monetary unit could fall on this unit and it could "
                  "not be drawn.");
    }
}

TEST(PaperFigures, ARunOverEveryLineNamesNoSide) {
    const records::AuditProject p =
        quarrow::testing::single_zero_lines_project(records::SignScope::all, project::test::random_plan(3));
    const auto figures = working_paper_figures(p);
    ASSERT_TRUE(figures.has_value());
    ASSERT_EQ(figures->sides.size(), 1u);
    EXPECT_EQ(figures->sides[0].side, "All lines");
    EXPECT_EQ(figures->sides[0].other_side, std::nullopt);
    // The lines of 0.00 stay units of a run over every line.
    EXPECT_EQ(figures->sides[0].overall.eligible_items, 18u);
    EXPECT_EQ(figures->sides[0].overall.excluded_items, 0u);
    EXPECT_TRUE(figures->skipped_sides.empty());
}

const std::string kNoCredits =
    "No Credits population: No eligible row carries a movement on the credits only side for these accounts. An "
    "empty population would sample nothing and read as a clean result.";
const std::string kNoDebits =
    "No Debits population: No eligible row carries a movement on the debits only side for these accounts. An "
    "empty population would sample nothing and read as a clean result.";

struct SkipCase {
    const char* name;
    std::function<void(records::AuditProject&)> change;
    std::vector<records::SkippedSide> skipped;
    std::size_t sides;
};

class SkippedSides : public ::testing::TestWithParam<SkipCase> {};

TEST_P(SkippedSides, AreTheSidesTheLatestFinalisationLacks) {
    records::AuditProject p = quarrow::testing::paired_export_project();
    GetParam().change(p);
    auto figures = working_paper_figures(p);
    ASSERT_TRUE(figures.has_value()) << figures.error().message;
    EXPECT_EQ(figures->skipped_sides, GetParam().skipped);
    EXPECT_EQ(figures->sides.size(), GetParam().sides);
    EXPECT_EQ(figures->pair_id, std::optional<std::string>("Q4"));
}

INSTANTIATE_TEST_SUITE_P(PaperFigures, SkippedSides,
                         ::testing::Values(SkipCase{"BothSampled", [](records::AuditProject&) {}, {}, 2},
                                           SkipCase{"CreditsSkipped",
                                                    [](records::AuditProject& p) { p.finalised_snapshots.pop_back(); },
                                                    {{"Credits", kNoCredits}},
                                                    1},
                                           SkipCase{"DebitsOfAnEarlierFinalisation",
                                                    [](records::AuditProject& p) {
                                                        auto& debits =
                                                            p.finalised_snapshots[p.finalised_snapshots.size() - 2];
                                                        debits.sample_run.finalised_at = "2025-01-01T00:00:00Z";
                                                    },
                                                    {{"Debits", kNoDebits}},
                                                    2}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PaperFigures, AProjectWithoutAFinalisedRunHasNone) {
    const auto figures = working_paper_figures(project::test::previewed_project());
    ASSERT_FALSE(figures.has_value());
    EXPECT_EQ(figures.error().code, "AUDIT_EXPORT_REQUIRES_FINALISED_SELECTION");
    EXPECT_EQ(figures.error().message, "Finalise a selection before exporting its working paper.");
}

}  // namespace
}  // namespace quarrow::paper
