#pragma once
// The engagement's facts as records: its details (entity, year end, people, materiality), one
// section's choice of specific materiality, and the frozen copy of both that an audit project is
// set up from. They carry values only; whether texts are blank or figures positive is judged by
// the engagement's checks, never while reading or writing.
//
// Their amounts keep the text they were read from: a string keeps its scale ("1500.00"), a JSON
// integer its digits at scale 0, a fractional number its shortest text; each is written back as a
// JSON string. The compact forms enter the project and engagement fingerprints.

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/calendar.h"
#include "platform/decimal.h"
#include "records/mus_records.h"
#include "records/record_forms.h"

namespace quarrow::records {

struct EngagementDetails {
    std::string entity_name;
    platform::Date financial_year_end;
    std::string engagement_reference;
    std::string preparer;
    std::optional<std::string> reviewer;  // written as null when absent, never left out
    platform::Decimal overall_materiality;
    platform::Decimal performance_materiality;

    bool operator==(const EngagementDetails&) const = default;
    static constexpr std::string_view json_name = "EngagementDetails";
    template <class = void>
    static auto json_fields() {
        using R = EngagementDetails;
        return fields(field<&R::entity_name>("entityName"), field<&R::financial_year_end>("financialYearEnd"),
                      field<&R::engagement_reference>("engagementReference"), field<&R::preparer>("preparer"),
                      field<&R::reviewer>("reviewer"),
                      field<&R::overall_materiality, FixedPointDecimalCodec>("overallMateriality"),
                      field<&R::performance_materiality, FixedPointDecimalCodec>("performanceMateriality"));
    }
    QUARROW_RECORD_FORMS(EngagementDetails)
};

namespace materiality {
// The section samples against the engagement's performance materiality. Whatever else its object
// holds beside the tag is ignored; its array form holds the tag alone.
struct Inherited {
    bool operator==(const Inherited&) const = default;
    template <class = void>
    static auto json_fields() {
        return fields();
    }
};
// The section states its own figure and why.
struct Override {
    platform::Decimal amount;
    std::string reason;
    bool operator==(const Override&) const = default;
    template <class = void>
    static auto json_fields() {
        using R = Override;
        return fields(field<&R::amount, FixedPointDecimalCodec>("amount"), field<&R::reason>("reason"));
    }
};
}  // namespace materiality

// Written with "source" first; the tag may stand anywhere when read.
struct SpecificMateriality : std::variant<materiality::Inherited, materiality::Override> {
    using variant_type = std::variant<materiality::Inherited, materiality::Override>;
    using variant_type::variant_type;
    using Inherited = materiality::Inherited;
    using Override = materiality::Override;

    static constexpr std::string_view json_name = "SpecificMateriality";
    static constexpr std::string_view json_tag = "source";
    static constexpr VariantName json_variants[] = {{"inherited", "Inherited"}, {"override", "Override"}};
    QUARROW_RECORD_FORMS(SpecificMateriality)
};

// The engagement facts one project was set up from. Here "specificMateriality" is the resolved
// amount; the setting it came from sits under "specificMaterialitySource". The three descriptions
// read as "" when missing (in the array form too, so an array that stops among them fails at the
// amount) and are always written.
struct ResolvedEngagementFacts {
    std::string engagement_id;
    std::uint32_t engagement_revision = 0;
    EngagementDetails details;
    std::string account_id;
    std::string account_name;
    std::string sampling_unit_description;
    std::string completeness_consideration;
    std::string misstatement_definition;
    platform::Decimal specific_materiality;
    SpecificMateriality specific_materiality_source;
    std::vector<AssertionJudgement> judgements;  // the account's order

    bool operator==(const ResolvedEngagementFacts&) const = default;
    static constexpr std::string_view json_name = "ResolvedEngagementFacts";
    template <class = void>
    static auto json_fields() {
        using R = ResolvedEngagementFacts;
        return fields(
            field<&R::engagement_id>("engagementId"), field<&R::engagement_revision>("engagementRevision"),
            field<&R::details>("details"), field<&R::account_id>("accountId"), field<&R::account_name>("accountName"),
            field<&R::sampling_unit_description>("samplingUnitDescription", defaulted),
            field<&R::completeness_consideration>("completenessConsideration", defaulted),
            field<&R::misstatement_definition>("misstatementDefinition", defaulted),
            field<&R::specific_materiality, FixedPointDecimalCodec>("specificMateriality"),
            field<&R::specific_materiality_source>("specificMaterialitySource"), field<&R::judgements>("judgements"));
    }
    QUARROW_RECORD_FORMS(ResolvedEngagementFacts)
};

}  // namespace quarrow::records
