// The working paper's export over a paired project of the project benchmarks' ledger (20 000 rows
// by default; QUARROW_EXPORT_ROWS changes it): line units, a random draw of 500 a side, finalised
// through the paired finalisation; its working paper and packet built by the page's own builders
// (node ui/bench/run.mjs --export, which needs `npm ci` in ui/) from the project's JSON; then
// exported.
//
// Steps: the export's own work (the evidence, the read-back of the workbook, the packet's read,
// the two new files, the history event) and, beside it, what every project command pays (reading
// the arguments, the received project's check, the reply's check). Counters in milliseconds; the
// peak growth of the resident size over the held size during the export's own steps, and during
// the whole command through the dispatcher. Run one case per process for the peaks.
//
// 20 000 rows on a busy 8-thread machine (load 15 to 24): the page's builders take 33-39 s for the
// workbook (7.1 MB) and 5-6 s for the packet (77 MB: every side's whole model). The export's own
// steps: evidence 84-112 ms, read-back 525-682 ms, the packet's read 0.85-2.5 s, the workbook's
// write 20 ms, the packet's write 2.4 s (its stored form and the flush of 84 MB), history
// 456-786 ms; beside them the argument reading 30-31 s (the two files arrive as JSON arrays of
// numbers: about 330 MB of text), the received check 3.6-4.2 s and the reply's check 2.9-3.9 s.
// The whole command 62 s (33 s of processor time), 2.7 GB above the held size at its peak.
// The arguments are read from the text as the dispatcher hands it over; the byte arrays are now
// read straight from it (see argument_read_bench's export case for their figures).

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>

#include "command_caller.h"
#include "commands/argument_table.h"
#include "commands/document_store_service.h"
#include "commands/export_commands.h"
#include "commands/paired_selection_commands.h"
#include "finalised_project.h"
#include "ledger_shape.h"
#include "paper/workbook_check.h"
#include "process_memory.h"
#include "project/project_command_result.h"
#include "project/project_validation.h"
#include "records/record_forms_machinery.h"

namespace {

using namespace quarrow;
using bench::at;
using bench::PeakSampler;
using bench::resident_mb;
using Stopwatch = bench::Clock;
namespace fs = std::filesystem;

std::size_t row_count() { return bench::rows_from_environment("QUARROW_EXPORT_ROWS", 20000); }

const platform::Timestamp kNow = at("2025-03-03T09:00:00Z");
const platform::Timestamp kExported = at("2025-03-04T09:00:00Z");

std::string read_all(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string bytes_json(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() * 4 + 2);
    out += '[';
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i) out += ',';
        out += std::to_string(static_cast<unsigned char>(bytes[i]));
    }
    out += ']';
    return out;
}

struct Prepared {
    fs::path dir;
    records::AuditProject project;
    std::string workbook;
    std::string packet;
    std::string arguments;
};

// A debit and a credit side of line units drawn 500 each and finalised as the pair "Q4".
records::AuditProject paired_project() {
    records::RiskConfig config = bench::all_rule_kinds();
    records::AuditProject p =
        bench::accepted_project(row_count(), bench::whole_ledger_facts(), config.methodology.audit_objective);
    records::PopulationDefinition debit;
    debit.sampling_unit = records::SamplingUnitKind::line;
    debit.sign_scope = records::SignScope::debits;
    records::PopulationDefinition credit = debit;
    credit.sign_scope = records::SignScope::credits;
    records::AuditProject trial = p;
    bench::must(project::build_project_population(trial, debit, "auditor", at("2025-03-02T10:00:00Z")), "build");
    config = bench::configure_random_draw(trial, std::move(config), at("2025-03-02T11:00:00Z"));
    records::SamplingPlan plan = bench::random_draw_plan();
    plan.method = records::SamplingMethod::Random{500};
    auto done = commands::finalise_audit_selection_pair(std::move(p), {debit, credit, std::move(config), plan}, "Q4",
                                                        "lead", std::nullopt, kNow);
    if (!done) {
        std::fprintf(stderr, "finalise failed: %s\n", done.error().message.c_str());
        std::abort();
    }
    return std::move(done->workspace.project);
}

const Prepared& prepared() {
    static const Prepared made = [] {
        Prepared p;
        p.dir = fs::temp_directory_path() / ("quarrow-export-bench-" + std::to_string(::getpid()));
        fs::create_directories(p.dir);
        p.project = paired_project();
        std::string json;
        records::write_json_compact(p.project, json);
        std::ofstream(p.dir / "project.json", std::ios::binary) << json;
        const std::string command = "node '" + std::string(QUARROW_SOURCE_DIR) + "/ui/bench/run.mjs' --export '" +
                                    (p.dir / "project.json").string() + "' '" + p.dir.string() + "' >&2";
        if (std::system(command.c_str()) != 0) {
            std::fprintf(stderr, "the page's builders failed: %s\n", command.c_str());
            std::abort();
        }
        p.workbook = read_all(p.dir / "paper.xlsx");
        p.packet = read_all(p.dir / "packet.json");
        p.arguments = "{\"project\":" + json + ",\"bytes\":" + bytes_json(p.workbook) +
                      ",\"suggestedName\":\"Q4\",\"actor\":\"lead\",\"jsonBytes\":" + bytes_json(p.packet) + "}";
        return p;
    }();
    return made;
}

double ms_since(Stopwatch::time_point start) { return bench::seconds_since(start) * 1000.0; }

class NoReply final : public commands::ReplySink {
public:
    void send_success(std::string) override {}
    void send_error(std::string) override {}
};

void BM_ExportSteps(benchmark::State& state) {
    const Prepared& p = prepared();
    const std::span<const std::uint8_t> workbook(reinterpret_cast<const std::uint8_t*>(p.workbook.data()),
                                                 p.workbook.size());
    const std::span<const std::uint8_t> packet_bytes(reinterpret_cast<const std::uint8_t*>(p.packet.data()),
                                                     p.packet.size());
    commands::DiskDocumentStore documents;
    int round = 0;
    for (auto _ : state) {
        // The text as the dispatcher hands it over, a string of its own with room to spare.
        std::string text;
        text.reserve(p.arguments.size() + 64);
        text = p.arguments;
        // Paid by every project command.
        Stopwatch::time_point start = Stopwatch::now();
        commands::InvokeRequest request{"export_audit_selection_workbook", commands::PayloadText{std::move(text), {}},
                                        commands::ReplyHandle(std::make_unique<NoReply>()), "main"};
        auto arguments = commands::args::export_audit_selection_workbook::read_arguments(request);
        if (!arguments) std::abort();
        state.counters["ms_arguments"] = ms_since(start);
        start = Stopwatch::now();
        if (!project::validate_audit_project(arguments->project).empty()) std::abort();
        state.counters["ms_received_check"] = ms_since(start);

        // The export's own steps.
        const double held = resident_mb();
        PeakSampler sampler;
        start = Stopwatch::now();
        const auto evidence = paper::build_export_evidence(arguments->project);
        if (!evidence) std::abort();
        state.counters["ms_evidence"] = ms_since(start);
        start = Stopwatch::now();
        if (auto verified = paper::verify_export_workbook(workbook, *evidence); !verified) {
            std::fprintf(stderr, "read-back failed: %s\n", verified.error().message.c_str());
            std::abort();
        }
        state.counters["ms_read_back"] = ms_since(start);
        start = Stopwatch::now();
        const auto packet = commands::read_export_json_packet(packet_bytes);
        if (!packet) std::abort();
        state.counters["ms_packet_read"] = ms_since(start);
        start = Stopwatch::now();
        const fs::path target = p.dir / ("steps-" + std::to_string(++round) + ".xlsx");
        if (!documents.write_new_file(target, p.workbook)) std::abort();
        state.counters["ms_workbook_write"] = ms_since(start);
        start = Stopwatch::now();
        if (!commands::write_export_json_packet(documents, target, *packet)) std::abort();
        state.counters["ms_packet_write"] = ms_since(start);
        start = Stopwatch::now();
        const std::string digest = platform::sha256_hex(p.workbook);
        state.counters["ms_digest"] = ms_since(start);
        start = Stopwatch::now();
        bench::must(
            commands::append_export_history(arguments->project, "lead", target.filename().string(), digest, kExported),
            "history");
        state.counters["ms_history"] = ms_since(start);
        state.counters["own_peak_growth_MB"] = sampler.finish() - held;

        start = Stopwatch::now();
        const records::ProjectCommandResult reply = project::validated_project_response(std::move(arguments->project));
        state.counters["ms_reply_check"] = ms_since(start);
        if (!reply.validation_issues.empty()) std::abort();
    }
    state.counters["rows"] = static_cast<double>(row_count());
    state.counters["workbook_KB"] = static_cast<double>(p.workbook.size()) / 1024.0;
    state.counters["packet_KB"] = static_cast<double>(p.packet.size()) / 1024.0;
}
BENCHMARK(BM_ExportSteps)->Iterations(3)->Unit(benchmark::kMillisecond);

// The whole command from the page's arguments to its answer, through the dispatcher.
void BM_ExportCommand(benchmark::State& state) {
    const Prepared& p = prepared();
    int round = 0;
    for (auto _ : state) {
        const fs::path target = p.dir / ("command-" + std::to_string(++round) + ".xlsx");
        bench::Caller caller(kExported, {commands::FileDialogChoice{target}});
        const double held = resident_mb();
        PeakSampler sampler;
        const Stopwatch::time_point start = Stopwatch::now();
        const bench::Answer answer = caller.call("export_audit_selection_workbook", p.arguments);
        state.counters["ms_command"] = ms_since(start);
        state.counters["peak_growth_MB"] = sampler.finish() - held;
        if (!answer.ok) {
            std::fprintf(stderr, "export failed: %s\n", answer.text.substr(0, 400).c_str());
            std::abort();
        }
    }
    state.counters["rows"] = static_cast<double>(row_count());
}
BENCHMARK(BM_ExportCommand)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
