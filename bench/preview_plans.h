// The population and plans that the preview and sample-run benchmarks share: the risk ledger's
// lines as a population of line units, and one plan per method over it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "import/population.h"
#include "records/sampling_plan_records.h"
#include "risk_ledger.h"
#include "selection/mus.h"

namespace quarrow::bench {

inline constexpr std::size_t kPreviewUnits = 1'000'000;

// Built once per program.
inline const records::PopulationResult& preview_population() {
    static const records::PopulationResult built = [] {
        const records::ImportResult import = make_risk_import(kPreviewUnits);
        records::PopulationDefinition d;
        d.sampling_unit = records::SamplingUnitKind::line;
        return *import::build_population(import, d);
    }();
    return built;
}

enum class PlanMethod { random, stratified, monetary_unit };

// A random draw of 100 units; three amount bands of 50 units each with the rest as one more
// stratum; or monetary-unit sampling with a materiality that plans a few hundred hits. Two units
// are added by hand.
inline records::SamplingPlan preview_plan(PlanMethod method) {
    using records::SamplingMethod;
    using records::StratumDefinition;
    const records::PopulationResult& p = preview_population();
    records::SamplingPlan plan;
    plan.plan_version = "bench";
    plan.seed = std::string(64, '5');
    plan.manual_additions = {{p.units[17].unit_id, "ann", "Asked", "2025-03-01T09:00:00Z"},
                             {p.units[4242].unit_id, "bob", "Asked", "2025-03-01T09:00:00Z"}};
    using Band = records::StratumMembership::AmountBand;
    switch (method) {
        case PlanMethod::random:
            plan.method = SamplingMethod::Random{100};
            break;
        case PlanMethod::stratified:
            plan.method =
                SamplingMethod::Stratified{{StratumDefinition{"low", "Low", Band{std::nullopt, "1000"}, 50},
                                            StratumDefinition{"mid", "Mid", Band{"1000", "5000"}, 50},
                                            StratumDefinition{"high", "High", Band{"5000", "15000"}, 50}},
                                           records::UnassignedStratumPolicy::SampleAsStratum{"rest", "Rest", 50}};
            break;
        case PlanMethod::monetary_unit: {
            records::MusJudgement judgement;
            judgement.specific_materiality = *platform::Decimal::parse("20000000");
            judgement.judgements = {{records::Assertion::existence_and_occurrence, records::RiskGrade::high,
                                     records::AssuranceLevel::none}};
            judgement.policy = selection::default_risk_factor_policy();
            plan.method = SamplingMethod::MonetaryUnitSampling{judgement};
            break;
        }
    }
    return plan;
}

}  // namespace quarrow::bench
