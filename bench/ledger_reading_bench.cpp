// Reading a 500 000-row general ledger: from a workbook (the reading proposed from its cells,
// then the sheet loaded and imported under that reading) and from an interchange file of as many
// postings (decoded, read, shown as its synthetic sheet and imported), each against the import run
// of the same rows. The workbook is named by QUARROW_LEDGER (default
// build/bench-data/ledger500k.xlsx, as written by /usr/bin/python3 bench/make_ledger.py
// build/bench-data/ledger500k.xlsx); the interchange file is written from the shared ledger shape
// into a temporary file. QUARROW_INTERCHANGE_ROWS changes its number of postings. Run from the
// source directory. Each case runs once; counters give the seconds of each phase.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "environment_text.h"
#include "import/import_run.h"
#include "import/workbook.h"
#include "ledger/interchange_file.h"
#include "ledger/ledger_reading.h"
#include "ledger/posting_totals.h"
#include "ledger_shape.h"

namespace {

using namespace quarrow;
using bench::Clock;
using bench::seconds_since;

using bench::env_or;

std::expected<records::ImportResult, std::string> import_under(import::LoadedWorksheet sheet,
                                                               const records::LedgerRead& read) {
    if (!read.mapping) return std::unexpected("the reading has no amount layout");
    import::ImportInput input;
    input.worksheet = std::move(sheet);
    input.header_row = read.header_row;
    input.mapping = *read.mapping;
    input.conventions = read.conventions;
    input.requirements = read.requirements;
    auto result = import::run_import(std::move(input));
    if (!result) return std::unexpected(result.error().message());
    return std::move(*result);
}

void BM_ReadWorkbookLedger(benchmark::State& state) {
    const std::string path = env_or("QUARROW_LEDGER", "build/bench-data/ledger500k.xlsx");
    for (auto _ : state) {
        auto start = Clock::now();
        const auto read = ledger::read_engagement_ledger(path, {{"date_order", "day_month_year"}});
        const double read_s = seconds_since(start);
        if (!read) {
            state.SkipWithError(read.error().message().c_str());
            return;
        }
        start = Clock::now();
        auto sheet = import::load_worksheet(path, read->read.sheet_name);
        if (!sheet) {
            state.SkipWithError(sheet.error().message().c_str());
            return;
        }
        const auto imported = import_under(std::move(*sheet), read->read);
        const double import_s = seconds_since(start);
        if (!imported) {
            state.SkipWithError(imported.error().c_str());
            return;
        }
        state.counters["rows"] = static_cast<double>(imported->rows.size());
        state.counters["read_s"] = read_s;
        state.counters["import_s"] = import_s;
    }
}

std::string json_text(const std::string& text) {
    std::string out = "\"";
    out += text;  // the shape's texts need no escapes
    return out + "\"";
}

// An interchange file of `rows` postings shaped like the shared ledger.
std::string interchange_text(std::size_t rows) {
    bench::LedgerShape shape;
    const records::ImportResult import = bench::LedgerShape::empty_import("ledger.json", {}, 0);
    std::string out = R"({"version":"zelvik-gl-interchange-v1","records":[)";
    ledger::PostingTotals totals;  // the summary states what the postings add up to
    for (std::size_t i = 0; i < rows; ++i) {
        const records::ImportedRow row = shape.row(import, i);
        const auto& n = row.normalized;
        totals.add(n.amount->debit, n.amount->credit);
        if (i != 0) out += ',';
        out += R"({"accountCode":)" + json_text(*n.account_code) + R"(,"accountName":)" + json_text(*n.account_name) +
               R"(,"accountCodeSynthesised":false,"date":)" + json_text(n.dates.at(records::DateField::transaction)) +
               R"(,"reference":)" + json_text(*n.document_number) + R"(,"description":)" + json_text(*n.description) +
               R"(,"sourceType":null,"signedAmount":)" + json_text(n.amount->signed_amount) +
               R"(,"sourceRowIdentity":{"workbookFingerprint":)" + json_text(row.identity.workbook_fingerprint) +
               R"(,"sheetName":"GL","originalRowNumber":)" + std::to_string(row.identity.original_row_number) +
               R"(,"normalizedRowId":)" + json_text(row.identity.normalized_row_id) + "}}";
    }
    out += R"(],"summary":{"interchangeVersion":"zelvik-gl-interchange-v1","accounts":15,"transactions":)" +
           std::to_string(rows) + R"(,"debitTotal":")" + totals.debits().text() + R"(","creditTotal":")" +
           totals.credits().text() +
           R"(","balanced":true,"zeroAmountTransactions":0,"accountsReconciled":0,)"
           R"("accountsDiverged":0,"accountsWithoutRunningBalance":15,"reconciliationComplete":false,"discarded":{},)"
           R"("discardedTotal":0,"blocked":0,"synthesisedAccountCodes":0}})";
    return out;
}

void BM_ReadInterchangeLedger(benchmark::State& state) {
    const std::size_t rows = std::strtoull(env_or("QUARROW_INTERCHANGE_ROWS", "500000").c_str(), nullptr, 10);
    const std::string text = interchange_text(rows);
    const std::string path =
        (std::filesystem::temp_directory_path() / ("quarrow-bench-" + std::to_string(::getpid()) + ".json")).string();
    std::ofstream(path, std::ios::binary) << text;
    for (auto _ : state) {
        auto start = Clock::now();
        const auto read = ledger::read_engagement_ledger(path, {});
        const double read_s = seconds_since(start);
        if (!read) {
            state.SkipWithError(read.error().message().c_str());
            break;
        }
        start = Clock::now();
        const auto file = ledger::read_interchange_file(text);
        auto sheet = ledger::interchange_records_as_sheet(file->records, read->file_name, std::string(64, '0'));
        const double sheet_s = seconds_since(start);
        start = Clock::now();
        const auto imported = import_under(std::move(sheet), read->read);
        const double import_s = seconds_since(start);
        if (!imported) {
            state.SkipWithError(imported.error().c_str());
            break;
        }
        state.counters["rows"] = static_cast<double>(imported->rows.size());
        state.counters["read_s"] = read_s;
        state.counters["sheet_s"] = sheet_s;
        state.counters["import_s"] = import_s;
    }
    std::filesystem::remove(path);
}

}  // namespace

BENCHMARK(BM_ReadWorkbookLedger)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_ReadInterchangeLedger)->Iterations(1)->Unit(benchmark::kSecond);
