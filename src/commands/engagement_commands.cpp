#include "commands/engagement_commands.h"

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "commands/argument_table.h"
#include "commands/command_error.h"
#include "commands/command_reply.h"
#include "platform/decimal.h"
#include "platform/unicode.h"
#include "project/engagement.h"
#include "project/engagement_sections.h"
#include "records/engagement_facts_records.h"
#include "records/engagement_records.h"
#include "records/mus_records.h"
#include "selection/mus.h"

namespace quarrow::commands {
namespace {

using records::Engagement;
using EngagementOutcome = std::expected<Engagement, CommandError>;

void write_engagement(const Engagement& engagement, std::string& out) { engagement.write_json_compact(out); }

template <class Record>
void write_record(const Record& record, std::string& out) {
    record.write_json_compact(out);
}

// A change made in place answers the engagement, or its one finding or all of its findings.
EngagementOutcome changed(Engagement engagement, std::expected<void, records::ValidationIssue> done) {
    if (!done) return std::unexpected(CommandError::from_issue(std::move(done.error())));
    return engagement;
}

EngagementOutcome changed(Engagement engagement, std::expected<void, std::vector<records::ValidationIssue>> done) {
    if (!done) return std::unexpected(project_error_to_ui(std::move(done.error())));
    return engagement;
}

EngagementOutcome replace_details(Engagement engagement, records::EngagementDetails details) {
    std::vector<records::ValidationIssue> findings = project::validate_engagement_details(details);
    if (!findings.empty()) return std::unexpected(project_error_to_ui(std::move(findings)));
    if (auto can_rise = project::engagement_revision_can_rise(engagement); !can_rise) {
        return std::unexpected(CommandError::from_issue(std::move(can_rise.error())));
    }
    engagement.details = std::move(details);
    auto raised = project::raise_engagement_revision(engagement);
    return changed(std::move(engagement), std::move(raised));
}

// The section's judgement under the firm's default factor table; no table is taken from the page.
std::expected<records::MusJudgement, CommandError> section_judgement(
    const Engagement& engagement, std::string_view account_id,
    const std::optional<std::vector<records::AssertionJudgement>>& judgements) {
    auto judgement =
        project::account_mus_judgement(engagement, account_id, judgements, selection::default_risk_factor_policy());
    if (!judgement) return std::unexpected(CommandError::from_issue(std::move(judgement.error())));
    return std::move(*judgement);
}

std::expected<records::MusPlan, CommandError> plan_sample(
    const Engagement& engagement, std::string_view account_id, const std::string& population_amount,
    const std::optional<std::vector<records::AssertionJudgement>>& judgements) {
    // Read before the section is looked up; the message quotes the amount as sent, spaces and all.
    auto amount = platform::Decimal::parse(platform::trim_white_space(population_amount));
    if (!amount) {
        return std::unexpected(CommandError::from_formatted(
            "AUDIT_POPULATION_AMOUNT_INVALID", "'" + population_amount + "' is not a valid population amount."));
    }
    auto judgement = section_judgement(engagement, account_id, judgements);
    if (!judgement) return std::unexpected(std::move(judgement.error()));
    auto plan = selection::plan_for(*judgement, *amount);
    if (!plan) return std::unexpected(CommandError::from_issue(project::account_plan_issue(plan.error(), account_id)));
    return std::move(*plan);
}

std::expected<records::MusFactor, CommandError> derive_factor(
    const Engagement& engagement, std::string_view account_id,
    const std::optional<std::vector<records::AssertionJudgement>>& judgements) {
    auto judgement = section_judgement(engagement, account_id, judgements);
    if (!judgement) return std::unexpected(std::move(judgement.error()));
    auto factor = selection::factor(*judgement);
    if (!factor) {
        return std::unexpected(CommandError::from_issue(project::account_plan_issue(factor.error(), account_id)));
    }
    return std::move(*factor);
}

}  // namespace

void create_audit_engagement_command(InvokeRequest request, CommandServices&) {
    auto arguments = args::create_audit_engagement::read_arguments(request);
    if (!arguments) return answer_argument_error(request.reply, arguments.error());
    auto created = project::create_engagement(arguments->engagement_id, std::move(arguments->details));
    const EngagementOutcome outcome =
        created ? EngagementOutcome(std::move(*created))
                : EngagementOutcome(std::unexpect, project_error_to_ui(std::move(created.error())));
    answer_outcome(request.reply, outcome, write_engagement);
}

void update_audit_engagement_details_command(InvokeRequest request, CommandServices&) {
    auto arguments = args::update_audit_engagement_details::read_arguments(request);
    if (!arguments) return answer_argument_error(request.reply, arguments.error());
    answer_outcome(request.reply, replace_details(std::move(arguments->engagement), std::move(arguments->details)),
                   write_engagement);
}

void upsert_audit_engagement_account_command(InvokeRequest request, CommandServices&) {
    auto arguments = args::upsert_audit_engagement_account::read_arguments(request);
    if (!arguments) return answer_argument_error(request.reply, arguments.error());
    auto done = project::upsert_engagement_account(arguments->engagement, std::move(arguments->account));
    answer_outcome(request.reply, changed(std::move(arguments->engagement), std::move(done)), write_engagement);
}

void remove_audit_engagement_account_command(InvokeRequest request, CommandServices&) {
    auto arguments = args::remove_audit_engagement_account::read_arguments(request);
    if (!arguments) return answer_argument_error(request.reply, arguments.error());
    auto done = project::remove_engagement_account(arguments->engagement, arguments->account_id);
    answer_outcome(request.reply, changed(std::move(arguments->engagement), std::move(done)), write_engagement);
}

void plan_audit_account_sample_command(InvokeRequest request, CommandServices&) {
    auto arguments = args::plan_audit_account_sample::read_arguments(request);
    if (!arguments) return answer_argument_error(request.reply, arguments.error());
    answer_outcome(
        request.reply,
        plan_sample(arguments->engagement, arguments->account_id, arguments->population_amount, arguments->judgements),
        write_record<records::MusPlan>);
}

void derive_audit_account_factor_command(InvokeRequest request, CommandServices&) {
    auto arguments = args::derive_audit_account_factor::read_arguments(request);
    if (!arguments) return answer_argument_error(request.reply, arguments.error());
    answer_outcome(request.reply, derive_factor(arguments->engagement, arguments->account_id, arguments->judgements),
                   write_record<records::MusFactor>);
}

void resolve_audit_account_facts_command(InvokeRequest request, CommandServices&) {
    auto arguments = args::resolve_audit_account_facts::read_arguments(request);
    if (!arguments) return answer_argument_error(request.reply, arguments.error());
    auto facts = project::resolve_engagement_facts(arguments->engagement, arguments->account_id);
    const std::expected<records::ResolvedEngagementFacts, CommandError> outcome =
        facts ? std::expected<records::ResolvedEngagementFacts, CommandError>(std::move(*facts))
              : std::unexpected(CommandError::from_issue(std::move(facts.error())));
    answer_outcome(request.reply, outcome, write_record<records::ResolvedEngagementFacts>);
}

void set_audit_account_project_command(InvokeRequest request, CommandServices&) {
    auto arguments = args::set_audit_account_project::read_arguments(request);
    if (!arguments) return answer_argument_error(request.reply, arguments.error());
    auto done =
        project::set_engagement_account_project(arguments->engagement, arguments->account_id,
                                                std::move(arguments->project), std::move(arguments->working_method));
    answer_outcome(request.reply, changed(std::move(arguments->engagement), std::move(done)), write_engagement);
}

}  // namespace quarrow::commands
