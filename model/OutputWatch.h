// The output device as the model keeps it: the open at start, the watch every
// tick for a lost output and the retries while it is gone, the laptop speaker
// as a stand-in, the operator's switch of device and of exclusive use, and what
// the title bar's pill and the alert over the now-playing strip say about it.
//
// Opening, closing and listing the device run off the main thread and hold
// the engine: the quit asks waitForDeviceWork before the engine goes. Main
// thread only otherwise.
#pragma once

#include "library/Bg.h"
#include "model/DeviceJobs.h"
#include "model/ModelCore.h"
#include "model/ModelState.h"
#include "model/OutputTexts.h"
#include "playback/AudioEngine.h"

#include <QList>
#include <QObject>
#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class OutputWatch {
public:
    // What lives in the model above the output.
    struct Hooks {
        // Decodes the pads again for the output's rate.
        std::function<void()> reloadFxSamples;
        // Drops the exclusive-mode question waiting for the operator; redraws.
        std::function<void()> cancelExclusiveAsk;
    };

    OutputWatch(const ModelCore& core, Hooks hooks);
    OutputWatch(const OutputWatch&) = delete;
    OutputWatch& operator=(const OutputWatch&) = delete;

    // The alert over the now-playing strip: the output is missing, lost or
    // could not be opened.
    const std::optional<Alert>& alert() const { return alert_; }
    const PillOut& pillOut() const { return pillOut_; }
    // A device open or close runs in the background; another waits for it.
    bool outputBusy() const { return outputBusy_; }
    // The laptop speaker stands in for the lost output: no automatic retry.
    bool tempOut() const { return tempOut_; }
    // The rate the open output runs at; 0 until one is known.
    int32_t lastRate() const { return lastRate_; }
    // When the last reopen of a lost output began, ms of the player clock.
    double lastRetry() const { return lastRetry_; }
    // The device the retries and reopens ask for; none: the default one.
    const std::optional<QString>& wantDevice() const { return wantDevice_; }
    QString currentDeviceName() const;
    // The output devices as last listed, at once: listing asks the sound
    // server, and a hung server must never hold the window.
    const QList<OutputDevice>& knownDevices() const { return devices_; }
    // A listing asked of the server has not ended yet.
    bool listingDevices() const { return listing_; }

    // True when no device work runs, at once or within the bound; the quit
    // asks before it destroys the engine.
    bool waitForDeviceWork(std::chrono::milliseconds bound) { return jobs_->waitIdle(bound); }

    // ---- operations
    // Lists the devices again off the main thread; a list that changed is
    // kept and redrawn. One listing at a time: a hung server holds it until
    // libpulse gives up.
    void refreshDevices();
    // The saved device, or the default one when it is not there.
    Task<void> openOutputAtStart();
    // Every tick: a loss pauses everything, a lost output is retried every
    // 2000 ms or when the device list changes, a new rate decodes the pads
    // again.
    void checkOutput();
    // Pauses everything and says why: the device went, or the sound server
    // stopped answering.
    void handleOutputLost(OutputLoss why);
    void closeOutput();
    Task<void> reopenAfterLoss();
    Task<void> useLaptopSpeaker();
    Task<void> switchOutput(QString name);
    Task<void> setExclusive(bool on);
    // The wanted device again with the saved exclusive choice; false, with
    // the failure shown, when it did not open.
    Task<bool> reopenOutput();
    void handleOpenFailure();
    // The pill from the open device's state.
    void refreshOutputPill();
    void setErrorPill(const QString& text);
    // The pill and the alert as given; the operations above choose them.
    void showPill(PillOut pill) { pillOut_ = std::move(pill); }
    void showAlert(Alert alert) { alert_ = std::move(alert); }
    void dropAlert() { alert_.reset(); }
    // why: the cause a refused GO or P then names.
    void pauseForOutput(OutputLoss why);
    void outputRegained();
    // The rate known without an open (the self-test's offline engine runs at
    // 48000 Hz); 0: not known yet.
    void setKnownRate(int32_t rate) { lastRate_ = rate; }

private:
    struct OpenResult {
        int code = -1;
        bool fellBack = false;
        std::optional<QList<OutputDevice>> listed; // when the open listed the devices
        bool serverSilent = false;                 // failed: the server is there but does not answer
        // When the open ended: a busy main thread reads its end late, and a
        // press is judged against when the output was there.
        std::chrono::steady_clock::time_point endedAt;
    };
    // Off the main thread: the named device, or the default one when it is
    // not listed.
    static OpenResult openOrDefault(AudioEngine::Handle engine, std::optional<QString> name, bool exclusive);
    void startupOutputResult(OpenResult r);
    Task<void> listDevices();
    // True when the list changed.
    bool keepDevices(QList<OutputDevice> devices);
    void dropWarn(const QString& text);
    void bump() { bump_(); }
    // bg for the device work, which holds the engine: the quit waits for it
    // (bounded) before the engine goes.
    template <class F, class... Args>
    auto deviceBg(F&& work, Args&&... args)
    {
        jobs_->begin();
        auto job = [jobs = jobs_, f = std::forward<F>(work), ... a = std::forward<Args>(args)]() mutable {
            DeviceJobs::Running running(*jobs);
            return std::invoke(f, a...);
        };
        return bg(job);
    }

    AudioEngine& engine_;
    // The player controller, under the name the model's code gives it.
    PlayerController* const C;
    std::shared_ptr<Settings> set_;
    Dialogs& dialogs_;
    std::function<void()> bump_;
    ModelLifeRef life_;
    Hooks hooks_;

    std::optional<Alert> alert_;
    PillOut pillOut_{outputTexts::pillOpening, true, false};
    bool outputBusy_ = false;
    bool tempOut_ = false;
    int32_t lastDevEvents_ = 0;
    double lastRetry_ = 0; // ms of the player clock
    int32_t lastRate_ = 0;
    std::optional<QString> wantDevice_;
    QList<OutputDevice> devices_;
    bool listing_ = false;
    // Shared with the jobs: a close the quit gave up on may outlive the part.
    DeviceJobsRef jobs_ = std::make_shared<DeviceJobs>();
    // Tells a close that ends on its thread whether the part still stands.
    QObject alive_;
};
