#pragma once
// The population fingerprint, and the check of a stored population.

#include <cstdint>
#include <expected>
#include <string>

#include "records/population_records.h"

namespace quarrow::import {

struct PopulationIntegrityError {
    enum class Kind : std::uint8_t {
        unsupported_population_version,  // detail: the version found
        unsupported_import_version,      // detail: the version found
        fingerprint_invalid,
        unit_without_lines,    // detail: the unit id
        row_admitted,          // detail: "<row number> with classification <Blocked, …>"
        duplicate_source_row,  // detail: the normalizedRowId
        bridge_mismatch,       // detail: "<bridge's eligible rows> eligible rows but units contain <lines>"
    };
    Kind kind = Kind::fingerprint_invalid;
    std::string detail;

    std::string message() const;
    bool operator==(const PopulationIntegrityError&) const = default;
};

// SHA-256 (lowercase hex) of the compact object of the population's thirteen fields other than
// its fingerprint. Our writers write into a hash and cannot fail, so neither can this. The units'
// text is written on `threads` threads (0: one per worker of the pool); the digest is the same.
std::string compute_population_fingerprint(const records::PopulationResult& population, unsigned threads = 0);

// The check of a stored population: versions, fingerprint, units with lines, only ready or
// review rows admitted, no source row twice, and a bridge that counts the units' lines. It lives
// here rather than on the record because it needs the fingerprint. `threads` as for the
// fingerprint; the verdict does not depend on it.
std::expected<void, PopulationIntegrityError> validate_integrity(const records::PopulationResult& population,
                                                                 unsigned threads = 0);

}  // namespace quarrow::import
