// The four project commands the page calls most on a working section, each called as the page
// calls it (its JSON arguments in, the reply's JSON out, through the dispatcher): updating the
// project's details, previewing, finalising and reopening. A project of 20 000 ledger lines by
// default (QUARROW_PROJECT_ROWS changes it), built by the project benchmarks' own steps: accepted,
// built into line units, configured with every rule kind the ledger can take and a random draw of
// 100, previewed; reopening takes it finalised. Making the projects and their texts is not timed.
//
// Beside the seconds from call to answer, how often the call derived each heavy piece of evidence:
// the previews drawn (by any road), and the project floor's evidence passes. The check of the
// received project, the operation and the check of the reply share what they derive, so each of
// these calls draws its preview once.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "command_caller.h"
#include "finalised_project.h"
#include "ledger_shape.h"
#include "project/project_finalisation.h"
#include "project/project_history_detail.h"
#include "project/project_population.h"
#include "project/project_preview.h"
#include "records/project_records.h"
#include "records/record_forms_machinery.h"
#include "selection/selection_preview.h"

namespace {

using namespace quarrow;
using bench::at;
using bench::must;

std::size_t row_count() { return bench::rows_from_environment("QUARROW_PROJECT_ROWS", 20000); }

records::AuditProject previewed_project() {
    const records::RiskConfig config = bench::all_rule_kinds();
    records::AuditProject p =
        bench::accepted_project(row_count(), bench::whole_ledger_facts(), config.methodology.audit_objective);
    records::PopulationDefinition definition;
    definition.sampling_unit = records::SamplingUnitKind::line;
    must(project::build_project_population(p, definition, "auditor", at("2025-03-02T10:00:00Z")), "build");
    bench::configure_random_draw(p, config, at("2025-03-02T11:00:00Z"));
    must(project::preview_project_selection(p, "auditor", at("2025-03-02T12:00:00Z")), "preview");
    return p;
}

std::string project_text(const records::AuditProject& p) {
    std::string text = "{\"project\":";
    records::write_json_compact(p, text);
    return text;
}

// The arguments of each command, made once.
const std::string& previewed_text() {
    static const std::string text = project_text(previewed_project());
    return text;
}

const std::string& finalised_text() {
    static const std::string text = [] {
        records::AuditProject p = previewed_project();
        must(project::finalise_project_selection(p, {"run-1", "auditor", "2025-03-02T13:00:00Z", std::nullopt},
                                                 std::nullopt),
             "finalise");
        return project_text(p);
    }();
    return text;
}

void call_once(benchmark::State& state, const char* command, const std::string& arguments) {
    bench::Caller caller(at("2025-03-03T09:00:00Z"));
    for (auto _ : state) {
        project::detail::reset_evidence_passes();
        selection::detail::reset_previews_drawn();
        const bench::Clock::time_point start = bench::Clock::now();
        const bench::Answer answer = caller.call(command, arguments);
        state.counters["seconds"] = bench::seconds_since(start);
        if (!answer.ok) {
            std::fprintf(stderr, "%s failed: %.400s\n", command, answer.text.c_str());
            std::abort();
        }
        const project::detail::EvidencePasses passes = project::detail::evidence_passes();
        state.counters["previews_drawn"] = static_cast<double>(selection::detail::previews_drawn());
        state.counters["import_checks"] = static_cast<double>(passes.import_checks);
        state.counters["import_fingerprints"] = static_cast<double>(passes.import_fingerprints);
        state.counters["population_checks"] = static_cast<double>(passes.population_checks);
        state.counters["project_fingerprints"] = static_cast<double>(passes.project_fingerprints);
        state.counters["reply_MB"] = static_cast<double>(answer.text.size()) / 1e6;
    }
    state.counters["payload_MB"] = static_cast<double>(arguments.size()) / 1e6;
    state.counters["rows"] = static_cast<double>(row_count());
}

void BM_UpdateDetails(benchmark::State& state) {
    std::string arguments = previewed_text();
    arguments += ",\"details\":{\"glSourceDescription\":\"General ledger FY2025, second extract\",";
    arguments += "\"accountOrCycle\":\"All accounts\",\"auditObjective\":\"";
    arguments += bench::all_rule_kinds().methodology.audit_objective;
    arguments += "\"},\"actor\":\"auditor\"}";
    call_once(state, "update_audit_project_details", arguments);
}
BENCHMARK(BM_UpdateDetails)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_Preview(benchmark::State& state) {
    call_once(state, "preview_audit_selection", previewed_text() + ",\"actor\":\"auditor\"}");
}
BENCHMARK(BM_Preview)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_Finalise(benchmark::State& state) {
    call_once(state, "finalise_audit_selection", previewed_text() + ",\"runId\":\"run-1\",\"actor\":\"lead\"}");
}
BENCHMARK(BM_Finalise)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_Reopen(benchmark::State& state) {
    call_once(state, "reopen_audit_project",
              finalised_text() + ",\"actor\":\"lead\",\"reason\":\"A second look at the credits\"}");
}
BENCHMARK(BM_Reopen)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
