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
#include "platform/hashing.h"
#include "records/record_forms.h"

namespace {

using namespace quarrow;
using Clock = std::chrono::steady_clock;
using records::RowClassification;

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

std::size_t row_count() {
    const char* value = std::getenv("QUARROW_POPULATION_ROWS");
    return value != nullptr && *value != '\0' ? std::strtoull(value, nullptr, 10) : 500000;
}

std::string two_places(std::uint64_t cents) {
    std::string text = std::to_string(cents / 100) + ".";
    const std::uint64_t rest = cents % 100;
    if (rest < 10) text += '0';
    return text + std::to_string(rest);
}

records::ImportResult make_import(std::size_t rows) {
    static const char* const accounts[][2] = {{"1000", "Bank"},
                                              {"1100", "Debtors control"},
                                              {"2000", "Creditors control"},
                                              {"3000", "Share capital"},
                                              {"4000", "Sales"},
                                              {"4100", "Other income"},
                                              {"5000", "Cost of sales"},
                                              {"6100", "Salaries and wages"},
                                              {"6200", "Rent"},
                                              {"6300", "Electricity and water"},
                                              {"6400", "Telephone"},
                                              {"6500", "Repairs"},
                                              {"6600", "Travel"},
                                              {"6700", "Bank charges"},
                                              {"7000", "Interest paid"}};
    static const char* const words[] = {"invoice",  "payment", "receipt", "journal", "accrual",  "reversal", "supplier",
                                        "customer", "monthly", "rent",    "salary",  "transfer", "stock",    "freight"};
    std::mt19937_64 rng(20240229);
    const auto pick = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };

    records::ImportResult import;
    import.import_version = std::string(import::IMPORT_PREFLIGHT_VERSION);
    import.file_name = "ledger500k.xlsx";
    import.workbook_fingerprint = platform::sha256_hex("ledger500k.xlsx");
    import.sheet_name = "General Ledger";
    import.header_row = 5;
    import.mapping_fingerprint = platform::sha256_hex("mapping");
    for (auto kind : {records::MappedFieldKind::transaction_date, records::MappedFieldKind::journal_number,
                      records::MappedFieldKind::document_number, records::MappedFieldKind::description,
                      records::MappedFieldKind::account_code, records::MappedFieldKind::account_name,
                      records::MappedFieldKind::debit_amount, records::MappedFieldKind::credit_amount})
        import.mapped_fields.insert(records::mapped_field(kind));
    import.rows.reserve(rows);

    static const int month_days[] = {31, 30, 31, 30, 31, 31, 30, 31, 30, 31, 31, 28};  // March to February
    for (std::size_t i = 0; i < rows; ++i) {
        const auto number = static_cast<std::uint32_t>(6 + i);
        records::ImportedRow row;
        row.identity.workbook_fingerprint = import.workbook_fingerprint;
        row.identity.sheet_name = import.sheet_name;
        row.identity.original_row_number = number;
        row.identity.normalized_row_id = platform::sha256_hex("row " + std::to_string(number));

        auto& n = row.normalized;
        const std::size_t month = pick(12);
        const int day = 1 + static_cast<int>(pick(static_cast<std::size_t>(month_days[month])));
        const int year = month < 10 ? 2024 : 2025;
        const int month_number = static_cast<int>((month + 2) % 12) + 1;
        char date[32];
        std::snprintf(date, sizeof date, "%04d-%02d-%02d", year, month_number, day);
        n.dates[records::DateField::transaction] = date;
        const auto& account = accounts[pick(std::size(accounts))];
        n.account_code = account[0];
        n.account_name = account[1];
        n.description = std::string(words[pick(std::size(words))]) + " " + words[pick(std::size(words))];
        n.document_number = "INV-" + std::to_string(100000 + pick(400000));
        n.journal_number = "JNL-" + std::to_string(i / 4);
        const std::string amount = two_places(1 + pick(2000000));
        if (pick(2) == 0)
            n.amount = records::NormalizedAmount{records::SignConvention::debit_positive, amount, amount, amount, "0"};
        else
            n.amount =
                records::NormalizedAmount{records::SignConvention::debit_positive, "-" + amount, amount, "0", amount};

        const std::size_t fate = pick(1000);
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
