// The checks of a risk configuration in their fixed order, the readers of its decimals and dates,
// and its two fingerprints.

#include "selection/risk_config.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

#include "platform/hashing.h"
#include "records/record_forms_machinery.h"
#include "selection/risk_evaluation.h"
#include "support/risk_inputs.h"

namespace quarrow::selection {
namespace {

namespace rk = testing::risk;
using records::RiskRuleDefinition;
using R = RiskRuleDefinition;

// Runs the full evaluation and folds its outcome into one string, "passes" on success and the
// error's message otherwise, so accepted and refused configurations can be compared in the same
// way.
std::string message_of(const records::RiskConfig& config, const records::PopulationResult& population) {
    auto result = evaluate_risk(population, config);
    return result ? std::string("passes") : result.error().message();
}

// One unit with one dated line. No mapped set is given, so the helper's default applies; the
// passing cases below depend on it covering the fields their active rules read.
records::PopulationResult small_population() {
    return rk::population({rk::unit("U1", {rk::Line().date("2024-06-30").amount("100")}, "100", "100")});
}

// One row of the table. The change is applied to a configuration that is valid beforehand, and the
// message is the exact text expected, or "passes". The name becomes part of a test name, so it
// must be unique and hold only letters, digits or underscores.
struct CheckCase {
    const char* name;
    std::function<void(records::RiskConfig&)> change;
    const char* message;
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name in failures, not
// the raw bytes of the struct.
void PrintTo(const CheckCase& c, std::ostream* os) { *os << c.name; }

class RiskConfigCheck : public ::testing::TestWithParam<CheckCase> {};

TEST_P(RiskConfigCheck, FailsWithItsMessage) {
    // Each case builds its own baseline of one active weekend rule, so a change cannot leak into
    // the next case and the expected message comes from that change alone.
    records::RiskConfig config = rk::config({rk::rule("R1", R::Weekend{})});
    GetParam().change(config);
    EXPECT_EQ(message_of(config, small_population()), GetParam().message);
}

// Returns a reference into the rule list, so edits and assignments through it change the
// configuration itself. The list must not be empty.
records::RiskRuleConfig& first(records::RiskConfig& c) { return c.rules.front(); }

// Rows with "Before" in their name break two things at once, and the message that comes back shows
// which check runs first. A bad decimal or date is reported by its text alone, without the rule's
// id. Control checks quote the id trimmed, while parameter checks quote it as entered, as in ' R2
// '.
const CheckCase kChecks[] = {
    {"Valid", [](auto&) {}, "passes"},
    {"BlankConfigVersion", [](auto& c) { c.config_version = " "; },
     "Invalid risk configuration: config version is required"},
    {"ObjectiveBeforeBasis",
     [](auto& c) {
         // Both texts are unusable, yet only the objective is reported, so its check comes ahead
         // of the one on the sample-size basis.
         c.methodology.audit_objective = "";
         c.methodology.sample_size_basis = " ";
     },
     "Invalid risk configuration: audit objective is required"},
    {"RiskLevel", [](auto& c) { c.methodology.assessed_risk_level = "\t"; },
     "Invalid risk configuration: assessed risk level is required"},
    {"RiskReason", [](auto& c) { c.methodology.risk_assessment_reason = ""; },
     "Invalid risk configuration: risk assessment reason is required"},
    {"SampleSizeBasis", [](auto& c) { c.methodology.sample_size_basis = ""; },
     "Invalid risk configuration: sample-size basis is required"},
    {"BlankAssertionAmongOthers", [](auto& c) { c.methodology.assertions = {"Existence", " "}; },
     "Invalid risk configuration: at least one non-blank assertion is required"},
    {"NoAssertions", [](auto& c) { c.methodology.assertions.clear(); },
     "Invalid risk configuration: at least one non-blank assertion is required"},
    {"MaterialityNotCanonical", [](auto& c) { c.methodology.materiality = "1000.00"; },
     "Risk input decimal '1000.00' is not canonical."},
    {"MaterialityAbsent", [](auto& c) { c.methodology.materiality.reset(); }, "passes"},
    {"ExpectedMisstatementWithPlus", [](auto& c) { c.methodology.expected_misstatement = "+5"; },
     "Risk input decimal '+5' is not canonical."},
    {"BlankRuleId", [](auto& c) { first(c).control.rule_id = "  "; },
     "Invalid risk configuration: every rule requires an id"},
    {"DuplicateTrimmedId",
     [](auto& c) {
         // The copy differs from the first rule only by the spaces around its id. " R1 " trims to
         // "R1", so the two collide, and the message quotes the trimmed form.
         c.rules.push_back(first(c));
         c.rules.back().control.rule_id = " R1 ";
     },
     "Invalid risk rule 'R1': rule id must be unique within the configuration"},
    {"IdsDifferingInCase",
     [](auto& c) {
         // Uniqueness is case-sensitive: "r1" and "R1" count as two ids, so the otherwise
         // identical rules are accepted together.
         c.rules.push_back(first(c));
         c.rules.back().control.rule_id = "r1";
     },
     "passes"},
    {"BlankPurposeNamesTrimmedId",
     [](auto& c) {
         // The id is valid once trimmed, so the check moves on to the purpose and names the rule
         // 'R2' without the spaces that were entered.
         first(c).control.rule_id = " R2 ";
         first(c).control.purpose = "";
     },
     "Invalid risk rule 'R2': purpose is required"},
    {"VersionBeforeName",
     [](auto& c) {
         // With both texts empty the version is reported, which fixes its place ahead of the name.
         first(c).control.version = "";
         first(c).control.name = "";
     },
     "Invalid risk rule 'R1': version is required"},
    {"ChangedBy", [](auto& c) { first(c).control.changed_by = " "; }, "Invalid risk rule 'R1': changed_by is required"},
    {"ChangedAtBlank", [](auto& c) { first(c).control.changed_at = ""; },
     "Invalid risk rule 'R1': changed_at is required"},
    {"ChangedAtDateAlone", [](auto& c) { first(c).control.changed_at = "2024-06-30"; },
     "Invalid risk rule 'R1': changed_at must be an RFC 3339 timestamp"},
    {"ChangedAtWithOffset", [](auto& c) { first(c).control.changed_at = "2024-06-30T09:00:00+02:00"; }, "passes"},
    {"ChangedAtUntrimmed", [](auto& c) { first(c).control.changed_at = " 2024-06-30T09:00:00Z"; },
     "Invalid risk rule 'R1': changed_at must be an RFC 3339 timestamp"},
    {"SignificantFlagOnly",
     [](auto& c) {
         // The threshold is valid here, so the refusal comes only from pairing an active
         // individually significant rule with flag-only behaviour.
         first(c) = rk::rule("R3", R::IndividuallySignificant{"5000"}, true, records::SelectionBehavior::flag_only);
     },
     "Risk rule 'R3' is individually significant and must use selection behavior RiskTargeted; FlagOnly would "
     "contradict its key-item selection category."},
    {"SignificantFlagOnlyInactive",
     [](auto& c) {
         // The same rule switched off is accepted. The behaviour check applies to active rules
         // only, whereas the parameter checks also reach inactive ones, as the
         // InactiveRuleParametersChecked row shows.
         first(c) = rk::rule("R3", R::IndividuallySignificant{"5000"}, false, records::SelectionBehavior::flag_only);
     },
     "passes"},
    {"BehaviourBeforeParameters",
     [](auto& c) {
         // A threshold of "0" is refused on its own in the ThresholdZero row. Here the behaviour
         // message wins, so that check runs before the parameters are read.
         first(c) = rk::rule("R3", R::IndividuallySignificant{"0"}, true, records::SelectionBehavior::flag_only);
     },
     "Risk rule 'R3' is individually significant and must use selection behavior RiskTargeted; FlagOnly would "
     "contradict its key-item selection category."},
    {"ThresholdZero", [](auto& c) { first(c) = rk::rule("R1", R::IndividuallySignificant{"0"}); },
     "Invalid risk rule 'R1': threshold must be greater than zero"},
    {"ThresholdNotCanonical", [](auto& c) { first(c) = rk::rule("R1", R::IndividuallySignificant{"5000.0"}); },
     "Risk input decimal '5000.0' is not canonical."},
    {"ParameterMessageNamesIdAsEntered",
     [](auto& c) { first(c) = rk::rule(" R2 ", R::RoundAmount{"0", std::nullopt}); },
     "Invalid risk rule ' R2 ': rounding multiple must be positive"},
    {"InactiveRuleParametersChecked",
     [](auto& c) { first(c) = rk::rule("R2", R::RoundAmount{"-5", std::nullopt}, false); },
     "Invalid risk rule 'R2': rounding multiple must be positive"},
    {"MinimumNegative", [](auto& c) { first(c) = rk::rule("R2", R::RoundAmount{"100", "-1"}); },
     "Invalid risk rule 'R2': minimum absolute amount cannot be negative"},
    {"MinimumZero", [](auto& c) { first(c) = rk::rule("R2", R::RoundAmount{"100", "0"}); }, "passes"},
    {"WindowReversed",
     [](auto& c) {
         // Both dates are well formed, so the refusal comes from comparing them: the window would
         // open on the 31st and close on the 1st of the same month.
         first(c) = rk::rule("P1", R::PeriodEndWindow{records::DateField::transaction, "2024-12-31", "2024-12-01"});
     },
     "Invalid risk rule 'P1': date window starts after it ends"},
    {"WindowOneDay",
     [](auto& c) {
         // Equal bounds are allowed, so a window may cover a single day; only a start later than
         // the end is refused.
         first(c) = rk::rule("P1", R::PeriodEndWindow{records::DateField::transaction, "2024-12-31", "2024-12-31"});
     },
     "passes"},
    {"WindowDateNotIso",
     [](auto& c) {
         // The start cannot be read as a date, so the reader's own message comes back and the two
         // bounds are never compared.
         first(c) = rk::rule("P1", R::PeriodEndWindow{records::DateField::transaction, "31/12/2024", "2024-12-31"});
     },
     "Risk input date '31/12/2024' is not ISO YYYY-MM-DD."},
    {"DateWithOneDigitMonth",
     [](auto& c) {
         // The month lacks its leading zero. The date is otherwise real, so this pins the fixed
         // width of the form and not the calendar.
         first(c) = rk::rule("D1", R::DateComparison{records::DateField::transaction,
                                                     records::ComparisonDirection::after, "2024-6-30"});
     },
     "Risk input date '2024-6-30' is not ISO YYYY-MM-DD."},
    {"ReversalWindowReversed",
     [](auto& c) {
         // A reversal pair carries its own window, and it is held to the same order with the same
         // wording as the period-end window.
         first(c) =
             rk::rule("V1", R::ReversalPair{records::DateField::transaction, "2024-02-01", "2024-01-01", false, false});
     },
     "Invalid risk rule 'V1': date window starts after it ends"},
    {"ExactSetEmpty",
     [](auto& c) { first(c) = rk::rule("E1", R::ExactSet{records::ExactSetField::preparer, {}, false}); },
     "Invalid risk rule 'E1': configured value set must contain non-blank values"},
    {"ExactSetBlankMember",
     [](auto& c) { first(c) = rk::rule("E1", R::ExactSet{records::ExactSetField::preparer, {"ann", " "}, false}); },
     "Invalid risk rule 'E1': configured value set must contain non-blank values"},
    {"KeywordFieldsEmpty", [](auto& c) { first(c) = rk::rule("K1", R::Keywords{{}, {}, false}); },
     "Invalid risk rule 'K1': keyword fields are required"},
    {"KeywordsEmpty",
     [](auto& c) { first(c) = rk::rule("K1", R::Keywords{{records::KeywordField::description}, {}, false}); },
     "Invalid risk rule 'K1': configured value set must contain non-blank values"},
    {"DescriptionMinimumZero", [](auto& c) { first(c) = rk::rule("B1", R::BlankDescription{0}); },
     "Invalid risk rule 'B1': minimum description length must be at least one"},
    {"CustomColumnBlank",
     [](auto& c) { first(c) = rk::rule("C1", R::CustomColumn{" ", records::predicate::IsBlank{}}); },
     "Invalid risk rule 'C1': custom column name is required"},
    {"CustomEqualsBlank",
     [](auto& c) { first(c) = rk::rule("C1", R::CustomColumn{"Approval", records::predicate::Equals{" ", false}}); },
     "Invalid risk rule 'C1': custom predicate value cannot be blank"},
    {"CustomInSetEmpty",
     [](auto& c) { first(c) = rk::rule("C1", R::CustomColumn{"Approval", records::predicate::InSet{{}, false}}); },
     "Invalid risk rule 'C1': configured value set must contain non-blank values"},
    {"RareThresholdZero",
     [](auto& c) { first(c) = rk::rule("RC", R::RareCounterparty{records::CounterpartyField::name, 0, false}); },
     "Invalid risk rule 'RC': rare-counterparty occurrence threshold must be supplied and at least one"},
    {"ParametersBeforeMappedFields",
     [](auto& c) { first(c) = rk::rule("C1", R::CustomColumn{"Unmapped", records::predicate::Equals{"", false}}); },
     "Invalid risk rule 'C1': custom predicate value cannot be blank"},
    {"UnmappedCustomColumn",
     [](auto& c) { first(c) = rk::rule(" C1 ", R::CustomColumn{"Ap\"p", records::predicate::IsBlank{}}); },
     "Rule 'C1': the ledger has no column mapped as Custom risk 'Ap\"p'; map one under Adjust the reading."},
    {"UnmappedInactiveRulePasses",
     [](auto& c) { first(c) = rk::rule("C1", R::CustomColumn{"Unmapped", records::predicate::IsBlank{}}, false); },
     "passes"},
    {"FirstFailingRuleInListOrder",
     [](auto& c) {
         // Both rules have a bad parameter. 'Z' is reported because it stands first in the list,
         // so the checks follow list order and not the id order that the fingerprint uses.
         c.rules = {rk::rule("Z", R::BlankDescription{0}), rk::rule("A", R::RoundAmount{"0", std::nullopt})};
     },
     "Invalid risk rule 'Z': minimum description length must be at least one"},
};

// The row's name replaces the numeric index, giving names such as
// Checks/RiskConfigCheck.FailsWithItsMessage/Valid. The plain tests below have no "Checks/"
// prefix, so a filter on RiskConfigCheck.* selects those and leaves the table out.
INSTANTIATE_TEST_SUITE_P(Checks, RiskConfigCheck, ::testing::ValuesIn(kChecks),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RiskConfigCheck, PopulationIsCheckedFirst) {
    // The configuration is faulty too, with an empty version, so the population's message proves
    // that the population is examined before the configuration.
    records::RiskConfig config = rk::config({});
    config.config_version = "";
    records::PopulationResult population = small_population();
    population.population_fingerprint = std::string(64, '0');
    EXPECT_EQ(message_of(config, population), "Invalid population: Population fingerprint is invalid.");
}

TEST(RiskConfigCheck, MappedFieldsOfAnActiveRule) {
    // Only the transaction date is mapped, so any active rule that needs another field must be
    // refused.
    std::set<records::MappedField> mapped = {records::mapped_field(records::MappedFieldKind::transaction_date)};
    const auto population = rk::population({rk::unit("U1", {rk::Line().date("2024-06-30")}, "0", "0")}, mapped);
    // The posting date is unmapped, but the rule is inactive and passes; the next expectation uses
    // the same rule switched on and is refused.
    EXPECT_EQ(message_of(rk::config({rk::rule("W1", R::Weekend{records::DateField::posting}, false)}), population),
              "passes");
    EXPECT_EQ(message_of(rk::config({rk::rule("W1", R::Weekend{records::DateField::posting})}), population),
              "Rule 'W1': the ledger has no column mapped as Posting date; map one under Adjust the reading.");
    // The window is in order and its date field is mapped, so the checks get as far as the account
    // code, which this rule also needs.
    EXPECT_EQ(message_of(rk::config({rk::rule("V1", R::ReversalPair{records::DateField::transaction, "2024-01-01",
                                                                    "2024-12-31", true, true})}),
                         population),
              "Rule 'V1': the ledger has no column mapped as Account code; map one under Adjust the reading.");
    // Neither keyword field is mapped, yet the refusal names only Counterparty: a rule contributes
    // one missing field to the message.
    EXPECT_EQ(
        message_of(
            rk::config({rk::rule(
                "K",
                R::Keywords{{records::KeywordField::counterparty, records::KeywordField::source_type}, {"x"}, false})}),
            population),
        "Rule 'K': the ledger has no column mapped as Counterparty; map one under Adjust the reading.");
}

// Every rule on a missing field is named in one refusal, so one visit to the mapping settles them;
// a rule on a mapped field between them, or an inactive one, is not named.
TEST(RiskConfigCheck, EveryRuleOnAMissingFieldIsNamedAtOnce) {
    // With one failing rule the message ends in "map one"; with several, each gets its own
    // sentence and the advice appears once at the end. In the second expectation the repeated id
    // 'A' stops the checks at the second rule, so the missing field already found is reported, and
    // neither the duplicate nor rule 'D' is mentioned.
    std::set<records::MappedField> mapped = {records::mapped_field(records::MappedFieldKind::transaction_date)};
    const auto population = rk::population({rk::unit("U1", {rk::Line().date("2024-06-30")}, "0", "0")}, mapped);
    // The value set is filled so that the parameter checks pass and only the mapping of the field
    // can fail.
    const auto exact = [](records::ExactSetField field) { return R::ExactSet{field, {"x"}, false}; };
    EXPECT_EQ(message_of(rk::config({rk::rule("A", exact(records::ExactSetField::preparer)),
                                     rk::rule("B", R::Weekend{records::DateField::transaction}),
                                     rk::rule("C", exact(records::ExactSetField::counterparty), false),
                                     rk::rule("D", exact(records::ExactSetField::counterparty_code))}),
                         population),
              "Rule 'A': the ledger has no column mapped as Preparer. Rule 'D': the ledger has no column mapped as "
              "Counterparty code. Map a column for each under Adjust the reading.");
    // Another fault still ends the checks where it is met.
    EXPECT_EQ(message_of(rk::config({rk::rule("A", exact(records::ExactSetField::preparer)),
                                     rk::rule("A", exact(records::ExactSetField::account_code)),
                                     rk::rule("D", exact(records::ExactSetField::counterparty_code))}),
                         population),
              "Rule 'A': the ledger has no column mapped as Preparer; map one under Adjust the reading.");
}

TEST(RiskDecimal, OnlyCanonicalTextsPass) {
    // Negative numbers and zero are canonical. Whether a sign makes sense is left to the rule
    // checks, which is why a rounding multiple of "-5" gets the "must be positive" message and not
    // this one.
    for (const char* text : {"1000", "0.5", "-12.25", "0"}) EXPECT_TRUE(require_canonical_risk_decimal(text)) << text;
    // These cover trailing zeros in the fraction, a leading zero, an explicit plus, a signed zero,
    // surrounding space, text that is no number, and no text at all. Nothing is normalised:
    // "1000.00" equals 1000 in value and is still refused.
    for (const char* text : {"1000.00", "01000", "+5", "-0", "0.0", " 5", "abc", ""}) {
        const auto result = require_canonical_risk_decimal(text);
        // The assertion leaves the test if a text is accepted, because the next line reads the
        // error, which exists only on failure.
        ASSERT_FALSE(result) << text;
        // Compares the whole error, so the offending text must be carried exactly as given and the
        // last member must stay empty.
        EXPECT_EQ(result.error(), (RiskError{RiskError::Kind::non_canonical_decimal, text, {}}));
    }
}

TEST(RiskDate, ReadsOnlyTheStrictForm) {
    EXPECT_TRUE(parse_risk_date("2024-06-30"));
    // "2024-13-01" and "2024-02-30" have the right shape but name no real day, so the reader must
    // check the calendar as well as the form. The leading space shows that it does not trim.
    for (const char* text : {"2024-6-30", "2024-13-01", "31/12/2024", " 2024-06-30", "2024-02-30"}) {
        EXPECT_EQ(parse_risk_date(text).error().message(),
                  std::string("Risk input date '") + text + "' is not ISO YYYY-MM-DD.");
    }
}

// ---- Fingerprints ----

records::RiskConfig fingerprinted_config() {
    // The ids are chosen so that sorting them raw or trimmed gives different results. Raw text
    // puts " R2 " first because a space sorts before letters; trimmed ids would give R1, R10, R2.
    // The middle rule is inactive, so the digest must include inactive rules to match.
    return rk::config({rk::rule("R1", R::Weekend{}), rk::rule(" R2 ", R::DuplicateRows{}, false),
                       rk::rule("R10", R::RoundAmount{"100", std::nullopt})});
}

// The digest's input written out here from the records' own compact forms.
std::string expected_config_input(const records::RiskConfig& c, const std::vector<std::size_t>& order) {
    // The key order, the absence of whitespace and the engine version are all part of the hashed
    // bytes, so changing any of them changes every configuration fingerprint.
    std::string text = "{\"engine_version\":\"audit-risk-engine-v3\",\"config_version\":" +
                       records::to_json_compact(c.config_version) +
                       ",\"methodology\":" + records::to_json_compact(c.methodology) + ",\"rules\":[";
    // The order holds indices into the rules as entered, and the caller supplies it already
    // sorted. For {1, 0, 2} the second rule is written first, with commas only between entries.
    for (std::size_t i = 0; i < order.size(); ++i) {
        if (i != 0) text += ',';
        text += records::to_json_compact(c.rules[order[i]]);
    }
    return text + "]}";
}

TEST(RiskConfigFingerprint, HashesRulesInIdOrderAsEntered) {
    const records::RiskConfig config = fingerprinted_config();
    // " R2 " sorts before "R1", which sorts before "R10".
    EXPECT_EQ(*risk_config_fingerprint(config), platform::sha256_hex(expected_config_input(config, {1, 0, 2})));
    records::RiskConfig reordered = config;
    // The list now reads R10, " R2 ", R1. Sorting by id brings it back to the same sequence, so
    // the order of entry has no effect on the fingerprint.
    std::swap(reordered.rules[0], reordered.rules[2]);
    EXPECT_EQ(*risk_config_fingerprint(reordered), *risk_config_fingerprint(config));
}

TEST(RiskConfigFingerprint, ChangesWithAnyTextAsEntered) {
    const std::string base = *risk_config_fingerprint(fingerprinted_config());
    // Several of these edits would vanish if text were trimmed or inactive rules skipped before
    // hashing. "R1 " still sorts between " R2 " and "R10", so the rule order stays the same and
    // only the id's own text can alter the digest.
    const std::function<void(records::RiskConfig&)> changes[] = {
        [](auto& c) { c.config_version = "v1 "; },
        [](auto& c) { c.rules[1].control.name = "Other"; },  // an inactive rule
        [](auto& c) { c.rules[0].control.rule_id = "R1 "; },
        [](auto& c) { c.methodology.audit_objective += " "; },
    };
    for (std::size_t i = 0; i < std::size(changes); ++i) {
        // A fresh configuration for each edit keeps the changes from adding up, so every one must
        // alter the fingerprint by itself.
        records::RiskConfig c = fingerprinted_config();
        changes[i](c);
        EXPECT_NE(*risk_config_fingerprint(c), base) << i;
    }
}

TEST(MethodologyFingerprint, HashesTheVersionedArray) {
    const records::ProfessionalJudgementInputs m = rk::methodology();
    // The methodology is hashed as a two-element array whose first element is a version tag, so
    // the tag changes the digest even when the inputs are the same.
    EXPECT_EQ(*methodology_fingerprint(m),
              platform::sha256_hex("[\"audit-methodology-input-v2\"," + records::to_json_compact(m) + "]"));
    records::RiskConfig a = fingerprinted_config();
    // The copy shares the methodology but loses its last rule and gets another config version, so
    // only the configuration fingerprint should differ.
    records::RiskConfig b = a;
    b.rules.pop_back();
    b.config_version = "v2";
    const auto pa = evaluate_risk(rk::population({}), a);
    const auto pb = evaluate_risk(rk::population({}), b);
    // Both evaluations, run on a population with no units, must succeed before their results are
    // dereferenced below.
    ASSERT_TRUE(pa && pb);
    EXPECT_EQ(pa->methodology_fingerprint, pb->methodology_fingerprint);
    EXPECT_NE(pa->risk_config_fingerprint, pb->risk_config_fingerprint);
}

}  // namespace
}  // namespace quarrow::selection
