#include "platform/workbook/zip_archive.h"

#include <gtest/gtest.h>

#include "support/byte_span.h"
#include "support/zip_writer.h"

namespace quarrow::platform {
namespace {

using quarrow::testing::make_zip;
using quarrow::testing::ZipOptions;
using quarrow::testing::ZipPart;

using quarrow::testing::span_of;

using Kind = ReadError::Kind;

std::expected<std::string, ReadError> read_part(const std::string& zip, const std::string& name,
                                                const ZipLimits& limits = {}) {
    auto archive = ZipArchive::open(span_of(zip), limits);
    if (!archive) return std::unexpected(archive.error());
    const ZipEntry* e = archive->find(name);
    if (e == nullptr) return std::unexpected(ReadError{Kind::damaged, "missing"});
    return archive->read_all(*e);
}

TEST(ZipArchive, ReadsStoredAndDeflatedPartsWithAndWithoutZip64) {
    const std::string big(300000, 'x');
    for (bool zip64 : {false, true}) {
        ZipOptions options;
        options.zip64 = zip64;
        const std::string zip = make_zip({{"a.txt", "hello", false}, {"dir/B.xml", big, true}}, options);
        auto archive = ZipArchive::open(span_of(zip));
        ASSERT_TRUE(archive) << archive.error().message();
        EXPECT_EQ(archive->entries().size(), 2u);
        ASSERT_NE(archive->find("/DIR/b.xml"), nullptr) << "names fold case and a leading slash";
        EXPECT_EQ(read_part(zip, "a.txt").value(), "hello");
        EXPECT_EQ(read_part(zip, "dir/B.xml").value(), big);
    }
}

TEST(ZipArchive, StreamsInSmallChunks) {
    std::string data;
    for (int i = 0; i < 50000; ++i) data += std::to_string(i) + ",";
    const std::string zip = make_zip({{"d", data}});
    auto archive = ZipArchive::open(span_of(zip));
    ASSERT_TRUE(archive);
    auto stream = archive->open_stream(*archive->find("d"));
    ASSERT_TRUE(stream);
    std::string got;
    char buf[7];
    for (;;) {
        auto n = stream->read(buf, sizeof buf);
        ASSERT_TRUE(n) << n.error().message();
        if (*n == 0) break;
        got.append(buf, *n);
    }
    EXPECT_EQ(got, data);
}

TEST(ZipArchive, RefusesDamagedAndHostileArchives) {
    const std::string good = make_zip({{"p", std::string(1000, 'a')}});
    struct Case {
        const char* what;
        std::string zip;
        ZipLimits limits;
        Kind kind;
        const char* expected;  // part of the error text
    };
    ZipLimits tight;
    tight.ratio_floor = 500;
    tight.max_ratio = 20;
    ZipLimits small_total;
    small_total.max_total_size = 500;
    ZipPart lying{"p", std::string(1000, 'a')};
    lying.stated_size_delta = -10;
    ZipPart shorter{"p", std::string(1000, 'a')};
    shorter.stated_size_delta = 10;
    ZipPart crc{"p", "abc"};
    crc.bad_crc = true;
    ZipPart locked{"p", "abc"};
    locked.encrypted = true;
    ZipOptions cut;
    cut.truncate_to = good.size() - 5;
    const std::vector<Case> cases = {
        {"empty", "", {}, Kind::wrong_format, "not an .xlsx workbook"},
        {"no directory", std::string(100, 'z'), {}, Kind::wrong_format, "no ZIP directory"},
        {"compound document",
         std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(600, '\0'),
         {},
         Kind::wrong_format,
         "compound document"},
        {"truncated", make_zip({{"p", std::string(1000, 'a')}}, cut), {}, Kind::wrong_format, "not an .xlsx workbook"},
        {"bomb by ratio", good, tight, Kind::too_large, "zip bomb"},
        {"total inflated", good, small_total, Kind::too_large, "readable total"},
        {"larger than stated", make_zip({lying}), {}, Kind::damaged, "larger than its stated size"},
        {"shorter than stated", make_zip({shorter}), {}, Kind::damaged, "shorter than its stated size"},
        {"checksum", make_zip({crc}), {}, Kind::damaged, "checksum"},
        {"encrypted", make_zip({locked}), {}, Kind::encrypted, "encrypted"},
        {"duplicate part", make_zip({{"a/B", "1"}, {"A/b", "2"}}), {}, Kind::damaged, "twice"},
    };
    for (const Case& c : cases) {
        auto got = read_part(c.zip, "p", c.limits);
        ASSERT_FALSE(got) << c.what;
        EXPECT_NE(got.error().message().find(c.expected), std::string::npos) << c.what << ": " << got.error().message();
        EXPECT_EQ(got.error().kind, c.kind) << c.what;
    }
}

TEST(ZipArchive, RefusesADirectoryPointingOutsideTheFile) {
    std::string zip = make_zip({{"p", "abc"}});
    // Central directory offset in the end record (last 22 bytes, offset field at +16).
    const std::size_t at = zip.size() - 22 + 16;
    zip[at] = '\x7F';
    zip[at + 1] = '\x7F';
    auto archive = ZipArchive::open(span_of(zip));
    ASSERT_FALSE(archive);
    EXPECT_NE(archive.error().message().find("outside the file"), std::string::npos) << archive.error().message();
    EXPECT_EQ(archive.error().kind, Kind::damaged);
}

}  // namespace
}  // namespace quarrow::platform
