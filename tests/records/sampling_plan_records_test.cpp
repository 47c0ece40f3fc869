// The sampling plan: its members, the three methods with their strata, memberships and unassigned
// policies, and the manual additions, through every written form and reader.
#include "records/sampling_plan_records.h"

#include <gtest/gtest.h>

#include "support/record_helpers.h"
#include "support/selection_samples.h"

namespace quarrow::records {
namespace {

using test::compact;
using test::pretty;
using test::saved;
using test::via_text;
using test::via_value;

using Case = test::FormCase;

// The plan's wire value has underscores. The hyphenated spelling is what version() returns and
// what a run shows as its selectionEngineVersion, and the plan reader refuses it.
const std::string kAlgorithm = R"("algorithm":"sha256_counter_fisher_yates_v1")";

// A plan around one method, and the same plan as written back.
std::string plan_around(std::string_view method) {
    // Members stand in wire order with the threshold and the additions spelled out, so the result
    // can serve both as input and as the expected compact text. A method passed in for comparison
    // must itself be in its written form.
    return R"({"planVersion":"v","seed":"s",)" + kAlgorithm + R"(,"method":)" + std::string(method) +
           R"(,"riskScoreTargetThreshold":null,"manualAdditions":[]})";
}

TEST(SamplingPlanForms, EveryMethodRoundTripsThroughEveryForm) {
    // One plan for each of the three method kinds, so a new kind of method needs an entry here to
    // have its round trip covered.
    for (const SamplingPlan& plan :
         {test::plan_with(SamplingMethod::Random{25}), test::stratified_plan(), test::mus_sampling_plan()}) {
        // The trace puts the plan's compact text into a failure message, which tells the three
        // passes of the loop apart.
        SCOPED_TRACE(compact(plan));
        test::expect_round_trip(plan);
    }
}

TEST(SamplingPlanForms, CompactTextKeepsTheOrdersHeld) {
    const std::string c = compact(test::stratified_plan());
    // The strata come out as high, b-named, a-low and the additions as U-0009, U-0002, so neither
    // list is sorted on writing. The unit ids inside the named set are in byte order, U10 before
    // U2 before u1, because '1' sorts before '2' and capitals before small letters.
    EXPECT_EQ(c, R"({"planVersion":"audit-sampling-plan-ui-v1",)"
                 R"("seed":"00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff",)" +
                     kAlgorithm +
                     R"(,"method":{"method":"stratified","strata":[)"
                     R"({"stratumId":"high","name":"High value","membership":{"membership":"amount_band",)"
                     R"("minimumInclusive":"10000","maximumExclusive":null},"requestedSize":5},)"
                     R"({"stratumId":"b-named","name":"Named","membership":{"membership":"named_unit_set",)"
                     R"("unitIds":["U10","U2","u1"]},"requestedSize":2},)"
                     R"({"stratumId":"a-low","name":"Low value","membership":{"membership":"amount_band",)"
                     R"("minimumInclusive":null,"maximumExclusive":"10000"},"requestedSize":3}],)"
                     R"("unassigned":{"policy":"sample_as_stratum","stratumId":"unassigned",)"
                     R"("name":"Unassigned residual","requestedSize":1}},"riskScoreTargetThreshold":40,)"
                     R"("manualAdditions":[{"unitId":"U-0009","actor":"A. Auditor","reason":"Large credit note",)"
                     R"("addedAt":"2024-07-02T10:00:00+02:00"},{"unitId":"U-0002","actor":"B. Reviewer",)"
                     R"("reason":"Related party \"X\"","addedAt":"2024-07-02T11:30:00Z"}]})");
    // Plans that differ only in the order of their strata or additions have different texts.
    SamplingPlan swapped = test::stratified_plan();
    // std::get throws if the plan holds another method, so this depends on stratified_plan staying
    // stratified. The swap below needs at least three strata.
    auto& strata = std::get<SamplingMethod::Stratified>(swapped.method).strata;
    std::swap(strata[0], strata[2]);
    // A run includes its sampling plan in the text that is hashed, so two runs that differ just in
    // the order of their strata have different record fingerprints. Sorting the strata on writing
    // would lose that difference.
    EXPECT_NE(compact(swapped), c);
    SamplingPlan reordered = test::stratified_plan();
    std::swap(reordered.manual_additions[0], reordered.manual_additions[1]);
    EXPECT_NE(compact(reordered), c);
}

TEST(SamplingPlanForms, MonetaryUnitMethodHoldsTheJudgement) {
    // The judgement is nested whole under the method's tag, and its decimals are written as
    // strings. The search ends with the threshold member, so nothing may follow the judgement
    // inside the method.
    const std::string c = compact(test::mus_sampling_plan());
    EXPECT_NE(c.find(R"("method":{"method":"monetary_unit_sampling","judgement":{"specificMateriality":"1320000",)"
                     R"("judgements":[{"assertion":"existence_and_occurrence","rmm":"low","assuranceObtained":"none"},)"
                     R"({"assertion":"valuation_and_allocation","rmm":"low","assuranceObtained":"none"}],)"
                     R"("policy":{"policyVersion":"wqj-2.78-1.74-0.96-v1","high":"2.78","medium":"1.74",)"
                     R"("low":"0.96"}}},"riskScoreTargetThreshold":null,)"),
              std::string::npos)
        << c;
    // The judgement comes out of the method's held members with its decimals read by their rules.
    const std::string numbers =
        plan_around(R"({"judgement":{"specificMateriality":1320000.00,"judgements":[["completeness","high","low"]],)"
                    R"("policy":["p",2.78,"1.74",1]},"method":"monetary_unit_sampling"})");
    // Decimals are accepted as numbers or strings and written as strings in their shortest form:
    // 1320000.00 becomes "1320000" and 1 becomes "1". The array forms of the assertion and the
    // policy come back as objects, and the tag moves to the front although the input gave it last.
    const std::string back = plan_around(
        R"({"method":"monetary_unit_sampling","judgement":{"specificMateriality":"1320000","judgements":[)"
        R"({"assertion":"completeness","rmm":"high","assuranceObtained":"low"}],"policy":{"policyVersion":"p",)"
        R"("high":"2.78","medium":"1.74","low":"1"}}})");
    // The tag follows the judgement in this input, so the members before it have to be held until
    // the method is known. Both readers must then apply the same decimal rules to what was held.
    EXPECT_EQ(via_text<SamplingPlan>(numbers), back);
    EXPECT_EQ(via_value<SamplingPlan>(numbers), back);
    // The members ahead of specificMateriality are valid, so the error can come from that decimal
    // alone. It reaches the caller unchanged through the judgement, the method and the plan.
    EXPECT_EQ(via_text<SamplingPlan>(plan_around(R"({"method":"monetary_unit_sampling","judgement":{"judgements":[],)"
                                                 R"("policy":["p","1","1","1"],"specificMateriality":"x"}})")),
              R"(invalid value: string "x", expected a decimal number)");
}

TEST(SamplingPlanForms, PrettyLayout) {
    SamplingPlan plan = test::plan_with(SamplingMethod::Random{25});
    // One addition is enough to show the nesting: the list's objects are indented 4 spaces and
    // their members 6, with no comma after the last object.
    plan.manual_additions.resize(1);
    EXPECT_EQ(pretty(plan),
              "{\n"
              "  \"planVersion\": \"audit-sampling-plan-ui-v1\",\n"
              "  \"seed\": \"00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff\",\n"
              "  \"algorithm\": \"sha256_counter_fisher_yates_v1\",\n"
              "  \"method\": {\n"
              "    \"method\": \"random\",\n"
              "    \"requestedSize\": 25\n"
              "  },\n"
              "  \"riskScoreTargetThreshold\": 40,\n"
              "  \"manualAdditions\": [\n"
              "    {\n"
              "      \"unitId\": \"U-0009\",\n"
              "      \"actor\": \"A. Auditor\",\n"
              "      \"reason\": \"Large credit note\",\n"
              "      \"addedAt\": \"2024-07-02T10:00:00+02:00\"\n"
              "    }\n"
              "  ]\n"
              "}");
    // An empty list is written as [] on one line, and an empty threshold as null rather than being
    // left out. Both members are therefore present in the text of any plan written here.
    plan.manual_additions.clear();
    plan.risk_score_target_threshold.reset();
    EXPECT_TRUE(pretty(plan).ends_with("  \"riskScoreTargetThreshold\": null,\n  \"manualAdditions\": []\n}"));
    // The saved form orders members by key, the method's tag among them.
    EXPECT_NE(saved(plan).find("  \"method\": {\n    \"method\": \"random\",\n    \"requestedSize\": 25\n  },\n"),
              std::string::npos);
    // By key, algorithm comes before manualAdditions, and planVersion, which leads the other
    // forms, falls behind both. Within the method the key order happens to equal the wire order,
    // since "method" sorts before "requestedSize".
    EXPECT_LT(saved(plan).find("\"algorithm\""), saved(plan).find("\"manualAdditions\""));
}

TEST(SamplingPlanForms, PlanMembers) {
    // The cases are joined from fragments. This one opens the object and ends with a comma, so a
    // member must follow it.
    const std::string head = R"({"planVersion":"v","seed":"s",)";
    const std::string random = R"("method":{"method":"random","requestedSize":1})";
    // The expected text up to the additions, with a null threshold. It ends with a comma and lacks
    // the closing brace, so a case completes it with its own manualAdditions. Being valid wire
    // text, it also serves as the start of several inputs.
    const std::string written = head + kAlgorithm + "," + random + R"(,"riskScoreTargetThreshold":null,)";
    // A threshold of 0 is a value of its own and is kept apart from null. An object may leave the
    // threshold out, but an array may not: four or five elements are too few, and with the null
    // dropped from the middle the additions list is read as the threshold and refused as a
    // sequence.
    const Case cases[] = {
        // The threshold: missing and null alike, written as null.
        {head + kAlgorithm + "," + random + R"(,"manualAdditions":[]})", written + R"("manualAdditions":[]})"},
        {head + kAlgorithm + "," + random + R"(,"riskScoreTargetThreshold":0,"manualAdditions":[]})",
         head + kAlgorithm + "," + random + R"(,"riskScoreTargetThreshold":0,"manualAdditions":[]})"},
        {head + kAlgorithm + "," + random + R"(,"riskScoreTargetThreshold":-1,"manualAdditions":[]})",
         "invalid value: integer `-1`, expected u64"},
        {head + kAlgorithm + "," + random + R"(,"riskScoreTargetThreshold":"5","manualAdditions":[]})",
         "invalid type: string \"5\", expected u64"},
        // Missing members in wire order, the threshold skipped.
        {head + kAlgorithm + "," + random + "}", "missing field `manualAdditions`"},
        {R"({"manualAdditions":[]})", "missing field `planVersion`"},
        {head + random + R"(,"manualAdditions":[]})", "missing field `algorithm`"},
        {head + kAlgorithm + R"(,"manualAdditions":[]})", "missing field `method`"},
        {head + kAlgorithm + "," + random + R"(,"manualAdditions":null})", "invalid type: null, expected a sequence"},
        {head + kAlgorithm + "," + random + R"(,"manualAdditions":{}})", "invalid type: map, expected a sequence"},
        // Unknown members are skipped.
        {head + R"("pairId":{"x":[1]},)" + kAlgorithm + "," + random + R"(,"manualAdditions":[]})",
         written + R"("manualAdditions":[]})"},
        // The algorithm: the underscored wire value, also as a one-member object.
        {head + R"("algorithm":{"sha256_counter_fisher_yates_v1":null},)" + random + R"(,"manualAdditions":[]})",
         written + R"("manualAdditions":[]})"},
        {head + R"("algorithm":"sha256-counter-fisher-yates-v1",)" + random + R"(,"manualAdditions":[]})",
         "unknown variant `sha256-counter-fisher-yates-v1`, expected `sha256_counter_fisher_yates_v1`"},
        {head + R"("algorithm":{"sha256-counter-fisher-yates-v1":null},)" + random + R"(,"manualAdditions":[]})",
         "unknown variant `sha256-counter-fisher-yates-v1`, expected `sha256_counter_fisher_yates_v1`"},
        {head + R"("algorithm":{"sha256_counter_fisher_yates_v1":1},)" + random + R"(,"manualAdditions":[]})",
         "invalid type: integer `1`, expected unit"},
        // The array form.
        {R"(["v","s","sha256_counter_fisher_yates_v1",["random",1],null,[]])", written + R"("manualAdditions":[]})"},
        {R"(["v","s","sha256_counter_fisher_yates_v1",["random",1],null])",
         "invalid length 5, expected struct SamplingPlan with 6 elements"},
        {R"(["v","s","sha256_counter_fisher_yates_v1",["random",1],[]])", "invalid type: sequence, expected u64"},
        {R"(["v","s","sha256_counter_fisher_yates_v1",["random",1]])",
         "invalid length 4, expected struct SamplingPlan with 6 elements"},
        {"[]", "invalid length 0, expected struct SamplingPlan with 6 elements"},
        {R"("plan")", "invalid type: string \"plan\", expected struct SamplingPlan"},
        // Manual additions: object or array form, order and repeats kept.
        {written + R"("manualAdditions":[["U2","a","r","t"],{"reason":"r","unitId":"U1","x":1,"actor":"a",)"
                   R"("addedAt":"t"},["U2","a","r","t"]]})",
         written + R"("manualAdditions":[{"unitId":"U2","actor":"a","reason":"r","addedAt":"t"},)"
                   R"({"unitId":"U1","actor":"a","reason":"r","addedAt":"t"},)"
                   R"({"unitId":"U2","actor":"a","reason":"r","addedAt":"t"}]})"},
        {written + R"("manualAdditions":[["U2","a","r"]]})",
         "invalid length 3, expected struct ManualAddition with 4 elements"},
        {written + R"("manualAdditions":[{"unitId":"U2","reason":"r"}]})", "missing field `actor`"},
        {written + R"("manualAdditions":["U2"]})", "invalid type: string \"U2\", expected struct ManualAddition"},
        {written + R"("manualAdditions":[{"unitId":"U2","actor":"a","reason":"r","addedAt":5}]})",
         "invalid type: integer `5`, expected a string"},
        // Texts as given: blank, untrimmed, not parsed.
        {R"({"planVersion":" ","seed":"not hex",)" + kAlgorithm + "," + random +
             R"(,"manualAdditions":[["","","","yesterday"]]})",
         R"({"planVersion":" ","seed":"not hex",)" + kAlgorithm + "," + random +
             R"(,"riskScoreTargetThreshold":null,"manualAdditions":[{"unitId":"","actor":"","reason":"",)"
             R"("addedAt":"yesterday"}]})"},
    };
    // Both readers have to give the same text or the same message for these cases. Inputs on which
    // they differ are kept out of the table and checked one by one below.
    for (const Case& c : cases) {
        EXPECT_EQ(via_text<SamplingPlan>(c.input), c.expected) << c.input;
        EXPECT_EQ(via_value<SamplingPlan>(c.input), c.expected) << c.input;
    }
    // Too long: trailing characters from text, a long array from a parsed value.
    const std::string seven = R"(["v","s","sha256_counter_fisher_yates_v1",["random",1],null,[],1])";
    // The text reader stops after the sixth element and finds more text before the bracket,
    // whereas the value reader can count all seven. A case like this would fail in the table,
    // which allows one expected text for both.
    EXPECT_EQ(via_text<SamplingPlan>(seven), "trailing characters");
    EXPECT_EQ(via_value<SamplingPlan>(seven), "invalid length 7, expected fewer elements in array");
    // The same difference appears one level down, where an addition has four elements and is given
    // five. The message names the addition's length and not the plan's.
    const std::string five_additions = written + R"("manualAdditions":[["U2","a","r","t","x"]]})";
    EXPECT_EQ(via_text<SamplingPlan>(five_additions), "trailing characters");
    EXPECT_EQ(via_value<SamplingPlan>(five_additions), "invalid length 5, expected fewer elements in array");
    // The algorithm as a number: the text reader reports a syntax error, the value reader its kind.
    const std::string numeric = head + R"("algorithm":0,)" + random + R"(,"manualAdditions":[]})";
    // The table tests wrong strings and objects for the algorithm, but a number needs separate
    // expectations: the text reader reports bad syntax, and the value reader names the kind it
    // found.
    EXPECT_EQ(via_text<SamplingPlan>(numeric), "expected value");
    EXPECT_EQ(via_value<SamplingPlan>(numeric), "invalid type: integer `0`, expected string or map");
    // The head already has a seed, so the one added here is the second. The error comes at the
    // repeat, even though the members after it are complete.
    EXPECT_EQ(via_text<SamplingPlan>(head + R"("seed":"t",)" + kAlgorithm + "," + random + R"(,"manualAdditions":[]})"),
              "duplicate field `seed`");
    // This is the spelling the plan reader refuses in the table above. Code that writes a plan
    // must use the underscored wire value and not this string.
    EXPECT_EQ(version(SelectionAlgorithm::Sha256CounterFisherYatesV1), "sha256-counter-fisher-yates-v1");
}

TEST(SamplingPlanForms, Methods) {
    // The error lists the names in the order of the variants. With three names it starts with "one
    // of", while the two-name lists further down are joined by "or".
    const std::string methods = "one of `random`, `stratified`, `monetary_unit_sampling`";
    const std::string exclude = R"({"policy":"exclude_with_issue"})";
    // The largest size is 2^64 - 1 = 18446744073709551615. One more no longer fits an integer and
    // is read as floating point, which explains the rounded number in its message. In the array
    // form the tag is not counted, so ["random"] has length 0 and ["random",25,1] has length 2.
    // Members of other variants are dropped unread, so a malformed strata list does not disturb a
    // random method.
    const Case cases[] = {
        // The tag anywhere; unknown and other variants' members dropped.
        {R"({"requestedSize":25,"method":"random"})", R"({"method":"random","requestedSize":25})"},
        {R"(["random",25])", R"({"method":"random","requestedSize":25})"},
        {R"({"method":"random","requestedSize":25,"strata":[1,2],"unassigned":null})",
         R"({"method":"random","requestedSize":25})"},
        {R"({"method":"random","requestedSize":18446744073709551615})",
         R"({"method":"random","requestedSize":18446744073709551615})"},
        // The tag: a wire name only.
        {R"({"method":0,"requestedSize":25})", "invalid type: integer `0`, expected variant identifier"},
        {R"([0,25])", "invalid type: integer `0`, expected variant identifier"},
        {R"({"method":"Random","requestedSize":25})", "unknown variant `Random`, expected " + methods},
        {R"({"method":null})", "invalid type: null, expected variant identifier"},
        {R"({"requestedSize":25})", "missing field `method`"},
        {"[]", "missing field `method`"},
        {R"("random")", "invalid type: string \"random\", expected internally tagged enum SamplingMethod"},
        {"25", "invalid type: integer `25`, expected internally tagged enum SamplingMethod"},
        // Members.
        {R"({"method":"random"})", "missing field `requestedSize`"},
        {R"({"method":"random","requestedSize":-1})", "invalid value: integer `-1`, expected u64"},
        {R"({"method":"random","requestedSize":2.0})", "invalid type: floating point `2.0`, expected u64"},
        {R"({"method":"random","requestedSize":1e3})", "invalid type: floating point `1000.0`, expected u64"},
        {R"({"method":"random","requestedSize":"2"})", "invalid type: string \"2\", expected u64"},
        {R"({"method":"random","requestedSize":18446744073709551616})",
         "invalid type: floating point `18446744073709552000.0`, expected u64"},
        {R"({"method":"stratified","strata":[]})", "missing field `unassigned`"},
        {R"({"method":"stratified","strata":[],"unassigned":)" + exclude + "}",
         R"({"method":"stratified","strata":[],"unassigned":{"policy":"exclude_with_issue"}})"},
        {R"({"method":"stratified","strata":{},"unassigned":)" + exclude + "}",
         "invalid type: map, expected a sequence"},
        {R"({"method":"monetary_unit_sampling"})", "missing field `judgement`"},
        // Array forms of the wrong length.
        {R"(["random"])", "invalid length 0, expected struct variant SamplingMethod::Random with 1 element"},
        {R"(["stratified",[]])",
         "invalid length 1, expected struct variant SamplingMethod::Stratified with 2 elements"},
        {R"(["monetary_unit_sampling"])",
         "invalid length 0, expected struct variant SamplingMethod::MonetaryUnitSampling with 1 element"},
        {R"(["random",25,1])", "invalid length 2, expected 1 element in sequence"},
    };
    for (const Case& c : cases) {
        // An expectation that starts with a brace is a written method and has to be wrapped in the
        // plan, just as the input is. Anything else is an error message, which the plan passes on
        // without adding to it.
        const std::string want = c.expected.starts_with("{") ? plan_around(c.expected) : c.expected;
        EXPECT_EQ(via_text<SamplingPlan>(plan_around(c.input)), want) << c.input;
        EXPECT_EQ(via_value<SamplingPlan>(plan_around(c.input)), want) << c.input;
        // The method is also read on its own, so each case runs four ways: two readers, with and
        // without the plan around it. This shows that the nesting changes neither the result nor
        // the message.
        EXPECT_EQ(via_text<SamplingMethod>(c.input), c.expected) << c.input;
        EXPECT_EQ(via_value<SamplingMethod>(c.input), c.expected) << c.input;
    }
    // A member given twice fails in text, though the members are read once the object has ended.
    EXPECT_EQ(via_text<SamplingMethod>(R"({"method":"random","requestedSize":1,"requestedSize":1})"),
              "duplicate field `requestedSize`");
    // The tag counts as a member here: given twice it is refused, even when both values agree and
    // it comes after another member.
    EXPECT_EQ(via_text<SamplingMethod>(R"({"requestedSize":1,"method":"random","method":"random"})"),
              "duplicate field `method`");
}

// A stratified method around one stratum, and around one unassigned policy.
std::string with_stratum(std::string_view stratum) {
    // The unassigned policy is fixed to the variant without members, so a case depends on the
    // stratum alone. The stratum is inserted as it stands, and other text around it is already in
    // written form.
    return R"({"method":"stratified","strata":[)" + std::string(stratum) +
           R"(],"unassigned":{"policy":"exclude_with_issue"}})";
}
std::string with_membership(std::string_view membership) {
    // Builds on with_stratum with a fixed id, name and size, which puts the membership inside a
    // stratum, a method and, in the tests, a plan. An error in the membership must pass through
    // all of these unchanged.
    return with_stratum(R"({"stratumId":"s","name":"n","membership":)" + std::string(membership) +
                        R"(,"requestedSize":1})");
}
std::string with_policy(std::string_view policy) {
    // The strata list is empty so that the policy is the part under test. Reading accepts a
    // stratified method without strata.
    return R"({"method":"stratified","strata":[],"unassigned":)" + std::string(policy) + "}";
}

TEST(SamplingPlanForms, StrataMembershipsAndPolicies) {
    // What an amount band without bounds is written as. The bounds may be left out of the input
    // object, but both are written back as null.
    const std::string band = R"({"membership":"amount_band","minimumInclusive":null,"maximumExclusive":null})";
    // Unlike the method's tag, these tags may also be positions: 0 and 1 choose a variant, 2 is
    // out of range, and -1 or 1.0 is not an index at all. Bounds are plain strings, so "1000.50"
    // keeps its last zero, unlike the judgement's decimals. Named ids are sorted and merged: U2,
    // U10, U2, u1, U1 becomes U1, U10, U2, u1. An excluding policy ignores extra members in an
    // object but refuses an extra element in an array.
    const Case cases[] = {
        // Strata: object or array form.
        {with_stratum(R"(["s","n",["named_unit_set",["b","a"]],1])"),
         with_membership(R"({"membership":"named_unit_set","unitIds":["a","b"]})")},
        {with_stratum(R"(["s","n",["named_unit_set",[]]])"),
         "invalid length 3, expected struct StratumDefinition with 4 elements"},
        {with_stratum(R"({"stratumId":"s","name":"n","requestedSize":1})"), "missing field `membership`"},
        {with_stratum(R"({"name":"n","membership":["amount_band",null,null]})"), "missing field `stratumId`"},
        {with_stratum(R"("s")"), "invalid type: string \"s\", expected struct StratumDefinition"},
        {with_stratum(R"({"stratumId":"s","name":"n","membership":["amount_band",null,null],"requestedSize":-1})"),
         "invalid value: integer `-1`, expected u64"},
        // Memberships: the tag by wire name or position, anywhere in the object.
        {with_membership(R"({"unitIds":["U1"],"membership":1})"),
         with_membership(R"({"membership":"named_unit_set","unitIds":["U1"]})")},
        {with_membership(R"([1,["U1"]])"), with_membership(R"({"membership":"named_unit_set","unitIds":["U1"]})")},
        {with_membership(R"({"membership":0})"), with_membership(band)},
        {with_membership(R"({"membership":2,"unitIds":[]})"),
         "invalid value: integer `2`, expected variant index 0 <= i < 2"},
        {with_membership(R"({"membership":-1})"), "invalid type: integer `-1`, expected variant identifier"},
        {with_membership(R"({"membership":1.0,"unitIds":[]})"),
         "invalid type: floating point `1.0`, expected variant identifier"},
        {with_membership(R"({"membership":"band"})"),
         "unknown variant `band`, expected `amount_band` or `named_unit_set`"},
        {with_membership(R"({"unitIds":[]})"), "missing field `membership`"},
        {with_membership("[]"), "missing field `membership`"},
        {with_membership(R"("amount_band")"),
         "invalid type: string \"amount_band\", expected internally tagged enum StratumMembership"},
        // Amount bands: texts or null, kept as given.
        {with_membership(R"({"membership":"amount_band"})"), with_membership(band)},
        {with_membership(R"({"membership":"amount_band","minimumInclusive":"1000.50"})"),
         with_membership(R"({"membership":"amount_band","minimumInclusive":"1000.50","maximumExclusive":null})")},
        {with_membership(R"({"membership":"amount_band","minimumInclusive":1000})"),
         "invalid type: integer `1000`, expected a string"},
        {with_membership(R"(["amount_band",null,"5"])"),
         with_membership(R"({"membership":"amount_band","minimumInclusive":null,"maximumExclusive":"5"})")},
        {with_membership(R"(["amount_band",null])"),
         "invalid length 1, expected struct variant StratumMembership::AmountBand with 2 elements"},
        // Named sets: byte order, repeats merged.
        {with_membership(R"({"membership":"named_unit_set","unitIds":["U2","U10","U2","u1","U1"]})"),
         with_membership(R"({"membership":"named_unit_set","unitIds":["U1","U10","U2","u1"]})")},
        {with_membership(R"({"membership":"named_unit_set"})"), "missing field `unitIds`"},
        {with_membership(R"({"membership":"named_unit_set","unitIds":"U1"})"),
         "invalid type: string \"U1\", expected a sequence"},
        {with_membership(R"({"membership":"named_unit_set","unitIds":[1]})"),
         "invalid type: integer `1`, expected a string"},
        {with_membership(R"(["named_unit_set"])"),
         "invalid length 0, expected struct variant StratumMembership::NamedUnitSet with 1 element"},
        // Unassigned policies.
        {with_policy(R"({"policy":0})"), with_policy(R"({"policy":"exclude_with_issue"})")},
        {with_policy(R"({"stratumId":"x","policy":"exclude_with_issue","requestedSize":"junk"})"),
         with_policy(R"({"policy":"exclude_with_issue"})")},
        {with_policy(R"(["exclude_with_issue"])"), with_policy(R"({"policy":"exclude_with_issue"})")},
        {with_policy(R"(["exclude_with_issue","x"])"), "invalid length 1, expected 0 elements in sequence"},
        {with_policy(R"({"policy":1,"stratumId":"unassigned","name":"Unassigned residual","requestedSize":2})"),
         with_policy(R"({"policy":"sample_as_stratum","stratumId":"unassigned","name":"Unassigned residual",)"
                     R"("requestedSize":2})")},
        {with_policy(R"(["sample_as_stratum","u","n",2])"),
         with_policy(R"({"policy":"sample_as_stratum","stratumId":"u","name":"n","requestedSize":2})")},
        {with_policy(R"(["sample_as_stratum","u","n"])"),
         "invalid length 2, expected struct variant UnassignedStratumPolicy::SampleAsStratum with 3 elements"},
        {with_policy(R"({"policy":"sample_as_stratum","stratumId":"u","requestedSize":2})"), "missing field `name`"},
        {with_policy(R"({"policy":2})"), "invalid value: integer `2`, expected variant index 0 <= i < 2"},
        {with_policy(R"({"policy":"exclude"})"),
         "unknown variant `exclude`, expected `exclude_with_issue` or `sample_as_stratum`"},
        {with_policy("null"), "invalid type: null, expected internally tagged enum UnassignedStratumPolicy"},
    };
    for (const Case& c : cases) {
        // As for the methods, a result that starts with a brace is wrapped in the plan and an
        // error message is compared as it is. The helpers return a whole method, so the expected
        // text is complete once the plan is added.
        const std::string want = c.expected.starts_with("{") ? plan_around(c.expected) : c.expected;
        // These parts are read through the whole plan and not on their own, so a case also passes
        // through the method's held members. That is where a membership or policy could lose its
        // member order or its numeric tag.
        EXPECT_EQ(via_text<SamplingPlan>(plan_around(c.input)), want) << c.input;
        EXPECT_EQ(via_value<SamplingPlan>(plan_around(c.input)), want) << c.input;
    }
    // Held members keep their repeats, so a repeat is seen inside the method in text.
    EXPECT_EQ(via_text<SamplingPlan>(
                  plan_around(with_membership(R"({"membership":"named_unit_set","unitIds":[],"unitIds":[]})"))),
              "duplicate field `unitIds`");
    // Both tags are 0 and would choose the same variant, yet the repeat is refused: giving the
    // member twice is the error, whatever the values are.
    EXPECT_EQ(via_text<SamplingPlan>(plan_around(with_policy(R"({"policy":0,"policy":0})"))),
              "duplicate field `policy`");
}

}  // namespace
}  // namespace quarrow::records
