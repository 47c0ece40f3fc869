#pragma once
// What every working step of a project shares: a finalised project refuses it, and a draft
// project becomes in progress once the step has changed it (reopened stays reopened).

#include <expected>

#include "records/project_records.h"
#include "records/validation_issue.h"

namespace quarrow::project {

inline std::expected<void, records::ValidationIssue> refuse_if_finalised(const records::AuditProject& project) {
    if (project.status != records::ProjectStatus::finalised) return {};
    return std::unexpected(records::ValidationIssue::make(
        "AUDIT_PROJECT_FINALISED_IMMUTABLE",
        "Reopen the project before changing current working state; prior snapshots remain immutable.", "status"));
}

inline void mark_in_progress(records::AuditProject& project) {
    if (project.status == records::ProjectStatus::draft) project.status = records::ProjectStatus::in_progress;
}

}  // namespace quarrow::project
