// The selection preview over a 1 000 000-unit population (line units of the risk benchmarks'
// ledger) with all fourteen rule kinds active, for each method: a random draw of 100 units, three
// amount bands of 50 units each with the rest as one more stratum, and monetary-unit sampling with
// a materiality that plans a few hundred hits. Each case runs once, on one thread and on one per
// hardware thread, and counters give the seconds of each phase:
//   integrity  the unit index (ids sorted, exposures read; index_s), the population's integrity
//              check and the repeated-id check, and the plan's checks (plan_s);
//   risk       the risk evaluation;
//   draw       carve-outs, manual additions, residual, the representative draw and its reasons;
//   evidence   selected units, coverage, exclusions, issues and both fingerprints.
// The integrity check hashes the population on every core whatever the case's threads, so its
// fingerprint is also timed apart on one core and on all (fingerprint_1core_s, fingerprint_all_s):
// the integrity phase on one core is integrity_s - fingerprint_all_s + fingerprint_1core_s. Target: at most 5 s a phase
// on all cores and 6 s on one core.

#include <benchmark/benchmark.h>

#include <string>

#include "import/population.h"
#include "import/population_integrity.h"
#include "ledger_shape.h"
#include "preview_plans.h"
#include "records/sampling_plan_records.h"
#include "risk_ledger.h"
#include "selection/mus.h"
#include "selection/selection_preview.h"
#include "selection/selection_preview_detail.h"

namespace {

using namespace quarrow;
using bench::Clock;
using bench::seconds_since;

void BM_SelectionPreview(benchmark::State& state) {
    const int method = static_cast<int>(state.range(0));
    const auto threads = static_cast<unsigned>(state.range(1));
    const records::PopulationResult& p = bench::preview_population();
    const records::RiskConfig config = bench::all_rule_kinds();
    const records::SamplingPlan plan = bench::preview_plan(static_cast<bench::PlanMethod>(method));
    for (auto _ : state) {
        auto start = Clock::now();
        const selection::UnitIndex index(p, threads);
        state.counters["index_s"] = seconds_since(start);
        auto checked = selection::validate_population_sampling(import::validate_integrity(p), index);
        const auto plan_start = Clock::now();
        if (checked) checked = selection::validate_plan(plan, p, index);
        state.counters["plan_s"] = seconds_since(plan_start);
        state.counters["integrity_s"] = seconds_since(start);
        if (!checked) {
            state.SkipWithError(checked.error().message().c_str());
            break;
        }

        start = Clock::now();
        benchmark::DoNotOptimize(import::compute_population_fingerprint(p, 1));
        state.counters["fingerprint_1core_s"] = seconds_since(start);
        start = Clock::now();
        benchmark::DoNotOptimize(import::compute_population_fingerprint(p, 0));
        state.counters["fingerprint_all_s"] = seconds_since(start);

        start = Clock::now();
        auto evaluation = selection::evaluate_preview_risk(p, config, threads);
        state.counters["risk_s"] = seconds_since(start);
        if (!evaluation) {
            state.SkipWithError(evaluation.error().message().c_str());
            break;
        }

        start = Clock::now();
        selection::SelectionState working(index.size());
        auto drawn = selection::draw_selection(*evaluation, plan, index, working);
        state.counters["draw_s"] = seconds_since(start);
        if (!drawn) {
            state.SkipWithError(drawn.error().message().c_str());
            break;
        }

        start = Clock::now();
        auto preview =
            selection::assemble_preview(p, plan, std::move(*evaluation), std::move(*drawn), index, working, threads);
        state.counters["evidence_s"] = seconds_since(start);
        if (!preview) {
            state.SkipWithError(preview.error().message().c_str());
            break;
        }
        const auto& c = preview->coverage;
        state.counters["selected"] = static_cast<double>(c.unique_selected.unit_count);
        state.counters["carved"] = static_cast<double>(c.carved_out.unit_count);
        state.counters["representative"] = static_cast<double>(c.representative_selected.unit_count);
        state.counters["residual"] = static_cast<double>(c.residual_before_representative_selection.unit_count);
    }
}

// method: 0 random, 1 stratified, 2 monetary-unit; threads: 1, or 0 for one per hardware thread.
BENCHMARK(BM_SelectionPreview)
    ->ArgNames({"method", "threads"})
    ->ArgsProduct({{0, 1, 2}, {1, 0}})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

}  // namespace
