/*
 * Plain reads over tracks, pads and decks that the steps call right after a key event or a wait.
 * None of them changes the player or the list it is handed, so a check can repeat them freely.
 */
#include "selftest/SelfTestChecks.h"

#include "model/DataDir.h"
#include "library/FileUtil.h"
#include "playback/PlayerController.h"

#include <algorithm>

bool allDurationsOver29s(const std::vector<TrackRef>& tracks)
{
    return std::all_of(tracks.begin(), tracks.end(), [](const TrackRef& t) { return t->dur > 29; });
}

bool fxFilesInsideFxFolder(const std::vector<FxSlotRef>& pads)
{
    const QString folder = dataPath(kFxFolderName);
    return std::all_of(pads.begin(), pads.end(), [&](const FxSlotRef& p) {
        // The path is dereferenced only after the sample and the set path have been tested; a pad
        // lacking either one fails the whole list.
        return p->sample && p->filePath && !p->filePath->isEmpty() && isPathInside(p->filePath, folder);
    });
}

bool noPadSounding(const std::vector<FxSlotRef>& pads)
{
    return std::all_of(pads.begin(), pads.end(), [](const FxSlotRef& p) { return p->voice == 0; });
}

QStringList trackNames(const std::vector<TrackRef>& tracks)
{
    QStringList names;
    for (const TrackRef& t : tracks)
        names << t->name;
    return names;
}

// Taken by value, so the library's own order is untouched.
std::vector<TrackRef> sortedBySearchKey(std::vector<TrackRef> tracks)
{
    std::stable_sort(tracks.begin(), tracks.end(),
                     [](const TrackRef& a, const TrackRef& b) { return a->searchKey < b->searchKey; });
    return tracks;
}

TrackRef newestSteadyTrack(const PlayerController& c)
{
    // New decks stand at the back, hence the reverse walk.
    for (auto it = c.players.rbegin(); it != c.players.rend(); ++it)
        if ((*it)->fade == FadeReason::none)
            return (*it)->item;
    return nullptr;
}
