#include "platform/work_in_stretches.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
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

}  // namespace
}  // namespace quarrow::platform
