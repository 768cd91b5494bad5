#include "app/AppModel.h"

#include "app/ModelTexts.h"
#include "library/FfmpegLibraries.h"
#include "manage/ManageTexts.h"
#include "model/FilePanels.h"

#include <QPointer>

#include <algorithm>

#include <cmath>

namespace {

struct LeadIn {
    int32_t code = -1;
    double seconds = 0;
};

// Background only.
LeadIn measureLeadIn(QString path)
{
    const Analysis a = AudioEngine::analyze(path, 0);
    return {a.code, a.result.silenceHead};
}

// One decimal, a decimal comma and a true minus sign.
QString oneDecimal(double seconds)
{
    return QString::number(seconds, 'f', 1)
        .replace(QLatin1Char('.'), QLatin1Char(','))
        .replace(QLatin1Char('-'), QChar(0x2212));
}

} // namespace

void AppModel::commitEdit(const TrackRef& track)
{
    track->edited = true;
    C->applyTrackEdits(track);
    lib->markDirty(track);
    bump();
}

void AppModel::applyEdit()
{
    if (editItem())
        commitEdit(editItem());
}

Task<void> AppModel::cutLeadingSilence(QString path, TrackRef track)
{
    QPointer<AppModel> self(this);
    const LeadIn head = co_await bg(measureLeadIn, path);
    if (!self)
        co_return;
    if (head.code == ENGINE_NO_FFMPEG) {
        showToast(modelTexts::cutNeedsFfmpeg(ffmpegLibrariesLacking()), ToastKind::warn);
        co_return;
    }
    if (head.code != 0) {
        showToast(QStringLiteral("Không đọc được file này"), ToastKind::warn);
        co_return;
    }
    if (head.seconds < 0.05 || head.seconds <= track->inP) {
        showToast(QStringLiteral("Đầu đoạn đã không còn khoảng im"), ToastKind::normal);
        co_return;
    }
    track->inP = std::round(head.seconds * 100) / 100; // half away from zero
    track->autoTrim = true;
    // The track that was measured takes the cut, even when the editor has
    // moved on to another track meanwhile.
    commitEdit(track);
    showToast(QStringLiteral("Đã bỏ ") + oneDecimal(head.seconds) + QStringLiteral(" giây im đầu bài"), ToastKind::ok);
}

void AppModel::revertTrack()
{
    if (!editItem())
        return;
    const TrackRef t = editItem();
    t->inP = 0;
    t->outP.reset();
    t->fadeIn = 0;
    t->fadeOut = 0;
    t->vol = 0;
    t->autoTrim = false;
    commitEdit(t);
    t->edited = false;
    lib->markDirty(t);
    showToast(QStringLiteral("Đã trả bài về nguyên bản"), ToastKind::ok);
}

Task<void> AppModel::replaceTrackFile()
{
    if (!editItem())
        co_return;
    const TrackRef t = editItem();
    // A deck fading out is on its way off and does not hold the file.
    if (std::any_of(C->players.begin(), C->players.end(),
                    [&](const PlayerRef& p) { return p->item == t && !p->isFading(); })) {
        showToast(QString::fromUtf8(manageTexts::replacePlaying), ToastKind::warn);
        co_return;
    }
    const QStringList chosen = chooseFiles(manageTexts::chooseReplacement(t->name), false, mediaExtensions());
    if (chosen.isEmpty())
        co_return;
    QPointer<AppModel> self(this);
    showToast(QString::fromUtf8(manageTexts::readingReplacement), ToastKind::normal);
    MusicLibraryRef library = lib; // the relink runs to its end even if the model goes
    const std::optional<QString> error = co_await library->relink(t, chosen.first());
    if (!self)
        co_return;
    if (error) {
        showToast(*error, ToastKind::warn);
        co_return;
    }
    C->forgetCut(t);
    refreshView(false);
    showToast(manageTexts::replaced(t->name), ToastKind::ok);
}
