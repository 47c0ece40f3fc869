// The workbook commands through the dispatcher: JSON arguments in, the one JSON answer out.
#include "commands/workbook_commands.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "import/account_summaries.h"
#include "import/import_fingerprints.h"
#include "platform/json/json_text.h"
#include "platform/json/json_write.h"
#include "platform/sha256.h"
#include "support/command_calls.h"
#include "support/fixture_files.h"
#include "support/project_samples.h"
#include "support/zip_writer.h"

namespace quarrow::commands {
namespace {

namespace fs = std::filesystem;
using quarrow::testing::CommandAnswer;
using quarrow::testing::CommandCaller;
using quarrow::testing::error_code_of;
using quarrow::testing::json_text;

using namespace quarrow::testing::sheet_xml;

// A small ledger: headings in row 1, three postings below; a hidden sheet first when asked.
std::string ledger_bytes(bool hidden_first = false, const std::string& description = "Rent") {
    quarrow::testing::XlsxBook book;
    // Pushed before GL, so the hidden sheet takes index 0 and GL moves to index 1; the scan test
    // reads the sheets by these positions.
    if (hidden_first) book.sheets.push_back({"Notes", row(1, cell("A1", "note")), "hidden"});
    // Columns A to F are the zero-based indexes 0 to 5 that import_request maps. Rows 2 and 4 fill
    // Debit (E) and leave out the Credit cell, while row 3 fills Credit (F) and leaves out Debit,
    // so both amount columns get used. Moving a heading means changing that mapping and the
    // expected debit index in the layout test.
    book.sheets.push_back({"GL", row(1, cell("A1", "Date") + cell("B1", "Account") + cell("C1", "Description") +
                                            cell("D1", "Reference") + cell("E1", "Debit") + cell("F1", "Credit")) +
                                     row(2, cell("A2", "2024-01-31") + cell("B2", "4000") + cell("C2", description) +
                                                cell("D2", "INV-1") + number("E2", "100.5")) +
                                     row(3, cell("A3", "2024-02-29") + cell("B3", "4000") + cell("C3", "Sale") +
                                                cell("D3", "INV-2") + number("F3", "20")) +
                                     row(4, cell("A4", "2024-03-31") + cell("B4", "5000") + cell("C4", "Stock") +
                                                cell("D4", "INV-3") + number("E4", "7.25"))});
    return quarrow::testing::make_xlsx(book);
}

// Gives the tests a folder on disk and a caller to send commands through. Files go in by put,
// requests are built by import_request and turned into arguments by arguments_of, and answers come
// back through parsed.
class WorkbookCommandsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The folder carries the running test's name, so two tests of this fixture that both write
        // gl.xlsx do not overwrite each other's file.
        dir_ = fs::path(quarrow::testing::temp_path(
            "workbook-commands-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name())));
        // Leftovers of an earlier run must go first: mkfifo and create_directory_symlink both fail
        // when their name already exists.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        // fs::canonical needs an existing path, so this follows the creation. Replies are compared
        // with this form because the temporary folder may itself be reached through a symbolic
        // link.
        canonical_dir_ = fs::canonical(dir_).string();
    }
    std::string put(const std::string& name, const std::string& bytes) {
        // The stream is a temporary that is closed at the end of this statement, so the bytes are
        // written out before the path is returned. Opening truncates, so a second put under the
        // same name replaces the file. Binary mode keeps the zip bytes and the digest taken from
        // them intact.
        std::ofstream((dir_ / name).string(), std::ios::binary) << bytes;
        return (dir_ / name).string();
    }
    // A helper that returns a value cannot use ASSERT, so unreadable JSON is recorded as a failure
    // and a default value is handed back. The test then carries on with that value.
    static platform::JsonValue parsed(const CommandAnswer& answer) {
        auto value = platform::parse_json(answer.json);
        EXPECT_TRUE(value.has_value()) << answer.json;
        return value ? std::move(*value) : platform::JsonValue();
    }
    // The request of an import of the ledger's GL sheet with its headings in row 1.
    ImportFileRequest import_request(const std::string& path, const std::string& fingerprint) {
        ImportFileRequest request;
        request.path = path;
        request.expected_workbook_fingerprint = fingerprint;
        request.sheet_name = "GL";
        // Header rows count from 1 as in the sheet, while the column indexes in the mapping below
        // count from 0.
        request.header_row = 1;
        // Index 4 is column E, the debits, and index 5 is column F, the credits.
        request.mapping.amount = records::DebitCreditAmounts{4, 5, records::SignConvention::debit_positive};
        request.mapping.transaction_date = 0;
        request.mapping.account_code = 1;
        request.mapping.description = 2;
        request.mapping.document_number = 3;
        return request;
    }
    static std::string arguments_of(const ImportFileRequest& request) {
        std::string out = "{\"request\":";
        // The writer appends to the string it is given, which is why the opening text can be set
        // first and the closing brace added afterwards.
        records::write_json_compact(request, out);
        return out + "}";
    }

    // The framework builds a new fixture object for each test, so dialog answers queued and
    // requests recorded in one test are not seen by the next.
    CommandCaller caller_;
    fs::path dir_;
    std::string canonical_dir_;
};

std::string sha256_of(const std::string& bytes) { return platform::sha256_hex(bytes); }

TEST_F(WorkbookCommandsTest, ScanByPathRepliesTheResolvedPathAndTheScan) {
    const std::string bytes = ledger_bytes(true);
    // The capital extension has to be accepted, and its spelling has to survive in both the
    // replied path and fileName.
    put("Ledger.XLSX", bytes);
    // The link points back at its own folder, so through/Ledger.XLSX and Ledger.XLSX are one file.
    // A reply without "through" in it shows that the link was resolved.
    fs::create_directory_symlink(dir_, dir_ / "through");
    const CommandAnswer answer = caller_.call("scan_audit_workbook_path",
                                              "{\"path\":" + json_text((dir_ / "through/Ledger.XLSX").string()) + "}");
    ASSERT_TRUE(answer.ok) << answer.json;
    const auto reply = parsed(answer);
    ASSERT_EQ(reply.as_object().size(), 2u);
    EXPECT_EQ(reply.find("path")->as_string(), canonical_dir_ + "/Ledger.XLSX");
    const auto& scan = *reply.find("scan");
    EXPECT_EQ(scan.find("fileName")->as_string(), "Ledger.XLSX");
    EXPECT_EQ(scan.find("fileFingerprint")->as_string(), sha256_of(bytes));
    const auto& sheets = scan.find("sheets")->as_array();
    ASSERT_EQ(sheets.size(), 2u);
    EXPECT_EQ(sheets[0].find("name")->as_string(), "Notes");
    EXPECT_EQ(sheets[0].find("visibility")->as_string(), "hidden");
    EXPECT_EQ(sheets[1].find("name")->as_string(), "GL");
    // Looking members up by name says nothing about their order, so the raw text is checked for
    // path coming first.
    EXPECT_TRUE(answer.json.starts_with("{\"path\":")) << answer.json;
}

TEST_F(WorkbookCommandsTest, ScanRefusals) {
    put("broken.xlsx", "not a zip");
    // The name ends in .xlsx so that the refusal comes from the kind of file and not from its
    // extension.
    ASSERT_EQ(::mkfifo((dir_ / "pipe.xlsx").c_str(), 0600), 0);
    struct Case {
        std::string path;
        std::string code;
    };
    // ledger.xls is never created, so its answer shows that the extension is judged before the
    // file is looked for. In the same way the bare ledger.xlsx is refused for being relative, not
    // for being absent.
    const Case cases[] = {
        {"ledger.xlsx", "AUDIT_WORKBOOK_PATH_MUST_BE_ABSOLUTE"},
        {(dir_ / "ledger.xls").string(), "AUDIT_WORKBOOK_FILE_TYPE_UNSUPPORTED"},
        {(dir_ / "missing.xlsx").string(), "AUDIT_WORKBOOK_UNAVAILABLE"},
        // A FIFO named like a workbook is refused before anything opens it, so nothing waits.
        {(dir_ / "pipe.xlsx").string(), "AUDIT_WORKBOOK_NOT_REGULAR_FILE"},
        {(dir_ / "broken.xlsx").string(), "AUDIT_WORKBOOK_SCAN_FAILED"},
    };
    for (const Case& c : cases) {
        const CommandAnswer answer = caller_.call("scan_audit_workbook_path", "{\"path\":" + json_text(c.path) + "}");
        EXPECT_FALSE(answer.ok);
        EXPECT_EQ(error_code_of(answer), c.code) << c.path << " " << answer.json;
    }
    const CommandAnswer scan_failed =
        caller_.call("scan_audit_workbook_path", "{\"path\":" + json_text((dir_ / "broken.xlsx").string()) + "}");
    // The message goes on with the cause of the failure, so the fixed opening is all that is
    // compared.
    EXPECT_TRUE(parsed(scan_failed).find("message")->as_string().starts_with("Cannot inspect workbook: "))
        << scan_failed.json;
    // A missing argument is answered with a bare JSON string, unlike the refusals above, which are
    // objects with code, issues and message.
    EXPECT_EQ(caller_.call("scan_audit_workbook_path", "{}").json,
              json_text("invalid args `path` for command `scan_audit_workbook_path`: command scan_audit_workbook_path "
                        "missing required key path"));
}

TEST_F(WorkbookCommandsTest, PickAndScanAsksForAWorkbookAndScansIt) {
    put("gl.xlsx", ledger_bytes());
    // The four answers are queued up front and used up in this order, one for each call below;
    // reordering the calls changes what each of them receives.
    caller_.dialogs().cancel();
    caller_.dialogs().choose_remote();
    // This file does not exist either. The dialog's filter is not relied on: a chosen path still
    // goes through the extension check.
    caller_.dialogs().choose(dir_ / "gl.xls");
    caller_.dialogs().choose(dir_ / "gl.xlsx");
    const CommandAnswer cancelled = caller_.call("pick_and_scan_audit_workbook");
    // Cancelling counts as success with a null result, so a caller has to tell it apart from a
    // scan by the value and not by ok.
    EXPECT_TRUE(cancelled.ok);
    EXPECT_EQ(cancelled.json, "null");
    const CommandAnswer remote = caller_.call("pick_and_scan_audit_workbook");
    EXPECT_EQ(remote.json,
              "{\"code\":\"AUDIT_WORKBOOK_PATH_INVALID\",\"issues\":[],\"message\":\"The selected workbook path is "
              "invalid.\"}");
    EXPECT_EQ(error_code_of(caller_.call("pick_and_scan_audit_workbook")), "AUDIT_WORKBOOK_FILE_TYPE_UNSUPPORTED");
    const CommandAnswer scanned = caller_.call("pick_and_scan_audit_workbook");
    ASSERT_TRUE(scanned.ok) << scanned.json;
    EXPECT_EQ(parsed(scanned).find("path")->as_string(), canonical_dir_ + "/gl.xlsx");

    const auto requests = caller_.dialogs().requests();
    // Cancelled and refused picks opened a dialog too, so all four calls are counted, not just the
    // one that ended in a scan.
    ASSERT_EQ(requests.size(), 4u);
    for (const FileDialogRequest& request : requests) {
        EXPECT_EQ(request.kind, FileDialogRequest::Kind::open);
        EXPECT_EQ(request.title, "Choose Quarrow source workbook");
        ASSERT_EQ(request.filters.size(), 1u);
        EXPECT_EQ(request.filters[0].name, "Excel workbook");
        EXPECT_EQ(request.filters[0].extensions, std::vector<std::string>{"xlsx"});
        EXPECT_EQ(request.start_folder, std::nullopt);
        EXPECT_EQ(request.default_name, std::nullopt);
    }
}

TEST_F(WorkbookCommandsTest, ProposeLayoutOfASheet) {
    const std::string path = put("gl.xlsx", ledger_bytes());
    const CommandAnswer answer =
        caller_.call("propose_audit_layout", "{\"path\":" + json_text(path) + ",\"sheetName\":\"GL\"}");
    ASSERT_TRUE(answer.ok) << answer.json;
    const auto proposal = parsed(answer);
    EXPECT_EQ(proposal.find("sheetName")->as_string(), "GL");
    EXPECT_EQ(proposal.find("headerRow")->as_u64(), 1u);
    // No cumulative balance restarts: the member is left out.
    EXPECT_EQ(proposal.find("accountBoundaries"), nullptr);
    // Debit is the fifth heading, E1, hence 4 counting from 0, whereas headerRow above counts from
    // 1.
    EXPECT_EQ(proposal.find("columns")->find("debit")->as_u64(), 4u) << answer.json;

    const CommandAnswer missing =
        caller_.call("propose_audit_layout", "{\"path\":" + json_text(path) + ",\"sheetName\":\"Ledger\"}");
    // The path is good and the file readable, so the wrong sheet name alone causes this answer,
    // and the message repeats that name.
    EXPECT_EQ(missing.json,
              "{\"code\":\"AUDIT_WORKBOOK_LOAD_FAILED\",\"issues\":[],\"message\":\"Workbook has no sheet named "
              "'Ledger'.\"}");
    EXPECT_EQ(error_code_of(caller_.call("propose_audit_layout", "{\"path\":\"gl.xlsx\",\"sheetName\":\"GL\"}")),
              "AUDIT_WORKBOOK_PATH_MUST_BE_ABSOLUTE");
    // Arguments are read in order, and only the first bad one is reported.
    EXPECT_EQ(caller_.call("propose_audit_layout", "{\"path\":1}").json,
              json_text("invalid args `path` for command `propose_audit_layout`: invalid type: integer `1`, "
                        "expected a string"));
    // "x" is a relative path that the command itself would refuse. The answer names sheetName
    // instead, so the arguments are all read before the path is judged.
    EXPECT_EQ(caller_.call("propose_audit_layout", "{\"path\":\"x\"}").json,
              json_text("invalid args `sheetName` for command `propose_audit_layout`: command propose_audit_layout "
                        "missing required key sheetName"));
}

TEST_F(WorkbookCommandsTest, ImportFromFileRepliesTheImportAndItsAcceptanceFingerprint) {
    const std::string bytes = ledger_bytes();
    const std::string path = put("gl.xlsx", bytes);
    const ImportFileRequest request = import_request(path, sha256_of(bytes));
    const CommandAnswer first = caller_.call("run_audit_import_from_file", arguments_of(request));
    ASSERT_TRUE(first.ok) << first.json;
    const auto reply = parsed(first);
    ASSERT_EQ(reply.as_object().size(), 2u);
    // Reading the reply back with the record's own reader proves that it is a complete import, and
    // gives the typed value that the fingerprint below is computed from.
    const auto import = records::ImportResult::from_json_value(*reply.find("import"));
    ASSERT_TRUE(import.has_value()) << import.error().text();
    // Four rows in the sheet less the heading row leave three postings.
    EXPECT_EQ(import->rows.size(), 3u);
    EXPECT_EQ(import->workbook_fingerprint, sha256_of(bytes));
    // The fingerprint is recomputed from the import as parsed out of the reply, so this also fails
    // if writing or reading the JSON alters something the fingerprint covers.
    EXPECT_EQ(reply.find("acceptanceFingerprint")->as_string(), import::full_import_fingerprint(*import));
    EXPECT_TRUE(first.json.starts_with("{\"import\":{")) << first.json.substr(0, 40);

    // The same request on the unchanged file: the same acceptance fingerprint.
    const CommandAnswer second = caller_.call("run_audit_import_from_file", arguments_of(request));
    ASSERT_TRUE(second.ok);
    EXPECT_EQ(parsed(second).find("acceptanceFingerprint")->as_string(),
              reply.find("acceptanceFingerprint")->as_string());
}

TEST_F(WorkbookCommandsTest, ImportFromFileRefusals) {
    const std::string bytes = ledger_bytes();
    const std::string path = put("gl.xlsx", bytes);
    const std::string fingerprint = sha256_of(bytes);
    std::string upper = fingerprint;
    // Letters a to f become capitals and digits stay: 'c' - 'a' + 'A' gives 'C'. The digest still
    // means the same number but is a different string, and the comparison is on the string.
    for (char& ch : upper) ch = static_cast<char>(ch >= 'a' && ch <= 'f' ? ch - 'a' + 'A' : ch);
    const std::string changed_message =
        "The source workbook changed after its structure was reviewed. Scan it again before importing.";

    // The fingerprint in upper case is not the scan's.
    const CommandAnswer upper_case =
        caller_.call("run_audit_import_from_file", arguments_of(import_request(path, upper)));
    EXPECT_EQ(upper_case.json, "{\"code\":\"AUDIT_WORKBOOK_CHANGED_SINCE_SCAN\",\"issues\":[],\"message\":" +
                                   json_text(changed_message) + "}");

    ImportFileRequest relative = import_request("gl.xlsx", fingerprint);
    EXPECT_EQ(error_code_of(caller_.call("run_audit_import_from_file", arguments_of(relative))),
              "AUDIT_WORKBOOK_PATH_MUST_BE_ABSOLUTE");
    ImportFileRequest no_sheet = import_request(path, fingerprint);
    // The fingerprint is the right one here and in the header case below, so neither refusal can
    // come from the changed-file check.
    no_sheet.sheet_name = "Ledger";
    EXPECT_EQ(error_code_of(caller_.call("run_audit_import_from_file", arguments_of(no_sheet))),
              "AUDIT_WORKBOOK_LOAD_FAILED");
    ImportFileRequest bad_header = import_request(path, fingerprint);
    // Row 40 lies far below the ledger's four rows, so there are no headings to read there.
    bad_header.header_row = 40;
    const CommandAnswer header = caller_.call("run_audit_import_from_file", arguments_of(bad_header));
    EXPECT_EQ(error_code_of(header), "AUDIT_IMPORT_FAILED") << header.json;

    // A change that leaves every cell as it was still changes the bytes.
    put("gl.xlsx", bytes + std::string(1, '\0'));
    // The file was rewritten under the same path with one extra byte, while the request still
    // carries the digest of the old bytes.
    EXPECT_EQ(
        error_code_of(caller_.call("run_audit_import_from_file", arguments_of(import_request(path, fingerprint)))),
        "AUDIT_WORKBOOK_CHANGED_SINCE_SCAN");
}

TEST_F(WorkbookCommandsTest, ImportRequestIsReadWithTheRecordRules) {
    const std::string bytes = ledger_bytes();
    const std::string path = put("gl.xlsx", bytes);
    std::string object;
    records::write_json_compact(import_request(path, sha256_of(bytes)), object);
    const auto value = platform::parse_json(object);
    ASSERT_TRUE(value.has_value());

    // An extra member is skipped.
    const std::string extra = "{\"request\":" + object.substr(0, object.size() - 1) + ",\"note\":1}}";
    EXPECT_TRUE(caller_.call("run_audit_import_from_file", extra).ok);
    // The array of the eight values in order reads like the object.
    std::string array = "[";
    // In the array form a value is known by its position alone, so these keys must stay in the
    // order the reader expects.
    for (const char* key : {"path", "expectedWorkbookFingerprint", "sheetName", "headerRow", "mapping", "conventions",
                            "requirements", "decisions"}) {
        // The opening bracket alone has size 1, so the first value gets no comma and the later
        // ones do.
        if (array.size() > 1) array += ',';
        platform::write_json_value(*value->find(key), array);
    }
    array += "]";
    EXPECT_TRUE(caller_.call("run_audit_import_from_file", "{\"request\":" + array + "}").ok);
    // Without decisions the reader refuses it, before anything runs.
    const std::size_t at = object.find(",\"decisions\"");
    // With npos, substr below would keep the whole object and the request would no longer lack its
    // decisions. The cut also relies on decisions being the last member: it drops everything from
    // there on, and "}}" closes the request and then the arguments.
    ASSERT_NE(at, std::string::npos);
    const CommandAnswer missing =
        caller_.call("run_audit_import_from_file", "{\"request\":" + object.substr(0, at) + "}}");
    EXPECT_FALSE(missing.ok);
    EXPECT_TRUE(missing.json.starts_with("\"invalid args `request` for command `run_audit_import_from_file`: "))
        << missing.json;
    EXPECT_NE(missing.json.find("decisions"), std::string::npos) << missing.json;
    ImportFileRequest negative = import_request(path, sha256_of(bytes));
    std::string negative_json = arguments_of(negative);
    // The 13 characters replaced are the quoted key (11), the colon and the digit 1. The -1 has to
    // be put into the text by hand to reach the reader as a negative number.
    negative_json.replace(negative_json.find("\"headerRow\":1"), 13, "\"headerRow\":-1");
    EXPECT_FALSE(caller_.call("run_audit_import_from_file", negative_json).ok);
}

TEST_F(WorkbookCommandsTest, SummariseAccountsOfTheAcceptedImport) {
    records::AuditProject project = records::test::new_project();
    std::string arguments = "{\"project\":";
    records::write_json_compact(project, arguments);
    arguments += "}";
    // The new project holds no accepted import, and that is refused with an error instead of being
    // answered with an empty list.
    EXPECT_EQ(caller_.call("summarise_audit_import_accounts", arguments).json,
              "{\"code\":\"AUDIT_IMPORT_NOT_ACCEPTED\",\"issues\":[],\"message\":\"Accept an import before scoping "
              "the population to its accounts.\"}");

    project.accepted_import = records::test::sample_accepted_import();
    // Assigning afresh matters because the writer appends; without it the second project would
    // follow the first in one string.
    arguments = "{\"project\":";
    records::write_json_compact(project, arguments);
    arguments += "}";
    const CommandAnswer answer = caller_.call("summarise_audit_import_accounts", arguments);
    ASSERT_TRUE(answer.ok) << answer.json;
    std::string expected;
    // The expected text comes from the same summarising function, so this checks that the command
    // passes on the accepted rows and writes the result unchanged. The literal opening checked
    // below keeps two empty lists from passing as equal.
    records::write_json_compact(import::summarise_accounts(project.accepted_import->import_result.rows), expected);
    EXPECT_EQ(answer.json, expected);
    EXPECT_TRUE(answer.json.starts_with("[{\"accountCode\":\"4000\",")) << answer.json;
}

}  // namespace
}  // namespace quarrow::commands

namespace quarrow::commands {
namespace {

TEST(WorkbookScanWorker, AWorkerThatNeverRunsIsTheScanWorkerFailure) {
    TaskRuntime runtime(1, 1);
    // Shutting down before the scan is requested means its task is never run, which makes the
    // cancellation certain and not a matter of timing.
    runtime.shutdown();
    // Nothing exists at this path, yet the error is the worker's and not
    // AUDIT_WORKBOOK_UNAVAILABLE, because the task that would look at the file does not run.
    const auto scanned = scan_workbook_at_path(runtime, "/nowhere/gl.xlsx");
    ASSERT_FALSE(scanned.has_value());
    EXPECT_EQ(scanned.error(), CommandError::make("AUDIT_WORKBOOK_SCAN_WORKER_FAILED",
                                                  "Workbook scan worker failed: the task was cancelled"));
}

}  // namespace
}  // namespace quarrow::commands
