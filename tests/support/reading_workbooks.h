#pragma once
// The workbooks the reading's tests read, one builder each, so that the tests of one road and the
// test that reads every workbook on both roads read the same sheets.

#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "import/workbook.h"
#include "support/ledger_shapes.h"
#include "support/worksheet_builder.h"

namespace quarrow::testing::reading_workbooks {

namespace shapes = quarrow::testing::ledger_shapes;

// ---- Workbooks of the read (tests/ledger/ledger_reading_test.cpp)

inline import::LoadedWorksheet proposed_sheet(const std::vector<std::string>& first_date, const std::string& title) {
    WorksheetBuilder b("Ledger");
    b.row({title});
    b.row({"Date", "Account", "Description", "Debit", "Credit"});
    std::uint32_t n = 3;
    for (const std::string& d : first_date) b.row(n++, {T(d), T("4000"), T("Sale"), T("10.00")});
    return b.build();
}

inline import::LoadedWorksheet shaped_as(const std::string& name, const shapes::Rows& rows) {
    WorksheetBuilder b(name);
    for (const auto& r : rows) b.row(r);
    return b.build();
}

inline std::vector<import::LoadedWorksheet> two_halves(const shapes::Rows& second = shapes::second_half()) {
    WorksheetBuilder notes("Notes");
    notes.row({"Prepared for the audit"});
    return {shaped_as("GL Mar-Aug", shapes::first_half()), notes.build(), shaped_as("GL Sep-Feb", second)};
}

// One account's card on a sheet of its own: a title above the headings, no account among them.
inline import::LoadedWorksheet account_card(const std::string& sheet, const std::string& title) {
    WorksheetBuilder b(sheet);
    b.row({"Sample Ltd"});
    b.row({title});
    b.row({"Date", "Reference", "Description", "Debit", "Credit", "Balance"});
    b.row({"01/03/2024", "", "Opening Balance", "", "", "1000.00"});
    b.row({"14/03/2024", "V1", "Receipt", "250.00", "", "1250.00"});
    b.row({"20/03/2024", "V2", "Payment", "", "100.00", "1150.00"});
    b.row({"", "", "Closing Balance", "", "", "1150.00"});
    return b.build();
}

// A one-column signed ledger whose amounts are written as given.
inline import::LoadedWorksheet signed_sheet(const std::vector<std::string>& amounts,
                                            const std::vector<std::string>& dates = {}) {
    WorksheetBuilder b("Ledger");
    b.row({"Date", "Account code", "Description", "Amount"});
    std::uint32_t n = 2;
    for (std::size_t i = 0; i < amounts.size(); ++i) {
        const std::string date = i < dates.size() ? dates[i] : std::to_string(13 + i % 15) + "/03/2024";
        b.row(n++, {T(date), T(i % 2 == 0 ? "1000" : "4000"), T("Line " + std::to_string(i)), T(amounts[i])});
    }
    return b.build();
}

// A ledger of the given amount texts (debit, credit, balance, …), one row each, every amount a
// text cell as a report's export writes it.
inline import::LoadedWorksheet money_sheet(const std::vector<std::string>& headings,
                                           const std::vector<std::vector<std::string>>& rows) {
    WorksheetBuilder b("Ledger");
    b.row(headings);
    std::uint32_t n = 2;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        std::vector<CellSpec> cells = {T(std::to_string(13 + i % 15) + "/03/2024"), T("1000"),
                                       T("Line " + std::to_string(i))};
        for (const std::string& amount : rows[i]) {
            cells.push_back(amount.empty() ? CellSpec(Empty()) : T(amount));
        }
        b.row(n++, cells);
    }
    return b.build();
}

// A report whose amounts carry each account's natural sign, income positive as credits and
// expenses positive as debits, beside a running balance kept debits positive: the balance proves
// each account's own direction, and each is read so.
inline import::LoadedWorksheet natural_signs(
    const std::vector<std::tuple<std::string, std::string, std::string>>& rows) {
    WorksheetBuilder b("Mayor");
    b.row({"Date", "Account", "Description", "Amount", "Balance"});
    std::uint32_t n = 2;
    for (const auto& [account, amount, balance] : rows) {
        b.row(n, {T(std::to_string(11 + n) + "/03/2024"), T(account), T(amount.empty() ? "Saldo anterior" : "Line"),
                  amount.empty() ? CellSpec(Empty()) : T(amount), T(balance)});
        ++n;
    }
    return b.build();
}

// An account's lines in one signed column, then its total row (label, figure, side).
inline import::LoadedWorksheet signed_with_total(const std::vector<std::string>& amounts, const std::string& label,
                                                 const std::string& figure, const std::string& side) {
    WorksheetBuilder b("Ledger");
    b.row({"Date", "Account", "Description", "Amount", "Type"});
    std::uint32_t n = 2;
    for (std::size_t i = 0; i < amounts.size(); ++i)
        b.row(n++, {T(std::to_string(13 + i) + "/03/2024"), T("4100"), T("Line " + std::to_string(i)), T(amounts[i])});
    b.row(n++, {Empty(), Empty(), T(label), T(figure), side.empty() ? Empty() : T(side)});
    return b.build();
}

// Two companies in one sheet, C1's rows on accounts 4000 and 1000, C2's on `second_account`.
inline import::LoadedWorksheet companies_sheet(const std::string& second_account) {
    WorksheetBuilder b("GL");
    b.row({"Company", "Account", "Date", "Reference", "Description", "Debit", "Credit"});
    b.row({"C1", "4000", "15/03/2024", "A1", "Sale", "", "120.00"});
    b.row({"C1", "1000", "15/03/2024", "A1", "Sale", "120.00", ""});
    b.row({"C2", second_account, "16/03/2024", "B1", "Sale", "", "80.00"});
    return b.build();
}

// The busy bank's report one column in, with its title alone in A1 and each account closed by a
// total row that column A marks with "*" (the bank's 26 lines come to 585.00, the sales to 20.00).
inline shapes::Rows starred_totals() {
    shapes::Rows rows = shapes::one_column_in(shapes::cloud_sections_busy_bank());
    rows[0] = {"Account Transactions"};
    rows.push_back({"*", "", "", "Total 4000", "", "", "20.00", ""});
    rows.insert(rows.begin() + 31, {"*", "", "", "Total 1000", "", "585.00", "", ""});
    return rows;
}

// ---- Workbooks of a layout described by hand (tests/ledger/hand_layout_reading_test.cpp)

using Sheets = std::vector<import::LoadedWorksheet>;

// Dates in month names no reader knows ("15. þorri 2024"), one signed Amount column.
inline Sheets unread_month_names() {
    WorksheetBuilder b("GL");
    b.row({"Dagsetning", "Reikningur", "Lýsing", "Upphæð"});
    b.row({"15. þorri 2024", "1000", "Innborgun", "250.00"});
    b.row({"16. þorri 2024", "4000", "Sala", "-250.00"});
    return {b.build()};
}

// An Amount beside a "D/P" column whose "P" no list knows as a side.
inline Sheets unknown_side_mark() {
    WorksheetBuilder b("GL");
    b.row({"Date", "Account", "Description", "Amount", "D/P"});
    b.row({"15/03/2024", "1000", "Deposit", "250.00", "D"});
    b.row({"16/03/2024", "4000", "Sale", "250.00", "P"});
    return {b.build()};
}

// One sheet per account, the account only in each sheet's name ("1000 Ταμείο", "4000 Πωλήσεις").
inline Sheets accounts_in_sheet_names() {
    const auto sheet = [](const std::string& name, const std::string& amount) {
        WorksheetBuilder b(name);
        b.row({"Ημερομηνία", "Αιτιολογία", "Περιγραφή", "Ποσό"});
        b.row({"15/03/2024", "", "Πρώτη", amount});
        b.row({"16/03/2024", "", "Δεύτερη", amount});
        return b.build();
    };
    return {sheet("1000 Ταμείο", "100.00"), sheet("4000 Πωλήσεις", "-100.00")};
}

// A signed Amount column of the given texts, text cells as a report exported to text writes them,
// the lines alternating between accounts 1000 and 4000.
inline Sheets signed_texts(const std::vector<std::string>& amounts) {
    WorksheetBuilder b("GL");
    b.row({"Date", "Account", "Description", "Amount"});
    for (std::uint32_t i = 0; i < amounts.size(); ++i)
        b.row(i + 2, {T("15/03/2024"), T(i % 2 == 0 ? "1000" : "4000"), T("Line"), T(amounts[i])});
    return {b.build()};
}

// A ledger sheet "GL", a sheet "Bank" of dated amounts under headings nothing reads, and "Notes".
inline Sheets postings_under_unknown_headings() {
    WorksheetBuilder gl("GL");
    gl.row({"Date", "Account", "Description", "Amount"});
    gl.row({"15/03/2024", "1000", "Deposit", "100.00"});
    gl.row({"16/03/2024", "4000", "Sale", "-100.00"});
    WorksheetBuilder other("Bank");
    other.row({"Qaz", "Wsx", "Edc"});
    other.row({"2024-03-17", "Fee", "12,50"});
    other.row({"2024-03-18", "Interest", "3,10"});
    WorksheetBuilder notes("Notes");
    notes.row({"Prepared by", "Checked"});
    notes.row({"A. Clerk", "2024-04-02"});
    return {gl.build(), other.build(), notes.build()};
}

// A signed Amount (debits positive) beside a running balance kept in each account's natural sign:
// income (4000) in credit printed positive.
inline Sheets balance_in_natural_signs() {
    WorksheetBuilder b("GL");
    b.row({"Date", "Account", "Description", "Amount", "Balance"});
    b.row({"13/03/2024", "1000", "Deposit", "100.00", "100.00"});
    b.row({"14/03/2024", "1000", "Deposit", "50.00", "150.00"});
    b.row({"15/03/2024", "1000", "Payment", "-30.00", "120.00"});
    b.row({"13/03/2024", "4000", "Sale", "-100.00", "100.00"});
    b.row({"14/03/2024", "4000", "Sale", "-50.00", "150.00"});
    b.row({"15/03/2024", "4000", "Return", "30.00", "120.00"});
    return {b.build()};
}

// Debit and Credit columns dated in Ethiopian years (2016, 2017).
inline Sheets ethiopian_years() {
    WorksheetBuilder b("GL");
    b.row({"Date", "Account", "Description", "Debit", "Credit"});
    b.row({"2016-07-06", "1000", "Deposit", "250.00", ""});
    b.row({"2016-08-06", "4000", "Sale", "", "250.00"});
    b.row({"2017-02-06", "1000", "Deposit", "100.00", ""});
    return {b.build()};
}

// The same, dated within the year ending 28 February 2025.
inline Sheets gregorian_years() {
    WorksheetBuilder b("GL");
    b.row({"Date", "Account", "Description", "Debit", "Credit"});
    b.row({"2024-07-06", "1000", "Deposit", "250.00", ""});
    b.row({"2024-08-06", "4000", "Sale", "", "250.00"});
    return {b.build()};
}

// A "Project" column no role reads, holding a value on two of three lines.
inline Sheets unread_project_column() {
    WorksheetBuilder b("GL");
    b.row({"Date", "Account", "Description", "Debit", "Credit", "Project"});
    b.row({"15/03/2024", "1000", "Deposit", "250.00", "", "P-1"});
    b.row({"16/03/2024", "4000", "Sale", "", "250.00", "P-2"});
    b.row({"17/03/2024", "4000", "Sale", "", "10.00", ""});
    return {b.build()};
}

// A deposit and a sale in Debit and Credit columns, dated as given.
inline Sheets two_dated_lines(const std::vector<std::string>& dates) {
    WorksheetBuilder b("GL");
    b.row({"Date", "Account", "Description", "Debit", "Credit"});
    b.row({dates[0], "1000", "Deposit", "250.00", ""});
    b.row({dates[1], "4000", "Sale", "", "250.00"});
    return {b.build()};
}

// Three lines in Debit and Credit columns, dated as given.
inline Sheets three_dated_lines(const std::vector<std::string>& dates) {
    WorksheetBuilder b("GL");
    b.row({"Date", "Account", "Description", "Debit", "Credit"});
    b.row({dates[0], "1000", "Deposit", "250.00", ""});
    b.row({dates[1], "4000", "Sale", "", "250.00"});
    b.row({dates[2], "1000", "Deposit", "100.00", ""});
    return {b.build()};
}

// A signed Amount beside a Balance that never moves by the amounts.
inline Sheets balance_never_adds_up() {
    WorksheetBuilder b("GL");
    b.row({"Date", "Account", "Description", "Amount", "Balance"});
    b.row({"13/03/2024", "1000", "Deposit", "100.00", "7.00"});
    b.row({"14/03/2024", "1000", "Deposit", "50.00", "3.00"});
    b.row({"15/03/2024", "1000", "Payment", "-30.00", "11.00"});
    b.row({"16/03/2024", "1000", "Payment", "-20.00", "2.00"});
    b.row({"17/03/2024", "1000", "Deposit", "40.00", "19.00"});
    return {b.build()};
}

// Two income accounts whose Balance rises as the signed Amount falls: positive amounts are credits.
inline Sheets credits_against_balance() {
    WorksheetBuilder b("GL");
    b.row({"Date", "Account", "Description", "Amount", "Balance"});
    for (const char* account : {"2000", "4000"}) {
        b.row({"13/03/2024", account, "Sale", "-100.00", "100.00"});
        b.row({"14/03/2024", account, "Sale", "-50.00", "150.00"});
        b.row({"15/03/2024", account, "Return", "30.00", "120.00"});
        b.row({"16/03/2024", account, "Sale", "-10.00", "130.00"});
    }
    return {b.build()};
}

// Every amount of the signed column positive, three lines for each account given.
inline Sheets positive_amounts_of(const std::vector<const char*>& accounts) {
    WorksheetBuilder b("GL");
    b.row({"Date", "Account", "Description", "Amount", "Balance"});
    for (const char* account : accounts) {
        b.row({"13/03/2024", account, "Sale", "100.00", "100.00"});
        b.row({"14/03/2024", account, "Sale", "50.00", "150.00"});
        b.row({"15/03/2024", account, "Sale", "30.00", "180.00"});
    }
    return {b.build()};
}

// ---- Workbooks whose figures tell balances, totals and postings apart
// (tests/ledger/balances_by_figures_test.cpp)

// A ledger of two accounts, each opening with a dated row in `opening` words that carries the
// balance brought forward in the debit and balance columns, then three postings, then an undated
// row in `total` words printing the sums of the postings alone.
struct Ledger {
    import::LoadedWorksheet sheet;
    std::map<std::uint32_t, std::string> postings;  // as `Stored` writes them
    std::vector<std::uint32_t> openings;
    std::vector<std::uint32_t> totals;
};

// "1200.00", and the canonical text the import stores: "1200", "450.5".
inline std::string money(long cents) {
    const long c = cents < 0 ? -cents : cents;
    return std::to_string(c / 100) + "." + (c % 100 < 10 ? "0" : "") + std::to_string(c % 100);
}

inline std::string canonical(long cents) {
    std::string text = money(cents);
    while (text.back() == '0') text.pop_back();
    if (text.back() == '.') text.pop_back();
    return text;
}

inline Ledger two_accounts(const std::string& opening, const std::string& total, bool balance_column = true,
                           const std::string& total_account = "") {
    WorksheetBuilder b("Ledger");
    Ledger l;
    std::vector<std::string> headings = {"Account", "Date", "Voucher No.", "Description", "Debit", "Credit"};
    if (balance_column) headings.push_back("Balance");
    b.row({"General ledger, March 2024"});
    b.row(headings);
    std::uint32_t n = 3;
    const struct {
        std::string code;
        long opening;
        std::vector<long> lines;
    } accounts[] = {{"1010", 500000, {120000, -45050, 30000}}, {"5010", 250000, {-70000, 16025, 9900}}};
    for (const auto& a : accounts) {
        long balance = a.opening;
        std::vector<std::string> row = {a.code, "01/03/2024", "", opening, money(a.opening), ""};
        if (balance_column) row.push_back(money(balance));
        b.row(row);
        l.openings.push_back(n++);
        long debits = 0, credits = 0;
        int day = 5;
        for (const long cents : a.lines) {
            balance += cents;
            (cents >= 0 ? debits : credits) += cents < 0 ? -cents : cents;
            const std::string date = (day < 10 ? "0" : "") + std::to_string(day);
            std::vector<std::string> line = {a.code,
                                             date + "/03/2024",
                                             "V" + std::to_string(n),
                                             "Payment",
                                             cents >= 0 ? money(cents) : "",
                                             cents < 0 ? money(cents) : ""};
            if (balance_column) line.push_back(money(balance));
            b.row(line);
            l.postings[n++] = a.code + " 2024-03-" + date + " " + (cents >= 0 ? canonical(cents) : "0") + "|" +
                              (cents < 0 ? canonical(cents) : "0");
            day += 7;
        }
        b.row({total_account.empty() ? a.code : total_account, "", "", total, money(debits), money(credits)});
        l.totals.push_back(n++);
    }
    l.sheet = b.build();
    return l;
}

// The wordings of `two_accounts`' openings and totals, each read with no question.
struct OpeningWording {
    const char* name;
    std::string opening;
    std::string total;
    bool balance_column;
    std::string total_account;
};

inline std::vector<OpeningWording> opening_wordings() {
    return {
        {"Uzbek", "Boshlang\u02BBich qoldiq", "Jami", true, ""},
        {"Azerbaijani, no running balance", "Ba\u015Flan\u011F\u0131c qal\u0131q", "C\u0259mi", false, ""},
        {"Mongolian, the total's account left blank",
         "\u042D\u0445\u043D\u0438\u0439 \u04AF\u043B\u0434\u044D\u0433\u0434\u044D\u043B",
         "\u041D\u0438\u0439\u0442 \u0434\u04AF\u043D", true, " "},
        {"English, the total named by its account", "Balance Forwarded", "Total 1060", true, ""},
        {"bilingual", "Solde d'ouverture / Opening balance", "Total du compte / Account total", true, ""},
        {"the total's words in the account column", "Ochilish qoldig\u02BBi", "Jami", true, "Jami"},
    };
}

// An opening row with a number of its own ("OB-1") that the account's printed total leaves out.
inline import::LoadedWorksheet numbered_opening_left_out() {
    WorksheetBuilder b("Ledger");
    b.row({"Account", "Date", "Reference", "Description", "Debit", "Credit"});
    b.row({"1010", "01/03/2024", "OB-1", "Ochilish", "100.00", ""});
    b.row({"1010", "15/03/2024", "V1", "Payment", "", "30.00"});
    b.row({"1010", "", "", "Jami", "", "30.00"});
    return b.build();
}

// Two accounts that print no total, each opened by a row in the given words beside a running
// balance at its own amount.
inline import::LoadedWorksheet first_rows_in_words(const std::string& first, const std::string& second) {
    WorksheetBuilder b("Ledger");
    b.row({"Account", "Date", "Voucher No.", "Description", "Debit", "Credit", "Balance"});
    b.row({"1010", "01/03/2024", "", first, "100.00", "", "100.00"});
    b.row({"1010", "15/03/2024", "V1", "Payment", "", "30.00", "70.00"});
    b.row({"2020", "01/03/2024", "", second, "", "50.00", "-50.00"});
    b.row({"2020", "16/03/2024", "V2", "Payment", "", "5.00", "-55.00"});
    return b.build();
}

// An account's heading, a balance line, then a dated "Opening Balance" journal line numbered
// `number` ("" for none) that moves the running balance by its own amount.
inline import::LoadedWorksheet opening_journal_line(const std::string& number) {
    WorksheetBuilder b("General Ledger");
    b.row({"", "Date", "Transaction Type", "Reference", "Description", "Debit", "Credit", "Balance"});
    b.row({"Cash at Bank"});
    b.row({"", "", "", "", "Beginning Balance", "", "", "200.00"});
    b.row({"", "01/03/2024", "Journal Entry", number, "Opening Balance", "5,000.00", "", "5,200.00"});
    b.row({"", "14/03/2024", "Deposit", "D1", "Takings", "300.00", "", "5,500.00"});
    b.row({"", "20/03/2024", "Cheque", "C1", "Rent", "", "1,000.00", "4,500.00"});
    return b.build();
}

// A dated total in known words ("Total") that leaves out an opening row in unknown words.
inline import::LoadedWorksheet total_leaves_out_opening() {
    WorksheetBuilder b("Ledger");
    b.row({"Account", "Date", "Voucher No.", "Description", "Debit", "Credit"});
    b.row({"1010", "01/03/2024", "", "Saldo pembuka", "100.00", ""});
    b.row({"1010", "15/03/2024", "V1", "Receipt", "30.00", ""});
    b.row({"1010", "16/03/2024", "V2", "Payment", "", "20.00"});
    b.row({"1010", "31/03/2024", "", "Total", "10.00", ""});
    return b.build();
}

// ---- Answers that mend: cards of different accounts, accounts listed as signed the other way,
// postings outside the financial year

// Two accounts' cards, one a sheet, each from its own first posting to the year's end: their
// periods overlap, their accounts do not. `shared`: the second card is of the first's account.
inline Sheets cards_of_two_accounts(bool shared = false) {
    const auto card = [](const std::string& sheet, const std::string& title, const std::vector<std::string>& dates) {
        WorksheetBuilder b(sheet);
        b.row({"Sample Ltd"});
        b.row({title});
        b.row({"Date", "Reference", "Description", "Debit", "Credit", "Balance"});
        b.row({"", "", "Opening Balance", "", "", "1000.00"});
        b.row({dates[0], "V1", "Receipt", "250.00", "", "1250.00"});
        b.row({dates[1], "V2", "Payment", "", "100.00", "1150.00"});
        b.row({dates[2], "V3", "Receipt", "50.00", "", "1200.00"});
        b.row({"", "", "Closing Balance", "", "", "1200.00"});
        return b.build();
    };
    return {card("Card 1000", "Account card 1000 Cash at bank for 2024", {"02/01/2024", "14/06/2024", "29/12/2024"}),
            card(shared ? "Bank" : "Card 4000",
                 shared ? "Account card 1000 Cash at bank for 2024" : "Account card 4000 Sales for 2024",
                 {"06/01/2024", "20/06/2024", "29/12/2024"})};
}

// A signed Amount in each account's own sign, under accounts held as a code and a name in one
// cell ("3900 Retained earnings"): positive amounts are credits in 3900. With a balance, kept
// debits positive, it proves so; without, nothing does.
inline Sheets natural_signs_code_and_name(bool balance) {
    WorksheetBuilder b("GL");
    b.row(balance ? std::vector<std::string>{"Date", "Account", "Description", "Amount", "Balance"}
                  : std::vector<std::string>{"Date", "Account", "Description", "Amount"});
    const struct {
        const char* date;
        const char* account;
        const char* amount;
        const char* balance;
    } lines[] = {
        {"14/03/2024", "1000 Bank", "500.00", "500.00"},
        {"15/03/2024", "1000 Bank", "-200.00", "300.00"},
        {"16/03/2024", "1000 Bank", "80.00", "380.00"},
        {"14/03/2024", "3900 Retained earnings", "500.00", "-500.00"},
        {"15/03/2024", "3900 Retained earnings", "-120.00", "-380.00"},
        {"16/03/2024", "3900 Retained earnings", "30.00", "-410.00"},
    };
    for (const auto& l : lines) {
        if (balance) {
            b.row({l.date, l.account, "Line", l.amount, l.balance});
        } else {
            b.row({l.date, l.account, "Line", l.amount});
        }
    }
    return {b.build()};
}

}  // namespace quarrow::testing::reading_workbooks
