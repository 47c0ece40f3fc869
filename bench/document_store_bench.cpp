// Costs of the document store on a document the size of an engagement with a 500 000-row
// import: a whole save (path check, reading and decoding the prior file, rewriting it as the
// backup, writing the new one) and a whole load, beside their parts: serialising, decoding and
// the atomic write to disk alone. The document is a stand-in of plain rows; the engagement's own
// checks come on top of these figures.
//
// Then the engagement ledger file at size (QUARROW_LEDGER_ROWS rows, 200 000 by default; the
// ledger made by the project's benchmark import, untimed), in seconds, each timed once: its save
// over the same ledger's file (as an import of the same workbook saves over its earlier one), its
// save over an earlier ledger of other content (another acceptance time), and its load; beside
// them the parts: serialising the stored form, decoding the text on the fast path and on the exact
// reader alone, and the ledger's check.
//
// At 20 000 rows (a 51 MB stored form), on a machine shared with four builds (load 20 to 30), two
// runs each, before and after the save serialised once into a buffer sized from the file it
// replaces and took a prior file of the same text as the backup without decoding or checking it:
// the save over the same ledger 0.94 to 1.13 s before, 0.38 to 0.46 s after; over an earlier
// ledger 1.15 to 1.90 s before, 0.76 to 1.04 s after; the load 0.29 to 0.38 s before, 0.26 to
// 0.31 s after (the fast path and the exact reader within a few per cent of each other on it).
// At 200 000 rows, one run each under the same load, the program before these changes against
// after: the save over the same ledger 6.8 s against 5.5 s; over an earlier ledger 6.8 s against
// 15.6 s; the load 3.6 s (4.0 s of processor time) against 6.3 s (6.4 s): at this size the fast
// path, whose parser indexes the whole text and copies every string once more into fresh memory,
// decodes slower than the exact reader.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "finalised_project.h"
#include "ledger_shape.h"
#include "platform/regular_file.h"
#include "project/engagement_ledger_file.h"
#include "project_ledger.h"
#include "records/record_forms_machinery.h"
#include "store/atomic_write.h"
#include "store/document_store.h"

namespace {

using namespace quarrow;

struct BenchRow {
    std::string row_id;
    std::string account;
    std::string amount;
    std::string description;
    static constexpr std::string_view json_name = "BenchRow";
    template <class = void>
    static auto json_fields() {
        using R = BenchRow;
        return records::fields(records::field<&R::row_id>("rowId"), records::field<&R::account>("account"),
                               records::field<&R::amount>("amount"), records::field<&R::description>("description"));
    }
    QUARROW_RECORD_FORMS_INLINE(BenchRow)
};

struct BenchDocument {
    std::uint32_t schema_version = 1;
    std::vector<BenchRow> rows;
    static constexpr std::string_view json_name = "BenchDocument";
    template <class = void>
    static auto json_fields() {
        using R = BenchDocument;
        return records::fields(records::field<&R::schema_version>("schemaVersion"), records::field<&R::rows>("rows"));
    }
    QUARROW_RECORD_FORMS_INLINE(BenchDocument)
};

const BenchDocument& document() {
    static const BenchDocument doc = [] {
        BenchDocument d;
        d.rows.reserve(500000);
        for (int i = 0; i < 500000; ++i) {
            d.rows.push_back({"row-" + std::to_string(i), std::to_string(4000 + i % 97),
                              std::to_string(i % 100000) + "." + std::to_string(10 + i % 90),
                              "Invoice " + std::to_string(i * 7) + " to a customer"});
        }
        return d;
    }();
    return doc;
}

store::DocumentKind<BenchDocument> kind() {
    store::DocumentKind<BenchDocument> k;
    k.prefix = "AUDIT_BENCH";
    k.label = "bench";
    k.check = [](const BenchDocument&) { return std::vector<records::ValidationIssue>{}; };
    k.write_stored = [](const BenchDocument& d, std::size_t size_hint) {
        return store::write_saved_form(d, size_hint);
    };
    k.read = [](const std::string& text) -> std::expected<BenchDocument, records::ValidationIssue> {
        auto d = BenchDocument::read_json(text);
        if (!d) return std::unexpected(records::ValidationIssue{"AUDIT_BENCH_DECODE_FAILED", d.error().message(), {}});
        return std::move(*d);
    };
    return k;
}

// A folder of the run's own, removed with its files when the program ends.
struct ScratchFolder {
    std::string path;
    ScratchFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "quarrow-store-bench-XXXXXX").string();
        path = ::mkdtemp(pattern.data());
    }
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

const std::string& scratch_folder() {
    static const ScratchFolder folder;
    return folder.path;
}

void BM_Serialise(benchmark::State& state) {
    for (auto _ : state) {
        auto text = store::write_saved_form(document());
        benchmark::DoNotOptimize(text);
        state.counters["MB"] = static_cast<double>(text->size()) / 1e6;
    }
}
BENCHMARK(BM_Serialise)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Decode(benchmark::State& state) {
    const std::string text = *store::write_saved_form(document());
    for (auto _ : state) {
        auto d = BenchDocument::read_json(text);
        benchmark::DoNotOptimize(d);
    }
}
BENCHMARK(BM_Decode)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_AtomicWrite(benchmark::State& state) {
    const std::string text = *store::write_saved_form(document());
    const std::string path = scratch_folder() + "/atomic.json";
    for (auto _ : state) {
        auto written = store::write_bytes_atomically(path, text);
        if (!written) state.SkipWithError(written.error().c_str());
    }
}
BENCHMARK(BM_AtomicWrite)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SaveOverAValidFile(benchmark::State& state) {
    const std::string path = scratch_folder() + "/document.json";
    (void)store::save_document(kind(), path, document());
    for (auto _ : state) {
        auto saved = store::save_document(kind(), path, document());
        if (!saved) state.SkipWithError(saved.error().message().c_str());
    }
}
BENCHMARK(BM_SaveOverAValidFile)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Load(benchmark::State& state) {
    const std::string path = scratch_folder() + "/document.json";
    (void)store::save_document(kind(), path, document());
    for (auto _ : state) {
        auto loaded = store::load_document(kind(), path);
        if (!loaded) state.SkipWithError(loaded.error().message().c_str());
        benchmark::DoNotOptimize(loaded);
    }
}
BENCHMARK(BM_Load)->Unit(benchmark::kMillisecond)->Iterations(3);

records::EngagementLedger made_ledger(const char* accepted_at) {
    auto built = project::build_engagement_ledger(
        "ledger-1", "eng-1", bench::make_project_import(bench::rows_from_environment("QUARROW_LEDGER_ROWS", 200000), 0),
        {"Sheet 'General Ledger'"}, "P. Preparer", bench::at(accepted_at));
    if (!built) std::abort();
    return std::move(*built);
}

const records::EngagementLedger& ledger() {
    static const records::EngagementLedger made = made_ledger("2025-03-01T10:00:00Z");
    return made;
}

const std::string& ledger_path() {
    static const std::string path = scratch_folder() + "/ledger.json";
    return path;
}

// The ledger saved over whatever file the case left at its path, timed.
void time_ledger_save(benchmark::State& state) {
    double seconds = 0;
    for (auto _ : state) {
        const bench::Clock::time_point start = bench::Clock::now();
        auto saved = store::save_document(project::engagement_ledger_kind(), ledger_path(), ledger());
        seconds = bench::seconds_since(start);
        if (!saved) state.SkipWithError(saved.error().message().c_str());
    }
    state.counters["save_seconds"] = seconds;
}

void BM_LedgerFileSave(benchmark::State& state) {
    const auto& kind = project::engagement_ledger_kind();
    if (!store::save_document(kind, ledger_path(), ledger())) return state.SkipWithError("the prior save failed");
    time_ledger_save(state);
    state.counters["rows"] = static_cast<double>(ledger().accepted.import_result.rows.size());
}
BENCHMARK(BM_LedgerFileSave)->Iterations(1)->Unit(benchmark::kSecond);

void BM_LedgerFileSaveOverEarlier(benchmark::State& state) {
    const auto& kind = project::engagement_ledger_kind();
    {
        const records::EngagementLedger earlier = made_ledger("2025-02-01T09:00:00Z");
        if (!store::save_document(kind, ledger_path(), earlier)) return state.SkipWithError("the prior save failed");
    }
    time_ledger_save(state);
}
BENCHMARK(BM_LedgerFileSaveOverEarlier)->Iterations(1)->Unit(benchmark::kSecond);

void BM_LedgerFileLoad(benchmark::State& state) {
    const auto& kind = project::engagement_ledger_kind();
    if (!store::save_document(kind, ledger_path(), ledger())) return state.SkipWithError("the save failed");
    double seconds = 0;
    for (auto _ : state) {
        const bench::Clock::time_point start = bench::Clock::now();
        auto loaded = store::load_document(kind, ledger_path());
        seconds = bench::seconds_since(start);
        if (!loaded) state.SkipWithError(loaded.error().message().c_str());
    }
    state.counters["load_seconds"] = seconds;

    bench::Clock::time_point start = bench::Clock::now();
    const auto text = store::write_saved_form(ledger());
    state.counters["serialise_seconds"] = bench::seconds_since(start);
    state.counters["MB"] = static_cast<double>(text->size()) / 1e6;
    auto read = platform::read_regular_file(ledger_path(), true, platform::JsonFastReader::padding);
    if (!read) return state.SkipWithError("cannot read the file");
    start = bench::Clock::now();
    const auto fast = records::read_json_document_fast<records::EngagementLedger>(*read, read->capacity());
    state.counters["decode_fast_seconds"] = bench::seconds_since(start);
    start = bench::Clock::now();
    const auto exact = records::EngagementLedger::read_json(*read);
    state.counters["decode_exact_seconds"] = bench::seconds_since(start);
    start = bench::Clock::now();
    const bool passed = exact && project::check_engagement_ledger(*exact).has_value();
    state.counters["check_seconds"] = bench::seconds_since(start);
    if (!fast || !passed) state.SkipWithError("the decoded ledger failed");
}
BENCHMARK(BM_LedgerFileLoad)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
