/*
 * Reads an OLE compound document held in memory and hands out the bytes of its streams. Opening
 * checks the header and then loads the allocation table, the directory and the small-stream store
 * in that order, because each step relies on the tables loaded before it. Afterwards a stream's
 * name is turned into a directory index, and that index into bytes, either as a view into the file
 * or as a copy. The object keeps a view of the caller's bytes, so those must outlive it and any
 * span it returns. Sector numbers from the file are checked against the bounds of the file or
 * table before use.
 */
#include "platform/workbook/compound_file.h"

#include <algorithm>
#include <cstring>

#include "platform/workbook/utf16.h"

namespace quarrow::platform {

namespace {

constexpr unsigned char kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
// The one value that ends a sector chain normally; any other number past the bound, 0xFFFFFFFF
// included, makes chain fail.
constexpr std::uint32_t kEndOfChain = 0xFFFFFFFE;
// Marks an absent sibling or child link in a directory entry.
constexpr std::uint32_t kNoStream = 0xFFFFFFFF;
constexpr std::size_t kHeaderSize = 512;
constexpr std::size_t kEntrySize = 128;

// Reads little-endian and does no bounds check, so the caller must know that at + 1 lies inside
// the span.
std::uint16_t u16(std::span<const unsigned char> b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}

std::uint32_t u32(std::span<const unsigned char> b, std::size_t at) {
    // Each byte is widened before its shift, since a byte of 0x80 or more shifted by 24 as a plain
    // int would reach the sign bit.
    return static_cast<std::uint32_t>(b[at]) | (static_cast<std::uint32_t>(b[at + 1]) << 8) |
           (static_cast<std::uint32_t>(b[at + 2]) << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

// Every fault but a missing signature is damage: the indexes and sizes of the file contradict it.
std::unexpected<ReadError> fail(std::string text) { return read_failure(ReadError::Kind::damaged, std::move(text)); }

// Folds only the ASCII letters, so "Workbook" matches "WORKBOOK", while any other byte must be
// identical.
bool same_name(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
        if (x != y) return false;
    }
    return true;
}

}  // namespace

bool CompoundFile::has_signature(std::span<const unsigned char> bytes) {
    return bytes.size() >= sizeof kSignature && std::memcmp(bytes.data(), kSignature, sizeof kSignature) == 0;
}

std::expected<CompoundFile, ReadError> CompoundFile::open(std::span<const unsigned char> bytes) {
    CompoundFile file;
    file.bytes_ = bytes;
    auto ok = file.load();
    if (!ok) return std::unexpected(ok.error());
    return file;
}

// The header fills a whole sector-sized slot before sector 0, hence the + 1: with 512-byte
// sectors, sector 3 starts at byte 2048. A last sector cut off by the end of the file comes back
// short, and one past the end comes back empty, so callers must compare the size with what they
// need.
std::span<const unsigned char> CompoundFile::sector(std::uint32_t index) const {
    const std::uint64_t at = (static_cast<std::uint64_t>(index) + 1) * sector_size_;
    if (at >= bytes_.size()) return {};
    return bytes_.subspan(static_cast<std::size_t>(at),
                          static_cast<std::size_t>(std::min<std::uint64_t>(sector_size_, bytes_.size() - at)));
}

std::expected<void, ReadError> CompoundFile::load() {
    if (!has_signature(bytes_))
        return read_failure(ReadError::Kind::wrong_format, "the file is not a compound document");
    if (bytes_.size() < kHeaderSize) return fail("the compound document is shorter than its header");
    const auto h = bytes_.first(kHeaderSize);
    if (u16(h, 28) != 0xFFFE) return fail("the compound document's header has an unknown byte order");
    const std::uint16_t sector_shift = u16(h, 30);
    const std::uint16_t mini_shift = u16(h, 32);
    if (sector_shift != 9 && sector_shift != 12)
        return fail("the compound document's sectors are neither 512 nor 4096 bytes long");
    if (mini_shift != 6) return fail("the compound document's small sectors are not 64 bytes long");
    sector_size_ = 1u << sector_shift;
    mini_sector_size_ = 1u << mini_shift;
    mini_cutoff_ = u32(h, 56);
    if (mini_cutoff_ != 4096) return fail("the compound document's small-stream limit is not 4096 bytes");
    // Also keeps the subtraction on the next line from wrapping below zero.
    if (bytes_.size() <= sector_size_) return fail("the compound document holds no sectors");
    // Rounds up so that a cut-off last sector still counts: 1300 bytes with 512-byte sectors give
    // 1299 / 512 = 2, where sector 1 holds just 276 bytes.
    sector_count_ = (bytes_.size() - sector_size_ + sector_size_ - 1) / sector_size_;
    fat_sectors_ = u32(h, 44);
    first_directory_ = u32(h, 48);
    first_mini_fat_ = u32(h, 60);
    mini_fat_sectors_ = u32(h, 64);
    first_difat_ = u32(h, 68);
    difat_sectors_ = u32(h, 72);

    auto ok = load_fat();
    if (!ok) return ok;
    ok = load_directory();
    if (!ok) return ok;
    return load_mini_stream();
}

std::expected<void, ReadError> CompoundFile::load_fat() {
    if (fat_sectors_ == 0) return fail("the compound document has no allocation table");
    // Bounding the declared count by the sectors present also bounds the memory reserved for the
    // table below.
    if (fat_sectors_ > sector_count_)
        return fail("the compound document declares " + std::to_string(fat_sectors_) +
                    " allocation-table sectors but holds only " + std::to_string(sector_count_) + " sectors");
    // Where the allocation table lives: the first 109 places in the header, the rest in a chain of
    // further sectors, each ending with the index of the next.
    std::vector<std::uint32_t> fat_places;
    // The last of the 109 places starts at byte 76 + 4 * 108 = 508, so these reads end exactly at
    // the header's 512 bytes.
    for (std::uint32_t i = 0; i < 109 && fat_places.size() < fat_sectors_; ++i)
        fat_places.push_back(u32(bytes_, 76 + 4 * i));
    std::uint32_t next = first_difat_;
    std::vector<bool> seen(static_cast<std::size_t>(sector_count_), false);
    // The last four bytes of an index sector are the link to the next one, which leaves 127 places
    // in a 512-byte sector and 1023 in a 4096-byte one.
    const std::uint32_t per_sector = sector_size_ / 4 - 1;
    // With 109 table sectors or fewer the header has supplied them all, and first_difat_ is never
    // looked at. With 200, the remaining 91 come from a single index sector.
    while (fat_places.size() < fat_sectors_) {
        if (next >= sector_count_)
            return fail("the allocation table's index chain refers to sector " + std::to_string(next) +
                        ", beyond the " + std::to_string(sector_count_) + " sectors of the file");
        if (seen[next]) return fail("the allocation table's index chain loops");
        seen[next] = true;
        const auto s = sector(next);
        if (s.size() != sector_size_) return fail("the allocation table's index runs past the end of the file");
        for (std::uint32_t i = 0; i < per_sector && fat_places.size() < fat_sectors_; ++i)
            fat_places.push_back(u32(s, 4 * i));
        next = u32(s, 4 * per_sector);
    }
    fat_.reserve(static_cast<std::size_t>(fat_sectors_) * (sector_size_ / 4));
    for (const std::uint32_t place : fat_places) {
        if (place >= sector_count_)
            return fail("the allocation table lies in sector " + std::to_string(place) + ", beyond the " +
                        std::to_string(sector_count_) + " sectors of the file");
        const auto s = sector(place);
        if (s.size() != sector_size_) return fail("the allocation table runs past the end of the file");
        // Table sectors are appended in listed order because an entry's position is its sector
        // number: with 128 entries per sector, the successor of sector 300 is entry 44 of the
        // third table sector.
        for (std::uint32_t i = 0; i < sector_size_ / 4; ++i) fat_.push_back(u32(s, 4 * i));
    }
    return {};
}

// Follows the links in table from start and returns the sector numbers in stream order, at most
// limit of them. A chain that ends early is not an error here, so callers that need a certain
// length must check the size. A start equal to kEndOfChain gives an empty list.
std::expected<std::vector<std::uint32_t>, ReadError> CompoundFile::chain(const std::vector<std::uint32_t>& table,
                                                                         std::uint32_t start, std::uint64_t limit,
                                                                         std::string_view what) const {
    // Sectors past the table, or past the file for the main table, are out of bounds.
    const std::uint64_t bound = &table == &fat_ ? std::min<std::uint64_t>(table.size(), sector_count_) : table.size();
    std::vector<std::uint32_t> out;
    std::vector<bool> seen(static_cast<std::size_t>(bound), false);
    std::uint32_t current = start;
    while (current != kEndOfChain) {
        if (current >= bound)
            return fail("the sector chain of " + std::string(what) + " refers to sector " + std::to_string(current) +
                        ", which does not exist");
        if (seen[current]) return fail("the sector chain of " + std::string(what) + " loops");
        // Tested after the bound and loop checks, so the link that follows the last needed sector
        // must still be plausible: with limit 3 and the chain 5, 6, 7, 8 the result is 5, 6, 7,
        // but sector 8 has been checked too.
        if (out.size() >= limit) break;  // everything needed is there
        seen[current] = true;
        out.push_back(current);
        current = table[current];
    }
    return out;
}

std::expected<void, ReadError> CompoundFile::load_directory() {
    // No length is taken from the header for the directory; the whole chain is read, with the
    // file's sector count as the ceiling.
    auto sectors = chain(fat_, first_directory_, sector_count_, "the directory");
    if (!sectors) return std::unexpected(sectors.error());
    if (sectors->empty()) return fail("the compound document has no directory");
    const bool wide_sizes = sector_size_ == 4096;
    for (const std::uint32_t index : *sectors) {
        const auto s = sector(index);
        if (s.size() != sector_size_) return fail("the directory runs past the end of the file");
        for (std::size_t at = 0; at + kEntrySize <= s.size(); at += kEntrySize) {
            const auto e = s.subspan(at, kEntrySize);
            DirectoryEntry entry;
            const std::uint8_t type = e[66];
            if (type == 1 || type == 2 || type == 5) {
                entry.type = static_cast<DirectoryEntryType>(type);
                const std::uint16_t name_bytes = u16(e, 64);
                // The name field is the entry's first 64 bytes, so a larger length would run into
                // the fields behind it.
                if (name_bytes > 64 || name_bytes % 2 != 0)
                    return fail("directory entry " + std::to_string(entries_.size()) + " has a malformed name");
                // The stored length is in bytes and includes the terminator: 18 bytes give 18 / 2
                // - 1 = 8 characters. Zero needs its own case because the subtraction would go
                // below zero.
                append_utf16le(e, name_bytes == 0 ? 0 : name_bytes / 2 - 1, entry.name);
                entry.left = u32(e, 68);
                entry.right = u32(e, 72);
                entry.child = u32(e, 76);
                entry.start = u32(e, 116);
                // Files with 512-byte sectors keep only the low half of the size; the high half may hold
                // anything.
                entry.size = wide_sizes ? (static_cast<std::uint64_t>(u32(e, 124)) << 32) | u32(e, 120) : u32(e, 120);
            }
            // Entries of other types are stored too, with default fields, because the links
            // between entries are positions in this list.
            entries_.push_back(std::move(entry));
        }
    }
    if (entries_.front().type != DirectoryEntryType::root)
        return fail("the compound document's directory does not start with its root");

    // Walk the root's children: a tree of siblings, which a hostile file can make loop.
    std::vector<bool> seen(entries_.size(), false);
    std::vector<std::uint32_t> stack;
    if (entries_.front().child != kNoStream) stack.push_back(entries_.front().child);
    while (!stack.empty()) {
        const std::uint32_t index = stack.back();
        stack.pop_back();
        if (index >= entries_.size())
            return fail("the directory refers to entry " + std::to_string(index) + ", which does not exist");
        // Entry 0 is the root itself, so a link back to it is a loop. An entry reached from two
        // parents is rejected in the same way.
        if (seen[index] || index == 0) return fail("the directory's tree loops");
        seen[index] = true;
        const DirectoryEntry& entry = entries_[index];
        if (entry.type == DirectoryEntryType::unused)
            return fail("the directory refers to the unused entry " + std::to_string(index));
        // Only sibling links are followed from here, not the entry's own child, so streams inside
        // nested storages do not get into this list.
        root_children_.push_back(index);
        if (entry.right != kNoStream) stack.push_back(entry.right);
        if (entry.left != kNoStream) stack.push_back(entry.left);
    }
    return {};
}

// The root entry's start and size describe the store that holds all small streams back to back.
// When the size is zero, the store and its table stay empty, and reading a small stream that is
// not empty then fails in chain or on its length.
std::expected<void, ReadError> CompoundFile::load_mini_stream() {
    const DirectoryEntry& root = entries_.front();
    if (root.size == 0) return {};
    const std::uint64_t capacity = sector_count_ * sector_size_;
    // Rejecting an oversized store first keeps the rounding below from overflowing and the
    // reservation within the size of the file.
    if (root.size > capacity) return fail("the compound document's small-stream store is larger than the file");
    const std::uint64_t needed = (root.size + sector_size_ - 1) / sector_size_;
    auto sectors = chain(fat_, root.start, needed, "the small-stream store");
    if (!sectors) return std::unexpected(sectors.error());
    if (sectors->size() < needed) return fail("the small-stream store is shorter than the root declares");
    mini_stream_.reserve(static_cast<std::size_t>(root.size));
    for (const std::uint32_t index : *sectors) {
        const auto s = sector(index);
        const std::size_t take =
            static_cast<std::size_t>(std::min<std::uint64_t>(s.size(), root.size - mini_stream_.size()));
        // The last sector may be cut off as long as the bytes still needed are there: a store of
        // 1000 bytes takes 512 and then 488, so a final sector of 490 bytes passes and one of 300
        // fails.
        if (take < std::min<std::uint64_t>(sector_size_, root.size - mini_stream_.size()))
            return fail("the small-stream store runs past the end of the file");
        mini_stream_.insert(mini_stream_.end(), s.begin(), s.begin() + static_cast<std::ptrdiff_t>(take));
    }
    // The small streams' own table, a chain of ordinary sectors.
    auto table = chain(fat_, first_mini_fat_, sector_count_, "the small-sector table");
    if (!table) return std::unexpected(table.error());
    for (const std::uint32_t index : *table) {
        const auto s = sector(index);
        if (s.size() != sector_size_) return fail("the small-sector table runs past the end of the file");
        // Entry n names the small sector that follows small sector n, counted in 64-byte pieces of
        // mini_stream_ rather than in sectors of the file.
        for (std::uint32_t i = 0; i < sector_size_ / 4; ++i) mini_fat_.push_back(u32(s, 4 * i));
    }
    return {};
}

// Lists exactly the sectors that the declared size calls for. The size check comes first because a
// 64-bit size near its maximum would wrap in the rounding and yield a tiny count.
std::expected<std::vector<std::uint32_t>, ReadError> CompoundFile::regular_sectors(const DirectoryEntry& entry,
                                                                                   const std::string& what) const {
    if (entry.size > sector_count_ * sector_size_)
        return fail(what + " declares " + std::to_string(entry.size) + " bytes, more than the file holds");
    const std::uint64_t needed = (entry.size + sector_size_ - 1) / sector_size_;
    auto sectors = chain(fat_, entry.start, needed, what);
    if (!sectors) return std::unexpected(sectors.error());
    if (sectors->size() < needed) return fail(what + " is shorter than its declared size");
    return sectors;
}

// Returns the index that read_stream and contiguous_stream expect, or -1 when no direct child of
// the root matches. The signed 64-bit result leaves room for -1 beside every 32-bit index.
std::int64_t CompoundFile::find_root_stream(std::string_view name) const {
    for (const std::uint32_t index : root_children_) {
        const DirectoryEntry& entry = entries_[index];
        if (entry.type == DirectoryEntryType::stream && same_name(entry.name, name)) return index;
    }
    return -1;
}

// Gives a view without copying when the stream lies in one run of the file. An empty span without
// an error means that no such view exists, and read_stream has to be used instead.
std::expected<std::span<const unsigned char>, ReadError> CompoundFile::contiguous_stream(std::uint32_t index) const {
    if (index >= entries_.size() || entries_[index].type != DirectoryEntryType::stream)
        return fail("directory entry " + std::to_string(index) + " is not a stream");
    const DirectoryEntry& entry = entries_[index];
    // Streams below the limit, empty ones included, are not stored in sectors of their own.
    if (entry.size < mini_cutoff_) return std::span<const unsigned char>();
    const std::string what = "the stream '" + entry.name + "'";
    auto sectors = regular_sectors(entry, what);
    if (!sectors) return std::unexpected(sectors.error());
    for (std::size_t i = 1; i < sectors->size(); ++i) {
        // Sectors 7, 8, 9 form one run; 7, 9, 10 do not.
        if ((*sectors)[i] != (*sectors)[0] + i) return std::span<const unsigned char>();
    }
    const std::uint64_t at = (static_cast<std::uint64_t>((*sectors)[0]) + 1) * sector_size_;
    // Compares with the bytes left after the start, so a last sector that is cut off is accepted
    // if the stream itself ends before the cut.
    if (at > bytes_.size() || entry.size > bytes_.size() - at) return fail(what + " runs past the end of the file");
    return bytes_.subspan(static_cast<std::size_t>(at), static_cast<std::size_t>(entry.size));
}

// Copies the stream out, picking the table by size: 4095 bytes are read as 64 small sectors, while
// 4096 bytes are read from ordinary sectors.
std::expected<std::vector<unsigned char>, ReadError> CompoundFile::read_stream(std::uint32_t index) const {
    if (index >= entries_.size() || entries_[index].type != DirectoryEntryType::stream)
        return fail("directory entry " + std::to_string(index) + " is not a stream");
    const DirectoryEntry& entry = entries_[index];
    std::vector<unsigned char> out;
    // Returns before the start sector is looked at, so an empty stream may carry any start value.
    if (entry.size == 0) return out;
    const std::string what = "the stream '" + entry.name + "'";
    if (entry.size < mini_cutoff_) {
        const std::uint64_t needed = (entry.size + mini_sector_size_ - 1) / mini_sector_size_;
        auto sectors = chain(mini_fat_, entry.start, needed, what);
        if (!sectors) return std::unexpected(sectors.error());
        if (sectors->size() < needed) return fail(what + " is shorter than its declared size");
        out.reserve(static_cast<std::size_t>(entry.size));
        for (const std::uint32_t s : *sectors) {
            // The store has no header slot, so there is no + 1 here: small sector 3 begins at byte
            // 192.
            const std::uint64_t at = static_cast<std::uint64_t>(s) * mini_sector_size_;
            const std::uint64_t take = std::min<std::uint64_t>(mini_sector_size_, entry.size - out.size());
            // Checks the bytes taken, not a full small sector, so the store may end partway
            // through the last one: a stream of 100 bytes takes 64 and then 36.
            if (at + take > mini_stream_.size()) return fail(what + " lies beyond the small-stream store");
            out.insert(out.end(), mini_stream_.begin() + static_cast<std::ptrdiff_t>(at),
                       mini_stream_.begin() + static_cast<std::ptrdiff_t>(at + take));
        }
        return out;
    }
    auto sectors = regular_sectors(entry, what);
    if (!sectors) return std::unexpected(sectors.error());
    out.reserve(static_cast<std::size_t>(entry.size));
    for (const std::uint32_t index_in_file : *sectors) {
        const auto s = sector(index_in_file);
        const std::uint64_t take = std::min<std::uint64_t>(sector_size_, entry.size - out.size());
        if (s.size() < take) return fail(what + " runs past the end of the file");
        out.insert(out.end(), s.begin(), s.begin() + static_cast<std::ptrdiff_t>(take));
    }
    return out;
}

}  // namespace quarrow::platform
