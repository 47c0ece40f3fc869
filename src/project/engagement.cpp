/*
 * Builds, checks, seals and writes engagements, and draws from them what one account's sampling
 * needs. Creation gathers every finding about the input, whereas the check of a finished
 * engagement stops at its first failure. The fingerprint ties the rest together: creating or
 * raising a revision ends by storing a new one, and the check that precedes writing works it out
 * again and compares. A change to an engagement must therefore be followed by a refresh before it
 * can be written. Account lookups by id feed the facts and the judgement, which share one rule for
 * materiality.
 */
#include "project/engagement.h"

#include <cstdint>
#include <limits>
#include <new>
#include <utility>
#include <variant>

#include "platform/hashing.h"
#include "platform/unicode.h"
#include "project/project_validation.h"
#include "records/fingerprint.h"

namespace quarrow::project {

using records::Engagement;
using records::EngagementAccount;
using records::ValidationIssue;

namespace {

// Appends to the caller's list instead of returning, so several checks can run in a row and their
// findings keep the order of the calls. The label completes the message and the field says where
// it belongs: "preparer" gives "A nonblank preparer is required." at "details.preparer".
void require_text(std::vector<ValidationIssue>& findings, std::string_view value, std::string_view field,
                  std::string_view label) {
    if (!platform::is_blank(value)) return;
    findings.push_back(ValidationIssue::with_message(
        "ENGAGEMENT_REQUIRED_VALUE_MISSING", "A nonblank " + std::string(label) + " is required.", std::string(field)));
}

void require_positive(std::vector<ValidationIssue>& findings, const platform::Decimal& amount, std::string_view field,
                      std::string_view label) {
    // A default Decimal is zero, so zero itself is refused along with negative amounts.
    if (amount > platform::Decimal{}) return;
    findings.push_back(ValidationIssue::with_message("ENGAGEMENT_MATERIALITY_NOT_POSITIVE",
                                                     "The " + std::string(label) + " must be greater than zero.",
                                                     std::string(field)));
}

// The amount a section samples against: its own figure, or the engagement's performance
// materiality when it inherits.
platform::Decimal resolved_materiality(const Engagement& engagement, const EngagementAccount& account) {
    // The pointer is null for any alternative other than an override, so all of those fall through
    // to the engagement's figure. With performance materiality 50,000, an override of 20,000 gives
    // 20,000 and an inheriting account gives 50,000.
    if (const auto* own = std::get_if<records::SpecificMateriality::Override>(&account.specific_materiality)) {
        return own->amount;
    }
    return engagement.details.performance_materiality;
}

}  // namespace

std::vector<ValidationIssue> validate_engagement_details(const records::EngagementDetails& details) {
    std::vector<ValidationIssue> findings;
    require_text(findings, details.entity_name, "details.entityName", "entity name");
    require_text(findings, details.engagement_reference, "details.engagementReference", "engagement reference");
    require_text(findings, details.preparer, "details.preparer", "preparer");
    // An absent reviewer is allowed; one that is present but blank is a finding, so the two states
    // are not confused.
    if (details.reviewer && platform::is_blank(*details.reviewer)) {
        findings.push_back(ValidationIssue::make("ENGAGEMENT_REVIEWER_BLANK",
                                                 "Leave the reviewer unset rather than blank.", "details.reviewer"));
    }
    require_positive(findings, details.overall_materiality, "details.overallMateriality", "overall materiality");
    require_positive(findings, details.performance_materiality, "details.performanceMateriality",
                     "performance materiality");
    const platform::Decimal zero{};
    // Equal amounts pass: 100 against 100 is fine, 120 against 100 is not. The first test keeps an
    // overall amount of zero, already reported above, from causing a second finding here.
    // Performance materiality cannot collect both of its findings, since an amount not above zero
    // never exceeds a positive overall.
    if (details.overall_materiality > zero && details.performance_materiality > details.overall_materiality) {
        findings.push_back(ValidationIssue::make("ENGAGEMENT_PERFORMANCE_ABOVE_OVERALL",
                                                 "Performance materiality cannot exceed overall materiality.",
                                                 "details.performanceMateriality"));
    }
    return findings;
}

std::expected<Engagement, std::vector<ValidationIssue>> create_engagement(std::string_view engagement_id,
                                                                          records::EngagementDetails details) {
    std::vector<ValidationIssue> findings;
    require_text(findings, engagement_id, "engagementId", "engagement id");
    // The returned list lives until the loop ends, so its findings can be moved out of it.
    for (ValidationIssue& finding : validate_engagement_details(details)) findings.push_back(std::move(finding));
    if (!findings.empty()) return std::unexpected(std::move(findings));

    Engagement engagement;
    engagement.schema_version = ENGAGEMENT_SCHEMA_VERSION;
    // The id is trimmed before the fingerprint is taken, so the seal covers the stored form: " E-1
    // " is kept and sealed as "E-1".
    engagement.engagement_id = std::string(platform::trim_white_space(engagement_id));
    engagement.revision = 1;
    engagement.details = std::move(details);
    engagement.fingerprint_version = std::string(ENGAGEMENT_FINGERPRINT_VERSION);
    // This has to come last, because the fingerprint covers the fields set above; one assigned
    // after it would make the check report a mismatch.
    if (auto refreshed = refresh_engagement_fingerprint(engagement); !refreshed) {
        return std::unexpected(std::vector<ValidationIssue>{std::move(refreshed.error())});
    }
    return engagement;
}

// Framing each text by its length keeps different splits apart: "ab", "c", "" and "a", "bc", ""
// would both join to "abc" without it.
std::string fingerprint_three_parts(std::string_view first, std::string_view second, std::string_view third) {
    return platform::sha256_hex_of_parts({first, second, third});
}

std::expected<std::string, ValidationIssue> engagement_fingerprint(const Engagement& engagement) {
    // Writing into memory fails only when memory runs out; the whole document is held as one text.
    try {
        // Since the stored fingerprint is blanked in the input, the result is the same before and
        // after it is stored, which is what lets the check recompute and compare.
        return records::framed_fingerprint_of(ENGAGEMENT_FINGERPRINT_VERSION, engagement.engagement_id,
                                              records::EngagementFingerprintInput::of(engagement));
    } catch (const std::bad_alloc&) {
        return std::unexpected(ValidationIssue::make(
            "ENGAGEMENT_FINGERPRINT_FAILED", "The engagement needs more memory than is available.", "fingerprint"));
    }
}

std::expected<void, ValidationIssue> refresh_engagement_fingerprint(Engagement& engagement) {
    // The result is held apart until it is known to be good, so a failure leaves the old
    // fingerprint in place.
    auto fingerprint = engagement_fingerprint(engagement);
    if (!fingerprint) return std::unexpected(std::move(fingerprint.error()));
    engagement.fingerprint = std::move(*fingerprint);
    return {};
}

std::expected<void, ValidationIssue> engagement_revision_can_rise(const Engagement& engagement) {
    // Revision 4294967294 still passes and rises to 4294967295; from there the next raise is
    // refused.
    if (engagement.revision == std::numeric_limits<std::uint32_t>::max()) {
        return std::unexpected(ValidationIssue::make("ENGAGEMENT_REVISION_OVERFLOW",
                                                     "Engagement revision cannot be incremented.", "revision"));
    }
    return {};
}

std::expected<void, ValidationIssue> raise_engagement_revision(Engagement& engagement) {
    if (auto can_rise = engagement_revision_can_rise(engagement); !can_rise) return can_rise;
    // The number rises before the fingerprint is taken, so the new seal covers it. In the other
    // order the engagement would fail its own check.
    engagement.revision += 1;
    return refresh_engagement_fingerprint(engagement);
}

std::expected<void, ValidationIssue> check_engagement(const Engagement& engagement) {
    if (engagement.schema_version != ENGAGEMENT_SCHEMA_VERSION) {
        return std::unexpected(ValidationIssue::with_message(
            "ENGAGEMENT_SCHEMA_UNSUPPORTED",
            "Engagement schema version " + std::to_string(engagement.schema_version) + " is unsupported; expected " +
                std::to_string(ENGAGEMENT_SCHEMA_VERSION) + ".",
            "schemaVersion"));
    }
    // The fingerprint below is worked out with this program's version, not the stored one. Without
    // this test, a document sealed under another version would be reported as changed outside the
    // program.
    if (engagement.fingerprint_version != ENGAGEMENT_FINGERPRINT_VERSION) {
        return std::unexpected(ValidationIssue::with_message(
            "ENGAGEMENT_FINGERPRINT_VERSION_UNSUPPORTED",
            "Engagement fingerprint version '" + engagement.fingerprint_version + "' is unsupported; expected '" +
                std::string(ENGAGEMENT_FINGERPRINT_VERSION) + "'.",
            "fingerprintVersion"));
    }
    // The seal before the projects: an engagement edited outside the program is reported as such,
    // whatever its projects' own faults.
    auto fingerprint = engagement_fingerprint(engagement);
    // A fingerprint that could not be worked out is passed on as its own finding, not reported as
    // a mismatch.
    if (!fingerprint) return std::unexpected(std::move(fingerprint.error()));
    if (*fingerprint != engagement.fingerprint) {
        return std::unexpected(ValidationIssue::make(
            "ENGAGEMENT_FINGERPRINT_MISMATCH",
            "This engagement no longer matches its fingerprint; it has been changed outside Zelvik.", "fingerprint"));
    }
    for (const EngagementAccount& account : engagement.accounts) {
        // An account without a project has nothing to validate and does not fail the check.
        if (!account.project) continue;
        std::vector<ValidationIssue> findings = validate_audit_project(*account.project);
        if (findings.empty()) continue;
        ValidationIssue& first = findings.front();
        // The project's own code is kept, while the message gains the account name and the field
        // becomes the general one. Moving the code while reading the message is sound in either
        // order of evaluation, as they are separate members.
        return std::unexpected(ValidationIssue::with_message(
            std::move(first.code),
            "The sampling project for '" + account.account_name + "' is not valid: " + first.message,
            "accounts.project"));
    }
    return {};
}

std::expected<std::string, std::vector<ValidationIssue>> write_engagement_pretty(const Engagement& engagement) {
    // An engagement changed without a refreshed fingerprint is stopped here, so callers must
    // refresh or raise the revision before writing.
    if (auto checked = check_engagement(engagement); !checked) {
        return std::unexpected(std::vector<ValidationIssue>{std::move(checked.error())});
    }
    // The text is built in a local, so running out of memory part way discards it and the caller
    // never receives half a document.
    try {
        std::string out;
        engagement.write_json_pretty(out);
        return out;
    } catch (const std::bad_alloc&) {
        return std::unexpected(std::vector<ValidationIssue>{
            ValidationIssue::make("AUDIT_ENGAGEMENT_SERIALISATION_FAILED",
                                  "The engagement needs more memory than is available.", std::nullopt)});
    }
}

// The result refers into the caller's accounts and owns nothing: it must not outlive them, or be
// used after the list is resized.
std::expected<std::reference_wrapper<const EngagementAccount>, ValidationIssue> find_engagement_account(
    std::span<const EngagementAccount> accounts, std::string_view account_id) {
    for (const EngagementAccount& account : accounts) {
        if (account.account_id == account_id) return std::cref(account);
    }
    return std::unexpected(ValidationIssue::with_message(
        "ACCOUNT_NOT_FOUND", "No account '" + std::string(account_id) + "' in this engagement.", "accountId"));
}

std::expected<records::ResolvedEngagementFacts, ValidationIssue> resolve_engagement_facts(const Engagement& engagement,
                                                                                          std::string_view account_id) {
    auto found = find_engagement_account(engagement.accounts, account_id);
    if (!found) return std::unexpected(std::move(found.error()));
    const EngagementAccount& account = found->get();
    records::ResolvedEngagementFacts facts;
    facts.engagement_id = engagement.engagement_id;
    facts.engagement_revision = engagement.revision;
    facts.details = engagement.details;
    facts.account_id = account.account_id;
    facts.account_name = account.account_name;
    facts.sampling_unit_description = account.sampling_unit_description;
    facts.completeness_consideration = account.completeness_consideration;
    facts.misstatement_definition = account.misstatement_definition;
    // Both the amount and its source are kept, because the amount alone cannot tell an override
    // equal to the performance materiality from an inherited figure.
    facts.specific_materiality = resolved_materiality(engagement, account);
    facts.specific_materiality_source = account.specific_materiality;
    facts.judgements = account.judgements;
    return facts;
}

// Lets a plan be worked out from judgements that are not stored in the account, since the
// engagement is only read. The amount comes from the same rule as in the resolved facts, so the
// two agree for the same account.
std::expected<records::MusJudgement, ValidationIssue> account_mus_judgement(
    const Engagement& engagement, std::string_view account_id,
    const std::optional<std::vector<records::AssertionJudgement>>& judgements,
    const records::RiskFactorPolicy& policy) {
    auto found = find_engagement_account(engagement.accounts, account_id);
    if (!found) return std::unexpected(std::move(found.error()));
    const EngagementAccount& account = found->get();
    records::MusJudgement judgement;
    judgement.specific_materiality = resolved_materiality(engagement, account);
    // The test is whether a list was given, not whether it has entries.
    judgement.judgements = judgements ? *judgements : account.judgements;
    judgement.policy = policy;
    return judgement;
}

ValidationIssue account_plan_issue(const selection::MusError& error, std::string_view account_id) {
    using Kind = selection::MusError::Kind;
    // This general code stands for any kind not named below, so a kind added to the enumeration
    // later is still reported, with the error's own text carrying the detail.
    std::string_view code = "ACCOUNT_SAMPLE_PLAN_INVALID";
    switch (error.kind) {
        case Kind::no_assertions_selected:
            code = "ACCOUNT_ASSERTIONS_REQUIRED";
            break;
        case Kind::non_positive_materiality:
            code = "ACCOUNT_MATERIALITY_NOT_POSITIVE";
            break;
        case Kind::non_positive_population:
            code = "ACCOUNT_POPULATION_NOT_POSITIVE";
            break;
        case Kind::no_residual_risk:
            code = "ACCOUNT_NO_RESIDUAL_RISK";
            break;
        default:
            break;
    }
    return ValidationIssue::with_message(std::string(code), std::string(account_id) + ": " + error.message(),
                                         "accounts.judgements");
}

}  // namespace quarrow::project
