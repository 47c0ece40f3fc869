#pragma once
// The selection preview: from a frozen population, the user's risk configuration and a sampling
// plan, the whole selection the plan would give. The population and the plan are checked, the risk
// rules evaluated, the individually significant, risk-targeted and manually added units carved out
// (each tested in full), and the representative sample drawn from what remains by the plan's
// method; then the selected units with their ordered reasons, the coverage that must tie out, the
// exclusions, the issues and the two fingerprints. The same inputs always give the same preview,
// byte for byte, whatever the number of threads: that is what lets a finalised selection be
// derived again and compared.

#include <cstdint>
#include <expected>

#include "import/population_integrity.h"
#include "records/population_records.h"
#include "records/risk_records.h"
#include "records/sampling_plan_records.h"
#include "records/selection_records.h"
#include "selection/risk_evaluation.h"
#include "selection/sampling.h"

namespace quarrow::selection {

// The issue of a monetary-unit population whose every exposed unit is already tested in full: the
// run stands on its key, risk-targeted and manual items and draws nothing.
inline constexpr std::string_view NO_RESIDUAL_TO_SAMPLE =
    "No residual left to sample: every unit with a positive exposure is tested in full as a key, risk-targeted or "
    "manually added item, so monetary-unit sampling drew no representative items.";

// `threads`: how many threads the long passes over units may use (1: the calling thread only; 0:
// one per worker of the pool). `section`: for one side of a section, the other side that the rules
// judging a unit against the whole section see (built by the caller from the same accepted import
// just now); the preview records which side that was.
std::expected<records::SelectionPreview, SamplingError> preview_selection(const records::PopulationResult& population,
                                                                          const records::RiskConfig& config,
                                                                          const records::SamplingPlan& plan,
                                                                          unsigned threads = 1,
                                                                          const SectionView& section = {});

// The same preview, the population's integrity check made already by the caller on this same
// population and its result handed in (a build with the trust checks on makes it again to see): a
// check that failed fails the preview as above.
std::expected<records::SelectionPreview, SamplingError> preview_selection(
    const records::PopulationResult& population, const records::RiskConfig& config, const records::SamplingPlan& plan,
    unsigned threads, const std::expected<void, import::PopulationIntegrityError>& integrity,
    const SectionView& section = {});

namespace detail {

// How many previews this process has drawn, by any road (a project check, an operation, a sample
// run's finalisation or its verification), workers included: the benchmarks and the tests read it
// around one call to see that the call draws its preview once.
std::uint64_t previews_drawn() noexcept;
void reset_previews_drawn() noexcept;

}  // namespace detail

}  // namespace quarrow::selection
