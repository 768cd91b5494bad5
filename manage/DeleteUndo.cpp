#include "app/AppModel.h"

#include <algorithm>

void AppModel::commitPendingDelete()
{
    if (!pendingDel)
        return;
    std::shared_ptr<PendingDelete> d = std::exchange(pendingDel, nullptr);
    if (d->work)
        d->work->stop();
    if (!d->tracks.empty())
        lib->purge(d->tracks);
    QStringList padFiles;
    for (PendingDelete::Pad& p : d->fx) {
        if (p.sample)
            engine_clip_release(p.sample);
        p.sample = nullptr;
        if (p.file)
            padFiles.append(*p.file);
    }
    if (!padFiles.isEmpty())
        pruneFxFiles(padFiles);
}

void AppModel::undoDelete()
{
    if (!pendingDel)
        return;
    std::shared_ptr<PendingDelete> d = std::exchange(pendingDel, nullptr);
    if (d->work)
        d->work->stop();
    const std::vector<TrackRef> restored = lib->restore(d->tracks);
    const auto isRestored = [&restored](const TrackRef& t) {
        return std::find(restored.begin(), restored.end(), t) != restored.end();
    };
    std::vector<std::pair<int, TrackRef>> positions = d->queuePos;
    std::stable_sort(positions.begin(), positions.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [index, t] : positions) {
        if (!isRestored(t) || std::find(C->queue.begin(), C->queue.end(), t) != C->queue.end())
            continue;
        C->insertIntoQueue(std::min(index, int(C->queue.size())), t);
    }
    if (d->pick && !C->pick && isRestored(d->pick))
        C->setPick(d->pick);
    bool padBack = false;
    for (PendingDelete::Pad& p : d->fx) {
        FxSlot& pad = *C->fx[size_t(p.index)];
        if (pad.filePath && !pad.filePath->isEmpty()) {
            if (p.sample)
                engine_clip_release(p.sample);
            continue;
        }
        pad.name = p.name;
        pad.color = p.color;
        pad.filePath = p.file;
        pad.dur = p.dur;
        pad.sample = p.sample;
        padBack = true;
    }
    if (padBack)
        saveFxPads();
    refreshView(false);
}
