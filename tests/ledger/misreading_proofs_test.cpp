// Proofs that catch a whole misreading rather than one cell: a date column a spreadsheet filled in
// the other order, a journal whose entries a signed reading leaves unbalanced, amounts in several
// currencies beside the company's own. Each is asked before Import on both roads, the read's and
// the layout described by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "ledger/ledger_reading.h"
#include "ledger/ledger_reading_detail.h"
#include "ledger/reading/questions.h"
#include "support/worksheet_builder.h"

namespace quarrow::ledger {
namespace {

using quarrow::testing::D;
using quarrow::testing::Empty;
using quarrow::testing::N;
using quarrow::testing::T;
using quarrow::testing::WorksheetBuilder;
using Answers = std::map<std::string, std::string>;
namespace questions = reading::questions;

const records::ReadQuestion* asked(const records::LedgerRead& read, const reading::QuestionKind& kind) {
    const auto it = std::find_if(read.questions.begin(), read.questions.end(),
                                 [&](const records::ReadQuestion& q) { return kind.is(q.id); });
    return it == read.questions.end() ? nullptr : &*it;
}

HandLayout hand_layout(const records::LedgerRead& read) {
    return HandLayout{read.sheet_name, read.header_row, *read.mapping, read.conventions};
}

// ---- A date column a spreadsheet filled in the other order

// A month-first file opened day-first: the texts that read day-first became date cells (day and
// month swapped), those that do not stayed text. `late_date_cell` adds a date cell past the 12th,
// which no such opening makes.
std::vector<import::LoadedWorksheet> dates_opened_in_the_other_order(bool late_date_cell) {
    WorksheetBuilder b("GL");
    b.row(1, {T("Date"), T("Account"), T("Description"), T("Debit"), T("Credit")});
    b.row(2, {D("46115", "2026-04-03"), T("1000"), T("Receipt"), N("100.00"), Empty()});
    b.row(3, {T("6/27/2026"), T("4000"), T("Sale"), Empty(), N("100.00")});
    b.row(4, {D("46148", "2026-05-06"), T("1000"), T("Receipt"), N("80.00"), Empty()});
    b.row(5, {T("7/15/2026"), T("4000"), T("Sale"), Empty(), N("80.00")});
    if (late_date_cell) b.row(6, {D("46200", "2026-06-27"), T("1000"), T("Receipt"), N("5.00"), Empty()});
    return {b.build()};
}

// The other way about: a day-first file opened month-first, "03/04/2026" read as 4 March.
std::vector<import::LoadedWorksheet> day_first_opened_month_first() {
    WorksheetBuilder b("GL");
    b.row(1, {T("Date"), T("Account"), T("Description"), T("Debit"), T("Credit")});
    b.row(2, {T("27/06/2026"), T("1000"), T("Receipt"), N("100.00"), Empty()});
    b.row(3, {D("46085", "2026-03-04"), T("4000"), T("Sale"), Empty(), N("100.00")});
    return {b.build()};
}

TEST(ReadingDateCells, DateCellsAgainstTextsOfTheOtherOrderAreAskedOnBothRoads) {
    const struct {
        std::vector<import::LoadedWorksheet> sheets;
        std::vector<std::string> quoted;
    } cases[] = {
        {dates_opened_in_the_other_order(false),
         {"row 2 holds 3 April 2026", "'03/04/2026' read day-first", "'6/27/2026' on row 3", "can only be month-first",
          "open the file again in a spreadsheet set to read its dates month-first"}},
        {day_first_opened_month_first(),
         {"row 3 holds 4 March 2026", "'03/04/2026' read month-first", "'27/06/2026' on row 2", "can only be day-first",
          "set to read its dates day-first"}},
    };
    for (const auto& c : cases) {
        const records::LedgerRead read = read_sheets(c.sheets, {}).read;
        const records::ReadQuestion* q = asked(read, questions::date_cells_order);
        ASSERT_NE(q, nullptr);
        EXPECT_TRUE(q->options.empty()) << "no answer reads both: the file is opened again";
        for (const std::string& quoted : c.quoted)
            EXPECT_NE(q->prompt.find(quoted), std::string::npos) << quoted << "\n" << q->prompt;
        EXPECT_EQ(asked(read, questions::date_order), nullptr);
    }

    const auto sheets = dates_opened_in_the_other_order(false);
    const records::LedgerRead read = read_sheets(sheets, {}).read;

    // By hand, either stated order is a candidate the cells refuse alike.
    for (const auto order : {records::DateConvention::month_day_year, records::DateConvention::day_month_year,
                             records::DateConvention::auto_safe}) {
        HandLayout hand = hand_layout(read);
        hand.conventions.dates.convention = order;
        const records::LedgerRead by_hand = read_sheets_by_hand(sheets, hand, {}).read;
        ASSERT_NE(asked(by_hand, questions::date_cells_order), nullptr);
        EXPECT_EQ(by_hand.questions.size(), 1u);
    }
}

TEST(ReadingDateCells, ADateCellPastTheTwelfthOrTextsOfOneOrderAloneAskNothingNew) {
    // A date cell past the 12th was no text the other order read: the texts prove month first.
    const records::LedgerRead late = read_sheets(dates_opened_in_the_other_order(true), {}).read;
    EXPECT_TRUE(late.questions.empty());
    EXPECT_EQ(late.conventions.dates.convention, records::DateConvention::month_day_year);

    // Texts of both orders and no date cell: the plain disagreement, asked as before.
    WorksheetBuilder b("GL");
    b.row(1, {T("Date"), T("Account"), T("Description"), T("Debit"), T("Credit")});
    b.row(2, {T("13/01/2026"), T("1000"), T("Receipt"), N("100.00"), Empty()});
    b.row(3, {T("01/13/2026"), T("4000"), T("Sale"), Empty(), N("100.00")});
    const records::LedgerRead texts = read_sheets(std::vector{b.build()}, {}).read;
    EXPECT_EQ(asked(texts, questions::date_cells_order), nullptr);
    EXPECT_NE(asked(texts, questions::date_order), nullptr);
}

// ---- A journal's entries

// Two-line vouchers in one signed column. `natural`: each account printed in its own sign (the
// bank's receipts and the sales both positive), so read with one sign the receipts' vouchers add
// to twice their amount; otherwise the lines carry opposite signs and balance as written.
// `headed`: each voucher opens with a row of its date, number and memo and no amount.
std::vector<import::LoadedWorksheet> voucher_journal(bool natural, bool headed = false) {
    WorksheetBuilder b("Journal");
    b.row(1, {T("Date"), T("Voucher"), T("Account"), T("Description"), T("Amount")});
    const struct {
        const char* voucher;
        const char* debit_account;
        const char* credit_account;
        const char* amount;
    } vouchers[] = {
        {"V-101", "1910", "3010", "500.00"},
        {"V-102", "5010", "1910", "120.50"},
        {"V-103", "1910", "3010", "75.00"},
    };
    std::uint32_t row = 2;
    for (const auto& v : vouchers) {
        // Sales carry their credits as positive figures in the natural print.
        const bool credit_positive = natural && std::string(v.credit_account) == "3010";
        const std::string credit = credit_positive ? v.amount : std::string("-") + v.amount;
        if (headed) b.row(row++, {T("2026-03-05"), T(v.voucher), Empty(), T("Voucher memo"), Empty()});
        b.row(row++, {T("2026-03-05"), T(v.voucher), T(v.debit_account), T("Line"), N(v.amount)});
        b.row(row++, {T("2026-03-05"), T(v.voucher), T(v.credit_account), T("Line"), N(credit)});
    }
    return {b.build()};
}

TEST(ReadingEntries, EntriesOneSignLeavesUnbalancedAreAskedWithTheReadingsThatBalanceThem) {
    const auto sheets = voucher_journal(true);
    const records::LedgerRead read = read_sheets(sheets, {}).read;
    const records::ReadQuestion* q = asked(read, questions::entries_balance);
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(asked(read, questions::signed_direction), nullptr) << "no one sign balances the entries";
    for (const char* quoted : {"2 of the 3 entries numbered in 'Voucher'", "'V-101' (rows 2 and 3) adds to 1000",
                               "2 accounts (1910 and 5010)", "1 account (3010)"})
        EXPECT_NE(q->prompt.find(quoted), std::string::npos) << quoted << "\n" << q->prompt;
    ASSERT_EQ(q->options.size(), 2u);
    EXPECT_EQ(q->options[0].label, "Positive amounts are credits in 3010, debits in 1910 and 5010");

    // By hand with the panel's sign, the same question.
    HandLayout hand = hand_layout(read);
    const records::LedgerRead by_hand = read_sheets_by_hand(sheets, hand, {}).read;
    ASSERT_NE(asked(by_hand, questions::entries_balance), nullptr);
    EXPECT_EQ(by_hand.questions.size(), 1u);

    // Answered, each account is read in its own sign, on both roads alike.
    const Answers answered{{std::string(questions::entries_balance.id), questions::entries_balance.option(0)}};
    for (const records::LedgerRead& settled :
         {read_sheets(sheets, answered).read, read_sheets_by_hand(sheets, hand, answered).read}) {
        EXPECT_TRUE(settled.questions.empty());
        ASSERT_TRUE(settled.mapping.has_value());
        const auto& s = std::get<records::SignedAmounts>(settled.mapping->amount);
        EXPECT_EQ(s.positive_is, records::SignConvention::debit_positive);
        EXPECT_EQ(s.opposite_sign_accounts, (std::set<std::string>{"3010"}));
    }
    // The other answer reads the other side's accounts as credits.
    const Answers other{{std::string(questions::entries_balance.id), questions::entries_balance.option(1)}};
    const records::LedgerRead flipped = read_sheets(sheets, other).read;
    ASSERT_TRUE(flipped.mapping.has_value());
    EXPECT_EQ(std::get<records::SignedAmounts>(flipped.mapping->amount).opposite_sign_accounts,
              (std::set<std::string>{"1910", "5010"}));
}

// A voucher's heading row posts nothing: it neither counts as a line nor hides the unbalanced
// entries from the question.
TEST(ReadingEntries, HeadingRowsWithNoAmountAreNoLinesOfTheirEntries) {
    const records::LedgerRead read = read_sheets(voucher_journal(true, true), {}).read;
    const records::ReadQuestion* q = asked(read, questions::entries_balance);
    ASSERT_NE(q, nullptr) << ::testing::PrintToString(read.questions.size());
    EXPECT_NE(q->prompt.find("2 of the 3 entries numbered in 'Voucher'"), std::string::npos) << q->prompt;
}

TEST(ReadingEntries, EntriesThatBalanceAsReadAskNothingNew) {
    const auto sheets = voucher_journal(false);
    const records::LedgerRead read = read_sheets(sheets, {}).read;
    EXPECT_EQ(asked(read, questions::entries_balance), nullptr);
    const records::LedgerRead by_hand = read_sheets_by_hand(sheets, hand_layout(read), {}).read;
    EXPECT_TRUE(by_hand.questions.empty());
}

// ---- Amounts in several currencies

// Vouchers whose lines sit in their entry currency under Debit and Credit, named under Currency,
// and again in euro, the company's own, under one signed column. `one_currency`: every line in euro.
std::vector<import::LoadedWorksheet> entry_currencies(bool one_currency) {
    WorksheetBuilder b("Journal");
    b.row(1, {T("Date"), T("Voucher"), T("Account"), T("Description"), T("Currency"), T("Debit"), T("Credit"),
              T("Amount (EUR)")});
    const char* usd = one_currency ? "EUR" : "USD";
    const char* entered = one_currency ? "92.00" : "100.00";
    b.row(2, {T("2026-03-02"), T("V1"), T("1000"), T("Sale"), T(usd), N(entered), Empty(), N("92.00")});
    b.row(3, {T("2026-03-02"), T("V1"), T("4000"), T("Sale"), T(usd), Empty(), N(entered), N("-92.00")});
    b.row(4, {T("2026-03-03"), T("V2"), T("1000"), T("Sale"), T("EUR"), N("50.00"), Empty(), N("50.00")});
    b.row(5, {T("2026-03-03"), T("V2"), T("4000"), T("Sale"), T("EUR"), Empty(), N("50.00"), N("-50.00")});
    return {b.build()};
}

TEST(ReadingCurrencies, SeveralCurrenciesBesideTheCompanysOwnAreAskedOnBothRoads) {
    const auto sheets = entry_currencies(false);
    const records::LedgerRead read = read_sheets(sheets, {}).read;
    const records::ReadQuestion* q = asked(read, questions::amount_currency);
    ASSERT_NE(q, nullptr);
    for (const char* quoted : {"'Currency' names 2 currencies (EUR and USD)", "'Debit' and 'Credit'", "'Amount (EUR)'",
                               "row 2, in USD, holds '100.00' in the one and '92.00'"})
        EXPECT_NE(q->prompt.find(quoted), std::string::npos) << quoted << "\n" << q->prompt;
    ASSERT_EQ(q->options.size(), 2u);
    const records::LedgerRead by_hand = read_sheets_by_hand(sheets, hand_layout(read), {}).read;
    EXPECT_NE(asked(by_hand, questions::amount_currency), nullptr);

    // Answered, the signed column is read, its side proven by the pair beside it, on both roads.
    const Answers answered{{std::string(questions::amount_currency.id), questions::amount_currency.option(0)}};
    const records::LedgerRead settled = read_sheets(sheets, answered).read;
    EXPECT_TRUE(settled.questions.empty());
    ASSERT_TRUE(settled.mapping.has_value());
    const auto* amounts = std::get_if<records::SignedAmounts>(&settled.mapping->amount);
    ASSERT_NE(amounts, nullptr);
    EXPECT_EQ(amounts->amount_column, 7u);
    EXPECT_EQ(amounts->positive_is, records::SignConvention::debit_positive);
    EXPECT_TRUE(read_sheets_by_hand(sheets, hand_layout(settled), answered).read.questions.empty());
    // By hand, a layout that maps the pair while the answer names the signed column is to change:
    // asked, with no option, never said to read what it does not.
    const records::LedgerRead mismatched = read_sheets_by_hand(sheets, hand_layout(read), answered).read;
    const records::ReadQuestion* change = asked(mismatched, questions::amount_currency);
    ASSERT_NE(change, nullptr);
    EXPECT_TRUE(change->options.empty());
    EXPECT_NE(change->prompt.find("Map 'Amount (EUR)' as the layout's amounts."), std::string::npos) << change->prompt;

    // The other answer keeps the pair.
    const Answers pair{{std::string(questions::amount_currency.id), questions::amount_currency.option(1)}};
    const records::LedgerRead kept = read_sheets(sheets, pair).read;
    ASSERT_TRUE(kept.mapping.has_value());
    EXPECT_TRUE(std::holds_alternative<records::DebitCreditAmounts>(kept.mapping->amount));
    EXPECT_EQ(asked(kept, questions::amount_currency), nullptr);
}

TEST(ReadingCurrencies, OneCurrencyOrColumnsThatAgreeAskNothing) {
    const records::LedgerRead read = read_sheets(entry_currencies(true), {}).read;
    EXPECT_EQ(asked(read, questions::amount_currency), nullptr);
}

}  // namespace
}  // namespace quarrow::ledger
