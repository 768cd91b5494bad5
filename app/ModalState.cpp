/*
 * Holds the small pieces of window state: popups, hover, drags, guards and the narrow layout.
 * Setters that call bump() announce the change; the others only store it.
 */
#include "app/AppModel.h"

#include "app/ModelTexts.h"

#include <QTimer>

void AppModel::flashNext()
{
    // A counter rather than a flag, so a second flash differs from the first.
    ++nextFlash;
    bump();
}

void AppModel::dropWarn(const QString& text)
{
    // Compares the text so that a newer warning stays up.
    if (warnPop() && warnPop()->text == text)
        dialogs_.clearWarn();
}

void AppModel::setSettingsPopClosed()
{
    setPopOpen = false;
}

void AppModel::setEscGuard(double untilMs)
{
    escGuard = untilMs;
}

void AppModel::setTypeGuard(double untilMs)
{
    typeGuard = untilMs;
}

void AppModel::toggleSettingsPop()
{
    setPopOpen = !setPopOpen;
    exAsk.reset();
    bump();
}

void AppModel::closeSettingsPop()
{
    setPopOpen = false;
    bump();
}

void AppModel::askExclusive(bool want)
{
    exAsk = want;
    bump();
}

void AppModel::cancelExclusiveAsk()
{
    exAsk.reset();
    bump();
}

void AppModel::setHover(HoverTarget target)
{
    hover = std::move(target);
}

void AppModel::leaveHover(const HoverTarget& target)
{
    // If B was entered before A's leave arrives, hover already holds B and is kept.
    if (hover && *hover == target)
        hover.reset();
}

void AppModel::setDropOverlay(bool on)
{
    if (dropOverlay == on)
        return;
    dropOverlay = on;
    bump();
}

void AppModel::endFileDrop()
{
    dropOverlay = false;
}

void AppModel::setNarrow(bool on)
{
    if (narrow == on)
        return;
    narrow = on;
    // Runs from the event loop, after the caller has returned; dropped if the model goes first.
    QTimer::singleShot(0, this, [this] { bump(); });
}

void AppModel::setDragTrack(TrackRef track)
{
    dragTrack = std::move(track);
}

TrackRef AppModel::takeDragTrack()
{
    TrackRef t = std::move(dragTrack);
    dragTrack = nullptr;
    return t;
}

void AppModel::startGroupEdit(const QString& key)
{
    ged = GroupEd::init(key);
    bump();
}
