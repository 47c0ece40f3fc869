#pragma once
// Population building: an accepted import and the user's definition become the frozen sampling
// population, with the bridge that accounts for every source row, the balance check, the
// control-total comparison, units with stable identities and the population fingerprint.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "records/import_records.h"
#include "records/population_records.h"

namespace quarrow::import {

inline constexpr std::string_view POPULATION_FINGERPRINT_VERSION = "audit-population-v4";
// The first part of every unit identity.
inline constexpr std::string_view POPULATION_UNIT_ID_VERSION = "audit-population-unit-v1";

struct PopulationError {
    enum class Kind : std::uint8_t {
        sampling_unit_differs,
        unsupported_import_version,   // detail: the version found
        missing_unit_key,             // detail: the source row's number
        invalid_decimal,              // detail: the text that did not read
        fingerprint_failed,           // detail: the writer's error
        no_rows_for_account_codes,    // detail: the definition's codes joined by ", "
        no_movement_on_side,          // detail: "debits only" or "credits only"
        sign_split_needs_line_units,  // detail: the unit's name ("Journal", "Document", "Custom")
        amount_overflow,
    };
    Kind kind = Kind::sampling_unit_differs;
    std::string detail;

    std::string message() const;
    bool operator==(const PopulationError&) const = default;
};

using RowRefs = std::vector<const records::ImportedRow*>;

std::expected<records::PopulationResult, PopulationError> build_population(
    const records::ImportResult& import, const records::PopulationDefinition& definition);

// The eligible lines a definition's population does not hold, told apart: those of accounts
// outside the section, those that move the other side and those of no movement (0.00), which
// neither side holds. The bridge counts the last two together as the other side's; a run over
// every line sets none of either aside.
struct SetAsideLines {
    records::PopulationMetrics outside_accounts;
    records::PopulationMetrics other_side;
    records::PopulationMetrics no_movement;
    RowRefs no_movement_rows;  // into the import, in source order
};
std::expected<SetAsideLines, PopulationError> set_aside_lines(const records::ImportResult& import,
                                                              const records::PopulationDefinition& definition);

}  // namespace quarrow::import
