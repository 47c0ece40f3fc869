#pragma once
// Changing what a project was set up with: its own details, and the engagement facts it recorded
// when the engagement has moved on since. Either change throws away the risk rules, the plan and
// the preview when they may rest on what changed, so that a stale plan is never drawn from.

#include <cstdint>
#include <expected>
#include <string_view>

#include "platform/timestamp.h"
#include "records/engagement_facts_records.h"
#include "records/project_records.h"
#include "records/validation_issue.h"

namespace quarrow::project {

inline constexpr std::string_view DETAILS_UPDATED_NOTE =
    "Project details changed; risk, plan, and preview must be configured again.";
inline constexpr std::string_view FACTS_REFRESHED_PLAN_INVALIDATED_NOTE =
    "Engagement facts refreshed; the assertion grid or a materiality moved, so risk, plan and preview must be "
    "configured again.";
inline constexpr std::string_view FACTS_REFRESHED_NOTE =
    "Engagement facts refreshed; no fact the sampling plan depends on changed.";

// How the recorded engagement facts compare with freshly resolved ones: texts exactly, decimals
// by value, the materiality source and the judgement grid by their own equalities.
enum class FactsComparison : std::uint8_t {
    equal,
    changed,              // nothing the sampling plan depends on moved
    plan_inputs_changed,  // the specific materiality, the judgements or a materiality moved
};
FactsComparison compare_engagement_facts(const records::ResolvedEngagementFacts& recorded,
                                         const records::ResolvedEngagementFacts& resolved);

// Checks, in order: not finalised, the actor, then the details' required fields (the first finding
// only: the page shows the form's first problem). Then stores the details, clears risk, plan and
// preview, and records details_updated, even for details equal to the old ones.
std::expected<void, records::ValidationIssue> update_project_details(records::AuditProject& project,
                                                                     records::AuditProjectDetails details,
                                                                     std::string_view actor, platform::Timestamp at);

// Checks, in order: not finalised, the actor. Facts equal to the recorded ones leave the project
// exactly as it is (no event, no status change); otherwise they are stored, risk, plan and preview
// cleared only when a plan input moved, and details_updated recorded with the note saying which.
std::expected<void, records::ValidationIssue> sync_project_engagement_facts(records::AuditProject& project,
                                                                            records::ResolvedEngagementFacts resolved,
                                                                            std::string_view actor,
                                                                            platform::Timestamp at);

}  // namespace quarrow::project
