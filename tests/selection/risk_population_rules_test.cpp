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

// Checks two rules that judge a unit by looking at the other units of its population. Tables of
// cases pair a rule and a few units with the evidence expected for each matched unit, and one
// parameterized test per table runs them through evaluate_risk; two tests call
// evaluate_reversal_pairs directly to see its raw hits. Small builders keep the data consistent:
// the window here is December 2024, inside() dates a line within it, and net_unit derives the
// exposure from the net. The last group passes a second population through SectionView, which may
// supply counterparts and counts but gets no assessments.
R reversal(bool same_account = false, bool same_document = false) {
    return R::ReversalPair{DateField::transaction, "2024-12-01", "2024-12-31", same_account, same_document};
}

// The evidence of each matched unit under one rule, by unit id.
std::map<std::string, std::string> evidence_by_unit(const records::RiskEvaluation& e, const std::string& key) {
    // Units without a match are absent from the map, so comparing the whole map also shows that no
    // other unit was flagged.
    std::map<std::string, std::string> out;
    for (const auto& a : e.unit_assessments) {
        // Assigning by unit id keeps only the last match of a unit, so this suits an evaluation
        // with a single rule. at() throws if the evidence lacks the key.
        for (const auto& m : a.matches) out[a.unit_id] = m.evidence.at(key);
    }
    return out;
}

records::PopulationUnit net_unit(std::string id, std::string net, std::vector<records::PopulationLine> lines) {
    // front() needs a net that is not empty.
    const bool negative = net.front() == '-';
    // The exposure is the net without its sign, with the scale kept: "-125.50" gives "125.50". It
    // must be built before the net is moved away in the return.
    std::string exposure = negative ? net.substr(1) : net;
    return rk::unit(std::move(id), std::move(lines), std::move(net), std::move(exposure));
}

rk::Line inside() { return rk::Line().date("2024-12-15"); }

// One row of the table. The map goes from a unit id to the joined ids of its counterparts; an
// empty map means that nothing may match.
struct PairCase {
    const char* name;
    R rule;
    std::vector<records::PopulationUnit> units;
    std::map<std::string, std::string> counterparts;
};

// GoogleTest uses this to print a parameter; without it a failing case would be shown as raw
// bytes.
void PrintTo(const PairCase& c, std::ostream* os) { *os << c.name; }

std::vector<PairCase> pair_cases() {
    // Amounts pair by value, so 5 matches -5.0 but neither -0.5 nor -50. In
    // SameAccountAmongAllLines the shared account 1200 sits on a line of U1 dated 2020: one line
    // must lie in the window, but accounts are compared over all lines. Document references
    // compare with case, so "inv1" does not match "INV1". In ThreeUnits U1 lists both partners
    // joined by a comma, while U2 and U3 have the same sign and do not pair with each other.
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

// The parameterized tests run as Cases/ReversalPairs, so the plain tests below can use the same
// suite name without a clash.
class ReversalPairs : public ::testing::TestWithParam<PairCase> {};

TEST_P(ReversalPairs, PairOppositeCandidates) {
    const auto result = evaluate_risk(rk::population(GetParam().units), rk::config({rk::rule("V1", GetParam().rule)}));
    ASSERT_TRUE(result) << result.error().message();
    EXPECT_EQ(evidence_by_unit(*result, "counterpart_unit_ids"), GetParam().counterparts);
}

// Case names become part of the test names, so they must be unique and use only letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Cases, ReversalPairs, ::testing::ValuesIn(pair_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ReversalPairs, HitsInUnitIdOrderWithEveryLine) {
    const rk::Line outside = rk::Line().date("2020-01-01");
    const rk::Line b_line = inside();
    // B comes first in the population but second by id, so the hits can show which of the two
    // orders they follow.
    const auto population = rk::population({net_unit("B", "-9", {b_line}), net_unit("A", "9", {inside(), outside})});
    RiskInputs inputs(population);
    // std::get takes the alternative out of a temporary rule, which lives until the call returns.
    const auto hits = evaluate_reversal_pairs(std::get<R::ReversalPair>(reversal()), "V1", inputs);
    ASSERT_TRUE(hits);
    ASSERT_EQ(hits->size(), 2u);
    // A hit names its unit by position in the population, not by rank among the hits: "A" is hit
    // number 0 but unit number 1.
    EXPECT_EQ((*hits)[0].unit, 1u);  // "A"
    EXPECT_EQ((*hits)[1].unit, 0u);
    // A population judged alone keeps the words its evidence was drawn with.
    EXPECT_EQ((*hits)[0].reason,
              "Unit has an exact opposite-sign candidate within configured reversal window 2024-12-01 to 2024-12-31.");
    // Both rows of A are reported, including the one dated 2020, so the window decides whether a
    // unit is a candidate and not which of its rows are listed.
    EXPECT_EQ((*hits)[0].affected_rows.size(), 2u);
}

TEST(ReversalPairs, UnreadableNetOrDateEndsTheEvaluation) {
    const auto config = rk::config({rk::rule("V1", reversal())});
    // The exposure "1" is readable, so the failure can only come from the net.
    auto bad_net = evaluate_risk(rk::population({rk::unit("U1", {inside()}, "1,5", "1")}), config);
    EXPECT_EQ(bad_net.error().message(), "Risk input decimal '1,5' is not canonical.");
    // A zero net is no candidate, so its dates are never read.
    EXPECT_TRUE(evaluate_risk(rk::population({rk::unit("U1", {rk::Line().date("bad")}, "0", "0")}), config));
    // The same bad date as above, but with a net of 3: the unit is now a candidate, so its date is
    // read and the evaluation fails.
    auto bad_date = evaluate_risk(rk::population({rk::unit("U1", {rk::Line().date("bad")}, "3", "3")}), config);
    EXPECT_EQ(bad_date.error().message(), "Risk input date 'bad' is not ISO YYYY-MM-DD.");
}

// n positive and m negative units of one amount inside the window: n * m pairs.
std::vector<records::PopulationUnit> pair_block(std::size_t positives, std::size_t negatives, const std::string& amount,
                                                const std::string& prefix) {
    std::vector<records::PopulationUnit> units;
    // The first units take the amount as given and the rest get a minus sign in front, so the
    // amount must be passed without a sign. pair_block(1, 1, "7", "Q") gives Q0 with 7 and Q1 with
    // -7.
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
        // 1000 * 500 makes 500000 pairs, and each pair is recorded at both of its members, which
        // gives 1000000 entries. Reaching the cap is still allowed.
        const auto hits = evaluate_reversal_pairs(std::get<R::ReversalPair>(reversal()), "R7", inputs);
        ASSERT_TRUE(hits);
        // Hits are counted per unit and not per pair: 1000 positive units plus 500 negative ones.
        EXPECT_EQ(hits->size(), 1500u);
    }
    // One pair more fails, naming the trimmed id.
    auto more = pair_block(1, 1, "7", "Q");
    // The amount 7 keeps the new units from pairing with the 100s, so they add exactly one pair,
    // or two entries: 1000002 in total.
    units.insert(units.end(), more.begin(), more.end());
    const auto result =
        evaluate_risk(rk::population(units), rk::config({rk::rule(" R7 ", reversal()), rk::rule("R8", R::Weekend{})}));
    // Going over the cap fails the whole evaluation; no shortened list comes back, and R8 yields
    // no result either.
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message(), "Invalid risk rule 'R7': reversal pairs exceed 1000000 counterpart entries");
}

// ---- Rare counterparties ----

struct RareCase {
    const char* name;
    R rule;
    std::vector<records::PopulationUnit> units;
    // Expected evidence by unit id: each rare text followed by the number of units that have it,
    // in brackets.
    std::map<std::string, std::string> entries;
    // Expected number of affected rows for chosen units. The default lets a case leave it out, and
    // only OneUnitManyLines sets it.
    std::map<std::string, std::size_t> affected = {};
};

void PrintTo(const RareCase& c, std::ostream* os) { *os << c.name; }

// Defaults to comparing names without regard to case; the threshold is the highest count still
// taken as rare.
R rare(std::uint64_t threshold, records::CounterpartyField field = records::CounterpartyField::name,
       bool case_sensitive = false) {
    return R::RareCounterparty{field, threshold, case_sensitive};
}

std::vector<RareCase> rare_cases() {
    using rk::Line;
    using rk::unit;
    // Counts are of units, not lines: in OneUnitManyLines three lines of U1 count once, yet both
    // spellings are listed and three rows affected. With case ignored, "Acme Ltd" and "ACME LTD "
    // merge to a count of 2, above the threshold of 1. A count equal to the threshold is rare, as
    // Zeta with 2 shows. A blank text counts as a text but a missing one does not: if U2 were
    // counted with U1 in BlankCountsAsText, the count would be 2 and U1 would not be flagged.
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
    // Runs only for cases that state row counts; the evidence check above already covers which
    // units match.
    for (const auto& [unit, count] : GetParam().affected) {
        EXPECT_EQ(assessment(*result, unit)->matches.at(0).affected_source_rows.size(), count);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, RareCounterparties, ::testing::ValuesIn(rare_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// The reason quotes the configured threshold, 3, and not the count of 1. Without a section view it
// ends there, with no sentence about the two sides.
TEST(RareCounterparties, ReasonNamesTheThreshold) {
    const auto result = evaluate_risk(rk::population({rk::unit("U1", {rk::Line().counterparty("Zeta")})}),
                                      rk::config({rk::rule("RC", rare(3))}));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->unit_assessments[0].matches[0].reason,
              "Counterparty occurrence count is at or below user-provided threshold 3.");
}

// ---- Across a section's two sides ----

// A sale on the debit side and its reversal two days later on the credit side, on one account.
struct SectionFixture {
    // The lines are declared before the populations because members are initialized in declaration
    // order and the populations are built from them.
    rk::Line sale_line = rk::Line().date("2024-12-10").account("4000").counterparty("Acme");
    rk::Line reversal_line = rk::Line().date("2024-12-12").account("4000").counterparty("Acme");
    rk::Line other_sale = rk::Line().date("2024-12-20").account("4000").counterparty("Zeta");
    // D1 and C1 cancel out in spite of their different scales, 4321.00 and -4321. D2 has no
    // opposite amount and is the only unit with counterparty Zeta.
    records::PopulationResult debits =
        rk::population({net_unit("D1", "4321.00", {sale_line}), net_unit("D2", "75", {other_sale})});
    records::PopulationResult credits = rk::population({net_unit("C1", "-4321", {reversal_line})});

    // Reads the row number from the line itself, so the expected texts do not depend on how the
    // line builder numbers its rows.
    std::string row(const rk::Line& line) const { return std::to_string(line.identity().original_row_number); }
};

// Each side's evaluation with the other in view, on one thread and on four.
std::expected<records::RiskEvaluation, RiskError> judge(const records::PopulationResult& side,
                                                        const records::PopulationResult* other,
                                                        records::SignScope other_scope,
                                                        const records::RiskConfig& config, unsigned threads) {
    // Passes a view even when the other side is null, so the side is still judged as part of a
    // section.
    return evaluate_risk(side, config, threads, SectionView{other_scope, other});
}
// The scope handed to judge is that of the other side: judging the debits passes credit_side, and
// the reverse.
constexpr records::SignScope debit_side = records::SignScope::debits;
constexpr records::SignScope credit_side = records::SignScope::credits;

TEST(SectionSides, ReversalPairFoundAcrossTheSidesNamesTheOtherMember) {
    const SectionFixture f;
    // Matching on the same account is switched on, which both members meet with account 4000.
    const auto config = rk::config({rk::rule("V1", reversal(true))});
    for (const unsigned threads : {1u, 4u}) {
        SCOPED_TRACE(threads);
        const auto debit = judge(f.debits, &f.credits, credit_side, config, threads);
        const auto credit = judge(f.credits, &f.debits, debit_side, config, threads);
        ASSERT_TRUE(debit && credit);
        const std::string window = "within configured reversal window 2024-12-01 to 2024-12-31. ";
        // Each side targets its own member only.
        EXPECT_EQ(debit->rule_summaries[0].match_count, 1u);
        EXPECT_EQ(credit->rule_summaries[0].match_count, 1u);
        const auto& d = assessment(*debit, "D1")->matches.at(0);
        EXPECT_EQ(d.evidence.at("counterpart_unit_ids"), "C1");
        // The sentence on the counterpart gives the row and side of the other member, so each
        // side's reason points across to the other population.
        EXPECT_EQ(d.reason, "Unit has an exact opposite-sign candidate " + window + "Counterpart: row " +
                                f.row(f.reversal_line) + " on the Credits side.");
        // Only the unit's own row is listed as affected; the counterpart's row appears in the
        // reason alone.
        EXPECT_EQ(d.affected_source_rows, std::vector{f.sale_line.identity()});
        const auto& c = assessment(*credit, "C1")->matches.at(0);
        EXPECT_EQ(c.evidence.at("counterpart_unit_ids"), "D1");
        EXPECT_EQ(c.reason, "Unit has an exact opposite-sign candidate " + window + "Counterpart: row " +
                                f.row(f.sale_line) + " on the Debits side.");
        EXPECT_TRUE(assessment(*debit, "D2")->matches.empty());
        // The same evaluation again gives the same bytes.
        EXPECT_EQ(*debit, *judge(f.debits, &f.credits, credit_side, config, 1));
    }
    // Alone, a side cannot see its reversal.
    const auto alone = evaluate_risk(f.debits, config);
    ASSERT_TRUE(alone);
    EXPECT_EQ(alone->rule_summaries[0].match_count, 0u);
}

TEST(SectionSides, PairsOfTheOtherSideAloneAreNotItsConcern) {
    // Two opposite units on the credit side pair there; the debit side sees them and gets nothing.
    const auto credits = rk::population({net_unit("C1", "-5", {inside()}), net_unit("C2", "5", {inside()})});
    const auto debits = rk::population({net_unit("D1", "9", {inside()})});
    const auto result = judge(debits, &credits, credit_side, rk::config({rk::rule("V1", reversal())}), 1);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->rule_summaries[0].match_count, 0u);
}

TEST(SectionSides, RareCounterpartyCountsOverBothSides) {
    const SectionFixture f;
    // Acme has one unit on each side: rare at threshold 1 on one side alone, not over the section.
    for (const unsigned threshold : {1u, 2u}) {
        SCOPED_TRACE(threshold);
        const auto config = rk::config({rk::rule("RC", rare(threshold))});
        // Judged with the debits in view, Acme has D1 and C1 and so a count of 2: above a
        // threshold of 1, but exactly at a threshold of 2.
        const auto credit = judge(f.credits, &f.debits, debit_side, config, 4);
        ASSERT_TRUE(credit);
        if (threshold == 1) {
            EXPECT_EQ(credit->rule_summaries[0].match_count, 0u);
            // Without the other side Acme has only C1, a count of 1, so the same config flags it.
            const auto alone = evaluate_risk(f.credits, config);
            ASSERT_TRUE(alone);
            EXPECT_EQ(alone->rule_summaries[0].match_count, 1u);
        } else {
            const auto& m = assessment(*credit, "C1")->matches.at(0);
            EXPECT_EQ(m.evidence.at("counterparties_and_counts"), "Acme (2)");
            EXPECT_EQ(m.reason,
                      "Counterparty occurrence count is at or below user-provided threshold 2. Units counted over both "
                      "sides of the section: Acme (2).");
        }
        // Zeta only on the debit side stays rare there; the context's units are never hit.
        const auto debit = judge(f.debits, &f.credits, credit_side, config, 1);
        ASSERT_TRUE(debit);
        EXPECT_EQ(assessment(*debit, "D2")->matches.at(0).evidence.at("counterparties_and_counts"), "Zeta (1)");
        // One assessment each for D1 and D2; C1 adds to the counts but gets no assessment here.
        EXPECT_EQ(debit->unit_assessments.size(), 2u);
    }
}

TEST(SectionSides, AnEmptyOtherSideIsSeenAsEmpty) {
    // The credit side has no lines: the debit side's counts are its own, and its reasons say they
    // were counted over the section.
    const SectionFixture f;
    // A null population with a scope still means a section: Acme counts 1, from D1 alone, but the
    // reason has the extra sentence that a plain evaluation leaves out.
    const auto result = judge(f.debits, nullptr, credit_side, rk::config({rk::rule("RC", rare(1))}), 1);
    ASSERT_TRUE(result);
    EXPECT_EQ(assessment(*result, "D1")->matches.at(0).reason,
              "Counterparty occurrence count is at or below user-provided threshold 1. Units counted over both sides "
              "of the section: Acme (1).");
}

}  // namespace
}  // namespace quarrow::selection
