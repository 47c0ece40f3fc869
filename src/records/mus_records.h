#pragma once
// The monetary-unit records: the auditor's judgement that a sampling plan stores (assertions with
// their risk and assurance grades, and the factor table), the plan derived from it that previews
// and runs carry, and the factor a command derives for an account. Unlike the other selection
// records, their amounts and factors are typed decimals: read from a string, an integer or any
// JSON number, and written back as strings in their own text, trailing zeros kept, so that a
// stored plan keeps its bytes. Every field is required and none is ever written as null. Reading
// checks the shape only; the monetary-unit engine judges the content when it derives a plan.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/decimal.h"
#include "records/record_forms.h"

namespace quarrow::records {

enum class Assertion : std::uint8_t {
    completeness,
    existence_and_occurrence,
    rights_and_obligations,
    valuation_and_allocation,
};
constexpr auto json_wire_names(Assertion) {
    return std::array<std::string_view, 4>{"completeness", "existence_and_occurrence", "rights_and_obligations",
                                           "valuation_and_allocation"};
}

// The risk of material misstatement as assessed at planning.
enum class RiskGrade : std::uint8_t { high, medium, low };
constexpr auto json_wire_names(RiskGrade) { return std::array<std::string_view, 3>{"high", "medium", "low"}; }

// Assurance already obtained before substantive sampling; `none` subtracts nothing.
enum class AssuranceLevel : std::uint8_t { none, low, medium, high };
constexpr auto json_wire_names(AssuranceLevel) {
    return std::array<std::string_view, 4>{"none", "low", "medium", "high"};
}

// The factor table: one factor per grade, under a version text that names the table.
struct RiskFactorPolicy {
    std::string policy_version;
    platform::Decimal high;
    platform::Decimal medium;
    platform::Decimal low;

    bool operator==(const RiskFactorPolicy&) const = default;
    static constexpr std::string_view json_name = "RiskFactorPolicy";
    template <class = void>
    static auto json_fields() {
        using R = RiskFactorPolicy;
        return fields(field<&R::policy_version>("policyVersion"), field<&R::high>("high"), field<&R::medium>("medium"),
                      field<&R::low>("low"));
    }
    QUARROW_RECORD_FORMS(RiskFactorPolicy)
};

// One assertion under test and the two judgements that drive its factor.
struct AssertionJudgement {
    Assertion assertion = Assertion::completeness;
    RiskGrade rmm = RiskGrade::high;
    AssuranceLevel assurance_obtained = AssuranceLevel::none;

    bool operator==(const AssertionJudgement&) const = default;
    static constexpr std::string_view json_name = "AssertionJudgement";
    template <class = void>
    static auto json_fields() {
        using R = AssertionJudgement;
        return fields(field<&R::assertion>("assertion"), field<&R::rmm>("rmm"),
                      field<&R::assurance_obtained>("assuranceObtained"));
    }
    QUARROW_RECORD_FORMS(AssertionJudgement)
};

// Everything the auditor judges, without the population: the judgement of a monetary-unit
// sampling method. An empty list of judgements reads; the engine refuses it.
struct MusJudgement {
    platform::Decimal specific_materiality;
    std::vector<AssertionJudgement> judgements;  // the auditor's order
    RiskFactorPolicy policy;

    bool operator==(const MusJudgement&) const = default;
    static constexpr std::string_view json_name = "MusJudgement";
    template <class = void>
    static auto json_fields() {
        using R = MusJudgement;
        return fields(field<&R::specific_materiality>("specificMateriality"), field<&R::judgements>("judgements"),
                      field<&R::policy>("policy"));
    }
    QUARROW_RECORD_FORMS(MusJudgement)
};

// The worked factor of one assertion, kept so that the evidence shows the arithmetic.
struct AssertionFactor {
    Assertion assertion = Assertion::completeness;
    RiskGrade rmm = RiskGrade::high;
    AssuranceLevel assurance_obtained = AssuranceLevel::none;
    platform::Decimal rmm_factor;
    platform::Decimal assurance_factor;
    platform::Decimal net_factor;
    bool clamped_at_zero = false;

    bool operator==(const AssertionFactor&) const = default;
    static constexpr std::string_view json_name = "AssertionFactor";
    template <class = void>
    static auto json_fields() {
        using R = AssertionFactor;
        return fields(field<&R::assertion>("assertion"), field<&R::rmm>("rmm"),
                      field<&R::assurance_obtained>("assuranceObtained"), field<&R::rmm_factor>("rmmFactor"),
                      field<&R::assurance_factor>("assuranceFactor"), field<&R::net_factor>("netFactor"),
                      field<&R::clamped_at_zero>("clampedAtZero"));
    }
    QUARROW_RECORD_FORMS(AssertionFactor)
};

// The plan derived from a judgement and a residual population.
struct MusPlan {
    std::string engine_version;
    std::string policy_version;
    std::vector<AssertionFactor> assertion_factors;  // in the judgement's order
    platform::Decimal overall_risk_factor;
    platform::Decimal specific_materiality;
    platform::Decimal population_amount;
    platform::Decimal sampling_interval;
    std::uint64_t sample_size = 0;

    bool operator==(const MusPlan&) const = default;
    static constexpr std::string_view json_name = "MusPlan";
    template <class = void>
    static auto json_fields() {
        using R = MusPlan;
        return fields(
            field<&R::engine_version>("engineVersion"), field<&R::policy_version>("policyVersion"),
            field<&R::assertion_factors>("assertionFactors"), field<&R::overall_risk_factor>("overallRiskFactor"),
            field<&R::specific_materiality>("specificMateriality"), field<&R::population_amount>("populationAmount"),
            field<&R::sampling_interval>("samplingInterval"), field<&R::sample_size>("sampleSize"));
    }
    QUARROW_RECORD_FORMS(MusPlan)
};

// The derivation that needs no population, as the command that derives an account's factor
// returns it. Nothing reads it back.
struct MusFactor {
    std::string engine_version;
    std::string policy_version;
    std::vector<AssertionFactor> assertion_factors;
    platform::Decimal overall_risk_factor;
    platform::Decimal specific_materiality;
    platform::Decimal sampling_interval;

    bool operator==(const MusFactor&) const = default;
    static constexpr std::string_view json_name = "MusFactor";
    template <class = void>
    static auto json_fields() {
        using R = MusFactor;
        return fields(
            field<&R::engine_version>("engineVersion"), field<&R::policy_version>("policyVersion"),
            field<&R::assertion_factors>("assertionFactors"), field<&R::overall_risk_factor>("overallRiskFactor"),
            field<&R::specific_materiality>("specificMateriality"), field<&R::sampling_interval>("samplingInterval"));
    }
    QUARROW_RECORD_COMPACT_WRITER(MusFactor)
};

}  // namespace quarrow::records
