/*
 * Checks one finalised snapshot from its own contents: the population is rebuilt from the frozen
 * import, the preview and the sample run are drawn again, and the fingerprint is computed anew,
 * each compared with what was stored. The steps run in a fixed order and the first failure ends
 * the check. A caller that has already derived a result can pass it in, and the step then uses it
 * instead of repeating the work. Each derivation of the population, preview and run therefore
 * exists twice: a plain form, and a form that also counts the pass.
 */
#include "project/snapshot_verification.h"

#include <utility>

#include "import/import_run.h"
#include "platform/timestamp.h"
#include "platform/trust_check.h"
#include "project/project_checks.h"
#include "project/project_history_detail.h"
#include "project/section_side.h"
#include "records/fingerprint.h"
#include "selection/risk_config.h"
#include "selection/selection_preview.h"

namespace quarrow::project {

using records::FinalisedSelectionSnapshot;
using records::ValidationIssue;

namespace {

using Step = std::expected<void, ValidationIssue>;

// Lets a step return an issue directly, without spelling out the wrapping each time.
Step fail(ValidationIssue issue) { return std::unexpected(std::move(issue)); }

// Runs before the rebuilds, because they read the import that its last line validates.
Step check_identity(const FinalisedSelectionSnapshot& s, const ImportPasses* passes) {
    if (s.snapshot_version != records::FINALISED_SNAPSHOT_VERSION) {
        return fail(ValidationIssue::with_message("AUDIT_SNAPSHOT_VERSION_UNSUPPORTED",
                                                  "Snapshot version '" + s.snapshot_version +
                                                      "' is unsupported; expected '" +
                                                      std::string(records::FINALISED_SNAPSHOT_VERSION) + "'.",
                                                  "finalisedSnapshots.snapshotVersion"));
    }
    if (auto id = records::require_nonblank(s.snapshot_id, "snapshot ID"); !id) return fail(std::move(id.error()));
    if (auto by = records::require_nonblank(s.finalised_by, "snapshot finaliser"); !by)
        return fail(std::move(by.error()));
    // The field check can return several issues, but a step carries one, so only the first is
    // reported.
    if (auto details = validate_project_required_fields("snapshot", s.project_details); !details.empty())
        return fail(std::move(details.front()));
    // Uses the facts frozen in the snapshot, not the project's present ones, which may have
    // changed since.
    if (auto mismatch =
            records::check_methodology_matches_project(s.project_details.audit_objective, s.engagement, s.risk_config))
        return fail(std::move(*mismatch));
    return validate_accepted_import_archive(s.accepted_import, passes);
}

// The derivations themselves, uncounted, so that checking a caller's derivation again in a build
// with the trust checks on leaves the counts of the work a release build does.
std::expected<bool, import::PopulationError> population_rebuild_matches(const FinalisedSelectionSnapshot& s) {
    auto rebuilt = import::build_population(s.accepted_import->import_result, s.population_definition);
    if (!rebuilt) return std::unexpected(std::move(rebuilt.error()));
    // Full equality: amounts held as text compare byte for byte, decimals by value.
    return *rebuilt == s.population;
}

// The other side of the section that the stored record says its rules saw, built from the
// snapshot's own accepted import: the record is drawn again as it was drawn.
std::expected<SectionOtherSide, selection::SamplingError> other_side_seen(const FinalisedSelectionSnapshot& s,
                                                                          std::optional<records::SignScope> side) {
    return SectionOtherSide::build(s.accepted_import->import_result, s.population_definition, side);
}

// The side comes from the sample run's own record, while the preview check reads the side from the
// preview's record. Neither relies on the other.
std::expected<void, selection::FinalisationError> verify_run_as_drawn(const FinalisedSelectionSnapshot& s,
                                                                      unsigned threads) {
    auto other = other_side_seen(s, s.sample_run.section_other_side);
    if (!other) {
        return std::unexpected(
            selection::FinalisationError{selection::FinalisationError::Kind::sampling, other.error().message()});
    }
    // Only the section view is filled in; the other members keep their defaults. The view points
    // into `other`, which lives until the function returns.
    selection::DerivedForVerification given;
    given.section = other->view();
    return selection::verify_sample_run(s.sample_run, s.population, threads, given);
}

std::expected<bool, selection::SamplingError> preview_regeneration_matches(const FinalisedSelectionSnapshot& s,
                                                                           unsigned threads) {
    auto other = other_side_seen(s, s.selection_preview.section_other_side);
    if (!other) return std::unexpected(std::move(other.error()));
    selection::SectionView section = other->view();
    // The reading is taken from the stored preview, so that the preview is regenerated under the
    // reading it records. Left at its default, a sound preview that records another reading could
    // come out different and be reported as altered.
    section.unusual_sign_reading = s.selection_preview.unusual_sign_reading;
    auto regenerated = selection::preview_selection(s.population, s.risk_config, s.sampling_plan, threads, section);
    if (!regenerated) return std::unexpected(std::move(regenerated.error()));
    return *regenerated == s.selection_preview;
}

}  // namespace

std::expected<bool, import::PopulationError> rebuilt_population_matches(const FinalisedSelectionSnapshot& s) {
    // Counted before the work starts, so a rebuild that fails counts as a pass too.
    detail::count_pass(detail::EvidencePass::population_check);
    return population_rebuild_matches(s);
}

std::expected<bool, selection::SamplingError> regenerated_preview_matches(const FinalisedSelectionSnapshot& s,
                                                                          unsigned threads) {
    // The preview and the sample run are counted under the same kind of pass, so a snapshot
    // checked with nothing supplied adds two to it.
    detail::count_pass(detail::EvidencePass::selection_run);
    return preview_regeneration_matches(s, threads);
}

std::expected<void, selection::FinalisationError> verify_snapshot_sample_run(const FinalisedSelectionSnapshot& s,
                                                                             unsigned threads) {
    detail::count_pass(detail::EvidencePass::selection_run);
    return verify_run_as_drawn(s, threads);
}

namespace {

Step check_population(const FinalisedSelectionSnapshot& s, const SnapshotDerivations& derived) {
    // The optional tells whether the caller supplied a result; the expected inside it may still
    // hold an error. Both sides of this comparison are whole results, so a supplied error must
    // equal the error derived here. The uncounted form is called on purpose.
    if (derived.population_matches) {
        QUARROW_CHECK_TRUSTED(*derived.population_matches == population_rebuild_matches(s), "population rebuild");
    }
    // Only a missing result is derived here. A supplied error is not tried again; it is reported
    // just as a fresh one would be.
    const auto matches = derived.population_matches ? *derived.population_matches : rebuilt_population_matches(s);
    if (!matches) return fail(snapshot_population_invalid(matches.error()));
    // The first test asked whether the rebuild worked, this one whether it agreed. Testing
    // `matches` alone would let a differing population through.
    if (!*matches) {
        return fail(ValidationIssue::make("AUDIT_SNAPSHOT_POPULATION_TAMPERED",
                                          "Frozen population differs from an independent rebuild of its accepted "
                                          "import.",
                                          "finalisedSnapshots.population"));
    }
    return {};
}

// Works from the frozen population, which the step before has already matched to the import. A
// difference found here therefore lies in the preview, or in the rules, plan or settings it is
// drawn from.
Step check_preview(const FinalisedSelectionSnapshot& s, unsigned threads, const SnapshotDerivations& derived) {
    if (derived.preview_matches) {
        QUARROW_CHECK_TRUSTED(*derived.preview_matches == preview_regeneration_matches(s, threads),
                              "preview regeneration");
    }
    const auto matches = derived.preview_matches ? *derived.preview_matches : regenerated_preview_matches(s, threads);
    if (!matches) return fail(snapshot_preview_invalid(matches.error()));
    if (!*matches) {
        return fail(ValidationIssue::make("AUDIT_SNAPSHOT_PREVIEW_TAMPERED",
                                          "Frozen preview differs from deterministic regeneration.",
                                          "finalisedSnapshots.selectionPreview"));
    }
    return {};
}

// Has no separate outcome for a difference: the verification returns either nothing or an error,
// and each error is reported under one code.
Step check_sample_run(const FinalisedSelectionSnapshot& s, unsigned threads, const SnapshotDerivations& derived) {
    if (derived.sample_run) {
        QUARROW_CHECK_TRUSTED(*derived.sample_run == verify_run_as_drawn(s, threads), "sample-run verification");
    }
    const auto verified = derived.sample_run ? *derived.sample_run : verify_snapshot_sample_run(s, threads);
    if (!verified) return fail(snapshot_sample_run_invalid(verified.error()));
    return {};
}

// Ties the run to the snapshot around it and to the versions this program uses. A run recorded
// under another engine, schema or import version fails here even when its figures were reproduced
// in the steps before.
Step check_provenance(const FinalisedSelectionSnapshot& s) {
    const records::SampleRun& run = s.sample_run;
    // The run holds its time as text, so the snapshot's time is formatted and the two texts are
    // compared. The same instant written with another UTC designator does not match. The actor
    // must equal the finaliser exactly, with no trimming.
    const bool sound =
        !run.run_id.empty() && run.actor == s.finalised_by &&
        run.finalised_at == platform::format_rfc3339(s.finalised_at, platform::UtcDesignator::plus_zero) &&
        run.sample_run_version == records::SAMPLE_RUN_SCHEMA_VERSION &&
        run.risk_engine_version == selection::RISK_ENGINE_VERSION &&
        s.accepted_import->import_result.import_version == import::IMPORT_PREFLIGHT_VERSION;
    if (sound) return {};
    return fail(ValidationIssue::make("AUDIT_SNAPSHOT_PROVENANCE_INVALID",
                                      "Frozen import, risk, or sample-run provenance version is inconsistent.",
                                      "finalisedSnapshots"));
}

// Comes last, so that a more specific finding is reported first: a changed population is named as
// such rather than as a fingerprint mismatch.
Step check_fingerprint(const FinalisedSelectionSnapshot& s, const SnapshotDerivations& derived) {
    if (derived.fingerprint) {
        QUARROW_CHECK_TRUSTED(*derived.fingerprint == finalised_snapshot_fingerprint(s), "snapshot fingerprint");
    }
    auto fingerprint = derived.fingerprint ? *derived.fingerprint : finalised_snapshot_fingerprint(s);
    // Computing the fingerprint can itself fail, and that issue is passed on unchanged. It must be
    // ruled out before the value is read in the comparison below.
    if (!fingerprint) return fail(std::move(fingerprint.error()));
    if (*fingerprint != s.snapshot_fingerprint) {
        return fail(ValidationIssue::make("AUDIT_SNAPSHOT_FINGERPRINT_MISMATCH",
                                          "Frozen snapshot content no longer matches its fingerprint.",
                                          "finalisedSnapshots.snapshotFingerprint"));
    }
    return {};
}

}  // namespace

std::expected<void, ValidationIssue> validate_finalised_snapshots(const FinalisedSelectionSnapshot& snapshot,
                                                                  unsigned threads) {
    // With nothing supplied, the population, preview, run and fingerprint are all derived here.
    return validate_finalised_snapshots(snapshot, threads, SnapshotDerivations{});
}

// The results in `derived` must come from this same snapshot. They are used in place of the work,
// and outside a build with the trust checks on nothing here would notice a result that belongs to
// another.
std::expected<void, ValidationIssue> validate_finalised_snapshots(const FinalisedSelectionSnapshot& snapshot,
                                                                  unsigned threads,
                                                                  const SnapshotDerivations& derived) {
    if (auto step = check_identity(snapshot, derived.import); !step) return step;
    if (auto step = check_population(snapshot, derived); !step) return step;
    if (auto step = check_preview(snapshot, threads, derived); !step) return step;
    if (auto step = check_sample_run(snapshot, threads, derived); !step) return step;
    if (auto step = check_provenance(snapshot); !step) return step;
    return check_fingerprint(snapshot, derived);
}

std::expected<std::string, ValidationIssue> finalised_snapshot_fingerprint(const FinalisedSelectionSnapshot& snapshot) {
    // The import's rows and the population's units are written into the hash on every core; the
    // digest does not depend on it.
    return records::fingerprint_of(records::SnapshotFingerprintInput(snapshot), 0);
}

// This and the two functions below turn an engine error into the issue for its part of the
// snapshot. They stand outside the unnamed namespace, so a caller that meets the same error while
// deriving can report it with the same code and field.
ValidationIssue snapshot_population_invalid(const import::PopulationError& error) {
    return ValidationIssue::with_message("AUDIT_SNAPSHOT_POPULATION_INVALID", error.message(),
                                         "finalisedSnapshots.population");
}

ValidationIssue snapshot_preview_invalid(const selection::SamplingError& error) {
    return ValidationIssue::with_message("AUDIT_SNAPSHOT_PREVIEW_INVALID", error.message(),
                                         "finalisedSnapshots.selectionPreview");
}

ValidationIssue snapshot_sample_run_invalid(const selection::FinalisationError& error) {
    return ValidationIssue::with_message("AUDIT_SNAPSHOT_SAMPLE_RUN_INVALID", error.message(),
                                         "finalisedSnapshots.sampleRun");
}

}  // namespace quarrow::project
