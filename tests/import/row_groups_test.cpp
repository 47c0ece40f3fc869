// Rows in groups: a row that gives fields its lines leave blank hands them down only where the
// figures prove the group (an entry's lines balance; an account's balance runs on from its
// heading through its lines) or the auditor says so; worded totals take nothing.
#include "import/row_groups.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "import/import_run.h"
#include "support/worksheet_builder.h"

namespace quarrow::import {
namespace {

using quarrow::testing::WorksheetBuilder;

records::ImportConventions point() {
    records::ImportConventions c;
    c.decimal = records::DecimalConvention{U'.', U','};
    return c;
}

// Date, Reference, Account, Debit, Credit, Balance.
records::ColumnMapping mapping(bool dated) {
    records::ColumnMapping m;
    m.amount = records::DebitCreditAmounts{3, 4, records::SignConvention::debit_positive};
    if (dated) m.transaction_date = 0;
    m.journal_number = 1;
    m.account_code = 2;
    m.running_balance = 5;
    return m;
}

std::string cell(const SourceRowGroup& g, std::size_t column) { return std::string(g.cells().cells[column].raw()); }

struct Read {
    LoadedWorksheet sheet;
    std::vector<SourceRowGroup> groups;
    RowGroups found;
};

Read read(const std::vector<std::vector<std::string>>& rows, bool dated, bool answered = false) {
    WorksheetBuilder b;
    for (const auto& r : rows) b.row(r);
    Read out{b.build(), {}, {}};
    out.groups = group_source_rows(out.sheet.rows, records::OneRowPerTransaction{});
    out.found = carry_group_fields(out.groups, mapping(dated), point(), answered);
    return out;
}

TEST(ImportRowGroups, AnEntrysLinesTakeItsDateAndNumberWhereTheyBalance) {
    const std::vector<std::vector<std::string>> rows = {
        {"01/03/2024", "J1"},                       // the entry's own row
        {"", "", "1000", "250.00", ""},             // its lines
        {"", "", "4000", "", "250.00"},             //
        {"", "Total", "", "250.00", "250.00"},      // worded: no line of it
        {"15/03/2024", "J2", "6100", "80.00", ""},  // an entry whose first line posts
        {"", "", "1000", "", "80.00"},
    };
    const Read balanced = read(rows, true);
    ASSERT_EQ(balanced.found.groups.size(), 2u);
    EXPECT_TRUE(balanced.found.carried);
    EXPECT_EQ(balanced.found.headings, (std::set<std::uint32_t>{1}));
    EXPECT_EQ(cell(balanced.groups[1], 0), "01/03/2024");
    EXPECT_EQ(cell(balanced.groups[2], 1), "J1");
    EXPECT_EQ(cell(balanced.groups[3], 0), "");  // the total takes nothing
    EXPECT_EQ(cell(balanced.groups[5], 1), "J2");
    EXPECT_EQ(balanced.found.fields, (std::vector<std::string>{"date", "journal number"}));

    // One entry that does not balance: nothing is read down unasked; the answer reads it down.
    std::vector<std::vector<std::string>> unbalanced = rows;
    unbalanced[2][4] = "240.00";
    const Read asked = read(unbalanced, true);
    EXPECT_EQ(asked.found.groups.size(), 2u);
    EXPECT_FALSE(asked.found.carried);
    EXPECT_TRUE(asked.found.headings.empty());
    EXPECT_EQ(cell(asked.groups[1], 0), "");
    const Read answered = read(unbalanced, true, true);
    EXPECT_TRUE(answered.found.carried);
    EXPECT_EQ(cell(answered.groups[2], 0), "01/03/2024");

    // No entry balances: rows that merely fall together are no groups, and nothing is asked.
    unbalanced[5][4] = "70.00";
    EXPECT_TRUE(read(unbalanced, true).found.groups.empty());
}

// An account's heading with its balance's magnitude, on either side: the lines take its account
// where each printed balance is the one before it moved by the line, and not where one breaks.
TEST(ImportRowGroups, AnAccountHeadingIsProvenByTheBalanceRunningOnFromIt) {
    const std::vector<std::vector<std::string>> proven_account = {
        {"", "", "1060", "", "", "1000.00"},
        {"02/03/2024", "A1", "", "200.00", "", "1200.00"},
        {"09/03/2024", "A2", "", "", "50.00", "1150.00"},
    };
    const struct {
        const char* name;
        std::vector<std::vector<std::string>> rows;
        bool proven;
    } cases[] = {
        {"credit side, printed as magnitudes",
         {{"", "", "2100", "", "", "500.00"},
          {"02/03/2024", "A1", "", "", "100.00", "600.00"},
          {"09/03/2024", "A2", "", "40.00", "", "560.00"}},
         true},
        {"a balance that breaks",
         {{"", "", "2100", "", "", "500.00"},
          {"02/03/2024", "A1", "", "", "100.00", "600.00"},
          {"09/03/2024", "A2", "", "40.00", "", "570.00"}},
         false},
        {"no balance printed on the lines",
         {{"", "", "2100", "", "", "500.00"}, {"02/03/2024", "A1", "", "", "100.00", ""}},
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::vector<std::string>> rows = proven_account;
        rows.insert(rows.end(), c.rows.begin(), c.rows.end());
        const Read r = read(rows, true);
        ASSERT_EQ(r.found.groups.size(), 2u);
        EXPECT_EQ(r.found.kind, RowGroups::Kind::account);
        EXPECT_EQ(r.found.proven, c.proven);
        EXPECT_EQ(cell(r.groups[1], 2), c.proven ? "1060" : "");
        EXPECT_EQ(cell(r.groups[4], 2), c.proven ? "2100" : "");
        EXPECT_EQ(r.found.headings, c.proven ? (std::set<std::uint32_t>{1, 4}) : std::set<std::uint32_t>{});
        EXPECT_TRUE(r.found.groups[1].balance);
        // Alone, the account the figures do not prove is no group at all.
        EXPECT_EQ(read(c.rows, true).found.groups.empty(), !c.proven);
    }
}

}  // namespace
}  // namespace quarrow::import
