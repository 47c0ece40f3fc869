#include "import/column_content.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "import/layout_proposal.h"
#include "support/worksheet_builder.h"

namespace quarrow::import {
namespace {

using quarrow::testing::WorksheetBuilder;
using Rows = std::vector<std::vector<std::string>>;

std::string columns_of(const LayoutProposal& p) {
    std::string out;
    for (const auto& [role, column] : p.columns)
        out += std::string(records::wire_name(role)) + "=" + std::to_string(column) + " ";
    return out;
}

std::string amount_of(const LayoutProposal& p) {
    if (!p.amount) return "null";
    std::string out;
    p.amount->write_json_compact(out);
    return out;
}

LoadedWorksheet sheet_of(const Rows& rows) {
    WorksheetBuilder b("GL");
    for (const auto& row : rows) b.row(row);
    return b.build();
}

// Two accounts' lines, each filling the debit or the credit column, beside a running balance, under
// the headings given (date, code, name, memo, debit, credit, balance).
Rows two_sided(const std::vector<std::string>& headings) {
    return {{"Report"},
            headings,
            {"01/03/2024", "1001", "Cash", "Deposit 1", "500.00", "", "500.00"},
            {"04/03/2024", "1001", "Cash", "Rent paid", "", "120.00", "380.00"},
            {"15/03/2024", "1001", "Cash", "Deposit 2", "75.50", "", "455.50"},
            {"20/03/2024", "1001", "Cash", "Fee", "", "5.50", "450.00"},
            {"02/03/2024", "4001", "Sales", "Invoice 7", "", "500.00", "-500.00"},
            {"16/03/2024", "4001", "Sales", "Invoice 8", "", "75.50", "-575.50"},
            {"18/03/2024", "4001", "Sales", "Credit note", "20.00", "", "-555.50"},
            {"28/03/2024", "4001", "Sales", "Invoice 9", "", "44.50", "-600.00"}};
}

// Headings no alias holds: the columns' cells propose each role, the sides left for the figures.
TEST(ColumnContent, ProposesTheRolesWordsLeaveOut) {
    const struct {
        const char* name;
        Rows rows;
        std::string columns;
        std::string amount;
    } cases[] = {
        {"tamil",
         two_sided({"\u0BA4\u0BC7\u0BA4\u0BBF", "\u0B95\u0BA3\u0B95\u0BCD\u0B95\u0BC1 \u0B8E\u0BA3\u0BCD",
                    "\u0B95\u0BA3\u0B95\u0BCD\u0B95\u0BC1", "\u0BB5\u0BBF\u0BB5\u0BB0\u0BAE\u0BCD",
                    "\u0BAA\u0BB1\u0BCD\u0BB1\u0BC1", "\u0BB5\u0BB0\u0BB5\u0BC1",
                    "\u0B87\u0BB0\u0BC1\u0BAA\u0BCD\u0BAA\u0BC1"}),
         "account_code=1 account_name=2 credit=5 date=0 debit=4 description=3 running_balance=6 ",
         R"({"mode":"debit_credit","debitColumn":4,"creditColumn":5,"sign":"debit_positive"})"},
        {"traditional chinese",
         two_sided({"\u65E5\u671F", "\u79D1\u76EE\u4EE3\u865F", "\u79D1\u76EE\u540D\u7A31", "\u6458\u8981",
                    "\u501F\u65B9\u91D1\u984D", "\u8CB8\u65B9\u91D1\u984D", "\u9918\u984D"}),
         "account_code=1 account_name=2 credit=5 date=0 debit=4 description=3 running_balance=6 ",
         R"({"mode":"debit_credit","debitColumn":4,"creditColumn":5,"sign":"debit_positive"})"},
        // The debit column named, the credit's heading in no list: the column each line fills instead.
        {"one side named", two_sided({"Date", "Account", "Name", "Description", "Debit", "Kredytowa", "Balance"}),
         "account_code=1 credit=5 date=0 debit=4 description=3 running_balance=6 ",
         R"({"mode":"debit_credit","debitColumn":4,"creditColumn":5,"sign":"debit_positive"})"},
        // A signed amount beside a balance that is signed too: the balance is the column whose steps
        // are the amounts. The leading codes are the account, as ever.
        {"signed amount and signed balance",
         {{"Konto\u00FCbersicht"},
          {"\u79D1\u76EE", "\u65E5\u671F", "\u6458\u8981", "\u91D1\u984D", "\u9918\u984D"},
          {"1001", "2024-03-01", "Opening deposit", "100.00", "100.00"},
          {"1001", "2024-03-02", "Payment", "-250.00", "-150.00"},
          {"1001", "2024-03-03", "Deposit", "40.00", "-110.00"},
          {"1001", "2024-03-05", "Deposit", "200.00", "90.00"},
          {"4001", "2024-03-06", "Sale", "-90.00", "-90.00"},
          {"4001", "2024-03-07", "Sale", "-10.00", "-100.00"}},
         "account_code=0 amount=3 date=1 description=2 running_balance=4 ",
         R"({"mode":"signed","amountColumn":3,"positiveIs":"debit_positive"})"},
        // Czech: "D Kč" (the credit side) reads as a mark's heading, which its amounts belie; the
        // account's name column leaves no words, so the document numbers are the reference.
        {"czech sides and document numbers",
         {{"Hlavní kniha"},
          {"Dat. účt.", "Č. dokl.", "Úč.", "Popis položky", "MD Kč", "D Kč"},
          {"01/03/2024", "FV-101", "311000", "Faktura vydaná", "1000", ""},
          {"01/03/2024", "FV-101", "602000", "Tržba za zboží", "", "1000"},
          {"04/03/2024", "FV-102", "311000", "Faktura vydaná", "420.50", ""},
          {"04/03/2024", "FV-102", "602000", "Tržba za zboží", "", "420.50"},
          {"09/03/2024", "BV-7", "311000", "Faktura vydaná", "", "1000"}},
         "account_code=2 account_name=3 credit=5 date=0 debit=4 reference=1 ",
         R"({"mode":"debit_credit","debitColumn":4,"creditColumn":5,"sign":"debit_positive"})"},
    };
    for (const auto& c : cases) {
        const LayoutProposal p = propose_layout(sheet_of(c.rows));
        EXPECT_EQ(p.header_row, 2u) << c.name;
        EXPECT_EQ(columns_of(p), c.columns) << c.name;
        EXPECT_EQ(amount_of(p), c.amount) << c.name;
    }
}

// What the cells cannot tell is left to the user as before: no amount that says its own side, two
// pairs of columns that would each do, a sheet whose words already settle the layout.
TEST(ColumnContent, ProposesNothingTheCellsDoNotProve) {
    // One unsigned amount column under headings no word names: no header, as before.
    const LoadedWorksheet unsigned_amounts = sheet_of({{"Qaz", "Wsx", "Edc"},
                                                       {"2024-03-17", "Fee", "12,50"},
                                                       {"2024-03-18", "Interest", "3,10"},
                                                       {"2024-03-19", "Interest", "3,20"}});
    EXPECT_FALSE(header_by_content(unsigned_amounts).has_value());
    EXPECT_FALSE(propose_layout(unsigned_amounts).header_row.has_value());

    // Debits and credits in two currencies: four columns, several pairs each line fills one of.
    const LayoutProposal two_pairs =
        propose_layout(sheet_of({{"Dyddiad", "Cod", "Enw", "Disgrifiad", "A", "B", "C", "D"},
                                 {"01/03/2024", "1001", "Cash", "In", "5.00", "", "9.00", ""},
                                 {"02/03/2024", "1001", "Cash", "Out", "", "2.00", "", "3.60"},
                                 {"13/03/2024", "1001", "Cash", "In", "7.00", "", "12.60", ""},
                                 {"14/03/2024", "1001", "Cash", "Out", "", "1.00", "", "1.80"}}));
    EXPECT_EQ(amount_of(two_pairs), "null");

    // Marks written as numbers (posting keys 40 and 50) under a mark's heading, beside one unsigned
    // amount column no word names: no amount is proven, and the mark's heading reads as before.
    WorksheetBuilder keys("GL");
    keys.row({"Date", "Account", "Text", "D/C", "Wert"})
        .row({"2024-03-01", "1001", "Deposit", "40", "500.00"})
        .row({"2024-03-02", "4001", "Sale", "50", "500.00"})
        .row({"2024-03-03", "1001", "Fee", "50", "5.50"});
    std::map<HeaderRole, std::uint64_t> keyed{
        {HeaderRole::date, 0}, {HeaderRole::account_code, 1}, {HeaderRole::debit_credit_indicator, 3}};
    std::vector<std::string> keyed_said;
    propose_roles_by_content(keys.build(), 0, keyed, keyed_said);
    EXPECT_EQ(keyed.at(HeaderRole::debit_credit_indicator), 3u);
    EXPECT_FALSE(keyed.contains(HeaderRole::amount));

    // Words that settle the date and the amount: the cells propose nothing, whatever else is unknown.
    WorksheetBuilder words("GL");
    words.row({"Date", "Code", "Name", "Description", "Debit", "Credit"})
        .row({"01/03/2024", "1001", "Cash", "In", "5.00", ""})
        .row({"13/03/2024", "1001", "Cash", "Out", "", "2.00"});
    const LoadedWorksheet settled = words.build();
    std::map<HeaderRole, std::uint64_t> columns{{HeaderRole::date, 0}, {HeaderRole::debit, 4}, {HeaderRole::credit, 5}};
    std::vector<std::string> observations;
    EXPECT_FALSE(propose_roles_by_content(settled, 0, columns, observations));
    EXPECT_EQ(columns.size(), 3u);
    EXPECT_TRUE(observations.empty());
}

// A header row no word names is the row of headings above the dates and the amounts, found below
// a report's title rows; each role the cells propose is said.
TEST(ColumnContent, FindsTheHeaderAboveTheColumnsAndSaysEachRole) {
    Rows rows = two_sided({"Dyddiad Trafod", "Rhif", "Enw", "Manylion", "Ochr 1", "Ochr 2", "Gweddill"});
    rows.insert(rows.begin(), {"Cwmni Enghreifftiol Cyf"});
    const LoadedWorksheet sheet = sheet_of(rows);
    ASSERT_EQ(header_by_content(sheet), std::optional<std::size_t>(2));
    const LayoutProposal p = propose_layout(sheet);
    EXPECT_EQ(p.header_row, 3u);
    const auto said = [&](const std::string& text) {
        return std::any_of(p.observations.begin(), p.observations.end(),
                           [&](const std::string& o) { return o.find(text) != std::string::npos; });
    };
    EXPECT_TRUE(said("Column 1 ('Dyddiad Trafod') holds a date on nearly every line"))
        << ::testing::PrintToString(p.observations);
    EXPECT_TRUE(said("The amounts sit in column 5 ('Ochr 1') and column 6 ('Ochr 2'), each line filling one of them"));
    EXPECT_TRUE(said("Column 7 ('Gweddill') moves by each line's amount, so it is read as the running balance."));
    EXPECT_TRUE(said("Column 2 ('Rhif') repeats 2 codes, each beside one name in column 3 ('Enw')"));
}

}  // namespace
}  // namespace quarrow::import
