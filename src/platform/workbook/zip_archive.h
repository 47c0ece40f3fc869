#pragma once
// A read-only ZIP archive over bytes in memory: the central directory (ZIP64 included), stored and
// deflated entries, and a pull stream that inflates one entry in chunks so that a large part is
// never held whole. Every size the directory states is checked against the bytes and against
// fixed limits, so a hostile archive fails with a text instead of exhausting memory or time.

#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/workbook/read_error.h"

namespace quarrow::platform {

struct ZipLimits {
    // No part of a workbook we read comes near these; a bomb does.
    std::uint64_t max_part_size = std::uint64_t{4} << 30;    // inflated bytes of one entry
    std::uint64_t max_total_size = std::uint64_t{16} << 30;  // inflated bytes over all reads
    std::uint64_t max_ratio = 250;                           // inflated : compressed ...
    std::uint64_t ratio_floor = std::uint64_t{16} << 20;     // ... checked above this size
    std::size_t max_entries = 100000;
};

struct ZipEntry {
    std::string name;
    std::uint64_t compressed_size = 0;
    std::uint64_t uncompressed_size = 0;
    std::uint64_t local_header_offset = 0;
    std::uint32_t crc32 = 0;
    std::uint16_t method = 0;
    std::uint16_t flags = 0;
};

class ZipArchive;

// Inflates one entry chunk by chunk; checks the stated size and the CRC at the end.
class ZipStream {
public:
    ZipStream(ZipStream&&) noexcept;
    ZipStream& operator=(ZipStream&&) noexcept;
    ZipStream(const ZipStream&) = delete;
    ZipStream& operator=(const ZipStream&) = delete;
    ~ZipStream();

    // Writes up to `capacity` bytes; returns how many, 0 only at the end of the entry.
    std::expected<std::size_t, ReadError> read(char* out, std::size_t capacity);
    std::uint64_t size() const { return expected_size_; }

private:
    friend class ZipArchive;
    ZipStream() = default;

    struct Inflater;
    std::unique_ptr<Inflater> inflater_;
    const unsigned char* data_ = nullptr;  // compressed bytes of the entry
    std::uint64_t data_size_ = 0;
    std::uint64_t consumed_ = 0;
    std::uint64_t produced_ = 0;
    std::uint64_t expected_size_ = 0;
    std::uint32_t expected_crc_ = 0;
    std::uint32_t crc_ = 0;
    bool stored_ = false;
    bool finished_ = false;
    std::string name_;
    std::shared_ptr<std::uint64_t> total_;  // shared inflated-bytes counter of the archive
    std::uint64_t max_total_ = 0;
};

class ZipArchive {
public:
    // The bytes must outlive the archive and every stream opened from it.
    static std::expected<ZipArchive, ReadError> open(std::span<const unsigned char> bytes,
                                                     const ZipLimits& limits = {});

    const std::vector<ZipEntry>& entries() const { return entries_; }
    // Part names compare without regard to ASCII case and a leading '/'.
    const ZipEntry* find(std::string_view name) const;

    std::expected<ZipStream, ReadError> open_stream(const ZipEntry& entry) const;
    // Whole entry in memory; for the small parts only.
    std::expected<std::string, ReadError> read_all(const ZipEntry& entry) const;

private:
    std::span<const unsigned char> bytes_;
    ZipLimits limits_;
    std::vector<ZipEntry> entries_;
    std::vector<std::pair<std::string, std::size_t>> index_;  // folded name -> entry, sorted
    std::shared_ptr<std::uint64_t> total_ = std::make_shared<std::uint64_t>(0);
};

// The folded form of a part name used for look-ups: ASCII lower case, no leading '/'.
std::string fold_part_name(std::string_view name);

}  // namespace quarrow::platform
