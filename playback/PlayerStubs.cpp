// Temporary bodies so that callers compile.
#include "playback/PlayerController.h"
// Almost all of these bodies ignore their arguments and return a neutral answer: no track, no
// player, a zero handle or a fixed bool. Three setters do store what they are given, and two
// notifiers pass their call on to a callback when one is set. Nothing here starts, stops or polls
// a voice, so callers take the paths meant for an idle player.
void PlayerController::shutdown() {}
bool PlayerController::isPlaying(const TrackRef&) const { return false; }
// True fits the empty list from fadingPlayers(): with no deck at all, no deck is left that is not
// fading.
bool PlayerController::allFading() const { return true; }
std::vector<PlayerRef> PlayerController::fadingPlayers() const { return {}; }
PlayerRef PlayerController::current() const { return {}; }
void PlayerController::go(bool) {}
void PlayerController::play(const TrackRef&, bool) {}
TrackRef PlayerController::nextCandidate() const { return {}; }
PlayerRef PlayerController::startDeck(const TrackRef&, engine_voice_handle, std::optional<bool>, double, double) { return {}; }
// Zero means no voice. prepareVoice() tests for it and files nothing.
engine_voice_handle PlayerController::openVoice(const TrackRef&, double) { return 0; }
DeckGain PlayerController::deckGain(const Track&) const { return {}; }
bool PlayerController::fadeOutOthers() { return false; }
void PlayerController::addToHistory(const TrackRef&) {}
void PlayerController::fadeOutOrQuick() {}
void PlayerController::stopNow() {}
void PlayerController::panic() {}
void PlayerController::togglePause() {}
void PlayerController::toggleDuck() {}
void PlayerController::toggleLoop() {}
void PlayerController::previousOrRestart() {}
void PlayerController::replayLastCut() {}
void PlayerController::seek(const PlayerRef&, bool, double) {}
// True means the request needs no retry, which includes the case where no deck holds the track.
bool PlayerController::stopTrack(const TrackRef&) { return true; }
void PlayerController::cancelFades() {}
void PlayerController::forgetCut(const TrackRef&) {}
void PlayerController::beginFade(const PlayerRef&, FadeReason, double) {}
void PlayerController::removeDeck(const PlayerRef&, RemoveReason) {}
void PlayerController::tick() {}
void PlayerController::adoptSegue(const PlayerRef&, engine_voice_handle) {}
void PlayerController::updatePrepared() {}
void PlayerController::prepareVoice(const TrackRef&) {}
void PlayerController::armSegue() {}
void PlayerController::releasePrepared() {}
TrackRef PlayerController::nextInQueue() const { return {}; }
// With -1 as the cursor, code that inserts at cursor + 1 inserts at index 0, the head of the
// queue.
int PlayerController::queueCursorIndex() const { return -1; }
bool PlayerController::isUpcoming() const { return false; }
void PlayerController::markPlayed(const TrackRef&) {}
// The list is taken by value and moved in, replacing the old queue whole. The cursor and the pick
// are not touched, and changed() is not called.
void PlayerController::setQueue(std::vector<TrackRef> tracks) { queue = std::move(tracks); }
void PlayerController::enqueue(const TrackRef&) {}
void PlayerController::moveToQueueHead(const TrackRef&) {}
void PlayerController::moveQueueItem(const TrackRef&, int) {}
void PlayerController::insertIntoQueue(int, const TrackRef&) {}
void PlayerController::removeQueueItem(int) {}
void PlayerController::setQueueCursor(const TrackRef&) {}
void PlayerController::setPick(const TrackRef&) {}
void PlayerController::clearPickIf(const TrackRef&) {}
void PlayerController::forgetTracks(const std::vector<TrackRef>&) {}
void PlayerController::setRemovePlayed(bool on) { removePlayed = on; }
void PlayerController::setAutoLoud(bool on) { autoLoud = on; }
void PlayerController::applyTrackEdits(const TrackRef&) {}
void PlayerController::playFx(int) {}
void PlayerController::stopAllFx(bool) {}
void PlayerController::stopFx(FxSlot&) {}
// Without a callback the message is dropped, so toast() can be called before one is set.
void PlayerController::toast(const QString& text, ToastKind kind) const { if (onToast) onToast(text, kind); }
void PlayerController::changed() const { if (onChanged) onChanged(); }
// Null makes armSegue() arm nothing.
const PreparedVoice* PlayerController::preparedFor(const TrackRef&) const { return nullptr; }
void PlayerController::markLastPlayed(const TrackRef&) {}
void PlayerController::killToDraining(engine_voice_handle) {}
void PlayerController::moveCursorBackFrom(const TrackRef&) {}
