#include "store/store_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

#include "store/file_steps_detail.h"

namespace quarrow::store {

namespace {

// A plain mutex has no unusable state, so a flag beside it, read and written only while held.
struct ProcessLock {
    std::mutex mutex;
    bool unusable = false;
};

ProcessLock& process_lock() {
    static ProcessLock lock;
    return lock;
}

}  // namespace

std::optional<StoreLockHold> StoreLockHold::acquire() {
    ProcessLock& lock = process_lock();
    lock.mutex.lock();
    if (lock.unusable) {
        lock.mutex.unlock();
        return std::nullopt;
    }
    StoreLockHold hold;
    hold.held_ = true;
    return hold;
}

StoreLockHold::~StoreLockHold() {
    if (held_) process_lock().mutex.unlock();
}

void StoreLockHold::abandon() {
    if (held_) process_lock().unusable = true;
}

std::expected<FolderLockHold, FolderLockError> FolderLockHold::acquire(const std::string& folder) {
    if (const int injected = detail::injected_fault(detail::FileStep::lock_folder, folder); injected != 0) {
        return std::unexpected(FolderLockError{false, detail::os_error_text(injected)});
    }
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return std::unexpected(FolderLockError{true, detail::os_error_text(errno)});
    while (::flock(fd, LOCK_EX) != 0) {
        if (errno == EINTR) continue;
        const int error = errno;
        ::close(fd);
        return std::unexpected(FolderLockError{false, detail::os_error_text(error)});
    }
    return FolderLockHold(fd);
}

bool FolderLockHold::holds(const std::string& folder) const {
    struct stat held{};
    struct stat named{};
    if (fd_ < 0 || ::fstat(fd_, &held) != 0 || ::stat(folder.c_str(), &named) != 0) return false;
    return held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

FolderLockHold::~FolderLockHold() {
    if (fd_ >= 0) ::close(fd_);  // closing the last descriptor releases the lock
}

}  // namespace quarrow::store
