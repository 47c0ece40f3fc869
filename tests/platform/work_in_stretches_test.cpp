#include "platform/work_in_stretches.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <new>
#include <string>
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

}  // namespace
}  // namespace quarrow::platform
