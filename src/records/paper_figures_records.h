#pragma once
// The figures a working paper states of a finalised run, derived once from the run's snapshot:
// each side's strata with what they held and what was drawn, the residual units no stratum held
// with each one's own reason, the overall counts, and the sides a paired finalisation skipped.
// The paper and the sample packet lay these out; the export's read-back compares them again.
//
// Amounts are decimal texts, never numbers. A text that cannot be known is null, never left out.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/import_records.h"
#include "records/record_forms.h"

namespace quarrow::records {

// A side that was not computed, and why: "No {side} population: " and the population's failure.
struct SkippedSide {
    std::string side;
    std::string reason;

    bool operator==(const SkippedSide&) const = default;
    static constexpr std::string_view json_name = "SkippedSide";
    template <class = void>
    static auto json_fields() {
        using R = SkippedSide;
        return fields(field<&R::side>("side"), field<&R::reason>("reason"));
    }
    QUARROW_RECORD_FORMS(SkippedSide)
};

// One draw of the run with the residual units it drew from: its members are the units the
// stratum held, their amount the sum of their exposures.
struct PaperStratumFigures {
    std::string stratum_id;
    std::string name;
    std::uint64_t member_count = 0;
    // Null when the units found again from the plan do not number what the run recorded.
    std::optional<std::string> member_amount;
    std::uint64_t requested_count = 0;
    std::uint64_t selected_count = 0;
    std::string selected_amount;
    std::uint64_t shortfall = 0;

    bool operator==(const PaperStratumFigures&) const = default;
    static constexpr std::string_view json_name = "PaperStratumFigures";
    template <class = void>
    static auto json_fields() {
        using R = PaperStratumFigures;
        return fields(field<&R::stratum_id>("stratumId"), field<&R::name>("name"),
                      field<&R::member_count>("memberCount"), field<&R::member_amount>("memberAmount", defaulted),
                      field<&R::requested_count>("requestedCount"), field<&R::selected_count>("selectedCount"),
                      field<&R::selected_amount>("selectedAmount"), field<&R::shortfall>("shortfall"));
    }
    QUARROW_RECORD_FORMS(PaperStratumFigures)
};

// A residual unit the run left out of its draw, with why this unit was.
struct PaperUnassignedUnit {
    std::string unit_id;
    // The unit's exposure; null when the population does not hold the unit.
    std::optional<std::string> amount;
    std::vector<SourceIdentity> source_rows;  // its lines' identities, in line order
    std::vector<std::string> matched_rule_ids;
    std::string reason_code;
    std::string reason;

    bool operator==(const PaperUnassignedUnit&) const = default;
    static constexpr std::string_view json_name = "PaperUnassignedUnit";
    template <class = void>
    static auto json_fields() {
        using R = PaperUnassignedUnit;
        return fields(field<&R::unit_id>("unitId"), field<&R::amount>("amount", defaulted),
                      field<&R::source_rows>("sourceRows"), field<&R::matched_rule_ids>("matchedRuleIds"),
                      field<&R::reason_code>("reasonCode"), field<&R::reason>("reason"));
    }
    QUARROW_RECORD_FORMS(PaperUnassignedUnit)
};

// Eligible lines of the section that a side's population does not hold: how many, and their
// absolute amount as the paper prints it.
struct PaperLineSet {
    std::uint64_t items = 0;
    std::string amount = "0.00";

    bool operator==(const PaperLineSet&) const = default;
    static constexpr std::string_view json_name = "PaperLineSet";
    template <class = void>
    static auto json_fields() {
        using R = PaperLineSet;
        return fields(field<&R::items>("items"), field<&R::amount>("amount"));
    }
    QUARROW_RECORD_FORMS(PaperLineSet)
};

// A line of the section that neither side's population holds, with why: listed once on the paper.
struct PaperNeitherSideLine {
    SourceIdentity source;
    std::string amount;  // the line's signed amount as imported, "0.00" when it has none
    std::string reason_code;
    std::string reason;

    bool operator==(const PaperNeitherSideLine&) const = default;
    static constexpr std::string_view json_name = "PaperNeitherSideLine";
    template <class = void>
    static auto json_fields() {
        using R = PaperNeitherSideLine;
        return fields(field<&R::source>("source"), field<&R::amount>("amount"), field<&R::reason_code>("reasonCode"),
                      field<&R::reason>("reason"));
    }
    QUARROW_RECORD_FORMS(PaperNeitherSideLine)
};

// The overall row: source rows in, units eligible for selection, rows and units kept out.
struct PaperOverallFigures {
    std::uint64_t population_items = 0;
    std::string population_amount;
    std::uint64_t eligible_items = 0;
    std::string eligible_amount;
    std::uint64_t excluded_items = 0;
    std::string excluded_amount;
    std::uint64_t blocked_items = 0;
    std::string blocked_amount;
    std::uint64_t selected_items = 0;
    std::string selected_amount;

    bool operator==(const PaperOverallFigures&) const = default;
    static constexpr std::string_view json_name = "PaperOverallFigures";
    template <class = void>
    static auto json_fields() {
        using R = PaperOverallFigures;
        return fields(field<&R::population_items>("populationItems"), field<&R::population_amount>("populationAmount"),
                      field<&R::eligible_items>("eligibleItems"), field<&R::eligible_amount>("eligibleAmount"),
                      field<&R::excluded_items>("excludedItems"), field<&R::excluded_amount>("excludedAmount"),
                      field<&R::blocked_items>("blockedItems"), field<&R::blocked_amount>("blockedAmount"),
                      field<&R::selected_items>("selectedItems"), field<&R::selected_amount>("selectedAmount"));
    }
    QUARROW_RECORD_FORMS(PaperOverallFigures)
};

// One finalised side's figures.
struct PaperSideFigures {
    std::string snapshot_id;
    std::string run_id;
    std::string side;  // "Debits" or "Credits", or "All lines" for a run over the whole section
    // The side whose lines this side's population leaves to it; null for a run over every line.
    std::optional<std::string> other_side;
    // Whether the run is one side of a pair, whose other side has sheets of its own.
    bool paired = false;
    PaperOverallFigures overall;
    std::uint64_t residual_count = 0;
    std::string residual_amount;
    std::vector<PaperStratumFigures> strata;  // in the order of their bounds
    std::vector<PaperUnassignedUnit> unassigned_units;
    std::uint64_t unassigned_count = 0;
    std::optional<std::string> unassigned_amount;  // null when a unit's exposure is unknown
    // Whether the units left out of the draw (in no stratum, or of no exposure in a monetary-unit
    // draw) have a summary row of their own, counted out of the overall eligible figures and into
    // its excluded ones.
    bool unassigned_row = false;
    // The eligible lines the population does not hold, each counted in the overall excluded figures.
    PaperLineSet outside_accounts;
    PaperLineSet other_side_lines;
    PaperLineSet no_movement;
    std::vector<PaperNeitherSideLine> no_movement_rows;  // in source order

    bool operator==(const PaperSideFigures&) const = default;
    static constexpr std::string_view json_name = "PaperSideFigures";
    template <class = void>
    static auto json_fields() {
        using R = PaperSideFigures;
        return fields(field<&R::snapshot_id>("snapshotId"), field<&R::run_id>("runId"), field<&R::side>("side"),
                      field<&R::other_side>("otherSide", defaulted), field<&R::paired>("paired"),
                      field<&R::overall>("overall"), field<&R::residual_count>("residualCount"),
                      field<&R::residual_amount>("residualAmount"), field<&R::strata>("strata"),
                      field<&R::unassigned_units>("unassignedUnits"), field<&R::unassigned_count>("unassignedCount"),
                      field<&R::unassigned_amount>("unassignedAmount", defaulted),
                      field<&R::unassigned_row>("unassignedRow"), field<&R::outside_accounts>("outsideAccounts"),
                      field<&R::other_side_lines>("otherSideLines"), field<&R::no_movement>("noMovement"),
                      field<&R::no_movement_rows>("noMovementRows"));
    }
    QUARROW_RECORD_FORMS(PaperSideFigures)
};

// The figures of the paper of a project's latest finalisation: one side, or each side of its pair
// in the project's order with the sides it skipped.
struct WorkingPaperFigures {
    std::optional<std::string> pair_id;
    std::vector<PaperSideFigures> sides;
    std::vector<SkippedSide> skipped_sides;

    bool operator==(const WorkingPaperFigures&) const = default;
    static constexpr std::string_view json_name = "WorkingPaperFigures";
    template <class = void>
    static auto json_fields() {
        using R = WorkingPaperFigures;
        return fields(field<&R::pair_id>("pairId", defaulted), field<&R::sides>("sides"),
                      field<&R::skipped_sides>("skippedSides"));
    }
    QUARROW_RECORD_FORMS(WorkingPaperFigures)
};

}  // namespace quarrow::records
