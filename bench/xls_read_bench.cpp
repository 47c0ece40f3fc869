// Loads a 65,000-row general ledger from a legacy .xls through load_worksheet: the whole road of a
// load (file read, fingerprint, compound document, records, cell texts). The ledger is written by
// the tests' own .xls writer the way the legacy program writes one: shared strings, dates as
// formatted numbers, amounts as RK and NUMBER records, and a running balance as one shared formula.
// For a file from an independent writer, convert bench/make_ledger.py's output with LibreOffice
// and time it with workbook_read.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>

#include "../tests/support/xls_writer.h"
#include "import/workbook.h"

namespace {

namespace x = quarrow::testing::xls;
namespace tok = quarrow::testing::xls::tok;

constexpr std::uint32_t kRows = 65000;

std::string ledger_file() {
    std::mt19937 rng(20240229);
    const char* accounts[] = {"1000", "1100", "2000", "4000", "5000", "6100", "6200", "6300", "6700", "7000"};
    const char* words[] = {"Invoice", "Payment", "Receipt", "Journal", "Accrual", "Reversal", "Supplier", "Customer"};
    std::vector<std::string> strings = {
        "Example Trading (Pty) Ltd", "Date", "Account", "Description", "Reference", "Debit", "Credit", "Balance"};
    for (const char* a : accounts) strings.emplace_back(a);
    std::string cells = x::label_sst(0, 0, 0);
    for (std::uint32_t c = 0; c < 7; ++c) cells += x::label_sst(2, c, c + 1);
    for (std::uint32_t i = 0; i < kRows; ++i) {
        const std::uint32_t row = 3 + i;
        cells += x::rk(row, 0, (45352u + rng() % 365) << 2 | 0x2, 16);  // a date
        cells += x::label_sst(row, 1, 8 + rng() % 10);
        strings.push_back(std::string(words[rng() % 8]) + " " + std::to_string(rng() % 100000));
        cells += x::label_sst(row, 2, static_cast<std::uint32_t>(strings.size() - 1));
        strings.push_back("REF-" + std::to_string(100000 + i));
        cells += x::label_sst(row, 3, static_cast<std::uint32_t>(strings.size() - 1));
        const double amount = static_cast<double>(rng() % 10000000) / 100;
        if (i % 2 == 0) {
            cells += x::number(row, 4, amount, 17);
            cells += x::rk(row, 5, 0 << 2 | 0x2, 17);
        } else {
            cells += x::mulrk(row, 4, {0 << 2 | 0x2, static_cast<std::uint32_t>(rng() % 100000) << 2 | 0x3}, 17);
        }
        // Balance: the previous balance plus debit less credit, shared down the column.
        cells += x::formula(row, 6, x::number_result(amount), tok::exp(3, 6), {}, 17, 0x0008);
        if (i == 0) {
            std::string shared;
            shared += std::string("\x4C\xFF\xFF\x00\xC0", 5);  // the cell above
            shared += std::string("\x4C\x00\x00\xFE\xC0", 5) + tok::op(0x03);
            shared += std::string("\x4C\x00\x00\xFF\xC0", 5) + tok::op(0x04);
            cells += x::shared_formula(3, 3 + kRows - 1, 6, 6, shared);
        }
    }
    x::Book book;
    book.globals = x::format(164, "dd/mm/yyyy") + x::format(165, "#,##0.00;[Red]-#,##0.00") + x::xf(164) + x::xf(165);
    book.after_sheets = x::sst(strings);
    book.sheets.push_back({"General Ledger", 0, 0, cells});
    return x::xls_file(book);
}

void LoadLedger(benchmark::State& state) {
    const auto path =
        std::filesystem::temp_directory_path() / ("quarrow-bench-ledger-" + std::to_string(::getpid()) + ".xls");
    {
        const std::string bytes = ledger_file();
        std::ofstream(path, std::ios::binary) << bytes;
        state.counters["file_mib"] = static_cast<double>(bytes.size()) / (1024.0 * 1024.0);
    }
    for (auto _ : state) {
        auto sheet = quarrow::import::load_worksheet(path.string(), "General Ledger");
        if (!sheet || sheet->row_count != 3 + kRows) state.SkipWithError("the ledger did not load");
        benchmark::DoNotOptimize(sheet);
    }
    std::filesystem::remove(path);
    state.counters["rows"] = kRows;
}
BENCHMARK(LoadLedger)->Unit(benchmark::kMillisecond);

}  // namespace
