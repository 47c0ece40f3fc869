#include "project/engagement_sections.h"

#include <array>
#include <string>
#include <utility>
#include <variant>

#include "platform/unicode.h"
#include "project/engagement.h"
#include "project/project_validation.h"
#include "selection/mus.h"

namespace quarrow::project {

using records::AuditProject;
using records::Engagement;
using records::EngagementAccount;
using records::ValidationIssue;
using records::WorkingMethod;

namespace {

std::string section_path(std::size_t position) { return "accounts[" + std::to_string(position) + "]"; }

void require_text(std::vector<ValidationIssue>& findings, std::string_view value, const std::string& path,
                  std::string_view key, std::string_view label) {
    if (!platform::is_blank(value)) return;
    findings.push_back(ValidationIssue::with_message("ACCOUNT_REQUIRED_VALUE_MISSING",
                                                     "A nonblank " + std::string(label) + " is required.",
                                                     path + "." + std::string(key)));
}

void check_override(std::vector<ValidationIssue>& findings, const EngagementAccount& account, const std::string& path) {
    const auto* own = std::get_if<records::SpecificMateriality::Override>(&account.specific_materiality);
    if (own == nullptr) return;
    if (!(own->amount > platform::Decimal{})) {
        findings.push_back(ValidationIssue::with_message(
            "ACCOUNT_MATERIALITY_NOT_POSITIVE", "An overriding specific materiality must be greater than zero.",
            path + ".specificMateriality.amount"));
    }
    if (platform::is_blank(own->reason)) {
        findings.push_back(
            ValidationIssue::with_message("ACCOUNT_MATERIALITY_OVERRIDE_UNEXPLAINED",
                                          "Record why this section's materiality differs from performance materiality.",
                                          path + ".specificMateriality.reason"));
    }
}

// One finding for every repeat, so three of one assertion give two.
void check_repeated_assertions(std::vector<ValidationIssue>& findings, const EngagementAccount& account,
                               const std::string& path) {
    std::array<bool, 4> seen{};
    for (const records::AssertionJudgement& judgement : account.judgements) {
        bool& earlier = seen.at(static_cast<std::size_t>(judgement.assertion));
        if (earlier) {
            findings.push_back(ValidationIssue::with_message(
                "ACCOUNT_ASSERTION_DUPLICATED",
                "Assertion " + std::string(selection::assertion_code(judgement.assertion)) +
                    " is listed more than once.",
                path + ".judgements"));
        }
        earlier = true;
    }
}

std::string comparable_name(std::string_view name) { return platform::to_lower_full(platform::trim_white_space(name)); }

void check_name_taken(std::vector<ValidationIssue>& findings, const Engagement& engagement,
                      const EngagementAccount& account, std::size_t position, const std::string& path) {
    const std::string sent = comparable_name(account.account_name);
    if (sent.empty()) return;
    for (std::size_t i = 0; i < engagement.accounts.size(); ++i) {
        if (i == position || comparable_name(engagement.accounts[i].account_name) != sent) continue;
        findings.push_back(
            ValidationIssue::with_message("ACCOUNT_NAME_DUPLICATED",
                                          "Another account in this engagement is already called '" +
                                              std::string(platform::trim_white_space(account.account_name)) + "'.",
                                          path + ".accountName"));
        return;
    }
}

const std::vector<records::FinalisedSelectionSnapshot>* stored_runs(const EngagementAccount& section) {
    return section.project ? &section.project->finalised_snapshots : nullptr;
}

// The new project keeps every stored run as its first runs, in their order and unchanged in id and
// fingerprint; anything else would lose evidence the section holds.
bool keeps_stored_runs(const EngagementAccount& section, const AuditProject& project) {
    const auto* stored = stored_runs(section);
    if (stored == nullptr) return true;
    if (stored->size() > project.finalised_snapshots.size()) return false;
    for (std::size_t i = 0; i < stored->size(); ++i) {
        const records::FinalisedSelectionSnapshot& kept = project.finalised_snapshots[i];
        if (kept.snapshot_id != (*stored)[i].snapshot_id ||
            kept.snapshot_fingerprint != (*stored)[i].snapshot_fingerprint) {
            return false;
        }
    }
    return true;
}

std::expected<void, std::vector<ValidationIssue>> one_finding(ValidationIssue issue) {
    return std::unexpected(std::vector<ValidationIssue>{std::move(issue)});
}

// The steps after the project's own check: the lookup, the two refusals, the revision.
std::expected<void, ValidationIssue> store_checked_account_project(Engagement& engagement, std::string_view account_id,
                                                                   AuditProject project,
                                                                   std::optional<WorkingMethod> working_method) {
    auto found = find_engagement_account(engagement.accounts, account_id);
    if (!found) return std::unexpected(std::move(found.error()));
    const EngagementAccount& section = found->get();
    if (project.engagement.account_id != account_id) {
        return std::unexpected(ValidationIssue::with_message("ACCOUNT_PROJECT_MISMATCH",
                                                             "This project belongs to section '" +
                                                                 project.engagement.account_id + "', not '" +
                                                                 std::string(account_id) + "'.",
                                                             "accountId"));
    }
    if (!keeps_stored_runs(section, project)) {
        return std::unexpected(ValidationIssue::with_message(
            "ACCOUNT_HAS_FINALISED_EVIDENCE",
            "'" + section.account_name +
                "' carries a finalised selection run that this project does not keep. Replacing it would delete "
                "immutable audit evidence.",
            "project"));
    }
    if (auto can_rise = engagement_revision_can_rise(engagement); !can_rise) return can_rise;
    EngagementAccount& kept = engagement.accounts[static_cast<std::size_t>(&section - engagement.accounts.data())];
    // A finalised run now carries the section's method: a working copy kept beside it would outlive its use.
    if (project.status == records::ProjectStatus::finalised) {
        kept.working_method.reset();
    } else if (working_method) {
        kept.working_method = std::move(working_method);
    }
    kept.project = std::move(project);
    return raise_engagement_revision(engagement);
}

}  // namespace

std::size_t section_position(const Engagement& engagement, std::string_view account_id) {
    for (std::size_t i = 0; i < engagement.accounts.size(); ++i) {
        if (engagement.accounts[i].account_id == account_id) return i;
    }
    return engagement.accounts.size();
}

std::vector<ValidationIssue> validate_engagement_account(const Engagement& engagement, const EngagementAccount& account,
                                                         std::size_t position) {
    std::vector<ValidationIssue> findings;
    const std::string path = section_path(position);
    require_text(findings, account.account_id, path, "accountId", "account id");
    require_text(findings, account.account_name, path, "accountName", "account name");
    require_text(findings, account.audit_objective, path, "auditObjective", "audit objective");
    require_text(findings, account.sampling_unit_description, path, "samplingUnitDescription",
                 "sampling unit description");
    check_override(findings, account, path);
    check_repeated_assertions(findings, account, path);
    check_name_taken(findings, engagement, account, position, path);
    return findings;
}

std::expected<void, std::vector<ValidationIssue>> upsert_engagement_account(Engagement& engagement,
                                                                            EngagementAccount account) {
    const std::size_t position = section_position(engagement, account.account_id);
    const bool replacing = position < engagement.accounts.size();
    // Only storing a project changes one; the section form never does.
    account.project.reset();
    std::vector<ValidationIssue> findings = validate_engagement_account(engagement, account, position);
    if (!findings.empty()) return std::unexpected(std::move(findings));
    if (auto can_rise = engagement_revision_can_rise(engagement); !can_rise) {
        return one_finding(std::move(can_rise.error()));
    }
    if (replacing) {
        EngagementAccount& section = engagement.accounts[position];
        account.project = std::move(section.project);
        section = std::move(account);
    } else {
        engagement.accounts.push_back(std::move(account));
    }
    if (auto raised = raise_engagement_revision(engagement); !raised) return one_finding(std::move(raised.error()));
    return {};
}

std::expected<void, ValidationIssue> remove_engagement_account(Engagement& engagement, std::string_view account_id) {
    auto found = find_engagement_account(engagement.accounts, account_id);
    if (!found) return std::unexpected(std::move(found.error()));
    const EngagementAccount& section = found->get();
    if (const auto* runs = stored_runs(section); runs != nullptr && !runs->empty()) {
        return std::unexpected(ValidationIssue::with_message(
            "ACCOUNT_HAS_FINALISED_EVIDENCE",
            "'" + section.account_name +
                "' carries a finalised selection run. Removing it would delete immutable audit evidence, which "
                "stays even after a reopen, so the section stays in the engagement.",
            "accountId"));
    }
    if (auto can_rise = engagement_revision_can_rise(engagement); !can_rise) return can_rise;
    engagement.accounts.erase(engagement.accounts.begin() + (&section - engagement.accounts.data()));
    return raise_engagement_revision(engagement);
}

std::expected<void, std::vector<ValidationIssue>> set_engagement_account_project(
    Engagement& engagement, std::string_view account_id, AuditProject project,
    std::optional<WorkingMethod> working_method) {
    std::vector<ValidationIssue> findings = validate_audit_project(project);
    if (!findings.empty()) return std::unexpected(std::move(findings));
    auto stored = store_checked_account_project(engagement, account_id, std::move(project), std::move(working_method));
    if (!stored) return one_finding(std::move(stored.error()));
    return {};
}

}  // namespace quarrow::project
