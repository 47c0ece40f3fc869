/*
 * Checks how local file paths and file dialogs are handled: which paths are refused and with which
 * code, how a proposed file name is built, where a dialog starts, and what each dialog shows and
 * returns. The path tests run the checks against real files, links and a FIFO in a folder made
 * anew for each test. The start-folder tests use a fixed set of environment values and look at
 * what appears on disk. The dialog tests turn a whole row into one line of text, then feed
 * scripted answers through one row to tell a cancel from an unusable choice.
 */
#include "commands/local_paths.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "commands/stand_ins.h"
#include "support/fixture_files.h"

namespace quarrow::commands {
namespace {

namespace fs = std::filesystem;

// A fresh folder of this test's own, with a workbook, a folder, a link and a FIFO named like
// workbooks, a link to the folder, and an interchange file.
class LocalPathsTest : public ::testing::Test {
protected:
    // GoogleTest calls this before each test body, so a test may add to the tree or change it
    // without affecting the next one.
    void SetUp() override {
        // The running test's name is part of the folder name, so two tests of this fixture don't
        // share a tree.
        root_ = fs::path(quarrow::testing::temp_path(
            "local-paths-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name())));
        // Leftovers of an earlier run must go first: create_symlink and mkfifo both fail when the
        // name is already taken.
        fs::remove_all(root_);
        fs::create_directories(root_ / "data");
        std::ofstream(root_ / "data" / "gl.xlsx") << "bytes";
        std::ofstream(root_ / "data" / "GL2.XLSX") << "bytes";
        std::ofstream(root_ / "data" / "ledger.json") << "{}";
        // A folder with a workbook's name passes every check on the name, so only a look at the
        // file type can refuse it.
        fs::create_directories(root_ / "data" / "ledger.xlsx");
        fs::create_symlink(root_ / "data" / "gl.xlsx", root_ / "data" / "link.xlsx");
        fs::create_directory_symlink(root_ / "data", root_ / "through");
        // The FIFO has no writer, so code that opened it for reading in the usual blocking way
        // would hang rather than fail. A fatal failure here makes GoogleTest skip the test body.
        ASSERT_EQ(::mkfifo((root_ / "data" / "pipe.xlsx").c_str(), 0600), 0);
    }
    // Joins without normalising, so links and odd spellings in the argument reach the code under
    // test. The argument must be relative: an absolute one would replace root_ altogether.
    std::string at(const std::string& relative) const { return (root_ / relative).string(); }
    // Resolves only the root, which must exist, and appends the rest as text. Expected values
    // therefore have to name the real folder, "data/..." and not "through/...". Resolving the root
    // matters where the temporary folder itself lies behind a link.
    std::string canonical(const std::string& relative) const { return fs::canonical(root_).string() + "/" + relative; }

    fs::path root_;
};

// Reads the error only when there is no value, so it suits every check here whatever its value
// type. "ok" stands for success in the tables below.
std::string code_of(const auto& outcome) { return outcome ? std::string("ok") : outcome.error().code; }

TEST_F(LocalPathsTest, WorkbookCheckRefusesInStepOrder) {
    struct Case {
        std::string path;
        std::string code;
    };
    const std::string x = at("data");
    // Rows follow the order of the checks: absolute, traversal, file name, extension, parent,
    // look-up, link, regular file. The first traversal row leads back to the existing gl.xlsx and
    // is still refused, so the spelling decides and not the target. "/xlsx" has no dot and fails
    // on type, while "/.xlsx" gets as far as the look-up; std::filesystem's extension() would be
    // empty for that name, so it can't be the sole test.
    const Case cases[] = {
        {"data/gl.xlsx", "AUDIT_WORKBOOK_PATH_MUST_BE_ABSOLUTE"},
        {"", "AUDIT_WORKBOOK_PATH_MUST_BE_ABSOLUTE"},
        {x + "/../data/gl.xlsx", "AUDIT_WORKBOOK_PATH_TRAVERSAL_REJECTED"},
        {x + "/./gl.xlsx", "AUDIT_WORKBOOK_PATH_TRAVERSAL_REJECTED"},
        {x + "/gl.xlsx/..", "AUDIT_WORKBOOK_PATH_TRAVERSAL_REJECTED"},
        {"/", "AUDIT_WORKBOOK_FILE_NAME_INVALID"},
        {x + "/", "AUDIT_WORKBOOK_FILE_NAME_INVALID"},
        {x + "/g\xFFl.xlsx", "AUDIT_WORKBOOK_FILE_NAME_INVALID"},
        {x + "/gl.xlsm", "AUDIT_WORKBOOK_FILE_TYPE_UNSUPPORTED"},
        {x + "/gl.xls", "AUDIT_WORKBOOK_FILE_TYPE_UNSUPPORTED"},
        {x + "/xlsx", "AUDIT_WORKBOOK_FILE_TYPE_UNSUPPORTED"},
        // The parent's failure comes before the look-up's.
        {at("missing") + "/gl.xlsx", "AUDIT_WORKBOOK_PARENT_UNAVAILABLE"},
        // A file as the parent resolves; the look-up under it fails.
        {x + "/gl.xlsx/inner.xlsx", "AUDIT_WORKBOOK_UNAVAILABLE"},
        {x + "/missing.xlsx", "AUDIT_WORKBOOK_UNAVAILABLE"},
        {x + "/.xlsx", "AUDIT_WORKBOOK_UNAVAILABLE"},
        {x + "/link.xlsx", "AUDIT_WORKBOOK_SYMLINK_REJECTED"},
        {x + "/ledger.xlsx", "AUDIT_WORKBOOK_NOT_REGULAR_FILE"},
        {x + "/pipe.xlsx", "AUDIT_WORKBOOK_NOT_REGULAR_FILE"},
        {x + "/gl.xlsx", "ok"},
        {x + "//gl.xlsx", "ok"},
        {x + "/GL2.XLSX", "ok"},
    };
    // EXPECT lets the remaining rows run after a mismatch, and the streamed path tells which row
    // failed.
    for (const Case& c : cases) EXPECT_EQ(code_of(check_local_workbook_path(c.path)), c.code) << c.path;
}

TEST_F(LocalPathsTest, WorkbookCheckMessages) {
    EXPECT_EQ(check_local_workbook_path("gl.xlsx").error().message, "Choose an absolute local file path.");
    // Neither this path nor "/gl.xls" below needs to exist, because the spelling is judged before
    // the disk is consulted.
    EXPECT_EQ(check_local_workbook_path("/a/../gl.xlsx").error().message,
              "Local file paths must not contain traversal components.");
    EXPECT_EQ(check_local_workbook_path("/").error().message, "The workbook requires a valid local filename.");
    EXPECT_EQ(check_local_workbook_path("/gl.xls").error().message, "Only native .xlsx workbooks are supported.");
    // The text after the colon is the system's own wording for the error, so the expected string
    // depends on the platform's messages.
    EXPECT_EQ(check_local_workbook_path(at("missing") + "/gl.xlsx").error().message,
              "The selected workbook folder is unavailable: No such file or directory");
    EXPECT_EQ(check_local_workbook_path(at("data/none.xlsx")).error().message,
              "The selected workbook is unavailable: No such file or directory");
    EXPECT_EQ(check_local_workbook_path(at("data/link.xlsx")).error().message,
              "The workbook cannot be accessed through a symbolic link.");
    EXPECT_EQ(check_local_workbook_path(at("data/pipe.xlsx")).error().message,
              "The selected workbook is not a regular file.");
    // Takes one refusal made on the spelling and one made after the look-up; neither carries
    // issues.
    for (const auto& error : {check_local_workbook_path("x"), check_local_workbook_path(at("data/pipe.xlsx"))})
        EXPECT_TRUE(error.error().issues.empty());
}

TEST_F(LocalPathsTest, ANulNeverReachesTheSystem) {
    // The NUL is added as a counted string because a literal would end at it. Passed to a C call,
    // this path would be cut to ".../da" and the one below to ".../data/gl", so a different file
    // would be looked up. "Invalid argument" in the messages shows that the full path was refused
    // instead.
    const std::string parent_nul = at("da") + std::string(1, '\0') + "ta/gl.xlsx";
    const std::string name_nul = at("data/gl") + std::string(1, '\0') + ".xlsx";
    const auto parent = check_local_workbook_path(parent_nul);
    EXPECT_EQ(code_of(parent), "AUDIT_WORKBOOK_PARENT_UNAVAILABLE");
    EXPECT_EQ(parent.error().message, "The selected workbook folder is unavailable: Invalid argument");
    const auto name = check_local_workbook_path(name_nul);
    EXPECT_EQ(code_of(name), "AUDIT_WORKBOOK_UNAVAILABLE");
    EXPECT_EQ(name.error().message, "The selected workbook is unavailable: Invalid argument");
    // For an export a missing file is the good outcome, so a look-up that fails for another reason
    // needs its own code and must not count as "does not exist".
    EXPECT_EQ(code_of(check_export_destination(name_nul)), "AUDIT_EXPORT_METADATA_FAILED");
}

TEST_F(LocalPathsTest, ResolvedPathHasTheCanonicalParentAndTheNameAsGiven) {
    // The link "through" is replaced by the real folder, while the file name keeps its upper-case
    // extension.
    EXPECT_EQ(check_local_workbook_path(at("through/GL2.XLSX"))->string(), canonical("data/GL2.XLSX"));
    EXPECT_EQ(check_local_workbook_path(at("data") + "//gl.xlsx")->string(), canonical("data/gl.xlsx"));
    // The byte that isn't valid UTF-8 becomes the three-byte replacement character. The result is
    // for showing only, as it no longer spells the file's real name.
    EXPECT_EQ(path_display_text(fs::path("/data/g\xFFl.xlsx")), "/data/g\xEF\xBF\xBDl.xlsx");
}

TEST_F(LocalPathsTest, LedgerSourcesAreRoutedByTheirName) {
    EXPECT_EQ(check_local_interchange_path(at("data/ledger.json"))->string(), canonical("data/ledger.json"));
    // LEDGER2.JSON is not in the tree. That it fails with an interchange code, and not a workbook
    // one, shows that the upper-case extension is routed as JSON too.
    EXPECT_EQ(code_of(check_local_interchange_path(at("data/LEDGER2.JSON"))), "AUDIT_INTERCHANGE_UNAVAILABLE");
    EXPECT_EQ(check_local_interchange_path(at("data/LEDGER2.JSON")).error().message,
              "The selected interchange file is unavailable: No such file or directory");
    EXPECT_EQ(code_of(check_local_interchange_path("ledger.json")), "AUDIT_INTERCHANGE_PATH_MUST_BE_ABSOLUTE");
    EXPECT_EQ(code_of(check_local_interchange_path("/x/../ledger.json")), "AUDIT_INTERCHANGE_PATH_TRAVERSAL_REJECTED");
    EXPECT_EQ(code_of(check_local_interchange_path(at("missing/l.json"))), "AUDIT_INTERCHANGE_PARENT_UNAVAILABLE");
    // Only this test needs these two entries, so they are added here; the next run's SetUp clears
    // them.
    fs::create_symlink(root_ / "data" / "ledger.json", root_ / "data" / "link.json");
    fs::create_directory(root_ / "data" / "folder.json");
    EXPECT_EQ(code_of(check_local_interchange_path(at("data/link.json"))), "AUDIT_INTERCHANGE_SYMLINK_REJECTED");
    EXPECT_EQ(code_of(check_local_interchange_path(at("data/folder.json"))), "AUDIT_INTERCHANGE_NOT_REGULAR_FILE");
    // Names that don't end in the JSON extension go through the workbook check, so they come back
    // with workbook codes, and gl.xlsx below is accepted.
    EXPECT_EQ(code_of(check_local_interchange_path(at("data/ledger.txt"))), "AUDIT_WORKBOOK_FILE_TYPE_UNSUPPORTED");
    EXPECT_EQ(code_of(check_local_interchange_path(at("data/ledger.xls"))), "AUDIT_WORKBOOK_FILE_TYPE_UNSUPPORTED");
    EXPECT_EQ(code_of(check_local_interchange_path(at("data/gl.xlsx"))), "ok");
}

TEST_F(LocalPathsTest, ExportDestinationMustNotExist) {
    struct Case {
        std::string path;
        std::string code;
    };
    const std::string x = at("data");
    // Same order of steps as for workbooks, but the last step is reversed: an existing file is the
    // refusal and an absent one passes. A link is reported as a link although its target exists,
    // and a folder as not regular. The FIFO, unlike in the workbook check, is reported as an
    // existing destination.
    const Case cases[] = {
        {"out.xlsx", "AUDIT_EXPORT_PATH_MUST_BE_ABSOLUTE"},
        {x + "/../out.xlsx", "AUDIT_EXPORT_PATH_TRAVERSAL_REJECTED"},
        {x + "/", "AUDIT_EXPORT_FILE_NAME_INVALID"},
        {x + "/out.xls", "AUDIT_EXPORT_FILE_TYPE_INVALID"},
        {at("missing") + "/out.xlsx", "AUDIT_EXPORT_PARENT_UNAVAILABLE"},
        {x + "/link.xlsx", "AUDIT_EXPORT_SYMLINK_REJECTED"},
        {x + "/ledger.xlsx", "AUDIT_EXPORT_NOT_REGULAR_FILE"},
        {x + "/gl.xlsx", "AUDIT_EXPORT_DESTINATION_EXISTS"},
        {x + "/pipe.xlsx", "AUDIT_EXPORT_DESTINATION_EXISTS"},
        {x + "/out.xlsx", "ok"},
    };
    for (const Case& c : cases) EXPECT_EQ(code_of(check_export_destination(c.path)), c.code) << c.path;
    EXPECT_EQ(check_export_destination(at("through/out.XLSX"))->string(), canonical("data/out.XLSX"));
    // The check only answers; it must not create the destination it has just accepted.
    EXPECT_FALSE(fs::exists(root_ / "data" / "out.XLSX"));
    EXPECT_EQ(check_export_destination(at("data/gl.xlsx")).error().message,
              "Quarrow exports create new files only; choose a destination that does not already exist.");
    EXPECT_EQ(check_export_destination(at("missing") + "/out.xlsx").error().message,
              "The selected export folder is unavailable: No such file or directory");
}

// One row of the name table: the raw suggestion and the complete file name expected from it.
struct NameCase {
    // Becomes part of the test's name, so it must be unique and hold only letters and digits, or
    // underscores.
    const char* name;
    std::string suggested;
    std::string expected;
};

class DefaultFileName : public ::testing::TestWithParam<NameCase> {};

TEST_P(DefaultFileName, MakesTheProposedName) {
    // The extension is passed without its dot, and the fallback is the same for every row.
    EXPECT_EQ(default_file_name(GetParam().suggested, "Quarrow working paper", "xlsx"), GetParam().expected);
}

// First row traced: outer spaces go, one ".xlsx" is removed, ":" and "/" become spaces, runs
// shrink to one, and the extension is added: "Sales debits credits.xlsx". Only all-lower or
// all-upper extensions are dropped, so "Q1.Xlsx" keeps its own. The 150-character limit excludes
// the added extension, and a space left at the cut stays. Literals are split after some hex
// escapes because a following "b", "c" or "d" would be read as another hex digit.
INSTANTIATE_TEST_SUITE_P(
    Names, DefaultFileName,
    ::testing::Values(NameCase{"ReservedCharactersSplitWords", "  Sales: debits/credits.xlsx  ",
                               "Sales debits credits.xlsx"},
                      NameCase{"UpperCaseExtensionDropped", "Q1 working paper.XLSX", "Q1 working paper.xlsx"},
                      NameCase{"MixedCaseExtensionKept", "Q1.Xlsx", "Q1.Xlsx.xlsx"},
                      NameCase{"BarBecomesSpace", "a|b", "a b.xlsx"},
                      NameCase{"OnlySpacesTakeTheFallback", "   ", "Quarrow working paper.xlsx"},
                      NameCase{"OnlyTheExtensionTakesTheFallback", ".xlsx", "Quarrow working paper.xlsx"},
                      NameCase{"ExtensionRemovedOnce", "a.xlsx.xlsx", "a.xlsx.xlsx"},
                      NameCase{"ControlCharactersBecomeSpaces",
                               "a\tb\x01"
                               "c\xC2\x85"
                               "d\x7F",
                               "a b c d.xlsx"},
                      NameCase{"AllNineReservedCharacters", "a\"b*c/d:e<f>g?h\\i|j", "a b c d e f g h i j.xlsx"},
                      NameCase{"UnicodeSpacesAreWhiteSpace",
                               "a\xE2\x80\x83\xE2\x80\x83"
                               "b",
                               "a b.xlsx"},
                      NameCase{"CutTo150Characters", std::string(200, 'x'), std::string(150, 'x') + ".xlsx"},
                      NameCase{"NoTrimAfterTheCut", std::string(149, 'x') + " y", std::string(149, 'x') + " .xlsx"}),
    [](const ::testing::TestParamInfo<NameCase>& info) { return std::string(info.param.name); });

TEST(DefaultFileNameOfOtherExtensions, KeepsTheFallbackAsGiven) {
    EXPECT_EQ(default_file_name("audit-engagement.json", "Quarrow engagement", "json"), "audit-engagement.json");
    // The fallback skips the clean-up given to suggestions: its outer and double spaces survive.
    EXPECT_EQ(default_file_name("", "  Quarrow  engagement ", "json"), "  Quarrow  engagement .json");
    std::string accents;
    // Each accented letter takes two bytes, so 160 of them are 320 bytes. The expected cut keeps
    // 150 letters, or 300 bytes; a limit counted in bytes would keep only 75.
    for (int i = 0; i < 160; ++i) accents += "\xC3\xA9";
    std::string cut;
    for (int i = 0; i < 150; ++i) cut += "\xC3\xA9";
    EXPECT_EQ(default_file_name(accents, "s", "json"), cut + ".json");
}

class StartFolder : public ::testing::Test {
protected:
    // Starts with an empty folder, so any subfolder found later was made by the call under test or
    // by the test itself.
    void SetUp() override {
        home_ = fs::path(quarrow::testing::temp_path(
            "start-folder-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name())));
        fs::remove_all(home_);
        fs::create_directories(home_);
    }
    fs::path home_;
};

TEST_F(StartFolder, NoneWithoutADocumentsFolderWhateverThePapersRoot) {
    // Neither HOME nor XDG_DOCUMENTS_DIR is set. The papers root alone must not yield a folder,
    // nor leave one behind on disk.
    const FixedEnvironment environment({{"ZELVIK_PAPERS_ROOT", home_.string()},
                                        {"ZELVIK_ENGAGEMENT_CLIENT", "Acme"},
                                        {"ZELVIK_ENGAGEMENT_YEAR_END", "2024-12-31"}});
    EXPECT_EQ(dialog_start_folder(environment), std::nullopt);
    EXPECT_FALSE(fs::exists(home_ / "engagements"));
}

TEST_F(StartFolder, EngagementsUnderThePapersRootInDocuments) {
    // A client without a year end is not enough for a client folder, so the result stops at
    // "engagements".
    const FixedEnvironment environment({{"HOME", home_.string()}, {"ZELVIK_ENGAGEMENT_CLIENT", "Acme"}});
    const auto folder = dialog_start_folder(environment);
    EXPECT_EQ(folder, home_ / "Documents" / "Zelvik" / "engagements");
    EXPECT_TRUE(fs::is_directory(*folder));
}

TEST_F(StartFolder, TheLaunchClientsFolderIsCreatedEachTime) {
    const fs::path papers = home_ / "papers";
    // The papers root replaces the default location under the documents folder, but a documents
    // setting is still needed to get any result. Outer spaces are dropped from the root and the
    // client; "Acme: Ltd" becomes "Acme-Ltd" and the year end is joined on with a hyphen.
    const FixedEnvironment environment({{"XDG_DOCUMENTS_DIR", (home_ / "Docs").string()},
                                        {"ZELVIK_PAPERS_ROOT", " " + papers.string() + " "},
                                        {"ZELVIK_ENGAGEMENT_CLIENT", " Acme: Ltd "},
                                        {"ZELVIK_ENGAGEMENT_YEAR_END", "2024-12-31"}});
    const fs::path expected = papers / "engagements" / "Acme-Ltd-2024-12-31";
    EXPECT_EQ(dialog_start_folder(environment), expected);
    EXPECT_TRUE(fs::is_directory(expected));
    // Deleting the tree between two calls proves that the second call makes the folder again and
    // doesn't rely on the first.
    fs::remove_all(papers);
    EXPECT_EQ(dialog_start_folder(environment), expected);
    EXPECT_TRUE(fs::is_directory(expected));
}

TEST_F(StartFolder, AFolderThatCannotBeMadeIsStillGiven) {
    // A regular file in the place of "Documents" makes creating anything beneath it fail. The
    // caller still gets the path, so a returned folder is not proof that it exists.
    std::ofstream(home_ / "Documents") << "a file where the folder would be";
    const FixedEnvironment environment({{"HOME", home_.string()}});
    EXPECT_EQ(dialog_start_folder(environment), home_ / "Documents" / "Zelvik" / "engagements");
}

}  // namespace
}  // namespace quarrow::commands

namespace quarrow::commands {
namespace {

// A row as one line: kind, title, filters, start folder, default name, path-invalid code and text.
std::string row_text(const FileDialogRow& row) {
    const FileDialogRequest& r = row.request;
    std::string out = r.kind == FileDialogRequest::Kind::open ? "open" : "save";
    out += " | " + r.title + " |";
    // The semicolon closes each filter, so one filter with two extensions reads differently from
    // two filters with one each.
    for (const FileDialogFilter& filter : r.filters) {
        out += " " + filter.name + ":";
        for (const std::string& extension : filter.extensions) out += " " + extension;
        out += ";";
    }
    // A dash marks an absent start folder, and likewise an absent default name below.
    out += " | " + (r.start_folder ? r.start_folder->string() : std::string("-"));
    out += " | " + r.default_name.value_or("-");
    out += " | " + std::string(row.path_invalid_code) + " " + std::string(row.path_invalid_message);
    return out;
}

// Comparing the whole line means that a change to a title, filter, code or message has to be made
// here as well.
TEST(FileDialogTable, EveryRow) {
    const std::filesystem::path start("/home/u/Documents/Zelvik/engagements");
    EXPECT_EQ(row_text(source_workbook_dialog()),
              "open | Choose Quarrow source workbook | Excel workbook: xlsx; | - | - | AUDIT_WORKBOOK_PATH_INVALID The "
              "selected workbook path is invalid.");
    EXPECT_EQ(row_text(account_code_list_dialog()),
              "open | Choose the sheet of account codes for this section | Excel workbook: xlsx; | - | - | "
              "AUDIT_CODE_LIST_PATH_INVALID The selected account-code list path is invalid.");
    EXPECT_EQ(row_text(trial_balance_dialog()),
              "open | Choose the trial balance for this section | Excel workbook: xlsx; | - | - | "
              "AUDIT_TRIAL_BALANCE_PATH_INVALID The selected trial balance path is invalid.");
    EXPECT_EQ(row_text(engagement_ledger_dialog(start)),
              "open | Import the engagement's general ledger | Excel workbook: xlsx xls; Clarvo interchange: json; | " +
                  start.string() + " | - | AUDIT_WORKBOOK_PATH_INVALID The selected workbook path is invalid.");
    EXPECT_EQ(row_text(open_engagement_dialog(std::nullopt)),
              "open | Open Quarrow engagement | Quarrow engagement: json; | - | - | AUDIT_ENGAGEMENT_OPEN_PATH_INVALID "
              "The selected engagement path is invalid.");
    // A name of only white space counts as no name, so the fallback "audit-engagement" is used.
    EXPECT_EQ(row_text(save_engagement_dialog(start, " \t ")),
              "save | Save Quarrow engagement | Quarrow engagement: json; | " + start.string() +
                  " | audit-engagement.json | AUDIT_ENGAGEMENT_SAVE_PATH_INVALID The selected engagement save path is "
                  "invalid.");
    // ".JSON" is dropped, the colon turns into a space that merges with the next one, and ".json"
    // is added.
    EXPECT_EQ(save_engagement_dialog(start, "Acme: FY24.JSON").request.default_name, "Acme FY24.json");
    EXPECT_EQ(row_text(export_dialog(start, "Revenue | debits.xlsx")),
              "save | Export Quarrow working paper | Excel working paper: xlsx; | " + start.string() +
                  " | Revenue debits.xlsx | AUDIT_EXPORT_PATH_INVALID The selected export path is invalid.");
    EXPECT_EQ(export_dialog(std::nullopt, "").request.default_name, "Quarrow working paper.xlsx");
    // This dialog takes no suggested name; its default name is fixed.
    EXPECT_EQ(row_text(gl_template_dialog(start)),
              "save | Save the Zelvik GL template | Excel workbook: xlsx; | " + start.string() +
                  " | Zelvik GL Template.xlsx | AUDIT_TEMPLATE_PATH_INVALID The selected template path is invalid.");
}

TEST(AskForFile, CancelledChosenOrNotALocalFile) {
    // One scripted answer per call, in this order, so the calls below can't be rearranged. An
    // empty outer optional is a cancel; a choice holding no path is a file that has no local path.
    ScriptedDialogService dialogs({std::nullopt, FileDialogChoice{std::nullopt}, FileDialogChoice{"/data/gl.xlsx"}});
    const auto cancelled = ask_for_file(dialogs, trial_balance_dialog());
    // Cancelling is a success with an empty value, not an error. The outer result is asserted
    // first because the next line dereferences it.
    ASSERT_TRUE(cancelled.has_value());
    EXPECT_EQ(*cancelled, std::nullopt);
    const auto remote = ask_for_file(dialogs, trial_balance_dialog());
    ASSERT_FALSE(remote.has_value());
    // The error comes from the row passed in, so the same kind of choice gives another code and
    // text in another dialog.
    EXPECT_EQ(remote.error(),
              CommandError::make("AUDIT_TRIAL_BALANCE_PATH_INVALID", "The selected trial balance path is invalid."));
    const auto chosen = ask_for_file(dialogs, trial_balance_dialog());
    ASSERT_TRUE(chosen.has_value());
    EXPECT_EQ(*chosen, std::filesystem::path("/data/gl.xlsx"));
}

}  // namespace
}  // namespace quarrow::commands
