/*
 * Empties the chosen effect pads but keeps their contents in one pending record, so the toast's
 * button can bring them back for ten seconds. Each pad is stopped and copied into the record
 * before it is blanked, then an earlier pending delete is committed, and the new record takes its
 * place with its own timer.
 */
#include "app/AppModel.h"

namespace {
constexpr int kUndoMs = 10000;
}

void AppModel::deleteFxPads(const QList<int>& indices)
{
    auto d = std::make_shared<PendingDelete>();
    for (int i : indices) {
        if (i < 0 || i >= int(C->fx.size()))
            continue;
        FxSlot& pad = *C->fx[size_t(i)];
        if (!pad.filePath || pad.filePath->isEmpty())
            continue;
        C->stopFx(pad);
        d->fx.push_back(PendingDelete::Pad{pad.index, pad.name, pad.color, pad.filePath, pad.dur, pad.sample});
        pad.sample = nullptr; // kept by the pending delete until commit or undo
        pad.filePath.reset();
        pad.name.clear();
        pad.dur = 0;
        pad.color = QStringLiteral("green");
    }
    if (d->fx.empty())
        return;
    commitPendingDelete();
    d->work = std::make_unique<QTimer>();
    d->work->setSingleShot(true);
    QPointer<AppModel> self(this);
    // The record owns the timer, so a strong capture would keep the record alive through its own
    // timer. The comparison on timeout lets the timer commit its own record only, not one that
    // replaced it.
    std::weak_ptr<PendingDelete> weak = d;
    QObject::connect(d->work.get(), &QTimer::timeout, this, [self, weak] {
        if (self && self->pendingDel && self->pendingDel == weak.lock())
            self->commitPendingDelete();
    });
    d->work->start(kUndoMs);
    pendingDel = d;
    saveFxPads();
    const QString text = d->fx.size() == 1 ? QStringLiteral("Đã xóa hiệu ứng “%1”").arg(d->fx.front().name)
                                           : QStringLiteral("Đã xóa %1 hiệu ứng").arg(d->fx.size());
    showToast(text, ToastKind::normal, QStringLiteral("Hoàn tác"),
              [self] {
                  if (self)
                      self->undoDelete();
              },
              kUndoMs);
}
