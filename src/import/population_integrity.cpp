#include "import/population_integrity.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "import/import_run.h"
#include "import/population_build.h"
#include "platform/work_in_stretches.h"
#include "records/fingerprint.h"

namespace quarrow::import {

using records::RowClassification;

namespace {

using K = PopulationIntegrityError::Kind;

PopulationIntegrityError error_of(K kind, std::string detail = {}) {
    return PopulationIntegrityError{kind, std::move(detail)};
}

std::string_view classification_variant_name(RowClassification c) {
    switch (c) {
        case RowClassification::ready:
            return "Ready";
        case RowClassification::review:
            return "Review";
        case RowClassification::blocked:
            return "Blocked";
        case RowClassification::structural_excluded:
            return "StructuralExcluded";
        case RowClassification::user_excluded:
            return "UserExcluded";
    }
    return "Ready";
}

}  // namespace

std::string PopulationIntegrityError::message() const {
    switch (kind) {
        case K::unsupported_population_version:
            return "Unsupported population_version '" + detail + "'; expected '" +
                   std::string(POPULATION_FINGERPRINT_VERSION) + "'.";
        case K::unsupported_import_version:
            return "Unsupported import_version '" + detail + "'; expected '" + std::string(IMPORT_PREFLIGHT_VERSION) +
                   "'.";
        case K::fingerprint_invalid:
            return "Population fingerprint is invalid.";
        case K::unit_without_lines:
            return "Sampling unit '" + detail + "' has no underlying lines.";
        case K::row_admitted:
            return "Source row " + detail + " was admitted.";
        case K::duplicate_source_row:
            return "Underlying source row '" + detail + "' appears in more than one sampling unit.";
        case K::bridge_mismatch:
            return "Population bridge reports " + detail + ".";
    }
    return {};
}

std::string compute_population_fingerprint(const records::PopulationResult& p, unsigned threads) {
    // The units, nearly all of the text, are written in stretches by the workers and hashed in
    // order: the same bytes as one writer would give.
    return records::fingerprint_of(records::PopulationFingerprintInput::of(p), threads);
}

namespace {

std::optional<PopulationIntegrityError> unsupported_version(const records::PopulationResult& population) {
    if (population.population_version != POPULATION_FINGERPRINT_VERSION)
        return error_of(K::unsupported_population_version, population.population_version);
    if (population.import_version != IMPORT_PREFLIGHT_VERSION)
        return error_of(K::unsupported_import_version, population.import_version);
    return std::nullopt;
}

// The identities of every line in stored order, and the position of the first line whose identity
// an earlier line already had (their count when none repeats). Sorting them once finds the
// repeats: the one met first in stored order is the lowest position that follows an equal identity.
struct LineIdentities {
    std::vector<std::pair<std::string_view, std::size_t>> sorted;
    std::size_t first_repeat = 0;
};

LineIdentities line_identities(const records::PopulationResult& population) {
    LineIdentities out;
    auto& ids = out.sorted;
    std::size_t lines = 0;
    for (const auto& unit : population.units) lines += unit.underlying_lines.size();
    ids.reserve(lines);
    for (const auto& unit : population.units)
        for (const auto& line : unit.underlying_lines) ids.emplace_back(line.identity.normalized_row_id, ids.size());
    std::sort(ids.begin(), ids.end());
    out.first_repeat = ids.size();
    for (std::size_t i = 1; i < ids.size(); ++i)
        if (ids[i].first == ids[i - 1].first) out.first_repeat = std::min(out.first_repeat, ids[i].second);
    return out;
}

// The structural promises, in stored order: every unit has lines, every line was ready or under
// review, no source row comes twice, and the bridge counts the lines.
std::optional<PopulationIntegrityError> broken_structure(const records::PopulationResult& population) {
    const LineIdentities ids = line_identities(population);
    std::size_t position = 0;
    for (const auto& unit : population.units) {
        if (unit.underlying_lines.empty()) return error_of(K::unit_without_lines, unit.unit_id);
        for (const auto& line : unit.underlying_lines) {
            if (line.classification != RowClassification::ready && line.classification != RowClassification::review)
                return error_of(K::row_admitted, std::to_string(line.identity.original_row_number) +
                                                     " with classification " +
                                                     std::string(classification_variant_name(line.classification)));
            if (position++ == ids.first_repeat)
                return error_of(K::duplicate_source_row, line.identity.normalized_row_id);
        }
    }
    // No identity repeats, so every line is a distinct row.
    if (ids.sorted.size() != population.bridge.eligible_rows.row_count)
        return error_of(K::bridge_mismatch, std::to_string(population.bridge.eligible_rows.row_count) +
                                                " eligible rows but units contain " +
                                                std::to_string(ids.sorted.size()));
    return std::nullopt;
}

}  // namespace

std::expected<void, PopulationIntegrityError> validate_integrity(const records::PopulationResult& population,
                                                                 unsigned threads) {
    if (auto unsupported = unsupported_version(population)) return std::unexpected(std::move(*unsupported));
    if (threads == 0) threads = platform::WorkerPool::shared().size();
    // With threads to spare, the structural promises are checked on one of them beside the
    // fingerprint, which takes far longer and has the rest; the fingerprint's verdict still comes
    // first.
    std::optional<PopulationIntegrityError> broken;
    bool fingerprint_holds = false;
    if (threads == 1 || population.units.size() < 2 * platform::kItemsPerStretch) {
        fingerprint_holds = compute_population_fingerprint(population, 1) == population.population_fingerprint;
        if (fingerprint_holds) broken = broken_structure(population);
    } else {
        platform::run_side_by_side({[&] {
                                        fingerprint_holds = compute_population_fingerprint(population, threads - 1) ==
                                                            population.population_fingerprint;
                                    },
                                    [&] { broken = broken_structure(population); }},
                                   threads);
    }
    if (!fingerprint_holds) return std::unexpected(error_of(K::fingerprint_invalid));
    if (broken) return std::unexpected(std::move(*broken));
    return {};
}

}  // namespace quarrow::import
