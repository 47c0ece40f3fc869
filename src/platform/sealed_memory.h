// Texts handed between the window's processes in sealed shared memory. The sender writes a text
// into an anonymous memory file and seals it; the receiver maps it only once it is sealed against
// shrinking and writing, so that the sender can neither cut the mapping short under a reader (a
// fault in the reader) nor change the text while it is read.
#pragma once

#include <cstddef>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace quarrow::platform {

struct SealedMemoryError {
    enum class Kind { system, not_sealed, too_short };
    Kind kind;
    int code = 0;  // the system's error number, for Kind::system
    std::string message() const;
};

// A read-only mapping of a sealed memory file, unmapped when the last holder lets it go.
class SealedMapping {
public:
    // Maps the whole of `fd` (not taken over: the caller closes it) when it is sealed against
    // shrinking and writing and holds at least `least_size` bytes. `read_at_once`: the reader goes
    // through all of it straight away, so its pages are mapped in one go rather than one fault each.
    static std::expected<std::shared_ptr<const SealedMapping>, SealedMemoryError> map(int fd, std::size_t least_size,
                                                                                      bool read_at_once = false);

    SealedMapping(const SealedMapping&) = delete;
    SealedMapping& operator=(const SealedMapping&) = delete;
    ~SealedMapping();

    std::span<const std::byte> bytes() const { return {data_, size_}; }
    std::string_view text(std::size_t offset, std::size_t length) const {
        return {reinterpret_cast<const char*>(data_) + offset, length};
    }

private:
    SealedMapping(const std::byte* data, std::size_t size) : data_(data), size_(size) {}
    const std::byte* data_;
    std::size_t size_;
};

// Writes the pieces one after another, then `trailing_zeros` zero bytes, into a new memory file
// and seals it against every change; the open descriptor, which the caller closes.
std::expected<int, SealedMemoryError> write_sealed_memory(std::span<const std::span<const std::byte>> pieces,
                                                          std::size_t trailing_zeros = 0);

// A piece of text as bytes, for write_sealed_memory.
inline std::span<const std::byte> as_piece(std::string_view text) { return std::as_bytes(std::span(text)); }

}  // namespace quarrow::platform
