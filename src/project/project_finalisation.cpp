/*
 * Freezes a project's current selection into a fingerprinted snapshot, and reopens a finalised
 * project so that it can be revised. Finalising is a chain of checks that stops at the first
 * failure; it draws the preview again, derives the sample run, builds and checks the snapshot, and
 * only then changes the project. Reopening raises the revision, and the next finalisation revises
 * the last snapshot's run. The command functions put the project check before this chain and the
 * reply after it, and share one CallDerivations throughout so that results are reused.
 */
#include "project/project_finalisation.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "platform/trust_check.h"
#include "platform/unicode.h"
#include "project/import_acceptance.h"
#include "project/project_command_result.h"
#include "project/project_history.h"
#include "project/project_history_detail.h"
#include "project/project_validation.h"
#include "project/section_side.h"
#include "project/snapshot_verification.h"
#include "project/working_state.h"
#include "selection/selection_preview.h"

namespace quarrow::project {

using records::AuditProject;
using records::ValidationIssue;

namespace {

using Step = std::expected<void, ValidationIssue>;

// Step is the same type as the public functions' result, so this one helper serves both the
// private steps and the public functions.
Step fail(ValidationIssue issue) { return std::unexpected(std::move(issue)); }

ValidationIssue chronology(std::string message, std::string_view field) {
    return ValidationIssue::with_message("AUDIT_FINALISATION_CHRONOLOGY_INVALID", std::move(message),
                                         std::string(field));
}

// Only the text is folded, so the needle must be given in lower case. Bytes outside A to Z stay as
// they are, which leaves UTF-8 sequences intact. It is a substring search: "Completeness of sales"
// contains "completeness", and so does "incompleteness".
bool ascii_lower_contains(std::string_view text, std::string_view needle) {
    std::string folded(text);
    for (char& c : folded) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return folded.find(needle) != std::string::npos;
}

bool ascii_iequals(std::string_view a, std::string_view b) {
    // The sizes are compared first because std::equal is given no end for b and would read past a
    // shorter one.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
               return lower(x) == lower(y);
           });
}

// One sign of completeness is enough, from the project's objective, the methodology's objective,
// the engagement's judgements or the methodology's assertions. The objectives are free text and
// are searched; an assertion must be the whole word once trimmed, so " Completeness " counts and
// "completeness and cut-off" does not.
bool tests_completeness(const AuditProject& p) {
    if (ascii_lower_contains(p.details.audit_objective, "completeness")) return true;
    if (p.risk_config && ascii_lower_contains(p.risk_config->methodology.audit_objective, "completeness")) return true;
    for (const auto& j : p.engagement.judgements) {
        if (j.assertion == records::Assertion::completeness) return true;
    }
    if (p.risk_config) {
        for (const std::string& a : p.risk_config->methodology.assertions) {
            if (ascii_iequals(platform::trim_white_space(a), "completeness")) return true;
        }
    }
    return false;
}

Step check_methodology_and_completeness(const AuditProject& p) {
    // The risk configuration may still be absent here, because this step runs before
    // check_working_state. Its absence is passed over now and reported there.
    if (p.risk_config) {
        if (auto mismatch =
                records::check_methodology_matches_project(p.details.audit_objective, p.engagement, *p.risk_config))
            return fail(std::move(*mismatch));
    }
    const auto& description = p.details.completeness_population_description;
    // An absent description and a blank one are refused alike, but only when completeness is
    // tested; for other objectives the project may leave it out.
    if (tests_completeness(p) && (!description || platform::trim_white_space(*description).empty())) {
        return fail(ValidationIssue::make(
            "AUDIT_COMPLETENESS_POPULATION_DESCRIPTION_REQUIRED",
            "A recorded-GL selection cannot be finalised for completeness until the auditor records the actual "
            "completeness population, or changes the objective/assertion. This is a blocker, not an audit conclusion.",
            "details.completenessPopulationDescription"));
    }
    return {};
}

std::expected<platform::Timestamp, ValidationIssue> parse_time(std::string_view text, std::string_view code,
                                                               std::string_view message, std::string_view field) {
    auto parsed = platform::parse_rfc3339(text);
    // The parser's own error is dropped, and the caller's code, message and field name the time
    // that was wrong.
    if (!parsed) return std::unexpected(ValidationIssue::make(code, message, field));
    return *parsed;
}

// The metadata handed to the engine: trimmed run id and actor, the time rewritten in UTC.
struct CheckedMetadata {
    // Used for all comparisons and stored in the snapshot. The time text in the engine's metadata
    // is made from this same value, so the two cannot disagree.
    platform::Timestamp instant;
    selection::FinalisationMetadata engine;
};

// Nothing in the project is changed here. The order of the tests decides which problem is reported
// when there are several: time format, chronology, actor, run ID, its form, then its reuse.
std::expected<CheckedMetadata, ValidationIssue> check_metadata(const AuditProject& p,
                                                               const selection::FinalisationMetadata& metadata) {
    auto instant = parse_time(metadata.finalised_at, "AUDIT_FINALISATION_TIMESTAMP_INVALID",
                              "The finalisation timestamp must be RFC 3339.", "finalisationMetadata.finalisedAt");
    if (!instant) return std::unexpected(std::move(instant.error()));
    // An equal instant passes: the finalisation may share the time of the last change.
    if (*instant < p.created_at || *instant < p.last_modified_at) {
        return std::unexpected(
            chronology("Finalisation time cannot precede project creation or any retained project "
                       "event.",
                       "finalisationMetadata.finalisedAt"));
    }
    auto actor = records::require_nonblank(metadata.actor, "finalisation actor");
    if (!actor) return std::unexpected(std::move(actor.error()));
    auto run_id = records::require_nonblank(metadata.run_id, "finalisation run ID");
    if (!run_id) return std::unexpected(std::move(run_id.error()));
    if (auto form = check_run_id_form(*run_id); !form) return std::unexpected(std::move(form.error()));
    CheckedMetadata checked{
        *instant, {std::move(*run_id), std::move(*actor), finalisation_time_text(*instant), metadata.pair_id}};
    // The trimmed ID is the one looked up, so "RUN-1 " is refused when "RUN-1" exists. It is read
    // from the checked metadata because run_id was moved from above.
    if (run_id_already_finalised(p.finalised_snapshots, checked.engine.run_id)) {
        return std::unexpected(ValidationIssue::make("AUDIT_RUN_ID_DUPLICATE",
                                                     "Every finalised selection or revision requires a new run ID.",
                                                     "finalisationMetadata.runId"));
    }
    return checked;
}

// The steps that follow dereference these five members without testing them, so this must come
// before the evidence times, the preview and the freezing. The first one missing is the one
// reported.
Step check_working_state(const AuditProject& p) {
    if (!p.accepted_import) return fail(records::project_state_required("acceptedImport"));
    if (!p.population_definition) return fail(records::project_state_required("populationDefinition"));
    if (!p.population) return fail(records::project_state_required("population"));
    if (!p.risk_config) return fail(records::project_state_required("riskConfig"));
    if (!p.sampling_plan) return fail(records::project_state_required("samplingPlan"));
    return {};
}

// No evidence may be dated after the finalisation it is part of.
Step check_evidence_times(const AuditProject& p, const std::optional<records::FirmPolicyOverride>& override_,
                          platform::Timestamp instant) {
    // Times are parsed and compared as instants, not as text. A change at 10:30+02:00 is 08:30 in
    // UTC and passes a finalisation at 09:00 UTC on the same day, though its text sorts later. A
    // time equal to the finalisation also passes.
    for (const auto& rule : p.risk_config->rules) {
        auto changed = check_rule_change_times(rule.control.changed_at);
        if (!changed) return fail(std::move(changed.error()));
        if (*changed > instant) {
            return fail(chronology("Risk rule '" + rule.control.rule_id + "' has a change time after finalisation.",
                                   "riskConfig.rules.control.changedAt"));
        }
    }
    for (const auto& addition : p.sampling_plan->manual_additions) {
        auto added = check_manual_addition_times(addition.added_at);
        if (!added) return fail(std::move(added.error()));
        if (*added > instant) {
            return fail(
                chronology("Manual addition '" + addition.unit_id + "' has an evidence time after finalisation.",
                           "samplingPlan.manualAdditions.addedAt"));
        }
    }
    // A command writes the same text for the authorisation and the finalisation, so there the two
    // are equal and pass. A direct caller can give another time, which this catches.
    if (override_) {
        auto authorized = check_override_time(override_->authorized_at);
        if (!authorized) return fail(std::move(authorized.error()));
        if (*authorized > instant) {
            return fail(chronology("Firm-policy override authorization cannot occur after finalisation.",
                                   "firmPolicyOverride.authorizedAt"));
        }
    }
    return {};
}

// Why the held preview is not the current one. A preview made before its rules looked across the
// section's sides is told so: the user did nothing wrong, and a new preview may select otherwise.
std::string stale_preview_message(const std::optional<records::SelectionPreview>& held,
                                  const records::SelectionPreview& drawn) {
    // A field that the held preview lacks and the new one has is what marks the older rules. When
    // both this field and the unusual-sign one are missing, only this reason is given, since the
    // first match returns.
    if (held && !held->section_other_side && drawn.section_other_side) {
        return "This preview was made before its rules looked across the section's sides. They now also see the " +
               std::string(records::side_label(*drawn.section_other_side)) +
               " side of the section, which can change what they flag and what is selected. Create the preview "
               "again, check it, then finalise.";
    }
    if (held && !held->unusual_sign_reading && drawn.unusual_sign_reading) {
        return "This preview was made before its unusual-sign rule read each line's own side, a debit as a debit "
               "whichever sign the ledger printed it with, which can change what it flags and what is selected. "
               "Create the preview again, check it, then finalise.";
    }
    // Covers the rest: no preview is held at all, or it differs in some other way, such as a plan
    // changed since it was made.
    return "Create a current deterministic preview before finalising this selection.";
}

// The preview drawn again (or held by the call), which the project's current one must equal; the
// snapshot keeps it.
std::expected<records::SelectionPreview, ValidationIssue> check_current_preview(const AuditProject& p, unsigned threads,
                                                                                const selection::SectionView& section,
                                                                                CallDerivations* call) {
    // A null pointer means that there is no result to reuse, because there is no call or it holds
    // none for these inputs. A held result may itself be an error, which is handled below like a
    // fresh one.
    const PreviewOutcome* held =
        call != nullptr ? call->preview(*p.population, *p.risk_config, *p.sampling_plan, section) : nullptr;
    // Declared outside the branch because held may point into it for the rest of the function.
    std::optional<PreviewOutcome> drawn;
    if (held == nullptr) {
        detail::count_pass(detail::EvidencePass::selection_run);
        drawn = selection::preview_selection(*p.population, *p.risk_config, *p.sampling_plan, threads, section);
        held = &*drawn;
    }
    if (!*held) return std::unexpected(preview_error_issue(held->error()));
    // The project's preview is compared as a whole with the one drawn now, so the snapshot cannot
    // freeze a preview that its inputs no longer produce.
    if (!p.current_preview || *p.current_preview != **held) {
        return std::unexpected(ValidationIssue::make(
            "AUDIT_CURRENT_PREVIEW_REQUIRED", stale_preview_message(p.current_preview, **held), "currentPreview"));
    }
    // With no call to keep the result, it can be moved out instead of copied.
    if (drawn && call == nullptr) return std::move(**drawn);
    // Copied before the next line, which may move drawn into the call: held can point at drawn,
    // and reading it after the move would give an emptied preview.
    records::SelectionPreview kept = **held;
    if (drawn) call->keep_preview(*p.population, *p.risk_config, *p.sampling_plan, section, std::move(*drawn));
    return kept;
}

std::expected<records::SampleRun, ValidationIssue> derive_run(const AuditProject& p,
                                                              selection::FinalisationMetadata metadata,
                                                              std::optional<records::FirmPolicyOverride> override_,
                                                              unsigned threads,
                                                              const selection::DerivedForFinalisation& given) {
    // With a preview given there is no selection run to count here. Without one the engine selects
    // for itself, and that run is counted.
    if (given.preview == nullptr) detail::count_pass(detail::EvidencePass::selection_run);
    // The first finalisation stands alone; a later one is made as a revision of the last
    // snapshot's run. Only one branch is evaluated, so moving the metadata and the override in
    // both is sound.
    auto run =
        p.finalised_snapshots.empty()
            ? selection::finalise_sample_run(*p.population, *p.risk_config, *p.sampling_plan, std::move(metadata),
                                             std::move(override_), threads, given)
            : selection::revise_sample_run(p.finalised_snapshots.back().sample_run, *p.population, *p.risk_config,
                                           *p.sampling_plan, std::move(metadata), std::move(override_), threads, given);
    if (!run) return std::unexpected(finalisation_error_issue(run.error()));
    return std::move(*run);
}

// What the call holds for the new snapshot's check. The snapshot's import, population and
// preview are the project's own, copied just now; its run and its fingerprint were made from it
// just now.
SnapshotDerivations held_for_snapshot(const AuditProject& p, const records::FinalisedSelectionSnapshot& s,
                                      const CallDerivations& call, const selection::SectionView& section,
                                      unsigned threads) {
    // What the call does not hold stays at its default, as in the empty SnapshotDerivations used
    // when there is no call.
    SnapshotDerivations derived;
    const records::ImportResult& import = p.accepted_import->import_result;
    derived.import = call.import_passes(import);
    if (const auto* held = call.population_matches(import, *p.population_definition, *p.population))
        derived.population_matches = *held;
    const PreviewOutcome* preview = call.preview(*p.population, *p.risk_config, *p.sampling_plan, section);
    if (preview != nullptr) {
        // A held preview that is an error is passed on as that error, while a held preview that
        // succeeded becomes the answer to whether the snapshot's preview equals it.
        if (!*preview) {
            derived.preview_matches = std::unexpected(preview->error());
        } else {
            derived.preview_matches = s.selection_preview == **preview;
        }
        // The run's verification is made here and its outcome handed on, so that it can use the
        // integrity result and the preview the call holds. The record fingerprint is the run's
        // own, which is right only because the run was derived a moment ago.
        const selection::DerivedForVerification given{call.integrity(*p.population), preview,
                                                      &s.sample_run.record_fingerprint, section};
        derived.sample_run = selection::verify_sample_run(s.sample_run, s.population, threads, given);
    }
    // Fit only for a snapshot that freeze_snapshot has just returned. For a stored one this would
    // set the fingerprint against itself, and a changed snapshot would go unnoticed.
    derived.fingerprint = s.snapshot_fingerprint;
    return derived;
}

// The frozen inputs are copies of the project's members; the preview is the one just regenerated
// (equal to the current one, though a plan's decimals may be written differently).
std::expected<records::FinalisedSelectionSnapshot, ValidationIssue> freeze_snapshot(const AuditProject& p,
                                                                                    const CheckedMetadata& m,
                                                                                    records::SelectionPreview preview,
                                                                                    records::SampleRun run) {
    records::FinalisedSelectionSnapshot s;
    s.snapshot_version = std::string(records::FINALISED_SNAPSHOT_VERSION);
    // Built from the run ID, so the rule against reusing run IDs also keeps snapshot IDs apart. It
    // must be read before the run is moved into the snapshot below.
    s.snapshot_id = std::string(SNAPSHOT_ID_PREFIX) + run.run_id;
    // The revision being finalised: reopening raises the project's number afterwards, and this
    // copy keeps the old one.
    s.project_revision = p.revision;
    s.finalised_at = m.instant;
    s.finalised_by = m.engine.actor;
    s.project_details = p.details;
    s.engagement = p.engagement;
    s.accepted_import = p.accepted_import.shared();  // frozen as it stands: shared, not copied
    s.population_definition = *p.population_definition;
    s.population = p.population.shared();
    s.risk_config = *p.risk_config;
    s.sampling_plan = *p.sampling_plan;
    s.selection_preview = std::move(preview);
    s.sample_run = std::move(run);
    s.pair_id = m.engine.pair_id;
    // Taken after the other members are set. A member filled in later would not be in the
    // fingerprint, and a later check of the snapshot could fail.
    auto fingerprint = finalised_snapshot_fingerprint(s);
    if (!fingerprint) return std::unexpected(std::move(fingerprint.error()));
    s.snapshot_fingerprint = std::move(*fingerprint);
    return s;
}

}  // namespace

// One instant gives one text, whatever offset it was first written with: 10:30+02:00 is written as
// 08:30 with the UTC offset. Both the metadata check and the commands take their text from here.
std::string finalisation_time_text(platform::Timestamp instant) {
    return platform::format_rfc3339(instant, platform::UtcDesignator::plus_zero);
}

bool reads_as_formula(std::string_view text) {
    // The working paper treats every character of JavaScript's \s as space before a formula's
    // first character: White_Space but U+0085, and U+FEFF. Both are skipped here.
    std::size_t at = 0;
    // Steps by whole characters, not bytes: for U+FEFF followed by "=1", the position moves 3
    // bytes and the first character judged is "=". An invalid sequence ends the skipping and is
    // judged as it stands.
    while (at < text.size()) {
        const platform::Utf8Decoded next = platform::decode_utf8(text, at);
        if (!next.valid || (!platform::is_white_space(next.scalar) && next.scalar != 0xFEFF)) break;
        at += next.length;
    }
    // Text that is empty or only space has no first character to judge; without this return the
    // next line would read past the end.
    if (at == text.size()) return false;
    const char first = text[at];
    // Only the first character after the space counts: "  -7" reads as a formula, "7-2" does not.
    return first == '=' || first == '+' || first == '-' || first == '@';
}

std::expected<void, ValidationIssue> check_run_id_form(std::string_view run_id) {
    // No run ID passes that the paper would then make inert and its export refuse.
    if (!reads_as_formula(run_id)) return {};
    return std::unexpected(
        ValidationIssue::make("AUDIT_RUN_ID_INVALID", "A run ID cannot begin with =, +, - or @.", std::nullopt));
}

bool run_id_already_finalised(std::span<const records::FinalisedSelectionSnapshot> snapshots, std::string_view run_id) {
    // The match is exact, case included, so "run-1" and "RUN-1" are two IDs. Trimming is left to
    // the caller.
    return std::any_of(snapshots.begin(), snapshots.end(),
                       [&](const auto& s) { return s.sample_run.run_id == run_id; });
}

// This and the two functions after it only parse, and return the instant. Whether it lies after
// the finalisation is for check_evidence_times to judge.
std::expected<platform::Timestamp, ValidationIssue> check_rule_change_times(std::string_view text) {
    return parse_time(text, "AUDIT_RULE_TIMESTAMP_INVALID", "Every risk-rule change time must be RFC 3339.",
                      "riskConfig.rules.control.changedAt");
}

std::expected<platform::Timestamp, ValidationIssue> check_manual_addition_times(std::string_view text) {
    return parse_time(text, "AUDIT_MANUAL_ADDITION_TIMESTAMP_INVALID", "Every manual-addition time must be RFC 3339.",
                      "samplingPlan.manualAdditions.addedAt");
}

std::expected<platform::Timestamp, ValidationIssue> check_override_time(std::string_view text) {
    return parse_time(text, "AUDIT_OVERRIDE_TIMESTAMP_INVALID",
                      "Firm-policy override authorization time must be RFC 3339.", "firmPolicyOverride.authorizedAt");
}

ValidationIssue preview_error_issue(const selection::SamplingError& error) {
    return ValidationIssue::with_message("AUDIT_PREVIEW_FAILED", error.message(), "currentPreview");
}

// As with the preview's errors, the engine's own message is kept and put under one code, so
// callers can tell which stage failed without knowing the engine's kinds of error.
ValidationIssue finalisation_error_issue(const selection::FinalisationError& error) {
    return ValidationIssue::with_message("AUDIT_SELECTION_FINALISATION_FAILED", error.message(), "sampleRun");
}

// The project is untouched until the snapshot has been built and checked, so a refusal by any step
// before that leaves it as it was. The call is optional: without it the same checks are made, with
// nothing carried from one to the next.
std::expected<void, ValidationIssue> finalise_project_selection(
    AuditProject& project, const selection::FinalisationMetadata& metadata,
    std::optional<records::FirmPolicyOverride> firm_policy_override, unsigned threads, CallDerivations* call) {
    if (auto open = refuse_if_finalised(project); !open) return open;
    if (auto traceable = check_sources_traceable(project); !traceable) return traceable;
    if (auto step = check_methodology_and_completeness(project); !step) return step;
    auto checked = check_metadata(project, metadata);
    if (!checked) return fail(std::move(checked.error()));
    // Must precede the lines below, which dereference the population definition, the risk
    // configuration and the plan.
    if (auto step = check_working_state(project); !step) return step;
    if (auto step = check_evidence_times(project, firm_policy_override, checked->instant); !step) return step;
    // A side of a section is finalised as it is previewed: with its other side in view of the rules
    // that look across.
    auto other = SectionOtherSide::of_project(
        project, other_side_for_new_draw(*project.population_definition, *project.risk_config));
    if (!other) return fail(preview_error_issue(other.error()));
    // A view into what other holds, so other must live until the snapshot has been checked.
    const selection::SectionView section = other->view();
    auto preview = check_current_preview(project, threads, section, call);
    if (!preview) return fail(std::move(preview.error()));
    selection::DerivedForFinalisation given;
    given.section = section;
    // Asked for after check_current_preview, which leaves a newly drawn preview with the call. The
    // run can then be derived from that preview instead of selecting once more.
    if (call != nullptr) {
        given.integrity = call->integrity(*project.population);
        given.preview = call->preview(*project.population, *project.risk_config, *project.sampling_plan, section);
    }
    // The metadata is copied, not moved, because the snapshot and the history event still need the
    // actor and the pair ID. The override is not needed again and is moved.
    auto run = derive_run(project, checked->engine, std::move(firm_policy_override), threads, given);
    if (!run) return fail(std::move(run.error()));
    auto snapshot = freeze_snapshot(project, *checked, std::move(*preview), std::move(*run));
    if (!snapshot) return fail(std::move(snapshot.error()));
    const SnapshotDerivations held =
        call != nullptr ? held_for_snapshot(project, *snapshot, *call, section, threads) : SnapshotDerivations{};
    // The new snapshot goes through the same check that reopening applies to a stored one, and it
    // does so before it joins the project.
    if (auto sound = validate_finalised_snapshots(*snapshot, threads, held); !sound) return sound;

    // Copied now because the snapshot is moved on the next line and the history event still needs
    // the ID.
    const std::string run_id = snapshot->sample_run.run_id;
    project.finalised_snapshots.push_back(std::move(*snapshot));
    if (call != nullptr) {
        const std::size_t position = project.finalised_snapshots.size() - 1;
        // Records a passed check for the snapshot at its place in the list, so that a later check
        // in the same call can find it by position. It is done after the push because the snapshot
        // must be the stored one.
        call->keep_snapshot_check(position, project.finalised_snapshots[position], {});
    }
    project.status = records::ProjectStatus::finalised;
    project.current_preview.reset();
    // The status and the cleared preview are set before this, because the event fingerprints the
    // project and must cover its final state.
    return append_history_event(project, records::ProjectHistoryKind::selection_finalised, checked->engine.actor,
                                checked->instant, SELECTION_FINALISED_NOTE, std::nullopt, run_id);
}

namespace {

// Whether the last snapshot is checked before reopening, or trusted as the one this caller has
// just made and checked.
enum class LastSnapshot : std::uint8_t { check, trust };

Step reopen(AuditProject& project, std::string_view actor, std::string_view reason, platform::Timestamp at,
            unsigned threads, LastSnapshot last, const CallDerivations* call) {
    // All the refusals in this function come before the first change, so a project that may not be
    // reopened keeps its status and revision.
    if (project.status != records::ProjectStatus::finalised) {
        return fail(ValidationIssue::make("AUDIT_PROJECT_NOT_FINALISED", "Only a finalised project can be reopened.",
                                          "status"));
    }
    auto trimmed_actor = records::require_nonblank(actor, "reopen actor");
    if (!trimmed_actor) return fail(std::move(trimmed_actor.error()));
    auto trimmed_reason = records::require_nonblank(reason, "reopen reason");
    if (!trimmed_reason) return fail(std::move(trimmed_reason.error()));
    if (!project.finalised_snapshots.empty()) {
        const records::FinalisedSelectionSnapshot& latest = project.finalised_snapshots.back();
        const SnapshotOutcome* held =
            call != nullptr ? call->snapshot_check(project.finalised_snapshots.size() - 1, latest) : nullptr;
        // There are three ways through. A result the call holds is used as it is, a failure
        // included; without one the snapshot is checked anew; and a trusted snapshot is checked
        // again only in builds with the trust checks on. Earlier snapshots are not looked at here.
        if (last == LastSnapshot::check && held != nullptr) {
            if (!*held) return *held;
        } else if (last == LastSnapshot::check) {
            if (auto sound = validate_finalised_snapshots(latest, threads); !sound) return sound;
        } else {
            QUARROW_CHECK_TRUSTED(validate_finalised_snapshots(latest, threads).has_value(), "just finalised snapshot");
        }
    }
    // Tested before the increment because an unsigned number wraps: 4294967295 plus one would
    // become 0, and the revisions would start again.
    if (project.revision == std::numeric_limits<std::uint32_t>::max()) {
        return fail(ValidationIssue::make("AUDIT_PROJECT_REVISION_OVERFLOW", "Project revision cannot be incremented.",
                                          "revision"));
    }

    ++project.revision;
    project.status = records::ProjectStatus::reopened;
    project.current_preview.reset();
    // The event is recorded under the new revision.
    return append_history_event(project, records::ProjectHistoryKind::reopened, *trimmed_actor, at,
                                "Project reopened: " + *trimmed_reason);
}

}  // namespace

std::expected<void, ValidationIssue> reopen_project(AuditProject& project, std::string_view actor,
                                                    std::string_view reason, platform::Timestamp at, unsigned threads,
                                                    const CallDerivations* call) {
    return reopen(project, actor, reason, at, threads, LastSnapshot::check, call);
}

// Only for a caller that has itself just finalised this project. A snapshot read from storage has
// to go through reopen_project, since here an ordinary build would not notice that it had changed.
std::expected<void, ValidationIssue> reopen_just_finalised_project(AuditProject& project, std::string_view actor,
                                                                   std::string_view reason, platform::Timestamp at,
                                                                   unsigned threads) {
    return reopen(project, actor, reason, at, threads, LastSnapshot::trust, nullptr);
}

std::string SelectionCommandError::code() const {
    switch (kind) {
        case Kind::prior_selection_required:
            return "AUDIT_PRIOR_SELECTION_REQUIRED";
        case Kind::revision_command_required:
            return "AUDIT_REVISION_COMMAND_REQUIRED";
        // Covers an invalid project and a failed operation, which carry their issues; the first
        // one speaks for the error. The fixed code is for an empty list, where front() must not be
        // called.
        default:
            return issues.empty() ? "AUDIT_PROJECT_ERROR" : issues.front().code;
    }
}

// Chooses by the same cases as code(), so that the code and the message describe the same problem.
// A new kind with its own text needs a case in both.
std::string SelectionCommandError::message() const {
    switch (kind) {
        case Kind::prior_selection_required:
            return "A revision requires a prior immutable finalised selection.";
        case Kind::revision_command_required:
            return "Use the revision command after reopening a project with a prior finalised selection.";
        default:
            return issues.empty() ? "The Quarrow operation could not be completed." : issues.front().message;
    }
}

namespace {

// Whether the command finalises for the first time or revises the last snapshot's run: the one
// difference between the two is which of them a project with snapshots may take.
enum class Finalisation : std::uint8_t { first, revision };

// The project is taken by value: on failure the caller gets only the error, and changes made to
// this copy are dropped with it.
std::expected<records::ProjectCommandResult, SelectionCommandError> checked_selection(
    AuditProject project, std::string_view run_id, std::string_view actor, std::optional<FirmPolicyOverrideTerms> terms,
    Finalisation finalisation, platform::Timestamp now, unsigned threads) {
    using Kind = SelectionCommandError::Kind;
    // One object serves the first check, the finalisation and the reply's check, so what the first
    // derives need not be derived again by the others.
    CallDerivations call;
    // Any finding stops the command here, whereas in the reply findings are returned along with
    // the project.
    if (auto findings = validate_audit_project(project, threads, call); !findings.empty())
        return std::unexpected(SelectionCommandError{Kind::project_invalid, std::move(findings)});
    const bool revision = finalisation == Finalisation::revision;
    // With no snapshots the revision command is refused, and with one or more the first-time
    // command is, so exactly one of the two fits a given project. This is settled before any
    // selection is drawn.
    if (revision && project.finalised_snapshots.empty())
        return std::unexpected(SelectionCommandError{Kind::prior_selection_required, {}});
    if (!revision && !project.finalised_snapshots.empty())
        return std::unexpected(SelectionCommandError{Kind::revision_command_required, {}});

    // Made once and used for both the finalisation and the override, so the authorisation can
    // never be later than the finalisation.
    const std::string time_text = finalisation_time_text(now);
    selection::FinalisationMetadata metadata{std::string(run_id), std::string(actor), time_text, std::nullopt};
    std::optional<records::FirmPolicyOverride> firm_policy_override;
    if (terms) {
        // The given actor as it came: the engine judges the override's texts.
        firm_policy_override = records::FirmPolicyOverride{std::string(actor), std::move(terms->reason),
                                                           std::move(terms->policy_reference), time_text};
    }
    if (auto done = finalise_project_selection(project, metadata, std::move(firm_policy_override), threads, &call);
        !done)
        return std::unexpected(SelectionCommandError{Kind::operation_failed, {std::move(done.error())}});
    // The finalisation ended with its history event, which fingerprinted the project as it is now.
    call.keep_state_fingerprint(project);
    // Still a success if the check of the changed project has findings: they are part of the
    // reply. The call spares that check what has been derived already.
    return validated_project_response(std::move(project), threads, call);
}

}  // namespace

// For a project that has no snapshots yet; once one exists, even after reopening, the work goes
// through revise_checked_selection.
std::expected<records::ProjectCommandResult, SelectionCommandError> finalise_checked_selection(
    AuditProject project, std::string_view run_id, std::string_view actor, std::optional<FirmPolicyOverrideTerms> terms,
    platform::Timestamp now, unsigned threads) {
    return checked_selection(std::move(project), run_id, actor, std::move(terms), Finalisation::first, now, threads);
}

// Needs at least one earlier snapshot, and the project must have been reopened, since finalising
// refuses one that is still finalised.
std::expected<records::ProjectCommandResult, SelectionCommandError> revise_checked_selection(
    AuditProject project, std::string_view run_id, std::string_view actor, std::optional<FirmPolicyOverrideTerms> terms,
    platform::Timestamp now, unsigned threads) {
    return checked_selection(std::move(project), run_id, actor, std::move(terms), Finalisation::revision, now, threads);
}

}  // namespace quarrow::project
