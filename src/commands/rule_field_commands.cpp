#include "commands/rule_field_commands.h"

#include <utility>

#include "commands/argument_table.h"
#include "commands/command_reply.h"
#include "commands/invoke_request.h"
#include "import/import_request.h"
#include "records/record_forms_machinery.h"
#include "selection/risk_config.h"

namespace quarrow::commands {

std::vector<RuleFieldGap> rule_field_gaps(const RuleFieldsQuery& query) {
    std::vector<RuleFieldGap> gaps;
    for (const records::RiskRuleConfig& rule : query.rules) {
        RuleFieldGap gap{rule.control.rule_id, {}};
        for (const records::MappedField& field : selection::unmapped_fields_of(rule, query.mapped_fields)) {
            gap.fields.push_back(import::field_label(field));
        }
        gaps.push_back(std::move(gap));
    }
    return gaps;
}

void check_audit_rule_fields_command(InvokeRequest request, CommandServices&) {
    auto arguments = args::check_audit_rule_fields::read_arguments(request);
    if (!arguments) return answer_argument_error(request.reply, arguments.error());
    std::string body;
    records::write_json_compact(rule_field_gaps(arguments->query), body);
    request.reply.success(std::move(body));
}

}  // namespace quarrow::commands
