// The engagement at size: five sections, one of them carrying a project with a finalised snapshot
// over a QUARROW_ENGAGEMENT_ROWS-row import (500 000 by default), the other four set up without a
// project yet. Timed once each, in seconds:
// - check: the engagement check (schema, fingerprint, then every section's project check);
// - fingerprint: the engagement fingerprint alone;
// - save: the store's save over a valid prior file, beside its parts (the check, serialising the
//   stored form, the atomic write to disk of that text); the counters say how many times the
//   engagement kind's check and writer ran in the save (each document at most once: the new one
//   and the prior one rewritten as the backup);
// - open: the store's load, beside its parts (reading the file, decoding it, the check);
// - section payload: the payload of an account sample plan around the engagement, read as that
//   command reads it (each section's project checked as JSON text but not built) and whole, as a
//   command that changes the engagement reads it; then the command's arguments read from each.
// Making the engagement is not timed.
//
// On an 8-thread machine shared with four other builds, for 100 000 rows (5.7 GB resident; the
// compact engagement is 538 MB, the stored form 1.2 GB): check 6.4 s, fingerprint 2.4 s; save
// 35.0 s (check 6.1 s, serialising 4.3 s, disk 1.1 s for each of the two documents it writes, plus
// reading, decoding and checking the prior file), with 2 checks and 2 serialisations (the new
// document and the prior one rewritten as the backup); open 11.5 s (disk 0.8 s, decoding 2.4 s,
// check 6.0 s), 1 check and no serialisation. Check and fingerprint alone at 200 000 rows (4.1 GB
// resident, compact engagement 1.08 GB): 14.1 s and 5.3 s. They scale about linearly, so about
// 35 s and 13 s at 500 000 rows, which needs about 10 GB for these two alone. The plan's payload
// at 100 000 rows (538 MB): 0.71 s to read with the projects skipped and 0.06 ms for the arguments
// from it, against 14.8 s and 7.5 s whole (4.6 GB peak).

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "commands/argument_table.h"
#include "commands/command_dispatcher.h"
#include "finalised_project.h"
#include "ledger_shape.h"
#include "platform/regular_file.h"
#include "project/engagement.h"
#include "project/engagement_file.h"
#include "project/project_finalisation.h"
#include "records/record_forms_machinery.h"
#include "store/atomic_write.h"

namespace {

using namespace quarrow;
using bench::Clock;
using bench::seconds_since;

std::size_t row_count() { return bench::rows_from_environment("QUARROW_ENGAGEMENT_ROWS"); }

using bench::at;
using bench::must;

records::AuditProject finalised_project(const records::ResolvedEngagementFacts& facts) {
    records::RiskConfig config = bench::all_rule_kinds();
    config.rules.clear();
    return bench::finalised_project(row_count(), facts, std::move(config));
}

const records::Engagement& engagement() {
    static const records::Engagement sealed = [] {
        records::EngagementDetails details{"Northwind Ltd",
                                           platform::Date::from_ymd(2025, 2, 28).value(),
                                           "NW-2025",
                                           "P. Preparer",
                                           std::nullopt,
                                           platform::Decimal::parse("100000.00").value(),
                                           platform::Decimal::parse("75000.00").value()};
        auto made = project::create_engagement("eng-1", details);
        if (!made) std::abort();
        records::Engagement e = std::move(*made);
        for (const char* name : {"Revenue", "Payroll", "Purchases", "Cash", "Receivables"}) {
            records::EngagementAccount account;
            account.account_id = std::string("acc-") + name;
            account.account_name = name;
            account.audit_objective = name + std::string(" occurred");
            account.specific_materiality = records::SpecificMateriality::Inherited{};
            e.accounts.push_back(std::move(account));
        }
        e.accounts[0].project =
            finalised_project(must(project::resolve_engagement_facts(e, e.accounts[0].account_id), "facts"));
        e.revision += 1;
        must(project::refresh_engagement_fingerprint(e), "refresh");
        return e;
    }();
    return sealed;
}

void BM_EngagementCheck(benchmark::State& state) {
    const records::Engagement& e = engagement();
    double seconds = 0;
    bool passed = false;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        passed = project::check_engagement(e).has_value();
        seconds = seconds_since(start);
    }
    if (!passed) state.SkipWithError("the engagement failed its check");
    state.counters["seconds"] = seconds;
    state.counters["rows"] = static_cast<double>(row_count());
}
BENCHMARK(BM_EngagementCheck)->Iterations(1)->Unit(benchmark::kSecond);

void BM_EngagementFingerprint(benchmark::State& state) {
    const records::Engagement& e = engagement();
    double seconds = 0;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        auto fingerprint = project::engagement_fingerprint(e);
        seconds = seconds_since(start);
        benchmark::DoNotOptimize(fingerprint);
    }
    state.counters["seconds"] = seconds;
    state.counters["compact_MB"] = static_cast<double>(records::to_json_compact(e).size()) / 1e6;
}
BENCHMARK(BM_EngagementFingerprint)->Iterations(1)->Unit(benchmark::kSecond);

// A folder of the run's own, removed with its files when the program ends.
struct ScratchFolder {
    std::string path;
    ScratchFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "quarrow-engagement-bench-XXXXXX").string();
        path = ::mkdtemp(pattern.data());
    }
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

const std::string& engagement_path() {
    static const ScratchFolder folder;
    static const std::string path = folder.path + "/audit-engagement.json";
    return path;
}

// The engagement kind with its check and writer counted.
std::atomic<int> checks{0};
std::atomic<int> serialisations{0};
store::DocumentKind<records::Engagement> counted_kind() {
    store::DocumentKind<records::Engagement> kind = project::engagement_document_kind();
    kind.check = [inner = kind.check](const records::Engagement& e) {
        ++checks;
        return inner(e);
    };
    kind.write_stored = [inner = kind.write_stored](const records::Engagement& e) {
        ++serialisations;
        return inner(e);
    };
    return kind;
}

void BM_EngagementSave(benchmark::State& state) {
    const records::Engagement& e = engagement();
    const store::DocumentKind<records::Engagement> kind = counted_kind();
    if (auto first = store::save_document(kind, engagement_path(), e); !first) {
        state.SkipWithError(first.error().message().c_str());
        return;
    }
    double whole = 0;
    for (auto _ : state) {
        checks = 0;
        serialisations = 0;
        const Clock::time_point start = Clock::now();
        auto saved = store::save_document(kind, engagement_path(), e);
        whole = seconds_since(start);
        if (!saved) state.SkipWithError(saved.error().message().c_str());
    }
    state.counters["save_seconds"] = whole;
    state.counters["checks_in_save"] = checks.load();
    state.counters["serialisations_in_save"] = serialisations.load();

    Clock::time_point start = Clock::now();
    const bool passed = project::check_engagement(e).has_value();
    state.counters["check_seconds"] = seconds_since(start);
    start = Clock::now();
    const auto text = store::write_saved_form(e);
    state.counters["serialise_seconds"] = seconds_since(start);
    state.counters["MB"] = static_cast<double>(text->size()) / 1e6;
    start = Clock::now();
    const auto written = store::write_bytes_atomically(engagement_path() + ".disk", *text);
    state.counters["disk_seconds"] = seconds_since(start);
    if (!passed || !written) state.SkipWithError("a part failed");
}
BENCHMARK(BM_EngagementSave)->Iterations(1)->Unit(benchmark::kSecond);

void BM_EngagementOpen(benchmark::State& state) {
    const records::Engagement& e = engagement();
    if (auto first = project::save_engagement_document(engagement_path(), e); !first) {
        state.SkipWithError(first.error().message().c_str());
        return;
    }
    const store::DocumentKind<records::Engagement> kind = counted_kind();
    double whole = 0;
    for (auto _ : state) {
        checks = 0;
        serialisations = 0;
        const Clock::time_point start = Clock::now();
        auto loaded = store::load_document(kind, engagement_path());
        whole = seconds_since(start);
        if (!loaded) state.SkipWithError(loaded.error().message().c_str());
    }
    state.counters["open_seconds"] = whole;
    state.counters["checks_in_open"] = checks.load();
    state.counters["serialisations_in_open"] = serialisations.load();

    Clock::time_point start = Clock::now();
    const auto text = platform::read_regular_file(engagement_path(), true);
    state.counters["disk_seconds"] = seconds_since(start);
    if (!text) return state.SkipWithError("cannot read the file");
    start = Clock::now();
    const auto decoded = records::Engagement::read_json(*text);
    state.counters["decode_seconds"] = seconds_since(start);
    start = Clock::now();
    const bool passed = decoded && project::check_engagement(*decoded).has_value();
    state.counters["check_seconds"] = seconds_since(start);
    if (!passed) state.SkipWithError("the decoded engagement failed");
}
BENCHMARK(BM_EngagementOpen)->Iterations(1)->Unit(benchmark::kSecond);

void BM_SectionPayload(benchmark::State& state) {
    std::string payload = "{\"engagement\":";
    records::write_json_compact(engagement(), payload);
    payload += ",\"accountId\":\"acc-Revenue\",\"populationAmount\":\"250000.00\",\"judgements\":null}";
    const std::span<const std::string_view> skipped = commands::find_command("plan_audit_account_sample")->skipped;
    double seconds[2][2] = {};  // [skipping, whole][parse, read]
    for (auto _ : state) {
        for (int whole = 0; whole < 2; ++whole) {
            Clock::time_point start = Clock::now();
            auto parsed =
                commands::parse_invoke_payload(payload, false, whole ? std::span<const std::string_view>() : skipped);
            seconds[whole][0] = seconds_since(start);
            if (!parsed) return state.SkipWithError(parsed.error().message().c_str());
            commands::InvokeRequest call{"plan_audit_account_sample", std::move(*parsed), commands::ReplyHandle(),
                                         "main"};
            start = Clock::now();
            auto arguments = commands::args::plan_audit_account_sample::read_arguments(call);
            seconds[whole][1] = seconds_since(start);
            if (!arguments) return state.SkipWithError(arguments.error().message().c_str());
        }
    }
    state.counters["skipping_parse_ms"] = seconds[0][0] * 1000;
    state.counters["skipping_read_ms"] = seconds[0][1] * 1000;
    state.counters["whole_parse_ms"] = seconds[1][0] * 1000;
    state.counters["whole_read_ms"] = seconds[1][1] * 1000;
    state.counters["payload_MB"] = static_cast<double>(payload.size()) / 1e6;
}
BENCHMARK(BM_SectionPayload)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
