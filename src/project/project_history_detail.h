#pragma once
// What the tests and the benchmarks see of the project floor's work: how often the heavy evidence
// passes ran. A large import is serialised or hashed by each of them, so their number per operation
// is the cost that matters. The counts are the whole process's, passes made on workers included (a
// project check runs its passes side by side), so they are read around one operation at a time:
// reset, run it, read.

#include <cstdint>

namespace quarrow::project::detail {

struct EvidencePasses {
    std::uint64_t import_checks = 0;         // validate_import_result over an import
    std::uint64_t import_fingerprints = 0;   // full_import_fingerprint of an import
    std::uint64_t history_fingerprints = 0;  // project_history_fingerprint
    std::uint64_t project_fingerprints = 0;  // project_state_fingerprint (the whole project)
    std::uint64_t population_checks = 0;     // a population built and checked for integrity
    std::uint64_t selection_runs = 0;        // preview_selection, trial runs included

    bool operator==(const EvidencePasses&) const = default;
};

// One member of EvidencePasses each.
enum class EvidencePass : std::uint8_t {
    import_check,
    import_fingerprint,
    history_fingerprint,
    project_fingerprint,
    population_check,
    selection_run,
};

// The ledger file's own fingerprint over the whole ledger, counted apart from the passes above:
// one at the ledger's build, one at each check of it.
void count_ledger_fingerprint() noexcept;
std::uint64_t ledger_fingerprints() noexcept;

// Counts one pass, from any thread.
void count_pass(EvidencePass pass) noexcept;

// The counts since the last reset (the ledger fingerprints' too).
EvidencePasses evidence_passes() noexcept;
void reset_evidence_passes() noexcept;

}  // namespace quarrow::project::detail
