// The paired preview and finalisation workers over the project benchmarks' ledger (100 000 rows by
// default; QUARROW_PAIR_ROWS changes it): an accepted project, a debit and a credit definition that
// both have a population, every rule kind this ledger can feed, and a random draw of 100 per side.
// Reading the arguments is not timed (the reopen benchmark times it); the worker is, from the
// project handed over to the reply made.
//
// Counters: seconds; the evidence passes of project/project_history_detail.h; the resident size
// held before the call (the project and the arguments), the project's own size (the growth of one
// copy of it) and the peak growth over the held size during the call, sampled every millisecond, so
// that peak_growth_MB / project_MB tells how many more projects were alive at once. The peak is the
// process's: run one case per process (--benchmark_filter=Preview, then Finalise/, then Steps).
//
// 100 000 rows on a busy 8-thread machine (load 7 to 10): the preview 7.6 s, a project of 165 MB
// held and 337 MB more at the peak (the debit side's copy and the sides' populations); passes 3
// import checks and fingerprints (the received check, then each side's population build), 7 history
// and project fingerprints, 2 population checks, 4 selection runs. The finalisation 34.7 s, 1.9 GB
// more at the peak (its project gains two snapshots, each holding the import); passes 6 import
// checks and fingerprints, 11 history and project fingerprints, 6 population checks, 15 selection
// runs. Its steps: received check 0.2 s, side tests 0.5 s, builds 1.6 s, risk and plan 2.5 s,
// previews 2.5 s, finalisations 15.5 s, the reopening 0.5 s (checking the debit snapshot again
// would add 2.1 s), the reply's check 4.5 s.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <thread>
#include <utility>

#include "commands/paired_selection_commands.h"
#include "finalised_project.h"
#include "import/population_build.h"
#include "ledger_shape.h"
#include "process_memory.h"
#include "project/project_command_result.h"
#include "project/project_history_detail.h"
#include "project/project_validation.h"
#include "project/snapshot_verification.h"

namespace {

using namespace quarrow;
using bench::at;
using bench::PeakSampler;
using bench::resident_mb;
using Stopwatch = bench::Clock;

std::size_t row_count() { return bench::rows_from_environment("QUARROW_PAIR_ROWS", 100000); }

const platform::Timestamp kNow = at("2025-03-03T09:00:00Z");

struct PairCall {
    records::AuditProject project;
    commands::PairedSelectionInput input;
};

// The accepted project and the two sides, as the page sends them.
PairCall make_call() {
    records::RiskConfig config = bench::all_rule_kinds();
    records::AuditProject p =
        bench::accepted_project(row_count(), bench::whole_ledger_facts(), config.methodology.audit_objective);
    records::PopulationDefinition debit;
    debit.sampling_unit = records::SamplingUnitKind::line;
    debit.sign_scope = records::SignScope::debits;
    records::PopulationDefinition credit = debit;
    credit.sign_scope = records::SignScope::credits;
    // The rules this ledger can feed, found on a built copy.
    records::AuditProject trial = p;
    bench::must(project::build_project_population(trial, debit, "auditor", at("2025-03-02T10:00:00Z")), "build");
    config = bench::configure_random_draw(trial, std::move(config), at("2025-03-02T11:00:00Z"));
    return {std::move(p), {std::move(debit), std::move(credit), std::move(config), bench::random_draw_plan()}};
}

// The growth of the resident size when one more copy of the project is made: the second of two
// copies, since the first may take memory the allocator kept from the making of the project.
double project_mb(const records::AuditProject& p) {
    const records::AuditProject first = p;
    const double before = resident_mb();
    const records::AuditProject second = p;
    benchmark::DoNotOptimize(first);
    benchmark::DoNotOptimize(second);
    return resident_mb() - before;
}

template <class Work>
void run_paired(benchmark::State& state, Work work) {
    PairCall call = make_call();
    const double one_project = project_mb(call.project);
    for (auto _ : state) {
        const double held = resident_mb();
        project::detail::reset_evidence_passes();
        PeakSampler sampler;
        const Stopwatch::time_point start = Stopwatch::now();
        const bool ok = work(std::move(call));
        const double seconds = bench::seconds_since(start);
        const double peak = sampler.finish();
        const project::detail::EvidencePasses passes = project::detail::evidence_passes();
        if (!ok) std::abort();
        state.counters["seconds"] = seconds;
        state.counters["held_MB"] = held;
        state.counters["project_MB"] = one_project;
        state.counters["peak_growth_MB"] = peak - held;
        state.counters["import_checks"] = static_cast<double>(passes.import_checks);
        state.counters["import_fingerprints"] = static_cast<double>(passes.import_fingerprints);
        state.counters["history_fingerprints"] = static_cast<double>(passes.history_fingerprints);
        state.counters["project_fingerprints"] = static_cast<double>(passes.project_fingerprints);
        state.counters["population_checks"] = static_cast<double>(passes.population_checks);
        state.counters["selection_runs"] = static_cast<double>(passes.selection_runs);
    }
    state.counters["rows"] = static_cast<double>(row_count());
}

void BM_PairedPreview(benchmark::State& state) {
    run_paired(state, [](PairCall call) {
        auto reply =
            commands::preview_audit_selection_pair(std::move(call.project), std::move(call.input), "auditor", kNow);
        if (!reply) std::fprintf(stderr, "preview failed: %s\n", reply.error().message.c_str());
        return reply.has_value() && reply->debit && reply->credit;
    });
}
BENCHMARK(BM_PairedPreview)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_PairedFinalise(benchmark::State& state) {
    run_paired(state, [](PairCall call) {
        auto reply = commands::finalise_audit_selection_pair(std::move(call.project), std::move(call.input), "Q4",
                                                             "lead", std::nullopt, kNow);
        if (!reply) std::fprintf(stderr, "finalise failed: %s\n", reply.error().message.c_str());
        return reply.has_value() && reply->workspace.project.finalised_snapshots.size() == 2 &&
               reply->workspace.validation_issues.empty();
    });
}
BENCHMARK(BM_PairedFinalise)->Iterations(1)->Unit(benchmark::kMillisecond);

// The finalisation's steps one by one, in the worker's order, in seconds: where its time goes; and,
// not part of it, the check of the debit snapshot that the reopening between the sides leaves out.
void BM_PairedFinaliseSteps(benchmark::State& state) {
    PairCall call = make_call();
    const records::PopulationDefinition* sides[] = {&call.input.debit_definition, &call.input.credit_definition};
    for (auto _ : state) {
        records::AuditProject p = std::move(call.project);
        Stopwatch::time_point start = Stopwatch::now();
        if (!project::validate_audit_project(p).empty()) std::abort();
        state.counters["s_received_check"] = bench::seconds_since(start);
        double trial = 0, build = 0, configure = 0, preview = 0, finalise = 0, reopen = 0;
        for (int i = 0; i < 2; ++i) {
            start = Stopwatch::now();
            if (!import::build_population(p.accepted_import->import_result, *sides[i])) std::abort();
            trial += bench::seconds_since(start);
            if (i > 0) {
                // What the reopening would spend checking again the snapshot just made.
                start = Stopwatch::now();
                if (!project::validate_finalised_snapshots(p.finalised_snapshots.back())) std::abort();
                state.counters["s_avoided_snapshot_check"] = bench::seconds_since(start);
                start = Stopwatch::now();
                bench::must(project::reopen_just_finalised_project(p, "lead", "next side", kNow), "reopen");
                reopen += bench::seconds_since(start);
            }
            start = Stopwatch::now();
            bench::must(project::build_project_population(p, *sides[i], "lead", kNow), "build");
            build += bench::seconds_since(start);
            start = Stopwatch::now();
            bench::must(
                project::set_project_risk_and_plan(p, call.input.risk_config, call.input.sampling_plan, "lead", kNow),
                "configure");
            configure += bench::seconds_since(start);
            start = Stopwatch::now();
            bench::must(project::preview_project_selection(p, "lead", kNow), "preview");
            preview += bench::seconds_since(start);
            start = Stopwatch::now();
            const std::string run_id = i == 0 ? "Q4 - Debits" : "Q4 - Credits";
            bench::must(project::finalise_project_selection(
                            p, {run_id, "lead", project::finalisation_time_text(kNow), "Q4"}, std::nullopt),
                        "finalise");
            finalise += bench::seconds_since(start);
        }
        state.counters["s_side_tests"] = trial;
        state.counters["s_builds"] = build;
        state.counters["s_risk_and_plan"] = configure;
        state.counters["s_previews"] = preview;
        state.counters["s_finalisations"] = finalise;
        state.counters["s_reopen"] = reopen;
        start = Stopwatch::now();
        const records::ProjectCommandResult reply = project::validated_project_response(std::move(p));
        state.counters["s_reply_check"] = bench::seconds_since(start);
        if (!reply.validation_issues.empty()) std::abort();
    }
}
BENCHMARK(BM_PairedFinaliseSteps)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
