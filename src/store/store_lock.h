#pragma once
// The store's locks. One lock for the whole process serialises every save and load of every
// document kind; a lock on the document's folder keeps a second running program from writing
// the same temporary file at the same time.

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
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

    StoreLockHold(StoreLockHold&& other) noexcept : held_(other.held_), within_step_(other.within_step_) {
        other.held_ = false;
        other.within_step_ = false;
    }
    StoreLockHold(const StoreLockHold&) = delete;
    StoreLockHold& operator=(const StoreLockHold&) = delete;
    StoreLockHold& operator=(StoreLockHold&&) = delete;
    ~StoreLockHold();

    // Marks the lock unusable; the hold is released as usual.
    void abandon();

private:
    StoreLockHold() = default;
    bool held_ = false;
    bool within_step_ = false;  // taken again inside this thread's step (StepHold): not released here
};

// Why a folder could not be locked: the system's text, and whether the folder itself could not be
// opened (rather than locked once open).
struct FolderLockError {
    bool opening = false;
    std::string text;
};

// A folder whose lock is held, as it was when the lock was taken: its identity and the spellings
// of its path known then (as given, and canonical where that could be had).
struct HeldFolder {
    dev_t device = 0;
    ino_t inode = 0;
    std::string spelling;
    std::string canonical;
    // Whether `folder` names this folder: a known spelling is, with no look; any other is looked
    // at through the store's seam, and a look that failed is its system error, never an answer.
    std::expected<bool, int> is(const std::string& folder) const;
};

// Holds an exclusive lock on a folder (flock on the folder opened read-only) for its lifetime.
class FolderLockHold {
public:
    // Waits for the lock; fails with the system's text.
    static std::expected<FolderLockHold, FolderLockError> acquire(const std::string& folder);

    FolderLockHold(FolderLockHold&& other) noexcept : fd_(other.fd_), held_(std::move(other.held_)) { other.fd_ = -1; }
    FolderLockHold(const FolderLockHold&) = delete;
    FolderLockHold& operator=(const FolderLockHold&) = delete;
    FolderLockHold& operator=(FolderLockHold&&) = delete;
    ~FolderLockHold();

    // Whether this is the lock of `folder` (the same folder, however its path is spelled); not
    // when that could not be told.
    bool holds(const std::string& folder) const;

private:
    friend class StepHold;
    FolderLockHold(int fd, HeldFolder held) : fd_(fd), held_(std::move(held)) {}
    int fd_ = -1;
    HeldFolder held_;
};

// Why a step's locks could not be had: the process lock unusable, the folder not opened for its
// lock (`opening`, the system's text), the folder's lock refused, or a step on another folder
// already held by this thread.
struct StepLockError {
    enum class Kind : std::uint8_t { process_unusable, folder_unopened, folder_unlocked, other_folder_held };
    Kind kind;
    std::string text;
};

// One step's hold of the store: the process-wide lock and the lock of one folder, for the whole of
// a step whose decision (what the folder's files hold, which ledger file a save records) and the
// writes acting on it must see the folder as one, with no other window's or program's save in
// between. Neither lock is re-entrant, so the store's own operations that this thread runs inside
// the step take them again through the step: the process lock is not taken a second time, and the
// folder's lock is shared through a second descriptor of the one held (a second open of the folder
// would wait on this very hold). Another thread, or another program, waits for the whole step.
class StepHold {
public:
    // Takes the process lock, then the folder's (the order every store operation takes them in).
    // Inside a step of this thread on the same folder, the step is joined; on another, refused.
    static std::expected<StepHold, StepLockError> acquire(const std::string& folder);

    StepHold(StepHold&& other) noexcept;
    StepHold(const StepHold&) = delete;
    StepHold& operator=(const StepHold&) = delete;
    StepHold& operator=(StepHold&&) = delete;
    ~StepHold();

    // Whether this thread holds a step on `folder` (however its path is spelled).
    static bool held_here(const std::string& folder);
    // What a floor above keeps for the rest of this thread's step under a key of its own (the address
    // of an object of its own): what it has read of the folder's files need not be read again
    // within the step, and is let go with the step. Null outside a step.
    static std::shared_ptr<void>* memory(const void* key);

    // The moment the step has decided what to write and has not yet written: the seam a test sets
    // (set_decided_seam) runs here with the step's folder, while both locks are held.
    void decided(const std::string& folder) const;

private:
    StepHold() = default;
    std::optional<StoreLockHold> process_;
    int fd_ = -1;
    bool joined_ = false;
    bool active_ = false;
};

// Sets the seam StepHold::decided runs (nothing to unset it). Tests only: unset in the program.
void set_decided_seam(std::function<void(const std::string& folder)> seam);

// How many threads are waiting for the process lock or a folder's lock right now: what a test
// watches to know that a second window's step has come to the lock and is held off by it.
std::size_t threads_waiting_for_locks();

}  // namespace quarrow::store
