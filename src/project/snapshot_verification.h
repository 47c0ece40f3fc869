#pragma once
// The check of one finalised snapshot: everything it froze is derived again from its own frozen
// inputs (the population from the accepted import, the preview from the population, risk
// configuration and plan, the sample run's selection from the population) and must equal what it
// holds, its provenance must agree with its run, and its fingerprint must still seal it. The check
// stops at the first failure.

#include <expected>
#include <optional>
#include <string>

#include "import/population_build.h"
#include "records/project_records.h"
#include "records/validation_issue.h"
#include "selection/finalisation.h"
#include "selection/sampling.h"

namespace quarrow::project {

// Nothing when the snapshot is sound, else its first finding. `threads` for the engine's passes
// over units (1: the calling thread; 0: every core); the finding does not depend on it.
std::expected<void, records::ValidationIssue> validate_finalised_snapshots(
    const records::FinalisedSelectionSnapshot& snapshot, unsigned threads = 0);

// SHA-256 of the snapshot's fourteen-member fingerprint input. Written into the hash, which cannot
// fail, so AUDIT_SNAPSHOT_SERIALISATION_FAILED has no road here; the result keeps the shape of an
// operation that could.
std::expected<std::string, records::ValidationIssue> finalised_snapshot_fingerprint(
    const records::FinalisedSelectionSnapshot& snapshot);

// The failures of the services a snapshot check calls, as its findings.
records::ValidationIssue snapshot_population_invalid(const import::PopulationError& error);
records::ValidationIssue snapshot_preview_invalid(const selection::SamplingError& error);
records::ValidationIssue snapshot_sample_run_invalid(const selection::FinalisationError& error);

}  // namespace quarrow::project
