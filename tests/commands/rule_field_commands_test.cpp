/*
 * Sends a list of risk rules and the fields a ledger has mapped through the command caller, and
 * checks which fields the command says each rule lacks. The query is built as typed records and
 * written to JSON by the records' own writer, while the reply is compared as literal text, so the
 * order of rules and fields and their displayed names are all fixed. A second test sends a field
 * name that cannot be read and expects a refusal.
 */
#include "commands/rule_field_commands.h"

#include <gtest/gtest.h>

#include <string>

#include "records/record_forms_machinery.h"
#include "support/command_calls.h"
#include "support/risk_inputs.h"

namespace quarrow {
namespace {

namespace rk = testing::risk;
using quarrow::testing::CommandAnswer;
using quarrow::testing::CommandCaller;
using R = records::RiskRuleDefinition;
using records::mapped_field;
using records::MappedFieldKind;

// The writer appends to `body`, so the query lands after the member name and needs just the
// closing brace.
std::string query_payload(const commands::RuleFieldsQuery& query) {
    std::string body = "{\"query\":";
    records::write_json_compact(query, body);
    return body + "}";
}

// A ledger with dates, descriptions, amounts and one custom column: each rule is answered in the
// order entered, with every field it lacks by the names the screens give them.
TEST(RuleFieldsCommand, NamesEveryFieldEachActiveRuleLacks) {
    // No preparer, counterparty, source type, posting date, account code or document number is
    // mapped, and "Flag" is the one custom column.
    commands::RuleFieldsQuery query;
    query.mapped_fields = {mapped_field(MappedFieldKind::transaction_date), mapped_field(MappedFieldKind::description),
                           mapped_field(MappedFieldKind::debit_amount), mapped_field(MappedFieldKind::credit_amount),
                           records::custom_risk_field("Flag")};
    query.rules = {
        rk::rule("PREP", R::ExactSet{records::ExactSetField::preparer, {"JS"}, false}),
        rk::rule("WKND", R::Weekend{records::DateField::transaction}),
        rk::rule("OFF", R::ExactSet{records::ExactSetField::preparer, {"JS"}, false}, false),
        rk::rule("WORDS", R::Keywords{{records::KeywordField::description, records::KeywordField::counterparty,
                                       records::KeywordField::source_type},
                                      {"x"},
                                      false}),
        rk::rule("FLAG", R::CustomColumn{"Flag", records::predicate::IsBlank{}}),
        rk::rule("REGION", R::CustomColumn{"Region", records::predicate::IsBlank{}}),
        rk::rule("PAIR", R::ReversalPair{records::DateField::posting, "2024-01-01", "2024-12-31", true, true}),
    };
    CommandCaller caller;
    const CommandAnswer answer = caller.call("check_audit_rule_fields", query_payload(query));
    ASSERT_TRUE(answer.ok) << answer.json;
    // OFF wants the same missing preparer as PREP but is inactive, so its list is empty. WORDS has
    // its description and names the other two. PAIR lacks the posting date although a transaction
    // date is mapped: one date does not stand in for another.
    EXPECT_EQ(answer.json, R"([{"ruleId":"PREP","fields":["Preparer"]},{"ruleId":"WKND","fields":[]},)"
                           R"({"ruleId":"OFF","fields":[]},{"ruleId":"WORDS","fields":["Counterparty","Source type"]},)"
                           R"({"ruleId":"FLAG","fields":[]},{"ruleId":"REGION","fields":["Custom risk 'Region'"]},)"
                           R"({"ruleId":"PAIR","fields":["Posting date","Account code","Document number"]}])");
}

TEST(RuleFieldsCommand, RefusesAQueryItCannotRead) {
    CommandCaller caller;
    const CommandAnswer answer =
        caller.call("check_audit_rule_fields", R"({"query":{"rules":[],"mappedFields":["no_such_field"]}})");
    EXPECT_FALSE(answer.ok);
}

}  // namespace
}  // namespace quarrow
