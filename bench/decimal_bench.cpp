// Costs of the exact decimal's common operations. Operands cycle through small arrays so the
// compiler cannot fold them.
#include "platform/decimal.h"

#include <benchmark/benchmark.h>

#include <array>
#include <string>
#include <vector>

using quarrow::platform::Decimal;

namespace {

std::vector<Decimal> values(std::initializer_list<const char*> texts) {
    std::vector<Decimal> out;
    for (const char* t : texts) out.push_back(*Decimal::parse(t));
    return out;
}

template <class Op>
void run_binary(benchmark::State& state, const std::vector<Decimal>& a, const std::vector<Decimal>& b, Op op) {
    std::size_t i = 0;
    for (auto _ : state) {
        auto r = op(a[i % a.size()], b[i % b.size()]);
        benchmark::DoNotOptimize(r);
        ++i;
    }
}

const std::vector<Decimal> kAmounts = values({"1234.56", "99.99", "-17.05", "1000000.00", "0.01", "52340.10", "7.77"});
const std::vector<Decimal> kAmounts2 = values({"10.00", "-3.50", "1.01", "250000.25", "0.99", "12.34"});
const std::vector<Decimal> kMixed = values({"0.96", "3", "1.7400", "190793640.82", "0.000125"});
const std::vector<Decimal> kLong =
    values({"758620.68965517241379310344828", "2083333.3333333333333333333333", "1.8266666666666666666666666667"});
const std::vector<Decimal> kFactors = values({"2.78", "1.74", "0.96", "3"});

void BM_AddSameScale(benchmark::State& s) {
    run_binary(s, kAmounts, kAmounts2, [](const Decimal& a, const Decimal& b) { return a.add(b); });
}
void BM_AddMixedScale(benchmark::State& s) {
    run_binary(s, kAmounts, kMixed, [](const Decimal& a, const Decimal& b) { return a.add(b); });
}
void BM_AddRounded(benchmark::State& s) {
    run_binary(s, kLong, kAmounts, [](const Decimal& a, const Decimal& b) { return a.add(b); });
}
void BM_MulSmall(benchmark::State& s) {
    run_binary(s, kAmounts, kAmounts2, [](const Decimal& a, const Decimal& b) { return a.multiply(b); });
}
void BM_MulRounded(benchmark::State& s) {
    run_binary(s, kLong, kLong, [](const Decimal& a, const Decimal& b) { return a.multiply(b); });
}
void BM_DivExact(benchmark::State& s) {
    const auto a = values({"1.92", "1320000", "3.74", "100.00"});
    const auto b = values({"2", "0.96", "4", "8"});
    std::size_t i = 0;
    for (auto _ : s) {
        auto r = a[i % 4].divide(b[i % 4]);
        benchmark::DoNotOptimize(r);
        ++i;
    }
}
void BM_DivRepeating(benchmark::State& s) {
    run_binary(s, kAmounts, kFactors, [](const Decimal& a, const Decimal& b) { return a.divide(b); });
}
void BM_DivLongDivisor(benchmark::State& s) {
    const auto a = values({"190793640.82", "50000000", "59774372.57"});
    run_binary(s, a, kLong, [](const Decimal& x, const Decimal& y) { return x.divide(y); });
}
void BM_Compare(benchmark::State& s) {
    run_binary(s, kAmounts, kMixed, [](const Decimal& a, const Decimal& b) { return a < b; });
}

void BM_Parse(benchmark::State& s) {
    const std::array<std::string, 5> texts = {"1320000.00", "-12345.6789", "0.96", "758620.68965517241379310344828",
                                              "42"};
    std::size_t i = 0;
    for (auto _ : s) {
        auto r = Decimal::parse(texts[i % texts.size()]);
        benchmark::DoNotOptimize(r);
        ++i;
    }
}
void BM_CanonicalText(benchmark::State& s) {
    const auto v = values({"1320000.00", "-12345.6789", "0.9600", "758620.68965517241379310344828", "42"});
    std::size_t i = 0;
    for (auto _ : s) {
        std::string t = quarrow::platform::canonical_decimal(v[i % v.size()]);
        benchmark::DoNotOptimize(t);
        ++i;
    }
}
void BM_OwnText(benchmark::State& s) {
    const auto v = values({"1320000.00", "-12345.6789", "0.9600", "758620.68965517241379310344828", "42"});
    std::size_t i = 0;
    for (auto _ : s) {
        std::string t = v[i % v.size()].to_string();
        benchmark::DoNotOptimize(t);
        ++i;
    }
}

}  // namespace

BENCHMARK(BM_AddSameScale);
BENCHMARK(BM_AddMixedScale);
BENCHMARK(BM_AddRounded);
BENCHMARK(BM_MulSmall);
BENCHMARK(BM_MulRounded);
BENCHMARK(BM_DivExact);
BENCHMARK(BM_DivRepeating);
BENCHMARK(BM_DivLongDivisor);
BENCHMARK(BM_Compare);
BENCHMARK(BM_Parse);
BENCHMARK(BM_CanonicalText);
BENCHMARK(BM_OwnText);
