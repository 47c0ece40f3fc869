#pragma once
// Selection records filled in every member, for the tests of their forms: plans of each method, a
// monetary-unit plan, selected units carrying every kind of reason, coverage, stratum outcomes,
// exclusions and issues in the engine's order, and a whole preview and run built from them.
#include <string>
#include <vector>

#include "records/sample_run_records.h"
#include "records/sampling_plan_records.h"
#include "records/selection_records.h"
#include "support/decimals.h"

namespace quarrow::records::test {

inline RiskFactorPolicy default_policy() {
    return {"wqj-2.78-1.74-0.96-v1", testing::dec("2.78"), testing::dec("1.74"), testing::dec("0.96")};
}

inline MusJudgement receivables_judgement() {
    return {testing::dec("1320000"),
            {{Assertion::existence_and_occurrence, RiskGrade::low, AssuranceLevel::none},
             {Assertion::valuation_and_allocation, RiskGrade::low, AssuranceLevel::none}},
            default_policy()};
}

// The debit plan of a receivables section under the default policy.
inline MusPlan debit_mus_plan() {
    const AssertionFactor low{Assertion::existence_and_occurrence,
                              RiskGrade::low,
                              AssuranceLevel::none,
                              testing::dec("0.96"),
                              testing::dec("0"),
                              testing::dec("0.96"),
                              false};
    AssertionFactor valuation = low;
    valuation.assertion = Assertion::valuation_and_allocation;
    return {"mus-interval-systematic-v1", "wqj-2.78-1.74-0.96-v1",     {low, valuation},        testing::dec("0.96"),
            testing::dec("1320000"),      testing::dec("59774372.57"), testing::dec("1375000"), 44};
}
inline constexpr const char* kDebitMusPlan =
    R"({"engineVersion":"mus-interval-systematic-v1","policyVersion":"wqj-2.78-1.74-0.96-v1","assertionFactors":[)"
    R"({"assertion":"existence_and_occurrence","rmm":"low","assuranceObtained":"none","rmmFactor":"0.96",)"
    R"("assuranceFactor":"0","netFactor":"0.96","clampedAtZero":false},{"assertion":"valuation_and_allocation",)"
    R"("rmm":"low","assuranceObtained":"none","rmmFactor":"0.96","assuranceFactor":"0","netFactor":"0.96",)"
    R"("clampedAtZero":false}],"overallRiskFactor":"0.96","specificMateriality":"1320000",)"
    R"("populationAmount":"59774372.57","samplingInterval":"1375000","sampleSize":44})";

inline std::string hex64(char c) { return std::string(64, c); }

inline SamplingPlan plan_with(SamplingMethod method) {
    SamplingPlan p;
    p.plan_version = "audit-sampling-plan-ui-v1";
    p.seed = "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";
    p.method = std::move(method);
    p.risk_score_target_threshold = 40;
    // Not in unit id order, so that the order held shows.
    p.manual_additions = {{"U-0009", "A. Auditor", "Large credit note", "2024-07-02T10:00:00+02:00"},
                          {"U-0002", "B. Reviewer", "Related party \"X\"", "2024-07-02T11:30:00Z"}};
    return p;
}

inline SamplingPlan stratified_plan() {
    SamplingMethod::Stratified s;
    s.strata = {{"high", "High value", StratumMembership::AmountBand{"10000", std::nullopt}, 5},
                {"b-named", "Named", StratumMembership::NamedUnitSet{{"U2", "U10", "u1"}}, 2},
                {"a-low", "Low value", StratumMembership::AmountBand{std::nullopt, "10000"}, 3}};
    s.unassigned = UnassignedStratumPolicy::SampleAsStratum{"unassigned", "Unassigned residual", 1};
    return plan_with(std::move(s));
}

inline SamplingPlan mus_sampling_plan() {
    SamplingPlan p = plan_with(SamplingMethod::MonetaryUnitSampling{receivables_judgement()});
    p.risk_score_target_threshold.reset();
    return p;
}

inline SourceIdentity source_row(std::uint32_t row) { return {hex64('a'), "GL 2024", row, {row + 1}, hex64('b')}; }

inline RuleMatch weekend_match() {
    RuleMatch m;
    m.rule_id = "R-weekend";
    m.rule_version = "2";
    m.rule_name = "Weekend postings";
    m.category = RiskMatchCategory::risk_targeted;
    m.points = 15;
    m.priority = 1;
    m.reason = "Posted on a Saturday.";
    m.evidence = {{"weekday", "Saturday"}, {"date", "2024-06-29"}};
    m.affected_source_rows = {source_row(12)};
    return m;
}

// Units in id order, their reasons in the engine's order, every kind of reason among them.
inline std::vector<SelectedUnit> selected_units() {
    using C = SelectionCategory;
    SelectedUnit a{"U-0002",
                   C::risk_targeted,
                   {C::risk_targeted, C::manual_addition},
                   {SelectionReason::RiskRule{weekend_match()}, SelectionReason::RiskScoreThreshold{45, 40},
                    SelectionReason::ManualAddition{"B. Reviewer", "Related party \"X\"", "2024-07-02T11:30:00Z"}},
                   "1250.50",
                   {source_row(12), source_row(30)}};
    SelectedUnit b{"U-0005",
                   C::representative,
                   {C::representative},
                   {SelectionReason::RandomDraw{std::string(SELECTION_ALGORITHM_VERSION), "representative", 3}},
                   "99.5",
                   {source_row(40)}};
    SelectedUnit c{"U-0007",
                   C::representative,
                   {C::representative},
                   {SelectionReason::MonetaryUnitHit{1, "812345.5", "1375000", "812345.5", false},
                    SelectionReason::MonetaryUnitHit{2, "2187345.5", "1375000", "812345.5", true}},
                   "2500000",
                   {}};
    return {a, b, c};
}

// Ten units: A and B individually significant, B and C risk-targeted, D added by hand, three
// drawn from the residual six.
inline SelectionCoverage sample_coverage() {
    SelectionCoverage c;
    c.eligible_population = {10, "10000"};
    c.individually_significant = {2, "5000"};
    c.risk_targeted = {2, "3000"};
    c.carved_out = {4, "7250.5"};
    c.residual_before_representative_selection = {6, "2749.5"};
    c.representative_selected = {3, "1200"};
    c.manual_additions = {1, "250.5"};
    c.unique_selected = {7, "8450.5"};
    c.overlap_unit_count = 1;
    c.count_coverage_percent = "70";
    c.value_coverage_percent = "84.505";
    c.carve_out_tie_out = {10, 4, 6, "10000", "7250.5", "2749.5", true};
    return c;
}

inline std::vector<StratumOutcome> sample_strata() {
    return {{"a-low", "Low value", 4, 3, 3, 0, {"U-0031", "U-0005", "U-0017"}, "310"},
            {"b-named", "Named", 1, 2, 1, 1, {"U10"}, "45.25"},
            {"high", "High value", 0, 5, 0, 5, {}, "0"}};
}

// The issues in the order the engine raises them, not in declaration order.
inline std::vector<SelectionIssue> sample_issues() {
    using I = SelectionIssueCode;
    return {{I::structural_exclusions_present, "2 source rows were excluded for structural reasons.", {}},
            {I::control_total_difference_unresolved, "The control total difference is unresolved.", {}},
            {I::risk_rule_evaluation_incomplete, "Rule R-weekend could not evaluate 2 units.", {"U-0003", "U-0011"}},
            {I::stratum_shortfall, "Stratum Named: requested 2, selected 1, shortfall 1.", {"U10"}},
            {I::stratum_shortfall, "Stratum High value: requested 5, selected 0, shortfall 5.", {}},
            {I::unassigned_residual_units, "2 residual units are in no stratum.", {"U-0040", "U-0039"}}};
}

inline RiskEvaluation sample_risk_evaluation() {
    RiskEvaluation e;
    e.engine_version = "audit-risk-engine-v3";
    e.population_fingerprint = hex64('1');
    e.risk_config_fingerprint = hex64('2');
    e.methodology_fingerprint = hex64('3');
    e.disclaimer = std::string(PROFESSIONAL_JUDGEMENT_DISCLAIMER);
    e.unit_assessments = {{"U-0002", 45, {weekend_match()}}, {"U-0005", 0, {}}};
    return e;
}

inline ImportDecisionLedger sample_decisions() {
    return {{{17, "Duplicate of row 16", "A. Auditor", "2024-07-01T08:00:00Z"}},
            {{23, "Subtotal row holds a real posting", "A. Auditor", "2024-07-01T08:05:00Z"}}};
}

// A monetary-unit preview with every member filled.
inline SelectionPreview full_preview() {
    SelectionPreview p;
    p.state = RunState::Preview;
    p.sample_run_version = std::string(SAMPLE_RUN_SCHEMA_VERSION);
    p.import_version = "audit-import-preflight-v3";
    p.population_version = "audit-population-v4";
    p.risk_engine_version = "audit-risk-engine-v3";
    p.selection_engine_version = std::string(SELECTION_ALGORITHM_VERSION);
    p.population_fingerprint = hex64('1');
    p.mapping_fingerprint = hex64('4');
    p.import_decisions = sample_decisions();
    p.risk_config_fingerprint = hex64('2');
    p.methodology_fingerprint = hex64('3');
    p.sampling_plan_fingerprint = hex64('5');
    p.selection_fingerprint = hex64('6');
    p.seed = mus_sampling_plan().seed;
    p.disclaimer = std::string(PROFESSIONAL_JUDGEMENT_DISCLAIMER);
    p.coverage = sample_coverage();
    p.mus_plan = debit_mus_plan();
    p.selected_units = selected_units();
    p.strata = sample_strata();
    p.exclusions = {2, 1, 18446744073709551615ull, {"U-0039", "U-0040"}};
    p.issues = sample_issues();
    p.risk_evaluation = sample_risk_evaluation();
    return p;
}

inline RiskConfig sample_risk_config() {
    RiskConfig c;
    c.config_version = "audit-risk-config-ui-v1";
    c.methodology.audit_objective = "Receivables exist";
    c.methodology.assertions = {"existence", "valuation"};
    c.methodology.assessed_risk_level = "elevated";
    c.methodology.risk_assessment_reason = "New billing system";
    c.methodology.materiality = "1320000";
    c.methodology.sample_size_basis = "Firm table B";
    RuleControl control{"R-weekend",
                        "2",
                        "Weekend postings",
                        "Postings made at weekends",
                        true,
                        15,
                        1,
                        SelectionBehavior::risk_targeted,
                        "A. Auditor",
                        "2024-07-01T09:30:00Z"};
    c.rules = {{control, RiskRuleDefinition::Weekend{DateField::posting}}};
    return c;
}

// A revised monetary-unit run with an override, every member filled.
inline SampleRun full_run() {
    const SelectionPreview p = full_preview();
    SampleRun r;
    r.sample_run_version = p.sample_run_version;
    r.import_version = p.import_version;
    r.population_version = p.population_version;
    r.risk_engine_version = p.risk_engine_version;
    r.selection_engine_version = p.selection_engine_version;
    r.state = RunState::Finalised;
    r.run_id = "run-2024-07-02-b";
    r.revision = 2;
    r.prior_run_id = "run-2024-07-02-a";
    r.actor = "A. Auditor";
    r.finalised_at = "2024-07-02T16:45:00+02:00";
    r.source_workbook_fingerprint = hex64('7');
    r.sheet_name = "GL 2024";
    r.mapping_fingerprint = p.mapping_fingerprint;
    r.import_decisions = p.import_decisions;
    r.population_fingerprint = p.population_fingerprint;
    r.risk_config_fingerprint = p.risk_config_fingerprint;
    r.methodology_fingerprint = p.methodology_fingerprint;
    r.sampling_plan_fingerprint = p.sampling_plan_fingerprint;
    r.selection_fingerprint = p.selection_fingerprint;
    r.seed = p.seed;
    r.sampling_unit = SamplingUnitKind::journal;
    r.risk_config = sample_risk_config();
    r.sampling_plan = mus_sampling_plan();
    r.coverage = p.coverage;
    r.mus_plan = p.mus_plan;
    r.selected_units = p.selected_units;
    r.strata = p.strata;
    r.exclusions = p.exclusions;
    r.issues = p.issues;
    r.firm_policy_override = FirmPolicyOverride{"C. Partner", "Difference is a known cut-off item", "Firm policy 7.3",
                                                "2024-07-02T16:40:00+02:00"};
    r.disclaimer = std::string(PROFESSIONAL_JUDGEMENT_DISCLAIMER);
    r.record_fingerprint = sample_run_record_fingerprint(r);
    return r;
}

}  // namespace quarrow::records::test
