// Journals printed by entry: the entry's date, number and memo stand on its first row only (a row
// of their own, or the entry's first line). Where every entry's lines balance the lines take them
// unasked; where one does not, the read asks, on both roads; and a posting left with no date at
// all is asked before Import, never imported in silence.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "import/import_run.h"
#include "ledger/ledger_reading.h"
#include "ledger/ledger_reading_detail.h"
#include "ledger/reading/questions.h"
#include "support/reading_workbooks.h"

namespace quarrow::ledger {
namespace {

namespace workbooks = quarrow::testing::reading_workbooks;
using Answers = std::map<std::string, std::string>;
using Rows = quarrow::testing::ledger_shapes::Rows;

std::vector<std::string> question_ids(const records::LedgerRead& r) {
    std::vector<std::string> ids;
    for (const auto& q : r.questions) ids.push_back(q.id);
    return ids;
}

// What the import under a reading stores of each row not set aside: its date and journal number.
struct Stored {
    std::uint32_t row = 0;
    std::string date;
    std::string number;
    bool blocked = false;
    bool operator==(const Stored&) const = default;
};

std::vector<Stored> stored_under(const import::LoadedWorksheet& sheet, const records::LedgerRead& read,
                                 const Answers& answers) {
    import::ImportInput in;
    in.worksheet = sheet;
    in.header_row = read.header_row;
    in.mapping = *read.mapping;
    in.conventions = read.conventions;
    in.requirements = read.requirements;
    const auto result = import::run_import(std::move(in), import_run_options(answers));
    EXPECT_TRUE(result.has_value());
    std::vector<Stored> out;
    if (!result) return out;
    for (const auto& row : result->rows) {
        if (row.classification == records::RowClassification::structural_excluded) continue;
        const auto& n = row.normalized;
        out.push_back({row.identity.original_row_number, n.dates.empty() ? "" : n.dates.begin()->second,
                       n.journal_number.value_or(n.document_number.value_or("")),
                       row.classification == records::RowClassification::blocked});
    }
    return out;
}

// The same layout described by hand: the read's own mapping and conventions.
HandLayout hand_like(const records::LedgerRead& read) {
    HandLayout hand;
    hand.sheet_name = read.sheet_name;
    hand.header_row = read.header_row;
    hand.mapping = *read.mapping;
    hand.conventions = read.conventions;
    return hand;
}

// Each entry's first row alone: date, number, memo; its lines: account, name and the two sides,
// "-" for none; a blank row between entries.
Rows entry_headings(const std::string& third_credit) {
    return {{"Journal - March 2024"},
            {"Date", "Journal No.", "Description", "Account", "Account Name", "Debit", "Credit"},
            {"01/03/2024", "J1", "Cash sale"},
            {"", "", "", "1000", "Bank", "250.00", "-"},
            {"", "", "", "4000", "Sales", "-", "250.00"},
            {},
            {"15/03/2024", "J2", "Supplies"},
            {"", "", "", "6100", "Supplies", "80.00", "-"},
            {"", "", "", "2100", "VAT input", "12.00", "-"},
            {"", "", "", "1000", "Bank", "-", third_credit},
            {}};
}

// The entry's date and number on its first line only, beside its first account.
Rows first_line_dated(const std::string& third_credit) {
    return {{"Journal entry listing"},
            {"Account", "Date", "Reference", "Description", "Debit", "Credit"},
            {"1000", "01/03/2024", "J1", "Cash sale", "250.00", ""},
            {"4000", "", "", "Cash sale", "", "250.00"},
            {"6100", "15/03/2024", "J2", "Supplies", "80.00", ""},
            {"2100", "", "", "VAT input", "12.00", ""},
            {"1000", "", "", "Paid", "", third_credit}};
}

struct Case {
    const char* name;
    Rows (*rows)(const std::string&);
    std::vector<Stored> stored;
};

const Case kCases[] = {
    {"entry_headings",
     entry_headings,
     {{4, "2024-03-01", "J1"},
      {5, "2024-03-01", "J1"},
      {8, "2024-03-15", "J2"},
      {9, "2024-03-15", "J2"},
      {10, "2024-03-15", "J2"}}},
    {"first_line_dated",
     first_line_dated,
     {{3, "2024-03-01", "J1"},
      {4, "2024-03-01", "J1"},
      {5, "2024-03-15", "J2"},
      {6, "2024-03-15", "J2"},
      {7, "2024-03-15", "J2"}}},
};

// Every entry balances: its first row's date and number are read down to each line unasked, the
// heading rows set aside, and the same on the road by hand.
TEST(GroupHeadingsReading, BalancedEntriesGiveTheirLinesTheirDateAndNumber) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::vector<import::LoadedWorksheet> sheets = {workbooks::shaped_as("Journal", c.rows("92.00"))};
        const records::LedgerRead read = read_sheets(sheets, {}).read;
        EXPECT_TRUE(read.questions.empty()) << read.questions.front().prompt;
        ASSERT_TRUE(read.mapping.has_value());
        bool said = false;
        for (const std::string& d : read.disclosure) said = said || d.find("open entries") != std::string::npos;
        EXPECT_TRUE(said);
        EXPECT_EQ(stored_under(sheets[0], read, {}), c.stored);

        const records::LedgerRead by_hand = read_sheets_by_hand(sheets, hand_like(read), {}).read;
        EXPECT_TRUE(by_hand.questions.empty()) << by_hand.questions.front().prompt;
        EXPECT_EQ(stored_under(sheets[0], by_hand, {}), c.stored);
    }
}

// An entry whose lines do not balance leaves the grouping unproven: both roads ask, quoting the
// first row and what it would give its lines, and nothing is read down unasked. The answer reads
// them down and is said.
TEST(GroupHeadingsReading, AnEntryThatDoesNotBalanceIsAskedOnBothRoads) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::vector<import::LoadedWorksheet> sheets = {workbooks::shaped_as("Journal", c.rows("90.00"))};
        const records::LedgerRead read = read_sheets(sheets, {}).read;
        ASSERT_EQ(question_ids(read), std::vector<std::string>{"group_headings"});
        const records::ReadQuestion& q = read.questions.front();
        EXPECT_NE(q.prompt.find("the date '01/03/2024'"), std::string::npos) << q.prompt;
        EXPECT_NE(q.prompt.find("'J1'"), std::string::npos) << q.prompt;
        EXPECT_NE(q.prompt.find("do not balance"), std::string::npos) << q.prompt;
        ASSERT_EQ(q.options.size(), 1u);
        EXPECT_EQ(q.options[0].id, "read_down");

        const records::LedgerRead by_hand = read_sheets_by_hand(sheets, hand_like(read), {}).read;
        EXPECT_EQ(question_ids(by_hand), std::vector<std::string>{"group_headings"});

        const Answers answered{{"group_headings", "read_down"}};
        const records::LedgerRead settled = read_sheets(sheets, answered).read;
        EXPECT_TRUE(settled.questions.empty()) << settled.questions.front().prompt;
        std::vector<Stored> expected = c.stored;
        const std::vector<Stored> stored = stored_under(sheets[0], settled, answered);
        EXPECT_EQ(stored, expected);
        EXPECT_TRUE(read_sheets_by_hand(sheets, hand_like(read), answered).read.questions.empty());
    }
}

// Postings that would be stored with no date at all are asked before Import on both roads, naming
// the first; a row that merely leaves its date blank beneath a blank row is no entry's line.
TEST(GroupHeadingsReading, PostingsWithNoDateAreAskedBeforeImport) {
    const Rows rows = {{"General ledger"},
                       {"Date", "Account", "Description", "Debit", "Credit"},
                       {"01/03/2024", "1000", "Sale", "250.00", ""},
                       {"01/03/2024", "4000", "Sale", "", "250.00"},
                       {},
                       {"", "1000", "Receipt", "40.00", ""},
                       {"", "1200", "Receipt", "", "40.00"},
                       {"16/03/2024", "6100", "Fuel", "30.00", ""},
                       {"16/03/2024", "1000", "Fuel", "", "30.00"}};
    const std::vector<import::LoadedWorksheet> sheets = {workbooks::shaped_as("GL", rows)};
    const records::LedgerRead read = read_sheets(sheets, {}).read;
    ASSERT_EQ(question_ids(read), std::vector<std::string>{"undated_postings"});
    EXPECT_NE(read.questions.front().prompt.find("2 postings carry no date (row 6 the first)"), std::string::npos)
        << read.questions.front().prompt;
    EXPECT_TRUE(read.questions.front().options.empty());
    const records::LedgerRead by_hand = read_sheets_by_hand(sheets, hand_like(read), {}).read;
    EXPECT_EQ(question_ids(by_hand), std::vector<std::string>{"undated_postings"});
}

// A ledger printed by account whose heading gives the code and the name in cells of their own,
// the balance brought forward and its side beside them: described by hand as taking the account
// from the section headings, each line is stored under its heading's account, the heading and the
// total set aside, and nothing is asked.
TEST(GroupHeadingsReading, CodeAndNameHeadingsReadByHandAsSectionHeadings) {
    const Rows rows = {{"General Ledger"},
                       {"Account", "Account Name", "Date", "Description", "Debits", "Credits", "Balance", ""},
                       {"1060", "Bank Account: Chequing", "", "", "", "", "1,000.00", "Dr"},
                       {"", "", "03/02/2024", "Deposit", "200.00", "", "1,200.00", "Dr"},
                       {"", "", "03/14/2024", "Cheque", "", "50.00", "1,150.00", "Dr"},
                       {"", "", "", "Total 1060", "200.00", "50.00", "1,150.00", "Dr"},
                       {"2100", "Accounts Payable", "", "", "", "", "500.00", "Cr"},
                       {"", "", "03/05/2024", "Invoice", "", "100.00", "600.00", "Cr"},
                       {"", "", "03/20/2024", "Payment", "40.00", "", "560.00", "Cr"}};
    const std::vector<import::LoadedWorksheet> sheets = {workbooks::shaped_as("GL", rows)};
    HandLayout hand;
    hand.sheet_name = "GL";
    hand.header_row = 2;
    hand.mapping.account_assignment = records::AccountsFromSectionHeaders{};
    hand.mapping.amount = records::DebitCreditAmounts{4, 5, records::SignConvention::debit_positive};
    hand.mapping.transaction_date = 2;
    hand.mapping.description = 3;
    hand.mapping.running_balance = 6;
    hand.conventions.decimal = records::DecimalConvention{U'.', U','};
    hand.conventions.dates.convention = records::DateConvention::month_day_year;
    const records::LedgerRead read = read_sheets_by_hand(sheets, hand, {}).read;
    EXPECT_TRUE(read.questions.empty()) << read.questions.front().prompt;
    import::ImportInput in;
    in.worksheet = sheets[0];
    in.header_row = read.header_row;
    in.mapping = *read.mapping;
    in.conventions = read.conventions;
    in.requirements = read.requirements;
    const auto result = import::run_import(std::move(in));
    ASSERT_TRUE(result.has_value());
    std::map<std::uint32_t, std::string> stored;
    for (const auto& row : result->rows) {
        EXPECT_NE(row.classification, records::RowClassification::blocked) << row.identity.original_row_number;
        if (row.classification == records::RowClassification::ready ||
            row.classification == records::RowClassification::review)
            stored[row.identity.original_row_number] = row.normalized.account_code.value_or("");
    }
    EXPECT_EQ(stored, (std::map<std::uint32_t, std::string>{{4, "1060"}, {5, "1060"}, {8, "2100"}, {9, "2100"}}));
}

// An entry's tail printing only its debits and its credits, no word beside them: a total by its
// figures, set aside and said, on both roads.
TEST(GroupHeadingsReading, AnEntrysTotalWithoutWordsIsSetAsideByItsFigures) {
    const Rows rows = {{"Journal list"},
                       {"Reference", "Date", "Description", "Account", "Debit", "Credit"},
                       {"J1", "01/03/2024", "Cash sale"},
                       {"", "", "Bank", "1000", "250.00", ""},
                       {"", "", "Sales", "4000", "", "250.00"},
                       {"", "", "", "", "250.00", "250.00"},
                       {"J2", "15/03/2024", "Supplies"},
                       {"", "", "Supplies", "6100", "80.00", ""},
                       {"", "", "Bank", "1000", "", "80.00"},
                       {"", "", "", "", "80.00", "80.00"}};
    const std::vector<import::LoadedWorksheet> sheets = {workbooks::shaped_as("Journals", rows)};
    const records::LedgerRead read = read_sheets(sheets, {}).read;
    EXPECT_TRUE(read.questions.empty()) << read.questions.front().prompt;
    EXPECT_NE(std::find(read.disclosure.begin(), read.disclosure.end(),
                        "Rows 6 and 10 print their entries' debits and credits: read as totals, not postings."),
              read.disclosure.end())
        << ::testing::PrintToString(read.disclosure);
    const std::vector<Stored> expected = {
        {4, "2024-03-01", "J1"}, {5, "2024-03-01", "J1"}, {8, "2024-03-15", "J2"}, {9, "2024-03-15", "J2"}};
    EXPECT_EQ(stored_under(sheets[0], read, {}), expected);
    const records::LedgerRead by_hand = read_sheets_by_hand(sheets, hand_like(read), {}).read;
    EXPECT_TRUE(by_hand.questions.empty());
    EXPECT_EQ(stored_under(sheets[0], by_hand, {}), expected);
}

// A nominal history that prints its column headings again under every account's heading: the
// first account's heading stands above the first column headings, where a title would, and heads
// the rows before the next heading; the repeated headings and the openings are set aside.
TEST(GroupHeadingsReading, AFirstHeadingAboveRepeatedColumnHeadingsHeadsItsRows) {
    const Rows rows = {{"Nominal Ledger History"},
                       {"Account: 1 - Suspense B/S"},
                       {"Date", "Reference", "Details", "Debit", "Credit", "Balance"},
                       {"Opening Balance as at :01/03/2024", "", "", "", "", "100.00"},
                       {"02/03/2024", "TR1", "Transfer", "50.00", "", "150.00"},
                       {"14/03/2024", "TR2", "Transfer", "", "20.00", "130.00"},
                       {},
                       {"Account: 1200 - Bank Current Account B/S"},
                       {"Date", "Reference", "Details", "Debit", "Credit", "Balance"},
                       {"Opening Balance as at :01/03/2024", "", "", "", "", "900.00"},
                       {"03/03/2024", "TR3", "Receipt", "10.00", "", "910.00"},
                       {"16/03/2024", "TR4", "Payment", "", "5.00", "905.00"}};
    const std::vector<import::LoadedWorksheet> sheets = {workbooks::shaped_as("Nominal History", rows)};
    for (const bool by_hand : {false, true}) {
        SCOPED_TRACE(by_hand ? "by hand" : "read");
        const records::LedgerRead proposed = read_sheets(sheets, {}).read;
        ASSERT_TRUE(proposed.mapping.has_value());
        const records::LedgerRead read = by_hand ? read_sheets_by_hand(sheets, hand_like(proposed), {}).read : proposed;
        EXPECT_TRUE(read.questions.empty()) << read.questions.front().prompt;
        import::ImportInput in;
        in.worksheet = sheets[0];
        in.header_row = read.header_row;
        in.mapping = *read.mapping;
        in.conventions = read.conventions;
        in.requirements = read.requirements;
        const auto result = import::run_import(std::move(in));
        ASSERT_TRUE(result.has_value());
        std::map<std::uint32_t, std::string> stored;
        for (const auto& row : result->rows) {
            EXPECT_NE(row.classification, records::RowClassification::blocked) << row.identity.original_row_number;
            if (row.classification == records::RowClassification::ready ||
                row.classification == records::RowClassification::review)
                stored[row.identity.original_row_number] = row.normalized.account_code.value_or("");
        }
        EXPECT_EQ(stored, (std::map<std::uint32_t, std::string>{{5, "1"}, {6, "1"}, {11, "1200"}, {12, "1200"}}));
    }
}

}  // namespace
}  // namespace quarrow::ledger
