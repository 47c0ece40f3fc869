#pragma once
// The sampling plan: how the representative sample of a section is drawn (a random draw, a
// stratified draw or monetary-unit sampling), the recorded seed, the algorithm, an optional
// risk-score threshold and the units the user adds by hand. The records carry the values as
// given: no text is trimmed, the seed is not decoded, no timestamp or decimal text is parsed and
// no unit id is looked up; the selection engine judges a plan each time it uses one.
//
// Lists keep the order given, in reading and in writing (only the plan's fingerprint sorts a copy
// of the strata and the manual additions); the ids of a named unit set are a set, written in
// byte order with repeats merged.

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "records/mus_records.h"
#include "records/record_forms.h"

namespace quarrow::records {

// ---------------------------------------------------------------------------------------------
// The selection algorithm

// The plan stores the wire value, with underscores; the hyphenated version text is what previews,
// runs, draw reasons, the generator and the plan's fingerprint carry, and a plan holding it is an
// unknown variant.
enum class SelectionAlgorithm : std::uint8_t { Sha256CounterFisherYatesV1 };
constexpr auto json_wire_names(SelectionAlgorithm) {
    return std::array<std::string_view, 1>{"sha256_counter_fisher_yates_v1"};
}

inline constexpr std::string_view SELECTION_ALGORITHM_VERSION = "sha256-counter-fisher-yates-v1";

constexpr std::string_view version(SelectionAlgorithm algorithm) {
    switch (algorithm) {
        case SelectionAlgorithm::Sha256CounterFisherYatesV1:
            return SELECTION_ALGORITHM_VERSION;
    }
    return SELECTION_ALGORITHM_VERSION;
}

// ---------------------------------------------------------------------------------------------
// Strata
//
// A membership and an unassigned-stratum policy only ever reach their readers as members that
// the stratified method holds while its own tag is sought, so besides a wire name their tags
// also take the variant's position (0 or 1).

namespace membership {
// An absent minimum counts as 0, an absent maximum as no upper bound; both bounds are decimal
// texts and may be null or missing, written as null when absent.
struct AmountBand {
    std::optional<std::string> minimum_inclusive;
    std::optional<std::string> maximum_exclusive;
    bool operator==(const AmountBand&) const = default;
    template <class = void>
    static auto json_fields() {
        using R = AmountBand;
        return fields(field<&R::minimum_inclusive>("minimumInclusive"),
                      field<&R::maximum_exclusive>("maximumExclusive"));
    }
};
struct NamedUnitSet {
    std::set<std::string> unit_ids;
    bool operator==(const NamedUnitSet&) const = default;
    template <class = void>
    static auto json_fields() {
        return fields(field<&NamedUnitSet::unit_ids>("unitIds"));
    }
};
}  // namespace membership

struct StratumMembership : std::variant<membership::AmountBand, membership::NamedUnitSet> {
    using variant_type = std::variant<membership::AmountBand, membership::NamedUnitSet>;
    using variant_type::variant_type;
    using AmountBand = membership::AmountBand;
    using NamedUnitSet = membership::NamedUnitSet;

    static constexpr std::string_view json_name = "StratumMembership";
    static constexpr std::string_view json_tag = "membership";
    static constexpr VariantName json_variants[] = {{"amount_band", "AmountBand"}, {"named_unit_set", "NamedUnitSet"}};
    QUARROW_RECORD_FORMS(StratumMembership)
};

namespace unassigned_policy {
// Residual units in no stratum are left unsampled and reported. Other members of its object are
// ignored; its array form holds the tag alone.
struct ExcludeWithIssue {
    bool operator==(const ExcludeWithIssue&) const = default;
    template <class = void>
    static auto json_fields() {
        return fields();
    }
};
// Residual units in no stratum form one more stratum.
struct SampleAsStratum {
    std::string stratum_id;
    std::string name;
    std::uint64_t requested_size = 0;
    bool operator==(const SampleAsStratum&) const = default;
    template <class = void>
    static auto json_fields() {
        using R = SampleAsStratum;
        return fields(field<&R::stratum_id>("stratumId"), field<&R::name>("name"),
                      field<&R::requested_size>("requestedSize"));
    }
};
}  // namespace unassigned_policy

struct UnassignedStratumPolicy : std::variant<unassigned_policy::ExcludeWithIssue, unassigned_policy::SampleAsStratum> {
    using variant_type = std::variant<unassigned_policy::ExcludeWithIssue, unassigned_policy::SampleAsStratum>;
    using variant_type::variant_type;
    using ExcludeWithIssue = unassigned_policy::ExcludeWithIssue;
    using SampleAsStratum = unassigned_policy::SampleAsStratum;

    static constexpr std::string_view json_name = "UnassignedStratumPolicy";
    static constexpr std::string_view json_tag = "policy";
    static constexpr VariantName json_variants[] = {{"exclude_with_issue", "ExcludeWithIssue"},
                                                    {"sample_as_stratum", "SampleAsStratum"}};
    QUARROW_RECORD_FORMS(UnassignedStratumPolicy)
};

struct StratumDefinition {
    std::string stratum_id;
    std::string name;
    StratumMembership membership;
    std::uint64_t requested_size = 0;

    bool operator==(const StratumDefinition&) const = default;
    static constexpr std::string_view json_name = "StratumDefinition";
    template <class = void>
    static auto json_fields() {
        using R = StratumDefinition;
        return fields(field<&R::stratum_id>("stratumId"), field<&R::name>("name"), field<&R::membership>("membership"),
                      field<&R::requested_size>("requestedSize"));
    }
    QUARROW_RECORD_FORMS(StratumDefinition)
};

// ---------------------------------------------------------------------------------------------
// The sampling method
//
// Its tag is a wire name only, wherever the method is read; the plan's member and the method's
// tag are both named "method".

namespace method {
struct Random {
    std::uint64_t requested_size = 0;
    bool operator==(const Random&) const = default;
    template <class = void>
    static auto json_fields() {
        return fields(field<&Random::requested_size>("requestedSize"));
    }
};
struct Stratified {
    std::vector<StratumDefinition> strata;  // the order given
    UnassignedStratumPolicy unassigned;
    bool operator==(const Stratified&) const = default;
    template <class = void>
    static auto json_fields() {
        using R = Stratified;
        return fields(field<&R::strata>("strata"), field<&R::unassigned>("unassigned"));
    }
};
// The auditor's judgement, not a finished plan: factor, interval and sample size are derived
// when the selection is drawn.
struct MonetaryUnitSampling {
    MusJudgement judgement;
    bool operator==(const MonetaryUnitSampling&) const = default;
    template <class = void>
    static auto json_fields() {
        return fields(field<&MonetaryUnitSampling::judgement>("judgement"));
    }
};
}  // namespace method

struct SamplingMethod : std::variant<method::Random, method::Stratified, method::MonetaryUnitSampling> {
    using variant_type = std::variant<method::Random, method::Stratified, method::MonetaryUnitSampling>;
    using variant_type::variant_type;
    using Random = method::Random;
    using Stratified = method::Stratified;
    using MonetaryUnitSampling = method::MonetaryUnitSampling;

    static constexpr std::string_view json_name = "SamplingMethod";
    static constexpr std::string_view json_tag = "method";
    static constexpr VariantName json_variants[] = {
        {"random", "Random"}, {"stratified", "Stratified"}, {"monetary_unit_sampling", "MonetaryUnitSampling"}};
    QUARROW_RECORD_FORMS(SamplingMethod)
};

// ---------------------------------------------------------------------------------------------
// The plan

// One unit the user adds by hand; copied unchanged into the unit's manual-addition reason.
struct ManualAddition {
    std::string unit_id;
    std::string actor;
    std::string reason;
    std::string added_at;  // RFC 3339 text, checked by the engine

    bool operator==(const ManualAddition&) const = default;
    static constexpr std::string_view json_name = "ManualAddition";
    template <class = void>
    static auto json_fields() {
        using R = ManualAddition;
        return fields(field<&R::unit_id>("unitId"), field<&R::actor>("actor"), field<&R::reason>("reason"),
                      field<&R::added_at>("addedAt"));
    }
    QUARROW_RECORD_FORMS(ManualAddition)
};

struct SamplingPlan {
    std::string plan_version;
    std::string seed;  // 64 lower-case hexadecimal characters when valid; decoded by the engine
    SelectionAlgorithm algorithm = SelectionAlgorithm::Sha256CounterFisherYatesV1;
    SamplingMethod method;
    std::optional<std::uint64_t> risk_score_target_threshold;
    std::vector<ManualAddition> manual_additions;  // the order given; a unit added twice stays twice

    bool operator==(const SamplingPlan&) const = default;
    static constexpr std::string_view json_name = "SamplingPlan";
    template <class = void>
    static auto json_fields() {
        using R = SamplingPlan;
        return fields(field<&R::plan_version>("planVersion"), field<&R::seed>("seed"),
                      field<&R::algorithm>("algorithm"), field<&R::method>("method"),
                      field<&R::risk_score_target_threshold>("riskScoreTargetThreshold"),
                      field<&R::manual_additions>("manualAdditions"));
    }
    QUARROW_RECORD_FORMS(SamplingPlan)
};

// What the plan's fingerprint digests: the version text under its snake_case key and the plan in
// its own compact form. The caller hands in a copy whose manual additions and strata are sorted, so
// that the order they were listed in does not count; the plan's own `algorithm` keeps its wire
// value.
struct SamplingPlanFingerprintInput {
    std::string_view algorithm_version;
    const SamplingPlan* plan = nullptr;

    static constexpr std::string_view json_name = "SamplingPlanFingerprintInput";
    template <class = void>
    static auto json_fields() {
        using R = SamplingPlanFingerprintInput;
        return fields(field<&R::algorithm_version>("algorithm_version"), field<&R::plan>("plan"));
    }
};

}  // namespace quarrow::records
