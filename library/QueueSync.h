// Waiting for a job's result on a serial queue, shared by the library's queues.
#pragma once

#include <future>
#include <type_traits>
#include <utility>

// Queues job on q and waits for its result. Called from a job of q itself it
// runs the job in place, since waiting there could never end.
template <class Queue, class F>
auto runAndWait(Queue& q, F&& job) -> std::invoke_result_t<F>
{
    using R = std::invoke_result_t<F>;
    if (q.isCurrent())
        return job();
    std::packaged_task<R()> task(std::forward<F>(job));
    std::future<R> result = task.get_future();
    q.async([&task] { task(); });
    return result.get();
}
