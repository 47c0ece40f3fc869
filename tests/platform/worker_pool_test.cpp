#include "platform/worker_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace quarrow::platform {
namespace {

TEST(WorkerPool, SharedPoolHasAWorkerPerCore) {
    EXPECT_EQ(WorkerPool::shared().size(), core_count());
    EXPECT_GE(core_count(), 1u);
}

// Helpers run at most once each, and never once finish() has returned.
TEST(WorkerPool, HelpersRunAtMostTheirCountAndNotAfterFinish) {
    struct Case {
        const char* name;
        unsigned workers;
        std::size_t helpers;
    };
    const Case cases[] = {
        {"no workers", 0, 3},
        {"no helpers", 2, 0},
        {"fewer helpers", 4, 2},
        {"more helpers", 2, 9},
    };
    for (const Case& c : cases) {
        WorkerPool pool(c.workers);
        std::atomic<std::size_t> runs{0};
        {
            WorkerPool::Helpers helpers(pool, c.helpers, [&] { ++runs; });
            helpers.finish();
            const std::size_t at_finish = runs.load();
            EXPECT_LE(at_finish, c.helpers) << c.name;
            if (c.workers == 0) {
                EXPECT_EQ(at_finish, 0u) << c.name;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            EXPECT_EQ(runs.load(), at_finish) << c.name;
        }
    }
}

// With its one worker held up, a pool starts none of a later caller's helpers, and that caller's
// finish() withdraws them rather than waiting for the worker.
TEST(WorkerPool, FinishWithdrawsHelpersNoWorkerStarted) {
    WorkerPool pool(1);
    std::mutex mutex;
    std::condition_variable changed;
    bool holding = false;
    bool release = false;
    WorkerPool::Helpers hold(pool, 1, [&] {
        std::unique_lock lock(mutex);
        holding = true;
        changed.notify_all();
        changed.wait(lock, [&] { return release; });
    });
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return holding; });
    }
    std::atomic<int> runs{0};
    {
        WorkerPool::Helpers later(pool, 3, [&] { ++runs; });
    }
    EXPECT_EQ(runs.load(), 0);
    {
        std::lock_guard lock(mutex);
        release = true;
    }
    changed.notify_all();
    hold.finish();
}

// finish() waits for a helper that has started.
TEST(WorkerPool, FinishWaitsForStartedHelpers) {
    WorkerPool pool(2);
    std::atomic<bool> started{false};
    std::atomic<bool> done{false};
    WorkerPool::Helpers helpers(pool, 1, [&] {
        started = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        done = true;
    });
    while (!started) std::this_thread::yield();
    helpers.finish();
    EXPECT_TRUE(done.load());
}

}  // namespace
}  // namespace quarrow::platform
