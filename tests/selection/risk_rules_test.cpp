// The rule kinds, each in a table of cases: a match with its reason and evidence, no match, a
// missing value (no match; coverage reports it) and an unreadable value (the evaluation ends).

#include "selection/risk_rules.h"

#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "selection/risk_evaluation.h"
#include "support/risk_inputs.h"

namespace quarrow::selection {
namespace {

namespace rk = testing::risk;
using records::DateField;
using R = records::RiskRuleDefinition;
using Evidence = std::map<std::string, std::string>;

// The three coverage classes a case can expect. They are independent of matching:
// DuplicateReferencesMissingNumber matches on the row's import issue and is still unevaluable,
// because the line has no document number, while BlankDescription is full although its first line
// has no description.
enum class Cover { full, partial, unevaluable };

// One row of the table. The cases use designated initialisers, so the designators have to follow
// the order of these fields, and a new field needs a default here or the cases that leave it out
// lose their expected value. The defaults describe the quiet outcome: no error, no match, full
// coverage.
struct KindCase {
    // Becomes the last part of the test's name, so it must be unique in the table and made of
    // letters, digits or underscores, as GoogleTest requires.
    const char* name;
    records::RiskRuleDefinition rule;
    // One unit "U1" is built from these, so a rule that hits several lines still gives a single
    // match, with the lines counted in affected.
    std::vector<rk::Line> lines;  // one unit "U1" of these lines
    // The expected outcome: an error text, or whether the unit matched (with its reason, evidence
    // and the number of affected rows) and its coverage class.
    const char* error = nullptr;
    // When this stays false the test stops after the counts, and reason, evidence and affected are
    // not compared.
    bool matches = false;
    const char* reason = "";
    // Compared as a whole map, so an additional key fails the case just as a missing or different
    // one does.
    Evidence evidence = {};
    // Counts entries, not distinct lines: in KeywordsLineOncePerHit one line hits in both its
    // description and its counterparty and gives 2.
    std::size_t affected = 0;
    Cover cover = Cover::full;
    // The unit's net amount as text. The cases leave it at the default; exposure is the one that
    // the threshold cases vary.
    std::string net = "100";
    // Held as text so that a case can also supply something unreadable, such as "lots", and expect
    // the evaluation to end with an error.
    std::string exposure = "100";
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// KindCase. Without it a failing parameter would be printed as raw bytes instead of its name.
void PrintTo(const KindCase& c, std::ostream* os) { *os << c.name; }

// A new line with nothing set, on which the cases chain what they need. What is not set counts as
// missing, which is how the unevaluable and partial cases are made: line() alone has no date,
// amount or text for a rule to read.
rk::Line line() { return rk::Line(); }

// Builds the table. The rules come first because several cases share each one, so an edge case can
// be read against its neighbours. The reasons are pointers to string literals and therefore
// outlive this function; the rules and evidence are copied into the cases.
std::vector<KindCase> kind_cases() {
    // Both ends belong to the window: 2024-12-25 and 2024-12-31 match and 2025-01-01 does not.
    // Only the transaction date is read, so a line with just a posting date of 2024-12-30 is
    // unevaluable. A second line without a date makes the unit partial but does not undo the match
    // of the first.
    const R window = R::PeriodEndWindow{DateField::transaction, "2024-12-25", "2024-12-31"};
    // The same days on the posting date. The expected reason is the same text, beginning
    // "Transaction date", so the wording does not follow the configured field.
    const R posted_window = R::PeriodEndWindow{DateField::posting, "2024-12-25", "2024-12-31"};
    // 2024-06-29 is a Saturday, 2024-06-30 a Sunday and 2024-07-01 a Monday, so those three lines
    // give two affected rows. 2024-06-31 has the right form but is no calendar day, and ends the
    // evaluation. A bad posting date does not, since this rule reads the transaction date.
    const R weekend = R::Weekend{DateField::transaction};
    // The whole value must be equal once trimmed and lowered: "SUSPENSE " and "suspense" match,
    // "Suspense account" does not. The evidence lists the texts as stored, which is why the
    // expected string has a space before its comma. A line with an account but no account name is
    // unevaluable.
    const R suspense = R::ExactSet{records::ExactSetField::account_name, {"Suspense"}, false};
    // A keyword may stand anywhere in the text, as in "petty cash". Only the two listed fields are
    // searched, so the source type "cash" adds no hit. With one of the two missing the unit is
    // partial, with both missing unevaluable.
    const R cash =
        R::Keywords{{records::KeywordField::description, records::KeywordField::counterparty}, {"cash"}, false};
    // Here the last argument makes case count, so "CASH" is no hit. One field is selected, so a
    // description alone gives full coverage.
    const R cash_cased = R::Keywords{{records::KeywordField::description}, {"cash"}, true};
    // Flags debits and leaves zero alone: of 12.5, 0, -12.5 and 100.00 the first and last are
    // flagged. The evidence drops trailing zeros and is ordered as text, not by value or by line,
    // hence "100, 12.5".
    const R credit_sign = R::UnusualSign{records::ExpectedSign::credit, false};
    // The flag adds zero amounts to what is flagged. On a credits-positive ledger it still leaves
    // the credit of 80 alone and names only the "0".
    const R credit_or_zero = R::UnusualSign{records::ExpectedSign::credit, true};
    // The opposite side: -25 and -100 are flagged and 12.5 is as expected. On a credits-positive
    // ledger the receipt of 80 is flagged, and named "-80" because the evidence counts debits as
    // positive.
    const R debit_sign = R::UnusualSign{records::ExpectedSign::debit, false};
    // The minimum applies to the trimmed text, so "ab" is too short and "abc" is enough. A missing
    // description counts as blank and is a match, not a coverage gap. Length is in characters: the
    // three accented letters of the second case take six bytes but count as 3, and the spaces
    // around them do not count.
    const R short_text = R::BlankDescription{3};
    // No minimum amount. The sign is ignored, so -1000.00 is listed as "1000", before "200" in
    // text order. Zero is not flagged although it is a multiple of everything, and 150 leaves 50.
    const R hundreds = R::RoundAmount{"100", std::nullopt};
    // The second value is a minimum for the absolute amount. 1000.50 is 2001 times 0.5 and large
    // enough; 200 is 400 times 0.5 but lies under 500, so it is not affected.
    const R halves_over_500 = R::RoundAmount{"0.5", "500"};
    // The comparison is strict: 2025-01-01 matches and the boundary day itself does not.
    const R after = R::DateComparison{DateField::transaction, records::ComparisonDirection::after, "2024-12-31"};
    // Reads the document date, so an earlier transaction date does not stand in for it and that
    // line is unevaluable.
    const R before = R::DateComparison{DateField::document, records::ComparisonDirection::before, "2024-01-01"};
    // Trims and ignores case, then compares the whole value: " YES " matches and "yes please" does
    // not. A line without the column is unevaluable, even if another column holds "yes".
    const R approved = R::CustomColumn{"Approval", records::predicate::Equals{"yes", false}};
    // Case counts here, so "PENDING" is affected and "pending" is not.
    const R approval_contains = R::CustomColumn{"Approval", records::predicate::Contains{"PEND", true}};
    // The configured values are normalised like the stored ones, so " Late " in the set matches a
    // stored "late".
    const R approval_in = R::CustomColumn{"Approval", records::predicate::InSet{{"No", " Late "}, false}};
    // For the two blank predicates a missing column is an answer, not a gap: the line without the
    // column and the one holding only spaces both match, with full coverage.
    const R approval_blank = R::CustomColumn{"Approval", records::predicate::IsBlank{}};
    // The reverse: a missing column and one holding only spaces both fail to match, and the unit
    // still counts as fully evaluated.
    const R approval_filled = R::CustomColumn{"Approval", records::predicate::IsNotBlank{}};
    // The threshold is inclusive: "5000.00" meets it, and is printed as 5000, while "4999.99" does
    // not. The exposure belongs to the unit, so a match affects all of its lines, here two that
    // carry no amounts themselves.
    const R significant = R::IndividuallySignificant{"5000"};
    // Shared by the matching window cases, whichever date field they read.
    const char* window_reason = "Transaction date falls within configured period-end window 2024-12-25 to 2024-12-31.";
    // The two bounds in one value, not the date that matched, so cases with different dates can
    // share it.
    const Evidence window_evidence = {{"window", "2024-12-25/2024-12-31"}};

    return {
        // individually_significant reads the unit's exposure only.
        {.name = "SignificantAtThreshold",
         .rule = significant,
         .lines = {line(), line()},
         .matches = true,
         .reason = "Absolute exposure 5000 meets the user-provided individually-significant threshold 5000.",
         .evidence = {{"absolute_exposure", "5000"}, {"threshold", "5000"}},
         .affected = 2,
         .exposure = "5000.00"},
        {.name = "SignificantBelow", .rule = significant, .lines = {line()}, .exposure = "4999.99"},
        {.name = "SignificantUnreadableExposure",
         .rule = significant,
         .lines = {line()},
         .error = "Risk input decimal 'lots' is not canonical.",
         .exposure = "lots"},

        {.name = "WindowFirstDay",
         .rule = window,
         .lines = {line().date("2024-12-25")},
         .matches = true,
         .reason = window_reason,
         .evidence = window_evidence,
         .affected = 1},
        {.name = "WindowLastDayOfTwoLines",
         .rule = window,
         .lines = {line().date("2025-01-01"), line().date("2024-12-31")},
         .matches = true,
         .reason = window_reason,
         .evidence = window_evidence,
         .affected = 1},
        {.name = "WindowReasonSaysTransactionForPosting",
         .rule = posted_window,
         .lines = {line().date("2024-12-30", DateField::posting)},
         .matches = true,
         .reason = window_reason,
         .evidence = window_evidence,
         .affected = 1},
        {.name = "WindowDayAfter", .rule = window, .lines = {line().date("2025-01-01")}},
        {.name = "WindowMissingDate",
         .rule = window,
         .lines = {line().date("2024-12-30", DateField::posting)},
         .cover = Cover::unevaluable},
        {.name = "WindowPartial",
         .rule = window,
         .lines = {line().date("2024-12-30"), line()},
         .matches = true,
         .reason = window_reason,
         .evidence = window_evidence,
         .affected = 1,
         .cover = Cover::partial},
        {.name = "WindowUnreadableDate",
         .rule = window,
         .lines = {line().date("2024-13-01")},
         .error = "Risk input date '2024-13-01' is not ISO YYYY-MM-DD."},
        {.name = "WindowOneDigitMonthIsUnreadable",
         .rule = window,
         .lines = {line().date("2024-6-30")},
         .error = "Risk input date '2024-6-30' is not ISO YYYY-MM-DD."},

        {.name = "WeekendSaturdayAndSunday",
         .rule = weekend,
         .lines = {line().date("2024-06-29"), line().date("2024-06-30"), line().date("2024-07-01")},
         .matches = true,
         .reason = "Configured date falls on a weekend.",
         .evidence = {{"date_field", "Transaction"}},
         .affected = 2},
        {.name = "WeekendMonday", .rule = weekend, .lines = {line().date("2024-07-01")}},
        {.name = "WeekendMissing", .rule = weekend, .lines = {line()}, .cover = Cover::unevaluable},
        {.name = "WeekendUnreadable",
         .rule = weekend,
         .lines = {line().date("2024-06-31")},
         .error = "Risk input date '2024-06-31' is not ISO YYYY-MM-DD."},
        {.name = "WeekendOtherDateUnreadableIsNotRead",
         .rule = weekend,
         .lines = {line().date("2024-07-01").date("bad", DateField::posting)}},

        {.name = "ExactSetStoredTextsUntrimmed",
         .rule = suspense,
         .lines = {line().account_name("SUSPENSE "), line().account_name("suspense"), line().account_name("Sales")},
         .matches = true,
         .reason = "Configured high-risk AccountName exact value matched.",
         .evidence = {{"matched_values", "SUSPENSE , suspense"}},
         .affected = 2},
        {.name = "ExactSetOther", .rule = suspense, .lines = {line().account_name("Suspense account")}},
        {.name = "ExactSetMissing", .rule = suspense, .lines = {line().account("1000")}, .cover = Cover::unevaluable},

        {.name = "KeywordsLineOncePerHit",
         .rule = cash,
         .lines = {line().description("Cash sale").counterparty("CASH Ltd").source_type("cash")},
         .matches = true,
         .reason = "Configured keyword matched a selected text field.",
         .evidence = {{"keyword_hits", "cash"}},
         .affected = 2},
        {.name = "KeywordsCaseSensitive", .rule = cash_cased, .lines = {line().description("CASH")}},
        {.name = "KeywordsOneFieldMissing",
         .rule = cash,
         .lines = {line().description("petty cash")},
         .matches = true,
         .reason = "Configured keyword matched a selected text field.",
         .evidence = {{"keyword_hits", "cash"}},
         .affected = 1,
         .cover = Cover::partial},
        {.name = "KeywordsAllMissing", .rule = cash, .lines = {line()}, .cover = Cover::unevaluable},

        {.name = "DuplicateRows",
         .rule = R::DuplicateRows{},
         .lines = {line().issue(records::ImportIssueCode::duplicate_row), line()},
         .matches = true,
         .reason = "Source row was identified as a probable duplicate.",
         .evidence = {{"import_issue", "DuplicateRow"}},
         .affected = 1},
        {.name = "DuplicateRowsOtherIssue",
         .rule = R::DuplicateRows{},
         .lines = {line().issue(records::ImportIssueCode::duplicate_document_reference)}},
        {.name = "DuplicateReferences",
         .rule = R::DuplicateReferences{},
         .lines = {line().document("INV1").issue(records::ImportIssueCode::duplicate_document_reference)},
         .matches = true,
         .reason = "Document reference occurs on multiple source rows.",
         .evidence = {{"import_issue", "DuplicateDocumentReference"}},
         .affected = 1},
        {.name = "DuplicateReferencesMissingNumber",
         .rule = R::DuplicateReferences{},
         .lines = {line().issue(records::ImportIssueCode::duplicate_document_reference)},
         .matches = true,
         .reason = "Document reference occurs on multiple source rows.",
         .evidence = {{"import_issue", "DuplicateDocumentReference"}},
         .affected = 1,
         .cover = Cover::unevaluable},

        {.name = "UnusualSignCredit",
         .rule = credit_sign,
         .lines = {line().amount("12.5"), line().amount("0"), line().amount("-12.5"), line().amount("100.00")},
         .matches = true,
         .reason = "Amount sign differs from explicitly expected Credit sign.",
         .evidence = {{"signed_amounts", "100, 12.5"}},
         .affected = 2},
        {.name = "UnusualSignZeroIncluded",
         .rule = credit_or_zero,
         .lines = {line().amount("0")},
         .matches = true,
         .reason = "Amount sign differs from explicitly expected Credit sign.",
         .evidence = {{"signed_amounts", "0"}},
         .affected = 1},
        {.name = "UnusualSignDebitAmountsAsTexts",
         .rule = debit_sign,
         .lines = {line().amount("-25"), line().amount("-100")},
         .matches = true,
         .reason = "Amount sign differs from explicitly expected Debit sign.",
         .evidence = {{"signed_amounts", "-100, -25"}},
         .affected = 2},
        {.name = "UnusualSignExpected", .rule = debit_sign, .lines = {line().amount("12.5")}},
        // Read with credits positive, an invoice (a debit) is printed negative and a receipt (a
        // credit) positive: each is judged by its own side, and named with a debit positive.
        {.name = "UnusualSignDebitOnACreditsPositiveLedger",
         .rule = debit_sign,
         .lines = {line().credits_positive("150", "0"), line().credits_positive("0", "80"),
                   line().credits_positive("720", "0")},
         .matches = true,
         .reason = "Amount sign differs from explicitly expected Debit sign.",
         .evidence = {{"signed_amounts", "-80"}},
         .affected = 1},
        {.name = "UnusualSignCreditOnACreditsPositiveLedger",
         .rule = credit_sign,
         .lines = {line().credits_positive("150", "0"), line().credits_positive("0", "80"),
                   line().credits_positive("720", "0")},
         .matches = true,
         .reason = "Amount sign differs from explicitly expected Credit sign.",
         .evidence = {{"signed_amounts", "150, 720"}},
         .affected = 2},
        {.name = "UnusualSignZeroOnACreditsPositiveLedger",
         .rule = credit_or_zero,
         .lines = {line().credits_positive("0", "0"), line().credits_positive("0", "80")},
         .matches = true,
         .reason = "Amount sign differs from explicitly expected Credit sign.",
         .evidence = {{"signed_amounts", "0"}},
         .affected = 1},
        {.name = "UnusualSignMissing", .rule = debit_sign, .lines = {line()}, .cover = Cover::unevaluable},
        {.name = "UnusualSignUnreadable",
         .rule = debit_sign,
         .lines = {line().raw_amount("1.2.3", "1")},
         .error = "Risk input decimal '1.2.3' is not canonical."},

        {.name = "BlankDescription",
         .rule = short_text,
         .lines = {line(), line().description("  "), line().description("ab"), line().description("abc")},
         .matches = true,
         .reason = "Description is blank or shorter than configured minimum 3.",
         .evidence = {{"minimum_trimmed_length", "3"}},
         .affected = 3},
        {.name = "BlankDescriptionCountsCharacters",
         .rule = short_text,
         .lines = {line().description(" \xC3\xA9\xC3\xA8\xC3\xAA ")}},

        {.name = "RoundAmount",
         .rule = hundreds,
         .lines = {line().amount("200"), line().amount("-1000.00"), line().amount("0"), line().amount("150")},
         .matches = true,
         .reason = "Absolute amount is an exact multiple of configured value 100.",
         .evidence = {{"matched_amounts", "1000, 200"}, {"multiple", "100"}},
         .affected = 2},
        {.name = "RoundAmountScalesDoNotMatter",
         .rule = halves_over_500,
         .lines = {line().amount("1000.50"), line().amount("200")},
         .matches = true,
         .reason = "Absolute amount is an exact multiple of configured value 0.5.",
         .evidence = {{"matched_amounts", "1000.5"}, {"multiple", "0.5"}},
         .affected = 1},
        {.name = "RoundAmountNot", .rule = hundreds, .lines = {line().amount("150")}},
        {.name = "RoundAmountMissing", .rule = hundreds, .lines = {line()}, .cover = Cover::unevaluable},
        {.name = "RoundAmountUnreadable",
         .rule = hundreds,
         .lines = {line().raw_amount("5", "five")},
         .error = "Risk input decimal 'five' is not canonical."},

        {.name = "CustomEquals",
         .rule = approved,
         .lines = {line().custom("Approval", " YES ")},
         .matches = true,
         .reason = "Configured predicate matched custom column 'Approval'.",
         .evidence = {{"custom_column", "Approval"}},
         .affected = 1},
        {.name = "CustomEqualsOther", .rule = approved, .lines = {line().custom("Approval", "yes please")}},
        {.name = "CustomEqualsMissing",
         .rule = approved,
         .lines = {line().custom("Flag", "yes")},
         .cover = Cover::unevaluable},
        {.name = "CustomContainsCased",
         .rule = approval_contains,
         .lines = {line().custom("Approval", "PENDING"), line().custom("Approval", "pending")},
         .matches = true,
         .reason = "Configured predicate matched custom column 'Approval'.",
         .evidence = {{"custom_column", "Approval"}},
         .affected = 1},
        {.name = "CustomInSet",
         .rule = approval_in,
         .lines = {line().custom("Approval", "late")},
         .matches = true,
         .reason = "Configured predicate matched custom column 'Approval'.",
         .evidence = {{"custom_column", "Approval"}},
         .affected = 1},
        {.name = "CustomIsBlank",
         .rule = approval_blank,
         .lines = {line(), line().custom("Approval", "   "), line().custom("Approval", "x")},
         .matches = true,
         .reason = "Configured predicate matched custom column 'Approval'.",
         .evidence = {{"custom_column", "Approval"}},
         .affected = 2},
        {.name = "CustomIsNotBlankNeither",
         .rule = approval_filled,
         .lines = {line(), line().custom("Approval", "   ")}},

        {.name = "DateAfter",
         .rule = after,
         .lines = {line().date("2025-01-01"), line().date("2024-12-31")},
         .matches = true,
         .reason = "Configured date is After boundary 2024-12-31.",
         .evidence = {{"boundary", "2024-12-31"}, {"comparison", "After"}},
         .affected = 1},
        {.name = "DateOnBoundary", .rule = after, .lines = {line().date("2024-12-31")}},
        {.name = "DateBeforeOnDocumentDate",
         .rule = before,
         .lines = {line().date("2023-12-31", DateField::document)},
         .matches = true,
         .reason = "Configured date is Before boundary 2024-01-01.",
         .evidence = {{"boundary", "2024-01-01"}, {"comparison", "Before"}},
         .affected = 1},
        {.name = "DateMissing", .rule = before, .lines = {line().date("2023-12-31")}, .cover = Cover::unevaluable},
        {.name = "DateUnreadable",
         .rule = before,
         .lines = {line().date("2023-12-1", DateField::document)},
         .error = "Risk input date '2023-12-1' is not ISO YYYY-MM-DD."},
    };
}

// Needs no state of its own; the case arrives through GetParam().
class RuleKind : public ::testing::TestWithParam<KindCase> {};

// Evaluates one unit under one rule, then checks in order the error, the coverage and the match.
// Coverage comes before the early return, so cases without a match have it checked too.
TEST_P(RuleKind, MatchesAsConfigured) {
    const KindCase& c = GetParam();
    // A copy by range, because the unit takes population lines and the case holds the test
    // support's own line type.
    std::vector<records::PopulationLine> lines(c.lines.begin(), c.lines.end());
    const auto population = rk::population({rk::unit("U1", lines, c.net, c.exposure)});
    const auto result = evaluate_risk(population, rk::config({rk::rule("R1", c.rule)}));
    // An error case ends here, since a failed evaluation has no summaries or assessments to look
    // at.
    if (c.error != nullptr) {
        // An assertion that stops the test, because error() may only be read when there is no
        // value.
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().message(), c.error);
        return;
    }
    // Stops before the result is dereferenced below, and prints the unexpected error.
    ASSERT_TRUE(result) << result.error().message();
    const records::RiskRuleSummary& summary = result->rule_summaries.at(0);
    const records::RiskRuleEvaluationCoverage& coverage = summary.evaluation_coverage;
    // The unit is eligible in every case of the table, also when the rule cannot be evaluated on
    // it.
    EXPECT_EQ(coverage.eligible_unit_count, 1u);
    // Together with the next two lines this requires the unit to be counted in exactly one class:
    // a case expecting partial needs the counts 0, 1, 0.
    EXPECT_EQ(coverage.fully_evaluated_unit_count, c.cover == Cover::full ? 1u : 0u);
    EXPECT_EQ(coverage.partially_evaluated_unit_count, c.cover == Cover::partial ? 1u : 0u);
    EXPECT_EQ(coverage.unevaluable_unit_count, c.cover == Cover::unevaluable ? 1u : 0u);
    const auto& matches = result->unit_assessments.at(0).matches;
    // Has to stop on failure, since matches[0] is read below.
    ASSERT_EQ(matches.size(), c.matches ? 1u : 0u);
    // There is one unit, so the rule's total must equal the number of matches on that unit.
    EXPECT_EQ(summary.match_count, matches.size());
    if (!c.matches) return;
    EXPECT_EQ(matches[0].reason, c.reason);
    EXPECT_EQ(matches[0].evidence, c.evidence);
    EXPECT_EQ(matches[0].affected_source_rows.size(), c.affected);
}

// Takes the test names from the cases, as in Kinds/RuleKind.MatchesAsConfigured/WindowFirstDay,
// instead of from their positions, so adding a case does not rename the others.
INSTANTIATE_TEST_SUITE_P(Kinds, RuleKind, ::testing::ValuesIn(kind_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// A record drawn before the rule read sides is drawn again as it was: by the printed sign, so on a
// credits-positive ledger a rule expecting debits flags the invoices, and the preview says nothing
// of a reading; a new draw flags the receipt and records its reading.
TEST(UnusualSign, ARecordDrawnByThePrintedSignIsDrawnAgainSo) {
    const R debits = R::UnusualSign{records::ExpectedSign::debit, false};
    // Two units whose printed and real signs disagree: U1 is a debit of 150 printed as -150 and U2
    // a credit of 80 printed as 80. The two readings therefore flag different units, and a mix-up
    // cannot pass.
    const auto population = rk::population({rk::unit("U1", {line().credits_positive("150", "0")}, "-150", "150"),
                                            rk::unit("U2", {line().credits_positive("0", "80")}, "80", "80")});
    const records::RiskConfig config = rk::config({rk::rule("R1", debits)});
    SectionView as_printed;
    // An empty reading is what selects the printed sign; a default SectionView judges by side.
    as_printed.unusual_sign_reading = std::nullopt;
    // Reduces an evaluation to the matched units, each with the amounts it was flagged for. Units
    // without a match are left out, so comparing the whole list also proves that the other unit
    // was not flagged.
    const auto matched = [](const records::RiskEvaluation& e) {
        std::vector<std::string> units;
        for (const records::UnitRiskAssessment& a : e.unit_assessments)
            if (!a.matches.empty()) units.push_back(a.unit_id + " " + a.matches[0].evidence.at("signed_amounts"));
        return units;
    };
    const auto old = evaluate_risk(population, config, 1, as_printed);
    ASSERT_TRUE(old) << old.error().message();
    // By the printed sign -150 looks like a credit where a debit is expected, and the evidence
    // repeats it as printed. U2's 80 looks like a debit and passes.
    EXPECT_EQ(matched(*old), (std::vector<std::string>{"U1 -150"}));
    const auto now = evaluate_risk(population, config, 1, SectionView{});
    ASSERT_TRUE(now) << now.error().message();
    // The same population and rule by side: U1 is a debit and passes, U2 is a credit and is named
    // with debits positive, so its printed 80 becomes -80.
    EXPECT_EQ(matched(*now), (std::vector<std::string>{"U2 -80"}));

    // The reading reported must agree with the one used in the evaluations above: none for the
    // printed sign, debit_positive for the default view.
    EXPECT_EQ(unusual_sign_reading_of(config, as_printed), std::nullopt);
    EXPECT_EQ(unusual_sign_reading_of(config, SectionView{}), records::UnusualSignReading::debit_positive);
    // No active rule of the kind reads a side, so none is recorded.
    EXPECT_EQ(unusual_sign_reading_of(rk::config({rk::rule("R1", debits, false)}), SectionView{}), std::nullopt);
    // An active rule of another kind does not bring in a reading either.
    EXPECT_EQ(unusual_sign_reading_of(rk::config({rk::rule("R1", R::Weekend{DateField::transaction})}), SectionView{}),
              std::nullopt);
}

// The table checks only how many rows are affected; this checks which ones and in what order. It
// shares a name with the parameterised tests, but those run under the prefix "Kinds/", so the two
// suites stay apart.
TEST(RuleKind, AffectedRowsAreTheMatchingLinesInOrder) {
    // The lines are named so that their identities can be compared after the evaluation. The
    // Monday stands between the two weekend days, so a result that took the first two lines would
    // fail.
    const rk::Line a = rk::Line().date("2024-06-29");
    const rk::Line b = rk::Line().date("2024-07-01");
    const rk::Line c = rk::Line().date("2024-06-30");
    const auto population = rk::population({rk::unit("U1", {a, b, c})});
    const auto result = evaluate_risk(population, rk::config({rk::rule("W", R::Weekend{})}));
    ASSERT_TRUE(result);
    // Compares as a sequence, so c before a would fail as well.
    EXPECT_EQ(result->unit_assessments[0].matches[0].affected_source_rows,
              (std::vector<records::SourceIdentity>{a.identity(), c.identity()}));
}

// The second argument says whether case counts. It governs lowering only; the text is trimmed
// either way.
TEST(NormaliseMatchText, TrimsAndLowersByTheFullMapping) {
    // The leading blanks include a no-break space, two bytes in UTF-8, so trimming has to go
    // beyond ASCII. The literal is split after it because a hex escape takes in every hex digit
    // that follows, and the "Ca" of "Cash" would become part of it.
    EXPECT_EQ(normalise_match_text(" \xC2\xA0"
                                   "Cash\t",
                                   false),
              "cash");
    // With case kept, the outer spaces still go.
    EXPECT_EQ(normalise_match_text(" Cash ", true), "Cash");
    // The final sigma at the end of a word, the medial one elsewhere.
    EXPECT_EQ(normalise_match_text("\xCE\x9F\xCE\xA3 \xCE\xA3\xCE\x9F", false), "\xCE\xBF\xCF\x82 \xCF\x83\xCE\xBF");
    // One character lowers to two.
    EXPECT_EQ(normalise_match_text("\xC4\xB0", false), "i\xCC\x87");
}

TEST(ExactMultiple, ComparesValuesWhateverTheScales) {
    using platform::Decimal;
    // Dereferences the parse result without a check, so give it only texts that parse.
    const auto d = [](const char* t) { return *Decimal::parse(t); };
    // 1000.50 is 2001 times 0.5, though the two have different scales.
    EXPECT_TRUE(is_exact_multiple(d("1000.50"), d("0.5")));
    // Trailing zeros in the divisor change nothing: 200 is twice 100.000.
    EXPECT_TRUE(is_exact_multiple(d("200"), d("100.000")));
    EXPECT_FALSE(is_exact_multiple(d("150"), d("100")));
    // The first number is 2^96 - 1, and dividing it by so small a step gives a quotient of far
    // more digits than either operand has. The answer must not depend on that quotient fitting in
    // a Decimal.
    EXPECT_TRUE(is_exact_multiple(d("79228162514264337593543950335"), d("0.0000000000000000000000000001")));
    // The number is odd, so the exact quotient ends in .5 and needs 30 digits. Rounded to 29 it
    // would look whole and give a false multiple.
    EXPECT_FALSE(is_exact_multiple(d("79228162514264337593543950335"), d("2")));
}

}  // namespace
}  // namespace quarrow::selection
