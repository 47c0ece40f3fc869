#pragma once
// Stratum membership with each stratum's bounds read once, for the passes over every unit.

#include <cstddef>
#include <expected>
#include <optional>
#include <span>
#include <vector>

#include "platform/decimal.h"
#include "records/sampling_plan_records.h"
#include "selection/sampling.h"

namespace quarrow::selection {

class UnitIndex;

class StratumTest {
public:
    StratumTest(const records::StratumDefinition& stratum, const UnitIndex& index);
    // Whether the unit of that rank belongs; an unreadable bound or exposure gives `invalid_decimal`.
    std::expected<bool, SamplingError> contains(const UnitIndex& index, std::size_t rank) const;

private:
    std::optional<platform::Decimal> minimum_;  // set for an amount band (0 when absent)
    std::optional<platform::Decimal> maximum_;
    std::optional<SamplingError> failure_;  // an unreadable bound
    std::vector<bool> named_;               // by rank, for a named unit set
};

// The explicit strata of a plan, tested together; a failing test counts as "does not contain".
class StrataTests {
public:
    StrataTests(std::span<const records::StratumDefinition> strata, const UnitIndex& index);
    // The positions, in declared order, of the strata that contain the unit, into `out` (cleared
    // first, so that one buffer serves a pass over every unit); `overlapping_strata` when there is
    // more than one.
    std::expected<void, SamplingError> containing(std::size_t rank, std::vector<std::size_t>& out) const;

private:
    std::span<const records::StratumDefinition> strata_;
    std::vector<StratumTest> tests_;
    const UnitIndex* index_ = nullptr;
};

}  // namespace quarrow::selection
