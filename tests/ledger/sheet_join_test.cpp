// Importing the sheets of one workbook that continue one another as one ledger.
#include "ledger/sheet_join.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "import/import_validation.h"
#include "import/row_identity.h"
#include "ledger/ledger_reading.h"
#include "ledger/ledger_reading_detail.h"
#include "support/ledger_shapes.h"
#include "support/reading_workbooks.h"
#include "support/worksheet_builder.h"

namespace quarrow::ledger {
namespace {

namespace shapes = quarrow::testing::ledger_shapes;
namespace workbooks = quarrow::testing::reading_workbooks;
using Answers = std::map<std::string, std::string>;
using quarrow::testing::WorksheetBuilder;

import::LoadedWorksheet sheet_of(const std::string& name, const shapes::Rows& rows) {
    WorksheetBuilder b(name);
    for (const auto& r : rows) b.row(r);
    return b.build();
}

// The two halves read with the answer "join", handed over as the workbook reading hands them.
std::expected<JoinedSheetsImport, SheetJoinError> join(const shapes::Rows& first, const shapes::Rows& second) {
    const std::vector<import::LoadedWorksheet> sheets{sheet_of("GL Mar-Aug", first), sheet_of("GL Sep-Feb", second)};
    SheetsReading reading = read_sheets(sheets, {{"ledger_sheets", "join"}});
    EXPECT_TRUE(reading.read.questions.empty());
    std::vector<JoinedSheet> joined;
    for (auto& [index, read] : reading.joined) joined.push_back({sheets[index], std::move(read)});
    return import_joined_sheets(std::move(joined), reading.join_mode, std::move(reading.read.disclosure));
}

bool holds(const std::vector<std::string>& disclosure, const std::string& sentence) {
    return std::find(disclosure.begin(), disclosure.end(), sentence) != disclosure.end();
}

TEST(SheetJoin, TheWholeYearIsOneLedgerThatNamesEverySheet) {
    const auto joined = join(shapes::first_half(), shapes::second_half());
    ASSERT_TRUE(joined.has_value()) << joined.error().message();
    const records::ImportResult& import = joined->import;
    EXPECT_EQ(import.rows.size(), 72u);
    // Both legs of each sale share its reference, so every posting is flagged for review.
    EXPECT_EQ(import.summary.ready + import.summary.review, 72u);
    EXPECT_EQ(import.file_name, "book.xlsx");
    EXPECT_EQ(import.workbook_fingerprint, std::string(64, 'a'));
    EXPECT_EQ(import.rows.front().normalized.dates.at(records::DateField::transaction), "2024-03-01");
    EXPECT_EQ(import.rows.back().normalized.dates.at(records::DateField::transaction), "2025-02-28");
    EXPECT_EQ(joined->disclosure.front(),
              "The workbook holds 2 sheets that read as a ledger; the auditor chose to join them as consecutive "
              "periods: 'GL Mar-Aug' (36 lines, 2024-03-01 to 2024-08-31) and 'GL Sep-Feb' (36 lines, 2024-09-01 "
              "to 2025-02-28).");
    EXPECT_TRUE(holds(joined->disclosure,
                      "The joined ledger holds 72 postings across 2 accounts, 2024-03-01 to 2025-02-28; debits "
                      "3906, credits 3906."))
        << ::testing::PrintToString(joined->disclosure);
}

TEST(SheetJoin, OverlappingPeriodsAreRefusedInTheAssemblysWords) {
    // The second half starts on 25 August, inside the first.
    auto second = shapes::half_year(shapes::month_dates(2024, 9, 6));
    second[4][0] = "25/08/2024";
    second[5][0] = "25/08/2024";
    const auto joined = join(shapes::first_half(), second);
    ASSERT_FALSE(joined.has_value());
    EXPECT_EQ(joined.error().code(), "AUDIT_LEDGER_ASSEMBLY_FAILED");
    EXPECT_EQ(joined.error().message(),
              "'book.xlsx, sheet GL Mar-Aug' and 'book.xlsx, sheet GL Sep-Feb' both cover 2024-08-25 to 2024-08-31; "
              "appending them would count those transactions twice.");
}

TEST(SheetJoin, GapsAndRowsLeftOutAreDisclosed) {
    // The second half starts on 13 September, one of its dates does not exist, and it ends with
    // its totals.
    auto second = shapes::second_half();
    second.erase(second.begin() + 4, second.begin() + 6);
    second[6][0] = "31/09/2024";
    second.push_back({"", "", "Total", "", "1953.00", "1953.00"});
    const auto joined = join(shapes::first_half(), second);
    ASSERT_TRUE(joined.has_value()) << joined.error().message();
    EXPECT_TRUE(holds(joined->disclosure,
                      "No sheet covers the days between 2024-08-31 and 2024-09-13; postings of those days are missing "
                      "from the joined ledger or were never made."))
        << ::testing::PrintToString(joined->disclosure);
    EXPECT_TRUE(holds(joined->disclosure, "'GL Sep-Feb': 1 row could not be read and will not be sampled (row 7)."))
        << ::testing::PrintToString(joined->disclosure);
    EXPECT_TRUE(holds(joined->disclosure,
                      "1 row of headings, totals and blank lines was set aside — they are labels, not postings."))
        << ::testing::PrintToString(joined->disclosure);
    // The row that could not be read is kept, blocked, under its own sheet and row, as an import
    // of that sheet alone keeps it; the totals row is not.
    const records::ImportResult& import = joined->import;
    EXPECT_EQ(import.rows.size(), 70u);
    EXPECT_EQ(import.summary.blocked, 1u);
    EXPECT_EQ(import.summary.ready + import.summary.review, 69u);
    const auto blocked = std::find_if(import.rows.begin(), import.rows.end(), [](const records::ImportedRow& row) {
        return row.classification == records::RowClassification::blocked;
    });
    ASSERT_NE(blocked, import.rows.end());
    EXPECT_EQ(blocked->identity.sheet_name, "GL Sep-Feb");
    EXPECT_EQ(blocked->identity.original_row_number, 7u);
    EXPECT_EQ(blocked->normalized.account_code, "1000");
    // In sheet order: after the first half's 36 postings and the second half's row 5 and 6.
    EXPECT_EQ(blocked - import.rows.begin(), 38);
    EXPECT_TRUE(import::validate_import_result(import));
}

// The joined form's headings stand on its own row 1; each sheet's own heading row is kept, in the
// sheets' order, so that the findings of the reading can name where the headings stand.
TEST(SheetJoin, EachSheetsOwnHeadingRowIsKept) {
    shapes::Rows second = shapes::second_half();
    second.insert(second.begin(), shapes::Rows::value_type{"Continued"});
    const auto joined = join(shapes::first_half(), second);
    ASSERT_TRUE(joined.has_value()) << joined.error().message();
    EXPECT_EQ(joined->import.header_row, 1u);
    EXPECT_EQ(joined->import.joined_header_rows, (std::vector<std::uint32_t>{4, 5}));
    EXPECT_TRUE(import::validate_import_result(joined->import));
}

// Each posting of the joined year names the sheet and row it stands on in the client's workbook,
// under an identity derived as a one-sheet import derives it; rows of both sheets share numbers.
TEST(SheetJoin, EveryRowNamesItsOwnSheetAndRow) {
    const auto joined = join(shapes::first_half(), shapes::second_half());
    ASSERT_TRUE(joined.has_value()) << joined.error().message();
    const records::ImportResult& import = joined->import;
    ASSERT_EQ(import.rows.size(), 72u);
    EXPECT_EQ(import.sheet_name, "GL Mar-Aug + GL Sep-Feb");
    EXPECT_EQ(import.joined_sheets, (std::vector<std::string>{"GL Mar-Aug", "GL Sep-Feb"}));
    const struct {
        std::size_t index;
        std::string sheet;
        std::uint32_t row;
        std::string date;
        std::string account;
        std::string reference;
    } cases[] = {
        {0, "GL Mar-Aug", 5, "2024-03-01", "1000", "INV1"},    {1, "GL Mar-Aug", 6, "2024-03-01", "4000", "INV1"},
        {35, "GL Mar-Aug", 40, "2024-08-31", "4000", "INV18"}, {36, "GL Sep-Feb", 5, "2024-09-01", "1000", "INV1"},
        {71, "GL Sep-Feb", 40, "2025-02-28", "4000", "INV18"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        const records::ImportedRow& row = import.rows[c.index];
        EXPECT_EQ(row.identity.sheet_name, c.sheet);
        EXPECT_EQ(row.identity.original_row_number, c.row);
        EXPECT_EQ(row.identity.workbook_fingerprint, import.workbook_fingerprint);
        EXPECT_EQ(row.identity.normalized_row_id, import::source_row_id(import.workbook_fingerprint, c.sheet, c.row));
        EXPECT_EQ(row.normalized.dates.at(records::DateField::transaction), c.date);
        EXPECT_EQ(row.normalized.account_code, c.account);
        EXPECT_EQ(row.normalized.document_number, c.reference);
    }
    std::set<std::string> ids;
    for (const records::ImportedRow& row : import.rows) ids.insert(row.identity.normalized_row_id);
    EXPECT_EQ(ids.size(), import.rows.size());
    EXPECT_TRUE(import::validate_import_result(import));
}

// Two accounts' cards, one a sheet, cover the same days and count nothing twice: offered, the join
// is not said to be refused; joined, on the read and by hand, every posting stands under its own
// account and the disclosure says how they were joined. Two cards of one account that share days
// are still refused.
TEST(SheetJoin, CardsOfDifferentAccountsJoinWhateverDaysTheyShare) {
    const std::vector<import::LoadedWorksheet> sheets = workbooks::cards_of_two_accounts();
    const SheetsReading asked = read_sheets(sheets, {});
    ASSERT_FALSE(asked.read.questions.empty());
    EXPECT_EQ(asked.read.questions.front().id, "ledger_sheets");
    EXPECT_EQ(asked.read.questions.front().prompt.find("refused"), std::string::npos)
        << asked.read.questions.front().prompt;
    const HandLayout hand{asked.read.sheet_name, asked.read.header_row, *asked.read.mapping, asked.read.conventions};
    const Answers join_answer{{"ledger_sheets", "join"}};
    for (const bool by_hand : {false, true}) {
        SCOPED_TRACE(by_hand ? "by hand" : "read");
        SheetsReading reading =
            by_hand ? read_sheets_by_hand(sheets, hand, join_answer) : read_sheets(sheets, join_answer);
        EXPECT_TRUE(reading.read.questions.empty()) << reading.read.questions.front().prompt;
        EXPECT_EQ(reading.join_mode, records::LedgerAppendMode::continuation_sheets);
        std::vector<JoinedSheet> joined;
        for (auto& [index, read] : reading.joined) joined.push_back({sheets[index], std::move(read)});
        const auto imported =
            import_joined_sheets(std::move(joined), reading.join_mode, std::move(reading.read.disclosure));
        ASSERT_TRUE(imported.has_value()) << imported.error().message();
        EXPECT_EQ(imported->disclosure.front(),
                  "The workbook holds 2 sheets that read as a ledger; the auditor chose to join them as the cards of "
                  "different accounts, each sheet holding accounts no other holds: 'Card 1000' (3 lines, 2024-01-02 "
                  "to 2024-12-29) and 'Card 4000' (3 lines, 2024-01-06 to 2024-12-29).");
        // No gap is said between cards that run side by side.
        for (const std::string& sentence : imported->disclosure)
            EXPECT_EQ(sentence.find("No sheet covers"), std::string::npos) << sentence;
        std::map<std::string, int> postings;
        for (const records::ImportedRow& row : imported->import.rows) {
            EXPECT_NE(row.classification, records::RowClassification::blocked);
            ++postings[row.identity.sheet_name + " " + row.normalized.account_code.value_or("")];
        }
        EXPECT_EQ(postings, (std::map<std::string, int>{{"Card 1000 1000", 3}, {"Card 4000 4000", 3}}));
    }

    const std::vector<import::LoadedWorksheet> one_account = workbooks::cards_of_two_accounts(true);
    const records::LedgerRead offered = read_sheets(one_account, {}).read;
    ASSERT_FALSE(offered.questions.empty());
    EXPECT_NE(offered.questions.front().prompt.find("'Card 1000' and 'Bank' both cover 2024-01-06 to 2024-12-29; "
                                                    "appending them would count those transactions twice. Joining "
                                                    "them as one ledger will be refused"),
              std::string::npos)
        << offered.questions.front().prompt;
    SheetsReading reading = read_sheets(one_account, join_answer);
    std::vector<JoinedSheet> joined;
    for (auto& [index, read] : reading.joined) joined.push_back({one_account[index], std::move(read)});
    const auto refused = import_joined_sheets(std::move(joined), reading.join_mode, {});
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().message(),
              "'book.xlsx, sheet Card 1000' and 'book.xlsx, sheet Bank' both cover 2024-01-06 to 2024-12-29; "
              "appending them would count those transactions twice.");
}

// Joined, postings outside the financial year are counted sheet by sheet: the card names the
// sheet that holds them with its own count, never one sheet's count for the whole ledger.
TEST(SheetJoin, PostingsOutsideTheYearAreCountedBySheet) {
    const std::vector<import::LoadedWorksheet> sheets{sheet_of("GL Mar-Aug", shapes::first_half()),
                                                      sheet_of("GL Sep-Feb", shapes::second_half())};
    const platform::Date year_end = platform::parse_iso_date("2025-01-31").value();
    const records::LedgerRead read = read_sheets(sheets, {{"ledger_sheets", "join"}}, year_end).read;
    EXPECT_TRUE(read.questions.empty());
    std::vector<std::string> outside;
    for (const std::string& sentence : read.disclosure) {
        if (sentence.find("fall outside the financial year") != std::string::npos) outside.push_back(sentence);
    }
    ASSERT_EQ(outside.size(), 1u) << ::testing::PrintToString(read.disclosure);
    EXPECT_TRUE(
        outside[0].starts_with("'GL Sep-Feb': 6 of 36 dated rows fall outside the financial "
                               "year 2024-02-01 to 2025-01-31"))
        << outside[0];
}

}  // namespace
}  // namespace quarrow::ledger
