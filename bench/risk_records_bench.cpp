// The costs of a risk evaluation over a large population: writing it compact (and into a
// fingerprint), reading it back from text and from a parsed value.
#include <benchmark/benchmark.h>

#include "records/risk_records.h"

#include "platform/json/json_text.h"
#include "platform/sha256.h"
#include "records/record_forms_machinery.h"

namespace {

using namespace quarrow::records;

// Builds the same evaluation for a given count on every call, so runs are comparable. One unit in
// ten carries a single match and the rest have none: 100 000 units give 10 000 matches.
RiskEvaluation evaluation(std::size_t units) {
    RiskEvaluation e;
    e.engine_version = "audit-risk-engine-v3";
    e.disclaimer = std::string(PROFESSIONAL_JUDGEMENT_DISCLAIMER);
    e.unit_assessments.reserve(units);
    for (std::size_t i = 0; i < units; ++i) {
        // Starting at 1 000 000 keeps the ids equally long: 100 000 units run from U1000000 to
        // U1099999.
        UnitRiskAssessment a{"U" + std::to_string(1'000'000 + i), 0, {}};
        if (i % 10 == 0) {
            RuleMatch m;
            m.rule_id = "R1";
            m.rule_version = "1";
            m.rule_name = "Weekend postings";
            m.category = RiskMatchCategory::flag_only;
            m.points = 5;
            m.reason = "Posted on a Saturday.";
            m.evidence = {{"weekday", "Saturday"}};
            m.affected_source_rows = {
                {std::string(64, 'a'), "GL", static_cast<std::uint32_t>(i), {}, std::string(64, 'b')}};
            // No engine runs here, so the total is set by hand and has to equal the points of the
            // one match above.
            a.total_score = 5;
            a.matches.push_back(std::move(m));
        }
        e.unit_assessments.push_back(std::move(a));
    }
    return e;
}

// The evaluation is built before the loop and is not timed. The string starts empty in each
// iteration, so growing its buffer is part of the cost.
void BM_WriteCompact(benchmark::State& state) {
    const RiskEvaluation e = evaluation(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        std::string out;
        write_json_compact(e, out);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_WriteCompact)->Arg(100'000)->Unit(benchmark::kMillisecond);

void BM_Fingerprint(benchmark::State& state) {
    const RiskEvaluation e = evaluation(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        // Each iteration needs its own hash, because finish ends the digest.
        quarrow::platform::Sha256 hash;
        hash_json_compact(e, hash);
        benchmark::DoNotOptimize(hash.finish());
    }
}
BENCHMARK(BM_Fingerprint)->Arg(100'000)->Unit(benchmark::kMillisecond);

// Reads the indented form, so skipping its whitespace is timed, as is freeing each result.
void BM_ReadText(benchmark::State& state) {
    std::string text;
    write_json_pretty(evaluation(static_cast<std::size_t>(state.range(0))), text);
    for (auto _ : state) {
        auto r = RiskEvaluation::read_json(text);
        benchmark::DoNotOptimize(r.has_value());
    }
}
BENCHMARK(BM_ReadText)->Arg(100'000)->Unit(benchmark::kMillisecond);

// Times both steps together, parsing to a JSON value and then converting it. The text is compact
// here, so the gap to BM_ReadText also reflects the shorter input.
void BM_ParseAndReadValue(benchmark::State& state) {
    std::string text;
    write_json_compact(evaluation(static_cast<std::size_t>(state.range(0))), text);
    for (auto _ : state) {
        auto v = quarrow::platform::parse_json(text);
        auto r = RiskEvaluation::from_json_value(*v);
        benchmark::DoNotOptimize(r.has_value());
    }
}
BENCHMARK(BM_ParseAndReadValue)->Arg(100'000)->Unit(benchmark::kMillisecond);

}  // namespace
