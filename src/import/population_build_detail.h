#pragma once
// The steps of population building that the tests and the benchmark reach one by one: metrics of
// a list of rows, the balance check, the control total, and grouping rows into units.

#include <expected>
#include <span>
#include <string_view>
#include <vector>

#include "import/population_build.h"
#include "platform/decimal.h"

namespace quarrow::import {

// Reads a stored amount or the user's expected net; a text that does not read is
// `invalid_decimal` carrying the text.
std::expected<platform::Decimal, PopulationError> parse_decimal_text(std::string_view text);

// The rows with this classification, in source order.
RowRefs rows_with_classification(std::span<const records::ImportedRow> rows, records::RowClassification classification);

// Counts and exact totals of a list of rows. The first amount text that does not read is
// `invalid_decimal`; a total beyond the decimal range is `amount_overflow`.
std::expected<records::PopulationMetrics, PopulationError> compute_population_metrics(
    std::span<const records::ImportedRow* const> rows);

std::expected<records::BalanceCheckStatus, PopulationError> balance_check_status(
    records::SourceScope scope, bool requested, const records::PopulationMetrics& eligible_rows);

std::expected<records::ControlTotalStatus, PopulationError> control_total_status(
    const records::ControlTotalInput& control_total, std::string_view actual_net);

// One unit per distinct key of the admitted rows (references into the import, in source order),
// in ascending byte order of the keys.
std::expected<std::vector<records::PopulationUnit>, PopulationError> group_rows_into_units(
    const records::ImportResult& import, records::SamplingUnitKind unit,
    std::span<const records::ImportedRow* const> admitted);

std::expected<records::PopulationUnit, PopulationError> build_population_unit(
    const records::ImportResult& import, records::SamplingUnitKind unit, std::string_view group_key,
    std::span<const records::ImportedRow* const> rows);

}  // namespace quarrow::import
