#pragma once
// The two checks that several project roads apply to the same evidence: the project's id and
// details, and a stored accepted import.

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "records/import_records.h"
#include "records/project_records.h"
#include "records/validation_issue.h"

namespace quarrow::project {

// Every finding, in this order: a blank project ID, GL source description, account or cycle and
// audit objective (AUDIT_PROJECT_REQUIRED_FIELD at their paths), then a completeness population
// description that is present but blank (AUDIT_COMPLETENESS_DESCRIPTION_INVALID). An absent
// description is sound here.
std::vector<records::ValidationIssue> validate_project_required_fields(std::string_view project_id,
                                                                       const records::AuditProjectDetails& details);

// The two passes over an import that an archive rests on: the import's own check and its full
// import fingerprint. Made once for an import and reused for every archive whose import is equal.
struct ImportPasses {
    std::expected<void, records::ValidationIssue> check;
    std::string fingerprint;

    bool operator==(const ImportPasses&) const = default;
};
ImportPasses import_passes(const records::ImportResult& import);

// The first finding about a stored accepted import: its version, its actor, the import's own
// check, then its full import fingerprint against the stored one. `passes`, when given, must be
// those of an import equal to the archive's (a build with the trust checks on makes them again to
// see); otherwise they are made here.
std::expected<void, records::ValidationIssue> validate_accepted_import_archive(const records::AcceptedImport& accepted,
                                                                               const ImportPasses* passes = nullptr);

// The two passes over an import that an archive rests on, counted for the benchmark: the import's
// own check and its full import fingerprint.
std::expected<void, records::ValidationIssue> check_import_result(const records::ImportResult& import);
std::string fingerprint_full_import(const records::ImportResult& import);

}  // namespace quarrow::project
