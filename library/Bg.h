// Slow, blocking steps (hashing, analysis, copying, database inserts, device
// opening) leave the main thread through bg and their result comes back to
// it. The awaiting operation is a coroutine that is suspended, not blocked:
// the main thread keeps serving events and the tick meanwhile.
//
//   Task<> MusicLibrary::importFiles(QStringList paths) {
//       auto [preps, skipped] = co_await bg(prepareImport, paths);
//       ...                      // back on the main thread
//   }
//
// The work is a function with its arguments, or a lambda held in a named
// variable (bg(work)). A lambda written inside the co_await expression itself
// is refused when it captures anything with a destructor: GCC 12 destroys such
// a temporary twice (a double free of a captured QString, say), so bg builds
// the closure itself, outside the coroutine.
//
// There is no error path, time-out or cancellation: the work always runs to its
// end and resumes the caller exactly once. Failures travel inside the result.
#pragma once

#include "library/Seams.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThreadPool>

#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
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
    template <class F>
    void run(F& f)
    {
        value.emplace(f());
    }
    T take() { return std::move(*value); }
};
template <>
struct Slot<void> {
    template <class F>
    void run(F& f)
    {
        f();
    }
    void take() {}
};

template <class Fn>
struct State {
    Fn work;
    Slot<std::invoke_result_t<Fn&>> slot;
};

// Holds only a pointer, so that how often a compiler destroys the awaiter
// does not matter; the state is released once, when the result is taken.
template <class Fn>
class Job {
public:
    using Result = std::invoke_result_t<Fn&>;
    explicit Job(State<Fn>* s) : s_(s) {}

    // Even work that returns at once resumes the caller asynchronously.
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h)
    {
        State<Fn>* s = s_;
        bgPool().start([s, h] {
            atSeam(Seam::jobStart);
            s->slot.run(s->work);
            atSeam(Seam::jobEnd);
            resumeOnMain(h);
        });
    }
    Result await_resume()
    {
        std::unique_ptr<State<Fn>> owned(s_);
        return owned->slot.take();
    }

private:
    State<Fn>* s_;
};

template <class T>
inline constexpr bool safeTemporary =
    std::is_lvalue_reference_v<T> || std::is_trivially_destructible_v<std::remove_cvref_t<T>>;

} // namespace bg_detail

// Runs work(args...) once on the background pool; co_await gives its result on
// the main thread. The work gets copies of what it needs and leaves main-thread
// state alone; the caller applies the result after the await.
template <class F, class... Args>
[[nodiscard]] auto bg(F&& work, Args&&... args)
{
    static_assert(bg_detail::safeTemporary<F>,
                  "bg: pass a function and its arguments, or a lambda held in a named variable "
                  "(GCC 12 destroys a capturing lambda written inside co_await twice)");
    static_assert(((bg_detail::safeTemporary<Args> || !std::is_aggregate_v<std::remove_cvref_t<Args>>)&&...),
                  "bg: pass a braced aggregate through a named variable (GCC 12 destroys it twice)");
    auto bound = [f = std::forward<F>(work), ... a = std::forward<Args>(args)]() mutable {
        return std::invoke(f, a...);
    };
    using Fn = decltype(bound);
    return bg_detail::Job<Fn>(new bg_detail::State<Fn>{std::move(bound), {}});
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
        template <class U>
        void return_value(U&& v)
        {
            value.emplace(std::forward<U>(v));
        }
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
        h_ = {};
    }

    bool done() const { return !h_ || h_.done(); }

    bool await_ready() const noexcept { return h_.done(); }
    void await_suspend(std::coroutine_handle<> c) noexcept { h_.promise().continuation = c; }
    T await_resume() { return h_.promise().take(); }

private:
    explicit Task(Handle h) : h_(h) {}
    Handle h_;
};
