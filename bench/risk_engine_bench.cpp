// The risk engine over a large population: the integrity check and the rule phase timed apart, at
// 250 000, 500 000 and 1 000 000 lines, with all fourteen rule kinds active.
//
// The ledger has the shape of the population benchmark's (a date, an account code and name out of
// fifteen, a two-word description, an invoice reference, a journal of about four lines, a debit or
// a credit with two decimals, mostly distinct), with a posting date, a counterparty out of some
// thousands (a few of them rare), a preparer, a source type and a custom "Approval" column added
// for the rules to read. About one row in a hundred carries a duplicate flag. Line units.
//
// Each case runs once; counters give the seconds of each phase and how many units each rule
// matched. The integrity check runs as the engine runs it (its fingerprint on every core), and its
// fingerprint is timed again on one core; the rule phase runs once on the calling thread only
// (timed by the clock and by the program's processor time) and once on every core. Target for the
// rule phase on one core: at most 3 s at 1 000 000 lines, growing within 10 % of linear.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <random>
#include <string>
#include <vector>

#include "import/import_run.h"
#include "import/population.h"
#include "import/population_integrity.h"
#include "import/row_issues.h"
#include "ledger_shape.h"
#include "selection/risk_evaluation.h"
#include "selection/risk_evaluation_detail.h"

namespace {

using namespace quarrow;
using bench::Clock;
using bench::seconds_since;
using records::DateField;
using R = records::RiskRuleDefinition;

// The program's processor time: on one core the rule phase runs alone, so this is its own.
double processor_seconds() { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

records::ImportResult make_import(std::size_t rows) {
    static const char* const preparers[] = {"ann", "bob", "carla", "dev", "eve"};
    static const char* const sources[] = {"AP", "AR", "GL", "PAY"};
    static const char* const approvals[] = {"yes", "no", "pending", " "};
    using K = records::MappedFieldKind;
    bench::LedgerShape shape;
    const auto pick = [&](std::size_t n) { return shape.pick(n); };
    records::ImportResult import = bench::LedgerShape::empty_import(
        "ledger.xlsx",
        {K::transaction_date, K::posting_date, K::journal_number, K::document_number, K::description, K::account_code,
         K::account_name, K::counterparty, K::counterparty_code, K::preparer, K::source_type, K::debit_amount,
         K::credit_amount},
        rows);
    import.mapped_fields.insert(records::custom_risk_field("Approval"));
    for (std::size_t i = 0; i < rows; ++i) {
        records::ImportedRow row = shape.row(import, i);
        auto& n = row.normalized;
        n.dates[DateField::posting] = n.dates[DateField::transaction];
        // Mostly a few thousand counterparties; one line in a thousand names one of its own.
        const std::size_t party = pick(1000) == 0 ? 100000 + i : pick(5000);
        n.counterparty = "Party " + std::to_string(party);
        n.counterparty_code = "C" + std::to_string(party);
        n.preparer = preparers[pick(std::size(preparers))];
        n.source_type = sources[pick(std::size(sources))];
        n.custom_risk["Approval"] = approvals[pick(std::size(approvals))];
        if (pick(100) == 0) {
            row.issues.push_back(import::row_issue::duplicate_row());
            row.classification = records::RowClassification::review;
        }
        import.rows.push_back(std::move(row));
    }
    return import;
}

records::RiskRuleConfig rule(std::string id, R definition,
                             records::SelectionBehavior behavior = records::SelectionBehavior::flag_only) {
    records::RiskRuleConfig r;
    r.control = {id, "1", id, "Benchmark", true, 5, 1, behavior, "ann", "2025-03-01T09:00:00Z"};
    r.definition = std::move(definition);
    return r;
}

records::RiskConfig all_kinds() {
    records::RiskConfig c;
    c.config_version = "bench";
    c.methodology.audit_objective = "Occurrence";
    c.methodology.assertions = {"Occurrence"};
    c.methodology.assessed_risk_level = "High";
    c.methodology.risk_assessment_reason = "Volume";
    c.methodology.sample_size_basis = "Firm method";
    using records::predicate::Equals;
    c.rules = {
        rule("01-significant", R::IndividuallySignificant{"19000"}, records::SelectionBehavior::risk_targeted),
        rule("02-period-end", R::PeriodEndWindow{DateField::transaction, "2025-02-20", "2025-02-28"}),
        rule("03-weekend", R::Weekend{DateField::posting}),
        rule("04-exact-set", R::ExactSet{records::ExactSetField::account_code, {"2000", "7000"}, false}),
        rule("05-keywords", R::Keywords{{records::KeywordField::description, records::KeywordField::counterparty},
                                        {"reversal", "party 13"},
                                        false}),
        rule("06-duplicate-rows", R::DuplicateRows{}),
        rule("07-duplicate-references", R::DuplicateReferences{}),
        rule("08-unusual-sign", R::UnusualSign{records::ExpectedSign::debit, true}),
        rule("09-blank-description", R::BlankDescription{12}),
        rule("10-round-amount", R::RoundAmount{"100", "1000"}),
        rule("11-custom-column", R::CustomColumn{"Approval", Equals{"Pending", false}}),
        rule("12-date-comparison",
             R::DateComparison{DateField::transaction, records::ComparisonDirection::after, "2025-02-25"}),
        rule("13-reversal-pair", R::ReversalPair{DateField::transaction, "2025-01-01", "2025-02-28", false, false}),
        rule("14-rare-counterparty", R::RareCounterparty{records::CounterpartyField::name, 1, false}),
    };
    return c;
}

void BM_RiskEngine(benchmark::State& state) {
    const auto lines = static_cast<std::size_t>(state.range(0));
    records::PopulationResult population;
    {
        const records::ImportResult import = make_import(lines);
        records::PopulationDefinition d;
        d.sampling_unit = records::SamplingUnitKind::line;
        population = *import::build_population(import, d);
    }
    const records::RiskConfig config = all_kinds();
    for (auto _ : state) {
        auto start = Clock::now();
        const auto integrity = import::validate_integrity(population);
        state.counters["integrity_s"] = seconds_since(start);
        if (!integrity) state.SkipWithError(integrity.error().message().c_str());

        // The integrity check's main cost, its fingerprint, on one core.
        start = Clock::now();
        benchmark::DoNotOptimize(import::compute_population_fingerprint(population, 1));
        state.counters["fingerprint_1core_s"] = seconds_since(start);

        // The rule phase on the calling thread alone; its processor time too, since the machine
        // may be shared and the clock then counts other programs' turns.
        start = Clock::now();
        const double cpu_start = processor_seconds();
        const auto evaluation = selection::evaluate_risk_of_sound_population(population, config, 1);
        const double rules = seconds_since(start);
        state.counters["rules_s"] = rules;
        state.counters["rules_cpu_s"] = processor_seconds() - cpu_start;
        state.counters["rules_us_per_line"] = rules * 1e6 / static_cast<double>(lines);
        if (!evaluation) {
            state.SkipWithError(evaluation.error().message().c_str());
            break;
        }
        for (const auto& s : evaluation->rule_summaries) {
            state.counters["m" + s.rule.control.rule_id.substr(0, 2)] = static_cast<double>(s.match_count);
        }

        // The rule phase on every core.
        start = Clock::now();
        const auto on_all_cores = selection::evaluate_risk_of_sound_population(population, config, 0);
        state.counters["rules_all_cores_s"] = seconds_since(start);
        if (!on_all_cores || on_all_cores->unit_assessments.size() != evaluation->unit_assessments.size()) {
            state.SkipWithError("the rule phase on every core differs");
        }
        benchmark::DoNotOptimize(evaluation->unit_assessments.size());
    }
}

BENCHMARK(BM_RiskEngine)->Arg(250000)->Arg(500000)->Arg(1000000)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
