#pragma once
// Which of the method's rules read a field the ledger has no column for, asked while the rules are
// entered: the same test the build refuses them with, so the rule list and the build cannot differ.
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "commands/command_body_declarations.h"
#include "records/import_records.h"
#include "records/record_forms.h"
#include "records/risk_records.h"

namespace quarrow::commands {

// The rules as entered and the fields the ledger in force has a column for.
struct RuleFieldsQuery {
    std::vector<records::RiskRuleConfig> rules;
    std::set<records::MappedField> mapped_fields;

    bool operator==(const RuleFieldsQuery&) const = default;
    static constexpr std::string_view json_name = "RuleFieldsQuery";
    template <class = void>
    static auto json_fields() {
        using R = RuleFieldsQuery;
        return records::fields(records::field<&R::rules>("rules"), records::field<&R::mapped_fields>("mappedFields"));
    }
    QUARROW_RECORD_FORMS(RuleFieldsQuery)
};

// The fields one rule reads that the ledger lacks, by the names the screens give them; none when the
// build would take the rule.
struct RuleFieldGap {
    std::string rule_id;  // as entered
    std::vector<std::string> fields;

    bool operator==(const RuleFieldGap&) const = default;
    static constexpr std::string_view json_name = "RuleFieldGap";
    template <class = void>
    static auto json_fields() {
        using R = RuleFieldGap;
        return records::fields(records::field<&R::rule_id>("ruleId"), records::field<&R::fields>("fields"));
    }
    QUARROW_RECORD_COMPACT_WRITER(RuleFieldGap)
};

// One answer for each rule of the query, in the order entered (a list may repeat an id); an inactive
// rule lacks nothing, as the build does not check it.
std::vector<RuleFieldGap> rule_field_gaps(const RuleFieldsQuery& query);

}  // namespace quarrow::commands
