#include "commands/task_runtime.h"

#include <asio/post.hpp>
#include <asio/thread_pool.hpp>

namespace quarrow::commands {

TaskRuntime::TaskRuntime(std::size_t task_workers, std::size_t blocking_workers)
    : tasks_(std::make_unique<asio::thread_pool>(task_workers)),
      blocking_(std::make_unique<asio::thread_pool>(blocking_workers)) {}

TaskRuntime::~TaskRuntime() { shutdown(); }

void TaskRuntime::spawn(std::move_only_function<void()> task) {
    std::lock_guard lock(mutex_);
    if (!tasks_) return;
    asio::post(*tasks_, [task = std::move(task)]() mutable {
        try {
            task();
        } catch (...) {
            // The task's own state (its reply handle included) has been released by now;
            // nothing else is shared, so the runtime carries on.
        }
    });
}

void TaskRuntime::post_blocking(std::move_only_function<void()> job) {
    std::lock_guard lock(mutex_);
    if (!blocking_) return;  // dropping the job breaks its promise: the waiter sees a cancellation
    asio::post(*blocking_, std::move(job));
}

void TaskRuntime::shutdown() {
    std::unique_ptr<asio::thread_pool> blocking;
    std::unique_ptr<asio::thread_pool> tasks;
    {
        std::lock_guard lock(mutex_);
        blocking = std::move(blocking_);
        tasks = std::move(tasks_);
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
