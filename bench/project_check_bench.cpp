// The project check over a project with a 500 000-row import that has been finalised, reopened and
// revised, so that it holds two finalised snapshots. The snapshots' inputs equal the project's, so
// the check checks and hashes the import once, rebuilds the population once and regenerates the
// preview once, and verifies both sample runs against that preview; it still writes the project
// fingerprint and two snapshot fingerprints over all of it, and each run's record fingerprint.
// Seconds per check (wall and CPU, every thread's) on one thread, and with the derivations side by
// side and the engine on every core; also the project's resident size and the check's peak above it. Target: at most
// 10 s. Making the project is not timed. The ledger is the project benchmarks' (made by the import
// run, so that acceptance takes it), with the risk benchmarks' fourteen rule kinds active, line
// units and a random draw of 100. QUARROW_PROJECT_ROWS changes the number of rows.
//
// On an 8-thread machine, nothing else running. 500 000 rows: 30.1–30.9 s (61 s CPU) on one thread
// and 10.9–12.3 s (60–65 s CPU) side by side; the project holds 10.4 GB and the check adds 1.5–2.2 GB. The
// project's fingerprint alone is one SHA-256 stream over some 7.7 GB of text, about 6.9 s by itself
// at this machine's 1.15 GB/s, and the check's processor time spread over eight cores is 8 s: the
// rest is the derivations contending for the cores. 100 000 rows: 5.4–6.8 s and 2.5–2.9 s.

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "finalised_project.h"
#include "ledger_shape.h"
#include "process_memory.h"
#include "project/project_finalisation.h"
#include "project/project_validation.h"

namespace {

using namespace quarrow;
using bench::at;
using bench::Clock;
using bench::must;
using bench::seconds_since;

std::size_t row_count() { return bench::rows_from_environment("QUARROW_PROJECT_ROWS"); }

// CPU seconds of the whole process, every thread's.
double cpu_seconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

const records::AuditProject& revised_project() {
    static const records::AuditProject project = [] {
        records::AuditProject p =
            bench::finalised_project(row_count(), bench::whole_ledger_facts(), bench::all_rule_kinds());
        must(project::reopen_project(p, "lead", "Second look", at("2025-03-02T14:00:00Z")), "reopen");
        must(project::preview_project_selection(p, "auditor", at("2025-03-02T15:00:00Z")), "preview again");
        must(project::finalise_project_selection(p, {"run-2", "auditor", "2025-03-02T16:00:00Z", std::nullopt},
                                                 std::nullopt),
             "revise");
        return p;
    }();
    return project;
}

// threads 1: everything on the calling thread; 0: the snapshots side by side, the engine on every core.
void BM_ProjectCheck(benchmark::State& state) {
    const records::AuditProject& p = revised_project();
    const unsigned threads = static_cast<unsigned>(state.range(0));
    double seconds = 0;
    double cpu = 0;
    std::size_t findings = 0;
    const double resident = bench::status_gb("VmRSS");
    bench::reset_peak_memory();
    for (auto _ : state) {
        const double cpu_start = cpu_seconds();
        const Clock::time_point start = Clock::now();
        findings = project::validate_audit_project(p, threads).size();
        seconds = seconds_since(start);
        cpu = cpu_seconds() - cpu_start;
    }
    state.counters["seconds_per_check"] = seconds;
    state.counters["cpu_seconds_per_check"] = cpu;
    state.counters["project_gb"] = resident;
    state.counters["check_peak_gb"] = bench::status_gb("VmHWM") - resident;
    state.counters["findings"] = static_cast<double>(findings);
    state.counters["rows"] = static_cast<double>(p.accepted_import->import_result.rows.size());
    state.counters["snapshots"] = static_cast<double>(p.finalised_snapshots.size());
}
BENCHMARK(BM_ProjectCheck)->ArgName("threads")->Arg(1)->Arg(0)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
