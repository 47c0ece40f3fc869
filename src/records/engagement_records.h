#pragma once
// The engagement document: the engagement's details, its sections (accounts) each with its audit
// project, and the reference to its imported ledger. Its compact form is the input of the
// engagement fingerprint and the form command replies carry; the saved file is the pretty form
// with every object's members in key order. These are the plain forms: the checked writer of the
// document (which runs the engagement check first) lives beside that check.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/timestamp.h"
#include "records/engagement_facts_records.h"
#include "records/mus_records.h"
#include "records/project_records.h"
#include "records/record_forms.h"

namespace quarrow::records {

// One section of the engagement. Codes and project are left out of both written forms when empty
// or absent (never written as [] or null); missing codes read as none, a missing or null project as
// none. Codes keep their order and repeats. In the array form the codes may stop the array, which
// then fails at the materiality: arrays of 6 and 7 elements both report 7.
// A section's method as last saved on its method stage while no finalised run carries it: what a
// reopened revision is working towards, kept with the engagement so that a close loses none of it.
// A section's two sides are drawn from it, so it cannot live in the project (which holds one side).
struct WorkingMethod {
    RiskConfig risk_config;
    SamplingPlan sampling_plan;

    bool operator==(const WorkingMethod&) const = default;
    static constexpr std::string_view json_name = "WorkingMethod";
    template <class = void>
    static auto json_fields() {
        using R = WorkingMethod;
        return fields(field<&R::risk_config>("riskConfig"), field<&R::sampling_plan>("samplingPlan"));
    }
    QUARROW_RECORD_FORMS(WorkingMethod)
};

struct EngagementAccount {
    std::string account_id;
    std::string account_name;
    std::string audit_objective;
    std::string sampling_unit_description;
    std::string completeness_consideration;
    std::string misstatement_definition;
    std::vector<std::string> gl_account_codes;
    SpecificMateriality specific_materiality;    // the setting itself, not a resolved amount
    std::vector<AssertionJudgement> judgements;  // the auditor's order
    std::optional<AuditProject> project;
    std::optional<WorkingMethod> working_method;  // absent once a finalised run carries the method

    bool operator==(const EngagementAccount&) const = default;
    static constexpr std::string_view json_name = "EngagementAccount";
    template <class = void>
    static auto json_fields() {
        using R = EngagementAccount;
        return fields(field<&R::account_id>("accountId"), field<&R::account_name>("accountName"),
                      field<&R::audit_objective>("auditObjective"),
                      field<&R::sampling_unit_description>("samplingUnitDescription"),
                      field<&R::completeness_consideration>("completenessConsideration"),
                      field<&R::misstatement_definition>("misstatementDefinition"),
                      field<&R::gl_account_codes>("glAccountCodes", defaulted | omit_empty),
                      field<&R::specific_materiality>("specificMateriality"), field<&R::judgements>("judgements"),
                      field<&R::project>("project", defaulted | omit_empty),
                      field<&R::working_method>("workingMethod", defaulted | omit_empty));
    }
    QUARROW_RECORD_FORMS(EngagementAccount)
};

// The engagement's reference to its ledger file beside the document; every member required.
struct EngagementLedgerRef {
    std::string ledger_id;
    std::string ledger_fingerprint;  // the ledger's accepted import's fullImportFingerprint
    std::string workbook_fingerprint;
    std::string source_file_name;
    std::string sidecar_file_name;  // the engagement file's stem followed by ".ledger.json"
    platform::Timestamp imported_at;
    std::string imported_by;
    std::uint32_t account_count = 0;
    std::uint32_t row_count = 0;

    bool operator==(const EngagementLedgerRef&) const = default;
    static constexpr std::string_view json_name = "EngagementLedgerRef";
    template <class = void>
    static auto json_fields() {
        using R = EngagementLedgerRef;
        return fields(field<&R::ledger_id>("ledgerId"), field<&R::ledger_fingerprint>("ledgerFingerprint"),
                      field<&R::workbook_fingerprint>("workbookFingerprint"),
                      field<&R::source_file_name>("sourceFileName"), field<&R::sidecar_file_name>("sidecarFileName"),
                      field<&R::imported_at>("importedAt"), field<&R::imported_by>("importedBy"),
                      field<&R::account_count>("accountCount"), field<&R::row_count>("rowCount"));
    }
    QUARROW_RECORD_FORMS(EngagementLedgerRef)
};

// The ledger is written as null when there is none. In the array form an array that stops before
// it leaves it absent, and then fails at the fingerprint version: arrays of 5 and 6 report 6.
struct Engagement {
    std::uint32_t schema_version = 0;
    std::string engagement_id;
    std::uint32_t revision = 0;
    EngagementDetails details;
    std::vector<EngagementAccount> accounts;  // stored order
    std::optional<EngagementLedgerRef> ledger;
    std::string fingerprint_version;
    std::string fingerprint;  // written as stored; the engagement fingerprint blanks it first

    bool operator==(const Engagement&) const = default;
    static constexpr std::string_view json_name = "Engagement";
    template <class = void>
    static auto json_fields() {
        using R = Engagement;
        return fields(field<&R::schema_version>("schemaVersion"), field<&R::engagement_id>("engagementId"),
                      field<&R::revision>("revision"), field<&R::details>("details"), field<&R::accounts>("accounts"),
                      field<&R::ledger>("ledger", defaulted), field<&R::fingerprint_version>("fingerprintVersion"),
                      field<&R::fingerprint>("fingerprint"));
    }
    QUARROW_RECORD_FORMS(Engagement)
};

// The engagement's fingerprint input: the compact engagement with an empty fingerprint, every other
// member as stored. It points at the engagement rather than copying it.
struct EngagementFingerprintInput {
    std::uint32_t schema_version = 0;
    std::string_view engagement_id;
    std::uint32_t revision = 0;
    const EngagementDetails* details = nullptr;
    std::span<const EngagementAccount> accounts;
    const std::optional<EngagementLedgerRef>* ledger = nullptr;
    std::string_view fingerprint_version;
    std::string_view fingerprint;  // always empty

    static constexpr std::string_view json_name = "EngagementFingerprintInput";
    template <class = void>
    static auto json_fields() {
        using R = EngagementFingerprintInput;
        return fields(field<&R::schema_version>("schemaVersion"), field<&R::engagement_id>("engagementId"),
                      field<&R::revision>("revision"), field<&R::details>("details"), field<&R::accounts>("accounts"),
                      field<&R::ledger>("ledger"), field<&R::fingerprint_version>("fingerprintVersion"),
                      field<&R::fingerprint>("fingerprint"));
    }
    static EngagementFingerprintInput of(const Engagement& e) {
        return {e.schema_version, e.engagement_id,       e.revision, &e.details, e.accounts,
                &e.ledger,        e.fingerprint_version, {}};
    }
};

}  // namespace quarrow::records
