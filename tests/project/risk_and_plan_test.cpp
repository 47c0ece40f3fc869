/*
 * Follows a project from a built population through storing its risk configuration and sampling
 * plan to storing the preview drawn from them. Storing new inputs discards the old preview, so the
 * preview step has to be run again afterwards. Refusals are compared with a copy taken just before
 * the call, to show that nothing was changed, and the selection engine is called directly to
 * supply the expected preview or message. The last tests cover pinning the default factor table in
 * a plan and the comparisons used for materiality and assertion judgements.
 */
#include "project/risk_and_plan.h"
#include "project/project_preview.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "project/lifecycle_inputs.h"
#include "project/project_history_detail.h"
#include "selection/selection_preview.h"
#include "support/decimals.h"
#include "support/preview_inputs.h"

namespace quarrow::project {
namespace {

using namespace quarrow::project::test;
using records::AuditProject;
using records::ValidationIssue;
using K = records::ProjectHistoryKind;

TEST(RiskAndPlan, StoresBothClearsThePreviewAndRecordsTheChange) {
    // Starts from a project that already has a preview, so that the clearing below has something
    // to clear.
    AuditProject p = previewed_project();
    const records::RiskConfig config = agreeing_config(p);
    // Placed after the fixture and the configuration are made, so the counters cover the one call
    // that follows.
    detail::reset_evidence_passes();
    ASSERT_TRUE(set_project_risk_and_plan(p, config, random_plan(3), " lead ", kPreviewed));
    EXPECT_EQ(p.risk_config, config);
    EXPECT_EQ(p.sampling_plan, random_plan(3));
    EXPECT_FALSE(p.current_preview);
    EXPECT_EQ(p.history.back().kind, K::risk_or_plan_updated);
    EXPECT_EQ(p.history.back().actor, "lead");
    EXPECT_EQ(p.history.back().note, "Risk configuration or sampling plan updated; the prior preview was invalidated.");
    expect_fingerprints_current(p);
    // Holds the call to a fixed amount of work: a needless extra pass over the evidence fails here
    // even though the stored result is right.
    EXPECT_EQ(detail::evidence_passes(), (detail::EvidencePasses{0, 0, 1, 1, 0, 1}));
}

TEST(RiskAndPlan, ChecksInOrder) {
    // The setup may change the project, the configuration and the plan together, so a case can
    // plant two faults and show which is reported first.
    struct Case {
        const char* name;
        std::function<void(AuditProject&, records::RiskConfig&, records::SamplingPlan&)> setup;
        const char* code;
        std::optional<std::string> field;
    };
    using C = records::RiskConfig;
    using P = records::SamplingPlan;
    const std::vector<Case> cases = {
        {"finalised first",
         [](AuditProject& p, C& c, P&) {
             p.status = ProjectStatus::finalised;
             // A second fault, behind the finalised status. Getting the status code shows that the
             // methodology is looked at later.
             c.methodology.audit_objective = "other";
         },
         "AUDIT_PROJECT_FINALISED_IMMUTABLE", "status"},
        {"methodology before the population",
         [](AuditProject& p, C& c, P&) {
             p.population.reset();
             // The population is missing as well, yet the methodology is reported, so it is
             // compared first. A single space at the end is enough to differ: the objective is not
             // trimmed before the comparison.
             c.methodology.audit_objective += " ";
         },
         "AUDIT_METHODOLOGY_PROJECT_DETAILS_MISMATCH", "riskConfig.methodology"},
        {"a restated materiality", [](AuditProject&, C& c, P&) { c.methodology.materiality = "100001"; },
         "AUDIT_METHODOLOGY_PROJECT_DETAILS_MISMATCH", "riskConfig.methodology"},
        {"no population", [](AuditProject& p, C&, P&) { p.population.reset(); }, "AUDIT_POPULATION_REQUIRED",
         "population"},
        {"engine refuses the plan",
         [](AuditProject&, C&, P& plan) { plan.manual_additions = {testing::preview::manual("no-such-unit")}; },
         "AUDIT_RISK_OR_PLAN_INVALID", "riskConfig"},
        {"engine refuses the seed", [](AuditProject&, C&, P& plan) { plan.seed = "XYZ"; }, "AUDIT_RISK_OR_PLAN_INVALID",
         "riskConfig"},
    };
    for (const Case& c : cases) {
        AuditProject p = previewed_project();
        records::RiskConfig config = agreeing_config(p);
        records::SamplingPlan plan = random_plan();
        c.setup(p, config, plan);
        // Copied after the setup, so the planted faults belong to the baseline and only changes
        // made by the refused call would show.
        const AuditProject before = p;
        const auto refused = set_project_risk_and_plan(p, config, plan, "auditor", kPreviewed);
        ASSERT_FALSE(refused) << c.name;
        EXPECT_EQ(refused.error().code, c.code) << c.name;
        // A refusal from the engine is reported under riskConfig even when the plan is at fault,
        // as with the unknown unit and the bad seed.
        EXPECT_EQ(refused.error().field, c.field) << c.name;
        EXPECT_EQ(p, before) << c.name;
    }
}

TEST(RiskAndPlan, RefusalTextsAreTheFixedOnesOrTheEngines) {
    AuditProject p = built_project();
    records::SamplingPlan plan = random_plan();
    plan.manual_additions = {testing::preview::manual("no-such-unit")};
    // Asks the engine directly with the same inputs; the project call has to pass its message on
    // word for word.
    const auto engine = selection::preview_selection(*p.population, agreeing_config(p), plan);
    ASSERT_FALSE(engine);
    EXPECT_EQ(set_project_risk_and_plan(p, agreeing_config(p), plan, "auditor", kConfigured).error().message,
              engine.error().message());
    EXPECT_EQ(set_project_risk_and_plan(p, agreeing_config(p), random_plan(), "", kConfigured).error().message,
              "A nonblank risk or plan actor is required.");
    // Done last, because the direct engine call above reads the population. The refused calls left
    // the project as it was, so it can be used again.
    p.population.reset();
    EXPECT_EQ(set_project_risk_and_plan(p, agreeing_config(p), random_plan(), "auditor", kConfigured).error().message,
              "Build the population before configuring risk and selection.");
}

// The paper tells strata apart by name alone: two strata of one name, or a user's stratum under the
// name of the program's own, are refused before anything is stored; distinct names are drawn.
TEST(RiskAndPlan, RefusesStratumNamesAReviewerCouldNotTellApart) {
    using Band = records::StratumMembership::AmountBand;
    // Builds a plan from the given strata and the policy for units that fall into none of them.
    const auto stratified = [](std::vector<records::StratumDefinition> strata,
                               records::UnassignedStratumPolicy unassigned) {
        records::SamplingMethod::Stratified method;
        method.strata = std::move(strata);
        method.unassigned = std::move(unassigned);
        return testing::preview::plan_of(std::move(method));
    };
    const records::UnassignedStratumPolicy excluded = records::UnassignedStratumPolicy::ExcludeWithIssue{};
    // Under this policy the units left over form a stratum of their own, whose id and name come
    // from the plan.
    const records::UnassignedStratumPolicy own =
        records::UnassignedStratumPolicy::SampleAsStratum{"unassigned", "Unassigned residual", 1};
    // In the cases that expect this text, the two strata have different ids and bands that meet at
    // 60, so the shared name is the one thing wrong with them.
    const std::string twice =
        "Two strata are named 'Band'; the working paper tells strata apart by name, so a reviewer could not tell "
        "them apart. Give each stratum a name of its own.";
    struct Case {
        const char* name;
        records::SamplingPlan plan;
        std::optional<std::string> refusal;  // none: stored
    };
    // "Band " with a space at the end gets the same refusal as a second "Band", and the message
    // quotes the name without the space, so names are compared trimmed. The program's own name is
    // refused even under the excluding policy, where no such stratum would be drawn. In the last
    // case that same name is accepted, because there it belongs to the policy's stratum and not to
    // a user's.
    const Case cases[] = {
        {"two strata of one name",
         stratified({{"s-low", "Band", Band{std::nullopt, "60"}, 1}, {"s-mid", "Band", Band{"60", std::nullopt}, 1}},
                    excluded),
         twice},
        {"one name with a space after it",
         stratified({{"s-low", "Band", Band{std::nullopt, "60"}, 1}, {"s-mid", "Band ", Band{"60", std::nullopt}, 1}},
                    excluded),
         twice},
        {"the program's own name",
         stratified({{"s-low", "Unassigned residual", Band{std::nullopt, "60"}, 1}}, excluded),
         "Stratum 's-low' is named 'Unassigned residual', the name the working paper gives the units in no stratum. "
         "Give the stratum a name of its own."},
        {"a user's name beside the program's own stratum",
         stratified({{"s-low", "Low", Band{std::nullopt, "60"}, 1}},
                    records::UnassignedStratumPolicy::SampleAsStratum{"unassigned", "Low", 1}),
         "Two strata are named 'Low'; the working paper tells strata apart by name, so a reviewer could not tell "
         "them apart. Give each stratum a name of its own."},
        {"names that differ", stratified({{"s-low", "Band", Band{std::nullopt, "60"}, 1}}, own), std::nullopt},
    };
    for (const Case& c : cases) {
        AuditProject p = built_project();
        const AuditProject before = p;
        const auto stored = set_project_risk_and_plan(p, agreeing_config(p), c.plan, "auditor", kConfigured);
        if (!c.refusal) {
            // The error is read only if the expectation fails, since the text after the macro is
            // evaluated on failure alone; a stored result has no error to read.
            EXPECT_TRUE(stored.has_value()) << c.name << ": " << stored.error().message;
            continue;
        }
        ASSERT_FALSE(stored.has_value()) << c.name;
        // Same code as an engine refusal, but the field is samplingPlan and not riskConfig, which
        // lets a caller tell the two apart.
        EXPECT_EQ(stored.error(),
                  ValidationIssue::with_message("AUDIT_RISK_OR_PLAN_INVALID", *c.refusal, "samplingPlan"))
            << c.name;
        EXPECT_EQ(p, before) << c.name;
    }
}

TEST(RiskAndPlan, DraftBecomesInProgressAndReopenedStays) {
    AuditProject draft = built_project();
    // Set by hand, so that the move to in_progress is seen to come from the call and not from the
    // fixture.
    draft.status = ProjectStatus::draft;
    ASSERT_TRUE(set_project_risk_and_plan(draft, agreeing_config(draft), random_plan(), "auditor", kConfigured));
    EXPECT_EQ(draft.status, ProjectStatus::in_progress);
    AuditProject reopened = configured_project();
    // Written without refreshing the fingerprints; neither call below refuses the project for
    // that. Both must keep the status, since falling back to in_progress would lose the fact that
    // the project was reopened.
    reopened.status = ProjectStatus::reopened;
    ASSERT_TRUE(set_project_risk_and_plan(reopened, agreeing_config(reopened), random_plan(), "auditor", kConfigured));
    ASSERT_TRUE(preview_project_selection(reopened, "auditor", kPreviewed));
    EXPECT_EQ(reopened.status, ProjectStatus::reopened);
}

TEST(Preview, StoresTheEnginesPreviewEachTime) {
    AuditProject p = configured_project();
    // The reference comes from the engine, given the same three stored inputs that the project
    // step reads.
    const records::SelectionPreview expected =
        selection::preview_selection(*p.population, *p.risk_config, *p.sampling_plan).value();
    ASSERT_TRUE(preview_project_selection(p, " ann ", kPreviewed));
    EXPECT_EQ(p.current_preview, expected);
    EXPECT_EQ(p.history.back().kind, K::preview_created);
    EXPECT_EQ(p.history.back().actor, "ann");
    EXPECT_EQ(p.history.back().note,
              "Selection preview deterministically regenerated from the current population, risk configuration, "
              "plan, and seed.");
    // Running it again with unchanged inputs gives an equal preview but is still recorded: the
    // history then ends with two preview events.
    ASSERT_TRUE(preview_project_selection(p, "ann", kPreviewed));
    EXPECT_EQ(p.current_preview, expected);
    EXPECT_EQ(kinds(p).back(), K::preview_created);
    EXPECT_EQ(kinds(p)[kinds(p).size() - 2], K::preview_created);
    expect_fingerprints_current(p);
}

TEST(Preview, NamesTheFirstMissingState) {
    struct Case {
        const char* name;
        std::function<void(AuditProject&)> setup;
        ValidationIssue issue;
    };
    // The inputs are looked for in a fixed order, and the second case lacks both population and
    // plan to show that the population is named. The last case writes a bad seed straight into the
    // stored plan, past the check made when a plan is set, so that the engine itself fails during
    // the preview.
    const std::vector<Case> cases = {
        {"finalised", [](AuditProject& p) { p.status = ProjectStatus::finalised; },
         ValidationIssue::make("AUDIT_PROJECT_FINALISED_IMMUTABLE",
                               "Reopen the project before changing current working state; prior snapshots remain "
                               "immutable.",
                               "status")},
        {"population first",
         [](AuditProject& p) {
             p.population.reset();
             p.sampling_plan.reset();
         },
         ValidationIssue::make("AUDIT_PROJECT_STATE_REQUIRED", "Current project state is missing 'population'.",
                               "population")},
        {"risk configuration", [](AuditProject& p) { p.risk_config.reset(); },
         ValidationIssue::make("AUDIT_PROJECT_STATE_REQUIRED", "Current project state is missing 'riskConfig'.",
                               "riskConfig")},
        {"plan", [](AuditProject& p) { p.sampling_plan.reset(); },
         ValidationIssue::make("AUDIT_PROJECT_STATE_REQUIRED", "Current project state is missing 'samplingPlan'.",
                               "samplingPlan")},
        {"engine fails", [](AuditProject& p) { p.sampling_plan->seed = "not hex"; },
         ValidationIssue::make("AUDIT_PREVIEW_FAILED", "Seed must be 64 lowercase hexadecimal characters.",
                               "currentPreview")},
    };
    for (const Case& c : cases) {
        // Starts with population, configuration and plan in place, so what the setup removes or
        // spoils is the sole reason for the refusal.
        AuditProject p = configured_project();
        c.setup(p);
        const AuditProject before = p;
        const auto refused = preview_project_selection(p, "auditor", kPreviewed);
        ASSERT_FALSE(refused) << c.name;
        EXPECT_EQ(refused.error(), c.issue) << c.name;
        EXPECT_EQ(p, before) << c.name;
    }
    AuditProject p = configured_project();
    EXPECT_EQ(preview_project_selection(p, " ", kPreviewed).error().message, "A nonblank preview actor is required.");
}

TEST(FactorPolicy, AMonetaryUnitPlanTakesTheDefaultTable) {
    records::SamplingPlan mus = records::test::mus_sampling_plan();
    // A reference into the plan, so the assignment below changes mus itself and gives it a table
    // that differs from the default in its version and its three factors.
    auto& policy = std::get<records::SamplingMethod::MonetaryUnitSampling>(mus.method).judgement.policy;
    policy = {"firm-own", testing::dec("3.00"), testing::dec("2"), testing::dec("1")};
    const records::SamplingPlan pinned = pin_default_risk_factor_policy(mus);
    const auto& pinned_policy = std::get<records::SamplingMethod::MonetaryUnitSampling>(pinned.method).judgement.policy;
    EXPECT_EQ(pinned_policy.policy_version, "wqj-2.78-1.74-0.96-v1");
    // Checked through its JSON text, which also fixes that the factor is written as a quoted
    // string with the digits 2.78.
    EXPECT_EQ(records::to_json_compact(pinned_policy.high), "\"2.78\"");
    EXPECT_EQ(pinned_policy.medium, testing::dec("1.74"));
    EXPECT_EQ(pinned_policy.low, testing::dec("0.96"));
    records::SamplingPlan rest = pinned;
    // Puts the firm's own table back into the pinned plan. If the result equals the plan passed
    // in, pinning replaced the policy and nothing else.
    std::get<records::SamplingMethod::MonetaryUnitSampling>(rest.method).judgement.policy = policy;
    EXPECT_EQ(rest, mus);

    // A plan of another method has no factor table to replace and comes back as it was.
    EXPECT_EQ(pin_default_risk_factor_policy(random_plan()), random_plan());
}

TEST(EngagementFacts, MaterialitySourcesCompareAmountsByValueAndReasonsByBytes) {
    using M = records::SpecificMateriality;
    const M inherited = M::Inherited{};
    const M five_hundred = M::Override{testing::dec("500"), "Covenant"};
    EXPECT_TRUE(optional_materiality_eq(inherited, inherited));
    // 500 and 500.0 are written differently but are the same amount. The next line changes only
    // the case of the reason's first letter, and that is enough to make the sources differ.
    EXPECT_TRUE(optional_materiality_eq(five_hundred, M::Override{testing::dec("500.0"), "Covenant"}));
    EXPECT_FALSE(optional_materiality_eq(five_hundred, M::Override{testing::dec("500"), "covenant"}));
    EXPECT_FALSE(optional_materiality_eq(five_hundred, M::Override{testing::dec("500.01"), "Covenant"}));
    // Tried in both directions, so that a comparison which looks at the kind of one side only
    // would be caught.
    EXPECT_FALSE(optional_materiality_eq(five_hundred, inherited));
    EXPECT_FALSE(optional_materiality_eq(inherited, five_hundred));
}

TEST(EngagementFacts, AssertionGridsCompareEveryMember) {
    using A = records::AssertionJudgement;
    const std::vector<A> grid = records::test::sample_facts().judgements;
    EXPECT_TRUE(assertion_grid_eq(grid, grid));
    // Each round changes one member of the second entry and leaves the rest equal. A comparison
    // that skipped that member, or stopped after the first entry, would call the grids equal; the
    // number printed tells which member was missed.
    for (int member = 0; member < 3; ++member) {
        std::vector<A> other = grid;
        if (member == 0) other[1].assertion = records::Assertion::valuation_and_allocation;
        if (member == 1) other[1].rmm = records::RiskGrade::low;
        if (member == 2) other[1].assurance_obtained = records::AssuranceLevel::high;
        EXPECT_FALSE(assertion_grid_eq(grid, other)) << member;
    }
}

}  // namespace
}  // namespace quarrow::project
