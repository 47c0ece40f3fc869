#include "project/project_validation.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "import/population_build.h"
#include "import/population_integrity.h"
#include "platform/unicode.h"
#include "platform/work_in_stretches.h"
#include "project/project_checks.h"
#include "project/project_history.h"
#include "project/project_history_detail.h"
#include "project/section_side.h"
#include "project/snapshot_verification.h"
#include "selection/selection_preview.h"

namespace quarrow::project {

using records::AuditProject;
using records::ProjectHistoryKind;
using records::ValidationIssue;
using Findings = std::vector<ValidationIssue>;

namespace {

// What the check derives from the project before it walks its steps: each heavy derivation is
// made once, side by side with the others, and the steps then read the results in their order.
// A snapshot whose inputs equal the project's takes the project's derivation: equal inputs give
// equal results, and the equality is tested here, member by member, never taken from a stored
// fingerprint. Within a command call, what the call has derived already from the same inputs is
// taken from it rather than derived again.
struct Derivations {
    std::optional<ImportPasses> import;  // of the accepted import
    std::optional<std::expected<bool, import::PopulationError>> population_matches;
    std::optional<std::expected<void, import::PopulationIntegrityError>> integrity;
    std::optional<std::expected<bool, selection::SamplingError>> preview_matches;
    // The project's preview, kept for the sample runs drawn under the project's own inputs: drawn
    // here, or held by the call.
    std::optional<PreviewOutcome> drawn_preview;
    const PreviewOutcome* preview = nullptr;
    // The section's other side the project's preview is drawn with (see project_side).
    std::optional<std::expected<SectionOtherSide, selection::SamplingError>> other_side;
    // How its unusual-sign rule reads the lines' sides (see project_reading).
    std::optional<records::UnusualSignReading> unusual_sign_reading;
    std::optional<std::expected<std::string, ValidationIssue>> state_fingerprint;
    std::vector<std::optional<ImportPasses>> snapshot_imports;  // of a snapshot import unlike the project's
    std::vector<std::string> run_record_fingerprints;           // of runs verified against the project's preview
    std::vector<SnapshotDerivations> snapshots;
    // The checks of snapshots that the call holds already (null: the snapshot is checked here).
    std::vector<const SnapshotOutcome*> held_snapshots;
};

// Which of a snapshot's inputs equal the project's.
struct SharedInputs {
    bool import = false;       // the accepted import's ImportResult
    bool population = false;   // the import and the population definition
    bool preview = false;      // the population, the risk configuration and the plan
    bool run_preview = false;  // the population, and the sample run's own configuration and plan
};

// The side the project's preview is drawn again with: the one its stored preview names (a preview
// drawn before the rules saw across a section names none), else the one a new draw would see.
std::optional<records::SignScope> project_side(const AuditProject& p) {
    if (p.current_preview) return p.current_preview->section_other_side;
    if (p.population_definition && p.risk_config)
        return other_side_for_new_draw(*p.population_definition, *p.risk_config);
    return std::nullopt;
}

// How the project's preview is drawn again: as its stored preview was (one drawn before the
// unusual-sign rule read sides records no reading), else as a new draw reads.
std::optional<records::UnusualSignReading> project_reading(const AuditProject& p) {
    if (p.current_preview) return p.current_preview->unusual_sign_reading;
    return selection::SectionView{}.unusual_sign_reading;
}

selection::SectionView section_of(const Derivations& d) {
    selection::SectionView section = d.other_side && *d.other_side ? (*d.other_side)->view() : selection::SectionView{};
    section.unusual_sign_reading = d.unusual_sign_reading;
    return section;
}

SharedInputs shared_inputs(const AuditProject& p, const records::FinalisedSelectionSnapshot& s,
                           std::optional<records::SignScope> side,
                           std::optional<records::UnusualSignReading> unusual_sign_reading) {
    SharedInputs shared;
    // What the project's preview, drawn again, records of its unusual-sign rule's reading.
    std::optional<records::UnusualSignReading> recorded;
    if (p.risk_config) {
        selection::SectionView view;
        view.unusual_sign_reading = unusual_sign_reading;
        recorded = selection::unusual_sign_reading_of(*p.risk_config, view);
    }
    // The same held record needs no comparing: a project read or finalised shares it with its snapshots.
    shared.import = p.accepted_import && (s.accepted_import.pointer() == p.accepted_import.pointer() ||
                                          s.accepted_import->import_result == p.accepted_import->import_result);
    shared.population = shared.import && p.population_definition && s.population_definition == *p.population_definition;
    shared.preview = p.population && p.risk_config && p.sampling_plan &&
                     (s.population.pointer() == p.population.pointer() || *s.population == *p.population) &&
                     written_alike(s.risk_config, *p.risk_config) && written_alike(s.sampling_plan, *p.sampling_plan) &&
                     s.selection_preview.section_other_side == side &&
                     s.selection_preview.unusual_sign_reading == recorded;
    shared.run_preview = shared.preview && written_alike(s.sample_run.risk_config, *p.risk_config) &&
                         written_alike(s.sample_run.sampling_plan, *p.sampling_plan) &&
                         s.sample_run.section_other_side == side && s.sample_run.unusual_sign_reading == recorded;
    return shared;
}

// What the call holds already for this project's inputs.
void take_held(const AuditProject& p, const CallDerivations& call, Derivations& d) {
    if (p.accepted_import) {
        const records::ImportResult& import = p.accepted_import->import_result;
        if (const auto* held = call.import_passes(import)) d.import = *held;
        if (p.population_definition && p.population) {
            if (const auto* held = call.population_matches(import, *p.population_definition, *p.population))
                d.population_matches = *held;
        }
    }
    if (p.population) {
        if (const auto* held = call.integrity(*p.population)) d.integrity = *held;
        if (p.risk_config && p.sampling_plan && *d.other_side)
            d.preview = call.preview(*p.population, *p.risk_config, *p.sampling_plan, section_of(d));
    }
    for (std::size_t i = 0; i < p.finalised_snapshots.size(); ++i)
        d.held_snapshots[i] = call.snapshot_check(i, p.finalised_snapshots[i]);
}

// Everything but the fingerprints of the project and of its snapshots. `keep`: the project's
// preview stays for the call rather than going as soon as the checks are through with it.
void derive_checks(const AuditProject& p, unsigned threads, bool keep, Derivations& d) {
    const auto& snapshots = p.finalised_snapshots;
    const auto checked_here = [&d](std::size_t i) { return d.held_snapshots[i] == nullptr; };
    std::vector<SharedInputs> shared(snapshots.size());
    {
        std::vector<std::function<void()>> compare;
        for (std::size_t i = 0; i < snapshots.size(); ++i) {
            if (checked_here(i))
                compare.emplace_back(
                    [&, i] { shared[i] = shared_inputs(p, snapshots[i], project_side(p), project_reading(p)); });
        }
        platform::run_side_by_side(compare, threads);
    }
    // The heaviest first, so that the light ones fill in behind them.
    std::vector<std::function<void()>> tasks;
    const bool project_rebuilds = p.accepted_import && p.population_definition && p.population;
    const bool project_previews = p.population && p.risk_config && p.sampling_plan;
    if (project_previews) {
        tasks.emplace_back([&] {
            // The preview's first step is the population's integrity check, which hashes every
            // unit: made once here, it serves the population step too, even where the call holds the
            // preview but not the check (a preview drawn by the operation).
            if (!d.integrity) d.integrity = import::validate_integrity(*p.population);
            if (d.preview == nullptr && !*d.other_side) {
                d.drawn_preview = std::unexpected(d.other_side->error());
                d.preview = &*d.drawn_preview;
            } else if (d.preview == nullptr) {
                detail::count_pass(detail::EvidencePass::selection_run);
                d.drawn_preview = selection::preview_selection(*p.population, *p.risk_config, *p.sampling_plan, threads,
                                                               *d.integrity, section_of(d));
                d.preview = &*d.drawn_preview;
            }
            const auto& regenerated = *d.preview;
            if (!regenerated) {
                d.preview_matches = std::unexpected(regenerated.error());
            } else {
                d.preview_matches = !p.current_preview || *p.current_preview == *regenerated;
            }
            for (std::size_t i = 0; i < snapshots.size(); ++i) {
                if (!checked_here(i) || !shared[i].preview) continue;
                if (!regenerated) {
                    d.snapshots[i].preview_matches = std::unexpected(regenerated.error());
                } else {
                    d.snapshots[i].preview_matches = snapshots[i].selection_preview == *regenerated;
                }
            }
        });
    }
    for (std::size_t i = 0; i < snapshots.size(); ++i) {
        if (!checked_here(i)) continue;
        if (shared[i].run_preview) {
            tasks.emplace_back([&, i] {
                d.run_record_fingerprints[i] = records::sample_run_record_fingerprint(snapshots[i].sample_run);
            });
        } else {
            tasks.emplace_back(
                [&, i] { d.snapshots[i].sample_run = verify_snapshot_sample_run(snapshots[i], threads); });
        }
        if (!shared[i].preview) {
            tasks.emplace_back(
                [&, i] { d.snapshots[i].preview_matches = regenerated_preview_matches(snapshots[i], threads); });
        }
    }
    const bool rebuild_project = project_rebuilds && !d.population_matches;
    bool rebuild_shared = false;
    for (std::size_t i = 0; i < snapshots.size(); ++i) rebuild_shared |= checked_here(i) && shared[i].population;
    if (rebuild_project || rebuild_shared) {
        tasks.emplace_back([&] {
            detail::count_pass(detail::EvidencePass::population_check);
            const auto rebuilt = import::build_population(p.accepted_import->import_result, *p.population_definition);
            const auto matches =
                [&](const records::PopulationResult& stored) -> std::expected<bool, import::PopulationError> {
                if (!rebuilt) return std::unexpected(rebuilt.error());
                return *rebuilt == stored;
            };
            if (rebuild_project) d.population_matches = matches(*p.population);
            for (std::size_t i = 0; i < snapshots.size(); ++i) {
                if (checked_here(i) && shared[i].population)
                    d.snapshots[i].population_matches = matches(snapshots[i].population);
            }
        });
    }
    for (std::size_t i = 0; i < snapshots.size(); ++i) {
        if (checked_here(i) && !shared[i].population) {
            tasks.emplace_back(
                [&, i] { d.snapshots[i].population_matches = rebuilt_population_matches(snapshots[i]); });
        }
    }
    if (project_rebuilds && !project_previews && !d.integrity)
        tasks.emplace_back([&] { d.integrity = import::validate_integrity(*p.population); });
    if (p.accepted_import && !d.import)
        tasks.emplace_back([&] { d.import = import_passes(p.accepted_import->import_result); });
    for (std::size_t i = 0; i < snapshots.size(); ++i) {
        if (checked_here(i) && !shared[i].import) {
            tasks.emplace_back(
                [&, i] { d.snapshot_imports[i] = import_passes(snapshots[i].accepted_import->import_result); });
        }
    }
    platform::run_side_by_side(tasks, threads);
    for (std::size_t i = 0; i < snapshots.size(); ++i) {
        if (!checked_here(i)) continue;
        d.snapshots[i].import = shared[i].import ? &*d.import : &*d.snapshot_imports[i];
        // A run drawn under the project's own inputs is verified against the project's preview and
        // integrity check, rather than deriving both again.
        if (shared[i].run_preview) {
            const selection::DerivedForVerification given{&*d.integrity, d.preview, &d.run_record_fingerprints[i],
                                                          section_of(d)};
            d.snapshots[i].sample_run =
                selection::verify_sample_run(snapshots[i].sample_run, snapshots[i].population, threads, given);
        }
    }
    if (!keep) {
        // Nothing reads the project's preview past this point, and freeing a preview at size takes
        // most of a second: it goes now, while the project's fingerprint is still being hashed.
        d.preview = nullptr;
        d.drawn_preview.reset();
    }
}

// `d` is filled in place: the snapshots' derivations point at its import passes.
void derive(const AuditProject& p, unsigned threads, const CallDerivations* call, Derivations& d) {
    const auto& snapshots = p.finalised_snapshots;
    d.snapshot_imports.resize(snapshots.size());
    d.run_record_fingerprints.resize(snapshots.size());
    d.snapshots.resize(snapshots.size());
    d.held_snapshots.assign(snapshots.size(), nullptr);
    // Built only where the project's preview is drawn again.
    d.other_side = p.population && p.risk_config && p.sampling_plan ? SectionOtherSide::of_project(p, project_side(p))
                                                                    : SectionOtherSide{};
    d.unusual_sign_reading = project_reading(p);
    if (call != nullptr) {
        take_held(p, *call, d);
        if (const std::string* held = call->state_fingerprint(p)) d.state_fingerprint = *held;
    }
    // The fingerprints need nothing else, and the project's is the longest single pass there is
    // (one hash over every byte of the project): they start at once, beside all the rest. The
    // project's text holds each snapshot's fingerprint input, so the pass that hashes the project
    // feeds the digests of the snapshots checked here from the same bytes.
    std::vector<std::function<void()>> tasks;
    std::vector<bool> fed(snapshots.size(), false);
    if (p.project_fingerprint_version == records::PROJECT_STATE_FINGERPRINT_VERSION && !d.state_fingerprint) {
        for (std::size_t i = 0; i < snapshots.size(); ++i) fed[i] = d.held_snapshots[i] == nullptr;
        tasks.emplace_back([&] {
            StateAndSnapshotFingerprints both = project_state_and_snapshot_fingerprints(p, fed);
            d.state_fingerprint = std::move(both.state);
            for (std::size_t i = 0; i < snapshots.size(); ++i) {
                if (fed[i]) d.snapshots[i].fingerprint = std::move(both.snapshots[i]);
            }
        });
    }
    tasks.emplace_back([&] { derive_checks(p, threads, call != nullptr, d); });
    for (std::size_t i = 0; i < snapshots.size(); ++i) {
        if (d.held_snapshots[i] == nullptr && !fed[i])
            tasks.emplace_back([&, i] { d.snapshots[i].fingerprint = finalised_snapshot_fingerprint(snapshots[i]); });
    }
    platform::run_side_by_side(tasks, threads);
}

// What this check derived, left in the call for the operation and the reply's check.
void leave_in_call(const AuditProject& p, Derivations& d, CallDerivations& call) {
    if (p.accepted_import) {
        const records::ImportResult& import = p.accepted_import->import_result;
        if (d.import) call.keep_import_passes(import, *d.import);
        if (p.population_definition && p.population && d.population_matches)
            call.keep_population_matches(import, *p.population_definition, *p.population, *d.population_matches);
    }
    if (p.population && d.integrity) call.keep_integrity(*p.population, *d.integrity);
    if (d.drawn_preview && *d.other_side) {
        d.preview = nullptr;
        call.keep_preview(*p.population, *p.risk_config, *p.sampling_plan, section_of(d), std::move(*d.drawn_preview));
        d.drawn_preview.reset();
    }
}

void check_revision_and_times(const AuditProject& p, Findings& out) {
    if (p.revision == 0) {
        out.push_back(ValidationIssue::make("AUDIT_PROJECT_REVISION_INVALID", "Project revision must be at least one.",
                                            "revision"));
    }
    if (p.last_modified_at < p.created_at) {
        out.push_back(ValidationIssue::make("AUDIT_PROJECT_TIMESTAMPS_INVALID",
                                            "Last-modified time cannot precede project creation.", "lastModifiedAt"));
    }
}

void check_fingerprints(const AuditProject& p, const Derivations& d, Findings& out) {
    if (p.history_fingerprint_version == records::PROJECT_HISTORY_FINGERPRINT_VERSION) {
        detail::count_pass(detail::EvidencePass::history_fingerprint);
        if (records::project_history_fingerprint(p.project_id, p.history) != p.history_fingerprint) {
            out.push_back(ValidationIssue::make("AUDIT_PROJECT_HISTORY_FINGERPRINT_MISMATCH",
                                                "Project history was removed, reordered, or changed after it was "
                                                "recorded.",
                                                "historyFingerprint"));
        }
    } else {
        out.push_back(ValidationIssue::with_message(
            "AUDIT_PROJECT_HISTORY_VERSION_UNSUPPORTED",
            "History fingerprint version '" + p.history_fingerprint_version + "' is unsupported; expected '" +
                std::string(records::PROJECT_HISTORY_FINGERPRINT_VERSION) + "'.",
            "historyFingerprintVersion"));
    }
    if (p.project_fingerprint_version == records::PROJECT_STATE_FINGERPRINT_VERSION) {
        const auto& fingerprint = *d.state_fingerprint;
        if (!fingerprint) {
            out.push_back(fingerprint.error());
        } else if (*fingerprint != p.project_fingerprint) {
            out.push_back(ValidationIssue::make(
                "AUDIT_PROJECT_FINGERPRINT_MISMATCH",
                "The current project state was removed or changed outside the controlled lifecycle.",
                "projectFingerprint"));
        }
    } else {
        out.push_back(ValidationIssue::with_message("AUDIT_PROJECT_FINGERPRINT_VERSION_UNSUPPORTED",
                                                    "Project fingerprint version '" + p.project_fingerprint_version +
                                                        "' is unsupported; expected '" +
                                                        std::string(records::PROJECT_STATE_FINGERPRINT_VERSION) + "'.",
                                                    "projectFingerprintVersion"));
    }
}

bool is_blank(std::string_view text) { return platform::trim_white_space(text).empty(); }

bool kind_fields_match(const records::ProjectHistoryEvent& e) {
    switch (e.kind) {
        case ProjectHistoryKind::row_excluded:
        case ProjectHistoryKind::row_restored:
            return e.row_number.has_value() && !e.run_id.has_value();
        case ProjectHistoryKind::selection_finalised:
        case ProjectHistoryKind::export_generated:
            return !e.row_number.has_value() && e.run_id.has_value() && !is_blank(*e.run_id);
        default:
            return !e.row_number.has_value() && !e.run_id.has_value();
    }
}

void check_history(const AuditProject& p, Findings& out) {
    const auto created = std::count_if(p.history.begin(), p.history.end(),
                                       [](const auto& e) { return e.kind == ProjectHistoryKind::created; });
    if (p.history.empty() || p.history.front().kind != ProjectHistoryKind::created || created > 1) {
        out.push_back(ValidationIssue::make("AUDIT_PROJECT_HISTORY_CREATED_EVENT_INVALID",
                                            "Project history requires exactly one first creation event.", "history"));
    }
    // The chain stops at its first broken event: what follows a gap cannot be numbered sensibly.
    for (std::size_t i = 0; i < p.history.size(); ++i) {
        const auto& e = p.history[i];
        const std::string k = std::to_string(i + 1);
        const bool complete = e.sequence == i + 1 && e.project_revision >= 1 && e.project_revision <= p.revision &&
                              !is_blank(e.actor) && !is_blank(e.note);
        if (!complete) {
            out.push_back(ValidationIssue::with_message("AUDIT_PROJECT_HISTORY_INVALID",
                                                        "History event " + k + " is incomplete or out of sequence.",
                                                        "history"));
            break;
        }
        if (!kind_fields_match(e)) {
            out.push_back(ValidationIssue::with_message(
                "AUDIT_PROJECT_HISTORY_KIND_FIELDS_INVALID",
                "History event " + k + " has fields inconsistent with its kind.", "history"));
            break;
        }
    }
    // Over every event, even past a broken one.
    platform::Timestamp expected = p.created_at;
    for (const auto& e : p.history) expected = std::max(expected, e.at);
    if (p.last_modified_at != expected) {
        out.push_back(ValidationIssue::make("AUDIT_PROJECT_LAST_MODIFIED_INVALID",
                                            "Last-modified time does not reconcile to the recorded history.",
                                            "lastModifiedAt"));
    }
}

void check_accepted_import(const AuditProject& p, const Derivations& d, Findings& out) {
    if (!p.accepted_import) {
        if (p.population_definition || p.population || p.risk_config || p.sampling_plan || p.current_preview)
            out.push_back(records::project_state_required("acceptedImport"));
        return;
    }
    if (auto archive = validate_accepted_import_archive(*p.accepted_import, &*d.import); !archive)
        out.push_back(std::move(archive.error()));
}

void check_population(const AuditProject& p, const Derivations& d, Findings& out) {
    if (!p.population_definition && !p.population) return;
    if (!p.accepted_import || !p.population_definition || !p.population) {
        out.push_back(ValidationIssue::make("AUDIT_PROJECT_POPULATION_STATE_INVALID",
                                            "Population definition and result must be stored together after an "
                                            "accepted import.",
                                            "population"));
        return;
    }
    const auto& matches = *d.population_matches;
    if (!matches) {
        out.push_back(
            ValidationIssue::with_message("AUDIT_PROJECT_POPULATION_INVALID", matches.error().message(), "population"));
    } else if (!*matches) {
        out.push_back(ValidationIssue::make("AUDIT_PROJECT_POPULATION_TAMPERED",
                                            "Stored population differs from an independent rebuild of the accepted "
                                            "import.",
                                            "population"));
    }
    if (const auto& sound = *d.integrity; !sound) {
        out.push_back(ValidationIssue::with_message("AUDIT_PROJECT_POPULATION_INTEGRITY_FAILED",
                                                    sound.error().message(), "population"));
    }
}

void check_risk_plan_and_preview(const AuditProject& p, const Derivations& d, Findings& out) {
    if (!p.risk_config && !p.sampling_plan) {
        if (p.current_preview) out.push_back(records::project_state_required("riskConfig"));
        return;
    }
    if (!p.population || !p.risk_config || !p.sampling_plan) {
        out.push_back(ValidationIssue::make("AUDIT_PROJECT_RISK_PLAN_STATE_INVALID",
                                            "Risk configuration and sampling plan must be stored together.",
                                            "riskConfig"));
        return;
    }
    if (auto mismatch =
            records::check_methodology_matches_project(p.details.audit_objective, p.engagement, *p.risk_config))
        out.push_back(std::move(*mismatch));
    const auto& matches = *d.preview_matches;
    if (!matches) {
        out.push_back(ValidationIssue::with_message("AUDIT_PROJECT_RISK_OR_PLAN_INVALID", matches.error().message(),
                                                    "riskConfig"));
    } else if (!*matches) {
        out.push_back(ValidationIssue::make("AUDIT_PROJECT_PREVIEW_TAMPERED",
                                            "Stored preview differs from deterministic regeneration.",
                                            "currentPreview"));
    }
}

void check_snapshots(const AuditProject& p, std::vector<std::optional<ValidationIssue>> findings, Findings& out) {
    std::set<std::string_view> seen;
    std::uint32_t n = 0;
    std::optional<std::string_view> previous_run_id;  // of the last snapshot that passed
    for (std::size_t i = 0; i < p.finalised_snapshots.size(); ++i) {
        if (findings[i]) {
            out.push_back(std::move(*findings[i]));
            continue;
        }
        // Only snapshots that pass take part in the run ids and the chain.
        if (n < std::numeric_limits<std::uint32_t>::max()) ++n;
        const records::SampleRun& run = p.finalised_snapshots[i].sample_run;
        if (!seen.insert(run.run_id).second) {
            out.push_back(ValidationIssue::with_message(
                "AUDIT_RUN_ID_DUPLICATE", "Run ID '" + run.run_id + "' occurs more than once.", "finalisedSnapshots"));
        }
        const std::optional<std::string_view> prior =
            run.prior_run_id ? std::optional<std::string_view>(*run.prior_run_id) : std::nullopt;
        if (run.revision != n || prior != previous_run_id) {
            out.push_back(ValidationIssue::make("AUDIT_RUN_REVISION_CHAIN_INVALID",
                                                "Finalised sample-run revisions are not a contiguous immutable chain.",
                                                "finalisedSnapshots"));
        }
        previous_run_id = run.run_id;
    }
}

// Every snapshot, passing or not, against the finalisation events, position by position.
void check_snapshot_history(const AuditProject& p, Findings& out) {
    std::vector<std::string_view> finalised;
    for (const auto& e : p.history) {
        if (e.kind == ProjectHistoryKind::selection_finalised && e.run_id) finalised.push_back(*e.run_id);
    }
    bool reconciles = finalised.size() == p.finalised_snapshots.size();
    for (std::size_t i = 0; reconciles && i < finalised.size(); ++i)
        reconciles = finalised[i] == p.finalised_snapshots[i].sample_run.run_id;
    if (!reconciles) {
        out.push_back(ValidationIssue::make("AUDIT_PROJECT_SNAPSHOT_HISTORY_MISMATCH",
                                            "Immutable snapshots do not reconcile to finalisation history.",
                                            "finalisedSnapshots"));
    }
}

void check_revision_history(const AuditProject& p, Findings& out) {
    const auto reopened = static_cast<std::uint64_t>(std::count_if(
        p.history.begin(), p.history.end(), [](const auto& e) { return e.kind == ProjectHistoryKind::reopened; }));
    const std::uint64_t expected = p.revision == 0 ? 0 : std::uint64_t{p.revision} - 1;
    if (reopened != expected) {
        out.push_back(ValidationIssue::make("AUDIT_PROJECT_REVISION_HISTORY_MISMATCH",
                                            "Project revision does not reconcile to controlled reopen history.",
                                            "revision"));
    }
}

void check_finalised_state(const AuditProject& p, Findings& out) {
    const bool closed = p.status == records::ProjectStatus::finalised || p.status == records::ProjectStatus::reopened;
    if (closed && p.finalised_snapshots.empty()) {
        out.push_back(ValidationIssue::make("AUDIT_FINALISED_SNAPSHOT_REQUIRED",
                                            "A finalised or reopened project requires an immutable prior snapshot.",
                                            "finalisedSnapshots"));
    }
}

// Every finding about the project itself, in the check's order; the snapshots' findings follow.
Findings project_findings(const AuditProject& p, const Derivations& d) {
    Findings out = validate_project_required_fields(p.project_id, p.details);
    check_revision_and_times(p, out);
    check_fingerprints(p, d, out);
    check_history(p, out);
    check_accepted_import(p, d, out);
    check_population(p, d, out);
    check_risk_plan_and_preview(p, d, out);
    return out;
}

Findings check_project(const AuditProject& project, unsigned threads, CallDerivations* call) {
    if (project.schema_version != PROJECT_SCHEMA_VERSION) {
        return {ValidationIssue::with_message("AUDIT_PROJECT_SCHEMA_UNSUPPORTED",
                                              "Project schema " + std::to_string(project.schema_version) +
                                                  " is unsupported; expected " +
                                                  std::to_string(PROJECT_SCHEMA_VERSION) + ".",
                                              "schemaVersion")};
    }
    const auto& snapshots = project.finalised_snapshots;
    Findings own;
    std::vector<std::optional<ValidationIssue>> snapshot_findings(snapshots.size());
    {
        // The derivations are freed once the steps have read them.
        Derivations derived;
        derive(project, threads, call, derived);
        own = project_findings(project, derived);
        std::vector<std::optional<SnapshotOutcome>> checked(snapshots.size());
        for (std::size_t i = 0; i < snapshots.size(); ++i) {
            if (const SnapshotOutcome* held = derived.held_snapshots[i]) {
                if (!*held) snapshot_findings[i] = held->error();
                continue;
            }
            checked[i] = validate_finalised_snapshots(snapshots[i], threads, derived.snapshots[i]);
            if (!*checked[i]) snapshot_findings[i] = checked[i]->error();
        }
        if (call != nullptr) {
            for (std::size_t i = 0; i < snapshots.size(); ++i) {
                if (checked[i]) call->keep_snapshot_check(i, snapshots[i], std::move(*checked[i]));
            }
            leave_in_call(project, derived, *call);
        }
    }
    check_snapshots(project, std::move(snapshot_findings), own);
    check_snapshot_history(project, own);
    check_revision_history(project, own);
    check_finalised_state(project, own);
    return own;
}

}  // namespace

std::vector<ValidationIssue> validate_audit_project(const AuditProject& project, unsigned threads) {
    return check_project(project, threads, nullptr);
}

std::vector<ValidationIssue> validate_audit_project(const AuditProject& project, unsigned threads,
                                                    CallDerivations& call) {
    return check_project(project, threads, &call);
}

}  // namespace quarrow::project
