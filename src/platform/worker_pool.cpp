/*
 * Worker threads sleep until the shared deque holds a pointer to a Helpers object, run its help
 * and report back through a second condition variable on which finish() waits. One mutex guards
 * the queue, the stop flag and the running counts, and is released while help runs.
 */
#include "platform/worker_pool.h"

#include <algorithm>
#include <utility>

namespace quarrow::platform {

unsigned core_count() { return std::max(1u, std::thread::hardware_concurrency()); }

WorkerPool::WorkerPool(unsigned workers) {
    workers_.reserve(workers);
    for (unsigned w = 0; w < workers; ++w) workers_.emplace_back([this] { serve(); });
}

WorkerPool::~WorkerPool() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    posted_.notify_all();
    for (std::thread& worker : workers_) worker.join();
}

WorkerPool& WorkerPool::shared() {
    static WorkerPool pool(core_count());
    return pool;
}

void WorkerPool::serve() {
    std::unique_lock lock(mutex_);
    for (;;) {
        posted_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
        // Stopping alone ends no worker: entries still queued are served first.
        if (queue_.empty()) return;
        Helpers* helpers = queue_.front();
        queue_.pop_front();
        // Counted under the lock that dequeued it, so finish() finds a helper either queued or
        // running.
        ++helpers->running_;
        lock.unlock();
        helpers->help_();
        lock.lock();
        if (--helpers->running_ == 0) returned_.notify_all();
    }
}

WorkerPool::Helpers::Helpers(WorkerPool& pool, std::size_t count, std::function<void()> help)
    : pool_(pool), help_(std::move(help)) {
    if (count == 0 || pool_.workers_.empty()) return;
    {
        std::lock_guard lock(pool_.mutex_);
        pool_.queue_.insert(pool_.queue_.end(), count, this);
    }
    if (count == 1) {
        pool_.posted_.notify_one();
    } else {
        pool_.posted_.notify_all();
    }
}

void WorkerPool::Helpers::finish() {
    if (finished_) return;
    finished_ = true;
    std::unique_lock lock(pool_.mutex_);
    // One object may be queued several times; this removes each entry left.
    std::erase(pool_.queue_, this);
    pool_.returned_.wait(lock, [&] { return running_ == 0; });
}

}  // namespace quarrow::platform
