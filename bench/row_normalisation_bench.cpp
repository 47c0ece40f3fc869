// Rows per second of row normalisation over a 500 000-row general ledger made in memory in the
// shape of a typical export: a date cell, account code and name, description, reference, debit or
// credit and a running balance, read under a debit/credit mapping.

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "import/row_normalisation.h"
#include "platform/calendar.h"

using namespace quarrow;

namespace {

// Times how fast, and at what memory cost, the ledger's rows are normalised, and splits that cost
// into parts. ledger() builds one synthetic sheet on first use, outside the timed loops, and the
// cases that read rows share it. One case normalises all rows in a single call on a given number
// of threads; two others push one row per iteration through a RowNormaliser, under a bare and
// under the full mapping, so that their difference shows what the mapped columns add. The last
// case leaves the ledger alone and only touches fresh memory.
constexpr std::uint32_t kRows = 500000;

// What a reading needs, kept together because the parts depend on one another: each group points
// at a row of the sheet, and the input is assembled from the other members. Once filled, the
// sheet's rows must not be added to or moved, or the pointers in groups dangle.
struct Ledger {
    import::LoadedWorksheet sheet;
    records::ColumnMapping mapping;
    records::ImportConventions conventions;
    records::ImportRequirements requirements;
    std::vector<import::MappedColumn> mapped;
    import::DecisionMap exclusions;
    import::DecisionMap overrides;
    std::vector<import::SourceRowGroup> groups;
    std::unique_ptr<import::RowNormalisationInput> input;
};

// The texts live in one arena owned by the sheet, as the workbook reader keeps them.
Ledger& ledger() {
    static Ledger* made = [] {
        auto* l = new Ledger;
        using K = records::SourceValueKind;
        const char* accounts[][2] = {
            {"1000", "Bank"},         {"1100", "Debtors control"},       {"2000", "Creditors control"},
            {"4000", "Sales"},        {"5000", "Cost of sales"},         {"6100", "Salaries and wages"},
            {"6200", "Rent"},         {"6300", "Electricity and water"}, {"6700", "Bank charges"},
            {"7000", "Interest paid"}};
        const char* words[] = {"invoice",  "payment",  "receipt",  "journal", "accrual",
                               "reversal", "supplier", "customer", "monthly", "rent",
                               "salary",   "transfer", "stock",    "freight", "fuel"};
        const char* prefixes[] = {"INV", "PMT", "JNL", "RCT"};
        std::mt19937_64 rng(20240229);
        auto text = std::make_shared<platform::TextBuffer>();
        text->reserve(std::size_t{kRows} * 96);
        // A place in the arena by offset and length. Offsets stay right if the buffer moves while
        // it grows, where a view taken early would dangle; views are made only after the last
        // append.
        struct Span {
            std::size_t at, size;
        };
        auto put = [&](const std::string& s) {
            Span sp{text->size(), s.size()};
            text->append(s);
            return sp;
        };
        struct CellSpan {
            K kind;
            Span raw, iso;
        };
        std::vector<std::vector<CellSpan>> rows;
        rows.reserve(kRows + 1);
        const char* header[] = {"Date",      "Account", "Account name", "Description",
                                "Reference", "Debit",   "Credit",       "Balance"};
        rows.emplace_back();
        for (const char* h : header) rows.back().push_back({K::text, put(h), {}});
        const platform::Date start = *platform::Date::from_ymd(2024, 3, 1);
        double balance = 0;
        for (std::uint32_t i = 0; i < kRows; ++i) {
            std::vector<CellSpan> r;
            const auto& account = accounts[rng() % 10];
            const platform::Date day = *start.plus_days(static_cast<std::int64_t>(rng() % 365));
            r.push_back(
                {K::native_date, put(std::to_string(day.day_number() + 25569)), put(platform::format_iso_date(day))});
            r.push_back({K::text, put(account[0]), {}});
            r.push_back({K::text, put(account[1]), {}});
            std::string description = words[rng() % 15];
            description[0] = static_cast<char>(description[0] - 32);
            description += std::string(" ") + words[rng() % 15] + " " + std::to_string(rng() % 10000);
            r.push_back({K::text, put(description), {}});
            char reference[16];
            std::snprintf(reference, sizeof reference, "%s-%06u", prefixes[rng() % 4],
                          static_cast<unsigned>(rng() % 1000000));
            r.push_back({K::text, put(reference), {}});
            const std::uint64_t cents = 100 + rng() % 500000;
            // Writes the amount without trailing zeros. 12345 cents gives 123.45 and 12305 gives
            // 123.05; 12340 has no last digit to add and gives 123.4; 12300 first gives 123.0,
            // which the next step cuts to 123.
            std::string amount = std::to_string(cents / 100) + "." + std::to_string(cents % 100 / 10) +
                                 (cents % 10 ? std::to_string(cents % 10) : "");
            if (amount.back() == '0' && amount.size() > 2 && amount[amount.size() - 2] == '.')
                amount.resize(amount.size() - 2);
            const bool debit = rng() % 2 == 0;
            // Exactly one of the two amount cells is filled. The other is pushed as an empty cell,
            // so that the later columns keep the positions the mapping names.
            r.push_back(debit ? CellSpan{K::number, put(amount), {}} : CellSpan{K::empty, {}, {}});
            r.push_back(debit ? CellSpan{K::empty, {}, {}} : CellSpan{K::number, put(amount), {}});
            balance += debit ? static_cast<double>(cents) / 100 : -static_cast<double>(cents) / 100;
            r.push_back({K::number, put(std::to_string(static_cast<long long>(balance))), {}});
            rows.push_back(std::move(r));
        }
        l->sheet.file_name = "ledger.xlsx";
        l->sheet.file_fingerprint = std::string(64, 'c');
        l->sheet.sheet_name = "General Ledger";
        l->sheet.column_count = 8;
        l->sheet.text_owners.push_back(text);
        for (std::size_t i = 0; i < rows.size(); ++i) {
            import::WorksheetRow wr;
            // The header gets sheet row 5 and the first entry row 6. The last entry gets 500005,
            // which is also the row_count set below, although only 500001 rows are held.
            wr.original_row_number = static_cast<std::uint32_t>(i + 5);
            for (const CellSpan& c : rows[i]) {
                import::WorksheetCell cell;
                cell.kind = c.kind;
                cell.set_raw(std::string_view(*text).substr(c.raw.at, c.raw.size));
                cell.set_iso_date(std::string_view(*text).substr(c.iso.at, c.iso.size));
                wr.cells.push_back(cell);
            }
            l->sheet.rows.push_back(std::move(wr));
        }
        l->sheet.row_count = l->sheet.rows.back().original_row_number;

        l->mapping.amount = records::DebitCreditAmounts{5, 6, records::SignConvention::debit_positive};
        l->mapping.transaction_date = 0;
        l->mapping.account_code = 1;
        l->mapping.account_name = 2;
        l->mapping.description = 3;
        l->mapping.document_number = 4;
        l->mapping.running_balance = 7;
        l->conventions.decimal.thousands_separator = U',';
        // Matches the dates drawn: 2024-03-01 plus at most 364 days ends on 2025-02-28, so no row
        // falls outside the expected period.
        l->conventions.dates.expected_from = "2024-03-01";
        l->conventions.dates.expected_to = "2025-02-28";
        // Derived from the mapping, so it must come after the last column is set.
        l->mapped = import::mapped_columns(l->mapping);
        l->groups.resize(kRows);
        // Skips the header at index 0. The addresses are taken only now because adding rows could
        // have moved the earlier ones.
        for (std::size_t i = 0; i < kRows; ++i) l->groups[i].source = &l->sheet.rows[i + 1];
        l->input.reset(new import::RowNormalisationInput{
            .workbook_fingerprint = l->sheet.file_fingerprint,
            .sheet_name = l->sheet.sheet_name,
            .mapping = l->mapping,
            .conventions = l->conventions,
            .requirements = l->requirements,
            .header_cells = l->sheet.rows[0].cells,
            .mapped_columns = l->mapped,
            .sections = nullptr,
            .user_exclusions = l->exclusions,
            .structural_inclusion_overrides = l->overrides,
        });
        return l;
    }();
    return *made;
}

void BM_NormaliseLedgerRows(benchmark::State& state) {
    Ledger& l = ledger();
    const auto threads = static_cast<unsigned>(state.range(0));
    double bytes_per_row = 0;
    for (auto _ : state) {
        // Heap in use, counted as arena blocks plus separately mapped blocks. The second reading
        // is taken while rows is still held, so the difference divided by kRows is what one kept
        // row costs; after the release there would be little left to measure. The counter reports
        // the last iteration's figure.
        const std::size_t before = mallinfo2().uordblks + mallinfo2().hblkhd;
        auto rows = import::normalise_import_rows(l.groups, *l.input, threads);
        benchmark::DoNotOptimize(rows.data());
        state.PauseTiming();
        bytes_per_row = static_cast<double>(mallinfo2().uordblks + mallinfo2().hblkhd - before) / kRows;
        rows = {};  // freeing half a million rows is not part of reading them
        state.ResumeTiming();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kRows);
    // What holding the rows costs: every byte of it is memory touched for the first time.
    state.counters["bytes_per_row"] = bytes_per_row;
}
// Wall-clock time, since the processor time of the calling thread would leave out work done on
// other threads.
BENCHMARK(BM_NormaliseLedgerRows)->Arg(1)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

// Reads the ledger's rows one at a time under `input`, each result dropped at once.
void time_rows_one_by_one(benchmark::State& state, Ledger& l, const import::RowNormalisationInput& input) {
    import::RowNormaliser normaliser(input);
    std::size_t i = 0;
    for (auto _ : state) {
        auto row = normaliser.normalise(l.groups[i]);
        benchmark::DoNotOptimize(row);
        // Moves on to another row each time and wraps after the last, so the figure is an average
        // over varied rows.
        i = (i + 1) % kRows;
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}

// The parts of a row on their own, per row.
void BM_RowIdentityOnly(benchmark::State& state) {
    Ledger& l = ledger();
    records::ColumnMapping bare;
    // Only column 5 is named and no mapped columns are passed, so dates, accounts and descriptions
    // are left out of the mapping. Column 5 is the debit column, empty in about half the rows.
    bare.amount = records::SignedAmounts{5, records::SignConvention::debit_positive};
    const std::vector<import::MappedColumn> none;
    const import::RowNormalisationInput input{
        .workbook_fingerprint = l.sheet.file_fingerprint,
        .sheet_name = l.sheet.sheet_name,
        .mapping = bare,
        .conventions = l.conventions,
        .requirements = l.requirements,
        .header_cells = {},
        .mapped_columns = none,
        .sections = nullptr,
        .user_exclusions = l.exclusions,
        .structural_inclusion_overrides = l.overrides,
    };
    time_rows_one_by_one(state, l, input);
}
BENCHMARK(BM_RowIdentityOnly);

// The full reading of one row, its result dropped at once: the cost of the reading alone,
// without the memory that holding every row takes.
void BM_NormaliseRowDiscarded(benchmark::State& state) {
    Ledger& l = ledger();
    time_rows_one_by_one(state, l, *l.input);
}
BENCHMARK(BM_NormaliseRowDiscarded);

// The floor under holding the rows: touching as much fresh memory as 500 000 read rows take
// (about 2.9 KB each), one write per 4 KiB page. Where first touches are dear (a virtual machine
// that traps every page fault), this, not the reading, decides the end-to-end figure.
void BM_FirstTouchOfRowMemory(benchmark::State& state) {
    const std::size_t bytes = std::size_t{kRows} * 2900;
    for (auto _ : state) {
        // A block of 1 450 000 000 bytes is far beyond what glibc serves from its heap, so it is
        // mapped on request and unmapped by free. Each iteration therefore starts on untouched
        // pages, and the loop below makes about 354 000 first writes.
        char* p = static_cast<char*>(std::malloc(bytes));
        for (std::size_t i = 0; i < bytes; i += 4096) p[i] = 1;
        benchmark::DoNotOptimize(p);
        state.PauseTiming();
        std::free(p);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kRows);
}
BENCHMARK(BM_FirstTouchOfRowMemory)->Unit(benchmark::kMillisecond)->UseRealTime();
}  // namespace
