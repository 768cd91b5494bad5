/*
 * Builds the context menu for one track as a list of entries, each pairing a text and an icon with
 * a closure to run on click. Nothing is carried out while the menu is built: the list is moved
 * into showMenu, and a chosen entry later calls back into the model with the track it captured.
 */
#include "app/TrackMenu.h"

#include "app/AppModel.h"
#include "app/ModelTexts.h"

#include <QPointer>

QString trackMenuTitle(const QString& name)
{
    constexpr int kMax = 40;
    // The cut comes before the upper-casing, so the limit counts the name's own characters: 40
    // stay whole, 41 become 39 and the ellipsis.
    const QString shown = name.size() <= kMax ? name : name.left(kMax - 1) + QStringLiteral("…");
    return shown.toUpper();
}

// Built once, when it opens, from the track and what the library view shows.
// Every action holds the model weakly: a menu outliving it does nothing.
void AppModel::trackMenu(const TrackRef& track)
{
    if (!track)
        return;
    QPointer<AppModel> self(this);
    // Takes a plain function pointer, so the lambdas passed in cannot capture; an entry that needs
    // more than the model and the track writes its own closure and its own check of self.
    const auto act = [self, track](void (*run)(AppModel&, const TrackRef&)) {
        return [self, track, run] {
            if (self)
                run(*self, track);
        };
    };
    std::vector<MenuItem> items;
    items.push_back({QUuid::createUuid(), modelTexts::menuEdit,
                     act([](AppModel& m, const TrackRef& t) { m.openEditor(t); }), QStringLiteral("pencil"), false});
    items.push_back({QUuid::createUuid(), modelTexts::menuEnqueue,
                     act([](AppModel& m, const TrackRef& t) { m.C->enqueue(t); }), QStringLiteral("list-plus"),
                     false});
    items.push_back({QUuid::createUuid(), modelTexts::menuGroups,
                     act([](AppModel& m, const TrackRef& t) { m.showTrackGroupMenu(t); }), QStringLiteral("folder"),
                     false});
    // Only while a group's chip is shown and the track belongs to it.
    for (const GroupRef& g : groups()) {
        if (g->key != chip())
            continue;
        if (track->tags.contains(g->key)) {
            // Captured by value: a click leaves the group shown when the menu opened, even if the
            // chip has changed since.
            const QString key = g->key;
            items.push_back({QUuid::createUuid(), modelTexts::menuLeaveGroup + g->name,
                             [self, track, key] {
                                 if (self)
                                     self->removeFromGroup(track, key);
                             },
                             QStringLiteral("x"), false});
        }
        break;
    }
    items.push_back({QUuid::createUuid(), modelTexts::menuDelete,
                     act([](AppModel& m, const TrackRef& t) { m.askDeleteTrack(t); }), QStringLiteral("trash"),
                     true});
    showMenu(trackMenuTitle(track->name), std::move(items));
}
