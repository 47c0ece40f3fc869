// Reading a finalised project's arguments, as a reopening receives them: straight from the call's
// text into the records (the fast path), against the exact path that parses the text into a tree
// first and reads the records from it. MB/s of payload text, and the step's own peak resident
// memory beyond what was resident before it. Also the project read alone as a document, on the
// fast path and on the exact text reader that the store's documents are read with. Making the
// project is not timed; QUARROW_PROJECT_ROWS changes the number of rows (20 000 by default).
//
// On a machine shared with four builds (load 17 on 8 threads), CPU time: 20 000 rows (180 MB),
// fast 1.0 s against 3.1 s for the tree, with the allocator keeping freed memory and using large
// pages (MIMALLOC_LARGE_OS_PAGES=1 MIMALLOC_RESET_DELAY=1000000 MIMALLOC_PAGE_RESET=0), and 4.3 s
// against 7.8 s without (1.37 million page faults against 0.16); 100 000 rows (900 MB) with those
// options, fast 10.5 s against 21.8 s, its own peak 1.3 GB against 2.8 GB. The time goes on
// building the records (some five times the text in small blocks of fresh memory), not on the
// parser. The project as a document, at 20 000 rows with those options: fast path 235 MB/s, the
// exact text reader 322 MB/s.
//
// Files sent as bytes at the defaults (310 MB of numbers), on a machine shared with other builds:
// the two arrays alone 445-519 ms (600-665 MB/s), the time going on each element's digits and on
// the fresh memory of the bytes themselves; the export's whole arguments (491 MB with the 20 000-row
// project) 2.5-3.2 s of CPU time against 23.5 s on the exact path (48 s elapsed, peak 2.6 GB over
// the start against 0.29 GB), the project's share read as in the reopening's case (0.96 s, 180 MB/s).

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "commands/argument_table.h"
#include "commands/command_arguments.h"
#include "commands/command_dispatcher.h"
#include "finalised_project.h"
#include "process_memory.h"

namespace {

using namespace quarrow;

std::size_t row_count() { return bench::rows_from_environment("QUARROW_PROJECT_ROWS", 20000); }

const records::AuditProject& project() {
    static const records::AuditProject p =
        bench::finalised_project(row_count(), bench::whole_ledger_facts(), bench::all_rule_kinds());
    return p;
}

const std::string& reopen_payload() {
    static const std::string payload = [] {
        std::string text = "{\"project\":";
        records::write_json_compact(project(), text);
        text += ",\"actor\":\"lead\",\"reason\":\"A second look at the credits\"}";
        return text;
    }();
    return payload;
}

// The payload as the shell hands it over: a string of its own, with room to spare at its end.
std::string handed_over(const std::string& payload) {
    std::string text;
    text.reserve(payload.size() + 64);
    text = payload;
    return text;
}

void report(benchmark::State& state, std::size_t bytes, double peak_mb, double before_mb) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
    state.counters["payload_MB"] = static_cast<double>(bytes) / 1e6;
    state.counters["peak_MB_over_start"] = peak_mb - before_mb;
    state.counters["rows"] = static_cast<double>(row_count());
}

void check_read(const auto& read) {
    if (!read || read->project != project()) {
        std::fprintf(stderr, "the arguments did not read back to the project\n");
        std::abort();
    }
}

void BM_ReopenArgumentsFast(benchmark::State& state) {
    const std::string& payload = reopen_payload();
    if (!platform::JsonFastReader::supported()) return state.SkipWithError("no SIMD reader on this processor");
    double peak = 0, before = 0;
    for (auto _ : state) {
        state.PauseTiming();
        commands::InvokeRequest request{"reopen_audit_project", commands::PayloadText{handed_over(payload), {}},
                                        commands::ReplyHandle(), "main"};
        before = bench::resident_mb();
        bench::reset_peak_memory();
        state.ResumeTiming();
        auto read = commands::args::reopen_audit_project::read_arguments(request);
        state.PauseTiming();
        peak = bench::status_mb("VmHWM");
        check_read(read);
        state.ResumeTiming();
    }
    report(state, payload.size(), peak, before);
}
BENCHMARK(BM_ReopenArgumentsFast)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ReopenArgumentsExact(benchmark::State& state) {
    const std::string& payload = reopen_payload();
    double peak = 0, before = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::string text = handed_over(payload);
        before = bench::resident_mb();
        bench::reset_peak_memory();
        state.ResumeTiming();
        commands::InvokeRequest request{"reopen_audit_project", commands::parse_invoke_payload(text, false).value(),
                                        commands::ReplyHandle(), "main"};
        std::string().swap(text);
        auto read = commands::args::reopen_audit_project::read_arguments(request);
        state.PauseTiming();
        peak = bench::status_mb("VmHWM");
        check_read(read);
        state.ResumeTiming();
    }
    report(state, payload.size(), peak, before);
}
BENCHMARK(BM_ReopenArgumentsExact)->Unit(benchmark::kMillisecond)->Iterations(1);

// The project alone as a document, read in place from a buffer with room to spare.
void BM_ProjectDocumentFast(benchmark::State& state) {
    std::string text;
    records::write_json_compact(project(), text);
    text.reserve(text.size() + 64);
    for (auto _ : state) {
        auto read = records::read_json_document_fast<records::AuditProject>(text, text.capacity());
        if (!read) std::abort();
        benchmark::DoNotOptimize(read);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ProjectDocumentFast)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same on the exact text reader, which documents are read with.
void BM_ProjectDocumentExact(benchmark::State& state) {
    std::string text;
    records::write_json_compact(project(), text);
    for (auto _ : state) {
        auto read = records::read_json_document<records::AuditProject>(text);
        if (!read) std::abort();
        benchmark::DoNotOptimize(read);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ProjectDocumentExact)->Unit(benchmark::kMillisecond)->Iterations(3);

// Files sent as bytes, as the working paper's export receives them: the project, a workbook of
// random bytes (QUARROW_WORKBOOK_KB, 7 300 by default) and a packet of JSON text (QUARROW_PACKET_KB,
// 79 000), each as an array of numbers; about 330 MB of numbers at the defaults. The project alone
// is read in the cases above; the counters give the bytes' share of the text.
std::vector<std::uint8_t> workbook_bytes() {
    std::vector<std::uint8_t> bytes(bench::rows_from_environment("QUARROW_WORKBOOK_KB", 7300) * 1024);
    std::mt19937 random(42);
    for (std::uint8_t& b : bytes) b = static_cast<std::uint8_t>(random());
    return bytes;
}

std::vector<std::uint8_t> packet_bytes() {
    const std::size_t size = bench::rows_from_environment("QUARROW_PACKET_KB", 79000) * 1024;
    std::string text;
    records::write_json_compact(project(), text);
    std::vector<std::uint8_t> bytes;
    bytes.reserve(size);
    while (bytes.size() < size)
        bytes.insert(bytes.end(), text.begin(), text.begin() + std::min(text.size(), size - bytes.size()));
    return bytes;
}

void append_bytes(std::string& out, const std::vector<std::uint8_t>& bytes) {
    out += '[';
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i) out += ',';
        out += std::to_string(bytes[i]);
    }
    out += ']';
}

struct ExportPayload {
    std::string text;
    std::size_t numbers = 0;  // the bytes of text that are the two arrays
    std::vector<std::uint8_t> workbook, packet;
};

const ExportPayload& export_payload() {
    static const ExportPayload made = [] {
        ExportPayload p;
        p.workbook = workbook_bytes();
        p.packet = packet_bytes();
        p.text = "{\"project\":";
        records::write_json_compact(project(), p.text);
        p.text += ",\"bytes\":";
        std::size_t before = p.text.size();
        append_bytes(p.text, p.workbook);
        p.numbers = p.text.size() - before;
        p.text += ",\"suggestedName\":\"Q4\",\"actor\":\"lead\",\"jsonBytes\":";
        before = p.text.size();
        append_bytes(p.text, p.packet);
        p.numbers += p.text.size() - before;
        p.text += "}";
        return p;
    }();
    return made;
}

void check_export_read(const auto& read) {
    const ExportPayload& p = export_payload();
    if (!read || read->bytes != p.workbook || read->json_bytes != p.packet || read->project != project()) {
        std::fprintf(stderr, "the export's arguments did not read back\n");
        std::abort();
    }
}

void export_arguments(benchmark::State& state, bool fast) {
    const ExportPayload& p = export_payload();
    if (fast && !platform::JsonFastReader::supported()) return state.SkipWithError("no SIMD reader on this processor");
    double peak = 0, before = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::string text = handed_over(p.text);
        before = bench::resident_mb();
        bench::reset_peak_memory();
        state.ResumeTiming();
        commands::InvokeRequest request{"export_audit_selection_workbook", commands::PayloadText{std::move(text), {}},
                                        commands::ReplyHandle(), "main"};
        if (!fast)
            request.payload =
                commands::parse_invoke_payload(std::get<commands::PayloadText>(request.payload).text.view(), false)
                    .value();
        auto read = commands::args::export_audit_selection_workbook::read_arguments(request);
        state.PauseTiming();
        peak = bench::status_mb("VmHWM");
        check_export_read(read);
        state.ResumeTiming();
    }
    report(state, p.text.size(), peak, before);
    state.counters["numbers_MB"] = static_cast<double>(p.numbers) / 1e6;
}

void BM_ExportArgumentsFast(benchmark::State& state) { export_arguments(state, true); }
BENCHMARK(BM_ExportArgumentsFast)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ExportArgumentsExact(benchmark::State& state) { export_arguments(state, false); }
BENCHMARK(BM_ExportArgumentsExact)->Unit(benchmark::kMillisecond)->Iterations(1);

// The two arrays alone, in the sample save's call, which carries no project.
void BM_ByteArgumentsFast(benchmark::State& state) {
    const ExportPayload& p = export_payload();
    std::string payload = "{\"jsonBytes\":";
    append_bytes(payload, p.packet);
    payload += ",\"destination\":\"/tmp/x\",\"xlsxBytes\":";
    append_bytes(payload, p.workbook);
    payload += "}";
    if (!platform::JsonFastReader::supported()) return state.SkipWithError("no SIMD reader on this processor");
    double peak = 0, before = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::string text = handed_over(payload);
        before = bench::resident_mb();
        bench::reset_peak_memory();
        state.ResumeTiming();
        commands::InvokeRequest request{"save_audit_sample_to_zelvik_folder",
                                        commands::PayloadText{std::move(text), {}}, commands::ReplyHandle(), "main"};
        auto read = commands::args::save_audit_sample_to_zelvik_folder::read_arguments(request);
        state.PauseTiming();
        peak = bench::status_mb("VmHWM");
        if (!read || read->json_bytes != p.packet || read->xlsx_bytes != p.workbook) std::abort();
        state.ResumeTiming();
    }
    report(state, payload.size(), peak, before);
}
BENCHMARK(BM_ByteArgumentsFast)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
