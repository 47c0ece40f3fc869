// The risk records: predicates, the fourteen rule kinds, configurations, matches and evaluations,
// through every written form and every reader.
#include "records/risk_records.h"

#include "support/record_helpers.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <functional>

namespace quarrow::records {
namespace {

using test::compact;
using test::pretty;
using test::saved;
using test::via_buffered;
using test::via_text;
using test::via_value;

using Case = test::FormCase;

// ---------------------------------------------------------------------------------------------
// Custom-column predicates

// A predicate only ever arrives as the `predicate` member of a custom_column rule.
std::string in_rule(const std::string& predicate) {
    // The predicate text is spliced in as it stands, with no quoting or checking, so a case can
    // hand the reader an object, an array, a bare string or null in the member's place.
    return R"({"kind":"custom_column","column":"Approver","predicate":)" + predicate + "}";
}
// Builds the compact text expected when a rule has been read and written again. It matches in_rule
// character for character because the writer puts kind, column and predicate in this order. One
// builds input and the other expected output, so a change in the written order would touch this
// helper alone.
std::string rule_back(const std::string& predicate) {
    return R"({"kind":"custom_column","column":"Approver","predicate":)" + predicate + "}";
}

// Each case pairs a raw predicate with either its normal written form or the error message, and
// must give the same outcome through text, through a parsed value and through the predicate's
// buffered reader. Error texts are compared whole, so a change of wording in a reader fails here.
TEST(CustomColumnPredicateForms, ReadThroughTheRuleByTextAndValue) {
    // In array form the tag comes first and is not counted in the reported length:
    // `["equals","x"]` has one field after the tag, so the error says length 1 where Equals needs
    // 2, and `["equals","x",true,1]` gives length 3. Too few elements name the variant; too many
    // give the plainer "expected 2 elements in sequence". The tag may also be an index into the
    // variants in wire order, so 2 reads as in_set and 4 as is_not_blank, while 5 is out of range.
    const Case cases[] = {
        // Sets: repeats vanish, byte order.
        {R"({"predicate":"in_set","values":["b","a","b"],"caseSensitive":true})",
         R"({"predicate":"in_set","values":["a","b"],"caseSensitive":true})"},
        {R"({"predicate":"in_set","values":["a","B","ab"],"caseSensitive":false})",
         R"({"predicate":"in_set","values":["B","a","ab"],"caseSensitive":false})"},
        // The tag may follow the fields; unknown members are dropped.
        {R"({"value":"x","caseSensitive":false,"predicate":"equals"})",
         R"({"predicate":"equals","value":"x","caseSensitive":false})"},
        {R"({"predicate":"equals","note":"why","value":"x","caseSensitive":true})",
         R"({"predicate":"equals","value":"x","caseSensitive":true})"},
        {R"({"predicate":"is_not_blank","value":"x"})", R"({"predicate":"is_not_blank"})"},
        // Array form.
        {R"(["contains","Smith",false])", R"({"predicate":"contains","value":"Smith","caseSensitive":false})"},
        {R"(["is_blank"])", R"({"predicate":"is_blank"})"},
        {R"(["is_blank","x"])", "invalid length 1, expected 0 elements in sequence"},
        {R"(["equals","x"])",
         "invalid length 1, expected struct variant CustomColumnPredicate::Equals with 2 elements"},
        {R"(["contains"])",
         "invalid length 0, expected struct variant CustomColumnPredicate::Contains with 2 elements"},
        {R"(["in_set",[]])", "invalid length 1, expected struct variant CustomColumnPredicate::InSet with 2 elements"},
        {R"(["equals","x",true,1])", "invalid length 3, expected 2 elements in sequence"},
        {"[]", "missing field `predicate`"},
        // The tag: a wire name or an index.
        {R"({"predicate":2,"values":["v"],"caseSensitive":false})",
         R"({"predicate":"in_set","values":["v"],"caseSensitive":false})"},
        {R"([4])", R"({"predicate":"is_not_blank"})"},
        {R"({"predicate":5})", "invalid value: integer `5`, expected variant index 0 <= i < 5"},
        {R"({"predicate":-1})", "invalid type: integer `-1`, expected variant identifier"},
        {R"({"predicate":1.0})", "invalid type: floating point `1.0`, expected variant identifier"},
        {R"({"predicate":true})", "invalid type: boolean `true`, expected variant identifier"},
        {R"({"predicate":null})", "invalid type: null, expected variant identifier"},
        {R"({"predicate":"Equals","value":"x","caseSensitive":true})",
         "unknown variant `Equals`, expected one of `equals`, `contains`, `in_set`, `is_blank`, `is_not_blank`"},
        {R"({"value":"x","caseSensitive":true})", "missing field `predicate`"},
        {R"("equals")", "invalid type: string \"equals\", expected internally tagged enum CustomColumnPredicate"},
        {"null", "invalid type: null, expected internally tagged enum CustomColumnPredicate"},
        // Fields.
        {R"({"predicate":"equals"})", "missing field `value`"},
        {R"({"predicate":"in_set","caseSensitive":true})", "missing field `values`"},
        {R"({"predicate":"contains","value":"x"})", "missing field `caseSensitive`"},
        {R"({"predicate":"equals","value":"x","caseSensitive":"true"})",
         "invalid type: string \"true\", expected a boolean"},
        {R"({"predicate":"equals","value":7,"caseSensitive":true})", "invalid type: integer `7`, expected a string"},
        {R"({"predicate":"in_set","values":"a","caseSensitive":true})",
         "invalid type: string \"a\", expected a sequence"},
        {R"({"predicate":"in_set","values":["a",1],"caseSensitive":true})",
         "invalid type: integer `1`, expected a string"},
        // Empty texts are the risk engine's to refuse.
        {R"({"predicate":"equals","value":"","caseSensitive":false})",
         R"({"predicate":"equals","value":"","caseSensitive":false})"},
        {R"({"predicate":"in_set","values":[],"caseSensitive":false})",
         R"({"predicate":"in_set","values":[],"caseSensitive":false})"},
    };
    for (const Case& c : cases) {
        // An expected text that opens with a brace is a written predicate and has to be wrapped in
        // the rule around it. Anything else is an error message, which comes out of the rule
        // reader unchanged, with no mention of the enclosing rule.
        const std::string want = c.expected.starts_with("{") ? rule_back(c.expected) : c.expected;
        EXPECT_EQ(via_text<RiskRuleDefinition>(in_rule(c.input)), want) << c.input;
        EXPECT_EQ(via_value<RiskRuleDefinition>(in_rule(c.input)), want) << c.input;
        // The predicate's own buffered reader behaves the same.
        const std::string own = via_buffered<CustomColumnPredicate>(c.input);
        // The buffered reader gets the predicate alone, so its result is compared with the
        // unwrapped expectation even where the two checks above used the wrapped one.
        EXPECT_EQ(own, c.expected) << c.input;
    }
}

// Repeated keys are the one place where the readers are meant to disagree, so these inputs stay
// out of the shared table above, whose cases demand one outcome for every reader.
TEST(CustomColumnPredicateForms, RepeatsSeenOnlyInText) {
    // A parsed value holds each key once (the last); buffered text keeps both.
    const std::string twice_tag = R"({"predicate":"is_blank","predicate":"is_blank"})";
    // The repeat is refused although both copies carry the same tag: it is the second key that
    // counts, not a conflict between the values.
    EXPECT_EQ(via_text<RiskRuleDefinition>(in_rule(twice_tag)), "duplicate field `predicate`");
    EXPECT_EQ(via_value<RiskRuleDefinition>(in_rule(twice_tag)), rule_back(R"({"predicate":"is_blank"})"));
    // The two values differ, so the result shows which one is kept: the value reader must give
    // "b", the later copy, where the text reader stops at the second key.
    const std::string twice_value = R"({"predicate":"equals","value":"a","value":"b","caseSensitive":true})";
    EXPECT_EQ(via_text<RiskRuleDefinition>(in_rule(twice_value)), "duplicate field `value`");
    EXPECT_EQ(via_value<RiskRuleDefinition>(in_rule(twice_value)),
              rule_back(R"({"predicate":"equals","value":"b","caseSensitive":true})"));
    // Both flags are true, so this again shows that equal copies are no excuse in text.
    const std::string twice_flag = R"({"predicate":"equals","value":"a","caseSensitive":true,"caseSensitive":true})";
    EXPECT_EQ(via_text<RiskRuleDefinition>(in_rule(twice_flag)), "duplicate field `caseSensitive`");
}

TEST(CustomColumnPredicateForms, PrettyNestsInsideTheRule) {
    // The set is filled as b, a and must come out as a, b, so the sorting happens in the record
    // itself and not only when JSON is read.
    const RiskRuleDefinition d{rule_kind::CustomColumn{"Approver", predicate::InSet{{"b", "a"}, true}}};
    // The predicate object sits one level deeper than the rule, so its members are indented by
    // four spaces and its set elements by six. Comparing the whole text also pins the member order
    // and the lack of a final newline.
    EXPECT_EQ(pretty(d),
              "{\n"
              "  \"kind\": \"custom_column\",\n"
              "  \"column\": \"Approver\",\n"
              "  \"predicate\": {\n"
              "    \"predicate\": \"in_set\",\n"
              "    \"values\": [\n"
              "      \"a\",\n"
              "      \"b\"\n"
              "    ],\n"
              "    \"caseSensitive\": true\n"
              "  }\n"
              "}");
    // An empty set stays on one line as `[]` even in the pretty layout, and is followed by a comma
    // because caseSensitive comes after it. The empty column name is written without complaint.
    const RiskRuleDefinition empty{rule_kind::CustomColumn{"", predicate::InSet{{}, false}}};
    EXPECT_NE(pretty(empty).find("\"values\": [],\n"), std::string::npos);
    // A predicate without fields still becomes an object that holds its tag, not a bare string,
    // and no comma follows the tag.
    EXPECT_EQ(pretty(RiskRuleDefinition{rule_kind::CustomColumn{"c", predicate::IsBlank{}}}),
              "{\n  \"kind\": \"custom_column\",\n  \"column\": \"c\",\n  \"predicate\": {\n"
              "    \"predicate\": \"is_blank\"\n  }\n}");
}

// ---------------------------------------------------------------------------------------------
// Rule definitions

struct KindCase {
    // Held as the variant record, so the tests can write it, compare it and ask for its index
    // without parsing anything first.
    RiskRuleDefinition definition;
    // The exact compact text for the definition. The entries are string literals, so the pointer
    // stays valid when the case is copied or when the vector that held it is gone.
    const char* compact;
};

// One sample for each rule kind, in the order of the variant's alternatives. Other tests rely on
// the positions: 0 is individually_significant, 9 round_amount, 10 custom_column and 12
// reversal_pair. A new kind must go in at its own index, and those numbers must be checked along
// with the count of 14.
std::vector<KindCase> every_kind() {
    using D = RiskRuleDefinition;
    // The samples are picked to strain the writer. The counts are the largest that fit: 4294967295
    // is 2^32 - 1 and 18446744073709551615 is 2^64 - 1, which a detour through double would round.
    // The exact_set values sort by byte, so the leading space (0x20) precedes J (0x4A), which
    // precedes j (0x6A), and all three stay apart. An absent minimumAbsolute is written as null,
    // not left out, and the column name carries quotes that need escaping.
    return {
        {D::IndividuallySignificant{"25000"}, R"({"kind":"individually_significant","absoluteThreshold":"25000"})"},
        {D::PeriodEndWindow{DateField::posting, "2024-06-20", "2024-07-10"},
         R"({"kind":"period_end_window","dateField":"posting","from":"2024-06-20","to":"2024-07-10"})"},
        {D::Weekend{DateField::document}, R"({"kind":"weekend","dateField":"document"})"},
        {D::ExactSet{ExactSetField::counterparty_code, {"jdoe", "JDoe", " jdoe"}, true},
         R"({"kind":"exact_set","field":"counterparty_code","values":[" jdoe","JDoe","jdoe"],"caseSensitive":true})"},
        {D::Keywords{{KeywordField::source_type, KeywordField::description}, {"reversal", "accrual"}, false},
         R"({"kind":"keywords","fields":["description","source_type"],"keywords":["accrual","reversal"],)"
         R"("caseSensitive":false})"},
        {D::DuplicateRows{}, R"({"kind":"duplicate_rows"})"},
        {D::DuplicateReferences{}, R"({"kind":"duplicate_references"})"},
        {D::UnusualSign{ExpectedSign::credit, true},
         R"({"kind":"unusual_sign","expectedSign":"credit","includeZero":true})"},
        {D::BlankDescription{4294967295u}, R"({"kind":"blank_description","minimumTrimmedLength":4294967295})"},
        {D::RoundAmount{"1000", std::nullopt}, R"({"kind":"round_amount","multiple":"1000","minimumAbsolute":null})"},
        {D::CustomColumn{"Approver \"B\"", predicate::Equals{"CFO", false}},
         R"({"kind":"custom_column","column":"Approver \"B\"","predicate":{"predicate":"equals","value":"CFO",)"
         R"("caseSensitive":false}})"},
        {D::DateComparison{DateField::transaction, ComparisonDirection::after, "2024-06-30"},
         R"({"kind":"date_comparison","dateField":"transaction","comparison":"after","boundary":"2024-06-30"})"},
        {D::ReversalPair{DateField::posting, "2024-06-01", "2024-07-31", true, false},
         R"({"kind":"reversal_pair","dateField":"posting","from":"2024-06-01","to":"2024-07-31",)"
         R"("requireSameAccount":true,"requireSameDocumentReference":false})"},
        {D::RareCounterparty{CounterpartyField::code, 18446744073709551615ull, false},
         R"({"kind":"rare_counterparty","field":"code","maximumPopulationOccurrences":18446744073709551615,)"
         R"("caseSensitive":false})"},
    };
}

// The compact text is checked against a literal. The pretty and saved texts are checked by reading
// them back and comparing records, so a fault that showed only in those layouts' spacing would
// pass here; the configuration tests compare that layout.
TEST(RiskRuleDefinitionForms, EveryKindWritesTagFirstAndReadsBack) {
    const auto kinds = every_kind();
    // Stops the test if the list is short, since the last line below indexes element 12 directly.
    ASSERT_EQ(kinds.size(), 14u);
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        const KindCase& k = kinds[i];
        // Ties the sample's place in the list to the variant index, which is what lets other tests
        // address a kind by number.
        EXPECT_EQ(k.definition.index(), i);
        EXPECT_EQ(compact(k.definition), k.compact);
        EXPECT_EQ(via_text<RiskRuleDefinition>(k.compact), k.compact);
        EXPECT_EQ(via_value<RiskRuleDefinition>(k.compact), k.compact);
        EXPECT_EQ(RiskRuleDefinition::read_json(pretty(k.definition)).value(), k.definition);
        // The saved form orders members by name, so a field can come before the tag: in a
        // custom_column rule, `column` precedes `kind`. Reading it back needs a reader that does
        // not depend on the tag being first.
        EXPECT_EQ(RiskRuleDefinition::read_json(saved(k.definition)).value(), k.definition);
    }
    // Spot check that the name lookup follows the same order as the index: position 12 is the
    // thirteenth kind.
    EXPECT_EQ(kinds[12].definition.wire_name(), "reversal_pair");
}

// An array holding nothing but the tag is a complete rule for a kind without fields and a short
// one for the rest. The error must name the C++ variant and its field count, with "element" in the
// singular for a count of one.
TEST(RiskRuleDefinitionForms, ShortArrayFormNamesTheKind) {
    // Entries stand in variant order. A null pointer marks the two kinds that have no fields,
    // duplicate_rows and duplicate_references at positions 5 and 6, where the read is expected to
    // succeed.
    const char* expected[] = {
        "struct variant RiskRuleDefinition::IndividuallySignificant with 1 element",
        "struct variant RiskRuleDefinition::PeriodEndWindow with 3 elements",
        "struct variant RiskRuleDefinition::Weekend with 1 element",
        "struct variant RiskRuleDefinition::ExactSet with 3 elements",
        "struct variant RiskRuleDefinition::Keywords with 3 elements",
        nullptr,
        nullptr,
        "struct variant RiskRuleDefinition::UnusualSign with 2 elements",
        "struct variant RiskRuleDefinition::BlankDescription with 1 element",
        "struct variant RiskRuleDefinition::RoundAmount with 2 elements",
        "struct variant RiskRuleDefinition::CustomColumn with 2 elements",
        "struct variant RiskRuleDefinition::DateComparison with 3 elements",
        "struct variant RiskRuleDefinition::ReversalPair with 5 elements",
        "struct variant RiskRuleDefinition::RareCounterparty with 3 elements",
    };
    for (std::size_t i = 0; i < 14; ++i) {
        // The tag is taken from the record's own variant table, so this loop checks the field
        // counts and type names while the spelling of the tags is left to the literals in
        // every_kind. For index 2 the text is `["weekend"]`.
        const std::string tag_only = "[\"" + std::string(RiskRuleDefinition::json_variants[i].wire) + "\"]";
        // Without fields the expected result is the object form, `{"kind":"duplicate_rows"}`,
        // because an array is accepted on reading but the writer produces an object. With fields
        // it is the length error, and the length is 0 because the tag is not counted.
        const std::string want = expected[i] == nullptr
                                     ? "{\"kind\":\"" + std::string(RiskRuleDefinition::json_variants[i].wire) + "\"}"
                                     : std::string("invalid length 0, expected ") + expected[i];
        EXPECT_EQ(via_text<RiskRuleDefinition>(tag_only), want);
        EXPECT_EQ(via_value<RiskRuleDefinition>(tag_only), want);
    }
}

// Cases on which the text reader and the value reader must agree to the letter. Inputs that split
// them, such as repeated keys and reported positions, have a test of their own below.
TEST(RiskRuleDefinitionForms, ReadingRules) {
    // The wire names in variant order, as the unknown-tag message lists them. They are written out
    // here rather than built from the variant table, so a renamed or reordered kind makes the test
    // fail.
    const std::string kinds =
        "one of `individually_significant`, `period_end_window`, `weekend`, `exact_set`, `keywords`, "
        "`duplicate_rows`, `duplicate_references`, `unusual_sign`, `blank_description`, `round_amount`, "
        "`custom_column`, `date_comparison`, `reversal_pair`, `rare_counterparty`";
    // Two points differ from the predicate above. A rule's tag must be a name: `{"kind":3}` fails,
    // while a predicate accepts 2 for in_set. Field counts follow the same scheme as there:
    // `["reversal_pair","posting","a","b",true]` has four of five fields and reports length 4. For
    // a list of fixed values, the map form takes one key with null or an empty object, so
    // `{"credit":{}}` reads as credit, but `{"credit":1}` and a map of zero or two keys do not.
    const Case cases[] = {
        {R"({"dateField":"posting","kind":"weekend"})", R"({"kind":"weekend","dateField":"posting"})"},
        {R"({"kind":"duplicate_rows","dateField":"posting"})", R"({"kind":"duplicate_rows"})"},
        {R"({"kind":"duplicate_references","a":[1,{"b":2}]})", R"({"kind":"duplicate_references"})"},
        {R"(["weekend","posting"])", R"({"kind":"weekend","dateField":"posting"})"},
        {R"(["duplicate_rows",1])", "invalid length 1, expected 0 elements in sequence"},
        {R"(["weekend","posting","x"])", "invalid length 2, expected 1 element in sequence"},
        {R"(["period_end_window","posting","2024-01-01","2024-01-31",1])",
         "invalid length 4, expected 3 elements in sequence"},
        {R"(["reversal_pair","posting","a","b",true])",
         "invalid length 4, expected struct variant RiskRuleDefinition::ReversalPair with 5 elements"},
        // The tag.
        {R"({"absoluteThreshold":"1"})", "missing field `kind`"},
        {"[]", "missing field `kind`"},
        {R"({"kind":"Weekend","dateField":"posting"})", "unknown variant `Weekend`, expected " + kinds},
        {R"({"kind":3})", "invalid type: integer `3`, expected variant identifier"},
        {R"([5])", "invalid type: integer `5`, expected variant identifier"},
        {R"({"kind":null})", "invalid type: null, expected variant identifier"},
        {R"("weekend")", "invalid type: string \"weekend\", expected internally tagged enum RiskRuleDefinition"},
        {"7", "invalid type: integer `7`, expected internally tagged enum RiskRuleDefinition"},
        // Decimal texts are strings only; their content is the engine's to judge.
        {R"({"kind":"individually_significant","absoluteThreshold":25000})",
         "invalid type: integer `25000`, expected a string"},
        {R"({"kind":"individually_significant","absoluteThreshold":"lots"})",
         R"({"kind":"individually_significant","absoluteThreshold":"lots"})"},
        {R"({"kind":"round_amount","multiple":"100","minimumAbsolute":12.5})",
         "invalid type: floating point `12.5`, expected a string"},
        {R"({"kind":"round_amount","multiple":"100"})",
         R"({"kind":"round_amount","multiple":"100","minimumAbsolute":null})"},
        {R"({"kind":"round_amount","multiple":"100","minimumAbsolute":null})",
         R"({"kind":"round_amount","multiple":"100","minimumAbsolute":null})"},
        {R"(["round_amount","100","5000"])", R"({"kind":"round_amount","multiple":"100","minimumAbsolute":"5000"})"},
        {R"(["round_amount","100"])",
         "invalid length 1, expected struct variant RiskRuleDefinition::RoundAmount with 2 elements"},
        // Integers.
        {R"({"kind":"rare_counterparty","field":"name","maximumPopulationOccurrences":-1,"caseSensitive":true})",
         "invalid value: integer `-1`, expected u64"},
        {R"({"kind":"rare_counterparty","field":"name","maximumPopulationOccurrences":2.5,"caseSensitive":true})",
         "invalid type: floating point `2.5`, expected u64"},
        {R"({"kind":"blank_description","minimumTrimmedLength":4294967296})",
         "invalid value: integer `4294967296`, expected u32"},
        {R"({"kind":"blank_description","minimumTrimmedLength":-1})", "invalid value: integer `-1`, expected u32"},
        {R"({"kind":"blank_description","minimumTrimmedLength":"3"})", "invalid type: string \"3\", expected u32"},
        // Value lists, also as {"name":null} or {"name":{}}.
        {R"({"kind":"date_comparison","dateField":"posting","comparison":"AFTER","boundary":"2024-06-30"})",
         "unknown variant `AFTER`, expected `before` or `after`"},
        {R"({"kind":"unusual_sign","expectedSign":{"credit":null},"includeZero":false})",
         R"({"kind":"unusual_sign","expectedSign":"credit","includeZero":false})"},
        {R"({"kind":"unusual_sign","expectedSign":{"credit":{}},"includeZero":false})",
         R"({"kind":"unusual_sign","expectedSign":"credit","includeZero":false})"},
        {R"({"kind":"unusual_sign","expectedSign":{"credit":1},"includeZero":false})",
         "invalid type: integer `1`, expected unit"},
        {R"({"kind":"unusual_sign","expectedSign":{},"includeZero":false})",
         "invalid value: map, expected map with a single key"},
        {R"({"kind":"unusual_sign","expectedSign":{"debit":null,"credit":null},"includeZero":false})",
         "invalid value: map, expected map with a single key"},
        {R"({"kind":"unusual_sign","expectedSign":1,"includeZero":false})",
         "invalid type: integer `1`, expected string or map"},
        {R"({"kind":"weekend","dateField":"Posting"})",
         "unknown variant `Posting`, expected one of `transaction`, `posting`, `document`"},
        {R"({"kind":"weekend","dateField":{"document":null}})", R"({"kind":"weekend","dateField":"document"})"},
        {R"({"kind":"rare_counterparty","field":"id","maximumPopulationOccurrences":1,"caseSensitive":true})",
         "unknown variant `id`, expected `name` or `code`"},
        {R"({"kind":"exact_set","field":"branch","values":[],"caseSensitive":true})",
         "unknown variant `branch`, expected one of `preparer`, `account_code`, `account_name`, `counterparty`, "
         "`counterparty_code`, `source_type`, `journal_number`"},
        // Sets.
        {R"({"kind":"exact_set","field":"preparer","values":["b","B","b"," b"],"caseSensitive":true})",
         R"({"kind":"exact_set","field":"preparer","values":[" b","B","b"],"caseSensitive":true})"},
        {R"({"kind":"exact_set","field":"preparer","values":"b","caseSensitive":true})",
         "invalid type: string \"b\", expected a sequence"},
        {R"({"kind":"keywords","fields":["source_type","description","source_type"],"keywords":[],)"
         R"("caseSensitive":false})",
         R"({"kind":"keywords","fields":["description","source_type"],"keywords":[],"caseSensitive":false})"},
        {R"({"kind":"keywords","fields":["memo"],"keywords":[],"caseSensitive":false})",
         "unknown variant `memo`, expected one of `description`, `counterparty`, `source_type`"},
        {R"({"kind":"exact_set","field":"preparer","values":[],"caseSensitive":"yes"})",
         "invalid type: string \"yes\", expected a boolean"},
        // Missing fields in declaration order.
        {R"({"kind":"weekend"})", "missing field `dateField`"},
        {R"({"kind":"period_end_window","to":"x"})", "missing field `dateField`"},
        {R"({"kind":"reversal_pair","dateField":"posting","from":"a","to":"b","requireSameAccount":true})",
         "missing field `requireSameDocumentReference`"},
    };
    // A successful read is judged by its compact rewriting, so a dropped unknown member, a sorted
    // set or a filled-in null shows up in the comparison without a separate record to build.
    for (const Case& c : cases) {
        EXPECT_EQ(via_text<RiskRuleDefinition>(c.input), c.expected) << c.input;
        EXPECT_EQ(via_value<RiskRuleDefinition>(c.input), c.expected) << c.input;
    }
}

// Only text has positions, so these checks call read_json directly and look at the error object
// instead of going through the shared helpers, whose messages carry no position.
TEST(RiskRuleDefinitionForms, RepeatsAndPositionsInText) {
    // The position is the closing quote of the second key: the brace is column 1, the first
    // `"kind"` takes 2 to 7, the colon 8, `"weekend"` 9 to 17, the comma 18 and the second
    // `"kind"` 19 to 24. So the repeat is noticed as soon as the key is read, before its value.
    EXPECT_EQ(
        RiskRuleDefinition::read_json(R"({"kind":"weekend","kind":"weekend","dateField":"posting"})").error().text(),
        "duplicate field `kind` at line 1 column 24");
    // The detail member holds the bare message, while text() as used above adds the line and
    // column. Comparing the detail keeps this check free of column counting.
    EXPECT_EQ(RiskRuleDefinition::read_json(R"({"kind":"weekend","dateField":"posting","dateField":"document"})")
                  .error()
                  .detail,
              "duplicate field `dateField`");
    // A parsed value holds the last of a repeated key.
    EXPECT_EQ(via_value<RiskRuleDefinition>(R"({"kind":"weekend","dateField":"posting","dateField":"document"})"),
              R"({"kind":"weekend","dateField":"document"})");
    // Here the column is that of the offending value: the 3 follows the brace, six characters of
    // key and the colon, which makes it the ninth character.
    EXPECT_EQ(RiskRuleDefinition::read_json(R"({"kind":3})").error().text(),
              "invalid type: integer `3`, expected variant identifier at line 1 column 9");
}

// ---------------------------------------------------------------------------------------------
// Risk configuration

RuleControl control_of(std::string id, SelectionBehavior behavior = SelectionBehavior::flag_only) {
    // Fills every member with a fixed value except the id and the selection behavior, so rules
    // made here differ only where a test means them to.
    RuleControl c;
    c.rule_id = std::move(id);
    c.version = "1";
    // Reads the id back from the record because the parameter was moved from two statements
    // earlier and its content can no longer be relied on.
    c.name = "Rule " + c.rule_id;
    c.purpose = "Targets postings that need a look.";
    c.active = true;
    c.points = 10;
    c.priority = 2;
    c.selection_behavior = behavior;
    c.changed_by = "A. Auditor";
    c.changed_at = "2024-07-01T09:30:00Z";
    return c;
}

ProfessionalJudgementInputs methodology() {
    // Leaves the controls reliance basis and the expected misstatement unset on purpose, so a
    // configuration built from this holds both filled and absent optional members, and the absent
    // ones must be written as null.
    ProfessionalJudgementInputs m;
    m.audit_objective = "Revenue is not overstated";
    // Given out of order; the written form lists them as accuracy, cut-off, occurrence, which the
    // round trip test below looks for.
    m.assertions = {"occurrence", "accuracy", "cut-off"};
    m.assessed_risk_level = "significant";
    m.risk_assessment_reason = "Bonus targets on revenue";
    m.materiality = "1000000";
    // The trailing zero matters: amounts are kept as text, so the record comparison after a round
    // trip fails if anything turns them into numbers and back.
    m.performance_materiality = "750000.50";
    m.sample_size_basis = "Firm table B";
    // The bytes c2 a7 are the UTF-8 section sign. The literal is split before the 4 because a hex
    // escape takes as many hex digits as follow it: joined up, `\xa74` would be read as one value
    // too large for a char.
    m.approved_methodology_source =
        "Manual 2024 \xc2\xa7"
        "4";
    return m;
}

RiskConfig all_kinds_config() {
    RiskConfig c;
    c.config_version = "audit-risk-config-ui-v1";
    c.methodology = methodology();
    // Counts up while the ids count down. It is raised inside the id expression, so it must not be
    // used a second time in the loop body.
    int n = 0;
    // Ids descending, so the user's order and the byte order differ.
    for (const KindCase& k : every_kind()) {
        // The first rule gets R99, the second R98 and the fourteenth R86. With fourteen kinds the
        // number keeps two digits, so comparing ids as bytes agrees with comparing them as
        // numbers.
        const std::string id = "R" + std::to_string(99 - n++);
        // Just the first kind is risk_targeted, which puts both selection behaviors into one
        // configuration and gives the round trip test a single place where that value can come
        // from.
        const auto behavior =
            k.definition.index() == 0 ? SelectionBehavior::risk_targeted : SelectionBehavior::flag_only;
        c.rules.push_back({control_of(id, behavior), k.definition});
    }
    // Makes the last rule, R86, the one inactive rule, so the flag is seen with both values.
    c.rules.back().control.active = false;
    // Replaces the sample at the round_amount position with one whose minimum is filled, since the
    // sample in every_kind leaves it null. The index holds only while every_kind keeps its order.
    c.rules[9].definition = RiskRuleDefinition::RoundAmount{"500", "10000"};
    // Swaps the equals predicate for a set of mixed case. In byte order C (0x43) comes before a
    // and b, so the written list is C, a, b although the rule is not case sensitive.
    c.rules[10].definition = RiskRuleDefinition::CustomColumn{"Approver", predicate::InSet{{"b", "a", "C"}, false}};
    return c;
}

// One configuration with every kind goes through compact, pretty and saved text, each read both
// directly and by way of a parsed value. Fragments of the compact text are checked first, because
// a round trip alone would miss an error made alike by writer and reader.
TEST(RiskConfigForms, AllFourteenKindsRoundTripThroughEveryForm) {
    const RiskConfig c = all_kinds_config();
    const std::string comp = compact(c);
    EXPECT_TRUE(comp.starts_with(R"({"configVersion":"audit-risk-config-ui-v1","methodology":{"auditObjective":)"));
    EXPECT_NE(comp.find(R"("assertions":["accuracy","cut-off","occurrence"])"), std::string::npos);
    // Shows an absent optional and a filled one side by side: the member is present with null, so
    // a reader of the file sees every member name.
    EXPECT_NE(comp.find(R"("controlsRelianceBasis":null,"materiality":"1000000")"), std::string::npos);
    // The control comes first in the rule and its id first in the control; the opening brace in
    // the fragment ties it to the start of the rule object.
    EXPECT_NE(comp.find(R"({"control":{"ruleId":"R99","version":"1","name":"Rule R99",)"), std::string::npos);
    EXPECT_NE(comp.find(R"("selectionBehavior":"risk_targeted")"), std::string::npos);
    EXPECT_NE(comp.find(R"("definition":{"kind":"custom_column","column":"Approver","predicate":)"
                        R"({"predicate":"in_set","values":["C","a","b"],"caseSensitive":false}})"),
              std::string::npos);
    // The user's order stays: R99 first, R86 last.
    EXPECT_LT(comp.find("\"R99\""), comp.find("\"R86\""));

    // value() on a failed read would not give a record to compare, so a reading error also ends in
    // a failed test here, only with less detail than a message comparison gives.
    EXPECT_EQ(RiskConfig::read_json(comp).value(), c);
    EXPECT_EQ(RiskConfig::from_json_value(platform::parse_json(comp).value()).value(), c);
    EXPECT_EQ(RiskConfig::read_json(pretty(c)).value(), c);
    EXPECT_EQ(RiskConfig::from_json_value(platform::parse_json(pretty(c)).value()).value(), c);
    // The saved text has its members in another order than the compact one, so this pair of checks
    // also covers definitions whose tag comes after some of their fields.
    EXPECT_EQ(RiskConfig::read_json(saved(c)).value(), c);
    EXPECT_EQ(RiskConfig::from_json_value(platform::parse_json(saved(c)).value()).value(), c);
    // Writing what was read gives the same bytes.
    EXPECT_EQ(compact(RiskConfig::read_json(pretty(c)).value()), comp);
}

// Pins the exact layout people see. Every optional of the methodology is unset and its plain texts
// are empty, so the expected text shows the two apart: null for an absent value, "" for an empty
// one.
TEST(RiskConfigForms, PrettyAndSavedLayout) {
    RiskConfig c;
    c.config_version = "v";
    c.methodology.assertions = {"occurrence"};
    c.rules.push_back({control_of("R1"), RiskRuleDefinition::Weekend{DateField::posting}});
    EXPECT_EQ(pretty(c),
              "{\n"
              "  \"configVersion\": \"v\",\n"
              "  \"methodology\": {\n"
              "    \"auditObjective\": \"\",\n"
              "    \"assertions\": [\n"
              "      \"occurrence\"\n"
              "    ],\n"
              "    \"assessedRiskLevel\": \"\",\n"
              "    \"riskAssessmentReason\": \"\",\n"
              "    \"controlsRelianceBasis\": null,\n"
              "    \"materiality\": null,\n"
              "    \"performanceMateriality\": null,\n"
              "    \"expectedMisstatement\": null,\n"
              "    \"sampleSizeBasis\": \"\",\n"
              "    \"approvedMethodologySource\": null\n"
              "  },\n"
              "  \"rules\": [\n"
              "    {\n"
              "      \"control\": {\n"
              "        \"ruleId\": \"R1\",\n"
              "        \"version\": \"1\",\n"
              "        \"name\": \"Rule R1\",\n"
              "        \"purpose\": \"Targets postings that need a look.\",\n"
              "        \"active\": true,\n"
              "        \"points\": 10,\n"
              "        \"priority\": 2,\n"
              "        \"selectionBehavior\": \"flag_only\",\n"
              "        \"changedBy\": \"A. Auditor\",\n"
              "        \"changedAt\": \"2024-07-01T09:30:00Z\"\n"
              "      },\n"
              "      \"definition\": {\n"
              "        \"kind\": \"weekend\",\n"
              "        \"dateField\": \"posting\"\n"
              "      }\n"
              "    }\n"
              "  ]\n"
              "}");
    // The saved layout has the same indentation as the pretty one but orders the members of each
    // object by name.
    const std::string s = saved(c);
    // In the pretty text above, kind comes before dateField; here the order is reversed, with the
    // same depth. That is what shows the sorting reaches nested objects.
    EXPECT_NE(s.find("      \"definition\": {\n        \"dateField\": \"posting\",\n        \"kind\": \"weekend\"\n"),
              std::string::npos);
    // Another sign of the sorting: the pretty form has ruleId at the head of the control, and here
    // active comes ahead of it.
    EXPECT_LT(s.find("\"active\""), s.find("\"ruleId\""));
    EXPECT_LT(s.find("\"methodology\""), s.find("\"rules\""));
    // With no rules left, the pretty writer must close the list on the same line and still end the
    // document without a comma after it.
    c.rules.clear();
    EXPECT_NE(pretty(c).find("  \"rules\": []\n}"), std::string::npos);
}

// A configuration document with one member of the methodology or one rule control replaced.
std::string config_with(std::string_view methodology_member, std::string_view control_member) {
    // Starts from the required methodology members alone, so an optional one can be supplied by
    // the caller. The extra text is appended, not swapped in: passing a name that is already
    // there, such as ruleId for the control, produces a repeated key, which text reading refuses
    // and a parsed value resolves to the later copy.
    std::string m = R"({"auditObjective":"o","assertions":["a"],"assessedRiskLevel":"high",)"
                    R"("riskAssessmentReason":"r","sampleSizeBasis":"b")";
    // The comma is added with the member, so an empty argument leaves a valid object. The argument
    // has to be a complete `"name":value` without a comma of its own.
    if (!methodology_member.empty()) m += "," + std::string(methodology_member);
    m += "}";
    // Unlike the methodology, the control has no optional members, so all ten are present and what
    // a caller adds is either an unknown member or a repeat.
    std::string ctl = R"({"ruleId":"R1","version":"1","name":"n","purpose":"p","active":true,"points":1,)"
                      R"("priority":1,"selectionBehavior":"flag_only","changedBy":"me","changedAt":"t")";
    if (!control_member.empty()) ctl += "," + std::string(control_member);
    ctl += "}";
    // The rule uses duplicate_rows because that kind has no fields, which keeps the definition out
    // of the way of the member under test.
    return R"({"configVersion":"v","methodology":)" + m + R"(,"rules":[{"control":)" + ctl +
           R"(,"definition":{"kind":"duplicate_rows"}}]})";
}

// Checks single members inside a full document: how optional amounts behave when absent, null,
// text or a number, and that unknown members are dropped at both levels.
TEST(RiskConfigForms, MemberValues) {
    // At least one of the first two is empty in each case, so a result can be put down to one
    // added member.
    struct MemberCase {
        std::string methodology_member;
        std::string control_member;
        std::string expected;  // a fragment of the written form, or the error
    };
    // Names such as assertions2 and points2 extend a known name by one character and must count as
    // unknown, so the known member keeps its own value. The fragments that end in a closing brace
    // show that the last known member is still last, with nothing kept after it. `"1000.00"` comes
    // back with both zeros because the text is never turned into a number.
    const MemberCase cases[] = {
        {"", "", R"("materiality":null,)"},
        {R"("materiality":null)", "", R"("materiality":null,)"},
        {R"("materiality":"1000.00")", "", R"("materiality":"1000.00",)"},
        {R"("materiality":1000)", "", "invalid type: integer `1000`, expected a string"},
        {R"("expectedMisstatement":12.5)", "", "invalid type: floating point `12.5`, expected a string"},
        {R"("note":"kept out")", "", R"("approvedMethodologySource":null})"},
        {R"("assertions2":1)", "", R"("assertions":["a"])"},
        {"", R"("points2":1)", R"("points":1,)"},
        {"", R"("extra":{"deep":[[[]]]})", R"("changedAt":"t"})"},
    };
    for (const MemberCase& c : cases) {
        const std::string doc = config_with(c.methodology_member, c.control_member);
        // Both readers are run first and their results held in the loop's list, so one set of
        // checks serves both; the document is printed on failure, but not which reader gave the
        // result.
        for (const std::string& got : {via_text<RiskConfig>(doc), via_value<RiskConfig>(doc)}) {
            // The prefix decides how to compare. An error must match in full, while a success is
            // judged by a fragment, since the whole document would bury the one member that
            // matters.
            if (c.expected.starts_with("invalid"))
                EXPECT_EQ(got, c.expected) << doc;
            else
                EXPECT_NE(got.find(c.expected), std::string::npos) << doc << "\n" << got;
        }
    }
    const std::string doc = config_with(R"("note":1)", "");
    // The positive cases above look for what must be there; this one makes sure the dropped name
    // appears nowhere in the rewritten document.
    EXPECT_EQ(compact(RiskConfig::read_json(doc).value()).find("note"), std::string::npos);
}

TEST(RiskConfigForms, ReadingErrors) {
    // The control's members are replaced by appending a second copy, which only the text reader
    // sees as a repeat; these cases are built from a control object of their own instead.
    const std::string base_control =
        R"("ruleId":"R1","version":"1","name":"n","purpose":"p","active":true,"changedBy":"me","changedAt":"t")";
    // Joins the fixed members and the caller's, with the comma between them, so the argument must
    // not be empty. Points, priority and selection behavior are left for the caller because they
    // are the members with ranges or fixed names to test.
    auto control = [&](std::string_view rest) { return "{" + base_control + "," + std::string(rest) + "}"; };
    // Covers the limits of the 32-bit members: 4294967295 is kept and 4294967296 is refused, as
    // are -1, 10.5 and "10". An empty text counts as present, so `{"ruleId":""}` fails on version,
    // the next member in order. The map form is stricter here than in a rule definition:
    // `{"risk_targeted":null}` is read, but an empty object in place of null fails.
    const Case cases[] = {
        {control(R"("points":4294967295,"priority":0,"selectionBehavior":"risk_targeted")"),
         R"({"ruleId":"R1","version":"1","name":"n","purpose":"p","active":true,"points":4294967295,"priority":0,)"
         R"("selectionBehavior":"risk_targeted","changedBy":"me","changedAt":"t"})"},
        {control(R"("points":4294967296,"priority":0,"selectionBehavior":"flag_only")"),
         "invalid value: integer `4294967296`, expected u32"},
        {control(R"("points":-1,"priority":0,"selectionBehavior":"flag_only")"),
         "invalid value: integer `-1`, expected u32"},
        {control(R"("points":10.5,"priority":0,"selectionBehavior":"flag_only")"),
         "invalid type: floating point `10.5`, expected u32"},
        {control(R"("points":"10","priority":0,"selectionBehavior":"flag_only")"),
         "invalid type: string \"10\", expected u32"},
        {control(R"("points":1,"priority":0,"selectionBehavior":"Risk_Targeted")"),
         "unknown variant `Risk_Targeted`, expected `flag_only` or `risk_targeted`"},
        {control(R"("points":1,"priority":0,"selectionBehavior":{"risk_targeted":null})"),
         R"({"ruleId":"R1","version":"1","name":"n","purpose":"p","active":true,"points":1,"priority":0,)"
         R"("selectionBehavior":"risk_targeted","changedBy":"me","changedAt":"t"})"},
        {control(R"("points":1,"priority":0,"selectionBehavior":{"risk_targeted":{}})"),
         "invalid type: map, expected unit"},
        {control(R"("points":1,"priority":0)"), "missing field `selectionBehavior`"},
        {control(R"("points":1,"priority":0,"selectionBehavior":"flag_only","active":null)"),
         "<dup>"},  // the text reader sees the repeat first
        {R"({"ruleId":""})", "missing field `version`"},
        {"[1]", "invalid type: integer `1`, expected a string"},
        {R"(["","","","",false,0,0,"flag_only","",""])",
         R"({"ruleId":"","version":"","name":"","purpose":"","active":false,"points":0,"priority":0,)"
         R"("selectionBehavior":"flag_only","changedBy":"","changedAt":""})"},
        {R"(["","","","",false,0,0,"flag_only",""])", "invalid length 9, expected struct RuleControl with 10 elements"},
        {R"("R1")", "invalid type: string \"R1\", expected struct RuleControl"},
    };
    for (const Case& c : cases) {
        // The marker is a signal to this loop, not a message. In this input active is first true
        // and then null: text reading stops at the second key, while the parsed value has kept
        // only the null and fails on its type.
        if (c.expected == "<dup>") {
            EXPECT_EQ(via_text<RuleControl>(c.input), "duplicate field `active`");
            EXPECT_EQ(via_value<RuleControl>(c.input), "invalid type: null, expected a boolean");
            continue;
        }
        EXPECT_EQ(via_text<RuleControl>(c.input), c.expected) << c.input;
        EXPECT_EQ(via_value<RuleControl>(c.input), c.expected) << c.input;
    }
    // A value-list member of the wrong JSON kind: the text reader reports a syntax error.
    const std::string one = control(R"("points":1,"priority":0,"selectionBehavior":1)");
    // The two messages differ because the text reader rejects the 1 while still looking for the
    // start of a name or map, whereas the value reader already knows it holds an integer and can
    // say so.
    EXPECT_EQ(via_text<RuleControl>(one), "expected value");
    EXPECT_EQ(via_value<RuleControl>(one), "invalid type: integer `1`, expected string or map");
}

// Follows errors down through the nested records: a wrong shape is reported by the innermost
// record that expected something else, with the C++ type name and, for arrays, the number of
// elements it needs.
TEST(RiskConfigForms, RecordShapes) {
    // Holds a repeated assertion and none of the optional members, so a successful case must show
    // the repeat removed, the rest sorted and four nulls filled in.
    const std::string m = R"({"auditObjective":"o","assertions":["occurrence","accuracy","occurrence"],)"
                          R"("assessedRiskLevel":"high","riskAssessmentReason":"r","sampleSizeBasis":"b"})";
    // Records also read from arrays in member order. In that form nothing may be left out, not
    // even an optional: nine methodology elements fail for want of the tenth, while ten with null
    // in the open places succeed. In object form an absent optional is fine, and the first
    // required member that is lacking gives the error.
    const Case cases[] = {
        {R"({"configVersion":"v","methodology":)" + m + R"(,"rules":[]})",
         R"({"configVersion":"v","methodology":{"auditObjective":"o","assertions":["accuracy","occurrence"],)"
         R"("assessedRiskLevel":"high","riskAssessmentReason":"r","controlsRelianceBasis":null,"materiality":null,)"
         R"("performanceMateriality":null,"expectedMisstatement":null,"sampleSizeBasis":"b",)"
         R"("approvedMethodologySource":null},"rules":[]})"},
        {R"(["v",)" + m + R"(,[]])",
         R"({"configVersion":"v","methodology":{"auditObjective":"o","assertions":["accuracy","occurrence"],)"
         R"("assessedRiskLevel":"high","riskAssessmentReason":"r","controlsRelianceBasis":null,"materiality":null,)"
         R"("performanceMateriality":null,"expectedMisstatement":null,"sampleSizeBasis":"b",)"
         R"("approvedMethodologySource":null},"rules":[]})"},
        {R"(["v",)" + m + "]", "invalid length 2, expected struct RiskConfig with 3 elements"},
        {R"({"methodology":)" + m + R"(,"rules":[]})", "missing field `configVersion`"},
        {R"({"configVersion":"v","rules":[]})", "missing field `methodology`"},
        {R"({"configVersion":"v","methodology":)" + m + "}", "missing field `rules`"},
        {R"({"configVersion":"v","methodology":)" + m + R"(,"rules":{}})", "invalid type: map, expected a sequence"},
        {R"({"configVersion":"v","methodology":"m","rules":[]})",
         "invalid type: string \"m\", expected struct ProfessionalJudgementInputs"},
        {R"({"configVersion":"v","methodology":)" + m + R"(,"rules":[1]})",
         "invalid type: integer `1`, expected struct RiskRuleConfig"},
        {R"({"configVersion":"v","methodology":)" + m + R"(,"rules":[{"control":null}]})",
         "invalid type: null, expected struct RuleControl"},
        {R"({"configVersion":"v","methodology":)" + m + R"(,"rules":[["x"]]})",
         "invalid type: string \"x\", expected struct RuleControl"},
        {R"({"configVersion":"v","methodology":)" + m + R"(,"rules":[[]]})",
         "invalid length 0, expected struct RiskRuleConfig with 2 elements"},
        {R"({"configVersion":"v","methodology":)" + m +
             R"(,"rules":[{"control":["","","","",false,0,0,"flag_only","",""]}]})",
         "missing field `definition`"},
        {R"({"configVersion":"v","methodology":)" + m +
             R"(,"rules":[{"control":["","","","",false,0,0,"flag_only","",""],"definition":{"kind":"weekend"}}]})",
         "missing field `dateField`"},
        {R"(null)", "invalid type: null, expected struct RiskConfig"},
        {R"({"configVersion":"v","methodology":{"auditObjective":"o","assertions":"a"},"rules":[]})",
         "invalid type: string \"a\", expected a sequence"},
        {R"({"configVersion":"v","methodology":{"auditObjective":"o","assertions":[]},"rules":[]})",
         "missing field `assessedRiskLevel`"},
        {R"({"configVersion":"v","methodology":["o",[],"l","r",null,null,null,null,"b"],"rules":[]})",
         "invalid length 9, expected struct ProfessionalJudgementInputs with 10 elements"},
        {R"({"configVersion":"v","methodology":["o",[],"l","r",null,"1",null,null,"b",null],"rules":[]})",
         R"({"configVersion":"v","methodology":{"auditObjective":"o","assertions":[],"assessedRiskLevel":"l",)"
         R"("riskAssessmentReason":"r","controlsRelianceBasis":null,"materiality":"1","performanceMateriality":null,)"
         R"("expectedMisstatement":null,"sampleSizeBasis":"b","approvedMethodologySource":null},"rules":[]})"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(via_text<RiskConfig>(c.input), c.expected) << c.input;
        EXPECT_EQ(via_value<RiskConfig>(c.input), c.expected) << c.input;
    }
    // One element too many: the text reader sees characters after the record, the value reader a
    // long array.
    const std::string four = R"(["v",)" + m + R"(,[],1])";
    // The reader takes the three elements it needs and then meets a comma where the array should
    // close.
    EXPECT_EQ(via_text<RiskConfig>(four), "trailing characters");
    EXPECT_EQ(via_value<RiskConfig>(four), "invalid length 4, expected fewer elements in array");
}

// Shows where the reader's duties end. It guards the shape of the document, but whether ids are
// unique or a time makes sense is not its concern.
TEST(RiskConfigForms, RepeatsAndUnjudgedContent) {
    // A repeat fails in text even when the first value was null.
    const std::string twice_null = config_with(R"("materiality":null,"materiality":"1")", "");
    // A reader that marked a member as seen by its having a value would let this pass, since the
    // first copy is null.
    EXPECT_EQ(via_text<RiskConfig>(twice_null), "duplicate field `materiality`");
    const std::string twice_id = config_with("", R"("ruleId":"R2")");
    EXPECT_EQ(via_text<RiskConfig>(twice_id), "duplicate field `ruleId`");
    // Two rules with one id, a blank id and a change time that is no timestamp: the engine's
    // business, not the reader's.
    RiskConfig c;
    // The two rules share an id and differ in kind, so dropping or merging either one would make
    // the comparison at the end fail.
    c.rules.push_back({control_of("R1"), RiskRuleDefinition::DuplicateRows{}});
    c.rules.push_back({control_of("R1"), RiskRuleDefinition::DuplicateReferences{}});
    c.rules.push_back({control_of(""), RiskRuleDefinition::DuplicateRows{}});
    c.rules.back().control.changed_at = "yesterday";
    EXPECT_EQ(RiskConfig::read_json(compact(c)).value(), c);
}

// ---------------------------------------------------------------------------------------------
// Rule matches

SourceIdentity source_row(std::uint32_t row) {
    // The long texts use parentheses because braces would pick the list constructor:
    // `std::string{64, 'a'}` is the two characters with codes 64 and 97, not sixty-four letters.
    return SourceIdentity{std::string(64, 'a'), "GL", row, {row + 1}, std::string(64, 'b')};
}

RuleMatch match_of(std::string rule_id, RiskMatchCategory category, std::uint32_t priority) {
    // Gives every match 15 points, a figure the sample evaluation depends on when it states the
    // total score of a unit.
    RuleMatch m;
    m.rule_id = std::move(rule_id);
    m.rule_version = "2";
    m.rule_name = "Weekend postings";
    m.category = category;
    m.points = 15;
    m.priority = priority;
    m.reason = "Posted on a Saturday.";
    // The entries are given with weekday first and must be written with date first, since evidence
    // is kept in key order.
    m.evidence = {{"weekday", "Saturday"}, {"date", "2024-06-29"}};
    // Row 12 is put before row 4 on purpose: unlike the evidence, the rows are a list whose order
    // must survive writing and reading.
    m.affected_source_rows = {source_row(12), source_row(4)};
    return m;
}

// Serves as expected output, as input and as the template for match_with. That helper finds the
// end of a member by looking for a comma followed by a quote, so no value in this text may contain
// that pair.
const std::string kBareMatch =
    R"({"ruleId":"R1","ruleVersion":"1","ruleName":"n","category":"flag_only","points":5,"priority":2,)"
    R"("reason":"why","evidence":{},"affectedSourceRows":[]})";

TEST(RuleMatchForms, WrittenAndReadBack) {
    // The category is left alone here and the expected text says flag_only, so this also fixes the
    // default category of a new match.
    RuleMatch bare;
    bare.rule_id = "R1";
    bare.rule_version = "1";
    bare.rule_name = "n";
    bare.points = 5;
    bare.priority = 2;
    bare.reason = "why";
    // Empty evidence is written as `{}` and an empty row list as `[]`; they are not
    // interchangeable, since the readers refuse `[]` for evidence and `{}` for the rows.
    EXPECT_EQ(compact(bare), kBareMatch);
    EXPECT_EQ(RuleMatch::read_json(kBareMatch).value(), bare);
    EXPECT_EQ(pretty(bare),
              "{\n  \"ruleId\": \"R1\",\n  \"ruleVersion\": \"1\",\n  \"ruleName\": \"n\",\n"
              "  \"category\": \"flag_only\",\n  \"points\": 5,\n  \"priority\": 2,\n  \"reason\": \"why\",\n"
              "  \"evidence\": {},\n  \"affectedSourceRows\": []\n}");

    const RuleMatch full = match_of("R7", RiskMatchCategory::individually_significant, 1);
    const std::string c = compact(full);
    EXPECT_NE(c.find(R"("evidence":{"date":"2024-06-29","weekday":"Saturday"},"affectedSourceRows":[{)"
                     R"("workbookFingerprint":")"),
              std::string::npos);
    // Compares positions in the text, so sorting the rows by number in the writer would be caught
    // even though reading back the same text would still work.
    EXPECT_LT(c.find("\"originalRowNumber\":12"), c.find("\"originalRowNumber\":4"));
    // Each layout goes through three readers: straight from text, from a parsed value, and through
    // the buffered path, which works on a parsed value with somewhat looser rules.
    for (const std::string& form : {c, pretty(full), saved(full)}) {
        EXPECT_EQ(RuleMatch::read_json(form).value(), full);
        EXPECT_EQ(RuleMatch::from_json_value(platform::parse_json(form).value()).value(), full);
        EXPECT_EQ(RuleMatch::read_json_buffered(platform::parse_json(form).value()).value(), full);
    }
}

// The bare match with one member replaced (or, when `with` is empty, removed).
std::string match_with(std::string_view key, std::string_view with) {
    // Works on a copy, so the shared template is untouched and its offsets stay usable by the
    // callers.
    std::string doc = kBareMatch;
    // The quotes and colon keep a key from matching inside a longer name or a value: `"rule` alone
    // would fit three members.
    const std::string k = "\"" + std::string(key) + "\":";
    const auto at = doc.find(k);
    // Searching starts behind the colon and stops at the comma before the next key. For points
    // that is the comma after the 5.
    auto end = doc.find(",\"", at + k.size());
    // No further key means this is the last member, whose value ends just before the closing brace
    // of the document.
    if (end == std::string::npos) end = doc.size() - 1;
    if (with.empty()) {
        const bool last = end == doc.size() - 1;
        // Removing a member must take exactly one comma with it. A member in the middle gives up
        // the comma behind it, from `at` to `end` inclusive. The last one has none behind it, so
        // the cut starts one character earlier, at the comma before it, and stops short of the
        // brace. Both spans are `end - at + 1` long.
        doc.erase(last ? at - 1 : at, last ? end - at + 1 : end - at + 1);
    } else {
        // Replaces the value only; the key, the colon and the comma that follows stay in place.
        // The new text goes in raw, so it can be any JSON value.
        doc.replace(at + k.size(), end - at - k.size(), with);
    }
    return doc;
}

TEST(RuleMatchForms, ReadingRules) {
    // Unlike the tables above, each case has one expectation per reader, since a match is also
    // read through the buffered path and the three do not agree on every input.
    struct MatchCase {
        std::string input;
        // Expected from reading the text directly, which can stop on syntax, as with "expected
        // value" or "trailing characters", before any type is known.
        std::string text;
        // Expected from a parsed value, where the input's kind and length are known and can be
        // named in the message.
        std::string value;
        // Expected from the buffered reader. It words a surplus element in its own way and is the
        // only one of the three to accept an empty object as the content of a category name.
        std::string buffered;
    };
    const std::string cats = "one of `individually_significant`, `risk_targeted`, `flag_only`";
    // The result wanted for evidence given as b, a, b: keys sorted, and "3" for b, the later of
    // its two values. Evidence is a map, so a repeated key is no error here, unlike a repeated
    // member of the record.
    const std::string bare_with_evidence =
        R"({"ruleId":"R1","ruleVersion":"1","ruleName":"n","category":"flag_only","points":5,"priority":2,)"
        R"("reason":"why","evidence":{"a":"2","b":"3"},"affectedSourceRows":[]})";
    const std::string risk_targeted =
        R"({"ruleId":"R1","ruleVersion":"1","ruleName":"n","category":"risk_targeted","points":5,"priority":2,)"
        R"("reason":"why","evidence":{},"affectedSourceRows":[]})";
    // For the cases where the readers agree; the others spell out their expectations so the
    // differences stand out in the table.
    auto same = [](std::string input, std::string out) { return MatchCase{input, out, out, out}; };
    // The case with two members missing removes reason first and then cuts 11 characters, the
    // length of `"points":5,`, at an offset taken from the template. The offset still fits because
    // points stands ahead of reason, so the first removal did not move it. Both are absent, and
    // the error must name points.
    const MatchCase cases[] = {
        same(R"({"note":1,)" + kBareMatch.substr(1), kBareMatch),
        same(R"(["R1","1","n","flag_only",5,2,"why",{},[]])", kBareMatch),
        same(R"(["R1","1","n","flag_only",5,2,"why",{}])",
             "invalid length 8, expected struct RuleMatch with 9 elements"),
        {R"(["R1","1","n","flag_only",5,2,"why",{},[],null])", "trailing characters",
         "invalid length 10, expected fewer elements in array", "invalid length 10, expected 9 elements in sequence"},
        same(R"("R1")", "invalid type: string \"R1\", expected struct RuleMatch"),
        // Evidence: keys in order, the later of a repeat wins.
        {match_with("evidence", R"({"b":"1","a":"2","b":"3"})"), bare_with_evidence,
         // A parsed value already holds the last of a repeated key.
         bare_with_evidence, bare_with_evidence},
        same(match_with("evidence", "[]"), "invalid type: sequence, expected a map"),
        same(match_with("evidence", R"({"a":1})"), "invalid type: integer `1`, expected a string"),
        // Members absent: the first in wire order is named.
        same(match_with("reason", "").replace(kBareMatch.find("\"points\""), 11, ""), "missing field `points`"),
        same(match_with("affectedSourceRows", ""), "missing field `affectedSourceRows`"),
        same(match_with("affectedSourceRows", "{}"), "invalid type: map, expected a sequence"),
        same(match_with("affectedSourceRows", "[1]"), "invalid type: integer `1`, expected struct SourceIdentity"),
        same(match_with("ruleName", "null"), "invalid type: null, expected a string"),
        // Integers.
        same(match_with("points", "4294967296"), "invalid value: integer `4294967296`, expected u32"),
        same(match_with("priority", "-1"), "invalid value: integer `-1`, expected u32"),
        same(match_with("points", "\"5\""), "invalid type: string \"5\", expected u32"),
        same(match_with("points", "5.0"), "invalid type: floating point `5.0`, expected u32"),
        // The category.
        same(match_with("category", "\"risk_targeted\""), risk_targeted),
        same(match_with("category", R"({"risk_targeted":null})"), risk_targeted),
        {match_with("category", R"({"risk_targeted":{}})"), "invalid type: map, expected unit",
         "invalid type: map, expected unit", risk_targeted},
        same(match_with("category", "\"Flag_Only\""), "unknown variant `Flag_Only`, expected " + cats),
        same(match_with("category", R"({"flagged":null})"), "unknown variant `flagged`, expected " + cats),
        {match_with("category", "2"), "expected value", "invalid type: integer `2`, expected string or map",
         "invalid type: integer `2`, expected string or map"},
        {match_with("category", "null"), "expected value", "invalid type: null, expected string or map",
         "invalid type: null, expected string or map"},
        {match_with("category", R"({"risk_targeted":null,"flag_only":null})"), "expected value",
         "invalid value: map, expected map with a single key", "invalid value: map, expected map with a single key"},
        {match_with("category", "{}"), "expected value", "invalid value: map, expected map with a single key",
         "invalid value: map, expected map with a single key"},
    };
    // Prints the input on failure, as the table entries carry no names of their own.
    for (const MatchCase& c : cases) {
        EXPECT_EQ(via_text<RuleMatch>(c.input), c.text) << c.input;
        EXPECT_EQ(via_value<RuleMatch>(c.input), c.value) << c.input;
        EXPECT_EQ(via_buffered<RuleMatch>(c.input), c.buffered) << c.input;
    }
    // Both ids are the same and the rest of the record is missing, yet the repeat is reported: it
    // is met while the members are read, before anything checks for absent ones.
    EXPECT_EQ(via_text<RuleMatch>(R"({"ruleId":"R1","ruleId":"R1"})"), "duplicate field `ruleId`");
    // The buffered path also reads lists of matches, and must refuse a map there even when it is
    // empty.
    EXPECT_EQ(via_buffered<std::vector<RuleMatch>>("{}"), "invalid type: map, expected a sequence");
}

// ---------------------------------------------------------------------------------------------
// Risk evaluations

RiskEvaluation sample_evaluation() {
    // Builds a record with both filled and empty lists at each level. The figures are fixed
    // samples that no engine has computed, but the unit scores and the coverage counts are kept in
    // step with their parts.
    RiskEvaluation e;
    e.engine_version = "audit-risk-engine-v3";
    e.population_fingerprint = std::string(64, '1');
    e.risk_config_fingerprint = std::string(64, '2');
    e.methodology_fingerprint = std::string(64, '3');
    e.disclaimer = std::string(PROFESSIONAL_JUDGEMENT_DISCLAIMER);
    const RiskConfig config = all_kinds_config();
    for (std::size_t i = 0; i < 3; ++i) {
        RiskRuleSummary s;
        // Takes rules 9, 10 and 11, which are round_amount with a minimum, custom_column with a
        // set and date_comparison, so the nested definitions have optional, nested and plain
        // members.
        s.rule = config.rules[i + 9];
        s.match_count = i;
        // The first summary stands for a rule that matched nothing: count 0, value "0" and no
        // example units. The value is text, like the other amounts.
        s.matched_absolute_value = i == 0 ? "0" : "1234.5";
        s.example_unit_ids = i == 0 ? std::vector<std::string>{} : std::vector<std::string>{"U-0001", "U-0003"};
        // The counts read eligible, fully, partially and not evaluable, and 3 + 1 + 1 makes up the
        // 5 eligible units. The two lists name the one partial and the one unevaluable unit.
        s.evaluation_coverage = {5, 3, 1, 1, {"U-0004"}, {"U-0005"}};
        e.rule_summaries.push_back(s);
    }
    // The score of 30 is the sum of the two matches at 15 points each.
    e.unit_assessments.push_back(
        {"U-0001",
         30,
         {match_of("R90", RiskMatchCategory::risk_targeted, 1), match_of("R91", RiskMatchCategory::flag_only, 2)}});
    // A unit without matches is still listed, with score 0 and an empty list, and must not vanish
    // on the way through the text.
    e.unit_assessments.push_back({"U-0002", 0, {}});
    e.unit_assessments.push_back({"U-0003", 15, {match_of("R99", RiskMatchCategory::individually_significant, 0)}});
    return e;
}

// Whole evaluations go through all three layouts and both readers, and then parts of one are read
// by themselves, which shows that lists of summaries and assessments do not need the enclosing
// record.
TEST(RiskEvaluationForms, RoundTripThroughEveryForm) {
    const RiskEvaluation e = sample_evaluation();
    const std::string c = compact(e);
    EXPECT_TRUE(c.starts_with(R"({"engineVersion":"audit-risk-engine-v3","populationFingerprint":"111)"));
    // The two braces at the end of the fragment close the coverage and then the summary, so
    // coverage has to be the summary's last member.
    EXPECT_NE(c.find(R"("exampleUnitIds":["U-0001","U-0003"],"evaluationCoverage":{"eligibleUnitCount":5,)"
                     R"("fullyEvaluatedUnitCount":3,"partiallyEvaluatedUnitCount":1,"unevaluableUnitCount":1,)"
                     R"("partiallyEvaluatedUnitIds":["U-0004"],"unevaluableUnitIds":["U-0005"]}})"),
              std::string::npos);
    EXPECT_NE(c.find(R"({"unitId":"U-0002","totalScore":0,"matches":[]})"), std::string::npos);
    EXPECT_NE(c.find(R"("matchCount":0,"matchedAbsoluteValue":"0","exampleUnitIds":[],)"), std::string::npos);
    for (const std::string& form : {c, pretty(e), saved(e)}) {
        auto t = RiskEvaluation::read_json(form);
        // Fatal, because the next line dereferences the result; the reader's own message, with its
        // position, goes into the failure output.
        ASSERT_TRUE(t) << t.error().text();
        EXPECT_EQ(*t, e);
        auto v = RiskEvaluation::from_json_value(platform::parse_json(form).value());
        ASSERT_TRUE(v) << v.error().text();
        EXPECT_EQ(*v, e);
    }
    // The saved text has its members in another order, so equal bytes after reading and rewriting
    // show that the order of the input leaves no trace in the record.
    EXPECT_EQ(compact(RiskEvaluation::read_json(saved(e)).value()), c);
    // The assessments and summaries also read as lists of their own.
    const platform::JsonValue parsed = platform::parse_json(c).value();
    // The search gives a pointer, null when the name is absent, so it is checked before the list
    // reader dereferences it. The parsed document is a named variable so that it lives as long as
    // the pointer is used.
    const platform::JsonValue* units = parsed.find("unitAssessments");
    ASSERT_NE(units, nullptr);
    auto assessments = read_json_value<std::vector<UnitRiskAssessment>>(*units);
    ASSERT_TRUE(assessments) << assessments.error().text();
    EXPECT_EQ(*assessments, e.unit_assessments);
    std::string summaries;
    // The list is written without a record around it, then read as a document in its own right, so
    // the outermost value is an array.
    write_json_pretty(e.rule_summaries, summaries);
    auto summaries_read = read_json_document<std::vector<RiskRuleSummary>>(summaries);
    ASSERT_TRUE(summaries_read) << summaries_read.error().text();
    EXPECT_EQ(*summaries_read, e.rule_summaries);
}

TEST(RiskEvaluationForms, DisclaimerWrittenWhole) {
    // A fixed length catches an accidental edit of the text. A deliberate change of wording has to
    // change this number too.
    EXPECT_EQ(PROFESSIONAL_JUDGEMENT_DISCLAIMER.size(), 289u);
    RiskEvaluation e;
    e.disclaimer = std::string(PROFESSIONAL_JUDGEMENT_DISCLAIMER);
    // Only quotes are put around the text, so the checks below also require that it has nothing
    // JSON would escape. A quote mark, backslash or line break added to the disclaimer would make
    // them fail.
    const std::string quoted = "\"" + std::string(PROFESSIONAL_JUDGEMENT_DISCLAIMER) + "\"";
    EXPECT_NE(compact(e).find("\"disclaimer\":" + quoted + ","), std::string::npos);
    EXPECT_NE(pretty(e).find("  \"disclaimer\": " + quoted + ",\n"), std::string::npos);
    // An evaluation with nothing else set still writes all seven members, with empty texts and
    // empty lists instead of leaving any out.
    EXPECT_EQ(
        compact(e),
        R"({"engineVersion":"","populationFingerprint":"","riskConfigFingerprint":"","methodologyFingerprint":"",)"
        R"("disclaimer":)" +
            quoted + R"(,"ruleSummaries":[],"unitAssessments":[]})");
    EXPECT_NE(pretty(e).find("  \"ruleSummaries\": [],\n  \"unitAssessments\": []\n}"), std::string::npos);
}

TEST(RiskEvaluationForms, ReadingRules) {
    // Ends with a comma, so it is a fragment that needs at least one more member and the closing
    // brace after it.
    const std::string head =
        R"({"engineVersion":"e","populationFingerprint":"p","riskConfigFingerprint":"r","methodologyFingerprint":"m",)"
        R"("disclaimer":"d",)";
    // Used both as input and as the expected result for the array form and for a document with an
    // unknown member, all of which must come back to this one text.
    const std::string empty = head + R"("ruleSummaries":[],"unitAssessments":[]})";
    // The control is an array and the definition an object, which shows that the two forms may be
    // mixed within one record. The expected output has both as objects.
    const std::string rule =
        R"({"control":["R1","1","n","p",true,1,1,"flag_only","me","t"],"definition":{"kind":"duplicate_rows"}})";
    // The shortest way to write valid coverage, so that a fault in a summary case comes from the
    // member under test.
    const std::string coverage = R"([1,1,0,0,[],[]])";
    // Places one raw summary in an otherwise empty evaluation; with_unit below does the same for
    // an assessment. Either text may be malformed or of the wrong kind.
    auto with_summary = [&](std::string_view summary) {
        return head + R"("ruleSummaries":[)" + std::string(summary) + R"(],"unitAssessments":[]})";
    };
    auto with_unit = [&](std::string_view unit) {
        return head + R"("ruleSummaries":[],"unitAssessments":[)" + std::string(unit) + "]}";
    };
    // Array summaries need all five elements, so leaving out the coverage gives length 4, and
    // coverage with five of six gives length 5. The match count is a 64-bit whole number and
    // refuses -2 and "2", while the matched value must be text and refuses 10.5. In
    // `{"rule":{"control":1}}` the control's error is reported although other members are missing
    // as well, since it is met first.
    const Case cases[] = {
        {R"({"comment":"x",)" + empty.substr(1), empty},
        {R"(["e","p","r","m","d",[],[]])", empty},
        {R"(["e","p","r","m","d",[]])", "invalid length 6, expected struct RiskEvaluation with 7 elements"},
        {head + R"("ruleSummaries":[]})", "missing field `unitAssessments`"},
        {head + R"("ruleSummaries":{},"unitAssessments":[]})", "invalid type: map, expected a sequence"},
        {head + R"("ruleSummaries":[],"unitAssessments":null})", "invalid type: null, expected a sequence"},
        {"true", "invalid type: boolean `true`, expected struct RiskEvaluation"},
        {R"({"engineVersion":3})", "invalid type: integer `3`, expected a string"},
        // Summaries.
        {with_summary("[" + rule + R"(,2,"10.5",["U1"],)" + coverage + "]"),
         head.substr(0, head.size()) +
             R"("ruleSummaries":[{"rule":{"control":{"ruleId":"R1","version":"1",)"
             R"("name":"n","purpose":"p","active":true,"points":1,"priority":1,"selectionBehavior":"flag_only",)"
             R"("changedBy":"me","changedAt":"t"},"definition":{"kind":"duplicate_rows"}},"matchCount":2,)"
             R"("matchedAbsoluteValue":"10.5","exampleUnitIds":["U1"],"evaluationCoverage":{"eligibleUnitCount":1,)"
             R"("fullyEvaluatedUnitCount":1,"partiallyEvaluatedUnitCount":0,"unevaluableUnitCount":0,)"
             R"("partiallyEvaluatedUnitIds":[],"unevaluableUnitIds":[]}}],"unitAssessments":[]})"},
        {with_summary("[" + rule + R"(,2,10.5,["U1"],)" + coverage + "]"),
         "invalid type: floating point `10.5`, expected a string"},
        {with_summary("[" + rule + R"(,-2,"1",[],)" + coverage + "]"), "invalid value: integer `-2`, expected u64"},
        {with_summary("[" + rule + R"(,"2","1",[],)" + coverage + "]"), "invalid type: string \"2\", expected u64"},
        {with_summary("[" + rule + R"(,2,"1","U1",)" + coverage + "]"),
         "invalid type: string \"U1\", expected a sequence"},
        {with_summary("[" + rule + R"(,2,"1",[]])"),
         "invalid length 4, expected struct RiskRuleSummary with 5 elements"},
        {with_summary("5"), "invalid type: integer `5`, expected struct RiskRuleSummary"},
        {with_summary("[" + rule + R"(,2,"1",[],5])"),
         "invalid type: integer `5`, expected struct RiskRuleEvaluationCoverage"},
        {with_summary("[" + rule + R"(,2,"1",[],[1,1,0,0,[]]])"),
         "invalid length 5, expected struct RiskRuleEvaluationCoverage with 6 elements"},
        {with_summary("[" + rule + R"(,2,"1",[],[1,1,0,0,[],[7]]])"), "invalid type: integer `7`, expected a string"},
        {with_summary("[" + rule + R"(,2,"1",[],[1.5,1,0,0,[],[]]])"),
         "invalid type: floating point `1.5`, expected u64"},
        {with_summary(R"({"rule":)" + rule + R"(,"matchCount":1,"matchedAbsoluteValue":"1","exampleUnitIds":[]})"),
         "missing field `evaluationCoverage`"},
        {with_summary(R"({"rule":{"control":1}})"), "invalid type: integer `1`, expected struct RuleControl"},
        // Assessments.
        {with_unit(R"(["U1",0,[]])"), head + R"("ruleSummaries":[],"unitAssessments":[{"unitId":"U1",)"
                                             R"("totalScore":0,"matches":[]}]})"},
        {with_unit(R"(["U1",0])"), "invalid length 2, expected struct UnitRiskAssessment with 3 elements"},
        {with_unit(R"("U1")"), "invalid type: string \"U1\", expected struct UnitRiskAssessment"},
        {with_unit(R"({"unitId":1,"totalScore":0,"matches":[]})"), "invalid type: integer `1`, expected a string"},
        {with_unit(R"({"unitId":"U1","totalScore":-1,"matches":[]})"), "invalid value: integer `-1`, expected u64"},
        {with_unit(R"({"unitId":"U1","totalScore":0,"matches":{}})"), "invalid type: map, expected a sequence"},
        {with_unit(R"({"unitId":"U1","totalScore":0,"matches":[1]})"),
         "invalid type: integer `1`, expected struct RuleMatch"},
        {with_unit(R"({"unitId":"U1","totalScore":0})"), "missing field `matches`"},
    };
    // No expectation depends on the reader here; the cases that do follow the loop.
    for (const Case& c : cases) {
        EXPECT_EQ(via_text<RiskEvaluation>(c.input), c.expected) << c.input;
        EXPECT_EQ(via_value<RiskEvaluation>(c.input), c.expected) << c.input;
    }
    const std::string eight = R"(["e","p","r","m","d",[],[],1])";
    // All seven members have been read when the extra element turns up, so text reading complains
    // about leftovers and value reading about the array's length, as with the configuration.
    EXPECT_EQ(via_text<RiskEvaluation>(eight), "trailing characters");
    EXPECT_EQ(via_value<RiskEvaluation>(eight), "invalid length 8, expected fewer elements in array");
    EXPECT_EQ(via_text<RiskEvaluation>(head + R"("ruleSummaries":[],"ruleSummaries":[],"unitAssessments":[]})"),
              "duplicate field `ruleSummaries`");
}

// Runs `work` on a thread with a small stack, so reading or writing that recursed once per
// element of a long list would overflow it.
void on_small_stack(const std::function<void()>& work) {
    // The checks in this helper are fatal, but they end only the helper. A caller goes on
    // afterwards and has to check that the work was really done.
    pthread_attr_t attr;
    ASSERT_EQ(pthread_attr_init(&attr), 0);
    // 256 KiB in all. Spread over a million elements that is about a quarter of a byte each, so
    // one stack frame per element cannot fit.
    ASSERT_EQ(pthread_attr_setstacksize(&attr, 256 * 1024), 0);
    pthread_t thread;
    // A lambda without captures converts to the plain function pointer that pthread_create takes;
    // the work itself travels through the void pointer.
    auto run = [](void* arg) -> void* {
        (*static_cast<const std::function<void()>*>(arg))();
        return nullptr;
    };
    // The cast removes const only because the thread argument is a plain void pointer. The thread
    // function puts const back before calling, so the object is not changed through it.
    ASSERT_EQ(pthread_create(&thread, &attr, run, const_cast<std::function<void()>*>(&work)), 0);
    // The thread uses the caller's function object and whatever it captured by reference, so the
    // helper must not return before the thread has ended. The join also makes the thread's results
    // visible to the caller.
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
}

TEST(RiskEvaluationForms, AMillionAssessmentsWithoutRecursionPerElement) {
    constexpr std::size_t kUnits = 1'000'000;
    RiskEvaluation e;
    e.engine_version = "audit-risk-engine-v3";
    e.disclaimer = std::string(PROFESSIONAL_JUDGEMENT_DISCLAIMER);
    // Reserves once, so filling the list does not move the growing list again and again.
    e.unit_assessments.reserve(kUnits);
    for (std::size_t i = 0; i < kUnits; ++i) {
        // Appended rather than added to a temporary, which g++ 12 in a release build takes for an
        // overlapping copy.
        std::string id = "U";
        // Starting from a million keeps each id at seven digits, U1000000 to U1999999, so the
        // entries are of equal length and none repeats.
        id += std::to_string(1'000'000 + i);
        // Scores run through 0 to 6, so neighbouring entries differ and a reader that mixed up or
        // repeated elements would fail the comparison.
        e.unit_assessments.push_back({std::move(id), i % 7, {}});
    }
    // One entry far inside the list has a match, so the long list is not made of empty assessments
    // alone. It must be set before the text is written below.
    e.unit_assessments[77].matches.push_back(match_of("R1", RiskMatchCategory::flag_only, 0));

    std::string text;
    // Optionals declared outside the thread's work: they stay empty if a read fails or the thread
    // never starts, and the checks after the run notice either.
    std::optional<RiskEvaluation> from_text;
    std::optional<RiskEvaluation> from_value;
    std::string errors;
    // Writing, both ways of reading and parsing run on the small stack, and so does the
    // destruction of the parsed value when this function ends. Failures are collected as text and
    // judged on the test's own thread.
    on_small_stack([&] {
        // A starting capacity of 33,554,432 bytes. An entry such as
        // `{"unitId":"U1000000","totalScore":0,"matches":[]},` takes 50 bytes, so the whole text
        // comes to about 50 million and the string grows from there.
        text.reserve(32 << 20);
        write_json_compact(e, text);
        auto t = RiskEvaluation::read_json(text);
        if (t)
            from_text = std::move(*t);
        else
            errors += t.error().text();
        auto v = platform::parse_json(text);
        if (!v) {
            errors += v.error().text();
            // Leaves only the thread's work, not the test. There is no parsed value to read, and
            // from_value stays empty for the checks below.
            return;
        }
        auto r = RiskEvaluation::from_json_value(*v);
        if (r)
            from_value = std::move(*r);
        else
            errors += r.error().text();
    });
    // Checked first so that a reader's message appears in the output before the fatal checks on
    // the missing results end the test.
    EXPECT_EQ(errors, "");
    ASSERT_TRUE(from_text.has_value());
    ASSERT_TRUE(from_value.has_value());
    EXPECT_EQ(from_text->unit_assessments.size(), kUnits);
    // Compared inside EXPECT_TRUE so that a failure reports a plain false, where EXPECT_EQ would
    // try to print both records.
    EXPECT_TRUE(*from_text == e);
    EXPECT_TRUE(*from_value == e);
}

}  // namespace
}  // namespace quarrow::records
