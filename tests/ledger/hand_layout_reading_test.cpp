// A layout described by hand is an answer to the read: the same steps settle what it leaves to the
// sheet (the account a sheet names above its rows, the other sheets that hold postings, the accounts
// signed the other way) and ask what its import would block, before Import.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "import/import_run.h"
#include "ledger/import_outlook.h"
#include "ledger/ledger_reading.h"
#include "ledger/ledger_reading_detail.h"
#include "ledger/reading/questions.h"
#include "platform/decimal.h"
#include "support/reading_workbooks.h"
#include "support/worksheet_builder.h"

namespace quarrow::ledger {
namespace {

namespace workbooks = quarrow::testing::reading_workbooks;
using Answers = std::map<std::string, std::string>;

std::vector<std::string> question_ids(const records::LedgerRead& r) {
    std::vector<std::string> ids;
    for (const auto& q : r.questions) ids.push_back(q.id);
    return ids;
}

records::ImportConventions point_conventions() {
    records::ImportConventions c;
    c.decimal = records::DecimalConvention{U'.', U','};
    c.accepted_currency_tokens = {"R", "ZAR"};
    c.dates.convention = records::DateConvention::day_month_year;
    return c;
}

// Date, Account, Description, then the amount columns the case gives.
HandLayout hand_of(const std::string& sheet, records::AmountMapping amount, bool account_column = true) {
    HandLayout hand;
    hand.sheet_name = sheet;
    hand.header_row = 1;
    hand.mapping.amount = std::move(amount);
    hand.mapping.transaction_date = 0;
    if (account_column) hand.mapping.account_code = 1;
    hand.mapping.description = 2;
    hand.conventions = point_conventions();
    return hand;
}

// The rows as the import under the hand reading stores them: blocked rows counted.
std::uint64_t blocked_under(const import::LoadedWorksheet& sheet, const records::LedgerRead& read) {
    import::ImportInput in;
    in.worksheet = sheet;
    in.header_row = read.header_row;
    in.mapping = *read.mapping;
    in.conventions = read.conventions;
    in.requirements = read.requirements;
    const auto result = import::run_import(std::move(in));
    EXPECT_TRUE(result.has_value());
    std::uint64_t blocked = 0;
    for (const auto& row : result->rows) blocked += row.classification == records::RowClassification::blocked;
    return blocked;
}

// Another era's years read by hand are not asked (no answer makes them Gregorian): the import's
// refusal names the calendar.
std::string era_refused_by_hand(const std::vector<import::LoadedWorksheet>& sheets, const HandLayout& hand,
                                platform::Date year_end) {
    const records::LedgerRead read = read_sheets_by_hand(sheets, hand, {}, year_end).read;
    EXPECT_TRUE(read.questions.empty());
    return dates_in_another_era(import_outlook(sheets.front(), read), year_end).value_or("");
}

// What the hand layout's import would block is asked, as the read asks it: dates the reader does
// not read, a side mark the layout does not know. Answered, nothing is blocked.
TEST(HandLayout, FormsItsImportWouldBlockAreAsked) {
    const std::vector<import::LoadedWorksheet> dates = workbooks::unread_month_names();
    const records::LedgerRead asked =
        read_sheets_by_hand(dates, hand_of("GL", records::SignedAmounts{3, records::SignConvention::debit_positive}),
                            {})
            .read;
    EXPECT_EQ(question_ids(asked), std::vector<std::string>{"date_forms"});

    const std::vector<import::LoadedWorksheet> marked = workbooks::unknown_side_mark();
    records::AmountWithIndicator indicator;
    indicator.amount_column = 3;
    indicator.indicator_column = 4;
    indicator.debit_indicators = {"D"};
    indicator.credit_indicators = {"C"};
    const HandLayout hand = hand_of("GL", indicator);
    const records::LedgerRead mark_asked = read_sheets_by_hand(marked, hand, {}).read;
    EXPECT_EQ(question_ids(mark_asked), std::vector<std::string>{reading::questions::indicator_mark.about("p")});
    const Answers answered{
        {reading::questions::indicator_mark.about("p"), reading::questions::indicator_mark.option(1)}};
    const records::LedgerRead settled = read_sheets_by_hand(marked, hand, answered).read;
    EXPECT_TRUE(settled.questions.empty());
    ASSERT_TRUE(settled.mapping.has_value());
    EXPECT_EQ(blocked_under(marked[0], settled), 0u);
}

// One sheet per account, the account only in each sheet's name: the hand layout without an
// account column takes it from the name as the read does, and the other sheet that holds postings
// is joined or named as left out.
TEST(HandLayout, SheetsAndTheAccountsTheyName) {
    const std::vector<import::LoadedWorksheet> sheets = workbooks::accounts_in_sheet_names();
    HandLayout hand = hand_of("1000 Ταμείο", records::SignedAmounts{3, records::SignConvention::debit_positive}, false);
    // Unanswered, joining or leaving out the other sheet is asked before Import, naming it; only
    // the sheet described by hand is offered alone.
    const SheetsReading alone_unasked = read_sheets_by_hand(sheets, hand, {});
    ASSERT_EQ(question_ids(alone_unasked.read), std::vector<std::string>{"ledger_sheets"});
    EXPECT_TRUE(alone_unasked.joined.empty());
    const records::ReadQuestion& asked = alone_unasked.read.questions.front();
    EXPECT_NE(asked.prompt.find("which would leave out '4000 Πωλήσεις' (2 lines"), std::string::npos) << asked.prompt;
    std::vector<std::string> options;
    for (const auto& o : asked.options) options.push_back(o.id);
    EXPECT_EQ(options, (std::vector<std::string>{"join", "sheet:1000 Ταμείο"}));

    const SheetsReading joined = read_sheets_by_hand(sheets, hand, {{"ledger_sheets", "join"}});
    EXPECT_TRUE(joined.read.questions.empty()) << joined.read.questions.front().prompt;
    ASSERT_EQ(joined.joined.size(), 2u);
    ASSERT_TRUE(joined.joined[0].second.mapping.has_value());
    EXPECT_TRUE(std::holds_alternative<records::AccountsFromSectionHeaders>(
        joined.joined[0].second.mapping->account_assignment));

    const SheetsReading alone = read_sheets_by_hand(sheets, hand, {{"ledger_sheets", "sheet:1000 Ταμείο"}});
    EXPECT_TRUE(alone.read.questions.empty());
    EXPECT_EQ(alone.chosen, 0u);
    ASSERT_FALSE(alone.read.disclosure.empty());
    EXPECT_NE(alone.read.disclosure.front().find("leaving out '4000 Πωλήσεις'"), std::string::npos)
        << alone.read.disclosure.front();
}

// Amounts that read as different money under the two decimal marks ("1.250": 1.25 or 1250), with
// nothing in the sheet to prove either: the mark typed on the panel (or left at its default) is
// asked, and the answer stands. A cell that shows the typed mark settles it.
TEST(HandLayout, ADecimalMarkTheSheetDoesNotProveIsAsked) {
    const auto sheet_of = workbooks::signed_texts;
    const std::vector<import::LoadedWorksheet> sheets = sheet_of({"1.250", "-1.250", "750", "-750"});
    const HandLayout hand = hand_of("GL", records::SignedAmounts{3, records::SignConvention::debit_positive});
    const records::LedgerRead asked = read_sheets_by_hand(sheets, hand, {}).read;
    ASSERT_EQ(question_ids(asked), std::vector<std::string>{"decimal_convention"});
    EXPECT_NE(asked.questions[0].prompt.find("'1.250' is 1.250 with a point decimal, or 1250"), std::string::npos)
        << asked.questions[0].prompt;

    const records::LedgerRead comma = read_sheets_by_hand(sheets, hand, {{"decimal_convention", "comma"}}).read;
    EXPECT_TRUE(comma.questions.empty()) << ::testing::PrintToString(question_ids(comma));
    EXPECT_EQ(comma.conventions.decimal.decimal_separator, U',');
    EXPECT_EQ(comma.conventions.decimal.thousands_separator, U'.');

    const std::vector<import::LoadedWorksheet> point = sheet_of({"1.250", "-1.250", "1,234.50", "-1,234.50"});
    EXPECT_TRUE(read_sheets_by_hand(point, hand, {}).read.questions.empty());
}

// A sheet of postings under headings neither the hand layout nor the read can take cannot be
// joined: leaving it out of the engagement's one ledger is asked before Import, on both roads, and,
// answered, said. A sheet of
// notes (no dated amounts) is not named.
TEST(HandLayout, ASheetOfPostingsThatCannotBeReadIsNotLeftOutUnsaid) {
    const std::vector<import::LoadedWorksheet> sheets = workbooks::postings_under_unknown_headings();
    const HandLayout hand = hand_of("GL", records::SignedAmounts{3, records::SignConvention::debit_positive});

    const records::LedgerRead asked = read_sheets_by_hand(sheets, hand, {}).read;
    ASSERT_EQ(question_ids(asked), std::vector<std::string>{"unread_sheets"});
    EXPECT_NE(asked.questions[0].prompt.find("Sheet 'Bank' holds dated amounts"), std::string::npos)
        << asked.questions[0].prompt;
    EXPECT_EQ(asked.questions[0].prompt.find("Notes"), std::string::npos) << asked.questions[0].prompt;
    // No second import can take it in: the engagement's one ledger would be replaced, not added to.
    EXPECT_NE(asked.questions[0].prompt.find("a later import replaces this one rather than adding to it"),
              std::string::npos)
        << asked.questions[0].prompt;
    ASSERT_EQ(asked.questions[0].options.size(), 1u);

    // The read leaves it out only as asked, too.
    const records::LedgerRead read = read_loaded_sheets(sheets, {});
    const auto unread = std::find_if(read.questions.begin(), read.questions.end(),
                                     [](const records::ReadQuestion& q) { return q.id == "unread_sheets"; });
    ASSERT_NE(unread, read.questions.end()) << ::testing::PrintToString(question_ids(read));
    EXPECT_NE(unread->prompt.find("Sheet 'Bank' holds dated amounts but reads as no ledger"), std::string::npos)
        << unread->prompt;

    const records::LedgerRead answered =
        read_sheets_by_hand(sheets, hand, {{"unread_sheets", asked.questions[0].options[0].id}}).read;
    EXPECT_TRUE(answered.questions.empty());
    EXPECT_TRUE(std::any_of(answered.disclosure.begin(), answered.disclosure.end(), [](const std::string& s) {
        return s.find("'Bank'") != std::string::npos && s.find("chose to leave it out") != std::string::npos;
    }));
}

// A signed Amount (debits positive) beside a running balance kept in each account's natural sign
// (income in credit printed positive): read, the direction is asked; by hand, the accounts whose balance moves against
// the stated sign are asked one by one, and answered, read the other way.
TEST(HandLayout, AccountsSignedTheOtherWayAreAsked) {
    const std::vector<import::LoadedWorksheet> sheets = workbooks::balance_in_natural_signs();
    // Read: the balance moving against some accounts proves only that the amounts or the balance
    // carry each account's sign, not which, so which sign is a debit is asked.
    const records::LedgerRead read = read_loaded_sheets(sheets, {});
    ASSERT_EQ(question_ids(read), std::vector<std::string>{"signed_direction"});
    EXPECT_EQ(read.questions[0].options.size(), 3u);
    const records::LedgerRead one_sign = read_loaded_sheets(sheets, {{"signed_direction", "debit_positive"}});
    EXPECT_TRUE(one_sign.questions.empty());
    EXPECT_TRUE(std::get<records::SignedAmounts>(one_sign.mapping->amount).opposite_sign_accounts.empty());
    const records::LedgerRead by_account = read_loaded_sheets(sheets, {{"signed_direction", "by_account"}});
    EXPECT_TRUE(by_account.questions.empty());
    EXPECT_EQ(std::get<records::SignedAmounts>(by_account.mapping->amount).opposite_sign_accounts,
              (std::set<std::string>{"4000"}));

    HandLayout hand = hand_of("GL", records::SignedAmounts{3, records::SignConvention::debit_positive});
    hand.mapping.running_balance = 4;
    const records::LedgerRead asked = read_sheets_by_hand(sheets, hand, {}).read;
    EXPECT_EQ(question_ids(asked), std::vector<std::string>{"account_sign:4000"});

    const records::LedgerRead answered =
        read_sheets_by_hand(sheets, hand, {{"account_sign:4000", "credit_positive"}}).read;
    EXPECT_TRUE(answered.questions.empty());
    ASSERT_TRUE(answered.mapping.has_value());
    const auto& signed_amounts = std::get<records::SignedAmounts>(answered.mapping->amount);
    EXPECT_EQ(signed_amounts.opposite_sign_accounts, (std::set<std::string>{"4000"}));
}

// The accounts listed by hand as signed the other way, typed as the sheet prints their codes, are
// the accounts the postings are stored under ("3900" is "3900 Retained earnings"): the import then
// reads them as the read does, where a balance proves it and where nothing does. An entry that
// names no account, or two, is asked about, never left to turn nothing.
TEST(HandLayout, AccountsListedAsSignedTheOtherWayAreTheAccountsHeld) {
    const std::string held = "3900 Retained earnings";
    // The net of each account's postings as the import stores them, debits positive.
    const auto nets = [](const import::LoadedWorksheet& sheet, const records::LedgerRead& read) {
        std::map<std::string, std::string> out;
        import::visit_import_rows(sheet, read.header_row, *read.mapping, read.conventions, read.requirements,
                                  [&](const records::ImportedRow& row) {
                                      if (!row.normalized.amount) return;
                                      auto debit = platform::Decimal::parse(row.normalized.amount->debit).value();
                                      auto credit = platform::Decimal::parse(row.normalized.amount->credit).value();
                                      auto& net = out[*row.normalized.account_code];
                                      const auto sum = platform::Decimal::parse(net.empty() ? "0" : net)
                                                           .value()
                                                           .add(debit.subtract(credit).value())
                                                           .value();
                                      net = sum.to_string();
                                  });
        return out;
    };
    const std::map<std::string, std::string> expected{{"1000 Bank", "380"}, {held, "-410"}};
    for (const bool balance : {true, false}) {
        SCOPED_TRACE(balance ? "with a balance" : "without a balance");
        const std::vector<import::LoadedWorksheet> sheets = workbooks::natural_signs_code_and_name(balance);
        HandLayout hand = hand_of("GL", records::SignedAmounts{3, records::SignConvention::debit_positive, {"3900"}});
        if (balance) hand.mapping.running_balance = 4;
        const records::LedgerRead typed = read_sheets_by_hand(sheets, hand, {}).read;
        ASSERT_EQ(question_ids(typed), std::vector<std::string>{});
        EXPECT_EQ(std::get<records::SignedAmounts>(typed.mapping->amount).opposite_sign_accounts,
                  (std::set<std::string>{held}));
        EXPECT_NE(std::find(typed.disclosure.begin(), typed.disclosure.end(),
                            "The accounts signed the other way are read as the postings are stored: '3900' as '" +
                                held + "'."),
                  typed.disclosure.end())
            << ::testing::PrintToString(typed.disclosure);
        EXPECT_EQ(nets(sheets.front(), typed), expected);
        // The read proves the same where the balance does; held exactly as typed, nothing is said.
        if (balance) {
            const records::LedgerRead read = read_loaded_sheets(sheets, {});
            ASSERT_TRUE(read.questions.empty()) << read.questions.front().prompt;
            EXPECT_EQ(read.mapping->amount, typed.mapping->amount);
        }
        hand.mapping.amount = records::SignedAmounts{3, records::SignConvention::debit_positive, {held}};
        const records::LedgerRead exact = read_sheets_by_hand(sheets, hand, {}).read;
        EXPECT_TRUE(exact.questions.empty());
        EXPECT_EQ(exact.disclosure, std::vector<std::string>(typed.disclosure.begin(), typed.disclosure.end() - 1))
            << ::testing::PrintToString(exact.disclosure);
    }

    // Forms of one code: leading zeros a number cell drops, the name, the code and name typed whole.
    const std::vector<import::LoadedWorksheet> sheets = workbooks::natural_signs_code_and_name(false);
    for (const char* typed : {"03900", "retained earnings", "3900 Retained earnings", " 3900 "}) {
        HandLayout hand = hand_of("GL", records::SignedAmounts{3, records::SignConvention::debit_positive, {typed}});
        const records::LedgerRead read = read_sheets_by_hand(sheets, hand, {}).read;
        EXPECT_TRUE(read.questions.empty()) << typed;
        EXPECT_EQ(std::get<records::SignedAmounts>(read.mapping->amount).opposite_sign_accounts,
                  (std::set<std::string>{held}))
            << typed;
    }

    // Named nowhere, or a part of a code: asked, naming what the postings are stored under.
    for (const char* typed : {"3999", "390", "Retained"}) {
        HandLayout hand = hand_of("GL", records::SignedAmounts{3, records::SignConvention::debit_positive, {typed}});
        const records::LedgerRead read = read_sheets_by_hand(sheets, hand, {}).read;
        ASSERT_EQ(question_ids(read), std::vector<std::string>{"unmatched_sign_account:" + std::string(typed)});
        EXPECT_EQ(read.questions[0].prompt,
                  "The layout lists '" + std::string(typed) +
                      "' among the accounts signed the other way, but no posting of 'GL' is stored under an account "
                      "it names (they are stored under '1000 Bank' and '3900 Retained earnings'), so it would turn "
                      "no amount and the account meant would keep the layout's sign. Correct the list, giving each "
                      "account as the ledger holds it, and read the sheet again.");
        EXPECT_TRUE(read.questions[0].options.empty());
    }

    // One code held under two names: which is meant changes money, so it is asked.
    quarrow::testing::WorksheetBuilder b("GL");
    b.row({"Date", "Account", "Description", "Amount"});
    b.row({"14/03/2024", "3900 Retained earnings", "Line", "500.00"});
    b.row({"15/03/2024", "3900 Reserves", "Line", "-500.00"});
    HandLayout hand = hand_of("GL", records::SignedAmounts{3, records::SignConvention::debit_positive, {"3900"}});
    const records::LedgerRead two = read_sheets_by_hand(std::vector{b.build()}, hand, {}).read;
    ASSERT_EQ(question_ids(two), std::vector<std::string>{"ambiguous_sign_account:3900"});
    EXPECT_NE(two.questions[0].prompt.find("which names 2 accounts the postings are stored under, '3900 Retained "
                                           "earnings' and '3900 Reserves'"),
              std::string::npos)
        << two.questions[0].prompt;

    // Joined with a sheet that holds '3900' once, the sheet that holds it twice is still asked:
    // another sheet settles an account a sheet lacks, never which of its own is meant.
    quarrow::testing::WorksheetBuilder april("GL Apr");
    april.row({"Date", "Account", "Description", "Amount"});
    april.row({"14/04/2024", "3900 Retained earnings", "Line", "300.00"});
    april.row({"15/04/2024", "1000 Bank", "Line", "300.00"});
    quarrow::testing::WorksheetBuilder march("GL");
    march.row({"Date", "Account", "Description", "Amount"});
    march.row({"14/03/2024", "3900 Retained earnings", "Line", "500.00"});
    march.row({"15/03/2024", "3900 Reserves", "Line", "-500.00"});
    const std::vector<import::LoadedWorksheet> both{march.build(), april.build()};
    const records::LedgerRead joined = read_sheets_by_hand(both, hand, {{"ledger_sheets", "join"}}).read;
    EXPECT_EQ(question_ids(joined), std::vector<std::string>{"ambiguous_sign_account:3900"})
        << ::testing::PrintToString(joined.disclosure);
}

}  // namespace
}  // namespace quarrow::ledger

namespace quarrow::ledger {
namespace {

// Ethiopian years, seven or eight behind the Gregorian ones, fall within ten years of the financial
// year: asked on the read and refused by hand, naming the calendar, never stored years wrong.
TEST(HandLayout, YearsOfANearCalendarAreAskedOrRefused) {
    const std::vector<import::LoadedWorksheet> sheets = workbooks::ethiopian_years();
    const platform::Date year_end = platform::parse_iso_date("2025-02-28").value();
    const HandLayout hand = hand_of("GL", records::DebitCreditAmounts{3, 4, records::SignConvention::debit_positive});
    const records::LedgerRead read = read_loaded_sheets(sheets, {}, year_end);
    ASSERT_EQ(question_ids(read), std::vector<std::string>{"date_era"});
    EXPECT_NE(read.questions[0].prompt.find("the Ethiopian calendar"), std::string::npos) << read.questions[0].prompt;
    EXPECT_NE(era_refused_by_hand(sheets, hand, year_end).find("the Ethiopian calendar"), std::string::npos);
    // A Gregorian ledger of the financial year asks nothing of its years.
    const std::vector<import::LoadedWorksheet> gregorian = workbooks::gregorian_years();
    EXPECT_TRUE(read_loaded_sheets(gregorian, {}, year_end).questions.empty());
}

}  // namespace
}  // namespace quarrow::ledger

namespace quarrow::ledger {
namespace {

// A column the reading leaves unread that holds a value on most lines is named before Import, on
// both roads, with the field of a layout described by hand that reads it, or the custom risk
// columns where no field does.
TEST(HandLayout, AnUnreadColumnHeldOnMostLinesIsNamed) {
    const auto sheet_with = [](const char* heading) {
        quarrow::testing::WorksheetBuilder b("GL");
        b.row({"Date", "Account", "Description", "Debit", "Credit", heading});
        b.row({"15/03/2024", "1000", "Deposit", "250.00", "", "P-1"});
        b.row({"16/03/2024", "4000", "Sale", "", "250.00", "P-2"});
        b.row({"17/03/2024", "4000", "Sale", "", "10.00", ""});
        return std::vector<import::LoadedWorksheet>{b.build()};
    };
    const auto dated_sheet_with = [](const char* heading) {
        quarrow::testing::WorksheetBuilder b("GL");
        b.row({"Date", "Account", "Description", "Debit", "Credit", heading});
        b.row({"15/03/2024", "1000", "Deposit", "250.00", "", "2024-03-18"});
        b.row({"16/03/2024", "4000", "Sale", "", "250.00", "2024-03-19"});
        b.row({"17/03/2024", "4000", "Sale", "", "10.00", ""});
        return std::vector<import::LoadedWorksheet>{b.build()};
    };
    // The same lines under an opening balance and above a total, rows set aside that the column
    // leaves blank: the lines it is held on are counted among the postings alone.
    const auto sheet_with_balances = [](const char* heading) {
        quarrow::testing::WorksheetBuilder b("GL");
        b.row({"Date", "Account", "Description", "Debit", "Credit", heading});
        b.row({"15/03/2024", "1000", "Opening balance", "100.00", "", ""});
        b.row({"15/03/2024", "1000", "Deposit", "250.00", "", "P-1"});
        b.row({"16/03/2024", "1000", "Fee", "", "10.00", "P-2"});
        b.row({"17/03/2024", "1000", "Fee", "", "5.00", ""});
        b.row({"", "1000", "Total", "250.00", "15.00", ""});
        return std::vector<import::LoadedWorksheet>{b.build()};
    };
    const std::string custom =
        " column holds a value on 2 of 3 lines with an amount and is left unread. No field of a layout described by "
        "hand reads it as its own; named under that layout's 'Custom risk columns' (column 6), a risk rule can test "
        "it.";
    const struct {
        std::vector<import::LoadedWorksheet> sheets;
        std::string named;
        bool read_leaves_it = true;  // the read's own layout maps a column it knows by its heading
    } cases[] = {
        {workbooks::unread_project_column(), "The 'Project'" + custom},
        {sheet_with("Kostenstelle"), "The 'Kostenstelle'" + custom},
        {sheet_with("Cost Centre"), "The 'Cost Centre'" + custom},
        {sheet_with_balances("Object"), "The 'Object'" + custom},
        {sheet_with("Journal No."),
         "The 'Journal No.' column holds a value on 2 of 3 lines with an amount and is left unread. A layout "
         "described by hand reads it as its 'Journal number column' (column 6).",
         false},
        // A column of dates is a date column whatever its heading: the date fields still free take it.
        {dated_sheet_with("Valuta"),
         "The 'Valuta' column holds a value on 2 of 3 lines with an amount and is left unread. A layout described "
         "by hand reads it as its 'Posting date column' or its 'Document date column' (column 6)."},
    };
    const HandLayout hand = hand_of("GL", records::DebitCreditAmounts{3, 4, records::SignConvention::debit_positive});
    for (const auto& c : cases) {
        std::vector<records::LedgerRead> reads{read_sheets_by_hand(c.sheets, hand, {}).read};
        if (c.read_leaves_it) reads.push_back(read_loaded_sheets(c.sheets, {}));
        for (const records::LedgerRead& r : reads) {
            EXPECT_TRUE(r.questions.empty()) << c.named << (r.questions.empty() ? "" : r.questions[0].prompt);
            EXPECT_NE(std::find(r.disclosure.begin(), r.disclosure.end(), c.named), r.disclosure.end())
                << c.named << "\n"
                << ::testing::PrintToString(r.disclosure);
        }
    }
}

}  // namespace
}  // namespace quarrow::ledger

namespace quarrow::ledger {
namespace {

// A hand layout that leaves the day/month order to the dates ("auto_safe") would block every
// ambiguous date: the order is proven from the dates, or asked, as on the read, before Import.
TEST(HandLayout, TheDateOrderIsProvenOrAskedAsOnTheRead) {
    const auto sheet_of = workbooks::two_dated_lines;
    HandLayout hand = hand_of("GL", records::DebitCreditAmounts{3, 4, records::SignConvention::debit_positive});
    hand.conventions.dates.convention = records::DateConvention::auto_safe;
    const struct {
        const char* name;
        std::vector<std::string> dates;
        Answers answers;
        std::vector<std::string> asked;
        records::DateConvention convention;
    } cases[] = {
        {"ambiguous, unanswered", {"03/04/2024", "05/06/2024"}, {}, {"date_order"}, records::DateConvention::auto_safe},
        {"ambiguous, answered month first",
         {"03/04/2024", "05/06/2024"},
         {{"date_order", "month_day_year"}},
         {},
         records::DateConvention::month_day_year},
        {"proven day first", {"13/04/2024", "05/06/2024"}, {}, {}, records::DateConvention::day_month_year},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<import::LoadedWorksheet> sheets = sheet_of(c.dates);
        const records::LedgerRead by_hand = read_sheets_by_hand(sheets, hand, c.answers).read;
        EXPECT_EQ(question_ids(by_hand), c.asked);
        EXPECT_EQ(question_ids(read_loaded_sheets(sheets, c.answers)), c.asked);
        EXPECT_EQ(by_hand.conventions.dates.convention, c.convention);
        if (c.asked.empty()) {
            EXPECT_EQ(blocked_under(sheets[0], by_hand), 0u);
        }
    }
    // An order the auditor chose on the panel stands: nothing is asked.
    HandLayout stated = hand;
    stated.conventions.dates.convention = records::DateConvention::day_month_year;
    EXPECT_TRUE(read_sheets_by_hand(sheet_of({"03/04/2024", "05/06/2024"}), stated, {}).read.questions.empty());
}

// The running balance checks a hand layout as it checks the read: a balance that never adds up
// with the amounts is asked, and so is a sign the balance proves the other way for the whole
// sheet; answered, the amounts are read as the auditor said.
TEST(HandLayout, TheRunningBalanceChecksTheLayout) {
    const std::vector<import::LoadedWorksheet> unbalanced = workbooks::balance_never_adds_up();
    HandLayout hand = hand_of("GL", records::SignedAmounts{3, records::SignConvention::debit_positive});
    hand.mapping.running_balance = 4;
    const records::LedgerRead never_adds_up = read_sheets_by_hand(unbalanced, hand, {}).read;
    ASSERT_EQ(question_ids(never_adds_up), std::vector<std::string>{"balance_disagrees"});
    // The layout is the auditor's own: the fix named is to change it, not to describe it by hand.
    EXPECT_NE(never_adds_up.questions[0].prompt.find("Check the layout's amount columns"), std::string::npos)
        << never_adds_up.questions[0].prompt;

    const std::vector<import::LoadedWorksheet> credits = workbooks::credits_against_balance();
    // Read, the balance proves positive amounts are credits.
    const records::LedgerRead read = read_loaded_sheets(credits, {});
    EXPECT_TRUE(read.questions.empty());
    EXPECT_EQ(std::get<records::SignedAmounts>(read.mapping->amount).positive_is,
              records::SignConvention::credit_positive);
    const records::LedgerRead asked = read_sheets_by_hand(credits, hand, {}).read;
    ASSERT_EQ(question_ids(asked), std::vector<std::string>{"signed_direction"});
    EXPECT_EQ(asked.questions[0].prompt.rfind("The layout reads positive amounts of 'Amount' as debits, but the "
                                              "running balance 'Balance' falls as they rise in ",
                                              0),
              0u)
        << asked.questions[0].prompt;
    const records::LedgerRead answered =
        read_sheets_by_hand(credits, hand, {{"signed_direction", "credit_positive"}}).read;
    EXPECT_TRUE(answered.questions.empty());
    EXPECT_EQ(std::get<records::SignedAmounts>(answered.mapping->amount).positive_is,
              records::SignConvention::credit_positive);
    // The auditor may keep the layout's sign.
    const records::LedgerRead kept = read_sheets_by_hand(credits, hand, {{"signed_direction", "debit_positive"}}).read;
    EXPECT_TRUE(kept.questions.empty());
    EXPECT_EQ(std::get<records::SignedAmounts>(kept.mapping->amount).positive_is,
              records::SignConvention::debit_positive);
}

// Every amount of a signed column positive, across several accounts: any one sign puts every
// posting on one side, which no ledger of several accounts does; asked on both roads, not taken.
// One account's sheet may well move one way only.
TEST(HandLayout, ASignedReadingWithEveryPostingOnOneSideIsAsked) {
    const auto sheet_of = workbooks::positive_amounts_of;
    HandLayout hand = hand_of("GL", records::SignedAmounts{3, records::SignConvention::debit_positive});
    hand.mapping.running_balance = 4;
    const std::vector<import::LoadedWorksheet> several = sheet_of({"1000", "4000"});
    for (const records::LedgerRead& r :
         {read_loaded_sheets(several, {}), read_sheets_by_hand(several, hand, {}).read}) {
        ASSERT_EQ(question_ids(r), std::vector<std::string>{"amounts_one_side"});
        EXPECT_NE(r.questions[0].prompt.find("every one of the 6 amounts in the signed column 'Amount' is a debit, "
                                             "across 2 accounts"),
                  std::string::npos)
            << r.questions[0].prompt;
    }
    const Answers one_side{{"amounts_one_side", "one_side"}};
    for (const records::LedgerRead& r :
         {read_loaded_sheets(several, one_side), read_sheets_by_hand(several, hand, one_side).read})
        EXPECT_TRUE(r.questions.empty());
    const std::vector<import::LoadedWorksheet> one = sheet_of({"1000"});
    for (const records::LedgerRead& r : {read_loaded_sheets(one, {}), read_sheets_by_hand(one, hand, {}).read})
        EXPECT_TRUE(r.questions.empty());
}

// Postings that mostly fall outside the financial year are asked about on both roads: in
// years a calendar explains, naming it; otherwise as outside the year, with the answer that
// imports them as dated and counts them on the ledger's card. A few are counted there unasked.
TEST(HandLayout, PostingsOutsideTheFinancialYearAreAsked) {
    const auto sheet_of = workbooks::three_dated_lines;
    const platform::Date year_end = platform::parse_iso_date("2025-02-28").value();
    const HandLayout hand = hand_of("GL", records::DebitCreditAmounts{3, 4, records::SignConvention::debit_positive});
    const struct {
        const char* name;
        std::vector<std::string> dates;
        Answers answers;
        std::vector<std::string> asked;
        std::string words;
    } cases[] = {
        {"two years before",
         {"2022-07-06", "2022-08-06", "2024-07-06"},
         {},
         {"dates_outside_year"},
         "2 of 3 dated rows fall outside the financial year 2024-03-01 to 2025-02-28, such as 2022-07-06:"},
        {"answered", {"2022-07-06", "2022-08-06", "2024-07-06"}, {{"dates_outside_year", "as_dated"}}, {}, ""},
        {"Buddhist era", {"2567-07-06", "2567-08-06", "2567-09-06"}, {}, {"date_era"}, "the Buddhist era"},
        {"Solar Hijri", {"1403-05-06", "1403-06-06", "1403-07-06"}, {}, {"date_era"}, "the Solar Hijri calendar"},
        // A few outside the year are no sign of a misreading: imported as dated, counted on the card.
        {"one in three outside", {"2024-02-06", "2024-08-06", "2024-09-06"}, {}, {}, ""},
        {"all in the year", {"2024-03-01", "2024-08-06", "2025-02-28"}, {}, {}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<import::LoadedWorksheet> sheets = sheet_of(c.dates);
        const bool era = c.asked == std::vector<std::string>{"date_era"};
        for (const records::LedgerRead& r : {read_loaded_sheets(sheets, c.answers, year_end),
                                             read_sheets_by_hand(sheets, hand, c.answers, year_end).read}) {
            // By hand no answer makes another era's years Gregorian: the import refuses them.
            if (era && r.disclosure.front() == "Mapping set by the auditor on the adjust panel.") {
                EXPECT_TRUE(r.questions.empty());
                EXPECT_NE(era_refused_by_hand(sheets, hand, year_end).find(c.words), std::string::npos);
                continue;
            }
            ASSERT_EQ(question_ids(r), c.asked);
            if (!c.words.empty()) {
                EXPECT_NE(r.questions[0].prompt.find(c.words), std::string::npos) << r.questions[0].prompt;
            }
        }
    }
    // Imported as dated, the postings outside the year are said with the ledger.
    const records::LedgerRead as_dated = read_loaded_sheets(sheet_of({"2022-07-06", "2022-08-06", "2024-07-06"}),
                                                            {{"dates_outside_year", "as_dated"}}, year_end);
    EXPECT_NE(std::find(as_dated.disclosure.begin(), as_dated.disclosure.end(),
                        "2 of 3 dated rows fall outside the financial year 2024-03-01 to 2025-02-28, such as "
                        "2022-07-06; the auditor chose to import them as dated."),
              as_dated.disclosure.end())
        << ::testing::PrintToString(as_dated.disclosure);
    // A few, unasked: the count stays on the ledger's card, on either road.
    const std::vector<import::LoadedWorksheet> few_sheets = sheet_of({"2024-02-06", "2024-08-06", "2024-09-06"});
    for (const records::LedgerRead& few :
         {read_loaded_sheets(few_sheets, {}, year_end), read_sheets_by_hand(few_sheets, hand, {}, year_end).read}) {
        EXPECT_NE(std::find(few.disclosure.begin(), few.disclosure.end(),
                            "1 of 3 dated rows fall outside the financial year 2024-03-01 to 2025-02-28, such as "
                            "2024-02-06; they are imported as dated and would be sampled with the year's own "
                            "postings."),
                  few.disclosure.end())
            << ::testing::PrintToString(few.disclosure);
    }
    // Month names in Ge'ez letters are the Ethiopian calendar's: the fix named is Gregorian dates,
    // not the same numbers in another form, which would read years wrong.
    const records::LedgerRead geez =
        read_loaded_sheets(sheet_of({"15 \u1218\u130B\u1262\u1275 2016", "16 \u1218\u130B\u1262\u1275 2016",
                                     "17 \u1218\u130B\u1262\u1275 2016"}),
                           {}, year_end);
    ASSERT_EQ(question_ids(geez), std::vector<std::string>{"date_forms"});
    EXPECT_EQ(geez.questions[0].prompt,
              "3 of 3 dated rows hold dates such as '15 \u1218\u130B\u1262\u1275 2016', whose month names are those "
              "of the Ethiopian calendar, which is not read, so they would be blocked. Re-export the ledger with "
              "Gregorian dates (such as 2024-03-15) and read the file again.");
}

}  // namespace
}  // namespace quarrow::ledger
