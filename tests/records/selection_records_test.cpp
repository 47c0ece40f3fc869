// The records of a drawn selection: selected units and their reasons, coverage, stratum outcomes,
// run states, overrides, exclusions, issues and the whole preview, through every written form and
// every reader.
#include "records/selection_records.h"

#include <gtest/gtest.h>

#include "support/record_helpers.h"
#include "support/selection_samples.h"

namespace quarrow::records {
namespace {

using test::array_form;
using test::compact;
using test::pretty;
using test::saved;
using test::via_text;
using test::via_value;
using test::with_member;

using Case = test::FormCase;

// Runs a table of rows for record type T. A row pairs an input text with what must come back: the
// compact text written after reading, or the exact error message. One expectation serves both the
// text reader and the parsed-value reader, so inputs on which the two differ are kept out of these
// tables and checked with via_text and via_value directly.
template <class T>
void expect_cases(std::initializer_list<Case> cases) {
    // T appears in no argument and so can't be deduced; each call has to name the record type it
    // reads.
    test::expect_text_and_value<T>(cases);
}

// ---------------------------------------------------------------------------------------------
// Selected units and their reasons

const std::string kReasons =
    "one of `risk_rule`, `risk_score_threshold`, `random_draw`, `manual_addition`, "
    "`monetary_unit_hit`";
// The tail of an unknown-variant message. Messages are compared whole, so the names, their order
// and the backticks must match what the reader prints; a new category has to be added here at its
// declared position.
const std::string kCategories =
    "one of `individually_significant`, `risk_targeted`, `representative`, "
    "`manual_addition`";

// A unit around a list of reasons, as written back.
std::string unit_with_reasons(std::string_view reasons) {
    // The reasons are pasted in raw, neither checked nor escaped, so a caller can pass malformed
    // ones. The surrounding members are valid and already in written order and compact spacing,
    // which lets the same helper build both the input and the expected output of a case.
    return R"({"unitId":"U1","primaryCategory":"representative","categories":["representative"],"reasons":)" +
           std::string(reasons) + R"(,"absoluteExposure":"10","underlyingSourceRows":[]})";
}
// Puts the text inside a one-element list, so "null" becomes a list holding null and "[]" becomes
// a list holding an empty array-form reason, not an empty list of reasons.
std::string unit_with_reason(std::string_view reason) { return unit_with_reasons("[" + std::string(reason) + "]"); }

// Three sample units cover the five reason kinds between them: unit 0 has a rule match, a score
// threshold and a manual addition, unit 1 a random draw, unit 2 a monetary unit hit. The checks
// index the units by position, so reordering the samples breaks them.
TEST(SelectedUnitForms, EveryReasonKindRoundTrips) {
    const auto units = test::selected_units();
    // One unit is pinned in full, so a renamed member, a changed order or an added space shows up
    // here. Row numbers and the draw index are bare numbers, while the exposure is a quoted text.
    // The source row's members are pinned as well.
    EXPECT_EQ(compact(units[1]),
              R"({"unitId":"U-0005","primaryCategory":"representative","categories":["representative"],)"
              R"("reasons":[{"reason_type":"random_draw","algorithmVersion":"sha256-counter-fisher-yates-v1",)"
              R"("stratumId":"representative","drawIndex":3}],"absoluteExposure":"99.5","underlyingSourceRows":[)"
              R"({"workbookFingerprint":")" +
                  test::hex64('a') +
                  R"(","sheetName":"GL 2024","originalRowNumber":40,"continuationRows":[41],)"
                  R"("normalizedRowId":")" +
                  test::hex64('b') + R"("}]})");
    // This unit is checked in pieces. A piece runs across the boundary between neighbouring
    // members or reasons, so it proves that they are adjacent and ordered as well as present.
    const std::string first = compact(units[0]);
    // The list of categories runs straight into the list of reasons, and the rule match sits in
    // its own nested object under "matched" instead of being spread beside the tag.
    EXPECT_NE(first.find(R"("categories":["risk_targeted","manual_addition"],"reasons":[{"reason_type":"risk_rule",)"
                         R"("matched":{"ruleId":"R-weekend",)"),
              std::string::npos);
    // The quotes around X must come out escaped: the raw string holds the backslashes literally,
    // as the written JSON does. The closing bracket at the end proves that the manual addition is
    // the last reason of the unit.
    EXPECT_NE(first.find(R"({"reason_type":"risk_score_threshold","score":45,"userThreshold":40},)"
                         R"({"reason_type":"manual_addition","actor":"B. Reviewer","reason":"Related party \"X\"",)"
                         R"("addedAt":"2024-07-02T11:30:00Z"}])"),
              std::string::npos);
    // The sample's figures agree with one another: the hit in interval 2 lies one interval past
    // the start, 812345.5 + 1375000 = 2187345.5. The exposure of 2500000 is larger than the
    // interval, so evenly spaced hits can't miss the unit, which fits certain being true. The
    // amounts are quoted, the flag and the interval number are not.
    EXPECT_NE(compact(units[2]).find(R"({"reason_type":"monetary_unit_hit","intervalNumber":2,)"
                                     R"("monetaryUnit":"2187345.5","samplingInterval":"1375000",)"
                                     R"("randomStart":"812345.5","certain":true}],"absoluteExposure":"2500000",)"
                                     R"("underlyingSourceRows":[]})"),
              std::string::npos);
    // Units are tried one at a time first, so a failure points at a single record before the whole
    // list goes through the list's own writer and readers below.
    for (const SelectedUnit& u : units) test::expect_round_trip(u);
    test::expect_round_trip(units);
    // Pins the end of the pretty form: two spaces of indent, an empty list kept as [] on its own
    // member's line, and no line break after the closing brace.
    EXPECT_TRUE(pretty(units[2]).ends_with("  \"absoluteExposure\": \"2500000\",\n  \"underlyingSourceRows\": []\n}"));
}

// Covers the unit's own members; the contents of a reason are left to the Reasons test. Most
// refused inputs differ from a valid unit in one member, so the message can be traced to that
// member.
TEST(SelectedUnitForms, UnitMembers) {
    // The two closing members in valid form. Adding them keeps a case from failing for a missing
    // exposure or missing rows when something else is under test.
    const std::string rows = R"("absoluteExposure":"10","underlyingSourceRows":[])";
    // When several members are missing, the first in table order is named: the object without
    // unitId also lacks the exposure and the rows, yet the message speaks of unitId. A wrong type
    // is reported as soon as it is read, so {"unitId":null} fails on the null and not on the five
    // absent members. In the array form, members are taken by position, and a short array reports
    // how many elements it had.
    expect_cases<SelectedUnit>({
        // Categories: a set in declaration order, repeats merged, also as one-member objects.
        {R"({"unitId":"U1","primaryCategory":"risk_targeted","categories":["manual_addition","risk_targeted",)"
         R"("manual_addition"],"reasons":[],)" +
             rows + "}",
         R"({"unitId":"U1","primaryCategory":"risk_targeted","categories":["risk_targeted","manual_addition"],)"
         R"("reasons":[],)" +
             rows + "}"},
        {R"({"unitId":"U1","primaryCategory":{"risk_targeted":null},"categories":[{"representative":null}],)"
         R"("reasons":[],)" +
             rows + "}",
         R"({"unitId":"U1","primaryCategory":"risk_targeted","categories":["representative"],"reasons":[],)" + rows +
             "}"},
        {R"({"unitId":"U1","primaryCategory":"random","categories":[],"reasons":[],)" + rows + "}",
         "unknown variant `random`, expected " + kCategories},
        {R"({"unitId":"U1","primaryCategory":"representative","categories":["Representative"],"reasons":[],)" + rows +
             "}",
         "unknown variant `Representative`, expected " + kCategories},
        {R"({"unitId":"U1","primaryCategory":"representative","categories":"representative","reasons":[],)" + rows +
             "}",
         "invalid type: string \"representative\", expected a sequence"},
        // Every member required, lists may be empty; unknown members skipped.
        {R"({"unitId":"U1","primaryCategory":"representative","categories":[],"reasons":[],"note":[1],)" + rows + "}",
         R"({"unitId":"U1","primaryCategory":"representative","categories":[],"reasons":[],)" + rows + "}"},
        {R"({"unitId":"U1","primaryCategory":"representative","categories":[],"reasons":[],"absoluteExposure":"1"})",
         "missing field `underlyingSourceRows`"},
        {R"({"primaryCategory":"representative","categories":[],"reasons":[]})", "missing field `unitId`"},
        {R"({"unitId":"U1","primaryCategory":"representative","categories":[],"reasons":null,)" + rows + "}",
         "invalid type: null, expected a sequence"},
        {R"({"unitId":"U1","primaryCategory":"representative","categories":[],"reasons":[],)"
         R"("absoluteExposure":10,"underlyingSourceRows":[]})",
         "invalid type: integer `10`, expected a string"},
        {R"({"unitId":null})", "invalid type: null, expected a string"},
        // Exposures are texts, kept as read.
        {R"(["U1","representative",[],[],"10.50",[]])",
         R"({"unitId":"U1","primaryCategory":"representative","categories":[],"reasons":[],)"
         R"("absoluteExposure":"10.50","underlyingSourceRows":[]})"},
        {R"(["U1","representative",[],[],"10"])", "invalid length 5, expected struct SelectedUnit with 6 elements"},
        {R"("U1")", "invalid type: string \"U1\", expected struct SelectedUnit"},
    });
    // A category of another JSON kind: a syntax error in text, its kind from a parsed value.
    const std::string two = R"({"unitId":"U1","primaryCategory":{"representative":null,"risk_targeted":null},)"
                            R"("categories":[],"reasons":[],)" +
                            rows + "}";
    // The text reader expects the object to close after its first member and meets a comma there,
    // so all it can report is a syntax error.
    EXPECT_EQ(via_text<SelectedUnit>(two), "expected value");
    // A parsed value already knows how many members the map has, so this reader can say that a
    // single key was wanted.
    EXPECT_EQ(via_value<SelectedUnit>(two), "invalid value: map, expected map with a single key");
    // The text reader has filled all six positions when it meets the seventh element, so it
    // complains about what follows the record.
    EXPECT_EQ(via_text<SelectedUnit>(R"(["U1","representative",[],[],"10",[],1])"), "trailing characters");
    // The parsed array's full length is known, so the same input is reported with its count of 7.
    EXPECT_EQ(via_value<SelectedUnit>(R"(["U1","representative",[],[],"10",[],1])"),
              "invalid length 7, expected fewer elements in array");
}

// Covers reasons inside a unit. A reason is an object whose reason_type member picks the variant
// and thereby the other members it must have, so the tag has to be settled before those members
// can be checked.
TEST(SelectedUnitForms, Reasons) {
    // The written form of a draw, tag first and members in table order. Several inputs below,
    // shuffled or given as arrays, must all come back as exactly this text.
    const std::string draw = R"({"reason_type":"random_draw","algorithmVersion":"sha256-counter-fisher-yates-v1",)"
                             R"("stratumId":"representative","drawIndex":3})";
    const std::string manual = R"({"reason_type":"manual_addition","actor":"a","reason":"r","addedAt":"t"})";
    // In the array form the first element is the tag, whatever it holds; a tag put last makes the
    // algorithm version be looked up as a variant name. Lengths in the messages count what follows
    // the tag, so ["random_draw","v","s"] is reported as length 2. The draw index
    // 18446744073709551615 is the largest unsigned 64-bit number and must come through exactly,
    // which a detour through a double would not allow.
    expect_cases<SelectedUnit>({
        // The tag anywhere, written first; members of other variants dropped.
        {unit_with_reason(R"({"drawIndex":3,"stratumId":"representative",)"
                          R"("algorithmVersion":"sha256-counter-fisher-yates-v1","reason_type":"random_draw"})"),
         unit_with_reason(draw)},
        {unit_with_reason(R"({"reason_type":"manual_addition","actor":"a","drawIndex":3,"reason":"r","addedAt":"t"})"),
         unit_with_reason(manual)},
        {unit_with_reason(R"(["random_draw","sha256-counter-fisher-yates-v1","representative",3])"),
         unit_with_reason(draw)},
        {unit_with_reason(R"(["sha256-counter-fisher-yates-v1","representative",3,"random_draw"])"),
         "unknown variant `sha256-counter-fisher-yates-v1`, expected " + kReasons},
        {unit_with_reason(R"(["manual_addition","a","r","t"])"), unit_with_reason(manual)},
        // The tag: a wire name only.
        {unit_with_reason(R"({"actor":"a","reason":"r","addedAt":"t"})"), "missing field `reason_type`"},
        {unit_with_reason("[]"), "missing field `reason_type`"},
        {unit_with_reason(R"({"reason_type":"random-draw"})"), "unknown variant `random-draw`, expected " + kReasons},
        {unit_with_reason(R"({"reason_type":"Random_Draw"})"), "unknown variant `Random_Draw`, expected " + kReasons},
        {unit_with_reason(R"({"reason_type":2,"algorithmVersion":"v","stratumId":"s","drawIndex":1})"),
         "invalid type: integer `2`, expected variant identifier"},
        {unit_with_reason(R"([3,"a","r","t"])"), "invalid type: integer `3`, expected variant identifier"},
        {unit_with_reason(R"("random_draw")"),
         "invalid type: string \"random_draw\", expected internally tagged enum SelectionReason"},
        {unit_with_reason("null"), "invalid type: null, expected internally tagged enum SelectionReason"},
        // Members.
        {unit_with_reason(R"({"reason_type":"risk_score_threshold","score":-1,"userThreshold":1})"),
         "invalid value: integer `-1`, expected u64"},
        {unit_with_reason(R"({"reason_type":"risk_score_threshold","score":1.5,"userThreshold":1})"),
         "invalid type: floating point `1.5`, expected u64"},
        {unit_with_reason(R"({"reason_type":"risk_score_threshold","score":"45","userThreshold":1})"),
         "invalid type: string \"45\", expected u64"},
        {unit_with_reason(R"({"reason_type":"risk_score_threshold","score":45})"), "missing field `userThreshold`"},
        {unit_with_reason(R"({"reason_type":"random_draw","algorithmVersion":"v","stratumId":"s",)"
                          R"("drawIndex":18446744073709551615})"),
         unit_with_reason(R"({"reason_type":"random_draw","algorithmVersion":"v","stratumId":"s",)"
                          R"("drawIndex":18446744073709551615})")},
        {unit_with_reason(R"({"reason_type":"monetary_unit_hit","intervalNumber":1,"monetaryUnit":812345.5,)"
                          R"("samplingInterval":"1","randomStart":"1","certain":false})"),
         "invalid type: floating point `812345.5`, expected a string"},
        {unit_with_reason(R"(["monetary_unit_hit",1,"812345.50","1375000.00","0.0",true])"),
         unit_with_reason(R"({"reason_type":"monetary_unit_hit","intervalNumber":1,"monetaryUnit":"812345.50",)"
                          R"("samplingInterval":"1375000.00","randomStart":"0.0","certain":true})")},
        {unit_with_reason(R"(["monetary_unit_hit",1,"1","1","1","true"])"),
         "invalid type: string \"true\", expected a boolean"},
        {unit_with_reason(R"({"reason_type":"risk_rule","matched":{"ruleId":"R1"}})"), "missing field `ruleVersion`"},
        {unit_with_reason(R"({"reason_type":"risk_rule","matched":["R1","1","n","flag_only",5,2,"why",{},[]]})"),
         unit_with_reason(R"({"reason_type":"risk_rule","matched":{"ruleId":"R1","ruleVersion":"1","ruleName":"n",)"
                          R"("category":"flag_only","points":5,"priority":2,"reason":"why","evidence":{},)"
                          R"("affectedSourceRows":[]}})")},
        // Array forms of the wrong length name the variant.
        {unit_with_reason(R"(["risk_rule"])"),
         "invalid length 0, expected struct variant SelectionReason::RiskRule with 1 element"},
        {unit_with_reason(R"(["risk_score_threshold",1])"),
         "invalid length 1, expected struct variant SelectionReason::RiskScoreThreshold with 2 elements"},
        {unit_with_reason(R"(["random_draw","v","s"])"),
         "invalid length 2, expected struct variant SelectionReason::RandomDraw with 3 elements"},
        {unit_with_reason(R"(["manual_addition"])"),
         "invalid length 0, expected struct variant SelectionReason::ManualAddition with 3 elements"},
        {unit_with_reason(R"(["monetary_unit_hit",1,"1","1","1"])"),
         "invalid length 4, expected struct variant SelectionReason::MonetaryUnitHit with 5 elements"},
        {unit_with_reason(R"(["manual_addition","a","r","t","x"])"),
         "invalid length 4, expected 3 elements in sequence"},
        // Reasons keep the order read.
        {unit_with_reasons("[" + manual + "," + draw + "]"), unit_with_reasons("[" + manual + "," + draw + "]")},
    });
    // A tag given twice: the text reader sees it; a parsed value holds one.
    const std::string twice = unit_with_reason(R"({"reason_type":"manual_addition","reason_type":"manual_addition",)"
                                               R"("actor":"a","reason":"r","addedAt":"t"})");
    // Both tags carry the same name, and the text is still refused: the repetition is the error,
    // not a conflict between the two.
    EXPECT_EQ(via_text<SelectedUnit>(twice), "duplicate field `reason_type`");
    // The repeated tag was folded into one before the record was read, so the unit reads normally
    // and is written with a single tag.
    EXPECT_EQ(via_value<SelectedUnit>(twice), unit_with_reason(manual));
    // The rule holds for a variant's ordinary members too. The values "a" and "b" differ here, and
    // the reader picks neither of them.
    EXPECT_EQ(via_text<SelectedUnit>(unit_with_reason(R"({"reason_type":"manual_addition","actor":"a","actor":"b",)"
                                                      R"("reason":"r","addedAt":"t"})")),
              "duplicate field `actor`");
}

// ---------------------------------------------------------------------------------------------
// Coverage

const std::string kCoverage = compact(test::sample_coverage());

// The whole written text is pinned because kCoverage is also the base that the reading cases edit;
// a change to the format should be looked for here first.
TEST(SelectionCoverageForms, WrittenInTableOrder) {
    // The sample's numbers tie out: 10 - 4 = 6 units and 10000 - 7250.5 = 2749.5 in value are left
    // before the representative draw. The percentages follow from the unique selection, 7 of 10
    // units being 70 and 8450.5 of 10000 being 84.505. They are written as texts, without a
    // percent sign.
    EXPECT_EQ(kCoverage,
              R"({"eligiblePopulation":{"unitCount":10,"absoluteValue":"10000"},)"
              R"("individuallySignificant":{"unitCount":2,"absoluteValue":"5000"},)"
              R"("riskTargeted":{"unitCount":2,"absoluteValue":"3000"},)"
              R"("carvedOut":{"unitCount":4,"absoluteValue":"7250.5"},)"
              R"("residualBeforeRepresentativeSelection":{"unitCount":6,"absoluteValue":"2749.5"},)"
              R"("representativeSelected":{"unitCount":3,"absoluteValue":"1200"},)"
              R"("manualAdditions":{"unitCount":1,"absoluteValue":"250.5"},)"
              R"("uniqueSelected":{"unitCount":7,"absoluteValue":"8450.5"},"overlapUnitCount":1,)"
              R"("countCoveragePercent":"70","valueCoveragePercent":"84.505","carveOutTieOut":{)"
              R"("eligibleUnitCount":10,"carvedOutUnitCount":4,"residualUnitCount":6,"eligibleAbsoluteValue":"10000",)"
              R"("carvedOutAbsoluteValue":"7250.5","residualAbsoluteValue":"2749.5","reconciles":true}})");
    test::expect_round_trip(test::sample_coverage());
    SelectionCoverage empty = test::sample_coverage();
    // An absent percentage is a state of its own and differs from a text of "0".
    empty.value_coverage_percent.reset();
    // The member stays in place with null as its value. This differs from the preview's plan,
    // which is left out altogether when it is absent.
    EXPECT_NE(compact(empty).find(R"("countCoveragePercent":"70","valueCoveragePercent":null,)"), std::string::npos);
    EXPECT_NE(pretty(empty).find("  \"valueCoveragePercent\": null,\n"), std::string::npos);
    // A nested record is indented one level further and its closing brace returns to the level of
    // its member name, with the comma straight after it.
    EXPECT_NE(
        pretty(empty).find("  \"carvedOut\": {\n    \"unitCount\": 4,\n    \"absoluteValue\": \"7250.5\"\n  },\n"),
        std::string::npos);
}

// Starts from the written coverage and changes one member at a time. The reader checks shape and
// type, not arithmetic: a carved-out entry of 3 units and "1250.50" is accepted although the
// tie-out in the same record still says 4 and "7250.5".
TEST(SelectionCoverageForms, ReadingRules) {
    // The expected text for two inputs, one with the member removed and one with it set to null,
    // since both read as no percentage and are written as null.
    const std::string no_count = with_member(kCoverage, "countCoveragePercent", "null");
    // Only the outer record becomes an array; the nested coverage entries and the tie-out stay
    // objects. The case that cuts off the last element relies on this.
    const std::string array = array_form(kCoverage);
    // In an array a null has to hold the place of an absent percentage, because leaving it out
    // would shift the tie-out into its position.
    const std::string array_nulls = array_form(with_member(no_count, "valueCoveragePercent", "null"));
    // A count must be written as an integer: 1e3 is a whole number, but its exponent makes it
    // floating point, and it is refused as 1000.0. The percentages may be missing from an object,
    // yet no position may be missing from an array. Cutting at the last ",{" removes just the
    // tie-out, which holds no nested object, and leaves 11 of the 12 elements. The tie-out's flag
    // is kept as read, so false stays false even though 4 + 6 = 10 and the values add up.
    expect_cases<SelectionCoverage>({
        {with_member(kCoverage, "countCoveragePercent", std::nullopt), no_count},
        {no_count, no_count},
        {with_member(kCoverage, "note", R"({"a":[1]})"), kCoverage},
        {with_member(kCoverage, "carveOutTieOut", std::nullopt), "missing field `carveOutTieOut`"},
        {with_member(with_member(kCoverage, "carveOutTieOut", std::nullopt), "eligiblePopulation", std::nullopt),
         "missing field `eligiblePopulation`"},
        {with_member(kCoverage, "overlapUnitCount", "18446744073709551615"),
         with_member(kCoverage, "overlapUnitCount", "18446744073709551615")},
        {with_member(kCoverage, "overlapUnitCount", "-1"), "invalid value: integer `-1`, expected u64"},
        {with_member(kCoverage, "overlapUnitCount", "2.5"), "invalid type: floating point `2.5`, expected u64"},
        {with_member(kCoverage, "overlapUnitCount", "1e3"), "invalid type: floating point `1000.0`, expected u64"},
        {with_member(kCoverage, "overlapUnitCount", "\"3\""), "invalid type: string \"3\", expected u64"},
        {with_member(kCoverage, "countCoveragePercent", "70"), "invalid type: integer `70`, expected a string"},
        // Decimal texts are taken as they are.
        {with_member(kCoverage, "carvedOut", R"({"unitCount":3,"absoluteValue":"1250.50"})"),
         with_member(kCoverage, "carvedOut", R"({"unitCount":3,"absoluteValue":"1250.50"})")},
        {with_member(kCoverage, "carvedOut", R"({"unitCount":3,"absoluteValue":""})"),
         with_member(kCoverage, "carvedOut", R"({"unitCount":3,"absoluteValue":""})")},
        {with_member(kCoverage, "carvedOut", R"({"unitCount":3,"absoluteValue":12.5})"),
         "invalid type: floating point `12.5`, expected a string"},
        {with_member(kCoverage, "carvedOut", R"([3,"1250.5"])"),
         with_member(kCoverage, "carvedOut", R"({"unitCount":3,"absoluteValue":"1250.5"})")},
        {with_member(kCoverage, "carvedOut", "[3]"),
         "invalid length 1, expected struct CategoryCoverage with 2 elements"},
        {with_member(kCoverage, "carvedOut", R"({"unitCount":3})"), "missing field `absoluteValue`"},
        {with_member(kCoverage, "carvedOut", "3"), "invalid type: integer `3`, expected struct CategoryCoverage"},
        // The tie-out.
        {with_member(kCoverage, "carveOutTieOut", R"([10,4,6,"10000","7250.5","2749.5",false])"),
         with_member(kCoverage, "carveOutTieOut",
                     R"({"eligibleUnitCount":10,"carvedOutUnitCount":4,"residualUnitCount":6,)"
                     R"("eligibleAbsoluteValue":"10000","carvedOutAbsoluteValue":"7250.5",)"
                     R"("residualAbsoluteValue":"2749.5","reconciles":false})")},
        {with_member(kCoverage, "carveOutTieOut", R"([10,4,6,"10000","7250.5","2749.5","true"])"),
         "invalid type: string \"true\", expected a boolean"},
        {with_member(kCoverage, "carveOutTieOut", R"([10,4,6,"10000","7250.5","2749.5"])"),
         "invalid length 6, expected struct CarveOutTieOut with 7 elements"},
        {with_member(kCoverage, "carveOutTieOut", "true"),
         "invalid type: boolean `true`, expected struct CarveOutTieOut"},
        // The array form needs every position, the percentages included.
        {array, kCoverage},
        {array_nulls, with_member(no_count, "valueCoveragePercent", "null")},
        {array.substr(0, array.rfind(",{")) + "]",
         "invalid length 11, expected struct SelectionCoverage with 12 elements"},
        {"[]", "invalid length 0, expected struct SelectionCoverage with 12 elements"},
        {"null", "invalid type: null, expected struct SelectionCoverage"},
    });
    // Drops the closing bracket and adds a thirteenth element, so the first twelve are still valid
    // and the surplus is the one thing wrong.
    const std::string thirteen = array.substr(0, array.size() - 1) + ",1]";
    EXPECT_EQ(via_text<SelectionCoverage>(thirteen), "trailing characters");
    EXPECT_EQ(via_value<SelectionCoverage>(thirteen), "invalid length 13, expected fewer elements in array");
    // Taking the written text from its second character drops the opening brace, so the new
    // carvedOut joins the original members in one object. The second carvedOut, met later in the
    // text, is what gets refused.
    EXPECT_EQ(via_text<SelectionCoverage>(R"({"carvedOut":{"unitCount":1,"absoluteValue":"1"},)" + kCoverage.substr(1)),
              "duplicate field `carvedOut`");
}

// ---------------------------------------------------------------------------------------------
// Stratum outcomes, run states and overrides

TEST(StratumOutcomeForms, ListKeepsItsOrders) {
    // The samples cover a stratum filled as requested, one partly filled and one with nothing
    // available.
    const auto strata = test::sample_strata();
    const std::string c = compact(strata);
    // The counts follow one pattern: selected is the smaller of available and requested, and
    // shortfall is requested minus selected. That gives 3 and 0 for the first stratum, 1 and 1 for
    // the second, 0 and 5 for the third. The unit ids of the first stratum are not in name order,
    // so sorting them on the way out would fail here.
    EXPECT_EQ(c, R"([{"stratumId":"a-low","name":"Low value","availableCount":4,"requestedCount":3,)"
                 R"("selectedCount":3,"shortfall":0,"selectedUnitIds":["U-0031","U-0005","U-0017"],)"
                 R"("selectedAbsoluteValue":"310"},{"stratumId":"b-named","name":"Named","availableCount":1,)"
                 R"("requestedCount":2,"selectedCount":1,"shortfall":1,"selectedUnitIds":["U10"],)"
                 R"("selectedAbsoluteValue":"45.25"},{"stratumId":"high","name":"High value","availableCount":0,)"
                 R"("requestedCount":5,"selectedCount":0,"shortfall":5,"selectedUnitIds":[],)"
                 R"("selectedAbsoluteValue":"0"}])");
    test::expect_round_trip(strata);
    // Members of a list element sit at four spaces, two for the list and two for the element, and
    // an empty list of ids does not open a new line.
    EXPECT_NE(pretty(strata).find("    \"selectedUnitIds\": [],\n"), std::string::npos);
    // A list read in another order stays in that order.
    const std::string reversed = compact(std::vector<StratumOutcome>(strata.rbegin(), strata.rend()));
    EXPECT_EQ(via_text<std::vector<StratumOutcome>>(reversed), reversed);

    // The filled stratum serves as the valid base from which the cases remove or replace a member.
    const std::string one = compact(strata[0]);
    // An error inside an element is passed on as it is, without the element's position in the
    // list. An empty object is not taken for an empty list: "{}" is refused as a map, while "[]"
    // reads as no strata.
    expect_cases<std::vector<StratumOutcome>>({
        {"[" + array_form(one) + "]", "[" + one + "]"},
        {"[" + with_member(one, "selectedUnitIds", std::nullopt) + "]", "missing field `selectedUnitIds`"},
        {"[" + with_member(one, "shortfall", "-2") + "]", "invalid value: integer `-2`, expected u64"},
        {"[" + with_member(one, "selectedAbsoluteValue", "310") + "]",
         "invalid type: integer `310`, expected a string"},
        {R"([["a","n",1,1,1,0,[]]])", "invalid length 7, expected struct StratumOutcome with 8 elements"},
        {"[1]", "invalid type: integer `1`, expected struct StratumOutcome"},
        {"{}", "invalid type: map, expected a sequence"},
        {"[]", "[]"},
    });
}

// A state is written as a plain string but may also be read from an object with the state's name
// as its one key. That key's value must be null, as a state carries no data, so even an empty
// object is refused there. Names are matched exactly, in spelling and in case.
TEST(RunStateForms, WireValuesAndOneMemberObjects) {
    expect_cases<RunState>({
        {R"("finalised")", R"("finalised")"},
        {R"("preview")", R"("preview")"},
        {R"({"finalised":null})", R"("finalised")"},
        {R"({"finalised": null})", R"("finalised")"},
        {R"("Finalised")", "unknown variant `Finalised`, expected `preview` or `finalised`"},
        {R"("finalized")", "unknown variant `finalized`, expected `preview` or `finalised`"},
        {R"({"finalised":1})", "invalid type: integer `1`, expected unit"},
        {R"({"finalised":{}})", "invalid type: map, expected unit"},
    });
    // Another JSON kind, or an object with no member or two: the text reader reports a syntax
    // error, the value reader what it found.
    const Case refused[] = {
        {"{}", "invalid value: map, expected map with a single key"},
        {R"({"preview":null,"finalised":null})", "invalid value: map, expected map with a single key"},
        {"1", "invalid type: integer `1`, expected string or map"},
        {"null", "invalid type: null, expected string or map"},
    };
    // These rows carry the value reader's message only. The text reader gives one fixed answer to
    // all four, which is why they can't go through expect_cases.
    for (const Case& c : refused) {
        // Streaming the input after the check names the failing row; otherwise the four rows would
        // be hard to tell apart in a report.
        EXPECT_EQ(via_text<RunState>(c.input), "expected value") << c.input;
        EXPECT_EQ(via_value<RunState>(c.input), c.expected) << c.input;
    }
}

// The override is read as an optional record: null stands for no override, while anything else
// must be a complete one. An empty object is therefore an incomplete override with its actor
// missing, not an absent one.
TEST(FirmPolicyOverrideForms, OptionalRecord) {
    // The time carries an offset of +02:00, which must come back unchanged. It is handled as text,
    // so nothing converts it to UTC.
    const std::string full = R"({"actor":"C. Partner","reason":"Known cut-off item","policyReference":"Policy 7.3",)"
                             R"("authorizedAt":"2024-07-02T16:40:00+02:00"})";
    expect_cases<std::optional<FirmPolicyOverride>>({
        {"null", "null"},
        {full, full},
        {array_form(full), full},
        {"{}", "missing field `actor`"},
        {with_member(full, "policyReference", std::nullopt), "missing field `policyReference`"},
        {with_member(full, "authorizedAt", "null"), "invalid type: null, expected a string"},
        {R"(["a","r","p"])", "invalid length 3, expected struct FirmPolicyOverride with 4 elements"},
        {R"("override")", "invalid type: string \"override\", expected struct FirmPolicyOverride"},
    });
}

// ---------------------------------------------------------------------------------------------
// Exclusions and issues

TEST(SelectionIssueForms, EngineOrderKept) {
    // The order of the issues and the order of ids inside an issue both carry over from the
    // sample, and neither is sorted, so a writer that sorted either list would be caught below.
    const auto issues = test::sample_issues();
    const std::string c = compact(issues);
    // Not in declaration order: 0, 4, 7, 5, 5, 6.
    EXPECT_TRUE(c.starts_with(R"([{"code":"structural_exclusions_present","message":"2 source rows were excluded )"
                              R"(for structural reasons.","affectedUnitIds":[]},{"code":)"
                              R"("control_total_difference_unresolved",)"));
    // Collects where each code first appears in the text. Five codes are looked up for six issues,
    // because the two shortfalls share a code and the search finds the first of them.
    std::vector<std::size_t> at;
    for (const char* code : {"structural_exclusions_present", "control_total_difference_unresolved",
                             "risk_rule_evaluation_incomplete", "stratum_shortfall", "unassigned_residual_units"})
        at.push_back(c.find(code));
    // Rising positions mean that the codes appear in the order listed above. Sorting by
    // declaration would put the shortfall, number 5, ahead of the incomplete rule evaluation,
    // number 7, and break the rise.
    EXPECT_TRUE(std::is_sorted(at.begin(), at.end()));
    // U-0040 stands before U-0039, which shows that the ids inside one issue are not put in name
    // order either.
    EXPECT_NE(c.find(R"("affectedUnitIds":["U-0040","U-0039"]})"), std::string::npos);
    test::expect_round_trip(issues);

    // The codes in declaration order, counted from 0, which is the numbering used in the comment
    // on the sample's order. The unknown-variant message lists them in this order, so a new code
    // must be entered at its declared place.
    const std::string codes =
        "one of `structural_exclusions_present`, `user_exclusions_present`, `blocked_rows_not_admitted`, "
        "`full_gl_unbalanced`, `control_total_difference_unresolved`, `stratum_shortfall`, "
        "`unassigned_residual_units`, `risk_rule_evaluation_incomplete`, `no_residual_to_sample`";
    const std::string one = R"({"code":"stratum_shortfall","message":"m","affectedUnitIds":[]})";
    // The code follows the same rules as a run state or a category: a plain name or a one-member
    // object with null, and underscores can't be swapped for hyphens. The list of affected units
    // may be empty but has to be present, and null does not count as empty.
    expect_cases<std::vector<SelectionIssue>>({
        {"[" + one + "]", "[" + one + "]"},
        {R"([["stratum_shortfall","m",[]]])", "[" + one + "]"},
        {R"([{"code":{"stratum_shortfall":null},"message":"m","affectedUnitIds":[]}])", "[" + one + "]"},
        {R"([{"code":"stratum-shortfall","message":"m","affectedUnitIds":[]}])",
         "unknown variant `stratum-shortfall`, expected " + codes},
        {R"([{"code":"stratum_shortfall","message":"m"}])", "missing field `affectedUnitIds`"},
        {R"([{"code":"stratum_shortfall","message":"m","affectedUnitIds":null}])",
         "invalid type: null, expected a sequence"},
        {R"([["stratum_shortfall","m"]])", "invalid length 2, expected struct SelectionIssue with 3 elements"},
        {R"([5])", "invalid type: integer `5`, expected struct SelectionIssue"},
        {"null", "invalid type: null, expected a sequence"},
    });
}

// Three row counts and a list of units, all of them required. A count of zero or an empty list has
// to be spelled out, since a missing member is not read as nothing excluded.
TEST(SelectionExclusionsForms, CountsAndUnits) {
    // The blocked count is the largest unsigned 64-bit value. A reader or writer that passed it
    // through a signed integer or a double would change it, and the text would no longer match.
    const std::string full =
        R"({"structuralRows":2,"userExcludedRows":1,"blockedRowsNotAdmitted":18446744073709551615,)"
        R"("unassignedResidualUnits":["U-0039","U-0040"]})";
    // The units are a list and not a set: "b","a","b" comes back with its repeat and its order,
    // unlike a unit's categories, which are merged and reordered.
    expect_cases<SelectionExclusions>({
        {full, full},
        {array_form(full), full},
        {with_member(full, "unassignedResidualUnits", R"(["b","a","b"])"),
         with_member(full, "unassignedResidualUnits", R"(["b","a","b"])")},
        {with_member(full, "unassignedResidualUnits", std::nullopt), "missing field `unassignedResidualUnits`"},
        {with_member(full, "unassignedResidualUnits", "null"), "invalid type: null, expected a sequence"},
        {with_member(full, "structuralRows", "-1"), "invalid value: integer `-1`, expected u64"},
        {with_member(full, "structuralRows", "1.5"), "invalid type: floating point `1.5`, expected u64"},
        {with_member(full, "userExcludedRows", "\"1\""), "invalid type: string \"1\", expected u64"},
        {R"([2,1,0])", "invalid length 3, expected struct SelectionExclusions with 4 elements"},
        {"[]", "invalid length 0, expected struct SelectionExclusions with 4 elements"},
        {R"("none")", "invalid type: string \"none\", expected struct SelectionExclusions"},
    });
}

// ---------------------------------------------------------------------------------------------
// The preview

const std::string kPreview = compact(test::full_preview());

// Works on a preview of its own, so kPreview and the other tests keep their plan. Every other
// member stays the same, which ties any difference in the written text to the plan.
SelectionPreview preview_without_plan() {
    SelectionPreview p = test::full_preview();
    p.mus_plan.reset();
    return p;
}

// Follows one preview with every member filled through the compact, pretty, saved and array forms.
// Since kPreview is also the base of the reading cases, the early checks pin its opening and the
// seams between its larger parts before anything is read back.
TEST(SelectionPreviewForms, FullPreviewThroughEveryFormAndReader) {
    const SelectionPreview p = test::full_preview();
    EXPECT_TRUE(kPreview.starts_with(R"({"state":"preview","sampleRunVersion":"audit-sample-run-v2",)"
                                     R"("importVersion":"audit-import-preflight-v3",)"
                                     R"("populationVersion":"audit-population-v4",)"
                                     R"("riskEngineVersion":"audit-risk-engine-v3",)"
                                     R"("selectionEngineVersion":"sha256-counter-fisher-yates-v1",)"));
    // Fixes the plan's place between the end of the coverage and the selected units, and compares
    // the nested plan with its own expected text byte for byte.
    EXPECT_NE(kPreview.find(R"("reconciles":true}},"musPlan":)" + std::string(test::kDebitMusPlan) +
                            R"(,"selectedUnits":[{"unitId":"U-0002",)"),
              std::string::npos);
    // The exclusions are followed directly by the issues, and the largest unsigned count stays
    // exact even this deep inside the whole record.
    EXPECT_NE(kPreview.find(R"(,"exclusions":{"structuralRows":2,"userExcludedRows":1,)"
                            R"("blockedRowsNotAdmitted":18446744073709551615,)"
                            R"("unassignedResidualUnits":["U-0039","U-0040"]},"issues":[{"code":)"),
              std::string::npos);
    // The leading bracket is the end of the issues, so this shows that the risk evaluation comes
    // right after them.
    EXPECT_NE(kPreview.find(R"(],"riskEvaluation":{"engineVersion":"audit-risk-engine-v3",)"), std::string::npos);
    test::expect_round_trip(p);
    // The array form, and the pretty and saved texts, read to the same bytes.
    const std::string array = array_form(kPreview);
    // Array input is accepted but not kept: what is written afterwards has named members again,
    // from either reader.
    EXPECT_EQ(via_text<SelectionPreview>(array), kPreview);
    EXPECT_EQ(via_value<SelectionPreview>(array), kPreview);
    // Indentation and line breaks must leave no trace in the record, so the pretty text, once
    // read, is written compactly as the same bytes.
    EXPECT_EQ(compact(SelectionPreview::read_json(pretty(p)).value()), kPreview);
    // The saved text takes the longer way, parsed to a value first and then turned into a record,
    // so this reader is tried on that form too.
    EXPECT_EQ(compact(SelectionPreview::from_json_value(platform::parse_json(saved(p)).value()).value()), kPreview);
    const std::string text = pretty(p);
    // Reading the pretty text and writing it again must change nothing, so repeated passes don't
    // drift.
    EXPECT_EQ(pretty(SelectionPreview::read_json(text).value()), text);
    EXPECT_EQ(saved(SelectionPreview::from_json_value(platform::parse_json(saved(p)).value()).value()), saved(p));
    EXPECT_TRUE(text.starts_with("{\n  \"state\": \"preview\",\n  \"sampleRunVersion\": \"audit-sample-run-v2\",\n"));
    // The nested plan starts one level in, directly after the closing brace of the coverage.
    EXPECT_NE(text.find("\n  },\n  \"musPlan\": {\n    \"engineVersion\": \"mus-interval-systematic-v1\",\n"),
              std::string::npos);
}

// Without a plan the member vanishes from the compact, pretty and saved texts alike. A reader of
// those texts has to treat a missing plan as normal.
TEST(SelectionPreviewForms, PlanLeftOutWhenAbsent) {
    const SelectionPreview p = preview_without_plan();
    const std::string c = compact(p);
    EXPECT_EQ(c.find("musPlan"), std::string::npos);
    // Checks that the coverage now runs straight into the selected units, so dropping the plan
    // leaves neither a null nor a doubled comma behind.
    EXPECT_NE(c.find(R"("reconciles":true}},"selectedUnits":[)"), std::string::npos);
    EXPECT_EQ(pretty(p).find("musPlan"), std::string::npos);
    EXPECT_NE(pretty(p).find("\n  },\n  \"selectedUnits\": [\n"), std::string::npos);
    EXPECT_EQ(saved(p).find("musPlan"), std::string::npos);
    test::expect_round_trip(p);
    // Missing and null read alike and write the engine's own text.
    const std::string with_null = with_member(c, "musPlan", "null");
    // Confirms that the null really was added. If the helper had changed nothing, the first case
    // below would compare the text with itself and prove nothing.
    EXPECT_NE(with_null, c);
    expect_cases<SelectionPreview>({{with_null, c}, {c, c}});
}

// An array has no names, so an absent plan can't simply be skipped as in an object; null has to
// hold its position. The test builds such an array element by element and then shortens and
// lengthens it to find which positions may be missing.
TEST(SelectionPreviewForms, ArrayForm) {
    // The preview without a plan, with null in place of it.
    const std::string c = compact(preview_without_plan());
    std::vector<std::string> elements;
    // The member order matters from here on, since an element's index decides which member it is
    // read as.
    const platform::JsonValue object = test::in_order(with_member(c, "musPlan", "null"));
    for (const auto& [key, value] : object.as_object()) {
        std::string e;
        // Each value is written back to JSON text, so elements can be joined into arrays of any
        // length without cutting strings apart.
        platform::write_json_value(value, e);
        elements.push_back(e);
    }
    // Stops the test here if the count is off, because the move to position 16 and all lengths
    // below would then mean something else. The 22 are the 21 members written without a plan, plus
    // the null.
    ASSERT_EQ(elements.size(), 22u);
    // null stands last after with_member; move it to position 16.
    elements.insert(elements.begin() + 16, elements.back());
    // Removes the null at the end now that its copy stands at position 16, which brings the count
    // back to 22.
    elements.pop_back();
    // Builds an array of the first n elements, with a comma before each one but the first. It
    // reads the list by reference, so it must be called after the null has been moved.
    auto first = [&](std::size_t n) {
        std::string out = "[";
        for (std::size_t i = 0; i < n; ++i) out += (i ? "," : "") + elements[i];
        return out + "]";
    };
    // The record has 24 positions, yet 22 suffice because the last two may be absent. A message
    // gives the first required position that was not found. With 16 elements, position 16 is the
    // plan, which may be absent, so reading goes on and fails at 17; that is why 16 and 17
    // elements give the same message. With 15, position 15 is required and is reported itself.
    expect_cases<SelectionPreview>({
        {first(22), c},
        {first(21), "invalid length 21, expected struct SelectionPreview with 24 elements"},
        {first(17), "invalid length 17, expected struct SelectionPreview with 24 elements"},
        {first(16), "invalid length 17, expected struct SelectionPreview with 24 elements"},
        {first(15), "invalid length 15, expected struct SelectionPreview with 24 elements"},
    });
    // The last element, the section's other side, may be left off or be null: the preview was
    // judged alone.
    const std::string twenty_three = first(22).substr(0, first(22).size() - 1) + ",null]";
    // The expected text is the one for 22 elements, so a null in this position leaves no member
    // behind when written.
    expect_cases<SelectionPreview>({{twenty_three, c}});
    // So may the one after it, the unusual-sign rule's reading.
    const std::string twenty_four = twenty_three.substr(0, twenty_three.size() - 1) + ",null]";
    // With 24 elements every position is given, the last two as null, and the result still equals
    // the shortest accepted form.
    expect_cases<SelectionPreview>({{twenty_four, c}});
    // One element past the last position. Even a null is refused there, so optional members do not
    // make the array open-ended.
    const std::string twenty_five = twenty_four.substr(0, twenty_four.size() - 1) + ",null]";
    EXPECT_EQ(via_text<SelectionPreview>(twenty_five), "trailing characters");
    EXPECT_EQ(via_value<SelectionPreview>(twenty_five), "invalid length 25, expected fewer elements in array");
}

// Edits the full preview one member at a time. Errors from nested records come up unchanged,
// without naming the member they sit in: an empty plan is reported as a missing engineVersion,
// exclusions without their units as a missing unassignedResidualUnits.
TEST(SelectionPreviewForms, ReadingRules) {
    // The unknown recordFingerprint is skipped on reading and is gone from the written text. A
    // preview whose state is changed to finalised reads without complaint, as the state is not
    // weighed against the other members. With both strata and seed removed, seed is named because
    // it comes first in the table, whatever the order of removal.
    expect_cases<SelectionPreview>({
        {with_member(kPreview, "recordFingerprint", R"("abc")"), kPreview},
        {with_member(kPreview, "issues", std::nullopt), "missing field `issues`"},
        {with_member(kPreview, "issues", "null"), "invalid type: null, expected a sequence"},
        {with_member(kPreview, "issues", "[]"), with_member(kPreview, "issues", "[]")},
        {with_member(kPreview, "selectedUnits", "null"), "invalid type: null, expected a sequence"},
        {with_member(kPreview, "selectedUnits", std::nullopt), "missing field `selectedUnits`"},
        {with_member(kPreview, "musPlan", "{}"), "missing field `engineVersion`"},
        {with_member(kPreview, "musPlan", R"("none")"), "invalid type: string \"none\", expected struct MusPlan"},
        {with_member(kPreview, "state", R"("finalised")"), with_member(kPreview, "state", R"("finalised")")},
        {with_member(kPreview, "state", R"({"preview":null})"), kPreview},
        {with_member(kPreview, "exclusions", R"({"structuralRows":0,"userExcludedRows":0,"blockedRowsNotAdmitted":0})"),
         "missing field `unassignedResidualUnits`"},
        {with_member(kPreview, "riskEvaluation", std::nullopt), "missing field `riskEvaluation`"},
        // The first missing member in table order, the plan skipped.
        {with_member(with_member(kPreview, "strata", std::nullopt), "seed", std::nullopt), "missing field `seed`"},
        {with_member(with_member(kPreview, "musPlan", std::nullopt), "strata", std::nullopt), "missing field `strata`"},
        {"[]", "invalid length 0, expected struct SelectionPreview with 24 elements"},
        {"true", "invalid type: boolean `true`, expected struct SelectionPreview"},
    });
    // Starts from a text with the issues emptied, since the full sample has some and would not
    // show how an empty list is laid out.
    const std::string empty_issues = pretty(SelectionPreview::read_json(with_member(kPreview, "issues", "[]")).value());
    EXPECT_NE(empty_issues.find("\n  \"issues\": [],\n"), std::string::npos);
    // The added seed stands ahead of the original one, and the repetition is refused instead of
    // either value winning.
    EXPECT_EQ(via_text<SelectionPreview>(R"({"seed":"x",)" + kPreview.substr(1)), "duplicate field `seed`");
    // Null reads like a missing plan, but it still counts as the member being given, so the real
    // plan after it is a duplicate.
    EXPECT_EQ(via_text<SelectionPreview>(R"({"musPlan":null,)" + kPreview.substr(1)), "duplicate field `musPlan`");
}

}  // namespace
}  // namespace quarrow::records
