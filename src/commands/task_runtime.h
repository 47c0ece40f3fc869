#pragma once
#include <cstddef>
#include <cstdint>
#include <exception>
#include <expected>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>
#include <utility>

namespace asio {
class thread_pool;
}

namespace quarrow::commands {

// Why a task's work did not complete.
struct TaskFailure {
    enum class Kind : std::uint8_t {
        cancelled,      // dropped before it ran (the runtime was shutting down)
        threw,          // ended with a standard exception, whose text is the detail
        threw_unknown,  // ended with anything else
    };
    Kind kind;
    std::string detail;
    // The runtime's description of the failed task, as worker failures quote it.
    std::string message() const;
    bool operator==(const TaskFailure&) const = default;
};

// The command layer's threads, none of them the window's: one command thread that runs the sync
// commands one at a time in the order they arrive; a pool of task workers that run the bodies of
// the async commands (and wait there for dialogs and blocking work); and a separate pool of
// blocking workers for the long computations, so that waiting tasks never starve the work
// they wait for.
class TaskRuntime {
public:
    TaskRuntime(std::size_t task_workers, std::size_t blocking_workers);
    ~TaskRuntime();
    TaskRuntime(const TaskRuntime&) = delete;
    TaskRuntime& operator=(const TaskRuntime&) = delete;

    // Starts a task and returns at once. A task that throws is ended there; whatever it owned
    // (a reply handle above all) is released as usual.
    void spawn(std::move_only_function<void()> task);

    // Queues a task for the command thread and returns at once. Tasks queued there run one at a
    // time, in the order queued; one that throws is ended as with spawn, and the next one runs.
    void spawn_in_order(std::move_only_function<void()> task);

    // Runs `work` on a blocking worker and waits for it. When the work does not complete (it
    // threw, or the pool was stopped before it ran), the error says how it failed.
    template <class F>
    auto run_blocking(F&& work) -> std::expected<std::invoke_result_t<F&>, TaskFailure>;

    // Waits for the work that is running and drops the blocking work not yet started (a task
    // waiting for it gets its cancellation); tasks already queued still run. Tasks spawned
    // afterwards never run.
    void shutdown();

private:
    void post_blocking(std::move_only_function<void()> job);

    std::mutex mutex_;                             // guards the pools against shutdown
    std::unique_ptr<asio::thread_pool> in_order_;  // the command thread: a pool of one
    std::unique_ptr<asio::thread_pool> tasks_;
    std::unique_ptr<asio::thread_pool> blocking_;
};

// How a task failed, from the exception it ended with.
TaskFailure failed_task(std::exception_ptr failure);

template <class F>
auto TaskRuntime::run_blocking(F&& work) -> std::expected<std::invoke_result_t<F&>, TaskFailure> {
    using R = std::invoke_result_t<F&>;
    static_assert(!std::is_void_v<R>, "blocking work returns its outcome");
    std::promise<R> promise;
    std::future<R> future = promise.get_future();
    post_blocking([promise = std::move(promise), work = std::forward<F>(work)]() mutable {
        try {
            promise.set_value(work());
        } catch (...) {
            promise.set_exception(std::current_exception());
        }
    });
    try {
        return future.get();
    } catch (...) {
        return std::unexpected(failed_task(std::current_exception()));
    }
}

}  // namespace quarrow::commands
