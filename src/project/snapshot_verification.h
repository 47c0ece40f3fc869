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
#include "project/project_checks.h"
#include "records/project_records.h"
#include "records/validation_issue.h"
#include "selection/finalisation.h"
#include "selection/sampling.h"

namespace quarrow::project {

// Nothing when the snapshot is sound, else its first finding. `threads` for the engine's passes
// over units (1: the calling thread; 0: every core); the finding does not depend on it.
std::expected<void, records::ValidationIssue> validate_finalised_snapshots(
    const records::FinalisedSelectionSnapshot& snapshot, unsigned threads = 0);

// What a project check has already derived for a snapshot, so that its verification does not
// derive it again. The import passes are those of an import equal to the snapshot's; each other
// member is the result of the derivation named beside it from the snapshot's own inputs (or from
// inputs equal to them). The caller answers for that equality, which a build with the trust checks
// on (platform/trust_check.h) tests by deriving each member again. An absent member is derived here.
struct SnapshotDerivations {
    const ImportPasses* import = nullptr;
    // The rebuild's failure, or whether the rebuild equals the frozen population.
    std::optional<std::expected<bool, import::PopulationError>> population_matches;
    // The regeneration's failure, or whether it equals the frozen preview.
    std::optional<std::expected<bool, selection::SamplingError>> preview_matches;
    // The sample run's verification against the frozen population.
    std::optional<std::expected<void, selection::FinalisationError>> sample_run;
    // The snapshot's fingerprint.
    std::optional<std::expected<std::string, records::ValidationIssue>> fingerprint;
};

// The rebuild, the regeneration and the run's verification from the snapshot's own inputs, each
// usable before the checks ahead of it have passed.
std::expected<bool, import::PopulationError> rebuilt_population_matches(
    const records::FinalisedSelectionSnapshot& snapshot);
std::expected<bool, selection::SamplingError> regenerated_preview_matches(
    const records::FinalisedSelectionSnapshot& snapshot, unsigned threads);
std::expected<void, selection::FinalisationError> verify_snapshot_sample_run(
    const records::FinalisedSelectionSnapshot& snapshot, unsigned threads);

// The same check with what `derived` holds taken as made; the finding is the one the check above gives.
std::expected<void, records::ValidationIssue> validate_finalised_snapshots(
    const records::FinalisedSelectionSnapshot& snapshot, unsigned threads, const SnapshotDerivations& derived);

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
