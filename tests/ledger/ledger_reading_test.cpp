// Reading a general ledger from a workbook or an interchange file.
#include "ledger/ledger_reading.h"

#include "ledger/ledger_reading_detail.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "import/import_run.h"
#include "platform/hashing.h"
#include "support/fixture_files.h"
#include "support/ledger_shapes.h"
#include "support/reading_workbooks.h"
#include "support/worksheet_builder.h"
#include "support/zip_writer.h"

namespace quarrow::ledger {
namespace {

using quarrow::testing::T;
using quarrow::testing::WorksheetBuilder;
using quarrow::testing::reading_workbooks::account_card;
using quarrow::testing::reading_workbooks::companies_sheet;
using quarrow::testing::reading_workbooks::money_sheet;
using quarrow::testing::reading_workbooks::natural_signs;
using quarrow::testing::reading_workbooks::proposed_sheet;
using quarrow::testing::reading_workbooks::shaped_as;
using quarrow::testing::reading_workbooks::signed_sheet;
using quarrow::testing::reading_workbooks::signed_with_total;
using quarrow::testing::reading_workbooks::starred_totals;
using quarrow::testing::reading_workbooks::two_halves;
using records::DateConvention;
using records::LedgerRead;
using Answers = std::map<std::string, std::string>;

// The seven template headings in their order. Data rows written under this list must keep that
// order: index 1 is the account code, index 5 the debit and index 6 the credit. A sheet headed by
// it takes the template path, where the mapping is fixed and no layout is proposed. Leaving out
// Credit or writing 'Dates' for 'Date' is enough to lose that path, as
// ProvenOrderAndWhereTheHeaderMayStand shows.
const std::vector<std::string> kTemplate = {"Date",      "Account code", "Account name", "Description",
                                            "Reference", "Debit",        "Credit"};

// Reads a single sheet through the same entry point a workbook of many uses, so the choice between
// sheets has nothing to decide. The answers default to none, which is the state of a first read.
// No year end is passed, so a test that depends on the financial year must call read_loaded_sheets
// itself.
LedgerRead read_one(const import::LoadedWorksheet& sheet, const Answers& answers = {}) {
    const std::vector<import::LoadedWorksheet> sheets{sheet};
    return read_loaded_sheets(sheets, answers);
}

// Keeps the ids in the order the read lists its questions. A comparison with a full vector
// therefore pins which questions are asked, that no others are, and which comes first.
std::vector<std::string> question_ids(const LedgerRead& r) {
    std::vector<std::string> ids;
    for (const auto& q : r.questions) ids.push_back(q.id);
    return ids;
}

// The last extension of the file name decides, whatever its letter case. 'ledger.json.xlsx' ends
// in another extension and fails, a bare 'json' has no dot, and 'a/json' only looks alike through
// its directory. A name that is nothing but '.json' still counts, with or without a directory
// before it.
TEST(JsonFileName, ChoosesTheRoad) {
    for (const char* p : {"ledger.JSON", "x.Json", "/a/b/.json", "c/d.json"}) EXPECT_TRUE(is_json_file_name(p)) << p;
    // The last name holds the byte 0xFF, which cannot occur in valid UTF-8, and it is refused in
    // spite of its ending. The hex escape stops at the dot because a dot is no hex digit, so the
    // extension after it is intact.
    for (const char* p : {"json", "ledger.json.xlsx", "", "/tmp/", "a/json", "book.xlsx", "ledger.json/", "x\xff.json"})
        EXPECT_FALSE(is_json_file_name(p)) << p;
}

// Both dates read either way (1 February or 2 January, 3 April or 4 March), and the answer passed
// in says month first. The template path still gives day first and asks nothing, so the test shows
// that the template's own order outranks an answer as well as the lack of proof.
TEST(TemplateSheet, KnownColumnsAndNoQuestions) {
    WorksheetBuilder b("GL");
    b.row({"Zelvik general ledger"});
    // The headings differ from the template in letter case and in outer spaces, and an eighth
    // column follows them. The match must tolerate all three, because the mapping is then expected
    // to equal the template's own unchanged.
    b.row({" DATE", "account CODE", "Account name ", "Description", "Reference", "Debit", "Credit", "Notes"});
    b.row({"01/02/2024", "4000", "Sales", "Invoice", "INV1", "", "1,500.00"});
    b.row({"03/04/2024", "1000", "Bank", "Invoice", "INV1", "1,500.00", ""});
    const LedgerRead r = read_one(b.build(), Answers{{"date_order", "month_day_year"}});
    EXPECT_EQ(r.sheet_name, "GL");
    // The title takes row 1, so the header is reported as row 2. Header rows are counted from 1,
    // as a spreadsheet shows them, while the column positions in a mapping are counted from 0.
    EXPECT_EQ(r.header_row, 2u);
    EXPECT_EQ(r.mapping, template_column_mapping());
    EXPECT_TRUE(r.questions.empty());
    EXPECT_EQ(r.conventions.dates.convention, DateConvention::day_month_year);  // answers are not consulted
    EXPECT_EQ(r.conventions.dates.required_field, records::DateField::transaction);
    EXPECT_EQ(r.conventions.accepted_currency_tokens, (std::set<std::string>{"R", "ZAR"}));
    // The whole list is compared, so a sentence added, dropped or moved on the template path fails
    // here. The count of 2 comes from the two cells '1,500.00', one credit and one debit; the
    // empty cells beside them are not counted.
    EXPECT_EQ(r.disclosure,
              (std::vector<std::string>{
                  "Row 2 is the Zelvik GL template header, so every column is known and nothing needs to be asked.",
                  "The template states day-first dates, which applies where the values themselves do not prove an "
                  "order.",
                  "Amounts use a point decimal with comma thousands, proven against 2 amount cells."}));
    EXPECT_EQ(r.requirements, (records::ImportRequirements{records::SamplingUnitKind::line, true}));
}

// Even on the template path the cells come first: a date or an amount that can be read only one
// way replaces the template's stated default. The second half of the test marks the edges of the
// header search.
TEST(TemplateSheet, ProvenOrderAndWhereTheHeaderMayStand) {
    WorksheetBuilder proven("GL");
    proven.row(kTemplate);
    // 13 cannot be a month, so the date proves day first. '9.876,50' has its comma last with two
    // digits after it, so the comma is the decimal mark and the point groups thousands. One row is
    // enough to prove both conventions.
    proven.row({"13/01/2024", "4000", "Sales", "x", "y", "9.876,50", ""});
    const LedgerRead r = read_one(proven.build());
    EXPECT_EQ(r.conventions.dates.convention, DateConvention::day_month_year);
    EXPECT_EQ(r.disclosure.at(1), "Dates read day-first: '13/01/2024' can only be the day before the month.");
    // The decimal mark comes first in the pair and the thousands separator second. Swapped, the
    // same two characters would describe the point-decimal convention.
    EXPECT_EQ(r.conventions.decimal, (records::DecimalConvention{U',', U'.'}));

    // Only the first ten entries of the row list are searched, and only on seven cells.
    WorksheetBuilder late("GL");
    // Ten filler rows push the header to the eleventh entry, one past the last that is searched.
    // With nine fillers it would stand in the tenth and be within reach.
    for (int i = 0; i < 10; ++i) late.row({"filler"});
    late.row(kTemplate);
    EXPECT_TRUE(read_one(late.build()).disclosure.at(0).find("template") == std::string::npos);
    WorksheetBuilder short_row("GL");
    short_row.row({"Date", "Account code", "Account name", "Description", "Reference", "Debit"});
    // The test for an empty list must come first: at(0) throws on an empty vector, and the ||
    // keeps it from being reached. Either outcome shows that six headings do not make the
    // template.
    EXPECT_TRUE(read_one(short_row.build()).disclosure.empty() ||
                read_one(short_row.build()).disclosure.at(0).find("template") == std::string::npos);
    WorksheetBuilder dates("GL");
    // One letter more in the first heading is enough to miss the template, so headings are matched
    // whole and not by how they begin.
    dates.row({"Dates", "Account code", "Account name", "Description", "Reference", "Debit", "Credit"});
    EXPECT_EQ(read_one(dates.build()).disclosure.at(0).find("template"), std::string::npos);
}

TEST(ProposedSheet, AmbiguousDatesAskAndAnswersSettle) {
    // Both dates in the column read either way. The title holds '31/03/2024', which could only be
    // day first, yet the question is still asked: the order is proven from the date column, and
    // the title is not a witness.
    const auto sheet = proposed_sheet({"01/03/2024", "02/03/2024"}, "Period 01/03/2024 to 31/03/2024");
    const LedgerRead open = read_one(sheet);
    EXPECT_EQ(question_ids(open), std::vector<std::string>{"date_order"});
    EXPECT_EQ(open.questions.at(0).options,
              (std::vector<records::ReadQuestionOption>{{"day_month_year", "Day first (South African ledgers)"},
                                                        {"month_day_year", "Month first"}}));
    // While the order is open the convention stays auto_safe and the stated period is left unread.
    // Reading '01/03/2024' for the period would need the very order that is being asked for.
    EXPECT_EQ(open.conventions.dates.convention, DateConvention::auto_safe);
    EXPECT_EQ(open.conventions.dates.expected_from, std::nullopt);
    EXPECT_EQ(open.header_row, 2u);
    // rfind with position 0 can match only at the start of the string, so a result of 0 means the
    // sentence begins with these words. The fields named after them are left unpinned. The same
    // idiom serves the other prefix checks in these tests.
    EXPECT_EQ(open.disclosure.at(0).rfind("Row 2 is the column header, naming ", 0), 0u);

    // The answer is used here because the sheet proves nothing, unlike on the template path, where
    // the same answer is ignored. The sentence in the disclosure records that the order was chosen
    // and not proven.
    const LedgerRead month = read_one(sheet, Answers{{"date_order", "month_day_year"}});
    EXPECT_TRUE(month.questions.empty());
    EXPECT_EQ(month.conventions.dates.convention, DateConvention::month_day_year);
    EXPECT_NE(std::find(month.disclosure.begin(), month.disclosure.end(),
                        "Date order could not be proven from the sheet and was chosen by the auditor: month first."),
              month.disclosure.end());
    // Month first reads the period 1 to 31 as no date: "31/03/2024" is no month-first date.
    EXPECT_EQ(month.conventions.dates.expected_from, std::nullopt);

    // An answer that is not month_day_year, here 'anything', settles the order as day first. With
    // the order known the title becomes readable: '01/03/2024' gives 2024-03-01 and '31/03/2024'
    // gives 2024-03-31, and the disclosure tells which dates will be flagged.
    const LedgerRead day = read_one(sheet, Answers{{"date_order", "anything"}});
    EXPECT_EQ(day.conventions.dates.convention, DateConvention::day_month_year);
    EXPECT_EQ(day.conventions.dates.expected_from, "2024-03-01");
    EXPECT_EQ(day.conventions.dates.expected_to, "2024-03-31");
    EXPECT_NE(std::find(day.disclosure.begin(), day.disclosure.end(),
                        "The ledger states its own period; dates outside 2024-03-01 to 2024-03-31 will be flagged for "
                        "review, never silently dropped."),
              day.disclosure.end());
}

// The single dated row, 13/03/2024, proves day first, so the stated period can be read without an
// answer. Here the two ends are joined by 'tot' and written without leading zeros: '31/3/2024'
// still gives 2024-03-31.
TEST(ProposedSheet, StatedPeriods) {
    EXPECT_EQ(read_one(proposed_sheet({"13/03/2024"}, "1/3/2024 tot 31/3/2024")).conventions.dates.expected_to,
              "2024-03-31");
    // Neither end names a year, so no period is taken. The read leaves the expected range unset
    // and does not borrow a year from the dated rows.
    EXPECT_EQ(read_one(proposed_sheet({"13/03/2024"}, "from 1 March to 31 March")).conventions.dates.expected_from,
              std::nullopt);
    EXPECT_EQ(
        read_one(proposed_sheet({"13/03/2024"}, "Period 01/03/2024 TO 31/03/2024")).conventions.dates.expected_from,
        "2024-03-01");
}

// Dates written year first need no order, so nothing is asked, but they also prove none. The
// convention therefore stays auto_safe and the title's day-and-month period remains unread. An
// absent period here does not mean that a question is open.
TEST(ProposedSheet, UnambiguousDatesProveNoOrder) {
    const LedgerRead r = read_one(proposed_sheet({"2024-03-05", "2024-03-25"}, "Period 01/03/2024 to 31/03/2024"));
    EXPECT_TRUE(r.questions.empty());
    EXPECT_EQ(r.conventions.dates.convention, DateConvention::auto_safe);
    EXPECT_EQ(r.conventions.dates.expected_from, std::nullopt);
    EXPECT_NE(std::find(r.disclosure.begin(), r.disclosure.end(),
                        "Dates are stated unambiguously; no day/month order applies."),
              r.disclosure.end())
        << ::testing::PrintToString(r.disclosure);
}

// Headings in an order unlike the template's are placed by what they say. The expected positions
// are zero-based: Date 0 through Balance 7, with Amount at 6 taken as the one signed column, which
// is checked through its sentence and not through the mapping.
TEST(ProposedSheet, MappingFromTheProposal) {
    WorksheetBuilder b("Ledger");
    b.row({"Date", "Account code", "Account name", "Reference", "Description", "Journal", "Amount", "Balance"});
    b.row({"13/01/2024", "4000", "Sales", "INV1", "Sale", "J1", "-10.00", "5"});
    const LedgerRead r = read_one(b.build());
    // The lines below dereference the optional mapping, which is undefined when it is empty, so
    // the test must stop here if no mapping was made.
    ASSERT_TRUE(r.mapping.has_value()) << r.proposal.observations.size();
    EXPECT_EQ(r.mapping->transaction_date, 0u);
    EXPECT_EQ(r.mapping->account_code, 1u);
    EXPECT_EQ(r.mapping->account_name, 2u);
    EXPECT_EQ(r.mapping->document_number, 3u);
    EXPECT_EQ(r.mapping->description, 4u);
    EXPECT_EQ(r.mapping->journal_number, 5u);
    EXPECT_EQ(r.mapping->running_balance, 7u);
    // A single 'Date' column fills the transaction date, and the posting date stays unset: one
    // column is not used for both roles.
    EXPECT_EQ(r.mapping->posting_date, std::nullopt);
    EXPECT_NE(std::find(r.disclosure.begin(), r.disclosure.end(), "Amounts sit in one signed column."),
              r.disclosure.end());
}

TEST(ProposedSheet, NoHeaderAndNoAmounts) {
    WorksheetBuilder b("Notes");
    b.row({"nothing", "here"});
    b.row({"at", "all"});
    const LedgerRead r = read_one(b.build());
    EXPECT_EQ(r.header_row, 1u);
    EXPECT_EQ(r.mapping, std::nullopt);
    ASSERT_FALSE(r.questions.empty());
    EXPECT_EQ(r.questions.at(0),
              (records::ReadQuestion{
                  "no_header",
                  "No row in this sheet reads as a column header, so the layout must be described by hand.",
                  {}}));
    // Nothing was read, so no convention is said to default.
    EXPECT_EQ(std::find(r.disclosure.begin(), r.disclosure.end(),
                        "No amount cell distinguished the decimal convention; the point-decimal default applies."),
              r.disclosure.end());
}

// The sheet of notes stands first and the ledger second, so picking by position would return the
// wrong one. The ledger has a header, a day-first date (13 cannot be a month) and an amount, which
// is what settles it.
TEST(ProposedSheet, ChoosesTheSettledSheetWithAmounts) {
    WorksheetBuilder notes("Notes");
    notes.row({"nothing"});
    WorksheetBuilder gl("GL");
    gl.row({"Date", "Account", "Debit", "Credit"});
    gl.row({"13/01/2024", "4000", "1", ""});
    const std::vector<import::LoadedWorksheet> sheets{notes.build(), gl.build()};
    EXPECT_EQ(read_loaded_sheets(sheets, {}).sheet_name, "GL");
}

// Where no sheet settles, a layout described by hand starts on the sheet that holds the most
// postings, wherever it stands among the sheets: the ledger, not a short bank sheet beside it.
TEST(ProposedSheet, OfUnsettledSheetsChoosesTheOneHoldingMostPostings) {
    // Builds a sheet whose headings name no known role, so that it cannot settle by its header.
    // The line number doubles as the day of March, padded to two digits, and so must stay at 31 or
    // below. Amounts run 100.00, 200.00 and so on, giving each line a readable date and figure.
    const auto sheet = [](const char* name, int lines) {
        WorksheetBuilder b(name);
        b.row({"Kol A", "Kol B", "Kol C"});
        for (int i = 1; i <= lines; ++i)
            b.row({(i < 10 ? "0" : "") + std::to_string(i) + "/03/2025", "Pohyb", std::to_string(100 * i) + ".00"});
        return b.build();
    };
    // The same two sheets in both orders, 12 lines against 4. If the choice followed position, one
    // of the two orders would fail.
    const std::vector<std::vector<import::LoadedWorksheet>> orders{
        {sheet("Hlavn\u00ED kniha", 12), sheet("Banka", 4)},
        {sheet("Banka", 4), sheet("Hlavn\u00ED kniha", 12)},
    };
    for (const auto& sheets : orders) {
        const LedgerRead r = read_loaded_sheets(sheets, {});
        EXPECT_EQ(r.sheet_name, "Hlavn\u00ED kniha") << sheets.front().sheet_name << " first";
    }
}

import::LoadedWorksheet shaped(const quarrow::testing::ledger_shapes::Rows& rows) {
    // Adds the rows without row numbers and leaves the making of cells to the builder. texts_of,
    // further down, numbers the rows and makes the cells itself, which matters where a test
    // depends on the cells being texts or empty.
    WorksheetBuilder b("GL");
    for (const auto& r : rows) b.row(r);
    return b.build();
}

// Looks for one whole sentence, compared character by character. Where a test expects the result
// to be false, a change in the sentence's wording would let it pass without checking anything, so
// such sentences have to be kept in step with the reader's own.
bool discloses(const LedgerRead& r, const std::string& sentence) {
    return std::find(r.disclosure.begin(), r.disclosure.end(), sentence) != r.disclosure.end();
}

// Exports of common accounting systems, read so that every posting lands under its own account,
// or asked about where the sheet cannot say.
TEST(LedgerShapes, ALeadingColumnOfAccountCodesIsMappedAsTheAccount) {
    // The account is expected in column 0 and the date in column 1. The position is checked in the
    // proposal and in the mapping, so that the two cannot drift apart, and the confidence stays
    // high because nothing on the sheet contradicts it.
    const LedgerRead r = read_one(shaped(quarrow::testing::ledger_shapes::desktop_flat_by_account()));
    EXPECT_TRUE(r.questions.empty()) << ::testing::PrintToString(question_ids(r));
    ASSERT_TRUE(r.mapping.has_value());
    EXPECT_EQ(r.mapping->account_code, 0u);
    EXPECT_EQ(r.mapping->transaction_date, 1u);
    EXPECT_EQ(r.proposal.columns.at(records::HeaderRole::account_code), 0u);
    EXPECT_EQ(r.proposal.confidence, records::LayoutConfidence::high);
}

TEST(LedgerShapes, ADateColumnThatRepeatsIsNeverTheAccount) {
    // The account has to come from the heading rows, so the mapping must hold the section-header
    // alternative and no account column at all. Column 0 is the date, and dates that repeat down
    // it must not be mistaken for codes that repeat.
    const LedgerRead r = read_one(shaped(quarrow::testing::ledger_shapes::cloud_sections_busy_bank()));
    EXPECT_TRUE(r.questions.empty()) << ::testing::PrintToString(question_ids(r));
    ASSERT_TRUE(r.mapping.has_value());
    EXPECT_TRUE(std::holds_alternative<records::AccountsFromSectionHeaders>(r.mapping->account_assignment));
    EXPECT_EQ(r.mapping->account_code, std::nullopt);
    EXPECT_EQ(r.mapping->transaction_date, 0u);
    EXPECT_TRUE(discloses(r, "Rows are grouped in sections; each account is read from its own heading row."));
    // The balance runs on through the rows read; the words no longer say the sheet holds one account.
    EXPECT_EQ(r.proposal.observations.back(),
              "The cumulative-balance column does not restart in the rows read, so it marks no account boundary; "
              "the section headings mark where each account starts.");

    // Without the headings nothing on the sheet says where the account is: that is asked.
    auto rows = quarrow::testing::ledger_shapes::cloud_sections_busy_bank();
    // Removes the rows of one cell that contain an opening parenthesis, the form the section
    // headings have in this shape. The size test comes first so that row[0] is not read from an
    // empty row. Other single-cell rows, such as a title without a parenthesis, stay.
    std::erase_if(rows, [](const auto& row) { return row.size() == 1 && row[0].find('(') != std::string::npos; });
    const LedgerRead flat = read_one(shaped(rows));
    // With the headings gone no source for the account is left, and that alone is asked. The
    // options are empty because the answer has to be put into the workbook: the prompt asks for a
    // column or a title and a fresh read.
    ASSERT_EQ(question_ids(flat), std::vector<std::string>{"unresolved_0"});
    EXPECT_EQ(flat.questions[0].prompt,
              "Say where the account comes from: no account column was recognised and no section header rows were "
              "seen. Add a column that holds each row's account, or write the account's code and name in a title "
              "above the header (such as 'Account 1000 Bank'), and read the file again.");
    EXPECT_TRUE(flat.questions[0].options.empty());
}

// Rows the reading leaves blocked while they carry figures (account headings standing one column
// in from where headings are read, their sums to the right) are asked before Import on both roads,
// never left blocked under a successful import; a title in the date column without figures is not.
TEST(LedgerShapes, BlockedRowsThatCarryFiguresAreAskedOnBothRoads) {
    // The two rows that vary between the cases. They are placed third and sixth in the sheet,
    // which is why the prompt names rows 3 and 6.
    struct Case {
        const char* name;
        std::vector<std::string> third;  // the row after the currency heading
        std::vector<std::string> sixth;
        bool asked;
    };
    // In the first case the code stands in column B, under Posting Date, and the figures 100, 40
    // and 60 begin at the sixth cell. Debit and Credit, the fourth and fifth, are empty, so the
    // row has figures but no amount and no date. The second case puts only words in the same
    // places, and nothing is asked.
    const Case cases[] = {
        {"headings one column in",
         {"", "10210", "Bank USD", "", "", "100", "40", "60"},
         {"", "60110", "Medical supplies", "", "", "50", "0", "50"},
         true},
        {"words without figures", {"", "Printed by", "Bank USD"}, {"", "Page 2", "Medical supplies"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WorksheetBuilder b("Sheet");
        b.row({"Entry Seq", "Posting Date", "Description", "Debit", "Credit", "Balance EUR"});
        b.row({"USD", "", "", "", "150", "40", "110"});
        b.row(c.third);
        b.row({"M-1", "06/01/2025", "M-1", "100", "0", "100"});
        b.row({"M-2", "21/01/2025", "M-2", "0", "40", "60"});
        b.row(c.sixth);
        b.row({"M-3", "13/02/2025", "M-3", "50", "0", "50"});
        const std::vector<import::LoadedWorksheet> sheets{b.build()};
        const LedgerRead read = read_loaded_sheets(sheets, {});
        ASSERT_TRUE(read.mapping.has_value()) << ::testing::PrintToString(question_ids(read));
        // The hand layout is filled from the first read's own sheet, header row, mapping and
        // conventions. The two reads then differ only in the way they were entered, so a question
        // found on one road and not on the other points to the road itself.
        HandLayout hand;
        hand.sheet_name = read.sheet_name;
        hand.header_row = read.header_row;
        hand.mapping = *read.mapping;
        hand.conventions = read.conventions;
        const LedgerRead by_hand = read_sheets_by_hand(sheets, hand, {}).read;
        for (const LedgerRead* r : {&read, &by_hand}) {
            // Searches by id because other questions may stand beside this one; the test does not
            // fix their number or order.
            const auto q = std::find_if(r->questions.begin(), r->questions.end(),
                                        [](const records::ReadQuestion& q) { return q.id == "unread_rows"; });
            if (!c.asked) {
                // The prompt is streamed only when the comparison fails, and it fails only when q
                // points at a question. The end iterator is therefore not dereferenced.
                EXPECT_EQ(q, r->questions.end()) << q->prompt;
                continue;
            }
            ASSERT_NE(q, r->questions.end()) << ::testing::PrintToString(question_ids(*r));
            // Both rows are listed, but one cell serves as the example: '10210' from row 3, the
            // first of them. Row 6 holds '60110' in the same place.
            EXPECT_EQ(q->prompt,
                      "Rows 3 and 6 hold figures but no amount in the amount columns, and '10210' where a date stands, "
                      "so the import would block them. Such a row may head an account in a column other than the one "
                      "headings are read from, or carry a posting whose figures stand outside the amount columns. "
                      "Describe the layout by hand, or correct the workbook, before importing.");
            EXPECT_TRUE(q->options.empty());
        }
    }
}

TEST(LedgerShapes, HeadingsAndAnAccountColumnThatDisagreeAreAsked) {
    const auto sheet = shaped(quarrow::testing::ledger_shapes::desktop_nominal_activity());
    // The headings and the column both look like sources for the account, but their codes have
    // nothing in common: 4000, 4010 and 5000 against C001, C002 and S001. Since the totals agree
    // under either choice, no later check on sums could reveal a wrong one, so the read must ask.
    const LedgerRead open = read_one(sheet);
    ASSERT_EQ(question_ids(open), std::vector<std::string>{"account_source"});
    EXPECT_EQ(open.questions[0].prompt,
              "Section headings above the lines and the 'Account' column on every line name different accounts. "
              "Which one is the ledger account? A wrong choice puts every posting under the wrong account while the "
              "totals still agree.");
    // Each option shows the codes its source would give. The person answering can then recognise
    // the ledger's own accounts without opening the workbook.
    EXPECT_EQ(open.questions[0].options, (std::vector<records::ReadQuestionOption>{
                                             {"section_headings", "The section headings (4000, 4010, 5000)"},
                                             {"account_column", "The 'Account' column (C001, C002, S001)"}}));
    EXPECT_EQ(open.proposal.confidence, records::LayoutConfidence::medium);

    // Choosing the headings does not discard the column. Position 1 moves from the account to the
    // counterparty code, and account_code becomes empty, so that a customer or supplier code
    // cannot reach the postings as their account.
    const LedgerRead headings = read_one(sheet, Answers{{"account_source", "section_headings"}});
    EXPECT_TRUE(headings.questions.empty());
    ASSERT_TRUE(headings.mapping.has_value());
    EXPECT_TRUE(std::holds_alternative<records::AccountsFromSectionHeaders>(headings.mapping->account_assignment));
    EXPECT_EQ(headings.mapping->account_code, std::nullopt);
    EXPECT_EQ(headings.mapping->counterparty_code, 1u);
    EXPECT_TRUE(discloses(headings,
                          "Section headings and the 'Account' column name different accounts; the auditor chose the "
                          "section headings, and the column is kept as each line's Counterparty code."));
    EXPECT_TRUE(discloses(headings, "Rows are grouped in sections; each account is read from its own heading row."));

    // The opposite answer puts position 1 back as the account and leaves the counterparty empty.
    // In neither case does the column hold both roles.
    const LedgerRead column = read_one(sheet, Answers{{"account_source", "account_column"}});
    EXPECT_TRUE(column.questions.empty());
    ASSERT_TRUE(column.mapping.has_value());
    EXPECT_TRUE(std::holds_alternative<records::AccountsFromColumns>(column.mapping->account_assignment));
    EXPECT_EQ(column.mapping->account_code, 1u);
    EXPECT_EQ(column.mapping->counterparty_code, std::nullopt);
    EXPECT_TRUE(discloses(
        column, "Section headings and the 'Account' column name different accounts; the auditor chose the column."));
}

// What a read imports: each account's code and name, the postings under them, the rows set aside
// as structure and the rows that could not be read.
struct Imported {
    // Keyed by code, so a code that appears on many postings has one entry, and its name is the
    // one on the last such posting. Postings without a code gather under the empty string, which
    // makes a lost account show up as an extra key.
    std::map<std::string, std::string> accounts;  // code to name
    std::uint64_t postings = 0;
    std::uint64_t set_aside = 0;
    std::uint64_t blocked = 0;
    bool operator==(const Imported&) const = default;
};

// GoogleTest finds this overload through the argument's namespace and uses it when a comparison
// fails. Without it the struct would be printed as raw bytes. The order of the figures follows the
// order of the fields, and so that of the expected values in the tables.
void PrintTo(const Imported& i, std::ostream* os) {
    *os << ::testing::PrintToString(i.accounts) << " postings " << i.postings << " set aside " << i.set_aside
        << " blocked " << i.blocked;
}

// The rows as a workbook of inline texts holds them: every cell a text.
import::LoadedWorksheet texts_of(const quarrow::testing::ledger_shapes::Rows& rows) {
    // An empty string becomes an empty cell and not a text cell without characters. Rows are
    // numbered from 1 so that the position in the list and the row in the sheet correspond.
    WorksheetBuilder b("GL");
    for (std::size_t r = 0; r < rows.size(); ++r) {
        std::vector<quarrow::testing::CellSpec> cells;
        for (const std::string& text : rows[r]) cells.push_back(text.empty() ? quarrow::testing::Empty() : T(text));
        b.row(static_cast<std::uint32_t>(r + 1), cells);
    }
    return b.build();
}

// Read as a new user would, nothing answered, and imported under that reading.
std::optional<Imported> read_and_import(const import::LoadedWorksheet& sheet) {
    // Stops at the first thing that keeps the sheet from importing: a question, a missing mapping
    // or an error from the run. Each is recorded as a failure here, and the empty result lets the
    // caller go on to its next case.
    const LedgerRead r = read_one(sheet);
    if (!r.questions.empty() || !r.mapping) {
        ADD_FAILURE() << "asked " << ::testing::PrintToString(question_ids(r));
        return std::nullopt;
    }
    import::ImportInput in;
    // The import gets the header row, mapping, conventions and requirements from the read,
    // unchanged. A reading that looks right but does not import correctly therefore fails the
    // test. The input is moved into the run and must not be used afterwards.
    in.worksheet = sheet;
    in.header_row = r.header_row;
    in.mapping = *r.mapping;
    in.conventions = r.conventions;
    in.requirements = r.requirements;
    const auto result = import::run_import(std::move(in));
    if (!result) {
        ADD_FAILURE() << result.error().message();
        return std::nullopt;
    }
    Imported out;
    // Each row falls into at most one count by its classification. Ready and review both count as
    // postings, since both reach an account. Rows of a class not named in the switch are left out
    // of the three counts.
    for (const auto& row : result->rows) {
        switch (row.classification) {
            case records::RowClassification::ready:
            case records::RowClassification::review:
                ++out.postings;
                // A missing code or name is stored as an empty string. That is why sheets that
                // carry codes alone are expected as pairs such as '1000' with an empty name.
                out.accounts[row.normalized.account_code.value_or("")] = row.normalized.account_name.value_or("");
                break;
            case records::RowClassification::structural_excluded:
                ++out.set_aside;
                break;
            case records::RowClassification::blocked:
                ++out.blocked;
                break;
            default:
                break;
        }
    }
    return out;
}

// Exports as other systems write them, each read without a question and imported exactly: every
// posting under its own account, the balances and headings set aside, nothing left unread.
TEST(LedgerShapes, ExportsReadAndImportExactly) {
    namespace shapes = quarrow::testing::ledger_shapes;
    using Accounts = std::map<std::string, std::string>;
    // Two accounts whose sheets give a code but no name. The empty names are part of what is
    // expected: a name invented from a heading or another column would fail the comparison.
    const Accounts codes_only = {{"1000", ""}, {"4000", ""}};
    // The expected values are the accounts, then postings, rows set aside and rows blocked. In the
    // first case sixteen postings fall under eight accounts, with eight rows set aside. The
    // blocked count is 0 throughout the table, so a row that the reading fails to understand
    // cannot hide behind a right total.
    const struct {
        const char* name;
        shapes::Rows rows;
        Imported imported;
    } cases[] = {
        {"dated balance lines in many wordings",
         shapes::balances_in_many_wordings(),
         {{{"1000", ""},
           {"1100", ""},
           {"2000", ""},
           {"4000", ""},
           {"5000", ""},
           {"6000", ""},
           {"7000", ""},
           {"8000", ""}},
          16,
          8,
          0}},
        {"an account headed 'Account No.'", shapes::account_number_heading(), {codes_only, 4, 0, 0}},
        {"headings that carry their codes, the first account long",
         shapes::cloud_sections_long_first_account(),
         {{{"1000", "Bank - Current Account"}, {"4000", "Sales"}, {"6000", "Rent"}}, 70, 3, 0}},
        {"headings in column A",
         shapes::cloud_sections_busy_bank(),
         {{{"1000", "Bank - Current Account"}, {"4000", "Sales"}}, 30, 2, 0}},
        {"headings in column B, column A empty",
         shapes::one_column_in(shapes::cloud_sections_busy_bank()),
         {{{"1000", "Bank - Current Account"}, {"4000", "Sales"}}, 30, 2, 0}},
        {"heading rows above lines that carry their account",
         shapes::flat_with_heading_rows(),
         {{{"1200", ""}, {"4000", ""}}, 6, 2, 0}},
        {"flat by account, column A empty",
         shapes::one_column_in(shapes::desktop_flat_by_account()),
         {{{"1200", ""}, {"4000", ""}, {"7500", ""}}, 16, 0, 0}},
        {"headings in column B, a title in A1 and total rows marked in column A",
         starred_totals(),
         {{{"1000", "Bank - Current Account"}, {"4000", "Sales"}}, 30, 4, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto imported = read_and_import(texts_of(c.rows));
        // An empty result has already been reported as a failure inside read_and_import, so there
        // is nothing to compare and the next case can run.
        if (imported) {
            EXPECT_EQ(*imported, c.imported);
        }
    }
}

TEST(LedgerShapes, AMappingWithoutWhatTheImportNeedsIsAsked) {
    // The layout is understood, yet no column was recognised for a field that imported rows must
    // have. The read says so with its own question and does not leave the rows to be blocked
    // later.
    const LedgerRead r = read_one(shaped(quarrow::testing::ledger_shapes::cloud_general_ledger()));
    ASSERT_EQ(question_ids(r), std::vector<std::string>{"missing_columns"});
    EXPECT_EQ(r.questions[0].prompt,
              "No column of this sheet was recognised as a description or reference, which every imported row "
              "needs. Describe the layout by hand to say which column holds it.");
    EXPECT_TRUE(r.questions[0].options.empty());

    // A recognised document number is the reference the import needs.
    auto rows = quarrow::testing::ledger_shapes::cloud_general_ledger();
    // Renames the third heading in the second row of the shape, which is its header. The document
    // number recognised at position 2 is enough: the import needs a description or a reference,
    // not both.
    rows[1][2] = "Document No.";
    const LedgerRead carried = read_one(shaped(rows));
    EXPECT_TRUE(carried.questions.empty()) << ::testing::PrintToString(question_ids(carried));
    ASSERT_TRUE(carried.mapping.has_value());
    EXPECT_EQ(carried.mapping->document_number, 2u);

    // Without a date either, both are named, and the question comes before the date order's.
    WorksheetBuilder b("GL");
    // 'Memo' is not recognised as a description, and there is no date column. The two gaps share
    // one prompt, so both can be settled by one layout described by hand.
    b.row({"Account", "Memo", "Debit", "Credit"});
    b.row({"4000", "Tiles", "", "120.00"});
    const LedgerRead both = read_one(b.build());
    ASSERT_EQ(question_ids(both), std::vector<std::string>{"missing_columns"});
    EXPECT_EQ(both.questions[0].prompt,
              "No column of this sheet was recognised as a date, and none as a description or reference; every "
              "imported row needs both. Describe the layout by hand to say which columns hold them.");
}

// Two companies in one sheet are asked about only where their rows share an account number; the
// question names the column, the companies and an account they share, and the answer is said.
TEST(LedgerShapes, CompaniesSharingAccountNumbersAreAsked) {
    // With 4100 passed in, the two companies have no account number in common, so one ledger can
    // hold both without mixing their lines and nothing is asked. With 4000 they share that
    // account, and the question appears.
    EXPECT_TRUE(read_one(companies_sheet("4100")).questions.empty());

    const LedgerRead asked = read_one(companies_sheet("4000"));
    ASSERT_EQ(question_ids(asked), std::vector<std::string>{"companies"});
    EXPECT_EQ(asked.questions[0].prompt,
              "The 'Company' column names 2 companies (C1, C2), and their rows share account numbers: account 4000 "
              "is used by C1 and by C2. Read as one ledger, each account would hold every company's lines. Keep "
              "the companies apart?");
    ASSERT_EQ(asked.questions[0].options.size(), 2u);

    // The choice settles the question, and the disclosure states its consequence: lines of both
    // companies stand under one number. That sentence is the record of a decision the figures
    // themselves would not show.
    const LedgerRead one = read_one(companies_sheet("4000"), {{"companies", "one_ledger"}});
    EXPECT_TRUE(one.questions.empty());
    EXPECT_NE(std::find(one.disclosure.begin(), one.disclosure.end(),
                        "The 'Company' column names 2 companies that share account numbers; the auditor chose to read "
                        "them as one ledger, each account number holding every company's lines."),
              one.disclosure.end());
    // Asking to keep the companies apart does not close the question. It comes back under the same
    // id with no options left, so this read does not go on as if the lines had been separated.
    const LedgerRead apart = read_one(companies_sheet("4000"), {{"companies", "apart"}});
    ASSERT_EQ(question_ids(apart), std::vector<std::string>{"companies"});
    EXPECT_TRUE(apart.questions[0].options.empty());
}

// A workbook whose sheets hold inline texts.
std::string sheet_xml(const std::vector<std::vector<std::string>>& rows) {
    // Returns just the row elements, one inline text per cell. The column letter is 'A' plus the
    // index, so a row may have at most 26 cells. Texts are inserted as they stand, so they must
    // not contain '&' or '<', which would break the XML.
    std::string xml;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        xml += "<row r=\"" + std::to_string(r + 1) + "\">";
        for (std::size_t c = 0; c < rows[r].size(); ++c) {
            xml += "<c r=\"" + std::string(1, static_cast<char>('A' + c)) + std::to_string(r + 1) +
                   "\" t=\"inlineStr\"><is><t>" + rows[r][c] + "</t></is></c>";
        }
        xml += "</row>";
    }
    return xml;
}

// ---------------------------------------------------------------------------------------------
// A workbook of several sheets that read as a ledger

namespace shapes = quarrow::testing::ledger_shapes;

// Repeats the wording the prompt uses for a sheet, so that expected prompts can be built from the
// sheets a read reports. value() throws when a sheet has no dates, so it suits dated sheets only.
// 'lines' is written whatever the number.
std::string sheet_listing(const records::LedgerSheet& s) {
    return "'" + s.sheet_name + "' (" + std::to_string(s.lines) + " lines, " + s.period_from.value() + " to " +
           s.period_to.value() + ")";
}

// The two halves as the prompts and disclosures print them. The counts and dates belong to the
// sheets that two_halves builds without an argument; if those change, both constants have to
// change with them.
constexpr const char* kFirstHalf = "'GL Mar-Aug' (36 lines, 2024-03-01 to 2024-08-31)";
constexpr const char* kSecondHalf = "'GL Sep-Feb' (36 lines, 2024-09-01 to 2025-02-28)";

TEST(LedgerSheets, EverySheetThatReadsAsALedgerIsNamedAndTheChoiceAskedFirst) {
    const auto sheets = two_halves();
    // two_halves gives three sheets: the first half, a sheet that is no ledger, and the second
    // half. The list of ledger sheets must skip the middle one and keep the workbook's order, and
    // the first ledger is the one read while the question is open.
    const LedgerRead r = read_loaded_sheets(sheets, {});
    EXPECT_EQ(r.sheet_name, "GL Mar-Aug");
    EXPECT_EQ(r.ledger_sheets, (std::vector<records::LedgerSheet>{{"GL Mar-Aug", 36, "2024-03-01", "2024-08-31"},
                                                                  {"GL Sep-Feb", 36, "2024-09-01", "2025-02-28"}}));
    ASSERT_FALSE(r.questions.empty());
    const records::ReadQuestion& q = r.questions.front();
    // This question has to come first, because its answer decides which sheet, or how many, the
    // remaining questions are about.
    EXPECT_EQ(q.id, "ledger_sheets");
    EXPECT_EQ(q.prompt, std::string("This workbook holds 2 sheets that each read as a ledger: ") + kFirstHalf +
                            " and " + kSecondHalf + ". Join them as one ledger, or read only one of them?");
    // The id of a single-sheet option is 'sheet:' followed by the sheet's name exactly as written.
    // Answers are matched on that id, so the label can be reworded without affecting them.
    EXPECT_EQ(q.options, (std::vector<records::ReadQuestionOption>{{"join", "Join them as one ledger"},
                                                                   {"sheet:GL Mar-Aug", "Read only 'GL Mar-Aug'"},
                                                                   {"sheet:GL Sep-Feb", "Read only 'GL Sep-Feb'"}}));

    // One sheet that reads as a ledger beside a sheet of notes: nothing to ask, nothing to name.
    const std::vector<import::LoadedWorksheet> one{sheets[0], sheets[1]};
    const LedgerRead single = read_loaded_sheets(one, {});
    EXPECT_TRUE(single.questions.empty()) << ::testing::PrintToString(question_ids(single));
    EXPECT_TRUE(single.ledger_sheets.empty());
}

TEST(LedgerSheets, TemplateSheetsAreNamedAndHiddenSheetsNever) {
    quarrow::testing::XlsxBook book;
    // The hidden sheet 'Old' stands between two visible ones and has a full template header and a
    // readable posting. Only its visibility keeps it off the list, so the test would fail if
    // hidden sheets were judged by their content.
    book.sheets.push_back(
        {"Jan", sheet_xml({kTemplate, {"13/01/2024", "4000", "Sales", "Sale", "INV1", "", "10.00"}})});
    book.sheets.push_back(
        {"Old", sheet_xml({kTemplate, {"13/01/2023", "4000", "Sales", "Sale", "INV0", "", "10.00"}}), "hidden"});
    book.sheets.push_back({"Feb", sheet_xml({kTemplate,
                                             {"14/02/2024", "4000", "Sales", "Sale", "INV2", "", "20.00"},
                                             {"15/02/2024", "1000", "Bank", "Sale", "INV2", "20.00", ""}})});
    const auto r = read_engagement_ledger(
        quarrow::testing::write_file("template-months.xlsx", quarrow::testing::make_xlsx(book)), {});
    ASSERT_TRUE(r.has_value()) << r.error().message();
    EXPECT_EQ(r->read.sheet_name, "Jan");
    // Lines count postings, not the header: one for Jan and two for Feb. The period runs from the
    // earliest to the latest date of the sheet, so a single posting gives the same day at both
    // ends.
    EXPECT_EQ(r->read.ledger_sheets, (std::vector<records::LedgerSheet>{{"Jan", 1, "2024-01-13", "2024-01-13"},
                                                                        {"Feb", 2, "2024-02-14", "2024-02-15"}}));
    EXPECT_EQ(question_ids(r->read), (std::vector<std::string>{"ledger_sheets"}));
}

TEST(LedgerSheets, HalvesThatOverlapAreSaidToBeRefusedBeforeTheJoinIsChosen) {
    // The second half starts on 25 August, inside the first; the same year split by account
    // instead covers the same days in both sheets, which a join takes as continuation sheets.
    auto overlapping = shapes::second_half();
    // The second half has its header on row 4, so indexes 4 and 5 are its first two data rows.
    // Moving them to 25 August makes that half begin inside the first, which ends on 31 August,
    // and the days from the 25th to the 31st are covered by both.
    overlapping[4][0] = "25/08/2024";
    overlapping[5][0] = "25/08/2024";
    // Overlapping halves keep the join option, but its label and the prompt both say it will be
    // refused. The third case covers exactly the same days in both sheets and gets the ordinary
    // wording: equal periods are taken as one year split between sheets, not as days counted
    // twice.
    const struct {
        std::string name;
        std::vector<import::LoadedWorksheet> sheets;
        std::string prompt_after_sheets;
        std::string join_label;
    } cases[] = {
        {"overlap", two_halves(overlapping),
         "'GL Mar-Aug' and 'GL Sep-Feb' both cover 2024-08-25 to 2024-08-31; appending them would count those "
         "transactions twice. Joining them as one ledger will be refused; read only one of them?",
         "Join them as one ledger (it will be refused)"},
        {"halves_that_follow", two_halves(), "Join them as one ledger, or read only one of them?",
         "Join them as one ledger"},
        {"year_split_by_account",
         {shaped_as("GL Mar-Aug", shapes::first_half()), shaped_as("GL Sep-Feb", shapes::first_half())},
         "Join them as one ledger, or read only one of them?",
         "Join them as one ledger"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const LedgerRead r = read_loaded_sheets(c.sheets, {});
        ASSERT_EQ(r.ledger_sheets.size(), 2u);
        ASSERT_FALSE(r.questions.empty());
        const records::ReadQuestion& q = r.questions.front();
        // The opening is built from the sheets this read reports, since the dates differ between
        // the cases. Only the ending is written out in the table.
        const std::string sheets =
            "This workbook holds 2 sheets that each read as a ledger: " + sheet_listing(r.ledger_sheets[0]) + " and " +
            sheet_listing(r.ledger_sheets[1]) + ". ";
        EXPECT_EQ(q.prompt, sheets + c.prompt_after_sheets);
        EXPECT_EQ(q.options,
                  (std::vector<records::ReadQuestionOption>{{"join", c.join_label},
                                                            {"sheet:GL Mar-Aug", "Read only 'GL Mar-Aug'"},
                                                            {"sheet:GL Sep-Feb", "Read only 'GL Sep-Feb'"}}));
    }
    // The listing the prompt opens with carries each sheet's own run of dates.
    EXPECT_EQ(read_loaded_sheets(two_halves(overlapping), {}).ledger_sheets.at(1),
              (records::LedgerSheet{"GL Sep-Feb", 36, "2024-08-25", "2025-02-28"}));
}

// One answer to the ledger_sheets question and what it must lead to. joined is the number of
// sheets that are joined, which is 0 and not 1 when a single sheet is read.
struct SheetAnswerCase {
    std::string name;
    std::string answer;
    std::string sheet_read;
    std::string first_disclosure;  // "" when the question is asked again
    std::size_t joined = 0;
};

TEST(LedgerSheets, TheAnswerJoinsThemOrReadsOne) {
    const std::string opening = "The workbook holds 2 sheets that read as a ledger; the auditor chose to ";
    // The last case names a sheet that is not among the ledgers found. It counts as no answer: the
    // first ledger is read for the time being, both are still listed and the question is asked
    // again. The other answers put their sentence first in the disclosure, naming what is read and
    // what is left out.
    const std::vector<SheetAnswerCase> cases = {
        {"join", "join", "GL Mar-Aug",
         opening + "join them as consecutive periods: " + kFirstHalf + " and " + kSecondHalf + ".", 2},
        {"second_only", "sheet:GL Sep-Feb", "GL Sep-Feb",
         opening + "read " + kSecondHalf + " only, leaving out " + kFirstHalf + ".", 0},
        {"first_only", "sheet:GL Mar-Aug", "GL Mar-Aug",
         opening + "read " + kFirstHalf + " only, leaving out " + kSecondHalf + ".", 0},
        {"a_sheet_it_does_not_hold", "sheet:Notes", "GL Mar-Aug", "", 0},
    };
    const auto sheets = two_halves();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const SheetsReading r = read_sheets(sheets, {{"ledger_sheets", c.answer}});
        EXPECT_EQ(r.read.sheet_name, c.sheet_read);
        // chosen is a position in the list that was passed in, with the sheet of notes included.
        // It is not a position among the ledger sheets.
        EXPECT_EQ(sheets[r.chosen].sheet_name, c.sheet_read);
        EXPECT_EQ(r.joined.size(), c.joined);
        EXPECT_EQ(r.read.ledger_sheets.size(), 2u);
        // An empty expected sentence marks the case where the answer does not apply, so the
        // question must be there again. The checks below it hold only for a settled read.
        if (c.first_disclosure.empty()) {
            EXPECT_EQ(question_ids(r.read).at(0), "ledger_sheets");
            continue;
        }
        EXPECT_TRUE(r.read.questions.empty()) << ::testing::PrintToString(question_ids(r.read));
        EXPECT_EQ(r.read.disclosure.at(0), c.first_disclosure);
    }
}

TEST(LedgerSheets, AJoinDisclosesEachSheetsOwnReadingAndAsksEachOpenQuestionOnce) {
    const auto sheets = two_halves();
    const SheetsReading joined = read_sheets(sheets, {{"ledger_sheets", "join"}});
    ASSERT_EQ(joined.joined.size(), 2u);
    // The first of each pair is the sheet's place in the list passed in. The second ledger is
    // therefore 2 and not 1, as the sheet of notes lies between. Code that imports the joined
    // sheets must look them up by this number.
    EXPECT_EQ(joined.joined[0].first, 0u);
    EXPECT_EQ(joined.joined[1].first, 2u);
    EXPECT_EQ(joined.join_mode, records::LedgerAppendMode::consecutive_periods);
    // The merged disclosure puts the sheet's name before a sentence that concerns that sheet.
    // Without it, 'Row 4 is the column header' could be taken for either half.
    EXPECT_TRUE(discloses(joined.read, "'GL Sep-Feb': Row 4 is the column header, naming 6 recognised fields."))
        << ::testing::PrintToString(joined.read.disclosure);

    // Dates that read either way in both halves: one date-order question, for both sheets.
    auto ambiguous = [](int month) {
        // The month is put after a single '0', so it must be from 1 to 9. The days 1 and 2 are
        // also possible months, which leaves both dates readable either way.
        return shapes::half_year({"01/0" + std::to_string(month) + "/2024", "02/0" + std::to_string(month) + "/2024"});
    };
    const std::vector<import::LoadedWorksheet> open{shaped_as("A", ambiguous(3)), shaped_as("B", ambiguous(4))};
    const SheetsReading asked = read_sheets(open, {{"ledger_sheets", "join"}});
    // Both sheets leave the same question open, and it is listed once. One answer then serves the
    // whole join, as the answers are keyed by question id.
    EXPECT_EQ(question_ids(asked.read), (std::vector<std::string>{"date_order"}));
}

// Each joined sheet imported under its own reading and the answers: postings per account, and the
// rows that could not be read.
std::map<std::string, int> imported_accounts(const std::vector<import::LoadedWorksheet>& sheets, const SheetsReading& r,
                                             const Answers& answers) {
    std::map<std::string, int> accounts;
    import::ImportRunOptions options;
    // The choice between title and sheet name is not part of the mapping. It travels to the import
    // in the options, derived from the same answers the read was given, so both must receive the
    // same set.
    options.sheet_account_source = sheet_account_source(answers);
    for (const auto& [index, read] : r.joined) {
        import::ImportInput in;
        in.worksheet = sheets[index];
        in.header_row = read.header_row;
        in.mapping = read.mapping.value();
        in.conventions = read.conventions;
        in.requirements = read.requirements;
        const auto result = import::run_import(std::move(in), options);
        // A failed run is recorded and the loop goes on, which lets the other sheets still be
        // counted. value() on the mapping above is stricter: it throws if a joined sheet was left
        // without one.
        EXPECT_TRUE(result.has_value());
        if (!result) continue;
        for (const auto& row : result->rows) {
            if (row.classification == records::RowClassification::blocked) ++accounts["<blocked>"];
            if (row.classification == records::RowClassification::ready ||
                row.classification == records::RowClassification::review)
                ++accounts[row.normalized.account_code.value_or("<none>")];
        }
    }
    return accounts;
}

// A workbook of one sheet per account whose rows name no account: each sheet is read as the
// account its title and its name name, never as rows grouped under headings that it does not
// have; where the two name different accounts the read asks which, and the answer is imported.
TEST(LedgerSheets, OneSheetPerAccountNamedInItsTitleOrItsName) {
    // Each card names its account twice, in the title and in the sheet's name, and the two agree.
    // No row names an account, so this is the only source there is.
    const std::vector<import::LoadedWorksheet> cards{account_card("Card 51", "Account card 51 Cash at bank for 2024"),
                                                     account_card("Card 60", "Account card 60 Suppliers for 2024")};
    EXPECT_EQ(question_ids(read_sheets(cards, {}).read), (std::vector<std::string>{"ledger_sheets"}));
    const Answers join{{"ledger_sheets", "join"}};
    const SheetsReading joined = read_sheets(cards, join);
    EXPECT_TRUE(joined.read.questions.empty()) << ::testing::PrintToString(question_ids(joined.read));
    EXPECT_TRUE(discloses(joined.read,
                          "'Card 51': The title on row 2 and the sheet's name 'Card 51' both name the account, 51 "
                          "Cash at bank, and no row beneath the header names another: every row is read as that "
                          "account's."))
        << ::testing::PrintToString(joined.read.disclosure);
    // Goes through every sentence of the joined disclosure, since the wrong claim could come from
    // either sheet. Saying that accounts are read from heading rows would be false for sheets that
    // have no such rows.
    for (const std::string& sentence : joined.read.disclosure)
        EXPECT_EQ(sentence.find("each account is read from its own heading row"), std::string::npos) << sentence;
    EXPECT_EQ(imported_accounts(cards, joined, join), (std::map<std::string, int>{{"51", 2}, {"60", 2}}));

    // The second card's title names another account than its sheet's name: asked, then followed.
    const std::vector<import::LoadedWorksheet> crossed{cards[0],
                                                       account_card("Card 60", "Account card 62 Customers for 2024")};
    // The title says 62 and the sheet's name says 60. The join answer is already given, so the
    // conflict is the one question left.
    const SheetsReading asked = read_sheets(crossed, join);
    ASSERT_EQ(question_ids(asked.read), (std::vector<std::string>{"sheet_account"}));
    EXPECT_EQ(asked.read.questions[0].prompt,
              "The title on row 2 names account 62 Customers, but the sheet's name 'Card 60' names account 60, and "
              "no row beneath the header names an account. Which is this sheet's account? A wrong choice puts every "
              "posting under the wrong account while the totals still agree.");
    EXPECT_EQ(asked.read.questions[0].options,
              (std::vector<records::ReadQuestionOption>{
                  {"title", "Account 62 Customers, as the title on row 2 names it"},
                  {"sheet_name", "Account 60, as the sheet's name 'Card 60' names it"}}));
    // Importing while the question is open does not fall back on one of the two names. Both rows
    // of the second card are blocked, while the first card's two rows still reach account 51.
    EXPECT_EQ(imported_accounts(crossed, asked, join), (std::map<std::string, int>{{"51", 2}, {"<blocked>", 2}}));
    // Each answer must be followed through to the import, not only accepted by the read. The same
    // two rows move to 62 or to 60, and nothing stays blocked.
    for (const auto& [answer, account] : {std::pair{"title", "62"}, std::pair{"sheet_name", "60"}}) {
        // Starts from a fresh copy of the join answers on each pass, so that the answer tried
        // before cannot carry over.
        Answers answered = join;
        answered["sheet_account"] = answer;
        const SheetsReading r = read_sheets(crossed, answered);
        EXPECT_TRUE(r.read.questions.empty()) << answer;
        EXPECT_EQ(imported_accounts(crossed, r, answered), (std::map<std::string, int>{{"51", 2}, {account, 2}}))
            << answer;
    }

    // Beside a sheet whose rows name their accounts, a card is a schedule, passed over as before.
    for (const auto& beside :
         {std::vector<import::LoadedWorksheet>{shaped_as("GL", shapes::desktop_flat_by_account()), cards[0]},
          std::vector<import::LoadedWorksheet>{cards[0], shaped_as("GL", shapes::desktop_flat_by_account())}}) {
        // Tried with the card after the ledger and before it. In both orders the ledger is read
        // and no choice between sheets is offered, because its rows name their own accounts and
        // the card's do not.
        const LedgerRead ledger = read_loaded_sheets(beside, {});
        EXPECT_EQ(ledger.sheet_name, "GL");
        EXPECT_TRUE(ledger.questions.empty()) << ::testing::PrintToString(question_ids(ledger));
        EXPECT_TRUE(ledger.ledger_sheets.empty());
    }

    // A cumulative balance that restarts says the sheet holds more than the one account it names.
    WorksheetBuilder two("Card 51");
    // The title is row 1 and the header row 2, so the postings start at row 3. The balance climbs
    // by 100.00, the amount of each debit, until row 5; row 6 shows 100.00 where 1,300.00 would
    // follow. That break means a second account begins there, against the single account the title
    // names.
    two.row({"Account card 51 Cash at bank for 2024"});
    two.row({"Date", "Reference", "Description", "Debit", "Credit", "Balance"});
    // The first element spells out std::pair so that the element type of the list can be deduced.
    // The others can then be plain braces.
    for (const auto& [day, balance] : {std::pair{"14", "1000.00"},
                                       {"15", "1100.00"},
                                       {"16", "1200.00"},
                                       {"17", "100.00"},
                                       {"18", "200.00"},
                                       {"19", "300.00"}})
        two.row({std::string(day) + "/03/2024", "V" + std::string(day), "Receipt", "100.00", "", balance});
    const LedgerRead restarted = read_one(two.build());
    ASSERT_EQ(question_ids(restarted), (std::vector<std::string>{"unresolved_0"}));
    EXPECT_EQ(restarted.questions[0].prompt.rfind("The sheet names one account for every row, but the cumulative "
                                                  "balance restarts at row 6",
                                                  0),
              0u)
        << restarted.questions[0].prompt;
}

struct JoinModeCase {
    std::string name;
    std::vector<records::LedgerSheet> sheets;
    records::LedgerAppendMode mode;
};

// The mode rests on where the periods start, not on where they end. A later start gives
// consecutive periods even if the two overlap; an overlap is dealt with by the wording of the
// question, not here. Equal starts, an earlier start or a sheet without dates give continuation
// sheets.
TEST(LedgerSheets, PeriodsThatFollowOneAnotherAreJoinedAsConsecutivePeriods) {
    using records::LedgerAppendMode;
    const std::vector<JoinModeCase> cases = {
        {"later_starts",
         {{"a", 1, "2024-03-01", "2024-08-31"}, {"b", 1, "2024-09-01", "2025-02-28"}},
         LedgerAppendMode::consecutive_periods},
        {"later_starts_that_overlap",
         {{"a", 1, "2024-03-01", "2024-08-31"}, {"b", 1, "2024-08-25", "2025-02-28"}},
         LedgerAppendMode::consecutive_periods},
        {"one_year_split_by_account",
         {{"a", 1, "2024-03-01", "2025-02-28"}, {"b", 1, "2024-03-01", "2025-02-28"}},
         LedgerAppendMode::continuation_sheets},
        {"out_of_order",
         {{"a", 1, "2024-09-01", "2025-02-28"}, {"b", 1, "2024-03-01", "2024-08-31"}},
         LedgerAppendMode::continuation_sheets},
        {"a_sheet_without_dates",
         {{"a", 1, "2024-03-01", "2024-08-31"}, {"b", 1, std::nullopt, std::nullopt}},
         LedgerAppendMode::continuation_sheets},
    };
    for (const auto& c : cases) EXPECT_EQ(join_mode_of(c.sheets), c.mode) << c.name;
}

// ---- What the import would block is asked before Import

// The read of a signed sheet, nothing in which shows which sign is a debit, with the usual answer
// given.
LedgerRead read_debits_positive(const import::LoadedWorksheet& sheet, Answers answers = {}) {
    // emplace leaves an existing entry alone, so a caller that passes its own signed_direction
    // keeps it. The answers are taken by value because this adds to them.
    answers.emplace("signed_direction", "debit_positive");
    return read_one(sheet, answers);
}

// The dates an import under the read stores, "blocked" for a row it blocks.
std::vector<std::string> imported_dates(const import::LoadedWorksheet& sheet, const LedgerRead& read) {
    import::ImportInput in;
    // One entry per row of the result, in row order. If the run itself fails, the error message
    // becomes the only entry, so the comparison fails and shows the reason.
    in.worksheet = sheet;
    in.header_row = read.header_row;
    in.mapping = read.mapping.value();
    in.conventions = read.conventions;
    in.requirements = read.requirements;
    const auto result = import::run_import(std::move(in));
    if (!result) return {result.error().message()};
    std::vector<std::string> out;
    for (const records::ImportedRow& row : result->rows) {
        // A row without dates is treated like a blocked one. This also protects the next line,
        // since begin() on an empty map must not be dereferenced. For a row with several dates the
        // first by key is taken.
        const bool blocked = row.classification == records::RowClassification::blocked || row.normalized.dates.empty();
        out.push_back(blocked ? "blocked" : row.normalized.dates.begin()->second);
    }
    return out;
}

// The rows an import under the read makes, each as "debit|credit" or "blocked".
std::vector<std::string> imported_amounts(const import::LoadedWorksheet& sheet, const LedgerRead& read) {
    import::ImportInput in;
    // One entry for each row of the result, rows set aside as structure included. Such a row has
    // no amount and so appears as 'blocked' here; posted_amounts leaves it out. Choose between the
    // two by whether the rows set aside matter to the test.
    in.worksheet = sheet;
    in.header_row = read.header_row;
    in.mapping = read.mapping.value();
    in.conventions = read.conventions;
    in.requirements = read.requirements;
    const auto result = import::run_import(std::move(in));
    std::vector<std::string> out;
    if (!result) return {result.error().message()};
    for (const records::ImportedRow& row : result->rows) {
        if (row.classification == records::RowClassification::blocked || !row.normalized.amount) {
            out.push_back("blocked");
        } else {
            // Both sides are printed in their shortest exact form, without trailing zeros:
            // '-1,250.50' becomes '0|1250.5' when positive amounts are debits. Comparing texts
            // keeps rounding of binary fractions out of the tests.
            out.push_back(row.normalized.amount->debit + "|" + row.normalized.amount->credit);
        }
    }
    return out;
}

TEST(ImportOutlook, AnUnconfirmedCurrencyIsAskedAndTheAnswerReadsEveryAmountExactly) {
    // The cases put the token before and after the figure, with and without a space, inside
    // parentheses and with the minus on either side of it. '(USD 40.00)' must give a credit of 40,
    // so the token has to be removed without losing the sign the parentheses carry.
    const struct {
        std::string name;
        std::vector<std::string> amounts;
        std::string token;
        std::vector<std::string> read;  // debit|credit of each row once the token is accepted
    } cases[] = {
        {"dollar before", {"$250.00", "-$1,250.50", "$ 12.00"}, "$", {"250|0", "0|1250.5", "12|0"}},
        {"euro with comma decimals", {"\u20AC 1.234,50", "\u20AC -250,00"}, "\u20AC", {"1234.5|0", "0|250"}},
        {"code before", {"USD 250.00", "(USD 40.00)"}, "USD", {"250|0", "0|40"}},
        {"zloty after", {"250,00 z\u0142", "-1.234,50 z\u0142"}, "z\u0142", {"250|0", "0|1234.5"}},
        {"franc code", {"CHF 250.00", "CHF 7.10"}, "CHF", {"250|0", "7.1|0"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const import::LoadedWorksheet sheet = signed_sheet(c.amounts);
        const LedgerRead open = read_one(sheet);
        // Nothing shows the sign's direction either, yet only the currency is asked at first. The
        // amounts cannot be judged until the token is settled.
        ASSERT_EQ(question_ids(open), std::vector<std::string>{"currency_token:" + c.token});
        const std::string cells =
            std::to_string(c.amounts.size()) + " amount cells carry '" + c.token + "', such as '" + c.amounts[0] + "'";
        EXPECT_EQ(open.questions[0].prompt, cells +
                                                ", which is not a confirmed currency, so the rows that hold them "
                                                "would be blocked. Accept '" +
                                                c.token + "' as the currency these amounts are written in?");
        EXPECT_EQ(open.questions[0].options,
                  (std::vector<records::ReadQuestionOption>{{"accept", "Accept '" + c.token + "'"}}));

        // The question's id carries the token, so an acceptance holds for that token alone. It
        // joins R and ZAR and does not replace them, which lets a sheet mix confirmed currencies.
        const LedgerRead answered = read_debits_positive(sheet, Answers{{"currency_token:" + c.token, "accept"}});
        EXPECT_TRUE(answered.questions.empty()) << ::testing::PrintToString(question_ids(answered));
        EXPECT_EQ(answered.conventions.accepted_currency_tokens, (std::set<std::string>{"R", "ZAR", c.token}));
        EXPECT_TRUE(discloses(answered,
                              "The auditor accepted '" + c.token + "' as the currency these amounts are written in."));
        EXPECT_EQ(imported_amounts(sheet, answered), c.read);
    }
}

TEST(ImportOutlook, TokensAreAskedOneByOneMostCellsFirstAndTheDefaultsAskNothing) {
    // '$' stands in two cells and USD in one, so '$' is asked first. R and ZAR are confirmed from
    // the start and raise no question. Accepting '$' leaves the question about USD open.
    const import::LoadedWorksheet sheet = signed_sheet({"$5.00", "USD 6.00", "$7.00", "R 8.00", "ZAR 9.00"});
    EXPECT_EQ(question_ids(read_debits_positive(sheet)),
              (std::vector<std::string>{"currency_token:$", "currency_token:USD"}));
    EXPECT_EQ(question_ids(read_debits_positive(sheet, Answers{{"currency_token:$", "accept"}})),
              std::vector<std::string>{"currency_token:USD"});
    // An answer that is no acceptance, or names what could be no currency, changes nothing.
    for (const Answers& a : {Answers{{"currency_token:$", "no"}}, Answers{{"currency_token:1", "accept"}},
                             Answers{{"currency_token:cr", "accept"}}, Answers{{"currency_token:r", "accept"}}}) {
        // The accepted set stays at its two defaults in all four cases: a refusal of '$', and
        // acceptances of '1', 'cr' and 'r'. An acceptance is thus checked against what could be a
        // currency, and the id alone is not enough.
        EXPECT_EQ(read_one(sheet, a).conventions.accepted_currency_tokens, (std::set<std::string>{"R", "ZAR"}));
    }
    // A sheet that reads as it stands reads as before: no question, no new sentence.
    const LedgerRead plain = read_debits_positive(signed_sheet({"5.00", "R 6.00"}));
    // The number of sentences is pinned, so a remark about currencies on a sheet that needs none
    // would fail here even though no question is asked.
    EXPECT_TRUE(plain.questions.empty());
    EXPECT_EQ(plain.disclosure.size(), 5u) << ::testing::PrintToString(plain.disclosure);
}

// Two spellings of one currency, one written apart and one against the digits, the first cell of
// one a credit: both are asked before Import, so no answer leaves rows blocked unsaid.
TEST(ImportOutlook, EverySpellingOfACurrencyIsAskedBeforeImport) {
    const import::LoadedWorksheet sheet =
        signed_sheet({"GH\u20B5 250.00", "-GH\u00A2 12.00", "GH\u00A212.50", "\u2212GH\u20B5 40.00"});
    // The two spellings are separate tokens with two cells each. Accepting one does not cover the
    // other, so the second is still asked after the first has been answered.
    EXPECT_EQ(question_ids(read_debits_positive(sheet)),
              (std::vector<std::string>{"currency_token:GH\u20B5", "currency_token:GH\u00A2"}));
    EXPECT_EQ(question_ids(read_debits_positive(sheet, Answers{{"currency_token:GH\u20B5", "accept"}})),
              std::vector<std::string>{"currency_token:GH\u00A2"});
    const Answers both{{"currency_token:GH\u20B5", "accept"}, {"currency_token:GH\u00A2", "accept"}};
    const LedgerRead answered = read_debits_positive(sheet, both);
    EXPECT_TRUE(answered.questions.empty()) << ::testing::PrintToString(question_ids(answered));
    // With both accepted all four rows are read: the minus before the token makes 12.00 and 40.00
    // credits, and '12.50' written against its token is read like the amounts written apart.
    EXPECT_EQ(imported_amounts(sheet, answered), (std::vector<std::string>{"250|0", "0|12", "12.5|0", "0|40"}));
}

TEST(ImportOutlook, CreditAndDebitMarksInTheAmountsAreAskedNeverTakenAsCurrency) {
    for (const std::vector<std::string>& amounts :
         {std::vector<std::string>{"250.00 DR", "400.00 CR"}, std::vector<std::string>{"250.00Dr", "DR 400.00"},
          std::vector<std::string>{"250.00 dr", "400.00 cr"}}) {
        // Three spellings of the marks: upper case after a space, mixed case against the digits or
        // before them, and lower case. The acceptances passed in for CR and DR must have no
        // effect, because taking a side mark for a currency would drop the side and put credits
        // among the debits.
        const import::LoadedWorksheet sheet = signed_sheet(amounts);
        // Whatever the auditor answers about tokens, a mark is never decoration.
        const LedgerRead r = read_one(sheet, Answers{{"currency_token:CR", "accept"}, {"currency_token:DR", "accept"}});
        ASSERT_EQ(question_ids(r), std::vector<std::string>{"side_marks"}) << amounts[0];
        // No option is offered, since no single choice would say how to read both sides from
        // inside the amount.
        EXPECT_TRUE(r.questions[0].options.empty());
        EXPECT_EQ(r.questions[0].prompt.rfind(
                      "2 amount cells carry a credit/debit mark inside the amount, such as '" + amounts[0] + "'.", 0),
                  0u)
            << r.questions[0].prompt;
        // The acceptances left no trace in the conventions either, so an import under this read
        // would not strip the marks.
        EXPECT_EQ(r.conventions.accepted_currency_tokens, (std::set<std::string>{"R", "ZAR"}));
    }
}

TEST(ImportOutlook, DatesThatDoNotReadAreNamedAndNeverCalledUnambiguous) {
    // This sentence must not appear when part of the column cannot be read. It would tell the
    // auditor that the dates are clear while their rows are about to be blocked.
    const std::string unambiguous = "Dates are stated unambiguously; no day/month order applies.";
    // unread is the number of rows whose date is not read, and example is the first of them. In
    // the last case '2024-03-15' is read, so the count is 2 and the example is the second row's
    // '45367'.
    const struct {
        std::string name;
        std::vector<std::string> dates;
        std::string example;
        std::size_t unread;
    } cases[] = {
        {"month written as letters", {"15-MAR-2024", "16-MAR-2024", "17-MAR-2024"}, "15-MAR-2024", 3},
        {"a time after the date",
         {"15/03/2024 00:00:00", "16/03/2024 00:00:00", "17/03/2024 00:00:00"},
         "15/03/2024 00:00:00",
         3},
        {"serial numbers as text", {"45366", "45367", "45368"}, "45366", 3},
        {"most rows", {"2024-03-15", "45367", "45368"}, "45367", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Three amounts go with three dates, so the prompt's total is 3 for each case. The
        // direction is answered in advance to leave the dates as the one thing to ask about.
        const LedgerRead r = read_debits_positive(signed_sheet({"1.00", "2.00", "3.00"}, c.dates));
        ASSERT_EQ(question_ids(r), std::vector<std::string>{"date_forms"});
        EXPECT_EQ(r.questions[0].prompt,
                  std::to_string(c.unread) + " of 3 dated rows hold dates in a form that is not read, such as '" +
                      c.example +
                      "', so they would be blocked. Save the date column as dates in the workbook, or re-export it "
                      "in a form that reads (such as 2024-03-15 or 15/03/2024), and read the file again.");
        EXPECT_FALSE(discloses(r, unambiguous));
    }
    // One row in three that does not read is asked about all the same: an import would block it,
    // and the auditor can mend the column.
    const LedgerRead few =
        read_debits_positive(signed_sheet({"1.00", "2.00", "3.00"}, {"2024-03-15", "2024-03-16", "45368"}));
    ASSERT_EQ(question_ids(few), std::vector<std::string>{"date_forms"});
    EXPECT_EQ(
        few.questions[0].prompt.rfind("1 of 3 dated rows hold dates in a form that is not read, such as '45368'", 0),
        0u);
    EXPECT_FALSE(discloses(few, unambiguous));
    // Month names partly read: the ones no language of the reader knows are asked about.
    const LedgerRead partly =
        read_debits_positive(signed_sheet({"1.00", "2.00", "3.00"}, {"15 Feb 2024", "15 Fooh 2024", "16 Fooh 2024"}));
    // '15 Feb 2024' is read, so the count is 2 of 3 and the example is the first of the other two.
    // A month name that is not known is reported and is not matched to something similar.
    ASSERT_EQ(question_ids(partly), std::vector<std::string>{"date_forms"});
    EXPECT_EQ(partly.questions[0].prompt.rfind("2 of 3 dated rows hold dates in a form that is not read, such as "
                                               "'15 Fooh 2024'",
                                               0),
              0u);
    // Taiwan's Minguo years do not read: the calendar is named, with the Gregorian form to export.
    const LedgerRead minguo =
        read_debits_positive(signed_sheet({"1.00", "2.00", "3.00"}, {"113/03/15", "113/03/16", "113/03/17"}));
    // Adding 1911 to 113 gives 2024, the year the prompt names. The three-digit year gets a prompt
    // of its own, because the general advice to save the column as dates would not mend a calendar
    // that counts from another year.
    ASSERT_EQ(question_ids(minguo), std::vector<std::string>{"date_forms"});
    EXPECT_EQ(minguo.questions[0].prompt,
              "3 of 3 dated rows hold dates such as '113/03/15', whose years look counted in the Minguo calendar of "
              "Taiwan (year 113 is 2024), which is not read, so they would be blocked. Re-export the date column "
              "with Gregorian years (such as 2024-03-15) and read the file again.");
}

// Austrian and Spanish month names, and year-first dates split by '/' or '.', read as the rows
// print them: nothing left blocked, nothing asked.
TEST(ImportOutlook, MonthNamesOfOtherLanguagesAndYearFirstDatesRead) {
    // Each source text is paired with the ISO date it must be stored as. The forms include
    // abbreviations with and without a closing stop, accented names, and two separators for
    // year-first dates mixed in one column.
    const struct {
        std::vector<std::string> dates;
        std::vector<std::string> read;
    } cases[] = {
        {{"15 J\u00E4n 2024", "15 M\u00E4r 2024", "15 Mai 2024", "15 Dez 2024"},
         {"2024-01-15", "2024-03-15", "2024-05-15", "2024-12-15"}},
        {{"15 ene. 2024", "15 abr. 2024", "15 ago. 2024", "15 dic. 2024"},
         {"2024-01-15", "2024-04-15", "2024-08-15", "2024-12-15"}},
        {{"2024/03/15", "2024/04/01", "2024.05.02", "2024.12.31"},
         {"2024-03-15", "2024-04-01", "2024-05-02", "2024-12-31"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dates[0]);
        const import::LoadedWorksheet sheet = signed_sheet({"1.00", "2.00", "3.00", "4.00"}, c.dates);
        const LedgerRead r = read_debits_positive(sheet);
        EXPECT_TRUE(r.questions.empty()) << ::testing::PrintToString(question_ids(r));
        // An empty question list alone would not show that the right month was found. The stored
        // dates are compared too, so that reading 'ene.' as any month but January would fail.
        EXPECT_EQ(imported_dates(sheet, r), c.read);
    }
}

// Thousands grouped by an apostrophe are proven from the cells and read exactly; where the cells
// outvote them, the read asks with the separator that reads them.
TEST(ImportOutlook, ApostropheGroupedAmountsReadExactlyOrAreAsked) {
    const struct {
        std::string name;
        std::vector<std::string> amounts;
        std::vector<std::string> read;
    } cases[] = {
        {"typewriter apostrophe", {"1'254.18", "-254.10", "12'000.00"}, {"1254.18|0", "0|254.1", "12000|0"}},
        {"typographic apostrophe", {"1\u2019254.18", "(1\u2019000.00)"}, {"1254.18|0", "0|1000"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const import::LoadedWorksheet sheet = signed_sheet(c.amounts);
        const LedgerRead r = read_debits_positive(sheet);
        EXPECT_TRUE(r.questions.empty()) << ::testing::PrintToString(question_ids(r));
        EXPECT_EQ(r.conventions.decimal, (records::DecimalConvention{U'.', U'\''}));
        EXPECT_EQ(imported_amounts(sheet, r), c.read);
    }
    // Two cells group with a comma and one with an apostrophe, so the comma stands and '3'000.00'
    // cannot be read. The read then names the separator that would read that cell and does not
    // leave the row to be blocked unnoticed.
    const LedgerRead outvoted = read_debits_positive(signed_sheet({"1,254.18", "2,000.00", "3'000.00"}));
    ASSERT_EQ(question_ids(outvoted), std::vector<std::string>{"thousands_grouping"});
    EXPECT_EQ(outvoted.questions[0].prompt,
              "1 amount cell groups the thousands with an apostrophe, such as '3'000.00', which the decimal "
              "convention this sheet is read with does not, so the rows that hold it would be blocked. Choose "
              "Describe the layout by hand and give an apostrophe as the thousands separator to read it.");
    const LedgerRead typographic = read_debits_positive(signed_sheet({"1,254.18", "2,000.00", "3\u2019000.00"}));
    EXPECT_EQ(question_ids(typographic), std::vector<std::string>{"thousands_grouping"});
}

TEST(ImportOutlook, ALedgerWithNothingUsableIsAskedAboutWithItsCauses) {
    // When no row at all would be imported, the question gives the causes with a count for each.
    // Here both rows share one cause, quoted from the import's own message, so the auditor sees
    // why the sheet yields nothing.
    const LedgerRead r = read_one(signed_sheet({"n/a", "n/a"}));
    ASSERT_EQ(question_ids(r), std::vector<std::string>{"nothing_usable"});
    EXPECT_EQ(r.questions[0].prompt,
              "Not one of the 2 rows beneath the header reads as a posting, so nothing would be imported: 2 rows are "
              "blocked (2 as in \"Amount 'n/a' contains a currency token or symbol that was not explicitly "
              "confirmed\").");
    // The template's own road asks the same.
    WorksheetBuilder t("GL");
    // The template path skips the layout questions but not this check. The date and the columns
    // are settled, and the dollar sign on the one amount is still asked.
    t.row(kTemplate);
    t.row({"13/01/2024", "4000", "Sales", "Sale", "INV1", "", "$10.00"});
    EXPECT_EQ(question_ids(read_one(t.build())), std::vector<std::string>{"currency_token:$"});
}

// ---- Readings that change money are proven from the sheet, or asked

const std::vector<std::string> kDebitCredit = {"Date", "Account", "Description", "Debit", "Credit"};

TEST(MoneyReadings, AnUnprovenDecimalThatChangesMoneyIsAskedAndTheAnswerReadsIt) {
    // Three digits after a single point fit both conventions: '64.152' may be a fraction or
    // sixty-four thousand, and '12.500' may be 12.5 or 12500. Since the money differs a
    // thousandfold, the usual point-decimal default must not be applied silently.
    const import::LoadedWorksheet sheet = money_sheet(kDebitCredit, {{"64.152", ""}, {"", "12.500"}});
    const LedgerRead open = read_one(sheet);
    ASSERT_EQ(question_ids(open), std::vector<std::string>{"decimal_convention"});
    EXPECT_EQ(open.questions[0].prompt,
              "No cell of this sheet shows how its amounts are written, and the two readings give different money: "
              "'64.152' is 64.152 with a point decimal, or 64152 with a comma decimal and points grouping the "
              "thousands. Which does this ledger use?");
    EXPECT_EQ(open.questions[0].options,
              (std::vector<records::ReadQuestionOption>{{"point", "Point decimal: '64.152' is 64.152"},
                                                        {"comma", "Comma decimal: '64.152' is 64152"}}));
    // While the question is open the disclosure must not claim that the default applies, as that
    // would present an unsettled matter as decided.
    EXPECT_FALSE(discloses(open,
                           "No amount cell distinguished the decimal convention; the point-decimal default "
                           "applies."));
    // The answer reaches the stored amounts, not just the wording: under comma the rows are 64152
    // and 12500, under point 64.152 and 12.5. The disclosure says the convention was chosen and
    // shows its effect on one cell.
    const LedgerRead comma = read_one(sheet, Answers{{"decimal_convention", "comma"}});
    EXPECT_TRUE(comma.questions.empty());
    EXPECT_TRUE(discloses(comma,
                          "The decimal convention could not be proven from the sheet and was chosen by the "
                          "auditor: a comma decimal, so '64.152' is 64152."));
    EXPECT_EQ(imported_amounts(sheet, comma), (std::vector<std::string>{"64152|0", "0|12500"}));
    const LedgerRead point = read_one(sheet, Answers{{"decimal_convention", "point"}});
    EXPECT_EQ(imported_amounts(sheet, point), (std::vector<std::string>{"64.152|0", "0|12.5"}));

    // Amounts that read alike either way keep the default, unasked, as before.
    const LedgerRead alike = read_one(money_sheet(kDebitCredit, {{"64", ""}, {"", "12"}}));
    // '64' and '12' hold no separator, so both conventions give the same money. Asking would gain
    // nothing, and the default is disclosed instead.
    EXPECT_TRUE(alike.questions.empty());
    EXPECT_TRUE(discloses(alike,
                          "No amount cell distinguished the decimal convention; the point-decimal default "
                          "applies."));
}

TEST(MoneyReadings, TheBalanceAndTheNamedCurrencyProveTheDecimal) {
    // In the first case '1.000.000' has two points, which can only group thousands. In the second
    // the steps of 12 and 2 decide: 65.152 plus 12 is 77.152 with a point decimal, but 65152 plus
    // 12 is 65164, not 77152. The third rests on the heading's CLP, which has no minor unit for a
    // fraction to express.
    const struct {
        std::string name;
        std::vector<std::string> headings;
        std::vector<std::vector<std::string>> rows;
        std::string sentence;
        std::vector<std::string> read;
    } cases[] = {
        {"a balance with two points",
         {"Date", "Account", "Description", "Debit", "Credit", "Balance"},
         {{"", "", "1.000.000"}, {"64.152", "", "1.064.152"}, {"", "12.500", "1.051.652"}},
         "Amounts use a comma decimal: no amount cell distinguished the convention, but the running balance "
         "'1.000.000' reads only that way, so '64.152' is 64152.",
         {"blocked", "64152|0", "0|12500"}},
        {"a balance that adds up one way only",
         {"Date", "Account", "Description", "Debit", "Credit", "Balance"},
         {{"", "", "1.000"}, {"64.152", "", "65.152"}, {"12", "", "77.152"}, {"", "2", "75.152"}},
         "Amounts use a point decimal with comma thousands: no amount cell distinguished the convention, but the "
         "running balance adds up only that way, so '64.152' is 64.152.",
         {"blocked", "64.152|0", "12|0", "0|2"}},
        {"a peso heading",
         {"Date", "Account", "Description", "Debit (CLP)", "Credit (CLP)"},
         {{"64.152", ""}, {"", "12.500"}},
         "Amounts use a comma decimal: no amount cell distinguished the convention, but the sheet names CLP, a "
         "currency without a minor unit, so '64.152' is 64152.",
         {"64152|0", "0|12500"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const import::LoadedWorksheet sheet = money_sheet(c.headings, c.rows);
        const LedgerRead r = read_one(sheet);
        EXPECT_TRUE(r.questions.empty()) << ::testing::PrintToString(question_ids(r));
        EXPECT_TRUE(discloses(r, c.sentence)) << ::testing::PrintToString(r.disclosure);
        // In the two balance cases the opening row has a balance but no amount, which
        // imported_amounts shows as 'blocked'. It is expected, and the postings after it are what
        // the proof has to read correctly.
        EXPECT_EQ(imported_amounts(sheet, r), c.read);
    }
}

TEST(MoneyReadings, ASignedColumnsDirectionIsProvenByTheBalanceOrAsked) {
    // The balance serves as a witness: between two rows it must move by the amount, and the
    // direction it takes tells which sign is a debit.
    const std::vector<std::string> headings = {"Date", "Account", "Description", "Amount", "Balance"};
    // Credits positive: the balance falls as the amounts rise.
    const import::LoadedWorksheet against = money_sheet(
        headings, {{"", "1,000.00"}, {"-250.00", "1,250.00"}, {"100.00", "1,150.00"}, {"5.00", "1,145.00"}});
    // From 1,000.00 the amount -250.00 leads to 1,250.00, then 100.00 to 1,150.00 and 5.00 to
    // 1,145.00. In all three steps the balance moves against the amount, so a positive figure is a
    // credit and -250.00 is a debit of 250.
    const LedgerRead r = read_one(against);
    EXPECT_TRUE(r.questions.empty()) << ::testing::PrintToString(question_ids(r));
    EXPECT_TRUE(discloses(r, "Positive amounts are credits: the running balance falls as they rise in 3 of 3 steps."));
    EXPECT_EQ(imported_amounts(against, r), (std::vector<std::string>{"blocked", "250|0", "0|100", "0|5"}));

    const import::LoadedWorksheet with =
        money_sheet(headings, {{"", "1,000.00"}, {"-250.00", "750.00"}, {"100.00", "850.00"}});
    // The counterpart: -250.00 takes 1,000.00 to 750.00 and 100.00 takes it to 850.00. The same
    // first amount now becomes a credit, which shows that the direction comes from the balance and
    // not from a fixed default.
    const LedgerRead w = read_one(with);
    EXPECT_TRUE(w.questions.empty());
    EXPECT_TRUE(discloses(w, "Positive amounts are debits: the running balance rises with them in 2 of 2 steps."));
    EXPECT_EQ(imported_amounts(with, w), (std::vector<std::string>{"blocked", "0|250", "100|0"}));

    // Rows that name their side prove it too.
    const import::LoadedWorksheet typed = money_sheet({"Date", "Account", "Description", "Amount", "Type"},
                                                      {{"250.00", "Credit"}, {"-100.00", "Debit"}, {"5.00", "CR"}});
    // Without a balance the Type column is the witness. 250.00 and 5.00 are named credits and
    // -100.00 a debit, and the three rows agree that positive means credit. 'Credit' and 'CR'
    // count as the same side.
    const LedgerRead t = read_one(typed);
    EXPECT_TRUE(t.questions.empty()) << ::testing::PrintToString(question_ids(t));
    EXPECT_TRUE(discloses(t, "Positive amounts are credits: the rows that name their side say so in 3 of 3 rows."));
    EXPECT_EQ(imported_amounts(typed, t), (std::vector<std::string>{"0|250", "100|0", "0|5"}));

    // No balance: one question, the usual answer first; the other answer reads credits positive.
    const import::LoadedWorksheet bare = signed_sheet({"-250.00", "100.00"});
    // With neither a balance nor a side the two signs cannot be told apart. The prompt works one
    // real row through both answers, so the auditor can compare it with a posting they know.
    const LedgerRead open = read_one(bare);
    ASSERT_EQ(question_ids(open), std::vector<std::string>{"signed_direction"});
    EXPECT_EQ(open.questions[0].prompt,
              "Amounts sit in one signed column, 'Amount', and nothing in the sheet (a running balance moving with "
              "them) shows which sign is a debit. Row 2 (account 1000, 'Line 0'), for example, holds '-250.00': a "
              "credit of 250.00 if positive amounts are debits, a debit of 250.00 if they are credits. Are its "
              "positive amounts debits or credits?");
    // Rows with accounts: each may carry its own sign, which is offered last.
    ASSERT_EQ(open.questions[0].options.size(), 3u);
    EXPECT_EQ(open.questions[0].options[0].id, "debit_positive");
    EXPECT_EQ(open.questions[0].options[2].id, "by_account");
    // The opposite answer reverses both rows: -250.00 becomes a debit and 100.00 a credit. The
    // disclosure keeps the fact that this was chosen and not proven.
    const LedgerRead credits = read_one(bare, Answers{{"signed_direction", "credit_positive"}});
    EXPECT_TRUE(credits.questions.empty());
    EXPECT_TRUE(discloses(credits,
                          "Which sign is a debit could not be proven from the sheet and was chosen by the "
                          "auditor: positive amounts are credits."));
    EXPECT_EQ(imported_amounts(bare, credits), (std::vector<std::string>{"250|0", "0|100"}));
}

TEST(MoneyReadings, TwoColumnsClaimingOneRoleAreAskedOrProvenNeverTheFirstTaken) {
    const std::vector<std::string> headings = {"Date",         "Account",     "Description", "Debit (FCY)",
                                               "Credit (FCY)", "Debit (NGN)", "Credit (NGN)"};
    // Both pairs hold readable figures on the first row, 10.00 and 15,000.00, so taking the first
    // pair found would import the foreign amounts without any sign of trouble.
    const import::LoadedWorksheet sheet =
        money_sheet(headings, {{"10.00", "", "15,000.00", ""}, {"", "", "", "4,500.00"}});
    const LedgerRead open = read_one(sheet);
    ASSERT_EQ(question_ids(open), std::vector<std::string>{"amount_columns"});
    EXPECT_EQ(open.questions[0].prompt,
              "Several columns are headed as this ledger's amounts: 'Debit (FCY)' and 'Credit (FCY)', and 'Debit "
              "(NGN)' and 'Credit (NGN)'. Which hold the amounts in the ledger's own currency? The others are left "
              "unread.");
    // The ids hold the zero-based positions of the pair, debit first: after Date, Account and
    // Description come columns 3 and 4, then 5 and 6. Positions stay unambiguous even if two
    // headings were alike.
    EXPECT_EQ(open.questions[0].options,
              (std::vector<records::ReadQuestionOption>{{"columns:3,4", "Read 'Debit (FCY)' and 'Credit (FCY)'"},
                                                        {"columns:5,6", "Read 'Debit (NGN)' and 'Credit (NGN)'"}}));
    // Only the chosen pair is imported, so 10.00 on the first row is left out, and the disclosure
    // names the columns left unread as well as those read.
    const LedgerRead naira = read_one(sheet, Answers{{"amount_columns", "columns:5,6"}});
    EXPECT_TRUE(naira.questions.empty()) << ::testing::PrintToString(question_ids(naira));
    EXPECT_EQ(imported_amounts(sheet, naira), (std::vector<std::string>{"15000|0", "0|4500"}));
    EXPECT_TRUE(discloses(naira,
                          "Several columns are headed as this ledger's amounts: 'Debit (FCY)' and 'Credit "
                          "(FCY)', and 'Debit (NGN)' and 'Credit (NGN)'. 'Debit (NGN)' and 'Credit (NGN)' are "
                          "read, as the auditor chose; 'Debit (FCY)' and 'Credit (FCY)' are left unread."));

    // A balance that adds up with one pair alone settles it.
    std::vector<std::string> with_balance = headings;
    with_balance.push_back("Balance (NGN)");
    const import::LoadedWorksheet proven = money_sheet(with_balance, {{"", "", "", "", "100,000.00"},
                                                                      {"10.00", "", "15,000.00", "", "115,000.00"},
                                                                      {"", "", "", "4,500.00", "110,500.00"},
                                                                      {"", "2.00", "", "3,000.00", "107,500.00"}});
    // From 100,000.00 the balance goes up by 15,000.00, then down by 4,500.00 and 3,000.00, which
    // are the second pair's figures. The first pair's 10.00 and 2.00 explain none of these steps,
    // so one pair is proven and no question is needed.
    const LedgerRead r = read_one(proven);
    EXPECT_TRUE(r.questions.empty()) << ::testing::PrintToString(question_ids(r));
    EXPECT_EQ(imported_amounts(proven, r), (std::vector<std::string>{"blocked", "15000|0", "0|4500", "0|3000"}));

    // A balance for each currency proves neither pair: still asked.
    std::vector<std::string> two_balances = headings;
    // Now each pair has a balance of its own that adds up: 100.00 plus 10.00 is 110.00, less 2.00
    // is 108.00, beside the other currency's run. Two proofs that point to different columns
    // settle nothing.
    two_balances.push_back("Balance (FCY)");
    two_balances.push_back("Balance (NGN)");
    const LedgerRead both = read_one(money_sheet(two_balances, {{"", "", "", "", "100.00", "100,000.00"},
                                                                {"10.00", "", "15,000.00", "", "110.00", "115,000.00"},
                                                                {"", "", "", "4,500.00", "110.00", "110,500.00"},
                                                                {"", "2.00", "", "3,000.00", "108.00", "107,500.00"}}));
    EXPECT_EQ(question_ids(both), std::vector<std::string>{"amount_columns"});
}

TEST(MoneyReadings, ABalanceThatNeverAddsUpWithTheAmountsReadIsAskedBeforeImport) {
    const std::vector<std::string> headings = {"Date", "Account", "Description", "Debit", "Credit", "Balance"};
    // The balance drops by 1.00 at each row whatever is posted: 20.00 debited moves 1,000.00 to
    // 999.00. Five rows make four steps, of which the prompt names the first and counts the 3
    // others. The question has no reading to offer, so it sends the auditor to the columns and the
    // decimal mark.
    const LedgerRead r = read_one(money_sheet(headings, {{"10.00", "", "1,000.00"},
                                                         {"20.00", "", "999.00"},
                                                         {"", "30.00", "998.00"},
                                                         {"40.00", "", "997.00"},
                                                         {"50.00", "", "996.00"}}));
    ASSERT_EQ(question_ids(r), std::vector<std::string>{"balance_disagrees"});
    EXPECT_EQ(r.questions[0].prompt,
              "The running balance 'Balance' never adds up with the amounts as this sheet is read: from row 2 to row "
              "3 (account 1000), and in 3 other steps, it moves otherwise than the amounts between. Choose Describe "
              "the layout by hand to check the amount columns and the decimal mark before importing.");
    // A balance printed only beside each account's total is no running balance: nothing is asked.
    const LedgerRead totals = read_one(money_sheet(headings, {{"10.00", "", ""},
                                                              {"20.00", "", ""},
                                                              {"30.00", "", "5,000.00"},
                                                              {"40.00", "", ""},
                                                              {"50.00", "", "4,000.00"},
                                                              {"60.00", "", ""},
                                                              {"70.00", "", "3,000.00"},
                                                              {"80.00", "", ""},
                                                              {"90.00", "", "2,000.00"}}));
    // The balance stands in 4 of the 9 rows, and its figures do not follow from the amounts. The
    // gaps between them are what tells totals from a running balance, and without that distinction
    // a sheet like this would be questioned for no reason.
    EXPECT_TRUE(totals.questions.empty()) << ::testing::PrintToString(question_ids(totals));
}

TEST(MoneyReadings, TheCurrencyQuestionOffersOnlyWhatReadsAsACurrency) {
    // A letter typed for a zero is an amount that does not read, never a currency to accept.
    const LedgerRead typed = read_one(signed_sheet({"647O", "8,439.5O", "$12.00", "$5.00"}),
                                      Answers{{"signed_direction", "debit_positive"}});
    // '647O' and '8,439.5O' end in the letter O. Neither letter is offered as a token, and the two
    // rows are mentioned within the question on '$', so the auditor knows that accepting it will
    // not free every row.
    ASSERT_EQ(question_ids(typed), std::vector<std::string>{"currency_token:$"});
    EXPECT_EQ(typed.questions[0].prompt,
              "2 amount cells carry '$', such as '$12.00', which is not a confirmed currency, so the rows that hold "
              "them would be blocked. Accept '$' as the currency these amounts are written in? Whatever the answer, "
              "2 other rows stay blocked for another cause, such as \"Amount '647O' cannot be parsed exactly as a "
              "decimal\".");
    // A short form written apart from the digits is offered; glued to them it is not.
    EXPECT_EQ(question_ids(read_one(signed_sheet({"Rp 1.000,00", "Rp 2.500,00"}),
                                    Answers{{"signed_direction", "debit_positive"}})),
              std::vector<std::string>{"currency_token:Rp"});
    // 'Ft' stands against the digits, where a slip of typing cannot be told from a currency. No
    // token is offered, and since neither row can be read the sheet falls to the general question
    // about nothing being usable.
    EXPECT_EQ(
        question_ids(read_one(signed_sheet({"1.000,00Ft", "2,50Ft"}), Answers{{"signed_direction", "debit_positive"}})),
        std::vector<std::string>{"nothing_usable"});
}

// A day's heading in any language the date reader reads heads that day's lines, never an
// account: every posting stays under the account heading above it.
TEST(MoneyReadings, DayHeadingsInTheReadersLanguagesGiveNoAccount) {
    WorksheetBuilder b("Grootboek");
    b.row({"Date", "Reference", "Description", "Debit", "Credit"});
    // The one account heading on the sheet. The single-cell day headings that follow have the same
    // outward form, so a day taken for an account would split the postings away from 1000.
    b.row({"Rekening 1000 Bank"});
    // Each heading as written, with the same day in figures for the lines beneath it. The figures
    // all have a day above 12, which proves the order and leaves the headings as the only
    // difficulty.
    const std::vector<std::pair<std::string, std::string>> days = {{"15 Maart 2024", "15/03/2024"},
                                                                   {"17 mrt. 2024", "17/03/2024"},
                                                                   {"15 Mei 2024", "15/05/2024"},
                                                                   {"16. M\u00E4rz 2024", "16/03/2024"},
                                                                   {"18 ene. 2024", "18/01/2024"}};
    int n = 0;
    for (const auto& [heading, date] : days) {
        b.row({heading});
        // Elements of a braced list are evaluated from left to right, so n is raised by the
        // reference before the amount uses it. The first line is then R1 with 1.00 and the second
        // R2 with 2.00. In ordinary function arguments that order would not be guaranteed.
        b.row({date, "R" + std::to_string(++n), "Line", std::to_string(n) + ".00", ""});
        b.row({date, "R" + std::to_string(++n), "Line", "", std::to_string(n) + ".00"});
    }
    const import::LoadedWorksheet sheet = b.build();
    const LedgerRead r = read_one(sheet);
    ASSERT_TRUE(r.mapping);
    // The rest makes sense only if accounts come from the headings. Were a column taken as the
    // account, the codes compared at the end would not test the day headings at all.
    ASSERT_TRUE(std::holds_alternative<records::AccountsFromSectionHeaders>(r.mapping->account_assignment));
    import::ImportInput in;
    in.worksheet = sheet;
    in.header_row = r.header_row;
    in.mapping = *r.mapping;
    in.conventions = r.conventions;
    in.requirements = r.requirements;
    const auto result = import::run_import(std::move(in));
    ASSERT_TRUE(result) << result.error().message();
    std::vector<std::string> accounts;
    for (const records::ImportedRow& row : result->rows) {
        if (row.classification == records::RowClassification::ready ||
            row.classification == records::RowClassification::review)
            accounts.push_back(row.normalized.account_code.value_or("<none>"));
    }
    // Five days with two lines each make ten postings, all under 1000. Parentheses are needed
    // here: they ask for ten copies of the value. Blocked rows are not collected above, so a lost
    // line would show as a shorter list.
    EXPECT_EQ(accounts, std::vector<std::string>(10, "1000"));
}

// Declared ahead because tests above the definition call it. Both stand in the same unnamed
// namespace, and the signature has to match the later definition exactly, or the calls would refer
// to a function that is never defined.
std::vector<std::string> posted_amounts(const import::LoadedWorksheet& sheet, const LedgerRead& read);

// A currency's short form closed by a stop is asked as any other token, stop and all, and the
// answer reads every amount exactly: rupees after "Rs.", taka in lakhs after "Tk.".
TEST(MoneyReadings, ShortFormsClosedByAStopAreAskedAndReadExactly) {
    // In 'Rs.75.10' the first stop closes the token and the second is the decimal point, so the
    // token must be cut off stop and all. In lakhs the groups above the last three digits have
    // two: '1,23,456.00' is 123456 and '-6,53,538.33' a credit of 653538.33.
    const struct {
        std::string name;
        std::vector<std::string> amounts;
        std::string token;
        std::vector<std::string> read;
    } cases[] = {
        {"rupees", {"Rs. 1,234.56", "Rs. -250.00", "Rs.75.10"}, "Rs.", {"1234.56|0", "0|250", "75.1|0"}},
        {"taka in lakhs", {"Tk. 1,23,456.00", "Tk. -6,53,538.33"}, "Tk.", {"123456|0", "0|653538.33"}},
        {"bolivianos after", {"1.234,56 Bs.", "-250,00 Bs."}, "Bs.", {"1234.56|0", "0|250"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const import::LoadedWorksheet sheet = signed_sheet(c.amounts);
        const LedgerRead open = read_debits_positive(sheet);
        // The stop is part of the id and of the accepted token. An answer for 'Rs' without it
        // would be keyed to another id.
        ASSERT_EQ(question_ids(open), std::vector<std::string>{"currency_token:" + c.token});
        const LedgerRead answered = read_debits_positive(sheet, Answers{{"currency_token:" + c.token, "accept"}});
        EXPECT_TRUE(answered.questions.empty()) << ::testing::PrintToString(question_ids(answered));
        EXPECT_TRUE(answered.conventions.accepted_currency_tokens.contains(c.token));
        EXPECT_EQ(imported_amounts(sheet, answered), c.read);
    }
}

// Digits of another script are named as digits, before Import, never offered as a currency.
TEST(MoneyReadings, BurmeseAndKhmerDigitsAreNamedAsDigits) {
    for (const std::vector<std::string>& amounts :
         {std::vector<std::string>{"\u1041,\u1042\u1043\u1044.\u1045\u1046", "\u1047\u1048.\u1049\u1040"},
          std::vector<std::string>{"\u17E1,\u17E2\u17E3\u17E4.\u17E5\u17E6", "\u17E7\u17E8.\u17E9\u17E0"}}) {
        // Both samples write 1,234.56 and 78.90, once in Burmese and once in Khmer digits. The
        // characters are neither 0 to 9 nor currency signs, so the rows cannot be read and the
        // cause must be named for what it is.
        const LedgerRead open = read_debits_positive(signed_sheet(amounts));
        ASSERT_EQ(question_ids(open), std::vector<std::string>{"nothing_usable"});
        EXPECT_NE(open.questions[0].prompt.find("written in digits other than 0-9"), std::string::npos)
            << open.questions[0].prompt;
        // The word must not occur anywhere in the prompt. Offering the digits as a token would
        // invite an acceptance that strips the whole amount away.
        EXPECT_EQ(open.questions[0].prompt.find("currency"), std::string::npos) << open.questions[0].prompt;
    }
}

// Amounts beside a debit/credit indicator whose sign says the same side ("1.234,56-" beside a
// credit mark) read as their magnitude; a sign that says the other side is asked before Import, and
// the rows corrected import exactly. A mark in neither set is asked, and the answer reads it.
TEST(MoneyReadings, SignsBesideAnIndicatorReadWhereTheyAgreeAndAreAskedWhereNot) {
    // Rows are numbered from 2 and the day is 11 plus that number, so the first is 13 March and
    // proves day first. The day stays within March for up to nineteen rows. The comma operator
    // raises n only after the row has been added with its old value.
    const auto sheet_of = [](const std::vector<std::pair<std::string, std::string>>& rows) {
        WorksheetBuilder b("Ledger");
        b.row({"Date", "Account", "Description", "Amount", "D/C"});
        std::uint32_t n = 2;
        for (const auto& [amount, mark] : rows)
            b.row(n, {T(std::to_string(11 + n) + "/03/2024"), T("1000"), T("Line"), T(amount), T(mark)}), ++n;
        return b.build();
    };
    // A minus, leading or trailing, beside 'C' says the same thing twice, so the amount is read as
    // its size on the credit side: '1.234,56-' gives 0|1234.56. '10,00' has no sign, and the mark
    // alone decides. Applying both sign and mark would turn these credits into debits.
    const import::LoadedWorksheet agreeing =
        sheet_of({{"1.234,56", "D"}, {"1.234,56-", "C"}, {"-250,00", "C"}, {"10,00", "C"}});
    const LedgerRead r = read_one(agreeing);
    EXPECT_TRUE(r.questions.empty()) << ::testing::PrintToString(question_ids(r));
    EXPECT_EQ(imported_amounts(agreeing, r), (std::vector<std::string>{"1234.56|0", "0|1234.56", "0|250", "0|10"}));

    // Row 3 has a minus beside 'D', which contradict each other, while row 4 has a minus beside
    // 'C' and agrees. One row is therefore counted, and the prompt quotes it with its number.
    const import::LoadedWorksheet disagreeing = sheet_of({{"1.234,56", "D"}, {"-250,00", "D"}, {"-10,00", "C"}});
    const LedgerRead open = read_one(disagreeing);
    ASSERT_EQ(question_ids(open), std::vector<std::string>{"indicator_sign"});
    EXPECT_EQ(open.questions[0].prompt,
              "1 row carries an amount whose sign says the other side from the debit/credit indicator beside it, "
              "such as row 3: '-250,00' beside 'D'. Whether the sign or the indicator is right cannot be told from "
              "the sheet, so it would be blocked. Correct the sign or the indicator of that row in the workbook, "
              "and read it again.");
    // There are no options because an answer would have to cover rows that may be wrong for
    // different reasons. The correction belongs in the workbook.
    EXPECT_TRUE(open.questions[0].options.empty());
    // The fix followed: the row's mark corrected.
    const import::LoadedWorksheet corrected = sheet_of({{"1.234,56", "D"}, {"-250,00", "C"}, {"-10,00", "C"}});
    // After the mark on row 3 becomes 'C', the same figures read without a question, and -250,00
    // is stored as a credit of 250.
    const LedgerRead fixed = read_one(corrected);
    EXPECT_TRUE(fixed.questions.empty()) << ::testing::PrintToString(question_ids(fixed));
    EXPECT_EQ(imported_amounts(corrected, fixed), (std::vector<std::string>{"1234.56|0", "0|250", "0|10"}));

    // "Duguje"/"Potražuje": a credit mark the sets do not hold is asked, and the answer reads it.
    const import::LoadedWorksheet marked = sheet_of({{"1.234,56", "D"}, {"-250,00", "P"}, {"10,00", "P"}});
    const LedgerRead asked = read_one(marked);
    // The id holds the mark in lower case while the prompt shows it as the sheet writes it.
    // Answers must use the lower-case id, 'indicator_mark:p'.
    ASSERT_EQ(question_ids(asked), std::vector<std::string>{"indicator_mark:p"});
    EXPECT_EQ(asked.questions[0].prompt,
              "2 rows carry the debit/credit indicator 'P', which is neither a known debit mark nor a known credit "
              "mark, so they would be blocked. Which side does 'P' mark?");
    // The answer teaches the read one more credit mark for this sheet. The mark then behaves like
    // 'C': -250,00 beside it agrees and is stored as 250, and the unsigned 10,00 is a credit by
    // the mark alone.
    const LedgerRead answered = read_one(marked, Answers{{"indicator_mark:p", "credit"}});
    EXPECT_TRUE(answered.questions.empty()) << ::testing::PrintToString(question_ids(answered));
    EXPECT_TRUE(discloses(answered, "The auditor said the indicator 'p' marks a credit."));
    EXPECT_EQ(imported_amounts(marked, answered), (std::vector<std::string>{"1234.56|0", "0|250", "0|10"}));
}

TEST(MoneyReadings, EachAccountsOwnSignIsReadWhereItsBalanceProvesIt) {
    // Each row gives an account, an amount and the balance after it; the rows without an amount
    // open the accounts. In 4000 an amount of 250.00 takes -1,000.00 to -1,250.00, so positive is
    // a credit there. In 6000 an amount of 80.00 takes 500.00 to 580.00, so positive is a debit.
    const import::LoadedWorksheet sheet = natural_signs({
        {"4000", "", "-1,000.00"},  // the opening balance, a credit
        {"4000", "250.00", "-1,250.00"},
        {"4000", "100.00", "-1,350.00"},
        {"4000", "-30.00", "-1,320.00"},
        {"6000", "", "500.00"},
        {"6000", "80.00", "580.00"},
        {"6000", "20.00", "600.00"},
    });
    const LedgerRead r = read_one(sheet);
    EXPECT_TRUE(r.questions.empty()) << ::testing::PrintToString(question_ids(r));
    EXPECT_TRUE(discloses(r,
                          "Each account's amounts carry its own sign: the running balance rises with the amounts "
                          "in 1 account (6000) and falls as they rise in 1 account (4000), so positive amounts are "
                          "debits in the first and credits in the others, each account read in its own direction."))
        << ::testing::PrintToString(r.disclosure);
    const auto* layout = std::get_if<records::SignedAmounts>(&r.mapping->amount);
    // get_if returns null when the mapping holds another amount layout, so the pointer is checked
    // before it is used. The account that runs against the sheet's general sign is kept in the
    // layout itself, where the import finds it.
    ASSERT_NE(layout, nullptr);
    EXPECT_EQ(layout->opposite_sign_accounts, std::set<std::string>{"4000"});
    // -30.00 in account 4000 becomes a debit of 30, as its balance moves from -1,350.00 to
    // -1,320.00. The two opening rows do not appear, because posted_amounts leaves out rows set
    // aside as structure.
    EXPECT_EQ(posted_amounts(sheet, r), (std::vector<std::string>{"0|250", "0|100", "30|0", "80|0", "20|0"}));
    // Answered one sign for the sheet, the balance still decides.
    const LedgerRead answered = read_one(sheet, Answers{{"signed_direction", "credit_positive"}});
    // The answer claims one sign for the whole sheet, which the balances contradict. The mapping
    // must stay the same, so a proof from the sheet outranks an answer.
    EXPECT_EQ(answered.mapping, r.mapping);

    // An account whose balance proves no direction is asked, and the answer reads it on its side.
    const import::LoadedWorksheet unproven = natural_signs({
        {"4000", "250.00", "-250.00"},
        {"4000", "100.00", "-350.00"},
        {"6000", "80.00", "80.00"},
        {"6000", "20.00", "100.00"},
        {"7000", "15.00", "99.00"},
        {"7000", "15.00", "12.00"},
    });
    // In account 7000 an amount of 15.00 should take 99.00 to 114.00 or to 84.00, but the sheet
    // shows 12.00. Neither direction fits, while the other two accounts still prove theirs, so the
    // question concerns 7000 alone.
    const LedgerRead open = read_one(unproven);
    ASSERT_EQ(question_ids(open), std::vector<std::string>{"account_sign:7000"});
    EXPECT_EQ(open.questions[0].prompt,
              "The signed column 'Amount' carries each account's own sign: the running balance rises with the "
              "amounts in 1 account (6000) and falls as they rise in 1 account (4000), so no one sign reads the "
              "sheet, but nothing proves the direction of 1 account (7000). Account 7000 has 2 amounts in the "
              "signed column 'Amount', such as '15.00'. Are its positive amounts debits or credits?");
    // The answer is keyed by the account's code and joins the proven directions without changing
    // them. The disclosure keeps the two apart: what the balance showed for 4000 and 6000, and
    // what the auditor said for 7000.
    const LedgerRead answered_7000 = read_one(unproven, Answers{{"account_sign:7000", "credit_positive"}});
    EXPECT_TRUE(answered_7000.questions.empty()) << ::testing::PrintToString(question_ids(answered_7000));
    EXPECT_TRUE(discloses(answered_7000,
                          "Each account's amounts carry its own sign: the running balance rises with the amounts in 1 "
                          "account (6000) and falls as they rise in 1 account (4000), so positive amounts are debits "
                          "in the first and credits in the others, each account read in its own direction; the "
                          "auditor said positive amounts are credits in 1 account (7000), which the balance does not "
                          "prove."))
        << ::testing::PrintToString(answered_7000.disclosure);
    EXPECT_EQ(posted_amounts(unproven, answered_7000),
              (std::vector<std::string>{"0|250", "0|100", "80|0", "20|0", "0|15", "0|15"}));
}

TEST(MoneyReadings, DatesTheProofCallsClearAreReadAndEraYearsAreAsked) {
    // "15. 3. 2024": the proof and the rows read the same day-first dates.
    WorksheetBuilder b("Ledger");
    b.row(kDebitCredit);
    // Spaces after the points are part of this way of writing dates. 15 cannot be a month and
    // proves the order, and '5. 3. 2024', which could be read either way by itself, is then read
    // as 5 March.
    b.row({"15. 3. 2024", "1000", "Line", "1.00", ""});
    b.row({"5. 3. 2024", "1000", "Line", "", "2.00"});
    const import::LoadedWorksheet sheet = b.build();
    const LedgerRead r = read_one(sheet);
    EXPECT_TRUE(r.questions.empty()) << ::testing::PrintToString(question_ids(r));
    EXPECT_EQ(r.conventions.dates.convention, DateConvention::day_month_year);
    EXPECT_TRUE(discloses(r, "Dates read day-first: '15. 3. 2024' can only be the day before the month."));
    // The amounts show that both rows were stored and not blocked, so the rows read the spaced
    // form just as the proof did.
    EXPECT_EQ(imported_amounts(sheet, r), (std::vector<std::string>{"1|0", "0|2"}));

    WorksheetBuilder era("Ledger");
    era.row(kDebitCredit);
    // These are well-formed dates, so nothing would be blocked, and that is the danger: they would
    // be stored as the year 2567. Less 543 that is 2024, which is why the prompt can name the era.
    // The distance is large enough to be noticed without a year end.
    era.row({"17/01/2567", "1000", "Line", "1.00", ""});
    era.row({"07/01/2567", "1000", "Line", "", "2.00"});
    const LedgerRead asked = read_one(era.build());
    ASSERT_EQ(question_ids(asked), std::vector<std::string>{"date_era"});
    EXPECT_EQ(asked.questions[0].prompt,
              "2 of 2 dated rows read in years centuries away from any financial year, such as '17/01/2567' (the "
              "year 2567): the years look counted in the Buddhist era (a Buddhist-era year is 543 years ahead of the "
              "Gregorian one), which would store every date years wrong. Re-export the ledger with Gregorian years "
              "and read the file again.");
}

// Dates that read, but mostly years from the engagement's financial year, are asked about before
// Import, naming the calendar their distance points to; within ten years of it they are the
// period check's, and without a year end only centuries count.
TEST(MoneyReadings, DatesYearsFromTheFinancialYearNameTheirCalendar) {
    // One line per date, alternately a debit of 1.00 and a credit of 2.00. Their amounts are
    // readable and their columns known, so the years are the only thing that could raise a
    // question.
    const auto sheet_of = [](const std::vector<std::string>& dates) {
        WorksheetBuilder b("Ledger");
        b.row(kDebitCredit);
        for (std::size_t i = 0; i < dates.size(); ++i)
            b.row({dates[i], "1000", "Line", i % 2 ? "" : "1.00", i % 2 ? "2.00" : ""});
        return b.build();
    };
    // Turns the ISO text of a case into the date the read expects. A null text in the table stands
    // for no year end, and the call below then passes an empty optional.
    const auto year_end = [](const char* iso) { return platform::parse_iso_date(iso); };
    // The calendar is named from its distance to the year end: 2080 lies 56 years after 2024, 2567
    // lies 543 after, 1403 lies 621 before and 113 lies 1911 before. 2301 is 277 years off and
    // fits none of them, so it is called another era. The last three cases must stay silent: a
    // minority, a gap of five years, and no year end to measure from.
    const struct {
        const char* name;
        std::vector<std::string> dates;
        const char* year_end;
        std::string calendar;  // empty: nothing asked
    } cases[] = {
        {"Bikram Sambat", {"2080-04-15", "2080-05-01", "2081-03-30"}, "2024-07-15", "the Bikram Sambat calendar"},
        {"Buddhist era", {"15/03/2567", "16/03/2567"}, "2025-02-28", "the Buddhist era"},
        {"Solar Hijri", {"1403/01/15", "1403/02/20"}, "2025-03-20", "the Solar Hijri calendar"},
        {"Minguo written as an ISO date", {"113-03-15", "113-03-16"}, "2024-12-31", "the Minguo calendar of Taiwan"},
        {"a year the reader knows no calendar for", {"2301-03-15", "2301-03-16"}, "2024-12-31", "another era"},
        {"one far date in three", {"2080-04-15", "2024-03-01", "2024-03-02"}, "2024-07-15", ""},
        {"a ledger five years old", {"2019-03-15", "2019-03-16"}, "2024-12-31", ""},
        {"Bikram Sambat without a year end", {"2080-04-15", "2080-05-01"}, nullptr, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<import::LoadedWorksheet> sheets{sheet_of(c.dates)};
        const LedgerRead r =
            read_loaded_sheets(sheets, {}, c.year_end ? year_end(c.year_end) : std::optional<platform::Date>());
        // In the silent cases just the absence of this one question is checked, so another
        // question could be raised without failing the case.
        if (c.calendar.empty()) {
            const std::vector<std::string> ids = question_ids(r);
            EXPECT_EQ(std::find(ids.begin(), ids.end(), "date_era"), ids.end());
            continue;
        }
        ASSERT_EQ(question_ids(r), std::vector<std::string>{"date_era"});
        // Only the parts of the prompt that matter are searched for: the calendar, the comparison
        // with the financial year and the advice to export again. The wording around them can
        // change freely.
        EXPECT_NE(r.questions[0].prompt.find("the years look counted in " + c.calendar), std::string::npos)
            << r.questions[0].prompt;
        EXPECT_NE(r.questions[0].prompt.find("far from the financial year"), std::string::npos);
        EXPECT_NE(r.questions[0].prompt.find("Re-export the ledger with Gregorian years"), std::string::npos);
    }
    // The fix followed: the same ledger with Gregorian years reads without a question.
    const std::vector<import::LoadedWorksheet> gregorian{sheet_of({"2023-07-31", "2023-08-16", "2024-07-14"})};
    EXPECT_TRUE(read_loaded_sheets(gregorian, {}, year_end("2024-07-15")).questions.empty());
}

// An empty cell for rows written cell by cell. It holds a place, so that the cells after it stay
// under their own headings, as in the total rows whose date and account are empty.
quarrow::testing::CellSpec blank() { return quarrow::testing::CellSpec(quarrow::testing::Empty()); }

// The postings an import under the read stores, "debit|credit" each, rows set aside as structure
// left out.
std::vector<std::string> posted_amounts(const import::LoadedWorksheet& sheet, const LedgerRead& read) {
    import::ImportInput in;
    // The same import as in imported_amounts, with one difference in the result: rows set aside as
    // structure leave no entry. Totals and opening balances can then stand in a sheet without
    // appearing among the expected postings.
    in.worksheet = sheet;
    in.header_row = read.header_row;
    in.mapping = read.mapping.value();
    in.conventions = read.conventions;
    in.requirements = read.requirements;
    const auto result = import::run_import(std::move(in));
    if (!result) return {result.error().message()};
    std::vector<std::string> out;
    for (const records::ImportedRow& row : result->rows) {
        // This test comes before the one for blocked rows. A row set aside may have no amount, and
        // in the other order it would be listed as 'blocked'.
        if (row.classification == records::RowClassification::structural_excluded) continue;
        if (row.classification == records::RowClassification::blocked || !row.normalized.amount) {
            out.push_back("blocked");
        } else {
            out.push_back(row.normalized.amount->debit + "|" + row.normalized.amount->credit);
        }
    }
    return out;
}

TEST(MoneyReadings, PrintedTotalsThatNameTheirSideProveASignedColumnsDirection) {
    // The three lines sum to 300.00, and the positive ones alone to 350.00. Each case prints one
    // of these figures with a side, which is what lets a total prove the direction.
    const std::vector<std::string> lines = {"250.00", "100.00", "-50.00"};
    // A balance of 300.00 marked Cr means that the net positive sum is a credit, so positive
    // amounts are credits. A total of debits of 350.00 equals 250.00 plus 100.00, so positive
    // amounts are debits. The same lines thus read in opposite ways, depending on the total
    // beneath them.
    const struct {
        std::string name;
        std::string label, figure, side;
        std::string sentence;
        std::vector<std::string> read;
    } cases[] = {
        {"the account's balance marked Cr",
         "Total 4100",
         "300.00",
         "Cr",
         "Positive amounts are credits: the totals the sheet prints add up that way in 1 of 1 total.",
         {"0|250", "0|100", "50|0"}},
        {"the sum of the debits",
         "Total 4100 debits",
         "350.00",
         "",
         "Positive amounts are debits: the totals the sheet prints add up that way in 1 of 1 total.",
         {"250|0", "100|0", "0|50"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const import::LoadedWorksheet sheet = signed_with_total(lines, c.label, c.figure, c.side);
        const LedgerRead r = read_one(sheet);
        EXPECT_TRUE(r.questions.empty()) << ::testing::PrintToString(question_ids(r));
        EXPECT_TRUE(discloses(r, c.sentence)) << ::testing::PrintToString(r.disclosure);
        EXPECT_EQ(posted_amounts(sheet, r), c.read);
    }
    // A total that names its side but adds up with neither reading: asked, saying so; the answer
    // reads the amounts exactly.
    const import::LoadedWorksheet odd = signed_with_total(lines, "Total 4100", "999.00", "Cr");
    // 999.00 matches neither reading of the lines. The prompt names the total on row 5 (header on
    // row 1, lines on rows 2 to 4) so that the auditor sees the evidence was found and failed, and
    // was not overlooked.
    const LedgerRead open = read_one(odd);
    ASSERT_EQ(question_ids(open), std::vector<std::string>{"signed_direction"});
    EXPECT_EQ(open.questions[0].prompt,
              "Amounts sit in one signed column, 'Amount', and the total on row 5, which names its side, adds up "
              "with neither sign read as a debit, so nothing in the sheet shows which sign is a debit. Row 2 "
              "(account 4100, 'Line 0'), for example, holds '250.00': a debit of 250.00 if positive amounts are "
              "debits, a credit of 250.00 if they are credits. Are its positive amounts debits or credits?");
    EXPECT_EQ(open.questions[0].options[0].id, "debit_positive");
    // Answered, the total still adds up with nothing the sheet holds: asked before Import.
    const LedgerRead answered = read_one(odd, Answers{{"signed_direction", "credit_positive"}});
    // The answer settles the direction, but the printed total still disagrees with the postings.
    // One question gives way to the other, so an answer cannot hide a sheet that does not add up.
    EXPECT_EQ(question_ids(answered), std::vector<std::string>{"balance_disagrees"});
}

// A published report whose amounts carry each account's natural sign (income positive) and whose
// totals sit in the same column: they add up either way, so nothing proves the direction and one
// question is asked, the usual answer first.
TEST(MoneyReadings, NaturalSignsWithTotalsInTheSameColumnAreAsked) {
    WorksheetBuilder b("Profit and Loss Detail");
    // The totals, 2,000.00 and 500.00, sit in the Amount column itself and name no side. They
    // equal the sums of their lines whichever sign is a debit, so they confirm the amounts and say
    // nothing of the direction.
    b.row({"Date", "Account", "Description", "Amount"});
    b.row(2, {T("13/03/2024"), T("Sales"), T("Invoice 1"), T("1,200.00")});
    b.row(3, {T("14/03/2024"), T("Sales"), T("Invoice 2"), T("800.00")});
    b.row(4, {blank(), blank(), T("Total for Sales"), T("2,000.00")});
    b.row(5, {T("15/03/2024"), T("Rent"), T("March rent"), T("500.00")});
    b.row(6, {blank(), blank(), T("Total for Rent"), T("500.00")});
    const import::LoadedWorksheet sheet = b.build();
    const LedgerRead open = read_one(sheet);
    ASSERT_EQ(question_ids(open), std::vector<std::string>{"signed_direction"});
    EXPECT_EQ(open.questions[0].options[0].id, "debit_positive");
    // Answered as the report means it for its income lines; the totals agree and ask nothing more.
    const LedgerRead answered = read_one(sheet, Answers{{"signed_direction", "credit_positive"}});
    EXPECT_TRUE(answered.questions.empty()) << ::testing::PrintToString(question_ids(answered));
    // One sign for the whole sheet makes the rent a credit along with the sales. The two total
    // rows are set aside and give no entry, so three postings remain of five rows.
    EXPECT_EQ(posted_amounts(sheet, answered), (std::vector<std::string>{"0|1200", "0|800", "0|500"}));

    // Each account in its own direction: asked account by account, and the answers read every line
    // on its own side.
    ASSERT_EQ(open.questions[0].options.size(), 3u);
    // This answer does not settle the directions, it only changes how they are asked: the single
    // question is replaced by one for each account, in the order the accounts appear on the sheet.
    Answers each{{"signed_direction", "by_account"}};
    const LedgerRead asked = read_one(sheet, each);
    ASSERT_EQ(question_ids(asked), (std::vector<std::string>{"account_sign:Sales", "account_sign:Rent"}));
    EXPECT_EQ(asked.questions[0].prompt,
              "Account Sales has 2 amounts in the signed column 'Amount', such as '1,200.00'. Are its positive "
              "amounts debits or credits?");
    // The answers by account are added to the by_account answer and do not replace it. Both kinds
    // are needed together, since the first tells the read to look for the others.
    each.emplace("account_sign:Sales", "credit_positive");
    each.emplace("account_sign:Rent", "debit_positive");
    const LedgerRead read = read_one(sheet, each);
    EXPECT_TRUE(read.questions.empty()) << ::testing::PrintToString(question_ids(read));
    EXPECT_TRUE(discloses(read,
                          "Which sign is a debit could not be proven from the sheet; the auditor said each account "
                          "carries its own sign: positive amounts are debits in 1 account (Rent) and credits in 1 "
                          "account (Sales)."))
        << ::testing::PrintToString(read.disclosure);
    // The rent moves to the debit side, 500|0, and the sales stay credits. Compared with the
    // reading under one sign above, only that posting changes.
    EXPECT_EQ(posted_amounts(sheet, read), (std::vector<std::string>{"0|1200", "0|800", "500|0"}));
}

// The postings the read would store must reproduce the account totals the sheet prints: the
// totals prove the decimal mark where the cells do not, and where the reading's postings do not
// reproduce them the read asks before Import, naming the total's row, the postings and the account.
TEST(MoneyReadings, PrintedTotalsProveOrCheckTheReading) {
    // Builds the debit lines given, one credit of 100 and a total row that prints both column
    // sums. The credit always agrees with its total, so the debit total passed in is the only
    // thing that decides whether the sheet adds up. With two debits the total is on row 5.
    const auto sheet_of = [](const std::vector<std::string>& debits, const std::string& debit_total) {
        WorksheetBuilder b("Ledger");
        b.row(kDebitCredit);
        std::uint32_t n = 2;
        for (const std::string& d : debits) b.row(n++, {T("13/03/2024"), T("1000"), T("Line"), T(d), blank()});
        b.row(n++, {T("15/03/2024"), T("1000"), T("Line"), blank(), T("100")});
        b.row(n++, {blank(), blank(), T("Total 1000"), T(debit_total), T("100")});
        return b.build();
    };
    // "1.500" reads two ways; only a comma decimal makes the postings reproduce the total.
    const import::LoadedWorksheet proven = sheet_of({"1.500", "250"}, "1.750");
    // With a comma decimal the lines are 1500 and 250, and the total '1.750' is 1750, so they
    // agree. With a point decimal they would be 1.5 and 250, together 251.5 against a printed
    // 1.75. Only one reading reproduces the total, and nothing has to be asked.
    const LedgerRead r = read_one(proven);
    EXPECT_TRUE(r.questions.empty()) << ::testing::PrintToString(question_ids(r));
    EXPECT_TRUE(discloses(r,
                          "Amounts use a comma decimal: no amount cell distinguished the convention, but the totals "
                          "the sheet prints add up only that way, so '1.500' is 1500."))
        << ::testing::PrintToString(r.disclosure);
    EXPECT_EQ(posted_amounts(proven, r), (std::vector<std::string>{"1500|0", "250|0", "0|100"}));

    // Amounts whose cells prove a point decimal, under a total they do not reproduce: asked.
    const LedgerRead wrong = read_one(sheet_of({"10.50", "20.25"}, "40.00"));
    // The debits sum to 30.75 and the credit is 100, so the postings come to -69.25, while the
    // printed figures give 40.00 less 100, or -60.00. The decimal mark is proven by the cells, so
    // the disagreement is put to the auditor and does not overturn the convention.
    ASSERT_EQ(question_ids(wrong), std::vector<std::string>{"balance_disagrees"});
    EXPECT_EQ(wrong.questions[0].prompt,
              "The totals this sheet prints do not add up with the amounts as it is read: the total on row 5 comes "
              "to -60.00, but the postings from row 2 (account 1000) up to it add up to -69.25, debits positive; 1 "
              "of 1 total disagrees. Choose Describe the layout by hand to check the amount columns, the decimal "
              "mark and which sign is a debit before importing.");
    // The same sheet with its true total asks nothing.
    const import::LoadedWorksheet agrees = sheet_of({"10.50", "20.25"}, "30.75");
    // The control for the case above: the same lines under their true sum, 30.75. It shows that
    // the question comes from the wrong total and not from the mere presence of a total row.
    const LedgerRead fine = read_one(agrees);
    EXPECT_TRUE(fine.questions.empty()) << ::testing::PrintToString(question_ids(fine));
    EXPECT_EQ(posted_amounts(agrees, fine), (std::vector<std::string>{"10.5|0", "20.25|0", "0|100"}));
}

TEST(ReadEngagementLedger, WorkbookRoad) {
    quarrow::testing::XlsxBook book;
    // The hidden sheet stands first and has a full template header, so the read must pass over it
    // to reach 'GL'. Header row 1 below refers to the sheet that was chosen.
    book.sheets.push_back({"Hidden", sheet_xml({kTemplate}), "hidden"});
    book.sheets.push_back({"GL", sheet_xml({kTemplate, {"13/01/2024", "4000", "Sales", "Sale", "INV1", "", "10.00"}})});
    const std::string path = quarrow::testing::write_file("ledger-read.xlsx", quarrow::testing::make_xlsx(book));
    const auto r = read_engagement_ledger(path, {});
    ASSERT_TRUE(r.has_value()) << r.error().message();
    // The path is handed back as it was given, and the file name is its last part.
    EXPECT_EQ(r->path, path);
    EXPECT_EQ(r->file_name, "ledger-read.xlsx");
    EXPECT_EQ(r->read.sheet_name, "GL");
    EXPECT_EQ(r->read.header_row, 1u);

    // The two hidden states a workbook can record, hidden and veryHidden, are both left out. With
    // no sheet left the read fails with an error, not with an empty reading.
    quarrow::testing::XlsxBook hidden;
    hidden.sheets.push_back({"A", sheet_xml({kTemplate}), "hidden"});
    hidden.sheets.push_back({"B", sheet_xml({kTemplate}), "veryHidden"});
    const auto none = read_engagement_ledger(
        quarrow::testing::write_file("hidden-only.xlsx", quarrow::testing::make_xlsx(hidden)), {});
    ASSERT_FALSE(none.has_value());
    EXPECT_EQ(none.error().code(), "AUDIT_LEDGER_READ_FAILED");
    EXPECT_EQ(none.error().message(), "The workbook contains no visible sheets to read.");

    // temp_path names a file that was not written. The failure shares its code with the case
    // above, and the message tells them apart; only its opening is compared, which leaves the
    // reason after it free.
    const auto missing = read_engagement_ledger(quarrow::testing::temp_path("absent.xlsx"), {});
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().code(), "AUDIT_LEDGER_READ_FAILED");
    EXPECT_EQ(missing.error().message().rfind("Cannot read workbook: ", 0), 0u);
}

TEST(ReadWorkbookLedger, HandsOverTheChosenSheetAsLoaded) {
    quarrow::testing::XlsxBook book;
    book.sheets.push_back({"Notes", sheet_xml({{"nothing"}})});
    book.sheets.push_back({"GL", sheet_xml({kTemplate, {"13/01/2024", "4000", "Sales", "Sale", "INV1", "", "10.00"}})});
    // The bytes are kept in a variable so that the fingerprint can be worked out from exactly what
    // was written to the file.
    const std::string bytes = quarrow::testing::make_xlsx(book);
    const std::string path = quarrow::testing::write_file("ledger-with-sheet.xlsx", bytes);
    const auto r = read_workbook_ledger(path, {});
    ASSERT_TRUE(r.has_value()) << r.error().message();
    // Both entry points must give the same result for one file. This one also hands over the sheet
    // it chose, so that a caller can import without loading the workbook again.
    EXPECT_EQ(r->result, read_engagement_ledger(path, {}).value());
    EXPECT_EQ(r->sheet.sheet_name, "GL");
    EXPECT_EQ(r->sheet.file_fingerprint, platform::sha256_hex(bytes));
    // Header and one posting make two rows. The size is asserted first because the next line
    // indexes the second row without a bounds check.
    ASSERT_EQ(r->sheet.rows.size(), 2u);
    EXPECT_EQ(r->sheet.rows[1].cells[1].raw(), "4000");
}

TEST(ReadEngagementLedger, InterchangeRoad) {
    // Builds an interchange file with one posting of 765.43 and a summary whose number of
    // transactions is the caller's. The rest of the summary matches the record, so a value other
    // than 1 creates a single, known contradiction.
    const auto file = [](const std::string& transactions) {
        const std::string posting =
            R"({"accountCode":"4000","accountName":"Sales","accountCodeSynthesised":false,"signedAmount":"765.43",)"
            R"("sourceRowIdentity":{"workbookFingerprint":"f","sheetName":"S","originalRowNumber":2,)"
            R"("normalizedRowId":"r"}})";
        return R"({"version":"zelvik-gl-interchange-v1","records":[)" + posting +
               R"(],"summary":{"interchangeVersion":"x","accounts":1,"transactions":)" + transactions +
               R"(,"debitTotal":"765.43","creditTotal":"0","balanced":false,"zeroAmountTransactions":0,)"
               R"("accountsReconciled":0,"accountsDiverged":0,"accountsWithoutRunningBalance":1,)"
               R"("reconciliationComplete":false,"discarded":{},"discardedTotal":0,"blocked":0,)"
               R"("synthesisedAccountCodes":0}})";
    };
    // The upper-case extension has to lead to the interchange road, in line with
    // is_json_file_name. Opened as a workbook the file would fail with the other error code.
    const std::string path = quarrow::testing::write_file("clarvo.JSON", file("1"));
    const auto r = read_engagement_ledger(path, {});
    ASSERT_TRUE(r.has_value()) << r.error().message();
    EXPECT_EQ(r->file_name, "clarvo.JSON");
    EXPECT_EQ(r->read.sheet_name, "GL");
    // The closing sentence is built from the posting count and the two totals. The positive signed
    // amount counts as a debit, so credits are 0.
    EXPECT_EQ(r->read.disclosure.back(), "1 postings. Debits 765.43, credits 0.");

    // A file that disagrees with its own summary is refused at reading, before anything is imported.
    const auto disagrees = read_engagement_ledger(quarrow::testing::write_file("more.json", file("120")), {});
    // The summary claims 120 postings where the file holds 1. The debits and credits agree, so the
    // count alone is enough to refuse the file, and the message sets both sides next to each
    // other.
    ASSERT_FALSE(disagrees.has_value());
    EXPECT_EQ(disagrees.error().code(), "AUDIT_INTERCHANGE_INVALID");
    EXPECT_EQ(disagrees.error().message(),
              "That interchange file disagrees with its own summary: the summary states 120 postings, debits 765.43 "
              "and credits 0, but the file holds 1 posting, debits 765.43 and credits 0.");

    // '[1]' is valid JSON but has neither a version nor records. It gets the same code as a
    // contradictory file, with a message that says what kind of file is expected.
    const auto bad = read_engagement_ledger(quarrow::testing::write_file("bad.json", "[1]"), {});
    ASSERT_FALSE(bad.has_value());
    EXPECT_EQ(bad.error().code(), "AUDIT_INTERCHANGE_INVALID");
    EXPECT_EQ(bad.error().message(),
              "That file is not a Clarvo interchange. Export JSON from Clarvo (zelvik-gl-interchange-v1).");

    // A file that cannot be opened has its own code, apart from the one for unusable content. A
    // caller can then tell a wrong path from a wrong file without reading the message.
    const auto missing = read_engagement_ledger(quarrow::testing::temp_path("absent.json"), {});
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().code(), "AUDIT_INTERCHANGE_UNAVAILABLE");
    EXPECT_EQ(missing.error().message().rfind("The interchange file could not be read: ", 0), 0u);
}

}  // namespace
}  // namespace quarrow::ledger
