/*
 * Wraps given tracks in a fresh snapshot, positions in order.
 */
#include "library/TrackList.h"

#include <numeric>

// at_ is sized from base_, so base_ must stay declared first.
TrackList::TrackList(std::vector<TrackRef> tracks)
    : base_(std::make_shared<const std::vector<TrackRef>>(std::move(tracks))), at_(base_->size())
{
    std::iota(at_.begin(), at_.end(), uint32_t(0));
}
