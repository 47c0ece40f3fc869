#pragma once
// The successful reply of a project command.

#include "project/call_derivations.h"
#include "records/project_records.h"

namespace quarrow::project {

// The project (unchanged) with the project check's findings on it and the method notice. Never
// fails: a project with findings is still a reply, its findings riding along. `threads` as for the
// check.
records::ProjectCommandResult validated_project_response(records::AuditProject project, unsigned threads = 0);

// The same reply within a command call, its check taking what the call has derived already.
records::ProjectCommandResult validated_project_response(records::AuditProject project, unsigned threads,
                                                         CallDerivations& call);

}  // namespace quarrow::project
