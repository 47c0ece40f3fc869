// A template workbook and an interchange file holding the same postings import, row for row, to
// the same normalised values once each is read as its reading proposes; the template's own rows
// around a pasted ledger are set aside as the template's, never read as its lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "import/import_run.h"
#include "import/labels.h"
#include "ledger/interchange_file.h"
#include "ledger/ledger_reading.h"
#include "support/fixture_files.h"
#include "support/zip_writer.h"

namespace quarrow::ledger {
namespace {

// One ledger line in the notations of both sources, so a single table feeds the workbook and the
// interchange file. An empty debit, credit, reference or description means the source leaves it
// blank, and exactly one of debit and credit is filled.
struct Posting {
    std::string workbook_date;  // as the template's user typed it, day first
    std::string iso_date;
    std::string code;
    std::string name;
    std::string description;
    std::string reference;
    std::string debit;   // as shown in the workbook
    std::string credit;  // as shown in the workbook
    std::string signed_amount;
};

// The signed amount is debit less credit: the Sales credit of 1,500.00 becomes -1500.00.
// "13/03/2024" can only be day first, which settles "02/03/2024" as 2 March; without such a date
// the column would fit either order. One row lacks a reference and another a description, so
// blanks are compared too.
const std::vector<Posting> kPostings = {
    {"13/03/2024", "2024-03-13", "4000", "Sales", "Invoice 1", "INV1", "", "1,500.00", "-1500.00"},
    {"13/03/2024", "2024-03-13", "1000", "Bank", "Invoice 1", "INV1", "1,500.00", "", "1500.00"},
    {"02/03/2024", "2024-03-02", "5000", "Rent", "March rent", "", "250", "", "250"},
    {"02/03/2024", "2024-03-02", "1000", "Bank", "", "EFT9", "", "250", "-250"},
};

// Column counts from 0 and row from 1, so (5, 2) gives F2. The single letter limits it to columns
// A to Z, and the text goes into the XML unescaped, so it must hold no markup characters.
std::string inline_cell(std::size_t column, std::size_t row, const std::string& text) {
    // A blank value yields no cell at all, unlike the cells without content that the instruction
    // row and unused paste rows carry.
    if (text.empty()) return {};
    // Inline strings keep each value as typed text, dates and amounts included, so the import has
    // to interpret "1,500.00" and "13/03/2024" itself.
    return "<c r=\"" + std::string(1, static_cast<char>('A' + column)) + std::to_string(row) +
           "\" t=\"inlineStr\"><is><t>" + text + "</t></is></c>";
}

// The postings under the template's header from `first_row`; with the instruction, the template as
// the page builds it: the note beneath the header, its row merged across the seven columns, and
// ten shaded paste rows from row 3, those the postings leave empty kept as empty cells.
std::string template_workbook(bool with_instruction = false) {
    const std::vector<std::string> header = {"Date",      "Account code", "Account name", "Description",
                                             "Reference", "Debit",        "Credit"};
    std::string xml = "<row r=\"1\">";
    for (std::size_t c = 0; c < header.size(); ++c) xml += inline_cell(c, 1, header[c]);
    xml += "</row>";
    // The instruction takes row 2 and moves the postings down to rows 3 to 6; without it they fill
    // rows 2 to 5.
    const std::size_t first_row = with_instruction ? 3 : 2;
    if (with_instruction) {
        xml += "<row r=\"2\">" + inline_cell(0, 2, std::string(import::GL_TEMPLATE_INSTRUCTION));
        // A2 holds the instruction; B2 to G2 exist as cells but hold nothing.
        for (char column = 'B'; column <= 'G'; ++column) xml += "<c r=\"" + std::string(1, column) + "2\"/>";
        xml += "</row>";
    }
    for (std::size_t i = 0; i < kPostings.size(); ++i) {
        const Posting& p = kPostings[i];
        const std::size_t r = i + first_row;
        xml += "<row r=\"" + std::to_string(r) + "\">" + inline_cell(0, r, p.workbook_date) +
               inline_cell(1, r, p.code) + inline_cell(2, r, p.name) + inline_cell(3, r, p.description) +
               inline_cell(4, r, p.reference) + inline_cell(5, r, p.debit) + inline_cell(6, r, p.credit) + "</row>";
    }
    // With four postings from row 3 this writes rows 7 to 12. The flag sits in the loop condition,
    // so the plain workbook gets no empty rows.
    for (std::size_t r = first_row + kPostings.size(); with_instruction && r <= 12; ++r) {
        xml += "<row r=\"" + std::to_string(r) + "\">";
        for (char column = 'A'; column <= 'G'; ++column)
            xml += "<c r=\"" + std::string(1, column) + std::to_string(r) + "\"/>";
        xml += "</row>";
    }
    quarrow::testing::XlsxBook book;
    book.sheets.push_back({"GL", xml});
    return quarrow::testing::make_xlsx(book);
}

// The quotes are added here, so a blank becomes a JSON null and not the string "null". Callers
// must not wrap the result in quotes again.
std::string quoted_or_null(const std::string& text) { return text.empty() ? "null" : "\"" + text + "\""; }

// Row numbers start at 2, matching the workbook without the instruction. The values are joined in
// unescaped, so postings must stay free of quotes and backslashes.
std::string interchange_file() {
    std::string records;
    for (std::size_t i = 0; i < kPostings.size(); ++i) {
        const Posting& p = kPostings[i];
        if (i != 0) records += ",";
        records += R"({"accountCode":")" + p.code + R"(","accountName":")" + p.name +
                   R"(","accountCodeSynthesised":false,"date":")" + p.iso_date + R"(","reference":)" +
                   quoted_or_null(p.reference) + R"(,"description":)" + quoted_or_null(p.description) +
                   R"(,"signedAmount":")" + p.signed_amount +
                   R"(","sourceRowIdentity":{"workbookFingerprint":"f","sheetName":"GL","originalRowNumber":)" +
                   std::to_string(i + 2) + R"(,"normalizedRowId":"r"}})";
    }
    // The summary is fixed text that has to agree with the postings: four lines, three distinct
    // codes, and 1500.00 + 250 = 1750.00 on each side. Change it together with the table.
    return R"({"version":"zelvik-gl-interchange-v1","records":[)" + records +
           R"(],"summary":{"interchangeVersion":"zelvik-gl-interchange-v1","accounts":3,"transactions":4,)"
           R"("debitTotal":"1750.00","creditTotal":"1750.00","balanced":true,"zeroAmountTransactions":0,)"
           R"("accountsReconciled":0,"accountsDiverged":0,"accountsWithoutRunningBalance":3,)"
           R"("reconciliationComplete":false,"discarded":{},"discardedTotal":0,"blocked":0,)"
           R"("synthesisedAccountCodes":0}})";
}

// Runs the import with exactly what the reading proposed, so a wrong proposal shows up in the
// rows. A failed import is recorded without stopping the test, since a fatal assertion can't be
// used in a function that returns a value; the empty result then fails the callers' row checks.
records::ImportResult imported(import::LoadedWorksheet sheet, const records::LedgerRead& read) {
    import::ImportInput input;
    input.worksheet = std::move(sheet);
    input.header_row = read.header_row;
    // Throws if the reading settled on no mapping, which ends the test there.
    input.mapping = read.mapping.value();
    input.conventions = read.conventions;
    input.requirements = read.requirements;
    auto result = import::run_import(std::move(input));
    if (!result) {
        ADD_FAILURE() << result.error().message();
        return {};
    }
    return std::move(*result);
}

TEST(LedgerSources, TemplateWorkbookAndInterchangeFileImportAlike) {
    const std::string workbook_path = quarrow::testing::write_file("same-postings.xlsx", template_workbook());
    const std::string json_path = quarrow::testing::write_file("same-postings.json", interchange_file());

    const auto workbook_read = read_engagement_ledger(workbook_path, {});
    ASSERT_TRUE(workbook_read.has_value()) << workbook_read.error().message();
    // The sheet is loaded by the name the reading chose, because its header row and mapping apply
    // to that sheet alone.
    const auto sheet = import::load_worksheet(workbook_path, workbook_read->read.sheet_name);
    ASSERT_TRUE(sheet.has_value());
    const records::ImportResult from_workbook = imported(*sheet, workbook_read->read);

    const auto json_read = read_engagement_ledger(json_path, {});
    ASSERT_TRUE(json_read.has_value()) << json_read.error().message();
    // The reading came from the file on disk; the records are parsed from the same text, which is
    // built identically on each call, and laid out as a sheet for the shared import path.
    const auto file = read_interchange_file(interchange_file());
    ASSERT_TRUE(file.has_value());
    const records::ImportResult from_json = imported(
        interchange_records_as_sheet(file->records, json_read->file_name, std::string(64, '0')), json_read->read);

    // The two readings must differ in date convention, so the equal dates below come from two
    // separate interpretations.
    EXPECT_EQ(workbook_read->read.conventions.dates.convention, records::DateConvention::day_month_year);
    EXPECT_EQ(json_read->read.conventions.dates.convention, records::DateConvention::iso_only);
    // Fatal, because the loop indexes both results by posting.
    ASSERT_EQ(from_workbook.rows.size(), kPostings.size());
    ASSERT_EQ(from_json.rows.size(), kPostings.size());
    for (std::size_t i = 0; i < kPostings.size(); ++i) {
        const records::NormalizedFields& w = from_workbook.rows[i].normalized;
        const records::NormalizedFields& j = from_json.rows[i].normalized;
        EXPECT_EQ(w.account_code, j.account_code) << i;
        EXPECT_EQ(w.account_name, j.account_name) << i;
        EXPECT_EQ(w.dates, j.dates) << i;
        EXPECT_EQ(w.description, j.description) << i;
        EXPECT_EQ(w.document_number, j.document_number) << i;
        EXPECT_EQ(w.amount, j.amount) << i;
        EXPECT_EQ(from_workbook.rows[i].classification, from_json.rows[i].classification) << i;
        // Equality alone would pass if both sources were misread alike, so the date is also held
        // against the known value.
        EXPECT_EQ(w.dates.at(records::DateField::transaction), kPostings[i].iso_date);
    }
    EXPECT_NE(from_workbook.workbook_fingerprint, from_json.workbook_fingerprint);
}

TEST(LedgerSources, TheTemplatesOwnRowsAreSetAsideAndEveryPastedLineImported) {
    const std::string path = quarrow::testing::write_file("pasted-template.xlsx", template_workbook(true));
    const auto read = read_engagement_ledger(path, {});
    ASSERT_TRUE(read.has_value()) << read.error().message();
    EXPECT_EQ(read->read.header_row, 1u);
    EXPECT_EQ(read->read.questions.size(), 0u);
    EXPECT_EQ(read->read.conventions.dates.convention, records::DateConvention::day_month_year);
    const auto sheet = import::load_worksheet(path, read->read.sheet_name);
    ASSERT_TRUE(sheet.has_value());
    const records::ImportResult result = imported(*sheet, read->read);

    EXPECT_EQ(result.summary.blocked, 0u);
    // A posting may land in either class; what matters is that none is blocked or dropped.
    EXPECT_EQ(result.summary.ready + result.summary.review, kPostings.size());
    std::vector<std::uint32_t> lines;
    for (const records::ImportedRow& row : result.rows) {
        const std::uint32_t number = row.identity.original_row_number;
        if (row.classification != records::RowClassification::structural_excluded) {
            // Collects sheet row numbers, so the later comparison shows which rows counted as
            // lines, and in what order.
            lines.push_back(number);
            continue;
        }
        // The instruction and the paste rows left empty are the template's, set aside as such.
        ASSERT_FALSE(row.issues.empty()) << number;
        // Row 2 is the instruction; any other excluded row has to be a blank one. Just the first
        // issue is checked.
        EXPECT_EQ(row.issues.front().code,
                  number == 2 ? records::ImportIssueCode::header_remnant_row : records::ImportIssueCode::blank_row)
            << number;
    }
    // Fatal too, since the loop below relies on these four rows being the postings.
    ASSERT_EQ(lines, (std::vector<std::uint32_t>{3, 4, 5, 6}));
    for (std::size_t i = 0; i < kPostings.size(); ++i) {
        // The instruction's row comes first in the result, so posting 0, on sheet row 3, sits at
        // index 1.
        const records::ImportedRow& row = result.rows.at(i + 1);
        EXPECT_EQ(row.normalized.dates.at(records::DateField::transaction), kPostings[i].iso_date) << i;
        EXPECT_EQ(row.normalized.account_code, kPostings[i].code) << i;
    }
}

}  // namespace
}  // namespace quarrow::ledger
