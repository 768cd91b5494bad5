#include "app/AppModel.h"

#include "app/InstanceTexts.h"
#include "app/ModelTexts.h"
#include "library/WriteRight.h"
#include "model/DataDir.h"

#include <QFileInfo>
#include <QTime>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>
#include <utility>

namespace {

constexpr double kMeterFall = 0.86; // level kept per tick without new peaks
constexpr double kPeakFall = 0.006; // peak-hold drop per tick
constexpr double kDuckUp = 0.066;   // duck display step per tick, rising
constexpr double kDuckDown = 0.022; // and falling
constexpr double kPanicHoldMs = 500;
// Long enough to read a notice that names two paths.
constexpr double kStartNoticeMs = 20000;
// A data folder that does not answer is said after this long: a USB or
// network folder that blinks for a second (the tick asks every second)
// passes unsaid, its writes only wait. So is one that gives no answer at
// all, also in the quit question: till then it is a slow disk.
constexpr std::chrono::seconds kUnreachableSaidAfter{3};

// The engine's peak as a meter input: a non-finite value (a NaN from a broken
// decode) counts as silence instead of poisoning the meter for good.
double meterInput(float x)
{
    if (!std::isfinite(x) || x <= 0)
        return 0;
    return std::min(double(x), 1.0);
}

} // namespace

void AppModel::tick()
{
    ++tickCount;
    C->tick();
    wantWaves(); // the voices the tick opened ahead
    output_->checkOutput();
    updateMeters();

    const double target = C->duckOn ? 1.0 : 0.0;
    const double step = C->duckOn ? kDuckUp : kDuckDown;
    const double diff = target - duckVisual;
    if (diff != 0)
        duckVisual += std::copysign(std::min(step, std::abs(diff)), diff);

    dialogs_.expireToasts();

    // A hold whose release never arrived (a dialog or menu took the mouse, the
    // window lost it) is no hold: only a button still pressed stops all.
    if (panicHoldStart && C->now() - *panicHoldStart >= kPanicHoldMs) {
        const bool held = !panicButtonDown || panicButtonDown();
        panicHoldStart.reset();
        if (held)
            C->panic();
    }

    if (tickCount % 15 == 0)
        clock = QTime::currentTime().toString(QStringLiteral("HH:mm:ss"));

    if (needRender) {
        needRender = false;
        refreshView(false);
    }

    const int64_t coarse = coarseSignature();
    if (coarse != lastCoarseSig) {
        lastCoarseSig = coarse;
        bump();
    }

    updateTickers();

    if (debugBumpsOn() && tickCount % 150 == 0) {
        const QByteArray line = modelTexts::debugLine(bumps, tkWave.frame(), tkTime.frame()).toUtf8();
        std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
        bumps = 0;
    }

    // Asked while idle too: a window that lost the library says so at once,
    // not at its next change.
    if (tickCount % 30 == 0 && store)
        store->checkWriter();
    // Once the quit began, its own steps write the last session, in its
    // clean form, which a periodic save must not write over.
    if (tickCount % 60 == 0 && !shutDown_) {
        followNewIds();
        store->flush();
        saveSession(false);
        // A refused save is tried again until the disk takes it.
        if (set->unsaved() != Settings::Trouble::none)
            set->save();
    }
    showStartNotice();
    updateUnsavedWarning();
    refreshQuitQuestion();
}

bool AppModel::followNewIds()
{
    if (!store)
        return false;
    const std::vector<LibraryStore::IdChange> changes = store->takeNewIds();
    if (changes.empty())
        return false;
    QHash<int64_t, int64_t> newIds;
    for (const LibraryStore::IdChange& c : changes)
        newIds.insert(c.from, c.to);
    groups_->followNewIds(newIds);
    if (ged) {
        const auto follow = [&newIds](QSet<int64_t>& ids) {
            QSet<int64_t> out;
            for (int64_t id : std::as_const(ids))
                out.insert(newIds.value(id, id));
            ids = std::move(out);
        };
        follow(ged->leftSel);
        follow(ged->rightSel);
        for (std::optional<int64_t>* anchor : {&ged->leftAnchor, &ged->rightAnchor})
            if (*anchor)
                **anchor = newIds.value(**anchor, **anchor);
        emit ged->changed();
    }
    bump();
    return true;
}

void AppModel::showStartNotice()
{
    if (!startNotice_ || warnPop())
        return;
    dialogs_.setWarn(*std::exchange(startNotice_, std::nullopt), kStartNoticeMs);
    bump();
}

std::optional<QString> AppModel::unsavedNotice(bool atQuit) const
{
    LibraryStore::Trouble library = store ? store->trouble() : LibraryStore::Trouble::none;
    if (library == LibraryStore::Trouble::readOnly)
        return modelTexts::libraryReadOnly(atQuit);
    Settings::Trouble settings = set ? set->unsaved() : Settings::Trouble::none;
    if (library == LibraryStore::Trouble::otherWriter || settings == Settings::Trouble::notTheWriter) {
        if (!right_)
            return modelTexts::libraryOtherWriter(atQuit);
        const InstanceLock& lock = right_->lock();
        return instanceTexts::stoppedWriting(lock.loss(), lock.lossError(), lock.path(), atQuit);
    }
    // A look-up that failed is said at once by the quit, which cannot wait;
    // one that gives no answer (error 0) only once it is no slow disk.
    if (const std::optional<WriteRight::Unreachable> u = right_ ? right_->unreachable() : std::nullopt;
        u && ((atQuit && u->error != 0) || u->lasted >= kUnreachableSaidAfter))
        return instanceTexts::folderUnreachable(QFileInfo(right_->lock().path()).path(), u->error, atQuit);
    // Writes that wait for the data folder to answer are not said while it
    // may be a blink; the quit, which cannot wait, says them unsaved.
    if (!atQuit) {
        if (library == LibraryStore::Trouble::unreachable)
            library = LibraryStore::Trouble::none;
        if (settings == Settings::Trouble::unreachable)
            settings = Settings::Trouble::none;
    }
    const bool libraryUnsaved = library != LibraryStore::Trouble::none;
    const bool settingsUnsaved = settings != Settings::Trouble::none;
    if (!libraryUnsaved && !settingsUnsaved)
        return std::nullopt;
    // A settings file that may not be written is named with its own cause,
    // beside whatever keeps the library unsaved.
    if (settings == Settings::Trouble::notPermitted) {
        const QString settingsText = modelTexts::settingsNotPermitted(dataPath(kSettingsFileName), atQuit);
        if (!libraryUnsaved)
            return settingsText;
        const QString libraryText = library == LibraryStore::Trouble::held
            ? modelTexts::libraryHeld(atQuit)
            : modelTexts::unsaved(library == LibraryStore::Trouble::diskFull, true, false, atQuit);
        return libraryText + QStringLiteral(" · ") + settingsText;
    }
    if (library == LibraryStore::Trouble::held) {
        const QString held = modelTexts::libraryHeld(atQuit);
        if (!settingsUnsaved)
            return held;
        return held + QStringLiteral(" · ")
            + modelTexts::unsaved(settings == Settings::Trouble::diskFull, false, true, atQuit);
    }
    const bool full = library == LibraryStore::Trouble::diskFull || settings == Settings::Trouble::diskFull;
    return modelTexts::unsaved(full, libraryUnsaved, settingsUnsaved, atQuit);
}

void AppModel::updateUnsavedWarning()
{
    const std::optional<QString> text = unsavedNotice(false);
    const bool ours = warnPop() && !unsavedShown_.isEmpty() && warnPop()->text == unsavedShown_;
    if (!text) {
        if (ours) {
            dialogs_.clearWarn();
            bump();
        }
        unsavedShown_.clear();
        return;
    }
    if (ours && warnPop()->text == *text)
        return;
    if (warnPop() && !ours)
        return; // another warning first; this one comes back after it
    dialogs_.setWarn(*text, std::numeric_limits<double>::infinity());
    unsavedShown_ = *text;
    bump();
}

void AppModel::updateMeters()
{
    float left = 0, right = 0;
    engine->readPeaks(left, right);
    const double in[2] = {meterInput(left), meterInput(right)};
    for (int ch = 0; ch < 2; ++ch) {
        lvl[ch] = std::clamp(std::max(in[ch], lvl[ch] * kMeterFall), 0.0, 1.0);
        peak[ch] = std::clamp(std::max(lvl[ch], peak[ch] - kPeakFall), 0.0, 1.0);
    }
}

void AppModel::panicHoldHint(bool showHint)
{
    if (!panicHoldStart)
        return;
    const double start = *panicHoldStart;
    panicHoldStart.reset();
    const double now = C->now();
    if (now - start < kPanicHoldMs && showHint) {
        dialogs_.setWarn(modelTexts::panicHint);
        bump();
    }
}

void AppModel::startPanicHold()
{
    panicHoldStart = C->now();
}

void AppModel::cancelPanicHold()
{
    panicHoldStart.reset();
}

void AppModel::setPanicButtonDown(std::function<bool()> down)
{
    panicButtonDown = std::move(down);
}
