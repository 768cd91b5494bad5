// Operations the key router and the track menu call whose real bodies belong
// to library management, the group commands, the group editor and the pad
// editor. Until those land they do nothing the operator could mistake for a
// result: no menu, no dialog, no change. Each goes when its real body lands.
#include "app/AppModel.h"

void AppModel::showGroupMenu(const GroupRef&) {}

void AppModel::trackGroupMenu(const TrackRef&) {}

void AppModel::askDeleteTrack(const TrackRef&) {}

void AppModel::groupEditorKey(int, bool) {}

void AppModel::fxPadMenu(int) {}
