#pragma once
// What turns the carve-outs and draws of a preview into evidence: the selected units with their
// reasons in a fixed order, the coverage figures with the carve-out tie-out (which fails closed),
// the exclusions, the issues in their fixed order with their fixed texts, and the fingerprints of
// the plan and of the selection, which finalisation stores and verification computes again.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "records/population_records.h"
#include "records/risk_records.h"
#include "records/sampling_plan_records.h"
#include "records/selection_records.h"
#include "selection/sampling.h"

namespace quarrow::selection {

// A bit per category, in the categories' declaration order.
using CategoryBits = std::uint8_t;
constexpr CategoryBits category_bit(records::SelectionCategory category) {
    return static_cast<CategoryBits>(1u << static_cast<unsigned>(category));
}

// A reason's place in a unit's list: rule reasons by rule id, then the score reason, the draw, the
// manual addition, and the monetary-unit hits by interval (zero-padded to 20 digits, so that 2
// comes before 10).
std::pair<int, std::string> reason_key(const records::SelectionReason& reason);
// A stable sort by `reason_key`: reasons with equal keys keep the order they were added in.
void sort_reasons(std::vector<records::SelectionReason>& reasons);
// The first of individually significant, risk-targeted, representative and manual addition.
records::SelectionCategory primary_category(CategoryBits categories);

// Appends a risk-rule reason for each match whose rule has none in the list yet, so a rule that
// matched twice, or a unit reached twice, carries the rule once.
void append_rule_reasons(std::vector<records::SelectionReason>& reasons, std::span<const records::RuleMatch> matches);

// null when the denominator is 0; otherwise numerator × 100 ÷ denominator as the decimal type
// divides, then rounded half to even to 4 places, in canonical text.
std::optional<std::string> percentage(std::uint64_t numerator, std::uint64_t denominator);
std::expected<std::optional<std::string>, SamplingError> decimal_percentage(std::string_view numerator,
                                                                            std::string_view denominator);

// The coverage of a selection over the population. `selected`: the selected units (their exposure
// texts are read); `residual_exposures`: the exposure texts of the residual units. A tie-out that
// does not reconcile fails with `invalid_population` rather than report figures that cannot be true.
std::expected<records::SelectionCoverage, SamplingError> coverage(const records::PopulationResult& population,
                                                                  std::span<const records::SelectedUnit> selected,
                                                                  std::span<const std::string_view> residual_exposures);

records::SelectionExclusions selection_exclusions(const records::PopulationResult& population,
                                                  std::vector<std::string> unassigned_residual_units);

// The findings for the reviewer, in their fixed order (not the codes' declaration order).
std::vector<records::SelectionIssue> selection_issues(const records::PopulationResult& population,
                                                      const records::RiskEvaluation& evaluation,
                                                      std::span<const records::StratumOutcome> strata,
                                                      const records::SelectionExclusions& exclusions);

// The two fingerprints. The writers write into the hash and cannot fail, so neither can these.
std::string sampling_plan_fingerprint(const records::SamplingPlan& plan);
std::string selection_fingerprint(std::span<const records::SelectedUnit> selected_units, unsigned threads = 1);

}  // namespace quarrow::selection
