/*
 * Builds one layout proposal and one workbook scan, pins the exact compact JSON of each, then
 * reads that text back and requires a record equal to the one written. The proposal is first
 * written with its optional parts set and its boundary list empty, then changed in place so the
 * same object covers nulls and a filled list. Checking both text and value catches a renamed or
 * reordered key as well as a field that the writer or the reader drops.
 */
#include "records/layout_records.h"

#include <gtest/gtest.h>

namespace quarrow::records {
namespace {

LayoutProposal sample_proposal() {
    LayoutProposal p;
    p.sheet_name = "GL";
    p.header_row = 4;
    p.account_assignment = AccountsFromSectionHeaders{};
    p.row_join = ContinuationRows{2};
    p.amount = SignedAmounts{5, SignConvention::debit_positive};
    // Given in a different order from the expected text, which has account_code, amount,
    // running_balance. The record read back from that text must still equal this one, so the order
    // used here must not matter.
    p.columns = {{HeaderRole::running_balance, 6}, {HeaderRole::amount, 5}, {HeaderRole::account_code, 0}};
    p.confidence = LayoutConfidence::medium;
    p.observations = {"seen"};
    return p;
}

TEST(LayoutRecords, ProposalLeavesOutAnEmptyBoundaryListAndReadsBack) {
    LayoutProposal p = sample_proposal();
    std::string compact;
    p.write_json_compact(compact);
    EXPECT_EQ(compact,
              "{\"sheetName\":\"GL\",\"headerRow\":4,\"accountAssignment\":{\"mode\":\"section_headers\"},"
              "\"rowJoin\":{\"mode\":\"continuation_rows\",\"continuationColumn\":2},\"amount\":{\"mode\":\"signed\","
              "\"amountColumn\":5,\"positiveIs\":\"debit_positive\"},\"columns\":{\"account_code\":0,\"amount\":5,"
              "\"running_balance\":6},\"confidence\":\"medium\",\"observations\":[\"seen\"],\"unresolved\":[]}");
    auto back = LayoutProposal::read_json(compact);
    ASSERT_TRUE(back) << back.error().text();
    EXPECT_EQ(*back, p);

    // The other fields keep their values, so the checks below isolate these three changes: a reset
    // optional stays in the text as null, while the boundary list gets a key only once it has
    // entries.
    p.account_boundaries = {9, 30};
    p.header_row.reset();
    p.amount.reset();
    std::string with_boundaries;
    p.write_json_compact(with_boundaries);
    EXPECT_NE(with_boundaries.find("\"headerRow\":null"), std::string::npos);
    EXPECT_NE(with_boundaries.find("\"amount\":null,\"columns\""), std::string::npos);
    EXPECT_NE(with_boundaries.find("},\"accountBoundaries\":[9,30],\"confidence\""), std::string::npos);
    std::string pretty;
    p.write_json_pretty(pretty);
    auto again = LayoutProposal::read_json(pretty);
    ASSERT_TRUE(again) << again.error().text();
    EXPECT_EQ(*again, p);
}

TEST(LayoutRecords, ScanWarningsWriteAMissingSheetAsNull) {
    WorkbookScan scan;
    scan.file_name = "a.xlsx";
    scan.warnings.push_back({ScanWarningCode::very_large_sheet, std::nullopt, "big"});
    scan.warnings.push_back({ScanWarningCode::hidden_sheet, "Old", "hidden"});
    SheetScan sheet;
    sheet.name = "Old";
    sheet.visibility = SheetVisibility::very_hidden;
    sheet.likely_headers.push_back({3, 210, {HeaderRole::amount, HeaderRole::date}, 2});
    scan.sheets.push_back(sheet);
    std::string compact;
    scan.write_json_compact(compact);
    // Fields that the test never sets appear with their defaults: an empty fingerprint, zero
    // counts, an empty preview, and sheetVisibility as the one capability that starts true.
    EXPECT_EQ(compact,
              "{\"fileName\":\"a.xlsx\",\"fileFingerprint\":\"\",\"sheets\":[{\"name\":\"Old\",\"visibility\":"
              "\"very_hidden\",\"rowCount\":0,\"columnCount\":0,\"likelyHeaders\":[{\"rowNumber\":3,\"score\":210,"
              "\"recognizedFields\":[\"amount\",\"date\"],\"nonEmptyCells\":2}],\"preview\":[]}],\"capabilities\":"
              "{\"sheetVisibility\":true,\"mergedCells\":false,\"filteredRows\":false},\"warnings\":[{\"code\":"
              "\"very_large_sheet\",\"sheetName\":null,\"message\":\"big\"},{\"code\":\"hidden_sheet\",\"sheetName\":"
              "\"Old\",\"message\":\"hidden\"}]}");
    auto back = WorkbookScan::read_json(compact);
    ASSERT_TRUE(back) << back.error().text();
    EXPECT_EQ(*back, scan);
}

}  // namespace
}  // namespace quarrow::records
