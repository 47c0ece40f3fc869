// The paired preview and finalisation through the dispatcher: a debit side and a credit side drawn
// from one project sent as JSON, with the clock stopped so that the times they record can be checked.
#include "commands/paired_selection_commands.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "commands/command_reply.h"
#include "commands/stand_ins.h"
#include "import/import_run.h"
#include "import/population_build.h"
#include "project/import_acceptance.h"
#include "project/lifecycle_inputs.h"
#include "project/project_command_result.h"
#include "project/project_validation.h"
#include "selection/selection_preview.h"
#include "support/command_calls.h"
#include "support/preview_inputs.h"
#include "support/risk_inputs.h"
#include "support/script_spaces.h"
#include "support/selection_samples.h"
#include "support/worksheet_builder.h"

namespace quarrow::commands {
namespace {

using project::test::agreeing_config;
using project::test::finalisable_project;
using project::test::must;
using project::test::random_plan;
using quarrow::testing::answer_without_workers;
using quarrow::testing::CommandAnswer;
using quarrow::testing::CommandCaller;
using quarrow::testing::json_text;
using records::AuditProject;
using records::PopulationDefinition;
using records::SignScope;
using K = records::ProjectHistoryKind;

// After every time the lifecycle fixtures record.
const platform::Timestamp kNow = records::test::at("2025-03-03T09:00:00Z");
// The same instant as kNow, in the form the finalised records are expected to write it: with the
// offset +00:00, not Z. It is compared as text, so the spelling of the offset matters as much as
// the time.
constexpr const char* kNowText = "2025-03-03T09:00:00+00:00";

// A definition of one sign, for line units and with no account codes unless a test gives them.
// Without codes each side of the sample project has units to draw; codes that match no row make
// the side fail to build, which is how the tests get a skipped side.
PopulationDefinition side(SignScope sign, std::vector<std::string> codes = {},
                          records::SamplingUnitKind unit = records::SamplingUnitKind::line) {
    return quarrow::testing::definition_of(unit, sign, std::move(codes));
}
const PopulationDefinition kDebits = side(SignScope::debits);
const PopulationDefinition kCredits = side(SignScope::credits);
// No row carries this code.
const PopulationDefinition kNoDebits = side(SignScope::debits, {"9999"});
const PopulationDefinition kNoCredits = side(SignScope::credits, {"9999"});

template <class R>
std::string json_of(const R& record) {
    std::string out;
    records::write_json_compact(record, out);
    return out;
}

// The five arguments both commands share, then the rest as given (each starting with a comma).
std::string pair_arguments(const AuditProject& p, const PopulationDefinition& debit, const PopulationDefinition& credit,
                           const std::string& rest, const records::SamplingPlan& plan = random_plan()) {
    // The member names are the ones the commands read their arguments by. The risk settings are
    // always worked out from the project being sent, so a test that needs other settings has to
    // put its JSON together by hand.
    return "{\"project\":" + json_of(p) + ",\"debitDefinition\":" + json_of(debit) +
           ",\"creditDefinition\":" + json_of(credit) + ",\"riskConfig\":" + json_of(agreeing_config(p)) +
           ",\"samplingPlan\":" + json_of(plan) + rest + "}";
}

// The run ID and actor go through json_text, so tabs, spaces and unusual characters reach the
// command as given. Nothing is trimmed here: several tests rely on the command receiving the
// padding and trimming it itself.
std::string finalise_rest(const std::string& run_id, const std::string& actor = "lead") {
    return ",\"runId\":" + json_text(run_id) + ",\"actor\":" + json_text(actor);
}

// Reads a successful answer back into its record. A function that returns a value cannot use
// ASSERT, so a failed call or an unreadable answer is reported and a default R is returned.
// Callers therefore assert that optional sides and snapshots are present before they use them.
template <class R>
R reply_of(const CommandAnswer& answer) {
    EXPECT_TRUE(answer.ok) << answer.json.substr(0, 600);
    auto read = records::read_json_document<R>(answer.json);
    EXPECT_TRUE(read.has_value()) << answer.json.substr(0, 600);
    return read.value_or(R{});
}

// The counterpart of reply_of for refusals. It suits only errors sent as a CommandError object; an
// unreadable argument is answered with a bare JSON string, so the test for that looks at the text
// directly.
CommandError error_of(const CommandAnswer& answer) {
    EXPECT_FALSE(answer.ok);
    auto read = records::read_json_document<CommandError>(answer.json);
    EXPECT_TRUE(read.has_value()) << answer.json.substr(0, 600);
    return read.value_or(CommandError{});
}

// Gets the expected reason by building the same population and taking the error it gives, so only
// the words around that message are fixed here. The definition must be one that fails to build
// against this project.
std::string empty_side_reason(std::string_view label, const AuditProject& p, const PopulationDefinition& definition) {
    auto built = import::build_population(p.accepted_import->import_result, definition);
    EXPECT_FALSE(built.has_value());
    // The failed expectation above does not stop the function, so the error is read only when
    // there is no built population to hold in its place.
    return "No " + std::string(label) + " population: " + (built ? std::string() : built.error().message());
}

// The kinds of the events after the first `from`.
std::vector<K> kinds_after(const AuditProject& p, std::size_t from) {
    // Callers pass the length of the history they sent, so only the events the command added are
    // compared. If nothing was added the result is empty.
    std::vector<K> out;
    for (std::size_t i = from; i < p.history.size(); ++i) out.push_back(p.history[i].kind);
    return out;
}

// Four events for the debit side, one reopening, then four for the credit side: nine in all, with
// the reopening at offset 4. The first finalisation closes the project, so the second side cannot
// begin until it is reopened.
const std::vector<K> kBothSides = {
    K::population_built, K::risk_or_plan_updated, K::preview_created, K::selection_finalised, K::reopened,
    K::population_built, K::risk_or_plan_updated, K::preview_created, K::selection_finalised};
// With a single side there is no second run to make room for, so no reopening appears.
const std::vector<K> kOneSide = {K::population_built, K::risk_or_plan_updated, K::preview_created,
                                 K::selection_finalised};

// Takes the project by value, so the caller's own copy stays finalised. The project passed in must
// be one that can be reopened, or the must call fails.
AuditProject reopened_after(AuditProject p) {
    must(project::reopen_project(p, "lead", "Another look", kNow));
    return p;
}

const char* const kPreview = "preview_audit_selection_pair";
const char* const kFinalise = "finalise_audit_selection_pair";

// Every test gets a fixture of its own and so a new caller. Both helpers send the whole project
// with each call, and nothing is carried from one call to the next but what a test passes on
// itself.
class PairedCommands : public ::testing::Test {
protected:
    CommandAnswer preview(const AuditProject& p, const PopulationDefinition& debit, const PopulationDefinition& credit,
                          const std::string& actor = "auditor") {
        return caller_.call(kPreview, pair_arguments(p, debit, credit, ",\"actor\":" + json_text(actor)));
    }
    // Takes the closing arguments as text rather than a run ID and an actor, so that a test can
    // add an override, or a malformed one, after them.
    CommandAnswer finalise(const AuditProject& p, const PopulationDefinition& debit, const PopulationDefinition& credit,
                           const std::string& rest) {
        return caller_.call(kFinalise, pair_arguments(p, debit, credit, rest));
    }
    // The clock is stopped at kNow, which lets the tests compare recorded times for equality
    // instead of within a margin.
    CommandCaller caller_{kNow};
};

// The side as the single-run operations make it on a copy of the project received.
SideSelectionPreview expected_side(AuditProject p, const PopulationDefinition& definition) {
    // Worked out from the project before the steps below change it, just as pair_arguments works
    // it out from the project it sends.
    const records::RiskConfig config = agreeing_config(p);
    // The steps follow the order of the events a finalised side leaves behind: population, then
    // risk and plan, then preview. The preview comes last because it draws from what the first two
    // have set on the project.
    must(project::build_project_population(p, definition, "auditor", kNow));
    // The risk factor policy is pinned here by hand, while the command is sent the plain plan. The
    // two results can match only if the command's draw comes out as one made with a pinned plan.
    must(project::set_project_risk_and_plan(p, config, project::pin_default_risk_factor_policy(random_plan()),
                                            "auditor", kNow));
    must(project::preview_project_selection(p, "auditor", kNow));
    // Worked out from the import and the definition alone, not from the project's changed state,
    // so it can be done after the preview.
    auto lines = import::set_aside_lines(p.accepted_import->import_result, definition);
    EXPECT_TRUE(lines.has_value());
    return SideSelectionPreview{definition, *p.population, *p.current_preview,
                                commands::SideSetAside{lines->other_side, lines->no_movement}};
}

TEST_F(PairedCommands, PreviewDrawsEachSideFromTheProjectAsReceived) {
    const AuditProject sent = finalisable_project();
    // The actor is sent with spaces around it while expected_side uses the bare name, so the
    // equalities below also need the command to trim it wherever a side records it.
    const CommandAnswer answer = preview(sent, kDebits, kCredits, " auditor ");
    const auto reply = reply_of<PairedSelectionPreview>(answer);
    ASSERT_TRUE(reply.debit.has_value());
    ASSERT_TRUE(reply.credit.has_value());
    EXPECT_EQ(*reply.debit, expected_side(sent, kDebits));
    EXPECT_EQ(*reply.credit, expected_side(sent, kCredits));
    // Guards against both halves of the reply being drawn from one definition, which a comparison
    // of a side with itself would not show.
    EXPECT_NE(reply.debit->population.population_fingerprint, reply.credit->population.population_fingerprint);
    EXPECT_TRUE(reply.skipped_sides.empty());
    // Nothing is kept between calls: the same project gives the same bytes.
    EXPECT_EQ(preview(sent, kDebits, kCredits, " auditor ").json, answer.json);
}

// A manual addition forced into the sample, added before the stopped clock.
records::ManualAddition manual(std::string unit_id) {
    return records::ManualAddition{std::move(unit_id), "auditor", "Known dispute", "2025-03-01T09:00:00Z"};
}

// Finds a real unit ID by building the population, so no ID is written into the tests. The
// definition must match at least one unit, since front() has no meaning on an empty list; a failed
// build gives an empty string.
std::string first_unit(const AuditProject& p, const PopulationDefinition& definition) {
    auto built = import::build_population(p.accepted_import->import_result, definition);
    EXPECT_TRUE(built.has_value() && !built->units.empty());
    return built ? built->units.front().unit_id : std::string();
}

// Looks only at the ID, so a unit forced in by hand and one drawn at random look the same here.
// The test that uses it also checks the manual additions held in each snapshot's plan, which
// settles where each one went.
bool selects(const records::SelectionPreview& preview, std::string_view unit_id) {
    for (const auto& unit : preview.selected_units) {
        if (unit.unit_id == unit_id) return true;
    }
    return false;
}

// A ledger line lies on one side only, so each side draws the manual additions of its own units;
// one plan carrying both used to be refused by whichever side lacked a unit.
TEST_F(PairedCommands, EachSideDrawsTheManualAdditionsOfItsOwnUnits) {
    const AuditProject sent = finalisable_project();
    const std::string debit_unit = first_unit(sent, kDebits);
    const std::string credit_unit = first_unit(sent, kCredits);
    records::SamplingPlan plan = random_plan();
    // The credit unit is put first, against the order of the sides. A split that went by position
    // in the list, rather than by which population holds the unit, would give each side the wrong
    // one.
    plan.manual_additions = {manual(credit_unit), manual(debit_unit)};

    const auto previewed = reply_of<PairedSelectionPreview>(
        caller_.call(kPreview, pair_arguments(sent, kDebits, kCredits, ",\"actor\":\"auditor\"", plan)));
    ASSERT_TRUE(previewed.debit && previewed.credit);
    EXPECT_TRUE(selects(previewed.debit->preview, debit_unit));
    EXPECT_FALSE(selects(previewed.debit->preview, credit_unit));
    EXPECT_TRUE(selects(previewed.credit->preview, credit_unit));

    const auto finalised = reply_of<PairedFinalisationResult>(
        caller_.call(kFinalise, pair_arguments(sent, kDebits, kCredits, finalise_rest("Q4"), plan)));
    const AuditProject& p = finalised.workspace.project;
    EXPECT_TRUE(finalised.workspace.validation_issues.empty());
    // Two additions were sent in one plan, but each snapshot must keep just the one that belongs
    // to its side. A snapshot holding both would record a plan that names a unit outside its own
    // population.
    ASSERT_EQ(p.finalised_snapshots.size(), 2u);
    EXPECT_EQ(p.finalised_snapshots[0].sampling_plan.manual_additions,
              std::vector<records::ManualAddition>{manual(debit_unit)});
    EXPECT_EQ(p.finalised_snapshots[1].sampling_plan.manual_additions,
              std::vector<records::ManualAddition>{manual(credit_unit)});
}

// Searches by the issue's code rather than its message, so a change of wording does not affect it.
bool says_nothing_left(const records::SelectionPreview& preview) {
    for (const auto& issue : preview.issues) {
        if (issue.code == records::SelectionIssueCode::no_residual_to_sample) return true;
    }
    return false;
}

// Under monetary-unit sampling, a side whose every unit is already tested in full has no residual
// to draw from: it stands on those items and says so, and the other side draws as planned. This
// used to refuse the whole pair without naming the side.
TEST_F(PairedCommands, ASideWhollyCarvedOutUnderMonetaryUnitsStandsOnItsItems) {
    const AuditProject sent = finalisable_project();
    auto debits = import::build_population(sent.accepted_import->import_result, kDebits);
    ASSERT_TRUE(debits.has_value() && !debits->units.empty());
    records::SamplingPlan plan = project::test::random_plan();
    auto judgement = records::test::receivables_judgement();
    judgement.specific_materiality = quarrow::testing::dec("100");
    plan.method = records::SamplingMethod::MonetaryUnitSampling{judgement};
    // Names every debit unit and no credit unit, which leaves the debit side nothing to draw from
    // while the credit side's population is untouched.
    for (const auto& unit : debits->units) plan.manual_additions.push_back(manual(unit.unit_id));

    const auto previewed = reply_of<PairedSelectionPreview>(
        caller_.call(kPreview, pair_arguments(sent, kDebits, kCredits, ",\"actor\":\"auditor\"", plan)));
    ASSERT_TRUE(previewed.debit && previewed.credit);
    EXPECT_TRUE(previewed.skipped_sides.empty());
    const records::SelectionPreview& debit = previewed.debit->preview;
    EXPECT_EQ(debit.selected_units.size(), debits->units.size());
    // No monetary-unit plan is worked out when nothing is left to sample, so its absence is part
    // of the expected result. The credit side has one from the same plan, which shows that the
    // method was still in force.
    EXPECT_FALSE(debit.mus_plan.has_value());
    EXPECT_TRUE(says_nothing_left(debit));
    EXPECT_TRUE(previewed.credit->preview.mus_plan.has_value());
    EXPECT_FALSE(says_nothing_left(previewed.credit->preview));

    const auto finalised = reply_of<PairedFinalisationResult>(
        caller_.call(kFinalise, pair_arguments(sent, kDebits, kCredits, finalise_rest("Q4"), plan)));
    const AuditProject& p = finalised.workspace.project;
    EXPECT_TRUE(finalised.workspace.validation_issues.empty());
    ASSERT_EQ(p.finalised_snapshots.size(), 2u);
    EXPECT_EQ(p.finalised_snapshots[0].sample_run.run_id, "Q4 \u2014 Debits");
    EXPECT_FALSE(p.finalised_snapshots[0].sample_run.mus_plan.has_value());
    // The finalised run must hold the units the preview showed, so what the auditor looked at is
    // what gets recorded.
    EXPECT_EQ(p.finalised_snapshots[0].sample_run.selected_units, debit.selected_units);
    EXPECT_TRUE(p.finalised_snapshots[1].sample_run.mus_plan.has_value());
}

// A side's plan that cannot be drawn is refused with the side named before the cause.
TEST_F(PairedCommands, ARefusedSideIsNamed) {
    const AuditProject sent = finalisable_project();
    records::SamplingPlan plan = project::test::random_plan();
    auto judgement = records::test::receivables_judgement();
    // With high assurance already obtained under every judgement, the method cannot arrive at a
    // sampling interval, and that is the cause the error must give. The plan goes to both sides;
    // the debit side is tried first, so the error carries its name.
    for (auto& held : judgement.judgements) held.assurance_obtained = records::AssuranceLevel::high;
    plan.method = records::SamplingMethod::MonetaryUnitSampling{judgement};
    const CommandError error =
        error_of(caller_.call(kPreview, pair_arguments(sent, kDebits, kCredits, ",\"actor\":\"auditor\"", plan)));
    EXPECT_TRUE(error.message.starts_with("Debits side: ")) << error.message;
    EXPECT_NE(error.message.find("no sampling interval exists"), std::string::npos) << error.message;
}

// The section's rules stand for both sides: a rule on a column the ledger lacks is the section's,
// named once and before either side is built or finalised, not under the first side's name.
TEST_F(PairedCommands, ARuleOfTheSectionIsRefusedOnceAsTheSections) {
    const AuditProject sent = finalisable_project();
    records::RiskConfig config = agreeing_config(sent);
    config.rules = {quarrow::testing::risk::rule(
        "R-region", records::RiskRuleDefinition::CustomColumn{"region", records::predicate::Equals{"North", false}})};
    const std::string said =
        "The section's rules, for both sides: Rule 'R-region': the ledger has no column mapped as Custom risk "
        "'region'; map one under Adjust the reading.";
    // Both commands must refuse in the same words. The first member of each pair is a plain
    // pointer and the second is made a std::string explicitly, so that the two pairs have one type
    // and can stand in the same braced list.
    for (const auto& [command, rest] :
         {std::pair{kPreview, std::string(",\"actor\":\"auditor\"")}, std::pair{kFinalise, finalise_rest("Q4")}}) {
        // Written out rather than made by pair_arguments, which would send the agreeing risk
        // settings and lose the rule under test.
        const std::string arguments = "{\"project\":" + json_of(sent) + ",\"debitDefinition\":" + json_of(kDebits) +
                                      ",\"creditDefinition\":" + json_of(kCredits) +
                                      ",\"riskConfig\":" + json_of(config) +
                                      ",\"samplingPlan\":" + json_of(random_plan()) + rest + "}";
        EXPECT_EQ(error_of(caller_.call(command, arguments)),
                  CommandError::from_issue(
                      records::ValidationIssue::with_message("AUDIT_RISK_OR_PLAN_INVALID", said, "riskConfig")))
            << command;
    }
}

// Two strata of one name are the section's fault, named once before either side is built.
TEST_F(PairedCommands, StrataOfOneNameAreRefusedOnceBeforeEitherSide) {
    const AuditProject sent = finalisable_project();
    records::SamplingMethod::Stratified method;
    // The IDs differ and the bands meet at 100 without repeating one another, so what the two
    // strata share is the name. The refusal must come from the name, even though the IDs would
    // tell them apart.
    method.strata = {{"s-low", "Band", records::StratumMembership::AmountBand{std::nullopt, "100"}, 1},
                     {"s-mid", "Band", records::StratumMembership::AmountBand{"100", std::nullopt}, 1}};
    method.unassigned = records::UnassignedStratumPolicy::ExcludeWithIssue{};
    const records::SamplingPlan plan = quarrow::testing::preview::plan_of(std::move(method));
    const std::string said =
        "Two strata are named 'Band'; the working paper tells strata apart by name, so a reviewer could not tell "
        "them apart. Give each stratum a name of its own.";
    for (const auto& [command, rest] :
         {std::pair{kPreview, std::string(",\"actor\":\"auditor\"")}, std::pair{kFinalise, finalise_rest("Q4")}}) {
        EXPECT_EQ(error_of(caller_.call(command, pair_arguments(sent, kDebits, kCredits, rest, plan))),
                  CommandError::from_issue(
                      records::ValidationIssue::with_message("AUDIT_RISK_OR_PLAN_INVALID", said, "samplingPlan")))
            << command;
    }
}

// An ID found on neither side cannot be handed to either of them. If the split simply dropped it,
// the auditor's addition would vanish without a word, so the command has to refuse it.
TEST_F(PairedCommands, AManualAdditionOnNeitherSideIsRefusedAsASingleRunRefusesIt) {
    const AuditProject sent = finalisable_project();
    records::SamplingPlan plan = random_plan();
    // The first addition is a real credit unit, so the refusal has to single out the unknown one;
    // the message is checked for that ID.
    plan.manual_additions = {manual(first_unit(sent, kCredits)), manual("no-such-unit")};
    const std::pair<const char*, std::string> calls[] = {
        {kPreview, pair_arguments(sent, kDebits, kCredits, ",\"actor\":\"auditor\"", plan)},
        {kFinalise, pair_arguments(sent, kDebits, kCredits, finalise_rest("Q4"), plan)}};
    for (const auto& [command, arguments] : calls) {
        const CommandError error = error_of(caller_.call(command, arguments));
        EXPECT_NE(error.message.find("That unit ID is not in this population"), std::string::npos) << error.message;
        EXPECT_NE(error.message.find("no-such-unit"), std::string::npos) << error.message;
    }
}

// An empty pair is a valid answer for a preview, with a reason for each side. Finalising the same
// pair is refused with AUDIT_PAIR_BOTH_SIDES_EMPTY, since there would be no run to record.
TEST_F(PairedCommands, PreviewWithNeitherSideAnswersBothSkippedInSideOrder) {
    const AuditProject sent = finalisable_project();
    const CommandAnswer answer = preview(sent, kNoDebits, kNoCredits);
    const auto reply = reply_of<PairedSelectionPreview>(answer);
    EXPECT_FALSE(reply.debit.has_value());
    EXPECT_FALSE(reply.credit.has_value());
    EXPECT_EQ(reply.skipped_sides,
              (std::vector<SkippedSide>{{"Debits", empty_side_reason("Debits", sent, kNoDebits)},
                                        {"Credits", empty_side_reason("Credits", sent, kNoCredits)}}));
    // The text is checked as well as the record read from it: an absent side is written as null
    // rather than left out, and the members keep this order.
    EXPECT_TRUE(answer.json.starts_with(R"({"debit":null,"credit":null,"skippedSides":[{"side":"Debits","reason":")"))
        << answer.json;
}

TEST_F(PairedCommands, FinaliseBothSidesUnderOnePairIdWithAReopeningBetween) {
    const AuditProject sent = finalisable_project();
    const CommandAnswer answer = finalise(sent, kDebits, kCredits, finalise_rest("  Q4  ", " lead "));
    const auto reply = reply_of<PairedFinalisationResult>(answer);
    const AuditProject& p = reply.workspace.project;
    EXPECT_TRUE(reply.workspace.validation_issues.empty());
    EXPECT_TRUE(reply.outcome.skipped_sides.empty());
    EXPECT_EQ(p.status, records::ProjectStatus::finalised);
    // The revision goes up once for the reopening between the sides, not once for each side
    // finalised. A pair with one side leaves it unchanged.
    EXPECT_EQ(p.revision, sent.revision + 1);
    ASSERT_EQ(p.finalised_snapshots.size(), 2u);
    const auto& debit = p.finalised_snapshots[0];
    const auto& credit = p.finalised_snapshots[1];
    // Each run's ID is the trimmed pair ID, an em dash between spaces, and the side's label. Both
    // runs live in one project, where run IDs may not repeat, so the label is what keeps them
    // apart; the pair ID is what joins them again.
    EXPECT_EQ(debit.sample_run.run_id, "Q4 \u2014 Debits");
    EXPECT_EQ(credit.sample_run.run_id, "Q4 \u2014 Credits");
    EXPECT_EQ(debit.pair_id, std::optional<std::string>("Q4"));
    EXPECT_EQ(credit.pair_id, std::optional<std::string>("Q4"));
    EXPECT_EQ(debit.population_definition, kDebits);
    EXPECT_EQ(credit.population_definition, kCredits);
    // The credit side revises the debit side's run, as any run after a reopening does.
    EXPECT_EQ(credit.sample_run.prior_run_id, std::optional<std::string>("Q4 \u2014 Debits"));
    for (const auto& s : p.finalised_snapshots) {
        EXPECT_EQ(s.sample_run.actor, "lead");
        EXPECT_EQ(s.sample_run.finalised_at, kNowText);
    }
    EXPECT_EQ(kinds_after(p, sent.history.size()), kBothSides);
    // The debit side adds four events at offsets 0 to 3 after those that were sent, so offset 4 is
    // the reopening.
    const records::ProjectHistoryEvent& reopening = p.history[sent.history.size() + 4];
    EXPECT_EQ(reopening.note, "Project reopened: Paired run Q4: proceeding to the Credits side.");
    EXPECT_EQ(reopening.at, kNow);
    // The workspace in the reply must be the same as the validated response made directly from the
    // final project, so a pair leaves the page with nothing special to handle.
    EXPECT_EQ(reply.workspace, project::validated_project_response(p));
}

TEST_F(PairedCommands, FinaliseOnlyTheCreditSideWithoutReopening) {
    const AuditProject sent = finalisable_project();
    const auto reply = reply_of<PairedFinalisationResult>(finalise(sent, kNoDebits, kCredits, finalise_rest("Q4")));
    const AuditProject& p = reply.workspace.project;
    ASSERT_EQ(p.finalised_snapshots.size(), 1u);
    EXPECT_EQ(p.finalised_snapshots[0].sample_run.run_id, "Q4 \u2014 Credits");
    // The debit side is skipped before anything is finalised, so the project is still open when
    // the credit side starts. It needs no reopening, and the revision stays as it was.
    EXPECT_EQ(p.revision, sent.revision);
    EXPECT_EQ(kinds_after(p, sent.history.size()), kOneSide);
    // The skipped side is still reported, with its reason, although the finalisation succeeded.
    EXPECT_EQ(reply.outcome.skipped_sides,
              (std::vector<SkippedSide>{{"Debits", empty_side_reason("Debits", sent, kNoDebits)}}));
}

// A reopened project is finalised at once on its first side; that side revises the old run.
TEST_F(PairedCommands, AReopenedProjectNeedsNoExtraReopeningBeforeItsFirstSide) {
    const AuditProject sent = reopened_after(project::test::finalised_project());
    const auto reply = reply_of<PairedFinalisationResult>(finalise(sent, kDebits, kCredits, finalise_rest("Q5")));
    const AuditProject& p = reply.workspace.project;
    // The old run is at index 0, followed by the pair's debit and credit runs. The debit run at
    // index 1 therefore names "run-1" as the run it revises.
    ASSERT_EQ(p.finalised_snapshots.size(), 3u);
    EXPECT_EQ(p.finalised_snapshots[1].sample_run.prior_run_id, std::optional<std::string>("run-1"));
    // The reopening made before the call is already counted in the revision that was sent; the one
    // added here is for the reopening between the two sides.
    EXPECT_EQ(p.revision, sent.revision + 1);
    EXPECT_EQ(kinds_after(p, sent.history.size()), kBothSides);
}

// The override is the trimmed actor's, as the runs record them, authorised at their instant.
TEST_F(PairedCommands, AnOverrideIsAuthorisedByTheTrimmedActorAtTheFinalisationInstant) {
    PopulationDefinition debit = kDebits;
    PopulationDefinition credit = kCredits;
    // The control total is what makes an override necessary. Other tests finalise plain kDebits
    // and kCredits without one, while these definitions are refused in the last check below when
    // no override is sent.
    debit.control_total = credit.control_total = records::ControlTotalCompare{"1.00", std::nullopt};
    const AuditProject sent = finalisable_project();
    // Kept apart from the override, so that the accepted call and the refused one differ in
    // nothing else.
    const std::string rest = finalise_rest("Q4", " lead ");
    const auto reply = reply_of<PairedFinalisationResult>(
        finalise(sent, debit, credit, rest + ",\"firmPolicyOverride\":[\"Agreed with the partner\",\"FP-7\"]"));
    ASSERT_EQ(reply.workspace.project.finalised_snapshots.size(), 2u);
    for (const auto& s : reply.workspace.project.finalised_snapshots) {
        // The page sends only the reason and the reference, in that order. The name comes from the
        // actor argument and the time from the command's clock, so neither can be supplied with
        // the override itself.
        EXPECT_EQ(s.sample_run.firm_policy_override,
                  (records::FirmPolicyOverride{"lead", "Agreed with the partner", "FP-7", kNowText}));
        EXPECT_EQ(s.sample_run.firm_policy_override->authorized_at, s.sample_run.finalised_at);
    }
    // Without it the debit side is refused.
    EXPECT_EQ(error_of(finalise(sent, debit, credit, rest)).code, "AUDIT_SELECTION_FINALISATION_FAILED");
}

// The credit side's run ID was taken by an earlier single run: the debit side is finalised in the
// worker, the credit side fails, and the page receives only the error, naming that side.
TEST_F(PairedCommands, ACreditSideFailingAfterTheDebitSideAnswersOnlyTheError) {
    AuditProject p = finalisable_project();
    must(project::finalise_project_selection(p, project::test::finalisation("Q4 \u2014 Credits"), std::nullopt));
    const CommandError error = error_of(finalise(reopened_after(std::move(p)), kDebits, kCredits, finalise_rest("Q4")));
    // The message and field are those of a repeated run ID, with the side's name put in front of
    // the message.
    EXPECT_EQ(error, CommandError::from_issue(records::ValidationIssue::make(
                         "AUDIT_RUN_ID_DUPLICATE",
                         "Credits side: Every finalised selection or revision requires a new run ID.",
                         "finalisationMetadata.runId")));
}

// A pair ID is never used twice: here the new run's one side would be joined to the old run's other.
TEST_F(PairedCommands, AReopenedProjectCannotBeFinalisedAgainUnderAnEarlierPairId) {
    const auto first =
        reply_of<PairedFinalisationResult>(finalise(finalisable_project(), kNoDebits, kCredits, finalise_rest("Q4")));
    const AuditProject sent = reopened_after(first.workspace.project);
    // The debit run's own ID would be new, so a check of run IDs alone would accept this call and
    // pair two unrelated runs. The pair ID has to be compared as well, after trimming, so the
    // spaces do not make it a new one.
    const CommandError error = error_of(finalise(sent, kDebits, kNoCredits, finalise_rest(" Q4 ")));
    EXPECT_EQ(error, CommandError::from_issue(records::ValidationIssue::make(
                         "AUDIT_RUN_ID_DUPLICATE", "Every finalised selection or revision requires a new run ID.",
                         "finalisationMetadata.runId")));
    // A new pair ID is accepted.
    EXPECT_TRUE(finalise(sent, kDebits, kNoCredits, finalise_rest("Q4b")).ok);
}

// Two lines on account 4000 in one journal: a debit on row 2 and a credit on row 3, imported for
// sampling units of `unit`.
AuditProject two_row_project(records::SamplingUnitKind unit = records::SamplingUnitKind::line) {
    using quarrow::testing::Empty;
    using quarrow::testing::N;
    using quarrow::testing::T;
    quarrow::testing::WorksheetBuilder sheet;
    sheet.row(1, {T("Date"), T("Account"), T("Description"), T("Journal"), T("Debit"), T("Credit")});
    sheet.row(2, {T("2024-03-01"), T("4000"), T("Sale"), T("J-1"), N("125.00"), Empty()});
    sheet.row(3, {T("2024-03-02"), T("4000"), T("Refund"), T("J-1"), Empty(), N("80.00")});
    import::ImportInput in;
    in.worksheet = sheet.build();
    // Rows are counted from 1, as in the sheet built above, while the mapped columns below count
    // from 0: Date is 0, Debit is 4 and Credit is 5.
    in.header_row = 1;
    in.mapping.amount = records::DebitCreditAmounts{4, 5, records::SignConvention::debit_positive};
    in.mapping.transaction_date = 0;
    in.mapping.account_code = 1;
    in.mapping.description = 2;
    in.mapping.journal_number = 3;
    // The import is made for one kind of sampling unit. With journals, both rows fall into J-1, a
    // single unit that holds a debit of 125.00 and a credit of 80.00 and so belongs wholly to
    // neither side.
    in.requirements.sampling_unit = unit;
    auto imported = import::run_import(std::move(in));
    EXPECT_TRUE(imported.has_value());
    AuditProject p = project::test::created_project();
    must(project::accept_validated_import(p, std::move(*imported), "auditor", project::test::kAccepted));
    return p;
}

// A separate function is needed because the refusal cases hold a std::function that takes no
// arguments, and default arguments are not applied when a function is called through one.
AuditProject journal_project() { return two_row_project(records::SamplingUnitKind::journal); }

// The whole reply, byte for byte (kept in tests/fixtures/replies): the members in their order,
// each side's records in their compact form.
TEST_F(PairedCommands, APreviewOfTwoRowsAnswersTheseBytes) {
    const AuditProject p = two_row_project();
    const CommandAnswer answer = caller_.call(
        kPreview, "{\"project\":" + json_of(p) + ",\"debitDefinition\":" + json_of(kDebits) +
                      ",\"creditDefinition\":" + json_of(kCredits) + ",\"riskConfig\":" + json_of(agreeing_config(p)) +
                      ",\"samplingPlan\":" + json_of(random_plan(1)) + ",\"actor\":\"auditor\"}");
    ASSERT_TRUE(answer.ok) << answer.json;
    // The path starts from the source directory, so the test does not depend on where it is run.
    // The comparison is exact: a member moved, a number written differently or a line break added
    // to the stored file makes it fail.
    std::ifstream golden(std::string(QUARROW_SOURCE_DIR) + "/tests/fixtures/replies/paired_preview_two_rows.json");
    ASSERT_TRUE(golden.is_open());
    // The extra parentheses round the first iterator keep this from being read as the declaration
    // of a function.
    const std::string expected((std::istreambuf_iterator<char>(golden)), std::istreambuf_iterator<char>());
    EXPECT_EQ(answer.json, expected);
}

// A project that fails validation because of its revision alone; the rest is the usual finalisable
// sample.
AuditProject broken_project() {
    AuditProject p = finalisable_project();
    p.revision = 0;
    return p;
}

// A refusal: which command, on which project and sides, with which further arguments; the error's
// code, message and its one issue's field.
struct RefusalCase {
    // Becomes the name of the test, so it must be unique among the cases and hold only characters
    // that GoogleTest accepts in a name.
    const char* name;
    const char* command;
    // A function rather than a project, so that each case builds its own when it runs and a
    // failure in building it is reported under that case.
    std::function<AuditProject()> project;
    PopulationDefinition debit;
    PopulationDefinition credit;
    // Passed to pair_arguments as it stands, so it has to begin with a comma.
    std::string rest;
    std::string code;
    std::string message;
    // Left empty where the refusal is not tied to a field, as for a blank actor.
    std::optional<std::string> field;
};

class PairedRefusals : public PairedCommands, public ::testing::WithParamInterface<RefusalCase> {};

// The whole error is compared, so a right code with the wrong message or field still fails.
TEST_P(PairedRefusals, AnswersTheErrorWithItsOneIssue) {
    const RefusalCase& c = GetParam();
    const CommandAnswer answer = caller_.call(c.command, pair_arguments(c.project(), c.debit, c.credit, c.rest));
    const CommandError error = error_of(answer);
    EXPECT_EQ(error, CommandError::from_issue(records::ValidationIssue::make(c.code, c.message, c.field)))
        << answer.json.substr(0, 600);
}

const std::string kActor = ",\"actor\":\"lead\"";
constexpr const char* kImmutable =
    "Reopen the project before changing current working state; prior snapshots remain immutable.";
constexpr const char* kFormulaLike = "A run ID cannot begin with =, +, - or @.";

// The debit side's refusal, which names the side before the cause.
std::string sign_split_message(const char* unit) {
    // Takes the cause from the population error itself, so only the side's name in front of it is
    // fixed here.
    return "Debits side: " +
           import::PopulationError{import::PopulationError::Kind::sign_split_needs_line_units, unit}.message();
}

// Some cases carry two faults in order to fix which check comes first. With the run ID and the
// actor both blank, the run ID is named; with no accepted import and definitions that match no
// row, the missing import is named and not the empty sides. Changing the order of the checks
// changes these answers.
INSTANTIATE_TEST_SUITE_P(
    Commands, PairedRefusals,
    ::testing::Values(
        RefusalCase{"PreviewAFinalisedProject", kPreview, project::test::finalised_project, kDebits, kCredits, kActor,
                    "AUDIT_PROJECT_FINALISED_IMMUTABLE", kImmutable, "status"},
        RefusalCase{"FinaliseAFinalisedProject", kFinalise, project::test::finalised_project, kDebits, kCredits,
                    finalise_rest("Q4"), "AUDIT_PROJECT_FINALISED_IMMUTABLE", kImmutable, "status"},
        RefusalCase{"PreviewWithABlankActor", kPreview, finalisable_project, kDebits, kCredits, ",\"actor\":\" \"",
                    "AUDIT_REQUIRED_VALUE_MISSING", "A nonblank paired preview actor is required.", std::nullopt},
        RefusalCase{"FinaliseWithABlankRunIdAndActor", kFinalise, finalisable_project, kDebits, kCredits,
                    finalise_rest(" ", ""), "AUDIT_REQUIRED_VALUE_MISSING",
                    "A nonblank paired finalisation run ID is required.", std::nullopt},
        RefusalCase{"FinaliseWithABlankActor", kFinalise, finalisable_project, kDebits, kCredits,
                    finalise_rest("Q4", "\t"), "AUDIT_REQUIRED_VALUE_MISSING",
                    "A nonblank paired finalisation actor is required.", std::nullopt},
        RefusalCase{"PreviewWithoutAnAcceptedImport", kPreview, project::test::created_project, kDebits, kCredits,
                    kActor, "AUDIT_PROJECT_STATE_REQUIRED", "Current project state is missing 'acceptedImport'.",
                    "acceptedImport"},
        RefusalCase{"FinaliseWithoutAnAcceptedImport", kFinalise, project::test::created_project, kNoDebits, kNoCredits,
                    finalise_rest("Q4"), "AUDIT_PROJECT_STATE_REQUIRED",
                    "Current project state is missing 'acceptedImport'.", "acceptedImport"},
        RefusalCase{"FinaliseWithNeitherSide", kFinalise, finalisable_project, kNoDebits, kNoCredits,
                    finalise_rest("Q4"), "AUDIT_PAIR_BOTH_SIDES_EMPTY",
                    "Neither side of this section has a population to sample.", "populationDefinition"},
        // The debit side fails; the credit side, whose lines differ from the import's journals and
        // would fail otherwise, is not tried.
        RefusalCase{"PreviewADebitSideOfJournals", kPreview, journal_project,
                    side(SignScope::debits, {}, records::SamplingUnitKind::journal), kCredits, kActor,
                    "AUDIT_POPULATION_BUILD_FAILED", sign_split_message("Journal"), "populationDefinition"},
        RefusalCase{"FinaliseADebitSideOfJournals", kFinalise, journal_project,
                    side(SignScope::debits, {}, records::SamplingUnitKind::journal), kCredits, finalise_rest("Q4"),
                    "AUDIT_POPULATION_BUILD_FAILED", sign_split_message("Journal"), "populationDefinition"},
        RefusalCase{"RunIdLikeAFormula", kFinalise, finalisable_project, kDebits, kCredits, finalise_rest("=Q4"),
                    "AUDIT_RUN_ID_INVALID", kFormulaLike, std::nullopt},
        RefusalCase{"RunIdLikeASum", kFinalise, finalisable_project, kDebits, kCredits, finalise_rest("+1"),
                    "AUDIT_RUN_ID_INVALID", kFormulaLike, std::nullopt},
        RefusalCase{"RunIdLikeAFunction", kFinalise, finalisable_project, kDebits, kCredits, finalise_rest("@x"),
                    "AUDIT_RUN_ID_INVALID", kFormulaLike, std::nullopt},
        RefusalCase{"RunIdLikeANegativeNumberOnceTrimmed", kFinalise, finalisable_project, kDebits, kCredits,
                    finalise_rest(" -1"), "AUDIT_RUN_ID_INVALID", kFormulaLike, std::nullopt}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });

// A run ID whose first character after any space the working paper takes for one is a formula's
// is refused before either side is finalised, U+FEFF included, which the native trim keeps.
class PairedRunIdAfterAScriptSpace : public PairedCommands,
                                     public ::testing::WithParamInterface<testing::ScriptSpace> {};

TEST_P(PairedRunIdAfterAScriptSpace, IsRefusedWhenAFormulaCharacterFollows) {
    const std::string space(GetParam().utf8);
    const AuditProject p = finalisable_project();
    // Three arrangements for each space: alone, after U+FEFF, and doubled. Removing a single
    // leading character is not enough; the check has to reach the first character that is not a
    // space. For example, two spaces before "@x" must be refused just as "@x" is.
    for (const std::string& run_id : {space + "=Q4", "\uFEFF" + space + "-1", space + space + "@x"}) {
        EXPECT_EQ(error_of(finalise(p, kDebits, kCredits, finalise_rest(run_id))),
                  CommandError::from_issue(
                      records::ValidationIssue::make("AUDIT_RUN_ID_INVALID", kFormulaLike, std::nullopt)))
            << json_text(run_id);
    }
}

INSTANTIATE_TEST_SUITE_P(Commands, PairedRunIdAfterAScriptSpace, ::testing::ValuesIn(testing::SCRIPT_SPACES),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PairedCommands, AnInvalidProjectFailsWithTheChecksFindingsBeforeAnythingElse) {
    const AuditProject broken = broken_project();
    const auto findings = project::validate_audit_project(broken);
    // Without any findings the comparisons below would prove nothing about the order of the
    // checks.
    ASSERT_FALSE(findings.empty());
    // The blank actor here and the formula-like run ID below would each be refused on their own.
    // Getting the validation findings instead shows that the project is checked first.
    EXPECT_EQ(error_of(preview(broken, kDebits, kCredits, " ")), project_error_to_ui(findings));
    EXPECT_EQ(error_of(finalise(broken, kDebits, kCredits, finalise_rest("=Q4"))), project_error_to_ui(findings));
}

TEST_F(PairedCommands, AnswersTheFirstUnreadableArgument) {
    const AuditProject p = finalisable_project();
    // The plan and risk settings are missing here too, but only the credit definition is named,
    // because it is the first of them to be read.
    const CommandAnswer no_credit = caller_.call(
        kPreview, "{\"project\":" + json_of(p) + ",\"debitDefinition\":" + json_of(kDebits) + kActor + "}");
    EXPECT_FALSE(no_credit.ok);
    EXPECT_TRUE(
        no_credit.json.starts_with("\"invalid args `creditDefinition` for command `preview_audit_selection_pair`: "))
        << no_credit.json;
    // The override is read as a list, so an object cannot be used for it. The arguments before it
    // are all readable, which leaves it as the one to be named.
    const CommandAnswer bad_override =
        finalise(p, kDebits, kCredits, finalise_rest("Q4") + ",\"firmPolicyOverride\":{}");
    EXPECT_FALSE(bad_override.ok);
    EXPECT_TRUE(bad_override.json.starts_with(
        "\"invalid args `firmPolicyOverride` for command `finalise_audit_selection_pair`: "))
        << bad_override.json;
}

// Calls each command's body directly, with no worker to run its task, so the task ends up
// cancelled. The command must still answer, with a failure code of its own, rather than leave the
// caller without a reply.
TEST(PairedWorkers, AWorkerThatNeverRunsIsTheCommandsWorkerFailure) {
    struct WorkerCase {
        CommandBody body;
        std::string rest;
        std::string code;
        std::string message;
    };
    const WorkerCase cases[] = {
        {&preview_audit_selection_pair_command, kActor, "AUDIT_PAIR_PREVIEW_WORKER_FAILED",
         "Paired preview worker failed: the task was cancelled"},
        {&finalise_audit_selection_pair_command, finalise_rest("Q4"), "AUDIT_PAIR_FINALISE_WORKER_FAILED",
         "Paired finalise worker failed: the task was cancelled"},
    };
    for (const WorkerCase& c : cases) {
        // Adds the expected code to any failure, since both commands run through the same checks
        // in one test.
        SCOPED_TRACE(c.code);
        const std::optional<std::string> answer =
            answer_without_workers(c.body, pair_arguments(finalisable_project(), kDebits, kCredits, c.rest));
        // No answer at all is a different failure from a wrong one, and it has to stop the test
        // before the value is read.
        ASSERT_TRUE(answer.has_value());
        EXPECT_EQ(*answer, CommandError::make(c.code, c.message).to_json_text());
    }
}

}  // namespace
}  // namespace quarrow::commands
