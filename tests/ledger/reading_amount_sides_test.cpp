// Which of two amount columns whose headings name no side holds the debits: the running balance
// proves it, or the auditor says, on both roads; never the left column by its place alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <variant>
#include <vector>

#include "ledger/ledger_reading.h"
#include "ledger/ledger_reading_detail.h"
#include "support/worksheet_builder.h"

namespace quarrow::ledger {
namespace {

using quarrow::testing::WorksheetBuilder;
using Answers = std::map<std::string, std::string>;

// Welsh words no alias holds for the sides ("Ochr 1", "Ochr 2", unless others are given), beside a
// balance that rises with the column given, or none.
std::vector<import::LoadedWorksheet> sides_sheet(int rising_with, bool balance = true,
                                                 const std::string& left = "Ochr 1",
                                                 const std::string& right = "Ochr 2") {
    WorksheetBuilder b("GL");
    std::vector<std::string> header = {"Dyddiad", "Rhif", "Enw", "Disgrifiad", left, right};
    if (balance) header.push_back("Gweddill");
    b.row(header);
    const struct {
        const char* date;
        const char* code;
        const char* name;
        const char* left;
        const char* right;
    } lines[] = {
        {"01/03/2024", "1001", "Arian", "500.00", ""},      {"04/03/2024", "1001", "Arian", "", "120.00"},
        {"15/03/2024", "1001", "Arian", "75.50", ""},       {"20/03/2024", "1001", "Arian", "", "5.50"},
        {"02/03/2024", "4001", "Gwerthiant", "", "500.00"}, {"16/03/2024", "4001", "Gwerthiant", "", "75.50"},
        {"18/03/2024", "4001", "Gwerthiant", "20.00", ""},  {"28/03/2024", "4001", "Gwerthiant", "", "44.50"},
    };
    double running = 0;
    std::string account;
    int n = 0;
    for (const auto& l : lines) {
        if (account != l.code) running = 0;
        account = l.code;
        const double left = *l.left ? std::stod(l.left) : 0;
        const double right = *l.right ? std::stod(l.right) : 0;
        running += rising_with == 4 ? left - right : right - left;
        std::vector<std::string> row = {l.date, l.code, l.name, "Llinell " + std::to_string(++n), l.left, l.right};
        if (balance) {
            char text[32];
            std::snprintf(text, sizeof text, "%.2f", running);
            row.emplace_back(text);
        }
        b.row(row);
    }
    return {b.build()};
}

std::vector<std::string> question_ids(const records::LedgerRead& r) {
    std::vector<std::string> ids;
    for (const auto& q : r.questions) ids.push_back(q.id);
    return ids;
}

records::DebitCreditAmounts sides_of(const records::LedgerRead& r) {
    return std::get<records::DebitCreditAmounts>(r.mapping->amount);
}

bool disclosed(const records::LedgerRead& r, const std::string& text) {
    return std::any_of(r.disclosure.begin(), r.disclosure.end(),
                       [&](const std::string& s) { return s.find(text) != std::string::npos; });
}

TEST(ReadingAmountSides, TheRunningBalanceProvesWhichColumnHoldsTheDebits) {
    const struct {
        int rising_with;
        std::uint64_t debit;
        std::uint64_t credit;
    } cases[] = {{4, 4, 5}, {5, 5, 4}};
    for (const auto& c : cases) {
        const auto sheets = sides_sheet(c.rising_with);
        const records::LedgerRead read = read_loaded_sheets(sheets, {});
        EXPECT_TRUE(read.questions.empty()) << ::testing::PrintToString(question_ids(read));
        ASSERT_TRUE(read.mapping.has_value());
        EXPECT_EQ(sides_of(read).debit_column, c.debit);
        EXPECT_EQ(sides_of(read).credit_column, c.credit);
        EXPECT_TRUE(disclosed(read, "as the running balance rises with the debits read so"))
            << ::testing::PrintToString(read.disclosure);
    }
}

// No balance, no heading of a side: asked, naming both columns and quoting a cell; the answer is
// read, and a layout by hand that maps the sides answers it.
TEST(ReadingAmountSides, UnprovenSidesAreAskedNamingBothColumns) {
    const auto sheets = sides_sheet(4, false);
    const records::LedgerRead asked = read_loaded_sheets(sheets, {});
    ASSERT_EQ(question_ids(asked), std::vector<std::string>{"amount_columns"});
    const records::ReadQuestion& q = asked.questions[0];
    EXPECT_NE(q.prompt.find("'Ochr 1' and 'Ochr 2'"), std::string::npos) << q.prompt;
    EXPECT_NE(q.prompt.find("'500.00' under 'Ochr 1'"), std::string::npos) << q.prompt;
    ASSERT_EQ(q.options.size(), 2u);
    EXPECT_EQ(q.options[0].id, "columns:4,5");
    EXPECT_EQ(q.options[1].id, "columns:5,4");
    EXPECT_EQ(q.options[1].label, "Read 'Ochr 2' as the debits and 'Ochr 1' as the credits");

    const records::LedgerRead answered = read_loaded_sheets(sheets, {{"amount_columns", "columns:5,4"}});
    EXPECT_TRUE(answered.questions.empty()) << ::testing::PrintToString(question_ids(answered));
    EXPECT_EQ(sides_of(answered).debit_column, 5u);
    EXPECT_TRUE(
        disclosed(answered, "'Ochr 2' as the debits and 'Ochr 1' as the credits are read, as the auditor chose"));

    HandLayout hand{"GL", 1, *answered.mapping, answered.conventions};
    const records::LedgerRead by_hand = read_sheets_by_hand(sheets, hand, {}).read;
    EXPECT_TRUE(by_hand.questions.empty()) << ::testing::PrintToString(question_ids(by_hand));
}

// A heading that reads as a debit/credit mark's ("D Kč", the Czech credit side) over a column of
// amounts names no side: the sides are asked all the same, never taken from the left by place.
TEST(ReadingAmountSides, AMarksHeadingOverAmountsNamesNoSide) {
    const auto sheets = sides_sheet(4, false, "MD K\u010D", "D K\u010D");
    const records::LedgerRead asked = read_loaded_sheets(sheets, {});
    ASSERT_EQ(question_ids(asked), std::vector<std::string>{"amount_columns"});
    EXPECT_NE(asked.questions[0].prompt.find("'MD K\u010D' and 'D K\u010D'"), std::string::npos)
        << asked.questions[0].prompt;
    const records::LedgerRead answered = read_loaded_sheets(sheets, {{"amount_columns", "columns:4,5"}});
    EXPECT_TRUE(answered.questions.empty()) << ::testing::PrintToString(question_ids(answered));
    EXPECT_EQ(sides_of(answered).debit_column, 4u);
}

}  // namespace
}  // namespace quarrow::ledger
