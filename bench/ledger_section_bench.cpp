// The engagement ledger's view and a section's slice, through the dispatcher, call to answer, over
// a ledger file written from a general-ledger workbook: QUARROW_LEDGER names it (default
// build/bench-data/ledger200k.xlsx, written by /usr/bin/python3 bench/make_ledger.py PATH ROWS
// when missing, QUARROW_SECTION_ROWS rows, 200 000 by default). Run from the source directory.
// Making the ledger file and the engagement is not timed.
//
// Each case runs once and reports its seconds and its peak resident memory above what was
// resident before it, beside the store's load alone and the command's own steps over a ledger
// already loaded (the same functions the command runs after its load, its reply written):
// - load: the ledger file's load and match, alone;
// - view: the page's view of the ledger;
// - slice3: a new project's slice of 3 of the ledger's 15 account codes;
// - slice15: a new project's slice of all 15 codes (every row, copied once from the ledger);
// - whole: a new project's slice without codes (the loaded import moved in).
// The aim of each: seconds and peak at most those of the load plus its own steps, plus 10 %.
// The ledger is loaded once before the cases, untimed.
//
// At 200 000 rows (fewer than the users' largest ledgers, as the machine was shared with four other
// builds; the ledger file is 0.5 GB), the whole command beside its aim, seconds and peak GB:
// view 16.3 s (aim 20.7: load 18.6, own 0.2), 1.34 GB (aim 1.47); slice of 3 codes 17.8 s (aim
// 23.7: load 17.9, own 3.6), 1.53 GB (aim 1.63); slice of all 15 codes 19.0 s and 20.7 s (aims
// 23.3 and 26.4: load 12.8 and 14.0, own 8.4 and 10.0), 1.33 and 1.53 GB (aims 1.85 and 1.78);
// no codes 19.4 s (aim 20.2: load 13.1, own 5.3), 1.53 GB (aim 1.75). The loads alone varied from
// 10.6 to 18.6 s with the other builds, and one all-codes run under heavier load took 28.2 s
// against an aim of 21.6 s made of phases timed after it. The all-codes slice peaks no higher
// than the whole import moved in: the rows are held once beside the ledger's, and the ledger's
// go before the acceptance. Its own steps are the new import's check and full fingerprint, the
// project's check before and after, and the 329 MB reply.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "command_caller.h"
#include "commands/command_bodies.h"
#include "commands/command_dispatcher.h"
#include "commands/ledger_section_commands.h"
#include "commands/stand_ins.h"
#include "environment_text.h"
#include "import/account_summaries.h"
#include "import/import_run.h"
#include "import/workbook.h"
#include "ledger/engagement_ledger.h"
#include "ledger/ledger_reading.h"
#include "ledger_shape.h"
#include "platform/json/json_write.h"
#include "process_memory.h"
#include "project/engagement.h"
#include "project/engagement_file.h"
#include "project/engagement_ledger_file.h"
#include "project/project_history.h"
#include "records/record_forms_machinery.h"
#include "store/store_lock.h"

namespace {

using namespace quarrow;
using bench::Clock;
using bench::seconds_since;

using bench::env_or;

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "ledger_section_bench: %s\n", what.c_str());
    std::exit(1);
}

platform::Timestamp at(std::string_view text) {
    auto t = platform::parse_rfc3339(text);
    if (!t) fail("bad time");
    return *t;
}

struct Fixture {
    std::string folder;
    std::string engagement_path;
    std::string engagement_json;
    std::string project_json;
    records::AuditProject project;
    records::EngagementLedgerRef reference;
    std::vector<std::string> codes;  // the ledger's, in byte order
    std::size_t rows = 0;
};

std::string json_string(std::string_view text) {
    std::string out;
    platform::append_json_string(out, text);
    return out;
}

// The workbook read and imported as the ledger import does, stored as the ledger file beside a
// saved engagement that records it; everything but the texts of the arguments let go.
const Fixture& fixture() {
    static const Fixture made = [] {
        Fixture f;
        const std::string rows = env_or("QUARROW_SECTION_ROWS", "200000");
        const std::string workbook = env_or("QUARROW_LEDGER", "build/bench-data/ledger200k.xlsx");
        if (!std::filesystem::exists(workbook)) {
            std::filesystem::create_directories(std::filesystem::path(workbook).parent_path());
            const std::string make = "/usr/bin/python3 bench/make_ledger.py '" + workbook + "' " + rows;
            if (std::system(make.c_str()) != 0) fail("cannot write the workbook");
        }
        std::string pattern = (std::filesystem::temp_directory_path() / "quarrow-section-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) fail("no scratch folder");
        f.folder = pattern;
        f.engagement_path = f.folder + "/audit-engagement.json";

        const auto read = ledger::read_engagement_ledger(workbook, {{"date_order", "day_month_year"}});
        if (!read || !read->read.mapping) fail("the workbook does not read");
        auto sheet = import::load_worksheet(workbook, read->read.sheet_name);
        if (!sheet) fail(sheet.error().message());
        import::ImportInput input;
        input.worksheet = std::move(*sheet);
        input.header_row = read->read.header_row;
        input.mapping = *read->read.mapping;
        input.conventions = read->read.conventions;
        input.requirements = read->read.requirements;
        auto imported = import::run_import(std::move(input), {0});
        if (!imported) fail(imported.error().message());
        f.rows = imported->rows.size();
        const std::vector<records::AccountSummary> accounts = import::summarise_accounts(imported->rows);
        for (const auto& a : accounts) f.codes.push_back(a.account_code);

        const platform::Timestamp when = at("2025-03-02T08:00:00Z");
        const std::string ledger_id = "ledger-" + imported->workbook_fingerprint.substr(0, 16);
        auto built = project::build_engagement_ledger(ledger_id, "eng-1", std::move(*imported), read->read.disclosure,
                                                      "ann", when);
        if (!built) fail(built.error().front().message);
        const auto sidecar = ledger::ledger_sidecar_file_name(f.engagement_path);
        auto held = store::StepHold::acquire(sidecar.path.parent_path().string());
        if (!held) fail(held.error().text);
        if (auto saved = project::save_engagement_ledger_sidecar(sidecar.path.string(), *built); !saved)
            fail(saved.error().message());

        records::EngagementDetails details{"Northwind Ltd",
                                           platform::Date::from_ymd(2025, 2, 28).value(),
                                           "NW-2025",
                                           "P. Preparer",
                                           std::nullopt,
                                           platform::Decimal::parse("100000.00").value(),
                                           platform::Decimal::parse("75000.00").value()};
        auto engagement = project::create_engagement("eng-1", details);
        if (!engagement) fail("no engagement");
        const records::ImportResult& import = built->accepted.import_result;
        engagement->ledger = records::EngagementLedgerRef{built->ledger_id,
                                                          built->accepted.full_import_fingerprint,
                                                          import.workbook_fingerprint,
                                                          import.file_name,
                                                          sidecar.file_name,
                                                          when,
                                                          "ann",
                                                          static_cast<std::uint32_t>(accounts.size()),
                                                          static_cast<std::uint32_t>(import.summary.source_rows)};
        if (!project::refresh_engagement_fingerprint(*engagement)) fail("no fingerprint");
        if (!project::save_engagement_document(f.engagement_path, *engagement)) fail("engagement not saved");
        f.engagement_json = records::to_json_compact(*engagement);

        records::ResolvedEngagementFacts facts;
        facts.engagement_id = "eng-1";
        facts.engagement_revision = engagement->revision;
        facts.details = details;
        facts.account_id = "acc-rev";
        facts.account_name = "Revenue";
        facts.sampling_unit_description = "Invoice lines";
        facts.completeness_consideration = "Cut-off tested separately";
        facts.misstatement_definition = "Any overstatement";
        facts.specific_materiality = details.performance_materiality;
        facts.specific_materiality_source = records::SpecificMateriality::Inherited{};
        auto project = project::create_audit_project(
            "p-1", records::AuditProjectDetails{"General ledger FY2025", "Revenue", "Revenue occurred", std::nullopt},
            facts, "auditor", when);
        if (!project) fail(project.error().message);
        f.project_json = records::to_json_compact(*project);
        f.project = std::move(*project);
        f.reference = *engagement->ledger;
        // One load beforehand, untimed: the process's first large load also pays for taking its
        // fresh pages from the system, which would fall on whichever case ran first.
        if (!project::load_engagement_ledger_sidecar(f.engagement_path, *engagement->ledger)) fail("no ledger");
        return f;
    }();
    return made;
}

std::string view_arguments(const Fixture& f) {
    return "{\"engagement\":" + f.engagement_json + ",\"engagementPath\":" + json_string(f.engagement_path) + "}";
}

std::string slice_arguments(const Fixture& f, std::size_t codes) {
    std::string list;
    for (std::size_t i = 0; i < codes && i < f.codes.size(); ++i) list += (i ? "," : "") + json_string(f.codes[i]);
    return "{\"engagement\":" + f.engagement_json + ",\"engagementPath\":" + json_string(f.engagement_path) +
           ",\"project\":" + f.project_json + ",\"codes\":[" + list + "],\"actor\":\"auditor\"}";
}

struct Measure {
    double seconds = 0;
    double peak_gb = 0;
};

template <class Work>
Measure measure(Work&& work) {
    const double resident = bench::status_gb("VmRSS");
    bench::reset_peak_memory();
    const Clock::time_point start = Clock::now();
    work();
    Measure m{seconds_since(start), bench::status_gb("VmHWM") - resident};
    return m;
}

// The command over the file; the store's load alone; then the command's own steps over the ledger
// just loaded, `own(ledger)` answering the reply's size.
template <class Own>
void run_case(benchmark::State& state, const char* command, const std::string& arguments, Own own) {
    const Fixture& f = fixture();
    bench::Caller caller(at("2025-03-03T09:00:00Z"));
    commands::DiskDocumentStore store;
    for (auto _ : state) {
        bench::Answer answer;
        const Measure whole = measure([&] { answer = caller.call(command, arguments); });
        if (!answer.ok) {
            state.SkipWithError(answer.text.substr(0, 300).c_str());
            return;
        }
        std::optional<records::EngagementLedger> ledger;
        const Measure load = measure([&] {
            auto loaded = store.load_ledger(f.engagement_path, f.reference);
            if (!loaded) fail(loaded.error().message());
            ledger = std::move(loaded->document);
        });
        std::size_t own_bytes = 0;
        const Measure steps = measure([&] { own_bytes = own(std::move(*ledger)); });
        if (own_bytes != answer.text.size()) fail("the own steps answer otherwise than the command");
        state.counters["rows"] = static_cast<double>(f.rows);
        state.counters["reply_MB"] = static_cast<double>(answer.text.size()) / 1e6;
        state.counters["seconds"] = whole.seconds;
        state.counters["peak_gb"] = whole.peak_gb;
        state.counters["load_s"] = load.seconds;
        state.counters["load_peak_gb"] = load.peak_gb;
        state.counters["own_s"] = steps.seconds;
        state.counters["own_peak_gb"] = steps.peak_gb;
        state.counters["aim_s"] = (load.seconds + steps.seconds) * 1.1;
        state.counters["aim_peak_gb"] = (load.peak_gb + steps.peak_gb) * 1.1;
    }
}

void BM_View(benchmark::State& state) {
    const Fixture& f = fixture();
    run_case(state, "get_engagement_ledger_view", view_arguments(f), [&f](records::EngagementLedger ledger) {
        std::string out;
        commands::build_ledger_view(f.reference, std::move(ledger.read_disclosure), ledger).write_json_compact(out);
        return out.size();
    });
}

void run_slice(benchmark::State& state, std::size_t codes) {
    const Fixture& f = fixture();
    const std::vector<std::string> listed(f.codes.begin(), f.codes.begin() + std::min(codes, f.codes.size()));
    const commands::FixedClock clock(at("2025-03-03T09:00:00Z"));
    run_case(state, "slice_engagement_ledger_to_section", slice_arguments(f, codes),
             [&](records::EngagementLedger ledger) -> std::size_t {
                 auto result =
                     commands::slice_ledger_to_section(std::move(ledger), f.project, listed, "auditor", clock);
                 if (!result) fail(result.error().message);
                 std::string out;
                 commands::write_project_result(*result, out);
                 return out.size();
             });
}

void BM_SliceThreeCodes(benchmark::State& state) { run_slice(state, 3); }
void BM_SliceAllCodes(benchmark::State& state) { run_slice(state, fixture().codes.size()); }
void BM_SliceWithoutCodes(benchmark::State& state) { run_slice(state, 0); }

}  // namespace

BENCHMARK(BM_View)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_SliceThreeCodes)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_SliceAllCodes)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_SliceWithoutCodes)->Iterations(1)->Unit(benchmark::kSecond);
