// The monetary-unit records: the judgement, the factor table, the derived plan and the factor,
// with typed decimals that keep their own text through every form and reader.
#include "records/mus_records.h"

#include <gtest/gtest.h>

#include "support/decimals.h"
#include "support/record_helpers.h"
#include "support/selection_samples.h"

namespace quarrow::records {
namespace {

using test::compact;
using test::pretty;
using test::via_buffered;
using test::via_text;
using test::via_value;

using Case = test::FormCase;

// Holds three ways of reading the same input to one expected string, which is either an error
// message or the compact text of the record that was read. Inputs on which the readers rightly
// differ can't go through here and are checked one by one after the tables. The input is printed
// on failure because the loop would otherwise not show which case broke.
template <class T>
void expect_every_reader(const Case& c) {
    EXPECT_EQ(via_text<T>(c.input), c.expected) << c.input;
    EXPECT_EQ(via_value<T>(c.input), c.expected) << c.input;
    EXPECT_EQ(via_buffered<T>(c.input), c.expected) << c.input;
}

TEST(MusPlanForms, DebitExampleByteForByte) {
    const MusPlan plan = test::debit_mus_plan();
    EXPECT_EQ(compact(plan), test::kDebitMusPlan);
    test::expect_round_trip(plan);
}

TEST(MusPlanForms, CreditPlanKeepsItsLongIntervalAndZeros) {
    MusPlan plan = test::debit_mus_plan();
    // Moves the inherited factors from the debit plan to medium risk. The net factor is set by
    // hand along with the risk factor, since these records only carry the figures and nothing here
    // recomputes them.
    for (AssertionFactor& f : plan.assertion_factors) {
        f.rmm = RiskGrade::medium;
        f.rmm_factor = testing::dec("1.74");
        f.net_factor = testing::dec("1.74");
    }
    // A net factor of exactly zero keeps the scale of its subtraction.
    plan.assertion_factors.push_back({Assertion::completeness, RiskGrade::medium, AssuranceLevel::medium,
                                      testing::dec("1.74"), testing::dec("1.74"), testing::dec("0.00"), false});
    plan.overall_risk_factor = testing::dec("1.74");
    plan.population_amount = testing::dec("190793640.82");
    // This is the materiality of 1320000 divided by 1.74, held to 29 significant digits. A double
    // keeps about 17, so a writer or reader that passed the value through one would change the
    // text and fail the check below.
    plan.sampling_interval = testing::dec("758620.68965517241379310344828");
    // 190793640.82 divided by the interval is about 251.5, which gives 252 items. The debit plan
    // follows the same arithmetic: 59774372.57 over 1375000 is about 43.5, giving 44.
    plan.sample_size = 252;
    const std::string c = compact(plan);
    EXPECT_NE(c.find(R"("assuranceFactor":"1.74","netFactor":"0.00","clampedAtZero":false})"), std::string::npos);
    EXPECT_NE(c.find(R"("samplingInterval":"758620.68965517241379310344828","sampleSize":252})"), std::string::npos);
    test::expect_round_trip(plan);
    const std::string p = pretty(plan);
    EXPECT_TRUE(
        p.starts_with("{\n  \"engineVersion\": \"mus-interval-systematic-v1\",\n  \"policyVersion\": "
                      "\"wqj-2.78-1.74-0.96-v1\",\n  \"assertionFactors\": [\n    {\n"))
        << p;
    // Pins the indentation at the end of the list: the last member, the object's brace and the
    // list's bracket each step out by two spaces.
    EXPECT_NE(p.find("      \"netFactor\": \"0.00\",\n      \"clampedAtZero\": false\n    }\n  ],\n"),
              std::string::npos);
    EXPECT_TRUE(p.ends_with("  \"sampleSize\": 252\n}"));
    // An empty list stays on one line in the pretty form, with no line break between its brackets.
    plan.assertion_factors.clear();
    EXPECT_NE(pretty(plan).find("  \"assertionFactors\": [],\n"), std::string::npos);
}

TEST(MusPlanForms, ReadingRules) {
    const std::string plan = test::kDebitMusPlan;
    // Copies the valid plan and swaps the first match of one fragment, so each case differs from a
    // readable plan in a single place. The fragment must occur in the plan exactly as written: if
    // it is not found, replace throws std::out_of_range and the test stops there.
    auto with = [&](std::string_view from, std::string_view to) {
        std::string doc = plan;
        doc.replace(doc.find(from), from.size(), to);
        return doc;
    };
    // Integers are strict: sampleSize refuses 44.0 and "44" although both mean 44. Decimals accept
    // two spellings: 59774372.57 without quotes reads as the same amount and is written back
    // quoted, but thousands separators are refused. A record may also come as an array of its
    // fields in order, provided none is left out, and an enum as an object with its name as the
    // key and null as the value. Such inputs expect the original plan text, because writing
    // restores the usual form.
    const Case cases[] = {
        {with(R"("sampleSize":44)", R"("sampleSize":44.0)"), "invalid type: floating point `44.0`, expected u64"},
        {with(R"("sampleSize":44)", R"("sampleSize":-1)"), "invalid value: integer `-1`, expected u64"},
        {with(R"("sampleSize":44)", R"("sampleSize":"44")"), "invalid type: string \"44\", expected u64"},
        {with(R"(,"sampleSize":44)", ""), "missing field `sampleSize`"},
        {with(R"("populationAmount":"59774372.57")", R"("populationAmount":null)"),
         "invalid type: null, expected a decimal number"},
        {with(R"("populationAmount":"59774372.57")", R"("populationAmount":"59,774,372.57")"),
         R"(invalid value: string "59,774,372.57", expected a decimal number)"},
        {with(R"("populationAmount":"59774372.57")", R"("populationAmount":59774372.57)"), plan},
        {with(R"("assertionFactors":[)", R"("assertionFactors":[1,)"),
         "invalid type: integer `1`, expected struct AssertionFactor"},
        {with(R"({"assertion":"existence_and_occurrence","rmm":"low","assuranceObtained":"none","rmmFactor":"0.96",)"
              R"("assuranceFactor":"0","netFactor":"0.96","clampedAtZero":false})",
              R"(["existence_and_occurrence","low","none","0.96","0","0.96",false])"),
         plan},
        {with(R"({"assertion":"existence_and_occurrence","rmm":"low","assuranceObtained":"none","rmmFactor":"0.96",)"
              R"("assuranceFactor":"0","netFactor":"0.96","clampedAtZero":false})",
              R"(["existence_and_occurrence","low","none","0.96","0","0.96"])"),
         "invalid length 6, expected struct AssertionFactor with 7 elements"},
        {with(R"("clampedAtZero":false})", R"("clampedAtZero":0})"), "invalid type: integer `0`, expected a boolean"},
        {with(R"("assertion":"existence_and_occurrence")", R"("assertion":{"existence_and_occurrence":null})"), plan},
        {R"(["mus-interval-systematic-v1","wqj-2.78-1.74-0.96-v1",[],"0.96","1320000","59774372.57","1375000"])",
         "invalid length 7, expected struct MusPlan with 8 elements"},
        {R"(["e","p",[],0.96,1320000,"59774372.57","1375000",44])",
         R"({"engineVersion":"e","policyVersion":"p","assertionFactors":[],"overallRiskFactor":"0.96",)"
         R"("specificMateriality":"1320000","populationAmount":"59774372.57","samplingInterval":"1375000",)"
         R"("sampleSize":44})"},
        {"null", "invalid type: null, expected struct MusPlan"},
    };
    for (const Case& c : cases) expect_every_reader<MusPlan>(c);
    // Nine elements for eight fields. The text reader stops after the eighth and finds something
    // other than the closing bracket, while the value reader already knows the array's length and
    // reports it, so the two messages differ and are checked separately.
    EXPECT_EQ(via_text<MusPlan>(R"(["e","p",[],"1","1","1","1",1,null])"), "trailing characters");
    EXPECT_EQ(via_value<MusPlan>(R"(["e","p",[],"1","1","1","1",1,null])"),
              "invalid length 9, expected fewer elements in array");
}

TEST(MusJudgementForms, PolicyAndMaterialityFromStringsOrNumbers) {
    const std::string policy =
        R"({"policyVersion":"wqj-2.78-1.74-0.96-v1","high":"2.78","medium":"1.74","low":"0.96"})";
    // Takes each part as raw JSON, so the caller decides whether a materiality is quoted and can
    // pass a part of the wrong type. The same function builds both the input and the expected
    // text.
    auto judgement = [&](std::string_view materiality, std::string_view judgements, std::string_view pol) {
        return R"({"specificMateriality":)" + std::string(materiality) + R"(,"judgements":)" + std::string(judgements) +
               R"(,"policy":)" + std::string(pol) + "}";
    };
    // The usual written form of a single judgement. Cases that spell it in another way expect this
    // text back.
    const std::string one = R"([{"assertion":"completeness","rmm":"high","assuranceObtained":"none"}])";
    // A quoted decimal keeps its trailing zeros, so "1320000.00" returns unchanged, while the bare
    // number 1320000.00 returns as "1320000". An exponent is expanded: "1.32e6" becomes "1320000".
    // Beyond 64 bits a bare integer keeps only a double's precision: 18446744073709551617, which
    // is 2^64 + 1, comes back as 18446744073709552000, whereas 10^20 is exact as a double and
    // survives. Callers that need every digit must send a string. Enum names are matched by exact
    // case, and the error lists the accepted ones in a fixed order, so adding or moving a name
    // changes these messages.
    const Case cases[] = {
        // Strings and numbers give the same values, written back as strings.
        {judgement(R"("1320000")", one, policy), judgement(R"("1320000")", one, policy)},
        {judgement("1320000", one, R"({"policyVersion":"wqj-2.78-1.74-0.96-v1","high":2.78,"medium":1.74,"low":0.96})"),
         judgement(R"("1320000")", one, policy)},
        {judgement(R"("1320000.00")", one, policy), judgement(R"("1320000.00")", one, policy)},
        {judgement("1320000.00", one, policy), judgement(R"("1320000")", one, policy)},
        {judgement(R"("1.32e6")", one, policy), judgement(R"("1320000")", one, policy)},
        // An integer beyond 64 bits reaches the reader as a double, and is read like any other.
        {judgement("100000000000000000000", one, policy), judgement(R"("100000000000000000000")", one, policy)},
        {judgement("18446744073709551617", one, policy), judgement(R"("18446744073709552000")", one, policy)},
        // Judgements: the array form, the one-member object, an empty list.
        {judgement("1", R"([["completeness","high","none"]])", policy), judgement(R"("1")", one, policy)},
        {judgement("1", R"([["completeness","high"]])", policy),
         "invalid length 2, expected struct AssertionJudgement with 3 elements"},
        {judgement("1", R"([{"assertion":"completeness","rmm":{"high":null},"assuranceObtained":"none"}])", policy),
         judgement(R"("1")", one, policy)},
        {judgement("1", "[]", policy), judgement(R"("1")", "[]", policy)},
        {judgement("1", R"([{"assertion":"completeness","rmm":"High","assuranceObtained":"none"}])", policy),
         "unknown variant `High`, expected one of `high`, `medium`, `low`"},
        {judgement("1", R"([{"assertion":"completeness","rmm":"high","assuranceObtained":"moderate"}])", policy),
         "unknown variant `moderate`, expected one of `none`, `low`, `medium`, `high`"},
        {judgement("1", R"([{"assertion":"occurrence","rmm":"high","assuranceObtained":"none"}])", policy),
         "unknown variant `occurrence`, expected one of `completeness`, `existence_and_occurrence`, "
         "`rights_and_obligations`, `valuation_and_allocation`"},
        {judgement("1", R"([{"assertion":"completeness","rmm":"high"}])", policy), "missing field `assuranceObtained`"},
        {judgement("1", "{}", policy), "invalid type: map, expected a sequence"},
        // The policy.
        {judgement("1", one, R"(["v","2.78","1.74","0.96"])"), judgement(R"("1")", one,
                                                                         R"({"policyVersion":"v",)"
                                                                         R"("high":"2.78","medium":)"
                                                                         R"("1.74","low":"0.96"})")},
        {judgement("1", one, R"(["v","2.78","1.74"])"),
         "invalid length 3, expected struct RiskFactorPolicy with 4 elements"},
        {judgement("1", one, R"({"policyVersion":"v","high":"2.78","medium":"1.74"})"), "missing field `low`"},
        {judgement("1", one, R"("default")"), "invalid type: string \"default\", expected struct RiskFactorPolicy"},
        {judgement("1", one, R"({"policyVersion":"v","high":true,"medium":"1","low":"1"})"),
         "invalid type: boolean `true`, expected a decimal number"},
        // The judgement's own shape.
        {R"(["1",[],["v","1","1","1"]])", judgement(R"("1")", "[]",
                                                    R"({"policyVersion":"v","high":"1","medium":"1",)"
                                                    R"("low":"1"})")},
        {R"(["1",[]])", "invalid length 2, expected struct MusJudgement with 3 elements"},
        {R"({"judgements":[],"policy":["v","1","1","1"]})", "missing field `specificMateriality`"},
        {"7", "invalid type: integer `7`, expected struct MusJudgement"},
    };
    for (const Case& c : cases) expect_every_reader<MusJudgement>(c);
    // A key given twice: the text reader sees it, a parsed value holds the last one.
    const std::string twice =
        judgement("1", R"([{"assertion":"completeness","rmm":"low","rmm":"high","assuranceObtained":"none"}])", policy);
    EXPECT_EQ(via_text<MusJudgement>(twice), "duplicate field `rmm`");
    // The second rmm, high, replaces low during parsing, so the reader meets an ordinary judgement
    // and returns the same text as for a single key.
    EXPECT_EQ(via_value<MusJudgement>(twice), judgement(R"("1")", one, policy));
}

// Reads the nested records on their own, so the struct named in the message must be the one asked
// for and not the judgement or plan that usually contains it.
TEST(MusJudgementForms, TypesNamedByTheirRecords) {
    const Case cases[] = {
        {"null", "invalid type: null, expected struct AssertionJudgement"},
        {R"(["completeness","high","none","x"])", "invalid length 4, expected fewer elements in array"},
    };
    // The cases are checked by index and not through expect_every_reader, because the array with
    // one element too many gets a different message from the text reader.
    EXPECT_EQ(via_value<AssertionJudgement>(cases[0].input), cases[0].expected);
    EXPECT_EQ(via_value<AssertionJudgement>(cases[1].input), cases[1].expected);
    EXPECT_EQ(via_text<AssertionJudgement>(cases[1].input), "trailing characters");
    EXPECT_EQ(via_value<RiskFactorPolicy>("[]"), "invalid length 0, expected struct RiskFactorPolicy with 4 elements");
    EXPECT_EQ(via_value<AssertionFactor>("5"), "invalid type: integer `5`, expected struct AssertionFactor");
}

TEST(MusFactorForms, WrittenCompactOnly) {
    const MusPlan plan = test::debit_mus_plan();
    // The values are matched by position, so their order must follow the field order of MusFactor.
    // The last three are all decimals, and swapping two of them would still compile; the text
    // comparison below is what catches it.
    const MusFactor f{plan.engine_version,      plan.policy_version,       plan.assertion_factors,
                      plan.overall_risk_factor, plan.specific_materiality, plan.sampling_interval};
    std::string out;
    f.write_json_compact(out);
    // The plan's text without the population amount and the sample size.
    std::string expected = test::kDebitMusPlan;
    // Each fragment includes its leading comma, so what remains is still valid JSON, even after
    // the last member is removed. Both must be present in the plan text, since erase throws when
    // find returns npos.
    for (std::string_view member : {R"(,"populationAmount":"59774372.57")", R"(,"sampleSize":44)"})
        expected.erase(expected.find(member), member.size());
    EXPECT_EQ(out, expected);
    // With the population amount gone, the interval directly follows the materiality and closes
    // the object.
    EXPECT_TRUE(out.ends_with(R"("specificMateriality":"1320000","samplingInterval":"1375000"})"));
}

}  // namespace
}  // namespace quarrow::records
