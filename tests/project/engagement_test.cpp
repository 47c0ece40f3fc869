/*
 * Follows an engagement from the validation of its details through creation, sealing, revision,
 * checking and writing, then looks up the facts and judgements of single accounts. The seal ties
 * these together: engagement_fingerprint digests the compact JSON with the fingerprint blanked,
 * refresh_engagement_fingerprint and raise_engagement_revision store the result, and
 * check_engagement and write_engagement_pretty refuse an engagement whose content has moved on
 * since. A test that edits a sealed engagement must therefore seal it again before it expects the
 * check to pass, or leave the seal stale to provoke the refusal. The tests share no mutable state.
 */
#include "project/engagement.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "platform/hashing.h"
#include "project/lifecycle_inputs.h"
#include "project/project_validation.h"
#include "support/decimals.h"
#include "support/issue_codes.h"
#include "support/project_samples.h"

namespace quarrow::project {
namespace {

using records::Engagement;
using records::EngagementAccount;
using records::EngagementDetails;
using records::ValidationIssue;
using testing::dec;

using testing::Finding;
using testing::findings_of;

// Unwraps create_engagement for tests that need a sound engagement and are not about creation. The
// ASSERT macros work only in functions returning void, so a refusal is thrown here instead, and
// GoogleTest reports it against the calling test.
Engagement new_engagement(std::string_view id = "eng-1") {
    auto made = create_engagement(id, records::test::sample_details());
    if (!made) throw std::runtime_error(made.error().front().message);
    return std::move(*made);
}

// An engagement whose sections sit at every stage of the lifecycle, sealed as an operation would
// seal it.
Engagement engagement_of_stages() {
    Engagement e = new_engagement();
    // The order is part of the fixture: later tests break accounts[1], which is Payroll, and
    // accounts[4], which is Inventory, so a new stage belongs at the end. accepted_project can
    // also be given a ledger shape, so its bare name does not convert to a function without
    // arguments and needs the lambda.
    const std::vector<std::pair<std::string, std::function<records::AuditProject()>>> stages = {
        {"Revenue", test::created_project},     {"Payroll", [] { return test::accepted_project(); }},
        {"Purchases", test::built_project},     {"Cash", test::configured_project},
        {"Inventory", test::previewed_project}, {"Receivables", test::finalised_project},
        {"Payables", test::revised_project},
    };
    for (const auto& [name, make] : stages) {
        EngagementAccount account = records::test::plain_account();
        // The sections start as copies of one plain account, so they get their own ids and names
        // here. The engagement check quotes the account name when a section's project fails.
        account.account_id = "acc-" + name;
        account.account_name = name;
        account.project = make();
        e.accounts.push_back(std::move(account));
    }
    // This section keeps the id and name the helper gives it and has no project assigned here; the
    // engagement must pass its check with it in the list.
    EngagementAccount without_project = records::test::plain_account();
    e.accounts.push_back(without_project);
    e.ledger = records::test::sample_ledger_ref();
    // The fingerprint covers the revision, so the step from 1 to 2 has to come before the refresh.
    // Swapped, the two lines would leave a stale seal and the engagement would fail its own check.
    e.revision += 1;
    if (!refresh_engagement_fingerprint(e)) throw std::runtime_error("refresh failed");
    return e;
}

// ---------------------------------------------------------------------------------------------
// Details and creation

struct DetailsCase {
    // Becomes the last part of the GoogleTest name, so it must be unique within the suite and free
    // of spaces.
    std::string name;
    // Applied to details that are otherwise sound, so the findings come from this change alone.
    std::function<void(EngagementDetails&)> change;
    // Code and field of the findings in the order they are reported; empty where the details are
    // acceptable.
    std::vector<Finding> expected;
};

class DetailsFindings : public ::testing::TestWithParam<DetailsCase> {};

TEST_P(DetailsFindings, ReportsEveryFindingInOrder) {
    EngagementDetails details = records::test::sample_details();
    GetParam().change(details);
    // Comparing whole vectors makes order and number count: an extra, absent or swapped finding
    // fails the case, not just a wrong code.
    EXPECT_EQ(findings_of(validate_engagement_details(details)), GetParam().expected);
}

// One code serves several fields, so it takes the field path beside it to tell, say, a blank
// preparer from a blank entity name. The same code also reports a blank engagement id.
const std::string kMissing = "ENGAGEMENT_REQUIRED_VALUE_MISSING";
const std::string kNotPositive = "ENGAGEMENT_MATERIALITY_NOT_POSITIVE";
const std::string kAbove = "ENGAGEMENT_PERFORMANCE_ABOVE_OVERALL";

// The first three cases expect no findings: a reviewer who is absent and a year end left at its
// default are both accepted. A reviewer who is present but blank is not, and has a code of its
// own.
INSTANTIATE_TEST_SUITE_P(
    Engagement, DetailsFindings,
    ::testing::Values(DetailsCase{"sound", [](EngagementDetails&) {}, {}},
                      DetailsCase{"absent_reviewer", [](EngagementDetails& d) { d.reviewer.reset(); }, {}},
                      DetailsCase{"year_end_not_examined", [](EngagementDetails& d) { d.financial_year_end = {}; }, {}},
                      DetailsCase{"every_text_blank",
                                  [](EngagementDetails& d) {
                                      d.entity_name = " \t";
                                      d.engagement_reference = "";
                                      // U+3000 is the ideographic space, which lies outside ASCII.
                                      // The blank test therefore has to know Unicode white space;
                                      // one that looked for spaces and tabs alone would take this
                                      // preparer as filled in.
                                      d.preparer = "\u3000";
                                      d.reviewer = "  ";
                                  },
                                  {{kMissing, "details.entityName"},
                                   {kMissing, "details.engagementReference"},
                                   {kMissing, "details.preparer"},
                                   {"ENGAGEMENT_REVIEWER_BLANK", "details.reviewer"}}},
                      DetailsCase{"overall_zero_performance_above",
                                  [](EngagementDetails& d) {
                                      // Performance 5 is above overall 0, yet one finding is
                                      // expected: the two amounts are not compared when the
                                      // overall amount is itself not positive, so a single mistake
                                      // is not reported twice.
                                      d.overall_materiality = dec("0");
                                      d.performance_materiality = dec("5");
                                  },
                                  {{kNotPositive, "details.overallMateriality"}}},
                      DetailsCase{"both_negative",
                                  [](EngagementDetails& d) {
                                      // Both amounts are judged for sign independently, and 0.00
                                      // counts as zero whatever its scale. Although 0.00 is
                                      // greater than -1, no finding about performance exceeding
                                      // overall is added.
                                      d.overall_materiality = dec("-1");
                                      d.performance_materiality = dec("0.00");
                                  },
                                  {{kNotPositive, "details.overallMateriality"},
                                   {kNotPositive, "details.performanceMateriality"}}},
                      DetailsCase{"equal_by_value",
                                  [](EngagementDetails& d) {
                                      // 100 and 100.00 differ in scale but not in value. The
                                      // comparison is by value and the limit is inclusive, so
                                      // performance may equal overall.
                                      d.overall_materiality = dec("100");
                                      d.performance_materiality = dec("100.00");
                                  },
                                  {}},
                      DetailsCase{"performance_above_overall",
                                  [](EngagementDetails& d) {
                                      // The smallest excess at two decimals, 0.01, is enough to be
                                      // refused. The finding is placed on the performance amount,
                                      // not on the overall one.
                                      d.overall_materiality = dec("100");
                                      d.performance_materiality = dec("100.01");
                                  },
                                  {{kAbove, "details.performanceMateriality"}}}),
    [](const auto& info) { return info.param.name; });

TEST(EngagementDetailsFindings, CarryTheirTexts) {
    EngagementDetails details = records::test::sample_details();
    details.entity_name = "";
    details.reviewer = " ";
    details.overall_materiality = dec("10");
    details.performance_materiality = dec("11");
    const auto issues = validate_engagement_details(details);
    // Stops the test here if the count is off, because the lines below index the list. The order
    // is entity name, reviewer, then the materialities.
    ASSERT_EQ(issues.size(), 3u);
    EXPECT_EQ(issues[0].message, "A nonblank entity name is required.");
    EXPECT_EQ(issues[1].message, "Leave the reviewer unset rather than blank.");
    EXPECT_EQ(issues[2].message, "Performance materiality cannot exceed overall materiality.");
    // Starts again from sound details; otherwise the blank entity name would still come first and
    // at(0) would read the wrong message.
    details = records::test::sample_details();
    details.performance_materiality = dec("0");
    EXPECT_EQ(validate_engagement_details(details).at(0).message,
              "The performance materiality must be greater than zero.");
}

TEST(CreateEngagement, PutsTheIdFindingFirstAndMakesNothing) {
    EngagementDetails details = records::test::sample_details();
    details.reviewer = "   ";
    // Both the id and the details are at fault, to show that a bad id does not cut the validation
    // short: its finding comes first and the findings of the details follow in the same list.
    auto made = create_engagement("   ", details);
    ASSERT_FALSE(made);
    EXPECT_EQ(findings_of(made.error()),
              (std::vector<Finding>{{kMissing, "engagementId"}, {"ENGAGEMENT_REVIEWER_BLANK", "details.reviewer"}}));
    EXPECT_EQ(made.error().front().message, "A nonblank engagement id is required.");
}

TEST(CreateEngagement, TrimsTheIdKeepsTheDetailsAndSealsIt) {
    EngagementDetails details = records::test::sample_details();
    // The surrounding blanks are deliberate. The id is trimmed on creation, but the details are
    // kept character for character, which the comparison with details further down proves.
    details.entity_name = "  Northwind Ltd ";
    auto made = create_engagement(" \teng-7\n", details);
    ASSERT_TRUE(made) << made.error().front().message;
    EXPECT_EQ(made->schema_version, 4u);
    EXPECT_EQ(made->engagement_id, "eng-7");
    EXPECT_EQ(made->revision, 1u);
    EXPECT_EQ(made->details, details);
    EXPECT_TRUE(made->accounts.empty());
    EXPECT_FALSE(made->ledger);
    EXPECT_EQ(made->fingerprint_version, "audit-engagement-fingerprint-v1");
    // The stored value can be compared with a fresh computation because engagement_fingerprint
    // disregards the fingerprint already held in the record.
    EXPECT_EQ(made->fingerprint, engagement_fingerprint(*made).value());
    EXPECT_TRUE(check_engagement(*made));
}

// ---------------------------------------------------------------------------------------------
// Fingerprint

TEST(FingerprintThreeParts, FramesEachPartByItsBigEndianLength) {
    // Builds the expected bytes by hand: each part is preceded by its length in eight bytes,
    // highest byte first. For "ab" that is seven zero bytes, a 2 and the two letters; the empty
    // part still adds eight zero bytes, so the three parts give 10 + 8 + 9 = 27 bytes.
    std::string bytes;
    for (std::string_view part : {std::string_view("ab"), std::string_view(""), std::string_view("c")}) {
        // i has to be signed: it passes below zero to end the loop, which an unsigned counter
        // could not do.
        for (int i = 7; i >= 0; --i) bytes.push_back(static_cast<char>((part.size() >> (8 * i)) & 0xff));
        bytes += part;
    }
    EXPECT_EQ(fingerprint_three_parts("ab", "", "c"), platform::sha256_hex(bytes));
    // Both triples join to "abc", so without the length prefixes they would hash alike and text
    // could move from one part to the next unnoticed.
    EXPECT_NE(fingerprint_three_parts("ab", "", "c"), fingerprint_three_parts("a", "b", "c"));
}

TEST(EngagementFingerprint, IsTheVersionTheIdAndTheCompactDocumentWithItsFingerprintBlank) {
    const Engagement e = records::test::sample_engagement();
    Engagement blank = e;
    // The member is emptied, not left out: the document that is hashed still ends with an empty
    // fingerprint, as the assertion below requires. Dropping the member from the JSON would change
    // the seal of every engagement.
    blank.fingerprint.clear();
    std::string compact;
    blank.write_json_compact(compact);
    ASSERT_TRUE(compact.ends_with(R"("fingerprintVersion":"audit-engagement-fingerprint-v1","fingerprint":""})"));
    // The version and the id enter the digest twice, once as framed parts of their own and once
    // inside the compact document.
    EXPECT_EQ(engagement_fingerprint(e).value(),
              fingerprint_three_parts("audit-engagement-fingerprint-v1", "eng-1", compact));
}

TEST(EngagementFingerprint, CoversEveryMemberButItself) {
    const Engagement e = records::test::sample_engagement();
    const std::string original = engagement_fingerprint(e).value();

    Engagement only_fingerprint = e;
    // Were the stored fingerprint part of its own input, storing it would at once make it wrong.
    only_fingerprint.fingerprint = "anything";
    EXPECT_EQ(engagement_fingerprint(only_fingerprint).value(), original);

    // The entries rely on the sample having a ledger and a project in its first account. The scale
    // entry shows that an amount is sealed as it is written, unlike the details check, which
    // compares by value; the last entry shows that one character deep inside a project is enough.
    const std::vector<std::pair<std::string, std::function<void(Engagement&)>>> changes = {
        {"id", [](Engagement& x) { x.engagement_id = "eng-2"; }},
        {"revision", [](Engagement& x) { x.revision += 1; }},
        {"fingerprint version", [](Engagement& x) { x.fingerprint_version += "x"; }},
        {"ledger", [](Engagement& x) { x.ledger.reset(); }},
        {"materiality scale", [](Engagement& x) { x.details.overall_materiality = dec("100000.000"); }},
        {"project character", [](Engagement& x) { x.accounts[0].project->details.audit_objective += "."; }},
    };
    for (const auto& [name, change] : changes) {
        // A fresh copy for each change keeps the effects apart; on a shared copy, a member left
        // out of the digest would be hidden by the changes made before it.
        Engagement changed = e;
        change(changed);
        EXPECT_NE(engagement_fingerprint(changed).value(), original) << name;
    }
}

TEST(RefreshEngagementFingerprint, StoresTheFingerprintAndNothingElse) {
    Engagement e = records::test::sample_engagement();
    Engagement expected = e;
    // Taken before the refresh, so that comparing the whole record afterwards shows nothing but
    // the fingerprint was written. In particular the revision stays at 3.
    expected.fingerprint = engagement_fingerprint(e).value();
    ASSERT_TRUE(refresh_engagement_fingerprint(e));
    EXPECT_EQ(e, expected);
    EXPECT_EQ(e.revision, 3u);
}

TEST(RaiseEngagementRevision, RaisesByOneAndSealsTheChange) {
    Engagement e = records::test::sample_engagement();
    e.details.entity_name = "Changed Ltd";
    // The edited name has not been sealed yet. Raising the revision from 3 to 4 seals both
    // changes, so callers edit first and raise once at the end.
    ASSERT_TRUE(raise_engagement_revision(e));
    EXPECT_EQ(e.revision, 4u);
    EXPECT_EQ(e.fingerprint, engagement_fingerprint(e).value());
}

TEST(RaiseEngagementRevision, RefusesAtTheLargestRevisionAndChangesNothing) {
    Engagement e = records::test::sample_engagement();
    // One more would wrap the unsigned 32-bit revision round to 0. The record is not sealed again
    // after this assignment, so the comparison with before also shows that a refusal leaves even a
    // stale fingerprint as it was.
    e.revision = std::numeric_limits<std::uint32_t>::max();
    const Engagement before = e;
    auto raised = raise_engagement_revision(e);
    ASSERT_FALSE(raised);
    EXPECT_EQ(raised.error().code, "ENGAGEMENT_REVISION_OVERFLOW");
    EXPECT_EQ(raised.error().message, "Engagement revision cannot be incremented.");
    EXPECT_EQ(e, before);
}

// ---------------------------------------------------------------------------------------------
// The engagement check

TEST(CheckEngagement, StopsAtTheFirstFailureInItsOrder) {
    Engagement sealed = engagement_of_stages();
    ASSERT_TRUE(check_engagement(sealed));

    // Every later fault present too: a broken project and a stale fingerprint.
    Engagement broken = sealed;
    // This one edit gives two faults: the project no longer validates, and the engagement's
    // content no longer agrees with its seal.
    broken.accounts[1].project->project_fingerprint = records::test::hex64('0');

    // Carries all four faults, and the schema is reported. The copies that follow have one fault
    // fewer each time, which brings out the order: schema, fingerprint version, fingerprint, and
    // then the projects of the sections.
    Engagement old_schema = broken;
    old_schema.schema_version = 3;
    old_schema.fingerprint_version = "v0";
    auto issue = check_engagement(old_schema);
    ASSERT_FALSE(issue);
    EXPECT_EQ(issue.error(),
              ValidationIssue::make("ENGAGEMENT_SCHEMA_UNSUPPORTED",
                                    "Engagement schema version 3 is unsupported; expected 4.", "schemaVersion"));

    Engagement old_version = broken;
    old_version.fingerprint_version = "v0";
    issue = check_engagement(old_version);
    ASSERT_FALSE(issue);
    EXPECT_EQ(issue.error(), ValidationIssue::make("ENGAGEMENT_FINGERPRINT_VERSION_UNSUPPORTED",
                                                   "Engagement fingerprint version 'v0' is unsupported; expected "
                                                   "'audit-engagement-fingerprint-v1'.",
                                                   "fingerprintVersion"));

    // Schema and version are now right, so the stale seal is reported ahead of the broken project
    // in Payroll.
    issue = check_engagement(broken);
    ASSERT_FALSE(issue);
    EXPECT_EQ(
        issue.error(),
        ValidationIssue::make("ENGAGEMENT_FINGERPRINT_MISMATCH",
                              "This engagement no longer matches its fingerprint; it has been changed outside Zelvik.",
                              "fingerprint"));
}

TEST(CheckEngagement, NamesTheFirstSectionWhoseProjectFails) {
    Engagement e = engagement_of_stages();
    e.accounts[1].project->project_fingerprint = records::test::hex64('0');
    e.accounts[4].project->history_fingerprint = records::test::hex64('0');
    // Without sealing again, the check would stop at the fingerprint mismatch and not reach the
    // projects at all.
    ASSERT_TRUE(refresh_engagement_fingerprint(e));
    const std::vector<ValidationIssue> findings = validate_audit_project(*e.accounts[1].project);
    ASSERT_FALSE(findings.empty());

    auto issue = check_engagement(e);
    ASSERT_FALSE(issue);
    // The code of the project's first finding is passed on unchanged, while the message gains the
    // account name. The field is the same for whichever section fails, so the message is what
    // tells Payroll, at index 1, from Inventory, at index 4, which is broken too.
    EXPECT_EQ(issue.error().code, findings.front().code);
    EXPECT_EQ(issue.error().message, "The sampling project for 'Payroll' is not valid: " + findings.front().message);
    EXPECT_EQ(issue.error().field, "accounts.project");
}

TEST(WriteEngagementPretty, WritesOnlyAnEngagementThatPassesItsCheck) {
    Engagement e = engagement_of_stages();
    auto text = write_engagement_pretty(e);
    ASSERT_TRUE(text) << text.error().front().message;
    std::string plain;
    e.write_json_pretty(plain);
    // The writer adds a check in front of write_json_pretty and leaves the text itself alone.
    EXPECT_EQ(*text, plain);
    EXPECT_TRUE(text->starts_with("{\n  \"schemaVersion\": 4,"));

    // Read back, the compact bytes are those sealed, so the copy passes its check too.
    auto read = Engagement::read_json(*text);
    ASSERT_TRUE(read) << read.error().message();
    EXPECT_EQ(records::to_json_compact(*read), records::to_json_compact(e));
    EXPECT_TRUE(check_engagement(*read));

    // Changed without a new seal, so the writer has to refuse. Its error is a list, holding here
    // the single issue that check_engagement stops at.
    e.accounts[0].account_name = "Changed after sealing";
    auto refused = write_engagement_pretty(e);
    ASSERT_FALSE(refused);
    ASSERT_EQ(refused.error().size(), 1u);
    EXPECT_EQ(refused.error().front().code, "ENGAGEMENT_FINGERPRINT_MISMATCH");
}

// ---------------------------------------------------------------------------------------------
// Sections

TEST(FindEngagementAccount, MatchesTheFirstIdByteForByte) {
    std::vector<EngagementAccount> accounts(3, records::test::plain_account());
    accounts[0].account_id = "4000";
    // Two accounts share this id on purpose: the lookup does not reject duplicates but returns the
    // earlier one.
    accounts[1].account_id = "acc";
    accounts[1].account_name = "first";
    accounts[2].account_id = "acc";
    accounts[2].account_name = "second";
    auto found = find_engagement_account(accounts, "acc");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->get().account_name, "first");
    // Other case, a leading blank, a trailing blank and the empty id all miss. Unlike
    // create_engagement, the lookup does not trim, so callers must pass the id as it is stored.
    for (std::string_view id : {"ACC", " acc", "acc ", ""}) {
        auto missing = find_engagement_account(accounts, id);
        ASSERT_FALSE(missing) << id;
        EXPECT_EQ(missing.error(),
                  ValidationIssue::make("ACCOUNT_NOT_FOUND", "No account '" + std::string(id) + "' in this engagement.",
                                        "accountId"));
    }
}

TEST(ResolveEngagementFacts, CopiesTheSectionAndResolvesItsMateriality) {
    Engagement e = records::test::sample_engagement();  // acc-rev overrides 1500.00, acc-exp inherits
    auto revenue = resolve_engagement_facts(e, "acc-rev");
    ASSERT_TRUE(revenue);
    EXPECT_EQ(revenue->engagement_id, "eng-1");
    EXPECT_EQ(revenue->engagement_revision, 3u);
    EXPECT_EQ(revenue->details, e.details);
    EXPECT_EQ(revenue->account_name, "Revenue");
    EXPECT_EQ(revenue->sampling_unit_description, "Invoices");
    EXPECT_EQ(revenue->misstatement_definition, "Any misstatement");
    EXPECT_EQ(revenue->specific_materiality.to_string(), "1500.00");
    // The source is kept beside the resolved amount, so that an amount set for the account can
    // still be told from an inherited one.
    EXPECT_EQ(revenue->specific_materiality_source, e.accounts[0].specific_materiality);
    EXPECT_EQ(revenue->judgements, e.accounts[0].judgements);

    auto expenses = resolve_engagement_facts(e, "acc-exp");
    ASSERT_TRUE(expenses);
    EXPECT_EQ(expenses->specific_materiality.to_string(), "75000");  // performance, not overall
    EXPECT_EQ(expenses->specific_materiality_source, records::SpecificMateriality{records::materiality::Inherited{}});

    EXPECT_EQ(resolve_engagement_facts(e, "acc-none").error().code, "ACCOUNT_NOT_FOUND");
}

TEST(AccountMusJudgement, TakesTheCallersJudgementsWheneverGiven) {
    Engagement e = records::test::sample_engagement();
    const records::RiskFactorPolicy policy = selection::default_risk_factor_policy();

    // nullopt means that the caller has no judgements to offer, and the account's own are used.
    auto own = account_mus_judgement(e, "acc-rev", std::nullopt, policy);
    ASSERT_TRUE(own);
    EXPECT_EQ(own->specific_materiality.to_string(), "1500.00");
    EXPECT_EQ(own->judgements, e.accounts[0].judgements);
    EXPECT_EQ(own->policy, policy);

    const std::vector<records::AssertionJudgement> edited = {
        {records::Assertion::completeness, records::RiskGrade::low, records::AssuranceLevel::high}};
    EXPECT_EQ(account_mus_judgement(e, "acc-rev", edited, policy)->judgements, edited);
    // The vector type has to be spelled out: a bare {} would make an empty optional, which means
    // "use the account's own", whereas an empty list means that no judgements are selected and
    // must be passed through as such.
    auto emptied = account_mus_judgement(e, "acc-rev", std::vector<records::AssertionJudgement>{}, policy);
    ASSERT_TRUE(emptied);
    EXPECT_TRUE(emptied->judgements.empty());

    EXPECT_EQ(account_mus_judgement(e, "acc-exp", std::nullopt, policy)->specific_materiality.to_string(), "75000");
    EXPECT_EQ(account_mus_judgement(e, "nope", std::nullopt, policy).error().code, "ACCOUNT_NOT_FOUND");
}

struct PlanIssueCase {
    std::string name;
    selection::MusError::Kind kind;
    // Not unique to a kind: duplicate_assertion, invalid_policy and seed all map to
    // ACCOUNT_SAMPLE_PLAN_INVALID, while the other four kinds have codes of their own.
    std::string code;
};

class AccountPlanIssue : public ::testing::TestWithParam<PlanIssueCase> {};

TEST_P(AccountPlanIssue, CodesByKindAndPrefixesTheAccount) {
    const selection::MusError error{GetParam().kind, "C", ""};
    const ValidationIssue issue = account_plan_issue(error, "4000");
    EXPECT_EQ(issue.code, GetParam().code);
    // The expected text is built from error.message(), so this test fixes the account prefix and
    // leaves the wording of the error to its own type.
    EXPECT_EQ(issue.message, "4000: " + error.message());
    EXPECT_EQ(issue.field, "accounts.judgements");
}

using Kind = selection::MusError::Kind;
// The rows are written out by hand, so a kind added to MusError is not tested here until it is
// given a row.
INSTANTIATE_TEST_SUITE_P(
    Engagement, AccountPlanIssue,
    ::testing::Values(PlanIssueCase{"no_assertions", Kind::no_assertions_selected, "ACCOUNT_ASSERTIONS_REQUIRED"},
                      PlanIssueCase{"materiality", Kind::non_positive_materiality, "ACCOUNT_MATERIALITY_NOT_POSITIVE"},
                      PlanIssueCase{"population", Kind::non_positive_population, "ACCOUNT_POPULATION_NOT_POSITIVE"},
                      PlanIssueCase{"no_residual_risk", Kind::no_residual_risk, "ACCOUNT_NO_RESIDUAL_RISK"},
                      PlanIssueCase{"duplicate_assertion", Kind::duplicate_assertion, "ACCOUNT_SAMPLE_PLAN_INVALID"},
                      PlanIssueCase{"invalid_policy", Kind::invalid_policy, "ACCOUNT_SAMPLE_PLAN_INVALID"},
                      PlanIssueCase{"seed", Kind::seed, "ACCOUNT_SAMPLE_PLAN_INVALID"}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace quarrow::project
