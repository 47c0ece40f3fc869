#include "import/layout_proposal.h"

#include <gtest/gtest.h>

#include <set>

#include "import/import_run.h"
#include "support/worksheet_builder.h"

namespace quarrow::import {
namespace {

using quarrow::testing::WorksheetBuilder;
using records::LayoutConfidence;

std::string compact(const LayoutProposal& p) {
    std::string out;
    p.write_json_compact(out);
    return out;
}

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

const std::vector<std::string> kEntry = {"2024-01-31", "1000", "Opening", "100.00", ""};

TEST(LayoutProposal, WithoutARowOfTwoRecognisedHeadingsThereIsNoHeader) {
    WorksheetBuilder one_field("GL");
    one_field.row({"Trial Co", "Ledger"}).row({"Date", "Notes", "Memo"}).row(kEntry);
    WorksheetBuilder empty("GL");
    for (const WorksheetBuilder* b : {&one_field, &empty}) {
        const LayoutProposal p = propose_layout(b->build());
        EXPECT_EQ(compact(p),
                  "{\"sheetName\":\"GL\",\"headerRow\":null,\"accountAssignment\":{\"mode\":\"columns\"},"
                  "\"rowJoin\":{\"mode\":\"one_row_per_transaction\"},\"amount\":null,\"columns\":{},"
                  "\"confidence\":\"low\",\"observations\":[\"No row in the scanned window looks like a column "
                  "header.\"],\"unresolved\":[\"Choose the header row: none of the scanned rows carry recognisable "
                  "column names.\"]}");
    }
}

TEST(LayoutProposal, AFlatLedgerWithDebitsAndCreditsIsProposedWithHighConfidence) {
    WorksheetBuilder b("Ledger 2024");
    b.row({"Example Trading (Pty) Ltd"}).blank_rows(1);
    b.row({"Date", "Account", "Description", "Reference", "Debit", "Credit", "Balance"});
    b.row({"2024-03-01", "1000", "Receipt from customer", "RCT-1", "500.00", "", "500.00"});
    b.row({"2024-03-02", "1000", "Bank charges", "JNL-2", "", "12.50", "487.50"});
    b.row({"2024-03-03", "4000", "Sale", "INV-3", "300.00", "", "787.50"});
    const LayoutProposal p = propose_layout(b.build());
    EXPECT_EQ(compact(p),
              "{\"sheetName\":\"Ledger 2024\",\"headerRow\":3,\"accountAssignment\":{\"mode\":\"columns\"},"
              "\"rowJoin\":{\"mode\":\"one_row_per_transaction\"},\"amount\":{\"mode\":\"debit_credit\","
              "\"debitColumn\":4,\"creditColumn\":5,\"sign\":\"debit_positive\"},\"columns\":{\"account_code\":1,"
              "\"credit\":5,\"date\":0,\"debit\":4,\"description\":2,\"reference\":3,\"running_balance\":6},"
              "\"confidence\":\"high\",\"observations\":[\"Row 3 reads as the column header, naming 7 recognised "
              "fields.\",\"Separate debit and credit columns.\",\"The account is named on every row, so this is a "
              "flat ledger.\",\"The cumulative-balance column never restarts, so this sheet holds a single "
              "account's entries.\"],\"unresolved\":[]}");
}

TEST(LayoutProposal, TheHeaderIsTheRowNamingMostRecognisedCellsAnywhereInTheSheet) {
    WorksheetBuilder b("GL");
    b.row({"Date", "Description", "Debit", "Credit"});    // 4
    b.row({"Datum", "Beskrywing", "Debiet", "Krediet"});  // 4, later: loses the tie
    EXPECT_EQ(propose_layout(b.build()).header_row, 1u);
    b.blank_rows(40).row({"Date", "Account", "Description", "Debit", "Credit"});  // 5, row 43
    EXPECT_EQ(propose_layout(b.build()).header_row, 43u);

    // Repeats count towards the choice of the row, though the map holds each role once.
    WorksheetBuilder repeats("GL");
    repeats.row({"Date", "Description", "Amount"});
    repeats.row({"Account", "Account", "Account", "Account"});
    const LayoutProposal p = propose_layout(repeats.build());
    EXPECT_EQ(p.header_row, 2u);
    EXPECT_EQ(columns_of(p), "account_code=0 ");
    EXPECT_EQ(p.observations.front(), "Row 2 reads as the column header, naming 1 recognised field.");
}

TEST(LayoutProposal, AmountLayoutFromTheHeadings) {
    const struct {
        std::vector<std::string> header;
        const char* amount;
        const char* observation;  // the second observation, or the unresolved text
        LayoutConfidence confidence;
    } cases[] = {
        {{"Account", "Debit", "Credit", "Amount"},
         R"({"mode":"debit_credit","debitColumn":1,"creditColumn":2,"sign":"debit_positive"})",
         "Separate debit and credit columns.",
         LayoutConfidence::high},
        // A column of "Dr"/"Cr" beside unsigned amounts says each amount's side: read as a signed
        // column, every credit would be a debit.
        {{"Account", "Amount", "Dr/Cr"},
         R"({"mode":"amount_and_indicator","amountColumn":1,"indicatorColumn":2,"debitIndicators":["D","DEBIT","DR"],"creditIndicators":["C","CR","CREDIT"],"sign":"debit_positive"})",
         "A single amount column with a debit/credit indicator.",
         LayoutConfidence::high},
        {{"Account", "Amount", "D/C"},
         R"({"mode":"amount_and_indicator","amountColumn":1,"indicatorColumn":2,"debitIndicators":["D","DEBIT","DR"],"creditIndicators":["C","CR","CREDIT"],"sign":"debit_positive"})",
         "A single amount column with a debit/credit indicator.",
         LayoutConfidence::high},
        {{"Account", "Debit", "Description"},
         "null",
         "Map the amount: no debit/credit pair, signed amount, or amount-plus-indicator was recognised in the header.",
         LayoutConfidence::low},
        {{"Account", "Indicator", "Description"},
         "null",
         "Map the amount: no debit/credit pair, signed amount, or amount-plus-indicator was recognised in the header.",
         LayoutConfidence::low},
    };
    for (const auto& c : cases) {
        WorksheetBuilder b("GL");
        b.row(c.header).row({"1000", "5", "x", "y"}).row({"1000", "6", "x", "y"});
        const LayoutProposal p = propose_layout(b.build());
        EXPECT_EQ(amount_of(p), c.amount) << c.header[1];
        const std::string said = p.amount ? p.observations.at(1) : p.unresolved.at(0);
        EXPECT_EQ(said, c.observation) << c.header[1];
        EXPECT_EQ(p.confidence, c.confidence) << c.header[1];
    }
    WorksheetBuilder all("GL");
    all.row({"Debit", "Credit", "Amount"});
    EXPECT_EQ(columns_of(propose_layout(all.build())), "amount=2 credit=1 debit=0 ");
}

// A column holding one of two marks on every amount, beside an amount column with no negative
// value, is each amount's side whatever its heading; with a negative amount, or a third mark, it
// is not.
TEST(LayoutProposal, AColumnOfTwoMarksBesideUnsignedAmountsIsTheSide) {
    const auto proposed = [](const std::vector<std::vector<std::string>>& rows) {
        WorksheetBuilder b("GL");
        b.row({"Date", "Account", "Description", "Amount", "Oznaka"});
        for (const auto& row : rows) b.row(row);
        return amount_of(propose_layout(b.build()));
    };
    EXPECT_EQ(
        proposed({{"2024-03-01", "1000", "Uplata", "100.00", "D"},
                  {"2024-03-02", "4000", "Uplata", "100.00", "P"},
                  {"2024-03-03", "1000", "Isplata", "40.00", "P"}}),
        R"({"mode":"amount_and_indicator","amountColumn":3,"indicatorColumn":4,"debitIndicators":["D","DEBIT","DR"],"creditIndicators":["C","CR","CREDIT"],"sign":"debit_positive"})");
    const std::string signed_amount = R"({"mode":"signed","amountColumn":3,"positiveIs":"debit_positive"})";
    EXPECT_EQ(proposed({{"2024-03-01", "1000", "Uplata", "100.00", "D"},
                        {"2024-03-02", "4000", "Uplata", "-100.00", "P"},
                        {"2024-03-03", "1000", "Isplata", "40.00", "P"}}),
              signed_amount);
    EXPECT_EQ(proposed({{"2024-03-01", "1000", "Uplata", "100.00", "D"},
                        {"2024-03-02", "4000", "Uplata", "100.00", "P"},
                        {"2024-03-03", "1000", "Isplata", "40.00", "K"}}),
              signed_amount);
    EXPECT_EQ(
        proposed({{"2024-03-01", "1000", "Uplata", "100.00", "D"}, {"2024-03-02", "4000", "Uplata", "100.00", "D"}}),
        signed_amount);
}

TEST(LayoutProposal, RepeatedHeadingsKeepTheLeftmostColumn) {
    WorksheetBuilder accounts("GL");
    accounts.row({"Account", "Account", "Description", "Amount"}).row({"1000", "1000-01", "Rent", "5"});
    const LayoutProposal a = propose_layout(accounts.build());
    EXPECT_EQ(columns_of(a), "account_code=0 amount=3 description=2 ");
    EXPECT_EQ(a.unresolved, std::vector<std::string>{
                                "This sheet carries 2 'account_code' columns. Choose which level is the account "
                                "\xE2\x80\x94 it varies by client; the leftmost is filled in until you choose."});
    EXPECT_EQ(a.confidence, LayoutConfidence::medium);

    WorksheetBuilder names("GL");
    names.row({"Account name", "Rekeningnaam", "Account Description", "Account", "Rekening", "Amount"});
    EXPECT_EQ(propose_layout(names.build()).unresolved,
              (std::vector<std::string>{
                  "This sheet carries 2 'account_code' columns. Choose which level is the "
                  "account \xE2\x80\x94 it varies by client; the leftmost is filled in until you choose.",
                  "This sheet carries 3 'account_name' columns. Choose which level is the "
                  "account \xE2\x80\x94 it varies by client; the leftmost is filled in until you choose."}));

    WorksheetBuilder dates("GL");
    dates.row({"Date", "Date", "Account", "Amount"}).row({"1", "2", "1000", "5"});
    const LayoutProposal d = propose_layout(dates.build());
    EXPECT_EQ(columns_of(d), "account_code=2 amount=3 date=0 ");
    EXPECT_TRUE(d.unresolved.empty());
    EXPECT_EQ(d.confidence, LayoutConfidence::high);

    WorksheetBuilder one_role("GL");
    one_role.row({"Debit", "Dr"}).row({"5", "6"});
    const LayoutProposal o = propose_layout(one_role.build());
    EXPECT_EQ(o.observations.front(), "Row 1 reads as the column header, naming 1 recognised field.");
    EXPECT_FALSE(o.amount);
    EXPECT_EQ(o.confidence, LayoutConfidence::low);
}

// Beside a column headed as the account's number, the one headed as the bare account is its name;
// two account columns of any other kind are still asked about.
TEST(LayoutProposal, TheAccountBesideItsNumberIsItsName) {
    const struct {
        std::vector<std::string> headings;
        const char* columns;
        bool asked;
    } cases[] = {
        {{"Account", "Account No.", "Description", "Amount"},
         "account_code=1 account_name=0 amount=3 description=2 ",
         false},
        {{"Konto", "Kontonummer", "Buchungstext", "Betrag", "Amount"},
         "account_code=1 account_name=0 amount=4 description=2 ",
         false},
        {{"Account No.", "Account Code", "Description", "Amount"}, "account_code=0 amount=3 description=2 ", true},
        {{"Account", "Account No.", "Account name", "Amount"}, "account_code=0 account_name=2 amount=3 ", true},
        {{"Account No", "Acct No", "Amount"}, "account_code=0 amount=2 ", true},
    };
    for (const auto& c : cases) {
        WorksheetBuilder b("GL");
        b.row(c.headings).row({"Bank", "1000", "Rent", "5", "5"});
        const LayoutProposal p = propose_layout(b.build());
        EXPECT_EQ(columns_of(p), c.columns) << c.headings[0] << " " << c.headings[1];
        EXPECT_EQ(!p.unresolved.empty(), c.asked) << c.headings[0] << " " << c.headings[1];
    }
}

// Each doubt of the account and row analysis lowers a proposal that has an amount layout to
// medium, however sure the headings are.
TEST(LayoutProposal, DoubtsBeneathTheHeaderGiveMediumConfidence) {
    const std::vector<std::string> header = {"Date", "Reference", "Description", "Amount", "Account"};
    const std::vector<std::string> entry = {"2024-03-01", "INV-1", "Sale", "100", "4000"};
    const std::vector<std::string> wrap = {"", "", "continued", "", ""};
    const struct {
        const char* name;
        std::vector<std::string> header;
        std::vector<std::vector<std::string>> rows;
        LayoutConfidence confidence;
        const char* said;  // the last observation
    } cases[] = {
        {"nothing in doubt",
         header,
         {entry, entry, entry},
         LayoutConfidence::high,
         "The account is named on every row, so this is a flat ledger."},
        {"wrapped transactions",
         header,
         {entry, wrap, entry, wrap},
         LayoutConfidence::medium,
         "Transactions wrap across two rows: 2 rows carry only column 3 and belong to the row above."},
        {"no account source",
         {"Date", "Reference", "Description", "Amount"},
         {{"2024-03-01", "INV-1", "Sale", "100"}, {"2024-03-02", "INV-2", "Rent", "50"}},
         LayoutConfidence::medium,
         "No account column and no section headers were found in the scanned rows."},
    };
    for (const auto& c : cases) {
        WorksheetBuilder b("GL");
        b.row(c.header);
        for (const auto& r : c.rows) b.row(r);
        const LayoutProposal p = propose_layout(b.build());
        EXPECT_EQ(p.confidence, c.confidence) << c.name;
        EXPECT_EQ(p.observations.back(), c.said) << c.name;
    }
}

TEST(LayoutProposal, SectionHeadingsWrapsAndRestartsLowerTheConfidence) {
    WorksheetBuilder b("GL");
    b.row({"Date", "Description", "Debit", "Credit", "Balance"});
    b.row({"4000 : Sales"});
    b.row({"2024-03-01", "Sale", "", "100", "100"});
    b.row({"2024-03-02", "Sale", "", "50", "150"});
    b.row({"2024-03-03", "Sale", "", "20", "170"});
    b.row({"5000 : Cost of sales"});
    b.row({"2024-03-01", "Stock", "10", "", "10"});
    b.row({"2024-03-02", "Stock", "20", "", "30"});
    const LayoutProposal p = propose_layout(b.build());
    EXPECT_EQ(compact(p),
              "{\"sheetName\":\"GL\",\"headerRow\":1,\"accountAssignment\":{\"mode\":\"section_headers\"},"
              "\"rowJoin\":{\"mode\":\"one_row_per_transaction\"},\"amount\":{\"mode\":\"debit_credit\","
              "\"debitColumn\":2,\"creditColumn\":3,\"sign\":\"debit_positive\"},\"columns\":{\"credit\":3,\"date\":0,"
              "\"debit\":2,\"description\":1,\"running_balance\":4},\"accountBoundaries\":[7],\"confidence\":"
              "\"medium\",\"observations\":[\"Row 1 reads as the column header, naming 5 recognised fields.\","
              "\"Separate debit and credit columns.\",\"2 section header rows declare the account as 'code : name'; "
              "the account applies to the rows beneath each one.\",\"The cumulative-balance column restarts 1 time, "
              "which is where one account's entries stop.\",\"The section headings and the cumulative balance agree "
              "on the account boundaries.\"],\"unresolved\":[]}");
}

// A rule line and a total line stand alone in column A like headings, but name no account: the
// proposal counts the headings the import will find, and so agrees with the balance restarts.
TEST(LayoutProposal, CountsSectionHeadingsAsTheImportFindsThem) {
    WorksheetBuilder b("GL");
    b.row({"Date", "Description", "Debit", "Credit", "Balance"});
    b.row({"Sales"});
    b.row({"2024-03-01", "Sale", "", "100", "100"});
    b.row({"2024-03-02", "Sale", "", "50", "150"});
    b.row({"2024-03-03", "Sale", "", "20", "170"});
    b.row({"====="});
    b.row({"2024-03-04", "Sale", "", "10", "180"});
    b.row({"Cost of sales"});
    b.row({"2024-03-01", "Stock", "10", "", "10"});
    b.row({"2024-03-02", "Stock", "20", "", "30"});
    b.row({"2024-03-03", "Stock", "10", "", "40"});
    b.row({"Total", "", "40", "180", ""});
    b.row({"Rent"});
    b.row({"2024-03-01", "March", "5", "", "5"});
    b.row({"2024-03-02", "April", "5", "", "10"});
    const LoadedWorksheet sheet = b.build();

    const LayoutProposal p = propose_layout(sheet);
    EXPECT_EQ(p.account_boundaries, (std::vector<std::uint32_t>{9, 14}));
    EXPECT_EQ(p.observations.at(2),
              "3 section header rows carry an account NAME with no code; a stable code will be synthesised from the "
              "name.");
    EXPECT_EQ(p.observations.back(),
              "The section headings and the cumulative balance agree on the account boundaries.");
    EXPECT_TRUE(p.unresolved.empty());

    ImportInput in;
    in.worksheet = sheet;
    in.header_row = 1;
    in.mapping.amount = records::DebitCreditAmounts{2, 3, records::SignConvention::debit_positive};
    in.mapping.description = 1;
    in.mapping.running_balance = 4;
    in.mapping.account_assignment = records::AccountsFromSectionHeaders{};
    const auto result = run_import(std::move(in));
    ASSERT_TRUE(result) << result.error().message();
    std::set<std::uint32_t> sections;
    for (const records::ImportedRow& row : result->rows) {
        if (row.normalized.account_section_row) sections.insert(*row.normalized.account_section_row);
    }
    EXPECT_EQ(sections, (std::set<std::uint32_t>{2, 8, 13}));
}

}  // namespace
}  // namespace quarrow::import
