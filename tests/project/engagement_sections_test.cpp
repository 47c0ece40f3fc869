/*
 * Checks the calls that validate, add, replace and remove an engagement's sections and store a
 * section's project, along with the working method a section can hold. Tests start from an
 * engagement of three sections whose fingerprint is refreshed after its parts are set by hand,
 * then make one or more calls and look at the outcome. An accepted change must raise the revision
 * by one and leave a matching fingerprint, while a refused one must leave the whole engagement
 * equal to a copy taken before or built again. Findings are mostly compared as code and path in
 * order; the tests of texts and refusals compare messages or whole issues as well.
 */
#include "project/engagement_sections.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "project/engagement.h"
#include "project/lifecycle_inputs.h"
#include "project/project_validation.h"
#include "support/decimals.h"
#include "support/issue_codes.h"
#include "support/project_samples.h"

namespace quarrow::project {
namespace {

using records::AuditProject;
using records::Engagement;
using records::EngagementAccount;
using records::ValidationIssue;
using testing::dec;

using testing::Finding;
using testing::findings_of;

// The members other than id and name come from the shared plain sample, which passes the section
// check as it is (the "sound" case), so a finding in a test stems from what that test changed.
EngagementAccount section(std::string id, std::string name) {
    EngagementAccount a = records::test::plain_account();
    a.account_id = std::move(id);
    a.account_name = std::move(name);
    return a;
}

// Three sections; the first ("acc-rev", the section of the lifecycle's projects) without a project.
Engagement three_sections() {
    // A failure throws because gtest's ASSERT macros return void and cannot be used in a function
    // that returns a value; gtest reports the exception as a failure of the running test.
    auto made = create_engagement("eng-1", records::test::sample_details());
    if (!made) throw std::runtime_error(made.error().front().message);
    Engagement e = std::move(*made);
    // The order matters: tests address these sections by index, so "acc-rev" is 0, "acc-pay" is 1
    // and "acc-cash" is 2, and a section added to them lands at 3.
    e.accounts = {section("acc-rev", "Revenue"), section("acc-pay", "Payroll"), section("acc-cash", "Cash")};
    // The sections were assigned directly, not through a call that seals the engagement, so the
    // fingerprint has to be brought up to date here.
    if (!refresh_engagement_fingerprint(e)) throw std::runtime_error("refresh failed");
    return e;
}

// Puts the project into the first section directly, without set_engagement_account_project, so
// that the tests of that call and of removal can start from any stored state without depending on
// the call's own rules.
Engagement with_project(AuditProject project) {
    Engagement e = three_sections();
    e.accounts[0].project = std::move(project);
    if (!refresh_engagement_fingerprint(e)) throw std::runtime_error("refresh failed");
    return e;
}

// The change was made and sealed: one revision more and a fingerprint that matches.
void expect_sealed(const Engagement& e, std::uint32_t revision_before) {
    // The count must be exact: a call that saved in two steps would raise the revision by two and
    // fail here.
    EXPECT_EQ(e.revision, revision_before + 1);
    // The fingerprint is computed afresh from the engagement's present content, so a change made
    // after sealing shows up as a difference.
    EXPECT_EQ(e.fingerprint, engagement_fingerprint(e).value());
}

// The id, name, audit objective and sampling unit share this code, so in a finding it is the path
// that tells which text is blank.
const std::string kMissing = "ACCOUNT_REQUIRED_VALUE_MISSING";

// ---------------------------------------------------------------------------------------------
// The section check

struct SectionCase {
    // Also used as the gtest name of the case through the lambda at the end of the instantiation,
    // so it must be unique and hold just letters, digits and underscores.
    std::string name;
    std::function<void(EngagementAccount&)> change;
    // Compared as a whole vector, so order and repeats count; an empty list means the section is
    // accepted.
    std::vector<Finding> expected;
};

class SectionFindings : public ::testing::TestWithParam<SectionCase> {};

// A new section for an engagement of three: every finding names the fourth place.
TEST_P(SectionFindings, ReportsEveryFindingInOrder) {
    // "Inventory" matches none of the three stored names, so a name finding appears just in the
    // cases that set another name.
    EngagementAccount account = section("acc-new", "Inventory");
    GetParam().change(account);
    // The index 3 is one past the last stored section. No stored section is therefore skipped in
    // the name comparison, and the paths begin with accounts[3].
    EXPECT_EQ(findings_of(validate_engagement_account(three_sections(), account, 3)), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    EngagementSections, SectionFindings,
    ::testing::Values(
        SectionCase{"sound", [](EngagementAccount&) {}, {}},
        SectionCase{"unchecked_members_left_alone",
                    [](EngagementAccount& a) {
                        // Blank text in these two members and blank or repeated ledger codes give
                        // no finding, so the check must not be widened to them without changing
                        // this case.
                        a.completeness_consideration = "";
                        a.misstatement_definition = " ";
                        a.gl_account_codes = {"", "4000", "4000"};
                    },
                    {}},
        SectionCase{"every_required_text_blank",
                    [](EngagementAccount& a) {
                        a.account_id = "";
                        // U+3000 is the ideographic space: blank means Unicode white space too,
                        // not just the ASCII space, tab and newline used for the other texts.
                        a.account_name = "\u3000";
                        a.audit_objective = " \t";
                        a.sampling_unit_description = "\n";
                    },
                    {{kMissing, "accounts[3].accountId"},
                     {kMissing, "accounts[3].accountName"},
                     {kMissing, "accounts[3].auditObjective"},
                     {kMissing, "accounts[3].samplingUnitDescription"}}},
        SectionCase{"override_zero_and_unexplained",
                    [](EngagementAccount& a) {
                        // Zero is refused, not just negative amounts, and a reason of two spaces
                        // counts as none. The two rules are checked independently, so both
                        // findings appear, the amount first.
                        a.specific_materiality = records::SpecificMateriality::Override{dec("0.00"), "  "};
                    },
                    {{"ACCOUNT_MATERIALITY_NOT_POSITIVE", "accounts[3].specificMateriality.amount"},
                     {"ACCOUNT_MATERIALITY_OVERRIDE_UNEXPLAINED", "accounts[3].specificMateriality.reason"}}},
        SectionCase{"override_negative",
                    [](EngagementAccount& a) {
                        // With a reason given, the negative amount leaves a single finding.
                        a.specific_materiality = records::SpecificMateriality::Override{dec("-5"), "Covenant"};
                    },
                    {{"ACCOUNT_MATERIALITY_NOT_POSITIVE", "accounts[3].specificMateriality.amount"}}},
        SectionCase{"override_sound",
                    [](EngagementAccount& a) { a.specific_materiality = records::test::override_materiality(); },
                    {}},
        SectionCase{"completeness_three_times",
                    [](EngagementAccount& a) {
                        using records::Assertion;
                        using records::AssuranceLevel;
                        using records::RiskGrade;
                        // Each repeat after the first gives one finding: completeness stands three
                        // times, so two findings come out, and valuation stands once, so it gives
                        // none. The differing grades and levels do not make the entries distinct;
                        // the assertion alone decides.
                        a.judgements = {{Assertion::completeness, RiskGrade::high, AssuranceLevel::none},
                                        {Assertion::valuation_and_allocation, RiskGrade::low, AssuranceLevel::none},
                                        {Assertion::completeness, RiskGrade::low, AssuranceLevel::low},
                                        {Assertion::completeness, RiskGrade::medium, AssuranceLevel::high}};
                    },
                    {{"ACCOUNT_ASSERTION_DUPLICATED", "accounts[3].judgements"},
                     {"ACCOUNT_ASSERTION_DUPLICATED", "accounts[3].judgements"}}},
        SectionCase{"name_differs_in_case_and_spacing",
                    [](EngagementAccount& a) { a.account_name = " pAYROLL\u00a0"; },
                    {{"ACCOUNT_NAME_DUPLICATED", "accounts[3].accountName"}}},
        SectionCase{"blank_name_is_not_a_duplicate_of_anything",
                    [](EngagementAccount& a) { a.account_name = " "; },
                    {{kMissing, "accounts[3].accountName"}}},
        SectionCase{"every_finding_at_once",
                    [](EngagementAccount& a) {
                        // With one defect of each kind, this case fixes the order of the groups:
                        // required texts, materiality, judgements, and the name comparison last.
                        a.audit_objective = "";
                        a.specific_materiality = records::SpecificMateriality::Override{dec("-1"), ""};
                        // Two default entries carry the same assertion, so the second is a repeat
                        // of the first and yields one finding.
                        a.judgements = {{}, {}};
                        // The name is not blank, so it passes the required-text check and is then
                        // found equal to "Cash" once case is ignored.
                        a.account_name = "CASH";
                    },
                    {{kMissing, "accounts[3].auditObjective"},
                     {"ACCOUNT_MATERIALITY_NOT_POSITIVE", "accounts[3].specificMateriality.amount"},
                     {"ACCOUNT_MATERIALITY_OVERRIDE_UNEXPLAINED", "accounts[3].specificMateriality.reason"},
                     {"ACCOUNT_ASSERTION_DUPLICATED", "accounts[3].judgements"},
                     {"ACCOUNT_NAME_DUPLICATED", "accounts[3].accountName"}}}),
    [](const auto& info) { return info.param.name; });

TEST(SectionCheck, FindingsCarryTheirTexts) {
    // The spaces around the name are ignored in the comparison with the stored "Payroll" and do
    // not appear in the quoted name of the message.
    EngagementAccount account = section("acc-new", "  Payroll ");
    account.sampling_unit_description = "";
    account.specific_materiality = records::SpecificMateriality::Override{dec("0"), ""};
    account.judgements = {{records::Assertion::rights_and_obligations}, {records::Assertion::rights_and_obligations}};
    const auto issues = validate_engagement_account(three_sections(), account, 3);
    // ASSERT stops the test here when the count differs, since the lines below index up to
    // issues[4].
    ASSERT_EQ(issues.size(), 5u);
    EXPECT_EQ(issues[0].message, "A nonblank sampling unit description is required.");
    EXPECT_EQ(issues[1].message, "An overriding specific materiality must be greater than zero.");
    EXPECT_EQ(issues[2].message, "Record why this section's materiality differs from performance materiality.");
    // The message names the assertion by its short form, RO for rights_and_obligations.
    EXPECT_EQ(issues[3].message, "Assertion RO is listed more than once.");
    EXPECT_EQ(issues[4].message, "Another account in this engagement is already called 'Payroll'.");
}

TEST(SectionCheck, ComparesNamesByFullLowerCasing) {
    Engagement e = three_sections();
    e.accounts[1].account_name = "\u00d6LKONTO \u0391\u03a3";  // "ÖLKONTO ΑΣ": the Σ ends a word
    // Full lower-casing looks at the position in the word: the closing Σ (U+03A3) becomes the
    // final sigma ς (U+03C2), which equals this name. Mapping letter by letter would give σ
    // (U+03C3) and miss the duplicate.
    EngagementAccount account = section("acc-new", "\u00f6lkonto \u03b1\u03c2");
    EXPECT_EQ(findings_of(validate_engagement_account(e, account, 3)),
              (std::vector<Finding>{{"ACCOUNT_NAME_DUPLICATED", "accounts[3].accountName"}}));
    // This name is already in lower case, so its σ stays as it is and differs from the ς that the
    // stored name ends with.
    account.account_name = "\u00f6lkonto \u03b1\u03c3";  // a medial sigma is another letter
    EXPECT_TRUE(validate_engagement_account(e, account, 3).empty());
}

TEST(SectionCheck, SkipsTheReplacedSectionAndReportsOnlyTheFirstOtherOfTheName) {
    // The last argument of the check is the place the section will take. The stored section at
    // that index is left out of the name comparison, or a section could not be saved again under
    // its own name.
    Engagement e = three_sections();
    // Re-sent with its own name: no finding.
    EXPECT_TRUE(validate_engagement_account(e, e.accounts[1], 1).empty());
    // Two others share the name: one finding.
    e.accounts[2].account_name = "payroll";
    // Both accounts[1] "Payroll" and accounts[2] "payroll" match this name, yet the comparison
    // ends with one finding, not one for each match.
    EngagementAccount account = section("acc-new", "PAYROLL");
    EXPECT_EQ(validate_engagement_account(e, account, 3).size(), 1u);
    // The replaced section takes the name of another one.
    EngagementAccount renamed = e.accounts[0];
    // The skipped index is now 0, so the "Cash" at index 2 still counts, and the path names the
    // place of the section being checked, not of the one it collides with.
    renamed.account_name = "Cash";
    e.accounts[2].account_name = "Cash";
    EXPECT_EQ(findings_of(validate_engagement_account(e, renamed, 0)),
              (std::vector<Finding>{{"ACCOUNT_NAME_DUPLICATED", "accounts[0].accountName"}}));
}

// ---------------------------------------------------------------------------------------------
// Adding and replacing a section

TEST(UpsertSection, AppendsANewSectionWithoutTheProjectItCarries) {
    Engagement e = three_sections();
    // Read after the engagement is built, so that expect_sealed measures just the step made by the
    // call under test.
    const std::uint32_t before = e.revision;
    EngagementAccount account = section("acc-new", "Inventory");
    // A project sent along with a new section is dropped, not refused: the call succeeds and the
    // stored section has none.
    account.project = records::test::new_project();
    ASSERT_TRUE(upsert_engagement_account(e, account));
    ASSERT_EQ(e.accounts.size(), 4u);
    // Clearing the project in the sent copy allows one comparison of the whole section, which
    // shows that everything else was stored as sent.
    account.project.reset();
    EXPECT_EQ(e.accounts[3], account);
    EXPECT_EQ(e.accounts[0].account_id, "acc-rev");
    expect_sealed(e, before);
}

TEST(UpsertSection, ReplacesInPlaceAndKeepsTheStoredProject) {
    const AuditProject stored = test::finalised_project();
    // Neither leaving the project out nor sending a different one may touch the stored project;
    // otherwise editing a section's name could wipe a finalised run.
    for (const std::optional<AuditProject>& sent :
         {std::optional<AuditProject>(), std::optional(test::created_project())}) {
        Engagement e = with_project(stored);
        const std::uint32_t before = e.revision;
        // The id matches a stored section, so this is a replacement at index 0; a new name does
        // not make it a new section.
        EngagementAccount account = section("acc-rev", "Revenue (sales)");
        account.project = sent;
        ASSERT_TRUE(upsert_engagement_account(e, account));
        ASSERT_EQ(e.accounts.size(), 3u);
        EXPECT_EQ(e.accounts[0].account_name, "Revenue (sales)");
        EXPECT_EQ(e.accounts[0].project, stored);
        EXPECT_EQ(e.accounts[1].account_id, "acc-pay");
        expect_sealed(e, before);
    }
}

TEST(UpsertSection, ReplacingASectionWithoutAProjectGivesItNone) {
    Engagement e = three_sections();
    EngagementAccount account = e.accounts[2];
    // Together with the append test this shows that upsert does not bring in a project by either
    // path; set_engagement_account_project is the call that stores one.
    account.project = test::created_project();
    ASSERT_TRUE(upsert_engagement_account(e, account));
    EXPECT_FALSE(e.accounts[2].project);
}

TEST(UpsertSection, ARefusalChangesNothing) {
    Engagement e = three_sections();
    const Engagement before = e;
    // The name equals "Cash" once case and the trailing space are ignored. The path says
    // accounts[3] because the refused section would have been appended there.
    auto refused = upsert_engagement_account(e, section("acc-new", "cash "));
    ASSERT_FALSE(refused);
    EXPECT_EQ(findings_of(refused.error()),
              (std::vector<Finding>{{"ACCOUNT_NAME_DUPLICATED", "accounts[3].accountName"}}));
    EXPECT_EQ(e, before);

    // At the largest 32-bit value one more step would wrap to 0. The section sent next is sound,
    // so the revision is the sole reason left for the refusal.
    e.revision = std::numeric_limits<std::uint32_t>::max();
    const Engagement at_limit = e;
    refused = upsert_engagement_account(e, section("acc-new", "Inventory"));
    ASSERT_FALSE(refused);
    EXPECT_EQ(findings_of(refused.error()), (std::vector<Finding>{{"ENGAGEMENT_REVISION_OVERFLOW", "revision"}}));
    EXPECT_EQ(e, at_limit);
}

// ---------------------------------------------------------------------------------------------
// Removing a section

TEST(RemoveSection, RemovesTheSectionWithAProjectThatHoldsNoFinalisedRun) {
    // A previewed project has no finalised run, so the section may go, and its project goes with
    // it.
    Engagement e = with_project(test::previewed_project());
    const std::uint32_t before = e.revision;
    ASSERT_TRUE(remove_engagement_account(e, "acc-rev"));
    ASSERT_EQ(e.accounts.size(), 2u);
    // The remaining sections keep their order and move up by one, so indexes held from before a
    // removal no longer fit.
    EXPECT_EQ(e.accounts[0].account_id, "acc-pay");
    EXPECT_EQ(e.accounts[1].account_id, "acc-cash");
    expect_sealed(e, before);
}

TEST(RemoveSection, RefusesWithoutChangingAnything) {
    struct Case {
        std::string name;
        Engagement engagement;
        std::string account_id;
        // A refused removal reports a single issue, whereas upserting a section or storing a
        // project returns a list.
        ValidationIssue expected;
    };
    Engagement at_limit = three_sections();
    at_limit.revision = std::numeric_limits<std::uint32_t>::max();
    // Ids are compared exactly, unlike names: another case or a trailing space makes them unknown,
    // and the message quotes the id as sent. The reopened row shows that reopening does not lift
    // the protection, because the finalised run is still in the project.
    const std::vector<Case> cases = {
        {"unknown id", three_sections(), "ACC-REV",
         ValidationIssue::make("ACCOUNT_NOT_FOUND", "No account 'ACC-REV' in this engagement.", "accountId")},
        {"id with a space", three_sections(), "acc-rev ",
         ValidationIssue::make("ACCOUNT_NOT_FOUND", "No account 'acc-rev ' in this engagement.", "accountId")},
        {"finalised run", with_project(test::finalised_project()), "acc-rev",
         ValidationIssue::make("ACCOUNT_HAS_FINALISED_EVIDENCE",
                               "'Revenue' carries a finalised selection run. Removing it would delete immutable "
                               "audit evidence, which stays even after a reopen, so the section stays in the "
                               "engagement.",
                               "accountId")},
        {"reopened run", with_project(test::reopened_project()), "acc-rev",
         ValidationIssue::make("ACCOUNT_HAS_FINALISED_EVIDENCE",
                               "'Revenue' carries a finalised selection run. Removing it would delete immutable "
                               "audit evidence, which stays even after a reopen, so the section stays in the "
                               "engagement.",
                               "accountId")},
        {"revision at its limit", at_limit, "acc-cash",
         ValidationIssue::make("ENGAGEMENT_REVISION_OVERFLOW", "Engagement revision cannot be incremented.",
                               "revision")},
    };
    for (const Case& c : cases) {
        // The call works on a copy, so the row's own engagement stays as the reference for the
        // last comparison.
        Engagement e = c.engagement;
        auto refused = remove_engagement_account(e, c.account_id);
        ASSERT_FALSE(refused) << c.name;
        EXPECT_EQ(refused.error(), c.expected) << c.name;
        EXPECT_EQ(e, c.engagement) << c.name;
    }
}

// ---------------------------------------------------------------------------------------------
// Storing a section's project

TEST(SetSectionProject, StoresTheProjectInPlaceOfTheOldOne) {
    struct Case {
        std::string name;
        // Without a value the section starts with no project, and the engagement is built by
        // three_sections instead of with_project.
        std::optional<AuditProject> stored;
        AuditProject sent;
    };
    const AuditProject finalised = test::finalised_project();
    // These are the permitted replacements: either the stored project has no finalised run, or the
    // project sent still contains the finalised run already stored.
    const std::vector<Case> cases = {
        {"first project", std::nullopt, test::created_project()},
        {"draft replaced by a finalised one", test::configured_project(), finalised},
        {"finalised replaced by the same", finalised, finalised},
        {"finalised run kept and another added", finalised, test::revised_project()},
    };
    for (const Case& c : cases) {
        Engagement e = c.stored ? with_project(*c.stored) : three_sections();
        const std::uint32_t before = e.revision;
        auto stored = set_engagement_account_project(e, "acc-rev", c.sent);
        // gtest evaluates the streamed text just when the assertion fails, so error() is not read
        // on a result that succeeded.
        ASSERT_TRUE(stored) << c.name << ": " << stored.error().front().code;
        EXPECT_EQ(e.accounts[0].project, c.sent) << c.name;
        EXPECT_FALSE(e.accounts[1].project) << c.name;
        expect_sealed(e, before);
    }
}

// A reopened revision's method, saved on the method stage, is kept with the section through its
// saved text and a store of the still reopened project, and dropped once a finalised run carries it.
TEST(SectionWorkingMethod, OutlivesTheFileUntilARunIsFinalised) {
    const AuditProject finalised = test::finalised_project();
    AuditProject reopened = finalised;
    // reopen_project changes the copy in place; the untouched finalised project is still needed as
    // the stored state and as the source of the method.
    test::must(reopen_project(reopened, "lead", "Add a unit", test::kReopened));
    Engagement e = with_project(finalised);
    // Accepted because the reopened project still holds its finalised run, so nothing stored is
    // lost.
    ASSERT_TRUE(set_engagement_account_project(e, "acc-rev", reopened));

    EngagementAccount account = e.accounts[0];
    // Both members are optional and are dereferenced on the next line, so the test must stop here
    // if either is empty.
    ASSERT_TRUE(finalised.risk_config && finalised.sampling_plan);
    records::WorkingMethod method{*finalised.risk_config, *finalised.sampling_plan};
    // The seed makes the method differ from the plan in the project, so a working method merely
    // copied from the project would not pass the comparisons below.
    method.sampling_plan.seed = "a seed of the reopened revision";
    account.working_method = method;
    // Upsert takes the working method from the section sent, although it keeps the stored project
    // rather than the one sent.
    ASSERT_TRUE(upsert_engagement_account(e, account));
    EXPECT_EQ(e.accounts[0].working_method, method);
    EXPECT_EQ(e.accounts[0].project, reopened);

    std::string saved;
    e.write_json_saved(saved);
    auto read = Engagement::read_json(saved);
    ASSERT_TRUE(read) << read.error().message();
    EXPECT_EQ(read->accounts[0].working_method, method);
    // Recomputing from the engagement that was read back shows that the method survives the saved
    // text without putting the fingerprint out of step.
    EXPECT_EQ(read->fingerprint, engagement_fingerprint(*read).value());
    // A section without one writes no member, so files written before it read and hash as they did.
    std::string other;
    read->accounts[1].write_json_compact(other);
    EXPECT_EQ(other.find("workingMethod"), std::string::npos);

    // No method is passed here, which must not be taken as a request to clear the one already
    // held.
    ASSERT_TRUE(set_engagement_account_project(e, "acc-rev", reopened));
    EXPECT_EQ(e.accounts[0].working_method, method) << "a store of the reopened project keeps it";
    ASSERT_TRUE(set_engagement_account_project(e, "acc-rev", test::revised_project()));
    EXPECT_FALSE(e.accounts[0].working_method) << "the revision's run carries the method now";
}

// The method saved for a reopened revision can go in with the store of its project, in the same
// revision, so that no save of its own is needed; a finalised run takes no working copy beside it,
// and a store that is refused keeps none of it.
TEST(SectionWorkingMethod, GoesInWithTheStoreOfTheReopenedProject) {
    const AuditProject finalised = test::finalised_project();
    AuditProject reopened = finalised;
    test::must(reopen_project(reopened, "lead", "Add a unit", test::kReopened));
    ASSERT_TRUE(finalised.risk_config && finalised.sampling_plan);
    records::WorkingMethod method{*finalised.risk_config, *finalised.sampling_plan};
    method.sampling_plan.seed = "a seed of the reopened revision";

    Engagement e = with_project(finalised);
    const std::uint32_t before = e.revision;
    // The optional fourth argument stores the method with the project. The check on the next line
    // allows one revision step for both, where a store followed by an upsert would take two.
    ASSERT_TRUE(set_engagement_account_project(e, "acc-rev", reopened, method));
    EXPECT_EQ(e.revision, before + 1);
    EXPECT_EQ(e.accounts[0].working_method, method);
    EXPECT_EQ(e.fingerprint, engagement_fingerprint(e).value());

    // The method is passed again but not kept, because this project already holds the finalised
    // run of the revision.
    ASSERT_TRUE(set_engagement_account_project(e, "acc-rev", test::revised_project(), method));
    EXPECT_FALSE(e.accounts[0].working_method) << "the revision's run carries the method";

    Engagement refused = with_project(finalised);
    // The project belongs to "acc-rev", so storing it under "acc-pay" is refused, and the method
    // passed with it must not reach either section.
    EXPECT_FALSE(set_engagement_account_project(refused, "acc-pay", reopened, method));
    // Compares with a newly built engagement instead of a saved copy, which relies on with_project
    // giving equal results for equal input.
    EXPECT_EQ(refused, with_project(finalised));
}

TEST(SetSectionProject, RefusesAProjectThatWouldLoseOrMisplaceEvidence) {
    struct Case {
        std::string name;
        std::optional<AuditProject> stored;
        AuditProject sent;
        std::string account_id;
        ValidationIssue expected;
    };
    const std::string lost =
        "'Revenue' carries a finalised selection run that this project does not keep. Replacing it would delete "
        "immutable audit evidence.";
    // The path is "project" because the fault lies in what was sent; refusals about the section
    // itself carry the path "accountId".
    const ValidationIssue evidence = ValidationIssue::make("ACCOUNT_HAS_FINALISED_EVIDENCE", lost, "project");
    // The same run id finalised at another time: the id matches, the fingerprint does not.
    AuditProject refinalised = test::finalisable_project();
    test::must(finalise_project_selection(refinalised, test::finalisation("run-1", test::kRevised), std::nullopt));
    // Finalised from the same starting project but under another run id, so it has as many runs as
    // the stored one and a check of the count alone would let it through.
    AuditProject other_run = test::finalisable_project();
    test::must(finalise_project_selection(other_run, test::finalisation("run-9"), std::nullopt));
    const AuditProject finalised = test::finalised_project();
    // In the "unknown section" row the project also belongs to another section, yet the answer is
    // ACCOUNT_NOT_FOUND: the section is looked up before its id is compared with the project's. In
    // the row with fewer runs the first run is kept and the later one is missing, which is enough
    // for a refusal.
    const std::vector<Case> cases = {
        {"project of another section", std::nullopt, test::created_project(), "acc-pay",
         ValidationIssue::make("ACCOUNT_PROJECT_MISMATCH", "This project belongs to section 'acc-rev', not 'acc-pay'.",
                               "accountId")},
        {"unknown section", std::nullopt, test::created_project(), "acc-none",
         ValidationIssue::make("ACCOUNT_NOT_FOUND", "No account 'acc-none' in this engagement.", "accountId")},
        {"fresh project over a finalised one", finalised, test::created_project(), "acc-rev", evidence},
        {"reopened to an earlier state with fewer runs", test::revised_project(), finalised, "acc-rev", evidence},
        {"another run in the first place", finalised, other_run, "acc-rev", evidence},
        {"the run's id with another fingerprint", finalised, refinalised, "acc-rev", evidence},
    };
    for (const Case& c : cases) {
        const Engagement original = c.stored ? with_project(*c.stored) : three_sections();
        Engagement e = original;
        auto refused = set_engagement_account_project(e, c.account_id, c.sent);
        ASSERT_FALSE(refused) << c.name;
        // The list must hold exactly this one issue, with its message and path, so a second
        // finding beside it would also fail.
        EXPECT_EQ(refused.error(), std::vector<ValidationIssue>{c.expected}) << c.name;
        EXPECT_EQ(e, original) << c.name;
    }
}

TEST(SetSectionProject, ChecksTheProjectBeforeLookingForTheSection) {
    AuditProject tampered = test::configured_project();
    // Changing the details directly leaves a project that no longer passes validate_audit_project,
    // and the section id used below is unknown as well, so the error returned shows which check
    // comes first.
    tampered.details.account_or_cycle = "Edited by hand";
    Engagement e = three_sections();
    auto refused = set_engagement_account_project(e, "acc-none", tampered);
    ASSERT_FALSE(refused);
    // The findings of the project check are handed on unchanged, not wrapped in an issue of the
    // engagement.
    EXPECT_EQ(refused.error(), validate_audit_project(tampered));
    EXPECT_NE(refused.error().front().code, "ACCOUNT_NOT_FOUND");
}

TEST(SetSectionProject, RefusesAtTheLargestRevision) {
    Engagement e = three_sections();
    // The section exists, has no project and is the one the sent project belongs to, so the
    // revision limit is all that stands in the way.
    e.revision = std::numeric_limits<std::uint32_t>::max();
    const Engagement before = e;
    auto refused = set_engagement_account_project(e, "acc-rev", test::created_project());
    ASSERT_FALSE(refused);
    EXPECT_EQ(findings_of(refused.error()), (std::vector<Finding>{{"ENGAGEMENT_REVISION_OVERFLOW", "revision"}}));
    EXPECT_EQ(e, before);
}

}  // namespace
}  // namespace quarrow::project
