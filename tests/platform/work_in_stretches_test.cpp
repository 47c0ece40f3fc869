#include "platform/work_in_stretches.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace quarrow::platform {
namespace {

// Every task runs exactly once, whatever the number of workers against the number of tasks.
TEST(RunSideBySide, RunsEveryTaskOnce) {
    for (const std::size_t count : {0u, 1u, 5u, 40u}) {
        for (const unsigned threads : {0u, 1u, 3u, 64u}) {
            std::vector<std::atomic<int>> runs(count);
            std::vector<std::function<void()>> tasks;
            for (std::size_t i = 0; i < count; ++i) tasks.emplace_back([&runs, i] { ++runs[i]; });
            run_side_by_side(tasks, threads);
            for (std::size_t i = 0; i < count; ++i) {
                EXPECT_EQ(runs[i].load(), 1) << count << " tasks, " << threads << " threads, task " << i;
            }
        }
    }
}

// Every item falls in exactly one stretch, the stretches are those one thread would be given in
// the same number, and no more than `threads` run at once, whatever the pool's size: an explicit
// count is a ceiling, 0 the pool's size.
TEST(RunInStretches, SplitsAsBeforeAndKeepsToTheCount) {
    for (const unsigned workers : {0u, 1u, 2u, 5u}) {
        WorkerPool pool(workers);
        for (const unsigned threads : {0u, 1u, 3u, 16u}) {
            const std::size_t n = 10'000;
            std::mutex mutex;
            std::vector<std::pair<std::size_t, std::size_t>> seen;
            std::atomic<unsigned> running{0};
            std::atomic<unsigned> most{0};
            run_in_stretches(
                pool, n, threads,
                [&](std::size_t begin, std::size_t end) {
                    const unsigned now = ++running;
                    for (unsigned m = most.load(); now > m && !most.compare_exchange_weak(m, now);) {}
                    std::this_thread::yield();
                    --running;
                    std::lock_guard lock(mutex);
                    seen.emplace_back(begin, end);
                },
                100);
            const unsigned ceiling = threads == 0 ? std::max(1u, workers) : threads;
            const std::size_t stretches = std::min<std::size_t>(ceiling, n / 100);
            const std::size_t chunk = (n + stretches - 1) / stretches;
            std::vector<std::pair<std::size_t, std::size_t>> expected;
            for (std::size_t w = 0; w < stretches; ++w)
                expected.emplace_back(std::min(n, w * chunk), std::min(n, std::min(n, w * chunk) + chunk));
            std::sort(seen.begin(), seen.end());
            EXPECT_EQ(seen, expected) << workers << " workers, " << threads << " threads";
            EXPECT_LE(most.load(), std::min(ceiling, workers + 1)) << workers << " workers, " << threads << " threads";
        }
    }
}

// A stretch's failure reaches the caller after every other stretch has run.
TEST(RunInStretches, AStretchsFailureReachesTheCaller) {
    for (const unsigned workers : {0u, 3u}) {
        WorkerPool pool(workers);
        std::atomic<int> runs{0};
        const auto fn = [&](std::size_t begin, std::size_t) {
            ++runs;
            if (begin == 0) throw std::bad_alloc();
        };
        EXPECT_THROW(run_in_stretches(pool, 4000, 4, fn, 1000), std::bad_alloc) << workers;
        EXPECT_EQ(runs.load(), 4) << workers;
    }
}

// The items' text in order, each item its number and a comma.
void write_numbers(std::string& out, std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) out += std::to_string(i) + ',';
}

// Every hash takes the whole text in item order, whatever the threads and the number of hashes: its
// digest is that of the text written on one thread.
TEST(HashInStretches, FeedsEveryHashTheWholeTextInOrder) {
    for (const std::size_t count : {0u, 1u, 1024u, 1025u, 9000u}) {
        std::string text;
        write_numbers(text, 0, count);
        const Sha256Digest expected = sha256(text);
        for (const unsigned threads : {1u, 2u, 3u, 0u}) {
            for (const std::size_t hashes : {1u, 2u, 3u}) {
                std::vector<Sha256> held(hashes);
                std::vector<Sha256*> targets;
                for (Sha256& h : held) targets.push_back(&h);
                hash_in_stretches(count, threads, targets, write_numbers);
                for (std::size_t h = 0; h < hashes; ++h) {
                    EXPECT_EQ(held[h].finish(), expected)
                        << count << " items, " << threads << " threads, hash " << h << " of " << hashes;
                }
            }
        }
    }
}

// The same on pools too small for the writers and hashes asked for, down to none at all: the
// calling thread writes and hashes what no worker takes.
TEST(HashInStretches, FinishesOnAPoolTooSmallForTheCall) {
    const std::size_t count = 40 * kItemsPerStretch + 7;
    std::string text;
    write_numbers(text, 0, count);
    const Sha256Digest expected = sha256(text);
    for (const unsigned workers : {0u, 1u, 2u}) {
        WorkerPool pool(workers);
        for (const std::size_t hashes : {1u, 2u, 3u}) {
            std::vector<Sha256> held(hashes);
            std::vector<Sha256*> targets;
            for (Sha256& h : held) targets.push_back(&h);
            hash_in_stretches(pool, count, 8, targets, write_numbers);
            for (std::size_t h = 0; h < hashes; ++h) {
                EXPECT_EQ(held[h].finish(), expected) << workers << " workers, hash " << h << " of " << hashes;
            }
        }
    }
}

// A writer's failure reaches the caller, and no hashing thread is left waiting for its stretch.
TEST(HashInStretches, AWritersFailureReachesTheCaller) {
    for (const std::size_t hashes : {1u, 2u}) {
        std::vector<Sha256> held(hashes);
        std::vector<Sha256*> targets;
        for (Sha256& h : held) targets.push_back(&h);
        const auto write = [](std::string& out, std::size_t begin, std::size_t end) {
            if (begin == 3 * kItemsPerStretch) throw std::bad_alloc();
            write_numbers(out, begin, end);
        };
        EXPECT_THROW(hash_in_stretches(20 * kItemsPerStretch, 0, targets, write), std::bad_alloc) << hashes;
    }
}

// Parallel work started from inside a stretch while every worker of the pool is in a stretch of
// its own: each inner call finishes on its own thread, with the digests of one thread.
TEST(WorkerPool, NestedCallsFinishWithEveryWorkerBusy) {
    const std::size_t count = 12 * kItemsPerStretch;
    std::string text;
    write_numbers(text, 0, count);
    const Sha256Digest expected = sha256(text);
    for (const unsigned workers : {1u, 2u, 4u}) {
        WorkerPool pool(workers);
        const std::size_t outer = workers + 1;
        std::vector<std::vector<Sha256Digest>> digests(outer);
        std::vector<std::size_t> sums(outer);
        run_in_stretches(
            pool, outer, 0,
            [&](std::size_t begin, std::size_t end) {
                for (std::size_t o = begin; o < end; ++o) {
                    std::atomic<std::size_t> sum{0};
                    run_in_stretches(pool, 1000, 0, [&](std::size_t b, std::size_t e) { sum += e - b; }, 10);
                    sums[o] = sum;
                    std::vector<Sha256> held(2);
                    Sha256* targets[] = {&held[0], &held[1]};
                    hash_in_stretches(pool, count, 0, targets, write_numbers);
                    for (Sha256& h : held) digests[o].push_back(h.finish());
                }
            },
            1);
        for (std::size_t o = 0; o < outer; ++o) {
            EXPECT_EQ(sums[o], 1000u) << workers << " workers, stretch " << o;
            EXPECT_EQ(digests[o], (std::vector<Sha256Digest>{expected, expected}))
                << workers << " workers, stretch " << o;
        }
    }
}

// Two callers at once on the same pool, each asking for more than the pool has.
TEST(WorkerPool, TwoCallersAtOnceShareThePool) {
    const std::size_t count = 20 * kItemsPerStretch;
    std::string text;
    write_numbers(text, 0, count);
    const Sha256Digest expected = sha256(text);
    for (const unsigned workers : {1u, 3u}) {
        WorkerPool pool(workers);
        std::vector<std::vector<Sha256Digest>> digests(2);
        std::vector<std::size_t> sums(2);
        const auto call = [&](std::size_t c) {
            std::atomic<std::size_t> sum{0};
            run_side_by_side(
                pool,
                {[&] {
                     Sha256 one;
                     Sha256 two;
                     Sha256* targets[] = {&one, &two};
                     hash_in_stretches(pool, count, 8, targets, write_numbers);
                     digests[c] = {one.finish(), two.finish()};
                 },
                 [&] { run_in_stretches(pool, 100'000, 8, [&](std::size_t b, std::size_t e) { sum += e - b; }, 100); }},
                2);
            sums[c] = sum;
        };
        std::thread other(call, 1);
        call(0);
        other.join();
        for (std::size_t c = 0; c < 2; ++c) {
            EXPECT_EQ(digests[c], (std::vector<Sha256Digest>{expected, expected}))
                << workers << " workers, caller " << c;
            EXPECT_EQ(sums[c], 100'000u) << workers << " workers, caller " << c;
        }
    }
}

}  // namespace
}  // namespace quarrow::platform
