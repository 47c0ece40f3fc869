// The risk engine over a large population: the integrity check and the rule phase timed apart, at
// 250 000, 500 000 and 1 000 000 lines, with all fourteen rule kinds active.
//
// The ledger has the shape of the population benchmark's (a date, an account code and name out of
// fifteen, a two-word description, an invoice reference, a journal of about four lines, a debit or
// a credit with two decimals, mostly distinct), with a posting date, a counterparty out of some
// thousands (a few of them rare), a preparer, a source type and a custom "Approval" column added
// for the rules to read. About one row in a hundred carries a duplicate flag. Line units.
//
// Each case runs once; counters give the seconds of each phase and how many units each rule
// matched. The integrity check runs as the engine runs it (its fingerprint on every core), and its
// fingerprint is timed again on one core; the rule phase runs twice on the calling thread only
// (the first timed by the clock and by the program's processor time, the second once the first
// result is freed) and once on every core. Target for the rule phase on one core: at most 3 s at
// 1 000 000 lines, growing within 10 % of linear.
//
// On an 8-thread machine, nothing else running, page cache dropped first. 1 000 000 lines: first
// run 2.7–3.3 s, second 2.6–2.8 s, every core 0.85 s. The second run grows linearly (2.57, 2.58
// and 2.62 µs a line at the three sizes). The first does not: it pays for the kernel handing out
// about 1.3 million fresh pages, a cost that varies with what the machine's memory did before.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <random>
#include <string>
#include <vector>

#include "import/import_run.h"
#include "import/population.h"
#include "import/population_integrity.h"
#include "import/row_issues.h"
#include "ledger_shape.h"
#include "risk_ledger.h"
#include "selection/risk_evaluation.h"
#include "selection/risk_evaluation_detail.h"

namespace {

using namespace quarrow;
using bench::Clock;
using bench::seconds_since;

// The program's processor time: on one core the rule phase runs alone, so this is its own.
double processor_seconds() { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

void BM_RiskEngine(benchmark::State& state) {
    const auto lines = static_cast<std::size_t>(state.range(0));
    records::PopulationResult population;
    {
        const records::ImportResult import = bench::make_risk_import(lines);
        records::PopulationDefinition d;
        d.sampling_unit = records::SamplingUnitKind::line;
        population = *import::build_population(import, d);
    }
    const records::RiskConfig config = bench::all_rule_kinds();
    for (auto _ : state) {
        auto start = Clock::now();
        const auto integrity = import::validate_integrity(population);
        state.counters["integrity_s"] = seconds_since(start);
        if (!integrity) state.SkipWithError(integrity.error().message().c_str());

        // The integrity check's main cost, its fingerprint, on one core.
        start = Clock::now();
        benchmark::DoNotOptimize(import::compute_population_fingerprint(population, 1));
        state.counters["fingerprint_1core_s"] = seconds_since(start);

        // The rule phase on the calling thread alone; its processor time too, since the machine
        // may be shared and the clock then counts other programs' turns.
        start = Clock::now();
        const double cpu_start = processor_seconds();
        auto evaluation = selection::evaluate_risk_of_sound_population(population, config, 1);
        const double rules = seconds_since(start);
        state.counters["rules_s"] = rules;
        state.counters["rules_cpu_s"] = processor_seconds() - cpu_start;
        state.counters["rules_us_per_line"] = rules * 1e6 / static_cast<double>(lines);
        if (!evaluation) {
            state.SkipWithError(evaluation.error().message().c_str());
            break;
        }
        for (const auto& s : evaluation->rule_summaries) {
            state.counters["m" + s.rule.control.rule_id.substr(0, 2)] = static_cast<double>(s.match_count);
        }

        const std::size_t assessed = evaluation->unit_assessments.size();

        // Again on one thread, once the first result is freed: the first run pays for the kernel
        // handing the process fresh pages, a run in a process that has done such work before
        // finds them with the allocator.
        { [[maybe_unused]] const auto dropped = std::move(*evaluation); }
        start = Clock::now();
        auto again = selection::evaluate_risk_of_sound_population(population, config, 1);
        state.counters["rules_again_s"] = seconds_since(start);
        if (!again || again->unit_assessments.size() != assessed) state.SkipWithError("the second rule phase differs");
        { [[maybe_unused]] const auto dropped = std::move(*again); }

        // The rule phase on every core.
        start = Clock::now();
        const auto on_all_cores = selection::evaluate_risk_of_sound_population(population, config, 0);
        state.counters["rules_all_cores_s"] = seconds_since(start);
        if (!on_all_cores || on_all_cores->unit_assessments.size() != assessed) {
            state.SkipWithError("the rule phase on every core differs");
        }
    }
}

BENCHMARK(BM_RiskEngine)->Arg(250000)->Arg(500000)->Arg(1000000)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
