#pragma once
// Work over long lists on several threads: stretches of items run on workers, and a list's text
// is hashed in order while workers write it, so results and digests are those of one thread.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <functional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/sha256.h"
#include "platform/worker_pool.h"

namespace quarrow::platform {

// Runs fn(begin, end) over [0, n) in contiguous stretches, one per worker (0 threads: one per
// worker of the pool), at most `threads` of them at once; fewer than `per_worker` items a worker
// stay on the caller's thread. The caller runs stretches too, so the call finishes even when every
// worker of the pool is busy. A failure inside a stretch (only ever memory) is rethrown on the
// caller's thread once all have finished, as it would be on one thread.
template <class Fn>
void run_in_stretches(WorkerPool& pool, std::size_t n, unsigned threads, Fn&& fn, std::size_t per_worker = 4096) {
    if (threads == 0) threads = std::max(1u, pool.size());
    const std::size_t workers = std::min<std::size_t>(threads, (n + per_worker - 1) / per_worker);
    if (workers <= 1) {
        fn(std::size_t{0}, n);
        return;
    }
    const std::size_t chunk = (n + workers - 1) / workers;
    std::vector<std::exception_ptr> failures(workers);
    std::atomic<std::size_t> next{0};
    const auto take = [&] {
        for (std::size_t w = next++; w < workers; w = next++) {
            const std::size_t begin = std::min(n, w * chunk);
            const std::size_t end = std::min(n, begin + chunk);
            try {
                fn(begin, end);
            } catch (...) {
                failures[w] = std::current_exception();
            }
        }
    };
    {
        WorkerPool::Helpers helpers(pool, workers - 1, take);
        take();
    }
    for (const std::exception_ptr& f : failures) {
        if (f) std::rethrow_exception(f);
    }
}

template <class Fn>
void run_in_stretches(std::size_t n, unsigned threads, Fn&& fn, std::size_t per_worker = 4096) {
    run_in_stretches(WorkerPool::shared(), n, threads, std::forward<Fn>(fn), per_worker);
}

// Runs the tasks side by side on at most `threads` workers (0: one per worker of the pool; 1: in
// order on the calling thread). Each worker takes the next task when it finishes one, so a long task
// never holds up the short ones queued behind it; list the heaviest first.
inline void run_side_by_side(WorkerPool& pool, const std::vector<std::function<void()>>& tasks, unsigned threads) {
    if (threads == 0) threads = std::max(1u, pool.size());
    const std::size_t workers = std::min<std::size_t>(threads, tasks.size());
    std::atomic<std::size_t> next{0};
    run_in_stretches(
        pool, workers, static_cast<unsigned>(workers),
        [&](std::size_t, std::size_t) {
            for (std::size_t i = next++; i < tasks.size(); i = next++) tasks[i]();
        },
        1);
}

inline void run_side_by_side(const std::vector<std::function<void()>>& tasks, unsigned threads) {
    run_side_by_side(WorkerPool::shared(), tasks, threads);
}

// Hashing a list's text: workers write stretches of it while the calling thread hashes them in
// order, so the text held at once stays a few megabytes whatever the length of the list.

// Items per stretch that one worker writes at a time.
inline constexpr std::size_t kItemsPerStretch = 1024;

// Calls `write(out, begin, end)` for each stretch of the `count` items and feeds the texts into
// `hash` in item order; `write` appends the items' text (with whatever separators the whole needs)
// to `out`. With more than one thread (0: one per worker of the pool) a few workers write ahead while
// the calling thread hashes: at most `most_writers`, since a writer that only writes keeps up
// with about half the hash's pace. A failure inside `write` (only ever memory) is rethrown here,
// as it would be on one thread.
void hash_in_stretches(std::size_t count, unsigned threads, Sha256& hash,
                       const std::function<void(std::string&, std::size_t, std::size_t)>& write,
                       unsigned most_writers = 3);

// The same text fed into each of `hashes` (at least one), so that digests over documents that
// share this stretch take it from one writing. With more than one thread, each hash past the first
// is fed on a thread of its own, following the first in the same order, so that a second digest
// does not lengthen the pass. The calling thread writes and hashes whatever no worker has taken,
// so the call finishes even when every worker of the pool is busy.
void hash_in_stretches(std::size_t count, unsigned threads, std::span<Sha256* const> hashes,
                       const std::function<void(std::string&, std::size_t, std::size_t)>& write,
                       unsigned most_writers = 3);
void hash_in_stretches(WorkerPool& pool, std::size_t count, unsigned threads, std::span<Sha256* const> hashes,
                       const std::function<void(std::string&, std::size_t, std::size_t)>& write,
                       unsigned most_writers = 3);

}  // namespace quarrow::platform
