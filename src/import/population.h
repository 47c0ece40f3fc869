#pragma once
// Population building: an accepted import and the user's definition become the frozen sampling
// population, with the bridge that accounts for every source row, the balance check, the
// control-total comparison, units with stable identities and the population fingerprint; and the
// check of a stored population, and the account summaries shown before scoping to accounts.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/decimal.h"
#include "records/import_records.h"
#include "records/population_records.h"

namespace quarrow::import {

inline constexpr std::string_view POPULATION_FINGERPRINT_VERSION = "audit-population-v4";
// The first part of every unit identity.
inline constexpr std::string_view POPULATION_UNIT_ID_VERSION = "audit-population-unit-v1";

struct PopulationError {
    enum class Kind : std::uint8_t {
        SamplingUnitDiffers,
        UnsupportedImportVersion,  // text: the version found
        MissingUnitKey,            // row_number
        InvalidDecimal,            // text: the text that did not read
        FingerprintFailed,         // text: the writer's error
        NoRowsForAccountCodes,     // text: the definition's codes joined by ", "
        NoMovementOnSide,          // text: "debits only" or "credits only"
        SignSplitNeedsLineUnits,   // unit
        AmountOverflow,
    };
    Kind kind = Kind::SamplingUnitDiffers;
    std::string text;
    std::uint32_t row_number = 0;
    records::SamplingUnitKind unit = records::SamplingUnitKind::line;

    std::string message() const;
    bool operator==(const PopulationError&) const = default;
};

struct PopulationIntegrityError {
    enum class Kind : std::uint8_t {
        UnsupportedVersion,  // version_kind, found, expected
        FingerprintInvalid,
        UnitWithoutLines,    // found: the unit id
        RowAdmitted,         // row_number, classification
        DuplicateSourceRow,  // found: the normalizedRowId
        BridgeMismatch,      // bridge_eligible_rows, unit_lines
    };
    Kind kind = Kind::FingerprintInvalid;
    std::string version_kind;  // "population_version" or "import_version"
    std::string found;
    std::string expected;
    std::uint32_t row_number = 0;
    records::RowClassification classification = records::RowClassification::ready;
    std::uint64_t bridge_eligible_rows = 0;
    std::uint64_t unit_lines = 0;

    std::string message() const;
    bool operator==(const PopulationIntegrityError&) const = default;
};

using RowRefs = std::vector<const records::ImportedRow*>;

// ---------------------------------------------------------------------------------------------
// Metrics, bridge, balance check and control total

// Reads a stored amount or the user's expected net; a text that does not read is `InvalidDecimal`
// carrying the text.
std::expected<platform::Decimal, PopulationError> parse_decimal_text(std::string_view text);

// The rows with this classification, in source order.
RowRefs rows_with_classification(std::span<const records::ImportedRow> rows, records::RowClassification classification);

// Counts and exact totals of a list of rows. The first amount text that does not read is
// `InvalidDecimal`; a total beyond the decimal range is `AmountOverflow`.
std::expected<records::PopulationMetrics, PopulationError> compute_population_metrics(
    std::span<const records::ImportedRow* const> rows);

std::expected<records::BalanceCheckStatus, PopulationError> balance_check_status(
    records::SourceScope scope, bool requested, const records::PopulationMetrics& eligible_rows);

std::expected<records::ControlTotalStatus, PopulationError> control_total_status(
    const records::ControlTotalInput& control_total, std::string_view actual_net);

// ---------------------------------------------------------------------------------------------
// Building

std::expected<records::PopulationResult, PopulationError> build_population(
    const records::ImportResult& import, const records::PopulationDefinition& definition);

// One unit per distinct key of the admitted rows (references into the import, in source order),
// in ascending byte order of the keys.
std::expected<std::vector<records::PopulationUnit>, PopulationError> group_rows_into_units(
    const records::ImportResult& import, records::SamplingUnitKind unit,
    std::span<const records::ImportedRow* const> admitted);

std::expected<records::PopulationUnit, PopulationError> build_population_unit(
    const records::ImportResult& import, records::SamplingUnitKind unit, std::string_view group_key,
    std::span<const records::ImportedRow* const> rows);

// ---------------------------------------------------------------------------------------------
// Fingerprint and integrity

// SHA-256 (lowercase hex) of the compact object of the population's thirteen fields other than
// its fingerprint. Our writers write into a hash and cannot fail, so neither can this. The units'
// text is written on `threads` threads (0: one per hardware thread); the digest is the same.
std::string compute_population_fingerprint(const records::PopulationResult& population, unsigned threads = 0);

// The check of a stored population: versions, fingerprint, units with lines, only ready or
// review rows admitted, no source row twice, and a bridge that counts the units' lines. It lives
// here rather than on the record because it needs the fingerprint.
std::expected<void, PopulationIntegrityError> validate_integrity(const records::PopulationResult& population);

// ---------------------------------------------------------------------------------------------
// Account summaries

// One summary per distinct trimmed account code of the rows that are still ledger lines (ready,
// review, blocked), in the order the codes first occur. It cannot fail: an amount text that does
// not read counts as zero, and totals are exact at any size.
std::vector<records::AccountSummary> summarise_accounts(std::span<const records::ImportedRow> rows);

}  // namespace quarrow::import
