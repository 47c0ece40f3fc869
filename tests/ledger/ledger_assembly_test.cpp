// Assembling one ledger from imported pieces.
#include "ledger/ledger_assembly.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "support/population_inputs.h"

namespace quarrow::records {
// Failures show the records' compact forms.
inline void PrintTo(const AccountReconciliation& v, std::ostream* os) { *os << to_json_compact(v); }
// GoogleTest finds PrintTo by argument-dependent lookup, so both overloads must stand in the
// records' namespace; in the anonymous namespace below they would not be found for these types.
inline void PrintTo(const PeriodWarning& v, std::ostream* os) { *os << to_json_compact(v); }
}  // namespace quarrow::records

namespace quarrow::ledger {
namespace {

using quarrow::testing::import_of;
using quarrow::testing::Row;
using records::AccountReconciliation;
using records::DateField;
using records::ImportedRow;
using records::ImportIssue;
using records::ImportIssueCode;
using records::ImportResult;
using records::IssueSeverity;
using records::LedgerAppendMode;
using records::RowClassification;
using records::SignConvention;

// Sets the stated balance as raw text, so a test can pass forms such as "R 150" or "1.001,50" and
// leave the reading to the assembly. It returns a finished ImportedRow, so builder calls such as
// code() or debit() must come inside the first argument.
ImportedRow with_balance(ImportedRow row, std::string balance) {
    row.normalized.running_balance = std::move(balance);
    return row;
}

// Builds a source with point decimals, comma grouping and the currency token "R". The conventions
// are set after import_of, so a test that needs others must change them on the returned value.
ImportResult source(std::string file_name, std::vector<ImportedRow> rows) {
    ImportResult r = import_of(std::move(rows));
    r.file_name = std::move(file_name);
    r.conventions.decimal = records::DecimalConvention{U'.', U','};
    r.conventions.accepted_currency_tokens = {"R"};
    return r;
}

// The two rows carry the first and last day under different date fields, so the period comes out
// right only if the assembly looks beyond a single field. Both rows use account "1", which means
// that two sources built here share an account and their periods can collide.
ImportResult period(std::string file_name, std::string from, std::string to) {
    return source(std::move(file_name), {Row(5).code("1").debit("1").date(DateField::transaction, from),
                                         Row(6).code("1").debit("1").date(DateField::posting, to)});
}

// Returns the refusal's message, or the word "assembled" on success, so that one string comparison
// can check either result.
std::string failure(const std::vector<ImportResult>& sources, LedgerAppendMode mode) {
    const auto r = assemble_engagement_ledger(sources, mode);
    if (r) return "assembled";
    // The refusals share one error code. Checking it here leaves the tests to compare only
    // messages.
    EXPECT_EQ(r.error().code(), "AUDIT_LEDGER_ASSEMBLY_FAILED");
    return r.error().message();
}

// Unwraps a ledger that is expected to assemble. GoogleTest's fatal assertions work only in
// functions returning void, so a refusal is recorded as a non-fatal failure and an empty ledger is
// returned; the calling test runs on and must check sizes before it indexes.
records::AssembledLedger assembled(const std::vector<ImportResult>& sources,
                                   LedgerAppendMode mode = LedgerAppendMode::continuation_sheets) {
    auto r = assemble_engagement_ledger(sources, mode);
    if (!r) {
        ADD_FAILURE() << r.error().message();
        return {};
    }
    // Moves the ledger out of the local result, which is not used again.
    return std::move(*r);
}

TEST(LedgerAssembly, Refusals) {
    EXPECT_EQ(failure({}, LedgerAppendMode::continuation_sheets), "No imported sources were supplied.");
    const ImportResult debit = source("a.xlsx", {Row(5).code("1").debit("1")});
    // The first row has no amount, so the source's sign convention has to be found on the second.
    ImportResult credit =
        source("b.xlsx", {Row(5), Row(6).code("1").amount(SignConvention::credit_positive, "1", "1", "1", "0")});
    // The ledger takes its convention from the first source, here debit positive, and the message
    // names the later source that departs from it.
    EXPECT_EQ(failure({debit, credit}, LedgerAppendMode::continuation_sheets),
              "'b.xlsx' was imported as CreditPositive while the ledger is DebitPositive; signed amounts cannot be "
              "compared across conventions.");
    // A first source without amounts checks nothing.
    EXPECT_EQ(failure({source("none.xlsx", {Row(5)}), debit, credit}, LedgerAppendMode::continuation_sheets),
              "assembled");
    // Both ends of a period count as covered. The two sources meet on 31 January, so the overlap
    // is that one day, given as both its start and its end.
    EXPECT_EQ(failure({period("jan.xlsx", "2024-01-01", "2024-01-31"), period("feb.xlsx", "2024-01-31", "2024-02-29")},
                      LedgerAppendMode::consecutive_periods),
              "'jan.xlsx' and 'feb.xlsx' both cover 2024-01-31 to 2024-01-31; appending them would count those "
              "transactions twice.");
    // When one period lies inside another, the overlap ends at the earlier of the two ends: 31
    // March, not 31 December.
    EXPECT_EQ(failure({period("all.xlsx", "2024-01-01", "2024-12-31"), period("mar.xlsx", "2024-03-01", "2024-03-31")},
                      LedgerAppendMode::consecutive_periods),
              "'all.xlsx' and 'mar.xlsx' both cover 2024-03-01 to 2024-03-31; appending them would count those "
              "transactions twice.");
}

// Calls the overlap search directly, without building sources. Periods are taken by their start,
// so the result names the earlier one first even when it was given second.
TEST(LedgerAssembly, TheFirstOverlapIsFoundInOrderOfThePeriods) {
    const struct {
        std::string name;
        // Each period is a name, its first and last day, and optionally the accounts it covers.
        // Leaving the accounts out means they are not known, and such a period can overlap with
        // any other.
        std::vector<NamedPeriod> periods;
        // An overlap runs from the later start to the earlier end. For 2024-01-01 to 2024-02-20
        // against 2024-02-15 to 2024-03-31 that gives 2024-02-15 to 2024-02-20.
        std::optional<PeriodOverlap> overlap;
    } cases[] = {
        {"following", {{"a", "2024-01-01", "2024-01-31"}, {"b", "2024-02-01", "2024-02-29"}}, std::nullopt},
        {"one_shared_day",
         {{"a", "2024-01-01", "2024-01-31"}, {"b", "2024-01-31", "2024-02-29"}},
         PeriodOverlap{"a", "b", "2024-01-31", "2024-01-31"}},
        {"given_out_of_order",
         {{"b", "2024-02-15", "2024-03-31"}, {"a", "2024-01-01", "2024-02-20"}},
         PeriodOverlap{"a", "b", "2024-02-15", "2024-02-20"}},
        {"one_inside_another",
         {{"year", "2024-01-01", "2024-12-31"}, {"mar", "2024-03-01", "2024-03-31"}},
         PeriodOverlap{"year", "mar", "2024-03-01", "2024-03-31"}},
        {"later_pair",
         {{"a", "2024-01-01", "2024-01-31"}, {"b", "2024-02-01", "2024-02-29"}, {"c", "2024-02-10", "2024-03-31"}},
         PeriodOverlap{"b", "c", "2024-02-10", "2024-02-29"}},
        {"alone", {{"a", "2024-01-01", "2024-01-31"}}, std::nullopt},
        // Pieces of different accounts share days without counting any posting twice.
        {"other_accounts",
         {{"cash", "2024-01-02", "2024-12-29", {"1000"}}, {"sales", "2024-01-06", "2024-12-29", {"4000"}}},
         std::nullopt},
        {"one_account_shared",
         {{"a", "2024-01-01", "2024-06-30", {"1000", "4000"}}, {"b", "2024-06-01", "2024-12-31", {"4000"}}},
         PeriodOverlap{"a", "b", "2024-06-01", "2024-06-30"}},
        // The card that shares an account need not be the one just before.
        {"shared_with_an_earlier_card",
         {{"cash", "2024-01-01", "2024-12-31", {"1000"}},
          {"sales", "2024-02-01", "2024-03-31", {"4000"}},
          {"cash again", "2024-03-01", "2024-04-30", {"1000"}}},
         PeriodOverlap{"cash", "cash again", "2024-03-01", "2024-04-30"}},
        {"accounts_not_known",
         {{"a", "2024-01-01", "2024-06-30", {"1000"}}, {"b", "2024-06-01", "2024-12-31"}},
         PeriodOverlap{"a", "b", "2024-06-01", "2024-06-30"}},
    };
    // The case name is streamed because a failure inside the loop would otherwise not say which
    // entry it came from.
    for (const auto& c : cases) EXPECT_EQ(first_period_overlap(c.periods), c.overlap) << c.name;
    // The same sentence is the whole refusal message of an assembly, so a change of wording here
    // also breaks the expectations in Refusals.
    EXPECT_EQ(overlap_sentence({"a", "b", "2024-02-15", "2024-02-20"}),
              "'a' and 'b' both cover 2024-02-15 to 2024-02-20; appending them would count those transactions twice.");
}

// Sources of different accounts appended as consecutive periods share days without refusal, and
// no gap is warned of between sources that run side by side; one account in both is refused.
TEST(LedgerAssembly, ConsecutivePeriodsOverlapOnlyWithinAnAccount) {
    // Both rows carry the same code, so each source covers exactly one account between its two
    // dates.
    const auto card = [](std::string name, std::string code, std::string from, std::string to) {
        return source(std::move(name), {Row(5).code(code).debit("1").date(DateField::transaction, std::move(from)),
                                        Row(6).code(code).debit("1").date(DateField::transaction, std::move(to))});
    };
    const auto a =
        assembled({card("cash", "1000", "2024-01-02", "2024-12-29"), card("sales", "4000", "2024-01-06", "2024-12-29")},
                  LedgerAppendMode::consecutive_periods);
    // Both sources are dated and their periods run side by side, so there is neither a missing
    // date nor a gap to report.
    EXPECT_TRUE(a.period_warnings.empty());
    // Two rows from each of the two sources are kept.
    EXPECT_EQ(a.records.size(), 4u);
    // The dates are the same as in the accepted case above; only the second source's account code
    // differs, so the shared account alone causes the refusal.
    EXPECT_EQ(
        failure({card("cash", "1000", "2024-01-02", "2024-12-29"), card("bank", "1000", "2024-01-06", "2024-12-29")},
                LedgerAppendMode::consecutive_periods),
        "'cash' and 'bank' both cover 2024-01-06 to 2024-12-29; appending them would count those transactions "
        "twice.");
}

// The sources are given out of date order, with an undated one between them, to show which results
// follow the calendar and which follow the order supplied.
TEST(LedgerAssembly, PeriodWarnings) {
    const ImportResult undated = source("undated.xlsx", {Row(5).code("1").debit("1")});
    const std::vector<ImportResult> sources = {period("mar.xlsx", "2024-03-01", "2024-03-31"), undated,
                                               period("jan.xlsx", "2024-01-01", "2024-01-31"),
                                               period("feb.xlsx", "2024-02-01", "2024-02-28")};
    const auto a = assembled(sources, LedgerAppendMode::consecutive_periods);
    // Taken by date, January and February adjoin and give no warning. 2024 is a leap year, so 29
    // February is uncovered between the last two periods. The gap names the covered days on either
    // side, 28 February and 1 March, not the missing day. The undated source's warning comes
    // before it.
    EXPECT_EQ(a.period_warnings, (std::vector<records::PeriodWarning>{
                                     records::SourceHasNoDates{"undated.xlsx", "GL"},
                                     records::PeriodGap{"2024-02-28", "2024-03-01"},
                                 }));
    // Fatal, because the next lines index into the sources.
    ASSERT_EQ(a.sources.size(), 4u);
    // Sources keep the order in which they were supplied, so March comes first although January is
    // earlier.
    EXPECT_EQ(a.sources[0].period_from, "2024-03-01");
    EXPECT_EQ(a.sources[1].period_from, std::nullopt);
    // The summary spans the earliest to the latest date over the sources; the undated one does not
    // empty it.
    EXPECT_EQ(a.summary.period_from, "2024-01-01");
    EXPECT_EQ(a.summary.period_to, "2024-03-31");
    // Continuation sheets compare no periods, but still name the undated source.
    const auto c = assembled(
        {period("a.xlsx", "2024-01-01", "2024-01-31"), period("b.xlsx", "2024-01-31", "2024-02-29"), undated});
    // The first two sources share 31 January and account "1", which would be refused as
    // consecutive periods.
    EXPECT_EQ(c.period_warnings,
              (std::vector<records::PeriodWarning>{records::SourceHasNoDates{"undated.xlsx", "GL"}}));
    // Dates that do not read as calendar days leave a gap warning, never a failure.
    const auto odd =
        assembled({period("a.xlsx", "2024-01-01", "2024-01-31"), period("b.xlsx", "2024-1-32", "2024-2-9")},
                  LedgerAppendMode::consecutive_periods);
    // The gap repeats the second source's date as it was written, without correcting or padding
    // it.
    EXPECT_EQ(odd.period_warnings,
              (std::vector<records::PeriodWarning>{records::PeriodGap{"2024-01-31", "2024-1-32"}}));
}

// Lets the expected lists pass a reconciled, diverged or missing-balance outcome directly; each
// converts to the common outcome type at the call.
AccountReconciliation entry(std::string key, records::RunningBalanceOutcome outcome) {
    return AccountReconciliation{std::move(key), std::move(outcome)};
}

// Each account shows one outcome. The first stated balance fixes the opening, and every later one
// is compared with the balance moved on by the debits and credits since.
TEST(LedgerAssembly, RunningBalances) {
    // Account 1000 goes 100, 150, 140, and "140.00" agrees because amounts are compared by value.
    // Account 2000 reaches 140 where 149 is stated. Account 3000 agrees only if credits add: 100,
    // 150, 151. Had its excluded last row taken part, the stated 999 would have broken the chain.
    const ImportResult s = source(
        "gl.xlsx", {
                       with_balance(Row(5).code("1000"), "100"),
                       with_balance(Row(6).code("1000").debit("50"), "150"),
                       with_balance(Row(7).code("1000").credit("10"), "140.00"),
                       with_balance(Row(8).code("2000"), "100"),
                       with_balance(Row(9).code("2000").debit("50"), "150"),
                       with_balance(Row(10).code("2000").credit("10"), "149"),
                       with_balance(Row(11).code("3000"), "100"),
                       with_balance(Row(12).code("3000").credit("50"), "R 150"),
                       with_balance(Row(13).code("4000").debit("5"), "5"),
                       Row(14).code("5000").debit("7.5"),
                       Row(15).code("5000").credit("2"),
                       // A blocked row takes part; an excluded one does not.
                       with_balance(Row(16).code("3000").credit("1").as(RowClassification::blocked), "151"),
                       with_balance(Row(17).code("3000").credit("1").as(RowClassification::user_excluded), "999"),
                   });
    const auto a = assembled({s});
    // A reconciled outcome holds the number of balances compared after the first, the sign
    // convention that fits, the opening and the closing. For account 4000 the only balance is 5 on
    // a row with a debit of 5, so the opening is 5 - 5 = 0 and nothing is compared. A divergence
    // holds the row, the computed balance and the stated one.
    EXPECT_EQ(a.reconciliation,
              (std::vector<AccountReconciliation>{
                  entry("1000", records::RunningBalanceReconciled{2, SignConvention::debit_positive, "100", "140"}),
                  entry("2000", records::RunningBalanceDiverged{10, "140", "149"}),
                  entry("3000", records::RunningBalanceReconciled{2, SignConvention::credit_positive, "100", "151"}),
                  entry("4000", records::RunningBalanceReconciled{0, SignConvention::debit_positive, "0", "5"}),
                  entry("5000", records::NoRunningBalance{"7.5", "2"}),
              }));
    // Accounts 1000 and 3000, where at least one balance was compared and agreed.
    EXPECT_EQ(a.summary.accounts_reconciled, 2u);
    EXPECT_EQ(a.summary.accounts_diverged, 1u);
    // Account 4000 counts here beside 5000: its outcome is a reconciled one, but with no
    // comparison behind it.
    EXPECT_EQ(a.summary.accounts_without_running_balance, 2u);
    EXPECT_FALSE(a.summary.reconciliation_complete);
}

TEST(LedgerAssembly, StatedBalancesReadPlainElseUnderTheSourceConventions) {
    // The balances mix notations within one source: rows 5 and 6 follow the comma convention,
    // while row 7 is already a plain decimal and is read as 1002.50 before that convention is
    // tried.
    ImportResult comma =
        source("eu.xlsx",
               {with_balance(Row(5).code("1"), "1.000,50"), with_balance(Row(6).code("1").debit("1"), "1.001,50"),
                with_balance(Row(7).code("1").debit("1"), "1002.50"), with_balance(Row(8).code("1").debit("1"), "1e3"),
                with_balance(Row(9).code("1").debit("1"), "1_003.50")});
    // The decimal mark comes first and the grouping mark second, the reverse of what source()
    // sets.
    comma.conventions.decimal = records::DecimalConvention{U',', U'.'};
    // "1e3" and "1_003.50" are no plain decimals and do not read under the comma convention: no
    // balance, though their debits still move it.
    EXPECT_EQ(assembled({comma}).reconciliation,
              (std::vector<AccountReconciliation>{entry(
                  "1", records::RunningBalanceReconciled{2, SignConvention::debit_positive, "1000.50", "1004.50"})}));
}

// Each source is reconciled by itself, and the results are then merged by account. A later result
// takes the place of an earlier one only when it is a divergence.
TEST(LedgerAssembly, LaterSourcesReplaceOnlyWithADivergence) {
    // Account 1 has a single stated balance here and account 2 has none, so the first source alone
    // gives a reconciled outcome with no comparisons and an outcome without a running balance.
    const ImportResult first = source("a.xlsx", {with_balance(Row(5).code("1"), "1"), Row(6).code("2").debit("1")});
    // Account 1 has only a debit here, which must not displace its earlier outcome. Account 2
    // opens at 0 and a debit of 1 brings it to 1, but 5 is stated on row 7.
    const ImportResult second = source("b.xlsx", {Row(5).code("1").debit("1"), with_balance(Row(6).code("2"), "0"),
                                                  with_balance(Row(7).code("2").debit("1"), "5")});
    const auto a = assembled({first, second});
    // Account 1 still closes at 1: the second source's debit is not carried onto the first
    // source's balance.
    EXPECT_EQ(a.reconciliation,
              (std::vector<AccountReconciliation>{
                  entry("1", records::RunningBalanceReconciled{0, SignConvention::debit_positive, "1", "1"}),
                  entry("2", records::RunningBalanceDiverged{7, "1", "5"}),
              }));
}

// Rows 5 to 9 are kept as transactions, row 10 is blocked and rows 11 to 14 are discarded, so each
// figure below can be traced to its rows.
TEST(LedgerAssembly, SummaryCountsAndTotals) {
    const ImportIssue header_remnant{ImportIssueCode::header_remnant_row, IssueSeverity::structural, {}, "x"};
    const ImportIssue review{ImportIssueCode::missing_date, IssueSeverity::review, {}, "x"};
    const ImportIssue excluded{ImportIssueCode::user_excluded, IssueSeverity::user_decision, {}, "x"};
    const ImportIssue blank{ImportIssueCode::blank_row, IssueSeverity::structural, {}, "x"};
    ImportedRow synthesised = Row(9).code("S1").debit("0.00");
    // The flag is what the summary counts; the code "S1" has no part in it.
    synthesised.normalized.account_code_synthesised = true;
    const ImportResult s =
        source("gl.xlsx", {
                              Row(5).code("4000").debit("100.50"),
                              Row(6).name("Cash").credit("100.5"),
                              Row(7).code("4000").amount(SignConvention::debit_positive, "x", "x", "x", "0"),
                              Row(8),  // neither code nor name: no account key
                              synthesised,
                              Row(10).code("9").debit("1").as(RowClassification::blocked),
                              Row(11).issue(review).issue(excluded).as(RowClassification::user_excluded),
                              Row(12).issue(header_remnant).issue(blank).as(RowClassification::structural_excluded),
                              Row(13).issue(blank).as(RowClassification::structural_excluded),
                              Row(14).as(RowClassification::structural_excluded),
                          });
    const auto a = assembled({s});
    const records::LedgerImportSummary& m = a.summary;
    EXPECT_EQ(m.interchange_version, "zelvik-gl-interchange-v1");
    // The review of amounts and keys does not drop a row: the one with an unreadable amount and
    // the one with neither code nor name both count.
    EXPECT_EQ(m.transactions, 5u);
    EXPECT_EQ(m.accounts, 3u);  // 4000, Cash, S1
    // The blocked row's debit of 1 is left out. Had it been added, the total would be 101.50 and
    // the ledger out of balance.
    EXPECT_EQ(m.debit_total, "100.50");
    EXPECT_EQ(m.credit_total, "100.5");
    // The totals are compared by value, so 100.50 and 100.5 balance although their texts differ.
    EXPECT_TRUE(m.balanced);
    // Row 8 shows no amount at all and is not counted among these.
    EXPECT_EQ(m.zero_amount_transactions, 2u);  // "x" and 0.00
    EXPECT_EQ(m.blocked, 1u);
    EXPECT_EQ(m.discarded_total, 4u);
    // Each discarded row is counted once, under one reason. Row 11 passes over its review issue
    // and counts as user_excluded. Row 12 counts as other although it also has a blank_row issue,
    // because its header remnant comes first. Row 14 has no issue and is other as well.
    EXPECT_EQ(m.discarded,
              (std::map<std::string, std::uint64_t>{{"blank_row", 1}, {"other", 2}, {"user_excluded", 1}}));
    EXPECT_EQ(m.synthesised_account_codes, 1u);
    // There is one record for each transaction, including the row that belongs to no account.
    EXPECT_EQ(a.records.size(), 5u);
}

// An empty source is accepted, unlike an empty list of sources, which is refused.
TEST(LedgerAssembly, NoAccountsIsNotComplete) {
    const auto a = assembled({source("empty.xlsx", {})});
    EXPECT_TRUE(a.reconciliation.empty());
    // No account has failed here, yet completeness also needs at least one account, so an empty
    // ledger does not pass as reconciled.
    EXPECT_FALSE(a.summary.reconciliation_complete);
    EXPECT_EQ(a.summary.debit_total, "0");
    EXPECT_EQ(a.summary.period_from, std::nullopt);
}

// Compares the written text of a row with nearly every field against one with almost none, which
// fixes what is written when a value is missing.
TEST(LedgerAssembly, RecordsOfRetainedRows) {
    ImportedRow full = Row(5)
                           .code("4000")
                           .name("Sales")
                           .date(DateField::document, "2024-01-03")
                           .date(DateField::posting, "2024-01-02")
                           .journal("J1")
                           .description("Invoice")
                           .credit("12.50");
    // The batch number has no field of its own in the record text expected below.
    full.normalized.batch_number = "B1";
    full.normalized.source_type = "AR";
    full.identity.continuation_rows = {6, 7};
    // The journal is present but empty while the description is not set, so the two can be told
    // apart in the output. A row classed as review is still retained.
    const ImportedRow bare = Row(8).journal("").as(RowClassification::review);
    const auto a = assembled({source("gl.xlsx", {full, bare})});
    ASSERT_EQ(a.records.size(), 2u);
    std::string text;
    a.records[0].write_json_compact(text);
    // The posting date is written, not the later document date. The credit of 12.50 becomes a
    // signed -12.50 because the row is debit positive. The identity is rendered with its own
    // writer, so this test does not fix its layout.
    EXPECT_EQ(text, R"({"accountCode":"4000","accountName":"Sales","accountCodeSynthesised":false,"date":"2024-01-02",)"
                    R"("reference":"J1","description":"Invoice","sourceType":"AR","signedAmount":"-12.50",)"
                    R"("debitAsShown":"0","creditAsShown":"12.50","sourceRowIdentity":)" +
                        records::to_json_compact(full.identity) + "}");
    // Emptied so that text from the first record cannot reach the second comparison.
    text.clear();
    a.records[1].write_json_compact(text);
    // A missing code or name is written as an empty string, but a missing date, description or
    // source type as null. The empty journal stays an empty reference. The signed amount falls
    // back to "0" while the amounts as shown stay null.
    EXPECT_EQ(text, R"({"accountCode":"","accountName":"","accountCodeSynthesised":false,"date":null,)"
                    R"("reference":"","description":null,"sourceType":null,"signedAmount":"0","debitAsShown":null,)"
                    R"("creditAsShown":null,"sourceRowIdentity":)" +
                        records::to_json_compact(bare.identity) + "}");
}

TEST(LedgerAssembly, WrittenCompact) {
    // One undated row without a balance is enough to put an entry in the reconciliation, the
    // period warnings and the sources alike.
    const auto a = assembled({source("gl.xlsx", {Row(5).code("1").debit("1")})});
    std::string text;
    a.write_json_compact(text);
    // Only the opening of the summary is fixed here, so fields after the account count can change
    // without breaking this test.
    EXPECT_TRUE(text.starts_with(R"({"summary":{"interchangeVersion":"zelvik-gl-interchange-v1","accounts":1,)"));
    // A single search string runs across three sections, so it also fixes their order and that
    // nothing stands between them. The whole text is printed on failure because a bare position
    // would explain nothing.
    EXPECT_NE(
        text.find(R"("reconciliation":[{"accountKey":"1","outcome":{"outcome":"no_running_balance",)"
                  R"("debitTotal":"1","creditTotal":"0"}}],"periodWarnings":[{"warning":"source_has_no_dates",)"
                  R"("fileName":"gl.xlsx","sheetName":"GL"}],"sources":[{"fileName":"gl.xlsx","sheetName":"GL",)"),
        std::string::npos)
        << text;
}

}  // namespace
}  // namespace quarrow::ledger
