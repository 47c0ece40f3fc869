/*
 * Checks the texts a project must have filled in, and checks a stored accepted import against its
 * own evidence. The text checks gather every finding, while the archive check stops at the first:
 * version, actor, the import's own check, then the fingerprint. Both passes over an import go
 * through small wrappers that count them for the benchmark. A caller that already holds the
 * results hands them in as ImportPasses, and then neither pass is run or counted again.
 */
#include "project/project_checks.h"

#include <string>

#include "import/import_fingerprints.h"
#include "import/import_validation.h"
#include "platform/trust_check.h"
#include "platform/unicode.h"
#include "project/project_history_detail.h"

namespace quarrow::project {

using records::ValidationIssue;

std::vector<ValidationIssue> validate_project_required_fields(std::string_view project_id,
                                                              const records::AuditProjectDetails& details) {
    // The members are views into the arguments and literals, so the table is good only during this
    // call; each finding copies the texts it keeps. The order of the rows is the order of the
    // findings, and update_project_details shows only the first.
    struct Required {
        std::string_view value;
        std::string_view field;
        std::string_view label;
    };
    const Required required[] = {
        {project_id, "projectId", "project ID"},
        {details.gl_source_description, "details.glSourceDescription", "GL source description"},
        {details.account_or_cycle, "details.accountOrCycle", "account or cycle"},
        {details.audit_objective, "details.auditObjective", "audit objective"},
    };
    std::vector<ValidationIssue> issues;
    for (const Required& r : required) {
        // Trimming is for the test alone: a value of three spaces counts as missing, but the
        // stored text is not changed.
        if (platform::trim_white_space(r.value).empty()) {
            issues.push_back(ValidationIssue::with_message("AUDIT_PROJECT_REQUIRED_FIELD",
                                                           "A nonblank " + std::string(r.label) + " is required.",
                                                           std::string(r.field)));
        }
    }
    // Absent and blank are different here: no description passes, while an empty one or one of
    // spaces is a finding. Finalisation is stricter and demands the description when completeness
    // is tested.
    const auto& completeness = details.completeness_population_description;
    if (completeness && platform::trim_white_space(*completeness).empty()) {
        issues.push_back(ValidationIssue::make("AUDIT_COMPLETENESS_DESCRIPTION_INVALID",
                                               "Completeness population description must be omitted or nonblank.",
                                               "details.completenessPopulationDescription"));
    }
    return issues;
}

std::expected<void, ValidationIssue> check_import_result(const records::ImportResult& import) {
    // Counted before the check runs, so a check that fails is counted too.
    detail::count_pass(detail::EvidencePass::import_check);
    return import::validate_import_result(import);
}

std::string fingerprint_full_import(const records::ImportResult& import) {
    detail::count_pass(detail::EvidencePass::import_fingerprint);
    // The rows are written into the hash on every core; the digest does not depend on it.
    return import::full_import_fingerprint(import, 0);
}

// The braces evaluate from left to right, so the check is made and counted first. Its failure does
// not stop the fingerprint: both members are filled whatever the check says.
ImportPasses import_passes(const records::ImportResult& import) {
    return ImportPasses{check_import_result(import), fingerprint_full_import(import)};
}

std::expected<void, ValidationIssue> validate_accepted_import_archive(const records::AcceptedImport& accepted,
                                                                      const ImportPasses* passes) {
    if (accepted.accepted_import_version != import::ACCEPTED_IMPORT_VERSION) {
        return std::unexpected(ValidationIssue::with_message(
            "AUDIT_IMPORT_ARCHIVE_VERSION_UNSUPPORTED",
            "Accepted import version '" + accepted.accepted_import_version + "' is unsupported; expected '" +
                std::string(import::ACCEPTED_IMPORT_VERSION) + "'.",
            "acceptedImport.acceptedImportVersion"));
    }
    if (auto actor = records::require_nonblank(accepted.accepted_by, "accepted import actor"); !actor)
        return std::unexpected(std::move(actor.error()));
    if (passes != nullptr) {
        // Derived again uncounted: the counts are those of the work a release build does.
        QUARROW_CHECK_TRUSTED(*passes == (ImportPasses{import::validate_import_result(accepted.import_result),
                                                       import::full_import_fingerprint(accepted.import_result, 0)}),
                              "import passes");
        // A failure held in the given passes is returned just as a fresh one would be, so the
        // caller need not look at it first.
        if (!passes->check) return passes->check;
    } else if (auto checked = check_import_result(accepted.import_result); !checked) {
        return checked;
    }
    // full_import_fingerprint writes into a hash and cannot fail; only the comparison remains.
    const std::string fingerprint =
        passes != nullptr ? passes->fingerprint : fingerprint_full_import(accepted.import_result);
    // Reached only with an import that passed its own check. A mismatch therefore means rows that
    // are valid in themselves but are not those the stored fingerprint was made from.
    if (fingerprint != accepted.full_import_fingerprint) {
        return std::unexpected(ValidationIssue::make("AUDIT_IMPORT_FINGERPRINT_MISMATCH",
                                                     "The accepted full-import evidence no longer matches its "
                                                     "fingerprint.",
                                                     "acceptedImport.fullImportFingerprint"));
    }
    return {};
}

}  // namespace quarrow::project
