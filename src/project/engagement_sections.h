#pragma once
// Changing an engagement's sections: adding or replacing one, removing one, and storing a section's
// audit project. Each change is refused whole or made whole, and a made change ends with the
// revision raised and the fingerprint refreshed. A section is found by its id, byte for byte; the
// first match in list order is the section.
//
// Finalised selection evidence is immutable: a section whose project holds a finalised run cannot
// be removed, and its project can only be replaced by one that keeps every finalised run it holds.

#include <cstddef>
#include <expected>
#include <string_view>
#include <vector>

#include "records/engagement_records.h"
#include "records/project_records.h"
#include "records/validation_issue.h"

namespace quarrow::project {

// The position a section with `account_id` takes: the index of the section with that id, or the
// number of sections (the end, where a new one goes).
std::size_t section_position(const records::Engagement& engagement, std::string_view account_id);

// The findings of a sent section that is to take `position` (an index of `engagement.accounts`
// when it replaces that section, the number of sections when it is new), every one in order: the
// four required texts, an override not above zero or without a reason, every repeated assertion,
// and a name that another section already has (compared trimmed and fully lower-cased; the
// section being replaced is not compared; the first such section only). Each names the section by
// "accounts[<position>]".
std::vector<records::ValidationIssue> validate_engagement_account(const records::Engagement& engagement,
                                                                  const records::EngagementAccount& account,
                                                                  std::size_t position);

// Adds the section, or replaces the section with its id in place. Whatever project the sent
// section carries is dropped: a replaced section keeps the project it held, a new one has none.
// Refused with the section's findings, or the revision's refusal; the engagement is then unchanged.
std::expected<void, std::vector<records::ValidationIssue>> upsert_engagement_account(
    records::Engagement& engagement, records::EngagementAccount account);

// Removes the section with its project. Refused (nothing changed) when there is no such section
// (ACCOUNT_NOT_FOUND), when its project holds a finalised run (ACCOUNT_HAS_FINALISED_EVIDENCE), or
// by the revision's refusal.
std::expected<void, records::ValidationIssue> remove_engagement_account(records::Engagement& engagement,
                                                                        std::string_view account_id);

// Stores `project` in the section, in place of any project it held. The project is checked first
// (every finding, before the section is looked up); then the section must exist, the project must
// belong to it (ACCOUNT_PROJECT_MISMATCH), and must keep the finalised runs of the project it
// replaces as its first runs, in order, with their ids and fingerprints unchanged
// (ACCOUNT_HAS_FINALISED_EVIDENCE). Refused with the findings; the engagement is then unchanged.
// A `working_method` given is kept with the section in the same revision, unless the project is
// finalised (its run then carries the method, and the section keeps no working copy).
std::expected<void, std::vector<records::ValidationIssue>> set_engagement_account_project(
    records::Engagement& engagement, std::string_view account_id, records::AuditProject project,
    std::optional<records::WorkingMethod> working_method = std::nullopt);

}  // namespace quarrow::project
