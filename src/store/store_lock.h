#pragma once
// The store's locks. One lock for the whole process serialises every save and load of every
// document kind; a lock on the document's folder keeps a second running program from writing
// the same temporary file at the same time.

#include <expected>
#include <optional>
#include <string>

namespace quarrow::store {

// Holds the process-wide store lock for its lifetime. The lock becomes unusable for the rest of
// the run when an operation is abandoned while holding it (`abandon`): a half-done operation may
// have left the documents in a state that no later operation should build on.
class StoreLockHold {
public:
    // Waits for the lock without a time limit; nothing when it is unusable (and then not held).
    static std::optional<StoreLockHold> acquire();

    StoreLockHold(StoreLockHold&& other) noexcept : held_(other.held_) { other.held_ = false; }
    StoreLockHold(const StoreLockHold&) = delete;
    StoreLockHold& operator=(const StoreLockHold&) = delete;
    StoreLockHold& operator=(StoreLockHold&&) = delete;
    ~StoreLockHold();

    // Marks the lock unusable; the hold is released as usual.
    void abandon();

private:
    StoreLockHold() = default;
    bool held_ = false;
};

// Why a folder could not be locked: the system's text, and whether the folder itself could not be
// opened (rather than locked once open).
struct FolderLockError {
    bool opening = false;
    std::string text;
};

// Holds an exclusive lock on a folder (flock on the folder opened read-only) for its lifetime.
class FolderLockHold {
public:
    // Waits for the lock; fails with the system's text.
    static std::expected<FolderLockHold, FolderLockError> acquire(const std::string& folder);

    FolderLockHold(FolderLockHold&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    FolderLockHold(const FolderLockHold&) = delete;
    FolderLockHold& operator=(const FolderLockHold&) = delete;
    FolderLockHold& operator=(FolderLockHold&&) = delete;
    ~FolderLockHold();

    // Whether this is the lock of `folder` (the same folder, however its path is spelled).
    bool holds(const std::string& folder) const;

private:
    explicit FolderLockHold(int fd) : fd_(fd) {}
    int fd_ = -1;
};

}  // namespace quarrow::store
