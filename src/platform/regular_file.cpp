/*
 * Reads a whole regular file into a string or a byte vector, both through one template. The checks
 * are made on the open descriptor and not on the path, so what was checked is what is read.
 */
#include "platform/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>

namespace quarrow::platform {
namespace {

template <class Bytes>
std::expected<Bytes, RegularFileError> read_into(const std::string& path, bool follow_links, std::size_t spare) {
    const int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | (follow_links ? 0 : O_NOFOLLOW);
    const int fd = ::open(path.c_str(), flags);
    if (fd < 0) return std::unexpected(RegularFileError{errno});
    // Closes the descriptor on every return below, the error ones included.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st{};
    if (::fstat(fd, &st) != 0) return std::unexpected(RegularFileError{errno});
    if (!S_ISREG(st.st_mode)) return std::unexpected(RegularFileError{0, S_ISDIR(st.st_mode)});
    // Straight into the result: a file may run to hundreds of megabytes. The size is only a hint;
    // the file may grow or shrink while it is read.
    Bytes bytes;
    // The one byte beyond the stated size leaves room for the read that finds the end: a file of
    // 100 bytes gets 101, the first read may fill 100, and the next returns 0 without the buffer
    // doubling. It also keeps the size above zero, so doubling works for a file that states size
    // 0. Reserving first puts `spare` in the same allocation.
    bytes.reserve(static_cast<std::size_t>(st.st_size) + 1 + spare);
    bytes.resize(static_cast<std::size_t>(st.st_size) + 1);
    std::size_t filled = 0;
    for (;;) {
        if (filled == bytes.size()) bytes.resize(bytes.size() * 2);
        const ssize_t n = ::read(fd, bytes.data() + filled, bytes.size() - filled);
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(RegularFileError{errno});
        }
        if (n == 0) break;
        filled += static_cast<std::size_t>(n);
    }
    // Cuts off the unused tail, so the result holds just the bytes read.
    bytes.resize(filled);
    return bytes;
}

}  // namespace

std::expected<std::string, RegularFileError> read_regular_file(const std::string& path, bool follow_links,
                                                               std::size_t spare) {
    return read_into<std::string>(path, follow_links, spare);
}

std::expected<std::vector<unsigned char>, RegularFileError> read_regular_file_bytes(const std::string& path,
                                                                                    bool follow_links) {
    return read_into<std::vector<unsigned char>>(path, follow_links, 0);
}

}  // namespace quarrow::platform
