// A 100 000-row import: its compact size, the compact and pretty writers, the text and value
// readers, and the full import fingerprint, which streams into the hash without building the text.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <string>

#include "import/import_fingerprints.h"
#include "platform/json/json_text.h"
#include "platform/json/json_value.h"
#include "platform/sha256.h"
#include "records/import_records.h"
#include "records/record_forms_machinery.h"

namespace {

using namespace quarrow::records;

constexpr std::uint32_t kRows = 100'000;

long peak_rss_kib() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

std::string digits(std::uint64_t v) { return std::to_string(v); }

ImportResult make_import() {
    ImportResult r;
    r.import_version = "audit-import-preflight-v3";
    r.file_name = "General ledger FY2024.xlsx";
    r.workbook_fingerprint = std::string(64, 'a');
    r.sheet_name = "GL";
    r.header_row = 1;
    r.mapping.amount = DebitCreditAmounts{6, 7, SignConvention::debit_positive};
    r.mapping.transaction_date = 0;
    r.mapping.journal_number = 1;
    r.mapping.description = 2;
    r.mapping.account_code = 3;
    r.mapping.account_name = 4;
    r.mapping.custom_risk_columns["Region"] = 5;
    for (const char* h : {"Date", "Journal", "Description", "Account", "Account name", "Region", "Debit", "Credit"})
        r.header_values.push_back({SourceValueKind::text, h, std::nullopt});
    r.mapping_fingerprint = std::string(64, 'c');
    for (auto k : {MappedFieldKind::transaction_date, MappedFieldKind::journal_number, MappedFieldKind::description,
                   MappedFieldKind::account_code, MappedFieldKind::account_name, MappedFieldKind::debit_amount,
                   MappedFieldKind::credit_amount})
        r.mapped_fields.insert(mapped_field(k));
    r.mapped_fields.insert(custom_risk_field("Region"));
    r.rows.reserve(kRows);
    for (std::uint32_t i = 0; i < kRows; ++i) {
        const std::uint32_t row = i + 2;
        const std::string day =
            "2024-" + std::string(i % 12 < 9 ? "0" : "") + digits(i % 12 + 1) + "-1" + digits(i % 9);
        const std::string account = digits(4000 + i % 37);
        const std::string amount = digits(10 + i % 9973) + "." + digits(10 + i % 90);
        const bool debit = i % 3 != 0;
        ImportedRow x;
        x.identity = {r.workbook_fingerprint,
                      r.sheet_name,
                      row,
                      {},
                      quarrow::platform::hex_lower(quarrow::platform::sha256(digits(row)))};
        auto cell = [&](MappedField f, SourceValueKind k, std::string raw) {
            x.original_mapped_values.emplace(std::move(f), SourceValueSnapshot{k, std::move(raw), std::nullopt});
        };
        cell(mapped_field(MappedFieldKind::transaction_date), SourceValueKind::native_date, digits(45292 + i % 366));
        cell(mapped_field(MappedFieldKind::journal_number), SourceValueKind::text, "J" + digits(i / 4));
        cell(mapped_field(MappedFieldKind::description), SourceValueKind::text, "Invoice " + digits(i) + " supplies");
        cell(mapped_field(MappedFieldKind::account_code), SourceValueKind::number, account);
        cell(mapped_field(MappedFieldKind::account_name), SourceValueKind::text, "Account " + account);
        cell(mapped_field(debit ? MappedFieldKind::debit_amount : MappedFieldKind::credit_amount),
             SourceValueKind::number, amount);
        cell(custom_risk_field("Region"), SourceValueKind::text, i % 2 ? "North" : "South");
        x.normalized.dates[DateField::transaction] = day;
        x.normalized.journal_number = "J" + digits(i / 4);
        x.normalized.description = "Invoice " + digits(i) + " supplies";
        x.normalized.account_code = account;
        x.normalized.account_name = "Account " + account;
        x.normalized.custom_risk["Region"] = i % 2 ? "North" : "South";
        x.normalized.amount = NormalizedAmount{SignConvention::debit_positive, debit ? amount : "-" + amount, amount,
                                               debit ? amount : "0", debit ? "0" : amount};
        if (i % 50 == 0)
            x.issues.push_back({ImportIssueCode::duplicate_document_reference, IssueSeverity::review,
                                mapped_field(MappedFieldKind::journal_number),
                                "The reference repeats an earlier row."});
        x.classification = x.issues.empty() ? RowClassification::ready : RowClassification::review;
        (x.issues.empty() ? r.summary.ready : r.summary.review) += 1;
        r.date_distribution_by_month[day.substr(0, 7)] += 1;
        r.rows.push_back(std::move(x));
    }
    r.summary.source_rows = kRows;
    return r;
}

const ImportResult& the_import() {
    static const ImportResult r = make_import();
    return r;
}

const std::string& the_compact_text() {
    static const std::string text = [] {
        std::string out;
        write_json_compact(the_import(), out);
        return out;
    }();
    return text;
}

// Registered first, so that the peak resident size it reports is not yet raised by any text.
void BM_FullImportFingerprint(benchmark::State& state) {
    const ImportResult& r = the_import();
    const long before = peak_rss_kib();
    for (auto _ : state) benchmark::DoNotOptimize(quarrow::import::full_import_fingerprint(r));
    state.counters["peak_rss_growth_KiB"] = static_cast<double>(peak_rss_kib() - before);
    state.counters["peak_rss_KiB"] = static_cast<double>(peak_rss_kib());
    state.counters["compact_bytes"] = static_cast<double>(the_compact_text().size());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * the_compact_text().size()));
}
BENCHMARK(BM_FullImportFingerprint)->Unit(benchmark::kMillisecond);

void BM_WriteCompact(benchmark::State& state) {
    const ImportResult& r = the_import();
    // Into a buffer that already has room: the writer's own cost, not the first touch of memory.
    std::string out;
    write_json_compact(r, out);
    for (auto _ : state) {
        out.clear();
        write_json_compact(r, out);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["compact_bytes"] = static_cast<double>(out.size());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * out.size()));
}
BENCHMARK(BM_WriteCompact)->Unit(benchmark::kMillisecond);

void BM_WritePretty(benchmark::State& state) {
    const ImportResult& r = the_import();
    std::string out;
    write_json_pretty(r, out);
    for (auto _ : state) {
        out.clear();
        write_json_pretty(r, out);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["pretty_bytes"] = static_cast<double>(out.size());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * out.size()));
}
BENCHMARK(BM_WritePretty)->Unit(benchmark::kMillisecond);

void BM_ReadText(benchmark::State& state) {
    const std::string& text = the_compact_text();
    for (auto _ : state) {
        auto r = ImportResult::read_json(text);
        if (!r) state.SkipWithError("read failed");
        benchmark::DoNotOptimize(r);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ReadText)->Unit(benchmark::kMillisecond);

void BM_ReadValue(benchmark::State& state) {
    const auto parsed = quarrow::platform::parse_json(the_compact_text()).value();
    for (auto _ : state) {
        auto r = ImportResult::from_json_value(parsed);
        if (!r) state.SkipWithError("read failed");
        benchmark::DoNotOptimize(r);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * the_compact_text().size()));
}
BENCHMARK(BM_ReadValue)->Unit(benchmark::kMillisecond);

}  // namespace
