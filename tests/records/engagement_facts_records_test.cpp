// The engagement's facts: details with their decimals and date, the two kinds of specific
// materiality with the tag anywhere, and the resolved facts with their defaulted descriptions.
#include "records/engagement_facts_records.h"

#include <gtest/gtest.h>

#include "support/project_samples.h"
#include "support/record_helpers.h"

namespace quarrow::records {
namespace {

using test::compact;
using test::pretty;
using test::ReadCase;
using test::run_cases;
using test::with_member;

// The base text that the tests below edit one member at a time. One amount has two decimals and
// the other none, so a writer that normalised the scale would change the text.
constexpr const char* kDetails =
    R"({"entityName":"Northwind Ltd","financialYearEnd":"2025-02-28","engagementReference":"NW-2025",)"
    R"("preparer":"P. Preparer","reviewer":"R. Reviewer","overallMateriality":"100000.00",)"
    R"("performanceMateriality":"75000"})";

// Covers the compact and the indented form, first with a reviewer and then without one.
TEST(EngagementDetailsForms, WrittenInDeclarationOrderWithDecimalsAsTheirOwnText) {
    EXPECT_EQ(compact(test::sample_details()), kDetails);
    test::expect_round_trip(test::sample_details());
    EXPECT_TRUE(pretty(test::sample_details()).starts_with("{\n  \"entityName\": \"Northwind Ltd\",\n"));

    EngagementDetails without = test::sample_details();
    without.reviewer.reset();
    // An unset reviewer is written as null in its usual place. Searching with both neighbours
    // included pins the position as well as the value.
    EXPECT_NE(compact(without).find(R"("preparer":"P. Preparer","reviewer":null,"overallMateriality")"),
              std::string::npos);
    EXPECT_NE(pretty(without).find("\n  \"reviewer\": null,\n"), std::string::npos);
    test::expect_round_trip(without);
}

TEST(EngagementDetailsForms, ValuesReadAsTheyAreWritten) {
    // The expected text for the inputs below where the reviewer is absent, since writing always
    // includes the member.
    const std::string no_reviewer = with_member(kDetails, "reviewer", "null");
    // Each pair is an input and the compact text expected once it has been read and written again.
    // The "1.5e3" row shows the limit of keeping the text: an exponent is resolved, and the value
    // comes back as "1500".
    test::expect_text_and_value<EngagementDetails>({
        // A missing reviewer reads as null does; an empty one stays an empty text.
        {with_member(kDetails, "reviewer", std::nullopt), no_reviewer},
        {with_member(kDetails, "reviewer", R"("")"), with_member(kDetails, "reviewer", R"("")")},
        // A decimal keeps its text: a string its scale, an integer its digits, a fraction its
        // shortest text; each is written back as a string.
        {with_member(kDetails, "overallMateriality", "100000"),
         with_member(kDetails, "overallMateriality", R"("100000")")},
        {with_member(kDetails, "overallMateriality", "1500.5"),
         with_member(kDetails, "overallMateriality", R"("1500.5")")},
        {with_member(kDetails, "overallMateriality", R"("1.5e3")"),
         with_member(kDetails, "overallMateriality", R"("1500")")},
        // Other members are skipped and not written back.
        {with_member(kDetails, "extra", R"({"any":[1,2]})"), kDetails},
        {test::array_form(no_reviewer), no_reviewer},
    });
}

TEST(EngagementDetailsForms, Refusals) {
    // Leaving the reviewer out is allowed by name but not by position. The later elements move up
    // one place, so "100000.00" is read as the reviewer and "75000" as the overall materiality,
    // and the seventh element is what is lacking.
    const std::string array = test::array_form(with_member(kDetails, "reviewer", std::nullopt));
    // A second message, where given, is the outcome for a value parsed beforehand; otherwise both
    // ways of reading must agree. They differ on a repeated key because the parsed value holds
    // each key once: reading the text stops at the second "preparer", while reading the value goes
    // on to the first required field that is absent.
    run_cases<EngagementDetails>({
        {R"("details")", R"(invalid type: string "details", expected struct EngagementDetails)"},
        {R"({"reviewer":null})", "missing field `entityName`"},
        {R"({"entityName":"E","engagementReference":"R","preparer":"P","overallMateriality":"1",)"
         R"("performanceMateriality":"1"})",
         "missing field `financialYearEnd`"},
        {R"({"preparer":"a","preparer":"b"})", "duplicate field `preparer`", "missing field `entityName`"},
        {array.c_str(), "invalid length 6, expected struct EngagementDetails with 7 elements"},
        {R"(["E","2025-02-28","R","P",null,"1","1",null])", "trailing characters",
         "invalid length 8, expected fewer elements in array"},
    });
    // Replaces one member of the sample and demands the same message from both ways of reading, so
    // each expectation below covers the two of them.
    const auto outcome = [](const char* key, const char* value) {
        const std::string json = with_member(kDetails, key, value);
        const std::string text = test::text_outcome<EngagementDetails>(json);
        EXPECT_EQ(text, test::value_outcome<EngagementDetails>(json)) << json;
        return text;
    };
    EXPECT_EQ(outcome("entityName", "1"), "invalid type: integer `1`, expected a string");
    // A number is the wrong type even when its digits would spell a date.
    EXPECT_EQ(outcome("financialYearEnd", "20250228"),
              "invalid type: integer `20250228`, expected a formatted date string");
    // The shape is right but February has no 30th day, so the refusal speaks of an invalid value
    // and not of an invalid type.
    EXPECT_EQ(outcome("financialYearEnd", R"("2025-02-30")"),
              R"(invalid value: string "2025-02-30", expected a formatted date string)");
    EXPECT_EQ(outcome("overallMateriality", "true"),
              "invalid type: boolean `true`, expected a Decimal type representing a fixed-point number");
    // A string is an accepted type for a decimal, so it is the content that is refused: grouping
    // commas are not part of the format.
    EXPECT_EQ(outcome("overallMateriality", R"("1,000")"),
              R"(invalid value: string "1,000", expected a Decimal type representing a fixed-point number)");
    // Only null or absence means no reviewer; another type is an error and is not treated as
    // empty.
    EXPECT_EQ(outcome("reviewer", "false"), "invalid type: boolean `false`, expected a string");
}

// Pins the member order of both kinds. An inherited materiality carries no amount of its own, so
// its tag is all there is to write.
TEST(SpecificMaterialityForms, InheritedIsTheTagAloneAndOverrideWritesSourceFirst) {
    const SpecificMateriality inherited = SpecificMateriality::Inherited{};
    EXPECT_EQ(compact(inherited), R"({"source":"inherited"})");
    EXPECT_EQ(compact(test::override_materiality()),
              R"({"source":"override","amount":"1500.00","reason":"Sensitive to the covenant"})");
    // The saved form sorts the tag after the amount and the reason.
    EXPECT_EQ(
        test::saved(test::override_materiality()),
        "{\n  \"amount\": \"1500.00\",\n  \"reason\": \"Sensitive to the covenant\",\n  \"source\": \"override\"\n}");
    test::expect_round_trip(inherited);
    test::expect_round_trip(test::override_materiality());
}

// The tag decides which members are required, so a reader has to cope with an amount and a reason
// that arrive before it.
TEST(SpecificMaterialityForms, ReadingTheTagWhereverItStands) {
    // For the inherited kind the extra amount is dropped and not refused. In array form the tag
    // has to come first, followed by the amount and the reason.
    test::expect_text_and_value<SpecificMateriality>({
        {R"({"source":"inherited","amount":"5"})", R"({"source":"inherited"})"},
        {R"({"amount":5,"reason":"r","source":"override"})", R"({"source":"override","amount":"5","reason":"r"})"},
        {R"({"reason":"r","other":[],"amount":"5.10","source":"override"})",
         R"({"source":"override","amount":"5.10","reason":"r"})"},
        {R"(["override","2.50","r"])", R"({"source":"override","amount":"2.50","reason":"r"})"},
        {R"(["inherited"])", R"({"source":"inherited"})"},
    });
    // Variant names match by exact case, so "Override" is unknown. Lengths in array form count
    // only what follows the tag: ["override","5","r","x"] is reported as length 3 against 2.
    // Repeated keys are refused in text but give "ok" as a parsed value, where only one of each is
    // left.
    run_cases<SpecificMateriality>({
        {R"({"source":"override"})", "missing field `amount`"},
        {R"({"source":"override","amount":"5"})", "missing field `reason`"},
        {R"({"source":"Override","amount":"5","reason":"r"})",
         "unknown variant `Override`, expected `inherited` or `override`"},
        {R"({"source":1})", "invalid type: integer `1`, expected variant identifier"},
        {R"({})", "missing field `source`"},
        {R"([])", "missing field `source`"},
        {R"("inherited")", R"(invalid type: string "inherited", expected internally tagged enum SpecificMateriality)"},
        {R"(null)", "invalid type: null, expected internally tagged enum SpecificMateriality"},
        {R"({"source":"inherited","source":"inherited"})", "duplicate field `source`", "ok"},
        {R"({"source":"override","amount":"5","amount":"6","reason":"r"})", "duplicate field `amount`", "ok"},
        {R"(["inherited",null])", "invalid length 1, expected 0 elements in sequence"},
        {R"(["override","5","r","x"])", "invalid length 3, expected 2 elements in sequence"},
        {R"(["override","5"])",
         "invalid length 1, expected struct variant SpecificMateriality::Override with 2 elements"},
        {R"({"source":"override","amount":"x","reason":"r"})",
         R"(invalid value: string "x", expected a Decimal type representing a fixed-point number)"},
    });
}

// Compared in full by the first test below, so the later tests that edit single members start from
// a known text.
const std::string kFacts = compact(test::sample_facts());

// The resolved amount stands on its own beside the source it came from, so an override's "1500.00"
// appears twice in the text.
TEST(ResolvedEngagementFactsForms, WrittenWithTheResolvedAmountAndItsSource) {
    EXPECT_EQ(kFacts, std::string(R"({"engagementId":"eng-1","engagementRevision":3,"details":)") + kDetails +
                          R"(,"accountId":"acc-rev","accountName":"Revenue","samplingUnitDescription":"Invoice lines",)"
                          R"("completenessConsideration":"Cut-off tested separately",)"
                          R"("misstatementDefinition":"Any overstatement","specificMateriality":"1500.00",)"
                          R"("specificMaterialitySource":{"source":"override","amount":"1500.00",)"
                          R"("reason":"Sensitive to the covenant"},"judgements":[{"assertion":)"
                          R"("existence_and_occurrence","rmm":"high","assuranceObtained":"low"},{"assertion":)"
                          R"("completeness","rmm":"medium","assuranceObtained":"none"}]})");
    test::expect_round_trip(test::sample_facts());
    // Pretty and compact differ only in whitespace.
    std::string squeezed;
    // Spaces inside strings, such as those in "Any overstatement", must survive while the
    // indentation goes. Flipping on each quote is enough here because no text in the sample
    // contains an escaped quote.
    bool in_string = false;
    for (const char c : pretty(test::sample_facts())) {
        if (c == '"') in_string = !in_string;
        if (in_string || (c != ' ' && c != '\n')) squeezed += c;
    }
    EXPECT_EQ(squeezed, kFacts);
}

// An absent description reads as an empty text and is then written out as "", unlike an absent
// reviewer, which is written as null.
TEST(ResolvedEngagementFactsForms, DescriptionsDefaultToEmpty) {
    std::string without = kFacts;
    for (const char* key : {"samplingUnitDescription", "completenessConsideration", "misstatementDefinition"})
        without = with_member(without, key, std::nullopt);
    std::string empty = kFacts;
    for (const char* key : {"samplingUnitDescription", "completenessConsideration", "misstatementDefinition"})
        empty = with_member(empty, key, R"("")");
    // The last row adds "EngagementId" with a capital letter. Names are matched by case, so it
    // counts as an unknown member and leaves the real ID alone.
    test::expect_text_and_value<ResolvedEngagementFacts>({
        {without, empty},
        {test::array_form(kFacts), kFacts},
        {with_member(kFacts, "specificMateriality", "1500"), with_member(kFacts, "specificMateriality", R"("1500")")},
        {with_member(kFacts, "EngagementId", R"("x")"), kFacts},
    });
}

TEST(ResolvedEngagementFactsForms, Refusals) {
    const std::string array = test::array_form(kFacts);
    // The first n elements of the full array.
    const auto first = [&](std::size_t n) {
        // Shortens the parsed array and writes it back, which avoids cutting the text inside a
        // nested object.
        auto v = platform::parse_json(array).value();
        v.as_array().resize(n);
        std::string out;
        platform::write_json_value(v, out);
        return out;
    };
    const auto length = [](std::size_t n) {
        return "invalid length " + std::to_string(n) + ", expected struct ResolvedEngagementFacts with 11 elements";
    };
    for (std::size_t n : {0u, 3u, 4u, 5u, 6u, 7u, 8u, 9u, 10u}) {
        // Positions 5 to 7 hold the descriptions, which have defaults, so running out there is not
        // yet an error. With 5 elements the three are filled in and the first required position
        // without a value is 8, so 8 is reported. Lengths 3, 4, 9 and 10 stop at a required
        // position and are reported as they are.
        const std::size_t reported = n >= 5 && n <= 8 ? 8 : n;
        EXPECT_EQ(test::text_outcome<ResolvedEngagementFacts>(first(n)), length(reported)) << n;
        EXPECT_EQ(test::value_outcome<ResolvedEngagementFacts>(first(n)), length(reported)) << n;
    }
    // Swaps the closing bracket for one more element, making twelve. Reading text stops after the
    // eleventh and finds something other than the bracket, while reading a value can count the
    // whole array, hence the two messages.
    const std::string longer = array.substr(0, array.size() - 1) + ",1]";
    EXPECT_EQ(test::text_outcome<ResolvedEngagementFacts>(longer), "trailing characters");
    EXPECT_EQ(test::value_outcome<ResolvedEngagementFacts>(longer),
              "invalid length 12, expected fewer elements in array");

    // Reading text refuses the second ID at once. The parsed value has a single ID, so its first
    // complaint is the next required field.
    const std::string duplicated = R"({"engagementId":"a","engagementId":"b"})";
    // 4294967295 is 2^32 - 1, the largest value a u32 holds; one more and -1 fall just outside the
    // range at either end.
    const std::string max = with_member(kFacts, "engagementRevision", "4294967295");
    const std::string over = with_member(kFacts, "engagementRevision", "4294967296");
    const std::string negative = with_member(kFacts, "engagementRevision", "-1");
    const std::string no_id = with_member(kFacts, "engagementId", std::nullopt);
    const std::string null_source = with_member(kFacts, "specificMaterialitySource", "null");
    const std::string null_details = with_member(kFacts, "details", "null");
    const std::string null_name = with_member(kFacts, "accountName", "null");
    const std::string bad_amount = with_member(kFacts, "specificMateriality", "[]");
    // The cases hold plain pointers into the strings above, which therefore have to outlive the
    // call. The null rows show that null is not taken for an absent or empty value where a member
    // is required.
    run_cases<ResolvedEngagementFacts>({
        {duplicated.c_str(), "duplicate field `engagementId`", "missing field `engagementRevision`"},
        {max.c_str(), "ok"},
        {over.c_str(), "invalid value: integer `4294967296`, expected u32"},
        {negative.c_str(), "invalid value: integer `-1`, expected u32"},
        {no_id.c_str(), "missing field `engagementId`"},
        {null_source.c_str(), "invalid type: null, expected internally tagged enum SpecificMateriality"},
        {null_details.c_str(), "invalid type: null, expected struct EngagementDetails"},
        {null_name.c_str(), "invalid type: null, expected a string"},
        {bad_amount.c_str(), "invalid type: sequence, expected a Decimal type representing a fixed-point number"},
        {"true", "invalid type: boolean `true`, expected struct ResolvedEngagementFacts"},
    });
}

}  // namespace
}  // namespace quarrow::records
