/*
 * Holds at most one result for each kind of derivation, and one per list position for snapshot
 * checks, each beside a key of the inputs it came from. A caller tries the lookup first; null
 * means it has to derive the result itself, and the matching keep method then stores it over the
 * earlier one. Lookups recognise long lists by address and length without reading their elements.
 * The pointer they return leads into the held member, so it must be read before the next keep of
 * that kind replaces the result.
 */
#include "project/call_derivations.h"

#include <utility>

#include "import/import_fingerprints.h"
#include "import/import_validation.h"
#include "platform/trust_check.h"
#include "project/project_history.h"
#include "project/snapshot_verification.h"
#include "records/fingerprint.h"
#include "selection/selection_preview.h"

namespace quarrow::project {

using records::AuditProject;
using records::FinalisedSelectionSnapshot;
using records::ImportResult;
using records::PopulationResult;

// The derivations made again below are uncounted: the counts are those of the work a release
// build does.

const ImportPasses* CallDerivations::import_passes(const ImportResult& import) const {
    // An import without rows never matches, even right after its passes were kept, so its passes
    // are derived each time.
    if (!import_ || !import_->rows.matches(HeldStorage::of(import.rows))) return nullptr;
    QUARROW_CHECK_TRUSTED(import_->passes == (ImportPasses{import::validate_import_result(import),
                                                           import::full_import_fingerprint(import, 0)}),
                          "held import passes");
    return &import_->passes;
}

const std::expected<bool, import::PopulationError>* CallDerivations::population_matches(
    const ImportResult& import, const records::PopulationDefinition& definition,
    const PopulationResult& population) const {
    // Both lists and the definition must match, since the result compares one with a rebuild from
    // the other two.
    if (!population_ || !population_->import_rows.matches(HeldStorage::of(import.rows)) ||
        !population_->units.matches(HeldStorage::of(population.units)) || !(population_->definition == definition))
        return nullptr;
    // The rebuild is costly, so it runs only in builds with the trust checks on. A failed rebuild
    // becomes an error value here, so a held error must be met by the same error, not merely by
    // some failure.
    if constexpr (platform::check_trust) {
        const auto rebuilt = import::build_population(import, definition);
        const std::expected<bool, import::PopulationError> again =
            rebuilt ? std::expected<bool, import::PopulationError>(*rebuilt == population)
                    : std::unexpected(rebuilt.error());
        QUARROW_CHECK_TRUSTED(population_->matches == again, "held population rebuild");
    }
    return &population_->matches;
}

const std::expected<void, import::PopulationIntegrityError>* CallDerivations::integrity(
    const PopulationResult& population) const {
    if (!integrity_ || !integrity_->units.matches(HeldStorage::of(population.units))) return nullptr;
    QUARROW_CHECK_TRUSTED(integrity_->outcome == import::validate_integrity(population), "held integrity check");
    return &integrity_->outcome;
}

const PreviewOutcome* CallDerivations::preview(const PopulationResult& population, const records::RiskConfig& config,
                                               const records::SamplingPlan& plan,
                                               const selection::SectionView& section) const {
    // The cheap storage test comes first, and the configuration and plan are written out as text
    // only when it passes. A rate held as 1.5 and asked for as 1.50 is equal by value but written
    // differently, so the preview is not taken.
    if (!preview_ || !preview_->units.matches(HeldStorage::of(population.units)) ||
        !written_alike(preview_->config, config) || !written_alike(preview_->plan, plan) ||
        preview_->other_side != section.other_scope ||
        // Two readings of the unusual-sign rule draw alike where no such rule reads a side.
        preview_->unusual_sign_reading != selection::unusual_sign_reading_of(config, section))
        return nullptr;
    QUARROW_CHECK_TRUSTED(preview_->outcome == selection::preview_selection(population, config, plan, 0, section),
                          "held selection preview");
    return &preview_->outcome;
}

bool CallDerivations::SnapshotKey::matches(const SnapshotKey& other) const {
    // One empty list is enough to refuse the match: a snapshot with no selected units is checked
    // anew every time.
    return import_rows.matches(other.import_rows) && units.matches(other.units) &&
           selected_units.matches(other.selected_units) && snapshot_id == other.snapshot_id &&
           snapshot_fingerprint == other.snapshot_fingerprint;
}

CallDerivations::SnapshotKey CallDerivations::key_of(const FinalisedSelectionSnapshot& snapshot) {
    // The accepted import and the population are dereferenced without a test, so the snapshot must
    // carry both.
    return {HeldStorage::of(snapshot.accepted_import->import_result.rows), HeldStorage::of(snapshot.population->units),
            HeldStorage::of(snapshot.sample_run.selected_units), snapshot.snapshot_id, snapshot.snapshot_fingerprint};
}

const SnapshotOutcome* CallDerivations::snapshot_check(std::size_t position,
                                                       const FinalisedSelectionSnapshot& snapshot) const {
    // The bounds and the empty slot are tested before the key is read; a position that was never
    // kept answers null.
    if (position >= snapshots_.size() || !snapshots_[position] || !snapshots_[position]->key.matches(key_of(snapshot)))
        return nullptr;
    QUARROW_CHECK_TRUSTED(snapshots_[position]->outcome == validate_finalised_snapshots(snapshot, 0),
                          "held snapshot check");
    return &snapshots_[position]->outcome;
}

const std::string* CallDerivations::state_fingerprint(const AuditProject& project) const {
    // The history's storage and the digest must both agree: a project whose digest was replaced
    // after the keep no longer matches, even with its history untouched.
    if (!state_fingerprint_ || !state_fingerprint_->history.matches(HeldStorage::of(project.history)) ||
        state_fingerprint_->fingerprint != project.project_fingerprint)
        return nullptr;
    QUARROW_CHECK_TRUSTED(
        state_fingerprint_->fingerprint == records::fingerprint_of(records::ProjectFingerprintInput{&project}, 0),
        "held project fingerprint");
    return &state_fingerprint_->fingerprint;
}

void CallDerivations::keep_import_passes(const ImportResult& import, ImportPasses passes) {
    import_ = Import{HeldStorage::of(import.rows), std::move(passes)};
}

void CallDerivations::keep_population_matches(const ImportResult& import,
                                              const records::PopulationDefinition& definition,
                                              const PopulationResult& population,
                                              std::expected<bool, import::PopulationError> matches) {
    // A population that differs from its rebuild is kept as false and a rebuild that failed as its
    // error, so both outcomes are reused like a success.
    population_ =
        Population{HeldStorage::of(import.rows), definition, HeldStorage::of(population.units), std::move(matches)};
}

void CallDerivations::keep_integrity(const PopulationResult& population,
                                     std::expected<void, import::PopulationIntegrityError> integrity) {
    integrity_ = Integrity{HeldStorage::of(population.units), std::move(integrity)};
}

void CallDerivations::keep_preview(const PopulationResult& population, const records::RiskConfig& config,
                                   const records::SamplingPlan& plan, const selection::SectionView& section,
                                   PreviewOutcome preview) {
    // The held preview goes first: two previews at size are more than the call needs to hold.
    preview_.reset();
    // The sign reading is stored as computed from this configuration and section by the same
    // function the lookup calls, so both sides compare like with like.
    preview_ = Preview{HeldStorage::of(population.units),
                       config,
                       plan,
                       section.other_scope,
                       selection::unusual_sign_reading_of(config, section),
                       std::move(preview)};
}

void CallDerivations::keep_snapshot_check(std::size_t position, const FinalisedSelectionSnapshot& snapshot,
                                          SnapshotOutcome outcome) {
    // Positions may arrive in any order: keeping position 3 first makes four slots, with 0 to 2
    // empty. Growing can move the slots, so pointers from earlier snapshot checks must not be used
    // afterwards.
    if (snapshots_.size() <= position) snapshots_.resize(position + 1);
    snapshots_[position] = Snapshot{key_of(snapshot), std::move(outcome)};
}

void CallDerivations::keep_state_fingerprint(const AuditProject& project) {
    // Nothing is hashed here; the digest is copied from the project and must already be current.
    // If the history then grows from 7 events to 8, the size differs and the lookup answers null.
    state_fingerprint_ = StateFingerprint{HeldStorage::of(project.history), project.project_fingerprint};
}

}  // namespace quarrow::project
