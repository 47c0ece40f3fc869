#pragma once
// The inputs of the two risk fingerprints, declared with the outer keys their digests spell. They
// point at the records they hash rather than copying them.

#include <span>
#include <string_view>

#include "records/fingerprint_input.h"
#include "records/risk_records.h"

namespace quarrow::records {

// The risk configuration: these four keys are snake_case, the methodology and the rules keep
// their own camelCase compact forms. `rules` are the configuration's rules in rule-id order.
struct RiskConfigFingerprintInput {
    std::string_view engine_version;
    std::string_view config_version;
    const ProfessionalJudgementInputs* methodology = nullptr;
    std::span<const RiskRuleConfig> rules;

    static constexpr std::string_view json_name = "RiskConfigFingerprintInput";
    template <class = void>
    static auto json_fields() {
        using R = RiskConfigFingerprintInput;
        return fields(field<&R::engine_version>("engine_version"), field<&R::config_version>("config_version"),
                      field<&R::methodology>("methodology"), field<&R::rules>("rules"));
    }
};

// The methodology alone: the array [version, <compact methodology>].
struct MethodologyFingerprintInput {
    std::string_view version;
    const ProfessionalJudgementInputs* methodology = nullptr;

    static constexpr bool json_array_form = true;
    static constexpr std::string_view json_name = "MethodologyFingerprintInput";
    template <class = void>
    static auto json_fields() {
        using R = MethodologyFingerprintInput;
        return fields(field<&R::version>("version"), field<&R::methodology>("methodology"));
    }
};

}  // namespace quarrow::records
