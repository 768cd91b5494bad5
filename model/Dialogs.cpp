/*
 * Holds the dialog, menu, toast, warning and progress as optional values that are replaced or
 * emptied. The operations that redraw do so last, after the state is changed and the hooks have
 * run, so the redraw sees the final state. The setters without a redraw leave it to their caller.
 * Stored callbacks are moved out before their owner is cleared, so they may open something new.
 */
#include "model/Dialogs.h"

#include <QUuid>

#include <cstdio>

namespace {

// Every warning the operator is shown also goes to standard error, one line
// each: what the program said during a show can be read back afterwards.
void logWarning(const QString& text)
{
    const QByteArray line = QStringLiteral("quorla: %1\n").arg(text).toUtf8();
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
}

} // namespace

Dialogs::Dialogs(Clock now, std::function<void()> bump) : now_(std::move(now)), bump_(std::move(bump)) {}

void Dialogs::openModal(ModalKind kind, double width, std::function<void()> onClose)
{
    // Opening over an open dialog replaces it, and the earlier onClose is dropped without running.
    // Each opening gets a fresh id.
    modal_ = ModalSpec{QUuid::createUuid(), std::move(kind), width, std::move(onClose)};
    menu_.reset();
    if (onModalChange)
        onModalChange(&modal_->kind);
    if (onLeaveTextField)
        onLeaveTextField();
    bump_();
}

void Dialogs::closeModal()
{
    // Taken out before the reset destroys it. A dialog that the action opens stays open, since
    // nothing below touches modal_ again.
    std::function<void()> action = modal_ ? std::move(modal_->onClose) : nullptr;
    modal_.reset();
    if (onModalChange)
        onModalChange(nullptr);
    if (action)
        action();
    if (onLeaveTextField)
        onLeaveTextField();
    bump_();
}

void Dialogs::showMenu(const QString& title, std::vector<MenuItem> items, std::optional<QPointF> at)
{
    menu_ = MenuSpec{title, std::move(items), at.value_or(lastMouse_)};
    if (onMenuShown)
        onMenuShown();
    bump_();
}

void Dialogs::closeMenu()
{
    menu_.reset();
    bump_();
}

void Dialogs::showToast(const QString& text, ToastKind kind, std::optional<QString> actionText,
                        std::function<void()> action, std::optional<double> durationMs)
{
    const double now = now_();
    // A warning that carries an action needs the toast, as the pop-up holds only a text and an end
    // time. At clock 10000 a plain warning stays until 14500.
    if (kind == ToastKind::warn && !action) {
        logWarning(text);
        warnPop_ = WarnPop{text, now + durationMs.value_or(warnMs)};
    } else {
        // The label, not the action, selects the longer default: 6000 ms with actionText, 3600
        // without. It is read here before the next line moves it away.
        const double d = durationMs.value_or(actionText ? toastWithActionMs : toastMs);
        toast_ = ToastState{text, kind, std::move(actionText), std::move(action), now + d};
    }
    bump_();
}

void Dialogs::runToastAction()
{
    std::function<void()> action = toast_ ? std::move(toast_->action) : nullptr;
    // Cleared before the action runs, so a toast the action shows is not wiped out.
    toast_.reset();
    if (action)
        action();
    bump_();
}

void Dialogs::expireToasts()
{
    const double now = now_();
    bool removed = false;
    if (toast_ && now >= toast_->until) {
        toast_.reset();
        removed = true;
    }
    if (warnPop_ && now >= warnPop_->until) {
        warnPop_.reset();
        removed = true;
    }
    // Redraws once even if both ran out together, and not at all when neither did.
    if (removed)
        bump_();
}

void Dialogs::showWarn(const QString& text, std::optional<double> durationMs)
{
    setWarn(text, durationMs);
    bump_();
}

void Dialogs::setWarn(const QString& text, std::optional<double> durationMs)
{
    logWarning(text);
    warnPop_ = WarnPop{text, now_() + durationMs.value_or(warnMs)};
}

void Dialogs::clearWarn()
{
    warnPop_.reset();
}

bool Dialogs::updateProgress(double frac, const QString& text)
{
    // An update that arrives after endProgress does not bring the progress back.
    if (!progress_)
        return false;
    progress_->frac = frac;
    progress_->text = text;
    return true;
}

void Dialogs::setToast(const QString& text, ToastKind kind)
{
    toast_ = ToastState{text, kind, std::nullopt, {}, now_() + toastMs};
}

void Dialogs::forgetModalOnClose()
{
    if (modal_)
        modal_->onClose = nullptr;
}
