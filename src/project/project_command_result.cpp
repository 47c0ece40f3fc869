/*
 * Builds the reply of a project command by running the project check and then packing the project,
 * its findings and the method notice together.
 */
#include "project/project_command_result.h"

#include <string>
#include <utility>

#include "project/project_validation.h"

namespace quarrow::project {

records::ProjectCommandResult validated_project_response(records::AuditProject project, unsigned threads) {
    // Must finish before the return, which moves the project away; a check made afterwards would
    // read an emptied project.
    auto findings = validate_audit_project(project, threads);
    return records::ProjectCommandResult{std::move(project), std::move(findings),
                                         std::string(records::PROJECT_METHOD_NOTICE)};
}

records::ProjectCommandResult validated_project_response(records::AuditProject project, unsigned threads,
                                                         CallDerivations& call) {
    auto findings = validate_audit_project(project, threads, call);
    return records::ProjectCommandResult{std::move(project), std::move(findings),
                                         std::string(records::PROJECT_METHOD_NOTICE)};
}

}  // namespace quarrow::project
