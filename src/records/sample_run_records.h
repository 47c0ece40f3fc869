#pragma once
// The sample run: the record of one finalised selection, with every version and fingerprint it
// was drawn under, frozen copies of the risk configuration and the plan, the selection with its
// coverage, strata, exclusions and issues, the optional firm-policy override, the disclaimer and
// the record's own fingerprint.
//
// Only finalisation and the readers make a run, and nothing changes one afterwards: callers hold
// runs as const values. The readers take a run in either state; verification refuses one that is
// not finalised.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/import_records.h"
#include "records/mus_records.h"
#include "records/record_forms.h"
#include "records/risk_records.h"
#include "records/sampling_plan_records.h"
#include "records/selection_records.h"

namespace quarrow::records {

// Three members are optional: `prior_run_id` and `firm_policy_override` are written as null when
// absent, `mus_plan` is left out, key and value (see SelectionPreview). In the array form null
// stands at positions 8, 25 and 30; an array that ends after position 24 leaves the plan absent
// and fails at position 26.
struct SampleRun {
    std::string sample_run_version;
    std::string import_version;
    std::string population_version;
    std::string risk_engine_version;
    std::string selection_engine_version;  // the hyphenated version of the plan's algorithm
    RunState state = RunState::Finalised;
    std::string run_id;
    std::uint32_t revision = 0;
    std::optional<std::string> prior_run_id;  // the run this one revises
    std::string actor;
    std::string finalised_at;  // RFC 3339 text as handed to finalisation
    std::string source_workbook_fingerprint;
    std::string sheet_name;
    std::string mapping_fingerprint;
    ImportDecisionLedger import_decisions;
    std::string population_fingerprint;
    std::string risk_config_fingerprint;
    std::string methodology_fingerprint;
    std::string sampling_plan_fingerprint;
    std::string selection_fingerprint;
    std::string seed;
    SamplingUnitKind sampling_unit = SamplingUnitKind::line;
    RiskConfig risk_config;
    SamplingPlan sampling_plan;
    SelectionCoverage coverage;
    std::optional<MusPlan> mus_plan;
    std::vector<SelectedUnit> selected_units;
    std::vector<StratumOutcome> strata;
    SelectionExclusions exclusions;
    std::vector<SelectionIssue> issues;
    std::optional<FirmPolicyOverride> firm_policy_override;
    std::string disclaimer;
    std::string record_fingerprint;
    // As the preview's: the section's other side the run's rules saw; absent when judged alone.
    std::optional<SignScope> section_other_side;
    // As the preview's: how the unusual-sign rule read the lines' sides; absent as every run drawn
    // before it read sides, so such runs keep their bytes and are verified as they were drawn.
    std::optional<UnusualSignReading> unusual_sign_reading;

    bool operator==(const SampleRun&) const = default;
    static constexpr std::string_view json_name = "SampleRun";
    template <class = void>
    static auto json_fields() {
        using R = SampleRun;
        return fields(
            field<&R::sample_run_version>("sampleRunVersion"), field<&R::import_version>("importVersion"),
            field<&R::population_version>("populationVersion"), field<&R::risk_engine_version>("riskEngineVersion"),
            field<&R::selection_engine_version>("selectionEngineVersion"), field<&R::state>("state"),
            field<&R::run_id>("runId"), field<&R::revision>("revision"), field<&R::prior_run_id>("priorRunId"),
            field<&R::actor>("actor"), field<&R::finalised_at>("finalisedAt"),
            field<&R::source_workbook_fingerprint>("sourceWorkbookFingerprint"), field<&R::sheet_name>("sheetName"),
            field<&R::mapping_fingerprint>("mappingFingerprint"), field<&R::import_decisions>("importDecisions"),
            field<&R::population_fingerprint>("populationFingerprint"),
            field<&R::risk_config_fingerprint>("riskConfigFingerprint"),
            field<&R::methodology_fingerprint>("methodologyFingerprint"),
            field<&R::sampling_plan_fingerprint>("samplingPlanFingerprint"),
            field<&R::selection_fingerprint>("selectionFingerprint"), field<&R::seed>("seed"),
            field<&R::sampling_unit>("samplingUnit"), field<&R::risk_config>("riskConfig"),
            field<&R::sampling_plan>("samplingPlan"), field<&R::coverage>("coverage"),
            field<&R::mus_plan>("musPlan", defaulted | omit_empty), field<&R::selected_units>("selectedUnits"),
            field<&R::strata>("strata"), field<&R::exclusions>("exclusions"), field<&R::issues>("issues"),
            field<&R::firm_policy_override>("firmPolicyOverride"), field<&R::disclaimer>("disclaimer"),
            field<&R::record_fingerprint>("recordFingerprint"),
            field<&R::section_other_side>("sectionOtherSide", defaulted | omit_empty),
            field<&R::unusual_sign_reading>("unusualSignReading", defaulted | omit_empty));
    }
    QUARROW_RECORD_FORMS(SampleRun)
};

// The fingerprint a run's `record_fingerprint` must hold: the compact form of the run with that
// member emptied, so that the hashed text ends "recordFingerprint":""}. Whatever the run holds in
// the member itself does not count.
std::string sample_run_record_fingerprint(const SampleRun& run);

}  // namespace quarrow::records
