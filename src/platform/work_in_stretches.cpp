#include "platform/work_in_stretches.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace quarrow::platform {

void hash_in_stretches(std::size_t count, unsigned threads, Sha256& hash,
                       const std::function<void(std::string&, std::size_t, std::size_t)>& write,
                       unsigned most_writers) {
    Sha256* const one[] = {&hash};
    hash_in_stretches(count, threads, std::span<Sha256* const>(one), write, most_writers);
}

void hash_in_stretches(std::size_t count, unsigned threads, std::span<Sha256* const> hashes,
                       const std::function<void(std::string&, std::size_t, std::size_t)>& write,
                       unsigned most_writers) {
    const std::size_t stretches = (count + kItemsPerStretch - 1) / kItemsPerStretch;
    if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());
    const std::size_t readers = hashes.size();
    // No writer may take a hashing thread's core.
    const unsigned workers =
        threads <= readers
            ? 0u
            : static_cast<unsigned>(std::min<std::size_t>({threads - readers, most_writers, stretches / 2}));
    if (workers == 0) {
        std::string text;
        for (std::size_t k = 0; k < stretches; ++k) {
            text.clear();
            write(text, k * kItemsPerStretch, std::min(count, (k + 1) * kItemsPerStretch));
            for (Sha256* hash : hashes) hash->update(text);
        }
        return;
    }
    const std::size_t window = std::size_t{2} * workers;
    std::vector<std::string> texts(stretches);
    std::vector<std::uint8_t> ready(stretches, 0);
    std::mutex mutex;
    std::condition_variable changed;
    std::size_t next = 0;                         // the next stretch a worker takes
    std::vector<std::size_t> hashed(readers, 0);  // stretches each hash has taken so far
    bool failed = false;
    std::exception_ptr failure;
    // Hashed texts go back to the workers with their capacity, so that after the first few
    // stretches no text grows or touches fresh memory again.
    std::vector<std::string> spare;
    const auto slowest = [&] { return *std::min_element(hashed.begin(), hashed.end()); };
    const auto fail = [&] {
        {
            std::lock_guard lock(mutex);
            if (!failed) failure = std::current_exception();
            failed = true;
        }
        changed.notify_all();
    };

    auto work = [&] {
        try {
            std::string text;
            for (;;) {
                std::size_t k = 0;
                {
                    std::unique_lock lock(mutex);
                    changed.wait(lock, [&] { return failed || next >= stretches || next < slowest() + window; });
                    if (failed || next >= stretches) return;
                    k = next++;
                    if (!spare.empty()) {
                        text = std::move(spare.back());
                        spare.pop_back();
                    }
                }
                text.clear();
                write(text, k * kItemsPerStretch, std::min(count, (k + 1) * kItemsPerStretch));
                {
                    std::lock_guard lock(mutex);
                    texts[k] = std::move(text);
                    ready[k] = 1;
                }
                changed.notify_all();
            }
        } catch (...) {
            fail();
        }
    };
    // Hash `r` takes the stretches in order. A ready text is not touched by anyone until every
    // hash has taken it, so it is read outside the lock.
    auto take = [&](std::size_t r) {
        try {
            for (std::size_t k = 0; k < stretches; ++k) {
                {
                    std::unique_lock lock(mutex);
                    changed.wait(lock, [&] { return failed || ready[k] != 0; });
                    if (failed) return;
                }
                hashes[r]->update(texts[k]);
                {
                    std::lock_guard lock(mutex);
                    ++hashed[r];
                    // The last hash to take stretch k lifts the slowest count to k + 1: its text
                    // goes back to the writers.
                    if (slowest() == k + 1) spare.push_back(std::move(texts[k]));
                }
                changed.notify_all();
            }
        } catch (...) {
            fail();
        }
    };

    std::vector<std::thread> pool;
    pool.reserve(workers + readers - 1);
    for (unsigned t = 0; t < workers; ++t) pool.emplace_back(work);
    for (std::size_t r = 1; r < readers; ++r) pool.emplace_back(take, r);
    take(0);
    for (std::thread& t : pool) t.join();
    // A failure inside a worker (only ever memory) is the caller's, as it would be on one thread.
    if (failure) std::rethrow_exception(failure);
}

}  // namespace quarrow::platform
