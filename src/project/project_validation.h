#pragma once
// The project check: whether a project that arrives whole from the page, or from a file the user
// could edit, is trustworthy evidence. Everything that can be derived again is derived again and
// compared (the population, the preview, every finalised snapshot); the history, the two
// fingerprints and the pairing of the stored state are tested against the lifecycle's rules.
// Every finding is collected, in the order of the steps; the project is never changed.

#include <vector>

#include "project/call_derivations.h"
#include "records/project_records.h"
#include "records/validation_issue.h"

namespace quarrow::project {

// The findings, empty when the project is sound. `threads` for the engine's passes and for the
// snapshots, which are verified side by side (1: the calling thread only; 0: every core). The
// findings, and their order, do not depend on it.
std::vector<records::ValidationIssue> validate_audit_project(const records::AuditProject& project,
                                                             unsigned threads = 0);

// The same check within a command call: it takes from `call` what the call has derived already
// from these same inputs, and leaves there what it derives itself, for the operation and the
// reply's check. The findings are those of the check above.
std::vector<records::ValidationIssue> validate_audit_project(const records::AuditProject& project, unsigned threads,
                                                             CallDerivations& call);

}  // namespace quarrow::project
