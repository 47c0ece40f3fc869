// The program's end of the bridge reads a call's lengths, offsets and descriptor index from the
// web process, which renders whatever the page loads: a hostile call is refused with its reason
// and nothing is read outside the shared memory it came with.

#include "shell/bridge_call.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "shell/bridge_protocol.h"

namespace {

using namespace quarrow;

constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

struct Part {
    std::string key;
    std::uint64_t offset;
    std::uint64_t length;
};

struct HostileCall {
    const char* name;
    std::size_t memory_size;  // bytes of sealed memory handed over
    gint32 index;             // of the descriptor, in a list holding one
    std::uint64_t text_length;
    std::vector<Part> parts;
    const char* reason;  // empty: the call is taken
};

// A sealed memory file of `size` bytes: '{' then '"' over and over, an unterminated string that a
// reader let past the end would run on reading.
int sealed_memory(std::size_t size) {
    std::string bytes(size, '"');
    if (size > 0) bytes[0] = '{';
    const std::array pieces{platform::as_piece(bytes)};
    auto fd = platform::write_sealed_memory(pieces);
    EXPECT_TRUE(fd.has_value());
    return fd.value_or(-1);
}

GVariant* call_parameters(gint32 index, std::uint64_t text_length, const std::vector<Part>& parts) {
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("a(stt)"));
    for (const Part& part : parts) {
        g_variant_builder_add(&builder, "(stt)", part.key.c_str(), static_cast<guint64>(part.offset),
                              static_cast<guint64>(part.length));
    }
    return g_variant_ref_sink(
        g_variant_new(shell::CALL_PARAMETERS, "e2e_bridge_sink", index, static_cast<guint64>(text_length), &builder));
}

class BridgeCallReading : public ::testing::TestWithParam<HostileCall> {
protected:
    // A GLib warning or critical (an index past the list, say) fails the test at once.
    static void SetUpTestSuite() {
        g_log_set_always_fatal(static_cast<GLogLevelFlags>(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING));
    }
};

TEST_P(BridgeCallReading, RefusesWithItsReasonOrTakesOnlyWhatLiesInside) {
    const HostileCall& c = GetParam();
    GUnixFDList* descriptors = g_unix_fd_list_new();
    const int fd = sealed_memory(c.memory_size);
    ASSERT_GE(g_unix_fd_list_append(descriptors, fd, nullptr), 0);
    ::close(fd);
    GVariant* parameters = call_parameters(c.index, c.text_length, c.parts);

    auto taken = shell::take_shared_memory_call(parameters, descriptors);
    if (*c.reason != '\0') {
        ASSERT_FALSE(taken.has_value());
        EXPECT_EQ(taken.error(), c.reason);
    } else {
        ASSERT_TRUE(taken.has_value()) << taken.error();
        const auto memory = taken->mapping->bytes();
        const auto* begin = reinterpret_cast<const char*>(memory.data());
        EXPECT_EQ(taken->text.data(), begin);
        EXPECT_EQ(taken->text.size(), c.text_length);
        EXPECT_LE(taken->text.size() + shell::CALL_PADDING, memory.size());
        ASSERT_EQ(taken->attached.size(), c.parts.size());
        for (const commands::AttachedBytes& part : taken->attached) {
            const auto* at = reinterpret_cast<const char*>(part.bytes.data());
            EXPECT_GE(at, begin);
            EXPECT_LE(at + part.bytes.size(), begin + memory.size());
        }
    }
    g_variant_unref(parameters);
    g_object_unref(descriptors);
}

constexpr const char* kTextPast = "The call could not be read: its text runs past its shared memory";
constexpr const char* kPartOutside = "The call could not be read: a byte argument lies outside it";
constexpr const char* kNoDescriptor =
    "The call could not be read: its shared memory is not among the descriptors it came with";

INSTANTIATE_TEST_SUITE_P(
    Shell, BridgeCallReading,
    ::testing::Values(
        HostileCall{"TextAndPaddingFillTheMemory", 4096, 0, 4096 - shell::CALL_PADDING, {}, ""},
        HostileCall{"PartsAtTheVeryEnd", 4096, 0, 10, {{"bytes", 4090, 6}, {"empty", 4096, 0}}, ""},
        // 83 bytes stated as 2^64 - 64: the sum with the padding wraps to 0.
        HostileCall{"TextLengthWrapsWithThePadding", 83, 0, kMax - shell::CALL_PADDING + 1, {}, kTextPast},
        HostileCall{"TextLengthAtTheLargestNumber", 83, 0, kMax, {}, kTextPast},
        // The padding would lie one byte past the end, where the reader of an unterminated
        // string would run on.
        HostileCall{"TextLengthOneBytePastTheEnd", 4096, 0, 4096 - shell::CALL_PADDING + 1, {}, kTextPast},
        HostileCall{"TextLengthTheWholeMemory", 4096, 0, 4096, {}, kTextPast},
        HostileCall{"IndexPastTheList", 83, 1, 10, {}, kNoDescriptor},
        HostileCall{"IndexFarPastTheList", 83, 1 << 30, 10, {}, kNoDescriptor},
        HostileCall{"NegativeIndex", 83, -1, 10, {}, kNoDescriptor},
        HostileCall{"PartPastTheEnd", 4096, 0, 10, {{"bytes", 4090, 7}}, kPartOutside},
        HostileCall{"PartStartingPastTheEnd", 4096, 0, 10, {{"bytes", 4097, 0}}, kPartOutside},
        HostileCall{"PartWhoseEndWraps", 4096, 0, 10, {{"bytes", 100, kMax - 50}}, kPartOutside},
        HostileCall{"PartAtTheLargestOffset", 4096, 0, 10, {{"fine", 0, 1}, {"bytes", kMax, 2}}, kPartOutside}),
    [](const ::testing::TestParamInfo<HostileCall>& info) { return std::string(info.param.name); });

TEST(BridgeCallShape, ACallOfAnotherShapeOrWithoutDescriptorsIsRefused) {
    GUnixFDList* descriptors = g_unix_fd_list_new();
    GVariant* wrong = g_variant_ref_sink(g_variant_new("(st)", "e2e_bridge_sink", guint64{10}));
    GVariant* right = call_parameters(0, 10, {});
    EXPECT_EQ(shell::take_shared_memory_call(wrong, descriptors).error(), "The call could not be read.");
    EXPECT_EQ(shell::take_shared_memory_call(right, nullptr).error(), "The call could not be read.");
    EXPECT_EQ(shell::take_shared_memory_call(nullptr, descriptors).error(), "The call could not be read.");
    // An empty list: index 0 is past it.
    EXPECT_EQ(shell::take_shared_memory_call(right, descriptors).error(), kNoDescriptor);
    g_variant_unref(wrong);
    g_variant_unref(right);
    g_object_unref(descriptors);
}

TEST(BridgeCallShape, MemoryThatIsNotSealedIsRefused) {
    const int fd = ::memfd_create("open", MFD_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, 4096), 0);
    GUnixFDList* descriptors = g_unix_fd_list_new_from_array(&fd, 1);  // takes the descriptor
    GVariant* parameters = call_parameters(0, 10, {});
    auto taken = shell::take_shared_memory_call(parameters, descriptors);
    ASSERT_FALSE(taken.has_value());
    EXPECT_EQ(taken.error(), "The call could not be read: the shared memory is not sealed against change");
    g_variant_unref(parameters);
    g_object_unref(descriptors);
}

}  // namespace
