/*
 * Drives the engagement commands through a caller that takes a command name and JSON arguments and
 * answers with JSON, either a result or an error. Helpers build a small sealed engagement, wrap it
 * into arguments and read the reply back into records, so that tests compare records more often
 * than text. The changing commands are checked for one common rule: the reply holds the whole
 * engagement, one revision higher and with a fresh fingerprint. The planning commands are checked
 * against an interval of 100, which keeps the expected sizes easy to work out. Refusals are
 * compared by code, message and field, including which of two problems is reported first.
 */
#include "commands/engagement_commands.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "commands/command_error.h"
#include "project/engagement.h"
#include "project/lifecycle_inputs.h"
#include "project/project_validation.h"
#include "records/mus_records.h"
#include "selection/mus.h"
#include "support/command_calls.h"
#include "support/decimals.h"
#include "support/project_samples.h"

namespace quarrow::commands {
namespace {

using records::AuditProject;
using records::Engagement;
using records::EngagementAccount;
using records::EngagementDetails;
using records::ValidationIssue;
using testing::CommandAnswer;
using testing::dec;
using testing::json_text;

using records::Assertion;
using records::AssuranceLevel;
using records::RiskGrade;

// Uses the records' own compact writer, so the text sent as arguments and the text expected in
// replies follow the same format.
template <class T>
std::string json_of(const T& value) {
    std::string out;
    records::write_json_compact(value, out);
    return out;
}

// Reads a successful reply. A failed call or an unreadable reply is recorded as a test failure,
// and an empty engagement is returned so that the calling test can go on without touching a
// missing value.
Engagement engagement_of(const CommandAnswer& answer) {
    EXPECT_TRUE(answer.ok) << answer.json;
    auto read = Engagement::read_json(answer.json);
    EXPECT_TRUE(read.has_value()) << answer.json;
    return read ? std::move(*read) : Engagement{};
}

// The counterpart for refusals. If the reply is no error object, the placeholder carries the raw
// reply as its message, so a failed comparison shows what came back.
CommandError error_of(const CommandAnswer& answer) {
    EXPECT_FALSE(answer.ok) << answer.json;
    auto error = records::read_json_document<CommandError>(answer.json);
    EXPECT_TRUE(error.has_value()) << answer.json;
    return error ? std::move(*error) : CommandError{"<not an error object>", answer.json, {}};
}

ValidationIssue issue(std::string_view code, std::string_view message, std::optional<std::string_view> field) {
    return ValidationIssue::make(code, message, field);
}

// Sections made here differ in id and name alone, so two calls with the same arguments compare
// equal.
EngagementAccount section(std::string id, std::string name) {
    EngagementAccount a = records::test::plain_account();
    a.account_id = std::move(id);
    a.account_name = std::move(name);
    return a;
}

// Performance materiality 278, so that one high-risk assertion without assurance gives an interval
// of exactly 100; three sections, the first ("acc-rev") the section of the lifecycle's projects.
Engagement three_sections() {
    EngagementDetails details = records::test::sample_details();
    details.overall_materiality = dec("1000");
    // A high-risk assertion with no assurance has a factor of 2.78, and 278 / 2.78 = 100.
    details.performance_materiality = dec("278");
    auto made = project::create_engagement("eng-1", details);
    // Throws instead of recording a failure, because a test built on a broken engagement would
    // report misleading results further on.
    if (!made) throw std::runtime_error(made.error().front().message);
    Engagement e = std::move(*made);
    e.accounts = {section("acc-rev", "Revenue"), section("acc-pay", "Payroll"), section("acc-cash", "Cash")};
    // The other two sections stay without the judgements set here; the tests on missing assertions
    // use "acc-pay" for that.
    e.accounts[0].judgements = {{Assertion::existence_and_occurrence, RiskGrade::high, AssuranceLevel::none}};
    // Sections were added after creation, so the fingerprint has to be taken again before the
    // engagement is sent anywhere.
    if (!project::refresh_engagement_fingerprint(e)) throw std::runtime_error("refresh failed");
    return e;
}

// Puts the project straight into the first section without going through a command, so a test can
// start from a state that the commands might refuse to reach. The fingerprint is taken again,
// since the content has changed.
Engagement with_project(AuditProject project) {
    Engagement e = three_sections();
    e.accounts[0].project = std::move(project);
    if (!project::refresh_engagement_fingerprint(e)) throw std::runtime_error("refresh failed");
    return e;
}

// A reply that carries a change: one revision more, sealed again.
void expect_sealed(const Engagement& e, std::uint32_t revision_before) {
    EXPECT_EQ(e.revision, revision_before + 1);
    // The fingerprint is worked out anew from the reply, so a command that raised the revision
    // after sealing, or forgot to seal, would be caught if that changes the value.
    EXPECT_EQ(e.fingerprint, project::engagement_fingerprint(e).value());
}

// The rest is pasted in after the engagement and must bring its own leading comma; an empty rest
// gives arguments with the engagement alone.
std::string with_engagement(const Engagement& e, std::string rest) {
    return "{\"engagement\":" + json_of(e) + rest + "}";
}

class EngagementCommandsTest : public ::testing::Test {
protected:
    testing::CommandCaller caller_;
};

// ---------------------------------------------------------------------------------------------
// create_audit_engagement

TEST_F(EngagementCommandsTest, CreateTrimsTheIdAndKeepsTheDetailsAsSent) {
    EngagementDetails details = records::test::sample_details();
    // The spaces around the name must survive, while those around the id must not: the details are
    // kept as typed and the id is trimmed because later lookups compare it as text.
    details.entity_name = "  Northwind Ltd ";
    const Engagement e = engagement_of(caller_.call(
        "create_audit_engagement", "{\"engagementId\":\" \\teng-7 \",\"details\":" + json_of(details) + "}"));
    EXPECT_EQ(e.engagement_id, "eng-7");
    EXPECT_EQ(e.details, details);
    EXPECT_EQ(e.revision, 1u);
    EXPECT_EQ(e.schema_version, 4u);
    EXPECT_TRUE(e.accounts.empty());
    EXPECT_FALSE(e.ledger);
    EXPECT_TRUE(project::check_engagement(e)) << "a fresh engagement passes the document check";
}

// Both the id and the entity name are blank. The findings come back together, and the one on the
// id leads, which also makes it the error's own code and message.
TEST_F(EngagementCommandsTest, CreateReportsTheIdFirstAmongAllFindings) {
    EngagementDetails details = records::test::sample_details();
    details.entity_name = " ";
    const CommandError error = error_of(
        caller_.call("create_audit_engagement", "{\"engagementId\":\"  \",\"details\":" + json_of(details) + "}"));
    EXPECT_EQ(error, (CommandError{"ENGAGEMENT_REQUIRED_VALUE_MISSING",
                                   "A nonblank engagement id is required.",
                                   {issue("ENGAGEMENT_REQUIRED_VALUE_MISSING", "A nonblank engagement id is required.",
                                          "engagementId"),
                                    issue("ENGAGEMENT_REQUIRED_VALUE_MISSING", "A nonblank entity name is required.",
                                          "details.entityName")}}));
}

// ---------------------------------------------------------------------------------------------
// update_audit_engagement_details

struct DetailsCase {
    std::string name;
    // Applied to a sound copy of the sample details, so a case spells out just what it changes.
    std::function<void(EngagementDetails&)> change;
    std::vector<std::pair<std::string, std::string>> expected;  // code, field; none: accepted
};

// The fixture already derives from Test, so the parameter comes in through WithParamInterface;
// TestWithParam would bring in a second Test base.
class UpdateDetails : public EngagementCommandsTest, public ::testing::WithParamInterface<DetailsCase> {};

TEST_P(UpdateDetails, ReplacesTheDetailsOrReportsEveryFinding) {
    // The section holds a finalised project, so an accepted change also shows that the stored
    // evidence is left alone.
    const Engagement before = with_project(project::test::finalised_project());
    EngagementDetails details = records::test::sample_details();
    GetParam().change(details);
    const CommandAnswer answer =
        caller_.call("update_audit_engagement_details", with_engagement(before, ",\"details\":" + json_of(details)));
    if (GetParam().expected.empty()) {
        const Engagement e = engagement_of(answer);
        EXPECT_EQ(e.details, details);
        // The sections, with their projects, must come back exactly as they were sent.
        EXPECT_EQ(e.accounts, before.accounts);
        expect_sealed(e, before.revision);
        return;
    }
    const CommandError error = error_of(answer);
    // Messages are left out of the comparison; code and field are enough to tell the findings
    // apart, and a finding without a field counts as an empty one.
    std::vector<std::pair<std::string, std::string>> found;
    for (const ValidationIssue& i : error.issues) found.emplace_back(i.code, i.field.value_or(""));
    EXPECT_EQ(found, GetParam().expected);
    // The error as a whole bears the code of its first finding.
    EXPECT_EQ(error.code, GetParam().expected.front().first);
}

// Equal materialities of 100 and 100 pass, and one cent more on the performance side, 100.01, does
// not. With an overall materiality of zero, just that finding is expected, although 5 is also
// above 0. An absent reviewer is accepted; one made of spaces is not.
INSTANTIATE_TEST_SUITE_P(
    EngagementCommands, UpdateDetails,
    ::testing::Values(DetailsCase{"sound", [](EngagementDetails&) {}, {}},
                      DetailsCase{"null_reviewer", [](EngagementDetails& d) { d.reviewer.reset(); }, {}},
                      DetailsCase{"reviewer_of_spaces",
                                  [](EngagementDetails& d) { d.reviewer = "   "; },
                                  {{"ENGAGEMENT_REVIEWER_BLANK", "details.reviewer"}}},
                      DetailsCase{"overall_zero_performance_five",
                                  [](EngagementDetails& d) {
                                      d.overall_materiality = dec("0");
                                      d.performance_materiality = dec("5");
                                  },
                                  {{"ENGAGEMENT_MATERIALITY_NOT_POSITIVE", "details.overallMateriality"}}},
                      DetailsCase{"equal_materialities",
                                  [](EngagementDetails& d) {
                                      d.overall_materiality = dec("100");
                                      d.performance_materiality = dec("100");
                                  },
                                  {}},
                      DetailsCase{"performance_a_cent_above",
                                  [](EngagementDetails& d) {
                                      d.overall_materiality = dec("100");
                                      d.performance_materiality = dec("100.01");
                                  },
                                  {{"ENGAGEMENT_PERFORMANCE_ABOVE_OVERALL", "details.performanceMateriality"}}},
                      DetailsCase{"blank_texts",
                                  [](EngagementDetails& d) {
                                      d.engagement_reference = "";
                                      d.preparer = "\t";
                                  },
                                  {{"ENGAGEMENT_REQUIRED_VALUE_MISSING", "details.engagementReference"},
                                   {"ENGAGEMENT_REQUIRED_VALUE_MISSING", "details.preparer"}}}),
    [](const auto& info) { return info.param.name; });

// ---------------------------------------------------------------------------------------------
// Every change command refuses at the largest revision, whose successor would wrap.

TEST_F(EngagementCommandsTest, EveryChangeRefusesToRaiseTheLargestRevision) {
    Engagement e = with_project(project::test::created_project());
    // The largest 32-bit value is 4294967295; adding one would wrap to 0 and make the newest state
    // look like the oldest.
    e.revision = std::numeric_limits<std::uint32_t>::max();
    // The calls are meant to have no other obstacle: the new section has an unused id and name,
    // and the one to remove carries no project. The overflow is then the sole finding expected.
    const std::vector<std::pair<std::string, std::string>> calls = {
        {"update_audit_engagement_details", ",\"details\":" + json_of(records::test::sample_details())},
        {"upsert_audit_engagement_account", ",\"account\":" + json_of(section("acc-new", "Inventory"))},
        {"remove_audit_engagement_account", ",\"accountId\":\"acc-cash\""},
        {"set_audit_account_project",
         ",\"accountId\":\"acc-rev\",\"project\":" + json_of(project::test::configured_project())},
    };
    for (const auto& [command, rest] : calls) {
        EXPECT_EQ(error_of(caller_.call(command, with_engagement(e, rest))),
                  CommandError::from_issue(
                      issue("ENGAGEMENT_REVISION_OVERFLOW", "Engagement revision cannot be incremented.", "revision")))
            << command;
    }
}

// ---------------------------------------------------------------------------------------------
// upsert_audit_engagement_account

TEST_F(EngagementCommandsTest, UpsertAppendsANewSectionAsTheFourth) {
    // Three sections are stored, so an unknown id goes to the end, at index 3.
    const Engagement before = three_sections();
    const Engagement e = engagement_of(
        caller_.call("upsert_audit_engagement_account",
                     with_engagement(before, ",\"account\":" + json_of(section("acc-inv", "Inventory")))));
    ASSERT_EQ(e.accounts.size(), 4u);
    EXPECT_EQ(e.accounts[3], section("acc-inv", "Inventory"));
    expect_sealed(e, before.revision);

    // The section is refused and not stored, yet the finding names accounts[3], the place it would
    // have taken. The page can use that to find the faulty entry.
    EngagementAccount blank = section("acc-inv", "Inventory");
    blank.audit_objective = " ";
    EXPECT_EQ(error_of(caller_.call("upsert_audit_engagement_account",
                                    with_engagement(before, ",\"account\":" + json_of(blank)))),
              CommandError::from_issue(issue("ACCOUNT_REQUIRED_VALUE_MISSING",
                                             "A nonblank audit objective is required.", "accounts[3].auditObjective")));
}

// An upsert edits the section's own facts. The project stored under it is kept whatever the sent
// copy carries, so a page with an old copy cannot overwrite a finalised run this way.
TEST_F(EngagementCommandsTest, UpsertReplacesInPlaceAndKeepsTheStoredProject) {
    const AuditProject stored = project::test::finalised_project();
    const Engagement before = with_project(stored);
    EngagementAccount sent = section("acc-rev", "Revenue and other income");
    // One round sends no project and the other sends a different one; both must end with the
    // stored project.
    for (const std::optional<AuditProject>& carried :
         {std::optional<AuditProject>(), std::optional<AuditProject>(project::test::created_project())}) {
        sent.project = carried;
        const Engagement e = engagement_of(
            caller_.call("upsert_audit_engagement_account", with_engagement(before, ",\"account\":" + json_of(sent))));
        ASSERT_EQ(e.accounts.size(), 3u);
        EXPECT_EQ(e.accounts[0].account_name, "Revenue and other income");
        // Compared with the stored project, not with the one sent.
        EXPECT_EQ(e.accounts[0].project, stored);
        EXPECT_EQ(e.accounts[1], before.accounts[1]);
        expect_sealed(e, before.revision);
    }
}

TEST_F(EngagementCommandsTest, UpsertReportsRepeatedAssertionsAndTakenNames) {
    const Engagement before = three_sections();
    EngagementAccount thrice = section("acc-inv", "Inventory");
    // Three entries for one assertion give two findings, one for each repeat after the first. They
    // are identical, as the field names the list and not the entry.
    thrice.judgements = {{Assertion::completeness}, {Assertion::completeness}, {Assertion::completeness}};
    const ValidationIssue repeat =
        issue("ACCOUNT_ASSERTION_DUPLICATED", "Assertion C is listed more than once.", "accounts[3].judgements");
    EXPECT_EQ(error_of(caller_.call("upsert_audit_engagement_account",
                                    with_engagement(before, ",\"account\":" + json_of(thrice)))),
              (CommandError{repeat.code, repeat.message, {repeat, repeat}}));

    // The sent name is "payroll " and the stored one "Payroll". Trimming and ignoring case make
    // them the same name, and the message quotes the sent one after trimming.
    const ValidationIssue taken =
        issue("ACCOUNT_NAME_DUPLICATED", "Another account in this engagement is already called 'payroll'.",
              "accounts[3].accountName");
    EXPECT_EQ(
        error_of(caller_.call("upsert_audit_engagement_account",
                              with_engagement(before, ",\"account\":" + json_of(section("acc-inv", "payroll "))))),
        CommandError::from_issue(taken));
    // Re-sending a section with its own name unchanged is no duplicate.
    const Engagement e = engagement_of(caller_.call(
        "upsert_audit_engagement_account", with_engagement(before, ",\"account\":" + json_of(before.accounts[1]))));
    // Nothing in the sections changes, but the revision still goes up by one: an accepted upsert
    // counts as a change even when it sends back what is stored.
    EXPECT_EQ(e.accounts, before.accounts);
    expect_sealed(e, before.revision);
}

// ---------------------------------------------------------------------------------------------
// remove_audit_engagement_account

TEST_F(EngagementCommandsTest, RemoveTakesTheSectionWithItsUnfinalisedProject) {
    // The project here has been previewed but not finalised, so it may go together with its
    // section.
    const Engagement before = with_project(project::test::previewed_project());
    const Engagement e = engagement_of(
        caller_.call("remove_audit_engagement_account", with_engagement(before, ",\"accountId\":\"acc-rev\"")));
    ASSERT_EQ(e.accounts.size(), 2u);
    // The remaining sections move up one place and keep their order.
    EXPECT_EQ(e.accounts[0], before.accounts[1]);
    EXPECT_EQ(e.accounts[1], before.accounts[2]);
    expect_sealed(e, before.revision);
}

// A finalised run protects its section from removal. Ids are matched exactly, so "Acc-pay" does
// not find "acc-pay".
TEST_F(EngagementCommandsTest, RemoveRefusesAFinalisedRunAndAnUnknownSection) {
    const Engagement before = with_project(project::test::finalised_project());
    EXPECT_EQ(error_of(caller_.call("remove_audit_engagement_account",
                                    with_engagement(before, ",\"accountId\":\"acc-rev\""))),
              CommandError::from_issue(issue("ACCOUNT_HAS_FINALISED_EVIDENCE",
                                             "'Revenue' carries a finalised selection run. Removing it would delete "
                                             "immutable audit evidence, which stays even after a reopen, so the "
                                             "section stays in the engagement.",
                                             "accountId")));
    EXPECT_EQ(
        error_of(
            caller_.call("remove_audit_engagement_account", with_engagement(before, ",\"accountId\":\"Acc-pay\""))),
        CommandError::from_issue(issue("ACCOUNT_NOT_FOUND", "No account 'Acc-pay' in this engagement.", "accountId")));
}

// ---------------------------------------------------------------------------------------------
// plan_audit_account_sample and derive_audit_account_factor

struct PlanCase {
    std::string name;
    std::string account_id;
    // Pasted into the arguments as it stands, so a string amount has to bring its own quotes.
    std::string population_amount;  // JSON text
    // Leaving the member out, sending null and sending an empty list are three different inputs,
    // which is why the whole member is spelled out here.
    std::string judgements;         // JSON text of the member with its leading comma, or nothing
    bool ok;
    // Which of the two is meant depends on the ok flag; an error is written as code, a space and
    // the message.
    std::string expected;  // the reply's sample size, or the error's code and message
};

class PlanSample : public EngagementCommandsTest, public ::testing::WithParamInterface<PlanCase> {};

TEST_P(PlanSample, PlansFromTheSectionOrReportsTheFailure) {
    const PlanCase& c = GetParam();
    const CommandAnswer answer = caller_.call(
        "plan_audit_account_sample",
        with_engagement(three_sections(), ",\"accountId\":" + json_text(c.account_id) +
                                              ",\"populationAmount\":" + c.population_amount + c.judgements));
    // A successful reply is read as a full plan, though just its sample size is compared here;
    // another test compares the whole text.
    if (c.ok) {
        ASSERT_TRUE(answer.ok) << answer.json;
        auto plan = records::MusPlan::read_json(answer.json);
        ASSERT_TRUE(plan) << answer.json;
        EXPECT_EQ(std::to_string(plan->sample_size), c.expected);
        return;
    }
    const CommandError error = error_of(answer);
    EXPECT_EQ(error.code + " " + error.message, c.expected);
    // A bad amount is reported as plain text with no finding attached, while the other failures
    // come from a finding and list it.
    EXPECT_EQ(error.issues.size(), c.expected.starts_with("AUDIT_POPULATION_AMOUNT_INVALID") ? 0u : 1u);
}

const std::string kHighNone = R"(,"judgements":[{"assertion":"completeness","rmm":"high","assuranceObtained":"none"}])";
// Both assertions net to zero: in one the assurance matches the risk, in the other it outweighs
// it. With nothing left to sample for, there is no factor to divide by.
const std::string kNetsToZero =
    R"(,"judgements":[{"assertion":"completeness","rmm":"high","assuranceObtained":"high"},)"
    R"({"assertion":"valuation_and_allocation","rmm":"low","assuranceObtained":"medium"}])";

// With an interval of 100, an amount of 1000 gives 10 items, and 1001 gives 10.01, rounded up to
// 11. The unreadable amount is sent with an unknown section to show that the amount is read before
// the lookup. Null judgements fall back on the section's own, while an empty list counts as given
// and is refused. Amounts are trimmed before reading, but the message quotes them untrimmed.
INSTANTIATE_TEST_SUITE_P(
    EngagementCommands, PlanSample,
    ::testing::Values(
        PlanCase{"interval_divides", "acc-rev", R"("1000")", "", true, "10"},
        PlanCase{"interval_rounds_up", "acc-rev", R"("1001")", "", true, "11"},
        PlanCase{"amount_trimmed", "acc-rev", R"(" 1000\t")", "", true, "10"},
        PlanCase{"null_judgements_use_the_section", "acc-rev", R"("1000")", ",\"judgements\":null", true, "10"},
        PlanCase{"given_judgements_replace_the_section", "acc-pay", R"("1000")", kHighNone, true, "10"},
        PlanCase{"not_a_number_before_the_lookup", "acc-none", R"(" 12abc ")", "", false,
                 "AUDIT_POPULATION_AMOUNT_INVALID ' 12abc ' is not a valid population amount."},
        PlanCase{"blank_amount", "acc-rev", R"("  ")", "", false,
                 "AUDIT_POPULATION_AMOUNT_INVALID '  ' is not a valid population amount."},
        PlanCase{"unknown_section", "acc-none", R"("1000")", "", false,
                 "ACCOUNT_NOT_FOUND No account 'acc-none' in this engagement."},
        PlanCase{"zero_amount", "acc-rev", R"("0")", "", false,
                 "ACCOUNT_POPULATION_NOT_POSITIVE acc-rev: The population amount must be greater than zero."},
        PlanCase{"empty_judgements", "acc-rev", R"("1000")", ",\"judgements\":[]", false,
                 "ACCOUNT_ASSERTIONS_REQUIRED acc-rev: At least one assertion must be selected before a sample size "
                 "can be derived."},
        PlanCase{"section_without_judgements", "acc-pay", R"("1000")", "", false,
                 "ACCOUNT_ASSERTIONS_REQUIRED acc-pay: At least one assertion must be selected before a sample size "
                 "can be derived."},
        PlanCase{"repeated_assertion", "acc-rev", R"("1000")",
                 R"(,"judgements":[{"assertion":"completeness","rmm":"high","assuranceObtained":"none"},)"
                 R"({"assertion":"completeness","rmm":"low","assuranceObtained":"none"}])",
                 false, "ACCOUNT_SAMPLE_PLAN_INVALID acc-rev: Assertion C is listed more than once."},
        PlanCase{"no_residual_risk", "acc-rev", R"("1000")", kNetsToZero, false,
                 "ACCOUNT_NO_RESIDUAL_RISK acc-rev: Every selected assertion nets to a zero risk factor, so no "
                 "sampling interval exists. Reduce the assurance already obtained, or record why no substantive "
                 "sample is required."}),
    [](const auto& info) { return info.param.name; });

// Amounts travel as JSON strings, which keeps decimals exact; a bare number is refused while the
// arguments are read.
TEST_F(EngagementCommandsTest, PlanRefusesAPopulationAmountSentAsANumber) {
    const CommandAnswer answer =
        caller_.call("plan_audit_account_sample",
                     with_engagement(three_sections(), ",\"accountId\":\"acc-rev\",\"populationAmount\":1000"));
    ASSERT_FALSE(answer.ok);
    // The reply is a plain JSON string here, not an error object, hence the escaped quote at the
    // start.
    EXPECT_TRUE(answer.json.starts_with("\"invalid args `populationAmount` for command `plan_audit_account_sample`: "))
        << answer.json;
}

TEST_F(EngagementCommandsTest, PlanRepliesWithTheWholePlan) {
    const CommandAnswer answer =
        caller_.call("plan_audit_account_sample",
                     with_engagement(three_sections(), ",\"accountId\":\"acc-rev\",\"populationAmount\":\"1001.00\""));
    ASSERT_TRUE(answer.ok) << answer.json;
    // Works out the same plan without the command layer. No judgements are given, so the section's
    // own are used, as they are in the call above.
    auto judgement = project::account_mus_judgement(three_sections(), "acc-rev", std::nullopt,
                                                    selection::default_risk_factor_policy());
    ASSERT_TRUE(judgement);
    // Comparing the whole text also fixes the order of members and the way the decimals are
    // written.
    EXPECT_EQ(answer.json, json_of(selection::plan_for(*judgement, dec("1001.00")).value()));
}

TEST_F(EngagementCommandsTest, DeriveRepliesWithTheFactorOfTheDefaultTable) {
    const CommandAnswer answer =
        caller_.call("derive_audit_account_factor", with_engagement(three_sections(), ",\"accountId\":\"acc-rev\""));
    ASSERT_TRUE(answer.ok) << answer.json;
    // The net factor is 2.78 - 0 = 2.78, and with one assertion it is the overall factor as well.
    // The interval follows as 278 / 2.78 = 100. Factors and amounts are written as strings.
    EXPECT_EQ(answer.json,
              R"({"engineVersion":"mus-interval-systematic-v1","policyVersion":"wqj-2.78-1.74-0.96-v1",)"
              R"("assertionFactors":[{"assertion":"existence_and_occurrence","rmm":"high","assuranceObtained":"none",)"
              R"("rmmFactor":"2.78","assuranceFactor":"0","netFactor":"2.78","clampedAtZero":false}],)"
              R"("overallRiskFactor":"2.78","specificMateriality":"278","samplingInterval":"100"})");
}

// Failures of the shared planning rules get the section's id in front of their message, so the
// reader can tell which section of several is meant.
TEST_F(EngagementCommandsTest, DeriveReportsFailuresWithTheSectionId) {
    const Engagement e = three_sections();
    const CommandError error = error_of(
        caller_.call("derive_audit_account_factor", with_engagement(e, ",\"accountId\":\"acc-rev\"" + kNetsToZero)));
    EXPECT_EQ(error.code, "ACCOUNT_NO_RESIDUAL_RISK");
    ASSERT_EQ(error.issues.size(), 1u);
    EXPECT_EQ(error.issues[0].field, "accounts.judgements");
    EXPECT_TRUE(error.message.starts_with("acc-rev: Every selected assertion")) << error.message;

    EXPECT_EQ(
        error_of(caller_.call("derive_audit_account_factor", with_engagement(e, ",\"accountId\":\"acc-pay\""))).code,
        "ACCOUNT_ASSERTIONS_REQUIRED");
    // The id is looked up as sent: the trailing space makes it unknown, unlike the id of a new
    // engagement, which is trimmed.
    EXPECT_EQ(
        error_of(caller_.call("derive_audit_account_factor", with_engagement(e, ",\"accountId\":\"acc-rev \""))).code,
        "ACCOUNT_NOT_FOUND");
}

// Low risk with medium assurance would net below zero. The factor is held at zero, and the reply
// says so with a flag instead of hiding it.
TEST_F(EngagementCommandsTest, DeriveRecordsAClampedNetFactor) {
    const CommandAnswer answer = caller_.call(
        "derive_audit_account_factor",
        with_engagement(three_sections(),
                        R"(,"accountId":"acc-rev","judgements":[{"assertion":"completeness","rmm":"low",)"
                        R"("assuranceObtained":"medium"},{"assertion":"rights_and_obligations","rmm":"high",)"
                        R"("assuranceObtained":"none"}])"));
    ASSERT_TRUE(answer.ok) << answer.json;
    EXPECT_NE(answer.json.find(R"("netFactor":"0","clampedAtZero":true)"), std::string::npos) << answer.json;
    // The overall factor averages the two net factors: (0 + 2.78) / 2 = 1.39. The clamped
    // assertion therefore still counts and lowers the result.
    EXPECT_NE(answer.json.find(R"("overallRiskFactor":"1.39")"), std::string::npos) << answer.json;
}

// ---------------------------------------------------------------------------------------------
// resolve_audit_account_facts

TEST_F(EngagementCommandsTest, ResolveRepliesWithTheSectionsFacts) {
    Engagement e = three_sections();
    // Gives this section its own materiality, so the resolved figure must differ from the
    // engagement's 278.
    e.accounts[1].specific_materiality = records::test::override_materiality();
    const CommandAnswer answer =
        caller_.call("resolve_audit_account_facts", with_engagement(e, ",\"accountId\":\"acc-pay\""));
    ASSERT_TRUE(answer.ok) << answer.json;
    auto facts = records::ResolvedEngagementFacts::read_json(answer.json);
    ASSERT_TRUE(facts) << answer.json;
    // The section's override wins over the engagement's performance materiality.
    EXPECT_EQ(facts->specific_materiality, dec("1500.00"));
    EXPECT_EQ(answer.json, json_of(project::resolve_engagement_facts(e, "acc-pay").value()));
    // An empty id is a readable argument, so it reaches the lookup and fails there like any
    // unknown one.
    EXPECT_EQ(error_of(caller_.call("resolve_audit_account_facts", with_engagement(e, ",\"accountId\":\"\""))),
              CommandError::from_issue(issue("ACCOUNT_NOT_FOUND", "No account '' in this engagement.", "accountId")));
}

// ---------------------------------------------------------------------------------------------
// set_audit_account_project

std::string project_arguments(std::string_view account_id, const AuditProject& p) {
    // Starts with a comma because the text is placed after the engagement by with_engagement.
    return ",\"accountId\":" + json_text(account_id) + ",\"project\":" + json_of(p);
}

TEST_F(EngagementCommandsTest, SetProjectStoresItAndKeepsEveryFinalisedRun) {
    const AuditProject finalised = project::test::finalised_project();
    const AuditProject revised = project::test::revised_project();
    // Confirms that the sample has a second finalised run; without it, this test would not show a
    // project growing beyond the stored one.
    ASSERT_EQ(revised.finalised_snapshots.size(), 2u);
    const Engagement before = with_project(finalised);
    const Engagement e = engagement_of(
        caller_.call("set_audit_account_project", with_engagement(before, project_arguments("acc-rev", revised))));
    // The replacement is accepted because it still holds the run finalised earlier and adds to it.
    EXPECT_EQ(e.accounts[0].project, revised);
    EXPECT_EQ(e.accounts[1], before.accounts[1]);
    expect_sealed(e, before.revision);
}

// The page may hand the section's saved working method with the project: both go in under one
// revision; without it, the section keeps what it had.
TEST_F(EngagementCommandsTest, SetProjectTakesTheSectionsWorkingMethodWhenGiven) {
    const AuditProject finalised = project::test::finalised_project();
    // A copy is reopened, so the original remains available for storing first and for its method.
    AuditProject reopened = finalised;
    ASSERT_TRUE(project::reopen_project(reopened, "lead", "Add a unit", project::test::kReopened));
    // Both members are optional and are dereferenced on the next line, so the test stops here if
    // either is missing.
    ASSERT_TRUE(finalised.risk_config && finalised.sampling_plan);
    records::WorkingMethod method{*finalised.risk_config, *finalised.sampling_plan};
    // A changed seed makes the working method differ from the project's own plan, so finding it in
    // the reply shows that it came from the argument.
    method.sampling_plan.seed = std::string(64, 'b');
    const Engagement before = with_project(finalised);
    const Engagement e = engagement_of(caller_.call(
        "set_audit_account_project",
        with_engagement(before, project_arguments("acc-rev", reopened) + ",\"workingMethod\":" + json_of(method))));
    EXPECT_EQ(e.accounts[0].project, reopened);
    EXPECT_EQ(e.accounts[0].working_method, method);
    expect_sealed(e, before.revision);

    // Sends the same project to the updated engagement, this time without the member. Leaving it
    // out means "keep", not "clear".
    const Engagement kept = engagement_of(
        caller_.call("set_audit_account_project", with_engagement(e, project_arguments("acc-rev", reopened))));
    EXPECT_EQ(kept.accounts[0].working_method, method);
    // Measured from the first reply, so after two calls the revision stands two above the starting
    // one.
    expect_sealed(kept, e.revision);
}

TEST_F(EngagementCommandsTest, SetProjectRefusesAProjectOfAnotherSectionOrOneThatDropsEvidence) {
    // The section holds two finalised runs, which lets the loop below try projects that lack one
    // or both of them.
    const Engagement holding = with_project(project::test::revised_project());
    // A project records the section it was made for, and storing it under another one would tie
    // its evidence to the wrong account.
    EXPECT_EQ(
        error_of(
            caller_.call("set_audit_account_project",
                         with_engagement(holding, project_arguments("acc-pay", project::test::created_project())))),
        CommandError::from_issue(issue("ACCOUNT_PROJECT_MISMATCH",
                                       "This project belongs to section 'acc-rev', not 'acc-pay'.", "accountId")));
    const CommandError dropped = CommandError::from_issue(
        issue("ACCOUNT_HAS_FINALISED_EVIDENCE",
              "'Revenue' carries a finalised selection run that this project does not keep. Replacing it would delete "
              "immutable audit evidence.",
              "project"));
    // Neither project keeps the full set of finalised runs. Holding some of them is not enough:
    // missing one is refused like missing all.
    for (const AuditProject& sent : {project::test::created_project(), project::test::finalised_project()}) {
        EXPECT_EQ(error_of(caller_.call("set_audit_account_project",
                                        with_engagement(holding, project_arguments("acc-rev", sent)))),
                  dropped);
    }
}

TEST_F(EngagementCommandsTest, SetProjectReportsTheProjectsFindingsBeforeTheLookup) {
    AuditProject tampered = project::test::configured_project();
    // Edited after the project was built, so that its content no longer passes the project's own
    // validation.
    tampered.details.account_or_cycle = "Edited by hand";
    const std::vector<ValidationIssue> findings = project::validate_audit_project(tampered);
    // Guards the comparison: with no findings the expected error would be the general one, and the
    // test would prove nothing about the order.
    ASSERT_FALSE(findings.empty());
    // The section "acc-none" does not exist either, yet the project's findings are what comes
    // back, so the project is checked before the lookup.
    EXPECT_EQ(error_of(caller_.call("set_audit_account_project",
                                    with_engagement(three_sections(), project_arguments("acc-none", tampered)))),
              project_error_to_ui(findings));
}

// ---------------------------------------------------------------------------------------------
// Arguments are read in order; the first bad one is reported and nothing runs.

TEST_F(EngagementCommandsTest, ReportsTheFirstBadArgument) {
    struct Case {
        std::string command;
        std::string arguments;
        // The argument that the reply must name.
        std::string key;
    };
    const std::string engagement = json_of(three_sections());
    // The bad arguments are missing, of the wrong type, incomplete, null or holding an unknown
    // name. Where two are bad, as with the empty engagement and empty details, the earlier one is
    // named. A null project is refused, though null judgements are accepted elsewhere, since the
    // project is required.
    const std::vector<Case> cases = {
        {"create_audit_engagement", R"({"details":{}})", "engagementId"},
        {"update_audit_engagement_details", R"({"engagement":{},"details":{}})", "engagement"},
        {"upsert_audit_engagement_account", "{\"engagement\":" + engagement + "}", "account"},
        {"remove_audit_engagement_account", "{\"engagement\":" + engagement + ",\"accountId\":7}", "accountId"},
        {"plan_audit_account_sample", "{\"engagement\":" + engagement + ",\"populationAmount\":\"1\"}", "accountId"},
        {"derive_audit_account_factor",
         "{\"engagement\":" + engagement + R"(,"accountId":"acc-rev","judgements":[{"assertion":"x"}]})", "judgements"},
        {"resolve_audit_account_facts", R"({"accountId":"acc-rev"})", "engagement"},
        {"set_audit_account_project", "{\"engagement\":" + engagement + R"(,"accountId":"acc-rev","project":null})",
         "project"},
    };
    for (const Case& c : cases) {
        const CommandAnswer answer = caller_.call(c.command, c.arguments);
        ASSERT_FALSE(answer.ok) << c.command;
        // The reply is a JSON string that names both the argument and the command. The reason
        // after the colon is left open, so its wording can change without breaking this test.
        EXPECT_TRUE(answer.json.starts_with("\"invalid args `" + c.key + "` for command `" + c.command + "`: "))
            << answer.json;
    }
}

}  // namespace
}  // namespace quarrow::commands
