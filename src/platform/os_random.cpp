/*
 * Fills a buffer with random bytes from `getrandom`, and takes what is still missing from
 * /dev/urandom when that call fails.
 */
#include "platform/os_random.h"

#include <sys/random.h>
#include <cerrno>
#include <cstdio>

namespace quarrow::platform {

bool fill_os_random(std::span<std::uint8_t> out) {
    std::size_t filled = 0;
    while (filled < out.size()) {
        // A call may give fewer bytes than asked or be interrupted by a signal, so the loop goes
        // on from `filled`.
        const ssize_t got = getrandom(out.data() + filled, out.size() - filled, 0);
        if (got > 0) {
            filled += static_cast<std::size_t>(got);
        } else if (got < 0 && errno == EINTR) {
            continue;
        } else {
            break;
        }
    }
    if (filled == out.size()) return true;

    // A kernel without getrandom still has the device.
    std::FILE* device = std::fopen("/dev/urandom", "rb");
    if (device == nullptr) return false;
    const std::size_t got = std::fread(out.data() + filled, 1, out.size() - filled, device);
    std::fclose(device);
    return filled + got == out.size();
}

}  // namespace quarrow::platform
