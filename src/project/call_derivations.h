#pragma once
// What one command call has derived from the project it received, held until the call answers, so
// that the operation and the check of the reply take a derivation instead of making it again: a
// call over a large section then draws its preview once, checks and hashes its import once and
// rebuilds its population once. Each call still derives everything from what it received; nothing
// here outlives the call, and nothing is taken from a fingerprint the project carries.
//
// A derivation is taken only for the very inputs it was made from. The light inputs (a population
// definition, a risk configuration, a plan) are held here and must compare equal by value and by
// their written bytes. The heavy ones (an import's rows, a population's units, a snapshot's) are
// recognised by their storage: an operation that replaces one builds the new one while the old is
// still held, so the new storage is never the old; the operations never edit these lists in place.
// A build with the trust checks on (platform/trust_check.h) derives every taken result again and
// stops at the first that differs.

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "import/population_build.h"
#include "import/population_integrity.h"
#include "project/project_checks.h"
#include "records/population_records.h"
#include "records/project_records.h"
#include "records/risk_records.h"
#include "records/sampling_plan_records.h"
#include "records/selection_records.h"
#include "records/validation_issue.h"
#include "selection/risk_evaluation.h"
#include "selection/sampling.h"

namespace quarrow::project {

// Where a list's elements are held and how many: the same storage holds the same elements for as
// long as nothing replaces the list. An empty list has no storage to recognise and is never matched.
struct HeldStorage {
    const void* data = nullptr;
    std::size_t size = 0;

    template <class T>
    static HeldStorage of(const std::vector<T>& items) {
        return {items.empty() ? nullptr : static_cast<const void*>(items.data()), items.size()};
    }
    bool matches(const HeldStorage& other) const { return data != nullptr && data == other.data && size == other.size; }
};

using PreviewOutcome = std::expected<records::SelectionPreview, selection::SamplingError>;
using SnapshotOutcome = std::expected<void, records::ValidationIssue>;

class CallDerivations {
public:
    // Each lookup answers the held result when its inputs are the ones it was derived from, else
    // nothing (the caller derives it).
    const ImportPasses* import_passes(const records::ImportResult& import) const;
    // The rebuild of `population`'s units from `import` under `definition`, compared with them.
    const std::expected<bool, import::PopulationError>* population_matches(
        const records::ImportResult& import, const records::PopulationDefinition& definition,
        const records::PopulationResult& population) const;
    const std::expected<void, import::PopulationIntegrityError>* integrity(
        const records::PopulationResult& population) const;
    // `section`: the section's other side the preview was drawn with (part of its inputs).
    const PreviewOutcome* preview(const records::PopulationResult& population, const records::RiskConfig& config,
                                  const records::SamplingPlan& plan, const selection::SectionView& section) const;
    // The check of the snapshot at `position` of the project's list.
    const SnapshotOutcome* snapshot_check(std::size_t position,
                                          const records::FinalisedSelectionSnapshot& snapshot) const;
    // The project's state fingerprint as the operation left it (see keep_state_fingerprint).
    const std::string* state_fingerprint(const records::AuditProject& project) const;

    void keep_import_passes(const records::ImportResult& import, ImportPasses passes);
    void keep_population_matches(const records::ImportResult& import, const records::PopulationDefinition& definition,
                                 const records::PopulationResult& population,
                                 std::expected<bool, import::PopulationError> matches);
    void keep_integrity(const records::PopulationResult& population,
                        std::expected<void, import::PopulationIntegrityError> integrity);
    void keep_preview(const records::PopulationResult& population, const records::RiskConfig& config,
                      const records::SamplingPlan& plan, const selection::SectionView& section, PreviewOutcome preview);
    void keep_snapshot_check(std::size_t position, const records::FinalisedSelectionSnapshot& snapshot,
                             SnapshotOutcome outcome);
    // Called by an operation whose last step was its history event, which fingerprinted the project
    // as the operation leaves it: the reply's check takes that digest, made in this call, rather than
    // hashing the whole project again. Any other change to the project afterwards voids it.
    void keep_state_fingerprint(const records::AuditProject& project);

private:
    struct Import {
        HeldStorage rows;
        ImportPasses passes;
    };
    struct Population {
        HeldStorage import_rows;
        records::PopulationDefinition definition;
        HeldStorage units;
        std::expected<bool, import::PopulationError> matches;
    };
    struct Integrity {
        HeldStorage units;
        std::expected<void, import::PopulationIntegrityError> outcome;
    };
    struct Preview {
        HeldStorage units;
        records::RiskConfig config;
        records::SamplingPlan plan;
        std::optional<records::SignScope> other_side;
        std::optional<records::UnusualSignReading> unusual_sign_reading;
        PreviewOutcome outcome;
    };
    // A snapshot is never changed once made; its three long lists and its own texts recognise it.
    struct SnapshotKey {
        HeldStorage import_rows;
        HeldStorage units;
        HeldStorage selected_units;
        std::string snapshot_id;
        std::string snapshot_fingerprint;

        bool matches(const SnapshotKey& other) const;
    };
    struct Snapshot {
        SnapshotKey key;
        SnapshotOutcome outcome;
    };
    struct StateFingerprint {
        HeldStorage history;
        std::string fingerprint;
    };
    static SnapshotKey key_of(const records::FinalisedSelectionSnapshot& snapshot);

    std::optional<Import> import_;
    std::optional<Population> population_;
    std::optional<Integrity> integrity_;
    std::optional<Preview> preview_;
    std::vector<std::optional<Snapshot>> snapshots_;
    std::optional<StateFingerprint> state_fingerprint_;
};

// Equal by value and written alike: decimals compare by value, but a derivation writes them as
// they are held, so two configurations equal by value may still give different fingerprints.
template <class R>
bool written_alike(const R& a, const R& b) {
    if (!(a == b)) return false;
    std::string text_a, text_b;
    a.write_json_compact(text_a);
    b.write_json_compact(text_b);
    return text_a == text_b;
}

}  // namespace quarrow::project
