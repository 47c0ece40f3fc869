#pragma once
// The compound file that holds a legacy workbook: a small file system of fixed-size sectors
// (512 or 4096 bytes) chained through an allocation table, with a directory of named streams and
// a second, finer table for the small streams. Every index and size in it comes from the file, so
// each one is checked against the bytes before use: a chain that loops, an index past the end or
// a size larger than the file fails as damage, and nothing is allocated from a declared count.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/workbook/read_error.h"

namespace quarrow::platform {

enum class DirectoryEntryType : std::uint8_t { unused = 0, storage = 1, stream = 2, root = 5 };

struct DirectoryEntry {
    std::string name;  // UTF-8
    DirectoryEntryType type = DirectoryEntryType::unused;
    std::uint32_t left = 0, right = 0, child = 0;  // sibling tree and first child, as stored
    std::uint32_t start = 0;                       // first sector of the stream
    std::uint64_t size = 0;                        // bytes
};

class CompoundFile {
public:
    // The bytes must outlive the object.
    static std::expected<CompoundFile, ReadError> open(std::span<const unsigned char> bytes);

    // True when the bytes begin with the compound-file signature.
    static bool has_signature(std::span<const unsigned char> bytes);

    std::uint32_t sector_size() const { return sector_size_; }
    const std::vector<DirectoryEntry>& entries() const { return entries_; }

    // The entries directly inside the root storage, in directory order of their tree walk.
    const std::vector<std::uint32_t>& root_children() const { return root_children_; }

    // The stream of that name directly inside the root storage; names compare without regard to
    // ASCII case, as the format compares them. -1 when there is none.
    std::int64_t find_root_stream(std::string_view name) const;

    // The whole stream, copied out of its sectors.
    std::expected<std::vector<unsigned char>, ReadError> read_stream(std::uint32_t entry) const;

    // The stream as a view into the file's bytes when its sectors follow one another in the file
    // (as writers lay out large streams), else an empty view; reading the stream must then copy.
    // Fails as read_stream does.
    std::expected<std::span<const unsigned char>, ReadError> contiguous_stream(std::uint32_t entry) const;

private:
    CompoundFile() = default;
    std::expected<void, ReadError> load();
    std::expected<void, ReadError> load_fat();
    std::expected<void, ReadError> load_directory();
    std::expected<void, ReadError> load_mini_stream();
    // The sectors of a stream held in regular sectors, checked against its declared size.
    std::expected<std::vector<std::uint32_t>, ReadError> regular_sectors(const DirectoryEntry& entry,
                                                                         const std::string& what) const;
    // The sectors of a chain in order; fails on a loop, a bad index or a chain longer than `limit`.
    std::expected<std::vector<std::uint32_t>, ReadError> chain(const std::vector<std::uint32_t>& table,
                                                               std::uint32_t start, std::uint64_t limit,
                                                               std::string_view what) const;
    std::span<const unsigned char> sector(std::uint32_t index) const;

    std::span<const unsigned char> bytes_;
    std::uint32_t sector_size_ = 512;
    std::uint32_t mini_sector_size_ = 64;
    std::uint32_t mini_cutoff_ = 4096;
    std::uint64_t sector_count_ = 0;  // sectors the file holds after the header
    std::vector<std::uint32_t> fat_;
    std::vector<std::uint32_t> mini_fat_;
    std::vector<unsigned char> mini_stream_;
    std::vector<DirectoryEntry> entries_;
    std::vector<std::uint32_t> root_children_;
    // Header fields kept for the later steps of loading.
    std::uint32_t fat_sectors_ = 0, first_directory_ = 0, first_mini_fat_ = 0, mini_fat_sectors_ = 0;
    std::uint32_t first_difat_ = 0, difat_sectors_ = 0;
};

}  // namespace quarrow::platform
