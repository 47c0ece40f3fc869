/*
 * Builds compound documents in memory with xls::compound_file and checks what CompoundFile makes
 * of them. Sound layouts cover streams on both sides of the small-stream limit, chains whose
 * sectors are out of order and an allocation table too large for the header. For the damaged ones
 * a sound document is built first, then fields or links in it are overwritten, and a particular
 * failure is expected either from open or from reading a stream. The edits go through the layout
 * the writer returns, which knows where entries and sectors lie, and are made before the bytes are
 * opened.
 */
#include "platform/workbook/compound_file.h"

#include <gtest/gtest.h>

#include <functional>

#include "support/byte_span.h"
#include "support/xls_writer.h"

namespace quarrow::platform {
namespace {

namespace xls = quarrow::testing::xls;

using quarrow::testing::span_of;

// The term i >> 9 makes neighbouring 512-byte sectors differ. Without it they would all be equal,
// since 512 * 131 is a multiple of 256, and sectors read in the wrong order would go unnoticed.
// With seed 1, byte 0 is 7 and byte 512 is 8.
std::string pattern(std::size_t size, unsigned seed) {
    std::string s(size, '\0');
    for (std::size_t i = 0; i < size; ++i) s[i] = static_cast<char>((i * 131 + seed * 7 + (i >> 9)) & 0xFF);
    return s;
}

// Folds the three outcomes into one string, so that a test can compare contents, absence and
// failure alike. The index must be checked before the cast, because a negative one would turn into
// a huge entry number.
std::string read(const CompoundFile& file, std::string_view name) {
    const auto index = file.find_root_stream(name);
    if (index < 0) return "<none>";
    auto data = file.read_stream(static_cast<std::uint32_t>(index));
    if (!data) return "<error: " + data.error().message() + ">";
    return std::string(data->begin(), data->end());
}

// The sizes 4095 and 4096 sit on either side of the limit between the two kinds of storage. The
// last name is split into two literals because a hex escape takes in every hex digit that follows,
// and "be" would be read as part of it.
TEST(CompoundFile, ReadsStreamsOfEverySizeInBothSectorSizes) {
    // Small streams live in the small-stream store, the others in ordinary sectors.
    const std::vector<xls::Stream> streams = {{"Empty", ""},
                                              {"Tiny", pattern(10, 1)},
                                              {"JustSmall", pattern(4095, 2)},
                                              {"JustBig", pattern(4096, 3)},
                                              {"Workbook", pattern(70000, 4)},
                                              {"\xC3\x9C"
                                               "bersicht",
                                               pattern(100, 5)}};
    for (const std::uint32_t sector_size : {512u, 4096u}) {
        SCOPED_TRACE(sector_size);
        const auto layout = xls::compound_file(streams, sector_size);
        auto file = CompoundFile::open(span_of(layout.bytes));
        ASSERT_TRUE(file) << file.error().message();
        EXPECT_EQ(file->sector_size(), sector_size);
        for (const auto& s : streams) EXPECT_EQ(read(*file, s.name), s.data) << s.name;
        // Names compare without regard to ASCII case, as the format compares them.
        EXPECT_EQ(read(*file, "WORKBOOK"), streams[4].data);
        EXPECT_EQ(read(*file, "Book"), "<none>");
    }
}

TEST(CompoundFile, ReadsInPlaceOnlyStreamsWhoseSectorsFollowOneAnother) {
    // The length is a whole number of sectors, so exchanging two of them later leaves no partly
    // filled sector to account for.
    const std::string data = pattern(20480, 3);  // 40 sectors of 512 bytes
    auto layout = xls::compound_file({{"Workbook", data}, {"Small", pattern(100, 4)}}, 512);
    {
        // This file and its views end with the block, before the table beneath them is edited.
        auto file = CompoundFile::open(span_of(layout.bytes));
        ASSERT_TRUE(file) << file.error().message();
        auto view = file->contiguous_stream(static_cast<std::uint32_t>(file->find_root_stream("Workbook")));
        ASSERT_TRUE(view);
        EXPECT_EQ(std::string(view->begin(), view->end()), data);
        auto small = file->contiguous_stream(static_cast<std::uint32_t>(file->find_root_stream("Small")));
        ASSERT_TRUE(small);
        EXPECT_TRUE(small->empty());  // small streams are always copied out of their store
    }
    // Sectors 20 and 21 of the stream swap places in its chain.
    const std::uint32_t s = layout.stream_start[0];
    // The chain ran 19, 20, 21, 22 and now runs 19, 21, 20, 22. Only links change; the bytes of
    // the sectors stay where they are.
    layout.set_fat(s + 19, s + 21);
    layout.set_fat(s + 21, s + 20);
    layout.set_fat(s + 20, s + 22);
    std::string expected = data;
    // Both replacements copy from data, not from expected, so the second does not pick up what the
    // first has written. Bytes 10240 to 10751 now come from 10752 to 11263, and the reverse.
    expected.replace(20 * 512, 512, data, 21 * 512, 512);
    expected.replace(21 * 512, 512, data, 20 * 512, 512);
    auto file = CompoundFile::open(span_of(layout.bytes));
    ASSERT_TRUE(file) << file.error().message();
    auto view = file->contiguous_stream(static_cast<std::uint32_t>(file->find_root_stream("Workbook")));
    ASSERT_TRUE(view);
    // An empty view is a success that tells the caller to use read_stream instead, which still
    // follows the chain in its new order.
    EXPECT_TRUE(view->empty());
    EXPECT_EQ(read(*file, "Workbook"), expected);
}

TEST(CompoundFile, FollowsTheIndexOfAllocationSectorsBeyondTheHeader) {
    // More than 109 allocation sectors: their places continue in a chain of index sectors.
    const std::string big = pattern(7'300'000, 9);
    // 7,300,000 bytes fill 14,258 sectors. An allocation sector has room for 128 links of four
    // bytes, so at least 112 are needed.
    const auto layout = xls::compound_file({{"Workbook", big}}, 512);
    // Guards the test itself: without index sectors the read below would pass and prove nothing
    // about them.
    ASSERT_GT(layout.difat_sectors, 0u);
    auto file = CompoundFile::open(span_of(layout.bytes));
    ASSERT_TRUE(file) << file.error().message();
    EXPECT_EQ(read(*file, "Workbook"), big);
}

// One way to spoil a sound document, with the failure it must lead to. A case sets exactly one of
// the two error texts, and the one that is set decides whether open has to fail or succeed.
struct HostileCase {
    const char* name;
    std::function<void(xls::CompoundLayout&)> damage;
    const char* open_error;    // expected failure of open, or nullptr
    // Matched as a part of the result, so a case may leave out the start of the message.
    const char* stream_error;  // expected failure of reading "Workbook", or nullptr
    // Compared only when open fails, since read passes on the text of an error but not its kind.
    ReadError::Kind kind = ReadError::Kind::damaged;
};

class HostileCompoundFile : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostileCompoundFile, FailsWithItsText) {
    const HostileCase& c = GetParam();
    // This gives 44 sectors, a number that some expected texts contain: 40 for "Workbook", and one
    // each for the small-stream store, its table, the directory and the allocation table. Entry 0
    // is the root, 1 is "Workbook" and 2 is "Small".
    auto layout = xls::compound_file({{"Workbook", pattern(20000, 1)}, {"Small", pattern(300, 2)}}, 512);
    c.damage(layout);
    auto file = CompoundFile::open(span_of(layout.bytes));
    if (c.open_error != nullptr) {
        ASSERT_FALSE(file);
        EXPECT_EQ(file.error().message(), c.open_error);
        EXPECT_EQ(file.error().kind, c.kind);
        return;
    }
    ASSERT_TRUE(file) << file.error().message();
    // Joining both results lets a case damage either stream without saying which, as a failure
    // shows up inside the string. The printed part is cut because a stream that reads well would
    // put 20,000 raw bytes in the log.
    const std::string got = read(*file, "Workbook") + read(*file, "Small");
    EXPECT_NE(got.find(c.stream_error), std::string::npos) << got.substr(0, 300);
}

// The last two cases differ only in how much is cut from the 23,040 bytes. Taking 6000 leaves
// 17,040, fewer than the 20,000 declared, so the size check refuses the stream. Taking 500 passes
// that check but leaves 12 bytes of the last sector, where the stream needs its final 32.
INSTANTIATE_TEST_SUITE_P(
    Cases, HostileCompoundFile,
    ::testing::Values(
        HostileCase{"NoSignature", [](auto& l) { l.bytes[0] = 'X'; }, "the file is not a compound document", nullptr,
                    ReadError::Kind::wrong_format},
        HostileCase{"ShortHeader", [](auto& l) { l.bytes.resize(300); },
                    "the compound document is shorter than its header", nullptr},
        HostileCase{"OddSectorSize", [](auto& l) { xls::set16(l.bytes, 30, 10); },
                    "the compound document's sectors are neither 512 nor 4096 bytes long", nullptr},
        HostileCase{"MoreAllocationSectorsThanTheFile", [](auto& l) { xls::set32(l.bytes, 44, 1000); },
                    "the compound document declares 1000 allocation-table sectors but holds only 44 sectors", nullptr},
        HostileCase{"AllocationSectorBeyondTheFile", [](auto& l) { xls::set32(l.bytes, 76, 5000); },
                    "the allocation table lies in sector 5000, beyond the 44 sectors of the file", nullptr},
        HostileCase{"DirectoryChainLoops", [](auto& l) { l.set_fat(l.first_directory, l.first_directory); },
                    "the sector chain of the directory loops", nullptr},
        HostileCase{"DirectoryTreeLoops", [](auto& l) { xls::set32(l.bytes, l.entry_offset(2) + 72, 1); },
                    "the directory's tree loops", nullptr},
        HostileCase{"DirectoryTreePointsAtTheRoot", [](auto& l) { xls::set32(l.bytes, l.entry_offset(1) + 72, 0); },
                    "the directory's tree loops", nullptr},
        HostileCase{"DirectoryChildBeyondTheEntries", [](auto& l) { xls::set32(l.bytes, l.entry_offset(0) + 76, 77); },
                    "the directory refers to entry 77, which does not exist", nullptr},
        HostileCase{"MalformedName", [](auto& l) { xls::set16(l.bytes, l.entry_offset(1) + 64, 65); },
                    "directory entry 1 has a malformed name", nullptr},
        HostileCase{"StreamChainLoops", [](auto& l) { l.set_fat(l.stream_start[0] + 5, l.stream_start[0] + 2); },
                    nullptr, "the sector chain of the stream 'Workbook' loops"},
        HostileCase{"StreamChainLeavesTheFile", [](auto& l) { l.set_fat(l.stream_start[0] + 1, 90000); }, nullptr,
                    "refers to sector 90000, which does not exist"},
        HostileCase{"StreamChainEndsEarly", [](auto& l) { l.set_fat(l.stream_start[0] + 3, xls::kEnd); }, nullptr,
                    "the stream 'Workbook' is shorter than its declared size"},
        HostileCase{"StreamLargerThanTheFile",
                    [](auto& l) { xls::set32(l.bytes, l.entry_offset(1) + 120, 0xFFFFFFF0u); }, nullptr,
                    "the stream 'Workbook' declares 4294967280 bytes, more than the file holds"},
        HostileCase{"SmallStreamChainLoops", [](auto& l) { l.set_mini_fat(l.stream_start[1] + 2, l.stream_start[1]); },
                    nullptr, "the sector chain of the stream 'Small' loops"},
        HostileCase{"TruncatedFile", [](auto& l) { l.bytes.resize(l.bytes.size() - 6000); }, nullptr,
                    "the stream 'Workbook' declares 20000 bytes, more than the file holds"},
        HostileCase{"LastSectorCutShort", [](auto& l) { l.bytes.resize(l.bytes.size() - 500); }, nullptr,
                    "the stream 'Workbook' runs past the end of the file"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CompoundFile, HugeDeclaredSizesAreRefusedBeforeAnyAllocation) {
    // With 4096-byte sectors the size has 64 bits; a size of 2^60 must fail, not allocate.
    auto layout = xls::compound_file({{"Workbook", pattern(9000, 1)}}, 4096);
    // Sets the upper half of the size to 2^28, which counts as 2^60. The lower half keeps its
    // 9000, hence the odd number in the expected text.
    xls::set32(layout.bytes, layout.entry_offset(1) + 124, 0x10000000u);
    auto file = CompoundFile::open(span_of(layout.bytes));
    // Opening succeeds because a stream's size is held against the file only when the stream is
    // read.
    ASSERT_TRUE(file) << file.error().message();
    EXPECT_EQ(read(*file, "Workbook"),
              "<error: the stream 'Workbook' declares 1152921504606855976 bytes, more than the file holds>");
}

TEST(CompoundFile, LoopInTheIndexOfAllocationSectors) {
    // 237 allocation sectors need two index sectors; the first names itself as the next.
    auto layout = xls::compound_file({{"Workbook", pattern(130000, 1)}}, 512);
    const std::uint32_t index_sector = layout.stream_start[0];  // any sector of the file will do
    // The header has room for 109 places and an index sector for 127, which makes 236, so the
    // 237th calls for a second index sector.
    xls::set32(layout.bytes, 44, 237);
    xls::set32(layout.bytes, 68, index_sector);
    xls::set32(layout.bytes, 72, 2);
    // The last four bytes of an index sector name the next one.
    xls::set32(layout.bytes, layout.sector_offset(index_sector) + 508, index_sector);
    auto file = CompoundFile::open(span_of(layout.bytes));
    ASSERT_FALSE(file);
    EXPECT_EQ(file.error(), (ReadError{ReadError::Kind::damaged, "the allocation table's index chain loops"}));
}

}  // namespace
}  // namespace quarrow::platform
