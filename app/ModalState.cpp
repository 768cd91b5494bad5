#include "app/AppModel.h"

#include "app/ModelTexts.h"

#include <QTimer>

void AppModel::openModal(ModalKind kind, double width, std::function<void()> onClose)
{
    if (const auto* g = std::get_if<modal::GroupEditor>(&kind)) {
        if (!ged || ged->key != g->key)
            ged = GroupEd::init(g->key);
    } else {
        ged.reset();
    }
    modal = ModalSpec{QUuid::createUuid(), std::move(kind), width, std::move(onClose)};
    menu.reset();
    setPopOpen = false;
    // The dialog takes the mouse: a stop-all hold cannot be released anymore.
    panicHoldStart.reset();
    leaveTextField();
    bump();
}

void AppModel::closeModal()
{
    std::function<void()> action = modal ? std::move(modal->onClose) : nullptr;
    modal.reset();
    ged.reset();
    if (action)
        action();
    leaveTextField();
    bump();
}

void AppModel::showMenu(const QString& title, std::vector<MenuItem> items, std::optional<QPointF> at)
{
    menu = MenuSpec{title, std::move(items), at.value_or(lastMouse)};
    panicHoldStart.reset();
    bump();
}

void AppModel::closeMenu()
{
    menu.reset();
    bump();
}

void AppModel::showToast(const QString& text, ToastKind kind, std::optional<QString> actionText,
                         std::function<void()> action, std::optional<double> durationMs)
{
    const double now = C->now();
    if (kind == ToastKind::warn && !action) {
        warnPop = WarnPop{text, now + durationMs.value_or(texts::warnMs)};
    } else {
        const double d = durationMs.value_or(actionText ? texts::toastWithActionMs : texts::toastMs);
        toast = ToastState{text, kind, std::move(actionText), std::move(action), now + d};
    }
    bump();
}

void AppModel::runToastAction()
{
    std::function<void()> action = toast ? std::move(toast->action) : nullptr;
    toast.reset();
    if (action)
        action();
    bump();
}

void AppModel::expireToasts()
{
    const double now = C->now();
    bool removed = false;
    if (toast && now >= toast->until) {
        toast.reset();
        removed = true;
    }
    if (warnPop && now >= warnPop->until) {
        warnPop.reset();
        removed = true;
    }
    if (removed)
        bump();
}

void AppModel::flashNext()
{
    ++nextFlash;
    bump();
}

void AppModel::leaveTextField()
{
    searchFocused = false;
    emit textEditingEnded();
}

void AppModel::setSearch(const QString& text)
{
    if (text == search)
        return;
    search = text;
    sel = 0;
    page = 0;
    refreshView(false);
}

void AppModel::showWarn(const QString& text, std::optional<double> durationMs)
{
    warnPop = WarnPop{text, C->now() + durationMs.value_or(texts::warnMs)};
    bump();
}

void AppModel::dropWarn(const QString& text)
{
    if (warnPop && warnPop->text == text)
        warnPop.reset();
}

void AppModel::setWarn(const QString& text)
{
    warnPop = WarnPop{text, C->now() + texts::warnMs};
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

void AppModel::setLastMouse(QPointF pos)
{
    lastMouse = pos;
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

void AppModel::setSearchFocused(bool focused)
{
    if (searchFocused == focused)
        return;
    searchFocused = focused;
    bump();
}

void AppModel::setHover(HoverTarget target)
{
    hover = std::move(target);
}

void AppModel::leaveHover(const HoverTarget& target)
{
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
