// Which rows of a ledger are balances, totals or postings, told by the sheet's own figures whatever
// their words: each shape is read as a new user would, every question answered as the user would,
// and the import under that reading stores exactly the postings the sheet prints.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <variant>
#include <vector>

#include "import/import_run.h"
#include "ledger/ledger_reading.h"
#include "ledger/ledger_reading_detail.h"
#include "support/reading_workbooks.h"
#include "support/worksheet_builder.h"

namespace quarrow::ledger {
namespace {

using quarrow::testing::WorksheetBuilder;
namespace workbooks = quarrow::testing::reading_workbooks;
using records::LedgerRead;
using Answers = std::map<std::string, std::string>;

LedgerRead read_one(const import::LoadedWorksheet& sheet, const Answers& answers = {}) {
    const std::vector<import::LoadedWorksheet> sheets{sheet};
    return read_loaded_sheets(sheets, answers);
}

std::vector<std::string> question_ids(const LedgerRead& r) {
    std::vector<std::string> ids;
    for (const auto& q : r.questions) ids.push_back(q.id);
    return ids;
}

std::string prompt_of(const LedgerRead& r, const std::string& id) {
    for (const auto& q : r.questions) {
        if (q.id == id) return q.prompt;
    }
    return {};
}

bool discloses(const LedgerRead& r, const std::string& sentence) {
    return std::find(r.disclosure.begin(), r.disclosure.end(), sentence) != r.disclosure.end();
}

// The postings an import under the read stores, by row: "account date debit|credit"; every other
// row must be set aside, never blocked.
struct Stored {
    std::map<std::uint32_t, std::string> postings;
    std::vector<std::uint32_t> blocked;
};

Stored import_under(const import::LoadedWorksheet& sheet, const LedgerRead& read, const Answers& answers) {
    import::ImportInput in;
    in.worksheet = sheet;
    in.header_row = read.header_row;
    in.mapping = read.mapping.value();
    in.conventions = read.conventions;
    in.requirements = read.requirements;
    const auto result = import::run_import(std::move(in), import_run_options(answers));
    Stored out;
    if (!result) {
        ADD_FAILURE() << result.error().message();
        return out;
    }
    for (const records::ImportedRow& row : result->rows) {
        const std::uint32_t n = row.identity.original_row_number;
        if (row.classification == records::RowClassification::blocked) out.blocked.push_back(n);
        if (row.classification != records::RowClassification::ready &&
            row.classification != records::RowClassification::review)
            continue;
        const records::NormalizedFields& f = row.normalized;
        out.postings[n] = f.account_code.value_or("?") + " " + (f.dates.empty() ? "?" : f.dates.begin()->second) + " " +
                          (f.amount ? f.amount->debit + "|" + f.amount->credit : "?");
    }
    return out;
}

std::string rows_text(const std::vector<std::uint32_t>& rows) {
    std::string out = rows.size() == 1 ? "Row " : "Rows ";
    for (std::size_t i = 0; i < rows.size(); ++i)
        out += (i == 0 ? "" : i + 1 == rows.size() ? " and " : ", ") + std::to_string(rows[i]);
    return out;
}

// Dated opening rows and undated totals in words the program does not hold: the totals print the
// sums of the postings alone, so the rows that open the accounts are balances and the undated rows
// that close them are totals, said as such, and the import stores the postings exactly.
TEST(BalancesByFigures, OpeningRowsTheTotalsLeaveOutAreBalancesWhateverTheirWords) {
    for (const workbooks::OpeningWording& c : workbooks::opening_wordings()) {
        SCOPED_TRACE(c.name);
        const workbooks::Ledger l = workbooks::two_accounts(c.opening, c.total, c.balance_column, c.total_account);
        const LedgerRead r = read_one(l.sheet);
        EXPECT_TRUE(r.questions.empty()) << ::testing::PrintToString(question_ids(r));
        EXPECT_TRUE(discloses(r, rows_text(l.openings) +
                                     " open their accounts, and the account's printed total leaves them out: read as "
                                     "balances brought forward, whatever the words."))
            << ::testing::PrintToString(r.disclosure);
        const Stored stored = import_under(l.sheet, r, {});
        EXPECT_EQ(stored.postings, l.postings);
        EXPECT_TRUE(stored.blocked.empty()) << ::testing::PrintToString(stored.blocked);
    }
}

// The same openings under a total that counts them are postings, as the figures say.
TEST(BalancesByFigures, OpeningRowsATotalCountsArePostings) {
    WorksheetBuilder b("Ledger");
    b.row({"Account", "Date", "Voucher No.", "Description", "Debit", "Credit"});
    b.row({"1010", "01/03/2024", "", "Boshlang\u02BBich qoldiq", "100.00", ""});
    b.row({"1010", "15/03/2024", "V1", "Payment", "", "30.00"});
    b.row({"1010", "", "", "Jami", "100.00", "30.00"});
    b.row({"2020", "16/03/2024", "V2", "Payment", "", "5.00"});
    b.row({"2020", "", "", "Jami", "", "5.00"});
    const import::LoadedWorksheet sheet = b.build();
    const LedgerRead r = read_one(sheet);
    EXPECT_TRUE(r.questions.empty()) << ::testing::PrintToString(question_ids(r));
    EXPECT_TRUE(discloses(r,
                          "Rows 4 and 6 are undated, close their accounts' rows and print the sums of the postings "
                          "above: read as the account's total, whatever the words."))
        << ::testing::PrintToString(r.disclosure);
    const Stored stored = import_under(sheet, r, {});
    EXPECT_EQ(stored.postings,
              (std::map<std::uint32_t, std::string>{
                  {2, "1010 2024-03-01 100|0"}, {3, "1010 2024-03-15 0|30"}, {5, "2020 2024-03-16 0|5"}}));
    EXPECT_TRUE(stored.blocked.empty());
}

// Where accounts' rows do not stand together (a journal), no row is an account's total by its
// place; an undated row followed by a posting of its account closes nothing.
TEST(BalancesByFigures, OnlyRowsThatCloseAGroupedAccountAreTotals) {
    const auto blocked_rows = [](const std::vector<std::vector<std::string>>& rows) {
        WorksheetBuilder b("Ledger");
        b.row({"Account", "Date", "Voucher No.", "Description", "Debit", "Credit"});
        for (const auto& row : rows) b.row(row);
        const import::LoadedWorksheet sheet = b.build();
        const LedgerRead r = read_one(sheet);
        const Stored stored = import_under(sheet, r, {});
        return stored.blocked;
    };
    // A journal: account 1010 comes back, so the undated line is a posting without its date.
    EXPECT_EQ(blocked_rows({{"1010", "13/03/2024", "J1", "Sale", "40.00", ""},
                            {"1010", "", "", "Sale", "40.00", ""},
                            {"4000", "13/03/2024", "J1", "Sale", "", "80.00"},
                            {"1010", "14/03/2024", "J2", "Sale", "10.00", ""},
                            {"4000", "14/03/2024", "J2", "Sale", "", "10.00"}}),
              std::vector<std::uint32_t>{3});
    // A posting of the same account after the undated line: it closed nothing.
    EXPECT_EQ(blocked_rows({{"1010", "13/03/2024", "J1", "Sale", "40.00", ""},
                            {"1010", "", "", "Sale", "40.00", ""},
                            {"1010", "15/03/2024", "J2", "Sale", "5.00", ""}}),
              std::vector<std::uint32_t>{3});
}

// An opening row the total leaves out that carries a number of its own: the figures disagree with
// each other, so the read asks; either answer imports exactly as the auditor said.
TEST(BalancesByFigures, OpeningsTheFiguresCannotSettleAreAskedAndTheAnswerImportsExactly) {
    const import::LoadedWorksheet sheet = workbooks::numbered_opening_left_out();
    const LedgerRead open = read_one(sheet);
    ASSERT_EQ(question_ids(open), std::vector<std::string>{"opening_lines"});
    EXPECT_EQ(open.questions[0].prompt,
              "Row 2 opens its account and the account's printed total leaves it out, as it leaves out a balance "
              "brought forward, yet it carries a number of its own or a running balance other than its amount, as a "
              "posting does. Which is it?");

    const Answers balances{{"opening_lines", "balances"}};
    const LedgerRead as_balance = read_one(sheet, balances);
    EXPECT_TRUE(as_balance.questions.empty()) << ::testing::PrintToString(question_ids(as_balance));
    EXPECT_TRUE(discloses(as_balance,
                          "Row 2 opens its account and the account's printed total leaves it out; the "
                          "auditor said balances brought forward."));
    EXPECT_EQ(import_under(sheet, as_balance, balances).postings,
              (std::map<std::uint32_t, std::string>{{3, "1010 2024-03-15 0|30"}}));

    const Answers postings{{"opening_lines", "postings"}};
    const LedgerRead as_posting = read_one(sheet, postings);
    EXPECT_TRUE(as_posting.questions.empty()) << ::testing::PrintToString(question_ids(as_posting));
    EXPECT_EQ(import_under(sheet, as_posting, postings).postings,
              (std::map<std::uint32_t, std::string>{{2, "1010 2024-03-01 100|0"}, {3, "1010 2024-03-15 0|30"}}));
}

// Accounts that print no total, each opened by a row in the same unknown words at the running
// balance's own amount: nothing proves them balances or postings, so the read asks; each answer
// imports exactly as said. First rows written as postings are asked nothing.
TEST(BalancesByFigures, OpeningsNothingProvesAreAskedAndFirstPostingsAreNot) {
    const auto ledger = workbooks::first_rows_in_words;
    const import::LoadedWorksheet sheet = ledger("Boshlang\u02BBich qoldiq", "Boshlang\u02BBich qoldiq");
    const LedgerRead open = read_one(sheet);
    ASSERT_EQ(question_ids(open), std::vector<std::string>{"opening_lines"});
    EXPECT_EQ(open.questions[0].prompt,
              "Rows 2 and 4 open their accounts in the same words, 'Boshlang\u02BBich qoldiq', which no other row of "
              "those accounts uses, each beside a running balance at its own amount, as balances brought forward are "
              "written, yet no total the accounts print leaves them out, which would show them to be balances. Which "
              "are they?");
    const Answers balances{{"opening_lines", "balances"}};
    const LedgerRead as_balances = read_one(sheet, balances);
    EXPECT_TRUE(as_balances.questions.empty()) << ::testing::PrintToString(question_ids(as_balances));
    EXPECT_EQ(import_under(sheet, as_balances, balances).postings,
              (std::map<std::uint32_t, std::string>{{3, "1010 2024-03-15 0|30"}, {5, "2020 2024-03-16 0|5"}}));
    const Answers postings{{"opening_lines", "postings"}};
    const LedgerRead as_postings = read_one(sheet, postings);
    EXPECT_TRUE(as_postings.questions.empty()) << ::testing::PrintToString(question_ids(as_postings));
    EXPECT_EQ(import_under(sheet, as_postings, postings).postings.size(), 4U);

    // Accounts whose first rows are postings of their own: nothing to ask.
    const import::LoadedWorksheet first_postings = ledger("Invoice 17", "Refund 4");
    const LedgerRead plain = read_one(first_postings);
    EXPECT_TRUE(plain.questions.empty()) << ::testing::PrintToString(question_ids(plain));
    EXPECT_EQ(import_under(first_postings, plain, {}).postings.size(), 4U);
}

// A published bookkeeping report: each account's heading, a balance line, then a dated "Opening
// Balance" journal line that moves the running balance by its own amount. It is a posting by the
// figures: with a number of its own it is read as one; without, the read asks, naming the running
// balance as the cause, and the answer imports it as a posting.
TEST(BalancesByFigures, AnOpeningBalanceLineTheRunningBalanceMovesByIsAPosting) {
    const auto report = workbooks::opening_journal_line;
    const import::LoadedWorksheet numbered = report("JE1");
    const LedgerRead read = read_one(numbered);
    EXPECT_TRUE(read.questions.empty()) << ::testing::PrintToString(question_ids(read));
    // Read as a posting against its words: said, never decided unsaid.
    const std::string said =
        "Row 4 is labelled as a balance brought forward, yet it carries a number of its own and the running balance "
        "moves by its own amount: read as a posting, as the figures count it.";
    EXPECT_NE(std::find(read.disclosure.begin(), read.disclosure.end(), said), read.disclosure.end())
        << ::testing::PrintToString(read.disclosure);
    const std::map<std::uint32_t, std::string> all = {{4, "cash-at-bank 2024-03-01 5000|0"},
                                                      {5, "cash-at-bank 2024-03-14 300|0"},
                                                      {6, "cash-at-bank 2024-03-20 0|1000"}};
    EXPECT_EQ(import_under(numbered, read, {}).postings, all);

    const import::LoadedWorksheet unnumbered = report("");
    const LedgerRead open = read_one(unnumbered);
    ASSERT_EQ(question_ids(open), std::vector<std::string>{"balance_lines"});
    EXPECT_EQ(open.questions[0].prompt,
              "Row 4 is labelled as a balance brought forward, yet the running balance moves by its own amount from "
              "the balance printed above, as it moves by a posting. Which is it?");
    const Answers answered{{"balance_lines", "postings"}};
    const LedgerRead settled = read_one(unnumbered, answered);
    EXPECT_TRUE(settled.questions.empty()) << ::testing::PrintToString(question_ids(settled));
    EXPECT_EQ(import_under(unnumbered, settled, answered).postings, all);
}

// Rows that carry a balance and no amount where an account's rows begin or end move nothing,
// whatever their words.
TEST(BalancesByFigures, BalanceLinesWithoutAnAmountAtAnAccountsEndsAreSetAside) {
    WorksheetBuilder b("Ledger");
    b.row({"Account", "Date", "Voucher No.", "Description", "Debit", "Credit", "Balance"});
    b.row({"1010", "01/03/2024", "", "Ochilish", "", "", "100.00"});
    b.row({"1010", "15/03/2024", "V1", "Payment", "", "30.00", "70.00"});
    b.row({"1010", "31/03/2024", "", "Yopilish", "", "", "70.00"});
    b.row({"2020", "16/03/2024", "V2", "Payment", "5.00", "", "5.00"});
    const import::LoadedWorksheet sheet = b.build();
    const LedgerRead r = read_one(sheet);
    EXPECT_TRUE(r.questions.empty()) << ::testing::PrintToString(question_ids(r));
    EXPECT_TRUE(discloses(r,
                          "Rows 2 and 4 carry a balance and no amount where an account's rows begin or end: read "
                          "as balances, whatever the words."))
        << ::testing::PrintToString(r.disclosure);
    const Stored stored = import_under(sheet, r, {});
    EXPECT_EQ(stored.postings,
              (std::map<std::uint32_t, std::string>{{3, "1010 2024-03-15 0|30"}, {5, "2020 2024-03-16 5|0"}}));
    EXPECT_TRUE(stored.blocked.empty());
}

// A dated total in known words that leaves out an opening row in unknown words: the question names
// the row and the cause, and no fix (the decimal mark, the sign) that is not the cause.
TEST(BalancesByFigures, TotalsThatLeaveOutTheOpeningRowSaySoAndNothingElse) {
    const LedgerRead r = read_one(workbooks::total_leaves_out_opening());
    ASSERT_EQ(question_ids(r), std::vector<std::string>{"balance_disagrees"});
    const std::string prompt = prompt_of(r, "balance_disagrees");
    EXPECT_NE(prompt.find("The difference is row 2's own amount, 100: row 2 opens the account"), std::string::npos)
        << prompt;
    EXPECT_EQ(prompt.find("decimal mark"), std::string::npos) << prompt;
    EXPECT_EQ(prompt.find("sign"), std::string::npos) << prompt;
}

// A posting with no amount between two postings of its account stays blocked when the posting
// beside it holds an amount that does not read: the account's rows have begun (or not yet ended)
// there, so the line is no balance at the account's start or end.
TEST(BalancesByFigures, ALineWithoutAnAmountBesideAnUnreadPostingStaysBlocked) {
    const struct {
        const char* name;
        std::vector<std::vector<std::string>> rows;
        std::uint32_t line;
    } cases[] = {
        {"the unread posting first",
         {{"1010", "05/03/2024", "V1", "Receipt", "1OO", "", "100.00"},
          {"1010", "06/03/2024", "V2", "Receipt", "", "", "100.00"},
          {"1010", "07/03/2024", "V3", "Payment", "", "30.00", "70.00"}},
         3},
        {"the unread posting last",
         {{"1010", "05/03/2024", "V1", "Receipt", "100.00", "", "100.00"},
          {"1010", "06/03/2024", "V2", "Receipt", "", "", "100.00"},
          {"1010", "07/03/2024", "V3", "Payment", "", "3O.00", "70.00"}},
         3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WorksheetBuilder b("Ledger");
        b.row({"Account", "Date", "Voucher No.", "Description", "Debit", "Credit", "Balance"});
        for (const auto& row : c.rows) b.row(row);
        const import::LoadedWorksheet sheet = b.build();
        import::ImportInput in;
        in.worksheet = sheet;
        in.header_row = 1;
        in.mapping = read_one(sheet).mapping.value();
        const auto result = import::run_import(std::move(in));
        ASSERT_TRUE(result.has_value());
        const auto row = std::find_if(result->rows.begin(), result->rows.end(), [&](const records::ImportedRow& r) {
            return r.identity.original_row_number == c.line;
        });
        ASSERT_NE(row, result->rows.end());
        std::string codes;
        for (const records::ImportIssue& i : row->issues) codes += " " + std::to_string(static_cast<int>(i.code));
        EXPECT_EQ(row->classification, records::RowClassification::blocked) << codes;
        EXPECT_TRUE(std::any_of(row->issues.begin(), row->issues.end(), [](const records::ImportIssue& i) {
            return i.code == records::ImportIssueCode::missing_amount;
        }));
    }
}

// An account heading that also carries the account's opening balance beside "Opening balance" is a
// heading all the same: the accounts come from the headings, the amount is a balance brought
// forward, said, and the postings beneath import exactly.
TEST(BalancesByFigures, AHeadingThatCarriesTheOpeningBalanceIsAHeading) {
    WorksheetBuilder b("Ledger");
    b.row({"", "Date", "Description", "Debit", "Credit", "Balance"});
    b.row({"1000 GCB current account", "", "Opening balance", "53385.68", "", "53385.68"});
    b.row({"", "05/03/2024", "Receipt", "100.00", "", "53485.68"});
    b.row({"", "17/03/2024", "Payment", "", "85.68", "53400.00"});
    b.row({"4000 Sales", "", "Opening balance", "", "1000.00", "-1000.00"});
    b.row({"", "16/03/2024", "Invoice", "", "200.00", "-1200.00"});
    const import::LoadedWorksheet sheet = b.build();
    const LedgerRead r = read_one(sheet);
    EXPECT_TRUE(r.questions.empty()) << ::testing::PrintToString(question_ids(r));
    ASSERT_TRUE(r.mapping.has_value());
    EXPECT_TRUE(std::holds_alternative<records::AccountsFromSectionHeaders>(r.mapping->account_assignment));
    EXPECT_TRUE(discloses(r,
                          "Rows 2 and 5 head their accounts and carry their opening balance: read as a heading "
                          "and a balance brought forward, not a posting."))
        << ::testing::PrintToString(r.disclosure);
    const Stored stored = import_under(sheet, r, {});
    EXPECT_EQ(stored.postings,
              (std::map<std::uint32_t, std::string>{
                  {3, "1000 2024-03-05 100|0"}, {4, "1000 2024-03-17 0|85.68"}, {6, "4000 2024-03-16 0|200"}}));
    EXPECT_TRUE(stored.blocked.empty()) << ::testing::PrintToString(stored.blocked);
}

// Rows in the same words the program does not hold that open only some accounts (the balance
// sheet's), with no number of their own, each beside a running balance at its own amount, in a
// sheet that prints no total: nothing proves them balances or postings, so the read asks, naming
// the rows, even where other accounts open with a posting; the answer imports exactly.
TEST(BalancesByFigures, OpeningsInUnknownWordsOfSomeAccountsAreAsked) {
    for (const std::string words : {"Salio la kuanzia", "Balance Forwarded"}) {
        SCOPED_TRACE(words);
        WorksheetBuilder b("Ledger");
        b.row({"Account", "Date", "Voucher No.", "Description", "Debit", "Credit", "Balance"});
        b.row({"1010", "01/03/2024", "", words, "500.00", "", "500.00"});
        b.row({"1010", "15/03/2024", "V1", "Malipo", "", "30.00", "470.00"});
        b.row({"1010", "19/03/2024", "V2", "Malipo", "10.00", "", "480.00"});
        b.row({"2020", "01/03/2024", "", words, "", "200.00", "-200.00"});
        b.row({"2020", "16/03/2024", "V3", "Malipo", "", "5.00", "-205.00"});
        b.row({"4000", "17/03/2024", "V4", "Mauzo", "", "80.00", "-80.00"});
        b.row({"4000", "18/03/2024", "V5", "Mauzo", "", "20.00", "-100.00"});
        const import::LoadedWorksheet sheet = b.build();
        const std::map<std::uint32_t, std::string> postings = {{3, "1010 2024-03-15 0|30"},
                                                               {4, "1010 2024-03-19 10|0"},
                                                               {6, "2020 2024-03-16 0|5"},
                                                               {7, "4000 2024-03-17 0|80"},
                                                               {8, "4000 2024-03-18 0|20"}};
        const LedgerRead open = read_one(sheet);
        ASSERT_EQ(question_ids(open), std::vector<std::string>{"opening_lines"});
        EXPECT_NE(open.questions[0].prompt.find("Rows 2 and 5 open their accounts in the same words"),
                  std::string::npos)
            << open.questions[0].prompt;
        const Answers balances{{"opening_lines", "balances"}};
        const LedgerRead answered = read_one(sheet, balances);
        EXPECT_TRUE(answered.questions.empty()) << ::testing::PrintToString(question_ids(answered));
        const Stored stored = import_under(sheet, answered, balances);
        EXPECT_EQ(stored.postings, postings);
        EXPECT_TRUE(stored.blocked.empty()) << ::testing::PrintToString(stored.blocked);
    }
    // Words a posting of another account uses too are a narrative: nothing is asked.
    WorksheetBuilder b("Ledger");
    b.row({"Account", "Date", "Voucher No.", "Description", "Debit", "Credit", "Balance"});
    b.row({"1010", "01/03/2024", "", "Malipo", "500.00", "", "500.00"});
    b.row({"1010", "15/03/2024", "V1", "Mauzo", "", "30.00", "470.00"});
    b.row({"2020", "01/03/2024", "", "Malipo", "", "200.00", "-200.00"});
    b.row({"2020", "16/03/2024", "V3", "Mauzo", "", "5.00", "-205.00"});
    b.row({"4000", "17/03/2024", "V4", "Malipo", "", "80.00", "-80.00"});
    b.row({"4000", "18/03/2024", "V5", "Mauzo", "", "20.00", "-100.00"});
    const LedgerRead plain = read_one(b.build());
    EXPECT_TRUE(plain.questions.empty()) << ::testing::PrintToString(question_ids(plain));
}

// The same openings without a running balance, each account closing on an undated total that
// counts its opening row: a closing balance or a movement the figures cannot tell apart, so the
// read asks, naming the rows, and either answer imports as said.
TEST(BalancesByFigures, OpeningsInUnknownWordsThatTheTotalsCountAreAsked) {
    WorksheetBuilder b("Ledger");
    b.row({"Account", "Date", "Description", "Debit", "Credit"});
    b.row({"1001", "01/01/2024", "Salio la kuanzia", "40000.00", ""});
    b.row({"1001", "14/02/2024", "Mauzo", "2300.00", ""});
    b.row({"1001", "", "", "42300.00", ""});
    b.row({"4001", "01/01/2024", "Salio la kuanzia", "0.00", ""});
    b.row({"4001", "14/02/2024", "Mauzo", "", "2300.00"});
    b.row({"4001", "", "", "", "2300.00"});
    const import::LoadedWorksheet sheet = b.build();
    const LedgerRead open = read_one(sheet);
    ASSERT_EQ(question_ids(open), std::vector<std::string>{"opening_lines"});
    EXPECT_NE(open.questions[0].prompt.find("Rows 2 and 5 open their accounts in the same words"), std::string::npos)
        << open.questions[0].prompt;
    const Answers balances{{"opening_lines", "balances"}};
    const LedgerRead answered = read_one(sheet, balances);
    EXPECT_TRUE(answered.questions.empty()) << answered.questions[0].prompt;
    const Stored stored = import_under(sheet, answered, balances);
    EXPECT_EQ(stored.postings,
              (std::map<std::uint32_t, std::string>{{3, "1001 2024-02-14 2300|0"}, {6, "4001 2024-02-14 0|2300"}}));
    EXPECT_TRUE(stored.blocked.empty()) << ::testing::PrintToString(stored.blocked);
}

// Dated month totals, one side or both filled, sum their account's postings since its start or the
// previous month's total: in a journal whose accounts come back, and under account headings where
// the running balance does not move on them, they are subtotals, said, never postings.
TEST(BalancesByFigures, DatedMonthTotalsAreSubtotalsByTheirFigures) {
    WorksheetBuilder j("Journal");
    j.row({"Account", "Date", "Document", "Description", "Debit", "Credit"});
    j.row({"311", "15/01/2024", "D1", "\u041E\u043F\u043B\u0430\u0442\u0430", "100.00", ""});
    j.row({"361", "15/01/2024", "D1", "\u041E\u043F\u043B\u0430\u0442\u0430", "", "100.00"});
    j.row({"311", "20/01/2024", "D2", "\u041E\u043F\u043B\u0430\u0442\u0430", "50.00", ""});
    j.row({"361", "20/01/2024", "D2", "\u041E\u043F\u043B\u0430\u0442\u0430", "", "50.00"});
    j.row({"311", "31/01/2024", "", "\u0420\u0430\u0437\u043E\u043C \u0437\u0430 \u0441\u0456\u0447\u0435\u043D\u044C",
           "150.00", ""});
    j.row({"361", "31/01/2024", "", "\u0420\u0430\u0437\u043E\u043C \u0437\u0430 \u0441\u0456\u0447\u0435\u043D\u044C",
           "", "150.00"});
    j.row({"311", "05/02/2024", "D3", "\u041E\u043F\u043B\u0430\u0442\u0430", "70.00", ""});
    j.row({"361", "05/02/2024", "D3", "\u041E\u043F\u043B\u0430\u0442\u0430", "", "70.00"});
    j.row({"311", "10/02/2024", "D4", "\u041E\u043F\u043B\u0430\u0442\u0430", "25.00", ""});
    j.row({"361", "10/02/2024", "D4", "\u041E\u043F\u043B\u0430\u0442\u0430", "", "25.00"});
    j.row({"311", "29/02/2024", "", "\u0420\u0430\u0437\u043E\u043C \u0437\u0430 \u043B\u044E\u0442\u0438\u0439",
           "95.00", ""});
    j.row({"361", "29/02/2024", "", "\u0420\u0430\u0437\u043E\u043C \u0437\u0430 \u043B\u044E\u0442\u0438\u0439", "",
           "95.00"});
    const import::LoadedWorksheet journal = j.build();
    const LedgerRead read = read_one(journal);
    EXPECT_TRUE(read.questions.empty()) << ::testing::PrintToString(question_ids(read));
    EXPECT_TRUE(discloses(read,
                          "Rows 6, 7, 12 and 13 sum their account's postings since the account's start or the "
                          "previous such row, or the running balance does not move on them: read as "
                          "subtotals, not postings."))
        << ::testing::PrintToString(read.disclosure);
    const Stored stored = import_under(journal, read, {});
    EXPECT_EQ(stored.postings, (std::map<std::uint32_t, std::string>{{2, "311 2024-01-15 100|0"},
                                                                     {3, "361 2024-01-15 0|100"},
                                                                     {4, "311 2024-01-20 50|0"},
                                                                     {5, "361 2024-01-20 0|50"},
                                                                     {8, "311 2024-02-05 70|0"},
                                                                     {9, "361 2024-02-05 0|70"},
                                                                     {10, "311 2024-02-10 25|0"},
                                                                     {11, "361 2024-02-10 0|25"}}));
    EXPECT_TRUE(stored.blocked.empty()) << ::testing::PrintToString(stored.blocked);

    WorksheetBuilder c("Cards");
    c.row({"", "Date", "Description", "Debit", "Credit", "Balance"});
    c.row({"311 \u041A\u0430\u0441\u0430"});
    c.row({"", "15/01/2024", "Receipt", "100.00", "", "100.00"});
    c.row({"", "20/01/2024", "Payment", "", "30.00", "70.00"});
    c.row({"", "31/01/2024", "Month", "100.00", "30.00", "70.00"});
    c.row({"", "05/02/2024", "Receipt", "50.00", "", "120.00"});
    c.row({"", "29/02/2024", "Month", "50.00", "", "120.00"});
    c.row({"361 Debtors"});
    c.row({"", "16/01/2024", "Invoice", "", "100.00", "-100.00"});
    c.row({"", "31/01/2024", "Month", "", "100.00", "-100.00"});
    const import::LoadedWorksheet cards = c.build();
    const LedgerRead by_balance = read_one(cards);
    EXPECT_TRUE(by_balance.questions.empty()) << ::testing::PrintToString(question_ids(by_balance));
    const Stored kept = import_under(cards, by_balance, {});
    EXPECT_EQ(kept.postings, (std::map<std::uint32_t, std::string>{{3, "311 2024-01-15 100|0"},
                                                                   {4, "311 2024-01-20 0|30"},
                                                                   {6, "311 2024-02-05 50|0"},
                                                                   {9, "361 2024-01-16 0|100"}}));
    EXPECT_TRUE(kept.blocked.empty()) << ::testing::PrintToString(kept.blocked);
}

// A journal whose accounts come back, each opened by a dated "Balance Forwarded" row and closed each
// month by a dated one-sided total: the first month's totals print the sums past those first rows,
// so the first rows are balances brought forward and the totals subtotals, said; where the first
// month's totals count the first rows, they stay postings.
TEST(BalancesByFigures, AJournalsMonthTotalsThatLeaveOutTheFirstRowsSetThemAside) {
    const auto journal = [](const std::string& march_debit, const std::string& march_credit) {
        WorksheetBuilder j("Journal");
        j.row({"Date", "Account", "Description", "Debit", "Credit"});
        j.row({"01/03/2024", "1000", "Balance Forwarded", "500.00", ""});
        j.row({"01/03/2024", "2000", "Balance Forwarded", "", "300.00"});
        j.row({"02/03/2024", "1000", "Sale", "100.00", ""});
        j.row({"02/03/2024", "2000", "Sale", "", "100.00"});
        j.row({"15/03/2024", "1000", "Refund", "", "40.00"});
        j.row({"15/03/2024", "2000", "Refund", "40.00", ""});
        j.row({"31/03/2024", "1000", "March", march_debit, ""});
        j.row({"31/03/2024", "2000", "March", "", march_credit});
        j.row({"02/04/2024", "1000", "Sale", "70.00", ""});
        j.row({"02/04/2024", "2000", "Sale", "", "70.00"});
        j.row({"20/04/2024", "1000", "Sale", "5.00", ""});
        j.row({"20/04/2024", "2000", "Sale", "", "5.00"});
        j.row({"30/04/2024", "1000", "April", "75.00", ""});
        j.row({"30/04/2024", "2000", "April", "", "75.00"});
        return j.build();
    };
    const import::LoadedWorksheet left_out = journal("100.00", "100.00");
    const LedgerRead read = read_one(left_out);
    EXPECT_TRUE(read.questions.empty()) << ::testing::PrintToString(question_ids(read));
    EXPECT_TRUE(discloses(read,
                          "Rows 2 and 3 open their accounts, and the account's printed total leaves them out: read "
                          "as balances brought forward, whatever the words."))
        << ::testing::PrintToString(read.disclosure);
    const Stored stored = import_under(left_out, read, {});
    std::vector<std::uint32_t> rows;
    for (const auto& [row, text] : stored.postings) rows.push_back(row);
    EXPECT_EQ(rows, (std::vector<std::uint32_t>{4, 5, 6, 7, 10, 11, 12, 13}));
    EXPECT_TRUE(stored.blocked.empty()) << ::testing::PrintToString(stored.blocked);

    // Totals that count the first rows: the first rows are postings, the totals subtotals.
    const import::LoadedWorksheet counted = journal("600.00", "400.00");
    const Stored kept = import_under(counted, read_one(counted), {});
    rows.clear();
    for (const auto& [row, text] : kept.postings) rows.push_back(row);
    EXPECT_EQ(rows, (std::vector<std::uint32_t>{2, 3, 4, 5, 6, 7, 10, 11, 12, 13}));
}

// A flat ledger closed by an undated row in words no list holds, standing in the account column:
// where both its sides are the sums of every posting above and the balance stands unchanged, it is
// the sheet's total on both roads; an undated row of words with zero amounts above the postings is
// no posting. Figures that do not add up leave the row to be asked as before.
TEST(BalancesByFigures, AnUndatedRowPrintingTheSheetsSumsIsItsTotalOnBothRoads) {
    struct Case {
        const char* name;
        bool opening;       // an undated 'Opening' row of zeros first
        const char* debit;  // the closing row's debit
        bool a_total;       // the figures prove it
    };
    const Case cases[] = {
        {"closing row", false, "125.00", true},
        {"opening and closing rows", true, "125.00", true},
        {"closing row that does not add up", false, "126.00", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WorksheetBuilder b("GL");
        b.row({"Posting Date", "Account", "Description", "Debit", "Credit", "Balance"});
        if (c.opening) b.row({"", "Opening", "", "0.00", "0.00", "0.00"});
        b.row({"15/01/2025", "1110 Cash", "Receipt", "100.00", "0.00", "100.00"});
        b.row({"16/01/2025", "4110 Sales", "Invoice", "0.00", "40.00", "60.00"});
        b.row({"17/01/2025", "1110 Cash", "Receipt", "25.00", "0.00", "85.00"});
        b.row({"", "Closing (Opening + Total)", "", c.debit, "40.00", "85.00"});
        const std::vector<import::LoadedWorksheet> sheets{b.build()};
        const std::uint32_t first = c.opening ? 3 : 2;
        const std::uint32_t closing = first + 3;
        const LedgerRead read = read_loaded_sheets(sheets, {});
        ASSERT_TRUE(read.mapping.has_value());
        HandLayout hand;
        hand.sheet_name = read.sheet_name;
        hand.header_row = read.header_row;
        hand.mapping = *read.mapping;
        hand.conventions = read.conventions;
        const LedgerRead by_hand = read_sheets_by_hand(sheets, hand, {}).read;
        for (const LedgerRead* r : {&read, &by_hand}) {
            if (!c.a_total) {
                EXPECT_FALSE(r->questions.empty()) << ::testing::PrintToString(r->disclosure);
                EXPECT_FALSE(discloses(*r, rows_text({closing}) +
                                               " is undated and prints the sums of every posting above, debits and "
                                               "credits, with the running balance unchanged: read as the sheet's "
                                               "total, not a posting, whatever the words."));
                continue;
            }
            EXPECT_TRUE(r->questions.empty()) << ::testing::PrintToString(question_ids(*r));
            EXPECT_TRUE(discloses(*r, rows_text({closing}) +
                                          " is undated and prints the sums of every posting above, debits and "
                                          "credits, with the running balance unchanged: read as the sheet's total, "
                                          "not a posting, whatever the words."))
                << ::testing::PrintToString(r->disclosure);
            if (c.opening) {
                EXPECT_TRUE(discloses(*r,
                                      "Row 2 is undated, with words in the account column and no amount: read as "
                                      "no posting."))
                    << ::testing::PrintToString(r->disclosure);
            }
            const Stored stored = import_under(sheets[0], *r, {});
            EXPECT_EQ(stored.postings,
                      (std::map<std::uint32_t, std::string>{{first, "1110 Cash 2025-01-15 100|0"},
                                                            {first + 1, "4110 Sales 2025-01-16 0|40"},
                                                            {first + 2, "1110 Cash 2025-01-17 25|0"}}));
            EXPECT_TRUE(stored.blocked.empty()) << ::testing::PrintToString(stored.blocked);
        }
    }
}

}  // namespace
}  // namespace quarrow::ledger
