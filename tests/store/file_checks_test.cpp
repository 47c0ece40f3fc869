/*
 * Pins down the file rules of a JSON document store on a real file system: which document paths
 * are accepted, how sibling, temporary and preserved-copy names are derived, and what happens to
 * leftovers and damaged files. Tests that need files build them in a ScratchFolder of their own,
 * several through furnish(), so one test's files never decide another's result. Within a test the
 * steps do build on each other: a link, folder or copy made early settles which name is free
 * later. Failures the disk would not give on demand come from fault objects and an injector hook.
 * Expected errors pair a message with a code that starts with the prefix the caller passed in.
 */
#include "store/file_checks.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <ostream>
#include <string>

#include "store/file_steps_detail.h"
#include "store_test_support.h"
#include "support/case_names.h"

namespace quarrow::store {
namespace {

using testing::InjectedFault;
using testing::name_taken;
using testing::read_bytes;
using testing::ScratchFolder;
using testing::write_bytes;

// What a folder holds before a path check: a file, a folder, a link or a pipe under each name.
void furnish(const ScratchFolder& dir) {
    write_bytes(dir / "plain.txt", "x");
    std::filesystem::create_directory(dir / "sub");
    std::filesystem::create_directory(dir / "folder.json");
    // A link to a folder and a link to a file get opposite answers in the path check:
    // linked-sub/audit.json passes and comes back as sub/audit.json, while link.json as the
    // document itself is refused.
    std::filesystem::create_symlink(dir / "sub", dir / "linked-sub");
    write_bytes(dir / "target.json", "{}");
    std::filesystem::create_symlink(dir / "target.json", dir / "link.json");
    ::mkfifo((dir / "pipe.json").c_str(), 0600);
    // Neither with-folder-backup.json nor with-link-backup.json is created, only their .bak
    // siblings. A missing document passes by itself, so a refusal of these two paths can only come
    // from the backup.
    std::filesystem::create_directory(dir / "with-folder-backup.json.bak");
    std::filesystem::create_symlink(dir / "target.json", dir / "with-link-backup.json.bak");
}

struct PathCase {
    std::string path;  // "{dir}" stands for the test's folder
    std::string code;  // empty: the check passes
    std::string message;
    std::string checked;  // when it passes: the checked path, "{dir}" again
};

// googletest finds this by argument-dependent lookup and prints the path for a failing case.
// Without it the parameter would show up as a dump of raw bytes.
void PrintTo(const PathCase& c, std::ostream* os) { *os << c.path; }

// Leaves the code empty, which is what the test body branches on; fails() leaves the checked path
// empty instead, as it is not read for a failing case.
PathCase passes(std::string path, std::string checked) { return {std::move(path), "", "", std::move(checked)}; }
PathCase fails(std::string path, std::string code, std::string message) {
    return {std::move(path), std::move(code), std::move(message), ""};
}

// Replaces each "{dir}", 5 characters long, and searches again from the start of the text. The
// loop ends only because the folder's path does not itself contain "{dir}".
std::string fill(std::string text, const std::string& dir) {
    for (auto at = text.find("{dir}"); at != std::string::npos; at = text.find("{dir}")) text.replace(at, 5, dir);
    return text;
}

class DocumentPathCheck : public ::testing::TestWithParam<PathCase> {};

// The folder is made and furnished anew for each parameter, so the cases may run in any order or
// alone. A passing case compares the full resolved path, so the scratch folder's own path must
// already be free of links for the two strings to match.
TEST_P(DocumentPathCheck, GivesTheCheckedPathOrTheFirstFailure) {
    ScratchFolder dir;
    furnish(dir);
    const PathCase& c = GetParam();
    const auto checked = check_document_path("AUDIT_ENGAGEMENT", "engagement", fill(c.path, dir.path()));
    if (c.code.empty()) {
        // The streamed text is evaluated only when the assertion fails, which is the one situation
        // where checked holds an error to read. The same goes for *checked in the other branch.
        ASSERT_TRUE(checked.has_value()) << checked.error().code << ": " << checked.error().message();
        EXPECT_EQ(*checked, fill(c.checked, dir.path()));
    } else {
        ASSERT_FALSE(checked.has_value()) << *checked;
        EXPECT_EQ(checked.error().code, c.code);
        EXPECT_EQ(checked.error().message(), fill(c.message, dir.path()));
    }
}

// The cases also fix which check answers first: "{dir}/sub/../audit.json" is refused for its "..",
// though it would resolve to a fine path. ".json" passes as a name that is all extension, "json"
// without a dot does not, and upper case is accepted and kept. A trailing "/" or "/." leaves no
// file name. The "\xff" byte is not valid UTF-8; its escape ends at the dot, whereas a following
// letter from a to f would be read into it. Test names must be unique and free of characters such
// as "/", hence the index and the name function.
INSTANTIATE_TEST_SUITE_P(
    Cases, DocumentPathCheck,
    ::testing::Values(
        passes("{dir}/audit-engagement.json", "{dir}/audit-engagement.json"),
        passes("{dir}/Audit-Engagement.JSON", "{dir}/Audit-Engagement.JSON"),
        passes("{dir}/./sub/./audit.json", "{dir}/sub/audit.json"),
        passes("{dir}//sub//audit.json", "{dir}/sub/audit.json"),
        passes("{dir}/linked-sub/audit.json", "{dir}/sub/audit.json"), passes("{dir}/.json", "{dir}/.json"),
        fails("audit.json", "AUDIT_ENGAGEMENT_PATH_MUST_BE_ABSOLUTE",
              "Choose an absolute local Quarrow engagement path."),
        fails("", "AUDIT_ENGAGEMENT_PATH_MUST_BE_ABSOLUTE", "Choose an absolute local Quarrow engagement path."),
        fails("{dir}/sub/../audit.json", "AUDIT_ENGAGEMENT_PATH_TRAVERSAL_REJECTED",
              "engagement paths must not contain traversal components."),
        fails("{dir}/..", "AUDIT_ENGAGEMENT_PATH_TRAVERSAL_REJECTED",
              "engagement paths must not contain traversal components."),
        fails("/", "AUDIT_ENGAGEMENT_FILE_NAME_INVALID", "The engagement file requires a valid local filename."),
        fails("{dir}/audit.json/", "AUDIT_ENGAGEMENT_FILE_NAME_INVALID",
              "The engagement file requires a valid local filename."),
        fails("{dir}/audit.json/.", "AUDIT_ENGAGEMENT_FILE_NAME_INVALID",
              "The engagement file requires a valid local filename."),
        fails("{dir}/audit\xff.json", "AUDIT_ENGAGEMENT_FILE_NAME_INVALID",
              "The engagement file requires a valid local filename."),
        fails("{dir}/audit.json.txt", "AUDIT_ENGAGEMENT_FILE_EXTENSION_INVALID",
              "Quarrow engagements must use the .json extension."),
        fails("{dir}/json", "AUDIT_ENGAGEMENT_FILE_EXTENSION_INVALID",
              "Quarrow engagements must use the .json extension."),
        fails("{dir}/audit-engagement.txt", "AUDIT_ENGAGEMENT_FILE_EXTENSION_INVALID",
              "Quarrow engagements must use the .json extension."),
        fails("{dir}/missing/audit.json", "AUDIT_ENGAGEMENT_PARENT_UNAVAILABLE",
              "The selected engagement folder is unavailable: No such file or directory"),
        fails("{dir}/plain.txt/audit.json", "AUDIT_ENGAGEMENT_PARENT_NOT_DIRECTORY",
              "The selected engagement parent is not a directory."),
        fails("{dir}/link.json", "AUDIT_ENGAGEMENT_PATH_SYMLINK_REJECTED",
              "'link.json' cannot be accessed through a symbolic link."),
        fails("{dir}/folder.json", "AUDIT_ENGAGEMENT_PATH_NOT_REGULAR_FILE", "'folder.json' is not a regular file."),
        fails("{dir}/pipe.json", "AUDIT_ENGAGEMENT_PATH_NOT_REGULAR_FILE", "'pipe.json' is not a regular file."),
        fails("{dir}/with-folder-backup.json", "AUDIT_ENGAGEMENT_BACKUP_NOT_REGULAR_FILE",
              "'with-folder-backup.json.bak' is not a regular file."),
        fails("{dir}/with-link-backup.json", "AUDIT_ENGAGEMENT_BACKUP_SYMLINK_REJECTED",
              "'with-link-backup.json.bak' cannot be accessed through a symbolic link.")),
    [](const auto& info) { return quarrow::testing::case_name(info.index, info.param.path); });

// The prefix and the kind are separate arguments: "AUDIT_LEDGER" begins the code, while
// "engagement ledger" is put into the message and made plural there. The file need not exist,
// since the extension is refused without it.
TEST(DocumentPathCheck, NamesTheKindInItsMessages) {
    const auto checked = check_document_path("AUDIT_LEDGER", "engagement ledger", "/tmp/ledger.txt");
    ASSERT_FALSE(checked.has_value());
    EXPECT_EQ(checked.error(),
              DocumentStoreError::with_code("AUDIT_LEDGER_FILE_EXTENSION_INVALID",
                                            "Quarrow engagement ledgers must use the .json extension."));
}

TEST(FileNames, SiblingsTemporaryNamesAndDisplayNames) {
    // The suffix goes after the whole file name, extension included. A path with no file name, or
    // with one that is not valid UTF-8, gets the fixed name quarrow-project.json in the same
    // folder.
    EXPECT_EQ(sibling_path("/a/audit-engagement.json", "bak"), "/a/audit-engagement.json.bak");
    EXPECT_EQ(sibling_path("/a/audit-engagement.json", "corrupt.7"), "/a/audit-engagement.json.corrupt.7");
    EXPECT_EQ(sibling_path("/a/", "bak"), "/a/quarrow-project.json.bak");
    EXPECT_EQ(sibling_path("/a/bad\xff.json", "bak"), "/a/quarrow-project.json.bak");

    // Here the last extension is replaced, not added to, so a document and its backup get
    // different temporary names: a.json gives a.tmp and a.json.bak gives a.json.tmp. A leading dot
    // starts no extension, so ".json" becomes ".json.tmp", and the dot in the folder "a.b" is
    // ignored.
    EXPECT_EQ(temp_path_for("/a/audit-engagement.json"), "/a/audit-engagement.tmp");
    EXPECT_EQ(temp_path_for("/a/audit-engagement.json.bak"), "/a/audit-engagement.json.tmp");
    EXPECT_EQ(temp_path_for("/a/settings"), "/a/settings.tmp");
    EXPECT_EQ(temp_path_for("/a/.json"), "/a/.json.tmp");
    EXPECT_EQ(temp_path_for("/a.b/file"), "/a.b/file.tmp");

    EXPECT_EQ(display_file_name("/a/audit-engagement.json.corrupt.3"), "audit-engagement.json.corrupt.3");
    EXPECT_EQ(display_file_name("/a/"), "audit-project-evidence");
    EXPECT_EQ(display_file_name("/a/bad\xff.json"), "audit-project-evidence");
}

TEST(FileCheck, PassesMissingAndRegularFilesAndNamesTheRoleInItsCodes) {
    ScratchFolder dir;
    furnish(dir);
    // A missing file passes because the check is about what stands at a path, not whether
    // something does; a caller about to create the file can use it as well.
    EXPECT_TRUE(check_regular_file(dir / "absent.json", "AUDIT_LEDGER_READ").has_value());
    EXPECT_TRUE(check_regular_file(dir / "target.json", "AUDIT_LEDGER_READ").has_value());
    EXPECT_EQ(check_regular_file(dir / "link.json", "AUDIT_LEDGER_CORRUPT_EVIDENCE").error().code,
              "AUDIT_LEDGER_CORRUPT_EVIDENCE_SYMLINK_REJECTED");
    EXPECT_EQ(check_regular_file(dir / "sub", "AUDIT_LEDGER_TEMP").error(),
              DocumentStoreError::with_code("AUDIT_LEDGER_TEMP_NOT_REGULAR_FILE", "'sub' is not a regular file."));
    // Nothing can be at a path through a file: it is absent, as a missing one is.
    EXPECT_TRUE(check_regular_file(dir / "plain.txt/x.json", "AUDIT_LEDGER_PATH").has_value());
    // A look that failed otherwise is no answer.
    testing::FailedLook fault(dir / "target.json", EIO);
    // The same file passed earlier in this test, so the refusal comes from the failed look alone.
    // The expected text is built with os_error_text, so it does not depend on the system's wording
    // for EIO.
    EXPECT_EQ(check_regular_file(dir / "target.json", "AUDIT_LEDGER_PATH").error(),
              DocumentStoreError::with_code("AUDIT_LEDGER_PATH_METADATA_FAILED",
                                            "Cannot inspect 'target.json': " + detail::os_error_text(EIO)));
}

// Only "no such file" is absence: every other error of a look is passed on, whatever is there.
TEST(FileLook, TellsAbsenceOnlyFromNoSuchFile) {
    ScratchFolder dir;
    furnish(dir);
    // The result has two levels: an outer error number, and inside it an optional that is empty
    // for absence. Comparing with nullopt holds only for a successful look that found nothing, so
    // a failed look cannot pass as absence.
    EXPECT_EQ(look_at(dir / "absent.json"), std::nullopt);
    EXPECT_EQ(look_at(dir / "plain.txt/x.json"), std::nullopt);
    ASSERT_TRUE(look_at(dir / "target.json").has_value());
    EXPECT_TRUE(look_at(dir / "target.json")->has_value());
    // By default the link itself is described; with true as the second argument it is followed and
    // the target's type comes back.
    EXPECT_TRUE(S_ISLNK((*look_at(dir / "link.json"))->st_mode));
    EXPECT_TRUE(S_ISREG((*look_at(dir / "link.json", true))->st_mode));
    // The rows set the injected error against what is on disk: target.json exists yet ENOENT or
    // ENOTDIR makes it absent, and absent.json is missing yet EACCES or EIO is reported as an
    // error. The answer thus follows the error number alone.
    const struct {
        const char* name;
        int error;
        bool absent;
    } injected[] = {{"target.json", ENOENT, true},
                    {"target.json", ENOTDIR, true},
                    {"target.json", EIO, false},
                    {"absent.json", EACCES, false},
                    {"absent.json", EIO, false}};
    for (const auto& c : injected) {
        // The rows share the assertions below, so the trace is what tells which file and error a
        // failure belongs to.
        SCOPED_TRACE(std::string(c.name) + " " + detail::os_error_text(c.error));
        testing::FailedLook fault(dir / c.name, c.error);
        const auto looked = look_at(dir / c.name, true);
        if (c.absent) {
            EXPECT_EQ(looked, std::nullopt);
        } else {
            ASSERT_FALSE(looked.has_value());
            EXPECT_EQ(looked.error(), c.error);
        }
    }
}

TEST(StaleTemporaryFile, IsDeletedWhenRegularAndRefusedOtherwise) {
    ScratchFolder dir;
    // The document itself is never written in this test: the cleanup works from its name, from
    // which the temporary names are derived.
    const std::string active = dir / "audit-engagement.json";
    EXPECT_TRUE(remove_stale_temp("AUDIT_ENGAGEMENT", active).has_value());  // none there

    // These are the temporary names of the document and of its backup. A single cleanup for the
    // document must take the first and leave the second.
    write_bytes(dir / "audit-engagement.tmp", "{\"half");
    write_bytes(dir / "audit-engagement.json.tmp", "{\"backup half");
    ASSERT_TRUE(remove_stale_temp("AUDIT_ENGAGEMENT", active).has_value());
    EXPECT_FALSE(name_taken(dir / "audit-engagement.tmp"));
    EXPECT_TRUE(name_taken(dir / "audit-engagement.json.tmp"));  // the backup's is never removed here

    // A corrupt copy cut short under its temporary name is no evidence: it goes too.
    write_bytes(dir / "audit-engagement.json.corrupt.tmp", "{\"cut");
    ASSERT_TRUE(remove_stale_temp("AUDIT_ENGAGEMENT", active).has_value());
    EXPECT_FALSE(name_taken(dir / "audit-engagement.json.corrupt.tmp"));

    // The link's target holds known bytes, so the checks after the refusal can tell that the link
    // was neither removed nor followed to the file behind it.
    write_bytes(dir / "elsewhere.json", "keep");
    std::filesystem::create_symlink(dir / "elsewhere.json", dir / "audit-engagement.tmp");
    EXPECT_EQ(remove_stale_temp("AUDIT_ENGAGEMENT", active).error(),
              DocumentStoreError::with_code("AUDIT_ENGAGEMENT_TEMP_SYMLINK_REJECTED",
                                            "'audit-engagement.tmp' cannot be accessed through a symbolic link."));
    EXPECT_TRUE(name_taken(dir / "audit-engagement.tmp"));
    EXPECT_EQ(read_bytes(dir / "elsewhere.json"), "keep");

    // Removing a link takes away the link and not its target, which frees the name for the folder.
    std::filesystem::remove(dir / "audit-engagement.tmp");
    std::filesystem::create_directory(dir / "audit-engagement.tmp");
    EXPECT_EQ(remove_stale_temp("AUDIT_ENGAGEMENT", active).error().code, "AUDIT_ENGAGEMENT_TEMP_NOT_REGULAR_FILE");
}

// A copy's temporary names are the store's own: a file left at one by a copy cut short is removed,
// anything else there is passed over and left as it is.
TEST(CopyTemporaryNames, PassOverWhatIsNoLeftoverCopy) {
    ScratchFolder dir;
    const std::string active = dir / "a.json";
    // A free name and a name holding a regular file give the same answer, because a leftover there
    // is removed before the name is used again.
    EXPECT_EQ(corrupt_copy_temp_path_for(active), dir / "a.json.corrupt.tmp");
    write_bytes(dir / "a.json.corrupt.tmp", "{\"cut");
    EXPECT_EQ(corrupt_copy_temp_path_for(active), dir / "a.json.corrupt.tmp");

    std::filesystem::remove(dir / "a.json.corrupt.tmp");
    // With a folder at the first name the choice moves on to ".1", although a regular file stands
    // there: a leftover file does not block a name, only something of another kind does.
    std::filesystem::create_directory(dir / "a.json.corrupt.tmp");
    write_bytes(dir / "a.json.corrupt.tmp.1", "{\"cut");
    EXPECT_EQ(corrupt_copy_temp_path_for(active), dir / "a.json.corrupt.tmp.1");
    // The cleanup goes past the folder and still removes the leftover at ".1". A folder here is no
    // error, unlike one at the document's own temporary name, which is refused.
    ASSERT_TRUE(remove_stale_temp("AUDIT_LEDGER", active).has_value());
    EXPECT_FALSE(name_taken(dir / "a.json.corrupt.tmp.1"));
    EXPECT_TRUE(std::filesystem::is_directory(dir / "a.json.corrupt.tmp"));

    // The link points at nothing, so a test that followed it would report the name as free. It has
    // to count as occupied, giving ".2", and it must survive the cleanup.
    std::filesystem::create_symlink(dir / "nowhere", dir / "a.json.corrupt.tmp.1");
    EXPECT_EQ(corrupt_copy_temp_path_for(active), dir / "a.json.corrupt.tmp.2");
    ASSERT_TRUE(remove_stale_temp("AUDIT_LEDGER", active).has_value());
    EXPECT_TRUE(name_taken(dir / "a.json.corrupt.tmp.1"));
}

TEST(StaleTemporaryFile, ReportsAFailedDeletion) {
    ScratchFolder dir;
    // The file is really there, so the call has something to delete; with none there it would
    // simply succeed.
    write_bytes(dir / "a.tmp", "x");
    InjectedFault fault(detail::FileStep::remove_stale_temp, EACCES);
    EXPECT_EQ(remove_stale_temp("AUDIT_LEDGER", dir / "a.json").error(),
              DocumentStoreError::with_code("AUDIT_LEDGER_TEMP_CLEANUP_FAILED",
                                            "Cannot remove the stale project temporary file: Permission denied"));
}

TEST(CorruptCopies, TakeTheFirstFreeNameAndThenTheOverflowName) {
    ScratchFolder dir;
    const std::string active = dir / "audit-engagement.json";
    EXPECT_EQ(free_corrupt_copy_path(active), dir / "audit-engagement.json.corrupt");
    write_bytes(dir / "audit-engagement.json.corrupt", "");
    // The first copy carries no number and the sequence starts at 1, so with ".corrupt" and
    // ".corrupt.1" to ".corrupt.4" taken the next is ".corrupt.5".
    for (int n = 1; n <= 4; ++n) write_bytes(dir / ("audit-engagement.json.corrupt." + std::to_string(n)), "");
    EXPECT_EQ(free_corrupt_copy_path(active), dir / "audit-engagement.json.corrupt.5");

    // A link counts as taken whether or not its target exists, and a folder too: neither is
    // followed nor refused, the next name is taken.
    std::filesystem::create_symlink(dir / "audit-engagement.json.corrupt", dir / "audit-engagement.json.corrupt.5");
    std::filesystem::create_symlink(dir / "nowhere", dir / "audit-engagement.json.corrupt.6");
    std::filesystem::create_directory(dir / "audit-engagement.json.corrupt.7");
    EXPECT_EQ(free_corrupt_copy_path(active), dir / "audit-engagement.json.corrupt.8");
    write_bytes(active, "damaged");
    EXPECT_EQ(preserve_corrupt_file("AUDIT_ENGAGEMENT", active), dir / "audit-engagement.json.corrupt.8");
    // Writing a copy through the dangling link at ".6" would have created this file, so its
    // absence shows the link was not used.
    EXPECT_FALSE(std::filesystem::exists(dir / "nowhere"));
    // The kept backups' names are chosen by the same rule.
    EXPECT_EQ(free_sibling_path(active + ".bak", "kept"), active + ".bak.kept");
    std::filesystem::create_symlink(dir / "nowhere", active + ".bak.kept");
    EXPECT_EQ(free_sibling_path(active + ".bak", "kept"), active + ".bak.kept.1");

    // Fills the numbers up to 10000. The name is cleared first because ".6" is a dangling link,
    // through which a write would create "nowhere", and ".7" is a folder, which cannot be opened
    // for writing. The link at ".5" stays and still counts as taken.
    for (int n = 6; n <= 10000; ++n) {
        const std::string name = dir / ("audit-engagement.json.corrupt." + std::to_string(n));
        std::filesystem::remove(name);
        write_bytes(name, "");
    }
    EXPECT_EQ(free_corrupt_copy_path(active), dir / "audit-engagement.json.corrupt.overflow");
    const auto copy = preserve_corrupt_file("AUDIT_ENGAGEMENT", active);
    ASSERT_TRUE(copy.has_value()) << copy.error().message();
    EXPECT_EQ(*copy, dir / "audit-engagement.json.corrupt.overflow");
    EXPECT_EQ(read_bytes(*copy), "damaged");

    // With the overflow name taken too, nothing is overwritten and the damaged file stays.
    write_bytes(active, "damaged again");
    EXPECT_EQ(preserve_corrupt_file("AUDIT_ENGAGEMENT", active).error(),
              DocumentStoreError::with_code("AUDIT_ENGAGEMENT_CORRUPT_PRESERVATION_FAILED",
                                            "Damaged project evidence could not be preserved: File exists"));
    // The overflow copy still holds the bytes of the first damage and the document those of the
    // second, so the failed call changed neither.
    EXPECT_EQ(read_bytes(*copy), "damaged");
    EXPECT_EQ(read_bytes(active), "damaged again");
}

// The free kept name and the kept copies that stand are found from one listing of the folder and
// a look at each name it lists, never a look at each of the 10 001 numbers (a round trip each on a
// network share).
TEST(KeptNames, AreFoundFromOneListingOfTheFolder) {
    ScratchFolder dir;
    const std::string backup = dir / "acme.json.bak";
    // ".kept.01" and ".kept.x" resemble the sequence but are not in it: the first is not how 1 is
    // written, the second is no number. ".kept.9000" lies far beyond the first gap.
    for (const char* kept : {".kept", ".kept.1", ".kept.2", ".kept.9000", ".kept.01", ".kept.x"})
        write_bytes(backup + kept, "");
    std::filesystem::create_directory(backup + ".kept.3");
    int looks = 0;
    // Returning 0 injects no fault, so the real looks go on and are merely counted; the filter
    // leaves out looks at other paths. The lambda holds looks by reference and must be taken out
    // before that variable goes.
    detail::set_fault_injector([&looks](detail::FileStep step, const std::string& path) {
        if (step == detail::FileStep::look && path.find(".kept") != std::string::npos) ++looks;
        return 0;
    });
    // The folder at ".kept.3" occupies its number, so the first gap is 4 and not 3. Four taken
    // names precede it, yet a single look is made.
    EXPECT_EQ(free_sibling_path(backup, "kept"), backup + ".kept.4");
    EXPECT_EQ(looks, 1);
    looks = 0;
    const auto taken = taken_sibling_paths("AUDIT_ENGAGEMENT", "engagement", backup, "kept");
    // The injector is cleared before the assertion below, which returns from the test when it
    // fails and would otherwise leave the hook pointing at a dead variable.
    detail::set_fault_injector({});
    ASSERT_TRUE(taken.has_value()) << taken.error().message();
    // Regular files only, in their numbers' order; names that are no number of the sequence are none.
    EXPECT_EQ(*taken, (std::vector<std::string>{backup + ".kept", backup + ".kept.1", backup + ".kept.2",
                                                backup + ".kept.9000"}));
    // The five are ".kept" and the numbers 1, 2, 3 and 9000. The folder at 3 needs a look to be
    // left out of the result; ".kept.01" and ".kept.x" are dropped by name, without one.
    EXPECT_EQ(looks, 5);
}

TEST(CorruptCopies, CopyTheBytesAndLeaveNoPartialCopyBehind) {
    ScratchFolder dir;
    const std::string active = dir / "a.json";
    const std::string damaged(3 << 20, '\x01');  // beyond one copying stretch
    write_bytes(active, damaged);
    const auto copy = preserve_corrupt_file("AUDIT_LEDGER", active);
    ASSERT_TRUE(copy.has_value());
    EXPECT_EQ(read_bytes(*copy), damaged);
    // Preserving copies the damaged document and does not move it, so it must still be there in
    // full.
    EXPECT_EQ(read_bytes(active), damaged);

    InjectedFault fault(detail::FileStep::copy_corrupt, ENOSPC, 2);
    EXPECT_EQ(
        preserve_corrupt_file("AUDIT_LEDGER", active).error(),
        DocumentStoreError::with_code("AUDIT_LEDGER_CORRUPT_PRESERVATION_FAILED",
                                      "Damaged project evidence could not be preserved: No space left on device"));
    // The first copy holds "a.json.corrupt", so the failed one would have become ".1". Neither
    // that name nor the temporary one may remain, or a partial copy could later be taken for
    // evidence.
    EXPECT_FALSE(name_taken(dir / "a.json.corrupt.1"));
    EXPECT_FALSE(name_taken(dir / "a.json.corrupt.tmp"));
}

TEST(CorruptCopies, RemoveALeftoverTemporaryCopyWithoutTruncatingTheEvidenceItSharesBytesWith) {
    ScratchFolder dir;
    const std::string active = dir / "a.json";
    write_bytes(dir / "a.json.corrupt", "first evidence");
    // Left by a copy killed between giving its name and removing its temporary one.
    ASSERT_EQ(::link((dir / "a.json.corrupt").c_str(), (dir / "a.json.corrupt.tmp").c_str()), 0);
    write_bytes(active, "damaged");
    // Both names are hard links to one file, so opening the temporary one with truncation would
    // empty the earlier evidence as well. Unlinking it first removes just that name and leaves the
    // bytes under "a.json.corrupt".
    const auto copy = preserve_corrupt_file("AUDIT_LEDGER", active);
    ASSERT_TRUE(copy.has_value()) << copy.error().message();
    EXPECT_EQ(*copy, dir / "a.json.corrupt.1");
    EXPECT_EQ(read_bytes(dir / "a.json.corrupt"), "first evidence");
    EXPECT_EQ(read_bytes(*copy), "damaged");
    EXPECT_FALSE(name_taken(dir / "a.json.corrupt.tmp"));
}

TEST(RegularFileRead, ReadsFilesAndRefusesPipesWithoutWaiting) {
    ScratchFolder dir;
    furnish(dir);
    EXPECT_EQ(read_regular_file(dir / "target.json"), "{}");
    EXPECT_EQ(read_regular_file(dir / "link.json"), "{}");
    // Links are followed by default; false as the second argument turns the same path into a
    // failure.
    EXPECT_FALSE(read_regular_file(dir / "link.json", false).has_value());
    // Opening a pipe to read normally blocks until a writer opens it, and none ever does here, so
    // a read that waited would hang the test instead of failing it.
    EXPECT_FALSE(read_regular_file(dir / "pipe.json").has_value());
    // The error is the system's text itself, with no code or file name around it.
    EXPECT_EQ(read_regular_file(dir / "sub").error(), "Is a directory");
    EXPECT_EQ(read_regular_file(dir / "absent").error(), "No such file or directory");
}

}  // namespace
}  // namespace quarrow::store
