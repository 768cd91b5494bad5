/*
 * Forwards the application's requests to the engine's C functions, converting paths to UTF-8 on
 * the way in and filled buffers, status codes and counts into Qt and standard types on the way
 * out. Member functions work on the stored handle, while the static ones take a handle, or none,
 * so background work needs no wrapper. Text read back passes through one bounded conversion.
 */
#include "playback/AudioEngine.h"

#include "engine/probe.h"

#include <cstring>

QString stringFromCBuffer(const char* buffer, size_t length)
{
    if (!buffer)
        return QString();
    // The search stops at length, so a buffer filled to its last byte without a terminator is
    // still read within bounds. The bytes "ab", zero, "x" with length 4 give n = 2.
    const void* zero = std::memchr(buffer, 0, length);
    size_t n = zero ? (size_t)((const char*)zero - buffer) : length;
    return QString::fromUtf8(buffer, (qsizetype)n); // invalid sequences become U+FFFD
}

std::unique_ptr<AudioEngine> AudioEngine::create(bool selfTest)
{
    engine_context* e = selfTest ? engine_create_offline(48000) : engine_create();
    if (!e)
        return nullptr;
    return std::make_unique<AudioEngine>(e);
}

QList<OutputDevice> AudioEngine::outputDevices() const
{
    // A server that does not answer becomes an empty list here; callers that must tell the two
    // apart use listOutputDevices.
    return listOutputDevices(h).value_or(QList<OutputDevice>{});
}

DeviceStatus AudioEngine::deviceStatus() const
{
    engine_status s{};
    engine_get_status(h, &s);
    DeviceStatus d;
    // Any state other than 1 or 2 is reported as 0, stopped.
    d.state = (s.state == 1 || s.state == 2) ? s.state : 0;
    d.exclusive = s.exclusive_granted != 0;
    d.refused = s.exclusive_refused != 0;
    d.rate = s.sample_rate;
    d.deviceEvents = s.device_changes;
    d.underruns = s.underruns;
    switch (engine_output_lost_reason(h)) {
    case ENGINE_LOST_DEVICE:
        d.loss = OutputLoss::device;
        break;
    case ENGINE_LOST_SILENT:
        d.loss = OutputLoss::serverSilent;
        break;
    default:
        break;
    }
    return d;
}

Analysis AudioEngine::analyze(const QString& path, int points)
{
    Analysis a;
    engine_analysis_result r{};
    QByteArray utf8 = path.toUtf8();
    if (points > 0) {
        // Sized before the call because the engine writes straight into it: 800 points give 800
        // zeros to overwrite. It stays set even when the code reports failure, so check the code
        // first.
        a.waveform.emplace((size_t)points, 0.0f);
        a.code = engine_analyze_file(utf8.constData(), &r, a.waveform->data(), points, nullptr);
    } else {
        a.code = engine_analyze_file(utf8.constData(), &r, nullptr, 0, nullptr);
    }
    a.result = AnalysisResult{r.duration_s, r.integrated_lufs, r.true_peak_db, r.lead_in_s, r.sample_rate, r.channels};
    return a;
}

std::optional<QString> AudioEngine::readTitle(const QString& path) const
{
    char buf[1024] = {};
    QByteArray utf8 = path.toUtf8();
    if (engine_read_title_tag(utf8.constData(), buf, sizeof buf) < 1)
        return std::nullopt;
    // Trimming follows the check, so a title of blanks gives an empty string, not nullopt.
    return stringFromCBuffer(buf, sizeof buf).trimmed();
}

void AudioEngine::setMasterDb(double db) const
{
    engine_set_master_db(h, db);
}

void AudioEngine::readPeaks(float& left, float& right) const
{
    engine_read_peaks(h, &left, &right);
}

void AudioEngine::pauseVoice(engine_voice_handle voice) const
{
    engine_voice_pause(h, voice);
}

QString AudioEngine::currentDeviceName() const
{
    char buf[512] = {0};
    engine_current_device_name(h, buf, int(sizeof buf));
    return stringFromCBuffer(buf, sizeof buf);
}

void AudioEngine::destroy()
{
    engine_destroy(h);
    // Clears only this member; handles already copied to other threads still point at the
    // destroyed engine, so their work must end first.
    h = nullptr;
}

int AudioEngine::openOutput(Handle h, const std::optional<QString>& name, bool exclusive)
{
    if (!name)
        return engine_open_output(h, nullptr, exclusive ? 1 : 0);
    const QByteArray n = name->toUtf8();
    return engine_open_output(h, n.constData(), exclusive ? 1 : 0);
}

void AudioEngine::closeOutput(Handle h)
{
    engine_close_output(h);
}

QList<OutputDevice> AudioEngine::outputDevices(Handle h)
{
    return AudioEngine(h).outputDevices();
}

std::optional<QList<OutputDevice>> AudioEngine::listOutputDevices(Handle h)
{
    const int n = engine_refresh_devices(h);
    if (n < 0)
        return std::nullopt;
    QList<OutputDevice> list;
    for (int i = 0; i < n; ++i) {
        // Zeroed afresh on each pass, so no name can carry over from the device before.
        char name[512] = {};
        engine_device_name(h, i, name, sizeof name);
        list.append(OutputDevice{stringFromCBuffer(name, sizeof name), engine_device_is_default(h, i) != 0});
    }
    return list;
}

bool AudioEngine::serverSilent(Handle h)
{
    return engine_server_silent(h) != 0;
}

AudioEngine::Clip AudioEngine::loadClip(Handle h, const QString& path, double* seconds, double maxSeconds, int32_t* why)
{
    const QByteArray utf8 = path.toUtf8();
    Clip clip = engine_clip_load(h, utf8.constData(), seconds, maxSeconds);
    // The clip says only that it failed; opening the file again, which reads
    // one block, says why.
    if (!clip && why) {
        const int32_t opened = engine_probe_file(utf8.constData());
        *why = opened != ENGINE_OK ? opened : ENGINE_CANNOT_DECODE;
    }
    return clip;
}

void AudioEngine::releaseClip(Clip clip)
{
    engine_clip_release(clip);
}

void AudioEngine::renderOffline(Handle h, float* interleaved, int frames)
{
    // frames must not be negative: -1 would convert to 4294967295. Stereo needs two floats per
    // frame, so 512 frames fill 1024.
    engine_render_offline(h, interleaved, uint32_t(frames));
}
