#pragma once
// The records of a drawn selection: the selected units with their categories and the reasons
// that selected them, the coverage figures with their carve-out tie-out, the outcome of each
// stratum's draw, the state of a selection, the firm-policy override of a finalisation, what was
// left out of sampling, the findings for the reviewer, and the selection preview that holds them
// all with the risk evaluation it rests on.
//
// Reading checks the JSON shape only. Decimal texts (exposures, coverage values, percentages,
// the figures of monetary-unit hits) are JSON strings taken unparsed, so a JSON number there is
// refused and "1.50" stays "1.50"; timestamps are texts too. The engine builds every value and
// verification compares stored records with regenerated ones field by field, so every written
// form must read back to the record that was written.
//
// Every list keeps the order it was read in (reasons, strata, draw order of the selected ids,
// unassigned units, affected ids, issues): the engine's order is part of every fingerprint that
// covers a preview or a run. Only the categories of a unit are a set, written in declaration
// order.

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/decimal.h"
#include "records/fingerprint_input.h"
#include "records/import_records.h"
#include "records/mus_records.h"
#include "records/population_records.h"
#include "records/record_forms.h"
#include "records/risk_records.h"

namespace quarrow::records {

// ---------------------------------------------------------------------------------------------
// Selected units and their reasons

// Why a unit is in the selection. The declaration order is the order of a unit's category set
// and the order in which its primary category is chosen.
enum class SelectionCategory : std::uint8_t {
    individually_significant,
    risk_targeted,
    representative,
    manual_addition
};
constexpr auto json_wire_names(SelectionCategory) {
    return std::array<std::string_view, 4>{"individually_significant", "risk_targeted", "representative",
                                           "manual_addition"};
}

namespace reason {
// One rule match of the unit's risk assessment, of any match category.
struct RiskRule {
    RuleMatch matched;
    bool operator==(const RiskRule&) const = default;
    template <class = void>
    static auto json_fields() {
        return fields(field<&RiskRule::matched>("matched"));
    }
};
// The unit's total risk score reached the plan's threshold.
struct RiskScoreThreshold {
    std::uint64_t score = 0;
    std::uint64_t user_threshold = 0;
    bool operator==(const RiskScoreThreshold&) const = default;
    template <class = void>
    static auto json_fields() {
        using R = RiskScoreThreshold;
        return fields(field<&R::score>("score"), field<&R::user_threshold>("userThreshold"));
    }
};
// Drawn at the 1-based position `draw_index` of its stratum's draw ("representative" under
// simple random sampling). The version is the hyphenated text, not the plan's wire value.
struct RandomDraw {
    std::string algorithm_version;
    std::string stratum_id;
    std::uint64_t draw_index = 0;
    bool operator==(const RandomDraw&) const = default;
    template <class = void>
    static auto json_fields() {
        using R = RandomDraw;
        return fields(field<&R::algorithm_version>("algorithmVersion"), field<&R::stratum_id>("stratumId"),
                      field<&R::draw_index>("drawIndex"));
    }
};
// Copied from the plan's manual addition of the unit.
struct ManualAddition {
    std::string actor;
    std::string reason;
    std::string added_at;
    bool operator==(const ManualAddition&) const = default;
    template <class = void>
    static auto json_fields() {
        using R = ManualAddition;
        return fields(field<&R::actor>("actor"), field<&R::reason>("reason"), field<&R::added_at>("addedAt"));
    }
};
// One monetary unit of the walk fell in the unit's band; the three figures are canonical decimal
// texts. `certain`: the unit's exposure reaches the interval, so it could not escape selection.
struct MonetaryUnitHit {
    std::uint64_t interval_number = 0;
    std::string monetary_unit;
    std::string sampling_interval;
    std::string random_start;
    bool certain = false;
    bool operator==(const MonetaryUnitHit&) const = default;
    template <class = void>
    static auto json_fields() {
        using R = MonetaryUnitHit;
        return fields(field<&R::interval_number>("intervalNumber"), field<&R::monetary_unit>("monetaryUnit"),
                      field<&R::sampling_interval>("samplingInterval"), field<&R::random_start>("randomStart"),
                      field<&R::certain>("certain"));
    }
};
}  // namespace reason

// A reason's tag is a wire name only; previews and runs are never read as held content.
struct SelectionReason : std::variant<reason::RiskRule, reason::RiskScoreThreshold, reason::RandomDraw,
                                      reason::ManualAddition, reason::MonetaryUnitHit> {
    using variant_type = std::variant<reason::RiskRule, reason::RiskScoreThreshold, reason::RandomDraw,
                                      reason::ManualAddition, reason::MonetaryUnitHit>;
    using variant_type::variant_type;
    using RiskRule = reason::RiskRule;
    using RiskScoreThreshold = reason::RiskScoreThreshold;
    using RandomDraw = reason::RandomDraw;
    using ManualAddition = reason::ManualAddition;
    using MonetaryUnitHit = reason::MonetaryUnitHit;

    static constexpr std::string_view json_name = "SelectionReason";
    static constexpr std::string_view json_tag = "reason_type";
    static constexpr VariantName json_variants[] = {{"risk_rule", "RiskRule"},
                                                    {"risk_score_threshold", "RiskScoreThreshold"},
                                                    {"random_draw", "RandomDraw"},
                                                    {"manual_addition", "ManualAddition"},
                                                    {"monetary_unit_hit", "MonetaryUnitHit"}};
    QUARROW_RECORD_FORMS(SelectionReason)
};

struct SelectedUnit {
    std::string unit_id;
    SelectionCategory primary_category = SelectionCategory::individually_significant;
    std::set<SelectionCategory> categories;
    std::vector<SelectionReason> reasons;  // in the engine's order
    std::string absolute_exposure;         // decimal text, copied from the population
    std::vector<SourceIdentity> underlying_source_rows;

    bool operator==(const SelectedUnit&) const = default;
    static constexpr std::string_view json_name = "SelectedUnit";
    template <class = void>
    static auto json_fields() {
        using R = SelectedUnit;
        return fields(field<&R::unit_id>("unitId"), field<&R::primary_category>("primaryCategory"),
                      field<&R::categories>("categories"), field<&R::reasons>("reasons"),
                      field<&R::absolute_exposure>("absoluteExposure"),
                      field<&R::underlying_source_rows>("underlyingSourceRows"));
    }
    QUARROW_RECORD_FORMS(SelectedUnit)
};

// ---------------------------------------------------------------------------------------------
// Coverage

// A set of distinct population units, counted and valued.
struct CategoryCoverage {
    std::uint64_t unit_count = 0;
    std::string absolute_value;  // decimal text

    bool operator==(const CategoryCoverage&) const = default;
    static constexpr std::string_view json_name = "CategoryCoverage";
    template <class = void>
    static auto json_fields() {
        using R = CategoryCoverage;
        return fields(field<&R::unit_count>("unitCount"), field<&R::absolute_value>("absoluteValue"));
    }
    QUARROW_RECORD_FORMS(CategoryCoverage)
};

// Carved-out plus residual against the whole population. A tie-out stored with `reconciles`
// false reads as stored; verification catches it.
struct CarveOutTieOut {
    std::uint64_t eligible_unit_count = 0;
    std::uint64_t carved_out_unit_count = 0;
    std::uint64_t residual_unit_count = 0;
    std::string eligible_absolute_value;
    std::string carved_out_absolute_value;
    std::string residual_absolute_value;
    bool reconciles = false;

    bool operator==(const CarveOutTieOut&) const = default;
    static constexpr std::string_view json_name = "CarveOutTieOut";
    template <class = void>
    static auto json_fields() {
        using R = CarveOutTieOut;
        return fields(field<&R::eligible_unit_count>("eligibleUnitCount"),
                      field<&R::carved_out_unit_count>("carvedOutUnitCount"),
                      field<&R::residual_unit_count>("residualUnitCount"),
                      field<&R::eligible_absolute_value>("eligibleAbsoluteValue"),
                      field<&R::carved_out_absolute_value>("carvedOutAbsoluteValue"),
                      field<&R::residual_absolute_value>("residualAbsoluteValue"), field<&R::reconciles>("reconciles"));
    }
    QUARROW_RECORD_FORMS(CarveOutTieOut)
};

// The two percentages may be missing on reading; their keys are always written, null when
// absent (no units, or no value, to divide by).
struct SelectionCoverage {
    CategoryCoverage eligible_population;
    CategoryCoverage individually_significant;
    CategoryCoverage risk_targeted;
    CategoryCoverage carved_out;
    CategoryCoverage residual_before_representative_selection;
    CategoryCoverage representative_selected;
    CategoryCoverage manual_additions;
    CategoryCoverage unique_selected;
    std::uint64_t overlap_unit_count = 0;
    std::optional<std::string> count_coverage_percent;
    std::optional<std::string> value_coverage_percent;
    CarveOutTieOut carve_out_tie_out;

    bool operator==(const SelectionCoverage&) const = default;
    static constexpr std::string_view json_name = "SelectionCoverage";
    template <class = void>
    static auto json_fields() {
        using R = SelectionCoverage;
        return fields(field<&R::eligible_population>("eligiblePopulation"),
                      field<&R::individually_significant>("individuallySignificant"),
                      field<&R::risk_targeted>("riskTargeted"), field<&R::carved_out>("carvedOut"),
                      field<&R::residual_before_representative_selection>("residualBeforeRepresentativeSelection"),
                      field<&R::representative_selected>("representativeSelected"),
                      field<&R::manual_additions>("manualAdditions"), field<&R::unique_selected>("uniqueSelected"),
                      field<&R::overlap_unit_count>("overlapUnitCount"),
                      field<&R::count_coverage_percent>("countCoveragePercent"),
                      field<&R::value_coverage_percent>("valueCoveragePercent"),
                      field<&R::carve_out_tie_out>("carveOutTieOut"));
    }
    QUARROW_RECORD_FORMS(SelectionCoverage)
};

// ---------------------------------------------------------------------------------------------
// Stratum outcomes, run state and the firm-policy override

// One draw: "representative" for random sampling, a stratum for stratified sampling,
// "monetary-unit" for monetary-unit sampling.
struct StratumOutcome {
    std::string stratum_id;
    std::string name;
    std::uint64_t available_count = 0;
    std::uint64_t requested_count = 0;
    std::uint64_t selected_count = 0;
    std::uint64_t shortfall = 0;
    std::vector<std::string> selected_unit_ids;  // draw order, or population order for monetary units
    std::string selected_absolute_value;         // decimal text

    bool operator==(const StratumOutcome&) const = default;
    static constexpr std::string_view json_name = "StratumOutcome";
    template <class = void>
    static auto json_fields() {
        using R = StratumOutcome;
        return fields(field<&R::stratum_id>("stratumId"), field<&R::name>("name"),
                      field<&R::available_count>("availableCount"), field<&R::requested_count>("requestedCount"),
                      field<&R::selected_count>("selectedCount"), field<&R::shortfall>("shortfall"),
                      field<&R::selected_unit_ids>("selectedUnitIds"),
                      field<&R::selected_absolute_value>("selectedAbsoluteValue"));
    }
    QUARROW_RECORD_FORMS(StratumOutcome)
};

// The readers take either state in either record; verification and revision refuse a run that
// is not finalised.
enum class RunState : std::uint8_t { Preview, Finalised };
constexpr auto json_wire_names(RunState) { return std::array<std::string_view, 2>{"preview", "finalised"}; }

// Who authorised finalising despite an unresolved control-total difference, why, under which
// firm policy and when (RFC 3339 text, checked at finalisation).
struct FirmPolicyOverride {
    std::string actor;
    std::string reason;
    std::string policy_reference;
    std::string authorized_at;

    bool operator==(const FirmPolicyOverride&) const = default;
    static constexpr std::string_view json_name = "FirmPolicyOverride";
    template <class = void>
    static auto json_fields() {
        using R = FirmPolicyOverride;
        return fields(field<&R::actor>("actor"), field<&R::reason>("reason"),
                      field<&R::policy_reference>("policyReference"), field<&R::authorized_at>("authorizedAt"));
    }
    QUARROW_RECORD_FORMS(FirmPolicyOverride)
};

// ---------------------------------------------------------------------------------------------
// Exclusions and issues

// What was left out of sampling: source rows by the population bridge's counts, and residual
// units that were no candidates for the representative draw.
struct SelectionExclusions {
    std::uint64_t structural_rows = 0;
    std::uint64_t user_excluded_rows = 0;
    std::uint64_t blocked_rows_not_admitted = 0;
    std::vector<std::string> unassigned_residual_units;

    bool operator==(const SelectionExclusions&) const = default;
    static constexpr std::string_view json_name = "SelectionExclusions";
    template <class = void>
    static auto json_fields() {
        using R = SelectionExclusions;
        return fields(field<&R::structural_rows>("structuralRows"), field<&R::user_excluded_rows>("userExcludedRows"),
                      field<&R::blocked_rows_not_admitted>("blockedRowsNotAdmitted"),
                      field<&R::unassigned_residual_units>("unassignedResidualUnits"));
    }
    QUARROW_RECORD_FORMS(SelectionExclusions)
};

// The kinds of finding, in declaration order. The engine raises them in another order (0 to 4,
// then 7, then one 5 per stratum outcome, then 6, then 8), which the issue lists keep.
enum class SelectionIssueCode : std::uint8_t {
    structural_exclusions_present,
    user_exclusions_present,
    blocked_rows_not_admitted,
    full_gl_unbalanced,
    control_total_difference_unresolved,
    stratum_shortfall,
    unassigned_residual_units,
    risk_rule_evaluation_incomplete,
    no_residual_to_sample,
};
constexpr auto json_wire_names(SelectionIssueCode) {
    return std::array<std::string_view, 9>{"structural_exclusions_present",
                                           "user_exclusions_present",
                                           "blocked_rows_not_admitted",
                                           "full_gl_unbalanced",
                                           "control_total_difference_unresolved",
                                           "stratum_shortfall",
                                           "unassigned_residual_units",
                                           "risk_rule_evaluation_incomplete",
                                           "no_residual_to_sample"};
}

struct SelectionIssue {
    SelectionIssueCode code = SelectionIssueCode::structural_exclusions_present;
    std::string message;
    std::vector<std::string> affected_unit_ids;  // may be empty, never missing

    bool operator==(const SelectionIssue&) const = default;
    static constexpr std::string_view json_name = "SelectionIssue";
    template <class = void>
    static auto json_fields() {
        using R = SelectionIssue;
        return fields(field<&R::code>("code"), field<&R::message>("message"),
                      field<&R::affected_unit_ids>("affectedUnitIds"));
    }
    QUARROW_RECORD_FORMS(SelectionIssue)
};

// ---------------------------------------------------------------------------------------------
// The selection preview

inline constexpr std::string_view SAMPLE_RUN_SCHEMA_VERSION = "audit-sample-run-v2";

// The whole result of drawing a selection before anything is finalised.
//
// `mus_plan` is the one member left out, key and value, when absent (random and stratified
// sampling); a missing member and null both read as absent, so a preview without a plan has one
// text. In the array form its element may be null, and an array that ends there fails at the next
// position, `selectedUnits`, which is required: every array form needs all 22 elements.
struct SelectionPreview {
    RunState state = RunState::Preview;
    std::string sample_run_version;
    std::string import_version;
    std::string population_version;
    std::string risk_engine_version;
    std::string selection_engine_version;
    std::string population_fingerprint;
    std::string mapping_fingerprint;
    ImportDecisionLedger import_decisions;
    std::string risk_config_fingerprint;
    std::string methodology_fingerprint;
    std::string sampling_plan_fingerprint;
    std::string selection_fingerprint;
    std::string seed;
    std::string disclaimer;
    SelectionCoverage coverage;
    std::optional<MusPlan> mus_plan;
    std::vector<SelectedUnit> selected_units;  // by unit id
    std::vector<StratumOutcome> strata;        // by stratum id
    SelectionExclusions exclusions;
    std::vector<SelectionIssue> issues;  // in the order raised
    RiskEvaluation risk_evaluation;
    // The other side of the section that the rules judging a unit against the whole section saw
    // (reversal pairs, rare counterparties); absent when the population was judged alone, as every
    // preview drawn before such rules saw across a section was. Left out, key and value, when absent.
    std::optional<SignScope> section_other_side;
    // How the unusual-sign rule read the lines' sides; recorded only where an active rule of that
    // kind read them, and left out, key and value, when absent.
    std::optional<UnusualSignReading> unusual_sign_reading;

    bool operator==(const SelectionPreview&) const = default;
    static constexpr std::string_view json_name = "SelectionPreview";
    template <class = void>
    static auto json_fields() {
        using R = SelectionPreview;
        return fields(
            field<&R::state>("state"), field<&R::sample_run_version>("sampleRunVersion"),
            field<&R::import_version>("importVersion"), field<&R::population_version>("populationVersion"),
            field<&R::risk_engine_version>("riskEngineVersion"),
            field<&R::selection_engine_version>("selectionEngineVersion"),
            field<&R::population_fingerprint>("populationFingerprint"),
            field<&R::mapping_fingerprint>("mappingFingerprint"), field<&R::import_decisions>("importDecisions"),
            field<&R::risk_config_fingerprint>("riskConfigFingerprint"),
            field<&R::methodology_fingerprint>("methodologyFingerprint"),
            field<&R::sampling_plan_fingerprint>("samplingPlanFingerprint"),
            field<&R::selection_fingerprint>("selectionFingerprint"), field<&R::seed>("seed"),
            field<&R::disclaimer>("disclaimer"), field<&R::coverage>("coverage"),
            field<&R::mus_plan>("musPlan", defaulted | omit_empty), field<&R::selected_units>("selectedUnits"),
            field<&R::strata>("strata"), field<&R::exclusions>("exclusions"), field<&R::issues>("issues"),
            field<&R::risk_evaluation>("riskEvaluation"),
            field<&R::section_other_side>("sectionOtherSide", defaulted | omit_empty),
            field<&R::unusual_sign_reading>("unusualSignReading", defaulted | omit_empty));
    }
    QUARROW_RECORD_FORMS(SelectionPreview)
};

// ---------------------------------------------------------------------------------------------
// The selection's fingerprint

inline constexpr std::string_view SELECTION_FINGERPRINT_VERSION = "audit-selection-v2";

// The array [version, [<compact selected units, by unit id>]]: the selected units only, so that
// coverage, strata, exclusions and issues do not move it.
struct SelectionFingerprintInput {
    std::string_view version;
    std::span<const SelectedUnit> selected_units;

    static constexpr bool json_array_form = true;
    static constexpr std::string_view json_name = "SelectionFingerprintInput";
    template <class = void>
    static auto json_fields() {
        using R = SelectionFingerprintInput;
        return fields(field<&R::version>("version"), field<&R::selected_units>("selectedUnits"));
    }
};

}  // namespace quarrow::records
