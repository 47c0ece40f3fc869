#pragma once
// The engagement's own rules: making a new one, what valid details are, the fingerprint that
// seals the whole document (every project inside it) against edits made outside the program, the
// check run before every save and after every load, and turning a section into the facts a
// project or a monetary-unit plan needs.

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "records/engagement_facts_records.h"
#include "records/engagement_records.h"
#include "records/mus_records.h"
#include "records/validation_issue.h"
#include "selection/mus.h"

namespace quarrow::project {

inline constexpr std::uint32_t ENGAGEMENT_SCHEMA_VERSION = 4;
inline constexpr std::string_view ENGAGEMENT_FINGERPRINT_VERSION = "audit-engagement-fingerprint-v1";

// Every finding, in order: the three required texts, a blank reviewer, the two materialities not
// above zero, performance above overall (only when overall is above zero; by value).
std::vector<records::ValidationIssue> validate_engagement_details(const records::EngagementDetails& details);

// The id finding first, then every details finding; no engagement when there is any. The id is
// stored trimmed, the details exactly as given.
std::expected<records::Engagement, std::vector<records::ValidationIssue>> create_engagement(
    std::string_view engagement_id, records::EngagementDetails details);

// SHA-256 (lowercase hex) over three texts, each framed by its byte length (u64, big-endian).
std::string fingerprint_three_parts(std::string_view first, std::string_view second, std::string_view third);

// The version, the raw engagement id and the compact engagement with its fingerprint blanked.
std::expected<std::string, records::ValidationIssue> engagement_fingerprint(const records::Engagement& engagement);

// Stores the fingerprint; touches nothing else (the revision included), nothing at all on failure.
std::expected<void, records::ValidationIssue> refresh_engagement_fingerprint(records::Engagement& engagement);

// Every change to an engagement ends here: the revision raised by one, then the fingerprint
// refreshed. At the largest revision it refuses with ENGAGEMENT_REVISION_OVERFLOW and changes
// nothing (a wrapped revision would pass for an older document); a fingerprint that cannot be
// worked out is the finding, the raised revision kept.
std::expected<void, records::ValidationIssue> raise_engagement_revision(records::Engagement& engagement);

// The refusal of `raise_engagement_revision`, for a change that must be refused before it is made.
std::expected<void, records::ValidationIssue> engagement_revision_can_rise(const records::Engagement& engagement);

// The first failure: schema version, fingerprint version, fingerprint, then the first finding of
// the first section whose project fails its check, re-worded to name the section.
std::expected<void, records::ValidationIssue> check_engagement(const records::Engagement& engagement);

// The document form, written only for an engagement that passes its check; otherwise that one
// finding (or the writer's failure) as a one-element list.
std::expected<std::string, std::vector<records::ValidationIssue>> write_engagement_pretty(
    const records::Engagement& engagement);

// The first section whose id equals `account_id` byte for byte.
std::expected<std::reference_wrapper<const records::EngagementAccount>, records::ValidationIssue>
find_engagement_account(std::span<const records::EngagementAccount> accounts, std::string_view account_id);

std::expected<records::ResolvedEngagementFacts, records::ValidationIssue> resolve_engagement_facts(
    const records::Engagement& engagement, std::string_view account_id);

// `judgements`, when given (an empty list included), replace the section's own.
std::expected<records::MusJudgement, records::ValidationIssue> account_mus_judgement(
    const records::Engagement& engagement, std::string_view account_id,
    const std::optional<std::vector<records::AssertionJudgement>>& judgements, const records::RiskFactorPolicy& policy);

// "{accountId}: {the error's text}" at "accounts.judgements", coded by the error's kind.
records::ValidationIssue account_plan_issue(const selection::MusError& error, std::string_view account_id);

}  // namespace quarrow::project
