/*
 * Writes pieces of text into a sealed anonymous memory file, and maps such a file for reading.
 * `write_sealed_memory` sizes the file, copies the pieces in and seals it last;
 * `SealedMapping::map` checks the seals first, then the size, and only then maps. The mapping is
 * owned by the returned shared pointer, while the descriptor stays with the caller on both sides.
 */
#include "platform/sealed_memory.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

namespace quarrow::platform {
namespace {

// Growth need not be sealed for reading: the mapping covers the size found when it was made, and
// bytes added later lie outside it.
constexpr int REQUIRED_SEALS = F_SEAL_SHRINK | F_SEAL_WRITE;

// Reads `errno`, so it must be called before anything else that could change it.
SealedMemoryError system_error() { return {SealedMemoryError::Kind::system, errno}; }

bool write_all(int fd, const std::byte* data, std::size_t size) {
    while (size > 0) {
        // One call may write less than asked, and is asked for 1 GiB at most, so a piece of 3 GiB
        // takes three calls or more.
        const ssize_t written = ::write(fd, data, std::min<std::size_t>(size, std::size_t{1} << 30));
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

}  // namespace

std::string SealedMemoryError::message() const {
    switch (kind) {
        case Kind::not_sealed:
            return "the shared memory is not sealed against change";
        case Kind::too_short:
            return "the shared memory is shorter than stated";
        case Kind::system:
            break;
    }
    return std::string("the shared memory cannot be used: ") + std::strerror(code);
}

std::expected<std::shared_ptr<const SealedMapping>, SealedMemoryError> SealedMapping::map(int fd,
                                                                                          std::size_t least_size,
                                                                                          bool read_at_once) {
    const int seals = ::fcntl(fd, F_GET_SEALS);
    // EINVAL means that the descriptor's file does not support seals at all, which counts as not
    // sealed.
    if (seals < 0)
        return std::unexpected(errno == EINVAL ? SealedMemoryError{SealedMemoryError::Kind::not_sealed}
                                               : system_error());
    if ((seals & REQUIRED_SEALS) != REQUIRED_SEALS) {
        return std::unexpected(SealedMemoryError{SealedMemoryError::Kind::not_sealed});
    }
    // The size is read after the seals are checked: with shrinking sealed, it can no longer fall
    // before the mapping is made or while it is in use.
    struct stat status{};
    if (::fstat(fd, &status) != 0) return std::unexpected(system_error());
    const auto size = static_cast<std::size_t>(status.st_size);
    if (size < least_size) return std::unexpected(SealedMemoryError{SealedMemoryError::Kind::too_short});
    // `mmap` refuses a length of zero, so an empty file gets a null pointer, which the destructor
    // does not unmap.
    if (size == 0) return std::shared_ptr<const SealedMapping>(new SealedMapping(nullptr, 0));
    void* data = ::mmap(nullptr, size, PROT_READ, MAP_SHARED | (read_at_once ? MAP_POPULATE : 0), fd, 0);
    if (data == MAP_FAILED) return std::unexpected(system_error());
    return std::shared_ptr<const SealedMapping>(new SealedMapping(static_cast<const std::byte*>(data), size));
}

SealedMapping::~SealedMapping() {
    if (data_ != nullptr) ::munmap(const_cast<std::byte*>(data_), size_);
}

std::expected<int, SealedMemoryError> write_sealed_memory(std::span<const std::span<const std::byte>> pieces,
                                                          std::size_t trailing_zeros) {
    const int fd = ::memfd_create("quarrow-text", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0) return std::unexpected(system_error());
    std::size_t total = trailing_zeros;
    for (const auto& piece : pieces) total += piece.size();
    // Sized at once, so that the pages are found before the copy rather than partway through it.
    bool ok = ::ftruncate(fd, static_cast<off_t>(total)) == 0;
    // The writes start at offset 0 and leave the trailing zeros to `ftruncate`: pieces of 5 and 3
    // bytes with 2 zeros make a file of 10, of which the last 2 are never written.
    for (const auto& piece : pieces) {
        if (!ok) break;
        ok = write_all(fd, piece.data(), piece.size());
    }
    // Sealing must come after the last write, which it would otherwise refuse. F_SEAL_SEAL fixes
    // the set of seals itself.
    if (ok) ok = ::fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) == 0;
    if (!ok) {
        // The error is taken before `close`, which may overwrite `errno`.
        const SealedMemoryError error = system_error();
        ::close(fd);
        return std::unexpected(error);
    }
    return fd;
}

}  // namespace quarrow::platform
