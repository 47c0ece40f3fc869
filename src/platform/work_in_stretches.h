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
#include <thread>
#include <vector>

#include "platform/sha256.h"

namespace quarrow::platform {

// Runs fn(begin, end) over [0, n) in contiguous stretches, one per worker (0 threads: one per
// hardware thread); fewer than `per_worker` items a worker stay on the caller's thread. A failure
// inside a worker (only ever memory) is rethrown on the caller's thread once all have finished, as
// it would be on one thread.
template <class Fn>
void run_in_stretches(std::size_t n, unsigned threads, Fn&& fn, std::size_t per_worker = 4096) {
    if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());
    const std::size_t workers = std::min<std::size_t>(threads, (n + per_worker - 1) / per_worker);
    if (workers <= 1) {
        fn(std::size_t{0}, n);
        return;
    }
    const std::size_t chunk = (n + workers - 1) / workers;
    std::vector<std::exception_ptr> failures(workers);
    std::vector<std::thread> pool;
    pool.reserve(workers);
    for (std::size_t w = 0; w < workers; ++w) {
        const std::size_t begin = std::min(n, w * chunk);
        const std::size_t end = std::min(n, begin + chunk);
        pool.emplace_back([&, w, begin, end] {
            try {
                fn(begin, end);
            } catch (...) {
                failures[w] = std::current_exception();
            }
        });
    }
    for (std::thread& t : pool) t.join();
    for (const std::exception_ptr& f : failures) {
        if (f) std::rethrow_exception(f);
    }
}

// Runs the tasks side by side on at most `threads` workers (0: one per hardware thread; 1: in order
// on the calling thread). Each worker takes the next task when it finishes one, so a long task
// never holds up the short ones queued behind it; list the heaviest first.
inline void run_side_by_side(const std::vector<std::function<void()>>& tasks, unsigned threads) {
    if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());
    const std::size_t workers = std::min<std::size_t>(threads, tasks.size());
    std::atomic<std::size_t> next{0};
    run_in_stretches(
        workers, static_cast<unsigned>(workers),
        [&](std::size_t, std::size_t) {
            for (std::size_t i = next++; i < tasks.size(); i = next++) tasks[i]();
        },
        1);
}

// Hashing a list's text: workers write stretches of it while the calling thread hashes them in
// order, so the text held at once stays a few megabytes whatever the length of the list.

// Items per stretch that one worker writes at a time.
inline constexpr std::size_t kItemsPerStretch = 1024;

// Calls `write(out, begin, end)` for each stretch of the `count` items and feeds the texts into
// `hash` in item order; `write` appends the items' text (with whatever separators the whole needs)
// to `out`. With more than one thread (0: one per hardware thread) a few workers write ahead while
// the calling thread hashes: at most `most_writers`, since a writer that only writes keeps up
// with about half the hash's pace. A failure inside `write` (only ever memory) is rethrown here,
// as it would be on one thread.
void hash_in_stretches(std::size_t count, unsigned threads, Sha256& hash,
                       const std::function<void(std::string&, std::size_t, std::size_t)>& write,
                       unsigned most_writers = 3);

// The same text fed into each of `hashes` (at least one), so that digests over documents that
// share this stretch take it from one writing. With more than one thread, each hash past the first
// is fed on a thread of its own, following the first in the same order, so that a second digest
// does not lengthen the pass.
void hash_in_stretches(std::size_t count, unsigned threads, std::span<Sha256* const> hashes,
                       const std::function<void(std::string&, std::size_t, std::size_t)>& write,
                       unsigned most_writers = 3);

}  // namespace quarrow::platform
