// Finalising and verifying a sample run over a 1 000 000-unit population (line units of the risk
// benchmarks' ledger, all fourteen rule kinds active), against the preview of the same inputs on
// the same threads, for a random draw of 100 units and for monetary-unit sampling. Each entry
// point checks the population's integrity once; the previews inside skip the repeat. Finalising
// derives the selection twice (once to build the run, once to verify it), so it should cost at
// most 2.5 previews; verifying derives it once and should cost at most 1.3 previews.
//
// The machine may be shared: the preview is timed before and after the other two and the faster
// of the two is taken, so that the ratios err on the high side. Letting a preview go (a million
// unit assessments) takes about a second of its own on one thread: finalise and verify let their
// inner previews' assessments go before they return, in stretches on the threads they are given.
// The ratios are to the preview with its release (finalise_ratio, verify_ratio) and, beside them,
// to the call alone (…_to_call).
//
// On an 8-thread machine, nothing else running, page cache dropped first (random draw, then
// monetary-unit sampling): finalise 1.93 and 1.84 on one thread (2.11, 1.99 to the call), 1.51 and
// 1.69 on every core (2.03, 2.12); verify 1.09 and 0.98 on one thread (1.20, 1.06), 0.85 and 0.79
// on every core (1.14, 0.98). On a machine whose memory is still busy reclaiming earlier work, verify
// on one thread has reached 1.75: it derives, compares and lets go as much as a preview allocates.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>

#include "import/population.h"
#include "ledger_shape.h"
#include "preview_plans.h"
#include "records/sampling_plan_records.h"
#include "risk_ledger.h"
#include "selection/finalisation.h"
#include "selection/mus.h"
#include "selection/selection_preview.h"

namespace {

using namespace quarrow;
using bench::Clock;
using bench::seconds_since;

struct PreviewTime {
    double call = 0;     // until the preview is returned
    double release = 0;  // letting it go: a million unit assessments, freed one by one
    double total() const { return call + release; }
};

PreviewTime time_preview(const records::PopulationResult& p, const records::RiskConfig& config,
                         const records::SamplingPlan& plan, unsigned threads, benchmark::State& state) {
    PreviewTime time;
    const auto start = Clock::now();
    {
        auto preview = selection::preview_selection(p, config, plan, threads);
        time.call = seconds_since(start);
        if (!preview) state.SkipWithError(preview.error().message().c_str());
    }
    time.release = seconds_since(start) - time.call;
    return time;
}

void BM_SampleRun(benchmark::State& state) {
    const int method = static_cast<int>(state.range(0));
    const auto threads = static_cast<unsigned>(state.range(1));
    const records::PopulationResult& p = bench::preview_population();
    const records::RiskConfig config = bench::all_rule_kinds();
    const records::SamplingPlan plan =
        bench::preview_plan(method == 0 ? bench::PlanMethod::random : bench::PlanMethod::monetary_unit);
    const selection::FinalisationMetadata metadata{"run-1", "ann", "2025-03-02T10:00:00Z", std::nullopt};
    for (auto _ : state) {
        const PreviewTime before = time_preview(p, config, plan, threads, state);

        auto start = Clock::now();
        auto run = selection::finalise_sample_run(p, config, plan, metadata, std::nullopt, threads);
        const double finalise = seconds_since(start);
        if (!run) {
            state.SkipWithError(run.error().message().c_str());
            break;
        }

        start = Clock::now();
        auto verified = selection::verify_sample_run(*run, p, threads);
        const double verify = seconds_since(start);
        if (!verified) {
            state.SkipWithError(verified.error().message().c_str());
            break;
        }

        const PreviewTime after = time_preview(p, config, plan, threads, state);
        const PreviewTime& preview = before.total() <= after.total() ? before : after;
        state.counters["preview_s"] = preview.call;
        state.counters["preview_release_s"] = preview.release;
        state.counters["finalise_s"] = finalise;
        state.counters["verify_s"] = verify;
        // The preview is counted with its release, as finalise and verify on one thread count
        // theirs; the ratios to the call alone are given beside them.
        state.counters["finalise_ratio"] = finalise / preview.total();
        state.counters["verify_ratio"] = verify / preview.total();
        state.counters["finalise_ratio_to_call"] = finalise / preview.call;
        state.counters["verify_ratio_to_call"] = verify / preview.call;
        state.counters["selected"] = static_cast<double>(run->selected_units.size());
    }
}

// method: 0 random, 1 monetary-unit; threads: 1, or 0 for one per hardware thread.
BENCHMARK(BM_SampleRun)
    ->ArgNames({"method", "threads"})
    ->ArgsProduct({{0, 1}, {1, 0}})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

}  // namespace
