// The real-time path allocates nothing and takes no lock. This binary
// replaces malloc, operator new and pthread_mutex_lock with counting versions
// that count only on a thread that asked for it, and renders with every voice
// slot busy: file voices streaming (some looping), clips, seeks, pauses, fades,
// a segue, ducking and master changes.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "engine/streaming.h"
#include "support/audio_fixtures.h"
#include "support/mixer_harness.h"

extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void __libc_free(void*);
}

namespace {
// Starts false by constant initialisation, so malloc can read it on a brand-new thread without
// running any setup code first.
thread_local bool counting = false;
std::atomic<long> allocations{0};
std::atomic<long> locks{0};
using LockFn = int (*)(pthread_mutex_t*);
// Threads that race on the first lookup each resolve and store the same address, so the cache
// needs no lock of its own.
std::atomic<LockFn> real_lock{nullptr};

// Looked up on first use: locks are taken before main and before any test.
LockFn realLock() {
    LockFn f = real_lock.load(std::memory_order_acquire);
    if (!f) {
        // RTLD_NEXT searches past this binary. A default lookup could return the wrapper below,
        // which would then call itself.
        f = reinterpret_cast<LockFn>(dlsym(RTLD_NEXT, "pthread_mutex_lock"));
        real_lock.store(f, std::memory_order_release);
    }
    return f;
}

// Relaxed order is enough because the test thread both makes the counts and reads them.
void count(std::atomic<long>& what) {
    if (counting) what.fetch_add(1, std::memory_order_relaxed);
}

// Counts for the length of a scope. Scopes must not nest: the inner destructor would switch
// counting off for the outer one too.
struct Counting {
    Counting() { counting = true; }
    ~Counting() { counting = false; }
};
}  // namespace

extern "C" {
void* malloc(size_t n) {
    count(allocations);
    // Goes straight to glibc's own entry point, since a call to malloc here would come back to
    // this function.
    return __libc_malloc(n);
}
void* calloc(size_t n, size_t m) {
    count(allocations);
    return __libc_calloc(n, m);
}
void* realloc(void* p, size_t n) {
    count(allocations);
    return __libc_realloc(p, n);
}
void free(void* p) { __libc_free(p); }
int pthread_mutex_lock(pthread_mutex_t* m) {
    count(locks);
    return realLock()(m);
}
}

void* operator new(size_t n) {
    count(allocations);
    // Bypasses the malloc above so that one new counts once, not twice. A zero-size request
    // becomes one byte, so that success gives a non-null pointer.
    if (void* p = __libc_malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](size_t n) { return operator new(n); }
void* operator new(size_t n, const std::nothrow_t&) noexcept {
    count(allocations);
    return __libc_malloc(n ? n : 1);
}
void* operator new[](size_t n, const std::nothrow_t& t) noexcept { return operator new(n, t); }
// Memory from every new above comes from __libc_malloc, so it goes back through __libc_free. Frees
// are not counted.
void operator delete(void* p) noexcept { __libc_free(p); }
void operator delete[](void* p) noexcept { __libc_free(p); }
void operator delete(void* p, size_t) noexcept { __libc_free(p); }
void operator delete[](void* p, size_t) noexcept { __libc_free(p); }

namespace {

using namespace mixtest;

struct MixerAlloc : ::testing::Test {};

// Proves the replacements are really in effect; otherwise the zeros expected by the next test
// would mean nothing.
TEST_F(MixerAlloc, CountersSeeWhatTheyShouldCount) {
    // Resolves the real lock before counting starts, so nothing dlsym does can add to the totals.
    ASSERT_NE(realLock(), nullptr);
    std::mutex m;
    {
        Counting c;
        delete new int(1);
        std::free(std::malloc(16));
        std::lock_guard<std::mutex> g(m);
    }
    // One from new and one from malloc; the delete and the free add nothing.
    EXPECT_EQ(allocations.load(), 2);
    EXPECT_EQ(locks.load(), 1);
    // The counters are global, and the next test expects them to start from zero.
    allocations = 0;
    locks = 0;
}

TEST_F(MixerAlloc, RenderingWithEveryVoiceBusyNeitherAllocatesNorLocks) {
    const std::string dir = fixtures::tempDir("mixer_alloc");
    Engine e = offline();
    constexpr int kFiles = 40;
    std::vector<engine_voice_handle> files;
    for (int i = 0; i < kFiles; ++i) {
        const std::string p = dir + "/t" + std::to_string(i) + ".wav";
        ASSERT_TRUE(fixtures::writeTone(p, fixtures::Format::Wav, kRate, 2, 3.0, 200.0 + 37 * i, 0.01));
        auto o = options(i % 5 == 0 ? 1 : 0);
        // Odd voices loop over 0.25 to 1.0 s, a pass of 0.75 s; even ones play without looping.
        o.loop = i % 2;
        o.trim_in_s = i % 2 ? 0.25 : 0.0;
        o.trim_out_s = i % 2 ? 1.0 : 0.0;
        o.fade_in_s = 0.1;
        o.fade_out_s = 0.3;
        files.push_back(engine_voice_create(e.get(), p.c_str(), &o));
        ASSERT_NE(files.back(), 0);
    }
    engine_clip* clip = makeClip(sine(0.5, 880.0, 0.01f));
    std::vector<engine_voice_handle> clips;
    while (clips.size() < ENGINE_MAX_VOICES - kFiles) clips.push_back(engine_clip_play(e.get(), clip, -3.0));
    ASSERT_NE(clips.back(), 0);
    EXPECT_EQ(engine_clip_play(e.get(), clip, 0), 0);  // every slot is busy
    // The last file voice waits for a segue from the first.
    for (int i = 0; i + 1 < kFiles; ++i) engine_voice_start(e.get(), files[i], i % 3 ? 0.0 : 0.2);
    engine_voice_arm_segue(e.get(), files[0], files[kFiles - 1], 1.0, 0.5);
    ASSERT_TRUE(engine_wait_idle(e.get(), 20000));

    // Sized once, outside the counted scope. One second holds the largest slice, 4096 frames.
    std::vector<float> out(size_t(kRate) * 2);
    double peak = 0;
    // Only the render call is counted. Waiting for idle after each slice lets streaming catch up
    // before the next one, so the result does not depend on timing.
    auto renderCounted = [&](int frames) {
        {
            Counting c;
            engine_render_offline(e.get(), out.data(), uint32_t(frames));
        }
        for (int i = 0; i < 2 * frames; ++i) peak = std::max(peak, double(std::fabs(out[size_t(i)])));
        ASSERT_TRUE(engine_wait_idle(e.get(), 20000));
    };
    // Twenty slices of 3000 frames and twenty of 4096 make 141920, about 2.96 s: enough for the
    // segue at 1.0 s and three jumps of a 0.75 s loop.
    for (int step = 0; step < 40; ++step) {
        // Each control call is made outside the counted scope, just before a counted render.
        switch (step) {
            case 2:
                engine_set_duck(e.get(), 1);
                break;
            case 3:
                engine_voice_seek(e.get(), files[3], 1.5);
                break;
            case 4:
                engine_voice_pause(e.get(), files[4]);
                break;
            case 5:
                engine_set_master_db(e.get(), -4.0);
                break;
            case 6:
                engine_voice_stop(e.get(), files[6], 0, 0.4);
                break;
            case 7:
                // Three slices after the pause, 10096 frames, so the 10 ms pause ramp is long
                // over.
                engine_voice_resume(e.get(), files[4], 0.3);
                break;
            case 8:
                engine_voice_set_gain_db(e.get(), files[8], -10.0);
                break;
            case 9:
                engine_voice_kill(e.get(), files[9]);
                break;
            case 10:
                engine_set_duck(e.get(), 0);
                break;
            case 11:
                engine_voice_seek(e.get(), files[5], 0.5);
                break;
            case 12:
                engine_voice_stop(e.get(), files[12], 1, 0.2);
                break;
        }
        renderCounted(step % 2 ? 4096 : 3000);  // device-like and odd sizes
    }
    EXPECT_EQ(allocations.load(), 0);
    EXPECT_EQ(locks.load(), 0);
    EXPECT_GT(peak, 0.05);  // the voices really played
    engine_status st{};
    engine_get_status(e.get(), &st);
    EXPECT_EQ(st.underruns, 0);  // every loop jump found its segment
    const double looped = info(e.get(), files[1]).position_s;
    EXPECT_TRUE(looped >= 0.25 && looped <= 1.0) << looped;
    // This voice was never started by hand, so playing (3) shows that the segue fired. Its index
    // is odd, so it loops and is still running.
    EXPECT_EQ(info(e.get(), files[kFiles - 1]).status, 3);
    EXPECT_EQ(info(e.get(), files[1]).status, 3);  // a looping voice, past several loop points
    engine_clip_release(clip);
    // Destroys the engine before the files its voices stream from are deleted.
    e.reset();
    std::filesystem::remove_all(dir);
}

}  // namespace
