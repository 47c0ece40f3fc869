// The seeded draws over a million units: the frozen selector choosing 10 000 of 1 000 000 ids given
// in ascending order (as the preview hands them over) and shuffled, and the monetary-unit walk
// over 1 000 000 units in ascending id order with sample sizes 10 000 and 1 000 000.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "platform/decimal.h"
#include "platform/sha256.h"
#include "records/mus_records.h"
#include "selection/mus.h"
#include "selection/sampling.h"

namespace {

using quarrow::platform::Decimal;
namespace selection = quarrow::selection;

// Measures two seeded selections over the same million synthetic ids: picking a fixed number of
// ids, and walking amounts at a sampling interval. The ids, their shuffled copy and the amounts
// are each built once, on first use, and then only read; the shuffled copy and the amounts both
// start from the ascending ids. That set-up happens before the timed loops, which hold the
// selection calls and, for the id draws, the making of the views.
constexpr const char* kSeed = "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f";
constexpr std::size_t kUnits = 1'000'000;

// 64-character hexadecimal ids, as the row identities are, in ascending byte order.
const std::vector<std::string>& ascending_ids() {
    static const std::vector<std::string> ids = [] {
        std::vector<std::string> out;
        out.reserve(kUnits);
        for (std::size_t i = 0; i < kUnits; ++i) {
            out.push_back(quarrow::platform::hex_lower(quarrow::platform::sha256(std::to_string(i))));
        }
        std::sort(out.begin(), out.end());
        return out;
    }();
    return ids;
}

const std::vector<std::string>& shuffled_ids() {
    static const std::vector<std::string> ids = [] {
        // Starts from the same ids, so the two id cases differ only in order.
        std::vector<std::string> out = ascending_ids();
        std::mt19937_64 engine(42);
        std::shuffle(out.begin(), out.end(), engine);
        return out;
    }();
    return ids;
}

void select_ids(benchmark::State& state, const std::vector<std::string>& ids) {
    for (auto _ : state) {
        // The views point into the static ids, which outlive the loop. Building a million of them
        // is part of each timed iteration.
        const std::vector<std::string_view> views(ids.begin(), ids.end());
        auto chosen = selection::select_unit_ids_v1(views, 10'000, kSeed, "representative");
        if (!chosen || chosen->size() != 10'000) state.SkipWithError("selection failed");
        benchmark::DoNotOptimize(chosen);
    }
}

void BM_SelectUnitIdsAscending(benchmark::State& state) { select_ids(state, ascending_ids()); }
void BM_SelectUnitIdsShuffled(benchmark::State& state) { select_ids(state, shuffled_ids()); }

// Amounts from 0.01 to about 100 000 with two decimals, in ascending id order.
const std::vector<selection::MusUnit>& mus_units() {
    static const std::vector<selection::MusUnit> units = [] {
        std::vector<selection::MusUnit> out;
        out.reserve(kUnits);
        std::mt19937_64 engine(7);
        for (const auto& id : ascending_ids()) {
            const auto cents = 1 + engine() % 10'000'000;
            out.push_back({id, *Decimal::from_parts(false, cents, 2)});
        }
        return out;
    }();
    return units;
}

// Builds a plan whose interval is the total amount divided by the sample size, so size must not be
// zero. Amounts average about 50 000, which puts the total near 50 000 million: a size of 10 000
// gives an interval near 5 000 000, above the largest unit, while a size of 1 000 000 gives one
// near 50 000, which about half the units exceed.
quarrow::records::MusPlan plan_of_size(std::uint64_t size) {
    Decimal total;
    for (const auto& unit : mus_units()) total = *total.add(unit.amount);
    quarrow::records::MusPlan plan;
    plan.engine_version = std::string(selection::MUS_ENGINE_VERSION);
    plan.population_amount = total;
    plan.sampling_interval = *total.divide(Decimal::from_uint64(size));
    plan.sample_size = size;
    return plan;
}

void BM_SelectMus(benchmark::State& state) {
    const auto plan = plan_of_size(static_cast<std::uint64_t>(state.range(0)));
    const auto& units = mus_units();
    for (auto _ : state) {
        auto chosen = selection::select_mus(plan, units, kSeed);
        if (!chosen) state.SkipWithError("walk failed");
        benchmark::DoNotOptimize(chosen);
    }
}

}  // namespace

BENCHMARK(BM_SelectUnitIdsAscending)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_SelectUnitIdsShuffled)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SelectMus)->Arg(10'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->Iterations(5);
