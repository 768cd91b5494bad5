#include "app/AppModel.h"

#include "app/ModelTexts.h"
#include "playback/PlayerTexts.h"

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

} // namespace

AppModel::OpenResult AppModel::openOutput(Handle h, std::optional<QString> name, bool exclusive)
{
    if (!name)
        return {openNamed(h, std::nullopt, exclusive), false};
    if (listed(devicesOf(h), *name))
        return {openNamed(h, name, exclusive), false};
    return {openNamed(h, std::nullopt, exclusive), true};
}

QString AppModel::currentDeviceName() const
{
    return engine->currentDeviceName();
}

void AppModel::pauseForOutput()
{
    if (C->jackLost)
        return;
    C->setOutputLost(true);
    for (const PlayerRef& d : C->players) {
        if (d->paused)
            continue;
        d->paused = true;
        d->jackPaused = true;
        engine->pauseVoice(d->voice);
    }
    C->stopAllFx(true);
    C->releasePrepared();
    if (C->onChanged)
        C->onChanged();
}

// An output is open again after a loss or a failed start. The refusal a
// press of P or GO gave while there was none no longer holds.
void AppModel::outputRegained()
{
    C->setOutputLost(false);
    if (C->onChanged)
        C->onChanged();
    alert.reset();
    dropWarn(PlayerTexts::noOutput());
}

void AppModel::refreshOutputPill()
{
    const DeviceStatus st = engine->deviceStatus();
    const QString n = currentDeviceName();
    if (tempOut)
        pillOut = PillOut{texts::pillTemp(n), false, false};
    else if (st.exclusive)
        pillOut = PillOut{texts::pillExclusive(n), true, false};
    else if (st.refused)
        pillOut = PillOut{texts::pillRefused(n), false, false};
    else
        pillOut = PillOut{texts::pillNormal(n), true, false};
}

void AppModel::setErrorPill(const QString& text)
{
    pillOut = PillOut{text, false, true};
}

void AppModel::startupOutputResult(OpenResult r)
{
    outputBusy = false;
    if (r.code != ENGINE_OK) {
        pauseForOutput();
        alert = Alert{texts::noOutputTitle, texts::noOutputMsg};
        setErrorPill(texts::noOutputPill);
        bump();
        return;
    }
    const QString current = currentDeviceName();
    if (r.fellBack) {
        setWarn(texts::fellBack(wantDevice.value_or(QString())));
        wantDevice = current;
    } else if (!set->deviceName) {
        wantDevice = current;
        set->deviceName = current;
        set->save();
    }
    const DeviceStatus st = engine->deviceStatus();
    lastRate = st.rate;
    lastDevEvents = st.deviceEvents;
    refreshOutputPill();
    if (st.refused)
        setWarn(texts::exclusiveRefusedAtStart);
    reloadFxSamples();
    bump();
}

void AppModel::checkOutput()
{
    if (outputBusy)
        return;
    const DeviceStatus st = engine->deviceStatus();
    if (!C->jackLost && st.state == 2) {
        handleOutputLost();
        return;
    }
    const double now = C->now();
    if (C->jackLost && !tempOut && (st.deviceEvents != lastDevEvents || now - lastRetry > kRetryMs)) {
        lastDevEvents = st.deviceEvents;
        lastRetry = now;
        reopenAfterLoss();
    }
    if (st.state == 1 && lastRate != 0 && st.rate != lastRate) {
        lastRate = st.rate;
        reloadFxSamples();
    }
}

void AppModel::handleOutputLost()
{
    pauseForOutput();
    alert = Alert{texts::lostTitle, texts::lostMsg};
    setErrorPill(texts::lostPill);
    closeOutput();
    bump();
}

void AppModel::closeOutput()
{
    outputBusy = true;
    QPointer<AppModel> self(this);
    Handle h = engine->h;
    deviceJobs_->begin();
    // The shared pool, not the model's: a close the quit gave up on must not
    // hold the model's destruction.
    bgPool().start([self, h, jobs = deviceJobs_] {
        {
            DeviceJobs::Running running(*jobs);
            AudioEngine::closeOutput(h);
        }
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self] {
                if (self)
                    self->outputBusy = false;
            },
            Qt::QueuedConnection);
    });
}

Task<void> AppModel::reopenAfterLoss()
{
    QPointer<AppModel> self(this);
    outputBusy = true;
    Handle e = engine->h;
    const std::optional<QString> want = wantDevice;
    const bool exclusive = set->exclusive;
    const int code = co_await deviceBg(openListedOutput, e, want, exclusive);
    if (gone(self))
        co_return;
    outputBusy = false;
    if (code != ENGINE_OK)
        co_return;
    const DeviceStatus st = engine->deviceStatus();
    lastRate = st.rate;
    if (!wantDevice)
        wantDevice = currentDeviceName();
    outputRegained();
    refreshOutputPill();
    reloadFxSamples();
    showToast(texts::outputBack, ToastKind::ok);
}

Task<void> AppModel::useLaptopSpeaker()
{
    if (outputBusy)
        co_return;
    QPointer<AppModel> self(this);
    outputBusy = true;
    Handle e = engine->h;
    const int code = co_await deviceBg(openDefaultShared, e);
    if (gone(self))
        co_return;
    outputBusy = false;
    if (code != ENGINE_OK) {
        showWarn(texts::laptopFailed);
        co_return;
    }
    // A real output like any other: its rate is known (files opened from
    // now on go straight to the library) and the pads are decoded for it.
    tempOut = true;
    outputRegained();
    refreshOutputPill();
    const DeviceStatus st = engine->deviceStatus();
    lastRate = st.rate;
    reloadFxSamples();
    showWarn(texts::laptopOn);
}

Task<void> AppModel::switchOutput(QString name)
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
    if (sounding || outputBusy) {
        showWarn(texts::switchWhilePlaying);
        co_return;
    }
    QPointer<AppModel> self(this);
    outputBusy = true;
    Handle e = engine->h;
    const bool exclusive = set->exclusive;
    const auto [first, second] = co_await deviceBg(openOutputOrPrevious, e, name, previous, exclusive);
    if (gone(self))
        co_return;
    outputBusy = false;
    if (first != ENGINE_OK) {
        // The switch failed: whatever plays now, the operator must not read
        // it as the new device, so the pill shows the state of what is open
        // (or the failure) and the lost-output retry takes over when nothing
        // could be reopened.
        if (second != ENGINE_OK || previous.isEmpty()) {
            handleOpenFailure();
        } else {
            refreshOutputPill();
            setWarn(texts::switchFailed(name, previous));
        }
        bump();
        co_return;
    }
    wantDevice = name;
    set->deviceName = name;
    set->save();
    tempOut = false;
    if (C->jackLost)
        outputRegained();
    refreshOutputPill();
    const DeviceStatus st = engine->deviceStatus();
    if (st.rate != lastRate) {
        lastRate = st.rate;
        reloadFxSamples();
    }
    if (st.refused)
        showWarn(texts::switchedRefused(name));
    else
        showToast(texts::switched(name), ToastKind::ok);
}

Task<void> AppModel::setExclusive(bool on)
{
    if (outputBusy) {
        showWarn(texts::exclusiveBusy);
        co_return;
    }
    QPointer<AppModel> self(this);
    set->exclusive = on;
    set->exclusiveChosen = true;
    set->save();
    cancelExclusiveAsk(); // the question is answered; redraws
    const bool ok = co_await reopenOutput();
    if (gone(self) || !ok)
        co_return;
    if (!on)
        showWarn(texts::exclusiveOff);
    else if (engine->deviceStatus().refused)
        showWarn(texts::exclusiveRefused);
    else
        showToast(texts::exclusiveOn, ToastKind::ok);
}

Task<bool> AppModel::reopenOutput()
{
    QPointer<AppModel> self(this);
    outputBusy = true;
    Handle e = engine->h;
    const std::optional<QString> want = wantDevice;
    const bool exclusive = set->exclusive;
    const int code = co_await deviceBg(openOutputNamed, e, want, exclusive);
    if (gone(self))
        co_return false;
    outputBusy = false;
    if (code != ENGINE_OK) {
        handleOpenFailure();
        bump();
        co_return false;
    }
    refreshOutputPill();
    const DeviceStatus st = engine->deviceStatus();
    if (st.rate != lastRate) {
        lastRate = st.rate;
        reloadFxSamples();
    }
    bump();
    co_return true;
}

void AppModel::handleOpenFailure()
{
    pauseForOutput();
    alert = Alert{texts::cannotOpenTitle, texts::cannotOpenMsg};
    setErrorPill(texts::cannotOpenPill);
}
