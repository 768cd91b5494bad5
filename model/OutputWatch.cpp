#include "model/OutputWatch.h"

#include "playback/PlayerTexts.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>

namespace {

constexpr double kRetryMs = 2000;

bool listed(const QList<OutputDevice>& devices, const QString& name)
{
    for (const OutputDevice& d : devices)
        if (d.name == name)
            return true;
    return false;
}

// The background steps take the engine handle, not the model's wrapper: a
// step the quit gave up waiting for may outlive the model.
using Handle = AudioEngine::Handle;

int openNamed(Handle h, const std::optional<QString>& name, bool exclusive)
{
    return AudioEngine::openOutput(h, name, exclusive);
}

QList<OutputDevice> devicesOf(Handle h)
{
    return AudioEngine::outputDevices(h);
}

// The automatic retry opens only the wanted device: a wanted device that is
// not there yet must not make the music come out of another one.
int openListedOutput(Handle h, std::optional<QString> want, bool exclusive)
{
    const QList<OutputDevice> devices = devicesOf(h);
    if (devices.isEmpty())
        return ENGINE_NO_DEVICE;
    if (!want)
        return openNamed(h, std::nullopt, exclusive);
    if (listed(devices, *want))
        return openNamed(h, want, exclusive);
    return ENGINE_NO_DEVICE;
}

std::pair<int, int> openOutputOrPrevious(Handle h, QString name, QString previous, bool exclusive)
{
    const int first = openNamed(h, name, exclusive);
    if (first == ENGINE_OK || previous.isEmpty())
        return {first, ENGINE_OK};
    return {first, openNamed(h, previous, exclusive)};
}

int openOutputNamed(Handle h, std::optional<QString> want, bool exclusive)
{
    return openNamed(h, want, exclusive);
}

int openDefaultShared(Handle h)
{
    return openNamed(h, std::nullopt, false);
}

namespace modelTexts = outputTexts;

} // namespace

OutputWatch::OutputWatch(const ModelCore& core, Hooks hooks)
    : engine_(core.engine), C(&core.player), set_(core.settings), dialogs_(core.dialogs), bump_(core.bump),
      life_(core.life), hooks_(std::move(hooks))
{
}

OutputWatch::OpenResult OutputWatch::openOrDefault(Handle h, std::optional<QString> name, bool exclusive)
{
    OpenResult r;
    if (!name) {
        r.code = openNamed(h, std::nullopt, exclusive);
    } else {
        // Only a list the server gave can show the saved device missing; a
        // server that did not answer lists nothing, and the saved device is
        // asked for as it is.
        r.listed = AudioEngine::listOutputDevices(h);
        r.fellBack = r.listed && !listed(*r.listed, *name);
        r.code = openNamed(h, r.fellBack ? std::nullopt : name, exclusive);
    }
    r.serverSilent = r.code != ENGINE_OK && AudioEngine::serverSilent(h);
    r.endedAt = std::chrono::steady_clock::now();
    return r;
}

Task<void> OutputWatch::openOutputAtStart()
{
    const ModelLifeRef life = life_;
    wantDevice_ = set_->deviceName;
    outputBusy_ = true;
    Handle e = engine_.h;
    const std::optional<QString> name = wantDevice_;
    const bool exclusive = set_->exclusive;
    // Nothing sounds before the open ends: a GO waits for it a moment, and
    // is refused rather than left to sound whenever a hung server answers.
    C->setOutputOpening(true);
    const OpenResult r = co_await deviceBg(&OutputWatch::openOrDefault, e, name, exclusive);
    if (modelGone(life))
        co_return;
    // On the player's clock, whatever clock a test gives it.
    const double endedAgo =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - r.endedAt).count();
    const double endedAt = C->now() - endedAgo;
    startupOutputResult(r);
    C->setOutputOpening(false, endedAt);
}

QString OutputWatch::currentDeviceName() const
{
    return engine_.currentDeviceName();
}

void OutputWatch::refreshDevices()
{
    if (listing_)
        return;
    listing_ = true;
    listDevices();
}

Task<void> OutputWatch::listDevices()
{
    const ModelLifeRef life = life_;
    Handle e = engine_.h;
    QList<OutputDevice> devices = co_await deviceBg(devicesOf, e);
    if (modelGone(life))
        co_return;
    listing_ = false;
    // Redrawn also when the list did not change: what waited for the
    // listing to end shows its end.
    keepDevices(std::move(devices));
    bump();
}

bool OutputWatch::keepDevices(QList<OutputDevice> devices)
{
    if (devices == devices_)
        return false;
    devices_ = std::move(devices);
    return true;
}

void OutputWatch::pauseForOutput(OutputLoss why)
{
    if (C->jackLost)
        return;
    C->setOutputLost(true, why);
    for (const PlayerRef& d : C->players) {
        if (d->paused)
            continue;
        d->paused = true;
        d->jackPaused = true;
        engine_.pauseVoice(d->voice);
    }
    C->stopAllFx(true);
    C->releasePrepared();
    if (C->onChanged)
        C->onChanged();
}

// An output is open again after a loss or a failed start. The refusal a
// press of P or GO gave while there was none no longer holds.
void OutputWatch::outputRegained()
{
    C->setOutputLost(false);
    if (C->onChanged)
        C->onChanged();
    dropAlert();
    dropWarn(playerTexts::noOutput());
    dropWarn(playerTexts::serverSilent());
}

void OutputWatch::refreshOutputPill()
{
    const DeviceStatus st = engine_.deviceStatus();
    const QString n = currentDeviceName();
    if (tempOut_)
        showPill(PillOut{modelTexts::pillTemp(n), false, false});
    else if (st.exclusive)
        showPill(PillOut{modelTexts::pillExclusive(n), true, false});
    else if (st.refused)
        showPill(PillOut{modelTexts::pillRefused(n), false, false});
    else
        showPill(PillOut{modelTexts::pillNormal(n), true, false});
}

void OutputWatch::setErrorPill(const QString& text)
{
    showPill(PillOut{text, false, true});
}

void OutputWatch::startupOutputResult(OpenResult r)
{
    outputBusy_ = false;
    if (r.listed)
        keepDevices(std::move(*r.listed));
    if (r.code != ENGINE_OK) {
        pauseForOutput(r.serverSilent ? OutputLoss::serverSilent : OutputLoss::device);
        if (r.serverSilent) {
            showAlert(Alert{modelTexts::silentAtStartTitle, modelTexts::silentAtStartMsg, false});
            setErrorPill(modelTexts::silentPill);
        } else {
            showAlert(Alert{modelTexts::noOutputTitle, modelTexts::noOutputMsg});
            setErrorPill(modelTexts::noOutputPill);
        }
        bump();
        return;
    }
    const QString current = currentDeviceName();
    if (r.fellBack) {
        dialogs_.setWarn(modelTexts::fellBack(wantDevice_.value_or(QString())));
        wantDevice_ = current;
    } else if (!set_->deviceName) {
        // Remembered for the next save the operator makes: the start writes
        // nothing the operator did not change.
        wantDevice_ = current;
        set_->deviceName = current;
    }
    const DeviceStatus st = engine_.deviceStatus();
    lastRate_ = st.rate;
    lastDevEvents_ = st.deviceEvents;
    refreshOutputPill();
    if (st.refused)
        dialogs_.setWarn(modelTexts::exclusiveRefusedAtStart);
    hooks_.reloadFxSamples();
    bump();
}

void OutputWatch::checkOutput()
{
    if (outputBusy_)
        return;
    const DeviceStatus st = engine_.deviceStatus();
    if (!C->jackLost && st.state == 2) {
        handleOutputLost(st.loss);
        return;
    }
    const double now = C->now();
    if (C->jackLost && !tempOut_ && (st.deviceEvents != lastDevEvents_ || now - lastRetry_ > kRetryMs)) {
        lastDevEvents_ = st.deviceEvents;
        lastRetry_ = now;
        reopenAfterLoss();
    }
    if (st.state == 1 && lastRate_ != 0 && st.rate != lastRate_) {
        lastRate_ = st.rate;
        hooks_.reloadFxSamples();
    }
}

void OutputWatch::handleOutputLost(OutputLoss why)
{
    pauseForOutput(why);
    if (why == OutputLoss::serverSilent) {
        showAlert(Alert{modelTexts::silentTitle, modelTexts::silentMsg, false});
        setErrorPill(modelTexts::silentPill);
    } else {
        showAlert(Alert{modelTexts::lostTitle, modelTexts::lostMsg});
        setErrorPill(modelTexts::lostPill);
    }
    closeOutput();
    bump();
}

void OutputWatch::closeOutput()
{
    outputBusy_ = true;
    QPointer<QObject> alive(&alive_);
    Handle h = engine_.h;
    jobs_->begin();
    // The shared pool, not one of the model's: a close the quit gave up on
    // must not hold the model's destruction.
    bgPool().start([this, alive, h, jobs = jobs_] {
        {
            DeviceJobs::Running running(*jobs);
            AudioEngine::closeOutput(h);
        }
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [this, alive] {
                if (alive)
                    outputBusy_ = false;
            },
            Qt::QueuedConnection);
    });
}

Task<void> OutputWatch::reopenAfterLoss()
{
    const ModelLifeRef life = life_;
    outputBusy_ = true;
    Handle e = engine_.h;
    const std::optional<QString> want = wantDevice_;
    const bool exclusive = set_->exclusive;
    const int code = co_await deviceBg(openListedOutput, e, want, exclusive);
    if (modelGone(life))
        co_return;
    outputBusy_ = false;
    if (code != ENGINE_OK)
        co_return;
    const DeviceStatus st = engine_.deviceStatus();
    lastRate_ = st.rate;
    if (!wantDevice_)
        wantDevice_ = currentDeviceName();
    outputRegained();
    refreshOutputPill();
    hooks_.reloadFxSamples();
    dialogs_.showToast(modelTexts::outputBack, ToastKind::ok);
}

Task<void> OutputWatch::useLaptopSpeaker()
{
    if (outputBusy_)
        co_return;
    const ModelLifeRef life = life_;
    outputBusy_ = true;
    Handle e = engine_.h;
    const int code = co_await deviceBg(openDefaultShared, e);
    if (modelGone(life))
        co_return;
    outputBusy_ = false;
    if (code != ENGINE_OK) {
        dialogs_.showWarn(modelTexts::laptopFailed);
        co_return;
    }
    // A real output like any other: its rate is known (files opened from
    // now on go straight to the library) and the pads are decoded for it.
    tempOut_ = true;
    outputRegained();
    refreshOutputPill();
    const DeviceStatus st = engine_.deviceStatus();
    lastRate_ = st.rate;
    hooks_.reloadFxSamples();
    dialogs_.showWarn(modelTexts::laptopOn);
}

Task<void> OutputWatch::switchOutput(QString name)
{
    const QString previous = currentDeviceName();
    if (name == previous)
        co_return;
    // Decks an output loss paused make no sound: they wait for P on
    // whatever output comes next, so they must not stand in its way.
    bool sounding = false;
    for (const PlayerRef& d : C->players)
        if (!d->isFading() && !d->jackPaused)
            sounding = true;
    if (sounding || outputBusy_) {
        dialogs_.showWarn(modelTexts::switchWhilePlaying);
        co_return;
    }
    const ModelLifeRef life = life_;
    outputBusy_ = true;
    Handle e = engine_.h;
    const bool exclusive = set_->exclusive;
    const auto [first, second] = co_await deviceBg(openOutputOrPrevious, e, name, previous, exclusive);
    if (modelGone(life))
        co_return;
    outputBusy_ = false;
    if (first != ENGINE_OK) {
        // The switch failed: whatever plays now, the operator must not read
        // it as the new device, so the pill shows the state of what is open
        // (or the failure) and the lost-output retry takes over when nothing
        // could be reopened.
        if (second != ENGINE_OK || previous.isEmpty()) {
            handleOpenFailure();
        } else {
            refreshOutputPill();
            dialogs_.setWarn(modelTexts::switchFailed(name, previous));
        }
        bump();
        co_return;
    }
    wantDevice_ = name;
    set_->deviceName = name;
    set_->save();
    tempOut_ = false;
    if (C->jackLost)
        outputRegained();
    refreshOutputPill();
    const DeviceStatus st = engine_.deviceStatus();
    if (st.rate != lastRate_) {
        lastRate_ = st.rate;
        hooks_.reloadFxSamples();
    }
    if (st.refused)
        dialogs_.showWarn(modelTexts::switchedRefused(name));
    else
        dialogs_.showToast(modelTexts::switched(name), ToastKind::ok);
}

Task<void> OutputWatch::setExclusive(bool on)
{
    if (outputBusy_) {
        dialogs_.showWarn(modelTexts::exclusiveBusy);
        co_return;
    }
    const ModelLifeRef life = life_;
    set_->exclusive = on;
    set_->exclusiveChosen = true;
    set_->save();
    hooks_.cancelExclusiveAsk(); // the question is answered; redraws
    const bool ok = co_await reopenOutput();
    if (modelGone(life) || !ok)
        co_return;
    if (!on)
        dialogs_.showWarn(modelTexts::exclusiveOff);
    else if (engine_.deviceStatus().refused)
        dialogs_.showWarn(modelTexts::exclusiveRefused);
    else
        dialogs_.showToast(modelTexts::exclusiveOn, ToastKind::ok);
}

Task<bool> OutputWatch::reopenOutput()
{
    const ModelLifeRef life = life_;
    outputBusy_ = true;
    Handle e = engine_.h;
    const std::optional<QString> want = wantDevice_;
    const bool exclusive = set_->exclusive;
    const int code = co_await deviceBg(openOutputNamed, e, want, exclusive);
    if (modelGone(life))
        co_return false;
    outputBusy_ = false;
    if (code != ENGINE_OK) {
        handleOpenFailure();
        bump();
        co_return false;
    }
    refreshOutputPill();
    const DeviceStatus st = engine_.deviceStatus();
    if (st.rate != lastRate_) {
        lastRate_ = st.rate;
        hooks_.reloadFxSamples();
    }
    bump();
    co_return true;
}

void OutputWatch::handleOpenFailure()
{
    pauseForOutput(OutputLoss::device);
    showAlert(Alert{modelTexts::cannotOpenTitle, modelTexts::cannotOpenMsg});
    setErrorPill(modelTexts::cannotOpenPill);
}

void OutputWatch::dropWarn(const QString& text)
{
    if (dialogs_.warnPop() && dialogs_.warnPop()->text == text)
        dialogs_.clearWarn();
}
