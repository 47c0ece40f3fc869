#include "records/project_records.h"

#include "records/fingerprint.h"
#include "records/record_forms_machinery.h"

namespace quarrow::records {

QUARROW_DEFINE_RECORD_FORMS(ProjectHistoryEvent)
QUARROW_DEFINE_RECORD_FORMS(AuditProjectDetails)
QUARROW_DEFINE_RECORD_FORMS(FinalisedSelectionSnapshot)
QUARROW_DEFINE_RECORD_FORMS(AuditProject)
QUARROW_DEFINE_RECORD_FORMS(ProjectCommandResult)

ReadResult<std::optional<AuditProject>> AuditProject::read_json_optional(std::string_view text) {
    return read_json_document<std::optional<AuditProject>>(text);
}

std::string project_history_fingerprint(std::string_view project_id, std::span<const ProjectHistoryEvent> history) {
    return fingerprint_of(ProjectHistoryFingerprintInput{PROJECT_HISTORY_FINGERPRINT_VERSION, project_id, history});
}

void ProjectFingerprintInputCodec::write(JsonWriter& w, const ProjectFingerprintInput& v) {
    const RecordShape& shape = record_shape<AuditProject>();
    w.begin_object();
    // Every member but the last, the stored projectFingerprint.
    for (std::size_t i = 0; i + 1 < shape.fields.size(); ++i) {
        w.key(shape.fields[i].key);
        shape.fields[i].write(w, v.project);
    }
    w.end_object();
}

ValidationIssue project_state_required(std::string_view field) {
    return ValidationIssue::with_message("AUDIT_PROJECT_STATE_REQUIRED",
                                         "Current project state is missing '" + std::string(field) + "'.",
                                         std::string(field));
}

namespace {

// A stated figure passes when it is absent, or parses as written and equals the engagement's.
bool restates_same(const std::optional<std::string>& stated, const platform::Decimal& engagement) {
    if (!stated) return true;
    const auto parsed = platform::Decimal::parse(*stated);
    return parsed && *parsed == engagement;
}

}  // namespace

std::optional<ValidationIssue> check_methodology_matches_project(std::string_view audit_objective,
                                                                 const ResolvedEngagementFacts& facts,
                                                                 const RiskConfig& risk_config) {
    const ProfessionalJudgementInputs& methodology = risk_config.methodology;
    if (methodology.audit_objective == audit_objective &&
        restates_same(methodology.materiality, facts.details.overall_materiality) &&
        restates_same(methodology.performance_materiality, facts.details.performance_materiality))
        return std::nullopt;
    return ValidationIssue::with_message(
        "AUDIT_METHODOLOGY_PROJECT_DETAILS_MISMATCH",
        "Risk methodology must use this account's audit objective, and must not restate a materiality that differs "
        "from the engagement's. Update the engagement or the account instead of supplying a conflicting second set "
        "of facts.",
        "riskConfig.methodology");
}

}  // namespace quarrow::records
