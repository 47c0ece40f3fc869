// Finalising, revising and verifying sample runs: the run as built, the order of the checks, the
// override and metadata rules, the revision chain, and a table of tamperings with the step that
// catches each.

#include "selection/finalisation.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "import/population_integrity.h"
#include "platform/trust_check.h"
#include "records/sample_run_records.h"
#include "selection/mus.h"
#include "selection/risk_config.h"
#include "selection/selection_evidence.h"
#include "selection/selection_preview.h"
#include "support/case_names.h"
#include "support/preview_inputs.h"

namespace quarrow::selection {
namespace {

using namespace testing::preview;
using records::SampleRun;
using records::SamplingMethod;
using records::StratumDefinition;
using Kind = FinalisationError::Kind;

// The population has a fresh source row per line each time it is built, so each is built once.
const records::PopulationResult& population() {
    static const records::PopulationResult built = sample_population();
    return built;
}

records::PopulationResult with_control_total(records::PopulationResult p, records::ControlTotalStatus status) {
    p.control_total = std::move(status);
    p.population_fingerprint = import::compute_population_fingerprint(p, 1);
    return p;
}

const records::PopulationResult& unresolved_population() {
    static const records::PopulationResult built =
        with_control_total(population(), records::ControlTotalDifferenceUnresolved{"1000", "990", "10"});
    return built;
}

// Two strata and the unassigned units as one more; the named stratum asks for more than it has, so
// the run carries a shortfall issue. Manual additions out of unit-id order.
records::SamplingPlan stratified_plan() {
    records::SamplingPlan plan = plan_of(SamplingMethod::Stratified{
        {StratumDefinition{"small", "Small", records::StratumMembership::AmountBand{std::nullopt, "300"}, 2},
         StratumDefinition{"named", "Named", records::StratumMembership::NamedUnitSet{{"P4", "P5"}}, 3}},
        records::UnassignedStratumPolicy::SampleAsStratum{"rest", "The rest", 1}});
    plan.manual_additions = {manual("P6"), manual("K2", "bob")};
    return plan;
}

records::SamplingPlan mus_plan() {
    records::MusJudgement judgement;
    judgement.specific_materiality = *platform::Decimal::parse("1000");
    judgement.judgements = {
        {records::Assertion::existence_and_occurrence, records::RiskGrade::high, records::AssuranceLevel::none}};
    judgement.policy = default_risk_factor_policy();
    return plan_of(SamplingMethod::MonetaryUnitSampling{judgement});
}

FinalisationMetadata metadata(std::string run_id = "run-1") {
    return {std::move(run_id), "ann", "2025-03-02T10:00:00+01:00", std::nullopt};
}

records::FirmPolicyOverride policy_override() {
    return {"carol", "Difference below clearly trivial", "FP-12", "2025-03-01T08:00:00Z"};
}

SampleRun finalised_or_fail(const records::PopulationResult& p, const records::SamplingPlan& plan,
                            std::optional<records::FirmPolicyOverride> given = std::nullopt,
                            FinalisationMetadata meta = metadata()) {
    auto run = finalise_sample_run(p, sample_config(), plan, std::move(meta), std::move(given));
    EXPECT_TRUE(run.has_value()) << (run ? "" : run.error().message());
    return run ? *run : SampleRun{};
}

std::string message_of(const std::expected<void, FinalisationError>& result) {
    return result ? "verified" : result.error().message();
}
template <class T>
std::string message_of(const std::expected<T, FinalisationError>& result) {
    return result ? "finalised" : result.error().message();
}

std::string tampered(std::string detail) { return "Sample run verification failed: " + detail; }

// ---------------------------------------------------------------------------------------------
// The run as finalisation builds it

TEST(FinaliseSampleRun, BuildsAVerifiedRunFromThePreview) {
    const records::SamplingPlan plan = stratified_plan();
    FinalisationMetadata meta = metadata();
    meta.pair_id = "pair-7";
    const SampleRun run = finalised_or_fail(population(), plan, std::nullopt, meta);
    const records::SelectionPreview preview = preview_or_fail(population(), sample_config(), plan);

    EXPECT_EQ(run.sample_run_version, "audit-sample-run-v2");
    EXPECT_EQ(run.state, records::RunState::Finalised);
    EXPECT_EQ(run.run_id, "run-1");
    EXPECT_EQ(run.revision, 1u);
    EXPECT_EQ(run.prior_run_id, std::nullopt);
    EXPECT_EQ(run.actor, "ann");
    EXPECT_EQ(run.finalised_at, "2025-03-02T10:00:00+01:00");
    EXPECT_EQ(run.risk_engine_version, "audit-risk-engine-v3");
    EXPECT_EQ(run.selection_engine_version, "sha256-counter-fisher-yates-v1");
    EXPECT_EQ(run.population_fingerprint, population().population_fingerprint);
    EXPECT_EQ(run.import_decisions, population().decisions);
    EXPECT_EQ(run.seed, plan.seed);
    // The plan as passed in: its manual additions keep their order.
    EXPECT_EQ(run.sampling_plan, plan);
    EXPECT_EQ(run.risk_config, sample_config());
    EXPECT_EQ(run.selected_units, preview.selected_units);
    EXPECT_EQ(run.coverage, preview.coverage);
    EXPECT_EQ(run.strata, preview.strata);
    EXPECT_EQ(run.exclusions, preview.exclusions);
    EXPECT_EQ(run.issues, preview.issues);
    EXPECT_FALSE(run.issues.empty());
    EXPECT_EQ(run.sampling_plan_fingerprint, preview.sampling_plan_fingerprint);
    EXPECT_EQ(run.selection_fingerprint, preview.selection_fingerprint);
    EXPECT_EQ(run.risk_config_fingerprint, preview.risk_config_fingerprint);
    EXPECT_EQ(run.methodology_fingerprint, preview.methodology_fingerprint);
    EXPECT_EQ(run.mus_plan, std::nullopt);
    EXPECT_EQ(run.firm_policy_override, std::nullopt);
    EXPECT_EQ(run.disclaimer, records::PROFESSIONAL_JUDGEMENT_DISCLAIMER);
    EXPECT_EQ(run.record_fingerprint, records::sample_run_record_fingerprint(run));
    EXPECT_EQ(run.record_fingerprint.size(), 64u);
    EXPECT_EQ(message_of(verify_sample_run(run, population())), "verified");

    // The pair id is not kept: the same run comes out without it, and on several threads.
    meta.pair_id.reset();
    auto again = finalise_sample_run(population(), sample_config(), plan, meta, std::nullopt, 0);
    ASSERT_TRUE(again.has_value()) << again.error().message();
    EXPECT_TRUE(*again == run);
    EXPECT_EQ(message_of(verify_sample_run(*again, population(), 0)), "verified");
}

// A ledger read with credits positive: two invoices (debits, printed negative) and a receipt. A
// run of an earlier build, drawn by the printed sign, records no reading: it verifies and is written
// again byte for byte. A run drawn now takes each line's side and records that it did; without
// that record it no longer verifies.
TEST(FinaliseSampleRun, AnUnusualSignRunIsVerifiedByTheReadingItWasDrawnWith) {
    const records::PopulationResult p =
        rk::population({rk::unit("INV-1", {rk::Line().credits_positive("150", "0")}, "-150", "150"),
                        rk::unit("INV-2", {rk::Line().credits_positive("720", "0")}, "-720", "720"),
                        rk::unit("REC-1", {rk::Line().credits_positive("0", "80")}, "80", "80")});
    const records::RiskConfig config =
        rk::config({rk::rule("R1", R::UnusualSign{records::ExpectedSign::debit, false})});
    const records::SamplingPlan plan = plan_of(SamplingMethod::Random{0});
    const auto units = [](const SampleRun& run) {
        std::vector<std::string> ids;
        for (const records::SelectedUnit& u : run.selected_units) ids.push_back(u.unit_id);
        return ids;
    };
    const auto text = [](const SampleRun& run) {
        std::string out;
        run.write_json_compact(out);
        return out;
    };

    DerivedForFinalisation as_printed;
    as_printed.section.unusual_sign_reading = std::nullopt;
    const auto earlier = finalise_sample_run(p, config, plan, metadata(), std::nullopt, 1, as_printed);
    ASSERT_TRUE(earlier.has_value()) << earlier.error().message();
    EXPECT_EQ(units(*earlier), (std::vector<std::string>{"INV-1", "INV-2"}));
    EXPECT_EQ(earlier->unusual_sign_reading, std::nullopt);
    const std::string stored = text(*earlier);
    EXPECT_EQ(stored.find("unusualSignReading"), std::string::npos);
    const auto read = SampleRun::read_json(stored);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(text(*read), stored);
    EXPECT_EQ(message_of(verify_sample_run(*read, p)), "verified");
    EXPECT_EQ(message_of(verify_sample_run(*read, p, 0)), "verified");

    const auto now = finalise_sample_run(p, config, plan, metadata(), std::nullopt);
    ASSERT_TRUE(now.has_value()) << now.error().message();
    EXPECT_EQ(units(*now), (std::vector<std::string>{"REC-1"}));
    EXPECT_NE(text(*now).find(R"("recordFingerprint":")" + now->record_fingerprint +
                              R"(","unusualSignReading":"debit_positive"})"),
              std::string::npos);
    EXPECT_EQ(message_of(verify_sample_run(*now, p)), "verified");

    SampleRun unmarked = *now;
    unmarked.unusual_sign_reading.reset();
    unmarked.record_fingerprint = records::sample_run_record_fingerprint(unmarked);
    EXPECT_EQ(message_of(verify_sample_run(unmarked, p)),
              tampered("deterministic regeneration differs from stored selection"));
}

TEST(FinaliseSampleRun, MonetaryUnitRunKeepsItsPlan) {
    const SampleRun run = finalised_or_fail(population(), mus_plan());
    const records::SelectionPreview preview = preview_or_fail(population(), sample_config(), mus_plan());
    ASSERT_TRUE(run.mus_plan.has_value());
    EXPECT_EQ(run.mus_plan, preview.mus_plan);
    EXPECT_EQ(message_of(verify_sample_run(run, population())), "verified");
}

// ---------------------------------------------------------------------------------------------
// Checks before the preview, and their order

struct FinaliseFailure {
    const char* name;
    bool broken_population;
    FinalisationMetadata meta;
    bool unresolved;
    std::optional<records::FirmPolicyOverride> given;
    bool invalid_plan;
    std::string message;
};

class FinaliseFailures : public ::testing::TestWithParam<FinaliseFailure> {};

TEST_P(FinaliseFailures, FailWithTheFirstCheckInOrder) {
    const FinaliseFailure& c = GetParam();
    records::PopulationResult p = c.unresolved ? unresolved_population() : population();
    if (c.broken_population) p.population_fingerprint = std::string(64, '0');
    records::SamplingPlan plan = stratified_plan();
    if (c.invalid_plan) plan.plan_version = " ";
    EXPECT_EQ(message_of(finalise_sample_run(p, sample_config(), plan, c.meta, c.given)), c.message);
}

const FinalisationMetadata kBlankRunId{" ", "ann", "2025-03-02T10:00:00Z", std::nullopt};

INSTANTIATE_TEST_SUITE_P(
    Order, FinaliseFailures,
    ::testing::Values(
        FinaliseFailure{"population before metadata", true, kBlankRunId, false, std::nullopt, true,
                        "Population integrity failure: Population fingerprint is invalid."},
        FinaliseFailure{"metadata before override", false, kBlankRunId, false, policy_override(), true,
                        "Invalid finalisation metadata: run id and actor are required"},
        FinaliseFailure{"override before preview", false, metadata(), false, policy_override(), true,
                        "Invalid firm-policy override: override supplied although the control total is not "
                        "unresolved"},
        FinaliseFailure{"override required before preview", false, metadata(), true, std::nullopt, true,
                        "Unresolved control-total difference blocks finalisation without a documented firm-policy "
                        "override."},
        FinaliseFailure{"preview failure keeps its whole text", false, metadata(), false, std::nullopt, true,
                        "Selection preview failed: Invalid sampling plan: plan version is required"}),
    [](const auto& info) { return testing::case_name(info.index, info.param.name); });

TEST(FinaliseSampleRun, InnerPreviewsStillRefuseARepeatedUnitId) {
    // The integrity check, made once up front, does not look for repeated ids; the previews inside
    // skip only that check.
    const records::PopulationResult p = testing::risk::population({unit("P1", "100"), unit("P1", "200")});
    EXPECT_EQ(message_of(finalise_sample_run(p, sample_config(), plan_of(SamplingMethod::Random{1}), metadata(),
                                             std::nullopt)),
              "Selection preview failed: Invalid population: Sampling unit 'P1' appears more than once.");
}

// Blank means empty after removing White_Space at either end; a timestamp needs an explicit offset.
struct MetadataCase {
    std::string run_id;
    std::string actor;
    std::string finalised_at;
    std::optional<std::string> pair_id;
    std::string message;
};

class FinalisationMetadataChecks : public ::testing::TestWithParam<MetadataCase> {};

TEST_P(FinalisationMetadataChecks, AcceptOrRefuse) {
    const MetadataCase& c = GetParam();
    EXPECT_EQ(message_of(finalise_sample_run(population(), sample_config(), stratified_plan(),
                                             {c.run_id, c.actor, c.finalised_at, c.pair_id}, std::nullopt)),
              c.message);
}

const std::string kRequired = "Invalid finalisation metadata: run id and actor are required";
const std::string kExplicit = "Invalid finalisation metadata: finalised_at must be an explicit RFC 3339 timestamp";
const std::string kAt = "2025-03-02T10:00:00Z";

INSTANTIATE_TEST_SUITE_P(Metadata, FinalisationMetadataChecks,
                         ::testing::Values(MetadataCase{"", "ann", kAt, {}, kRequired},
                                           MetadataCase{" \t\n", "ann", kAt, {}, kRequired},
                                           MetadataCase{"\u00a0\u2003", "ann", kAt, {}, kRequired},
                                           MetadataCase{"run-1", "\u3000", kAt, {}, kRequired},
                                           MetadataCase{"run 1", " ann ", kAt, {}, "finalised"},
                                           MetadataCase{"run-1", "ann", "2025-03-02", {}, kExplicit},
                                           MetadataCase{"run-1", "ann", "2025-03-02T10:00:00", {}, kExplicit},
                                           MetadataCase{"run-1", "ann", "", {}, kExplicit},
                                           MetadataCase{"run-1", "ann", "2025-02-30T10:00:00Z", {}, kExplicit},
                                           MetadataCase{"run-1", "ann", "2025-03-02T10:00:00-05:30", {}, "finalised"},
                                           // The pair id is not tested.
                                           MetadataCase{"run-1", "ann", kAt, " ", "finalised"}),
                         [](const auto& info) {
                             const MetadataCase& c = info.param;
                             return testing::case_name(info.index, c.run_id + " " + c.actor + " " + c.finalised_at);
                         });

// ---------------------------------------------------------------------------------------------
// The firm-policy override: accepted exactly when the control total has an unresolved difference

struct OverrideCase {
    const char* name;
    records::ControlTotalStatus status;
    std::optional<records::FirmPolicyOverride> given;
    std::string message;
};

records::FirmPolicyOverride override_with(std::string records::FirmPolicyOverride::* member, std::string text) {
    records::FirmPolicyOverride o = policy_override();
    o.*member = std::move(text);
    return o;
}

class OverrideRules : public ::testing::TestWithParam<OverrideCase> {};

TEST_P(OverrideRules, AcceptOrRefuse) {
    const OverrideCase& c = GetParam();
    const records::PopulationResult p = with_control_total(population(), c.status);
    auto run = finalise_sample_run(p, sample_config(), stratified_plan(), metadata(), c.given);
    EXPECT_EQ(message_of(run), c.message);
    if (run) {
        EXPECT_EQ(run->firm_policy_override, c.given);
        EXPECT_EQ(message_of(verify_sample_run(*run, p)), "verified");
    }
}

using records::FirmPolicyOverride;
const records::ControlTotalStatus kUnresolved = records::ControlTotalDifferenceUnresolved{"1000", "990", "10"};
const std::string kNotUnresolved =
    "Invalid firm-policy override: override supplied although the control total is not unresolved";
const std::string kAuthorizedAt = "Invalid firm-policy override: authorized_at must be an explicit RFC 3339 timestamp";

INSTANTIATE_TEST_SUITE_P(
    Override, OverrideRules,
    ::testing::Values(
        OverrideCase{"unresolved without", kUnresolved, std::nullopt,
                     "Unresolved control-total difference blocks finalisation without a documented firm-policy "
                     "override."},
        OverrideCase{"unresolved complete", kUnresolved, policy_override(), "finalised"},
        OverrideCase{"blank actor", kUnresolved, override_with(&FirmPolicyOverride::actor, " "),
                     "Invalid firm-policy override: actor is required"},
        OverrideCase{"blank reason", kUnresolved, override_with(&FirmPolicyOverride::reason, "\t"),
                     "Invalid firm-policy override: reason is required"},
        OverrideCase{"blank policy reference", kUnresolved,
                     override_with(&FirmPolicyOverride::policy_reference, "\u2028"),
                     "Invalid firm-policy override: policy reference is required"},
        OverrideCase{"date only", kUnresolved, override_with(&FirmPolicyOverride::authorized_at, "2025-03-01"),
                     kAuthorizedAt},
        OverrideCase{"no offset", kUnresolved, override_with(&FirmPolicyOverride::authorized_at, "2025-03-01T08:00:00"),
                     kAuthorizedAt},
        OverrideCase{"reconciled", records::ControlTotalReconciled{"1000", "1000", "0"}, policy_override(),
                     kNotUnresolved},
        OverrideCase{"explained", records::ControlTotalDifferenceExplained{"1000", "990", "10", "Timing"},
                     policy_override(), kNotUnresolved},
        OverrideCase{"none available", records::ControlTotalNoneAvailable{}, policy_override(), kNotUnresolved},
        OverrideCase{"reconciled without", records::ControlTotalReconciled{"1000", "1000", "0"}, std::nullopt,
                     "finalised"}),
    [](const auto& info) { return testing::case_name(info.index, info.param.name); });

TEST(FinaliseSampleRun, BlankOverrideTextsAreReportedInOrder) {
    records::FirmPolicyOverride o = policy_override();
    o.reason = " ";
    o.policy_reference = "";
    o.authorized_at = "soon";
    EXPECT_EQ(
        message_of(finalise_sample_run(unresolved_population(), sample_config(), stratified_plan(), metadata(), o)),
        "Invalid firm-policy override: reason is required");
}

// ---------------------------------------------------------------------------------------------
// Revision

SampleRun resealed(SampleRun run) {
    run.record_fingerprint = records::sample_run_record_fingerprint(run);
    return run;
}

TEST(ReviseSampleRun, ChainsRevisionsThatEachVerify) {
    const SampleRun first = finalised_or_fail(population(), stratified_plan());
    auto second = revise_sample_run(first, population(), sample_config(), mus_plan(), metadata("run-2"), std::nullopt);
    ASSERT_TRUE(second.has_value()) << second.error().message();
    EXPECT_EQ(second->revision, 2u);
    EXPECT_EQ(second->prior_run_id, "run-1");
    EXPECT_TRUE(second->mus_plan.has_value());
    EXPECT_EQ(message_of(verify_sample_run(*second, population())), "verified");

    // A revision may come from another population; it names only its immediate predecessor.
    auto third = revise_sample_run(*second, unresolved_population(), sample_config(), stratified_plan(),
                                   metadata("run-1"), policy_override());
    ASSERT_TRUE(third.has_value()) << third.error().message();
    EXPECT_EQ(third->revision, 3u);
    EXPECT_EQ(third->prior_run_id, "run-2");
    EXPECT_EQ(message_of(verify_sample_run(*third, unresolved_population())), "verified");
    // The earlier run is unchanged and still verifies against its own population.
    EXPECT_EQ(message_of(verify_sample_run(first, population())), "verified");
}

struct RevisionCase {
    const char* name;
    void (*edit)(SampleRun&);
    bool reseal;
    std::string run_id;
    std::string message;
};

class RevisionChecks : public ::testing::TestWithParam<RevisionCase> {};

TEST_P(RevisionChecks, InTheirOrder) {
    const RevisionCase& c = GetParam();
    SampleRun prior = finalised_or_fail(population(), stratified_plan());
    c.edit(prior);
    if (c.reseal) prior = resealed(std::move(prior));
    auto revised =
        revise_sample_run(prior, population(), sample_config(), stratified_plan(), metadata(c.run_id), std::nullopt);
    EXPECT_EQ(message_of(revised), c.message);
    if (revised) {
        EXPECT_EQ(revised->revision, prior.revision + 1);
        EXPECT_EQ(revised->prior_run_id, prior.run_id);
    }
}

void no_edit(SampleRun&) {}
void to_preview(SampleRun& r) { r.state = records::RunState::Preview; }
void alter_actor(SampleRun& r) { r.actor = "mallory"; }
void alter_seed(SampleRun& r) { r.seed = std::string(64, 'e'); }
void max_revision(SampleRun& r) { r.revision = std::numeric_limits<std::uint32_t>::max(); }
void below_max_revision(SampleRun& r) { r.revision = std::numeric_limits<std::uint32_t>::max() - 1; }

INSTANTIATE_TEST_SUITE_P(
    Revision, RevisionChecks,
    ::testing::Values(
        RevisionCase{"not finalised", to_preview, true, "run-2", "Sample run is not finalised."},
        RevisionCase{"not finalised before fingerprint", to_preview, false, "run-1", "Sample run is not finalised."},
        RevisionCase{"fingerprint altered", alter_actor, false, "run-2",
                     "Sample run verification failed: prior run record fingerprint mismatch"},
        RevisionCase{"same run id", no_edit, false, "run-1", "A revision must use a new run id."},
        // Exact comparison: an id that differs only in white space is a new id.
        RevisionCase{"run id with a space", no_edit, false, "run-1 ", "finalised"},
        RevisionCase{"same run id before overflow", max_revision, true, "run-1", "A revision must use a new run id."},
        RevisionCase{"overflow", max_revision, true, "run-2", "Invalid finalisation metadata: revision overflow"},
        RevisionCase{"last revision", below_max_revision, true, "run-2", "finalised"},
        // The prior is not otherwise verified.
        RevisionCase{"prior edited and resealed", alter_seed, true, "run-2", "finalised"}),
    [](const auto& info) { return testing::case_name(info.index, info.param.name); });

// ---------------------------------------------------------------------------------------------
// Verification: one edited field per row, with the step and text that catch it

enum class Base : std::uint8_t { stratified, monetary_unit, unresolved };

const records::PopulationResult& population_of(Base base) {
    return base == Base::unresolved ? unresolved_population() : population();
}

const SampleRun& base_run(Base base) {
    static const SampleRun stratified = finalised_or_fail(population(), stratified_plan());
    static const SampleRun mus = finalised_or_fail(population(), mus_plan());
    static const SampleRun unresolved =
        finalised_or_fail(unresolved_population(), stratified_plan(), policy_override());
    switch (base) {
        case Base::stratified:
            return stratified;
        case Base::monetary_unit:
            return mus;
        case Base::unresolved:
            break;
    }
    return unresolved;
}

struct Tampering {
    const char* name;
    Base base;
    void (*edit)(SampleRun&);
    bool reseal;  // the record fingerprint recomputed after the edit
    std::string message;
};

class Tamperings : public ::testing::TestWithParam<Tampering> {};

TEST_P(Tamperings, FailAtTheirStep) {
    const Tampering& c = GetParam();
    SampleRun run = base_run(c.base);
    c.edit(run);
    if (c.reseal) run = resealed(std::move(run));
    EXPECT_EQ(message_of(verify_sample_run(run, population_of(c.base))), c.message);
    // On several threads the derived selection is let go elsewhere; the verdict is the same.
    EXPECT_EQ(message_of(verify_sample_run(run, population_of(c.base), 0)), c.message);
}

records::SelectedUnit& unit_named(SampleRun& r, std::string_view id) {
    for (auto& u : r.selected_units) {
        if (u.unit_id == id) return u;
    }
    ADD_FAILURE() << "no selected unit " << id;
    return r.selected_units.front();
}

// The first rule reason of a carved-out unit.
records::RuleMatch& first_match(SampleRun& r) {
    for (auto& reason : unit_named(r, "K2").reasons) {
        if (auto* rule = std::get_if<records::SelectionReason::RiskRule>(&reason)) return rule->matched;
    }
    ADD_FAILURE() << "no rule reason";
    static records::RuleMatch none;
    return none;
}

records::SamplingMethod::Stratified& strata_of(SampleRun& r) {
    return std::get<records::SamplingMethod::Stratified>(r.sampling_plan.method);
}

const std::string kProvenance = tampered("stored population provenance differs from supplied population");
const std::string kRegeneration = tampered("deterministic regeneration differs from stored selection");
const std::string kConstants = tampered("provenance version, seed, selection engine, or disclaimer changed");
const std::string kRecord = tampered("sample-run record fingerprint mismatch");
const std::string kPlanFingerprint = tampered("sampling-plan fingerprint mismatch");
const std::string kRiskFingerprint = tampered("risk configuration fingerprint mismatch");

const std::string kHex = std::string(64, 'a');

INSTANTIATE_TEST_SUITE_P(
    Verify, Tamperings,
    ::testing::Values(
        Tampering{"untouched", Base::stratified, [](SampleRun&) {}, false, "verified"},
        Tampering{"untouched monetary unit", Base::monetary_unit, [](SampleRun&) {}, false, "verified"},
        Tampering{"untouched with override", Base::unresolved, [](SampleRun&) {}, false, "verified"},
        // Steps 1 and 2.
        Tampering{"state preview", Base::stratified, [](SampleRun& r) { r.state = records::RunState::Preview; }, true,
                  "Sample run is not finalised."},
        Tampering{"schema version", Base::stratified,
                  [](SampleRun& r) { r.sample_run_version = "audit-sample-run-v1"; }, true,
                  tampered("sample-run schema version changed")},
        // Step 4: the eight provenance members.
        Tampering{"population fingerprint", Base::stratified, [](SampleRun& r) { r.population_fingerprint = kHex; },
                  true, kProvenance},
        Tampering{"population version", Base::stratified,
                  [](SampleRun& r) { r.population_version = "audit-population-v3"; }, true, kProvenance},
        Tampering{"import version", Base::stratified,
                  [](SampleRun& r) { r.import_version = "audit-import-preflight-v2"; }, true, kProvenance},
        Tampering{"mapping fingerprint", Base::stratified, [](SampleRun& r) { r.mapping_fingerprint = kHex; }, true,
                  kProvenance},
        Tampering{"import decisions", Base::stratified,
                  [](SampleRun& r) {
                      r.import_decisions.user_exclusions.push_back({9, "duplicate", "ann", "2025-01-01T00:00:00Z"});
                  },
                  true, kProvenance},
        Tampering{"source workbook fingerprint", Base::stratified,
                  [](SampleRun& r) { r.source_workbook_fingerprint = kHex; }, true, kProvenance},
        Tampering{"sheet name", Base::stratified, [](SampleRun& r) { r.sheet_name += " "; }, true, kProvenance},
        Tampering{"sampling unit", Base::stratified,
                  [](SampleRun& r) { r.sampling_unit = records::SamplingUnitKind::journal; }, true, kProvenance},
        // Steps 5 and 6: the stored metadata and override judged against the supplied population.
        Tampering{"run id blank", Base::stratified, [](SampleRun& r) { r.run_id = "\u00a0"; }, true,
                  "Invalid finalisation metadata: run id and actor are required"},
        Tampering{"finalised at without offset", Base::stratified,
                  [](SampleRun& r) { r.finalised_at = "2025-03-02T10:00:00"; }, true,
                  "Invalid finalisation metadata: finalised_at must be an explicit RFC 3339 timestamp"},
        Tampering{"override added", Base::stratified, [](SampleRun& r) { r.firm_policy_override = policy_override(); },
                  true, "Invalid firm-policy override: override supplied although the control total is not unresolved"},
        Tampering{"override removed", Base::unresolved, [](SampleRun& r) { r.firm_policy_override.reset(); }, true,
                  "Unresolved control-total difference blocks finalisation without a documented firm-policy "
                  "override."},
        Tampering{"override policy reference blank", Base::unresolved,
                  [](SampleRun& r) { r.firm_policy_override->policy_reference = " "; }, true,
                  "Invalid firm-policy override: policy reference is required"},
        // Steps 7 to 9: the input fingerprints.
        Tampering{"rule name", Base::stratified,
                  [](SampleRun& r) { r.risk_config.rules[0].control.name = "Renamed"; }, true, kRiskFingerprint},
        Tampering{"risk config fingerprint", Base::stratified, [](SampleRun& r) { r.risk_config_fingerprint = kHex; },
                  true, kRiskFingerprint},
        Tampering{"methodology fingerprint", Base::stratified, [](SampleRun& r) { r.methodology_fingerprint = kHex; },
                  true, tampered("methodology fingerprint mismatch")},
        Tampering{"plan stratum size", Base::stratified, [](SampleRun& r) { strata_of(r).strata[1].requested_size = 1; },
                  true, kPlanFingerprint},
        Tampering{"seed with the plan's seed", Base::stratified,
                  [](SampleRun& r) { r.seed = r.sampling_plan.seed = std::string(64, 'e'); }, true, kPlanFingerprint},
        Tampering{"plan fingerprint", Base::stratified, [](SampleRun& r) { r.sampling_plan_fingerprint = kHex; }, true,
                  kPlanFingerprint},
        // Step 11: the selection derived again, compared without normalising.
        Tampering{"plan edited with its fingerprint", Base::stratified,
                  [](SampleRun& r) {
                      strata_of(r).strata[1].requested_size = 2;
                      r.sampling_plan_fingerprint = sampling_plan_fingerprint(r.sampling_plan);
                  },
                  true, kRegeneration},
        Tampering{"manual reason text", Base::stratified,
                  [](SampleRun& r) {
                      for (auto& reason : unit_named(r, "P6").reasons) {
                          if (auto* m = std::get_if<records::SelectionReason::ManualAddition>(&reason))
                              m->reason += ".";
                      }
                  },
                  true, kRegeneration},
        Tampering{"issue message", Base::stratified, [](SampleRun& r) { r.issues.front().message += " "; }, true,
                  kRegeneration},
        Tampering{"coverage value as another text", Base::stratified,
                  [](SampleRun& r) { r.coverage.eligible_population.absolute_value += ".0"; }, true, kRegeneration},
        Tampering{"stratum outcome", Base::stratified, [](SampleRun& r) { r.strata.front().shortfall += 1; }, true,
                  kRegeneration},
        Tampering{"exclusions", Base::stratified, [](SampleRun& r) { r.exclusions.structural_rows = 1; }, true,
                  kRegeneration},
        Tampering{"rule match evidence", Base::stratified,
                  [](SampleRun& r) { first_match(r).evidence["note"] = "x"; }, true, kRegeneration},
        Tampering{"rule match affected rows", Base::stratified,
                  [](SampleRun& r) { first_match(r).affected_source_rows.clear(); }, true, kRegeneration},
        Tampering{"category removed", Base::stratified,
                  [](SampleRun& r) { unit_named(r, "K2").categories.erase(records::SelectionCategory::manual_addition); },
                  true, kRegeneration},
        Tampering{"selected unit dropped", Base::stratified, [](SampleRun& r) { r.selected_units.pop_back(); }, true,
                  kRegeneration},
        // The monetary-unit plan is derived again too.
        Tampering{"monetary-unit interval", Base::monetary_unit,
                  [](SampleRun& r) { r.mus_plan->sampling_interval = *platform::Decimal::parse("1"); }, true,
                  kRegeneration},
        Tampering{"monetary-unit sample size", Base::monetary_unit, [](SampleRun& r) { r.mus_plan->sample_size += 1; },
                  true, kRegeneration},
        Tampering{"monetary-unit factor flag", Base::monetary_unit,
                  [](SampleRun& r) { r.mus_plan->assertion_factors[0].clamped_at_zero = true; }, true, kRegeneration},
        Tampering{"monetary-unit engine version", Base::monetary_unit,
                  [](SampleRun& r) { r.mus_plan->engine_version += "x"; }, true, kRegeneration},
        Tampering{"monetary-unit plan removed", Base::monetary_unit, [](SampleRun& r) { r.mus_plan.reset(); }, true,
                  kRegeneration},
        Tampering{"monetary-unit plan added", Base::stratified,
                  [](SampleRun& r) { r.mus_plan = base_run(Base::monetary_unit).mus_plan; }, true, kRegeneration},
        // Steps 12 and 13.
        Tampering{"selection fingerprint", Base::stratified, [](SampleRun& r) { r.selection_fingerprint = kHex; }, true,
                  tampered("selection fingerprint mismatch")},
        Tampering{"seed alone", Base::stratified, [](SampleRun& r) { r.seed = std::string(64, 'e'); }, true,
                  kConstants},
        Tampering{"risk engine version", Base::stratified,
                  [](SampleRun& r) { r.risk_engine_version = "audit-risk-engine-v2"; }, true, kConstants},
        Tampering{"selection engine version", Base::stratified,
                  [](SampleRun& r) { r.selection_engine_version = "sha256_counter_fisher_yates_v1"; }, true,
                  kConstants},
        Tampering{"disclaimer", Base::stratified, [](SampleRun& r) { r.disclaimer.pop_back(); }, true, kConstants},
        // Step 14: what nothing derives again.
        Tampering{"revision", Base::stratified, [](SampleRun& r) { r.revision = 7; }, false, kRecord},
        Tampering{"prior run id", Base::stratified, [](SampleRun& r) { r.prior_run_id = "run-0"; }, false, kRecord},
        Tampering{"actor", Base::stratified, [](SampleRun& r) { r.actor = "mallory"; }, false, kRecord},
        Tampering{"finalised at", Base::stratified, [](SampleRun& r) { r.finalised_at = "2025-03-03T10:00:00Z"; },
                  false, kRecord},
        Tampering{"override authorized at", Base::unresolved,
                  [](SampleRun& r) { r.firm_policy_override->authorized_at = "2025-03-01T08:00:01Z"; }, false,
                  kRecord},
        Tampering{"monetary-unit materiality, same value in another text", Base::monetary_unit,
                  [](SampleRun& r) { r.mus_plan->specific_materiality = *platform::Decimal::parse("1000.000"); },
                  false, kRecord},
        Tampering{"record fingerprint", Base::stratified, [](SampleRun& r) { r.record_fingerprint = kHex; }, false,
                  kRecord}),
    [](const auto& info) { return testing::case_name(info.index, info.param.name); });

TEST(VerifySampleRun, AgainstAnotherPopulation) {
    const SampleRun& run = base_run(Base::stratified);
    // The same units read again: new source rows, so another population fingerprint.
    EXPECT_EQ(message_of(verify_sample_run(run, sample_population())), kProvenance);

    records::PopulationResult broken = population();
    broken.units.pop_back();
    EXPECT_EQ(message_of(verify_sample_run(run, broken)),
              "Population integrity failure: Population fingerprint is invalid.");
    // The state and the schema version are looked at before the population.
    SampleRun preview_state = run;
    preview_state.state = records::RunState::Preview;
    EXPECT_EQ(message_of(verify_sample_run(preview_state, broken)), "Sample run is not finalised.");
}

TEST(VerifySampleRun, TheOverrideIsJudgedAgainstTheSuppliedPopulation) {
    // The difference was resolved afterwards, and the run's provenance made to name that
    // population: the override it carries is no longer needed, so it is refused.
    const records::PopulationResult resolved =
        with_control_total(population(), records::ControlTotalReconciled{"1000", "1000", "0"});
    SampleRun run = base_run(Base::unresolved);
    run.population_fingerprint = resolved.population_fingerprint;
    run = resealed(std::move(run));
    EXPECT_EQ(message_of(verify_sample_run(run, resolved)),
              "Invalid firm-policy override: override supplied although the control total is not unresolved");
}

TEST(VerifySampleRun, AStoredRunReadBackVerifies) {
    const SampleRun& run = base_run(Base::monetary_unit);
    std::string text;
    run.write_json_compact(text);
    auto read = SampleRun::read_json(text);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(message_of(verify_sample_run(*read, population())), "verified");
}

// Runs stored before the plan's population amount kept its scale carry the normalised text ("301"
// where the sum is 301.00); the plan is compared by value, so they still verify.
TEST(VerifySampleRun, AStoredRunWithTheNormalisedPopulationAmountVerifies) {
    static const records::PopulationResult halves =
        rk::population({unit("A", "100.50"), unit("B", "200.25"), unit("C", "0.25")});
    SampleRun run = finalised_or_fail(halves, mus_plan());
    ASSERT_TRUE(run.mus_plan.has_value());
    EXPECT_EQ(run.mus_plan->population_amount.to_string(), "301.00");
    run.mus_plan->population_amount = *platform::Decimal::parse("301");
    run = resealed(std::move(run));
    std::string text;
    run.write_json_compact(text);
    ASSERT_NE(text.find("\"populationAmount\":\"301\""), std::string::npos);
    auto read = SampleRun::read_json(text);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(message_of(verify_sample_run(*read, halves)), "verified");
}

// What the caller derived is taken as made: when right, the verdict is the one of the call that
// derives everything; when wrong, a build with the trust checks on stops at it, and any other build
// reports what the wrong derivation says.
TEST(VerifySampleRunDeathTest, TakesTheCallersDerivationsAsMade) {
    const SampleRun& run = base_run(Base::stratified);
    const auto integrity = import::validate_integrity(population());
    const auto preview = preview_selection(population(), run.risk_config, run.sampling_plan);
    const std::string fingerprint = records::sample_run_record_fingerprint(run);
    EXPECT_EQ(message_of(verify_sample_run(run, population(), 1, {&integrity, &preview, &fingerprint})), "verified");

    const DerivedForVerification misled{&integrity, &preview, &kHex};
    if constexpr (platform::check_trust) {
        EXPECT_DEATH((void)verify_sample_run(run, population(), 1, misled), "sample-run record fingerprint");
    } else {
        EXPECT_EQ(message_of(verify_sample_run(run, population(), 1, misled)), kRecord);
    }
}

}  // namespace
}  // namespace quarrow::selection
