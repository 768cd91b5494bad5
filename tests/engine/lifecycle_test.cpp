// Engine creation (device and offline), destruction with voices still
// playing, the status record and the small direct calls.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "engine/clip.h"
#include "engine/engine_internal.h"
#include "engine/streaming.h"
#include "support/audio_fixtures.h"

namespace {

engine_status statusOf(engine_context* e) {
    engine_status s;
    std::memset(&s, 0x5A, sizeof s);
    engine_get_status(e, &s);
    return s;
}

TEST(Lifecycle, OfflineEngineRunsFromCreationAndHasNoDevice) {
    engine_context* e = engine_create_offline(44100);
    ASSERT_NE(e, nullptr);
    engine_status s = statusOf(e);
    EXPECT_EQ(s.state, 1);
    EXPECT_EQ(s.sample_rate, 44100);
    EXPECT_EQ(s.exclusive_granted, 0);
    EXPECT_EQ(s.exclusive_refused, 0);
    EXPECT_EQ(s.underruns, 0);
    EXPECT_EQ(engine_open_output(e, nullptr, 0), ENGINE_NOT_READY);
    EXPECT_EQ(engine_open_output(e, "anything", 1), ENGINE_NOT_READY);
    EXPECT_EQ(statusOf(e).state, 1) << "a refused open leaves it running offline";
    char name[16] = "x";
    EXPECT_EQ(engine_current_device_name(e, name, sizeof name), 0);
    EXPECT_STREQ(name, "");
    // Silence in, silence out.
    std::vector<float> out(2 * 1000, 1.0f);
    engine_render_offline(e, out.data(), 1000);
    for (float v : out) ASSERT_EQ(v, 0.0f);
    engine_destroy(e);
}

// The worker and engine a test holds between a worker's two looks of a pass,
// at its wake count and at the quit, in whichever order the worker makes them.
std::atomic<engine_context*> gHeldEngine{nullptr};
std::atomic<int> gHeldWorker{-1};
std::atomic<bool> gHeld{false};
// Each worker's first look ever, so the first of every pass (-1: none yet).
std::atomic<int> gFirstLook[2] = {-1, -1};

// Keeps the worker after the first look of a pass until the destroy has set
// the quit and woken it: on an idle engine that wake is the only one.
void holdForTheDestroy(engine_context* e, int worker, int look) {
    int none = -1;
    gFirstLook[worker].compare_exchange_strong(none, look);
    if (worker != gHeldWorker.load() || look != gFirstLook[worker].load()) return;
    engine_context* expected = e;
    if (!gHeldEngine.compare_exchange_strong(expected, nullptr)) return;
    engine_worker_wake& wake = worker == ENGINE_WORKER_LOADER ? e->loader_wake : e->preparer_wake;
    const uint64_t before = wake.seen();
    gHeld.store(true);
    while (!e->quit.load() || wake.seen() == before) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// A worker that looked at the quit before its wake count took a destroy's
// wake-up coming between the two for work done, slept for a wake that never
// came, and the destroy waited for it for ever. Each worker is held at that
// very moment while the engine is destroyed: after its first look of a pass,
// be it the count or the quit.
TEST(Lifecycle, EveryEngineEndsWhateverMomentItIsDestroyedAt) {
    engine_set_worker_seam(holdForTheDestroy);
    for (const int worker : {ENGINE_WORKER_LOADER, ENGINE_WORKER_PREPARER}) {
        SCOPED_TRACE(worker == ENGINE_WORKER_LOADER ? "the loader" : "the preparer");
        engine_context* e = engine_create_offline(48000);
        ASSERT_NE(e, nullptr);
        gHeld.store(false);
        gHeldWorker.store(worker);
        gHeldEngine.store(e);
        // An idle worker sleeps until woken: its next pass stops at the seam.
        engine_wake_workers(e);
        const auto reachBy = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!gHeld.load() && std::chrono::steady_clock::now() < reachBy)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_TRUE(gHeld.load()) << "the worker never came to the seam";

        std::promise<void> ended;
        std::future<void> destroyed = ended.get_future();
        std::thread destroy([e, &ended] {
            engine_destroy(e);
            ended.set_value();
        });
        // A bound for the hang, not for the speed: the destroy takes a moment.
        if (destroyed.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
            ADD_FAILURE() << "the destroy waited for its workers for ten seconds";
            std::fflush(stdout);
            // The stuck destroy cannot be joined.
            _exit(1);
        }
        destroy.join();
    }
    engine_set_worker_seam(nullptr);
}

TEST(Lifecycle, DeviceEngineStartsStoppedAt48k) {
    engine_context* e = engine_create();
    ASSERT_NE(e, nullptr);
    engine_status s = statusOf(e);
    EXPECT_EQ(s.state, 0);
    EXPECT_EQ(s.sample_rate, 48000);
    EXPECT_EQ(e->threads_started, 2);
    // No device: an offline render is refused and leaves the buffer alone.
    float out[4] = {7, 7, 7, 7};
    engine_render_offline(e, out, 2);
    EXPECT_EQ(out[0], 7.0f);
    engine_destroy(e);
}

TEST(Lifecycle, LostOutputReadsAsStateTwo) {
    engine_context* e = engine_create_offline(48000);
    e->output_lost.store(1);
    EXPECT_EQ(statusOf(e).state, 2);
    e->underruns.store(5);
    e->device_changes.store(3);
    EXPECT_EQ(statusOf(e).underruns, 5);
    EXPECT_EQ(statusOf(e).device_changes, 3);
    engine_destroy(e);
}

int openFileCount() {
    int n = 0;
    for (auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) n += entry.is_symlink() ? 1 : 0;
    return n;
}

TEST(Lifecycle, DestroyFreesVoicesStillPlayingWithoutWaitingForFades) {
    std::string dir = fixtures::tempDir("lifecycle");
    std::string wav = dir + "/t.wav";
    ASSERT_TRUE(fixtures::writeTone(wav, fixtures::Format::Wav, 48000, 2, 20.0));
    int filesBefore = openFileCount();
    engine_context* e = engine_create_offline(48000);
    engine_voice_options o{};
    o.start_s = -1;
    o.loop = 1;  // a loop segment too: two open files per voice
    engine_voice_handle f1 = engine_voice_create(e, wav.c_str(), &o);
    engine_voice_handle f2 = engine_voice_create(e, wav.c_str(), &o);
    engine_voice_start(e, f1, 0);
    engine_voice_start(e, f2, 0);
    ASSERT_TRUE(engine_wait_idle(e, 20000));
    EXPECT_GE(openFileCount(), filesBefore + 4);
    auto* clip = new engine_clip;
    clip->frame_count = 48000 * 60;
    clip->clip_rate = 48000;
    clip->clip_data = (float*)std::calloc(2 * (size_t)clip->frame_count, sizeof(float));
    clip->refcount.store(1);
    engine_voice_handle a = engine_clip_play(e, clip, 0);
    engine_voice_handle b = engine_clip_play(e, clip, 0);
    std::vector<float> out(2 * 512);
    engine_render_offline(e, out.data(), 512);
    engine_voice_stop(e, a, 0, 30.0);  // a 30 s fade that destroy must not wait for
    engine_render_offline(e, out.data(), 512);
    engine_voice_info i;
    engine_voice_get_info(e, b, &i);
    ASSERT_EQ(i.status, 3);
    EXPECT_EQ(clip->refcount.load(), 3);
    engine_voice_get_info(e, f1, &i);
    ASSERT_EQ(i.status, 3);
    engine_destroy(e);
    EXPECT_EQ(clip->refcount.load(), 1) << "both voices gave their reference back";
    EXPECT_EQ(openFileCount(), filesBefore) << "every file voice's decoders were closed";
    engine_clip_release(clip);
    std::filesystem::remove_all(dir);
}

TEST(Lifecycle, MasterDuckAndPeaksAreStored) {
    engine_context* e = engine_create_offline(48000);
    engine_set_master_db(e, -6.5);
    EXPECT_EQ(e->master_db.load(), -6.5);
    engine_set_duck(e, 5);
    EXPECT_EQ(e->duck_on.load(), 1);
    engine_set_duck(e, 0);
    EXPECT_EQ(e->duck_on.load(), 0);
    e->meter_l.store(0.5f);
    e->meter_r.store(0.25f);
    float l = 0, r = 0;
    engine_read_peaks(e, &l, &r);
    EXPECT_EQ(l, 0.5f);
    EXPECT_EQ(r, 0.25f);
    EXPECT_EQ(e->meter_reset.load(), 1) << "the mixer restarts the peaks after a read";
    engine_destroy(e);
}

TEST(Lifecycle, DeviceNameIsCopiedWholeAndCut) {
    engine_context* e = engine_create_offline(48000);
    std::strcpy(e->device_name, "Loa sân khấu");
    int full = (int)std::strlen("Loa sân khấu");
    char big[512];
    EXPECT_EQ(engine_current_device_name(e, big, sizeof big), full);
    EXPECT_STREQ(big, "Loa sân khấu");
    char small[4];
    EXPECT_EQ(engine_current_device_name(e, small, sizeof small), full);
    EXPECT_STREQ(small, "Loa");
    EXPECT_EQ(engine_current_device_name(e, nullptr, 0), full);

    // A background open rewrites the name (under the guard) while the tick
    // reads it: a reader never sees half of one name and half of another.
    std::atomic<bool> stop{false}, wrote{false};
    std::thread writer([&] {
        for (int n = 0; !stop.load(); ++n) {
            {
                std::lock_guard<std::mutex> lock(e->device_name_lock);
                std::memset(e->device_name, n % 2 ? 'A' : 'B', 200);
                e->device_name[200] = 0;
            }
            wrote.store(true);
        }
    });
    while (!wrote.load()) std::this_thread::yield();
    for (int k = 0; k < 20000; ++k) {
        char buf[256];
        ASSERT_EQ(engine_current_device_name(e, buf, sizeof buf), 200);
        ASSERT_EQ(std::string(buf), std::string(200, buf[0]));
    }
    stop.store(true);
    writer.join();
    engine_destroy(e);
}

TEST(Lifecycle, EveryEngineFunctionAcceptsANullEngine) {
    engine_destroy(nullptr);
    float buf[4] = {3, 3, 3, 3};
    engine_render_offline(nullptr, buf, 2);
    EXPECT_EQ(buf[0], 3.0f);
    EXPECT_EQ(engine_open_output(nullptr, nullptr, 0), ENGINE_NOT_READY);
    engine_close_output(nullptr);
    EXPECT_EQ(engine_refresh_devices(nullptr), 0);
    char name[8] = "x";
    engine_device_name(nullptr, 0, name, sizeof name);
    EXPECT_EQ(engine_device_is_default(nullptr, 0), 0);
    engine_status s;
    std::memset(&s, 0x5A, sizeof s);
    engine_get_status(nullptr, &s);
    EXPECT_EQ(s.state, 0);
    EXPECT_EQ(s.sample_rate, 0);
    engine_get_status(nullptr, nullptr);
    std::strcpy(name, "x");
    EXPECT_EQ(engine_current_device_name(nullptr, name, sizeof name), 0);
    EXPECT_STREQ(name, "");
    engine_set_master_db(nullptr, -3);
    engine_set_duck(nullptr, 1);
    float l = 9, r = 9;
    engine_read_peaks(nullptr, &l, &r);
    EXPECT_EQ(l, 0.0f);
    EXPECT_EQ(r, 0.0f);
    EXPECT_FALSE(engine_wait_idle(nullptr, 0));
}

}  // namespace
