// Population building: the metrics of a list of rows, the balance check and control total, the
// checks of a request in order, the filters and the bridge, the units, the fingerprint, and large
// imports worked on several threads.
#include "import/population_build.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "import/import_run.h"
#include "import/population_build_detail.h"
#include "import/population_integrity.h"
#include "import/row_identity.h"
#include "import/row_issues.h"
#include "platform/hashing.h"
#include "support/population_inputs.h"
#include "support/worksheet_builder.h"

namespace quarrow::import {
namespace {

using quarrow::testing::built;
using quarrow::testing::definition_of;
using quarrow::testing::fingerprint_input;
using quarrow::testing::import_of;
using quarrow::testing::kMax;
using quarrow::testing::kSheet;
using quarrow::testing::kWorkbook;
using quarrow::testing::Row;
using quarrow::testing::row_id;
using records::BalanceCheckStatus;
using records::ControlTotalCompare;
using records::ControlTotalStatus;
using records::ControlTotalUnavailable;
using records::DateField;
using records::ImportedRow;
using records::ImportResult;
using records::PopulationDefinition;
using records::PopulationMetrics;
using records::PopulationResult;
using records::RowClassification;
using records::SamplingUnitKind;
using records::SignConvention;
using records::SignScope;
using records::SourceScope;
using Kind = PopulationError::Kind;

// The import's rows with these sheet numbers, in the order given.
RowRefs refs(const ImportResult& import, const std::vector<std::uint32_t>& numbers) {
    // The result holds pointers into import.rows, so the import must outlive it and its row list
    // must not grow or be reassigned in between. Passing a temporary import would leave the
    // pointers dangling.
    RowRefs out;
    for (std::uint32_t n : numbers) {
        // Each number is looked up on its own from the start, so the output follows the order of
        // the request, not the order of the import. Where two rows share a number, the first one
        // listed is taken.
        auto it = std::find_if(import.rows.begin(), import.rows.end(),
                               [n](const ImportedRow& r) { return r.identity.original_row_number == n; });
        // Throwing makes a mistyped number in a test fail loudly; skipping it would compare
        // against a shorter list and could pass for the wrong reason.
        if (it == import.rows.end()) throw std::logic_error("no row " + std::to_string(n));
        out.push_back(&*it);
    }
    return out;
}

// Unwraps the metrics for comparisons. A failed computation is recorded with ADD_FAILURE, which
// does not stop the test, and a default value is returned. The recorded failure matters because
// that default equals the metrics of an empty list, so a comparison alone could still pass.
PopulationMetrics metrics_of(const RowRefs& rows) {
    auto m = compute_population_metrics(rows);
    if (!m) {
        ADD_FAILURE() << m.error().message();
        return {};
    }
    return *m;
}

// The sheet numbers of the lines of every unit, in stored order.
std::vector<std::uint32_t> line_numbers(const PopulationResult& p) {
    // The list runs unit by unit and, within a unit, line by line, so comparing it checks both
    // orders at once. Tests that only care which rows were admitted sort it first.
    std::vector<std::uint32_t> out;
    for (const auto& unit : p.units) {
        for (const auto& line : unit.underlying_lines) out.push_back(line.identity.original_row_number);
    }
    return out;
}

// Keys come out in the stored order of the units and repeats are kept, so an equality check covers
// the sorting and the grouping as well as the spelling of the keys.
std::vector<std::string> group_keys(const PopulationResult& p) {
    std::vector<std::string> out;
    for (const auto& unit : p.units) out.push_back(unit.group_key);
    return out;
}

// ---------------------------------------------------------------------------------------------
// Metrics of a list of rows

TEST(PopulationMetrics, EmptyListIsAllZero) { EXPECT_EQ(metrics_of({}), PopulationMetrics{}); }

// The arguments of amount() after the convention are signed, absolute, debit and credit. Row 5 is
// a credit whose signed amount is positive, which separates the sign counts from the debit and
// credit sums.
TEST(PopulationMetrics, SumsSignCountsAndIssueCounts) {
    const ImportResult import = import_of({
        Row(1).code("4000").amount(SignConvention::debit_positive, "100.00", "100.00", "100.00", "0"),
        Row(2)
            .code("4000")
            .credit("20")
            .issue(row_issue::duplicate_row())
            .issue(row_issue::duplicate_document_reference("INV-7")),
        Row(3).code("4000").amount(SignConvention::debit_positive, "-0", "0", "0", "0"),
        // No amount: counted as a row, in the issue counts and the maps, but in no sum or sign count.
        Row(4).name("Suspense").issue(row_issue::blank_description()).issue(row_issue::duplicate_row()),
        Row(5).code("1000").amount(SignConvention::credit_positive, "0.005", "0.005", "0", "0.005"),
    });
    PopulationMetrics expected;
    expected.row_count = 5;
    // Totals are written canonically: the stored text "100.00" gives "100". Debits are 100 + 0 +
    // 0, credits 20 + 0 + 0.005, the net is 100 - 20.005 and the absolute value is 100 + 20 + 0 +
    // 0.005.
    expected.debit_total = "100";
    expected.credit_total = "20.005";
    expected.net_movement = "80.005";
    expected.absolute_monetary_value = "120.005";
    // The sign counts follow the signed amount: row 2 is negative, "-0" in row 3 counts as zero,
    // and rows 1 and 5 are positive. They add up to 4, not 5, because row 4 has no amount.
    expected.negative_count = 1;
    expected.zero_count = 1;
    expected.positive_count = 2;
    // Issue counts are counts of rows, not of issues: rows 2 and 4 carry two issues each and still
    // give 2. The duplicate counts are separate, so row 2 appears in both the row and the
    // reference count.
    expected.warning_rows = 2;
    expected.duplicate_row_count = 2;
    expected.duplicate_reference_row_count = 1;
    // Row 4 has a name but no code, so it is counted under "Suspense". The account counts add up
    // to the row count, 1 + 3 + 1 = 5, as does the single undated month.
    expected.counts_by_account = {{"1000", 1}, {"4000", 3}, {"Suspense", 1}};
    expected.counts_by_month = {{"(undated)", 5}};
    EXPECT_EQ(metrics_of(refs(import, {1, 2, 3, 4, 5})), expected);
}

TEST(PopulationMetrics, AccountAndMonthLabels) {
    // Both labels fall back in a fixed order. The account is the code, then the name, then
    // "(unmapped)". The month is cut from the transaction date, then the posting date, then the
    // document date, and is "(undated)" if there is nothing to cut.
    struct Case {
        const char* name;
        Row row;
        const char* account;
        const char* month;
    };
    const Case cases[] = {
        {"code", Row(1).code("4000").name("Sales"), "4000", "(undated)"},
        {"code kept as stored", Row(1).code(" 40a "), " 40a ", "(undated)"},
        {"name without code", Row(1).name("Rent"), "Rent", "(undated)"},
        {"neither", Row(1), "(unmapped)", "(undated)"},
        {"posting date only", Row(1).date(DateField::posting, "2024-03-31"), "(unmapped)", "2024-03"},
        {"transaction before posting",
         Row(1).date(DateField::posting, "2024-03-01").date(DateField::transaction, "2024-02-29"), "(unmapped)",
         "2024-02"},
        {"posting before document",
         Row(1).date(DateField::document, "2023-12-31").date(DateField::posting, "2024-01-02"), "(unmapped)",
         "2024-01"},
        {"document date only", Row(1).date(DateField::document, "2023-12-31"), "(unmapped)", "2023-12"},
        // The first date decides, even when it is too short to give a month.
        {"short first date", Row(1).date(DateField::transaction, "2024").date(DateField::posting, "2024-03-01"),
         "(unmapped)", "(undated)"},
        // Characters, not bytes: a damaged date is never cut inside a character.
        {"non-ASCII within seven", Row(1).date(DateField::posting, "2024-0\u00e91"), "(unmapped)", "2024-0\u00e9"},
        {"six characters in seven bytes", Row(1).date(DateField::posting, "2024-\u00e9"), "(unmapped)", "(undated)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ImportResult import = import_of({c.row});
        const PopulationMetrics m = metrics_of(refs(import, {1}));
        // The whole map is compared, so a row that was also counted under a second label, such as
        // its name beside its code, would fail here.
        EXPECT_EQ(m.counts_by_account, (std::map<std::string, std::uint64_t>{{c.account, 1}}));
        EXPECT_EQ(m.counts_by_month, (std::map<std::string, std::uint64_t>{{c.month, 1}}));
    }
}

// A row's texts are read in the order debit, credit, signed, absolute, and reading stops at the
// first one that is not a plain decimal. The early cases spoil two texts at once to pin that
// order.
TEST(PopulationMetrics, FirstUnreadableTextEndsTheComputation) {
    struct Case {
        const char* name;
        std::vector<ImportedRow> rows;
        const char* text;
    };
    const auto sign = SignConvention::debit_positive;
    // Normalized amounts are expected to be plain already, so grouping commas, surrounding blanks
    // and empty text are errors here; they are not cleaned up or read as zero.
    const Case cases[] = {
        {"debit read before credit", {Row(1).amount(sign, "1", "1", "x-debit", "x-credit")}, "x-debit"},
        {"credit before signed", {Row(1).amount(sign, "x-signed", "1", "1", "x-credit")}, "x-credit"},
        {"signed before absolute", {Row(1).amount(sign, "x-signed", "x-absolute", "1", "0")}, "x-signed"},
        {"absolute", {Row(1).amount(sign, "1", "x-absolute", "1", "0")}, "x-absolute"},
        {"grouped digits", {Row(1).debit("10"), Row(2).debit("1,000.00")}, "1,000.00"},
        {"empty text", {Row(1).amount(sign, "", "", "", "")}, ""},
        {"blank around", {Row(1).debit(" 5")}, " 5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RowRefs rows;
        // Binding by reference is required: the pointers must lead to the rows held in the case
        // table. A copy made by the loop would be gone by the time the metrics are computed.
        for (const auto& r : c.rows) rows.push_back(&r);
        auto m = compute_population_metrics(rows);
        ASSERT_FALSE(m.has_value());
        EXPECT_EQ(m.error().kind, Kind::invalid_decimal);
        // The detail is the offending text exactly as stored, including the leading blank in " 5"
        // and the empty string. The message only puts quotes and fixed words around it.
        EXPECT_EQ(m.error().detail, c.text);
        EXPECT_EQ(m.error().message(), std::string("Normalized decimal '") + c.text + "' is invalid.");
    }
}

TEST(PopulationMetrics, TotalsBeyondTheDecimalRangeFailRatherThanWrapOrRound) {
    // A null debit_total marks a case that must fail. The first case fixes the boundary:
    // 79228162514264337593543950334 + 1 is exactly kMax, which is still accepted.
    struct Case {
        const char* name;
        std::vector<ImportedRow> rows;
        const char* debit_total;  // nullptr: AmountOverflow
    };
    // Debits, credits and the absolute total are separate sums, and one of them out of range fails
    // the whole result. In the last case the net would be 0 and each side is kMax, but the
    // absolute total would be twice kMax.
    const Case cases[] = {
        {"up to the limit", {Row(1).debit("79228162514264337593543950334"), Row(2).debit("1")}, kMax},
        {"past the limit", {Row(1).debit(kMax), Row(2).debit("1")}, nullptr},
        {"twice the limit", {Row(1).debit(kMax), Row(2).debit(kMax)}, nullptr},
        // Rounding to the nearest fitting value would hide the tiny amount.
        {"too many digits together", {Row(1).debit(kMax), Row(2).debit("0.0000000000000000000000000001")}, nullptr},
        // Each side fits; the absolute total does not.
        {"absolute total", {Row(1).debit(kMax), Row(2).credit(kMax)}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RowRefs rows;
        for (const auto& r : c.rows) rows.push_back(&r);
        auto m = compute_population_metrics(rows);
        // The two branches must stay apart, because reading the value of a failed result, or the
        // error of a successful one, is not valid.
        if (c.debit_total != nullptr) {
            ASSERT_TRUE(m.has_value()) << m.error().message();
            EXPECT_EQ(m->debit_total, c.debit_total);
        } else {
            ASSERT_FALSE(m.has_value());
            EXPECT_EQ(m.error().kind, Kind::amount_overflow);
            EXPECT_EQ(m.error().message(), "The population's amounts add up beyond the supported decimal range.");
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Balance check and control total

TEST(BalanceCheck, StatusByScopeRequestAndTotals) {
    // The three inputs are consulted in order: without a request nothing else matters, then an
    // account extract rules the check out, and only a full ledger compares the totals. The first
    // three cases use unequal totals to show that they are not looked at.
    struct Case {
        const char* name;
        SourceScope scope;
        bool requested;
        const char* debits;
        const char* credits;
        BalanceCheckStatus expected;
    };
    const auto full = SourceScope::full_general_ledger;
    const auto extract = SourceScope::account_or_filtered_extract;
    // Totals are compared by value but reported as the texts that came in, so "500" and "500.00"
    // balance and both spellings are kept. The difference is debits less credits: 500 - 499.99 =
    // 0.01, and the other way round it is -0.01.
    const Case cases[] = {
        {"not requested, extract", extract, false, "5", "1", records::BalanceCheckNotRequested{}},
        {"not requested, full ledger", full, false, "5", "1", records::BalanceCheckNotRequested{}},
        {"requested on an extract", extract, true, "5", "1", records::BalanceCheckNotApplicableToAccountExtract{}},
        {"balanced, texts as they stand", full, true, "500", "500.00", records::BalanceCheckBalanced{"500", "500.00"}},
        {"debits over", full, true, "500", "499.99", records::BalanceCheckUnbalanced{"500", "499.99", "0.01"}},
        {"credits over", full, true, "499.99", "500", records::BalanceCheckUnbalanced{"499.99", "500", "-0.01"}},
        {"nothing either side", full, true, "0", "0", records::BalanceCheckBalanced{"0", "0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the two totals are filled in; the remaining metrics keep their defaults, so the
        // expected status has to come from the totals, the scope and the request alone.
        PopulationMetrics m;
        m.debit_total = c.debits;
        m.credit_total = c.credits;
        auto status = balance_check_status(c.scope, c.requested, m);
        ASSERT_TRUE(status.has_value()) << status.error().message();
        EXPECT_EQ(*status, c.expected);
    }
}

// The difference is actual less expected, so a shortfall is negative: 900 - 1000 = -100, and 10 -
// (-20.5) = 30.5. Zero means reconciled, whatever explanation was given. Otherwise the explanation
// decides between explained and unresolved.
TEST(ControlTotal, StatusByDifferenceAndExplanation) {
    struct Case {
        const char* name;
        records::ControlTotalInput input;
        const char* actual;
        ControlTotalStatus expected;
        bool blocks;
    };
    // Leaving out the second argument means no explanation was given, which is a different input
    // from a blank one. The cases show that both lead to the unresolved status.
    const auto compare = [](const char* expected, std::optional<std::string> explanation = std::nullopt) {
        return records::ControlTotalInput{ControlTotalCompare{expected, std::move(explanation)}};
    };
    // Expected and actual are reported in canonical form even where the inputs differ in scale or
    // notation: "1000.50" becomes "1000.5" and "1.5e3" becomes "1500". Scientific notation is
    // therefore accepted for the expected net.
    const Case cases[] = {
        {"unavailable", records::ControlTotalInput{ControlTotalUnavailable{}}, "900",
         records::ControlTotalNoneAvailable{}, false},
        {"equal at other scales", compare("1000"), "1000.00", records::ControlTotalReconciled{"1000", "1000", "0"},
         false},
        {"expected written canonically", compare("1000.50"), "1000.5",
         records::ControlTotalReconciled{"1000.5", "1000.5", "0"}, false},
        {"scientific expected", compare("1.5e3"), "1500", records::ControlTotalReconciled{"1500", "1500", "0"}, false},
        {"short, no explanation", compare("1000"), "900",
         records::ControlTotalDifferenceUnresolved{"1000", "900", "-100"}, true},
        {"short, blank explanation", compare("1000", "   "), "900",
         records::ControlTotalDifferenceUnresolved{"1000", "900", "-100"}, true},
        {"over, explanation trimmed", compare("-20.5", "  cut-off entry posted late \t"), "10",
         records::ControlTotalDifferenceExplained{"-20.5", "10", "30.5", "cut-off entry posted late"}, false},
        {"equal with an explanation", compare("7", "ignored"), "7", records::ControlTotalReconciled{"7", "7", "0"},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto status = control_total_status(c.input, c.actual);
        ASSERT_TRUE(status.has_value()) << status.error().message();
        EXPECT_EQ(*status, c.expected);
        // Of the four statuses in the table, only the unresolved difference blocks finalisation.
        // Having no control total at all does not.
        EXPECT_EQ(status->blocks_finalisation(), c.blocks);
    }
}

TEST(ControlTotal, ExpectedNetThatIsNoDecimal) {
    // The expected text is parsed before the explanation can play a part: "why" does not turn an
    // unreadable figure into an explained difference. The error is the same kind that an
    // unreadable row amount gives.
    auto status = control_total_status(records::ControlTotalInput{ControlTotalCompare{"abc", "why"}}, "0");
    ASSERT_FALSE(status.has_value());
    EXPECT_EQ(status.error().kind, Kind::invalid_decimal);
    EXPECT_EQ(status.error().message(), "Normalized decimal 'abc' is invalid.");
}

// ---------------------------------------------------------------------------------------------
// Building: checks in order

// Journal J1 balances on rows 3 and 4; row 5 is blocked for its blank journal number.
ImportResult journal_ledger() {
    // The import's sampling unit has to be journal as well, since building compares it with the
    // definition's unit. Row 5 never reaches grouping, but its amount is still part of the source
    // totals, which is why several cases spoil that row.
    return import_of(
        {
            Row(3).code("4000").journal("J1").debit("100"),
            Row(4).code("4000").journal("J1").credit("100"),
            Row(5).code("4000").journal("  ").debit("5").as(RowClassification::blocked),
        },
        SamplingUnitKind::journal);
}

// Returns a reference into the import, so a case can spoil one field in place. A number that is
// not in the ledger throws, which keeps a case from silently changing nothing and then testing the
// wrong thing.
ImportedRow& row_numbered(ImportResult& import, std::uint32_t number) {
    for (auto& row : import.rows) {
        if (row.identity.original_row_number == number) return row;
    }
    throw std::logic_error("no row " + std::to_string(number));
}

TEST(PopulationBuild, FirstFailingCheckIsTheOneReported) {
    // Each case edits an otherwise valid import and definition. Where a name says "before", two or
    // more things are spoiled and the expected error is the earliest check. The order shown is
    // import version, sampling unit, sign split, empty selection, amounts, unit keys.
    struct Case {
        const char* name;
        std::function<void(ImportResult&, PopulationDefinition&)> change;
        std::optional<Kind> kind;  // none: builds
        std::string message;
    };
    const std::string sign_split =
        "Debits and credits can only be sampled separately when the sampling unit is a general-ledger line. This "
        "population groups by {}, and splitting a group by sign would put half of it in each population — which is "
        "not what either paper tests. Choose line-level units, or sample both sides together.";
    // Fills the single {} in the shared text with the unit's label. The template is copied first,
    // so later calls still find their placeholder.
    const auto sign_split_for = [&](const char* unit) {
        std::string m = sign_split;
        return m.replace(m.find("{}"), 2, unit);
    };
    // Sets the unit on both sides so that the check for differing units passes and the later check
    // under test is reached. The inner lambda must capture the unit by value: it runs after this
    // call has returned, when the parameter no longer exists.
    const auto both_units = [](SamplingUnitKind unit) {
        return [unit](ImportResult& i, PopulationDefinition& d) {
            i.requirements.sampling_unit = unit;
            d.sampling_unit = unit;
        };
    };
    // The second case shows that a key is only demanded from rows that are grouped: row 5 is
    // blocked, so taking its journal number away altogether still builds.
    const Case cases[] = {
        {"as given", [](ImportResult&, PopulationDefinition&) {}, std::nullopt, ""},
        {"blocked row without key is not grouped",
         [](ImportResult& i, PopulationDefinition&) { row_numbered(i, 5).normalized.journal_number.reset(); },
         std::nullopt, ""},
        {"import version, before the unit",
         [](ImportResult& i, PopulationDefinition& d) {
             i.import_version = "audit-import-preflight-v2";
             // The definition now also disagrees with the import's journal unit. Reporting the
             // version shows that the version is checked first.
             d.sampling_unit = SamplingUnitKind::document;
         },
         Kind::unsupported_import_version,
         "Import preflight version 'audit-import-preflight-v2' is unsupported; expected "
         "'audit-import-preflight-v3'."},
        {"sampling unit, before sign split and amounts",
         [](ImportResult& i, PopulationDefinition& d) {
             d.sampling_unit = SamplingUnitKind::document;
             // Splitting documents by sign and the unreadable debit below would each fail on their
             // own. The differing unit comes before both.
             d.sign_scope = SignScope::debits;
             row_numbered(i, 3).normalized.amount->debit = "bad";
         },
         Kind::sampling_unit_differs,
         "The sampling unit differs from import preflight; re-run preflight so missing identifiers are blocked "
         "explicitly."},
        {"journal split by sign, before account codes",
         [](ImportResult&, PopulationDefinition& d) {
             d.sign_scope = SignScope::debits;
             // No row has this code, which would give no_rows_for_account_codes if the sign split
             // were not refused earlier.
             d.account_codes = {"9999"};
         },
         Kind::sign_split_needs_line_units, sign_split_for("Journal")},
        {"document split by sign",
         [&](ImportResult& i, PopulationDefinition& d) {
             both_units(SamplingUnitKind::document)(i, d);
             d.sign_scope = SignScope::credits;
         },
         Kind::sign_split_needs_line_units, sign_split_for("Document")},
        {"custom split by sign",
         [&](ImportResult& i, PopulationDefinition& d) {
             both_units(SamplingUnitKind::custom)(i, d);
             d.sign_scope = SignScope::debits;
         },
         Kind::sign_split_needs_line_units, sign_split_for("Custom")},
        {"codes matching nothing, as held, before amounts",
         [](ImportResult& i, PopulationDefinition& d) {
             // The message repeats the codes as the definition holds them: the order, the trailing
             // blank in "8000 " and the repeated 9999 all survive, although matching ignores
             // surrounding blanks.
             d.account_codes = {"9999", "8000 ", "9999"};
             // The spoiled amount sits in a blocked row. It would fail the source totals, but the
             // selection is found to be empty before amounts are read.
             row_numbered(i, 5).normalized.amount->credit = "bad";
         },
         Kind::no_rows_for_account_codes,
         "No eligible rows carry the account code(s) 9999, 8000 , 9999. Check the codes against the accounts this "
         "ledger actually contains; an empty population would otherwise read as a clean result."},
        {"codes matching only a blocked row",
         [](ImportResult& i, PopulationDefinition& d) {
             // Row 5 is the only row with code 5000 and it is blocked. A code has to match a row
             // that could be admitted; being present in the ledger is not enough.
             row_numbered(i, 5).normalized.account_code = "5000";
             d.account_codes = {"5000"};
         },
         Kind::no_rows_for_account_codes,
         "No eligible rows carry the account code(s) 5000. Check the codes against the accounts this ledger actually "
         "contains; an empty population would otherwise read as a clean result."},
        {"same codes on one side",
         [&](ImportResult& i, PopulationDefinition& d) {
             // Line units are needed to get past the sign split check. With one side selected, an
             // empty result is reported as missing movement on that side, even though here it is
             // the account code that matches nothing.
             both_units(SamplingUnitKind::line)(i, d);
             d.account_codes = {"9999"};
             d.sign_scope = SignScope::debits;
         },
         Kind::no_movement_on_side,
         "No eligible row carries a movement on the debits only side for these accounts. An empty population would "
         "sample nothing and read as a clean result."},
        {"no credits in scope",
         [&](ImportResult& i, PopulationDefinition& d) {
             both_units(SamplingUnitKind::line)(i, d);
             // Row 4 holds the ledger's only credit. Without its amount the credit side is empty:
             // row 3 is a debit, and row 5 is both a debit and blocked.
             row_numbered(i, 4).normalized.amount.reset();
             d.sign_scope = SignScope::credits;
         },
         Kind::no_movement_on_side,
         "No eligible row carries a movement on the credits only side for these accounts. An empty population would "
         "sample nothing and read as a clean result."},
        {"unreadable amount in a blocked row",
         [](ImportResult& i, PopulationDefinition&) { row_numbered(i, 5).normalized.amount->absolute = "5,00"; },
         Kind::invalid_decimal, "Normalized decimal '5,00' is invalid."},
        {"unreadable amount before a missing key",
         [](ImportResult& i, PopulationDefinition&) {
             // Row 4 would fail for its blank key and row 5 comes after it in the sheet, yet the
             // amount in row 5 is reported. Amounts are read for the whole import before rows are
             // grouped.
             row_numbered(i, 4).normalized.journal_number = " ";
             row_numbered(i, 5).normalized.amount->signed_amount = "--5";
         },
         Kind::invalid_decimal, "Normalized decimal '--5' is invalid."},
        {"expected net that is no decimal",
         [](ImportResult&, PopulationDefinition& d) { d.control_total = ControlTotalCompare{"abc", std::nullopt}; },
         Kind::invalid_decimal, "Normalized decimal 'abc' is invalid."},
        {"white-space journal number on an admitted row",
         [](ImportResult& i, PopulationDefinition&) { row_numbered(i, 4).normalized.journal_number = " \t "; },
         Kind::missing_unit_key, "Eligible source row 4 has no key for the selected sampling unit."},
        {"no journal number on an admitted row",
         [](ImportResult& i, PopulationDefinition&) { row_numbered(i, 3).normalized.journal_number.reset(); },
         Kind::missing_unit_key, "Eligible source row 3 has no key for the selected sampling unit."},
        {"empty custom key",
         [&](ImportResult& i, PopulationDefinition& d) {
             both_units(SamplingUnitKind::custom)(i, d);
             // Row 3 gets a usable key so that row 4 is the first admitted row without one. Row 5
             // has no custom key either, but it is blocked and is not asked for one.
             row_numbered(i, 3).normalized.custom_group_key = "C1";
             row_numbered(i, 4).normalized.custom_group_key = "";
         },
         Kind::missing_unit_key, "Eligible source row 4 has no key for the selected sampling unit."},
        {"amounts beyond the decimal range",
         [](ImportResult& i, PopulationDefinition&) {
             // Only the amount is taken from the temporary row, so row 3 keeps its journal number,
             // code and identity. The cast turns the test's Row into an ImportedRow, whose
             // normalized fields can then be read.
             row_numbered(i, 3).normalized.amount = static_cast<ImportedRow>(Row(3).debit(kMax)).normalized.amount;
             // Row 4 becomes a debit as well, so the debit total would be twice kMax.
             row_numbered(i, 4).normalized.amount = static_cast<ImportedRow>(Row(4).debit(kMax)).normalized.amount;
         },
         Kind::amount_overflow, "The population's amounts add up beyond the supported decimal range."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both objects are made afresh for every case, because the change edits them in place and
        // would otherwise carry over into the next one.
        ImportResult import = journal_ledger();
        PopulationDefinition definition = definition_of(SamplingUnitKind::journal);
        c.change(import, definition);
        auto p = build_population(import, definition);
        if (!c.kind) {
            ASSERT_TRUE(p.has_value()) << p.error().message();
            EXPECT_TRUE(validate_integrity(*p).has_value());
            // A successful result has no error to read, so the checks below must be skipped.
            continue;
        }
        ASSERT_FALSE(p.has_value());
        EXPECT_EQ(p.error().kind, *c.kind);
        EXPECT_EQ(p.error().message(), c.message);
    }
}

// ---------------------------------------------------------------------------------------------
// Building: filters and the bridge

// Every classification, two accounts beside 4000, a credit, a row without an amount.
ImportResult mixed_ledger() {
    // Rows 1, 2, 3, 7 and 8 can be admitted: a row marked review counts like an ordinary one. The
    // blocked and the user-excluded row share account 4000 with admitted rows, so a filter on that
    // account cannot pass by accident.
    return import_of({
        Row(1).code("4000").name("Sales").debit("100.00").date(DateField::transaction, "2024-03-05"),
        Row(2).code("4000").credit("40").date(DateField::transaction, "2024-03-06"),
        Row(3).code("1000").debit("25.50").as(RowClassification::review).issue(row_issue::blank_description()),
        Row(4)
            .code("4000")
            .debit("7")
            .as(RowClassification::blocked)
            .issue(row_issue::missing_date(DateField::transaction)),
        Row(5).description("Total").as(RowClassification::structural_excluded).issue(row_issue::total_or_balance_row()),
        Row(6)
            .code("4000")
            .debit("9")
            .as(RowClassification::user_excluded)
            .issue(row_issue::user_excluded("ann", "private expense")),
        Row(7).code("2000").credit("12.25"),
        Row(8).code("4000"),  // no amount: no movement on either side
    });
}

TEST(PopulationBuild, BridgePutsEveryRowInExactlyOneSet) {
    struct Case {
        const char* name;
        SignScope sign;
        std::vector<std::string> codes;
        std::vector<std::uint32_t> admitted;
        std::vector<std::uint32_t> opposite;
        std::vector<std::uint32_t> out_of_scope;
    };
    // The account filter comes before the side. For debits of 4000, row 7 is a credit but lands
    // outside the accounts, because its code is 2000. Row 2 is set aside for its side, and so is
    // row 8, which has no amount.
    const Case cases[] = {
        {"everything", SignScope::all, {}, {1, 2, 3, 7, 8}, {}, {}},
        {"one account", SignScope::all, {"1000"}, {3}, {}, {1, 2, 7, 8}},
        {"debits of 4000", SignScope::debits, {"4000"}, {1}, {2, 8}, {3, 7}},
        {"credits of 4000 and 2000", SignScope::credits, {"2000", "4000"}, {2, 7}, {1, 8}, {3}},
        {"credits of every account", SignScope::credits, {}, {2, 7}, {1, 3, 8}, {}},
    };
    const ImportResult import = mixed_ledger();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PopulationResult p = built(import, definition_of(SamplingUnitKind::line, c.sign, c.codes));
        const auto& b = p.bridge;
        EXPECT_EQ(b.source_rows, metrics_of(refs(import, {1, 2, 3, 4, 5, 6, 7, 8})));
        // These three sets depend on classification alone and are the same in every case. The
        // blocked row 4 stays here even when the codes name only 1000, so it is never counted as
        // out of scope too.
        EXPECT_EQ(b.structural_exclusions, metrics_of(refs(import, {5})));
        EXPECT_EQ(b.user_exclusions, metrics_of(refs(import, {6})));
        EXPECT_EQ(b.blocked_rows_not_admitted, metrics_of(refs(import, {4})));
        EXPECT_EQ(b.opposite_sign_units, metrics_of(refs(import, c.opposite)));
        EXPECT_EQ(b.out_of_scope_accounts, metrics_of(refs(import, c.out_of_scope)));
        EXPECT_EQ(b.eligible_rows, metrics_of(refs(import, c.admitted)));
        // Comparing the sets one by one does not show that none is left out, so the counts are
        // added up too. For debits of 4000 that is 1 + 1 + 1 + 2 + 2 + 1 = 8, the number of source
        // rows.
        EXPECT_EQ(b.structural_exclusions.row_count + b.user_exclusions.row_count +
                      b.blocked_rows_not_admitted.row_count + b.opposite_sign_units.row_count +
                      b.out_of_scope_accounts.row_count + b.eligible_rows.row_count,
                  b.source_rows.row_count);
        std::vector<std::uint32_t> lines = line_numbers(p);
        // Line units are ordered by row identity, not by sheet number, so the numbers are sorted
        // before they are compared with the admitted list.
        std::sort(lines.begin(), lines.end());
        EXPECT_EQ(lines, c.admitted);
        EXPECT_TRUE(validate_integrity(p).has_value());
    }
}

TEST(PopulationBuild, AccountCodesMatchTrimmedWithAsciiCaseIgnored) {
    struct Case {
        const char* name;
        std::vector<std::string> codes;
        std::vector<std::uint32_t> admitted;
    };
    // Both sides are trimmed and ASCII letters folded before codes are compared as whole texts.
    // Numbers get no special reading, so "4000.0" is not "4000". Folding turns "ÄB" into "Äb",
    // which still differs from "äb", so row 9 stays out.
    const Case cases[] = {
        {"plain code", {"4000"}, {1, 2}},
        {"definition code with blanks around", {"  4000\t"}, {1, 2}},
        {"never a longer or shorter code", {"4000.0", "400"}, {3, 4}},
        {"ASCII letters in either case", {"40a"}, {5, 6}},
        {"several codes", {"40A", "4000"}, {1, 2, 5, 6}},
        {"no case folding beyond ASCII", {"äb"}, {8}},
        {"none named keeps every account", {}, {1, 2, 3, 4, 5, 6, 7, 8, 9}},
    };
    const ImportResult import = import_of({
        Row(1).code("4000").debit("1"),
        Row(2).code(" 4000 ").debit("1"),
        Row(3).code("4000.0").debit("1"),
        Row(4).code("400").debit("1"),
        Row(5).code("40a").debit("1"),
        Row(6).code("40A").debit("1"),
        Row(7).name("4000").debit("1"),  // a name is never matched as a code
        Row(8).code("äb").debit("1"),
        Row(9).code("ÄB").debit("1"),
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PopulationResult p = built(import, definition_of(SamplingUnitKind::line, SignScope::all, c.codes));
        std::vector<std::uint32_t> lines = line_numbers(p);
        std::sort(lines.begin(), lines.end());
        EXPECT_EQ(lines, c.admitted);
        // All nine rows are eligible and no side is chosen, so whatever is not admitted must be
        // out of scope. For the code 4000 that is 9 - 2 = 7.
        EXPECT_EQ(p.bridge.out_of_scope_accounts.row_count, 9 - c.admitted.size());
    }
}

TEST(PopulationBuild, SideIsTheDebitLessTheCreditWhateverTheSignConvention) {
    struct Case {
        SignScope sign;
        std::vector<std::uint32_t> admitted;
    };
    const auto credit_positive = SignConvention::credit_positive;
    // Row 3 is 0 - 50 = -50, a credit despite its signed amount of 50. Row 4 is 30 - 0 = 30, a
    // debit despite its signed amount of -30. Choosing the side by the signed amount would swap
    // the two.
    const ImportResult import = import_of({
        Row(1).debit("100"),
        Row(2).credit("50"),
        // Under credit_positive a credit has a positive signed amount; it is still a credit.
        Row(3).amount(credit_positive, "50", "50", "0", "50"),
        Row(4).amount(credit_positive, "-30", "30", "30", "0"),
        Row(5).amount(SignConvention::debit_positive, "0", "0", "0", "0"),
        Row(6),
    });
    // Rows 5 and 6 appear only when both sides are sampled together. The debit and credit lists
    // therefore do not add up to the full list.
    const Case cases[] = {
        {SignScope::all, {1, 2, 3, 4, 5, 6}},
        {SignScope::debits, {1, 4}},
        {SignScope::credits, {2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(records::wire_name(c.sign));
        const PopulationResult p = built(import, definition_of(SamplingUnitKind::line, c.sign));
        std::vector<std::uint32_t> lines = line_numbers(p);
        std::sort(lines.begin(), lines.end());
        EXPECT_EQ(lines, c.admitted);
        // With no account filter and no blocked rows, the remainder can only be in the
        // opposite-sign set. It is 6 - 2 = 4 for either side, and two of those four rows have no
        // movement at all.
        EXPECT_EQ(p.bridge.opposite_sign_units.row_count, 6 - c.admitted.size());
    }
}

// What a side sets aside, told apart: lines of accounts outside the section, lines that move the
// other side, and lines of no movement (a 0.00 line, a debit equal to its credit, a line without
// an amount), which neither side holds.
TEST(SetAsideLines, TellTheOtherSideFromLinesOfNoMovement) {
    struct Case {
        SignScope sign;
        std::uint64_t other_side;
        std::vector<std::uint32_t> no_movement;
    };
    // Row 4 has a debit and a credit of 5, so its movement is 5 - 5 = 0 although its absolute
    // amount is not zero. Row 7 is blocked and must not be counted, or the other side of debits
    // would be 2 and not 1.
    const ImportResult import = import_of({
        Row(1).code("4000").debit("100"),
        Row(2).code("4000").credit("50"),
        Row(3).code("4000").amount(SignConvention::debit_positive, "0", "0", "0", "0"),
        Row(4).code("4000").amount(SignConvention::debit_positive, "0", "5", "5", "5"),
        Row(5).code("4000"),
        Row(6).code("5000").debit("70"),
        Row(7).code("4000").credit("20").as(RowClassification::blocked),
    });
    // With both sides selected nothing is set aside for its side, so the lines without movement
    // stay in the population and both counts are zero.
    const Case cases[] = {
        {SignScope::all, 0, {}},
        {SignScope::debits, 1, {3, 4, 5}},
        {SignScope::credits, 1, {3, 4, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(records::wire_name(c.sign));
        const auto definition = definition_of(SamplingUnitKind::line, c.sign, {"4000"});
        const auto lines = set_aside_lines(import, definition);
        ASSERT_TRUE(lines.has_value()) << lines.error().message();
        EXPECT_EQ(lines->outside_accounts.row_count, 1u);
        EXPECT_EQ(lines->other_side.row_count, c.other_side);
        EXPECT_EQ(lines->no_movement.row_count, c.no_movement.size());
        std::vector<std::uint32_t> still;
        for (const records::ImportedRow* row : lines->no_movement_rows)
            still.push_back(row->identity.original_row_number);
        EXPECT_EQ(still, c.no_movement);
        // Together they are what the bridge counts as the other side's.
        const PopulationResult p = built(import, definition);
        // For debits this is 1 + 3 = 4: row 2 on the credit side and rows 3, 4 and 5 without
        // movement. The split refines the bridge and must never disagree with it.
        EXPECT_EQ(lines->other_side.row_count + lines->no_movement.row_count, p.bridge.opposite_sign_units.row_count);
        EXPECT_EQ(lines->outside_accounts, p.bridge.out_of_scope_accounts);
    }
}

TEST(PopulationBuild, NothingEligibleGivesNoUnitsAndAFullBridge) {
    // Without an account filter or a chosen side, an import with nothing eligible is no error.
    // This differs from codes that match nothing, which make the build fail.
    const ImportResult import = import_of({
        Row(1).code("4000").debit("10").as(RowClassification::blocked),
        Row(2).code("4000").credit("3").as(RowClassification::user_excluded),
        Row(3).as(RowClassification::structural_excluded),
        Row(4).code("1000").debit("2").as(RowClassification::blocked),
    });
    const PopulationResult p = built(import, definition_of());
    EXPECT_TRUE(p.units.empty());
    EXPECT_EQ(p.bridge.eligible_rows, PopulationMetrics{});
    EXPECT_EQ(p.bridge.source_rows.row_count, 4u);
    // The source totals include rows that were not admitted: the blocked debits of 10 and 2 give
    // 12, while the eligible metrics stay at their empty defaults.
    EXPECT_EQ(p.bridge.source_rows.debit_total, "12");
    EXPECT_EQ(p.bridge.blocked_rows_not_admitted.row_count, 2u);
    EXPECT_EQ(p.bridge.user_exclusions.row_count, 1u);
    EXPECT_EQ(p.bridge.structural_exclusions.row_count, 1u);
    EXPECT_TRUE(validate_integrity(p).has_value());

    // An import without rows also builds, and its result passes the same integrity check as a
    // filled one.
    const PopulationResult none = built(import_of({}), definition_of());
    EXPECT_TRUE(none.units.empty());
    EXPECT_EQ(none.bridge.source_rows, PopulationMetrics{});
    EXPECT_TRUE(validate_integrity(none).has_value());
}

TEST(PopulationBuild, BalanceCheckAndControlTotalMeasureTheAdmittedRows) {
    // The blocked debit of 50 tells the two possible bases apart: the admitted net is 1000 - 100 =
    // 900, while the whole import would give 950.
    const ImportResult import = import_of({
        Row(1).code("4000").debit("1000"),
        Row(2).code("4000").credit("100.00"),
        Row(3).code("4000").debit("50").as(RowClassification::blocked),
    });
    PopulationDefinition d = definition_of();
    d.request_full_gl_balance_check = true;
    d.control_total = ControlTotalCompare{"1000", "   "};
    PopulationResult p = built(import, d);
    EXPECT_EQ(p.balance_check, (BalanceCheckStatus{records::BalanceCheckUnbalanced{"1000", "100", "900"}}));
    EXPECT_EQ(p.control_total, (ControlTotalStatus{records::ControlTotalDifferenceUnresolved{"1000", "900", "-100"}}));
    EXPECT_TRUE(p.control_total.blocks_finalisation());

    // One side only: its rows carry no movement on the other side, so the check cannot balance.
    d.sign_scope = SignScope::debits;
    // The debits alone come to 1000, so an expected net of "1000.00" now reconciles. The control
    // total follows the selection, not the ledger as a whole.
    d.control_total = ControlTotalCompare{"1000.00", std::nullopt};
    p = built(import, d);
    // The filter leaves no credits among the admitted rows, so the difference is 1000 - 0 = 1000.
    EXPECT_EQ(p.balance_check, (BalanceCheckStatus{records::BalanceCheckUnbalanced{"1000", "0", "1000"}}));
    EXPECT_EQ(p.control_total, (ControlTotalStatus{records::ControlTotalReconciled{"1000", "1000", "0"}}));

    // The request for the check is still set on this definition. The narrower source scope
    // overrides it, so the status is not applicable rather than unbalanced.
    d.source_scope = SourceScope::account_or_filtered_extract;
    EXPECT_EQ(built(import, d).balance_check,
              (BalanceCheckStatus{records::BalanceCheckNotApplicableToAccountExtract{}}));
}

// ---------------------------------------------------------------------------------------------
// Building: units

TEST(PopulationBuild, JournalUnitsInByteOrderWithLinesInSheetOrder) {
    // Rows listed out of sheet order; keys differing in case or spacing are different units, and
    // bytes compare unsigned, so a letter beyond ASCII sorts last.
    const ImportResult import = import_of(
        {
            Row(10).journal("J2").debit("1"),
            Row(9).journal("J1").debit("1"),
            Row(3).journal("J1").debit("1"),
            Row(7).journal("j1").debit("1"),
            Row(5).journal("J10").debit("1"),
            Row(4).journal("J1").credit("1"),
            Row(12).journal(" J1").debit("1"),
            Row(2).journal("É1").debit("1"),
        },
        SamplingUnitKind::journal);
    const PopulationResult p = built(import, definition_of(SamplingUnitKind::journal));
    // A blank sorts before "J", "J" before "j", and the first byte of "É" in UTF-8 is above every
    // ASCII byte. "J10" stands between "J1" and "J2" because the texts are compared byte by byte,
    // not as numbers.
    EXPECT_EQ(group_keys(p), (std::vector<std::string>{" J1", "J1", "J10", "J2", "j1", "É1"}));
    EXPECT_EQ(line_numbers(p), (std::vector<std::uint32_t>{12, 3, 4, 9, 5, 10, 7, 2}));

    // Index 1, because the key with the leading blank sorts first and forms a unit of its own.
    const auto& j1 = p.units[1];
    // The unit's identity covers a version tag, the workbook, the sheet, the unit kind and the
    // key, followed by the row identities in stored line order. Rows 3, 4 and 9 were listed as 9,
    // 3, 4, so without sorting the identity would depend on the order of the import.
    EXPECT_EQ(j1.unit_id, platform::sha256_hex_of_parts({"audit-population-unit-v1", kWorkbook, kSheet, "journal", "J1",
                                                         row_id(3), row_id(4), row_id(9)}));
    EXPECT_EQ(j1.metrics.underlying_line_count, 3u);
    ASSERT_EQ(j1.underlying_lines.size(), 3u);

    // A line is the imported row without its mapped cells.
    const ImportedRow& source = *refs(import, {9})[0];
    // Row 9 is the highest number in J1 and therefore its last line, although the import lists it
    // before the other two.
    const auto& line = j1.underlying_lines[2];
    EXPECT_EQ(line.identity, source.identity);
    EXPECT_EQ(line.normalized, source.normalized);
    EXPECT_EQ(line.issues, source.issues);
    EXPECT_EQ(line.user_exclusion_decision, source.user_exclusion_decision);
    EXPECT_EQ(line.structural_inclusion_override, source.structural_inclusion_override);
    EXPECT_EQ(line.classification, source.classification);
}

// In a ledger joined from two sheets, rows of both share numbers: a unit's lines stand sheet by
// sheet in the ledger's order of sheets, then by row, wherever the import lists them.
TEST(PopulationBuild, AJoinedLedgersUnitListsItsLinesSheetBySheet) {
    ImportResult import =
        import_of({Row(3).journal("J1").debit("1"), Row(9).journal("J1").debit("1"), Row(4).journal("J1").credit("1")},
                  SamplingUnitKind::journal);
    import.joined_sheets = {"GL Mar-Aug", "GL Sep-Feb"};
    // Given by position in the import: row 3 belongs to the later sheet, rows 9 and 4 to the
    // earlier one. The lowest row number thus sits in the sheet that must come last.
    const char* const sheets[] = {"GL Sep-Feb", "GL Mar-Aug", "GL Mar-Aug"};
    for (std::size_t i = 0; i < import.rows.size(); ++i) {
        // The sheet name is part of what a row identity is derived from, so the identity has to be
        // worked out again after the name changes. In import::source_row_id the name before the
        // colons is looked up as a namespace, so the local variable called import does not get in
        // the way.
        auto& id = import.rows[i].identity;
        id.sheet_name = sheets[i];
        id.normalized_row_id = import::source_row_id(kWorkbook, id.sheet_name, id.original_row_number);
    }
    const PopulationResult p = built(import, definition_of(SamplingUnitKind::journal));
    ASSERT_EQ(p.units.size(), 1u);
    // Row numbers alone are ambiguous once two sheets are joined, so each line is checked as a
    // pair of sheet and number.
    std::vector<std::pair<std::string, std::uint32_t>> lines;
    for (const auto& line : p.units[0].underlying_lines)
        lines.emplace_back(line.identity.sheet_name, line.identity.original_row_number);
    EXPECT_EQ(lines, (std::vector<std::pair<std::string, std::uint32_t>>{
                         {"GL Mar-Aug", 4}, {"GL Mar-Aug", 9}, {"GL Sep-Feb", 3}}));
}

TEST(PopulationBuild, EachUnitKindKeysByItsOwnField) {
    struct Case {
        SamplingUnitKind unit;
        const char* wire;
        std::vector<std::string> keys;
    };
    // Fixed identities make the order of line units predictable: 64 times "a" sorts before 64
    // times "c". The second sheet row gets the smaller one, so identity order and sheet order
    // disagree.
    const std::string id_a(64, 'a');
    const std::string id_c(64, 'c');
    const Case cases[] = {
        // Line units follow the row identities, not the sheet order.
        {SamplingUnitKind::line, "line", {id_a, id_c}},
        {SamplingUnitKind::journal, "journal", {"J-A", "J-B"}},
        {SamplingUnitKind::document, "document", {"D-A", "D-B"}},
        {SamplingUnitKind::custom, "custom", {"C-A", "C-B"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wire);
        // In every field row 2 has the smaller key, so the lines come out as 2, 1 for each unit
        // kind. The keys differ between fields, so grouping by the wrong field would show up in
        // the group keys.
        const ImportResult import = import_of(
            {
                Row(1).id(id_c).journal("J-B").document("D-B").custom("C-B").debit("1"),
                Row(2).id(id_a).journal("J-A").document("D-A").custom("C-A").debit("2"),
            },
            c.unit);
        const PopulationResult p = built(import, definition_of(c.unit));
        EXPECT_EQ(p.sampling_unit, c.unit);
        EXPECT_EQ(group_keys(p), c.keys);
        EXPECT_EQ(line_numbers(p), (std::vector<std::uint32_t>{2, 1}));
        ASSERT_EQ(p.units.size(), 2u);
        // The wire name of the unit kind is part of the digest, so the same key under another kind
        // gives another identity. For a line unit the key is the row identity itself, which
        // therefore appears twice in the parts.
        EXPECT_EQ(p.units[0].unit_id, platform::sha256_hex_of_parts(
                                          {"audit-population-unit-v1", kWorkbook, kSheet, c.wire, c.keys[0], id_a}));
    }
}

TEST(PopulationBuild, UnitMetricsGatherEveryLine) {
    const ImportResult import = import_of(
        {
            Row(1)
                .journal("J1")
                .code("4000")
                .debit("100")
                .date(DateField::transaction, "2024-03-05")
                .date(DateField::posting, "2024-04-02"),
            Row(2)
                .journal("J1")
                .name("Rent")
                .debit("50.50")
                .date(DateField::transaction, "2024-03-20")
                .date(DateField::document, "2024-03-01"),
            Row(3).journal("J1").code("4000").credit("20"),
            Row(4).journal("J1"),
            Row(5).journal("J1").code("1000").name("Bank"),
            Row(6).journal("J2").debit("3"),
        },
        SamplingUnitKind::journal);
    const PopulationResult p = built(import, definition_of(SamplingUnitKind::journal));
    ASSERT_EQ(p.units.size(), 2u);

    records::SamplingUnitMetrics j1;
    // Rows 4 and 5 have no amount but still count as lines of the unit. The sums come from the
    // other three: debits 100 + 50.50 = 150.5, credits 20, net 130.5 and absolute exposure 170.5.
    j1.underlying_line_count = 5;
    j1.gross_debits = "150.5";
    j1.gross_credits = "20";
    j1.net_amount = "130.5";
    j1.absolute_exposure = "170.5";
    // The code is preferred to the name, so row 5 adds "1000" and not "Bank". Row 4 has neither
    // and adds nothing; the "(unmapped)" label belongs to the population's counts, not to this
    // list.
    j1.accounts_affected = {"1000", "4000", "Rent"};
    // The date range looks at every date field of every line, not just the first one filled in.
    // The earliest is the document date of row 2 and the latest the posting date of row 1.
    j1.earliest_date = "2024-03-01";
    j1.latest_date = "2024-04-02";
    EXPECT_EQ(p.units[0].metrics, j1);

    // Members not set here must keep their defaults: the single line of J2 has no credit, no
    // account and no date.
    records::SamplingUnitMetrics j2;
    j2.underlying_line_count = 1;
    j2.gross_debits = "3";
    j2.net_amount = "3";
    j2.absolute_exposure = "3";
    EXPECT_EQ(p.units[1].metrics, j2);
}

TEST(PopulationBuild, GroupingWithoutAdmittedRowsGivesNoUnits) {
    // Grouping is called directly with an empty list. It must return an empty list of units
    // successfully, since a population may legitimately admit nothing.
    const ImportResult import = import_of({}, SamplingUnitKind::journal);
    auto units = group_rows_into_units(import, SamplingUnitKind::journal, RowRefs{});
    ASSERT_TRUE(units.has_value());
    EXPECT_TRUE(units->empty());
}

// ---------------------------------------------------------------------------------------------
// Determinism and fingerprint

TEST(PopulationBuild, SameInputsGiveTheSamePopulation) {
    const ImportResult import = mixed_ledger();
    // A copy taken beforehand, so that the comparison after two builds shows that building left
    // the import unchanged.
    const ImportResult before = import;
    PopulationDefinition d = definition_of(SamplingUnitKind::line, SignScope::all, {"4000", "2000"});
    d.request_full_gl_balance_check = true;
    // The admitted rows 1, 2, 7 and 8 net to 100 - 40 - 12.25 = 47.75, so the control total
    // reconciles and the explanation is not needed.
    d.control_total = ControlTotalCompare{"47.75", " timing "};

    const PopulationResult first = built(import, d);
    const PopulationResult second = built(import, d);
    EXPECT_EQ(first, second);
    EXPECT_EQ(import, before);
    EXPECT_TRUE(validate_integrity(first).has_value());

    EXPECT_EQ(first.population_version, "audit-population-v4");
    EXPECT_EQ(first.import_version, "audit-import-preflight-v3");
    // The population carries over where its rows came from, so it can be traced to its workbook,
    // sheet and mapping without the import at hand.
    EXPECT_EQ(first.source_workbook_fingerprint, import.workbook_fingerprint);
    EXPECT_EQ(first.sheet_name, import.sheet_name);
    EXPECT_EQ(first.header_row, import.header_row);
    EXPECT_EQ(first.mapping_fingerprint, import.mapping_fingerprint);
    EXPECT_EQ(first.mapped_fields, import.mapped_fields);
    EXPECT_EQ(first.decisions, import.decisions);
    // Computing the fingerprint again from the finished population must give the stored value, so
    // the digest cannot depend on anything that only existed during the build.
    EXPECT_EQ(first.population_fingerprint, compute_population_fingerprint(first));
    EXPECT_EQ(first.population_fingerprint.size(), 64u);
    EXPECT_EQ(first.population_fingerprint.find_first_not_of("0123456789abcdef"), std::string::npos);
}

TEST(PopulationFingerprint, DigestsTheThirteenMembersInOrder) {
    ImportResult import = mixed_ledger();
    import.requirements.sampling_unit = SamplingUnitKind::document;
    // Rows sharing a remainder of 3 share a document. Of the admitted rows, INV-0 holds row 3,
    // INV-1 rows 1 and 7, and INV-2 rows 2 and 8, so the digested text includes units with more
    // than one line.
    for (auto& row : import.rows)
        row.normalized.document_number = "INV-" + std::to_string(row.identity.original_row_number % 3);
    PopulationDefinition d = definition_of(SamplingUnitKind::document);
    d.request_full_gl_balance_check = true;
    d.control_total = ControlTotalCompare{"1", std::nullopt};
    const PopulationResult p = built(import, d);
    const std::string input = fingerprint_input(p);
    // Searching backwards from position 0 can only match at the very start, so this tests the
    // prefix. It pins the first two members and the compact form, without spaces, that the digest
    // is taken over.
    ASSERT_EQ(
        input.rfind(R"({"population_version":"audit-population-v4","import_version":"audit-import-preflight-v3",)", 0),
        0u);
    EXPECT_EQ(p.population_fingerprint, platform::sha256_hex(input));
    EXPECT_EQ(compute_population_fingerprint(p), platform::sha256_hex(input));

    // The only row is blocked, so the list of units is empty. It must be digested like any other
    // value.
    const PopulationResult empty = built(import_of({Row(1).as(RowClassification::blocked)}), definition_of());
    EXPECT_EQ(empty.population_fingerprint, platform::sha256_hex(fingerprint_input(empty)));
}

// ---------------------------------------------------------------------------------------------
// From a real import run

TEST(PopulationBuild, ImportRunToPopulationAccountsForEveryRow) {
    using quarrow::testing::Empty;
    using quarrow::testing::N;
    using quarrow::testing::T;
    ImportInput in;
    in.worksheet = quarrow::testing::WorksheetBuilder()
                       .row(2, {T("Date"), T("Journal"), T("Account"), T("Debit"), T("Credit")})
                       .row(3, {T("2024-03-01"), T("J2"), T("6200"), N("100"), Empty()})
                       .row(4, {T("2024-03-01"), T("J2"), T("1000"), Empty(), N("100")})
                       .row(5, {})
                       .row(6, {T("2024-03-02"), T("J1"), T("6100"), N("40.5"), Empty()})
                       .row(7, {T("2024-03-02"), Empty(), T("1000"), Empty(), N("40.5")})
                       .row(8, {T("2024-04-01"), T("J1"), T("1000"), Empty(), N("40.5")})
                       .row(9, {T("2024-04-02"), T("J3"), T("6100"), N("7"), Empty()})
                       .build();
    in.header_row = 2;
    // Columns are counted from zero in the order of the header cells: date 0, journal 1, account
    // 2, debit 3 and credit 4.
    in.mapping.amount = records::DebitCreditAmounts{3, 4, SignConvention::debit_positive};
    in.mapping.transaction_date = 0;
    in.mapping.journal_number = 1;
    in.mapping.account_code = 2;
    // The import has to know the unit in advance: only because rows will be grouped by journal is
    // row 7, with its empty journal cell, blocked during the import.
    in.requirements.sampling_unit = SamplingUnitKind::journal;
    in.decisions.user_exclusions = {records::RowDecision{9, "reversed in May", "ann", "2024-05-01T10:00:00Z"}};
    auto import = run_import(std::move(in));
    ASSERT_TRUE(import.has_value()) << import.error().message();

    PopulationDefinition d = definition_of(SamplingUnitKind::journal);
    d.request_full_gl_balance_check = true;
    const PopulationResult p = built(*import, d);
    EXPECT_TRUE(validate_integrity(p).has_value());
    // J3 is absent because row 9, its only line, was excluded by the user. A unit exists only if
    // at least one admitted row carries its key.
    EXPECT_EQ(group_keys(p), (std::vector<std::string>{"J1", "J2"}));
    EXPECT_EQ(line_numbers(p), (std::vector<std::uint32_t>{6, 8, 3, 4}));
    EXPECT_EQ(p.bridge.source_rows.row_count, import->rows.size());
    EXPECT_EQ(p.bridge.blocked_rows_not_admitted.row_count, 1u);  // row 7 has no journal
    EXPECT_EQ(p.bridge.structural_exclusions.row_count, 1u);      // the blank row 5
    EXPECT_EQ(p.bridge.user_exclusions.row_count, 1u);
    // Admitted debits are 100 + 40.5 and admitted credits 100 + 40.5. The blocked row 7 holds
    // another credit of 40.5, which would unbalance the ledger if it were counted.
    EXPECT_EQ(p.balance_check, (BalanceCheckStatus{records::BalanceCheckBalanced{"140.5", "140.5"}}));
    EXPECT_EQ(p.decisions, import->decisions);
}

// ---------------------------------------------------------------------------------------------
// Large populations: metrics, units and the fingerprint are worked on several threads. The result
// must be the one a single thread gives, and the first failure the first in list order.

ImportResult large_ledger(std::uint32_t rows) {
    // Numbering starts at 2. Even rows are debits of 0.01 on account 4000 and odd rows credits of
    // 0.02 on 1000, so the totals of a large ledger can be worked out by hand. An even row count
    // splits into equal halves.
    std::vector<ImportedRow> out;
    out.reserve(rows);
    for (std::uint32_t n = 2; n < rows + 2; ++n) {
        Row row(n);
        row.code(n % 2 == 0 ? "4000" : "1000").date(DateField::posting, n % 3 == 0 ? "2024-03-01" : "2024-04-30");
        if (n % 2 == 0)
            row.debit("0.01");
        else
            row.credit("0.02");
        out.push_back(row);
    }
    return import_of(std::move(out));
}

TEST(PopulationBuild, LargeImportGivesWhatOneThreadGives) {
    // Half the rows are on each side: 20000 × 0.01 = 200 in debits and 20000 × 0.02 = 400 in
    // credits, a net of -200. Adding cents this often would also show up rounding drift, since the
    // totals are compared as exact text.
    const std::uint32_t rows = 40000;
    const ImportResult import = large_ledger(rows);
    const PopulationResult p = built(import, definition_of());
    ASSERT_EQ(p.units.size(), rows);
    EXPECT_EQ(p.bridge.eligible_rows.debit_total, "200");
    EXPECT_EQ(p.bridge.eligible_rows.credit_total, "400");
    EXPECT_EQ(p.bridge.eligible_rows.net_movement, "-200");
    // Only the debits are positive: a plain credit row has a negative signed amount.
    EXPECT_EQ(p.bridge.eligible_rows.positive_count, rows / 2);
    EXPECT_EQ(p.bridge.eligible_rows.counts_by_account.at("4000"), rows / 2);
    EXPECT_EQ(p.bridge.source_rows, p.bridge.eligible_rows);
    // Units in byte order of their row identities, whatever thread built them.
    EXPECT_TRUE(std::is_sorted(p.units.begin(), p.units.end(),
                               [](const auto& a, const auto& b) { return a.group_key < b.group_key; }));
    EXPECT_EQ(p.population_fingerprint, platform::sha256_hex(fingerprint_input(p)));
    // However the work is divided, the digest must match the one stored by the build. With 3, the
    // 40000 units cannot be shared out evenly, so the parts differ in length.
    EXPECT_EQ(compute_population_fingerprint(p, 1), p.population_fingerprint);
    EXPECT_EQ(compute_population_fingerprint(p, 3), p.population_fingerprint);
    EXPECT_TRUE(validate_integrity(p).has_value());
}

TEST(PopulationMetrics, FirstUnreadableTextOfALongListIsTheEarliest) {
    // The two spoiled texts lie 20000 rows apart, so a worker could come across "late" before
    // another reaches "early". The reported error has to be picked by position in the list, not by
    // which part finishes first.
    ImportResult import = large_ledger(60000);
    import.rows[50000].normalized.amount->debit = "late";
    import.rows[30000].normalized.amount->debit = "early";
    // The rows are spoiled before the pointers are gathered, and the row list is not changed
    // afterwards, so the pointers stay valid.
    RowRefs all;
    for (const auto& row : import.rows) all.push_back(&row);
    auto m = compute_population_metrics(all);
    ASSERT_FALSE(m.has_value());
    EXPECT_EQ(m.error().detail, "early");
}

}  // namespace
}  // namespace quarrow::import
