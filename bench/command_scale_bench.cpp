// The project commands on a large section, called through the dispatcher as the page calls them:
// a previewed project (QUARROW_PROJECT_ROWS rows, 20 000 unless set) is finalised as its first run;
// the finalised project is reopened, and the reopened one has its details changed and is previewed
// again. Each call is timed from its JSON text to its answer, with the process's peak resident size
// during the call (the call's own arguments text included, as the program holds it). Before the
// calls, the compact and pretty writers' speed over the project's record.
//
// Each command keeps only the text it is sent, so that one call's peak is not another's leftover.
// Run with 100 000 rows only under the shared lock (flock /tmp/quarrow-bigrun.lock): such a call
// holds several GB.
//
// On a quiet 8-thread machine, one finalised run, the arguments handed over as text as the window
// hands them: at 20 000 rows (180 MB) finalise 1.92 s, reopen 2.10 s, update details 2.19 s,
// preview 2.15 s, peaks 1.39-1.74 GB with the benchmark's own texts; at 100 000 rows (900 MB)
// 9.76, 9.58, 9.50 and 9.98 s, peaks 5.0-6.0 GB of which the call's own rise is 1.8-2.5 GB. A
// reopening's steps at 100 000 rows: reading the project 4.1 s (215 MB/s), its check 1.3 s, the
// operation 0.8 s, writing the reply 2.4 s. Until the calls were handed their text, this benchmark
// parsed each payload into a tree first, which the program never does, and gave 2.8-3.7 s at
// 20 000 rows.

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "command_caller.h"
#include "finalised_project.h"
#include "import/population_build.h"
#include "import/population_integrity.h"
#include "platform/json/json_fast_reader.h"
#include "platform/work_in_stretches.h"
#include "process_memory.h"
#include "project/call_derivations.h"
#include "project/project_checks.h"
#include "project/project_command_result.h"
#include "project/project_details.h"
#include "project/project_finalisation.h"
#include "project/project_history.h"
#include "project/project_population.h"
#include "project/project_preview.h"
#include "project/project_validation.h"
#include "project/snapshot_verification.h"
#include "records/record_forms_machinery.h"
#include "risk_ledger.h"
#include "selection/selection_preview.h"

namespace {

using namespace quarrow;
using bench::at;
using Stopwatch = std::chrono::steady_clock;

double seconds_since(Stopwatch::time_point start) {
    return std::chrono::duration<double>(Stopwatch::now() - start).count();
}

// The page faults the process has taken so far (each a first touch of a page).
double page_faults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_minflt + usage.ru_majflt);
}

std::size_t row_count() { return bench::rows_from_environment("QUARROW_PROJECT_ROWS", 20000); }

// The projects' compact texts, made once; each stage takes what it needs and lets go.
struct Texts {
    std::string previewed;  // previewed, not yet finalised
    std::string finalised;  // the same, finalised as the first run
    std::string reopened;   // the project the reopening answered
};

Texts& texts() {
    static Texts t = [] {
        Texts out;
        records::AuditProject p = bench::accepted_project(row_count(), bench::whole_ledger_facts(),
                                                          bench::all_rule_kinds().methodology.audit_objective);
        records::PopulationDefinition definition;
        definition.sampling_unit = records::SamplingUnitKind::line;
        bench::must(project::build_project_population(p, definition, "auditor", at("2025-03-02T10:00:00Z")), "build");
        bench::configure_random_draw(p, bench::all_rule_kinds(), at("2025-03-02T11:00:00Z"));
        bench::must(project::preview_project_selection(p, "auditor", at("2025-03-02T12:00:00Z")), "preview");
        p.write_json_compact(out.previewed);
        bench::must(project::finalise_project_selection(p, {"run-1", "auditor", "2025-03-02T13:00:00Z", std::nullopt},
                                                        std::nullopt),
                    "finalise");
        p.write_json_compact(out.finalised);
        return out;
    }();
    return t;
}

// The project of a ProjectCommandResult's text: its first member, up to the result's own
// "validationIssues" key (a key's quotation marks are never escaped, and the project holds no
// member of that name at its top level after which the result's could come).
std::string project_of_reply(const std::string& reply) {
    constexpr std::string_view head = "{\"project\":";
    constexpr std::string_view tail = ",\"validationIssues\":";
    const std::size_t end = reply.rfind(tail);
    if (!reply.starts_with(head) || end == std::string::npos) {
        std::fprintf(stderr, "not a project result: %.400s\n", reply.c_str());
        std::abort();
    }
    return reply.substr(head.size(), end - head.size());
}

std::string arguments(const std::string& project, std::string_view rest) {
    std::string text;
    text.reserve(project.size() + rest.size() + 16);
    text += "{\"project\":";
    text += project;
    text += rest;
    return text;
}

// With QUARROW_SCALE_ARGUMENTS_DIR set, each call's arguments are also written there as
// <command>.json, for running the same call through another build's quarrow_invoke.
void keep_arguments(const char* command, const std::string& args) {
    const char* dir = std::getenv("QUARROW_SCALE_ARGUMENTS_DIR");
    if (dir == nullptr || *dir == '\0') return;
    const std::string path = std::string(dir) + "/" + command + ".json";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr || std::fwrite(args.data(), 1, args.size(), f) != args.size() || std::fclose(f) != 0) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        std::abort();
    }
}

// One call from its text to its answer, with the seconds and the peak resident size it took.
std::string timed_call(benchmark::State& state, const char* command, std::string args) {
    keep_arguments(command, args);
    bench::Caller caller(at("2025-03-04T09:00:00Z"));
    std::string reply;
    double seconds = 0, peak_gb = 0, before_gb = 0, faults = 0;
    for (auto _ : state) {
        before_gb = bench::status_gb("VmRSS");
        bench::reset_peak_memory();
        const double faults_before = page_faults();
        const Stopwatch::time_point start = Stopwatch::now();
        bench::Answer answer = caller.call(command, args);
        seconds = seconds_since(start);
        faults = page_faults() - faults_before;
        peak_gb = bench::status_gb("VmHWM");
        if (!answer.ok) {
            std::fprintf(stderr, "%s failed: %.400s\n", command, answer.text.c_str());
            std::abort();
        }
        reply = std::move(answer.text);
    }
    state.counters["seconds"] = seconds;
    state.counters["peak_GB"] = peak_gb;
    state.counters["before_GB"] = before_gb;
    state.counters["page_faults"] = faults;
    state.counters["arguments_MB"] = static_cast<double>(args.size()) / 1e6;
    state.counters["reply_MB"] = static_cast<double>(reply.size()) / 1e6;
    state.counters["rows"] = static_cast<double>(row_count());
    return reply;
}

// The writers over the finalised project's record: into a buffer already grown and touched (the
// writers' own speed), and into a fresh one, as a reply is written. The best of a few runs.
void BM_WriteProject(benchmark::State& state) {
    const auto project =
        std::make_unique<records::AuditProject>(records::AuditProject::read_json(texts().finalised).value());
    struct Form {
        const char* name;
        void (*write)(const records::AuditProject&, std::string&);
        std::size_t bytes = 0;
        double warm_s = 1e9, fresh_s = 1e9;
    };
    Form forms[] = {
        {"compact", [](const records::AuditProject& p, std::string& out) { p.write_json_compact(out); }},
        {"pretty", [](const records::AuditProject& p, std::string& out) { p.write_json_pretty(out); }},
    };
    for (auto _ : state) {
        for (Form& form : forms) {
            std::string warm;
            for (int round = 0; round < 4; ++round) {
                warm.clear();
                Stopwatch::time_point start = Stopwatch::now();
                form.write(*project, warm);
                if (round > 0) form.warm_s = std::min(form.warm_s, seconds_since(start));
                form.bytes = warm.size();
            }
            std::string().swap(warm);
            for (int round = 0; round < 3; ++round) {
                Stopwatch::time_point start = Stopwatch::now();
                std::string fresh;
                form.write(*project, fresh);
                form.fresh_s = std::min(form.fresh_s, seconds_since(start));
                benchmark::DoNotOptimize(fresh);
            }
        }
    }
    for (const Form& form : forms) {
        const double bytes = static_cast<double>(form.bytes);
        state.counters[std::string(form.name) + "_MB"] = bytes / 1e6;
        state.counters[std::string(form.name) + "_GBps"] = bytes / form.warm_s / 1e9;
        state.counters[std::string(form.name) + "_fresh_GBps"] = bytes / form.fresh_s / 1e9;
    }
}
BENCHMARK(BM_WriteProject)->Iterations(1)->Unit(benchmark::kMillisecond);

// Where each command's time goes: its steps called one by one on the calling thread, as the
// command calls them (the project read from its text, the received project's check, the operation,
// the reply's check, writing the reply, freeing it), each timed in seconds. Then the received
// project's check taken apart on the finalised project: each of its derivations alone, on every
// core. The texts are only read here, so the dispatcher calls below see them whole.
struct Phases {
    double read = 0, check = 0, operation = 0, reply_check = 0, write = 0, free = 0;
};

template <class Operation>
Phases phases_of(const std::string& text, Operation operation, std::string* reply_project = nullptr) {
    Phases out;
    // Read as a command reads its arguments: on the fast path, in place, from a text with room
    // after its end.
    std::string padded;
    padded.reserve(text.size() + platform::JsonFastReader::padding);
    padded = text;
    Stopwatch::time_point start = Stopwatch::now();
    auto read = records::read_json_document_fast<records::AuditProject>(padded, padded.capacity());
    if (!read) std::abort();
    auto project = std::make_unique<records::AuditProject>(std::move(*read));
    read.reset();
    out.read = seconds_since(start);
    project::CallDerivations call;
    start = Stopwatch::now();
    if (!project::validate_audit_project(*project, 0, call).empty()) std::abort();
    out.check = seconds_since(start);
    start = Stopwatch::now();
    bench::must(operation(*project, call), "operation");
    call.keep_state_fingerprint(*project);
    out.operation = seconds_since(start);
    start = Stopwatch::now();
    auto result = std::make_unique<records::ProjectCommandResult>(
        project::validated_project_response(std::move(*project), 0, call));
    out.reply_check = seconds_since(start);
    if (!result->validation_issues.empty()) std::abort();
    project.reset();
    start = Stopwatch::now();
    std::string reply;
    result->write_json_compact(reply);
    out.write = seconds_since(start);
    start = Stopwatch::now();
    result.reset();
    out.free = seconds_since(start);
    if (reply_project != nullptr) *reply_project = project_of_reply(reply);
    return out;
}

void put_phases(benchmark::State& state, const std::string& name, const Phases& p) {
    state.counters[name + "_1read"] = p.read;
    state.counters[name + "_2check"] = p.check;
    state.counters[name + "_3op"] = p.operation;
    state.counters[name + "_4reply_check"] = p.reply_check;
    state.counters[name + "_5write"] = p.write;
    state.counters[name + "_6free"] = p.free;
}

void BM_CommandPhases(benchmark::State& state) {
    const platform::Timestamp now = at("2025-03-04T09:00:00Z");
    for (auto _ : state) {
        put_phases(state, "finalise",
                   phases_of(texts().previewed, [&](records::AuditProject& p, project::CallDerivations& call) {
                       return project::finalise_project_selection(
                           p, {"run-1", "auditor", project::finalisation_time_text(now), std::nullopt}, std::nullopt, 0,
                           &call);
                   }));
        std::string reopened;
        put_phases(state, "reopen",
                   phases_of(
                       texts().finalised,
                       [&](records::AuditProject& p, project::CallDerivations& call) {
                           return project::reopen_project(p, "lead", "A second look", now, 0, &call);
                       },
                       &reopened));
        put_phases(state, "update", phases_of(reopened, [&](records::AuditProject& p, project::CallDerivations&) {
                       records::AuditProjectDetails details = p.details;
                       details.gl_source_description = "General ledger FY2025, second extract";
                       return project::update_project_details(p, std::move(details), "lead", now);
                   }));
        put_phases(state, "preview", phases_of(reopened, [&](records::AuditProject& p, project::CallDerivations& call) {
                       return project::preview_project_selection(p, "auditor", now, &call);
                   }));
    }
}
BENCHMARK(BM_CommandPhases)->Iterations(1)->Unit(benchmark::kMillisecond);

// The received project's check on the finalised project, and each of its derivations alone.
void BM_CheckParts(benchmark::State& state) {
    const auto p = std::make_unique<records::AuditProject>(records::AuditProject::read_json(texts().finalised).value());
    const records::FinalisedSelectionSnapshot& s = p->finalised_snapshots.front();
    const auto timed = [&](const char* name, auto&& fn) {
        const Stopwatch::time_point start = Stopwatch::now();
        fn();
        state.counters[name] = seconds_since(start);
    };
    for (auto _ : state) {
        timed("check_whole", [&] { benchmark::DoNotOptimize(project::validate_audit_project(*p, 0)); });
        timed("project_fingerprint", [&] { benchmark::DoNotOptimize(project::project_state_fingerprint(*p)); });
        timed("snapshot_fingerprint", [&] { benchmark::DoNotOptimize(project::finalised_snapshot_fingerprint(s)); });
        // The two as the check took them before one pass fed both: side by side, each its own pass.
        timed("fingerprints_side_by_side", [&] {
            platform::run_side_by_side({[&] { benchmark::DoNotOptimize(project::project_state_fingerprint(*p)); },
                                        [&] { benchmark::DoNotOptimize(project::finalised_snapshot_fingerprint(s)); }},
                                       0);
        });
        timed("fingerprints_one_pass",
              [&] { benchmark::DoNotOptimize(project::project_state_and_snapshot_fingerprints(*p, {true})); });
        timed("import_passes",
              [&] { benchmark::DoNotOptimize(project::import_passes(p->accepted_import->import_result)); });
        timed("population_rebuild", [&] {
            const auto rebuilt = import::build_population(p->accepted_import->import_result, *p->population_definition);
            benchmark::DoNotOptimize(*rebuilt == *p->population);
        });
        timed("integrity", [&] { benchmark::DoNotOptimize(import::validate_integrity(*p->population)); });
        timed("preview", [&] {
            benchmark::DoNotOptimize(
                selection::preview_selection(*p->population, *p->risk_config, *p->sampling_plan, 0));
        });
        timed("run_verification", [&] { benchmark::DoNotOptimize(project::verify_snapshot_sample_run(s, 0)); });
        timed("snapshot_equal_inputs", [&] {
            benchmark::DoNotOptimize(s.accepted_import->import_result == p->accepted_import->import_result &&
                                     s.population == *p->population);
        });
        timed("snapshot_check_alone", [&] { benchmark::DoNotOptimize(project::validate_finalised_snapshots(s, 0)); });
    }
}
BENCHMARK(BM_CheckParts)->Iterations(1)->Unit(benchmark::kMillisecond);

// The previewed project finalised: its answer holds the one finalised run.
void BM_FinaliseAuditSelection(benchmark::State& state) {
    std::string args = arguments(texts().previewed, ",\"runId\":\"run-1\",\"actor\":\"auditor\"}");
    std::string().swap(texts().previewed);
    timed_call(state, "finalise_audit_selection", std::move(args));
}
BENCHMARK(BM_FinaliseAuditSelection)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_ReopenAuditProject(benchmark::State& state) {
    std::string args = arguments(texts().finalised, ",\"actor\":\"lead\",\"reason\":\"A second look at the credits\"}");
    std::string().swap(texts().finalised);
    texts().reopened = project_of_reply(timed_call(state, "reopen_audit_project", std::move(args)));
}
BENCHMARK(BM_ReopenAuditProject)->Iterations(1)->Unit(benchmark::kMillisecond);

// A finalised project's details change only once it is reopened.
void BM_UpdateAuditProjectDetails(benchmark::State& state) {
    timed_call(state, "update_audit_project_details",
               arguments(texts().reopened,
                         ",\"details\":{\"glSourceDescription\":\"General ledger FY2025, second extract\","
                         "\"accountOrCycle\":\"All accounts\",\"auditObjective\":\"Occurrence of revenue\","
                         "\"completenessPopulationDescription\":null},\"actor\":\"lead\"}"));
}
BENCHMARK(BM_UpdateAuditProjectDetails)->Iterations(1)->Unit(benchmark::kMillisecond);

// The reopened project (one finalised run) previewed again.
void BM_PreviewAuditSelection(benchmark::State& state) {
    std::string args = arguments(texts().reopened, ",\"actor\":\"auditor\"}");
    std::string().swap(texts().reopened);
    timed_call(state, "preview_audit_selection", std::move(args));
}
BENCHMARK(BM_PreviewAuditSelection)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
