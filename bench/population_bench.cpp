// Population building over a large import: a line-unit population of 500 000 rows with its
// integrity check, a journal-unit population of the same rows, and the account summaries.
//
// The import is made in memory rather than read from a workbook, so that only population
// building is timed: 500 000 rows shaped like bench/make_ledger.py's ledger (a date, an account
// code and name out of fifteen, a description, an invoice reference, a journal of about four lines,
// a debit or a credit with two decimals), each with a 64-hex row identity. About one row in a
// hundred carries a review finding or a duplicate flag, and a few are blocked, excluded by the
// user or structural totals. The rows carry no mapped cells, which population building never
// reads. QUARROW_POPULATION_ROWS changes the number of rows.
//
// Each case runs once; counters give the seconds of each phase. Target for 500 000 rows: building
// the line-unit population and checking it under 2 s together.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "import/import_run.h"
#include "import/population.h"
#include "import/population_build_detail.h"
#include "import/row_issues.h"
#include "ledger_shape.h"
#include "records/record_forms_machinery.h"

namespace {

using namespace quarrow;
using bench::Clock;
using bench::seconds_since;
using records::RowClassification;

std::size_t row_count() {
    const char* value = std::getenv("QUARROW_POPULATION_ROWS");
    return value != nullptr && *value != '\0' ? std::strtoull(value, nullptr, 10) : 500000;
}

records::ImportResult make_import(std::size_t rows) {
    using K = records::MappedFieldKind;
    bench::LedgerShape shape;
    records::ImportResult import =
        bench::LedgerShape::empty_import("ledger500k.xlsx",
                                         {K::transaction_date, K::journal_number, K::document_number, K::description,
                                          K::account_code, K::account_name, K::debit_amount, K::credit_amount},
                                         rows);
    for (std::size_t i = 0; i < rows; ++i) {
        records::ImportedRow row = shape.row(import, i);
        const auto number = row.identity.original_row_number;
        auto& n = row.normalized;
        const std::size_t fate = shape.pick(1000);
        if (fate < 5) {
            row.issues.push_back(import::row_issue::duplicate_row());
            row.classification = RowClassification::review;
        } else if (fate < 10) {
            row.issues.push_back(import::row_issue::blank_description());
            n.description.reset();
            row.classification = RowClassification::review;
        } else if (fate < 13) {
            row.issues.push_back(import::row_issue::missing_date(records::DateField::transaction));
            n.dates.clear();
            row.classification = RowClassification::blocked;
        } else if (fate < 15) {
            records::RowDecision decision{number, "private expense", "ann", "2025-03-20T09:00:00Z"};
            row.issues.push_back(import::row_issue::user_excluded(decision.actor, decision.reason));
            row.user_exclusion_decision = decision;
            import.decisions.user_exclusions.push_back(decision);
            row.classification = RowClassification::user_excluded;
        } else if (fate < 16) {
            row.issues.push_back(import::row_issue::total_or_balance_row());
            n.account_code.reset();
            n.account_name.reset();
            n.journal_number.reset();
            row.classification = RowClassification::structural_excluded;
        }
        import.rows.push_back(std::move(row));
    }
    return import;
}

records::ImportResult& ledger() {
    static records::ImportResult import = make_import(row_count());
    return import;
}

records::PopulationDefinition definition_for(records::SamplingUnitKind unit) {
    records::PopulationDefinition d;
    d.sampling_unit = unit;
    d.request_full_gl_balance_check = true;
    d.control_total = records::ControlTotalCompare{"0", std::nullopt};
    return d;
}

// Builds the population of one unit kind, then checks it as a stored population would be.
void build_and_check(benchmark::State& state, records::SamplingUnitKind unit) {
    records::ImportResult& import = ledger();
    import.requirements.sampling_unit = unit;
    const records::PopulationDefinition definition = definition_for(unit);
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        auto population = import::build_population(import, definition);
        const double build_s = seconds_since(start);
        if (!population) {
            state.SkipWithError(population.error().message().c_str());
            return;
        }
        const Clock::time_point check_start = Clock::now();
        const auto checked = import::validate_integrity(*population);
        const double check_s = seconds_since(check_start);
        if (!checked) {
            state.SkipWithError(checked.error().message().c_str());
            return;
        }
        const Clock::time_point fingerprint_start = Clock::now();
        const std::string fingerprint = import::compute_population_fingerprint(*population);
        const double fingerprint_s = seconds_since(fingerprint_start);
        benchmark::DoNotOptimize(fingerprint.data());

        state.counters["rows"] = static_cast<double>(import.rows.size());
        state.counters["units"] = static_cast<double>(population->units.size());
        state.counters["lines"] = static_cast<double>(population->bridge.eligible_rows.row_count);
        state.counters["build_s"] = build_s;
        state.counters["check_s"] = check_s;
        state.counters["build_and_check_s"] = build_s + check_s;
        state.counters["fingerprint_s"] = fingerprint_s;

        state.PauseTiming();
        population.value() = {};  // freed outside the timing
        state.ResumeTiming();
    }
}

void BM_LineUnitsBuildAndCheck(benchmark::State& state) { build_and_check(state, records::SamplingUnitKind::line); }
void BM_JournalUnitsBuildAndCheck(benchmark::State& state) {
    build_and_check(state, records::SamplingUnitKind::journal);
}

// The line-unit build's own passes, each timed alone: the row sets, the metrics of every row (the
// build measures each row twice, in the source rows and in its own set), grouping and unit
// building, the fingerprint, and the check without its fingerprint.
void BM_LineUnitPhases(benchmark::State& state) {
    records::ImportResult& import = ledger();
    import.requirements.sampling_unit = records::SamplingUnitKind::line;
    for (auto _ : state) {
        Clock::time_point start = Clock::now();
        const import::RowRefs ready = import::rows_with_classification(import.rows, RowClassification::ready);
        state.counters["row_sets_s"] = seconds_since(start);

        import::RowRefs all_rows;
        all_rows.reserve(import.rows.size());
        for (const auto& row : import.rows) all_rows.push_back(&row);
        start = Clock::now();
        auto metrics = import::compute_population_metrics(all_rows);
        state.counters["metrics_all_rows_s"] = seconds_since(start);
        if (!metrics) {
            state.SkipWithError(metrics.error().message().c_str());
            return;
        }

        // The floor under unit building: every admitted row copied once into its line.
        start = Clock::now();
        std::vector<records::PopulationLine> lines;
        lines.reserve(ready.size());
        for (const records::ImportedRow* row : ready) {
            lines.push_back(records::PopulationLine{row->identity, row->normalized, row->issues,
                                                    row->user_exclusion_decision, row->structural_inclusion_override,
                                                    row->classification});
        }
        state.counters["copy_lines_s"] = seconds_since(start);
        state.PauseTiming();
        lines = {};
        state.ResumeTiming();

        start = Clock::now();
        auto units = import::group_rows_into_units(import, records::SamplingUnitKind::line, ready);
        state.counters["units_s"] = seconds_since(start);
        if (!units) {
            state.SkipWithError(units.error().message().c_str());
            return;
        }

        auto population = import::build_population(import, definition_for(records::SamplingUnitKind::line));
        if (!population) {
            state.SkipWithError(population.error().message().c_str());
            return;
        }
        start = Clock::now();
        const std::string fingerprint = import::compute_population_fingerprint(*population);
        state.counters["fingerprint_s"] = seconds_since(start);
        benchmark::DoNotOptimize(fingerprint.data());

        std::string compact;
        records::write_json_compact(population->units, compact);
        state.counters["units_compact_MiB"] = static_cast<double>(compact.size()) / (1024.0 * 1024.0);

        state.PauseTiming();
        units.value().clear();
        population.value() = {};
        state.ResumeTiming();
    }
}

void BM_SummariseAccounts(benchmark::State& state) {
    const records::ImportResult& import = ledger();
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        auto summaries = import::summarise_accounts(import.rows);
        state.counters["summarise_s"] = seconds_since(start);
        state.counters["accounts"] = static_cast<double>(summaries.size());
        benchmark::DoNotOptimize(summaries.data());
    }
}

void BM_MakeImport(benchmark::State& state) {
    // Not population building: how long the in-memory import takes to make, for scale.
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        ledger();
        state.counters["make_import_s"] = seconds_since(start);
    }
}

}  // namespace

BENCHMARK(BM_MakeImport)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_LineUnitsBuildAndCheck)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_JournalUnitsBuildAndCheck)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_LineUnitPhases)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_SummariseAccounts)->Iterations(1)->Unit(benchmark::kSecond);
