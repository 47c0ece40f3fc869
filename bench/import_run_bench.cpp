// The import run over a large ledger, end to end: load the sheet, check the request, group,
// normalise, flag duplicates, classify, count, and take the full import fingerprint. The workbook
// is named by QUARROW_LEDGER (default build/bench-data/ledger500k.xlsx, as written by
// /usr/bin/python3 bench/make_ledger.py build/bench-data/ledger500k.xlsx) and its sheet by
// QUARROW_LEDGER_SHEET (default "General Ledger"). Run from the source directory.
//
// Each case runs once. The peak resident size is the process's peak so far, so run one case per
// process for its own peak (--benchmark_filter=OneWorker, then AllWorkers). Counters: seconds of each
// phase, the heap bytes the result holds, and the peak resident size against it.
// Targets for 500 000 rows: under 3 s end to end, peak memory at most 3 times the result.

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdlib>
#include <span>
#include <string>

#include "environment_text.h"
#include "import/import_fingerprints.h"
#include "import/import_run.h"
#include "import/import_validation.h"
#include "import/workbook.h"

namespace {

using namespace quarrow;
using Clock = std::chrono::steady_clock;

using bench::env_or;

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

double peak_mib() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// Bytes in use on the heap: small blocks in every arena and the blocks mapped on their own.
double heap_mib() {
    const struct mallinfo2 info = mallinfo2();
    return static_cast<double>(info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
}

// The ledger's layout: headings in row 5; date, account code and name, description, reference,
// debit, credit, running balance.
import::ImportInput ledger_request(import::LoadedWorksheet sheet) {
    import::ImportInput in;
    in.worksheet = std::move(sheet);
    in.header_row = 5;
    in.mapping.amount = records::DebitCreditAmounts{5, 6, records::SignConvention::debit_positive};
    in.mapping.transaction_date = 0;
    in.mapping.account_code = 1;
    in.mapping.account_name = 2;
    in.mapping.description = 3;
    in.mapping.document_number = 4;
    in.mapping.running_balance = 7;
    in.conventions.dates.convention = records::DateConvention::day_month_year;
    in.requirements.require_description_or_reference = true;
    return in;
}

void run_end_to_end(benchmark::State& state, unsigned threads) {
    const std::string path = env_or("QUARROW_LEDGER", "build/bench-data/ledger500k.xlsx");
    const std::string sheet_name = env_or("QUARROW_LEDGER_SHEET", "General Ledger");
    for (auto _ : state) {
        const double heap_before = heap_mib();
        const Clock::time_point start = Clock::now();
        auto sheet = import::load_worksheet(path, sheet_name);
        if (!sheet) {
            state.SkipWithError(sheet.error().message().c_str());
            return;
        }
        const double load_s = seconds_since(start);
        const double sheet_mib = static_cast<double>(sheet->memory_bytes()) / (1024.0 * 1024.0);

        const Clock::time_point run_start = Clock::now();
        auto result = import::run_import(ledger_request(std::move(*sheet)), import::ImportRunOptions{threads});
        if (!result) {
            state.SkipWithError(result.error().message().c_str());
            return;
        }
        const double run_s = seconds_since(run_start);

        const Clock::time_point fingerprint_start = Clock::now();
        const std::string fingerprint = import::full_import_fingerprint(*result, threads);
        const double fingerprint_s = seconds_since(fingerprint_start);
        const double total_s = seconds_since(start);
        benchmark::DoNotOptimize(fingerprint.data());

        const double result_mib = heap_mib() - heap_before;
        const double peak = peak_mib();

        state.PauseTiming();
        const Clock::time_point check_start = Clock::now();
        const bool sound = static_cast<bool>(import::validate_import_result(*result));
        const double check_s = seconds_since(check_start);
        state.ResumeTiming();
        if (!sound) {
            state.SkipWithError("the fresh import fails its own check");
            return;
        }

        state.counters["rows"] = static_cast<double>(result->rows.size());
        state.counters["ready"] = static_cast<double>(result->summary.ready);
        state.counters["load_s"] = load_s;
        state.counters["run_s"] = run_s;
        state.counters["fingerprint_s"] = fingerprint_s;
        state.counters["total_s"] = total_s;
        state.counters["check_s"] = check_s;
        state.counters["sheet_MiB"] = sheet_mib;
        state.counters["result_MiB"] = result_mib;
        state.counters["peak_MiB"] = peak;
        state.counters["peak_per_result"] = peak / result_mib;
    }
}

// The run's own passes, each timed alone on the result of one run (all workers): grouping,
// duplicates, month counts, the full fingerprint on one worker and on all, and the stored-import
// check. Normalisation is the row reader's and has its own benchmark.
void BM_RunPhases(benchmark::State& state) {
    const std::string path = env_or("QUARROW_LEDGER", "build/bench-data/ledger500k.xlsx");
    const std::string sheet_name = env_or("QUARROW_LEDGER_SHEET", "General Ledger");
    auto sheet = import::load_worksheet(path, sheet_name);
    if (!sheet) {
        state.SkipWithError(sheet.error().message().c_str());
        return;
    }
    for (auto _ : state) {
        Clock::time_point start = Clock::now();
        const auto groups = import::group_source_rows(std::span<const import::WorksheetRow>(sheet->rows).subspan(5),
                                                      records::OneRowPerTransaction{});
        state.counters["group_s"] = seconds_since(start);
        benchmark::DoNotOptimize(groups.data());

        auto result = import::run_import(ledger_request(*sheet), import::ImportRunOptions{0});
        if (!result) {
            state.SkipWithError(result.error().message().c_str());
            return;
        }
        for (auto& row : result->rows) row.issues.clear();
        start = Clock::now();
        import::flag_duplicate_rows(result->rows, 1);
        state.counters["duplicates_1_s"] = seconds_since(start);
        for (auto& row : result->rows) row.issues.clear();
        start = Clock::now();
        import::flag_duplicate_rows(result->rows, 0);
        state.counters["duplicates_all_s"] = seconds_since(start);

        start = Clock::now();
        const auto months = import::date_distribution_by_month(result->rows, std::nullopt);
        state.counters["months_s"] = seconds_since(start);
        benchmark::DoNotOptimize(months.size());

        start = Clock::now();
        std::string fingerprint = import::full_import_fingerprint(*result, 1);
        state.counters["fingerprint_1_s"] = seconds_since(start);
        start = Clock::now();
        fingerprint = import::full_import_fingerprint(*result, 0);
        state.counters["fingerprint_all_s"] = seconds_since(start);
        benchmark::DoNotOptimize(fingerprint.data());

        std::string compact;
        result->write_json_compact(compact);
        state.counters["compact_MiB"] = static_cast<double>(compact.size()) / (1024.0 * 1024.0);
    }
}

void BM_RunImportEndToEnd_OneWorker(benchmark::State& state) { run_end_to_end(state, 1); }
void BM_RunImportEndToEnd_AllWorkers(benchmark::State& state) { run_end_to_end(state, 0); }

}  // namespace

BENCHMARK(BM_RunImportEndToEnd_OneWorker)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_RunImportEndToEnd_AllWorkers)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_RunPhases)->Iterations(1)->Unit(benchmark::kSecond);
