#pragma once
// The successful reply of a project command.

#include "records/project_records.h"

namespace quarrow::project {

// The project (unchanged) with the project check's findings on it and the method notice. Never
// fails: a project with findings is still a reply, its findings riding along. `threads` as for the
// check.
records::ProjectCommandResult validated_project_response(records::AuditProject project, unsigned threads = 0);

}  // namespace quarrow::project
