#include "store/store_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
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

std::atomic<std::size_t> waiting{0};

// Counts the caller as waiting while it is in scope.
struct Waiting {
    Waiting() { waiting.fetch_add(1, std::memory_order_acq_rel); }
    ~Waiting() { waiting.fetch_sub(1, std::memory_order_acq_rel); }
    Waiting(const Waiting&) = delete;
    Waiting& operator=(const Waiting&) = delete;
};

// This thread's step, if any: the descriptor whose open file holds the folder's lock, and how many
// holds (the step's own and those joining it) are open on it.
struct ThreadStep {
    int fd = -1;
    int depth = 0;
    std::uint64_t number = 0;
};
std::atomic<std::uint64_t> steps_taken{0};
thread_local ThreadStep thread_step;

std::mutex seam_mutex;
std::function<void(const std::string&)>& decided_seam() {
    static std::function<void(const std::string&)> seam;
    return seam;
}

bool same_folder(int fd, const std::string& folder) {
    struct stat held{};
    struct stat named{};
    if (fd < 0 || ::fstat(fd, &held) != 0 || ::stat(folder.c_str(), &named) != 0) return false;
    return held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

// The folder opened and locked: its descriptor, or why not.
std::expected<int, FolderLockError> lock_folder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return std::unexpected(FolderLockError{true, detail::os_error_text(errno)});
    const Waiting counted;
    while (::flock(fd, LOCK_EX) != 0) {
        if (errno == EINTR) continue;
        const int error = errno;
        ::close(fd);
        return std::unexpected(FolderLockError{false, detail::os_error_text(error)});
    }
    return fd;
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
    // file shares that lock, and closing it leaves the step's in place.
    if (thread_step.depth > 0 && same_folder(thread_step.fd, folder)) {
        const int fd = ::fcntl(thread_step.fd, F_DUPFD_CLOEXEC, 0);
        if (fd < 0) return std::unexpected(FolderLockError{false, detail::os_error_text(errno)});
        return FolderLockHold(fd);
    }
    auto fd = lock_folder(folder);
    if (!fd) return std::unexpected(std::move(fd.error()));
    return FolderLockHold(*fd);
}

bool FolderLockHold::holds(const std::string& folder) const { return same_folder(fd_, folder); }

FolderLockHold::~FolderLockHold() {
    if (fd_ >= 0) ::close(fd_);  // closing the last descriptor releases the lock
}

std::expected<StepHold, StepLockError> StepHold::acquire(const std::string& folder) {
    StepHold hold;
    if (thread_step.depth > 0) {
        // One step at a time per thread: a second folder's lock taken inside a step could wait on
        // a program that waits on this one.
        if (!same_folder(thread_step.fd, folder))
            return std::unexpected(StepLockError{StepLockError::Kind::other_folder_held, {}});
        ++thread_step.depth;
        hold.joined_ = true;
        hold.active_ = true;
        return hold;
    }
    auto process = StoreLockHold::acquire();
    if (!process) return std::unexpected(StepLockError{StepLockError::Kind::process_unusable, {}});
    hold.process_.emplace(std::move(*process));
    auto fd = lock_folder(folder);
    if (!fd) {
        return std::unexpected(StepLockError{
            fd.error().opening ? StepLockError::Kind::folder_unopened : StepLockError::Kind::folder_unlocked,
            std::move(fd.error().text)});
    }
    hold.fd_ = *fd;
    hold.active_ = true;
    thread_step = ThreadStep{*fd, 1, steps_taken.fetch_add(1, std::memory_order_relaxed) + 1};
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
    return thread_step.depth > 0 && same_folder(thread_step.fd, folder);
}

std::uint64_t StepHold::current() { return thread_step.depth > 0 ? thread_step.number : 0; }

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
