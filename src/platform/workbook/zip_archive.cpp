/*
 * Finds the parts of a ZIP archive held in memory and unpacks them under size limits.
 * ZipArchive::open() locates the end record, reads the central directory into entries_ and builds
 * a sorted name index for find(). open_stream() then checks one entry against the limits and its
 * local header and returns a ZipStream, whose read() copies or inflates piece by piece; read_all()
 * wraps both for a whole part. Size and checksum are settled only when a stream reaches its end.
 * The archive and its streams point into the caller's bytes, which must outlive them.
 */
#include "platform/workbook/zip_archive.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "platform/unicode.h"

namespace quarrow::platform {

namespace {

// Each signature is the letters PK and two more bytes, read as a little-endian number.
constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::uint32_t kZip64EndSignature = 0x06064b50;
constexpr std::uint32_t kZip64LocatorSignature = 0x07064b50;
constexpr std::uint32_t kCentralSignature = 0x02014b50;
constexpr std::uint32_t kLocalSignature = 0x04034b50;

// Put together byte by byte, so neither alignment nor the byte order of the machine matters: 50 4B
// gives 0x4B50. The caller must have checked that the bytes exist.
std::uint16_t le16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::uint32_t le32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
std::uint64_t le64(const unsigned char* p) {
    return static_cast<std::uint64_t>(le32(p)) | (static_cast<std::uint64_t>(le32(p + 4)) << 32);
}

using Kind = ReadError::Kind;

std::unexpected<ReadError> damaged(std::string text) { return read_failure(Kind::damaged, std::move(text)); }

}  // namespace

// Makes "/XL/Workbook.xml" and "xl/workbook.xml" the same key. The index and find() must both use
// it, or lookups would miss.
std::string fold_part_name(std::string_view name) {
    while (!name.empty() && name.front() == '/') name.remove_prefix(1);
    std::string out(name);
    for (char& c : out) c = ascii_lower(c);
    return out;
}

// Reads the directory only; local headers and data are not looked at until open_stream().
std::expected<ZipArchive, ReadError> ZipArchive::open(std::span<const unsigned char> bytes, const ZipLimits& limits) {
    const std::size_t size = bytes.size();
    const unsigned char* base = bytes.data();
    if (size >= 8 && std::memcmp(base, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) == 0) {
        return read_failure(Kind::wrong_format,
                            "the file is a compound document (a legacy .xls workbook or an encrypted workbook), not an "
                            ".xlsx workbook");
    }
    if (size < 22)
        return read_failure(Kind::wrong_format, "the file is not an .xlsx workbook (too short for a ZIP archive)");

    // The end record sits in the last 22 + 65535 bytes; search backwards for its signature.
    std::size_t end_pos = size;
    // A record is 22 bytes long and may be followed by a comment of at most 65535 bytes, so
    // nothing further forward needs searching.
    const std::size_t lowest = size > 22 + 65535 ? size - 22 - 65535 : 0;
    // The decrement happens in the condition, so the first position tried is size - 22 and the
    // last is `lowest`, even when that is 0. A file of 22 bytes has just position 0 tried.
    for (std::size_t pos = size - 22 + 1; pos-- > lowest;) {
        // The comment length stored in the record must fit into the file, which rules out many
        // chance matches of the signature.
        if (le32(base + pos) == kEndSignature && pos + 22 + static_cast<std::size_t>(le16(base + pos + 20)) <= size) {
            end_pos = pos;
            break;
        }
    }
    if (end_pos == size)
        return read_failure(Kind::wrong_format, "the file is not an .xlsx workbook (no ZIP directory found)");

    const unsigned char* end = base + end_pos;
    // Held in 64 bits although the fields are narrower, so that the ZIP64 values can replace them.
    std::uint64_t disk = le16(end + 4);
    std::uint64_t cd_disk = le16(end + 6);
    std::uint64_t count = le16(end + 10);
    std::uint64_t cd_size = le32(end + 12);
    std::uint64_t cd_offset = le32(end + 16);

    // The ZIP64 locator has 20 bytes and stands directly before the end record. It gives the
    // position of the ZIP64 record, whose 56 fixed bytes must end before the locator; the first
    // comparison keeps the subtraction in the second from wrapping.
    if (end_pos >= 20 && le32(end - 20) == kZip64LocatorSignature) {
        const std::uint64_t z64_pos = le64(end - 20 + 8);
        if (z64_pos > end_pos - 20 || end_pos - 20 - z64_pos < 56)
            return damaged("the ZIP64 directory record lies outside the file");
        const unsigned char* z = base + z64_pos;
        if (le32(z) != kZip64EndSignature) return damaged("the ZIP64 directory record is damaged");
        disk = le32(z + 16);
        cd_disk = le32(z + 20);
        count = le64(z + 32);
        cd_size = le64(z + 40);
        cd_offset = le64(z + 48);
    } else if (count == 0xFFFF || cd_size == 0xFFFFFFFF || cd_offset == 0xFFFFFFFF) {
        return damaged("the ZIP64 directory record is missing");
    }
    if (disk != 0 || cd_disk != 0)
        return read_failure(Kind::unsupported, "multi-volume ZIP archives are not supported");
    // Written as a subtraction because cd_offset + cd_size could overflow with ZIP64 values.
    if (cd_offset > size || cd_size > size - cd_offset) return damaged("the ZIP directory lies outside the file");
    if (count > limits.max_entries) return read_failure(Kind::too_large, "the ZIP archive has too many entries");
    // A directory record takes at least 46 bytes, so 460 bytes hold ten at most. This also keeps
    // the reserve below in proportion to the file.
    if (count > cd_size / 46) return damaged("the ZIP directory is shorter than its entry count");

    ZipArchive archive;
    archive.bytes_ = bytes;
    archive.limits_ = limits;
    archive.entries_.reserve(static_cast<std::size_t>(count));
    const unsigned char* p = base + cd_offset;
    const unsigned char* cd_end = p + cd_size;
    for (std::uint64_t i = 0; i < count; ++i) {
        if (cd_end - p < 46 || le32(p) != kCentralSignature) return damaged("the ZIP directory is damaged");
        ZipEntry e;
        e.flags = le16(p + 8);
        e.method = le16(p + 10);
        e.crc32 = le32(p + 16);
        e.compressed_size = le32(p + 20);
        e.uncompressed_size = le32(p + 24);
        const std::size_t name_len = le16(p + 28);
        const std::size_t extra_len = le16(p + 30);
        const std::size_t comment_len = le16(p + 32);
        std::uint64_t start_disk = le16(p + 34);
        e.local_header_offset = le32(p + 42);
        // The three lengths are 16-bit values, so the sum cannot overflow. Passing this test makes
        // the name and the extra field readable without further checks.
        if (static_cast<std::size_t>(cd_end - p) < 46 + name_len + extra_len + comment_len)
            return damaged("the ZIP directory is damaged");
        e.name.assign(reinterpret_cast<const char*>(p + 46), name_len);
        // ZIP64 sizes and offsets live in an extra field, in this order, for those set to all ones.
        const unsigned char* x = p + 46 + name_len;
        const unsigned char* x_end = x + extra_len;
        // Each block has a 2-byte id, a 2-byte length and its data. A block that claims more than
        // is left ends the walk without an error.
        while (x_end - x >= 4) {
            const std::uint16_t id = le16(x);
            const std::size_t len = le16(x + 2);
            if (static_cast<std::size_t>(x_end - x - 4) < len) break;
            if (id == 0x0001) {
                const unsigned char* f = x + 4;
                const unsigned char* f_end = f + len;
                // Takes the next eight bytes and moves on, so the order of the calls below
                // matters. If only the compressed size is all ones, its value is the first in the
                // block, because the others take nothing.
                auto take = [&](std::uint64_t& field) -> bool {
                    if (f_end - f < 8) return false;
                    field = le64(f);
                    f += 8;
                    return true;
                };
                if (e.uncompressed_size == 0xFFFFFFFF && !take(e.uncompressed_size))
                    return damaged("the ZIP64 extra field is damaged");
                if (e.compressed_size == 0xFFFFFFFF && !take(e.compressed_size))
                    return damaged("the ZIP64 extra field is damaged");
                if (e.local_header_offset == 0xFFFFFFFF && !take(e.local_header_offset))
                    return damaged("the ZIP64 extra field is damaged");
                if (start_disk == 0xFFFF) {
                    if (f_end - f < 4) return damaged("the ZIP64 extra field is damaged");
                    start_disk = le32(f);
                }
            }
            x += 4 + len;
        }
        if (start_disk != 0) return read_failure(Kind::unsupported, "multi-volume ZIP archives are not supported");
        // The packed data must fit between the entry's offset and the directory. As cd_offset was
        // checked against the file size, this also keeps it within the file; the local header's
        // own length is added in open_stream().
        if (e.local_header_offset > cd_offset || e.compressed_size > cd_offset - e.local_header_offset)
            return damaged("a ZIP entry lies outside the file");
        p += 46 + name_len + extra_len + comment_len;
        archive.entries_.push_back(std::move(e));
    }

    archive.index_.reserve(archive.entries_.size());
    for (std::size_t i = 0; i < archive.entries_.size(); ++i) {
        archive.index_.emplace_back(fold_part_name(archive.entries_[i].name), i);
    }
    // Sorting serves the binary search in find() and brings equal names together, so comparing
    // neighbours finds each duplicate. Names that differ only in ASCII case count as equal, since
    // a lookup could not tell them apart.
    std::sort(archive.index_.begin(), archive.index_.end());
    for (std::size_t i = 1; i < archive.index_.size(); ++i) {
        if (archive.index_[i].first == archive.index_[i - 1].first)
            return damaged("the ZIP archive holds the part '" + archive.index_[i].first + "' twice");
    }
    return archive;
}

// Returns null when there is no such part. The pointer leads into entries_, so it must not be used
// after the archive is gone.
const ZipEntry* ZipArchive::find(std::string_view name) const {
    const std::string key = fold_part_name(name);
    auto it = std::lower_bound(index_.begin(), index_.end(), key,
                               [](const auto& item, const std::string& k) { return item.first < k; });
    // lower_bound gives the first name not less than the key, which may be a different one.
    if (it == index_.end() || it->first != key) return nullptr;
    return &entries_[it->second];
}

// zlib's state keeps a pointer back to its z_stream, so that must stay at one address; on the heap
// it does, even when the ZipStream is moved. `ready` is set only after a successful start, so the
// destructor never ends a stream that was not begun.
struct ZipStream::Inflater {
    z_stream z{};
    bool ready = false;
    ~Inflater() {
        if (ready) inflateEnd(&z);
    }
};

// Defined here because destroying the Inflater needs its complete type.
ZipStream::ZipStream(ZipStream&&) noexcept = default;
ZipStream& ZipStream::operator=(ZipStream&&) noexcept = default;
ZipStream::~ZipStream() = default;

std::expected<ZipStream, ReadError> ZipArchive::open_stream(const ZipEntry& e) const {
    if ((e.flags & 0x0001) != 0 || e.method == 99)
        return read_failure(Kind::encrypted, "the part '" + e.name + "' is encrypted");
    if (e.method != 0 && e.method != 8)
        return read_failure(Kind::unsupported, "the part '" + e.name + "' uses an unsupported compression method");
    if (e.uncompressed_size > limits_.max_part_size)
        return read_failure(Kind::too_large, "the part '" + e.name + "' is too large to read");
    // Dividing avoids the overflow a multiplication could bring. With a max_ratio of 100, a part
    // of 1,000,000,000 bytes packed into 5,000,000 is refused, as 10,000,000 is more than that.
    // Parts up to ratio_floor are exempt, and max_ratio must not be 0.
    if (e.uncompressed_size > limits_.ratio_floor && e.uncompressed_size / limits_.max_ratio > e.compressed_size)
        return read_failure(Kind::too_large,
                            "the part '" + e.name + "' is compressed beyond any plausible ratio (a zip bomb)");
    if (e.method == 0 && e.compressed_size != e.uncompressed_size)
        return damaged("the stored part '" + e.name + "' has inconsistent sizes");

    const std::uint64_t pos = e.local_header_offset;
    if (pos > bytes_.size() || bytes_.size() - pos < 30 || le32(bytes_.data() + pos) != kLocalSignature)
        return damaged("the local header of the part '" + e.name + "' is damaged");
    const unsigned char* local = bytes_.data() + pos;
    // The name and extra lengths come from the local header, whose extra field may differ from the
    // one in the directory. With a name of 24 bytes and no extra field the data starts 54 bytes
    // after pos.
    const std::uint64_t data_pos = pos + 30 + le16(local + 26) + le16(local + 28);
    if (data_pos > bytes_.size() || e.compressed_size > bytes_.size() - data_pos)
        return damaged("the part '" + e.name + "' lies outside the file");

    ZipStream s;
    s.data_ = bytes_.data() + data_pos;
    s.data_size_ = e.compressed_size;
    s.expected_size_ = e.uncompressed_size;
    s.expected_crc_ = e.crc32;
    s.stored_ = e.method == 0;
    s.name_ = e.name;
    // Streams of one archive add to the same counter, so max_total_size bounds what they yield
    // together; a part read twice counts twice.
    s.total_ = total_;
    s.max_total_ = limits_.max_total_size;
    if (!s.stored_) {
        s.inflater_ = std::make_unique<ZipStream::Inflater>();
        // Negative window bits select raw deflate data, which is what ZIP stores, without the zlib
        // header and trailer.
        if (inflateInit2(&s.inflater_->z, -MAX_WBITS) != Z_OK)
            return read_failure(Kind::out_of_memory, "the inflater could not be started");
        s.inflater_->ready = true;
    }
    return s;
}

// Returns 0 only at the end or for a capacity of 0. Size and checksum are tested at the end, after
// earlier pieces were handed out, so an error makes those worthless too.
std::expected<std::size_t, ReadError> ZipStream::read(char* out, std::size_t capacity) {
    if (finished_ || capacity == 0) return 0;
    // Never produce more than the directory promised: a lying size is caught at once.
    const std::uint64_t left = expected_size_ - produced_;
    // The extra byte exposes a part that is too long and gives inflate room to reach its end mark.
    // With 10 bytes promised and 10 produced, one more is asked for: a correct part yields none, a
    // longer one makes 11 and fails below.
    std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(capacity, left + 1));
    // zlib counts its output space in a uInt, so one call is held to 1 GiB.
    want = std::min<std::size_t>(want, std::size_t{1} << 30);
    std::size_t got = 0;
    if (stored_) {
        got = static_cast<std::size_t>(std::min<std::uint64_t>(want, data_size_ - consumed_));
        std::memcpy(out, data_ + consumed_, got);
        consumed_ += got;
        // A stored part ends on the extra call that finds nothing left, and its checksum is tested
        // then.
        if (got == 0) finished_ = true;
    } else {
        z_stream& z = inflater_->z;
        z.next_out = reinterpret_cast<Bytef*>(out);
        z.avail_out = static_cast<uInt>(want);
        while (z.avail_out > 0) {
            // consumed_ counts the bytes given to zlib, not those it has used; the remainder waits
            // in avail_in for the next call.
            if (z.avail_in == 0 && consumed_ < data_size_) {
                const std::uint64_t chunk = std::min<std::uint64_t>(data_size_ - consumed_, 1u << 30);
                z.next_in = const_cast<Bytef*>(reinterpret_cast<const Bytef*>(data_ + consumed_));
                z.avail_in = static_cast<uInt>(chunk);
                consumed_ += chunk;
            }
            const int rc = inflate(&z, Z_NO_FLUSH);
            if (rc == Z_STREAM_END) {
                finished_ = true;
                break;
            }
            // No progress with all input handed over and output space free means that the data
            // stops before its end mark.
            if (rc == Z_BUF_ERROR && z.avail_in == 0 && consumed_ >= data_size_)
                return damaged("the part '" + name_ + "' is truncated");
            if (rc != Z_OK && rc != Z_BUF_ERROR)
                return damaged("the part '" + name_ + "' is corrupt (" + std::string(z.msg ? z.msg : "inflate failed") +
                               ")");
            // Leaves only when at least one byte is out, because a result of 0 would look like the
            // end of the part.
            if (z.avail_out < want && rc == Z_OK) break;  // hand back what we have
        }
        got = want - z.avail_out;
    }
    produced_ += got;
    *total_ += got;
    if (produced_ > expected_size_) return damaged("the part '" + name_ + "' is larger than its stated size");
    if (*total_ > max_total_)
        return read_failure(Kind::too_large, "the workbook inflates to more than the readable total");
    crc_ = static_cast<std::uint32_t>(crc32_z(crc_, reinterpret_cast<const Bytef*>(out), static_cast<z_size_t>(got)));
    if (finished_) {
        if (produced_ != expected_size_) return damaged("the part '" + name_ + "' is shorter than its stated size");
        if (crc_ != expected_crc_) return damaged("the part '" + name_ + "' fails its checksum");
    }
    return got;
}

std::expected<std::string, ReadError> ZipArchive::read_all(const ZipEntry& entry) const {
    auto stream = open_stream(entry);
    if (!stream) return std::unexpected(stream.error());
    std::string out;
    // open_stream() has already held the stated size to max_part_size, so it must come before this
    // allocation. The spare byte gives the last read a capacity above 0.
    out.resize(static_cast<std::size_t>(entry.uncompressed_size) + 1);
    std::size_t used = 0;
    for (;;) {
        if (used == out.size()) out.resize(out.size() * 2 + 1);
        auto n = stream->read(out.data() + used, out.size() - used);
        if (!n) return std::unexpected(n.error());
        // The loop goes on until a read returns 0, even with all bytes present, because a stored
        // part is verified in that last call.
        if (*n == 0) break;
        used += *n;
    }
    out.resize(used);
    return out;
}

}  // namespace quarrow::platform
