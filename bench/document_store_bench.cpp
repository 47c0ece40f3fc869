// Costs of the document store on a document the size of an engagement with a 500 000-row
// import: a whole save (path check, reading and decoding the prior file, rewriting it as the
// backup, writing the new one) and a whole load, beside their parts: serialising, decoding and
// the atomic write to disk alone. The document is a stand-in of plain rows; the engagement's own
// checks come on top of these figures.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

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
    k.write_stored = [](const BenchDocument& d) { return store::write_saved_form(d); };
    k.read = [](std::string_view text) -> std::expected<BenchDocument, records::ValidationIssue> {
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

}  // namespace
