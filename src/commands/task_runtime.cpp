#include "commands/task_runtime.h"

#include <asio/post.hpp>
#include <asio/thread_pool.hpp>

namespace quarrow::commands {

namespace {

// A task as a pool runs it: one that throws has released its own state (its reply handle
// included) by the time the exception gets here, and nothing else is shared, so the thread
// carries on with the next.
void post_task(asio::thread_pool& pool, std::move_only_function<void()> task) {
    asio::post(pool, [task = std::move(task)]() mutable {
        try {
            task();
        } catch (...) {}
    });
}

}  // namespace

TaskRuntime::TaskRuntime(std::size_t task_workers, std::size_t blocking_workers)
    : in_order_(std::make_unique<asio::thread_pool>(1)),
      tasks_(std::make_unique<asio::thread_pool>(task_workers)),
      blocking_(std::make_unique<asio::thread_pool>(blocking_workers)) {}

TaskRuntime::~TaskRuntime() { shutdown(); }

void TaskRuntime::spawn(std::move_only_function<void()> task) {
    std::lock_guard lock(mutex_);
    if (tasks_) post_task(*tasks_, std::move(task));
}

void TaskRuntime::spawn_in_order(std::move_only_function<void()> task) {
    // A pool of one thread runs its handlers one after another in the order posted.
    std::lock_guard lock(mutex_);
    if (in_order_) post_task(*in_order_, std::move(task));
}

void TaskRuntime::post_blocking(std::move_only_function<void()> job) {
    std::lock_guard lock(mutex_);
    if (!blocking_) return;  // dropping the job breaks its promise: the waiter sees a cancellation
    asio::post(*blocking_, std::move(job));
}

void TaskRuntime::shutdown() {
    std::unique_ptr<asio::thread_pool> blocking;
    std::unique_ptr<asio::thread_pool> tasks;
    std::unique_ptr<asio::thread_pool> in_order;
    {
        std::lock_guard lock(mutex_);
        blocking = std::move(blocking_);
        tasks = std::move(tasks_);
        in_order = std::move(in_order_);
    }
    // Blocking work first: destroying its pool drops the jobs not started, which releases the
    // tasks waiting for them; then the tasks run out.
    if (blocking) {
        blocking->stop();
        blocking->join();
        blocking.reset();
    }
    if (tasks) {
        tasks->join();
    }
    if (in_order) {
        in_order->join();
    }
}

std::string TaskFailure::message() const {
    switch (kind) {
        case Kind::cancelled:
            return "the task was cancelled";
        case Kind::threw:
            return "the task ended abnormally: " + detail;
        case Kind::threw_unknown:
            return "the task ended abnormally";
    }
    return "the task ended abnormally";
}

TaskFailure failed_task(std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::future_error&) {
        return TaskFailure{TaskFailure::Kind::cancelled, {}};
    } catch (const std::exception& e) {
        return TaskFailure{TaskFailure::Kind::threw, e.what()};
    } catch (...) {
        return TaskFailure{TaskFailure::Kind::threw_unknown, {}};
    }
}

}  // namespace quarrow::commands
