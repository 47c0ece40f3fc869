// The first look at a large ledger against reading it in full. The workbook is named by the
// environment variable QUARROW_LEDGER (default build/bench-data/ledger500k.xlsx, as written by
// bench/make_ledger.py: /usr/bin/python3 bench/make_ledger.py build/bench-data/ledger500k.xlsx) and
// its sheet by QUARROW_LEDGER_SHEET (default "General Ledger"). Run from the source directory.
// Expected: a scan costs no more than one load; a layout proposal over the loaded sheet costs well
// under half a load, so that proposing from a file stays within one and a half loads.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "environment_text.h"
#include "import/layout_proposal.h"
#include "import/workbook.h"
#include "import/workbook_scan.h"

namespace {

using namespace quarrow;

using bench::env_or;
const std::string& ledger() {
    static const std::string path = env_or("QUARROW_LEDGER", "build/bench-data/ledger500k.xlsx");
    return path;
}
const std::string& sheet_name() {
    static const std::string name = env_or("QUARROW_LEDGER_SHEET", "General Ledger");
    return name;
}

void BM_LoadWorksheet(benchmark::State& state) {
    for (auto _ : state) {
        auto sheet = import::load_worksheet(ledger(), sheet_name());
        if (!sheet) {
            state.SkipWithError(sheet.error().message().c_str());
            return;
        }
        benchmark::DoNotOptimize(sheet->rows.data());
    }
}

void BM_ScanWorkbook(benchmark::State& state) {
    for (auto _ : state) {
        auto scan = import::scan_workbook(ledger());
        if (!scan) {
            state.SkipWithError(scan.error().message().c_str());
            return;
        }
        benchmark::DoNotOptimize(scan->sheets.data());
    }
}

void BM_ProposeLayout(benchmark::State& state) {
    auto sheet = import::load_worksheet(ledger(), sheet_name());
    if (!sheet) {
        state.SkipWithError(sheet.error().message().c_str());
        return;
    }
    for (auto _ : state) {
        auto proposal = import::propose_layout(*sheet);
        benchmark::DoNotOptimize(proposal.columns);
    }
    state.counters["rows"] = static_cast<double>(sheet->rows.size());
}

void BM_LoadAndProposeLayout(benchmark::State& state) {
    for (auto _ : state) {
        auto sheet = import::load_worksheet(ledger(), sheet_name());
        if (!sheet) {
            state.SkipWithError(sheet.error().message().c_str());
            return;
        }
        auto proposal = import::propose_layout(*sheet);
        benchmark::DoNotOptimize(proposal.columns);
    }
}

BENCHMARK(BM_LoadWorksheet)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ScanWorkbook)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ProposeLayout)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_LoadAndProposeLayout)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
