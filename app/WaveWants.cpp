#include "app/AppModel.h"

#include <algorithm>

namespace {

// Queue entries after the cursor read ahead: GO, the automatic advance and
// a skip reach these first. Further ones are read when they come this close.
constexpr int kQueueAhead = 4;

} // namespace

void AppModel::wantWaves()
{
    if (!C || life_->released) // the quit ended the reads for good
        return;
    if (!waveFetch_) {
        QPointer<AppModel> self(this);
        waveFetch_ = std::make_unique<WaveFetch>([self] {
            if (self)
                self->bump();
        });
    }
    WaveFetch& f = *waveFetch_;
    for (const PlayerRef& d : C->players)
        f.want(d->item);
    for (const PreparedVoice& p : C->prepared())
        f.want(p.track);
    f.want(C->pick);
    const int n = int(C->queue.size());
    const int from = C->queueCursorIndex() + 1;
    for (int i = 0; i < std::min(n, kQueueAhead); ++i)
        f.want(C->queue[size_t((from + i) % n)]);
    if (libraryView_)
        f.want(editItem());
}

size_t AppModel::wavesPending() const
{
    return waveFetch_ ? waveFetch_->pending() : 0;
}
