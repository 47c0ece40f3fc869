#pragma once
// General-ledger reports laid out as accounting systems in several countries print them: title and
// period rows, column headings in English or in the country's own words, account headings, balances
// brought forward and totals in the country's wordings, its date forms and its way of writing
// amounts. Every posting is invented here, and each shape says what a sound import makes of it:
// every posting under its own account with its own date and amount, every balance and total set
// aside, or, where the sheet cannot say, a question first and nothing stored.

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "support/ledger_shapes.h"

namespace quarrow::testing::country_shapes {

using ledger_shapes::Rows;

// A posting as the report prints it: its sheet and row, the account it belongs to, its date and
// its amount in cents, debits positive.
struct Posting {
    std::string sheet;
    std::uint32_t row = 0;
    std::string code;
    std::string date;  // "%Y-%m-%d"
    std::int64_t cents = 0;
};

enum class Outcome : std::uint8_t {
    imports,          // every posting under its own account, every other row set aside
    asks,             // the read asks first, and an import before the answer stores nothing
    imports_or_asks,  // either is sound: the sheet's mark may be read, or asked about
};

struct Shape {
    std::string name = {};
    std::vector<std::pair<std::string, Rows>> sheets = {};
    std::map<std::string, std::string> answers = {};  // as a user answers the read's questions
    Outcome outcome = Outcome::imports;
    std::vector<Posting> postings = {};                // every posting; every other row below the header is set aside
    std::vector<std::string> asks = {};                // an open question's prompt holds one of these texts
    std::map<std::string, std::string> answered = {};  // the answer to that question, when one imports exactly
    std::string known_fault = {};                      // why the shape is skipped for now; empty when it is checked
    std::map<std::string, std::vector<std::string>> merged = {};  // each sheet's merged areas ("A5:A7")
};

struct Day {
    int year = 2024;
    int month = 3;
    int day = 1;
};

inline std::string two(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }

inline std::string iso(Day d) { return std::to_string(d.year) + "-" + two(d.month) + "-" + two(d.day); }

// "15.03.2024", "15/03/2024", "15-03-2024".
inline std::string day_first(Day d, char separator) {
    return two(d.day) + separator + two(d.month) + separator + std::to_string(d.year);
}

inline std::string month_first(Day d) { return two(d.month) + "/" + two(d.day) + "/" + std::to_string(d.year); }

inline const char* month_abbreviation(int month) {
    static constexpr const char* kNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    return kNames[month - 1];
}

// "15 Mar 2024".
inline std::string day_month_name(Day d) {
    return std::to_string(d.day) + " " + month_abbreviation(d.month) + " " + std::to_string(d.year);
}

// "15-MAR-2024".
inline std::string day_month_capitals(Day d) {
    std::string month = month_abbreviation(d.month);
    for (char& c : month) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    return two(d.day) + "-" + month + "-" + std::to_string(d.year);
}

// A magnitude in cents written with `decimal` before the cents and `group` between the thousands
// ("" for none): money(123456, ',', ".") is "1.234,56".
inline std::string money(std::int64_t cents, char decimal, const std::string& group) {
    if (cents < 0) cents = -cents;
    std::string whole = std::to_string(cents / 100);
    std::string grouped;
    for (std::size_t i = 0; i < whole.size(); ++i) {
        if (i > 0 && (whole.size() - i) % 3 == 0) grouped += group;
        grouped += whole[i];
    }
    return grouped + decimal + two(static_cast<int>(cents % 100));
}

inline std::string point(std::int64_t cents) { return money(cents, '.', ","); }

// An account's lines of one month: `count` dates rising through the month (the later ones past
// the 12th, so that day-first dates prove their order) and amounts that differ line by line, every
// third line a credit.
struct Line {
    Day day;
    std::int64_t cents = 0;
};

inline std::vector<Line> lines_of(int seed, int count, int year = 2024, int month = 3) {
    std::vector<Line> lines;
    for (int i = 0; i < count; ++i) {
        const int day = 1 + (i * 27) / count;
        const std::int64_t magnitude = 1000 + (seed * 7919 + i * 4711) % 250000;
        lines.push_back({Day{year, month, day}, i % 3 == 2 ? -magnitude : magnitude});
    }
    return lines;
}

// Writes one sheet of a shape, recording each posting where it lands.
class SheetWriter {
public:
    SheetWriter(Shape& shape, std::string name) : shape_(shape), index_(shape.sheets.size()) {
        shape_.sheets.emplace_back(std::move(name), Rows{});
    }

    // A row that is no posting: a title, the headings, an account heading, a balance or a total.
    void row(std::vector<std::string> cells) { rows().push_back(std::move(cells)); }

    void posting(const std::string& code, Day day, std::int64_t cents, std::vector<std::string> cells) {
        rows().push_back(std::move(cells));
        shape_.postings.push_back(
            {shape_.sheets[index_].first, static_cast<std::uint32_t>(rows().size()), code, iso(day), cents});
    }

    // A row that names two accounts and is a whole booking: `cents` to `code`, the same on the
    // other side to `other`.
    void booking(const std::string& code, const std::string& other, Day day, std::int64_t cents,
                 std::vector<std::string> cells) {
        posting(code, day, cents, std::move(cells));
        shape_.postings.push_back(
            {shape_.sheets[index_].first, static_cast<std::uint32_t>(rows().size()), other, iso(day), -cents});
    }

private:
    Rows& rows() { return shape_.sheets[index_].second; }

    Shape& shape_;
    std::size_t index_;
};

// The debit and credit cells of a line: the magnitude in the column of its side.
inline std::pair<std::string, std::string> sides(std::int64_t cents, const std::string& text) {
    return cents >= 0 ? std::pair<std::string, std::string>{text, ""} : std::pair<std::string, std::string>{"", text};
}

// ---------------------------------------------------------------------------------------------
// South Africa

// Afrikaans headings every role knows, an account column, amounts with a decimal comma and a space
// between the thousands, and each account opening with an "Openingsaldo" row that carries the
// balance in the debit column.
inline Shape za_afrikaans_headings_openingsaldo() {
    Shape s{.name = "za_afrikaans_headings_openingsaldo"};
    SheetWriter w(s, "Grootboek");
    w.row({"Voorbeeld (Edms) Bpk"});
    w.row({"Grootboektransaksies 01/03/2024 tot 31/03/2024"});
    w.row({});
    w.row({"Rekening", "Datum", "Verwysing", "Beskrywing", "Debiet", "Krediet", "Saldo"});
    int seed = 1;
    for (const char* code : {"1000", "4000", "6100"}) {
        std::int64_t balance = 1250000 * seed;
        w.row({code, "01/03/2024", "", "Openingsaldo", money(balance, ',', " "), "", money(balance, ',', " ")});
        for (const Line& l : lines_of(seed++, 8)) {
            balance += l.cents;
            auto [debit, credit] = sides(l.cents, money(l.cents, ',', " "));
            w.posting(code, l.day, l.cents,
                      {code, day_first(l.day, '/'), "VW" + std::to_string(balance % 977), "Transaksie", debit, credit,
                       money(balance, ',', " ")});
        }
    }
    return s;
}

// English headings, an account column, and amounts with the rand sign the default tokens accept.
inline Shape za_rand_prefixed_amounts() {
    Shape s{.name = "za_rand_prefixed_amounts"};
    SheetWriter w(s, "GL");
    w.row({"General Ledger"});
    w.row({"Date", "Account", "Reference", "Description", "Debit", "Credit"});
    int seed = 3;
    for (const char* code : {"1100/000", "3000/000"}) {
        for (const Line& l : lines_of(seed++, 10)) {
            auto [debit, credit] = sides(l.cents, "R " + money(l.cents, '.', ","));
            w.posting(code, l.day, l.cents,
                      {day_first(l.day, '/'), code, "IN" + std::to_string(l.day.day), "Sale", debit, credit});
        }
    }
    return s;
}

// Account headings "Bank - Current Account (1000)" with a running balance that restarts at each
// heading; the bank's first account runs long, an opening balance row heads each account and a
// total closes it.
inline Shape za_section_headings_code_in_brackets() {
    Shape s{.name = "za_section_headings_code_in_brackets"};
    SheetWriter w(s, "Account Transactions");
    w.row({"Account Transactions"});
    w.row({"Voorbeeld Trading"});
    w.row({"For the period 1 March 2024 to 31 March 2024"});
    w.row({"Date", "Source", "Description", "Reference", "Debit", "Credit", "Running Balance"});
    const struct {
        const char* heading;
        const char* code;
        int lines;
    } accounts[] = {{"Bank - Current Account (1000)", "1000", 36}, {"Sales - Hardware (4000)", "4000", 8}};
    int seed = 5;
    for (const auto& a : accounts) {
        w.row({a.heading});
        std::int64_t balance = a.lines > 20 ? 5000000 : 50000;
        w.row({"", "", "Opening Balance", "", "", "", point(balance)});
        std::int64_t debits = 0, credits = 0;
        for (const Line& l : lines_of(seed++, a.lines)) {
            balance += l.cents;
            (l.cents >= 0 ? debits : credits) += l.cents;
            auto [debit, credit] = sides(l.cents, point(l.cents));
            w.posting(a.code, l.day, l.cents,
                      {day_month_name(l.day), "Receive Money", "Line " + std::to_string(l.day.day), "RM1", debit,
                       credit, (balance < 0 ? "-" : "") + point(balance)});
        }
        w.row({"Total " + std::string(a.heading), "", "", "", point(debits), point(credits), ""});
        w.row({"", "", "Closing Balance", "", "", "", (balance < 0 ? "-" : "") + point(balance)});
    }
    return s;
}

// Narratives too long for their cell wrapped onto a second row that holds only the rest of the
// description.
inline Shape za_wrapped_descriptions() {
    Shape s{.name = "za_wrapped_descriptions"};
    SheetWriter w(s, "GL");
    w.row({"General Ledger"});
    w.row({"Date", "Account", "Reference", "Description", "Debit", "Credit"});
    int seed = 127;
    for (const char* code : {"1000", "9500"}) {
        for (const Line& l : lines_of(seed++, 8)) {
            auto [debit, credit] = sides(l.cents, point(l.cents));
            w.posting(code, l.day, l.cents,
                      {day_first(l.day, '/'), code, "JNL" + std::to_string(l.day.day), "Transfer between the", debit,
                       credit});
            w.row({"", "", "", "operating and the call accounts"});
        }
    }
    return s;
}

// ---------------------------------------------------------------------------------------------
// United States

// Amounts written with a dollar sign, which no default token accepts: the read names the sign, and
// once the sign is accepted the ledger imports exactly.
inline Shape us_dollar_amounts() {
    Shape s{.name = "us_dollar_amounts",
            .outcome = Outcome::asks,
            .asks = {"$"},
            .answered = {{"currency_token:$", "accept"}}};
    SheetWriter w(s, "General Ledger");
    w.row({"General Ledger"});
    w.row({"Date", "Account", "Reference", "Description", "Debit", "Credit"});
    int seed = 7;
    for (const char* code : {"1000", "4000", "6000"}) {
        for (const Line& l : lines_of(seed++, 6)) {
            auto [debit, credit] = sides(l.cents, "$" + point(l.cents));
            w.posting(code, l.day, l.cents, {iso(l.day), code, "CHK" + std::to_string(seed), "Check", debit, credit});
        }
    }
    return s;
}

// Month-first dates, many of which read either way, and a "Beginning Balance" row per account
// carrying the balance in the debit column.
inline Shape us_month_first_beginning_balance() {
    Shape s{.name = "us_month_first_beginning_balance", .answers = {{"date_order", "month_day_year"}}};
    SheetWriter w(s, "GL Detail");
    w.row({"Sample Corp"});
    w.row({"General Ledger Detail"});
    w.row({"Account", "Date", "Reference", "Description", "Debit", "Credit", "Balance"});
    int seed = 11;
    for (const char* code : {"10100", "40000"}) {
        std::int64_t balance = 250000;
        w.row({code, "03/01/2024", "", "Beginning Balance", point(balance), "", point(balance)});
        for (const Line& l : lines_of(seed++, 9)) {
            balance += l.cents;
            auto [debit, credit] = sides(l.cents, point(l.cents));
            w.posting(
                code, l.day, l.cents,
                {code, month_first(l.day), "JE" + std::to_string(l.day.day), "Entry", debit, credit, point(balance)});
        }
    }
    return s;
}

// Account headings "1000 Checking" and totals "Total for 1000 Checking" with the account's net, a
// "Beginning Balance" row, and one signed amount column.
inline Shape us_total_for_account_signed() {
    Shape s{.name = "us_total_for_account_signed"};
    SheetWriter w(s, "General Ledger");
    w.row({"Sample Corp"});
    w.row({"General Ledger"});
    w.row({"January - March, 2024"});
    w.row({"", "Date", "Transaction Type", "Document No.", "Description", "Amount", "Balance"});
    const struct {
        const char* name;
        const char* code;
    } accounts[] = {{"1000 Checking", "1000"}, {"4000 Sales of Product Income", "4000"}};
    int seed = 13;
    for (const auto& a : accounts) {
        w.row({a.name});
        std::int64_t balance = 100000, net = 0;
        w.row({"", "", "", "", "Beginning Balance", "", point(balance)});
        for (const Line& l : lines_of(seed++, 10)) {
            balance += l.cents;
            net += l.cents;
            w.posting(a.code, l.day, l.cents,
                      {"", iso(l.day), "Invoice", std::to_string(1000 + l.day.day), "Goods",
                       (l.cents < 0 ? "-" : "") + point(l.cents), point(balance)});
        }
        w.row({"Total for " + std::string(a.name), "", "", "", "", (net < 0 ? "-" : "") + point(net), ""});
    }
    return s;
}

// The account code under "Account No." and its name under "Account Name".
inline Shape us_account_no_column() {
    Shape s{.name = "us_account_no_column"};
    SheetWriter w(s, "Sheet1");
    w.row({"G/L Detail Report"});
    w.row({"Account No.", "Account Name", "Posting Date", "Document No.", "Description", "Debit", "Credit"});
    int seed = 17;
    for (const auto& [code, name] : std::vector<std::pair<std::string, std::string>>{
             {"2910", "Bank Checking"}, {"6110", "Sales, Retail"}, {"8210", "Office Supplies"}}) {
        for (const Line& l : lines_of(seed++, 7)) {
            auto [debit, credit] = sides(l.cents, point(l.cents));
            w.posting(code, l.day, l.cents,
                      {code, name, iso(l.day), "G0" + std::to_string(seed), "Entry", debit, credit});
        }
    }
    return s;
}

// One amount column whose cells end in "DR" or "CR": the mark is the side, never decoration.
inline Shape us_dr_cr_suffixed_amounts() {
    Shape s{.name = "us_dr_cr_suffixed_amounts", .outcome = Outcome::imports_or_asks, .asks = {"CR", "DR"}};
    SheetWriter w(s, "Ledger");
    w.row({"General Ledger Listing"});
    w.row({"Date", "Account", "Reference", "Description", "Amount"});
    int seed = 19;
    for (const char* code : {"1010", "2010", "5010"}) {
        for (const Line& l : lines_of(seed++, 7)) {
            w.posting(code, l.day, l.cents,
                      {iso(l.day), code, "V" + std::to_string(l.day.day), "Voucher",
                       point(l.cents) + (l.cents < 0 ? " CR" : " DR")});
        }
    }
    return s;
}

// ---------------------------------------------------------------------------------------------
// United Kingdom

// A nominal audit trail by account, its code column headed "N/C", with the balances brought
// forward as the desktop systems word them, dated and carrying their amounts.
inline Shape uk_nominal_brought_forward_wordings() {
    Shape s{.name = "uk_nominal_brought_forward_wordings"};
    SheetWriter w(s, "Nominal Ledger");
    w.row({"Sample Tiles Ltd"});
    w.row({"Nominal Ledger Activity"});
    w.row({"Date From: 01/03/2024  Date To: 31/03/2024"});
    w.row({"N/C", "Date", "Ref", "Details", "Debit", "Credit"});
    const struct {
        const char* code;
        const char* brought_forward;
    } accounts[] = {{"1200", "Balance b/f"},
                    {"4000", "Bal b/fwd"},
                    {"7500", "B/Fwd"},
                    {"7502", "Brought forward"},
                    {"7504", "Balance forward"},
                    {"7506", "Previous balance"},
                    {"7508", "Balance at 1 March 2024"}};
    int seed = 23;
    for (const auto& a : accounts) {
        w.row({a.code, "01/03/2024", "", a.brought_forward, point(120000), ""});
        std::int64_t balance = 120000;
        for (const Line& l : lines_of(seed++, 4)) {
            balance += l.cents;
            auto [debit, credit] = sides(l.cents, point(l.cents));
            w.posting(a.code, l.day, l.cents,
                      {a.code, day_first(l.day, '/'), "TR" + std::to_string(seed), "Posting", debit, credit});
        }
        // Carried forward on the other side, as a balanced account prints it.
        auto [debit, credit] = sides(-balance, point(balance));
        w.row({a.code, "31/03/2024", "", "Carried forward", debit, credit});
    }
    return s;
}

// A list export whose column A is empty throughout: the account headings sit in column B.
inline Shape uk_headings_in_column_b() {
    Shape s{.name = "uk_headings_in_column_b"};
    SheetWriter w(s, "Report");
    w.row({"", "Nominal Ledger Report"});
    w.row({"", "01/03/2024 to 31/03/2024"});
    w.row({"", "Date", "Reference", "Narrative", "Debit", "Credit"});
    const struct {
        const char* heading;
        const char* code;
    } accounts[] = {{"4000 Sales - Tiles", "4000"}, {"5000 Purchases", "5000"}};
    int seed = 29;
    for (const auto& a : accounts) {
        w.row({"", a.heading});
        for (const Line& l : lines_of(seed++, 8)) {
            auto [debit, credit] = sides(l.cents, point(l.cents));
            w.posting(a.code, l.day, l.cents,
                      {"", day_first(l.day, '/'), "SI" + std::to_string(l.day.day), "Tiles", debit, credit});
        }
    }
    return s;
}

// An account column on every line and the account's heading above its lines as well
// ("4000 Sales - Tiles"): both name the same account, and the headings are structure.
inline Shape uk_account_column_and_headings() {
    Shape s{.name = "uk_account_column_and_headings"};
    SheetWriter w(s, "Nominal Activity");
    w.row({"Sample Tiles Ltd"});
    w.row({"Nominal Activity - Detailed"});
    w.row({"Account", "Date", "Reference", "Details", "Debit", "Credit"});
    const struct {
        const char* heading;
        const char* code;
    } accounts[] = {{"4000 Sales - Tiles", "4000"}, {"4010 Sales - Grout", "4010"}, {"5000 Purchases", "5000"}};
    int seed = 113;
    for (const auto& a : accounts) {
        w.row({a.heading});
        for (const Line& l : lines_of(seed++, 6)) {
            auto [debit, credit] = sides(l.cents, point(l.cents));
            w.posting(a.code, l.day, l.cents,
                      {a.code, day_first(l.day, '/'), "SI" + std::to_string(l.day.day), "Invoice", debit, credit});
        }
    }
    return s;
}

// ---------------------------------------------------------------------------------------------
// Australia and New Zealand

// Account transactions under "Business Bank Account (090)" headings, dates with the month's name.
inline Shape au_account_transactions_month_names() {
    Shape s{.name = "au_account_transactions_month_names"};
    SheetWriter w(s, "Account Transactions");
    w.row({"Account Transactions"});
    w.row({"Sample Pty Ltd"});
    w.row({"For the period 1 March 2024 to 31 March 2024"});
    w.row({"Date", "Source", "Description", "Reference", "Debit", "Credit", "Running Balance", "Gross", "GST"});
    const struct {
        const char* heading;
        const char* code;
    } accounts[] = {{"Business Bank Account (090)", "090"}, {"Sales (200)", "200"}, {"Rent (469)", "469"}};
    int seed = 31;
    for (const auto& a : accounts) {
        w.row({a.heading});
        w.row({"", "", "Opening Balance", "", "", "", "0.00"});
        std::int64_t balance = 0, debits = 0, credits = 0;
        for (const Line& l : lines_of(seed++, 6)) {
            balance += l.cents;
            (l.cents >= 0 ? debits : credits) += l.cents;
            auto [debit, credit] = sides(l.cents, point(l.cents));
            w.posting(a.code, l.day, l.cents,
                      {day_month_name(l.day), "Spend Money", "Payment", "P" + std::to_string(l.day.day), debit, credit,
                       (balance < 0 ? "-" : "") + point(balance), point(l.cents), "0.00"});
        }
        w.row({"Total " + std::string(a.heading), "", "", "", point(debits), point(credits), "", "", ""});
        w.row({"", "", "Closing Balance", "", "", "", (balance < 0 ? "-" : "") + point(balance)});
    }
    return s;
}

// The dates of a report whose date column is text in one form throughout.
inline Shape dated_in(const std::string& name, std::string (*date)(Day), std::vector<std::string> asks) {
    Shape s{.name = name, .outcome = Outcome::asks, .asks = std::move(asks)};
    SheetWriter w(s, "GL");
    w.row({"General Ledger"});
    w.row({"Date", "Account", "Reference", "Description", "Debit", "Credit"});
    int seed = 37;
    for (const char* code : {"1-1100", "4-1000"}) {
        for (const Line& l : lines_of(seed++, 8)) {
            auto [debit, credit] = sides(l.cents, point(l.cents));
            w.posting(code, l.day, l.cents,
                      {date(l.day), code, "R" + std::to_string(l.day.day), "Entry", debit, credit});
        }
    }
    return s;
}

inline std::string serial_text(Day d) { return std::to_string(45351 + d.day); }  // 2024-03-01 is 45352
inline std::string with_midnight(Day d) { return day_first(d, '/') + " 00:00:00"; }

inline Shape au_dates_month_capitals() { return dated_in("au_dates_month_capitals", day_month_capitals, {"MAR-2024"}); }
inline Shape nz_dates_with_time() { return dated_in("nz_dates_with_time", with_midnight, {"00:00:00"}); }
inline Shape au_dates_serial_text() { return dated_in("au_dates_serial_text", serial_text, {"4535", "4536", "4537"}); }

// ---------------------------------------------------------------------------------------------
// Germany, Austria, Switzerland

// An account sheet in German words throughout: "Soll"/"Haben" for the sides, "Beleg" for the
// reference and "Buchungstext" for the narrative, under "Konto 1200 Bank" headings.
inline Shape de_german_column_words() {
    Shape s{.name = "de_german_column_words"};
    SheetWriter w(s, "Sachkonten");
    w.row({"Kontoblätter Sachkonten"});
    w.row({"Zeitraum 01.03.2024 - 31.03.2024"});
    w.row({"Datum", "Beleg", "Buchungstext", "Gegenkonto", "Soll", "Haben", "Saldo"});
    int seed = 41;
    for (const auto& [heading, code] : std::vector<std::pair<std::string, std::string>>{
             {"Konto 1200 Bank", "1200"}, {"Konto 8400 Erlöse 19 % USt", "8400"}}) {
        w.row({heading});
        for (const Line& l : lines_of(seed++, 6)) {
            auto [debit, credit] = sides(l.cents, money(l.cents, ',', "."));
            w.posting(code, l.day, l.cents,
                      {day_first(l.day, '.'), "RE" + std::to_string(l.day.day), "Umsatz", "10000", debit, credit, ""});
        }
    }
    return s;
}

// English columns with German conventions: headings "Konto 8400 Erlöse 19 % USt", dated
// "Saldovortrag" rows carrying the balance, decimal commas with points between the thousands.
inline Shape de_konto_headings_decimal_comma() {
    Shape s{.name = "de_konto_headings_decimal_comma"};
    SheetWriter w(s, "Kontoblatt");
    w.row({"Muster GmbH"});
    w.row({"Kontoblatt 01.03.2024 - 31.03.2024"});
    w.row({"Date", "Document No.", "Description", "Debit", "Credit", "Balance"});
    int seed = 43;
    for (const auto& [heading, code] : std::vector<std::pair<std::string, std::string>>{
             {"Konto 1200 Bank", "1200"}, {"Konto 8400 Erlöse 19 % USt", "8400"}, {"Konto 4930 Bürobedarf", "4930"}}) {
        w.row({heading});
        std::int64_t balance = 1234567;
        w.row({"01.03.2024", "", "Saldovortrag", money(balance, ',', "."), "", money(balance, ',', ".")});
        for (const Line& l : lines_of(seed++, 7)) {
            balance += l.cents;
            auto [debit, credit] = sides(l.cents, money(l.cents, ',', "."));
            w.posting(code, l.day, l.cents,
                      {day_first(l.day, '.'), "B" + std::to_string(100 + l.day.day), "Buchung", debit, credit,
                       (balance < 0 ? "-" : "") + money(balance, ',', ".")});
        }
    }
    return s;
}

// Amounts that end in the currency's code: "1.250,00 EUR", asked about and then accepted.
inline Shape at_euro_code_suffix() {
    Shape s{.name = "at_euro_code_suffix",
            .outcome = Outcome::asks,
            .asks = {"EUR"},
            .answered = {{"currency_token:EUR", "accept"}}};
    SheetWriter w(s, "Buchungen");
    w.row({"Kontoblatt"});
    w.row({"Date", "Account", "Document No.", "Description", "Debit", "Credit"});
    int seed = 47;
    for (const char* code : {"2800", "4000"}) {
        for (const Line& l : lines_of(seed++, 8)) {
            auto [debit, credit] = sides(l.cents, money(l.cents, ',', ".") + " EUR");
            w.posting(code, l.day, l.cents,
                      {day_first(l.day, '.'), code, "AR" + std::to_string(l.day.day), "Erlös", debit, credit});
        }
    }
    return s;
}

// Amounts grouped by an apostrophe: "1'250.00".
inline Shape ch_apostrophe_grouping() {
    Shape s{.name = "ch_apostrophe_grouping", .outcome = Outcome::imports_or_asks, .asks = {"1'", "2'"}};
    SheetWriter w(s, "Kontoauszug");
    w.row({"Kontoauszug"});
    w.row({"Date", "Account", "Document No.", "Description", "Debit", "Credit"});
    int seed = 53;
    for (const char* code : {"1020", "3200"}) {
        for (const Line& l : lines_of(seed++, 8)) {
            // Amounts above and below a thousand, so that some cells carry the apostrophe and some do not.
            const std::int64_t magnitude = l.cents < 0 ? -l.cents : l.cents;
            const std::int64_t cents =
                (l.cents < 0 ? -1 : 1) * (l.day.day % 2 == 0 ? 100000 + magnitude % 150000 : 100 + magnitude % 90000);
            auto [debit, credit] = sides(cents, money(cents, '.', "'"));
            w.posting(code, l.day, cents,
                      {day_first(l.day, '.'), code, "B" + std::to_string(l.day.day), "Zahlung", debit, credit});
        }
    }
    return s;
}

// ---------------------------------------------------------------------------------------------
// France and Belgium

// French headings with their accents: "Débit"/"Crédit", "Pièce", "Libellé" and "Solde", under
// "411000 - Clients" headings.
inline Shape fr_french_column_words() {
    Shape s{.name = "fr_french_column_words"};
    SheetWriter w(s, "Grand livre");
    w.row({"Grand livre général"});
    w.row({"Période du 01/03/2024 au 31/03/2024"});
    w.row({"Date", "Journal", "Pièce", "Libellé", "Débit", "Crédit", "Solde"});
    int seed = 59;
    for (const auto& [heading, code] : std::vector<std::pair<std::string, std::string>>{
             {"411000 - Clients", "411000"}, {"706000 - Prestations de services", "706000"}}) {
        w.row({heading});
        for (const Line& l : lines_of(seed++, 6)) {
            auto [debit, credit] = sides(l.cents, money(l.cents, ',', " "));
            w.posting(code, l.day, l.cents,
                      {day_first(l.day, '/'), "VT", "F" + std::to_string(l.day.day), "Facture", debit, credit, ""});
        }
    }
    return s;
}

// English columns with French conventions: headings "411000 - Clients", a "Report à nouveau" row
// with the balance, amounts grouped by a no-break space with a decimal comma.
inline Shape fr_compte_headings_report_a_nouveau() {
    Shape s{.name = "fr_compte_headings_report_a_nouveau"};
    SheetWriter w(s, "Grand livre");
    w.row({"Exemple SARL"});
    w.row({"Grand livre du 01/03/2024 au 31/03/2024"});
    w.row({"Date", "Journal", "Reference", "Description", "Debit", "Credit", "Balance"});
    const std::string nbsp = "\xC2\xA0";
    int seed = 61;
    for (const auto& [heading, code] : std::vector<std::pair<std::string, std::string>>{
             {"411000 - Clients", "411000"}, {"512000 - Banque", "512000"}, {"706000 - Prestations", "706000"}}) {
        w.row({heading});
        std::int64_t balance = 345678, debits = 0, credits = 0;
        w.row({"01/03/2024", "AN", "", "Report à nouveau", money(balance, ',', nbsp), "", money(balance, ',', nbsp)});
        for (const Line& l : lines_of(seed++, 7)) {
            balance += l.cents;
            (l.cents >= 0 ? debits : credits) += l.cents;
            auto [debit, credit] = sides(l.cents, money(l.cents, ',', nbsp));
            w.posting(code, l.day, l.cents,
                      {day_first(l.day, '/'), "VT", "F" + std::to_string(200 + l.day.day), "Facture", debit, credit,
                       (balance < 0 ? "-" : "") + money(balance, ',', nbsp)});
        }
        w.row({"Total " + code, "", "", "", money(debits, ',', nbsp), money(credits, ',', nbsp), ""});
    }
    return s;
}

// ---------------------------------------------------------------------------------------------
// Spain and Portugal, Brazil

// Spanish headings: "Fecha", "Concepto", and "Debe"/"Haber" for the sides, beside an account column.
inline Shape es_spanish_column_words() {
    Shape s{.name = "es_spanish_column_words"};
    SheetWriter w(s, "Mayor");
    w.row({"Libro mayor"});
    w.row({"Fecha", "Asiento", "Cuenta", "Concepto", "Debe", "Haber", "Saldo"});
    int seed = 67;
    for (const char* code : {"4300001", "7000001"}) {
        for (const Line& l : lines_of(seed++, 6)) {
            auto [debit, credit] = sides(l.cents, money(l.cents, ',', "."));
            w.posting(code, l.day, l.cents,
                      {day_first(l.day, '/'), std::to_string(l.day.day), code, "Factura", debit, credit, ""});
        }
    }
    return s;
}

// English columns with Spanish conventions: nine-digit subaccounts in an account column, a dated
// "Saldo anterior" row per account carrying its balance, one signed amount column with decimal
// commas.
inline Shape es_saldo_anterior_signed() {
    Shape s{.name = "es_saldo_anterior_signed"};
    SheetWriter w(s, "Mayor");
    w.row({"Ejemplo S.L."});
    w.row({"Libro mayor 01/03/2024 - 31/03/2024"});
    w.row({"Account", "Date", "Journal", "Description", "Amount", "Balance"});
    int seed = 71;
    for (const char* code : {"430000001", "572000001", "700000000"}) {
        std::int64_t balance = -98765;
        w.row(
            {code, "01/03/2024", "", "Saldo anterior", "-" + money(balance, ',', "."), "-" + money(balance, ',', ".")});
        for (const Line& l : lines_of(seed++, 8)) {
            balance += l.cents;
            w.posting(code, l.day, l.cents,
                      {code, day_first(l.day, '/'), std::to_string(l.day.day), "Apunte",
                       (l.cents < 0 ? "-" : "") + money(l.cents, ',', "."),
                       (balance < 0 ? "-" : "") + money(balance, ',', ".")});
        }
    }
    return s;
}

// A debit/credit indicator column "D"/"C" beside unsigned amounts, a "Saldo anterior" row per
// account and decimal commas.
inline Shape br_indicator_column_saldo_anterior() {
    Shape s{.name = "br_indicator_column_saldo_anterior",
            .outcome = Outcome::imports_or_asks,
            .asks = {"D/C", "indicator"}};
    SheetWriter w(s, "Razao");
    w.row({"Razão analítico"});
    w.row({"Date", "Account", "Description", "Amount", "D/C", "Balance"});
    int seed = 73;
    for (const char* code : {"1.1.1.01", "3.1.1.01"}) {
        w.row({"01/03/2024", code, "Saldo anterior", money(500000, ',', "."), "D", money(500000, ',', ".")});
        for (const Line& l : lines_of(seed++, 8)) {
            w.posting(
                code, l.day, l.cents,
                {day_first(l.day, '/'), code, "Lançamento", money(l.cents, ',', "."), l.cents < 0 ? "C" : "D", ""});
        }
    }
    return s;
}

// ---------------------------------------------------------------------------------------------
// The Netherlands and Belgium

// Dutch headings: "Debet" and "Credit" for the sides, "Boekstuk" for the reference, beside an
// account column ("Rekening").
inline Shape nl_dutch_column_words() {
    Shape s{.name = "nl_dutch_column_words"};
    SheetWriter w(s, "Grootboekkaart");
    w.row({"Grootboekkaart"});
    w.row({"Datum", "Rekening", "Boekstuk", "Omschrijving", "Debet", "Credit", "Saldo"});
    int seed = 79;
    for (const char* code : {"1100", "8000"}) {
        for (const Line& l : lines_of(seed++, 7)) {
            auto [debit, credit] = sides(l.cents, money(l.cents, ',', "."));
            w.posting(code, l.day, l.cents,
                      {day_first(l.day, '-'), code, "VF" + std::to_string(l.day.day), "Factuur", debit, credit, ""});
        }
    }
    return s;
}

// English columns with Dutch conventions: an account column, a dated "Beginsaldo" row per account,
// dates "15-03-2024" and decimal commas.
inline Shape nl_beginsaldo_account_column() {
    Shape s{.name = "nl_beginsaldo_account_column"};
    SheetWriter w(s, "Grootboek");
    w.row({"Voorbeeld B.V."});
    w.row({"Grootboek 1-3-2024 tot 31-3-2024"});
    w.row({"Account", "Date", "Reference", "Description", "Debit", "Credit"});
    int seed = 83;
    for (const char* code : {"1100", "1300", "8000"}) {
        w.row({code, "01-03-2024", "", "Beginsaldo", money(765400, ',', "."), ""});
        for (const Line& l : lines_of(seed++, 7)) {
            auto [debit, credit] = sides(l.cents, money(l.cents, ',', "."));
            w.posting(code, l.day, l.cents,
                      {code, day_first(l.day, '-'), "MEM" + std::to_string(l.day.day), "Memoriaal", debit, credit});
        }
    }
    return s;
}

// Belgian six-digit codes as headings "400000 Clients" with the carried balance as "Report".
inline Shape be_six_digit_headings() {
    Shape s{.name = "be_six_digit_headings"};
    SheetWriter w(s, "Grand livre");
    w.row({"Exemple SPRL"});
    w.row({"Date", "Journal", "Document No.", "Description", "Debit", "Credit"});
    int seed = 89;
    for (const auto& [heading, code] : std::vector<std::pair<std::string, std::string>>{
             {"400000 - Clients", "400000"}, {"700000 - Ventes", "700000"}}) {
        w.row({heading});
        for (const Line& l : lines_of(seed++, 8)) {
            auto [debit, credit] = sides(l.cents, money(l.cents, ',', "."));
            w.posting(code, l.day, l.cents,
                      {day_first(l.day, '/'), "VEN", std::to_string(24000 + l.day.day), "Facture", debit, credit});
        }
    }
    return s;
}

// ---------------------------------------------------------------------------------------------
// Italy

// English columns with Italian conventions: dotted three-level codes in headings "70.01.001 -
// Ricavi vendite", decimal commas.
inline Shape it_dotted_codes_in_headings() {
    Shape s{.name = "it_dotted_codes_in_headings"};
    SheetWriter w(s, "Schede contabili");
    w.row({"Esempio S.r.l."});
    w.row({"Date", "Document No.", "Description", "Debit", "Credit", "Balance"});
    int seed = 97;
    for (const auto& [heading, code] : std::vector<std::pair<std::string, std::string>>{
             {"18.01.001 - Banca c/c", "18.01.001"}, {"70.01.001 - Ricavi vendite", "70.01.001"}}) {
        w.row({heading});
        std::int64_t balance = 0;
        for (const Line& l : lines_of(seed++, 9)) {
            balance += l.cents;
            auto [debit, credit] = sides(l.cents, money(l.cents, ',', "."));
            w.posting(code, l.day, l.cents,
                      {day_first(l.day, '/'), "FT" + std::to_string(l.day.day), "Registrazione", debit, credit,
                       (balance < 0 ? "-" : "") + money(balance, ',', ".")});
        }
    }
    return s;
}

// A year in two sheets, "Mastro Gen-Giu" and "Mastro Lug-Dic", joined as one ledger: every posting
// keeps its own sheet and row.
inline Shape it_half_years_joined() {
    Shape s{.name = "it_half_years_joined", .answers = {{"ledger_sheets", "join"}}};
    const struct {
        const char* name;
        int first_month;
    } halves[] = {{"Mastro Gen-Giu", 1}, {"Mastro Lug-Dic", 7}};
    int seed = 101;
    for (const auto& h : halves) {
        SheetWriter w(s, h.name);
        w.row({"Mastro"});
        w.row({"Date", "Account", "Document No.", "Description", "Debit", "Credit"});
        for (int m = h.first_month; m < h.first_month + 6; m += 2) {
            for (const char* code : {"18.01.001", "70.01.001"}) {
                for (const Line& l : lines_of(seed++, 3, 2024, m)) {
                    const Day day{2024, m, l.day.day + 9};
                    auto [debit, credit] = sides(l.cents, money(l.cents, ',', "."));
                    w.posting(code, day, l.cents,
                              {day_first(day, '/'), code, "FT" + std::to_string(seed), "Registrazione", debit, credit});
                }
            }
        }
    }
    return s;
}

// ---------------------------------------------------------------------------------------------
// Poland

// "Wn" and "Ma" name the sides in no list: the cells show two amount columns each line fills one
// of, and with no balance printed which holds the debits is asked; answered, every posting imports.
inline Shape pl_polish_column_words() {
    Shape s{.name = "pl_polish_column_words",
            .outcome = Outcome::asks,
            .asks = {"by hand", "amount"},
            .answered = {{"amount_columns", "columns:3,4"}}};
    SheetWriter w(s, "Kartoteka");
    w.row({"Kartoteka konta"});
    w.row({"Data", "Dokument", "Opis", "Wn", "Ma", "Saldo"});
    int seed = 103;
    for (const char* code : {"130", "700"}) {
        w.row({"Konto " + std::string(code)});
        for (const Line& l : lines_of(seed++, 6)) {
            auto [debit, credit] = sides(l.cents, money(l.cents, ',', " "));
            w.posting(code, l.day, l.cents,
                      {iso(l.day), "FV/" + std::to_string(l.day.day), "Faktura", debit, credit, ""});
        }
    }
    return s;
}

// English columns with Polish conventions: analytic codes joined by hyphens in an account column,
// a dated "Bilans otwarcia" row per account carrying its balance, ISO dates and amounts grouped by
// spaces with a decimal comma.
inline Shape pl_bilans_otwarcia_hyphen_codes() {
    Shape s{.name = "pl_bilans_otwarcia_hyphen_codes"};
    SheetWriter w(s, "Ksiega glowna");
    w.row({"Przykład Sp. z o.o."});
    w.row({"Account", "Date", "Document No.", "Description", "Debit", "Credit"});
    int seed = 107;
    for (const char* code : {"130-1", "201-2-1-15", "700-1"}) {
        w.row({code, "2024-03-01", "BO", "Bilans otwarcia", "", money(456789, ',', " ")});
        for (const Line& l : lines_of(seed++, 7)) {
            auto [debit, credit] = sides(l.cents, money(l.cents, ',', " "));
            w.posting(code, l.day, l.cents,
                      {code, iso(l.day), "FV/" + std::to_string(l.day.day), "Faktura", debit, credit});
        }
    }
    return s;
}

// ---------------------------------------------------------------------------------------------
// Sweden, Norway, Denmark

// Swedish headings throughout ("Konto", "Datum", "Ver.nr", "Text", "Debet", "Kredit", "Saldo"), ISO
// dates, amounts grouped by spaces with a decimal comma, an undated "Ingående balans" row opening
// each account and a dated "Utgående saldo" row closing it, both carrying the balance alone.
inline Shape se_swedish_headings_ingaende_balans() {
    Shape s{.name = "se_swedish_headings_ingaende_balans",
            .outcome = Outcome::imports_or_asks,
            .asks = {"by hand", "amount", "Debet", "Kredit"}};
    SheetWriter w(s, "Huvudbok");
    w.row({"Exempel AB"});
    w.row({"Huvudbok 2024-03-01 - 2024-03-31"});
    w.row({"Konto", "Datum", "Ver.nr", "Text", "Debet", "Kredit", "Saldo"});
    int seed = 109;
    for (const char* code : {"1930", "3001", "5010"}) {
        std::int64_t balance = 2345600;
        w.row({code, "", "", "Ingående balans", "", "", money(balance, ',', " ")});
        for (const Line& l : lines_of(seed++, 7)) {
            balance += l.cents;
            auto [debit, credit] = sides(l.cents, money(l.cents, ',', " "));
            w.posting(code, l.day, l.cents,
                      {code, iso(l.day), "A" + std::to_string(l.day.day), "Faktura", debit, credit,
                       (balance < 0 ? "-" : "") + money(balance, ',', " ")});
        }
        w.row({code, "2024-03-31", "", "Utgående saldo", "", "", (balance < 0 ? "-" : "") + money(balance, ',', " ")});
    }
    return s;
}

// English columns with Norwegian conventions: headings "1920 Bankinnskudd", a dated "Inngående
// saldo" row per account carrying the balance in the debit column, dates "15.03.2024" and amounts
// grouped by spaces with a decimal comma.
inline Shape no_inngaende_saldo_headings() {
    Shape s{.name = "no_inngaende_saldo_headings"};
    SheetWriter w(s, "Hovedbok");
    w.row({"Eksempel AS"});
    w.row({"Hovedbok 01.03.2024 - 31.03.2024"});
    w.row({"Date", "Voucher", "Description", "Debit", "Credit", "Balance"});
    int seed = 113;
    for (const auto& [heading, code] : std::vector<std::pair<std::string, std::string>>{
             {"1920 Bankinnskudd", "1920"}, {"3000 Salgsinntekt", "3000"}}) {
        w.row({heading});
        std::int64_t balance = 876500;
        w.row({"01.03.2024", "", "Inngående saldo", money(balance, ',', " "), "", money(balance, ',', " ")});
        for (const Line& l : lines_of(seed++, 9)) {
            balance += l.cents;
            auto [debit, credit] = sides(l.cents, money(l.cents, ',', " "));
            w.posting(code, l.day, l.cents,
                      {day_first(l.day, '.'), std::to_string(300 + l.day.day), "Bilag", debit, credit,
                       (balance < 0 ? "-" : "") + money(balance, ',', " ")});
        }
    }
    return s;
}

// English columns with Danish conventions: an account column, a dated "Saldo primo" row per
// account carrying the balance in the debit column, dates "15-03-2024" and amounts grouped by points
// with a decimal comma.
inline Shape dk_saldo_primo_account_column() {
    Shape s{.name = "dk_saldo_primo_account_column"};
    SheetWriter w(s, "Kontokort");
    w.row({"Eksempel ApS"});
    w.row({"Account", "Date", "Voucher", "Description", "Debit", "Credit"});
    int seed = 127;
    for (const char* code : {"5820", "1010", "7000"}) {
        w.row({code, "01-03-2024", "", "Saldo primo", money(1543200, ',', "."), ""});
        for (const Line& l : lines_of(seed++, 8)) {
            auto [debit, credit] = sides(l.cents, money(l.cents, ',', "."));
            w.posting(code, l.day, l.cents,
                      {code, day_first(l.day, '-'), std::to_string(1000 + l.day.day), "Bilag", debit, credit});
        }
    }
    return s;
}

// ---------------------------------------------------------------------------------------------
// India

// "1,23,456.00": the last three digits, then groups of two.
inline std::string lakhs(std::int64_t cents) {
    if (cents < 0) cents = -cents;
    const std::string whole = std::to_string(cents / 100);
    std::string grouped;
    const std::size_t head = whole.size() > 3 ? whole.size() - 3 : 0;
    for (std::size_t i = 0; i < head; ++i) {
        if (i > 0 && (head - i) % 2 == 0) grouped += ',';
        grouped += whole[i];
    }
    if (head > 0) grouped += ',';
    return grouped + whole.substr(head) + "." + two(static_cast<int>(cents % 100));
}

// A ledger with an account column and an "Opening Balance" row per account, one unsigned amount
// column beside a "Dr"/"Cr" column, amounts grouped in lakhs and above a lakh often, dates
// "15-03-2024".
inline Shape in_dr_cr_ledger(std::string name, std::vector<std::string> headings, Outcome outcome,
                             std::vector<std::string> asks) {
    Shape s{.name = std::move(name), .outcome = outcome, .asks = std::move(asks)};
    SheetWriter w(s, "Ledger");
    w.row({"Example Private Limited"});
    w.row({"Ledger Account 1-Mar-2024 to 31-Mar-2024"});
    w.row(std::move(headings));
    int seed = 131;
    for (const char* code : {"10100", "40100"}) {
        w.row({"01-03-2024", code, "Opening Balance", "", lakhs(12345600), "Dr"});
        for (const Line& l : lines_of(seed++, 10)) {
            // Some amounts past a lakh, so that cells carry two groups.
            const std::int64_t cents = l.cents * (l.day.day % 2 == 0 ? 97 : 1);
            w.posting(code, l.day, cents,
                      {day_first(l.day, '-'), code, "Sales", std::to_string(l.day.day), lakhs(cents),
                       cents < 0 ? "Cr" : "Dr"});
        }
    }
    return s;
}

// English headings for the narrative and the reference.
inline Shape in_dr_cr_column_lakh_grouping() {
    Shape s = in_dr_cr_ledger("in_dr_cr_column_lakh_grouping",
                              {"Date", "Account", "Description", "Reference", "Amount", "Dr/Cr"},
                              Outcome::imports_or_asks, {"Dr/Cr", "indicator", "1,2", ",00,"});
    return s;
}

// The same ledger under the headings it is printed with, "Particulars" and "Vch No.": the
// narrative and the reference, read as the English headings are.
inline Shape in_particulars_vch_no_headings() {
    return in_dr_cr_ledger("in_particulars_vch_no_headings",
                           {"Date", "Account", "Particulars", "Vch No.", "Amount", "Dr/Cr"}, Outcome::imports_or_asks,
                           {"Dr/Cr", "indicator", "1,2", ",00,"});
}

// ---------------------------------------------------------------------------------------------
// Mexico, Czechia, Portugal

// Spanish headings with "Cargo" and "Abono" for the sides and "Póliza" for the reference, headings
// "1102-001 Bancos" and a dated "Saldo inicial" row carrying the balance alone.
inline Shape mx_cargo_abono_saldo_inicial() {
    Shape s{.name = "mx_cargo_abono_saldo_inicial"};
    SheetWriter w(s, "Auxiliar");
    w.row({"Ejemplo S.A. de C.V."});
    w.row({"Auxiliar de cuentas del 01/03/2024 al 31/03/2024"});
    w.row({"Fecha", "Póliza", "Concepto", "Cargo", "Abono", "Saldo"});
    int seed = 137;
    for (const auto& [heading, code] : std::vector<std::pair<std::string, std::string>>{
             {"1102-001 Bancos", "1102-001"}, {"4100-001 Ventas", "4100-001"}}) {
        w.row({heading});
        std::int64_t balance = 500000;
        w.row({"01/03/2024", "", "Saldo inicial", "", "", point(balance)});
        for (const Line& l : lines_of(seed++, 8)) {
            balance += l.cents;
            auto [debit, credit] = sides(l.cents, point(l.cents));
            w.posting(code, l.day, l.cents,
                      {day_first(l.day, '/'), "Dr " + std::to_string(l.day.day), "Venta", debit, credit,
                       (balance < 0 ? "-" : "") + point(balance)});
        }
    }
    return s;
}

// English columns with Czech conventions: an account column, a dated "Počáteční zůstatek" row per
// account carrying the balance in the debit column, dates "15.03.2024", amounts grouped by spaces
// with a decimal comma.
inline Shape cz_pocatecni_zustatek_account_column() {
    Shape s{.name = "cz_pocatecni_zustatek_account_column"};
    SheetWriter w(s, "Hlavni kniha");
    w.row({"Příklad s.r.o."});
    w.row({"Account", "Date", "Document No.", "Description", "Debit", "Credit"});
    int seed = 139;
    for (const char* code : {"221001", "311000", "602000"}) {
        w.row({code, "01.03.2024", "", "Počáteční zůstatek", money(2468000, ',', " "), ""});
        for (const Line& l : lines_of(seed++, 7)) {
            auto [debit, credit] = sides(l.cents, money(l.cents, ',', " "));
            w.posting(
                code, l.day, l.cents,
                {code, day_first(l.day, '.'), "FV" + std::to_string(2024000 + l.day.day), "Faktura", debit, credit});
        }
    }
    return s;
}

// English columns with Portuguese conventions: headings "21.1.1 - Clientes", a dated "Saldo
// transitado" row carrying the balance, dates "15-03-2024" and amounts grouped by points with a
// decimal comma.
inline Shape pt_saldo_transitado_headings() {
    Shape s{.name = "pt_saldo_transitado_headings"};
    SheetWriter w(s, "Razao");
    w.row({"Exemplo, Lda."});
    w.row({"Date", "Journal", "Document No.", "Description", "Debit", "Credit"});
    int seed = 149;
    for (const auto& [heading, code] : std::vector<std::pair<std::string, std::string>>{
             {"21.1.1 - Clientes", "21.1.1"}, {"72.1 - Prestações de serviços", "72.1"}}) {
        w.row({heading});
        w.row({"01-03-2024", "", "", "Saldo transitado", money(1122300, ',', "."), ""});
        for (const Line& l : lines_of(seed++, 8)) {
            auto [debit, credit] = sides(l.cents, money(l.cents, ',', "."));
            w.posting(code, l.day, l.cents,
                      {day_first(l.day, '-'), "VD", "FT " + std::to_string(l.day.day), "Fatura", debit, credit});
        }
    }
    return s;
}

// Romania: English columns over an account statement's rows: headings "Cont: 5121 - Conturi la
// bănci în lei", an undated "Sold inițial" row carrying the balance, and "Rulaj lunar" and "Total
// cont 5121" rows holding both sides' sums; dates "15.03.2024", amounts grouped by points with a
// decimal comma.
inline Shape ro_cont_headings_sold_initial_rulaj() {
    Shape s{.name = "ro_cont_headings_sold_initial_rulaj"};
    SheetWriter w(s, "Fisa cont");
    w.row({"Exemplu SRL"});
    w.row({"Fi\u0219a contului 01.03.2024 - 31.03.2024"});
    w.row({"Date", "Document", "Description", "Debit", "Credit", "Balance"});
    int seed = 151;
    for (const auto& [heading, code] : std::vector<std::pair<std::string, std::string>>{
             {"Cont: 5121 - Conturi la b\u0103nci \u00EEn lei", "5121"}, {"Cont: 4111 - Clien\u021Bi", "4111"}}) {
        w.row({heading});
        w.row({"", "", "Sold ini\u021Bial", money(1500000, ',', "."), "", money(1500000, ',', ".")});
        std::int64_t debits = 0;
        std::int64_t credits = 0;
        for (const Line& l : lines_of(seed++, 6)) {
            (l.cents >= 0 ? debits : credits) += l.cents >= 0 ? l.cents : -l.cents;
            auto [debit, credit] = sides(l.cents, money(l.cents, ',', "."));
            w.posting(code, l.day, l.cents,
                      {day_first(l.day, '.'), "FV" + std::to_string(l.day.day), "Factura", debit, credit, ""});
        }
        // The month's turnover, and the account's total with its opening balance.
        w.row({"", "", "Rulaj lunar", money(debits, ',', "."), money(credits, ',', "."), ""});
        w.row({"", "", "Total cont " + code, money(1500000 + debits, ',', "."), money(credits, ',', "."), ""});
    }
    return s;
}

// Finland: English columns with an account column, an undated "Alkusaldo" row per account and a
// "Yhteensä" row with both sides' sums; dates "5.3.2024" without leading zeros, amounts grouped by
// no-break spaces with a decimal comma.
inline Shape fi_alkusaldo_yhteensa_account_column() {
    Shape s{.name = "fi_alkusaldo_yhteensa_account_column"};
    SheetWriter w(s, "Paakirja");
    w.row({"Esimerkki Oy"});
    w.row({"P\u00E4\u00E4kirja 1.3.2024 - 31.3.2024"});
    w.row({"Date", "Document", "Description", "Account", "Debit", "Credit"});
    int seed = 157;
    for (const char* code : {"1910", "3000"}) {
        w.row({"", "", "Alkusaldo", code, money(1200000, ',', "\u00A0"), ""});
        std::int64_t debits = 0;
        std::int64_t credits = 0;
        for (const Line& l : lines_of(seed++, 6)) {
            (l.cents >= 0 ? debits : credits) += l.cents >= 0 ? l.cents : -l.cents;
            auto [debit, credit] = sides(l.cents, money(l.cents, ',', "\u00A0"));
            const std::string day =
                std::to_string(l.day.day) + "." + std::to_string(l.day.month) + "." + std::to_string(l.day.year);
            w.posting(code, l.day, l.cents, {day, std::to_string(l.day.day), "Lasku", code, debit, credit});
        }
        w.row({"", "", "Yhteens\u00E4", code, money(debits, ',', ""), money(credits, ',', "")});
    }
    return s;
}

// ---------------------------------------------------------------------------------------------
// Balances brought forward and totals in other scripts, merged cells, and accounts

inline std::string dmy_slash(Day d) { return day_first(d, '/'); }
inline std::string dmy_dot(Day d) { return day_first(d, '.'); }
inline std::string comma_decimal(std::int64_t cents) { return money(cents, ',', "."); }
inline std::string comma_spaced(std::int64_t cents) { return money(cents, ',', "\u00A0"); }

// A ledger whose rows name their account on every line, each account opening with a dated row in
// the country's words that brings its balance forward (in the debit and the balance columns),
// then its postings with the running balance, an undated row of its sums in the country's words,
// and, where the system prints one, a dated closing-balance row.
struct LocalLedger {
    const char* name;
    const char* sheet;
    const char* title;
    std::vector<std::string> codes;
    const char* opening;
    const char* total;
    const char* closing;  // or nullptr
    const char* narrative;
    std::string (*date)(Day);
    std::string (*amount)(std::int64_t);
    int seed;
};

inline Shape local_ledger(const LocalLedger& l) {
    Shape s{.name = l.name};
    SheetWriter w(s, l.sheet);
    w.row({l.title});
    w.row({"Account", "Date", "Voucher No.", "Description", "Debit", "Credit", "Balance"});
    int seed = l.seed;
    for (const std::string& code : l.codes) {
        std::int64_t balance = 1000000 + 100000 * seed;
        w.row({code, l.date(Day{2024, 3, 1}), "", l.opening, l.amount(balance), "", l.amount(balance)});
        std::int64_t debits = 0, credits = 0;
        int n = 0;
        for (const Line& line : lines_of(seed++, 7)) {
            balance += line.cents;
            (line.cents >= 0 ? debits : credits) += line.cents;
            auto [debit, credit] = sides(line.cents, l.amount(line.cents));
            w.posting(code, line.day, line.cents,
                      {code, l.date(line.day), code + "-" + std::to_string(++n), l.narrative, debit, credit,
                       l.amount(balance)});
        }
        w.row({code, "", "", l.total, l.amount(debits), l.amount(credits), ""});
        if (l.closing != nullptr) w.row({code, l.date(Day{2024, 3, 31}), "", l.closing, "", "", l.amount(balance)});
    }
    return s;
}

// Japan: "前期繰越" dated on the period's first day, "合計" beneath each account, "次期繰越" to close.
inline Shape jp_zenki_kurikoshi_account_column() {
    return local_ledger({"jp_zenki_kurikoshi_account_column",
                         "総勘定元帳",
                         "総勘定元帳 2024年3月",
                         {"111", "411"},
                         "前期繰越",
                         "合計",
                         "次期繰越",
                         "売上代金",
                         iso,
                         point,
                         201});
}

// Russia: "Сальдо на начало периода", the month's "Обороты за период" and "Сальдо на конец периода";
// dates with dots, amounts grouped by no-break spaces with a decimal comma.
inline Shape ru_saldo_na_nachalo_perioda() {
    return local_ledger({"ru_saldo_na_nachalo_perioda",
                         "Карточка счета",
                         "Карточка счета за март 2024 г.",
                         {"51", "62"},
                         "Сальдо на начало периода",
                         "Обороты за период",
                         "Сальдо на конец периода",
                         "Оплата от покупателя",
                         dmy_dot,
                         comma_spaced,
                         203});
}

// Ukraine: "Сальдо на початок періоду" and "Разом", written in capitals as some exports print them.
inline Shape ua_saldo_na_pochatok_capitals() {
    return local_ledger({"ua_saldo_na_pochatok_capitals",
                         "Оборотно-сальдова",
                         "Картка рахунку, березень 2024",
                         {"311", "361"},
                         "САЛЬДО НА ПОЧАТОК ПЕРІОДУ",
                         "РАЗОМ",
                         nullptr,
                         "Оплата за товар",
                         dmy_dot,
                         comma_spaced,
                         205});
}

// Turkey: "DEVİR" with the dotted capital I, and "Toplam".
inline Shape tr_devir_toplam() {
    return local_ledger({"tr_devir_toplam",
                         "Muavin Defter",
                         "Muavin Defter 01.03.2024 - 31.03.2024",
                         {"100", "600"},
                         "DEV\u0130R",
                         "Toplam",
                         nullptr,
                         "Sat\u0131\u015F faturas\u0131",
                         dmy_dot,
                         comma_decimal,
                         207});
}

// Greece: "Από μεταφορά" to open, "ΣΥΝΟΛΟ" in capitals, "Σε μεταφορά" to close.
inline Shape gr_apo_metafora_synolo() {
    return local_ledger({"gr_apo_metafora_synolo",
                         "Καρτέλα",
                         "Καρτέλα λογαριασμού Μάρτιος 2024",
                         {"38.00", "70.00"},
                         "Από μεταφορά",
                         "ΣΥΝΟΛΟ",
                         "Σε μεταφορά",
                         "Είσπραξη τιμολογίου",
                         dmy_slash,
                         comma_decimal,
                         209});
}

// Israel: "יתרת פתיחה" and "סה\"כ".
inline Shape il_yitrat_ptikha() {
    return local_ledger({"il_yitrat_ptikha",
                         "כרטסת",
                         "כרטסת הנהלת חשבונות 03/2024",
                         {"1100", "4000"},
                         "יתרת פתיחה",
                         "סה\"כ",
                         nullptr,
                         "חשבונית מס",
                         dmy_slash,
                         point,
                         211});
}

// Saudi Arabia and the Gulf: "رصيد سابق" and "الإجمالي".
inline Shape sa_raseed_sabiq() {
    return local_ledger({"sa_raseed_sabiq",
                         "دفتر الأستاذ",
                         "دفتر الأستاذ العام مارس 2024",
                         {"1101", "4101"},
                         "رصيد سابق",
                         "الإجمالي",
                         nullptr,
                         "فاتورة مبيعات",
                         dmy_slash,
                         point,
                         213});
}

// Thailand: "ยอดยกมา" and "รวม", "ยอดยกไป" to close.
inline Shape th_yod_yok_ma() {
    return local_ledger({"th_yod_yok_ma",
                         "บัญชีแยกประเภท",
                         "บัญชีแยกประเภท มีนาคม 2024",
                         {"1110", "4110"},
                         "ยอดยกมา",
                         "รวม",
                         "ยอดยกไป",
                         "ขายสินค้า",
                         dmy_slash,
                         point,
                         215});
}

// Vietnam: "Số dư đầu kỳ", "Cộng phát sinh", "Số dư cuối kỳ".
inline Shape vn_so_du_dau_ky() {
    return local_ledger({"vn_so_du_dau_ky",
                         "So cai",
                         "Sổ cái tháng 3 năm 2024",
                         {"111", "511"},
                         "Số dư đầu kỳ",
                         "Cộng phát sinh",
                         "Số dư cuối kỳ",
                         "Thu tiền bán hàng",
                         dmy_slash,
                         comma_decimal,
                         217});
}

// Indonesia: "Saldo Awal", "Jumlah" and "Saldo Akhir", amounts "1.234.567,89".
inline Shape id_saldo_awal_jumlah() {
    return local_ledger({"id_saldo_awal_jumlah",
                         "Buku Besar",
                         "Buku Besar Periode Maret 2024",
                         {"1-1100", "4-1000"},
                         "Saldo Awal",
                         "Jumlah",
                         "Saldo Akhir",
                         "Penjualan tunai",
                         dmy_slash,
                         comma_decimal,
                         219});
}

// Slovakia: "Počiatočný stav" and "Spolu", dates with dots.
inline Shape sk_pociatocny_stav_spolu() {
    return local_ledger({"sk_pociatocny_stav_spolu",
                         "Hlavna kniha",
                         "Hlavná kniha 03/2024",
                         {"211", "311"},
                         "Počiatočný stav",
                         "Spolu",
                         "Konečný stav",
                         "Úhrada faktúry",
                         dmy_dot,
                         comma_spaced,
                         221});
}

// Croatia: "Početno stanje" and "Ukupno".
inline Shape hr_pocetno_stanje_ukupno() {
    return local_ledger({"hr_pocetno_stanje_ukupno",
                         "Glavna knjiga",
                         "Glavna knjiga 1.3.2024. - 31.3.2024.",
                         {"1000", "7500"},
                         "Početno stanje",
                         "Ukupno",
                         "Završno stanje",
                         "Uplata kupca",
                         dmy_dot,
                         comma_decimal,
                         223});
}

// Estonia: "Algsaldo", "Kokku" and "Lõppsaldo".
inline Shape ee_algsaldo_loppsaldo() {
    return local_ledger({"ee_algsaldo_loppsaldo",
                         "Pearaamat",
                         "Pearaamat 01.03.2024 - 31.03.2024",
                         {"1010", "3010"},
                         "Algsaldo",
                         "Kokku",
                         "Lõppsaldo",
                         "Müügiarve",
                         dmy_dot,
                         comma_spaced,
                         225});
}

// Korea: account headings "1010 현금" with the running balance restarting at each, a dated
// "전기이월" row that carries only the balance, and undated "월계" and "누계" rows of the sums.
inline Shape kr_jeongi_iwol_headings() {
    Shape s{.name = "kr_jeongi_iwol_headings"};
    SheetWriter w(s, "계정별원장");
    w.row({"계정별원장 2024-03-01 ~ 2024-03-31"});
    w.row({"Date", "Voucher No.", "Description", "Debit", "Credit", "Balance"});
    const struct {
        const char* heading;
        const char* code;
        std::int64_t opening;
    } accounts[] = {{"1010 현금", "1010", 90000000}, {"4010 상품매출", "4010", 50000}};
    int seed = 227;
    for (const auto& a : accounts) {
        w.row({a.heading});
        std::int64_t balance = a.opening;
        w.row({iso(Day{2024, 3, 1}), "", "전기이월", "", "", point(balance)});
        std::int64_t debits = 0, credits = 0;
        int n = 0;
        for (const Line& l : lines_of(seed++, 8)) {
            balance += l.cents;
            (l.cents >= 0 ? debits : credits) += l.cents;
            auto [debit, credit] = sides(l.cents, point(l.cents));
            w.posting(a.code, l.day, l.cents,
                      {iso(l.day), std::string(a.code) + "-" + std::to_string(++n), "상품 판매", debit, credit,
                       point(balance)});
        }
        w.row({"", "", "월계", point(debits), point(credits), ""});
        w.row({"", "", "누계", point(debits), point(credits), ""});
    }
    return s;
}

// China: each voucher's date and number merged down over its two lines, an account column, a
// dated "期初余额" row per account and a "本期合计" row of the month's sums.
inline Shape cn_voucher_merged_dates() {
    Shape s{.name = "cn_voucher_merged_dates"};
    SheetWriter w(s, "序时账");
    w.row({"序时账 2024年3月"});
    w.row({"Date", "Voucher No.", "Account", "Description", "Debit", "Credit"});
    w.row({iso(Day{2024, 3, 1}), "", "1002", "期初余额", point(8000000), ""});
    w.row({iso(Day{2024, 3, 1}), "", "6001", "期初余额", "", point(3000000)});
    std::int64_t total = 0;
    int n = 0;
    for (const Line& l : lines_of(229, 10)) {
        const std::int64_t cents = l.cents < 0 ? -l.cents : l.cents;
        total += cents;
        const std::string voucher = "记-" + std::to_string(++n);
        const std::string first = std::to_string(s.sheets[0].second.size() + 1);
        const std::string second = std::to_string(s.sheets[0].second.size() + 2);
        w.posting("1002", l.day, cents, {iso(l.day), voucher, "1002", "销售收款", point(cents), ""});
        w.posting("6001", l.day, -cents, {"", "", "6001", "销售收款", "", point(cents)});
        s.merged["序时账"].push_back("A" + first + ":A" + second);
        s.merged["序时账"].push_back("B" + first + ":B" + second);
    }
    w.row({"", "", "", "本期合计", point(total), point(total)});
    return s;
}

// Kenya: a title alone in column A, and the table one column in, with headings "G/L Account
// 100000 Petty cash" in its first column.
inline Shape ke_gl_account_headings_column_b() {
    Shape s{.name = "ke_gl_account_headings_column_b"};
    SheetWriter w(s, "Line items");
    w.row({"Sample Kenya Ltd - general ledger line items"});
    w.row({"", "Posting Date", "Document No.", "Text", "Debit", "Credit"});
    const struct {
        const char* heading;
        const char* code;
    } accounts[] = {{"G/L Account 100000 Petty cash", "100000"}, {"G/L Account 800000 Sales revenue", "800000"}};
    int seed = 231;
    for (const auto& a : accounts) {
        w.row({"", a.heading});
        int n = 0;
        for (const Line& l : lines_of(seed++, 8)) {
            auto [debit, credit] = sides(l.cents, point(l.cents));
            w.posting(a.code, l.day, l.cents,
                      {"", dmy_dot(l.day), "1900" + std::to_string(seed * 100 + ++n), "Cash sale", debit, credit});
        }
    }
    return s;
}

// Canada: accounts named in the account column, one of them "Opening Balance Equity"; dated
// postings narrated "Balance forward adjustment" and "Carried forward correction"; and a dated
// row with "Total" in the account column, which is the report's line.
inline Shape ca_balance_words_in_narratives() {
    Shape s{.name = "ca_balance_words_in_narratives"};
    SheetWriter w(s, "General Ledger");
    w.row({"Sample Canada Inc."});
    w.row({"Date", "Account", "Reference", "Description", "Debit", "Credit"});
    int seed = 233;
    for (const char* account : {"Chequing", "Opening Balance Equity"}) {
        std::int64_t debits = 0, credits = 0;
        int n = 0;
        for (const Line& l : lines_of(seed++, 6)) {
            (l.cents >= 0 ? debits : credits) += l.cents;
            auto [debit, credit] = sides(l.cents, point(l.cents));
            const char* memo = n % 3 == 0   ? "Balance forward adjustment"
                               : n % 3 == 1 ? "Carried forward correction"
                                            : "Deposit";
            w.posting(account, l.day, l.cents,
                      {dmy_slash(l.day), account, std::to_string(seed * 10 + ++n), memo, debit, credit});
        }
        w.row({dmy_slash(Day{2024, 3, 31}), "Total", "", "", point(debits), point(-credits)});
    }
    return s;
}

// Chile: account headings "Cuenta 1101 Caja", and beneath each the day's own headings, "05 Mar
// 2024" or "15 / 03 / 2024", over that day's lines.
inline Shape cl_day_headings_under_accounts() {
    Shape s{.name = "cl_day_headings_under_accounts"};
    SheetWriter w(s, "Libro Mayor");
    w.row({"Libro Mayor"});
    w.row({"Date", "Reference", "Description", "Debit", "Credit"});
    const struct {
        const char* heading;
        const char* code;
        bool words;
    } accounts[] = {{"Cuenta 1101 Caja", "1101", true}, {"Cuenta 4101 Ventas", "4101", false}};
    int seed = 235;
    for (const auto& a : accounts) {
        w.row({a.heading});
        int day = 0;
        int n = 0;
        for (const Line& l : lines_of(seed++, 8)) {
            if (l.day.day != day) {
                day = l.day.day;
                w.row({a.words ? two(day) + " Mar 2024" : two(day) + " / 03 / 2024"});
            }
            auto [debit, credit] = sides(l.cents, point(l.cents));
            w.posting(a.code, l.day, l.cents,
                      {dmy_slash(l.day), "T-" + std::to_string(seed * 10 + ++n), "Venta", debit, credit});
        }
    }
    return s;
}

// Nigeria: a grant's sub-account "Drive AM" under both "3900 Grant Income" and "Grant Expenses",
// each parent heading directly above its sub-account, "Total <heading>" lines closing each: the
// income and the expense stay two accounts, each known by its parent too.
inline Shape ng_sub_accounts_under_two_parents() {
    Shape s{.name = "ng_sub_accounts_under_two_parents"};
    SheetWriter w(s, "General Ledger");
    w.row({"Sample Foundation Nigeria"});
    w.row({"General Ledger"});
    w.row({"", "Date", "Transaction Type", "Reference", "Description", "Debit", "Credit"});
    const struct {
        const char* parent;
        const char* code;
        int sign;
    } parents[] = {{"3900 Grant Income", "3900:drive-am", -1}, {"Grant Expenses", "grant-expenses:drive-am", 1}};
    int seed = 237;
    for (const auto& p : parents) {
        w.row({p.parent});
        w.row({"Drive AM"});
        std::int64_t sum = 0;
        int n = 0;
        for (const Line& l : lines_of(seed++, 6)) {
            const std::int64_t cents = p.sign * (l.cents < 0 ? -l.cents : l.cents);
            sum += cents;
            auto [debit, credit] = sides(cents, point(cents));
            w.posting(p.code, l.day, cents,
                      {"", dmy_slash(l.day), p.sign < 0 ? "Deposit" : "Bill", std::to_string(seed * 10 + ++n),
                       "Drive AM programme", debit, credit});
        }
        auto [debit, credit] = sides(sum, point(sum));
        w.row({"Total Drive AM", "", "", "", "", debit, credit});
        w.row({std::string("Total ") + p.parent, "", "", "", "", debit, credit});
    }
    return s;
}

// Kenya: account headings with "Total for <account>" lines, each account's first line a dated
// "Opening Balance" journal with a number of its own. The savings account's total counts that
// line, so it is a posting; the current account's total leaves it out, so there it is a balance.
inline Shape ke_opening_balance_journal_counted() {
    Shape s{.name = "ke_opening_balance_journal_counted"};
    SheetWriter w(s, "General Ledger");
    w.row({"Sample Traders Kenya"});
    w.row({"General Ledger"});
    w.row({"", "Date", "Transaction Type", "Reference", "Description", "Debit", "Credit"});
    const struct {
        const char* name;
        const char* code;
        bool counted;
    } accounts[] = {{"Savings", "savings", true}, {"Current Account", "current-account", false}};
    int seed = 239;
    int number = 1042;
    for (const auto& a : accounts) {
        w.row({a.name});
        const std::int64_t opening = 750000;
        const Day first{2024, 3, 1};
        const std::vector<std::string> cells = {
            "", dmy_slash(first), "Journal Entry", std::to_string(number++), "Opening Balance", point(opening), ""};
        std::int64_t debits = a.counted ? opening : 0, credits = 0;
        if (a.counted) {
            w.posting(a.code, first, opening, cells);
        } else {
            w.row(cells);
        }
        for (const Line& l : lines_of(seed++, 6)) {
            (l.cents >= 0 ? debits : credits) += l.cents;
            auto [debit, credit] = sides(l.cents, point(l.cents));
            w.posting(a.code, l.day, l.cents,
                      {"", dmy_slash(l.day), "Deposit", std::to_string(number++), "Takings", debit, credit});
        }
        w.row({std::string("Total for ") + a.name, "", "", "", "", point(debits), point(credits)});
    }
    return s;
}

// Hungary: two company codes in one sheet whose rows share account numbers, each company's
// accounts opening with an undated "Nyitó egyenleg" row. The read names the company column and asks
// whether to keep the companies apart; read as one ledger, each account holds both companies' lines.
inline Shape hu_two_company_codes_shared_accounts() {
    Shape s{.name = "hu_two_company_codes_shared_accounts",
            .outcome = Outcome::asks,
            .asks = {"'Company' column names 2 companies"},
            .answered = {{"companies", "one_ledger"}}};
    SheetWriter w(s, "Fokonyv");
    w.row({"F\u0151k\u00F6nyvi kivonat 2024.03.01 - 2024.03.31"});
    w.row({"Company", "Account", "Date", "Document", "Description", "Debit", "Credit"});
    int seed = 241;
    for (const char* company : {"HU01", "HU02"}) {
        for (const char* code : {"3840", "9110"}) {
            w.row({company, code, "", "", "Nyit\u00F3 egyenleg", comma_spaced(500000), ""});
            int n = 0;
            for (const Line& l : lines_of(seed++, 5)) {
                auto [debit, credit] = sides(l.cents, comma_spaced(l.cents));
                w.posting(code, l.day, l.cents,
                          {company, code, dmy_dot(l.day), std::string(company) + "/" + std::to_string(seed * 10 + ++n),
                           "Sz\u00E1mla", debit, credit});
            }
        }
    }
    return s;
}

// Ghana: a dated "Opening Balance" line without a number of its own that the account's printed
// total counts: the label and the sheet's figures disagree, the read asks naming the row, and the
// answer that it is a posting imports it as one.
inline Shape gh_opening_balance_counted_without_number() {
    Shape s{.name = "gh_opening_balance_counted_without_number",
            .outcome = Outcome::asks,
            .asks = {"Row 5 is labelled as a balance brought forward, yet the account's printed total counts it"},
            .answered = {{"balance_lines", "postings"}}};
    SheetWriter w(s, "General Ledger");
    w.row({"Sample Enterprises Ghana"});
    w.row({"General Ledger"});
    w.row({"", "Date", "Transaction Type", "Reference", "Description", "Debit", "Credit"});
    w.row({"Cash at Bank"});
    const Day first{2024, 3, 1};
    const std::int64_t opening = 420000;
    w.posting("cash-at-bank", first, opening, {"", dmy_slash(first), "", "", "Opening Balance", point(opening), ""});
    std::int64_t debits = opening, credits = 0;
    int n = 0;
    for (const Line& l : lines_of(243, 6)) {
        (l.cents >= 0 ? debits : credits) += l.cents;
        auto [debit, credit] = sides(l.cents, point(l.cents));
        w.posting("cash-at-bank", l.day, l.cents,
                  {"", dmy_slash(l.day), "Deposit", "GH" + std::to_string(++n), "Takings", debit, credit});
    }
    w.row({"Total for Cash at Bank", "", "", "", "", point(debits), point(credits)});
    return s;
}

// ---------------------------------------------------------------------------------------------
// Readings that change money: the decimal mark of whole amounts, a signed column's direction,
// two sets of amount columns, and dates the rows must read as the proof does.

// Whole amounts of 1 000 to 999 999 grouped by a point ("64.152"), which a point decimal reads a
// thousand times too small: `pesos` of a line and its text.
inline std::int64_t whole_pesos(int seed, int i) { return 1000 + (seed * 7919 + i * 61211) % 998000; }

inline std::string points_grouped(std::int64_t whole) {
    if (whole < 0) whole = -whole;
    const std::string digits = std::to_string(whole);
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out += '.';
        out += digits[i];
    }
    return out;
}

// Chile: the headings name the peso, a currency without a minor unit, so "64.152" can only be
// sixty-four thousand pesos.
inline Shape cl_whole_pesos_currency_named() {
    Shape s{.name = "cl_whole_pesos_currency_named"};
    SheetWriter w(s, "Libro Mayor");
    w.row({"Ejemplo SpA"});
    w.row({"Date", "Account", "Description", "Debit (CLP)", "Credit (CLP)"});
    int seed = 201;
    for (const char* code : {"1101", "4101"}) {
        for (int i = 0; i < 10; ++i) {
            const Day day{2024, 3, 1 + i * 2};
            const std::int64_t pesos = i % 3 == 2 ? -whole_pesos(seed, i) : whole_pesos(seed, i);
            auto [debit, credit] = sides(pesos, points_grouped(pesos));
            w.posting(code, day, pesos * 100, {day_first(day, '/'), code, "Comprobante", debit, credit});
        }
        ++seed;
    }
    return s;
}

// Whole pesos "$ 12.500" with nothing that proves the convention: the read asks, naming a cell and
// both readings, and the comma answer imports every amount whole.
inline Shape cl_whole_pesos_asked() {
    Shape s{.name = "cl_whole_pesos_asked",
            .outcome = Outcome::asks,
            .asks = {"the two readings give different money"},
            .answered = {{"decimal_convention", "comma"}, {"currency_token:$", "accept"}}};
    SheetWriter w(s, "Mayor");
    w.row({"Libro Mayor"});
    w.row({"Date", "Account", "Description", "Debit", "Credit"});
    int seed = 211;
    for (const char* code : {"1101", "5101", "6101"}) {
        for (int i = 0; i < 8; ++i) {
            const Day day{2024, 3, 2 + i * 3};
            const std::int64_t pesos = i % 3 == 1 ? -whole_pesos(seed, i) : whole_pesos(seed, i);
            auto [debit, credit] = sides(pesos, "$ " + points_grouped(pesos));
            w.posting(code, day, pesos * 100, {day_first(day, '/'), code, "Factura", debit, credit});
        }
        ++seed;
    }
    return s;
}

// The running balance "1.234.567" has two points: only a comma decimal reads it, which settles
// the amounts "64.152" too.
inline Shape cl_balance_settles_the_decimal() {
    Shape s{.name = "cl_balance_settles_the_decimal"};
    SheetWriter w(s, "Mayor");
    w.row({"Libro Mayor"});
    w.row({"Date", "Account", "Description", "Debit", "Credit", "Balance"});
    int seed = 221;
    for (const char* code : {"1101", "2101"}) {
        std::int64_t balance = 5000000;
        for (int i = 0; i < 9; ++i) {
            const Day day{2024, 3, 1 + i * 3};
            const std::int64_t pesos = i % 3 == 2 ? -whole_pesos(seed, i) : whole_pesos(seed, i);
            balance += pesos;
            auto [debit, credit] = sides(pesos, points_grouped(pesos));
            w.posting(code, day, pesos * 100,
                      {day_first(day, '/'), code, "Asiento", debit, credit, points_grouped(balance)});
        }
        ++seed;
    }
    return s;
}

// Kenya: one signed column in which credits are positive ("KES -7,174.38" is a debit), with a
// running balance that rises as the amounts fall: the balance proves the direction.
inline Shape ke_signed_credits_positive_with_balance() {
    Shape s{.name = "ke_signed_credits_positive_with_balance",
            .outcome = Outcome::asks,
            .asks = {"KES"},
            .answered = {{"currency_token:KES", "accept"}}};
    SheetWriter w(s, "GL");
    w.row({"General Ledger Report"});
    w.row({"Date", "Account", "Reference", "Description", "Amount", "Balance"});
    int seed = 231;
    for (const char* code : {"1001", "4001"}) {
        std::int64_t balance = 1000000;
        for (const Line& l : lines_of(seed++, 9)) {
            balance += l.cents;
            w.posting(code, l.day, l.cents,
                      {day_first(l.day, '/'), code, "JV" + std::to_string(l.day.day), "Posting",
                       std::string("KES ") + (l.cents > 0 ? "-" : "") + point(l.cents),
                       (balance < 0 ? "-" : "") + point(balance)});
        }
    }
    return s;
}

// The same without a balance: nothing proves which sign is a debit, so the read asks, and the
// answer "credits positive" imports every posting on its own side.
inline Shape ke_signed_direction_asked() {
    Shape s{.name = "ke_signed_direction_asked",
            .outcome = Outcome::asks,
            .asks = {"which sign is a debit"},
            .answered = {{"signed_direction", "credit_positive"}}};
    SheetWriter w(s, "GL");
    w.row({"General Ledger Report"});
    w.row({"Date", "Account", "Reference", "Description", "Amount"});
    int seed = 241;
    for (const char* code : {"1001", "4001", "5001"}) {
        for (const Line& l : lines_of(seed++, 7)) {
            w.posting(code, l.day, l.cents,
                      {day_first(l.day, '/'), code, "JV" + std::to_string(l.day.day), "Posting",
                       (l.cents > 0 ? "-" : "") + point(l.cents)});
        }
    }
    return s;
}

// Nigeria: "Debit (FCY)"/"Credit (FCY)" before "Debit (NGN)"/"Credit (NGN)"; the dollar columns
// hold only some lines. Without a balance the read asks which pair is the ledger's own.
inline Shape ng_foreign_and_naira_columns(bool with_balance) {
    Shape s{.name = with_balance ? "ng_foreign_and_naira_columns_with_balance" : "ng_foreign_and_naira_columns"};
    if (!with_balance) {
        s.outcome = Outcome::asks;
        s.asks = {"'Debit (FCY)' and 'Credit (FCY)'"};
        s.answered = {{"amount_columns", "columns:5,6"}};
    }
    SheetWriter w(s, "GL");
    w.row({"General Ledger"});
    std::vector<std::string> headings = {"Date",         "Account",     "Description", "Debit (FCY)",
                                         "Credit (FCY)", "Debit (NGN)", "Credit (NGN)"};
    if (with_balance) headings.push_back("Balance (NGN)");
    w.row(headings);
    int seed = 251;
    for (const char* code : {"1201", "4201"}) {
        std::int64_t balance = 90000000;
        for (const Line& l : lines_of(seed++, 10)) {
            balance += l.cents * 1500;
            const bool foreign = l.day.day % 2 == 0;
            auto [fcy_debit, fcy_credit] = sides(l.cents, foreign ? point(l.cents) : "");
            auto [debit, credit] = sides(l.cents, point(l.cents * 1500));
            std::vector<std::string> cells = {
                day_first(l.day, '/'), code, "Payment", fcy_debit, fcy_credit, debit, credit};
            if (with_balance) cells.push_back(point(balance));
            w.posting(code, l.day, l.cents * 1500, cells);
        }
    }
    return s;
}

// Slovakia: dates "15. 3. 2024" with a space after each point, which the rows read as the proof
// does: day first, proven by the days past the 12th.
inline Shape sk_dates_spaced_after_points() {
    Shape s{.name = "sk_dates_spaced_after_points"};
    SheetWriter w(s, "Hlavna kniha");
    w.row({"Hlavn\u00E1 kniha"});
    w.row({"Date", "Account", "Description", "Debit", "Credit"});
    int seed = 261;
    for (const char* code : {"221000", "602000"}) {
        for (const Line& l : lines_of(seed++, 10)) {
            auto [debit, credit] = sides(l.cents, point(l.cents));
            const std::string day =
                std::to_string(l.day.day) + ". " + std::to_string(l.day.month) + ". " + std::to_string(l.day.year);
            w.posting(code, l.day, l.cents, {day, code, "Doklad", debit, credit});
        }
    }
    return s;
}

// Thailand: Buddhist-era years ("07/01/2567"), which read as the year 2567: asked before Import,
// never stored.
inline Shape th_buddhist_era_years() {
    Shape s{.name = "th_buddhist_era_years", .outcome = Outcome::asks, .asks = {"Buddhist-era"}};
    SheetWriter w(s, "GL");
    w.row({"\u0E1A\u0E31\u0E0D\u0E0A\u0E35\u0E41\u0E22\u0E01\u0E1B\u0E23\u0E30\u0E40\u0E20\u0E17"});
    w.row({"Date", "Account", "Description", "Debit", "Credit"});
    int seed = 271;
    for (const char* code : {"1110", "4110"}) {
        for (const Line& l : lines_of(seed++, 8)) {
            auto [debit, credit] = sides(l.cents, point(l.cents));
            const std::string day = two(l.day.day) + "/" + two(l.day.month) + "/" + std::to_string(l.day.year + 543);
            w.posting(code, l.day, l.cents, {day, code, "Entry", debit, credit});
        }
    }
    return s;
}

// A CSV saved as text: every amount keeps the apostrophe that marked it as text ("'2,952.46").
inline Shape csv_text_apostrophe_amounts() {
    Shape s{.name = "csv_text_apostrophe_amounts"};
    SheetWriter w(s, "Export");
    w.row({"Date", "Account", "Description", "Debit", "Credit"});
    int seed = 281;
    for (const char* code : {"1000", "7000"}) {
        for (const Line& l : lines_of(seed++, 8)) {
            auto [debit, credit] = sides(l.cents, "'" + point(l.cents));
            w.posting(code, l.day, l.cents, {day_first(l.day, '/'), code, "Line", debit, credit});
        }
    }
    return s;
}

// Japan: whole yen grouped by commas ("64,152") under headings that name the yen, which has no
// minor unit: the point reading (64 152 yen) is the only one that gives whole yen.
inline Shape jp_whole_yen_currency_named() {
    Shape s{.name = "jp_whole_yen_currency_named"};
    SheetWriter w(s, "\u7DCF\u52D8\u5B9A\u5143\u5E33");
    w.row({"\u7DCF\u52D8\u5B9A\u5143\u5E33"});
    w.row({"Date", "Account", "Description", "Debit (JPY)", "Credit (JPY)"});
    int seed = 291;
    for (const char* code : {"1110", "5110"}) {
        for (int i = 0; i < 10; ++i) {
            const Day day{2024, 3, 1 + i * 3};
            const std::int64_t yen = i % 3 == 2 ? -whole_pesos(seed, i) : whole_pesos(seed, i);
            std::string grouped = points_grouped(yen);
            for (char& c : grouped) c = c == '.' ? ',' : c;
            auto [debit, credit] = sides(yen, grouped);
            w.posting(code, day, yen * 100, {iso(day), code, "\u4ED5\u8A33", debit, credit});
        }
        ++seed;
    }
    return s;
}

// Egypt: amounts written in Arabic-Indic digits, which no convention reads: the read says so and
// names the fix, never calling the digits a currency.
inline Shape eg_arabic_indic_digits() {
    Shape s{.name = "eg_arabic_indic_digits", .outcome = Outcome::asks, .asks = {"digits other than 0-9"}};
    SheetWriter w(s, "GL");
    w.row({"\u062F\u0641\u062A\u0631 \u0627\u0644\u0623\u0633\u062A\u0627\u0630"});
    w.row({"Date", "Account", "Description", "Debit", "Credit"});
    const auto arabic = [](const std::string& ascii) {
        std::string out;
        for (const char c : ascii) {
            if (c >= '0' && c <= '9') {
                out += "\xD9";
                out += static_cast<char>(0xA0 + (c - '0'));
            } else {
                out += c;
            }
        }
        return out;
    };
    int seed = 301;
    for (const char* code : {"1200", "4200"}) {
        for (const Line& l : lines_of(seed++, 6)) {
            auto [debit, credit] = sides(l.cents, arabic(point(l.cents)));
            w.posting(code, l.day, l.cents, {day_first(l.day, '/'), code, "\u0642\u064A\u062F", debit, credit});
        }
    }
    return s;
}

// ---------------------------------------------------------------------------------------------
// Balances brought forward and totals in more wordings, the account's word in other scripts, and
// lakh grouping between debit and credit columns.

// Serbia, in Cyrillic: "Почетно стање" dated on the first day with the balance in the debit
// column, "Укупно" beneath each account and "Завршно стање" to close.
inline Shape rs_pocetno_stanje_cyrillic() {
    return local_ledger({"rs_pocetno_stanje_cyrillic",
                         "Картица",
                         "Аналитичка картица конта 03/2024",
                         {"2410", "4350"},
                         "Почетно стање",
                         "Укупно",
                         "Завршно стање",
                         "Рачун",
                         dmy_dot,
                         comma_decimal,
                         311});
}

// Malaysia: "Baki Bawa Ke Hadapan" dated on the first day, "Jumlah" beneath each account.
inline Shape my_baki_bawa_ke_hadapan() {
    return local_ledger({"my_baki_bawa_ke_hadapan",
                         "Lejar Am",
                         "Lejar Am bagi tempoh 01/03/2024 hingga 31/03/2024",
                         {"1000-00", "5000-00"},
                         "Baki Bawa Ke Hadapan",
                         "Jumlah",
                         nullptr,
                         "Jualan",
                         dmy_slash,
                         point,
                         313});
}

// Latvia: "Sākuma atlikums" and "Kopā".
inline Shape lv_sakuma_atlikums_kopa() {
    return local_ledger({"lv_sakuma_atlikums_kopa",
                         "Virsgramata",
                         "Virsgrāmata 01.03.2024 - 31.03.2024",
                         {"2310", "6110"},
                         "Sākuma atlikums",
                         "Kopā",
                         nullptr,
                         "Rēķins",
                         dmy_dot,
                         comma_spaced,
                         315});
}

// Lithuania: "Pradinis likutis" and "Iš viso".
inline Shape lt_pradinis_likutis_is_viso() {
    return local_ledger({"lt_pradinis_likutis_is_viso",
                         "Didžioji knyga",
                         "Didžioji knyga 2024-03",
                         {"2410", "5000"},
                         "Pradinis likutis",
                         "Iš viso",
                         nullptr,
                         "Sąskaita faktūra",
                         iso,
                         comma_spaced,
                         317});
}

// Iran: "مانده از قبل" and "جمع".
inline Shape ir_mande_az_ghabl_jam() {
    return local_ledger({"ir_mande_az_ghabl_jam",
                         "دفتر کل",
                         "دفتر کل اسفند",
                         {"1101", "4101"},
                         "مانده از قبل",
                         "جمع",
                         nullptr,
                         "فروش",
                         dmy_slash,
                         point,
                         319});
}

// Slovenia: "Začetno stanje" and "Skupaj".
inline Shape si_zacetno_stanje_skupaj() {
    return local_ledger({"si_zacetno_stanje_skupaj",
                         "Glavna knjiga",
                         "Glavna knjiga 1.3.2024 - 31.3.2024",
                         {"1100", "7600"},
                         "Začetno stanje",
                         "Skupaj",
                         nullptr,
                         "Plačilo kupca",
                         dmy_dot,
                         comma_decimal,
                         321});
}

// Bangladesh: "প্রারম্ভিক জের" and "মোট".
inline Shape bd_prarombhik_jer_mot() {
    return local_ledger({"bd_prarombhik_jer_mot",
                         "খতিয়ান",
                         "সাধারণ খতিয়ান মার্চ 2024",
                         {"1010", "4010"},
                         "প্রারম্ভিক জের",
                         "মোট",
                         nullptr,
                         "বিক্রয়",
                         dmy_slash,
                         point,
                         323});
}

// Kazakhstan: "Бастапқы сальдо" and "Барлығы".
inline Shape kz_bastapky_saldo_barlygy() {
    return local_ledger({"kz_bastapky_saldo_barlygy",
                         "Бас кітап",
                         "Бас кітап 01.03.2024 - 31.03.2024",
                         {"1030", "6010"},
                         "Бастапқы сальдо",
                         "Барлығы",
                         nullptr,
                         "Төлем",
                         dmy_dot,
                         comma_spaced,
                         325});
}

// Armenia: "Սկզբնական մնացորդ" and "Ընդամենը".
inline Shape am_skzbnakan_mnacord_yndamene() {
    return local_ledger({"am_skzbnakan_mnacord_yndamene",
                         "Գլխավոր մատյան",
                         "Գլխավոր մատյան 03/2024",
                         {"221", "611"},
                         "Սկզբնական մնացորդ",
                         "Ընդամենը",
                         nullptr,
                         "Վճարում",
                         dmy_dot,
                         point,
                         327});
}

// Bulgaria: headings "Сметка 501 Каса в левове" naming the account by its word, a dated "Начално
// салдо" row carrying only the balance, "Общо за сметка 501" with the sums and "Крайно салдо";
// amounts with a comma decimal and spaces between the thousands.
inline Shape bg_smetka_headings_nachalno_saldo() {
    Shape s{.name = "bg_smetka_headings_nachalno_saldo"};
    SheetWriter w(s, "Главна книга");
    w.row({"Главна книга"});
    w.row({"Период: 01.03.2024 - 31.03.2024"});
    w.row({"Date", "Document No.", "Description", "Debit", "Credit", "Balance"});
    const struct {
        const char* heading;
        const char* code;
    } accounts[] = {{"Сметка 501 Каса в левове", "501"}, {"СМЕТКА 411 Клиенти", "411"}};
    int seed = 329;
    for (const auto& a : accounts) {
        w.row({a.heading});
        std::int64_t balance = 3500000;
        w.row({dmy_dot(Day{2024, 3, 1}), "", "Начално салдо", "", "", money(balance, ',', " ")});
        std::int64_t debits = 0, credits = 0;
        int n = 0;
        for (const Line& l : lines_of(seed++, 7)) {
            balance += l.cents;
            (l.cents >= 0 ? debits : credits) += l.cents;
            auto [debit, credit] = sides(l.cents, money(l.cents, ',', " "));
            w.posting(
                a.code, l.day, l.cents,
                {dmy_dot(l.day), "ФК-" + std::to_string(++n), "Продажба", debit, credit, money(balance, ',', " ")});
        }
        w.row({"", "", "Общо за сметка " + std::string(a.code), money(debits, ',', " "), money(credits, ',', " "), ""});
        w.row({"", "", "Крайно салдо", "", "", money(balance, ',', " ")});
    }
    return s;
}

// Georgia: a dated "საწყისი ნაშთი" row with the balance in the debit column, undated "სულ
// ანგარიში 1210" rows with each account's sums, and a dated "საბოლოო ნაშთი".
inline Shape ge_sawkisi_nashti_sul_angarishi() {
    Shape s{.name = "ge_sawkisi_nashti_sul_angarishi"};
    SheetWriter w(s, "მთავარი წიგნი");
    w.row({"მთავარი წიგნი 01.03.2024 - 31.03.2024"});
    w.row({"Date", "Account", "Document", "Description", "Debit (GEL)", "Credit (GEL)"});
    int seed = 331;
    for (const char* code : {"1210", "3110"}) {
        std::int64_t balance = 813634;
        w.row({dmy_dot(Day{2024, 3, 1}), code, "", "საწყისი ნაშთი", point(balance), ""});
        std::int64_t debits = 0, credits = 0;
        int n = 0;
        for (const Line& l : lines_of(seed++, 6)) {
            balance += l.cents;
            (l.cents >= 0 ? debits : credits) += l.cents;
            auto [debit, credit] = sides(l.cents, point(l.cents));
            w.posting(code, l.day, l.cents,
                      {dmy_dot(l.day), code, "N" + std::to_string(++n), "გადახდა", debit, credit});
        }
        w.row({"", "", "", "სულ ანგარიში " + std::string(code), point(debits), point(credits)});
        w.row({dmy_dot(Day{2024, 3, 31}), code, "", "საბოლოო ნაშთი", point(balance), ""});
    }
    return s;
}

// India, in Hindi: debit and credit columns holding amounts grouped in lakhs ("6,53,538.33"), a
// dated "प्रारंभिक शेष" row carrying only the balance, and "कुल" beneath each account.
inline Shape in_hindi_lakhs_in_debit_credit_columns() {
    Shape s{.name = "in_hindi_lakhs_in_debit_credit_columns"};
    SheetWriter w(s, "खाता बही");
    w.row({"सामान्य खाता बही"});
    w.row({"Date", "Account", "Voucher No.", "Description", "Debit", "Credit", "Balance"});
    int seed = 333;
    for (const char* code : {"1010", "4010"}) {
        std::int64_t balance = 5432112345;
        w.row({day_first(Day{2024, 3, 1}, '-'), code, "", "प्रारंभिक शेष", "", "", lakhs(balance)});
        std::int64_t debits = 0, credits = 0;
        int n = 0;
        for (const Line& l : lines_of(seed++, 6)) {
            // Amounts past a lakh, so that cells carry pairs of digits.
            const std::int64_t cents = l.cents * 97;
            balance += cents;
            (cents >= 0 ? debits : credits) += cents;
            auto [debit, credit] = sides(cents, lakhs(cents));
            w.posting(
                code, l.day, cents,
                {day_first(l.day, '-'), code, "JV/" + std::to_string(++n), "भुगतान", debit, credit, lakhs(balance)});
        }
        w.row({"", code, "", "कुल", lakhs(debits), lakhs(credits), ""});
    }
    return s;
}

// "-1.234,56" for a negative amount.
inline std::string comma_decimal_signed(std::int64_t cents) { return (cents < 0 ? "-" : "") + comma_decimal(cents); }

// ---------------------------------------------------------------------------------------------
// Amounts: currencies' short forms closed by a stop, digits of other scripts, three-decimal
// dinars, and each account's natural sign.

// A ledger of debit and credit columns whose every amount carries the currency's short form as the
// country's reports print it, asked once and then read exactly.
inline Shape short_form_ledger(std::string name, std::string sheet, std::string title, std::string token,
                               std::string (*amount)(std::int64_t), std::vector<std::string> codes,
                               std::string narrative, int seed, bool after = false) {
    Shape s{.name = std::move(name),
            .outcome = Outcome::asks,
            .asks = {"'" + token + "'"},
            .answered = {{"currency_token:" + token, "accept"}}};
    SheetWriter w(s, std::move(sheet));
    w.row({std::move(title)});
    w.row({"Date", "Account", "Voucher No.", "Description", "Debit", "Credit"});
    int n = 0;
    for (const std::string& code : codes) {
        for (const Line& l : lines_of(seed++, 8)) {
            const std::string text = after ? amount(l.cents) + " " + token : token + " " + amount(l.cents);
            auto [debit, credit] = sides(l.cents, text);
            w.posting(code, l.day, l.cents,
                      {day_first(l.day, '/'), code, "JV-" + std::to_string(++n), narrative, debit, credit});
        }
    }
    return s;
}

// Sri Lanka: "Rs. 1,234.56".
inline Shape lk_rupees_short_form() {
    return short_form_ledger("lk_rupees_short_form", "General Ledger", "Example (Pvt) Ltd - General Ledger", "Rs.",
                             point, {"1110", "4110", "6110"}, "Payment", 401);
}

// Pakistan: an Urdu title and narratives over English headings, rupees in lakhs, "Rs. 1,23,456.00".
inline Shape pk_urdu_rupees_in_lakhs() {
    const auto in_lakhs = [](std::int64_t cents) { return lakhs(cents * 97); };
    Shape s = short_form_ledger("pk_urdu_rupees_in_lakhs", "\u0644\u06CC\u062C\u0631",
                                "\u062C\u0646\u0631\u0644 \u0644\u06CC\u062C\u0631", "Rs.", +in_lakhs,
                                {"10101", "40101"}, "\u0627\u062F\u0627\u0626\u06CC\u06AF\u06CC", 411);
    for (Posting& p : s.postings) p.cents *= 97;
    return s;
}

// Bolivia: bolivianos after the amount, comma decimals, "1.234,56 Bs.".
inline Shape bo_bolivianos_after_comma_decimals() {
    return short_form_ledger("bo_bolivianos_after_comma_decimals", "Libro Mayor", "Libro Mayor - Ejemplo S.R.L.", "Bs.",
                             comma_decimal, {"1.1.1.01", "4.1.1.01"}, "Asiento", 421, true);
}

// Qatar: "QR. 12,500.00".
inline Shape qa_riyals_short_form() {
    return short_form_ledger("qa_riyals_short_form", "GL", "General Ledger Report", "QR.", point,
                             {"110100", "410100", "510100"}, "Voucher", 431);
}

// Kuwait: dinars of a thousand fils, "KD 1,234.560": only a point decimal reads three decimals
// after grouped thousands, and the code is asked once.
inline Shape kw_three_decimal_dinars() {
    const auto fils = [](std::int64_t cents) { return point(cents) + "0"; };
    return short_form_ledger("kw_three_decimal_dinars", "General Ledger", "General Ledger (KWD)", "KD", +fils,
                             {"1101", "3101"}, "Entry", 441);
}

// Digits of a script no convention reads, in a title and amounts of that script: the read names
// the digits before Import, never a currency.
inline Shape other_script_digits(std::string name, std::string title, std::string narrative, char32_t zero, int seed) {
    Shape s{.name = std::move(name), .outcome = Outcome::asks, .asks = {"digits other than 0-9"}};
    SheetWriter w(s, "GL");
    w.row({std::move(title)});
    w.row({"Date", "Account", "Description", "Debit", "Credit"});
    const auto in_script = [zero](const std::string& ascii) {
        std::string out;
        for (const char c : ascii) {
            if (c < '0' || c > '9') {
                out += c;
                continue;
            }
            const char32_t d = zero + static_cast<char32_t>(c - '0');
            out += static_cast<char>(0xE0 | (d >> 12));
            out += static_cast<char>(0x80 | ((d >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (d & 0x3F));
        }
        return out;
    };
    for (const char* code : {"1110", "4110"}) {
        for (const Line& l : lines_of(seed++, 6)) {
            auto [debit, credit] = sides(l.cents, in_script(point(l.cents)));
            w.posting(code, l.day, l.cents, {day_first(l.day, '/'), code, narrative, debit, credit});
        }
    }
    return s;
}

// Myanmar: amounts in Burmese digits ("၁,၂၃၄.၅၆").
inline Shape mm_burmese_digits() {
    return other_script_digits("mm_burmese_digits",
                               "\u1005\u102C\u101B\u1004\u103A\u1038\u1000\u102D\u102F\u1004\u103A "
                               "\u101C\u1004\u103A\u1002\u103B\u102C",
                               "\u1004\u103D\u1031\u1015\u1031\u1038\u1001\u103B\u1031", U'\u1040', 451);
}

// Cambodia: amounts in Khmer digits ("១,២៣៤.៥៦").
inline Shape kh_khmer_digits() {
    return other_script_digits("kh_khmer_digits", "\u179F\u17C0\u179C\u1797\u17C5\u1792\u17C6",
                               "\u1791\u17BC\u1791\u17B6\u178F\u17CB", U'\u17E0', 461);
}

// Argentina: one "Importe" column in which each account carries its natural sign, sales positive
// as credits and costs and cash positive as debits, beside a balance kept debits positive that
// opens each account with its "Saldo anterior": each account's balance proves its own direction.
inline Shape ar_natural_signs_per_account() {
    Shape s{.name = "ar_natural_signs_per_account"};
    SheetWriter w(s, "Mayor");
    w.row({"Libro Mayor - Ejemplo S.A."});
    w.row({"Date", "Account", "Reference", "Description", "Amount", "Balance"});
    const struct {
        const char* code;
        int nature;  // +1 debits positive, -1 credits positive
    } accounts[] = {{"1.1.01.001", 1}, {"4.1.01.001", -1}, {"5.2.01.003", 1}, {"2.1.03.001", -1}};
    int seed = 471;
    for (const auto& a : accounts) {
        std::int64_t balance = a.nature * (2500000 + 100000 * seed);
        w.row({"01/03/2024", a.code, "", "Saldo anterior", "", comma_decimal_signed(balance)});
        int n = 0;
        for (const Line& l : lines_of(seed++, 8)) {
            balance += l.cents;
            // The report prints the movement in the account's own direction.
            const std::int64_t printed = l.cents * a.nature;
            w.posting(a.code, l.day, l.cents,
                      {day_first(l.day, '/'), a.code, "AS-" + std::to_string(++n), "Movimiento",
                       comma_decimal_signed(printed), comma_decimal_signed(balance)});
        }
    }
    return s;
}

// ---------------------------------------------------------------------------------------------
// Dates in the country's own month names and calendars.

// A year's ledger under English column headings whose dates are written by `date`, two lines of
// each account in every month, each posting described in the country's words.
inline Shape dated_through_the_year(Shape s, const std::string& sheet, const std::string& title,
                                    const std::vector<std::string>& codes, std::string (*date)(Day, std::size_t),
                                    const std::string& description, int seed) {
    SheetWriter w(s, sheet);
    w.row({title});
    w.row({"Date", "Account", "Description", "Debit", "Credit"});
    for (std::size_t a = 0; a < codes.size(); ++a) {
        for (int month = 1; month <= 12; ++month) {
            for (const Line& l : lines_of(seed++, 2, 2024, month)) {
                auto [debit, credit] = sides(l.cents, point(l.cents));
                w.posting(codes[a], l.day, l.cents, {date(l.day, a), codes[a], description, debit, credit});
            }
        }
    }
    return s;
}

inline std::string day_name_year(Day d, const char* const (&names)[12]) {
    return std::to_string(d.day) + " " + names[d.month - 1] + " " + std::to_string(d.year);
}

// Peru: months abbreviated in Spanish with their full stops ("15 ene. 2024"), September written
// "set." as Peru writes "setiembre".
inline std::string peru_date(Day d, std::size_t) {
    static constexpr const char* kNames[] = {"ene.", "feb.", "mar.", "abr.", "may.", "jun.",
                                             "jul.", "ago.", "set.", "oct.", "nov.", "dic."};
    return day_name_year(d, kNames);
}
inline Shape pe_spanish_month_abbreviations() {
    return dated_through_the_year(Shape{.name = "pe_spanish_month_abbreviations"}, "Libro Mayor",
                                  "Libro Mayor - Ejercicio 2024", {"1041", "7011"}, peru_date, "Cobranza", 401);
}

// Luxembourg: one account's dates in German ("15. Jän. 2024" aside, "15. März 2024"), the other's
// in French ("15 févr. 2024"), as the country's bilingual bookkeeping prints them.
inline std::string luxembourg_date(Day d, std::size_t account) {
    static constexpr const char* kGerman[] = {"Jan.", "Feb.", "M\u00E4rz", "Apr.", "Mai",  "Juni",
                                              "Juli", "Aug.", "Sept.",     "Okt.", "Nov.", "Dez."};
    static constexpr const char* kFrench[] = {"janv.", "f\u00E9vr.", "mars",  "avr.", "mai",  "juin",
                                              "juil.", "ao\u00FBt",  "sept.", "oct.", "nov.", "d\u00E9c."};
    if (account == 0) return std::to_string(d.day) + ". " + kGerman[d.month - 1] + " " + std::to_string(d.year);
    return day_name_year(d, kFrench);
}
inline Shape lu_german_and_french_months() {
    return dated_through_the_year(Shape{.name = "lu_german_and_french_months"}, "Grand livre",
                                  "Grand livre / Hauptbuch 2024", {"512000", "706000"}, luxembourg_date,
                                  "Facture / Rechnung", 431);
}

// North Macedonia: months named in Macedonian Cyrillic ("15 март 2024"), under a Cyrillic title.
inline std::string macedonian_date(Day d, std::size_t) {
    static constexpr const char* kNames[] = {
        "\u0458\u0430\u043D\u0443\u0430\u0440\u0438",
        "\u0444\u0435\u0432\u0440\u0443\u0430\u0440\u0438",
        "\u043C\u0430\u0440\u0442",
        "\u0430\u043F\u0440\u0438\u043B",
        "\u043C\u0430\u0458",
        "\u0458\u0443\u043D\u0438",
        "\u0458\u0443\u043B\u0438",
        "\u0430\u0432\u0433\u0443\u0441\u0442",
        "\u0441\u0435\u043F\u0442\u0435\u043C\u0432\u0440\u0438",
        "\u043E\u043A\u0442\u043E\u043C\u0432\u0440\u0438",
        "\u043D\u043E\u0435\u043C\u0432\u0440\u0438",
        "\u0434\u0435\u043A\u0435\u043C\u0432\u0440\u0438",
    };
    return day_name_year(d, kNames);
}
inline Shape mk_macedonian_cyrillic_months() {
    return dated_through_the_year(Shape{.name = "mk_macedonian_cyrillic_months"},
                                  "\u0413\u043B\u0430\u0432\u043D\u0430",
                                  "\u0413\u043B\u0430\u0432\u043D\u0430 \u043A\u043D\u0438\u0433\u0430 2024",
                                  {"100", "740"}, macedonian_date, "\u0423\u043F\u043B\u0430\u0442\u0430", 461);
}

// Laos: title, sheet and narratives in Lao script, day-first dates and whole kip with ".00".
inline std::string lao_date(Day d, std::size_t) { return day_first(d, '/'); }
inline Shape la_lao_script_narratives() {
    return dated_through_the_year(Shape{.name = "la_lao_script_narratives"},
                                  "\u0E9B\u0EB6\u0EC9\u0EA1\u0E9A\u0EB1\u0E99\u0E8A\u0EB5",
                                  "\u0E9B\u0EB6\u0EC9\u0EA1\u0E9A\u0EB1\u0E99\u0E8A\u0EB5\u0EC3\u0EAB\u0E8D\u0EC8 2024",
                                  {"1011", "5111"}, lao_date, "\u0EAE\u0EB1\u0E9A\u0EC0\u0E87\u0EB4\u0E99", 491);
}

// Taiwan: years counted from the Republic's founding ("113/03/15", 113 being 2024), which no date
// order reads: asked before Import, naming the Minguo calendar and the Gregorian form to export.
inline Shape tw_minguo_years() {
    Shape s{.name = "tw_minguo_years", .outcome = Outcome::asks, .asks = {"Minguo"}};
    SheetWriter w(s, "\u7E3D\u5206\u985E\u5E33");
    w.row({"\u7E3D\u5206\u985E\u5E33 113\u5E74\u5EA6"});
    w.row({"Date", "Account", "Description", "Debit", "Credit"});
    int seed = 521;
    for (const char* code : {"1111", "4111"}) {
        for (const Line& l : lines_of(seed++, 8)) {
            auto [debit, credit] = sides(l.cents, point(l.cents));
            const std::string day = std::to_string(l.day.year - 1911) + "/" + two(l.day.month) + "/" + two(l.day.day);
            w.posting(code, l.day, l.cents, {day, code, "\u92B7\u8CA8\u6536\u5165", debit, credit});
        }
    }
    return s;
}

// The same ledger re-exported as the question says, with Gregorian years first ("2024/03/15"):
// it imports exactly.
inline Shape tw_gregorian_years_first() {
    Shape s{.name = "tw_gregorian_years_first"};
    SheetWriter w(s, "\u7E3D\u5206\u985E\u5E33");
    w.row({"\u7E3D\u5206\u985E\u5E33 2024"});
    w.row({"Date", "Account", "Description", "Debit", "Credit"});
    int seed = 521;
    for (const char* code : {"1111", "4111"}) {
        for (const Line& l : lines_of(seed++, 8)) {
            auto [debit, credit] = sides(l.cents, point(l.cents));
            const std::string day = std::to_string(l.day.year) + "/" + two(l.day.month) + "/" + two(l.day.day);
            w.posting(code, l.day, l.cents, {day, code, "\u92B7\u8CA8\u6536\u5165", debit, credit});
        }
    }
    return s;
}

// Nepal: Bikram Sambat dates written as the ISO form ("2080-12-05"), which read, but 56 years
// ahead of the financial year: asked before Import, naming the calendar.
inline Shape np_bikram_sambat_years() {
    Shape s{.name = "np_bikram_sambat_years", .outcome = Outcome::asks, .asks = {"Bikram Sambat"}};
    SheetWriter w(s, "GL");
    w.row({"\u0938\u093E\u0927\u093E\u0930\u0923 \u0916\u093E\u0924\u093E \u0906.\u0935. 2080/81"});
    w.row({"Date", "Account", "Description", "Debit", "Credit"});
    int seed = 541;
    for (const char* code : {"1010", "4010"}) {
        for (const Line& l : lines_of(seed++, 8)) {
            auto [debit, credit] = sides(l.cents, point(l.cents));
            // Chaitra 2080 runs from mid-March 2024.
            const std::string day = "2080-12-" + two(l.day.day);
            w.posting(code, l.day, l.cents, {day, code, "\u092C\u093F\u0915\u094D\u0930\u0940", debit, credit});
        }
    }
    return s;
}

// Afghanistan: a Dari ledger dated in Solar Hijri years ("1403/01/15"), which read year first but
// 621 years behind the financial year: asked before Import, naming the calendar.
inline Shape af_solar_hijri_dari() {
    Shape s{.name = "af_solar_hijri_dari", .outcome = Outcome::asks, .asks = {"Solar Hijri"}};
    SheetWriter w(s, "\u062F\u0641\u062A\u0631 \u06A9\u0644");
    w.row({"\u062F\u0641\u062A\u0631 \u06A9\u0644 \u0633\u0627\u0644 \u0645\u0627\u0644\u06CC 1403"});
    w.row({"Date", "Account", "Description", "Debit", "Credit"});
    int seed = 561;
    for (const char* code : {"1101", "4101"}) {
        for (const Line& l : lines_of(seed++, 8)) {
            auto [debit, credit] = sides(l.cents, point(l.cents));
            const std::string day = "1403/01/" + two(l.day.day);
            w.posting(code, l.day, l.cents, {day, code, "\u0641\u0631\u0648\u0634", debit, credit});
        }
    }
    return s;
}

// ---------------------------------------------------------------------------------------------
// Accounts named where no row names them: a heading column one in from a column of marks, and one
// sheet per account whose account stands only in its title or its name.

// Malta: a title alone in A1, the table one column in with account headings "4000 Sales - Retail"
// in its first column, and column A marking each account's total row with "*".
inline Shape mt_headings_column_b_starred_totals() {
    Shape s{.name = "mt_headings_column_b_starred_totals"};
    SheetWriter w(s, "Nominal Ledger");
    w.row({"Sample Malta Ltd - Nominal Ledger 01/03/2024 to 31/03/2024"});
    w.row({});
    w.row({"", "Date", "Reference", "Narrative", "Debit", "Credit"});
    const struct {
        const char* heading;
        const char* code;
    } accounts[] = {{"1200 Bank - BOV Current", "1200"}, {"4000 Sales - Retail", "4000"}, {"7500 Rent", "7500"}};
    int seed = 401;
    for (const auto& a : accounts) {
        w.row({"", a.heading});
        std::int64_t debits = 0, credits = 0;
        int n = 0;
        for (const Line& l : lines_of(seed++, 7)) {
            (l.cents >= 0 ? debits : credits) += l.cents;
            auto [debit, credit] = sides(l.cents, point(l.cents));
            w.posting(a.code, l.day, l.cents,
                      {"", dmy_slash(l.day), "JV" + std::to_string(seed * 10 + ++n), "Posting", debit, credit});
        }
        w.row({"*", "", "", "Total " + std::string(a.code), point(debits), point(credits)});
    }
    return s;
}

// One sheet of one account: title rows that may name the account, the headings (no account among
// them), a dated opening balance row carrying only the balance, the postings with a running
// balance, and a closing balance row.
struct AccountSheet {
    std::string sheet;
    std::vector<std::string> titles;  // the rows above the headings, one text each
    std::string code;                 // the account each posting belongs to
};

// `opening` and `closing` are the report's words for the two balance rows.
inline void account_sheet(Shape& s, const AccountSheet& a, int seed, const char* opening, const char* closing,
                          const char* narrative) {
    SheetWriter w(s, a.sheet);
    for (const std::string& title : a.titles) w.row({title});
    w.row({"Date", "Reference", "Description", "Debit", "Credit", "Balance"});
    std::int64_t balance = 500000 + 13579 * seed;
    w.row({dmy_slash(Day{2024, 3, 1}), "", opening, "", "", point(balance)});
    int n = 0;
    for (const Line& l : lines_of(seed, 8)) {
        balance += l.cents;
        auto [debit, credit] = sides(l.cents, point(l.cents));
        w.posting(a.code, l.day, l.cents,
                  {dmy_slash(l.day), "V" + std::to_string(seed * 100 + ++n), narrative, debit, credit, point(balance)});
    }
    w.row({"", "", closing, "", "", point(balance)});
}

// Singapore: one sheet per account, "Card 1000", "Card 4000", "Card 6100", each titled "Account card
// 1000 Cash at bank for 2024": the title and the sheet's name both name the account, and no row
// does.
inline Shape sg_account_card_per_sheet() {
    Shape s{.name = "sg_account_card_per_sheet", .answers = {{"ledger_sheets", "join"}}};
    const struct {
        const char* code;
        const char* name;
    } accounts[] = {{"1000", "Cash at bank"}, {"4000", "Sales"}, {"6100", "Rental expense"}};
    int seed = 403;
    for (const auto& a : accounts) {
        account_sheet(s,
                      {"Card " + std::string(a.code),
                       {"Sample Singapore Pte Ltd", "Account card " + std::string(a.code) + " " + a.name + " for 2024"},
                       a.code},
                      seed++, "Opening Balance", "Closing Balance", "Payment");
    }
    return s;
}

// Dominican Republic: sheets "Hoja1", "Hoja2", each titled "Mayor auxiliar de la cuenta 1101-01 Caja
// general, del 01/03/2024 al 31/03/2024": only the title names the account.
inline Shape do_mayor_auxiliar_title_per_sheet() {
    Shape s{.name = "do_mayor_auxiliar_title_per_sheet", .answers = {{"ledger_sheets", "join"}}};
    const struct {
        const char* sheet;
        const char* code;
        const char* name;
    } accounts[] = {{"Hoja1", "1101-01", "Caja general"}, {"Hoja2", "4101-01", "Ventas de mercanc\u00EDas"}};
    int seed = 407;
    for (const auto& a : accounts) {
        account_sheet(s,
                      {a.sheet,
                       {"Empresa Ejemplo SRL", "Mayor auxiliar de la cuenta " + std::string(a.code) + " " + a.name +
                                                   ", del 01/03/2024 al 31/03/2024"},
                       a.code},
                      seed++, "Saldo inicial", "Saldo final", "Cobro de factura");
    }
    return s;
}

// Guatemala: sheets "Cta 1101" and "Cta 4101", titled "Cuenta 1101 Caja y bancos del 01/03/2024 al
// 31/03/2024": the title and the sheet's name agree.
inline Shape gt_cuenta_title_and_sheet_name() {
    Shape s{.name = "gt_cuenta_title_and_sheet_name", .answers = {{"ledger_sheets", "join"}}};
    const struct {
        const char* code;
        const char* name;
    } accounts[] = {{"1101", "Caja y bancos"}, {"4101", "Ventas"}};
    int seed = 409;
    for (const auto& a : accounts) {
        account_sheet(
            s,
            {"Cta " + std::string(a.code),
             {"Libro Mayor", "Cuenta " + std::string(a.code) + " " + a.name + " del 01/03/2024 al 31/03/2024"},
             a.code},
            seed++, "Saldo anterior", "Saldo final", "Dep\u00F3sito");
    }
    return s;
}

// Maldives, in Dhivehi (Thaana script): sheets named by the account's code and its Dhivehi name
// ("1010 ނަގުދު"), under a title that names no account: only the sheet's name does.
inline Shape mv_dhivehi_sheet_names() {
    Shape s{.name = "mv_dhivehi_sheet_names", .answers = {{"ledger_sheets", "join"}}};
    const struct {
        const char* sheet;
        const char* code;
    } accounts[] = {{"1010 \u0782\u07A6\u078E\u07AA\u078B\u07AA", "1010"},
                    {"4010 \u0788\u07A8\u0787\u07B0\u0786\u07AA\u0782\u07B0", "4010"}};
    int seed = 411;
    for (const auto& a : accounts) {
        account_sheet(s, {a.sheet, {"\u078D\u07AC\u0796\u07A6\u0783\u07AA 2024"}, a.code}, seed++, "Opening Balance",
                      "Closing Balance", "\u078A\u07A6\u0787\u07A8\u0790\u07A7");
    }
    return s;
}

// Sri Lanka, in Sinhala: sheets named by the account's code alone ("1010"), each titled with the
// Sinhala word for an account, the code and the account's name ("ගිණුම 1010 අතැති මුදල් 2024
// මාර්තු"): the title and the sheet's name agree.
inline Shape lk_sinhala_ginuma_titles() {
    Shape s{.name = "lk_sinhala_ginuma_titles", .answers = {{"ledger_sheets", "join"}}};
    const struct {
        const char* code;
        const char* name;
    } accounts[] = {{"1010", "\u0D85\u0DAD\u0DD0\u0DAD\u0DD2 \u0DB8\u0DD4\u0DAF\u0DBD\u0DCA"},
                    {"4010", "\u0DC0\u0DD2\u0D9A\u0DD4\u0DAB\u0DD4\u0DB8\u0DCA"}};
    int seed = 413;
    for (const auto& a : accounts) {
        account_sheet(s,
                      {a.code,
                       {"\u0D9C\u0DD2\u0DAB\u0DD4\u0DB8 " + std::string(a.code) + " " + a.name +
                        " 2024 \u0DB8\u0DCF\u0DBB\u0DCA\u0DAD\u0DD4"},
                       a.code},
                      seed++, "Opening Balance", "Closing Balance", "\u0D9C\u0DD9\u0DC0\u0DD3\u0DB8");
    }
    return s;
}

// Rwanda: sheets "5710 BK" and "4110 Sales", titled "Account 5711 Bank of Kigali USD - March 2024" and
// "Account 4110 Sales of goods - March 2024": the first sheet's title and name name two accounts,
// which the read asks about before Import; answered, the title's account is read.
inline Shape rw_title_and_sheet_name_disagree() {
    Shape s{.name = "rw_title_and_sheet_name_disagree",
            .answers = {{"ledger_sheets", "join"}},
            .outcome = Outcome::asks,
            .asks = {"names account 5711 Bank of Kigali USD, but the sheet's name '5710 BK' names account 5710"},
            .answered = {{"sheet_account", "title"}}};
    const struct {
        const char* sheet;
        const char* title;
        const char* code;
    } accounts[] = {{"5710 BK", "Account 5711 Bank of Kigali USD - March 2024", "5711"},
                    {"4110 Sales", "Account 4110 Sales of goods - March 2024", "4110"}};
    int seed = 417;
    for (const auto& a : accounts) {
        account_sheet(s, {a.sheet, {"Sample Rwanda Ltd", a.title}, a.code}, seed++, "Opening Balance",
                      "Closing Balance", "Transfer");
    }
    return s;
}

// ---------------------------------------------------------------------------------------------
// Balances and totals in words no list holds: the sheet's figures alone say which rows they are.

// Each account opens with a dated row in the country's words carrying the balance brought forward
// in the debit column (and the running balance, where the system prints one), then its postings,
// then an undated row of its sums in the country's words that leaves the opening out, and, where
// the system prints one, a dated row of the closing balance alone. Under section headings each
// account is its own heading ("1010 Cash") and the total names no account.
struct UnheldWords {
    const char* name;
    const char* sheet;
    const char* title;
    std::vector<std::pair<std::string, std::string>> accounts;  // code, name
    const char* opening;
    const char* total;
    const char* closing;  // or nullptr
    const char* narrative;
    std::string (*date)(Day);
    std::string (*amount)(std::int64_t);
    bool balance_column;
    bool section_headings;
    int seed;
};

inline Shape unheld_words(const UnheldWords& u) {
    Shape s{.name = u.name};
    SheetWriter w(s, u.sheet);
    w.row({u.title});
    std::vector<std::string> headings = {"Account", "Date", "Voucher No.", "Description", "Debit", "Credit"};
    if (u.section_headings) headings.front() = "";
    if (u.balance_column) headings.push_back("Balance");
    w.row(headings);
    int seed = u.seed;
    for (const auto& [code, name] : u.accounts) {
        const std::string account = u.section_headings ? "" : code;
        if (u.section_headings) w.row({code + " " + name});
        std::int64_t balance = 900000 + 70000 * seed;
        std::vector<std::string> opening = {account, u.date(Day{2024, 3, 1}), "", u.opening, u.amount(balance), ""};
        if (u.balance_column) opening.push_back(u.amount(balance));
        w.row(opening);
        std::int64_t debits = 0, credits = 0;
        int n = 0;
        for (const Line& line : lines_of(seed++, 6)) {
            balance += line.cents;
            (line.cents >= 0 ? debits : credits) += line.cents;
            auto [debit, credit] = sides(line.cents, u.amount(line.cents));
            std::vector<std::string> cells = {
                account, u.date(line.day), code + "/" + std::to_string(++n), u.narrative, debit, credit};
            if (u.balance_column) cells.push_back(u.amount(balance));
            w.posting(code, line.day, line.cents, cells);
        }
        w.row({account, "", "", u.total, u.amount(debits), u.amount(credits)});
        if (u.closing != nullptr && u.balance_column)
            w.row({account, u.date(Day{2024, 3, 31}), "", u.closing, "", "", u.amount(balance)});
    }
    return s;
}

// Ethiopia, in Amharic (Ge'ez script): "የመክፈቻ ቀሪ ሂሳብ" opens each account, "ጠቅላላ ድምር" sums it and
// "የመዝጊያ ቀሪ ሂሳብ" closes it, beside a running balance.
inline Shape et_amharic_opening_and_total() {
    return unheld_words({"et_amharic_opening_and_total",
                         "\u12E8\u1202\u1233\u1265 \u1218\u12DD\u1308\u1265",
                         "\u12A0\u1320\u1243\u120B\u12ED \u12E8\u1202\u1233\u1265 \u1218\u12DD\u1308\u1265 2024",
                         {{"1110", "Cash"}, {"4100", "Sales"}},
                         "\u12E8\u1218\u12AD\u1348\u127B \u1240\u122A \u1202\u1233\u1265",
                         "\u1320\u1245\u120B\u120B \u12F5\u121D\u122D",
                         "\u12E8\u1218\u12DD\u130A\u12EB \u1240\u122A \u1202\u1233\u1265",
                         "\u12AD\u134D\u12EB",
                         dmy_slash,
                         point,
                         true,
                         false,
                         401});
}

// Mongolia, in the traditional script: account headings "1010 ᠪᠡᠯᠡᠨ ᠮᠥᠩᠭᠥ", each opening with
// "ᠡᠬᠢᠨ ᠦ ᠦᠯᠡᠳᠡᠭᠳᠡᠯ" and summed by "ᠨᠡᠶᠢᠲᠡ ᠳᠦᠩ" beneath, no running balance.
inline Shape mn_traditional_script_headings() {
    return unheld_words({"mn_traditional_script_headings",
                         "Ledger",
                         "Ledger 2024.03",
                         {{"1010", "\u182A\u1821\u182F\u1821\u1828 \u182E\u1825\u1829\u182D\u1825"},
                          {"6010", "\u1832\u1820\u182F\u1824\u1828"}},
                         "\u1821\u182C\u1822\u1828 \u1826 \u1826\u182F\u1821\u1833\u1821\u182D\u1833\u1821\u182F",
                         "\u1828\u1821\u1836\u1822\u1832\u1821 \u1833\u1826\u1829",
                         nullptr,
                         "\u1832\u1825\u182F\u182A\u1824\u1837",
                         dmy_dot,
                         point,
                         false,
                         true,
                         409});
}

// Belarus: "Сальда на пачатак" and "Усяга па рахунку", a decimal comma with no-break spaces
// between the thousands, and no running balance.
inline Shape by_salda_na_pachatak_usiaha() {
    return unheld_words({"by_salda_na_pachatak_usiaha",
                         "\u041A\u043D\u0456\u0433\u0430",
                         "\u0413\u0430\u043B\u043E\u045E\u043D\u0430\u044F \u043A\u043D\u0456\u0433\u0430",
                         {{"50", "Cash"}, {"90.1", "Revenue"}, {"44", "Selling costs"}},
                         "\u0421\u0430\u043B\u044C\u0434\u0430 \u043D\u0430 \u043F\u0430\u0447\u0430\u0442\u0430\u043A",
                         "\u0423\u0441\u044F\u0433\u0430 \u043F\u0430 \u0440\u0430\u0445\u0443\u043D\u043A\u0443",
                         nullptr,
                         "\u0410\u043F\u043B\u0430\u0442\u0430",
                         dmy_dot,
                         comma_spaced,
                         false,
                         false,
                         419});
}

// Jordan, in Arabic: "رصيد بداية الفترة" opens each account, "مجموع الحساب" sums it and
// "رصيد نهاية الفترة" closes it, beside a running balance.
inline Shape jo_raseed_bidayat_alfatra() {
    return unheld_words({"jo_raseed_bidayat_alfatra",
                         "GL",
                         "\u062F\u0641\u062A\u0631 \u0627\u0644\u0623\u0633\u062A\u0627\u0630",
                         {{"1101", "Cash"}, {"4101", "Sales"}},
                         "\u0631\u0635\u064A\u062F \u0628\u062F\u0627\u064A\u0629 \u0627\u0644\u0641\u062A\u0631\u0629",
                         "\u0645\u062C\u0645\u0648\u0639 \u0627\u0644\u062D\u0633\u0627\u0628",
                         "\u0631\u0635\u064A\u062F \u0646\u0647\u0627\u064A\u0629 \u0627\u0644\u0641\u062A\u0631\u0629",
                         "\u0641\u0627\u062A\u0648\u0631\u0629",
                         dmy_slash,
                         point,
                         true,
                         false,
                         421});
}

// Ireland, in Irish: "Iarmhéid tosaigh" opens each account and "Iomlán" sums it, beside a running
// balance.
inline Shape ie_iarmheid_tosaigh_iomlan() {
    return unheld_words({"ie_iarmheid_tosaigh_iomlan",
                         "Mórleabhar",
                         "Mórleabhar Márta 2024",
                         {{"1200", "Banc"}, {"4000", "Díolacháin"}, {"7100", "Cíos"}},
                         "Iarmhéid tosaigh",
                         "Iomlán",
                         nullptr,
                         "Íocaíocht",
                         dmy_slash,
                         point,
                         true,
                         false,
                         431});
}

// Morocco, in French: account headings "5141 Banque", "Reprise de solde" opening each, "Cumul du
// compte" summing it and "Solde fin de période" closing it, a decimal comma with no-break spaces
// between the thousands beside a running balance.
inline Shape ma_reprise_de_solde_cumul() {
    return unheld_words({"ma_reprise_de_solde_cumul",
                         "Grand livre",
                         "Grand livre du 01/03/2024 au 31/03/2024",
                         {{"5141", "Banque"}, {"7111", "Ventes de marchandises"}},
                         "Reprise de solde",
                         "Cumul du compte",
                         "Solde fin de p\u00E9riode",
                         "R\u00E8glement",
                         dmy_slash,
                         comma_spaced,
                         true,
                         true,
                         433});
}

// ---------------------------------------------------------------------------------------------
// Minus signs as typeset, two spellings of one currency, headings of the sides and a heading
// that also opens its account.

// The United Kingdom, typeset: one signed column whose credits carry the minus sign U+2212
// ("−8,541.76"), beside a running balance that proves debits positive.
inline Shape gb_typeset_minus_signs() {
    Shape s{.name = "gb_typeset_minus_signs"};
    SheetWriter w(s, "Nominal Ledger");
    w.row({"Nominal Ledger Report"});
    w.row({"Date", "Account", "Reference", "Description", "Amount", "Balance"});
    int seed = 451;
    for (const char* code : {"1200", "4000"}) {
        std::int64_t balance = 0;
        for (const Line& l : lines_of(seed++, 9)) {
            balance += l.cents;
            w.posting(code, l.day, l.cents,
                      {day_first(l.day, '/'), code, "J" + std::to_string(l.day.day), "Posting",
                       (l.cents < 0 ? "\u2212" : "") + point(l.cents), (balance < 0 ? "\u2212" : "") + point(balance)});
        }
    }
    return s;
}

// Ghana: the cedi written "GH₵ 1,234.00" on most lines and "GH¢1,234.00" on others, credits with
// a minus sign before the token. Both spellings are asked before Import; accepted, both read.
inline Shape gh_cedi_two_spellings() {
    Shape s{.name = "gh_cedi_two_spellings",
            .outcome = Outcome::asks,
            .asks = {"'GH\u20B5'", "'GH\u00A2'"},
            .answered = {{"currency_token:GH\u20B5", "accept"}, {"currency_token:GH\u00A2", "accept"}}};
    SheetWriter w(s, "General Ledger");
    w.row({"General Ledger - Example Ghana Ltd"});
    w.row({"Date", "Account", "Voucher No.", "Description", "Debit", "Credit"});
    int seed = 461;
    int n = 0;
    for (const char* code : {"1010", "4010", "5010"}) {
        for (const Line& l : lines_of(seed++, 8)) {
            const std::string text = (++n % 3 == 0 ? "GH\u00A2" : "GH\u20B5 ") + point(l.cents);
            auto [debit, credit] = sides(l.cents, text);
            w.posting(code, l.day, l.cents,
                      {day_first(l.day, '/'), code, "PV" + std::to_string(n), "Payment", debit, credit});
        }
    }
    return s;
}

// Italy: "Dare"/"Avere" for the sides, "Descrizione" and "Riferimento", an account column.
inline Shape it_dare_avere_headings() {
    Shape s{.name = "it_dare_avere_headings"};
    SheetWriter w(s, "Mastrino");
    w.row({"Mastrino contabile marzo 2024"});
    w.row({"Data", "Conto", "Riferimento", "Descrizione", "Dare", "Avere"});
    int seed = 471;
    for (const char* code : {"1810", "5810"}) {
        for (const Line& l : lines_of(seed++, 7)) {
            auto [debit, credit] = sides(l.cents, money(l.cents, ',', "."));
            w.posting(code, l.day, l.cents,
                      {day_first(l.day, '/'), code, "FT" + std::to_string(l.day.day), "Fattura", debit, credit});
        }
    }
    return s;
}

// Ghana again, as some packages print account cards: each heading "1000 GCB current account" also
// carries the account's opening balance beside "Opening balance"; the postings beneath leave the
// heading's column blank.
inline Shape gh_heading_carries_opening_balance() {
    Shape s{.name = "gh_heading_carries_opening_balance"};
    SheetWriter w(s, "Account Cards");
    w.row({"Account cards, March 2024"});
    w.row({"", "Date", "Description", "Debit", "Credit", "Balance"});
    int seed = 481;
    for (const auto& [code, name] : std::vector<std::pair<std::string, std::string>>{{"1000", "GCB current account"},
                                                                                     {"2100", "Trade payables"}}) {
        std::int64_t balance = 5338568 + 1000 * seed;
        w.row({code + " " + name, "", "Opening balance", point(balance), "", point(balance)});
        for (const Line& l : lines_of(seed++, 6)) {
            balance += l.cents;
            auto [debit, credit] = sides(l.cents, point(l.cents));
            w.posting(
                code, l.day, l.cents,
                {"", day_first(l.day, '/'), "Transfer", debit, credit, (balance < 0 ? "-" : "") + point(balance)});
        }
    }
    return s;
}

// Croatia: one unsigned amount column beside "D/P" (duguje, potražuje) on every line: the column
// is the side, its credit mark asked; answered, every posting lands on its own side.
inline Shape hr_duguje_potrazuje_marks() {
    Shape s{.name = "hr_duguje_potrazuje_marks",
            .outcome = Outcome::asks,
            .asks = {"'P'"},
            .answered = {{"indicator_mark:p", "credit"}}};
    SheetWriter w(s, "Glavna knjiga");
    w.row({"Glavna knjiga 01.03.2024 - 31.03.2024"});
    w.row({"Datum", "Konto", "Opis", "Amount", "D/P"});
    int seed = 491;
    for (const char* code : {"1000", "2200", "7500"}) {
        for (const Line& l : lines_of(seed++, 8)) {
            w.posting(code, l.day, l.cents,
                      {day_first(l.day, '.'), code, "Uplata", point(l.cents), l.cents < 0 ? "P" : "D"});
        }
    }
    return s;
}

// Ukraine, a journal: accounts come back line after line, and each month closes with a dated
// "Разом за <month>" row per account printing its month's turnover on one side.
inline Shape ua_journal_month_totals() {
    Shape s{.name = "ua_journal_month_totals"};
    SheetWriter w(s, "\u0416\u0443\u0440\u043D\u0430\u043B");
    w.row({"\u0416\u0443\u0440\u043D\u0430\u043B-\u043E\u0440\u0434\u0435\u0440 2024"});
    w.row({"Date", "Account", "Document", "Description", "Debit", "Credit"});
    // March and April: months of the financial year.
    const char* const months[] = {"\u0431\u0435\u0440\u0435\u0437\u0435\u043D\u044C",
                                  "\u043A\u0432\u0456\u0442\u0435\u043D\u044C"};
    int n = 0;
    for (int month = 3; month <= 4; ++month) {
        std::int64_t turnover = 0;
        for (const Line& l : lines_of(499 + month, 6, 2024, month)) {
            const std::int64_t cents = l.cents < 0 ? -l.cents : l.cents;
            turnover += cents;
            const std::string doc = "\u0414-" + std::to_string(++n);
            w.posting("311", l.day, cents,
                      {day_first(l.day, '.'), "311", doc, "\u041E\u043F\u043B\u0430\u0442\u0430", point(cents), ""});
            w.posting("361", l.day, -cents,
                      {day_first(l.day, '.'), "361", doc, "\u041E\u043F\u043B\u0430\u0442\u0430", "", point(cents)});
        }
        const std::string last = day_first(Day{2024, month, month == 3 ? 31 : 30}, '.');
        const std::string words = std::string("\u0420\u0430\u0437\u043E\u043C \u0437\u0430 ") + months[month - 3];
        w.row({last, "311", "", words, point(turnover), ""});
        w.row({last, "361", "", words, "", point(turnover)});
    }
    return s;
}

// Kenya, in Swahili: the balance sheet's accounts open with "Salio la kuanzia" beside a running
// balance at its own amount, the income account with a posting, and no account prints a total:
// the opening rows are asked before Import, and the answer sets them aside.
inline Shape ke_salio_la_kuanzia_some_accounts() {
    Shape s{.name = "ke_salio_la_kuanzia_some_accounts",
            .outcome = Outcome::asks,
            .asks = {"'Salio la kuanzia'"},
            .answered = {{"opening_lines", "balances"}}};
    SheetWriter w(s, "Leja Kuu");
    w.row({"Leja Kuu - Machi 2024"});
    w.row({"Account", "Date", "Voucher No.", "Description", "Debit", "Credit", "Balance"});
    int seed = 511;
    int n = 0;
    for (const char* code : {"1100", "1200", "2100", "4100"}) {
        std::int64_t balance = 0;
        if (code[0] != '4') {
            balance = 2500000 + 10000 * seed;
            w.row({code, "01/03/2024", "", "Salio la kuanzia", point(balance), "", point(balance)});
        }
        for (const Line& l : lines_of(seed++, 6)) {
            balance += l.cents;
            auto [debit, credit] = sides(l.cents, point(l.cents));
            w.posting(code, l.day, l.cents,
                      {code, day_first(l.day, '/'), "JV" + std::to_string(++n), "Malipo", debit, credit,
                       (balance < 0 ? "-" : "") + point(balance)});
        }
    }
    return s;
}

// ---------------------------------------------------------------------------------------------

// ---------------------------------------------------------------------------------------------
// General-ledger reports of further countries, each account opened, summed and closed in its
// own words beside a running balance.

// Colombia: the auxiliary book by account ("Libro Auxiliar"), "Saldo inicial" to "Saldo final", decimal comma.
inline Shape co_libro_auxiliar_saldo_inicial() {
    return local_ledger({"co_libro_auxiliar_saldo_inicial",
                         "Libro Auxiliar",
                         "Libro auxiliar por cuenta - marzo de 2024",
                         {"110505", "413524"},
                         "Saldo inicial",
                         "Total cuenta",
                         "Saldo final",
                         "Factura de venta",
                         dmy_slash,
                         comma_decimal,
                         601});
}

// Ecuador: "Mayor General" with "Saldo anterior" and "Saldo actual", point decimals in US dollars.
inline Shape ec_mayor_general_saldo_anterior() {
    return local_ledger({"ec_mayor_general_saldo_anterior",
                         "Mayor General",
                         "Mayor General del 01/03/2024 al 31/03/2024",
                         {"1.1.1.01", "4.1.1.01"},
                         "Saldo anterior",
                         "Total",
                         "Saldo actual",
                         "Venta de mercaderia",
                         dmy_slash,
                         point,
                         603});
}

// Uruguay: "Saldo inicial", "Totales" and "Saldo final" with a decimal comma.
inline Shape uy_mayor_saldo_inicial_totales() {
    return local_ledger({"uy_mayor_saldo_inicial_totales",
                         "Mayor",
                         "Libro Mayor - Marzo 2024",
                         {"1111", "4111"},
                         "Saldo inicial",
                         "Totales",
                         "Saldo final",
                         "Cobranza",
                         dmy_slash,
                         comma_decimal,
                         605});
}

// Costa Rica: "Saldo Inicial" and "Total Cuenta", no closing line.
inline Shape cr_mayor_auxiliar_total_cuenta() {
    return local_ledger({"cr_mayor_auxiliar_total_cuenta",
                         "Auxiliar",
                         "Mayor auxiliar de cuentas",
                         {"1-01-01", "4-01-01"},
                         "Saldo Inicial",
                         "Total Cuenta",
                         nullptr,
                         "Venta de contado",
                         dmy_slash,
                         point,
                         607});
}

// Panama: "Saldo anterior" and "Total", balboas written as dollars with a point.
inline Shape pa_mayor_saldo_anterior() {
    return local_ledger({"pa_mayor_saldo_anterior",
                         "Mayor",
                         "Mayor general - marzo 2024",
                         {"101", "401"},
                         "Saldo anterior",
                         "Total",
                         nullptr,
                         "Deposito",
                         dmy_slash,
                         point,
                         609});
}

// Senegal (SYSCOHADA): "Report à nouveau" opens each account, "Total compte" sums it, spaced thousands and a decimal
// comma.
inline Shape sn_grand_livre_report_a_nouveau() {
    return local_ledger({"sn_grand_livre_report_a_nouveau",
                         "Grand livre",
                         "Grand livre des comptes du 01/03/2024 au 31/03/2024",
                         {"521100", "701100"},
                         "Report à nouveau",
                         "Total compte",
                         "Solde final",
                         "Facture client",
                         dmy_slash,
                         comma_spaced,
                         611});
}

// Côte d'Ivoire: "Solde initial" and "Total" under French words, spaced thousands.
inline Shape ci_grand_livre_solde_initial() {
    return local_ledger({"ci_grand_livre_solde_initial",
                         "Grand livre",
                         "Grand livre général - mars 2024",
                         {"5211", "7011"},
                         "Solde initial",
                         "Total",
                         nullptr,
                         "Encaissement",
                         dmy_slash,
                         comma_spaced,
                         613});
}

// Algeria: "Solde antérieur" and "Total", amounts with spaced thousands.
inline Shape dz_grand_livre_solde_anterieur() {
    return local_ledger({"dz_grand_livre_solde_anterieur",
                         "Grand livre",
                         "Grand livre - Exercice 2024",
                         {"512", "700"},
                         "Solde antérieur",
                         "Total",
                         nullptr,
                         "Vente",
                         dmy_slash,
                         comma_spaced,
                         615});
}

// Tunisia: "Solde initial", "Total" and "Solde final", point decimals.
inline Shape tn_grand_livre_solde_initial_final() {
    return local_ledger({"tn_grand_livre_solde_initial_final",
                         "GL",
                         "Grand livre du 01/03/2024 au 31/03/2024",
                         {"532", "701"},
                         "Solde initial",
                         "Total",
                         "Solde final",
                         "Reglement",
                         dmy_slash,
                         point,
                         617});
}

// Angola: the general ledger ("Razão") with "Saldo inicial" and "Saldo final", a decimal comma.
inline Shape ao_razao_saldo_inicial() {
    return local_ledger({"ao_razao_saldo_inicial",
                         "Razão",
                         "Razão Geral - Março 2024",
                         {"43", "61"},
                         "Saldo inicial",
                         "Total",
                         "Saldo final",
                         "Recebimento",
                         dmy_slash,
                         comma_decimal,
                         619});
}

// Mozambique: "Saldo anterior" and "Total da conta", spaced thousands.
inline Shape mz_razao_saldo_anterior() {
    return local_ledger({"mz_razao_saldo_anterior",
                         "Razão",
                         "Extracto de conta - Março de 2024",
                         {"1.1", "7.1"},
                         "Saldo anterior",
                         "Total da conta",
                         nullptr,
                         "Venda",
                         dmy_slash,
                         comma_spaced,
                         621});
}

// Philippines: "Beginning Balance" and "Ending Balance", dates month first.
inline Shape ph_beginning_ending_balance_month_first() {
    return local_ledger({"ph_beginning_ending_balance_month_first",
                         "General Ledger",
                         "General Ledger - March 2024",
                         {"1010", "4010"},
                         "Beginning Balance",
                         "Total",
                         "Ending Balance",
                         "Collection",
                         month_first,
                         point,
                         623});
}

// Tanzania: "Balance b/f" and "Balance c/f", Swahili narratives.
inline Shape tz_balance_bf_cf() {
    return local_ledger({"tz_balance_bf_cf",
                         "GL",
                         "General ledger detail report March 2024",
                         {"1001", "4001"},
                         "Balance b/f",
                         "Total",
                         "Balance c/f",
                         "Mauzo",
                         dmy_slash,
                         point,
                         625});
}

// Uganda: "Opening Balance", "Total" and "Closing Balance" around each account.
inline Shape ug_opening_closing_balance() {
    return local_ledger({"ug_opening_closing_balance",
                         "General Ledger",
                         "General ledger for the period 01/03/2024 to 31/03/2024",
                         {"110", "410"},
                         "Opening Balance",
                         "Total",
                         "Closing Balance",
                         "Receipt",
                         dmy_slash,
                         point,
                         627});
}

// Botswana: "Balance brought forward" and "Totals", pula with a point.
inline Shape bw_balance_brought_forward_totals() {
    return local_ledger({"bw_balance_brought_forward_totals",
                         "Ledger",
                         "Detailed general ledger - March 2024",
                         {"8400", "1000"},
                         "Balance brought forward",
                         "Totals",
                         nullptr,
                         "Invoice",
                         dmy_slash,
                         point,
                         629});
}

// Fiji: "Opening Balance" and "Total" beneath each account.
inline Shape fj_opening_balance_total() {
    return local_ledger({"fj_opening_balance_total",
                         "GL",
                         "General Ledger Report",
                         {"1-1100", "4-1000"},
                         "Opening Balance",
                         "Total",
                         nullptr,
                         "Sales receipt",
                         dmy_slash,
                         point,
                         631});
}

// Paraguay: one "Importe" column read debits positive, beside a "Saldo" that each account keeps
// in its own natural sign (sales and payables positive when in credit): the balance moving against
// some accounts proves only that one of the two columns carries each account's sign, so which sign
// is a debit is asked; answered, every posting imports on its own side.
inline Shape py_signed_amount_natural_balance() {
    Shape s{.name = "py_signed_amount_natural_balance",
            .outcome = Outcome::asks,
            .asks = {"either the amounts or the balance carry each account's own sign"},
            .answered = {{"signed_direction", "debit_positive"}}};
    SheetWriter w(s, "Mayor");
    w.row({"Libro Mayor - Marzo 2024"});
    w.row({"Date", "Account", "Reference", "Description", "Amount", "Balance"});
    const struct {
        const char* code;
        int nature;  // +1 kept debits positive, -1 credits positive
    } accounts[] = {{"1.1.1.01", 1}, {"4.1.1.01", -1}, {"5.1.1.01", 1}, {"2.1.1.01", -1}};
    int seed = 641;
    for (const auto& a : accounts) {
        std::int64_t balance = 0;
        int n = 0;
        for (const Line& l : lines_of(seed++, 8)) {
            // Each account mostly on its own side, so that its balance stays on it.
            const std::int64_t cents = (l.cents < 0 ? -l.cents : l.cents) * a.nature * (n % 4 == 3 ? -1 : 1);
            balance += cents;
            w.posting(a.code, l.day, cents,
                      {day_first(l.day, '/'), a.code, "AS-" + std::to_string(++n), "Movimiento",
                       comma_decimal_signed(cents), comma_decimal_signed(balance * a.nature)});
        }
    }
    return s;
}

// ---------------------------------------------------------------------------------------------
// Whole readings the sheet's own figures refuse: a date column a spreadsheet filled in the other
// order, a journal whose entries one sign leaves unbalanced, amounts in several currencies.

// The serial day number a spreadsheet stores for a date (1 January 1900 is day 1).
inline long date_serial(Day d) {
    // Days from 1 March of year 0 in the proleptic Gregorian calendar.
    const auto days = [](long y, long m, long day) {
        y -= m <= 2;
        const long era = (y >= 0 ? y : y - 399) / 400;
        const long yoe = y - era * 400;
        const long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + day - 1;
        return era * 146097 + yoe * 365 + yoe / 4 - yoe / 100 + doy;
    };
    return days(d.year, d.month, d.day) - days(1899, 12, 30);
}

// United States: a journal-lines CSV as a US system writes it (columns Entity, JournalID, LineNo,
// PostingDate, AccountCode, Currency, Debit, Credit, Department, Description, ExternalRef; each
// journal two lines with the other side 0.00; dates month-first without leading zeros), opened in
// a spreadsheet set to day first: "3/5/2024" became a date cell holding 3 May, "3/14/2024" stayed
// text. No order reads both: the read asks, naming the way out, and nothing is stored.
inline Shape us_journal_csv_opened_day_first() {
    Shape s{.name = "us_journal_csv_opened_day_first",
            .outcome = Outcome::asks,
            .asks = {"open the file again in a spreadsheet set to read its dates month-first"}};
    SheetWriter w(s, "journal_lines");
    w.row({"Entity", "JournalID", "LineNo", "PostingDate", "AccountCode", "Currency", "Debit", "Credit", "Department",
           "Description", "ExternalRef"});
    int journal = 1001;
    for (const Line& l : lines_of(611, 12)) {
        const std::int64_t cents = l.cents < 0 ? -l.cents : l.cents;
        const std::string text =
            std::to_string(l.day.month) + "/" + std::to_string(l.day.day) + "/" + std::to_string(l.day.year);
        // A day-first spreadsheet reads what it can as day first: the day and the month swapped.
        const std::string date =
            l.day.day <= 12 ? ledger_shapes::date_cell(date_serial({l.day.year, l.day.day, l.day.month})) : text;
        const std::string id = "J" + std::to_string(journal++);
        w.posting(
            "610000", l.day, cents,
            {"NS01", id, "1", date, "610000", "USD", point(cents), "0.00", "SALES", "Marketing", "NS01:" + id + ":1"});
        w.posting(
            "200000", l.day, -cents,
            {"NS01", id, "2", date, "200000", "USD", "0.00", point(cents), "SALES", "Marketing", "NS01:" + id + ":2"});
    }
    return s;
}

// Rows that name two accounts

// Brazil: a journal of entries as Brazilian accounting systems export and import them, one
// booking a row: "Data", the document, "Conta Débito" and "Conta Crédito" (dotted codes of one
// chart) and one unsigned "Valor" with a decimal comma, then the narrative ("Histórico").
inline Shape br_lancamentos_conta_debito_conta_credito() {
    Shape s{.name = "br_lancamentos_conta_debito_conta_credito"};
    SheetWriter w(s, "Lançamentos");
    w.row({"Lançamentos Contábeis - 01/03/2024 a 31/03/2024"});
    w.row({"Data", "Documento", "Conta Débito", "Conta Crédito", "Valor", "Histórico"});
    const struct {
        const char* debit;
        const char* credit;
        const char* text;
    } kinds[] = {{"1.1.1.02", "3.1.1.01", "Venda à vista"},
                 {"4.1.2.03", "1.1.1.02", "Pagamento de aluguel"},
                 {"1.1.3.01", "1.1.2.01", "Compra de mercadorias"},
                 {"2.1.1.01", "1.1.1.02", "Pagamento a fornecedor"}};
    int n = 0;
    for (const Line& l : lines_of(701, 12)) {
        const auto& k = kinds[n % 4];
        const std::int64_t cents = l.cents < 0 ? -l.cents : l.cents;
        w.booking(
            k.debit, k.credit, l.day, cents,
            {day_first(l.day, '/'), "NF " + std::to_string(1200 + n), k.debit, k.credit, comma_decimal(cents), k.text});
        ++n;
    }
    return s;
}

// Korea: a voucher journal as a general-accounting system outputs it to Excel (entry date, voucher
// number, account, description), its one amount column printing each account in its own sign:
// receipts and sales both positive. Read with one sign, the receipts' vouchers add to twice their
// amount; the vouchers balance only with the sales and payables read the other way, which the read
// asks on both roads, and the answer imports every line on its own side.
inline Shape kr_voucher_journal_natural_signs() {
    Shape s{.name = "kr_voucher_journal_natural_signs",
            .outcome = Outcome::asks,
            .asks = {"entries numbered in 'Voucher No.' do not balance"},
            .answered = {{"entries_balance", "credits_in_second"}}};
    SheetWriter w(s, "Journal");
    w.row({"Journal"});
    w.row({"Date", "Voucher No.", "Account", "Description", "Amount"});
    int voucher = 1;
    for (const Line& l : lines_of(631, 10)) {
        const std::int64_t cents = l.cents < 0 ? -l.cents : l.cents;
        const std::string no = "V24-00" + two(voucher++);
        // Sales received into the bank, or a supplier's bill paid from it.
        const bool sale = l.cents > 0;
        const char* debit = sale ? "10300" : "25100";
        const char* credit = sale ? "40100" : "10300";
        // The bank prints its debits positive, sales and payables their credits.
        const auto printed = [&](const char* account, bool debit_side) {
            const bool positive = (std::string(account) == "10300") == debit_side;
            return (positive ? "" : "-") + point(cents);
        };
        const char* words = sale ? "Sales receipt" : "Supplier paid";
        w.posting(debit, l.day, cents, {iso(l.day), no, debit, words, printed(debit, true)});
        w.posting(credit, l.day, -cents, {iso(l.day), no, credit, words, printed(credit, false)});
    }
    return s;
}

// Korea: the same system's journal in several currencies: each voucher's lines in their entry
// currency (USD, EUR or KRW) under "Debit" and "Credit", named in "Currency", and every line again
// in won, the company's own currency, under one signed "Amount (KRW)". The two disagree on every
// foreign line: the read asks which holds the company's amounts; answered, each line imports in won,
// its side proven by the pair beside it.
inline Shape kr_journal_entry_currencies_won_amount() {
    Shape s{.name = "kr_journal_entry_currencies_won_amount",
            .outcome = Outcome::asks,
            .asks = {"A ledger's amounts are in the company's own currency"},
            .answered = {{"amount_currency", "signed_column"}}};
    SheetWriter w(s, "Journal");
    w.row({"Journal"});
    w.row({"Date", "Voucher No.", "Account", "Description", "Currency", "Debit", "Credit", "Amount (KRW)"});
    const auto won_text = [](std::int64_t won) {
        const std::string digits = std::to_string(won < 0 ? -won : won);
        std::string out;
        for (std::size_t i = 0; i < digits.size(); ++i) {
            if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
            out += digits[i];
        }
        return (won < 0 ? "-" : "") + out;
    };
    const struct {
        const char* code;
        std::int64_t rate;  // won to one unit; 0 for the won itself
    } currencies[] = {{"USD", 1350}, {"EUR", 1480}, {"KRW", 0}};
    int voucher = 1, i = 0;
    for (const Line& l : lines_of(641, 12)) {
        const auto& currency = currencies[i++ % 3];
        const std::int64_t magnitude = l.cents < 0 ? -l.cents : l.cents;
        const std::int64_t units = magnitude / 100;
        const std::int64_t won = currency.rate ? units * currency.rate : magnitude;
        const std::string entered = currency.rate ? point(units * 100) : won_text(won);
        const std::string no = "V24-00" + two(voucher++);
        const bool sale = l.cents > 0;
        const char* debit = sale ? "10300" : "52000";
        const char* credit = sale ? "40100" : "10300";
        const char* words = sale ? "Export sale" : "Freight paid";
        w.posting(debit, l.day, won * 100, {iso(l.day), no, debit, words, currency.code, entered, "", won_text(won)});
        w.posting(credit, l.day, -won * 100,
                  {iso(l.day), no, credit, words, currency.code, "", entered, won_text(-won)});
    }
    return s;
}

// Cards of different accounts side by side, a signed journal of bare codes, and a ledger that runs
// past the financial year.

// Indonesia, as a small-business bookkeeping application exports its "Buku Besar": one sheet per
// account named by its code and name ("101 Kas"), headed Tanggal, Ref Type, Ref ID, Keterangan,
// Debit, Kredit, Saldo, opening with an undated "Saldo Awal" row and closing with "Saldo Akhir",
// whole rupiah grouped by points and the balance in each account's own direction. Each card starts
// on its own first posting, so the cards' periods overlap while their accounts do not: joined,
// nothing counts twice.
inline Shape id_buku_besar_sheet_per_account() {
    Shape s{.name = "id_buku_besar_sheet_per_account", .answers = {{"ledger_sheets", "join"}}};
    // Whole rupiah: "2.500.000".
    const auto rupiah = [](std::int64_t cents) {
        const std::string text = money(cents, ',', ".");
        return (cents < 0 ? "-" : "") + text.substr(0, text.size() - 3);
    };
    const struct {
        const char* sheet;
        const char* code;
        int first_day;
        int nature;  // +1 kept in debit, -1 in credit
        const char* ref_type;
    } accounts[] = {{"101 Kas", "101", 2, 1, "sale"},
                    {"102 Bank", "102", 5, 1, "purchase"},
                    {"401 Penjualan", "401", 8, -1, "sale"}};
    int seed = 661;
    for (const auto& a : accounts) {
        SheetWriter w(s, a.sheet);
        w.row({"Tanggal", "Ref Type", "Ref ID", "Keterangan", "Debit", "Kredit", "Saldo"});
        std::int64_t balance = a.nature * 500000000LL * (seed % 5 + 1);  // debits positive, in cents
        w.row({"", "", "", "Saldo Awal", "", "", rupiah(balance * a.nature)});
        int n = 0;
        for (const Line& l : lines_of(seed++, 8)) {
            const Day day{2024, 3, l.day.day + a.first_day - 1};
            const std::int64_t magnitude = (l.cents < 0 ? -l.cents : l.cents) * 1000;
            const std::int64_t cents = magnitude * a.nature * (n % 3 == 2 ? -1 : 1);
            balance += cents;
            auto [debit, credit] = sides(cents, rupiah(magnitude));
            w.posting(a.code, day, cents,
                      {day_first(day, '/'), a.ref_type, std::to_string(100 + ++n), "Transaksi " + std::to_string(n),
                       debit, credit, rupiah(balance * a.nature)});
        }
        w.row({"", "", "", "Saldo Akhir", "", "", rupiah(balance * a.nature)});
    }
    return s;
}

// ---------------------------------------------------------------------------------------------
// Headings no word names, read by what their columns hold; and the variants and languages of
// headings the words now know.

// Taiwan, in Traditional Chinese: a general ledger exported from a small business accounting
// package to a spreadsheet, one row per line with the account's code and name on every row, the
// voucher's date and number, and a running balance each account restarts from its balance carried
// forward. No heading is one the words know: the cells propose every column, and the balance rising
// with the left amount column proves it holds the debits.
inline Shape tw_gl_export_headings_by_content() {
    Shape s{.name = "tw_gl_export_headings_by_content"};
    SheetWriter w(s, "總分類帳");
    w.row({"範例股份有限公司"});
    w.row({"總分類帳"});
    w.row({"期間：2024/03/01 至 2024/03/31"});
    w.row({"會計項目", "項目名稱", "傳票日期", "傳票編號", "摘要", "借方金額", "貸方金額", "餘額"});
    int seed = 701;
    int voucher = 1;
    for (const auto& [code, name] : std::vector<std::pair<std::string, std::string>>{
             {"1101", "現金"}, {"4101", "銷貨收入"}, {"6112", "文具用品"}}) {
        std::int64_t balance = 300000 + 10000 * seed % 7;
        w.row({code, name, "", "", "上期結轉", "", "", point(balance)});
        for (const Line& l : lines_of(seed++, 8)) {
            balance += l.cents;
            auto [debit, credit] = sides(l.cents, point(l.cents));
            const std::string date = std::to_string(l.day.year) + "/" + two(l.day.month) + "/" + two(l.day.day);
            w.posting(
                code, l.day, l.cents,
                {code, name, date, "2024030" + std::to_string(voucher++), "傳票摘要第" + std::to_string(voucher) + "筆",
                 debit, credit, (balance < 0 ? "-" : "") + point(balance)});
        }
    }
    return s;
}

// Journals printed by entry: an entry's date, number and memo once, on its first row; its lines
// beneath give the account and the amounts. Each entry's lines balance.
struct EntryLine {
    std::string code;
    std::string name;
    std::int64_t cents = 0;  // debits positive
};
struct Entry {
    Day day;
    std::string number;
    std::string memo;
    std::vector<EntryLine> lines;
};

inline std::vector<Entry> balanced_entries(int seed, int count, const std::string& prefix) {
    const std::pair<const char*, const char*> accounts[] = {{"1010", "Cash"},
                                                            {"1200", "Receivables"},
                                                            {"2100", "Payables"},
                                                            {"4000", "Tuition fees"},
                                                            {"6100", "Supplies"}};
    std::vector<Entry> out;
    const std::vector<Line> days = lines_of(seed, count, 2024, 3);
    for (int i = 0; i < count; ++i) {
        Entry e{days[static_cast<std::size_t>(i)].day,
                prefix + std::to_string(i + 1),
                i % 2 ? "Fees received" : "Supplies bought",
                {}};
        const std::int64_t a = 1000 + (seed * 7919 + i * 4711) % 150000;
        const std::int64_t b = 500 + (seed * 104729 + i * 1299) % 90000;
        const auto& [d1, n1] = accounts[(i + 0) % 5];
        const auto& [d2, n2] = accounts[(i + 3) % 5];
        const auto& [c1, m1] = accounts[(i + 1) % 5];
        e.lines.push_back({d1, n1, a});
        if (i % 3 == 1) e.lines.push_back({d2, n2, b});
        e.lines.push_back({c1, m1, -(a + (i % 3 == 1 ? b : 0))});
        out.push_back(std::move(e));
    }
    return out;
}

// The United States, a journal print of an ERP's general ledger: each entry opens with a row of
// its date, entry number and memo alone, its lines beneath give the account, its description and
// the amount on its side ("-" on the other), and a blank row parts the entries.
inline Shape us_journal_print_entry_headings() {
    Shape s{.name = "us_journal_print_entry_headings"};
    SheetWriter w(s, "Journal Print");
    w.row({"Journal Print - General Journal - March 2024"});
    w.row({"Date", "Journal No.", "Description", "Account", "Account Name", "Debit", "Credit"});
    for (const Entry& e : balanced_entries(701, 9, "GJ")) {
        w.row({month_first(e.day), e.number, e.memo});
        for (const EntryLine& l : e.lines) {
            w.posting(
                l.code, e.day, l.cents,
                {"", "", "", l.code, l.name, l.cents > 0 ? point(l.cents) : "-", l.cents < 0 ? point(l.cents) : "-"});
        }
        w.row({});
    }
    return s;
}

// New Zealand, a travel system's journal list: each journal's header row gives its reference,
// date and description, its lines the account and the two sides, and its tail only the totals of
// both, without a word.
inline Shape nz_journal_header_lines_tail() {
    Shape s{.name = "nz_journal_header_lines_tail"};
    SheetWriter w(s, "Journals");
    w.row({"GL Journal List 01/03/2024 to 31/03/2024"});
    w.row({"Reference", "Date", "Description", "Account", "Debit", "Credit"});
    for (const Entry& e : balanced_entries(709, 8, "JNL")) {
        w.row({e.number, dmy_slash(e.day), e.memo});
        std::int64_t total = 0;
        for (const EntryLine& l : e.lines) {
            auto [debit, credit] = sides(l.cents, point(l.cents));
            if (l.cents > 0) total += l.cents;
            w.posting(l.code, e.day, l.cents, {"", "", l.name, l.code, debit, credit});
        }
        w.row({"", "", "", "", point(total), point(total)});
    }
    return s;
}

// The United States, a journal entry listing: the entry's date and reference on its first line
// only, beside its first account; the lines below leave both blank.
inline Shape us_journal_listing_first_line_dated() {
    Shape s{.name = "us_journal_listing_first_line_dated"};
    SheetWriter w(s, "Journal Entry Listing");
    w.row({"Journal Entry Listing - Detail"});
    w.row({"Account", "Date", "Reference", "Description", "Debit", "Credit"});
    for (const Entry& e : balanced_entries(719, 10, "JE-")) {
        bool first = true;
        for (const EntryLine& l : e.lines) {
            auto [debit, credit] = sides(l.cents, point(l.cents));
            w.posting(l.code, e.day, l.cents,
                      {l.code, first ? month_first(e.day) : "", first ? e.number : "", l.name, debit, credit});
            first = false;
        }
    }
    return s;
}

// Australia, as a training provider's management system exports its account transactions: one row
// per account leg, the bare code and the account's description in columns of their own beside its
// type, one signed Amount (debits positive), dates day first with hyphens, and the source, invoice,
// payment type and contact. Nothing in the sheet proves which sign is a debit, so it is asked.
inline Shape au_account_transactions_signed_bare_codes() {
    Shape s{.name = "au_account_transactions_signed_bare_codes",
            .outcome = Outcome::asks,
            .asks = {"Are its positive amounts debits or credits?"},
            .answered = {{"signed_direction", "debit_positive"}}};
    SheetWriter w(s, "AccountTransactions");
    w.row({"Transaction date", "Account code", "Account description", "Account type", "Amount", "Source",
           "Invoice number", "Payment type", "Contact name", "id"});
    const struct {
        const char* debit_code;
        const char* debit_name;
        const char* debit_type;
        const char* credit_code;
        const char* credit_name;
        const char* credit_type;
        const char* source;
    } legs[] = {{"11100", "Debtors", "asset", "41000", "Course fees", "income", "invoice line"},
                {"12000", "Bank", "asset", "11100", "Debtors", "asset", "payment in line"},
                {"61000", "Tutor wages", "expense", "12000", "Bank", "asset", "payment out line"}};
    int seed = 667;
    int id = 5000;
    for (const auto& leg : legs) {
        int n = 0;
        for (const Line& l : lines_of(seed++, 6)) {
            const std::int64_t cents = l.cents < 0 ? -l.cents : l.cents;
            const std::string when = day_first(l.day, '-');
            const std::string invoice = std::string(leg.source) == "invoice line" ? std::to_string(300 + n) : "";
            const std::string contact = "Student " + std::to_string(seed * 10 + n);
            w.posting(leg.debit_code, l.day, cents,
                      {when, leg.debit_code, leg.debit_name, leg.debit_type, point(cents), leg.source, invoice, "",
                       contact, std::to_string(++id)});
            w.posting(leg.credit_code, l.day, -cents,
                      {when, leg.credit_code, leg.credit_name, leg.credit_type, "-" + point(cents), leg.source, invoice,
                       "", contact, std::to_string(++id)});
            ++n;
        }
    }
    return s;
}

// Hong Kong, in Traditional Chinese: a journal ("日記帳") printing each voucher's lines by date and
// entry order, both sides of each voucher, and no balance. The cells propose every column; nothing
// in the sheet says which of the two amount columns holds the debits, so it is asked, naming both.
inline Shape hk_journal_sides_asked() {
    Shape s{.name = "hk_journal_sides_asked",
            .outcome = Outcome::asks,
            .asks = {"Which column holds the debits?"},
            .answered = {{"amount_columns", "columns:5,6"}}};
    SheetWriter w(s, "日記帳");
    w.row({"範例貿易有限公司"});
    w.row({"日記帳  2024年3月"});
    w.row({"日期", "傳票號碼", "科目編號", "科目名稱", "摘要", "借方", "貸方"});
    int voucher = 1;
    for (const Line& l : lines_of(733, 12)) {
        const std::int64_t magnitude = l.cents < 0 ? -l.cents : l.cents;
        const bool receipt = l.cents >= 0;
        const std::string number = "JV" + std::to_string(1000 + voucher);
        const std::string date = day_first(l.day, '/');
        const std::string memo = "憑單 " + std::to_string(voucher++);
        const std::pair<std::string, std::string> cash{"1001", "銀行存款"};
        const std::pair<std::string, std::string> other = receipt
                                                              ? std::pair<std::string, std::string>{"4001", "銷售收入"}
                                                              : std::pair<std::string, std::string>{"5201", "租金支出"};
        // A receipt debits the bank and credits sales; a payment debits rent and credits the bank.
        const auto& debited = receipt ? cash : other;
        const auto& credited = receipt ? other : cash;
        w.posting(debited.first, l.day, magnitude,
                  {date, number, debited.first, debited.second, memo, point(magnitude), ""});
        w.posting(credited.first, l.day, -magnitude,
                  {date, number, credited.first, credited.second, memo, "", point(magnitude)});
    }
    return s;
}

// Austria: a booking export of a bookkeeping package, one line per account and side
// ("Belegnummer", "Belegdatum", "Buchungstext", "Konto", "Gegenkonto", "Soll", "Haben",
// "Steuerschlüssel", "Kostenstelle"), each booking printed under both its accounts, a decimal comma
// with points between the thousands. "Belegdatum" is the document date.
inline Shape at_booking_export_belegdatum() {
    Shape s{.name = "at_booking_export_belegdatum"};
    SheetWriter w(s, "Buchungen");
    w.row({"Belegnummer", "Belegdatum", "Buchungstext", "Konto", "Gegenkonto", "Soll", "Haben", "Steuerschlüssel",
           "Kostenstelle"});
    int number = 1;
    for (const Line& l : lines_of(751, 10)) {
        const std::int64_t magnitude = l.cents < 0 ? -l.cents : l.cents;
        const std::string debited = l.cents >= 0 ? "2800" : "7200";
        const std::string credited = l.cents >= 0 ? "4000" : "2800";
        const std::string beleg = "AR" + std::to_string(2400 + number++);
        const std::string amount = money(magnitude, ',', ".");
        w.posting(debited, l.day, magnitude,
                  {beleg, day_first(l.day, '.'), "Buchung " + beleg, debited, credited, amount, "", "V20", "KST10"});
        w.posting(credited, l.day, -magnitude,
                  {beleg, day_first(l.day, '.'), "Buchung " + beleg, credited, debited, "", amount, "V20", "KST10"});
    }
    return s;
}

// Spain, in Catalan: the general ledger ("Llibre Major") of a bookkeeping package by sub-account,
// "Data", "Assentament", "Compte", "Concepte", "Deure", "Haver" and "Saldo", a decimal comma.
inline Shape es_llibre_major_deure_haver() {
    Shape s{.name = "es_llibre_major_deure_haver"};
    SheetWriter w(s, "Llibre Major");
    w.row({"Llibre Major"});
    w.row({"Exercici 2024 - del 01/03/2024 al 31/03/2024"});
    w.row({"Data", "Assentament", "Compte", "Concepte", "Deure", "Haver", "Saldo"});
    int seed = 761;
    int entry = 101;
    for (const char* code : {"5720001", "7000001"}) {
        std::int64_t balance = 0;
        for (const Line& l : lines_of(seed++, 9)) {
            balance += l.cents;
            auto [debit, credit] = sides(l.cents, money(l.cents, ',', "."));
            w.posting(code, l.day, l.cents,
                      {day_first(l.day, '/'), std::to_string(entry++), code, "Factura " + std::to_string(entry), debit,
                       credit, (balance < 0 ? "-" : "") + money(balance, ',', ".")});
        }
    }
    return s;
}

// Indonesia, as an open-source ERP's general ledger prints to XLSX: filter rows under the title,
// then per account a "101000 - Kas" heading, a blank row, the column headings again (Date, Entry,
// Journal, Account, Taxes, Partner, Ref - Label, Rec., Debit, Credit, Cumul. Bal.), an "Initial
// balance" row and an "Ending balance" row in the Partner column. Asked for the calendar year 2024
// against a financial year from March 2024 to February 2025: January's and February's postings fall
// outside it, a few of the year's, so they are imported as dated and counted on the card. The
// first account's heading stands above the first column headings, so whether the headings or the
// Account column name the account is asked first, and answered with the column.
inline Shape id_gl_account_blocks_calendar_year() {
    Shape s{.name = "id_gl_account_blocks_calendar_year", .answers = {{"account_source", "account_column"}}};
    SheetWriter w(s, "General Ledger");
    w.row({"General Ledger - PT Contoh Sejahtera - IDR"});
    w.row({"Date range filter", "From: 2024-01-01 To: 2024-12-31"});
    w.row({"Target moves filter", "All posted entries"});
    w.row({"Centralize filter", "No"});
    w.row({});
    const struct {
        const char* code;
        const char* name;
        const char* journal;
    } accounts[] = {{"101000", "Kas", "CSH1"}, {"121000", "Piutang Usaha", "INV"}};
    int seed = 673;
    for (const auto& a : accounts) {
        w.row({});
        w.row({std::string(a.code) + " - " + a.name});
        w.row({});
        w.row({"Date", "Entry", "Journal", "Account", "Taxes", "Partner", "Ref - Label", "Rec.", "Debit", "Credit",
               "Cumul. Bal."});
        // The balance brought from the year before, on its debit side.
        std::int64_t balance = 1500000 + 25000 * seed;
        w.row({"", "", "", "", "", "Initial balance", "", "", point(balance), point(0), point(balance)});
        std::int64_t debits = balance, credits = 0;  // the ending row sums the initial balance too
        int n = 0;
        for (int month = 1; month <= 12; month += 2) {
            for (const Line& l : lines_of(seed++, 2, 2024, month)) {
                const Day day{2024, month, l.day.day + 10};
                balance += l.cents;
                (l.cents >= 0 ? debits : credits) += l.cents;
                auto [debit, credit] = sides(l.cents, point(l.cents));
                w.posting(
                    a.code, day, l.cents,
                    {dmy_slash(day), std::string(a.journal) + "/2024/" + two(++n), a.journal, a.code, "",
                     "Pelanggan " + std::to_string(n), "jasa " + std::to_string(n), "", debit.empty() ? "0.00" : debit,
                     credit.empty() ? "0.00" : credit, (balance < 0 ? "-" : "") + point(balance)});
            }
        }
        w.row({"", "", "", "", "", "Ending balance", "", "", point(debits), point(credits),
               (balance < 0 ? "-" : "") + point(balance)});
    }
    return s;
}

// The side of a balance printed beside its magnitude.
inline std::string side_of(std::int64_t cents) { return cents < 0 ? "Cr" : "Dr"; }

// The United States, a property-management system's general ledger: each account's row gives its
// number, its name and its beginning balance with the balance's side in a column of its own; its
// lines give the date, the description, the document, "Debits" and "Credits" and the balance run
// on, its side beside it; a total line closes the account.
inline Shape us_gl_account_heading_balance_side() {
    Shape s{.name = "us_gl_account_heading_balance_side"};
    SheetWriter w(s, "General Ledger");
    w.row({"General Ledger - 03/01/2024 to 03/31/2024"});
    w.row({"Account", "Account Name", "Date", "Description", "Reference", "Debits", "Credits", "Balance", ""});
    const struct {
        const char* code;
        const char* name;
        std::int64_t opening;  // debits positive
    } accounts[] = {{"1060", "Bank Account: Chequing", 13819000},
                    {"2100", "Accounts Payable", -4412050},
                    {"4020", "Tuition Revenue", -9905525}};
    int seed = 731;
    for (const auto& a : accounts) {
        std::int64_t balance = a.opening;
        w.row({a.code, a.name, "", "", "", "", "", point(balance), side_of(balance)});
        std::int64_t debits = 0;
        std::int64_t credits = 0;
        int n = 0;
        for (const Line& l : lines_of(seed++, 6)) {
            balance += l.cents;
            (l.cents > 0 ? debits : credits) += l.cents > 0 ? l.cents : -l.cents;
            auto [debit, credit] = sides(l.cents, point(l.cents));
            w.posting(a.code, l.day, l.cents,
                      {"", "", month_first(l.day), "Batch posting", "JE-" + std::to_string(seed * 10 + ++n), debit,
                       credit, point(balance), side_of(balance)});
        }
        w.row({"", "", "", std::string("Total ") + a.code, "", point(debits), point(credits), point(balance),
               side_of(balance)});
    }
    return s;
}

// Bangladesh, in English: the ledger report of a shop's accounting module, "Voucher Date",
// "Account Id", "Account", "Particular Id", "Particulars", "L/F", "Debit Amount", "Credit Amount"
// and "Balance", one account after another with the balance restarting.
inline Shape bd_ledger_report_voucher_date() {
    Shape s{.name = "bd_ledger_report_voucher_date"};
    SheetWriter w(s, "Ledger");
    w.row({"Ledger Report"});
    w.row({"Voucher Date", "Account Id", "Account", "Particular Id", "Particulars", "L/F", "Debit Amount",
           "Credit Amount", "Balance"});
    int seed = 773;
    for (const auto& [code, name] :
         std::vector<std::pair<std::string, std::string>>{{"10101", "Cash in Hand"}, {"40101", "Sales Revenue"}}) {
        std::int64_t balance = 0;
        int folio = 1;
        for (const Line& l : lines_of(seed++, 8)) {
            balance += l.cents;
            auto [debit, credit] = sides(l.cents, point(l.cents));
            w.posting(code, l.day, l.cents,
                      {day_first(l.day, '/'), code, name, "P" + std::to_string(300 + folio), "Invoice payment",
                       std::to_string(folio), debit, credit, (balance < 0 ? "-" : "") + point(balance)});
            ++folio;
        }
    }
    return s;
}

// Germany: a booking batch as German bookkeeping exports it for the tax adviser: the amount
// without its sign ("Umsatz (ohne Soll/Haben-Kz)", a decimal comma and no grouping), the mark
// "S" or "H" saying the side of "Konto", the contra account ("Gegenkonto (ohne BU-Schlüssel)"),
// the tax key, the voucher date and number and the booking text. The marks are asked; answered,
// each row is two postings, "Konto" on the mark's side and "Gegenkonto" on the other. (The batch
// writes the voucher date as day and month; here it carries its year.)
inline Shape de_buchungsstapel_umsatz_sh_gegenkonto() {
    Shape s{.name = "de_buchungsstapel_umsatz_sh_gegenkonto",
            .outcome = Outcome::asks,
            .asks = {"'S'", "'H'"},
            .answered = {{"indicator_mark:s", "debit"}, {"indicator_mark:h", "credit"}}};
    SheetWriter w(s, "Buchungsstapel");
    w.row({"Umsatz (ohne Soll/Haben-Kz)", "Soll/Haben-Kennzeichen", "WKZ Umsatz", "Konto",
           "Gegenkonto (ohne BU-Schlüssel)", "BU-Schlüssel", "Belegdatum", "Belegfeld 1", "Buchungstext"});
    const struct {
        const char* konto;
        const char* gegenkonto;
        const char* key;
        const char* text;
    } kinds[] = {{"1200", "8400", "", "Erlöse Barverkauf"},
                 {"4930", "1200", "9", "Bürobedarf"},
                 {"10001", "8400", "", "Rechnung Kunde"},
                 {"1200", "10001", "", "Zahlung Kunde"},
                 {"4210", "1200", "", "Miete März"}};
    int n = 0;
    for (const Line& l : lines_of(711, 15)) {
        const auto& k = kinds[n % 5];
        // Mostly on the debit side of "Konto", now and then a reversal on its credit side.
        const std::int64_t size = l.cents < 0 ? -l.cents : l.cents;
        const std::int64_t cents = n % 7 == 6 ? -size : size;
        w.booking(k.konto, k.gegenkonto, l.day, cents,
                  {money(size, ',', ""), cents < 0 ? "H" : "S", "EUR", k.konto, k.gegenkonto, k.key,
                   day_first(l.day, '.'), "RE" + std::to_string(3100 + n), k.text});
        ++n;
    }
    return s;
}

// Czech Republic: a bookkeeping journal (deník) kept as a program's CSV: "Datum", the voucher
// ("Doklad"), the amount ("Částka", a decimal point), the narrative ("Popis"), then the debit
// account "MD" (má dáti) and the credit account "Dal", six-digit codes of the Czech chart.
inline Shape cz_denik_md_dal() {
    Shape s{.name = "cz_denik_md_dal"};
    SheetWriter w(s, "Deník");
    w.row({"Datum", "Doklad", "Částka", "Popis", "MD", "Dal", "Poznámka"});
    const struct {
        const char* md;
        const char* dal;
        const char* text;
    } kinds[] = {{"221000", "311000", "Úhrada faktury"},
                 {"501000", "321000", "Nákup materiálu"},
                 {"311000", "602000", "Tržby za služby"},
                 {"321000", "221000", "Úhrada dodavateli"},
                 {"518000", "211000", "Poštovné"}};
    int n = 0;
    for (const Line& l : lines_of(721, 15)) {
        const auto& k = kinds[n % 5];
        const std::int64_t cents = l.cents < 0 ? -l.cents : l.cents;
        w.booking(k.md, k.dal, l.day, cents,
                  {day_first(l.day, '.'), "ID" + std::to_string(100 + n), money(cents, '.', ""), k.text, k.md, k.dal,
                   n % 4 == 0 ? "" : "-"});
        ++n;
    }
    return s;
}

// Britain, a nominal ledger history: each account opens with "Account: <code> - <name>" in one
// cell, the column headings printed again beneath it, and an "Opening Balance as at :<date>" row;
// the first account's heading stands above the first column headings.
inline Shape gb_nominal_history_repeated_headings() {
    Shape s{.name = "gb_nominal_history_repeated_headings"};
    SheetWriter w(s, "Nominal History");
    w.row({"Nominal Ledger History"});
    const std::pair<const char*, const char*> accounts[] = {
        {"1", "Suspense B/S"}, {"1200", "Bank Current Account B/S"}, {"4000", "Sales P/L"}};
    int seed = 741;
    for (const auto& [code, name] : accounts) {
        w.row({std::string("Account: ") + code + " - " + name});
        w.row({"Date", "Reference", "Details", "Debit", "Credit", "Balance"});
        std::int64_t balance = 250000 + 1000 * seed;
        w.row({"Opening Balance as at :01/03/2024", "", "", "", "", (balance < 0 ? "-" : "") + point(balance)});
        for (const Line& l : lines_of(seed++, 6)) {
            balance += l.cents;
            auto [debit, credit] = sides(l.cents, point(l.cents));
            w.posting(code, l.day, l.cents,
                      {dmy_slash(l.day), "TR" + std::to_string(seed), "Transfer", debit, credit,
                       (balance < 0 ? "-" : "") + point(balance)});
        }
        w.row({});
    }
    return s;
}

// ---------------------------------------------------------------------------------------------
// Signs a number format hides, reversals and two-sided rows, and amounts carrying their sign or side

inline std::string signed_plain(std::int64_t cents) { return (cents < 0 ? "-" : "") + money(cents, '.', ""); }
inline std::string signed_point(std::int64_t cents) { return (cents < 0 ? "-" : "") + point(cents); }

// United States: a desktop accounting system's current ledger report saved to a workbook. Each
// account opens with a "Beginning Balance" line; credits are held negative in the Credit column
// under a format that shows them unsigned ("#,##0.00;#,##0.00"), as the report's own ledger
// prints them; the running balance, debits raising it, proves them credits. Dates month first.
inline Shape us_gl_credits_negative_unsigned_format() {
    Shape s{.name = "us_gl_credits_negative_unsigned_format"};
    SheetWriter w(s, "Current Ledger");
    w.row({"Harbor Supply Co."});
    w.row({"Current Ledger"});
    w.row({"For the Period Ended 03/31/2024"});
    w.row({"Account", "Date", "Reference", "Description", "Debit", "Credit", "Balance"});
    const struct {
        const char* code;
        std::int64_t opening;
    } accounts[] = {{"10100", 1250000}, {"40000", -830000}, {"60500", 0}};
    int seed = 701;
    int n = 0;
    for (const auto& a : accounts) {
        std::int64_t balance = a.opening;
        w.row({a.code, "", "", "Beginning Balance", "", "", signed_point(balance)});
        for (const Line& l : lines_of(seed++, 8)) {
            balance += l.cents;
            w.posting(
                a.code, l.day, l.cents,
                {a.code, month_first(l.day), "GJ-" + std::to_string(++n), "Entry", l.cents > 0 ? point(l.cents) : "",
                 l.cents < 0 ? ledger_shapes::unsigned_shown(signed_plain(l.cents)) : "", signed_point(balance)});
        }
    }
    return s;
}

// Iraq: a web accounting system's account statement in Iraqi dinars, which have no minor unit in
// use, each amount followed by the dinar's sign ("1,234,000 د.ع"), whose stop is the sign's own:
// the sign is asked as a currency, and, accepted, every posting imports. Dates day first.
inline Shape iq_account_statement_dinar_sign() {
    Shape s{.name = "iq_account_statement_dinar_sign",
            .outcome = Outcome::asks,
            .asks = {"'د.ع'"},
            .answered = {{"currency_token:د.ع", "accept"}}};
    SheetWriter w(s, "Statement");
    w.row({"كشف حساب - آذار 2024"});
    w.row({"Date", "Account", "Description", "Reference", "Debit", "Credit", "Balance"});
    const auto dinars = [](std::int64_t cents) {
        std::string text = money(cents, '.', ",");
        return (cents < 0 ? "-" : "") + text.substr(0, text.size() - 3) + " د.ع";
    };
    int seed = 711;
    int n = 0;
    for (const char* code : {"1101", "4101", "5201"}) {
        std::int64_t balance = 0;
        for (const Line& l : lines_of(seed++, 7)) {
            const std::int64_t cents = l.cents * 1000;  // whole dinars, many above a million
            balance += cents;
            w.posting(code, l.day, cents,
                      {day_first(l.day, '/'), code, "قيد يومية", "JV-" + std::to_string(++n),
                       cents > 0 ? dinars(cents) : "", cents < 0 ? dinars(-cents) : "", dinars(balance)});
        }
    }
    return s;
}

// India: an institution's cash ledger in detail (voucher number and type, ledger account,
// narration), one amount column in lakhs with the side written in brackets after each amount
// ("4,11,222.41 (Dr)"): the mark inside the amount is named before Import, with how to export the
// ledger so that it reads.
inline Shape in_cash_ledger_side_in_brackets() {
    Shape s{.name = "in_cash_ledger_side_in_brackets",
            .outcome = Outcome::asks,
            .asks = {"credit/debit mark inside the amount, such as '"}};
    SheetWriter w(s, "Cash Ledger Details");
    w.row({"Cash Ledger in Details"});
    w.row({"Branch: Main    FY: 2023-24"});
    w.row({"Date", "Voucher No", "Voucher Type", "Ledger Account", "Narration", "Amount"});
    int seed = 721;
    int n = 0;
    for (const char* code : {"Cash in Hand", "Fee Receipts"}) {
        for (const Line& l : lines_of(seed++, 6)) {
            const std::int64_t cents = l.cents * 30;  // above a lakh often
            w.posting(code, l.day, cents,
                      {day_first(l.day, '-'), "V" + std::to_string(++n), cents > 0 ? "Receipt" : "Payment", code,
                       "Fee collected", lakhs(cents) + (cents > 0 ? " (Dr)" : " (Cr)")});
        }
    }
    return s;
}

// United States: a financial reporting system's transaction detail by account, one journal line
// a row with a running balance per account after a "Beginning Balance" line. Reversals are entered
// as negative debits ("-8,583.58" under Debit) and some lines carry a debit and a credit at once;
// the balance proves each as the sheet shows it: a reversal a credit, a two-sided line both.
inline Shape us_gl_negative_debit_reversals_both_sides() {
    Shape s{.name = "us_gl_negative_debit_reversals_both_sides"};
    SheetWriter w(s, "Transaction Detail");
    w.row({"Transaction Detail by Account"});
    w.row({"Account", "Date", "Journal", "Description", "Debit", "Credit", "Balance"});
    int seed = 731;
    int n = 0;
    for (const char* code : {"1010", "5200"}) {
        std::int64_t balance = 5704048;
        w.row({code, "", "", "Beginning Balance", "", "", signed_point(balance)});
        int i = 0;
        for (const Line& l : lines_of(seed++, 9)) {
            const std::int64_t magnitude = l.cents < 0 ? -l.cents : l.cents;
            std::string debit;
            std::string credit;
            std::int64_t cents = l.cents;
            if (i % 4 == 1) {
                cents = -magnitude;  // a reversal of an earlier debit
                debit = "-" + point(magnitude);
            } else if (i % 4 == 3) {
                const std::int64_t fee = magnitude / 7;
                cents = fee - magnitude;  // a fee charged against a refund on one line
                debit = point(fee);
                credit = point(magnitude);
            } else {
                debit = cents > 0 ? point(cents) : "";
                credit = cents < 0 ? point(cents) : "";
            }
            ++i;
            balance += cents;
            w.posting(code, l.day, cents,
                      {code, month_first(l.day), "JE" + std::to_string(++n), "Journal line", debit, credit,
                       signed_point(balance)});
        }
    }
    return s;
}

// ---------------------------------------------------------------------------------------------
// Reports grouped under heading rows and rows naming two accounts, from further systems: an
// account's tree flattened with its opening, movement and closing rows; a list of entries headed
// by their type and number; a journal of postings by debit and credit account; a nominal ledger
// with its balances brought and carried forward; an Arabic ledger whose heading row carries the
// opening balance and its side.

// Cyprus, a cloud bookkeeping system's detail general ledger flattened from its tree: each
// account's code and name alone in the first column, an "Opening Balance" row with the debits and
// credits before the period and their balance, the lines (date, the account's code again, journal
// id, type, description, reference, debit, credit, running balance), then "Net Movement" with the
// period's sums and their net, and "Closing Balance" with the sums since the start.
inline Shape cy_detail_gl_opening_net_closing() {
    Shape s{.name = "cy_detail_gl_opening_net_closing",
            .known_fault =
                "the 'Account' column, filled only on the accounts' heading rows, is proposed as the account "
                "beside 'Account Code' and asked about with no option to choose, and the 'Net Movement' rows "
                "are then asked about as two-sided postings with no option either; by hand with 'Account Code' "
                "every posting imports"};
    SheetWriter w(s, "Detail General Ledger");
    w.row({"Detail General Ledger"});
    w.row({"Limassol Marine Supplies Ltd"});
    w.row({"01/03/2024 - 31/03/2024"});
    w.row({});
    w.row({"Account", "Date", "Account Code", "Journal ID", "Transaction Type", "Description", "Reference", "Debit",
           "Credit", "Running Balance"});
    const struct {
        const char* code;
        const char* name;
        std::int64_t debits_before;
        std::int64_t credits_before;
    } accounts[] = {{"1200", "Bank of Cyprus - Current", 1834500, 1512275},
                    {"1100", "Trade Debtors", 2210000, 1875050},
                    {"2210", "VAT Payable", 420000, 515560},
                    {"4000", "Sales - Chandlery", 0, 0}};
    const char* types[] = {"Invoice", "Bill", "Expense", "Manual Journal"};
    int seed = 801;
    int journal = 310;
    for (const auto& a : accounts) {
        w.row({std::string(a.code) + " " + a.name});
        std::int64_t balance = a.debits_before - a.credits_before;
        w.row({"", "", "", "", "", "Opening Balance", "", point(a.debits_before), point(a.credits_before),
               signed_point(balance)});
        std::int64_t debits = 0;
        std::int64_t credits = 0;
        for (const Line& l : lines_of(seed++, 5)) {
            balance += l.cents;
            (l.cents > 0 ? debits : credits) += l.cents > 0 ? l.cents : -l.cents;
            const char* type = types[journal % 4];
            auto [debit, credit] = sides(l.cents, point(l.cents));
            w.posting(a.code, l.day, l.cents,
                      {"", dmy_slash(l.day), a.code, std::to_string(journal), type, std::string(type) + " " + a.name,
                       "REF-" + std::to_string(1000 + journal), debit, credit, signed_point(balance)});
            ++journal;
        }
        w.row({"", "", "", "", "", "Net Movement", "", point(debits), point(credits), signed_point(debits - credits)});
        w.row({"", "", "", "", "", "Closing Balance", "", point(a.debits_before + debits),
               point(a.credits_before + credits), signed_point(balance)});
    }
    return s;
}

// Headings in words no list holds, a CSV opened in the other locale, another calendar, and the
// company's currency beside two others

// Iceland: general-ledger entries of an ERP's Icelandic edition sent to a workbook, every heading in
// Icelandic ("Bókunardags.", "Fylgiskjalsnr.", "Fjárhagsreikn.nr.", "Heiti reiknings", "Lýsing",
// "Debetupphæð", "Kreditupphæð", "Staða"): the columns are read by their cells, the account's number
// beside its name and its running balance. Whole krónur; a correction is posted as a negative debit,
// which the balance proves a credit.
inline Shape is_gl_entries_icelandic_headings() {
    Shape s{.name = "is_gl_entries_icelandic_headings"};
    SheetWriter w(s, "Fjárhagsfærslur");
    w.row({"Bókunardags.", "Tegund fylgiskjals", "Fylgiskjalsnr.", "Fjárhagsreikn.nr.", "Heiti reiknings", "Lýsing",
           "Debetupphæð", "Kreditupphæð", "Staða"});
    const struct {
        const char* number;
        const char* name;
    } accounts[] = {{"1010", "Landsbankinn veltureikningur"}, {"3100", "Sala þjónustu"}, {"5210", "Húsaleiga"}};
    int seed = 741;
    int n = 24000;
    for (const auto& a : accounts) {
        std::int64_t balance = 0;
        int i = 0;
        for (const Line& l : lines_of(seed++, 8)) {
            const bool correction = i == 2 || i == 5;
            const std::int64_t kronur = (correction ? -(l.cents < 0 ? -l.cents : l.cents) : l.cents) / 100;
            ++i;
            balance += kronur;
            const std::string figure = std::to_string(kronur < 0 ? -kronur : kronur);
            w.posting(a.number, l.day, kronur * 100,
                      {ledger_shapes::date_cell(date_serial(l.day)), kronur > 0 ? "Reikningur" : "Greiðsla",
                       "FS" + std::to_string(++n), a.number, a.name, correction ? "Leiðrétting" : "Bókun",
                       correction   ? std::to_string(kronur)
                       : kronur > 0 ? figure
                                    : "",
                       kronur < 0 && !correction ? figure : "", std::to_string(balance)});
        }
    }
    return s;
}

// Zambia, an open-source web ERP's "List of Journal Entries": composite headings ("Type/Account",
// "Reference/Account Name", "Date/Dim.", "Person/Item/Memo"); each entry opens with a row of its
// type and number, reference, date and memo; its lines give the account's code and name beneath;
// a row of the entry's two sums closes it, and "Total" the list.
inline Shape zm_list_of_journal_entries() {
    Shape s{.name = "zm_list_of_journal_entries",
            .known_fault =
                "the composite headings name no account and no date, so the read asks where the account and the "
                "date come from and whether the entries' sums are two-sided postings, although the entries' "
                "heading rows and balancing lines say it; by hand (account 'Type/Account', date 'Date/Dim.') "
                "every posting imports and the sums are set aside as totals"};
    SheetWriter w(s, "JournalEntries");
    w.row({"List of Journal Entries"});
    w.row({"Period", "01/03/2024", "31/03/2024"});
    w.row({"Type", "All"});
    w.row({});
    w.row({"Type/Account", "Reference/Account Name", "Date/Dim.", "Person/Item/Memo", "Debit", "Credit"});
    const char* types[] = {"Journal Entry", "Bank Payment", "Bank Deposit"};
    std::int64_t all = 0;
    int n = 0;
    for (const Entry& e : balanced_entries(811, 9, "")) {
        w.row({std::string(types[n % 3]) + " # " + std::to_string(20 + n), "0" + e.number + "/2024", dmy_slash(e.day),
               e.memo});
        std::int64_t total = 0;
        for (const EntryLine& l : e.lines) {
            auto [debit, credit] = sides(l.cents, point(l.cents));
            if (l.cents > 0) total += l.cents;
            w.posting(l.code, e.day, l.cents, {l.code, l.name, "", "", debit, credit});
        }
        w.row({"", "", "", "", point(total), point(total)});
        all += total;
        ++n;
    }
    w.row({"Total", "", "", "", point(all), point(all)});
    return s;
}

// Uzbekistan, in Russian: the journal of postings of the accounting platform most firms there keep
// their books in, one posting a row: "Дата", the document (its number, date and time in words),
// "Счет Дт" and "Счет Кт" (codes of the national chart) each with its analytics, one "Сумма" (no-break
// spaces between the thousands, a decimal comma) and the content; "Итого" closes the journal.
inline Shape uz_zhurnal_provodok_dt_kt() {
    Shape s{.name = "uz_zhurnal_provodok_dt_kt",
            .known_fault =
                "'Счет Дт', 'Счет Кт' and 'Сумма' name nothing the read knows and the amounts' column is not "
                "found by its content, so the read asks for the amount and the account; by hand (debit "
                "account, credit account as the contra, one amount) every row imports as its two postings"};
    SheetWriter w(s, "Журнал проводок");
    w.row({"Журнал проводок за март 2024 г."});
    w.row({"Организация: ООО \"Самарканд Текстиль\""});
    w.row({});
    w.row({"Дата", "Документ", "Счет Дт", "Субконто Дт", "Счет Кт", "Субконто Кт", "Сумма", "Содержание"});
    const struct {
        const char* debit;
        const char* debit_detail;
        const char* credit;
        const char* credit_detail;
        const char* document;
        const char* text;
    } kinds[] = {
        {"5110", "Расчетный счет", "4010", "ООО \"Ташкент Мода\"", "Поступление на расчетный счет",
         "Оплата от покупателя"},
        {"4010", "ООО \"Ташкент Мода\"", "9010", "Ткани", "Реализация товаров и услуг", "Выручка от реализации"},
        {"9110", "Ткани", "2910", "Ткани", "Реализация товаров и услуг", "Себестоимость реализации"},
        {"6010", "ИП Каримов", "5110", "Расчетный счет", "Списание с расчетного счета", "Оплата поставщику"},
        {"9420", "Аренда склада", "6010", "ИП Каримов", "Поступление услуг", "Аренда склада"}};
    std::int64_t total = 0;
    int n = 0;
    for (const Line& l : lines_of(821, 15)) {
        const auto& k = kinds[n % 5];
        const std::int64_t cents = (l.cents < 0 ? -l.cents : l.cents) * 37;
        total += cents;
        w.booking(k.debit, k.credit, l.day, cents,
                  {dmy_dot(l.day),
                   std::string(k.document) + " 000000" + std::to_string(41 + n) + " от " + dmy_dot(l.day) + " 12:00:00",
                   k.debit, k.debit_detail, k.credit, k.credit_detail, comma_spaced(cents), k.text});
        ++n;
    }
    w.row({"Итого", "", "", "", "", "", comma_spaced(total), ""});
    return s;
}

// Zimbabwe, a business ERP's nominal ledger: each account's code and name on a row of their own in
// the first two columns, "Balance b/f" on its side with the balance, the lines (transaction
// number, date, text, object, debit, credit, balance), "Total" with the period's sums of both
// sides, "Balance c/f" with the closing balance alone, and a blank row.
inline Shape zw_nominal_ledger_balance_bf_total() {
    Shape s{.name = "zw_nominal_ledger_balance_bf_total",
            .known_fault =
                "the accounts' heading rows (code under 'Trans. No.', name under 'Date') are not read as "
                "account headings and 'Text' is not read as the narrative, so the read asks for the account "
                "and a description; by hand (accounts from the heading rows) every posting imports and the "
                "balances and totals are set aside"};
    SheetWriter w(s, "Nominal Ledger");
    w.row({"Nominal Ledger"});
    w.row({"Mutare Hardware (Pvt) Ltd"});
    w.row({"Period: 01/03/2024 : 31/03/2024"});
    w.row({});
    w.row({"Trans. No.", "Date", "Text", "Object", "Debit", "Credit", "Balance"});
    const struct {
        const char* code;
        const char* name;
        std::int64_t brought_forward;  // debits positive
    } accounts[] = {{"1010", "Cash at Bank - CBZ USD", 4518000},
                    {"2110", "Creditors Control", -988025},
                    {"3100", "Sales - Hardware", -2250000}};
    const char* texts[] = {"Receipt", "Payment", "Invoice", "Journal"};
    int seed = 831;
    int number = 2051;
    for (const auto& a : accounts) {
        w.row({a.code, a.name});
        std::int64_t balance = a.brought_forward;
        auto [bf_debit, bf_credit] = sides(balance, point(balance));
        w.row({"", "", "Balance b/f", "", bf_debit, bf_credit, signed_point(balance)});
        std::int64_t debits = 0;
        std::int64_t credits = 0;
        for (const Line& l : lines_of(seed++, 6)) {
            balance += l.cents;
            (l.cents > 0 ? debits : credits) += l.cents > 0 ? l.cents : -l.cents;
            auto [debit, credit] = sides(l.cents, point(l.cents));
            w.posting(a.code, l.day, l.cents,
                      {std::to_string(number), dmy_slash(l.day), texts[number % 4], number % 3 ? "HRE" : "", debit,
                       credit, signed_point(balance)});
            ++number;
        }
        w.row({"", "", "Total", "", point(debits), point(credits), ""});
        w.row({"", "", "Balance c/f", "", "", "", signed_point(balance)});
        w.row({});
    }
    return s;
}

// Venezuela: the analytic ledger ("Mayor analítico") of a public-administration ERP exported as CSV
// with a decimal comma and day-first dates. `opened_in_us_locale`: opened in a spreadsheet set to
// month first, "05/03/2024" became a date cell holding 3 May and "17/03/2024" stayed text, so no
// order reads both and the read names the way out; else the date column was kept as text, and
// "17/03/2024" proves the order.
inline Shape ve_mayor_analitico_csv(bool opened_in_us_locale) {
    Shape s{.name = opened_in_us_locale ? "ve_mayor_analitico_csv_opened_month_first"
                                        : "ve_mayor_analitico_csv_dates_as_text"};
    if (opened_in_us_locale) {
        s.outcome = Outcome::asks;
        s.asks = {"open the file again in a spreadsheet set to read its dates day-first"};
    }
    SheetWriter w(s, "mayor_analitico");
    w.row({"Mayor Analitico"});
    w.row({"Desde 01/03/2024 Hasta 31/03/2024"});
    w.row({"Fecha", "Asiento", "Cuenta", "Denominacion", "Concepto", "Debe", "Haber", "Saldo"});
    const struct {
        const char* code;
        const char* name;
    } accounts[] = {{"1.1.1.01.001", "Caja principal"},
                    {"1.1.1.02.003", "Banco de Venezuela"},
                    {"4.1.1.01.001", "Ingresos por servicios"}};
    const auto bolivares = [](std::int64_t cents) { return (cents < 0 ? "-" : "") + money(cents, ',', "."); };
    int seed = 751;
    int n = 0;
    for (const auto& a : accounts) {
        std::int64_t balance = 0;
        for (const Line& l : lines_of(seed++, 9)) {
            balance += l.cents;
            const Day swapped{l.day.year, l.day.day, l.day.month};
            const std::string date = opened_in_us_locale && l.day.day <= 12
                                         ? ledger_shapes::date_cell(date_serial(swapped))
                                         : day_first(l.day, '/');
            w.posting(a.code, l.day, l.cents,
                      {date, "ASI-" + std::to_string(++n), a.code, a.name, "Registro contable",
                       l.cents > 0 ? money(l.cents, ',', ".") : "0,00", l.cents < 0 ? money(l.cents, ',', ".") : "0,00",
                       bolivares(balance)});
        }
    }
    return s;
}

// The United Arab Emirates, in Arabic: a general ledger grouped by account as a regional cloud
// system prints it. Headings "الحساب", "التاريخ", "رقم القيد", "البيان", "مدين", "دائن", "الرصيد" and
// "طبيعة الرصيد" (the balance's side); each account's heading row gives "code - name", "رصيد افتتاحي"
// and the opening balance with its side; the lines the date, entry number, narrative, debit,
// credit and the balance with its side; "إجمالي الحساب <code>" closes each account with the sums.
inline Shape ae_daftar_alustadh_balance_side() {
    Shape s{.name = "ae_daftar_alustadh_balance_side",
            .known_fault =
                "no Arabic heading is known, so no header row is found; and by hand, with the accounts from the "
                "heading rows, the 'إجمالي الحساب' rows are taken for undated postings: the heading row's opening "
                "balance keeps the totals beneath from being proven by their sums"};
    SheetWriter w(s, "دفتر الأستاذ العام");
    w.row({"دفتر الأستاذ العام"});
    w.row({"شركة الواحة للتجارة ذ.م.م"});
    w.row({"من 01/03/2024 إلى 31/03/2024"});
    w.row({});
    w.row({"الحساب", "التاريخ", "رقم القيد", "البيان", "مدين", "دائن", "الرصيد", "طبيعة الرصيد"});
    const auto side = [](std::int64_t cents) { return std::string(cents < 0 ? "دائن" : "مدين"); };
    const struct {
        const char* code;
        const char* name;
        std::int64_t opening;  // debits positive
    } accounts[] = {{"1101", "الصندوق", 1250000}, {"2101", "الموردون", -2140000}, {"4101", "المبيعات", -560000}};
    const char* texts[] = {"فاتورة مبيعات", "سند قبض", "سند صرف", "قيد يومية"};
    int seed = 841;
    int entry = 1450;
    for (const auto& a : accounts) {
        std::int64_t balance = a.opening;
        w.row({std::string(a.code) + " - " + a.name, "", "", "رصيد افتتاحي", "", "", point(balance), side(balance)});
        std::int64_t debits = 0;
        std::int64_t credits = 0;
        for (const Line& l : lines_of(seed++, 5)) {
            balance += l.cents;
            (l.cents > 0 ? debits : credits) += l.cents > 0 ? l.cents : -l.cents;
            auto [debit, credit] = sides(l.cents, point(l.cents));
            w.posting(a.code, l.day, l.cents,
                      {"", dmy_slash(l.day), std::to_string(entry), texts[entry % 4], debit, credit, point(balance),
                       side(balance)});
            ++entry;
        }
        w.row({std::string("إجمالي الحساب ") + a.code, "", "", "", point(debits), point(credits), point(balance),
               side(balance)});
    }
    return s;
}

// Iran: the account flow report ("گردش حساب") of a loan fund's web accounting system: voucher
// number, the account's name, two detail levels, the voucher's date in the Solar Hijri calendar
// ("1403/01/20"), narrative, debit and credit in whole rials and the running balance. The years
// read, but far from the financial year: asked before Import, and nothing is stored.
inline Shape ir_account_flow_solar_hijri() {
    Shape s{.name = "ir_account_flow_solar_hijri", .outcome = Outcome::asks, .asks = {"Solar Hijri"}};
    SheetWriter w(s, "گردش حساب");
    w.row({"صندوق قرض الحسنه - گزارش گردش حساب"});
    w.row({"شماره سند", "شرح حساب", "تفصیلی", "تفصیلی2", "تاریخ سند", "شرح", "مبلغ بدهکار", "مبلغ بستانکار", "مانده"});
    // 1 April 2024 is 13 Farvardin 1403; Farvardin has 31 days.
    const auto solar_hijri = [](Day d) {
        const int day = d.day + 12;
        return day <= 31 ? "1403/01/" + two(day) : "1403/02/" + two(day - 31);
    };
    std::int64_t balance = 0;
    int voucher = 100;
    for (const Line& l : lines_of(761, 12, 2024, 4)) {
        const std::int64_t rials = l.cents * 10;
        balance += rials;
        const std::string figure = std::to_string((rials < 0 ? -rials : rials));
        w.posting("بانک ملت جاری", l.day, rials * 100,
                  {std::to_string(voucher += 3), "بانک ملت جاری", "علی رضایی", "", solar_hijri(l.day), "سند حسابداری",
                   rials > 0 ? figure : "0", rials < 0 ? figure : "0", std::to_string(balance)});
    }
    return s;
}

// Lebanon: the general ledger of an open-source ERP with a Lebanese report added, as exported: the
// company's currency in "Debit (USD)"/"Credit (USD)" with the running balance "Balance (USD)", each
// amount beside its Lebanese-pound value at the day's rate ("Debit (LBP)", "Credit (LBP)"), and
// before them the account's own currency, the rate and the amounts in it ("Debit (FC)",
// "Credit (FC)"); a "'Total'" line of the sums closes it. The balance adds up with the dollars alone.
inline Shape lb_gl_dollars_beside_pounds_and_account_currency() {
    Shape s{.name = "lb_gl_dollars_beside_pounds_and_account_currency"};
    SheetWriter w(s, "General Ledger");
    w.row({"Posting Date", "Account", "Foreign Currency", "Exchange Rate", "Debit (FC)", "Credit (FC)", "Debit (USD)",
           "Debit (LBP)", "Credit (USD)", "Credit (LBP)", "Balance (USD)", "Voucher Type", "Voucher No",
           "Against Account", "Remarks"});
    const struct {
        const char* account;
        const char* currency;  // "" for the company's own
        const char* rate;
    } accounts[] = {{"1110 - Cash USD - CLB", "", "1"},
                    {"1121 - Bank EUR - CLB", "EUR", "1.25"},
                    {"4110 - Sales - CLB", "", "1"},
                    {"1122 - Fresh LBP - CLB", "LBP", "0.00001"}};
    const auto plain = [](std::int64_t cents) { return money(cents, '.', ""); };
    std::int64_t balance = 0;
    std::int64_t debits = 0;
    std::int64_t credits = 0;
    int i = 0;
    for (const Line& l : lines_of(771, 16, 2025, 1)) {
        const auto& a = accounts[i % 4];
        const std::int64_t usd = l.cents < 0 ? -l.cents : l.cents;
        // Foreign amounts: euros at 1.25 dollars (amounts in multiples of five cents), pounds at 100,000 a dollar.
        const std::string foreign = std::string(a.currency) == "EUR"   ? plain(usd / 5 * 4)
                                    : std::string(a.currency) == "LBP" ? std::to_string(usd * 1000)
                                                                       : "0";
        const std::string pounds = std::to_string(usd * 895);  // 89,500 pounds a dollar
        balance += l.cents;
        (l.cents > 0 ? debits : credits) += usd;
        w.posting(a.account, l.day, l.cents,
                  {ledger_shapes::date_cell(date_serial(l.day)), a.account, a.currency, a.rate,
                   l.cents > 0 ? foreign : "0", l.cents < 0 ? foreign : "0", l.cents > 0 ? plain(usd) : "0",
                   l.cents > 0 ? pounds : "0", l.cents < 0 ? plain(usd) : "0", l.cents < 0 ? pounds : "0",
                   signed_plain(balance), i % 2 ? "Journal Entry" : "Payment Entry",
                   "ACC-JV-2025-" + std::to_string(10001 + i), accounts[(i + 1) % 4].account, "Entry"});
        ++i;
    }
    w.row({"", "'Total'", "", "", "", "", plain(debits), std::to_string(debits * 895), plain(credits),
           std::to_string(credits * 895), signed_plain(balance)});
    return s;
}

inline std::vector<Shape> all_shapes() {
    return {
        za_afrikaans_headings_openingsaldo(),
        za_rand_prefixed_amounts(),
        za_section_headings_code_in_brackets(),
        za_wrapped_descriptions(),
        us_dollar_amounts(),
        us_month_first_beginning_balance(),
        us_total_for_account_signed(),
        us_account_no_column(),
        us_dr_cr_suffixed_amounts(),
        uk_nominal_brought_forward_wordings(),
        uk_headings_in_column_b(),
        uk_account_column_and_headings(),
        au_account_transactions_month_names(),
        au_dates_month_capitals(),
        nz_dates_with_time(),
        au_dates_serial_text(),
        de_german_column_words(),
        de_konto_headings_decimal_comma(),
        at_euro_code_suffix(),
        ch_apostrophe_grouping(),
        fr_french_column_words(),
        fr_compte_headings_report_a_nouveau(),
        be_six_digit_headings(),
        es_spanish_column_words(),
        es_saldo_anterior_signed(),
        br_indicator_column_saldo_anterior(),
        nl_dutch_column_words(),
        nl_beginsaldo_account_column(),
        it_dotted_codes_in_headings(),
        it_half_years_joined(),
        pl_polish_column_words(),
        pl_bilans_otwarcia_hyphen_codes(),
        se_swedish_headings_ingaende_balans(),
        no_inngaende_saldo_headings(),
        dk_saldo_primo_account_column(),
        in_dr_cr_column_lakh_grouping(),
        in_particulars_vch_no_headings(),
        mx_cargo_abono_saldo_inicial(),
        cz_pocatecni_zustatek_account_column(),
        pt_saldo_transitado_headings(),
        ro_cont_headings_sold_initial_rulaj(),
        fi_alkusaldo_yhteensa_account_column(),
        jp_zenki_kurikoshi_account_column(),
        ru_saldo_na_nachalo_perioda(),
        ua_saldo_na_pochatok_capitals(),
        tr_devir_toplam(),
        gr_apo_metafora_synolo(),
        il_yitrat_ptikha(),
        sa_raseed_sabiq(),
        th_yod_yok_ma(),
        vn_so_du_dau_ky(),
        id_saldo_awal_jumlah(),
        sk_pociatocny_stav_spolu(),
        hr_pocetno_stanje_ukupno(),
        ee_algsaldo_loppsaldo(),
        kr_jeongi_iwol_headings(),
        cn_voucher_merged_dates(),
        ke_gl_account_headings_column_b(),
        ca_balance_words_in_narratives(),
        cl_day_headings_under_accounts(),
        ng_sub_accounts_under_two_parents(),
        ke_opening_balance_journal_counted(),
        hu_two_company_codes_shared_accounts(),
        gh_opening_balance_counted_without_number(),
        // Readings that change money.
        cl_whole_pesos_currency_named(),
        cl_whole_pesos_asked(),
        cl_balance_settles_the_decimal(),
        ke_signed_credits_positive_with_balance(),
        ke_signed_direction_asked(),
        ng_foreign_and_naira_columns(false),
        ng_foreign_and_naira_columns(true),
        sk_dates_spaced_after_points(),
        th_buddhist_era_years(),
        csv_text_apostrophe_amounts(),
        jp_whole_yen_currency_named(),
        eg_arabic_indic_digits(),
        // More wordings, the account's word in other scripts, and lakhs between debit and credit.
        rs_pocetno_stanje_cyrillic(),
        my_baki_bawa_ke_hadapan(),
        lv_sakuma_atlikums_kopa(),
        lt_pradinis_likutis_is_viso(),
        ir_mande_az_ghabl_jam(),
        si_zacetno_stanje_skupaj(),
        bd_prarombhik_jer_mot(),
        kz_bastapky_saldo_barlygy(),
        am_skzbnakan_mnacord_yndamene(),
        bg_smetka_headings_nachalno_saldo(),
        ge_sawkisi_nashti_sul_angarishi(),
        in_hindi_lakhs_in_debit_credit_columns(),
        // Dates in the country's own month names and calendars.
        pe_spanish_month_abbreviations(),
        lu_german_and_french_months(),
        mk_macedonian_cyrillic_months(),
        la_lao_script_narratives(),
        tw_minguo_years(),
        tw_gregorian_years_first(),
        np_bikram_sambat_years(),
        af_solar_hijri_dari(),
        // Amounts: short forms closed by a stop, other scripts' digits, three decimals, natural signs.
        lk_rupees_short_form(),
        pk_urdu_rupees_in_lakhs(),
        bo_bolivianos_after_comma_decimals(),
        qa_riyals_short_form(),
        kw_three_decimal_dinars(),
        mm_burmese_digits(),
        kh_khmer_digits(),
        ar_natural_signs_per_account(),
        // Accounts named above the rows, or beside a column of marks.
        mt_headings_column_b_starred_totals(),
        sg_account_card_per_sheet(),
        do_mayor_auxiliar_title_per_sheet(),
        gt_cuenta_title_and_sheet_name(),
        mv_dhivehi_sheet_names(),
        lk_sinhala_ginuma_titles(),
        rw_title_and_sheet_name_disagree(),
        // Balances and totals in words no list holds.
        et_amharic_opening_and_total(),
        mn_traditional_script_headings(),
        by_salda_na_pachatak_usiaha(),
        jo_raseed_bidayat_alfatra(),
        ie_iarmheid_tosaigh_iomlan(),
        ma_reprise_de_solde_cumul(),
        // Further countries' general-ledger reports.
        py_signed_amount_natural_balance(),
        co_libro_auxiliar_saldo_inicial(),
        ec_mayor_general_saldo_anterior(),
        uy_mayor_saldo_inicial_totales(),
        cr_mayor_auxiliar_total_cuenta(),
        pa_mayor_saldo_anterior(),
        sn_grand_livre_report_a_nouveau(),
        ci_grand_livre_solde_initial(),
        dz_grand_livre_solde_anterieur(),
        tn_grand_livre_solde_initial_final(),
        ao_razao_saldo_inicial(),
        mz_razao_saldo_anterior(),
        ph_beginning_ending_balance_month_first(),
        tz_balance_bf_cf(),
        ug_opening_closing_balance(),
        bw_balance_brought_forward_totals(),
        fj_opening_balance_total(),
        // Minus signs as typeset, two spellings of one currency, the sides' headings in the
        // country's words, and a heading that also opens its account.
        gb_typeset_minus_signs(),
        gh_cedi_two_spellings(),
        it_dare_avere_headings(),
        gh_heading_carries_opening_balance(),
        hr_duguje_potrazuje_marks(),
        ua_journal_month_totals(),
        ke_salio_la_kuanzia_some_accounts(),
        // Whole readings the figures refuse: dates a spreadsheet swapped, entries one sign unbalances,
        // amounts in several currencies.
        us_journal_csv_opened_day_first(),
        kr_voucher_journal_natural_signs(),
        kr_journal_entry_currencies_won_amount(),
        // Cards of different accounts side by side, a signed journal of bare codes, a ledger past
        // the financial year.
        id_buku_besar_sheet_per_account(),
        au_account_transactions_signed_bare_codes(),
        id_gl_account_blocks_calendar_year(),
        // Headings read by their columns' content, and headings in further languages and variants.
        tw_gl_export_headings_by_content(),
        hk_journal_sides_asked(),
        at_booking_export_belegdatum(),
        es_llibre_major_deure_haver(),
        bd_ledger_report_voucher_date(),
        // Rows that name two accounts, each a whole booking.
        br_lancamentos_conta_debito_conta_credito(),
        de_buchungsstapel_umsatz_sh_gegenkonto(),
        cz_denik_md_dal(),
        // Journals printed by entry: the entry's date, number and memo on its first row only.
        us_journal_print_entry_headings(),
        nz_journal_header_lines_tail(),
        us_journal_listing_first_line_dated(),
        // Ledgers printed by account: a heading row gives the account and its balance brought forward.
        us_gl_account_heading_balance_side(),
        gb_nominal_history_repeated_headings(),
        // Signs a number format hides, reversals and two-sided rows, a currency sign holding a stop,
        // and a side in brackets after the amount.
        us_gl_credits_negative_unsigned_format(),
        iq_account_statement_dinar_sign(),
        in_cash_ledger_side_in_brackets(),
        us_gl_negative_debit_reversals_both_sides(),
        // Heading rows, entries' sums and two-account rows from further systems, asked for now.
        cy_detail_gl_opening_net_closing(),
        zm_list_of_journal_entries(),
        uz_zhurnal_provodok_dt_kt(),
        zw_nominal_ledger_balance_bf_total(),
        ae_daftar_alustadh_balance_side(),
        // Headings no list holds, a CSV opened in the other locale, another calendar, three currencies.
        is_gl_entries_icelandic_headings(),
        ve_mayor_analitico_csv(true),
        ve_mayor_analitico_csv(false),
        ir_account_flow_solar_hijri(),
        lb_gl_dollars_beside_pounds_and_account_currency(),
    };
}

}  // namespace quarrow::testing::country_shapes
