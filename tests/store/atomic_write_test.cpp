#include "store/atomic_write.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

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
        ASSERT_FALSE(written.has_value());
        EXPECT_EQ(written.error(), GetParam().text);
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
        // The rename has happened; only the folder's flush failed.
        FailingStep{"sync_folder", detail::FileStep::sync_folder, "Cannot replace file: Input/output error", true}),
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

}  // namespace
}  // namespace quarrow::store
