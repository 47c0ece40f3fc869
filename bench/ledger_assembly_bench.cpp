// Ledger assembly and trial-balance reconciliation at size: three imported sources of 200 000
// rows each (consecutive quarters, every account stating a running balance on each row) joined
// into one ledger, and a trial balance of 5 000 accounts reconciled to 5 000 account summaries.
// The inputs are made in memory, so that only the ledger work is timed. QUARROW_ASSEMBLY_ROWS
// changes the rows per source.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "ledger/ledger_assembly.h"
#include "ledger/trial_balance.h"
#include "ledger_shape.h"

namespace {

using namespace quarrow;
using bench::Clock;
using bench::seconds_since;

std::size_t rows_per_source() {
    const char* value = std::getenv("QUARROW_ASSEMBLY_ROWS");
    return value != nullptr && *value != '\0' ? std::strtoull(value, nullptr, 10) : 200000;
}

// Source q covers its own quarter: the shape's dates are moved into it, and each account's
// running balance is stated on every row.
std::vector<records::ImportResult> make_sources(std::size_t rows) {
    using K = records::MappedFieldKind;
    bench::LedgerShape shape;
    std::vector<records::ImportResult> sources;
    for (int q = 0; q < 3; ++q) {
        records::ImportResult import =
            bench::LedgerShape::empty_import("quarter" + std::to_string(q + 1) + ".xlsx",
                                             {K::transaction_date, K::account_code, K::account_name, K::debit_amount,
                                              K::credit_amount, K::running_balance},
                                             rows);
        std::map<std::string, std::int64_t> balances;  // in cents
        for (std::size_t i = 0; i < rows; ++i) {
            records::ImportedRow row = shape.row(import, i);
            auto& n = row.normalized;
            std::string& date = n.dates[records::DateField::transaction];
            const int month = 1 + q * 3 + static_cast<int>(i % 3);
            date = "2024-" + std::string(month < 10 ? "0" : "") + std::to_string(month) + date.substr(7);
            if (date.substr(8) > "28") date.replace(8, 2, "28");
            const auto debit = platform::Decimal::parse(n.amount->debit).value();
            const auto credit = platform::Decimal::parse(n.amount->credit).value();
            std::int64_t& balance = balances[*n.account_code];
            balance += static_cast<std::int64_t>(debit.coefficient()) * (debit.scale() == 2 ? 1 : 100) -
                       static_cast<std::int64_t>(credit.coefficient()) * (credit.scale() == 2 ? 1 : 100);
            const std::uint64_t magnitude = static_cast<std::uint64_t>(balance < 0 ? -balance : balance);
            n.running_balance = (balance < 0 ? "-" : "") + bench::two_places(magnitude);
            import.rows.push_back(std::move(row));
        }
        sources.push_back(std::move(import));
    }
    return sources;
}

void BM_AssembleThreeSources(benchmark::State& state) {
    const std::vector<records::ImportResult> sources = make_sources(rows_per_source());
    for (auto _ : state) {
        const auto start = Clock::now();
        auto assembly = ledger::assemble_engagement_ledger(sources, records::LedgerAppendMode::consecutive_periods);
        const double seconds = seconds_since(start);
        if (!assembly) {
            state.SkipWithError(assembly.error().message().c_str());
            return;
        }
        state.counters["rows"] = static_cast<double>(assembly->summary.transactions);
        state.counters["reconciled"] = static_cast<double>(assembly->summary.accounts_reconciled);
        state.counters["assemble_s"] = seconds;
        benchmark::DoNotOptimize(assembly);
    }
}

void BM_ReconcileTrialBalance(benchmark::State& state) {
    std::vector<records::AccountSummary> accounts;
    std::vector<ledger::TrialBalanceLine> lines;
    for (int i = 0; i < 5000; ++i) {
        const std::string code = "ACC-" + std::to_string(100000 + i * 7);
        records::AccountSummary a;
        a.account_code = code;
        a.account_name = "Account " + std::to_string(i);
        a.net_movement = bench::two_places(static_cast<std::uint64_t>(i) * 1234567);
        accounts.push_back(std::move(a));
        lines.push_back(ledger::TrialBalanceLine{
            " " + code + " ", std::nullopt,
            platform::Decimal::parse(bench::two_places(static_cast<std::uint64_t>(i) * 1234567 + (i % 50 == 0)))
                .value()});
    }
    for (auto _ : state) {
        const auto start = Clock::now();
        const auto report = ledger::reconcile_trial_balance(accounts, lines, std::nullopt);
        state.counters["accounts"] = static_cast<double>(report.accounts.size());
        state.counters["reconcile_s"] = seconds_since(start);
        benchmark::DoNotOptimize(report);
    }
}

}  // namespace

BENCHMARK(BM_AssembleThreeSources)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_ReconcileTrialBalance)->Iterations(1)->Unit(benchmark::kSecond);
