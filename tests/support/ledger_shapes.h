#pragma once
// Small ledgers laid out as common accounting systems export their general-ledger reports: title
// rows, the column headings, then the lines, each row a list of cell texts ("" is an empty cell).
// The reading tests load them as built sheets, the command tests as workbooks.

#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/zip_writer.h"

namespace quarrow::testing::ledger_shapes {

using Rows = std::vector<std::vector<std::string>>;

// A desktop audit trail sorted by account, its account code column headed "N/C" (a heading no
// role knows) in column A. Accounts 1200, 4000 and 7500; the dates prove day first.
inline Rows desktop_flat_by_account() {
    Rows rows = {{"Tiles and Grout Ltd"}, {"Nominal Ledger Audit Trail"}, {}};
    rows.push_back({"N/C", "Date", "Ref", "Details", "Debit", "Credit"});
    const struct {
        const char* code;
        int lines;
    } accounts[] = {{"1200", 6}, {"4000", 6}, {"7500", 4}};
    int n = 0;
    for (const auto& a : accounts) {
        for (int i = 0; i < a.lines; ++i, ++n) {
            const std::string date = std::to_string(13 + n % 15) + "/03/2024";
            const std::string amount = std::to_string(100 + n) + ".00";
            const bool debit = std::string(a.code) != "4000";
            rows.push_back({a.code, date, "TR" + std::to_string(n), "Posting " + std::to_string(n), debit ? amount : "",
                            debit ? "" : amount});
        }
    }
    return rows;
}

// A cloud "account transactions" report under section headings "Bank - Current Account (1000)",
// whose bank account has many postings a day, so its date column repeats a few dates down the
// first rows. A running balance that runs on. Accounts: the bank (26 lines) and sales (4 lines).
inline Rows cloud_sections_busy_bank() {
    Rows rows = {{"Account Transactions"}, {"Demo Company"}, {"For the period 1 March 2024 to 31 March 2024"}};
    rows.push_back({"Date", "Source", "Description", "Reference", "Debit", "Credit", "Running Balance"});
    rows.push_back({"Bank - Current Account (1000)"});
    int balance = 0;
    for (int i = 0; i < 26; ++i) {
        balance += 10 + i;
        rows.push_back({i < 13 ? "2024-03-04" : "2024-03-05", "Receive Money", "Receipt " + std::to_string(i),
                        "RC" + std::to_string(i), std::to_string(10 + i) + ".00", "", std::to_string(balance) + ".00"});
    }
    rows.push_back({"Sales (4000)"});
    for (int i = 0; i < 4; ++i) {
        balance += 5;
        rows.push_back({"2024-03-1" + std::to_string(i), "Sales Invoice", "Invoice " + std::to_string(i),
                        "INV" + std::to_string(i), "", "5.00", std::to_string(balance) + ".00"});
    }
    return rows;
}

// A desktop "nominal activity" report: each nominal account in a heading row ("N/C: 4000  Name:
// Sales - Tiles  Account Balance: 1 234.00 CR"), and a column headed "Account" holding the
// customer's or supplier's code on each line. Nominal accounts 4000, 4010 and 5000; customer and
// supplier codes C001, C002 and S001.
inline Rows desktop_nominal_activity() {
    return {
        {"Tiles and Grout Ltd"},
        {"Nominal Activity"},
        {"Date", "Account", "Ref", "Details", "Debit", "Credit"},
        {"N/C: 4000  Name: Sales - Tiles  Account Balance: 1 234.00 CR"},
        {"14/03/2024", "C001", "SI-1", "Tiles sold", "", "734.00"},
        {"15/03/2024", "C002", "SI-2", "Tiles sold", "", "500.00"},
        {"N/C: 4010  Name: Sales - Grout  Account Balance: 80.00 CR"},
        {"16/03/2024", "C001", "SI-3", "Grout sold", "", "80.00"},
        {"N/C: 5000  Name: Purchases  Account Balance: 1 314.00"},
        {"18/03/2024", "S001", "PI-1", "Stock bought", "1000.00", ""},
        {"19/03/2024", "S001", "PI-2", "Stock bought", "314.00", ""},
    };
}

// A cloud "general ledger" report whose narrative is headed "Memo/Description" and whose
// document number "Num": no heading the roles know as a description or reference.
inline Rows cloud_general_ledger() {
    return {
        {"General Ledger"},
        {"Date", "Transaction Type", "Num", "Name", "Memo/Description", "Account", "Debit", "Credit"},
        {"14/03/2024", "Invoice", "1001", "Northwind", "Tiles", "4000", "", "120.00"},
        {"14/03/2024", "Invoice", "1001", "Northwind", "Tiles", "1100", "120.00", ""},
        {"15/03/2024", "Bill", "77", "Contoso", "Stock", "5000", "60.00", ""},
        {"15/03/2024", "Bill", "77", "Contoso", "Stock", "2100", "", "60.00"},
    };
}

// A list export sorted by account whose every account opens with a dated balance line, each in
// the wording of another country's system; then two postings. Accounts 1000, 1100, 2000, 4000,
// 5000, 6000, 7000 and 8000; the balances are no postings.
inline Rows balances_in_many_wordings() {
    Rows rows = {{"General Ledger"}, {}};
    rows.push_back({"Date", "Account", "Description", "Reference", "Debit", "Credit"});
    const struct {
        const char* code;
        const char* balance;
    } accounts[] = {{"1000", "Balance b/f"},    {"1100", "B/Fwd"},
                    {"2000", "Saldovortrag"},   {"4000", "Report \u00E0 nouveau"},
                    {"5000", "Saldo anterior"}, {"6000", "Bilans otwarcia"},
                    {"7000", "Beginsaldo"},     {"8000", "Balance at 1 March 2024"}};
    int n = 0;
    for (const auto& a : accounts) {
        rows.push_back({"01/03/2024", a.code, a.balance, "", "1000.00", ""});
        for (int i = 0; i < 2; ++i, ++n) {
            rows.push_back({std::to_string(13 + i) + "/03/2024", a.code, "Posting " + std::to_string(n),
                            "T" + std::to_string(n), i == 0 ? "250.00" : "", i == 0 ? "" : "400.00"});
        }
    }
    return rows;
}

// A flat ledger whose account is headed "Account No.", accounts 1000 and 4000.
inline Rows account_number_heading() {
    return {
        {"Account No.", "Date", "Description", "Reference", "Debit", "Credit"},
        {"1000", "14/03/2024", "Receipt", "R1", "120.00", ""},
        {"4000", "14/03/2024", "Sale", "R1", "", "120.00"},
        {"1000", "15/03/2024", "Receipt", "R2", "60.00", ""},
        {"4000", "15/03/2024", "Sale", "R2", "", "60.00"},
    };
}

// The rows one column in, column A left empty throughout, as some list exports write them.
inline Rows one_column_in(Rows rows) {
    for (auto& row : rows) {
        if (!row.empty()) row.insert(row.begin(), "");
    }
    return rows;
}

// A cloud "account transactions" report whose first account, the bank, runs long (64 lines, a
// large payment among them) under "Bank - Current Account (1000)", then sales (4000) and rent
// (6000); the running balance restarts at each heading.
inline Rows cloud_sections_long_first_account() {
    Rows rows = {{"Account Transactions"}, {"Demo Company"}, {"For the period 1 March 2024 to 31 March 2024"}};
    rows.push_back({"Date", "Source", "Description", "Reference", "Debit", "Credit", "Running Balance"});
    rows.push_back({"Bank - Current Account (1000)"});
    int balance = 0;
    for (int i = 0; i < 64; ++i) {
        const bool payment = i == 9;  // the balance falls from 486 to 86, by the payment: it runs on
        const int amount = payment ? 400 : 50 + i;
        balance += payment ? -amount : amount;
        rows.push_back({"2024-03-" + std::string(i % 28 < 9 ? "0" : "") + std::to_string(i % 28 + 1),
                        payment ? "Spend Money" : "Receive Money", "Line " + std::to_string(i), "B" + std::to_string(i),
                        payment ? "" : std::to_string(amount) + ".00", payment ? std::to_string(amount) + ".00" : "",
                        std::to_string(balance) + ".00"});
    }
    const struct {
        const char* heading;
        bool debit;
    } accounts[] = {{"Sales (4000)", false}, {"Rent (6000)", true}};
    for (const auto& a : accounts) {
        rows.push_back({a.heading});
        balance = 0;
        for (int i = 0; i < 3; ++i) {
            balance += 10;
            rows.push_back({"2024-03-2" + std::to_string(i), "Invoice", "Line", "S" + std::to_string(i),
                            a.debit ? "10.00" : "", a.debit ? "" : "10.00", std::to_string(balance) + ".00"});
        }
    }
    return rows;
}

// A flat ledger whose lines carry their account, with a heading row above each account's lines
// ("4000 Sales - Tiles") in the date column, as some desktop reports print them. Accounts 1200 and
// 4000, three lines each.
inline Rows flat_with_heading_rows() {
    Rows rows = {{"Date", "Account", "Details", "Debit", "Credit"}};
    const struct {
        const char* heading;
        const char* code;
    } accounts[] = {{"1200 Bank Current Account", "1200"}, {"4000 Sales - Tiles", "4000"}};
    for (const auto& a : accounts) {
        rows.push_back({a.heading});
        for (int i = 0; i < 3; ++i) {
            rows.push_back({std::to_string(13 + i) + "/03/2024", a.code, "Line " + std::to_string(i),
                            std::string(a.code) == "1200" ? "10.00" : "",
                            std::string(a.code) == "1200" ? "" : "10.00"});
        }
    }
    return rows;
}

// Half a client's year as one sheet: the title and headings every half repeats, then for each
// date a sale posted twice, to the bank (1000) and to sales (4000). Dates are day first.
inline Rows half_year(const std::vector<std::string>& dates) {
    Rows rows = {{"Tiles and Grout Ltd"}, {"General Ledger"}, {}};
    rows.push_back({"Date", "Account", "Description", "Reference", "Debit", "Credit"});
    int n = 0;
    for (const std::string& date : dates) {
        const std::string amount = std::to_string(100 + n) + ".00";
        const std::string reference = "INV" + std::to_string(++n);
        rows.push_back({date, "1000", "Sale", reference, amount, ""});
        rows.push_back({date, "4000", "Sale", reference, "", amount});
    }
    return rows;
}

// The 1st, the 13th and the last day of `months` months from `month` of `year` ("dd/mm/yyyy").
inline std::vector<std::string> month_dates(int year, int month, int months) {
    static constexpr int kLast[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    std::vector<std::string> dates;
    for (int i = 0; i < months; ++i, ++month) {
        if (month == 13) month = 1, ++year;
        const std::string mm = (month < 10 ? "/0" : "/") + std::to_string(month) + "/" + std::to_string(year);
        for (const int day : {1, 13, kLast[month - 1]})
            dates.push_back((day < 10 ? "0" : "") + std::to_string(day) + mm);
    }
    return dates;
}

// A year ending 28 February 2025 in two sheets: "GL Mar-Aug" (2024-03-01 to 2024-08-31) and
// "GL Sep-Feb" (2024-09-01 to 2025-02-28), 36 lines each.
inline Rows first_half() { return half_year(month_dates(2024, 3, 6)); }
inline Rows second_half() { return half_year(month_dates(2024, 9, 6)); }

// A cell of the rows that is a number cell whose format shows negatives without a sign, as a
// report saved with "#,##0.00;#,##0.00" has them: unsigned_shown("-1234.5").
inline constexpr std::string_view kUnsignedShown = "\x1Funsigned:";
inline std::string unsigned_shown(const std::string& number) { return std::string(kUnsignedShown) + number; }

// The styles of a workbook whose rows hold such cells: the default's four cell formats and a fifth,
// index 4, that shows a negative number unsigned.
inline std::string unsigned_styles() {
    return "<styleSheet xmlns=\"" + std::string(kMainNs) +
           "\"><numFmts count=\"3\"><numFmt numFmtId=\"164\" formatCode=\"dd/mm/yyyy\"/>"
           "<numFmt numFmtId=\"165\" formatCode=\"#,##0.00;[Red]-#,##0.00\"/>"
           "<numFmt numFmtId=\"166\" formatCode=\"#,##0.00;#,##0.00\"/></numFmts>"
           "<cellStyleXfs count=\"1\"><xf numFmtId=\"14\"/></cellStyleXfs>"
           "<cellXfs count=\"5\"><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/><xf numFmtId=\"164\"/>"
           "<xf numFmtId=\"165\"/><xf numFmtId=\"166\"/></cellXfs></styleSheet>";
}

inline bool holds_unsigned_shown(const std::vector<std::pair<std::string, Rows>>& sheets) {
    for (const auto& [name, rows] : sheets)
        for (const auto& row : rows)
            for (const std::string& cell : row)
                if (cell.starts_with(kUnsignedShown)) return true;
    return false;
}

// A cell a spreadsheet holds as a date, as a row of texts writes it: its serial day number, which
// the workbook stores under a day-first date format.
inline constexpr std::string_view kDateCellMark =
    "\x1f"
    "date:";
inline std::string date_cell(long serial) { return std::string(kDateCellMark) + std::to_string(serial); }

// The rows as the XML of one sheet, every cell an inline text (no '&' or '<' in them) but a date
// cell (`date_cell`) and a number shown unsigned (`unsigned_shown`).
inline std::string sheet_xml_of(const Rows& rows) {
    std::string xml;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        std::string cells;
        for (std::size_t c = 0; c < rows[r].size(); ++c) {
            const std::string& text = rows[r][c];
            if (text.empty()) continue;
            const std::string ref = std::string(1, static_cast<char>('A' + c)) + std::to_string(r + 1);
            if (text.starts_with(kDateCellMark)) {
                cells += sheet_xml::number(ref, text.substr(kDateCellMark.size()), 2);
            } else if (text.starts_with(kUnsignedShown)) {
                cells += sheet_xml::number(ref, text.substr(kUnsignedShown.size()), 4);
            } else {
                cells += sheet_xml::cell(ref, text);
            }
        }
        xml += sheet_xml::row(static_cast<int>(r + 1), cells);
    }
    return xml;
}

// The rows as one sheet of an .xlsx workbook.
inline std::string workbook_of(const Rows& rows, const std::string& sheet_name = "GL") {
    XlsxBook book;
    book.sheets.push_back({sheet_name, sheet_xml_of(rows)});
    return make_xlsx(book);
}

// Named sheets of one .xlsx workbook, in order, with each sheet's merged areas ("A5:A7").
inline std::string workbook_of(const std::vector<std::pair<std::string, Rows>>& sheets,
                               const std::map<std::string, std::vector<std::string>>& merged = {}) {
    XlsxBook book;
    if (holds_unsigned_shown(sheets)) book.styles = unsigned_styles();
    for (const auto& [name, rows] : sheets) {
        SheetPart part{name, sheet_xml_of(rows)};
        if (const auto found = merged.find(name); found != merged.end()) part.merged = found->second;
        book.sheets.push_back(std::move(part));
    }
    return make_xlsx(book);
}

}  // namespace quarrow::testing::ledger_shapes
