#pragma once
// The process's one set of workers for parallel stretches. It is sized once from the cores, so that
// two heavy calls at once share the same workers instead of each starting a thread per core.
//
// A caller never waits for a worker to become free: it posts helpers and does the work itself
// beside them, and helpers that no worker has started by the time the caller is done are withdrawn.
// Work handed to helpers is therefore work the caller could finish alone, which is what keeps a
// parallel call made from inside a stretch (on a busy worker) from waiting on itself.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace quarrow::platform {

// The hardware threads of this machine, at least one.
unsigned core_count();

class WorkerPool {
public:
    explicit WorkerPool(unsigned workers);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // The process-wide pool, one worker per core, started on first use.
    static WorkerPool& shared();

    unsigned size() const { return static_cast<unsigned>(workers_.size()); }

    // Up to `count` workers each run `help` once, beside the caller, from construction until
    // finish(). `help` must not throw, and must be safe to run any number of times from zero to
    // `count`, any of them at once: typically a loop taking the next piece of shared work.
    class Helpers {
    public:
        Helpers(WorkerPool& pool, std::size_t count, std::function<void()> help);
        ~Helpers() { finish(); }
        Helpers(const Helpers&) = delete;
        Helpers& operator=(const Helpers&) = delete;

        // Withdraws the helpers no worker has started and waits for the started ones to return.
        void finish();

    private:
        friend class WorkerPool;
        WorkerPool& pool_;
        std::function<void()> help_;
        std::size_t running_ = 0;  // under the pool's lock
        bool finished_ = false;
    };

private:
    void serve();

    std::mutex mutex_;
    std::condition_variable posted_;
    std::condition_variable returned_;
    std::deque<Helpers*> queue_;
    bool stopping_ = false;
    std::vector<std::thread> workers_;
};

}  // namespace quarrow::platform
