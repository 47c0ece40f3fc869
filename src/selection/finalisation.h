#pragma once
// Finalising freezes a selection into an immutable sample run: the preview's selection with every
// version, fingerprint and input it was drawn under, who finalised it and when, and the run's own
// fingerprint. A finalised run can be revised into a new run with the next revision number that
// names its predecessor. Verification proves that a stored run still is what finalisation made:
// it checks the run against its population and derives the whole selection again from the run's
// own configuration, plan and seed. Finalisation verifies every run before it hands it out.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "import/population_integrity.h"
#include "records/population_records.h"
#include "records/risk_records.h"
#include "records/sample_run_records.h"
#include "records/sampling_plan_records.h"
#include "records/selection_records.h"
#include "selection/risk_evaluation.h"
#include "selection/sampling.h"

namespace quarrow::selection {

// Built by the caller; it has no stored form.
struct FinalisationMetadata {
    std::string run_id;
    std::string actor;
    std::string finalised_at;  // RFC 3339 with an explicit offset
    // Set on both sides of a paired debit-and-credit finalise. The run does not keep it: the caller
    // records the pairing beside the run.
    std::optional<std::string> pair_id;
};

// Why finalising, revising or verifying a run failed. A kind that wraps another engine's error
// holds that error's whole display text as its detail.
struct FinalisationError {
    enum class Kind : std::uint8_t {
        sampling,  // detail: the selection engine's display text
        risk,      // detail: the risk engine's display text
        invalid_metadata,
        control_total_override_required,
        invalid_override,
        population_integrity,  // detail: the integrity error's display text
        duplicate_run_id,
        not_finalised,
        tampered,
        serialization,
    };
    Kind kind = Kind::tampered;
    std::string detail;

    std::string message() const;
    bool operator==(const FinalisationError&) const = default;
};

// A first run: revision 1, no prior run. The override is accepted exactly when the population's
// control total has an unresolved difference, and then required. `threads` as for the preview.
std::expected<records::SampleRun, FinalisationError> finalise_sample_run(
    const records::PopulationResult& population, const records::RiskConfig& config, const records::SamplingPlan& plan,
    FinalisationMetadata metadata, std::optional<records::FirmPolicyOverride> firm_policy_override,
    unsigned threads = 1);

// A new run that replaces `prior`: its revision plus one, naming it as the prior run. The prior
// must be finalised and hold its own record fingerprint, and is otherwise not verified: the
// revision may come from another population, configuration or plan.
std::expected<records::SampleRun, FinalisationError> revise_sample_run(
    const records::SampleRun& prior, const records::PopulationResult& population, const records::RiskConfig& config,
    const records::SamplingPlan& plan, FinalisationMetadata metadata,
    std::optional<records::FirmPolicyOverride> firm_policy_override, unsigned threads = 1);

// Nothing when the run is what finalisation made from this population; otherwise the first check
// that fails, in a fixed order.
std::expected<void, FinalisationError> verify_sample_run(const records::SampleRun& run,
                                                         const records::PopulationResult& population,
                                                         unsigned threads = 1);

// What a caller has derived already, so that verifying does not derive it again: the integrity
// check of this population, the preview of this population under the run's own risk
// configuration and plan, and the run's record fingerprint as computed from the run. The caller
// answers for the inputs' equality, which a build with the trust checks on (platform/trust_check.h)
// tests by deriving each member again; an absent member is derived here. The result is the one the
// call above gives.
struct DerivedForVerification {
    const std::expected<void, import::PopulationIntegrityError>* integrity = nullptr;
    const std::expected<records::SelectionPreview, SamplingError>* preview = nullptr;
    const std::string* record_fingerprint = nullptr;
    // Not a derivation: for a run drawn as one side of a section, the other side its rules saw
    // (see preview_selection), which the caller builds from the same accepted import. A run that
    // names such a side and is verified without it fails as tampered.
    SectionView section{};
};
std::expected<void, FinalisationError> verify_sample_run(const records::SampleRun& run,
                                                         const records::PopulationResult& population, unsigned threads,
                                                         const DerivedForVerification& derived);

// What a caller has derived already for a finalisation or a revision, so that it does not derive it
// again: the integrity check of this population, and the preview of this population under this
// configuration and plan. As for verification, the caller answers for the inputs' equality (a
// build with the trust checks on derives each again) and an absent member is derived here. The run,
// or the failure, is the one the calls above give.
struct DerivedForFinalisation {
    const std::expected<void, import::PopulationIntegrityError>* integrity = nullptr;
    const std::expected<records::SelectionPreview, SamplingError>* preview = nullptr;
    SectionView section{};  // as for verification
};
std::expected<records::SampleRun, FinalisationError> finalise_sample_run(
    const records::PopulationResult& population, const records::RiskConfig& config, const records::SamplingPlan& plan,
    FinalisationMetadata metadata, std::optional<records::FirmPolicyOverride> firm_policy_override, unsigned threads,
    const DerivedForFinalisation& derived);
std::expected<records::SampleRun, FinalisationError> revise_sample_run(
    const records::SampleRun& prior, const records::PopulationResult& population, const records::RiskConfig& config,
    const records::SamplingPlan& plan, FinalisationMetadata metadata,
    std::optional<records::FirmPolicyOverride> firm_policy_override, unsigned threads,
    const DerivedForFinalisation& derived);

}  // namespace quarrow::selection
