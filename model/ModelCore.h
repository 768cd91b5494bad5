// What AppModel hands each of its owned parts when it makes them: the
// components of the run, the dialog state, and the one redraw. A part keeps
// what it needs of it and never reaches back into the model itself.
#pragma once

#include "library/LibraryStore.h"
#include "library/MusicLibrary.h"
#include "model/Dialogs.h"
#include "model/Settings.h"
#include "playback/AudioEngine.h"
#include "playback/PlayerController.h"

#include <functional>
#include <memory>

// Whether the model a part belongs to still stands: a step that resumes after
// an await asks before it touches anything. Released: the quit took the
// components away while the step ran.
struct ModelLife {
    bool released = false;
};
using ModelLifeRef = std::weak_ptr<const ModelLife>;
inline bool modelGone(const ModelLifeRef& life)
{
    const auto l = life.lock();
    return !l || l->released;
}

struct ModelCore {
    AudioEngine& engine;
    LibraryStoreRef store;
    MusicLibraryRef lib;
    PlayerController& player;
    std::shared_ptr<Settings> settings;
    Dialogs& dialogs;
    std::function<void()> bump;
    ModelLifeRef life;
};
