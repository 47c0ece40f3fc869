#include "selection/finalisation.h"

#include <cstddef>
#include <limits>
#include <utility>
#include <vector>

#include "import/import_run.h"
#include "import/population_build.h"
#include "import/population_integrity.h"
#include "platform/timestamp.h"
#include "platform/trust_check.h"
#include "platform/unicode.h"
#include "platform/work_in_stretches.h"
#include "selection/risk_config.h"
#include "selection/selection_evidence.h"
#include "selection/selection_preview.h"
#include "selection/selection_preview_detail.h"

namespace quarrow::selection {

namespace {

using Kind = FinalisationError::Kind;
using Result = std::expected<void, FinalisationError>;

std::unexpected<FinalisationError> fail(Kind kind, std::string detail = {}) {
    return std::unexpected(FinalisationError{kind, std::move(detail)});
}
std::unexpected<FinalisationError> tampered(std::string detail) { return fail(Kind::tampered, std::move(detail)); }

// Whether the caller has checked the population's integrity on this same borrowed population, so
// that a step need not hash every unit again.
enum class PopulationCheck : std::uint8_t { pending, done };

Result validate_population(const records::PopulationResult& population) {
    if (auto integrity = import::validate_integrity(population); !integrity) {
        return fail(Kind::population_integrity, integrity.error().message());
    }
    return {};
}

bool is_explicit_timestamp(const std::string& text) { return platform::parse_rfc3339(text).has_value(); }

Result validate_metadata(const std::string& run_id, const std::string& actor, const std::string& finalised_at) {
    if (platform::is_blank(run_id) || platform::is_blank(actor)) {
        return fail(Kind::invalid_metadata, "run id and actor are required");
    }
    if (!is_explicit_timestamp(finalised_at)) {
        return fail(Kind::invalid_metadata, "finalised_at must be an explicit RFC 3339 timestamp");
    }
    return {};
}

// An override is accepted exactly when it is needed, and then it must be complete.
Result validate_override_for_population(const records::PopulationResult& population,
                                        const std::optional<records::FirmPolicyOverride>& firm_policy_override) {
    if (!population.control_total.blocks_finalisation()) {
        if (firm_policy_override) {
            return fail(Kind::invalid_override, "override supplied although the control total is not unresolved");
        }
        return {};
    }
    if (!firm_policy_override) return fail(Kind::control_total_override_required);
    const records::FirmPolicyOverride& given = *firm_policy_override;
    const std::pair<const std::string*, const char*> required[] = {
        {&given.actor, "actor"}, {&given.reason, "reason"}, {&given.policy_reference, "policy reference"}};
    for (const auto& [text, label] : required) {
        if (platform::is_blank(*text)) return fail(Kind::invalid_override, std::string(label) + " is required");
    }
    if (!is_explicit_timestamp(given.authorized_at)) {
        return fail(Kind::invalid_override, "authorized_at must be an explicit RFC 3339 timestamp");
    }
    return {};
}

// What a step derives and then drops holds a million unit assessments at size, and freeing them
// one by one takes a second or more. They go on the caller's threads, each worker freeing a stretch
// of them (on one thread, in order), before the step goes on.
void let_go(records::RiskEvaluation evaluation, unsigned threads) {
    std::vector<records::UnitRiskAssessment>& units = evaluation.unit_assessments;
    platform::run_in_stretches(units.size(), threads, [&units](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) units[i] = {};
    });
}

std::expected<records::SelectionPreview, FinalisationError> derive_preview(const records::PopulationResult& population,
                                                                           const records::RiskConfig& config,
                                                                           const records::SamplingPlan& plan,
                                                                           unsigned threads,
                                                                           const SectionView& section) {
    auto preview = preview_of_sound_population(population, config, plan, threads, section);
    if (!preview) return fail(Kind::sampling, preview.error().message());
    return std::move(*preview);
}

Result check_provenance(const records::SampleRun& run, const records::PopulationResult& population) {
    const bool same =
        run.population_fingerprint == population.population_fingerprint &&
        run.population_version == population.population_version && run.import_version == population.import_version &&
        run.mapping_fingerprint == population.mapping_fingerprint && run.import_decisions == population.decisions &&
        run.source_workbook_fingerprint == population.source_workbook_fingerprint &&
        run.sheet_name == population.sheet_name && run.sampling_unit == population.sampling_unit;
    if (!same) return tampered("stored population provenance differs from supplied population");
    return {};
}

Result check_input_fingerprints(const records::SampleRun& run) {
    auto config = risk_config_fingerprint(run.risk_config);
    if (!config) return fail(Kind::risk, config.error().message());
    if (*config != run.risk_config_fingerprint) return tampered("risk configuration fingerprint mismatch");
    auto methodology = methodology_fingerprint(run.risk_config.methodology);
    if (!methodology) return fail(Kind::risk, methodology.error().message());
    if (*methodology != run.methodology_fingerprint) return tampered("methodology fingerprint mismatch");
    if (sampling_plan_fingerprint(run.sampling_plan) != run.sampling_plan_fingerprint) {
        return tampered("sampling-plan fingerprint mismatch");
    }
    return {};
}

// Exact equality, member by member: texts byte for byte (decimal texts as texts), lists in order
// and of equal length, reasons and rule matches by every member. The monetary-unit plan is derived
// again too: without it, an edited interval or sample size with the record fingerprint recomputed
// would pass, since nothing else covers it. Its typed decimals compare by value, its texts, flags
// and sample size exactly.
Result check_regeneration(const records::SampleRun& run, const records::SelectionPreview& derived) {
    const bool same = derived.selected_units == run.selected_units && derived.coverage == run.coverage &&
                      derived.strata == run.strata && derived.exclusions == run.exclusions &&
                      derived.issues == run.issues && derived.mus_plan == run.mus_plan &&
                      derived.section_other_side == run.section_other_side &&
                      derived.unusual_sign_reading == run.unusual_sign_reading;
    if (!same) return tampered("deterministic regeneration differs from stored selection");
    if (derived.selection_fingerprint != run.selection_fingerprint) return tampered("selection fingerprint mismatch");
    return {};
}

Result check_constants(const records::SampleRun& run) {
    const bool same = run.population_version == import::POPULATION_FINGERPRINT_VERSION &&
                      run.import_version == import::IMPORT_PREFLIGHT_VERSION &&
                      run.risk_engine_version == RISK_ENGINE_VERSION &&
                      run.selection_engine_version == records::version(run.sampling_plan.algorithm) &&
                      run.seed == run.sampling_plan.seed && run.disclaimer == PROFESSIONAL_JUDGEMENT_DISCLAIMER;
    if (!same) return tampered("provenance version, seed, selection engine, or disclaimer changed");
    return {};
}

Result verify_run(const records::SampleRun& run, const records::PopulationResult& population, PopulationCheck check,
                  unsigned threads, const DerivedForVerification& given = {}) {
    if (run.state != records::RunState::Finalised) return fail(Kind::not_finalised);
    if (run.sample_run_version != records::SAMPLE_RUN_SCHEMA_VERSION) {
        return tampered("sample-run schema version changed");
    }
    if (check == PopulationCheck::pending) {
        if (given.integrity != nullptr) {
            QUARROW_CHECK_TRUSTED(*given.integrity == import::validate_integrity(population, threads),
                                  "population integrity check");
            if (!*given.integrity) return fail(Kind::population_integrity, given.integrity->error().message());
        } else if (auto sound = validate_population(population); !sound) {
            return sound;
        }
    }
    if (auto same = check_provenance(run, population); !same) return same;
    if (auto valid = validate_metadata(run.run_id, run.actor, run.finalised_at); !valid) return valid;
    if (auto valid = validate_override_for_population(population, run.firm_policy_override); !valid) return valid;
    if (auto same = check_input_fingerprints(run); !same) return same;
    // The run is drawn again as it was drawn: its unusual-sign rule reads the sides as it read them
    // then. A caller's preview drawn with another reading is no use for it.
    SectionView section = given.section;
    section.unusual_sign_reading = run.unusual_sign_reading;
    const bool given_fits = given.preview != nullptr &&
                            (!*given.preview || (*given.preview)->unusual_sign_reading == run.unusual_sign_reading);
    if (given_fits) {
        QUARROW_CHECK_TRUSTED(
            *given.preview == preview_selection(population, run.risk_config, run.sampling_plan, threads, section),
            "selection preview");
        if (!*given.preview) return fail(Kind::sampling, given.preview->error().message());
        if (auto regenerated = check_regeneration(run, **given.preview); !regenerated) return regenerated;
    } else {
        auto derived = derive_preview(population, run.risk_config, run.sampling_plan, threads, section);
        if (!derived) return std::unexpected(derived.error());
        auto regenerated = check_regeneration(run, *derived);
        let_go(std::move(derived->risk_evaluation), threads);
        if (!regenerated) return regenerated;
    }
    if (auto same = check_constants(run); !same) return same;
    // The record writer writes into the hash and cannot fail, so there is no serialisation failure
    // to report here.
    if (given.record_fingerprint != nullptr) {
        QUARROW_CHECK_TRUSTED(*given.record_fingerprint == records::sample_run_record_fingerprint(run),
                              "sample-run record fingerprint");
    }
    const bool sealed = given.record_fingerprint != nullptr
                            ? *given.record_fingerprint == run.record_fingerprint
                            : records::sample_run_record_fingerprint(run) == run.record_fingerprint;
    if (!sealed) {
        return tampered("sample-run record fingerprint mismatch");
    }
    return {};
}

records::SampleRun build_run(const records::PopulationResult& population, const records::RiskConfig& config,
                             const records::SamplingPlan& plan, FinalisationMetadata metadata,
                             std::optional<records::FirmPolicyOverride> firm_policy_override,
                             records::SelectionPreview preview, std::uint32_t revision,
                             std::optional<std::string> prior_run_id) {
    records::SampleRun run;
    run.sample_run_version = std::string(records::SAMPLE_RUN_SCHEMA_VERSION);
    run.import_version = population.import_version;
    run.population_version = population.population_version;
    // The engine's own version, not the preview's copy of it.
    run.risk_engine_version = std::string(RISK_ENGINE_VERSION);
    run.selection_engine_version = std::string(records::version(plan.algorithm));
    run.state = records::RunState::Finalised;
    run.run_id = std::move(metadata.run_id);
    run.revision = revision;
    run.prior_run_id = std::move(prior_run_id);
    run.actor = std::move(metadata.actor);
    run.finalised_at = std::move(metadata.finalised_at);
    run.source_workbook_fingerprint = population.source_workbook_fingerprint;
    run.sheet_name = population.sheet_name;
    run.mapping_fingerprint = population.mapping_fingerprint;
    run.import_decisions = population.decisions;
    run.population_fingerprint = population.population_fingerprint;
    run.risk_config_fingerprint = std::move(preview.risk_config_fingerprint);
    run.methodology_fingerprint = std::move(preview.methodology_fingerprint);
    run.sampling_plan_fingerprint = std::move(preview.sampling_plan_fingerprint);
    run.selection_fingerprint = std::move(preview.selection_fingerprint);
    run.seed = plan.seed;
    run.sampling_unit = population.sampling_unit;
    run.risk_config = config;
    run.sampling_plan = plan;  // as passed: the plan's fingerprint orders its own copy
    run.coverage = std::move(preview.coverage);
    run.mus_plan = std::move(preview.mus_plan);
    run.selected_units = std::move(preview.selected_units);
    run.strata = std::move(preview.strata);
    run.exclusions = std::move(preview.exclusions);
    run.issues = std::move(preview.issues);
    run.firm_policy_override = std::move(firm_policy_override);
    run.disclaimer = std::string(PROFESSIONAL_JUDGEMENT_DISCLAIMER);
    run.section_other_side = preview.section_other_side;
    run.unusual_sign_reading = preview.unusual_sign_reading;
    run.record_fingerprint.clear();
    return run;
}

// Every member of a preview that a run keeps: all but the risk evaluation.
records::SelectionPreview run_parts_of(const records::SelectionPreview& preview) {
    records::SelectionPreview parts;
    parts.risk_config_fingerprint = preview.risk_config_fingerprint;
    parts.methodology_fingerprint = preview.methodology_fingerprint;
    parts.sampling_plan_fingerprint = preview.sampling_plan_fingerprint;
    parts.selection_fingerprint = preview.selection_fingerprint;
    parts.coverage = preview.coverage;
    parts.mus_plan = preview.mus_plan;
    parts.selected_units = preview.selected_units;
    parts.strata = preview.strata;
    parts.exclusions = preview.exclusions;
    parts.issues = preview.issues;
    parts.section_other_side = preview.section_other_side;
    parts.unusual_sign_reading = preview.unusual_sign_reading;
    return parts;
}

std::expected<records::SampleRun, FinalisationError> finalise_with_revision(
    const records::PopulationResult& population, const records::RiskConfig& config, const records::SamplingPlan& plan,
    FinalisationMetadata metadata, std::optional<records::FirmPolicyOverride> firm_policy_override,
    std::uint32_t revision, std::optional<std::string> prior_run_id, unsigned threads,
    const DerivedForFinalisation& given) {
    if (given.integrity != nullptr) {
        QUARROW_CHECK_TRUSTED(*given.integrity == import::validate_integrity(population, threads),
                              "population integrity check");
        if (!*given.integrity) return fail(Kind::population_integrity, given.integrity->error().message());
    } else if (auto sound = validate_population(population); !sound) {
        return std::unexpected(sound.error());
    }
    if (auto valid = validate_metadata(metadata.run_id, metadata.actor, metadata.finalised_at); !valid) {
        return std::unexpected(valid.error());
    }
    if (auto valid = validate_override_for_population(population, firm_policy_override); !valid) {
        return std::unexpected(valid.error());
    }
    std::expected<records::SelectionPreview, FinalisationError> preview;
    if (given.preview != nullptr) {
        QUARROW_CHECK_TRUSTED(*given.preview == preview_selection(population, config, plan, threads, given.section),
                              "selection preview");
        if (!*given.preview) return fail(Kind::sampling, given.preview->error().message());
        preview = run_parts_of(**given.preview);
    } else {
        preview = derive_preview(population, config, plan, threads, given.section);
        if (!preview) return std::unexpected(preview.error());
        // The run keeps nothing of the preview's risk evaluation.
        let_go(std::move(preview->risk_evaluation), threads);
    }
    records::SampleRun run = build_run(population, config, plan, std::move(metadata), std::move(firm_policy_override),
                                       std::move(*preview), revision, std::move(prior_run_id));
    run.record_fingerprint = records::sample_run_record_fingerprint(run);
    // A run that fails its own verification is discarded: the selection is compared with the
    // preview (derived again here when the caller held none). Its record fingerprint was computed
    // from this very run just now and is not written again.
    const DerivedForVerification sealed{nullptr, given.preview, &run.record_fingerprint, given.section};
    if (auto verified = verify_run(run, population, PopulationCheck::done, threads, sealed); !verified) {
        return std::unexpected(verified.error());
    }
    return run;
}

}  // namespace

std::string FinalisationError::message() const {
    switch (kind) {
        case Kind::sampling:
            return "Selection preview failed: " + detail;
        case Kind::risk:
            return "Risk verification failed: " + detail;
        case Kind::invalid_metadata:
            return "Invalid finalisation metadata: " + detail;
        case Kind::control_total_override_required:
            return "Unresolved control-total difference blocks finalisation without a documented firm-policy "
                   "override.";
        case Kind::invalid_override:
            return "Invalid firm-policy override: " + detail;
        case Kind::population_integrity:
            return "Population integrity failure: " + detail;
        case Kind::duplicate_run_id:
            return "A revision must use a new run id.";
        case Kind::not_finalised:
            return "Sample run is not finalised.";
        case Kind::tampered:
            return "Sample run verification failed: " + detail;
        case Kind::serialization:
            return "Sample run serialization failed: " + detail;
    }
    return detail;
}

std::expected<records::SampleRun, FinalisationError> finalise_sample_run(
    const records::PopulationResult& population, const records::RiskConfig& config, const records::SamplingPlan& plan,
    FinalisationMetadata metadata, std::optional<records::FirmPolicyOverride> firm_policy_override, unsigned threads) {
    return finalise_sample_run(population, config, plan, std::move(metadata), std::move(firm_policy_override), threads,
                               DerivedForFinalisation{});
}

std::expected<records::SampleRun, FinalisationError> finalise_sample_run(
    const records::PopulationResult& population, const records::RiskConfig& config, const records::SamplingPlan& plan,
    FinalisationMetadata metadata, std::optional<records::FirmPolicyOverride> firm_policy_override, unsigned threads,
    const DerivedForFinalisation& derived) {
    return finalise_with_revision(population, config, plan, std::move(metadata), std::move(firm_policy_override), 1,
                                  std::nullopt, threads, derived);
}

std::expected<records::SampleRun, FinalisationError> revise_sample_run(
    const records::SampleRun& prior, const records::PopulationResult& population, const records::RiskConfig& config,
    const records::SamplingPlan& plan, FinalisationMetadata metadata,
    std::optional<records::FirmPolicyOverride> firm_policy_override, unsigned threads) {
    return revise_sample_run(prior, population, config, plan, std::move(metadata), std::move(firm_policy_override),
                             threads, DerivedForFinalisation{});
}

std::expected<records::SampleRun, FinalisationError> revise_sample_run(
    const records::SampleRun& prior, const records::PopulationResult& population, const records::RiskConfig& config,
    const records::SamplingPlan& plan, FinalisationMetadata metadata,
    std::optional<records::FirmPolicyOverride> firm_policy_override, unsigned threads,
    const DerivedForFinalisation& derived) {
    if (prior.state != records::RunState::Finalised) return fail(Kind::not_finalised);
    if (records::sample_run_record_fingerprint(prior) != prior.record_fingerprint) {
        return tampered("prior run record fingerprint mismatch");
    }
    if (metadata.run_id == prior.run_id) return fail(Kind::duplicate_run_id);
    if (prior.revision == std::numeric_limits<std::uint32_t>::max()) {
        return fail(Kind::invalid_metadata, "revision overflow");
    }
    return finalise_with_revision(population, config, plan, std::move(metadata), std::move(firm_policy_override),
                                  prior.revision + 1, prior.run_id, threads, derived);
}

std::expected<void, FinalisationError> verify_sample_run(const records::SampleRun& run,
                                                         const records::PopulationResult& population,
                                                         unsigned threads) {
    return verify_run(run, population, PopulationCheck::pending, threads);
}

std::expected<void, FinalisationError> verify_sample_run(const records::SampleRun& run,
                                                         const records::PopulationResult& population, unsigned threads,
                                                         const DerivedForVerification& derived) {
    return verify_run(run, population, PopulationCheck::pending, threads, derived);
}

}  // namespace quarrow::selection
