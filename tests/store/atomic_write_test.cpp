#include "store/atomic_write.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <ostream>
#include <string>

#include "platform/json/json_text.h"
#include "store/file_steps_detail.h"
#include "store_test_support.h"

namespace quarrow::store {
namespace {

using platform::JsonValue;
using testing::folder_listing;
using testing::InjectedFault;
using testing::name_taken;
using testing::read_bytes;
using testing::ScratchFolder;
using testing::write_bytes;

// Built in code, so its members are in no particular order.
JsonValue sample_value() {
    return JsonValue::object({
        {"zeta", JsonValue::array({JsonValue::u64(1), JsonValue::string("two"), JsonValue::null()})},
        {"alpha", JsonValue::object({{"y", JsonValue::boolean(true)}, {"b", JsonValue::i64(-3)}})},
        {"empty list", JsonValue::array()},
        {"empty object", JsonValue::object()},
    });
}

constexpr std::string_view kSampleStored =
    "{\n"
    "  \"alpha\": {\n"
    "    \"b\": -3,\n"
    "    \"y\": true\n"
    "  },\n"
    "  \"empty list\": [],\n"
    "  \"empty object\": {},\n"
    "  \"zeta\": [\n"
    "    1,\n"
    "    \"two\",\n"
    "    null\n"
    "  ]\n"
    "}";

TEST(AtomicWrite, WritesTheStoredFormIntoNewFolders) {
    ScratchFolder dir;
    const std::string target = dir / "new/deeper/settings.json";
    ASSERT_TRUE(write_file_atomically(target, sample_value()).has_value());
    EXPECT_EQ(read_bytes(target), kSampleStored);
    EXPECT_FALSE(name_taken(dir / "new/deeper/settings.tmp"));
    // The stored form reads back to the same value.
    EXPECT_EQ(platform::parse_json(*read_bytes(target)).value(), platform::parse_json(kSampleStored).value());
}

TEST(AtomicWrite, ReplacesAnExistingFileAndAStaleTemporaryFile) {
    ScratchFolder dir;
    write_bytes(dir / "a.json", "old");
    write_bytes(dir / "a.tmp", "stale, longer than what replaces it");
    ASSERT_TRUE(write_bytes_atomically(dir / "a.json", "new").has_value());
    EXPECT_EQ(read_bytes(dir / "a.json"), "new");
    EXPECT_FALSE(name_taken(dir / "a.tmp"));
}

// A step that fails, and the text the write answers: its failure, or once the file is renamed into
// place the reason it is not confirmed on disk.
struct FailingStep {
    std::string name;
    detail::FileStep step;
    std::string text;
    bool target_replaced;
};

void PrintTo(const FailingStep& c, std::ostream* os) { *os << c.name; }

class AtomicWriteFailure : public ::testing::TestWithParam<FailingStep> {};

TEST_P(AtomicWriteFailure, ReportsTheStepAndNeverLeavesAHalfWrittenTarget) {
    ScratchFolder dir;
    const std::string target = dir / "a.json";
    write_bytes(target, "old");
    const std::string bytes(10000, 'n');
    {
        InjectedFault fault(GetParam().step, EIO);
        const auto written = write_bytes_atomically(target, bytes);
        if (GetParam().target_replaced) {
            ASSERT_TRUE(written.has_value()) << written.error();
            EXPECT_EQ(written->not_confirmed_on_disk, GetParam().text);
        } else {
            ASSERT_FALSE(written.has_value());
            EXPECT_EQ(written.error(), GetParam().text);
        }
    }
    // The target is the old file or the whole new one, never a part of the new one.
    EXPECT_EQ(read_bytes(target), GetParam().target_replaced ? bytes : "old");
    // A temporary file left behind is overwritten by the next write.
    ASSERT_TRUE(write_bytes_atomically(target, "next").has_value());
    EXPECT_EQ(read_bytes(target), "next");
}

INSTANTIATE_TEST_SUITE_P(
    Steps, AtomicWriteFailure,
    ::testing::Values(
        FailingStep{"create_folder", detail::FileStep::create_folder, "Cannot create directory: Input/output error",
                    false},
        FailingStep{"open_temp", detail::FileStep::open_temp, "Cannot write temp file: Input/output error", false},
        FailingStep{"write_temp", detail::FileStep::write_temp, "Cannot write temp file: Input/output error", false},
        FailingStep{"sync_temp", detail::FileStep::sync_temp, "Cannot flush temp file to disk: Input/output error",
                    false},
        FailingStep{"rename_temp", detail::FileStep::rename_temp, "Cannot replace file: Input/output error", false},
        // The rename has happened: the write is done, only the folder's flush failed.
        FailingStep{"sync_folder", detail::FileStep::sync_folder, "Input/output error", true}),
    [](const auto& info) { return info.param.name; });

TEST(AtomicWrite, NeverFollowsALinkOrWaitsOnAPipeAtTheTemporaryName) {
    ScratchFolder dir;
    write_bytes(dir / "elsewhere.txt", "keep");
    std::filesystem::create_symlink(dir / "elsewhere.txt", dir / "a.tmp");
    const auto through_link = write_bytes_atomically(dir / "a.json", "new");
    ASSERT_FALSE(through_link.has_value());
    EXPECT_TRUE(through_link.error().starts_with("Cannot write temp file: ")) << through_link.error();
    EXPECT_EQ(read_bytes(dir / "elsewhere.txt"), "keep");
    EXPECT_FALSE(name_taken(dir / "a.json"));

    ASSERT_EQ(::mkfifo((dir / "b.tmp").c_str(), 0600), 0);
    const auto into_pipe = write_bytes_atomically(dir / "b.json", "new");
    ASSERT_FALSE(into_pipe.has_value());
    EXPECT_TRUE(into_pipe.error().starts_with("Cannot write temp file: ")) << into_pipe.error();
}

// A file left at the temporary name may be a second link to someone else's file: only its name
// goes, its bytes stay where they are.
TEST(AtomicWrite, NeverWritesIntoAFileLinkedAtTheTemporaryName) {
    ScratchFolder dir;
    ScratchFolder elsewhere;
    write_bytes(elsewhere / "notes.txt", "keep");
    ASSERT_EQ(::link((elsewhere / "notes.txt").c_str(), (dir / "a.tmp").c_str()), 0);
    ASSERT_TRUE(write_bytes_atomically(dir / "a.json", "new").has_value());
    EXPECT_EQ(read_bytes(dir / "a.json"), "new");
    EXPECT_EQ(read_bytes(elsewhere / "notes.txt"), "keep");
    EXPECT_FALSE(name_taken(dir / "a.tmp"));
}

using Listing = std::vector<std::pair<std::string, std::string>>;

TEST(FreshTempReplace, ReplacesTheFileWholeAndLeavesNothingElse) {
    ScratchFolder dir;
    const std::string target = dir / "Template.xlsx";
    write_bytes(target, "an older template, longer than the new one");
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    ASSERT_TRUE(replace_through_fresh_temp(target, "PK new").has_value());
    EXPECT_EQ(folder_listing(dir.path()), (Listing{{"Template.xlsx", "PK new"}}));
    struct stat st{};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    // A missing target is simply created.
    ASSERT_TRUE(replace_through_fresh_temp(dir / "second.xlsx", "PK").has_value());
    EXPECT_EQ(read_bytes(dir / "second.xlsx"), "PK");
}

TEST(FreshTempReplace, RefusesALinkAFolderOrAPipeAndTouchesNothing) {
    ScratchFolder dir;
    write_bytes(dir / "kept.json", "engagement");
    std::filesystem::create_symlink(dir / "kept.json", dir / "link.xlsx");
    std::filesystem::create_directory(dir / "folder.xlsx");
    ASSERT_EQ(::mkfifo((dir / "pipe.xlsx").c_str(), 0600), 0);
    for (const auto& [name, text] : std::vector<std::pair<std::string, std::string>>{
             {"link.xlsx", "'link.xlsx' cannot be accessed through a symbolic link."},
             {"folder.xlsx", "'folder.xlsx' is not a regular file."},
             {"pipe.xlsx", "'pipe.xlsx' is not a regular file."}}) {
        const auto written = replace_through_fresh_temp(dir / name, "PK");
        ASSERT_FALSE(written.has_value()) << name;
        EXPECT_EQ(written.error(), text);
    }
    // Listing the folder would read the pipe and wait.
    std::filesystem::remove(dir / "pipe.xlsx");
    EXPECT_EQ(folder_listing(dir.path()),
              (Listing{{"folder.xlsx", "<folder>"}, {"kept.json", "engagement"}, {"link.xlsx", "<link>"}}));
}

class FreshTempReplaceFailure : public ::testing::TestWithParam<FailingStep> {};

TEST_P(FreshTempReplaceFailure, KeepsTheOldFileAndRemovesTheTemporary) {
    ScratchFolder dir;
    const std::string target = dir / "t.xlsx";
    write_bytes(target, "old");
    const std::string bytes(10000, 'n');
    {
        InjectedFault fault(GetParam().step, EIO);
        const auto written = replace_through_fresh_temp(target, bytes);
        ASSERT_FALSE(written.has_value());
        EXPECT_EQ(written.error(), GetParam().text);
    }
    EXPECT_EQ(folder_listing(dir.path()), (Listing{{"t.xlsx", GetParam().target_replaced ? bytes : "old"}}));
}

INSTANTIATE_TEST_SUITE_P(
    Steps, FreshTempReplaceFailure,
    ::testing::Values(FailingStep{"open_temp", detail::FileStep::open_temp, "Input/output error", false},
                      FailingStep{"write_temp", detail::FileStep::write_temp, "Input/output error", false},
                      FailingStep{"sync_temp", detail::FileStep::sync_temp, "Input/output error", false},
                      FailingStep{"rename_temp", detail::FileStep::rename_temp, "Input/output error", false},
                      FailingStep{"sync_folder", detail::FileStep::sync_folder, "Input/output error", true}),
    [](const auto& info) { return info.param.name; });

// A workbook and its packet, as the sample's folder holds them.
struct PairFolder {
    ScratchFolder dir;
    std::string pk_bytes = std::string(5000, 'w');
    std::string json_bytes = std::string(5000, 'j');

    PairFolder() {
        write_bytes(dir / "s.xlsx", "old workbook");
        write_bytes(dir / "s.json", "old packet");
    }
    std::expected<void, ReplacedFilesError> replace() const {
        const ReplacedFile files[] = {{dir / "s.xlsx", dir / "s.xlsx.tmp", pk_bytes},
                                      {dir / "s.json", dir / "s.tmp", json_bytes}};
        return replace_files_together(dir.path(), files);
    }
};

TEST(FilesReplacedTogether, ReplaceBothAndLeaveNoTemporary) {
    PairFolder pair;
    write_bytes(pair.dir / "s.tmp", "stale temporary, longer than anything");
    ASSERT_TRUE(pair.replace().has_value());
    EXPECT_EQ(folder_listing(pair.dir.path()), (Listing{{"s.json", pair.json_bytes}, {"s.xlsx", pair.pk_bytes}}));
}

struct PairFailure {
    std::string name;
    detail::FileStep step;
    int occurrence;
    std::optional<std::size_t> file;
    std::string text;
    bool workbook_replaced;
};

void PrintTo(const PairFailure& c, std::ostream* os) { *os << c.name; }

class FilesReplacedTogetherFailure : public ::testing::TestWithParam<PairFailure> {};

TEST_P(FilesReplacedTogetherFailure, LeavesTheEarlierPairAndNoTemporary) {
    const PairFailure& c = GetParam();
    PairFolder pair;
    {
        InjectedFault fault(c.step, EIO, c.occurrence);
        const auto written = pair.replace();
        ASSERT_FALSE(written.has_value());
        EXPECT_EQ(written.error(), (ReplacedFilesError{c.file, c.text}));
    }
    const bool packet_replaced = c.step == detail::FileStep::sync_folder;
    EXPECT_EQ(folder_listing(pair.dir.path()),
              (Listing{{"s.json", packet_replaced ? pair.json_bytes : "old packet"},
                       {"s.xlsx", c.workbook_replaced ? pair.pk_bytes : "old workbook"}}));
}

INSTANTIATE_TEST_SUITE_P(Steps, FilesReplacedTogetherFailure,
                         ::testing::Values(PairFailure{"lock_folder", detail::FileStep::lock_folder, 1, std::nullopt,
                                                       "Cannot lock the folder: Input/output error", false},
                                           PairFailure{"open_first_temp", detail::FileStep::open_temp, 1, 0,
                                                       "Cannot write temp file: Input/output error", false},
                                           PairFailure{"write_second_temp", detail::FileStep::write_temp, 2, 1,
                                                       "Cannot write temp file: Input/output error", false},
                                           PairFailure{"sync_second_temp", detail::FileStep::sync_temp, 2, 1,
                                                       "Cannot flush temp file to disk: Input/output error", false},
                                           PairFailure{"rename_first", detail::FileStep::rename_temp, 1, 0,
                                                       "Cannot replace file: Input/output error", false},
                                           // The workbook is already in place when the packet's rename fails.
                                           PairFailure{"rename_second", detail::FileStep::rename_temp, 2, 1,
                                                       "Cannot replace file: Input/output error", true},
                                           PairFailure{"sync_folder", detail::FileStep::sync_folder, 1, std::nullopt,
                                                       "Cannot replace file: Input/output error", true}),
                         [](const auto& info) { return info.param.name; });

TEST(FilesReplacedTogether, RefuseAFolderAtATargetBeforeWritingAnything) {
    PairFolder pair;
    std::filesystem::remove(pair.dir / "s.xlsx");
    std::filesystem::create_directory(pair.dir / "s.xlsx");
    const auto written = pair.replace();
    ASSERT_FALSE(written.has_value());
    EXPECT_EQ(written.error(), (ReplacedFilesError{0, "'s.xlsx' is not a regular file."}));
    EXPECT_EQ(folder_listing(pair.dir.path()), (Listing{{"s.json", "old packet"}, {"s.xlsx", "<folder>"}}));
}

}  // namespace
}  // namespace quarrow::store
