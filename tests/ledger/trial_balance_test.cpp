// Trial-balance reconciliation and the readers of trial-balance cells.
#include "ledger/trial_balance.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "records/record_forms_machinery.h"
#include "support/case_names.h"

namespace quarrow::records {
// Failures show the rows' compact forms.
inline void PrintTo(const TrialBalanceAccount& v, std::ostream* os) { *os << to_json_compact(v); }
}  // namespace quarrow::records

namespace quarrow::ledger {
namespace {

using records::AccountSummary;
using records::TrialBalanceAccount;
using records::TrialBalanceOutcome;
using Kind = TrialBalanceAmount::Kind;

// Takes the parsed value outright, so the text handed in must be a plain decimal.
platform::Decimal dec(std::string_view text) { return platform::Decimal::parse(text).value(); }

// One cell text with the kind it must be read as. The expected value matters for amounts alone and
// stays empty for the other kinds.
struct AmountCase {
    std::string text;
    Kind kind;
    std::string value;  // the decimal's own text, for amounts
};

class TrialBalanceAmountText : public ::testing::TestWithParam<AmountCase> {};

TEST_P(TrialBalanceAmountText, Reads) {
    const TrialBalanceAmount a = parse_trial_balance_amount(GetParam().text);
    EXPECT_EQ(a.kind, GetParam().kind);
    // The value is compared only for an amount. It is compared as text, so the scale counts too:
    // '1500.00' must keep its two zeros here, and it is the reconciliation that trims them.
    if (a.kind == Kind::amount) {
        EXPECT_EQ(a.value.to_string(), GetParam().value);
    }
}

// Commas must part groups of three digits, so '1,234.56' is an amount while '1,5', ',123' and
// '1,2345' are unreadable instead of being guessed at. Brackets make the amount negative once, so
// '(-5)' is -5 and not 5, and a trailing 'Cr' leaves the sign alone. The names come from the index
// and the text together, since GoogleTest accepts neither empty nor repeated names, nor
// punctuation in them.
INSTANTIATE_TEST_SUITE_P(
    Cases, TrialBalanceAmountText,
    ::testing::Values(AmountCase{"1500.00", Kind::amount, "1500.00"}, AmountCase{"R 1,234.56", Kind::amount, "1234.56"},
                      AmountCase{"(2,000.00)", Kind::amount, "-2000.00"}, AmountCase{"(-5)", Kind::amount, "-5"},
                      AmountCase{"(5)", Kind::amount, "-5"}, AmountCase{"1,234.56", Kind::amount, "1234.56"},
                      AmountCase{"1,234 Cr", Kind::amount, "1234"}, AmountCase{"1 234.56", Kind::amount, "1234.56"},
                      AmountCase{"-1234.56", Kind::amount, "-1234.56"},
                      AmountCase{"1,234,567.8", Kind::amount, "1234567.8"}, AmountCase{"  +12  ", Kind::amount, "12"},
                      AmountCase{"", Kind::no_amount, ""}, AmountCase{"   ", Kind::no_amount, ""},
                      AmountCase{"-", Kind::no_amount, ""}, AmountCase{"n/a", Kind::no_amount, ""},
                      AmountCase{"12-34", Kind::no_amount, ""}, AmountCase{"1.2.3", Kind::no_amount, ""},
                      AmountCase{"--5", Kind::no_amount, ""}, AmountCase{"1,5", Kind::unreadable, ""},
                      AmountCase{"1.234,56", Kind::unreadable, ""}, AmountCase{"1.234,567", Kind::unreadable, ""},
                      AmountCase{"1.5E3", Kind::unreadable, ""}, AmountCase{",123", Kind::unreadable, ""},
                      AmountCase{"1,2345", Kind::unreadable, ""}, AmountCase{"12a34", Kind::unreadable, ""}),
    [](const auto& info) { return quarrow::testing::case_name(info.index, info.param.text); });

// The label must be the word 'total' or 'totals', whatever its case and the spaces around it, or
// begin with 'total' as a word of its own.
TEST(TrialBalanceCells, TotalLabels) {
    for (const char* t : {"total", "Totals", "  TOTALS ", "Total assets", "total "})
        EXPECT_TRUE(is_total_row_label(t)) << t;
    // A longer word, a prefix or a colon joined to the word is enough to make the cell an ordinary
    // name, so such a row would not be taken for a total.
    for (const char* t : {"Subtotal", "Totalling", "Total:", "", "to tal"}) EXPECT_FALSE(is_total_row_label(t)) << t;
}

TEST(TrialBalanceCells, LastNumericCell) {
    // Lets the cases pass braced lists. The views point at string literals, which outlive the
    // call.
    const auto last = [](std::vector<std::string_view> cells) { return last_numeric_cell(cells); };
    // The search runs from the right: 'n/a' is no amount and is passed over, and the 12 before it
    // is found.
    EXPECT_EQ(last({"Sales", "12", "n/a"}), (TrialBalanceAmount{Kind::amount, dec("12")}));
    EXPECT_EQ(last({"Sales", "none"}).kind, Kind::no_amount);
    EXPECT_EQ(last({}).kind, Kind::no_amount);
    // An unreadable cell met first is never passed over for an earlier amount.
    EXPECT_EQ(last({"4000", "12", "1,5", ""}).kind, Kind::unreadable);
    // The mirror of the case above: 12 is met first, so the unreadable cell to its left has no
    // say.
    EXPECT_EQ(last({"4000", "1,5", "12"}), (TrialBalanceAmount{Kind::amount, dec("12")}));
}

// The net movement stays text, as the summary holds it, so a case can also hand in one that does
// not parse.
AccountSummary account(std::string code, std::string net, std::optional<std::string> name = std::nullopt,
                       std::uint64_t blocked = 0) {
    AccountSummary a;
    a.account_code = std::move(code);
    a.account_name = std::move(name);
    a.net_movement = std::move(net);
    a.blocked_rows = blocked;
    return a;
}
// Keeps the code exactly as given, spaces included, so that the cases can test the trimming. The
// balance goes through dec and must be a valid decimal.
TrialBalanceLine line(std::string code, std::string balance, std::optional<std::string> name = std::nullopt) {
    return TrialBalanceLine{std::move(code), std::move(name), dec(balance)};
}
// Builds an expected row from the code, the name, the trial balance, the ledger movement, the
// difference and the outcome. The blocked-row count is left at its default, so comparing whole
// rows suits accounts with no blocked rows; the blocked counts have their own test further down.
TrialBalanceAccount row(std::string code, std::optional<std::string> name, std::optional<std::string> tb,
                        std::optional<std::string> movement, std::optional<std::string> difference,
                        TrialBalanceOutcome outcome) {
    return TrialBalanceAccount{std::move(code),     std::move(name),       std::move(tb),
                               std::move(movement), std::move(difference), outcome};
}

// '  abc-1 ' meets the ledger's 'ABC-1' once trimmed and case-folded. The row then shows the
// line's spelling without its spaces, and the line's name. Both totals are 1500 - 20.5 = 1479.5.
TEST(ReconcileTrialBalance, AgreeingAccountsWriteTrimmedDecimals) {
    const std::vector<AccountSummary> accounts = {account("4000", "1500", "Sales"), account("ABC-1", "-20.50")};
    const std::vector<TrialBalanceLine> lines = {line("4000", "1500.00"), line("  abc-1 ", "-20.5", "Other")};
    const auto report = reconcile_trial_balance(accounts, lines, std::nullopt);
    EXPECT_EQ(report.version, "audit-trial-balance-v1");
    EXPECT_EQ(report.accounts, (std::vector<TrialBalanceAccount>{
                                   row("4000", "Sales", "1500", "1500", "0", TrialBalanceOutcome::agrees),
                                   row("abc-1", "Other", "-20.5", "-20.5", "0", TrialBalanceOutcome::agrees)}));
    EXPECT_EQ(report.trial_balance_total, "1479.5");
    EXPECT_EQ(report.ledger_movement_total, "1479.5");
    EXPECT_EQ(report.difference_total, "0");
    EXPECT_TRUE(report.reconciles);
    std::string compact;
    report.write_json_compact(compact);
    // Pins the order of the members and their types: the decimals are written as strings, the
    // blocked rows as a number.
    EXPECT_NE(compact.find(R"({"accountCode":"4000","accountName":"Sales","trialBalance":"1500",)"
                           R"("ledgerMovement":"1500","difference":"0","outcome":"agrees","blockedRows":0})"),
              std::string::npos);
    EXPECT_TRUE(compact.ends_with(R"(],"trialBalanceTotal":"1479.5","ledgerMovementTotal":"1479.5",)"
                                  R"("differenceTotal":"0","reconciles":true})"));
}

// Without a scope, codes from either side are reported. The movement of 6000 does not parse, so
// the account is treated as missing from the ledger and adds nothing to the ledger's total.
TEST(ReconcileTrialBalance, OneSidedAccountsWithoutScope) {
    const std::vector<AccountSummary> accounts = {account("5000", "10"), account("6000", "not a number")};
    const std::vector<TrialBalanceLine> lines = {line("1000", "7"), line("6000", "3"), line("2000", "0.01")};
    const auto report = reconcile_trial_balance(accounts, lines, std::nullopt);
    EXPECT_EQ(
        report.accounts,
        (std::vector<TrialBalanceAccount>{
            row("1000", std::nullopt, "7", std::nullopt, std::nullopt, TrialBalanceOutcome::missing_from_ledger),
            row("2000", std::nullopt, "0.01", std::nullopt, std::nullopt, TrialBalanceOutcome::missing_from_ledger),
            row("5000", std::nullopt, std::nullopt, "10", std::nullopt,
                TrialBalanceOutcome::missing_from_trial_balance),
            row("6000", std::nullopt, "3", std::nullopt, std::nullopt, TrialBalanceOutcome::missing_from_ledger)}));
    // One-sided accounts count in the totals: 7 + 3 + 0.01 = 10.01 against a ledger total of 10.
    // The rows have no difference of their own, so the 0.01 shows in the total alone.
    EXPECT_EQ(report.trial_balance_total, "10.01");
    EXPECT_EQ(report.ledger_movement_total, "10");
    EXPECT_EQ(report.difference_total, "0.01");
    EXPECT_FALSE(report.reconciles);
}

TEST(ReconcileTrialBalance, Scopes) {
    const std::vector<AccountSummary> accounts = {account("4000", "100"), account("4100", "5")};
    const std::vector<TrialBalanceLine> lines = {line("4000", "100"), line("9999", "50"), line("4000", "99.99")};
    // An empty scope: the ledger's codes only; the later of two lines with one code wins.
    auto report = reconcile_trial_balance(accounts, lines, std::set<std::string>{});
    // An empty set is not the same as no scope: 9999 stands on the trial balance only, so it gets
    // no row and its 50 stays out of the total.
    ASSERT_EQ(report.accounts.size(), 2u);
    EXPECT_EQ(report.accounts[0], row("4000", std::nullopt, "99.99", "100", "-0.01", TrialBalanceOutcome::differs));
    EXPECT_EQ(report.trial_balance_total, "99.99");
    // The total difference covers the account without a line as well: 99.99 - (100 + 5) = -5.01.
    EXPECT_EQ(report.difference_total, "-5.01");
    // A scope: exactly its codes, a code found nowhere carrying the code as compared.
    report = reconcile_trial_balance(accounts, lines, std::set<std::string>{"4100", "ZZZ"});
    EXPECT_EQ(report.accounts,
              (std::vector<TrialBalanceAccount>{row("4100", std::nullopt, std::nullopt, "5", std::nullopt,
                                                    TrialBalanceOutcome::missing_from_trial_balance),
                                                row("ZZZ", std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                                    TrialBalanceOutcome::missing_from_ledger)}));
    // The lines for 4000 and 9999 are outside this scope, so nothing is left to add on the trial
    // balance's side.
    EXPECT_EQ(report.trial_balance_total, "0");
}

// A zero difference is not enough to reconcile: with no accounts at all the totals agree at 0, and
// the report must still not claim agreement.
TEST(ReconcileTrialBalance, NothingToCompareDoesNotReconcile) {
    const auto report = reconcile_trial_balance({}, {}, std::nullopt);
    EXPECT_TRUE(report.accounts.empty());
    EXPECT_FALSE(report.reconciles);
    EXPECT_EQ(report.difference_total, "0");
}

// The order is that of the folded codes, not of the codes as shown: 'a' comes before 'B', although
// the byte of 'B' is the smaller. Where both sides have the account, the line's spelling is shown.
TEST(ReconcileTrialBalance, CodesInByteOrderAndLedgerNameWhenTheLineHasNone) {
    const std::vector<AccountSummary> accounts = {account("b", "1", "Bank"), account("A", "2"), account("é", "3")};
    const std::vector<TrialBalanceLine> lines = {line("B", "1"), line("a", "2", "Assets"), line("É", "3")};
    const auto report = reconcile_trial_balance(accounts, lines, std::nullopt);
    std::vector<std::string> codes;
    for (const auto& r : report.accounts) codes.push_back(r.account_code);
    // "é" and "É" differ: only ASCII letters are folded.
    EXPECT_EQ(codes, (std::vector<std::string>{"a", "B", "É", "é"}));
    // The line for B has no name, so the ledger's is used; the line for 'a' brings its own.
    EXPECT_EQ(report.accounts[1].account_name, "Bank");
    EXPECT_EQ(report.accounts[0].account_name, "Assets");
}

// Lines whose codes differ only in letter case are one account, as the ledger's accounts are: a
// line that dropped out would leave the trial balance's total short without a word.
TEST(ReconcileTrialBalance, CaseTwinsOnTheTrialBalanceAreSummed) {
    // The two ledger accounts fold to one code, and their movements add up to 3 + 7 = 10.
    const std::vector<AccountSummary> accounts = {account("4000a", "3", "Fees"), account("4000A", "7", "Services")};
    const std::vector<TrialBalanceLine> equal = {line("4000a", "3"), line("4000A", "7", "Services")};
    auto report = reconcile_trial_balance(accounts, equal, std::nullopt);
    // The row takes the code of the first line, '4000a'. That line has no name, so the name comes
    // from the ledger account spelled the same way, not from the twin line's 'Services'.
    EXPECT_EQ(report.accounts,
              (std::vector<TrialBalanceAccount>{row("4000a", "Fees", "10", "10", "0", TrialBalanceOutcome::agrees)}));
    EXPECT_EQ(report.trial_balance_total, "10");
    EXPECT_TRUE(report.reconciles);

    // The lines now come in the other order and their sum is 7 + 4 = 11, one more than the
    // ledger's 10, so the twins differ as one account.
    const std::vector<TrialBalanceLine> unequal = {line(" 4000A ", "7"), line("4000a", "4", "Fees")};
    report = reconcile_trial_balance(accounts, unequal, std::nullopt);
    // The first code met, with its own name: the ledger's 4000A, not its twin's.
    EXPECT_EQ(
        report.accounts,
        (std::vector<TrialBalanceAccount>{row("4000A", "Services", "11", "10", "1", TrialBalanceOutcome::differs)}));
    EXPECT_EQ(report.trial_balance_total, "11");
    EXPECT_EQ(report.difference_total, "1");
}

// Two rules meet here. Lines with the same spelling after trimming replace one another, so '4000a'
// counts 3 and not 1; the twin '4000A' is then added, giving 3 + 2 = 5. Summing every line would
// give 6, and letting the last line win across twins would give 3.
TEST(ReconcileTrialBalance, OfLinesWrittenAlikeTheLaterCountsBesideATwin) {
    const std::vector<AccountSummary> accounts = {account("4000A", "5")};
    const std::vector<TrialBalanceLine> lines = {line("4000a", "1", "Old"), line("4000A", "2"),
                                                 line(" 4000a", "3", "Fees")};
    const auto report = reconcile_trial_balance(accounts, lines, std::nullopt);
    EXPECT_EQ(report.accounts,
              (std::vector<TrialBalanceAccount>{row("4000a", "Fees", "5", "5", "0", TrialBalanceOutcome::agrees)}));
}

// With no line to name the account, the first ledger code met is shown. It has no name, and the
// twin's 'Rent' is not borrowed, though the movements are still summed: -2 - 5 = -7.
TEST(ReconcileTrialBalance, ALedgerOnlyRowShowsTheFirstCodeWithItsOwnName) {
    const std::vector<AccountSummary> accounts = {account("5000B", "-2"), account("5000b", "-5", "Rent")};
    const auto report = reconcile_trial_balance(accounts, {}, std::nullopt);
    EXPECT_EQ(report.accounts,
              (std::vector<TrialBalanceAccount>{row("5000B", std::nullopt, std::nullopt, "-7", std::nullopt,
                                                    TrialBalanceOutcome::missing_from_trial_balance)}));
}

// A movement that lacks rows the ledger could not read must say so beside itself, whatever the
// outcome: a row agreeing on a partial movement is the case that misleads most.
struct BlockedCase {
    const char* name;
    std::vector<AccountSummary> accounts;
    std::vector<TrialBalanceLine> lines;
    std::vector<std::uint64_t> blocked;  // per reported row, in code order
};
void PrintTo(const BlockedCase& c, std::ostream* os) { *os << c.name; }

class ReconcileBlockedRows : public ::testing::TestWithParam<BlockedCase> {};

// The counts are compared as a list, so a missing or extra row fails as well as a wrong count.
TEST_P(ReconcileBlockedRows, EachRowCarriesItsLedgerAccountsBlockedRows) {
    const auto report = reconcile_trial_balance(GetParam().accounts, GetParam().lines, std::nullopt);
    std::vector<std::uint64_t> blocked;
    for (const TrialBalanceAccount& r : report.accounts) blocked.push_back(r.blocked_rows);
    EXPECT_EQ(blocked, GetParam().blocked);
}

// Twins add their blocked rows as they add their movements, 2 + 5 = 7. An account whose movement
// does not parse still reports its 4 blocked rows, although the movement itself is dropped. A code
// found only on the trial balance has no ledger account to take a count from and reports 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReconcileBlockedRows,
    ::testing::Values(
        BlockedCase{"AgreeingOnAPartialMovement", {account("4000", "10", "Sales", 3)}, {line("4000", "10")}, {3}},
        BlockedCase{"CaseTwinsSummed",
                    {account("4000a", "1", "Fees", 2), account("4000A", "2", "Services", 5)},
                    {line("4000A", "3")},
                    {7}},
        BlockedCase{"OffTheTrialBalance", {account("5000", "-4", std::nullopt, 1)}, {}, {1}},
        BlockedCase{"MovementUnreadable", {account("6000", "not a number", std::nullopt, 4)}, {line("6000", "1")}, {4}},
        BlockedCase{
            "OffTheLedgerAndNoneBlocked", {account("1000", "5")}, {line("1000", "5"), line("2000", "8")}, {0, 0}}),
    [](const ::testing::TestParamInfo<BlockedCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quarrow::ledger
