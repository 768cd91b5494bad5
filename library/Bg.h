// Slow, blocking steps (hashing, analysis, copying, database inserts, device
// opening) leave the main thread through bg and their result comes back to
// it. The awaiting operation is a coroutine that is suspended, not blocked:
// the main thread keeps serving events and the tick meanwhile.
//
//   Task<void> MusicLibrary::importFiles(QStringList paths) {
//       auto preps = co_await bg([paths] { return prepare(paths); });
//       ...                      // back on the main thread
//   }
//
// There is no error path, time-out or cancellation: the work always runs to its
// end and resumes the caller exactly once. Failures travel inside the result.
#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <QThreadPool>

#include <coroutine>
#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

// The pool shared by every bg job. Jobs may block for long (an export that
// never ends), so it allows far more threads than cores.
QThreadPool& bgPool();

namespace bg_detail {

// Resumes a suspended coroutine on the main thread, after the current turn of
// its event loop.
void resumeOnMain(std::coroutine_handle<> h);

template <class T>
struct Slot {
    std::optional<T> value;
    template <class F> void run(F& f) { value.emplace(f()); }
    T take() { return std::move(*value); }
};
template <>
struct Slot<void> {
    template <class F> void run(F& f) { f(); }
    void take() {}
};

template <class F>
class Job {
public:
    using Result = std::invoke_result_t<F&>;
    explicit Job(F work) : work_(std::move(work)) {}

    // Even work that returns at once resumes the caller asynchronously.
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h)
    {
        // The awaiter lives in the suspended coroutine's frame until resumed.
        bgPool().start([this, h] {
            slot_.run(work_);
            resumeOnMain(h);
        });
    }
    Result await_resume() { return slot_.take(); }

private:
    F work_;
    Slot<Result> slot_;
};

} // namespace bg_detail

// Runs work once on the background pool; co_await gives its result on the main
// thread. The work takes what it needs by value and leaves main-thread state
// alone; the caller applies the result after the await.
template <class F>
[[nodiscard]] auto bg(F work)
{
    return bg_detail::Job<F>(std::move(work));
}

// An asynchronous main-thread operation. It starts at once and runs until its
// first co_await. Another Task may co_await it; dropping the Task object lets
// the operation run on to its end by itself.
template <class T = void>
class Task {
public:
    struct promise_type;
    using Handle = std::coroutine_handle<promise_type>;

    struct FinalAwaiter {
        bool await_ready() const noexcept { return false; }
        std::coroutine_handle<> await_suspend(Handle h) noexcept
        {
            auto& p = h.promise();
            if (p.continuation)
                return p.continuation;
            if (p.detached)
                h.destroy();
            return std::noop_coroutine();
        }
        void await_resume() const noexcept {}
    };

    struct PromiseBase {
        std::coroutine_handle<> continuation;
        bool detached = false;
        std::suspend_never initial_suspend() noexcept { return {}; }
        FinalAwaiter final_suspend() noexcept { return {}; }
        // Failures travel in results; an escaping exception is a bug.
        void unhandled_exception() noexcept { std::terminate(); }
    };

    struct ValuePromise : PromiseBase {
        std::optional<T> value;
        template <class U> void return_value(U&& v) { value.emplace(std::forward<U>(v)); }
        T take() { return std::move(*value); }
    };
    struct VoidPromise : PromiseBase {
        void return_void() {}
        void take() {}
    };

    struct promise_type : std::conditional_t<std::is_void_v<T>, VoidPromise, ValuePromise> {
        Task get_return_object() { return Task(Handle::from_promise(*this)); }
    };

    Task(Task&& o) noexcept : h_(std::exchange(o.h_, {})) {}
    Task& operator=(Task&&) = delete;
    ~Task()
    {
        if (!h_)
            return;
        if (h_.done())
            h_.destroy();
        else
            h_.promise().detached = true;
    }

    bool done() const { return !h_ || h_.done(); }

    bool await_ready() const noexcept { return h_.done(); }
    void await_suspend(std::coroutine_handle<> c) noexcept { h_.promise().continuation = c; }
    T await_resume() { return h_.promise().take(); }

private:
    explicit Task(Handle h) : h_(h) {}
    Handle h_;
};
