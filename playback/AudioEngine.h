// The application's handle on the playback engine: holds the engine context
// and turns the few engine queries that return text or collections into the
// application's own types, and offers the calls the layers above make, so
// that they never call the engine themselves. The player controller calls
// the engine directly with `h`.
#pragma once

#include <QList>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "engine/engine.h"

// The application's copy of engine_analysis_result.
struct AnalysisResult {
    double duration = 0;
    double lufs = 0;
    double truePeakDb = 0;
    double silenceHead = 0;
    int32_t sampleRate = 0;
    int32_t channels = 0;
};

struct OutputDevice {
    QString name;
    bool isDefault = false;
    bool operator==(const OutputDevice&) const = default;
};

// Why an output was lost: the device went, or the sound server stopped
// answering while the device still stands.
enum class OutputLoss { none, device, serverSilent };

struct DeviceStatus {
    int state = 0; // 0 stopped, 1 running, 2 output lost
    OutputLoss loss = OutputLoss::none;
    bool exclusive = false;
    bool refused = false;
    int32_t rate = 0;
    int32_t deviceEvents = 0;
    int32_t underruns = 0;
};

struct Analysis {
    int code = 0; // the engine's: 0, -4, -5, -7, -8
    AnalysisResult result;
    std::optional<std::vector<float>> waveform; // only when points were asked for
};

// Text from an engine buffer: bytes up to the first zero (or the whole
// buffer), UTF-8 with invalid sequences replaced.
QString stringFromCBuffer(const char* buffer, size_t length);

class AudioEngine final {
public:
    // Releasing the wrapper does not destroy the engine: engine_destroy is
    // called once, explicitly, when the application terminates.
    // Work off the main thread takes the handle, not the wrapper: it may
    // outlive the model that owns the wrapper.
    using Handle = engine_context*;
    using Clip = engine_clip*;

    explicit AudioEngine(engine_context* engine) : h(engine) {}
    AudioEngine(const AudioEngine&) = delete; // one owner of the engine handle
    AudioEngine& operator=(const AudioEngine&) = delete;

    // An offline engine at 48000 Hz for the self-test, else the device engine;
    // null when the engine cannot be had.
    static std::unique_ptr<AudioEngine> create(bool selfTest);

    // Asks the sound server, which can hang for as long as libpulse waits
    // (30 s): device work, off the main thread.
    QList<OutputDevice> outputDevices() const;
    DeviceStatus deviceStatus() const;
    std::optional<QString> readTitle(const QString& path) const;
    // The gain of the whole output in dB.
    void setMasterDb(double db) const;
    // The output's levels, left and right, as the engine holds them now.
    void readPeaks(float& left, float& right) const;
    void pauseVoice(engine_voice_handle voice) const;
    // The name of the output device open now; empty when none is.
    QString currentDeviceName() const;
    // Once, when the application terminates; the wrapper holds no engine
    // afterwards.
    void destroy();

    // These may run on any thread.
    // An engine result code (ENGINE_OK when opened); no name: the default
    // device.
    static int openOutput(Handle h, const std::optional<QString>& name, bool exclusive);
    static void closeOutput(Handle h);
    static QList<OutputDevice> outputDevices(Handle h);
    // The devices as the sound server lists them; none when the server is
    // there but does not answer, so that a device missing from no list is
    // never taken for one unplugged.
    static std::optional<QList<OutputDevice>> listOutputDevices(Handle h);
    // The sound server is there but does not answer.
    static bool serverSilent(Handle h);
    // A whole file decoded into memory, at most maxSeconds long; null when it
    // cannot be, and then *why (when given) is the engine's code for the
    // file's open (ENGINE_NO_FFMPEG, ...), or ENGINE_CANNOT_DECODE when it
    // opened. seconds: the clip's length.
    static Clip loadClip(Handle h, const QString& path, double* seconds, double maxSeconds, int32_t* why = nullptr);
    static void releaseClip(Clip clip);
    // A file's duration, loudness, peak and lead-in, and its waveform when
    // points > 0.
    static Analysis analyze(const QString& path, int points);
    // Renders frames of interleaved stereo of an offline engine.
    static void renderOffline(Handle h, float* interleaved, int frames);

    engine_context* h = nullptr;
};
