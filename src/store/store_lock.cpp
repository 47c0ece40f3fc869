#include "store/store_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <utility>
#include <vector>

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

std::atomic<std::size_t> waiting{0};

// Counts the caller as waiting while it is in scope.
struct Waiting {
    Waiting() { waiting.fetch_add(1, std::memory_order_acq_rel); }
    ~Waiting() { waiting.fetch_sub(1, std::memory_order_acq_rel); }
    Waiting(const Waiting&) = delete;
    Waiting& operator=(const Waiting&) = delete;
};

// This thread's step, if any: the descriptor whose open file holds the folder's lock, what that
// folder is (known once, when the lock was taken), and how many holds (the step's own and those
// joining it) are open on it.
struct ThreadStep {
    int fd = -1;
    int depth = 0;
    HeldFolder folder;
    std::vector<std::pair<const void*, std::shared_ptr<void>>> memory;
};
thread_local ThreadStep thread_step;

std::mutex seam_mutex;
std::function<void(const std::string&)>& decided_seam() {
    static std::function<void(const std::string&)> seam;
    return seam;
}

// A folder path spelled without "." parts and trailing slashes, as it is compared with the
// spellings a held folder is known by.
std::string plain_spelling(const std::string& folder) {
    std::string spelled = std::filesystem::path(folder).lexically_normal().string();
    while (spelled.size() > 1 && spelled.back() == '/') spelled.pop_back();
    return spelled;
}

// The folder opened and locked, and what it is: its descriptor, or why not. Its identity is taken
// from the descriptor once, while the lock is new: later questions about it are answered from
// this, never from a second look that could fail.
std::expected<std::pair<int, HeldFolder>, FolderLockError> lock_folder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return std::unexpected(FolderLockError{true, detail::os_error_text(errno)});
    {
        const Waiting counted;
        while (::flock(fd, LOCK_EX) != 0) {
            if (errno == EINTR) continue;
            const int error = errno;
            ::close(fd);
            return std::unexpected(FolderLockError{false, detail::os_error_text(error)});
        }
    }
    struct stat held{};
    if (::fstat(fd, &held) != 0) {
        const int error = errno;
        ::close(fd);
        return std::unexpected(FolderLockError{false, detail::os_error_text(error)});
    }
    HeldFolder known{held.st_dev, held.st_ino, plain_spelling(folder), {}};
    // Its canonical spelling too, the one the store's checked paths use, when the path resolves to
    // the very folder held; a failure here only leaves that spelling to a look later.
    if (char* resolved = ::realpath(folder.c_str(), nullptr); resolved != nullptr) {
        struct stat named{};
        if (::stat(resolved, &named) == 0 && named.st_dev == held.st_dev && named.st_ino == held.st_ino)
            known.canonical = resolved;
        std::free(resolved);
    }
    return std::pair{fd, std::move(known)};
}

}  // namespace

std::optional<StoreLockHold> StoreLockHold::acquire() {
    StoreLockHold hold;
    // Inside this thread's step the lock is already held: taken again, it would wait on itself.
    if (thread_step.depth > 0) {
        if (process_lock().unusable) return std::nullopt;
        hold.within_step_ = true;
        return hold;
    }
    ProcessLock& lock = process_lock();
    {
        const Waiting counted;
        lock.mutex.lock();
    }
    if (lock.unusable) {
        lock.mutex.unlock();
        return std::nullopt;
    }
    hold.held_ = true;
    return hold;
}

StoreLockHold::~StoreLockHold() {
    if (held_) process_lock().mutex.unlock();
}

void StoreLockHold::abandon() {
    if (held_ || within_step_) process_lock().unusable = true;
}

std::expected<FolderLockHold, FolderLockError> FolderLockHold::acquire(const std::string& folder) {
    if (const int injected = detail::injected_fault(detail::FileStep::lock_folder, folder); injected != 0) {
        return std::unexpected(FolderLockError{false, detail::os_error_text(injected)});
    }
    // The folder of this thread's step is locked already: a second descriptor of the same open
    // file shares that lock, and closing it leaves the step's in place. Whether the folder is the
    // step's must be known: taken for another after a look that failed, its second lock would
    // wait on the step's own for ever.
    if (thread_step.depth > 0) {
        const auto own = thread_step.folder.is(folder);
        if (!own) return std::unexpected(FolderLockError{false, detail::os_error_text(own.error())});
        if (*own) {
            const int fd = ::fcntl(thread_step.fd, F_DUPFD_CLOEXEC, 0);
            if (fd < 0) return std::unexpected(FolderLockError{false, detail::os_error_text(errno)});
            return FolderLockHold(fd, thread_step.folder);
        }
    }
    auto locked = lock_folder(folder);
    if (!locked) return std::unexpected(std::move(locked.error()));
    return FolderLockHold(locked->first, std::move(locked->second));
}

bool FolderLockHold::holds(const std::string& folder) const {
    const auto own = held_.is(folder);
    return fd_ >= 0 && own && *own;
}

std::expected<bool, int> HeldFolder::is(const std::string& folder) const {
    const std::string spelled = plain_spelling(folder);
    if (spelled == spelling || (!canonical.empty() && spelled == canonical)) return true;
    if (const int injected = detail::injected_fault(detail::FileStep::look, folder); injected != 0)
        return std::unexpected(injected);
    struct stat named{};
    if (::stat(folder.c_str(), &named) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) return false;
        return std::unexpected(errno);
    }
    return named.st_dev == device && named.st_ino == inode;
}

FolderLockHold::~FolderLockHold() {
    if (fd_ >= 0) ::close(fd_);  // closing the last descriptor releases the lock
}

std::expected<StepHold, StepLockError> StepHold::acquire(const std::string& folder) {
    StepHold hold;
    if (thread_step.depth > 0) {
        // One step at a time per thread: a second folder's lock taken inside a step could wait on
        // a program that waits on this one. A folder that could not be told is refused as such.
        const auto own = thread_step.folder.is(folder);
        if (!own)
            return std::unexpected(
                StepLockError{StepLockError::Kind::folder_unlocked, detail::os_error_text(own.error())});
        if (!*own) return std::unexpected(StepLockError{StepLockError::Kind::other_folder_held, {}});
        ++thread_step.depth;
        hold.joined_ = true;
        hold.active_ = true;
        return hold;
    }
    auto process = StoreLockHold::acquire();
    if (!process) return std::unexpected(StepLockError{StepLockError::Kind::process_unusable, {}});
    hold.process_.emplace(std::move(*process));
    auto locked = lock_folder(folder);
    if (!locked) {
        return std::unexpected(StepLockError{
            locked.error().opening ? StepLockError::Kind::folder_unopened : StepLockError::Kind::folder_unlocked,
            std::move(locked.error().text)});
    }
    hold.fd_ = locked->first;
    hold.active_ = true;
    thread_step = ThreadStep{locked->first, 1, std::move(locked->second), {}};
    return hold;
}

StepHold::StepHold(StepHold&& other) noexcept
    : process_(std::move(other.process_)), fd_(other.fd_), joined_(other.joined_), active_(other.active_) {
    other.process_.reset();
    other.fd_ = -1;
    other.active_ = false;
}

StepHold::~StepHold() {
    if (!active_) return;
    if (joined_) {
        --thread_step.depth;
        return;
    }
    thread_step = ThreadStep{};
    // The folder's lock goes first, then the process lock (process_'s own destruction).
    if (fd_ >= 0) ::close(fd_);
}

bool StepHold::held_here(const std::string& folder) {
    if (thread_step.depth == 0) return false;
    const auto own = thread_step.folder.is(folder);
    return own && *own;
}

std::shared_ptr<void>* StepHold::memory(const void* key) {
    if (thread_step.depth == 0) return nullptr;
    for (auto& [owner, kept] : thread_step.memory) {
        if (owner == key) return &kept;
    }
    return &thread_step.memory.emplace_back(key, nullptr).second;
}

void StepHold::decided(const std::string& folder) const {
    std::function<void(const std::string&)> seam;
    {
        std::lock_guard lock(seam_mutex);
        seam = decided_seam();
    }
    if (seam) seam(folder);
}

void set_decided_seam(std::function<void(const std::string& folder)> seam) {
    std::lock_guard lock(seam_mutex);
    decided_seam() = std::move(seam);
}

std::size_t threads_waiting_for_locks() { return waiting.load(std::memory_order_acquire); }

}  // namespace quarrow::store
