// A sounding deck of the player controller and the small records around it.
#pragma once

#include "engine/engine.h"
#include "library/Track.h"

#include <QString>

#include <memory>
#include <optional>

// Why a deck is fading out. Anything but none counts as fading.
enum class FadeReason { none, user, replace };

// How the controller's messages are shown: warn as the warning pop-up, the
// others as a toast.
enum class ToastKind { normal, ok, warn };

// Why a deck leaves the controller; decides whether its voice is killed (and
// drained) or released at once, and whether it becomes the last cut.
enum class RemoveReason {
    ended = 0,   // the voice ended by itself, was killed or is gone
    stopped = 1, // the operator stopped it
    stopAll = 2,
    replaced = 3, // a newer deck took over without crossfade
    fadedOut = 4, // its stop fade ran to the end
    failed = 5,   // the engine reported an error
};

// One deck: a track that is sounding. Identified by the object, so two decks
// may play the same track.
class Player {
public:
    explicit Player(TrackRef track) : item(std::move(track)) {}
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    const TrackRef item;
    engine_voice_handle voice = 0; // 0 when the engine had no free voice
    double pos = 0;                // seconds of the file, copied each tick
    double inP = 0;                // seconds of the file
    double outP = 0;               // seconds of the file; not above inP until the length is known
    double fadeIn = 0;
    double fadeOut = 0;
    QString name;
    int warn = 0; // seconds before the end the end warning starts
    bool paused = false;
    bool jackPaused = false; // paused by the output loss: resumes over 2 s
    FadeReason fade = FadeReason::none;
    double gain = 1;          // the engine's fade gain, 0..1
    double fadeRemain = 0;    // seconds
    std::optional<bool> loop; // unset until the operator or a replay sets it
    bool autoFired = false;   // the engine already started the next track out of it
    double startedAt = 0;     // ms of the controller's clock

    bool isFading() const { return fade != FadeReason::none; }
};

using PlayerRef = std::shared_ptr<Player>;

// A deck of `track` on `voice`, at `pos` (seconds of the file) with the fade
// gain `gain` (0..1), started at `startedAt` (ms of the controller's clock).
// Every deck the controller starts is made here, so each copies the same
// fields of its track; the loop stays unset for the caller to decide.
inline PlayerRef makeDeck(const TrackRef& track, engine_voice_handle voice, double pos, double gain, double startedAt)
{
    auto deck = std::make_shared<Player>(track);
    deck->voice = voice;
    deck->pos = pos;
    deck->inP = track->inP;
    deck->outP = track->outP.value_or(track->dur);
    deck->fadeIn = track->fadeIn;
    deck->fadeOut = track->fadeOut;
    deck->name = track->name;
    deck->warn = track->warn;
    deck->gain = gain;
    deck->startedAt = startedAt;
    return deck;
}

// The last track cut off and where in its file it was cut.
struct CutInfo {
    TrackRef item;
    double pos = 0; // seconds of the file
    std::optional<bool> loop;
};

// The segue last sent to the engine.
struct Armed {
    engine_voice_handle voice = 0; // the deck voice that carries the segue
    engine_voice_handle next = 0;  // the prepared voice it starts
    double at = 0;                 // seconds of the deck's file
    double xf = 0;                 // crossfade seconds
    friend bool operator==(const Armed&, const Armed&) = default;
};
