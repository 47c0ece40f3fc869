// The trial-balance command through the dispatcher, with a scripted dialog, on trial balances
// written by python3-openpyxl.
#include "commands/trial_balance_commands.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/json/json_text.h"
#include "support/command_calls.h"
#include "support/fixture_files.h"
#include "support/population_inputs.h"
#include "support/project_samples.h"
#include "support/zip_writer.h"

namespace quarrow::commands {
namespace {

namespace fs = std::filesystem;
using quarrow::testing::CommandAnswer;
using quarrow::testing::error_code_of;
using quarrow::testing::json_text;
using quarrow::testing::Row;

fs::path fixtures() {
    const fs::path dir = quarrow::testing::fixture_dir("trial_balance");
    EXPECT_TRUE(quarrow::testing::make_fixtures("make_trial_balances.py", dir, "hidden_first.xlsx"));
    return fs::canonical(dir);
}

enum class Ledger {
    // 1000 debit 500; 4000 credit 1250.50; 2000 nets to nothing; 4000A, named Services, debit 7.
    codes,
    no_codes,
    // Accounts whose codes differ only in case: 4000a Fees debit 3 and 4000A Services debit 7;
    // 5000B, unnamed, credit 2 and 5000b Rent credit 5.
    case_codes,
    // As `codes`, with two rows of 1000 that could not be read.
    blocked,
};

records::ImportIssue missing_amount() {
    return records::ImportIssue{records::ImportIssueCode::missing_amount, records::IssueSeverity::blocked, std::nullopt,
                                "Signed amount is blank"};
}

records::AuditProject project_with_import(Ledger ledger = Ledger::codes) {
    records::AuditProject p = records::test::new_project();
    std::vector<records::ImportedRow> rows;
    switch (ledger) {
        case Ledger::codes:
            rows = {Row(5).code("1000").debit("500"), Row(6).code("4000").credit("1250.50"),
                    Row(7).code("2000").debit("10"), Row(8).code("2000").credit("10"),
                    Row(9).code("4000A").name("Services").debit("7")};
            break;
        case Ledger::blocked:
            rows = {Row(5).code("1000").debit("500"), Row(6).code("4000").credit("1250.50"),
                    Row(7).code("1000").as(records::RowClassification::blocked).issue(missing_amount()),
                    Row(8).code("1000").as(records::RowClassification::blocked).issue(missing_amount())};
            break;
        case Ledger::no_codes:
            rows = {Row(5).debit("500"), Row(6).credit("1250.50")};
            break;
        case Ledger::case_codes:
            rows = {Row(5).code("4000a").name("Fees").debit("3"), Row(6).code("4000A").name("Services").debit("7"),
                    Row(7).code("5000B").credit("2"), Row(8).code("5000b").name("Rent").credit("5")};
            break;
    }
    records::AcceptedImport accepted = records::test::sample_accepted_import();
    accepted.import_result = quarrow::testing::import_of(std::move(rows));
    p.accepted_import = std::move(accepted);
    return p;
}

std::string arguments_of(const records::AuditProject& project, std::string_view codes = {}) {
    std::string out = "{\"project\":";
    records::write_json_compact(project, out);
    if (!codes.empty()) out += ",\"accountCodes\":" + std::string(codes);
    return out + "}";
}

std::string text_or_tilde(const platform::JsonValue& value) { return value.is_null() ? "~" : value.as_string(); }

// The reply in short: the sheet, the skipped rows, one "code|name|trial balance|ledger|difference|
// outcome" per account (~ for null, then "|blocked N" when some of its rows could not be read) and
// the totals with `reconciles`.
std::string digest(const CommandAnswer& answer) {
    if (!answer.ok) return "error " + answer.json;
    auto value = platform::parse_json(answer.json);
    if (!value || value->kind() != platform::JsonValue::Kind::Object) return "not an object: " + answer.json;
    std::string out = value->find("sheetName")->as_string() + " skipped [";
    for (const platform::JsonValue& row : value->find("skippedRows")->as_array())
        out += std::to_string(row.as_u64()) + ",";
    out += "]";
    const platform::JsonValue& report = *value->find("report");
    for (const platform::JsonValue& account : report.find("accounts")->as_array()) {
        out += "; " + account.find("accountCode")->as_string();
        for (const char* key : {"accountName", "trialBalance", "ledgerMovement", "difference", "outcome"})
            out += "|" + text_or_tilde(*account.find(key));
        if (const std::uint64_t blocked = account.find("blockedRows")->as_u64(); blocked > 0)
            out += "|blocked " + std::to_string(blocked);
    }
    out += "; totals " + report.find("trialBalanceTotal")->as_string() + " " +
           report.find("ledgerMovementTotal")->as_string() + " " + report.find("differenceTotal")->as_string() +
           (report.find("reconciles")->as_bool() ? " reconciles" : " differs");
    return out;
}

class TrialBalanceCommandTest : public ::testing::Test {
protected:
    CommandAnswer pick(const fs::path& path, const std::string& arguments) {
        caller_.dialogs().choose(path);
        return caller_.call("pick_and_reconcile_trial_balance", arguments);
    }

    quarrow::testing::CommandCaller caller_;
};

struct ReadCase {
    const char* name;
    const char* file;
    const char* account_codes;  // JSON, or "" for none
    const char* expected;
    Ledger ledger = Ledger::codes;
};
void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

class TrialBalanceReadTest : public TrialBalanceCommandTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(TrialBalanceReadTest, ReadsTheSheetAndReconciles) {
    const ReadCase& c = GetParam();
    EXPECT_EQ(digest(pick(fixtures() / c.file, arguments_of(project_with_import(c.ledger), c.account_codes))),
              c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Sheets, TrialBalanceReadTest,
    ::testing::Values(
        // Rows above the heading pass unreported; an empty debit and credit give 0; an unreadable
        // debit or credit skips its row; the total row is passed over.
        ReadCase{"DebitMinusCredit", "debit_credit.xlsx", "",
                 "TB skipped [8,9,]; 1000|Cash|500|500|0|agrees; 2000|Suspense|0|0|0|agrees; "
                 "4000|Sales|-1250.5|-1250.5|0|agrees; 4000A|Services|~|7|~|missing_from_trial_balance; "
                 "totals -750.5 -743.5 -7 differs"},
        // "Account" names the code column too; a name that reads as an amount is no name; an
        // unreadable, a "-" and a missing balance skip their rows.
        ReadCase{"AccountAndBalance", "account_balance.xlsx", R"(["Sales", " 4000 "])",
                 "TB skipped [4,5,6,]; 4000|~|100|-1250.5|1350.5|differs; Sales|Sales|50|~|~|missing_from_ledger; "
                 "totals 150 -1250.5 1400.5 differs"},
        // Period headings play no role: the rightmost amount, last year's, is compared.
        ReadCase{"DatedBalanceColumns", "dated_columns.xlsx", "",
                 "TB skipped []; 1000|Cash|500|500|0|agrees; 2000|~|~|0|~|missing_from_trial_balance; "
                 "4000|Sales|-900|-1250.5|350.5|differs; 4000A|Services|~|7|~|missing_from_trial_balance; "
                 "totals -400 -743.5 343.5 differs"},
        // GL code, Dr, Cr and Closing balance are no headings: the sheet is read without one.
        ReadCase{"NearHeadingsAreNone", "near_headings.xlsx", R"(["4000", " 1000 "])",
                 "TB skipped [1,]; 1000|Cash|500|500|0|agrees; 4000|Sales|-1250.5|-1250.5|0|agrees; "
                 "totals -750.5 -750.5 0 reconciles"},
        // Without a heading: the title is skipped, total rows pass, the later 1000 counts, 4000a
        // matches 4000A under the sheet's spelling, and 9999 is not in the import's scope.
        ReadCase{"NoHeading", "no_heading.xlsx", "[]",
                 "TB skipped [1,]; 1000|Cash at bank|500|500|0|agrees; 2000|~|~|0|~|missing_from_trial_balance; "
                 "4000|Sales|-1250|-1250.5|0.5|differs; 4000a|Services|7|7|0|agrees; "
                 "totals -743 -743.5 0.5 differs"},
        // Code and Name only: neither the code nor a name such as Sales 2024 is taken for a blank
        // or "-" balance.
        ReadCase{"CodeAndNameOnly", "code_name_only.xlsx", R"(["1000", "4000"])",
                 "TB skipped [2,4,5,]; 1000|Cash|500|500|0|agrees; "
                 "4000|~|~|-1250.5|~|missing_from_trial_balance; totals 500 -750.5 1250.5 differs"},
        // The first sheet is read although hidden; the later sheet's figures would not agree.
        ReadCase{"HiddenFirstSheet", "hidden_first.xlsx", R"(["1000", "4000"])",
                 "Hidden TB skipped []; 1000|~|500|500|0|agrees; 4000|~|-1250.5|-1250.5|0|agrees; "
                 "totals -750.5 -750.5 0 reconciles"},
        // The rows of 1000 that could not be read stand beside a movement that agrees without them.
        ReadCase{"BlockedRowsBesideTheMovement", "debit_credit.xlsx", R"(["1000", "4000"])",
                 "TB skipped [8,9,]; 1000|Cash|500|500|0|agrees|blocked 2; 4000|Sales|-1250.5|-1250.5|0|agrees; "
                 "totals -750.5 -750.5 0 reconciles",
                 Ledger::blocked},
        ReadCase{"RequestedCodeNowhere", "debit_credit.xlsx", R"(["zz9"])",
                 "TB skipped [8,9,]; ZZ9|~|~|~|~|missing_from_ledger; totals 0 0 0 differs"},
        // Nothing to compare is not shown as reconciled.
        ReadCase{"ImportWithoutCodes", "debit_credit.xlsx", "", "TB skipped [8,9,]; totals 0 0 0 differs",
                 Ledger::no_codes},
        // Ledger accounts whose codes differ only in case are one account: their movements are
        // summed. The row's name is its own code's, never a twin's.
        ReadCase{"CaseCodesSummedAgreeWithTheirSum", "case_codes_sum.xlsx", R"(["4000a"])",
                 "TB skipped []; 4000A|Services|10|10|0|agrees; totals 10 10 0 reconciles", Ledger::case_codes},
        ReadCase{"CaseCodesSummedDifferFromOneOfThem", "case_codes_one.xlsx", R"(["4000A"])",
                 "TB skipped []; 4000a|Fees|7|10|-3|differs; totals 7 10 -3 differs", Ledger::case_codes},
        ReadCase{"CaseCodesOffTheTrialBalanceShowTheFirstCode", "case_codes_one.xlsx", "",
                 "TB skipped []; 4000a|Fees|7|10|-3|differs; 5000B|~|~|-7|~|missing_from_trial_balance; "
                 "totals 7 3 4 differs",
                 Ledger::case_codes},
        // Twins on both sides: the sheet's are summed as the ledger's are, under the first code the
        // sheet gives; of two lines written alike the later counts, so no line drops out.
        ReadCase{"CaseTwinsOnBothSidesAgree", "case_codes_twins.xlsx", "",
                 "TB skipped []; 4000a|Fees|10|10|0|agrees; 5000b|Rent|-7|-7|0|agrees; totals 3 3 0 reconciles",
                 Ledger::case_codes},
        ReadCase{"CaseTwinsOnBothSidesDiffer", "case_codes_twins_differ.xlsx", "",
                 "TB skipped []; 4000A|Services|11|10|1|differs; 5000B|~|~|-7|~|missing_from_trial_balance; "
                 "totals 11 3 8 differs",
                 Ledger::case_codes}),
    [](const ::testing::TestParamInfo<ReadCase>& info) { return std::string(info.param.name); });

TEST_F(TrialBalanceCommandTest, WholeReplyAndDialog) {
    const fs::path path = fixtures() / "near_headings.xlsx";
    const CommandAnswer answer = pick(path, arguments_of(project_with_import(), R"(["1000"])"));
    ASSERT_TRUE(answer.ok) << answer.json;
    EXPECT_EQ(answer.json,
              "{\"path\":" + json_text(path.string()) +
                  ",\"sheetName\":\"TB\",\"skippedRows\":[1],\"report\":{\"version\":\"audit-trial-"
                  "balance-v1\",\"accounts\":[{\"accountCode\":\"1000\",\"accountName\":\"Cash\","
                  "\"trialBalance\":\"500\",\"ledgerMovement\":\"500\",\"difference\":\"0\",\"outcome\":"
                  "\"agrees\",\"blockedRows\":0}],\"trialBalanceTotal\":\"500\",\"ledgerMovementTotal\":\"500\","
                  "\"differenceTotal\":\"0\",\"reconciles\":true}}");
    const auto requests = caller_.dialogs().requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].kind, FileDialogRequest::Kind::open);
    EXPECT_EQ(requests[0].title, "Choose the trial balance for this section");
    ASSERT_EQ(requests[0].filters.size(), 1u);
    EXPECT_EQ(requests[0].filters[0].name, "Excel workbook");
    EXPECT_EQ(requests[0].filters[0].extensions, std::vector<std::string>{"xlsx"});
    EXPECT_EQ(requests[0].start_folder, std::nullopt);
}

TEST_F(TrialBalanceCommandTest, NoAcceptedImportOpensNoDialog) {
    caller_.dialogs().choose(fixtures() / "debit_credit.xlsx");
    EXPECT_EQ(caller_.call("pick_and_reconcile_trial_balance", arguments_of(records::test::new_project())).json,
              "{\"code\":\"AUDIT_IMPORT_NOT_ACCEPTED\",\"issues\":[],\"message\":\"Accept an import before "
              "reconciling it to a trial balance.\"}");
    EXPECT_TRUE(caller_.dialogs().requests().empty());
}

TEST_F(TrialBalanceCommandTest, CancelledOrNotALocalFile) {
    const std::string arguments = arguments_of(project_with_import());
    caller_.dialogs().cancel();
    const CommandAnswer cancelled = caller_.call("pick_and_reconcile_trial_balance", arguments);
    EXPECT_TRUE(cancelled.ok);
    EXPECT_EQ(cancelled.json, "null");
    caller_.dialogs().choose_remote();
    EXPECT_EQ(caller_.call("pick_and_reconcile_trial_balance", arguments).json,
              "{\"code\":\"AUDIT_TRIAL_BALANCE_PATH_INVALID\",\"issues\":[],\"message\":\"The selected trial "
              "balance path is invalid.\"}");
}

TEST_F(TrialBalanceCommandTest, Refusals) {
    const fs::path dir = quarrow::testing::temp_path("trial-balance-refusals");
    fs::create_directories(dir);
    std::ofstream((dir / "broken.xlsx").string()) << "not a workbook";
    std::ofstream((dir / "no_sheets.xlsx").string(), std::ios::binary)
        << quarrow::testing::make_xlsx(quarrow::testing::XlsxBook{});
    std::ofstream((dir / "legacy.xls").string()) << "not read";
    const std::string arguments = arguments_of(project_with_import());

    EXPECT_EQ(error_code_of(pick(dir / "legacy.xls", arguments)), "AUDIT_WORKBOOK_FILE_TYPE_UNSUPPORTED");
    EXPECT_EQ(error_code_of(pick(dir / "missing.xlsx", arguments)), "AUDIT_WORKBOOK_UNAVAILABLE");
    EXPECT_EQ(error_code_of(pick(dir / "broken.xlsx", arguments)), "AUDIT_TRIAL_BALANCE_SCAN_FAILED");
    EXPECT_EQ(error_code_of(pick(dir / "no_sheets.xlsx", arguments)), "AUDIT_TRIAL_BALANCE_SCAN_FAILED");
    EXPECT_EQ(pick(fixtures() / "unreadable.xlsx", arguments).json,
              "{\"code\":\"AUDIT_TRIAL_BALANCE_UNREADABLE\",\"issues\":[],\"message\":\"No row on that sheet reads "
              "as an account code with an amount. A trial balance needs the code in the first column and the "
              "balance in a numeric column beside it.\"}");
}

}  // namespace
}  // namespace quarrow::commands
