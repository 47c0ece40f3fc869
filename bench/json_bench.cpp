// Throughput of the record forms and of SHA-256: compact writing and text reading of a large list
// of records, parsing into a value, and hashing.
#include <benchmark/benchmark.h>

#include <string>

#include "platform/hashing.h"
#include "platform/json/json_value.h"
#include "support/sample_records.h"

namespace {

using namespace quarrow;
using namespace quarrow::records::samples;

Batch make_batch(std::size_t n) {
    Batch b;
    b.items.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        Kinds k;
        k.name = "Invoice " + std::to_string(i) + " for consulting services, March";
        k.count = static_cast<std::uint32_t>(i);
        k.total = i * 7919;
        k.column = i % 40;
        k.flag = (i & 1) != 0;
        k.colour = static_cast<Colour>(i % 3);
        if (i % 4 == 0) k.note = "reviewed by \"JB\"";
        k.items = {1, 2, static_cast<std::uint32_t>(i)};
        k.tags = {"4000", "Sales", "ref-" + std::to_string(i % 97)};
        k.by_colour = {{Colour::red, "r"}, {Colour::green, "g"}};
        k.counts = {{"debit", 1}, {"credit", 2}};
        k.party = {Party::other, "Counterparty " + std::to_string(i % 13)};
        b.items.push_back(std::move(k));
    }
    return b;
}

const Batch& batch() {
    static const Batch b = make_batch(100000);
    return b;
}

const std::string& batch_text() {
    static const std::string text = [] {
        std::string out;
        batch().write_json_compact(out);
        return out;
    }();
    return text;
}

const Ledger& ledger() {
    static const Ledger l = [] {
        Ledger out;
        const std::size_t n = 200000;
        out.rows.reserve(n);
        for (std::size_t i = 0; i < n; ++i) {
            LedgerRow r;
            r.workbook_fingerprint = "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08";
            r.sheet_name = "GL Detail";
            r.original_row_number = static_cast<std::uint32_t>(i + 7);
            r.account_code = std::to_string(4000 + i % 300);
            r.description = "Sales invoice " + std::to_string(i) + " - consulting services";
            r.document_number = "INV-" + std::to_string(100000 + i);
            if (i % 3 == 0) r.counterparty = "Acme (Pty) Ltd";
            r.debit = (i & 1) ? std::to_string(i % 10000) + ".50" : "";
            r.credit = (i & 1) ? "" : std::to_string(i % 7000) + ".25";
            r.transaction_date = "2024-03-" + std::to_string(10 + i % 18);
            r.side = (i & 1) ? Side::debit : Side::credit;
            out.rows.push_back(std::move(r));
        }
        return out;
    }();
    return l;
}

const std::string& ledger_text() {
    static const std::string text = [] {
        std::string out;
        ledger().write_json_compact(out);
        return out;
    }();
    return text;
}

void BM_LedgerCompactWrite(benchmark::State& state) {
    (void)ledger();
    std::string out;
    for (auto _ : state) {
        out.clear();
        ledger().write_json_compact(out);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * out.size()));
}
BENCHMARK(BM_LedgerCompactWrite)->Unit(benchmark::kMillisecond);

void BM_LedgerTextRead(benchmark::State& state) {
    const std::string& text = ledger_text();
    for (auto _ : state) {
        auto l = Ledger::read_json(text);
        if (!l) state.SkipWithError("read failed");
        benchmark::DoNotOptimize(l);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_LedgerTextRead)->Unit(benchmark::kMillisecond);

void BM_CompactWrite(benchmark::State& state) {
    const Batch& b = batch();
    std::string out;
    for (auto _ : state) {
        out.clear();
        b.write_json_compact(out);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * out.size()));
}
BENCHMARK(BM_CompactWrite)->Unit(benchmark::kMillisecond);

void BM_PrettyWrite(benchmark::State& state) {
    const Batch& b = batch();
    std::string out;
    for (auto _ : state) {
        out.clear();
        b.write_json_pretty(out);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * out.size()));
}
BENCHMARK(BM_PrettyWrite)->Unit(benchmark::kMillisecond);

void BM_TextRead(benchmark::State& state) {
    const std::string& text = batch_text();
    for (auto _ : state) {
        auto b = Batch::read_json(text);
        if (!b) state.SkipWithError("read failed");
        benchmark::DoNotOptimize(b);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_TextRead)->Unit(benchmark::kMillisecond);

void BM_ParseValue(benchmark::State& state) {
    const std::string& text = batch_text();
    for (auto _ : state) {
        auto v = platform::parse_json(text);
        benchmark::DoNotOptimize(v);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseValue)->Unit(benchmark::kMillisecond);

void BM_CompactFingerprint(benchmark::State& state) {
    const Batch& b = batch();
    for (auto _ : state) {
        platform::Sha256 hash;
        records::hash_json_compact(b, hash);
        benchmark::DoNotOptimize(hash.finish());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * batch_text().size()));
}
BENCHMARK(BM_CompactFingerprint)->Unit(benchmark::kMillisecond);

void BM_Sha256(benchmark::State& state) {
    const std::string data(std::size_t{64} << 20, 'x');
    for (auto _ : state) benchmark::DoNotOptimize(platform::sha256_hex(data));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
}
BENCHMARK(BM_Sha256)->Unit(benchmark::kMillisecond);

}  // namespace
