// How long the window's thread is held by a call that carries a finalised project: from the shell
// handing the call over to route_call returning, for an async command (a preview) and a sync one
// (the import's account summary). The payload is read where the command runs, a task worker or
// the command thread, so this should stay flat however large the project; the answer is awaited
// after that timing and reported beside it. QUARROW_PROJECT_ROWS sets the number of rows (100 000
// here).
//
// On an 8-thread machine: 0.12 ms for a preview call carrying a 900 MB project of 100 000 rows.
// Shared with four other builds: 0.17 ms for the preview and 0.06 ms for the account summary (a
// sync command, answered 21 s later from the command thread), 6.4 GB peak.

#include <benchmark/benchmark.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "commands/app_config.h"
#include "commands/command_bodies.h"
#include "commands/command_dispatcher.h"
#include "commands/stand_ins.h"
#include "finalised_project.h"
#include "ledger_shape.h"
#include "project/project_finalisation.h"
#include "records/record_forms_machinery.h"

namespace {

using namespace quarrow;
using bench::seconds_since;
using Stopwatch = bench::Clock;

std::size_t row_count() { return bench::rows_from_environment("QUARROW_PROJECT_ROWS", 100000); }

// The arguments of a selection preview: a project finalised once and reopened, so that it carries
// its snapshot and can be previewed again, and the actor.
const std::string& preview_payload() {
    static const std::string payload = [] {
        records::AuditProject p =
            bench::finalised_project(row_count(), bench::whole_ledger_facts(), bench::all_rule_kinds());
        bench::must(project::reopen_project(p, "lead", "A second look", bench::at("2025-03-03T08:00:00Z")), "reopen");
        std::string text = "{\"project\":";
        records::write_json_compact(p, text);
        text += ",\"actor\":\"lead\"}";
        return text;
    }();
    return payload;
}

// Takes the answer on whichever thread gives it, and lets the benchmark wait for it.
struct Awaited {
    std::mutex mutex;
    std::condition_variable answered;
    bool done = false;
};

class AwaitedAnswer final : public commands::ReplySink {
public:
    explicit AwaitedAnswer(Awaited& into) : into_(into) {}
    void send_success(std::string) override { finish(); }
    void send_error(std::string error) override {
        std::fprintf(stderr, "the call failed: %.400s\n", error.c_str());
        std::abort();
    }

private:
    void finish() {
        std::lock_guard lock(into_.mutex);
        into_.done = true;
        into_.answered.notify_all();
    }
    Awaited& into_;
};

// Routes one call of `command` with the payload and reports the time route_call held the caller.
void route_once(benchmark::State& state, const char* command) {
    const std::string& payload = preview_payload();
    commands::TaskRuntime runtime(2, 2);
    commands::ScriptedDialogService dialogs({});
    commands::FixedClock clock(bench::at("2025-03-03T09:00:00Z"));
    commands::FixedEnvironment environment({});
    commands::DiskDocumentStore documents;
    commands::PageRecovery recovery;
    commands::CommandDispatcher dispatcher({runtime, dialogs, clock, environment, documents, recovery},
                                           commands::program_command_handlers());
    commands::PermissionTable permissions;
    permissions.permit(command, "main");
    double seconds = 0;
    double answered = 0;
    for (auto _ : state) {
        Awaited awaited;
        // The shell's copy of the text is made before the call reaches route_call; not timed.
        commands::IncomingCall call{command, payload, false, "main", true};
        const Stopwatch::time_point start = Stopwatch::now();
        commands::route_call(dispatcher, permissions, std::move(call),
                             commands::ReplyHandle(std::make_unique<AwaitedAnswer>(awaited)));
        seconds = seconds_since(start);
        std::unique_lock lock(awaited.mutex);
        awaited.answered.wait(lock, [&] { return awaited.done; });
        answered = seconds_since(start);
    }
    state.counters["ms_window_thread"] = seconds * 1000;
    state.counters["ms_answered"] = answered * 1000;
    state.counters["payload_MB"] = static_cast<double>(payload.size()) / 1e6;
    state.counters["rows"] = static_cast<double>(row_count());
}

void BM_RouteAsyncCall(benchmark::State& state) { route_once(state, "preview_audit_selection"); }
BENCHMARK(BM_RouteAsyncCall)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_RouteSyncCall(benchmark::State& state) { route_once(state, "summarise_audit_import_accounts"); }
BENCHMARK(BM_RouteSyncCall)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
