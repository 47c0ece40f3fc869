#pragma once
// The two argument records that belong to the project commands themselves. Every other argument of
// those commands (the project, definitions, risk configuration, plan, details, engagement, texts)
// is its own record, read by that record's reader through the command's generated read_arguments.
#include <string>
#include <string_view>

#include "records/engagement_facts_records.h"
#include "records/project_records.h"
#include "records/record_forms.h"

namespace quarrow::commands {

// Why the firm's sampling policy is overridden at finalisation. Neither text is trimmed or tested
// for blankness here: the finalisation decides what it accepts.
struct FirmPolicyOverrideInput {
    std::string reason;
    std::string policy_reference;

    bool operator==(const FirmPolicyOverrideInput&) const = default;
    static constexpr std::string_view json_name = "FirmPolicyOverrideInput";
    template <class = void>
    static auto json_fields() {
        using R = FirmPolicyOverrideInput;
        return records::fields(records::field<&R::reason>("reason"),
                               records::field<&R::policy_reference>("policyReference"));
    }
    QUARROW_RECORD_FORMS(FirmPolicyOverrideInput)
};

// The one argument of the project's creation.
struct CreateAuditProjectInput {
    std::string project_id;  // the page passes the section's account id
    records::AuditProjectDetails details;
    records::ResolvedEngagementFacts engagement;
    std::string actor;

    bool operator==(const CreateAuditProjectInput&) const = default;
    static constexpr std::string_view json_name = "CreateAuditProjectInput";
    template <class = void>
    static auto json_fields() {
        using R = CreateAuditProjectInput;
        return records::fields(records::field<&R::project_id>("projectId"), records::field<&R::details>("details"),
                               records::field<&R::engagement>("engagement"), records::field<&R::actor>("actor"));
    }
    QUARROW_RECORD_FORMS(CreateAuditProjectInput)
};

}  // namespace quarrow::commands
