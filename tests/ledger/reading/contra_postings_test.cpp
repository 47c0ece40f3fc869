// Rows that name two accounts: a journal's debit and credit accounts beside one amount, a booking's
// account and its contra account. Two postings a row where the figures prove it (the other side
// printed nowhere, the postings balancing only two to a row), one where every row's other side is
// printed as its own row, and asked where they say neither; on both roads, and no answer drops a
// posting.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "import/import_run.h"
#include "ledger/ledger_reading.h"
#include "ledger/ledger_reading_detail.h"
#include "platform/decimal.h"
#include "support/reading_workbooks.h"

namespace quarrow::ledger {
namespace {

namespace workbooks = quarrow::testing::reading_workbooks;
using Answers = std::map<std::string, std::string>;
using Rows = quarrow::testing::ledger_shapes::Rows;

std::set<std::string> ids_of(const records::LedgerRead& read) {
    std::set<std::string> ids;
    for (const records::ReadQuestion& q : read.questions) ids.insert(q.id);
    return ids;
}

const records::ReadQuestion* question(const records::LedgerRead& read, const std::string& id) {
    for (const records::ReadQuestion& q : read.questions)
        if (q.id == id) return &q;
    return nullptr;
}

HandLayout layout_of(const records::LedgerRead& read) {
    return HandLayout{read.sheet_name, read.header_row, *read.mapping, read.conventions};
}

// What an import under the reading stores: its postings by account (debits positive) and the
// totals of each side.
struct Stored {
    std::size_t postings = 0;
    std::map<std::string, platform::Decimal> net;
    platform::Decimal debits;
    platform::Decimal credits;
};

Stored stored_under(const import::LoadedWorksheet& sheet, const records::LedgerRead& read) {
    import::ImportInput in;
    in.worksheet = sheet;
    in.header_row = read.header_row;
    in.mapping = *read.mapping;
    in.conventions = read.conventions;
    in.requirements = read.requirements;
    const auto result = import::run_import(std::move(in));
    if (!result) throw std::runtime_error(result.error().message());
    Stored s;
    for (const records::ImportedRow& row : result->rows) {
        if (row.classification != records::RowClassification::ready &&
            row.classification != records::RowClassification::review)
            continue;
        ++s.postings;
        const auto debit = *platform::Decimal::parse(row.normalized.amount->debit);
        const auto credit = *platform::Decimal::parse(row.normalized.amount->credit);
        s.debits = *s.debits.add(debit);
        s.credits = *s.credits.add(credit);
        platform::Decimal& account = s.net[row.normalized.account_code.value_or("")];
        account = *account.add(*debit.subtract(credit));
    }
    return s;
}

std::map<std::string, platform::Decimal> amounts(const std::map<std::string, std::string>& texts) {
    std::map<std::string, platform::Decimal> out;
    for (const auto& [code, text] : texts) out[code] = *platform::Decimal::parse(text);
    return out;
}

// ---- Workbooks

// A journal of entries: each row debits the account in one column and credits the account in
// another by one unsigned amount with a decimal comma.
Rows journal_of_debit_and_credit_accounts() {
    return {{"Lançamentos 03/2024"},
            {"Data", "Conta Débito", "Conta Crédito", "Valor", "Histórico"},
            {"01/03/2024", "1.1.1.02", "3.1.1.01", "1.500,00", "Venda à vista"},
            {"05/03/2024", "4.1.2.03", "1.1.1.02", "800,00", "Aluguel"},
            {"18/03/2024", "1.1.3.01", "2.1.1.01", "2.250,40", "Compra"},
            {"25/03/2024", "2.1.1.01", "1.1.1.02", "2.250,40", "Pagamento"}};
}

// The same headed only by the sides: the columns headed as the debit and the credit hold accounts.
Rows journal_headed_by_the_sides() {
    return {{"data", "debito", "credito", "valor", "historico"},
            {"02/03/2024", "1.1.01", "3.1.01", "150,00", "Venda"},
            {"09/03/2024", "5.1.01", "1.1.01", "60,00", "Energia"},
            {"16/03/2024", "1.1.02", "1.1.01", "25,50", "Transferência"},
            {"23/03/2024", "2.1.01", "1.1.02", "10,00", "Pagamento"}};
}

// A booking batch: the amount without its sign, the side of "Konto" ("S" or "H"), the account
// and its contra account. (Dates with slashes: the test sheet would take dotted ones for numbers.)
Rows booking_batch() {
    return {{"Umsatz", "Soll/Haben-Kennzeichen", "Konto", "Gegenkonto", "Belegdatum", "Buchungstext"},
            {"1190,00", "S", "1200", "8400", "01/03/2024", "Barverkauf"},
            {"59,50", "S", "4930", "1200", "04/03/2024", "Bürobedarf"},
            {"200,00", "H", "1200", "10001", "15/03/2024", "Erstattung"},
            {"714,00", "S", "10001", "8400", "20/03/2024", "Rechnung"}};
}
const Answers kBatchMarks = {{"indicator_mark:s", "debit"}, {"indicator_mark:h", "credit"}};

// A general ledger sorted by account whose contra column only names the other account: every
// booking printed under both of its accounts.
Rows ledger_with_contra_column(bool every_side_printed = true) {
    Rows rows = {{"Date", "Account", "Contra account", "Description", "Debit", "Credit"},
                 {"01/03/2024", "1000", "4000", "Sale", "100.00", ""},
                 {"14/03/2024", "1000", "6100", "Rent", "", "40.00"},
                 {"01/03/2024", "4000", "1000", "Sale", "", "100.00"},
                 {"14/03/2024", "6100", "1000", "Rent", "40.00", ""}};
    // One booking whose other side the sheet does not print.
    if (!every_side_printed) rows.push_back({"20/03/2024", "6100", "2100", "Fuel on account", "15.00", ""});
    return rows;
}

// ---- Two postings a row, proven

struct Proven {
    const char* name;
    Rows (*rows)();
    Answers answers;
    std::map<std::string, std::string> net;  // by account, debits positive
};

TEST(ContraPostings, RowsTheFiguresProveWholeBookingsAreTwoPostingsOnBothRoads) {
    const Proven cases[] = {
        {"journal of debit and credit accounts",
         journal_of_debit_and_credit_accounts,
         {},
         {{"1.1.1.02", "-1550.4"},
          {"3.1.1.01", "-1500"},
          {"4.1.2.03", "800"},
          {"1.1.3.01", "2250.4"},
          {"2.1.1.01", "0"}}},
        {"journal headed by the sides",
         journal_headed_by_the_sides,
         {},
         {{"1.1.01", "64.5"}, {"3.1.01", "-150"}, {"5.1.01", "60"}, {"1.1.02", "15.5"}, {"2.1.01", "10"}}},
        {"booking batch with a contra account",
         booking_batch,
         kBatchMarks,
         {{"1200", "930.5"}, {"8400", "-1904"}, {"4930", "59.5"}, {"10001", "914"}}},
    };
    for (const Proven& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<import::LoadedWorksheet> sheets{workbooks::shaped_as("Journal", c.rows())};
        const records::LedgerRead read = read_sheets(sheets, c.answers).read;
        EXPECT_TRUE(read.questions.empty()) << read.questions.front().id << ": " << read.questions.front().prompt;
        ASSERT_TRUE(read.mapping.has_value());
        EXPECT_TRUE(read.mapping->contra_postings);
        const Stored stored = stored_under(sheets[0], read);
        EXPECT_EQ(stored.postings, 8u);
        EXPECT_EQ(stored.debits, stored.credits);
        EXPECT_EQ(stored.net, amounts(c.net));
        // The layout the read settled on, described by hand: the same reading, nothing asked.
        const records::LedgerRead hand = read_sheets_by_hand(sheets, layout_of(read), c.answers).read;
        EXPECT_EQ(ids_of(hand), ids_of(read));
        EXPECT_EQ(hand.mapping, read.mapping);
    }
}

// Before, the journal read as debits only and asked whether the ledger holds one side only.
TEST(ContraPostings, AJournalOfTwoAccountsIsNotAskedWhetherItHoldsOneSide) {
    for (Rows (*rows)() : {journal_of_debit_and_credit_accounts, journal_headed_by_the_sides}) {
        const std::vector<import::LoadedWorksheet> sheets{workbooks::shaped_as("Journal", rows())};
        const records::LedgerRead read = read_sheets(sheets, {}).read;
        EXPECT_EQ(question(read, "amounts_one_side"), nullptr);
        EXPECT_EQ(question(read, "signed_direction"), nullptr);
    }
}

// By hand, a layout that reads the batch one posting a row (the contra account as each posting's
// counterparty code) is what the figures disprove: asked, and either answer keeps every posting.
TEST(ContraPostings, ByHandOnePostingARowOfABatchTheFiguresDisproveIsAsked) {
    const std::vector<import::LoadedWorksheet> sheets{workbooks::shaped_as("Batch", booking_batch())};
    HandLayout hand = layout_of(read_sheets(sheets, kBatchMarks).read);
    hand.mapping.contra_postings = false;
    const records::LedgerRead asked = read_sheets_by_hand(sheets, hand, kBatchMarks).read;
    const records::ReadQuestion* q = question(asked, "contra_postings");
    ASSERT_NE(q, nullptr);
    EXPECT_NE(q->prompt.find("would not balance"), std::string::npos) << q->prompt;
    ASSERT_EQ(q->options.size(), 2u);

    const std::pair<const char*, std::size_t> answers[] = {{"two_postings", 8}, {"one_posting", 4}};
    for (const auto& [answer, postings] : answers) {
        Answers answered = kBatchMarks;
        answered["contra_postings"] = answer;
        const records::LedgerRead read = read_sheets_by_hand(sheets, hand, answered).read;
        EXPECT_TRUE(read.questions.empty())
            << answer << ": " << read.questions.front().id << " " << read.questions.front().prompt;
        EXPECT_EQ(stored_under(sheets[0], read).postings, postings) << answer;
    }
}

// ---- One posting a row

TEST(ContraPostings, AContraColumnBesideEveryOtherSideOfALedgerByAccountIsOnePostingARow) {
    const std::vector<import::LoadedWorksheet> sheets{workbooks::shaped_as("GL", ledger_with_contra_column())};
    const records::LedgerRead read = read_sheets(sheets, {}).read;
    EXPECT_TRUE(read.questions.empty()) << read.questions.front().id;
    ASSERT_TRUE(read.mapping.has_value());
    EXPECT_FALSE(read.mapping->contra_postings);
    // The column is read as each posting's counterparty code, never left unread with a word that
    // would read it as second postings.
    EXPECT_EQ(read.mapping->counterparty_code, std::optional<std::uint64_t>(2));
    for (const std::string& sentence : read.disclosure)
        EXPECT_EQ(sentence.find("left unread"), std::string::npos) << sentence;
    const Stored stored = stored_under(sheets[0], read);
    EXPECT_EQ(stored.postings, 4u);
    EXPECT_EQ(stored.net, amounts({{"1000", "60"}, {"4000", "-100"}, {"6100", "40"}}));

    // Described by hand as two postings a row, each booking would count twice: asked, and the
    // answer that each row is one posting reads it so.
    HandLayout hand = layout_of(read);
    hand.mapping.counterparty_code = 2;
    hand.mapping.contra_postings = true;
    const records::LedgerRead asked = read_sheets_by_hand(sheets, hand, {}).read;
    const records::ReadQuestion* q = question(asked, "contra_postings");
    ASSERT_NE(q, nullptr);
    EXPECT_NE(q->prompt.find("printed as a row of its own"), std::string::npos) << q->prompt;
    const records::LedgerRead answered = read_sheets_by_hand(sheets, hand, {{"contra_postings", "one_posting"}}).read;
    EXPECT_TRUE(answered.questions.empty());
    EXPECT_EQ(stored_under(sheets[0], answered).postings, 4u);
}

// ---- Neither proven

TEST(ContraPostings, FiguresThatProveNeitherAreAskedAndNoAnswerDropsAPosting) {
    const std::vector<import::LoadedWorksheet> sheets{
        workbooks::shaped_as("GL", ledger_with_contra_column(/*every_side_printed=*/false))};
    const records::LedgerRead read = read_sheets(sheets, {}).read;
    const records::ReadQuestion* q = question(read, "contra_postings");
    ASSERT_NE(q, nullptr);
    EXPECT_NE(q->prompt.find("4 of the 5 rows"), std::string::npos) << q->prompt;
    // By hand, with the layout the read shows while it asks, the same question.
    EXPECT_EQ(ids_of(read_sheets_by_hand(sheets, layout_of(read), {}).read), ids_of(read));

    const std::pair<const char*, std::size_t> answers[] = {{"two_postings", 10}, {"one_posting", 5}};
    for (const auto& [answer, postings] : answers) {
        const Answers answered{{"contra_postings", answer}};
        const records::LedgerRead settled = read_sheets(sheets, answered).read;
        EXPECT_TRUE(settled.questions.empty()) << answer;
        EXPECT_EQ(stored_under(sheets[0], settled).postings, postings) << answer;
        const records::LedgerRead hand = read_sheets_by_hand(sheets, layout_of(settled), answered).read;
        EXPECT_TRUE(hand.questions.empty()) << answer;
        EXPECT_EQ(hand.mapping, settled.mapping) << answer;
    }
}

}  // namespace
}  // namespace quarrow::ledger
