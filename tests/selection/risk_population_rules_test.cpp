// Reversal pairs and rare counterparties: candidates, pairing, counting and their hits.

#include "selection/risk_population_rules.h"

#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "selection/risk_evaluation.h"
#include "support/risk_inputs.h"

namespace quarrow::selection {
namespace {

namespace rk = testing::risk;
using records::DateField;
using R = records::RiskRuleDefinition;

R reversal(bool same_account = false, bool same_document = false) {
    return R::ReversalPair{DateField::transaction, "2024-12-01", "2024-12-31", same_account, same_document};
}

// The evidence of each matched unit under one rule, by unit id.
std::map<std::string, std::string> evidence_by_unit(const records::RiskEvaluation& e, const std::string& key) {
    std::map<std::string, std::string> out;
    for (const auto& a : e.unit_assessments) {
        for (const auto& m : a.matches) out[a.unit_id] = m.evidence.at(key);
    }
    return out;
}

records::PopulationUnit net_unit(std::string id, std::string net, std::vector<records::PopulationLine> lines) {
    const bool negative = net.front() == '-';
    std::string exposure = negative ? net.substr(1) : net;
    return rk::unit(std::move(id), std::move(lines), std::move(net), std::move(exposure));
}

rk::Line inside() { return rk::Line().date("2024-12-15"); }

struct PairCase {
    const char* name;
    R rule;
    std::vector<records::PopulationUnit> units;
    std::map<std::string, std::string> counterparts;
};

void PrintTo(const PairCase& c, std::ostream* os) { *os << c.name; }

std::vector<PairCase> pair_cases() {
    return {
        {"ScalesDoNotMatter",
         reversal(),
         {net_unit("U1", "500.00", {inside()}), net_unit("U2", "-500", {inside()})},
         {{"U1", "U2"}, {"U2", "U1"}}},
        {"CounterpartOutsideWindow",
         reversal(),
         {net_unit("U1", "500", {inside()}), net_unit("U2", "-500", {rk::Line().date("2025-01-01")})},
         {}},
        {"OneLineInsideIsEnough",
         reversal(),
         {net_unit("U1", "125.5", {rk::Line().date("2023-01-01"), inside()}), net_unit("U2", "-125.50", {inside()})},
         {{"U1", "U2"}, {"U2", "U1"}}},
        {"NoDateNoCandidate", reversal(), {net_unit("U1", "5", {inside()}), net_unit("U2", "-5", {rk::Line()})}, {}},
        {"SameAccountAmongAllLines",
         reversal(true),
         {net_unit("U1", "100", {inside().account("4000"), rk::Line().date("2020-01-01").account("1200")}),
          net_unit("U2", "-100", {inside().account("1200")}), net_unit("U3", "-100", {inside().account("4001")})},
         {{"U1", "U2"}, {"U2", "U1"}}},
        {"SameDocument",
         reversal(false, true),
         {net_unit("U1", "100", {inside().document("INV1"), inside()}),
          net_unit("U2", "-100", {inside().document("INV1")}), net_unit("U3", "-100", {inside().document("inv1")})},
         {{"U1", "U2"}, {"U2", "U1"}}},
        {"ThreeUnits",
         reversal(),
         {net_unit("U1", "100", {inside()}), net_unit("U2", "-100", {inside()}), net_unit("U3", "-100", {inside()})},
         {{"U1", "U2, U3"}, {"U2", "U1"}, {"U3", "U1"}}},
        {"ZeroNeverPairs", reversal(), {net_unit("U1", "0", {inside()}), net_unit("U2", "0.00", {inside()})}, {}},
        {"SameSignDoesNotPair", reversal(), {net_unit("U1", "7", {inside()}), net_unit("U2", "7", {inside()})}, {}},
        {"SameDigitsOtherPowerOfTenDoNotPair",
         reversal(),
         {net_unit("U1", "5", {inside()}), net_unit("U2", "-0.5", {inside()}), net_unit("U3", "-50", {inside()}),
          net_unit("U4", "-5.0", {inside()})},
         {{"U1", "U4"}, {"U4", "U1"}}},
    };
}

class ReversalPairs : public ::testing::TestWithParam<PairCase> {};

TEST_P(ReversalPairs, PairOppositeCandidates) {
    const auto result = evaluate_risk(rk::population(GetParam().units), rk::config({rk::rule("V1", GetParam().rule)}));
    ASSERT_TRUE(result) << result.error().message();
    EXPECT_EQ(evidence_by_unit(*result, "counterpart_unit_ids"), GetParam().counterparts);
}

INSTANTIATE_TEST_SUITE_P(Cases, ReversalPairs, ::testing::ValuesIn(pair_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ReversalPairs, HitsInUnitIdOrderWithEveryLine) {
    const rk::Line outside = rk::Line().date("2020-01-01");
    const auto population = rk::population({net_unit("B", "-9", {inside()}), net_unit("A", "9", {inside(), outside})});
    RiskInputs inputs(population);
    const auto hits = evaluate_reversal_pairs(std::get<R::ReversalPair>(reversal()), "V1", inputs);
    ASSERT_TRUE(hits);
    ASSERT_EQ(hits->size(), 2u);
    EXPECT_EQ((*hits)[0].unit, 1u);  // "A"
    EXPECT_EQ((*hits)[1].unit, 0u);
    EXPECT_EQ((*hits)[0].reason,
              "Unit has an exact opposite-sign candidate within configured reversal window 2024-12-01 to 2024-12-31.");
    EXPECT_EQ((*hits)[0].affected_rows.size(), 2u);
}

TEST(ReversalPairs, UnreadableNetOrDateEndsTheEvaluation) {
    const auto config = rk::config({rk::rule("V1", reversal())});
    auto bad_net = evaluate_risk(rk::population({rk::unit("U1", {inside()}, "1,5", "1")}), config);
    EXPECT_EQ(bad_net.error().message(), "Risk input decimal '1,5' is not canonical.");
    // A zero net is no candidate, so its dates are never read.
    EXPECT_TRUE(evaluate_risk(rk::population({rk::unit("U1", {rk::Line().date("bad")}, "0", "0")}), config));
    auto bad_date = evaluate_risk(rk::population({rk::unit("U1", {rk::Line().date("bad")}, "3", "3")}), config);
    EXPECT_EQ(bad_date.error().message(), "Risk input date 'bad' is not ISO YYYY-MM-DD.");
}

// n positive and m negative units of one amount inside the window: n * m pairs.
std::vector<records::PopulationUnit> pair_block(std::size_t positives, std::size_t negatives, const std::string& amount,
                                                const std::string& prefix) {
    std::vector<records::PopulationUnit> units;
    for (std::size_t i = 0; i < positives + negatives; ++i) {
        units.push_back(net_unit(prefix + std::to_string(i), i < positives ? amount : "-" + amount, {inside()}));
    }
    return units;
}

TEST(ReversalPairs, CapOfCounterpartEntries) {
    // 1000 x 500 pairs record exactly the cap of 1 000 000 entries.
    auto units = pair_block(1000, 500, "100", "P");
    {
        const auto population = rk::population(units);
        RiskInputs inputs(population);
        const auto hits = evaluate_reversal_pairs(std::get<R::ReversalPair>(reversal()), "R7", inputs);
        ASSERT_TRUE(hits);
        EXPECT_EQ(hits->size(), 1500u);
    }
    // One pair more fails, naming the trimmed id.
    auto more = pair_block(1, 1, "7", "Q");
    units.insert(units.end(), more.begin(), more.end());
    const auto result =
        evaluate_risk(rk::population(units), rk::config({rk::rule(" R7 ", reversal()), rk::rule("R8", R::Weekend{})}));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message(), "Invalid risk rule 'R7': reversal pairs exceed 1000000 counterpart entries");
}

// ---- Rare counterparties ----

struct RareCase {
    const char* name;
    R rule;
    std::vector<records::PopulationUnit> units;
    std::map<std::string, std::string> entries;
    std::map<std::string, std::size_t> affected = {};
};

void PrintTo(const RareCase& c, std::ostream* os) { *os << c.name; }

R rare(std::uint64_t threshold, records::CounterpartyField field = records::CounterpartyField::name,
       bool case_sensitive = false) {
    return R::RareCounterparty{field, threshold, case_sensitive};
}

std::vector<RareCase> rare_cases() {
    using rk::Line;
    using rk::unit;
    return {
        {"CaseAndBlanksMerge",
         rare(1),
         {unit("U1", {Line().counterparty("Acme Ltd")}), unit("U2", {Line().counterparty("ACME LTD ")}),
          unit("U3", {Line().counterparty("Zeta")})},
         {{"U3", "Zeta (1)"}}},
        {"CaseSensitiveKeepsApart",
         rare(1, records::CounterpartyField::name, true),
         {unit("U1", {Line().counterparty("Acme")}), unit("U2", {Line().counterparty("ACME")})},
         {{"U1", "Acme (1)"}, {"U2", "ACME (1)"}}},
        {"OneUnitManyLines",
         rare(1),
         {unit("U1", {Line().counterparty("Zeta"), Line().counterparty("Zeta"), Line().counterparty("zeta")}),
          unit("U2", {Line().counterparty("Acme")}), unit("U3", {Line().counterparty("Acme")})},
         {{"U1", "Zeta (1), zeta (1)"}},
         {{"U1", 3}}},
        {"AtTheThreshold",
         rare(2),
         {unit("U1", {Line().counterparty("Zeta")}), unit("U2", {Line().counterparty("Zeta")}),
          unit("U3", {Line().counterparty("Acme")}), unit("U4", {Line().counterparty("Acme")}),
          unit("U5", {Line().counterparty("Acme")})},
         {{"U1", "Zeta (2)"}, {"U2", "Zeta (2)"}}},
        {"BlankCountsAsText",
         rare(1),
         {unit("U1", {Line().counterparty(" ")}), unit("U2", {Line()}), unit("U3", {Line().counterparty("A")}),
          unit("U4", {Line().counterparty("A")})},
         {{"U1", "  (1)"}}},
        {"ByCode",
         rare(1, records::CounterpartyField::code),
         {unit("U1", {Line().counterparty("Acme").counterparty_code("C9")}), unit("U2", {Line().counterparty("Acme")})},
         {{"U1", "C9 (1)"}}},
    };
}

class RareCounterparties : public ::testing::TestWithParam<RareCase> {};

TEST_P(RareCounterparties, FlagUnitsOfRareTexts) {
    const auto result = evaluate_risk(rk::population(GetParam().units), rk::config({rk::rule("RC", GetParam().rule)}));
    ASSERT_TRUE(result) << result.error().message();
    EXPECT_EQ(evidence_by_unit(*result, "counterparties_and_counts"), GetParam().entries);
    for (const auto& [unit, count] : GetParam().affected) {
        EXPECT_EQ(assessment(*result, unit)->matches.at(0).affected_source_rows.size(), count);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, RareCounterparties, ::testing::ValuesIn(rare_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RareCounterparties, ReasonNamesTheThreshold) {
    const auto result = evaluate_risk(rk::population({rk::unit("U1", {rk::Line().counterparty("Zeta")})}),
                                      rk::config({rk::rule("RC", rare(3))}));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->unit_assessments[0].matches[0].reason,
              "Counterparty occurrence count is at or below user-provided threshold 3.");
}

}  // namespace
}  // namespace quarrow::selection
