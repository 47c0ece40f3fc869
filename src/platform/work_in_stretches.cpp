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
    const std::size_t stretches = (count + kItemsPerStretch - 1) / kItemsPerStretch;
    if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());
    // No writer may take the hashing thread's core.
    const unsigned workers = static_cast<unsigned>(std::min<std::size_t>({threads - 1, most_writers, stretches / 2}));
    if (workers == 0) {
        std::string text;
        for (std::size_t k = 0; k < stretches; ++k) {
            text.clear();
            write(text, k * kItemsPerStretch, std::min(count, (k + 1) * kItemsPerStretch));
            hash.update(text);
        }
        return;
    }
    const std::size_t window = std::size_t{2} * workers;
    std::vector<std::string> texts(stretches);
    std::vector<std::uint8_t> ready(stretches, 0);
    std::mutex mutex;
    std::condition_variable changed;
    std::size_t next = 0;    // the next stretch a worker takes
    std::size_t hashed = 0;  // stretches hashed so far
    bool failed = false;
    std::exception_ptr failure;
    // Hashed texts go back to the workers with their capacity, so that after the first few
    // stretches no text grows or touches fresh memory again.
    std::vector<std::string> spare;

    auto work = [&] {
        try {
            std::string text;
            for (;;) {
                std::size_t k = 0;
                {
                    std::unique_lock lock(mutex);
                    changed.wait(lock, [&] { return failed || next >= stretches || next < hashed + window; });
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
            {
                std::lock_guard lock(mutex);
                if (!failed) failure = std::current_exception();
                failed = true;
            }
            changed.notify_all();
        }
    };

    std::vector<std::thread> pool;
    pool.reserve(workers);
    for (unsigned t = 0; t < workers; ++t) pool.emplace_back(work);
    for (std::size_t k = 0; k < stretches; ++k) {
        std::string text;
        {
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return failed || ready[k] != 0; });
            if (failed) break;
            text = std::move(texts[k]);
        }
        hash.update(text);
        {
            std::lock_guard lock(mutex);
            ++hashed;
            spare.push_back(std::move(text));
        }
        changed.notify_all();
    }
    for (std::thread& t : pool) t.join();
    // A failure inside a worker (only ever memory) is the caller's, as it would be on one thread.
    if (failure) std::rethrow_exception(failure);
}

}  // namespace quarrow::platform
