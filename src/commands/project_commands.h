#pragma once
// The commands that create a section's audit project and carry it through its working stages:
// creation, new details, refreshed engagement facts, accepting an import, building the population
// and configuring risk and plan. The project operations are the project floor's; these own the
// order of the steps, the checks of their own, the blocking workers, the errors and the replies.
#include <expected>
#include <string_view>

#include "commands/command_body_declarations.h"
#include "commands/command_error.h"
#include "commands/project_arguments.h"
#include "platform/timestamp.h"
#include "records/project_records.h"

namespace quarrow::commands {

// The acceptance's own wording of a workbook whose bytes differ from the reviewed scan.
inline constexpr std::string_view WORKBOOK_CHANGED_BEFORE_ACCEPTANCE_MESSAGE =
    "The source workbook changed after its structure was reviewed. Scan it again before accepting the import.";

// A new project from the page's input, made at `at`: the required fields first (every finding),
// then the actor, which must not be blank (a blank one would sign the first event and make every
// later check of the project fail). The id and the actor are stored trimmed, the details as given.
std::expected<records::ProjectCommandResult, CommandError> create_audit_project(CreateAuditProjectInput input,
                                                                                platform::Timestamp at);

}  // namespace quarrow::commands
