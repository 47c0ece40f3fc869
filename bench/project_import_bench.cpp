// A project's first two working steps over a large ledger: accepting an import of 500 000 rows
// that carries 1 000 row decisions, then building its line-unit population. The import is made by
// the import run from a sheet held in memory (a date, an account code out of fifteen, a
// description, a debit or a credit with two decimals), so that it passes the import's own check
// as a real one would; neither the sheet nor the run is timed. QUARROW_PROJECT_ROWS changes the
// number of rows.
//
// Each case runs once. Counters: the seconds of each step, and how often each step checked or
// fingerprinted the import and fingerprinted the project (the import rides inside the project
// fingerprint). Target: the archive check and the full import fingerprint once at acceptance and
// once again at building, one history and one project fingerprint after each step, however many
// decisions the import carries.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "import/import_run.h"
#include "import/population.h"
#include "project/import_acceptance.h"
#include "project/project_checks.h"
#include "project/project_history.h"
#include "project/project_history_detail.h"
#include "project/project_population.h"
#include "project_ledger.h"
#include "support/worksheet_builder.h"

namespace {

using namespace quarrow;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kDecisions = 1000;

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

std::size_t row_count() {
    const char* value = std::getenv("QUARROW_PROJECT_ROWS");
    return value != nullptr && *value != '\0' ? std::strtoull(value, nullptr, 10) : 500000;
}

void count(benchmark::State& state, const std::string& step, const project::detail::EvidencePasses& passes) {
    state.counters[step + "_import_checks"] = static_cast<double>(passes.import_checks);
    state.counters[step + "_import_fps"] = static_cast<double>(passes.import_fingerprints);
    state.counters[step + "_history_fps"] = static_cast<double>(passes.history_fingerprints);
    state.counters[step + "_project_fps"] = static_cast<double>(passes.project_fingerprints);
}

void BM_AcceptThenBuild(benchmark::State& state) {
    const records::ImportResult import = bench::make_project_import(row_count(), kDecisions);
    const platform::Timestamp created = platform::parse_rfc3339("2025-03-01T08:00:00Z").value();
    const platform::Timestamp accepted = platform::parse_rfc3339("2025-03-02T09:00:00Z").value();
    records::AuditProjectDetails details{"General ledger FY2024", "All accounts", "Transactions occurred",
                                         std::nullopt};
    records::ResolvedEngagementFacts facts;
    facts.engagement_id = "eng-1";
    facts.account_id = "acc-1";
    records::PopulationDefinition definition;
    definition.sampling_unit = records::SamplingUnitKind::line;
    for (auto _ : state) {
        state.PauseTiming();
        records::AuditProject project =
            project::create_audit_project("p-1", details, facts, "auditor", created).value();
        records::ImportResult copy = import;
        state.ResumeTiming();

        project::detail::reset_evidence_passes();
        Clock::time_point start = Clock::now();
        const auto done = project::accept_validated_import(project, std::move(copy), "auditor", accepted);
        const double accept_s = seconds_since(start);
        if (!done) {
            state.SkipWithError(done.error().message.c_str());
            return;
        }
        count(state, "accept", project::detail::evidence_passes());

        project::detail::reset_evidence_passes();
        start = Clock::now();
        const auto built = project::build_project_population(project, definition, "auditor", accepted);
        const double build_s = seconds_since(start);
        if (!built) {
            state.SkipWithError(built.error().message.c_str());
            return;
        }
        count(state, "build", project::detail::evidence_passes());

        state.counters["rows"] = static_cast<double>(project.accepted_import->import_result.rows.size());
        state.counters["decisions"] =
            static_cast<double>(project.accepted_import->import_result.decisions.user_exclusions.size());
        state.counters["history_events"] = static_cast<double>(project.history.size());
        state.counters["units"] = static_cast<double>(project.population->units.size());
        state.counters["accept_s"] = accept_s;
        state.counters["build_s"] = build_s;

        // The parts of building, each again on its own, to tell where its time goes.
        state.PauseTiming();
        start = Clock::now();
        benchmark::DoNotOptimize(project::validate_accepted_import_archive(*project.accepted_import));
        state.counters["part_archive_check_s"] = seconds_since(start);
        start = Clock::now();
        auto again = import::build_population(project.accepted_import->import_result, definition);
        state.counters["part_population_build_s"] = seconds_since(start);
        start = Clock::now();
        benchmark::DoNotOptimize(import::validate_integrity(*again));
        state.counters["part_integrity_s"] = seconds_since(start);
        start = Clock::now();
        benchmark::DoNotOptimize(project::project_state_fingerprint(project));
        state.counters["part_project_fp_s"] = seconds_since(start);
        again = {};
        project = {};  // freed outside the timing
        state.ResumeTiming();
    }
}

BENCHMARK(BM_AcceptThenBuild)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
