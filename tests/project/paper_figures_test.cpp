// The working paper's figures: strata in the order of their bounds with what they held, the
// residual units no stratum held each with its own reason, an overall row that counts those units
// once, and the sides a pair skipped.
#include "project/paper_figures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/decimal.h"
#include "support/selection_samples.h"
#include "support/working_papers.h"

namespace quarrow::project {
namespace {

// Lets amounts be added and ordered as numbers; as text, "100" would sort before "60". Text that
// does not parse makes value() throw, which fails the test.
platform::Decimal dec(std::string_view text) { return platform::Decimal::parse(text).value(); }

// Built on first use and shared by the tests here, hence const. A test that needs to alter the
// project takes a copy, as AUnitThePopulationLacksIsNamedWithoutFigures does.
const records::AuditProject& stratified() {
    static const records::AuditProject p = quarrow::testing::stratified_export_project();
    return p;
}

TEST(PaperFigures, StrataComeInTheOrderOfTheirBoundsWithWhatTheyHeld) {
    const records::PaperSideFigures side = side_figures(stratified().finalised_snapshots.back());
    // Stops the test here if the count is wrong, since the next lines index both strata.
    ASSERT_EQ(side.strata.size(), 2u);
    // Declared and stored "a-high" first; the lower band comes first on the paper.
    EXPECT_EQ(side.strata[0].stratum_id, "b-low");
    EXPECT_EQ(side.strata[1].stratum_id, "a-high");
    const records::SampleRun& run = stratified().finalised_snapshots.back().sample_run;
    // The running totals start from the units in no stratum and gain each stratum's share in the
    // loop, so at the end they should equal the residual exactly. A unit counted twice or dropped
    // would break the match.
    std::uint64_t members = side.unassigned_count;
    platform::Decimal amount = dec(side.unassigned_amount.value());
    for (const records::PaperStratumFigures& stratum : side.strata) {
        // Looked up by id, not by position, because the run keeps its strata in a different order
        // from the paper.
        const auto outcome = std::find_if(run.strata.begin(), run.strata.end(),
                                          [&](const auto& o) { return o.stratum_id == stratum.stratum_id; });
        // Must come before the outcome is dereferenced below.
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
    // Without this an empty list would skip the loop and the test would pass having checked no
    // unit.
    ASSERT_FALSE(side.unassigned_units.empty());
    EXPECT_TRUE(side.unassigned_row);
    for (const records::PaperUnassignedUnit& unit : side.unassigned_units) {
        // Stops before the amount is dereferenced below.
        ASSERT_TRUE(unit.amount.has_value()) << unit.unit_id;
        // Only exposures in the gap between the bands were left out.
        EXPECT_GE(dec(*unit.amount), dec("60")) << unit.unit_id;
        // The gap is closed at 60 and open at 100: an exposure of exactly 60 is too large for the
        // lower band, while exactly 100 belongs to the upper one.
        EXPECT_LT(dec(*unit.amount), dec("100")) << unit.unit_id;
        EXPECT_EQ(unit.reason_code, "unassigned_residual_units");
        // The sentence names the higher band first, the reverse of the order in which side.strata
        // lists them.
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
    // Units in no stratum leave the eligible count, and together the two counts make up the whole
    // population.
    EXPECT_EQ(side.overall.eligible_items + side.unassigned_count, snapshot.population->units.size());
    // The sum joins rows the import excluded with units the strata left out. Adding the latter
    // here, and not also among the eligible, is what counts them once.
    EXPECT_EQ(side.overall.excluded_items,
              bridge.structural_exclusions.row_count + bridge.user_exclusions.row_count + side.unassigned_count);
    // The amounts split in the same way: what the overall row gives up as eligible is exactly the
    // unassigned amount, so the two add back to the bridge's eligible total.
    EXPECT_EQ(dec(side.overall.eligible_amount).add(dec(*side.unassigned_amount)).value(),
              dec(bridge.eligible_rows.absolute_monetary_value));

    // A run whose draw reached every residual unit states the bridge's own figures.
    const records::AuditProject random = test::finalised_project();
    // With a plain random plan there is a single stratum, which holds the entire residual, so no
    // unit is left over and nothing is taken off the eligible figures.
    const records::PaperSideFigures whole = side_figures(random.finalised_snapshots.back());
    const records::PopulationBridge& b = random.finalised_snapshots.back().population->bridge;
    EXPECT_FALSE(whole.unassigned_row);
    EXPECT_EQ(whole.overall.eligible_items, random.finalised_snapshots.back().population->units.size());
    EXPECT_EQ(dec(whole.overall.eligible_amount), dec(b.eligible_rows.absolute_monetary_value));
    ASSERT_EQ(whole.strata.size(), 1u);
    EXPECT_EQ(whole.strata[0].member_count, whole.residual_count);
    // Compared as text, without dec(), so the two figures must also be written alike.
    EXPECT_EQ(whole.strata[0].member_amount, whole.residual_amount);
}

TEST(PaperFigures, AUnitThePopulationLacksIsNamedWithoutFigures) {
    records::AuditProject p = stratified();
    // Added at the end of the run's list, which is why the test then reads the last unassigned
    // unit.
    p.finalised_snapshots.back().sample_run.exclusions.unassigned_residual_units.push_back("nowhere");
    const records::PaperSideFigures side = side_figures(p.finalised_snapshots.back());
    const records::PaperUnassignedUnit& unit = side.unassigned_units.back();
    EXPECT_EQ(unit.unit_id, "nowhere");
    EXPECT_FALSE(unit.amount.has_value());
    EXPECT_TRUE(unit.source_rows.empty());
    EXPECT_EQ(unit.reason,
              "The run lists this unit as left out of the representative draw, but the finalised population does "
              "not hold it.");
    // One unit without an amount leaves the total without a value, although the other units in the
    // list have theirs; a partial sum would pass for the full one.
    EXPECT_FALSE(side.unassigned_amount.has_value());
}

// A monetary-unit side lists its units without exposure with their own reason, but they stay in
// its one stratum's population: no row of their own, and the overall row counts them eligible.
TEST(PaperFigures, AMonetaryUnitSideKeepsItsUnitsWithoutExposureEligible) {
    records::AuditProject p = test::finalised_project();
    records::FinalisedSelectionSnapshot& snapshot = p.finalised_snapshots.back();
    // Only the recorded method and the list of unassigned units are changed; nothing is drawn
    // again. The figures are worked out from what the snapshot says, so this is enough to make it
    // a monetary-unit side.
    snapshot.sample_run.sampling_plan.method =
        records::SamplingMethod::MonetaryUnitSampling{records::test::receivables_judgement()};
    // A copy of the id of a unit the population does hold, so its amount can be found, unlike the
    // "nowhere" case above.
    const std::string unit = snapshot.population->units.back().unit_id;
    snapshot.sample_run.exclusions.unassigned_residual_units = {unit};
    const records::PaperSideFigures side = side_figures(snapshot);
    ASSERT_EQ(side.unassigned_units.size(), 1u);
    const std::string amount = side.unassigned_units[0].amount.value();
    EXPECT_EQ(side.unassigned_units[0].reason,
              "Exposure " + amount +
                  " carries no monetary unit, so no monetary unit could fall on this unit and it could not be drawn.");
    // The same list of unassigned units gives a stratified side a row of its own, so the sampling
    // method decides this and not whether the list is empty.
    EXPECT_FALSE(side.unassigned_row);
    EXPECT_EQ(side.overall.eligible_items, snapshot.population->units.size());
}

// Compared in full with the reason on the skipped side, so a change to the wording or the side's
// name has to be made here as well.
const std::string kNoCredits =
    "No Credits population: No eligible row carries a movement on the credits only side for these accounts. An "
    "empty population would sample nothing and read as a clean result.";
const std::string kNoDebits =
    "No Debits population: No eligible row carries a movement on the debits only side for these accounts. An "
    "empty population would sample nothing and read as a clean result.";

// One case: an edit made to a fresh paired project, then the skipped sides and the number of
// sampled sides its figures should show.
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
    // Stops here on a refusal, with its message, before the figures are read.
    ASSERT_TRUE(figures.has_value()) << figures.error().message;
    EXPECT_EQ(figures->skipped_sides, GetParam().skipped);
    EXPECT_EQ(figures->sides.size(), GetParam().sides);
    // The pair's id is expected in each case, even where only one side is left.
    EXPECT_EQ(figures->pair_id, std::optional<std::string>("Q4"));
}

// Debits are stored before Credits in the paired project, so removing the last snapshot leaves a
// project with Debits alone.
INSTANTIATE_TEST_SUITE_P(PaperFigures, SkippedSides,
                         ::testing::Values(SkipCase{"BothSampled", [](records::AuditProject&) {}, {}, 2},
                                           SkipCase{"CreditsSkipped",
                                                    [](records::AuditProject& p) { p.finalised_snapshots.pop_back(); },
                                                    {{"Credits", kNoCredits}},
                                                    1},
                                           SkipCase{"DebitsOfAnEarlierFinalisation",
                                                    [](records::AuditProject& p) {
                                                        // Second from the end is the Debits snapshot; the
                                                        // index relies on the project holding at least two.
                                                        auto& debits =
                                                            p.finalised_snapshots[p.finalised_snapshots.size() - 2];
                                                        // An older time sets Debits apart from the latest
                                                        // finalisation while its snapshot stays. The case
                                                        // therefore expects Debits among the skipped sides
                                                        // and still two sides in the figures.
                                                        debits.sample_run.finalised_at = "2025-01-01T00:00:00Z";
                                                    },
                                                    {{"Debits", kNoDebits}},
                                                    2}),
                         [](const auto& info) { return std::string(info.param.name); });

// Previewed is the last state before finalisation, so this shows that a preview alone does not
// yield a working paper.
TEST(PaperFigures, AProjectWithoutAFinalisedRunHasNone) {
    const auto figures = working_paper_figures(test::previewed_project());
    ASSERT_FALSE(figures.has_value());
    EXPECT_EQ(figures.error().code, "AUDIT_EXPORT_REQUIRES_FINALISED_SELECTION");
    EXPECT_EQ(figures.error().message, "Finalise a selection before exporting its working paper.");
}

}  // namespace
}  // namespace quarrow::project
