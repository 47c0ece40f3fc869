// The account-code sheet command through the dispatcher, with a scripted dialog.
#include "commands/account_code_commands.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/command_calls.h"
#include "support/fixture_files.h"
#include "support/zip_writer.h"

namespace quarrow::commands {
namespace {

namespace fs = std::filesystem;
using quarrow::testing::CommandAnswer;
using quarrow::testing::error_code_of;

using namespace quarrow::testing::sheet_xml;

class AccountCodesTest : public ::testing::Test {
protected:
    // GoogleTest runs this before each test. The directory carries the running test's name, so
    // tests of this fixture don't see each other's files.
    void SetUp() override {
        dir_ = fs::path(quarrow::testing::temp_path(
            "account-codes-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name())));
        // Nothing here deletes the directory after a test, so files from an earlier run may still
        // be there. Without this, a leftover pipe.xlsx would make mkfifo fail in Refusals.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    fs::path put(const std::string& name, const quarrow::testing::XlsxBook& book) {
        // The stream is a temporary, destroyed at the end of this statement, so the workbook is
        // flushed and closed before its path is handed out. Binary mode keeps the zip bytes
        // untranslated.
        std::ofstream((dir_ / name).string(), std::ios::binary) << quarrow::testing::make_xlsx(book);
        return dir_ / name;
    }
    // The dialog's answer has to be set before the call, because the command asks for it while it
    // runs. The path need not exist.
    CommandAnswer pick(const fs::path& path) {
        caller_.dialogs().choose(path);
        return caller_.call("pick_and_read_account_codes");
    }

    // GoogleTest builds a new fixture object for each test, so the recorded dialog requests start
    // from none.
    quarrow::testing::CommandCaller caller_;
    fs::path dir_;
};

TEST_F(AccountCodesTest, ReadsTheFirstSheetEvenWhenHidden) {
    quarrow::testing::XlsxBook book;
    // Rows 2 to 4 look like plain numbers, so they are reported as skipped. " abc-1 " is trimmed,
    // and ABC-1 then counts as a repeat of it. Row 11 has a blank first cell, so X9 is taken from
    // column C, while the wholly blank row 12 is neither a code nor skipped. Row 13 gives Z1 and
    // ignores B13. The two accented words differ only in case, yet both stay: case is ignored for
    // ASCII letters only.
    book.sheets.push_back(
        {"Codes",
         row(1, cell("A1", "Account code")) + row(2, number("A2", "4000")) + row(3, cell("A3", " 1 250 ")) +
             row(4, cell("A4", "1,250.00")) + row(5, cell("A5", "4000/000")) + row(6, cell("A6", "GL-4000")) +
             row(7, cell("A7", "4000A")) + row(8, cell("A8", "-4000")) + row(9, cell("A9", " abc-1 ")) +
             row(10, cell("A10", "ABC-1")) + row(11, cell("A11", "  ") + cell("C11", "X9")) +
             row(12, cell("A12", "  ") + cell("B12", " ")) + row(13, cell("A13", "Z1") + cell("B13", "1000")) +
             row(14, cell("A14", "\xC3\xA9t\xC3\xA9")) + row(15, cell("A15", "\xC3\x89T\xC3\x89")),
         "hidden"});
    // A visible second sheet: its OTHER must not turn up in the answer, although the first sheet
    // is hidden.
    book.sheets.push_back({"Other", row(1, cell("A1", "OTHER"))});
    const fs::path path = put("codes.xlsx", book);
    const CommandAnswer answer = pick(path);
    ASSERT_TRUE(answer.ok) << answer.json;
    // The answer holds the resolved path, so the expected one is built from the canonical
    // directory; the two agree even where the temporary directory is reached through a symbolic
    // link.
    EXPECT_EQ(answer.json,
              "{\"path\":" + quarrow::testing::json_text(fs::canonical(dir_).string() + "/codes.xlsx") +
                  ",\"sheetName\":\"Codes\",\"accountCodes\":[\"Account code\",\"4000/000\",\"GL-4000\","
                  "\"4000A\",\"-4000\",\"abc-1\",\"X9\",\"Z1\",\"\xC3\xA9t\xC3\xA9\",\"\xC3\x89T\xC3\x89\"],"
                  "\"skippedRows\":[2,3,4]}");
    const auto requests = caller_.dialogs().requests();
    // Fatal on a mismatch, since the lines below index the first request.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].kind, FileDialogRequest::Kind::open);
    EXPECT_EQ(requests[0].title, "Choose the sheet of account codes for this section");
    ASSERT_EQ(requests[0].filters.size(), 1u);
    EXPECT_EQ(requests[0].filters[0].name, "Excel workbook");
    EXPECT_EQ(requests[0].filters[0].extensions, std::vector<std::string>{"xlsx"});
    EXPECT_EQ(requests[0].start_folder, std::nullopt);
}

// A cancelled dialog answers with a JSON null, whereas a choice that is not a local file is an
// error with a code of its own.
TEST_F(AccountCodesTest, CancelledOrNotALocalFile) {
    caller_.dialogs().cancel();
    EXPECT_EQ(caller_.call("pick_and_read_account_codes").json, "null");
    caller_.dialogs().choose_remote();
    EXPECT_EQ(caller_.call("pick_and_read_account_codes").json,
              "{\"code\":\"AUDIT_CODE_LIST_PATH_INVALID\",\"issues\":[],\"message\":\"The selected account-code list "
              "path is invalid.\"}");
}

TEST_F(AccountCodesTest, Refusals) {
    quarrow::testing::XlsxBook numbers;
    // Both rows hold only number-like text, so the sheet has content but yields no code.
    numbers.sheets.push_back({"Codes", row(1, number("A1", "4000")) + row(2, cell("A2", "1 250"))});
    quarrow::testing::XlsxBook empty;
    empty.sheets.push_back({"Codes", ""});
    const fs::path all_numbers = put("numbers.xlsx", numbers);
    const fs::path no_rows = put("empty.xlsx", empty);
    std::ofstream((dir_ / "broken.xlsx").string()) << "not a workbook";
    // A named pipe with the right extension. Opening one for reading normally blocks until a
    // writer appears, so the command has to check the file's type before it opens the file.
    ASSERT_EQ(::mkfifo((dir_ / "pipe.xlsx").c_str(), 0600), 0);

    // codes.xls was never created, so this answer shows that the extension is judged before the
    // file is looked for.
    EXPECT_EQ(error_code_of(pick(dir_ / "codes.xls")), "AUDIT_WORKBOOK_FILE_TYPE_UNSUPPORTED");
    EXPECT_EQ(error_code_of(pick(dir_ / "pipe.xlsx")), "AUDIT_WORKBOOK_NOT_REGULAR_FILE");
    EXPECT_EQ(error_code_of(pick(dir_ / "broken.xlsx")), "AUDIT_CODE_LIST_SCAN_FAILED");
    const std::string unreadable =
        "{\"code\":\"AUDIT_CODE_LIST_UNREADABLE\",\"issues\":[],\"message\":\"No row on that sheet reads as an "
        "account code. Put one code per row in the first column.\"}";
    // A sheet of numbers and a sheet without rows get the same refusal, word for word.
    EXPECT_EQ(pick(all_numbers).json, unreadable);
    EXPECT_EQ(pick(no_rows).json, unreadable);
}

// A lone full stop counts although it has no digit. Signs do not, nor do a tab or the no-break
// space (bytes C2 A0): only the ordinary space is accepted.
TEST(NumberLike, DigitsSpacesCommasAndFullStopsOnly) {
    for (const char* text : {"4000", "1 250", "1,250.00", "."}) EXPECT_TRUE(is_number_like(text)) << text;
    for (const char* text : {"4000/000", "GL-4000", "4000A", "-4000", "+4000", "4000\xC2\xA0", "1\t2"})
        EXPECT_FALSE(is_number_like(text)) << text;
}

}  // namespace
}  // namespace quarrow::commands
