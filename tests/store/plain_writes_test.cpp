// Files written where they stand: a new file never lands on anything already there and never stays
// half written; an in-place write replaces the whole of what was there.
#include "store/plain_writes.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "store/store_test_support.h"

namespace quarrow::store {
namespace {

using testing::InjectedFault;
using testing::name_taken;
using testing::read_bytes;
using testing::ScratchFolder;
using testing::write_bytes;

TEST(WriteNewFile, WritesAFileThatDidNotExist) {
    ScratchFolder dir;
    ASSERT_TRUE(write_new_file(dir / "paper.xlsx", "PK\x03\x04 bytes"));
    EXPECT_EQ(read_bytes(dir / "paper.xlsx"), "PK\x03\x04 bytes");
}

TEST(WriteNewFile, LeavesWhateverHasTheNameUntouched) {
    ScratchFolder dir;
    write_bytes(dir / "paper.xlsx", "earlier export");
    write_bytes(dir / "elsewhere.txt", "keep");
    std::filesystem::create_symlink(dir / "elsewhere.txt", dir / "link.xlsx");
    // A check that follows links would report this name as free, and an ordinary open for writing
    // would then create missing.txt through it. The last line of the test looks for that.
    std::filesystem::create_symlink(dir / "missing.txt", dir / "dangling.xlsx");
    for (const char* name : {"paper.xlsx", "link.xlsx", "dangling.xlsx"}) {
        const auto written = write_new_file(dir / name, "new");
        ASSERT_FALSE(written) << name;
        EXPECT_EQ(written.error().kind, NewFileError::Kind::already_exists) << name;
    }
    EXPECT_EQ(read_bytes(dir / "paper.xlsx"), "earlier export");
    EXPECT_EQ(read_bytes(dir / "elsewhere.txt"), "keep");
    EXPECT_FALSE(name_taken(dir / "missing.txt"));
}

TEST(WriteNewFile, RemovesAFileItCouldNotWriteWhole) {
    ScratchFolder dir;
    {
        // The kind tells whether a file was made. Running out of space comes while writing, so it
        // is write_failed and the file has to be removed; the absent folder below stops the file
        // from being made at all and gives create_failed.
        InjectedFault fault(detail::FileStep::write_in_place, ENOSPC);
        const auto written = write_new_file(dir / "paper.xlsx", std::string(10000, 'x'));
        ASSERT_FALSE(written);
        EXPECT_EQ(written.error(), (NewFileError{NewFileError::Kind::write_failed, "No space left on device"}));
    }
    EXPECT_FALSE(name_taken(dir / "paper.xlsx"));

    const auto no_folder = write_new_file(dir / "absent/paper.xlsx", "new");
    ASSERT_FALSE(no_folder);
    EXPECT_EQ(no_folder.error(), (NewFileError{NewFileError::Kind::create_failed, "No such file or directory"}));
}

// Every step after the file exists, failed through the seam, leaves no file behind.
TEST(WriteNewFile, RemovesTheFileWhenAnyLaterStepFails) {
    // A failed sync counts as a failed write even though the bytes were written: the caller gets
    // write_failed and no file, and the name is free for another try. Each pass has its own folder
    // and fault, so nothing carries over to the next.
    for (const auto step :
         {detail::FileStep::write_in_place, detail::FileStep::sync_new, detail::FileStep::sync_folder}) {
        ScratchFolder dir;
        InjectedFault fault(step, EIO);
        const auto written = write_new_file(dir / "paper.xlsx", "PK bytes");
        ASSERT_FALSE(written) << static_cast<int>(step);
        EXPECT_EQ(written.error(), (NewFileError{NewFileError::Kind::write_failed, "Input/output error"}));
        EXPECT_FALSE(name_taken(dir / "paper.xlsx")) << static_cast<int>(step);
    }
    ScratchFolder dir;
    // Failing the creation itself gives the other kind, since there is no file to take back.
    InjectedFault fault(detail::FileStep::create_new, EACCES);
    const auto refused = write_new_file(dir / "paper.xlsx", "PK bytes");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), (NewFileError{NewFileError::Kind::create_failed, "Permission denied"}));
    EXPECT_FALSE(name_taken(dir / "paper.xlsx"));
}

// What counts is that the file is gone, so the second call, with nothing left to remove, succeeds
// as well and a caller may repeat it.
TEST(RemoveNewFile, TakesBackTheFileAndCountsOneAlreadyGoneAsDone) {
    ScratchFolder dir;
    ASSERT_TRUE(write_new_file(dir / "paper.xlsx", "PK bytes"));
    EXPECT_TRUE(remove_new_file(dir / "paper.xlsx"));
    EXPECT_FALSE(name_taken(dir / "paper.xlsx"));
    EXPECT_TRUE(remove_new_file(dir / "paper.xlsx"));
}

}  // namespace
}  // namespace quarrow::store
