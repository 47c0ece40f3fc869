#include "platform/work_in_stretches.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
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
    hash_in_stretches(WorkerPool::shared(), count, threads, hashes, write, most_writers);
}

void hash_in_stretches(WorkerPool& pool, std::size_t count, unsigned threads, std::span<Sha256* const> hashes,
                       const std::function<void(std::string&, std::size_t, std::size_t)>& write,
                       unsigned most_writers) {
    const std::size_t stretches = (count + kItemsPerStretch - 1) / kItemsPerStretch;
    if (threads == 0) threads = std::max(1u, pool.size());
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
    std::size_t next = 0;                         // the next stretch a writer takes
    std::vector<std::size_t> hashed(readers, 0);  // stretches each hash has taken so far
    // Who feeds each hash past the first: nobody yet, a worker, or the calling thread, which takes
    // over a hash no worker has started once that hash holds it up.
    enum class Feeder : std::uint8_t { none, worker, caller };
    std::vector<Feeder> feeders(readers, Feeder::none);
    feeders[0] = Feeder::caller;
    bool failed = false;
    std::exception_ptr failure;
    // Hashed texts go back to the writers with their capacity, so that after the first few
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
    // Writes stretch k, already taken from `next`, and marks it ready.
    const auto write_stretch = [&](std::size_t k, std::string& text) {
        text.clear();
        write(text, k * kItemsPerStretch, std::min(count, (k + 1) * kItemsPerStretch));
        {
            std::lock_guard lock(mutex);
            texts[k] = std::move(text);
            ready[k] = 1;
        }
        changed.notify_all();
    };
    // Hash r has taken stretch k. A ready text is not touched by anyone until every hash has taken
    // it, so it is read outside the lock; the last hash to take it lifts the slowest count to k + 1
    // and its text goes back to the writers.
    const auto hashed_one = [&](std::size_t r, std::size_t k) {
        {
            std::lock_guard lock(mutex);
            ++hashed[r];
            if (slowest() == k + 1) spare.push_back(std::move(texts[k]));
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
                write_stretch(k, text);
            }
        } catch (...) {
            fail();
        }
    };
    // A worker feeding one of the hashes past the first, in order; it waits only for stretches that
    // a writer has in hand or that the calling thread will write.
    auto feed = [&] {
        try {
            std::size_t r = 0;
            {
                std::lock_guard lock(mutex);
                const auto free = std::find(feeders.begin(), feeders.end(), Feeder::none);
                if (free == feeders.end()) return;
                *free = Feeder::worker;
                r = static_cast<std::size_t>(free - feeders.begin());
            }
            for (std::size_t k = 0; k < stretches; ++k) {
                {
                    std::unique_lock lock(mutex);
                    changed.wait(lock, [&] { return failed || ready[k] != 0; });
                    if (failed) return;
                }
                hashes[r]->update(texts[k]);
                hashed_one(r, k);
            }
        } catch (...) {
            fail();
        }
    };
    // The calling thread takes over every hash no worker has started and brings it up to stretch k.
    // Under the lock; returns whether it took any.
    std::vector<std::size_t> fed_here{0};  // the hashes the calling thread feeds, touched by it alone
    const auto take_over_idle = [&](std::unique_lock<std::mutex>& lock, std::size_t k) {
        const std::size_t before = fed_here.size();
        for (std::size_t r = 1; r < readers; ++r) {
            if (feeders[r] == Feeder::none) {
                feeders[r] = Feeder::caller;
                fed_here.push_back(r);
            }
        }
        if (fed_here.size() == before) return false;
        lock.unlock();
        for (std::size_t i = before; i < fed_here.size(); ++i) {
            const std::size_t r = fed_here[i];
            for (std::size_t j = 0; j < k; ++j) {
                hashes[r]->update(texts[j]);
                hashed_one(r, j);
            }
        }
        lock.lock();
        return true;
    };
    // The calling thread feeds the first hash (and any it took over) in order, writing itself each
    // stretch that no writer has taken, so that it never waits for a worker that has not started.
    auto lead = [&] {
        try {
            std::string text;
            for (std::size_t k = 0; k < stretches; ++k) {
                {
                    std::unique_lock lock(mutex);
                    for (;;) {
                        if (failed) return;
                        if (ready[k] != 0) break;
                        if (next == k) {
                            if (k < slowest() + window) {
                                next = k + 1;
                                if (!spare.empty()) {
                                    text = std::move(spare.back());
                                    spare.pop_back();
                                }
                                lock.unlock();
                                write_stretch(k, text);
                                lock.lock();
                                continue;
                            }
                            if (take_over_idle(lock, k)) continue;
                        }
                        // A writer has stretch k in hand, or a started feeder is behind and moving.
                        changed.wait(lock);
                    }
                }
                for (const std::size_t r : fed_here) {
                    hashes[r]->update(texts[k]);
                    hashed_one(r, k);
                }
            }
            std::unique_lock lock(mutex);
            take_over_idle(lock, stretches);
        } catch (...) {
            fail();
        }
    };

    {
        WorkerPool::Helpers feeding(pool, readers - 1, feed);
        WorkerPool::Helpers writing(pool, workers, work);
        lead();
        // Writers waiting for room see that nothing is left.
        changed.notify_all();
    }
    // A failure inside a worker (only ever memory) is the caller's, as it would be on one thread.
    if (failure) std::rethrow_exception(failure);
}

}  // namespace quarrow::platform
