// Reopening a finalised project whose import holds 500 000 rows, as the page calls it: the command
// runs on the command thread, so the window's thread is held only while route_call hands the text
// over; the whole call, from its JSON text to the answer, is the time the page waits. Milliseconds
// for both, then for the call's steps measured one by one (reading the payload and the project
// argument, the project check with its snapshot verification, the reopening itself, the reply's
// own project check, writing the reply). Making the project is not timed. QUARROW_PROJECT_ROWS
// changes the number of rows.
//
// route_call holds the window's thread for 0.07 ms (20 000 rows, a 180 MB call answered after
// 10.6 s, on a machine shared with four builds). On an 8-thread machine with nothing else running,
// 21.9 s for 100 000 rows, all of it then on the window's thread (read 7.1 s, check 1.6 s, reopen
// 5.5 s, reply check 1.9 s, write 2.8 s); before the allocator and the check's shared derivations,
// 55.0 s on a busy machine (9.5 GB peak). The call's JSON holds the import twice (the project's and
// the snapshot's) at about 9 kB a row. The call checks the received project once; the reopening
// (the last snapshot's check) and the reply's check take what that check derived, and the reply's
// check takes the project fingerprint the reopening made. 500 000 rows needs more memory than this
// machine holds (23 GB) and was not run here.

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
#include "commands/selection_run_commands.h"
#include "commands/stand_ins.h"
#include "finalised_project.h"
#include "ledger_shape.h"
#include "project/project_command_result.h"
#include "project/project_finalisation.h"
#include "project/project_validation.h"
#include "records/record_forms_machinery.h"

namespace {

using namespace quarrow;
using bench::at;
using bench::must;
using bench::seconds_since;
using Stopwatch = bench::Clock;

std::size_t row_count() { return bench::rows_from_environment("QUARROW_PROJECT_ROWS"); }

// The JSON text of the call's arguments: the finalised project, the actor and the reason.
const std::string& reopen_payload() {
    static const std::string payload = [] {
        const records::AuditProject p =
            bench::finalised_project(row_count(), bench::whole_ledger_facts(), bench::all_rule_kinds());
        std::string text = "{\"project\":";
        records::write_json_compact(p, text);
        text += ",\"actor\":\"lead\",\"reason\":\"A second look at the credits\"}";
        return text;
    }();
    return payload;
}

const platform::Timestamp kReopenedAt = at("2025-03-03T09:00:00Z");

// Takes the answer from the command thread and lets the benchmark wait for it.
struct KeptAnswer {
    std::mutex mutex;
    std::condition_variable answered;
    std::string body;
};

class KeptAnswerSink final : public commands::ReplySink {
public:
    explicit KeptAnswerSink(KeptAnswer& into) : into_(into) {}
    void send_success(std::string body) override {
        std::lock_guard lock(into_.mutex);
        into_.body = std::move(body);
        into_.answered.notify_all();
    }
    void send_error(std::string error) override {
        std::fprintf(stderr, "reopen failed: %.400s\n", error.c_str());
        std::abort();
    }

private:
    KeptAnswer& into_;
};

void BM_ReopenCall(benchmark::State& state) {
    const std::string& payload = reopen_payload();
    commands::TaskRuntime runtime(2, 2);
    commands::ScriptedDialogService dialogs({});
    commands::FixedClock clock(kReopenedAt);
    commands::FixedEnvironment environment({});
    commands::DiskDocumentStore documents;
    commands::PageRecovery recovery;
    commands::CommandDispatcher dispatcher({runtime, dialogs, clock, environment, documents, recovery},
                                           commands::program_command_handlers());
    commands::PermissionTable permissions;
    permissions.permit("reopen_audit_project", "main");
    double seconds = 0;
    double answered = 0;
    for (auto _ : state) {
        KeptAnswer answer;
        commands::IncomingCall call{"reopen_audit_project", payload, false, "main", true};
        const Stopwatch::time_point start = Stopwatch::now();
        commands::route_call(dispatcher, permissions, std::move(call),
                             commands::ReplyHandle(std::make_unique<KeptAnswerSink>(answer)));
        seconds = seconds_since(start);
        std::unique_lock lock(answer.mutex);
        answer.answered.wait(lock, [&] { return !answer.body.empty(); });
        answered = seconds_since(start);
    }
    state.counters["ms_window_thread"] = seconds * 1000;
    state.counters["ms_answered"] = answered * 1000;
    state.counters["payload_MB"] = static_cast<double>(payload.size()) / 1e6;
    state.counters["rows"] = static_cast<double>(row_count());
}
BENCHMARK(BM_ReopenCall)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_ReopenSteps(benchmark::State& state) {
    const std::string& payload = reopen_payload();
    double read_ms = 0, check_ms = 0, reopen_ms = 0, reply_check_ms = 0, write_ms = 0;
    for (auto _ : state) {
        Stopwatch::time_point start = Stopwatch::now();
        auto parsed = commands::parse_invoke_payload(payload, false).value();
        const platform::JsonValue* member = std::get<platform::JsonValue>(parsed).find("project");
        records::AuditProject p = records::read_json_value<records::AuditProject>(*member).value();
        read_ms = seconds_since(start) * 1000;

        // As the command does: what the check derives serves the reopening and the reply's check.
        project::CallDerivations call;
        start = Stopwatch::now();
        const std::size_t findings = project::validate_audit_project(p, 0, call).size();
        check_ms = seconds_since(start) * 1000;
        if (findings != 0) std::abort();

        start = Stopwatch::now();
        must(project::reopen_project(p, "lead", "A second look", kReopenedAt, 0, &call), "reopen");
        call.keep_state_fingerprint(p);
        reopen_ms = seconds_since(start) * 1000;

        start = Stopwatch::now();
        records::ProjectCommandResult result = project::validated_project_response(std::move(p), 0, call);
        reply_check_ms = seconds_since(start) * 1000;

        start = Stopwatch::now();
        std::string body;
        records::write_json_compact(result, body);
        write_ms = seconds_since(start) * 1000;
        benchmark::DoNotOptimize(body);
    }
    state.counters["ms_read_arguments"] = read_ms;
    state.counters["ms_project_check"] = check_ms;
    state.counters["ms_reopen"] = reopen_ms;
    state.counters["ms_reply_check"] = reply_check_ms;
    state.counters["ms_write_reply"] = write_ms;
}
BENCHMARK(BM_ReopenSteps)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
