// A player controller on the offline engine with a clock the test drives:
// run() renders whole ticks (1/30 s) after the engine's workers caught up,
// advances the clock by exactly the rendered time and ticks the controller,
// so every timing rule can be measured on the rendered samples.
#pragma once

#include <QDateTime>
#include <QString>

#include <sndfile.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/clip.h"
#include "engine/engine_internal.h"
#include "engine/streaming.h"
#include "playback/AudioEngine.h"
#include "playback/PlayerController.h"
#include "support/audio_fixtures.h"
#include "support/core_signals.h"
#include "support/library_qt_print.h"

namespace playrig {

constexpr int kRate = 48000;
constexpr int kTickFrames = kRate / 30;
constexpr int kLookAhead = 96; // limiter delay, frames
constexpr int kWaitMs = 20000;

struct Toast {
    QString text;
    ToastKind kind;
};

// A window system that answers when the test says so: what the start and
// the end of the output's open asked, in that order.
struct WindowSystem {
    std::vector<std::function<void(quint64)>> questions;
    PlayerController::InputRead inputRead()
    {
        return [this](std::function<void(quint64)> answer) {
            questions.push_back(std::move(answer));
            return true;
        };
    }
    // Its clock, which stamps the presses: the controller's time `ms` on it,
    // at an offset the controller is never told.
    static quint64 timeOf(double ms) { return quint64(quint32(qint64(ms) - 4'000'000)); }
};

struct Rig {
    std::unique_ptr<AudioEngine> engine = AudioEngine::create(true);
    double clockMs = 5'000'000; // an uptime far from 0, as on a real machine
    std::unique_ptr<PlayerController> pc;
    std::string dir;
    std::vector<float> out; // every rendered frame, interleaved stereo
    std::vector<Toast> toasts;
    int changes = 0, denied = 0, pressed = 0, panics = 0;

    // inputRead: the window system's answer to what input was read; none:
    // no window system to ask.
    explicit Rig(const std::string& tag, PlayerController::InputRead inputRead = {}) : dir(fixtures::tempDir(tag))
    {
        pc = std::make_unique<PlayerController>(
            *engine, [this] { return clockMs; }, std::move(inputRead));
        pc->onToast = [this](const QString& t, ToastKind k) { toasts.push_back({t, k}); };
        pc->onChanged = [this] { ++changes; };
        pc->onGoDenied = [this] { ++denied; };
        pc->onGoPressed = [this] { ++pressed; };
        pc->onPanic = [this] { ++panics; };
    }
    ~Rig()
    {
        pc->shutdown();
        engine_destroy(engine->h);
        std::filesystem::remove_all(dir);
    }
    engine_context* e() const { return engine->h; }

    // A file whose sample at second s of the file is base + s/100 on both
    // channels: a rendered value tells which file and which position sounded.
    std::string ramp(const std::string& name, double seconds, float base = 0)
    {
        std::string p = dir + "/" + name;
        core_signals::writeFloatWav(p, kRate, long(seconds * kRate), [base](long i) {
            return base + float(core_signals::rampValue(double(i) / kRate));
        });
        return p;
    }
    // A file holding one constant value: a rendered value is the gain applied.
    std::string flat(const std::string& name, double seconds, float value)
    {
        std::string p = dir + "/" + name;
        core_signals::writeFloatWav(p, kRate, long(seconds * kRate), [value](long) { return value; });
        return p;
    }
    // Constant values on each channel: two decks on two channels are heard apart.
    std::string stereo(const std::string& name, double seconds, float left, float right)
    {
        std::string p = dir + "/" + name;
        std::vector<float> v(size_t(seconds * kRate) * 2);
        for (size_t i = 0; i < v.size(); i += 2) {
            v[i] = left;
            v[i + 1] = right;
        }
        fixtures::writeSndfile(p, SF_FORMAT_WAV | SF_FORMAT_FLOAT, kRate, 2, v);
        return p;
    }
    static TrackRef track(const std::string& path, const QString& name, double dur)
    {
        auto t = std::make_shared<Track>();
        t->filePath = QString::fromStdString(path);
        t->name = name;
        t->dur = dur;
        t->loud = false; // gain tests switch it on where they mean it
        return t;
    }

    // Renders whole ticks for `seconds`, ticking after each.
    void run(double seconds)
    {
        const long ticks = std::lround(seconds * 30);
        for (long k = 0; k < ticks; ++k) {
            engine_wait_idle(e(), kWaitMs);
            const size_t at = out.size();
            out.resize(at + 2 * kTickFrames);
            engine_render_offline(e(), out.data() + at, kTickFrames);
            clockMs += 1000.0 * kTickFrames / kRate;
            pc->tick();
        }
    }
    // Lets the clock pass without rendering (no sound is measured meanwhile).
    void wait(double ms) { clockMs += ms; }

    // Seconds of output rendered so far: the time at which the next command acts.
    double t() const { return double(out.size() / 2) / kRate; }
    // The left sample heard at output time `sec` (the limiter's delay removed);
    // the last few ms before t() are not rendered yet and read as 0.
    float at(double sec, int channel = 0) const
    {
        const long i = std::lround(sec * kRate) + kLookAhead;
        return i >= 0 && size_t(2 * i + 1) < out.size() ? out[size_t(2 * i + channel)] : 0.f;
    }
    // Mean of |left| over [from, to) seconds of output.
    double level(double from, double to, int channel = 0) const
    {
        double sum = 0;
        long n = 0;
        for (long i = std::lround(from * kRate); i < std::lround(to * kRate); ++i, ++n)
            sum += std::fabs(at(double(i) / kRate, channel));
        return n ? sum / double(n) : 0;
    }
    // The first output time at or after `from` whose |sample| exceeds `floor`; -1 if none.
    double firstSound(double from, float floor = 1e-6f, int channel = 0) const
    {
        for (long i = std::lround(from * kRate); 2 * (i + kLookAhead) < long(out.size()); ++i)
            if (std::fabs(at(double(i) / kRate, channel)) > floor)
                return double(i) / kRate;
        return -1;
    }

    // Voice slots taken; commands sent since the last run() are not seen yet.
    int voicesInUse() const
    {
        engine_wait_idle(e(), kWaitMs);
        int n = 0;
        for (const auto& v : e()->voices)
            n += v.state.load() != 0;
        return n;
    }
    // Texts as UTF-8: Qt 6.4 compares a QString with some UTF-8 literals wrongly.
    bool toasted(const std::string& text) const
    {
        for (const Toast& t : toasts)
            if (t.text.toStdString() == text)
                return true;
        return false;
    }
    std::string lastToast() const { return toasts.empty() ? std::string() : toasts.back().text.toStdString(); }
};

} // namespace playrig
