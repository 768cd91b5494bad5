/*
 * Changes a track's own settings from the editor. Each path sets the track's fields first and then
 * calls commitEdit, which flags the track as edited, hands it to the player, marks it for saving
 * and redraws. The silence cut measures the file on a background thread and resumes only if the
 * model still exists.
 */
#include "app/AppModel.h"

#include <QPointer>

#include <cmath>

namespace {

struct LeadIn {
    int32_t code = -1;
    double seconds = 0;
};

// Background only.
LeadIn measureLeadIn(QString path)
{
    engine_analysis_result r{};
    const int32_t code = engine_analyze_file(path.toUtf8().constData(), &r, nullptr, 0, nullptr);
    return {code, r.lead_in_s};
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
    if (editItem)
        commitEdit(editItem);
}

Task<void> AppModel::cutLeadingSilence(QString path, TrackRef track)
{
    QPointer<AppModel> self(this);
    const LeadIn head = co_await bg(measureLeadIn, path);
    if (!self)
        co_return;
    if (head.code != 0) {
        showToast(QStringLiteral("Không đọc được file này"), ToastKind::warn);
        co_return;
    }
    // Nothing to cut when the silence is under 0.05 s or ends no later than the present start:
    // with inP at 1.2, a lead-in of 0.8 stops here.
    if (head.seconds < 0.05 || head.seconds <= track->inP) {
        showToast(QStringLiteral("Đầu đoạn đã không còn khoảng im"), ToastKind::normal);
        co_return;
    }
    // Kept to hundredths: 1.237 s is stored as 1.24, while the toast shows 1,2.
    track->inP = std::round(head.seconds * 100) / 100; // half away from zero
    track->autoTrim = true;
    // The track that was measured takes the cut, even when the editor has
    // moved on to another track meanwhile.
    commitEdit(track);
    showToast(QStringLiteral("Đã bỏ ") + oneDecimal(head.seconds) + QStringLiteral(" giây im đầu bài"), ToastKind::ok);
}

void AppModel::revertTrack()
{
    if (!editItem)
        return;
    const TrackRef t = editItem;
    t->inP = 0;
    t->outP.reset();
    t->fadeIn = 0;
    t->fadeOut = 0;
    t->vol = 0;
    t->autoTrim = false;
    commitEdit(t);
    // commitEdit has just set this flag, so it can only be cleared afterwards, and the track is
    // marked dirty again for the change.
    t->edited = false;
    lib->markDirty(t);
    showToast(QStringLiteral("Đã trả bài về nguyên bản"), ToastKind::ok);
}
